// Small dBASE III images laid out byte by byte for the table tests, without
// going through the engine's own encoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lb::table::testing {

struct FieldSpec {
  std::string name;
  char type;
  int width;
  int decimals = 0;
};

// The fields of a proposal line, plus one the system never touches.
inline std::vector<FieldSpec> proposal_fields() {
  return {{"ORCAMENTO", 'C', 4}, {"NORDEM", 'C', 3},         {"COMPOSICAO", 'C', 13},
          {"UNIDADE", 'C', 2},   {"QUANTIDADE", 'N', 10, 2}, {"VALOR", 'N', 14, 2},
          {"BDI", 'N', 6, 2},    {"BDIN", 'N', 6, 2},        {"OBS", 'C', 5}};
}

// A table image: header (H = 32n + 33), records given as their field bytes
// already padded ("*" first for deleted ones is added through `deleted`), and
// the end mark.
inline std::string dbf_image(const std::vector<FieldSpec>& fields, const std::vector<std::string>& records,
                             const std::vector<bool>& deleted = {}, bool end_mark = true) {
  auto u16 = [](std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
  };
  int record_length = 1;
  for (const auto& f : fields) record_length += f.width;
  std::string b;
  b += '\x03';
  b += static_cast<char>(99);  // 1999-01-02
  b += '\x01';
  b += '\x02';
  u16(b, static_cast<uint32_t>(records.size()) & 0xFFFF);
  u16(b, static_cast<uint32_t>(records.size()) >> 16);
  u16(b, static_cast<uint32_t>(32 * fields.size() + 33));
  u16(b, static_cast<uint32_t>(record_length));
  b.append(20, '\0');
  for (const auto& f : fields) {
    std::string d(32, '\0');
    d.replace(0, f.name.size(), f.name);
    d[11] = f.type;
    d[16] = static_cast<char>(f.width);
    d[17] = static_cast<char>(f.decimals);
    b += d;
  }
  b += '\x0D';
  for (size_t i = 0; i < records.size(); ++i) {
    b += (i < deleted.size() && deleted[i]) ? '*' : ' ';
    std::string r = records[i];
    r.resize(static_cast<size_t>(record_length - 1), ' ');
    b += r;
  }
  if (end_mark) b += '\x1A';
  return b;
}

// One proposal record's field bytes: budget, order, composition, unit,
// quantity, price, BDI, BDIN, OBS, each padded to its width.
inline std::string proposal_record(const std::string& orcamento, const std::string& nordem,
                                   const std::string& composicao, const std::string& quantidade,
                                   const std::string& valor, const std::string& bdi, const std::string& bdin,
                                   const std::string& obs = "keep!") {
  auto left = [](std::string s, size_t w) {
    s.resize(w, ' ');
    return s;
  };
  auto right = [](const std::string& s, size_t w) { return std::string(w - s.size(), ' ') + s; };
  return left(orcamento, 4) + left(nordem, 3) + left(composicao, 13) + "m2" + right(quantidade, 10) + right(valor, 14) +
         right(bdi, 6) + right(bdin, 6) + left(obs, 5);
}

}  // namespace lb::table::testing
