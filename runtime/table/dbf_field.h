// The description of one field of a dBASE III table: name, type, width,
// decimals and where its bytes lie in a record.
#pragma once

#include <string>

namespace lb::table {

enum class FieldType : char {
  Character = 'C',
  Numeric = 'N',
  Date = 'D',
  Logical = 'L',
  Memo = 'M',  // read as its stored block number text; never written
};

struct DbfField {
  std::string name;  // upper case as stored; compared without regard to case
  FieldType type = FieldType::Character;
  int width = 1;     // bytes in the record
  int decimals = 0;  // numeric fields only
  int offset = 0;    // byte offset inside the record (byte 0 is the deletion flag)
};

}  // namespace lb::table
