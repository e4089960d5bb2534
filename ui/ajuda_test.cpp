// The help viewer and its screen routines: MOLDURA's panel and title,
// MENSAGEM's line and wait, AJUDA with and without its file, bad help files,
// the nested panel, and F1 in every widget that waits with the screen put
// back cell for cell.
#include "ui/ajuda.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/console/headless_terminal.h"
#include "runtime/form/alert.h"
#include "runtime/form/get.h"
#include "runtime/form/memo_viewer.h"
#include "runtime/form/memoread.h"
#include "runtime/form/menu.h"
#include "runtime/form/pick_list.h"
#include "runtime/form/read.h"
#include "runtime/keys/key_codes.h"
#include "runtime/text/cp437.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/screen_text.h"
#include "ui/ajuda_support.h"
#include "ui/help_folders.h"
#include "ui/mensagem.h"
#include "ui/moldura.h"

namespace lb::ui {
namespace {

namespace k = keys;
using console::Screen;

constexpr uint8_t kStd = 0x17;  // W/B

// A headless terminal that keeps every frame shown, with the time it was shown.
class RecordingTerminal : public console::HeadlessTerminal {
 public:
  using HeadlessTerminal::HeadlessTerminal;
  void present(const Screen& screen) override {
    HeadlessTerminal::present(screen);
    frames.push_back(screen);
    times.push_back(clock_->monotonic());
  }
  platform::VirtualClock* clock_ = nullptr;
  std::vector<Screen> frames;
  std::vector<double> times;
};

// A runtime in a scratch folder with F1 bound to AJUDA, the screen filled
// with a pattern of characters and colours.
struct HelpRig {
  testing::ScratchDir dir;
  testing::CurrentDir cwd{dir.path()};
  // No installed help text, no folder of the user's, the default code page.
  testing::EnvVar data_dir{kDataDirVariable, ""};
  testing::EnvVar help_dir{kHelpDirVariable, nullptr};
  testing::EnvVar code_page{kCodePageVariable, nullptr};
  platform::VirtualClock clock;
  RecordingTerminal terminal{clock};
  Runtime rt{terminal, clock};

  HelpRig() {
    terminal.clock_ = &clock;
    rt.console.set_color("W/B,W/N+");
    rt.keyboard.set_hot_key(k::kF1, [this](const k::HotKeyContext&) { AJUDA(rt); });
    Screen& s = rt.console.screen();
    for (int r = 0; r < console::kRows; ++r)
      for (int c = 0; c < console::kCols; ++c)
        s.at(r, c) = console::Cell{static_cast<uint8_t>('A' + (r * 7 + c) % 26), static_cast<uint8_t>(r * 9 + c)};
    s.set_cursor(7, 6);
    s.set_cursor_visible(false);
  }
  void keys(std::initializer_list<int> codes) {
    for (int key : codes) terminal.push(key);
  }
  Screen& screen() { return rt.console.screen(); }
  // `len` cells of frame `f` (or the screen) from (row, col), as UTF-8.
  static std::string text(const Screen& s, int row, int col, int len) { return s.text_at(row, col, len); }
  const Screen& last_frame() const { return terminal.frames.back(); }
};

std::string lines(int n) {
  std::string out;
  for (int i = 1; i <= n; ++i) out += "linha " + std::to_string(100 + i).substr(1) + "\r\n";
  return out;
}

// --- MOLDURA -------------------------------------------------------------

TEST(Moldura, BoxWithTitleOverTheFrame) {
  HelpRig rig;
  MOLDURA(rig.rt, 4, 1, 21, 79, true, "TEXTO DE AUXILIO");
  const Screen& s = rig.screen();
  EXPECT_EQ(
      HelpRig::text(s, 4, 1, 79), "┌" + std::string() + [] {
        std::string t;
        for (int i = 0; i < 30; ++i) t += "─";
        t += "TEXTO DE AUXILIO";
        for (int i = 0; i < 31; ++i) t += "─";
        return t + "┐";
      }());
  EXPECT_EQ(HelpRig::text(s, 12, 1, 1), "│");
  EXPECT_EQ(HelpRig::text(s, 12, 79, 1), "│");
  EXPECT_EQ(HelpRig::text(s, 12, 2, 77), std::string(77, ' '));
  EXPECT_EQ(HelpRig::text(s, 21, 1, 1), "└");
  EXPECT_EQ(HelpRig::text(s, 21, 79, 1), "┘");
  for (int c = 1; c <= 79; ++c) EXPECT_EQ(s.at(12, c).attr, kStd);
  // Outside the rectangle nothing changed.
  EXPECT_EQ(s.at(3, 1).ch, 'A' + (3 * 7 + 1) % 26);
  EXPECT_EQ(s.at(12, 0).ch, 'A' + (12 * 7) % 26);
  EXPECT_EQ(s.at(22, 5).ch, 'A' + (22 * 7 + 5) % 26);
}

TEST(Moldura, TitleAndBoxEachOnTheirOwn) {
  {
    HelpRig rig;
    MOLDURA(rig.rt, 2, 10, 6, 30, true, "");
    EXPECT_EQ(HelpRig::text(rig.screen(), 2, 10, 3), "┌──");
    EXPECT_EQ(HelpRig::text(rig.screen(), 2, 20, 1), "─");
  }
  {
    // Without the box: only the title, at 10 + (10 - 3) / 2 = 13.5, column 13.
    HelpRig rig;
    const Screen before = rig.screen();
    MOLDURA(rig.rt, 10, 10, 12, 20, false, "ABC");
    Screen expected = before;
    for (int i = 0; i < 3; ++i) expected.at(10, 13 + i) = console::Cell{static_cast<uint8_t>("ABC"[i]), kStd};
    for (int c = 0; c < console::kCols; ++c) ASSERT_EQ(rig.screen().at(10, c), expected.at(10, c)) << c;
    for (int r = 11; r <= 12; ++r)
      for (int c = 0; c < console::kCols; ++c) ASSERT_EQ(rig.screen().at(r, c), before.at(r, c));
  }
}

TEST(Moldura, FewerThanSixArgumentsDrawsNothing) {
  HelpRig rig;
  const Screen before = rig.screen();
  MOLDURA(rig.rt, 4, 1, 21, 79, true);
  EXPECT_EQ(HelpRig::text(rig.screen(), 23, 10, 30), "NUMERO DE PARAMETROS INVALIDOS");
  for (int r = 4; r <= 21; ++r)
    for (int c = 0; c < console::kCols; ++c) ASSERT_EQ(rig.screen().at(r, c), before.at(r, c));
  EXPECT_EQ(rig.terminal.frames.size(), 0u) << "no wait";
}

// --- MENSAGEM ------------------------------------------------------------

TEST(Mensagem, BlanksTextWaitAndBlanksAgain) {
  struct Case {
    const char* what;
    std::optional<double> wait;
    double key_after;  // when the key arrives
    double ends_at;
  };
  const Case cases[] = {
      {"no key: the whole wait", 1.0, 100, 1.0},     {"a key cuts it short", 2.0, 0.25, 0.25},
      {"no wait: for ever", std::nullopt, 500, 500}, {"a wait of 0: for ever", 0.0, 500, 500},
      {"below 0.01: for ever", 0.005, 500, 500},
  };
  for (const Case& c : cases) {
    HelpRig rig;
    rig.terminal.push('a', c.key_after);
    rig.terminal.push('z', 1000);
    MENSAGEM(rig.rt, 23, 10, "UMA MENSAGEM", c.wait);
    EXPECT_DOUBLE_EQ(rig.clock.monotonic(), c.ends_at) << c.what;
    // The key that cut the wait is thrown away; the next one is still there.
    EXPECT_EQ(rig.terminal.pending(), c.key_after <= c.ends_at ? 1u : 2u) << c.what;
    ASSERT_EQ(rig.terminal.frames.size(), 1u);
    EXPECT_EQ(HelpRig::text(rig.last_frame(), 23, 10, 60), "UMA MENSAGEM" + std::string(48, ' ')) << c.what;
    EXPECT_EQ(HelpRig::text(rig.screen(), 23, 10, 60), std::string(60, ' ')) << c.what;
    EXPECT_EQ(rig.screen().at(23, 9).ch, 'A' + (23 * 7 + 9) % 26) << "nothing restored around it";
    EXPECT_EQ(rig.screen().at(23, 70).ch, 'A' + (23 * 7 + 70) % 26);
  }
}

TEST(Mensagem, TextBeyondSixtyColumnsStays) {
  HelpRig rig;
  rig.keys({'x'});
  const std::string text = std::string(60, 'M') + "RESTO";
  MENSAGEM(rig.rt, 23, 10, text, 1);
  EXPECT_EQ(HelpRig::text(rig.screen(), 23, 10, 65), std::string(60, ' ') + "RESTO");
}

TEST(Mensagem, F1IsAnOrdinaryKeyInItsWait) {
  HelpRig rig;
  int ran = 0;
  rig.rt.keyboard.set_hot_key(k::kF1, [&](const k::HotKeyContext&) { ++ran; });
  rig.terminal.push(k::kF1, 0.5);
  MENSAGEM(rig.rt, 23, 10, "X", 2);
  EXPECT_EQ(ran, 0);
  EXPECT_DOUBLE_EQ(rig.clock.monotonic(), 0.5);
  EXPECT_EQ(rig.rt.keyboard.lastkey(), k::kF1);
}

// --- AJUDA without its file ---------------------------------------------

TEST(Ajuda, MissingFileShowsTheTwoSupportTextsForOneAndTwoSeconds) {
  HelpRig rig;
  rig.terminal.push('z', 100);
  AJUDA(rig.rt);
  ASSERT_EQ(rig.terminal.frames.size(), 2u);
  EXPECT_DOUBLE_EQ(rig.terminal.times[0], 0);
  EXPECT_EQ(HelpRig::text(rig.terminal.frames[0], 23, 10, 33), kSupportCall);
  EXPECT_DOUBLE_EQ(rig.terminal.times[1], 1);
  EXPECT_EQ(HelpRig::text(rig.terminal.frames[1], 23, 10, 33), kSupportPeople);
  EXPECT_DOUBLE_EQ(rig.clock.monotonic(), 3);
  EXPECT_EQ(HelpRig::text(rig.screen(), 23, 10, 60), std::string(60, ' '));
  EXPECT_EQ(rig.terminal.pending(), 1u) << "no key taken";
}

TEST(Ajuda, KeysCutTheSupportTextsShortAndAreLost) {
  HelpRig rig;
  rig.terminal.push('a', 0.25);
  rig.terminal.push(k::kF1, 0.5);  // an ordinary key here: no second help
  rig.terminal.push('z', 100);
  AJUDA(rig.rt);
  ASSERT_EQ(rig.terminal.frames.size(), 2u);
  EXPECT_DOUBLE_EQ(rig.terminal.times[1], 0.25);
  EXPECT_DOUBLE_EQ(rig.clock.monotonic(), 0.75);
  EXPECT_EQ(rig.terminal.pending(), 1u);
}

TEST(Ajuda, SupportTextsOfTheDeployment) {
  struct Case {
    const char* what;
    std::string file;
    std::string call, people;
  };
  const std::string call = std::string(kSupportCall), people = std::string(kSupportPeople);
  const Case cases[] = {
      {"two lines, CR LF", "LIGUE 1234 RAMAL 5\r\nFALE COM ANA OU RUI\r\n", "LIGUE 1234 RAMAL 5" + std::string(15, ' '),
       "FALE COM ANA OU RUI" + std::string(14, ' ')},
      {"long lines are cut to 33", std::string(40, 'X') + "\n" + std::string(34, 'Y'), std::string(33, 'X'),
       std::string(33, 'Y')},
      {"one line keeps the second text", "SO A PRIMEIRA", "SO A PRIMEIRA" + std::string(20, ' '), people},
      {"a blank line keeps its text", "   \r\nSEGUNDA", call, "SEGUNDA" + std::string(26, ' ')},
      {"empty file", "", call, people},
      {"UTF-8: 33 characters, with their accents",
       "LIGUE (11) 5555-0100 RAMAL 12 – SÃO PAULO\nJOÃO OU CONCEIÇÃO", "LIGUE (11) 5555-0100 RAMAL 12 – S",
       "JOÃO OU CONCEIÇÃO" + std::string(16, ' ')},
  };
  for (const Case& c : cases) {
    testing::ScratchDir dir;
    dir.write("suporte.txt", c.file);
    SupportTexts texts = support_texts(dir.path());
    EXPECT_EQ(text::chars_to_utf8(texts.call), c.call) << c.what;
    EXPECT_EQ(text::chars_to_utf8(texts.people), c.people) << c.what;
  }
  testing::ScratchDir none;
  EXPECT_EQ(text::chars_to_utf8(support_texts(none.path()).call), call);
}

// --- Where the help text is found ---------------------------------------

// AJUDA.TXT in the current folder, then in the installed data folder, then in
// LUMBRAVE_HELP_DIR; SUPORTE.TXT the same way; the support texts when none.
TEST(Ajuda, HelpTextFoundInTheCurrentDataAndUserFolders) {
  struct Case {
    const char* what;
    bool here, data, own;  // where an AJUDA.TXT is
    const char* shown;     // its first line in the panel; nullptr: the support texts
  };
  const Case cases[] = {
      {"the current folder first", true, true, true, "AJUDA DA PASTA ATUAL"},
      {"then the installed data folder", false, true, true, "AJUDA INSTALADA"},
      {"then LUMBRAVE_HELP_DIR", false, false, true, "AJUDA DO USUARIO"},
      {"none: the support texts", false, false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HelpRig rig;
    testing::ScratchDir data, own;
    testing::EnvVar data_dir{kDataDirVariable, data.path().c_str()};
    testing::EnvVar help_dir{kHelpDirVariable, own.path().c_str()};
    if (c.here) rig.dir.write("ajuda.txt", "AJUDA DA PASTA ATUAL");
    if (c.data) data.write("AJUDA.TXT", "AJUDA INSTALADA");
    if (c.own) own.write("Ajuda.Txt", "AJUDA DO USUARIO");
    own.write("SUPORTE.TXT", "LIGUE 0800 RAMAL 12\r\nCONSULTE ANA\r\n");
    rig.terminal.push(k::kEsc, 100);
    AJUDA(rig.rt);
    ASSERT_FALSE(rig.terminal.frames.empty());
    if (c.shown) {
      EXPECT_EQ(HelpRig::text(rig.terminal.frames[0], 5, 2, 24), c.shown + std::string(24 - strlen(c.shown), ' '));
    } else {
      EXPECT_EQ(HelpRig::text(rig.terminal.frames[0], 23, 10, 33), "LIGUE 0800 RAMAL 12" + std::string(14, ' '))
          << "SUPORTE.TXT of the user's folder";
    }
  }
}

TEST(Ajuda, SupportTextsFromTheInstalledDataFolder) {
  HelpRig rig;
  testing::ScratchDir data;
  testing::EnvVar data_dir{kDataDirVariable, data.path().c_str()};
  data.write("SUPORTE.TXT", "LIGUE 0800\nCONSULTE RUI\n");
  EXPECT_EQ(text::chars_to_utf8(support_texts().call), "LIGUE 0800" + std::string(23, ' '));
  rig.dir.write("SUPORTE.TXT", "LIGUE 1234\n");
  EXPECT_EQ(text::chars_to_utf8(support_texts().call), "LIGUE 1234" + std::string(23, ' ')) << "the current folder's first";
  EXPECT_EQ(text::chars_to_utf8(support_texts().people), std::string(kSupportPeople)) << "a missing line keeps the shipped text";
}

TEST(Ajuda, InstalledDataFolderIsTheVariableWhenSet) {
  {
    testing::EnvVar data_dir{kDataDirVariable, "/opt/ajuda"};
    EXPECT_EQ(installed_data_folder(), "/opt/ajuda");
    EXPECT_EQ(help_folders(), (std::vector<std::string>{".", "/opt/ajuda"}));
  }
  testing::EnvVar data_dir{kDataDirVariable, ""};
  testing::EnvVar help_dir{kHelpDirVariable, "/home/u/ajuda"};
  EXPECT_EQ(help_folders(), (std::vector<std::string>{".", "/home/u/ajuda"})) << "empty: no installed folder";
}

// --- The help text's encoding --------------------------------------------

// UTF-8 is shown as UTF-8; other texts in code page 437, or in the code page
// LUMBRAVE_CODEPAGE names; the 77 columns count characters.
TEST(Ajuda, HelpTextsInUtf8AndTheDosCodePages) {
  const std::string shown = "Preço à vista: ação e opçõo";  // ã and õ: not in code page 437, shown all the same
  const std::string cells = shown;
  struct Case {
    const char* what;
    std::string file;
    const char* code_page;
    std::string row5, row6;  // as UTF-8
  } const cases[] = {
      {"UTF-8", shown, nullptr, cells, ""},
      {"UTF-8 whatever the code page says", shown, "850", cells, ""},
      {"UTF-8 with a byte order mark, which is not shown", "\xEF\xBB\xBF" + shown, nullptr, cells, ""},
      {"code page 437 by default", "Pre\x87o \x85 vista", nullptr, "Preço à vista", ""},
      {"code page 860", "Pre\x87o \x85 vista: a\x87\x84o e op\x87\x94o", "860", cells, ""},
      {"code page 850", "Pre\x87o \x85 vista: a\x87\xc6o e op\x87\xe4o", "cp850", cells, ""},
      {"code page 860 bytes read as 437", "a\x87\x84o", nullptr, "açäo", ""},
      {"a code page it does not know reads as 437", "a\x87\x84o", "1252", "açäo", ""},
      {"80 UTF-8 characters wrap after 77",
       std::string(40, 'a') +
           [] {
             std::string t;
             for (int i = 0; i < 40; ++i) t += "ã";
             return t;
           }(),
       nullptr, std::string(40, 'a') + testing::rep("ã", 37), testing::rep("ã", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HelpRig rig;
    testing::EnvVar code_page{kCodePageVariable, c.code_page};
    rig.dir.write("AJUDA.TXT", c.file);
    rig.keys({k::kEsc});
    AJUDA(rig.rt);
    const Screen& panel = rig.terminal.frames.at(0);
    EXPECT_EQ(HelpRig::text(panel, 5, 2, 77), c.row5 + std::string(77 - text::utf8_to_cp437(c.row5).size(), ' '));
    EXPECT_EQ(HelpRig::text(panel, 6, 2, 77), c.row6 + std::string(77 - text::utf8_to_cp437(c.row6).size(), ' '));
  }
}

TEST(Ajuda, CodePageVariable) {
  std::string warning;
  EXPECT_EQ(help_code_page(nullptr, &warning), text::TextEncoding::Cp437);
  EXPECT_EQ(help_code_page("860", &warning), text::TextEncoding::Cp860);
  EXPECT_EQ(help_code_page("850", &warning), text::TextEncoding::Cp850);
  EXPECT_EQ(warning, "");
  EXPECT_EQ(help_code_page("utf8", &warning), text::TextEncoding::Cp437);
  EXPECT_NE(warning.find("LUMBRAVE_CODEPAGE must be 437, 850 or 860"), std::string::npos) << warning;
}

// --- AJUDA with its file --------------------------------------------------

TEST(Ajuda, PanelShowsTheFileAndEscPutsEveryCellBack) {
  for (int leave : {k::kEsc, k::kCtrlW}) {
    HelpRig rig;
    rig.dir.write("ajuda.txt", "Primeira linha\r\n\tcom tab\r\n" + std::string(100, 'L') + "\x1a");
    const Screen before = rig.screen();
    const std::string colors = rig.rt.console.color_string();
    rig.keys({leave});
    AJUDA(rig.rt);
    const Screen& shown = rig.last_frame();
    EXPECT_EQ(HelpRig::text(shown, 4, 1, 1), "┌");
    EXPECT_EQ(HelpRig::text(shown, 4, 31, 18), "─TEXTO DE AUXILIO─");
    EXPECT_EQ(HelpRig::text(shown, 21, 79, 1), "┘");
    EXPECT_EQ(HelpRig::text(shown, 5, 1, 17), "│Primeira linha  ");
    EXPECT_EQ(HelpRig::text(shown, 6, 2, 9), " com tab ");
    EXPECT_EQ(HelpRig::text(shown, 7, 2, 77), std::string(77, 'L'));
    EXPECT_EQ(HelpRig::text(shown, 8, 2, 24), std::string(23, 'L') + " ");
    EXPECT_EQ(shown.at(9, 2).ch, ' ') << "the Ctrl+Z is not shown";
    EXPECT_EQ(shown.at(5, 2).attr, kStd);
    EXPECT_EQ(shown.at(3, 0), before.at(3, 0)) << "outside the panel";
    EXPECT_EQ(shown.at(22, 40), before.at(22, 40));
    EXPECT_TRUE(rig.screen() == before) << "every cell, colour and the cursor as before";
    EXPECT_EQ(rig.rt.console.color_string(), colors);
  }
}

TEST(Ajuda, F1InTheViewerOpensASecondPanelFromTheStart) {
  HelpRig rig;
  rig.dir.write("AJUDA.TXT", lines(40));
  rig.keys({k::kPgDn, k::kF1});
  rig.keys({k::kEsc});  // leaves the second panel
  rig.keys({k::kEsc});  // leaves the first
  AJUDA(rig.rt);
  const auto& frames = rig.terminal.frames;
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(HelpRig::text(frames[1], 5, 2, 8), "linha 17") << "first panel after PgDn";
  EXPECT_EQ(HelpRig::text(frames[2], 5, 2, 8), "linha 01") << "second panel";
  EXPECT_EQ(HelpRig::text(frames[2], 4, 32, 16), "TEXTO DE AUXILIO");
  EXPECT_TRUE(frames[3] == frames[1]) << "the first panel back where it was";
}

TEST(Ajuda, NestedPanelsStopAtTheHotKeyDepth) {
  // F1 held down: 16 panels open on top of the first, later F1 are swallowed,
  // and as many Esc close them all.
  HelpRig rig;
  rig.dir.write("AJUDA.TXT", lines(3));
  for (int i = 0; i < 20; ++i) rig.keys({k::kF1});
  for (int i = 0; i <= k::Keyboard::kMaxHotKeyDepth; ++i) rig.keys({k::kEsc});
  const Screen before = rig.screen();
  AJUDA(rig.rt);
  EXPECT_EQ(rig.terminal.pending(), 0u);
  EXPECT_TRUE(rig.screen() == before);
}

// Help files that hold no text: the panel opens, empty, and Esc closes it.
// An entry that is there but cannot be read as a regular file counts as
// missing: the support texts, and row 20 says why while they show; a help
// file further on (the installed one) is then shown.
TEST(Ajuda, BadHelpFiles) {
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  struct Case {
    const char* what;
    std::function<void(const testing::ScratchDir&)> make;
    const char* note;  // null: the panel opens (empty when `empty`)
    bool empty = true;
  };
  const Case cases[] = {
      {"empty file", [](const testing::ScratchDir& d) { d.write("AJUDA.TXT", ""); }, nullptr},
      {"only a Ctrl+Z", [](const testing::ScratchDir& d) { d.write("AJUDA.TXT", "\x1a"); }, nullptr},
      {"every byte value", [&](const testing::ScratchDir& d) { d.write("AJUDA.TXT", every_byte + every_byte); },
       nullptr, false},
      {"a folder", [](const testing::ScratchDir& d) { mkdir(d.file("AJUDA.TXT").c_str(), 0755); },
       "AJUDA.TXT ignorado: é uma pasta"},
      {"a FIFO without a writer", [](const testing::ScratchDir& d) { mkfifo(d.file("AJUDA.TXT").c_str(), 0644); },
       "AJUDA.TXT ignorado: não é um arquivo comum"},
      {"a link to nowhere", [](const testing::ScratchDir& d) { (void)!symlink("nada", d.file("AJUDA.TXT").c_str()); },
       "AJUDA.TXT ignorado: é um link quebrado"},
      {"a link to itself", [](const testing::ScratchDir& d) { (void)!symlink("AJUDA.TXT", d.file("AJUDA.TXT").c_str()); },
       "AJUDA.TXT ignorado: é um link em laço"},
      {"a link to a device", [](const testing::ScratchDir& d) { (void)!symlink("/dev/null", d.file("AJUDA.TXT").c_str()); },
       "AJUDA.TXT ignorado: não é um arquivo comum"},
      {"a link into /proc",
       [](const testing::ScratchDir& d) { (void)!symlink("/proc/self/status", d.file("AJUDA.TXT").c_str()); },
       "AJUDA.TXT ignorado: é um arquivo do sistema, não um texto"},
      {"SUPORTE.TXT a folder, no help file",
       [](const testing::ScratchDir& d) { mkdir(d.file("SUPORTE.TXT").c_str(), 0755); },
       "SUPORTE.TXT ignorado: é uma pasta"},
  };
  for (const Case& c : cases) {
    HelpRig rig;
    c.make(rig.dir);
    const Screen before = rig.screen();
    rig.keys({k::kDown, k::kCtrlPgDn, k::kUp, k::kPgUp, k::kEnd, k::kCtrlRight, 'x', k::kEsc});
    AJUDA(rig.rt);
    if (c.note) {
      bool told = false;
      for (const Screen& f : rig.terminal.frames)
        told = told || (HelpRig::text(f, 20, 3, static_cast<int>(text::utf8_chars(c.note).size())) == c.note &&
                        HelpRig::text(f, 23, 10, 33) == std::string(kSupportCall));
      EXPECT_TRUE(told) << c.what << ": the note beside the support text";
      EXPECT_EQ(HelpRig::text(rig.screen(), 20, 0, 80), HelpRig::text(before, 20, 0, 80)) << c.what;
      continue;
    }
    const Screen& shown = rig.last_frame();
    EXPECT_EQ(HelpRig::text(shown, 4, 32, 16), "TEXTO DE AUXILIO") << c.what;
    if (c.empty) {
      for (int r = 5; r <= 20; ++r) EXPECT_EQ(HelpRig::text(shown, r, 2, 77), std::string(77, ' ')) << c.what;
    }
    EXPECT_TRUE(rig.screen() == before) << c.what;
  }
}

TEST(Ajuda, AHelpFilePassedOverGivesWayToTheInstalledOne) {
  HelpRig rig;
  testing::ScratchDir installed;
  installed.write("AJUDA.TXT", "texto instalado\r\n");
  testing::EnvVar data(kDataDirVariable, installed.path().c_str());
  mkdir(rig.dir.file("AJUDA.TXT").c_str(), 0755);
  rig.keys({'x', k::kEsc});  // the first cuts the note short
  AJUDA(rig.rt);
  EXPECT_EQ(HelpRig::text(rig.last_frame(), 5, 2, 15), "texto instalado");
  bool told = false;
  for (const Screen& f : rig.terminal.frames) told = told || HelpRig::text(f, 20, 3, 31) == "AJUDA.TXT ignorado: é uma pasta";
  EXPECT_TRUE(told);
}

TEST(Ajuda, UnreadableFileCountsAsMissing) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  HelpRig rig;
  rig.dir.write("AJUDA.TXT", "secreto");
  chmod(rig.dir.file("AJUDA.TXT").c_str(), 0);
  AJUDA(rig.rt);
  bool told = false;
  for (const Screen& f : rig.terminal.frames)
    told = told || HelpRig::text(f, 20, 3, 40) == "AJUDA.TXT ignorado: sem permissão de leitura";
  EXPECT_TRUE(told);
}

TEST(Ajuda, HugeFileOpensAtOnce) {
  // 100 MB of zero bytes (sparse), then a last line: the panel opens without
  // reading the file, and Ctrl+PgDn finds the end.
  HelpRig rig;
  const std::string path = rig.dir.file("AJUDA.TXT");
  int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  const off_t size = 100L << 20;
  const std::string tail = "\r\nULTIMA LINHA";
  ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), size), static_cast<ssize_t>(tail.size()));
  close(fd);

  rig.keys({k::kEsc});
  auto start = std::chrono::steady_clock::now();
  AJUDA(rig.rt);
  const double open_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(open_seconds, 0.5);
  EXPECT_EQ(rig.last_frame().at(5, 2).ch, 0);

  rig.keys({k::kCtrlPgDn, k::kEsc});
  AJUDA(rig.rt);
  EXPECT_EQ(HelpRig::text(rig.last_frame(), 20, 2, 13), "ULTIMA LINHA ");
}

TEST(Ajuda, LargeUtf8FileWithAByteOrderMark) {
  // Read only where it is looked at: the mark left out, the bytes filled
  // where the rows look, also at its end.
  HelpRig rig;
  const std::string path = rig.dir.file("AJUDA.TXT");
  int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  const std::string head =
                        "\xEF\xBB\xBF"
                        "Ação\r\n",
                    tail = "\r\nÚLTIMA ação";
  ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), 20L << 20), static_cast<ssize_t>(tail.size()));
  close(fd);
  rig.keys({k::kEsc});
  AJUDA(rig.rt);
  EXPECT_EQ(HelpRig::text(rig.last_frame(), 5, 2, 5), "Ação ");
  rig.keys({k::kCtrlPgDn, k::kEsc});
  AJUDA(rig.rt);
  EXPECT_EQ(HelpRig::text(rig.last_frame(), 20, 2, 12), "ÚLTIMA ação ");
}

TEST(Ajuda, HelpFileBeyondOneGibShowsItsFirstGib) {
  // Sparse: nothing of it is read but its first and last parts.
  testing::ScratchDir dir;
  const std::string path = dir.file("AJUDA.TXT");
  int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  const std::string tail = "\r\nALEM DO LIMITE";
  ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(form::kMemoMaxSize)),
            static_cast<ssize_t>(tail.size()));
  close(fd);
  const form::MemoText text = form::memo_read("AJUDA.TXT", dir.path());
  EXPECT_EQ(text.bytes().size(), form::kMemoMaxSize);
}

TEST(Ajuda, LargeFileShortenedWhileShownEndsInZeroBytes) {
  // A help file large enough to be read only where it is looked at, cut down
  // by another program while the panel is up (on a hot key here): what was read stays,
  // the lost end shows as zero bytes, and every key goes on working.
  HelpRig rig;
  const std::string path = rig.dir.file("AJUDA.TXT");
  std::string line = "linha de ajuda " + std::string(60, '-') + "\r\n";
  std::string body;
  while (body.size() < (17u << 20)) body += line;
  rig.dir.write("AJUDA.TXT", body);
  constexpr int kCut = -1;  // a key code that moves nothing in the viewer
  for (off_t keep : {off_t{0}, (off_t{3} << 20) + 100}) {
    rig.rt.keyboard.set_hot_key(kCut, [&](const k::HotKeyContext&) { ASSERT_EQ(truncate(path.c_str(), keep), 0); });
    rig.keys({k::kPgDn, kCut, k::kCtrlPgDn, k::kUp, k::kPgUp, k::kCtrlPgUp, k::kEsc});
    const size_t before = rig.terminal.frames.size();
    AJUDA(rig.rt);
    const auto& frames = rig.terminal.frames;
    ASSERT_GE(frames.size(), before + 6);
    // After Ctrl+PgDn: the empty line after the last CR LF (read at opening),
    // above it the line whose start the cut took, of zero bytes.
    EXPECT_EQ(HelpRig::text(frames[before + 3], 20, 2, 77), std::string(77, ' ')) << "kept " << keep;
    EXPECT_EQ(frames[before + 3].at(19, 2).ch, 0) << "kept " << keep;
    // Ctrl+PgUp: the start, read before the file was cut.
    EXPECT_EQ(HelpRig::text(frames[before + 6], 5, 2, 15), "linha de ajuda ") << "kept " << keep;
    rig.dir.write("AJUDA.TXT", body);
  }
}

// --- F1 in every widget that waits ----------------------------------------

// Runs `widget` with F1 and Esc (closing the panel) first in its keys, then
// `leave`; the frame shown right after the panel closes equals the one before
// F1, cell for cell.
void expect_restored(HelpRig& rig, const std::function<void()>& widget, std::initializer_list<int> leave,
                     const char* what) {
  rig.dir.write("AJUDA.TXT", lines(3));
  rig.keys({k::kF1, k::kEsc});
  rig.keys(leave);
  widget();
  const auto& frames = rig.terminal.frames;
  ASSERT_GE(frames.size(), 3u) << what;
  EXPECT_EQ(HelpRig::text(frames[1], 4, 32, 16), "TEXTO DE AUXILIO") << what;
  EXPECT_TRUE(frames[2] == frames[0]) << what << ": the screen after the panel differs";
}

TEST(Ajuda, F1InEveryWidgetThatWaitsPutsTheScreenBack) {
  {
    HelpRig rig;
    expect_restored(
        rig,
        [&] {
          form::at_prompt(rig.rt, 21, 35, "Sim");
          form::at_prompt(rig.rt, 21, 41, "Nao");
          EXPECT_EQ(form::menu_to(rig.rt, "CONFIRM", "CONFIRMA"), 2);
        },
        {k::kRight, k::kEnter}, "light-bar menu");
  }
  {
    HelpRig rig;
    std::string value = "ABC";
    form::GetList gets;
    expect_restored(
        rig,
        [&] {
          gets.add(rig.rt, 10, 20, form::ref(value, "VALOR"), "@!");
          (void)form::read_modal(rig.rt, gets, "TESTE");
        },
        {'x', k::kEnter}, "entry field");
    EXPECT_EQ(value, "XBC");
  }
  {
    HelpRig rig;
    expect_restored(
        rig,
        [&] {
          EXPECT_EQ(form::achoice(rig.rt, 6, 10, 10, 30, {"UM", "DOIS", "TRES"}, 1, "LISTA"), 2);
        },
        {k::kDown, k::kEnter}, "pick list");
  }
  {
    HelpRig rig;
    expect_restored(
        rig, [&] { (void)form::memo_view(rig.rt, lines(30), 2, 2, 8, 40, "VISTA"); }, {k::kEsc}, "text viewer");
  }
  {
    HelpRig rig;
    expect_restored(
        rig,
        [&] {
          EXPECT_EQ(form::alert(rig.rt, "Erro de leitura", {"Quit", "Retry"}), 2);
        },
        {k::kRight, k::kEnter}, "error alert");
  }
}

}  // namespace
}  // namespace lb::ui
