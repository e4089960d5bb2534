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
  const PictureView p = split_picture(picture_);
  mask_.assign(p.mask);
  width_ = static_cast<int>(transform(Number{0, 10, 0}, picture_).size());
  european_ = p.has('E');
  const NumericLayout layout = numeric_layout(mask_);
  point_ = layout.point;
  decimals_ = layout.decimal_places;
  integer_places_ = layout.integer_places;
  quick_ = !mask_.empty() && quick_mask(mask_) && quick_functions(p.functions) && decimals_ <= kMaxQuickDecimals &&
           static_cast<int>(mask_.size()) == width_;
  for (int i = 0; i < decimals_; ++i) scale_ *= 10;
}

bool NumericPicture::format_quick(double value, char* out) const {
  if (!quick_ || !std::isfinite(value)) return false;
  const double scaled = std::fabs(value) * scale_;
  if (scaled >= kQuickLimit) return false;
  const double whole = std::floor(scaled);
  if (std::fabs(scaled - whole - 0.5) < kHalfMargin) return false;
  uint64_t m = static_cast<uint64_t>(scaled - whole > 0.5 ? whole + 1 : whole);
  const bool negative = value < 0 && m != 0;

  // Integer digits ("0" below 1) and decimals of m.
  uint64_t integer = m;
  char frac[kMaxQuickDecimals];
  for (int d = decimals_ - 1; d >= 0; --d) {
    frac[d] = static_cast<char>('0' + integer % 10);
    integer /= 10;
  }
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + integer % 10);  // least significant first
    integer /= 10;
  } while (integer != 0);
  // A mask without integer places shows only the decimals below 1.
  if (integer_places_ == 0 && count == 1 && digits[0] == '0') count = 0;
  if (count + (negative ? 1 : 0) > integer_places_) return false;  // asterisks: the general way

  const char decimal_mark = european_ ? ',' : '.';
  const char thousands = european_ ? '.' : ',';
  const int n = width_;
  const int int_end = point_ >= 0 ? point_ : n;
  int first_digit = -1;
  int next = 0;
  for (int i = int_end - 1; i >= 0; --i) {
    const char c = mask_[static_cast<size_t>(i)];
    if (c == ',') continue;
    if (next < count) {
      out[i] = digits[next++];
      first_digit = i;
    } else {
      out[i] = ' ';
    }
  }
  for (int i = 0; i < int_end; ++i) {
    if (mask_[static_cast<size_t>(i)] != ',') continue;
    out[i] = (first_digit >= 0 && first_digit < i) ? thousands : (i > 0 ? out[i - 1] : ' ');
  }
  if (negative) {
    const int at = (first_digit >= 0 ? first_digit : int_end) - 1;
    if (at >= 0) out[at] = '-';
  }
  if (point_ >= 0) {
    out[point_] = decimal_mark;
    int d = 0;
    for (int i = point_ + 1; i < n; ++i) {
      const char c = mask_[static_cast<size_t>(i)];
      out[i] = c == ',' ? thousands : (c == '.' ? c : frac[d++]);
    }
  }
  return true;
}

void NumericPicture::format(double value, char* out) const {
  if (format_quick(value, out)) return;
  const std::string text = transform(Number{value, 10, 0}, picture_);
  std::memcpy(out, text.data(), text.size() < static_cast<size_t>(width_) ? text.size() : static_cast<size_t>(width_));
}

std::string NumericPicture::operator()(double value) const {
  std::string out(static_cast<size_t>(width_), ' ');
  format(value, out.data());
  return out;
}

}  // namespace lb::text
