// Key codes in the classic xBase numbering; printable keys are their code
// page 437 byte.
#pragma once

namespace lb::keys {

inline constexpr int kEsc = 27;
inline constexpr int kEnter = 13;
inline constexpr int kF1 = 28;
inline constexpr int kF2 = -1;
inline constexpr int kF3 = -2;
inline constexpr int kUp = 5;
inline constexpr int kDown = 24;
inline constexpr int kLeft = 19;
inline constexpr int kRight = 4;
inline constexpr int kHome = 1;
inline constexpr int kEnd = 6;
inline constexpr int kPgUp = 18;
inline constexpr int kPgDn = 3;
inline constexpr int kCtrlLeft = 26;
inline constexpr int kCtrlRight = 2;
inline constexpr int kCtrlHome = 29;
inline constexpr int kCtrlEnd = 23;  // also Ctrl+W
inline constexpr int kCtrlW = 23;
inline constexpr int kCtrlPgUp = 31;
inline constexpr int kCtrlPgDn = 30;
inline constexpr int kBackspace = 8;
inline constexpr int kDel = 7;
inline constexpr int kIns = 22;
inline constexpr int kTab = 9;
inline constexpr int kShiftTab = 271;

// Not a key: the terminal went away (hang-up, end of input).
inline constexpr int kHangup = -1000;

// True for a key that types a character (blank to 255, Del 127 excluded).
inline bool is_printable(int key) {
  return key >= 32 && key <= 255 && key != 127;
}

// A readable name for a key code ("F1", "Ctrl+Left", "'a'"), for tools and messages.
const char* key_name(int key);

}  // namespace lb::keys
