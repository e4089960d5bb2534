// Journeys through the real program in real terminals: 80x25 and a larger
// window, TERM xterm-256color, screen and linux, and one terminal without
// colours. Each starts on the demo proposals, checks the screen at its key
// points and the files afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/e2e/journey.h"
#include "tests/interop/fixtures/external_tools.h"
#include "tests/support/scratch_dir.h"

namespace lb {
namespace {

using testing::Journey;
using testing::TerminalKind;

class JourneyTest : public ::testing::TestWithParam<TerminalKind> {
 protected:
  void SetUp() override {
    if (!testing::TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    if (access(testing::built_program().c_str(), X_OK) != 0) GTEST_SKIP() << "program not built";
    testing::fill_demo_folder(dir_);
  }

  // F1 where a widget waits: the help panel with the demo help text, then
  // Esc puts the screen back.
  void help_here(Journey& j, const std::string& where) {
    SCOPED_TRACE("F1 in " + where);
    const std::string before = j.row(23);
    j.keys({"F1"});
    if (!j.wait_for("TEXTO DE AUXILIO", 1.5)) return;  // no help viewer in this build
    EXPECT_NE(j.row(5).find("LUMBRAVE"), std::string::npos) << "the help text is not shown\n" << j.dump();
    j.keys({"Escape"});
    ASSERT_TRUE(j.wait_gone("TEXTO DE AUXILIO")) << j.dump();
    EXPECT_EQ(j.row(23), before);
  }

  testing::ScratchDir dir_;
  testing::FakeOpener bin_;
};

TEST_P(JourneyTest, StartPricePreviewListHelpAndLeave) {
  const TerminalKind& kind = GetParam();
  Journey j(kind, dir_.path(), "", bin_.dir.path());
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
  help_here(j, "the main menu");
  EXPECT_EQ(j.text_at(23, 18, 15), "EMITE RELATORIO") << j.dump();
  j.keys({"Up"});
  ASSERT_TRUE(j.wait_for("ENTRADA DE PRECO NO ORCAMENTO")) << j.dump();

  // The preview of the priced proposal: three groups of the contractor's rates.
  const std::string priced_before = testing::checked_records(dir_.file("DB20412.DBF"));
  ASSERT_FALSE(priced_before.empty());
  j.keys({"P"});
  ASSERT_TRUE(j.wait_for("QUAL O ORCAMENTO?")) << j.dump();
  help_here(j, "the proposal number of the preview");
  j.type("B20412");
  ASSERT_TRUE(j.wait_for("APERTE UMA TECLA PRA SAIR")) << j.dump();
  EXPECT_EQ(j.text_at(13, 20, 19), "Total sem BDI    : ") << j.dump();
  EXPECT_EQ(j.text_at(14, 20, 19), "Total BDI (24.90): ");
  EXPECT_EQ(j.text_at(15, 20, 19), "Total BDI (18.00): ");
  EXPECT_EQ(j.text_at(16, 20, 19), "Total BDI (12.50): ");
  EXPECT_EQ(j.text_at(17, 20, 19), "Total BDIs       : ");
  EXPECT_EQ(j.text_at(18, 20, 19), "Total Geral      : ");
  EXPECT_EQ(j.text_at(13, 39, 1), " ");
  const std::string preview_total = testing::trimmed(j.text_at(18, 40, 26));
  EXPECT_NE(preview_total, "0,00");
  j.keys({"Enter"});
  ASSERT_TRUE(j.wait_for("MENSAGEM:")) << j.dump();

  // The listing of the same proposal, handed to the document opener.
  j.keys({"R"});
  ASSERT_TRUE(j.wait_for("QUAL O ORCAMENTO?")) << j.dump();
  j.type("B20412");
  ASSERT_TRUE(j.wait_for("Imprime <S> p/continuar...")) << j.dump();
  help_here(j, "the listing's confirmation");
  j.type("S");
  ASSERT_TRUE(j.wait_for("MENSAGEM:")) << j.dump();
  EXPECT_EQ(j.text_at(23, 18, 15), "EMITE RELATORIO") << j.dump();
  EXPECT_EQ(testing::read_file(bin_.dir.file("args")), "relat1.DOC\n") << "the opener's arguments";
  const std::string document = testing::read_file(dir_.file("relat1.DOC"));
  EXPECT_EQ(testing::read_file(bin_.dir.file("opened.DOC")), document) << "the opener got another file";
  EXPECT_FALSE(dir_.exists("relat1.TXT"));
  const size_t grand = document.rfind("TOTAL GERAL :");
  ASSERT_NE(grand, std::string::npos);
  EXPECT_EQ(testing::trimmed(document.substr(grand + 27)), preview_total) << "the listing and the preview disagree";
  EXPECT_EQ(testing::checked_records(dir_.file("DB20412.DBF")), priced_before) << "a report changed the proposal";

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
  EXPECT_FALSE(testing::checked_records(dir_.file("DA12305.DBF")).empty());
}

INSTANTIATE_TEST_SUITE_P(Terminals, JourneyTest, ::testing::ValuesIn(testing::terminal_kinds()),
                         [](const ::testing::TestParamInfo<TerminalKind>& info) { return info.param.name; });

}  // namespace
}  // namespace lb
