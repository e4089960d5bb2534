#include "reports/print_output.h"

#include <cerrno>
#include <optional>

#include "reports/listing_pdf.h"
#include "reports/listing_xlsx.h"
#include "reports/report_dialogue.h"
#include "runtime/core/scope_exit.h"
#include "runtime/platform/document_opener.h"
#include "runtime/platform/file_writes.h"
#include "runtime/platform/files.h"
#include "ui/aviso.h"

namespace lb::reports {
namespace {

// Deletes every file of the current folder whose name matches `name`
// without regard to case, a large listing's blocks freed in the background;
// false when one of them stays (a folder always does).
bool erase_all(const std::string& name) {
  for (int i = 0; i < 64; ++i) {
    const std::optional<std::string> found = platform::find_entry(name);
    if (!found) return true;
    if (!platform::erase_file_in_background(*found)) return false;
  }
  return !platform::find_entry(name);
}

// What row 20 says when the listing was not opened.
std::string hand_off_notice(const platform::OpenResult& result, const std::string& handed, const std::string& doc) {
  if (result.outcome == platform::OpenOutcome::NoDisplay)
    return "Listagem em " + handed + " (sem ambiente gráfico para abri-la)";
  if (!result.command.empty()) {
    const std::string name = platform::base_name(result.command);
    if (result.outcome == platform::OpenOutcome::NoOpener)
      return "Programa " + name + " não encontrado; a listagem está em " + handed;
    return name + " não abriu a listagem; ela está em " + handed;
  }
  return handed == doc ? "Nenhum aplicativo abriu o documento; a listagem está em " + doc
                       : "Nenhum aplicativo abriu o PDF; a listagem está em " + handed;
}

// Removes the proposal's older document `name` (its PDF or spreadsheet),
// which no longer shows the listing, unless `why` says another program
// holds it.
void drop_stale_document(const std::string& name, const Error& why = {}) {
  if (why.kind == ErrorKind::InUse || why.kind == ErrorKind::Lock) return;
  if (const auto old = platform::find_entry(name)) (void)platform::erase_file(*old);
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
    if (opened.error().os_error == ELOOP || opened.error().os_error == EMLINK)
      report_notice(rt, ARQIMP + " é um link para outro arquivo: a listagem não foi gravada");
    return false;
  }
  rt.device.set_printer(true);
  rt.console.restore_screen(0, 0, 24, 79, TESCIMP);
  rt.console.refresh();  // the notice stays in view while the listing is written
  return true;
}

void CRIAWORD(Runtime& rt, const std::string& NOMEPROG, std::string_view ORC,
              const std::function<Status(std::string& name)>& spreadsheet) {
  const Status closed = rt.device.close_print_file();
  rt.device.set_printer(false);
  const std::string ORIGEM = NOMEPROG + ".TXT";
  const std::string DESTINOV = NOMEPROG + ".DOC";
  if (!closed.ok()) {
    {
      // A half listing is never handed over, so it is not kept either, on
      // every way out of the alert (Quit included).
      const ScopeExit discard([&] { (void)erase_all(ORIGEM); });
      rt.raise(closed.error());
    }
    report_notice(rt, "Erro ao gravar " + ORIGEM + ": listagem descartada, " + DESTINOV + " não mudou");
    return;
  }
  // Until the hand-off, a way out by an exception (a stop signal, no
  // memory) hands nothing over: the print file goes, relat1.DOC stays.
  ScopeExit not_handed([&] { (void)erase_all(ORIGEM); });
  // The PDF is drawn from this very file, whatever its name is by then.
  const ListingFile listing(platform::resolve(ORIGEM));
  const std::string written = platform::resolve(ORIGEM);
  std::string no_sheet;
  if (spreadsheet) {
    std::string name;
    const Status made = spreadsheet(name);
    if (!made.ok()) {
      rt.check_interrupt();
      drop_stale_document(listing_xlsx_name(ORC), made.error());
      no_sheet = "Sem planilha " + listing_xlsx_name(ORC) + " (" + sheet_failure_reason(made.error()) + ")";
    }
  } else {
    // No spreadsheet is made: one of an older listing would contradict relat1.DOC.
    drop_stale_document(listing_xlsx_name(ORC));
  }
  // Synced, then renamed over the old document: the name holds the old
  // listing or the new one, whole, at every moment.
  not_handed.release();
  if (platform::hand_over_file(written, DESTINOV) != 0) {
    if (!no_sheet.empty()) report_notice(rt, no_sheet);
    report_notice(rt, "Não foi possível gerar " + DESTINOV + "; a listagem está em " + ORIGEM);
    return;
  }
  std::string handed = DESTINOV;
  std::string no_pdf;
  if (pdf_wanted()) {
    std::string pdf;
    Status made;
    {
      // The writer may throw (no memory): an older PDF goes then too.
      ScopeExit stale([&] { drop_stale_document(listing_pdf_name(ORC)); });
      made = LISTAGEM_PDF(rt, ORC, listing, pdf);
      stale.release();
    }
    if (made.ok()) {
      handed = pdf;
    } else {
      // An older PDF no longer shows the listing: it goes on a stop too.
      drop_stale_document(listing_pdf_name(ORC), made.error());
      rt.check_interrupt();  // a stop signal ended it: nothing is handed over
      no_pdf = "Sem PDF (" + pdf_failure_reason(made.error()) + "): a listagem está em " + DESTINOV;
    }
  } else {
    // relat1.DOC is handed over: a PDF of an older listing would contradict it.
    drop_stale_document(listing_pdf_name(ORC));
  }
  const platform::OpenResult result = rt.document_opener_runs(handed)
                                          ? rt.with_terminal_suspended([&] { return rt.open_document(handed); })
                                          : rt.open_document(handed);
  // A setting not understood is taken as the PDF, and said so once.
  if (const std::string setting = unknown_document_setting();
      !setting.empty() && setting != rt.document_setting_told) {
    rt.document_setting_told = setting;
    report_notice(rt, "LUMBRAVE_DOCUMENT=" + setting + " não é DOC nem PDF: vale PDF");
  }
  if (!no_sheet.empty()) report_notice(rt, no_sheet);
  if (!no_pdf.empty()) report_notice(rt, no_pdf);
  if (result.outcome != platform::OpenOutcome::Opened) report_notice(rt, hand_off_notice(result, handed, DESTINOV));
}

void discard_print_file(Runtime& rt, const std::string& NOMEPROG) {
  (void)rt.device.close_print_file();
  rt.device.set_printer(false);
  (void)erase_all(NOMEPROG + ".TXT");
}

}  // namespace lb::reports
