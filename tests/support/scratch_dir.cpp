/*
 * Gives tests surroundings that undo themselves: constructors change the disk, the current folder
 * or the environment, and destructors put things back. ScratchDir sends each name through file(),
 * so its reads and writes share one base path. CurrentDir and EnvVar alter state of the whole
 * process, so nested ones must end in reverse order of creation, as locals do.
 */
#include "tests/support/scratch_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lb::testing {

ScratchDir::ScratchDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "lumbrave-test-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so tmpl holds the real name only after this call.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Restore write permission on anything a test made read-only, then remove.
  for (auto& e : std::filesystem::recursive_directory_iterator(path_, ec))
    std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  // The iterator above does not visit the folder itself, and deleting its entries needs write
  // permission on it.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void ScratchDir::write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ScratchDir::read(std::string_view name) const {
  return read_file(file(name));
}

bool ScratchDir::exists(std::string_view name) const {
  return std::filesystem::exists(file(name));
}

CurrentDir::CurrentDir(const std::string& path) {
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path);
}

CurrentDir::~CurrentDir() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
}

EnvVar::EnvVar(const char* name, const char* value) : name_(name) {
  // Copied because setenv may invalidate getenv's pointer; a name that was unset stays nullopt,
  // distinct from an empty value.
  if (const char* was = std::getenv(name)) previous_ = was;
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

EnvVar::~EnvVar() {
  if (previous_)
    setenv(name_.c_str(), previous_->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace lb::testing
