// The preview run through the whole program: its screen (text and colours)
// for the group layouts, its grand total against the listing's, and the
// notice about numeric fields that hold no number.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "runtime/keys/key_codes.h"
#include "runtime/text/code_pages.h"
#include "runtime/text/cp437.h"
#include "tests/scenario/report_fixture.h"
#include "tests/support/other_process_lock.h"
#include "tests/support/program_harness.h"
#include "tests/support/screen_text.h"

namespace lb {
namespace {

using testing::budget_lines;
using testing::BudgetLine;
using testing::pad;
using testing::ProgramHarness;
using testing::rep;

const std::string kFile = "DA12345.DBF";
constexpr uint8_t kStd = 0x17;  // W/B
constexpr uint8_t kHi = 0x0F;   // W/N+

// An amount as the 26-character field shows it.
std::string amount(const std::string& digits) {
  return std::string(26 - digits.size(), ' ') + digits;
}

struct Line {
  std::string label;
  std::string value;  // e.g. "1.234,50"
};

// Runs the preview of `lines` and leaves the program at its key wait.
void preview(ProgramHarness& h, const std::vector<BudgetLine>& lines) {
  testing::write_proposal(h.dir().file(kFile), lines);
  testing::choose(h, 'P', "A12345");
  EXPECT_FALSE(h.run_main());
}

// Rows 12 to 18, columns 19 to 72: the box and the total lines over it.
void expect_totals(const ProgramHarness& h, const std::vector<Line>& lines) {
  std::vector<std::string> want(7);
  want[0] = "╔" + rep("═", 52) + "╗";
  for (int r = 1; r < 6; ++r) want[r] = "║" + rep(" ", 52) + "║";
  want[6] = "╚" + rep("═", 52) + "╝";
  for (size_t i = 0; i < lines.size(); ++i) {
    const int r = 1 + static_cast<int>(i);
    std::string row = pad(want[r], 54);
    row = testing::overlay(row, 1, lines[i].label);
    row = testing::overlay(row, 2 + static_cast<int>(lines[i].label.size()), amount(lines[i].value));
    want[r] = row;
  }
  for (int r = 0; r < 7; ++r) {
    EXPECT_EQ(h.text_at(12 + r, 19, 54), want[r]) << "row " << 12 + r;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    const int row = 13 + static_cast<int>(i);
    const int start = 20 + static_cast<int>(lines[i].label.size()) + 1;
    EXPECT_EQ(h.attr_at(row, 20), kStd) << "label of row " << row;
    EXPECT_EQ(h.attr_at(row, start - 1), kStd) << "the column between label and amount";
    for (int c = start; c < start + 26 && c < 80; ++c) EXPECT_EQ(h.attr_at(row, c), kHi) << row << "," << c;
  }
  EXPECT_EQ(h.text_at(20, 1, 25), "APERTE UMA TECLA PRA SAIR");
}

std::vector<BudgetLine> rates(const std::vector<double>& bdin) {
  std::vector<BudgetLine> out;
  for (size_t i = 0; i < bdin.size(); ++i) {
    auto l = budget_lines("A12345", "01", 1, static_cast<int>(i) + 1, 100, bdin[i])[0];
    l.quantidade = 1;
    out.push_back(l);
  }
  return out;
}

// Lines whose sequence numbers run against the record order, so that the
// index order is the reverse of the record order.
std::vector<BudgetLine> reversed(std::vector<BudgetLine> lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string nordem = std::to_string(lines.size() - i);
    lines[i].nordem = std::string(nordem.size() < 4 ? 4 - nordem.size() : 0, '0') + nordem;
  }
  return lines;
}

std::vector<BudgetLine> many_rates(int count) {
  std::vector<double> r;
  for (int i = 1; i <= count; ++i) r.push_back(i);
  return reversed(rates(r));
}

TEST(Preview, ScreenForEachGroupLayout) {
  struct Case {
    const char* name;
    std::vector<BudgetLine> lines;
    std::vector<Line> totals;
  };
  std::vector<BudgetLine> none = rates({10});
  none[0].deleted = true;
  const Case cases[] = {
      {"no visible record",
       none,
       {{"Total sem BDI    : ", "0,00"},
        {"Total BDI (0.00): ", "0,00"},
        {"Total BDIs       : ", "0,00"},
        {"Total Geral      : ", "0,00"}}},
      {"one group",
       rates({25.5, 25.5}),
       {{"Total sem BDI    : ", "200,00"},
        {"Total BDI (25.50): ", "51,00"},
        {"Total BDIs       : ", "51,00"},
        {"Total Geral      : ", "251,00"}}},
      {"two groups",
       rates({5, 100, 5}),
       {{"Total sem BDI    : ", "300,00"},
        {"Total BDI (5.00): ", "10,00"},
        {"Total BDI (100.00): ", "100,00"},
        {"Total BDIs       : ", "110,00"},
        {"Total Geral      : ", "410,00"}}},
      {"three groups",
       rates({25, 10, 30}),
       {{"Total sem BDI    : ", "300,00"},
        {"Total BDI (25.00): ", "25,00"},
        {"Total BDI (10.00): ", "10,00"},
        {"Total BDI (30.00): ", "30,00"},
        {"Total BDIs       : ", "65,00"},
        {"Total Geral      : ", "365,00"}}},
      {"zero rate in second place",
       rates({25, 0, 30}),
       {{"Total sem BDI    : ", "300,00"},
        {"Total BDI (25.00): ", "25,00"},
        {"Total BDI (30.00): ", "30,00"},
        {"Total BDIs       : ", "55,00"},
        {"Total Geral      : ", "355,00"}}},
      // A fourth rate has no line of its own, yet its BDI amount counts in
      // the two sums, as in the listing's grand total.
      {"fourth rate",
       rates({25, 10, 30, 40}),
       {{"Total sem BDI    : ", "400,00"},
        {"Total BDI (25.00): ", "25,00"},
        {"Total BDI (10.00): ", "10,00"},
        {"Total BDI (30.00): ", "30,00"},
        {"Total BDIs       : ", "105,00"},
        {"Total Geral      : ", "505,00"}}},
      // The groups follow the index order: records 30, 0, 25 are listed 25, 0, 30.
      {"groups in index order",
       reversed(rates({30, 0, 25})),
       {{"Total sem BDI    : ", "300,00"},
        {"Total BDI (25.00): ", "25,00"},
        {"Total BDI (30.00): ", "30,00"},
        {"Total BDIs       : ", "55,00"},
        {"Total Geral      : ", "355,00"}}},
      // More distinct rates than the sums keep apart: the index decides the
      // groups (70, 69 and 68 come first) and their amounts are added again.
      {"seventy rates",
       many_rates(70),
       {{"Total sem BDI    : ", "7.000,00"},
        {"Total BDI (70.00): ", "70,00"},
        {"Total BDI (69.00): ", "69,00"},
        {"Total BDI (68.00): ", "68,00"},
        {"Total BDIs       : ", "2.485,00"},
        {"Total Geral      : ", "9.485,00"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramHarness h;
    preview(h, c.lines);
    expect_totals(h, c.totals);  // with three groups the grand total covers the bottom edge
  }
}

TEST(Preview, KeyClearsItsAreasAndReturnsToTheMenu) {
  ProgramHarness h;
  testing::write_proposal(h.dir().file(kFile), rates({25}));
  testing::choose(h, 'P', "A12345");
  h.key('x');
  EXPECT_FALSE(h.run_main());
  EXPECT_NE(h.row(23).find("MOSTRA PREVIA DO ORCAMENTO"), std::string::npos);
  EXPECT_EQ(h.text_at(13, 20, 5), "░░░░░");
}

// Random proposals: the preview's grand total is the listing's, to the cent.
// Lines without a price above 0 are told above the totals while they stand.
TEST(Preview, LinesWithoutAPriceAreToldWithTheTotals) {
  ProgramHarness h;
  std::vector<BudgetLine> lines = budget_lines("A12345", "01", 3);
  lines[1].valor = 0;
  lines[2].valor = -1;
  preview(h, lines);
  const std::string told = "Atenção: 1 das 3 linhas sem preço; 1 com preço negativo";
  EXPECT_EQ(h.text_at(11, 10, static_cast<int>(text::utf8_chars(told).size())), told);
  EXPECT_EQ(h.text_at(20, 1, 25), "APERTE UMA TECLA PRA SAIR");

  ProgramHarness priced;
  preview(priced, budget_lines("A12345", "01", 3));
  EXPECT_EQ(priced.text_at(11, 0, 79), std::string(79, ' '));
}

TEST(Preview, GrandTotalEqualsTheListings) {
  std::mt19937_64 rng(11);
  for (int round = 0; round < 12; ++round) {
    std::vector<BudgetLine> lines;
    const int n = 1 + static_cast<int>(rng() % 120);
    const double rate_pool[] = {0, 12.5, 25.38, 30, 7.77, 100};
    for (int i = 0; i < n; ++i) {
      auto l = budget_lines(i % 3 ? "A12345" : "B00002", i % 2 ? "01" : "02", 1, i + 1)[0];
      l.quantidade = static_cast<double>(rng() % 1000000) / 100;
      l.valor = static_cast<double>(rng() % 10000000) / 100;
      l.bdin = rate_pool[rng() % 6];
      lines.push_back(l);
    }
    ProgramHarness h;
    h.rt().open_document = [](const std::string&) { return platform::OpenResult{}; };
    testing::write_proposal(h.dir().file(kFile), lines);
    testing::choose(h, 'R', "A12345");
    h.key('S');
    testing::choose(h, 'P', "A12345");
    EXPECT_FALSE(h.run_main());
    const std::string doc = h.dir().read("relat1.DOC");
    ASSERT_GE(doc.size(), 22u);
    std::string listing_total = doc.substr(doc.size() - 22);
    listing_total = listing_total.substr(listing_total.find_first_not_of(' '));
    const int total_row = 13 + 2 + (h.text_at(15, 20, 11) == "Total BDI (" ? 1 : 0) +
                          (h.text_at(16, 20, 11) == "Total BDI (" ? 1 : 0) + 1;
    EXPECT_EQ(h.text_at(total_row, 20, 19), "Total Geral      : ");
    EXPECT_EQ(h.text_at(total_row, 40, 26), amount(listing_total)) << "round " << round;
  }
}

// An index another copy of the program holds: the error alert comes before
// any total is drawn; Default then shows the totals taken without it.
TEST(Preview, IndexHeldElsewhereIsReportedBeforeTheTotals) {
  ProgramHarness h;
  testing::write_proposal(h.dir().file(kFile), rates({25, 25}));
  h.dir().write("indice.ntx", "");
  testing::OtherProcessHolding holder(h.dir().file("indice.ntx"), testing::LockKind::Both);
  ASSERT_TRUE(holder.held());
  std::vector<std::string> screens_at_alert;
  h.rt().error_handler = [&](const Error& e) {
    EXPECT_EQ(e.kind, ErrorKind::InUse) << e.message();
    screens_at_alert.push_back(h.screen().text());
    return ErrorAction::Default;
  };
  testing::choose(h, 'P', "A12345");
  EXPECT_FALSE(h.run_main());
  ASSERT_EQ(screens_at_alert.size(), 1u);
  EXPECT_EQ(screens_at_alert[0].find("Total"), std::string::npos) << screens_at_alert[0];
  EXPECT_EQ(h.text_at(13, 20, 19), "Total sem BDI    : ");
  EXPECT_EQ(h.text_at(13, 40, 26), amount("200,00"));
}

// A numeric field that holds no number counts as 0 and the user is told.
TEST(Preview, NumericFieldWithoutNumberIsCountedAsZeroAndTold) {
  for (char op : {'P', 'R'}) {
    SCOPED_TRACE(op);
    ProgramHarness h;
    h.rt().open_document = [](const std::string&) { return platform::OpenResult{}; };
    testing::write_proposal(h.dir().file(kFile), rates({25, 25, 25}));
    testing::patch_field(h.dir(), kFile, 2, testing::kValorOffset, "     12x4.00 ");
    testing::patch_field(h.dir(), kFile, 3, testing::kQuantidadeOffset, "**************");
    testing::choose(h, op, "A12345");
    if (op == 'R') h.key('S');
    EXPECT_FALSE(h.run_main());
    EXPECT_EQ(h.text_at(20, 3, 55), "2 campo(s) sem número contado(s) como 0 (registro 2)   ");
    if (op == 'P') {
      EXPECT_EQ(h.text_at(13, 40, 26), amount("100,00"));
    }
  }
}

// A header that counts fewer records than the file holds: on opening, the
// user is told on row 20 how many whole records stand beyond the count; after
// a key the row is as it was and the preview sums the counted records only
// (the same as a file of just those). The file is not changed.
TEST(Preview, RecordsBeyondTheHeaderCountAreToldOnOpening) {
  for (const uint8_t count : {3, 0}) {
    SCOPED_TRACE(static_cast<int>(count));
    const std::vector<BudgetLine> lines = rates({25, 20, 15, 10});
    auto with_count = [&](ProgramHarness& h) {
      testing::write_proposal(h.dir().file(kFile), lines);
      std::string bytes = h.dir().read(kFile);
      bytes[4] = static_cast<char>(count);
      h.dir().write(kFile, bytes);
      return bytes;
    };
    const std::string told = "DA12345.DBF: " + std::to_string(4 - count) + " registro(s) além dos " +
                             std::to_string(count) + " do cabeçalho não lido(s)";
    ProgramHarness told_only;
    with_count(told_only);
    testing::choose(told_only, 'P', "A12345");
    EXPECT_FALSE(told_only.run_main());
    EXPECT_EQ(told_only.text_at(20, 3, static_cast<int>(text::utf8_chars(told).size())), told);

    ProgramHarness h;
    const std::string bytes = with_count(h);
    testing::choose(h, 'P', "A12345");
    h.key(keys::kEnter);
    EXPECT_FALSE(h.run_main());
    ProgramHarness counted;
    preview(counted, std::vector<BudgetLine>(lines.begin(), lines.begin() + count));
    for (int r = 10; r < 25; ++r) EXPECT_EQ(h.row(r), counted.row(r)) << "row " << r;
    (void)h.rt().tables.close_all();
    EXPECT_EQ(h.dir().read(kFile), bytes) << "the file was changed";
  }
}

}  // namespace
}  // namespace lb
