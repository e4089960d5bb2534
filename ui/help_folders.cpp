/*
 * Finds the folder that holds a help text and works out how its bytes are to be read.
 * folder_holding walks the list that help_folders builds, and its result can serve as the folder
 * for read_help_file. The environment is consulted on each call, so a changed variable takes
 * effect at the next one.
 */
#include "ui/help_folders.h"

#include <libintl.h>
#include <cstdlib>

#include "runtime/platform/files.h"

namespace lb::ui {

std::string installed_data_folder() {
  // A set variable wins without a check that the folder exists; an empty value is returned too,
  // and help_folders drops it.
  if (const char* set = std::getenv(kDataDirVariable)) return set;
  const std::string beside = platform::program_folder();
  if (!beside.empty()) {
    const std::string folder = beside + "/" + LUMBRAVE_DATA_FROM_BINDIR;
    if (platform::is_folder(folder)) return folder;
  }
  return LUMBRAVE_INSTALLED_DATA_DIR;
}

std::vector<std::string> help_folders() {
  std::vector<std::string> folders = {"."};
  if (std::string data = installed_data_folder(); !data.empty()) folders.push_back(std::move(data));
  if (const char* own = std::getenv(kHelpDirVariable); own && *own) folders.emplace_back(own);
  return folders;
}

std::optional<std::string> folder_holding(std::string_view name) {
  for (const std::string& folder : help_folders())
    if (platform::find_entry(name, folder)) return folder;
  return std::nullopt;
}

HelpFile read_help_file(std::string_view name, const std::string& folder) {
  HelpFile file;
  file.text = form::memo_read(name, folder);
  file.encoding = form::memo_encoding(file.text, help_code_page(std::getenv(kCodePageVariable)));
  // Made from the member, not from a temporary, because shown points into text.
  file.shown = form::memo_shown(file.text, file.encoding);
  return file;
}

text::TextEncoding help_code_page(const char* value, std::string* warning) {
  if (value == nullptr || *value == '\0') return text::TextEncoding::Cp437;
  if (std::optional<text::TextEncoding> named = text::code_page_named(value)) return *named;
  if (warning) {
    *warning = gettext("%s must be 437, 850 or 860; help texts that are not UTF-8 are read as 437");
    // A translation that lacks %s is left as it is.
    if (const size_t at = warning->find("%s"); at != std::string::npos) warning->replace(at, 2, kCodePageVariable);
  }
  return text::TextEncoding::Cp437;
}

}  // namespace lb::ui
