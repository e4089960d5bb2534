#include "runtime/keys/key_decoder.h"

#include <libintl.h>

#include <array>
#include <cstdio>
#include <vector>

#include "runtime/keys/key_codes.h"
#include "runtime/text/cp437.h"

namespace lb::keys {
namespace {

constexpr char kEscByte = '\x1b';
// Longer than any key sequence; a run this long without a final byte is noise.
constexpr size_t kMaxSequence = 32;

bool is_param(unsigned char b) {
  return b >= 0x30 && b <= 0x3F;
}
bool is_intermediate(unsigned char b) {
  return b >= 0x20 && b <= 0x2F;
}
bool is_final(unsigned char b) {
  return b >= 0x40 && b <= 0x7E;
}

// Decodes one UTF-8 sequence from the front of `s`: the code point and its
// length; length 0 when `s` ends inside the sequence; code point 0 with
// length 1 for a byte that cannot start or continue a valid sequence.
struct Utf8Char {
  char32_t cp = 0;
  size_t len = 0;
};

Utf8Char decode_utf8(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  size_t len = 0;
  char32_t cp = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return {0, 1};
  }
  for (size_t i = 1; i < len; ++i) {
    if (i >= s.size()) return {0, 0};
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return {0, 1};
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms and surrogates name no character.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return {0, len};
  }
  return {cp, len};
}

// Bytes that open a terminal string (OSC, DCS, APC) after ESC.
bool opens_string(unsigned char b) {
  return b == ']' || b == 'P' || b == '_';
}

// Where a CSI or SS3 sequence at the front of `s` (ESC [ or ESC O) ends.
struct SequenceEnd {
  enum Kind { kComplete, kNeedMore, kBroken, kOverlong } kind;
  size_t length;  // kComplete: the sequence; kBroken, kOverlong: the bytes before the fault
};

SequenceEnd sequence_end(std::string_view s) {
  if (s[1] == '[' && s.size() > 2 && s[2] == '[') {
    // Linux console function keys: ESC [ [ letter.
    return s.size() > 3 ? SequenceEnd{SequenceEnd::kComplete, 4} : SequenceEnd{SequenceEnd::kNeedMore, 0};
  }
  bool digits_only = true;
  for (size_t i = 2; i < s.size(); ++i) {
    if (i >= kMaxSequence) return {SequenceEnd::kOverlong, i};
    const auto b = static_cast<unsigned char>(s[i]);
    if (is_param(b)) {
      if (b != ';' && (b < '0' || b > '9')) digits_only = false;
      continue;
    }
    // rxvt ends shifted keys with '$' (ESC [ 5 $).
    if (b == '$' && digits_only && i > 2) return {SequenceEnd::kComplete, i + 1};
    if (is_intermediate(b)) {
      digits_only = false;
      continue;
    }
    if (is_final(b)) return {SequenceEnd::kComplete, i + 1};
    // A byte that has no place in a sequence ends the broken one before it.
    return {SequenceEnd::kBroken, i};
  }
  return {SequenceEnd::kNeedMore, 0};
}

struct TildeKey {
  int number;
  int plain;
  int ctrl;
};
constexpr std::array<TildeKey, 11> kTildeKeys = {{
    {1, kHome, kCtrlHome},  // PuTTY, Linux console, screen
    {2, kIns, kIns},
    {3, kDel, kDel},
    {4, kEnd, kCtrlEnd},  // PuTTY, Linux console, screen
    {5, kPgUp, kCtrlPgUp},
    {6, kPgDn, kCtrlPgDn},
    {7, kHome, kCtrlHome},  // rxvt
    {8, kEnd, kCtrlEnd},    // rxvt
    {11, kF1, 0},           // rxvt, PuTTY
    {12, kF2, 0},
    {13, kF3, 0},
}};

// Function keys: with a modifier held they are no key at all.
bool function_key(int key) {
  return key == kF1 || key == kF2 || key == kF3;
}

struct LetterKey {
  char letter;
  int plain;
  int ctrl;
};
// Final letters shared by the CSI and SS3 forms.
constexpr std::array<LetterKey, 7> kLetterKeys = {{
    {'A', kUp, kUp},
    {'B', kDown, kDown},
    {'C', kRight, kCtrlRight},
    {'D', kLeft, kCtrlLeft},
    {'H', kHome, kCtrlHome},
    {'F', kEnd, kCtrlEnd},
    {'P', kF1, 0},
}};

// SS3 keys of the keypad in application mode and rxvt's Ctrl+arrows.
struct Ss3Key {
  char letter;
  int key;
};
// F2 and F3 only in this form: "ESC [ 1 ; 1 R" is also a cursor position report.
constexpr std::array<Ss3Key, 24> kSs3Keys = {{
    {'Q', kF2}, {'R', kF3},
    {'a', kUp}, {'b', kDown}, {'c', kCtrlRight}, {'d', kCtrlLeft}, {'M', kEnter}, {'p', '0'}, {'q', '1'}, {'r', '2'},
    {'s', '3'}, {'t', '4'},   {'u', '5'},        {'v', '6'},       {'w', '7'},    {'x', '8'}, {'y', '9'}, {'n', '.'},
    {'j', '*'}, {'k', '+'},   {'l', ','},        {'m', '-'},       {'o', '/'},    {'X', '='},
}};

// The numbers of a parameter string "1;5" (an empty field counts as 1);
// nothing when it holds anything but digits and ';'.
std::optional<std::vector<int>> parse_params(std::string_view p) {
  std::vector<int> out;
  int value = 0;
  bool any = false;
  for (char c : p) {
    if (c == ';') {
      out.push_back(any ? value : 1);
      value = 0;
      any = false;
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      if (value > 10000) return std::nullopt;
      any = true;
    } else {
      return std::nullopt;
    }
  }
  if (any || !p.empty()) out.push_back(any ? value : 1);
  return out;
}

// Ctrl is bit 4 of the xterm modifier parameter less one.
bool ctrl_in(int modifier) {
  return modifier >= 2 && ((modifier - 1) & 4) != 0;
}

std::optional<int> letter_key(char final, int modifier) {
  for (const auto& k : kLetterKeys) {
    if (k.letter != final) continue;
    if (k.plain == kF1) {
      if (modifier != 1) return std::nullopt;  // Shift/Ctrl/Alt+F1 is not F1
      return kF1;
    }
    return ctrl_in(modifier) ? k.ctrl : k.plain;
  }
  return std::nullopt;
}

}  // namespace

std::optional<unsigned char> cp437_from_code_point(char32_t cp) {
  if (cp < 0x80) {
    if (cp >= 0x20 && cp < 0x7F) return static_cast<unsigned char>(cp);
    return std::nullopt;
  }
  struct Entry {
    char32_t cp;
    unsigned char byte;
  };
  static const std::vector<Entry> kReverse = [] {
    std::vector<Entry> table;
    for (int b = 0x80; b <= 0xFF; ++b) {
      const std::string_view glyph = text::cp437_to_utf8(static_cast<uint8_t>(b));
      if (glyph.empty()) continue;
      const Utf8Char c = decode_utf8(glyph);
      if (c.cp >= 0x80 && c.len == glyph.size()) table.push_back({c.cp, static_cast<unsigned char>(b)});
    }
    return table;
  }();
  for (const auto& e : kReverse) {
    if (e.cp == cp) return e.byte;
  }
  return std::nullopt;
}

std::optional<int> decode_escape_sequence(std::string_view seq) {
  if (seq.size() < 3 || seq[0] != kEscByte) return std::nullopt;
  if (seq[1] == '[' && seq[2] == '[') {
    // Linux console: ESC [ [ A is F1 (B to E are F2 to F5).
    if (seq.size() == 4 && seq[3] == 'A') return kF1;
    if (seq.size() == 4 && seq[3] == 'B') return kF2;
    if (seq.size() == 4 && seq[3] == 'C') return kF3;
    return std::nullopt;
  }
  const char final = seq.back();
  const auto params = parse_params(seq.substr(2, seq.size() - 3));
  if (!params) return std::nullopt;  // private markers: mouse, focus, replies
  const std::vector<int>& p = *params;
  if (seq[1] == 'O') {
    // SS3: application cursor mode, VT220 F1, rxvt Ctrl+arrows, keypad;
    // some terminals add a modifier ("ESC O 5 D" or "ESC O 1 ; 5 D").
    const int modifier = p.size() >= 2 ? p[1] : (p.size() == 1 ? p[0] : 1);
    if (auto k = letter_key(final, modifier)) return k;
    if (!p.empty()) return std::nullopt;
    for (const auto& k : kSs3Keys) {
      if (k.letter == final) return k.key;
    }
    return std::nullopt;
  }
  if (seq[1] != '[') return std::nullopt;
  switch (final) {
    case '~':
    case '^':    // rxvt: Ctrl
    case '@':    // rxvt: Ctrl+Shift
    case '$': {  // rxvt: Shift
      if (p.empty()) return std::nullopt;
      int modifier = p.size() >= 2 ? p[1] : 1;
      if (final == '^' || final == '@') modifier = 5;
      if (final == '$') modifier = 2;
      for (const auto& k : kTildeKeys) {
        if (k.number != p[0]) continue;
        if (function_key(k.plain)) return modifier == 1 ? std::optional<int>(k.plain) : std::nullopt;
        return ctrl_in(modifier) ? k.ctrl : k.plain;
      }
      return std::nullopt;
    }
    case 'Z':
      return p.empty() ? std::optional<int>(kShiftTab) : std::nullopt;
    case 'a':  // rxvt: Shift+arrows
      return kUp;
    case 'b':
      return kDown;
    case 'c':
      return kRight;
    case 'd':
      return kLeft;
    default: {
      // xterm: ESC [ 1 ; 5 D; older forms put the modifier first (ESC [ 5 D).
      int modifier = 1;
      if (p.size() >= 2) {
        if (p[0] != 1) return std::nullopt;
        modifier = p[1];
      } else if (p.size() == 1) {
        modifier = p[0];
      }
      return letter_key(final, modifier);
    }
  }
}

void KeyDecoder::feed(std::string_view bytes, double now) {
  tick(now);
  if (bytes.empty()) return;
  pending_.append(bytes);
  last_byte_ = now;
  decode(false);
}

void KeyDecoder::tick(double now) {
  // (A nanosecond of slack: the delay is met when the clock says so, not a
  // rounding error later.)
  if (now - last_byte_ + 1e-9 < esc_delay_) return;
  // The gap ends whatever was being skipped, and no more bytes of what is
  // pending are coming.
  skip_ = Skip::kNone;
  decode(true);
}

std::optional<double> KeyDecoder::wait_hint(double now) const {
  if (pending_.empty()) return std::nullopt;
  const double left = last_byte_ + esc_delay_ - now;
  return left > 0 ? left : 0.0;
}

std::optional<int> KeyDecoder::take() {
  if (keys_.empty()) return std::nullopt;
  int k = keys_.front();
  keys_.pop_front();
  return k;
}

void KeyDecoder::decode(bool final) {
  while (!pending_.empty()) {
    if (skip_ != Skip::kNone) {
      pending_.erase(0, skip_bytes(final));
      if (skip_ != Skip::kNone) return;  // all skipped, or the end is awaited
      continue;
    }
    const size_t used = decode_one(final);
    if (used == 0) return;
    pending_.erase(0, used);
  }
}

size_t KeyDecoder::skip_bytes(bool final) {
  const std::string_view s = pending_;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (skip_ == Skip::kSequence) {
      if (is_param(b) || is_intermediate(b)) continue;
      skip_ = Skip::kNone;
      return is_final(b) ? i + 1 : i;  // a stray byte is decoded on its own
    }
    if (b == 0x07 && skip_ == Skip::kOscString) {  // BEL ends an OSC string
      skip_ = Skip::kNone;
      return i + 1;
    }
    if (b == static_cast<unsigned char>(kEscByte)) {
      if (i + 1 == s.size()) {
        if (!final) return i;  // ESC \ may be split: wait for the next byte
        skip_ = Skip::kNone;   // no more coming: that ESC was the cut-off end
        return s.size();
      }
      skip_ = Skip::kNone;
      return s[i + 1] == '\\' ? i + 2 : i;
    }
    if (b < 0x20 || b == 0x7F) {
      // No terminal string holds a control byte: it was typed, and so was
      // what follows it; only the string's start is lost.
      skip_ = Skip::kNone;
      return i;
    }
  }
  return s.size();
}

size_t KeyDecoder::decode_escape(bool final) {
  const std::string_view s = pending_;
  if (s.size() < 2) {
    if (!final) return 0;
    keys_.push_back(kEsc);
    return 1;
  }
  const auto b1 = static_cast<unsigned char>(s[1]);
  if (opens_string(b1)) return decode_string(final);
  if (b1 != '[' && b1 != 'O') {
    // Esc and then another key (the program binds no Alt keys): both count.
    keys_.push_back(kEsc);
    return 1;
  }
  const SequenceEnd end = sequence_end(s);
  switch (end.kind) {
    case SequenceEnd::kComplete:
      if (auto k = decode_escape_sequence(s.substr(0, end.length))) keys_.push_back(*k);
      return end.length;
    case SequenceEnd::kOverlong:
      // Longer than any key: skipped whole, up to its final byte.
      skip_ = Skip::kSequence;
      return end.length;
    case SequenceEnd::kBroken:
    case SequenceEnd::kNeedMore:
      break;
  }
  if (end.kind == SequenceEnd::kNeedMore && !final) return 0;
  // Only the introducer came (Esc, then "[" or "O" typed), or the sequence
  // broke right after it: Esc, and that byte as the key it is.
  if (s.size() == 2 || end.length == 2) {
    keys_.push_back(kEsc);
    return 1;
  }
  // A key sequence cut off: dropped, never delivered as typed characters.
  return end.kind == SequenceEnd::kBroken ? end.length : s.size();
}

size_t KeyDecoder::decode_string(bool final) {
  const std::string_view s = pending_;
  const bool osc = s[1] == ']';
  for (size_t i = 2; i < s.size(); ++i) {
    if (i >= kMaxString) {
      // Longer than any reply: skipped whole, up to its end.
      skip_ = osc ? Skip::kOscString : Skip::kString;
      return i;
    }
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == 0x07 && osc) return i + 1;  // BEL ends an OSC string
    if (b == static_cast<unsigned char>(kEscByte)) {
      if (i + 1 == s.size()) break;        // ESC \ may be split
      if (s[i + 1] == '\\') return i + 2;  // ST: the string ends
      keys_.push_back(kEsc);               // not a string after all: Esc typed,
      return 1;                            // then what follows it
    }
    if (b < 0x20 || b == 0x7F) {
      // A terminal string holds no control keys: these were typed.
      keys_.push_back(kEsc);
      return 1;
    }
  }
  if (!final) return 0;
  // No end came in time: not a terminal string but Esc and the keys typed
  // after it.
  keys_.push_back(kEsc);
  return 1;
}

size_t KeyDecoder::decode_one(bool final) {
  const std::string_view s = pending_;
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 == static_cast<unsigned char>(kEscByte)) return decode_escape(final);
  if (b0 < 0x80) {
    switch (b0) {
      case 0x7F:
      case 0x08:
        keys_.push_back(kBackspace);
        break;
      case '\r':
      case '\n':
        keys_.push_back(kEnter);
        break;
      case 0x00:
        break;  // Ctrl+Space names no key here
      default:
        keys_.push_back(b0);  // ASCII, Tab and the Ctrl letters are their own codes
    }
    return 1;
  }
  Utf8Char c = decode_utf8(s);
  if (c.len == 0) return final ? 1 : 0;
  if (c.cp != 0) {
    if (auto byte = cp437_from_code_point(c.cp)) keys_.push_back(*byte);
  }
  return c.len;
}

double esc_delay_setting(const char* text, std::string& warning) {
  warning.clear();
  if (text == nullptr) return KeyDecoder::kDefaultEscDelay;
  const std::string_view t(text);
  int ms = 0;
  bool valid = !t.empty() && t.size() <= 5;
  for (char c : t) {
    if (c < '0' || c > '9') valid = false;
    if (valid) ms = ms * 10 + (c - '0');
  }
  if (valid && ms >= 1 && ms <= kMaxEscDelayMs) return ms / 1000.0;
  char text_out[256];
  std::snprintf(text_out, sizeof text_out,
                gettext("%s must be a whole number of milliseconds from 1 to %d; using %d ms"), kEscDelayVariable,
                kMaxEscDelayMs, static_cast<int>(KeyDecoder::kDefaultEscDelay * 1000));
  warning = text_out;
  return KeyDecoder::kDefaultEscDelay;
}

}  // namespace lb::keys
