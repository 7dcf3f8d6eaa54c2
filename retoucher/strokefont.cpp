// Stroke fonts and the text they draw (strokefont.h): the checked reader of .sf files, the
// font names, the text transformation, the rasteriser, the preview scaling and the stamp.
#include "retoucher/strokefont.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "retoucher/scanfill.h"

namespace {

// A font starts with a 16-byte header: the magic at 0, two digits at 7 and 8, the baseline at 10
// and the design size at 12. An 8-byte entry per character code follows: a 32-bit glyph offset,
// then left and advance as 16 bits each.
constexpr char kFontMagic[] = "StrFont";
constexpr size_t kFontMagicBytes = 7;
constexpr size_t kFontHeaderBytes = 16;
constexpr size_t kFontEntryBytes = 8;
constexpr int kGlyphTop = 255;  // the highest glyph y value
// Degrees to radians as the text settings convert them.
constexpr double kTextPi = 3.141592653589793, kDegree = 0.005555555555555556;
// Transformed coordinates beyond this are refused (the bitmap limit is far below it).
constexpr double kTextCoordMax = double(1 << 30);

// Built byte by byte, low byte first, so neither alignment nor the host's byte order matters.
uint32_t sf_read32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int16_t sf_read16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

// The glyph record at offset, or false when any part of it lies outside the file or the
// limits.
bool sf_read_glyph(const uint8_t* data, size_t size, uint32_t offset, StrokeGlyph* g) {
  // Offset 0 marks a code without a glyph. The range test must precede the subtraction, which
  // would otherwise wrap.
  if (offset == 0 || offset >= size || size - offset < 4) return false;
  const uint8_t* rec = data + offset;
  const size_t avail = std::min(size - offset, SF_GLYPH_BYTES_MAX);
  const uint64_t n = sf_read32(rec);
  // Tested before the vector is sized: with avail at most 2000, n cannot pass 499 whatever the
  // file claims.
  if (4 + 4 * n > avail) return false;
  uint64_t points = 0, edges = 0;
  std::vector<uint32_t> counts(static_cast<size_t>(n));
  for (uint64_t i = 0; i < n; ++i) {
    counts[i] = sf_read32(rec + 4 + 4 * i);
    points += counts[i];
    if (counts[i] > 1) edges += counts[i] - 1;
    // The sums are 64-bit and tested at each contour, so huge counts cannot wrap them. g is
    // written only after the last test passes.
    if (4 + 4 * n + 2 * points > avail || edges > SF_GLYPH_EDGES_MAX) return false;
  }
  const uint8_t* p = rec + 4 + 4 * n;
  g->counts = std::move(counts);
  g->points.assign(p, p + 2 * points);
  g->present = true;
  return true;
}

}  // namespace

FontParse parse_stroke_font(const uint8_t* data, size_t size, StrokeFont* font) {
  *font = StrokeFont{};
  if (size < kFontHeaderBytes || std::memcmp(data, kFontMagic, kFontMagicBytes) != 0)
    return FontParse::not_font;
  // The digits 01 select a 128-entry table ending at byte 1040; anything else needs 256 entries,
  // ending at 2064. With the short table, codes 128 to 255 keep their defaults: no glyph and no
  // advance.
  const int codes = (data[7] == '0' && data[8] == '1') ? SF_SHORT_CODES : SF_CODES;
  if (size < kFontHeaderBytes + kFontEntryBytes * size_t(codes)) return FontParse::not_font;
  font->baseline = sf_read16(data + 10);
  font->design_size = int32_t(sf_read32(data + 12));
  if (font->design_size < 1) return FontParse::not_font;
  for (int c = 0; c < codes; ++c) {
    const uint8_t* e = data + kFontHeaderBytes + kFontEntryBytes * size_t(c);
    StrokeGlyph& g = font->glyphs[size_t(c)];
    g.left = sf_read16(e + 4);
    g.advance = sf_read16(e + 6);
    // The result is not needed: a glyph that fails stays absent but keeps the left and advance set
    // above, so it still takes up space in a line.
    sf_read_glyph(data, size, sf_read32(e), &g);
    if (g.advance > 0 && g.left > font->widest_left) font->widest_left = g.left;
  }
  font->loaded = true;
  return FontParse::ok;
}

FontParse read_stroke_font_file(const std::string& path, StrokeFont* font) {
  *font = StrokeFont{};
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return FontParse::cannot_open;
  std::vector<uint8_t> data(SF_FILE_MAX);
  const size_t n = std::fread(data.data(), 1, data.size(), f);
  std::fclose(f);
  return parse_stroke_font(data.data(), n, font);
}

std::string shorten_font_file_name(const std::string& name) {
  const size_t dot = name.find('.');
  const std::string part = name.substr(0, dot);
  const std::string rest = dot == std::string::npos ? std::string() : name.substr(dot);
  if (part.size() <= 7) return name;
  size_t digit = 0;
  while (digit < part.size() && !std::isdigit(static_cast<unsigned char>(part[digit]))) ++digit;
  // With no digit the whole part counts as the tail, so the name comes back unchanged.
  if (digit == part.size()) digit = 0;
  const std::string d = part.substr(digit);
  if (d.size() > 8) return name;
  // The tail has at most 8 characters here, so the subtraction cannot wrap. For helvetica12.sf the
  // tail is 12 and six characters remain from the front: helvet12.sf.
  return part.substr(0, 8 - d.size()) + d + rest;
}

void split_font_name(const std::string& file, std::string* name, bool* bold, bool* italic) {
  std::string n = file.substr(0, file.find('.'));
  *italic = !n.empty() && n.back() == 'i';
  // The italic letter is removed first because build_font_file_name puts it last: romanbi.sf gives
  // roman, bold and italic.
  if (*italic) n.pop_back();
  *bold = !n.empty() && n.back() == 'b';
  if (*bold) n.pop_back();
  *name = n;
}

std::string build_font_file_name(const std::string& name, bool bold, bool italic) {
  return name + (bold ? "b" : "") + (italic ? "i" : "") + ".sf";
}

TextTransform make_text_transform(double height, double rotation, double slant, int32_t design) {
  const double theta = -kTextPi * kDegree * rotation;
  const double sigma = std::sin(-kTextPi * kDegree * slant);
  // The factor 2 gives the bitmap two pixels per placed pixel in each direction, which stamp_once
  // reduces again. Height 20 with design size 40 gives s = 1.
  const double s = height * 2 / double(design > 0 ? design : 1);
  const double c = std::cos(theta), sn = std::sin(theta);
  // The product of a shear, x - sigma y, followed by the rotation and the scale.
  return {s * c, -s * (sn + sigma * c), s * sn, s * (c - sigma * sn)};
}

bool transform_text_point(const TextTransform& t, double X, double Y, int32_t* x, int32_t* y) {
  // Truncation runs toward zero after the half is added: 2.5 gives 3, -1.6 gives -1.
  const double fx = std::trunc(t.xx * X + t.xy * Y + 0.5);
  const double fy = std::trunc(t.yx * X + t.yy * Y + 0.5);
  // Written as negated comparisons so that NaN fails too. The bound also keeps the difference of
  // two accepted coordinates, plus one, within int32_t, as the bitmap width needs.
  if (!(std::fabs(fx) < kTextCoordMax) || !(std::fabs(fy) < kTextCoordMax)) return false;
  *x = int32_t(fx);
  *y = int32_t(fy);
  return true;
}

bool rasterize_text(const StrokeFont& font, const TextTransform& t, const uint8_t* text,
                    size_t length, TextBitmap* out) {
  const double L = font.widest_left;
  double A = L;
  for (size_t i = 0; i < length; ++i) A += font.glyphs[text[i]].advance;
  // Glyph y runs from 0 to 255 upward from the baseline, while bitmap y grows downward, hence
  // baseline minus y.
  const double ys[2] = {double(font.baseline) - kGlyphTop, double(font.baseline)};
  const double xs[2] = {-L, A};
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool first = true;
  // The transformation is affine, so the extremes of the four transformed corners bound the whole
  // rectangle, rotated or slanted.
  for (double X : xs)
    for (double Y : ys) {
      int32_t px, py;
      if (!transform_text_point(t, X, Y, &px, &py)) return false;
      if (first || px < x0) x0 = px;
      if (first || px > x1) x1 = px;
      if (first || py < y0) y0 = py;
      if (first || py > y1) y1 = py;
      first = false;
    }
  // The width rounded up to whole bytes: x0 = 0 and x1 = 8 are 9 pixels, and (8 + 8) / 8 gives 2
  // bytes.
  const uint64_t row_bytes = (uint64_t(int64_t(x1) - x0) + 8) / 8;
  const uint64_t height = uint64_t(int64_t(y1) - y0) + 1;
  if (row_bytes * height > SF_BITMAP_MAX) return false;
  try {
    out->bits.assign(size_t(row_bytes * height), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  out->x0 = x0, out->y0 = y0, out->x1 = x1, out->y1 = y1;
  out->width = x1 - x0 + 1;
  out->height = int32_t(height);
  out->row_bytes = size_t(row_bytes);
  const int64_t bits = int64_t(row_bytes) * 8;
  std::vector<ScanEdge> edges;
  std::vector<int64_t> scratch;
  double pen = 0;
  for (size_t i = 0; i < length; ++i) {
    const StrokeGlyph& g = font.glyphs[text[i]];
    if (g.present) {
      edges.clear();
      int32_t top = INT32_MAX, bottom = INT32_MIN;
      size_t p = 0;
      for (uint32_t count : g.counts) {
        int32_t px = 0, py = 0;
        for (uint32_t k = 0; k < count; ++k, p += 2) {
          int32_t qx, qy;
          if (!transform_text_point(t, pen + g.points[p] - g.left, font.baseline - double(g.points[p + 1]),
                                    &qx, &qy))
            return false;
          qx -= x0;
          qy -= y0;
          ScanEdge e;
          // A contour's first point only starts the line. Edges join consecutive points and the
          // last is not joined to the first, so count points give at most count - 1 edges, as
          // sf_read_glyph counted them.
          if (k > 0 && make_scan_edge(px, py, qx, qy, &e)) {
            edges.push_back(e);
            top = std::min(top, e.ya);
            bottom = std::max(bottom, e.yb);
          }
          px = qx, py = qy;
        }
      }
      // Clamped to the bitmap's rows. A glyph without edges leaves top above bottom, and the loop
      // does not run.
      const int64_t r0 = std::max<int64_t>(top, 0), r1 = std::min<int64_t>(bottom, out->height - 1);
      for (int64_t r = r0; r <= r1; ++r)
        fill_scan_row(edges, r, bits, &out->bits[size_t(r) * out->row_bytes], scratch);
    }
    // Outside the test for present, so an absent glyph still moves the pen.
    pen += g.advance;
  }
  return true;
}

bool scale_text_preview(const TextBitmap& in, double z, TextBitmap* out) {
  if (!(z > 0) || !std::isfinite(z)) return false;
  // A width of 100 at z = 0.5 gives 51. Each output pixel then samples the one input pixel at its
  // position divided by z; samples outside the input read as clear.
  const double w = std::trunc(in.width * z + 1), h = std::trunc(in.height * z + 1);
  if (!(w * h / 8 < double(SF_BITMAP_MAX))) return false;
  out->width = int32_t(w);
  out->height = int32_t(h);
  out->row_bytes = (size_t(out->width) + 7) / 8;
  out->x0 = in.x0, out->y0 = in.y0, out->x1 = in.x1, out->y1 = in.y1;
  try {
    out->bits.assign(out->row_bytes * size_t(out->height), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int32_t j = 0; j < out->height; ++j)
    for (int32_t i = 0; i < out->width; ++i)
      if (in.bit(int64_t(i / z), int64_t(j / z)))
        out->bits[size_t(j) * out->row_bytes + size_t(i >> 3)] |= uint8_t(1u << (i & 7));
  return true;
}

uint8_t text_coverage_value(int k, uint8_t c, uint8_t o, bool solid) {
  if (k <= 0) return o;
  if (k >= 4 || solid) return c;
  // Each share is divided separately in integers. For c = 200 over o = 100, k = 3 gives 200 - 50 +
  // 25 = 175, k = 2 gives 150 and k = 1 gives 125.
  if (k == 3) return uint8_t(c - c / 4 + o / 4);
  if (k == 2) return uint8_t(c / 2 + o / 2);
  return uint8_t(o + c / 4 - o / 4);
}

namespace {

void stamp_once(const StampTarget& t, int64_t x, int64_t y, const TextBitmap& b, uint32_t colour,
                bool solid, StampBox* box) {
  // A shared plane must be written once per pixel, since three passes would blend the colour in
  // repeatedly. It takes the low byte of the colour.
  const bool one_band = t.planes[0] == t.planes[1] && t.planes[1] == t.planes[2];
  const uint8_t bytes[3] = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)};
  // Halving drops an odd last column or row: a width of 101 places 50 pixels.
  const int64_t w = b.width / 2, h = b.height / 2;
  for (int64_t j = 0; j < h; ++j) {
    const int64_t by = y + j;
    if (by < 0 || by >= t.height) continue;
    // For a bottom-up target the row pairs are taken from the bitmap's end, so target row y
    // receives the lowest pair and the text stays upright.
    const int64_t r0 = t.bottom_up ? b.height - 1 - 2 * j : 2 * j;
    const int64_t r1 = t.bottom_up ? r0 - 1 : r0 + 1;
    for (int64_t i = 0; i < w; ++i) {
      const int64_t bx = x + i;
      if (bx < 0 || bx >= t.width) continue;
      const int k = b.bit(2 * i, r0) + b.bit(2 * i + 1, r0) + b.bit(2 * i, r1) + b.bit(2 * i + 1, r1);
      // Uncovered pixels change neither the planes nor the box.
      if (k == 0) continue;
      const size_t at = size_t(by) * size_t(t.width) + size_t(bx);
      if (one_band) {
        t.planes[0][at] = text_coverage_value(k, uint8_t(colour), t.planes[0][at], solid);
      } else {
        for (int p = 0; p < 3; ++p)
          t.planes[p][at] = text_coverage_value(k, bytes[p], t.planes[p][at], solid);
      }
      if (box->x0 > box->x1) {
        *box = {bx, by, bx, by};
      } else {
        box->x0 = std::min(box->x0, bx), box->x1 = std::max(box->x1, bx);
        box->y0 = std::min(box->y0, by), box->y1 = std::max(box->y1, by);
      }
    }
  }
}

}  // namespace

StampBox stamp_text(const StampTarget& target, int64_t x, int64_t y, const TextBitmap& bitmap,
                    const StampStyle& style) {
  StampBox box;
  // The shadow goes first so that the text covers it and its partly covered edges blend with it.
  // Negating dy for bottom-up rows keeps the shadow on the same visible side. Both passes extend
  // one box.
  if (style.shadow)
    stamp_once(target, x + style.shadow_dx, target.bottom_up ? y - style.shadow_dy : y + style.shadow_dy,
               bitmap, style.shadow_colour, style.solid, &box);
  stamp_once(target, x, y, bitmap, style.colour, style.solid, &box);
  return box;
}
