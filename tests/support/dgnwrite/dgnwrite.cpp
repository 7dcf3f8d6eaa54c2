// Writer of small three-dimensional DGN design files for test fixtures: one builder per
// element kind, each giving the element's words, and a file that joins them. It writes
// only what the design-file readers and common DGN tools need; it validates nothing.
//
// Choices made here:
// - The design header is a full 3-D type 9 element on level 8 (word 0 = 0x09C8) of 768
//   words (766 words to follow, as a 1536-byte header), so that every field up to the
//   working units at word 561 exists; word 607 carries the header's 3-D flag (0x40).
// - Every element's attribute index (word 15) points just past its own data, where the
//   Symb's attribute words are appended.
// - Word 18 of complex headers, cells and shared-cell definitions is the element's length
//   past word 18: the header's own words after it plus all the component words. A shared
//   cell definition therefore ends where the readers expect it.
// - D-floating values: zero, NaN, values below the D range and denormals are written as
//   zero; values above it (and infinities) as the largest D magnitude of the same sign.
// - Fixed-point knots, weights and boundary values (value * 2^31) are clamped to a signed
//   32-bit value, so 1.0 is written as 0x7FFFFFFF.
// - Name and file-specification fields longer than their room are cut to it.
#include "tests/support/dgnwrite/dgnwrite.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace dgnwrite {

namespace {

constexpr int kHeaderWords = 768;

void grow(Words& w, size_t size) {
  if (w.size() < size) w.resize(size, 0);
}

int32_t to_i32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return (int32_t)std::lround(v);
}

// Fixed point with 31 fraction bits.
int32_t fixed31(double v) { return to_i32(v * 2147483648.0); }

void put_pt(Words& w, size_t at, Pt p) {
  put_i32(w, at, p.x);
  put_i32(w, at + 2, p.y);
  put_i32(w, at + 4, p.z);
}

void put_dpt(Words& w, size_t at, DPt p) {
  put_dfloat(w, at, p.x);
  put_dfloat(w, at + 4, p.y);
  put_dfloat(w, at + 8, p.z);
}

void put_matrix(Words& w, size_t at, const double m[9]) {
  for (int i = 0; i < 9; i++) put_dfloat(w, at + 4 * i, m[i]);
}

// Characters one a byte, low byte first, at most max_chars of them.
void put_chars(Words& w, size_t at, const std::string& s, size_t max_chars) {
  size_t n = std::min(s.size(), max_chars);
  grow(w, at + (n + 1) / 2);
  for (size_t i = 0; i < n; i++) {
    uint16_t c = (uint8_t)s[i];
    w[at + i / 2] |= (i % 2) ? (uint16_t)(c << 8) : c;
  }
}

// Level mask of 64 levels as four words, low half of each 32-bit mask first.
void put_mask(Words& w, size_t at, uint32_t lo, uint32_t hi) {
  w[at] = (uint16_t)lo;
  w[at + 1] = (uint16_t)(lo >> 16);
  w[at + 2] = (uint16_t)hi;
  w[at + 3] = (uint16_t)(hi >> 16);
}

struct Box {
  Pt lo{INT32_MAX, INT32_MAX, INT32_MAX}, hi{INT32_MIN, INT32_MIN, INT32_MIN};
  bool empty = true;
  void add(Pt p) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    empty = false;
  }
  void add_around(DPt c, double r) {
    r = std::fabs(r);
    add({to_i32(c.x - r), to_i32(c.y - r), to_i32(c.z - r)});
    add({to_i32(c.x + r), to_i32(c.y + r), to_i32(c.z + r)});
  }
  Pt low() const { return empty ? Pt{} : lo; }
  Pt high() const { return empty ? Pt{} : hi; }
};

int32_t get_i32(const Words& w, size_t at) {
  return (int32_t)(((uint32_t)w[at] << 16) | w[at + 1]);
}

// Union of the range boxes of elements already finished.
Box range_of(const std::vector<Words>& comps) {
  Box b;
  for (const Words& c : comps) {
    if (c.size() < 14) continue;
    int32_t v[6];
    for (int i = 0; i < 6; i++) v[i] = (int32_t)((uint32_t)get_i32(c, 2 + 2 * i) ^ 0x80000000u);
    b.add({v[0], v[1], v[2]});
    b.add({v[3], v[4], v[5]});
  }
  return b;
}

size_t total_words(const std::vector<Words>& comps) {
  size_t n = 0;
  for (const Words& c : comps) n += c.size();
  return n;
}

uint16_t clamp16(size_t v) { return (uint16_t)std::min<size_t>(v, 0xFFFF); }

// Word 18 of a header followed by its components: its length past word 18.
void put_desc_length(Words& w, const std::vector<Words>& comps) {
  w[18] = clamp16(w.size() - 19 + total_words(comps));
}

// Six Radix-50 characters in two words.
void put_rad50_name(Words& w, size_t at, const std::string& name) {
  std::string n = name.substr(0, std::min<size_t>(name.size(), 6));
  n.resize(6, ' ');
  w[at] = radix50(n.c_str());
  w[at + 1] = radix50(n.c_str() + 3);
}

}  // namespace

// ---- Word helpers ----

void put_i32(Words& w, size_t at, int32_t v) {
  grow(w, at + 2);
  w[at] = (uint16_t)((uint32_t)v >> 16);
  w[at + 1] = (uint16_t)v;
}

void put_i32_low_first(Words& w, size_t at, int32_t v) {
  grow(w, at + 2);
  w[at] = (uint16_t)v;
  w[at + 1] = (uint16_t)((uint32_t)v >> 16);
}

// VAX D: sign in bit 15 of the first word, an 8-bit exponent biased so that it is the
// IEEE exponent - 894, and 55 fraction bits; the 52 IEEE fraction bits fill the top of
// them exactly.
void put_dfloat(Words& w, size_t at, double v) {
  grow(w, at + 4);
  uint64_t bits = std::bit_cast<uint64_t>(v);
  uint64_t sign = bits >> 63;
  int exp = (int)((bits >> 52) & 0x7FF);
  uint64_t frac = (bits & ((uint64_t(1) << 52) - 1)) << 3;
  if (exp == 0x7FF && (bits & ((uint64_t(1) << 52) - 1))) exp = 0;  // NaN
  int e = exp - 894;
  if (exp == 0 || e < 1) {
    w[at] = w[at + 1] = w[at + 2] = w[at + 3] = 0;
    return;
  }
  if (e > 255) {
    e = 255;
    frac = (uint64_t(1) << 55) - 1;
  }
  w[at] = (uint16_t)((sign << 15) | ((uint64_t)e << 7) | (frac >> 48));
  w[at + 1] = (uint16_t)(frac >> 32);
  w[at + 2] = (uint16_t)(frac >> 16);
  w[at + 3] = (uint16_t)frac;
}

// The readers build m1 = 2(q0q3 + q1q2), m3 = 2(q1q2 - q0q3) and so on: their matrix is
// the transpose of the usual rotation matrix of (q0, q1, q2, q3). So the usual conversion
// is applied to the transpose of m.
void put_quaternion(Words& w, size_t at, const double m[9]) {
  auto r = [m](int i, int j) { return m[3 * j + i]; };  // r = transpose of m
  double q[4];
  double tr = r(0, 0) + r(1, 1) + r(2, 2);
  if (tr > 0) {
    double s = std::sqrt(tr + 1.0) * 2;
    q[0] = s / 4, q[1] = (r(2, 1) - r(1, 2)) / s, q[2] = (r(0, 2) - r(2, 0)) / s,
    q[3] = (r(1, 0) - r(0, 1)) / s;
  } else if (r(0, 0) > r(1, 1) && r(0, 0) > r(2, 2)) {
    double s = std::sqrt(1.0 + r(0, 0) - r(1, 1) - r(2, 2)) * 2;
    q[0] = (r(2, 1) - r(1, 2)) / s, q[1] = s / 4, q[2] = (r(0, 1) + r(1, 0)) / s,
    q[3] = (r(0, 2) + r(2, 0)) / s;
  } else if (r(1, 1) > r(2, 2)) {
    double s = std::sqrt(1.0 + r(1, 1) - r(0, 0) - r(2, 2)) * 2;
    q[0] = (r(0, 2) - r(2, 0)) / s, q[1] = (r(0, 1) + r(1, 0)) / s, q[2] = s / 4,
    q[3] = (r(1, 2) + r(2, 1)) / s;
  } else {
    double s = std::sqrt(1.0 + r(2, 2) - r(0, 0) - r(1, 1)) * 2;
    q[0] = (r(1, 0) - r(0, 1)) / s, q[1] = (r(0, 2) + r(2, 0)) / s,
    q[2] = (r(1, 2) + r(2, 1)) / s, q[3] = s / 4;
  }
  double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (!(len > 0)) q[0] = 1, q[1] = q[2] = q[3] = 0, len = 1;
  double sign = q[0] < 0 ? -1.0 : 1.0;
  for (int i = 0; i < 4; i++) put_i32(w, at + 2 * i, to_i32(sign * q[i] / len * 2147483647.0));
}

uint16_t radix50(const char* three) {
  static const char alphabet[] = " ABCDEFGHIJKLMNOPQRSTUVWXYZ$.%0123456789";
  unsigned v = 0;
  bool ended = false;
  for (int i = 0; i < 3; i++) {
    char c = ended ? ' ' : three[i];
    if (c == '\0') ended = true, c = ' ';
    const char* p = std::strchr(alphabet, std::toupper((unsigned char)c));
    v = v * 40 + (p ? (unsigned)(p - alphabet) : 0);
  }
  return (uint16_t)v;
}

void finish(Words& w, int type, const Symb& s, Pt lo, Pt hi) {
  grow(w, 18);
  w[0] = (uint16_t)((s.deleted ? 0x8000 : 0) | ((type & 0x7F) << 8) | (s.complex ? 0x80 : 0) |
                    (s.level & 0x3F));
  w[15] = clamp16(w.size() - 16);
  w[16] = s.props;
  w[17] = (uint16_t)(((s.color & 0xFF) << 8) | ((s.weight & 0x1F) << 3) | (s.style & 7));
  w.insert(w.end(), s.attributes.begin(), s.attributes.end());
  w[1] = clamp16(w.size() - 2);
  const int32_t box[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
  for (int i = 0; i < 6; i++) put_i32(w, 2 + 2 * i, (int32_t)((uint32_t)box[i] ^ 0x80000000u));
}

// ---- Elements ----

Words design_header(const Header& h) {
  Words w(kHeaderWords, 0);
  w[0] = 0x09C8;
  w[1] = kHeaderWords - 2;
  w[15] = kHeaderWords - 16;
  for (int v = 0; v < 8; v++) {
    const View& view = h.views[v];
    size_t at = 23 + 59 * v;
    w[at] = (uint16_t)((view.displayed ? 0x80 : 0) | (view.lvlsym ? 0x400 : 0));
    put_mask(w, at + 1, view.levels_lo, view.levels_hi);
    put_pt(w, at + 5, view.origin);
    put_pt(w, at + 11, view.extent);
    put_matrix(w, at + 17, view.rotation);
    put_dfloat(w, at + 53, view.conversion);
  }
  put_i32(w, 556, h.sub_per_master);
  put_i32(w, 558, h.uor_per_sub);
  put_chars(w, 560, h.master_units, 2);
  put_chars(w, 561, h.sub_units, 2);
  w[607] = 0x40;
  return w;
}

Words color_table(const uint8_t rgb[256][3]) {
  Words w(19, 0);
  std::string bytes;
  for (int i = 0; i < 256; i++) bytes.append((const char*)rgb[i], 3);
  put_chars(w, 19, bytes, bytes.size());
  Symb s;
  s.level = 1;
  finish(w, 5, s, {}, {});
  return w;
}

Words level_symbology(uint16_t flags, const uint16_t words[63]) {
  Words w(77, 0);
  w[0] = 10 << 8;
  w[1] = 75;
  w[12] = flags;
  for (int i = 0; i < 63; i++) w[14 + i] = words[i];
  return w;
}

Words line(const Symb& s, Pt a, Pt b) {
  Words w(30, 0);
  put_pt(w, 18, a);
  put_pt(w, 24, b);
  Box box;
  box.add(a);
  box.add(b);
  finish(w, 3, s, box.low(), box.high());
  return w;
}

Words line_string(const Symb& s, const std::vector<Pt>& pts, int type) {
  Words w(19 + 6 * pts.size(), 0);
  w[18] = clamp16(pts.size());
  Box box;
  for (size_t i = 0; i < pts.size(); i++) {
    put_pt(w, 19 + 6 * i, pts[i]);
    box.add(pts[i]);
  }
  finish(w, type, s, box.low(), box.high());
  return w;
}

Words shape(const Symb& s, const std::vector<Pt>& pts) { return line_string(s, pts, 6); }

Words ellipse(const Symb& s, double primary, double secondary, const double rot[9],
              DPt centre) {
  Words w(46, 0);
  put_dfloat(w, 18, primary);
  put_dfloat(w, 22, secondary);
  put_quaternion(w, 26, rot);
  put_dpt(w, 34, centre);
  Box box;
  box.add_around(centre, std::max(std::fabs(primary), std::fabs(secondary)));
  finish(w, 15, s, box.low(), box.high());
  return w;
}

namespace {
// Angle in 1/360000 degree as sign and magnitude, high word first.
void put_angle(Words& w, size_t at, double deg) {
  int32_t mag = to_i32(std::fabs(deg) * 360000.0);
  uint32_t v = (uint32_t)mag & 0x7FFFFFFFu;
  if (deg < 0 && v) v |= 0x80000000u;
  put_i32(w, at, (int32_t)v);
}
}  // namespace

Words arc(const Symb& s, double start_deg, double sweep_deg, double primary,
          double secondary, const double rot[9], DPt centre) {
  Words w(50, 0);
  put_angle(w, 18, start_deg);
  put_angle(w, 20, sweep_deg);
  put_dfloat(w, 22, primary);
  put_dfloat(w, 26, secondary);
  put_quaternion(w, 30, rot);
  put_dpt(w, 38, centre);
  Box box;
  box.add_around(centre, std::max(std::fabs(primary), std::fabs(secondary)));
  finish(w, 16, s, box.low(), box.high());
  return w;
}

Words text(const Symb& s, int font, int32_t length_mult, int32_t height_mult,
           const double rot[9], Pt origin, const std::string& chars) {
  Words w(38, 0);
  w[18] = (uint16_t)(font & 0xFF);
  put_i32(w, 19, length_mult);
  put_i32(w, 21, height_mult);
  put_quaternion(w, 23, rot);
  put_pt(w, 31, origin);
  size_t n = std::min<size_t>(chars.size(), 255);
  w[37] = (uint16_t)n;
  put_chars(w, 38, chars, n);
  Box box;
  double r = std::max(std::fabs((double)length_mult) * (double)n, std::fabs((double)height_mult));
  box.add_around({(double)origin.x, (double)origin.y, (double)origin.z}, r);
  finish(w, 17, s, box.low(), box.high());
  return w;
}

Words complex_header(const Symb& s, int type, int desc_words, int components) {
  Words w(20, 0);
  w[18] = (uint16_t)desc_words;
  w[19] = (uint16_t)components;
  finish(w, type, s, {}, {});
  return w;
}

Words complex_header_for(const Symb& s, int type, const std::vector<Words>& comps) {
  Words w(20, 0);
  w[19] = clamp16(comps.size());
  Box box = range_of(comps);
  finish(w, type, s, box.low(), box.high());
  put_desc_length(w, comps);
  return w;
}

Words surface_header(const Symb& s, int type, int kind, int per_boundary,
                     const std::vector<Words>& comps) {
  Words w(21, 0);
  w[19] = clamp16(comps.size());
  w[20] = (uint16_t)((kind & 0xFF) | (((per_boundary - 1) & 0xFF) << 8));
  Box box = range_of(comps);
  finish(w, type, s, box.low(), box.high());
  put_desc_length(w, comps);
  return w;
}

Words cone(const Symb& s, const double rot[9], DPt c1, double r1, DPt c2, double r2,
           bool no_caps) {
  Words w(59, 0);
  w[18] = no_caps ? 0x8000 : 0;
  put_quaternion(w, 19, rot);
  put_dpt(w, 27, c1);
  put_dfloat(w, 39, r1);
  put_dpt(w, 43, c2);
  put_dfloat(w, 55, r2);
  Box box;
  box.add_around(c1, r1);
  box.add_around(c2, r2);
  finish(w, 23, s, box.low(), box.high());
  return w;
}

// Three-dimensional cell header: 18 length, 19-20 name, 21 class, 22-25 levels used,
// 26-37 range, 38-55 transformation (fixed point, identity), 56-61 origin.
Words cell_header(const Symb& s, const std::string& name, const std::vector<Words>& comps) {
  return cell_header_at(s, name, {}, comps);
}

Words cell_header_at(const Symb& s, const std::string& name, Pt origin,
                     const std::vector<Words>& comps) {
  Words w(62, 0);
  put_rad50_name(w, 19, name);
  uint32_t lo = 0, hi = 0;
  for (const Words& c : comps) {
    int level = c.empty() ? 0 : (c[0] & 0x3F);
    if (level >= 1 && level <= 32) lo |= 1u << (level - 1);
    else if (level > 32) hi |= 1u << (level - 33);
  }
  put_mask(w, 22, lo, hi);
  Box box = range_of(comps);
  put_pt(w, 26, box.low());
  put_pt(w, 32, box.high());
  for (int i = 0; i < 3; i++) put_i32(w, 38 + 8 * i, INT32_MAX);
  put_pt(w, 56, origin);
  finish(w, 2, s, box.low(), box.high());
  put_desc_length(w, comps);
  return w;
}

Words bsurf_header(const Symb& s, int uorder, bool uclosed, bool rational, int upoles,
                   int uknots, int vorder, bool vclosed, int vrows, int vknots,
                   int desc_words) {
  Words w(29, 0);
  put_i32(w, 18, desc_words);
  w[20] = (uint16_t)(((uorder - 2) & 15) | (uclosed ? 0x80 : 0) | (rational ? 0x40 : 0));
  w[21] = (uint16_t)upoles;
  w[22] = (uint16_t)uknots;
  w[24] = (uint16_t)(((vorder - 2) & 15) | (vclosed ? 0x80 : 0));
  w[25] = (uint16_t)vrows;
  w[26] = (uint16_t)vknots;
  finish(w, 24, s, {}, {});
  return w;
}

Words bspline_poles(const Symb& s, const std::vector<Pt>& poles) {
  return line_string(s, poles, 21);
}

namespace {
Words fixed_values(const Symb& s, int type, size_t at, const std::vector<double>& v) {
  Words w(at + 2 * v.size(), 0);
  for (size_t i = 0; i < v.size(); i++) put_i32(w, at + 2 * i, fixed31(v[i]));
  finish(w, type, s, {}, {});
  return w;
}
}  // namespace

Words bspline_weights(const Symb& s, const std::vector<double>& weights) {
  return fixed_values(s, 28, 18, weights);
}

Words bspline_knots(const Symb& s, const std::vector<double>& knots) {
  return fixed_values(s, 26, 18, knots);
}

Words bspline_boundary(const Symb& s, int number, const std::vector<double>& uv) {
  Words w = fixed_values(s, 25, 20, uv);
  w[18] = (uint16_t)number;
  w[19] = clamp16(uv.size() / 2);
  return w;
}

Words bspline_curve(const Symb& s, int order, bool closed, bool rational, int poles,
                    int knots, int desc_words) {
  Words w(23, 0);
  put_i32(w, 18, desc_words);
  w[20] = (uint16_t)(((order - 2) & 15) | (closed ? 0x80 : 0) | (rational ? 0x40 : 0));
  w[21] = (uint16_t)poles;
  w[22] = (uint16_t)knots;
  finish(w, 27, s, {}, {});
  return w;
}

Words reference(const Attachment& a) {
  Words w(244, 0);
  size_t spec = std::min<size_t>(a.file_spec.size(), 66);
  w[18] = (uint16_t)spec;
  put_chars(w, 19, a.file_spec, spec);
  w[53] = a.displayed ? 2 : 0;
  for (int v = 0; v < 8; v++) put_mask(w, 62 + 4 * v, a.levels_lo[v], a.levels_hi[v]);
  put_pt(w, 94, a.ref_origin);
  put_matrix(w, 100, a.rotation);
  put_dfloat(w, 136, a.scale);
  put_pt(w, 140, a.master_origin);
  size_t logical = std::min<size_t>(a.logical_name.size(), 66);
  w[146] = (uint16_t)logical;
  put_chars(w, 147, a.logical_name, logical);
  w[180] = a.lvlsym_flags;
  for (int i = 0; i < 63; i++) w[181 + i] = a.lvlsym[i];
  Symb s;
  s.level = a.as_type66 ? 5 : 9;
  finish(w, a.as_type66 ? 66 : 5, s, {}, {});
  return w;
}

// Definition: 18 length, 22-25 level mask, 82-89 name (16 characters, one a byte). Its
// components are marked as complex components, which is how the readers know where an
// expanded instance ends.
std::vector<Words> shared_cell_definition(const Symb& s, const std::string& name,
                                          uint32_t levels_lo, uint32_t levels_hi,
                                          const std::vector<Words>& comps) {
  std::vector<Words> out(1, Words(90, 0));
  Words& w = out[0];
  put_mask(w, 22, levels_lo, levels_hi);
  put_chars(w, 82, name, 16);
  w[19] = clamp16(comps.size());
  Box box = range_of(comps);
  finish(w, 34, s, box.low(), box.high());
  put_desc_length(w, comps);
  for (const Words& c : comps) {
    out.push_back(c);
    if (!out.back().empty()) out.back()[0] |= 0x80;
  }
  return out;
}

// Instance: 18 flags, 38-73 matrix, 74-79 instance point (low word first), 82-89 name.
Words shared_cell_instance(const Symb& s, const std::string& name, uint16_t flags,
                           const double rot[9], Pt origin) {
  Words w(90, 0);
  w[18] = flags;
  put_matrix(w, 38, rot);
  put_i32_low_first(w, 74, origin.x);
  put_i32_low_first(w, 76, origin.y);
  put_i32_low_first(w, 78, origin.z);
  put_chars(w, 82, name, 16);
  finish(w, 35, s, origin, origin);
  return w;
}

// ---- Files ----

File& File::add(const Words& w) {
  elements_.push_back(w);
  return *this;
}

File& File::add(const std::vector<Words>& ws) {
  elements_.insert(elements_.end(), ws.begin(), ws.end());
  return *this;
}

std::vector<uint8_t> File::bytes() const {
  size_t words = 1;  // the end-of-design word
  for (const Words& w : elements_) words += w.size();
  std::vector<uint8_t> out(words * 2);
  uint8_t* p = out.data();
  for (const Words& w : elements_)
    for (uint16_t v : w) {
      *p++ = (uint8_t)v;
      *p++ = (uint8_t)(v >> 8);
    }
  p[0] = 0xFF;
  p[1] = 0xFF;
  return out;
}

bool File::save(const std::string& path) const {
  std::vector<uint8_t> b = bytes();
  FILE* fp = std::fopen(path.c_str(), "wb");
  if (!fp) return false;
  bool ok = std::fwrite(b.data(), 1, b.size(), fp) == b.size();
  return std::fclose(fp) == 0 && ok;
}

bool save_design(const std::string& path, const std::vector<Words>& elements,
                 const Header& h) {
  File f;
  f.add(design_header(h));
  f.add(elements);
  return f.save(path);
}

}  // namespace dgnwrite
