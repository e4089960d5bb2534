// The document information dictionary: title, creator and creation date,
// texts in UTF-16 so that any accent reads back.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace lb::pdf {

// What the document information dictionary says (UTF-8 texts).
struct DocumentInfo {
  std::string title;
  std::string creator;
  std::tm created{};  // local time; tm_gmtoff gives its zone
};

// A text string of the PDF: UTF-16BE behind its byte order mark, in hex
// (<FEFF...>); a byte that is not well-formed UTF-8 becomes U+FFFD.
std::string pdf_text(std::string_view utf8);

// "D:YYYYMMDDHHmmSS+HH'mm'", the date and its offset from UTC.
std::string pdf_date(const std::tm& t);

// The dictionary itself, "<< /Title ... >>".
std::string info_dictionary(const DocumentInfo& info);

}  // namespace lb::pdf
