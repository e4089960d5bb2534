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
  // How long the decoder waits for the rest of an escape sequence: a lone
  // Esc counts as the Esc key once this long passed without a following
  // byte, and the same wait ends an incomplete sequence.
  static constexpr double kDefaultEscDelay = 0.025;
  // The longest terminal string (OSC, DCS, APC) kept whole while its end is
  // awaited; a longer one is skipped up to its end all the same.
  static constexpr size_t kMaxString = 512;

  explicit KeyDecoder(double esc_delay = kDefaultEscDelay) : esc_delay_(esc_delay) {}
  double esc_delay() const { return esc_delay_; }

  // Takes bytes that arrived at time `now` (seconds, any monotonic scale).
  // Bytes still pending from an earlier feed that have been waiting for the
  // delay or longer are resolved first, as tick() would.
  void feed(std::string_view bytes, double now);
  // Resolves pending bytes once the delay has passed since the last byte:
  // a lone Esc becomes the Esc key, Esc with the first byte of a sequence
  // becomes Esc and that key, an unterminated terminal string becomes Esc
  // and the keys typed after it, a cut-off key sequence is dropped.
  void tick(double now);
  // The oldest decoded key not yet taken, if any.
  std::optional<int> take();
  bool has_key() const { return !keys_.empty(); }
  // Seconds from `now` until tick() can resolve the pending bytes (0 when it
  // already can); nothing when no byte is pending.
  std::optional<double> wait_hint(double now) const;
  // The bytes received but not yet decoded (never more than kMaxString).
  const std::string& pending() const { return pending_; }

 private:
  // Skipping the rest of an over-long sequence or string (OSC, which BEL
  // also ends, or DCS/APC), whose start was dropped already.
  enum class Skip { kNone, kSequence, kOscString, kString };

  void decode(bool final);
  // Decodes one key from the front of pending_; returns the number of bytes
  // it used, or 0 when more bytes are needed. `final`: no more are coming.
  size_t decode_one(bool final);
  size_t decode_escape(bool final);
  size_t decode_string(bool final);
  // Drops bytes of a skipped sequence or string; returns how many.
  size_t skip_bytes(bool final);

  double esc_delay_;
  std::string pending_;
  double last_byte_ = 0.0;
  Skip skip_ = Skip::kNone;
  std::deque<int> keys_;
};

// The environment variable that sets the Esc delay, in milliseconds.
inline constexpr const char* kEscDelayVariable = "LUMBRAVE_ESC_DELAY";
inline constexpr int kMaxEscDelayMs = 5000;

// The Esc delay in seconds for the variable's value `text` (nullptr when
// unset): a whole number of milliseconds from 1 to kMaxEscDelayMs. Unset
// gives the default; anything else gives the default and a warning.
double esc_delay_setting(const char* text, std::string& warning);

// The key code of a complete escape sequence (ESC included), or nothing for
// a sequence that names no key this program knows.
std::optional<int> decode_escape_sequence(std::string_view seq);

// The code page 437 byte of a Unicode code point, or nothing when code page
// 437 has no printable form of it.
std::optional<unsigned char> cp437_from_code_point(char32_t cp);

}  // namespace lb::keys
