#include "reports/print_output.h"

#include <cerrno>
#include <optional>

#include "reports/report_dialogue.h"
#include "runtime/platform/files.h"
#include "ui/aviso.h"

namespace lb::reports {
namespace {

// Deletes every file of the current folder whose name matches `name`
// without regard to case; false when one of them stays (a folder always does).
bool erase_all(const std::string& name) {
  for (int i = 0; i < 64; ++i) {
    const std::optional<std::string> found = platform::find_entry(name);
    if (!found) return true;
    if (!platform::erase_file(*found)) return false;
  }
  return !platform::find_entry(name);
}

}  // namespace

bool ESCOLHEIMP(Runtime& rt, const std::string& NOMEPROG) {
  const std::string before = rt.console.save_screen(0, 0, 24, 79);
  ui::AVISO(rt, 17, "Aguarde...Gerando Relatorio");
  const std::string TESCIMP = rt.console.save_screen(0, 0, 24, 79);
  rt.settings.console = false;
  const std::string ARQIMP = NOMEPROG + ".TXT";
  const Status opened = rt.attempt([&] { return rt.device.set_print_file(ARQIMP); });
  if (!opened.ok()) {
    rt.settings.console = true;
    rt.console.restore_screen(0, 0, 24, 79, before);
    // A link under the print file's name was left alone, and so was the
    // file it names.
    if (opened.error().os_error == ELOOP)
      report_notice(rt, ARQIMP + " e um link para outro arquivo: a listagem nao foi gravada");
    return false;
  }
  rt.device.set_printer(true);
  rt.console.restore_screen(0, 0, 24, 79, TESCIMP);
  rt.console.refresh();  // the notice stays in view while the listing is written
  return true;
}

void CRIAWORD(Runtime& rt, const std::string& NOMEPROG) {
  const Status closed = rt.device.close_print_file();
  rt.device.set_printer(false);
  const std::string ORIGEM = NOMEPROG + ".TXT";
  const std::string DESTINOV = NOMEPROG + ".DOC";
  if (!closed.ok()) {
    rt.raise(closed.error());
    report_notice(rt, "Erro ao gravar " + ORIGEM + ": a listagem esta incompleta");
    return;
  }
  const std::string written = platform::resolve(ORIGEM);
  if (!erase_all(DESTINOV) || !platform::rename_file(written, DESTINOV)) {
    report_notice(rt, "Nao foi possivel gerar " + DESTINOV + "; a listagem esta em " + ORIGEM);
    return;
  }
  const platform::OpenResult result = rt.with_terminal_suspended([&] { return rt.open_document(DESTINOV); });
  if (result.outcome != platform::OpenOutcome::Opened) {
    report_notice(rt, "Nenhum aplicativo abriu o documento; a listagem esta em " + DESTINOV);
  }
}

}  // namespace lb::reports
