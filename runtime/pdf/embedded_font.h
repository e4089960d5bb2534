// The one font of the PDF: a monospaced TrueType font found by fontconfig
// (DejaVu Sans Mono), its glyph ids and advances read with FreeType, and
// embedded as the subset of the glyphs code page 437 needs (HarfBuzz's
// subsetter; the whole font when that fails). It is shown as a Type0 font
// whose codes are the code page 437 bytes themselves: an embedded one-byte
// CMap makes code b character id b, a CIDToGIDMap gives each its glyph, and
// a ToUnicode map its Unicode character, so the text reads back as itself.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/pdf/pdf_objects.h"

namespace lb::pdf {

class EmbeddedFont {
 public:
  // The font, its subset cut, or null with the reason in `why` (no
  // monospaced font, a font file FreeType cannot read or without TrueType
  // outlines, no "?" glyph to stand for a missing one, a font collection the
  // subsetter cannot cut a font out of).
  static std::unique_ptr<EmbeddedFont> find(std::string& why);

  // Metrics for a font size of 1: the advance of every character (its
  // width in thousandths, DW, over 1000, so that readers and the layout agree
  // to the last digit) and the ascent and descent above and below the baseline.
  double advance() const { return default_width_ / 1000.0; }
  double ascent() const { return ascent_; }
  double descent() const { return descent_; }

  // Objects first .. first + kObjects - 1; the Type0 font is `first`. False
  // when a stream cannot be deflated (no memory).
  static constexpr uint32_t kObjects = 7;
  bool write(PdfObjects& out, uint32_t first) const;

  // For measuring what the subset costs and saves: the subset cut anew
  // (and whether it is one), and the whole font file.
  std::string program(bool& subset) const;
  std::string whole_program() const;

 private:
  EmbeddedFont() = default;

  std::string path_;
  int index_ = 0;
  std::string postscript_name_;
  std::array<uint32_t, 256> glyph_{};     // glyph id in the font file of each byte
  std::array<char32_t, 256> unicode_{};   // the character each byte stands for
  std::array<int, 256> width_{};          // advance in thousandths of the size
  int default_width_ = 600;
  double ascent_ = 0.8, descent_ = 0.2;
  int bbox_[4] = {0, 0, 0, 0};
  int ascender_ = 800, descender_ = -200, cap_height_ = 700;
  std::string program_;                    // the font program embedded
  std::array<uint32_t, 256> program_glyph_{};  // the glyph id in it of each byte
  bool subset_ = false;
};

// The font of this process's PDFs: found once and kept, since the first
// lookup reads fontconfig's configuration and cuts the subset (some
// milliseconds); null with the reason in `why` when there is none (looked
// for again the next time).
std::shared_ptr<const EmbeddedFont> shared_font(std::string& why);
// Starts that lookup on a thread of its own (here and now when none can be
// had), so that a PDF made later need not wait for it.
void prepare_shared_font();

}  // namespace lb::pdf
