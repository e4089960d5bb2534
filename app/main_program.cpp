/*
 * Sets up the public variables and settings, then shows the main menu until the user leaves,
 * closing the tables after each task. The choice travels through the public variable OP: menu_to
 * stores it, a refused exit sets it to 0, and the loop reads it back to pick a branch. run_program
 * installs an error handler when there is none before it starts MAIN.
 */
#include "app/main_program.h"

#include <string>

#include "app/color_scheme.h"
#include "app/command_line.h"
#include "app/confirm_dialog.h"
#include "app/standard_screen.h"
#include "entry/anexod.h"
#include "reports/consul1.h"
#include "reports/relat1.h"
#include "runtime/form/error_handler.h"
#include "runtime/form/menu.h"
#include "runtime/keys/key_codes.h"
#include "ui/ajuda.h"

namespace lb::app {
namespace {

// The row order fixes the numbers tested in MAIN, 1 to 4. Each prompt is padded to 11 characters
// because MONTAMENU sizes the box from the first one.
MenuTable main_menu() {
  return {
      {"ENTRADA    ", "ENTRADA DE PRECO NO ORCAMENTO             "},
      {"RELATORIO  ", "EMITE RELATORIO                           "},
      {"PREVIA     ", "MOSTRA PREVIA DO ORCAMENTO                "},
      {"S A I R    ", "RETORNA AO SISTEMA OPERACIONAL            "},
  };
}

int number_var(Runtime& rt, std::string_view name) {
  // A missing or non-numeric variable counts as 0, which matches no menu branch.
  const Value* v = rt.vars.find(name);
  return (v && is_number(*v)) ? static_cast<int>(std::get<Number>(*v).value) : 0;
}

// DBCLOSEALL, then DBSELECTAREA("1"). A table whose data cannot be written
// stays open with it: Retry writes again, Default leaves it for the next close.
void close_tables(Runtime& rt) {
  (void)rt.attempt([&] { return rt.tables.close_all(); });
  rt.tables.select(1);
}

}  // namespace

void MAIN(Runtime& rt) {
  rt.vars.declare_public("FRAME1", std::string(console::kFrameSingle));
  rt.vars.declare_public("FRAME2", std::string(console::kFrameDouble));
  load_color_scheme(rt);
  rt.vars.declare_public("EMPRESA", std::string("V R A K - VRAKMOR OBRAS E PROJETOS S.A"));
  rt.vars.declare_public("SISTEMA", std::string("LUMBRAVE"));
  rt.vars.declare_public("VERSAO", std::string("Versao ") + kVersion);

  rt.settings.scoreboard = false;
  rt.settings.date_format = rt.settings.century ? "dd/mm/yyyy" : "dd/mm/yy";
  rt.settings.wrap = true;
  rt.settings.deleted = true;
  rt.settings.message_row = 23;
  rt.settings.message_center = true;

  rt.vars.declare_public("OP", Number{1, 10, 0});
  rt.keyboard.set_hot_key(keys::kF1, [&rt](const keys::HotKeyContext&) { ui::AJUDA(rt); });
  rt.console.set_color(rt.is_color() ? "W/B,W/N+" : "W/N,N/W");

  while (true) {
    TELAPADRAO(rt, "MAIN");
    MenuTable MENU = main_menu();
    // The prompts serve just the next menu, so they are announced again on each pass, after
    // TELAPADRAO has cleared the screen.
    MONTAMENU(rt, 6, 5, MENU);
    form::menu_to(rt, "op", "MAIN");  // the menu stores its result in OP
    // Tested before CONFIRMA, whose own menu reads further keys.
    if (rt.keyboard.lastkey() == keys::kEsc) {
      if (CONFIRMA(rt, "Abandona o sistema?") == 1) {
        rt.console.clear_screen();
        break;
      }
      // No branch below matches 0, so the loop draws the menu again.
      rt.vars.assign("OP", Number{0, 10, 0});
    }
    const int OP = number_var(rt, "OP");
    if (OP == 1) {
      entry::ANEXOD(rt);
      close_tables(rt);
    } else if (OP == 2) {
      reports::RELAT1(rt);
      close_tables(rt);
    } else if (OP == 3) {
      reports::CONSUL1(rt);
      close_tables(rt);
    } else if (OP == 4) {
      rt.console.clear_screen();
      break;
    }
  }

  rt.settings.scoreboard = true;
  rt.settings.bell = true;
  // Both ways out of the loop come through here.
  close_tables(rt);
}

int run_program(Runtime& rt) {
  // A handler the caller has already set is kept.
  if (!rt.error_handler) form::install_default_error_handler(rt);
  return rt.run([](Runtime& run) {
    MAIN(run);
    run.console.refresh();
  });
}

}  // namespace lb::app
