// MEMOREAD: the whole content of a text file, held read-only, empty when the
// file cannot be read.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace lb::form {

// A file's bytes. A large file is mapped rather than copied, so that opening
// it costs nothing until its pages are looked at. Copies share the bytes.
class MemoText {
 public:
  MemoText() = default;
  explicit MemoText(std::string bytes);

  std::string_view bytes() const;
  bool empty() const { return bytes().empty(); }

  struct Storage;

 private:
  friend MemoText memo_read(std::string_view name, const std::string& dir);
  std::shared_ptr<const Storage> storage_;
};

// Files at least this large are mapped instead of read into memory.
inline constexpr size_t kMemoMapSize = 16u << 20;

// MEMOREAD(name): the content of the file `name` (matched without regard to
// case) in the folder `dir`. Only a regular file is read: a folder, a FIFO,
// a device, a missing or unreadable file gives an empty text, and nothing
// waits on a FIFO that has no writer.
MemoText memo_read(std::string_view name, const std::string& dir = ".");

}  // namespace lb::form
