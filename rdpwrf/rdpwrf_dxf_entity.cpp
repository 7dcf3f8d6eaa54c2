// DXF entities: the walk over the ENTITIES section (and over the entities of inserted
// blocks) that turns LINE, CIRCLE, ARC, TEXT, POLYLINE and 3DFACE into drawing element
// records, one per call. Other entity types are passed over. Block insertion itself lives
// in rdpwrf_dxf_insert.cpp.
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "rdpwrf/rdpwrf_int.h"

// Range block words of six design values: each truncated to 32 bits (saturating), the
// origin added back, stored high half first with its top bit inverted.
void pwrf_drawing_set_range(PWRF_ELEMENT* el, PWRF_DRAWING_ELEMENT* d, const double lo[3],
                            const double hi[3]) {
  const int32_t origin[3] = {pwrfX0, pwrfY0, pwrfZ0};
  auto word_pair = [&](int at, double v, int k) {
    double t = std::trunc(v);
    if (!(t >= -2147483648.0)) t = -2147483648.0;
    if (t > 2147483647.0) t = 2147483647.0;
    int64_t sum = (int64_t)t + origin[k];
    if (sum < INT32_MIN) sum = INT32_MIN;
    if (sum > INT32_MAX) sum = INT32_MAX;
    uint32_t u = (uint32_t)(int32_t)sum ^ 0x80000000u;
    el->w[at] = (uint16_t)(u >> 16);
    el->w[at + 1] = (uint16_t)(u & 0xFFFF);
  };
  for (int k = 0; k < 3; k++) {
    word_pair(DGN_W_RANGE_LOW + 2 * k, lo[k], k);
    word_pair(DGN_W_RANGE_HIGH + 2 * k, hi[k], k);
    d->range_min[k] = (real)lo[k];
    d->range_max[k] = (real)hi[k];
  }
}

void pwrf_drawing_box(const pwrf_point* p, int n, double lo[3], double hi[3]) {
  for (int k = 0; k < 3; k++) lo[k] = hi[k] = n > 0 ? (double)p[0][k] : 0;
  for (int i = 1; i < n; i++)
    for (int k = 0; k < 3; k++) {
      if (p[i][k] < lo[k]) lo[k] = p[i][k];
      if (p[i][k] > hi[k]) hi[k] = p[i][k];
    }
}

double pwrf_drawing_sweep(double start, double end, double turn) {
  if (end < start) end += turn;
  // still below: the turns more bring it into (0, turn], a whole number of them a full turn
  if (end < start && std::isfinite(end - start)) return std::fmod(end - start, turn) + turn;
  return end - start;
}

namespace {

constexpr int POINTS = DXF_POINTS, REALS = DXF_REALS, FACES = DXF_FACES;
// Heap arrays start at most this large and double as vertices actually arrive, so a
// vertex count in a header never allocates more than the file holds.
constexpr long DXF_FIRST_HEAP = 1024;

// The arrays every record of this pass shares (the pass's reading state); a record's
// arrays are valid until the next read.
DXF_READING& reading() { return *dxf_stack->reading; }


// The coordinate groups an entity takes: code 10 + i, 20 + i, 30 + i go to p[i][0..2] for
// i < points, each setting bit 3 i + axis of found.
struct Coordinates {
  double (*p)[3];
  int points;
  unsigned* found;
};

// The bytes the coordinate run asks the stream for at once: room for a dozen groups.
constexpr size_t RUN_WINDOW = 16 * (4 + DXF_VALUE_LEN);

#if defined(__SSE2__)
// The value lines of coordinates met lately, found by their text: converting a number
// costs many times what finding its line among these does. A line is taken from here only
// when its bytes up to its LF are those of a line converted before in the rounding mode of
// now, so it gives the value converting it again would give.
class LineValues {
 public:
  explicit LineValues(DXF_READING& rd) : rd_(rd) {}
  // Looks up the line at v (32 bytes readable there); true with its value and length
  // (up to its LF) when it was converted before.
  bool find(const char* v, double* value, int* length) {
    if (!ready_) prepare();
    text_[0] = _mm_loadu_si128((const __m128i*)v);
    text_[1] = _mm_loadu_si128((const __m128i*)(v + 16));
    const __m128i lf = _mm_set1_epi8('\n');
    uint32_t ends = bits(_mm_cmpeq_epi8(text_[0], lf), _mm_cmpeq_epi8(text_[1], lf)) & 0xFFFFFF;
    if (!ends) {
      entry_ = nullptr;  // longer than the table keeps
      return false;
    }
    length_ = __builtin_ctz(ends);
    // a hash of the line's first 16 bytes (those up to its LF) and its length
    uint64_t a, b;
    std::memcpy(&a, v, sizeof a);
    std::memcpy(&b, v + 8, sizeof b);
    const int n = length_ + 1;  // with the LF
    a &= n >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1;
    b &= n >= 16 ? ~uint64_t{0} : n <= 8 ? 0 : (uint64_t{1} << (8 * (n - 8))) - 1;
    uint64_t h = (a ^ (b * 0xFF51AFD7ED558CCDu) ^ (uint64_t)n) * 0x9E3779B97F4A7C15u;
    static_assert(DXF_LINE_VALUES == 1 << 9 && sizeof(DXF_LINE_VALUE) == 32);
    entry_ = &rd_.line_values[h >> (64 - 9)];
    // the entry's 32 bytes: its text, then its value (which no byte of the line is
    // compared with, the line ending within the text)
    const char* e = (const char*)entry_;
    uint32_t same = bits(_mm_cmpeq_epi8(text_[0], _mm_load_si128((const __m128i*)e)),
                         _mm_cmpeq_epi8(text_[1], _mm_load_si128((const __m128i*)(e + 16))));
    const uint32_t line = (uint32_t)((uint64_t{2} << length_) - 1);
    if ((same & line) != line) return false;
    *value = entry_->value;
    *length = length_;
    return true;
  }
  // Keeps the value of the line find looked up last (and did not find).
  void keep(double value) {
    if (!entry_) return;
    _mm_store_si128((__m128i*)entry_->text, text_[0]);
    _mm_storel_epi64((__m128i*)(entry_->text + 16), text_[1]);
    entry_->value = value;
  }

 private:
  static uint32_t bits(__m128i low, __m128i high) {
    return (uint32_t)_mm_movemask_epi8(low) | ((uint32_t)_mm_movemask_epi8(high) << 16);
  }
  // The values of another rounding mode are forgotten.
  void prepare() {
    ready_ = true;
    int mode = std::fegetround();
    if (rd_.line_values_mode != mode) {
      std::memset(rd_.line_values, 0, sizeof rd_.line_values);
      rd_.line_values_mode = mode;
    }
  }
  DXF_READING& rd_;
  bool ready_ = false;
  DXF_LINE_VALUE* entry_ = nullptr;
  __m128i text_[2];
  int length_ = 0;
};
#endif

// Reads the coordinate groups that come next in the read buffer, while each is a
// three-place code line and a line of just a decimal number, straight into xyz: what
// dxf_read_code and dxf_read_double would read from the same bytes, without going
// through the stream for every line. The first other group is left unread for them.
void take_coordinate_run(const Coordinates& xyz) {
  if (dxf_pushed_back || !dxf_stack || dxf_stack->block) return;
  PwrfStream& in = dxf_stack->reading->stream;
  const char *s, *end;
  in.window(RUN_WINDOW, &s, &end);
  const char* at = s;
  unsigned found = *xyz.found;
#if defined(__SSE2__)
  LineValues recent(*dxf_stack->reading);
#endif
  // with this much left after a code line, those readers would not refill the buffer
  // either, so they would see the same bytes
  while (end - at >= (ptrdiff_t)(4 + DXF_WINDOW)) {
    long code = dxf_three_place_code(at, end);
    if (code < 10 || code >= 40 || code % 10 >= xyz.points) break;
    const char* v = at + 4;
    double value = 0;
    const char* lf = nullptr;
#if defined(__SSE2__)
    int length = 0;
    if (recent.find(v, &value, &length)) {
      lf = v + length;
    } else
#endif
    {
      const char* stop = nullptr;
      if (!(*v == '-' || (*v >= '0' && *v <= '9')) || !dxf_parse_decimal(v, end, &value, &stop))
        break;
      lf = dxf_whole_line_end(v, end, stop);
      if (!lf) break;
#if defined(__SSE2__)
      recent.keep(value);
#endif
    }
    int axis = (int)code / 10 - 1, which = (int)code % 10;
    xyz.p[which][axis] = value;
    found |= 1u << (3 * which + axis);
    at = lf + 1;
  }
  *xyz.found = found;
  in.advance((size_t)(at - s));
}

// Reads the groups of one entity up to the group 0 that starts the next one (handed
// back) or the end of the stream. take(code) reads a group it uses and returns true;
// other groups are skipped. Group 8 is the layer name. The coordinate groups of xyz, when
// given, are read in runs; take sees the ones the run leaves.
template <typename Take>
void read_groups(Take take, const Coordinates* xyz = nullptr) {
  dxf_layer_name[0] = '\0';
  int code = 0;
  for (;;) {
    if (xyz) take_coordinate_run(*xyz);
    if (!dxf_read_code(&code)) return;
    if (code == 0) {
      dxf_pushed_back = 1;
      return;
    }
    if (code == 8)
      dxf_read_string(dxf_layer_name);
    else if (!take(code))
      dxf_skip_value();
  }
}

// Coordinate groups: code 10..19 (x), 20..29 (y), 30..39 (z) into p[code % 10][axis].
bool take_xyz(int code, double (*p)[3], int points, unsigned* found) {
  int axis = code / 10 - 1, which = code % 10;
  if (code < 10 || code >= 40 || which >= points) return false;
  p[which][axis] = dxf_read_double();
  *found |= 1u << (3 * which + axis);
  return true;
}

// Each of the first `points` points of found has its x and y: a z group left out is 0,
// as programs leave the z groups out of drawings that are flat.
bool has_xy(unsigned found, int points) {
  unsigned xy = 0;
  for (int i = 0; i < points; i++) xy |= 3u << (3 * i);
  return (found & xy) == xy;
}

bool take_extrusion(int code, double n[3], unsigned* given = nullptr) {
  if (code != 210 && code != 220 && code != 230) return false;
  n[code / 10 - 21] = dxf_read_double();
  if (given) *given |= 1u << (code / 10 - 21);
  return true;
}

struct Colour {
  int16_t value = 1;  // 1 when the entity names none
  bool given = false;  // a colour of its own: by layer (256) is none, as when left out
  bool take(int code) {
    if (code != 62) return false;
    value = dxf_read_int16();
    given = value != 256;
    return true;
  }
};

// Words 0 to 17 of a record and its fields.
void dxf_finish(PWRF_ELEMENT* el, uint16_t code, const Colour& colour, PWRF_DRAWING_ELEMENT* d,
            const double lo[3], const double hi[3]) {
  std::memset(el->w, 0, PWRF_DRAWING_WORD * sizeof el->w[0]);
  el->code = code;
  level_word(el) = 1;
  el->w[DGN_W_SYMBOLOGY] = (uint16_t)((uint16_t)colour.value << 8);
  d->colour_given = colour.given ? 1 : 0;
  double reach_lo[3] = {lo[0], lo[1], lo[2]}, reach_hi[3] = {hi[0], hi[1], hi[2]};
  pwrf_drawing_reach(*d, reach_lo, reach_hi);
  pwrf_drawing_set_range(el, d, reach_lo, reach_hi);
  pwrf_drawing_put(el, d);
}

// A point of the object coordinate system to the drawing's axes.
void from_ocs(const double p[3], const double ax[3], const double ay[3], const double n[3],
              double out[3]) {
  for (int k = 0; k < 3; k++) out[k] = p[0] * ax[k] + p[1] * ay[k] + p[2] * n[k];
}

void dxf_to_design(const double p[3], real out[3]) {
  for (int k = 0; k < 3; k++) out[k] = dxf_coordinate(p[k], k);
}

// ---- LINE ----

void dxf_read_line(PWRF_ELEMENT* el) {
  DXF_READING& rd = reading();
  double p[2][3] = {}, n[3] = {0, 0, 1}, thickness = 0;
  unsigned found = 0;
  const Coordinates xyz{p, 2, &found};
  Colour colour;
  read_groups([&](int code) {
    if (code == 39) return thickness = dxf_read_double(), true;
    return take_xyz(code, p, 2, &found) || take_extrusion(code, n) || colour.take(code);
  }, &xyz);
  if (!has_xy(found, 2)) return;
  PWRF_DRAWING_ELEMENT d{};
  d.sub_kind = 2;
  d.count = 2;
  dxf_to_design(p[0], rd.points[0]);
  dxf_to_design(p[1], rd.points[1]);
  d.points = rd.points;
  for (int k = 0; k < 3; k++) d.extrusion[k] = (real)n[k];
  d.thickness = dxf_length(thickness);
  double lo[3], hi[3];
  pwrf_drawing_box(rd.points, 2, lo, hi);
  dxf_finish(el, PWRF_DRAWING_KIND, colour, &d, lo, hi);
}

// ---- CIRCLE and ARC ----

void dxf_read_circle(PWRF_ELEMENT* el) {
  DXF_READING& rd = reading();
  double c[1][3] = {}, n[3] = {0, 0, 1}, radius = 0, thickness = 0, start = 0, end = 360;
  unsigned found = 0;
  bool has_radius = false;
  const Coordinates xyz{c, 1, &found};
  Colour colour;
  read_groups([&](int code) {
    switch (code) {
      case 40: radius = dxf_read_double(), has_radius = true; return true;
      case 39: thickness = dxf_read_double(); return true;
      case 50: start = dxf_read_double(); return true;
      case 51: end = dxf_read_double(); return true;
      default: return take_xyz(code, c, 1, &found) || take_extrusion(code, n) || colour.take(code);
    }
  }, &xyz);
  if (!has_xy(found, 1) || !has_radius) return;
  double ax[3], ay[3], nz[3], centre[3];
  dxf_ocs_axes(n, ax, ay, nz);
  from_ocs(c[0], ax, ay, nz, centre);
  PWRF_DRAWING_ELEMENT d{};
  d.sub_kind = 3;
  d.count = 1;
  dxf_to_design(centre, rd.points[0]);
  for (int k = 0; k < 3; k++) {
    rd.points[1][k] = (real)ax[k];
    rd.points[2][k] = (real)ay[k];
    d.extrusion[k] = (real)n[k];
  }
  d.points = rd.points;
  d.real_count = 3;
  rd.reals[0] = dxf_length(radius);
  rd.reals[1] = (real)(start * PWRF_PI / 180);
  rd.reals[2] = (real)(pwrf_drawing_sweep(start, end, 360) * PWRF_PI / 180);
  d.reals = rd.reals;
  d.thickness = dxf_length(thickness);
  double lo[3], hi[3], r = (double)rd.reals[0];
  for (int k = 0; k < 3; k++) {
    lo[k] = rd.points[0][k] - r;
    hi[k] = rd.points[0][k] + r;
  }
  dxf_finish(el, PWRF_DRAWING_KIND, colour, &d, lo, hi);
}

// ---- TEXT ----

void dxf_read_text(PWRF_ELEMENT* el) {
  DXF_READING& rd = reading();
  double p[1][3] = {}, n[3] = {0, 0, 1}, height = 0, rotation = 0;
  char text[DXF_VALUE_LEN] = "";
  unsigned found = 0;
  bool has_text = false, has_height = false;
  const Coordinates xyz{p, 1, &found};
  Colour colour;
  read_groups([&](int code) {
    switch (code) {
      case 1: dxf_read_string(text), has_text = true; return true;
      case 40: height = dxf_read_double(), has_height = true; return true;
      case 50: rotation = dxf_read_double(); return true;
      default: return take_xyz(code, p, 1, &found) || take_extrusion(code, n) || colour.take(code);
    }
  }, &xyz);
  if (!has_xy(found, 1) || !has_text || !has_height) return;
  double ax[3], ay[3], nz[3], origin[3];
  dxf_ocs_axes(n, ax, ay, nz);
  from_ocs(p[0], ax, ay, nz, origin);
  double r = rotation * PWRF_PI / 180, cr = std::cos(r), sr = std::sin(r);
  PWRF_DRAWING_ELEMENT d{};
  d.sub_kind = 5;
  d.count = 1;
  dxf_to_design(origin, rd.points[0]);
  for (int k = 0; k < 3; k++) {
    rd.points[1][k] = (real)(cr * ax[k] + sr * ay[k]);
    rd.points[2][k] = (real)(-sr * ax[k] + cr * ay[k]);
    d.extrusion[k] = (real)n[k];
  }
  // the characters follow the third point; 80 characters always fit the 97 points left
  static_assert(sizeof(pwrf_point) * (POINTS - 3) >= DXF_VALUE_LEN);
  std::memcpy(rd.points + 3, text, std::strlen(text) + 1);
  d.points = rd.points;
  d.real_count = 2;
  rd.reals[0] = rd.reals[1] = dxf_length(height);
  d.reals = rd.reals;
  double h = rd.reals[1], chars = (double)std::strlen(text);
  pwrf_point corners[3];
  for (int k = 0; k < 3; k++) {
    corners[0][k] = rd.points[0][k];
    corners[1][k] = (real)(rd.points[0][k] + chars * h * rd.points[1][k]);
    corners[2][k] = (real)(rd.points[0][k] + h * rd.points[2][k]);
  }
  double lo[3], hi[3];
  pwrf_drawing_box(corners, 3, lo, hi);
  dxf_finish(el, pwrf_drawing_text_code(text), colour, &d, lo, hi);
}

// ---- 3DFACE ----

void dxf_read_3dface(PWRF_ELEMENT* el) {
  DXF_READING& rd = reading();
  double p[4][3] = {};
  unsigned found = 0;
  const Coordinates xyz{p, 4, &found};
  Colour colour;
  read_groups([&](int code) { return take_xyz(code, p, 4, &found) || colour.take(code); }, &xyz);
  if (!has_xy(found, 4)) return;
  // first, second, fourth, third corner: the 2 x 2 mesh runs around the face
  static const int order[4] = {0, 1, 3, 2};
  for (int i = 0; i < 4; i++) dxf_to_design(p[order[i]], rd.points[i]);
  PWRF_DRAWING_ELEMENT d{};
  d.sub_kind = 4;
  d.count = 4;
  d.mesh_rows = d.mesh_columns = 2;
  d.points = rd.points;
  d.extrusion[2] = 1;
  double lo[3], hi[3];
  pwrf_drawing_box(rd.points, 4, lo, hi);
  dxf_finish(el, PWRF_DRAWING_KIND, colour, &d, lo, hi);
}

// ---- POLYLINE ----

// The polyline arrays of a DXF pass.
struct DxfPolyline : PWRF_POLY_ARRAYS {
  explicit DxfPolyline(DXF_READING& r)
      : PWRF_POLY_ARRAYS(r.points, POINTS, r.faces, FACES, &r.heap_points, &r.heap_faces) {}
};

bool room_for_point(DxfPolyline* pl) { return pwrf_poly_room_for_point(pl); }
bool room_for_face(DxfPolyline* pl) { return pwrf_poly_room_for_face(pl); }
void add_point(DxfPolyline* pl, const real p[3]) { pwrf_poly_add_point(pl, p); }

struct Header {
  double thickness = 0;
  double elevation = 0;  // the z of the header's point: where a 2-D polyline lies
  int16_t flags = 0, m = 0, n = 0, m_density = 0, n_density = 0, smooth = 0;
  double extrusion[3] = {0, 0, 1};
  unsigned extrusion_given = 0;
  Colour colour;
};

struct Vertex {
  double p[1][3] = {};
  unsigned found = 0;
  double bulge = 0;
  int16_t flags = 0;
  int16_t index[4] = {0, 0, 0, 0};
};

void dxf_read_polyline(PWRF_ELEMENT* el) {
  DXF_READING& rd = reading();
  Header h;
  read_groups([&](int code) {
    switch (code) {
      case 39: h.thickness = dxf_read_double(); return true;
      case 30: h.elevation = dxf_read_double(); return true;
      case 70: h.flags = dxf_read_int16(); return true;
      case 71: h.m = dxf_read_int16(); return true;
      case 72: h.n = dxf_read_int16(); return true;
      case 73: h.m_density = dxf_read_int16(); return true;
      case 74: h.n_density = dxf_read_int16(); return true;
      case 75: h.smooth = dxf_read_int16(); return true;
      default: return take_extrusion(code, h.extrusion, &h.extrusion_given) || h.colour.take(code);
    }
  });
  // the object coordinate system counts only when the whole extrusion was given
  bool ocs = h.extrusion_given == 7;
  double ax[3], ay[3], nz[3] = {0, 0, 1};
  if (ocs) dxf_ocs_axes(h.extrusion, ax, ay, nz);
  long m = h.m > 0 ? h.m : 0, n = h.n > 0 ? h.n : 0;
  if ((h.flags & 16) && h.smooth != 0) {
    m = h.m_density > 0 ? h.m_density : 0;
    n = h.n_density > 0 ? h.n_density : 0;
  }
  const bool closed_m = h.flags & 1, closed_n = h.flags & 32;
  // a 2-D polyline (not a 3-D polyline, mesh or polyface) lies at its elevation in its
  // object coordinate system, whatever z its vertices carry
  const bool flat = (h.flags & (8 | 16 | 64)) == 0;
  DxfPolyline pl(rd);
  int16_t sub_kind = 2;
  long capacity = 0;
  if (h.flags & 64) {
    sub_kind = 1;
    capacity = m;
    long faces = n > 0 ? n : FACES;
    if (faces > FACES) {
      faces = faces < DXF_FIRST_HEAP ? faces : DXF_FIRST_HEAP;
      pl.faces = rd.heap_faces = (uint16_t(*)[4])std::malloc(sizeof(uint16_t[4]) * (size_t)faces);
      if (!pl.faces) return;
      pl.face_capacity = faces;
    }
    n = 0;
  } else {
    if (m > 1 && n > 1) sub_kind = 4;
    capacity = m * n + (closed_m ? n : 0) + (closed_n ? m + (closed_m ? 1 : 0) : 0);
  }
  if (capacity == 0) capacity = POINTS;
  if (capacity > POINTS) {
    capacity = capacity < DXF_FIRST_HEAP ? capacity : DXF_FIRST_HEAP;
    pl.points = rd.heap_points = (pwrf_point*)std::malloc(sizeof(pwrf_point) * (size_t)capacity);
    if (!pl.points) {
      dxf_release_heap(&rd);
      return;
    }
    pl.capacity = capacity;
  } else {
    pl.bulges = sub_kind == 2;
    std::memset(rd.reals, 0, sizeof rd.reals);
  }

  Vertex v;
  long bulge_groups = 0, in_row = 0, row_start = 0;
  auto store = [&]() {
    if (sub_kind == 1 && (v.flags & 128) && !(v.flags & 64)) {
      if (room_for_face(&pl)) {
        for (int i = 0; i < 4; i++)
          pl.faces[pl.face_count][i] = (uint16_t)std::abs((int)v.index[i]);
        pl.face_count++;
      }
      for (auto& i : v.index) i = 0;
      return;
    }
    if (!has_xy(v.found, 1) || (v.flags & 16)) return;
    if (flat) v.p[0][2] = h.elevation;
    double p[3] = {v.p[0][0], v.p[0][1], v.p[0][2]};
    if (ocs && !(v.flags & 64)) from_ocs(v.p[0], ax, ay, nz, p);
    const real rp[3] = {(real)p[0], (real)p[1], (real)p[2]};
    long index = pl.count;
    add_point(&pl, rp);
    if (pl.count == index) return;  // no room: the point is dropped
    if (pl.bulges && index < REALS) rd.reals[index] = (real)v.bulge;
    v.bulge = 0;
    if (closed_n && n > 0) {
      if (in_row == 0) row_start = index;
      if (++in_row == n) {
        in_row = 0;
        if (room_for_point(&pl)) {
          real first[3];
          for (int k = 0; k < 3; k++) first[k] = pl.points[row_start][k];
          add_point(&pl, first);
        }
      }
    }
  };
  int code = 0;
  char type[DXF_VALUE_LEN];
  for (bool more = true; more;) {
    take_coordinate_run({v.p, 1, &v.found});
    if (!dxf_read_code(&code)) break;
    switch (code) {
      case 0:
        store();
        dxf_read_string(type);
        if (std::strcmp(type, "SEQEND") == 0) {
          more = false;
        } else if (std::strcmp(type, "VERTEX") == 0) {
          v.found = 0;
          v.flags = 0;
        }
        break;
      case 10: case 20: case 30: take_xyz(code, v.p, 1, &v.found); break;
      case 42: v.bulge = dxf_read_double(), bulge_groups++; break;
      case 70: v.flags = dxf_read_int16(); break;
      case 71: case 72: case 73: case 74: v.index[code - 71] = dxf_read_int16(); break;
      default: dxf_skip_value();
    }
  }
  if (code != 0) store();  // the stream ended inside a vertex
  if (pl.bulges && bulge_groups > 0) sub_kind = 3;
  if (pl.count < 2) {
    dxf_release_heap(&rd);
    return;
  }
  PWRF_DRAWING_ELEMENT d{};
  d.sub_kind = sub_kind;
  double lo[3], hi[3];
  pwrf_poly_record(&pl, m, n + (closed_n && n > 0 ? 1 : 0), closed_m, &d, lo, hi);
  d.smooth_type = h.smooth;
  d.thickness = dxf_length(h.thickness);
  for (int k = 0; k < 3; k++) d.extrusion[k] = (real)nz[k];
  if (sub_kind == 3) {
    d.reals = rd.reals;
    d.real_count = (int16_t)(bulge_groups < 32767 ? bulge_groups : 32767);
  }
  dxf_finish(el, PWRF_DRAWING_KIND, h.colour, &d, lo, hi);
}

}  // namespace

void dxf_release_heap(DXF_READING* r) {
  if (!r) return;
  std::free(r->heap_points);
  std::free(r->heap_faces);
  r->heap_points = nullptr;
  r->heap_faces = nullptr;
}

void dxf_read_entities(PWRF_ELEMENT* el) {
  el->code = PWRF_END;
  int code = 0;
  char type[DXF_VALUE_LEN];
  while (dxf_stack) {
    if (!dxf_read_code(&code)) return;
    if (code != 0) {
      dxf_skip_value();
      continue;
    }
    dxf_read_string(type);
    if (std::strcmp(type, "LINE") == 0) {
      dxf_read_line(el);
    } else if (std::strcmp(type, "CIRCLE") == 0 || std::strcmp(type, "ARC") == 0) {
      dxf_read_circle(el);
    } else if (std::strcmp(type, "TEXT") == 0) {
      dxf_read_text(el);
    } else if (std::strcmp(type, "POLYLINE") == 0) {
      dxf_read_polyline(el);
    } else if (std::strcmp(type, "3DFACE") == 0) {
      dxf_read_3dface(el);
    } else if (std::strcmp(type, "INSERT") == 0) {
      dxf_read_insert();
    } else if (std::strcmp(type, "ENDBLK") == 0) {
      dxf_end_block();
    } else if (std::strcmp(type, "ENDSEC") == 0) {
      return;
    }
    if (el->code != PWRF_END) return;
  }
}

// ---- What the DWG reader shares ----

uint16_t pwrf_drawing_text_code(const char* text) {
  if (std::strncmp(text, "$qzx", 4) != 0) return PWRF_DRAWING_KIND;
  if (std::strncmp(text, "$qzxlight", 9) == 0) return PWRF_DXF_LIGHT_CMD;
  if (std::strncmp(text, "$qzxcontrol", 11) == 0) return PWRF_DXF_CONTROL_CMD;
  return PWRF_DXF_VIEW_CMD;
}

bool pwrf_poly_room_for_point(PWRF_POLY_ARRAYS* pl) {
  if (pl->count < pl->capacity) return true;
  long capacity = pl->points == pl->fixed_points ? DXF_FIRST_HEAP : 2 * pl->capacity;
  auto* grown = (pwrf_point*)std::malloc(sizeof(pwrf_point) * (size_t)capacity);
  if (!grown) return false;
  std::memcpy(grown, pl->points, sizeof(pwrf_point) * (size_t)pl->count);
  if (pl->points != pl->fixed_points) std::free(pl->points);
  pl->points = *pl->heap_points = grown;
  pl->capacity = capacity;
  pl->bulges = false;
  return true;
}

bool pwrf_poly_room_for_face(PWRF_POLY_ARRAYS* pl) {
  if (pl->face_count < pl->face_capacity) return true;
  long capacity = 2 * pl->face_capacity;
  auto* grown = (uint16_t(*)[4])std::malloc(sizeof(uint16_t[4]) * (size_t)capacity);
  if (!grown) return false;
  std::memcpy(grown, pl->faces, sizeof(uint16_t[4]) * (size_t)pl->face_count);
  if (pl->faces != pl->fixed_faces) std::free(pl->faces);
  pl->faces = *pl->heap_faces = grown;
  pl->face_capacity = capacity;
  return true;
}

void pwrf_poly_add_point(PWRF_POLY_ARRAYS* pl, const real p[3]) {
  if (!pwrf_poly_room_for_point(pl)) return;
  for (int k = 0; k < 3; k++) pl->points[pl->count][k] = p[k];
  pl->count++;
}

void pwrf_poly_record(PWRF_POLY_ARRAYS* pl, long m, long columns, bool closed_m,
                      PWRF_DRAWING_ELEMENT* d, double lo[3], double hi[3]) {
  d->mesh_rows = (int32_t)m;
  d->mesh_columns = (int32_t)columns;
  d->closed = closed_m ? 1 : 0;
  if (closed_m && d->mesh_rows > 2 && d->mesh_columns > 1 && pl->count >= d->mesh_columns) {
    for (long i = 0; i < columns; i++) {
      if (!pwrf_poly_room_for_point(pl)) break;
      real first[3] = {pl->points[i][0], pl->points[i][1], pl->points[i][2]};
      pwrf_poly_add_point(pl, first);
    }
    d->mesh_rows++;
  }
  for (long i = 0; i < pl->count; i++) {
    const double p[3] = {pl->points[i][0], pl->points[i][1], pl->points[i][2]};
    dxf_to_design(p, pl->points[i]);
  }
  d->count = (int32_t)pl->count;
  d->points = pl->points;
  d->face_count = (int32_t)pl->face_count;
  d->faces = pl->face_count ? pl->faces : nullptr;
  pwrf_drawing_box(pl->points, (int)pl->count, lo, hi);
}
