#include "data/proposal.h"

#include "runtime/form/get.h"
#include "runtime/form/read.h"
#include "runtime/text/code_pages.h"
#include "runtime/platform/files.h"
#include "runtime/text/code_pages.h"
#include "runtime/text/format.h"

namespace lb::data {

std::string proposal_file_name(std::string_view number) {
  if (number.find('/') != std::string_view::npos || number.find('\0') != std::string_view::npos) return {};
  std::string name(1, 'D');
  name.append(number);
  name.append(".DBF");
  return name;
}

bool FILE(std::string_view name) {
  return platform::file_exists(name);
}

namespace {

// Tells at (20,3), and waits for a key, how many whole records the file
// holds beyond its header's count: they are not read (nor changed), so every
// total lacks them. The row is then as it was.
void tell_records_beyond_count(Runtime& rt, const std::string& file) {
  const table::WorkArea& area = rt.tables.area();
  if (!area.used() || area.table().records_beyond_count() == 0) return;
  const std::string row = rt.console.save_screen(20, 3, 20, 75);
  rt.console.clear(20, 3, 20, 75);
  const std::string told = file + ": " + std::to_string(area.table().records_beyond_count()) +
                           " registro(s) além dos " + std::to_string(area.table().record_count()) +
                           " do cabeçalho não lido(s)";
  std::u32string shown = text::utf8_chars(told);
  if (shown.size() > 73) shown.resize(73);
  rt.console.say(20, 3, shown);
  rt.keyboard.inkey(0);
  rt.console.restore_screen(20, 3, 20, 75, row);
}

// Tells at (20,3), and waits for a key, what the open found of a bulk write
// a kill or a power cut left behind: done again, or kept aside unread. The
// row is then as it was.
void tell_interrupted_write(Runtime& rt, const std::string& file) {
  const table::WorkArea& area = rt.tables.area();
  if (!area.used()) return;
  const table::InterruptedWrite& w = area.interrupted_write();
  std::string told;
  switch (w.outcome) {
    case table::InterruptedWrite::Outcome::None: return;
    case table::InterruptedWrite::Outcome::Completed:
      told = "Gravação interrompida concluída em " + file;
      break;
    case table::InterruptedWrite::Outcome::Mismatch:
      told = "Gravação pendente não confere: guardada em " + w.kept_as;
      break;
    case table::InterruptedWrite::Outcome::Damaged:
      told = "Gravação pendente danificada: guardada em " + w.kept_as;
      break;
  }
  const std::string row = rt.console.save_screen(20, 3, 20, 75);
  rt.console.clear(20, 3, 20, 75);
  std::u32string shown = text::utf8_chars(told);
  if (shown.size() > 73) shown.resize(73);
  rt.console.say(20, 3, shown);
  rt.keyboard.inkey(0);
  rt.console.restore_screen(20, 3, 20, 75, row);
}

}  // namespace

bool ABRE(Runtime& rt, const std::string& VR_ARQUIVO) {
  std::string VR_TENTAR = "S";
  while (VR_TENTAR == "S") {
    table::WorkArea& area = rt.tables.area();
    // Default leaves the area empty and ABRE true: the caller finds the area unused.
    (void)rt.attempt([&] { return area.use(VR_ARQUIVO); });
    if (!area.neterr()) {
      tell_interrupted_write(rt, VR_ARQUIVO);
      tell_records_beyond_count(rt, VR_ARQUIVO);
      return true;
    }
    rt.console.clear(23, 10, 23, 78);
    rt.console.say(23, 11, "Arquivo sendo usado. Repete (S/N)? ");
    form::GetList gets;
    gets.add(rt, 23, 47, form::ref(VR_TENTAR, "VR_TENTAR"), "!");
    form::read_modal(rt, gets, "ABRE");
    gets.kill();
    rt.console.say(23, 10, text::space(50));
  }
  return false;
}

Status commit_table(Runtime& rt) {
  table::WorkArea& area = rt.tables.area();
  return rt.attempt([&] { return area.commit(); });
}

bool BLOQUEIA(Runtime& rt, double VR_TEMPO) {
  while (VR_TEMPO > 0) {
    if (rt.tables.area().rlock()) return true;
    VR_TEMPO -= 0.5;
    rt.keyboard.inkey(0.5);
  }
  return false;
}

namespace {

// An area left empty by an open the user went on from (ABRE true after
// Default) was reported then: the index helpers fail quietly on it.
Status no_table(const char* operation) {
  return make_error(ErrorKind::Argument, operation, "", "no table in use", Allowed::Default);
}

Status create(Runtime& rt, const char* name, const char* key) {
  table::WorkArea& area = rt.tables.area();
  if (!area.used()) return no_table("DBCREATEINDEX");
  return rt.attempt([&] { return area.create_index(name, key); });
}

}  // namespace

Status build_entry_indexes(Runtime& rt, const std::function<Status()>& meanwhile) {
  // Both at once; when either is refused, they are built again one after
  // the other, so that the error alert tells which and offers its choices.
  table::WorkArea& area = rt.tables.area();
  if (!area.used()) return no_table("DBCREATEINDEX");
  bool meanwhile_failed = false;
  auto run_meanwhile = [&] {
    Status s = meanwhile();
    meanwhile_failed = !s.ok();
    return s;
  };
  Status pair = area.create_index_pair(kCompiName, kCompiKey, kIndiceName, kIndiceEntryKey, ".",
                                       meanwhile ? std::function<Status()>(run_meanwhile) : nullptr);
  if (pair.ok() || meanwhile_failed) return pair;
  Status compi = create(rt, kCompiName, kCompiKey);
  Status indice = create(rt, kIndiceName, kIndiceEntryKey);
  return compi.ok() ? indice : compi;
}

Status build_report_index(Runtime& rt) {
  return create(rt, kIndiceName, kIndiceReportKey);
}

Status switch_index(Runtime& rt, const std::string& name) {
  table::WorkArea& area = rt.tables.area();
  if (!area.used()) return no_table("ORDLISTADD");
  area.order_list_clear();
  return rt.attempt([&] { return area.order_list_add(name); });
}

}  // namespace lb::data
