// sfconv FACE OUT: writes the outlines of a FreeType face's Latin-1 characters as a stroke
// font of 256 characters (the editor's .sf layout, docs/retoucher.md "Stroke fonts"). The
// face's ascender-to-descender span becomes the 0..255 range of the 8-bit glyph points,
// curves become short straight edges, and every contour is closed by its first point.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kCodes = 256;
constexpr int kHeaderBytes = 16;
// An entry holds a 32-bit file offset of the glyph record, then the 16-bit left value and the
// 16-bit advance.
constexpr int kEntryBytes = 8;
constexpr double kPointRange = 255.0;
// The loader's limits on one glyph: record bytes and edges.
constexpr size_t kGlyphBytesMax = 2000;
constexpr size_t kGlyphEdgesMax = 300;
// The first printable codes below and above the control codes of Latin-1.
constexpr int kFirstPrintable = 0x20, kDelete = 0x7F, kFirstUpperPrintable = 0xA0;

struct Pt {
  double x, y;
};

// The state that FreeType hands back to the four callbacks as user. The curve callbacks get only
// control and end points, so pen keeps the point where the last piece ended.
struct Flattener {
  double scale = 1;      // font units to 8-bit units
  double step = 3.0;     // largest curve piece, 8-bit units
  std::vector<std::vector<Pt>> contours;
  Pt pen{0, 0};

  // Needs a contour opened by move_to, since back() of an empty list is undefined.
  void line(Pt p) {
    contours.back().push_back(p);
    pen = p;
  }
  // With step 3, a length of 10 gives 4 pieces and a length of 0 still gives 1. A length of 100
  // would need 34 but is held to 16, so pieces of long curves can exceed step.
  int pieces(double len) const { return std::clamp(int(std::ceil(len / step)), 1, 16); }
};

Pt to_pt(const FT_Vector* v, const Flattener& f) { return {v->x * f.scale, v->y * f.scale}; }

// Starts a new contour. Like the other callbacks it returns 0, because any other value would stop
// the decomposition.
int move_to(const FT_Vector* to, void* user) {
  auto* f = static_cast<Flattener*>(user);
  f->contours.emplace_back();
  f->line(to_pt(to, *f));
  return 0;
}
int line_to(const FT_Vector* to, void* user) {
  auto* f = static_cast<Flattener*>(user);
  f->line(to_pt(to, *f));
  return 0;
}
int conic_to(const FT_Vector* c, const FT_Vector* to, void* user) {
  auto* f = static_cast<Flattener*>(user);
  const Pt p0 = f->pen, p1 = to_pt(c, *f), p2 = to_pt(to, *f);
  // The control polygon is at least as long as the curve, so its length serves as a cheap upper
  // estimate.
  const int n = f->pieces(std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y));
  // Starts at 1 because p0 is already in the contour; at i = n, u is 0 and the last point lands
  // exactly on p2. line() moves pen, which is why p0 was copied beforehand.
  for (int i = 1; i <= n; ++i) {
    const double t = double(i) / n, u = 1 - t;
    f->line({u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x,
             u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
  }
  return 0;
}
int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* f = static_cast<Flattener*>(user);
  const Pt p0 = f->pen, p1 = to_pt(c1, *f), p2 = to_pt(c2, *f), p3 = to_pt(to, *f);
  const int n = f->pieces(std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
                          std::hypot(p3.x - p2.x, p3.y - p2.y));
  for (int i = 1; i <= n; ++i) {
    const double t = double(i) / n, u = 1 - t;
    f->line({u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
             u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
  }
  return 0;
}

// Negative values are stored in two's complement: -5 becomes FB FF. The two bytes must already
// exist in b.
void put16(std::vector<uint8_t>& b, size_t at, int v) {
  b[at] = uint8_t(v & 0xFF);
  b[at + 1] = uint8_t((v >> 8) & 0xFF);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t((v >> (8 * i)) & 0xFF);
}
void append32(std::vector<uint8_t>& b, uint32_t v) {
  b.resize(b.size() + 4);
  put32(b, b.size() - 4, v);
}

// Clamps instead of wrapping, so a point outside the range sticks to its edge: 258.2 becomes 255,
// not 2.
uint8_t to_byte(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// The glyph record of one outline: contour count, point counts, points; the glyph's x
// origin in 8-bit units comes back in left. Empty when the outline has no contour that
// draws.
std::vector<uint8_t> glyph_record(FT_Outline* outline, double scale, int baseline, int* left) {
  // Flattens the outline afresh with coarser steps (3, 4.5, 6.75 and so on, eight tries at most)
  // until the record fits the limits.
  for (double step = 3.0; step < 64.0; step *= 1.5) {
    Flattener f;
    f.scale = scale;
    f.step = step;
    // The last two fields, shift and delta, are 0, so the callbacks get the coordinates unchanged.
    FT_Outline_Funcs funcs{move_to, line_to, conic_to, cubic_to, 0, 0};
    if (FT_Outline_Decompose(outline, &funcs, &f) != 0) return {};
    double x_min = 1e9;
    for (auto& c : f.contours)
      for (auto& p : c) x_min = std::min(x_min, p.x);
    // Rounding down keeps the leftmost point at 0 or just above: x_min 5.3 gives origin 5 and a
    // left of -5. Without contours the origin is meaningless, but the empty check below returns
    // before it is used.
    const long origin = std::lround(std::floor(x_min));
    // Rounded points, repeats dropped, each contour closed by its first point.
    std::vector<std::vector<std::pair<uint8_t, uint8_t>>> rounded;
    size_t edges = 0, points = 0;
    for (auto& c : f.contours) {
      std::vector<std::pair<uint8_t, uint8_t>> out;
      for (auto& p : c) {
        std::pair<uint8_t, uint8_t> q{to_byte(p.x - origin), to_byte(p.y + baseline)};
        if (out.empty() || out.back() != q) out.push_back(q);
      }
      // A contour that rounding has shrunk to one or two points is dropped.
      if (out.size() < 3) continue;
      if (out.front() != out.back()) out.push_back(out.front());
      edges += out.size() - 1;
      points += out.size();
      rounded.push_back(std::move(out));
    }
    if (rounded.empty()) return {};
    // A triangle has 4 points with its closing one, so it takes 4 + 4 + 8 = 16 bytes.
    const size_t bytes = 4 + 4 * rounded.size() + 2 * points;
    if (edges > kGlyphEdgesMax || bytes > kGlyphBytesMax) continue;
    std::vector<uint8_t> rec;
    append32(rec, uint32_t(rounded.size()));
    for (auto& c : rounded) append32(rec, uint32_t(c.size()));
    for (auto& c : rounded)
      for (auto& q : c) {
        rec.push_back(q.first);
        rec.push_back(q.second);
      }
    *left = int(-origin);
    return rec;
  }
  // Even the coarsest step was over a limit; the caller treats this like a glyph without an
  // outline.
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sfconv FACE OUT.sf\n");
    return 2;
  }
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, argv[1], 0, &face) != 0) {
    std::fprintf(stderr, "sfconv: cannot open %s\n", argv[1]);
    return 1;
  }
  const double span = double(face->ascender) - double(face->descender);
  if (span <= 0 || face->units_per_EM == 0) {
    std::fprintf(stderr, "sfconv: %s has no vertical metrics\n", argv[1]);
    return 1;
  }
  const double scale = kPointRange / span;
  // The baseline's height above the bottom of the range. With ascender 800 and descender -200,
  // scale is 0.255 and baseline 51, so y = -200 maps to 0 and y = 800 to 255.
  const int baseline = int(std::lround(-face->descender * scale));
  const int design = int(std::lround(face->units_per_EM * scale));

  // Codes skipped below keep an all-zero entry. Records start at 16 + 8 * 256 = 2064, so offset 0
  // can't be mistaken for a real one.
  std::vector<uint8_t> file(kHeaderBytes + kEntryBytes * kCodes, 0);
  const char magic[] = "StrFont02";
  std::copy(magic, magic + 9, file.begin());
  file[9] = '0';
  put16(file, 10, baseline);
  put32(file, 12, uint32_t(design));
  for (int code = 0; code < kCodes; ++code) {
    if (code < kFirstPrintable || (code >= kDelete && code < kFirstUpperPrintable)) continue;
    const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(code));
    // Index 0 is the face's missing-glyph picture, which is left out. FT_LOAD_NO_SCALE keeps
    // outline and advance in font units, as scale expects.
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
      continue;
    const size_t entry = kHeaderBytes + kEntryBytes * size_t(code);
    int left = 0;
    std::vector<uint8_t> rec;
    if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
      rec = glyph_record(&face->glyph->outline, scale, baseline, &left);
    if (!rec.empty()) {
      // The offset must be taken before the insert, while the file's size is still where the
      // record will begin.
      put32(file, entry, uint32_t(file.size()));
      file.insert(file.end(), rec.begin(), rec.end());
    }
    // Written without a record too, so a space keeps its advance.
    put16(file, entry + 4, left);
    put16(file, entry + 6, int(std::lround(face->glyph->metrics.horiAdvance * scale)));
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  FILE* out = std::fopen(argv[2], "wb");
  // The result of fclose counts because buffered bytes may fail to reach the disk only then.
  if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "sfconv: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
