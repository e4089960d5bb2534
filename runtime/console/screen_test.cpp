// Screen model: boxes, clearing, clipping and the saved-region layout.
#include "runtime/console/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/console/ansi_writer.h"
#include "runtime/console/color.h"
#include "runtime/text/code_pages.h"
#include "runtime/text/cp437.h"

namespace lb::console {
namespace {

// The rectangle spans rows 2 to 3 and columns 3 to 4, so four cells give eight bytes; cell (3, 4)
// is never written and is saved as the default blank on 0x07.
TEST(Screen, SaveLayoutIsCharacterThenAttributeRowByRow) {
  Screen s;
  s.put(2, 3, "AB", 0x1E);
  s.put(3, 3, "C", 0x08);
  std::string saved = s.save(2, 3, 3, 4);
  // The literal is split because B and C are hex digits: joined, "\x1EB" would be read as one
  // escape.
  EXPECT_EQ(saved, std::string("A\x1E"
                               "B\x1E"
                               "C\x08"
                               " \x07",
                               8));
  std::string edited = saved;
  // Attributes sit at the odd offsets, so this recolours each cell and leaves its character alone.
  for (size_t i = 1; i < edited.size(); i += 2) edited[i] = 8;  // the shadow's trick
  s.restore(2, 3, 3, 4, edited);
  EXPECT_EQ(s.at(2, 3).ch, 'A');
  EXPECT_EQ(s.at(2, 3).attr, 8);
  EXPECT_EQ(s.at(3, 4).attr, 8);
}

TEST(Screen, RestoreOfAShortTextStopsWhereItEnds) {
  Screen s;
  // Three bytes hold one whole cell and half of another; the lone 'Y' has no attribute, so its
  // cell stays blank.
  s.restore(0, 0, 0, 3, std::string("X\x01Y", 3));
  EXPECT_EQ(s.at(0, 0).ch, 'X');
  EXPECT_EQ(s.at(0, 1).ch, ' ');
}

TEST(Screen, PutClipsAtTheRightEdgeAndOffScreen) {
  Screen s;
  // The result is 78 + 4 = 82, counted as if nothing had been clipped.
  EXPECT_EQ(s.put(0, 78, "abcd", 0x07), 82);
  EXPECT_EQ(s.at(0, 78).ch, 'a');
  EXPECT_EQ(s.at(0, 79).ch, 'b');
  EXPECT_EQ(s.at(1, 0).ch, ' ');
  s.put(25, 0, "x", 0x07);
  s.put(-1, 0, "x", 0x07);
  // 'x' and 'y' fall on columns -2 and -1, so 'z' is the first to land, at column 0.
  s.put(3, -2, "xyz", 0x07);
  EXPECT_EQ(s.at(3, 0).ch, 'z');
}

TEST(Screen, BoxFramesAndFill) {
  Screen s;
  s.put(1, 1, "keep", 0x07);
  s.box(0, 0, 2, 5, kFrameSingle, 0x17);
  EXPECT_EQ(s.at(0, 0).ch, U'┌');
  EXPECT_EQ(s.at(0, 3).ch, U'─');
  EXPECT_EQ(s.at(0, 5).ch, U'┐');
  EXPECT_EQ(s.at(1, 5).ch, U'│');
  EXPECT_EQ(s.at(2, 5).ch, U'┘');
  EXPECT_EQ(s.at(2, 0).ch, U'└');
  EXPECT_EQ(s.at(1, 1).ch, 'k');  // eight characters leave the interior alone
  s.box(0, 0, 2, 5, "\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0 ", 0x17);
  EXPECT_EQ(s.at(1, 1).ch, ' ');
  EXPECT_EQ(s.at(1, 0).ch, U'░');
  s.box(5, 5, 4, 9, kFrameDouble, 0x17);  // bottom above top: nothing
  EXPECT_EQ(s.at(4, 5).ch, ' ');
}

// Code page 437 text enters as characters through one table and leaves a
// saved region as the same bytes: every byte round-trips.
TEST(ScreenCharacters, EveryCodePage437ByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    Screen s;
    s.put(0, 0, std::string(1, static_cast<char>(b)), 0x07);
    const char32_t ch = s.at(0, 0).ch;
    EXPECT_EQ(text::cp437_byte(ch), b) << b;
    if (b != 0) {
      EXPECT_EQ(text::chars_to_utf8(std::u32string(1, ch)), text::cp437_to_utf8(static_cast<uint8_t>(b))) << b;
    }
    EXPECT_EQ(s.save(0, 0, 0, 0), std::string({static_cast<char>(b), '\x07'})) << b;
  }
}

// Characters from UTF-8 text: what a cell holds, the bytes SAVESCREEN gives,
// and what a UTF-8 terminal and one limited to code page 437 are sent.
TEST(ScreenCharacters, CharactersThroughTheModelSavedRegionAndTerminals) {
  struct Case {
    const char* what;
    const char* utf8;     // put through Console::say_utf8's path
    char32_t cell;        // what the cell holds
    char saved;           // the byte of SAVESCREEN
    bool in_trailer;      // named again after the cells
    const char* unicode;  // sent to a UTF-8 terminal
    const char* cp437;    // sent to a terminal of code page 437
  } const cases[] = {
      {"ASCII", "A", U'A', 'A', false, "A", "A"},
      {"box character", "╔", U'╔', '\xC9', false, "╔", "╔"},
      {"ç, which code page 437 has", "ç", U'ç', '\x87', false, "ç", "ç"},
      {"é", "é", U'é', '\x82', false, "é", "é"},
      {"ã, which it has not", "ã", U'ã', 'a', true, "ã", "a"},
      {"Õ", "Õ", U'Õ', 'O', true, "Õ", "O"},
      {"euro sign, a look-alike", "€", U'€', 'E', true, "€", "E"},
      {"a character two columns wide", "中", U'?', '?', false, "?", "?"},
      {"a combining accent", "\xCC\x83", U'?', '?', false, "?", "?"},
      {"an ill-formed byte", "\xC3", U'?', '?', false, "?", "?"},
      {"a control character shows its glyph", "\x01", U'☺', '\x01', false, "☺", "☺"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Screen s;
    s.put(1, 1, text::utf8_chars(c.utf8), 0x1E);
    ASSERT_EQ(s.at(1, 1).ch, c.cell);
    EXPECT_EQ(s.text_at(1, 1, 1), c.unicode);
    const std::string saved = s.save(1, 1, 1, 1);
    EXPECT_EQ(saved.substr(0, 2), std::string({c.saved, '\x1E'}));
    EXPECT_EQ(saved.size(), c.in_trailer ? 2 + 2 * (kSavedCharsMark.size() + 5 + 2) : 2u);
    Screen back;
    back.restore(1, 1, 1, 1, saved);
    EXPECT_EQ(back.at(1, 1), s.at(1, 1)) << "restored whole";
    for (Charset charset : {Charset::kUnicode, Charset::kCp437}) {
      AnsiWriter w(ColorMode::kColor16);
      w.set_charset(charset);
      Screen before = s;
      before.at(1, 1).ch = U'x';
      w.render(before);
      const std::string out = w.render(s);
      const std::string expected = charset == Charset::kUnicode ? c.unicode : c.cp437;
      EXPECT_NE(out.find(expected), std::string::npos) << out;
      if (std::string(c.unicode) != c.cp437) {
        EXPECT_EQ(out.find(charset == Charset::kUnicode ? c.cp437 : c.unicode), std::string::npos) << out;
      }
    }
  }
}

// The trailer of characters code page 437 lacks: a region keeps them through
// SAVESCREEN and RESTSCREEN, the shadow's edits of attributes keep them, a
// character byte the caller changed wins, a text cut short gives the plain
// letters.
TEST(ScreenCharacters, SavedRegionKeepsCharactersCodePage437Lacks) {
  Screen s;
  s.put(3, 10, text::utf8_chars("Ação e opções"), 0x17);
  const std::string saved = s.save(3, 10, 4, 22);
  ASSERT_EQ(saved.substr(0, 26), std::string("A\x17\x87\x17" "a\x17o\x17 \x17" "e\x17 \x17o\x17p\x17\x87\x17o\x17" "e\x17s\x17", 26));
  Screen back;
  std::string shadowed = saved;
  for (size_t i = 1; i < shadowed.size(); i += 2) shadowed[i] = 0x08;  // the shadow's loop, over the whole text
  back.restore(3, 10, 4, 22, shadowed);
  EXPECT_EQ(back.text_at(3, 10, 13), "Ação e opções");
  EXPECT_EQ(back.at(3, 12).attr, 0x08u);

  std::string changed = saved;
  changed[4] = 'X';  // the cell of the ã
  back.restore(3, 10, 4, 22, changed);
  EXPECT_EQ(back.text_at(3, 10, 13), "AçXo e opções");

  back.restore(3, 10, 4, 22, saved.substr(0, saved.size() - 1));
  EXPECT_EQ(back.text_at(3, 10, 13), "Açao e opçoes") << "a trailer cut short is ignored";
  back.restore(3, 10, 4, 22, saved.substr(0, 2 * 26));
  EXPECT_EQ(back.text_at(3, 10, 13), "Açao e opçoes");
}

TEST(Colors, PairsLettersAndBrightness) {
  struct Case {
    const char* pair;
    uint8_t attr;
  };
  // The attribute is background * 16 + foreground. A '+' on either side brightens the foreground,
  // so "n/w+" is 0x78; '*' brightens the background, so "R/W*" is 0xF4. Unknown letters count as
  // 0.
  const Case cases[] = {
      {"W/B", 0x17},   {"w/b", 0x17},  {"W+/B", 0x1F}, {"n/w+", 0x78}, {"w+/n", 0x0F}, {"bg+/N+", 0x0B},
      {"W+/GR", 0x6F}, {"GR/W", 0x76}, {"rb/n", 0x05}, {"R/W*", 0xF4}, {"W/R", 0x47},  {"N/N", 0x00},
      {"W", 0x07},     {"?x/B", 0x10}, {"15/1", 0x1F}, {"", 0x00},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_color_pair(c.pair), c.attr) << c.pair;
}

// A colour file may hold any text: a number above 15, however long, names no
// colour and is refused (it once overflowed an int), and the slot it would
// set keeps its colour.
TEST(Colors, ColourNumbersAbove15AreRefused) {
  for (const char* pair : {"16/1", "1/16", "99999999999999999999/1", "1/2147483648"}) {
    EXPECT_EQ(parse_color_pair(pair), std::nullopt) << pair;
  }
  EXPECT_EQ(parse_color_pair("07/01"), 0x17);
  const ColorSetting base = apply_color_string(ColorSetting{}, "W/B,W/N+");
  // Only the refused first pair is skipped; R/W after it still sets enhanced to 0x74.
  const ColorSetting hostile = apply_color_string(base, "99999999999999999999999/1,R/W");
  EXPECT_EQ(hostile.standard(), 0x17);
  EXPECT_EQ(hostile.enhanced(), 0x74);
}

TEST(Colors, MissingPairsKeepTheirSlots) {
  ColorSetting base;
  ColorSetting a = apply_color_string(base, "W/B,W/N+");
  EXPECT_EQ(a.standard(), 0x17);
  EXPECT_EQ(a.enhanced(), 0x0F);
  ColorSetting b = apply_color_string(a, "GR/N");
  EXPECT_EQ(b.standard(), 0x06);
  EXPECT_EQ(b.enhanced(), 0x0F);
  // An empty pair in a list keeps its slot, although parse_color_pair("") alone gives 0x00.
  ColorSetting c = apply_color_string(b, ",R/W");
  EXPECT_EQ(c.standard(), 0x06);
  EXPECT_EQ(c.enhanced(), 0x74);
  // The text is the last string applied, not a merge of the settings in force.
  EXPECT_EQ(c.text, ",R/W");
}

}  // namespace
}  // namespace lb::console
