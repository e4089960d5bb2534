#include "runtime/pdf/sheet_pdf.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "runtime/pdf/print_sheets.h"
#include "runtime/platform/file_writes.h"
#include "runtime/text/cp437.h"

namespace lb::pdf {
namespace {

constexpr size_t kReadPiece = size_t{1} << 20;

// An error of the PDF that the caller goes on from (with the document file).
Error pdf_error(ErrorKind kind, const std::string& operation, const std::string& file, const char* what) {
  Error e = make_os_error(kind, operation, file, what, 0);
  e.can_retry = false;
  e.can_default = true;
  return e;
}
constexpr size_t kWriteBlock = size_t{1} << 20;

// The PDF bytes cairo produces, gathered into large writes (cairo hands over
// many small pieces); the first failure is kept and ends all writing.
struct PdfSink {
  int fd;
  std::string pending;
  int err = 0;
  bool discard = false;  // stopped: what cairo still writes goes nowhere

  bool flush() {
    if (err == 0 && !discard && !pending.empty()) err = platform::write_whole(fd, pending);
    pending.clear();
    return err == 0;
  }
  static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length) {
    auto* sink = static_cast<PdfSink*>(closure);
    if (sink->err != 0) return CAIRO_STATUS_WRITE_ERROR;
    if (sink->discard) return CAIRO_STATUS_SUCCESS;
    sink->pending.append(reinterpret_cast<const char*>(data), length);
    if (sink->pending.size() >= kWriteBlock && !sink->flush()) return CAIRO_STATUS_WRITE_ERROR;
    return CAIRO_STATUS_SUCCESS;
  }
};

// Feeds the whole print file to `layout`, piece by piece; false (with
// errno in `err`) when it cannot be read. Stops early when `go_on` says so.
bool read_print_file(int fd, SheetLayout& layout, int& err, const std::function<bool()>& go_on = {}) {
  std::string piece(kReadPiece, '\0');
  off_t at = 0;
  while (!go_on || go_on()) {
    const ssize_t n = ::pread(fd, piece.data(), piece.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    if (n == 0) break;
    layout.feed(std::string_view(piece.data(), static_cast<size_t>(n)));
    at += n;
  }
  layout.finish();
  return true;
}

struct FaceDeleter {
  void operator()(cairo_font_face_t* f) const { cairo_font_face_destroy(f); }
};
using Face = std::unique_ptr<cairo_font_face_t, FaceDeleter>;

// DejaVu Sans Mono, or the monospaced font fontconfig offers in its place.
Face monospaced_face() {
  FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans Mono:spacing=mono"));
  if (!wanted) return nullptr;
  FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, wanted, &result);
  FcPatternDestroy(wanted);
  if (!match) return nullptr;
  int spacing = 0;
  Face face;
  if (FcPatternGetInteger(match, FC_SPACING, 0, &spacing) == FcResultMatch && spacing == FC_MONO)
    face.reset(cairo_ft_font_face_create_for_pattern(match));
  FcPatternDestroy(match);
  if (face && cairo_font_face_status(face.get()) != CAIRO_STATUS_SUCCESS) face.reset();
  return face;
}

// The glyph of each code page 437 byte in `font`; a character the font
// lacks shows as "?". False when even that is missing.
bool glyph_map(cairo_scaled_font_t* font, std::array<unsigned long, 256>& map) {
  auto glyph_of = [font](std::string_view utf8) -> unsigned long {
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    const cairo_status_t s = cairo_scaled_font_text_to_glyphs(font, 0, 0, utf8.data(), static_cast<int>(utf8.size()),
                                                              &glyphs, &count, nullptr, nullptr, nullptr);
    const unsigned long index = (s == CAIRO_STATUS_SUCCESS && count == 1) ? glyphs[0].index : 0;
    cairo_glyph_free(glyphs);
    return index;
  };
  const unsigned long question = glyph_of("?");
  if (question == 0) return false;
  for (int b = 0; b < 256; ++b) {
    const unsigned long g = glyph_of(text::cp437_to_utf8(static_cast<uint8_t>(b)));
    map[b] = g != 0 ? g : question;
  }
  return true;
}

std::string iso_date(const std::tm& t) {
  char out[96];
  std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
  return out;
}

void set_unhinted(cairo_t* cr) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

// The grid for `face`: metrics at size 1, unhinted, so that they scale.
PageGrid grid_for(cairo_font_face_t* face, size_t widest) {
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  set_unhinted(cr);
  cairo_set_font_face(cr, face);
  cairo_set_font_size(cr, 1.0);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  cairo_text_extents_t te;
  cairo_text_extents(cr, "0", &te);
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);

  PageGrid g;
  const double width = kA4Width - 2 * kMargin, height = kA4Height - 2 * kMargin;
  g.pitch = height / kSheetRows;
  const double cols = static_cast<double>(std::max<size_t>(widest, kMinColumns));
  g.size = std::min(width / (cols * te.x_advance), g.pitch / (fe.ascent + fe.descent));
  g.advance = te.x_advance * g.size;
  g.left = (kA4Width - cols * g.advance) / 2;
  g.top = kMargin;
  g.first_baseline = kMargin + fe.ascent * g.size;
  return g;
}

}  // namespace

Result<PageGrid> page_grid(size_t widest) {
  Face face = monospaced_face();
  if (!face) return pdf_error(ErrorKind::Open, "PDF", "", "no monospaced font");
  return grid_for(face.get(), widest);
}

Status write_sheet_pdf(int print_fd, int pdf_fd, const DocumentInfo& info, const PageProgress& progress,
                       const std::string& operation, const std::string& file) {
  // First pass: how many pages, how wide.
  SheetLayout measure(nullptr);
  int err = 0;
  if (!read_print_file(print_fd, measure, err))
    return make_os_error(ErrorKind::Read, operation, file, "cannot read the print file", err);
  const long pages = measure.sheets();

  Face face = monospaced_face();
  if (!face) return pdf_error(ErrorKind::Open, operation, file, "no monospaced font");
  PdfSink sink{pdf_fd, {}};
  sink.pending.reserve(kWriteBlock + 65536);
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(&PdfSink::write, &sink, kA4Width, kA4Height);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, info.title.c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, info.creator.c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, iso_date(info.created).c_str());
  cairo_t* cr = cairo_create(surface);
  set_unhinted(cr);
  const PageGrid g = grid_for(face.get(), measure.widest());
  cairo_set_font_face(cr, face.get());
  cairo_set_font_size(cr, g.size);
  cairo_set_source_rgb(cr, 0, 0, 0);

  std::array<unsigned long, 256> glyph_of{};
  const bool font_ok = glyph_map(cairo_get_scaled_font(cr), glyph_of);

  // Second pass: each sheet drawn as it is laid out, every character at its
  // cell; blanks are left out (cairo writes each glyph with a printf of its
  // own, and the positions of the next character say where a blank was).
  long page = 0;
  bool stopped = false;
  std::vector<cairo_glyph_t> glyphs;
  glyphs.reserve(kSheetRows * 128);
  SheetLayout draw([&](const Sheet& sheet) {
    if (stopped || sink.err != 0) return;
    if (progress && !progress(++page, pages)) {
      stopped = true;
      return;
    }
    glyphs.clear();
    for (int r = 0; r < sheet.used; ++r) {
      const std::string& row = sheet.rows[static_cast<size_t>(r)];
      const size_t first = row.find_first_not_of(' ');
      if (first == std::string::npos) continue;
      const double y = g.first_baseline + r * g.pitch;
      for (size_t c = first; c < row.size(); ++c) {
        if (row[c] != ' ')
          glyphs.push_back(
              {glyph_of[static_cast<unsigned char>(row[c])], g.left + static_cast<double>(c) * g.advance, y});
      }
    }
    if (!glyphs.empty()) cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    cairo_show_page(cr);
  });
  const bool read_ok = font_ok && read_print_file(print_fd, draw, err, [&] { return !stopped && sink.err == 0; });
  sink.discard = stopped || !font_ok || !read_ok;
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (!font_ok) return pdf_error(ErrorKind::Open, operation, file, "the font has no glyphs");
  if (!read_ok) return make_os_error(ErrorKind::Read, operation, file, "cannot read the print file", err);
  if (stopped) return pdf_error(ErrorKind::Write, operation, file, kStoppedDetail);
  sink.flush();
  if (sink.err != 0) return make_os_error(ErrorKind::Write, operation, file, "cannot write the PDF", sink.err);
  if (status != CAIRO_STATUS_SUCCESS)
    return pdf_error(ErrorKind::Write, operation, file, cairo_status_to_string(status));
  return {};
}

}  // namespace lb::pdf
