// Turns the bytes a terminal sends for key presses into key codes: escape
// sequences of the common terminals, control keys, and UTF-8 characters as
// code page 437 bytes. Pure: fed bytes and the time they arrived.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace lb::keys {

class KeyDecoder {
 public:
  // A lone Esc counts as the Esc key once this long passed without a
  // following byte; the same wait ends an incomplete sequence.
  static constexpr double kEscTimeout = 0.025;

  // Takes bytes that arrived at time `now` (seconds, any monotonic scale).
  // Bytes still pending from an earlier feed that have been waiting for
  // kEscTimeout or longer are resolved first, as tick() would.
  void feed(std::string_view bytes, double now);
  // Resolves pending bytes once kEscTimeout has passed since the last byte:
  // a lone Esc becomes the Esc key, any other incomplete sequence is dropped.
  void tick(double now);
  // The oldest decoded key not yet taken, if any.
  std::optional<int> take();
  bool has_key() const { return !keys_.empty(); }
  // Seconds from `now` until tick() can resolve the pending bytes (0 when it
  // already can); nothing when no byte is pending.
  std::optional<double> wait_hint(double now) const;
  // The bytes received but not yet decoded.
  const std::string& pending() const { return pending_; }

 private:
  void decode();
  // Decodes one key from the front of pending_; returns the number of bytes
  // it used, or 0 when more bytes are needed.
  size_t decode_one(bool final);

  std::string pending_;
  double last_byte_ = 0.0;
  std::deque<int> keys_;
};

// The key code of a complete escape sequence (ESC included), or nothing for
// a sequence that names no key this program knows.
std::optional<int> decode_escape_sequence(std::string_view seq);

// The code page 437 byte of a Unicode code point, or nothing when code page
// 437 has no printable form of it.
std::optional<unsigned char> cp437_from_code_point(char32_t cp);

}  // namespace lb::keys
