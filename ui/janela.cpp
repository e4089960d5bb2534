/*
 * Paints windows directly on the console in layers: background, frame, marker, then shadow. Each
 * layer may overwrite the one before, so the order matters. The shadow recolours cells by saving
 * small screen regions, changing their attribute bytes and putting them back, which leaves the
 * colour setting alone.
 */
#include "ui/janela.h"

#include <string>

namespace lb::ui {
namespace {

constexpr char kShadowAttribute = 8;
constexpr std::string_view kMarker = "\xFE";

// A variable that is missing or holds something other than a string gives the fallback.
std::string frame_var(Runtime& rt, std::string_view name, std::string_view fallback) {
  const Value* v = rt.vars.find(name);
  return (v && is_string(*v)) ? std::get<std::string>(*v) : std::string(fallback);
}

// Every second byte of a saved screen region is a cell's attribute.
void darken(std::string& saved) {
  for (size_t i = 1; i < saved.size(); i += 2) saved[i] = kShadowAttribute;
}

}  // namespace

bool JANELA(Runtime& rt, double X1, double Y1, double X2, double Y2, std::string_view COR_FUNDO,
            std::string_view COR_MOLDURA, std::string_view MOLDURA, std::optional<bool> SOMBRA,
            std::optional<bool> MOUSE) {
  const bool shadow = SOMBRA.value_or(true);
  const bool marker = MOUSE.value_or(false);
  rt.console.set_color(COR_FUNDO);
  rt.console.clear(X1, Y1, X2, Y2);
  rt.console.set_pos(X1, Y1);
  if (MOLDURA.starts_with("S")) {
    rt.console.set_color(COR_MOLDURA);
    rt.console.box(X1, Y1, X2, Y2, frame_var(rt, "FRAME1", console::kFrameSingle));
  } else if (MOLDURA.starts_with("D")) {
    rt.console.set_color(COR_MOLDURA);
    rt.console.box(X1, Y1, X2, Y2, frame_var(rt, "FRAME2", console::kFrameDouble));
  }
  // Written after the box, whose corner it replaces.
  if (marker) rt.device.say(X1, Y1, kMarker);
  if (shadow) _SOMBRA(rt, X1, Y1, X2, Y2);
  return true;
}

bool _SOMBRA(Runtime& rt, double X1, double Y1, double X2, double Y2) {
  console::Console& con = rt.console;
  // For (2, 3)-(6, 20) this is row 7, columns 5 to 22; side1 and side2 are columns 21 and 22, rows
  // 3 to 7. The strips overlap at the corner, where both copies hold the same darkened cells.
  std::string bottom = con.save_screen(X2 + 1, Y1 + 2, X2 + 1, Y2 + 2);
  std::string side1 = con.save_screen(X1 + 1, Y2 + 1, X2 + 1, Y2 + 1);
  std::string side2 = con.save_screen(X1 + 1, Y2 + 2, X2 + 1, Y2 + 2);
  darken(bottom);
  darken(side1);
  darken(side2);
  con.restore_screen(X1 + 1, Y2 + 2, X2 + 1, Y2 + 2, side2);
  con.restore_screen(X1 + 1, Y2 + 1, X2 + 1, Y2 + 1, side1);
  con.restore_screen(X2 + 1, Y1 + 2, X2 + 1, Y2 + 2, bottom);
  return true;
}

}  // namespace lb::ui
