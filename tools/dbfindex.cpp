// dbfindex: builds an NTX index of a table through a work area, for a key
// that joins character fields, as the program's index builds do.
//
//   dbfindex TABLE KEY OUT
//
// KEY joins field names with "+" ("composicao+orcamento"; letter case and
// blanks around the names do not matter) and is stored in the index as
// given. OUT names the index as the program's index driver does: ".ntx" is
// added to a name without an extension, a name with one is used as it is
// ("compi" and "compi.ntx" give compi.ntx, "x.NTX" stays x.NTX). An existing
// index of that name
// in any letter case is replaced. Every record is indexed, deleted ones
// included. The index is written under a temporary name and renamed over the
// old one, so a failure leaves a previous index as it was. The table is
// opened exclusively, as the program opens it. Exit status: 0 done, 1 an
// error (the message names the file and the cause), 2 a usage problem.

#include <iostream>
#include <string>
#include <string_view>

#include "runtime/core/settings.h"
#include "runtime/core/status.h"
#include "runtime/table/work_area.h"

namespace {

// A path's folder ("." when it names none) and its last name.
struct PathParts {
  std::string dir;
  std::string name;
};
PathParts split_path(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {".", std::string(path)};
  return {slash == 0 ? std::string("/") : std::string(path.substr(0, slash)), std::string(path.substr(slash + 1))};
}

int fail(const lb::Error& e) {
  std::cerr << "dbfindex: " << e.message() << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: dbfindex TABLE KEY OUT\n";
    return 2;
  }
  const std::string expression = argv[2];
  const PathParts table_parts = split_path(argv[1]);
  const std::string& table_dir = table_parts.dir;
  const std::string& table_name = table_parts.name;
  const PathParts index_parts = split_path(argv[3]);
  const std::string& index_dir = index_parts.dir;
  const std::string& index_name = index_parts.name;
  if (table_name.empty() || index_name.empty()) {
    std::cerr << "usage: dbfindex TABLE KEY OUT\n";
    return 2;
  }

  lb::Settings settings;
  lb::table::WorkArea area(settings, nullptr);
  if (auto s = area.use(table_name, table_dir); !s) return fail(s.error());
  if (area.neterr()) {
    std::cerr << "dbfindex: " << argv[1] << " is in use by another program\n";
    return 1;
  }
  if (auto s = area.create_index(index_name, expression, index_dir); !s) return fail(s.error());
  const lb::table::NtxIndex* index = area.controlling();
  const size_t keys = index ? index->size() : 0;
  const int key_size = index ? index->key_size() : 0;
  if (auto s = area.close(); !s) return fail(s.error());
  std::cout << index_dir << "/" << index_name << ": " << keys << " keys of " << key_size << " bytes\n";
  return 0;
}
