// The NTX file image as bytes: a pure encoder that lays out a balanced tree
// from entries already in key order, and a strict decoder that checks a whole
// image and returns its entries in key order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/status.h"
#include "runtime/table/ntx_key_columns.h"

namespace lb::table::ntx {

inline constexpr size_t kPageSize = 1024;
inline constexpr int kMaxKeySize = 256;
inline constexpr size_t kExpressionSize = 256;  // header field, 0x00 included
inline constexpr int kMaxDepth = 32;            // deeper than any real index
inline constexpr uint16_t kSignature = 0x0006;
inline constexpr uint16_t kOldSignature = 0x0003;  // older writers
inline constexpr uint16_t kConditionBit = 0x0001;

// Header field offsets.
inline constexpr size_t kSignatureAt = 0;
inline constexpr size_t kVersionAt = 2;
inline constexpr size_t kRootAt = 4;
inline constexpr size_t kFreeAt = 8;
inline constexpr size_t kItemSizeAt = 12;
inline constexpr size_t kKeySizeAt = 14;
inline constexpr size_t kDecimalsAt = 16;
inline constexpr size_t kMaxItemsAt = 18;
inline constexpr size_t kHalfPageAt = 20;
inline constexpr size_t kExpressionAt = 22;
inline constexpr size_t kUniqueAt = 278;
inline constexpr size_t kDescendingAt = 280;

// Entries per page for a key of `key_size` bytes (1..kMaxKeySize):
// floor(1022 / (k + 10)) - 1, made even.
int max_items_for(int key_size);

// Offset, inside a page, of the first item for a page of `max_items` entries.
inline size_t first_item_offset(int max_items) {
  return 2 + 2 * (static_cast<size_t>(max_items) + 1);
}

// The entries of an index and what its header says about them.
struct NtxContents {
  std::string expression;
  int key_size = 0;
  int decimals = 0;
  int max_items = 0;
  bool unique = false;
  size_t depth = 0;              // levels from the root to the leaves
  std::vector<char> keys;        // size() * key_size bytes, in key order
  std::vector<uint32_t> recnos;  // parallel to the keys
  size_t size() const { return recnos.size(); }
};

// Where the encoder finds the key of entry i.
enum class KeyPlace {
  kInEntryOrder,    // at keys + i * key_size
  kByRecordNumber,  // at keys + (recnos[i] - 1) * key_size: a table's keys in record order
  kInColumns,       // item recnos[i] - 1 of *columns: read from a table's records
};

// Entries in key order (memcmp, then record number); the encoder does not
// reorder them.
struct NtxEntries {
  const char* keys = nullptr;
  const uint32_t* recnos = nullptr;
  size_t count = 0;
  KeyPlace place = KeyPlace::kInEntryOrder;
  const KeyColumns* columns = nullptr;  // for kInColumns, with keys left null
};

// Receives the file image from its start, whole pages at a time; returns
// false to stop the encoding.
using PageSink = std::function<bool(std::string_view pages)>;

// Encodes a complete index file and hands it to `sink`. The tree is built
// bottom-up with full pages, every entry once, branch entries real, all
// leaves at one depth and every non-root page at least half full; the root
// is the last page. No entries gives a header and one empty root page.
// Argument errors: key size outside 1..kMaxKeySize, decimals outside 0..k,
// an expression that is empty, longer than 255 bytes or not printable ASCII,
// a record number 0, or more pages than 32-bit offsets can reach. A sink
// that stops gives ErrorKind::Write.
Status encode_ntx(std::string_view expression, int key_size, int decimals, const NtxEntries& entries,
                  const PageSink& sink);

// Receives pages to be written at a file offset (a multiple of the page
// size); encode_ntx_at may call it from several threads at once, in no
// particular order. Returns false to stop the encoding.
using PageWriter = std::function<bool(uint64_t offset, std::string_view pages)>;

// encode_ntx with the leaves laid out in `parts` parts at once (1: all on
// the calling thread, in file order), each handing its pages to `write`.
Status encode_ntx_at(std::string_view expression, int key_size, int decimals, const NtxEntries& entries, unsigned parts,
                     const PageWriter& write);

// The same as one image: `count` entries, entry i being the key_size bytes at
// keys + i * key_size with record number recnos[i].
Result<std::string> encode_ntx(std::string_view expression, int key_size, int decimals, const char* keys,
                               const uint32_t* recnos, size_t count);

// Checks the whole image and returns its entries in key order. Every defect
// (size, header fields, page layout, offsets, loops, depth, uneven leaves,
// record number 0 or above `record_count` when given, keys out of order, a
// repeated key in a unique index) is ErrorKind::Corrupt with a detail naming
// it; a descending index or one with a condition is refused the same way.
// The error's operation and file are left empty for the caller to fill.
Result<NtxContents> decode_ntx(std::string_view image, std::optional<uint32_t> record_count = std::nullopt);

}  // namespace lb::table::ntx
