// The listing report run through the whole program: its dialogue, the print
// file byte for byte against golden files, the page, category and budget
// breaks, the hand-off of relat1.DOC and its failures.
#include <gtest/gtest.h>

#include "runtime/text/code_pages.h"
#include "runtime/text/cp437.h"
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "reports/consul1.h"
#include "reports/relat1.h"
#include "runtime/keys/key_codes.h"
#include "runtime/platform/file_writes.h"
#include "tests/scenario/report_fixture.h"
#include "tests/support/program_harness.h"
#include "tests/support/screen_text.h"

namespace lb {
namespace {

using testing::budget_lines;
using testing::BudgetLine;
using testing::print_pages;
using testing::ProgramHarness;
using testing::row_of;
namespace k = keys;

const std::string kFile = "DA12345.DBF";
const char* const kCategoryTotal = "TOTAL CATEGORIA  :";
const char* const kBudgetTotal = "TOTAL ORCAM.:";
const char* const kGrandTotal = "TOTAL GERAL :";

// A run of the program whose document opener keeps what it was handed.
struct ListingRun {
  ProgramHarness h;
  std::vector<std::string> opened;    // contents of each document opened
  std::vector<std::string> listings;  // relat1.DOC at each opening
  std::vector<std::string> names;
  platform::OpenOutcome outcome = platform::OpenOutcome::Opened;
  std::string command;  // as LUMBRAVE_OPENER's program

  ListingRun() {
    h.rt().open_document = [this](const std::string& name) {
      names.push_back(name);
      opened.push_back(h.dir().read(name));
      listings.push_back(h.dir().read("relat1.DOC"));
      return platform::OpenResult{outcome, "test opener", command};
    };
  }
  // Menu option R, the proposal number, S at the confirmation; `extra` keys after.
  void list(const std::string& number = "A12345") {
    testing::choose(h, 'R', number);
    h.key('S');
  }
  void run() { EXPECT_FALSE(h.run_main()); }
};

std::string golden_path(const std::string& name) {
  return std::string(LUMBRAVE_SOURCE_DIR) + "/tests/golden/relat1/" + name + ".DOC";
}

// Compares with the golden file; LUMBRAVE_UPDATE_GOLDEN=1 writes it instead.
void expect_golden(const std::string& name, const std::string& bytes) {
  const std::string path = golden_path(name);
  if (std::getenv("LUMBRAVE_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << bytes;
    return;
  }
  const std::string want = testing::read_file(path);
  ASSERT_FALSE(want.empty()) << "no golden file " << path;
  EXPECT_EQ(bytes, want) << "relat1.DOC differs from " << path;
}

std::string listing_of(const std::vector<BudgetLine>& lines, testing::FieldWidths widths = {}) {
  ListingRun run;
  testing::write_proposal(run.h.dir().file(kFile), lines, widths);
  run.list();
  run.run();
  EXPECT_EQ(run.opened.size(), 1u);
  EXPECT_FALSE(run.h.dir().exists("relat1.TXT"));
  return run.h.dir().read("relat1.DOC");
}

struct GoldenCase {
  const char* name;
  std::vector<BudgetLine> lines;
};

std::vector<BudgetLine> with_deleted_only() {
  auto lines = budget_lines("A12345", "01", 2);
  for (auto& l : lines) l.deleted = true;
  return lines;
}

std::vector<BudgetLine> concat(std::initializer_list<std::vector<BudgetLine>> parts) {
  std::vector<BudgetLine> out;
  for (const auto& p : parts) testing::append(out, p);
  return out;
}

TEST(ListingReport, PrintFileMatchesTheGoldenFiles) {
  const GoldenCase cases[] = {
      {"no_visible_record", with_deleted_only()},
      {"one_budget_one_category", budget_lines("A12345", "01", 3)},
      {"two_budgets",
       concat({budget_lines("A12345", "01", 2), budget_lines("A12345", "02", 1, 3), budget_lines("B00001", "01", 2)})},
      {"page_full_at_budget_break", concat({budget_lines("A12345", "01", 54), budget_lines("B00001", "01", 2)})},
      {"page_full_at_category_break", concat({budget_lines("A12345", "01", 54), budget_lines("A12345", "02", 2, 55)})},
      {"category_total_on_row_61", concat({budget_lines("A12345", "01", 52), budget_lines("A12345", "02", 3, 53)})},
      {"budget_break_at_lin_61", concat({budget_lines("A12345", "01", 53), budget_lines("B00001", "01", 1)})},
      {"last_line_on_row_58", budget_lines("A12345", "01", 51)},
      {"last_line_on_row_59", budget_lines("A12345", "01", 52)},
      {"last_line_on_row_60", budget_lines("A12345", "01", 53)},
      {"last_line_on_row_61", budget_lines("A12345", "01", 54)},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    expect_golden(c.name, listing_of(c.lines));
  }
}

// The rows where the rules put the totals, read back from the print file.
TEST(ListingReport, TotalsStandWhereThePageRulesPutThem) {
  struct Case {
    const char* name;
    std::vector<BudgetLine> lines;
    // page (0-based), row, label
    std::vector<std::tuple<int, int, const char*>> totals;
  };
  const Case cases[] = {
      {"no visible record", with_deleted_only(), {{0, 8, kCategoryTotal}, {0, 10, kBudgetTotal}, {0, 12, kGrandTotal}}},
      {"three lines",
       budget_lines("A12345", "01", 3),
       {{0, 12, kCategoryTotal}, {0, 14, kBudgetTotal}, {0, 16, kGrandTotal}}},
      {"page full as a budget begins",
       concat({budget_lines("A12345", "01", 54), budget_lines("B00001", "01", 2)}),
       {{1, 9, kCategoryTotal}, {1, 10, kBudgetTotal}, {2, 11, kCategoryTotal}}},
      {"page full as a category begins",
       concat({budget_lines("A12345", "01", 54), budget_lines("A12345", "02", 2, 55)}),
       {{1, 9, kCategoryTotal}, {1, 16, kBudgetTotal}}},
      {"category total on row 61",
       concat({budget_lines("A12345", "01", 52), budget_lines("A12345", "02", 3, 53)}),
       {{0, 61, kCategoryTotal}}},
      {"budget break at LIN 61",
       concat({budget_lines("A12345", "01", 53), budget_lines("B00001", "01", 1)}),
       {{0, 62, kCategoryTotal}, {0, 63, kBudgetTotal}}},
      {"last line on row 58",
       budget_lines("A12345", "01", 51),
       {{0, 60, kCategoryTotal}, {1, 8, kBudgetTotal}, {1, 10, kGrandTotal}}},
      {"last line on row 59",
       budget_lines("A12345", "01", 52),
       {{0, 61, kCategoryTotal}, {1, 8, kBudgetTotal}, {1, 10, kGrandTotal}}},
      {"last line on row 60",
       budget_lines("A12345", "01", 53),
       {{1, 8, kCategoryTotal}, {1, 10, kBudgetTotal}, {1, 12, kGrandTotal}}},
      {"last line on row 61",
       budget_lines("A12345", "01", 54),
       {{1, 8, kCategoryTotal}, {1, 10, kBudgetTotal}, {1, 12, kGrandTotal}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pages = print_pages(listing_of(c.lines));
    for (const auto& [page, row, label] : c.totals) {
      ASSERT_LT(static_cast<size_t>(page), pages.size());
      EXPECT_EQ(row_of(pages[page], label), row) << label << " on page " << page + 1;
    }
  }
}

TEST(ListingReport, HeaderShowsPageDateAndTheBudgetOfEachKindOfBreak) {
  const auto pages =
      print_pages(listing_of(concat({budget_lines("A12345", "01", 60), budget_lines("B00001", "01", 52)})));
  ASSERT_EQ(pages.size(), 4u);
  const std::string rule(83, '-');
  EXPECT_EQ(pages[0][0], "");
  EXPECT_EQ(pages[0][1], "  " + rule);
  EXPECT_EQ(pages[0][2], "  DATA : 20/12/26");
  EXPECT_EQ(pages[0][3], "  LISTAGEM DE ORCAMENTOS           ANEXO D           pag:  1");
  EXPECT_EQ(pages[0][5], "  NUMERO DO ORCAMENTO: A12345");
  EXPECT_EQ(pages[0][6], "");
  EXPECT_EQ(pages[0][7], " SEQ  COMPOSICAO   UNID     QUANTIDADE     BDI             PRECO               TOTAL");
  EXPECT_EQ(pages[1][5], "  NUMERO DO ORCAMENTO: A12345");  // page break inside a budget
  EXPECT_EQ(pages[2][3].substr(53), "pag:  3");
  EXPECT_EQ(pages[2][5], "  NUMERO DO ORCAMENTO: B00001");  // budget break
  EXPECT_EQ(pages[3][5], "  NUMERO DO ORCAMENTO:       ");  // among the closing totals
  // A line: NORDEM, COMPOSICAO, UNIDADE, quantity, rate, price, line total.
  EXPECT_EQ(pages[0][8],
            " 000101.001.0001-0 M2             1,25   25,50                  10,50                      16,46");
}

// Every page header takes the date when it is written: with a clock that
// moves a day at each reading, each page shows a later day than the one
// before (a listing that runs past midnight dates its later pages anew).
TEST(ListingReport, EachHeaderShowsTheDateWhenItIsWritten) {
  struct DayPerReading : platform::VirtualClock {
    std::tm local_now() override {
      advance(24 * 3600);
      return VirtualClock::local_now();
    }
  } clock;
  ProgramHarness h;
  testing::write_proposal(h.dir().file(kFile), budget_lines("A12345", "01", 120));
  Runtime rt(h.terminal(), clock);
  rt.settings.date_format = "dd/mm/yy";
  rt.open_document = [](const std::string&) { return platform::OpenResult{}; };
  h.type("A12345");
  h.key('S');
  reports::RELAT1(rt);
  const auto pages = print_pages(h.dir().read("relat1.DOC"));
  ASSERT_EQ(pages.size(), 3u);
  std::vector<std::string> days;
  for (const auto& page : pages) {
    ASSERT_EQ(page[2].substr(0, 9), "  DATA : ");
    days.push_back(page[2].substr(15, 2) + page[2].substr(12, 2) + page[2].substr(9, 2));  // yymmdd
  }
  EXPECT_LT(days[0], days[1]);
  EXPECT_LT(days[1], days[2]);
}

TEST(ListingReport, WideSequenceIsReachedAgainWithCarriageReturnAndBlanks) {
  auto lines = budget_lines("A12345", "01", 1);
  lines[0].nordem = "123456";
  const std::string doc = listing_of(lines, {6, 6, 6});
  expect_golden("nordem_wider_than_4", doc);
  // "123456" written from column 1 ends at column 7; the composition at
  // column 5 is reached with a lone CR and five blanks.
  EXPECT_NE(doc.find(" 123456\r     01.001.0001-0"), std::string::npos);
  EXPECT_EQ(print_pages(doc)[0][8].substr(0, 18), " 123401.001.0001-0");
}

TEST(ListingReport, PageNumbersAboveNineHundredNinetyNineAreAsterisks) {
  const std::string doc = listing_of(budget_lines("A12345", "01", 54 * 1000 + 1));
  const auto pages = print_pages(doc);
  ASSERT_EQ(pages.size(), 1001u);
  EXPECT_EQ(pages[998][3].substr(53), "pag:999");
  EXPECT_EQ(pages[999][3].substr(53), "pag:***");
  EXPECT_EQ(pages[1000][3].substr(53), "pag:***");
  EXPECT_EQ(doc.substr(doc.size() - 22), "     19.214.039.716,46")
      << "the file ends with the grand total's 22 characters";
}

// A listing of many budgets and categories of every length, whose breaks
// fall on every row of the page and on either side of the listing's internal
// blocks, pinned byte for byte by its size and an FNV-1a digest: the page
// layout is checked as a whole where a golden file would be megabytes.
TEST(ListingReport, ManyBudgetsAndCategoriesKeepTheirBytes) {
  const int budget_sizes[] = {1, 2, 53, 54, 55, 3000, 7, 61, 9000, 1, 62, 8193, 4, 600};
  const int category_runs[] = {1, 1, 2, 5, 52, 53, 54, 3, 200, 8191, 1, 61, 8, 4097};
  std::vector<BudgetLine> lines;
  const int total = 40000;
  size_t run = 0;
  int left_in_run = category_runs[0];
  for (int b = 0; static_cast<int>(lines.size()) < total; ++b) {
    char budget[16];
    std::snprintf(budget, sizeof budget, "B%05d", b);
    const int size = budget_sizes[static_cast<size_t>(b) % std::size(budget_sizes)];
    for (int n = 0; n < size && static_cast<int>(lines.size()) < total; ++n) {
      if (left_in_run == 0) left_in_run = category_runs[++run % std::size(category_runs)];
      --left_in_run;
      const int i = static_cast<int>(lines.size());
      BudgetLine l;
      l.orcamento = budget;
      char nordem[16], comp[16];
      std::snprintf(nordem, sizeof nordem, "%04d", n % 10000);
      std::snprintf(comp, sizeof comp, "%02d.%03d.0001-0", static_cast<int>(run % 100), n % 1000);
      l.nordem = nordem;
      l.composicao = comp;
      l.quantidade = 1 + (i % 13) * 0.25;
      l.valor = (i * 37 % 100000) / 100.0;
      l.bdin = (i % 7) * 3.5;
      l.deleted = i % 4999 == 17;
      lines.push_back(l);
    }
  }
  const std::string doc = listing_of(lines);
  uint64_t digest = 14695981039346656037ull;
  for (const unsigned char c : doc) digest = (digest ^ c) * 1099511628211ull;
  EXPECT_EQ(doc.size(), 4216828u);
  EXPECT_EQ(digest, 14263626450336570520ull) << digest;
}

// The closing totals are the exact sums of the printed line totals, also
// past 2^53 cents, where a count of cents has no exact double.
TEST(ListingReport, GrandTotalIsTheExactSumOfTheLineTotals) {
  struct Case {
    const char* name;
    std::vector<double> prices;  // one line each, quantity 1, rate 0
    const char* grand_total;     // the file's last 22 bytes
  };
  const Case cases[] = {
      {"tenths", {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, "                  1,00"},
      {"past 2^53 cents",
       {1e13, 1e13, 1e13, 1e13, 1e13, 1e13, 1e13, 1e13, 1e13, 8336580340729.91},
       " 98.336.580.340.729,91"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BudgetLine> lines;
    for (size_t i = 0; i < c.prices.size(); ++i) {
      BudgetLine l = budget_lines("A12345", "01", 1, static_cast<int>(i) + 1, c.prices[i], 0)[0];
      l.quantidade = 1;
      lines.push_back(l);
    }
    const std::string doc = listing_of(lines);
    EXPECT_EQ(doc.substr(doc.size() - 22), c.grand_total);
  }
}

TEST(ListingReport, SecondListingOfTheRunStartsWithFormFeed) {
  ListingRun run;
  testing::write_proposal(run.h.dir().file(kFile), budget_lines("A12345", "01", 3));
  run.list();
  run.list();
  run.run();
  ASSERT_EQ(run.listings.size(), 2u);
  EXPECT_EQ(run.listings[0].substr(0, 4), "\r\n  ");
  EXPECT_EQ(run.listings[1].substr(0, 6), "\f\r\r\n  ");
  EXPECT_EQ(run.listings[1].substr(2), run.listings[0]);
  expect_golden("second_listing", run.listings[1]);
  EXPECT_EQ(run.names, (std::vector<std::string>{"LISTAGEM_A12345.PDF", "LISTAGEM_A12345.PDF"}));
}

// What the screen shows while and after the listing is written.
TEST(ListingReport, DialogueNoticeAndWhatIsClearedAfterwards) {
  ListingRun run;
  testing::write_proposal(run.h.dir().file(kFile), budget_lines("A12345", "01", 3));
  console::Screen during;
  run.h.rt().open_document = [&](const std::string&) {
    during = run.h.screen();
    return platform::OpenResult{};
  };
  run.list();
  run.run();
  EXPECT_EQ(run.h.terminal().suspends(), 1);
  EXPECT_EQ(during.row_text(10).substr(10, 26), "QUAL O ORCAMENTO?  A123/45");
  EXPECT_NE(during.row_text(20).find("Imprime <S> p/continuar... S"), std::string::npos);
  EXPECT_NE(during.row_text(17).find("Aguarde...Gerando Relatorio"), std::string::npos);
  // Back on the main menu: the standard screen again.
  EXPECT_NE(run.h.row(23).find("EMITE RELATORIO"), std::string::npos);
  EXPECT_TRUE(run.h.rt().settings.console);
  EXPECT_FALSE(run.h.rt().device.printing());
}

// Lines without a price above 0 are told under the proposal number before
// the confirmation; S still prints, and the row is cleared afterwards.
TEST(ListingReport, LinesWithoutAPriceAreToldBeforeTheConfirmation) {
  struct Case {
    const char* what;
    std::vector<double> prices;
    const char* note;
  };
  const Case cases[] = {
      {"some unpriced, one negative", {10.5, 0, 0, -2}, "Atenção: 2 das 4 linhas sem preço; 1 com preço negativo"},
      {"every line priced", {10.5, 1}, ""},
  };
  for (const Case& c : cases) {
    ListingRun run;
    std::vector<BudgetLine> lines = budget_lines("A12345", "01", static_cast<int>(c.prices.size()));
    for (size_t i = 0; i < lines.size(); ++i) lines[i].valor = c.prices[i];
    BudgetLine deleted = lines[0];
    deleted.valor = 0;
    deleted.deleted = true;
    lines.push_back(deleted);
    testing::write_proposal(run.h.dir().file(kFile), lines);
    console::Screen during;
    run.h.rt().open_document = [&](const std::string&) {
      during = run.h.screen();
      return platform::OpenResult{};
    };
    run.list();
    run.run();
    std::string note = during.row_text(11).substr(10);
    while (!note.empty() && note.back() == ' ') note.pop_back();
    // As written, with its accents.
    EXPECT_EQ(note, c.note) << c.what;
    EXPECT_NE(during.row_text(17).find("Aguarde...Gerando Relatorio"), std::string::npos) << "S still prints";
    EXPECT_EQ(run.h.row(11).find("Aten"), std::string::npos) << "cleared afterwards: " << c.what;
  }
}

TEST(ListingReport, ExitsBeforeTheListingWriteNoFile) {
  struct Case {
    const char* name;
    std::string number;
    bool make_file;
    int answer;
    const char* message;  // at (20,3), or nullptr
  };
  const Case cases[] = {
      {"blank number", "", true, 0, nullptr},
      {"missing file", "B99999", true, 0, "Arquivo de proposta inexistente!!!"},
      {"answer N", "A12345", true, 'N', nullptr},
      {"Enter", "A12345", true, k::kEnter, nullptr},
      {"Esc", "A12345", true, k::kEsc, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListingRun run;
    testing::write_proposal(run.h.dir().file(kFile), budget_lines("A12345", "01", 3));
    run.h.key('R');
    if (c.number.empty()) {
      run.h.key(k::kEnter);
    } else {
      run.h.type(c.number);
    }
    if (c.answer) run.h.key(c.answer);
    run.run();
    EXPECT_TRUE(run.opened.empty());
    EXPECT_FALSE(run.h.dir().exists("relat1.TXT"));
    EXPECT_FALSE(run.h.dir().exists("relat1.DOC"));
    if (c.message) {
      EXPECT_EQ(run.h.text_at(20, 3, 34), c.message);
    }
  }
}

TEST(ListingReport, LowerCaseSCountsAsS) {
  ListingRun run;
  testing::write_proposal(run.h.dir().file(kFile), budget_lines("A12345", "01", 3));
  testing::choose(run.h, 'R', "A12345");
  run.h.key('s');
  run.run();
  EXPECT_EQ(run.opened.size(), 1u);
}

// What keeps the new listing from being opened is told on row 20; a stale
// document is never opened.
TEST(ListingHandOff, FailuresAreToldAndTheStaleDocumentIsNotOpened) {
  const struct {
    const char* what;
    platform::OpenOutcome outcome;
    const char* command;
    const char* told;
  } not_opened[] = {
      {"no application opened it", platform::OpenOutcome::NoOpener, "",
       "Nenhum aplicativo abriu o PDF; a listagem está em LISTAGEM_A12345.PDF"},
      {"the desktop's opener failed", platform::OpenOutcome::Failed, "",
       "Nenhum aplicativo abriu o PDF; a listagem está em LISTAGEM_A12345.PDF"},
      {"no desktop", platform::OpenOutcome::NoDisplay, "",
       "Listagem em LISTAGEM_A12345.PDF (sem ambiente gráfico para abri-la)"},
      {"LUMBRAVE_OPENER's program failed", platform::OpenOutcome::Failed, "/usr/bin/lp",
       "lp não abriu a listagem; ela está em LISTAGEM_A12345.PDF"},
      {"LUMBRAVE_OPENER's program not found", platform::OpenOutcome::NoOpener, "lpr",
       "Programa lpr não encontrado; a listagem está em LISTAGEM_A12345.PDF"},
  };
  for (const auto& c : not_opened) {
    SCOPED_TRACE(c.what);
    ListingRun run;
    run.outcome = c.outcome;
    run.command = c.command;
    testing::write_proposal(run.h.dir().file(kFile), budget_lines("A12345", "01", 3));
    run.list();
    run.run();
    EXPECT_EQ(run.opened.size(), 1u);
    EXPECT_EQ(run.h.text_at(20, 3, 73), testing::pad(c.told, 73));
  }
  {
    SCOPED_TRACE("the old document cannot be replaced");
    ListingRun run;
    testing::write_proposal(run.h.dir().file(kFile), budget_lines("A12345", "01", 3));
    // A folder named like the document can be neither deleted nor replaced.
    ASSERT_EQ(::mkdir(run.h.dir().file("RELAT1.DOC").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(run.h.dir().file("RELAT1.DOC/x").c_str(), 0755), 0);
    run.list();
    run.run();
    EXPECT_TRUE(run.opened.empty());
    EXPECT_EQ(run.h.text_at(20, 3, 64), "Não foi possível gerar relat1.DOC; a listagem está em relat1.TXT");
    EXPECT_EQ(run.h.dir().read("relat1.TXT").substr(0, 4), "\r\n  ");
  }
}

// A folder of the document's name is never deleted, even an empty one: the
// listing stays in relat1.TXT and the user is told so. A link of that name
// is deleted itself, never what it points to, and the listing takes its name.
TEST(ListingHandOff, DocumentNameTakenByAFolderOrALink) {
  auto with_proposal = [](ListingRun& run) {
    testing::write_proposal(run.h.dir().file(kFile), budget_lines("A12345", "01", 3));
  };
  auto is_folder = [](const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  };
  for (bool key_after_notice : {false, true}) {
    SCOPED_TRACE("an empty folder");
    ListingRun run;
    with_proposal(run);
    ASSERT_EQ(::mkdir(run.h.dir().file("relat1.DOC").c_str(), 0755), 0);
    run.list();
    if (key_after_notice) run.h.key(' ');
    run.run();
    EXPECT_TRUE(is_folder(run.h.dir().file("relat1.DOC"))) << "the folder stays";
    EXPECT_TRUE(run.opened.empty()) << "no document is opened";
    EXPECT_EQ(run.h.dir().read("relat1.TXT").substr(0, 4), "\r\n  ") << "the listing stays in relat1.TXT";
    if (!key_after_notice) {
      EXPECT_EQ(run.h.text_at(20, 3, 64), "Não foi possível gerar relat1.DOC; a listagem está em relat1.TXT");
    } else {
      EXPECT_NE(run.h.row(23).find("EMITE RELATORIO"), std::string::npos) << "a key: back on the main menu";
    }
  }
  {
    SCOPED_TRACE("a link to a folder");
    ListingRun run;
    with_proposal(run);
    ASSERT_EQ(::mkdir(run.h.dir().file("pasta").c_str(), 0755), 0);
    run.h.dir().write("pasta/dentro", "x");
    ASSERT_EQ(::symlink("pasta", run.h.dir().file("relat1.DOC").c_str()), 0);
    run.list();
    run.run();
    ASSERT_EQ(run.listings.size(), 1u);
    EXPECT_EQ(run.listings[0].substr(0, 4), "\r\n  ");
    struct stat st {};
    ASSERT_EQ(::lstat(run.h.dir().file("relat1.DOC").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link gave way to the listing";
    EXPECT_FALSE(run.h.dir().exists("relat1.TXT"));
    EXPECT_TRUE(is_folder(run.h.dir().file("pasta")));
    EXPECT_EQ(run.h.dir().read("pasta/dentro"), "x");
  }
}

TEST(ListingHandOff, ExistingDocumentOfAnyCaseIsReplaced) {
  ListingRun run;
  testing::write_proposal(run.h.dir().file(kFile), budget_lines("A12345", "01", 3));
  run.h.dir().write("RELAT1.DOC", "old");
  run.h.dir().write("relat1.doc", "older");
  run.list();
  run.run();
  ASSERT_EQ(run.opened.size(), 1u);
  EXPECT_FALSE(run.h.dir().exists("RELAT1.DOC") && run.h.dir().read("RELAT1.DOC") == "old");
  EXPECT_FALSE(run.h.dir().exists("relat1.doc") && run.h.dir().read("relat1.doc") == "older");
  EXPECT_EQ(run.listings[0].substr(0, 4), "\r\n  ");
}

// A print file that cannot be created: the alert offers Retry; going on
// without it writes nothing, leaves no notice on the screen, and the program
// goes on to the main menu.
TEST(ListingHandOff, PrintFileThatCannotBeCreatedGoesOnWithoutAListing) {
  ListingRun run;
  testing::write_proposal(run.h.dir().file(kFile), budget_lines("A12345", "01", 3));
  ASSERT_EQ(::mkdir(run.h.dir().file("relat1.TXT").c_str(), 0755), 0);
  std::vector<std::string> alerts;
  int calls = 0;
  run.h.rt().error_handler = [&](const Error& e) {
    alerts.push_back(e.message());
    return ++calls == 1 ? ErrorAction::Retry : ErrorAction::Default;
  };
  run.list();
  run.run();
  ASSERT_EQ(alerts.size(), 2u) << "Retry tries again";
  EXPECT_NE(alerts[0].find("relat1.TXT"), std::string::npos) << alerts[0];
  EXPECT_TRUE(run.opened.empty());
  EXPECT_FALSE(run.h.dir().exists("relat1.DOC"));
  EXPECT_FALSE(run.h.rt().device.printing());
  EXPECT_TRUE(run.h.rt().settings.console);
  EXPECT_NE(run.h.row(23).find("EMITE RELATORIO"), std::string::npos) << "back on the main menu";
}

// A disk that fills while the listing is written: the error is reported,
// the half print file is removed, the old document stays, and the user is
// told so; Quit at the alert removes the half print file too.
TEST(ListingHandOff, FullDiskLeavesTheOldDocumentAndTellsTheUser) {
  for (const ErrorAction action : {ErrorAction::Default, ErrorAction::Quit}) {
    SCOPED_TRACE(action == ErrorAction::Quit ? "Quit" : "Default");
    ListingRun run;
    testing::write_proposal(run.h.dir().file(kFile), budget_lines("A12345", "01", 3));
    run.h.dir().write("relat1.DOC", "previous listing");
    std::vector<Error> alerts;
    run.h.rt().error_handler = [&](const Error& e) {
      alerts.push_back(e);
      return action;
    };
    // The disk fills once the index is built: a hot key at the confirmation
    // prompt sets the fault, then S starts the listing.
    constexpr int kFillDisk = -1;
    run.h.rt().keyboard.set_hot_key(kFillDisk, [](const keys::HotKeyContext&) {
      platform::inject_file_fault(platform::FileFault::Write, ENOSPC, 1, 0);
    });
    testing::choose(run.h, 'R', "A12345");
    run.h.key(kFillDisk);
    run.h.key('S');
    const bool ended = run.h.run_main();
    platform::clear_file_faults();
    EXPECT_EQ(ended, action == ErrorAction::Quit);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].kind, ErrorKind::Write);
    EXPECT_TRUE(run.opened.empty());
    EXPECT_EQ(run.h.dir().read("relat1.DOC"), "previous listing");
    EXPECT_FALSE(run.h.dir().exists("relat1.TXT"));
    EXPECT_FALSE(run.h.dir().exists("LISTAGEM_A12345.PDF"));
    if (action == ErrorAction::Default) {
      EXPECT_EQ(run.h.text_at(20, 3, 68), "Erro ao gravar relat1.TXT: listagem descartada, relat1.DOC não mudou");
    }
  }
}

// Both reports, run on their own over a screen full of "x": when each
// returns, rows 0 to 3 are as they were and rows 4 to 24 hold only the
// frame (19,0)-(21,79): the number prompt, the notice, the confirmation and
// the totals are gone.
TEST(ReportScreens, WhatIsClearedWhenTheReportReturns) {
  for (char op : {'R', 'P'}) {
    SCOPED_TRACE(op);
    ProgramHarness h;
    h.rt().open_document = [](const std::string&) { return platform::OpenResult{}; };
    testing::write_proposal(h.dir().file(kFile), budget_lines("A12345", "01", 3));
    h.rt().console.set_color("W/B,W/N+");
    console::Screen& s = h.rt().console.screen();
    for (int r = 0; r < console::kRows; ++r)
      for (int c = 0; c < console::kCols; ++c) s.at(r, c) = {'x', 0x4E};
    h.type("A12345");
    h.key(op == 'R' ? 'S' : k::kEnter);
    if (op == 'R') {
      reports::RELAT1(h.rt());
    } else {
      reports::CONSUL1(h.rt());
    }
    for (int r = 0; r < console::kRows; ++r) {
      for (int c = 0; c < console::kCols; ++c) {
        const bool frame = (r == 19 || r == 21 || c == 0 || c == 79) && r >= 19 && r <= 21;
        const bool prompt_start = op == 'P' && r == 20 && (c == 1 || c == 2);  // "AP" of (20,1)
        if (r < 4) {
          ASSERT_EQ(s.at(r, c).ch, 'x') << r << "," << c;
        } else if (!frame && !prompt_start) {
          ASSERT_EQ(s.at(r, c), (console::Cell{' ', 0x17})) << r << "," << c;
        }
      }
    }
    EXPECT_EQ(h.text_at(20, 1, 2), op == 'R' ? "  " : "AP") << "the preview's prompt at (20,1) stays";
    EXPECT_EQ(h.rt().tables.area().used(), false);
  }
}

}  // namespace
}  // namespace lb
