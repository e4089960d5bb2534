/*
 * Runs the built program in a tmux window and reads the window back as text, so that a test can
 * type, wait and compare. The constructor starts one shell line that runs the program, prints its
 * exit status and the terminal's modes, and then sleeps so that both stay readable. Screen checks
 * go through row(), which counts from the canvas origin in top_ and left_; the constructor and
 * resize() work that origin out, and locate_canvas() replaces it with the one seen. wait_exit()
 * keeps the last capture for terminal_restored(), so it has to run first.
 */
#include "tests/e2e/journey.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/interop/fixtures/external_tools.h"

namespace lb::testing {
namespace {

// One char32_t for each character, so that an index into a row is a screen column even among frame
// characters, which take three bytes in UTF-8.
std::u32string decode_utf8(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte tells how many bytes follow: "╔" is E2 95 94, so extra is 2 and the bits join
    // to U+2554.
    const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    // The size check keeps a sequence cut off at the end of the text from being read past it.
    for (int k = 1; k <= extra && i + static_cast<size_t>(k) < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
    out += cp;
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

std::string encode_utf8(const std::u32string& s) {
  std::string out;
  for (char32_t cp : s) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// A quote inside the text closes the quoted part, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'.
std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

const std::vector<TerminalKind>& terminal_kinds() {
  // The names become suffixes of googletest names, so they must be unique and hold only letters,
  // digits and underscores.
  static const std::vector<TerminalKind> kinds = {
      {"Xterm80x25", 80, 25, "xterm-256color", false},   {"Xterm120x40", 120, 40, "xterm-256color", false},
      {"Screen80x25", 80, 25, "screen", false},          {"Linux80x25", 80, 25, "linux", false},
      {"NoColour80x25", 80, 25, "xterm-256color", true},
  };
  return kinds;
}

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TerminalKind.
void PrintTo(const TerminalKind& kind, std::ostream* os) {
  *os << kind.name << " (TERM " << kind.term << ", " << kind.width << "x" << kind.height
      << (kind.no_color ? ", NO_COLOR" : "") << ")";
}

bool fill_demo_folder(const ScratchDir& dir) {
  const std::string data = std::string(LUMBRAVE_SOURCE_DIR) + "/scripts/demo-data/";
  for (const std::string name : {"DA12305", "DB20412"}) {
    std::string csv = name;
    for (char& c : csv) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto made = interop::run_command(
        {interop::built_tool("mkproposal"), dir.file(name + ".DBF"), data + csv + ".csv", "--extra", "DESCRICAO:C:45"},
        true);
    // EXPECT with a return, because ASSERT_EQ needs a function that returns void.
    EXPECT_EQ(made.status, 0) << made.out;
    if (made.status != 0) return false;
  }
  // The demo's proposals, then the shipped help text.
  dir.write("AJUDA.TXT", read_file(data + "DEMO.TXT") + read_file(data + "AJUDA.TXT"));
  return true;
}

FakeOpener::FakeOpener() {
  // The script writes its arguments afresh at each call, so args tells of the last call only, one
  // argument a line.
  dir.write("xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + dir.file("args") + "'\ncp \"$1\" '" +
                            dir.file("opened.DOC") + "'\n");
  ::chmod(dir.file("xdg-open").c_str(), 0755);
}

// A refused table gives the same empty text as no output, so callers check for empty before they
// compare.
std::string checked_records(const std::string& table) {
  const auto r = interop::run_command({interop::system_python(), interop::shared_tool("dbf_check.py"), table});
  return r.status == 0 ? r.out : std::string();
}

std::vector<std::string> record_cells(const std::string& line) {
  std::vector<std::string> cells;
  size_t start = 0;
  // Empty cells are kept, so column numbers hold: "1||x" gives three cells, the middle one empty.
  for (size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
    cells.push_back(line.substr(start, bar - start));
  cells.push_back(line.substr(start));
  return cells;
}

std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::string built_program() {
  return std::string(LUMBRAVE_BINARY_DIR) + "/lumbrave";
}

bool can_run_journeys() {
  return TmuxSession::available() && ::access(built_program().c_str(), X_OK) == 0;
}

// The command is joined with ";" after the program, so EXIT= is printed even when the program
// fails. The -u options come before the first assignment, since env takes options first. `args`
// goes in unquoted and the shell splits it into words; the folder, the program and `fake_bin` are
// quoted.
Journey::Journey(const TerminalKind& kind, const std::string& folder, const std::string& args,
                 const std::string& fake_bin, const std::string& launcher)
    : kind_(kind),
      // A fake opener runs as on a desktop; without one no desktop opener is run.
      tmux_("cd " + shell_quote(folder) + " && " + launcher + "env -u WAYLAND_DISPLAY -u LUMBRAVE_OPENER " +
                (fake_bin.empty() ? "-u DISPLAY " : "") + (kind.no_color ? "NO_COLOR=1" : "-u NO_COLOR") +
                " LANG=C.UTF-8 LUMBRAVE_DATA_DIR= TERM=" + kind.term +
                (fake_bin.empty() ? "" : " DISPLAY=:0 PATH=" + shell_quote(fake_bin) + ":\"$PATH\"") + " " +
                shell_quote(built_program()) + (args.empty() ? "" : " " + args) +
                "; echo EXIT=$?; stty -a | tr ' ' '\\n' | grep -x -e '-\\?icanon' -e '-\\?echo'; exec sleep 60",
            kind.width, kind.height) {
  // tmux otherwise holds a lone Esc for a moment to see whether it begins a longer key sequence.
  tmux_.tmux("set-option -g escape-time 0");
  // The canvas is taken as centred: a 120x40 window gives top 7 and left 20, an 80x25 one gives 0
  // and 0.
  top_ = (kind.height - 25) / 2;
  left_ = (kind.width - 80) / 2;
}

void Journey::resize(int width, int height) {
  tmux_.resize(width, height);
  top_ = (height - 25) / 2;
  left_ = (width - 80) / 2;
}

// One capture without the text in any row is enough for true.
bool Journey::wait_gone(const std::string& text, double seconds) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    bool seen = false;
    for (const std::string& r : tmux_.capture()) seen = seen || r.find(text) != std::string::npos;
    if (!seen) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// No sleep between captures, unlike wait_gone(), so a short-lived screen is less likely to fall
// between two of them.
bool Journey::catch_sight_of(const std::string& text, double seconds) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end)
    for (const std::string& r : tmux_.capture())
      if (r.find(text) != std::string::npos) return true;
  return false;
}

void Journey::type(const std::string& text) {
  tmux_.send_literal(text);
}

std::vector<std::u32string> Journey::canvas_rows() const {
  std::vector<std::u32string> rows;
  for (const std::string& r : tmux_.capture()) rows.push_back(decode_utf8(r));
  return rows;
}

bool Journey::locate_canvas() {
  const auto rows = canvas_rows();
  const std::u32string corner = U"╔";
  const std::u32string company = decode_utf8("V R A K - VRAKMOR");
  for (size_t r = 0; r + 1 < rows.size(); ++r) {
    const size_t c = rows[r].find(corner);
    // The corner alone could belong to another frame; the company line must start one row down and
    // one column to the right. Without a match the old origin stays.
    if (c != std::u32string::npos && rows[r + 1].find(company) == c + 1) {
      top_ = static_cast<int>(r);
      left_ = static_cast<int>(c);
      return true;
    }
  }
  return false;
}

std::string Journey::row(int r) const {
  const auto rows = canvas_rows();
  std::u32string line;
  const size_t at = static_cast<size_t>(top_ + r);
  // substr throws when it starts past the end, so a row that is missing or ends left of the canvas
  // becomes 80 blanks instead.
  if (at < rows.size() && static_cast<size_t>(left_) < rows[at].size())
    line = rows[at].substr(static_cast<size_t>(left_), 80);
  line.resize(80, U' ');
  return encode_utf8(line);
}

// Decodes the row again so that c and length count columns, not bytes; c may be at most 80.
std::string Journey::text_at(int r, int c, int length) const {
  const std::u32string line = decode_utf8(row(r));
  return encode_utf8(line.substr(static_cast<size_t>(c), static_cast<size_t>(length)));
}

bool Journey::shows_colour() const {
  const std::string screen = tmux_.tmux("capture-pane -e -p -t e2e");
  static const std::regex sgr("\x1b\\[([0-9;]*)m");
  for (auto it = std::sregex_iterator(screen.begin(), screen.end(), sgr); it != std::sregex_iterator(); ++it) {
    std::istringstream params((*it)[1].str());
    for (std::string p; std::getline(params, p, ';');) {
      if (p.empty()) continue;
      const int n = std::stoi(p);
      // 39 and 49 are left out because they restore the default colours. In "38;5;n" the 38
      // already matches, so the palette index is never taken for a code of its own.
      if ((n >= 30 && n <= 38) || (n >= 40 && n <= 48) || (n >= 90 && n <= 97) || (n >= 100 && n <= 107)) return true;
    }
  }
  return false;
}

bool Journey::ask_proposal(const std::string& option, const std::string& number) {
  keys({option});
  // Waits before typing, or the digits could reach the menu. True means that the number was sent,
  // not that it was accepted.
  if (!wait_for("QUAL O ORCAMENTO?")) return false;
  type(number);
  return true;
}

int Journey::leave() {
  keys({"Escape"});
  if (!wait_for("Abandona o sistema?")) return -1;
  keys({"S"});
  return wait_exit();
}

int Journey::program_pid() const {
  const std::string shell = tmux_.tmux("list-panes -t e2e -F '#{pane_pid}'");
  if (shell.empty()) return -1;
  // Looking only among the children of this window's shell keeps out a lumbrave started by another
  // test.
  const std::string command = "pgrep -P " + std::to_string(std::stoi(shell)) + " lumbrave";
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return -1;
  int pid = -1;
  if (std::fscanf(p, "%d", &pid) != 1) pid = -1;
  ::pclose(p);
  return pid;
}

bool Journey::signal(int number) const {
  const int pid = program_pid();
  // The pid must be positive: kill with -1 would signal every process the user may signal.
  return pid > 0 && ::kill(pid, number) == 0;
}

// EXIT= appears before the stty lines, so a capture taken at once could lack them. When they don't
// come within five seconds, the status is still returned.
int Journey::wait_exit(double seconds) {
  if (!tmux_.wait_for("EXIT=", seconds)) return -1;
  // Then the stty lines, echo (or -echo) last.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The body runs at least once, so after_exit_ is filled whenever EXIT= was seen.
  do {
    after_exit_ = tmux_.capture();
    for (const std::string& r : after_exit_)
      if (r == "echo" || r == "-echo") return exit_status_shown();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < end);
  return exit_status_shown();
}

int Journey::exit_status_shown() const {
  for (const std::string& r : after_exit_) {
    const size_t at = r.find("EXIT=");
    if (at != std::string::npos) return std::stoi(r.substr(at + 5));
  }
  return -1;
}

// Compares whole rows, so "-icanon" and "-echo" don't count. False before wait_exit() has seen the
// end, as after_exit_ is still empty.
bool Journey::terminal_restored() const {
  bool canon = false, echo = false;
  for (const std::string& r : after_exit_) {
    canon = canon || r == "icanon";
    echo = echo || r == "echo";
  }
  return canon && echo;
}

std::string Journey::dump() const {
  std::string out = "window of " + std::string(kind_.name) + ":\n";
  for (const std::string& r : tmux_.capture()) out += r + "\n";
  return out;
}

}  // namespace lb::testing
