#include "entry/anexod.h"

#include <string>

#include "data/original_copy.h"
#include "data/proposal.h"
#include "entry/bdi_groups.h"
#include "entry/composition_prompt.h"
#include "entry/entry_screen.h"
#include "entry/item_list.h"
#include "entry/price_panel.h"
#include "runtime/form/get.h"
#include "runtime/form/read.h"
#include "runtime/keys/key_codes.h"
#include "runtime/text/format.h"

namespace lb::entry {
namespace {

void draw_proposal_screen(Runtime& rt) {
  draw_entry_backdrop(rt, 31, "ALTERACAO DE PROPOSTA  ");
  rt.console.box(2, 26, 14, 78, 2);
}

// Reads the proposal number at (3,27); false on Esc or six blanks.
bool read_proposal_number(Runtime& rt, std::string& PROP) {
  rt.console.say(3, 27, "PROPOSTA :");
  form::GetList gets;
  gets.add(rt, 3, 38, form::ref(PROP, "PROP"), "@R X999/99");
  (void)form::read_modal(rt, gets, "ANEXOD");
  if (rt.keyboard.lastkey() == keys::kEsc) return false;
  return PROP.find_first_not_of(' ') != std::string::npos;
}

// The fields price entry reads and writes, by number.
struct ProposalFields {
  int BDI = -1, BDIN = -1;
};

// The table in use must have the proposal's fields with their types;
// otherwise the user is told (Default only) and the operation ends.
bool proposal_fields(Runtime& rt, ProposalFields& f) {
  const table::DbfTable& t = rt.tables.area().table();
  using table::FieldType;
  const std::pair<const char*, FieldType> wanted[] = {
      {"ORCAMENTO", FieldType::Character}, {"COMPOSICAO", FieldType::Character}, {"UNIDADE", FieldType::Character},
      {"QUANTIDADE", FieldType::Numeric},  {"VALOR", FieldType::Numeric},        {"BDI", FieldType::Numeric},
      {"BDIN", FieldType::Numeric}};
  for (const auto& [name, type] : wanted) {
    const int index = t.field_index(name);
    if (index < 0 || t.fields()[static_cast<size_t>(index)].type != type) {
      const char* what =
          index < 0 ? "the proposal file has no field " : "the proposal file has a field of another type: ";
      Error e = make_error(ErrorKind::Corrupt, "ANEXOD", t.path(), std::string(what) + name, Allowed::Default);
      e.field = name;
      rt.raise(e);
      return false;
    }
  }
  f.BDI = t.field_index("BDI");
  f.BDIN = t.field_index("BDIN");
  return true;
}

// Tells, at (20,3), how many rates could not be read, and waits for a key.
void report_damaged(Runtime& rt, const DamagedNumbers& damaged) {
  if (damaged.count == 0) return;
  const char* what = damaged.first_field == "BDI" ? ": BDI ilegível fica fora dos grupos" : ": BDIN ilegível vale 0";
  rt.console.say_utf8(20, 3,
                      std::to_string(damaged.count) + " campo(s) sem número (registro " +
                     std::to_string(damaged.first_recno) + ")" + what);
  rt.keyboard.inkey(0);
}

// Asks the equivalent of one group at (LINT,27); false when it is above the
// group's rate (the cycle starts again). The field refuses, at the read, a
// rate BDIN cannot hold.
bool ask_equivalent(Runtime& rt, double LINT, size_t k, BdiGroup& group, const table::DbfField& bdin) {
  const std::string prompt = "Equivalente ao BDI " + text::alltrim(text::str(group.rate)) + "% : ";
  rt.console.say(LINT, 27, prompt);
  Value equivalent = group.equivalent;
  form::GetList gets;
  gets.add(rt, LINT, 27 + static_cast<double>(prompt.size()) + 1,
           form::bounded(form::ref(equivalent, "BDIN" + std::to_string(k + 1) + "V"), bdin.width, bdin.decimals),
           "@E ###.##");
  (void)form::read_modal(rt, gets, "ANEXOD");
  group.equivalent.value = std::get<Number>(equivalent).value;
  if (group.equivalent.value > group.rate.value) {
    rt.console.say(23, 3, "B.D.I. Invalido!!!!");
    rt.keyboard.inkey(0);
    return false;
  }
  return true;
}

// Leaving price entry: every table closed, work area 1, the screen cleared.
void leave(Runtime& rt) {
  (void)rt.tables.close_all();
  rt.tables.select(1);
  rt.console.clear_screen();
}

}  // namespace

void ANEXOD(Runtime& rt) {
  rt.console.set_color(rt.is_color() ? "bg+/N+,W+/GR" : "W/r,N/W");
  rt.settings.deleted = true;
  rt.console.clear_screen();
  Value PRECO = Number{0, 10, 0};
  std::string DESCRELEMV(13, ' ');
  std::string PROP(6, ' ');

  while (true) {
    draw_proposal_screen(rt);
    if (!read_proposal_number(rt, PROP)) return leave(rt);
    const std::string ARQUIVO = data::proposal_file_name(PROP);
    if (!data::FILE(ARQUIVO)) {
      rt.console.say(20, 3, "Arquivo de Proposta Inexistente!!!!!!");
      rt.keyboard.inkey(0);
      return;
    }
    if (!data::ABRE(rt, ARQUIVO)) {
      rt.console.say(20, 3, "Arquivo de sendo usado!!!!!!");
      rt.keyboard.inkey(0);
      return;
    }
    table::WorkArea& area = rt.tables.area();
    ProposalFields fields;
    if (!area.used() || !proposal_fields(rt, fields)) return;

    DamagedNumbers damaged;
    BdiGroups groups = collect_bdi_groups(area, fields.BDI, fields.BDIN, rt.settings.deleted, damaged);
    report_damaged(rt, damaged);

    const table::DbfField& bdin = area.table().fields()[static_cast<size_t>(fields.BDIN)];
    double LINT = 5;
    bool valid = ask_equivalent(rt, LINT, 0, groups[0], bdin);
    for (size_t k = 1; valid && k < groups.size(); ++k) {
      if (groups[k].rate.value == 0) continue;
      LINT += 2;
      valid = ask_equivalent(rt, LINT, k, groups[k], bdin);
    }
    if (!valid) continue;

    // The indexes are built while BDIN is rewritten: their keys hold no
    // rate. Retry goes on with the rewrite where it stopped: the records
    // already rewritten hold their bytes, and the batch that could not be
    // written is written first. Default starts a new cycle.
    Status rewritten;
    // The agency's file is copied before the program first writes to it,
    // while the indexes are being built.
    const Status indexed = data::build_entry_indexes(rt, [&] {
      (void)data::keep_original(rt, ARQUIVO);
      rewritten = rt.attempt([&] { return rewrite_bdin(area, fields.BDI, fields.BDIN, groups); });
      return rewritten;
    });
    if (!rewritten.ok() || !indexed.ok()) continue;

    // The rewrite is made durable once the prompt is on screen; keys typed
    // meanwhile wait in the terminal. A refused commit was reported, and
    // the close writes again.
    auto commit = [&rt] { (void)data::commit_table(rt); };
    if (read_composition(rt, LINT, DESCRELEMV, commit) == CompositionAnswer::Leave) return leave(rt);
    const ItemList list = build_item_list(rt, DESCRELEMV);
    rt.console.clear_screen();
    run_item_list(rt, list, PRECO);
  }
}

}  // namespace lb::entry
