// Arbitrary bytes opened as a dBASE III table through the engine's pure
// decoder: the header check, then every field of every record in the count.
// Whatever the bytes, the decoder must end in a value or an error, never a
// crash or a read outside the buffer. A table that decodes must also survive
// a round trip: its header re-encoded decodes to the same fields.
// Run: build/fuzz/dbf_fuzz fuzz/corpus/dbf

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/table/dbf_codec.h"

namespace {

using lb::table::DbfField;
using lb::table::dbf::decode_layout;
using lb::table::dbf::decode_value;
using lb::table::dbf::encode_header;

bool same_fields(const std::vector<DbfField>& a, const std::vector<DbfField>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].width != b[i].width ||
        a[i].decimals != b[i].decimals || a[i].offset != b[i].offset)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view image(reinterpret_cast<const char*>(data), size);
  auto layout = decode_layout(image, size, "FUZZ.DBF", "FUZZ");
  if (!layout) return 0;
  const auto& l = *layout;
  // The decoder promised that the count's records lie inside the image.
  if (l.header_length + static_cast<uint64_t>(l.record_count) * l.record_length > size) std::abort();
  for (uint32_t r = 0; r < l.record_count; ++r) {
    const std::string_view rec =
        image.substr(l.header_length + static_cast<size_t>(r) * l.record_length, l.record_length);
    if (rec[0] != ' ' && rec[0] != '*') std::abort();
    for (const DbfField& f : l.fields) {
      if (static_cast<size_t>(f.offset) + static_cast<size_t>(f.width) > rec.size()) std::abort();
      auto v = decode_value(f, rec.substr(static_cast<size_t>(f.offset), static_cast<size_t>(f.width)));
      (void)v;
    }
  }
  // Round trip of the header alone (no records), for fields a new table may have.
  std::vector<DbfField> fields = l.fields;
  if (!lb::table::dbf::check_fields(fields, "FUZZ.DBF").ok()) return 0;
  std::string header = encode_header(fields, 0, 126, 12, 20);
  header += lb::table::dbf::kEndOfFile;
  auto again = decode_layout(header, header.size(), "FUZZ.DBF", "FUZZ");
  if (!again || !same_fields(again->fields, l.fields) || again->record_count != 0) std::abort();
  return 0;
}
