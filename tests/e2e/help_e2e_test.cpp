// F1 in the real program in a real terminal: the demo help text in its panel
// over the main menu, scrolling, a second panel from F1 inside the first,
// and the menu back as it was after Esc.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"
#include "tests/support/scratch_dir.h"

namespace lb {
namespace {

std::string program() {
  return std::string(LUMBRAVE_BINARY_DIR) + "/lumbrave";
}

bool row_has(const std::vector<std::string>& rows, size_t row, const std::string& text) {
  return row < rows.size() && rows[row].find(text) != std::string::npos;
}

TEST(EndToEnd, HelpPanelOverTheMainMenu) {
  if (!testing::TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  if (access(program().c_str(), X_OK) != 0) GTEST_SKIP() << "program not built";
  testing::ScratchDir dir;
  dir.write("AJUDA.TXT", testing::read_file(std::string(LUMBRAVE_SOURCE_DIR) + "/scripts/demo-data/AJUDA.TXT"));
  testing::TmuxSession tmux("cd " + dir.path() + " && env LANG=C.UTF-8 LC_ALL= " + program() +
                            "; echo EXIT=$?; exec sleep 30");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.wait_for("MENSAGEM:", 10));
  const std::vector<std::string> menu = tmux.capture();

  tmux.send_keys({"F1"});
  ASSERT_TRUE(tmux.wait_for("TEXTO DE AUXÍLIO", 5)) << "no help panel";
  ASSERT_TRUE(tmux.wait_for("LUMBRAVE - TEXTO DE AUXÍLIO", 5));
  std::vector<std::string> rows = tmux.capture();
  EXPECT_TRUE(row_has(rows, 4, "┌")) << rows[4];
  EXPECT_TRUE(row_has(rows, 5, "│LUMBRAVE - TEXTO DE AUXÍLIO")) << rows[5];
  EXPECT_TRUE(row_has(rows, 6, "│────")) << "code page 437 line drawing: " << rows[6];
  EXPECT_TRUE(row_has(rows, 21, "└")) << rows[21];
  EXPECT_TRUE(row_has(rows, 23, "MENSAGEM:")) << "the message line is not covered";

  tmux.send_keys({"NPage"});
  ASSERT_TRUE(tmux.wait_for("RELATÓRIO - emite", 5)) << "PgDn did not show the next window";
  rows = tmux.capture();
  EXPECT_FALSE(row_has(rows, 5, "LUMBRAVE - TEXTO DE AUXILIO")) << "PgDn did not scroll";

  // A second panel from the start of the text, then back to the first one.
  tmux.send_keys({"F1"});
  ASSERT_TRUE(tmux.wait_for("LUMBRAVE - TEXTO DE AUXÍLIO", 5)) << "no second panel";
  tmux.send_keys({"Escape"});
  for (int i = 0; i < 50 && row_has(tmux.capture(), 5, "LUMBRAVE - TEXTO"); ++i) usleep(100 * 1000);
  EXPECT_EQ(tmux.capture()[5], rows[5]) << "the first panel is not where it was";

  tmux.send_keys({"Escape"});
  for (int i = 0; i < 50 && tmux.capture() != menu; ++i) usleep(100 * 1000);
  EXPECT_EQ(tmux.capture(), menu) << "the main menu did not come back as it was";

  tmux.send_keys({"S"});
  ASSERT_TRUE(tmux.wait_for("EXIT=0", 10));
}

// Help texts in UTF-8 and in code pages 850 and 860 show ã and õ as written
// on a UTF-8 terminal; where the locale is not UTF-8 the letters lose their
// accents as code page 437 has them.
TEST(EndToEnd, HelpTextAccentsOnTheTerminal) {
  if (!testing::TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  if (access(program().c_str(), X_OK) != 0) GTEST_SKIP() << "program not built";
  const struct {
    const char* what;
    std::string file;
    const char* env;
    const char* shown;
  } cases[] = {
      {"UTF-8", "Preço da composição: ações, opções", "LANG=C.UTF-8", "Preço da composição: ações, opções"},
      {"code page 860", "Pre\x87o da composi\x87\x84o: a\x87\x94" "es, op\x87\x94" "es", "LANG=C.UTF-8 LUMBRAVE_CODEPAGE=860",
       "Preço da composição: ações, opções"},
      {"code page 850", "Pre\x87o da composi\x87\xc6o: a\x87\xe4" "es, op\x87\xe4" "es", "LANG=C.UTF-8 LUMBRAVE_CODEPAGE=850",
       "Preço da composição: ações, opções"},
      {"a locale that is not UTF-8", "Preço da composição: ações, opções", "LANG=C", "Preço da composiçao: açoes, opçoes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir dir;
    dir.write("AJUDA.TXT", c.file + "\r\n");
    testing::TmuxSession tmux("cd " + dir.path() + " && env LC_ALL= LUMBRAVE_DATA_DIR= " + c.env + " " + program() +
                              " 2>/dev/null; echo EXIT=$?; exec sleep 30");
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for("MENSAGEM:", 10));
    tmux.send_keys({"F1"});
    EXPECT_TRUE(tmux.wait_for(c.shown, 5)) << [&] {
      std::string all;
      for (const std::string& r : tmux.capture()) all += r + "\n";
      return all;
    }();
    tmux.send_keys({"Escape"});
    tmux.send_keys({"S"});
    EXPECT_TRUE(tmux.wait_for("EXIT=0", 10));
  }
}

}  // namespace
}  // namespace lb
