// The fields of a proposal record that the listing and the preview read,
// taken straight from the stored bytes of the open proposal file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/runtime.h"

namespace lb::reports {

// Positions (0-based) of the fields the reports read.
struct FieldSet {
  int orcamento = -1, nordem = -1, composicao = -1, unidade = -1;
  int quantidade = -1, valor = -1, bdin = -1;
};

// Numeric fields that held no number, counted as 0: how many, and the
// record of the first.
struct Unreadable {
  int64_t count = 0;
  uint32_t first_record = 0;
  void note(uint32_t recno) {
    if (count++ == 0 || recno < first_record) first_record = recno;
  }
  void add(const Unreadable& other) {
    if (other.count == 0) return;
    if (count == 0 || other.first_record < first_record) first_record = other.first_record;
    count += other.count;
  }
};

// The current record of the current work area, field by field.
class ProposalFields {
 public:
  // Finds the fields in the table of the current work area. When one is
  // missing, or is not of the type the reports need, the default error
  // handler reports it (Default only, naming `operation`) and ok() is false.
  ProposalFields(Runtime& rt, std::string_view operation);
  bool ok() const { return ok_; }
  const FieldSet& fields() const { return fields_; }
  const table::DbfTable& table() const { return area_.table(); }

  // The current record's character fields as stored; blanks at end of file.
  std::string_view orcamento() const { return text(fields_.orcamento); }
  std::string_view nordem() const { return text(fields_.nordem); }
  std::string_view composicao() const { return text(fields_.composicao); }
  std::string_view unidade() const { return text(fields_.unidade); }
  // The current record's numbers; one that holds no number is 0 and noted.
  double quantidade() { return number(fields_.quantidade); }
  double valor() { return number(fields_.valor); }
  double bdin() { return number(fields_.bdin); }

  // The same fields of record `recno`, wherever the work area stands; safe
  // to call from several threads at once, each with its own `unreadable`.
  std::string_view text_at(uint32_t recno, int field) const { return area_.table().field_bytes(recno, field); }
  double number_at(uint32_t recno, int field, Unreadable& unreadable) const;
  // Adds what number_at() noted on other threads.
  void add_unreadable(const Unreadable& other) { unreadable_.add(other); }

  const Unreadable& unreadable() const { return unreadable_; }

 private:
  std::string_view text(int field) const;
  double number(int field);

  table::WorkArea& area_;
  bool ok_ = true;
  FieldSet fields_;
  std::string blanks_;  // as wide as the widest character field
  Unreadable unreadable_;
};

// "<n> campo(s) sem número contado(s) como 0 (registro <r>)", the line that
// tells the user about numbers that could not be read; empty for none.
std::string unreadable_notice(const Unreadable& unreadable);

}  // namespace lb::reports
