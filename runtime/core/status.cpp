/*
 * Fills error values and renders them as one line of text. One factory takes a ready-made detail,
 * the other a step and its errno; the resulting Error can travel in a Status or Result until
 * message() joins its parts behind the name of its kind.
 */
#include "runtime/core/status.h"

#include <cstring>

namespace lb {

const char* error_kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Open:
      return "Open error";
    case ErrorKind::Create:
      return "Create error";
    case ErrorKind::Read:
      return "Read error";
    case ErrorKind::Write:
      return "Write error";
    case ErrorKind::Corrupt:
      return "Corruption detected";
    case ErrorKind::DataWidth:
      return "Data width error";
    case ErrorKind::InUse:
      return "File in use";
    case ErrorKind::Lock:
      return "Lock failure";
    case ErrorKind::Argument:
      return "Argument error";
    case ErrorKind::Memory:
      return "Memória insuficiente";
    case ErrorKind::Internal:
      return "Erro inesperado";
  }
  return "Error";
}

void Error::allow(Allowed allowed) {
  can_retry = allowed == Allowed::Retry || allowed == Allowed::RetryOrDefault;
  can_default = allowed == Allowed::Default || allowed == Allowed::RetryOrDefault;
}

Error make_error(ErrorKind kind, std::string operation, std::string file, std::string detail, Allowed allowed) {
  Error e;
  e.kind = kind;
  e.operation = std::move(operation);
  e.file = std::move(file);
  e.detail = std::move(detail);
  e.allow(allowed);
  return e;
}

// Does not call allow(): retry without default comes from the field initialisers of Error, so
// changing those changes what these errors offer.
Error make_os_error(ErrorKind kind, std::string operation, std::string file, const char* what, int err) {
  Error e;
  e.kind = kind;
  e.operation = std::move(operation);
  e.file = std::move(file);
  e.os_error = err;
  e.step = what;
  // strerror may reuse its buffer, so its text is copied into the string at once.
  e.detail = err ? std::string(what) + ": " + std::strerror(err) : std::string(what);
  return e;
}

// An empty part drops out with its punctuation: kind Create and file "a.TXT" alone give "Create
// error: a.TXT".
std::string Error::message() const {
  std::string m = error_kind_name(kind);
  if (!operation.empty()) m += " in " + operation;
  if (!file.empty()) m += ": " + file;
  if (!detail.empty()) m += " (" + detail + ")";
  return m;
}

}  // namespace lb
