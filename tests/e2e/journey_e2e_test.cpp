// Journeys through the real program in real terminals: 80x25 and a larger
// window, TERM xterm-256color, screen and linux, and one terminal without
// colours. Each starts on the demo proposals, checks the screen at its key
// points and the files afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/journey.h"
#include "tests/interop/fixtures/external_tools.h"
#include "tests/interop/fixtures/pdf_readers.h"
#include "tests/support/scratch_dir.h"

namespace lb {
namespace {

using testing::Journey;
using testing::TerminalKind;

// Whole cents of a text such as "93.15".
long long cents(const std::string& text) {
  const size_t dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  std::string part = dot == std::string::npos ? "00" : text.substr(dot + 1);
  part.resize(2, '0');
  return std::stoll(whole.empty() ? "0" : whole) * 100 + std::stoll(part);
}

// "1.234.567,89" for whole cents, as the "@E" templates show an amount.
std::string shown_amount(long long c) {
  std::string whole = std::to_string(c / 100);
  for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3) whole.insert(static_cast<size_t>(at), ".");
  const long long part = c % 100;
  return whole + "," + (part < 10 ? "0" : "") + std::to_string(part);
}

// Dump columns: recno, flag, ORCAMENTO, NORDEM, COMPOSICAO, UNIDADE,
// QUANTIDADE, VALOR, BDI, BDIN, DESCRICAO.
constexpr size_t kComposicao = 4, kQuantidade = 6, kValor = 7, kBdi = 8, kBdin = 9;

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
    ASSERT_TRUE(j.wait_for("TEXTO DE AUXILIO", 5)) << j.dump();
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

  // The standard screen and the main menu in their places.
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

  // Price entry on the proposal as the agency handed it over: new
  // equivalent rates for its three groups, then two compositions priced.
  const std::string agency_before = testing::checked_records(dir_.file("DA12305.DBF"));
  ASSERT_FALSE(agency_before.empty());
  j.keys({"E"});
  ASSERT_TRUE(j.wait_for("PROPOSTA :")) << j.dump();
  EXPECT_EQ(j.text_at(1, 31, 23), "ALTERACAO DE PROPOSTA  ");
  help_here(j, "the proposal number of the price entry");
  j.type("A12305");
  ASSERT_TRUE(j.wait_for("Equivalente ao BDI 25.00% : ")) << j.dump();
  EXPECT_EQ(j.text_at(3, 38, 7), "A123/05");
  help_here(j, "an equivalence field");
  const struct {
    int row;
    const char* prompt;
    const char* typed;
  } kRates[] = {{5, "Equivalente ao BDI 25.00% : ", "22"},
                {7, "Equivalente ao BDI 12.00% : ", "10"},
                {9, "Equivalente ao BDI 18.50% : ", "16"}};
  for (const auto& rate : kRates) {
    ASSERT_TRUE(j.wait_for(rate.prompt)) << j.dump();
    EXPECT_EQ(j.text_at(rate.row, 27, 28), rate.prompt);
    j.type(rate.typed);
    j.keys({"Enter"});
  }
  ASSERT_TRUE(j.wait_for("Composicao.: ")) << j.dump();
  EXPECT_EQ(j.text_at(11, 27, 31), "ENTRE ITEM A ALTERAR   (OU FIM)");
  EXPECT_EQ(j.text_at(13, 27, 13), "Composicao.: ");
  const struct {
    const char* digits;
    const char* code;
    const char* price_typed;
    const char* quantity;  // of the first line of the composition in the list
    const char* total;     // that line's total with the new price and its rate
  } kPriced[] = {{"0215612962", "02.156.1296-2", "37,10", "93,15", "4.216,14"},
                 {"0523317034", "05.233.1703-4", "78,94", "", ""}};
  for (size_t n = 0; n < 2; ++n) {
    const auto& c = kPriced[n];
    SCOPED_TRACE(c.code);
    if (n == 1) {
      // Back through the proposal prompt: the rates come back as written.
      ASSERT_TRUE(j.wait_for("PROPOSTA :")) << j.dump();
      EXPECT_EQ(j.text_at(3, 38, 7), "A123/05") << "the number is not offered again";
      j.keys({"Enter"});
      for (const auto& rate : kRates) {
        ASSERT_TRUE(j.wait_for(rate.prompt)) << j.dump();
        j.keys({"Enter"});
      }
      ASSERT_TRUE(j.wait_for("Composicao.:")) << j.dump();
      EXPECT_EQ(j.text_at(13, 41, 13), "02.156.1296-2") << "the last composition is not offered\n" << j.dump();
      EXPECT_EQ(j.text_at(5, 56, 6), " 22,00") << j.dump();
    }
    j.type(c.digits);
    ASSERT_TRUE(j.wait_for("INCLUSAO DE VALORES")) << j.dump();
    EXPECT_EQ(j.text_at(2, 2, 26), std::string("A12301 ") + c.code + "      ") << j.dump();
    help_here(j, "the item list");
    j.keys({"Enter"});
    ASSERT_TRUE(j.wait_for("Preco....: ")) << j.dump();
    EXPECT_EQ(j.text_at(5, 27, 25), std::string("Composic.:  ") + c.code) << j.dump();
    help_here(j, "the price field");
    j.type(c.price_typed);
    j.keys({"Enter"});
    ASSERT_TRUE(j.wait_for("DADOS OK(S/N)? ")) << j.dump();
    if (*c.total) {
      EXPECT_EQ(testing::trimmed(j.text_at(7, 39, 17)), c.quantity) << j.dump();
      EXPECT_EQ(testing::trimmed(j.text_at(10, 39, 19)), c.total) << j.dump();
    }
    help_here(j, "the confirmation field");
    j.type("S");
    ASSERT_TRUE(j.wait_gone("Preco....: ")) << j.dump();
    j.keys({"Escape"});  // leaves the list for the proposal prompt
  }
  ASSERT_TRUE(j.wait_for("PROPOSTA :")) << j.dump();
  j.keys({"Escape"});
  ASSERT_TRUE(j.wait_for("MENSAGEM:")) << j.dump();

  // The preview of what was priced: the total without BDI of every priced
  // line, cut to cents line by line.
  long long without_bdi = 0;
  for (const std::string& line : interop::lines_of(agency_before)) {
    const auto f = testing::record_cells(line);
    if (f.size() <= kBdin || f[1] == "*") continue;
    for (const auto& c : kPriced)
      if (f[kComposicao] == c.code) {
        std::string price = c.price_typed;
        price[price.find(',')] = '.';
        without_bdi += cents(price) * cents(f[kQuantidade]) / 100;
      }
  }
  ASSERT_TRUE(j.ask_proposal("P", "A12305")) << j.dump();
  ASSERT_TRUE(j.wait_for("APERTE UMA TECLA PRA SAIR")) << j.dump();
  EXPECT_EQ(testing::trimmed(j.text_at(13, 40, 26)), shown_amount(without_bdi)) << j.dump();
  j.keys({"Enter"});
  ASSERT_TRUE(j.wait_for("MENSAGEM:")) << j.dump();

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

  // The listing of the same proposal, handed to the document opener as the
  // PDF of relat1.DOC's pages.
  ASSERT_TRUE(j.ask_proposal("R", "B20412")) << j.dump();
  ASSERT_TRUE(j.wait_for("Imprime <S> p/continuar...")) << j.dump();
  help_here(j, "the listing's confirmation");
  j.type("S");
  ASSERT_TRUE(j.wait_for("MENSAGEM:")) << j.dump();
  EXPECT_EQ(j.text_at(23, 18, 15), "EMITE RELATORIO") << j.dump();
  EXPECT_EQ(testing::read_file(bin_.dir.file("args")), "LISTAGEM_B20412.PDF\n") << "the opener's arguments";
  const std::string document = testing::read_file(dir_.file("relat1.DOC"));
  const std::string pdf = testing::read_file(dir_.file("LISTAGEM_B20412.PDF"));
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  EXPECT_EQ(testing::read_file(bin_.dir.file("opened.DOC")), pdf) << "the opener got another file";
  EXPECT_EQ(interop::pdfinfo_field(dir_.file("LISTAGEM_B20412.PDF"), "Pages"),
            std::to_string(1 + std::count(document.begin(), document.end(), '\f')));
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
  help_here(j, "the exit dialog");
  EXPECT_EQ(j.text_at(20, 31, 19), "Abandona o sistema?") << "the dialog is not back after the help";
  j.keys({"S"});
  EXPECT_EQ(j.wait_exit(), 0) << j.dump();
  EXPECT_TRUE(j.terminal_restored()) << j.dump();
  EXPECT_EQ(testing::read_file(dir_.file("CORES.MEM")).size(), 411u);
  // The priced proposal through the independent reader: the new rates on
  // every visible line of their group, the prices on every visible line of
  // their composition in every budget, nothing else changed.
  const auto before = interop::lines_of(agency_before);
  const auto after = interop::lines_of(testing::checked_records(dir_.file("DA12305.DBF")));
  ASSERT_EQ(after.size(), before.size());
  int priced = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    auto expected = testing::record_cells(before[i]);
    if (expected.size() > kBdin && expected[1] != "*") {
      for (const auto& rate : {std::pair{"25.00", "22.00"}, std::pair{"12.00", "10.00"}, std::pair{"18.50", "16.00"}})
        if (expected[kBdi] == rate.first) expected[kBdin] = rate.second;
      for (const auto& c : kPriced)
        if (expected[kComposicao] == c.code) {
          expected[kValor] = c.price_typed;
          expected[kValor][expected[kValor].find(',')] = '.';
          ++priced;
        }
    }
    EXPECT_EQ(testing::record_cells(after[i]), expected) << "record " << i + 1;
  }
  EXPECT_EQ(priced, 3 + 11) << "lines of the two compositions";
}

INSTANTIATE_TEST_SUITE_P(Terminals, JourneyTest, ::testing::ValuesIn(testing::terminal_kinds()),
                         [](const ::testing::TestParamInfo<TerminalKind>& info) { return info.param.name; });

}  // namespace
}  // namespace lb
