// File names as the program uses them: plain names in the current folder,
// matched without regard to letter case, as on the platform the program comes from.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lb::platform {

// True when the name can name a file of the current folder: not empty, no
// path separator, no NUL byte, not "." or "..".
bool is_plain_name(std::string_view name);

// The name of the entry of the folder `dir` that matches `name` without regard
// to ASCII letter case: the exact name when it exists, else the first match in
// byte order of the folder's names. Nothing when no entry matches or the name
// is not plain.
std::optional<std::string> find_entry(std::string_view name, const std::string& dir = ".");

// The path to use for `name` in `dir`: the existing entry that matches it
// without regard to case, or, when none exists, the name as given (a file to
// be created). Empty when the name is not plain.
std::string resolve(std::string_view name, const std::string& dir = ".");

// FILE(): true when a regular file (or a link to one) matching the name exists.
bool file_exists(std::string_view name, const std::string& dir = ".");

// FERASE(): removes the file at `path`; a link is removed itself, never what
// it points to. A folder is never removed, empty or not. False when nothing
// was removed.
bool erase_file(const std::string& path);
// erase_file(), for a file that may be large: the name is gone on return,
// and the file's blocks are given back by a thread of its own, since a file
// system can take tens of milliseconds to free a few hundred megabytes.
bool erase_file_in_background(const std::string& path);

// FRENAME(): gives the file or link at `from` the name `to`. A folder is
// never renamed, nor replaced by the file. False when nothing was renamed.
bool rename_file(const std::string& from, const std::string& to);

// The last part of `path`: what follows its last "/" (all of it when none).
std::string base_name(std::string_view path);

// The folder that holds the running program, empty when it cannot be told.
std::string program_folder();

// True when `path` names a folder (or a link to one).
bool is_folder(const std::string& path);

}  // namespace lb::platform
