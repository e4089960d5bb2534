/*
 * Sends each output to the print file or to the console, asking printing() anew on every call. On
 * the print side head_ must advance in step with the bytes, because pos() derives its spaces, line
 * ends and form feeds from it.
 */
#include "runtime/device/device.h"

#include "runtime/core/coord.h"
#include "runtime/text/format.h"

namespace lb::device {

void Device::pos(double row, double col) {
  if (printing()) {
    move_head(head_, coord(row), coord(col), file_.buffer());
    file_.commit();
  } else {
    console_.set_pos(row, col);
  }
}

void Device::out(std::string_view text) {
  if (printing()) {
    file_.write(text);
    head_.col += static_cast<int>(text.size());
  } else {
    const console::Screen& s = console_.screen();
    console_.say(s.cursor_row(), s.cursor_col(), text);
  }
}

void Device::out_parts(std::vector<std::string>& parts, const HeadPosition& end) {
  if (!printing()) {
    for (std::string& part : parts) {
      out(part);
      part.clear();
    }
    return;
  }
  file_.write_parts(parts);
  // The parts are not scanned for moves, so the next pos() relies on the caller's end.
  head_ = end;
}

void Device::out_pict(const Value& value, std::string_view picture) {
  out(text::transform(value, picture));
}

void Device::out_pict(double value, const text::NumericPicture& picture) {
  if (!printing()) {
    out(picture(value));
    return;
  }
  std::string& buffer = file_.buffer();
  const size_t at = buffer.size();
  // Room for exactly width() characters, which format() fills in place.
  buffer.resize(at + static_cast<size_t>(picture.width()));
  picture.format(value, buffer.data() + at);
  head_.col += picture.width();
  file_.commit();
}

}  // namespace lb::device
