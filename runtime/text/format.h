// Number, date and string formatting of the runtime: STR, VAL, TRANSFORM,
// DTOC, TIME and the string helpers the routines call.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "runtime/core/value.h"

namespace lb::text {

// STR(x, width, decimals): a text exactly `width` characters long, blanks on
// the left. The magnitude is rounded at the last decimal place half away from
// zero, judged on the decimal digits of the stored double; a next digit of 4
// followed by 9s up to the 16th significant digit counts as 5. At most 16
// significant digits are produced, later places are written as 0. The minus
// sign stands right before the first digit; a value that rounds to zero has
// no sign. When the value does not fit, the text is `width` asterisks.
// decimals 0 gives no point. width < 1 gives an empty text.
std::string str(double x, int width = 10, int decimals = 0);
// STR of a Number with its own width and decimals (a value read from a
// numeric field, or a computed value with the default width).
std::string str(const lb::Number& n);
// VAL: skips leading blanks, reads an optional sign, digits and one point,
// stops at the first other character and returns the double nearest to the
// decimal read; a text with no digits (asterisks, blanks) gives 0.
double val(std::string_view text);
// TRANSFORM(value, picture). Numbers: "@E" masks of '#', ',' and '.' give a
// right-aligned text as long as the mask with "." between thousands and ","
// as decimal mark; plain masks keep "," for thousands and "." as the point;
// values that do not fit give asterisks (the decimal mark stays). Character
// values: "@R" templates with 9 # X ! and fixed characters shown in between;
// "!" upper-cases one character, "@!" upper-cases all. Other values give
// "T"/"F" for logicals ("Y"/"N" with a "Y" mask), DTOC for dates, "" for
// nothing.
std::string transform(const lb::Value& value, std::string_view picture);
// The same, with dates shown in `date_format` (the overload above uses
// "dd/mm/yy").
std::string transform(const lb::Value& value, std::string_view picture, std::string_view date_format);
// DTOC with "dd/mm/yy", "dd/mm/yyyy", "mm/dd/yy" (any layout of dd, mm, yy or
// yyyy with fixed separators); the empty date gives blanks in the same layout.
std::string dtoc(lb::Date d, std::string_view date_format);
// A date from a proleptic Gregorian calendar day; an impossible day gives the
// empty date.
lb::Date date_from_ymd(int year, int month, int day);
// The calendar day of a date; the empty date gives 0, 0, 0.
void ymd_from_date(lb::Date d, int& year, int& month, int& day);
// The calendar day of a broken-down local time.
lb::Date date_from_tm(const std::tm& t);
// TIME(): "hh:mm:ss" of a local time.
std::string time_text(const std::tm& t);

// String helpers with xBase meanings. Positions are 1-based; out-of-range
// arguments are clamped, never an error.
std::string alltrim(std::string_view s);  // blanks removed at both ends
std::string trim(std::string_view s);     // trailing blanks removed (TRIM, RTRIM)
std::string ltrim(std::string_view s);    // leading blanks removed
// SUBSTR: `count` characters from position `start`; count < 0 means to the end.
std::string substr(std::string_view s, int start, int count = -1);
std::string left(std::string_view s, int n);  // the first n characters
// STUFF: `remove` characters from position `start` replaced by `insert`.
std::string stuff(std::string_view s, int start, int remove, std::string_view insert);
std::string space(int n);                          // n blanks
std::string replicate(std::string_view s, int n);  // s repeated n times
std::string upper(std::string_view s);             // ASCII letters upper-cased
// `s` with its control bytes (below 0x20, and 0x7F) written as \xNN, so a
// text from outside (an environment value) can be shown without an escape
// sequence in it acting on the terminal.
std::string escape_controls(std::string_view s);

}  // namespace lb::text
