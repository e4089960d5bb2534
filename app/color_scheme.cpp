/*
 * Loads the colour variables from their file or, when there is none, declares the defaults and
 * writes them out; a file that exists but fails to restore is not rewritten and gets no defaults.
 */
#include "app/color_scheme.h"

#include <string>
#include <utility>

#include "runtime/memvar/mem_file.h"
#include "runtime/platform/files.h"

namespace lb::app {

void load_color_scheme(Runtime& rt) {
  if (platform::file_exists(memvar::mem_file_name(kColorFile))) {
    (void)rt.attempt([&] { return memvar::restore_mem(rt.vars, kColorFile, /*additive=*/true); });
    return;
  }
  const std::pair<const char*, const char*> defaults[] = {
      {"C_MENSAGEM", "w/r,r/w"},  {"C_AVISO", "W/R,W/R"},    {"C_HELP", "b/w,w/b"},      {"C_EDICAO", "n/w+,w+/n"},
      {"C_DESKTOP", "W/B,B/W"},   {"C_CONFIRMA", "w/b,b/w"}, {"C_MENUBAR", "n/w+,w+/n"}, {"C_STATUS", "n/w+,w+/n"},
      {"C_EMPRESA", "w+/b,b/w+"}, {"C_RELAT", "w+/b,b/w+"},
  };
  // Declared before the save, because the mask picks from the variables already in memory.
  for (auto& [name, value] : defaults) rt.vars.declare_public(name, std::string(value));
  (void)rt.attempt([&] { return memvar::save_mem(rt.vars, kColorFile, "C_*", /*include=*/true); });
}

}  // namespace lb::app
