/*
 * Looks for the help file first, then either shows two timed support messages or runs the viewer
 * between saving and restoring the screen.
 */
#include "ui/ajuda.h"

#include <optional>
#include <string>

#include "runtime/form/memo_viewer.h"
#include "ui/ajuda_support.h"
#include "ui/help_folders.h"
#include "ui/mensagem.h"
#include "ui/moldura.h"

namespace lb::ui {

void AJUDA(Runtime& rt) {
  const std::optional<std::string> folder = folder_holding(kHelpFile);
  if (!folder) {
    SupportTexts texts = support_texts();
    MENSAGEM(rt, 23, 10, texts.call, 1);
    MENSAGEM(rt, 23, 10, texts.people, 2);
    return;
  }
  console::Screen& screen = rt.console.screen();
  const int cursor_row = screen.cursor_row(), cursor_col = screen.cursor_col();
  // Held in a local, so a nested F1 puts back the panel beneath it.
  const std::string TELAHELP = rt.console.save_screen(0, 0, console::kRows - 1, console::kCols - 1);
  // The frame surrounds the viewer's 16 rows by 77 columns, so scrolling text leaves the border
  // intact.
  MOLDURA(rt, 4, 1, 21, 79, true, "TEXTO DE AUXILIO");
  const HelpFile file = read_help_file(kHelpFile, *folder);
  (void)form::memo_view(rt, file.shown.bytes, 5, 2, 20, 78, "AJUDA", file.shown.fill, file.encoding);
  rt.console.restore_screen(0, 0, console::kRows - 1, console::kCols - 1, TELAHELP);
  screen.set_cursor(cursor_row, cursor_col);
}

}  // namespace lb::ui
