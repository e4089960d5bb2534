#include "reports/consul1.h"

#include <string>

#include "data/money.h"
#include "reports/proposal_fields.h"
#include "reports/report_dialogue.h"
#include "runtime/form/get.h"
#include "runtime/text/format.h"

namespace lb::reports {
namespace {

constexpr std::string_view kAmount = "@E ###,###,###,###,###,###.##";

// One BDI group: its rate once a record has filled it, and its BDI amounts.
struct Group {
  double BDINV = 0;
  int CONTBDI = 0;
  double T = 0;
};

// A label at column 20 and its amount as a display-only field one column
// after the label's end.
void total_line(Runtime& rt, form::GetList& gets, int row, const std::string& label, double& amount) {
  rt.device.say(row, 20, label);
  gets.add(rt, row, 20 + static_cast<double>(label.size()) + 1, form::ref(amount), kAmount);
}

std::string group_label(double rate) {
  return "Total BDI (" + text::alltrim(text::str(rate, 6, 2)) + "): ";
}

}  // namespace

void CONSUL1(Runtime& rt) {
  if (!open_report_proposal(rt)) return;
  ProposalFields fields(rt);
  if (!fields.ok()) {
    clear_report_areas(rt);
    return;
  }

  table::WorkArea& area = rt.tables.area();
  Group g[3];
  double TOTALSBDI = 0;
  double outside_groups = 0;  // BDI amounts of rates after the third distinct one
  while (!area.eof()) {
    const double BDIN = fields.bdin();
    if (g[0].CONTBDI == 0) {
      g[0].CONTBDI = 1;
      g[0].BDINV = BDIN;
    }
    if (g[1].CONTBDI == 0 && g[0].BDINV != BDIN) {
      g[1].CONTBDI = 1;
      g[1].BDINV = BDIN;
    }
    if (g[2].CONTBDI == 0 && g[0].BDINV != BDIN && g[1].BDINV != BDIN) {
      g[2].CONTBDI = 1;
      g[2].BDINV = BDIN;
    }
    const data::LineTotal line = data::line_total(fields.valor(), fields.quantidade(), BDIN);
    bool grouped = false;
    for (Group& group : g) {
      if (BDIN == group.BDINV) {
        group.T += line.bdi;
        grouped = true;
      }
    }
    if (!grouped) outside_groups += line.bdi;
    TOTALSBDI += line.sem_bdi;
    area.skip(1);
  }

  rt.console.box(12, 19, 18, 72, 2);
  double TOTALBDI = g[0].T + g[1].T + g[2].T + outside_groups;
  double TOTALG = TOTALSBDI + TOTALBDI;
  form::GetList gets;
  total_line(rt, gets, 13, "Total sem BDI    : ", TOTALSBDI);
  int LIN = 14;
  total_line(rt, gets, LIN, group_label(g[0].BDINV), g[0].T);
  for (int i = 1; i < 3; ++i) {
    if (g[i].BDINV != 0) total_line(rt, gets, ++LIN, group_label(g[i].BDINV), g[i].T);
  }
  total_line(rt, gets, ++LIN, "Total BDIs       : ", TOTALBDI);
  total_line(rt, gets, ++LIN, "Total Geral      : ", TOTALG);
  gets.kill();

  if (const std::string notice = unreadable_notice(fields); !notice.empty()) {
    report_notice(rt, notice);
    rt.console.clear(20, 3, 20, 75);
  }
  rt.device.say(20, 1, "APERTE UMA TECLA PRA SAIR");
  rt.keyboard.inkey(0);
  clear_report_areas(rt);
  (void)rt.tables.close_all();  // the preview changed nothing; the main loop reports close errors
  rt.tables.select(1);
}

}  // namespace lb::reports
