#include "entry/composition_prompt.h"

#include "runtime/form/get.h"
#include "runtime/form/read.h"
#include "runtime/keys/key_codes.h"

namespace lb::entry {
namespace {

// @K: a character typed first replaces the code the field holds, so that
// the first digits of a new code seek that code and not a mix of both; a
// cursor key first keeps the old code for editing.
constexpr const char* kPicture = "@K ##.###.####-#";
constexpr std::string_view kLeaveWord = "FIM";
// The length of kPicture: 2+1+3+1+4+1+1.
constexpr int kFieldWidth = 13;

bool is_letter(int key, char upper) {
  return key == upper || key == upper + 32;
}

// The word FIM typed in the field's place from its first letter. True when
// the user confirmed it with Enter; false when the word was taken back.
bool read_leave_word(Runtime& rt, int row, int col) {
  size_t typed = 1;  // the F that started it
  console::Screen& screen = rt.console.screen();
  while (true) {
    std::string shown(kLeaveWord.substr(0, typed));
    // The padding wipes what the field showed: one letter goes out as F and 12 blanks.
    shown.resize(kFieldWidth, ' ');
    screen.put(row, col, shown, rt.console.enhanced());
    screen.set_cursor(row, col + static_cast<int>(typed));
    screen.set_cursor_visible(true);
    const int key = rt.keyboard.wait_key();
    if (rt.keyboard.run_hot_key(key, keys::HotKeyContext{"ANEXOD", 0, "DESCRELEMV"})) continue;
    if (key == keys::kEnter && typed == kLeaveWord.size()) return true;
    if (key == keys::kEsc) return false;
    // The decrement happens inside the test: Backspace on FI leaves F, on F alone it ends the
    // word.
    if (key == keys::kBackspace && --typed == 0) return false;
    if (typed < kLeaveWord.size() && is_letter(key, kLeaveWord[typed])) ++typed;
  }
}

}  // namespace

CompositionAnswer read_composition(Runtime& rt, double& LINT, std::string& DESCRELEMV,
                                   const std::function<void()>& shown) {
  LINT += 2;
  rt.console.say(LINT, 27, "ENTRE ITEM A ALTERAR   (OU FIM)");
  LINT += 2;
  rt.console.say(LINT, 27, "Composicao.: ");
  // The label's 13 cells and one blank: column 41.
  const double col = 27 + 13 + 1;
  form::ReadOptions options{"ANEXOD", 0, false, [](int key) { return is_letter(key, 'F'); }};
  bool first = true;
  while (true) {
    form::GetList gets;
    form::Get& field = gets.add(rt, LINT, col, form::ref(DESCRELEMV, "DESCRELEMV"), kPicture);
    if (first && shown) {
      rt.console.refresh();
      shown();
    }
    first = false;
    (void)form::read_modal(rt, gets, options);
    if (!is_letter(rt.keyboard.lastkey(), 'F')) return CompositionAnswer::Composition;
    if (read_leave_word(rt, field.row(), field.col())) return CompositionAnswer::Leave;
    // No key from the word reader may pass for the next read's last key.
    rt.keyboard.set_lastkey(0);
  }
}

}  // namespace lb::entry
