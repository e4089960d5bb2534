#include "runtime/console/ansi_writer.h"

#include <array>
#include <string_view>

#include "runtime/text/code_pages.h"
#include "runtime/text/cp437.h"

namespace lb::console {
namespace {

// Palette order of the attribute nibble to the ANSI colour number.
constexpr std::array<int, 8> kAnsiOf = {0, 4, 2, 6, 1, 5, 3, 7};
// Rough brightness of the 16 palette colours, to tell which of foreground
// and background is the lighter when there are no colours to show.
constexpr std::array<int, 16> kLuma = {0, 19, 100, 119, 51, 70, 101, 170, 85, 104, 185, 204, 136, 155, 236, 255};

constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";

void append_int(std::string& out, int n) {
  char buf[12];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out.push_back(buf[--len]);
}

// "ESC [ n X", with n left out when it is 1.
std::string csi(int n, char final) {
  std::string s = "\x1b[";
  if (n != 1) append_int(s, n);
  s.push_back(final);
  return s;
}

std::string cup(int row, int col) {
  std::string s = "\x1b[";
  if (row != 0 || col != 0) {
    append_int(s, row + 1);
    if (col != 0) {
      s.push_back(';');
      append_int(s, col + 1);
    }
  }
  s.push_back('H');
  return s;
}

// Horizontal move on the current row, shortest form.
std::string horizontal(int from, int to) {
  if (from == to) return "";
  std::string best = to > from ? csi(to - from, 'C') : csi(from - to, 'D');
  std::string cha = csi(to + 1, 'G');
  return cha.size() < best.size() ? cha : best;
}

}  // namespace

Rendition rendition_of(uint8_t attr, ColorMode mode) {
  const int fg = attr & 0x0F;
  const int bg = attr >> 4;
  Rendition r;
  switch (mode) {
    case ColorMode::kColor16:
      r.fg = (fg < 8 ? 30 : 90) + kAnsiOf[fg & 7];
      r.bg = (bg < 8 ? 40 : 100) + kAnsiOf[bg & 7];
      break;
    case ColorMode::kLinux:
      r.fg = 30 + kAnsiOf[fg & 7];
      r.bg = 40 + kAnsiOf[bg & 7];
      r.bold = fg >= 8;
      r.blink = bg >= 8;
      break;
    case ColorMode::kMonochrome:
      // Light background on darker text reads as reverse video (highlights,
      // entry fields); a bright foreground as bold; the rest as plain text.
      if (kLuma[bg] > kLuma[fg]) {
        r.reverse = true;
      } else if (fg >= 8) {
        r.bold = true;
      }
      break;
  }
  return r;
}

void AnsiWriter::invalidate() {
  last_.reset();
  cursor_.reset();
  rendition_.reset();
  cursor_shown_.reset();
}

void AnsiWriter::set_origin(int origin_row, int origin_col) {
  origin_row_ = origin_row;
  origin_col_ = origin_col;
  invalidate();
}

void AnsiWriter::set_rendition(std::string& out, const Rendition& r) {
  if (rendition_ && *rendition_ == r) return;
  std::string params;
  auto add = [&params](int code) {
    if (!params.empty()) params.push_back(';');
    append_int(params, code);
  };
  const bool flag_dropped = rendition_ && ((rendition_->bold && !r.bold) || (rendition_->blink && !r.blink) ||
                                           (rendition_->reverse && !r.reverse) || (rendition_->fg >= 0 && r.fg < 0) ||
                                           (rendition_->bg >= 0 && r.bg < 0));
  if (!rendition_ || flag_dropped) {
    add(0);
    if (r.bold) add(1);
    if (r.blink) add(5);
    if (r.reverse) add(7);
    if (r.fg >= 0) add(r.fg);
    if (r.bg >= 0) add(r.bg);
  } else {
    if (r.bold && !rendition_->bold) add(1);
    if (r.blink && !rendition_->blink) add(5);
    if (r.reverse && !rendition_->reverse) add(7);
    if (r.fg != rendition_->fg) add(r.fg);
    if (r.bg != rendition_->bg) add(r.bg);
  }
  if (params == "0") params.clear();  // "ESC [ m" resets as well
  out += "\x1b[";
  out += params;
  out.push_back('m');
  rendition_ = r;
}

void AnsiWriter::put_glyph(std::string& out, char32_t ch) const {
  if (ch < 0x80) {
    out.push_back(ch == 0 ? ' ' : static_cast<char>(ch));
  } else if (charset_ == Charset::kUnicode) {
    text::append_utf8(out, ch);
  } else {
    const int byte = text::cp437_byte(ch);
    out += text::cp437_to_utf8(byte >= 0 ? static_cast<uint8_t>(byte) : text::cell_of(ch));
  }
}

void AnsiWriter::move_to(std::string& out, const Screen& screen, int row, int col) {
  const int trow = origin_row_ + row, tcol = origin_col_ + col;
  if (cursor_ && cursor_->row == trow && cursor_->col == tcol) return;
  std::string best = cup(trow, tcol);
  if (cursor_) {
    const int crow = cursor_->row, ccol = cursor_->col;
    if (crow == trow) {
      std::string h = horizontal(ccol, tcol);
      if (h.size() < best.size()) best = h;
      // A short run of unchanged cells in the current colours is cheaper
      // to write again than to skip.
      const int from = ccol - origin_col_;
      if (tcol > ccol && from >= 0 && rendition_) {
        std::string fill;
        for (int c = from; c < col && fill.size() < best.size(); ++c) {
          const Cell& cell = screen.at(row, c);
          if (!(rendition_of(cell.attr, mode_) == *rendition_)) {
            fill.assign(best.size(), 'x');  // not usable
            break;
          }
          put_glyph(fill, cell.ch);
        }
        if (fill.size() < best.size()) best = fill;
      }
    } else {
      std::string v = trow > crow ? csi(trow - crow, 'B') : csi(crow - trow, 'A');
      std::string vh = v + horizontal(ccol, tcol);
      if (vh.size() < best.size()) best = vh;
      if (trow > crow && trow - crow <= 4) {
        // CR and line feeds: right whether or not the terminal adds CR to LF.
        std::string crlf(1, '\r');
        crlf.append(static_cast<size_t>(trow - crow), '\n');
        crlf += horizontal(0, tcol);
        if (crlf.size() < best.size()) best = crlf;
      }
    }
  }
  out += best;
  cursor_ = Pos{trow, tcol};
}

std::string AnsiWriter::render(const Screen& screen) {
  std::string out;
  const bool full = !last_.has_value();
  bool hidden = false;
  auto hide = [&] {
    if (hidden) return;
    hidden = true;
    if (cursor_shown_ != false) out += kHideCursor;
    cursor_shown_ = false;
  };
  if (full) {
    hide();
    rendition_.reset();
    out += "\x1b[0m\x1b[2J";  // blank whatever lies outside the canvas
    rendition_ = Rendition{};
    cursor_.reset();
  }
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      const Cell& cell = screen.at(r, c);
      if (!full && last_->at(r, c) == cell) continue;
      hide();
      move_to(out, screen, r, c);
      set_rendition(out, rendition_of(cell.attr, mode_));
      put_glyph(out, cell.ch);
      // After the last canvas column the terminal may hold a pending wrap.
      if (c == kCols - 1) {
        cursor_.reset();
      } else {
        cursor_->col++;
      }
    }
  }
  const bool want_shown = screen.cursor_visible() && Screen::inside(screen.cursor_row(), screen.cursor_col());
  if (want_shown) {
    const bool moved_or_drawn = hidden || !cursor_ || cursor_->row != origin_row_ + screen.cursor_row() ||
                                cursor_->col != origin_col_ + screen.cursor_col();
    if (moved_or_drawn) {
      // Only a hidden cursor may travel: a visible one would flicker across.
      hide();
      move_to(out, screen, screen.cursor_row(), screen.cursor_col());
    }
    if (cursor_shown_ != true) out += kShowCursor;
    cursor_shown_ = true;
  } else if (cursor_shown_ != false) {
    out += kHideCursor;
    cursor_shown_ = false;
  }
  last_ = screen;
  return out;
}

}  // namespace lb::console
