#include "runtime/device/print_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/platform/file_writes.h"
#include "runtime/platform/files.h"
#include "runtime/platform/parallel_scan.h"
#include "runtime/platform/regular_file.h"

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
    return make_error(ErrorKind::Create, kOperation, name_, "not a file name of the current folder", Allowed::Default);
  }
  // Never through a link, which would write the listing over the file it
  // names (the proposal itself, say), and never into a FIFO or a device,
  // whose open could wait for ever. Emptied only once known to be a file of
  // its own. A symbolic link is refused with os_error ELOOP, a hard link of
  // another file with EMLINK, for the caller to tell.
  auto refuse = [&](const char* what, int err) {
    Error e = make_os_error(ErrorKind::Create, kOperation, name_, what, err);
    e.allow(Allowed::RetryOrDefault);
    return e;
  };
  const platform::OpenedFile opened = platform::open_regular_file(path, O_WRONLY | O_CREAT, platform::Links::Refuse);
  struct stat st {};
  const bool known = opened.ok() && fstat(opened.fd, &st) == 0;
  const bool hard_linked = known && st.st_nlink > 1;
  if (!opened.ok() || hard_linked) {
    if (opened.ok()) ::close(opened.fd);
    Error e = refuse(hard_linked  ? "a hard link of another file, not written"
                     : opened.err ? "cannot create the print file"
                                  : opened.what,
                     opened.err);
    if (hard_linked) e.os_error = EMLINK;
    if (opened.refused_link) e.os_error = ELOOP;
    return e;
  }
  // An empty file is left as it is: truncating it would only make the file
  // system flush the whole listing when the file is closed.
  if ((!known || st.st_size != 0) && ftruncate(opened.fd, 0) != 0) {
    const int err = errno;
    ::close(opened.fd);
    return refuse("cannot create the print file", err);
  }
  fd_ = opened.fd;
  buffer_.reserve(kBlock + 4096);
  block_.reserve(kBlock + 4096);
  return {};
}

void PrintFile::write(std::string_view bytes) {
  buffer_.append(bytes);
  commit();
}

void PrintFile::note_error(int err) {
  if (err != 0 && !error_)
    error_ = make_os_error(ErrorKind::Write, kOperation, name_, "cannot write the print file", err);
}

void PrintFile::write_blocks() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] { return block_ready_ || parts_ready_ || stopping_; });
    if (!block_ready_ && !parts_ready_) return;
    const bool failed = error_.has_value();
    lock.unlock();
    int err = 0;
    if (block_ready_) {
      if (!failed) err = platform::write_whole(fd_, block_);
    } else {
      for (const std::string& part : parts_)
        if (err == 0 && !failed) err = platform::write_whole(fd_, part);
    }
    lock.lock();
    note_error(err);
    block_.clear();
    block_ready_ = false;
    parts_ready_ = false;
    changed_.notify_all();
  }
}

std::unique_lock<std::mutex> PrintFile::idle_writer() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !block_ready_ && !parts_ready_; });
  return lock;
}

void PrintFile::drain() {
  (void)idle_writer();
}

bool PrintFile::writer_running() {
  if (!writer_.joinable() && !write_here_) {
    writer_ = platform::start_thread([this] { write_blocks(); });
    write_here_ = !writer_.joinable();
  }
  return !write_here_;
}

void PrintFile::write_now(std::string& bytes) {
  if (!error_) note_error(platform::write_whole(fd_, bytes));
  bytes.clear();
}

void PrintFile::flush() {
  if (fd_ < 0) return buffer_.clear();
  // No thread to be had: the blocks are written as they fill.
  if (!writer_running()) return write_now(buffer_);
  const std::unique_lock lock = idle_writer();
  block_.swap(buffer_);
  block_ready_ = true;
  changed_.notify_all();
}

void PrintFile::write_parts(std::vector<std::string>& parts) {
  if (fd_ < 0) {
    for (std::string& part : parts) part.clear();
    return;
  }
  // Small parts are gathered like any other output: a short listing is
  // still written at once when the file is closed.
  size_t total = buffer_.size();
  for (const std::string& part : parts) total += part.size();
  if (total < kBlock) {
    for (std::string& part : parts) {
      write(part);
      part.clear();
    }
    return;
  }
  if (!buffer_.empty()) flush();
  if (!writer_running()) {
    for (std::string& part : parts) write_now(part);
    return;
  }
  const std::unique_lock lock = idle_writer();
  parts_.swap(parts);
  parts_ready_ = true;
  changed_.notify_all();
  for (std::string& part : parts) part.clear();
}

Status PrintFile::close() {
  if (fd_ < 0) return {};
  if (writer_.joinable()) {
    drain();
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    writer_.join();
    stopping_ = false;
  }
  write_here_ = false;
  std::vector<std::string>().swap(parts_);
  if (!buffer_.empty()) write_now(buffer_);
  if (::close(fd_) != 0 && errno != EINTR) note_error(errno);
  fd_ = -1;
  std::optional<Error> error = std::move(error_);
  error_.reset();
  if (!error) return {};
  error->allow(Allowed::Default);
  return *error;
}

}  // namespace lb::device
