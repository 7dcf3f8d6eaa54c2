// DXF drawings read as master design files: the group pairs of the text form, the walk
// over the sections, the viewport and layer tables, the block directory, and the record
// stream the element passes take in place of DGN elements. Entities are read in
// rdpwrf_dxf_entity.cpp, block insertion in rdpwrf_dxf_insert.cpp, and the records are
// placed by rdpwrf_dxf_record.cpp.
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <bit>
#include <charconv>

#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf_int.h"
#include "util/vec3.h"

DXF_CONTEXT* dxf_stack;
int32_t dxf_pushed_back;
long dxf_inserted_group_limit = DXF_MAX_INSERTED_GROUPS;
char dxf_layer_name[DXF_VALUE_LEN];

namespace {

// The next line of the top context's stream: at most DXF_VALUE_LEN - 1 characters of it
// (the rest of a longer line is dropped), without its LF and without a CR right before
// the kept end. False at the end of the stream when nothing was read.
bool next_line(const char** text, size_t* length) {
  if (!dxf_stack || !dxf_stack->reading->stream.line(text, length, DXF_VALUE_LEN - 1))
    return false;
  if (*length > 0 && (*text)[*length - 1] == '\r') --*length;
  return true;
}

const char* skip_blanks(const char* s, const char* end) {
  while (s < end && (*s == ' ' || *s == '\t')) s++;
  return s;
}

// An optionally signed decimal integer at the start of [s, end) (after blanks), saturated
// to +-1,000,000,000: where it ends, or null when there is none.
const char* parse_int(const char* s, const char* end, long* out) {
  s = skip_blanks(s, end);
  bool negative = s < end && *s == '-';
  if (s < end && (*s == '-' || *s == '+')) s++;
  if (s == end || *s < '0' || *s > '9') return nullptr;
  long v = 0;
  for (; s < end && *s >= '0' && *s <= '9'; s++)
    if (v < 1000000000L) v = v * 10 + (*s - '0');
  *out = negative ? -v : v;
  return s;
}

// 10^k for k = 0..27, exact in the 64-bit significand of the x87 extended type.
struct PowersOfTen {
  long double v[28];
  constexpr PowersOfTen() : v() {
    v[0] = 1;
    for (int k = 1; k < 28; k++) v[k] = v[k - 1] * 10;
  }
};
constexpr PowersOfTen TEN;
// The same as doubles, exact up to 10^22 (read from here, not converted at each use).
constexpr double TEN_DOUBLE[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// 1/5^k for k = 1..27 as 128-bit fractions: ceil(2^(127 + L) / 5^k), L the bit length of
// 5^k, so that every entry lies in [2^127, 2^128). m / 10^k is m / 5^k scaled by 2^-k.
struct FifthPowers {
  unsigned __int128 inverse[28];
  int bits[28];
  constexpr FifthPowers() : inverse(), bits() {
    uint64_t d = 1;
    for (int k = 1; k < 28; k++) {
      d *= 5;
      int length = 0;
      while (length < 64 && (d >> length) != 0) length++;
      // long division of 2^(127 + length) by d, one bit at a time
      unsigned __int128 q = 0;
      uint64_t r = 1;
      for (int i = 0; i < 127 + length; i++) {
        r <<= 1;  // r < d < 2^63: no overflow
        q <<= 1;
        if (r >= d) {
          r -= d;
          q |= 1;
        }
      }
      inverse[k] = r ? q + 1 : q;
      bits[k] = length;
    }
  }
};
constexpr FifthPowers FIFTH;

// Two to the power e (a normal double).
inline double power_of_two(int e) {
  uint64_t word = (uint64_t)(e + 1023) << 52;
  double v;
  std::memcpy(&v, &word, sizeof v);
  return v;
}

// m / 10^k (1 <= m < 2^64, 1 <= k <= 27) rounded to nearest, by multiplication with a
// 128-bit 1/5^k instead of a division; false when the quotient lies too near a double or
// a halfway point to be told apart from its approximation (exact quotients among them).
inline bool nearest_by_multiply(uint64_t m, int k, double* out) {
  int shift = __builtin_clzll(m);
  uint64_t w = m << shift;  // top bit set
  const unsigned __int128 inverse = FIFTH.inverse[k];
  unsigned __int128 low = (unsigned __int128)w * (uint64_t)inverse;
  unsigned __int128 high = (unsigned __int128)w * (uint64_t)(inverse >> 64);
  // the top 128 bits of the 192-bit product; the exact quotient, in its units, lies
  // strictly within one of it (the inverse is rounded up by less than one, times w)
  unsigned __int128 top = high + (low >> 64);
  int lead = (int)(uint64_t)(top >> 127);  // the product lies in [2^190, 2^192)
  int dropped = 74 + lead;                  // bits below the 53 of the double
  uint64_t mant = (uint64_t)(top >> dropped);
  // the leading 64 dropped bits tell where the quotient lies between mant and mant + 1
  // units; it must lie well inside, and off the halfway point
  uint64_t rest = (uint64_t)(top >> (10 + lead));
  const uint64_t half = uint64_t{1} << 63;
  if (!((rest - 1 < ~uint64_t{0} - 1) & (rest - (half - 1) > 2))) return false;
  int unit = dropped + 64 - 127 - FIFTH.bits[k] - shift - k;
  *out = (double)(mant + (rest >> 63)) * power_of_two(unit);  // exact: a power of two apart
  return true;
}

// Eight ASCII digits at p, as a number; false when one of them is no digit.
inline bool eight_digits(const char* p, uint64_t* out) {
  uint64_t x;
  std::memcpy(&x, p, sizeof x);
  if constexpr (std::endian::native != std::endian::little) x = __builtin_bswap64(x);
  // every byte 0x30..0x39: its high nibble is 3, and adding 6 keeps it so
  if (((x & 0xF0F0F0F0F0F0F0F0u) | (((x + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u) >> 4)) !=
      0x3333333333333333u)
    return false;
  x = ((x & 0x0F0F0F0F0F0F0F0Fu) * 2561) >> 8;
  x = ((x & 0x00FF00FF00FF00FFu) * 6553601) >> 16;
  *out = ((x & 0x0000FFFF0000FFFFu) * 42949672960001u) >> 32;
  return true;
}

// Appends the digits at *p to *m (eight at a time where it can); false when there are
// more than 19 significant digits in all.
inline bool significant_digits(const char** p, const char* end, uint64_t* m, int* digits) {
  const char* q = *p;
  uint64_t eight = 0;
  while (end - q >= 8 && eight_digits(q, &eight)) {
    if (*digits + 8 > 19) return false;
    *m = *m * 100000000u + eight;
    *digits += 8;
    q += 8;
  }
  for (; q < end && *q >= '0' && *q <= '9'; q++) {
    if (++*digits > 19) return false;
    *m = *m * 10 + (uint64_t)(*q - '0');
  }
  *p = q;
  return true;
}

// m / 10^k rounded to nearest, ties to even, as from_chars rounds the numbers it does not
// take with one division; false when it cannot be told here.
bool nearest_value(uint64_t m, int k, int digits, double* out) {
  while (k > 0 && m % 10 == 0) {  // "25.0" is the whole number 25
    m /= 10;
    k--;
  }
  if (k <= 0) {
    // a whole number: exact when it fits the 53 bits of a double
    if (k < -15 || m > (uint64_t{1} << 53)) return false;
    unsigned __int128 n = (unsigned __int128)m * (uint64_t)TEN.v[-k];
    if (n > ((unsigned __int128)1 << 53)) return false;
    *out = (double)(uint64_t)n;
    return true;
  }
#if defined(__x86_64__) && __LDBL_MANT_DIG__ == 64
  if (k > 27 || digits > 18) return false;
  // Whatever the rounding mode (the renderer rounds toward zero), the quotient lies
  // within one unit of its 64th bit of m / 10^k; its 53 bits are rounded here by integer
  // arithmetic, and the few quotients too near a halfway point to tell are left out.
  long double y = (long double)m / TEN.v[k];
  uint64_t significand = 0;  // the explicit 64 bits, leading one included
  uint16_t biased = 0;       // sign and 15-bit exponent
  std::memcpy(&significand, &y, sizeof significand);
  std::memcpy(&biased, (const char*)&y + 8, sizeof biased);
  unsigned below = (unsigned)(significand & 0x7FF);  // the 11 bits the double drops
  if (below >= 0x3FF && below <= 0x401) return false;
  uint64_t mant = significand >> 11;
  int exponent = (int)(biased & 0x7FFF) - 16383;  // of the leading bit
  if (below > 0x400 && ++mant == (uint64_t{1} << 53)) {
    mant >>= 1;
    exponent++;
  }
  uint64_t word = ((uint64_t)(exponent + 1023) << 52) | (mant & ((uint64_t{1} << 52) - 1));
  std::memcpy(out, &word, sizeof word);
  return true;
#else
  (void)digits;
  return false;
#endif
}

}  // namespace

// A decimal number of at most 18 significant digits in the form from_chars reads, giving
// the double from_chars gives: m / 10^k by one division in the current rounding mode where
// from_chars divides so (m and 10^k exact as doubles), else rounded to nearest. False
// (nothing read) for every other number and the few that lie too near a halfway point.
bool dxf_parse_decimal(const char* s, const char* end, double* out, const char** stop) {
  const char* p = s;
  bool negative = p < end && *p == '-';
  if (negative) p++;
  uint64_t m = 0;
  int digits = 0, fraction = 0;  // significant digits, digits after the point
  const char* first = p;
  while (p < end && *p == '0') p++;  // leading zeros count for nothing
  if (!significant_digits(&p, end, &m, &digits)) return false;
  bool any = p > first;
  if (p < end && *p == '.') {
    const char* point = ++p;
    if (m == 0)
      while (p < end && *p == '0') p++;
    if (!significant_digits(&p, end, &m, &digits)) return false;
    fraction = (int)(p - point);
    any = any || p > point;
  }
  if (!any) return false;
  int k = fraction;
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    bool down = q < end && *q == '-';
    if (q < end && (*q == '-' || *q == '+')) q++;
    if (q < end && *q >= '0' && *q <= '9') {
      int e = 0;
      for (; q < end && *q >= '0' && *q <= '9'; q++) {
        if (e > 1000) return false;
        e = e * 10 + (*q - '0');
      }
      k += down ? e : -e;
      p = q;
    }
  }
  double v = 0;
  if (m == 0) {
    v = 0;
  } else if (k > 0 && k <= 22 && m <= (uint64_t{1} << 53)) {
    // from_chars takes these with one division of the exact m by the exact 10^k in the
    // current rounding mode, and so does this
    v = (double)m / TEN_DOUBLE[k];
  } else if (!(k > 0 && k < 28 && nearest_by_multiply(m, k, &v)) &&
             !nearest_value(m, k, digits, &v)) {
    // (from_chars rounds the rest to nearest)
    return false;
  }
  *out = negative ? -v : v;
  *stop = p;
  return true;
}

namespace {

// The common lines, a code or a number alone on a line of at most DXF_VALUE_LEN - 1
// characters, are parsed in the buffer and passed over at once; these give the values
// the line would give, or false to leave the line to the general path.
bool quick_int(PwrfStream& in, long* out) {
  const char *s, *end;
  in.window(DXF_WINDOW, &s, &end);
  if (long v = dxf_three_place_code(s, end); v >= 0) {
    in.advance(4);
    *out = v;
    return true;
  }
  long v = 0;
  const char* p = parse_int(s, end, &v);
  const char* lf = p ? dxf_whole_line_end(s, end, p) : nullptr;
  if (!lf) return false;
  in.advance((size_t)(lf + 1 - s));
  *out = v;
  return true;
}

bool quick_double(PwrfStream& in, double* out) {
  const char *s, *end;
  in.window(DXF_WINDOW, &s, &end);
  const char* p = skip_blanks(s, end);
  if (p < end && *p == '+') p++;
  double v = 0;
  const char* stop = nullptr;
  if (!dxf_parse_decimal(p, end, &v, &stop)) {
    auto r = std::from_chars(p, end, v);
    if (r.ec != std::errc() || !std::isfinite(v)) return false;
    stop = r.ptr;
  }
  const char* lf = dxf_whole_line_end(s, end, stop);
  if (!lf) return false;
  in.advance((size_t)(lf + 1 - s));
  *out = v;
  return true;
}

long top_position() { return dxf_stack ? dxf_stack->reading->stream.tell() : -1; }

}  // namespace

// ---- Group pairs ----

namespace {

bool read_one_code(int* code) {
  if (dxf_pushed_back) {
    dxf_pushed_back = 0;
    *code = 0;
    return true;
  }
  *code = -1;
  if (!dxf_stack) return false;
  long* inserted = &dxf_stack->reading->inserted_groups;
  if (dxf_stack->block && ++*inserted > dxf_inserted_group_limit) {
    if (*inserted == dxf_inserted_group_limit + 1)
      qz_printf(2, "dxf drawing reads more than %ld groups of inserted blocks, the rest are "
                   "skipped\n",
                dxf_inserted_group_limit);
    dxf_stack->section = DXF_SECTION_DONE;
    return false;
  }
  long v = 0;
  if (quick_int(dxf_stack->reading->stream, &v)) {
    *code = v < -32768 || v > 32767 ? 32767 : (int)v;
    return true;
  }
  const char* line = nullptr;
  size_t n = 0;
  while (next_line(&line, &n)) {
    if (parse_int(line, line + n, &v)) {
      // codes beyond 16 bits name no group this reader knows
      *code = v < -32768 || v > 32767 ? 32767 : (int)v;
      return true;
    }
  }
  dxf_stack->section = DXF_SECTION_DONE;
  return false;
}

}  // namespace

bool dxf_read_code_line(int* code) {
  while (read_one_code(code)) {
    if (*code != DXF_COMMENT) return true;
    dxf_skip_value();
  }
  return false;
}

void dxf_read_string(char value[DXF_VALUE_LEN]) {
  const char* line = nullptr;
  size_t n = 0;
  if (next_line(&line, &n) && n > 0) std::memcpy(value, line, n);
  else n = 0;
  value[n] = '\0';
}

void dxf_skip_value() {
  const char* line = nullptr;
  size_t n = 0;
  next_line(&line, &n);
}

// Numbers are read in the C locale whatever the program's (from_chars knows no locale).
double dxf_read_double_line() {
  double v = 0;
  if (dxf_stack && quick_double(dxf_stack->reading->stream, &v)) return v;
  const char* line = nullptr;
  size_t n = 0;
  if (!next_line(&line, &n)) return 0;
  // a NUL in the line ends the number as it ends the text: it is no digit, sign or blank
  const char* end = line + n;
  const char* s = skip_blanks(line, end);
  if (s < end && *s == '+') s++;
  auto r = std::from_chars(s, end, v);
  if (r.ec != std::errc() || !std::isfinite(v)) return 0;
  return v;
}

int32_t dxf_read_int32() {
  const char* line = nullptr;
  size_t n = 0;
  long v = 0;
  if (dxf_stack && quick_int(dxf_stack->reading->stream, &v)) return (int32_t)v;
  if (!next_line(&line, &n) || !parse_int(line, line + n, &v)) return 0;
  return (int32_t)v;
}

int16_t dxf_read_int16() {
  int32_t v = dxf_read_int32();
  return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// Layer names compare whole and exactly; the first match is the layer defined last.
DXF_LAYER* dxf_find_layer(const char* name) {
  if (!dxf_stack || !name || !*name) return nullptr;
  for (DXF_LAYER* l = dxf_stack->layers; l; l = l->next)
    if (std::strcmp(l->name, name) == 0) return l;
  return nullptr;
}

void dxf_ocs_axes(const double n[3], double ax[3], double ay[3], double nz[3]) {
  const double limit = 1.0 / 64;
  double w[3] = {0, 0, 1};
  if (std::fabs(n[0]) < limit && std::fabs(n[1]) < limit) w[0] = 0, w[1] = 1, w[2] = 0;
  vec3::copy(nz, n);
  vec3::normalize(nz);
  // a zero extrusion names no direction: the drawing's own axes
  if (vec3::is_zero(nz)) nz[2] = 1;
  vec3::cross(w, nz, ax);
  vec3::normalize(ax);
  vec3::cross(nz, ax, ay);
  vec3::normalize(ay);
}

void pwrf_drawing_view_build(PWRF_ELEMENT* el, const double dir[3], const double target[3],
                             double cx, double cy, double height, double aspect, double lens) {
  double x[3], y[3], n[3];
  dxf_ocs_axes(dir, x, y, n);
  if (lens < 1.0) lens = 50.0;
  PWRF_DRAWING_VIEW v{};
  double reach = aspect * height * lens / 35;
  for (int k = 0; k < 3; k++) {
    double t = target[k] + cx * x[k] + cy * y[k];
    v.target_point[k] = (real)t;
    v.up_vector[k] = (real)y[k];
    v.eye_point[k] = (real)(t + dir[k] * reach);
  }
  v.width = 1024;
  v.height = 768;
  v.focal_distance = (real)(1024.0 * lens / 35);
  el->code = PWRF_DXF_VIEWPORT;
  pwrf_drawing_view_put(el, &v);
}

// ---- Sections ----

namespace {

void dxf_next_section() {
  char v[DXF_VALUE_LEN];
  int code = 0;
  for (;;) {
    if (!dxf_read_code(&code)) return;
    if (code != 0) {
      dxf_skip_value();
      continue;
    }
    dxf_read_string(v);
    if (std::strcmp(v, "SECTION") != 0) continue;
    if (!dxf_read_code(&code)) return;
    if (code != 2) {
      dxf_skip_value();
      continue;
    }
    dxf_read_string(v);
    static const char* const names[] = {"HEADER", "TABLES", "BLOCKS", "ENTITIES"};
    for (int i = 0; i < 4; i++)
      if (std::strcmp(v, names[i]) == 0) {
        dxf_stack->section = (int16_t)(DXF_SECTION_HEADER + i);
        return;
      }
  }
}

// ---- Viewport table ----

// A table's head: the entry count (group 70) after the table name. Drawings of release 13
// and later put the table's handle, owner, reactors and subclass marker (groups 5, 102,
// 330, 360, 100) between the name and the count; those are passed over. Any other group
// there means the table is not read. True when the count was read.
bool dxf_read_table_head() {
  int code = 0;
  for (;;) {
    if (!dxf_read_code(&code)) return false;
    switch (code) {
      case 70: dxf_read_int32(); return true;
      case 5: case 100: case 102: case 330: case 360: dxf_skip_value(); break;
      default: return false;
    }
  }
}

bool dxf_read_vport_table(PWRF_ELEMENT* el) {
  if (!dxf_read_table_head()) return false;
  int code = 0;
  double cx = 0, cy = 0, dir[3] = {0, 0, 0}, target[3] = {0, 0, 0};
  double height = 0, aspect = 0, lens = 0;
  unsigned found = 0;
  char v[DXF_VALUE_LEN];
  while (found != 0xFFF) {
    if (!dxf_read_code(&code)) return false;
    switch (code) {
      case 0:
        dxf_read_string(v);
        if (std::strcmp(v, "ENDTAB") == 0) return false;
        if (std::strcmp(v, "VPORT") == 0) found = 1;
        break;
      case 2:
        dxf_read_string(v);
        // drawings write the active viewport as "*ACTIVE" or "*Active"
        if (strcasecmp(v, "*ACTIVE") == 0) found |= 2;
        break;
      case 12: cx = dxf_length(dxf_read_double()); break;
      case 22: cy = dxf_length(dxf_read_double()); break;
      case 16: dir[0] = dxf_read_double(), found |= 4; break;
      case 26: dir[1] = dxf_read_double(), found |= 8; break;
      case 36: dir[2] = dxf_read_double(), found |= 0x10; break;
      case 17: target[0] = dxf_coordinate(dxf_read_double(), 0), found |= 0x20; break;
      case 27: target[1] = dxf_coordinate(dxf_read_double(), 1), found |= 0x40; break;
      case 37: target[2] = dxf_coordinate(dxf_read_double(), 2), found |= 0x80; break;
      case 40: height = dxf_length(dxf_read_double()), found |= 0x100; break;
      case 41: aspect = dxf_read_double(), found |= 0x200; break;
      case 42: lens = dxf_read_double(), found |= 0x400; break;
      case 51: dxf_read_double(), found |= 0x800; break;
      default: dxf_skip_value();
    }
  }
  pwrf_drawing_view_build(el, dir, target, cx, cy, height, aspect, lens);
  return true;
}

// ---- Layer table ----

void add_layer(const char* name, int16_t colour, int16_t level, int16_t flags) {
  auto* l = (DXF_LAYER*)std::calloc(1, sizeof(DXF_LAYER));
  char* copy = strdup(name);
  if (!l || !copy) {
    std::free(l);
    std::free(copy);
    return;
  }
  l->name = copy;
  l->colour = colour;
  l->level = level;
  l->flags = flags;
  l->next = dxf_stack->layers;
  dxf_stack->layers = l;
}

void dxf_read_layer_table() {
  if (!dxf_read_table_head()) return;
  int code = 0;
  unsigned found = 0;
  int level = 0;
  char name[DXF_VALUE_LEN] = "", v[DXF_VALUE_LEN];
  int16_t colour = 0, flags = 0;
  for (;;) {
    if (!dxf_read_code(&code)) return;
    switch (code) {
      case 0:
        if (found == 0xF) {
          level = level >= 63 ? 1 : level + 1;
          add_layer(name, colour, (int16_t)level, flags);
        }
        found = 0;
        dxf_read_string(v);
        if (std::strcmp(v, "ENDTAB") == 0) return;
        if (std::strcmp(v, "LAYER") == 0) found = 1;
        break;
      case 2: dxf_read_string(name), found |= 2; break;
      case 62: colour = dxf_read_int16(), found |= 4; break;
      case 70: flags = dxf_read_int16(), found |= 8; break;
      default: dxf_skip_value();
    }
  }
}

// True when a record (the view record) was produced.
bool dxf_read_tables(PWRF_ELEMENT* el) {
  int code = 0;
  char v[DXF_VALUE_LEN];
  for (;;) {
    if (!dxf_read_code(&code)) return false;
    if (code != 0) {
      dxf_skip_value();
      continue;
    }
    dxf_read_string(v);
    if (std::strcmp(v, "ENDSEC") == 0) return false;
    if (std::strcmp(v, "TABLE") != 0) continue;
    if (!dxf_read_code(&code)) return false;
    if (code != 2) {
      dxf_skip_value();
      continue;
    }
    dxf_read_string(v);
    if (std::strcmp(v, "VPORT") == 0) {
      if (dxf_read_vport_table(el)) return true;
    } else if (std::strcmp(v, "LAYER") == 0) {
      dxf_read_layer_table();
    }
  }
}

// ---- Block directory ----

void add_block(const char* name, long position, const double base[3]) {
  auto* b = (DXF_BLOCK*)std::calloc(1, sizeof(DXF_BLOCK));
  char* copy = strdup(name);
  if (!b || !copy) {
    std::free(b);
    std::free(copy);
    return;
  }
  b->name = copy;
  b->position = position;
  for (int k = 0; k < 3; k++) b->base[k] = dxf_coordinate(base[k], k);
  b->next = dxf_stack->blocks;
  dxf_stack->blocks = b;
}

// A block header ends at the first group 0 after its name and base point (whose z may be
// left out, as 0): that group 0 begins the block's first entity, and its position is where
// an insertion reads from.
void read_block_header() {
  const unsigned complete = 8 | 1 | 2;  // name, x, y
  unsigned found = 0;
  char name[DXF_VALUE_LEN] = "";
  double base[3] = {0, 0, 0};
  int code = 0;
  for (;;) {
    long position = top_position();
    if (!dxf_read_code(&code)) return;
    if (code == 0 && (found & complete) == complete) {
      if (position >= 0) add_block(name, position, base);
      return;
    }
    switch (code) {
      case 2: dxf_read_string(name), found |= 8; break;
      case 10: base[0] = dxf_read_double(), found |= 1; break;
      case 20: base[1] = dxf_read_double(), found |= 2; break;
      case 30: base[2] = dxf_read_double(), found |= 4; break;
      default: dxf_skip_value();
    }
  }
}

void dxf_read_blocks() {
  int code = 0;
  char v[DXF_VALUE_LEN];
  while (dxf_stack->section != DXF_SECTION_DONE) {
    if (!dxf_read_code(&code)) return;
    if (code != 0) {
      dxf_skip_value();
      continue;
    }
    dxf_read_string(v);
    if (std::strcmp(v, "ENDSEC") == 0) return;
    if (std::strcmp(v, "BLOCK") == 0) read_block_header();
  }
}

}  // namespace

// ---- The record stream ----

void dxf_graphic_read(PWRF_ELEMENT* el, FILE* file, int ref) {
  el->code = PWRF_END;
  el->ref = (uint16_t)ref;
  el->nwords = 0;
  el->cut = false;
  if (dxf_stack) dxf_release_heap(dxf_stack->reading);
  if (!dxf_stack) {
    if (!file) return;
    dxf_pushed_back = 0;
    dxf_push_context(file);
  }
  while (DXF_CONTEXT* c = dxf_stack) {
    switch (c->section) {
      case DXF_SECTION_NONE:
      case DXF_SECTION_HEADER:
        dxf_next_section();
        break;
      case DXF_SECTION_TABLES:
        if (dxf_read_tables(el)) {
          el->ref = (uint16_t)ref;
          return;
        }
        dxf_next_section();
        break;
      case DXF_SECTION_BLOCKS:
        dxf_read_blocks();
        dxf_next_section();
        break;
      case DXF_SECTION_ENTITIES:
        dxf_read_entities(el);
        if (el->code != PWRF_END) {
          el->ref = (uint16_t)ref;
          return;
        }
        if (dxf_stack) dxf_stack->section = DXF_SECTION_DONE;
        break;
      default:
        dxf_end_block();
    }
  }
}

void dxf_vport_loadv(PWRF_ELEMENT* el, real eye[3], real target[3], real up[3],
                     int16_t* width, int16_t* height, real* focal_distance) {
  PWRF_DRAWING_VIEW v{};
  if (!el || !pwrf_drawing_view_get(el, &v)) return;
  for (int k = 0; k < 3; k++) {
    if (eye) eye[k] = v.eye_point[k];
    if (target) target[k] = v.target_point[k];
    if (up) up[k] = v.up_vector[k];
  }
  if (width) *width = v.width;
  if (height) *height = v.height;
  if (focal_distance) *focal_distance = v.focal_distance;
}
