/*
 * Turns a finished listing into a PDF and supplies the wording around it: file name, document
 * title and creator, choice of format, and a short Portuguese reason when it fails. The caller
 * opens the listing as a ListingFile, whose descriptor or error number LISTAGEM_PDF then picks up.
 * The PDF is written through a replacement of the target file while progress is drawn on the
 * console, and an Error coming back can be handed to pdf_failure_reason.
 */
#include "reports/listing_pdf.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "runtime/pdf/embedded_font.h"
#include "runtime/pdf/sheet_pdf.h"
#include "runtime/platform/file_writes.h"
#include "runtime/platform/files.h"
#include "runtime/platform/regular_file.h"
#include "runtime/text/format.h"

namespace lb::reports {
namespace {

constexpr double kProgressDelay = 0.25;  // seconds between two updates, and before the first
constexpr int kProgressRow = 20;
constexpr int kProgressCol = 34;

}  // namespace

// Only a six-character number gets the slash, before its last two characters: "123424" becomes
// "1234/24". Any other length is returned unchanged.
std::string shown_number(std::string_view ORC) {
  std::string n(ORC);
  if (n.size() == 6) n.insert(4, "/");
  return n;
}

std::string document_title(std::string_view ORC) {
  return "Listagem de orçamentos, proposta " + shown_number(ORC);
}

// With VERSAO holding "Versao 3.1" the result is "lumbrave 3.1"; a missing, empty or non-string
// variable leaves the bare name.
std::string document_creator(Runtime& rt) {
  std::string out = "lumbrave";
  const Value* v = rt.vars.find("VERSAO");
  if (v && is_string(*v)) {
    std::string version = std::get<std::string>(*v);
    if (version.rfind("Versao ", 0) == 0) version.erase(0, 7);
    if (!version.empty()) out += " " + version;
  }
  return out;
}

// A slash would split the name into folders and a NUL would end it early in a system call, so both
// become underscores, as do spaces: "1234/24" gives LISTAGEM_1234_24.PDF.
std::string listing_pdf_name(std::string_view ORC) {
  std::string name = "LISTAGEM_";
  for (const char c : ORC) name += (c == '/' || c == '\0' || c == ' ') ? '_' : c;
  return name + ".PDF";
}

bool pdf_wanted() {
  const char* v = std::getenv("LUMBRAVE_DOCUMENT");
  return !(v && ::strcasecmp(v, "DOC") == 0);
}

// Returns the value made displayable when it is neither DOC nor PDF, and empty when there is
// nothing to report. Such a value still selects PDF in pdf_wanted().
std::string unknown_document_setting() {
  const char* v = std::getenv("LUMBRAVE_DOCUMENT");
  if (v == nullptr || *v == '\0' || ::strcasecmp(v, "DOC") == 0 || ::strcasecmp(v, "PDF") == 0) return {};
  return text::escape_controls(v);
}

void prepare_listing_pdf() {
  if (pdf_wanted()) pdf::prepare_shared_font();
}

ListingFile::ListingFile(const std::string& path) {
  // As every file the program did not make itself this very moment: never
  // waiting, never through a link, only a regular file.
  const platform::OpenedFile opened = platform::open_regular_file(path, O_RDONLY, platform::Links::Refuse);
  fd_ = opened.fd;
  // A constructor has no result to return, so the error number is kept for LISTAGEM_PDF to report.
  error_ = opened.ok() ? 0 : opened.err;
}

ListingFile::~ListingFile() {
  if (fd_ >= 0) ::close(fd_);
}

// `pdf` receives the written file's base name on success only; on failure it keeps its former
// value.
Status LISTAGEM_PDF(Runtime& rt, std::string_view ORC, const ListingFile& listing, std::string& pdf) {
  const std::string name = listing_pdf_name(ORC);
  if (listing.fd() < 0) return make_os_error(ErrorKind::Read, "PDF", name, "cannot read the listing", listing.error());
  std::string path = platform::resolve(name);
  if (path.empty()) path = name;
  pdf::DocumentInfo info;
  info.title = document_title(ORC);
  info.creator = document_creator(rt);
  info.created = rt.clock.local_now();

  const double start = rt.clock.monotonic();
  double shown_at = start;
  bool shown = false;
  auto progress = [&](long page, long pages) {
    // Checked on every call, ahead of the delay, so an interruption does not wait for the next
    // screen update.
    if (rt.interrupted()) return false;
    const double now = rt.clock.monotonic();
    if (now - shown_at >= kProgressDelay) {
      shown_at = now;
      shown = true;
      rt.console.say_utf8(kProgressRow, kProgressCol,
                          "Gerando PDF: página " + std::to_string(page) + " de " + std::to_string(pages));
      rt.console.refresh();
    }
    return true;
  };
  auto made = platform::replace_held_file(
      path, [&](int fd) { return pdf::write_sheet_pdf(listing.fd(), fd, info, progress, "PDF", name); }, "PDF");
  // Comes before the error test so that a failed or interrupted run also leaves no progress text
  // behind.
  if (shown) rt.console.clear(kProgressRow, kProgressCol, kProgressRow, 75);
  if (!made.ok()) return made.error();
  pdf = platform::base_name(path);
  return {};
}

// The kind is tested before the system error number: an unreadable listing may carry EACCES, which
// the switch would blame on the folder's permissions.
std::string pdf_failure_reason(const Error& e) {
  if (e.kind == ErrorKind::InUse || e.kind == ErrorKind::Lock) return "em uso por outro programa";
  if (e.kind == ErrorKind::Open) return "fonte monoespaçada ausente";
  if (e.kind == ErrorKind::Read) return "erro ao ler a listagem";
  if (e.detail == pdf::kStoppedDetail) return "interrompido";
  switch (e.os_error) {
    case ENOSPC:
    case EDQUOT:
      return "disco cheio";
    case EROFS:
      return "disco somente de leitura";
    case EPERM:
      // Renaming over a file marked immutable (chattr +i), or another
      // user's file in a folder only its owners may change.
      if (e.step == "rename") return "PDF anterior protegido";
      return "pasta sem permissão de gravação";
    case EACCES:
      return "pasta sem permissão de gravação";
    case EISDIR:
    case ENOTEMPTY:
    case EEXIST:
      return "nome ocupado por uma pasta";
    case 0:
      return "erro ao gravar";
    default:
      return "erro do sistema " + std::to_string(e.os_error);
  }
}

}  // namespace lb::reports
