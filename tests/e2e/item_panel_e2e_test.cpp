// Pricing the demo proposal (which has a description field) with the item
// in view, in a real terminal: the agency's original kept, the panel beside
// the list read back from the screen, F2's find, a price confirmed, F3's
// undo and the price again, then the listing and the preview telling the
// lines still without a price.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/journey.h"
#include "tests/interop/fixtures/external_tools.h"
#include "tests/support/scratch_dir.h"

namespace lb {
namespace {

using testing::Journey;


// Dump columns: recno, flag, ORCAMENTO, NORDEM, COMPOSICAO, UNIDADE,
// QUANTIDADE, VALOR, BDI, BDIN, DESCRICAO.
constexpr size_t kOrcamento = 2, kComposicao = 4, kValor = 7, kDescricao = 10;

struct DemoLine {
  std::string valor, descricao;
};

// The first visible line of budget `orcamento` with composition `code`,
// and the visible lines of the composition with their prices.
DemoLine demo_line(const std::string& records, const std::string& orcamento, const std::string& code) {
  for (const std::string& line : interop::lines_of(records)) {
    const auto f = testing::record_cells(line);
    if (f.size() > kDescricao && f[1] != "*" && f[kOrcamento] == orcamento && f[kComposicao] == code)
      return {f[kValor], f[kDescricao]};
  }
  return {};
}
std::vector<std::string> prices_of(const std::string& records, const std::string& code) {
  std::vector<std::string> out;
  for (const std::string& line : interop::lines_of(records)) {
    const auto f = testing::record_cells(line);
    if (f.size() > kDescricao && f[1] != "*" && f[kComposicao] == code) out.push_back(f[kValor]);
  }
  return out;
}

TEST(ItemPanelJourney, PriceFindUndoListAndPreview) {
  if (!testing::can_run_journeys()) GTEST_SKIP() << "tmux or the program is missing";
  testing::ScratchDir dir;
  testing::FakeOpener bin;
  ASSERT_TRUE(testing::fill_demo_folder(dir));
  const std::string agency_bytes = dir.read("DA12305.DBF");
  const std::string agency = testing::checked_records(dir.file("DA12305.DBF"));
  ASSERT_FALSE(agency.empty());
  const std::string second = "05.233.1703-4";
  const std::vector<std::string> second_before = prices_of(agency, second);
  ASSERT_EQ(second_before.size(), 11u);

  Journey j(testing::terminal_kinds()[0], dir.path(), "", bin.dir.path());
  ASSERT_TRUE(j.started());
  ASSERT_TRUE(j.wait_for("ENTRADA DE PRECO NO ORCAMENTO")) << j.dump();
  ASSERT_TRUE(j.locate_canvas()) << j.dump();
  j.keys({"Enter"});
  ASSERT_TRUE(j.wait_for("PROPOSTA :")) << j.dump();
  j.type("A12305");
  for (const char* prompt : {"Equivalente ao BDI 25.00% :", "Equivalente ao BDI 12.00% :", "Equivalente ao BDI 18.50% :"}) {
    ASSERT_TRUE(j.wait_for(prompt)) << j.dump();
    j.keys({"Enter"});
  }
  ASSERT_TRUE(j.wait_for("Composicao.:")) << j.dump();
  EXPECT_EQ(j.text_at(20, 3, 41), "Original guardado em DA12305.ORIGINAL.DBF") << j.dump();
  EXPECT_EQ(dir.read("DA12305.ORIGINAL.DBF"), agency_bytes);

  // The list opens on the first 02.156 line; the panel shows it.
  j.type("0215612962");
  ASSERT_TRUE(j.wait_for("INCLUSAO DE VALORES")) << j.dump();
  ASSERT_TRUE(j.wait_for("Linhas da compos")) << j.dump();
  const DemoLine first = demo_line(agency, "A12301", "02.156.1296-2");
  ASSERT_FALSE(first.descricao.empty());
  EXPECT_EQ(testing::trimmed(j.text_at(13, 30, 48)), first.descricao) << j.dump();
  EXPECT_NE(j.row(18).find("Linhas da composição: 3 "), std::string::npos) << j.dump();

  // F2 finds the second composition; its panel follows.
  j.keys({"F2"});
  ASSERT_TRUE(j.wait_for("Composi")) << j.dump();
  j.type("05233");
  j.keys({"Enter"});
  ASSERT_TRUE(j.wait_for("composição: 11")) << j.dump();
  j.keys({"Enter"});
  ASSERT_TRUE(j.wait_for("Preco....:")) << j.dump();
  EXPECT_EQ(j.text_at(4, 27, 11), "Descricao: ") << j.dump();
  j.type("78,94");
  j.keys({"Enter"});
  ASSERT_TRUE(j.wait_for("DADOS OK(S/N)?")) << j.dump();
  j.type("S");
  ASSERT_TRUE(j.wait_for("78,94 gravado em 11 linhas; F3 desfaz")) << j.dump();
  EXPECT_EQ(prices_of(testing::checked_records(dir.file("DA12305.DBF")), second),
            std::vector<std::string>(11, "78.94"));

  // F3 puts the agency's prices back; a second F3 has nothing to undo.
  j.keys({"F3"});
  ASSERT_TRUE(j.wait_for("de volta em 11 linhas")) << j.dump();
  EXPECT_EQ(prices_of(testing::checked_records(dir.file("DA12305.DBF")), second), second_before);
  j.keys({"F3"});
  ASSERT_TRUE(j.wait_for("Nada a desfazer")) << j.dump();

  // Priced again, then out to the main menu.
  j.keys({"F2"});
  j.type("05233");
  j.keys({"Enter"});
  ASSERT_TRUE(j.wait_for("composição: 11")) << j.dump();
  j.keys({"Enter"});
  ASSERT_TRUE(j.wait_for("Preco....:")) << j.dump();
  j.type("78,94");
  j.keys({"Enter"});
  ASSERT_TRUE(j.wait_for("DADOS OK(S/N)?")) << j.dump();
  j.type("S");
  ASSERT_TRUE(j.wait_for("gravado em 11 linhas")) << j.dump();
  j.keys({"Escape"});
  ASSERT_TRUE(j.wait_for("PROPOSTA :")) << j.dump();
  j.keys({"Escape"});
  ASSERT_TRUE(j.wait_for("MENSAGEM:")) << j.dump();

  // The listing and the preview tell the lines still without a price.
  ASSERT_TRUE(j.ask_proposal("R", "A12305")) << j.dump();
  ASSERT_TRUE(j.wait_for("Imprime <S> p/continuar...")) << j.dump();
  EXPECT_NE(j.row(11).find("linhas sem preço"), std::string::npos) << j.dump();
  j.type("S");
  ASSERT_TRUE(j.wait_for("MENSAGEM:")) << j.dump();
  ASSERT_TRUE(j.ask_proposal("P", "A12305")) << j.dump();
  ASSERT_TRUE(j.wait_for("APERTE UMA TECLA PRA SAIR")) << j.dump();
  EXPECT_NE(j.row(11).find("linhas sem preço"), std::string::npos) << j.dump();
  j.keys({"Enter"});
  ASSERT_TRUE(j.wait_for("MENSAGEM:")) << j.dump();
  EXPECT_EQ(j.leave(), 0) << j.dump();

  EXPECT_EQ(prices_of(testing::checked_records(dir.file("DA12305.DBF")), second),
            std::vector<std::string>(11, "78.94"));
  EXPECT_EQ(dir.read("DA12305.ORIGINAL.DBF"), agency_bytes) << "the copy is never written again";
}

}  // namespace
}  // namespace lb
