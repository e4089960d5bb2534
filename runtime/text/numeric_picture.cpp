/*
 * Turns a numeric mask into tables, then prints numbers by copying a ready-made frame and dropping
 * digits into it. The constructor decides whether the mask suits this and fills the tables;
 * format_quick uses them and returns false for a value it can't settle, before it has written to
 * the output. Both public ways of formatting then fall back on transform, so the frames have to
 * match what transform prints.
 */
#include "runtime/text/numeric_picture.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "runtime/core/value.h"
#include "runtime/text/format.h"
#include "runtime/text/picture.h"

namespace lb::text {
namespace {

// Below this magnitude of value * 10^decimals the product is off the exact
// one by well under a hundredth of the last place, so rounding it gives the
// digits of the stored double whenever its fraction is not near a half.
constexpr double kQuickLimit = 8.0e12;  // < 2^43
constexpr double kHalfMargin = 0.01;
constexpr int kMaxQuickDecimals = 4;
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// "*" and "$" places are refused because they show their own character when no digit falls there,
// while a frame holds blanks. Fixed characters and a second point are left to transform too.
bool quick_mask(std::string_view mask) {
  int points = 0;
  for (char c : mask) {
    if (c == '.') {
      ++points;
    } else if (c != '#' && c != '9' && c != ',') {
      return false;
    }
  }
  return points <= 1;
}

bool quick_functions(std::string_view functions) {
  for (char c : functions) {
    if (c != 'E' && c != 'e') return false;
  }
  return true;
}

}  // namespace

NumericPicture::NumericPicture(std::string_view picture) : picture_(picture) {
  // p views into picture_, the member, so it stays valid after the caller's text is gone.
  const PictureView p = split_picture(picture_);
  mask_.assign(p.mask);
  // The width is measured on a real text of transform. A mask of another length than that text
  // rules out the quick way below, since its positions would not match the output.
  width_ = static_cast<int>(transform(Number{0, 10, 0}, picture_).size());
  european_ = p.has('E');
  const NumericLayout layout = numeric_layout(mask_);
  point_ = layout.point;
  decimals_ = layout.decimal_places;
  integer_places_ = layout.integer_places;
  quick_ = !mask_.empty() && quick_mask(mask_) && quick_functions(p.functions) && decimals_ <= kMaxQuickDecimals &&
           static_cast<int>(mask_.size()) == width_;
  for (int i = 0; i < decimals_; ++i) scale_ *= 10;
  // Without the quick way the tables stay empty; format_quick tests quick_ before it touches them.
  if (!quick_) return;
  const int int_end = point_ >= 0 ? point_ : width_;
  // Filled from the units leftwards, so integer_at_[k] is the place of the digit of 10^k. For
  // "#,###.##" it holds 4, 3, 2, 0.
  for (int i = int_end - 1; i >= 0; --i) {
    if (mask_[static_cast<size_t>(i)] != ',') integer_at_.push_back(i);
  }
  for (int i = int_end + 1; i < width_; ++i) {
    if (mask_[static_cast<size_t>(i)] != ',') decimal_at_.push_back(i);
  }
  const char thousands = european_ ? '.' : ',';
  // One frame for each possible count of integer digits, 0 included, so the count is the index. In
  // "#,###.##" the comma is at 1: with 3 digits the first stands at 2 and the comma is blank, with
  // 4 it stands at 0 and the comma shows.
  for (int count = 0; count <= integer_places_; ++count) {
    // A separator right of the first digit separates thousands; left of it,
    // it repeats what is left of it: a blank.
    const int first_digit = count > 0 ? integer_at_[static_cast<size_t>(count - 1)] : int_end;
    std::string frame(static_cast<size_t>(width_), ' ');
    for (int i = 0; i < width_; ++i) {
      const char m = mask_[static_cast<size_t>(i)];
      if (i == point_) {
        frame[static_cast<size_t>(i)] = european_ ? ',' : '.';
      } else if (m == ',' && i > first_digit) {
        frame[static_cast<size_t>(i)] = thousands;
      }
    }
    frames_.push_back(std::move(frame));
  }
}

bool NumericPicture::format_quick(double value, char* out) const {
  if (!quick_ || !std::isfinite(value)) return false;
  const double scaled = std::fabs(value) * scale_;
  if (scaled >= kQuickLimit) return false;
  const double whole = std::floor(scaled);
  const double rest = scaled - whole;
  // Near a half the product can't tell which way the stored double rounds: 1.005 * 100 comes out
  // just under 100.5, yet STR's rule gives 1.01.
  if (rest > 0.5 - kHalfMargin && rest < 0.5 + kHalfMargin) return false;
  uint64_t integer = static_cast<uint64_t>(rest > 0.5 ? whole + 1 : whole);
  // The sign depends on the rounded value: -0.001 with 2 decimals becomes 0 and loses it.
  const bool negative = value < 0 && integer != 0;

  // The digits of the rounded value, least significant first, two at a time.
  char digits[24];
  int n = 0;
  // 12345 stores "5", "4", then "3", "2", and leaves 1 for the lines after the loop, which also
  // write the "0" of a zero value.
  while (integer >= 100) {
    const char* pair = kPairs + 2 * (integer % 100);
    integer /= 100;
    digits[n++] = pair[1];
    digits[n++] = pair[0];
  }
  digits[n++] = static_cast<char>('0' + integer % 10);
  if (integer >= 10) digits[n++] = static_cast<char>('0' + integer / 10);
  while (n < decimals_ + 1) digits[n++] = '0';  // "0" below 1, and leading zero decimals

  const int places = integer_places_;
  int count = n - decimals_;
  // A mask such as ".##" has no place for the "0" before the point, so it is dropped rather than
  // counted as not fitting.
  if (places == 0 && count == 1 && digits[decimals_] == '0') count = 0;
  // The sign needs a digit place of its own. This also guarantees a cell left of the first digit
  // when '-' is written below.
  if (count + (negative ? 1 : 0) > places) return false;  // asterisks: the general way

  std::memcpy(out, frames_[static_cast<size_t>(count)].data(), static_cast<size_t>(width_));
  const int* const decimal_at = decimal_at_.data();
  // digits starts with the last decimal while decimal_at runs left to right, hence the reversed
  // index.
  for (int d = 0; d < decimals_; ++d) out[decimal_at[decimals_ - 1 - d]] = digits[d];
  const int* const integer_at = integer_at_.data();
  for (int k = 0; k < count; ++k) out[integer_at[k]] = digits[decimals_ + k];
  if (negative) out[(count > 0 ? integer_at[count - 1] : (point_ >= 0 ? point_ : width_)) - 1] = '-';
  return true;
}

void NumericPicture::format(double value, char* out) const {
  if (format_quick(value, out)) return;
  const std::string text = transform(Number{value, 10, 0}, picture_);
  // A text shorter than width_ leaves the rest of out as the caller had it; a longer one is cut.
  std::memcpy(out, text.data(), text.size() < static_cast<size_t>(width_) ? text.size() : static_cast<size_t>(width_));
}

std::string NumericPicture::operator()(double value) const {
  std::string out(static_cast<size_t>(width_), ' ');
  if (format_quick(value, out.data())) return out;
  return transform(Number{value, 10, 0}, picture_);
}

}  // namespace lb::text
