/*
 * Splits a picture into function letters and mask, and lays a number out in a mask.
 * format_numeric_mask takes the digit places from numeric_layout, has the value rounded to that
 * many decimals, and overwrites a copy of the mask, so characters it doesn't handle stay as they
 * are. Its passes depend on each other: digits first, then separators, then the sign.
 */
#include "runtime/text/picture.h"

#include "runtime/text/decimal_digits.h"
#include "runtime/text/number_digits.h"

namespace lb::text {

PictureView split_picture(std::string_view picture) {
  PictureView v;
  if (picture.empty() || picture[0] != '@') {
    v.mask = picture;
    return v;
  }
  // Just the first blank divides; later ones belong to the mask. With no blank the mask stays
  // empty.
  const size_t blank = picture.find(' ');
  if (blank == std::string_view::npos) {
    v.functions = picture.substr(1);
  } else {
    v.functions = picture.substr(1, blank - 1);
    v.mask = picture.substr(blank + 1);
  }
  return v;
}

bool PictureView::has(char function) const {
  for (char c : functions) {
    if (c == function || (c >= 'a' && c <= 'z' && c - 'a' + 'A' == function)) return true;
  }
  return false;
}

Picture parse_picture(std::string_view picture) {
  const PictureView v = split_picture(picture);
  Picture p;
  p.functions.assign(v.functions);
  for (char& c : p.functions) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  p.mask.assign(v.mask);
  return p;
}

NumericLayout numeric_layout(std::string_view mask) {
  NumericLayout l;
  for (size_t i = 0; i < mask.size(); ++i) {
    const char c = mask[i];
    // A later "." is neither point nor digit place, so it remains a fixed character.
    if (c == '.' && l.point < 0) {
      l.point = static_cast<int>(i);
    } else if (is_numeric_place(c)) {
      (l.point < 0 ? l.integer_places : l.decimal_places)++;
    }
  }
  return l;
}

// Example: -1234.5 in "##,###.##" needs 4 digits and a sign, which fill the 5 integer places. The
// digits land at 1, 3, 4 and 5, the comma at 2 has a digit on its left, and the sign goes to 0:
// "-1,234.50".
std::string format_numeric_mask(double value, std::string_view mask, bool european) {
  const NumericLayout layout = numeric_layout(mask);
  const char decimal_mark = european ? ',' : '.';
  const char thousands = european ? '.' : ',';
  const int n = static_cast<int>(mask.size());
  std::string out(mask);

  const DecimalText t(round_decimal(value, layout.decimal_places), layout.decimal_places);
  // Below 1 a mask without integer places shows only the decimals (".##" gives ",50").
  const bool below_one = t.integer_length() == 1 && t.integer_digit(0) == '0';
  const int integer_digits = (layout.integer_places == 0 && below_one) ? 0 : t.integer_length();
  const int needed = integer_digits + (t.negative() ? 1 : 0);
  // -1234 in "#,###" needs 5 places and has 4, so all five characters become "*", the comma too.
  if (!t.finite() || needed > layout.integer_places) {
    for (int i = 0; i < n; ++i) out[i] = (i == layout.point) ? decimal_mark : '*';
    return out;
  }

  // Integer digits, right to left from the point (or from the end).
  const int int_end = layout.point >= 0 ? layout.point : n;
  int first_digit = -1;
  int next = integer_digits - 1;
  for (int i = int_end - 1; i >= 0; --i) {
    if (!is_numeric_place(mask[i])) continue;
    if (next >= 0) {
      out[i] = t.integer_digit(next--);
      first_digit = i;
    } else {
      out[i] = (mask[i] == '*' || mask[i] == '$') ? mask[i] : ' ';
    }
  }
  // Separators and fixed characters before the point, left to right.
  for (int i = 0; i < int_end; ++i) {
    if (mask[i] != ',') continue;
    const bool digit_left = first_digit >= 0 && first_digit < i;
    out[i] = digit_left ? thousands : (i > 0 ? out[i - 1] : ' ');
  }
  // Must follow the separators, since the sign can take a comma's cell: -123 in "#,###" puts it at
  // 1, where the comma pass would overwrite it.
  if (t.negative()) {
    // Right before the first digit; with no integer digit, right before the point.
    const int at = (first_digit >= 0 ? first_digit : int_end) - 1;
    if (at >= 0) out[at] = '-';
  }
  // Decimal mark and decimals.
  if (layout.point >= 0) {
    out[layout.point] = decimal_mark;
    int d = 0;
    for (int i = layout.point + 1; i < n; ++i) {
      if (is_numeric_place(mask[i])) {
        out[i] = t.fraction_digit(d++);
      } else if (mask[i] == ',') {
        out[i] = thousands;
      }
    }
  }
  return out;
}

}  // namespace lb::text
