// The listing as a PDF, LISTAGEM_<proposal>.PDF: the pages of the document
// file drawn from its bytes, with the progress shown while it is written.
#pragma once

#include <string>
#include <string_view>

#include "runtime/core/status.h"
#include "runtime/runtime.h"

namespace lb::reports {

// "LISTAGEM_" + the proposal number + ".PDF" (LISTAGEM_B20412.PDF); a
// character that cannot stand in a file name becomes "_".
std::string listing_pdf_name(std::string_view ORC);

// "lumbrave 1.03", from the version the standard screen shows: the
// documents' creator.
std::string document_creator(Runtime& rt);

// "Listagem de orçamentos, proposta B204/12": the documents' title, the
// number as its field shows it.
std::string document_title(std::string_view ORC);

// "B204/12": the proposal number as its field shows it.
std::string shown_number(std::string_view ORC);

// True unless LUMBRAVE_DOCUMENT is DOC (any case): the document handed over
// is then relat1.DOC as it is, and no PDF is made.
bool pdf_wanted();
// LUMBRAVE_DOCUMENT's value when it is set to something other than DOC or
// PDF (any case), control bytes shown as \xNN; empty otherwise.
std::string unknown_document_setting();

// Before the listing is written: when its PDF is wanted, the PDF's font is
// looked for meanwhile on a thread of its own.
void prepare_listing_pdf();

// The document file, open for reading from before it takes its name, so
// that the PDF is made from the very bytes handed over as relat1.DOC.
class ListingFile {
 public:
  explicit ListingFile(const std::string& path);
  ~ListingFile();
  ListingFile(const ListingFile&) = delete;
  ListingFile& operator=(const ListingFile&) = delete;
  int fd() const { return fd_; }
  int error() const { return error_; }  // errno when it could not be opened

 private:
  int fd_ = -1;
  int error_ = 0;
};

// Writes the PDF of the listing read from `listing` (from its start) under a temporary name and renames it to `pdf` in
// the current folder (an existing file of that name in any case is replaced; one another program holds is left alone).
// While it is written, (20,34) shows "Gerando PDF: página N de M", at most four times a second and only once the work
// has taken a quarter of a second. A stop signal ends it between two pages with nothing left under either name. On
// success `pdf` holds the name the file now has.
Status LISTAGEM_PDF(Runtime& rt, std::string_view ORC, const ListingFile& listing, std::string& pdf);

// Why there is no PDF, in a few words for row 20: "disco cheio",
// "pasta sem permissão de gravação" ...
std::string pdf_failure_reason(const Error& error);

}  // namespace lb::reports
