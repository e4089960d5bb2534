// dbfdump: shows what a table file holds, and optionally one of its NTX
// indexes, after checking both as strictly as the engine does.
//
//   dbfdump TABLE [--index NTX]
//
// Output: the header (version, record count, header and record lengths,
// last update), the fields (name type width decimals), then one line per
// record "recno|flag|value|..." (flag "*" for a record marked deleted, "."
// otherwise; character values without trailing blanks, numbers as stored
// without blanks). With --index: the key expression, the key size and the
// entries in index order, one a line as "key|recno", trailing blanks kept.
// The files are only read, without locks, so a table in use can be dumped.
// A numeric field that holds no number (or a date field no date) is shown as
// stored and reported on stderr by record and field, one line each:
//   dbfdump: TABLE: record 12, field VALOR holds '12,50', not a number
// Exit status: 0 sound (warnings go to stderr), 1 a damaged file or field
// (the message names the file and the defect), 2 a usage or I/O problem.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "runtime/core/status.h"
#include "runtime/table/dbf_codec.h"
#include "runtime/table/ntx_codec.h"

namespace {

using lb::table::DbfField;
using lb::table::FieldType;

std::optional<std::string> read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "dbfdump: cannot read " << path << ": " << std::strerror(errno) << "\n";
    return std::nullopt;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    std::cerr << "dbfdump: cannot read " << path << "\n";
    return std::nullopt;
  }
  return bytes;
}

std::string_view shown(const DbfField& f, std::string_view v) {
  while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
  if (f.type == FieldType::Numeric)
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  return v;
}

int damaged(const std::string& path, const std::string& detail) {
  std::cerr << "dbfdump: " << path << ": " << detail << "\n";
  return 1;
}

// Dumps the table; fills `count` with its record count (left alone when the
// header is damaged). 0 on success, 1 for damage.
int dump_table(const std::string& path, const std::string& image, std::optional<uint32_t>& count) {
  auto layout = lb::table::dbf::decode_layout(image, image.size(), path, "DBFDUMP");
  if (!layout) {
    std::cerr << "dbfdump: " << layout.error().message() << "\n";
    return 1;
  }
  const auto& l = *layout;
  for (const auto& w : l.warnings) std::cerr << "dbfdump: warning: " << path << ": " << w << "\n";
  std::printf("table %s\n", path.c_str());
  std::printf("version 0x%02X, %u records, header length %u, record length %u, last update %04d-%02d-%02d\n", l.version,
              l.record_count, l.header_length, l.record_length, l.year, l.month, l.day);
  std::printf("fields %zu\n", l.fields.size());
  for (const auto& f : l.fields)
    std::printf("%-10s %c %3d %d\n", f.name.c_str(), static_cast<char>(f.type), f.width, f.decimals);
  std::printf("records\n");
  std::string line;
  int unreadable = 0;
  for (uint32_t recno = 1; recno <= l.record_count; ++recno) {
    const std::string_view rec = std::string_view(image).substr(
        l.header_length + static_cast<size_t>(recno - 1) * l.record_length, l.record_length);
    line = std::to_string(recno);
    line += rec[0] == '*' ? "|*" : "|.";
    for (const auto& f : l.fields) {
      const std::string_view bytes = rec.substr(static_cast<size_t>(f.offset), static_cast<size_t>(f.width));
      if (auto v = lb::table::dbf::decode_value(f, bytes); !v) {
        const std::string& detail = v.error().detail;  // "field X holds '...', not a number"
        damaged(path, "record " + std::to_string(recno) + ", " + detail);
        ++unreadable;
      }
      line += '|';
      line += shown(f, bytes);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  count = l.record_count;
  if (unreadable > 0)
    return damaged(path, std::to_string(unreadable) + (unreadable == 1 ? " field holds" : " fields hold") +
                             " no value of its type");
  return 0;
}

int dump_index(const std::string& path, const std::string& image, uint32_t record_count) {
  auto contents = lb::table::ntx::decode_ntx(image, record_count);
  if (!contents) return damaged(path, contents.error().detail);
  const auto& c = *contents;
  std::printf("index %s\n", path.c_str());
  std::printf("key %s, key size %d, %zu entries\n", c.expression.c_str(), c.key_size, c.size());
  std::string line;
  for (size_t i = 0; i < c.size(); ++i) {
    line.assign(c.keys.data() + i * static_cast<size_t>(c.key_size), static_cast<size_t>(c.key_size));
    line += '|';
    line += std::to_string(c.recnos[i]);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string table, index;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--index" && i + 1 < argc) {
      index = argv[++i];
    } else if (table.empty() && (arg.empty() || arg[0] != '-')) {
      table = arg;
    } else {
      table.clear();
      break;
    }
  }
  if (table.empty()) {
    std::cerr << "usage: dbfdump TABLE [--index NTX]\n";
    return 2;
  }
  const auto image = read_whole(table);
  if (!image) return 2;
  std::optional<uint32_t> count;
  int rc = dump_table(table, *image, count);
  if (!count) return rc;  // the records could not be laid out: no index check against them
  if (!index.empty()) {
    const auto ntx = read_whole(index);
    if (!ntx) return 2;
    rc = std::max(rc, dump_index(index, *ntx, *count));
  }
  if (std::fflush(stdout) != 0) return 2;
  return rc;
}
