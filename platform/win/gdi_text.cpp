// Text on device contexts: places the font engine's glyphs, and DrawText's lines, at the
// DC's reference point and draws them as 1-bit masks in the text colour, over the
// background colour in OPAQUE mode, with underline and strike-out lines. Measuring calls
// answer from the engine alone.

#include "platform/win/gdi_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "platform/win/font.h"
#include "platform/win/gdi_internal.h"
#include "platform/win/region.h"

using platwin::Font;
using platwin::FontRequest;
using platwin::Glyph;
using platwin::LaidGlyph;

namespace {

// The letters whose mean advance is a font's horizontal base unit.
constexpr char kBaseUnitLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
// The divisor in plat_font_base_units, which must match the number of letters in kBaseUnitLetters:
// 26 small and 26 capital.
constexpr int kBaseUnitLetterCount = 52;
// The bits of a text alignment that choose the horizontal and the vertical reference.
constexpr UINT kAlignHorizontal = TA_CENTER, kAlignVertical = TA_BASELINE;
// Code points GetCharWidth answers for.
constexpr UINT kLastCodePoint = 0x10FFFF;

FontRequest request_of(const LOGFONT& f) {
  FontRequest r;
  // A face name may fill the whole array with no terminator, so the length search stops at
  // LF_FACESIZE.
  r.face.assign(f.lfFaceName, strnlen(f.lfFaceName, LF_FACESIZE));
  r.height = f.lfHeight;
  r.width = f.lfWidth;
  r.weight = f.lfWeight;
  r.italic = f.lfItalic != 0;
  r.underline = f.lfUnderline != 0;
  r.strike_out = f.lfStrikeOut != 0;
  r.charset = f.lfCharSet;
  r.pitch_and_family = f.lfPitchAndFamily;
  return r;
}

// Says once per distinct reason why text cannot be drawn (the fonts are not installed).
void report_once(const std::string& error) {
  static std::mutex lock;
  static std::set<std::string> said;
  std::lock_guard<std::mutex> hold(lock);
  // The insert succeeds only for a message not yet in the set, so a repeated failure prints
  // nothing. The set lives as long as the process, and the lock covers both the lookup and the
  // print.
  if (said.insert(error).second) std::fprintf(stderr, "text: %s\n", error.c_str());
}

// Gives null when the font cannot be opened, after reporting the reason. Callers test for null and
// return 0 or an empty size.
std::shared_ptr<const Font> open_font(const LOGFONT& f) {
  std::string error;
  auto font = platwin::font_open(request_of(f), &error);
  if (!font) report_once(error);
  return font;
}

std::shared_ptr<const Font> dc_font(PlatDc* dc) { return open_font(plat_dc_font(dc)); }

// The two corners are mapped separately and then put in order, so the result has left <= right and
// top <= bottom even where the mapping turns an axis round.
RECT text_device_rect(const PlatDc* dc, const RECT& r) {
  const POINT a = plat_dc_to_device(dc, r.left, r.top);
  const POINT b = plat_dc_to_device(dc, r.right, r.bottom);
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// A rectangle (device coordinates) the text stays inside, when `on`.
struct Clip {
  // While this is false the rectangle is not read, and drawing is not limited by it.
  bool on = false;
  RECT rect;
};

void text_fill(PlatDc* dc, RECT r, COLORREF colour, const Clip& clip) {
  if (clip.on) r = platwin::rect_intersection(r, clip.rect);
  if (platwin::rect_empty(r)) return;
  plat_dc_fill(dc, r, plat_dc_colour_ink(dc, colour));
}

void draw_glyph(PlatDc* dc, const Glyph& g, int pen_x, int baseline, COLORREF colour,
                const Clip& clip) {
  if (g.bits.empty()) return;
  // The glyph's top counts upwards from the baseline to its first row: with the baseline at 20 and
  // a top of 9, the mask starts at y = 11.
  const int x = pen_x + g.left, y = baseline - g.top;
  const RECT box{x, y, x + g.width, y + g.height};
  const RECT keep = clip.on ? platwin::rect_intersection(box, clip.rect) : box;
  if (platwin::rect_empty(keep)) return;
  // A glyph wholly inside the clip is drawn from its own bits, without building a cut copy.
  if (keep.left == box.left && keep.top == box.top && keep.right == box.right &&
      keep.bottom == box.bottom) {
    plat_dc_mask(dc, x, y, g.width, g.height, g.bits.data(), g.pitch, colour);
    return;
  }
  // The part of the mask inside the clip, shifted to start at its own first column.
  const int width = keep.right - keep.left, height = keep.bottom - keep.top;
  // Rows are padded to whole bytes: 10 columns need 2 bytes.
  const int pitch = (width + 7) / 8;
  std::vector<uint8_t> bits(size_t(pitch) * size_t(height));
  for (int row = 0; row < height; ++row) {
    const uint8_t* from = &g.bits[size_t(keep.top - y + row) * size_t(g.pitch)];
    uint8_t* to = &bits[size_t(row) * size_t(pitch)];
    for (int col = 0; col < width; ++col) {
      // Here c is the column in the glyph's own mask, where the highest bit of a byte is the
      // leftmost pixel. With x = 10 and keep.left = 13, the first kept column is c = 3, read with
      // a shift of 4 and written as 0x80 of the new row's first byte.
      const int c = keep.left - x + col;
      if ((from[c >> 3] >> (7 - (c & 7))) & 1) to[col >> 3] |= uint8_t(0x80 >> (col & 7));
    }
  }
  plat_dc_mask(dc, keep.left, keep.top, width, height, bits.data(), pitch, colour);
}

// One line of text placed on the device: its cell's left and top, its width, and the
// glyphs' pen positions; prefixed characters' columns to underline.
struct Run {
  // By the time draw_run gets them, left, the glyphs' x and the underline ends must all be device
  // coordinates; the callers add the offset beforehand.
  int left = 0, top = 0, width = 0;
  std::vector<LaidGlyph> glyphs;
  std::vector<std::pair<int, int>> underlines;
};

// Works from back to front: the background cell goes first, since filled later it would cover the
// glyphs, and the underline and strike-out lines go last. Every step honours the same clip.
void draw_run(PlatDc* dc, const Font& font, const Run& run, const Clip& clip) {
  const TEXTMETRIC& m = font.metrics();
  const platwin::FontLines& lines = font.lines();
  const int baseline = run.top + m.tmAscent;
  const COLORREF text = plat_dc_text_colour(dc);
  if (plat_dc_back_mode(dc) == OPAQUE)
    text_fill(dc, RECT{run.left, run.top, run.left + run.width, run.top + m.tmHeight},
         plat_dc_back_colour(dc), clip);
  for (const LaidGlyph& g : run.glyphs) draw_glyph(dc, *font.glyph(g.c), g.x, baseline, text, clip);
  const int under = baseline + lines.underline_offset;
  auto underline = [&](int x0, int x1) {
    text_fill(dc, RECT{x0, under, x1, under + lines.underline_thickness}, text, clip);
  };
  if (m.tmUnderlined) underline(run.left, run.left + run.width);
  for (const auto& [x0, x1] : run.underlines) underline(x0, x1);
  if (m.tmStruckOut) {
    const int strike = baseline + lines.strike_offset;
    text_fill(dc, RECT{run.left, strike, run.left + run.width, strike + lines.strike_thickness},
         text, clip);
  }
}

// Shared by TextOut and ExtTextOut. Null text is accepted only with a count of 0, and nothing is
// drawn unless the font opens.
BOOL text_out(HDC handle, int x, int y, UINT options, const RECT* rect, const char* text,
              int count, const int* dx) {
  PlatDc* dc = plat_dc(handle);
  // Per-character spacing is not offered: no program asks for it.
  if (!dc || count < 0 || (count > 0 && !text) || dx) return 0;
  const auto font = dc_font(dc);
  if (!font) return 0;
  const TEXTMETRIC& m = font->metrics();

  Run run;
  int pen = 0;
  // The count is in bytes, but the loop runs over decoded characters. Each glyph takes the pen
  // before its own advance is added: advances of 7, 5 and 6 give pens 0, 7 and 12 and a width of
  // 18.
  for (char32_t c : platwin::decode_text(std::string_view(text ? text : "", size_t(count)))) {
    run.glyphs.push_back({c, pen});
    pen += font->advance(c);
  }
  run.width = pen;

  const UINT align = plat_dc_text_align(dc);
  // With TA_UPDATECP the caller's x and y are ignored and the DC's current position is used.
  const POINT reference = (align & TA_UPDATECP) ? plat_dc_position(dc) : POINT{x, y};
  const POINT at = plat_dc_to_device(dc, reference.x, reference.y);
  // TA_CENTER contains the bit of TA_RIGHT, so the masked field is compared as a whole, not bit by
  // bit.
  switch (align & kAlignHorizontal) {
    case TA_RIGHT: run.left = at.x - run.width; break;
    case TA_CENTER: run.left = at.x - run.width / 2; break;
    default: run.left = at.x;
  }
  switch (align & kAlignVertical) {
    case TA_BOTTOM: run.top = at.y - m.tmHeight; break;
    case TA_BASELINE: run.top = at.y - m.tmAscent; break;
    default: run.top = at.y;
  }
  // The pens started from 0 because the left edge depends on the finished width; now they move to
  // device coordinates.
  for (LaidGlyph& g : run.glyphs) g.x += run.left;

  Clip clip;
  if (rect) {
    const RECT area = text_device_rect(dc, *rect);
    // The clip is still off here, so the whole rectangle is filled, and before the text so as not
    // to cover it.
    if (options & ETO_OPAQUE) text_fill(dc, area, plat_dc_back_colour(dc), clip);
    if (options & ETO_CLIPPED) clip = Clip{true, area};
  }
  draw_run(dc, *font, run, clip);

  if (align & TA_UPDATECP) {
    POINT next = reference;
    // Centred text leaves the position where it was. From x = 100, a width of 30 gives 130 for
    // left-aligned text and 70 for right-aligned.
    if ((align & kAlignHorizontal) == TA_LEFT) next.x += run.width;
    if ((align & kAlignHorizontal) == TA_RIGHT) next.x -= run.width;
    plat_dc_set_position(dc, next);
  }
  return 1;
}

}  // namespace

BOOL TextOut(HDC dc, int x, int y, const char* text, int count) {
  return text_out(dc, x, y, 0, nullptr, text, count, nullptr);
}

BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text,
                UINT count, const int* dx) {
  // A larger count would not fit the int that text_out takes.
  if (count > UINT(INT32_MAX)) return 0;
  return text_out(dc, x, y, options, rect, text, int(count), dx);
}

int DrawText(HDC handle, const char* text, int count, RECT* rect, UINT format) {
  PlatDc* dc = plat_dc(handle);
  if (!dc || !rect || (count > 0 && !text)) return 0;
  const auto font = dc_font(dc);
  if (!font) return 0;
  const platwin::TextLayout layout = platwin::layout_text(*font, text, count, *rect, format);
  // Only measures: the caller's rectangle is replaced by the laid-out bounds and nothing is drawn.
  if (format & DT_CALCRECT) {
    *rect = layout.bounds;
    return layout.result;
  }
  Clip clip;
  if (!(format & DT_NOCLIP)) clip = Clip{true, text_device_rect(dc, *rect)};
  for (const platwin::LaidLine& line : layout.lines) {
    const POINT at = plat_dc_to_device(dc, line.x, line.y);
    // The layout's glyphs and underlines share the line's coordinates, so one shift moves them
    // all: a line at x = 10 that maps to 60 shifts them by 50.
    const int shift = at.x - line.x;
    Run run;
    run.left = at.x;
    run.top = at.y;
    run.width = line.width;
    run.glyphs = line.glyphs;
    for (LaidGlyph& g : run.glyphs) g.x += shift;
    for (const auto& [x0, x1] : line.underlines) run.underlines.emplace_back(x0 + shift, x1 + shift);
    draw_run(dc, *font, run, clip);
  }
  return layout.result;
}

BOOL GetTextExtentPoint32(HDC handle, const char* text, int count, SIZE* size) {
  PlatDc* dc = plat_dc(handle);
  if (!dc || !size || count < 0 || (count > 0 && !text)) return 0;
  const auto font = dc_font(dc);
  if (!font) return 0;
  size->cx = font->text_width(std::string_view(text ? text : "", size_t(count)));
  // The height is the font's cell height whatever the text, even when the text is empty.
  size->cy = font->metrics().tmHeight;
  return 1;
}

BOOL GetTextExtentPoint(HDC dc, const char* text, int count, SIZE* size) {
  return GetTextExtentPoint32(dc, text, count, size);
}

BOOL GetTextMetrics(HDC handle, TEXTMETRIC* metrics) {
  PlatDc* dc = plat_dc(handle);
  if (!dc || !metrics) return 0;
  const auto font = dc_font(dc);
  if (!font) return 0;
  *metrics = font->metrics();
  return 1;
}

// Both ends are included, so the caller's array needs last - first + 1 elements: 65 to 67 writes
// three. The upper limit also keeps the loop's counter from wrapping round.
BOOL GetCharWidth(HDC handle, UINT first, UINT last, int* widths) {
  PlatDc* dc = plat_dc(handle);
  if (!dc || !widths || first > last || last > kLastCodePoint) return 0;
  const auto font = dc_font(dc);
  if (!font) return 0;
  for (UINT c = first; c <= last; ++c) widths[c - first] = font->advance(char32_t(c));
  return 1;
}

SIZE plat_font_base_units(const LOGFONT& f) {
  const auto font = open_font(f);
  if (!font) return SIZE{};
  const int sum = font->text_width(kBaseUnitLetters);
  // Half the divisor is added to round to the nearest unit: a sum of 340 gives 366 / 52 = 7, where
  // plain division would give 6.
  return SIZE{(sum + kBaseUnitLetterCount / 2) / kBaseUnitLetterCount, font->metrics().tmHeight};
}

int32_t GetDialogBaseUnits() {
  LOGFONT system;
  if (GetObject(GetStockObject(SYSTEM_FONT), sizeof system, &system) != int(sizeof system))
    return 0;
  const SIZE units = plat_font_base_units(system);
  // Width in the low word, height in the high one: 8 by 16 gives 0x00100008. A font that does not
  // open gives 0.
  return int32_t(uint32_t(units.cx & 0xFFFF) | (uint32_t(units.cy & 0xFFFF) << 16));
}

UINT SetTextAlign(HDC dc, UINT align) {
  PlatDc* d = plat_dc(dc);
  if (!d) return GDI_ERROR;
  // Bits outside the three alignment fields are dropped before the value is stored.
  return plat_dc_set_text_align(d, align & (TA_UPDATECP | kAlignHorizontal | kAlignVertical));
}

UINT GetTextAlign(HDC dc) {
  PlatDc* d = plat_dc(dc);
  // Failure cannot be 0, since 0 is itself a valid alignment: left, top, position not updated.
  if (!d) return GDI_ERROR;
  return plat_dc_text_align(d);
}
