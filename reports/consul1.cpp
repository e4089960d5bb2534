#include "reports/consul1.h"

#include <future>
#include <string>
#include <vector>

#include "reports/cent_sum.h"
#include "reports/preview_scan.h"
#include "reports/proposal_fields.h"
#include "reports/report_dialogue.h"
#include "runtime/form/get.h"
#include "runtime/text/format.h"

namespace lb::reports {
namespace {

constexpr std::string_view kAmount = "@E ###,###,###,###,###,###.##";

// One BDI group: its rate once a record has filled it.
struct Group {
  double BDINV = 0;
  int CONTBDI = 0;
};

// The three groups: the first three distinct rates in index order, by the
// three separate tests of each record. `known` holds every distinct rate of
// the file (when `all_known`), so that the walk stops once each has been met:
// later records can fill no group.
void collect_groups(table::WorkArea& area, const ProposalFields& f, Group g[3], const std::vector<RateSum>& known,
                    bool all_known) {
  std::vector<double> seen;
  for (; !area.eof(); area.skip(1)) {
    double BDIN = 0;
    (void)field_number(f.table().field_bytes(area.recno(), f.fields().bdin), BDIN);  // counted by the scan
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
    if (g[2].CONTBDI == 1) return;
    if (all_known) {
      bool met = false;
      for (double r : seen) met = met || r == BDIN;
      if (!met) seen.push_back(BDIN);
      if (seen.size() == known.size()) return;
    }
  }
}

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
  // The sums need no order, so they are taken while the index is built.
  const bool skip_deleted = rt.settings.deleted;
  std::future<PreviewSums> scan =
      std::async(std::launch::async, [&] { return scan_preview(fields.table(), fields.fields(), skip_deleted); });
  if (!index_report_proposal(rt)) {
    scan.wait();
    clear_report_areas(rt);
    return;
  }
  const PreviewSums sums = scan.get();

  Group g[3];
  collect_groups(rt.tables.area(), fields, g, sums.rates, !sums.untracked);
  double T[3];
  const PreviewSums* by_rate = &sums;
  PreviewSums group_sums;
  if (sums.untracked) {
    // More distinct rates than were tracked: the three group rates again.
    group_sums = scan_preview(fields.table(), fields.fields(), skip_deleted, {g[0].BDINV, g[1].BDINV, g[2].BDINV});
    by_rate = &group_sums;
  }
  for (int i = 0; i < 3; ++i) T[i] = by_rate->bdi_of(g[i].BDINV);
  // Every visible line's BDI amount counts, also that of a rate in no group.
  double TOTALSBDI = sums.sem_bdi.value();
  double TOTALBDI = sums.bdi.value();
  CentSum grand = sums.sem_bdi;
  grand.add(sums.bdi);
  double TOTALG = grand.value();

  rt.console.box(12, 19, 18, 72, 2);
  form::GetList gets;
  total_line(rt, gets, 13, "Total sem BDI    : ", TOTALSBDI);
  int LIN = 14;
  total_line(rt, gets, LIN, group_label(g[0].BDINV), T[0]);
  for (int i = 1; i < 3; ++i) {
    if (g[i].BDINV != 0) total_line(rt, gets, ++LIN, group_label(g[i].BDINV), T[i]);
  }
  total_line(rt, gets, ++LIN, "Total BDIs       : ", TOTALBDI);
  total_line(rt, gets, ++LIN, "Total Geral      : ", TOTALG);
  gets.kill();

  if (const std::string notice = unreadable_notice(sums.unreadable); !notice.empty()) {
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
