// Price entry's additions around the item list: the panel with the
// highlighted line's description (only for a proposal with a description
// field), F2's find of a composition in the list, F3's undo of the last
// confirmed price, and a negative price refused.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "runtime/platform/file_writes.h"
#include "runtime/text/code_pages.h"
#include "runtime/text/cp437.h"
#include "tests/scenario/entry_rig.h"
#include "tests/support/screen_text.h"

namespace lb {
namespace {

using testing::Changes;
using testing::EntryRig;
using testing::Line;
using testing::rep;
namespace k = keys;

constexpr uint8_t kHi = 0x6F;  // W+/GR
const std::vector<std::string> kDescribed = {"--extra", "DESCRICAO:C:45"};

Line item(const std::string& orcamento, const std::string& composicao, const std::string& valor = "0.00",
          const std::string& description = "") {
  Line l;
  l.orcamento = orcamento;
  l.composicao = composicao;
  l.valor = valor;
  l.bdi = "30.00";  // above every equivalent offered, so that Esc keeps it
  l.extra = {description};
  return l;
}

void to_list(EntryRig& h, const std::string& composition = "") {
  h.open("A12305");
  h.key(k::kEsc);
  h.type(composition);
  if (composition.size() < 10) h.key(k::kEnter);
}

// Our own texts as the screen's cells show them.
std::string shown(const std::string& utf8) {
  return text::chars_to_utf8(text::utf8_chars(utf8));
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Row 20 beside the list, the shade after the note dropped.
std::string note(EntryRig& h) {
  std::string s = h.text_at(20, 30, 48);
  const std::string shade = "░";
  while (s.size() >= shade.size() && s.compare(s.size() - shade.size(), shade.size(), shade) == 0)
    s.resize(s.size() - shade.size());
  return trimmed(s);
}

int highlighted_row(EntryRig& h) {
  for (int r = 2; r <= 22; ++r)
    if (h.attr_at(r, 2) == kHi) return r - 2;
  return -1;
}

TEST(ItemListPanel, ShowsTheHighlightedLineWhenThereIsADescription) {
  const std::string wide =
      "ESCAVACAO MECANICA DE VALA EM MATERIAL DE 1A CATEGORIA ATE 1,50 M DE PROFUNDIDADE COM RETROESCAVADEIRA";
  struct Case {
    const char* what;
    std::vector<std::string> options;  // the extra field
    std::string description;
    std::vector<std::string> rows;  // rows 13 to 16, blanks trimmed; empty: no panel
  };
  const Case cases[] = {
      {"present", kDescribed, "ALVENARIA DE TIJOLO MACICO", {"ALVENARIA DE TIJOLO MACICO", "", "", ""}},
      {"another name of the rule", {"--extra", "Discrimina:C:45"}, "PINTURA", {"PINTURA", "", "", ""}},
      {"empty", kDescribed, "", {"", "", "", ""}},
      {"wider than the panel",
       {"--extra", "DESCRICAO:C:120"},
       wide,
       {"ESCAVACAO MECANICA DE VALA EM MATERIAL DE 1A", "CATEGORIA ATE 1,50 M DE PROFUNDIDADE COM",
        "RETROESCAVADEIRA", ""}},
      {"absent", {"--extra", "OBS:C:45"}, "NADA", {}},
      {"numeric field of that name", {"--extra", "DESCRICAO:N:5"}, "12", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EntryRig h;
    Line first = item("A12305", "01.001.0001-1", "0.00", c.description);
    Line second = item("A12305", "02.001.0001-1", "412.35", "SEGUNDA LINHA");
    Line third = item("B00001", "01.001.0001-1", "0.00", "TERCEIRA");
    if (c.options[1].find(":N:") != std::string::npos) second.extra = third.extra = {"7"};
    h.proposal("DA12305.DBF", {first, second, third}, c.options);
    to_list(h);
    h.run();
    if (c.rows.empty()) {
      for (int r = 2; r <= 23; ++r) EXPECT_EQ(h.text_at(r, 29, 50), rep("░", 50)) << "row " << r;
      continue;
    }
    EXPECT_EQ(h.text_at(12, 29, 50), "┌" + rep("─", 48) + "┐");
    EXPECT_EQ(h.text_at(19, 29, 50), "└" + rep("─", 48) + "┘");
    for (int r = 0; r < 4; ++r) EXPECT_EQ(trimmed(h.text_at(13 + r, 30, 48)), c.rows[r]) << "row " << 13 + r;
    EXPECT_EQ(trimmed(h.text_at(17, 30, 48)), "Unidade: M2         Quantidade: 1,00");
    EXPECT_EQ(trimmed(h.text_at(18, 30, 48)), shown("Preço: sem preço    Linhas da composição: 2"));
  }
}

// The panel follows the highlight; it counts the composition's visible
// lines (a deleted one left out) in every budget.
TEST(ItemListPanel, FollowsTheHighlight) {
  EntryRig h;
  h.proposal("DA12305.DBF",
             {item("A12305", "01.001.0001-1", "0.00", "PRIMEIRA"), item("A12305", "02.001.0001-1", "1412.35", "SEGUNDA"),
              item("B00001", "02.001.0001-1", "1412.35", "SEGUNDA B"), item("*C00001", "02.001.0001-1", "1.00", "X")},
             kDescribed);
  to_list(h);
  h.key(k::kDown);
  h.run();
  EXPECT_EQ(highlighted_row(h), 1);
  EXPECT_EQ(trimmed(h.text_at(13, 30, 48)), "SEGUNDA");
  EXPECT_EQ(trimmed(h.text_at(18, 30, 48)), shown("Preço: 1.412,35     Linhas da composição: 2"));
}

// The edit panel's row 4: "Descricao: " and the description cut to the
// panel; without a description field the row stays blank.
TEST(ItemListPanel, EditPanelShowsTheDescription) {
  const std::string wide = "ESCAVACAO MECANICA DE VALA EM MATERIAL DE 1A CATEGORIA";
  for (bool described : {true, false}) {
    EntryRig h;
    h.proposal("DA12305.DBF", {item("A12305", "01.001.0001-1", "0.00", wide)},
               described ? std::vector<std::string>{"--extra", "DESCRICAO:C:60"}
                         : std::vector<std::string>{"--extra", "OBS:C:60"});
    to_list(h);
    h.key(k::kEnter);
    h.run();
    EXPECT_EQ(h.text_at(4, 27, 51), described ? "Descricao:  " + wide.substr(0, 39) : std::string(51, ' '));
    if (described) {
      EXPECT_EQ(h.attr_at(4, 39), kHi);
    }
  }
}

// F2 on the list: a code, full or partial, moves the highlight to the first
// entry of the first composition not below it, in the list as it is.
TEST(ItemListFind, MovesTheHighlightToTheFirstCompositionFrom) {
  struct Case {
    const char* what;
    std::string start;  // typed at the composition prompt
    std::vector<int> keys;
    int row;           // highlighted afterwards
    const char* note;  // on row 20
  };
  // In indice order: A 01.001, A 02.001, A 03.005, B 02.001, B 04.001.
  const Case cases[] = {
      {"exact", "", {k::kF2, '0', '3', '0', '0', '5', '0', '0', '0', '1', '1'}, 2, ""},
      {"prefix", "", {k::kDown, k::kDown, k::kDown, k::kDown, k::kF2, '0', '2', k::kEnter}, 1, ""},
      {"between codes", "", {k::kF2, '0', '3', '5', k::kEnter}, 4, ""},
      {"beyond every code", "", {k::kDown, k::kF2, '0', '7', '9', '9', '9', k::kEnter}, 1,
       "Nenhuma composição a partir de 07.999"},
      {"Esc", "", {k::kDown, k::kF2, '0', '4', k::kEsc}, 1, ""},
      {"blank", "", {k::kDown, k::kF2, k::kEnter}, 1, ""},
      // From B 04.001 (record 1) on, the list wraps to the first entry of
      // indice: 01.001 stands after the wrap.
      {"after the wrap", "04", {k::kF2, '0', '1', k::kEnter}, 1, ""},
      {"found after a code beyond every one", "", {k::kF2, '0', '9', k::kEnter, k::kF2, '0', '2', k::kEnter}, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EntryRig h;
    h.proposal("DA12305.DBF", {item("B00001", "04.001.0001-1"), item("A12305", "01.001.0001-1"),
                               item("A12305", "02.001.0001-1"), item("B00001", "02.001.0001-1"),
                               item("A12305", "03.005.0001-1")});
    to_list(h, c.start);
    for (int key : c.keys) h.key(key);
    h.run();
    EXPECT_EQ(highlighted_row(h), c.row);
    EXPECT_EQ(note(h), shown(c.note));
    EXPECT_EQ(h.text_at(22, 29, 50), rep("░", 50)) << "the field is gone";
  }
}

// While F2's field is open: its label and the field on row 22.
TEST(ItemListFind, FieldOnTheListScreen) {
  EntryRig h;
  h.proposal("DA12305.DBF", {item("A12305", "01.001.0001-1")});
  to_list(h);
  h.key(k::kF2);
  h.type("02");
  h.run();
  EXPECT_EQ(h.text_at(22, 30, 25), shown("Composição: ") + "02.   .    - ");
}

// Prices a line: Enter on the highlighted entry, the price, S.
void price(EntryRig& h, const std::string& typed) {
  h.key(k::kEnter);
  h.type(typed);
  h.key(k::kEnter);
  h.key('S');
}

TEST(ItemListUndo, PutsBackTheLastConfirmedPrice) {
  const std::vector<Line> lines = {item("A12305", "01.001.0001-1", "7.50"), item("A12305", "02.001.0001-1", "1.00"),
                                   item("B00001", "01.001.0001-1", "3.00"), item("C00001", "01.001.0001-1")};
  struct Case {
    const char* what;
    std::vector<int> after;  // keys after the price 412,35 on the first line
    const char* note;
    Changes changes;
  };
  const Case cases[] = {
      {"nothing yet", {}, "Preço 412,35 gravado em 3 linhas; F3 desfaz",
       {{1, "VALOR"}, {3, "VALOR"}, {4, "VALOR"}}},
      {"after S", {k::kF3}, "Preço anterior de volta em 3 linhas", {}},
      {"twice", {k::kF3, k::kF3}, "Nada a desfazer", {}},
      // N on the next line is a confirmation: the price before it stays.
      {"after N", {k::kEnter, k::kEnter, 'N', k::kF3}, "Nada a desfazer", {{1, "VALOR"}, {3, "VALOR"}, {4, "VALOR"}}},
      // Leaving the list, and the cycle again from the proposal prompt.
      {"after leaving the list", {k::kEsc, k::kEnter, k::kEsc, k::kEnter, k::kF3}, "Nada a desfazer",
       {{1, "VALOR"}, {3, "VALOR"}, {4, "VALOR"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EntryRig h;
    h.proposal("DA12305.DBF", lines);
    to_list(h);
    price(h, "412,35");
    for (int key : c.after) h.key(key);
    h.run();
    EXPECT_EQ(note(h), shown(c.note));
    EXPECT_EQ(h.changes(), c.changes) << "every byte as before but the header's date, or the new prices";
  }
  // A find keeps the note of the price, and F3 still undoes it.
  {
    EntryRig f;
    f.proposal("DA12305.DBF", lines);
    to_list(f);
    price(f, "412,35");
    for (int key : {k::kF2, int{'0'}, int{'1'}, k::kEnter}) f.key(key);
    f.run();
    EXPECT_EQ(note(f), shown("Preço 412,35 gravado em 3 linhas; F3 desfaz"));
  }
  // Only the last confirmation: two prices, F3 takes back the second only.
  EntryRig h;
  h.proposal("DA12305.DBF", lines);
  to_list(h);
  price(h, "5");   // 01.001 on lines 1, 3, 4; the list goes on to A 02.001
  price(h, "6");   // 02.001 on line 2
  h.key(k::kF3);
  h.run();
  EXPECT_EQ(h.changes(), (Changes{{1, "VALOR"}, {3, "VALOR"}, {4, "VALOR"}}));
  EXPECT_EQ(h.field(2, "VALOR"), "1.00");
  EXPECT_EQ(h.field(3, "VALOR"), "5.00");
}

// The picked line held by another program: F3 tries for five seconds as
// the write does, says so and writes nothing.
TEST(ItemListUndo, LockedLineWritesNothing) {
  EntryRig h;
  h.proposal("DA12305.DBF", {item("A12305", "01.001.0001-1", "7.50"), item("B00001", "01.001.0001-1", "3.00")});
  int attempts = 0;  // the write's lock is had at once; none after it
  h.rt().tables.area(1).set_lock_holder([&](uint32_t) { return ++attempts > 1; });
  to_list(h);
  price(h, "9");
  h.key(k::kF3);
  h.key('z', 6.0);  // after the five seconds of attempts
  h.run();
  EXPECT_EQ(attempts, 11) << "ten attempts in five seconds";
  EXPECT_EQ(note(h), shown("Registro Indisponível: nada desfeito"));
  EXPECT_EQ(h.changes(), (Changes{{1, "VALOR"}, {2, "VALOR"}}));
}

// F3 when the disk fills or a stop comes: every line keeps the new price or
// gets the old one back, never a torn field; the next open of the proposal
// finishes an undo the redo record announced.
TEST(ItemListUndo, FullDiskAndStopLeaveEveryLineOldOrNew) {
  const std::vector<Line> lines = {item("A12305", "01.001.0001-1", "7.50"), item("B00001", "01.001.0001-1", "3.00"),
                                   item("C00001", "01.001.0001-1", "0.00")};
  const std::vector<std::string> old_prices = {"7.50", "3.00", "0.00"};
  struct Case {
    const char* what;
    int skip;                      // writes that succeed before the disk is full (-1: a stop instead)
    std::vector<ErrorAction> answers;  // at each alert
    bool ends;
    const char* note;
  };
  const Case cases[] = {
      // The alert of a bulk write offers Retry and Quit, as the price's own.
      {"full at the redo record, Retry", 0, {ErrorAction::Retry}, false, "Preço anterior de volta em 3 linhas"},
      {"full at the redo record, Quit", 0, {ErrorAction::Quit}, true, nullptr},
      {"full after the redo record, Quit", 1, {ErrorAction::Quit}, true, nullptr},
      {"full later, Quit", 2, {ErrorAction::Quit}, true, nullptr},
      {"a stop during F3", -1, {}, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EntryRig h;
    h.proposal("DA12305.DBF", lines);
    size_t alerts = 0;
    h.rt().error_handler = [&](const Error&) {
      return alerts < c.answers.size() ? c.answers[alerts++] : ErrorAction::Quit;
    };
    constexpr int kFault = -100;
    h.rt().keyboard.set_hot_key(kFault, [&](const keys::HotKeyContext&) {
      if (c.skip < 0) {
        h.terminal().request_stop(SIGTERM);
      } else {
        platform::inject_file_fault(platform::FileFault::Write, ENOSPC, 1, c.skip, 3, platform::FaultThread::This);
      }
    });
    to_list(h);
    price(h, "9");
    h.key(kFault);
    h.key(k::kF3);
    EXPECT_EQ(h.run_main(), c.ends);
    platform::clear_file_faults();
    if (c.note) {
      EXPECT_EQ(note(h), shown(c.note));
    }
    (void)h.rt().tables.close_all();
    for (uint32_t r = 1; r <= 3; ++r) {
      const std::string v = h.field(r, "VALOR");
      EXPECT_TRUE(v == "9.00" || v == old_prices[r - 1]) << "line " << r << " holds " << v;
    }
    // The next open does what a redo record announced, then every line is
    // one or the other for the whole composition.
    table::WorkArea& area = h.rt().tables.area();
    ASSERT_TRUE(area.use("DA12305.DBF", h.dir().path()).ok());
    (void)area.close();
    const std::string first = h.field(1, "VALOR");
    for (uint32_t r = 1; r <= 3; ++r)
      EXPECT_EQ(h.field(r, "VALOR"), first == "9.00" ? "9.00" : old_prices[r - 1]) << "line " << r;
  }
}

TEST(PriceEntryEdit, NegativePriceIsRefusedAndTheFieldStaysOpen) {
  EntryRig h;
  h.proposal("DA12305.DBF", {item("A12305", "01.001.0001-1", "7.50")});
  to_list(h);
  h.key(k::kEnter);
  h.type("-5");
  h.key(k::kEnter);
  h.run();
  EXPECT_EQ(note(h), shown("Preço negativo não é aceito"));
  EXPECT_EQ(h.text_at(23, 50, 15), "░░░░░░░░░░░░░░░") << "no confirmation yet";

  EntryRig s;
  s.proposal("DA12305.DBF", {item("A12305", "01.001.0001-1", "7.50")});
  to_list(s);
  s.key(k::kEnter);
  s.type("-5");
  s.key(k::kEnter);
  s.type("8");
  s.key(k::kEnter);
  s.key('S');
  s.run();
  EXPECT_EQ(s.field(1, "VALOR"), "8.00");
}

}  // namespace
}  // namespace lb
