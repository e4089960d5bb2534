// The listing in the real program in a real terminal: the demo proposal is
// printed and, with LUMBRAVE_DOCUMENT=DOC, the document opener found first
// on PATH receives relat1.DOC, the listing as the print rules give it, and
// no PDF is made. (The notice is checked on the
// headless screen: a listing this small is written too fast to be seen.)
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"
#include "tests/support/scratch_dir.h"

namespace lb {
namespace {

std::string built(const std::string& name) {
  return std::string(LUMBRAVE_BINARY_DIR) + "/" + name;
}

// The demo proposal as price entry leaves it: every unit price 12.34 and
// the contractor's rate equal to the agency's (VALOR and BDIN, the sixth and
// eighth columns).
std::string priced(const std::string& csv) {
  std::string out;
  size_t start = 0;
  bool header = true;
  while (start < csv.size()) {
    size_t end = csv.find('\n', start);
    if (end == std::string::npos) end = csv.size();
    std::string line = csv.substr(start, end - start);
    start = end + 1;
    if (!header && !line.empty()) {
      std::vector<std::string> cells;
      size_t at = 0;
      for (int i = 0; i < 8; ++i) {
        const size_t comma = line.find(',', at);
        cells.push_back(line.substr(at, comma - at));
        at = comma + 1;
      }
      cells[5] = "12.34";
      cells[7] = cells[6];
      std::string rebuilt;
      for (const std::string& c : cells) rebuilt += c + ",";
      line = rebuilt + line.substr(at);
    }
    header = false;
    out += line + "\n";
  }
  return out;
}

int count(const std::string& text, const std::string& piece) {
  int n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

TEST(EndToEnd, ListingOfTheDemoProposalReachesTheDocumentOpener) {
  if (!testing::TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  if (access(built("lumbrave").c_str(), X_OK) != 0 || access(built("mkproposal").c_str(), X_OK) != 0)
    GTEST_SKIP() << "program not built";
  testing::ScratchDir dir;
  dir.write("priced.csv",
            priced(testing::read_file(std::string(LUMBRAVE_SOURCE_DIR) + "/scripts/demo-data/da12305.csv")));
  ASSERT_EQ(std::system((built("mkproposal") + " " + dir.file("DA12305.DBF") + " " + dir.file("priced.csv") +
                         " --extra DESCRICAO:C:45 >/dev/null")
                            .c_str()),
            0);
  // The opener: keeps its arguments and a copy of the document it was given.
  ASSERT_EQ(::mkdir(dir.file("bin").c_str(), 0755), 0);
  dir.write("bin/xdg-open",
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$PWD/opener-args\"\ncp \"$1\" \"$PWD/received.doc\"\n");
  ASSERT_EQ(::chmod(dir.file("bin/xdg-open").c_str(), 0755), 0);

  testing::TmuxSession tmux("cd " + dir.path() + " && env -u WAYLAND_DISPLAY -u LUMBRAVE_OPENER DISPLAY=:0 " +
                            "LUMBRAVE_DOCUMENT=DOC PATH=" + dir.file("bin") + ":$PATH " + built("lumbrave") +
                            "; echo EXIT=$?; exec sleep 30");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.wait_for("MENSAGEM:", 10));
  tmux.send_keys({"R"});
  ASSERT_TRUE(tmux.wait_for("QUAL O ORCAMENTO?", 5));
  tmux.send_keys({"A", "1", "2", "3", "0", "5"});
  ASSERT_TRUE(tmux.wait_for("Imprime <S> p/continuar...", 5));
  tmux.send_keys({"s"});
  ASSERT_TRUE(tmux.wait_for("EMITE RELATORIO", 10)) << "the main menu did not come back";
  for (int i = 0; i < 50 && !dir.exists("received.doc"); ++i) usleep(100 * 1000);

  EXPECT_EQ(dir.read("opener-args"), "relat1.DOC\n") << "one argument, the document's name";
  const std::string doc = dir.read("received.doc");
  ASSERT_FALSE(doc.empty()) << "the opener received no document";
  EXPECT_EQ(doc, dir.read("relat1.DOC"));
  EXPECT_FALSE(dir.exists("relat1.TXT"));
  EXPECT_FALSE(dir.exists("LISTAGEM_A12305.PDF")) << "LUMBRAVE_DOCUMENT=DOC makes no PDF";
  EXPECT_EQ(doc.substr(0, 4), "\r\n  ") << "the first listing of a run begins with an empty line";
  EXPECT_EQ(doc.find("\f\r"), doc.find("\f\r\r\n  ----")) << "every later page starts with FF CR";
  EXPECT_EQ(count(doc, "NUMERO DO ORCAMENTO: A12301"), 3);
  EXPECT_EQ(count(doc, "NUMERO DO ORCAMENTO: A12302"), 3);
  EXPECT_EQ(count(doc, "NUMERO DO ORCAMENTO: A12303"), 2);
  EXPECT_EQ(count(doc, "NUMERO DO ORCAMENTO:       "), 0);
  // A line: quantity 13,308.90 at 12.34 is 164,231.82, and 25% BDI 41,057.95.
  EXPECT_NE(
      doc.find(
          "\r\n 001902.163.1333-2 TXKM      13.308,90   25,00                  12,34                 205.289,77\r\n"),
      std::string::npos);
  EXPECT_EQ(doc.find(" 001802.156"), std::string::npos) << "the deleted line 18 of A12301 is not listed";
  // The grand total, worked out apart from the program from the demo data.
  EXPECT_EQ(doc.substr(doc.size() - 49), "TOTAL GERAL :" + std::string(24, ' ') + "5.384.765,95");
  tmux.send_keys({"Escape"});
  ASSERT_TRUE(tmux.wait_for("Abandona o sistema?", 5));
  tmux.send_keys({"S"});
  EXPECT_TRUE(tmux.wait_for("EXIT=0", 10));
}

// Where the listing goes after it is written, by what the machine has: no
// desktop (the desktop's opener is not run, row 20 says where the listing
// is), or the command LUMBRAVE_OPENER names, run with its words as they
// stand and the document as one more argument, its exit status deciding.
TEST(EndToEnd, HandOffFitsTheMachine) {
  if (!testing::TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  if (access(built("lumbrave").c_str(), X_OK) != 0 || access(built("mkproposal").c_str(), X_OK) != 0)
    GTEST_SKIP() << "program not built";
  const struct {
    const char* what;
    const char* env;     // besides an xdg-open and an lp that note their arguments
    const char* note;    // on row 20, or nullptr for none
    const char* ran;     // which of the two ran, with its arguments; "" for neither
  } cases[] = {
      {"no desktop", "-u DISPLAY", "Listagem em relat1.DOC (sem ambiente gráfico para abri-la)", ""},
      {"LUMBRAVE_OPENER that succeeds, without a desktop",
       "-u DISPLAY LUMBRAVE_OPENER='lp -n 1 ; touch pwned $(touch pwned)'", nullptr,
       "lp\n-n\n1\n;\ntouch\npwned\n$(touch\npwned)\nrelat1.DOC\n"},
      {"LUMBRAVE_OPENER that fails, with a desktop", "DISPLAY=:0 LUMBRAVE_OPENER='lp -d none' LP_STATUS=1",
       "lp não abriu a listagem; ela está em relat1.DOC", "lp\n-d\nnone\nrelat1.DOC\n"},
      {"LUMBRAVE_OPENER not found", "DISPLAY=:0 LUMBRAVE_OPENER=nosuch",
       "Programa nosuch não encontrado; a listagem está em relat1.DOC", ""},
      {"a desktop", "DISPLAY=:0", nullptr, "xdg-open\nrelat1.DOC\n"},
  };
  testing::ScratchDir source;
  ASSERT_EQ(std::system((built("mkproposal") + " " + source.file("DA12305.DBF") + " " + LUMBRAVE_SOURCE_DIR +
                         "/scripts/demo-data/da12305.csv --extra DESCRICAO:C:45 >/dev/null")
                            .c_str()),
            0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir dir;
    dir.write("DA12305.DBF", source.read("DA12305.DBF"));
    ASSERT_EQ(::mkdir(dir.file("bin").c_str(), 0755), 0);
    for (const char* name : {"xdg-open", "lp"}) {
      dir.write(std::string("bin/") + name, std::string("#!/bin/sh\nprintf '%s\\n' ") + name +
                                                " \"$@\" > \"$PWD/ran\"\nexit ${LP_STATUS:-0}\n");
      ASSERT_EQ(::chmod(dir.file(std::string("bin/") + name).c_str(), 0755), 0);
    }
    testing::TmuxSession tmux("cd " + dir.path() + " && env -u WAYLAND_DISPLAY -u LUMBRAVE_OPENER -u LP_STATUS " +
                              c.env + " LUMBRAVE_DOCUMENT=DOC LANG=C.UTF-8 PATH=" + dir.file("bin") + ":$PATH " +
                              built("lumbrave") + "; echo EXIT=$?; exec sleep 30");
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for("MENSAGEM:", 10));
    tmux.send_keys({"R"});
    ASSERT_TRUE(tmux.wait_for("QUAL O ORCAMENTO?", 5));
    tmux.send_keys({"A", "1", "2", "3", "0", "5"});
    ASSERT_TRUE(tmux.wait_for("Imprime <S> p/continuar...", 5));
    tmux.send_keys({"s"});
    if (c.note) {
      EXPECT_TRUE(tmux.wait_for(c.note, 10)) << [&] {
        std::string all;
        for (const std::string& r : tmux.capture()) all += r + "\n";
        return all;
      }();
      tmux.send_keys({"Enter"});
    }
    ASSERT_TRUE(tmux.wait_for("EMITE RELATORIO", 10)) << "the main menu did not come back";
    EXPECT_EQ(dir.exists("ran") ? dir.read("ran") : "", c.ran);
    EXPECT_FALSE(dir.exists("pwned")) << "the opener's words ran through a shell";
    tmux.send_keys({"Escape"});
    ASSERT_TRUE(tmux.wait_for("Abandona o sistema?", 5));
    tmux.send_keys({"S"});
    EXPECT_TRUE(tmux.wait_for("EXIT=0", 10));
  }
}

}  // namespace
}  // namespace lb
