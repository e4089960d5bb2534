// The command line's language: which locale decides it, where the catalogue
// is found, and the texts in Portuguese and English.
#include "app/command_line_language.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "tests/support/scratch_dir.h"

namespace lb::app {
namespace {

TEST(CommandLineLanguage, LocaleDecidesAsPosixOrdersTheVariables) {
  struct Case {
    const char *lc_all, *lc_messages, *lang;
    const char* locale;
    bool portuguese;
  };
  // "C" in LC_ALL is a set value, so it ends the search and the Portuguese LANG is not reached.
  // "ptx_XX" begins with "pt" but fails on its third character, which must be '_', '.' or '@'.
  const Case kCases[] = {
      {nullptr, nullptr, "pt_BR.UTF-8", "pt_BR.UTF-8", true},
      {nullptr, nullptr, "pt_PT.UTF-8", "pt_PT.UTF-8", true},
      {nullptr, nullptr, "pt", "pt", true},
      {nullptr, nullptr, "pt@euro", "pt@euro", true},
      {nullptr, "pt_BR", "en_US.UTF-8", "pt_BR", true},
      {"en_US.UTF-8", "pt_BR", "pt_BR", "en_US.UTF-8", false},
      {"", "", "pt_BR.UTF-8", "pt_BR.UTF-8", true},  // empty counts as unset
      {"C", nullptr, "pt_BR.UTF-8", "C", false},
      {nullptr, nullptr, "en_US.UTF-8", "en_US.UTF-8", false},
      {nullptr, nullptr, "ptx_XX", "ptx_XX", false},
      {nullptr, nullptr, "es_ES", "es_ES", false},
      {nullptr, nullptr, nullptr, "", false},
  };
  for (const Case& c : kCases) {
    const std::string locale = messages_locale(c.lc_all, c.lc_messages, c.lang);
    EXPECT_EQ(locale, c.locale);
    EXPECT_EQ(is_portuguese(locale), c.portuguese) << locale;
  }
}

TEST(CommandLineLanguage, CatalogueFromTheBuildTreeElseBesideTheInstalledProgram) {
  testing::ScratchDir dir;
  // Only "build" gets a catalogue. "bin" plays the installed program's folder, and share/locale
  // need not be made, because catalogue_folder returns that fallback without testing that it
  // exists.
  ASSERT_EQ(std::system(("mkdir -p " + dir.file("bin") + " " + dir.file("build/locale/pt_BR/LC_MESSAGES")).c_str()), 0);
  // An empty file is enough, as catalogue_folder tests only that the name exists.
  dir.write("build/locale/pt_BR/LC_MESSAGES/lumbrave.mo", "");
  EXPECT_EQ(catalogue_folder(dir.file("build")), dir.file("build/locale"));
  EXPECT_EQ(catalogue_folder(dir.file("bin")), dir.file("share/locale"));
}

CommandLine parse(std::vector<const char*> args) {
  // Parsing starts at argv[1], so a program name has to fill the first place.
  args.insert(args.begin(), "lumbrave");
  return parse_command_line(static_cast<int>(args.size()), args.data());
}

// What handle_command_line prints, both streams together.
std::string printed(const CommandLine& cli) {
  // One temporary file serves as both streams, so a case need not say where its text goes.
  std::FILE* f = std::tmpfile();
  (void)handle_command_line(cli, f, f);
  std::string text;
  // A stream must be repositioned between writing and reading; this also takes the reading back to
  // the first byte.
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  std::fclose(f);
  return text;
}

TEST(CommandLineLanguage, TextsInPortugueseThenBackToTheEnvironment) {
  const std::string catalogues = std::string(LUMBRAVE_BINARY_DIR) + "/locale";
  ::unsetenv("LANGUAGE");
  // Kept as a string of its own, because later setlocale calls may overwrite the text behind the
  // returned pointer.
  const std::string messages_before = std::setlocale(LC_MESSAGES, nullptr);
  struct Case {
    std::vector<const char*> args;
    const char* portuguese;
    const char* english;
  };
  // The expected texts are compared as the start of the output, so the help needs only its first
  // line. The arguments are stored unparsed, since parsing already fixes the language of an error.
  // A case naming an existing folder would change the current folder of the whole test process.
  const Case kCases[] = {
      {{"--help"}, "uso: lumbrave [-h | --help] [-V | --version] [--] [PASTA]\n", "usage: lumbrave [-h | --help] [-V | --version] [--] [FOLDER]\n"},
      {{"--bogus"},
       "lumbrave: opção desconhecida '--bogus' (veja 'lumbrave --help')\n",
       "lumbrave: unknown option '--bogus' (try 'lumbrave --help')\n"},
      {{"a", "b"},
       "lumbrave: só se pode dar uma pasta (veja 'lumbrave --help')\n",
       "lumbrave: only one folder may be given (try 'lumbrave --help')\n"},
      {{""}, "lumbrave: o nome da pasta está vazio\n", "lumbrave: the folder name is empty\n"},
      {{"/nonexistent/obra"},
       "lumbrave: /nonexistent/obra: pasta inexistente\n",
       "lumbrave: /nonexistent/obra: No such file or directory\n"},
      {{"--version"}, "lumbrave 1.03\n", "lumbrave 1.03\n"},
  };
  for (const char* lang : {"pt_BR.UTF-8", "pt_PT.UTF-8", "pt"}) {
    SCOPED_TRACE(lang);
    {
      // The inner block ends this object's life before the checks below, which look at what its
      // destructor put back.
      CommandLineLanguage language(catalogues, nullptr, nullptr, lang);
      ASSERT_TRUE(language.portuguese());
      for (const Case& c : kCases)
        EXPECT_EQ(printed(parse(c.args)).rfind(c.portuguese, 0), 0u) << printed(parse(c.args));
    }
    EXPECT_EQ(std::getenv("LANGUAGE"), nullptr) << "LANGUAGE is left set";
    EXPECT_EQ(std::setlocale(LC_MESSAGES, nullptr), messages_before);
    // The destructor leaves the text domain selected, so the return to English rests on the
    // restored messages category and LANGUAGE alone.
    for (const Case& c : kCases) EXPECT_EQ(printed(parse(c.args)).rfind(c.english, 0), 0u) << printed(parse(c.args));
  }
  // Another language, or LC_ALL before LANG: English, and the environment untouched.
  ::setenv("LANGUAGE", "pt_BR", 1);
  {
    // LANGUAGE asks for pt_BR here, but gettext ignores it while the messages category is "C", so
    // the output stays English.
    CommandLineLanguage language(catalogues, "en_US.UTF-8", nullptr, "pt_BR.UTF-8");
    EXPECT_FALSE(language.portuguese());
    for (const Case& c : kCases) EXPECT_EQ(printed(parse(c.args)).rfind(c.english, 0), 0u) << printed(parse(c.args));
  }
  EXPECT_STREQ(std::getenv("LANGUAGE"), "pt_BR");
  { CommandLineLanguage language(catalogues, nullptr, nullptr, "pt_BR.UTF-8"); }
  // A destructor that only removed LANGUAGE would leave a null pointer here.
  EXPECT_STREQ(std::getenv("LANGUAGE"), "pt_BR") << "a LANGUAGE of the user's own is put back";
  ::unsetenv("LANGUAGE");
}

}  // namespace
}  // namespace lb::app
