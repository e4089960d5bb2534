/*
 * Holds a cursor over one open table and keeps the table's indexes in step with it. Moves go
 * through settle_index when an index controls and through the record numbers otherwise, and both
 * pass over records that visible() hides. recno_, eof_, bof_ and cached_pos_ describe the cursor
 * together, so code that changes one has to settle the others. Indexes live in two lists, the open
 * ones and those closed but still held, and appends, saves and key changes go to both. Because an
 * index may read its keys straight from the records, keep_index_keys has to run before a field's
 * bytes change.
 */
#include "runtime/table/work_area.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <limits>

#include "runtime/core/ascii.h"
#include "runtime/platform/files.h"
#include "runtime/platform/parallel_scan.h"
#include "runtime/table/dbf_codec.h"
#include "runtime/text/format.h"

namespace lb::table {
namespace {

// Marks a record without an entry in index_pos_of_; index_pos turns it into the index's size, one
// past the last entry.
constexpr uint32_t kNotIndexed = std::numeric_limits<uint32_t>::max();

// Going on leaves the area as it was, so Default is always possible.
Error area_error(ErrorKind kind, const std::string& operation, const std::string& file, const std::string& detail,
                 Allowed allowed = Allowed::Default) {
  return make_error(kind, operation, file, detail, allowed);
}

// Only spaces and tabs count as blanks. A text of nothing else gives an empty string, which
// parse_key_expression refuses.
std::string trim_blanks(std::string_view s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

// name + ".ntx" unless the name already carries an extension.
std::string index_file_name(std::string_view name) {
  // A dot anywhere counts as an extension: ORC becomes ORC.ntx, while ORC.X stays as it is.
  std::string n(name);
  if (n.find('.') == std::string::npos) n += ".ntx";
  return n;
}

}  // namespace

// Cuts the text at each plus sign and looks every part up as a character field. Fields of 13 and 6
// bytes written as A + B give key_size 19, in that order. The first bad part ends the parse with
// an error, so a returned key has only known character fields.
Result<KeyExpression> parse_key_expression(const DbfTable& table, std::string_view text) {
  KeyExpression k;
  size_t start = 0;
  while (true) {
    size_t plus = text.find('+', start);
    std::string part =
        trim_blanks(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    // An empty text, a doubled plus and a trailing plus all end up here, so a parsed key has at
    // least one field.
    if (part.empty())
      return area_error(ErrorKind::Argument, "DBCREATEINDEX", table.path(),
                        "key expression '" + std::string(text) + "' has an empty part");
    int f = table.field_index(part);
    if (f < 0)
      return area_error(ErrorKind::Argument, "DBCREATEINDEX", table.path(),
                        "key expression '" + std::string(text) + "': no field " + part);
    if (table.fields()[static_cast<size_t>(f)].type != FieldType::Character)
      return area_error(ErrorKind::Argument, "DBCREATEINDEX", table.path(),
                        "key expression '" + std::string(text) + "': field " + part + " is not character");
    k.fields.push_back(f);
    k.key_size += table.fields()[static_cast<size_t>(f)].width;
    // Has to come before start moves on: npos + 1 wraps to 0, and the text would be parsed again
    // from its beginning without end.
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  return k;
}

WorkArea::WorkArea(const Settings& settings, platform::Clock* clock) : settings_(settings), clock_(clock) {}

// The status is dropped here, so a caller that must know whether the last changes were written
// calls close() itself first.
WorkArea::~WorkArea() {
  (void)close();
}

// The old table is closed before the new name is even checked, so a bad name still leaves the area
// empty. A table in use elsewhere is not an error: the status is ok, neterr_ is set and no table
// is open, so callers have to look at both.
Status WorkArea::use(std::string_view name, const std::string& dir) {
  Status closed = close();
  neterr_ = false;
  interrupted_ = InterruptedWrite{};
  if (!closed) {
    // A table whose changes cannot be written yet stays: going on would leave
    // it where the caller expects the new one, so only Retry (or Quit) is offered.
    Error e = closed.error();
    // When only an index failed to save, the table has closed all the same and the error keeps the
    // choices it came with.
    if (used()) e.allow(e.can_retry ? Allowed::Retry : Allowed::QuitOnly);
    return e;
  }
  if (!platform::is_plain_name(name))
    return area_error(ErrorKind::Open, "DBUSEAREA", std::string(name), "the name names no file of the current folder");
  const std::string path = platform::resolve(name, dir);
  auto t = DbfTable::open(path, "DBUSEAREA");
  if (!t) {
    if (t.error().kind == ErrorKind::InUse) {
      neterr_ = true;
      return {};
    }
    Error e = t.error();
    e.file = std::string(name);
    e.allow(e.can_retry ? Allowed::RetryOrDefault : Allowed::Default);  // going on leaves the area empty
    return e;
  }
  // A bulk write left behind is done again before anything reads the table.
  auto redone = t->complete_interrupted_write(clock_ ? clock_->local_now() : platform::RealClock().local_now());
  if (!redone) {
    Error e = redone.error();
    e.file = std::string(name);
    e.allow(Allowed::RetryOrDefault);  // going on leaves the area empty
    return e;  // the table goes with *t; its redo record stays
  }
  interrupted_ = std::move(*redone);
  // Until here the table lived in the local t, so each failure above returns with the area still
  // empty.
  table_ = std::move(*t);
  std::string base(name);
  // Cuts at the last dot, but not at a leading one: orc.dbf gives the alias ORC, while a name such
  // as .dbf keeps its dot.
  if (size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.resize(dot);
  alias_ = text::upper(base);
  go_top();
  return {};
}

// Indexes are saved first, and a failure there does not stop the table from closing; the first
// error is the one returned. If the table stays open, the cursor, the indexes and the alias are
// left untouched so that the call can be repeated.
Status WorkArea::close() {
  Status s = save_indexes();
  if (table_.is_open()) {
    Status closed = clock_ ? table_.close(clock_->local_now()) : table_.close();
    if (s.ok()) s = closed;
    if (table_.is_open()) return closed;  // kept with its data and lock: closing again writes again
  }
  indexes_.clear();
  closed_.clear();
  order_ = 0;
  index_pos_of_.clear();
  cached_pos_ = -1;
  recno_ = 0;
  eof_ = true;
  bof_ = false;
  found_ = false;
  locked_ = 0;
  alias_.clear();
  table_ = DbfTable();
  return s;
}

// The three steps at the end depend on their order. A write that cannot begin returns before the
// indexes are touched, and the indexes get their own keys before apply_bulk_write changes the
// bytes they may be reading.
Status WorkArea::bulk_write(BulkWrite write, const std::vector<uint32_t>* records) {
  if (!used())
    return make_error(ErrorKind::Argument, "REPLACE", "", "no table in use", Allowed::QuitOnly);
  if (being_indexed(write.target)) return not_replaceable(write.target);
  // A Restore keeps the skip_deleted it was given; the other kinds follow the current deleted
  // setting.
  if (write.kind != BulkWrite::Kind::Restore) write.skip_deleted = settings_.deleted;
  const std::tm today = clock_ ? clock_->local_now() : platform::RealClock().local_now();
  if (Status s = table_.begin_bulk_write(write, today); !s) return s;
  keep_index_keys(write.target);
  return table_.apply_bulk_write(write, records);
}

// The table goes first, and the indexes are saved only once it is written. With no table open
// there is nothing to do and the status is ok.
Status WorkArea::commit() {
  if (!table_.is_open()) return {};
  Status s = clock_ ? table_.commit(clock_->local_now()) : table_.commit(platform::RealClock().local_now());
  if (!s) return s;
  return save_indexes();
}

// Goes on after a failure so that one bad index does not keep the others from being saved, then
// returns the first error.
Status WorkArea::save_indexes() {
  Status first;
  for (auto* list : {&indexes_, &closed_}) {
    for (auto& idx : *list) {
      Status s = idx->save("DBCOMMIT");
      if (!s && first.ok()) first = s;
    }
  }
  return first;
}

// Joins the fields' bytes in the expression's order with no separator. The result has to be
// key_size bytes long, since order_list_add compares that many.
std::string WorkArea::record_key(const KeyExpression& key, uint32_t recno) const {
  std::string out;
  out.reserve(static_cast<size_t>(key.key_size));
  for (int f : key.fields) out += table_.field_bytes(recno, f);
  return out;
}

// Runs after the table has taken the new record: each held index gets an entry for it, and the
// cursor moves onto it.
Status WorkArea::appended(uint32_t recno) {
  // The indexes ORDLISTCLEAR closed are taken back as they are: they follow too.
  for (auto* list : {&indexes_, &closed_}) {
    for (auto& idx : *list) {
      auto key = parse_key_expression(table_, idx->expression());
      if (!key) return key.error();  // checked when the index was opened: cannot happen
      idx->add(recno, record_key(*key, recno));
    }
  }
  // A new entry can shift the positions of those after it, so the map is dropped and index_pos
  // builds it again when next needed.
  index_pos_of_.clear();
  go_to(recno);
  return {};
}

Status WorkArea::append_blank() {
  // building_ is filled while create_index_pair runs its callback; a record added then would
  // change the table under the build threads.
  if (!used() || !building_.empty()) return area_error(ErrorKind::Argument, "APPEND", std::string(), not_appendable());
  auto r = table_.append_blank(1);
  if (!r) return r.error();
  return appended(*r);
}

Result<uint32_t> WorkArea::append(const std::vector<Value>& values) {
  if (!used() || !building_.empty()) return area_error(ErrorKind::Argument, "APPEND", std::string(), not_appendable());
  auto r = table_.append(values);
  if (!r) return r;
  if (Status s = appended(*r); !s) return s.error();
  return r;
}

std::string WorkArea::not_appendable() const {
  return used() ? "the table is being indexed" : "no table in use";
}

bool WorkArea::visible(uint32_t recno) const {
  return !settings_.deleted || !table_.deleted(recno);
}

// The record number becomes one past the last: 11 in a table of 10 records, 1 in an empty one.
// bof_ is left alone, since go_top and go_bottom set it afterwards when nothing is visible.
void WorkArea::set_eof() {
  recno_ = lastrec() + 1;
  eof_ = true;
  cached_pos_ = -1;
}

// Does not touch cached_pos_: a caller moving in index order sets it right after, or index_pos
// would answer for the previous record.
void WorkArea::position(uint32_t recno) {
  recno_ = recno;
  eof_ = false;
  bof_ = false;
}

// order_ counts from 1; 0 means record order and gives null.
const NtxIndex* WorkArea::controlling() const {
  return order_ > 0 ? indexes_[static_cast<size_t>(order_ - 1)].get() : nullptr;
}

// Compares file names without their folder and without regard to case. Open indexes are searched
// before closed ones, and null means none is held.
const NtxIndex* WorkArea::held_index(std::string_view name) const {
  const std::string file = index_file_name(name);
  auto named = [&](const std::unique_ptr<NtxIndex>& idx) {
    const std::string& path = idx->path();
    const size_t slash = path.rfind('/');
    return equal_ignoring_case(slash == std::string::npos ? path : path.substr(slash + 1), file);
  };
  for (const auto& idx : indexes_)
    if (named(idx)) return idx.get();
  for (const auto& idx : closed_)
    if (named(idx)) return idx.get();
  return nullptr;
}

// Gives the current record's place in the controlling index, or the index's size at end of file.
// The answer comes from cached_pos_ when it is known, otherwise from a map from record to position
// filled in one pass over the index.
size_t WorkArea::index_pos() const {
  const NtxIndex* idx = controlling();
  if (eof_ || !idx) return idx ? idx->size() : 0;
  if (cached_pos_ >= 0) return static_cast<size_t>(cached_pos_);
  // Records count from 1, so the map has lastrec() + 1 slots and slot 0 stays unused. A cleared
  // map has size 0, which never matches, so clearing it is enough to have it rebuilt.
  if (index_pos_of_.size() != static_cast<size_t>(lastrec()) + 1) {
    index_pos_of_.assign(static_cast<size_t>(lastrec()) + 1, kNotIndexed);
    for (size_t p = 0; p < idx->size(); ++p) index_pos_of_[idx->recno(p)] = static_cast<uint32_t>(p);
  }
  uint32_t p = index_pos_of_[recno_];
  // For a record without an entry the position is the index's size, so a skip forward reaches end
  // of file and a skip back starts from the last entry.
  cached_pos_ = p == kNotIndexed ? static_cast<int64_t>(idx->size()) : p;
  return static_cast<size_t>(cached_pos_);
}

// Moves pos by step, +1 or -1, to the nearest visible entry, pos itself included. False means pos
// has run off either end and must not be used. A controlling index has to exist.
bool WorkArea::settle_index(int64_t& pos, int step) const {
  const NtxIndex* idx = controlling();
  const int64_t n = static_cast<int64_t>(idx->size());
  // In index order the records lie anywhere in the table: the deleted flag
  // of the record some places further on is fetched while this one is read,
  // so that a walk record by record waits on memory less.
  constexpr int64_t kAhead = 16;
  while (pos >= 0 && pos < n) {
    // Walking back from position 20 this fetches the record of position 4; within 16 entries of
    // the end ahead it does nothing. When deleted records are shown, visible() never reads the
    // flag, so there is nothing to fetch.
    if (const int64_t ahead = pos + step * kAhead; settings_.deleted && ahead >= 0 && ahead < n)
      __builtin_prefetch(table_.record(idx->recno(static_cast<size_t>(ahead))).data());
    if (visible(idx->recno(static_cast<size_t>(pos)))) return true;
    pos += step;
  }
  return false;
}

void WorkArea::go_top() {
  if (!used()) return;
  bof_ = false;
  if (const NtxIndex* idx = controlling()) {
    int64_t p = 0;
    if (settle_index(p, +1)) {
      position(idx->recno(static_cast<size_t>(p)));
      cached_pos_ = p;
      return;
    }
  } else {
    for (uint32_t r = 1; r <= lastrec(); ++r) {
      if (visible(r)) {
        position(r);
        cached_pos_ = -1;
        return;
      }
    }
  }
  set_eof();
  bof_ = true;  // nothing visible: at both ends
}

void WorkArea::go_bottom() {
  if (!used()) return;
  bof_ = false;
  if (const NtxIndex* idx = controlling()) {
    // An empty index gives -1 here, which settle_index refuses at once.
    int64_t p = static_cast<int64_t>(idx->size()) - 1;
    if (settle_index(p, -1)) {
      position(idx->recno(static_cast<size_t>(p)));
      cached_pos_ = p;
      return;
    }
  } else {
    // r is unsigned: after record 1 it becomes 0 and the test ends the loop, and an empty table
    // never enters it.
    for (uint32_t r = lastrec(); r >= 1; --r) {
      if (visible(r)) {
        position(r);
        cached_pos_ = -1;
        return;
      }
    }
  }
  set_eof();
  bof_ = true;
}

// Adds the current record and those after it to out, leaving the cursor on the first one not taken
// so that the next call goes on from there. With 10 visible records and most = 4, successive calls
// from the top take 4, 4, 2 and then 0.
size_t WorkArea::take_records(std::vector<uint32_t>& out, size_t most) {
  size_t taken = 0;
  for (; used() && !eof_ && taken < most; ++taken) {
    out.push_back(recno_);
    skip(1);
  }
  return taken;
}

// Takes n single steps, each to the next visible record in the current order. Going forward stops
// at end of file; going back stops on the first visible record with bof_ set. A skip of 0 changes
// nothing, not even bof_.
void WorkArea::skip(long n) {
  if (!used() || n == 0) return;
  const NtxIndex* idx = controlling();
  if (n > 0) {
    bof_ = false;
    for (long i = 0; i < n && !eof_; ++i) {
      if (idx) {
        int64_t p = static_cast<int64_t>(index_pos()) + 1;
        if (settle_index(p, +1)) {
          position(idx->recno(static_cast<size_t>(p)));
          cached_pos_ = p;
        } else {
          set_eof();
        }
      } else {
        uint32_t r = recno_ + 1;
        while (r <= lastrec() && !visible(r)) ++r;
        if (r > lastrec())
          set_eof();
        else
          position(r);
      }
    }
    return;
  }
  for (long i = 0; i < -n; ++i) {
    // The step back from end of file is the move to the last visible record, so skip(-2) from
    // there ends on the last but one.
    if (eof_) {
      go_bottom();
      if (eof_) return;  // nothing visible
      continue;
    }
    bool moved = false;
    if (idx) {
      int64_t p = static_cast<int64_t>(index_pos()) - 1;
      if (settle_index(p, -1)) {
        position(idx->recno(static_cast<size_t>(p)));
        cached_pos_ = p;
        moved = true;
      }
    } else {
      // From record 1 this gives 0, which both tests below reject, so the cursor counts as not
      // moved.
      uint32_t r = recno_ - 1;
      while (r >= 1 && !visible(r)) --r;
      if (r >= 1) {
        position(r);
        moved = true;
      }
    }
    if (!moved) {
      // Before the first visible record: stay on it, BOF.
      if (!visible(recno_)) go_top();
      // Set after go_top, which clears bof_ when it finds a record.
      bof_ = true;
      return;
    }
  }
}

// Visibility is not tested, so a deleted record can be reached by number even while such records
// are hidden. Zero, negative numbers and numbers past the last record lead to end of file.
void WorkArea::go_to(int64_t recno) {
  if (!used()) return;
  bof_ = false;
  cached_pos_ = -1;
  if (recno >= 1 && recno <= static_cast<int64_t>(lastrec())) {
    position(static_cast<uint32_t>(recno));
  } else {
    set_eof();
  }
}

bool WorkArea::deleted() const {
  return used() && !eof_ && table_.deleted(recno_);
}

// Positions count from 1; a missing field's index of -1 becomes 0, the same answer as with no
// table open.
int WorkArea::field_pos(std::string_view name) const {
  return used() ? table_.field_index(name) + 1 : 0;
}

Result<Value> WorkArea::get(std::string_view name) const {
  int f = used() ? table_.field_index(name) : -1;
  if (f < 0)
    return area_error(ErrorKind::Argument, "FIELDGET", used() ? table_.path() : std::string(),
                      "no field " + std::string(name));
  return get(f);
}

Result<Value> WorkArea::get(int field_index) const {
  if (!used() || field_index < 0 || static_cast<size_t>(field_index) >= table_.fields().size())
    return area_error(ErrorKind::Argument, "FIELDGET", used() ? table_.path() : std::string(), "no such field");
  const DbfField& f = table_.fields()[static_cast<size_t>(field_index)];
  // At end of file a field reads as if its bytes were all blanks, so the value still has the
  // field's type.
  if (eof_) return dbf::decode_value(f, std::string(static_cast<size_t>(f.width), ' '));
  return table_.get(recno_, field_index);
}

// With no table or no current record the number is 0 and the call succeeds.
bool WorkArea::read_number(int field_index, double& out) const {
  out = 0;
  if (!used() || eof_) return true;
  return table_.read_number(recno_, field_index, out);
}

Status WorkArea::replace(std::string_view name, const Value& value) {
  int f = used() ? table_.field_index(name) : -1;
  if (f < 0)
    return area_error(ErrorKind::Argument, "REPLACE", used() ? table_.path() : std::string(),
                      "no field " + std::string(name));
  return replace(f, value);
}

// Finds the reason after a write has already been refused, testing the causes in turn. The last
// message is simply what remains, so calling this for a field that can be replaced would report a
// false end of file.
Status WorkArea::not_replaceable(int field_index) const {
  if (!used() || field_index < 0 || static_cast<size_t>(field_index) >= table_.fields().size())
    return area_error(ErrorKind::Argument, "REPLACE", used() ? table_.path() : std::string(), "no such field");
  if (being_indexed(field_index))
    return area_error(ErrorKind::Argument, "REPLACE", table_.path(),
                      "field " + table_.fields()[static_cast<size_t>(field_index)].name + " is being indexed");
  return area_error(ErrorKind::Argument, "REPLACE", table_.path(), "no current record (end of file)");
}

Status WorkArea::replace(int field_index, const Value& value) {
  if (!replaceable(field_index) || being_indexed(field_index)) return not_replaceable(field_index);
  keep_index_keys(field_index);
  return table_.put(recno_, field_index, value);
}

Status WorkArea::replace_encoded(int field_index, std::string_view bytes) {
  if (!replaceable(field_index) || being_indexed(field_index)) return not_replaceable(field_index);
  keep_index_keys(field_index);
  return table_.put_encoded(recno_, field_index, bytes);
}

// Asks each held index whether its keys lie in the field's byte range, and has those that do keep
// keys of their own. It must run before the bytes change, or an entry's key would change without
// the entry moving. The field index is not checked here.
void WorkArea::keep_index_keys(int field_index) {
  if (indexes_.empty() && closed_.empty()) return;
  const DbfField& f = table_.fields()[static_cast<size_t>(field_index)];
  for (auto* list : {&indexes_, &closed_})
    for (auto& idx : *list)
      if (idx->reads_record_bytes(static_cast<uint32_t>(f.offset), static_cast<uint32_t>(f.width))) idx->own_keys();
}

// Closed indexes are kept, not destroyed, so that order_list_add can take them back without
// reading and checking the file again. The cursor stays on its record; only its place in the index
// order is forgotten.
void WorkArea::order_list_clear() {
  for (auto& idx : indexes_) closed_.push_back(std::move(idx));
  // The moves above left null pointers behind, which the loops over this list would follow.
  indexes_.clear();
  order_ = 0;
  index_pos_of_.clear();
  cached_pos_ = -1;
}

// Makes every check that needs no file written, so that the callers can refuse a bad name or key
// before closing any index.
Result<WorkArea::IndexTarget> WorkArea::index_target(std::string_view name, std::string_view expression,
                                                     const std::string& dir) const {
  if (!used()) return area_error(ErrorKind::Argument, "DBCREATEINDEX", std::string(name), "no table in use");
  auto key = parse_key_expression(table_, expression);
  if (!key) return key.error();
  const std::string file = index_file_name(name);
  if (!platform::is_plain_name(file))
    return area_error(ErrorKind::Create, "DBCREATEINDEX", file, "the name names no file of the current folder");
  return IndexTarget{std::move(*key), platform::resolve(file, dir), std::string(expression)};
}

// May run on another thread beside a second build, so it only reads the area; adopting the result
// is left to the calling thread.
Result<NtxIndex> WorkArea::build_index(const IndexTarget& target) const {
  // The key's fields as byte ranges of a record, neighbours joined
  // (ORCAMENTO, NORDEM and COMPOSICAO lie side by side, in that order).
  std::vector<ntx::KeyPart> parts;
  for (int f : target.key.fields) {
    const DbfField& field = table_.fields()[static_cast<size_t>(f)];
    const auto offset = static_cast<uint32_t>(field.offset), width = static_cast<uint32_t>(field.width);
    // Joins a field only when it starts right where the previous part ends: offset 1, width 6
    // followed by offset 7, width 4 becomes one part of 10 bytes at 1. Fields in another order
    // than in the record stay separate, which keeps the key's byte order.
    if (!parts.empty() && parts.back().offset + parts.back().width == offset)
      parts.back().width += width;
    else
      parts.push_back({offset, width});
  }
  // The keys are read from the table where they lie, and the new index
  // comes back open with its entries: no copy of the keys, no read-back.
  auto idx = NtxIndex::create(target.path, target.expression, table_, std::move(parts), "DBCREATEINDEX");
  if (!idx) {
    Error e = idx.error();
    e.allow(e.can_retry ? Allowed::RetryOrDefault : Allowed::Default);  // going on leaves the area in record order
    return e;
  }
  return idx;
}

void WorkArea::adopt_created(NtxIndex index) {
  order_list_clear();
  indexes_.push_back(std::make_unique<NtxIndex>(std::move(index)));
  order_ = 1;
  go_top();
}

Status WorkArea::create_index(std::string_view name, std::string_view expression, const std::string& dir) {
  auto target = index_target(name, expression, dir);
  if (!target) return target.error();
  order_list_clear();
  // Runs after the open indexes have joined closed_, so it finds any held index of this file. One
  // left there could later be taken back, or saved over the new file, with its old entries.
  std::erase_if(closed_, [&](const auto& idx) { return idx->is_file(target->path); });
  auto idx = build_index(*target);
  if (!idx) return idx.error();
  adopt_created(std::move(*idx));
  return {};
}

// Ends as two create_index calls in a row would: the second index controls and the first is held
// closed. If the callback or either build fails, neither index is adopted and the area stays in
// record order.
Status WorkArea::create_index_pair(std::string_view first, std::string_view first_expression, std::string_view second,
                                   std::string_view second_expression, const std::string& dir,
                                   const std::function<Status()>& meanwhile) {
  auto a = index_target(first, first_expression, dir);
  if (!a) return a.error();
  auto b = index_target(second, second_expression, dir);
  if (!b) return b.error();
  order_list_clear();
  std::erase_if(closed_, [&](const auto& idx) { return idx->is_file(a->path) || idx->is_file(b->path); });
  // Both builds at once, each on a thread of its own (when none can be had,
  // here and first), while this thread runs `meanwhile`, which may replace
  // only fields outside both keys.
  std::future<Result<NtxIndex>> later_a = platform::start_job([this, &a] { return build_index(*a); });
  std::future<Result<NtxIndex>> later_b = platform::start_job([this, &b] { return build_index(*b); });
  Status done;
  if (meanwhile) {
    struct Building {  // the key fields are marked only while `meanwhile` runs, however it ends
      std::vector<bool>& fields;
      ~Building() { fields.clear(); }
    } building{building_};
    // A filled building_ is enough to refuse appends; the marks set below also refuse replacing
    // the key fields the build threads are reading.
    building_.assign(table_.fields().size(), false);
    for (const KeyExpression* key : {&a->key, &b->key})
      for (int f : key->fields) building_[static_cast<size_t>(f)] = true;
    done = meanwhile();
  }
  // Both results are waited for before any return below, because the jobs refer to a and b in this
  // call's frame.
  Result<NtxIndex> built_a = later_a.get();
  Result<NtxIndex> built_b = later_b.get();
  if (!done) return done;
  if (!built_a) return built_a.error();
  if (!built_b) return built_b.error();
  adopt_created(std::move(*built_a));
  adopt_created(std::move(*built_b));  // closes the first, as its own creation would
  return {};
}

bool WorkArea::being_indexed(int field_index) const {
  return field_index >= 0 && static_cast<size_t>(field_index) < building_.size() &&
         building_[static_cast<size_t>(field_index)];
}

// A closed index of the same file is taken back as it is, since it followed each append. Any other
// file is opened and compared with the table entry by entry before it is adopted.
Status WorkArea::order_list_add(std::string_view name, const std::string& dir) {
  if (!used()) return area_error(ErrorKind::Argument, "ORDLISTADD", std::string(name), "no table in use");
  const std::string file = index_file_name(name);
  auto entry = platform::find_entry(file, dir);
  if (!entry) return area_error(ErrorKind::Open, "ORDLISTADD", file, "no such index file", Allowed::RetryOrDefault);
  const std::string path = dir.empty() || dir == "." ? *entry : dir + "/" + *entry;
  for (auto it = closed_.begin(); it != closed_.end(); ++it) {
    if (!(*it)->is_file(path)) continue;
    indexes_.push_back(std::move(*it));
    closed_.erase(it);
    return adopt_added();
  }
  auto idx = NtxIndex::open(path, "ORDLISTADD");
  if (!idx) return idx.error();
  // An index of another table (another copy of the program in the folder
  // builds one under the same name) is refused before it can steer a write.
  auto foreign = [&](const std::string& why) {
    return area_error(ErrorKind::Corrupt, "ORDLISTADD", file, "does not belong to the table: " + why,
                      Allowed::RetryOrDefault);
  };
  auto key = parse_key_expression(table_, idx->expression());
  if (!key || key->key_size != idx->key_size())
    return foreign("key '" + idx->expression() + "' of " + std::to_string(idx->key_size()) + " bytes");
  if (idx->size() != lastrec())
    return foreign(std::to_string(idx->size()) + " entries for " + std::to_string(lastrec()) + " records");
  // With as many entries as records, each number in range and none seen twice, the index covers
  // every record exactly once.
  std::vector<bool> seen(static_cast<size_t>(lastrec()) + 1, false);
  for (size_t p = 0; p < idx->size(); ++p) {
    const uint32_t r = idx->recno(p);
    if (r < 1 || r > lastrec()) return foreign("an entry for record " + std::to_string(r));
    if (seen[r]) return foreign("two entries for record " + std::to_string(r));
    seen[r] = true;
    if (idx->compare_key(p, record_key(*key, r).data(), static_cast<size_t>(idx->key_size())) != 0)
      return foreign("the entry for record " + std::to_string(r) + " holds another key");
  }
  indexes_.push_back(std::make_unique<NtxIndex>(std::move(*idx)));
  return adopt_added();
}

// The added index takes control, and moves the cursor to its first visible record, only when none
// controlled before; otherwise the order and the cursor stay as they are.
Status WorkArea::adopt_added() {
  if (order_ == 0) {
    order_ = static_cast<int>(indexes_.size());
    index_pos_of_.clear();
    go_top();
  }
  return {};
}

// Goes to the first visible entry not below the key. Without a controlling index the search fails
// and leaves the cursor at end of file.
bool WorkArea::seek(std::string_view key) {
  found_ = false;
  if (!used()) return false;
  bof_ = false;
  const NtxIndex* idx = controlling();
  if (!idx) {
    set_eof();
    return false;
  }
  int64_t p = static_cast<int64_t>(idx->lower_bound(key));
  if (!settle_index(p, +1)) {
    set_eof();
    return false;
  }
  // Only the bytes given are compared, so a 6-byte key finds the first visible entry starting with
  // it in an index of 19-byte keys. A longer key is compared over key_size bytes.
  const size_t len = std::min(key.size(), static_cast<size_t>(idx->key_size()));
  found_ = idx->compare_key(static_cast<size_t>(p), key.data(), len) == 0;
  // With softseek on, a miss leaves the cursor on the entry reached, while found_ and the result
  // stay false.
  if (found_ || settings_.softseek) {
    position(idx->recno(static_cast<size_t>(p)));
    cached_pos_ = p;
  } else {
    set_eof();
  }
  return found_;
}

bool WorkArea::rlock() {
  if (!used()) return false;
  // The callback is optional and is asked about the current record; a yes refuses the lock and
  // leaves an earlier one in place. At end of file it is not asked, and the call succeeds with no
  // record locked.
  if (lock_holder_ && !eof_ && lock_holder_(recno_)) return false;
  // Exclusive open: nothing to lock, any earlier lock is let go.
  locked_ = eof_ ? 0 : recno_;
  return true;
}

}  // namespace lb::table
