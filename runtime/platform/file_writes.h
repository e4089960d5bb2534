// Writing files safely: a whole buffer despite short and interrupted writes,
// a sync, and a file replaced atomically (temporary name, sync, rename,
// folder sync); every writer of the program goes through these.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "runtime/core/status.h"
#include "runtime/platform/exclusive_file.h"

namespace lb::platform {

// Writes all of `bytes` at the descriptor's file position, going on after
// interrupted and partial writes. 0, or the errno of the failure (ENOSPC for
// a write that writes nothing).
int write_whole(int fd, std::string_view bytes);
// The same at `offset` (pwrite), leaving the file position alone.
int write_whole_at(int fd, std::string_view bytes, uint64_t offset);
// fsync: 0 or errno.
int sync_file(int fd);
// Makes a rename or a new name in the folder holding `path` durable. A folder
// that cannot be synced is passed over: the file's own sync holds its data.
void sync_folder_of(const std::string& path);

// Removes the file at `path` and makes the removal durable (folder synced).
// 0, or the errno of the unlink (ENOENT: there was none).
int remove_file_durably(const std::string& path);
// Removes the temporary files of `path` that a killed run left behind (see
// replace_file), as replace_file does before it makes a new one.
void remove_stale_temp_files(const std::string& path);

// Gives the file at `from` the name `to` with no moment at which `to` names
// neither the old file nor the new one whole, through a power cut too:
// `from` is synced, then renamed over `to`, and the folder is synced. Other
// entries matching `to` in another letter case (older copies) are removed
// only afterwards, so one whole file always answers to the name. A large
// file replaced is freed by a thread of its own. 0, or the errno of what failed (EISDIR for a folder
// under the name), with nothing renamed.
int hand_over_file(const std::string& from, const std::string& to);

// Writes the contents of a new file on `fd` (positioned at 0); an error ends
// the replacement.
using FileWriter = std::function<Status(int fd)>;

// Replaces the file at `path` whole: `write` fills a new file created beside
// it (its own fresh name, never following a symbolic link), which is synced
// and then renamed over `path` (a link named `path` is itself replaced), and
// the folder is synced. On any failure, an exception thrown by `write`
// included, the temporary file is removed and `path` is left as it was.
// Temporary files of `path` that a run killed meanwhile left behind
// ("<name>.<pid>-<hex>.tmp" of a process that no longer runs, held by
// nobody, never a link) are removed first. Errors: Create (the file cannot
// be made or put in place) and Write (writing or syncing), each with errno,
// or write's own.
Status replace_file(const std::string& path, const FileWriter& write, const std::string& operation);

// As replace_file, for files that programs hold exclusively while they use
// them (see ExclusiveFile): the file now named `path` is first taken
// exclusively, so that one another holder has is refused with InUse and left
// untouched; the new file is locked before it takes the name and comes back
// held, so no other program can take it in between.
Result<ExclusiveFile> replace_held_file(const std::string& path, const FileWriter& write, const std::string& operation);

// For tests: makes write_whole / write_whole_at (Write), sync_file (Sync),
// the creation of replace_file's temporary file (Create) or its rename over
// the old file (Rename) fail with `err`,
// `count` times, after `skip` calls that succeed; a failing write writes its
// first `written` bytes first (a write cut short). With FaultThread::This
// only the calls of the thread that injects the fault count (other threads,
// an index build's, write meanwhile).
enum class FileFault { Write, Sync, Create, Rename };
enum class FaultThread { Any, This };
void inject_file_fault(FileFault fault, int err, int count = 1, int skip = 0, size_t written = 0,
                       FaultThread thread = FaultThread::Any);
void clear_file_faults();
// For tests: the write after `skip` writes that succeed writes its first
// `written` bytes and the process then ends at once (_exit with
// kCutExitStatus), as a kill in the middle of that write leaves the file.
inline constexpr int kCutExitStatus = 86;
void inject_cut_and_end(int skip, size_t written);
// For tests: each write, sync, rename and removal made here is told, in
// order, as "write NAME OFFSET SIZE", "sync NAME", "rename FROM TO",
// "sync-folder FOLDER", "remove NAME" (base names; a temporary name as
// "NAME.tmp"); empty: none.
void set_file_trace(std::function<void(const std::string& event)> trace);

}  // namespace lb::platform
