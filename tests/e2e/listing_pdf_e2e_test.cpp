// The listing's PDF in the real program in a real terminal, where it can go
// wrong: Ctrl+C while the listing is written, a stop signal while the PDF is
// written (its progress line on the screen first), and a disk that fills
// while the PDF is written. No half-written file stays under any name; the
// proposal is left as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>

#include "tests/e2e/journey.h"
#include "tests/interop/fixtures/external_tools.h"
#include "tests/interop/fixtures/fault_support.h"
#include "tests/support/scratch_dir.h"

namespace lb {
namespace {

using testing::Journey;
using testing::TerminalKind;

const TerminalKind kXterm{"Xterm80x25", 80, 25, "xterm-256color", false};
const std::set<std::string> kAfterListing = {"DP00070.DBF", "CORES.MEM", "indice.ntx", "relat1.DOC"};

bool can_run() {
  return testing::TmuxSession::available() && access(testing::built_program().c_str(), X_OK) == 0;
}

// A generated proposal P00070 of `records` lines in `dir`.
void make_proposal(const std::string& dir, int records) {
  const auto made = interop::run_command(
      {interop::built_tool("mkproposal"), dir + "/DP00070.DBF", "--generate", std::to_string(records), "--seed", "7"},
      true);
  ASSERT_EQ(made.status, 0) << made.out;
}

// From the main menu: R, proposal P00070, S at the confirmation.
void start_listing(Journey& j) {
  ASSERT_TRUE(j.wait_for("ENTRADA DE PRECO NO ORCAMENTO")) << j.dump();
  ASSERT_TRUE(j.ask_proposal("R", "P00070")) << j.dump();
  ASSERT_TRUE(j.wait_for("Imprime <S> p/continuar...", 30)) << j.dump();
  j.type("S");
}

// relat1.DOC is a whole listing: it ends with the grand total.
bool whole_listing(const std::string& doc) {
  return doc.size() > 49 && doc.rfind("TOTAL GERAL :") == doc.size() - 49;
}

// Ctrl+C while a listing of a million lines is written: the half print file
// is removed and the previous relat1.DOC stays as it was. (Should the stop
// come only after the listing, while its PDF is written, relat1.DOC is the
// whole new listing; either way nothing half written stays.)
TEST(ListingPdfEndToEnd, CtrlCWhileTheListingIsWrittenLeavesNoHalfPrintFile) {
  if (!can_run()) GTEST_SKIP() << "tmux or the program is missing";
  testing::ScratchDir dir;
  make_proposal(dir.path(), 1000000);
  const std::string table = dir.read("DP00070.DBF");
  dir.write("relat1.DOC", "previous listing");
  testing::FakeOpener opener;
  Journey j(kXterm, dir.path(), "", opener.dir.path());
  ASSERT_NO_FATAL_FAILURE(start_listing(j));
  ASSERT_TRUE(j.catch_sight_of("Aguarde...Gerando Relatorio", 5)) << j.dump();
  j.key_now("C-c");
  EXPECT_EQ(j.wait_exit(30), 128 + SIGINT) << j.dump();
  EXPECT_TRUE(j.terminal_restored()) << j.dump();
  EXPECT_EQ(interop::folder_names(dir.path()), kAfterListing);
  const std::string doc = dir.read("relat1.DOC");
  EXPECT_TRUE(doc == "previous listing" || whole_listing(doc)) << "relat1.DOC is neither the old nor a whole listing";
  if (doc == "previous listing") std::printf("the stop came while the listing was written\n");
  EXPECT_FALSE(interop::path_exists(opener.dir.file("args"))) << "a document was handed over";
  EXPECT_EQ(dir.read("DP00070.DBF").substr(4), table.substr(4)) << "the listing changed the proposal";
}

// SIGTERM while the PDF of a long listing is written, once its progress is
// on the screen: the run ends with 128 + the signal, relat1.DOC is the whole
// listing, no PDF and no temporary file stay, nothing is handed over. The
// program runs on one core, where the PDF of a million lines takes seconds
// (on all of them it takes a fraction of one).
TEST(ListingPdfEndToEnd, StopWhileThePdfIsWrittenLeavesNoPdf) {
  if (!can_run()) GTEST_SKIP() << "tmux or the program is missing";
  if (interop::run_command({"sh", "-c", "command -v taskset"}).status != 0) GTEST_SKIP() << "taskset is missing";
  testing::ScratchDir dir;
  make_proposal(dir.path(), 1000000);
  testing::FakeOpener opener;
  Journey j(kXterm, dir.path(), "", opener.dir.path(), "taskset -c 0 ");
  ASSERT_NO_FATAL_FAILURE(start_listing(j));
  // The spreadsheet of a million lines comes first, on one core some 20 s.
  ASSERT_TRUE(j.wait_for("Gerando PDF: página", 150)) << j.dump();
  const std::string line = j.text_at(20, 34, 40);
  long page = 0, pages = 0;
  EXPECT_EQ(std::sscanf(line.c_str(), "Gerando PDF: página %ld de %ld", &page, &pages), 2) << line;
  EXPECT_GT(pages, 5000);
  ASSERT_TRUE(j.signal(SIGTERM));
  EXPECT_EQ(j.wait_exit(30), 128 + SIGTERM) << j.dump();
  EXPECT_TRUE(j.terminal_restored()) << j.dump();
  // The spreadsheet was put in place before relat1.DOC.
  std::set<std::string> after = kAfterListing;
  after.insert("LISTAGEM_P00070.XLSX");
  EXPECT_EQ(interop::folder_names(dir.path()), after);
  EXPECT_TRUE(whole_listing(dir.read("relat1.DOC")));
  EXPECT_FALSE(interop::path_exists(opener.dir.file("args"))) << "a document was handed over";
}

// The disk fills while the PDF is written: relat1.DOC, which fitted, is
// handed over, row 20 says why there is no PDF, and no temporary file stays.
// The disk is a small tmpfs with room for the listing and half its PDF,
// sized from a first run in an ordinary folder.
TEST(ListingPdfEndToEnd, DiskFullWhileThePdfIsWritten) {
  if (!can_run()) GTEST_SKIP() << "tmux or the program is missing";
  if (::geteuid() != 0) GTEST_SKIP() << "only root can mount the small tmpfs that plays the full disk";
  auto run_listing = [](const std::string& folder, const testing::FakeOpener& opener, bool full) {
    Journey j(kXterm, folder, "", opener.dir.path());
    ASSERT_NO_FATAL_FAILURE(start_listing(j));
    if (full) {
      ASSERT_TRUE(j.wait_for("Sem PDF (disco cheio): a listagem está em relat1.DOC", 20)) << j.dump();
      j.keys({"Enter"});
    }
    ASSERT_TRUE(j.wait_for("MENSAGEM:", 20)) << j.dump();
    EXPECT_EQ(j.leave(), 0) << j.dump();
  };
  auto pages_4k = [](size_t bytes) { return (bytes + 4095) / 4096 * 4096; };

  testing::ScratchDir plain;
  make_proposal(plain.path(), 5000);
  testing::FakeOpener first;
  run_listing(plain.path(), first, false);
  ASSERT_TRUE(plain.exists("LISTAGEM_P00070.PDF"));
  const size_t room = pages_4k(plain.read("relat1.DOC").size()) + pages_4k(plain.read("indice.ntx").size()) +
                      pages_4k(plain.read("CORES.MEM").size()) + pages_4k(plain.read("LISTAGEM_P00070.XLSX").size()) +
                      pages_4k(plain.read("LISTAGEM_P00070.PDF").size() / 2);

  testing::ScratchDir scratch;
  const std::string obra = scratch.file("obra");
  interop::ScopedTmpfs fs(obra, 4 * 1024 * 1024);
  if (!fs.mounted()) GTEST_SKIP() << fs.why();
  make_proposal(obra, 5000);
  interop::fill_leaving(obra, static_cast<off_t>(room));
  testing::FakeOpener opener;
  run_listing(obra, opener, true);
  EXPECT_EQ(testing::read_file(opener.dir.file("args")), "relat1.DOC\n");
  EXPECT_EQ(testing::read_file(obra + "/relat1.DOC"), plain.read("relat1.DOC")) << "the listing is not whole";
  std::set<std::string> want = kAfterListing;
  want.insert("filler");
  want.insert("LISTAGEM_P00070.XLSX");
  EXPECT_EQ(interop::folder_names(obra), want);
}

}  // namespace
}  // namespace lb
