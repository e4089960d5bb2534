#include "ui/ajuda_support.h"

#include <cstdlib>
#include <optional>

#include "runtime/form/memo_rows.h"
#include "runtime/form/memoread.h"
#include "ui/help_folders.h"

namespace lb::ui {
namespace {

// Lines longer than this are not looked at further.
constexpr size_t kLineReach = 4096;

void take_line(std::string_view line, std::string& text) {
  if (line.find_first_not_of(" \t") == std::string_view::npos) return;
  text.assign(line.substr(0, kSupportTextLength));
  text.resize(kSupportTextLength, ' ');
}

}  // namespace

SupportTexts support_texts(std::optional<std::string> dir) {
  SupportTexts texts;
  if (!dir) dir = folder_holding(kSupportFile);
  if (!dir) return texts;
  form::MemoText file = form::memo_read(kSupportFile, *dir);
  // The help file's line rule and encoding, with lines too wide to wrap.
  const text::TextEncoding encoding = form::memo_encoding(file, help_code_page(std::getenv(kCodePageVariable)));
  const form::MemoShown shown = form::memo_shown(file, encoding);
  form::MemoRows rows(form::memo_body(shown.bytes), kLineReach, shown.fill, encoding);
  form::MemoRow first = rows.row_at(0);
  take_line(form::memo_row_cells(rows.text(), first, encoding), texts.call);
  if (std::optional<size_t> second = first.ends_line ? rows.next(first) : std::nullopt)
    take_line(form::memo_row_cells(rows.text(), rows.row_at(*second), encoding), texts.people);
  return texts;
}

}  // namespace lb::ui
