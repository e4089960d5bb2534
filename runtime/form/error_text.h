// What the default error handler's alert says about an error: in plain
// Portuguese, what could not be done, to which file and why, then the
// operation's name on a line of its own for whoever supports the user.
#pragma once

#include <string>

#include "runtime/core/status.h"

namespace lb::form {

// The sentence alone, e.g. "Disco cheio ao gravar relat1.TXT": the file by
// its name without folder, the cause told by the operating system's error
// number where there is one. UTF-8 text, in Portuguese with its accents.
std::string error_sentence(const Error& error);

// The alert's text: the sentence, then ";" and the support line, e.g.
// "(DBCREATEINDEX)", which also carries the defect found when the operating
// system reported none (a damaged file, a value that does not fit).
std::string error_text(const Error& error);

}  // namespace lb::form
