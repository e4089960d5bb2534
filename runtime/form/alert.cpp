/*
 * Turns a message and its choices into a centred box, draws it and waits until a key settles the
 * answer. The constructor does all the measuring: it wraps the message through alert_lines(), adds
 * a choice if there is none, and fixes the colours and corners that draw() and run() then rely on.
 * run() saves the screen before its first draw, then loops over drawing, waiting for a key and
 * moving the highlight, which is a local index passed to draw(). Text is held as characters rather
 * than UTF-8 bytes wherever it is measured, so that one unit is one column.
 */
#include "runtime/form/alert.h"

#include <algorithm>

#include "runtime/console/color.h"
#include "runtime/keys/key_codes.h"
#include "runtime/text/code_pages.h"
#include "runtime/text/cp437.h"

namespace lb::form {
namespace {

constexpr int kButtonGap = 2;  // blanks between two choices
constexpr int kMargin = 2;     // border and one blank on each side

// Bytes outside a to z come back unchanged, including the bytes of accented UTF-8 letters.
char upper_ascii(unsigned char c) {
  return static_cast<char>((c >= 'a' && c <= 'z') ? c - 32 : c);
}

// Both the measuring and the drawing go through here, so the blank on each side is counted in the
// width and takes the highlight too.
std::u32string button(const std::string& choice) {
  return U" " + text::utf8_chars(choice) + U" ";
}

// Quit, Retry and Default give 6 + 7 + 9 for the buttons and 2 * 2 for the gaps, 26 in all. The
// list must not be empty, or the gap term turns negative.
int buttons_width(const std::vector<std::string>& choices) {
  int width = 0;
  for (const std::string& c : choices) width += static_cast<int>(button(c).size());
  return width + kButtonGap * (static_cast<int>(choices.size()) - 1);
}

// Puts back what was under the box, the cursor and the colour setting, on
// every way out of run().
class ScreenGuard {
 public:
  // Must be built before the box is drawn, since it saves what the screen holds at that moment.
  ScreenGuard(console::Console& console, int top, int left, int bottom, int right)
      : console_(console),
        top_(top),
        left_(left),
        bottom_(bottom),
        right_(right),
        saved_(console.screen().save(top, left, bottom, right)),
        color_(console.color_string()),
        row_(console.screen().cursor_row()),
        col_(console.screen().cursor_col()),
        visible_(console.screen().cursor_visible()) {}
  // Colour and cursor need putting back as well as the text, because a hot key's action runs while
  // the guard is alive and may change them.
  ~ScreenGuard() {
    console::Screen& screen = console_.screen();
    screen.restore(top_, left_, bottom_, right_, saved_);
    if (console_.color_string() != color_) console_.set_color(color_);
    screen.set_cursor(row_, col_);
    screen.set_cursor_visible(visible_);
  }
  // A copy would restore the same area a second time.
  ScreenGuard(const ScreenGuard&) = delete;
  ScreenGuard& operator=(const ScreenGuard&) = delete;

 private:
  console::Console& console_;
  int top_, left_, bottom_, right_;
  std::string saved_;
  std::string color_;
  int row_, col_;
  bool visible_;
};

}  // namespace

std::vector<std::string> alert_lines(std::string_view message, size_t width) {
  // A width of 0 would cut nothing from a part and the wrapping loop would not end.
  width = std::max<size_t>(width, 1);
  // Wrapped by characters, not bytes.
  const std::u32string chars = text::utf8_chars(message);
  // The views below point into `chars`, which has to outlive them.
  std::u32string_view rest = chars;
  std::vector<std::string> lines;
  // Lines past the limit are dropped here, while the loops still run to the end of the message.
  auto add = [&](std::u32string_view line) {
    if (lines.size() < kAlertMaxLines) lines.push_back(text::chars_to_utf8(line));
  };
  while (true) {
    size_t semi = rest.find(U';');
    std::u32string_view part = rest.substr(0, semi);
    bool wrapped = false;
    while (part.size() > width) {
      wrapped = true;
      // One character beyond the width is searched, so a word that ends exactly at the limit stays
      // whole: at width 5, "hello world" finds the blank at index 5 and gives "hello" and "world".
      size_t blank = part.substr(0, width + 1).rfind(U' ');
      // A blank at index 0 is no use as a cut, since it would remove nothing and the loop would
      // stand still.
      size_t cut = (blank == std::u32string_view::npos || blank == 0) ? width : blank;
      std::u32string_view line = part.substr(0, cut);
      while (!line.empty() && line.back() == U' ') line.remove_suffix(1);
      add(line);
      part.remove_prefix(cut);
      while (!part.empty() && part.front() == U' ') part.remove_prefix(1);
    }
    // An empty part still gives an empty line, so ";;" leaves a gap in the box. After wrapping, an
    // empty rest means only blanks were left, and no line is added.
    if (!part.empty() || !wrapped) add(part);
    if (semi == std::u32string_view::npos) break;
    // After a final ';' the rest is empty and goes round once more, so "a;" gives "a" and an empty
    // line.
    rest.remove_prefix(semi + 1);
  }
  return lines;
}

Alert::Alert(Runtime& rt, std::string_view message, std::vector<std::string> choices, std::string_view color)
    : rt_(rt), choices_(std::move(choices)) {
  for (const std::string& line : alert_lines(message)) lines_.push_back(text::utf8_chars(line));
  // There has to be at least one choice from here on: run() takes remainders by the count and
  // buttons_width() counts the gaps between choices.
  if (choices_.empty()) choices_.push_back("Ok");
  const console::ColorSetting colors = console::apply_color_string(console::ColorSetting{}, color);
  normal_ = colors.standard();
  highlight_ = colors.enhanced();

  int inner = buttons_width(choices_);
  for (const std::u32string& line : lines_) inner = std::max(inner, static_cast<int>(line.size()));
  // Message lines are already wrapped, but the row of choices has no limit of its own and could be
  // wider than the screen.
  inner = std::min(inner, console::kCols - 2 * kMargin);
  const int width = inner + 2 * kMargin;
  // Two message lines make a height of 6, with the choices on the row just above the bottom
  // border.
  const int height = static_cast<int>(lines_.size()) + 4;  // border, lines, blank, choices, border
  top_ = (console::kRows - height) / 2;
  left_ = (console::kCols - width) / 2;
  bottom_ = top_ + height - 1;
  right_ = left_ + width - 1;
}

void Alert::draw(int current) {
  console::Screen& screen = rt_.console.screen();
  screen.box(top_, left_, bottom_, right_, std::string(console::kFrameDouble) + " ", normal_);
  const int inner = right_ - left_ + 1 - 2 * kMargin;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const int len = static_cast<int>(lines_[i].size());
    // An odd column left over goes to the right: a line of 5 in a width of 10 starts 2 columns in.
    screen.put(top_ + 1 + static_cast<int>(i), left_ + kMargin + std::max(0, (inner - len) / 2), lines_[i], normal_);
  }
  int col = left_ + kMargin + std::max(0, (inner - buttons_width(choices_)) / 2);
  for (size_t i = 0; i < choices_.size(); ++i) {
    const std::u32string text = button(choices_[i]);
    // Clipped at the box's right margin when the choices do not fit.
    const int room = right_ - kMargin + 1 - col;
    // Choices run from left to right, so once one has no column left, none after it has. The break
    // also keeps `room` positive for the cast below.
    if (room <= 0) break;
    screen.put(bottom_ - 1, col, std::u32string_view(text).substr(0, static_cast<size_t>(room)),
               static_cast<int>(i) == current ? highlight_ : normal_);
    col += static_cast<int>(text.size()) + kButtonGap;
  }
}

// Returns the choice's number counted from 1, or 0 for no match, which run() takes as a key to
// ignore. With Quit, Retry and Default, 'r' gives 2.
int Alert::letter_choice(int key) const {
  if (!keys::is_printable(key) || key == ' ') return 0;
  const char want = upper_ascii(static_cast<unsigned char>(key));
  for (size_t i = 0; i < choices_.size(); ++i) {
    const std::string& c = choices_[i];
    size_t first = c.find_first_not_of(' ');
    if (first != std::string::npos && upper_ascii(static_cast<unsigned char>(c[first])) == want)
      return static_cast<int>(i) + 1;
  }
  return 0;
}

int Alert::run() {
  ScreenGuard guard(rt_.console, top_, left_, bottom_, right_);
  console::Screen& screen = rt_.console.screen();
  const int count = static_cast<int>(choices_.size());
  int current = 0;
  while (true) {
    // Drawn again on every pass, as the highlight may have moved or a hot key's action may have
    // written over the box.
    draw(current);
    screen.set_cursor_visible(false);
    const int key = rt_.keyboard.wait_key();
    // A key handled as a hot key never reaches the switch, so it cannot move the highlight or take
    // a choice as well.
    if (rt_.keyboard.run_hot_key(key, keys::HotKeyContext{"ALERT", 0, ""})) continue;
    switch (key) {
      case keys::kLeft:
      case keys::kShiftTab:
        // Adding `count` first keeps the left operand from going negative: from the first of three
        // choices, (0 + 3 - 1) % 3 is 2, the last.
        current = (current + count - 1) % count;
        break;
      case keys::kRight:
      case keys::kTab:
        current = (current + 1) % count;
        break;
      case keys::kHome:
        current = 0;
        break;
      case keys::kEnd:
        current = count - 1;
        break;
      case keys::kEnter:
        // Counted from 1, because 0 stands for Esc.
        return current + 1;
      case keys::kEsc:
        return 0;
      default:
        if (int chosen = letter_choice(key)) return chosen;
    }
  }
}

int alert(Runtime& rt, std::string_view message, std::vector<std::string> choices, std::string_view color) {
  return Alert(rt, message, std::move(choices), color).run();
}

}  // namespace lb::form
