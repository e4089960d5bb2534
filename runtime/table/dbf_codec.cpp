/*
 * Turns the bytes of a dBASE III table into checked descriptions and values, and back. Reading
 * starts with decode_layout, which rejects a damaged header and hands out fields with their record
 * offsets; decode_value then reads one field's bytes by that description, with parse_number for
 * numerics. Writing goes the other way: check_fields normalizes a new field list in place,
 * encode_header relies on that having been done, and encode_value yields bytes of exactly the
 * field's width. No state is kept between calls, and defects come back as Error values.
 */
#include "runtime/table/dbf_codec.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <set>

#include "runtime/core/little_endian.h"
#include "runtime/text/format.h"

namespace lb::table::dbf {
namespace {

// Retry allowed: the file may be replaced and tried again.
Error corrupt(const std::string& file, const std::string& operation, const std::string& defect) {
  return make_error(ErrorKind::Corrupt, operation, file, defect, Allowed::Retry);
}

Error argument(const std::string& file, const std::string& operation, const std::string& detail) {
  return make_error(ErrorKind::Argument, operation, file, detail, Allowed::Default);
}

bool name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Checks one field's type, width and decimals; empty when sound.
std::string field_defect(const DbfField& f) {
  const std::string what = "field " + f.name + ": ";
  if (f.width <= 0) return what + "width 0";
  switch (f.type) {
    case FieldType::Character:
      if (f.decimals != 0) return what + "character field with a decimals byte (wide fields are not supported)";
      if (f.width > kMaxCharacterWidth) return what + "character width above 254";
      return {};
    case FieldType::Numeric:
      if (f.width > kMaxNumericWidth) return what + "numeric width above 20";
      // The 2 leaves room for one digit and the point: N(5,3) can hold 9.999, while N(5,4) is
      // refused because 4 > 3. Zero decimals skip the test, so a width of 1 is allowed.
      if (f.decimals != 0 && f.decimals > f.width - 2) return what + "decimals do not fit the width";
      return {};
    case FieldType::Date:
      return f.width == 8 ? std::string() : what + "date width not 8";
    case FieldType::Logical:
      return f.width == 1 ? std::string() : what + "logical width not 1";
    case FieldType::Memo:
      return f.width == 10 ? std::string() : what + "memo width not 10";
  }
  return what + "unknown type";
}

bool known_type(char t) {
  return t == 'C' || t == 'N' || t == 'D' || t == 'L' || t == 'M';
}

std::string printable(std::string_view s) {
  std::string out;
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) {
      out += c;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", u);
      out += buf;
    }
  }
  return out;
}

// Powers of ten up to 10^22 are exact as doubles, which the single division in parse_number
// depends on. It indexes this table with at most 15, the digit limit of that path.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool is_digit(char c) {
  return static_cast<unsigned char>(c - '0') < 10;
}

}  // namespace

// Checks go from the outside in: sizes first, since the later reads of image depend on them, then
// the descriptors, the record length, and last the record area. A defect ends the decoding with an
// error, and no partial Layout is returned.
Result<Layout> decode_layout(std::string_view image, uint64_t file_size, const std::string& file,
                             const std::string& operation) {
  auto bad = [&](const std::string& defect) { return corrupt(file, operation, defect); };
  if (file_size < kHeaderSize || image.size() < kHeaderSize) return bad("file shorter than 32 bytes");
  Layout L;
  L.version = static_cast<uint8_t>(image[0]);
  if (L.version == kVersionWithMemo) return bad("table with a memo file, which is not supported");
  if (L.version != kVersion) return bad("not a dBASE III table (version byte " + printable(image.substr(0, 1)) + ")");
  L.year = 1900 + static_cast<unsigned char>(image[1]);
  L.month = static_cast<unsigned char>(image[2]);
  L.day = static_cast<unsigned char>(image[3]);
  L.record_count = le::get_u32(image, 4);
  L.header_length = le::get_u16(image, 8);
  L.record_length = le::get_u16(image, 10);
  const uint64_t H = L.header_length;
  if (H < kHeaderSize + kDescriptorSize + 1) return bad("header length " + std::to_string(H) + " below 65");
  if (H > file_size) return bad("header length " + std::to_string(H) + " beyond the file size");
  // image may be only the start of the file, so its own length is checked apart from file_size;
  // after this the descriptor loop can index anywhere below H.
  if (image.size() < H) return bad("header incomplete");

  // Descriptors until the 0x0D that starts a 32-byte slot.
  size_t at = kHeaderSize;
  bool ended = false;
  std::set<std::string> names;
  int offset = 1;
  while (at < H) {
    if (image[at] == kDescriptorEnd) {
      ended = true;
      break;
    }
    // A full 32-byte slot must lie below H before it is cut out; with H = 70 a second descriptor
    // at 64 would end at 96 and is refused.
    if (at + kDescriptorSize > H) return bad("a field descriptor runs past the header length");
    if (L.fields.size() >= static_cast<size_t>(kMaxFields)) return bad("more than 128 fields");
    std::string_view d = image.substr(at, kDescriptorSize);
    size_t len = 0;
    while (len < 11 && d[len] != '\0') ++len;
    if (len > static_cast<size_t>(kMaxNameLength))
      return bad("field name at descriptor " + std::to_string(L.fields.size() + 1) + " not terminated");
    std::string_view raw = d.substr(0, len);
    if (raw.empty()) return bad("empty field name at descriptor " + std::to_string(L.fields.size() + 1));
    for (char c : raw)
      if (!name_char(c))
        return bad("field name '" + printable(raw) + "' has a character other than letters, digits and _");
    DbfField f;
    f.name = text::upper(raw);
    if (!names.insert(f.name).second) return bad("duplicate field name " + f.name);
    char t = d[11];
    if (!known_type(t))
      return bad("field " + f.name + ": type '" + printable(d.substr(11, 1)) + "' is not C, N, D, L or M");
    f.type = static_cast<FieldType>(t);
    f.width = static_cast<unsigned char>(d[16]);
    f.decimals = static_cast<unsigned char>(d[17]);
    // Stray decimals on date, logical and memo fields are dropped, but a character field keeps its
    // byte so that field_defect can refuse it.
    if (f.type != FieldType::Numeric && f.type != FieldType::Character && f.decimals != 0) f.decimals = 0;
    std::string defect = field_defect(f);
    if (!defect.empty()) return bad(defect);
    // Offsets start at 1, after the deletion flag: widths 10 and 5 give offsets 1 and 11 and a
    // final offset of 16, which must equal the stored record length.
    f.offset = offset;
    offset += f.width;
    L.fields.push_back(std::move(f));
    at += kDescriptorSize;
  }
  if (!ended) return bad("no end mark (0x0D) after the field descriptors");
  if (L.fields.empty()) return bad("no fields");
  if (L.record_length != static_cast<uint32_t>(offset))
    return bad("record length " + std::to_string(L.record_length) + " is not 1 + the field widths (" +
               std::to_string(offset) + ")");
  const uint64_t n = L.fields.size();
  // Both lengths are accepted silently: for 2 fields 97 or 98. Another length only warns, because
  // the records are found through H and not through the field count.
  if (H != 32 * n + 33 && H != 32 * n + 34)
    L.warnings.push_back("header length " + std::to_string(H) + " for " + std::to_string(n) + " fields");
  for (size_t i = 12; i < kHeaderSize; ++i) {
    if (i != 29 && image[i] != '\0') {
      L.warnings.push_back("non-zero reserved header bytes");
      break;
    }
  }
  if (L.month < 1 || L.month > 12 || L.day < 1 || L.day > 31) L.warnings.push_back("implausible update date");

  const uint64_t R = L.record_length;
  // R is at least 2 here (the flag and one field of width 1 or more), so the division is defined
  // and a lone end mark never counts as a record. With H = 65, R = 11 and 99 bytes, 34 / 11 gives
  // 3 whole records.
  const uint64_t whole = (file_size - H) / R;
  if (whole < L.record_count)
    return bad("table truncated: header says " + std::to_string(L.record_count) + " records, file holds " +
               std::to_string(whole));
  L.records_beyond_count = static_cast<uint32_t>(std::min<uint64_t>(whole - L.record_count, 0xFFFFFFFFu));
  // Cannot wrap or pass file_size, because the count was just shown to fit into the whole records
  // present.
  const uint64_t end = H + L.record_count * R;
  if (file_size == end) {
    L.warnings.push_back("end-of-file mark missing");
  } else if (file_size == end + 1 && image.size() > end && image[end] == kEndOfFile) {
    // well formed
  } else if (file_size > end) {
    if (image.size() > end && image[end] != kEndOfFile) L.warnings.push_back("end-of-file mark missing");
    if (file_size > end + 1) L.warnings.push_back("data beyond the record count");
  }
  // Flags are looked at only if image reaches the end of the last counted record; a header-only
  // call skips this. Records beyond the count are not examined.
  if (image.size() >= end) {
    const char* p = image.data() + H;
    for (uint64_t r = 0; r < L.record_count; ++r, p += R) {
      if (*p != kLive && *p != kDeleted)
        return bad("record " + std::to_string(r + 1) + " has deletion flag " + printable(std::string_view(p, 1)));
    }
  }
  return L;
}

// The string starts zero-filled, which supplies the reserved bytes and the zero after each name.
// With at most 128 fields the header takes 4129 bytes and fits its 16-bit length.
std::string encode_header(const std::vector<DbfField>& fields, uint32_t record_count, int year, int month, int day) {
  const size_t H = kHeaderSize + kDescriptorSize * fields.size() + 1;
  std::string b(H, '\0');
  b[0] = static_cast<char>(kVersion);
  b[1] = static_cast<char>(std::clamp(year - 1900, 0, 255));
  b[2] = static_cast<char>(month);
  b[3] = static_cast<char>(day);
  le::put_u32(b, 4, record_count);
  le::put_u16(b, 8, static_cast<uint32_t>(H));
  uint32_t R = 1;
  for (const auto& f : fields) R += static_cast<uint32_t>(f.width);
  le::put_u16(b, 10, R);
  size_t at = kHeaderSize;
  for (const auto& f : fields) {
    std::memcpy(&b[at], f.name.data(), std::min<size_t>(f.name.size(), kMaxNameLength));
    b[at + 11] = static_cast<char>(f.type);
    b[at + 16] = static_cast<char>(f.width);
    b[at + 17] = static_cast<char>(f.type == FieldType::Numeric ? f.decimals : 0);
    at += kDescriptorSize;
  }
  b[at] = kDescriptorEnd;
  return b;
}

// Works in place: names become upper case, decimals of non-numeric fields are cleared and offsets
// are set. On an error the fields before the faulty one have already been altered, so the list is
// not to be used as if untouched.
Status check_fields(std::vector<DbfField>& fields, const std::string& file) {
  const std::string op = "DBCREATE";
  if (fields.empty()) return argument(file, op, "no fields");
  if (fields.size() > static_cast<size_t>(kMaxFields)) return argument(file, op, "more than 128 fields");
  std::set<std::string> names;
  int offset = 1;
  for (auto& f : fields) {
    if (f.name.empty() || f.name.size() > static_cast<size_t>(kMaxNameLength))
      return argument(file, op, "field name '" + f.name + "' empty or longer than 10");
    for (char c : f.name)
      if (!name_char(c)) return argument(file, op, "field name '" + printable(f.name) + "' has a bad character");
    f.name = text::upper(f.name);
    if (!names.insert(f.name).second) return argument(file, op, "duplicate field name " + f.name);
    if (!known_type(static_cast<char>(f.type))) return argument(file, op, "field " + f.name + ": unknown type");
    if (f.type != FieldType::Numeric) f.decimals = 0;
    std::string defect = field_defect(f);
    if (!defect.empty()) return argument(file, op, defect);
    f.offset = offset;
    offset += f.width;
  }
  if (offset > 0xFFFF) return argument(file, op, "record longer than 65535 bytes");
  return {};
}

bool parse_number(std::string_view s, double& out) {
  const char* p = s.data();
  const char* const end = p + s.size();
  // Leading blanks eight at a time: numbers are stored right-aligned.
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    // Blank bytes become zero, so the first non-zero byte in memory order is the first non-blank.
    // For "      12.5" the first word ends in 12; on a little-endian machine 48 zero bits precede
    // the difference, and 48 / 8 moves p on by 6.
    const uint64_t other = word ^ 0x2020202020202020ull;
    if (other != 0) {
      p += (std::endian::native == std::endian::little ? __builtin_ctzll(other) : __builtin_clzll(other)) / 8;
      break;
    }
    p += 8;
  }
  while (p != end && *p == ' ') ++p;
  if (p == end) {
    out = 0;
    return true;
  }
  const char* const start = p;
  const bool negative = *p == '-';
  if (negative) ++p;
  // Digits and at most one point. The mantissa is only used when it holds
  // all of them (15 digits at most), so it may wrap on longer texts.
  uint64_t mantissa = 0;
  const char* const integer = p;
  while (p != end && is_digit(*p)) mantissa = mantissa * 10 + static_cast<uint64_t>(*p++ - '0');
  size_t digits = static_cast<size_t>(p - integer);
  size_t frac = 0;
  if (p != end && *p == '.') {
    const char* const fraction = ++p;
    while (p != end && is_digit(*p)) mantissa = mantissa * 10 + static_cast<uint64_t>(*p++ - '0');
    frac = static_cast<size_t>(p - fraction);
    digits += frac;
  }
  // Refuses a lone '-' or '.', while '5.' and '.5' pass because digits on one side of the point
  // are enough.
  if (digits == 0) return false;
  const char* const stop = p;
  while (p != end && *p == ' ') ++p;
  // Only blanks may follow the number; a second point or a letter after the digits stops the scan
  // before end and fails here.
  if (p != end) return false;
  // For 12.50 the mantissa is 1250 and frac is 2, so the result is 1250 / 100 = 12.5.
  if (digits <= 15) {
    // Both the mantissa (below 10^15) and 10^frac are doubles exactly, so one
    // correctly rounded division gives the double nearest to the decimal.
    const double v = static_cast<double>(mantissa) / kPow10[frac];
    out = negative ? -v : v;
    return true;
  }
  // Longer digit strings (leading zeros included): the exact conversion of
  // the library.
  double v = 0;
  auto r = std::from_chars(start, stop, v);
  if (r.ec != std::errc()) return false;
  out = v;
  return true;
}

// GCC 12 with the sanitizers reports the moved-from text of a Value inside
// Result as maybe uninitialized; it is not.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
Result<Value> decode_value(const DbfField& f, std::string_view bytes) {
  // The file name stays empty because this function does not know it; DbfTable::get fills it in
  // and adds the record number.
  auto unreadable = [&](const char* what) {
    return corrupt({}, "FIELDGET", "field " + f.name + " holds '" + printable(bytes) + "', not a " + what);
  };
  if (f.type == FieldType::Numeric) {
    double v = 0;
    if (!parse_number(bytes, v)) return unreadable("number");
    return Value(Number{v, f.width, f.decimals});
  }
  if (f.type == FieldType::Logical) {
    const char c = bytes.empty() ? ' ' : bytes[0];
    return Value(c == 'T' || c == 't' || c == 'Y' || c == 'y');
  }
  if (f.type == FieldType::Date) {
    if (bytes.find_first_not_of(' ') == std::string_view::npos) return Value(Date{});
    if (bytes.size() != 8) return unreadable("date");
    int y = 0, m = 0, d = 0;
    for (size_t k = 0; k < 8; ++k) {
      const char c = bytes[k];
      // Digits are required in all eight places: 20240315 is split by position into 2024, 3 and
      // 15, and a partly blank date is unreadable.
      if (c < '0' || c > '9') return unreadable("date");
      const int digit = c - '0';
      if (k < 4)
        y = y * 10 + digit;
      else if (k < 6)
        m = m * 10 + digit;
      else
        d = d * 10 + digit;
    }
    return Value(text::date_from_ymd(y, m, d));
  }
  // Character, and a memo field's block number text.
  return Value(std::string(bytes));
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

Result<std::string> encode_value(const DbfField& f, const Value& value) {
  auto width_error = [&](const std::string& detail) {
    Error e;
    e.kind = ErrorKind::DataWidth;
    e.operation = "REPLACE";
    e.detail = "field " + f.name + ": " + detail;
    e.field = f.name;
    e.allow(Allowed::Default);
    return e;
  };
  auto type_error = [&]() { return argument({}, "REPLACE", "field " + f.name + ": value of the wrong type"); };
  const size_t w = static_cast<size_t>(f.width);
  switch (f.type) {
    case FieldType::Character: {
      const auto* s = std::get_if<std::string>(&value);
      if (!s) return type_error();
      // Longer text is an error instead of being cut, trailing blanks counted too; shorter text
      // such as AB in width 4 is stored as AB and two blanks.
      if (s->size() > w)
        return width_error("text of " + std::to_string(s->size()) + " characters for width " + std::to_string(w));
      std::string out = *s;
      out.resize(w, ' ');
      return out;
    }
    case FieldType::Numeric: {
      const auto* n = std::get_if<Number>(&value);
      if (!n) return type_error();
      std::string out = text::str(n->value, f.width, f.decimals);
      // text::str is asked for the field's exact width; a result of another length, or with an
      // asterisk in it, is taken to mean that the number did not fit.
      if (out.size() != w || out.find('*') != std::string::npos)
        return width_error("value too wide for N(" + std::to_string(f.width) + "," + std::to_string(f.decimals) + ")");
      return out;
    }
    case FieldType::Logical: {
      const auto* b = std::get_if<bool>(&value);
      if (!b) return type_error();
      return std::string(1, *b ? 'T' : 'F');
    }
    case FieldType::Date: {
      const auto* d = std::get_if<Date>(&value);
      if (!d) return type_error();
      if (d->julian == 0) return std::string(8, ' ');
      int y = 0, m = 0, dd = 0;
      text::ymd_from_date(*d, y, m, dd);
      if (y < 0 || y > 9999) return width_error("year outside 0..9999");
      char buf[16];
      std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, dd);
      return std::string(buf, 8);
    }
    case FieldType::Memo:
      return argument({}, "REPLACE", "field " + f.name + ": memo fields are not written");
  }
  return type_error();
}

std::string blank_record(const std::vector<DbfField>& fields, uint32_t record_length) {
  // The blank flag byte equals kLive, so the record counts as not deleted. The fields read back as
  // 0, false, the empty date or blank text.
  std::string r(record_length, ' ');
  (void)fields;  // every type's blank value is blanks
  return r;
}

}  // namespace lb::table::dbf
