// Bulk writes of a table made whole across a kill or a power cut: each is
// announced by a redo record beside the table before its first byte, and an
// open that finds one left behind does the write again before anything else.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/status.h"

namespace lb::table {

class DbfTable;

// One value for one record (a restore).
struct RecordValue {
  uint32_t recno = 0;
  std::string bytes;  // as encode_value() makes them for the target field
};

// What a bulk write sets, and on which records. Every kind sets one field
// (`target`, never read by the write) to values that depend on nothing the
// write changes, so doing it again from its start gives the same records.
struct BulkWrite {
  enum class Kind : uint8_t {
    // target := values[k] on every record whose `match` field reads as the
    // number rates[k] (dbf::number_in_field); when several k match, the last
    // wins; a match field that holds no number leaves the record alone.
    ByNumber = 1,
    // target := values[0] on every record whose `match` field holds exactly
    // `match_bytes`.
    ByBytes = 2,
    // target := restore[i].bytes on record restore[i].recno.
    Restore = 3,
  };
  Kind kind = Kind::ByBytes;
  int target = -1;            // field index
  int match = -1;             // field index (ByNumber, ByBytes)
  bool skip_deleted = false;  // records marked deleted are left alone (ByNumber, ByBytes)
  std::vector<double> rates;        // ByNumber
  std::string match_bytes;          // ByBytes: as wide as the match field
  std::vector<std::string> values;  // ByNumber: one per rate; ByBytes: one
  std::vector<RecordValue> restore;  // Restore

  static BulkWrite by_number(int target, int match, std::vector<double> rates, std::vector<std::string> values,
                             bool skip_deleted);
  static BulkWrite by_bytes(int target, int match, std::string match_bytes, std::string value, bool skip_deleted);
  static BulkWrite restoring(int target, std::vector<RecordValue> restore);
};

// What an open found of a bulk write left behind (see
// DbfTable::complete_interrupted_write).
struct InterruptedWrite {
  enum class Outcome {
    None,       // no redo record
    Completed,  // done again, the table synced, the record removed
    Mismatch,   // the record is for another table, or the table was changed since: kept aside
    Damaged,    // the record cannot be read whole: kept aside
  };
  Outcome outcome = Outcome::None;
  std::string kept_as;  // the name it was kept aside under (Mismatch, Damaged), base name
  std::string reason;   // what did not match, or what is damaged (English, for logs and tests)
};

// The name of the redo record of the table file at `table_path`: beside it,
// the table's name followed by ".refaz".
std::string redo_record_path(const std::string& table_path);

// The identity of a table a redo record names: a record is acted on only for
// the table it was written for, as that table was left.
struct TableIdentity {
  uint64_t file_size = 0;
  uint32_t record_count = 0;
  uint32_t header_length = 0;
  uint32_t record_length = 0;
  uint32_t header_crc = 0;             // the header's bytes, its date (bytes 1-3) taken as zero
};

// The record's bytes: a version, the identity, the write, a CRC-32 of all.
std::string encode_redo_record(const TableIdentity& id, const BulkWrite& write, const DbfTable& table);
// Reads a record back: nullopt, with `damage` told, when it is not one
// whole record of this version. Fields are checked against `table` by the
// caller (check_redo_fields).
struct RedoRecord {
  TableIdentity identity;
  BulkWrite write;
  std::string target_name, match_name;  // the field names the record was written with
};
std::optional<RedoRecord> decode_redo_record(std::string_view bytes, std::string& damage);
// Empty when the record's write fits `table` (fields by index with the same
// names, types and widths; records within the table); else what differs.
std::string check_redo_fields(const RedoRecord& record, const DbfTable& table);

}  // namespace lb::table
