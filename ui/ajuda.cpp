#include "ui/ajuda.h"

#include <optional>
#include <string>

#include "runtime/form/memo_viewer.h"
#include "runtime/text/code_pages.h"
#include "ui/ajuda_support.h"
#include "ui/help_folders.h"
#include "ui/mensagem.h"
#include "ui/moldura.h"

namespace lb::ui {

namespace {

// Why a help file was passed over, on row 20 while `shown` runs; the row is
// then as it was.
template <typename Shown>
void with_note(Runtime& rt, const std::string& note, Shown shown) {
  if (note.empty()) return shown();
  const std::string row = rt.console.save_screen(20, 3, 20, 75);
  std::u32string text = text::utf8_chars(note);
  if (text.size() > 73) text.resize(73);
  rt.console.clear(20, 3, 20, 75);
  rt.console.say(20, 3, text);
  shown();
  rt.console.restore_screen(20, 3, 20, 75, row);
}

}  // namespace

void AJUDA(Runtime& rt) {
  std::string passed_over;
  const std::optional<std::string> folder = folder_holding(kHelpFile, &passed_over);
  if (!folder) {
    SupportTexts texts = support_texts(std::nullopt, passed_over.empty() ? &passed_over : nullptr);
    with_note(rt, passed_over, [&] {
      MENSAGEM(rt, 23, 10, texts.call, 1);
      MENSAGEM(rt, 23, 10, texts.people, 2);
    });
    return;
  }
  // Help found further on: the one passed over is told for a moment first.
  if (!passed_over.empty()) with_note(rt, passed_over, [&] { (void)rt.keyboard.inkey(2); });
  console::Screen& screen = rt.console.screen();
  const int cursor_row = screen.cursor_row(), cursor_col = screen.cursor_col();
  const std::string TELAHELP = rt.console.save_screen(0, 0, console::kRows - 1, console::kCols - 1);
  MOLDURA(rt, 4, 1, 21, 79, true, "TEXTO DE AUXILIO");
  const HelpFile file = read_help_file(kHelpFile, *folder);
  (void)form::memo_view(rt, file.shown.bytes, 5, 2, 20, 78, "AJUDA", file.shown.fill, file.encoding);
  rt.console.restore_screen(0, 0, console::kRows - 1, console::kCols - 1, TELAHELP);
  screen.set_cursor(cursor_row, cursor_col);
}

}  // namespace lb::ui
