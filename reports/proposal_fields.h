// The fields of a proposal record that the listing and the preview read,
// taken straight from the current record of the open proposal file.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/runtime.h"

namespace lb::reports {

class ProposalFields {
 public:
  // Finds the fields in the table of the current work area. When one is
  // missing, or is not of the type the reports need, the default error
  // handler reports it (Default only) and ok() is false.
  explicit ProposalFields(Runtime& rt);
  bool ok() const { return ok_; }

  // The current record's character fields as stored; blanks at end of file.
  std::string_view orcamento() const { return text(orcamento_); }
  std::string_view nordem() const { return text(nordem_); }
  std::string_view composicao() const { return text(composicao_); }
  std::string_view unidade() const { return text(unidade_); }
  // The current record's numbers. A field that holds no number (not blank,
  // yet no number can be read from it: asterisks of an overflow, stray
  // characters) counts as 0 and is counted in unreadable().
  double quantidade() { return number(quantidade_); }
  double valor() { return number(valor_); }
  double bdin() { return number(bdin_); }

  // Numeric fields read so far that held no number, and the record of the first.
  int64_t unreadable() const { return unreadable_; }
  uint32_t first_unreadable_record() const { return first_unreadable_; }

 private:
  std::string_view text(int field) const;
  double number(int field);

  table::WorkArea& area_;
  bool ok_ = true;
  int orcamento_ = -1, nordem_ = -1, composicao_ = -1, unidade_ = -1;
  int quantidade_ = -1, valor_ = -1, bdin_ = -1;
  int64_t unreadable_ = 0;
  uint32_t first_unreadable_ = 0;
};

// The line "<count> campo(s) sem numero contado(s) como 0 (registro <n>)"
// that tells the user about unreadable numbers; empty when there were none.
std::string unreadable_notice(const ProposalFields& fields);

}  // namespace lb::reports
