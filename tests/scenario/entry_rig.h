// Price entry scenarios: proposal fixtures made with build/mkproposal, the
// keys that reach price entry, and the table's bytes compared field by field.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/keys/key_codes.h"
#include "tests/interop/fixtures/external_tools.h"
#include "tests/support/program_harness.h"
#include "tests/support/scratch_dir.h"

namespace lb::testing {

// A field of a table image as its header describes it.
struct ImageField {
  std::string name;
  size_t offset = 0, width = 0;
};

// The fields, header length, record length and count of a table image.
struct ImageLayout {
  std::vector<ImageField> fields;
  size_t header = 0, record = 0, count = 0;
};

inline ImageLayout image_layout(const std::string& image) {
  ImageLayout l;
  if (image.size() < 32) return l;
  auto u16 = [&](size_t at) {
    return static_cast<size_t>(static_cast<uint8_t>(image[at])) |
           static_cast<size_t>(static_cast<uint8_t>(image[at + 1])) << 8;
  };
  l.count = u16(4) | u16(6) << 16;
  l.header = u16(8);
  l.record = u16(10);
  size_t offset = 1;
  for (size_t at = 32; at + 32 <= l.header && image[at] != '\x0D'; at += 32) {
    ImageField f;
    f.name = std::string(image.c_str() + at);
    f.offset = offset;
    f.width = static_cast<uint8_t>(image[at + 16]);
    offset += f.width;
    l.fields.push_back(f);
  }
  return l;
}

// (record number, field name) of every field whose bytes differ between two
// images of the same table; a changed deletion flag shows as field "*", and
// any difference outside the records other than the header's date as "header".
inline std::set<std::pair<uint32_t, std::string>> changed_fields(const std::string& before, const std::string& after) {
  std::set<std::pair<uint32_t, std::string>> out;
  const ImageLayout l = image_layout(before);
  std::string hb = before.substr(0, l.header), ha = after.substr(0, l.header);
  if (hb.size() >= 4 && ha.size() >= 4) hb.replace(1, 3, "..."), ha.replace(1, 3, "...");
  if (hb != ha || before.size() != after.size()) out.insert({0, "header"});
  if (before.size() != after.size()) return out;
  for (size_t r = 0; r < l.count; ++r) {
    const size_t at = l.header + r * l.record;
    if (before[at] != after[at]) out.insert({static_cast<uint32_t>(r + 1), "*"});
    for (const ImageField& f : l.fields)
      if (before.compare(at + f.offset, f.width, after, at + f.offset, f.width) != 0)
        out.insert({static_cast<uint32_t>(r + 1), f.name});
  }
  if (before.substr(l.header + l.count * l.record) != after.substr(l.header + l.count * l.record))
    out.insert({0, "header"});
  return out;
}

// A field's text in record `recno` (1-based) of a table image, blanks trimmed.
inline std::string field_text(const std::string& image, uint32_t recno, const std::string& name) {
  const ImageLayout l = image_layout(image);
  for (const ImageField& f : l.fields) {
    if (f.name != name) continue;
    std::string s = image.substr(l.header + (recno - 1) * l.record + f.offset, f.width);
    const size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
  }
  return "<no field " + name + ">";
}

// One budget line of a fixture; a leading '*' in `orcamento` marks it deleted.
struct Line {
  std::string orcamento, composicao;
  std::string quantidade = "1.00", valor = "0.00", bdi = "25.00", bdin = "0.00";
  std::string nordem = "0001", unidade = "M2";
  std::vector<std::string> extra;  // the cells of the --extra fields, in order
};

class EntryRig : public ProgramHarness {
 public:
  explicit EntryRig(bool color = true) : ProgramHarness(color) {}
  // Makes `name` (e.g. DA12305.DBF) from the lines with build/mkproposal,
  // extra options passed on (field widths), and keeps its bytes as `before`.
  void proposal(const std::string& name, const std::vector<Line>& lines, std::vector<std::string> options = {}) {
    std::string csv = "ORCAMENTO,NORDEM,COMPOSICAO,UNIDADE,QUANTIDADE,VALOR,BDI,BDIN";
    size_t extras = 0;
    for (size_t i = 0; i + 1 < options.size(); ++i)
      if (options[i] == "--extra") csv += "," + options[i + 1].substr(0, options[i + 1].find(':')), ++extras;
    csv += "\n";
    for (const Line& l : lines) {
      csv += l.orcamento + "," + l.nordem + "," + l.composicao + "," + l.unidade + "," + l.quantidade + "," + l.valor +
             "," + l.bdi + "," + l.bdin;
      for (size_t k = 0; k < extras; ++k) csv += ",\"" + (k < l.extra.size() ? l.extra[k] : std::string()) + "\"";
      csv += "\n";
    }
    dir().write("lines.csv", csv);
    std::vector<std::string> cmd = {interop::built_tool("mkproposal"), dir().file(name), dir().file("lines.csv")};
    cmd.insert(cmd.end(), options.begin(), options.end());
    const auto r = interop::run_command(cmd, true);
    ASSERT_EQ(r.status, 0) << r.out;
    file_ = name;
    before_ = dir().read(name);
  }
  // Writes the table file directly (for damaged fixtures) and keeps it as `before`.
  void replace_table(const std::string& bytes) {
    dir().write(file_, bytes);
    before_ = bytes;
  }
  const std::string& before() const { return before_; }
  std::string after() { return dir().read(file_); }
  // The fields changed since the fixture was made, after closing the tables.
  std::set<std::pair<uint32_t, std::string>> changes() {
    (void)rt().tables.close_all();
    return changed_fields(before_, after());
  }
  std::string field(uint32_t recno, const std::string& name) {
    (void)rt().tables.close_all();
    return field_text(after(), recno, name);
  }

  // Main menu option 1, then the proposal number (six characters end the field).
  void open(const std::string& number) {
    key(keys::kEnter);
    type(number);
  }
  // A number typed into a numeric field, then Enter.
  void number(const std::string& digits) {
    type(digits);
    key(keys::kEnter);
  }
  // Runs the script; the program is expected to wait for more keys at its end.
  void run() { EXPECT_FALSE(run_main()) << "the program ended"; }

  std::string trimmed_row(int r, int c, int len) const {
    std::string s = text_at(r, c, len);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

 private:
  std::string file_;
  std::string before_;
};

using Changes = std::set<std::pair<uint32_t, std::string>>;

}  // namespace lb::testing
