// Saving variables to a memory-variable file of the current folder and
// restoring them from it (__MVSAVE, __MVRESTORE).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/status.h"
#include "runtime/memvar/mem_codec.h"
#include "runtime/memvar/var_store.h"

namespace lb::memvar {

// The file name the save and the restore use for `name`: the name itself when
// it has an extension, else the name with the default extension, ".MEM" when
// the name holds no lower-case letter and ".mem" otherwise ("CORES" gives
// "CORES.MEM"). Use it for the existence test too, so that all three agree.
std::string mem_file_name(std::string_view name);

// True when `name` matches the mask without regard to ASCII letter case:
// "*" stands for any run of characters, "?" for any one character.
bool mask_matches(std::string_view mask, std::string_view name);

// The records a save writes: the visible variables whose names match the
// mask (include) or do not match it (!include), values that a file can hold
// only, in descending byte order of the names.
NamedValues mem_selection(const VarStore& vars, std::string_view mask, bool include);

// __MVSAVE: writes the selection to mem_file_name(name) in the folder `dir`,
// matched there without regard to case. The bytes go to a temporary file
// that is flushed to disk and then renamed over the target, so the target is
// either the old file or the complete new one. Errors (operation "__MVSAVE",
// retry and default allowed): Create when the file cannot be made or put in
// place, Write when writing or flushing fails, Argument when the name names
// no file of the folder; each carries errno.
Status save_mem(const VarStore& vars, std::string_view name, std::string_view mask, bool include,
                const std::string& dir = ".");

struct RestoreReport {
  int restored = 0;                   // variables assigned
  std::vector<std::string> warnings;  // defects of the file passed over
};

// __MVRESTORE: reads mem_file_name(name) in `dir` and assigns every record it
// holds, whatever the name: an existing variable gets the new value, a new
// one becomes program-wide. Without `additive` every variable is released
// first. A damaged file is restored as far as it goes (see decode_mem);
// records without a name are passed over. Errors (operation "__MVRESTORE",
// retry and default allowed, nothing assigned): Open when the file is missing,
// not a regular file or not readable; Read when reading fails.
Result<RestoreReport> restore_mem(VarStore& vars, std::string_view name, bool additive, const std::string& dir = ".");

}  // namespace lb::memvar
