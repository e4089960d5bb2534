/*
 * Writes one field in many records of a table in such a way that an interrupted write can be
 * finished later. begin_bulk_write() makes the table durable and puts a checksummed redo record
 * beside it; apply_bulk_write() then changes the fields. On a later open,
 * complete_interrupted_write() looks for a record left behind, compares it with the table and
 * applies the write again, or renames the record aside. Repeating is possible because the record
 * holds final values and the matched field may not be the written one. The encoder and the decoder
 * must agree field by field.
 */
#include "runtime/table/bulk_write.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/platform/file_writes.h"
#include "runtime/platform/files.h"
#include "runtime/platform/regular_file.h"
#include "runtime/table/dbf_codec.h"
#include "runtime/table/dbf_table.h"

namespace lb::table {
namespace {

constexpr std::string_view kMagic = "LBREFAZ";
// decode_redo_record() refuses any other number, so a change to the layout needs a new one here.
constexpr uint8_t kVersion = 2;
// Stands in the record for a write without a match field, which is -1 in memory.
constexpr uint16_t kNoField = 0xFFFF;
// A restore of every line of a large proposal stays well below this.
constexpr size_t kMostRecordBytes = size_t{256} << 20;
// Names take a fixed 11 bytes, filled up with zeros. A longer name is cut and would no longer
// equal the table's when the record is checked.
constexpr size_t kNameBytes = 11;

// Appends numbers lowest byte first, whatever the machine's own order: 0x0102 as a u16 is stored
// as 02 01.
class Writer {
 public:
  void bytes(std::string_view b) { out_.append(b); }
  void u8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void u16(uint16_t v) { le(v, 2); }
  void u32(uint32_t v) { le(v, 4); }
  void u64(uint64_t v) { le(v, 8); }
  // The bits are copied as they are, so a rate read back is exactly the one that bulk_value()
  // compared before.
  void f64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    u64(bits);
  }
  void name(const std::string& n) {
    std::string fixed = n.substr(0, kNameBytes);
    fixed.resize(kNameBytes, '\0');
    out_ += fixed;
  }
  std::string& out() { return out_; }

 private:
  void le(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  std::string out_;
};

// Reads back what Writer wrote. The first read past the end clears ok_ for good, and later reads
// give zeros or empty text, so a caller can read a run of fields and ask ok() once. The views from
// bytes() point into the input, which must outlive them.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  bool ok() const { return ok_; }
  std::string_view bytes(size_t n) {
    // at_ never passes the end, so this difference cannot wrap; a sum of at_ and a huge n could.
    if (!ok_ || in_.size() - at_ < n) {
      ok_ = false;
      return {};
    }
    std::string_view b = in_.substr(at_, n);
    at_ += n;
    return b;
  }
  uint8_t u8() { return static_cast<uint8_t>(le(1)); }
  uint16_t u16() { return static_cast<uint16_t>(le(2)); }
  uint32_t u32() { return static_cast<uint32_t>(le(4)); }
  uint64_t u64() { return le(8); }
  double f64() {
    const uint64_t bits = u64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  std::string name() {
    std::string n(bytes(kNameBytes));
    if (size_t nul = n.find('\0'); nul != std::string::npos) n.resize(nul);
    return n;
  }
  size_t left() const { return in_.size() - at_; }

 private:
  uint64_t le(int n) {
    const std::string_view b = bytes(static_cast<size_t>(n));
    uint64_t v = 0;
    // Goes from the last byte to the first because the lowest is stored first. A failed read has
    // no bytes and gives 0.
    for (size_t i = b.size(); i-- > 0;) v = (v << 8) | static_cast<uint8_t>(b[i]);
    return v;
  }
  std::string_view in_;
  size_t at_ = 0;
  bool ok_ = true;
};

uint32_t crc_of(std::string_view bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes lengths as uInt: in pieces.
  while (!bytes.empty()) {
    const size_t n = std::min<size_t>(bytes.size(), 1u << 30);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(n));
    bytes.remove_prefix(n);
  }
  return static_cast<uint32_t>(crc);
}

// Renames `from` to `to`, or, when that name is taken, to `to` + "-2", "-3"
// ...; never over another file. The name taken, or empty (errno set).
std::string rename_aside(const std::string& from, const std::string& to) {
  // Tries 999 names at most, the last ending in -999. With the flag, the kernel checks that the
  // name is free and renames in one step.
  for (int n = 1; n < 1000; ++n) {
    const std::string name = n == 1 ? to : to + "-" + std::to_string(n);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return name;
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return {};
    // A file system without the flag: look first.
    struct stat st {};
    // lstat does not follow links, so a link that leads nowhere also counts as a name taken.
    if (::lstat(name.c_str(), &st) == 0) continue;
    if (::rename(from.c_str(), name.c_str()) == 0) return name;
    return {};
  }
  errno = EEXIST;
  return {};
}

const char* kind_name(BulkWrite::Kind k) {
  switch (k) {
    case BulkWrite::Kind::ByNumber: return "by number";
    case BulkWrite::Kind::ByBytes: return "by bytes";
    case BulkWrite::Kind::Restore: return "restore";
  }
  return "?";
}

}  // namespace

// rates[k] goes with values[k], and each value is the field's bytes at full width. Nothing is
// checked here; begin_bulk_write() does that.
BulkWrite BulkWrite::by_number(int target, int match, std::vector<double> rates, std::vector<std::string> values,
                               bool skip_deleted) {
  BulkWrite w;
  w.kind = Kind::ByNumber;
  w.target = target;
  w.match = match;
  w.rates = std::move(rates);
  w.values = std::move(values);
  w.skip_deleted = skip_deleted;
  return w;
}

BulkWrite BulkWrite::by_bytes(int target, int match, std::string match_bytes, std::string value, bool skip_deleted) {
  BulkWrite w;
  w.kind = Kind::ByBytes;
  w.target = target;
  w.match = match;
  w.match_bytes = std::move(match_bytes);
  w.values = {std::move(value)};
  w.skip_deleted = skip_deleted;
  return w;
}

BulkWrite BulkWrite::restoring(int target, std::vector<RecordValue> restore) {
  BulkWrite w;
  w.kind = Kind::Restore;
  w.target = target;
  w.restore = std::move(restore);
  return w;
}

std::string redo_record_path(const std::string& table_path) {
  return table_path + ".refaz";
}

// The fixed part takes 68 bytes: 32 up to the header's crc, 2 for kind and flag, 15 for each of
// the two fields and 4 for the count. Three rates for a field 8 wide add 3 * (8 + 8) = 48 and the
// closing crc 4, so 120 in all. Values carry no length of their own, so each must be as wide as
// its field, and the field indices must be valid; begin_bulk_write() checks both first.
std::string encode_redo_record(const TableIdentity& id, const BulkWrite& w, const DbfTable& table) {
  Writer out;
  out.bytes(kMagic);
  out.u8(kVersion);
  out.u64(id.file_size);
  out.u32(id.record_count);
  out.u32(id.header_length);
  out.u32(id.record_length);
  out.u32(id.header_crc);
  out.u8(static_cast<uint8_t>(w.kind));
  out.u8(w.skip_deleted ? 1 : 0);
  const DbfField& target = table.fields()[static_cast<size_t>(w.target)];
  out.u16(static_cast<uint16_t>(w.target));
  out.name(target.name);
  out.u16(static_cast<uint16_t>(target.width));
  if (w.match >= 0) {
    const DbfField& match = table.fields()[static_cast<size_t>(w.match)];
    out.u16(static_cast<uint16_t>(w.match));
    out.name(match.name);
    out.u16(static_cast<uint16_t>(match.width));
  } else {
    // Takes the same 15 bytes as a real match field, so the count lies at the same offset for
    // every kind.
    out.u16(kNoField);
    out.name("");
    out.u16(0);
  }
  switch (w.kind) {
    case BulkWrite::Kind::ByNumber:
      out.u32(static_cast<uint32_t>(w.rates.size()));
      for (size_t k = 0; k < w.rates.size(); ++k) {
        out.f64(w.rates[k]);
        out.bytes(w.values[k]);
      }
      break;
    case BulkWrite::Kind::ByBytes:
      out.u32(1);
      out.bytes(w.match_bytes);
      out.bytes(w.values[0]);
      break;
    case BulkWrite::Kind::Restore:
      out.u32(static_cast<uint32_t>(w.restore.size()));
      for (const RecordValue& r : w.restore) {
        out.u32(r.recno);
        out.bytes(r.bytes);
      }
      break;
  }
  out.u32(crc_of(out.out()));
  return std::move(out.out());
}

// Gives the record, or nothing with the reason in `damage`. Only the bytes are judged here;
// whether they fit the table is decided by identity() and check_redo_fields() in
// complete_interrupted_write().
std::optional<RedoRecord> decode_redo_record(std::string_view bytes, std::string& damage) {
  // Seven bytes of magic, one of version and four of crc make 12, the least there can be. Without
  // this test the subtraction of 4 below could wrap.
  if (bytes.size() < kMagic.size() + 1 + 4) {
    damage = "too short (" + std::to_string(bytes.size()) + " bytes)";
    return std::nullopt;
  }
  if (bytes.substr(0, kMagic.size()) != kMagic) {
    damage = "not a redo record";
    return std::nullopt;
  }
  const std::string_view body = bytes.substr(0, bytes.size() - 4);
  Reader tail(bytes.substr(bytes.size() - 4));
  // Compared before any field is read, so a torn record is reported as torn and not by whichever
  // field it happened to spoil.
  if (tail.u32() != crc_of(body)) {
    damage = "checksum does not match (cut short or changed)";
    return std::nullopt;
  }
  Reader in(body.substr(kMagic.size()));
  if (in.u8() != kVersion) {
    damage = "unknown version";
    return std::nullopt;
  }
  RedoRecord r;
  TableIdentity& id = r.identity;
  id.file_size = in.u64();
  id.record_count = in.u32();
  id.header_length = in.u32();
  id.record_length = in.u32();
  id.header_crc = in.u32();
  BulkWrite& w = r.write;
  const uint8_t kind = in.u8();
  // Tested before the cast, so that the switches on w.kind meet only the kinds they handle.
  if (kind < 1 || kind > 3) {
    damage = "unknown kind of write";
    return std::nullopt;
  }
  w.kind = static_cast<BulkWrite::Kind>(kind);
  w.skip_deleted = in.u8() != 0;
  w.target = in.u16();
  r.target_name = in.name();
  const size_t width = in.u16();
  const uint16_t match = in.u16();
  w.match = match == kNoField ? -1 : match;
  r.match_name = in.name();
  const size_t match_width = in.u16();
  const uint32_t n = in.u32();
  // One test covers all the reads above, since ok() stays false after the first that fails.
  if (!in.ok() || width == 0) {
    damage = "cut short";
    return std::nullopt;
  }
  const bool needs_match = w.kind != BulkWrite::Kind::Restore;
  if (needs_match != (w.match >= 0)) {
    damage = "a write of kind " + std::string(kind_name(w.kind)) + " with a wrong match field";
    return std::nullopt;
  }
  // Each entry's size, before anything is reserved for the count.
  const size_t entry = w.kind == BulkWrite::Kind::ByNumber ? 8 + width
                       : w.kind == BulkWrite::Kind::Restore ? 4 + width
                                                            : match_width + width;
  // What is left must be exactly n entries: 3 rates for a field 8 wide need 48 bytes. The product
  // is taken in 64 bits, and a count that the bytes do not bear out never reaches reserve().
  if ((w.kind == BulkWrite::Kind::ByBytes && n != 1) || in.left() != static_cast<uint64_t>(n) * entry) {
    damage = "its length does not match its entries";
    return std::nullopt;
  }
  switch (w.kind) {
    case BulkWrite::Kind::ByNumber:
      for (uint32_t k = 0; k < n; ++k) {
        w.rates.push_back(in.f64());
        w.values.emplace_back(in.bytes(width));
      }
      break;
    case BulkWrite::Kind::ByBytes:
      w.match_bytes = std::string(in.bytes(match_width));
      w.values.emplace_back(in.bytes(width));
      break;
    case BulkWrite::Kind::Restore:
      w.restore.reserve(n);
      for (uint32_t k = 0; k < n; ++k) {
        RecordValue v;
        v.recno = in.u32();
        v.bytes = std::string(in.bytes(width));
        w.restore.push_back(std::move(v));
      }
      break;
  }
  return r;
}

// Returns an empty string when the write fits the table, else the first difference found. It runs
// before a record is written and again before one is redone, so that both ends keep the same
// rules.
std::string check_redo_fields(const RedoRecord& r, const DbfTable& table) {
  const BulkWrite& w = r.write;
  auto check_field = [&](int index, const std::string& name, const char* role) -> std::string {
    if (index < 0 || static_cast<size_t>(index) >= table.fields().size())
      return std::string(role) + " field " + name + " is not in the table";
    if (table.fields()[static_cast<size_t>(index)].name != name)
      return std::string(role) + " field " + name + " is " + table.fields()[static_cast<size_t>(index)].name +
             " in the table";
    return {};
  };
  if (std::string d = check_field(w.target, r.target_name, "the written"); !d.empty()) return d;
  const size_t width = static_cast<size_t>(table.fields()[static_cast<size_t>(w.target)].width);
  if (w.match >= 0) {
    if (std::string d = check_field(w.match, r.match_name, "the matched"); !d.empty()) return d;
    // Done again, a write that changes the field it matches on would match
    // its own values: it could not be redone from its start.
    if (w.match == w.target) return "the written field is the matched one";
    if (w.kind == BulkWrite::Kind::ByBytes &&
        w.match_bytes.size() != static_cast<size_t>(table.fields()[static_cast<size_t>(w.match)].width))
      return "the matched field's width differs";
  }
  for (const std::string& v : w.values)
    if (v.size() != width) return "the written field's width differs";
  for (const RecordValue& v : w.restore) {
    if (v.bytes.size() != width) return "the written field's width differs";
    // Record numbers start at 1, and the last is record_count() itself.
    if (v.recno < 1 || v.recno > table.record_count()) return "record " + std::to_string(v.recno) + " is not in the table";
  }
  return {};
}

// What a redo record knows its table by. This relies on a bulk write leaving the size, the count
// and the header alone, apart from the date, so that a half-written table still matches its
// record.
TableIdentity DbfTable::identity() const {
  TableIdentity id;
  id.file_size = file_size_;
  id.record_count = count_;
  id.header_length = header_length_;
  id.record_length = record_length_;
  std::string header(image_.data(), header_length_);
  // Bytes 1 to 3 of a DBF header are the date of the last update. They are zeroed in the copy, so
  // a commit on another day gives the same crc.
  std::memset(header.data() + 1, 0, 3);
  id.header_crc = crc_of(header);
  return id;
}

// The bytes this write puts in the record's target field, or nothing when the record stays as it
// is. The view points into `w`, which must outlive it.
std::optional<std::string_view> DbfTable::bulk_value(const BulkWrite& w, uint32_t recno) const {
  if (w.kind == BulkWrite::Kind::Restore) {
    for (const RecordValue& v : w.restore)
      if (v.recno == recno) return std::string_view(v.bytes);
    return std::nullopt;
  }
  if (recno < 1 || recno > count_) return std::nullopt;
  if (w.skip_deleted && deleted(recno)) return std::nullopt;
  const std::string_view match = field_bytes(recno, w.match);
  if (w.kind == BulkWrite::Kind::ByBytes) {
    if (match != w.match_bytes) return std::nullopt;
    return std::string_view(w.values[0]);
  }
  const std::optional<double> number = dbf::number_in_field(match);
  if (!number) return std::nullopt;
  std::optional<std::string_view> value;
  // The comparison is exact, and the loop does not stop at a hit: when a rate stands twice in the
  // list, the later value wins.
  for (size_t k = 0; k < w.rates.size(); ++k)
    if (*number == w.rates[k]) value = w.values[k];
  return value;
}

// Must succeed before apply_bulk_write() is called with the same `w`: once the first field has
// changed, the record is what lets a later open finish the rest. No field is changed here.
Status DbfTable::begin_bulk_write(const BulkWrite& w, const std::tm& today) {
  writing_ = "REPLACE";
  auto refuse = [&](const std::string& detail) {
    return make_error(ErrorKind::Argument, "REPLACE", file_.path(), detail, Allowed::QuitOnly);
  };
  if (!file_.is_open()) return refuse("no table open");
  const auto valid = [&](int f) { return f >= 0 && static_cast<size_t>(f) < fields_.size(); };
  // Indices are checked before fields_ is read with them, and the counts below before
  // encode_redo_record() takes values[k] or values[0].
  if (!valid(w.target) || (w.kind != BulkWrite::Kind::Restore && !valid(w.match)))
    return refuse("a bulk write names a field the table does not have");
  if (w.kind == BulkWrite::Kind::ByNumber && w.rates.size() != w.values.size())
    return refuse("a bulk write with as many values as rates");
  if (w.kind == BulkWrite::Kind::ByBytes && w.values.size() != 1) return refuse("a bulk write with one value");
  // Filled as if it had been read from the disk, so a new write must pass the same check that its
  // redo would have to pass.
  RedoRecord as_read;
  as_read.write = w;
  as_read.target_name = fields_[static_cast<size_t>(w.target)].name;
  if (w.match >= 0) as_read.match_name = fields_[static_cast<size_t>(w.match)].name;
  if (std::string d = check_redo_fields(as_read, *this); !d.empty()) return refuse(d);

  // What waits is durable first: the record then names the table as it is
  // on the disk, and nothing written before it can tear under it.
  if (Status s = make_durable(today); !s) return s;
  const std::string bytes = encode_redo_record(identity(), w, *this);
  Status s = platform::replace_file(
      redo_record_path(file_.path()),
      [&](int fd) -> Status {
        if (int err = platform::write_whole(fd, bytes))
          return make_os_error(ErrorKind::Write, "REPLACE", redo_record_path(file_.path()), "write", err);
        return {};
      },
      "REPLACE");
  if (!s) return s;
  // Set only once the record stands under its final name; a failure above returns without touching
  // the flag.
  redo_pending_ = true;
  return {};
}

// Goes over the whole table when `records` is null. The list is not kept in the redo record, and a
// redo passes none, so it must name every record the write would change, or the redo would change
// more. A restore follows its own list instead. The first failure ends the pass, with the earlier
// records already changed.
Status DbfTable::apply_bulk_write(const BulkWrite& w, const std::vector<uint32_t>* records) {
  // A proposal holds few distinct rates: the last match field read, and
  // what it gave, are remembered.
  std::string last_match(1, '\0');  // no field holds this: the first read looks
  std::optional<std::string_view> last_value;
  auto value_of = [&](uint32_t recno) -> std::optional<std::string_view> {
    if (w.kind != BulkWrite::Kind::ByNumber) return bulk_value(w, recno);
    // Asked for each record before the remembered value is used. bulk_value() gives nothing for a
    // deleted record that is skipped; if that were remembered, the next record with the same match
    // field would be passed over too.
    if (recno < 1 || recno > count_ || (w.skip_deleted && deleted(recno))) return std::nullopt;
    const std::string_view match = field_bytes(recno, w.match);
    if (match != last_match) {
      last_match.assign(match);
      last_value = bulk_value(w, recno);
    }
    return last_value;
  };
  auto one = [&](uint32_t recno) -> Status {
    const std::optional<std::string_view> value = value_of(recno);
    // A record that already holds the value is not written, so a redo writes only where the
    // interrupted pass had not come.
    if (!value || field_bytes(recno, w.target) == *value) return {};
    return put_encoded(recno, w.target, *value);
  };
  if (w.kind == BulkWrite::Kind::Restore) {
    // Walks the list directly, since bulk_value() would search it from the start for each record.
    for (const RecordValue& v : w.restore) {
      if (v.recno < 1 || v.recno > count_ || field_bytes(v.recno, w.target) == v.bytes) continue;
      if (Status s = put_encoded(v.recno, w.target, v.bytes); !s) return s;
    }
    return {};
  }
  if (records) {
    for (uint32_t r : *records)
      if (Status s = one(r); !s) return s;
    return {};
  }
  for (uint32_t r = 1; r <= count_; ++r)
    if (Status s = one(r); !s) return s;
  return {};
}

// Returns `found` untouched when no table is open or no record waits, Completed when the write was
// done again, and Damaged or Mismatch when the record was put aside. A failure to rename, write or
// make durable comes back as an error.
Result<InterruptedWrite> DbfTable::complete_interrupted_write(const std::tm& today) {
  InterruptedWrite found;
  if (!file_.is_open()) return found;
  const std::string path = redo_record_path(file_.path());
  // A record cut short under its temporary name never took the name: the
  // write it was to announce had not begun.
  platform::remove_stale_temp_files(path);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return found;

  // Keeps the record's bytes but frees its name, so the next open does not meet it again. For a
  // table X.DBF, a second damaged record ends up as X.DBF.refaz-danificado-2.
  auto keep_aside = [&](InterruptedWrite::Outcome outcome, std::string reason) -> Result<InterruptedWrite> {
    const char* suffix = outcome == InterruptedWrite::Outcome::Damaged ? "-danificado" : "-nao-confere";
    const std::string aside = rename_aside(path, path + suffix);
    if (aside.empty())
      return make_os_error(ErrorKind::Create, "DBUSEAREA", path, "rename the redo record aside", errno);
    platform::sync_folder_of(path);
    found.outcome = outcome;
    found.kept_as = platform::base_name(aside);
    found.reason = std::move(reason);
    return found;
  };

  std::string bytes;
  {
    platform::OpenedFile f = platform::open_regular_file(path, O_RDONLY, platform::Links::Refuse);
    if (!f.ok()) return keep_aside(InterruptedWrite::Outcome::Damaged, std::string("cannot be read: ") + f.what);
    struct stat fst {};
    // The size is tested before the buffer is made, so a huge file under this name is put aside
    // without taking memory for it.
    if (::fstat(f.fd, &fst) != 0 || static_cast<uint64_t>(fst.st_size) > kMostRecordBytes) {
      ::close(f.fd);
      return keep_aside(InterruptedWrite::Outcome::Damaged, "too large to be a redo record");
    }
    bytes.resize(static_cast<size_t>(fst.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::pread(f.fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
      // A signal only repeats the read. An end or an error stops the loop, and the shortened bytes
      // then fail in decode_redo_record().
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    ::close(f.fd);
    bytes.resize(got);
  }
  std::string damage;
  std::optional<RedoRecord> record = decode_redo_record(bytes, damage);
  if (!record) return keep_aside(InterruptedWrite::Outcome::Damaged, damage);

  // The table must be the one the record was written for, as it was left.
  // Its date is not compared: the write's commit, or a redo's, may have
  // stamped another day before the kill.
  const TableIdentity now = identity();
  const TableIdentity& then = record->identity;
  std::string differs;
  // The first difference becomes the reason given. Fields are compared last, once size, count and
  // header agree.
  if (now.file_size != then.file_size)
    differs = "table size " + std::to_string(now.file_size) + ", record for " + std::to_string(then.file_size);
  else if (now.record_count != then.record_count)
    differs = "record count " + std::to_string(now.record_count) + ", record for " + std::to_string(then.record_count);
  else if (now.header_length != then.header_length || now.record_length != then.record_length ||
           now.header_crc != then.header_crc)
    differs = "the table's header differs";
  else
    differs = check_redo_fields(*record, *this);
  if (!differs.empty()) return keep_aside(InterruptedWrite::Outcome::Mismatch, differs);

  writing_ = "DBUSEAREA";
  redo_pending_ = true;
  // On failure the record stays for the next open, whatever a later close
  // of this table manages to write.
  if (Status s = apply_bulk_write(record->write); !s) {
    redo_pending_ = false;
    return s.error();
  }
  if (Status s = make_durable(today); !s) {
    redo_pending_ = false;
    return s.error();
  }
  // Reached only after make_durable() has succeeded, so Completed means that the redone fields are
  // on the disk.
  found.outcome = InterruptedWrite::Outcome::Completed;
  return found;
}

}  // namespace lb::table
