/*
 * Checks the table codec on small images built in memory. The layout tests change a few bytes in a
 * copy of one good two-field image and look at the error or the warnings that decode_layout gives.
 * The number tests hold parse_number against fixed results, against strtod bit by bit, and against
 * a second statement of the rule in reading_rule. The value and header tests go both ways, from
 * stored bytes to values and back, and send an encoded header through the decoder.
 */
#include "runtime/table/dbf_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include "runtime/table/dbf_test_fixture.h"
#include "runtime/text/format.h"

namespace lb::table::dbf {
namespace {

using testing::dbf_image;
using testing::FieldSpec;

// The byte offsets in the tables below follow from these two fields: descriptors at 32 and 64, the
// end byte 0x0D at 96, records from 97. A record takes 1 + 5 + 8 = 14 bytes, so record 2 starts at
// 111. A change here means working out those offsets again.
const std::vector<FieldSpec> kTwo = {{"NOME", 'C', 5}, {"PRECO", 'N', 8, 2}};

// Each row is the 13 field bytes of a record, without its deletion flag. With the end mark the
// image has 97 + 2 * 14 + 1 = 126 bytes.
std::string good_image() {
  return dbf_image(kTwo, {"abc     12.50", "xyz     -3.00"});
}

// Gives the image's own size as the file size, so a shortened image reads as a truncated file and
// the deletion flags are checked too.
Result<Layout> decode(const std::string& image) {
  return decode_layout(image, image.size(), "T.DBF", "DBUSEAREA");
}

TEST(DbfLayout, ReadsAWellFormedTable) {
  auto L = decode(good_image());
  ASSERT_TRUE(L) << L.error().message();
  EXPECT_EQ(L->record_count, 2u);
  EXPECT_EQ(L->header_length, 97u);
  EXPECT_EQ(L->record_length, 14u);
  ASSERT_EQ(L->fields.size(), 2u);
  EXPECT_EQ(L->fields[1].name, "PRECO");
  EXPECT_EQ(L->fields[1].type, FieldType::Numeric);
  EXPECT_EQ(L->fields[1].offset, 6);
  EXPECT_EQ(L->fields[1].decimals, 2);
  EXPECT_EQ(L->year, 1999);
  EXPECT_TRUE(L->warnings.empty());
}

// Each damaged image is refused with a message naming the file and the defect.
TEST(DbfLayout, RejectsDamagedImages) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* expected;
  };
  // Cutting 10 bytes leaves 19 after the header, which is one whole record of 14. Seven decimals
  // need a digit and a point as well, 9 characters in a width of 8. The date case makes NOME a
  // date field of width 5. The duplicate name is in lower case, so the case-blind comparison is
  // tested with it.
  const Case cases[] = {
      {"short file", [](std::string& b) { b.resize(20); }, "shorter than 32"},
      {"foreign version", [](std::string& b) { b[0] = '\x30'; }, "not a dBASE III table"},
      {"memo version", [](std::string& b) { b[0] = '\x83'; }, "memo"},
      {"header length below 65",
       [](std::string& b) {
         // The header length is stored low byte first. The smallest possible one, with a single
         // field, is 32 + 32 + 1 = 65.
         b[8] = 40;
         b[9] = 0;
       },
       "below 65"},
      {"header length beyond file",
       [](std::string& b) {
         // Low byte 0xFF and high byte 0x7F give 32767, far past the 126 bytes of the image.
         b[8] = '\xFF';
         b[9] = '\x7F';
       },
       "beyond the file size"},
      {"no descriptor end", [](std::string& b) { b[96] = 'X'; }, "runs past the header length"},
      {"bad type letter", [](std::string& b) { b[32 + 11] = 'F'; }, "type 'F'"},
      {"width zero", [](std::string& b) { b[32 + 16] = 0; }, "width 0"},
      {"numeric too wide", [](std::string& b) { b[64 + 16] = 21; }, "above 20"},
      {"decimals do not fit", [](std::string& b) { b[64 + 17] = 7; }, "decimals"},
      {"character decimals byte", [](std::string& b) { b[32 + 17] = 1; }, "decimals byte"},
      {"empty name", [](std::string& b) { b[32] = '\0'; }, "empty field name"},
      {"bad name character", [](std::string& b) { b[33] = '-'; }, "character other than"},
      {"duplicate name", [](std::string& b) { b.replace(64, 5, "nome\0", 5); }, "duplicate field name NOME"},
      {"record length mismatch", [](std::string& b) { b[10] = 15; }, "record length 15"},
      {"truncated", [](std::string& b) { b.resize(b.size() - 10); }, "header says 2 records, file holds 1"},
      {"count too high", [](std::string& b) { b[4] = 3; }, "header says 3 records, file holds 2"},
      {"bad deletion flag", [](std::string& b) { b[97 + 14] = 'X'; }, "record 2 has deletion flag X"},
      {"date field width", [](std::string& b) { b[32 + 11] = 'D'; }, "date width not 8"},
  };
  for (const auto& c : cases) {
    std::string image = good_image();
    c.damage(image);
    auto L = decode(image);
    // An accepted image ends the whole test here, because a successful result has no error for the
    // checks below.
    ASSERT_FALSE(L) << c.what;
    EXPECT_EQ(L.error().kind, ErrorKind::Corrupt) << c.what;
    EXPECT_EQ(L.error().file, "T.DBF") << c.what;
    EXPECT_NE(L.error().detail.find(c.expected), std::string::npos) << c.what << ": " << L.error().detail;
  }
}

TEST(DbfLayout, ToleratesWhatOtherWritersDo) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
    const char* warning;  // nullptr: no warning expected
  };
  // A null warning demands that there are none at all, while a named one may stand among others.
  // The garbage byte lies at 6 in the name, behind the zero that closes NOME at 4. The stored
  // offset 6 is the one PRECO really has.
  const Case cases[] = {
      {"end mark missing", [](std::string& b) { b.pop_back(); }, "end-of-file mark missing"},
      {"data beyond the count", [](std::string& b) { b[4] = 1; }, "data beyond the record count"},
      {"header with a 0x00 after 0x0D",
       [](std::string& b) {
         // The extra byte moves the records to 98, and the header length must follow or they would
         // be read one byte off.
         b.insert(97, 1, '\0');
         b[8] = 98;
       },
       nullptr},
      {"larger header",
       [](std::string& b) {
         b.insert(97, 6, '\0');
         b[8] = 103;
       },
       "header length 103"},
      {"code page mark", [](std::string& b) { b[29] = '\x57'; }, nullptr},
      {"reserved bytes", [](std::string& b) { b[14] = 1; }, "reserved"},
      {"odd date", [](std::string& b) { b[2] = 13; }, "implausible update date"},
      {"descriptor garbage after the name's zero", [](std::string& b) { b[32 + 6] = 'Q'; }, nullptr},
      {"descriptor offset stored", [](std::string& b) { b[64 + 12] = 6; }, nullptr},
  };
  for (const auto& c : cases) {
    std::string image = good_image();
    c.change(image);
    auto L = decode(image);
    ASSERT_TRUE(L) << c.what << ": " << L.error().message();
    bool has = false;
    for (const auto& w : L->warnings) has = has || (c.warning && w.find(c.warning) != std::string::npos);
    if (c.warning) {
      EXPECT_TRUE(has) << c.what;
    } else {
      // The text after << is evaluated only when the check fails, so front() is not called on an
      // empty list.
      EXPECT_TRUE(L->warnings.empty()) << c.what << ": " << L->warnings.front();
    }
  }
}

TEST(DbfNumber, ParsesStoredNumericText) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // A lone '-' or '.' is refused because it has no digit, and " - 5" because of the blank after
  // the sign. All blanks are no error but 0.
  const Case cases[] = {
      {"        150.00", true, 150.0},
      {"         -3.25", true, -3.25},
      {"           0.00", true, 0.0},
      {"100.00", true, 100.0},
      {"   150", true, 150.0},
      {"150.5   ", true, 150.5},
      {"  .5", true, 0.5},
      {"      ", true, 0.0},
      {"******", false, 0},  // a value that did not fit: no number
      {"  ****", false, 0},
      {"0.10", true, 0.1},
      {"12345678901.99", true, 12345678901.99},
      {"1234567890123456.78", true, 1234567890123456.78},
      {"  1a.00", false, 0},
      {" 1.2.3", false, 0},
      {"  5-", false, 0},
      {" 1 2", false, 0},
      {"  -", false, 0},
      {" - 5", false, 0},
      {"+5", false, 0},
      {"**1*", false, 0},
      {".", false, 0},
  };
  for (const auto& c : cases) {
    // No text here means -999, so a success that leaves v untouched fails the comparison.
    double v = -999;
    EXPECT_EQ(parse_number(c.text, v), c.ok) << "'" << c.text << "'";
    if (c.ok) {
      EXPECT_EQ(v, c.value) << "'" << c.text << "'";
    }
  }
}

// Bit patterns tell -0.0 from 0.0, which == takes as equal.
uint64_t bits(double v) {
  return std::bit_cast<uint64_t>(v);
}

// Texts of up to 15 digits are read by one division, longer ones by the
// library; either way the result is the double strtod gives.
TEST(DbfNumber, ValuesAreTheNearestDoubles) {
  // Up to 15 digits the number without its point is below 2^53 and the power of ten is exact too,
  // so one division rounds once and gives the nearest double. 9007199254740993 is 2^53 + 1, which
  // no double holds, so it needs correct rounding. "  -0.00" must keep its sign.
  const char* const texts[] = {
      "  0.1",
      "    0.30",
      "   -0.30",
      "    2.675",
      "   1.005",
      "  1234567.89",
      " 12345678901.99",
      "999999999999999",
      "99999999999999.9",
      "0.00000000000001",
      "-9999999999.999",
      "  .123456789012345",
      "9999999999999999",
      "9007199254740993",
      " 123456789012.3456",
      "00000000000000012.5",
      ".1234567890123456789",
      "  -0.00",
      "   7.",
      "25.38 ",
  };
  for (const char* text : texts) {
    double v = -999;
    ASSERT_TRUE(parse_number(text, v)) << "'" << text << "'";
    // strtod skips leading blanks and stops at trailing ones, so it can take the field text as it
    // is.
    EXPECT_EQ(bits(v), bits(std::strtod(text, nullptr))) << "'" << text << "'";
  }
}

enum class Reading { kZero, kNumber, kRefused };

// The reading rule stated on its own: blanks around nothing, or around an
// optional '-' and digits with at most one point.
Reading reading_rule(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return Reading::kZero;
  std::string core = text.substr(first, text.find_last_not_of(' ') - first + 1);
  // Takes away one sign only: in "--5" the second '-' stays and is refused below. A lone '-'
  // leaves core empty, and the search for a digit refuses that.
  if (core[0] == '-') core.erase(0, 1);
  if (std::count(core.begin(), core.end(), '.') > 1 || core.find_first_not_of("0123456789.") != std::string::npos ||
      core.find_first_of("0123456789") == std::string::npos)
    return Reading::kRefused;
  return Reading::kNumber;
}

// Random field texts, well formed or spoiled by one character, against the
// reading rule and against strtod.
TEST(DbfNumber, RandomTextsFollowTheRule) {
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937_64 rng(17);
  auto below = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
  for (int i = 0; i < 20000; ++i) {
    std::string text(static_cast<size_t>(below(6)), ' ');
    if (below(4) == 0) text += '-';
    // Up to 17 digits here and up to 5 after the point put texts on both sides of the 15-digit
    // border.
    for (int k = below(18); k > 0; --k) text += static_cast<char>('0' + below(10));
    if (below(3) != 0) {
      text += '.';
      for (int k = below(6); k > 0; --k) text += static_cast<char>('0' + below(10));
    }
    if (below(4) == 0) text.append(static_cast<size_t>(below(3)), ' ');
    // The character put in may leave a well-formed text, such as a '-' in front or a blank at the
    // end. That is why reading_rule judges the finished text and the generator keeps no verdict of
    // its own.
    if (below(8) == 0 && !text.empty())
      text[static_cast<size_t>(below(static_cast<int>(text.size())))] = " -.*x+"[below(6)];
    double v = -999;
    const bool ok = parse_number(text, v);
    const Reading want = reading_rule(text);
    if (want == Reading::kZero) {
      EXPECT_TRUE(ok && bits(v) == bits(0.0)) << "'" << text << "'";
    } else if (want == Reading::kNumber) {
      ASSERT_TRUE(ok) << "'" << text << "'";
      EXPECT_EQ(bits(v), bits(std::strtod(text.c_str(), nullptr))) << "'" << text << "'";
    } else {
      EXPECT_FALSE(ok) << "'" << text << "'";
    }
  }
}

TEST(DbfValue, DecodesEachType) {
  DbfField c{"NOME", FieldType::Character, 5, 0, 1};
  DbfField n{"PRECO", FieldType::Numeric, 8, 2, 1};
  DbfField l{"OK", FieldType::Logical, 1, 0, 1};
  DbfField d{"DIA", FieldType::Date, 8, 0, 1};
  EXPECT_EQ(std::get<std::string>(*decode_value(c, "ab   ")), "ab   ");
  auto num = std::get<Number>(*decode_value(n, "   12.50"));
  EXPECT_EQ(num.value, 12.5);
  EXPECT_EQ(num.width, 8);
  EXPECT_EQ(num.decimals, 2);
  EXPECT_TRUE(std::get<bool>(*decode_value(l, "T")));
  EXPECT_TRUE(std::get<bool>(*decode_value(l, "y")));
  EXPECT_FALSE(std::get<bool>(*decode_value(l, "?")));
  EXPECT_FALSE(std::get<bool>(*decode_value(l, " ")));
  EXPECT_EQ(std::get<Date>(*decode_value(d, "        ")).julian, 0);
  EXPECT_EQ(std::get<Date>(*decode_value(d, "20261220")).julian, text::date_from_ymd(2026, 12, 20).julian);
  // A decimal comma must be refused, not read as 12, and the error must name the field.
  auto bad_number = decode_value(n, "  12,50 ");
  ASSERT_FALSE(bad_number);
  EXPECT_EQ(bad_number.error().kind, ErrorKind::Corrupt);
  EXPECT_NE(bad_number.error().detail.find("PRECO"), std::string::npos);
  EXPECT_FALSE(decode_value(d, "2026-1-2"));
}

TEST(DbfValue, EncodesOrRefusesBeforeWriting) {
  DbfField c{"NOME", FieldType::Character, 5, 0, 1};
  DbfField n{"VALOR", FieldType::Numeric, 14, 2, 1};
  DbfField small{"BDIN", FieldType::Numeric, 6, 2, 1};
  DbfField l{"OK", FieldType::Logical, 1, 0, 1};
  DbfField d{"DIA", FieldType::Date, 8, 0, 1};
  DbfField m{"NOTA", FieldType::Memo, 10, 0, 1};
  struct Case {
    const DbfField* field;
    Value value;
    const char* bytes;  // nullptr: error of `kind`
    // Compared only when `bytes` is null; the Read in the other rows is a filler.
    ErrorKind kind;
  };
  // The field's decimals shape the text, not the Number's: 150 with 0 decimals becomes 150.00. In
  // BDIN, 6 wide with 2 decimals, 100.00 just fits, while 1000.00 and -100.00 need 7 characters.
  const Case cases[] = {
      {&c, std::string("ab"), "ab   ", ErrorKind::Read},
      {&c, std::string("abcde"), "abcde", ErrorKind::Read},
      {&c, std::string("abcdef"), nullptr, ErrorKind::DataWidth},
      {&n, Number{150, 10, 0}, "        150.00", ErrorKind::Read},
      {&n, Number{-3.25, 10, 2}, "         -3.25", ErrorKind::Read},
      {&small, Number{25, 10, 0}, " 25.00", ErrorKind::Read},
      {&small, Number{100, 10, 0}, "100.00", ErrorKind::Read},
      {&small, Number{1000, 10, 0}, nullptr, ErrorKind::DataWidth},
      {&small, Number{-100, 10, 0}, nullptr, ErrorKind::DataWidth},
      {&l, true, "T", ErrorKind::Read},
      {&l, false, "F", ErrorKind::Read},
      {&d, text::date_from_ymd(2026, 3, 4), "20260304", ErrorKind::Read},
      {&d, Date{}, "        ", ErrorKind::Read},
      {&c, Number{1, 10, 0}, nullptr, ErrorKind::Argument},
      {&n, std::string("1"), nullptr, ErrorKind::Argument},
      {&m, std::string("1"), nullptr, ErrorKind::Argument},
  };
  for (const auto& k : cases) {
    auto r = encode_value(*k.field, k.value);
    if (k.bytes) {
      ASSERT_TRUE(r) << k.field->name << ": " << r.error().message();
      EXPECT_EQ(*r, k.bytes) << k.field->name;
    } else {
      ASSERT_FALSE(r) << k.field->name << " gave '" << *r << "'";
      EXPECT_EQ(r.error().kind, k.kind) << k.field->name;
    }
  }
}

TEST(DbfHeader, EncodedHeaderReadsBack) {
  std::vector<DbfField> fields = {{"nome", FieldType::Character, 5, 0, 0}, {"Preco", FieldType::Numeric, 8, 2, 0}};
  ASSERT_TRUE(check_fields(fields, "N.DBF"));
  // The encoded header ends at 0x0D, so the end mark is added here to make a complete table
  // without records.
  std::string image = encode_header(fields, 0, 2026, 12, 20) + std::string(1, kEndOfFile);
  EXPECT_EQ(image.size(), 32u + 64u + 1u + 1u);
  // The year byte counts from 1900: 2026 - 1900 = 126.
  EXPECT_EQ(static_cast<unsigned char>(image[1]), 126);
  auto L = decode(image);
  ASSERT_TRUE(L) << L.error().message();
  EXPECT_EQ(L->fields[0].name, "NOME");
  // The fields went in with offset 0; the 6 is worked out as 1 flag byte + 5 bytes of nome.
  EXPECT_EQ(L->fields[1].offset, 6);
  EXPECT_TRUE(L->warnings.empty());

  // Four decimals need a digit and a point before them, 6 characters in a width of 5.
  std::vector<DbfField> bad = {{"A", FieldType::Numeric, 5, 4, 0}};
  EXPECT_FALSE(check_fields(bad, "N.DBF"));
  std::vector<DbfField> dup = {{"A", FieldType::Character, 5, 0, 0}, {"a", FieldType::Character, 5, 0, 0}};
  EXPECT_FALSE(check_fields(dup, "N.DBF"));
}

}  // namespace
}  // namespace lb::table::dbf
