#include "runtime/platform/document_opener.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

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

}  // namespace
}  // namespace lb::platform
