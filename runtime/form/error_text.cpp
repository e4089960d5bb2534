/*
 * Builds the Portuguese text an alert shows for an Error. error_sentence() first deals with the
 * kinds and steps that have wording of their own, then goes by the operating system's error number
 * through os_sentence(), and last falls back to a plain sentence made with verb(). error_text()
 * adds the support line and makes sure that the only ';' in the result is the one between the two.
 */
#include "runtime/form/error_text.h"

#include <cerrno>

#include "runtime/platform/files.h"

namespace lb::form {
namespace {

// The verb of what could not be done.
const char* verb(const Error& e) {
  // There is no default label, so a compiler that warns about unhandled enum values can point out
  // a kind added later.
  switch (e.kind) {
    case ErrorKind::Open:
      return "abrir";
    case ErrorKind::Create:
      return "criar";
    case ErrorKind::Read:
      return "ler";
    case ErrorKind::Lock:
      return "reservar";
    // Of this group only Write gets here, since error_sentence() has already returned for the
    // others.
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
  // The blank belongs to `object`, so a sentence closes up properly when there is no file name.
  // `subject` is for sentences that begin with the file.
  const std::string object = file.empty() ? std::string() : " " + file;
  const std::string subject = file.empty() ? std::string("O arquivo") : file;
  switch (err) {
    case EACCES:
    case EPERM:
      // Creating or writing is described as a matter of the folder, whatever the verb: a Create
      // error gives "gravar", not "criar". Other kinds keep their verb, as in "Sem permissão para
      // abrir CORES.MEM".
      if (kind == ErrorKind::Create || kind == ErrorKind::Write)
        return "Sem permissão para gravar" + object + " nesta pasta";
      return "Sem permissão para " + what + object;
    case EROFS:
      return "Disco somente para leitura ao " + what + object;
    case ENOSPC:
      return "Disco cheio ao " + what + object;
    case EDQUOT:
      return "Cota de disco esgotada ao " + what + object;
    case EFBIG:
      return "Arquivo grande demais ao " + what + object;
    case ENOENT:
      // When opening or reading, the file itself is what is missing. For other kinds the sentence
      // blames the folder instead.
      if (kind == ErrorKind::Open || kind == ErrorKind::Read) return subject + " não foi encontrado nesta pasta";
      return "A pasta não existe mais: não foi possível " + what + object;
    // EWOULDBLOCK gets its own label only where its value differs, because two equal case labels
    // do not compile.
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return "Outra cópia do programa está usando" + object + " nesta pasta";
    case EISDIR:
      return subject + " é uma pasta, não um arquivo";
    case ELOOP:
      return subject + " é um link simbólico, que o programa não segue";
    // PrintFile::open() sets this number itself when it finds more than one link to the file.
    case EMLINK:
      return subject + " é um link físico de outro arquivo, que o programa não grava";
    case ENOTDIR:
      return "O caminho de" + object + " passa por algo que não é pasta";
    case ENAMETOOLONG:
      return "Nome de arquivo longo demais:" + object;
    case ENXIO:
    case ENODEV:
      return subject + " não é um arquivo comum";
    case EIO:
      return "Falha do disco ao " + what + object;
    case ENOMEM:
      return "Memória insuficiente para " + what + object;
    case EMFILE:
    case ENFILE:
      return "Arquivos abertos demais: não foi possível " + what + object;
    case EBUSY:
    case ETXTBSY:
      return subject + " está ocupado pelo sistema";
    case EEXIST:
      return "Não foi possível criar um arquivo temporário para" + object;
    case ENOLCK:
      return "O sistema não oferece reserva de arquivos para" + object;
    case ESTALE:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
      return "A pasta de rede não responde ao " + what + object;
    case EINTR:
      return "Interrompido ao " + what + object;
    default:
      // The number is kept in the sentence, as nothing else in it tells the cause.
      return "Não foi possível " + what + object + " (erro do sistema " + std::to_string(err) + ")";
  }
}

}  // namespace

// The order matters: a kind that returns inside the switch ignores os_error, and one that breaks
// out goes on to the system's number. Write with ENOSPC on relat1.TXT breaks out and gives "Disco
// cheio ao gravar relat1.TXT".
std::string error_sentence(const Error& error) {
  const std::string file = platform::base_name(error.file);
  const std::string object = file.empty() ? std::string() : " " + file;
  switch (error.kind) {
    case ErrorKind::InUse:
      return "Outra cópia do programa está usando" + object + " nesta pasta";
    case ErrorKind::Corrupt:
      // A field name on a Corrupt error means that a column is missing or has another type, which
      // is told apart from a damaged file.
      if (!error.field.empty())
        return (file.empty() ? std::string("O arquivo") : file) + " não é uma proposta: falta o campo " + error.field +
               " ou é de outro tipo";
      return (file.empty() ? std::string("O arquivo") : file) + " está danificado e não pode ser usado";
    case ErrorKind::DataWidth:
      return "O valor não cabe no campo" + (error.field.empty() ? std::string() : " " + error.field) +
             (file.empty() ? std::string() : " de " + file);
    case ErrorKind::Argument:
      return "Operação inválida" + (file.empty() ? std::string() : " em " + file);
    case ErrorKind::Write:
      // Checked before the error number, so this wording wins even if one is set.
      if (error.step == kStepChanged) return "Outro programa alterou" + object + ": nada mais é gravado nele";
      break;
    case ErrorKind::Memory:
      return "Memória insuficiente: a operação foi interrompida e as tabelas serão fechadas";
    case ErrorKind::Internal:
      return "Erro inesperado: a operação foi interrompida e as tabelas serão fechadas";
    case ErrorKind::Read:
      if (error.step == kStepChanging)
        return "Outro programa está alterando" + object + ": tente de novo quando ele terminar";
      break;
    case ErrorKind::Open:
    case ErrorKind::Create:
    case ErrorKind::Lock:
      break;
  }
  if (error.os_error != 0) return os_sentence(error.os_error, verb(error), file, error.kind);
  // A lock refused without an error number gets this fuller sentence instead of the plain one
  // below.
  if (error.kind == ErrorKind::Lock) return "Não foi possível reservar" + object + " para uso exclusivo";
  return std::string("Não foi possível ") + verb(error) + object;
}

std::string error_text(const Error& error) {
  std::string support = error.operation;
  // The detail is added only where the sentence cannot carry the cause. With an error number, or
  // with InUse, the sentence already says it and the operation alone is enough.
  if (error.os_error == 0 && error.kind != ErrorKind::InUse && !error.detail.empty())
    support += (support.empty() ? "" : ": ") + error.detail;
  // ';' starts a new line of the alert.
  for (char& c : support)
    if (c == ';') c = ',';
  std::string sentence = error_sentence(error);
  // The sentence may hold a file or field name with a ';' in it, which would break the line in the
  // wrong place.
  for (char& c : sentence)
    if (c == ';') c = ',';
  // With neither operation nor detail there is no support line, and no empty brackets either.
  return support.empty() ? sentence : sentence + ";(" + support + ")";
}

}  // namespace lb::form
