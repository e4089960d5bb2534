#include "runtime/platform/document_opener.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace lb::platform {
namespace {

// The signals a SigIgn line of /proc/<pid>/status names ignored, of SIGINT and SIGQUIT.
std::string ignored_interrupts(const std::string& status_line) {
  const unsigned long mask = std::stoul(status_line.substr(status_line.find(':') + 1), nullptr, 16);
  std::string out;
  if (mask & (1ul << (SIGINT - 1))) out += "INT ";
  if (mask & (1ul << (SIGQUIT - 1))) out += "QUIT ";
  return out;
}

void on_signal(int) {}

class DocumentOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir(dir_.file("bin").c_str(), 0755), 0);
    // Keeps its PATH and the ignored signals of itself and of its parent.
    dir_.write("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$PATH\" > '" + dir_.file("path") +
                                   "'\ngrep SigIgn /proc/$$/status > '" + dir_.file("child") +
                                   "'\ngrep SigIgn /proc/$PPID/status > '" + dir_.file("parent") + "'\n");
    ASSERT_EQ(::chmod(dir_.file("bin/xdg-open").c_str(), 0755), 0);
    sigaction(SIGINT, nullptr, &old_int_);
    sigaction(SIGQUIT, nullptr, &old_quit_);
  }
  void TearDown() override {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGQUIT, &old_quit_, nullptr);
  }
  testing::ScratchDir dir_;
  // On a desktop, with no command of the user's.
  testing::EnvVar display_{"DISPLAY", ":0"};
  testing::EnvVar wayland_{"WAYLAND_DISPLAY", nullptr};
  testing::EnvVar opener_{kOpenerVariable, nullptr};
  struct sigaction old_int_ {};
  struct sigaction old_quit_ {};
};

// An empty or relative PATH entry would let the opener's own search find a
// program planted in the proposal folder.
TEST_F(DocumentOpener, TheOpenerGetsOnlyTheAbsoluteFoldersOfPath) {
  const char* before = std::getenv("PATH");
  const std::string saved = before ? before : "";
  setenv("PATH", ("::" + dir_.file("bin") + ":.:relative/bin::/usr/bin:/bin:").c_str(), 1);
  const OpenResult r = open_with_desktop("doc.txt");
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(r.outcome, OpenOutcome::Opened) << r.detail;
  EXPECT_EQ(dir_.read("path"), dir_.file("bin") + ":/usr/bin:/bin");
}

// While the opener runs the program ignores SIGINT and SIGQUIT, as system(3)
// does, and the opener takes them as the program found them; afterwards the
// program's handlers are back.
TEST_F(DocumentOpener, CtrlCAndCtrlBackslashBelongToTheOpenerWhileItRuns) {
  struct Case {
    const char* name;
    bool int_ignored_at_start;  // as under nohup or in a background job
    const char* child_ignores;
  };
  for (const Case c : {Case{"handlers installed", false, ""}, Case{"SIGINT ignored from the start", true, "INT "}}) {
    SCOPED_TRACE(c.name);
    struct sigaction handler {};
    handler.sa_handler = on_signal;
    sigemptyset(&handler.sa_mask);
    struct sigaction ignore = handler;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, c.int_ignored_at_start ? &ignore : &handler, nullptr);
    sigaction(SIGQUIT, &handler, nullptr);
    const OpenResult r = run_and_wait({dir_.file("bin/xdg-open"), "doc.txt"}, "/usr/bin:/bin");
    EXPECT_EQ(r.outcome, OpenOutcome::Opened) << r.detail;
    EXPECT_EQ(ignored_interrupts(dir_.read("parent")), "INT QUIT ");
    EXPECT_EQ(ignored_interrupts(dir_.read("child")), c.child_ignores);
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, c.int_ignored_at_start ? SIG_IGN : on_signal);
    sigaction(SIGQUIT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, on_signal);
  }
}

// What runs, by the environment: LUMBRAVE_OPENER's words as they stand
// (nothing of a shell) and the document as one more argument, on any
// machine; the desktop's opener only where there is a desktop.
TEST(OpenerChoice, ByTheEnvironment) {
  testing::ScratchDir dir;
  ASSERT_EQ(::mkdir(dir.file("bin").c_str(), 0755), 0);
  for (const char* name : {"xdg-open", "lp"}) {
    dir.write(std::string("bin/") + name, "#!/bin/sh\n");
    ASSERT_EQ(::chmod(dir.file(std::string("bin/") + name).c_str(), 0755), 0);
  }
  dir.write("bin/notexec", "#!/bin/sh\n");
  const std::string bin = dir.file("bin"), path = ".:" + bin;
  const std::string doc = "LISTAGEM_B20412.PDF";
  const std::string by_path = bin + "/lp -o x", lp_path = bin + "/lp";
  using V = std::vector<std::string>;
  struct Case {
    const char* what;
    const char *opener, *display, *wayland;
    V argv;
    OpenOutcome refused;
    const char* command;
  } const cases[] = {
      {"a desktop (X)", nullptr, ":0", nullptr, {bin + "/xdg-open", doc}, OpenOutcome::NoOpener, ""},
      {"a desktop (Wayland)", nullptr, nullptr, "wayland-0", {bin + "/xdg-open", doc}, OpenOutcome::NoOpener, ""},
      {"no desktop", nullptr, nullptr, nullptr, {}, OpenOutcome::NoDisplay, ""},
      {"empty display values", nullptr, "", "", {}, OpenOutcome::NoDisplay, ""},
      {"blanks only: as unset", "  \t ", nullptr, nullptr, {}, OpenOutcome::NoDisplay, ""},
      {"a command on no desktop", "lp", nullptr, nullptr, {bin + "/lp", doc}, OpenOutcome::NoOpener, "lp"},
      {"its words", "  lp -d  escritorio\t-n 2 ", ":0", nullptr, {bin + "/lp", "-d", "escritorio", "-n", "2", doc},
       OpenOutcome::NoOpener, "lp"},
      {"shell syntax is words like any other", "lp;rm -rf $HOME `id` 'a b'", nullptr, nullptr, {},
       OpenOutcome::NoOpener, "lp;rm"},
      {"quotes are not taken away", "lp 'a b'", nullptr, nullptr, {bin + "/lp", "'a", "b'", doc},
       OpenOutcome::NoOpener, "lp"},
      {"a path", by_path.c_str(), nullptr, nullptr, {bin + "/lp", "-o", "x", doc}, OpenOutcome::NoOpener,
       lp_path.c_str()},
      {"not found", "nosuch", ":0", nullptr, {}, OpenOutcome::NoOpener, "nosuch"},
      {"not executable", "notexec", ":0", nullptr, {}, OpenOutcome::NoOpener, "notexec"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const OpenPlan plan = plan_opening(doc, c.opener, c.display, c.wayland, path);
    EXPECT_EQ(plan.argv, c.argv);
    if (c.argv.empty()) {
      EXPECT_EQ(plan.refused, c.refused);
    }
    EXPECT_EQ(plan.command, c.command);
  }
  // A document name of any bytes is one argument, unchanged.
  const std::string odd = "a b;$(id)'\".PDF";
  EXPECT_EQ(plan_opening(odd, "lp", nullptr, nullptr, path).argv, (V{bin + "/lp", odd}));
}

// LUMBRAVE_OPENER run for real: its exit status decides, a program not found
// is said to be, and the desktop's opener is not run without a desktop.
TEST(OpenerChoice, RunsAndItsStatusDecides) {
  testing::ScratchDir dir;
  ASSERT_EQ(::mkdir(dir.file("bin").c_str(), 0755), 0);
  dir.write("bin/lp", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + dir.file("args") + "'\nexit $1\n");
  dir.write("bin/xdg-open", "#!/bin/sh\ntouch '" + dir.file("desktop") + "'\n");
  for (const char* name : {"bin/lp", "bin/xdg-open"}) ASSERT_EQ(::chmod(dir.file(name).c_str(), 0755), 0);
  testing::EnvVar path("PATH", (dir.file("bin") + ":/usr/bin:/bin").c_str());
  testing::EnvVar display("DISPLAY", nullptr);
  testing::EnvVar wayland("WAYLAND_DISPLAY", nullptr);
  struct Case {
    const char* opener;
    OpenOutcome outcome;
    const char* args;
  } const cases[] = {
      {"lp 0", OpenOutcome::Opened, "0\ndoc.pdf\n"},
      {"lp 3", OpenOutcome::Failed, "3\ndoc.pdf\n"},
      {"nosuch 0", OpenOutcome::NoOpener, ""},
      {nullptr, OpenOutcome::NoDisplay, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opener ? c.opener : "unset");
    ::unlink(dir.file("args").c_str());
    testing::EnvVar opener(kOpenerVariable, c.opener);
    const OpenResult r = open_with_desktop("doc.pdf");
    EXPECT_EQ(r.outcome, c.outcome) << r.detail;
    EXPECT_EQ(dir.exists("args") ? dir.read("args") : "", c.args);
    EXPECT_EQ(r.command, c.opener ? std::string(c.opener).substr(0, std::string(c.opener).find(' ')) : "");
  }
  EXPECT_FALSE(dir.exists("desktop")) << "the desktop's opener ran without a desktop";
}

}  // namespace
}  // namespace lb::platform
