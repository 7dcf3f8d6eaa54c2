// Group 4 coding and decoding of an A0 drawing at 400 dpi (13,000 x 18,000 pixels: frames,
// walls, slanted lines, hatching and lines of letter-like strokes), against libtiff's fax
// codec on the same page in the same run, one strip per page for both.
// - encode: ours converts every packed row to runs and codes it; libtiff codes the page
//   with TIFFWriteEncodedStrip into a TIFF kept in memory.
// - decode: both decode the same coded bytes (libtiff's strip, first bit in bit 0) to
//   packed rows of the whole page: ours into the run store, then every line to a row;
//   libtiff with TIFFReadEncodedStrip.
// The benchmark's time is ours; counters give megapixels/s for both, the ratio of our time
// to libtiff's (below 1: faster) and the memory our codec holds at its peak (coded output
// or run store, line buffers; the page of packed rows is the caller's and not counted).
// libtiff is linked into this benchmark only.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/libtiff_memory.h"
#include "rqx/rqx_ccitt.h"
#include "bench/peer_timing.h"

namespace {

constexpr int kWidth = 13000;
constexpr int kHeight = 18000;
constexpr int kWords = (kWidth + 15) / 16;
constexpr int kRowBytes = (kWidth + 7) / 8;

// The page as our packed rows (16-bit words, first pixel in the top bit) and as libtiff's
// rows (bytes, first pixel in the top bit).
struct Page {
  std::vector<uint16_t> words;
  std::vector<unsigned char> bytes;
};

class Canvas {
 public:
  Canvas() : words_(size_t(kWords) * kHeight, 0) {}
  void set(int x, int y) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
    words_[size_t(y) * kWords + size_t(x / 16)] |= uint16_t(0x8000u >> (x % 16));
  }
  void pen(int x, int y, int size) {
    for (int dy = 0; dy < size; ++dy)
      for (int dx = 0; dx < size; ++dx) set(x + dx, y + dy);
  }
  void line(int x0, int y0, int x1, int y1, int size) {
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0), sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    for (int err = dx + dy;;) {
      pen(x0, y0, size);
      if (x0 == x1 && y0 == y1) break;
      int e2 = 2 * err;
      if (e2 >= dy) err += dy, x0 += sx;
      if (e2 <= dx) err += dx, y0 += sy;
    }
  }
  void rect(int x0, int y0, int x1, int y1, int size) {
    line(x0, y0, x1, y0, size);
    line(x1, y0, x1, y1, size);
    line(x1, y1, x0, y1, size);
    line(x0, y1, x0, y0, size);
  }
  void hatch(int x0, int y0, int x1, int y1, int step) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0 + ((y - y0) % step); x < x1; x += step) set(x, y);
  }
  // A line of letter-like glyphs: a few strokes in a cell of w x h pixels each.
  void text(int x, int y, int letters, int w, int h, std::mt19937& rng) {
    for (int i = 0; i < letters; ++i, x += w + w / 3) {
      if (rng() % 7 == 0) continue;  // a space
      for (int s = 0; s < 3; ++s) {
        int ax = x + int(rng() % unsigned(w)), ay = y + int(rng() % unsigned(h));
        int bx = x + int(rng() % unsigned(w)), by = y + int(rng() % unsigned(h));
        line(ax, ay, bx, by, 3);
      }
    }
  }
  std::vector<uint16_t> words_;
};

Page make_page() {
  Canvas c;
  std::mt19937 rng(400);
  c.rect(60, 60, kWidth - 61, kHeight - 61, 12);
  // Rooms: a grid of walls with gaps for doors.
  for (int x = 800; x < kWidth - 3000; x += 1700) c.line(x, 600, x, kHeight - 4000, 8);
  for (int y = 600; y < kHeight - 4000; y += 1500) c.line(800, y, kWidth - 3000, y, 8);
  // Hatched walls and sections.
  for (int i = 0; i < 24; ++i) {
    int x = 900 + int(rng() % (kWidth - 5000)), y = 700 + int(rng() % (kHeight - 6000));
    c.hatch(x, y, x + 300 + int(rng() % 900), y + 200 + int(rng() % 700), 12);
  }
  // Slanted construction lines and dimension lines.
  for (int i = 0; i < 600; ++i) {
    int x = int(rng() % kWidth), y = int(rng() % kHeight);
    c.line(x, y, x + int(rng() % 2400) - 1200, y + int(rng() % 2400) - 1200, 2 + int(rng() % 3));
  }
  // Labels over the plan and the title block's lines of text.
  for (int i = 0; i < 500; ++i)
    c.text(int(rng() % (kWidth - 1500)), int(rng() % (kHeight - 200)), 4 + int(rng() % 20), 40, 60, rng);
  c.rect(kWidth - 2900, kHeight - 3900, kWidth - 200, kHeight - 200, 6);
  for (int y = kHeight - 3800; y < kHeight - 400; y += 110) c.text(kWidth - 2800, y, 30, 50, 70, rng);

  Page p;
  p.words = std::move(c.words_);
  p.bytes.resize(size_t(kRowBytes) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int i = 0; i < kRowBytes; ++i) {
      uint16_t w = p.words[size_t(y) * kWords + size_t(i / 2)];
      p.bytes[size_t(y) * kRowBytes + size_t(i)] = uint8_t(i % 2 ? w : w >> 8);
    }
  return p;
}

const Page& page() {
  static const Page p = make_page();
  return p;
}

// Runs the library's job and libtiff's on the same page and reports both speeds, their
// ratio and the best ratio of one iteration.
template <typename Ours, typename Theirs>
void time_both(benchmark::State& state, Ours ours, Theirs theirs, const char* failure) {
  peer_timing::Totals totals;
  if (!peer_timing::time_both(state, ours, theirs, failure, &totals)) return;
  const double ours_seconds = totals.ours, theirs_seconds = totals.theirs, best_ratio = totals.best_ratio;
  double mpixels = double(state.iterations()) * kWidth * kHeight / 1e6;
  state.counters["rqx_Mpixel_per_s"] = benchmark::Counter(mpixels / ours_seconds);
  state.counters["libtiff_Mpixel_per_s"] = benchmark::Counter(mpixels / theirs_seconds);
  state.counters["ratio_vs_libtiff"] = benchmark::Counter(ours_seconds / theirs_seconds);
  state.counters["best_ratio_vs_libtiff"] = benchmark::Counter(best_ratio);
}

using libtiff_memory::MemoryFile;
using libtiff_memory::open_memory;

bool libtiff_encode(MemoryFile& m, const Page& p) {
  m.bytes.clear();
  TIFF* t = open_memory(m, "w");
  if (!t) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kHeight);
  tmsize_t size = tmsize_t(p.bytes.size());
  bool ok = TIFFWriteEncodedStrip(t, 0, const_cast<unsigned char*>(p.bytes.data()), size) == size;
  TIFFClose(t);
  return ok;
}

bool libtiff_raw_strip(MemoryFile& m, std::vector<unsigned char>& raw) {
  TIFF* t = open_memory(m, "r");
  if (!t) return false;
  tmsize_t n = tmsize_t(TIFFRawStripSize(t, 0));
  raw.resize(size_t(n));
  bool ok = n > 0 && TIFFReadRawStrip(t, 0, raw.data(), n) == n;
  TIFFClose(t);
  return ok;
}

bool libtiff_decode(MemoryFile& m, std::vector<unsigned char>& out) {
  TIFF* t = open_memory(m, "r");
  if (!t) return false;
  tmsize_t size = tmsize_t(out.size());
  bool ok = TIFFReadEncodedStrip(t, 0, out.data(), size) == size;
  benchmark::DoNotOptimize(out.data());
  TIFFClose(t);
  return ok;
}

// ---- Ours ----------------------------------------------------------------------------------

struct OurCoder {
  std::vector<unsigned char> out = std::vector<unsigned char>(size_t(kRowBytes) * kHeight / 4);
  std::vector<uint16_t> runs[2] = {std::vector<uint16_t>(RQX_FAX_LINE_ENTRIES(kWidth)),
                                   std::vector<uint16_t>(RQX_FAX_LINE_ENTRIES(kWidth))};
  int64_t words = 0;

  bool encode(const Page& p) {
    GFAXENC* state = nullptr;
    if (RQX_CVT_9_24_enter(&state, nullptr) != RQX_FAX_OK) return false;
    RQX_CVT_9_24_init(state, kWidth, kHeight, out.data(), int64_t(out.size() / 2), 0);
    int32_t status = RQX_FAX_OK;
    for (int y = 0; y < kHeight && status == RQX_FAX_OK; ++y) {
      std::vector<uint16_t>& r = runs[y % 2];
      int32_t n = rqx_packed_to_rle(kWidth, &p.words[size_t(y) * kWords], r.data());
      status = RQX_CVT_9_24_line(state, r.data(), n);
    }
    if (status == RQX_FAX_OK) status = RQX_CVT_9_24_eop(state, &words);
    RQX_CVT_9_24_exit(state, nullptr);
    return status == RQX_FAX_OK;
  }
  size_t peak_bytes() const { return size_t(words) * 2 + 2 * runs[0].size() * 2 + sizeof(GFAXENC); }
};

struct OurDecoder {
  std::vector<int32_t> table = std::vector<int32_t>(kHeight);
  std::vector<uint16_t> rows = std::vector<uint16_t>(size_t(kWords) * kHeight);
  size_t store_bytes = 0;

  bool decode(const std::vector<unsigned char>& coded) {
    GRUNBUF store{static_cast<uint16_t*>(malloc(size_t(kWidth) * 2)), table.data(), kWidth, kHeight, 0, kWidth, 1};
    GFAXDEC dec{};
    dec.width = kWidth;
    dec.lines = kHeight;
    dec.data = coded.data();
    dec.length = coded.size();
    bool ok = RQX_CVT_24_9f(&dec, &store, RQX_nine2buf) == RQX_FAX_OK && dec.lines == kHeight;
    for (int y = 0; ok && y < kHeight; ++y) {
      int32_t end = y + 1 < kHeight ? table[size_t(y) + 1] : store.used;
      ok = rqx_rle_to_packed(kWidth, store.runs + table[size_t(y)], &rows[size_t(y) * kWords],
                             size_t(end - table[size_t(y)])) == kWidth;
    }
    benchmark::DoNotOptimize(rows.data());
    store_bytes = size_t(store.capacity) * 2 + table.size() * 4;
    free(store.runs);
    return ok;
  }
  // The run store and its line table, and the decoder's two line buffers.
  size_t peak_bytes() const { return store_bytes + 2 * (size_t(kWidth) + 16) * 2; }
};

void g4_encode(benchmark::State& state) {
  const Page& p = page();
  OurCoder ours;
  MemoryFile theirs;
  time_both(state, [&] { return ours.encode(p); }, [&] { return libtiff_encode(theirs, p); }, "coding failed");
  state.counters["rqx_coded_MB"] = benchmark::Counter(double(ours.words) * 2 / 1e6);
  state.counters["libtiff_coded_MB"] = benchmark::Counter(double(theirs.bytes.size()) / 1e6);
  state.counters["rqx_peak_MB"] = benchmark::Counter(double(ours.peak_bytes()) / 1e6);
}

void g4_decode(benchmark::State& state) {
  const Page& p = page();
  MemoryFile theirs;
  std::vector<unsigned char> raw, out(p.bytes.size());
  if (!libtiff_encode(theirs, p) || !libtiff_raw_strip(theirs, raw)) {
    state.SkipWithError("coding the page to decode failed");
    return;
  }
  OurDecoder ours;
  time_both(state, [&] { return ours.decode(raw); }, [&] { return libtiff_decode(theirs, out); }, "decoding failed");
  // Both decoders give the page back.
  for (int y = 0; y < kHeight; y += 97)
    for (int i = 0; i < kRowBytes; ++i) {
      uint16_t w = ours.rows[size_t(y) * kWords + size_t(i / 2)];
      if (out[size_t(y) * kRowBytes + size_t(i)] != uint8_t(i % 2 ? w : w >> 8) ||
          out[size_t(y) * kRowBytes + size_t(i)] != p.bytes[size_t(y) * kRowBytes + size_t(i)]) {
        state.SkipWithError("the decoded pages differ");
        return;
      }
    }
  state.counters["rqx_peak_MB"] = benchmark::Counter(double(ours.peak_bytes()) / 1e6);
  state.counters["coded_MB"] = benchmark::Counter(double(raw.size()) / 1e6);
}

}  // namespace

BENCHMARK(g4_encode)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(g4_decode)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
