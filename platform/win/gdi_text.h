// Text on device contexts: TextOut, ExtTextOut and DrawText in the selected font and the
// DC's text colour, background colour and mode; extents, character widths, metrics and
// dialog base units. The fonts themselves are measured and rasterised by font.h. Sizes
// are device pixels: a mapping mode moves where text goes, not how large it is.
#pragma once

#include <cstdint>

#include "platform/win/gdi.h"
#include "platform/win/window.h"

// DrawText formats.
constexpr UINT DT_TOP = 0x0000, DT_LEFT = 0x0000, DT_CENTER = 0x0001, DT_RIGHT = 0x0002,
               DT_VCENTER = 0x0004, DT_BOTTOM = 0x0008, DT_WORDBREAK = 0x0010,
               DT_SINGLELINE = 0x0020, DT_EXPANDTABS = 0x0040, DT_NOCLIP = 0x0100,
               DT_EXTERNALLEADING = 0x0200, DT_CALCRECT = 0x0400, DT_NOPREFIX = 0x0800;

// What the reference point of TextOut is: horizontally the left edge, right edge or
// centre of the text; vertically the top of the cell, its bottom, or the baseline.
// TA_UPDATECP draws at the current position and moves it past the text.
constexpr UINT TA_NOUPDATECP = 0, TA_UPDATECP = 1, TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6,
               TA_TOP = 0, TA_BOTTOM = 8, TA_BASELINE = 24;

// ExtTextOut options: fill the rectangle with the background colour; clip to it.
constexpr UINT ETO_OPAQUE = 0x0002, ETO_CLIPPED = 0x0004;

// Bits of tmPitchAndFamily: set for a variable-pitch font (the name is historical), an
// outline font, a TrueType font; the family sits in the high four bits.
constexpr uint8_t TMPF_FIXED_PITCH = 0x01, TMPF_VECTOR = 0x02, TMPF_TRUETYPE = 0x04;

// A font's metrics in pixels, as GetTextMetrics gives them (the narrow form: the four
// characters are bytes).
struct TEXTMETRIC {
  int32_t tmHeight = 0;  // tmAscent + tmDescent: one line's cell
  int32_t tmAscent = 0;
  int32_t tmDescent = 0;
  int32_t tmInternalLeading = 0;  // cell height less the character height
  int32_t tmExternalLeading = 0;  // room the font suggests between lines
  int32_t tmAveCharWidth = 0;
  int32_t tmMaxCharWidth = 0;
  int32_t tmWeight = 0;
  int32_t tmOverhang = 0;
  int32_t tmDigitizedAspectX = 0;
  int32_t tmDigitizedAspectY = 0;
  uint8_t tmFirstChar = 0;
  uint8_t tmLastChar = 0;
  uint8_t tmDefaultChar = 0;
  uint8_t tmBreakChar = 0;
  uint8_t tmItalic = 0;
  uint8_t tmUnderlined = 0;
  uint8_t tmStruckOut = 0;
  uint8_t tmPitchAndFamily = 0;
  uint8_t tmCharSet = 0;
};

// Draws `count` bytes of UTF-8 text at the reference point set by the text alignment;
// with an OPAQUE background mode the text's cell is filled with the background colour
// first. FALSE for a bad DC, a negative count or a font that cannot be opened.
BOOL TextOut(HDC dc, int x, int y, const char* text, int count);
// TextOut with a rectangle: ETO_OPAQUE fills it with the background colour, ETO_CLIPPED
// keeps the text inside it; `dx`, when given, holds each character's advance.
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text,
                UINT count, const int* dx);
// Draws formatted text in the rectangle (clipped to it unless DT_NOCLIP), or with
// DT_CALCRECT only measures it and sets the rectangle. `count` -1: up to the zero. Gives
// the text's height (font.h's layout_text), 0 on failure.
int DrawText(HDC dc, const char* text, int count, RECT* rect, UINT format);
// Width (the sum of the advances) and height (tmHeight) of `count` bytes of text.
BOOL GetTextExtentPoint(HDC dc, const char* text, int count, SIZE* size);
BOOL GetTextExtentPoint32(HDC dc, const char* text, int count, SIZE* size);
BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics);
// Advances of the characters first..last (code points), into widths[0..last - first].
BOOL GetCharWidth(HDC dc, UINT first, UINT last, int* widths);
// The system font's average character width (low word) and height (high word).
int32_t GetDialogBaseUnits();
// TA_* bits; the former alignment, GDI_ERROR for a bad DC.
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);

// The base units of a font, as dialogs measure theirs: cx the average width of the
// letters a-z and A-Z (rounded), cy the cell height. 0, 0 when the font cannot be
// opened.
SIZE plat_font_base_units(const LOGFONT& font);
