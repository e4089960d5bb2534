/*
 * Finds a monospaced TrueType font, measures it for the 256 bytes of code page 437, cuts it down
 * to the glyphs needed and writes it as a composite PDF font. EmbeddedFont::find does the FreeType
 * and HarfBuzz work and keeps the results; write only formats them. In the PDF a byte is its own
 * CID, which one map leads to a glyph and another back to Unicode. One font is shared by the whole
 * process behind a mutex: prepare_shared_font can start the lookup ahead, and shared_font collects
 * its result or does the lookup itself.
 */
#include "runtime/pdf/embedded_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include <hb-subset.h>
#include <hb.h>

#include <cmath>
#include <cstdio>
#include <future>
#include <mutex>
#include <optional>
#include <cstring>
#include <map>

#include "runtime/pdf/page_content.h"
#include "runtime/platform/parallel_scan.h"
#include "runtime/text/cp437.h"

namespace lb::pdf {
namespace {

// Decodes sequences of up to three bytes without checking the continuation bytes, so it relies on
// well-formed input. E2 96 88 gives 0x2000 | 0x580 | 8 = U+2588. Empty or cut-short text gives 0,
// which find() takes as "no character".
char32_t first_code_point(std::string_view utf8) {
  const auto b = [&](size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(utf8[i])); };
  if (utf8.empty()) return 0;
  if (b(0) < 0x80) return b(0);
  if (b(0) < 0xE0 && utf8.size() >= 2) return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
  if (utf8.size() >= 3) return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
  return 0;
}

// The file and face index of DejaVu Sans Mono, or of the monospaced font
// fontconfig offers in its place; false when it offers none.
bool monospaced_file(std::string& path, int& index) {
  FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans Mono:spacing=mono"));
  if (!wanted) return false;
  // Both substitutions have to run before FcFontMatch, which expects a completed pattern.
  FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, wanted, &result);
  FcPatternDestroy(wanted);
  if (!match) return false;
  int spacing = 0;
  FcChar8* file = nullptr;
  // FcFontMatch offers the nearest font it has, which need not be monospaced, so the spacing of
  // the match itself is checked.
  const bool ok = FcPatternGetInteger(match, FC_SPACING, 0, &spacing) == FcResultMatch && spacing == FC_MONO &&
                  FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
  if (ok) {
    // The string belongs to the pattern, so it is copied before the pattern is destroyed.
    path = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  }
  FcPatternDestroy(match);
  return ok;
}

// Font units to thousandths of the em, the unit of PDF font metrics: 1233 units at 2048 per em are
// 602.05, rounded to 602.
int thousandths(long units, long per_em) { return static_cast<int>(std::lround(units * 1000.0 / per_em)); }

// A UTF-16BE hex form of a character of the Basic Multilingual Plane (all of
// code page 437's are), for the ToUnicode map.
void hex4(std::string& out, unsigned v) {
  char h[8];
  std::snprintf(h, sizeof h, "%04X", v & 0xFFFF);
  out += h;
}

// The subset's name tag: six capitals that change with the glyphs kept.
std::string subset_tag(const std::array<uint32_t, 256>& glyphs) {
  uint64_t h = 1469598103934665603ULL;
  // The ids are mixed in byte order, so the same 256 ids give the same tag on every run.
  for (const uint32_t g : glyphs) h = (h ^ g) * 1099511628211ULL;
  std::string tag;
  for (int i = 0; i < 6; ++i, h /= 26) tag += static_cast<char>('A' + h % 26);
  return tag;
}

// The ids in `glyph` fit whatever `program` holds: new numbers for a cut font, the original ones
// when `subset` is false and the whole file is kept.
struct Subset {
  std::string program;
  std::array<uint32_t, 256> glyph{};  // the glyph id in `program` of each byte
  bool subset = false;
};

// A file that cannot be opened gives an empty string; find() then refuses it by its size.
std::string read_whole(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

// The glyphs of `glyph` cut out of the font file with HarfBuzz, renumbered
// (composite glyphs bring their parts along); the whole file when HarfBuzz
// cannot.
Subset subset_of(const std::string& path, int index, const std::array<uint32_t, 256>& glyph) {
  Subset out;
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str());
  hb_face_t* face = blob ? hb_face_create(blob, static_cast<unsigned>(index)) : nullptr;
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (face && input) {
    hb_set_t* glyphs = hb_subset_input_glyph_set(input);
    // Bytes that share a glyph, such as those shown as "?", add it just once, as this is a set.
    for (const uint32_t g : glyph) hb_set_add(glyphs, g);
    // What a PDF reader takes from an embedded TrueType font is its outlines
    // and metrics; the layout tables go.
    hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* tag : {"GSUB", "GPOS", "GDEF", "kern", "JSTF", "BASE", "MATH"})
      hb_set_add(drop, hb_tag_from_string(tag, 4));
    hb_subset_plan_t* plan = hb_subset_plan_create_or_fail(face, input);
    if (plan) {
      hb_face_t* cut = hb_subset_plan_execute_or_fail(plan);
      // The map belongs to the plan and must be read before the plan is destroyed.
      const hb_map_t* renumbered = hb_subset_plan_old_to_new_glyph_mapping(plan);
      bool all = cut != nullptr;
      for (size_t b = 0; all && b < 256; ++b) {
        // One glyph without a new number is enough to give up the subset, since its byte could no
        // longer be shown.
        const hb_codepoint_t g = hb_map_get(renumbered, glyph[b]);
        all = g != HB_MAP_VALUE_INVALID;
        out.glyph[b] = g;
      }
      if (all) {
        hb_blob_t* bytes = hb_face_reference_blob(cut);
        unsigned length = 0;
        const char* data = hb_blob_get_data(bytes, &length);
        if (data && length > 0) {
          // The data belongs to the blob released below, so it is copied out.
          out.program.assign(data, length);
          out.subset = true;
        }
        hb_blob_destroy(bytes);
      }
      if (cut) hb_face_destroy(cut);
      hb_subset_plan_destroy(plan);
    }
  }
  if (input) hb_subset_input_destroy(input);
  if (face) hb_face_destroy(face);
  if (blob) hb_blob_destroy(blob);
  // The whole file keeps its original numbering, so the original ids go back in, also over entries
  // the loop above had already renumbered.
  if (!out.subset) {
    out.program = read_whole(path);
    out.glyph = glyph;
  }
  return out;
}

// `ok` is carried from call to call: after one failure later calls compress nothing and return an
// empty string, so write() can chain its streams and report once at the end.
std::string deflated(std::string_view data, bool& ok) {
  std::string out;
  ok = ok && Deflater::deflate(data, out);
  return out;
}

}  // namespace

std::unique_ptr<EmbeddedFont> EmbeddedFont::find(std::string& why) {
  std::unique_ptr<EmbeddedFont> font(new EmbeddedFont);
  if (!monospaced_file(font->path_, font->index_)) {
    why = "no monospaced font";
    return nullptr;
  }
  FT_Library ft = nullptr;
  if (FT_Init_FreeType(&ft) != 0) {
    why = "no memory for the font";
    return nullptr;
  }
  FT_Face face = nullptr;
  // The order matters: the later tests read `face`, which is only set once FT_New_Face has
  // succeeded.
  bool ok = FT_New_Face(ft, font->path_.c_str(), font->index_, &face) == 0 && FT_IS_SFNT(face) &&
            FT_IS_SCALABLE(face) && face->units_per_EM > 0 && FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0 &&
            FT_Get_Sfnt_Table(face, FT_SFNT_HEAD) != nullptr && FT_Get_Sfnt_Table(face, FT_SFNT_HHEA) != nullptr;
  if (!ok) why = "the monospaced font cannot be read: " + font->path_;
  // A PDF embeds TrueType outlines as such (FontFile2); a font of CFF outlines is not one of them.
  FT_ULong outlines = 0;
  // With no buffer and a length of 0, FreeType only reports the size of the table.
  if (ok && (FT_Load_Sfnt_Table(face, FT_MAKE_TAG('g', 'l', 'y', 'f'), 0, nullptr, &outlines) != 0 || outlines == 0)) {
    ok = false;
    why = "the monospaced font has no TrueType outlines: " + font->path_;
  }
  if (ok) {
    const long em = face->units_per_EM;
    // The question mark stands in for every character the font lacks, so a font without one is
    // refused.
    const FT_UInt question = FT_Get_Char_Index(face, '?');
    ok = question != 0;
    if (!ok) why = "the font has no glyphs";
    std::map<int, int> widths;  // advance: how many bytes have it
    for (int b = 0; ok && b < 256; ++b) {
      const char32_t c = first_code_point(text::cp437_to_utf8(static_cast<uint8_t>(b)));
      // FreeType returns glyph 0 for a character the font does not have.
      const FT_UInt g = c ? FT_Get_Char_Index(face, c) : 0;
      font->glyph_[b] = g != 0 ? g : question;
      // The true character is kept even where "?" is drawn, so text copied from the PDF still
      // reads right.
      font->unicode_[b] = c;
      FT_Fixed advance = 0;
      // No size was set on the face; FT_LOAD_NO_SCALE gives the advance in font units, as
      // thousandths() needs.
      FT_Get_Advance(face, font->glyph_[b], FT_LOAD_NO_SCALE, &advance);
      font->width_[b] = thousandths(advance, em);
      ++widths[font->width_[b]];
    }
    if (ok) {
      // The width most characters have: all of them, in a monospaced font.
      int most = 0;
      // Widths come in ascending order and only a larger count replaces the choice, so a tie goes
      // to the narrower width.
      for (const auto& [w, n] : widths)
        if (n > most) {
          most = n;
          font->default_width_ = w;
        }
      font->ascent_ = static_cast<double>(face->ascender) / em;
      // FreeType gives the descender as negative below the baseline. descent_ turns it into a
      // positive distance, while descender_ keeps the sign, as the PDF's /Descent wants.
      font->descent_ = -static_cast<double>(face->descender) / em;
      font->ascender_ = thousandths(face->ascender, em);
      font->descender_ = thousandths(face->descender, em);
      font->bbox_[0] = thousandths(face->bbox.xMin, em);
      font->bbox_[1] = thousandths(face->bbox.yMin, em);
      font->bbox_[2] = thousandths(face->bbox.xMax, em);
      font->bbox_[3] = thousandths(face->bbox.yMax, em);
      const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      // The capital height exists only from version 2 of the OS/2 table; otherwise the ascender
      // takes its place.
      font->cap_height_ = os2 && os2->version >= 2 ? thousandths(os2->sCapHeight, em) : font->ascender_;
      const char* ps = FT_Get_Postscript_Name(face);
      for (const char* p = ps ? ps : "Monospaced"; *p; ++p)
        if (*p > ' ' && *p < 127 && !std::strchr("()<>[]{}/%#", *p)) font->postscript_name_ += *p;
      if (font->postscript_name_.empty()) font->postscript_name_ = "Monospaced";
    }
  }
  if (face) FT_Done_Face(face);
  FT_Done_FreeType(ft);
  if (!ok) return nullptr;
  // HarfBuzz opens the file again by path and index, so FreeType can be closed by now; glyph_
  // still holds the ids of the original file.
  Subset cut = subset_of(font->path_, font->index_, font->glyph_);
  // The whole file stands in for a subset only when it is one font, not a collection.
  if (cut.program.size() < 12 || (!cut.subset && cut.program.compare(0, 4, "ttcf") == 0)) {
    why = "the monospaced font cannot be embedded: " + font->path_;
    return nullptr;
  }
  font->program_ = std::move(cut.program);
  font->program_glyph_ = cut.glyph;
  font->subset_ = cut.subset;
  return font;
}

// Cuts the font anew from the file at each call instead of returning the stored program_.
std::string EmbeddedFont::program(bool& subset) const {
  Subset s = subset_of(path_, index_, glyph_);
  subset = s.subset;
  return s.program;
}

std::string EmbeddedFont::whole_program() const { return read_whole(path_); }

// Uses the seven object numbers from `first` to `first` + 6, which the caller must keep free,
// because the objects refer to each other by them. When a stream fails to compress, the remaining
// objects are still written and the result is false.
bool EmbeddedFont::write(PdfObjects& out, uint32_t first) const {
  const uint32_t type0 = first, cid_font = first + 1, descriptor = first + 2, file = first + 3, gid_map = first + 4,
                 to_unicode = first + 5, encoding = first + 6;
  const auto ref = [](uint32_t n) { return std::to_string(n) + " 0 R"; };
  // PDF marks a subset by a tag and a plus sign before the name; a font embedded whole goes
  // without.
  const std::string name = (subset_ ? subset_tag(program_glyph_) + "+" : "") + postscript_name_;
  const std::string system_info = "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>";
  bool ok = true;

  out.begin(type0);
  out.raw("<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding " + ref(encoding) +
          " /DescendantFonts [" + ref(cid_font) + "] /ToUnicode " + ref(to_unicode) + " >>\n");
  out.end();

  // Widths: the default, and any character whose advance differs.
  std::string w;
  // Byte and CID are the same number here, so byte 65 with a width of 500 adds "65 [500]". When
  // every width is the default, /W is left out.
  for (int b = 0; b < 256; ++b)
    if (width_[b] != default_width_) w += std::to_string(b) + " [" + std::to_string(width_[b]) + "] ";
  out.begin(cid_font);
  out.raw("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name + " " + system_info + " /FontDescriptor " +
          ref(descriptor) + " /DW " + std::to_string(default_width_) + (w.empty() ? "" : " /W [" + w + "]") +
          " /CIDToGIDMap " + ref(gid_map) + " >>\n");
  out.end();

  out.begin(descriptor);
  // Flags: fixed pitch (1) and symbolic (4), as for any embedded subset.
  out.raw("<< /Type /FontDescriptor /FontName /" + name + " /Flags 5 /FontBBox [" + std::to_string(bbox_[0]) + " " +
          std::to_string(bbox_[1]) + " " + std::to_string(bbox_[2]) + " " + std::to_string(bbox_[3]) +
          "] /ItalicAngle 0 /Ascent " + std::to_string(ascender_) + " /Descent " + std::to_string(descender_) +
          " /CapHeight " + std::to_string(cap_height_) + " /StemV 80 /FontFile2 " + ref(file) + " >>\n");
  out.end();

  // /Length1 is the size of the font before compression.
  out.stream(file, "/Filter /FlateDecode /Length1 " + std::to_string(program_.size()), deflated(program_, ok));

  std::string map(512, '\0');
  for (int b = 0; b < 256; ++b) {
    // Two bytes for each CID, high byte first: glyph 300 is stored as 01 2C.
    map[2 * b] = static_cast<char>(program_glyph_[b] >> 8);
    map[2 * b + 1] = static_cast<char>(program_glyph_[b] & 0xFF);
  }
  out.stream(gid_map, "/Filter /FlateDecode", deflated(map, ok));

  const std::string cmap_head =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (Identity) /Supplement 0 >> def\n";
  const std::string cmap_tail = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  std::string unicode = cmap_head + "/CMapName /Lumbrave-CP437-UCS def\n/CMapType 2 def\n";
  unicode += "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
  // A bfchar block may hold at most 100 entries, so the bytes go out as 0-99, 100-199 and 200-255.
  for (int from = 0; from < 256; from += 100) {
    const int to = std::min(from + 100, 256);
    int n = 0;
    // The count stands before the entries, so it must skip the same bytes without a character as
    // the loop below.
    for (int b = from; b < to; ++b) n += unicode_[b] != 0;
    if (n == 0) continue;
    unicode += std::to_string(n) + " beginbfchar\n";
    for (int b = from; b < to; ++b) {
      if (unicode_[b] == 0) continue;
      unicode += '<';
      static const char digits[] = "0123456789ABCDEF";
      unicode += digits[b >> 4];
      unicode += digits[b & 15];
      unicode += "> <";
      hex4(unicode, static_cast<unsigned>(unicode_[b]));
      unicode += ">\n";
    }
    unicode += "endbfchar\n";
  }
  unicode += cmap_tail;
  out.stream(to_unicode, "/Filter /FlateDecode", deflated(unicode, ok));

  // The encoding reads one byte at a time and maps it to the CID of the same number, so page text
  // can be written as plain code page 437 bytes.
  std::string codes = cmap_head + "/CMapName /Lumbrave-CP437 def\n/CMapType 1 def\n";
  codes += "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n1 begincidrange\n<00> <FF> 0\nendcidrange\n";
  codes += cmap_tail;
  out.stream(encoding, "/Type /CMap /CMapName /Lumbrave-CP437 " + system_info + " /Filter /FlateDecode",
             deflated(codes, ok));
  return ok;
}

namespace {

struct Found {
  std::shared_ptr<const EmbeddedFont> font;
  std::string why;
};

// Guards g_font and g_pending, of which at most one is set at a time.
std::mutex g_font_mutex;
std::shared_ptr<const EmbeddedFont> g_font;
std::optional<std::future<Found>> g_pending;

Found find_font() {
  Found f;
  f.font = EmbeddedFont::find(f.why);
  return f;
}

}  // namespace

void prepare_shared_font() {
  std::lock_guard lock(g_font_mutex);
  // Starts nothing when a font is already there or a lookup is still to be collected.
  if (g_font || g_pending) return;
  g_pending = platform::start_job(find_font);
}

// Holds the mutex while it waits for or runs the lookup, so other callers wait for that lookup
// instead of starting their own. Returns null with the reason in `why` when no font was found;
// when the font was already there, `why` is left untouched.
std::shared_ptr<const EmbeddedFont> shared_font(std::string& why) {
  std::lock_guard lock(g_font_mutex);
  if (g_pending) {
    // Taken out of g_pending before get(), so that if get() throws no spent future stays behind
    // and the next call looks again.
    std::future<Found> pending = std::move(*g_pending);
    g_pending.reset();
    Found f = pending.get();  // rethrows what the lookup threw (no memory)
    if (f.font) g_font = std::move(f.font);
    why = f.why;
  } else if (!g_font) {
    // Not looked for ahead: looked for now. A lookup that failed ahead is
    // not repeated at once; the next listing looks again.
    Found f = find_font();
    g_font = std::move(f.font);
    why = f.why;
  }
  return g_font;
}

}  // namespace lb::pdf
