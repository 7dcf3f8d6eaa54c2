// Colour tables, the design header (view level masks, working units, camera and global
// origin), level symbology tables, and the "master:sub:positional" texts of distances
// and points. Element words are read only where the element holds them; a header or
// table that is too short changes nothing and is reported.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf_int.h"

int32_t pwrf_nogamma = 0;
int32_t pwrf_selected_view = 0;
int32_t pwrf_lvlsym_active = 0;
uint16_t pwrf_master_lvlsym_mask = 0, pwrf_master_lvlsym[63];
uint16_t pwrf_ref_lvlsym_mask = 0, pwrf_ref_lvlsym[63];

namespace {

// The design-file default table, entries 0 to 255.
const uint32_t design_colors[256] = {
    0xF8F8F8, 0x000095, 0x009500, 0x950000, 0x959500, 0x380238, 0x950500, 0x050E1B,
    0x071212, 0x123712, 0x121237, 0x761212, 0x127612, 0x121276, 0xD21212, 0x12D212,
    0xD4D4D4, 0xD2D212, 0x12D2D2, 0xD212D2, 0x333737, 0x767676, 0x763712, 0x127637,
    0x371276, 0x761237, 0x023737, 0xFF0276, 0xFF4776, 0x02D276, 0xFFFFFF, 0x000000,
    0xBDBDBD, 0x0000BD, 0x00BD00, 0xBD0000, 0xBDBD00, 0xBD00BD, 0xBD2700, 0x00BDBD,
    0xBDBDBD, 0x0000BD, 0x00BD00, 0xBD0000, 0xBDBD00, 0xBD00BD, 0xBD2700, 0x00A0A0,
    0xA0A0A0, 0x0000A0, 0x00A000, 0xA00000, 0xA0A000, 0xA000A0, 0xA02300, 0x00A0A0,
    0xA0A0A0, 0x0000A0, 0x00A000, 0xA00000, 0xA0A000, 0xA000A0, 0xA02300, 0x008686,
    0x868686, 0x000086, 0x008600, 0x860000, 0x868600, 0x860086, 0x862000, 0x008686,
    0x868686, 0x000086, 0x008600, 0x860000, 0x868600, 0x860086, 0x862000, 0x006F6F,
    0x6F6F6F, 0x00006F, 0x006F00, 0x6F0000, 0x6F6F00, 0x6F006F, 0x6F1C00, 0x006F6F,
    0x6F6F6F, 0x00006F, 0x006F00, 0x6F0000, 0x6F6F00, 0x6F006F, 0x6F1C00, 0x005A5A,
    0x5A5A5A, 0x00005A, 0x005A00, 0x5A0000, 0x5A5A00, 0x5A005A, 0x5A1900, 0x005A5A,
    0x5A5A5A, 0x00005A, 0x005A00, 0x5A0000, 0x5A5A00, 0x5A005A, 0x5A1900, 0x004747,
    0x474747, 0x000047, 0x004700, 0x470000, 0x474700, 0x470047, 0x471600, 0x004747,
    0x474747, 0x000047, 0x004700, 0x470000, 0x474700, 0x470047, 0x471600, 0x003737,
    0x373737, 0x000037, 0x003700, 0x370000, 0x373700, 0x370037, 0x371300, 0x003737,
    0x373737, 0x000037, 0x003700, 0x370000, 0x373700, 0x370037, 0x371300, 0x002A2A,
    0x2A2A2A, 0x00002A, 0x002A00, 0x2A0000, 0x2A2A00, 0x2A002A, 0x2A1100, 0x002A2A,
    0x2A2A2A, 0x00002A, 0x002A00, 0x2A0000, 0x2A2A00, 0x2A002A, 0x2A1100, 0x001E1E,
    0x1E1E1E, 0x00001E, 0x001E00, 0x1E0000, 0x1E1E00, 0x1E001E, 0x1E0E00, 0x001E1E,
    0x1E1E1E, 0x00001E, 0x001E00, 0x1E0000, 0x1E1E00, 0x1E001E, 0x1E0E00, 0x001515,
    0x151515, 0x000015, 0x001500, 0x150000, 0x151500, 0x150015, 0x150C00, 0x001515,
    0x151515, 0x000015, 0x001500, 0x150000, 0x151500, 0x150015, 0x150C00, 0x000E0E,
    0x0E0E0E, 0x00000E, 0x000E00, 0x0E0000, 0x0E0E00, 0x0E000E, 0x0E0A00, 0x000E0E,
    0x0E0E0E, 0x00000E, 0x000E00, 0x0E0000, 0x0E0E00, 0x0E000E, 0x0E0A00, 0x000808,
    0x080808, 0x000008, 0x000800, 0x080000, 0x080800, 0x080008, 0x080900, 0x000808,
    0x080808, 0x000008, 0x000800, 0x080000, 0x080800, 0x080008, 0x080900, 0x000404,
    0x040404, 0x000004, 0x000400, 0x040000, 0x040400, 0x040004, 0x040700, 0x000404,
    0x040404, 0x000004, 0x000400, 0x040000, 0x040400, 0x040004, 0x040700, 0x000101,
    0x010101, 0x000001, 0x000100, 0x010000, 0x010100, 0x010001, 0x010600, 0x000101,
    0x010101, 0x000001, 0x000100, 0x010000, 0x010100, 0x010001, 0x818181, 0x000000,
};

// The 24 hues of the drawing (DXF/DWG) table, entries 10 to 249.
const uint32_t dxf_hues[24] = {
    0xFF0000, 0xFF4000, 0xFF8000, 0xFFC000, 0xFFFF00, 0xC0FF00, 0x80FF00, 0x40FF00,
    0x00FF00, 0x00FF40, 0x00FF80, 0x00FFC0, 0x00FFFF, 0x00C0FF, 0x0080FF, 0x0040FF,
    0x0000FF, 0x4000FF, 0x8000FF, 0xC000FF, 0xFF00FF, 0xFF00C0, 0xFF0080, 0xFF0040};

const uint32_t dxf_first[10] = {0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF,
                                0x0000FF, 0xFF00FF, 0xFFFFFF, 0x404040, 0x808080};

uint32_t dxf_color(int i) {
  if (i < 10) return dxf_first[i];
  if (i >= 250) {
    uint32_t g = (uint32_t)((i - 249) * 255 / 6);
    if (g > 255) g = 255;
    return g << 16 | g << 8 | g;
  }
  uint32_t hue = dxf_hues[i / 10 - 1];
  uint32_t f = 10 - 2 * (uint32_t)((i % 10) / 2);
  uint32_t rgb = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    uint32_t c = (hue >> shift) & 0xFF;
    if (i & 1) c = c / 2 + 127;  // odd entries are the paler shade of the hue
    c = c * f / 10;
    if (c > 255) c = 255;
    rgb |= c << shift;
  }
  return rgb;
}

// Words of the design header: eight view descriptors of 59 words from word 23, then the
// working units.
constexpr int VIEW_FIRST = 23;
constexpr int VIEW_WORDS = 59;
constexpr int VIEW_COUNT = 8;
constexpr int UNITS_FIRST = 556;
constexpr int UNITS_WORDS = 6;
// Words of a view descriptor: flags, level mask (levels 1-32 high word second, then
// 33-64), origin and extent (three 32-bit values each), rotation (nine D-floats), and the
// conversion from positional units to pixels (one D-float).
constexpr int VIEW_W_FLAGS = 0;
constexpr int VIEW_W_LEVELS = 1;
constexpr int VIEW_W_ORIGIN = 5;
constexpr int VIEW_W_EXTENT = 11;
constexpr int VIEW_W_MATRIX = 17;
constexpr int VIEW_W_CONVERSION = 53;
// Working units: sub-units per master unit, positional units per sub-unit (32-bit each),
// then the two unit names (two characters each).
constexpr int UNITS_W_SUB_PER_MASTER = 0;
constexpr int UNITS_W_UOR_PER_SUB = 2;
constexpr int UNITS_W_NAMES = 4;
constexpr uint16_t VIEW_DISPLAYED = 0x80;
constexpr uint16_t VIEW_LVLSYM = 0x400;

const uint16_t* view_descr(const PWRF_ELEMENT* el, int v) {
  return el->w + VIEW_FIRST + VIEW_WORDS * v;
}

bool header_holds_views(const PWRF_ELEMENT* el) {
  if (pwrf_el_has(el, VIEW_FIRST, (long)VIEW_WORDS * VIEW_COUNT)) return true;
  qz_printf(2, "design header too short for its views (%d words)\n", el->nwords);
  return false;
}

int first_displayed(const PWRF_ELEMENT* el) {
  for (int v = 0; v < VIEW_COUNT; v++)
    if (view_descr(el, v)[VIEW_W_FLAGS] & VIEW_DISPLAYED) return v;
  return -1;
}

// Symbology parts a level's entry replaces, from the flags of a level symbology element.
uint16_t lvlsym_mask(uint16_t flags) {
  uint16_t mask = 0;
  if (!(flags & 1)) mask |= 0x0007;
  if (flags & 2) mask |= 0x00F8;
  if (flags & 4) mask |= 0xFF00;
  return mask;
}

// Flags in word flags_word, the entries of levels 1 to 63 from word first on.
void load_lvlsym(const PWRF_ELEMENT* el, int flags_word, int first, uint16_t* mask,
                 uint16_t table[63], const char* what) {
  if (!pwrf_el_has(el, flags_word, 1) || !pwrf_el_has(el, first, 63)) {
    qz_printf(2, "%s too short for its level symbology (%d words)\n", what, el->nwords);
    return;
  }
  *mask = lvlsym_mask(el->w[flags_word]);
  for (int i = 0; i < 63; i++) table[i] = el->w[first + i];
}

// A unit count of a header below 1 (0 in a damaged or hand-made file) counts as 1, so
// that the unit texts never divide by zero.
int64_t unit_count(int32_t v) { return v < 1 ? 1 : v; }

void units_of(const PWRF_FILE* f, int64_t* s, int64_t* u) {
  *s = f ? unit_count(f->sub_per_master) : 1;
  *u = f ? unit_count(f->uor_per_sub) : 1;
}

// Formats a distance of up to 64 bits; int32 values and points with the global origin
// added both fit.
void format_distance(const PWRF_FILE* f, int64_t v, char* text) {
  int64_t s, u;
  units_of(f, &s, &u);
  const char* sign = v < 0 ? "-" : "";
  // |v| of the most negative 32-bit value (and of a point's sum) is representable here.
  long long n = v < 0 ? -(long long)v : (long long)v;
  long long q = n / u;
  if (n % u != 0)
    std::sprintf(text, "%s%lld:%lld:%lld", sign, q / s, q % s, n % u);
  else if (q % s != 0)
    std::sprintf(text, "%s%lld:%lld", sign, q / s, q % s);
  else
    std::sprintf(text, "%s%lld", sign, q / s);
}

int32_t clamp_i32(__int128 v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return (int32_t)v;
}

// A part of a distance text keeps at most 17 digits; the value is far past 32 bits by
// then, and dropping the rest keeps the arithmetic from overflowing.
constexpr int64_t DIGITS_CAP = 100000000000000000LL;

const char* skip_spaces(const char* p) {
  while (*p == ' ') p++;
  return p;
}

const char* read_count(const char* p, int64_t* count) {
  *count = 0;
  for (; *p >= '0' && *p <= '9'; p++)
    if (*count < DIGITS_CAP) *count = *count * 10 + (*p - '0');
  return p;
}

// Truncates a real coordinate to an integer; values beyond any design plane are held at
// +-2^32 (so the sum with the global origin still formats exactly), NaN counts as 0.
int64_t truncate_coord(real x) {
  double d = (double)x;
  if (!(d == d)) return 0;
  if (d > 4294967295.0) return 4294967295LL;
  if (d < -4294967296.0) return -4294967296LL;
  return (int64_t)d;
}

}  // namespace

// ---- Colour tables ----

PWRF_FILE* colors_init(PWRF_FILE* f) {
  if (!f) return f;
  bool drawing = pwrf_converting_dxf || pwrf_converting_dwg;
  for (int i = 0; i < 256; i++) f->colors[i] = drawing ? dxf_color(i) : design_colors[i];
  f->colors_loaded = 1;
  return f;
}

void pwrf_colors_load(PWRF_ELEMENT* el, uint32_t table[256]) {
  constexpr int FIRST = 19, WORDS = 256 * 3 / 2;
  if (!el || !table) return;
  if (!pwrf_el_has(el, FIRST, WORDS)) {
    qz_printf(2, "colour table element too short (%d words)\n", el->nwords);
    return;
  }
  uint8_t lut[256];
  bool gamma = !pwrf_single && !pwrf_nogamma;
  for (int i = 0; i < 256; i++) {
    int v = i;
    if (gamma) {
      v = (int)(255.0 * std::pow(i / 255.0, 2.4) + 0.5);
      if (v > 255) v = 255;
    }
    lut[i] = (uint8_t)v;
  }
  auto byte_at = [&](int k) -> uint8_t {  // bytes of the table, low byte of a word first
    uint16_t w = el->w[FIRST + k / 2];
    return (uint8_t)(k & 1 ? w >> 8 : w & 0xFF);
  };
  for (int t = 0; t < 256; t++) {
    uint32_t rgb = (uint32_t)lut[byte_at(3 * t)] << 16 | (uint32_t)lut[byte_at(3 * t + 1)] << 8 |
                   lut[byte_at(3 * t + 2)];
    // The first triplet is the background, kept in the last entry.
    table[t == 0 ? 255 : t - 1] = rgb;
  }
}

// ---- Design header ----

void pwrf_type9_load_levels(PWRF_ELEMENT* el, int* view, uint32_t* lo, uint32_t* hi) {
  if (!el || !view || !header_holds_views(el)) return;
  int v = *view;
  if (v < 0 || v >= VIEW_COUNT || !(view_descr(el, v)[VIEW_W_FLAGS] & VIEW_DISPLAYED))
    v = first_displayed(el);
  if (v < 0) return;
  const uint16_t* d = view_descr(el, v);
  *view = v;
  const uint16_t* levels = d + VIEW_W_LEVELS;
  if (lo) *lo = (uint32_t)levels[1] << 16 | levels[0];
  if (hi) *hi = (uint32_t)levels[3] << 16 | levels[2];
  pwrf_lvlsym_active = d[VIEW_W_FLAGS] & VIEW_LVLSYM;
}

void pwrf_type9_load_units(PWRF_ELEMENT* el, int32_t* sub_per_master, int32_t* uor_per_sub,
                           char master_units[3], char sub_units[3]) {
  if (!el) return;
  if (!pwrf_el_has(el, UNITS_FIRST, UNITS_WORDS)) {
    qz_printf(2, "design header too short for its working units (%d words)\n", el->nwords);
    return;
  }
  const uint16_t* w = el->w + UNITS_FIRST;
  if (sub_per_master) *sub_per_master = pwrf_get_i32(w + UNITS_W_SUB_PER_MASTER);
  if (uor_per_sub) *uor_per_sub = pwrf_get_i32(w + UNITS_W_UOR_PER_SUB);
  char* names[2] = {master_units, sub_units};
  for (int i = 0; i < 2; i++) {
    if (!names[i]) continue;
    names[i][0] = (char)(w[UNITS_W_NAMES + i] & 0xFF);
    names[i][1] = (char)(w[UNITS_W_NAMES + i] >> 8);
    names[i][2] = 0;
  }
}

void pwrf_type9_loadv(PWRF_ELEMENT* el, real eye[3], real target[3], real up[3],
                      int32_t* width, int32_t* height, real* distance) {
  if (width) *width = 0;
  if (height) *height = 0;
  if (distance) *distance = 0;
  if (!el || !header_holds_views(el)) return;
  int v = first_displayed(el);
  if (v < 0) return;
  pwrf_selected_view = v;
  const uint16_t* d = view_descr(el, v);

  int64_t origin[3], extent[3];
  for (int i = 0; i < 3; i++) {
    origin[i] = pwrf_get_i32(d + VIEW_W_ORIGIN + 2 * i);
    extent[i] = pwrf_get_i32(d + VIEW_W_EXTENT + 2 * i);
  }
  // The centre of the view becomes the global origin. The extent goes through the real
  // type first, as it always has, so float builds round it the same way as before.
  int32_t* global[3] = {&pwrfX0, &pwrfY0, &pwrfZ0};
  for (int i = 0; i < 3; i++) {
    double e = (double)(real)extent[i];
    int64_t half = (e >= 2147483647.0 ? INT32_MAX : e <= -2147483648.0 ? INT32_MIN
                                                                          : (int64_t)e) / 2;
    *global[i] = clamp_i32((__int128)origin[i] + half);
  }
  real m[9];
  for (int i = 0; i < 9; i++) m[i] = (real)pwrf_graphic_get_double(d + VIEW_W_MATRIX + 4 * i);
  double c = pwrf_graphic_get_double(d + VIEW_W_CONVERSION);
  if (c == 0) c = 1;

  real b[3] = {(real)(origin[0] - pwrfX0), (real)(origin[1] - pwrfY0),
               (real)(origin[2] - pwrfZ0)};
  real dx = (real)extent[0], dy = (real)extent[1], dz = (real)extent[2];
  real t[3];
  for (int i = 0; i < 3; i++) t[i] = b[i] + (real)0.5 * (m[i] * dx + m[3 + i] * dy + m[6 + i] * dz);
  real k = (real)(2368.0 / c);
  for (int i = 0; i < 3; i++) {
    if (target) target[i] = t[i];
    if (eye) eye[i] = t[i] + k * m[6 + i];
    if (up) up[i] = m[3 + i];
  }
  if (width) *width = 1184;
  if (height) *height = 884;
  if (distance) *distance = (real)2368.0;
}

// ---- Level symbology ----

void pwrf_lvlsym_load(PWRF_ELEMENT* el, uint16_t* mask, uint16_t table[63]) {
  if (el && mask && table)
    load_lvlsym(el, DGN_W_LS_FLAGS, DGN_W_LS_TABLE, mask, table, "level symbology element");
}

void pwrf_rfile_lvlsym(PWRF_ELEMENT* el, uint16_t* mask, uint16_t table[63]) {
  if (el && mask && table)
    load_lvlsym(el, DGN_W_RF_LS_FLAGS, DGN_W_RF_LS_TABLE, mask, table, "reference attachment");
}

// ---- Unit texts ----

int32_t pwrf_uors_per_sub(const PWRF_FILE* f) {
  int64_t s, u;
  units_of(f, &s, &u);
  return static_cast<int32_t>(u);
}

int32_t pwrf_uors_per_master(const PWRF_FILE* f) {
  int64_t s, u;
  units_of(f, &s, &u);
  return static_cast<int32_t>(std::min<int64_t>(s * u, INT32_MAX));
}

void pwrf_int_to_ascii(PWRF_FILE* f, int32_t value, char* text) {
  if (text) format_distance(f, value, text);
}

void pwrf_ascii_to_int(PWRF_FILE* f, const char* text, int32_t* value) {
  if (!value) return;
  *value = 0;
  if (!text) return;
  int64_t s, u;
  units_of(f, &s, &u);
  __int128 v = 0;
  bool negative = false;
  auto done = [&]() { *value = clamp_i32(negative ? -v : v); };

  const char* p = skip_spaces(text);
  if (!*p || *p == ',') return done();
  if (*p == '-') {
    negative = true;
    p = skip_spaces(p + 1);
  }
  // Master part: one integer of all its digits, scaled down by the digits after a '.'.
  int64_t n = 0, divisor = 1;
  bool point = false;
  for (; (*p >= '0' && *p <= '9') || *p == '.'; p++) {
    if (*p == '.') {
      point = true;
    } else if (n < DIGITS_CAP) {
      n = n * 10 + (*p - '0');
      if (point) divisor *= 10;
    }
  }
  v = (__int128)s * u * n / divisor;
  // Sub-units, then positional units, each after a ':'.
  for (int64_t scale : {u, (int64_t)1}) {
    p = skip_spaces(p);
    if (*p != ':') return done();
    p = skip_spaces(p + 1);
    if (!*p || *p == ',') return done();
    int64_t count;
    p = read_count(p, &count);
    v += (__int128)scale * count;
  }
  done();
}

void pwrf_pnt_to_ascii(PWRF_FILE* f, real x, real y, real z, char* text) {
  if (!text) return;
  char part[3][40];
  format_distance(f, truncate_coord(x) + pwrfX0, part[0]);
  format_distance(f, truncate_coord(y) + pwrfY0, part[1]);
  format_distance(f, truncate_coord(z) + pwrfZ0, part[2]);
  std::sprintf(text, "%s,%s,%s", part[0], part[1], part[2]);
}

void pwrf_ascii_to_pnt(PWRF_FILE* f, const char* text, real point[3]) {
  if (!point) return;
  const int32_t origin[3] = {pwrfX0, pwrfY0, pwrfZ0};
  const char* p = text;
  for (int i = 0; i < 3; i++) {
    int32_t v = 0;
    // The parse of a part stops at its ','; an empty or missing part is 0.
    if (p) pwrf_ascii_to_int(f, p, &v);
    point[i] = (real)((int64_t)v - origin[i]);
    if (p) p = std::strchr(p, ',');
    if (p) p++;
  }
}
