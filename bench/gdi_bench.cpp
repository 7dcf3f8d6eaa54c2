// GDI on a 1024 x 768 memory surface against SDL2's software surfaces of the same size and
// depth, in the same run:
// - fill: FillRect of the whole bitmap with a solid brush, and PatBlt PATCOPY with that
//   brush selected; SDL_FillRect of the surface.
// - blit: BitBlt SRCCOPY of one bitmap onto another; SDL_BlitSurface between two surfaces
//   of the same format (SDL's straight copy).
// At 8 bits both sides hold palette slots, one byte a pixel (SDL: INDEX8 with one
// palette); at 24 bits both hold 0x00RRGGBB words (SDL: XRGB8888). The benchmark's time
// is GDI's; counters give megapixels per second for both and the ratio of GDI's time to
// SDL's (below 1: faster). SDL2 is linked into this benchmark only.
#include <benchmark/benchmark.h>
#include <SDL2/SDL.h>

#include <memory>

#include "bench/memory_bitmap.h"
#include "bench/peer_timing.h"
#include "platform/win/gdi.h"
#include "platform/win/surface.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr double kPixels = double(kWidth) * kHeight;
constexpr COLORREF kFillColour = RGB(0, 0, 128);  // a static colour: exact at 8 bits

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SdlSurface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

SdlSurface sdl_surface(int depth) {
  SdlSurface s(SDL_CreateRGBSurfaceWithFormat(
      0, kWidth, kHeight, depth == 8 ? 8 : 32,
      depth == 8 ? SDL_PIXELFORMAT_INDEX8 : SDL_PIXELFORMAT_XRGB8888));
  return s;
}

// The job was done: probes across the bitmap hold the fill colour (as the screen shows it).
bool filled(HDC dc) {
  const COLORREF want = GetNearestColor(dc, kFillColour);
  for (int y : {0, kHeight / 2, kHeight - 1})
    for (int x : {0, kWidth / 3, kWidth - 1})
      if (GetPixel(dc, x, y) != want) return false;
  return true;
}

void report(benchmark::State& state, const peer_timing::Totals& totals) {
  const double mp = double(state.iterations()) * kPixels / 1e6;
  state.counters["gdi_MPps"] = benchmark::Counter(mp / totals.ours);
  state.counters["sdl_MPps"] = benchmark::Counter(mp / totals.theirs);
  state.counters["ratio_vs_sdl"] = benchmark::Counter(totals.ours / totals.theirs);
  state.counters["best_ratio"] = benchmark::Counter(totals.best_ratio);
}

enum FillCall { kFillRect = 0, kPatBlt = 1 };

void BM_Fill(benchmark::State& state) {
  const int depth = int(state.range(0));
  const auto call = FillCall(state.range(1));
  plat_screen_configure(kWidth, kHeight, depth);
  MemoryBitmap target(kWidth, kHeight);
  SdlSurface peer = sdl_surface(depth);
  HBRUSH brush = CreateSolidBrush(kFillColour);
  if (!target.ok() || !peer || !brush) {
    state.SkipWithError("cannot make the surfaces");
    return;
  }
  state.SetLabel(call == kFillRect ? "FillRect" : "PatBlt PATCOPY");
  HGDIOBJ old_brush = SelectObject(target.dc(), brush);
  RECT all;
  all.right = kWidth;
  all.bottom = kHeight;
  const Uint32 peer_colour = SDL_MapRGB(peer->format, 0, 0, 128);
  peer_timing::Totals totals;
  peer_timing::time_both(
      state,
      [&] {
        return call == kFillRect ? FillRect(target.dc(), &all, brush) != 0
                                 : PatBlt(target.dc(), 0, 0, kWidth, kHeight, PATCOPY) != 0;
      },
      [&] { return SDL_FillRect(peer.get(), nullptr, peer_colour) == 0; }, "a fill failed",
      &totals);
  SelectObject(target.dc(), old_brush);
  DeleteObject(brush);
  if (!filled(target.dc())) state.SkipWithError("the bitmap was not filled");
  report(state, totals);
}

void BM_BlitSrcCopy(benchmark::State& state) {
  const int depth = int(state.range(0));
  plat_screen_configure(kWidth, kHeight, depth);
  MemoryBitmap source(kWidth, kHeight), target(kWidth, kHeight);
  SdlSurface peer_source = sdl_surface(depth), peer_target = sdl_surface(depth);
  if (!source.ok() || !target.ok() || !peer_source || !peer_target) {
    state.SkipWithError("cannot make the surfaces");
    return;
  }
  RECT all;
  all.right = kWidth;
  all.bottom = kHeight;
  HBRUSH brush = CreateSolidBrush(kFillColour);
  FillRect(source.dc(), &all, brush);
  DeleteObject(brush);
  // Same palette on both INDEX8 surfaces, so SDL copies without mapping.
  if (depth == 8) SDL_SetSurfacePalette(peer_target.get(), peer_source->format->palette);
  SDL_SetSurfaceBlendMode(peer_source.get(), SDL_BLENDMODE_NONE);
  peer_timing::Totals totals;
  peer_timing::time_both(
      state,
      [&] { return BitBlt(target.dc(), 0, 0, kWidth, kHeight, source.dc(), 0, 0, SRCCOPY) != 0; },
      [&] { return SDL_BlitSurface(peer_source.get(), nullptr, peer_target.get(), nullptr) == 0; },
      "a blit failed", &totals);
  if (!filled(target.dc())) state.SkipWithError("the bitmap was not copied");
  report(state, totals);
}

}  // namespace

BENCHMARK(BM_Fill)
    ->ArgsProduct({{8, 24}, {kFillRect, kPatBlt}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlitSrcCopy)->Arg(8)->Arg(24)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
