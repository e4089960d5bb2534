// The viewer's line-end and wrapping rules, stated once as a table and then
// checked on generated texts: the lazy rows, walked forwards and backwards,
// equal the rows wrapped from the start.
#include "runtime/form/memo_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace lb::form {
namespace {

std::string rep(char c, size_t n) {
  return std::string(n, c);
}

// A text whose bytes are zero until the rows hand them to the fill, as a
// large file's are: a byte looked at without being filled first shows as a
// zero and the rows come out wrong.
struct FilledOnDemand {
  // `shown` gets its full size here and fill() only overwrites bytes in place, so a view taken of
  // it stays valid.
  explicit FilledOnDemand(std::string_view text) : text(text), shown(text.size(), '\0') {}
  MemoFill fill() {
    // The lambda holds `this`, so the object must stay where it is and outlive any MemoRows given
    // the fill. A failed ASSERT returns from the lambda alone, before the copy could run past a
    // buffer.
    return [this](size_t from, size_t to) {
      ASSERT_LE(from, to);
      ASSERT_LE(to, text.size());
      std::copy(text.begin() + static_cast<std::ptrdiff_t>(from), text.begin() + static_cast<std::ptrdiff_t>(to),
                shown.begin() + static_cast<std::ptrdiff_t>(from));
    };
  }
  std::string_view text;
  std::string shown;
};

using text::TextEncoding;

// Follows next() from offset 0 until it gives nothing. row_at() has to come before
// memo_row_text(), since it has the row's bytes filled; the other way round an on-demand text
// would read as zeros.
std::vector<std::string> forward(std::string_view text, size_t width = kMemoWidth, bool on_demand = false,
                                 TextEncoding encoding = TextEncoding::Cp437) {
  FilledOnDemand lazy(text);
  const std::string_view bytes = on_demand ? std::string_view(lazy.shown) : text;
  MemoRows rows(bytes, width, on_demand ? lazy.fill() : MemoFill{}, encoding);
  std::vector<std::string> out;
  std::optional<size_t> at = 0;
  while (at) {
    MemoRow row = rows.row_at(*at);
    out.push_back(memo_row_text(bytes, row));
    at = rows.next(row);
  }
  return out;
}

// last() is the first call on a new object, so it cannot lean on rows walked earlier. The rows are
// gathered from the bottom up until prev() gives nothing, then reversed to compare with the table.
std::vector<std::string> backward(std::string_view text, size_t width = kMemoWidth, bool on_demand = false,
                                  TextEncoding encoding = TextEncoding::Cp437) {
  FilledOnDemand lazy(text);
  const std::string_view bytes = on_demand ? std::string_view(lazy.shown) : text;
  MemoRows rows(bytes, width, on_demand ? lazy.fill() : MemoFill{}, encoding);
  std::vector<std::string> out;
  std::optional<size_t> at = rows.last();
  while (at) {
    out.push_back(memo_row_text(bytes, rows.row_at(*at)));
    at = rows.prev(*at);
  }
  std::reverse(out.begin(), out.end());
  return out;
}

// `rows` holds what memo_row_text() gives: no bytes of the line break, and tabs already turned
// into blanks.
struct WrapCase {
  const char* what;
  std::string text;
  std::vector<std::string> rows;
};

TEST(MemoRows, LineEndAndWrapRules) {
  // A blank after A75 is character 76, the last place a 77-column row may break. With the blank at
  // 77 instead, the piece ends at the earlier blank, character 11, and the 71 characters left fit
  // in one row.
  const std::string A75 = rep('A', 75), B80 = rep('B', 80);
  const WrapCase cases[] = {
      {"empty text: one empty row", "", {""}},
      {"no line break: one line", "abc", {"abc"}},
      {"CR LF", "a\r\nb\r\nc", {"a", "b", "c"}},
      {"first break LF: a later CR LF keeps its CR", "a\nb\r\nc", {"a", "b\r", "c"}},
      {"first break lone CR: LF is a character", "a\rb\nc", {"a", "b\nc"}},
      {"first break CR LF: lone LF and lone CR are characters", "a\r\nb\nc\rd", {"a", "b\nc\rd"}},
      {"final break leaves an empty last line", "a\r\n", {"a", ""}},
      {"empty lines", "\n\n", {"", "", ""}},
      {"tab shown as one blank", "a\tb", {"a b"}},
      {"exactly 77 characters stay one row", rep('X', 77), {rep('X', 77)}},
      {"78 without a blank: cut after 77", rep('X', 78), {rep('X', 77), "X"}},
      {"blank at position 76 ends the piece", A75 + " " + rep('B', 10), {A75 + " ", rep('B', 10)}},
      {"blank at position 77 is not a break point",
       rep('A', 10) + " " + rep('A', 65) + " " + rep('B', 5),
       {rep('A', 10) + " ", rep('A', 65) + " " + rep('B', 5)}},
      {"blank at position 1 is not a break point", " " + rep('A', 80), {" " + rep('A', 76), rep('A', 4)}},
      {"blank at position 2 is", "A " + B80, {"A ", rep('B', 77), rep('B', 3)}},
      {"tab breaks like a blank", rep('A', 50) + "\t" + rep('B', 50), {rep('A', 50) + " ", rep('B', 50)}},
      {"a line of blanks", rep(' ', 100), {rep(' ', 76), rep(' ', 24)}},
      {"the rest is wrapped again",
       rep('a', 70) + " " + rep('b', 70) + " " + rep('c', 70),
       {rep('a', 70) + " ", rep('b', 70) + " ", rep('c', 70)}},
      {"a wrapped line then the next line", rep('X', 80) + "\r\nfim", {rep('X', 77), "XXX", "fim"}},
      {"break right after 77 characters", rep('X', 77) + "\r\n" + "y", {rep('X', 77), "y"}},
  };
  for (const WrapCase& c : cases) {
    // The table has to hold for memo_rows_eager() too, because the generated texts further down
    // take its rows as their reference.
    EXPECT_EQ(memo_rows_eager(c.text), c.rows) << c.what;
    for (bool on_demand : {false, true}) {
      EXPECT_EQ(forward(c.text, kMemoWidth, on_demand), c.rows) << c.what << (on_demand ? " (filled on demand)" : "");
      EXPECT_EQ(backward(c.text, kMemoWidth, on_demand), c.rows) << c.what << (on_demand ? " (filled on demand)" : "");
    }
  }
}

// `n` counts copies of the whole string: rep("ã", 77) is 154 bytes, yet 77 columns in UTF-8.
std::string rep(std::string_view s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// In UTF-8 the width counts characters: "ã" is two bytes and one column.
TEST(MemoRows, Utf8WrapCountsCharacters) {
  // The 76 "€" and the "𝄞" make 77 characters in 232 bytes, so "x" starts a new row. In the last
  // case nothing completes \xc3 before the CR, so it is character 78 by itself and is wrapped.
  const WrapCase cases[] = {
      {"77 two-byte characters stay one row", rep("ã", 77), {rep("ã", 77)}},
      {"78: cut after 77 characters", rep("ã", 78), {rep("ã", 77), "ã"}},
      {"three- and four-byte characters", rep("€", 76) + "𝄞" + "x", {rep("€", 76) + "𝄞", "x"}},
      {"blank at position 76 ends the piece", rep("ç", 75) + " " + rep("õ", 10), {rep("ç", 75) + " ", rep("õ", 10)}},
      {"blank at position 77 is not a break point",
       rep("é", 10) + " " + rep("é", 65) + " " + rep("b", 5),
       {rep("é", 10) + " ", rep("é", 65) + " " + rep("b", 5)}},
      {"an ill-formed byte is one character", rep("ã", 76) + "\xff" + "z", {rep("ã", 76) + "\xff", "z"}},
      {"a character cut by the line's end", rep("a", 77) + "\xc3\r\nb", {rep("a", 77), "\xc3", "b"}},
  };
  for (const WrapCase& c : cases) {
    EXPECT_EQ(memo_rows_eager(c.text, kMemoWidth, TextEncoding::Utf8), c.rows) << c.what;
    for (bool on_demand : {false, true}) {
      EXPECT_EQ(forward(c.text, kMemoWidth, on_demand, TextEncoding::Utf8), c.rows) << c.what << on_demand;
      EXPECT_EQ(backward(c.text, kMemoWidth, on_demand, TextEncoding::Utf8), c.rows) << c.what << on_demand;
    }
  }
  // In a single-byte code page every byte is a column.
  EXPECT_EQ(memo_rows_eager(rep("ã", 40)), (std::vector<std::string>{rep("ã", 38) + "\xc3", "\xa3" + rep("ã", 1)}));
  // A row's length is in bytes: one each for "a" and the tab and two each for "ç" and "ã" make 6
  // bytes, shown in 4 cells.
  EXPECT_EQ(memo_row_cells("a\tçã", MemoRow{0, 6, true}, TextEncoding::Utf8), U"a çã");
}

TEST(MemoRows, BodyDropsOneFinalCtrlZ) {
  EXPECT_EQ(memo_body("abc\x1a"), "abc");
  EXPECT_EQ(memo_body("abc\x1a\x1a"), "abc\x1a");
  // The literal is in two parts because a hex escape takes in every hex digit after it, and "b" is
  // one.
  EXPECT_EQ(memo_body("a\x1a"
                      "b"),
            "a\x1a"
            "b");
  EXPECT_EQ(memo_body(""), "");
}

TEST(MemoRows, FirstLineEnd) {
  EXPECT_EQ(first_line_end("abc"), LineEnd::None);
  EXPECT_EQ(first_line_end("a\r\nb\n"), LineEnd::CrLf);
  EXPECT_EQ(first_line_end("a\nb\r\n"), LineEnd::Lf);
  EXPECT_EQ(first_line_end("a\rb\r\n"), LineEnd::Cr);
  // A CR as the text's last byte has no LF to pair with, so it counts as a lone CR.
  EXPECT_EQ(first_line_end("abc\r"), LineEnd::Cr);
}

// Texts whose lines are long enough that stepping back has to find row
// starts far from any line start: words, blank-free runs and rare breaks.
std::string generated_text(std::mt19937& rng, size_t length) {
  // Style 0 mixes LF with CR LF, so the first break decides what the others mean; style 1 has rare
  // lone CRs. Styles 2 and 3 put in no line break at all, which makes the whole text one line.
  const int style = static_cast<int>(rng() % 4);
  std::string t;
  while (t.size() < length) {
    const unsigned pick = rng() % 1000;
    if (style == 0 && pick < 3) {
      t += (rng() % 2) ? "\r\n" : "\n";
    } else if (style == 1 && pick < 1) {
      t += '\r';
    } else if (style == 2 && pick < 2) {
      // The run is 200 to 3199 bytes; at 77 columns the longest fills about 41 rows with no place
      // to break. It can also carry the text well past `length`, which is a minimum.
      t.append(200 + rng() % 3000, 'Z');  // a blank-free run
    } else if (pick < 180) {
      t += (rng() % 8) ? ' ' : '\t';
    } else if (pick < 300) {
      // Characters of two, three and four bytes, and now and then a stray byte.
      static const char* const wide[] = {"ã", "õ", "ç", "É", "€", "─", "𝄞", "\xc3", "\x80", "\xff"};
      // Stray bytes may meet: \xc3 followed by \x80 is a well-formed two-byte character, while
      // \xc3 before a letter stands alone. The modulus must match the number of entries in `wide`.
      t += wide[rng() % 10];
    } else {
      t += static_cast<char>('a' + rng() % 26);
    }
  }
  return t;
}

TEST(MemoRows, LazyRowsEqualTheRowsWrappedFromTheStart) {
  // The fixed seed gives the same texts on each run, so the number in a failure message leads back
  // to its text.
  std::mt19937 rng(20261221);
  for (int i = 0; i < 24; ++i) {
    // Every third text gets a width from 3 to 22. At 3, the smallest MemoRows takes, only a blank
    // at character 2 is a break point.
    const size_t width = (i % 3 == 0) ? 3 + rng() % 20 : kMemoWidth;
    const std::string text = generated_text(rng, 2000 + rng() % 20000);
    for (TextEncoding encoding : {TextEncoding::Cp437, TextEncoding::Utf8}) {
      // The reference is worked out for each encoding, since "ã" is two columns in code page 437
      // and one in UTF-8.
      const std::vector<std::string> expected = memo_rows_eager(text, width, encoding);
      for (bool on_demand : {false, true}) {
        ASSERT_EQ(forward(text, width, on_demand, encoding), expected) << "text " << i << " on demand " << on_demand;
        ASSERT_EQ(backward(text, width, on_demand, encoding), expected) << "text " << i << " on demand " << on_demand;
      }
    }
  }
}

TEST(MemoRows, StepsBackFromRowsReachedByJumpingToTheEnd) {
  // One line of 1.5 MB of words: the last row is found without wrapping from
  // the start, and every step back agrees with the full wrap.
  std::mt19937 rng(7);
  std::string text;
  while (text.size() < 1500000) {
    // Words have at most 12 letters, so a full row always has a blank to break after and none is
    // cut at the width. Where a row starts thus hangs on the words before it, not on arithmetic.
    text.append(1 + rng() % 12, static_cast<char>('a' + rng() % 26));
    text += ' ';
  }
  const std::vector<std::string> expected = memo_rows_eager(text);
  for (bool on_demand : {false, true}) {
    FilledOnDemand lazy(text);
    const std::string_view bytes = on_demand ? std::string_view(lazy.shown) : std::string_view(text);
    MemoRows rows(bytes, kMemoWidth, on_demand ? lazy.fill() : MemoFill{});
    size_t at = rows.last();
    // `k` is compared before it is decremented, so it runs from the last index down through 500
    // rows. A row holds at most 77 bytes, so the text has over 19,000 rows: the subtraction cannot
    // wrap and prev() below always has a row to give.
    for (size_t k = expected.size(); k-- > expected.size() - 500;) {
      ASSERT_EQ(memo_row_text(bytes, rows.row_at(at)), expected[k]) << "row " << k << " filled on demand " << on_demand;
      at = *rows.prev(at);
    }
  }
}

}  // namespace
}  // namespace lb::form
