/*
 * Checks the exact text given for errors, in two tables: one for errors that carry an operating
 * system number and one for those the program found itself. The first table expects the support
 * line to hold just the operation, and the second expects the defect after it as well, with a few
 * exceptions. A last test ties each Allowed value to the two flags from which error_choices()
 * builds the alert's choices.
 */
#include "runtime/form/error_text.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace lb::form {
namespace {

Error os_error(ErrorKind kind, const char* operation, const char* file, const char* step, int err) {
  return make_os_error(kind, operation, file, step, err);
}

// Every cause the operating system gives, with each kind of operation it
// meets, becomes one sentence naming the file without its folder.
TEST(ErrorText, OperatingSystemCausesBecomeSentences) {
  struct Case {
    ErrorKind kind;
    const char* operation;
    const char* file;
    // The step appears in none of the expected texts of this table, since each row has an error
    // number to explain the cause.
    const char* step;
    int err;
    // The sentence alone; the loop below adds the support line, so each row states only what
    // differs.
    std::string sentence;
  };
  using K = ErrorKind;
  // Some numbers come up under more than one kind, because the kind changes the wording: EACCES
  // speaks of the folder for Create but only of the file for Open, and ENOENT means a missing file
  // for Open but a missing folder for Create. The InUse rows get their sentence from the kind and
  // the Lock row gets the same one from EAGAIN. The row with "/tmp/x/compi.ntx" shows that the
  // folder is dropped. EXDEV has no case of its own and stands for the default branch.
  const Case cases[] = {
      {K::InUse, "DBCREATEINDEX", "compi.ntx", "flock", EWOULDBLOCK,
       "Outra cópia do programa está usando compi.ntx nesta pasta"},
      {K::InUse, "DBUSEAREA", "DA12305.DBF", "record lock", EAGAIN,
       "Outra cópia do programa está usando DA12305.DBF nesta pasta"},
      {K::Lock, "DBUSEAREA", "DA12305.DBF", "flock", EAGAIN,
       "Outra cópia do programa está usando DA12305.DBF nesta pasta"},
      {K::Create, "DBCREATEINDEX", "/tmp/x/compi.ntx", "create", EACCES,
       "Sem permissão para gravar compi.ntx nesta pasta"},
      {K::Create, "__MVSAVE", "CORES.MEM", "create", EPERM, "Sem permissão para gravar CORES.MEM nesta pasta"},
      {K::Open, "DBUSEAREA", "DA12305.DBF", "open", EACCES, "Sem permissão para abrir DA12305.DBF"},
      {K::Open, "__MVRESTORE", "CORES.MEM", "open", EACCES, "Sem permissão para abrir CORES.MEM"},
      {K::Open, "DBUSEAREA", "DA12305.DBF", "open", EROFS, "Disco somente para leitura ao abrir DA12305.DBF"},
      {K::Create, "SET PRINTER", "relat1.TXT", "cannot create the print file", EROFS,
       "Disco somente para leitura ao criar relat1.TXT"},
      {K::Write, "SET PRINTER", "relat1.TXT", "cannot write the print file", ENOSPC,
       "Disco cheio ao gravar relat1.TXT"},
      {K::Write, "DBCREATEINDEX", "compi.ntx", "fsync", ENOSPC, "Disco cheio ao gravar compi.ntx"},
      {K::Write, "DBCOMMIT", "DA12305.DBF", "write", EDQUOT, "Cota de disco esgotada ao gravar DA12305.DBF"},
      {K::Create, "__MVSAVE", "CORES.MEM", "create", ENOSPC, "Disco cheio ao criar CORES.MEM"},
      {K::Write, "REPLACE", "DA12305.DBF", "write", EFBIG, "Arquivo grande demais ao gravar DA12305.DBF"},
      {K::Open, "ORDLISTADD", "indice.ntx", "open", ENOENT, "indice.ntx não foi encontrado nesta pasta"},
      {K::Create, "DBCREATEINDEX", "compi.ntx", "rename", ENOENT,
       "A pasta não existe mais: não foi possível criar compi.ntx"},
      {K::Open, "DBUSEAREA", "DA12305.DBF", "not a regular file", EISDIR, "DA12305.DBF é uma pasta, não um arquivo"},
      {K::Create, "SET PRINTER", "relat1.TXT", "open", ELOOP,
       "relat1.TXT é um link simbólico, que o programa não segue"},
      {K::Create, "SET PRINTER", "relat1.TXT", "open", EMLINK,
       "relat1.TXT é um link físico de outro arquivo, que o programa não grava"},
      {K::Create, "SET PRINTER", "relat1.TXT", "open", ENXIO, "relat1.TXT não é um arquivo comum"},
      {K::Read, "DBUSEAREA", "DA12305.DBF", "read", EIO, "Falha do disco ao ler DA12305.DBF"},
      {K::Write, "DBCOMMIT", "DA12305.DBF", "fsync", EIO, "Falha do disco ao gravar DA12305.DBF"},
      {K::Read, "DBUSEAREA", "DA12305.DBF", "no memory for the table", ENOMEM,
       "Memória insuficiente para ler DA12305.DBF"},
      {K::Open, "DBUSEAREA", "DA12305.DBF", "open", EMFILE,
       "Arquivos abertos demais: não foi possível abrir DA12305.DBF"},
      {K::Create, "DBCREATEINDEX", "compi.ntx", "create", EEXIST,
       "Não foi possível criar um arquivo temporário para compi.ntx"},
      {K::Lock, "DBUSEAREA", "DA12305.DBF", "record lock", ENOLCK,
       "O sistema não oferece reserva de arquivos para DA12305.DBF"},
      {K::Write, "DBCOMMIT", "DA12305.DBF", "write", ESTALE, "A pasta de rede não responde ao gravar DA12305.DBF"},
      {K::Write, "DBCOMMIT", "DA12305.DBF", "write", EXDEV,
       "Não foi possível gravar DA12305.DBF (erro do sistema " + std::to_string(EXDEV) + ")"},
  };
  for (const Case& c : cases) {
    const Error e = os_error(c.kind, c.operation, c.file, c.step, c.err);
    // The operation, step and number are printed on failure, since the rows share one assertion
    // and could not be told apart otherwise.
    EXPECT_EQ(error_sentence(e), c.sentence) << c.operation << " " << c.step << " " << c.err;
    // The number is not 0 in these rows, so error_text() leaves the detail out and puts only the
    // operation in brackets.
    EXPECT_EQ(error_text(e), c.sentence + ";(" + c.operation + ")") << c.sentence;
  }
}

// Errors the operating system did not report keep their defect on the
// support line, after the operation.
TEST(ErrorText, ProgramFindingsCarryTheirDefectForSupport) {
  struct Case {
    // Holds a complete Error, because some rows need a step or field set after the error is made.
    Error error;
    const char* text;
  };
  // The detail contains a ';' on purpose: it has to come out as ',' or the alert would show the
  // support text on two lines.
  Error lost = make_error(ErrorKind::Write, "DBCOMMIT", "DA12305.DBF",
                          "another program wrote into the file; nothing more", Allowed::Default);
  // It is this step that selects the sentence about another program; a plain Write error would
  // read "Não foi possível gravar DA12305.DBF".
  lost.step = kStepChanged;
  Error width = make_error(ErrorKind::DataWidth, "REPLACE", "DA12305.DBF", "field VALOR: value too wide for N(12,2)",
                           Allowed::Default);
  // Puts the field's name into the sentence itself. The support line has it only because the
  // detail mentions it.
  width.field = "VALOR";
  Error foreign =
      make_error(ErrorKind::Corrupt, "ANEXOD", "DA12305.DBF", "the proposal file has no field BDIN", Allowed::Default);
  // With the field set, the same kind reads as a file that is not a proposal instead of a damaged
  // one, as in the first row below.
  foreign.field = "BDIN";
  // Rows worth noting: kStepChanging with number 0 counts as not reported by the system, so its
  // text appears on the support line. InUse drops its detail "held" even though there is no
  // number. APPEND has no file, and the sentence ends without " em ". The name "a/b" is shown as
  // "b". The last row has no operation or detail, so the text is the sentence alone, without ';'
  // or brackets.
  const Case cases[] = {
      {make_error(ErrorKind::Corrupt, "DBUSEAREA", "DA12305.DBF", "header length 70 beyond the file size",
                  Allowed::Retry),
       "DA12305.DBF está danificado e não pode ser usado;(DBUSEAREA: header length 70 beyond the file size)"},
      {lost,
       "Outro programa alterou DA12305.DBF: nada mais é gravado nele;(DBCOMMIT: another program wrote into the "
       "file, nothing more)"},
      {make_os_error(ErrorKind::Read, "DBUSEAREA", "DA12305.DBF", kStepChanging, 0),
       "Outro programa está alterando DA12305.DBF: tente de novo quando ele terminar;(DBUSEAREA: another program "
       "is changing the file)"},
      {foreign,
       "DA12305.DBF não é uma proposta: falta o campo BDIN ou é de outro tipo;(ANEXOD: the proposal file has no field "
       "BDIN)"},
      {width, "O valor não cabe no campo VALOR de DA12305.DBF;(REPLACE: field VALOR: value too wide for N(12,2))"},
      {make_error(ErrorKind::InUse, "DBCREATEINDEX", "compi.ntx", "held", Allowed::RetryOrDefault),
       "Outra cópia do programa está usando compi.ntx nesta pasta;(DBCREATEINDEX)"},
      {make_error(ErrorKind::Argument, "APPEND", "", "no table in use", Allowed::Default),
       "Operação inválida;(APPEND: no table in use)"},
      {make_error(ErrorKind::Create, "SET PRINTER", "a/b", "not a file name of the current folder", Allowed::Default),
       "Não foi possível criar b;(SET PRINTER: not a file name of the current folder)"},
      {make_error(ErrorKind::Lock, "", "", "", Allowed::QuitOnly), "Não foi possível reservar para uso exclusivo"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_text(c.error), c.text);
}

TEST(ErrorText, AllowedSetsTheChoices) {
  struct Case {
    Allowed allowed;
    bool retry, fallback;
  };
  // All four combinations of the two flags are covered. Quit has no flag, since error_choices()
  // offers it whatever the error allows.
  const Case cases[] = {{Allowed::QuitOnly, false, false},
                        {Allowed::Retry, true, false},
                        {Allowed::Default, false, true},
                        {Allowed::RetryOrDefault, true, true}};
  for (const Case& c : cases) {
    // The texts are left empty because only the flags are looked at here.
    const Error e = make_error(ErrorKind::Read, "", "", "", c.allowed);
    EXPECT_EQ(e.can_retry, c.retry);
    EXPECT_EQ(e.can_default, c.fallback);
  }
}

}  // namespace
}  // namespace lb::form
