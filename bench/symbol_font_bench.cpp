// Symbol font text against the window system's TextOut, in the same run: an 80-character
// line drawn by Draw_symbol_string in mono821.18 and by TextOut in Courier (DejaVu Sans
// Mono) at 18 pixels per em, each on a memory bitmap of the screen's depth (8 and 24
// bits), white on black. The benchmark's time is Draw_symbol_string's; counters give
// characters per second for both and the ratio of our time to TextOut's (below 1: faster).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/memory_bitmap.h"
#include "bench/peer_timing.h"
#include "forms/symbol_font.h"
#include "platform/win/gdi_text.h"
#include "platform/win/surface.h"

namespace {

constexpr int kWidth = 1024, kHeight = 48;
constexpr int kPixels = 18;
// 80 characters of ordinary text.
const std::string kLine =
    "The quick brown fox jumps over the lazy dog, 0123456789 times; PACK MY BOX WITH ";

// White text on black.
void clear(const MemoryBitmap& canvas) {
  PatBlt(canvas.dc(), 0, 0, kWidth, kHeight, BLACKNESS);
  SetTextColor(canvas.dc(), RGB(255, 255, 255));
  SetBkMode(canvas.dc(), TRANSPARENT);
}

void BM_DrawSymbolString(benchmark::State& state) {
  plat_screen_configure(1024, 768, int(state.range(0)));
  int font = -1;
  const std::string path = std::string(ORVANTA_FONTS_DIR) + "/mono821.18";
  if (kLine.size() != 80 || Read_symbol_file(path.c_str(), &font) != 0) {
    state.SkipWithError("mono821.18 is missing (build the fonts target)");
    return;
  }
  MemoryBitmap ours(kWidth, kHeight), theirs(kWidth, kHeight);
  HFONT courier = CreateFont(-kPixels, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Courier");
  HGDIOBJ old_font = SelectObject(theirs.dc(), courier);
  if (!ours.ok() || !theirs.ok()) {
    state.SkipWithError("no memory bitmap");
    return;
  }
  clear(ours);
  clear(theirs);
  const int length = int(kLine.size());
  peer_timing::Totals totals;
  peer_timing::time_both(
      state, [&] { return Draw_symbol_string(ours.dc(), font, 4, 8, kLine.c_str(), length) == 0; },
      [&] { return TextOut(theirs.dc(), 4, 8, kLine.c_str(), length) != 0; },
      "a line was not drawn", &totals);
  SelectObject(theirs.dc(), old_font);
  DeleteObject(courier);
  const double characters = double(state.iterations()) * length;
  state.counters["symbol_chars_per_s"] = benchmark::Counter(characters / totals.ours);
  state.counters["textout_chars_per_s"] = benchmark::Counter(characters / totals.theirs);
  state.counters["ratio_vs_textout"] = benchmark::Counter(totals.ours / totals.theirs);
  state.counters["best_ratio"] = benchmark::Counter(totals.best_ratio);
}
BENCHMARK(BM_DrawSymbolString)->Arg(8)->Arg(24)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
