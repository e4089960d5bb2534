/*
 * Turns the picture of an entry field into a mask with flags, and uses that mask to build, clear,
 * align and read the field's text. A picture goes through parse_picture first, then char_layout or
 * numeric_layout; the other functions take the layout instead of the picture. Position i of the
 * mask describes position i of the buffer, and every loop here relies on that. No state is kept
 * between calls: each function returns a new value.
 */
#include "runtime/form/picture.h"

#include <charconv>
#include <cstdlib>

namespace lb::form {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
// Covers ASCII only, so an accented byte is refused at A and N slots and is never upper-cased.
bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Narrower than is_slot: an X or A in a numeric mask counts as a literal.
bool is_numeric_slot(char mask_char) {
  return mask_char == '9' || mask_char == '#';
}

}  // namespace

Picture parse_picture(std::string_view picture) {
  Picture p;
  std::string_view rest = picture;
  if (!rest.empty() && rest.front() == '@') {
    // For "@R X999/99" the blank is at 2, so the functions are "R" and the mask starts at 3.
    // Without a blank everything after "@" is functions and the mask stays empty.
    size_t end = rest.find(' ');
    std::string_view functions = rest.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
    for (char f : functions) {
      switch (upper(f)) {
        case 'R':
          p.literals_shown_only = true;
          break;
        case 'E':
          p.european = true;
          break;
        case '!':
          p.upper_all = true;
          break;
        case 'K':
          p.clear_on_first_key = true;
          break;
        default:
          break;  // functions this runtime does not act on
      }
    }
    // Drops just the one separating blank; further blanks become literals of the mask.
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  }
  p.mask = std::string(rest);
  return p;
}

bool is_slot(char mask_char) {
  switch (upper(mask_char)) {
    case '9':
    case '#':
    case 'X':
    case '!':
    case 'A':
    case 'N':
    case 'L':
    case 'Y':
      return true;
    default:
      return false;
  }
}

std::optional<char> admit(char mask_char, char typed, bool upper_all) {
  std::optional<char> out;
  switch (upper(mask_char)) {
    case '9':
      if (is_digit(typed)) out = typed;
      break;
    case '#':
      if (is_digit(typed) || typed == ' ' || typed == '.' || typed == '+' || typed == '-') out = typed;
      break;
    case 'A':
      if (is_letter(typed)) out = typed;
      break;
    case 'N':
      if (is_letter(typed) || is_digit(typed)) out = typed;
      break;
    case 'L': {
      char u = upper(typed);
      if (u == 'T' || u == 'F' || u == 'Y' || u == 'N') out = u;
      break;
    }
    case 'Y': {
      char u = upper(typed);
      if (u == 'Y' || u == 'N') out = u;
      break;
    }
    case 'X':
      out = typed;
      break;
    case '!':
      out = upper(typed);
      break;
    default:
      break;
  }
  // Runs after the switch so that it also covers X, A and N, which pass letters through unchanged.
  if (out && upper_all) out = upper(*out);
  return out;
}

// The mask character matters only for a blank, so callers must already know the position is a
// digit slot. Unlike admit at "#", a typed "." is refused here.
std::optional<char> admit_numeric(char mask_char, char typed) {
  if (is_digit(typed) || typed == '-' || typed == '+') return typed;
  if (typed == ' ' && mask_char == '#') return typed;
  return std::nullopt;
}

CharLayout char_layout(const Picture& picture, size_t value_length) {
  CharLayout layout;
  layout.literals_in_value = !picture.literals_shown_only;
  layout.upper_all = picture.upper_all;
  layout.mask = picture.mask;
  if (layout.mask.empty()) {
    layout.mask.assign(value_length, picture.upper_all ? '!' : 'X');
    return layout;
  }
  size_t held = 0;  // value characters the template holds
  if (layout.literals_in_value) {
    // Literals take up value positions too, so the whole mask counts; under @R "X999/99" holds 6
    // characters, not 7.
    held = layout.mask.size();
  } else {
    for (char m : layout.mask) held += is_slot(m) ? 1 : 0;
  }
  // Mask "!" with a value of length 3 holds 1, so two X are added, giving "!XX".
  if (held < value_length) layout.mask.append(value_length - held, 'X');
  return layout;
}

std::string char_buffer(const CharLayout& layout, std::string_view value) {
  std::string out;
  out.reserve(layout.mask.size());
  size_t k = 0;  // index into the value
  for (size_t i = 0; i < layout.mask.size(); ++i) {
    char m = layout.mask[i];
    // With literals in the value, both indexes run together and the value's character under a
    // literal is replaced by the mask's. Under @R, k moves only at slots: in "X999/99" the slot
    // after "/" takes value[4].
    if (layout.literals_in_value) k = i;
    if (!is_slot(m)) {
      out += m;
      continue;
    }
    char c = k < value.size() ? value[k] : ' ';
    ++k;
    if (upper(m) == '!' || layout.upper_all) c = upper(c);
    out += c;
  }
  return out;
}

std::string char_value(const CharLayout& layout, std::string_view buffer) {
  if (layout.literals_in_value) return std::string(buffer);
  std::string out;
  for (size_t i = 0; i < layout.mask.size() && i < buffer.size(); ++i)
    if (is_slot(layout.mask[i])) out += buffer[i];
  return out;
}

std::string numeric_mask(int width, int decimals) {
  if (width < 1) width = 10;
  // A point is used only if at least one digit slot remains before it: width 10 with 2 decimals
  // gives 7 slots, the point and 2 slots, while width 3 with 2 decimals gives "###".
  if (decimals > 0 && decimals + 1 < width)
    return std::string(static_cast<size_t>(width - decimals - 1), '#') + "." +
           std::string(static_cast<size_t>(decimals), '#');
  return std::string(static_cast<size_t>(width), '#');
}

NumericLayout numeric_layout(const Picture& picture, int width, int decimals) {
  NumericLayout layout;
  layout.mask = picture.mask.empty() ? numeric_mask(width, decimals) : picture.mask;
  // The mask writes the decimal point as "." even under @E; that flag changes only the characters
  // displayed.
  size_t point = layout.mask.find('.');
  if (point != std::string::npos) {
    layout.point = static_cast<int>(point);
    for (size_t i = point + 1; i < layout.mask.size(); ++i) layout.decimals += is_numeric_slot(layout.mask[i]) ? 1 : 0;
  }
  layout.point_char = picture.european ? ',' : '.';
  layout.separator_char = picture.european ? '.' : ',';
  return layout;
}

std::string numeric_cleared(const NumericLayout& layout) {
  std::string out = layout.mask;
  for (size_t i = 0; i < out.size(); ++i) {
    char m = layout.mask[i];
    // The point is tested first, because the next branch would blank it as a ".".
    if (static_cast<int>(i) == layout.point)
      out[i] = layout.point_char;
    else if (is_numeric_slot(m) || m == ',' || m == '.')
      out[i] = ' ';
  }
  return out;
}

// Expects a buffer as long as the mask, since positions found in one index the other.
std::string numeric_align_integer(const NumericLayout& layout, std::string_view buffer) {
  std::string out(buffer);
  const size_t end = layout.point < 0 ? out.size() : static_cast<size_t>(layout.point);
  std::string typed;
  bool negative = false;
  for (size_t i = 0; i < end && i < layout.mask.size(); ++i) {
    if (!is_numeric_slot(layout.mask[i])) continue;
    if (is_digit(out[i])) typed += out[i];
    if (out[i] == '-') negative = true;
  }
  // The sign came from a slot of its own, so sign and digits together never outnumber the slots
  // and none is lost below.
  if (negative) typed.insert(typed.begin(), '-');
  // Place the text from the right; a separator shows only with a digit on its left.
  int left = static_cast<int>(typed.size());
  for (size_t j = end; j-- > 0;) {
    char m = layout.mask[j];
    if (is_numeric_slot(m)) {
      out[j] = left > 0 ? typed[static_cast<size_t>(--left)] : ' ';
    } else if (m == ',' || m == '.') {
      // A remaining sign is not enough: with "-123" the position before the three digits stays
      // blank.
      out[j] = (left > 0 && is_digit(typed[static_cast<size_t>(left - 1)])) ? layout.separator_char : ' ';
    }
  }
  return out;
}

double numeric_value(const NumericLayout& layout, std::string_view buffer) {
  std::string digits;
  bool negative = false;
  const size_t n = layout.mask.size() < buffer.size() ? layout.mask.size() : buffer.size();
  for (size_t i = 0; i < n; ++i) {
    if (!is_numeric_slot(layout.mask[i])) continue;
    char c = buffer[i];
    if (c == '-') negative = true;
    bool decimal = layout.point >= 0 && static_cast<int>(i) > layout.point;
    // The first decimal slot adds the point, after a "0" if no integer digit came before. "1  , 5"
    // under "###.##" becomes "1.05", and "   ,5 " becomes "0.50".
    if (decimal && digits.find('.') == std::string::npos) digits += digits.empty() ? "0." : ".";
    if (is_digit(c))
      digits += c;
    else if (decimal)
      digits += '0';  // a blank decimal slot keeps the places after it in position
  }
  if (digits.empty()) return 0.0;
  double v = 0.0;
  // from_chars reads "." as the decimal mark in any locale, which is why the text is built with
  // "." and not with point_char.
  std::from_chars(digits.data(), digits.data() + digits.size(), v);
  return negative ? -v : v;
}

}  // namespace lb::form
