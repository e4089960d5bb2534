#include "ui/aviso.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/runtime_rig.h"
#include "ui/janela.h"

namespace lb::ui {
namespace {

// A screen full of distinct characters on attribute 0x17, some of them
// without a code page 437 byte (ã, Õ), so that the shadow can be seen to
// keep every character.
void fill(testing::RuntimeRig& r) {
  console::Screen& s = r.rt.console.screen();
  for (int row = 0; row < console::kRows; ++row)
    for (int col = 0; col < console::kCols; ++col) {
      const int k = (row + col) % 26;
      s.at(row, col) = {k % 7 == 0 ? U'ã' : k % 7 == 3 ? U'Õ' : static_cast<char32_t>('A' + k), 0x17};
    }
}

// Both corners are inclusive, as they are in the rectangles given to JANELA.
bool in_box(int row, int col, int top, int left, int bottom, int right) {
  return row >= top && row <= bottom && col >= left && col <= right;
}

struct NoticeCase {
  int row;
  std::string text;
  int left, right;  // box columns
};

// The box, the text, the shadow two columns wide on the right and one row
// below, offset by one row and two columns, keeping the characters under it.
TEST(Aviso, BoxTextAndShadowGeometry) {
  const NoticeCase cases[] = {
      {17, "Aguarde...Gerando Relatorio", 25, 53},  // odd length: the half column is cut
      {10, std::string(26, 'x'), 26, 53},
  };
  for (const NoticeCase& c : cases) {
    SCOPED_TRACE(c.text);
    testing::RuntimeRig r;
    r.rt.vars.declare_public("C_AVISO", std::string("W/R,W/R"));
    fill(r);
    const console::Screen before = r.rt.console.screen();
    r.rt.console.set_color("GR/B,W/N");
    AVISO(r.rt, c.row, c.text);
    EXPECT_EQ(r.rt.console.color_string(), "GR/B,W/N") << "the caller's colour comes back";
    const console::Screen& s = r.rt.console.screen();
    const int top = c.row - 1, bottom = c.row + 1;
    EXPECT_EQ(r.cells(c.row, c.left + 1, static_cast<int>(c.text.size())), c.text);
    EXPECT_EQ(r.cells(top, c.left, 1), "┌");
    EXPECT_EQ(r.cells(bottom, c.right, 1), "┘");
    EXPECT_EQ(r.cells(c.row, c.left, 1), "│");
    EXPECT_EQ(r.cells(c.row, c.right, 1), "│");
    for (int row = 0; row < console::kRows; ++row) {
      for (int col = 0; col < console::kCols; ++col) {
        const bool box = in_box(row, col, top, c.left, bottom, c.right);
        const bool shadow = in_box(row, col, top + 1, c.right + 1, bottom + 1, c.right + 2) ||
                            in_box(row, col, bottom + 1, c.left + 2, bottom + 1, c.right + 2);
        if (box) {
          EXPECT_EQ(s.at(row, col).attr, 0x47) << row << "," << col;
        } else if (shadow) {
          EXPECT_EQ(s.at(row, col).attr, 0x08) << row << "," << col;
          EXPECT_EQ(s.at(row, col).ch, before.at(row, col).ch) << row << "," << col;
        } else {
          EXPECT_EQ(s.at(row, col), before.at(row, col)) << row << "," << col;
        }
      }
    }
  }
}

TEST(Aviso, DefaultColourWhenTheSchemeHasNoNoticeColour) {
  testing::RuntimeRig r;
  // C_AVISO is not declared here, so the fallback W/R has to give the same 0x47 as the declared
  // colour above.
  AVISO(r.rt, 17, "Aguarde...Gerando Relatorio");
  EXPECT_EQ(r.rt.console.screen().at(17, 30).attr, 0x47);
}

TEST(Janela, FrameCodesMarkerShadowAndTheColourLeft) {
  struct Case {
    const char* code;
    std::optional<bool> shadow, marker;
    const char* corner;  // at (2,3)
    const char* colour_left;
    bool shadowed;
  };
  const Case cases[] = {
      {"S", std::nullopt, std::nullopt, "┌", "W/R", true},
      {"DUPLA", std::nullopt, std::nullopt, "╔", "W/R", true},
      {"X", std::nullopt, std::nullopt, " ", "W/B", true},
      {"s", false, std::nullopt, " ", "W/B", false},  // the prefix is compared as written
      {"D", true, true, "■", "W/R", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    testing::RuntimeRig r;
    fill(r);
    EXPECT_TRUE(JANELA(r.rt, 2, 3, 6, 20, "W/B", "W/R", c.code, c.shadow, c.marker));
    EXPECT_EQ(r.cells(2, 3, 1), c.corner);
    EXPECT_EQ(r.cells(4, 10, 1), " ") << "the interior is cleared";
    EXPECT_EQ(r.rt.console.color_string(), c.colour_left);
    EXPECT_EQ(r.rt.console.screen().at(7, 22).attr == 0x08, c.shadowed);
  }
}

TEST(Sombra, GreysAFrameLineAndKeepsIt) {
  testing::RuntimeRig r;
  r.rt.console.set_color("W/B");
  r.rt.console.box(0, 0, 24, 79, 1);
  _SOMBRA(r.rt, 20, 60, 23, 77);  // the shadow's last row falls on the bottom frame line
  EXPECT_EQ(r.cells(24, 62, 1), "─");
  EXPECT_EQ(r.rt.console.screen().at(24, 62).attr, 0x08);
  EXPECT_EQ(r.rt.console.screen().at(24, 61).attr, 0x17);
  EXPECT_EQ(r.cells(22, 79, 1), "│");
  EXPECT_EQ(r.rt.console.screen().at(22, 79).attr, 0x08);
}

}  // namespace
}  // namespace lb::ui
