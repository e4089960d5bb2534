/*
 * Turns sorted index entries into NTX pages, and checks and unpacks such pages. The encoder works
 * out the entry counts of every level first, which fixes each page's number and the root's offset,
 * so leaves can be laid out by several threads. Pages buffers the output, and one shared stop flag
 * ends the work once a write fails. The decoder validates the header, then walks the tree from the
 * root, checking a page as it is entered and an entry as it is emitted.
 */
#include "runtime/table/ntx_codec.h"

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cstdio>
#include <cstring>

#include "runtime/core/little_endian.h"
#include "runtime/platform/parallel_scan.h"

namespace lb::table::ntx {
namespace {

Error argument(std::string detail) {
  return make_error(ErrorKind::Argument, {}, {}, std::move(detail), Allowed::QuitOnly);
}

Error corrupt(std::string detail) {
  return make_error(ErrorKind::Corrupt, {}, {}, std::move(detail), Allowed::QuitOnly);
}

std::string at(size_t offset) {
  return "page at offset " + std::to_string(offset);
}

bool printable(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u <= 0x7E;
  });
}

// Page entry counts of one tree level holding `entries` entries, with one
// separator promoted between neighbouring pages: as few pages as possible,
// all full but the last two, which share the rest evenly so that both hold
// at least half a page.
std::vector<uint32_t> level_counts(size_t entries, uint32_t m) {
  // For m = 50, 120 entries need (120 + 51) / 51 = 3 pages; two entries go up as separators, and
  // the 118 left are laid out as 50, 34 and 34. No entries still give one page, with a count of 0,
  // which becomes the empty root.
  size_t pages = (entries + 1 + m) / (m + 1);  // ceil((entries + 1) / (m + 1))
  size_t in_pages = entries - (pages - 1);
  std::vector<uint32_t> counts(pages, m);
  if (pages == 1) {
    counts[0] = static_cast<uint32_t>(in_pages);
  } else {
    // The lower bound holds because the rounding gives entries >= (pages - 1) * (m + 1). As m is
    // even, halving even the smallest rest leaves each page m / 2. With 51 entries and m = 50,
    // both pages get 25.
    size_t rest = in_pages - (pages - 2) * m;  // m <= rest <= 2m
    counts[pages - 2] = static_cast<uint32_t>((rest + 1) / 2);
    counts[pages - 1] = static_cast<uint32_t>(rest / 2);
  }
  return counts;
}

// Pages are filled in a small reused buffer and handed on in batches,
// each with the file offset of its first page.
class Pages {
 public:
  // write and stopped are kept by reference and must outlive this object; pages only sizes the
  // buffer.
  Pages(const PageWriter& write, std::atomic<bool>& stopped, size_t first_page, size_t pages)
      : write_(write),
        stopped_(stopped),
        next_(first_page),
        buffer_(std::min(kBatch, std::max<size_t>(pages, 1)) * kPageSize) {}
  // The last partial batch goes out here, so a failed write may show in stopped only after the
  // object has gone.
  ~Pages() { flush(); }
  // The returned page is zeroed, which supplies every field the callers leave unwritten. It stays
  // usable until the next add(), which may flush and reuse the buffer.
  char* add() {
    if (used_ * kPageSize == buffer_.size()) flush();
    char* p = buffer_.data() + used_++ * kPageSize;
    std::memset(p, 0, kPageSize);
    return p;
  }
  void flush() {
    if (used_ && !stopped_ && !write_(next_ * kPageSize, std::string_view(buffer_.data(), used_ * kPageSize)))
      stopped_ = true;
    // The page number moves on even when the write was skipped or failed, so it keeps matching the
    // pages laid out.
    next_ += used_;
    used_ = 0;
  }

 private:
  static constexpr size_t kBatch = 128;
  const PageWriter& write_;
  std::atomic<bool>& stopped_;
  size_t next_;  // page number of the buffer's first page
  size_t used_ = 0;
  std::vector<char> buffer_;
};

}  // namespace

int max_items_for(int key_size) {
  // A page holds a 2-byte count, m + 1 slots of 2 bytes and m + 1 items of key_size + 8 bytes,
  // hence 1022 / (key_size + 10) for m + 1. The extra slot and item carry the right-most child.
  // For a 23-byte key, 1022 / 33 is 30, less 1 is 29, made even 28.
  int m = 1022 / (key_size + 10) - 1;
  return m - (m % 2);
}

// All argument checks come before the first write, so an argument error leaves the output
// untouched, while a stopped encoding may have written part of it. Key order is the caller's duty
// and is not checked here.
Status encode_ntx_at(std::string_view expression, int key_size, int decimals, const NtxEntries& entries, unsigned parts,
                     const PageWriter& write) {
  if (key_size < 1 || key_size > kMaxKeySize)
    return argument("key size " + std::to_string(key_size) + " is outside 1..256");
  if (decimals < 0 || decimals > key_size)
    return argument("key decimals " + std::to_string(decimals) + " do not fit the key");
  // The size must stay below 256 because the zeroed header supplies the closing 0x00 after the
  // copied bytes.
  if (expression.empty() || expression.size() >= kExpressionSize || !printable(expression))
    return argument("key expression must be 1 to 255 printable ASCII characters");
  const size_t count = entries.count;
  const uint32_t* const recnos = entries.recnos;
  // Rejecting 0 here also keeps recnos[e] - 1 from wrapping when it is used to find a key.
  for (size_t i = 0; i < count; ++i)
    if (recnos[i] == 0) return argument("record number 0 at entry " + std::to_string(i));
  const uint32_t m = static_cast<uint32_t>(max_items_for(key_size));
  const size_t k = static_cast<size_t>(key_size);
  const size_t item_size = k + 8;
  const size_t first_item = first_item_offset(static_cast<int>(m));
  const KeyColumns* const columns = entries.place == KeyPlace::kInColumns ? entries.columns : nullptr;
  if (entries.place == KeyPlace::kInColumns && (!columns || columns->key_size() != k))
    return argument("the key columns do not make keys of the key size");
  // Where entry e's key, or with columns its record's block, lies.
  auto key_of = [&](size_t e) {
    if (columns) return columns->block(recnos[e] - 1);
    return entries.keys + (entries.place == KeyPlace::kInEntryOrder ? e : recnos[e] - 1) * k;
  };
  auto copy_key = [&](char* to, size_t e) {
    if (columns)
      columns->copy(recnos[e] - 1, to);
    else
      std::memcpy(to, key_of(e), k);
  };

  // Shape, bottom-up: level 0 holds the leaves; each level above holds the
  // separators promoted from the level below; the top level is the root.
  // Pages are numbered level by level in the order they are laid out.
  std::vector<std::vector<uint32_t>> levels;
  // With m = 28, 5006 entries make 173 leaves, whose 172 separators fill 6 pages, whose 5
  // separators fit one root: 180 tree pages on three levels.
  levels.push_back(level_counts(count, m));
  while (levels.back().size() > 1) levels.push_back(level_counts(levels.back().size() - 1, m));
  size_t total_pages = 0;
  for (const auto& l : levels) total_pages += l.size();
  // The header is page 0, so the highest offset stored is total_pages * kPageSize; this check is
  // what lets the casts to uint32_t below keep their value.
  if ((total_pages + 1) * kPageSize > 0xFFFFFFFFull) return argument("too many entries for 32-bit page offsets");

  std::atomic<bool> stopped{false};
  // Starts a tree page of n entries with every slot laid out fresh; gives its first item.
  auto start_page = [&](Pages& pages, uint32_t n) {
    // Slots are filled for all m + 1 positions, not just those in use. For a 19-byte key m is 34,
    // the first item starts at 2 + 2 * 35 = 72 and the last at 72 + 34 * 27 = 990, ending at 1017.
    char* p = pages.add();
    le::put_u16(p, n);
    for (uint32_t i = 0; i <= m; ++i) le::put_u16(p + 2 + 2 * i, static_cast<uint32_t>(first_item + i * item_size));
    return p + first_item;
  };
  auto put_entry = [&](char* item, uint32_t child, size_t e) {
    le::put_u32(item, child);
    le::put_u32(item + 4, recnos[e]);
    copy_key(item + 8, e);
  };

  {
    // The enclosing block ends the life of this object and so writes the header before any leaf,
    // which a sink that only appends relies on.
    Pages header(write, stopped, 0, 1);
    char* h = header.add();
    le::put_u16(h + kSignatureAt, kSignature);
    le::put_u16(h + kVersionAt, 1);
    le::put_u32(h + kRootAt, static_cast<uint32_t>(total_pages * kPageSize));
    le::put_u32(h + kFreeAt, 0);
    le::put_u16(h + kItemSizeAt, static_cast<uint32_t>(item_size));
    le::put_u16(h + kKeySizeAt, static_cast<uint32_t>(k));
    le::put_u16(h + kDecimalsAt, static_cast<uint32_t>(decimals));
    le::put_u16(h + kMaxItemsAt, m);
    le::put_u16(h + kHalfPageAt, m / 2);
    std::memcpy(h + kExpressionAt, expression.data(), expression.size());
  }

  // Leaves: consecutive runs of entries, one separator between neighbours.
  // Leaf j starts at entry first_entry[j]; the parts lay out runs of leaves.
  const auto& leaves = levels[0];
  std::vector<size_t> first_entry(leaves.size() + 1, 0);
  // The extra 1 steps over the separator after each leaf. With leaves of 25 and 25 for 51 entries,
  // the starts are 0 and 26, and entry 25 goes up to the level above.
  for (size_t j = 0; j < leaves.size(); ++j) first_entry[j + 1] = first_entry[j] + leaves[j] + 1;
  std::vector<size_t> separators;  // entry numbers promoted to the level above
  separators.reserve(leaves.size());
  for (size_t j = 0; j + 1 < leaves.size(); ++j) separators.push_back(first_entry[j] + leaves[j]);
  parts = std::clamp<unsigned>(parts, 1, static_cast<unsigned>(std::max<size_t>(leaves.size(), 1)));
  auto leaf_part = [&](unsigned part) {
    constexpr size_t kAhead = 16;
    // The bounds of neighbouring parts come from the same formula, so the runs meet with no gap or
    // overlap: 10 leaves in 4 parts split at 2, 5 and 7.
    const size_t j0 = leaves.size() * part / parts, j1 = leaves.size() * (part + 1) / parts;
    // Leaf j is page j + 1 whatever part lays it out, which makes the offsets independent of the
    // order in which parts run.
    Pages pages(write, stopped, 1 + j0, j1 - j0);
    for (size_t j = j0; j < j1 && !stopped; ++j) {
      char* item = start_page(pages, leaves[j]);
      size_t e = first_entry[j];
      for (uint32_t i = 0; i < leaves[j]; ++i, ++e, item += item_size) {
        // Keys placed by record number are read in no useful order: fetch ahead.
        if (e + kAhead < count) {
          const char* next = key_of(e + kAhead);
          __builtin_prefetch(next);
          __builtin_prefetch(next + (columns ? columns->stride : k) - 1);
        }
        // A child offset of 0 is what marks a leaf entry to decode_ntx.
        put_entry(item, 0, e);
      }
    }
  };
  if (parts > 1)
    platform::run_parts(parts, leaf_part);
  else
    leaf_part(0);
  // Branches: page j of a level takes counts[j] separators of the level below
  // and counts[j] + 1 children, the pages of the level below in order.
  {
    Pages pages(write, stopped, 1 + leaves.size(), total_pages - leaves.size());
    size_t below_first_page = 1;
    for (size_t lv = 1; lv < levels.size() && !stopped; ++lv) {
      const auto& counts = levels[lv];
      std::vector<size_t> promoted;
      promoted.reserve(counts.size());
      size_t pos = 0;  // index into separators, and into the pages below
      for (size_t j = 0; j < counts.size(); ++j) {
        char* item = start_page(pages, counts[j]);
        // One pos serves both lists because a page takes one child more than separators, and the
        // separator at that spot is promoted. If page 0 has 28 entries, it uses separators 0 to 27
        // and children 0 to 28; separator 28 goes up and page 1 starts at 29.
        for (uint32_t i = 0; i < counts[j]; ++i, ++pos, item += item_size)
          put_entry(item, static_cast<uint32_t>((below_first_page + pos) * kPageSize), separators[pos]);
        // Only the child field is set; the record number and key of this last item stay zero from
        // add().
        le::put_u32(item, static_cast<uint32_t>((below_first_page + pos) * kPageSize));  // right-most child
        if (j + 1 < counts.size()) promoted.push_back(separators[pos]);
        ++pos;
      }
      below_first_page += levels[lv - 1].size();
      separators = std::move(promoted);
    }
  }
  // Read only after the block above has closed, since the destructor's flush can be the write that
  // fails.
  if (stopped) {
    Error err;
    err.kind = ErrorKind::Write;
    err.detail = "the output was stopped";
    return err;
  }
  return {};
}

Status encode_ntx(std::string_view expression, int key_size, int decimals, const NtxEntries& entries,
                  const PageSink& sink) {
  // One part: the pages come in file order.
  return encode_ntx_at(expression, key_size, decimals, entries, 1,
                       [&](uint64_t, std::string_view pages) { return sink(pages); });
}

Result<std::string> encode_ntx(std::string_view expression, int key_size, int decimals, const char* keys,
                               const uint32_t* recnos, size_t count) {
  std::string image;
  Status s = encode_ntx(expression, key_size, decimals, NtxEntries{keys, recnos, count, KeyPlace::kInEntryOrder},
                        [&](std::string_view pages) {
                          image.append(pages);
                          return true;
                        });
  if (!s.ok()) return s.error();
  return image;
}

Result<NtxContents> decode_ntx(std::string_view image, std::optional<uint32_t> record_count) {
  const size_t size = image.size();
  if (size < 2 * kPageSize)
    return corrupt("file has " + std::to_string(size) + " bytes, less than a header and a root page");
  if (size % kPageSize) return corrupt("file size " + std::to_string(size) + " is not a whole number of pages");
  const char* const data = image.data();

  // Header.
  const uint32_t signature = le::get_u16(data + kSignatureAt);
  if (signature != kSignature && signature != kOldSignature) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%04X", signature);
    if ((signature & 0x0006) == 0x0006 && (signature & kConditionBit))
      return corrupt(std::string("signature word ") + hex +
                     ": the index has a condition and does not cover every record");
    return corrupt(std::string("signature word ") + hex + " is not an accepted index signature");
  }
  NtxContents out;
  const uint32_t k = le::get_u16(data + kKeySizeAt);
  if (k < 1 || k > static_cast<uint32_t>(kMaxKeySize))
    return corrupt("key size " + std::to_string(k) + " is outside 1..256");
  const uint32_t item_size = le::get_u16(data + kItemSizeAt);
  if (item_size != k + 8)
    return corrupt("item size " + std::to_string(item_size) + " is not key size " + std::to_string(k) + " + 8");
  const uint32_t decimals = le::get_u16(data + kDecimalsAt);
  if (decimals > k) return corrupt("key decimals " + std::to_string(decimals) + " exceed the key size");
  const uint32_t m = le::get_u16(data + kMaxItemsAt);
  if (m < 2) return corrupt("maximum of " + std::to_string(m) + " entries per page is below 2");
  const size_t first_item = first_item_offset(static_cast<int>(m));
  // The capacity is taken from the header rather than from max_items_for, so other values are
  // accepted if they fit. With 4-byte keys, m = 80 puts the first item at 164, and 81 items of 12
  // bytes would end at 1136, past 1024.
  if (first_item + (m + 1) * item_size > kPageSize)
    return corrupt("maximum of " + std::to_string(m) + " entries per page does not fit a page");
  const char* expr = data + kExpressionAt;
  const void* nul = std::memchr(expr, 0, kExpressionSize);
  if (!nul) return corrupt("key expression is not ended by 0x00 within 256 bytes");
  out.expression.assign(expr, static_cast<const char*>(nul));
  if (out.expression.empty()) return corrupt("key expression is empty");
  if (!printable(out.expression)) return corrupt("key expression holds non-printable bytes");
  const auto unique = static_cast<unsigned char>(data[kUniqueAt]);
  const auto descending = static_cast<unsigned char>(data[kDescendingAt]);
  if (unique > 1) return corrupt("unique flag byte " + std::to_string(unique) + " is neither 0 nor 1");
  if (descending == 1) return corrupt("descending index: only ascending indexes are supported");
  if (descending > 1) return corrupt("descending flag byte " + std::to_string(descending) + " is neither 0 nor 1");
  const size_t pages = size / kPageSize;
  // Offset 0 is the header and never a tree page, so it is refused here; where 0 means none, the
  // caller tests for that first.
  auto is_page = [&](uint32_t off) { return off % kPageSize == 0 && off >= kPageSize && off / kPageSize < pages; };
  const uint32_t root = le::get_u32(data + kRootAt);
  if (!is_page(root)) return corrupt("root offset " + std::to_string(root) + " is not a page of the file");
  const uint32_t free_page = le::get_u32(data + kFreeAt);
  if (free_page != 0 && !is_page(free_page))
    return corrupt("free page offset " + std::to_string(free_page) + " is not a page of the file");

  out.key_size = static_cast<int>(k);
  out.decimals = static_cast<int>(decimals);
  out.max_items = static_cast<int>(m);
  out.unique = unique == 1;
  // The keys cannot outnumber what the pages can hold.
  const size_t most = std::min<size_t>((pages - 1) * m, size / k);
  out.keys.reserve(std::min<size_t>(most * k, size));
  out.recnos.reserve(most);

  // Walk in key order with an explicit stack: for a page, child(i) then
  // entry i for every i < n, then child(n).
  struct Frame {
    const char* page;
    uint32_t offset;
    uint32_t n;
    uint32_t next;  // next slot to handle
    bool leaf;
  };
  std::vector<Frame> stack;
  stack.reserve(kMaxDepth);  // enter() refuses to go deeper, so frames never move
  std::vector<bool> seen(pages, false);
  std::bitset<kPageSize> slot_used;
  size_t leaf_depth = 0;
  const char* prev_key = nullptr;
  uint32_t prev_recno = 0;

  auto slot = [&](const Frame& f, uint32_t i) { return f.page + le::get_u16(f.page + 2 + 2 * i); };

  // Checks the page at `offset` (already range-checked) and pushes it.
  auto enter = [&](uint32_t offset) -> std::optional<Error> {
    const size_t depth = stack.size() + 1;
    if (depth > static_cast<size_t>(kMaxDepth))
      return corrupt("tree deeper than " + std::to_string(kMaxDepth) + " levels at " + at(offset));
    if (seen[offset / kPageSize]) return corrupt(at(offset) + " is reached twice (a loop or a shared page)");
    seen[offset / kPageSize] = true;
    Frame f{data + offset, offset, le::get_u16(data + offset), 0, true};
    // This has to precede the slot loop: with n at most m, the slots read up to index n lie before
    // the item area and inside the page.
    if (f.n > m)
      return corrupt(at(offset) + " holds " + std::to_string(f.n) + " entries, more than the maximum " +
                     std::to_string(m));
    slot_used.reset();
    uint32_t children = 0;
    for (uint32_t i = 0; i <= f.n; ++i) {
      const uint32_t s = le::get_u16(f.page + 2 + 2 * i);
      if (s < first_item || s + item_size > kPageSize)
        return corrupt(at(offset) + ": item " + std::to_string(i) + " offset " + std::to_string(s) +
                       " lies outside the item area");
      if (slot_used[s]) return corrupt(at(offset) + ": two items share offset " + std::to_string(s));
      slot_used[s] = true;
      const uint32_t child = le::get_u32(f.page + s);
      if (child == 0) continue;
      ++children;
      if (!is_page(child))
        return corrupt(at(offset) + ": item " + std::to_string(i) + " child offset " + std::to_string(child) +
                       " is not a page of the file");
    }
    // A branch has exactly n + 1 children, so a page with no entries but one child counts as a
    // branch.
    if (children != 0 && children != f.n + 1) return corrupt(at(offset) + " mixes leaf and branch items");
    f.leaf = children == 0;
    if (f.leaf) {
      if (leaf_depth == 0) leaf_depth = depth;
      if (leaf_depth != depth)
        return corrupt("leaves at different depths (" + std::to_string(leaf_depth) + " and " + std::to_string(depth) +
                       ", " + at(offset) + ")");
    }
    stack.push_back(f);
    return std::nullopt;
  };

  auto emit = [&](const Frame& f, uint32_t i) -> std::optional<Error> {
    const char* item = slot(f, i);
    const uint32_t recno = le::get_u32(item + 4);
    const char* key = item + 8;
    if (recno == 0) return corrupt(at(f.offset) + ": entry " + std::to_string(i) + " has record number 0");
    if (record_count && recno > *record_count)
      return corrupt(at(f.offset) + ": record number " + std::to_string(recno) + " is above the table's " +
                     std::to_string(*record_count) + " records");
    if (prev_key) {
      // Equal keys pass in a non-unique index without a look at their record numbers, so their
      // order is left to the writer.
      const int c = std::memcmp(prev_key, key, k);
      if (c > 0)
        return corrupt("keys out of order: record " + std::to_string(prev_recno) + " before record " +
                       std::to_string(recno) + " (" + at(f.offset) + ")");
      if (c == 0 && out.unique)
        return corrupt("unique index holds a key twice (records " + std::to_string(prev_recno) + " and " +
                       std::to_string(recno) + ")");
    }
    prev_key = key;
    prev_recno = recno;
    out.keys.insert(out.keys.end(), key, key + k);
    out.recnos.push_back(recno);
    return std::nullopt;
  };

  if (auto err = enter(root)) return *err;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.leaf) {
      for (uint32_t i = 0; i < f.n; ++i)
        if (auto err = emit(f, i)) return *err;
      stack.pop_back();
      continue;
    }
    // Branch: slot `next` is either a child still to walk (even step) or
    // the entry after a walked child (odd step).
    const uint32_t step = f.next++;
    const uint32_t i = step / 2;
    if (step % 2 == 0) {
      if (auto err = enter(le::get_u32(slot(f, i)))) return *err;  // f is not used after this
    } else if (i < f.n) {
      if (auto err = emit(f, i)) return *err;
    } else {
      stack.pop_back();
    }
  }
  out.depth = leaf_depth;
  return out;
}

}  // namespace lb::table::ntx
