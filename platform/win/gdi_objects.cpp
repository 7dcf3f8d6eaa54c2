// GDI objects: the handle table, stock objects, pens, brushes, fonts, bitmaps and
// rectangular regions, their descriptions (GetObject) and deletion. A DC holds a
// reference to what is selected in it, so deleting a selected object never leaves the DC
// drawing with freed memory.
#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

#include "platform/win/gdi_internal.h"
#include "platform/win/region.h"

namespace platwin {

namespace {

// The low three bits of a handle, value 7. GdiKind values run from 1 to 6 and DCs use 7, so each
// fits here without touching the serial number above.
constexpr uintptr_t kKindMask = (uintptr_t(1) << kGdiKindBits) - 1;
// Stock indices run up to DEFAULT_GUI_FONT, so the cache has one slot for each. An index within
// the range that make_stock has no case for keeps a null slot.
constexpr int kStockCount = DEFAULT_GUI_FONT + 1;
// The largest bitmap: each side and the whole pixel count.
constexpr int kMostBitmapSide = 32768;
// 2 to the power 26 pixels: 8192 x 8192 just passes, while 32768 x 32768 passes the side test and
// fails this one.
constexpr int64_t kMostBitmapPixels = int64_t(1) << 26;

// All of this is guarded by gdi_lock. The serial number in next only goes up, so a deleted
// object's handle is not handed to a later object. The two arrays cache handles, null until first
// asked for, and rely on their objects never leaving the map.
struct ObjectTable {
  std::unordered_map<uintptr_t, ObjectRef> objects;
  uintptr_t next = 1;
  std::array<HGDIOBJ, kStockCount> stock{};
  std::array<HGDIOBJ, kSysColorCount> sys_brushes{};
};

ObjectTable& table() {
  static ObjectTable t;
  return t;
}

ObjectRef make(GdiKind kind) {
  auto o = std::make_shared<GdiObject>();
  o->kind = kind;
  return o;
}

LOGFONT font_of(const char* face, int height, int weight, BYTE pitch) {
  LOGFONT f;
  f.lfHeight = height;
  f.lfWeight = weight;
  f.lfCharSet = ANSI_CHARSET;
  f.lfPitchAndFamily = pitch;
  std::strncpy(f.lfFaceName, face, LF_FACESIZE - 1);
  return f;
}

// Call with gdi_lock held, since it ends in add_object. Each helper lambda fills o, and the shared
// tail marks and registers it; an index with no case returns before anything is added.
HGDIOBJ make_stock(int index) {
  ObjectRef o;
  auto brush = [&](UINT style, COLORREF c) {
    o = make(GdiKind::kBrush);
    o->brush.style = style;
    o->brush.colour = c;
  };
  auto pen = [&](UINT style, COLORREF c) {
    o = make(GdiKind::kPen);
    o->pen.style = style;
    o->pen.colour = c;
  };
  auto font = [&](const LOGFONT& f) {
    o = make(GdiKind::kFont);
    o->font = f;
  };
  switch (index) {
    case WHITE_BRUSH: brush(BS_SOLID, RGB(255, 255, 255)); break;
    case LTGRAY_BRUSH: brush(BS_SOLID, RGB(192, 192, 192)); break;
    case GRAY_BRUSH: brush(BS_SOLID, RGB(128, 128, 128)); break;
    case DKGRAY_BRUSH: brush(BS_SOLID, RGB(64, 64, 64)); break;
    case BLACK_BRUSH: brush(BS_SOLID, RGB(0, 0, 0)); break;
    case NULL_BRUSH: brush(BS_NULL, 0); break;
    case WHITE_PEN: pen(PS_SOLID, RGB(255, 255, 255)); break;
    case BLACK_PEN: pen(PS_SOLID, RGB(0, 0, 0)); break;
    case NULL_PEN: pen(PS_NULL, 0); break;
    case OEM_FIXED_FONT: font(font_of("Terminal", 12, FW_NORMAL, FIXED_PITCH | FF_MODERN)); break;
    case ANSI_FIXED_FONT: font(font_of("Courier", 13, FW_NORMAL, FIXED_PITCH | FF_MODERN)); break;
    case ANSI_VAR_FONT: font(font_of("MS Sans Serif", 13, FW_NORMAL, VARIABLE_PITCH | FF_SWISS)); break;
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT: font(system_font()); break;
    case SYSTEM_FIXED_FONT: font(font_of("Fixedsys", 15, FW_NORMAL, FIXED_PITCH | FF_MODERN)); break;
    case DEFAULT_GUI_FONT: font(font_of("MS Sans Serif", -11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS)); break;
    // Twenty entries, one for each static colour. The palette starts unrealised, so palette_slot
    // finds its entries by nearest colour.
    case DEFAULT_PALETTE: {
      o = make(GdiKind::kPalette);
      for (int i = 0; i < 2 * kStaticHalf; ++i) {
        const COLORREF c = static_colour(i);
        PALETTEENTRY e;
        e.peRed = GetRValue(c);
        e.peGreen = GetGValue(c);
        e.peBlue = GetBValue(c);
        o->palette.entries.push_back(e);
      }
      break;
    }
    default:
      return nullptr;
  }
  // The mark makes DeleteObject report success without erasing the object, which keeps the handle
  // cached in the table valid for later callers.
  o->stock = true;
  return add_object(o);
}

uintptr_t value_of(HGDIOBJ h) { return reinterpret_cast<uintptr_t>(h); }

// Rows of a device bitmap as CreateBitmap and SetBitmapBits take them: padded to 16 bits;
// monochrome and 4-bit pixels from the high bits of a byte; 16-bit pixels little-endian
// words; 24-bit pixels blue, green, red.
int depth_for_bits(UINT planes, UINT bits) {
  // With 32-bit arithmetic, planes and bits both 0xFFFFFFFF would multiply to 1 and pass as a
  // monochrome bitmap; in 64 bits the product stays huge and falls to the default case.
  const uint64_t total = uint64_t(planes) * bits;  // no product wraps round to a depth
  switch (total) {
    case 1: return kDepthMono;
    case 4: return kDepth4;
    case 8: return kDepth8;
    case 15: return kDepth15;
    case 16: return kDepth16;
    case 24:
    case 32: return kDepth24;
    default: return 0;
  }
}

}  // namespace

// The mutex is not recursive. Code that already holds it must call find_object, add_object and
// stock_object directly, and not the public functions here that lock for themselves.
std::mutex& gdi_lock() {
  static std::mutex m;
  return m;
}

// Gives the table its reference and returns the new handle. The first object, if a pen (kind 1),
// gets 0x10000000 + (1 << 3) + 1 = 0x10000009; a brush (kind 2) made next gets 0x10000012.
HGDIOBJ add_object(ObjectRef object) {
  ObjectTable& t = table();
  // The kind is read here, before the next statement moves the reference away and leaves object
  // null.
  const uintptr_t value = kGdiHandleBase + (t.next++ << kGdiKindBits) + uintptr_t(object->kind);
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HGDIOBJ>(value);
}

// The result is a counted reference, so the object outlives its handle for as long as the caller
// keeps it, but its fields are still shared and need the lock.
ObjectRef find_object(HGDIOBJ handle, int kind) {
  const uintptr_t v = value_of(handle);
  // Null and the small COLOR_x + 1 values end here, so callers may pass either without a check of
  // their own.
  if (v < kGdiHandleBase) return nullptr;
  // The handle's own bits settle a kind mismatch without a lookup, because add_object built them
  // from the object's kind.
  if (kind && int(v & kKindMask) != kind) return nullptr;
  auto at = table().objects.find(v);
  return at == table().objects.end() ? nullptr : at->second;
}

HGDIOBJ stock_object(int index) {
  if (index < 0 || index >= kStockCount) return nullptr;
  ObjectTable& t = table();
  if (!t.stock[size_t(index)]) t.stock[size_t(index)] = make_stock(index);
  return t.stock[size_t(index)];
}

ObjectRef default_palette() { return find_object(stock_object(DEFAULT_PALETTE)); }

const LOGFONT& system_font() {
  static const LOGFONT f = font_of("System", 16, FW_BOLD, VARIABLE_PITCH | FF_SWISS);
  return f;
}

// Rounds the row up to whole 16-bit words. A monochrome row 17 pixels wide takes (17 + 15) / 16 =
// 2 words, 4 bytes; a 24-bit row of 3 pixels has 72 bits and takes 5 words, 10 bytes. Depth 15
// counts as 16 because each pixel fills a word.
int bitmap_row_bytes(int width, int depth) {
  const int bits = depth == kDepth15 ? 16 : depth;
  return ((width * bits + 15) / 16) * 2;
}

std::shared_ptr<Surface> new_surface(int width, int height, int depth) {
  // The sides are tested first, so the product is only formed from positive numbers of at most
  // 32768.
  if (width <= 0 || height <= 0 || width > kMostBitmapSide || height > kMostBitmapSide ||
      int64_t(width) * height > kMostBitmapPixels)
    return nullptr;
  return std::make_shared<Surface>(width, height, depth);
}

namespace {

// The eight pixels of each byte of a monochrome row, high bit first.
const std::array<std::array<uint8_t, 8>, 256>& mono_expansion() {
  // Built once, at the first call, then only read. Byte 0xA0 expands to 1, 0, 1, 0, 0, 0, 0, 0.
  static const auto table = [] {
    std::array<std::array<uint8_t, 8>, 256> t{};
    for (int v = 0; v < 256; ++v)
      for (int x = 0; x < 8; ++x) t[size_t(v)][size_t(x)] = uint8_t((v >> (7 - x)) & 1);
    return t;
  }();
  return table;
}

}  // namespace

// Copies packed rows into the surface, pixel by pixel except for monochrome. The caller must pass
// at least size readable bytes.
void set_bitmap_rows(Surface& s, const uint8_t* bits, size_t size) {
  const int row_bytes = bitmap_row_bytes(s.width(), s.depth());
  for (int y = 0; y < s.height(); ++y) {
    // Only rows that fit whole in size are taken; the others keep their former pixels. With 2-byte
    // rows and a size of 5, rows 0 and 1 are set and the odd byte is ignored.
    if (size_t(y + 1) * size_t(row_bytes) > size) break;
    const uint8_t* row = bits + size_t(y) * size_t(row_bytes);
    if (s.depth() == kDepthMono) {
      // A byte a pixel, eight at a time, straight into the row: text and masks are made
      // this way, a bitmap a string.
      uint8_t* out = s.row(y);
      // A width of 20 gives 2 whole bytes for pixels 0 to 15; the loop after takes pixels 16 to 19
      // from the top four bits of the third byte, so nothing is written past the row's width.
      const int whole = s.width() / 8;
      for (int i = 0; i < whole; ++i) std::memcpy(out + 8 * i, mono_expansion()[row[i]].data(), 8);
      for (int x = 8 * whole; x < s.width(); ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
      continue;
    }
    for (int x = 0; x < s.width(); ++x) {
      uint32_t v = 0;
      switch (s.depth()) {
        case kDepthMono: v = (row[x / 8] >> (7 - x % 8)) & 1; break;
        // Even columns sit in the high half: byte 0x5A gives 5 for column 0 and 10 for column 1.
        case kDepth4: v = (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF; break;
        case kDepth8: v = row[x]; break;
        case kDepth15:
        case kDepth16: v = uint32_t(row[2 * x]) | (uint32_t(row[2 * x + 1]) << 8); break;
        default:
          // The first byte, blue, lands in the low eight bits and red in bits 16 to 23;
          // get_bitmap_rows takes the value apart in the same order.
          v = uint32_t(row[3 * x]) | (uint32_t(row[3 * x + 1]) << 8) |
              (uint32_t(row[3 * x + 2]) << 16);
          break;
      }
      s.put(x, y, v);
    }
  }
}

// The reverse of set_bitmap_rows, with the same row layout and the same rule for a short buffer: a
// row that does not fit whole is left untouched.
void get_bitmap_rows(const Surface& s, uint8_t* bits, size_t size) {
  const int row_bytes = bitmap_row_bytes(s.width(), s.depth());
  for (int y = 0; y < s.height(); ++y) {
    if (size_t(y + 1) * size_t(row_bytes) > size) break;
    uint8_t* row = bits + size_t(y) * size_t(row_bytes);
    // Needed because monochrome and 4-bit pixels are ORed into their bytes, which would otherwise
    // mix with old buffer contents. It also zeroes the padding at the row's end.
    std::memset(row, 0, size_t(row_bytes));
    for (int x = 0; x < s.width(); ++x) {
      const uint32_t v = s.get(x, y);
      switch (s.depth()) {
        // Relies on the surface holding only 0 or 1 here. A value of 2 in column 1 would shift to
        // 0x80 and set column 0 instead.
        case kDepthMono: row[x / 8] |= uint8_t(v << (7 - x % 8)); break;
        case kDepth4: row[x / 2] |= uint8_t(v << (x % 2 ? 0 : 4)); break;
        case kDepth8: row[x] = uint8_t(v); break;
        case kDepth15:
        case kDepth16:
          row[2 * x] = uint8_t(v);
          row[2 * x + 1] = uint8_t(v >> 8);
          break;
        default:
          row[3 * x] = uint8_t(v);
          row[3 * x + 1] = uint8_t(v >> 8);
          row[3 * x + 2] = uint8_t(v >> 16);
          break;
      }
    }
  }
}

}  // namespace platwin

using namespace platwin;

namespace {

using Hold = std::lock_guard<std::mutex>;

// For callers that do not hold gdi_lock. CreatePatternBrush, which does, must use add_object or it
// would lock the mutex twice.
HGDIOBJ add_locked(ObjectRef o) {
  Hold hold(gdi_lock());
  return add_object(std::move(o));
}

}  // namespace

HGDIOBJ GetStockObject(int index) {
  Hold hold(gdi_lock());
  return stock_object(index);
}

BOOL DeleteObject(HGDIOBJ object) {
  Hold hold(gdi_lock());
  // Declared after the lock, so this reference is released before the mutex is; if it is the last
  // one, the object is destroyed with the lock still held.
  ObjectRef o = find_object(object);
  if (!o) return 0;
  if (o->stock) return 1;
  // A bitmap stays while a memory DC holds it, as it must: the DC draws into it.
  if (o->kind == GdiKind::kBitmap && o->selected_in) return 0;
  // Drops only the table's reference and ends the handle; whoever else holds the object keeps
  // using it.
  table().objects.erase(value_of(object));
  return 1;
}

DWORD GetObjectType(HGDIOBJ object) {
  if (plat_dc(reinterpret_cast<HDC>(object))) {
    const PlatDc* d = plat_dc(reinterpret_cast<HDC>(object));
    // Window, client, screen and printer DCs alike report OBJ_DC.
    return d->kind == PlatDc::kMemory ? OBJ_MEMDC : OBJ_DC;
  }
  Hold hold(gdi_lock());
  ObjectRef o = find_object(object);
  if (!o) return 0;
  switch (o->kind) {
    case GdiKind::kPen: return OBJ_PEN;
    case GdiKind::kBrush: return OBJ_BRUSH;
    case GdiKind::kFont: return OBJ_FONT;
    case GdiKind::kBitmap: return OBJ_BITMAP;
    case GdiKind::kPalette: return OBJ_PAL;
    case GdiKind::kRegion: return OBJ_REGION;
  }
  return 0;
}

// A null out asks for the full size of the description. Otherwise at most size bytes are copied
// and their number returned, so a size of 4 for a bitmap gives just the first 4 bytes of BITMAP. A
// negative size fails even with a null out.
int GetObject(HGDIOBJ object, int size, void* out) {
  Hold hold(gdi_lock());
  ObjectRef o = find_object(object);
  if (!o || size < 0) return 0;
  auto give = [&](const void* what, int whole) {
    if (!out) return whole;
    const int n = std::min(size, whole);
    std::memcpy(out, what, size_t(n));
    return n;
  };
  switch (o->kind) {
    case GdiKind::kPen: {
      LOGPEN p;
      p.lopnStyle = o->pen.style;
      p.lopnWidth.x = o->pen.width;
      p.lopnColor = o->pen.colour;
      return give(&p, sizeof p);
    }
    case GdiKind::kBrush: {
      LOGBRUSH b;
      b.lbStyle = o->brush.style;
      b.lbColor = o->brush.colour;
      b.lbHatch = uintptr_t(o->brush.hatch);
      return give(&b, sizeof b);
    }
    case GdiKind::kFont:
      return give(&o->font, sizeof o->font);
    case GdiKind::kBitmap: {
      const Surface& s = *o->bitmap;
      BITMAP b;
      b.bmWidth = s.width();
      b.bmHeight = s.height();
      b.bmWidthBytes = bitmap_row_bytes(s.width(), s.depth());
      b.bmPlanes = 1;
      // Reported as 16 for depth 15, in step with bmWidthBytes, which counts a word a pixel.
      b.bmBitsPixel = WORD(s.depth() == kDepth15 ? 16 : s.depth());
      return give(&b, sizeof b);
    }
    case GdiKind::kPalette: {
      // A palette describes itself by its entry count alone, as a WORD; the colours are not given
      // here.
      const WORD count = WORD(o->palette.entries.size());
      return give(&count, sizeof count);
    }
    case GdiKind::kRegion:
      return 0;
  }
  return 0;
}

HPEN CreatePen(int style, int width, COLORREF colour) {
  // The mask drops flag bits above the style before the range test. A style of -1 becomes 15,
  // beyond PS_INSIDEFRAME, and is refused.
  const UINT s = UINT(style) & PS_STYLE_MASK;
  if (s > PS_INSIDEFRAME) return nullptr;
  ObjectRef o = make(GdiKind::kPen);
  o->pen.style = s;
  // A negative width is stored as 0, so drawing code never meets one from here.
  o->pen.width = std::max(width, 0);
  o->pen.colour = colour;
  return static_cast<HPEN>(add_locked(o));
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  if (!pen) return nullptr;
  return CreatePen(int(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  ObjectRef o = make(GdiKind::kBrush);
  o->brush.style = BS_SOLID;
  o->brush.colour = colour;
  return static_cast<HBRUSH>(add_locked(o));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF colour) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
  ObjectRef o = make(GdiKind::kBrush);
  o->brush.style = BS_HATCHED;
  o->brush.colour = colour;
  o->brush.hatch = hatch;
  return static_cast<HBRUSH>(add_locked(o));
}

// The brush takes its own copy of the pixels, so the bitmap may be redrawn or deleted afterwards.
// The lock is held throughout to keep the bitmap's table entry steady while it is read.
HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  Hold hold(gdi_lock());
  ObjectRef b = find_object(bitmap, int(GdiKind::kBitmap));
  if (!b) return nullptr;
  const Surface& from = *b->bitmap;
  auto cells = std::make_shared<Surface>(kPatternSide, kPatternSide, from.depth());
  // The modulo repeats a small bitmap: one 3 pixels wide fills columns 0 to 7 from 0, 1, 2, 0, 1,
  // 2, 0, 1. Of a larger one only the top-left 8 x 8 pixels are used.
  for (int y = 0; y < kPatternSide; ++y)
    for (int x = 0; x < kPatternSide; ++x)
      cells->put(x, y, from.get(x % from.width(), y % from.height()));
  ObjectRef o = make(GdiKind::kBrush);
  o->brush.style = BS_PATTERN;
  o->brush.pattern = cells;
  return static_cast<HBRUSH>(add_object(o));
}

// Takes no lock itself, because the creators it hands over to do so.
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (!brush) return nullptr;
  switch (brush->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(brush->lbColor);
    // Hands out the shared stock brush, not a new object; DeleteObject on it succeeds and changes
    // nothing.
    case BS_NULL: return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case BS_HATCHED: return CreateHatchBrush(int(brush->lbHatch), brush->lbColor);
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
    case BS_DIBPATTERNPT:
      // For this style lbHatch carries the address of the packed DIB, and lbColor says how its
      // colour table is to be read.
      return CreateDIBPatternBrushPt(reinterpret_cast<const void*>(brush->lbHatch), brush->lbColor);
    default: return nullptr;
  }
}

// Recolours the existing objects in place, so handles stay valid and a DC with such a brush
// selected sees the new colour. Slots not yet made are null, which find_object turns away.
// GetSysColor runs under gdi_lock here and must not take it.
void platwin::refresh_system_brushes() {
  Hold hold(gdi_lock());
  for (size_t i = 0; i < table().sys_brushes.size(); ++i)
    if (ObjectRef o = find_object(table().sys_brushes[i], int(GdiKind::kBrush)))
      o->brush.colour = GetSysColor(int(i));
}

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= kSysColorCount) return nullptr;
  Hold hold(gdi_lock());
  // A reference into the cache, so the assignment below stores the handle for the next call.
  HGDIOBJ& slot = table().sys_brushes[size_t(index)];
  if (!slot) {
    ObjectRef o = make(GdiKind::kBrush);
    o->brush.colour = GetSysColor(index);
    // Programs share this handle, so DeleteObject must leave it alone; the style stays at its
    // BS_SOLID default.
    o->stock = true;
    slot = add_object(o);
  }
  return static_cast<HBRUSH>(slot);
}

HFONT CreateFontIndirect(const LOGFONT* font) {
  if (!font) return nullptr;
  ObjectRef o = make(GdiKind::kFont);
  o->font = *font;
  // The caller's array may be filled to its last byte; ending it here keeps later string reads
  // within the field.
  o->font.lfFaceName[LF_FACESIZE - 1] = '\0';
  return static_cast<HFONT>(add_locked(o));
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight,
                 DWORD italic, DWORD underline, DWORD strike_out, DWORD charset,
                 DWORD out_precision, DWORD clip_precision, DWORD quality,
                 DWORD pitch_and_family, const char* face) {
  LOGFONT f;
  f.lfHeight = height;
  f.lfWidth = width;
  f.lfEscapement = escapement;
  f.lfOrientation = orientation;
  f.lfWeight = weight;
  // The flag and enumeration arguments keep only their low eight bits, as LOGFONT stores them in
  // bytes; 256 would become 0.
  f.lfItalic = BYTE(italic);
  f.lfUnderline = BYTE(underline);
  f.lfStrikeOut = BYTE(strike_out);
  f.lfCharSet = BYTE(charset);
  f.lfOutPrecision = BYTE(out_precision);
  f.lfClipPrecision = BYTE(clip_precision);
  f.lfQuality = BYTE(quality);
  f.lfPitchAndFamily = BYTE(pitch_and_family);
  if (face) std::strncpy(f.lfFaceName, face, LF_FACESIZE - 1);
  // Copies the structure, so the local may go. It also ends the name: strncpy writes no terminator
  // when the face name has LF_FACESIZE - 1 characters or more.
  return CreateFontIndirect(&f);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel,
                     const void* bits) {
  const int depth = depth_for_bits(planes, bits_per_pixel);
  if (!depth) return nullptr;
  // Comes before the size calculation below, so width and height are known to be positive and
  // within the limits there.
  auto surface = new_surface(width, height, depth);
  if (!surface) return nullptr;
  if (bits) {
    // The caller's buffer must hold this many bytes, as nothing here can check it: a 10 x 4
    // monochrome bitmap needs 2 x 4 = 8.
    const size_t size = size_t(bitmap_row_bytes(width, depth)) * size_t(height);
    set_bitmap_rows(*surface, static_cast<const uint8_t*>(bits), size);
  }
  ObjectRef o = make(GdiKind::kBitmap);
  o->bitmap = surface;
  return static_cast<HBITMAP>(add_locked(o));
}

// The corners may come in any order: left 10 and right 2 are stored as 2 and 10.
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  ObjectRef o = make(GdiKind::kRegion);
  RECT r;
  r.left = std::min(left, right);
  r.right = std::max(left, right);
  r.top = std::min(top, bottom);
  r.bottom = std::max(top, bottom);
  // A rectangle without area still yields a valid region handle, with an empty list, so every
  // listed rectangle has some area.
  if (r.left < r.right && r.top < r.bottom) o->region.push_back(r);
  return static_cast<HRGN>(add_locked(o));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  if (!rect) return nullptr;
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

int GetRgnBox(HRGN region, RECT* rect) {
  Hold hold(gdi_lock());
  ObjectRef o = find_object(region, int(GdiKind::kRegion));
  if (!o || !rect) return RGN_ERROR;
  *rect = rects_bounds(o->region);
  // The box has been written by now, so the caller's rectangle is set for an empty region too. The
  // kind is judged by the number of stored rectangles: none, one or several.
  if (o->region.empty()) return NULLREGION;
  return o->region.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
