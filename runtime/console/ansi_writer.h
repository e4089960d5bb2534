// Turns screen models into the bytes an ANSI terminal needs to show them:
// only the cells that changed since the last frame, in one buffer per frame,
// with as few colour and cursor-move bytes as it can. Pure: no I/O.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/console/screen.h"

namespace lb::console {

// How attribute bytes reach the terminal.
enum class ColorMode {
  kColor16,    // SGR 30-37/90-97 foreground, 40-47/100-107 background
  kLinux,      // 8 colours; bold for a bright foreground, blink for a bright background
  kMonochrome  // no colours: normal, reverse or bold, by the attribute's contrast
};

// The rendition an attribute byte gets in a colour mode.
struct Rendition {
  int fg = -1;  // SGR foreground code, -1 for the terminal's default
  int bg = -1;  // SGR background code, -1 for the terminal's default
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool operator==(const Rendition&) const = default;
};
Rendition rendition_of(uint8_t attr, ColorMode mode);

// Which characters the terminal can show.
enum class Charset {
  kUnicode,  // every character of the model, written as UTF-8
  kCp437     // only code page 437's: any other is written as its code page 437 cell (text::cell_of)
};

class AnsiWriter {
 public:
  // The canvas's top-left cell sits at terminal row `origin_row`, column
  // `origin_col` (both counted from 0).
  explicit AnsiWriter(ColorMode mode, int origin_row = 0, int origin_col = 0)
      : mode_(mode), origin_row_(origin_row), origin_col_(origin_col) {}

  ColorMode mode() const { return mode_; }
  Charset charset() const { return charset_; }
  // Sets the terminal's characters (the next render() draws every cell).
  void set_charset(Charset charset) {
    charset_ = charset;
    invalidate();
  }
  int origin_row() const { return origin_row_; }
  int origin_col() const { return origin_col_; }

  // The bytes that bring the terminal from the last frame rendered to
  // `screen`: every cell the first time and after invalidate(), afterwards
  // only the cells that differ. The cursor is hidden while cells are drawn
  // and ends placed and shown, or hidden, as the screen's cursor says. An
  // empty result means the terminal already shows `screen`.
  std::string render(const Screen& screen);

  // Forgets what the terminal shows (after a resize, a child program, or
  // any output not made here): the next render() draws every cell.
  void invalidate();
  // Moves the canvas (the next render() draws every cell).
  void set_origin(int origin_row, int origin_col);

 private:
  struct Pos {
    int row, col;  // terminal coordinates, 0-based
  };
  void move_to(std::string& out, const Screen& screen, int row, int col);
  void set_rendition(std::string& out, const Rendition& r);
  void put_glyph(std::string& out, char32_t ch) const;

  ColorMode mode_;
  Charset charset_ = Charset::kUnicode;
  int origin_row_, origin_col_;
  std::optional<Screen> last_;          // what the terminal shows, when known
  std::optional<Pos> cursor_;           // where the terminal's cursor is, when known
  std::optional<Rendition> rendition_;  // the SGR state in force, when known
  std::optional<bool> cursor_shown_;    // the cursor's visibility, when known
};

}  // namespace lb::console
