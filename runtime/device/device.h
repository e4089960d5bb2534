// Positioned device output (DEVPOS, DEVOUT, DEVOUTPICT): on the screen, or,
// while the device setting is "PRINTER" and a print file is open, into the
// print file, where it moves a print head that belongs to the whole run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/console/console.h"
#include "runtime/core/settings.h"
#include "runtime/core/status.h"
#include "runtime/core/value.h"
#include "runtime/device/print_file.h"
#include "runtime/device/print_head.h"
#include "runtime/text/numeric_picture.h"

namespace lb::device {

class Device {
 public:
  Device(console::Console& console, Settings& settings) : console_(console), settings_(settings) {}

  // SET(_SET_PRINTFILE, name, .F.): see PrintFile::open.
  Status set_print_file(std::string_view name, const std::string& dir = ".") { return file_.open(name, dir); }
  // SET(_SET_PRINTFILE, ""): see PrintFile::close.
  Status close_print_file() { return file_.close(); }
  bool print_file_open() const { return file_.is_open(); }
  // SET(_SET_DEVICE, "PRINTER" / "SCREEN").
  void set_printer(bool printer) { settings_.device_printer = printer; }
  // True while positioned output goes into the print file.
  bool printing() const { return settings_.device_printer && file_.is_open(); }

  // DEVPOS: to the print file it moves the head (see move_head); on the
  // screen it puts the cursor there, coordinates truncated toward zero.
  void pos(double row, double col);
  // DEVOUT: the bytes unchanged, at the head (its column grows by their
  // number) or at the cursor in the standard colour.
  void out(std::string_view text);
  // DEVOUTPICT: DEVOUT of TRANSFORM(value, picture).
  void out_pict(const Value& value, std::string_view picture);
  // DEVOUTPICT of a number through a picture compiled once.
  void out_pict(double value, const text::NumericPicture& picture);
  // Strings of bytes formatted elsewhere, in order, from the head's place on
  // (text and the head moves of move_head()), that leave the head at `end`:
  // handed to the print file as they are (see PrintFile::write_parts;
  // `parts` comes back emptied). On the screen: DEVOUT of each.
  void out_parts(std::vector<std::string>& parts, const HeadPosition& end);
  // DEVPOS then DEVOUT.
  void say(double row, double col, std::string_view text) {
    pos(row, col);
    out(text);
  }

  const HeadPosition& head() const { return head_; }

 private:
  console::Console& console_;
  Settings& settings_;
  PrintFile file_;
  HeadPosition head_;
};

}  // namespace lb::device
