// Proposal tables and keys for the report scenarios: budget lines written
// through the table engine, the keys that run a report, and the print file
// taken apart into pages and rows.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "runtime/core/value.h"
#include "runtime/keys/key_codes.h"
#include "runtime/table/dbf_table.h"
#include "tests/interop/fixtures/proposal_fixture.h"
#include "tests/support/program_harness.h"

namespace lb::testing {

struct BudgetLine {
  std::string orcamento = "A12345";
  std::string nordem = "0001";
  std::string composicao = "01.001.0001-0";
  std::string unidade = "M2";
  double quantidade = 1;
  double valor = 0;
  double bdin = 0;
  bool deleted = false;
};

struct FieldWidths {
  int orcamento = 6;
  int nordem = 4;
  int unidade = 6;
};

// `count` lines of one budget and category, numbered from `first`.
inline std::vector<BudgetLine> budget_lines(const std::string& orcamento, const std::string& category, int count,
                                            int first = 1, double valor = 10.5, double bdin = 25.5) {
  std::vector<BudgetLine> out;
  for (int i = 0; i < count; ++i) {
    BudgetLine l;
    l.orcamento = orcamento;
    char nordem[16], comp[16];
    std::snprintf(nordem, sizeof nordem, "%04d", (first + i) % 10000);
    std::snprintf(comp, sizeof comp, "%s.%03d.0001-0", category.c_str(), (first + i) % 1000);
    l.nordem = nordem;
    l.composicao = comp;
    l.quantidade = 1.25 + i;
    l.valor = valor;
    l.bdin = bdin;
    out.push_back(l);
  }
  return out;
}

inline void append(std::vector<BudgetLine>& to, const std::vector<BudgetLine>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// Writes the proposal table `path` with the agency's eight fields and, when
// `description` is given, a ninth, DESCRICAO C(40), holding description(i)
// for the i-th line (0-based).
inline void write_proposal(const std::string& path, const std::vector<BudgetLine>& lines, FieldWidths w = {},
                           const std::function<std::string(size_t)>& description = {}) {
  std::vector<table::DbfField> fields = interop::proposal_fields();
  fields[0].width = w.orcamento;
  fields[1].width = w.nordem;
  fields[3].width = w.unidade;
  fields[5].width = 17;  // VALOR: wide enough for the listing's largest prices
  if (description) {
    table::DbfField d;
    d.name = "DESCRICAO";
    d.width = 40;
    fields.push_back(d);
  }
  std::tm day{};
  day.tm_year = 126;
  day.tm_mon = 11;
  day.tm_mday = 20;
  auto t = table::DbfTable::create(path, fields, day);
  ASSERT_TRUE(t.ok()) << t.error().message();
  for (size_t i = 0; i < lines.size(); ++i) {
    const BudgetLine& l = lines[i];
    auto r = description ? t->append({l.orcamento, l.nordem, l.composicao, l.unidade, Number{l.quantidade, 14, 2},
                                      Number{l.valor, 17, 2}, Number{l.bdin, 6, 2}, Number{l.bdin, 6, 2},
                                      description(i)})
                         : t->append({l.orcamento, l.nordem, l.composicao, l.unidade, Number{l.quantidade, 14, 2},
                                      Number{l.valor, 17, 2}, Number{l.bdin, 6, 2}, Number{l.bdin, 6, 2}});
    ASSERT_TRUE(r.ok()) << r.error().message();
    if (l.deleted) {
      ASSERT_TRUE(t->set_deleted(*r, true).ok());
    }
  }
  ASSERT_TRUE(t->close(day).ok());
}

// Overwrites the stored bytes of one field of record `recno` (1-based) of a
// table written by write_proposal with default widths.
inline void patch_field(ScratchDir& dir, const std::string& name, uint32_t recno, int offset,
                        const std::string& bytes) {
  std::string data = dir.read(name);
  const size_t header = 32 + 32 * 8 + 1, record = 1 + 6 + 4 + 13 + 6 + 14 + 17 + 6 + 6;
  data.replace(header + (recno - 1) * record + static_cast<size_t>(offset), bytes.size(), bytes);
  dir.write(name, data);
}
// Offsets of the numeric fields inside a record of default widths.
inline constexpr int kQuantidadeOffset = 1 + 6 + 4 + 13 + 6;
inline constexpr int kValorOffset = kQuantidadeOffset + 14;

// Main-menu option `letter` (R or P), then the proposal number.
inline void choose(ProgramHarness& h, char letter, const std::string& number) {
  h.key(letter);
  h.type(number);
}

// RELATORIO for `number`, then S at "Imprime <S> p/continuar..."; `before_s`,
// when given, runs at that prompt (through a hot key pressed there).
inline void list_report(ProgramHarness& h, const std::string& number, const std::function<void()>& before_s = {}) {
  choose(h, 'R', number);
  if (before_s) {
    constexpr int kHook = -1;
    h.rt().keyboard.set_hot_key(kHook, [before_s](const keys::HotKeyContext&) { before_s(); });
    h.key(kHook);
  }
  h.key('S');
}

// The print file as pages of rows: FF CR starts a page, CR LF ends a row,
// a lone CR goes back to column 0 and later text overprints earlier text
// (a blank, as on paper, leaves what is already there).
inline std::vector<std::vector<std::string>> print_pages(const std::string& bytes) {
  std::vector<std::vector<std::string>> pages(1, std::vector<std::string>(1));
  size_t col = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    std::string& row = pages.back().back();
    if (c == '\f' && i + 1 < bytes.size() && bytes[i + 1] == '\r') {
      pages.emplace_back(1);
      ++i;
      col = 0;
    } else if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      pages.back().emplace_back();
      ++i;
      col = 0;
    } else if (c == '\r') {
      col = 0;
    } else {
      if (row.size() <= col) row.resize(col + 1, ' ');
      if (c != ' ') row[col] = c;
      ++col;
    }
  }
  return pages;
}

// The row of `page` that holds `label` at column 47, or -1.
inline int row_of(const std::vector<std::string>& page, const std::string& label) {
  for (size_t r = 0; r < page.size(); ++r) {
    if (page[r].size() >= 47 + label.size() && page[r].compare(47, label.size(), label) == 0)
      return static_cast<int>(r);
  }
  return -1;
}

}  // namespace lb::testing
