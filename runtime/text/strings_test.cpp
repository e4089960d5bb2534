/*
 * Pins down the string helpers on short literal texts, with the weight on the edges: empty input,
 * positions before the first or past the last character, and negative counts. Each test stands
 * alone and shares no state; the longer ones run a local table of cases through one helper.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/text/format.h"

namespace lb::text {
namespace {

TEST(Strings, Trimming) {
  EXPECT_EQ(alltrim("  25.50 "), "25.50");
  EXPECT_EQ(trim("  ab  "), "  ab");
  EXPECT_EQ(ltrim("  ab  "), "ab  ");
  EXPECT_EQ(alltrim("      "), "");
  EXPECT_EQ(alltrim(""), "");
  EXPECT_EQ(trim("a\t"), "a\t");  // only blanks
}

TEST(Strings, SubstrAndLeft) {
  // The row {-9, 2} shows that a start clamped to the first character still yields the full count,
  // "AB", without deducting the positions before the text.
  const struct {
    int start, count;
    const char* text;
  } cases[] = {
      {1, 2, "AB"}, {3, -1, "CDEF"}, {5, 10, "EF"}, {7, 1, ""}, {0, 2, "AB"}, {-2, -1, "EF"}, {-9, 2, "AB"}, {2, 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(substr("ABCDEF", c.start, c.count), c.text) << c.start << "," << c.count;
  EXPECT_EQ(left("ABCDEF", 2), "AB");
  EXPECT_EQ(left("AB", 5), "AB");
  EXPECT_EQ(left("AB", -1), "");
}

TEST(Strings, Stuff) {
  // Start 7 is one past the end of the six characters and appends; start 9 clamps to the same
  // place, leaving nothing to remove.
  const struct {
    int start, remove;
    const char* insert;
    const char* text;
  } cases[] = {
      {2, 3, "xy", "AxyEF"},  {1, 0, "x", "xABCDEF"}, {7, 0, "x", "ABCDEFx"},
      {9, 2, "x", "ABCDEFx"}, {5, 9, "", "ABCD"},     {0, 1, "x", "xBCDEF"},
  };
  for (const auto& c : cases) EXPECT_EQ(stuff("ABCDEF", c.start, c.remove, c.insert), c.text);
}

TEST(Strings, BuildersAndUpper) {
  EXPECT_EQ(space(3), "   ");
  EXPECT_EQ(space(-1), "");
  EXPECT_EQ(replicate("ab", 3), "ababab");
  EXPECT_EQ(replicate("-", 0), "");
  EXPECT_EQ(upper("proposta \x87"), "PROPOSTA \x87");  // letters outside ASCII stay
}

TEST(Strings, EscapeControls) {
  struct Case {
    // Views rather than C strings, so that a case can carry an explicit length: built from the
    // literal alone, the one with a NUL would end after "a".
    std::string_view in, shown;
  };
  const Case cases[] = {
      {"pt_BR.UTF-8", "pt_BR.UTF-8"},
      {std::string_view("\x1b]0;x\x07", 6), "\\x1b]0;x\\x07"},  // an OSC string cannot act on the terminal
      {std::string_view("a\x00\x7f\x80", 4), "a\\x00\\x7f\x80"},  // NUL and DEL escaped; bytes above 0x7F kept
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_controls(c.in), c.shown);
}

}  // namespace
}  // namespace lb::text
