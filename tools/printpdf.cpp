// printpdf PRINT OUT.PDF [TITLE]: the PDF of a print file, as the listing
// makes it (page for page, A4, the font sized for the widest row), written
// under a temporary name, synced and renamed to OUT.PDF.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "runtime/pdf/sheet_pdf.h"
#include "runtime/platform/file_writes.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: printpdf PRINT OUT.PDF [TITLE]\n");
    return 2;
  }
  const int in = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    std::perror(argv[1]);
    return 1;
  }
  lb::pdf::DocumentInfo info;
  info.title = argc == 4 ? argv[3] : argv[1];
  info.creator = "lumbrave printpdf";
  const std::time_t now = std::time(nullptr);
  localtime_r(&now, &info.created);
  const lb::Status made = lb::platform::replace_file(
      argv[2], [&](int fd) { return lb::pdf::write_sheet_pdf(in, fd, info, {}, "PDF", argv[2]); }, "PDF");
  ::close(in);
  if (!made.ok()) {
    std::fprintf(stderr, "printpdf: %s\n", made.error().message().c_str());
    return 1;
  }
  return 0;
}
