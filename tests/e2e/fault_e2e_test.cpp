// Faults met by the real program in a real terminal: signals while the
// listing is written, a terminal resized during each operation or smaller
// than 80x25, a read-only folder, the proposal held by another process, a
// damaged proposal, a header counting fewer records than the file holds, a
// damaged colour file, a link or a FIFO under a working file's name and a
// full disk under the listing. Each ends with a clear message or a clean end,
// and no file damaged.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/journey.h"
#include "tests/interop/fixtures/external_tools.h"
#include "tests/interop/fixtures/fault_support.h"
#include "tests/support/other_process_lock.h"
#include "tests/support/scratch_dir.h"

namespace lb {
namespace {

using testing::Journey;
using testing::TerminalKind;

const TerminalKind kXterm{"Xterm80x25", 80, 25, "xterm-256color", false};

bool can_run() {
  return testing::TmuxSession::available() && access(testing::built_program().c_str(), X_OK) == 0;
}

// The 25 canvas rows.
std::vector<std::string> canvas(const Journey& j) {
  std::vector<std::string> rows;
  for (int r = 0; r < 25; ++r) rows.push_back(j.row(r));
  return rows;
}

std::string joined(const std::vector<std::string>& rows) {
  std::string out;
  for (const auto& r : rows) out += r + "\n";
  return out;
}

// Waits until the canvas shows `expected`; true when it does.
bool shows(const Journey& j, const std::vector<std::string>& expected, double seconds = 5) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (canvas(j) == expected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// A larger window shows the same screen centred; a smaller one the notice;
// back at 80x25 the screen is as it was, and the program goes on.
void resize_round_trip(Journey& j, const std::string& where) {
  SCOPED_TRACE("resized in " + where);
  const auto before = canvas(j);
  j.resize(110, 35);
  EXPECT_TRUE(shows(j, before)) << "not the same screen centred in 110x35:\n" << joined(canvas(j)) << j.dump();
  j.resize(70, 20);
  ASSERT_TRUE(j.wait_for("Terminal pequeno demais", 5)) << j.dump();
  j.resize(80, 25);
  EXPECT_TRUE(shows(j, before)) << "not repainted as it was:\n" << joined(canvas(j));
}

TEST(FaultEndToEnd, TerminalResizedDuringEachOperation) {
  if (!can_run()) GTEST_SKIP() << "tmux or the program is missing";
  testing::ScratchDir dir;
  testing::FakeOpener opener;
  ASSERT_TRUE(testing::fill_demo_folder(dir));
  Journey j(kXterm, dir.path(), "", opener.dir.path());
  ASSERT_TRUE(j.wait_for("ENTRADA DE PRECO NO ORCAMENTO")) << j.dump();
  ASSERT_TRUE(j.locate_canvas());
  resize_round_trip(j, "the main menu");

  j.keys({"E"});
  ASSERT_TRUE(j.wait_for("PROPOSTA :")) << j.dump();
  resize_round_trip(j, "the price entry's number field");
  j.type("A12305");
  ASSERT_TRUE(j.wait_for("Equivalente ao BDI 25.00% : ")) << j.dump();
  resize_round_trip(j, "an equivalence field");
  for (const char* rate : {"12.00", "18.50", ""}) {
    j.type("10");
    j.keys({"Enter"});
    if (*rate) {
      ASSERT_TRUE(j.wait_for(std::string("Equivalente ao BDI ") + rate)) << j.dump();
    }
  }
  ASSERT_TRUE(j.wait_for("Composicao.:")) << j.dump();
  resize_round_trip(j, "the composition field");
  j.type("0523317034");
  ASSERT_TRUE(j.wait_for("INCLUSAO DE VALORES")) << j.dump();
  resize_round_trip(j, "the item list");
  j.keys({"Enter"});
  ASSERT_TRUE(j.wait_for("Preco....:")) << j.dump();
  resize_round_trip(j, "the price field");
  j.type("78,94");
  j.keys({"Enter"});
  ASSERT_TRUE(j.wait_for("DADOS OK(S/N)?")) << j.dump();
  resize_round_trip(j, "the confirmation of a price");
  j.type("S");
  ASSERT_TRUE(j.wait_gone("Preco....:")) << j.dump();
  j.keys({"Escape"});
  ASSERT_TRUE(j.wait_for("PROPOSTA :")) << j.dump();
  j.keys({"Escape"});
  ASSERT_TRUE(j.wait_for("MENSAGEM:")) << j.dump();

  j.keys({"P"});
  ASSERT_TRUE(j.wait_for("QUAL O ORCAMENTO?")) << j.dump();
  resize_round_trip(j, "the preview's number field");
  j.type("B20412");
  ASSERT_TRUE(j.wait_for("APERTE UMA TECLA PRA SAIR")) << j.dump();
  resize_round_trip(j, "the preview's totals");
  j.keys({"Enter"});
  ASSERT_TRUE(j.wait_for("MENSAGEM:")) << j.dump();

  ASSERT_TRUE(j.ask_proposal("R", "B20412")) << j.dump();
  ASSERT_TRUE(j.wait_for("Imprime <S> p/continuar...")) << j.dump();
  resize_round_trip(j, "the listing's confirmation");
  j.type("S");
  ASSERT_TRUE(j.wait_for("MENSAGEM:")) << j.dump();
  EXPECT_TRUE(dir.exists("relat1.DOC"));

  j.keys({"Escape"});
  ASSERT_TRUE(j.wait_for("Abandona o sistema?")) << j.dump();
  resize_round_trip(j, "the confirmation dialog");
  j.keys({"S"});
  EXPECT_EQ(j.wait_exit(), 0) << j.dump();
  EXPECT_TRUE(j.terminal_restored());
}

// Waits until the window has rung its bell: the program has read a key it dropped.
bool rang(Journey& j, double seconds = 5) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (j.tmux().tmux("display -p -t e2e '#{window_bell_flag}'").find('1') != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// While the notice hides the screen, keys are dropped with a beep: "e" does
// not open ENTRADA unseen.
TEST(FaultEndToEnd, StartedInATerminalSmallerThan80x25) {
  if (!can_run()) GTEST_SKIP() << "tmux or the program is missing";
  testing::ScratchDir dir;
  const TerminalKind small{"Small", 72, 20, "xterm-256color", false};
  Journey j(small, dir.path());
  ASSERT_TRUE(j.wait_for("Terminal pequeno demais: precisa de 80x25, tem 72x20")) << j.dump();
  ASSERT_TRUE(j.wait_for("Teclas ignoradas até o terminal ter 80x25")) << j.dump();
  j.key_now("e");
  ASSERT_TRUE(rang(j)) << "the key was not read and dropped\n" << j.dump();
  j.resize(80, 25);
  ASSERT_TRUE(j.wait_for("ENTRADA DE PRECO NO ORCAMENTO")) << j.dump();
  ASSERT_TRUE(j.locate_canvas()) << j.dump();
  EXPECT_EQ(j.text_at(7, 6, 11), "ENTRADA    ");
  EXPECT_FALSE(j.wait_for("ALTERACAO DE PROPOSTA", 0.5)) << "a key typed behind the notice acted\n" << j.dump();
  EXPECT_EQ(j.leave(), 0) << j.dump();
  EXPECT_TRUE(j.terminal_restored());
}

// The preview's totals are on the screen; a key returns to the menu and S
// there ends the program with status 0.
void expect_totals_then_leave(Journey& j) {
  ASSERT_TRUE(j.wait_for("APERTE UMA TECLA PRA SAIR")) << j.dump();
  EXPECT_EQ(j.text_at(13, 20, 19), "Total sem BDI    : ");
  j.keys({"Enter"});
  ASSERT_TRUE(j.wait_for("MENSAGEM:")) << j.dump();
  j.keys({"S"});
  EXPECT_EQ(j.wait_exit(), 0) << j.dump();
}

// Another process holds the proposal: the retry prompt; N gives the
// operation's message; S after the other process let go opens it.
TEST(FaultEndToEnd, ProposalHeldByAnotherProcess) {
  if (!can_run()) GTEST_SKIP() << "tmux or the program is missing";
  testing::ScratchDir dir;
  ASSERT_TRUE(testing::fill_demo_folder(dir));
  Journey j(kXterm, dir.path());
  ASSERT_TRUE(j.wait_for("ENTRADA DE PRECO NO ORCAMENTO")) << j.dump();
  ASSERT_TRUE(j.locate_canvas());
  auto holder = std::make_unique<testing::OtherProcessHolding>(dir.file("DB20412.DBF"), testing::LockKind::Both);
  ASSERT_TRUE(holder->held());

  ASSERT_TRUE(j.ask_proposal("P", "B20412")) << j.dump();
  ASSERT_TRUE(j.wait_for("Arquivo sendo usado. Repete (S/N)?")) << j.dump();
  EXPECT_EQ(j.text_at(23, 11, 35), "Arquivo sendo usado. Repete (S/N)? ");
  j.type("N");
  ASSERT_TRUE(j.wait_for("Arquivo sendo usado!!!!!")) << j.dump();
  EXPECT_EQ(j.text_at(20, 3, 24), "Arquivo sendo usado!!!!!");
  j.keys({"Enter"});
  ASSERT_TRUE(j.wait_for("MENSAGEM:")) << j.dump();

  ASSERT_TRUE(j.ask_proposal("P", "B20412")) << j.dump();
  ASSERT_TRUE(j.wait_for("Arquivo sendo usado. Repete (S/N)?")) << j.dump();
  holder.reset();  // the other process lets go
  j.type("S");
  expect_totals_then_leave(j);
}

// Another copy holds the preview's index: the error alert, in Portuguese,
// comes before any total is drawn; Default then shows the totals.
TEST(FaultEndToEnd, PreviewIndexHeldByAnotherCopy) {
  if (!can_run()) GTEST_SKIP() << "tmux or the program is missing";
  testing::ScratchDir dir;
  ASSERT_TRUE(testing::fill_demo_folder(dir));
  dir.write("indice.ntx", "");
  testing::OtherProcessHolding holder(dir.file("indice.ntx"), testing::LockKind::Both);
  ASSERT_TRUE(holder.held());
  Journey j(kXterm, dir.path());
  ASSERT_TRUE(j.wait_for("ENTRADA DE PRECO NO ORCAMENTO")) << j.dump();
  ASSERT_TRUE(j.locate_canvas());
  ASSERT_TRUE(j.ask_proposal("P", "B20412")) << j.dump();
  ASSERT_TRUE(j.wait_for("Outra cópia do programa está usando indice.ntx nesta pasta")) << j.dump();
  ASSERT_TRUE(j.wait_for("(DBCREATEINDEX)")) << j.dump();
  for (const std::string& row : canvas(j)) EXPECT_EQ(row.find("Total"), std::string::npos) << j.dump();
  j.type("D");
  expect_totals_then_leave(j);
}

// A damaged proposal: the error alert names the file; Default goes back to
// the menu and the file is left as it was.
TEST(FaultEndToEnd, DamagedProposal) {
  if (!can_run()) GTEST_SKIP() << "tmux or the program is missing";
  struct Case {
    const char* name;
    size_t keep;  // bytes kept of the file (0: all)
    size_t at;    // a byte changed
    unsigned char value;
  };
  const Case kCases[] = {
      {"cut in the middle of a record", 20000, 0, 0},
      {"header length past the end", 0, 8, 0xFF},
      {"record count lying", 0, 7, 0x7F},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDir dir;
    ASSERT_TRUE(testing::fill_demo_folder(dir));
    std::string bytes = dir.read("DB20412.DBF");
    if (c.keep) bytes.resize(c.keep);
    if (c.at) bytes[c.at] = static_cast<char>(c.value);
    dir.write("DB20412.DBF", bytes);
    Journey j(kXterm, dir.path());
    ASSERT_TRUE(j.wait_for("ENTRADA DE PRECO NO ORCAMENTO")) << j.dump();
    ASSERT_TRUE(j.ask_proposal("P", "B20412")) << j.dump();
    ASSERT_TRUE(j.wait_for("DB20412.DBF está danificado")) << "no message names the file\n" << j.dump();
    ASSERT_TRUE(j.wait_for("Quit")) << j.dump();
    const bool can_default = j.wait_for("Default", 1);
    j.type(can_default ? "D" : "Q");
    if (can_default) {
      ASSERT_TRUE(j.wait_for("MENSAGEM:")) << j.dump();
      j.keys({"S"});
      EXPECT_EQ(j.wait_exit(), 0) << j.dump();
    } else {
      EXPECT_EQ(j.wait_exit(), 1) << j.dump();
    }
    EXPECT_TRUE(j.terminal_restored());
    EXPECT_EQ(dir.read("DB20412.DBF"), bytes) << "the damaged file was changed";
  }
}

// A header that counts one record fewer than the file holds: the preview
// tells so on row 20, then shows the totals of the counted records; the file
// is not changed.
TEST(FaultEndToEnd, RecordsBeyondTheHeaderCount) {
  if (!can_run()) GTEST_SKIP() << "tmux or the program is missing";
  testing::ScratchDir dir;
  ASSERT_TRUE(testing::fill_demo_folder(dir));
  std::string bytes = dir.read("DB20412.DBF");
  ASSERT_EQ(static_cast<uint8_t>(bytes[4]), 240);
  bytes[4] = static_cast<char>(239);
  dir.write("DB20412.DBF", bytes);
  Journey j(kXterm, dir.path());
  ASSERT_TRUE(j.wait_for("ENTRADA DE PRECO NO ORCAMENTO")) << j.dump();
  ASSERT_TRUE(j.ask_proposal("P", "B20412")) << j.dump();
  ASSERT_TRUE(j.wait_for("DB20412.DBF: 1 registro(s) além dos 239 do cabeçalho não lido(s)")) << j.dump();
  j.keys({"Enter"});
  ASSERT_TRUE(j.wait_for("Total Geral")) << j.dump();
  j.keys({"Enter"});
  ASSERT_TRUE(j.wait_for("MENSAGEM:")) << j.dump();
  EXPECT_EQ(j.leave(), 0) << j.dump();
  EXPECT_EQ(dir.read("DB20412.DBF"), bytes) << "the file was changed";
}

// A damaged colour file is restored as far as it goes and never rewritten.
TEST(FaultEndToEnd, DamagedColourFile) {
  if (!can_run()) GTEST_SKIP() << "tmux or the program is missing";
  std::string garbage;
  for (int i = 0; i < 700; ++i) garbage += static_cast<char>((i * 37 + 11) % 256);
  std::string cut(64, '\0');
  cut.replace(0, 7, "C_AVISO");
  cut[11] = static_cast<char>(0xC3);
  cut[16] = static_cast<char>(200);  // a value longer than the file
  const std::string kFiles[] = {garbage, cut, std::string(5, '\x1a')};
  for (const std::string& colours : kFiles) {
    testing::ScratchDir dir;
    dir.write("CORES.MEM", colours);
    Journey j(kXterm, dir.path());
    ASSERT_TRUE(j.wait_for("ENTRADA DE PRECO NO ORCAMENTO")) << j.dump();
    ASSERT_TRUE(j.locate_canvas()) << j.dump();
    EXPECT_EQ(j.text_at(7, 6, 11), "ENTRADA    ");
    EXPECT_EQ(j.leave(), 0) << j.dump();
    EXPECT_EQ(dir.read("CORES.MEM"), colours) << "the colour file was rewritten";
  }
}

// The folder on a read-only file system: the colour file cannot be created,
// the proposal cannot be opened for writing; each is an alert, and Default
// goes on.
TEST(FaultEndToEnd, ReadOnlyDemoFolder) {
  if (!can_run()) GTEST_SKIP() << "tmux or the program is missing";
  testing::ScratchDir scratch;
  interop::ScopedTmpfs fs(scratch.file("demo"), 8 << 20);
  if (!fs.mounted()) GTEST_SKIP() << fs.why();
  const std::string demo = scratch.file("demo");
  testing::ScratchDir made;
  ASSERT_TRUE(testing::fill_demo_folder(made));
  for (const char* name : {"DA12305.DBF", "DB20412.DBF", "AJUDA.TXT"})
    ASSERT_EQ(interop::run_command({"cp", made.file(name), demo + "/" + name}).status, 0);
  if (!fs.make_read_only()) GTEST_SKIP() << fs.why();

  Journey j(kXterm, demo);
  ASSERT_TRUE(j.wait_for("Disco somente para leitura ao criar CORES.MEM")) << "no message about the colour file\n"
                                                                           << j.dump();
  ASSERT_TRUE(j.wait_for("Default")) << j.dump();
  j.type("D");
  ASSERT_TRUE(j.wait_for("ENTRADA DE PRECO NO ORCAMENTO")) << j.dump();
  ASSERT_TRUE(j.ask_proposal("P", "B20412")) << j.dump();
  ASSERT_TRUE(j.wait_for("Disco somente para leitura ao abrir DB20412.DBF")) << j.dump();
  ASSERT_TRUE(j.wait_for("(DBUSEAREA)")) << j.dump();
  j.type("D");
  ASSERT_TRUE(j.wait_for("MOSTRA PREVIA DO ORCAMENTO")) << j.dump();
  EXPECT_EQ(j.leave(), 0) << j.dump();
  EXPECT_EQ(testing::read_file(demo + "/DB20412.DBF"), made.read("DB20412.DBF"));
}

// A help file that cannot be read as a file (a folder, a FIFO) counts as
// missing: F1 shows the support texts and row 20 says why; one of bytes that
// are not text opens the panel with what could be shown. Either way the
// screen comes back and the program goes on.
TEST(FaultEndToEnd, UnreadableHelpFile) {
  if (!can_run()) GTEST_SKIP() << "tmux or the program is missing";
  const char* kKinds[] = {"folder", "fifo", "binary"};
  for (const std::string kind : kKinds) {
    SCOPED_TRACE(kind);
    testing::ScratchDir dir;
    const std::string help = dir.file("AJUDA.TXT");
    if (kind == "folder") {
      ASSERT_EQ(::mkdir(help.c_str(), 0755), 0);
    } else if (kind == "fifo") {
      ASSERT_EQ(::mkfifo(help.c_str(), 0644), 0);
    } else {
      std::string bytes;
      for (int i = 0; i < 100000; ++i) bytes += static_cast<char>((i * 131 + 7) % 256);
      dir.write("AJUDA.TXT", bytes);
    }
    Journey j(kXterm, dir.path());
    ASSERT_TRUE(j.wait_for("ENTRADA DE PRECO NO ORCAMENTO")) << j.dump();
    ASSERT_TRUE(j.locate_canvas());
    const auto before = canvas(j);
    j.keys({"F1"});
    if (kind != "binary") {
      ASSERT_TRUE(j.wait_for(kind == "folder" ? "AJUDA.TXT ignorado: é uma pasta"
                                              : "AJUDA.TXT ignorado: não é um arquivo comum",
                             5))
          << j.dump();
      ASSERT_TRUE(j.wait_for("LIGUE PARA O SUPORTE", 5)) << j.dump();
      ASSERT_TRUE(j.wait_gone("ignorado", 10)) << j.dump();  // row 20 as it was; row 23 blank, as without a file
      EXPECT_EQ(j.leave(), 0) << j.dump();
      continue;
    }
    ASSERT_TRUE(j.wait_for("TEXTO DE AUXILIO", 5)) << j.dump();
    j.keys({"Escape"});
    EXPECT_TRUE(shows(j, before)) << "the screen is not put back:\n" << joined(canvas(j));
    EXPECT_EQ(j.leave(), 0) << j.dump();
  }
}

// The disk fills while the listing is written: the write error alert, then
// the user is told the listing was dropped; the half print file is removed,
// and the proposal and its index are sound.
TEST(FaultEndToEnd, DiskFullWhileTheListingIsWritten) {
  if (!can_run()) GTEST_SKIP() << "tmux or the program is missing";
  testing::ScratchDir scratch;
  interop::ScopedTmpfs fs(scratch.file("obra"), 1500 * 1000);
  if (!fs.mounted()) GTEST_SKIP() << fs.why();
  const std::string obra = scratch.file("obra");
  const auto made =
      interop::run_command({interop::built_tool("mkproposal"), obra + "/DP00001.DBF", "--generate", "10000"}, true);
  ASSERT_EQ(made.status, 0) << made.out;
  const std::string table = testing::read_file(obra + "/DP00001.DBF");
  testing::FakeOpener opener;

  Journey j(kXterm, obra, "", opener.dir.path());
  ASSERT_TRUE(j.wait_for("ENTRADA DE PRECO NO ORCAMENTO")) << j.dump();
  ASSERT_TRUE(j.ask_proposal("R", "P00001")) << j.dump();
  ASSERT_TRUE(j.wait_for("Imprime <S> p/continuar...")) << j.dump();
  j.type("S");
  ASSERT_TRUE(j.wait_for("Disco cheio ao gravar relat1.TXT")) << j.dump();
  j.type("D");
  ASSERT_TRUE(j.wait_for("listagem descartada, relat1.DOC não mudou")) << j.dump();
  j.keys({"Enter"});
  ASSERT_TRUE(j.wait_for("MENSAGEM:")) << j.dump();
  j.keys({"S"});
  EXPECT_EQ(j.wait_exit(), 0) << j.dump();
  EXPECT_FALSE(interop::path_exists(opener.dir.file("args"))) << "an incomplete listing was handed over";
  EXPECT_FALSE(interop::path_exists(obra + "/relat1.TXT")) << "the half print file stayed";
  EXPECT_EQ(testing::read_file(obra + "/DP00001.DBF").substr(4), table.substr(4));
  EXPECT_FALSE(testing::checked_records(obra + "/DP00001.DBF").empty());
  const auto walk = interop::run_command({interop::system_python(), interop::shared_tool("ntx_walk.py"),
                                          obra + "/indice.ntx", "--dbf", obra + "/DP00001.DBF"});
  EXPECT_EQ(walk.status, 0) << "the report's index is not sound";
}

// A symbolic link or a FIFO under the print file's name, and a FIFO under
// the report's index: nothing waits, nothing is written through the link
// (the proposal it names keeps its bytes), the link is told on row 20, and
// the program goes on. The index built there also removes the temporary
// index file a killed run left.
TEST(FaultEndToEnd, ALinkOrAFifoUnderAWorkingFileName) {
  if (!can_run()) GTEST_SKIP() << "tmux or the program is missing";
  struct Case {
    const char* name;
    const char* file;  // made a link to the proposal, or a FIFO
    bool link;
    const char* option;  // R: the listing, P: the preview
  };
  const Case kCases[] = {
      {"print file linked to the proposal", "relat1.TXT", true, "R"},
      {"print file a FIFO", "relat1.TXT", false, "R"},
      {"report index a FIFO", "indice.ntx", false, "P"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDir dir;
    testing::FakeOpener opener;
    ASSERT_TRUE(testing::fill_demo_folder(dir));
    const std::string proposal = dir.read("DB20412.DBF");
    const std::string path = dir.file(c.file);
    ASSERT_EQ(c.link ? ::symlink("DB20412.DBF", path.c_str()) : ::mkfifo(path.c_str(), 0644), 0);
    const pid_t killed = ::fork();
    if (killed == 0) ::_exit(0);
    ::waitpid(killed, nullptr, 0);
    const std::string stale = "indice.ntx." + std::to_string(killed) + "-5eed0f1e.tmp";
    dir.write(stale, "half an index");
    Journey j(kXterm, dir.path(), "", opener.dir.path());
    ASSERT_TRUE(j.wait_for("ENTRADA DE PRECO NO ORCAMENTO")) << j.dump();
    ASSERT_TRUE(j.ask_proposal(c.option, "B20412")) << j.dump();
    if (std::string(c.option) == "P") {
      ASSERT_TRUE(j.wait_for("Total Geral")) << "the preview waits on the FIFO\n" << j.dump();
      j.keys({"Enter"});
    } else {
      ASSERT_TRUE(j.wait_for("Imprime <S> p/continuar...")) << j.dump();
      j.type("S");
      ASSERT_TRUE(j.wait_for("Default")) << "no alert about the print file\n" << j.dump();
      EXPECT_TRUE(j.wait_for("relat1.TXT", 1)) << j.dump();
      j.type("D");
      if (c.link) {
        ASSERT_TRUE(j.wait_for("relat1.TXT é um link para outro arquivo: a listagem não foi gravada")) << j.dump();
        j.keys({"Enter"});
      }
    }
    ASSERT_TRUE(j.wait_for("MENSAGEM:")) << j.dump();
    EXPECT_EQ(j.leave(), 0) << j.dump();
    EXPECT_EQ(dir.read("DB20412.DBF"), proposal) << "the proposal was written";
    EXPECT_FALSE(interop::path_exists(opener.dir.file("args"))) << "a document was handed over";
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(S_ISLNK(st.st_mode), c.link) << "the link was not left as it was";
    EXPECT_FALSE(dir.exists(stale)) << "the killed run's temporary index is still there";
  }
}

// SIGINT, SIGTERM and SIGHUP while a long listing or its PDF is written:
// the run ends with 128 plus the signal, the terminal given back, the
// proposal closed as at a normal end, and no temporary file, half print file
// or PDF left.
TEST(FaultEndToEnd, SignalsWhileTheListingIsWritten) {
  if (!can_run()) GTEST_SKIP() << "tmux or the program is missing";
  testing::ScratchDir source;
  const auto made = interop::run_command(
      {interop::built_tool("mkproposal"), source.file("DP00050.DBF"), "--generate", "300000", "--seed", "3"}, true);
  ASSERT_EQ(made.status, 0) << made.out;
  const std::string table = source.read("DP00050.DBF");
  std::string checked;
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    testing::ScratchDir dir;
    testing::FakeOpener opener;
    dir.write("DP00050.DBF", table);
    Journey j(kXterm, dir.path(), "", opener.dir.path());
    ASSERT_TRUE(j.wait_for("ENTRADA DE PRECO NO ORCAMENTO")) << j.dump();
    ASSERT_TRUE(j.ask_proposal("R", "P00050")) << j.dump();
    ASSERT_TRUE(j.wait_for("Imprime <S> p/continuar...", 20)) << j.dump();
    j.type("S");
    // The notice is up while the listing is written; on a busy machine tmux may
    // draw it too late to be seen, and the signal then comes at its end.
    j.catch_sight_of("Aguarde...Gerando Relatorio", 2);
    ASSERT_TRUE(j.signal(sig));
    EXPECT_EQ(j.wait_exit(20), 128 + sig) << j.dump();
    EXPECT_TRUE(j.terminal_restored()) << j.dump();
    const std::string after = dir.read("DP00050.DBF");
    EXPECT_EQ(after.substr(4), table.substr(4)) << "the listing changed the proposal";
    // The checker takes seconds on this table: it reads the first case's
    // result, and the others must be that table byte for byte.
    if (checked.empty()) {
      EXPECT_EQ(interop::run_command({interop::system_python(), interop::shared_tool("dbf_check.py"),
                                      dir.file("DP00050.DBF"), "--quiet"})
                    .status,
                0);
      checked = after;
    } else {
      EXPECT_TRUE(after == checked) << "closed differently from the first case";
    }
    // The PDF takes a fraction of a second: a signal that comes after it,
    // while the opener runs, leaves the whole PDF that was handed over.
    const bool handed = interop::path_exists(opener.dir.file("args"));
    if (handed) {
      const std::string pdf = dir.read("LISTAGEM_P00050.PDF");
      EXPECT_TRUE(pdf.size() > 6 && pdf.substr(pdf.size() - 6) == "%%EOF\n") << "the PDF handed over is not whole";
    }
    for (const std::string& name : interop::folder_names(dir.path()))
      EXPECT_TRUE(name == "DP00050.DBF" || name == "CORES.MEM" || name == "indice.ntx" || name == "relat1.DOC" ||
                  (handed && name == "LISTAGEM_P00050.PDF"))
          << "left behind: " << name;
  }
}

}  // namespace
}  // namespace lb
