// Editing templates of entry fields: the function part ("@R", "@E", "@!",
// "@K") and the template, what each position admits when typed into, and the
// edit buffer of character and numeric fields built from a value.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lb::form {

// A parsed picture. "@RE ###" and "@R" "@E" combined are all accepted: the
// function letters run from "@" to the first blank; the template follows.
struct Picture {
  bool literals_shown_only = false;  // @R: template literals are shown, not stored
  bool european = false;             // @E: "." thousands, "," decimal mark
  bool upper_all = false;            // @!: every letter typed is upper-cased
  bool clear_on_first_key = false;   // @K: the first character typed clears the field
  std::string mask;                  // the template, empty when the picture has none
};

Picture parse_picture(std::string_view picture);

// True for a template character that takes a typed character:
// 9 # X ! A N L Y. Every other template character is a literal.
bool is_slot(char mask_char);

// The byte stored when `typed` is typed at a position whose template
// character is `mask_char`, or nothing when that position refuses it:
// 9 digits; # digits, blank, ".", "+", "-"; A letters; N letters and digits;
// L and Y the logical letters (Y N T F, upper-cased); X anything; ! anything,
// upper-cased. `upper_all` upper-cases letters at every position.
std::optional<char> admit(char mask_char, char typed, bool upper_all);

// The same for a digit slot of a numeric field: digits, "-" and "+"
// everywhere, a blank at "#" slots.
std::optional<char> admit_numeric(char mask_char, char typed);

// The layout of a character field: one template character per buffer
// position. Made from the picture and the length of the value edited: with no
// template every position is X (or ! under @!); a template with fewer slots
// than the value has is extended with X so that no character is cut.
struct CharLayout {
  std::string mask;
  bool literals_in_value = true;  // false under @R
  bool upper_all = false;
};

CharLayout char_layout(const Picture& picture, size_t value_length);

// The edit buffer (and display) of a character value: slots hold the value's
// characters (upper-cased under ! or @!), blank past its end; literals show
// the template character.
std::string char_buffer(const CharLayout& layout, std::string_view value);

// The value a buffer stands for: the whole buffer when literals are part of
// the value, only the slot characters under @R.
std::string char_value(const CharLayout& layout, std::string_view buffer);

// The layout of a numeric field. Template "#" and "9" are digit slots, "." the
// decimal point and "," a thousands separator; both are fixed positions the
// cursor passes over. Other template characters are literals.
struct NumericLayout {
  std::string mask;
  int point = -1;    // index of the decimal point in the buffer, -1 when none
  int decimals = 0;  // slots after the point
  char point_char = '.';
  char separator_char = ',';
};

// A numeric layout from the picture; with no template, one that shows
// `width` characters with `decimals` decimals.
NumericLayout numeric_layout(const Picture& picture, int width, int decimals);

// The template an empty-picture numeric field is shown with, e.g. "#######.##".
std::string numeric_mask(int width, int decimals);

// The buffer of a numeric field cleared by the first character typed: blanks,
// with the decimal mark and other literals in place.
std::string numeric_cleared(const NumericLayout& layout);

// The buffer with the integer part's characters right-aligned in front of the
// decimal mark (the digits and the sign typed, in their order), thousands
// separators only between digits; the decimal part is kept as it is.
std::string numeric_align_integer(const NumericLayout& layout, std::string_view buffer);

// The number a numeric buffer stands for: the integer digits as read, the
// decimal slots by position (a blank counts as 0), negative when a "-" stands
// in any slot. Asterisks and blanks give 0.
double numeric_value(const NumericLayout& layout, std::string_view buffer);

}  // namespace lb::form
