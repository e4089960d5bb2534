// The print file: created or truncated when opened, never appended to; the
// bytes of device output are gathered in memory and written in large blocks
// by a writer thread while the next block fills, and nothing is added when
// it is closed.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "runtime/core/status.h"

namespace lb::device {

class PrintFile {
 public:
  PrintFile() = default;
  ~PrintFile();
  PrintFile(const PrintFile&) = delete;
  PrintFile& operator=(const PrintFile&) = delete;

  // SET PRINTER TO name, not additive: closes a file still open (its errors
  // are dropped), then creates `name` in `dir` (an existing file matching it
  // without regard to case is used instead) empty. A Create error, with Retry
  // and Default allowed, when it cannot be created or truncated; no file is
  // open then. A name that is a link (symbolic, or a hard link of another
  // file), a FIFO or a device is refused the same way and never written to
  // or waited on; for a link the error's os_error is ELOOP.
  Status open(std::string_view name, const std::string& dir = ".");
  bool is_open() const { return fd_ >= 0; }
  const std::string& name() const { return name_; }

  // Appends bytes. They reach the file in blocks; after a failed write the
  // file takes nothing more and close() reports the failure.
  void write(std::string_view bytes);
  // The buffer the next bytes go to, for callers that format in place; call
  // commit() when done.
  std::string& buffer() { return buffer_; }
  void commit() {
    if (buffer_.size() >= kBlock) flush();
  }

  // Hands over whole strings of bytes, in order, to be written after all
  // that came before, without copying them. `parts` comes back holding the
  // strings of the hand-over before, emptied, for the caller to fill again.
  void write_parts(std::vector<std::string>& parts);

  // SET PRINTER TO with no name: writes what is pending and closes. A Write
  // error (no Retry) when any part of the output could not be written.
  Status close();

  static constexpr size_t kBlock = 1 << 20;

 private:
  // Hands the full buffer to the writer thread (after the block before it is
  // written) and goes on with an empty one.
  void flush();
  // Starts the writer thread if need be; false when none could be had.
  bool writer_running();
  // Waits until the writer thread has nothing left to write; the lock is
  // held on return.
  std::unique_lock<std::mutex> idle_writer();
  void drain();
  // Writes the bytes on this thread (unless a write failed before) and
  // empties them.
  void write_now(std::string& bytes);
  void write_blocks();
  void note_error(int err);

  int fd_ = -1;
  std::string name_;
  std::string buffer_;
  std::optional<Error> error_;
  // What the writer thread writes: a block from the buffer, or parts.
  std::thread writer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string block_;
  bool block_ready_ = false;
  std::vector<std::string> parts_;
  bool parts_ready_ = false;
  bool stopping_ = false;
  // No writer thread could be started: flush() writes each block itself.
  bool write_here_ = false;
};

}  // namespace lb::device
