#include "runtime/device/print_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/platform/file_writes.h"
#include "runtime/platform/files.h"

namespace lb::device {
namespace {

constexpr const char* kOperation = "SET PRINTER";

}  // namespace

PrintFile::~PrintFile() {
  if (fd_ >= 0) (void)close();
}

Status PrintFile::open(std::string_view name, const std::string& dir) {
  if (fd_ >= 0) (void)close();
  name_.assign(name);
  error_.reset();
  buffer_.clear();
  const std::string path = platform::resolve(name, dir);
  if (path.empty()) {
    return make_error(ErrorKind::Create, kOperation, name_, "not a file name of the current folder", false, true);
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    Error e = make_os_error(ErrorKind::Create, kOperation, name_, "cannot create the print file", errno);
    e.can_default = true;
    return e;
  }
  fd_ = fd;
  buffer_.reserve(kBlock + 4096);
  return {};
}

void PrintFile::write(std::string_view bytes) {
  buffer_.append(bytes);
  commit();
}

void PrintFile::flush() {
  if (!error_ && fd_ >= 0 && !buffer_.empty()) {
    const int err = platform::write_whole(fd_, buffer_);
    if (err != 0) error_ = make_os_error(ErrorKind::Write, kOperation, name_, "cannot write the print file", err);
  }
  buffer_.clear();
}

Status PrintFile::close() {
  if (fd_ < 0) return {};
  flush();
  if (::close(fd_) != 0 && !error_ && errno != EINTR) {
    error_ = make_os_error(ErrorKind::Write, kOperation, name_, "cannot write the print file", errno);
  }
  fd_ = -1;
  std::optional<Error> error = std::move(error_);
  error_.reset();
  if (!error) return {};
  error->can_retry = false;
  error->can_default = true;
  return *error;
}

}  // namespace lb::device
