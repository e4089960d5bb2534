// The dBASE III table image as bytes: a strict header decoder that checks
// every defect a damaged file can have, the header encoder, and the field
// value codec. Pure functions: bytes in, values out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/status.h"
#include "runtime/core/value.h"
#include "runtime/table/dbf_field.h"

namespace lb::table::dbf {

inline constexpr size_t kHeaderSize = 32;
inline constexpr size_t kDescriptorSize = 32;
inline constexpr int kMaxFields = 128;
inline constexpr int kMaxNameLength = 10;
inline constexpr uint8_t kVersion = 0x03;
inline constexpr uint8_t kVersionWithMemo = 0x83;
inline constexpr char kDescriptorEnd = 0x0D;
inline constexpr char kEndOfFile = 0x1A;
inline constexpr char kLive = ' ';
inline constexpr char kDeleted = '*';
inline constexpr int kMaxNumericWidth = 20;
inline constexpr int kMaxCharacterWidth = 254;

// What the header of a table says, after checking.
struct Layout {
  uint8_t version = kVersion;
  int year = 0, month = 0, day = 0;   // last update as stored (year byte + 1900)
  uint32_t record_count = 0;          // N
  uint32_t header_length = 0;         // H: offset of record 1
  uint32_t record_length = 0;         // R: 1 + sum of field widths
  uint32_t records_beyond_count = 0;  // whole records the file holds after the N counted
  std::vector<DbfField> fields;
  std::vector<std::string> warnings;  // tolerated oddities, one line each
};

// Checks a table image whose first bytes are `image` and whose file size is
// `file_size` (image may be the whole file or at least its header). Every
// defect of the reject list is ErrorKind::Corrupt naming `file` and the
// defect, with operation `operation`; tolerated oddities become warnings.
// Deletion flags are checked too when `image` holds the records.
Result<Layout> decode_layout(std::string_view image, uint64_t file_size, const std::string& file,
                             const std::string& operation);

// The header bytes (32 + 32n + 1, ending with 0x0D) for `fields` (offsets
// are recomputed), `record_count` records and the given update date.
// Requires fields checked by check_fields().
std::string encode_header(const std::vector<DbfField>& fields, uint32_t record_count, int year, int month, int day);

// Checks the field descriptions of a new table (names, types, widths,
// decimals, uniqueness) and fills in their offsets. Argument error otherwise.
Status check_fields(std::vector<DbfField>& fields, const std::string& file);

// Reads a numeric field's text: blanks, then an optional '-', digits, an
// optional point and digits, then blanks. All blanks read as 0. False for
// any other text: letters, two points, embedded blanks, and the asterisks
// of a value that did not fit the field, which hold no number either. The
// one rule of every reader of numeric fields.
bool parse_number(std::string_view text, double& out);

// The same as a value: nothing when the text holds no number.
inline std::optional<double> number_in_field(std::string_view text) {
  double v = 0;
  if (!parse_number(text, v)) return std::nullopt;
  return v;
}

// The value of a field from its stored bytes (`bytes.size()` == width):
// C the bytes as stored (trailing blanks kept), N a Number with the field's
// width and decimals, L a bool, D a Date (blanks: the empty date), M the
// stored text. A numeric or date text that cannot be read is Corrupt.
Result<Value> decode_value(const DbfField& field, std::string_view bytes);

// The stored bytes (exactly width) for `value` in `field`. A character
// value longer than the field, or a number too wide for it, is
// ErrorKind::DataWidth; a value of the wrong type, or any value for a memo
// field, is ErrorKind::Argument. Character values shorter than the field are
// padded with blanks; numbers are right-aligned with the field's decimals;
// logicals are T or F; dates YYYYMMDD, the empty date eight blanks.
Result<std::string> encode_value(const DbfField& field, const Value& value);

// The bytes of a blank record (flag and every field blank).
std::string blank_record(const std::vector<DbfField>& fields, uint32_t record_length);

}  // namespace lb::table::dbf
