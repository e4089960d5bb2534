/*
 * Checks positioned output byte by byte: first the head moves on their own, then a Device that
 * sends the same calls to a print file or to a headless screen. Each Device test builds its own
 * rig with a scratch directory, opens a print file, positions and writes, closes, and compares the
 * file's bytes. Injected faults stand in for a full disk or a refused thread. They are set outside
 * the rig, so the tests clear them themselves.
 */
#include "runtime/device/device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "runtime/console/headless_terminal.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/file_writes.h"
#include "runtime/platform/parallel_scan.h"
#include "tests/support/scratch_dir.h"

namespace lb::device {
namespace {

// Output can only move right and down, so going left needs "\r" and going up needs a new page.
// From (7,9) to (2,3), "\f\r" leads to (0,0), two "\r\n" to row 2, and three spaces to column 3.
TEST(PrintHead, MovesWriteTheBytesOfEachCase) {
  struct Case {
    HeadPosition from;
    int row, col;
    std::string bytes;
  };
  const Case cases[] = {
      {{3, 5}, 3, 5, ""},
      {{3, 5}, 3, 8, "   "},
      {{3, 5}, 3, 2, "\r  "},
      {{3, 5}, 3, 0, "\r"},
      {{0, 0}, 1, 2, "\r\n  "},
      {{3, 5}, 5, 1, "\r\n\r\n "},
      {{7, 9}, 2, 3, "\f\r\r\n\r\n   "},
      {{7, 9}, 0, 4, "\f\r    "},
      {{0, 3}, -1, -2, "\r"},  // negative coordinates count as 0
  };
  for (const Case& c : cases) {
    // move_head changes the head it is given, so a copy is moved and the failure message can still
    // show the starting place.
    HeadPosition head = c.from;
    std::string out;
    move_head(head, c.row, c.col, out);
    EXPECT_EQ(out, c.bytes) << c.from.row << "," << c.from.col << " -> " << c.row << "," << c.col;
    EXPECT_EQ(head.row, c.row < 0 ? 0 : c.row);
    EXPECT_EQ(head.col, c.col < 0 ? 0 : c.col);
  }
}

// Member order matters: the terminal is built from the clock, the console from the terminal, and
// the device keeps references to the console and the settings. Destruction runs backwards, so the
// device goes first and the directory last.
struct DeviceRig {
  testing::ScratchDir dir;
  platform::VirtualClock clock;
  console::HeadlessTerminal terminal{clock};
  console::Console console{terminal};
  Settings settings;
  Device device{console, settings};

  // A failed ASSERT leaves only this helper, not the test. The printer is then not selected, and
  // the output that follows goes to the screen.
  void print_to(const std::string& name) {
    ASSERT_TRUE(device.set_print_file(name, dir.path()).ok());
    device.set_printer(true);
  }
  void finish() {
    ASSERT_TRUE(device.close_print_file().ok());
    device.set_printer(false);
  }
};

// The expected bytes follow the head. "ab" ends at column 4, so column 1 takes "\r" and a space.
// The first picture is nine wide and ends at column 10; ten spaces reach column 20, and the
// six-wide second picture pads "-3,50" with one more, hence eleven.
TEST(Device, PrinterTakesPositionedOutputAndTheScreenKeepsTheRest) {
  DeviceRig r;
  r.console.set_color("W/B");
  r.print_to("relat1.TXT");
  EXPECT_TRUE(r.device.printing());
  r.device.say(1, 2, "ab");
  r.device.pos(1, 1);
  r.device.out_pict(Value{Number{1234.5, 10, 2}}, "@E ##,###.##");
  r.device.pos(1, 20);
  r.device.out_pict(-3.5, text::NumericPicture("@E ###.##"));
  std::vector<std::string> parts{"q\r\n", "  w"};
  r.device.out_parts(parts, {2, 3});  // formatted elsewhere: the head is left where the bytes say
  r.device.pos(2, 4);
  r.device.out("e");
  EXPECT_EQ(r.console.screen().at(1, 2).ch, ' ') << "nothing drawn on the screen";
  r.finish();
  EXPECT_EQ(r.dir.read("relat1.TXT"), "\r\n  ab\r  1.234,50" + std::string(11, ' ') + "-3,50q\r\n  w e");

  // With the printer off, the same call draws on the screen: 0x17 is white on blue from "W/B", and
  // the cursor stops at 6 + 2 = 8.
  r.device.say(4, 6, "xy");
  EXPECT_EQ(r.console.screen().at(4, 6).ch, 'x');
  EXPECT_EQ(r.console.screen().at(4, 7).attr, 0x17);
  EXPECT_EQ(r.console.screen().cursor_col(), 8);
  EXPECT_EQ(r.device.head().row, 2) << "screen output leaves the head alone";
}

// Parts handed over whole reach the file after what came before them and
// before what follows, with a writer thread or without one; the strings
// that come back are emptied, and a write that fails is told at close.
TEST(Device, LargePartsReachThePrintFileInOrder) {
  for (bool threads : {true, false}) {
    SCOPED_TRACE(threads ? "writer thread" : "no thread");
    // Refused before the rig is built and allowed again only after the file is closed, so the
    // whole run goes without a writer thread.
    if (!threads) platform::inject_thread_fault(platform::ThreadFault::Refused);
    DeviceRig r;
    r.print_to("relat1.TXT");
    r.device.say(0, 1, "a");
    std::string want = " a";
    for (int round = 0; round < 3; ++round) {
      std::vector<std::string> parts{std::string(700000, static_cast<char>('p' + round)), "\r\n  x",
                                     std::string(500000, 'q')};
      for (const std::string& part : parts) want += part;
      // The head takes the end it is given and does not count the bytes: from {1, 3}, moving to
      // column 5 adds two spaces, whatever the parts held.
      r.device.out_parts(parts, {1, 3});
      for (const std::string& part : parts) EXPECT_TRUE(part.empty());
      r.device.pos(1, 5);
      r.device.out("z");
      want += "  z";
    }
    r.finish();
    platform::clear_thread_faults();
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings, over three million
    // bytes each, on a mismatch.
    EXPECT_TRUE(r.dir.read("relat1.TXT") == want) << "the print file differs";
  }
  DeviceRig r;
  r.print_to("relat1.TXT");
  platform::inject_file_fault(platform::FileFault::Write, ENOSPC);
  std::vector<std::string> parts{std::string(size_t{2} << 20, 'x')};
  // out_parts returns nothing, so the failed write can only come to light in the Status of the
  // close.
  r.device.out_parts(parts, {0, 1});
  const Status closed = r.device.close_print_file();
  // Cleared before the ASSERT, which on failure would return and leave the fault set for later
  // tests.
  platform::clear_file_faults();
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error().os_error, ENOSPC);
}

// printing() needs both the device setting and an open print file; with the setting alone, output
// falls through to the screen.
TEST(Device, DeviceWithoutPrintFileWritesOnTheScreen) {
  DeviceRig r;
  r.device.set_printer(true);
  EXPECT_FALSE(r.device.printing());
  r.device.say(2, 3, "z");
  EXPECT_EQ(r.console.screen().at(2, 3).ch, 'z');
}

TEST(Device, HeadOutlivesThePrintFileAndANewFileIsTruncated) {
  DeviceRig r;
  r.dir.write("RELAT1.TXT", "old contents that must go");
  r.print_to("relat1.TXT");
  r.device.say(3, 4, "end");
  r.finish();
  EXPECT_EQ(r.dir.read("RELAT1.TXT"), "\r\n\r\n\r\n    end") << "the existing file, whatever its case, is emptied";
  // Holds on either kind of file system: where case counts, the second name must not exist; where
  // it does not, both names read the same file.
  EXPECT_FALSE(r.dir.exists("relat1.TXT") && r.dir.read("relat1.TXT") != r.dir.read("RELAT1.TXT"));
  // The head still stands at (3,7) after "end", so row 1 lies above it and the new file begins
  // with a form feed.
  r.print_to("relat1.TXT");
  r.device.say(1, 2, "x");
  r.finish();
  EXPECT_EQ(r.dir.read("RELAT1.TXT"), "\f\r\r\n  x") << "a later file starts on a new page";
}

TEST(Device, PrintFileThatCannotBeCreatedIsACreateErrorWithRetryAndDefault) {
  DeviceRig r;
  // A directory under the print file's name makes creating the file fail.
  ASSERT_EQ(::mkdir(r.dir.file("relat1.TXT").c_str(), 0755), 0);
  Status s = r.device.set_print_file("relat1.TXT", r.dir.path());
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind, ErrorKind::Create);
  EXPECT_TRUE(s.error().can_retry);
  EXPECT_TRUE(s.error().can_default);
  EXPECT_EQ(s.error().file, "relat1.TXT");
  EXPECT_FALSE(r.device.print_file_open());
  EXPECT_FALSE(r.device.set_print_file("../x.TXT", r.dir.path()).ok());
}

// A link under the print file's name (to the proposal being listed, say) or
// a FIFO is refused before anything is written: the file it names keeps its
// bytes, nothing waits, and a link says which (os_error ELOOP for a symbolic
// link, EMLINK for a hard link) for the caller to tell the user.
TEST(Device, PrintFileIsNeverWrittenThroughALinkNorIntoAFifo) {
  struct Case {
    const char* name;
    int os_error;  // 0: other than the links'
  };
  const Case cases[] = {{"symbolic link", ELOOP}, {"hard link", EMLINK}, {"fifo with a reader", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceRig r;
    const std::string proposal = "proposal bytes that must stay";
    r.dir.write("DB20412.DBF", proposal);
    const std::string print = r.dir.file("relat1.TXT");
    int reader = -1;
    if (std::string(c.name) == "symbolic link") {
      ASSERT_EQ(::symlink("DB20412.DBF", print.c_str()), 0);
    } else if (std::string(c.name) == "hard link") {
      ASSERT_EQ(::link(r.dir.file("DB20412.DBF").c_str(), print.c_str()), 0);
    } else {
      ASSERT_EQ(::mkfifo(print.c_str(), 0644), 0);
      // The reader is opened first, without blocking, so that opening the FIFO for writing would
      // succeed at once; the refusal then cannot come from a missing reader.
      reader = ::open(print.c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(reader, 0);
    }
    const Status s = r.device.set_print_file("relat1.TXT", r.dir.path());
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().kind, ErrorKind::Create);
    EXPECT_TRUE(s.error().can_retry);
    EXPECT_TRUE(s.error().can_default);
    if (c.os_error != 0) {
      EXPECT_EQ(s.error().os_error, c.os_error) << s.error().message();
    } else {
      EXPECT_NE(s.error().os_error, ELOOP);
      EXPECT_NE(s.error().os_error, EMLINK);
    }
    EXPECT_FALSE(r.device.print_file_open());
    EXPECT_EQ(r.dir.read("DB20412.DBF"), proposal);
    if (reader >= 0) {
      char byte;
      // An empty FIFO gives 0 or -1 here; a 1 would mean that a byte had been written.
      EXPECT_LE(::read(reader, &byte, 1), 0) << "bytes went into the FIFO";
      ::close(reader);
    }
  }
}

// Output is gathered in blocks: thousands of fields make one write at close,
// and a failed write is reported at close.
TEST(Device, WritesInBlocksAndReportsAFailedWriteAtClose) {
  DeviceRig r;
  platform::inject_file_fault(platform::FileFault::Write, ENOSPC, 1, 1);
  r.print_to("relat1.TXT");
  // Rows 0 to 1999 take 48 bytes each, ten fields five columns apart, plus 1999 line ends: 99998
  // bytes in all.
  for (int i = 0; i < 20000; ++i) r.device.say(i / 10, (i % 10) * 5, "abc");
  EXPECT_TRUE(r.device.close_print_file().ok()) << "a single write for less than a block";
  platform::clear_file_faults();

  platform::inject_file_fault(platform::FileFault::Write, ENOSPC, 1, 0);
  r.print_to("relat1.TXT");
  r.device.say(1, 1, "abc");
  Status s = r.device.close_print_file();
  platform::clear_file_faults();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind, ErrorKind::Write);
  // Unlike the Create errors above, a write that failed at close does not offer a retry.
  EXPECT_FALSE(s.error().can_retry);
}

}  // namespace
}  // namespace lb::device
