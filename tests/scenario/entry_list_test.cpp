// Price entry from the composition prompt on: where the item list starts and
// what it holds, the edit panel, the record lock, the confirmation, the
// propagation of a confirmed price and the highlight afterwards, the word FIM.
// The table's bytes are compared after each run: only VALOR changes, only on
// the lines of the confirmed composition.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/scenario/entry_rig.h"
#include "tests/support/screen_text.h"

namespace lb {
namespace {

using testing::Changes;
using testing::EntryRig;
using testing::Line;
using testing::pad;
using testing::rep;
namespace k = keys;

constexpr uint8_t kHi = 0x6F;  // W+/GR

Line item(const std::string& orcamento, const std::string& composicao, const std::string& valor = "0.00",
          const std::string& quantidade = "1.00", const std::string& bdin = "0.00") {
  Line l;
  l.orcamento = orcamento;
  l.composicao = composicao;
  l.valor = valor;
  l.quantidade = quantidade;
  l.bdin = bdin;
  l.bdi = "30.00";  // above every equivalent offered, so that Esc keeps it
  return l;
}

// Price entry opened on DA12305.DBF, the rate kept as offered (Esc), the
// composition typed (nothing typed: Enter on the untouched field).
void to_list(EntryRig& h, const std::string& composition = "") {
  h.open("A12305");
  h.key(k::kEsc);
  h.type(composition);
  if (composition.size() < 10) h.key(k::kEnter);  // ten digits end the field by themselves
}

// The item list opened as `to_list` does, its highlighted entry picked and
// `price` typed into the price field.
void to_price(EntryRig& h, const std::string& price) {
  to_list(h);
  h.key(k::kEnter);
  h.type(price);
  h.key(k::kEnter);
}

// The entry texts on the list window's rows, blanks trimmed.
std::vector<std::string> shown_entries(EntryRig& h) {
  std::vector<std::string> out;
  for (int r = 2; r <= 22; ++r) {
    std::string s = h.trimmed_row(r, 2, 26);
    if (!s.empty()) out.push_back(s);
  }
  return out;
}

int highlighted_row(EntryRig& h) {
  for (int r = 2; r <= 22; ++r)
    if (h.attr_at(r, 2) == kHi) return r - 2;
  return -1;
}

TEST(PriceEntryList, ListScreenAndEntriesFromTheFirstRecordWrappingToItAgain) {
  EntryRig h;
  h.proposal("DA12305.DBF",
             {item("A12305", "02.001.0001-1"), item("A12305", "01.002.0001-1"), item("B00001", "01.001.0001-1")});
  to_list(h);
  h.run();
  EXPECT_EQ(h.row(0), "╔" + rep("═", 78) + "╗");
  EXPECT_EQ(h.row(1), "║┌" + rep("─", 26) + "┐░░INCLUSAO DE VALORES" + rep("░", 29) + "║");
  EXPECT_EQ(h.text_at(23, 0, 30), "║└" + rep("─", 26) + "┘░");
  EXPECT_EQ(h.text_at(2, 1, 28), "│" + pad("A12305 01.002.0001-1", 26) + "│");
  EXPECT_EQ(shown_entries(h), (std::vector<std::string>{"A12305 01.002.0001-1", "A12305 02.001.0001-1",
                                                        "B00001 01.001.0001-1", "A12305 01.002.0001-1"}));
  EXPECT_EQ(highlighted_row(h), 0);
  EXPECT_EQ(h.text_at(10, 2, 26), std::string(26, ' ')) << "rows below the last entry are blank";
  EXPECT_FALSE(h.screen().cursor_visible());
}

// Deleted records are never listed, but count in LASTREC, so entries repeat
// after the wrap; a confirmed price never reaches them.
TEST(PriceEntryList, DeletedRecordsAreNotListedNorWritten) {
  EntryRig h;
  h.proposal("DA12305.DBF", {item("A12305", "01.001.0001-1"), item("*A12305", "01.001.0001-1"),
                             item("A12305", "01.002.0001-1"), item("*A12305", "01.003.0001-1")});
  to_price(h, "7");
  h.key('S');
  h.run();
  EXPECT_EQ(shown_entries(h),
            (std::vector<std::string>{"A12305 01.001.0001-1", "A12305 01.002.0001-1", "A12305 01.001.0001-1",
                                      "A12305 01.002.0001-1", "A12305 01.001.0001-1"}));
  EXPECT_EQ(highlighted_row(h), 1);
  EXPECT_EQ(h.changes(), (Changes{{1, "VALOR"}}));
  EXPECT_EQ(h.field(1, "VALOR"), "7.00");
}

// Where the list starts for a typed composition: its record (found, or the
// next greater code by the soft seek), and FINAL = LASTREC - NUMREC + 1.
TEST(PriceEntryList, TypedCompositionPositionsTheList) {
  struct Case {
    std::string typed;
    std::vector<std::string> entries;
  };
  const std::vector<Case> cases = {
      {"01", {"A12305 01.001.0001-1", "A12305 01.002.0001-1"}},  // record 3, two entries
      {"0100200011", {"A12305 01.002.0001-1", "A12305 02.001.0001-1", "B00001 01.001.0001-1"}},
      {"015", {"A12305 02.001.0001-1", "B00001 01.001.0001-1", "A12305 01.001.0001-1", "A12305 01.002.0001-1"}},
  };
  for (const Case& c : cases) {
    EntryRig h;
    h.proposal("DA12305.DBF", {item("A12305", "02.001.0001-1"), item("A12305", "01.002.0001-1"),
                               item("A12305", "01.001.0001-1"), item("B00001", "01.001.0001-1")});
    to_list(h, c.typed);
    h.run();
    EXPECT_EQ(shown_entries(h), c.entries) << c.typed;
  }
}

// A composition greater than every code: the list is empty and the user is
// back at the proposal prompt at once, the typed composition kept.
TEST(PriceEntryList, CompositionAboveEveryCodeReturnsToTheProposalPrompt) {
  EntryRig h;
  h.proposal("DA12305.DBF", {item("A12305", "01.001.0001-1")});
  to_list(h, "99");
  h.key(k::kEnter);  // the proposal prompt: the same file
  h.key(k::kEsc);    // the equivalence
  h.run();
  EXPECT_EQ(h.text_at(3, 27, 18), "PROPOSTA :░A123/05");
  EXPECT_EQ(h.text_at(9, 27, 27), "Composicao.: ░99.   .    - ");
  EXPECT_TRUE(h.changes().empty());
}

// The composition field holding a previous code: a character typed first
// replaces it (the field is emptied, the character goes to the first
// position); a cursor key or Backspace first edits it; Enter and Esc keep it.
TEST(PriceEntryList, FirstKeyAtACompositionHeldFromBefore) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    const char* field;  // the field as shown afterwards
  };
  const Case cases[] = {
      {"digits", {'0', '7'}, "07.   .    - "},
      {"a blank", {' '}, "  .   .    - "},
      {"a refused letter, then a digit", {'x', '7'}, "7 .   .    - "},
      {"a cursor key, then a digit", {k::kRight, '3'}, "93.999.9999-9"},
      {"Backspace, then a digit", {k::kBackspace, '3'}, "39.999.9999-9"},
      // The list is empty for the code kept: back at the next prompt.
      {"Enter", {k::kEnter, k::kEnter, k::kEsc}, "99.999.9999-9"},
      {"Esc", {k::kEsc, k::kEnter, k::kEsc}, "99.999.9999-9"},
  };
  for (const Case& c : cases) {
    EntryRig h;
    h.proposal("DA12305.DBF", {item("A12305", "08.282.1962-8"), item("A12305", "07.001.0001-1"),
                               item("A12305", "07.100.0001-1")});
    to_list(h, "9999999999");  // above every code: back at the proposal prompt
    h.key(k::kEnter);
    h.key(k::kEsc);
    for (int key : c.keys) h.key(key);
    h.run();
    EXPECT_EQ(h.text_at(9, 27, 27), std::string("Composicao.: ░") + c.field) << c.what;
  }
  // Typed anew, the first digits open the list at their first code.
  EntryRig h;
  h.proposal("DA12305.DBF", {item("A12305", "08.282.1962-8"), item("A12305", "07.001.0001-1")});
  to_list(h, "9999999999");
  h.key(k::kEnter);
  h.key(k::kEsc);
  h.type("07");
  h.key(k::kEnter);
  h.run();
  EXPECT_EQ(shown_entries(h), (std::vector<std::string>{"A12305 07.001.0001-1"}));
}

// The edit panel, the total of the typed price, the confirmation and the
// propagation to every line of the composition, in every budget.
TEST(PriceEntryEdit, ConfirmedPriceReachesEveryLineOfTheComposition) {
  const std::vector<Line> lines = {item("A12305", "01.001.0001-1", "1.00", "7.50", "25.38"),
                                   item("A12305", "01.002.0001-1", "2.00", "1.00", "25.38"),
                                   item("B00001", "01.001.0001-1", "3.00", "1.00", "25.38"),
                                   item("B00001", "03.001.0001-1", "0.00", "1.00", "25.38"),
                                   item("C00001", "01.001.0001-1", "0.00", "1.00", "25.38")};
  EntryRig h;
  h.proposal("DA12305.DBF", lines);
  to_price(h, "12,34");
  h.run();
  EXPECT_EQ(h.text_at(2, 26, 53), "╔" + rep("═", 51) + "╗");
  EXPECT_EQ(h.trimmed_row(3, 27, 40), "Orcamento:  A12305");
  EXPECT_EQ(h.trimmed_row(5, 27, 40), "Composic.:  01.001.0001-1");
  EXPECT_EQ(h.trimmed_row(6, 27, 40), "Unidade..:  M2");
  EXPECT_EQ(h.trimmed_row(7, 27, 40), "Quant....:            7,50");
  EXPECT_EQ(h.trimmed_row(8, 27, 40), "Preco....:             12,34");
  EXPECT_EQ(h.trimmed_row(9, 27, 40), "BDI Novo.:   25,38");
  EXPECT_EQ(h.trimmed_row(10, 27, 40), "Total....:            116,03");  // 92,55 + 23,48
  EXPECT_EQ(h.attr_at(7, 39), kHi);
  EXPECT_EQ(h.text_at(2, 2, 24), "A12305 01.001.0001-1    ") << "the panel covers the list's two right columns";
  EXPECT_EQ(h.text_at(23, 50, 17), "DADOS OK(S/N)? ░ ");
  EXPECT_TRUE(h.changes().empty()) << "nothing is written before S";

  EntryRig s;
  s.proposal("DA12305.DBF", lines);
  to_price(s, "12,34");
  s.key('s');  // "!" turns it to S
  s.run();
  EXPECT_EQ(highlighted_row(s), 1);
  EXPECT_EQ(s.changes(), (Changes{{1, "VALOR"}, {3, "VALOR"}, {5, "VALOR"}}));
  for (uint32_t r : {1u, 3u, 5u}) EXPECT_EQ(s.field(r, "VALOR"), "12.34");
  EXPECT_EQ(s.field(1, "BDIN"), "25.38") << "the totals shown are stored nowhere";
}

// The picked line is drawn again in the standard pair when the list returns:
// while the price is typed and at the confirmation no list entry is
// highlighted; back at the list, the next one is.
TEST(PriceEntryEdit, PickedLineIsNotHighlightedWhileItIsEdited) {
  struct Case {
    const char* what;
    std::vector<int> keys;  // after the list opens on its first entry
    int want_row;
  };
  const Case cases[] = {
      {"at the price", {k::kDown, k::kEnter}, -1},
      {"at the confirmation", {k::kDown, k::kEnter, k::kEnter}, -1},
      {"back at the list", {k::kDown, k::kEnter, k::kEnter, 'N'}, 2},
  };
  for (const Case& c : cases) {
    EntryRig h;
    h.proposal("DA12305.DBF", {item("A12305", "01.001.0001-1"), item("A12305", "01.002.0001-1"),
                               item("A12305", "01.003.0001-1"), item("A12305", "01.004.0001-1")});
    to_list(h);
    for (int key : c.keys) h.key(key);
    h.run();
    EXPECT_EQ(h.text_at(3, 2, 20), "A12305 01.002.0001-1") << c.what;
    EXPECT_EQ(highlighted_row(h), c.want_row) << c.what;
  }
}

// Any answer but S or N asks again; N writes nothing; Esc on the price keeps
// the stored price.
TEST(PriceEntryEdit, ConfirmationAskedUntilSOrN) {
  EntryRig h;
  h.proposal("DA12305.DBF", {item("A12305", "01.001.0001-1", "4.00"), item("A12305", "01.001.0001-1", "5.00")});
  to_list(h);
  h.key(k::kEnter);
  h.type("9");
  h.key(k::kEsc);  // price: the stored 4,00 stays
  h.key('x');
  h.key(k::kEsc);
  h.key(' ');
  h.key('n');  // nothing written; the next entry (record 2) highlighted
  h.key(k::kEnter);
  h.key(k::kEsc);  // price 5,00 kept
  h.key('S');      // writes 5,00 to both lines
  h.run();
  EXPECT_EQ(h.changes(), (Changes{{1, "VALOR"}}));
  EXPECT_EQ(h.field(1, "VALOR"), "5.00");
  EXPECT_EQ(highlighted_row(h), 0) << "after the second-to-last of three entries, the first";
}

// A line of blank composition: the price reaches the lines of blank
// composition and stops at the first other code.
TEST(PriceEntryEdit, BlankCompositionPropagatesToBlankLinesOnly) {
  EntryRig h;
  h.proposal("DA12305.DBF", {item("A12305", "01.001.0001-1"), item("A12305", ""), item("B00001", ""),
                             item("B00001", "01.001.0001-1")});
  to_list(h);
  h.key(k::kEnter);  // the first entry: A12305 with the blank composition
  h.type("3");
  h.key(k::kEnter);
  h.key('S');
  h.run();
  EXPECT_EQ(h.changes(), (Changes{{2, "VALOR"}, {3, "VALOR"}}));
}

// After entry 9 of 10 the first is highlighted; after entry 10, entry 10.
TEST(PriceEntryEdit, HighlightAfterALineOfATenEntryList) {
  struct Case {
    std::vector<int> pick;
    int want_row;
  };
  for (const Case& c : {Case{{k::kEnd, k::kUp}, 0}, Case{{k::kEnd}, 9}, Case{{k::kDown}, 2}}) {
    EntryRig h;
    std::vector<Line> lines;
    for (int i = 1; i <= 9; ++i) lines.push_back(item("A12305", "01.001.000" + std::to_string(i) + "-1"));
    h.proposal("DA12305.DBF", lines);
    to_list(h);
    for (int key : c.pick) h.key(key);
    h.key(k::kEnter);
    h.key(k::kEnter);
    h.key('N');
    h.run();
    EXPECT_EQ(shown_entries(h).size(), 10u);
    EXPECT_EQ(highlighted_row(h), c.want_row);
  }
}

TEST(PriceEntryList, MoreThan4000RecordsListTheFirst4000) {
  EntryRig h;
  std::vector<Line> lines;
  for (int i = 0; i < 4100; ++i) {
    char code[16];
    std::snprintf(code, sizeof code, "01.%03d.%04d-1", i / 100, i % 100);
    lines.push_back(item("A12305", code));
  }
  h.proposal("DA12305.DBF", lines);
  to_list(h);
  h.key(k::kEnd);
  h.run();
  EXPECT_EQ(h.trimmed_row(22, 2, 26), "A12305 01.039.0099-1") << "entry 4000";
  EXPECT_EQ(highlighted_row(h), 20);
}

// A file without visible records: blank entries pointing past the end; a
// line picked there shows blank values and writes nothing.
TEST(PriceEntryList, NoVisibleRecordsGiveBlankEntriesThatWriteNothing) {
  struct Case {
    std::vector<Line> lines;
    int entries;  // LASTREC + 1
  };
  for (const Case& c : {Case{{}, 1}, Case{{item("*A12305", "01.001.0001-1"), item("*A12305", "")}, 3}}) {
    EntryRig h;
    h.proposal("DA12305.DBF", c.lines);
    to_list(h);
    h.key(k::kEnd);
    h.run();
    EXPECT_EQ(highlighted_row(h), c.entries - 1) << c.entries << " blank entries";
    EXPECT_EQ(h.text_at(2, 2, 26), std::string(26, ' '));

    for (bool confirm : {false, true}) {
      EntryRig w;
      w.proposal("DA12305.DBF", c.lines);
      to_price(w, "3");
      if (confirm) w.key('S');
      w.run();
      if (!confirm) {
        EXPECT_EQ(w.trimmed_row(5, 27, 40), "Composic.:") << "blank values";
      }
      EXPECT_TRUE(w.changes().empty());
    }
  }
}

// Typing the word FIM at the composition prompt ends price entry; taking its
// letters back returns to the field.
TEST(PriceEntryFim, TheWordFimLeavesPriceEntry) {
  struct Case {
    std::vector<int> keys;
    bool left;
  };
  const std::vector<Case> cases = {
      {{'F', 'I', 'M', k::kEnter}, true},
      {{'f', 'i', 'm', k::kEnter}, true},
      {{'1', 'F', 'i', 'M', k::kEnter}, true},
      {{'F', 'I', k::kEnter, 'M', k::kEnter}, true},  // Enter before the whole word does nothing
      {{'F', 'x', k::kBackspace, k::kEnter}, false},  // taken back: the field, then Enter opens the list
      {{'F', 'I', 'M', k::kEsc, k::kEnter}, false},
  };
  for (const Case& c : cases) {
    EntryRig h;
    h.proposal("DA12305.DBF", {item("A12305", "01.001.0001-1")});
    h.open("A12305");
    h.key(k::kEsc);
    for (int key : c.keys) h.key(key);
    h.run();
    if (c.left) {
      EXPECT_EQ(h.text_at(23, 1, 9), "MENSAGEM:");
      EXPECT_FALSE(h.rt().tables.area().used());
    } else {
      EXPECT_EQ(h.text_at(1, 31, 19), "INCLUSAO DE VALORES");
    }
  }
  EntryRig shown;
  shown.proposal("DA12305.DBF", {item("A12305", "01.001.0001-1")});
  shown.open("A12305");
  shown.key(k::kEsc);
  shown.type("0Fi");
  shown.run();
  EXPECT_EQ(shown.text_at(9, 41, 13), "FI           ");
  EXPECT_EQ(shown.screen().cursor_col(), 43);
}

// A record lock that cannot be had: the message, any key, the list on the
// same entry; nothing written.
TEST(PriceEntryEdit, FailedRecordLock) {
  EntryRig h;
  h.proposal("DA12305.DBF", {item("A12305", "01.001.0001-1"), item("A12305", "01.002.0001-1")});
  h.rt().tables.area(1).set_lock_holder([](uint32_t recno) { return recno == 2; });
  to_list(h);
  h.key(k::kDown);
  h.key(k::kEnter);
  h.type("5");
  h.key(k::kEnter);
  h.key('z', 6.0);  // typed after the five seconds of attempts
  h.run();
  EXPECT_EQ(highlighted_row(h), 1);
  EXPECT_EQ(h.text_at(2, 2, 20), "A12305 01.001.0001-1") << "the list again";
  EXPECT_TRUE(h.changes().empty());

  EntryRig m;
  m.proposal("DA12305.DBF", {item("A12305", "01.001.0001-1"), item("A12305", "01.002.0001-1")});
  int attempts = 0;
  m.rt().tables.area(1).set_lock_holder([&](uint32_t) { return ++attempts > 0; });
  to_list(m);
  m.key(k::kEnter);
  m.key(k::kEnter);
  m.terminal().push_stop(SIGHUP, 6.0);  // ends the run during the wait after the message
  const double start = m.clock().monotonic();
  EXPECT_TRUE(m.run_main());
  EXPECT_EQ(m.text_at(20, 3, 25), "Registro Indisponivel!!!!");
  EXPECT_EQ(attempts, 10);
  EXPECT_GE(m.clock().monotonic() - start, 5.0);
}

// A price VALOR cannot hold is refused at the price field (error alert,
// Default): the stored price stays and nothing is written.
TEST(PriceEntryEdit, PriceTooWideForValorIsRefused) {
  EntryRig h;
  h.proposal("DA12305.DBF", {item("A12305", "01.001.0001-1", "4.00")}, {"--valor", "7,2"});
  to_price(h, "123456");
  h.key('D');  // the alert: Default
  h.run();
  EXPECT_EQ(h.trimmed_row(8, 27, 40), "Preco....:              4,00");
  EXPECT_EQ(h.text_at(23, 50, 15), "DADOS OK(S/N)? ");

  EntryRig s;
  s.proposal("DA12305.DBF", {item("A12305", "01.001.0001-1", "4.00"), item("A12305", "01.001.0001-1", "3.00")},
             {"--valor", "7,2"});
  to_price(s, "123456");
  s.key('D');
  s.key('N');
  s.run();
  EXPECT_TRUE(s.changes().empty());
}

// A numeric field of the picked line that holds no number: told, shown as 0.
TEST(PriceEntryEdit, UnreadableNumbersOfTheLineAreTold) {
  for (bool past_notice : {false, true}) {
    EntryRig h;
    h.proposal("DA12305.DBF", {item("A12305", "01.001.0001-1", "4.00", "2.00")});
    std::string bytes = h.before();
    const testing::ImageLayout l = testing::image_layout(bytes);
    for (const testing::ImageField& f : l.fields) {
      if (f.name == "QUANTIDADE") bytes.replace(l.header + f.offset, f.width, std::string(f.width - 3, ' ') + "1-2");
      if (f.name == "VALOR") bytes.replace(l.header + f.offset, f.width, std::string(f.width, '*'));
    }
    h.replace_table(bytes);
    to_list(h);
    h.key(k::kEnter);
    if (past_notice) {
      h.key('x');  // the notice
      h.key(k::kEnter);
    }
    h.run();
    if (!past_notice) {
      EXPECT_EQ(h.text_at(20, 3, 32), "2 campo(s) sem número: vale(m) 0");
      EXPECT_EQ(h.trimmed_row(7, 27, 40), "Quant....:            0,00");
    } else {
      EXPECT_EQ(h.trimmed_row(8, 27, 40), "Preco....:              0,00") << "the asterisks of an overflow";
      EXPECT_EQ(h.text_at(23, 50, 15), "DADOS OK(S/N)? ");
    }
  }
}

}  // namespace
}  // namespace lb
