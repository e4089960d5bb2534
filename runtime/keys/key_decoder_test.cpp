#include "runtime/keys/key_decoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/keys/key_codes.h"

namespace lb::keys {
namespace {

std::vector<int> drain(KeyDecoder& d) {
  std::vector<int> out;
  while (auto k = d.take()) out.push_back(*k);
  return out;
}

// Feeds the bytes at once and lets the Esc timeout run out.
std::vector<int> decode_all(std::string_view bytes) {
  KeyDecoder d;
  d.feed(bytes, 1.0);
  d.tick(2.0);
  return drain(d);
}

struct Case {
  const char* terminal;
  std::string bytes;
  std::vector<int> keys;
};

class SequenceTable : public ::testing::TestWithParam<Case> {};

TEST_P(SequenceTable, DecodesToKeyCodes) {
  const Case& c = GetParam();
  EXPECT_EQ(decode_all(c.bytes), c.keys) << c.terminal;
}

const Case kCases[] = {
    // xterm, normal and application cursor mode
    {"xterm up", "\x1b[A", {kUp}},
    {"xterm down", "\x1b[B", {kDown}},
    {"xterm right", "\x1b[C", {kRight}},
    {"xterm left", "\x1b[D", {kLeft}},
    {"xterm app up", "\x1bOA", {kUp}},
    {"xterm app left", "\x1bOD", {kLeft}},
    {"xterm home", "\x1b[H", {kHome}},
    {"xterm end", "\x1b[F", {kEnd}},
    {"xterm app home", "\x1bOH", {kHome}},
    {"xterm app end", "\x1bOF", {kEnd}},
    {"xterm f1", "\x1bOP", {kF1}},
    {"xterm f1 csi", "\x1b[P", {kF1}},
    {"xterm ins", "\x1b[2~", {kIns}},
    {"xterm del", "\x1b[3~", {kDel}},
    {"xterm pgup", "\x1b[5~", {kPgUp}},
    {"xterm pgdn", "\x1b[6~", {kPgDn}},
    {"xterm ctrl+left", "\x1b[1;5D", {kCtrlLeft}},
    {"xterm ctrl+right", "\x1b[1;5C", {kCtrlRight}},
    {"xterm ctrl+home", "\x1b[1;5H", {kCtrlHome}},
    {"xterm ctrl+end", "\x1b[1;5F", {kCtrlEnd}},
    {"xterm ctrl+pgup", "\x1b[5;5~", {kCtrlPgUp}},
    {"xterm ctrl+pgdn", "\x1b[6;5~", {kCtrlPgDn}},
    {"xterm ctrl+shift+left", "\x1b[1;6D", {kCtrlLeft}},
    {"xterm shift+left is left", "\x1b[1;2D", {kLeft}},
    {"xterm alt+pgup is pgup", "\x1b[5;3~", {kPgUp}},
    {"xterm ctrl+up is up", "\x1b[1;5A", {kUp}},
    {"xterm shift+f1 is no f1", "\x1b[1;2P", {}},
    {"old modifier first", "\x1b[5D", {kCtrlLeft}},
    {"ss3 with modifier", "\x1bO5C", {kCtrlRight}},
    {"shift+tab", "\x1b[Z", {kShiftTab}},
    // tmux / screen
    {"screen home", "\x1b[1~", {kHome}},
    {"screen end", "\x1b[4~", {kEnd}},
    // rxvt
    {"rxvt home", "\x1b[7~", {kHome}},
    {"rxvt end", "\x1b[8~", {kEnd}},
    {"rxvt f1", "\x1b[11~", {kF1}},
    {"rxvt ctrl+left", "\x1bOd", {kCtrlLeft}},
    {"rxvt ctrl+right", "\x1bOc", {kCtrlRight}},
    {"rxvt ctrl+pgup", "\x1b[5^", {kCtrlPgUp}},
    {"rxvt ctrl+pgdn", "\x1b[6^", {kCtrlPgDn}},
    {"rxvt ctrl+home", "\x1b[7^", {kCtrlHome}},
    {"rxvt ctrl+end", "\x1b[8^", {kCtrlEnd}},
    {"rxvt shift+home", "\x1b[7$", {kHome}},
    {"rxvt shift+up", "\x1b[a", {kUp}},
    {"rxvt ctrl+f1 is no f1", "\x1b[11^", {}},
    // Linux console
    {"linux f1", "\x1b[[A", {kF1}},
    {"linux f2 unknown", "\x1b[[B", {}},
    // keypad in application mode
    {"keypad enter", "\x1bOM", {kEnter}},
    {"keypad 7", "\x1bOw", {'7'}},
    // single bytes
    {"backspace del", "\x7f", {kBackspace}},
    {"backspace bs", "\x08", {kBackspace}},
    {"enter cr", "\r", {kEnter}},
    {"enter lf", "\n", {kEnter}},
    {"tab", "\t", {kTab}},
    {"ctrl+w", "\x17", {kCtrlW}},
    {"ctrl+a", "\x01", {1}},
    {"ctrl+space ignored", std::string("\0", 1), {}},
    {"ascii", "aZ 9!", {'a', 'Z', ' ', '9', '!'}},
    // UTF-8 into code page 437
    {"c cedilla", "\xc3\xa7", {0x87}},
    {"a tilde has no cp437 form", "\xc3\xa3", {}},
    {"e acute and N tilde", "\xc3\xa9\xc3\x91", {0x82, 0xA5}},
    {"euro sign ignored", "\xe2\x82\xac", {}},
    {"box glyph", "\xe2\x95\x90", {0xCD}},
    {"smiley is not ctrl+a", "\xe2\x98\xba", {}},
    {"latin-1 byte dropped",
     "\xe7"
     "a",
     {'a'}},
    {"stray continuation",
     "\x80\xbf"
     "b",
     {'b'}},
    {"overlong dropped",
     "\xc0\xaf"
     "c",
     {'c'}},
    // unknown and broken sequences never leak printable characters
    {"unknown csi", "\x1b[99~x", {'x'}},
    {"mouse report", "\x1b[<0;10;5M", {}},
    {"focus in", "\x1b[I", {}},
    {"alt+x swallowed", "\x1bx", {}},
    {"broken by control byte", "\x1b[1\x01", {1}},
    {"esc esc", "\x1b\x1b", {kEsc, kEsc}},
    {"esc then arrow", "\x1b\x1b[A", {kEsc, kUp}},
    {"run of keys", "\x1b[A\x1b[B\r", {kUp, kDown, kEnter}},
    {"cut-off sequence dropped", "\x1b[1;", {}},
    {"lone esc", "\x1b", {kEsc}},
};

INSTANTIATE_TEST_SUITE_P(Terminals, SequenceTable, ::testing::ValuesIn(kCases));

TEST(KeyDecoderTime, LoneEscWaitsForTheTimeout) {
  KeyDecoder d;
  d.feed("\x1b", 10.0);
  EXPECT_FALSE(d.has_key());
  ASSERT_TRUE(d.wait_hint(10.0));
  EXPECT_NEAR(*d.wait_hint(10.0), KeyDecoder::kEscTimeout, 1e-9);
  d.tick(10.010);
  EXPECT_FALSE(d.has_key());
  d.tick(10.0 + KeyDecoder::kEscTimeout);
  EXPECT_EQ(drain(d), std::vector<int>{kEsc});
  EXPECT_FALSE(d.wait_hint(11.0));
}

TEST(KeyDecoderTime, SequenceSplitAcrossReadsWithinTimeout) {
  KeyDecoder d;
  d.feed("\x1b", 1.000);
  d.feed("[", 1.005);
  d.tick(1.010);
  EXPECT_FALSE(d.has_key());
  d.feed("1;5", 1.012);
  d.feed("D", 1.020);
  EXPECT_EQ(drain(d), std::vector<int>{kCtrlLeft});
  EXPECT_TRUE(d.pending().empty());
}

TEST(KeyDecoderTime, EscThenLateBytesAreSeparateKeys) {
  // Esc pressed, then "[A" typed long after: Esc, then the printable keys.
  KeyDecoder d;
  d.feed("\x1b", 1.0);
  d.feed("[A", 1.5);
  EXPECT_EQ(drain(d), (std::vector<int>{kEsc, '[', 'A'}));
}

TEST(KeyDecoderTime, SplitUtf8WaitsThenDrops) {
  KeyDecoder d;
  d.feed("\xc3", 1.0);
  EXPECT_FALSE(d.has_key());
  d.feed("\xa7", 1.001);
  EXPECT_EQ(drain(d), std::vector<int>{0x87});
  d.feed("\xc3", 2.0);
  d.tick(3.0);
  EXPECT_FALSE(d.has_key());
  EXPECT_TRUE(d.pending().empty());
}

TEST(KeyDecoderTime, OverlongGarbageIsBounded) {
  KeyDecoder d;
  d.feed("\x1b[" + std::string(100, '1') + "A", 1.0);
  d.tick(2.0);
  // Whatever the garbage decodes to, it ends and never grows without bound.
  EXPECT_TRUE(d.pending().empty());
}

}  // namespace
}  // namespace lb::keys
