// Unsigned little-endian integers in file bytes, read and written one byte at
// a time (the table, index and variable files store all their numbers so).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lb::le {

inline uint32_t get_u16(const char* p) {
  return static_cast<uint32_t>(static_cast<unsigned char>(p[0])) |
         static_cast<uint32_t>(static_cast<unsigned char>(p[1])) << 8;
}
inline uint32_t get_u32(const char* p) { return get_u16(p) | get_u16(p + 2) << 16; }
inline void put_u16(char* p, uint32_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void put_u32(char* p, uint32_t v) {
  put_u16(p, v & 0xFFFF);
  put_u16(p + 2, v >> 16);
}

// The same at an offset of a byte string; the caller keeps `at` in range.
inline uint32_t get_u16(std::string_view b, size_t at) { return get_u16(b.data() + at); }
inline uint32_t get_u32(std::string_view b, size_t at) { return get_u32(b.data() + at); }
inline void put_u16(std::string& b, size_t at, uint32_t v) { put_u16(b.data() + at, v); }
inline void put_u32(std::string& b, size_t at, uint32_t v) { put_u32(b.data() + at, v); }

}  // namespace lb::le
