// Arbitrary print-file bytes through the page layout and the PDF writer:
// the writer never fails on them, its cross-reference table finds every
// object, the page tree counts the layout's sheets, every page's content
// stream inflates to one text object, and qpdf --check accepts the file.
#include <fcntl.h>
#include <libdeflate.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/pdf/print_sheets.h"
#include "runtime/pdf/sheet_pdf.h"

extern char** environ;

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "pdf_writer_fuzz: %s\n", what);
    std::abort();
  }
}

std::string read_all(int fd) {
  std::string out;
  char buf[65536];
  off_t at = 0;
  for (ssize_t n; (n = ::pread(fd, buf, sizeof buf, at)) > 0; at += n) out.append(buf, static_cast<size_t>(n));
  return out;
}

size_t number_at(const std::string& s, size_t at) { return std::strtoul(s.c_str() + at, nullptr, 10); }

// qpdf's verdict on the file behind `fd`: true when it finds nothing wrong
// (or is not installed: the checks of our own still run).
bool qpdf_accepts(int fd) {
  static const bool have_qpdf = std::system("command -v qpdf >/dev/null 2>&1") == 0;
  if (!have_qpdf) return true;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  char* argv[] = {const_cast<char*>("qpdf"), const_cast<char*>("--check"), const_cast<char*>(path.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, "qpdf", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return true;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// fontconfig keeps its configuration, made at the first font lookup, for the
// whole process (as tests/lsan.supp says for the tests): it is made here,
// before the inputs, so it is no leak of one, and is no leak at the end.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)lb::pdf::page_grid(80);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The descriptors stay open without close-on-exec, so that qpdf reads the PDF by its /proc name.
  static const int print_fd = ::memfd_create("print", 0);
  static const int pdf_fd = ::memfd_create("pdf", 0);
  check(print_fd >= 0 && pdf_fd >= 0, "no memory file");
  check(::ftruncate(print_fd, 0) == 0 && ::ftruncate(pdf_fd, 0) == 0, "truncate");
  check(size == 0 || ::pwrite(print_fd, data, size, 0) == static_cast<ssize_t>(size), "print file");
  ::lseek(pdf_fd, 0, SEEK_SET);

  lb::pdf::DocumentInfo info{"Listagem de orçamentos", "fuzz", {}};
  const lb::Status s = lb::pdf::write_sheet_pdf(print_fd, pdf_fd, info, {}, "PDF", "fuzz.pdf");
  check(s.ok(), "the writer failed");
  const std::string pdf = read_all(pdf_fd);

  lb::pdf::SheetLayout count(nullptr);
  count.feed(std::string_view(reinterpret_cast<const char*>(data), size));
  count.finish();

  check(pdf.rfind("%PDF-1.4\n", 0) == 0 && pdf.size() > 6 && pdf.compare(pdf.size() - 6, 6, "%%EOF\n") == 0,
        "header or end");
  const size_t startxref = pdf.rfind("startxref\n");
  check(startxref != std::string::npos, "no startxref");
  const size_t xref = number_at(pdf, startxref + 10);
  check(xref < pdf.size() && pdf.compare(xref, 7, "xref\n0 ") == 0, "startxref points nowhere");
  const size_t objects = number_at(pdf, xref + 7);
  size_t entry = pdf.find('\n', xref + 7) + 1 + 20;
  for (size_t n = 1; n < objects; ++n, entry += 20) {
    const size_t offset = number_at(pdf, entry);
    const std::string head = std::to_string(n) + " 0 obj\n";
    check(offset < pdf.size() && pdf.compare(offset, head.size(), head) == 0, "an object is not where the table says");
  }
  const size_t pages_at = pdf.find("/Type /Pages ");
  check(pages_at != std::string::npos, "no page tree");
  check(number_at(pdf, pdf.find("/Count ", pages_at) + 7) == static_cast<size_t>(count.sheets()),
        "the page tree does not count the sheets");

  // Every content stream (each page's object is followed by its content).
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  std::string content(1 << 22, '\0');
  size_t pages = 0;
  for (size_t at = 0; (at = pdf.find("/Type /Page /Parent", at)) != std::string::npos; ++at, ++pages) {
    const size_t length = number_at(pdf, pdf.find("/Length ", at) + 8);
    const size_t stream = pdf.find(">>\nstream\n", at) + 10;
    check(stream + length + 11 <= pdf.size() && pdf.compare(stream + length, 11, "\nendstream\n") == 0,
          "a stream's length is wrong");
    size_t n = 0;
    check(libdeflate_zlib_decompress(inflater, pdf.data() + stream, length, content.data(), content.size(), &n) ==
              LIBDEFLATE_SUCCESS,
          "a content stream does not inflate");
    check(std::string_view(content.data(), n).rfind("BT\n", 0) == 0 && std::string_view(content.data(), n).ends_with("ET\n"),
          "a content stream is not one text object");
  }
  libdeflate_free_decompressor(inflater);
  check(pages == static_cast<size_t>(count.sheets()), "pages written and sheets differ");
  check(qpdf_accepts(pdf_fd), "qpdf --check refuses the PDF");
  return 0;
}
