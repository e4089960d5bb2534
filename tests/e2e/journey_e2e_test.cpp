// Journeys through the real program in real terminals: 80x25 and a larger
// window, TERM xterm-256color, screen and linux, and one terminal without
// colours. Each starts on the demo proposals, checks the screen at its key
// points and the files afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/e2e/journey.h"
#include "tests/interop/fixtures/external_tools.h"
#include "tests/support/scratch_dir.h"

namespace lb {
namespace {

using testing::Journey;
using testing::TerminalKind;

// The demo folder as scripts/demo fills it.
void fill_demo_folder(const testing::ScratchDir& dir) {
  const std::string data = std::string(LUMBRAVE_SOURCE_DIR) + "/scripts/demo-data/";
  for (const char* name : {"DA12305", "DB20412"}) {
    std::string csv = name;
    for (char& c : csv) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto made = interop::run_command({interop::built_tool("mkproposal"), dir.file(std::string(name) + ".DBF"),
                                            data + csv + ".csv", "--extra", "DESCRICAO:C:45"},
                                           true);
    ASSERT_EQ(made.status, 0) << made.out;
  }
  dir.write("AJUDA.TXT", testing::read_file(data + "AJUDA.TXT"));
}

class JourneyTest : public ::testing::TestWithParam<TerminalKind> {
 protected:
  void SetUp() override {
    if (!testing::TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    if (access(testing::built_program().c_str(), X_OK) != 0) GTEST_SKIP() << "program not built";
    fill_demo_folder(dir_);
  }
  testing::ScratchDir dir_;
};

TEST_P(JourneyTest, StartMenuHelpAndLeave) {
  const TerminalKind& kind = GetParam();
  Journey j(kind, dir_.path());
  ASSERT_TRUE(j.started());
  ASSERT_TRUE(j.wait_for("ENTRADA DE PRECO NO ORCAMENTO")) << j.dump();
  ASSERT_TRUE(j.locate_canvas()) << j.dump();

  // The standard screen and the main menu, where the Parts put them.
  EXPECT_EQ(j.text_at(1, 1, 38), "V R A K - VRAKMOR OBRAS E PROJETOS S.A") << j.dump();
  EXPECT_EQ(j.text_at(1, 41, 8), "LUMBRAVE");
  EXPECT_EQ(j.text_at(2, 1, 11), "Versao 1.03");
  EXPECT_EQ(j.text_at(2, 41, 4), "MAIN");
  EXPECT_EQ(j.text_at(6, 5, 13), "╒═══════════╕");
  EXPECT_EQ(j.text_at(7, 6, 11), "ENTRADA    ");
  EXPECT_EQ(j.text_at(10, 6, 11), "S A I R    ");
  EXPECT_EQ(j.text_at(23, 1, 9), "MENSAGEM:");
  EXPECT_EQ(j.text_at(23, 18, 42), "ENTRADA DE PRECO NO ORCAMENTO             ");
  EXPECT_EQ(j.text_at(12, 30, 10), "░░░░░░░░░░");
  EXPECT_EQ(j.shows_colour(), !kind.no_color)
      << "colours on a terminal " << (kind.no_color ? "without" : "with") << " them";

  // A move, F1 on the menu, and the menu goes on where it was.
  j.keys({"Down"});
  ASSERT_TRUE(j.wait_for("EMITE RELATORIO")) << j.dump();
  j.keys({"F1"});
  if (j.wait_for("TEXTO DE AUXILIO", 2)) {
    EXPECT_NE(j.row(5).find("LUMBRAVE"), std::string::npos) << "the help text is not shown\n" << j.dump();
    j.keys({"Escape"});
    ASSERT_TRUE(j.wait_gone("TEXTO DE AUXILIO")) << j.dump();
  }
  EXPECT_EQ(j.text_at(23, 18, 15), "EMITE RELATORIO") << j.dump();
  j.keys({"Up"});
  ASSERT_TRUE(j.wait_for("ENTRADA DE PRECO NO ORCAMENTO")) << j.dump();

  // Esc asks, S leaves.
  j.keys({"Escape"});
  ASSERT_TRUE(j.wait_for("Abandona o sistema?")) << j.dump();
  EXPECT_EQ(j.text_at(20, 31, 19), "Abandona o sistema?");
  EXPECT_EQ(j.text_at(21, 35, 3), "Sim");
  EXPECT_EQ(j.text_at(21, 41, 3), "Nao");
  j.keys({"S"});
  EXPECT_EQ(j.wait_exit(), 0) << j.dump();
  EXPECT_TRUE(j.terminal_restored()) << j.dump();
  EXPECT_EQ(testing::read_file(dir_.file("CORES.MEM")).size(), 411u);
}

INSTANTIATE_TEST_SUITE_P(Terminals, JourneyTest, ::testing::ValuesIn(testing::terminal_kinds()),
                         [](const ::testing::TestParamInfo<TerminalKind>& info) { return info.param.name; });

}  // namespace
}  // namespace lb
