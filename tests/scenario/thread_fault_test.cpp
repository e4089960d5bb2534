// The program when the system gives no thread or no memory. With no thread
// to be had (a process limit) every operation does its work on the calling
// thread and gives exactly what it gives with threads; a failure it has no
// handling of its own for (no memory, any other exception) is shown in the
// error alert, and the run ends with the tables closed as at a normal end.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/form/error_handler.h"
#include "runtime/keys/key_codes.h"
#include "runtime/platform/parallel_scan.h"
#include "runtime/platform/thread_start.h"
#include "tests/interop/fixtures/external_tools.h"
#include "tests/scenario/entry_rig.h"
#include "tests/scenario/report_fixture.h"
#include "tests/support/program_harness.h"
#include "tests/support/scratch_dir.h"

namespace lb {
namespace {

using platform::ThreadFault;
using testing::ProgramHarness;

const std::string kFile = "DP00050.DBF";

enum class Operation { Preview, Listing, Entry };

const char* name_of(Operation op) {
  return op == Operation::Preview ? "preview" : op == Operation::Listing ? "listing" : "entry";
}

// The generated proposals: one large enough for every scan to be split
// (and the table read in parts), one small.
class ThreadFaults : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tables_ = new testing::ScratchDir;
    for (const auto& [name, lines] : {std::pair{"large.DBF", "250000"}, std::pair{"small.DBF", "3000"}}) {
      const auto made = interop::run_command(
          {interop::built_tool("mkproposal"), tables_->file(name), "--generate", lines, "--seed", "3", "--rates", "3"},
          true);
      ASSERT_EQ(made.status, 0) << made.out;
    }
  }
  static void TearDownTestSuite() { delete tables_; }
  void TearDown() override { platform::clear_thread_faults(); }

  // Keys that run `op` on proposal P00050 up to its next wait: the preview's
  // totals, the listing's return to the menu, price entry's composition prompt.
  static void script(ProgramHarness& h, Operation op) {
    switch (op) {
      case Operation::Preview:
        testing::choose(h, 'P', "P00050");
        break;
      case Operation::Listing:
        testing::choose(h, 'R', "P00050");
        h.key('S');
        break;
      case Operation::Entry:
        h.key(keys::kEnter);
        h.type("P00050");
        for (int i = 0; i < 3; ++i) {
          h.type("20");
          h.key(keys::kEnter);
        }
        break;
    }
  }

  static testing::ScratchDir* tables_;
};
testing::ScratchDir* ThreadFaults::tables_ = nullptr;

// What an operation leaves: the screen, the table, the index files and the
// document handed to the opener.
struct Outcome {
  std::vector<std::string> screen;
  std::string table, compi, indice, document;
};

TEST_F(ThreadFaults, WithNoThreadToBeHadEveryOperationGivesWhatThreadsGive) {
  auto run = [&](Operation op, bool refused) {
    ProgramHarness h;
    h.dir().write(kFile, tables_->read("large.DBF"));
    Outcome out;
    h.rt().open_document = [&](const std::string& name) {
      out.document = h.dir().read(name);
      return platform::OpenResult{};
    };
    if (refused) platform::inject_thread_fault(ThreadFault::Refused);
    script(h, op);
    EXPECT_FALSE(h.run_main()) << "the program ended";
    platform::clear_thread_faults();
    for (int r = 0; r < console::kRows; ++r) out.screen.push_back(h.row(r));
    (void)h.rt().tables.close_all();
    out.table = h.dir().read(kFile);
    out.compi = h.dir().read("compi.ntx");
    out.indice = h.dir().read("indice.ntx");
    return out;
  };
  struct Case {
    Operation op;
    const char* shows;  // on the operation's next screen
  };
  for (const Case c : {Case{Operation::Preview, "Total sem BDI"}, Case{Operation::Listing, "EMITE RELATORIO"},
                       Case{Operation::Entry, "Composicao.:"}}) {
    const Operation op = c.op;
    SCOPED_TRACE(name_of(op));
    const Outcome threads = run(op, false), none = run(op, true);
    std::string screen;
    for (const std::string& row : threads.screen) screen += row + "\n";
    EXPECT_NE(screen.find(c.shows), std::string::npos) << screen;
    EXPECT_EQ(none.screen, threads.screen);
    EXPECT_TRUE(none.table == threads.table) << "the table differs";
    EXPECT_TRUE(none.compi == threads.compi) << "compi.ntx differs";
    EXPECT_TRUE(none.indice == threads.indice) << "indice.ntx differs";
    EXPECT_TRUE(none.document == threads.document) << "the listing differs";
    if (op == Operation::Listing) {
      EXPECT_GT(threads.document.size(), size_t{1} << 20) << "the writer thread had work";
    }
  }
}

// No memory in the middle of an operation, or a failure of no known kind:
// the alert names it, Quit ends the run with status 1, and the tables are
// closed as at a normal end, so a rewrite made before is in the file.
TEST_F(ThreadFaults, AFailureOfNoKnownKindIsShownAndTheTablesClosed) {
  struct Case {
    const char* name;
    Operation op;
    bool out_of_memory;  // else the document opener throws std::runtime_error
    const char* message;
  };
  const Case cases[] = {
      {"no memory for the preview's sums", Operation::Preview, true, "Memória insuficiente"},
      {"no memory for the indexes after the rewrite", Operation::Entry, true, "Memória insuficiente"},
      {"an exception from the opener", Operation::Listing, false, "Erro inesperado (falha de teste)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramHarness h;
    h.dir().write(kFile, tables_->read("small.DBF"));
    std::vector<std::string> shown;
    h.rt().error_handler = [&](const Error& e) {
      shown.push_back(e.message());
      return form::ask_error_action(h.rt(), e);
    };
    h.rt().open_document = [](const std::string&) -> platform::OpenResult {
      throw std::runtime_error("falha de teste");
    };
    if (c.out_of_memory) platform::inject_thread_fault(ThreadFault::OutOfMemory, 1);
    script(h, c.op);
    h.key(keys::kEnter);  // Quit, the alert's one choice
    ASSERT_TRUE(h.run_main()) << "the run did not end";
    platform::clear_thread_faults();
    EXPECT_EQ(h.exit_status(), 1);
    EXPECT_EQ(shown, std::vector<std::string>{c.message});
    ASSERT_EQ(h.rt().exit_notes.size(), 1u);
    EXPECT_EQ(h.rt().exit_notes[0], std::string(c.message) + ": a operação foi interrompida e as tabelas fechadas");
    EXPECT_FALSE(h.rt().tables.area().used()) << "a table is still open";
    if (c.op == Operation::Entry) {
      const std::string table = h.dir().read(kFile);
      const testing::ImageLayout layout = testing::image_layout(table);
      size_t rewritten = 0;
      for (uint32_t r = 1; r <= layout.count; ++r) {
        if (table[layout.header + (r - 1) * layout.record] == '*') continue;
        ASSERT_EQ(testing::field_text(table, r, "BDIN"), "20.00") << "record " << r;
        ++rewritten;
      }
      EXPECT_GT(rewritten, 2900u);
    }
  }
}

// Memory running out at any one thread start of a listing, the listing's
// own threads, the PDF's or the spreadsheet's: the run ends at the alert or
// goes on, and either way no print file is left behind, the device is back
// on the screen, and no PDF or spreadsheet older than relat1.DOC stands
// beside it.
TEST_F(ThreadFaults, NoMemoryAtAnyThreadStartOfAListingLeavesNothingHalfDone) {
  const std::string kDoc = "relat1.DOC", kPdf = "LISTAGEM_P00050.PDF", kXlsx = "LISTAGEM_P00050.XLSX";
  // Whether the fault injected with `skip` starts to pass was met: a start
  // that did not come leaves it to the next one.
  auto met = [](int skip) {
    for (int i = 0; i <= skip; ++i)
      if (platform::detail::take_thread_fault()) return false;
    return true;
  };
  int ended = 0;
  for (int skip = 0;; ++skip) {
    SCOPED_TRACE("thread start " + std::to_string(skip));
    ASSERT_LT(skip, 500) << "the fault is never passed by";
    ProgramHarness h;
    h.dir().write(kFile, tables_->read("small.DBF"));
    for (const std::string& name : {kDoc, kPdf, kXlsx}) h.dir().write(name, "older " + name);
    h.rt().open_document = [](const std::string&) { return platform::OpenResult{}; };
    platform::inject_thread_fault(ThreadFault::OutOfMemory, 1, skip);
    h.rt().error_handler = [](const Error&) { return ErrorAction::Quit; };
    script(h, Operation::Listing);
    if (h.run_main()) ++ended;
    const bool fault_met = met(skip);
    platform::clear_thread_faults();
    EXPECT_FALSE(h.dir().exists("relat1.TXT")) << "a print file is left";
    EXPECT_FALSE(h.rt().device.printing());
    EXPECT_TRUE(h.rt().settings.console);
    if (h.dir().read(kDoc) != "older " + kDoc) {
      for (const std::string& name : {kPdf, kXlsx})
        EXPECT_FALSE(h.dir().exists(name) && h.dir().read(name) == "older " + name) << name << " is older";
    }
    if (!fault_met) break;
  }
  EXPECT_GT(ended, 0) << "no start ended the run";
}

}  // namespace
}  // namespace lb
