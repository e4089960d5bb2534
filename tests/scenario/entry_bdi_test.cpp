// Price entry up to the composition prompt: the proposal screen and its
// exits, the BDI groups and their equivalence prompts, the check against the
// agency's rate, the rewrite of BDIN (an empty group takes part in none) and
// what a new cycle offers. The table's bytes are compared after each run.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "runtime/platform/file_writes.h"
#include "runtime/table/dbf_table.h"
#include "tests/scenario/entry_rig.h"
#include "tests/support/other_process_lock.h"
#include "tests/support/screen_text.h"

namespace lb {
namespace {

using testing::Changes;
using testing::EntryRig;
using testing::Line;
using testing::rep;
namespace k = keys;

constexpr uint8_t kStd = 0x0B;  // bg+/N+
constexpr uint8_t kHi = 0x6F;   // W+/GR

Line line(const std::string& orcamento, const std::string& composicao, const std::string& bdi,
          const std::string& bdin = "0.00") {
  Line l;
  l.orcamento = orcamento;
  l.composicao = composicao;
  l.bdi = bdi;
  l.bdin = bdin;
  return l;
}

TEST(PriceEntryScreen, ProposalScreenColoursAndFirstPrompt) {
  EntryRig h;
  h.proposal("DA12305.DBF", {line("A12305", "01.001.0001-1", "25.00")});
  h.key(k::kEnter);
  h.run();
  EXPECT_EQ(h.row(0), "╔" + rep("═", 78) + "╗");
  EXPECT_EQ(h.row(1), "║" + rep("░", 30) + "ALTERACAO DE PROPOSTA  " + rep("░", 25) + "║");
  EXPECT_EQ(h.text_at(2, 26, 53), "╔" + rep("═", 51) + "╗");
  EXPECT_EQ(h.text_at(3, 25, 22), "░║PROPOSTA :░    /  ░░") << "the box's inside keeps the fill";
  EXPECT_EQ(h.text_at(14, 26, 53), "╚" + rep("═", 51) + "╝");
  EXPECT_EQ(h.row(24), "╚" + rep("═", 78) + "╝");
  EXPECT_EQ(h.attr_at(1, 31), kStd);
  EXPECT_EQ(h.attr_at(3, 37), kStd);
  EXPECT_EQ(h.attr_at(3, 38), kHi);
  EXPECT_EQ(h.attr_at(3, 44), kHi);
  EXPECT_EQ(h.attr_at(3, 45), kStd);
  EXPECT_TRUE(h.rt().settings.deleted);
}

TEST(PriceEntryScreen, MonochromeColours) {
  EntryRig h(false);
  h.key(k::kEnter);
  h.run();
  EXPECT_EQ(h.rt().console.color_string(), "W/r,N/W");
}

// The equivalence prompts, one per group asked, and the composition prompts
// two and four rows below the last; the field is as wide as "@E ###.##".
TEST(PriceEntryBdi, PromptRowsFollowTheGroups) {
  struct Case {
    std::vector<std::string> rates;  // BDI of each line, in record order
    std::vector<std::string> asked;  // rate texts, rows 5, 7, 9
    std::string bdi_width = "6,2";
  };
  const std::vector<Case> cases = {
      {{"25.00", "25.00"}, {"25.00"}},
      {{"25"}, {"25"}, "3,0"},
      {{"25.00", "22.50", "25.00", "30.00"}, {"25.00", "22.50", "30.00"}},
      {{"25.00", "22.50", "30.00", "18.00", "27.35"}, {"25.00", "22.50", "30.00"}},
      {{"0.00"}, {"0.00"}},
      {{"25.00", "0.00"}, {"25.00"}},  // group 2 has rate 0 and is not asked
      {{"0.00", "25.00"}, {"0.00", "25.00"}},
  };
  for (const Case& c : cases) {
    EntryRig h;
    std::vector<Line> lines;
    for (const std::string& r : c.rates) lines.push_back(line("A12305", "01.001.0001-1", r));
    h.proposal("DA12305.DBF", lines, {"--bdi", c.bdi_width});
    h.open("A12305");
    for (size_t i = 0; i < c.asked.size(); ++i) h.key(k::kEnter);
    h.run();
    int row = 5;
    for (const std::string& rate : c.asked) {
      const std::string prompt = "Equivalente ao BDI " + rate + "% : ";
      EXPECT_EQ(h.text_at(row, 27, static_cast<int>(prompt.size())), prompt) << c.rates.size();
      EXPECT_EQ(h.text_at(row, 27 + static_cast<int>(prompt.size()) + 1, 6), "  0,00");
      EXPECT_EQ(h.attr_at(row, 27 + static_cast<int>(prompt.size()) + 1), kHi);
      row += 2;
    }
    EXPECT_EQ(h.text_at(row, 27, 31), "ENTRE ITEM A ALTERAR   (OU FIM)") << c.asked.size();
    EXPECT_EQ(h.text_at(row + 2, 27, 27), "Composicao.: ░  .   .    - ") << c.asked.size();
    EXPECT_EQ(h.attr_at(row + 2, 41), kHi);
  }
}

// What the rewrite leaves in BDIN, by record, for the typed equivalents.
TEST(PriceEntryBdi, RewriteByGroup) {
  struct Case {
    const char* what;
    std::vector<Line> lines;
    std::vector<std::string> typed;  // one per prompt
    std::vector<std::string> bdin;   // BDIN of each record afterwards
  };
  const std::vector<Case> cases = {
      {"one rate",
       {line("A12305", "01.001.0001-1", "25.00"), line("A12305", "01.002.0001-1", "25.00")},
       {"20"},
       {"20.00", "20.00"}},
      {"three rates",
       {line("A", "01.001.0001-1", "25.00"), line("A", "01.001.0001-1", "22.50"), line("A", "01.001.0001-1", "30.00"),
        line("A", "01.001.0001-1", "22.50")},
       {"20", "21", "-3"},
       {"20.00", "21.00", "-3.00", "21.00"}},
      {"a fourth rate keeps its BDIN",
       {line("A", "01.001.0001-1", "25.00"), line("A", "01.001.0001-1", "22.50"), line("A", "01.001.0001-1", "30.00"),
        line("A", "01.001.0001-1", "18.00", "7.00")},
       {"20", "21", "22"},
       {"20.00", "21.00", "22.00", "7.00"}},
      // Groups 1 (25) and 2 (rate 0, not asked, offering the stored 3.00)
      // are filled; the empty group 3 rewrites nothing.
      {"rates 25 then 0",
       {line("A", "01.001.0001-1", "25.00"), line("A", "01.001.0001-1", "0.00", "3.00"),
        line("A", "01.001.0001-1", "0.00", "3.00")},
       {"20"},
       {"20.00", "3.00", "3.00"}},
      {"only rate 0 takes the typed negative equivalent",
       {line("A", "01.001.0001-1", "0.00"), line("A", "01.002.0001-1", "0.00", "5.00")},
       {"-2"},
       {"-2.00", "-2.00"}},
      {"an equivalent equal to the rate", {line("A", "01.001.0001-1", "25.00")}, {"25"}, {"25.00"}},
  };
  for (const Case& c : cases) {
    EntryRig h;
    h.proposal("DA12305.DBF", c.lines);
    h.open("A12305");
    for (const std::string& t : c.typed) h.number(t);
    h.key(k::kEsc);  // composition: goes on like Enter, to the list
    h.key(k::kEsc);  // list: back to the proposal prompt
    h.key(k::kEsc);  // proposal prompt: leaves price entry
    h.run();
    Changes want;
    for (size_t r = 0; r < c.bdin.size(); ++r) {
      EXPECT_EQ(h.field(static_cast<uint32_t>(r + 1), "BDIN"), c.bdin[r]) << c.what << ", record " << r + 1;
      if (testing::field_text(h.before(), static_cast<uint32_t>(r + 1), "BDIN") != c.bdin[r])
        want.insert({static_cast<uint32_t>(r + 1), "BDIN"});
    }
    EXPECT_EQ(h.changes(), want) << c.what;
  }
}

// "-" makes the typed equivalent negative; it is below every rate.
TEST(PriceEntryBdi, EquivalentAboveTheRateStartsANewCycleWithNothingWritten) {
  EntryRig h;
  h.proposal("DA12305.DBF", {line("A12305", "01.001.0001-1", "25.00"), line("A12305", "01.001.0001-1", "22.50")});
  h.open("A12305");
  h.number("20");
  h.type("22,51");  // the last position typed ends the field
  h.run();
  EXPECT_EQ(h.text_at(23, 3, 19), "B.D.I. Invalido!!!!");
  EXPECT_EQ(h.text_at(7, 56, 6), " 22,51") << "the number is still in its field";
  EXPECT_TRUE(h.changes().empty());

  EntryRig again;
  again.proposal("DA12305.DBF", {line("A12305", "01.001.0001-1", "25.00")});
  again.open("A12305");
  again.type("25,01");
  again.key('x');  // any key: a new cycle at the proposal prompt
  again.key(k::kEnter);
  again.run();
  EXPECT_EQ(again.text_at(23, 3, 19), "░░░░░░░░░░░░░░░░░░░") << "the screen was drawn again";
  EXPECT_EQ(again.text_at(5, 27, 35), "Equivalente ao BDI 25.00% : ░  0,00")
      << "the same file again, the typed rate lost";
  EXPECT_TRUE(again.changes().empty());
}

// Esc on an equivalence keeps the value shown and goes on; the check still
// applies.
TEST(PriceEntryBdi, EscOnAnEquivalenceKeepsTheShownValue) {
  EntryRig h;
  h.proposal("DA12305.DBF", {line("A12305", "01.001.0001-1", "25.00", "30.00")});
  h.open("A12305");
  h.type("12");
  h.key(k::kEsc);
  h.run();
  EXPECT_EQ(h.text_at(5, 56, 6), " 30,00");
  EXPECT_EQ(h.text_at(23, 3, 19), "B.D.I. Invalido!!!!") << "30 is above 25";
  EXPECT_TRUE(h.changes().empty());
}

// Leaving the item list reopens the same proposal: the prompts offer the
// stored equivalents.
TEST(PriceEntryBdi, ANewCycleOffersTheStoredEquivalents) {
  EntryRig h;
  h.proposal("DA12305.DBF", {line("A12305", "01.001.0001-1", "25.00"), line("A12305", "01.001.0001-1", "30.00")});
  h.open("A12305");
  h.number("20");
  h.number("-1,5");
  h.key(k::kEnter);  // composition
  h.key(k::kEsc);    // list
  h.key(k::kEnter);  // the proposal prompt shows the last number
  h.key(k::kEnter);  // the first equivalence as offered
  h.run();
  EXPECT_EQ(h.text_at(3, 38, 7), "A123/05");
  EXPECT_EQ(h.text_at(5, 56, 6), " 20,00");
  EXPECT_EQ(h.text_at(7, 56, 6), " -1,50");
  EXPECT_EQ(h.changes(), (Changes{{1, "BDIN"}, {2, "BDIN"}}));
}

// A file without visible records: one prompt of rate 0 with 0,00; a value
// above 0 is refused; nothing is written.
TEST(PriceEntryBdi, FileWithoutVisibleRecords) {
  for (bool all_deleted : {false, true}) {
    EntryRig h;
    std::vector<Line> lines;
    if (all_deleted) lines = {line("*A12305", "01.001.0001-1", "25.00"), line("*A12305", "01.002.0001-1", "25.00")};
    h.proposal("DA12305.DBF", lines);
    h.open("A12305");
    h.number("1");
    h.run();
    EXPECT_EQ(h.text_at(5, 27, 31), "Equivalente ao BDI 0% : ░  1,00") << all_deleted;
    EXPECT_EQ(h.text_at(23, 3, 19), "B.D.I. Invalido!!!!") << all_deleted;
    EXPECT_TRUE(h.changes().empty());
  }
}

TEST(PriceEntryExits, EscOrABlankNumberLeavesAndClearsTheScreen) {
  for (bool esc : {true, false}) {
    EntryRig h;
    h.proposal("DA12305.DBF", {line("A12305", "01.001.0001-1", "25.00")});
    h.key(k::kEnter);
    if (esc) {
      h.type("A1");
      h.key(k::kEsc);
    } else {
      h.key(k::kEnter);
    }
    h.run();
    // Back at the main menu, drawn in price entry's colours.
    EXPECT_EQ(h.text_at(23, 1, 9), "MENSAGEM:") << esc;
    EXPECT_EQ(h.attr_at(23, 1), kStd);
    EXPECT_FALSE(h.rt().tables.area().used());
    EXPECT_EQ(h.rt().tables.current(), 1);
    EXPECT_FALSE(h.dir().exists("compi.ntx")) << "nothing was opened";
    EXPECT_TRUE(h.changes().empty());
  }
}

TEST(PriceEntryExits, MissingFileAndFileInUse) {
  {
    EntryRig h;
    h.proposal("DA12305.DBF", {line("A12305", "01.001.0001-1", "25.00")});
    h.open("A12306");
    h.run();
    EXPECT_EQ(h.text_at(20, 3, 37), "Arquivo de Proposta Inexistente!!!!!!");
  }
  {
    EntryRig h;
    h.proposal("DA12305.DBF", {line("A12305", "01.001.0001-1", "25.00")});
    testing::OtherProcessHolding holder(h.dir().file("DA12305.DBF"), testing::LockKind::Both);
    ASSERT_TRUE(holder.held());
    h.open("A12305");
    h.key('N');  // "Arquivo sendo usado. Repete (S/N)? "
    h.run();
    EXPECT_EQ(h.text_at(20, 3, 28), "Arquivo de sendo usado!!!!!!");
    EXPECT_EQ(h.text_at(23, 10, 50), std::string(50, ' '));
  }
}

// A table without the proposal's fields is told in the error alert; Default
// returns to the main menu with nothing written.
TEST(PriceEntryExits, TableWithoutTheProposalFields) {
  EntryRig h;
  h.proposal("DA12305.DBF", {line("A12305", "01.001.0001-1", "25.00")});
  {
    using table::FieldType;
    auto t = table::DbfTable::create(h.dir().file("DA12306.DBF"),
                                     {{"ORCAMENTO", FieldType::Character, 6, 0, 0},
                                      {"COMPOSICAO", FieldType::Character, 13, 0, 0},
                                      {"BDI", FieldType::Numeric, 6, 2, 0},
                                      {"BDIN", FieldType::Character, 6, 0, 0}},
                                     std::tm{});
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->append({std::string("A12306"), std::string("01.001.0001-1"), Number{25, 6, 2}, std::string("x")}));
    ASSERT_TRUE(t->close());
  }
  const std::string before = h.dir().read("DA12306.DBF");
  h.open("A12306");
  h.run();
  EXPECT_NE(h.terminal().shown().text().find("UNIDADE"), std::string::npos) << h.terminal().shown().text();
  EntryRig d;
  d.dir().write("DA12306.DBF", before);
  d.open("A12306");
  d.key('D');
  d.run();
  EXPECT_EQ(d.text_at(23, 1, 9), "MENSAGEM:");
  EXPECT_FALSE(d.rt().tables.area().used());
  EXPECT_EQ(d.dir().read("DA12306.DBF"), before);
}

// A BDI field that holds no number: the user is told, the record joins no
// group and keeps its BDIN; the other records are rewritten.
TEST(PriceEntryBdi, UnreadableRateIsToldAndItsRecordKept) {
  EntryRig h;
  h.proposal("DA12305.DBF", {line("A12305", "01.001.0001-1", "25.00"), line("A12305", "01.002.0001-1", "25.00", "4.00"),
                             line("A12305", "01.003.0001-1", "25.00")});
  std::string bytes = h.before();
  const testing::ImageLayout l = testing::image_layout(bytes);
  for (const testing::ImageField& f : l.fields)
    if (f.name == "BDI") bytes.replace(l.header + l.record + f.offset, f.width, "  x.5 ");
  h.replace_table(bytes);
  {
    EntryRig told;
    told.proposal("DA12305.DBF", {});
    told.replace_table(bytes);
    told.open("A12305");
    told.run();
    EXPECT_EQ(told.text_at(20, 3, 69), "1 campo(s) sem número (registro 2): BDI ilegível fica fora dos grupos");
  }
  h.open("A12305");
  h.key('x');
  h.number("20");
  h.key(k::kEsc);
  h.key(k::kEsc);
  h.key(k::kEsc);
  h.run();
  EXPECT_EQ(h.changes(), (Changes{{1, "BDIN"}, {3, "BDIN"}}));
}

// A batch of the BDIN rewrite that cannot be written (a full disk): Retry
// in the error alert writes it again and the rewrite goes on to the
// composition prompt, every record rewritten; it does not start a new cycle.
TEST(PriceEntryBdi, RetryAfterAFailedRewriteWriteWritesAgain) {
  EntryRig h;
  // More records than one batch of the rewrite holds, all of rate 25.00.
  const auto made = interop::run_command(
      {interop::built_tool("mkproposal"), h.dir().file("DA12305.DBF"), "--generate", "100000", "--rates", "1"}, true);
  ASSERT_EQ(made.status, 0) << made.out;
  std::vector<Error> alerts;
  h.rt().error_handler = [&](const Error& e) {
    alerts.push_back(e);
    return ErrorAction::Retry;
  };
  constexpr int kFillDisk = -1;
  // The disk fills for the rewrite, on this thread; the index builds write on threads of their own meanwhile.
  h.rt().keyboard.set_hot_key(kFillDisk, [](const keys::HotKeyContext&) {
    platform::inject_file_fault(platform::FileFault::Write, ENOSPC, 1, 0, 0, platform::FaultThread::This);
  });
  h.open("A12305");
  h.key(kFillDisk);
  h.number("20");
  h.run();
  platform::clear_file_faults();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].kind, ErrorKind::Write);
  EXPECT_EQ(h.text_at(9, 27, 12), "Composicao.:") << "not at the composition prompt";
  (void)h.rt().tables.close_all();
  const std::string after = h.dir().read("DA12305.DBF");
  const uint32_t records = static_cast<uint32_t>(testing::image_layout(after).count);
  ASSERT_EQ(records, 100000u);
  for (uint32_t r : {1u, records / 2, records}) EXPECT_EQ(testing::field_text(after, r, "BDIN"), "20.00") << r;
}

}  // namespace
}  // namespace lb
