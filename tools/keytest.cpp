// keytest: shows, for every key pressed on this terminal, the bytes it sends
// and the key code the program's key decoder makes of them. For the user
// whose key "does nothing". Esc twice, or Ctrl+C, ends it. It speaks the
// command line's language (app/command_line_language.h).
#include <fcntl.h>
#include <libintl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/command_line_language.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/key_decoder.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/files.h"
#include "runtime/text/cp437.h"

namespace {

// The tty and its settings as found, for the restoring signal handler.
int g_fd = -1;
termios g_saved{};

// Runs at the normal end and inside the signal handler, so it uses only tcsetattr and the two
// globals. TCSAFLUSH drops unread input, so leftover key bytes do not reach the shell.
void restore() {
  if (g_fd >= 0) tcsetattr(g_fd, TCSAFLUSH, &g_saved);
}

// Restores the terminal first, then raises the signal again under its default action, so the
// parent still sees death by that signal.
void on_signal(int sig) {
  restore();
  signal(sig, SIG_DFL);
  raise(sig);
}

// Raw mode turns off output processing, so each "\n" needs its own "\r" or the next line would
// start below the end of this one.
void say(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  [[maybe_unused]] ssize_t n = write(g_fd, out.data(), out.size());
}

std::string describe_bytes(std::string_view bytes) {
  std::string hex, shown;
  char buf[8];
  // Unsigned, so that a byte from 0x80 up prints as two hex digits instead of a sign-extended
  // value. The bytes 1b 5b 41 are shown as "\e[A".
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02x ", c);
    hex += buf;
    if (c == 0x1b) {
      shown += "\\e";
    } else if (c < 0x20 || c == 0x7f) {
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      shown += buf;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return gettext("bytes: ") + hex + " \"" + shown + "\"\n";
}

std::string describe_key(int key) {
  std::string line = std::string("   -> ") + gettext("key ") + std::to_string(key) + "  " + lb::keys::key_name(key);
  // Only codes in the upper half of a byte get the character as well: key 130 adds "é".
  if (key >= 128 && key <= 255) {
    line += std::string("  (") + gettext("code page 437: ");
    line += lb::text::cp437_to_utf8(static_cast<uint8_t>(key));
    line += ")";
  }
  return line + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  const lb::app::CommandLineLanguage language(lb::app::catalogue_folder(lb::platform::program_folder()),
                                              std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
  // Its own name as it was started (lumbrave-keytest installed, keytest in the build), without the folder.
  const std::string name = argc > 0 && argv[0][0] != '\0' ? lb::platform::base_name(argv[0]) : "lumbrave-keytest";
  // Any argument ends the run here; a lone help option prints to stdout with status 0, anything
  // else to stderr with status 2.
  if (argc > 1) {
    const std::string arg = argv[1];
    const bool help = argc == 2 && (arg == "--help" || arg == "-h");
    std::string text = gettext(
        "usage: %s [-h | --help]\n"
        "Shows, for each key pressed, the bytes the terminal sends and the key code\n"
        "lumbrave makes of them. Esc twice or Ctrl+C ends it.\n");
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, name);
    std::fputs(text.c_str(), help ? stdout : stderr);
    return help ? 0 : 2;
  }
  // The terminal itself is opened, so the test works with stdin or stdout redirected.
  g_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (g_fd < 0 || tcgetattr(g_fd, &g_saved) != 0) {
    std::fprintf(stderr, "%s: %s%s\n", name.c_str(), gettext("no terminal to use: "), std::strerror(errno));
    return 2;
  }
  // Installed once g_saved is filled and before raw mode begins, so a signal at any later point
  // puts back valid settings.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGSEGV, SIGABRT}) signal(sig, on_signal);
  termios raw = g_saved;
  cfmakeraw(&raw);  // no signals either: Ctrl+C arrives here as a byte and ends the test
  tcsetattr(g_fd, TCSADRAIN, &raw);

  say(name + ": " + gettext("press keys to see what the program receives. Esc twice or Ctrl+C ends.") + "\n");
  lb::platform::RealClock clock;
  std::string delay_warning;
  lb::keys::KeyDecoder decoder(lb::keys::esc_delay_setting(std::getenv(lb::keys::kEscDelayVariable), delay_warning));
  if (!delay_warning.empty()) say(name + ": " + gettext("warning:") + " " + delay_warning + "\n");
  say(name + ": " + gettext("Esc delay ") + std::to_string(static_cast<int>(decoder.esc_delay() * 1000 + 0.5)) +
      " ms (" + lb::keys::kEscDelayVariable + ")\n");
  int escapes = 0;
  bool done = false;
  char buf[256];
  while (!done) {
    const auto hint = decoder.wait_hint(clock.monotonic());
    // Rounded up, since a wait cut short would wake before the decoder's deadline: 0.0243 s gives
    // 25 ms. Without a hint, -1 waits until input comes.
    const int ms = hint ? static_cast<int>(std::ceil(*hint * 1000)) : -1;
    pollfd p{g_fd, POLLIN, 0};
    const int r = poll(&p, 1, ms);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) break;
    const double now = clock.monotonic();
    // Input is tested before hangup, so bytes that arrive together with a hangup are still read
    // and shown.
    if (p.revents & POLLIN) {
      const ssize_t n = read(g_fd, buf, sizeof buf);
      if (n <= 0) break;
      const std::string_view bytes(buf, static_cast<size_t>(n));
      say(describe_bytes(bytes));
      // Matches only a read that is this single byte. It still goes to the decoder, so its key is
      // printed before the loop ends.
      if (bytes == "\x03") done = true;
      decoder.feed(bytes, now);
    } else if (p.revents & (POLLHUP | POLLERR)) {
      break;
    }
    // Also runs after a timeout with no bytes, which is how the decoder learns that a pending wait
    // has expired.
    decoder.tick(now);
    while (auto key = decoder.take()) {
      say(describe_key(*key));
      // The count lasts across reads and any other key resets it: Esc, a, Esc counts 1, 0, 1 and
      // goes on.
      escapes = *key == lb::keys::kEsc ? escapes + 1 : 0;
      if (escapes >= 2) done = true;
    }
  }
  say(name + ": " + gettext("done.") + "\n");
  restore();
  return 0;
}
