// The system palette of index screens and the colours of the system: the 20 static
// colours, nearest-colour search, the default palette, the system colour table, and the
// colour queries of a DC.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "platform/win/gdi_internal.h"
#include "platform/win/window_internal.h"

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

// The system colours at start, indexed by COLOR_*.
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
  // The palette that holds each slot that is not static (0: free), and the palette
  // realised in the foreground last.
  uint64_t owner[kPaletteSlots] = {};
  uint64_t foreground = 0;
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
  for (auto& o : p.owner) o = 0;
  p.foreground = 0;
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

namespace platwin {

namespace {

// The system colours now. Atomic rather than under gdi_lock: drawing code asks for them
// with that lock held.
struct SystemColours {
  SystemColours() {
    for (size_t i = 0; i < colours.size(); ++i) colours[i].store(kSysColors[i]);
  }
  std::array<std::atomic<COLORREF>, kSysColorCount> colours;
};

std::array<std::atomic<COLORREF>, kSysColorCount>& system_colours() {
  static SystemColours table;
  return table.colours;
}

}  // namespace

void set_system_colour(int index, COLORREF colour) {
  if (index >= 0 && index < kSysColorCount) system_colours()[size_t(index)].store(colour & 0xFFFFFF);
}

}  // namespace platwin

DWORD GetSysColor(int index) {
  if (index < 0 || index >= kSysColorCount) return 0;
  return system_colours()[size_t(index)].load();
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

// ---- Logical palettes ------------------------------------------------------------------

namespace platwin {

namespace {

constexpr int kMostPaletteEntries = 1024;
constexpr int kFirstFree = kStaticHalf, kEndFree = kPaletteSlots - kStaticHalf;

bool is_static_slot(int slot) { return slot < kFirstFree || slot >= kEndFree; }

bool same_colour(const PALETTEENTRY& a, const PALETTEENTRY& b) {
  return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue;
}

// An entry may share a slot with an equal colour unless its flags keep it apart.
bool collapsible(const PALETTEENTRY& e) { return !(e.peFlags & (PC_NOCOLLAPSE | PC_RESERVED)); }

int explicit_slot(const PALETTEENTRY& e, int size) {
  return (int(e.peRed) | (int(e.peGreen) << 8)) % size;
}

int lowest_free(const SystemPalette& p, const std::vector<bool>& taken) {
  for (int s = kFirstFree; s < kEndFree; ++s)
    if (!taken[size_t(s)] && !p.owner[s]) return s;
  return -1;
}

// Places the palette's entries in system slots (8 bits) and gives how many slots changed
// colour. Foreground: the palette takes every slot that is not static; background: only
// free ones. Either way an entry keeps the slot it held, so changed entries recolour what
// was drawn with them.
int realise_8(GdiPalette& pal, bool foreground) {
  SystemPalette& p = system();
  PALETTEENTRY before[kPaletteSlots];
  std::memcpy(before, p.entries, sizeof before);
  const size_t n = pal.entries.size();
  std::vector<int> slot(n, -1);
  std::vector<bool> taken(kPaletteSlots, false);
  // Slots the palette holds now: kept by its entries.
  if (pal.realised && pal.slots.size() == n) {
    for (size_t i = 0; i < n; ++i) {
      const int s = pal.slots[i];
      if (!is_static_slot(s) && p.owner[s] == pal.id && !taken[size_t(s)] &&
          !(pal.entries[i].peFlags & PC_EXPLICIT)) {
        slot[i] = s;
        taken[size_t(s)] = true;
      }
    }
  }
  if (foreground) {
    for (int s = kFirstFree; s < kEndFree; ++s) p.owner[s] = 0;
    p.foreground = pal.id;
  } else {
    for (int s = kFirstFree; s < kEndFree; ++s)
      if (p.owner[s] == pal.id && !taken[size_t(s)]) p.owner[s] = 0;
  }
  // Explicit slots and colours equal to a static colour.
  for (size_t i = 0; i < n; ++i) {
    if (slot[i] >= 0) continue;
    const PALETTEENTRY& e = pal.entries[i];
    if (e.peFlags & PC_EXPLICIT) {
      slot[i] = explicit_slot(e, p.size);
      continue;
    }
    if (!collapsible(e)) continue;
    for (int s = 0; s < p.size; ++s) {
      if (is_static_slot(s) && same_colour(p.entries[s], e)) {
        slot[i] = s;
        break;
      }
    }
    // In the background, any colour the system palette shows will do.
    if (slot[i] < 0 && !foreground) {
      for (int s = kFirstFree; s < kEndFree; ++s)
        if ((p.owner[s] || taken[size_t(s)]) && same_colour(p.entries[s], e)) {
          slot[i] = s;
          break;
        }
    }
  }
  // Equal colours share; an entry whose own number is a free slot takes it, so that a
  // palette laid out like the system palette keeps its numbers.
  for (size_t i = 0; i < n; ++i) {
    if (slot[i] >= 0) continue;
    const PALETTEENTRY& e = pal.entries[i];
    if (collapsible(e)) {
      for (size_t j = 0; j < n && slot[i] < 0; ++j)
        if (slot[j] >= 0 && !is_static_slot(slot[j]) && same_colour(pal.entries[j], e) &&
            taken[size_t(slot[j])])
          slot[i] = slot[j];
      if (slot[i] >= 0) continue;
    }
    const int own = int(i);
    if (own >= kFirstFree && own < kEndFree && !taken[size_t(own)] && !p.owner[own]) {
      slot[i] = own;
      taken[size_t(own)] = true;
      p.entries[own] = PALETTEENTRY{e.peRed, e.peGreen, e.peBlue, 0};
    }
  }
  // The rest take the lowest free slot, or the nearest colour when none is left.
  for (size_t i = 0; i < n; ++i) {
    const PALETTEENTRY& e = pal.entries[i];
    if (slot[i] >= 0) {
      if (taken[size_t(slot[i])]) p.entries[slot[i]] = PALETTEENTRY{e.peRed, e.peGreen, e.peBlue, 0};
      continue;
    }
    const int s = lowest_free(p, taken);
    if (s >= 0) {
      slot[i] = s;
      taken[size_t(s)] = true;
      p.entries[s] = PALETTEENTRY{e.peRed, e.peGreen, e.peBlue, 0};
    } else {
      slot[i] = nearest_slot(RGB(e.peRed, e.peGreen, e.peBlue));
    }
  }
  for (int s = kFirstFree; s < kEndFree; ++s)
    if (taken[size_t(s)]) p.owner[s] = pal.id;
  pal.slots.assign(n, 0);
  for (size_t i = 0; i < n; ++i) pal.slots[i] = uint8_t(slot[i]);
  pal.realised = true;
  int changed = 0;
  for (int s = 0; s < p.size; ++s)
    if (!same_colour(before[s], p.entries[s])) ++changed;
  return changed;
}

// At 4 bits every slot is fixed: entries map to the nearest colour.
void realise_fixed(GdiPalette& pal) {
  pal.slots.assign(pal.entries.size(), 0);
  for (size_t i = 0; i < pal.entries.size(); ++i) {
    const PALETTEENTRY& e = pal.entries[i];
    pal.slots[i] = (e.peFlags & PC_EXPLICIT) ? uint8_t(explicit_slot(e, system().size))
                                              : nearest_slot(RGB(e.peRed, e.peGreen, e.peBlue));
  }
  pal.realised = true;
}

uint64_t next_palette_id() {
  static uint64_t next = 1;
  return next++;
}

}  // namespace

bool palette_device() { return screen().indexed(); }

}  // namespace platwin

namespace {

using Hold = std::lock_guard<std::mutex>;

}  // namespace

HPALETTE CreatePalette(const LOGPALETTE* palette) {
  if (!palette || palette->palNumEntries == 0 || palette->palNumEntries > kMostPaletteEntries)
    return nullptr;
  auto o = std::make_shared<GdiObject>();
  o->kind = GdiKind::kPalette;
  o->palette.entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
  Hold hold(gdi_lock());
  o->palette.id = next_palette_id();
  return static_cast<HPALETTE>(add_object(o));
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL force_background) {
  PlatDc* d = plat_dc(dc);
  if (!d) return nullptr;
  Hold hold(gdi_lock());
  ObjectRef o = find_object(palette, int(GdiKind::kPalette));
  if (!o) return nullptr;
  HGDIOBJ old = d->state.palette_handle;
  d->state.palette = o;
  d->state.palette_handle = palette;
  d->state.palette_background = force_background != 0;
  return static_cast<HPALETTE>(old);
}

UINT RealizePalette(HDC dc) {
  PlatDc* d = plat_dc(dc);
  if (!d) return GDI_ERROR;
  // A window's palette is realised in the foreground when its top-level window is the
  // active one and the selection did not force the background.
  uint32_t top = 0;
  bool foreground = false;
  if (d->hwnd && (d->kind == PlatDc::kClient || d->kind == PlatDc::kWindow)) {
    Lock lock(plat_clock_lock());
    top = top_level_of(d->hwnd);
    foreground = !d->state.palette_background && top && top == sys().active;
  }
  int changed = 0;
  {
    Hold hold(gdi_lock());
    if (!d->surface->indexed() || !d->state.palette) return 0;
    GdiPalette& pal = d->state.palette->palette;
    if (d->state.palette->stock) return 0;  // the default palette sits on the statics
    if (d->surface->depth() == kDepth4) {
      realise_fixed(pal);
      return 0;
    }
    changed = realise_8(pal, foreground);
  }
  if (changed > 0) {
    screen_changed();
    if (foreground) {
      // Every other top-level window hears of it, the one that caused it named.
      std::vector<uint32_t> tops;
      {
        Lock lock(plat_clock_lock());
        tops = sys().top_level;
      }
      for (uint32_t t : tops)
        if (t != d->hwnd && IsWindow(hwnd_of(t)))
          SendMessage(hwnd_of(t), WM_PALETTECHANGED, WPARAM(d->hwnd), 0);
    }
  }
  return UINT(changed);
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
  Hold hold(gdi_lock());
  ObjectRef o = find_object(palette, int(GdiKind::kPalette));
  if (!o || !entries || o->stock) return 0;
  auto& e = o->palette.entries;
  if (start >= e.size()) return 0;
  count = std::min<UINT>(count, UINT(e.size()) - start);
  std::copy(entries, entries + count, e.begin() + start);
  return count;
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
  Hold hold(gdi_lock());
  ObjectRef o = find_object(palette, int(GdiKind::kPalette));
  if (!o) return 0;
  const auto& e = o->palette.entries;
  if (!entries) return UINT(e.size());
  if (start >= e.size()) return 0;
  count = std::min<UINT>(count, UINT(e.size()) - start);
  std::copy(e.begin() + start, e.begin() + start + count, entries);
  return count;
}

UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF colour) {
  Hold hold(gdi_lock());
  ObjectRef o = find_object(palette, int(GdiKind::kPalette));
  if (!o) return CLR_INVALID;
  const auto& e = o->palette.entries;
  UINT best = 0;
  int best_distance = distance(colour, e[0]);
  for (size_t i = 1; i < e.size(); ++i) {
    const int d = distance(colour, e[i]);
    if (d < best_distance) {
      best = UINT(i);
      best_distance = d;
    }
  }
  return best;
}

BOOL UnrealizeObject(HGDIOBJ object) {
  Hold hold(gdi_lock());
  ObjectRef o = find_object(object);
  if (!o) return 0;
  // A palette realised anew starts from nothing; a brush has nothing to undo (patterns
  // follow the DC's brush origin at every use).
  if (o->kind == GdiKind::kPalette && !o->stock) {
    o->palette.realised = false;
    o->palette.slots.clear();
  }
  return 1;
}
