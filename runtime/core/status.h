// Errors as values inside the runtime, up to the point where the runtime hands
// them to the default error handler.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace lb {

enum class ErrorKind {
  Open,       // a file could not be opened
  Create,     // a file could not be created
  Read,       // reading a file failed
  Write,      // writing a file failed (disk full, I/O error)
  Corrupt,    // a file's contents are damaged or not in the expected format
  DataWidth,  // a value does not fit the field it is written to
  InUse,      // another process holds the file (the exclusive open was refused)
  Lock,       // a lock could not be obtained
  Argument,   // a caller passed an impossible argument
  Memory,     // the system gave no more memory
  Internal,   // a failure the program has no handling of its own for
};

// What the user may choose, besides Quit, when an error is reported: try the
// operation again, go on with a default result, both, or neither.
enum class Allowed { QuitOnly, Retry, Default, RetryOrDefault };

// The step of a write refused because another program changed, replaced or
// removed the file since this one last wrote it.
inline constexpr const char* kStepChanged = "changed by another program";

// The step of a read given up because another program kept changing the file
// while it was read.
inline constexpr const char* kStepChanging = "another program is changing the file";

// One error: what went wrong, in which operation, on which file.
struct Error {
  ErrorKind kind = ErrorKind::Read;
  std::string operation;     // e.g. "DBUSEAREA", "DBCREATEINDEX", "REPLACE"
  std::string file;          // file name as the program named it, may be empty
  std::string detail;        // human-readable detail, e.g. strerror text or the defect found
  std::string step = {};     // the system call or step that failed ("open", "rename", "flock" ...), may be empty
  std::string field = {};    // the table field or variable concerned, may be empty
  int os_error = 0;          // errno, when the OS reported the failure
  bool can_retry = true;     // the operation may be tried again
  bool can_default = false;  // the caller can go on with a default result

  // Sets can_retry and can_default.
  void allow(Allowed allowed);

  // One line naming the error, the operation and the file, for tools and
  // logs; the alert says it in words of its own (form/error_text.h).
  std::string message() const;
};

const char* error_kind_name(ErrorKind kind);

// An error with its detail and what the user may do about it.
Error make_error(ErrorKind kind, std::string operation, std::string file, std::string detail, Allowed allowed);

// An error the operating system reported: the step is `what`, the detail
// "what: <errno text>" (just "what" when err is 0). Retry allowed, no default.
Error make_os_error(ErrorKind kind, std::string operation, std::string file, const char* what, int err);

// Either a value or an Error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : data_(std::move(value)) {}      // NOLINT: implicit by design
  Result(Error error) : data_(std::move(error)) {}  // NOLINT
  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(data_); }
  const T& value() const { return std::get<0>(data_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<1>(data_); }

 private:
  std::variant<T, Error> data_;
};

// Success or an Error.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)) {}  // NOLINT
  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

}  // namespace lb
