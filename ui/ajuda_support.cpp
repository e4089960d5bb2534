/*
 * Starts from the built-in texts and overwrites them from at most two rows of one file, so each
 * early return leaves the defaults standing.
 */
#include "ui/ajuda_support.h"

#include <optional>

#include "runtime/form/memo_rows.h"
#include "ui/help_folders.h"

namespace lb::ui {
namespace {

// Lines longer than this are not looked at further.
constexpr size_t kLineReach = 4096;

void take_line(std::u32string_view line, std::u32string& text) {
  if (line.find_first_not_of(U" \t") == std::u32string_view::npos) return;
  // Cut first, then pad: 40 characters lose their last 7, while "SEGUNDA" gains 26 blanks.
  text.assign(line.substr(0, kSupportTextLength));
  text.resize(kSupportTextLength, U' ');
}

}  // namespace

SupportTexts support_texts(std::optional<std::string> dir, std::string* passed_over) {
  SupportTexts texts;
  if (!dir) {
    dir = folder_holding(kSupportFile, passed_over);
  } else if (const std::string why = unreadable_reason(kSupportFile, *dir); !why.empty()) {
    // A given folder bypasses folder_holding(), so the note is composed here.
    if (passed_over) *passed_over = std::string(kSupportFile) + " ignorado: " + why;
    return texts;
  }
  if (!dir) return texts;
  const HelpFile file = read_help_file(kSupportFile, *dir);
  // The help file's line rule and encoding, with lines too wide to wrap.
  form::MemoRows rows(form::memo_body(file.shown.bytes), kLineReach, file.shown.fill, file.encoding);
  form::MemoRow first = rows.row_at(0);
  take_line(form::memo_row_cells(rows.text(), first, file.encoding), texts.call);
  // If the first row stopped at kLineReach instead of a line break, the next row would be its
  // continuation, so the second text stays unchanged.
  if (std::optional<size_t> second = first.ends_line ? rows.next(first) : std::nullopt)
    take_line(form::memo_row_cells(rows.text(), rows.row_at(*second), file.encoding), texts.people);
  return texts;
}

}  // namespace lb::ui
