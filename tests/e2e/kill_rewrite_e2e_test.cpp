// SIGKILL at random moments of the BDIN rewrite of a large proposal in the
// real program (128-byte records behind a 321-byte header, so that page
// boundaries fall inside BDIN). After each kill the next open makes the
// table whole: every record as a rewrite that was not killed leaves it, or,
// for a kill before the rewrite began, every record as it was.
// LUMBRAVE_KILLS and LUMBRAVE_KILL_LINES set the number of kills and the
// table's lines (scripts/kill_rewrite runs 30 kills at a million lines).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "runtime/core/settings.h"
#include "runtime/table/work_area.h"
#include "tests/e2e/journey.h"
#include "tests/interop/fixtures/external_tools.h"
#include "tests/support/scratch_dir.h"

namespace lb {
namespace {

using testing::Journey;
using Clock = std::chrono::steady_clock;

int from_env(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// The table's records (after its header) and its header length.
std::string records_of(const std::string& file) {
  if (file.size() < 12) return {};
  const size_t header = static_cast<uint8_t>(file[8]) | static_cast<size_t>(static_cast<uint8_t>(file[9])) << 8;
  return file.substr(header);
}

// ENTRADA, the proposal, an equivalent 3 below each rate asked (whole); the last
// Enter is left to the caller. False when a prompt did not come.
bool start_rewrite(Journey& j) {
  if (!j.wait_for("ENTRADA DE PRECO NO ORCAMENTO")) return false;
  j.keys({"E"});
  if (!j.wait_for("PROPOSTA :")) return false;
  j.type("M12305");
  for (int k = 0; k < 3; ++k) {
    // The k-th prompt on the window, and the rate it names.
    std::string prompt;
    for (int i = 0; i < 1000 && prompt.empty(); ++i) {
      const std::string window = j.dump();
      size_t at = std::string::npos;
      for (int n = 0, from = 0; n <= k; ++n, from = static_cast<int>(at) + 1) {
        at = window.find("Equivalente ao BDI ", static_cast<size_t>(from));
        if (at == std::string::npos) break;
      }
      if (at != std::string::npos && window.find('%', at) != std::string::npos) prompt = window.substr(at, 28);
      if (prompt.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (prompt.empty()) return false;
    const int rate = std::atoi(prompt.c_str() + 19);
    const std::string text = std::to_string(rate - 3);
    j.type(text);
    if (k < 2) j.keys({"Enter"});
  }
  return true;
}

TEST(KillDuringRewrite, TheNextOpenMakesEveryRecordNew) {
  if (!testing::TmuxSession::available() || access(testing::built_program().c_str(), X_OK) != 0)
    GTEST_SKIP() << "tmux or the program is missing";
  const int kills = from_env("LUMBRAVE_KILLS", 8);
  const std::string lines = std::to_string(from_env("LUMBRAVE_KILL_LINES", 300000));

  testing::ScratchDir source;
  const std::string table = source.file("DM12305.DBF");
  const auto made = interop::run_command({interop::built_tool("mkproposal"), table, "--generate", lines, "--seed", "7",
                                          "--rates", "3", "--quantidade", "12,2", "--valor", "11,2", "--extra",
                                          "DESCRICAO:C:63"},
                                         true);
  ASSERT_EQ(made.status, 0) << made.out;
  const std::string original = source.read("DM12305.DBF");
  ASSERT_EQ(static_cast<uint8_t>(original[8]) | static_cast<uint8_t>(original[9]) << 8, 321);
  ASSERT_EQ(static_cast<uint8_t>(original[10]), 128);

  // The rewrite not killed, and how long it takes to the next prompt.
  std::string expected;
  double rewrite_seconds = 0;
  {
    testing::ScratchDir dir;
    dir.write("DM12305.DBF", original);
    Journey j(testing::terminal_kinds()[0], dir.path());
    ASSERT_TRUE(start_rewrite(j)) << j.dump();
    j.key_now("Enter");
    const auto sent = Clock::now();
    ASSERT_TRUE(j.wait_for("Composicao.:", 30)) << j.dump();
    rewrite_seconds = std::chrono::duration<double>(Clock::now() - sent).count();
    j.keys({"Escape", "Escape", "Escape"});
    ASSERT_EQ(j.leave(), 0) << j.dump();
    expected = records_of(dir.read("DM12305.DBF"));
    ASSERT_FALSE(dir.exists("DM12305.DBF.refaz"));
  }
  ASSERT_NE(expected, records_of(original));

  std::mt19937 random(static_cast<unsigned>(std::random_device{}()));
  std::uniform_real_distribution<double> moment(0, 1.2 * rewrite_seconds);
  int completed = 0, before = 0, after = 0;
  for (int kill = 0; kill < kills; ++kill) {
    testing::ScratchDir dir;
    dir.write("DM12305.DBF", original);
    const double at = moment(random);
    {
      Journey j(testing::terminal_kinds()[0], dir.path());
      ASSERT_TRUE(start_rewrite(j)) << j.dump();
      const int pid = j.program_pid();
      ASSERT_GT(pid, 0);
      j.key_now("Enter");
      std::this_thread::sleep_for(std::chrono::duration<double>(at));
      ASSERT_EQ(::kill(pid, SIGKILL), 0);
      for (int i = 0; i < 200 && j.program_pid() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
      ASSERT_EQ(j.program_pid(), -1) << "still running";
    }
    Settings settings;
    settings.deleted = true;
    table::WorkArea area(settings, nullptr);
    ASSERT_TRUE(area.use("DM12305.DBF", dir.path()).ok());
    const auto outcome = area.interrupted_write().outcome;
    ASSERT_TRUE(area.close().ok());
    ASSERT_NE(outcome, table::InterruptedWrite::Outcome::Mismatch);
    ASSERT_NE(outcome, table::InterruptedWrite::Outcome::Damaged);
    const std::string now = records_of(dir.read("DM12305.DBF"));
    if (outcome == table::InterruptedWrite::Outcome::Completed) ++completed;
    if (now == expected) {
      ++after;
      continue;
    }
    ASSERT_NE(outcome, table::InterruptedWrite::Outcome::Completed) << "kill " << kill << " at " << at << " s";
    ASSERT_EQ(now, records_of(original)) << "kill " << kill << " at " << at
                                         << " s: neither the old table nor the new one";
    ++before;
  }
  RecordProperty("completed_at_open", completed);
  RecordProperty("killed_before_the_rewrite", before);
  std::cout << kills << " kills within " << 1.2 * rewrite_seconds << " s of the last Enter: " << completed
            << " completed at the next open, " << after - completed << " already whole, " << before
            << " before the rewrite began\n";
  if (kills >= 5) {
    EXPECT_GT(completed, 0) << "no kill fell inside the rewrite";
  }
}

}  // namespace
}  // namespace lb
