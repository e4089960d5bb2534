// Display templates ("pictures"): the function letters after "@" and the
// mask, and the layout of a numeric mask, shared by TRANSFORM and the entry
// fields.
#pragma once

#include <string>
#include <string_view>

namespace lb::text {

// A picture split into its functions and its mask. "@E ###.##" has the
// functions "E" and the mask "###.##"; "@!" has only functions; "!" and
// "99/99" have only a mask.
struct Picture {
  std::string functions;  // function letters, upper-cased ("E", "R", "!", "Z", "B"...)
  std::string mask;       // the template characters after the functions
  bool has(char function) const { return functions.find(function) != std::string::npos; }
};

// Functions run from "@" to the first blank (which is dropped) or the end.
Picture parse_picture(std::string_view picture);

// The same split without copies; the views point into the picture text.
struct PictureView {
  std::string_view functions;  // as written, letters in either case
  std::string_view mask;
  bool has(char function) const;  // `function` in upper case
};
PictureView split_picture(std::string_view picture);

// The characters that take a digit in a numeric mask.
inline bool is_numeric_place(char c) {
  return c == '9' || c == '#' || c == '*' || c == '$';
}

// Where the digits of a numeric mask go.
struct NumericLayout {
  int integer_places = 0;  // digit places before the point
  int decimal_places = 0;  // digit places after the point
  int point = -1;          // index of the mask's first "." or -1
};
NumericLayout numeric_layout(std::string_view mask);

// The text of a number in a numeric mask, exactly as long as the mask:
// rounded to the mask's decimal places (the rule of STR), digits right-aligned
// in the digit places, leading places blank ("*" and "$" places show their own
// character instead), the minus sign right before the first digit. A ","
// becomes the thousands separator where a digit stands left of it and repeats
// the character left of it otherwise. The point is the decimal mark. Other
// mask characters are shown as they are. A value that does not fit (the sign
// takes one integer place) shows "*" everywhere except the decimal mark.
// european: "." is the thousands separator and "," the decimal mark.
std::string format_numeric_mask(double value, std::string_view mask, bool european);

}  // namespace lb::text
