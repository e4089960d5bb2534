// mkproposal: writes a proposal table (the agency's budget file) from a small
// CSV, or synthesises a realistic one, through the table engine.
//
//   mkproposal OUT.DBF CSV|--generate N [--orcamento W] [--nordem W] [--unidade W]
//              [--quantidade W,D] [--valor W,D] [--bdi W,D] [--bdin W,D]
//              [--extra NAME:TYPE:WIDTH[,DEC]]... [--seed S] [--rates N]
//
// A generated table's budgets take their BDI rate from a list of five
// (25.00, 22.50, 30.00, 27.35, 18.00); --rates N uses only the first N.
//
// The CSV has a header line and the columns ORCAMENTO, NORDEM, COMPOSICAO,
// UNIDADE, QUANTIDADE, VALOR, BDI, BDIN, then one column per --extra field.
// A leading column named "deleted" marks rows to be deleted when it holds "*"
// (or 1, x, y, yes, true); without that column, a row whose first cell starts
// with "*" is marked deleted and the "*" is dropped. Cells may be quoted with
// double quotes ("" inside a quoted cell is one quote). OUT must not exist.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "runtime/core/status.h"
#include "runtime/core/value.h"
#include "runtime/table/dbf_codec.h"
#include "runtime/table/dbf_table.h"
#include "runtime/text/format.h"
namespace {

struct FieldSpec {
  std::string name;
  char type = 'C';
  int width = 1;
  int decimals = 0;
};

struct Row {
  bool deleted = false;
  std::vector<std::string> cells;  // one per field, in field order
};

struct Options {
  std::string out;
  std::string csv;
  long generate = -1;
  uint64_t seed = 1;
  int rates = 5;
  std::vector<FieldSpec> fields;
};

int usage() {
  std::cerr << "usage: mkproposal OUT.DBF CSV|--generate N [--orcamento W] [--nordem W] [--unidade W]\n"
               "                  [--quantidade W,D] [--valor W,D] [--bdi W,D] [--bdin W,D]\n"
               "                  [--extra NAME:TYPE:WIDTH[,DEC]]... [--seed S] [--rates N]\n";
  return 2;
}

// "W" or "W,D" into width and decimals.
bool parse_width(const std::string& text, int& width, int& decimals) {
  char* end = nullptr;
  errno = 0;
  long w = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || w < 1 || w > 254) return false;
  long d = 0;
  if (*end == ',') {
    const char* start = end + 1;
    d = std::strtol(start, &end, 10);
    if (end == start || d < 0 || d > 15) return false;
  }
  if (*end != '\0') return false;
  width = static_cast<int>(w);
  decimals = static_cast<int>(d);
  return true;
}

// NAME:TYPE:WIDTH[,DEC]
std::optional<FieldSpec> parse_extra(const std::string& text) {
  const size_t a = text.find(':');
  const size_t b = a == std::string::npos ? a : text.find(':', a + 1);
  if (b == std::string::npos || b != a + 2) return std::nullopt;
  FieldSpec f;
  f.name = text.substr(0, a);
  for (char& c : f.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(text[a + 1])));
  if (!parse_width(text.substr(b + 1), f.width, f.decimals)) return std::nullopt;
  return f;
}

std::vector<std::string> split_csv_line(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      cells.push_back(cell);
      cell.clear();
    } else {
      cell += c;
    }
  }
  cells.push_back(cell);
  return cells;
}

bool marks_deleted(std::string cell) {
  for (char& c : cell) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return cell == "*" || cell == "1" || cell == "x" || cell == "y" || cell == "yes" || cell == "true" || cell == "s" ||
         cell == "sim";
}

// Deterministic pseudo-random numbers (splitmix64), so that a seed always
// gives the same table.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n-1
  uint64_t below(uint64_t n) { return next() % n; }

 private:
  uint64_t state_;
};

// The composition code of pool entry i: "NN.NNN.NNNN-N", a check digit last.
std::string composition_code(uint64_t i) {
  const unsigned category = static_cast<unsigned>(i % 25) + 1;
  const unsigned group = static_cast<unsigned>((i / 25) % 1000);
  const unsigned item = static_cast<unsigned>((i / 25000) % 10000);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02u.%03u.%04u", category, group, item);
  unsigned sum = 0;
  for (const char* p = buf; *p; ++p)
    if (*p >= '0' && *p <= '9') sum += static_cast<unsigned>(*p - '0');
  std::string code = buf;
  code += '-';
  code += static_cast<char>('0' + sum % 10);
  return code;
}

std::string money_text(uint64_t cents) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llu.%02llu", static_cast<unsigned long long>(cents / 100),
                static_cast<unsigned long long>(cents % 100));
  return buf;
}

// `count` budget lines spread over several budgets: each budget numbers its
// lines 0001, 0002, ...; compositions come from a shared pool so that one
// code recurs across budgets (with one price per code, or unpriced); each
// budget has one agency BDI rate, with a few lines at a second rate; about one
// line in two hundred is marked deleted. Budget numbers (a letter and
// digits) and line numbers fill the widths of their fields.
// `value` in decimal, with leading zeros to `digits` characters.
std::string zero_padded(uint64_t value, int digits) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < digits) text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
  return text;
}

std::vector<Row> generate_rows(long count, uint64_t seed, int rates, const std::vector<FieldSpec>& fields) {
  static const char* const kUnits[] = {"M2", "M3", "UN", "KG", "M", "H", "VB", "T"};
  static const char* const kRates[] = {"25.00", "22.50", "30.00", "27.35", "18.00"};
  const int orcamento_digits = std::min(fields[0].width - 1, 18), nordem_digits = std::min(fields[1].width, 18);
  auto power_of_ten = [](int n) {
    unsigned long long p = 1;
    while (n-- > 0) p *= 10;
    return p;
  };
  Random rnd(seed);
  const long budgets = std::max<long>(3, (count + 4999) / 5000);
  const uint64_t pool = std::max<uint64_t>(10, static_cast<uint64_t>(count) / 4);
  std::vector<Row> rows;
  rows.reserve(static_cast<size_t>(std::max<long>(count, 0)));
  const long per_budget = (count + budgets - 1) / budgets;
  for (long i = 0; i < count; ++i) {
    const long budget = i / per_budget;
    const long line = i % per_budget + 1;
    std::string orc(1, static_cast<char>('A' + budget % 26));
    if (orcamento_digits > 0)
      orc += zero_padded(static_cast<uint64_t>(12305 + budget / 26) % power_of_ten(orcamento_digits), orcamento_digits);
    std::string nordem = zero_padded(static_cast<uint64_t>(line) % power_of_ten(nordem_digits), nordem_digits);
    const uint64_t comp = rnd.below(pool);
    Random by_code(comp * 7919 + seed);
    const uint64_t price = by_code.below(10) == 0 ? 0 : 1 + by_code.below(250000);
    const uint64_t quantity = 1 + rnd.below(999999);
    const char* rate = kRates[budget % rates];
    if (rnd.below(40) == 0) rate = kRates[(budget + 1) % rates];
    Row row;
    row.deleted = rnd.below(200) == 0;
    row.cells = {orc,  nordem, composition_code(comp), kUnits[comp % 8], money_text(quantity), money_text(price),
                 rate, "0.00"};
    row.cells.resize(fields.size());
    rows.push_back(std::move(row));
  }
  return rows;
}

Options parse_options(int argc, char** argv, bool& ok) {
  Options o;
  ok = false;
  FieldSpec orcamento{"ORCAMENTO", 'C', 6, 0}, nordem{"NORDEM", 'C', 4, 0}, composicao{"COMPOSICAO", 'C', 13, 0},
      unidade{"UNIDADE", 'C', 6, 0}, quantidade{"QUANTIDADE", 'N', 14, 2}, valor{"VALOR", 'N', 14, 2},
      bdi{"BDI", 'N', 6, 2}, bdin{"BDIN", 'N', 6, 2};
  std::vector<FieldSpec> extras;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    auto width_option = [&](FieldSpec& f, bool numeric) {
      const auto v = value();
      int w = 0, d = 0;
      if (!v || !parse_width(*v, w, d) || (!numeric && d != 0)) {
        std::cerr << "mkproposal: bad width for " << arg << "\n";
        return false;
      }
      f.width = w;
      f.decimals = d;
      return true;
    };
    if (arg == "--orcamento") {
      if (!width_option(orcamento, false)) return o;
    } else if (arg == "--nordem") {
      if (!width_option(nordem, false)) return o;
    } else if (arg == "--unidade") {
      if (!width_option(unidade, false)) return o;
    } else if (arg == "--quantidade") {
      if (!width_option(quantidade, true)) return o;
    } else if (arg == "--valor") {
      if (!width_option(valor, true)) return o;
    } else if (arg == "--bdi") {
      if (!width_option(bdi, true)) return o;
    } else if (arg == "--bdin") {
      if (!width_option(bdin, true)) return o;
    } else if (arg == "--extra") {
      const auto v = value();
      const auto f = v ? parse_extra(*v) : std::nullopt;
      if (!f) {
        std::cerr << "mkproposal: --extra wants NAME:TYPE:WIDTH[,DEC]\n";
        return o;
      }
      extras.push_back(*f);
    } else if (arg == "--generate") {
      const auto v = value();
      char* end = nullptr;
      o.generate = v ? std::strtol(v->c_str(), &end, 10) : -1;
      if (!v || *end != '\0' || o.generate < 0) {
        std::cerr << "mkproposal: --generate wants a record count\n";
        return o;
      }
    } else if (arg == "--rates") {
      const auto v = value();
      o.rates = v ? std::atoi(v->c_str()) : 0;
      if (o.rates < 1 || o.rates > 5) {
        std::cerr << "mkproposal: --rates wants 1 to 5\n";
        return o;
      }
    } else if (arg == "--seed") {
      const auto v = value();
      if (!v) return o;
      o.seed = std::strtoull(v->c_str(), nullptr, 10);
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
      std::cerr << "mkproposal: unknown option " << arg << "\n";
      return o;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != (o.generate >= 0 ? 1u : 2u)) return o;
  o.out = positional[0];
  if (o.generate < 0) o.csv = positional[1];
  o.fields = {orcamento, nordem, composicao, unidade, quantidade, valor, bdi, bdin};
  o.fields.insert(o.fields.end(), extras.begin(), extras.end());
  ok = true;
  return o;
}

// Reads the CSV rows; the header names the columns, which must be the fields
// in order (letter case ignored), optionally after a "deleted" column.
bool read_csv(const std::string& path, const std::vector<FieldSpec>& fields, std::vector<Row>& rows) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "mkproposal: " << path << ": " << std::strerror(errno) << "\n";
    return false;
  }
  std::string line;
  if (!std::getline(in, line)) {
    std::cerr << "mkproposal: " << path << ": no header line\n";
    return false;
  }
  auto strip_cr = [](std::string& s) {
    if (!s.empty() && s.back() == '\r') s.pop_back();
  };
  strip_cr(line);
  std::vector<std::string> header = split_csv_line(line);
  for (auto& h : header)
    for (char& c : h) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const bool flag_column = !header.empty() && header[0] == "DELETED";
  if (flag_column) header.erase(header.begin());
  if (header.size() != fields.size()) {
    std::cerr << "mkproposal: " << path << ": the header has " << header.size() << " columns, the table "
              << fields.size() << " fields\n";
    return false;
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    if (header[i] != fields[i].name) {
      std::cerr << "mkproposal: " << path << ": column " << i + 1 << " is " << header[i] << ", expected "
                << fields[i].name << "\n";
      return false;
    }
  }
  long number = 1;
  while (std::getline(in, line)) {
    ++number;
    strip_cr(line);
    if (line.empty()) continue;
    Row row;
    row.cells = split_csv_line(line);
    if (flag_column) {
      row.deleted = marks_deleted(row.cells[0]);
      row.cells.erase(row.cells.begin());
    } else if (!row.cells[0].empty() && row.cells[0][0] == '*') {
      row.deleted = true;
      row.cells[0].erase(0, 1);
    }
    if (row.cells.size() != fields.size()) {
      std::cerr << "mkproposal: " << path << ":" << number << ": " << row.cells.size() << " cells, expected "
                << fields.size() << "\n";
      return false;
    }
    rows.push_back(std::move(row));
  }
  return true;
}

std::vector<lb::table::DbfField> table_fields(const std::vector<FieldSpec>& specs) {
  std::vector<lb::table::DbfField> fields;
  for (const auto& s : specs) {
    lb::table::DbfField f;
    f.name = s.name;
    f.type = static_cast<lb::table::FieldType>(s.type);
    f.width = s.width;
    f.decimals = s.decimals;
    fields.push_back(f);
  }
  return fields;
}

// The value a CSV cell gives a field; an empty cell is a blank value. False
// (with `why`) when the text does not fit the field's type.
bool cell_value(const lb::table::DbfField& f, const std::string& cell, lb::Value& out, std::string& why) {
  using lb::table::FieldType;
  switch (f.type) {
    case FieldType::Character:
      out = cell;
      return true;
    case FieldType::Numeric: {
      double v = 0;
      if (!lb::table::dbf::parse_number(cell, v)) {
        why = "not a number";
        return false;
      }
      out = lb::Number{v, f.width, f.decimals};
      return true;
    }
    case FieldType::Logical:
      if (cell.empty()) {
        out = false;
        return true;
      }
      if (std::strchr("TtYySs", cell[0]) == nullptr && std::strchr("FfNn", cell[0]) == nullptr) {
        why = "not a logical value";
        return false;
      }
      out = std::strchr("TtYySs", cell[0]) != nullptr;
      return true;
    case FieldType::Date: {
      if (cell.empty()) {
        out = lb::Date{};
        return true;
      }
      int y = 0, m = 0, d = 0;
      char tail = 0;
      if (cell.size() != 8 || std::sscanf(cell.c_str(), "%4d%2d%2d%c", &y, &m, &d, &tail) != 3) {
        why = "not a date YYYYMMDD";
        return false;
      }
      out = lb::text::date_from_ymd(y, m, d);
      if (std::get<lb::Date>(out).julian == 0) {
        why = "no such day";
        return false;
      }
      return true;
    }
    case FieldType::Memo:
      why = "memo fields cannot be written";
      return false;
  }
  return false;
}

std::tm local_today() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  ::localtime_r(&now, &t);
  return t;
}

// Records appended at once when a table is generated.
constexpr size_t kBlock = 65536;

int fail(const lb::Error& e) {
  std::cerr << "mkproposal: " << e.message() << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool ok = false;
  const Options o = parse_options(argc, argv, ok);
  if (!ok) return usage();
  struct stat st {};
  if (::stat(o.out.c_str(), &st) == 0) {
    std::cerr << "mkproposal: " << o.out << " exists already\n";
    return 1;
  }
  std::vector<Row> rows;
  if (o.generate >= 0) {
    rows = generate_rows(o.generate, o.seed, o.rates, o.fields);
  } else if (!read_csv(o.csv, o.fields, rows)) {
    return 1;
  }

  const std::tm today = local_today();
  auto created = lb::table::DbfTable::create(o.out, table_fields(o.fields), today, "MKPROPOSAL");
  if (!created) return fail(created.error());
  lb::table::DbfTable& table = *created;

  std::vector<lb::Value> values(table.fields().size());
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t i = 0; i < values.size(); ++i) {
      std::string why;
      bool fits = cell_value(table.fields()[i], rows[r].cells[i], values[i], why);
      if (fits) {
        // Checked here so that the message can name the row and the field.
        auto encoded = lb::table::dbf::encode_value(table.fields()[i], values[i]);
        if (!encoded) {
          why = encoded.error().detail.empty() ? lb::error_kind_name(encoded.error().kind) : encoded.error().detail;
          fits = false;
        }
      }
      if (!fits) {
        std::cerr << "mkproposal: row " << r + 1 << ", field " << table.fields()[i].name << " (\"" << rows[r].cells[i]
                  << "\"): " << why << "\n";
        (void)table.close(today);  // the file is removed next
        ::unlink(o.out.c_str());
        return 1;
      }
    }
    // A CSV is appended record by record; a generated table, which may be
    // large, in blocks of blank records that are then filled in.
    lb::Result<uint32_t> recno = 0u;
    if (o.generate < 0) {
      recno = table.append(values);
    } else {
      if (r % kBlock == 0) {
        const auto block = static_cast<uint32_t>(std::min(rows.size() - r, kBlock));
        if (auto first = table.append_blank(block); !first) recno = first;
      }
      if (recno) recno = static_cast<uint32_t>(r + 1);
      for (size_t i = 0; recno && i < values.size(); ++i)
        if (auto s = table.put(*recno, static_cast<int>(i), values[i]); !s) recno = s.error();
    }
    if (recno && rows[r].deleted) {
      if (auto s = table.set_deleted(*recno, true); !s) recno = s.error();
    }
    if (!recno) {
      (void)table.close(today);  // the file is removed next
      ::unlink(o.out.c_str());
      return fail(recno.error());
    }
  }
  if (auto s = table.close(today); !s) return fail(s.error());
  return 0;
}
