// MEMOREAD: the whole content of a text file, held read-only, empty when the
// file cannot be read.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/form/memo_rows.h"

namespace lb::form {

// A file's bytes. A large file is read only where it is looked at: its bytes
// lie in memory of the program's own, blank (zero) until fill() reads them
// from the file, each part once, so that opening it costs nothing and the
// text never changes under the viewer. The file itself is never mapped: a
// file that another program shortens meanwhile shows zero bytes where its
// end was, instead of ending the program. Copies share the bytes.
class MemoText {
 public:
  MemoText() = default;
  explicit MemoText(std::string bytes);

  // All the bytes; those of a large file are zero where fill() did not reach.
  std::string_view bytes() const;
  bool empty() const { return bytes().empty(); }
  // Reads [from, to) of a large file where not read yet; nothing otherwise.
  void fill(size_t from, size_t to) const;
  // fill() for MemoRows; empty when every byte is in memory already.
  MemoFill filler() const;

  struct Storage;

 private:
  friend MemoText memo_read(std::string_view name, const std::string& dir);
  std::shared_ptr<Storage> storage_;
};

// Files at least this large are read where they are looked at, in parts of
// kMemoPartSize bytes; smaller ones are read whole.
inline constexpr size_t kMemoLazySize = 16u << 20;
inline constexpr size_t kMemoPartSize = 256u << 10;
// Of a larger file only the first this many bytes are shown, so that
// looking through a huge file cannot take more memory than that.
inline constexpr size_t kMemoMaxSize = size_t{1} << 30;

// The encoding `text` is shown in: UTF-8 when its start is well-formed UTF-8
// holding at least one character of several bytes, else `otherwise`. The
// start is the whole text when it was read whole, else its first
// kMemoPartSize bytes, so that a large file is judged without reading it.
text::TextEncoding memo_encoding(const MemoText& text, text::TextEncoding otherwise);

// What the viewer is handed of `text` shown in `encoding`: its bytes, less a
// UTF-8 byte order mark at the start (as editors on other systems write
// one), with a fill for those bytes.
struct MemoShown {
  std::string_view bytes;
  MemoFill fill;
};
MemoShown memo_shown(const MemoText& text, text::TextEncoding encoding);

// MEMOREAD(name): the content of the file `name` (matched without regard to
// case) in the folder `dir`, up to kMemoMaxSize bytes. Only a regular file is read: a folder, a FIFO,
// a device, a missing or unreadable file gives an empty text, and nothing
// waits on a FIFO that has no writer.
MemoText memo_read(std::string_view name, const std::string& dir = ".");

}  // namespace lb::form
