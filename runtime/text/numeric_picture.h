// A numeric display template compiled once and applied to many numbers, for
// output that formats the same columns line after line (the listing report).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lb::text {

// TRANSFORM(number, picture) with the picture parsed once. The text is the
// one TRANSFORM gives, byte for byte; numbers whose rounding is plain (well
// clear of a half at the last decimal, and small enough that the digits are
// exact) are formatted without building intermediate strings, the others by
// TRANSFORM itself.
class NumericPicture {
 public:
  explicit NumericPicture(std::string_view picture);

  // Characters of every text this picture gives.
  int width() const { return width_; }
  // Writes width() characters for `value` into `out` (a picture whose texts
  // vary in length, one without a mask, gives at most width() of them).
  void format(double value, char* out) const;
  // The text itself, exactly TRANSFORM's.
  std::string operator()(double value) const;

 private:
  // The quick way; false when the value needs the general one.
  bool format_quick(double value, char* out) const;

  std::string picture_;
  std::string mask_;
  bool quick_ = false;  // only digit places, ",", one "." and no other function than E
  bool european_ = false;
  int width_ = 0;
  int point_ = -1;
  int decimals_ = 0;
  int integer_places_ = 0;
  double scale_ = 1;  // 10^decimals_
  // Where the quick way puts things: the place of each integer digit counted
  // from the units, of each decimal, and the separators before and after the point.
  std::vector<int> integer_at_;
  std::vector<int> decimal_at_;
  // The text around the digits for each number of integer digits: blanks
  // before the first digit, separators after it, the decimal mark.
  std::vector<std::string> frames_;
};

}  // namespace lb::text
