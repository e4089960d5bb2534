// Editing templates: parsing, what a position admits, and the buffers of
// character and numeric fields built from values and read back.
#include "runtime/form/picture.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/text/format.h"

namespace lb::form {
namespace {

TEST(Picture, FunctionsAndTemplate) {
  struct Case {
    const char* text;
    bool r, e, upper, k;
    const char* mask;
  };
  // "!" without "@" is a mask, not a function, while "@!" sets the flag and leaves the mask empty.
  // "@rk 99" shows that function letters combine and may be lower case.
  const std::vector<Case> cases = {
      {"@R X999/99", true, false, false, false, "X999/99"},
      {"@E ###.##", false, true, false, false, "###.##"},
      {"@E #,###,###,###.##", false, true, false, false, "#,###,###,###.##"},
      {"!", false, false, false, false, "!"},
      {"##.###.####-#", false, false, false, false, "##.###.####-#"},
      {"@!", false, false, true, false, ""},
      {"@rk 99", true, false, false, true, "99"},
      {"", false, false, false, false, ""},
  };
  for (const Case& c : cases) {
    Picture p = parse_picture(c.text);
    EXPECT_EQ(p.literals_shown_only, c.r) << c.text;
    EXPECT_EQ(p.european, c.e) << c.text;
    EXPECT_EQ(p.upper_all, c.upper) << c.text;
    EXPECT_EQ(p.clear_on_first_key, c.k) << c.text;
    EXPECT_EQ(p.mask, c.mask) << c.text;
  }
}

TEST(Picture, WhatEachPositionAdmits) {
  struct Case {
    char mask;
    char typed;
    bool upper_all;
    int want;  // the stored byte, or -1 when refused
  };
  // The "/" row stands for literals, which refuse every character. The X rows differ only in
  // upper_all, so they show that the flag acts even where the mask itself leaves case alone.
  const std::vector<Case> cases = {
      {'9', '7', false, '7'}, {'9', 'a', false, -1},  {'9', ' ', false, -1},  {'9', '-', false, -1},
      {'#', '7', false, '7'}, {'#', ' ', false, ' '}, {'#', '.', false, '.'}, {'#', '+', false, '+'},
      {'#', '-', false, '-'}, {'#', 'a', false, -1},  {'#', ',', false, -1},  {'X', 'a', false, 'a'},
      {'X', 'a', true, 'A'},  {'!', 'n', false, 'N'}, {'!', '5', false, '5'}, {'!', ' ', false, ' '},
      {'A', 'q', false, 'q'}, {'A', '1', false, -1},  {'N', '1', false, '1'}, {'N', '-', false, -1},
      {'L', 't', false, 'T'}, {'L', 'x', false, -1},  {'Y', 'n', false, 'N'}, {'/', '1', false, -1},
  };
  for (const Case& c : cases) {
    std::optional<char> got = admit(c.mask, c.typed, c.upper_all);
    // Going through unsigned char keeps a stored byte within 0 to 255, so it can't be mistaken for
    // the -1 that marks a refusal.
    EXPECT_EQ(got ? static_cast<int>(static_cast<unsigned char>(*got)) : -1, c.want)
        << "mask " << c.mask << " typed '" << c.typed << "'";
  }
  // Numeric slots follow their own rule: "-" is accepted at "9", where admit refuses it in the
  // table above, but a blank still needs "#".
  EXPECT_EQ(admit_numeric('9', '-'), '-');
  EXPECT_EQ(admit_numeric('9', ' '), std::nullopt);
  EXPECT_EQ(admit_numeric('#', ' '), ' ');
  EXPECT_EQ(admit_numeric('#', 'e'), std::nullopt);
}

TEST(Picture, CharacterBufferAndValue) {
  struct Case {
    const char* picture;
    std::string value;
    std::string buffer;
    std::string value_back;  // what the unchanged buffer reads back as
  };
  // value_back may differ from value, because upper-casing and padding are already in the buffer
  // when it is read back. In the first row the "/" is shown but dropped again under @R; in the
  // rows without @R the punctuation belongs to the value and survives.
  const std::vector<Case> cases = {
      {"@R X999/99", "A12305", "A123/05", "A12305"},
      {"@R X999/99", "      ", "    /  ", "      "},
      {"@R X999/99", "a1", "a1  /  ", "a1    "},  // a shorter value is padded to the template
      {"##.###.####-#", std::string(13, ' '), "  .   .    - ", "  .   .    - "},
      {"##.###.####-#", "01.001.0001-0", "01.001.0001-0", "01.001.0001-0"},
      {"!", "s", "S", "S"},
      {"!", "abc", "Abc", "Abc"},  // a template shorter than the value covers it with X
      {"@!", "abc", "ABC", "ABC"},
      {"", "xy", "xy", "xy"},
  };
  for (const Case& c : cases) {
    // The layout depends on the length of the value as well as on the picture, so each case needs
    // its own.
    CharLayout layout = char_layout(parse_picture(c.picture), c.value.size());
    std::string buffer = char_buffer(layout, c.value);
    EXPECT_EQ(buffer, c.buffer) << c.picture << " on '" << c.value << "'";
    EXPECT_EQ(char_value(layout, buffer), c.value_back) << c.picture;
  }
}

// A field not being edited shows what TRANSFORM gives for the same picture.
TEST(Picture, CharacterBufferAgreesWithTransform) {
  // Every value here fills its template exactly, so the comparison involves neither padding of
  // short values nor added X positions.
  const std::vector<std::pair<std::string, const char*>> cases = {
      {"A12305", "@R X999/99"},
      {"a1 3 5", "@R X999/99"},
      {"      ", "@R X999/99"},
      {"s", "!"},
      {" ", "!"},
      {std::string(13, ' '), "##.###.####-#"},
      {"01.001.0001-0", "##.###.####-#"},
  };
  for (const auto& [value, picture] : cases) {
    CharLayout layout = char_layout(parse_picture(picture), value.size());
    // Ties char_buffer to text::transform: a change to how either one treats literals, blanks or
    // case has to be matched in the other, or the field's text would change when editing starts.
    EXPECT_EQ(char_buffer(layout, value), text::transform(Value{value}, picture)) << picture << " '" << value << "'";
  }
}

TEST(Picture, NumericLayoutAndDefaultMask) {
  // The picture has a template, so the width 10 and the 0 decimals passed are ignored; the 2
  // decimals come from the slots after the point.
  NumericLayout l = numeric_layout(parse_picture("@E #,###,###,###.##"), 10, 0);
  EXPECT_EQ(l.point, 13);
  EXPECT_EQ(l.decimals, 2);
  EXPECT_EQ(l.point_char, ',');
  EXPECT_EQ(l.separator_char, '.');
  // Thirteen blanks, the mark and two blanks: the thousands separators are blanked along with the
  // digit slots, and only the decimal mark stays.
  EXPECT_EQ(numeric_cleared(l), "             ,  ");

  // 10 - 2 - 1 leaves 7 slots before the point; without decimals the whole width becomes slots.
  EXPECT_EQ(numeric_mask(10, 2), "#######.##");
  EXPECT_EQ(numeric_mask(5, 0), "#####");
  NumericLayout plain = numeric_layout(parse_picture(""), 6, 2);
  EXPECT_EQ(plain.mask, "###.##");
  EXPECT_EQ(plain.point_char, '.');
}

TEST(Picture, NumericAlignAndValue) {
  // Both layouts come from templates, so the zero width and decimals have no effect.
  const NumericLayout big = numeric_layout(parse_picture("@E #,###,###,###.##"), 0, 0);
  const NumericLayout rate = numeric_layout(parse_picture("@E ###.##"), 0, 0);
  struct Case {
    const NumericLayout* layout;
    std::string typed;    // a buffer as typed from the left
    std::string aligned;  // after the decimal mark was typed
    double value;
  };
  // In "5- ,  " the digits collected are "5" and the sign is put in front, so "-5" is placed from
  // the right and gives " -5". In the seven-digit row the last three digits land next to the mark,
  // and separators appear only as far left as a digit precedes them.
  const std::vector<Case> cases = {
      {&rate, "25 ,  ", " 25,  ", 25},
      {&rate, "-5 ,  ", " -5,  ", -5},
      {&rate, "5- ,  ", " -5,  ", -5},  // the sign counts wherever it was typed
      {&rate, "   ,5 ", "   ,5 ", 0.5},
      {&rate, "1  , 5", "  1, 5", 1.05},
      {&rate, "***,**", "   ,**", 0},  // asterisks are no digits
      {&big, "1 234 567    ,  ", "    1.234.567,  ", 1234567},
      {&big, "9 999 999 999,99", "9.999.999.999,99", 9999999999.99},
  };
  for (const Case& c : cases) {
    std::string aligned = numeric_align_integer(*c.layout, c.typed);
    EXPECT_EQ(aligned, c.aligned) << c.typed;
    // The value is read both before and after aligning, since moving the integer digits must not
    // change the number; decimal slots count by position, so 1.05 keeps its blank tenth in both
    // buffers.
    EXPECT_DOUBLE_EQ(numeric_value(*c.layout, c.typed), c.value) << c.typed;
    EXPECT_DOUBLE_EQ(numeric_value(*c.layout, aligned), c.value) << aligned;
  }
}

}  // namespace
}  // namespace lb::form
