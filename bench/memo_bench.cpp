// The help viewer on files of 256 MiB: opening one (MEMOREAD, the choice of
// its encoding and the first window), and each key of the viewer, on text
// with CR LF lines, on one line of words without any break, on zero bytes, on
// random bytes, and on UTF-8 lines and one UTF-8 line of accented words. A key is
// timed from a viewer that has already answered the keys before it, as in
// the program; Ctrl+PgDn and the first Up after it are timed on a fresh
// viewer each time, so they include finding the end of the text.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

#include "runtime/console/screen.h"
#include "runtime/form/memo_viewer.h"
#include "runtime/form/memoread.h"
#include "runtime/keys/key_codes.h"

namespace {

using lb::form::MemoViewer;
namespace k = lb::keys;

// The encoding the help viewer shows `text` in, as F1 chooses it.
lb::text::TextEncoding encoding_of(const lb::form::MemoText& text) {
  return lb::form::memo_encoding(text, lb::text::TextEncoding::Cp437);
}

constexpr size_t kSize = 256u << 20;
// The files are made once and kept for later runs.
constexpr const char* kDir = "/tmp";

enum Kind { kLines, kOneLine, kZeros, kRandom, kUtf8Lines, kUtf8OneLine };

const char* file_for(Kind kind) {
  static const char* names[] = {"lb_memo_lines.txt",  "lb_memo_oneline.txt",    "lb_memo_zeros.txt",
                                "lb_memo_random.txt", "lb_memo_utf8_lines.txt", "lb_memo_utf8_oneline.txt"};
  const char* name = names[kind];
  const std::string path = std::string(kDir) + "/" + name;
  if (access(path.c_str(), R_OK) == 0) return name;
  std::string block;
  std::mt19937 rng(1);
  while (block.size() < (1u << 20)) {
    switch (kind) {
      case kLines:
        block += "Linha de texto da ajuda com algumas palavras, numero " + std::to_string(rng() % 100000) + "\r\n";
        break;
      case kOneLine:
        block.append(1 + rng() % 10, static_cast<char>('a' + rng() % 26));
        block += ' ';
        break;
      case kZeros:
        block.push_back('\0');
        break;
      case kRandom:
        block.push_back(static_cast<char>(rng()));
        break;
      case kUtf8Lines:
        block += "Linha de texto da ajuda com acentuação e opções, número " + std::to_string(rng() % 100000) + "\r\n";
        break;
      case kUtf8OneLine: {
        static const char* const words[] = {"ação", "opção", "preço", "índice", "orçamento", "composição"};
        block += words[rng() % 6];
        block += ' ';
        break;
      }
    }
  }
  block.resize(1u << 20);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  for (size_t done = 0; done < kSize; done += block.size()) std::fwrite(block.data(), 1, block.size(), f);
  std::fclose(f);
  return name;
}

void BM_Open(benchmark::State& state) {
  const char* name = file_for(static_cast<Kind>(state.range(0)));
  lb::console::Screen screen;
  for (auto _ : state) {
    lb::form::MemoText text = lb::form::memo_read(name, kDir);
    MemoViewer viewer(text.bytes(), 16, 77, text.filler(), encoding_of(text));
    viewer.draw(screen, 5, 2, 0x17);
    benchmark::DoNotOptimize(screen);
  }
}

// One key over and over on a viewer left where the keys before put it.
void BM_Key(benchmark::State& state) {
  const char* name = file_for(static_cast<Kind>(state.range(0)));
  const int key = static_cast<int>(state.range(1));
  lb::form::MemoText text = lb::form::memo_read(name, kDir);
  MemoViewer viewer(text.bytes(), 16, 77, text.filler(), encoding_of(text));
  // Up and PgUp are timed from the middle of the text.
  if (key == k::kUp || key == k::kPgUp)
    for (int i = 0; i < 2000; ++i) viewer.move(k::kPgDn);
  lb::console::Screen screen;
  for (auto _ : state) {
    viewer.move(key);
    viewer.draw(screen, 5, 2, 0x17);
    benchmark::DoNotOptimize(screen);
  }
}

void BM_EndThenUp(benchmark::State& state) {
  const char* name = file_for(static_cast<Kind>(state.range(0)));
  lb::form::MemoText text = lb::form::memo_read(name, kDir);
  lb::console::Screen screen;
  const lb::text::TextEncoding encoding = encoding_of(text);
  for (auto _ : state) {
    MemoViewer viewer(text.bytes(), 16, 77, text.filler(), encoding);
    viewer.move(k::kCtrlPgDn);
    viewer.move(k::kUp);
    viewer.draw(screen, 5, 2, 0x17);
    benchmark::DoNotOptimize(screen);
  }
}

void kinds(benchmark::internal::Benchmark* b) {
  for (int kind : {kLines, kOneLine, kZeros, kRandom, kUtf8Lines, kUtf8OneLine}) b->Arg(kind);
}

void kinds_and_keys(benchmark::internal::Benchmark* b) {
  for (int kind : {kLines, kOneLine, kZeros, kRandom, kUtf8Lines, kUtf8OneLine})
    for (int key : {k::kDown, k::kPgDn, k::kUp, k::kPgUp, k::kEnd, k::kCtrlRight}) b->Args({kind, key});
}

}  // namespace

BENCHMARK(BM_Open)->Apply(kinds)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Key)->Apply(kinds_and_keys)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EndThenUp)->Apply(kinds)->Unit(benchmark::kMicrosecond);
