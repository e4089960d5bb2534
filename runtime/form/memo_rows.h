// The rows of a text as the memo viewer shows them: lines split at the kind of
// the text's first line break, each line wrapped into rows no wider than the
// window. Rows are worked out on demand around the ones asked for, so a text
// of hundreds of megabytes costs nothing until it is looked at.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/text/code_pages.h"

namespace lb::form {

// The window width of the help panel, and the width the rules are stated for.
inline constexpr size_t kMemoWidth = 77;

// Makes the bytes [from, to) of a text readable before they are looked at
// (a large file is read only where it is looked at, see memoread.h).
using MemoFill = std::function<void(size_t from, size_t to)>;

// How the text's lines end: the kind of its first line break.
enum class LineEnd { None, CrLf, Lf, Cr };

// The text the viewer takes from a file's bytes: one final Ctrl+Z dropped.
std::string_view memo_body(std::string_view bytes);

// The kind of the first line break: CR LF, a lone LF or a lone CR; None when
// the text holds no CR and no LF.
LineEnd first_line_end(std::string_view text);

// One row: the bytes [start, start + length) of the text.
struct MemoRow {
  size_t start = 0;
  size_t length = 0;
  bool ends_line = false;  // the row's line ends with it
};

// A row as shown: its bytes with each tab turned into a blank.
std::string memo_row_text(std::string_view text, const MemoRow& row);
// A row as the characters of screen cells, one per character of `encoding`
// (text::to_chars), each tab a blank.
std::u32string memo_row_cells(std::string_view text, const MemoRow& row, text::TextEncoding encoding);

// The rows of `text` (a memo_body()), each line wrapped to `width` columns
// (at least 3): a line longer than `width` is broken after the last blank or
// tab among its characters 2 to width - 1, that blank ending the piece, or
// else cut after `width` characters; the rest is broken again the same way.
// Characters are bytes, except in UTF-8, where a well-formed character of
// several bytes is one character (text::utf8_char_length) and every other
// byte one of its own.
// A text of n line breaks has n + 1 lines, the last one possibly empty.
// Row starts are byte offsets; every offset handed in must be a row start this
// object returned (0 always is). The text must outlive the object. With a
// `fill`, every byte is handed to it before it is looked at, the bytes of the
// rows returned included.
class MemoRows {
 public:
  explicit MemoRows(std::string_view text, size_t width = kMemoWidth, MemoFill fill = {},
                    text::TextEncoding encoding = text::TextEncoding::Cp437);

  std::string_view text() const { return text_; }
  size_t width() const { return width_; }
  text::TextEncoding encoding() const { return encoding_; }
  LineEnd line_end();

  // The row that starts at `start`.
  MemoRow row_at(size_t start);
  // The start of the row after `row`, nothing after the text's last row.
  std::optional<size_t> next(const MemoRow& row);
  // The start of the row before the one that starts at `start`, nothing for the first.
  std::optional<size_t> prev(size_t start);
  // The start of the text's last row.
  size_t last();

 private:
  // Hands [from, to), within the text, to fill_.
  void need(size_t from, size_t to);
  // Where characters 1, width - 1, width and width + 1 begin after the
  // character start r (the text's end for those beyond it).
  struct Marks {
    size_t second, before_last, cut, reach;
  };
  Marks marks(size_t r);
  // UTF-8: the offset `count` characters on from the character start `at`,
  // or the text's end.
  size_t advance(size_t at, size_t count) const;
  // The first byte of [from, to) that is one of `chars`; `to` when none is.
  size_t find_any(size_t from, size_t to, std::initializer_list<char> chars);
  // The last byte `c` in [from, to).
  std::optional<size_t> find_last(size_t from, size_t to, char c);
  size_t terminator_size();
  // Where a line break begins in [from, to), the first one; `to` when none.
  size_t find_break(size_t from, size_t to);
  // True when a line break ends just before `pos`.
  bool break_ends_at(size_t pos);
  // The start of the line holding `pos`, looking only at breaks that end in
  // [lower, pos); nothing when none does and lower > 0.
  std::optional<size_t> line_start(size_t pos, size_t lower);
  // The wrapping step from any offset r, whether or not a row starts there:
  // the row r would begin, with the line's end judged from bytes r to r + width + 1.
  MemoRow step(size_t r);
  // True when the row is cut after `width` characters for want of a blank.
  bool plain_cut(const MemoRow& row);
  // How many rows in a row, from the plainly cut row at r, are plainly cut
  // (at least 1, at most `most`), found without stepping through them.
  size_t plain_cuts(size_t r, size_t most);
  // The greatest row start not above `limit`, walking rows forward from the
  // row start `from` of the same line (which holds `limit` or ends at it).
  size_t walk(size_t from, size_t limit);
  // The greatest row start not above `limit` that known_ gives, if it lies
  // in a run that reaches `base` (below which a line break may lie).
  std::optional<size_t> known_at_or_before(size_t limit, size_t base) const;
  // The greatest row start not above `limit`, in the line that holds `limit`
  // or whose break begins at `limit`.
  size_t start_at_or_before(size_t limit);

  std::string_view text_;
  size_t width_;
  MemoFill fill_;
  text::TextEncoding encoding_;
  // UTF-8: a character may take several bytes, so rows are never counted
  // by arithmetic on byte offsets.
  bool multibyte_;
  // [ready_from_, ready_to_) has been handed to fill_ already.
  size_t ready_from_ = 0, ready_to_ = 0;
  std::optional<LineEnd> line_end_;
  // [clean_from_, clean_to_) holds no CR and no LF.
  size_t clean_from_ = 0, clean_to_ = 0;
  // Row starts found far into long lines, so that moving back through such a
  // line does not wrap it again from its beginning: each key is a row start
  // and its value the last start of the plainly cut rows that follow it
  // (the key itself when none do).
  std::map<size_t, size_t> known_;
};

// Every row of `text` as shown (tabs as blanks), wrapped from the start in one
// pass: the plain statement of the rules, for checks and small texts.
std::vector<std::string> memo_rows_eager(std::string_view text, size_t width = kMemoWidth,
                                         text::TextEncoding encoding = text::TextEncoding::Cp437);

}  // namespace lb::form
