/*
 * Builds the Portuguese text shown for an error: a sentence saying what failed, then a line in
 * parentheses for support. error_sentence() first settles the kinds and steps that have wording of
 * their own, then turns to the operating system's error number, and last to a general sentence
 * made from the verb. error_text() joins both parts with the one ';' that the alert takes as a
 * line break.
 */
#include "runtime/form/error_text.h"

#include <cerrno>

#include "runtime/platform/files.h"

namespace lb::form {
namespace {

// The verb of what could not be done.
const char* verb(const Error& e) {
  // Names every kind and has no default label, so a compiler that checks enum switches can point
  // out a kind added later. Kinds without a verb of their own share "gravar".
  switch (e.kind) {
    case ErrorKind::Open:
      return "abrir";
    case ErrorKind::Create:
      return "criar";
    case ErrorKind::Read:
      return "ler";
    case ErrorKind::Lock:
      return "reservar";
    case ErrorKind::Write:
    case ErrorKind::DataWidth:
    case ErrorKind::InUse:
    case ErrorKind::Corrupt:
    case ErrorKind::Argument:
    case ErrorKind::Memory:
    case ErrorKind::Internal:
      break;
  }
  return "gravar";
}

// The cause the operating system gave, as a sentence about doing `what` to
// `object` (the file's name, or empty).
std::string os_sentence(int err, const std::string& what, const std::string& file, ErrorKind kind) {
  // The name carries its own leading blank, so a sentence can append it directly and an empty name
  // leaves no double blank. `subject` is the form for the start of a sentence and is never empty.
  const std::string object = file.empty() ? std::string() : " " + file;
  const std::string subject = file.empty() ? std::string("O arquivo") : file;
  switch (err) {
    case EACCES:
    case EPERM:
      // Creating and writing blame the folder: Create on CORES.MEM gives "Sem permissao para
      // gravar CORES.MEM nesta pasta", while Open gives "Sem permissao para abrir CORES.MEM".
      if (kind == ErrorKind::Create || kind == ErrorKind::Write)
        return "Sem permissao para gravar" + object + " nesta pasta";
      return "Sem permissao para " + what + object;
    case EROFS:
      return "Disco somente para leitura ao " + what + object;
    case ENOSPC:
      return "Disco cheio ao " + what + object;
    case EDQUOT:
      return "Cota de disco esgotada ao " + what + object;
    case EFBIG:
      return "Arquivo grande demais ao " + what + object;
    case ENOENT:
      // For opening and reading, the missing thing is the file itself. Creating would have made
      // the file, so there it is the folder that is gone.
      if (kind == ErrorKind::Open || kind == ErrorKind::Read) return subject + " nao foi encontrado nesta pasta";
      return "A pasta nao existe mais: nao foi possivel " + what + object;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Compiled only where the two numbers differ, because two equal case labels would not build.
    case EWOULDBLOCK:
#endif
      return "Outra copia do programa esta usando" + object + " nesta pasta";
    case EISDIR:
      return subject + " e uma pasta, nao um arquivo";
    case ELOOP:
      return subject + " e um link simbolico, que o programa nao segue";
    case ENOTDIR:
      return "O caminho de" + object + " passa por algo que nao e pasta";
    case ENAMETOOLONG:
      return "Nome de arquivo longo demais:" + object;
    case ENXIO:
    case ENODEV:
      return subject + " nao e um arquivo comum";
    case EIO:
      return "Falha do disco ao " + what + object;
    case ENOMEM:
      return "Memoria insuficiente para " + what + object;
    case EMFILE:
    case ENFILE:
      return "Arquivos abertos demais: nao foi possivel " + what + object;
    case EBUSY:
    case ETXTBSY:
      return subject + " esta ocupado pelo sistema";
    case EEXIST:
      return "Nao foi possivel criar um arquivo temporario para" + object;
    case ENOLCK:
      return "O sistema nao oferece reserva de arquivos para" + object;
    case ESTALE:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
      return "A pasta de rede nao responde ao " + what + object;
    case EINTR:
      return "Interrompido ao " + what + object;
    default:
      // Shows the number, so that a cause without wording of its own can still be looked up.
      return "Nao foi possivel " + what + object + " (erro do sistema " + std::to_string(err) + ")";
  }
}

}  // namespace

// The order matters: a case that returns inside the switch ignores os_error, and one that breaks
// goes on to the system's cause. An InUse error therefore reads the same whatever number came with
// it.
std::string error_sentence(const Error& error) {
  const std::string file = platform::base_name(error.file);
  const std::string object = file.empty() ? std::string() : " " + file;
  switch (error.kind) {
    case ErrorKind::InUse:
      return "Outra copia do programa esta usando" + object + " nesta pasta";
    case ErrorKind::Corrupt:
      // A field name means that the field is missing or has another type, which gets a sentence of
      // its own instead of the one about damage.
      if (!error.field.empty())
        return (file.empty() ? std::string("O arquivo") : file) + " nao e uma proposta: falta o campo " + error.field +
               " ou e de outro tipo";
      return (file.empty() ? std::string("O arquivo") : file) + " esta danificado e nao pode ser usado";
    case ErrorKind::DataWidth:
      return "O valor nao cabe no campo" + (error.field.empty() ? std::string() : " " + error.field) +
             (file.empty() ? std::string() : " de " + file);
    case ErrorKind::Argument:
      return "Operacao invalida" + (file.empty() ? std::string() : " em " + file);
    case ErrorKind::Write:
      // Only this step has special wording; other write errors, such as a full disk, go on to the
      // system's cause below.
      if (error.step == kStepChanged) return "Outro programa alterou" + object + ": nada mais e gravado nele";
      break;
    case ErrorKind::Memory:
      return "Memoria insuficiente: a operacao foi interrompida e as tabelas serao fechadas";
    case ErrorKind::Internal:
      return "Erro inesperado: a operacao foi interrompida e as tabelas serao fechadas";
    case ErrorKind::Read:
      if (error.step == kStepChanging)
        return "Outro programa esta alterando" + object + ": tente de novo quando ele terminar";
      break;
    case ErrorKind::Open:
    case ErrorKind::Create:
    case ErrorKind::Lock:
      break;
  }
  // Comes before the Lock sentence, so a lock refused with EAGAIN says that another copy is using
  // the file, and the general wording is left for locks without a number.
  if (error.os_error != 0) return os_sentence(error.os_error, verb(error), file, error.kind);
  if (error.kind == ErrorKind::Lock) return "Nao foi possivel reservar" + object + " para uso exclusivo";
  return std::string("Nao foi possivel ") + verb(error) + object;
}

// The example error with operation __MVSAVE gives "Sem permissao para gravar CORES.MEM nesta
// pasta;(__MVSAVE)". Its detail is left out because the sentence already tells the system's cause;
// with os_error 0 it would follow the operation after ": ".
std::string error_text(const Error& error) {
  std::string support = error.operation;
  if (error.os_error == 0 && error.kind != ErrorKind::InUse && !error.detail.empty())
    support += (support.empty() ? "" : ": ") + error.detail;
  // ';' starts a new line of the alert.
  for (char& c : support)
    if (c == ';') c = ',';
  // A file or field name may contain ';' too, which would break the sentence in the middle, so it
  // is replaced before the two parts are joined.
  std::string sentence = error_sentence(error);
  for (char& c : sentence)
    if (c == ';') c = ',';
  return support.empty() ? sentence : sentence + ";(" + support + ")";
}

}  // namespace lb::form
