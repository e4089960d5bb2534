#include "runtime/console/tty_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <libintl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "runtime/keys/key_codes.h"
#include "runtime/keys/key_decoder.h"
#include "runtime/text/format.h"

namespace lb::console {
namespace {

// What a signal handler needs to give the terminal back or to ask for a
// stop. A handler can reach nothing but process-wide state, so this is the
// one piece of it; it is set while a TtyTerminal is open.
struct RestoreState {
  std::atomic<int> raw_fd{-1};    // the tty while we hold it in raw mode, else -1
  termios saved{};                // its settings as we found them
  std::atomic<int> wake_fd{-1};   // write end of the self-pipe that wakes the key wait
  std::atomic<int> stop{0};       // the first stop signal received, else 0
  std::atomic<bool> open{false};  // a TtyTerminal exists
};
RestoreState g_restore;
static_assert(std::atomic<int>::is_always_lock_free, "signal handlers need lock-free atomics");

// What the self-pipe carries: a resize, or a stop to act on.
constexpr char kWakeResize = 'w';
constexpr char kWakeStop = 's';

constexpr char kEnter[] = "\x1b[?1049h\x1b[?7l\x1b[?25l";  // alternate screen, no auto-wrap, no cursor
constexpr char kLeave[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

// Signals that ask the program to end: it finishes the record in hand and
// leaves the way a hang-up leaves, tables closed as at a normal end.
constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};
// Signals after which nothing of the program can be trusted to run (and
// SIGQUIT, the user's "now"): the terminal is given back, then the signal's
// default action ends the program.
constexpr std::array<int, 7> kCrashSignals = {SIGQUIT, SIGPIPE, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kAltStackSize = 64 * 1024;

void on_crash_signal(int sig) {
  TtyTerminal::restore_now();
  // The handler was installed with SA_RESETHAND: the default action is back
  // in place and runs once this handler returns.
  raise(sig);
}

void wake_key_wait(char what) {
  const int saved = errno;
  const int fd = g_restore.wake_fd.load();
  if (fd >= 0) {
    [[maybe_unused]] ssize_t n = write(fd, &what, 1);
  }
  errno = saved;
}

void on_resize_signal(int) {
  wake_key_wait(kWakeResize);
}

void on_stop_signal(int sig) {
  int none = 0;
  g_restore.stop.compare_exchange_strong(none, sig);
  wake_key_wait(kWakeStop);
}

// Installs `action` for `sig`, keeping the disposition found in `old`. A
// signal the starting program set to be ignored (nohup's SIGHUP, SIGINT and
// SIGQUIT in a background job) stays ignored, as in the shell's own
// commands; only the signals of a fault in this program are always taken.
void install_handler(int sig, const struct sigaction& action, struct sigaction& old) {
  sigaction(sig, nullptr, &old);
  const bool fault = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGABRT;
  if (!fault && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) return;
  sigaction(sig, &action, nullptr);
}

// Writes every byte, retrying after signals; false when the terminal is gone.
bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    return false;
  }
  return true;
}

termios raw_settings(const termios& saved) {
  termios t = saved;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  t.c_lflag |= ISIG;  // Ctrl+C and Ctrl+\ still stop the program, through the signal handlers
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  t.c_cc[VSUSP] = _POSIX_VDISABLE;  // Ctrl+Z arrives as key 26, as on the console the program knows
  return t;
}

}  // namespace

ColorMode detect_color_mode(const char* no_color, const char* term) {
  if (no_color != nullptr) return ColorMode::kMonochrome;
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return ColorMode::kMonochrome;
  if (std::strcmp(term, "linux") == 0 || std::strncmp(term, "linux-", 6) == 0) return ColorMode::kLinux;
  // Terminal descriptions of xterm, screen and the like claim 8 colours
  // while the terminals show 16, so TERM's claim is not asked.
  return ColorMode::kColor16;
}

bool locale_is_utf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string previous = current ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    std::string codeset = nl_langinfo(CODESET);
    for (char& c : codeset) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    utf8 = codeset == "utf-8" || codeset == "utf8";
  }
  std::setlocale(LC_CTYPE, previous.c_str());
  return utf8;
}

namespace {

// The first of LC_ALL, LC_CTYPE and LANG that is set and not empty.
std::string ctype_locale_name() {
  for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(v);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

}  // namespace

bool terminal_is_utf8() {
  if (locale_is_utf8()) return true;
  std::string name = ctype_locale_name();
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
}

std::string locale_warning() {
  if (locale_is_utf8()) return {};
  std::string name;
  for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(v);
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string previous = current ? current : "C";
  const bool installed = name.empty() || std::setlocale(LC_CTYPE, name.c_str()) != nullptr;
  std::setlocale(LC_CTYPE, previous.c_str());
  if (installed) return gettext("the locale is not UTF-8; the screen is drawn in UTF-8 all the same");
  std::string text = gettext("the locale %s is not installed; the screen is drawn in UTF-8 all the same");
  // The name as the environment holds it, its control bytes shown as \xNN:
  // raw, an escape sequence in it would act on the terminal.
  const std::string shown = text::escape_controls(name);
  if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, shown);
  return text;
}

std::vector<std::string> too_small_notice(int cols, int rows) {
  std::vector<std::string> lines = {
      "Terminal pequeno demais: precisa de 80x25, tem " + std::to_string(cols) + "x" + std::to_string(rows),
      "Teclas ignoradas até o terminal ter 80x25"};
  if (rows < 2) lines.resize(1);
  // Cut to the width in characters (UTF-8 text).
  for (std::string& line : lines) {
    if (cols <= 0) continue;
    int chars = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;
      if (chars++ == cols) {
        line.resize(i);
        break;
      }
    }
  }
  return lines;
}

struct TtyTerminal::State {
  platform::Clock* clock = nullptr;
  int fd = -1;
  int wake_read = -1;
  int wake_write = -1;
  termios saved{};
  ColorMode mode = ColorMode::kColor16;
  AnsiWriter writer{ColorMode::kColor16};
  keys::KeyDecoder decoder;
  int rows = kRows, cols = kCols;
  bool too_small = false;
  bool notice_shown = false;
  bool hangup = false;
  bool suspended = false;
  std::optional<Screen> last;
  std::array<struct sigaction, kStopSignals.size()> old_stop{};
  std::array<struct sigaction, kCrashSignals.size()> old_crash{};
  struct sigaction old_winch {};
  std::vector<char> alt_stack;
  stack_t old_alt_stack{};

  void enter() {
    g_restore.saved = saved;
    g_restore.raw_fd.store(fd);
    const termios raw = raw_settings(saved);
    tcsetattr(fd, TCSADRAIN, &raw);
    if (!write_all(fd, kEnter, sizeof kEnter - 1)) hangup = true;
    query_size();
    writer.invalidate();
    notice_shown = false;
  }

  void query_size() {
    winsize ws{};
    if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      rows = ws.ws_row;
      cols = ws.ws_col;
    } else {
      rows = kRows;
      cols = kCols;
    }
    too_small = rows < kRows || cols < kCols;
    notice_shown = false;
    if (!too_small) writer.set_origin((rows - kRows) / 2, (cols - kCols) / 2);
    writer.invalidate();
  }

  void send(const std::string& bytes) {
    if (bytes.empty() || hangup) return;
    if (!write_all(fd, bytes.data(), bytes.size())) hangup = true;
  }

  void draw() {
    if (suspended || !last) return;
    if (too_small) {
      if (notice_shown) return;
      std::string notice = "\x1b[0m\x1b[?25l\x1b[2J";
      const std::vector<std::string> lines = too_small_notice(cols, rows);
      for (size_t i = 0; i < lines.size(); ++i) notice += "\x1b[" + std::to_string(i + 1) + ";1H" + lines[i];
      send(notice);
      notice_shown = true;
      writer.invalidate();
      return;
    }
    send(writer.render(*last));
  }

  // Acts on a resize signalled since the last look: re-query, repaint.
  void check_resize() {
    char buf[64];
    bool resized = false;
    ssize_t n;
    while ((n = read(wake_read, buf, sizeof buf)) > 0) {
      if (std::memchr(buf, kWakeResize, static_cast<size_t>(n)) != nullptr) resized = true;
    }
    if (!resized || suspended) return;
    query_size();
    draw();
  }
};

std::unique_ptr<TtyTerminal> TtyTerminal::open(platform::Clock& clock, std::string& error) {
  if (g_restore.open.exchange(true)) {
    error = gettext("the terminal is already in use by this program");
    return nullptr;
  }
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = gettext("no terminal to use (/dev/tty: ") + std::string(std::strerror(errno)) + ")";
    g_restore.open = false;
    return nullptr;
  }
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) {
    error = gettext("/dev/tty is not a terminal: ") + std::string(std::strerror(errno));
    ::close(fd);
    g_restore.open = false;
    return nullptr;
  }
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = gettext("cannot create a pipe: ") + std::string(std::strerror(errno));
    ::close(fd);
    g_restore.open = false;
    return nullptr;
  }
  if (const std::string warning = locale_warning(); !warning.empty())
    std::fprintf(stderr, "lumbrave: %s %s\n", gettext("warning:"), warning.c_str());
  std::string delay_warning;
  const double esc_delay = keys::esc_delay_setting(std::getenv(keys::kEscDelayVariable), delay_warning);
  if (!delay_warning.empty()) std::fprintf(stderr, "lumbrave: %s %s\n", gettext("warning:"), delay_warning.c_str());

  std::unique_ptr<TtyTerminal> t(new TtyTerminal());
  t->state_ = std::make_unique<State>();
  State& s = *t->state_;
  s.clock = &clock;
  s.fd = fd;
  s.saved = saved;
  s.wake_read = pipe_fds[0];
  s.wake_write = pipe_fds[1];
  s.decoder = keys::KeyDecoder(esc_delay);
  s.mode = detect_color_mode(std::getenv("NO_COLOR"), std::getenv("TERM"));
  s.writer = AnsiWriter(s.mode);
  // A terminal whose locale is not UTF-8 gets code page 437's characters only.
  if (!terminal_is_utf8()) s.writer.set_charset(Charset::kCp437);
  g_restore.wake_fd.store(s.wake_write);
  g_restore.stop.store(0);

  // A crash from a stack overflow still restores: the handlers run on their own stack.
  s.alt_stack.resize(kAltStackSize);
  stack_t ss{};
  ss.ss_sp = s.alt_stack.data();
  ss.ss_size = s.alt_stack.size();
  sigaltstack(&ss, &s.old_alt_stack);

  struct sigaction sa {};
  sa.sa_handler = on_crash_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND | SA_ONSTACK;
  for (size_t i = 0; i < kCrashSignals.size(); ++i) install_handler(kCrashSignals[i], sa, s.old_crash[i]);
  // A stop only sets the flag and wakes the key wait; file writes under way
  // are restarted, not cut short.
  struct sigaction st {};
  st.sa_handler = on_stop_signal;
  sigemptyset(&st.sa_mask);
  st.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kStopSignals.size(); ++i) install_handler(kStopSignals[i], st, s.old_stop[i]);
  struct sigaction wa {};
  wa.sa_handler = on_resize_signal;
  sigemptyset(&wa.sa_mask);
  wa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &wa, &s.old_winch);

  s.enter();
  return t;
}

TtyTerminal::~TtyTerminal() {
  if (!state_) return;
  State& s = *state_;
  restore_now();
  sigaction(SIGWINCH, &s.old_winch, nullptr);
  for (size_t i = 0; i < kStopSignals.size(); ++i) sigaction(kStopSignals[i], &s.old_stop[i], nullptr);
  for (size_t i = 0; i < kCrashSignals.size(); ++i) sigaction(kCrashSignals[i], &s.old_crash[i], nullptr);
  sigaltstack(&s.old_alt_stack, nullptr);
  g_restore.wake_fd.store(-1);
  ::close(s.wake_read);
  ::close(s.wake_write);
  ::close(s.fd);
  g_restore.open = false;
}

void TtyTerminal::restore_now(bool discard_input) {
  const int fd = g_restore.raw_fd.exchange(-1);
  if (fd < 0) return;
  // Only async-signal-safe calls from here on.
  size_t left = sizeof kLeave - 1;
  const char* p = kLeave;
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      break;
    }
  }
  tcsetattr(fd, discard_input ? TCSAFLUSH : TCSADRAIN, &g_restore.saved);
}

void TtyTerminal::present(const Screen& screen) {
  State& s = *state_;
  s.last = screen;
  s.check_resize();
  s.draw();
}

std::optional<int> TtyTerminal::read_key(double timeout) {
  State& s = *state_;
  const double start = s.clock->monotonic();
  char buf[256];
  for (;;) {
    // A stop outranks the keys typed ahead: the user asked to leave.
    if (g_restore.stop.load() != 0) return keys::kHangup;
    s.check_resize();
    if (s.too_small && !s.suspended) {
      // The screen is hidden behind the notice: what a key would do cannot
      // be seen, so keys are dropped, with a short beep.
      bool dropped = false;
      while (s.decoder.take()) dropped = true;
      if (dropped) s.send("\a");
    } else if (auto key = s.decoder.take()) {
      return key;
    }
    if (s.hangup) return keys::kHangup;
    double now = s.clock->monotonic();
    const std::optional<double> hint = s.decoder.wait_hint(now);
    int ms = -1;
    if (timeout >= 0) {
      const double left = start + timeout - now;
      if (left <= 0 && !hint) return std::nullopt;
      ms = static_cast<int>(std::ceil(std::max(left, 0.0) * 1000));
    }
    if (hint) {
      const int h = static_cast<int>(std::ceil(*hint * 1000));
      ms = (ms < 0 || ms == 0) ? h : std::min(ms, h);
    }
    pollfd fds[2] = {{s.fd, POLLIN, 0}, {s.wake_read, POLLIN, 0}};
    const int r = poll(fds, 2, ms);
    now = s.clock->monotonic();
    if (r < 0) {
      if (errno != EINTR && errno != EAGAIN) s.hangup = true;
      continue;
    }
    if (fds[0].revents & POLLIN) {
      const ssize_t n = read(s.fd, buf, sizeof buf);
      if (n > 0) {
        s.decoder.feed(std::string_view(buf, static_cast<size_t>(n)), now);
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        s.hangup = true;
      }
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      s.hangup = true;
    }
    s.decoder.tick(now);
  }
}

int TtyTerminal::stop_requested() const {
  return g_restore.stop.load();
}

void TtyTerminal::clear_stop() {
  g_restore.stop.store(0);
}

bool TtyTerminal::is_color() const {
  return state_->mode != ColorMode::kMonochrome;
}

void TtyTerminal::suspend() {
  State& s = *state_;
  if (s.suspended) return;
  // Keys typed ahead stay queued: for the child, or for us after resume().
  restore_now(/*discard_input=*/false);
  s.suspended = true;
}

void TtyTerminal::resume() {
  State& s = *state_;
  if (!s.suspended) return;
  s.suspended = false;
  s.enter();
  s.draw();
}

}  // namespace lb::console
