// Signals that stop price entry while it writes the proposal: during the
// rewrite of BDIN and during the propagation of a price. SIGINT, SIGTERM and
// SIGHUP end the run as a normal end closes the table (the independent
// checker accepts it, no temporary index file is left, status 128 plus the
// signal); after SIGKILL the next opening finishes the write from its redo
// record, and the table is one the checker accepts. In every case each
// record holds its old values or its new ones.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/settings.h"
#include "runtime/table/work_area.h"
#include "tests/e2e/journey.h"
#include "tests/interop/fixtures/external_tools.h"
#include "tests/interop/fixtures/fault_support.h"
#include "tests/support/scratch_dir.h"

namespace lb {
namespace {

using testing::Journey;

constexpr const char* kLines = "150000";
constexpr const char* kCode = "99.999.9999-9";  // on one line in three

enum class Moment { kRewrite, kPropagation };

struct Case {
  Moment moment;
  int signal;
};

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.moment == Moment::kRewrite ? "Rewrite" : "Propagation";
  return name + sigabbrev_np(info.param.signal);
}

// The checker's dump, one record a line ("recno|flag|values...").
std::vector<std::string> dump(const std::string& table) {
  const auto r = interop::run_command({interop::system_python(), interop::shared_tool("dbf_check.py"), table});
  EXPECT_EQ(r.status, 0) << "the checker refuses the table";
  return interop::lines_of(r.out);
}

// Dump columns of a generated table: recno, flag, ORCAMENTO, NORDEM,
// COMPOSICAO, UNIDADE, QUANTIDADE, VALOR, BDI, BDIN.
constexpr size_t kComposicao = 4, kValor = 7, kBdin = 9;

class EntrySignalTest : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    source_ = new testing::ScratchDir;
    const std::string table = source_->file("DP00015.DBF");
    const auto made = interop::run_command(
        {interop::built_tool("mkproposal"), table, "--generate", kLines, "--seed", "5", "--rates", "3"}, true);
    ASSERT_EQ(made.status, 0) << made.out;
    const auto spread = interop::run_command(
        {interop::system_python(), std::string(LUMBRAVE_SOURCE_DIR) + "/bench/entry/one_composition.py", table, "50000",
         kCode},
        true);
    ASSERT_EQ(spread.status, 0) << spread.out;
    original_ = new std::vector<std::string>(dump(table));
  }
  static void TearDownTestSuite() {
    delete source_;
    delete original_;
  }
  static testing::ScratchDir* source_;
  static std::vector<std::string>* original_;
};
testing::ScratchDir* EntrySignalTest::source_ = nullptr;
std::vector<std::string>* EntrySignalTest::original_ = nullptr;

TEST_P(EntrySignalTest, EveryRecordOldOrNewAndTheTableSound) {
  if (!testing::TmuxSession::available() || access(testing::built_program().c_str(), X_OK) != 0)
    GTEST_SKIP() << "tmux or the program is missing";
  ASSERT_FALSE(original_->empty());
  const Case c = GetParam();
  testing::ScratchDir dir;
  dir.write("DP00015.DBF", source_->read("DP00015.DBF"));
  Journey j(testing::terminal_kinds()[0], dir.path());
  ASSERT_TRUE(j.wait_for("ENTRADA DE PRECO NO ORCAMENTO")) << j.dump();
  j.keys({"E"});
  ASSERT_TRUE(j.wait_for("PROPOSTA :")) << j.dump();
  j.type("P00015");
  for (const char* rate : {"25.00", "22.50", "30.00"}) {
    ASSERT_TRUE(j.wait_for(std::string("Equivalente ao BDI ") + rate)) << j.dump();
    j.type("20");
    if (c.moment == Moment::kRewrite && std::strcmp(rate, "30.00") == 0) {
      j.key_now("Enter");
      ASSERT_TRUE(j.signal(c.signal));
    } else {
      j.keys({"Enter"});
    }
  }
  if (c.moment == Moment::kPropagation) {
    ASSERT_TRUE(j.wait_for("Composicao.:", 20)) << j.dump();
    j.type("9999999999");
    ASSERT_TRUE(j.wait_for("INCLUSAO DE VALORES")) << j.dump();
    j.keys({"Enter"});
    ASSERT_TRUE(j.wait_for("Preco....:")) << j.dump();
    j.type("123,45");
    j.keys({"Enter"});
    ASSERT_TRUE(j.wait_for("DADOS OK(S/N)?")) << j.dump();
    j.tmux().send_literal("S");
    ASSERT_TRUE(j.signal(c.signal));
  }
  if (c.signal == SIGKILL) {
    // The raw terminal is left as it was: wait for the process, not the shell's words.
    for (int i = 0; i < 200 && j.program_pid() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(j.program_pid(), -1) << "still running";
    // A write cut at a page boundary may leave a field half new until the
    // next opening finishes it from its redo record, as the program's does.
    Settings settings;
    settings.deleted = true;
    table::WorkArea area(settings, nullptr);
    ASSERT_TRUE(area.use("DP00015.DBF", dir.path()).ok());
    EXPECT_NE(area.interrupted_write().outcome, table::InterruptedWrite::Outcome::Mismatch);
    EXPECT_NE(area.interrupted_write().outcome, table::InterruptedWrite::Outcome::Damaged);
    ASSERT_TRUE(area.close().ok());
  } else {
    EXPECT_EQ(j.wait_exit(20), 128 + c.signal) << j.dump();
    EXPECT_TRUE(j.terminal_restored()) << j.dump();
    for (const std::string& name : interop::folder_names(dir.path()))
      EXPECT_TRUE(name == "DP00015.DBF" || name == "DP00015.ORIGINAL.DBF" || name == "CORES.MEM" ||
                  name == "compi.ntx" || name == "indice.ntx")
          << "left behind: " << name;
  }

  const std::vector<std::string> after = dump(dir.file("DP00015.DBF"));
  ASSERT_EQ(after.size(), original_->size());
  size_t changed = 0, wrong = 0;
  for (size_t i = 0; i < after.size(); ++i) {
    if (after[i] == (*original_)[i]) continue;
    auto expected = testing::record_cells((*original_)[i]);
    if (c.moment == Moment::kRewrite) {
      expected[kBdin] = "20.00";
    } else {
      expected[kBdin] = "20.00";  // written before the list opened
      if (expected[kComposicao] == kCode) {
        const auto now = testing::record_cells(after[i]);
        if (now.size() > kValor && now[kValor] == "123.45") expected[kValor] = "123.45";
      }
    }
    if (testing::record_cells(after[i]) == expected) {
      ++changed;
    } else if (wrong++ < 3) {
      ADD_FAILURE() << "record " << i + 1 << " holds neither its old nor its new values:\n"
                    << (*original_)[i] << "\n"
                    << after[i];
    }
  }
  EXPECT_EQ(wrong, 0u);
  RecordProperty("changed_records", static_cast<int>(changed));
}

INSTANTIATE_TEST_SUITE_P(Stops, EntrySignalTest,
                         ::testing::Values(Case{Moment::kRewrite, SIGINT}, Case{Moment::kRewrite, SIGTERM},
                                           Case{Moment::kRewrite, SIGHUP}, Case{Moment::kRewrite, SIGKILL},
                                           Case{Moment::kPropagation, SIGINT}, Case{Moment::kPropagation, SIGTERM},
                                           Case{Moment::kPropagation, SIGHUP}, Case{Moment::kPropagation, SIGKILL}),
                         case_name);

}  // namespace
}  // namespace lb
