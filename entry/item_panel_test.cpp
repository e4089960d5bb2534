/*
 * Pins down two plain text helpers, wrapping to rows and trimming a typed code, on strings alone,
 * with no table or screen.
 */
#include "entry/item_panel.h"

#include <gtest/gtest.h>

namespace lb::entry {
namespace {

TEST(WrapText, BreaksAtBlanksAndCutsWhatDoesNotFit) {
  struct Case {
    const char* text;
    int rows;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"", 4, {}},
      {"     ", 4, {}},
      {"TIJOLO     ", 4, {"TIJOLO"}},
      {"TIJOLO MACICO", 4, {"TIJOLO", "MACICO"}},
      {"AB CD EF", 4, {"AB CD EF"}},
      {"AB CDEF GH", 4, {"AB CDEF", "GH"}},  // a blank right after the width ends the row
      {"AB CD EFG", 4, {"AB CD", "EFG"}},
      {"ABCDEFGHIJKL", 4, {"ABCDEFGH", "IJKL"}},  // a word wider than the row is cut
      {"A B C D E F G H I J K L M N O P Q R S T U", 2, {"A B C D", "E F G H"}},
      {"  LEADING", 4, {"LEADING"}},
  };
  // Every case wraps at eight columns: "TIJOLO MACICO" needs 13, so it breaks at the blank.
  for (const auto& c : cases) EXPECT_EQ(wrap_text(c.text, 8, c.rows), c.want) << c.text;
}

TEST(TypedCode, DropsTheUnfilledTail) {
  EXPECT_EQ(typed_code("07.999.    - "), "07.999");
  EXPECT_EQ(typed_code("07.   .    - "), "07");
  // Punctuation goes only from the end, so a full code keeps its own.
  EXPECT_EQ(typed_code("07.999.9999-9"), "07.999.9999-9");
  EXPECT_EQ(typed_code("  .   .    - "), "");
}

}  // namespace
}  // namespace lb::entry
