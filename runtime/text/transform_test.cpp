/*
 * Runs transform over tables of value, picture and expected text, one test for each kind of value,
 * and checks how a picture is split into functions and mask. The numeric tables compare whole
 * strings, blanks included, so they fix the column width as well as the digits. A failing row
 * prints its value and picture, since the rows share one loop.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/text/format.h"
#include "runtime/text/picture.h"

namespace lb::text {
namespace {

std::string blanks(int n) {
  return std::string(static_cast<size_t>(n), ' ');
}

// The number in each name is the width of the mask after "@E ", separators and point counted:
// "##,###,###.##" is 13 characters. The text expected from a template has that same width, also
// when the number does not fit.
constexpr const char* k22 = "@E ###,###,###,###,###.##";
constexpr const char* k26 = "@E ###,###,###,###,###,###.##";
constexpr const char* k13 = "@E ##,###,###.##";
constexpr const char* k16 = "@E #,###,###,###.##";
constexpr const char* k6 = "@E ###.##";

// The text is a std::string because many expected results are put together from blanks(n) and a
// literal.
struct NumberCase {
  double value;
  const char* picture;
  std::string text;
};

TEST(TransformNumber, ListingTemplates) {
  // A number that does not fit turns the integer part, separators too, and the decimals into
  // asterisks, but the decimal comma stays: 1234.5 in k6 gives "***,**". A minus sign needs room
  // of its own, so -12.5 still fits k6 and -123.5 does not.
  const NumberCase cases[] = {
      {0, k22, blanks(18) + "0,00"},
      {1234.5, k22, blanks(14) + "1.234,50"},
      {-1234.5, k22, blanks(13) + "-1.234,50"},
      {0, k13, blanks(9) + "0,00"},
      {1234.5, k13, blanks(5) + "1.234,50"},
      {-1234.5, k13, blanks(4) + "-1.234,50"},
      {0, k6, blanks(2) + "0,00"},
      {1234.5, k6, "***,**"},
      {-1234.5, k6, "***,**"},
      {1234567.891, k22, blanks(10) + "1.234.567,89"},
      {-123.5, k22, blanks(15) + "-123,50"},  // the sign stands on a separator's place
      {25.5, k6, " 25,50"},
      {1e15, k22, "*******************,**"},
      {999999999999999.0, k22, "999.999.999.999.999,00"},
      {-99999999999999.0, k22, "-99.999.999.999.999,00"},
      {-999999999999999.0, k22, "*******************,**"},  // the sign takes an integer place
      {0, k26, blanks(22) + "0,00"},
      {1234.5, k26, blanks(18) + "1.234,50"},
      {1e15, k26, "  1.000.000.000.000.000,00"},
      {123456789012345.67, k26, "    123.456.789.012.345,70"},  // 16 significant digits
      {92.55, k16, blanks(11) + "92,55"},
      {1234567890.12, k16, "1.234.567.890,12"},
      {-999.5, "@E #,###.##", " -999,50"},
      {-12.5, k6, "-12,50"},
      {-123.5, k6, "***,**"},
      {-0.5, k6, " -0,50"},
      // Rounding follows STR.
      {8.995, k6, "  9,00"},
      {0.005, k6, "  0,01"},
      {-0.004, k6, "  0,00"},
      {25.385, k6, " 25,39"},
  };
  for (const auto& c : cases) {
    // The 18 and 2 are the number's own width and decimals. The mask overrides them here, which is
    // why one pair serves templates of every width.
    EXPECT_EQ(transform(lb::Number{c.value, 18, 2}, c.picture), c.text) << c.value << " " << c.picture;
  }
}

TEST(TransformNumber, PlainMasksAndFunctions) {
  // With a mask the mask sets the decimals: 0.5 shows as ".50" although the number below carries 0
  // decimals. Without one the number's own format rules, so 25.5 under a bare "@E" is rounded to
  // "26" in 10 columns.
  const NumberCase cases[] = {
      {1234.5, "###,###.##", "  1,234.50"},
      {5, "999", "  5"},
      {-5, "999", " -5"},
      {0.5, ".##", ".50"},
      {12.345, "##.#", "12.3"},
      {1234, "###", "***"},
      {12.5, "##.##%", "12.50%"},
      {12, "$$$$", "$$12"},
      {0, "@Z ###.##", "      "},
      {5, "@BE ###.##", "5,00  "},
      {25, "", "        25"},
      {25.5, "@E", "        26"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(transform(lb::Number{c.value, 10, 0}, c.picture), c.text) << c.value << " " << c.picture;
  }
  // No mask, but a number with 2 decimals: the only row where "@E" has a point from str to turn
  // into a comma.
  EXPECT_EQ(transform(lb::Number{25, 6, 2}, "@E"), " 25,00");
}

TEST(TransformString, Templates) {
  // The rows pair "@R", which inserts fixed characters, with plain masks, where they replace
  // characters of the value. Function letters combine: "@R!" inserts the "-" and also puts the
  // letters in capitals.
  const struct {
    const char* value;
    const char* picture;
    const char* text;
  } cases[] = {
      {"A12305", "@R X999/99", "A123/05"},
      {"a12305", "@R X999/99", "a123/05"},
      {"      ", "@R X999/99", "    /  "},
      {"s", "!", "S"},
      {"sim", "!", "S"},
      {"abc", "@!", "ABC"},
      {"ab", "!!!", "AB "},
      {"12345", "99-99", "12-45"},  // without @R a fixed character takes the value's place
      {"abc", "@R! X-X", "A-B"},
      {"abc", "", "abc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(transform(std::string(c.value), c.picture), c.text) << c.value << " " << c.picture;
  }
}

TEST(TransformOther, LogicalsDatesNil) {
  EXPECT_EQ(transform(true, ""), "T");
  EXPECT_EQ(transform(false, ""), "F");
  EXPECT_EQ(transform(true, "Y"), "Y");
  EXPECT_EQ(transform(date_from_ymd(2024, 3, 7), ""), "07/03/24");
  // The third argument replaces the default "dd/mm/yy", and with it the two-digit year.
  EXPECT_EQ(transform(date_from_ymd(2024, 3, 7), "", "dd/mm/yyyy"), "07/03/2024");
  // An empty value gives empty text even under a numeric picture, not blanks of the mask's width.
  EXPECT_EQ(transform(lb::Value{}, "@E ###.##"), "");
}

TEST(Picture, SplitsFunctionsAndMask) {
  const Picture p = parse_picture("@e ###,###.##");
  // The function letters come out in capitals, so "@e" and "@E" are the same to has('E').
  EXPECT_EQ(p.functions, "E");
  EXPECT_EQ(p.mask, "###,###.##");
  EXPECT_TRUE(p.has('E'));
  EXPECT_EQ(parse_picture("@!").mask, "");
  EXPECT_EQ(parse_picture("@R X999/99").mask, "X999/99");
  EXPECT_EQ(parse_picture("!").functions, "");
  const NumericLayout l = numeric_layout("###,###,###.##");
  EXPECT_EQ(l.integer_places, 9);
  EXPECT_EQ(l.decimal_places, 2);
  // The point is an index into the mask counted from 0, separators included: nine places and two
  // commas stand before it. A mask without a point gives -1.
  EXPECT_EQ(l.point, 11);
  EXPECT_EQ(numeric_layout("999").point, -1);
}

}  // namespace
}  // namespace lb::text
