// Help texts in the code pages people write them in, shown on code page 437
// cells: the Portuguese letters of 850 and 860, UTF-8 with its substitutes,
// and which texts count as UTF-8.
#include "runtime/text/code_pages.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/text/cp437.h"

namespace lb::text {
namespace {

struct CellCase {
  const char* what;
  std::string text;
  TextEncoding encoding;
  std::string cells;  // written as UTF-8 of the code page 437 glyphs
};

// In the row of ill-formed bytes, 0xFF can start no character, 0xC3 announces two bytes but is
// followed by z, and 0xE2 0x94 lacks its third byte, so each of these four bytes becomes its own
// "?". In the last row 0xED 0xA0 fails because a second byte above 0x9F would form a surrogate;
// its three bytes and the two of the overlong form make five.
TEST(CodePages, CharactersBecomeCodePage437Cells) {
  const CellCase cases[] = {
      {"437 stays as it is", "a\x87\xc4\xb0", TextEncoding::Cp437, "aç─░"},
      {"850: c cedilla, a acute, and a and O with tilde without theirs", "\x87\xa0\xc6\xe5", TextEncoding::Cp850,
       "çáaO"},
      {"850: box corners it shares with 437, those it has not as look-alikes", "\xc9\xbb\x9e\xb8", TextEncoding::Cp850,
       "╔╗xc"},
      {"860: ã õ Ã Õ Ê Ó", "\x84\x94\x8e\x99\x89\x9f", TextEncoding::Cp860, "aoAOEO"},
      {"860: the letters it shares with 437", "\x87\x82\x83\x88\x93\xa2", TextEncoding::Cp860, "çéâêôó"},
      {"ASCII is the same in every code page", "Preco 12,50", TextEncoding::Cp860, "Preco 12,50"},
      {"UTF-8: Portuguese words", "ação número", TextEncoding::Utf8, "açao número"},
      {"UTF-8: box drawing and shading", "╔═╗░", TextEncoding::Utf8, "╔═╗░"},
      {"UTF-8: curly quotes, dashes, ellipsis, euro", "“x” ‘y’ – — … €", TextEncoding::Utf8, "\"x\" 'y' - - . E"},
      {"UTF-8: a character without a look-alike", "日", TextEncoding::Utf8, "?"},
      {"UTF-8: each ill-formed byte is one ?", "a\xff\xc3z\xe2\x94", TextEncoding::Utf8, "a??z??"},
      {"UTF-8: overlong and surrogate forms are ill-formed", "\xc0\xaf\xed\xa0\x80", TextEncoding::Utf8, "?????"},
  };
  // The cells go back through the glyph table before the comparison, so a failure prints
  // characters instead of raw code page bytes.
  for (const CellCase& c : cases) EXPECT_EQ(cp437_to_utf8(to_cells(c.text, c.encoding)), c.cells) << c.what;
}

// The sample ending in 0xC3 appears twice: as a whole text it is broken, as the start of a longer
// one it passes because ç and ã before it are complete. The sample ending in 0xE2 0x94 fails even
// when cut, as no multi-byte character was completed.
TEST(CodePages, WhichTextsAreUtf8) {
  struct Case {
    const char* what;
    std::string sample;
    bool cut;
    bool utf8;
  } const cases[] = {
      {"ASCII only is not", "Texto de auxilio\r\n", false, false},
      {"empty is not", "", false, false},
      {"well-formed with a multi-byte character is", "Texto de auxílio\r\n", false, true},
      {"a code page byte on its own is not", "auxil\xa1o", false, false},
      {"code page 437 box drawing is not", "\xc9\xcd\xbb", false, false},
      {"one ill-formed byte after good characters is not", "ação \xe3", false, false},
      {"a character cut at the end of a whole text is not", "ação \xc3", false, false},
      {"cut at the end of the start of a longer text is", "ação \xc3", true, true},
      {"cut at the end, with no character before it, is not", "abc \xe2\x94", true, false},
      {"overlong forms are not", "\xc0\xa1", false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_utf8_text(c.sample, c.cut), c.utf8) << c.what;
}

TEST(CodePages, NamedByNumber) {
  EXPECT_EQ(code_page_named("437"), TextEncoding::Cp437);
  EXPECT_EQ(code_page_named("850"), TextEncoding::Cp850);
  EXPECT_EQ(code_page_named("CP860"), TextEncoding::Cp860);
  EXPECT_EQ(code_page_named("cp850"), TextEncoding::Cp850);
  // 86 and 8600 show that the whole text must match, and the last entry that a leading blank is
  // not skipped.
  for (const char* other : {"", "1252", "utf-8", "86", "8600", " 860"}) EXPECT_FALSE(code_page_named(other)) << other;
  EXPECT_EQ(utf8_char_length("ã"), 2u);
  // The one-argument overload drops the cut-short flag, so this 0 looks the same as the one for an
  // ill-formed byte.
  EXPECT_EQ(utf8_char_length("\xc3"), 0u) << "cut short";
  EXPECT_EQ(utf8_char_length("𝄞"), 4u);
  EXPECT_EQ(utf8_char_length("\x80"), 0u);
}

}  // namespace
}  // namespace lb::text
