// The print file of a report and its hand-off as a document: ESCOLHEIMP
// routes device output into NOMEPROG.TXT, CRIAWORD turns it into NOMEPROG.DOC
// and opens that with the desktop's application.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "runtime/runtime.h"

namespace lb::reports {

// ESCOLHEIMP: shows "Aguarde...Gerando Relatorio" (AVISO on row 17), turns
// the console-output setting off, creates NOMEPROG.TXT empty (or empties
// it) and sets the device to the printer, with the screen as it was right
// after the notice. When the file cannot be created the default error
// handler offers Retry; when the user goes on without it, the screen is put
// back as it was before the notice, the device stays the screen, the
// console setting is on again, and the result is false.
bool ESCOLHEIMP(Runtime& rt, const std::string& NOMEPROG);

// CRIAWORD: closes the print file (nothing is added to it), sets the device
// to the screen, replaces NOMEPROG.DOC by the print file and hands over the
// PDF made from it, LISTAGEM_<ORC>.PDF (or NOMEPROG.DOC itself when
// pdf_wanted() says so), opening it with rt.open_document while the
// terminal is suspended. Whatever keeps the new listing from being opened
// is told at (20,3), followed by a key wait: an incomplete print file
// (after the error alert; it is removed and the old document stays), a
// document that could not be replaced (the listing stays in NOMEPROG.TXT
// and the old document is not opened), a PDF that could not be written
// (NOMEPROG.DOC is handed over instead), no application that opened it, no
// desktop to open it on ("Listagem em LISTAGEM_B20412.PDF (sem ambiente
// gráfico para abri-la)"), or a LUMBRAVE_OPENER program not found or failed.
// A stop signal while the PDF is written throws keys::Stopped, with no PDF
// left and nothing handed over.
//
// `spreadsheet`, when given, writes LISTAGEM_<ORC>.XLSX (its name as written
// in its argument) and is called once the print file is complete, before
// NOMEPROG.DOC is replaced, so that an older spreadsheet never stands beside
// the new document. When it fails, an older spreadsheet of the proposal is
// removed, row 20 says why, and the hand-off goes on; when it fails because
// of a stop signal, the print file is removed and keys::Stopped is thrown,
// NOMEPROG.DOC unchanged.
void CRIAWORD(Runtime& rt, const std::string& NOMEPROG, std::string_view ORC,
              const std::function<Status(std::string& name)>& spreadsheet = {});

// For a listing that does not reach CRIAWORD (a stop signal, Quit in an
// alert): closes the print file, sets the device to the screen and removes
// the half-written NOMEPROG.TXT; NOMEPROG.DOC stays as it was.
void discard_print_file(Runtime& rt, const std::string& NOMEPROG);

}  // namespace lb::reports
