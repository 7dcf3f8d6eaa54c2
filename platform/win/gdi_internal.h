// What the drawing code shares: device contexts, inks (what a span is drawn with), GDI
// objects and the system palette. Primitives and text draw through plat_dc_span,
// plat_dc_fill, plat_dc_pixel and plat_dc_mask, which clip to the DC's visible region and
// clip region.
// Device coordinates are the DC's own: 0, 0 is the top-left corner of the client area
// (the window for a window DC, the bitmap for a memory DC).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win/gdi.h"
#include "platform/win/surface.h"

struct PlatDc;
PlatDc* plat_dc(HDC dc);  // null for a handle that is no DC
// Logical to device coordinates (window and viewport origins, mapping mode).
POINT plat_dc_to_device(const PlatDc* dc, int x, int y);

// An ink: a solid pixel value or an 8 x 8 pattern of pixel values aligned to the brush
// origin, and the ROP2 mode.
struct PlatInk {
  enum Kind : uint8_t { kNull, kSolid, kPattern };
  Kind kind = kNull;
  int rop2 = R2_COPYPEN;
  uint32_t pixel = 0;          // kSolid: the surface's pixel value
  uint32_t pattern[64] = {};   // kPattern: row by row, 8 values each
  uint64_t drawn = ~0ull;      // kPattern: bit (row * 8 + column) set where it draws
  int origin_x = 0, origin_y = 0;  // surface position of pattern cell 0, 0 (modulo 8)
};
PlatInk plat_dc_pen_ink(PlatDc* dc);
PlatInk plat_dc_brush_ink(PlatDc* dc);               // the selected brush
PlatInk plat_dc_brush_ink(PlatDc* dc, HBRUSH brush);  // another brush (FillRect)
PlatInk plat_dc_colour_ink(PlatDc* dc, COLORREF colour, int rop2 = R2_COPYPEN);
bool plat_ink_is_null(const PlatInk& ink);  // NULL_PEN, NULL_BRUSH, PS_NULL
// Draws device row y, columns [x0, x1) with the ink, clipped (visible region and clip
// region); marks the screen changed when the DC draws on the screen.
void plat_dc_span(PlatDc* dc, int y, int x0, int x1, const PlatInk& ink);
// Draws the device rectangle r with the ink as plat_dc_span draws each of its rows.
void plat_dc_fill(PlatDc* dc, const RECT& r, const PlatInk& ink);
void plat_dc_pixel(PlatDc* dc, int x, int y, const PlatInk& ink);  // device coordinates
bool plat_dc_get_pixel(PlatDc* dc, int x, int y, COLORREF* colour);  // false outside clip
// Draws the set bits (most significant bit first) of a 1-bit mask whose top-left corner
// is device point x, y, in the colour, clipped (text glyphs).
void plat_dc_mask(PlatDc* dc, int x, int y, int width, int height, const uint8_t* bits,
                  int pitch, COLORREF colour);
// DC state the others read and set.
POINT plat_dc_position(PlatDc* dc);
void plat_dc_set_position(PlatDc* dc, POINT p);
COLORREF plat_dc_text_colour(PlatDc* dc);
COLORREF plat_dc_back_colour(PlatDc* dc);
int plat_dc_back_mode(PlatDc* dc);  // OPAQUE or TRANSPARENT
uint32_t plat_dc_text_align(PlatDc* dc);  // SetTextAlign's bits (0: left, top, no update)
uint32_t plat_dc_set_text_align(PlatDc* dc, uint32_t align);  // gives the former bits
const LOGFONT& plat_dc_font(PlatDc* dc);  // the selected font's LOGFONT
int plat_dc_pen_style(PlatDc* dc);
int plat_dc_pen_width(PlatDc* dc);
RECT plat_dc_clip_box(PlatDc* dc);  // device coordinates

namespace platwin {

// ---- Objects -------------------------------------------------------------------------
enum class GdiKind : uint8_t { kPen = 1, kBrush, kFont, kBitmap, kPalette, kRegion };
// Handles of objects and DCs: a serial number and the kind in the low bits (DCs
// kDcKind), from kGdiHandleBase on, clear of window handles and of the small
// COLOR_x + 1 values that stand for class brushes.
constexpr uintptr_t kGdiHandleBase = 0x10000000;
constexpr uintptr_t kGdiKindBits = 3;
constexpr uintptr_t kDcKind = 7;
constexpr int kPatternSide = 8;  // brush patterns are 8 x 8

struct GdiPen {
  UINT style = PS_SOLID;
  int width = 0;
  COLORREF colour = 0;
};

struct GdiBrush {
  UINT style = BS_SOLID;
  COLORREF colour = 0;  // solid and hatched brushes
  int hatch = 0;
  // BS_PATTERN: the 8 x 8 cells, copied from the bitmap when the brush was made.
  std::shared_ptr<Surface> pattern;
  // BS_DIBPATTERN: the 8 x 8 colours, row by row (PALETTEINDEX colours with
  // DIB_PAL_COLORS, taken from the DC's palette where the brush is used).
  std::vector<COLORREF> colours;
};

struct GdiPalette {
  uint64_t id = 0;  // names the palette as the holder of system slots
  std::vector<PALETTEENTRY> entries;
  // The system slot of each entry as the latest realisation placed it.
  std::vector<uint8_t> slots;
  bool realised = false;
};

struct GdiObject {
  GdiKind kind = GdiKind::kPen;
  bool stock = false;
  GdiPen pen;
  GdiBrush brush;
  LOGFONT font;
  std::shared_ptr<Surface> bitmap;  // kBitmap
  uintptr_t selected_in = 0;        // kBitmap: the memory DC that holds it
  GdiPalette palette;
  std::vector<RECT> region;  // kRegion: rectangles that do not overlap
};
using ObjectRef = std::shared_ptr<GdiObject>;

// The lock of the object table, the DC table and the system palette. The window
// system's lock, when both are taken, comes first.
std::mutex& gdi_lock();
// A live object of the kind (any kind for 0), or null. Call with gdi_lock held.
ObjectRef find_object(HGDIOBJ handle, int kind = 0);
HGDIOBJ add_object(ObjectRef object);
HGDIOBJ stock_object(int index);  // made at first use
const LOGFONT& system_font();

Surface& screen_locked();  // the screen, made at first use; gdi_lock held
std::shared_ptr<Surface> screen_ref_locked();
// Bitmaps: rows as CreateBitmap and GetBitmapBits have them (padded to 16 bits), and a
// new surface of a size and depth within the limits (null beyond them).
int bitmap_row_bytes(int width, int depth);
std::shared_ptr<Surface> new_surface(int width, int height, int depth);
void set_bitmap_rows(Surface& s, const uint8_t* bits, size_t size);
void get_bitmap_rows(const Surface& s, uint8_t* bits, size_t size);
// The pixel a colour gives on the DC's surface (or another surface, through the DC's
// palette). gdi_lock held.
uint32_t dc_pixel(PlatDc* dc, COLORREF colour);
uint32_t surface_pixel(PlatDc* dc, const Surface& surface, COLORREF colour);

// ---- The system palette ----------------------------------------------------------------
// 256 slots at 8 bits (the static colours in slots 0-9 and 246-255), 16 at 4 bits (all
// static). Call with gdi_lock held.
constexpr int kStaticHalf = 10;
int system_palette_size();
const PALETTEENTRY* system_palette();
void reset_system_palette(int depth);
COLORREF slot_rgb(uint32_t slot);
// The nearest of the first `count` system slots (first smallest distance wins).
uint8_t nearest_slot(COLORREF rgb);
COLORREF static_colour(int index);  // the 20 static colours, numbered 0-19
// The default palette: the 20 static colours.
ObjectRef default_palette();
// The slot a palette's entry maps to, as its latest realisation placed it (unrealised:
// the nearest slot to its colour).
uint8_t palette_slot(GdiPalette& palette, int index);

// Whether the screen has a palette the programs manage (4 and 8 bits): palette messages
// go out only then. Call without gdi_lock.
bool palette_device();

// ---- System colours ----------------------------------------------------------------------
// SetSysColors' two steps: one colour of the table (no lock needed), then the system
// colour brushes made so far take the table's colours (call without gdi_lock).
void set_system_colour(int index, COLORREF colour);
void refresh_system_brushes();

// ---- Colours of a surface --------------------------------------------------------------
COLORREF pixel_rgb(const Surface& surface, uint32_t pixel);  // gdi_lock held
// Converts a pixel of one surface to the nearest of another's. Call with gdi_lock held.
uint32_t convert_pixel(const Surface& from, uint32_t pixel, const Surface& to);

// ---- Region arithmetic over lists of rectangles that do not overlap --------------------
void rects_subtract(std::vector<RECT>& rects, const RECT& cut);
void rects_intersect(std::vector<RECT>& rects, const RECT& keep);
std::vector<RECT> rects_intersect(const std::vector<RECT>& a, const std::vector<RECT>& b);

// ---- ROP ---------------------------------------------------------------------------------
// The binary raster operation on pattern (pen) and destination bits.
inline uint32_t rop2_apply(int rop2, uint32_t p, uint32_t d, uint32_t mask) {
  const uint32_t t = static_cast<uint32_t>(rop2 - 1) & 0xF;
  uint32_t r = 0;
  if (t & 8) r |= p & d;
  if (t & 4) r |= p & ~d;
  if (t & 2) r |= ~p & d;
  if (t & 1) r |= ~p & ~d;
  return r & mask;
}

// ---- Hooks of the window system ---------------------------------------------------------
// The DC BeginPaint gives: the window's own DC with CS_OWNDC, else a new one; clipped to
// `update` (client coordinates) as well until paint_dc_end. Call with the window lock held.
HDC paint_dc_begin(uint32_t hwnd, bool own_dc, const std::vector<RECT>& update);
void paint_dc_end(HDC dc);
// The screen took a new size: DCs that draw on it keep within it even before their next
// call brings their visible region up to date. Call with gdi_lock held.
void screen_resized_locked(int width, int height);
// When the window is freed (window lock held): releases its own DC and leaves every other
// DC of it dead, drawing nothing and failing its calls, whatever window later gets the
// handle number.
void window_dc_gone(uint32_t hwnd);
// A call made first whenever a window is freed (window lock held): the OpenGL layer
// forgets the window's pixel format and buffer there. Without the gdi lock.
void set_window_freed_hook(void (*hook)(uint32_t hwnd));
// ScrollWindow's move of the pixels: the area (the client area without `rect`) moves by
// dx, dy, drawn only inside the area and `clip`. Only what the window shows moves; the
// parts of the destination whose source it did not show are returned (client
// coordinates), for the caller to invalidate. Call without the window lock.
std::vector<RECT> scroll_window_bits(HWND hwnd, int dx, int dy, const RECT* rect,
                                     const RECT* clip);
// Default WM_ERASEBKGND: fills the DC's clip area of the client with the class brush (a
// brush handle, or COLOR_x + 1). Call without the window lock.
void erase_background(HDC dc, HBRUSH brush);

// ---- Printer DCs (gdi_printer.cpp) --------------------------------------------------------
// A printer DC draws on no surface: its pages keep the images StretchDIBits places and
// become PostScript at NEWFRAME. The state of its printer and job hangs on the DC.
struct PrinterDc;
struct PageImage;
HDC new_printer_dc(std::shared_ptr<PrinterDc> printer);  // gdi_dc.cpp
// The DC left the table (DeleteDC): its job is dropped. Call without gdi_lock.
void printer_dc_gone(std::shared_ptr<PrinterDc> printer);
int printer_device_caps(const PrinterDc& printer, int index);
// Whether the DC's page can take an image of `bytes` more bytes; when it cannot (the
// page is full, or being written) the call that asked fails, and NEWFRAME reports a full
// page as SP_OUTOFMEMORY.
bool printer_page_room(PlatDc* dc, size_t bytes);
void printer_page_add(PlatDc* dc, PageImage&& image);

}  // namespace platwin

// One device context. The layout is the drawing code's own; others use the calls above.
struct PlatDc {
  enum Kind { kScreen, kClient, kWindow, kMemory, kPrinter };
  uintptr_t handle = 0;
  Kind kind = kMemory;
  uint32_t hwnd = 0;
  bool own = false;       // a CS_OWNDC window's DC: ReleaseDC leaves it
  bool painting = false;  // between BeginPaint and EndPaint
  std::vector<RECT> paint_area;  // the update region BeginPaint took (client coordinates)
  std::shared_ptr<platwin::Surface> surface;
  bool on_screen = false;
  bool dead = false;      // its window is gone: draws nothing, its calls fail
  std::shared_ptr<platwin::PrinterDc> printer;  // kPrinter: its printer and job

  struct State {
    platwin::ObjectRef pen, brush, font, bitmap, palette;
    HGDIOBJ pen_handle = nullptr, brush_handle = nullptr, font_handle = nullptr,
            bitmap_handle = nullptr, palette_handle = nullptr;
    COLORREF text = RGB(0, 0, 0), back = RGB(255, 255, 255);
    int back_mode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int poly_fill_mode = ALTERNATE;  // Polygon's fill rule (gdi_draw.cpp)
    uint32_t text_align = 0;         // SetTextAlign's bits (gdi_text.cpp)
    POINT position, brush_origin;
    int map_mode = MM_TEXT;
    POINT window_org, viewport_org;
    SIZE window_ext{1, 1}, viewport_ext{1, 1};
    bool palette_background = false;  // SelectPalette's force-background
    bool clipped = false;
    std::vector<RECT> clip;  // the DC's clip region, device coordinates
  };
  State state;
  std::vector<State> saved;  // SaveDC

  // Where the DC draws, brought up to date when the windows' layout changes.
  POINT origin;              // surface position of device point 0, 0
  std::vector<RECT> visible; // what the window shows, surface coordinates
  std::vector<RECT> parts;   // visible, paint area and clip region together
  RECT bounds;               // of parts
  uint64_t layout = 0;       // the layout generation `visible` was made for; 0: never
  RECT layout_screen;        // and the screen's area then
  uint64_t layout_stamp = 0; // and the layout's fingerprint, when checked
};
