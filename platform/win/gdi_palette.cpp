// The system palette of index screens and the colours of the system: the 20 static
// colours, nearest-colour search, the default palette, the system colour table, and the
// colour queries of a DC.
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/win/gdi_internal.h"

namespace platwin {

namespace {

constexpr int kPaletteSlots = 256;
constexpr int kVgaSlots = 16;
constexpr int kStaticCount = 2 * kStaticHalf;

// The static colours: ten at the bottom of the palette, ten at the top.
constexpr std::array<COLORREF, kStaticCount> kStatics = {
    RGB(0, 0, 0),       RGB(128, 0, 0),     RGB(0, 128, 0),     RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128),   RGB(0, 128, 128),   RGB(192, 192, 192),
    RGB(192, 220, 192), RGB(166, 202, 240), RGB(255, 251, 240), RGB(160, 160, 164),
    RGB(128, 128, 128), RGB(255, 0, 0),     RGB(0, 255, 0),     RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255),   RGB(0, 255, 255),   RGB(255, 255, 255)};

// The 16 colours of a 4-bit screen, all of them fixed.
constexpr std::array<COLORREF, kVgaSlots> kVga = {
    RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};

// The system colours, indexed by COLOR_*.
constexpr std::array<COLORREF, kSysColorCount> kSysColors = {
    RGB(192, 192, 192),  // COLOR_SCROLLBAR
    RGB(0, 128, 128),    // COLOR_BACKGROUND
    RGB(0, 0, 128),      // COLOR_ACTIVECAPTION
    RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
    RGB(192, 192, 192),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(0, 0, 0),        // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(192, 192, 192),  // COLOR_ACTIVEBORDER
    RGB(192, 192, 192),  // COLOR_INACTIVEBORDER
    RGB(128, 128, 128),  // COLOR_APPWORKSPACE
    RGB(0, 0, 128),      // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(192, 192, 192),  // COLOR_BTNFACE
    RGB(128, 128, 128),  // COLOR_BTNSHADOW
    RGB(128, 128, 128),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(192, 192, 192),  // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(0, 0, 0),        // COLOR_3DDKSHADOW
    RGB(192, 192, 192),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
};

struct SystemPalette {
  int size = kPaletteSlots;
  PALETTEENTRY entries[kPaletteSlots];
};

SystemPalette& system() {
  static SystemPalette palette;
  return palette;
}

PALETTEENTRY entry_of(COLORREF c) {
  PALETTEENTRY e;
  e.peRed = GetRValue(c);
  e.peGreen = GetGValue(c);
  e.peBlue = GetBValue(c);
  return e;
}

int distance(COLORREF a, const PALETTEENTRY& b) {
  const int dr = int(GetRValue(a)) - b.peRed, dg = int(GetGValue(a)) - b.peGreen,
            db = int(GetBValue(a)) - b.peBlue;
  return dr * dr + dg * dg + db * db;
}

}  // namespace

int system_palette_size() { return system().size; }
const PALETTEENTRY* system_palette() { return system().entries; }

COLORREF static_colour(int index) { return kStatics[size_t(index) % kStaticCount]; }

void reset_system_palette(int depth) {
  SystemPalette& p = system();
  for (auto& e : p.entries) e = PALETTEENTRY{};
  if (depth == kDepth4) {
    p.size = kVgaSlots;
    for (int i = 0; i < kVgaSlots; ++i) p.entries[i] = entry_of(kVga[size_t(i)]);
  } else {
    p.size = kPaletteSlots;
    for (int i = 0; i < kStaticHalf; ++i) {
      p.entries[i] = entry_of(kStatics[size_t(i)]);
      p.entries[kPaletteSlots - kStaticHalf + i] = entry_of(kStatics[size_t(kStaticHalf + i)]);
    }
  }
  // The default palette's entries sit on the statics (on the nearest colours at 4 bits).
  GdiPalette& def = default_palette()->palette;
  def.slots.resize(def.entries.size());
  for (size_t i = 0; i < def.entries.size(); ++i) {
    def.slots[i] = depth == kDepth4 ? nearest_slot(static_colour(int(i)))
                   : i < size_t(kStaticHalf) ? uint8_t(i)
                                             : uint8_t(kPaletteSlots - kStaticCount + i);
  }
  def.realised = true;
}

COLORREF slot_rgb(uint32_t slot) {
  const PALETTEENTRY& e = system().entries[slot & 0xFF];
  return RGB(e.peRed, e.peGreen, e.peBlue);
}

uint8_t nearest_slot(COLORREF rgb) {
  const SystemPalette& p = system();
  int best = 0, best_distance = distance(rgb, p.entries[0]);
  for (int i = 1; i < p.size && best_distance > 0; ++i) {
    const int d = distance(rgb, p.entries[i]);
    if (d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return static_cast<uint8_t>(best);
}

uint8_t palette_slot(GdiPalette& palette, int index) {
  if (index < 0 || size_t(index) >= palette.entries.size()) index = 0;
  if (palette.realised && size_t(index) < palette.slots.size()) return palette.slots[size_t(index)];
  const PALETTEENTRY& e = palette.entries[size_t(index)];
  return nearest_slot(RGB(e.peRed, e.peGreen, e.peBlue));
}

}  // namespace platwin

using namespace platwin;

DWORD GetSysColor(int index) {
  if (index < 0 || index >= kSysColorCount) return 0;
  return kSysColors[size_t(index)];
}

UINT GetSystemPaletteEntries(HDC dc, UINT first, UINT count, PALETTEENTRY* entries) {
  PlatDc* d = plat_dc(dc);
  std::lock_guard<std::mutex> hold(gdi_lock());
  if (!d || !screen_locked().indexed()) return 0;
  const UINT size = UINT(system_palette_size());
  if (!entries) return size;
  if (first >= size) return 0;
  count = std::min(count, size - first);
  std::memcpy(entries, system_palette() + first, count * sizeof(PALETTEENTRY));
  return count;
}
