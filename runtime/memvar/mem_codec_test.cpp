/*
 * Checks the codec against bytes assembled independently of it. The helpers build records field by
 * field, including malformed ones the encoder would not write; the encoder's output is compared
 * with them byte for byte, and the decoder is fed both the encoder's output and a table of damaged
 * or unusual inputs. Values are compared through their text form, so a failure shows type and
 * content.
 */
#include "runtime/memvar/mem_codec.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lb::memvar {
namespace {

// One record built by hand: name zero-filled to 11 bytes, the type byte, four
// zeros, the two size bytes, fourteen zeros, then the value bytes.
std::string record(std::string_view name, uint8_t type, uint8_t lo, uint8_t hi, std::string_view value) {
  // Nothing is checked or put in upper case here, so a test can state sizes that disagree with the
  // value. The parts add up to the header size: 11 + 1 + 4 + 2 + 14 = 32.
  std::string r(name);
  r.resize(11, '\0');
  r.push_back(static_cast<char>(type));
  r.append(4, '\0');
  r.push_back(static_cast<char>(lo));
  r.push_back(static_cast<char>(hi));
  r.append(14, '\0');
  // The view carries its own length, so zeros inside the value are kept.
  r.append(value);
  return r;
}

std::string char_record(std::string_view name, std::string_view text) {
  std::string value(text);
  value.push_back('\0');
  // 0xC3 is the letter C with the top bit set. The size is taken after the zero was added:
  // "n/w+,w+/n" has 9 characters and is stored as 10.
  return record(name, 0xC3, static_cast<uint8_t>(value.size() & 0xFF), static_cast<uint8_t>(value.size() >> 8), value);
}

// A value as text, so that mismatches show what was read.
std::string describe(const Value& v) {
  // The leading letter keeps types apart, so an empty string, a false logical and an empty date
  // cannot compare equal. Numbers show value, width and decimals: 1234.56 with width 10 and 2
  // decimals reads N:1234.560000/10/2.
  if (auto* s = std::get_if<std::string>(&v)) return "C:" + *s;
  if (auto* n = std::get_if<Number>(&v))
    return "N:" + std::to_string(n->value) + "/" + std::to_string(n->width) + "/" + std::to_string(n->decimals);
  if (auto* d = std::get_if<Date>(&v)) return "D:" + std::to_string(d->julian);
  if (auto* b = std::get_if<bool>(&v)) return *b ? "L:T" : "L:F";
  return "U";
}

std::string le_double(double d) {
  // The string needs its full eight bytes before the copy, which writes straight into its storage.
  std::string out(8, '\0');
  std::memcpy(out.data(), &d, 8);  // the test machines are little-endian
  return out;
}

// The default colour scheme, in the descending name order of the save.
const NamedValues kDefaultColours = {
    {"C_STATUS", std::string("n/w+,w+/n")},  {"C_RELAT", std::string("w+/b,b/w+")},
    {"C_MENUBAR", std::string("n/w+,w+/n")}, {"C_MENSAGEM", std::string("w/r,r/w")},
    {"C_HELP", std::string("b/w,w/b")},      {"C_EMPRESA", std::string("w+/b,b/w+")},
    {"C_EDICAO", std::string("n/w+,w+/n")},  {"C_DESKTOP", std::string("W/B,B/W")},
    {"C_CONFIRMA", std::string("w/b,b/w")},  {"C_AVISO", std::string("W/R,W/R")},
};

TEST(MemCodec, DefaultColourFileIsThe411BytesByHand) {
  std::string expected;
  for (const auto& [name, value] : kDefaultColours) expected += char_record(name, std::get<std::string>(value));
  expected.push_back('\x1A');
  // Ten headers make 320 bytes, the values with their zeros 90, and the end byte 1. This tests the
  // hand-built side first, before it serves as the yardstick.
  ASSERT_EQ(expected.size(), 411u);

  const std::string bytes = encode_mem(kDefaultColours);
  EXPECT_EQ(bytes, expected);
  // The first record spelled out: C_STATUS, length 10, "n/w+,w+/n" and a zero.
  const std::string first("C_STATUS\0\0\0\xC3\0\0\0\0\x0A\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0n/w+,w+/n\0", 42);
  // The literal was given its length, 42, because it would otherwise end at the first zero after
  // the name. It covers 32 header bytes and 10 value bytes, and would expose a mistake that the
  // record helper and the encoder had in common.
  EXPECT_EQ(bytes.substr(0, 42), first);
}

// The names are already in upper case and at most 10 characters long, so they must come back
// unchanged.
TEST(MemCodec, EveryTypeRoundTrips) {
  const NamedValues vars = {
      {"S", std::string("abc")},
      {"EMPTY", std::string()},
      {"LONG", std::string(300, 'x')},  // length 301: byte 17 is the high byte
      {"PRICE", Number{1234.56, 10, 2}},
      {"COUNT", Number{-7, 10, 0}},
      {"DAY", Date{2461030}},
      {"NODAY", Date{0}},
      {"YES", true},
      {"NO", false},
  };
  const MemContents back = decode_mem(encode_mem(vars));
  // No warnings also means that the end byte was found and that the empty string, stored with
  // length 1, does not count as a value of length 0.
  EXPECT_TRUE(back.warnings.empty());
  // This has to be an ASSERT: the loop indexes both lists, and going on with fewer records would
  // read past the end.
  ASSERT_EQ(back.records.size(), vars.size());
  for (size_t i = 0; i < vars.size(); ++i) {
    SCOPED_TRACE(vars[i].first);
    EXPECT_EQ(back.records[i].first, vars[i].first);
    EXPECT_EQ(describe(back.records[i].second), describe(vars[i].second));
  }
}

TEST(MemCodec, EncodeNamesAndUnstorableValues) {
  // The first name is put in upper case and cut to its first ten characters, LOWER_CASE. The nil
  // and the string one byte over the limit leave no trace, not even a header.
  const std::string bytes = encode_mem(
      {{"lower_case_long", std::string("v")}, {"NIL", Nil{}}, {"HUGE", std::string(kMemMaxString + 1, 'h')}});
  EXPECT_EQ(bytes, char_record("LOWER_CASE", "v") + "\x1A");
  EXPECT_EQ(encode_mem({}), "\x1A");
  // Both counts of 300 are stored as 255, while the value itself is untouched.
  EXPECT_EQ(encode_mem({{"N", Number{1, 300, 300}}}), record("N", 0xCE, 255, 255, le_double(1)) + "\x1A");
}

// One input for the decoder with the records expected from it. The last field says only whether
// there is some warning; its text is not compared.
struct DecodeCase {
  const char* what;
  std::string bytes;
  NamedValues want;
  bool warned;
};

TEST(MemCodec, DecodeFollowsTheRestoreRules) {
  // The ten letters fill bytes 0 to 9, leaving byte 10 as the usual zero. Overwriting that zero
  // shows that the name ends by position even when no terminator follows.
  std::string unterminated_name = record("ABCDEFGHIJ", 0xC3, 2, 0, std::string("v\0", 2));
  unterminated_name[10] = 'K';  // byte 10 is not part of the name
  std::string dirty_reserved = char_record("R", "v");
  // Bytes 12 and 20 lie in the two reserved stretches, 12 to 15 and 18 to 31, which the decoder
  // must not look at.
  dirty_reserved[12] = '\x55';
  dirty_reserved[20] = '\x66';

  const std::string end = "\x1A";
  // In the unknown-type case the header claims 5 bytes, yet the next header follows directly and
  // must still be found. In the absurd-length case 65535 bytes are claimed and just the end byte
  // is left, so the record is dropped but the one before it stays.
  const DecodeCase cases[] = {
      {"plain letter type", record("P", 'C', 3, 0, std::string("ab\0", 3)) + end, {{"P", std::string("ab")}}, false},
      {"unknown type passed over, next header at once",
       record("X", 0xD8, 5, 0, "") + char_record("NEXT", "n") + end,
       {{"NEXT", std::string("n")}},
       true},
      {"character value cut short dropped",
       char_record("A", "a") + record("B", 0xC3, 50, 0, "short"),
       {{"A", std::string("a")}},
       true},
      {"absurd length at the end",
       char_record("A", "a") + record("B", 0xC3, 0xFF, 0xFF, "") + end,
       {{"A", std::string("a")}},
       true},
      {"numeric cut short dropped", record("N", 0xCE, 10, 2, "1234"), {}, true},
      {"logical cut short dropped", record("L", 0xCC, 1, 0, ""), {}, true},
      {"fewer than 32 bytes end the reading",
       char_record("A", "a") + std::string(31, 'z'),
       {{"A", std::string("a")}},
       true},
      {"cut inside a header",
       char_record("A", "a") + record("B", 0xC3, 2, 0, "").substr(0, 20),
       {{"A", std::string("a")}},
       true},
      {"no end byte", char_record("A", "a"), {{"A", std::string("a")}}, true},
      {"only the end byte", end, {}, false},
      {"empty input", "", {}, true},
      {"length 0 gives an empty value",
       record("Z", 0xC3, 0, 0, "") + char_record("A", "a") + end,
       {{"Z", std::string()}, {"A", std::string("a")}},
       true},
      {"value is the first L-1 bytes whatever the last",
       record("T", 0xC3, 3, 0, "abc") + end,
       {{"T", std::string("ab")}},
       false},
      {"names upper-cased", char_record("c_aviso", "x") + end, {{"C_AVISO", std::string("x")}}, false},
      {"name is bytes 0 to 9", unterminated_name + end, {{"ABCDEFGHIJ", std::string("v")}}, false},
      {"reserved bytes ignored", dirty_reserved + end, {{"R", std::string("v")}}, false},
      {"logical any non-zero is true",
       record("L", 0xCC, 1, 0, "T") + record("F", 0x4C, 1, 0, std::string(1, '\0')) + end,
       {{"L", true}, {"F", false}},
       false},
      {"numeric width less point and decimals",
       record("N", 0xCE, 10, 2, le_double(12.5)) + end,
       {{"N", Number{12.5, 10, 2}}},
       false},
      {"numeric without decimals", record("N", 0xCE, 8, 0, le_double(3)) + end, {{"N", Number{3, 8, 0}}}, false},
      {"numeric width too small for its decimals",
       record("N", 0xCE, 1, 2, le_double(0.25)) + end,
       {{"N", Number{0.25, 3, 2}}},
       false},
      {"date", record("D", 0xC4, 1, 0, le_double(2440588)) + end, {{"D", Date{2440588}}}, false},
      {"date that is no day number", record("D", 0xC4, 1, 0, le_double(1e300)) + end, {{"D", Date{0}}}, true},
  };
  for (const DecodeCase& c : cases) {
    // Adds the case's description to a failure, since all cases share the same checks.
    SCOPED_TRACE(c.what);
    const MemContents got = decode_mem(c.bytes);
    // A wrong count ends the whole test, so the cases after it do not run; a wrong name or value
    // lets them continue.
    ASSERT_EQ(got.records.size(), c.want.size());
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(got.records[i].first, c.want[i].first);
      EXPECT_EQ(describe(got.records[i].second), describe(c.want[i].second));
    }
    EXPECT_EQ(!got.warnings.empty(), c.warned);
  }
}

}  // namespace
}  // namespace lb::memvar
