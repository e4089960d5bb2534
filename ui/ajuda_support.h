// The two support texts that F1 shows when there is no help file: whom to
// call. They are the deployment's own contact: the texts shipped here are
// neutral, and a file SUPORTE.TXT beside the colour scheme file replaces them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/text/code_pages.h"

namespace lb::ui {

inline constexpr size_t kSupportTextLength = 33;
// Whom to telephone; the first text ends in four blanks.
inline constexpr std::string_view kSupportCall = "LIGUE PARA O SUPORTE TECNICO.    ";
// Who clears up questions.
inline constexpr std::string_view kSupportPeople = "DUVIDAS: CONSULTE OS RESPONSAVEIS";
static_assert(kSupportCall.size() == kSupportTextLength && kSupportCall.ends_with("    "));
static_assert(kSupportPeople.size() == kSupportTextLength);

// The deployment's file of the two texts, looked for where the help text is.
inline constexpr std::string_view kSupportFile = "SUPORTE.TXT";

// The texts as the characters of their cells.
struct SupportTexts {
  std::u32string call = text::to_chars(kSupportCall, text::TextEncoding::Cp437);
  std::u32string people = text::to_chars(kSupportPeople, text::TextEncoding::Cp437);
};

// The texts of SUPORTE.TXT in the first of the help folders that has one
// (help_folders.h), or in `dir` when given (name matched without regard to case):
// its first line replaces the first text and its second line the second,
// each cut or filled with blanks to 33 characters (read as the help text is:
// UTF-8 when it is, else the code page of LUMBRAVE_CODEPAGE; lines ending as
// its first line break does). A missing file, a missing line or a
// line of blanks keeps the shipped text.
// A SUPORTE.TXT that cannot be read as a regular file counts as missing;
// `passed_over` (when given) then tells it, as folder_holding() does.
SupportTexts support_texts(std::optional<std::string> dir = std::nullopt, std::string* passed_over = nullptr);

}  // namespace lb::ui
