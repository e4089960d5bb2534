// Where F1 finds the help text and the support texts, and the code page of
// help texts that are not UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/form/memoread.h"
#include "runtime/text/code_pages.h"

namespace lb::ui {

// A folder of help texts, looked in after the installed data folder.
inline constexpr const char* kHelpDirVariable = "LUMBRAVE_HELP_DIR";
// Set, it names the installed data folder instead (empty: there is none).
inline constexpr const char* kDataDirVariable = "LUMBRAVE_DATA_DIR";
// The code page of help texts that are not UTF-8: 437 (unset), 850 or 860.
inline constexpr const char* kCodePageVariable = "LUMBRAVE_CODEPAGE";

// The installed data folder (share/lumbrave of the installation): the
// environment's LUMBRAVE_DATA_DIR when set; else the one beside the running
// program's folder as the installation lays it out, when it exists; else
// the one of the prefix the program was built for.
std::string installed_data_folder();

// The folders looked in, in order: the current one ("."), the installed data
// folder, LUMBRAVE_HELP_DIR; those unset or empty are left out.
std::vector<std::string> help_folders();

// The first of help_folders() that holds a file named `name` (matched
// without regard to case) that can be read as a regular file; nothing when
// none does. An entry of that name that cannot (a folder, a FIFO or device,
// a broken or looping link, a link to a device or to a file of /proc or
// /sys) counts as missing; the first one passed over is told in
// `passed_over` ("AJUDA.TXT ignorado: é uma pasta"), when given.
std::optional<std::string> folder_holding(std::string_view name, std::string* passed_over = nullptr);

// Why the entry `name` of `folder` cannot be read as a text file, in a few
// words ("é uma pasta", "link quebrado" ...); empty when it can, or when there
// is no such entry.
std::string unreadable_reason(std::string_view name, const std::string& folder);

// A help file read as F1 shows it: its bytes, the encoding they are in
// (UTF-8 when they are, else LUMBRAVE_CODEPAGE's code page), and what the
// viewer is handed of them. `shown` points into `text`, which keeps the bytes.
struct HelpFile {
  form::MemoText text;
  text::TextEncoding encoding = text::TextEncoding::Cp437;
  form::MemoShown shown;
};
HelpFile read_help_file(std::string_view name, const std::string& folder);

// The code page that LUMBRAVE_CODEPAGE's value `value` names; 437 when it
// is unset, and also for a value it does not understand, for which
// `warning` (when given) receives a line saying so.
text::TextEncoding help_code_page(const char* value, std::string* warning = nullptr);

}  // namespace lb::ui
