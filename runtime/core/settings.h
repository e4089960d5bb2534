// The runtime settings (the SET operation) that the program makes and relies on.
#pragma once

#include <string>

namespace lb {

// Setting numbers of the SET operation.
enum class Set : int {
  Exact = 1,
  Fixed = 2,
  Decimals = 3,
  DateFormat = 4,
  Softseek = 9,
  Deleted = 11,
  Console = 17,
  Device = 20,
  PrintFile = 24,
  Margin = 25,
  Bell = 26,
  Scoreboard = 32,
  Wrap = 35,
  Message = 36,
  MessageCenter = 37,
  Exclusive = 8,
};

// Start values are the runtime's; start-up changes some of them.
struct Settings {
  bool scoreboard = true;
  std::string date_format = "mm/dd/yy";
  bool century = false;
  bool wrap = false;
  bool deleted = false;
  int message_row = 0;
  bool message_center = false;
  bool bell = false;
  bool console = true;
  bool device_printer = false;  // device "PRINTER" when true, "SCREEN" otherwise
  bool softseek = false;
  bool exclusive = true;
  int margin = 0;
  int decimals = 2;
};

}  // namespace lb
