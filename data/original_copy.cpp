/*
 * Copies the open table's file to a second name, unless an entry of that name exists.
 * keep_original decides whether a copy is due and runs copy_file_safely under rt.attempt;
 * platform::replace_file then supplies the descriptor that copy_into fills block by block. Errors
 * return as a Status, completed with a file name on the way up.
 */
#include "data/original_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "runtime/platform/file_writes.h"
#include "runtime/platform/files.h"
#include "runtime/text/code_pages.h"

namespace lb::data {

namespace {

constexpr const char* kOperation = "COPIA ORIGINAL";

// Reads `from` in large blocks and writes each whole to `to_fd`.
Status copy_into(const std::string& from, int to_fd) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return make_os_error(ErrorKind::Open, kOperation, from, "open", errno);
  std::vector<char> block(256u << 10);  // small: a copy must not need the memory the table holds
  Status result;
  while (true) {
    const ssize_t n = ::read(in, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // errno is taken here, before ::close below can overwrite it.
      result = make_os_error(ErrorKind::Read, kOperation, from, "read", errno);
      break;
    }
    if (n == 0) break;
    if (const int err = platform::write_whole(to_fd, std::string_view(block.data(), static_cast<size_t>(n)))) {
      // Only the descriptor is known here, so the file name stays empty and copy_file_safely fills
      // in `to`.
      result = make_os_error(ErrorKind::Write, kOperation, "", "write", err);
      break;
    }
  }
  ::close(in);
  return result;
}

}  // namespace

std::string original_copy_name(std::string_view proposal_file) {
  std::string base(proposal_file);
  // The last dot counts: "A.B.DBF" gives "A.B.ORIGINAL.DBF", and a name without a dot gets ".DBF".
  const size_t dot = base.rfind('.');
  std::string extension = ".DBF";
  if (dot != std::string::npos) {
    extension = base.substr(dot);
    base.resize(dot);
  }
  return base + ".ORIGINAL" + extension;
}

Status copy_file_safely(const std::string& from, const std::string& to) {
  Status s = platform::replace_file(to, [&](int fd) { return copy_into(from, fd); }, kOperation);
  if (!s.ok()) {
    Error e = s.error();
    if (e.file.empty()) e.file = to;
    e.allow(Allowed::RetryOrDefault);
    return e;
  }
  return s;
}

OriginalCopy keep_original(Runtime& rt, std::string_view proposal_file) {
  const table::WorkArea& area = rt.tables.area();
  // With no table open there is nothing to copy, so Kept alone does not prove that a copy exists.
  if (!area.used()) return OriginalCopy::Kept;
  const std::string name = original_copy_name(proposal_file);
  // By a later run the table may already hold changes; copying again would replace the original
  // with them.
  if (platform::find_entry(name)) return OriginalCopy::Kept;
  const std::string from = area.table().path();
  if (!rt.attempt([&] { return copy_file_safely(from, name); }).ok()) return OriginalCopy::Without;
  rt.console.say(20, 3, text::to_cells("Original guardado em " + name, text::TextEncoding::Utf8));
  return OriginalCopy::Made;
}

}  // namespace lb::data
