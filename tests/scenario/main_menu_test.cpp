// The program from start-up to leaving: colour scheme file, standard screen,
// main menu keys and the exit confirmation.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "runtime/keys/key_codes.h"
#include "tests/support/program_harness.h"
#include "tests/support/screen_text.h"

namespace lb {
namespace {

using testing::overlay;
using testing::pad;
using testing::ProgramHarness;
using testing::rep;
namespace k = keys;

constexpr uint8_t kStd = 0x17;  // W/B
constexpr uint8_t kHi = 0x0F;   // W/N+

// The main screen as text with the highlight on prompt `hi` (1-4).
std::vector<std::string> expected_main_screen(const std::string& message) {
  std::vector<std::string> rows(25);
  rows[0] = "╔" + rep("═", 38) + "╗╔" + rep("═", 38) + "╗";
  rows[1] = "║V R A K - VRAKMOR OBRAS E PROJETOS S.A║║" + pad("LUMBRAVE", 38) + "║";
  rows[1] = overlay(rows[1], 73, "14:05");
  rows[2] = "║" + pad("Versao 1.03", 38) + "║║" + pad("MAIN", 38) + "║";
  rows[2] = overlay(rows[2], 70, "20/12/26");
  rows[3] = "╚" + rep("═", 38) + "╝╚" + rep("═", 38) + "╝";
  rows[4] = "┌" + rep("─", 78) + "┐";
  for (int r = 5; r <= 20; ++r) rows[r] = "│" + rep("░", 78) + "│";
  rows[21] = "└" + rep("─", 78) + "┘";
  rows[6] = overlay(rows[6], 5, "╒═══════════╕");
  const char* prompts[] = {"ENTRADA    ", "RELATORIO  ", "PREVIA     ", "S A I R    "};
  for (int i = 0; i < 4; ++i) rows[7 + i] = overlay(rows[7 + i], 5, std::string("│") + prompts[i] + "│");
  rows[11] = overlay(rows[11], 5, "╘═══════════╛");
  rows[22] = "╔" + rep("═", 78) + "╗";
  rows[23] = overlay("║" + pad("MENSAGEM:", 78) + "║", 18, message);
  rows[24] = "╚" + rep("═", 78) + "╝";
  return rows;
}

const char* kMessages[] = {
    "ENTRADA DE PRECO NO ORCAMENTO             ",
    "EMITE RELATORIO                           ",
    "MOSTRA PREVIA DO ORCAMENTO                ",
    "RETORNA AO SISTEMA OPERACIONAL            ",
};

// Which main-menu prompt is drawn in the enhanced pair (0 when none).
int highlighted(ProgramHarness& h) {
  const uint8_t hi = h.rt().console.enhanced();
  int found = 0;
  for (int i = 0; i < 4; ++i)
    if (h.attr_at(7 + i, 6) == hi && h.attr_at(7 + i, 16) == hi) found = i + 1;
  return found;
}

// The default colour scheme file, built byte by byte.
std::string default_color_file() {
  const std::pair<const char*, const char*> vars[] = {
      {"C_STATUS", "n/w+,w+/n"}, {"C_RELAT", "w+/b,b/w+"},   {"C_MENUBAR", "n/w+,w+/n"}, {"C_MENSAGEM", "w/r,r/w"},
      {"C_HELP", "b/w,w/b"},     {"C_EMPRESA", "w+/b,b/w+"}, {"C_EDICAO", "n/w+,w+/n"},  {"C_DESKTOP", "W/B,B/W"},
      {"C_CONFIRMA", "w/b,b/w"}, {"C_AVISO", "W/R,W/R"},
  };
  std::string out;
  for (auto& [name, value] : vars) {
    std::string header(32, '\0');
    header.replace(0, std::string(name).size(), name);
    header[11] = static_cast<char>(0xC3);
    size_t len = std::string(value).size() + 1;
    header[16] = static_cast<char>(len & 0xFF);
    header[17] = static_cast<char>(len >> 8);
    out += header;
    out += value;
    out.push_back('\0');
  }
  out.push_back('\x1A');
  return out;
}

TEST(StartUp, FirstRunCreatesTheDefaultColourFile) {
  ProgramHarness h;
  EXPECT_FALSE(h.run_main());
  std::string bytes = h.dir().read("CORES.MEM");
  EXPECT_EQ(bytes.size(), 411u);
  EXPECT_EQ(bytes, default_color_file());
}

TEST(StartUp, LaterRunReadsTheFileAndDoesNotWriteIt) {
  ProgramHarness h;
  // A scheme with another notice colour, an extra variable and one that
  // collides with a name assigned after the restore.
  std::string custom = default_color_file();
  custom.pop_back();
  auto add = [&](const std::string& name, const std::string& value) {
    std::string header(32, '\0');
    header.replace(0, name.size(), name);
    header[11] = static_cast<char>(0xC3);
    header[16] = static_cast<char>(value.size() + 1);
    custom += header + value + std::string(1, '\0');
  };
  add("C_AVISO", "GR+/B");
  add("SISTEMA", "OUTRO");
  add("XPTO", "abc");
  custom.push_back('\x1A');
  h.dir().write("CORES.MEM", custom);
  chmod(h.dir().file("CORES.MEM").c_str(), 0444);  // a rewrite attempt would fail visibly
  EXPECT_FALSE(h.run_main());
  EXPECT_EQ(h.dir().read("CORES.MEM"), custom);
  auto str_var = [&](const char* name) {
    const Value* v = h.rt().vars.find(name);
    return v && is_string(*v) ? std::get<std::string>(*v) : std::string("<none>");
  };
  EXPECT_EQ(str_var("C_AVISO"), "GR+/B");
  EXPECT_EQ(str_var("XPTO"), "abc");
  EXPECT_EQ(str_var("SISTEMA"), "LUMBRAVE");
  EXPECT_EQ(str_var("FRAME1"), "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3");
}

TEST(StartUp, ColourFileFoundWhateverItsLetterCase) {
  ProgramHarness h;
  h.dir().write("cores.mem", default_color_file());
  EXPECT_FALSE(h.run_main());
  EXPECT_FALSE(h.dir().exists("CORES.MEM"));
}

TEST(StartUp, SettingsMadeAtStartUp) {
  ProgramHarness h;
  EXPECT_FALSE(h.run_main());
  const Settings& s = h.rt().settings;
  EXPECT_FALSE(s.scoreboard);
  EXPECT_EQ(s.date_format, "dd/mm/yy");
  EXPECT_TRUE(s.wrap);
  EXPECT_TRUE(s.deleted);
  EXPECT_EQ(s.message_row, 23);
  EXPECT_TRUE(s.message_center);
}

TEST(StandardScreen, WholeScreenTextAndColours) {
  ProgramHarness h;
  EXPECT_FALSE(h.run_main());
  auto rows = expected_main_screen(kMessages[0]);
  for (int r = 0; r < 25; ++r) EXPECT_EQ(h.row(r), rows[r]) << "row " << r;
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      uint8_t want = (r == 7 && c >= 6 && c <= 16) ? kHi : kStd;
      ASSERT_EQ(h.attr_at(r, c), want) << "cell " << r << "," << c;
    }
  EXPECT_FALSE(h.screen().cursor_visible());
}

TEST(StandardScreen, MonochromeConsoleUsesWhiteOnBlack) {
  ProgramHarness h(/*color=*/false);
  EXPECT_FALSE(h.run_main());
  EXPECT_EQ(h.attr_at(0, 0), 0x07);
  EXPECT_EQ(h.attr_at(7, 6), 0x70);
  EXPECT_EQ(h.attr_at(8, 6), 0x07);
}

TEST(MainMenu, ArrowsWrapAndMessagesFollowTheHighlight) {
  struct Case {
    std::vector<int> keys;
    int want;
  };
  const std::vector<Case> cases = {
      {{}, 1},
      {{k::kDown}, 2},
      {{k::kRight, k::kRight}, 3},
      {{k::kUp}, 4},             // wraps from the first to the last
      {{k::kEnd, k::kDown}, 1},  // and from the last to the first
      {{k::kEnd}, 4},
      {{k::kEnd, k::kHome}, 1},
      {{k::kDown, k::kLeft}, 1},
      {{'7'}, 1},  // a digit matches no prompt
      // F1 keeps the highlight (keys cut the support texts short); the next
      // movement writes the message again.
      {{k::kDown, k::kF1, '7', '7', k::kUp, k::kDown}, 2},
  };
  for (const Case& c : cases) {
    ProgramHarness h;
    for (int key : c.keys) h.key(key);
    EXPECT_FALSE(h.run_main());
    EXPECT_EQ(highlighted(h), c.want);
    EXPECT_EQ(h.text_at(23, 18, 42), kMessages[c.want - 1]);
    // Columns 10-17 and 60-78 of the message row stay blank: the previous
    // message is blanked before the next is written.
    EXPECT_EQ(h.text_at(23, 10, 8), "        ");
    EXPECT_EQ(h.text_at(23, 60, 19), std::string(19, ' '));
  }
}

TEST(MainMenu, OperationLettersRunTheOperationAndKeepItHighlighted) {
  struct Case {
    int key;
    int want;
  };
  for (Case c : {Case{'E', 1}, Case{'e', 1}, Case{'R', 2}, Case{'r', 2}, Case{'P', 3}, Case{'p', 3}, Case{k::kEnter, 1},
                 Case{k::kPgDn, 1}, Case{k::kPgUp, 1}}) {
    ProgramHarness h;
    h.key(c.key);
    // Every operation asks for a proposal number first; Esc there returns to
    // the menu (after price entry, in its colours).
    h.key(k::kEsc);
    EXPECT_FALSE(h.run_main());
    EXPECT_EQ(highlighted(h), c.want) << "key " << c.key;
    const Value* op = h.rt().vars.find("OP");
    ASSERT_TRUE(op && is_number(*op));
    EXPECT_EQ(std::get<Number>(*op).value, c.want);
  }
}

TEST(MainMenu, SairLeavesAtOnce) {
  for (std::vector<int> keys : {std::vector<int>{'S'}, std::vector<int>{'s'}, std::vector<int>{k::kEnd, k::kEnter}}) {
    ProgramHarness h;
    for (int key : keys) h.key(key);
    ASSERT_TRUE(h.run_main());
    EXPECT_EQ(h.exit_status(), 0);
    for (int r = 0; r < 25; ++r) EXPECT_EQ(h.row(r), std::string(80, ' '));
    EXPECT_EQ(h.screen().cursor_row(), 0);
    EXPECT_EQ(h.screen().cursor_col(), 0);
    EXPECT_TRUE(h.rt().settings.scoreboard);
    EXPECT_TRUE(h.rt().settings.bell);
  }
}

TEST(ExitConfirmation, DialogGeometryAndMessageLine) {
  ProgramHarness h;
  h.key(k::kDown);
  h.key(k::kEsc);
  EXPECT_FALSE(h.run_main());
  EXPECT_EQ(h.text_at(19, 29, 22), "╔" + rep("═", 20) + "╗");
  EXPECT_EQ(h.text_at(20, 29, 22), "║ Abandona o sistema?║");
  EXPECT_EQ(h.text_at(21, 29, 22), "║     Sim   Nao      ║");
  EXPECT_EQ(h.text_at(22, 29, 22), "╚" + rep("═", 20) + "╝");
  EXPECT_EQ(h.attr_at(21, 35), 0x70);  // "Sim" highlighted in n/w
  EXPECT_EQ(h.attr_at(21, 41), 0x17);  // "Nao" in w/b
  EXPECT_EQ(h.attr_at(20, 31), 0x17);
  EXPECT_EQ(h.text_at(23, 18, 42), kMessages[1]);  // the menu's message stays
}

TEST(ExitConfirmation, AnswersThatLeave) {
  for (std::vector<int> keys :
       {std::vector<int>{k::kEsc, 'S'}, std::vector<int>{k::kEsc, 's'}, std::vector<int>{k::kEsc, k::kEnter},
        std::vector<int>{k::kEsc, k::kRight, k::kLeft, k::kEnter},
        std::vector<int>{k::kEsc, k::kEnd, k::kHome, k::kPgDn}}) {
    ProgramHarness h;
    for (int key : keys) h.key(key);
    ASSERT_TRUE(h.run_main());
    EXPECT_EQ(h.exit_status(), 0);
    EXPECT_EQ(h.row(12), std::string(80, ' '));
  }
}

TEST(ExitConfirmation, AnswersThatStayRedrawTheMenuOnTheFirstPrompt) {
  for (std::vector<int> keys :
       {std::vector<int>{k::kDown, k::kEsc, 'N'}, std::vector<int>{k::kDown, k::kEsc, 'n'},
        std::vector<int>{k::kDown, k::kEsc, k::kEsc}, std::vector<int>{k::kDown, k::kEsc, k::kRight, k::kEnter},
        std::vector<int>{k::kDown, k::kEsc, k::kLeft, k::kEnter},
        std::vector<int>{k::kDown, k::kEsc, k::kEnd, k::kEnter}}) {
    ProgramHarness h;
    for (int key : keys) h.key(key);
    EXPECT_FALSE(h.run_main());
    auto rows = expected_main_screen(kMessages[0]);
    for (int r = 0; r < 25; ++r) EXPECT_EQ(h.row(r), rows[r]) << "row " << r;
    EXPECT_EQ(highlighted(h), 1);
    EXPECT_EQ(h.rt().console.color_string(), "W/B,W/N+");
  }
}

}  // namespace
}  // namespace lb

namespace lb {
namespace {

// A damaged colour file never stops the program: the restore takes what it
// can, a file that cannot be read or written goes to the error handler.
TEST(ColourFileFaults, DamagedFileIsRestoredAsFarAsItGoes) {
  testing::ProgramHarness h;
  std::string bytes(32, '\0');
  bytes.replace(0, 7, "C_AVISO");
  bytes[11] = static_cast<char>(0xC3);
  bytes[16] = 6;
  bytes += "GR+/B";
  bytes.push_back('\0');
  bytes += std::string(32, '\0');  // a nameless record of no known type
  std::string cut(32, '\0');
  cut.replace(0, 6, "C_HELP");
  cut[11] = static_cast<char>(0xC3);
  cut[16] = static_cast<char>(0xFF);
  cut[17] = static_cast<char>(0xFF);  // 65535 bytes announced, 3 present
  bytes += cut + "abc";
  h.dir().write("CORES.MEM", bytes);
  EXPECT_FALSE(h.run_main());
  const Value* aviso = h.rt().vars.find("C_AVISO");
  ASSERT_TRUE(aviso && is_string(*aviso));
  EXPECT_EQ(std::get<std::string>(*aviso), "GR+/B");
  EXPECT_FALSE(h.rt().vars.exists("C_HELP"));
  EXPECT_EQ(h.row(7).substr(0, 3), "│");  // the main screen is up
  EXPECT_EQ(h.dir().read("CORES.MEM"), bytes);
}

TEST(ColourFileFaults, FolderNamedLikeTheFileGoesToTheErrorHandler) {
  testing::ProgramHarness h;
  ASSERT_EQ(mkdir(h.dir().file("CORES.MEM").c_str(), 0755), 0);
  h.type("D");  // Default: go on without the file
  EXPECT_FALSE(h.run_main());
  EXPECT_NE(h.row(7).find("ENTRADA"), std::string::npos);
  const Value* aviso = h.rt().vars.find("C_AVISO");
  ASSERT_TRUE(aviso && is_string(*aviso));  // kept in memory only
  EXPECT_EQ(std::get<std::string>(*aviso), "W/R,W/R");
}

TEST(ColourFileFaults, QuitInTheErrorHandlerEndsWithNonZeroStatus) {
  testing::ProgramHarness h;
  ASSERT_EQ(mkdir(h.dir().file("CORES.MEM").c_str(), 0755), 0);
  h.type("Q");
  ASSERT_TRUE(h.run_main());
  EXPECT_NE(h.exit_status(), 0);
}

}  // namespace
}  // namespace lb
