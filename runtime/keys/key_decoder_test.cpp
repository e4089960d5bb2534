/*
 * Feeds byte strings with made-up arrival times to KeyDecoder and compares the key codes that come
 * out. A table of sequences runs through one parameterised test, which hands over each entry in
 * one piece and then lets the delay pass. Most other tests cut the input up or move the clock
 * themselves, to check what is held back, resolved by timeout or skipped. Time is a plain
 * argument, so nothing sleeps, but the times given to one decoder must not run backwards.
 */
#include "runtime/keys/key_decoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/keys/key_codes.h"

namespace lb::keys {
namespace {

// Takes the decoded keys oldest first and leaves the queue empty. Bytes still pending stay where
// they are, so a lone Esc appears here only once a tick() past the delay has resolved it.
std::vector<int> drain(KeyDecoder& d) {
  std::vector<int> out;
  while (auto k = d.take()) out.push_back(*k);
  return out;
}

// Feeds the bytes at once and lets the Esc timeout run out.
std::vector<int> decode_all(std::string_view bytes) {
  KeyDecoder d;
  d.feed(bytes, 1.0);
  // One second is far past the 0.025 default, so incomplete input is resolved as final. Without
  // this step "\x1b" alone would give no key.
  d.tick(2.0);
  return drain(d);
}

struct Case {
  const char* terminal;
  // A std::string rather than a char pointer, since the Ctrl+Space entry is a single NUL byte,
  // which would end a C string at once.
  std::string bytes;
  std::vector<int> keys;
};

class SequenceTable : public ::testing::TestWithParam<Case> {};

TEST_P(SequenceTable, DecodesToKeyCodes) {
  const Case& c = GetParam();
  EXPECT_EQ(decode_all(c.bytes), c.keys) << c.terminal;
}

// An empty key list means the bytes are swallowed. Some literals are split in two because \x takes
// every hex digit that follows: "\xe7a" would be one oversized escape. For the modifiers, take 6
// in ESC [ 1 ; 6 D: less one it is 5, which has bit 4 set, so Ctrl+Left comes out; 2 less one is
// 1, without that bit, so it stays Left.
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
    {"xterm f2", "\x1bOQ", {kF2}},
    {"xterm f3", "\x1bOR", {kF3}},
    {"xterm shift+f2 is no f2", "\x1b[1;2Q", {}},
    {"cursor report is no f3", "\x1b[1;1R", {}},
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
    {"rxvt f2", "\x1b[12~", {kF2}},
    {"rxvt f3", "\x1b[13~", {kF3}},
    {"xterm ctrl+f3 is no f3", "\x1b[13;5~", {}},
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
    {"linux f2", "\x1b[[B", {kF2}},
    {"linux f3", "\x1b[[C", {kF3}},
    {"linux f4 unknown", "\x1b[[D", {}},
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
    // Esc with the key typed after it, in one read: Esc, then that key
    {"esc then letter", "\x1bS", {kEsc, 'S'}},
    {"esc then enter", "\x1b\r", {kEsc, kEnter}},
    {"esc then backspace", "\x1b\x7f", {kEsc, kBackspace}},
    {"esc then c cedilla", "\x1b\xc3\xa7", {kEsc, 0x87}},
    {"esc then digit",
     "\x1b"
     "5",
     {kEsc, '5'}},
    {"esc then bracket alone", "\x1b[", {kEsc, '['}},
    {"esc then O alone", "\x1bO", {kEsc, 'O'}},
    {"esc then bracket then enter", "\x1b[\r", {kEsc, '[', kEnter}},
    {"esc then P typed", "\x1bP", {kEsc, 'P'}},
    {"esc then P then enter", "\x1bPr\r", {kEsc, 'P', 'r', kEnter}},
    {"esc then ] then letters", "\x1b]ab", {kEsc, ']', 'a', 'b'}},
    {"esc P then esc", "\x1bP\x1b", {kEsc, 'P', kEsc}},
    // terminal strings and replies: skipped whole
    {"osc reply with bel", "\x1b]11;rgb:0000/0000/0000\x07x", {'x'}},
    {"osc reply with st", "\x1b]11;rgb:ffff/ffff/ffff\x1b\\y", {'y'}},
    {"osc title in utf-8", "\x1b]2;a\xc3\xa7\x1b\\", {}},
    {"dcs reply", "\x1bP1$r0m\x1b\\\x1b[A", {kUp}},
    {"apc reply", "\x1b_Gi=1;OK\x1b\\z", {'z'}},
    {"overlong osc skipped whole", "\x1b]52;c;" + std::string(2000, 'Q') + "\x07k", {'k'}},
    {"overlong dcs ended by bel typed", "\x1bP" + std::string(700, 'q') + "\x07k", {7, 'k'}},
    {"overlong apc ended by tab typed", "\x1b_" + std::string(700, 'q') + "\tz", {'\t', 'z'}},
    {"overlong csi skipped whole", "\x1b[" + std::string(100, '1') + "Ak", {'k'}},
    {"broken by control byte", "\x1b[1\x01", {1}},
    {"esc esc", "\x1b\x1b", {kEsc, kEsc}},
    {"esc then arrow", "\x1b\x1b[A", {kEsc, kUp}},
    {"run of keys", "\x1b[A\x1b[B\r", {kUp, kDown, kEnter}},
    {"cut-off sequence dropped", "\x1b[1;", {}},
    {"lone esc", "\x1b", {kEsc}},
};

// The generated test names hold just the entry's index, so the failure message above adds the
// label.
INSTANTIATE_TEST_SUITE_P(Terminals, SequenceTable, ::testing::ValuesIn(kCases));

TEST(KeyDecoderTime, LoneEscWaitsForTheTimeout) {
  KeyDecoder d;
  d.feed("\x1b", 10.0);
  EXPECT_FALSE(d.has_key());
  ASSERT_TRUE(d.wait_hint(10.0));
  EXPECT_NEAR(*d.wait_hint(10.0), KeyDecoder::kDefaultEscDelay, 1e-9);
  // 10 ms after the byte, short of the 25 ms delay: the Esc may still turn out to start a
  // sequence.
  d.tick(10.010);
  EXPECT_FALSE(d.has_key());
  // Exactly on the limit. The subtraction in tick() can round to slightly less than the delay,
  // which its nanosecond of slack makes up for.
  d.tick(10.0 + KeyDecoder::kDefaultEscDelay);
  EXPECT_EQ(drain(d), std::vector<int>{kEsc});
  // With nothing pending there is no hint at all, which differs from 0, meaning that tick() can
  // act now.
  EXPECT_FALSE(d.wait_hint(11.0));
}

TEST(KeyDecoderTime, SequenceSplitAcrossReadsWithinTimeout) {
  KeyDecoder d;
  d.feed("\x1b", 1.000);
  d.feed("[", 1.005);
  // 5 ms after the "[". Had the delay passed here, the two bytes would have become Esc and '['.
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
  // feed() resolves the old Esc before it appends the new bytes. In the other order the buffer
  // would hold ESC [ A and give kUp.
  d.feed("[A", 1.5);
  EXPECT_EQ(drain(d), (std::vector<int>{kEsc, '[', 'A'}));
}

TEST(KeyDecoderTime, SplitUtf8WaitsThenDrops) {
  KeyDecoder d;
  // The lead byte of a two-byte character waits just as an Esc does. With 0xA7 it makes (0x03 <<
  // 6) | 0x27 = 0xE7, the c cedilla, which is 0x87 in code page 437.
  d.feed("\xc3", 1.0);
  EXPECT_FALSE(d.has_key());
  d.feed("\xa7", 1.001);
  EXPECT_EQ(drain(d), std::vector<int>{0x87});
  d.feed("\xc3", 2.0);
  // No second byte came, so the lead byte is dropped without a key.
  d.tick(3.0);
  EXPECT_FALSE(d.has_key());
  EXPECT_TRUE(d.pending().empty());
}

// Every key sequence split at every byte, each part arriving just within the
// delay, is still the one key; arriving after it, the parts are no key (or
// Esc and typed characters) but never another key.
TEST(KeyDecoderTime, SequenceSplitAtEveryByte) {
  const std::pair<std::string, int> keys[] = {
      {"\x1b[A", kUp},   {"\x1bOB", kDown}, {"\x1b[1;5C", kCtrlRight}, {"\x1b[6;5~", kCtrlPgDn},
      {"\x1b[11~", kF1}, {"\x1b[[A", kF1},  {"\x1b[Z", kShiftTab},     {"\xc3\xa7", 0x87},
  };
  // The second value shows that the wait follows the constructor argument and not the default.
  for (const double delay : {KeyDecoder::kDefaultEscDelay, 0.2}) {
    for (const auto& [bytes, key] : keys) {
      KeyDecoder d(delay);
      double now = 5.0;
      for (char c : bytes) {
        d.feed(std::string_view(&c, 1), now);
        // Each gap is 90% of the delay, so a sequence as a whole outlasts it: the six bytes of ESC
        // [ 1 ; 5 C span 4.5 delays. They still make one key because each byte restarts the wait.
        now += delay * 0.9;
        d.tick(now);
      }
      // A plain key at the end shows that no byte of the sequence was left behind to change what
      // follows.
      d.feed("x", now);
      // Leaving out the first byte keeps a raw ESC out of the failure message.
      EXPECT_EQ(drain(d), (std::vector<int>{key, 'x'})) << bytes.substr(1) << " delay " << delay;
    }
  }
}

TEST(KeyDecoderTime, TerminalStringSplitAcrossReadsIsSkippedWhole) {
  const std::string reply = "\x1b]11;rgb:1a1a/2b2b/3c3c\x1b\\";
  // The cuts include the one between the final ESC and its backslash, where the ESC must be held
  // back until the next byte tells whether it ends the string.
  for (size_t cut = 1; cut < reply.size(); ++cut) {
    KeyDecoder d;
    d.feed(reply.substr(0, cut), 1.0);
    // The 'q' right behind the terminator must survive: skipping stops exactly at the string's
    // end.
    d.feed(reply.substr(cut) + "q", 1.01);
    d.tick(2.0);
    EXPECT_EQ(drain(d), std::vector<int>{'q'}) << "cut at " << cut;
  }
}

// Type-ahead that only looks like the start of a terminal string is given
// back once its end does not come.
TEST(KeyDecoderTime, UnterminatedStringIsEscAndTypedKeys) {
  KeyDecoder d;
  d.feed("\x1bPrevia", 1.0);
  EXPECT_FALSE(d.has_key());
  d.tick(1.0 + KeyDecoder::kDefaultEscDelay);
  // At the timeout just the ESC byte is used up as a key. The decoding loop then reads the
  // remaining letters as ordinary characters, in the order typed.
  EXPECT_EQ(drain(d), (std::vector<int>{kEsc, 'P', 'r', 'e', 'v', 'i', 'a'}));
  EXPECT_TRUE(d.pending().empty());
}

TEST(KeyDecoderTime, OverlongInputIsBounded) {
  for (const std::string& start : {std::string("\x1b["), std::string("\x1b]"), std::string("\x1bP")}) {
    KeyDecoder d;
    for (int i = 0; i < 100; ++i) {
      // All feeds carry the same time, so no timeout can empty the buffer. The first filler comes
      // before the introducer and is plain keys. After it a string grows to 2 + 10 * 50 = 502
      // bytes; the next feed makes 552, which passes kMaxString and switches to skipping.
      d.feed(start == "\x1b[" ? std::string(50, '1') : std::string(50, 'Q'), 1.0);
      if (i == 0) d.feed(start, 1.0);
      EXPECT_LE(d.pending().size(), KeyDecoder::kMaxString);
    }
    d.tick(2.0);
    EXPECT_TRUE(d.pending().empty());
  }
}

// An unterminated OSC, DCS or APC string followed, in the same burst, by
// Enter and more keys: whatever its length, the control byte ends it and the
// keys from there on are kept (below kMaxString the string's bytes are keys
// too, as typed).
TEST(KeyDecoderTime, ControlByteEndsAnUnterminatedStringOfAnyLength) {
  for (const char* start : {"\x1b]", "\x1bP", "\x1b_"}) {
    // The introducer takes two bytes, so kMaxString - 3 puts the Enter at index 511, the last one
    // still searched as a string, and kMaxString - 2 puts it at 512, where skipping has begun. The
    // lengths thus cover both sides of the limit.
    for (size_t n :
         {size_t{100}, KeyDecoder::kMaxString - 3, KeyDecoder::kMaxString - 2, KeyDecoder::kMaxString, size_t{2000}}) {
      SCOPED_TRACE(std::string(start + 1) + " with " + std::to_string(n) + " bytes");
      const std::vector<int> keys = decode_all(start + std::string(n, 'Q') + "\rok");
      // Must stop the test when it fails, since end() - 3 is undefined on a shorter vector.
      // Exactly three keys is a valid result: in the skipped case the string's own bytes give
      // none.
      ASSERT_GE(keys.size(), 3u);
      EXPECT_EQ(std::vector<int>(keys.end() - 3, keys.end()), (std::vector<int>{kEnter, 'o', 'k'}));
    }
  }
}

TEST(KeyDecoderTime, DelayFromTheEnvironment) {
  struct Case {
    const char* text;
    double seconds;
    bool warns;
  };
  // An empty value counts as set, so unlike nullptr it warns. The long run of nines is refused by
  // its length before its digits are added up, so the int cannot overflow.
  const Case cases[] = {
      {nullptr, KeyDecoder::kDefaultEscDelay, false},
      {"100", 0.1, false},
      {"1", 0.001, false},
      {"5000", 5.0, false},
      {"0", KeyDecoder::kDefaultEscDelay, true},
      {"5001", KeyDecoder::kDefaultEscDelay, true},
      {"", KeyDecoder::kDefaultEscDelay, true},
      {"25ms", KeyDecoder::kDefaultEscDelay, true},
      {"-5", KeyDecoder::kDefaultEscDelay, true},
      {"99999999999999999999", KeyDecoder::kDefaultEscDelay, true},
  };
  for (const Case& c : cases) {
    std::string warning;
    // Streaming a null char pointer is undefined, hence the substitute text for the unset case.
    EXPECT_DOUBLE_EQ(esc_delay_setting(c.text, warning), c.seconds) << (c.text ? c.text : "(unset)");
    EXPECT_EQ(!warning.empty(), c.warns) << (c.text ? c.text : "(unset)");
  }
}

TEST(KeyDecoderTime, LongerDelayWaitsLongerForTheLoneEsc) {
  KeyDecoder d(0.3);
  d.feed("\x1b", 1.0);
  // 0.2 s would be long past the default delay, so this fails if the constructor argument is
  // ignored.
  d.tick(1.2);
  EXPECT_FALSE(d.has_key());
  d.feed("[D", 1.25);
  EXPECT_EQ(drain(d), std::vector<int>{kLeft});
  d.feed("\x1b", 2.0);
  // In doubles 2.3 - 2.0 comes out just under 0.3, so this too relies on the slack in tick().
  d.tick(2.3);
  EXPECT_EQ(drain(d), std::vector<int>{kEsc});
}

}  // namespace
}  // namespace lb::keys
