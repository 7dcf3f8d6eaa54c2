// The colour-table library: the display mode RGB_init chooses, the mode's tables, the
// colour lookups and the image display routines. Every routine works in the mode of the
// latest RGB_init. Images go to the window in bands of device-independent rows, built
// bottom row first with the tables a row at a time; tiny ones are set pixel by pixel.

#include "forms/rgb.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "forms/layer_internal.h"
#include "forms/rgb_internal.h"
#include "qzprintf/qzprintf.h"

// Control starts at RGB_init, which picks a mode, builds its tables from the gamma value and
// records the mode last; lookups and drawing calls then read that one shared State. The drawing
// calls check mode, window and extents, dither by window coordinates into bottom-up rows, and hand
// these to GDI through a display header kept in the State. The gamma value is read while the
// tables are built, so in the table modes a change shows in drawn colours only after the next
// RGB_init.
double RGB_gamma_value = rgb::kDefaultGamma;

namespace rgb {

namespace {

constexpr int kLevel = 2;  // warnings
// Byte offset of the colour cells, which follow the BITMAPINFOHEADER directly.
constexpr uint32_t kHeaderSize = 40;
constexpr int kCells = 256;
// The unit differs by caller: RGB_put_block compares padded bytes, RGB_put_band and RGB_put_row
// compare pixels.
constexpr int kSmallBlock = 23;  // blocks, rows and bands below this are set pixel by pixel
constexpr int kMostBandRows = 50;
constexpr size_t kRowBufferSlack = 256, kRowBufferLeast = 1536;
constexpr int kBitsIndex = 8, kBitsRgb = 24;
constexpr int kSideLimit = 32767;

}  // namespace

// Built on the first call and shared by all routines here, including the scratch buffers, so one
// drawing call's rows are overwritten by the next.
State& state() {
  static State s;
  return s;
}

// Rounds by adding 0.5 and truncating: v 128 with gamma 1 and top 255 gives 128.5, so 128. The
// comparison with top comes before the cast because a gamma near zero or below can make the power
// infinite, which int cannot hold.
int gamma_of(int v, double gamma, int top) {
  const double g = std::pow(double(v) / 255.0, 1.0 / gamma) * top + 0.5;
  if (!(g >= 0)) return 0;  // also NaN
  return g >= top ? top : int(g);
}

namespace {

BITMAPINFO* header() { return reinterpret_cast<BITMAPINFO*>(state().dib_header.data()); }

// Cells are 16-bit palette indices, not RGBQUADs, as DIB_PAL_COLORS in usage() requires.
void set_cell(int cell, uint16_t slot) {
  std::memcpy(state().dib_header.data() + kHeaderSize + 2 * cell, &slot, sizeof slot);
}

// A fresh display header for the mode: bit count and colour cells.
bool RGB_alloc_dib_header(int mode) {
  State& S = state();
  try {
    layer::New_block_header(&S.dib_header);
  } catch (const std::bad_alloc&) {
    return false;
  }
  BITMAPINFOHEADER& b = header()->bmiHeader;
  b.biHeight = 1;
  // Mode 15 also sends 24-bit rows; its reduction to five bits a channel is done by the thresh15
  // values.
  b.biBitCount = WORD(mode == kRgbMode15 || mode == kRgbMode24 ? kBitsRgb : kBitsIndex);
  if (mode == kRgbMode4) {
    // Rows of mode 4 hold colour numbers from 0, and these cells turn them into palette slots.
    // Numbers past the last colour all fall on the slot just before the first one.
    for (int i = 0; i < kCells; ++i)
      set_cell(i, uint16_t(i < kVgaColours ? kVgaFirstSlot + i : kVgaFirstSlot - 1));
  } else if (mode == kRgbMode8) {
    for (int i = 0; i < kCells; ++i) set_cell(i, uint16_t(i));
  }
  return true;
}

// Fills the mode 8 tables in dependency order: gamma8 feeds thresh8, and thresh8 feeds red8 and
// green8. Changing one means rebuilding those after it.
void build_mode8() {
  State& S = state();
  for (int v = 0; v < 256; ++v) S.gamma8[v] = uint8_t(gamma_of(v, RGB_gamma_value, kGamma8Top));
  for (int t = 0; t < kBayerRows; ++t)
    for (int v = 0; v < 256; ++v) {
      const int g = S.gamma8[v];
      // Splits a gamma-corrected value into a cube level and a remainder that decides whether this
      // rank rounds up. For g = 40, 39 >> 4 is 2 and 39 & 15 is 7, so ranks 0 to 7 give level 3
      // and higher ranks level 2. Zero is kept apart so that black never gets dither dots.
      S.thresh8[t][v] = g == 0 ? 0 : uint8_t(((g - 1) >> 4) + (((g - 1) & 15) >= t ? 1 : 0));
    }
  // The index leaves three bits a channel while fewer levels are used, so the unused combinations
  // need a defined value.
  std::fill(std::begin(S.cube), std::end(S.cube), uint8_t(0));
  for (int r = 0; r < kCubeLevels; ++r)
    for (int g = 0; g < kCubeLevels; ++g)
      for (int b = 0; b < kCubeLevels; ++b)
        S.cube[r * 64 + g * 8 + b] =
            uint8_t(kCubeFirstSlot + r * kCubeLevels * kCubeLevels + g * kCubeLevels + b);
  // Per-rank tables that give the cube table's index by adding three lookups.
  for (int t = 0; t < kBayerRows; ++t)
    for (int v = 0; v < 256; ++v) {
      // Scaled by 64 and 8 to match the cube index r * 64 + g * 8 + b. The products no longer fit
      // a byte, hence the 16-bit tables.
      S.red8[t][v] = uint16_t(S.thresh8[t][v] * 64);
      S.green8[t][v] = uint16_t(S.thresh8[t][v] * 8);
    }
}

// Loads the colours behind the slots that build_mode8 hands out. The slot order, red * 36 + green
// * 6 + blue, must agree with the cube table and with the division in RGB_components.
void load_cube(int window) {
  std::vector<Vlt_entry> entries;
  for (int r = 0; r < kCubeLevels; ++r)
    for (int g = 0; g < kCubeLevels; ++g)
      for (int b = 0; b < kCubeLevels; ++b)
        entries.push_back({uint16_t(kCubeFirstSlot + r * 36 + g * 6 + b),
                           uint16_t(r * kCubeStep16), uint16_t(g * kCubeStep16),
                           uint16_t(b * kCubeStep16)});
  Load_vlt(window, entries.data(), int(entries.size()));
}

// The gamma table serves both true-colour modes; the threshold table is built from it for mode 15
// only.
void build_true_colour(int mode) {
  State& S = state();
  for (int v = 0; v < 256; ++v) S.gamma[v] = uint8_t(RGB_gamma(v));
  if (mode != kRgbMode15) return;
  for (int t = 0; t < kMatrixLevels; ++t)
    for (int v = 0; v < 256; ++v) {
      const int g = S.gamma[v];
      int out = 0;
      if (g != 0) {
        // Keeps the top five bits and lets the low three decide on rounding up. For g = 100, 99 &
        // 0xF8 is 96 and 99 & 7 is 3, so thresholds 0 to 3 give 104 and 4 to 7 give 96.
        out = (g - 1) & 0xF8;
        // From 249 on the base is already 248; another 8 would make 256 and wrap to 0 in the byte
        // table.
        if (g < 249 && ((g - 1) & 7) >= t) out += 8;
      }
      S.thresh15[t][v] = uint8_t(out);
    }
}

// Takes a snapshot of the palette for RGB_components. Without a palette the entries stay zero, so
// every colour reads back as black.
void read_device_colours() {
  State& S = state();
  PALETTEENTRY e[kVgaColours] = {};
  if (HPALETTE pal = Inq_palette()) GetPaletteEntries(pal, kVgaFirstSlot, kVgaColours, e);
  for (int i = 0; i < kVgaColours; ++i) {
    S.device[i][0] = e[i].peRed;
    S.device[i][1] = e[i].peGreen;
    S.device[i][2] = e[i].peBlue;
  }
}

// ---- Per-pixel colour values -----------------------------------------------------------

inline int position(int x, int y) { return (y & 3) * 4 + (x & 3); }

// Returns a colour number from 0, not a palette slot. Needs a filled vmap and channels of 0 to
// 255.
inline uint8_t mode4_colour(int x, int y, int r, int g, int b) {
  const State& S = state();
  // Five bits a channel form the index: 255, 128, 0 gives 31 * 1024 + 16 * 32 + 0 = 32256. The
  // entry packs the tetrahedron above bit 10 and the mask pair in the low ten bits.
  const int16_t e = S.vmap[size_t(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))];
  const int tet = e >> 10, comb = e & 1023;
  const uint16_t m = uint16_t(1u << position(x, y));
  // The two mask bits at this pixel make a code of 0 to 3, which picks one of the tetrahedron's
  // four colours.
  const int code = ((S.masks[comb][0] & m) ? 1 : 0) + ((S.masks[comb][1] & m) ? 2 : 0);
  return S.tetra[tet][code];
}

inline uint8_t mode8_slot(int t, int r, int g, int b) {
  const State& S = state();
  // Levels 2, 3 and 1 add up to 128 + 24 + 1 = 153, the cube entry for slot kCubeFirstSlot + 91.
  return S.cube[S.red8[t][r] + S.green8[t][g] + S.thresh8[t][b]];
}

// Red goes in the low byte, the COLORREF layout, so device_colour can pass the value on as it is.
inline uint32_t pack(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }

// The colour value at a pixel, in the current mode (which is one of the four).
uint32_t dither_value(int x, int y, int r, int g, int b) {
  const State& S = state();
  switch (S.mode) {
    case kRgbMode4: return kVgaFirstSlot + mode4_colour(x, y, r, g, b);
    case kRgbMode8: return mode8_slot(kBayer[y & 3][x & 3], r, g, b);
    case kRgbMode15: {
      const int t = kMatrix8[y & 3][x & 3];
      return pack(S.thresh15[t][r], S.thresh15[t][g], S.thresh15[t][b]);
    }
    default: return pack(S.gamma[r], S.gamma[g], S.gamma[b]);
  }
}

COLORREF device_colour(uint32_t value) {
  return state().mode <= kRgbMode8 ? PALETTEINDEX(WORD(value)) : COLORREF(value & 0xFFFFFF);
}

// ---- Display ---------------------------------------------------------------------------

// The window to draw on, or null (and `result` what the routine gives).
layer::Win_record* target(int window, int* result) {
  const State& S = state();
  layer::Win_record* r = layer::record(window);
  *result = -1;
  if (S.mode < kRgbMode4 || !r) return nullptr;
  if (S.mode == kRgbMode4 && S.vmap.empty()) return nullptr;
  *result = 0;
  return layer::drawable(r) ? r : nullptr;
}

bool true_colour() { return state().mode >= kRgbMode15; }

// Device-independent rows are padded to a multiple of four bytes: width 5 takes 8 bytes with
// palette cells and 16 in true colour.
size_t row_size(int w) {
  return true_colour() ? (size_t(3) * size_t(w) + 3) & ~size_t(3) : (size_t(w) + 3) & ~size_t(3);
}

// Both ends are inclusive, so 10 to 12 is 3. The 64-bit difference cannot overflow, and the limit
// keeps later products of two sides within an int.
bool extent(int a1, int a2, int* n) {
  const int64_t d = int64_t(a2) - a1 + 1;
  if (d <= 0 || d > kSideLimit) return false;
  *n = int(d);
  return true;
}

void pixel_by_pixel(layer::Win_record* r, int x1, int y1, int w, int h, const uint8_t* red,
                    const uint8_t* green, const uint8_t* blue, ptrdiff_t stride) {
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      // A stride of 0 reads the same source row for every j, which is how bands of one repeated
      // row are drawn.
      const ptrdiff_t k = j * stride + i;
      const int x = x1 + i, y = y1 + j;
      SetPixel(r->dc, x, y, device_colour(dither_value(x, y, red[k], green[k], blue[k])));
    }
}

// One image row of window row y into `out` (device-independent layout of the mode:
// colour numbers in mode 4, slots in mode 8, blue-green-red in modes 15 and 24), padded.
void fill_row(uint8_t* out, size_t bytes, int x1, int w, int y, const uint8_t* red,
              const uint8_t* green, const uint8_t* blue) {
  const State& S = state();
  uint8_t* end = out + bytes;
  switch (S.mode) {
    case kRgbMode4:
      for (int i = 0; i < w; ++i) *out++ = mode4_colour(x1 + i, y, red[i], green[i], blue[i]);
      break;
    case kRgbMode8: {
      // The four ranks of this row, by x & 3.
      const uint8_t* t = kBayer[y & 3];
      // Looks up the table rows once for the four columns of the pattern, leaving only additions
      // in the pixel loop.
      const uint16_t* rt[4] = {S.red8[t[0]], S.red8[t[1]], S.red8[t[2]], S.red8[t[3]]};
      const uint16_t* gt[4] = {S.green8[t[0]], S.green8[t[1]], S.green8[t[2]], S.green8[t[3]]};
      const uint8_t* bt[4] = {S.thresh8[t[0]], S.thresh8[t[1]], S.thresh8[t[2]], S.thresh8[t[3]]};
      for (int i = 0; i < w; ++i) {
        const int p = (x1 + i) & 3;
        *out++ = S.cube[rt[p][red[i]] + gt[p][green[i]] + bt[p][blue[i]]];
      }
      break;
    }
    case kRgbMode15: {
      const uint8_t* t = kMatrix8[y & 3];
      const uint8_t* tt[4] = {S.thresh15[t[0]], S.thresh15[t[1]], S.thresh15[t[2]],
                              S.thresh15[t[3]]};
      for (int i = 0; i < w; ++i) {
        const uint8_t* q = tt[(x1 + i) & 3];
        out[0] = q[blue[i]];
        out[1] = q[green[i]];
        out[2] = q[red[i]];
        out += 3;
      }
      break;
    }
    default:
      for (int i = 0; i < w; ++i) {
        out[0] = S.gamma[blue[i]];
        out[1] = S.gamma[green[i]];
        out[2] = S.gamma[red[i]];
        out += 3;
      }
  }
  // `out` has moved past the last pixel, so this clears just the padding.
  std::memset(out, 0, size_t(end - out));
}

UINT usage() { return true_colour() ? DIB_RGB_COLORS : DIB_PAL_COLORS; }

// `y` is the top window row, while `bits` starts with the bottom one: a positive biHeight declares
// rows stored bottom-up. The shared header is changed for the call and its height put back to 1.
void transfer(layer::Win_record* r, int x, int y, int w, int h, const uint8_t* bits, size_t rb) {
  BITMAPINFOHEADER& b = header()->bmiHeader;
  b.biWidth = w;
  b.biHeight = h;
  b.biSizeImage = DWORD(rb * size_t(h));
  SetDIBitsToDevice(r->dc, x, y, DWORD(w), DWORD(h), 0, 0, 0, UINT(h), bits, header(), usage());
  b.biHeight = 1;
}

}  // namespace

// The old contents are lost when the buffer grows, and earlier pointers become invalid. Requests
// are rounded up: 1000 bytes allocate 1536, 2000 allocate 2256.
uint8_t* Get_row_buffer(size_t bytes) {
  State& S = state();
  if (S.row_buffer.size() < bytes) {
    // Frees the old block before asking for the new one, so the two never exist together; after a
    // failure the buffer is empty and the next call tries again.
    std::vector<uint8_t>().swap(S.row_buffer);
    try {
      S.row_buffer.resize(std::max(bytes + kRowBufferSlack, kRowBufferLeast));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  return S.row_buffer.data();
}

}  // namespace rgb

using namespace rgb;

// Returns 0 on failure, otherwise the mode with 15 reported as 24; RGB_mode gives the real one.
// More planes than the display has are cut to its depth.
int RGB_init(int window, int planes) {
  State& S = state();
  const int depth = Inq_depth();
  if (planes > depth) planes = depth;
  // Cleared first and set again only at the end, so any early return leaves no mode and the
  // drawing routines answer -1.
  S.mode = kRgbModeNone;
  int mode;
  if (planes < kRgbMode4) {
    if (!RGB_alloc_dib_header(kRgbModeNone)) return 0;
    qz_printf(kLevel, "RGB_init: too few planes\n");
    return 0;
  }
  if (planes < kRgbMode8)
    mode = kRgbMode4;
  else if (planes < kRgbMode15)
    mode = kRgbMode8;
  else if (planes < kRgbMode24)
    mode = kRgbMode15;
  else
    mode = kRgbMode24;
  if (!RGB_alloc_dib_header(mode)) return 0;
  switch (mode) {
    case kRgbMode4:
      sort_tetrahedra();
      init_vmap();
      // Overwrites the public gamma value. It stays changed, so a later RGB_init in another mode
      // builds its tables from it unless the caller sets it again.
      RGB_gamma_value = kMode4Gamma;
      if (S.vmap.empty()) return 0;
      read_device_colours();
      break;
    case kRgbMode8:
      build_mode8();
      load_cube(window);
      break;
    default: {
      build_true_colour(mode);
      int out = 0;
      // True colour is switched on once for the program: a second refusal at these
      // depths only says that it is on already.
      if (!S.true_colour_on) {
        // A refusal counts as failure only while the depth is still below 15.
        if (Enable_true_color(kTrueColour, &out) != 0 && Inq_depth() < kRgbMode15) return 0;
        S.true_colour_on = true;
      }
    }
  }
  S.mode = mode;
  return mode == kRgbMode15 ? kRgbMode24 : mode;
}

// Depends on the mode, so it belongs after RGB_init. Palette modes need nothing per window and
// return 0.
int RGB_win_init(int window) {
  if (!layer::record(window)) return -1;
  if (state().mode >= kRgbMode15) return Set_win_color_mode(window, kTrueColour);
  return 0;
}

int RGB_mode() { return state().mode; }

int RGB_gamma(int value) { return gamma_of(std::clamp(value, 0, 255), RGB_gamma_value, 255); }

// Gives one value independent of position. Channels are masked, not clamped, so 256 counts as 0.
// Modes 8 and 15 read one fixed threshold row in place of the position's, and without a mode the
// result is 0.
uint32_t RGB_nearest(int red, int green, int blue) {
  const State& S = state();
  red &= 0xFF;
  green &= 0xFF;
  blue &= 0xFF;
  switch (S.mode) {
    case kRgbMode4: {
      int best = 0, best_d = -1;
      for (int i = 0; i < kVgaColours; ++i) {
        const int dr = red - kSearchLevels[i][0], dg = green - kSearchLevels[i][1],
                  db = blue - kSearchLevels[i][2];
        const int d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the lower colour number when two are equally far.
        if (best_d < 0 || d < best_d) {
          best_d = d;
          best = i;
        }
      }
      return uint32_t(kVgaFirstSlot + best);
    }
    case kRgbMode8: return mode8_slot(kNearestRow8, red, green, blue);
    case kRgbMode15:
      return pack(S.thresh15[kNearestRow15][red], S.thresh15[kNearestRow15][green],
                  S.thresh15[kNearestRow15][blue]);
    case kRgbMode24: return pack(S.gamma[red], S.gamma[green], S.gamma[blue]);
    default: return 0;
  }
}

uint32_t RGB_dither(int x, int y, int red, int green, int blue) {
  const State& S = state();
  if (S.mode < kRgbMode4) return 0;
  if (S.mode == kRgbMode4 && S.vmap.empty()) return 0;
  return dither_value(x, y, red & 0xFF, green & 0xFF, blue & 0xFF);
}

uint32_t RGB_to_pixel(int red, int green, int blue) { return RGB_nearest(red, green, blue); }

uint32_t RGB_to_pixel_at(int x, int y, int red, int green, int blue) {
  return RGB_dither(x, y, red, green, blue);
}

// Gives the displayed colour of a pixel value, without undoing gamma. A value outside the mode's
// slots gives black, and any of the output pointers may be null.
void RGB_components(uint32_t value, uint8_t* red, uint8_t* green, uint8_t* blue) {
  const State& S = state();
  uint8_t c[3] = {0, 0, 0};
  switch (S.mode) {
    case kRgbMode4:
      if (value >= uint32_t(kVgaFirstSlot) && value < uint32_t(kVgaFirstSlot + kVgaColours))
        std::memcpy(c, S.device[value - kVgaFirstSlot], 3);
      break;
    case kRgbMode8:
      if (value >= uint32_t(kCubeFirstSlot) && value < uint32_t(kCubeFirstSlot + kCubeEntries)) {
        // Undoes the slot order of the cube: entry 91 gives 91 / 36 = 2, 91 / 6 % 6 = 3 and 91 % 6
        // = 1.
        const int e = int(value) - kCubeFirstSlot;
        c[0] = uint8_t(e / 36 * kCubeStep8);
        c[1] = uint8_t(e / 6 % 6 * kCubeStep8);
        c[2] = uint8_t(e % 6 * kCubeStep8);
      }
      break;
    case kRgbMode15:
      c[0] = uint8_t(value & 0xF8);
      c[1] = uint8_t((value >> 8) & 0xF8);
      c[2] = uint8_t((value >> 16) & 0xF8);
      break;
    case kRgbMode24:
      c[0] = uint8_t(value);
      c[1] = uint8_t(value >> 8);
      c[2] = uint8_t(value >> 16);
      break;
    default: break;
  }
  if (red) *red = c[0];
  if (green) *green = c[1];
  if (blue) *blue = c[2];
}

// `stride` is the distance between source rows in elements of each channel; 0 repeats one row.
int RGB_put_block(int window, int x1, int x2, int y1, int y2, const uint8_t* red,
                  const uint8_t* green, const uint8_t* blue, int stride) {
  int result = 0, w = 0, h = 0;
  layer::Win_record* r = target(window, &result);
  if (result != 0) return result;
  if (!extent(x1, x2, &w) || !extent(y1, y2, &h) || !red || !green || !blue) return -1;
  if (!r) return 0;
  const size_t rb = row_size(w);
  // In a palette mode, 5 by 2 pixels take 16 bytes and are set singly; 5 by 3 take 24 and go
  // through a band.
  if (rb * size_t(h) < kSmallBlock) {
    pixel_by_pixel(r, x1, y1, w, h, red, green, blue, stride);
    return 0;
  }
  // The band: up to 50 rows in a buffer of their own when they take 64 KiB or more,
  // else (or when that cannot be had) as many rows as the fixed buffer holds.
  State& S = state();
  int rows = std::min(h, kMostBandRows);
  std::vector<uint8_t> temporary;
  uint8_t* buffer = nullptr;
  if (size_t(rows) * rb >= kBandBufferBytes) {
    try {
      temporary.resize(size_t(rows) * rb);
      buffer = temporary.data();
    } catch (const std::bad_alloc&) {
    }
  }
  if (!buffer) {
    // The 50-row limit no longer applies here: 600 rows of 100 bytes fit the 64 KiB buffer and go
    // out as one band.
    rows = int(std::min(kBandBufferBytes / rb, size_t(h)));
    if (rows == 0) return -1;  // one row is more than the fixed buffer holds
    if (S.band_buffer.size() < kBandBufferBytes) {
      try {
        S.band_buffer.resize(kBandBufferBytes);
      } catch (const std::bad_alloc&) {
        return -1;
      }
    }
    buffer = S.band_buffer.data();
  }
  // Bottom band first, each band filled bottom row first.
  for (int bottom = y2; bottom >= y1; bottom -= rows) {
    const int top = std::max(y1, bottom - rows + 1);
    const int n = bottom - top + 1;
    uint8_t* out = buffer;
    for (int y = bottom; y >= top; --y, out += rb) {
      const ptrdiff_t k = ptrdiff_t(y - y1) * stride;
      fill_row(out, rb, x1, w, y, red + k, green + k, blue + k);
    }
    transfer(r, x1, top, w, n, buffer, rb);
  }
  return 0;
}

int RGB_put_rows(int window, int x1, int x2, int y1, int y2, const uint8_t* red,
                 const uint8_t* green, const uint8_t* blue) {
  return RGB_put_band(window, x1, x2, y1, y2, red, green, blue);
}

// Fills the whole extent from a single source row. Modes 4 and 24 take the general path with
// stride 0; modes 8 and 15 build the image in the row buffer.
int RGB_put_band(int window, int x1, int x2, int y1, int y2, const uint8_t* red,
                 const uint8_t* green, const uint8_t* blue) {
  const int mode = state().mode;
  if (mode == kRgbMode4 || mode == kRgbMode24)
    return RGB_put_block(window, x1, x2, y1, y2, red, green, blue, 0);
  int result = 0, w = 0, h = 0;
  layer::Win_record* r = target(window, &result);
  if (result != 0) return result;
  if (!extent(x1, x2, &w) || !extent(y1, y2, &h) || !red || !green || !blue) return -1;
  if (!r) return 0;
  if (w * h < kSmallBlock) {
    pixel_by_pixel(r, x1, y1, w, h, red, green, blue, 0);
    return 0;
  }
  const size_t rb = row_size(w);
  uint8_t* buffer = Get_row_buffer(rb * size_t(h));
  if (!buffer) return -1;
  // The dither repeats every four rows: four are made, the others copied from them.
  // Buffer row k (bottom-up) is window row y2 - k.
  for (int k = 0; k < h; ++k) {
    uint8_t* out = buffer + size_t(k) * rb;
    if (k < 4)
      fill_row(out, rb, x1, w, y2 - k, red, green, blue);
    else
      std::memcpy(out, buffer + size_t(k - 4) * rb, rb);
  }
  transfer(r, x1, y1, w, h, buffer, rb);
  return 0;
}

int RGB_put_row(int window, int x1, int x2, int y, const uint8_t* red, const uint8_t* green,
                const uint8_t* blue) {
  int result = 0, w = 0;
  layer::Win_record* r = target(window, &result);
  if (result != 0) return result;
  if (!extent(x1, x2, &w) || !red || !green || !blue) return -1;
  if (!r) return 0;
  if (w < kSmallBlock) {
    pixel_by_pixel(r, x1, y, w, 1, red, green, blue, 0);
    return 0;
  }
  const size_t rb = row_size(w);
  uint8_t* buffer = Get_row_buffer(rb + 3);
  if (!buffer) return -1;
  fill_row(buffer, rb, x1, w, y, red, green, blue);
  transfer(r, x1, y, w, 1, buffer, rb);
  return 0;
}

// Converts without drawing, so no window is needed. The caller's buffer must hold one byte a pixel
// in palette modes and four in true colour; no row padding is added.
int RGB_convert_row(uint8_t* buffer, int x1, int x2, int y, const uint8_t* red,
                    const uint8_t* green, const uint8_t* blue) {
  const State& S = state();
  int w = 0;
  if (S.mode < kRgbMode4 || (S.mode == kRgbMode4 && S.vmap.empty())) return -1;
  if (!buffer || !red || !green || !blue || !extent(x1, x2, &w)) return -1;
  for (int i = 0; i < w; ++i) {
    // Unlike fill_row, this yields real palette slots in mode 4 and, in true colour, red first
    // with a zero fourth byte.
    const uint32_t v = dither_value(x1 + i, y, red[i], green[i], blue[i]);
    if (S.mode <= kRgbMode8) {
      *buffer++ = uint8_t(v);
    } else {
      buffer[0] = uint8_t(v);
      buffer[1] = uint8_t(v >> 8);
      buffer[2] = uint8_t(v >> 16);
      buffer[3] = 0;
      buffer += 4;
    }
  }
  return 0;
}
