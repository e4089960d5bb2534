#include "runtime/form/memo_rows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace lb::form {
namespace {

constexpr char kCtrlZ = 26;
// How far back a row search first looks, in rows of the window's width, for
// its line's start or a row start it can rely on; widened until it finds one.
constexpr size_t kFirstSpanRows = 8;
// How far ahead a search for a line break looks at once.
constexpr size_t kCleanReach = 1u << 20;
// Spacing of the row starts kept while wrapping far into a long line.
constexpr size_t kAnchorSpacing = 4096;

// The most bytes one UTF-8 character takes.
constexpr size_t kMaxCharBytes = 4;

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// How many bytes a search hands to the fill at a time, so that it reads a
// large file no further than the byte it finds.
constexpr size_t kSearchBlock = 64 * 1024;

}  // namespace

std::string_view memo_body(std::string_view bytes) {
  if (!bytes.empty() && bytes.back() == kCtrlZ) bytes.remove_suffix(1);
  return bytes;
}

LineEnd first_line_end(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') return LineEnd::Lf;
    if (text[i] == '\r') return (i + 1 < text.size() && text[i + 1] == '\n') ? LineEnd::CrLf : LineEnd::Cr;
  }
  return LineEnd::None;
}

std::string memo_row_text(std::string_view text, const MemoRow& row) {
  std::string out(text.substr(row.start, row.length));
  std::replace(out.begin(), out.end(), '\t', ' ');
  return out;
}

std::u32string memo_row_cells(std::string_view text, const MemoRow& row, text::TextEncoding encoding) {
  // A tab byte is never part of a character of several bytes.
  return text::to_chars(memo_row_text(text, row), encoding);
}

MemoRows::MemoRows(std::string_view text, size_t width, MemoFill fill, text::TextEncoding encoding)
    : text_(text),
      width_(std::max<size_t>(width, 3)),
      fill_(std::move(fill)),
      encoding_(encoding),
      multibyte_(encoding == text::TextEncoding::Utf8) {}

MemoRows::Marks MemoRows::marks(size_t r) {
  const size_t n = text_.size();
  if (!multibyte_)
    return Marks{std::min(n, r + 1), std::min(n, r + width_ - 1), std::min(n, r + width_), std::min(n, r + width_ + 1)};
  need(r, r + kMaxCharBytes * (width_ + 1));
  Marks m{};
  m.second = advance(r, 1);
  m.before_last = advance(m.second, width_ - 2);
  m.cut = advance(m.before_last, 1);
  m.reach = advance(m.cut, 1);
  return m;
}

size_t MemoRows::advance(size_t at, size_t count) const {
  const size_t n = text_.size();
  while (count > 0 && at < n) {
    // Eight ASCII characters at a time.
    uint64_t word;
    if (count >= sizeof word && at + sizeof word <= n) {
      std::memcpy(&word, text_.data() + at, sizeof word);
      if ((word & 0x8080808080808080ull) == 0) {
        at += sizeof word;
        count -= sizeof word;
        continue;
      }
    }
    if (static_cast<unsigned char>(text_[at]) < 0x80) {
      ++at;
    } else {
      const size_t len = text::utf8_char_length(text_.substr(at, kMaxCharBytes));
      at += len == 0 ? 1 : len;
    }
    --count;
  }
  return at;
}

void MemoRows::need(size_t from, size_t to) {
  to = std::min(to, text_.size());
  if (!fill_ || from >= to || (from >= ready_from_ && to <= ready_to_)) return;
  fill_(from, to);
  // Rows are looked at in runs: one range that grows with them is enough.
  if (to < ready_from_ || from > ready_to_) {
    ready_from_ = from;
    ready_to_ = to;
  } else {
    ready_from_ = std::min(ready_from_, from);
    ready_to_ = std::max(ready_to_, to);
  }
}

size_t MemoRows::find_any(size_t from, size_t to, std::initializer_list<char> chars) {
  to = std::min(to, text_.size());
  const char* p = text_.data();
  while (from < to) {
    const size_t end = fill_ ? std::min(to, from + kSearchBlock) : to;
    need(from, end);
    size_t hit = end;
    for (char c : chars)
      if (const void* at = std::memchr(p + from, c, hit - from))
        hit = static_cast<size_t>(static_cast<const char*>(at) - p);
    if (hit < end) return hit;
    from = end;
  }
  return to;
}

std::optional<size_t> MemoRows::find_last(size_t from, size_t to, char c) {
  const char* p = text_.data();
  while (from < to) {
    const size_t begin = fill_ && to - from > kSearchBlock ? to - kSearchBlock : from;
    need(begin, to);
    if (const void* at = memrchr(p + begin, c, to - begin))
      return static_cast<size_t>(static_cast<const char*>(at) - p);
    to = begin;
  }
  return std::nullopt;
}

LineEnd MemoRows::line_end() {
  if (!line_end_) {
    // In blocks, so that a break near the start is found without reading on.
    constexpr size_t kBlock = 64 * 1024;
    line_end_ = LineEnd::None;
    for (size_t at = 0; at < text_.size(); at += kBlock) {
      size_t n = std::min(kBlock, text_.size() - at);
      if (find_any(at, at + n, {'\r', '\n'}) < at + n) {
        need(at, at + n + 1);  // a CR at the block's end looks at the byte after it
        line_end_ = first_line_end(text_.substr(at));
        break;
      }
    }
  }
  return *line_end_;
}

size_t MemoRows::terminator_size() {
  switch (line_end()) {
    case LineEnd::None:
      return 0;
    case LineEnd::CrLf:
      return 2;
    default:
      return 1;
  }
}

size_t MemoRows::find_break(size_t from, size_t to) {
  if (to <= from) return to;
  // Where the first CR or LF at or after `from` lies, known from the
  // searches before where it can be: the rows of a long line, walked forwards
  // or backwards, do not each search again.
  const char* p = text_.data();
  auto first_cr_lf = [&](size_t a, size_t b) { return find_any(a, b, {'\r', '\n'}); };
  if (from < clean_from_ && clean_from_ - from <= kCleanReach) {
    const size_t hit = first_cr_lf(from, clean_from_);
    if (hit < clean_from_) clean_to_ = hit;
    clean_from_ = from;
  } else if (from < clean_from_ || from > clean_to_) {
    clean_from_ = clean_to_ = from;
  }
  if (to <= clean_to_) return to;
  const size_t hit = first_cr_lf(clean_to_, std::min(text_.size(), std::max(to, from + kCleanReach)));
  clean_to_ = hit;
  if (hit >= to) return to;
  switch (line_end()) {
    case LineEnd::None:
      return to;
    case LineEnd::Lf:
    case LineEnd::Cr:
      return find_any(hit, to, {line_end() == LineEnd::Lf ? '\n' : '\r'});
    case LineEnd::CrLf:
      for (size_t at = hit; at < to;) {
        const size_t i = find_any(at, to, {'\r'});
        if (i >= to) break;
        need(i + 1, i + 2);
        if (i + 1 < text_.size() && p[i + 1] == '\n') return i;
        at = i + 1;
      }
      return to;
  }
  return to;
}

bool MemoRows::break_ends_at(size_t pos) {
  if (pos == 0 || pos > text_.size()) return false;
  need(pos >= 2 ? pos - 2 : 0, pos);
  const char last = text_[pos - 1];
  if (last != '\n' && last != '\r') return false;
  switch (line_end()) {
    case LineEnd::None:
      return false;
    case LineEnd::Lf:
      return last == '\n';
    case LineEnd::Cr:
      return last == '\r';
    case LineEnd::CrLf:
      return last == '\n' && pos >= 2 && text_[pos - 2] == '\r';
  }
  return false;
}

std::optional<size_t> MemoRows::line_start(size_t pos, size_t lower) {
  const char* p = text_.data();
  auto not_found = [&]() -> std::optional<size_t> {
    if (lower == 0) return size_t{0};
    return std::nullopt;
  };
  if (pos <= lower) return not_found();
  if (!line_end_ && find_any(lower, pos, {'\r', '\n'}) >= pos) return not_found();
  const LineEnd kind = line_end();
  if (kind == LineEnd::None) return not_found();
  const char last = kind == LineEnd::Cr ? '\r' : '\n';
  for (size_t end = pos; end > lower;) {
    const std::optional<size_t> hit = find_last(lower, end, last);
    if (!hit) break;
    const size_t at = *hit;
    if (at >= 1) need(at - 1, at);
    if (kind != LineEnd::CrLf || (at >= 1 && p[at - 1] == '\r')) return at + 1;
    end = at;
  }
  return not_found();
}

MemoRow MemoRows::step(size_t r) {
  const size_t n = text_.size();
  // A break that begins `width` characters on still leaves a rest that fits.
  const Marks m = marks(r);
  need(r, m.reach);
  const size_t brk = find_break(r, m.reach);
  if (brk < m.reach) return MemoRow{r, brk - r, true};
  if (m.cut >= n) return MemoRow{r, n - r, true};
  // Longer than the window: break after the last blank among characters 2
  // to width - 1, or cut after `width`. A blank is one byte in every
  // encoding, and no byte of a longer character is one.
  for (size_t at = m.before_last; at-- > m.second;)
    if (is_blank(text_[at])) return MemoRow{r, at - r + 1, false};
  return MemoRow{r, m.cut - r, false};
}

bool MemoRows::plain_cut(const MemoRow& row) {
  if (multibyte_) return false;
  need(row.start, row.start + width_);
  return !row.ends_line && row.length == width_ && !std::memchr(text_.data() + row.start + 1, ' ', width_ - 2) &&
         !std::memchr(text_.data() + row.start + 1, '\t', width_ - 2);
}

size_t MemoRows::plain_cuts(size_t r, size_t most) {
  // Rows that start before the first blank, tab, CR or LF after r, and whose
  // reach ends before it, are all cut after `width` characters.
  size_t end = std::min(text_.size(), r + (most + 1) * width_ + 1);
  if (end > r + 1) end = find_any(r + 1, end, {' ', '\t', '\r', '\n'});
  size_t k = end > r + width_ ? (end - r - width_ - 1) / width_ + 1 : 0;
  return std::clamp<size_t>(k, 1, std::max<size_t>(most, 1));
}

MemoRow MemoRows::row_at(size_t start) {
  return step(std::min(start, text_.size()));
}

std::optional<size_t> MemoRows::next(const MemoRow& row) {
  const size_t end = row.start + row.length;
  if (!row.ends_line) return end;
  if (end >= text_.size()) return std::nullopt;
  return end + terminator_size();
}

size_t MemoRows::walk(size_t from, size_t limit) {
  size_t r = from, kept = from;
  while (true) {
    MemoRow row = step(r);
    if (row.ends_line || r + row.length > limit) return r;
    if (plain_cut(row)) {
      const size_t rows = plain_cuts(r, (limit - r) / width_);
      if (rows * width_ >= kAnchorSpacing) known_[r] = r + rows * width_;
      r += rows * width_;
    } else {
      r += row.length;
    }
    if (r - kept >= kAnchorSpacing) {
      known_.emplace(r, r);
      kept = r;
    }
  }
}

std::optional<size_t> MemoRows::known_at_or_before(size_t limit, size_t base) const {
  auto it = known_.upper_bound(limit);
  if (it == known_.begin()) return std::nullopt;
  --it;
  // A run reaching `base` has no line break before it either.
  if (it->second < base) return std::nullopt;
  const size_t top = std::min(limit, it->second);
  return it->first + (top - it->first) / width_ * width_;
}

size_t MemoRows::start_at_or_before(size_t limit) {
  // [clean, limit) is known to hold no line break.
  size_t clean = limit;
  for (size_t span = kFirstSpanRows * width_;; span *= 4) {
    const size_t lower = limit > span ? limit - span : 0;
    const std::optional<size_t> start = line_start(clean, lower);
    if (std::optional<size_t> known = known_at_or_before(limit, start ? *start : lower)) return walk(*known, limit);
    if (start) return walk(*start, limit);
    clean = lower;
  }
}

std::optional<size_t> MemoRows::prev(size_t start) {
  start = std::min(start, text_.size());
  if (start == 0) return std::nullopt;
  if (break_ends_at(start)) return start_at_or_before(start - terminator_size());
  return start_at_or_before(start - 1);
}

size_t MemoRows::last() {
  return start_at_or_before(text_.size());
}

std::vector<std::string> memo_rows_eager(std::string_view text, size_t width, text::TextEncoding encoding) {
  width = std::max<size_t>(width, 3);
  const LineEnd kind = first_line_end(text);
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool brk = (kind == LineEnd::Lf && c == '\n') || (kind == LineEnd::Cr && c == '\r') ||
                     (kind == LineEnd::CrLf && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
    if (brk) {
      lines.push_back(line);
      line.clear();
      if (kind == LineEnd::CrLf) ++i;
    } else {
      line.push_back(c == '\t' ? ' ' : c);
    }
  }
  lines.push_back(line);

  std::vector<std::string> rows;
  for (const std::string& line : lines) {
    // Where each character of the line starts, and the line's end.
    std::vector<size_t> starts;
    for (size_t i = 0; i < line.size();) {
      starts.push_back(i);
      const size_t len =
          encoding == text::TextEncoding::Utf8 ? text::utf8_char_length(std::string_view(line).substr(i)) : 1;
      i += len == 0 ? 1 : len;
    }
    starts.push_back(line.size());
    size_t at = 0;  // in characters
    while (starts.size() - 1 - at > width) {
      size_t cut = width;
      for (size_t k = width - 2; k >= 1; --k) {
        if (line[starts[at + k]] == ' ') {
          cut = k + 1;
          break;
        }
      }
      rows.push_back(line.substr(starts[at], starts[at + cut] - starts[at]));
      at += cut;
    }
    rows.push_back(line.substr(starts[at]));
  }
  return rows;
}

}  // namespace lb::form
