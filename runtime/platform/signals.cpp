/*
 * Installs SIG_DFL for SIGCHLD through a zeroed sigaction, so no flags stay set.
 */
#include "runtime/platform/signals.h"

#include <signal.h>

namespace lb::platform {

void reset_inherited_signals() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGCHLD, &dfl, nullptr);
}

}  // namespace lb::platform
