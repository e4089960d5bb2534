/*
 * Builds the ordered list of folders to search, picks the first one whose matching entry opens as
 * a regular file, and decodes a file for display. folder_holding walks the list and asks
 * unreadable_reason about each match, so an unusable entry in an early folder does not hide a good
 * one in a later folder. The environment variables are read again on each call, and read_help_file
 * does not repeat the readability check.
 */
#include "ui/help_folders.h"

#include <fcntl.h>
#include <libintl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "runtime/platform/files.h"
#include "runtime/platform/regular_file.h"

namespace lb::ui {

std::string installed_data_folder() {
  // A variable that is set but empty returns an empty string here, which help_folders takes as no
  // data folder; skipping empty values would bring the fallbacks back.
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

std::string unreadable_reason(std::string_view name, const std::string& folder) {
  const std::optional<std::string> entry = platform::find_entry(name, folder);
  if (!entry) return {};
  const std::string path = folder + "/" + *entry;
  const platform::OpenedFile f = platform::open_regular_file(path, O_RDONLY, platform::Links::Follow);
  if (f.ok()) {
    // /proc and /sys give files that say they are empty and change as they
    // are read: no help text.
    struct statfs fs {};
    // When fstatfs fails, pseudo stays false and the file counts as readable.
    const bool pseudo = ::fstatfs(f.fd, &fs) == 0 && (fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC);
    ::close(f.fd);
    return pseudo ? "é um arquivo do sistema, não um texto" : "";
  }
  switch (f.err) {
    case EISDIR: return "é uma pasta";
    case ENXIO:
    case ENODEV: return "não é um arquivo comum";
    case ENOENT: return "é um link quebrado";
    case ELOOP: return "é um link em laço";
    case EACCES:
    case EPERM: return "sem permissão de leitura";
    default: return "não pode ser lido (erro do sistema " + std::to_string(f.err) + ")";
  }
}

std::optional<std::string> folder_holding(std::string_view name, std::string* passed_over) {
  for (const std::string& folder : help_folders()) {
    const std::optional<std::string> entry = platform::find_entry(name, folder);
    if (!entry) continue;
    const std::string why = unreadable_reason(name, folder);
    if (why.empty()) return folder;
    // The reason is written only while the string is empty, so text left in it by the caller also
    // keeps a new reason out.
    if (passed_over && passed_over->empty()) *passed_over = *entry + " ignorado: " + why;
  }
  return std::nullopt;
}

HelpFile read_help_file(std::string_view name, const std::string& folder) {
  HelpFile file;
  file.text = form::memo_read(name, folder);
  // No warning string is passed, so a value that is not understood becomes 437 silently here.
  file.encoding = form::memo_encoding(file.text, help_code_page(std::getenv(kCodePageVariable)));
  file.shown = form::memo_shown(file.text, file.encoding);
  return file;
}

text::TextEncoding help_code_page(const char* value, std::string* warning) {
  if (value == nullptr || *value == '\0') return text::TextEncoding::Cp437;
  if (std::optional<text::TextEncoding> named = text::code_page_named(value)) return *named;
  if (warning) {
    *warning = gettext("%s must be 437, 850 or 860; help texts that are not UTF-8 are read as 437");
    // The name is put in by replace, not printf, so a translation without %s just shows no
    // variable name.
    if (const size_t at = warning->find("%s"); at != std::string::npos) warning->replace(at, 2, kCodePageVariable);
  }
  return text::TextEncoding::Cp437;
}

}  // namespace lb::ui
