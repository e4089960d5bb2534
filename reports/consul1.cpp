#include "reports/consul1.h"

#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include "data/proposal.h"
#include "reports/cent_sum.h"
#include "reports/preview_scan.h"
#include "reports/proposal_fields.h"
#include "reports/report_dialogue.h"
#include "runtime/form/get.h"
#include "runtime/platform/exclusive_file.h"
#include "runtime/platform/files.h"
#include "runtime/platform/parallel_scan.h"
#include "runtime/table/dbf_codec.h"
#include "runtime/text/format.h"

namespace lb::reports {
namespace {

constexpr std::string_view kAmount = "@E ###,###,###,###,###,###.##";

// The three groups: the first three distinct rates in index order, by the
// three separate tests of each record, walking the index until all three
// are filled.
void collect_groups(table::WorkArea& area, const ProposalFields& f, BdiGroup g[3]) {
  for (; !area.eof() && g[2].CONTBDI == 0; area.skip(1)) {
    double BDIN = 0;
    (void)table::dbf::parse_number(f.table().field_bytes(area.recno(), f.fields().bdin), BDIN);  // counted by the scan
    take_rate(g, BDIN);
  }
}

// The same groups from the scan alone: only the first line of each distinct
// rate can fill a group, so the rates in the index order of their first
// lines decide.
void groups_from_scan(const ProposalFields& f, BdiGroup g[3], std::vector<RateSum> rates) {
  std::sort(rates.begin(), rates.end(), [&](const RateSum& a, const RateSum& b) {
    return before_in_index(f.table(), f.fields(), a.first_record, b.first_record);
  });
  for (const RateSum& rs : rates) take_rate(g, rs.rate);
}

// True when another program holds the index file, so that its build is
// refused at once. Asked before the build starts, which would otherwise
// find the file held by this very question.
bool index_held_elsewhere() {
  const std::string path = platform::resolve(std::string(data::kIndiceName) + ".ntx");
  if (path.empty()) return false;
  auto probe = platform::ExclusiveFile::open(path, platform::ExclusiveFile::Mode::ReadOnly, "DBCREATEINDEX");
  return !probe && probe.error().kind == ErrorKind::InUse;
}

// The report's index, built on another thread while the preview adds up;
// the main thread alone talks to the user, so a failure is reported when
// the thread has finished. An index another copy holds is refused at once,
// and that is told before any total is drawn; a later failure (a full disk)
// comes once the totals stand.
class BackgroundIndex {
 public:
  explicit BackgroundIndex(Runtime& rt)
      : rt_(rt), held_elsewhere_(index_held_elsewhere()), build_(platform::start_job([&rt] {
          return rt.tables.area().create_index(data::kIndiceName, data::kIndiceReportKey);
        })) {}
  bool held_elsewhere() const { return held_elsewhere_; }
  ~BackgroundIndex() {
    if (build_.valid()) build_.wait();
  }
  // Waits for the build; a failure goes to the default error handler, and
  // Retry builds again here. False when the user went on without it.
  bool finish() {
    if (!build_.valid()) return built_;
    const Status s = build_.get();
    built_ = s.ok() || (rt_.raise(s.error()) == ErrorAction::Retry && data::build_report_index(rt_).ok());
    return built_;
  }

 private:
  Runtime& rt_;
  bool held_elsewhere_;
  std::future<Status> build_;
  bool built_ = false;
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
  if (!open_report_proposal(rt, "CONSUL1")) return;
  ProposalFields fields(rt, "PREVIA");
  if (!fields.ok()) {
    clear_report_areas(rt);
    return;
  }
  // The sums need no order, so they are taken while the index is built.
  const bool skip_deleted = rt.settings.deleted;
  std::future<PreviewSums> scan =
      platform::start_job([&] { return scan_preview(fields.table(), fields.fields(), skip_deleted); });
  BackgroundIndex index(rt);
  const PreviewSums sums = scan.get();
  if (index.held_elsewhere()) (void)index.finish();  // the alert before any total

  BdiGroup g[3];
  double T[3];
  if (!sums.untracked) {
    groups_from_scan(fields, g, sums.rates);
    for (int i = 0; i < 3; ++i) T[i] = sums.bdi_of(g[i].BDINV);
  } else {
    // More distinct rates than the scan tracks: the groups from the index,
    // and the three group rates added up again.
    if (!index.finish()) {
      clear_report_areas(rt);
      return;
    }
    collect_groups(rt.tables.area(), fields, g);
    const PreviewSums again =
        scan_preview(fields.table(), fields.fields(), skip_deleted, {g[0].BDINV, g[1].BDINV, g[2].BDINV});
    for (int i = 0; i < 3; ++i) T[i] = again.bdi_of(g[i].BDINV);
  }
  // Every visible line's BDI amount counts, also that of a rate in no group.
  double TOTALSBDI = sums.sem_bdi.value();
  double TOTALBDI = sums.bdi.value();
  CentSum grand = sums.sem_bdi;
  grand.add(sums.bdi);
  double TOTALG = grand.value();

  rt.console.box(19, 0, 21, 79, 2);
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

  show_price_gaps(rt, 11, 10);
  rt.console.refresh();
  (void)index.finish();  // without it (Default), the totals stand all the same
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
