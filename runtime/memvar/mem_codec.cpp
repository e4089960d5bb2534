/*
 * Turns a list of named values into one byte string and reads such a string back, without touching
 * any file. Encoding appends a 32-byte header and then the value's bytes for each variable, and
 * closes with one end byte. Decoding moves a position through the bytes, lets the type byte decide
 * how many value bytes follow, and collects defects as warnings instead of failing. Both
 * directions share the offsets and type letters below, so a change to either affects files already
 * written.
 */
#include "runtime/memvar/mem_codec.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace lb::memvar {
namespace {

constexpr size_t kNameBytes = 11;  // ten characters and a zero
constexpr size_t kTypeOffset = 11;
constexpr size_t kSizeOffset = 16;

constexpr uint8_t kTypeChar = 'C';
constexpr uint8_t kTypeNumber = 'N';
constexpr uint8_t kTypeDate = 'D';
constexpr uint8_t kTypeLogical = 'L';
// Set on write and masked off on read: 'C' is 0x43 and becomes 0xC3 in the file.
constexpr uint8_t kTypeFlag = 0x80;

// Changes a to z only and ignores the locale; every other byte, accented letters included, passes
// through as it is.
char upper_ascii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Without the cast a byte of 0x80 or more could be negative where char is signed, and would fill
// the upper bits when widened in get_double.
uint8_t byte_at(std::string_view bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]);
}

// Writes the lowest byte first by shifting, so the file is the same whatever the byte order of the
// machine: 1.0 gives six zeros, then 0xF0 and 0x3F.
void put_double(std::string& out, double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

double get_double(std::string_view bytes) {
  uint64_t bits = 0;
  // Starts from the last byte, the highest one, so that byte 0 ends up lowest, mirroring
  // put_double.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | byte_at(bytes, static_cast<size_t>(i));
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

uint8_t clamp_byte(int n) {
  return static_cast<uint8_t>(std::clamp(n, 0, 255));
}

// A header with the name, the type letter (top bit set) and the two size bytes.
std::string header(std::string_view name, uint8_t type, uint8_t size_lo, uint8_t size_hi) {
  // Starting from all zeros supplies the reserved bytes and the zero after the name.
  std::string h(kMemHeaderSize, '\0');
  size_t n = std::min(name.size(), kNameBytes - 1);
  for (size_t i = 0; i < n; ++i) h[i] = upper_ascii(name[i]);
  h[kTypeOffset] = static_cast<char>(type | kTypeFlag);
  h[kSizeOffset] = static_cast<char>(size_lo);
  h[kSizeOffset + 1] = static_cast<char>(size_hi);
  return h;
}

// The name of a header: bytes 0 to 9 up to the first zero, in upper case.
std::string header_name(std::string_view head) {
  std::string name;
  for (size_t i = 0; i < kNameBytes - 1 && head[i] != '\0'; ++i) name.push_back(upper_ascii(head[i]));
  return name;
}

// A number's width as the file gives it back: the reader's integer width is
// byte 16 less the point and the decimals; our numbers keep the whole width,
// so the point and decimals are added back. Never below one character.
Number restored_number(double value, uint8_t stored_width, uint8_t decimals) {
  // Width 10 with 2 decimals gives 7, and the 3 added back make 10 again. Width 1 with 2 decimals
  // gives -2, is raised to 0 and ends as 3; width 0 without decimals becomes 1.
  int integer_width = decimals != 0 ? stored_width - (decimals + 1) : stored_width;
  integer_width = std::max(integer_width, decimals != 0 ? 0 : 1);
  int width = integer_width + (decimals != 0 ? decimals + 1 : 0);
  return Number{value, width, decimals};
}

}  // namespace

bool mem_storable(const Value& value) {
  if (const auto* s = std::get_if<std::string>(&value)) return s->size() <= kMemMaxString;
  return !is_nil(value);
}

std::string encode_mem(const NamedValues& vars) {
  std::string out;
  for (const auto& [name, value] : vars) {
    if (!mem_storable(value)) continue;
    if (const auto* s = std::get_if<std::string>(&value)) {
      // The stored length counts the closing zero: 300 characters give 301, low byte 0x2D and high
      // byte 1. The limit in mem_storable keeps this sum within 16 bits.
      size_t length = s->size() + 1;
      out += header(name, kTypeChar, static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8));
      out += *s;
      out.push_back('\0');
    } else if (const auto* n = std::get_if<Number>(&value)) {
      // For numbers the two size bytes hold width and decimals. Without the clamp a width of 300
      // would wrap to 44.
      out += header(name, kTypeNumber, clamp_byte(n->width), clamp_byte(n->decimals));
      put_double(out, n->value);
    } else if (const auto* d = std::get_if<Date>(&value)) {
      // The size bytes say 1 although eight value bytes follow; decode_mem takes the 8 from the
      // type, not from here.
      out += header(name, kTypeDate, 1, 0);
      put_double(out, static_cast<double>(d->julian));
    } else if (const auto* b = std::get_if<bool>(&value)) {
      out += header(name, kTypeLogical, 1, 0);
      out.push_back(*b ? '\1' : '\0');
    }
  }
  out.push_back(kMemEndByte);
  return out;
}

MemContents decode_mem(std::string_view bytes) {
  MemContents out;
  size_t pos = 0;
  // The position never passes the end, because a value is stepped over only after its length was
  // checked, so this unsigned subtraction cannot wrap.
  while (bytes.size() - pos >= kMemHeaderSize) {
    std::string_view head = bytes.substr(pos, kMemHeaderSize);
    pos += kMemHeaderSize;
    std::string name = header_name(head);
    const uint8_t type = byte_at(head, kTypeOffset) & 0x7F;
    const uint8_t lo = byte_at(head, kSizeOffset), hi = byte_at(head, kSizeOffset + 1);
    const size_t left = bytes.size() - pos;

    size_t need = 0;
    switch (type) {
      case kTypeChar:
        need = static_cast<size_t>(lo) | (static_cast<size_t>(hi) << 8);
        break;
      case kTypeNumber:
      case kTypeDate:
        need = 8;
        break;
      case kTypeLogical:
        need = 1;
        break;
      default:
        out.warnings.push_back("record " + name + ": unknown type byte " + std::to_string(byte_at(head, kTypeOffset)) +
                               ", passed over");
        // Goes on with the outer loop; the position already stands behind the header, and the size
        // bytes are not used to skip anything.
        continue;
    }
    if (need > left) {
      out.warnings.push_back("record " + name + ": value of " + std::to_string(need) + " bytes cut short after " +
                             std::to_string(left) + ", dropped");
      break;
    }
    std::string_view raw = bytes.substr(pos, need);
    pos += need;

    Value value;
    switch (type) {
      case kTypeChar:
        if (need == 0) out.warnings.push_back("record " + name + ": character value of length 0");
        value = std::string(raw.substr(0, need == 0 ? 0 : need - 1));
        break;
      case kTypeNumber:
        value = restored_number(get_double(raw), lo, hi);
        break;
      case kTypeDate: {
        double julian = get_double(raw);
        // Only whole day numbers that an int64 holds exactly are dates; any
        // other bytes give the empty date rather than an undefined conversion.
        if (std::isfinite(julian) && std::fabs(julian) < 9.0e15) {
          value = Date{static_cast<int64_t>(julian)};
        } else {
          out.warnings.push_back("record " + name + ": date value is not a day number, read as empty");
          value = Date{0};
        }
        break;
      }
      case kTypeLogical:
        value = raw[0] != '\0';
        break;
    }
    // The name is moved away here, so warnings that mention it must come before. Repeated names
    // stay separate records.
    out.records.emplace_back(std::move(name), std::move(value));
  }
  // Exactly one end byte may remain, so extra bytes after it warn as well. The check is silent
  // after an earlier warning, since a cut value leaves a remainder that says nothing new.
  if (bytes.substr(pos) != std::string_view(&kMemEndByte, 1) && out.warnings.empty())
    out.warnings.push_back("the file does not end with the single end byte after its last record");
  return out;
}

}  // namespace lb::memvar
