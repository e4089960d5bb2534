// The byte layout of memory-variable (.MEM) files: named values turned into
// the file's bytes and back, with no file access.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/core/value.h"

namespace lb::memvar {

inline constexpr size_t kMemHeaderSize = 32;
inline constexpr char kMemEndByte = 0x1A;
// The longest character value a record can hold: its length, terminating
// zero included, is an unsigned 16-bit number.
inline constexpr size_t kMemMaxString = 65534;

using NamedValues = std::vector<std::pair<std::string, Value>>;

// True for the values a record can hold: character strings of at most
// kMemMaxString bytes, numbers, dates and logicals.
bool mem_storable(const Value& value);

// The file's bytes for the variables, in the order given, then the end byte.
// Names are written in upper case, cut to 10 characters. Every reserved byte
// is zero. Values that mem_storable() refuses are left out; numbers wider
// than 255 or with more than 255 decimals have those counts cut to 255.
std::string encode_mem(const NamedValues& vars);

struct MemContents {
  NamedValues records;                // in file order, names in upper case
  std::vector<std::string> warnings;  // defects passed over, one line each
};

// Reads the records of a memory-variable file as the restore does: 32-byte
// headers one after another while at least 32 bytes remain; the type is byte
// 11 without its top bit, so plain letters are accepted too. A record of an
// unknown type is passed over without reading a value (the next header
// follows at once); a value cut short by the end of the bytes is dropped and
// ends the reading. A character value is the first L - 1 of its L bytes;
// a number keeps byte 16 as its whole display width (the reader's integer
// width, byte 16 less the point and decimals, plus those again) and byte 17
// as its decimals; a logical is true for any non-zero byte. Defects, a
// missing end byte included, become warnings; any bytes are accepted.
MemContents decode_mem(std::string_view bytes);

}  // namespace lb::memvar
