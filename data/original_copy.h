// The agency's file kept as it was handed over: before the program first
// writes to a proposal, a byte-for-byte copy is made beside it, and never
// written again.
#pragma once

#include <string>
#include <string_view>

#include "runtime/core/status.h"
#include "runtime/runtime.h"

namespace lb::data {

// "DA12305.DBF" gives "DA12305.ORIGINAL.DBF": the proposal file's name with
// ".ORIGINAL" before its extension.
std::string original_copy_name(std::string_view proposal_file);

// Copies the file at `from` to `to` whole: a new file beside `to` under a
// temporary name, written, synced and renamed to `to`, the folder synced
// (platform::replace_file). A read or write failure leaves `to` as it was
// (absent) and no temporary file; the error allows Retry and Default.
Status copy_file_safely(const std::string& from, const std::string& to);

enum class OriginalCopy {
  Kept,     // a copy was there already: nothing done
  Made,     // the copy was made now
  Without,  // it could not be made and the user went on without one (Default)
};

// Before the first write to the proposal open in the current work area,
// named `proposal_file` as the program built it: when no file of the copy's
// name exists in the current folder (letter case ignored), copies the table's
// file to it. A failure goes to the default error handler: Retry copies
// again, Default goes on without a copy, Quit ends the program before
// anything is written. Row 20 tells a copy made ("Original guardado em
// DA12305.ORIGINAL.DBF") at (20,3), without a wait.
OriginalCopy keep_original(Runtime& rt, std::string_view proposal_file);

}  // namespace lb::data
