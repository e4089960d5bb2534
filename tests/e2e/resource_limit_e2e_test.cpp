// The real program under the system's limits. With a process limit no
// thread can be started: the preview, the listing and price entry do their
// work on the one thread and give what they give without the limit. Under a
// memory limit price entry runs out of memory after the rewrite: the alert
// says so, and the run ends with the rewrite in the file, the tables closed
// and the terminal restored.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/journey.h"
#include "tests/interop/fixtures/external_tools.h"
#include "tests/support/scratch_dir.h"

namespace lb {
namespace {

using testing::Journey;

const testing::TerminalKind& kXterm = testing::terminal_kinds()[0];

// Under RLIMIT_NPROC 1 not one more thread or process is given. The limit
// does not hold for root, so root runs the program as a user of its own,
// who has no other process.
std::string limit_user() {
  return std::to_string(40000 + ::getpid() % 20000);
}
std::string process_limit() {
  if (::geteuid() != 0) return "prlimit --nproc=1 ";
  const std::string id = limit_user();
  return "prlimit --nproc=1 setpriv --reuid=" + id + " --regid=" + id + " --clear-groups ";
}

// False when the user of process_limit() cannot run the built program: a
// folder above the build that only its owner may enter (mktemp -d makes one).
bool limit_user_runs_the_program() {
  if (::geteuid() != 0) return true;
  const std::string id = limit_user();
  return interop::run_command({"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "test", "-x",
                               testing::built_program()})
             .status == 0;
}

// A folder and files every user may write, for the program run as nobody.
void open_to_all(const testing::ScratchDir& dir) {
  ::chmod(dir.path().c_str(), 0777);
  ::chmod(dir.file("DP00050.DBF").c_str(), 0666);
}

// From the main menu: price entry of P00050, 20 typed for each of its three
// rates. False when a prompt did not come.
bool enter_equivalents(Journey& j) {
  j.keys({"E"});
  if (!j.wait_for("PROPOSTA :")) return false;
  j.type("P00050");
  for (const char* rate : {"25.00", "22.50", "30.00"}) {
    if (!j.wait_for(std::string("Equivalente ao BDI ") + rate, 20)) return false;
    j.type("20");
    j.keys({"Enter"});
  }
  return true;
}

enum class Operation { Preview, Listing, Entry };

// What one run leaves: the preview's totals, the listing, the table after
// its header's date.
struct Outcome {
  std::vector<std::string> totals;
  std::string document, table;
  int status = -1;
};

// 300,000 lines: every scan is split and the table is read in parts.
class ResourceLimits : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    source_ = new testing::ScratchDir;
    const auto made = interop::run_command({interop::built_tool("mkproposal"), source_->file("DP00050.DBF"),
                                            "--generate", "300000", "--seed", "3", "--rates", "3"},
                                           true);
    ASSERT_EQ(made.status, 0) << made.out;
  }
  static void TearDownTestSuite() { delete source_; }
  static testing::ScratchDir* source_;
};
testing::ScratchDir* ResourceLimits::source_ = nullptr;

TEST_F(ResourceLimits, WithNoThreadToBeHadEveryOperationGivesWhatThreadsGive) {
  if (!testing::can_run_journeys()) GTEST_SKIP() << "tmux or the program is missing";
  if (!limit_user_runs_the_program())
    GTEST_SKIP() << "another user cannot reach " << testing::built_program()
                 << " (a folder above it is open to its owner only), and root has no process limit";
  auto run = [&](Operation op, const std::string& launcher) {
    Outcome out;
    testing::ScratchDir dir;
    testing::FakeOpener opener;
    dir.write("DP00050.DBF", source_->read("DP00050.DBF"));
    open_to_all(dir);
    // The listing's threads are those of the print file and the scans, so
    // the listing is compared as relat1.DOC, without the PDF.
    Journey j(kXterm, dir.path(), "", opener.dir.path(),
              (op == Operation::Listing ? "LUMBRAVE_DOCUMENT=DOC " : "") + launcher);
    EXPECT_TRUE(j.wait_for("ENTRADA DE PRECO NO ORCAMENTO")) << j.dump();
    switch (op) {
      case Operation::Preview:
        EXPECT_TRUE(j.ask_proposal("P", "P00050")) << j.dump();
        EXPECT_TRUE(j.wait_for("APERTE UMA TECLA PRA SAIR", 20)) << j.dump();
        EXPECT_TRUE(j.locate_canvas());
        for (int r = 12; r <= 18; ++r) out.totals.push_back(j.row(r));
        j.keys({"Enter"});
        break;
      case Operation::Listing:
        EXPECT_TRUE(j.ask_proposal("R", "P00050")) << j.dump();
        EXPECT_TRUE(j.wait_for("Imprime <S> p/continuar...", 20)) << j.dump();
        j.type("S");
        if (!launcher.empty()) {
          // Under the limit no opener can be started either, and the program says so.
          EXPECT_TRUE(j.wait_for("Nenhum aplicativo abriu o documento", 30)) << j.dump();
          j.keys({"Enter"});
        }
        break;
      case Operation::Entry:
        EXPECT_TRUE(enter_equivalents(j)) << j.dump();
        EXPECT_TRUE(j.wait_for("Composicao.:", 20)) << j.dump();
        j.type("FIM");
        j.keys({"Enter"});
        break;
    }
    EXPECT_TRUE(j.wait_for("S A I R", 30)) << j.dump();
    out.status = j.leave();
    EXPECT_TRUE(j.terminal_restored()) << j.dump();
    out.document = dir.read("relat1.DOC");
    out.table = dir.read("DP00050.DBF").substr(4);
    return out;
  };
  for (Operation op : {Operation::Preview, Operation::Listing, Operation::Entry}) {
    SCOPED_TRACE(op == Operation::Preview ? "preview" : op == Operation::Listing ? "listing" : "entry");
    const Outcome threads = run(op, ""), limited = run(op, process_limit());
    EXPECT_EQ(limited.status, 0) << "exit status 134 is an abort";
    EXPECT_EQ(limited.totals, threads.totals);
    EXPECT_TRUE(limited.document == threads.document) << "the listing differs";
    EXPECT_TRUE(limited.table == threads.table) << "the table differs";
    if (op == Operation::Listing) {
      EXPECT_GT(threads.document.size(), size_t{1} << 20);
    }
  }
}

TEST_F(ResourceLimits, OutOfMemoryInPriceEntryIsToldAndTheRewriteKept) {
  if (!testing::can_run_journeys()) GTEST_SKIP() << "tmux or the program is missing";
  // A memory limit enough to open the table and rewrite it, not to build its
  // indexes as well. Where exactly that lies moves with the thread stacks and
  // the machine, so a few limits around it are tried: the first run that
  // runs out of memory after the whole rewrite is the case checked; every run
  // that runs out of memory at all must still end cleanly with a sound table.
  const std::string before = testing::checked_records(source_->file("DP00050.DBF"));
  const std::vector<std::string> old_lines = interop::lines_of(before);
  bool ran_out = false, rewrite_kept = false;
  for (int limit : {39000, 41000, 37000, 43000, 35000, 45000, 47000}) {
    SCOPED_TRACE("ulimit -v " + std::to_string(limit));
    testing::ScratchDir dir;
    dir.write("DP00050.DBF", source_->read("DP00050.DBF"));
    Journey j(kXterm, dir.path(), "", "", "ulimit -v " + std::to_string(limit) + " && ");
    if (!j.wait_for("ENTRADA DE PRECO NO ORCAMENTO") || !enter_equivalents(j)) continue;  // too little to start
    bool out_of_memory = false;
    for (int tries = 0; tries < 100 && !out_of_memory; ++tries) {
      out_of_memory = j.wait_for("Memória insuficiente", 0.2);
      if (!out_of_memory && j.wait_for("Composicao.:", 0.01)) break;  // enough memory for everything
    }
    if (!out_of_memory) continue;
    ran_out = true;
    EXPECT_TRUE(j.wait_for("Quit")) << j.dump();
    j.keys({"Enter"});
    EXPECT_EQ(j.wait_exit(20), 1) << j.dump();
    EXPECT_TRUE(j.terminal_restored()) << j.dump();
    EXPECT_TRUE(j.wait_for("lumbrave: Memória insuficiente: a operação foi interrompida")) << j.dump();
    const std::string records = testing::checked_records(dir.file("DP00050.DBF"));
    ASSERT_FALSE(records.empty()) << "the checker refuses the table";
    const std::vector<std::string> lines = interop::lines_of(records);
    ASSERT_EQ(lines.size(), old_lines.size());
    size_t visible = 0, rewritten = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      const auto cells = testing::record_cells(lines[i]);
      if (cells.size() < 2 || cells[1] != ".") continue;
      ++visible;
      if (cells.back() == "20.00") {
        ++rewritten;
      } else {
        EXPECT_EQ(lines[i], old_lines[i]) << "a record is neither as it was nor rewritten";
      }
    }
    EXPECT_GT(visible, 290000u);
    if (rewritten == visible) {
      rewrite_kept = true;
      break;
    }
  }
  EXPECT_TRUE(ran_out) << "no limit tried made price entry run out of memory";
  EXPECT_TRUE(rewrite_kept) << "the last batch of the rewrite is lost";
}

}  // namespace
}  // namespace lb
