// The runtime's alert: a message and a row of choices in a box centred on the
// screen, answered with a key (ALERT).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime.h"

namespace lb::form {

// The colours of every alert: bright white on red, the highlighted choice
// bright white on blue.
inline constexpr std::string_view kAlertColor = "W+/R,W+/B";
// Message lines longer than this are wrapped.
inline constexpr size_t kAlertTextWidth = 60;
// Lines beyond this many are left out, so the box always fits the screen.
inline constexpr size_t kAlertMaxLines = 16;

// The message (UTF-8) as the alert shows it: split at every ';', each part
// wrapped at blanks to at most `width` characters (a word longer than that is
// cut), at most kAlertMaxLines lines, each UTF-8. An empty message gives one
// empty line.
std::vector<std::string> alert_lines(std::string_view message, size_t width = kAlertTextWidth);

class Alert {
 public:
  // `message` and `choices` are UTF-8 text (the program's own words, with
  // their accents); no choices means one "Ok".
  Alert(Runtime& rt, std::string_view message, std::vector<std::string> choices, std::string_view color = kAlertColor);

  // Shows the box and waits: Left and Right (also Shift+Tab and Tab) move the
  // highlight, wrapping; Home and End go to the first and last choice; Enter
  // takes the highlighted choice; a key equal to the first letter of a
  // choice, in either case, takes the first such choice at once; Esc takes
  // none. Keys bound with SETKEY run their action first (context "ALERT").
  // Returns the number of the choice taken (1 for the first) or 0 after Esc.
  // The screen under the box, the cursor and the colour setting are as they
  // were when it returns, also when a key wait throws.
  int run();

 private:
  void draw(int current);
  int letter_choice(int key) const;

  Runtime& rt_;
  std::vector<std::u32string> lines_;
  std::vector<std::string> choices_;
  uint8_t normal_, highlight_;
  int top_ = 0, left_ = 0, bottom_ = 0, right_ = 0;
};

// Runs one Alert.
int alert(Runtime& rt, std::string_view message, std::vector<std::string> choices = {},
          std::string_view color = kAlertColor);

}  // namespace lb::form
