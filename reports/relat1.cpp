#include "reports/relat1.h"

#include <algorithm>
#include <cassert>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "data/description_field.h"
#include "data/money.h"
#include "reports/cent_sum.h"
#include "reports/listing_pdf.h"
#include "reports/listing_xlsx.h"
#include "reports/print_output.h"
#include "reports/proposal_fields.h"
#include "reports/report_dialogue.h"
#include "runtime/core/scope_exit.h"
#include "runtime/device/print_head.h"
#include "runtime/form/get.h"
#include "runtime/form/read.h"
#include "runtime/platform/parallel_scan.h"
#include "runtime/text/format.h"
#include "runtime/text/numeric_picture.h"

namespace lb::reports {
namespace {

constexpr std::string_view kRule =
    "-----------------------------------------------------------------------------------";
constexpr std::string_view kTitle = "LISTAGEM DE ORCAMENTOS           ANEXO D           pag:";
constexpr std::string_view kColumns =
    "SEQ  COMPOSICAO   UNID     QUANTIDADE     BDI             PRECO               TOTAL";
constexpr int kPageFull = 62;

// The listing is written a block of records at a time, in three steps, so
// that the formatting runs on several threads and only what depends on
// everything before it stays on this one:
// - what each record shows (its numbers, its line total, whether it opens a
//   budget or a category) is read on several threads;
// - the record loop runs here over the block, in index order, following the
//   print row, the page number and the running totals, and reading the
//   clock for each page header;
// - the block's bytes are formatted on several threads, each part running
//   the same record loop from the block's start, writing from its first
//   record on; the parts are then written in order. A block is queued for
//   formatting before the one before it is waited for, so that the threads
//   go from one block to the next without sleeping.
constexpr size_t kBlockRecords = 10240;
constexpr size_t kPerPart = 1024;
constexpr unsigned kReadThreads = 4;
constexpr unsigned kFormatThreads = 8;
// The bytes a record's rows take, with room for a share of the headers and
// totals; a part that needs more grows.
constexpr size_t kBytesPerRecord = 320;

// Whether a record opens a budget or a category, against the record before
// it in index order, and whether its total has no exact cents. The first
// record of the listing opens neither: the running budget and category
// start as its own.
enum : uint8_t { kNewBudget = 1, kNewCategory = 2, kWideTotal = 4 };

bool same_category(std::string_view a, std::string_view b) {
  return a.substr(0, 2) == b.substr(0, 2);
}

// The numbers a line shows.
struct LineValues {
  double QUANTIDADE, BDIN, VALOR, TOTALCBDI;
  double TOTALSBDI, VALORBDI;  // for the spreadsheet's columns
};

// Where the listing stands between two records: the print row, the page
// number and the running totals of the category, the budget and the listing.
struct Layout {
  int LIN = 64;
  int PAG = 1;
  CentSum T1, T2, T3;
};

// Records in index order and what the record loop and the lines need of
// them; where the listing and the head stood before the first; the date of
// each of its page headers; its bytes.
struct Block {
  std::vector<uint32_t> records;
  uint32_t previous = 0;  // the record before the first, 0 for the listing's first
  std::vector<uint8_t> breaks;
  std::vector<int64_t> cents;  // the line total's cents, unless kWideTotal
  std::vector<LineValues> values;
  std::vector<Unreadable> unreadable;  // one for each part that read them
  Layout start;
  device::HeadPosition head;
  std::vector<int32_t> dates;  // Julian day of each header
  std::vector<std::string> bytes;
};

// The state the listing's routines share: the table's fields and the
// compiled templates of the value columns.
struct Listing {
  Runtime& rt;
  ProposalFields& fields;
  ListingSheets* sheets = nullptr;  // the spreadsheet fed by the same record loop, when one is made
  int description = -1;              // the description field, for the spreadsheet
  std::string date_format = rt.settings.date_format;
  text::NumericPicture quantity{"@E ##,###,###.##"};
  text::NumericPicture rate{"@E ###.##"};
  text::NumericPicture money{"@E ###,###,###,###,###.##"};
};

// The next records of the index, up to kBlockRecords; none at end of file.
void take_block(Runtime& rt, Block& block, uint32_t previous) {
  block.records.clear();
  block.previous = previous;
  rt.tables.area().take_records(block.records, kBlockRecords);
  if (rt.interrupted()) rt.check_interrupt();
}

// Starts reading what the block's records show on the pool's threads.
platform::PartPool::Job start_reading(platform::PartPool& pool, const Listing& l, Block& block) {
  const size_t n = block.records.size();
  const unsigned count = platform::parts_for(n, kPerPart, kReadThreads);
  block.breaks.resize(n);
  block.cents.resize(n);
  block.values.resize(n);
  block.unreadable.assign(count, {});
  return pool.start(count, [&l, &block, count](unsigned p) {
    const ProposalFields& f = l.fields;
    const FieldSet& fs = f.fields();
    const std::vector<uint32_t>& records = block.records;
    Unreadable& unreadable = block.unreadable[p];
    const platform::PartRange range = platform::part_range(records.size(), count, p);
    for (size_t i = range.first; i < range.last; ++i) {
      const uint32_t recno = records[i];
      LineValues& v = block.values[i];
      v.QUANTIDADE = f.number_at(recno, fs.quantidade, unreadable);
      v.BDIN = f.number_at(recno, fs.bdin, unreadable);
      v.VALOR = f.number_at(recno, fs.valor, unreadable);
      const data::LineTotal line = data::line_total(v.VALOR, v.QUANTIDADE, v.BDIN);
      v.TOTALCBDI = line.total;
      v.TOTALSBDI = line.sem_bdi;
      v.VALORBDI = line.bdi;
      uint8_t breaks = CentSum::in_cents(v.TOTALCBDI, block.cents[i]) ? 0 : kWideTotal;
      if (const uint32_t before = i > 0 ? records[i - 1] : block.previous; before != 0) {
        if (f.text_at(recno, fs.orcamento) != f.text_at(before, fs.orcamento)) breaks |= kNewBudget;
        if (!same_category(f.text_at(before, fs.composicao), f.text_at(recno, fs.composicao))) breaks |= kNewCategory;
      }
      block.breaks[i] = breaks;
    }
  });
}

enum class Total { Category, Budget, Grand };

// CABECALHO: the page header on rows 1 to 7, for record `i` of the block
// (whose budget number it shows); LIN becomes 8 and PAG counts up.
template <class Pages>
void CABECALHO(Layout& at, Pages& pages, size_t i) {
  pages.header(at.PAG, i);
  at.LIN = 8;
  at.PAG += 1;
}

// The record loop over records [first, last) of the block: the breaks, the
// headers, the totals and the lines, each handed to `pages` in the order
// the pages take them.
template <class Pages>
void lay_out(const Block& block, size_t first, size_t last, Layout& at, Pages& pages) {
  for (size_t i = first; i < last; ++i) {
    const uint8_t breaks = block.breaks[i];
    if (at.LIN >= kPageFull) CABECALHO(at, pages, i);
    if (breaks & kNewBudget) {
      at.LIN += 1;
      pages.total(Total::Category, at.LIN, at.T1);
      at.LIN += 1;
      pages.total(Total::Budget, at.LIN, at.T2);
      at.T1 = {};
      at.T2 = {};
      CABECALHO(at, pages, i);
    } else if (breaks & kNewCategory) {
      at.LIN += 1;
      if (at.LIN >= kPageFull) CABECALHO(at, pages, i);
      pages.total(Total::Category, at.LIN, at.T1);
      at.LIN += 2;
      at.T1 = {};
    }
    pages.line(at.LIN, i);
    if (breaks & kWideTotal) {
      const double TOTALCBDI = block.values[i].TOTALCBDI;
      at.T1.add(TOTALCBDI);
      at.T2.add(TOTALCBDI);
      at.T3.add(TOTALCBDI);
    } else {
      const int64_t cents = block.cents[i];
      at.T1.add_cents(cents);
      at.T2.add_cents(cents);
      at.T3.add_cents(cents);
    }
    at.LIN += 1;
    pages.next_record();
  }
}

// At end of file, the closing totals; a header here shows blanks for the
// budget number.
template <class Pages>
void lay_out_end(Layout& at, Pages& pages) {
  constexpr size_t kNoRecord = SIZE_MAX;
  at.LIN += 1;
  if (at.LIN >= kPageFull) CABECALHO(at, pages, kNoRecord);
  pages.total(Total::Category, at.LIN, at.T1);
  at.LIN += 2;
  if (at.LIN >= kPageFull) CABECALHO(at, pages, kNoRecord);
  pages.total(Total::Budget, at.LIN, at.T2);
  at.LIN += 2;
  if (at.LIN >= kPageFull) CABECALHO(at, pages, kNoRecord);
  pages.total(Total::Grand, at.LIN, at.T3);
}

// Pages that are only followed: where the head stands after each row, and
// the headers counted. It restates where PageWriter leaves the head (a
// header ends after the column titles, a row or total after its last
// column); debug builds check at the end of each part that the two agree.
class FollowedPages {
 public:
  FollowedPages(const Listing& l, device::HeadPosition head) : head_(head), end_col_(74 + l.money.width()) {}
  void header(int, size_t) {
    head_ = {7, 1 + static_cast<int>(kColumns.size())};
    ++headers_;
  }
  void total(Total, int row, const CentSum&) { head_ = {row, end_col_}; }
  void line(int row, size_t) { head_ = {row, end_col_}; }
  void next_record() {}
  const device::HeadPosition& head() const { return head_; }
  size_t headers() const { return headers_; }

 private:
  device::HeadPosition head_;
  int end_col_;
  size_t headers_ = 0;
};

// The record loop as it runs here: the clock read for each header, the stop
// signal checked after each record.
class ClockedPages : public FollowedPages {
 public:
  ClockedPages(const Listing& l, device::HeadPosition head, std::vector<int32_t>& dates)
      : FollowedPages(l, head), rt_(l.rt), dates_(dates) {}
  void header(int page, size_t i) {
    dates_.push_back(static_cast<int32_t>(text::date_from_tm(rt_.clock.local_now()).julian));
    FollowedPages::header(page, i);
  }
  void next_record() {
    if (rt_.interrupted()) rt_.check_interrupt();
  }

 private:
  Runtime& rt_;
  std::vector<int32_t>& dates_;
};

// Pages written as bytes, as device output would write them from a head
// position on, straight into `out`, which grows as needed.
class PageWriter {
 public:
  // `block` gives the records, their values and the headers' dates, from
  // header `first_header` on.
  PageWriter(const Listing& l, const Block& block, size_t first_header, device::HeadPosition head, std::string& out)
      : l_(l), block_(block), header_(first_header), head_(head), out_(out) {
    const FieldSet& fs = l.fields.fields();
    const auto& fields = l.fields.table().fields();
    for (int field : {fs.orcamento, fs.nordem, fs.composicao, fs.unidade})
      widest_ += static_cast<size_t>(fields[static_cast<size_t>(field)].width);
    at_ = out_.size();
  }
  ~PageWriter() { out_.resize(at_); }

  void header(int page, size_t i) {
    const ProposalFields& f = l_.fields;
    const int32_t julian = block_.dates[header_++];
    if (julian != date_.julian || date_text_.empty()) {
      date_.julian = julian;
      date_text_ = text::dtoc(date_, l_.date_format);
    }
    begin(date_text_.size());
    say(1, 2, kRule);
    say(2, 2, "DATA : ");
    out(date_text_);
    say(3, 2, kTitle);
    out(text::str(page, 3, 0));
    say(4, 2, kRule);
    say(5, 2, "NUMERO DO ORCAMENTO: ");
    out(i < block_.records.size() ? f.text_at(block_.records[i], f.fields().orcamento) : f.orcamento());
    say(7, 1, kColumns);
    end();
  }

  void total(Total kind, int row, const CentSum& sum) {
    begin(0);
    say(row, 47, kind == Total::Category ? "TOTAL CATEGORIA  :" : kind == Total::Budget ? "TOTAL ORCAM.:" : "TOTAL GERAL :");
    number(row, 74, sum.value(), l_.money);
    end();
  }

  // Column by column from left to right, with TOTALCBDI (TRUNCAR of price
  // times quantity, plus its BDI) in the last.
  void line(int row, size_t i) {
    const ProposalFields& f = l_.fields;
    const FieldSet& fs = f.fields();
    const uint32_t recno = block_.records[i];
    const LineValues& v = block_.values[i];
    begin(0);
    say(row, 1, f.text_at(recno, fs.nordem));
    say(row, 5, f.text_at(recno, fs.composicao));
    say(row, 19, f.text_at(recno, fs.unidade));
    number(row, 25, v.QUANTIDADE, l_.quantity);
    number(row, 40, v.BDIN, l_.rate);
    number(row, 47, v.VALOR, l_.money);
    number(row, 74, v.TOTALCBDI, l_.money);
    end();
  }

  void next_record() {}
  const device::HeadPosition& head() const { return head_; }

 private:
  // Room for any row or header: seven head moves within a page, the texts
  // and values, and `more`.
  void begin(size_t more) {
    const size_t n = 7 * (2 + 2 * 66 + 80) + 512 + widest_ + more;
    // Grown a step at a time: the bytes are taken as they are given room.
    if (out_.size() - at_ < n) out_.resize(at_ + n + (size_t{1} << 14));
    p_ = out_.data() + at_;
  }
  void end() { at_ = static_cast<size_t>(p_ - out_.data()); }

  void pos(int row, int col) {
    // A head move beyond the page (a row far down) is made room for as it comes.
    if (row > 66 || row < 0) {
      end();
      begin(device::head_move_room(head_, row, col));
    }
    p_ = device::move_head(head_, row, col, p_);
  }
  void out(std::string_view text) {
    std::memcpy(p_, text.data(), text.size());
    p_ += text.size();
    head_.col += static_cast<int>(text.size());
  }
  void say(int row, int col, std::string_view text) {
    pos(row, col);
    out(text);
  }
  void number(int row, int col, double value, const text::NumericPicture& picture) {
    pos(row, col);
    picture.format(value, p_);
    p_ += picture.width();
    head_.col += picture.width();
  }

  const Listing& l_;
  const Block& block_;
  size_t header_;
  device::HeadPosition head_;
  std::string& out_;
  size_t at_ = 0;      // the bytes written so far
  char* p_ = nullptr;  // where the next byte goes
  size_t widest_ = 0;  // the character fields a row can show, together
  Date date_;
  std::string date_text_;
};

// The pages as the spreadsheet takes them: each line and each total of
// the record loop, in its order, with the listing's own amounts.
class SheetPages {
 public:
  SheetPages(const Listing& l, const Block* block) : l_(l), block_(block) {}
  void header(int, size_t) {}
  void total(Total kind, int, const CentSum& sum) {
    ListingSheets& s = *l_.sheets;
    if (kind == Total::Category) s.category_total(sum);
    if (kind == Total::Budget) s.budget_total(sum);
    if (kind == Total::Grand) s.grand_total(sum);
  }
  void line(int, size_t i) {
    const ProposalFields& f = l_.fields;
    const FieldSet& fs = f.fields();
    const uint32_t recno = block_->records[i];
    const LineValues& v = block_->values[i];
    SheetLine line{f.text_at(recno, fs.orcamento),
                   f.text_at(recno, fs.nordem),
                   f.text_at(recno, fs.composicao),
                   l_.description >= 0 ? f.text_at(recno, l_.description) : std::string_view(),
                   f.text_at(recno, fs.unidade),
                   v.QUANTIDADE,
                   v.BDIN,
                   v.VALOR,
                   v.TOTALSBDI,
                   v.VALORBDI,
                   v.TOTALCBDI};
    l_.sheets->line(line);
  }
  void next_record() {}

 private:
  const Listing& l_;
  const Block* block_;
};

// Starts formatting the block's bytes on the pool's threads: each part runs
// the record loop from the block's start, following the pages up to its
// first record and writing them from there.
platform::PartPool::Job start_formatting(platform::PartPool& pool, const Listing& l, Block& block) {
  const size_t n = block.records.size();
  const unsigned count = platform::parts_for(n, kPerPart, kFormatThreads);
  block.bytes.resize(count);
  // Room taken here, where it is given back to the system when the listing
  // ends: a buffer grown by a thread of the pool would stay in that thread's
  // share of the allocator.
  for (unsigned p = 0; p < count; ++p) {
    const platform::PartRange range = platform::part_range(n, count, p);
    std::string& out = block.bytes[p];
    const size_t room = (range.last - range.first) * kBytesPerRecord;
    if (out.capacity() < room) out.reserve(room);
  }
  return pool.start(count, [&l, &block, count](unsigned p) {
    const auto [first, last] = platform::part_range(block.records.size(), count, p);
    Layout at = block.start;
    FollowedPages before(l, block.head);
    lay_out(block, 0, first, at, before);
    std::string& out = block.bytes[p];
    out.clear();
    PageWriter writer(l, block, before.headers(), before.head(), out);
    lay_out(block, first, last, at, writer);
#ifndef NDEBUG
    // The pages followed to the part's end stand where the written ones do.
    Layout followed_at = block.start;
    FollowedPages followed(l, block.head);
    lay_out(block, 0, last, followed_at, followed);
    assert(followed.head().row == writer.head().row && followed.head().col == writer.head().col);
#endif
  });
}

void write_listing(Listing& l) {
  device::Device& dev = l.rt.device;
  Layout at;
  device::HeadPosition head = dev.head();

  // Three blocks at once: one is read while the one before goes through the
  // record loop; that one is then queued for formatting behind the one
  // before it, which is written once formatted. The pools, dropped before
  // the blocks, wait for the parts they run.
  constexpr size_t kRing = 3;
  Block blocks[kRing];
  platform::PartPool reading(kReadThreads), formatting(kFormatThreads);
  // The spreadsheet's rows, on a thread of their own, block after block in
  // the listing's order; a block is taken anew only once they are written.
  platform::PartPool sheeting(1);
  platform::PartPool::Job sheeted[kRing];
  auto feed_sheet = [&](size_t b) {
    if (!l.sheets) return;
    Block& block = blocks[b];
    sheeted[b] = sheeting.start(1, [&l, &block](unsigned) {
      Layout at = block.start;
      SheetPages pages(l, &block);
      lay_out(block, 0, block.records.size(), at, pages);
    });
  };
  auto sheet_done = [&](size_t b) {
    if (sheeted[b]) sheeting.wait(sheeted[b]);
    sheeted[b] = {};
  };
  auto next = [](size_t b) { return (b + 1) % kRing; };
  platform::PartPool::Job read;
  struct Formatted {
    Block* block = nullptr;
    platform::PartPool::Job job;
    device::HeadPosition head;  // after the block
  } formatted;
  std::vector<std::string> spare;  // strings back from the print file, for a block's bytes
  auto write_formatted = [&] {
    if (!formatted.block) return;
    formatting.wait(formatted.job);
    dev.out_parts(formatted.block->bytes, formatted.head);
    spare.swap(formatted.block->bytes);
    formatted = {};
  };

  take_block(l.rt, blocks[0], 0);
  if (!blocks[0].records.empty()) read = start_reading(reading, l, blocks[0]);
  for (size_t b = 0; !blocks[b].records.empty(); b = next(b)) {
    Block& block = blocks[b];
    Block& following = blocks[next(b)];
    sheet_done(next(b));
    take_block(l.rt, following, block.records.back());
    reading.wait(read);
    if (!following.records.empty()) read = start_reading(reading, l, following);
    for (const Unreadable& u : block.unreadable) l.fields.add_unreadable(u);
    block.start = at;
    block.head = head;
    block.dates.clear();
    ClockedPages pages(l, head, block.dates);
    lay_out(block, 0, block.records.size(), at, pages);
    head = pages.head();
    feed_sheet(b);
    block.bytes.swap(spare);
    const platform::PartPool::Job job = start_formatting(formatting, l, block);
    write_formatted();
    formatted = {&block, job, head};
  }
  write_formatted();

  Block end;
  end.start = at;
  end.head = head;
  ClockedPages pages(l, head, end.dates);
  lay_out_end(at, pages);
  if (l.sheets) {
    // The last blocks' rows are waited for here, so a failure of theirs
    // (no memory) ends the listing instead of leaving rows out of the book.
    for (size_t b = 0; b < kRing; ++b) sheet_done(b);
    sheeting.wait(sheeting.start(1, [&l, &end](unsigned) {
      Layout again = end.start;
      SheetPages sheet(l, nullptr);
      lay_out_end(again, sheet);
    }));
  }
  std::vector<std::string> bytes(1);
  {
    Layout again = end.start;
    PageWriter writer(l, end, 0, end.head, bytes[0]);
    lay_out_end(again, writer);
  }
  dev.out_parts(bytes, pages.head());
}

// Steps 8 and 9 of the dialogue: true when the user answered S (or s).
bool confirmed(Runtime& rt) {
  std::string CONF = " ";
  rt.device.say(20, 3, "Imprime <S> p/continuar...");
  form::GetList gets;
  gets.add(rt, 20, 30, form::ref(CONF, "CONF"), "!");
  form::read_modal(rt, gets, "RELAT1");
  gets.kill();
  return CONF == "S";
}

}  // namespace

void RELAT1(Runtime& rt) {
  std::string ORC;
  if (!open_report_proposal(rt, "RELAT1", &ORC) || !index_report_proposal(rt)) return;
  show_price_gaps(rt, 11, 10);
  if (!confirmed(rt)) {
    clear_report_areas(rt);
    return;
  }
  ProposalFields fields(rt, "RELATORIO");
  if (!fields.ok()) {
    clear_report_areas(rt);
    return;
  }
  const std::string NOMEPROG = "relat1";
  if (ESCOLHEIMP(rt, NOMEPROG)) {
    // On every way out (a stop signal, Quit, no memory) the console setting
    // is on again, as after the listing.
    const ScopeExit console_on([&] { rt.settings.console = true; });
    // A listing that does not reach CRIAWORD leaves no half print file and
    // the device back on the screen.
    ScopeExit discard([&] { discard_print_file(rt, NOMEPROG); });
    Listing listing{rt, fields};
    prepare_listing_pdf();
    std::optional<ListingSheets> sheets;
    if (pdf_wanted()) {
      listing.description = data::description_field(fields.table().fields());
      sheets.emplace(ListingSheets::Setup{ORC, document_creator(rt), listing.description >= 0});
      listing.sheets = &*sheets;
    }
    write_listing(listing);
    std::function<Status(std::string & name)> spreadsheet;
    if (sheets) {
      spreadsheet = [&](std::string& xlsx) {
        // Put together on a thread of its own, so that a stop signal meanwhile
        // is seen: the file is then made all the same, but takes no name.
        sheets->set_created(rt.clock.local_now());
        std::atomic<bool> cancelled{rt.interrupted()};
        std::future<Status> made = platform::start_job(
            [&] { return LISTAGEM_XLSX(*sheets, ORC, [&] { return cancelled.load(); }, xlsx); });
        // A long wait (the zip of a large listing takes seconds) is told on row 20.
        const auto told_after = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
        bool told = false;
        while (made.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
          if (rt.interrupted()) cancelled = true;
          if (!told && std::chrono::steady_clock::now() >= told_after) {
            told = true;
            rt.device.say(20, 34, "Gerando planilha " + listing_xlsx_name(ORC) + "...");
            rt.console.refresh();
          }
        }
        if (told) rt.console.clear(20, 34, 20, 75);
        return made.get();
      };
    }
    // CRIAWORD closes the print file itself, on every way out.
    discard.release();
    CRIAWORD(rt, NOMEPROG, ORC, spreadsheet);
    if (const std::string notice = unreadable_notice(fields.unreadable()); !notice.empty()) report_notice(rt, notice);
  }
  clear_report_areas(rt);
  (void)rt.tables.close_all();  // the report changed nothing; the main loop reports close errors
  rt.tables.select(1);
  rt.settings.console = true;
}

}  // namespace lb::reports
