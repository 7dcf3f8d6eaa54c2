// Drawing for the windowed programs: device contexts on the emulated screen and on memory
// bitmaps, pens, brushes, fonts, bitmaps, palettes and regions as GDI objects, clipping,
// bit-block transfers and device-independent bitmaps. Records that programs store or
// hand to the system (LOGFONT, BITMAPINFOHEADER, PALETTEENTRY ...) keep their 32-bit
// layouts. docs/platform.md, "Drawing: surfaces, device contexts, palettes", gives the
// rules: pixel layout per depth, static colours, realisation, ROP semantics, clipping.
#pragma once

#include <cstdint>

#include "platform/win/window.h"

// ---- Types ---------------------------------------------------------------------------
typedef uint32_t COLORREF;  // 0x00BBGGRR, or a palette index with PALETTEINDEX
typedef uint8_t BYTE;
typedef struct PlatPenTag* HPEN;
typedef struct PlatFontTag* HFONT;
typedef struct PlatPaletteTag* HPALETTE;
typedef void* HGDIOBJ;  // any GDI object: pens, brushes, fonts, bitmaps, palettes, regions

struct SIZE {
  int32_t cx = 0, cy = 0;
};

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
// A colour that names an entry of the DC's logical palette.
constexpr COLORREF kPaletteIndexFlag = 0x01000000;
constexpr COLORREF kPaletteRgbFlag = 0x02000000;
constexpr COLORREF PALETTEINDEX(WORD index) { return kPaletteIndexFlag | index; }
constexpr COLORREF PALETTERGB(BYTE r, BYTE g, BYTE b) { return kPaletteRgbFlag | RGB(r, g, b); }
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// A font as programs describe and store it: 60 bytes, 32-bit fields, a 32-byte face name.
constexpr int LF_FACESIZE = 32;
struct LOGFONT {
  int32_t lfHeight = 0;  // negative: character height in pixels; positive: cell height
  int32_t lfWidth = 0;
  int32_t lfEscapement = 0;
  int32_t lfOrientation = 0;
  int32_t lfWeight = 0;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = 0;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = 0;
  BYTE lfPitchAndFamily = 0;
  char lfFaceName[LF_FACESIZE] = {};
};
static_assert(sizeof(LOGFONT) == 60, "LOGFONT keeps its stored layout");

struct LOGPEN {
  UINT lopnStyle = 0;
  POINT lopnWidth;  // x is the width
  COLORREF lopnColor = 0;
};
struct LOGBRUSH {
  UINT lbStyle = 0;
  COLORREF lbColor = 0;
  uintptr_t lbHatch = 0;  // hatch style, or the pattern bitmap
};
struct BITMAP {
  int32_t bmType = 0;
  int32_t bmWidth = 0;
  int32_t bmHeight = 0;
  int32_t bmWidthBytes = 0;  // rows padded to 16 bits
  WORD bmPlanes = 0;
  WORD bmBitsPixel = 0;
  void* bmBits = nullptr;
};
// The 40-byte header of a device-independent bitmap.
struct BITMAPINFOHEADER {
  DWORD biSize = 0;
  int32_t biWidth = 0;
  int32_t biHeight = 0;  // positive: rows bottom-up; negative: top-down
  WORD biPlanes = 0;
  WORD biBitCount = 0;
  DWORD biCompression = 0;
  DWORD biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  DWORD biClrUsed = 0;
  DWORD biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER keeps its layout");
struct RGBQUAD {
  BYTE rgbBlue = 0, rgbGreen = 0, rgbRed = 0, rgbReserved = 0;
};
// The header and its colour table (DIB_RGB_COLORS: RGBQUADs; DIB_PAL_COLORS: 16-bit
// indices into the DC's logical palette), which runs on past the one cell declared.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
struct PALETTEENTRY {
  BYTE peRed = 0, peGreen = 0, peBlue = 0, peFlags = 0;
};
struct LOGPALETTE {
  WORD palVersion = 0x300;
  WORD palNumEntries = 0;
  PALETTEENTRY palPalEntry[1];  // palNumEntries entries
};

// ---- Constants -----------------------------------------------------------------------
// Stock objects.
constexpr int WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3,
              BLACK_BRUSH = 4, NULL_BRUSH = 5, HOLLOW_BRUSH = NULL_BRUSH, WHITE_PEN = 6,
              BLACK_PEN = 7, NULL_PEN = 8, OEM_FIXED_FONT = 10, ANSI_FIXED_FONT = 11,
              ANSI_VAR_FONT = 12, SYSTEM_FONT = 13, DEVICE_DEFAULT_FONT = 14,
              DEFAULT_PALETTE = 15, SYSTEM_FIXED_FONT = 16, DEFAULT_GUI_FONT = 17;
// Object types (GetObjectType).
constexpr DWORD OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_DC = 3, OBJ_PAL = 5, OBJ_FONT = 6,
                OBJ_BITMAP = 7, OBJ_REGION = 8, OBJ_MEMDC = 10;
// Pen styles.
constexpr UINT PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4,
               PS_NULL = 5, PS_INSIDEFRAME = 6, PS_STYLE_MASK = 0xF;
// Brush styles and hatches.
constexpr UINT BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = BS_NULL, BS_HATCHED = 2,
               BS_PATTERN = 3, BS_DIBPATTERN = 5, BS_DIBPATTERNPT = 6;
constexpr int HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3,
              HS_CROSS = 4, HS_DIAGCROSS = 5;
// Background modes.
constexpr int TRANSPARENT = 1, OPAQUE = 2;
// Binary raster operations (SetROP2).
constexpr int R2_BLACK = 1, R2_NOTMERGEPEN = 2, R2_MASKNOTPEN = 3, R2_NOTCOPYPEN = 4,
              R2_MASKPENNOT = 5, R2_NOT = 6, R2_XORPEN = 7, R2_NOTMASKPEN = 8,
              R2_MASKPEN = 9, R2_NOTXORPEN = 10, R2_NOP = 11, R2_MERGENOTPEN = 12,
              R2_COPYPEN = 13, R2_MERGEPENNOT = 14, R2_MERGEPEN = 15, R2_WHITE = 16;
// Ternary raster operations (BitBlt, PatBlt, StretchBlt): the operation code in bits
// 16-23 is the truth table over pattern, source and destination.
constexpr DWORD SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6,
                SRCINVERT = 0x00660046, SRCERASE = 0x00440328, NOTSRCCOPY = 0x00330008,
                NOTSRCERASE = 0x001100A6, MERGECOPY = 0x00C000CA, MERGEPAINT = 0x00BB0226,
                PATCOPY = 0x00F00021, PATPAINT = 0x00FB0A09, PATINVERT = 0x005A0049,
                DSTINVERT = 0x00550009, BLACKNESS = 0x00000042, WHITENESS = 0x00FF0062;
// Mapping modes.
constexpr int MM_TEXT = 1, MM_ISOTROPIC = 7, MM_ANISOTROPIC = 8;
// Region kinds: what clipping and region calls give.
constexpr int RGN_ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3;
// Device capabilities.
constexpr int HORZRES = 8, VERTRES = 10, BITSPIXEL = 12, PLANES = 14, NUMCOLORS = 24,
              RASTERCAPS = 38, LOGPIXELSX = 88, LOGPIXELSY = 90, SIZEPALETTE = 104,
              NUMRESERVED = 106, COLORRES = 108;
constexpr int RC_BITBLT = 0x0001, RC_DI_BITMAP = 0x0080, RC_PALETTE = 0x0100,
              RC_DIBTODEV = 0x0200, RC_STRETCHBLT = 0x0800, RC_STRETCHDIB = 0x2000;
// System colours (GetSysColor; a class background may be COLOR_x + 1).
constexpr int COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2,
              COLOR_INACTIVECAPTION = 3, COLOR_MENU = 4, COLOR_WINDOW = 5,
              COLOR_WINDOWFRAME = 6, COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8,
              COLOR_CAPTIONTEXT = 9, COLOR_ACTIVEBORDER = 10, COLOR_INACTIVEBORDER = 11,
              COLOR_APPWORKSPACE = 12, COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14,
              COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17,
              COLOR_BTNTEXT = 18, COLOR_INACTIVECAPTIONTEXT = 19, COLOR_BTNHIGHLIGHT = 20,
              COLOR_3DDKSHADOW = 21, COLOR_3DLIGHT = 22, COLOR_INFOTEXT = 23, COLOR_INFOBK = 24;
constexpr int kSysColorCount = 25;
// Device-independent bitmaps.
constexpr UINT DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1;
constexpr DWORD BI_RGB = 0;
// Palette entry flags.
constexpr BYTE PC_RESERVED = 0x01, PC_EXPLICIT = 0x02, PC_NOCOLLAPSE = 0x04;
// Font weights and character sets.
constexpr int FW_DONTCARE = 0, FW_NORMAL = 400, FW_BOLD = 700;
constexpr BYTE ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, OEM_CHARSET = 255;
constexpr BYTE DEFAULT_PITCH = 0, FIXED_PITCH = 1, VARIABLE_PITCH = 2, FF_DONTCARE = 0x00,
               FF_ROMAN = 0x10, FF_SWISS = 0x20, FF_MODERN = 0x30;
// Palette messages.
constexpr UINT WM_PALETTEISCHANGING = 0x0310, WM_PALETTECHANGED = 0x0311;
constexpr UINT GDI_ERROR = 0xFFFFFFFF;

// ---- Device contexts -----------------------------------------------------------------
// A window's client area (null: the whole screen, unclipped), the whole window frame
// included, and release. A class with CS_OWNDC gives each window one DC that keeps its
// state for the window's life: GetDC gives it every time and ReleaseDC leaves it.
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
// A memory DC drawing into the bitmap selected in it (at first a 1 x 1 monochrome one).
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int saved);  // negative: relative to the latest
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);  // the object it replaced, null on failure
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
COLORREF SetTextColor(HDC dc, COLORREF colour);  // the former colour
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);  // former mode; 0 for a bad mode
int GetBkMode(HDC dc);
int SetROP2(HDC dc, int mode);
int GetROP2(HDC dc);
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* old);
BOOL GetBrushOrgEx(HDC dc, POINT* origin);
int GetDeviceCaps(HDC dc, int index);
// Mapping between logical and device coordinates.
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old);
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* old);
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* old);
BOOL GetWindowOrgEx(HDC dc, POINT* origin);
BOOL GetViewportOrgEx(HDC dc, POINT* origin);
BOOL LPtoDP(HDC dc, POINT* points, int count);
BOOL DPtoLP(HDC dc, POINT* points, int count);
// Clipping: the DC's own clip region, within what the window shows.
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int SelectClipRgn(HDC dc, HRGN region);  // null: no clip region of the DC's own
int GetClipBox(HDC dc, RECT* rect);      // logical coordinates

// ---- Objects -------------------------------------------------------------------------
HGDIOBJ GetStockObject(int index);
// Frees the object; stock objects stay. An object still selected in a DC stays usable
// there until it is replaced.
BOOL DeleteObject(HGDIOBJ object);
// Copies the object's description (LOGPEN, LOGBRUSH, LOGFONT, BITMAP, or the palette's
// entry count as a WORD) into `out`, at most `size` bytes; gives the bytes copied, or the
// size needed when `out` is null; 0 for a bad handle.
int GetObject(HGDIOBJ object, int size, void* out);
DWORD GetObjectType(HGDIOBJ object);
HPEN CreatePen(int style, int width, COLORREF colour);
HPEN CreatePenIndirect(const LOGPEN* pen);
HBRUSH CreateSolidBrush(COLORREF colour);
HBRUSH CreateHatchBrush(int hatch, COLORREF colour);
// An 8 x 8 pattern from the bitmap's top-left corner (a smaller bitmap repeats).
HBRUSH CreatePatternBrush(HBITMAP bitmap);
// An 8 x 8 pattern from a packed DIB (header, colour table, rows): its own colours, or
// with DIB_PAL_COLORS entries of the palette of the DC it is used in.
HBRUSH CreateDIBPatternBrushPt(const void* packed_dib, UINT usage);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
HBRUSH GetSysColorBrush(int index);
BOOL UnrealizeObject(HGDIOBJ object);
HFONT CreateFontIndirect(const LOGFONT* font);
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight,
                 DWORD italic, DWORD underline, DWORD strike_out, DWORD charset,
                 DWORD out_precision, DWORD clip_precision, DWORD quality,
                 DWORD pitch_and_family, const char* face);
// Bitmaps: CreateBitmap takes rows padded to 16 bits (1 bit per pixel: monochrome; the
// screen's depth otherwise); CreateCompatibleBitmap takes the depth of the DC's surface.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel,
                     const void* bits);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
int GetRgnBox(HRGN region, RECT* rect);

// ---- Colours and palettes ------------------------------------------------------------
DWORD GetSysColor(int index);
COLORREF GetNearestColor(HDC dc, COLORREF colour);
UINT GetSystemPaletteEntries(HDC dc, UINT first, UINT count, PALETTEENTRY* entries);
// Logical palettes. RealizePalette gives the number of system slots whose colour
// changed (0 on true-colour screens, where palettes only name colours).
HPALETTE CreatePalette(const LOGPALETTE* palette);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL force_background);
UINT RealizePalette(HDC dc);
UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries);
// With null entries, the palette's entry count.
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF colour);

// ---- Bit blocks and device-independent bitmaps ---------------------------------------
// Transfers with a ternary raster operation over the DC's brush (pattern), the source and
// the destination. A monochrome source takes the destination's text colour for 0 bits
// and its background colour for 1 bits; a colour source copied to a monochrome bitmap
// gives 1 where it has the source DC's background colour. StretchBlt takes the nearest
// source pixel; negative sizes mirror.
BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop);
BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                DWORD rop);
BOOL PatBlt(HDC dst, int x, int y, int w, int h, DWORD rop);
// Device bitmap rows, padded to 16 bits; the bytes copied.
LONG_PTR GetBitmapBits(HBITMAP bitmap, LONG_PTR size, void* bits);
LONG_PTR SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits);
// DIBs of 1, 4, 8 or 24 bits with a 40-byte header, uncompressed, rows padded to 32
// bits, bottom-up (positive height) or top-down. `start` and `lines` say which scan
// lines `bits` holds (counted from the bottom of a bottom-up image). The colour table is
// RGBQUADs (DIB_RGB_COLORS) or 16-bit indices into the DC's palette (DIB_PAL_COLORS).
// The results are the scan lines transferred, 0 on failure.
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD w, DWORD h, int sx, int sy, UINT start,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
int StretchDIBits(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
              const BITMAPINFO* info, UINT usage);
// With null bits, fills in the header (size, and the depth when biBitCount is 0). The
// colour table written for 1, 4 and 8 bits holds the system palette's colours, or with
// DIB_PAL_COLORS the DC palette's entry for each slot, so that index pixels read back as
// the slots they are.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage);

// ---- Drawing primitives (gdi_draw.cpp) -----------------------------------------------
BOOL MoveToEx(HDC dc, int x, int y, POINT* old);
BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT* points, int count);
BOOL Polygon(HDC dc, const POINT* points, int count);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL Arc(HDC dc, int left, int top, int right, int bottom, int x_start, int y_start,
         int x_end, int y_end);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL InvertRect(HDC dc, const RECT* rect);
BOOL DrawFocusRect(HDC dc, const RECT* rect);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
COLORREF GetPixel(HDC dc, int x, int y);
BOOL SetPixelV(HDC dc, int x, int y, COLORREF colour);
// How Polygon fills: even-odd crossings, or a non-zero winding number.
constexpr int ALTERNATE = 1, WINDING = 2;
int SetPolyFillMode(HDC dc, int mode);  // the former mode; 0 for a bad DC or mode
int GetPolyFillMode(HDC dc);

// ---- Escapes (gdi_printer.cpp) -------------------------------------------------------
// Requests to a device's driver. Printer DCs (print.h) run print jobs with them; every
// other DC answers 0, "not supported", to each of the three calls (QUERYESCSUPPORT
// included), which is how programs find that a display driver offers nothing of its own.
// QUERYESCSUPPORT takes the code asked about as a 32-bit number in `in` and answers 1
// when the printer serves it. SETABORTPROC takes the ABORTPROC itself as `in`; STARTDOC
// the document's name (`in_size` characters, or up to a NUL). Results of 0 or more are
// success; a job that fails gives one of the SP_ codes and is over (its output dropped).
constexpr int NEWFRAME = 1, ABORTDOC = 2, QUERYESCSUPPORT = 8, SETABORTPROC = 9,
              STARTDOC = 10, ENDDOC = 11;
constexpr int SP_NOTREPORTED = 0x4000, SP_ERROR = -1, SP_APPABORT = -2, SP_USERABORT = -3,
              SP_OUTOFDISK = -4, SP_OUTOFMEMORY = -5;
// Called while a page is written, with the DC and 0: FALSE abandons the job.
typedef BOOL (*ABORTPROC)(HDC dc, int code);
int Escape(HDC dc, int code, int in_size, const void* in, void* out);
int ExtEscape(HDC dc, int code, int in_size, const void* in, int out_size, void* out);
int DrawEscape(HDC dc, int code, int in_size, const void* in);
