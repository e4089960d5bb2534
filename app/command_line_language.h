// The language of what the program prints on the command line (--help,
// --version, usage errors, the warnings before the screen is taken over):
// Portuguese when the environment's messages locale is a Portuguese one,
// English otherwise, through gettext and the pt_BR catalogue. The screen
// program keeps its own code page 437 Portuguese texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lb::app {

// The catalogue's text domain: <folder>/pt_BR/LC_MESSAGES/lumbrave.mo.
inline constexpr const char* kTextDomain = "lumbrave";

// The locale that names the messages' language, as POSIX orders them: LC_ALL,
// else LC_MESSAGES, else LANG, the first one set and not empty.
std::string messages_locale(const char* lc_all, const char* lc_messages, const char* lang);

// True for "pt" and every locale of it: "pt_BR", "pt_PT.UTF-8", "pt@euro".
bool is_portuguese(std::string_view locale);

// The folder of the catalogues for the program in `program_dir`: its own
// "locale" folder when that holds the catalogue (the build tree), else
// "../share/locale" beside it (an installed program, wherever its prefix).
std::string catalogue_folder(const std::string& program_dir);

// While it lives, gettext speaks the environment's language: for a
// Portuguese locale the pt_BR catalogue of `catalogues` (also for pt_PT,
// and also where no Portuguese locale is installed: the messages category
// falls back to C.UTF-8 and LANGUAGE names pt_BR), UTF-8 text; for any
// other locale the English texts as they stand. Its end puts LANGUAGE and
// the messages category back as they were, so the screen program and the
// programs it starts see the environment unchanged.
class CommandLineLanguage {
 public:
  CommandLineLanguage(const std::string& catalogues, const char* lc_all, const char* lc_messages, const char* lang);
  ~CommandLineLanguage();
  CommandLineLanguage(const CommandLineLanguage&) = delete;
  CommandLineLanguage& operator=(const CommandLineLanguage&) = delete;

  bool portuguese() const { return portuguese_; }

 private:
  bool portuguese_ = false;
  std::optional<std::string> saved_language_;  // LANGUAGE before, when it was set
  std::string saved_messages_;                 // the messages category before
};

}  // namespace lb::app
