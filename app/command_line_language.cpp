#include "app/command_line_language.h"

#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace lb::app {

std::string messages_locale(const char* lc_all, const char* lc_messages, const char* lang) {
  for (const char* v : {lc_all, lc_messages, lang})
    if (v != nullptr && *v != '\0') return v;
  return {};
}

bool is_portuguese(std::string_view locale) {
  if (locale.substr(0, 2) != "pt") return false;
  return locale.size() == 2 || locale[2] == '_' || locale[2] == '.' || locale[2] == '@';
}

std::string catalogue_folder(const std::string& program_dir) {
  namespace fs = std::filesystem;
  const fs::path own = fs::path(program_dir) / "locale";
  std::error_code ec;
  if (fs::exists(own / "pt_BR" / "LC_MESSAGES" / (std::string(kTextDomain) + ".mo"), ec)) return own.string();
  return (fs::path(program_dir).parent_path() / "share" / "locale").string();
}

CommandLineLanguage::CommandLineLanguage(const std::string& catalogues, const char* lc_all, const char* lc_messages,
                                         const char* lang)
    : portuguese_(is_portuguese(messages_locale(lc_all, lc_messages, lang))) {
  if (!portuguese_) return;  // the texts as they stand
  const char* current = std::setlocale(LC_MESSAGES, nullptr);
  saved_messages_ = current ? current : "C";
  if (const char* language = std::getenv("LANGUAGE")) saved_language_ = language;
  // gettext ignores LANGUAGE under the plain "C" locale, so a machine without
  // a Portuguese locale gets C.UTF-8, under which it is heeded.
  if (std::setlocale(LC_MESSAGES, "") == nullptr || std::string(std::setlocale(LC_MESSAGES, nullptr)) == "C")
    (void)std::setlocale(LC_MESSAGES, "C.UTF-8");
  // The one Portuguese catalogue, also for pt_PT and plain pt.
  ::setenv("LANGUAGE", "pt_BR", 1);
  ::bindtextdomain(kTextDomain, catalogues.c_str());
  ::bind_textdomain_codeset(kTextDomain, "UTF-8");
  ::bind_textdomain_codeset("libc", "UTF-8");  // strerror's texts, where translated
  ::textdomain(kTextDomain);
}

CommandLineLanguage::~CommandLineLanguage() {
  if (!portuguese_) return;
  if (saved_language_) {
    ::setenv("LANGUAGE", saved_language_->c_str(), 1);
  } else {
    ::unsetenv("LANGUAGE");
  }
  (void)std::setlocale(LC_MESSAGES, saved_messages_.c_str());
}

}  // namespace lb::app
