// TRANSFORM: a value shown through a picture.
#include <string>
#include <variant>

#include "runtime/text/format.h"
#include "runtime/text/picture.h"

namespace lb::text {
namespace {

char upper_char(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whatever is not listed here is a fixed character of the mask, small letters included: an "x" is
// shown as it stands.
bool is_character_place(char c) {
  return c == '9' || c == '#' || c == 'X' || c == '!' || c == 'A' || c == 'N' || c == 'L' || c == 'Y';
}

std::string transform_number(const lb::Number& n, const PictureView& p) {
  const bool european = p.has('E');
  std::string out;
  if (p.mask.empty()) {
    out = str(n);
    if (european) {
      for (char& c : out) c = (c == '.') ? ',' : c;
    }
  } else {
    out = format_numeric_mask(n.value, p.mask, european);
  }
  // Tests the value, not the text: 0 becomes blanks of the same width, while 0.004 under "###.##"
  // still shows its zeros.
  if (p.has('Z') && n.value == 0) return std::string(out.size(), ' ');
  if (p.has('B')) {
    // Moves the leading blanks to the end, so the width stays: "  5,00" becomes "5,00  ". Text
    // that already starts at the left is not touched.
    const size_t first = out.find_first_not_of(' ');
    if (first != std::string::npos && first > 0) out = out.substr(first) + std::string(first, ' ');
  }
  return out;
}

// Template places take the value's characters in turn; fixed characters are
// shown in between ("@R") or take the place of the value's character.
std::string transform_string(const std::string& s, const PictureView& p) {
  const bool all_upper = p.has('!');
  if (p.mask.empty()) return all_upper ? upper(s) : s;
  const bool insert = p.has('R');
  std::string out;
  out.reserve(p.mask.size());
  size_t next = 0;
  for (const char m : p.mask) {
    if (is_character_place(m)) {
      // A value shorter than the mask is filled up with blanks; characters beyond the mask's last
      // place are dropped.
      char c = next < s.size() ? s[next] : ' ';
      ++next;
      if (all_upper || m == '!' || m == 'Y') c = upper_char(c);
      out.push_back(c);
    } else {
      out.push_back(m);
      // Without "@R" the fixed character uses up one of the value's: "12345" through "99-99" loses
      // its "3" and gives "12-45". With "@R" nothing is skipped, so "A12305" through "X999/99"
      // gives "A123/05".
      if (!insert) ++next;
    }
  }
  return out;
}

}  // namespace

std::string transform(const lb::Value& value, std::string_view picture) {
  return transform(value, picture, "dd/mm/yy");
}

std::string transform(const lb::Value& value, std::string_view picture, std::string_view date_format) {
  const PictureView p = split_picture(picture);
  if (const auto* n = std::get_if<lb::Number>(&value)) return transform_number(*n, p);
  if (const auto* s = std::get_if<std::string>(&value)) return transform_string(*s, p);
  if (const auto* b = std::get_if<bool>(&value)) {
    // Just the first character of the mask chooses Y/N over T/F; with an empty mask it is T/F.
    const bool yes_no = !p.mask.empty() && (p.mask[0] == 'Y' || p.mask[0] == 'y');
    return std::string(1, *b ? (yes_no ? 'Y' : 'T') : (yes_no ? 'N' : 'F'));
  }
  // The picture plays no part for a date; its form comes from date_format alone.
  if (const auto* d = std::get_if<lb::Date>(&value)) return dtoc(*d, date_format);
  return std::string();
}

}  // namespace lb::text
