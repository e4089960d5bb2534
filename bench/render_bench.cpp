// Cost of turning screen models into terminal bytes: a full frame of the
// main menu and one highlight move, with the bytes each sends as counters.
#include <benchmark/benchmark.h>

#include <string>

#include "runtime/console/ansi_writer.h"
#include "runtime/console/screen.h"

namespace {

using lb::console::AnsiWriter;
using lb::console::ColorMode;
using lb::console::Screen;

const char* const kPrompts[] = {"ENTRADA    ", "RELATORIO  ", "PREVIA     ", "S A I R    "};
const char* const kMessages[] = {
    "ENTRADA DE PRECO NO ORCAMENTO             ", "EMITE RELATORIO                           ",
    "MOSTRA PREVIA DO ORCAMENTO                ", "RETORNA AO SISTEMA OPERACIONAL            "};

// The main menu in its colours: white on blue, highlight bright white on black.
Screen main_menu(int highlighted, int message) {
  Screen s;
  s.clear(0, 0, 24, 79, 0x17);
  s.box(0, 0, 3, 39, lb::console::kFrameDouble, 0x17);
  s.box(0, 40, 3, 79, lb::console::kFrameDouble, 0x17);
  s.box(4, 0, 21, 79, std::string(9, '\xB0'), 0x17);
  s.box(4, 0, 21, 79, lb::console::kFrameSingle, 0x17);
  s.box(22, 0, 24, 79, lb::console::kFrameDouble, 0x17);
  s.put(1, 1, "V R A K - VRAKMOR OBRAS E PROJETOS S.A", 0x17);
  s.put(1, 41, "LUMBRAVE", 0x17);
  s.put(1, 73, "14:05", 0x17);
  s.put(2, 1, "Versao 1.03", 0x17);
  s.put(2, 41, "MAIN", 0x17);
  s.put(2, 70, "20/12/26", 0x17);
  s.put(23, 1, "MENSAGEM:", 0x17);
  s.box(6, 5, 11, 17, "\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3 ", 0x17);
  for (int i = 0; i < 4; ++i) s.put(7 + i, 6, kPrompts[i], i == highlighted ? 0x0F : 0x17);
  s.put(23, 18, kMessages[message], 0x17);
  s.set_cursor_visible(false);
  return s;
}

void BM_FullFrame(benchmark::State& state) {
  const Screen s = main_menu(0, 0);
  AnsiWriter w(ColorMode::kColor16);
  size_t bytes = 0;
  for (auto _ : state) {
    w.invalidate();
    std::string out = w.render(s);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FullFrame);

// One highlight move: two prompts re-coloured; with state.range(0) == 1 the
// message row is rewritten too, as the light-bar menu does.
void BM_HighlightMove(benchmark::State& state) {
  const bool message = state.range(0) != 0;
  const Screen a = main_menu(0, 0);
  const Screen b = main_menu(1, message ? 1 : 0);
  AnsiWriter w(ColorMode::kColor16);
  w.render(a);
  size_t bytes = 0;
  bool flip = false;
  for (auto _ : state) {
    std::string out = w.render(flip ? a : b);
    bytes = out.size();
    flip = !flip;
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_HighlightMove)->Arg(0)->Arg(1);

}  // namespace
