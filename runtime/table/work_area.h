// A work area: one open table with its open NTX indexes, the controlling
// order, the record pointer with its EOF/BOF state, the deleted filter, the
// soft seek and the record lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/settings.h"
#include "runtime/core/status.h"
#include "runtime/core/value.h"
#include "runtime/platform/clock.h"
#include "runtime/table/dbf_table.h"
#include "runtime/table/ntx_index.h"

namespace lb::table {

// The parts of an index key expression this engine evaluates: character
// field names joined by '+', e.g. "composicao+orcamento".
struct KeyExpression {
  std::vector<int> fields;  // field indexes, in key order
  int key_size = 0;         // sum of their widths
};
// Parses `text` against `table` (names case-insensitive, blanks around names
// ignored). Argument error naming the expression for an unknown field, a
// field that is not character, or an empty part.
Result<KeyExpression> parse_key_expression(const DbfTable& table, std::string_view text);

class WorkArea {
 public:
  // `settings` is read at every call (deleted filter, soft seek). `clock`
  // gives the date stamped in a changed table's header; null: local time.
  WorkArea(const Settings& settings, platform::Clock* clock);
  ~WorkArea();
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;

  // DBUSEAREA: closes the area's table and indexes first, clears NETERR and
  // opens `name` (a plain file name of the current folder, matched without
  // regard to case; `dir` for tests) exclusively and read-write; the pointer
  // goes to the first visible record. When another holder has the file, the
  // area stays empty, neterr() becomes true and the result is ok. Every other
  // failure (missing file, a name that names no file, damage) is an Error for
  // the default handler, with the area empty. A table open in the area that
  // cannot be closed (see close()) stays there, with close()'s error, which
  // then offers no Default: the caller must not take it for the new one.
  Status use(std::string_view name, const std::string& dir = ".");
  // Before the pointer moves, use() acts on a bulk write a kill or a power
  // cut left behind (DbfTable::complete_interrupted_write): what it found is
  // interrupted_write() until the next use() or close(). When the write
  // cannot be done again (the disk full...), the area stays empty with that
  // error and the redo record stays, so the next open does it again.
  const InterruptedWrite& interrupted_write() const { return interrupted_; }
  // NETERR(): the last use() was refused because the file is in use.
  bool neterr() const { return neterr_; }
  bool used() const { return table_.is_open(); }
  // Base name of the open file in upper case ("" when unused).
  const std::string& alias() const { return alias_; }
  // DBCLOSEAREA: closes the indexes and the table (data written and synced,
  // header stamped after a change). When the table's data cannot be made
  // durable the area stays as it is, table, indexes and lock, and the
  // error is returned: closing again (Retry) writes again. A table changed
  // by another program is let go with its error.
  Status close();
  // DBCOMMIT: makes every change to the area's table durable (records, then
  // the header's count and date, synced), so that a crash afterwards loses
  // nothing done before. A failure is a Write error (Retry writes again);
  // nothing is lost meanwhile. Nothing to do on an unused area.
  Status commit();

  // Navigation, in the controlling order (record order when no index is
  // controlling), passing over deleted records while the deleted filter is
  // on. On an unused area they do nothing.
  void go_top();
  void go_bottom();
  // DBSKIP(n): n visible records forwards or backwards. Past the last: EOF.
  // Before the first: BOF, on the first visible record (EOF when none).
  void skip(long n = 1);
  // The current record and the ones skip(1) would go to after it, up to
  // `most` of them appended to `out`; the area then stands where as many
  // skip(1) would leave it. Returns how many were taken.
  size_t take_records(std::vector<uint32_t>& out, size_t most);
  // DBGOTO(n): record n whether deleted or not; outside 1..LASTREC: EOF.
  void go_to(int64_t recno);
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  // RECNO(): LASTREC() + 1 at EOF; 0 on an unused area.
  uint32_t recno() const { return recno_; }
  // LASTREC(): records in the table, deleted ones included.
  uint32_t lastrec() const { return table_.is_open() ? table_.record_count() : 0; }
  // DELETED(): the current record is marked deleted (false at EOF).
  bool deleted() const;

  // FIELDPOS: 1-based number of the field named `name` (case ignored), 0 if none.
  int field_pos(std::string_view name) const;
  // The current record's field; at EOF the field's blank value. Argument
  // error for an unknown field or an unused area; Corrupt for unreadable text.
  Result<Value> get(std::string_view name) const;
  Result<Value> get(int field_index) const;  // 0-based
  // A numeric field of the current record as a double (0 at EOF/unreadable).
  double number(int field_index) const { return used() && !eof_ ? table_.number(recno_, field_index) : 0; }
  // The same, false (with `out` 0) when the field holds text that is no
  // number, so that a sum can tell a damaged amount from a zero one. At EOF:
  // 0 and true.
  bool read_number(int field_index, double& out) const;
  // Field replacement on the current record. DataWidth/Argument errors leave
  // the stored bytes unchanged; at EOF an Argument error. Open indexes are
  // not updated: key fields are not meant to be replaced while indexed (an
  // index reading its keys from the table takes its own copy of them first).
  Status replace(std::string_view name, const Value& value);
  Status replace(int field_index, const Value& value);
  // The same with bytes encode_value() made for the field (one value
  // written to many records, encoded once).
  Status replace_encoded(int field_index, std::string_view bytes);

  // A bulk write (bulk_write.h) on the area's table: announced by its redo
  // record (DbfTable::begin_bulk_write, every change so far made durable
  // first), then done on `records` (every record when null, a Restore's
  // own always), records marked deleted left alone while the deleted
  // filter is on. The redo record goes at the next commit or close. Open
  // indexes stay sound as with replace(); a key field create_index_pair is
  // building is refused. On error (Retry): calling again does it again
  // whole. The pointer does not move.
  Status bulk_write(BulkWrite write, const std::vector<uint32_t>* records = nullptr);

  // DBCREATEINDEX: builds name + ".ntx" anew (replacing any file of that name
  // in any letter case) from all records with key `expression`, closes every
  // other index of the area, makes the new one the only open and controlling
  // index, and goes to its first visible record.
  Status create_index(std::string_view name, std::string_view expression, const std::string& dir = ".");
  // create_index(first) then create_index(second), both indexes built at
  // once (keys, sort and file), each on a thread of its own: afterwards the
  // second is the only open index and the first is closed, as its own
  // creation would leave them. `meanwhile`, when given, runs on the calling
  // thread while they are built: it may move the pointer, read, and replace
  // fields outside both keys (a key field is refused with Argument, as is
  // an append). When it fails, its error is returned and neither index is
  // open (both files were written). On an error neither is open (files of
  // the other may have been written) and the first index's error comes
  // first.
  Status create_index_pair(std::string_view first, std::string_view first_expression, std::string_view second,
                           std::string_view second_expression, const std::string& dir = ".",
                           const std::function<Status()>& meanwhile = {});
  // ORDLISTCLEAR: closes every index of the area (files stay on disk); the
  // order becomes record order; the pointer stays. The closed indexes are
  // kept, with their files still held exclusively, until the table closes.
  void order_list_clear();
  // ORDLISTADD: opens name + ".ntx". With no index open it becomes the
  // controlling one and the pointer moves to its first visible record.
  // Corrupt when the file is damaged or does not belong to the table: its
  // key expression must name the table's fields with the index's key size,
  // and it must hold one entry per record, each with that record's key.
  // A file closed by order_list_clear() is taken back as it was, without
  // reading or checking it again: it stayed held, and no key field is ever
  // replaced.
  Status order_list_add(std::string_view name, const std::string& dir = ".");
  size_t index_count() const { return indexes_.size(); }
  // The controlling index, or null in record order.
  const NtxIndex* controlling() const;
  // An index of the area, open or kept by order_list_clear(), whose file is
  // name + ".ntx" (case ignored); null when there is none. Valid until the
  // table closes or an index of that name is created again.
  const NtxIndex* held_index(std::string_view name) const;

  // DBSEEK: the first visible record, in the controlling order, whose key
  // begins with `key` (a longer text is compared over the key's length).
  // True when found. On a miss: with soft seek on, the first visible record
  // with a greater key, else EOF; with it off, EOF. No controlling index: EOF.
  bool seek(std::string_view key);
  bool found() const { return found_; }

  // RLOCK: locks the current record, releasing any other lock of the area.
  // On an exclusive open it succeeds at once. False on an unused area.
  bool rlock();
  // Stands for another program holding record locks, as on a shared open
  // (headless tests; an exclusive open has no other holder): RLOCK of a
  // record for which `held` answers true fails. Empty: no such holder.
  void set_lock_holder(std::function<bool(uint32_t recno)> held) { lock_holder_ = std::move(held); }
  void unlock() { locked_ = 0; }

  // APPEND BLANK: appends a blank record, which becomes the current one;
  // every open index takes its entry. Argument error on an unused area.
  Status append_blank();
  // Appends a record holding `values` in field order (missing: blank), as
  // DbfTable::append checks them, and makes it the current one; every open
  // index takes its entry.
  Result<uint32_t> append(const std::vector<Value>& values);

  // The table, to read. Changes go through the area, which keeps its
  // indexes and positions right.
  const DbfTable& table() const { return table_; }

 private:
  bool visible(uint32_t recno) const;
  // An index to create: its key, its file's path and its expression.
  struct IndexTarget {
    KeyExpression key;
    std::string path;
    std::string expression;
  };
  Result<IndexTarget> index_target(std::string_view name, std::string_view expression, const std::string& dir) const;
  // The index of every record under the target's key, its file written; the
  // area is left as it is, so that builds may run at once.
  Result<NtxIndex> build_index(const IndexTarget& target) const;
  // Makes a built index the only open and controlling one, on its first
  // visible record; the others are closed.
  void adopt_created(NtxIndex index);
  // A field of the current record can be replaced; Argument otherwise.
  bool replaceable(int field_index) const {
    return used() && !eof_ && field_index >= 0 && static_cast<size_t>(field_index) < table_.fields().size();
  }
  Status not_replaceable(int field_index) const;
  // A field of a key create_index_pair is building.
  bool being_indexed(int field_index) const;
  std::string not_appendable() const;
  // Before a field changes: an index that reads its keys from the table's
  // bytes of that field takes its own copy of them, so that its order and
  // the file it saves stay those of the keys it was built on.
  void keep_index_keys(int field_index);
  // The index just added to indexes_ becomes controlling when none was.
  Status adopt_added();
  void set_eof();
  void position(uint32_t recno);
  // The controlling index position of the current record (size() at EOF).
  size_t index_pos() const;
  // Moves from index position `pos` in direction `step` (+1/-1) to the first
  // visible entry; false when the ends are reached.
  bool settle_index(int64_t& pos, int step) const;
  // The key of record `recno` under `key`.
  std::string record_key(const KeyExpression& key, uint32_t recno) const;
  // After an append: the indexes take the new record, which becomes current.
  Status appended(uint32_t recno);
  // Writes the indexes changed by appends.
  Status save_indexes();

  const Settings& settings_;
  platform::Clock* clock_;
  DbfTable table_;
  std::string alias_;
  std::vector<std::unique_ptr<NtxIndex>> indexes_;
  // Indexes closed by order_list_clear(), still holding their files.
  std::vector<std::unique_ptr<NtxIndex>> closed_;
  int order_ = 0;  // 1-based controlling index; 0: record order
  // Position of the record in the controlling index, per record number,
  // built on first need.
  mutable std::vector<uint32_t> index_pos_of_;
  mutable int64_t cached_pos_ = -1;  // index position of recno_, or -1
  uint32_t recno_ = 0;
  bool eof_ = true;
  bool bof_ = false;
  bool found_ = false;
  bool neterr_ = false;
  InterruptedWrite interrupted_;
  uint32_t locked_ = 0;
  std::function<bool(uint32_t)> lock_holder_;
  // By field index: the fields of the keys create_index_pair is building
  // while its `meanwhile` runs (empty otherwise).
  std::vector<bool> building_;
};

}  // namespace lb::table
