/*
 * Pins down the exact bytes AnsiWriter sends and checks that those bytes really rebuild the
 * screen. Most tests render a baseline frame first, change the Screen, and compare the second
 * render, since the writer keeps what the terminal shows between calls. Attribute mapping is
 * tested apart from any writer, and a menu redraw has upper limits on its size. At the end a small
 * terminal model plays random frames back, so that a change to the writer's choice of moves can be
 * judged by its result as well as by its spelling.
 */
#include "runtime/console/ansi_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "runtime/text/code_pages.h"
#include "runtime/text/cp437.h"

namespace lb::console {
namespace {

// Spelled out here rather than shared with the writer, whose own constants are local to its source
// file.
const std::string kHide = "\x1b[?25l";
const std::string kShow = "\x1b[?25h";

// The cursor is hidden so that, once a first frame is out, a diff holds cell bytes alone: the
// writer knows the cursor is already hidden and sends neither hide nor show.
Screen blank_screen(uint8_t attr = 0x07) {
  Screen s;
  s.clear(0, 0, kRows - 1, kCols - 1, attr);
  s.set_cursor_visible(false);
  return s;
}

// A main menu as the program draws it: frame, shaded work area, menu box,
// four prompts with the first highlighted, its message on row 23.
Screen main_menu(int highlighted, const char* message) {
  Screen s = blank_screen(0x17);
  s.box(0, 0, 3, 39, kFrameDouble, 0x17);
  s.box(0, 40, 3, 79, kFrameDouble, 0x17);
  s.box(4, 0, 21, 79, std::string(9, '\xB0'), 0x17);
  s.box(4, 0, 21, 79, kFrameSingle, 0x17);
  s.box(22, 0, 24, 79, kFrameDouble, 0x17);
  s.put(1, 1, "V R A K - VRAKMOR OBRAS E PROJETOS S.A", 0x17);
  s.put(23, 1, "MENSAGEM:", 0x17);
  s.box(6, 5, 11, 17, "\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3 ", 0x17);
  const char* prompts[] = {"ENTRADA    ", "RELATORIO  ", "PREVIA     ", "S A I R    "};
  // `highlighted` counts from 1, so 2 picks the prompt on row 8. The prompts are padded to 11
  // characters, which makes the bar fill columns 6 to 16, the whole inside of the menu box.
  for (int i = 0; i < 4; ++i) s.put(7 + i, 6, prompts[i], i + 1 == highlighted ? 0x0F : 0x17);
  s.put(23, 18, message, 0x17);
  return s;
}

// Both messages are padded to the same length, so writing one over the other leaves no tail of the
// longer text.
const char* kMsg1 = "ENTRADA DE PRECO NO ORCAMENTO             ";
const char* kMsg2 = "EMITE RELATORIO                           ";

TEST(AnsiWriterFrame, FirstFrameDrawsEveryCellAfterClearing) {
  AnsiWriter w(ColorMode::kColor16);
  Screen s = blank_screen();
  s.put(0, 0, "\xC9\xCD", 0x1F);
  const std::string out = w.render(s);
  // rfind from position 0 can match only at the very start, so this is a prefix test. Attribute
  // 0x1F gives foreground 15 as 97 and background 1 as 44; the blanks after it go back to 37;40.
  EXPECT_EQ(out.rfind(kHide + "\x1b[0m\x1b[2J\x1b[H\x1b[97;44m╔═\x1b[37;40m", 0), 0u) << out.substr(0, 40);
  // 2000 cells: two box glyphs of three bytes and 1998 blanks, one move per row.
  EXPECT_NE(out.find("\x1b[2H"), std::string::npos);
  // The writer forgets the cursor position after column 79, so a full frame opens each row with an
  // absolute move. Row 24 counted from 0 is row 25 to the terminal.
  EXPECT_NE(out.find("\x1b[25H"), std::string::npos);
  EXPECT_EQ(out.find(kShow), std::string::npos);
}

TEST(AnsiWriterFrame, UnchangedScreenSendsNothing) {
  AnsiWriter w(ColorMode::kColor16);
  Screen s = blank_screen();
  w.render(s);
  EXPECT_EQ(w.render(s), "");
}

TEST(AnsiWriterFrame, InvalidateRedrawsInFull) {
  AnsiWriter w(ColorMode::kColor16);
  Screen s = blank_screen();
  const std::string first = w.render(s);
  w.invalidate();
  // Equality covers the hide sequence too: invalidate() also drops the known cursor visibility, so
  // it is sent again although the cursor was already hidden.
  EXPECT_EQ(w.render(s), first);
}

// `change` is a plain function pointer, so the lambdas in the table cannot capture anything.
// `bytes` is the whole expected diff against a blank 0x07 screen.
struct DiffCase {
  const char* name;
  void (*change)(Screen&);
  std::string bytes;
};

// The baseline leaves 37;40 in force, so cells drawn in 0x07 need no colour bytes, and 0x0E over
// it sends only the foreground, 93. The baseline also ends with the cursor position unknown, which
// is why the first move in each case is absolute.
const DiffCase kDiffCases[] = {
    {"one cell", [](Screen& s) { s.put(2, 5, "X", 0x07); }, "\x1b[3;6HX"},
    {"origin cell", [](Screen& s) { s.put(0, 0, "X", 0x07); }, "\x1b[HX"},
    {"column one of a row", [](Screen& s) { s.put(9, 0, "X", 0x07); }, "\x1b[10HX"},
    {"foreground only", [](Screen& s) { s.put(0, 3, "ab", 0x0E); }, "\x1b[1;4H\x1b[93mab"},
    {"background only", [](Screen& s) { s.put(0, 3, "a", 0x47); }, "\x1b[1;4H\x1b[41ma"},
    {"both colours", [](Screen& s) { s.put(0, 3, "a", 0xF1); }, "\x1b[1;4H\x1b[34;107ma"},
    {"short gap rewritten",
     [](Screen& s) {
       // After "a" the cursor is at column 4 and needs column 6. Rewriting the two blanks costs 2
       // bytes, while ESC [ 2 C costs 4.
       s.put(0, 3, "a", 0x07);
       s.put(0, 6, "b", 0x07);
     },
     "\x1b[1;4Ha  b"},
    {"long gap skipped",
     [](Screen& s) {
       // From column 4 to 20 there are 16 blanks to rewrite, against 5 bytes for ESC [ 16 C, so
       // the move wins.
       s.put(0, 3, "a", 0x07);
       s.put(0, 20, "b", 0x07);
     },
     "\x1b[1;4Ha\x1b[16Cb"},
    {"gap in other colours skipped",
     [](Screen& s) {
       // The two blanks change colour, so they are cells to draw in their own right. Only the
       // background code is sent, 44 and then 40, because foreground 37 stays the same.
       s.put(0, 3, "a", 0x07);
       s.put(0, 6, "b", 0x07);
       s.put(0, 4, "  ", 0x17);
     },
     "\x1b[1;4Ha\x1b[44m  \x1b[40mb"},
    {"next row by CR LF",
     [](Screen& s) {
       // CR LF takes 2 bytes, the absolute move ESC [ 5 H takes 4.
       s.put(3, 3, "a", 0x07);
       s.put(4, 0, "b", 0x07);
     },
     "\x1b[4;4Ha\r\nb"},
    {"last column then next row",
     [](Screen& s) {
       // Column 79 may leave the terminal with a pending wrap, so the cursor counts as unknown and
       // the cheaper CR LF may not be used here.
       s.put(3, 79, "a", 0x07);
       s.put(4, 0, "b", 0x07);
     },
     "\x1b[4;80Ha\x1b[5Hb"},
    {"code page 437 to UTF-8", [](Screen& s) { s.put(0, 0, "\x87\xB0\xDB", 0x07); }, "\x1b[Hç░█"},
    {"cursor shown at its place",
     [](Screen& s) {
       // No cell changes, so the diff is just the move and the show; no hide is needed because the
       // baseline left the cursor hidden.
       s.set_cursor(5, 10);
       s.set_cursor_visible(true);
     },
     "\x1b[6;11H" + kShow},
};

class AnsiWriterDiff : public ::testing::TestWithParam<DiffCase> {};

TEST_P(AnsiWriterDiff, SendsOnlyTheChange) {
  AnsiWriter w(ColorMode::kColor16);
  Screen s = blank_screen();
  // Sets the baseline; its bytes are of no interest here. Without it the next render would be a
  // full frame.
  w.render(s);
  GetParam().change(s);
  EXPECT_EQ(w.render(s), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnsiWriterDiff, ::testing::ValuesIn(kDiffCases), [](const auto& info) {
  std::string n = info.param.name;
  // GoogleTest takes only letters, digits and underscores in a parameter name, so "one cell"
  // becomes "one_cell".
  for (char& c : n)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

TEST(AnsiWriterCursor, ShownCursorIsHiddenWhileDrawingAndShownAgain) {
  AnsiWriter w(ColorMode::kColor16);
  Screen s = blank_screen();
  s.set_cursor(1, 1);
  s.set_cursor_visible(true);
  w.render(s);
  s.put(10, 10, "x", 0x07);
  // Hiding must come before the first move, or the visible cursor would be seen travelling.
  // Drawing leaves it at (10,11), so it is then sent back to (1,1), which is 2;2 to the terminal.
  EXPECT_EQ(w.render(s), kHide + "\x1b[11;11Hx\x1b[2;2H" + kShow);
  s.set_cursor_visible(false);
  EXPECT_EQ(w.render(s), kHide);
}

TEST(AnsiWriterOrigin, CanvasOffsetMovesEveryPosition) {
  AnsiWriter w(ColorMode::kColor16, 3, 10);
  Screen s = blank_screen();
  const std::string full = w.render(s);
  EXPECT_NE(full.find("\x1b[4;11H"), std::string::npos);
  EXPECT_NE(full.find("\x1b[28;11H"), std::string::npos);
  s.put(0, 0, "X", 0x07);
  s.put(24, 79, "Y", 0x07);
  // Canvas cell (24,79) with origin (3,10) lands on terminal row 24+3+1 = 28 and column 79+10+1 =
  // 90.
  EXPECT_EQ(w.render(s), "\x1b[4;11HX\x1b[28;90HY");
}

struct RenditionCase {
  uint8_t attr;
  ColorMode mode;
  Rendition expected;
};

class Renditions : public ::testing::TestWithParam<RenditionCase> {};

TEST_P(Renditions, MapsAttributeInMode) {
  EXPECT_EQ(rendition_of(GetParam().attr, GetParam().mode), GetParam().expected) << int(GetParam().attr);
}

// For example, 0xE9 in 16 colours has foreground 9, giving 90+4 = 94, and background 14, giving
// 100+3 = 103. In kLinux, 0x9E keeps the low three bits of each half, 33 and 44, and turns the two
// bright bits into bold and blink. Members left out of the braces keep their defaults, no colour
// and no flags.
INSTANTIATE_TEST_SUITE_P(
    Table, Renditions,
    ::testing::Values(
        // palette order: blue 1, green 2, cyan 3, red 4, magenta 5, brown 6
        RenditionCase{0x07, ColorMode::kColor16, {37, 40}}, RenditionCase{0x17, ColorMode::kColor16, {37, 44}},
        RenditionCase{0x08, ColorMode::kColor16, {90, 40}}, RenditionCase{0x4F, ColorMode::kColor16, {97, 41}},
        RenditionCase{0x26, ColorMode::kColor16, {33, 42}}, RenditionCase{0x35, ColorMode::kColor16, {35, 46}},
        RenditionCase{0xE9, ColorMode::kColor16, {94, 103}}, RenditionCase{0x0F, ColorMode::kLinux, {37, 40, true}},
        RenditionCase{0x9E, ColorMode::kLinux, {33, 44, true, true}}, RenditionCase{0x17, ColorMode::kLinux, {37, 44}},
        // monochrome: highlight and entry fields stay visible
        RenditionCase{0x07, ColorMode::kMonochrome, {}}, RenditionCase{0x17, ColorMode::kMonochrome, {}},
        RenditionCase{0x70, ColorMode::kMonochrome, {-1, -1, false, false, true}},
        RenditionCase{0x0F, ColorMode::kMonochrome, {-1, -1, true}},
        RenditionCase{0xF0, ColorMode::kMonochrome, {-1, -1, false, false, true}},
        RenditionCase{0x47, ColorMode::kMonochrome, {}}));

TEST(AnsiWriterModes, FlagTurnedOffResetsAndRestates) {
  AnsiWriter w(ColorMode::kLinux);
  Screen s = blank_screen();
  w.render(s);
  s.put(0, 0, "a", 0x0F);
  s.put(0, 1, "b", 0x07);
  // Bold goes on with a single code because the colours already match. To drop it the writer
  // resets with 0, which also loses the colours, so 37;40 has to follow in the same sequence.
  EXPECT_EQ(w.render(s), "\x1b[H\x1b[1ma\x1b[0;37;40mb");
}

TEST(AnsiWriterModes, MonochromeHighlightDiffersFromPlainText) {
  AnsiWriter w(ColorMode::kMonochrome);
  Screen s = blank_screen();
  w.render(s);
  s.put(0, 0, "ab", 0x70);
  s.put(0, 2, "c", 0x07);
  // With no colours to restate, the reset stands alone and its 0 is left out.
  EXPECT_EQ(w.render(s), "\x1b[H\x1b[7mab\x1b[mc");
  // Colours that read alike in monochrome send no SGR at all.
  s.put(1, 0, "d", 0x17);
  EXPECT_EQ(w.render(s), "\r\nd");
}

TEST(AnsiWriterBudget, MainMenuFramesStayCheap) {
  AnsiWriter w(ColorMode::kColor16);
  const std::string full = w.render(main_menu(1, kMsg1));
  EXPECT_LT(full.size(), 8000u);
  // The highlight moves down: two prompts re-coloured, message unchanged.
  const std::string move = w.render(main_menu(2, kMsg1));
  // Each prompt has 11 cells whose attribute changes, so 22 bytes go on characters and the rest of
  // the limit is left for moves and colours.
  EXPECT_LT(move.size(), 70u) << move.size();
  // The same move with the new message written over the old one.
  w.render(main_menu(1, kMsg1));
  // The render just before this put the first menu back, so this diff holds both the moved
  // highlight and the new message.
  const std::string with_message = w.render(main_menu(2, kMsg2));
  EXPECT_LT(with_message.size(), 100u) << with_message.size();
}

// A terminal just capable enough to play the writer's output back: cursor
// moves, SGR, clearing, UTF-8 text; auto-wrap is off, so the writer must
// never rely on it.
class PlaybackTerminal {
 public:
  PlaybackTerminal(int rows, int cols) : rows_(rows), cols_(cols), cells_(rows * cols) {}

  // Applies the bytes; false when they wrote off the screen or held
  // something this terminal does not know.
  bool play(std::string_view b) {
    for (size_t i = 0; i < b.size();) {
      const auto c = static_cast<unsigned char>(b[i]);
      if (c == 0x1b) {
        if (i + 1 >= b.size() || b[i + 1] != '[') return false;
        size_t j = i + 2;
        std::string params;
        while (j < b.size() && ((b[j] >= '0' && b[j] <= '9') || b[j] == ';' || b[j] == '?')) params += b[j++];
        if (j >= b.size()) return false;
        if (!csi(params, b[j])) return false;
        i = j + 1;
      } else if (c == '\r') {
        col_ = 0;
        ++i;
      } else if (c == '\n') {
        // A line feed goes down without touching the column, so output that forgot its CR would
        // land in the wrong place. Running off the bottom fails instead of scrolling.
        if (++row_ >= rows_) return false;
        ++i;
      } else {
        // The lead byte gives the length of the UTF-8 sequence; a whole sequence fills one cell.
        size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // col_ may rest at cols_ after the last column was written. A further character there
        // without a move is refused, which is how any reliance on wrapping shows up.
        if (row_ >= rows_ || col_ >= cols_) return false;
        cells_[row_ * cols_ + col_] = {std::string(b.substr(i, len)), sgr_};
        ++col_;
        i += len;
      }
    }
    return true;
  }

  struct Shown {
    std::string glyph = " ";
    Rendition rendition;
  };
  const Shown& at(int row, int col) const { return cells_[row * cols_ + col]; }
  int row() const { return row_; }
  int col() const { return col_; }
  bool cursor_shown() const { return shown_; }

 private:
  bool csi(const std::string& params, char final) {
    if (!params.empty() && params[0] == '?') {
      if (params == "?25" && (final == 'l' || final == 'h')) {
        shown_ = final == 'h';
        return true;
      }
      return false;
    }
    std::vector<int> p;
    std::string cur;
    bool any = false;
    // The added ";" closes the last parameter, so "3;6" gives {3, 6} and an empty string gives
    // {0}.
    for (char ch : params + ";") {
      if (ch == ';') {
        p.push_back(any ? std::stoi(cur) : 0);
        cur.clear();
        any = false;
      } else {
        cur += ch;
        any = true;
      }
    }
    // A missing or zero parameter counts as 1, so ESC [ C moves one column and ESC [ H goes to the
    // top left. Codes for 'm' are read from `p` instead, where 0 must stay 0.
    const int n = p.empty() || p[0] == 0 ? 1 : p[0];
    switch (final) {
      case 'H':
        row_ = n - 1;
        col_ = p.size() > 1 && p[1] > 0 ? p[1] - 1 : 0;
        break;
      case 'A':
        row_ -= n;
        break;
      case 'B':
        row_ += n;
        break;
      case 'C':
        col_ += n;
        break;
      case 'D':
        col_ -= n;
        break;
      case 'G':
        col_ = n - 1;
        break;
      case 'J':
        // Cleared cells take the rendition in force, so the comparison with the model also depends
        // on the writer resetting colours before it clears.
        for (auto& cell : cells_) cell = {" ", sgr_};
        break;
      case 'm':
        for (int code : p) {
          if (code == 0)
            sgr_ = Rendition{};
          else if (code == 1)
            sgr_.bold = true;
          else if (code == 5)
            sgr_.blink = true;
          else if (code == 7)
            sgr_.reverse = true;
          else if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97))
            sgr_.fg = code;
          else if ((code >= 40 && code <= 47) || (code >= 100 && code <= 107))
            sgr_.bg = code;
          else
            return false;
        }
        break;
      default:
        return false;
    }
    // A column equal to cols_ is allowed as the state after the last cell; any other position
    // outside the screen is an error.
    return row_ >= 0 && row_ < rows_ && col_ >= 0 && col_ <= cols_;
  }

  int rows_, cols_;
  std::vector<Shown> cells_;
  int row_ = 0, col_ = 0;
  Rendition sgr_;
  // Starts shown, so a first frame with a hidden cursor passes only if the writer really sends the
  // hide sequence.
  bool shown_ = true;
};

// Random frames played back through the writer's diffs always end with the
// terminal showing exactly the model, in every mode and with an offset canvas.
TEST(AnsiWriterPlayback, DiffsRebuildTheModel) {
  // The fixed seed makes a failing frame come back on the next run.
  std::mt19937 rng(1234);
  const uint8_t attrs[] = {0x07, 0x17, 0x0F, 0x70, 0x1F, 0x47, 0x9E, 0xF0, 0x08};
  // Code page 437 text and characters code page 437 has not got.
  const char chars[] = {' ', 'a', 'Z', '\xB0', '\xC4', '\xCD', '\x87', '\xDB', '\x00'};
  const char32_t others[] = {U'ã', U'Õ', U'€', U'é'};
  for (auto [mode, charset] : {std::pair{ColorMode::kColor16, Charset::kUnicode}, std::pair{ColorMode::kLinux, Charset::kCp437},
                               std::pair{ColorMode::kMonochrome, Charset::kUnicode}, std::pair{ColorMode::kColor16, Charset::kCp437}}) {
    for (auto [orow, ocol] : {std::pair{0, 0}, std::pair{2, 7}}) {
      AnsiWriter w(mode, orow, ocol);
      w.set_charset(charset);
      // What the terminal shows for a cell's character.
      auto glyph = [charset](char32_t ch) {
        if (charset == Charset::kUnicode) {
          std::string out;
          text::append_utf8(out, ch);
          return out;
        }
        const int byte = text::cp437_byte(ch);
        // Follows the same fallback as the writer, so in kCp437 this checks that the chosen cell
        // arrives in the right place, not that the substitute is a good one.
        return std::string(text::cp437_to_utf8(byte >= 0 ? static_cast<uint8_t>(byte) : text::cell_of(ch)));
      };
      // Just large enough for the offset and the canvas, so a character drawn beyond the canvas's
      // right or bottom edge makes play() fail.
      PlaybackTerminal term(orow + kRows, ocol + kCols);
      Screen s;
      for (int frame = 0; frame < 60; ++frame) {
        // Frame 0 has no edits and tests the full draw of a new Screen; later frames make 1 to 12
        // edits.
        const int edits = frame == 0 ? 0 : 1 + static_cast<int>(rng() % 12);
        for (int e = 0; e < edits; ++e) {
          const int r = static_cast<int>(rng() % kRows), c = static_cast<int>(rng() % kCols);
          std::string text(1 + rng() % 6, ' ');
          for (char& ch : text) ch = chars[rng() % sizeof chars];
          s.put(r, c, text, attrs[rng() % sizeof attrs]);
          if (rng() % 3 == 0) s.put(r, c, std::u32string(1, others[rng() % std::size(others)]), attrs[rng() % sizeof attrs]);
        }
        s.set_cursor(static_cast<int>(rng() % kRows), static_cast<int>(rng() % kCols));
        s.set_cursor_visible(rng() % 3 == 0);
        // `term` and `w` both live through all 60 frames, so one wrong diff stays visible and is
        // caught in the cell checks that follow.
        ASSERT_TRUE(term.play(w.render(s))) << "frame " << frame;
        for (int r = 0; r < kRows; ++r) {
          for (int c = 0; c < kCols; ++c) {
            const auto& shown = term.at(orow + r, ocol + c);
            ASSERT_EQ(shown.glyph, glyph(s.at(r, c).ch)) << r << "," << c << " frame " << frame;
            ASSERT_EQ(shown.rendition, rendition_of(s.at(r, c).attr, mode)) << r << "," << c;
          }
        }
        ASSERT_EQ(term.cursor_shown(), s.cursor_visible());
        // Position matters only for a shown cursor; a hidden one is left wherever drawing ended.
        if (s.cursor_visible()) {
          EXPECT_EQ(term.row(), orow + s.cursor_row());
          EXPECT_EQ(term.col(), ocol + s.cursor_col());
        }
      }
    }
  }
}

}  // namespace
}  // namespace lb::console
