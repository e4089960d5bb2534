/*
 * Turns a key code into text for people: a named key gets a string literal, any other code is
 * formatted as a number.
 */
#include "runtime/keys/key_codes.h"

#include <cstdio>

namespace lb::keys {

// kCtrlW has no case here because it equals kCtrlEnd, and a duplicate label would not compile.
const char* key_name(int key) {
  switch (key) {
    case kEsc:
      return "Esc";
    case kEnter:
      return "Enter";
    case kF1:
      return "F1";
    case kF2:
      return "F2";
    case kF3:
      return "F3";
    case kUp:
      return "Up";
    case kDown:
      return "Down";
    case kLeft:
      return "Left";
    case kRight:
      return "Right";
    case kHome:
      return "Home";
    case kEnd:
      return "End";
    case kPgUp:
      return "PgUp";
    case kPgDn:
      return "PgDn";
    case kCtrlLeft:
      return "Ctrl+Left";
    case kCtrlRight:
      return "Ctrl+Right";
    case kCtrlHome:
      return "Ctrl+Home";
    case kCtrlEnd:
      return "Ctrl+End/Ctrl+W";
    case kCtrlPgUp:
      return "Ctrl+PgUp";
    case kCtrlPgDn:
      return "Ctrl+PgDn";
    case kBackspace:
      return "Backspace";
    case kDel:
      return "Del";
    case kIns:
      return "Ins";
    case kTab:
      return "Tab";
    case kShiftTab:
      return "Shift+Tab";
    case kHangup:
      return "(terminal closed)";
    default:
      break;
  }
  // The next formatted name on the same thread overwrites this one.
  static thread_local char buf[32];
  // From 128 up a lone byte would not be valid UTF-8, so 130 gives "'?' (130)".
  if (is_printable(key))
    std::snprintf(buf, sizeof buf, "'%c' (%d)", key < 128 ? key : '?', key);
  else
    std::snprintf(buf, sizeof buf, "code %d", key);
  return buf;
}

}  // namespace lb::keys
