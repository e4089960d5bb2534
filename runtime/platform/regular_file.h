// Opening a file of the folder that the program did not create itself:
// never waiting (a FIFO or a device under a working file's name is opened
// non-blocking and refused), only a regular file, and, for a file the program
// writes, never through a symbolic link.
#pragma once

#include <string>

namespace lb::platform {

enum class Links { Follow, Refuse };

struct OpenedFile {
  int fd = -1;                // open, blocking mode again, close-on-exec; -1 on failure
  int err = 0;                // errno of a failed open: ELOOP for a refused link, ENXIO for a file not regular
  const char* what = "";      // what failed, for the error's detail
  bool refused_link = false;  // the name is a symbolic link (Links::Refuse)
  bool ok() const { return fd >= 0; }
};

// Opens `path` with `flags` (O_RDONLY, O_WRONLY or O_RDWR, O_CREAT allowed;
// never O_TRUNC: truncate once the file is known to be regular). A folder
// fails with EISDIR; a FIFO, socket or device with "not a regular file";
// with Links::Refuse, a symbolic link with "a symbolic link, not followed".
OpenedFile open_regular_file(const std::string& path, int flags, Links links, int mode = 0666);

}  // namespace lb::platform
