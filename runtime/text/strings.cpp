// The xBase string helpers: SUBSTR, LEFT, STUFF, SPACE, REPLICATE, TRIM,
// LTRIM, ALLTRIM, UPPER.
#include <string>

#include "runtime/text/format.h"

namespace lb::text {

std::string trim(std::string_view s) {
  size_t end = s.size();
  while (end > 0 && s[end - 1] == ' ') --end;
  return std::string(s.substr(0, end));
}

std::string ltrim(std::string_view s) {
  size_t start = 0;
  while (start < s.size() && s[start] == ' ') ++start;
  return std::string(s.substr(start));
}

std::string alltrim(std::string_view s) {
  // The string trim returns lives until the end of this full expression, so the view ltrim takes
  // of it stays valid while ltrim copies its result.
  return ltrim(trim(s));
}

std::string substr(std::string_view s, int start, int count) {
  const long long len = static_cast<long long>(s.size());
  // With six characters, start -2 gives from = 4, the fifth character; start 0 reads like start 1.
  long long from = start > 0 ? start - 1LL : (start < 0 ? len + start : 0);  // negative counts from the end
  // A negative start beyond the length, such as -9 on six characters, would otherwise become a
  // huge size_t in the cast below.
  if (from < 0) from = 0;
  if (from >= len) return std::string();
  const long long available = len - from;
  const long long take = (count < 0 || count > available) ? available : count;
  return std::string(s.substr(static_cast<size_t>(from), static_cast<size_t>(take)));
}

std::string left(std::string_view s, int n) {
  // Needed before the cast: a negative n would turn into a huge count and return the whole text.
  // An n past the end needs no check, as string_view::substr shortens the count itself.
  if (n <= 0) return std::string();
  return std::string(s.substr(0, static_cast<size_t>(n)));
}

std::string stuff(std::string_view s, int start, int remove, std::string_view insert) {
  const long long len = static_cast<long long>(s.size());
  long long from = start < 1 ? 0 : start - 1LL;
  // from == len is allowed and appends; anything larger would make string_view::substr throw.
  if (from > len) from = len;
  long long cut = remove < 0 ? 0 : remove;
  // Keeps from + cut within the text: on "ABCDEF" with start 5 and remove 9, from is 4 and cut
  // drops to 2, leaving "ABCD".
  if (cut > len - from) cut = len - from;
  std::string out(s.substr(0, static_cast<size_t>(from)));
  out += insert;
  out += s.substr(static_cast<size_t>(from + cut));
  return out;
}

std::string space(int n) {
  return n > 0 ? std::string(static_cast<size_t>(n), ' ') : std::string();
}

std::string replicate(std::string_view s, int n) {
  std::string out;
  if (n <= 0 || s.empty()) return out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string escape_controls(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(s.size());
  for (const char c : s) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the < 0x20 test, then
    // index kHex out of range.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      shown += "\\x";
      shown += kHex[b >> 4];
      shown += kHex[b & 15];
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace lb::text
