/*
 * Moves variables between a VarStore and a memory-variable file. A save picks the variables,
 * encodes them in memory and hands the bytes to a file replacement; a restore reads the whole file
 * and decodes it before it touches the store, so a failed open or read leaves every variable as it
 * was. Both derive the path the same way, through mem_file_name and platform::resolve, and build
 * their errors with file_error.
 */
#include "runtime/memvar/mem_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/core/ascii.h"
#include "runtime/platform/file_writes.h"
#include "runtime/platform/files.h"
#include "runtime/platform/regular_file.h"

namespace lb::memvar {
namespace {

constexpr const char* kSaveOperation = "__MVSAVE";
constexpr const char* kRestoreOperation = "__MVRESTORE";

// Without a detail from the caller, the system's text for os_error is used; with neither, the
// detail stays empty.
Error file_error(ErrorKind kind, const char* operation, const std::string& file, int os_error,
                 std::string detail = {}) {
  Error e;
  e.kind = kind;
  e.operation = operation;
  e.file = file;
  e.os_error = os_error;
  e.detail = detail.empty() && os_error != 0 ? std::strerror(os_error) : std::move(detail);
  e.allow(Allowed::RetryOrDefault);
  return e;
}

}  // namespace

std::string mem_file_name(std::string_view name) {
  std::string file(name);
  // A dot anywhere counts as an extension. "Cores" becomes "Cores.mem", since a single lower-case
  // letter decides.
  if (file.find('.') != std::string::npos) return file;
  bool lower = std::any_of(file.begin(), file.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  return file + (lower ? ".mem" : ".MEM");
}

bool mask_matches(std::string_view mask, std::string_view name) {
  // Greedy matching with one back-track point for the last "*" seen.
  size_t m = 0, n = 0, star = std::string_view::npos, star_n = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || ascii_upper(mask[m]) == ascii_upper(name[n]))) {
      ++m;
      ++n;
    } else if (m < mask.size() && mask[m] == '*') {
      // The star first stands for nothing: n stays where it is, and both positions are kept for a
      // later retry.
      star = m++;
      star_n = n;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star takes one more character and matching resumes behind it. Mask
      // "*AB" on "AAB": the first A matches, B fails on the second A, the star takes the first A,
      // then "AB" fits.
      m = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // The name is used up, so only stars may be left in the mask: "AB*" matches "AB", "AB?" does
  // not.
  return m == mask.size();
}

NamedValues mem_selection(const VarStore& vars, std::string_view mask, bool include) {
  NamedValues out;
  for (auto& [name, value] : vars.visible())
    if (mask_matches(mask, name) == include && mem_storable(value)) out.emplace_back(name, value);
  std::sort(out.begin(), out.end(),
            [](const auto& a, const auto& b) { return std::string_view(a.first).compare(b.first) > 0; });
  return out;
}

Status save_mem(const VarStore& vars, std::string_view name, std::string_view mask, bool include,
                const std::string& dir) {
  const std::string file = mem_file_name(name);
  const std::string target = platform::resolve(file, dir);
  if (target.empty()) {
    Error e = file_error(ErrorKind::Argument, kSaveOperation, file, 0, "not a file name of the current folder");
    e.allow(Allowed::Default);
    return e;
  }
  const std::string bytes = encode_mem(mem_selection(vars, mask, include));

  Status saved = platform::replace_file(
      target,
      [&](int fd) -> Status {
        if (int err = platform::write_whole(fd, bytes))
          return file_error(ErrorKind::Write, kSaveOperation, target, err);
        return {};
      },
      kSaveOperation);
  if (saved.ok()) return saved;
  Error e = saved.error();
  e.allow(e.can_retry ? Allowed::RetryOrDefault : Allowed::Default);  // going on keeps the file as it was
  return e;
}

Result<RestoreReport> restore_mem(VarStore& vars, std::string_view name, bool additive, const std::string& dir) {
  const std::string file = mem_file_name(name);
  const std::string path = platform::resolve(file, dir);
  if (path.empty()) return file_error(ErrorKind::Open, kRestoreOperation, file, ENOENT);

  // A pipe of that name cannot hang the program: it is refused like every
  // file that is not a regular one.
  const platform::OpenedFile opened = platform::open_regular_file(path, O_RDONLY, platform::Links::Follow);
  if (!opened.ok())
    return file_error(ErrorKind::Open, kRestoreOperation, path, opened.err, opened.err ? "" : opened.what);
  const int fd = opened.fd;

  std::string bytes;
  char buffer[8192];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Kept before close(), which may change errno.
      int err = errno;
      ::close(fd);
      return file_error(ErrorKind::Read, kRestoreOperation, path, err);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);

  MemContents contents = decode_mem(bytes);
  RestoreReport report;
  report.warnings = std::move(contents.warnings);
  // Reached only after a complete read. Since decode_mem accepts any bytes, even an empty file
  // clears the variables here.
  if (!additive) vars.release_all();
  for (auto& [var, value] : contents.records) {
    if (var.empty()) {
      report.warnings.push_back("record without a name passed over");
      continue;
    }
    // A visible private variable takes the value before a public one of that name. When a name
    // occurs twice in the file, the later record wins and both are counted.
    if (Value* existing = vars.find(var))
      *existing = std::move(value);
    else
      vars.declare_public(var, std::move(value));
    ++report.restored;
  }
  return report;
}

}  // namespace lb::memvar
