// The view file (".kxa") beside a design file: its named views, then per design file of
// the reference chain its level sets, ranges, colour table, lights, view commands and
// time and location. Reading fills the master context and new reference contexts;
// writing keeps the previous file as ".kxb". Numbers are read and written in the C
// locale whatever the process locale is; lines may end in CR LF or LF.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/paths.h"
#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf_int.h"
#include "util/vec3.h"

namespace {

constexpr int VIEW_NAME_CHARS = 31;
constexpr int MONUMENT_NAME_CHARS = 23;
constexpr int PARAM_NAME_CHARS = 17;
constexpr int LIGHT_NAME_CHARS = 31;
constexpr int MONUMENTS_PER_VIEW = 8;
constexpr int VLT_LINES = 32;
constexpr int MAX_CONTEXTS = 256;  // the master and references 1..255
// A view file holds a few lines per view and per design file; anything this large is
// not one, and is refused rather than read into memory.
constexpr long MAX_VIEW_FILE_BYTES = 64L << 20;

std::string explicit_name;  // set by afile_kxaname

// ---- Names ----

size_t base_offset(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? 0 : cut + 1;
}

// The view-file name of a design file: its extension (from the last '.' of the last path
// component) becomes ".kxa"; without one, ".kxa" is appended.
std::string kxa_name(const std::string& design) {
  size_t dot = design.rfind('.');
  if (dot == std::string::npos || dot < base_offset(design)) return design + ".kxa";
  return design.substr(0, dot) + ".kxa";
}

std::string last_char_replaced(const std::string& name, char c) {
  if (name.empty()) return name;
  std::string s = name;
  s.back() = c;
  return s;
}

void cut_copy(char* dst, size_t room, const std::string& src) {
  size_t n = src.size() < room - 1 ? src.size() : room - 1;
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

// ---- Reading: a cursor over the whole file ----

// Keys are read as whole words followed by '='; a key whose line is not next is taken
// as absent and the cursor stays where it was, so the following keys still see it.
struct Cursor {
  const char* p;
  const char* end;
};

Cursor in{nullptr, nullptr};       // the open view file's text
std::string in_text;               // its bytes
std::string in_name;               // its name, for messages

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void skip_space(Cursor& c) {
  while (c.p < c.end && is_space(*c.p)) c.p++;
}

bool at_end() {
  Cursor c = in;
  skip_space(c);
  return c.p >= c.end;
}

bool word_ends(const Cursor& c) { return c.p >= c.end || is_space(*c.p) || *c.p == '='; }

bool match_word(Cursor& c, const char* word) {
  skip_space(c);
  size_t n = std::strlen(word);
  if ((size_t)(c.end - c.p) < n || std::memcmp(c.p, word, n) != 0) return false;
  c.p += n;
  return word_ends(c);
}

bool match_equals(Cursor& c) {
  skip_space(c);
  if (c.p >= c.end || *c.p != '=') return false;
  c.p++;
  return true;
}

bool match_key(Cursor& c, const char* key) { return match_word(c, key) && match_equals(c); }

// Whether a real holds the number as a number: NaN, the infinities and values beyond the
// real's range are not (a camera or light built from one shows nothing).
bool fits_real(double v) { return std::isfinite(v) && std::fabs(v) <= std::numeric_limits<real>::max(); }

// A number as written; one a double cannot hold (too large or too small) reads as NaN.
bool read_number(Cursor& c, double* v) {
  skip_space(c);
  const char* p = c.p;
  if (p < c.end && *p == '+') p++;
  auto r = std::from_chars(p, c.end, *v);
  if (r.ec == std::errc::result_out_of_range)
    *v = std::numeric_limits<double>::quiet_NaN();
  else if (r.ec != std::errc())
    return false;
  if (r.ptr < c.end && !is_space(*r.ptr)) return false;
  c.p = r.ptr;
  return true;
}

bool read_double(Cursor& c, double* v) { return read_number(c, v) && fits_real(*v); }

bool read_long(Cursor& c, long* v) {
  skip_space(c);
  const char* p = c.p;
  if (p < c.end && *p == '+') p++;
  auto r = std::from_chars(p, c.end, *v);
  if (r.ec != std::errc() || (r.ptr < c.end && !is_space(*r.ptr) && *r.ptr != '=')) return false;
  c.p = r.ptr;
  return true;
}

bool read_int32(Cursor& c, int32_t* v) {
  long l;
  if (!read_long(c, &l) || l < INT32_MIN || l > INT32_MAX) return false;
  *v = (int32_t)l;
  return true;
}

bool read_int16(Cursor& c, int16_t* v) {
  long l;
  if (!read_long(c, &l) || l < INT16_MIN || l > INT16_MAX) return false;
  *v = (int16_t)l;
  return true;
}

// A 32-bit word in hexadecimal, with or without "0x".
bool read_word(Cursor& c, uint32_t* v) {
  skip_space(c);
  const char* p = c.p;
  if (c.end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  unsigned long long u;
  auto r = std::from_chars(p, c.end, u, 16);
  if (r.ec != std::errc() || u > 0xFFFFFFFFull || (r.ptr < c.end && !is_space(*r.ptr)))
    return false;
  *v = (uint32_t)u;
  c.p = r.ptr;
  return true;
}

// The rest of the line (after the blanks that follow '='), cut to the field's room.
void read_rest_of_line(Cursor& c, char* dst, size_t room) {
  while (c.p < c.end && (*c.p == ' ' || *c.p == '\t')) c.p++;
  const char* s = c.p;
  while (c.p < c.end && *c.p != '\n') c.p++;
  cut_copy(dst, room, std::string(s, c.p));
}

std::string read_rest_of_line(Cursor& c) {
  while (c.p < c.end && (*c.p == ' ' || *c.p == '\t')) c.p++;
  const char* s = c.p;
  while (c.p < c.end && *c.p != '\n') c.p++;
  return std::string(s, c.p);
}

// "Key = v1 v2 ..." of n reals; false (and nothing read) when the line is not next. A line
// of numbers that are not all reals (NaN, infinite, out of range) is read over and counts
// as absent, so the keys after it still read.
bool get_reals(const char* key, double* v, int n) {
  Cursor c = in;
  if (!match_key(c, key)) return false;
  bool all_real = true;
  for (int i = 0; i < n; i++) {
    if (!read_number(c, &v[i])) return false;
    all_real = all_real && fits_real(v[i]);
  }
  in = c;
  return all_real;
}

bool get_real(const char* key, real* out) {
  double v;
  if (!get_reals(key, &v, 1)) return false;
  *out = (real)v;
  return true;
}

bool get_vector(const char* key, real out[3]) {
  double v[3];
  if (!get_reals(key, v, 3)) return false;
  for (int k = 0; k < 3; k++) out[k] = (real)v[k];
  return true;
}

// A point in design-file coordinates, stored relative to the reader origin.
bool get_point(const char* key, real out[3]) {
  double v[3];
  if (!get_reals(key, v, 3)) return false;
  const double origin[3] = {(double)pwrfX0, (double)pwrfY0, (double)pwrfZ0};
  for (int k = 0; k < 3; k++) out[k] = (real)(v[k] - origin[k]);
  return true;
}

bool get_int32(const char* key, int32_t* out) {
  Cursor c = in;
  if (!match_key(c, key) || !read_int32(c, out)) return false;
  in = c;
  return true;
}

bool get_int16(const char* key, int16_t* out) {
  Cursor c = in;
  if (!match_key(c, key) || !read_int16(c, out)) return false;
  in = c;
  return true;
}

bool get_words(const char* key, uint32_t* out, int n) {
  Cursor c = in;
  if (!match_key(c, key)) return false;
  uint32_t v[8];
  for (int i = 0; i < n; i++)
    if (!read_word(c, &v[i])) return false;
  for (int i = 0; i < n; i++) out[i] = v[i];
  in = c;
  return true;
}

bool get_text(const char* key, char* dst, size_t room) {
  Cursor c = in;
  if (!match_key(c, key)) return false;
  read_rest_of_line(c, dst, room);
  in = c;
  return true;
}

bool get_marker(const char* word) {
  Cursor c = in;
  if (!match_word(c, word)) return false;
  in = c;
  return true;
}

// Moves the cursor past the line that holds only `word`, when there is one.
bool skip_past_marker(const char* word) {
  for (Cursor c = in; c.p < c.end;) {
    Cursor probe = c;
    if (match_word(probe, word)) {
      in = probe;
      return true;
    }
    while (c.p < c.end && *c.p != '\n') c.p++;
    if (c.p < c.end) c.p++;
  }
  return false;
}

[[noreturn]] void out_of_memory() {
  qz_printf(1, "afile_read_view error: out of memory\n");
  // A renderer that cannot hold its views must not be taken for one that finished.
  std::exit(EXIT_FAILURE);
}

// ---- View section ----

struct NamesFree {
  void operator()(char (*names)[18]) const { std::free(names); }
};
using NamesTable = std::unique_ptr<char[][18], NamesFree>;

// The names table the parameter lists of a file's views share, kept for the file until
// its views are released.
std::vector<std::pair<const PWRF_FILE*, NamesTable>> view_names;

// The parameter list the file's QZ lines define: the names of the first view that has
// such lines, and the latest value given to each.
struct FileParams {
  bool defined = false;
  std::vector<std::string> names;
  std::vector<double> values;
  NamesTable names_array;  // shared by every list read from the file
};

PWRF_PLIST* new_plist(FileParams& fp) {
  int n = (int)fp.names.size();
  auto* pl = (PWRF_PLIST*)std::malloc(sizeof(PWRF_PLIST) + sizeof(real) * (size_t)n);
  if (!pl) return nullptr;
  // One block, so that freeing the list frees its values too.
  pl->values = (real*)(pl + 1);
  pl->count = n;
  pl->names = fp.names_array.get();
  for (int i = 0; i < n; i++) pl->values[i] = (real)fp.values[i];
  return pl;
}

void read_params(PWRF_VIEW* v, FileParams& fp) {
  int given = 0;
  for (;;) {
    Cursor c = in;
    double value;
    if (!match_key(c, "QZ") || !read_number(c, &value)) break;
    std::string name = read_rest_of_line(c).substr(0, PARAM_NAME_CHARS);
    in = c;
    // A value no real holds gives none: the view keeps the one before it (0 for the first).
    const bool has_value = fits_real(value);
    if (!fp.defined) {
      fp.names.push_back(name);
      fp.values.push_back(has_value ? value : 0);
      given++;
      continue;
    }
    if (given >= (int)fp.names.size()) {
      qz_printf(2, "afile_read_view error: QZ list length mismatch view=%s\n", v->name);
      continue;
    }
    if (fp.names[given] != name)
      qz_printf(2, "afile_read_view error: QZ list mismatch view=%s pname=%s\n", v->name,
                name.c_str());
    else if (has_value)
      fp.values[given] = value;
    given++;
  }
  if (!fp.defined && given > 0) {
    fp.defined = true;
    fp.names_array.reset((char(*)[18])std::calloc(fp.names.size(), 18));
    if (!fp.names_array) out_of_memory();
    for (size_t i = 0; i < fp.names.size(); i++) cut_copy(fp.names_array[i], 18, fp.names[i]);
  } else if (fp.defined && given < (int)fp.names.size()) {
    qz_printf(2, "afile_read_view error: QZ list length mismatch view=%s\n", v->name);
  }
  if (fp.defined) {
    v->plist = new_plist(fp);
    if (!v->plist) out_of_memory();
  }
}

void read_photo_match(PWRF_VIEW* v) {
  std::string image;
  {
    Cursor c = in;
    if (!match_key(c, "VazerIvuduFile")) return;
    image = read_rest_of_line(c);
    in = c;
  }
  v->photo_match.image_file = strdup(image.c_str());
  if (!v->photo_match.image_file) out_of_memory();
  PWRF_MONUMENT** tail = &v->photo_match.monuments;
  for (int n = 0;; n++) {
    PWRF_MONUMENT m{};
    if (!get_text("ControlName", m.name, sizeof m.name)) break;
    get_point("Location", m.location);
    double px[2] = {0, 0};
    get_reals("Pixel", px, 2);
    m.pixel[0] = (real)px[0];
    m.pixel[1] = (real)px[1];
    // Points past the eighth are read over, so that the rest of the view still reads.
    if (n >= MONUMENTS_PER_VIEW) continue;
    auto* copy = (PWRF_MONUMENT*)std::malloc(sizeof(PWRF_MONUMENT));
    if (!copy) out_of_memory();
    *copy = m;
    copy->next = nullptr;
    *tail = copy;
    tail = &copy->next;
  }
}

void free_view(PWRF_VIEW* v) {
  PHOTO_MATCH* pm = &v->photo_match;
  delete_photo_match(&pm);
  std::free(v->plist);
  std::free(v);
}

void set_origin(const double p[3], bool* origin_set) {
  if (*origin_set) return;
  *origin_set = true;
  pwrfX0 = (int32_t)std::trunc(p[0]);
  pwrfY0 = (int32_t)std::trunc(p[1]);
  pwrfZ0 = (int32_t)std::trunc(p[2]);
}

bool fits_origin(const double p[3]) {
  for (int k = 0; k < 3; k++)
    if (!(std::fabs(p[k]) < 2147483647.0)) return false;
  return true;
}

// Reads one view block; none at the end of the view section. *faulty is set when a
// block lacked a required key (the view is then dropped).
PWRF_VIEW* read_view(FileParams& fp, bool* origin_set, bool* faulty) {
  *faulty = false;
  auto* v = (PWRF_VIEW*)std::calloc(1, sizeof(PWRF_VIEW));
  if (!v) out_of_memory();
  v->brightness = 1;
  v->flags = 1;
  if (!get_text("Name", v->name, VIEW_NAME_CHARS + 1)) {
    std::free(v);
    return nullptr;
  }
  get_int32("Frame", &v->frame);
  double ref[3];
  if (get_reals("RefPoint", ref, 3) && fits_origin(ref)) set_origin(ref, origin_set);
  bool eye = false;
  {
    double e[3];
    Cursor before = in;
    if (get_reals("EyePoint", e, 3)) {
      if (fits_origin(e)) set_origin(e, origin_set);
      in = before;
      eye = get_point("EyePoint", v->eye_point);
    }
  }
  bool target = get_point("TargetPoint", v->target_point);
  bool up = get_vector("UpVector", v->up_vector);
  get_vector("TiltVector", v->tilt_vector);
  bool dist = get_real("EPtoScreenDis", &v->ep_to_screen_dis);
  bool sun = get_vector("SunVector", v->sun_vector);
  int32_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  get_int32("X_min", &x_min);
  get_int32("Y_min", &y_min);
  bool xsiz = get_int32("X_max", &x_max);
  bool ysiz = get_int32("Y_max", &y_max);
  // The sizes must fit the view's 16-bit fields; a size that does not counts as absent.
  long width = (long)x_max - x_min + 1, height = (long)y_max - y_min + 1;
  if (xsiz && (width < INT16_MIN || width > INT16_MAX)) xsiz = false;
  if (ysiz && (height < INT16_MIN || height > INT16_MAX)) ysiz = false;
  v->x_pixels = (int16_t)(xsiz ? width : 0);
  v->y_pixels = (int16_t)(ysiz ? height : 0);
  v->aspect = 1;
  get_real("Aspect", &v->aspect);
  int32_t flag;
  if (get_int32("PerspFlag", &flag) && flag == 0) v->flags &= ~1u;
  get_real("Ambient", &v->ambient);
  get_real("Brightness", &v->brightness);
  get_real("Fog", &v->fog);
  if (get_int32("FixTarget", &flag) && flag != 0) v->flags |= 2;
  int base = get_point("BasePoint", v->base_point);
  base += get_vector("BaseXVector", v->base_x_vector);
  base += get_vector("BaseYVector", v->base_y_vector);
  read_photo_match(v);
  read_params(v, fp);

  if (!eye || !target || !up || !xsiz || !ysiz || !dist || !sun) {
    std::string missing;
    if (!eye) missing += "eye ";
    if (!target) missing += "target ";
    if (!up) missing += "up ";
    if (!xsiz) missing += "xsiz ";
    if (!ysiz) missing += "ysiz ";
    if (!dist) missing += "dist ";
    if (!sun) missing += "sun ";
    qz_printf(2, "Afile view spec error - %s\n", missing.c_str());
    free_view(v);
    *faulty = true;
    return nullptr;
  }
  if (base < 3) {
    real d[3];
    for (int k = 0; k < 3; k++) {
      v->base_point[k] = v->eye_point[k];
      d[k] = v->target_point[k] - v->eye_point[k];
    }
    if (d[0] == 0 && d[1] == 0 && d[2] == 0) d[1] = 1;
    const real* u = v->up_vector;
    vec3::cross(d, u, v->base_x_vector);
    for (int k = 0; k < 3; k++) v->base_y_vector[k] = u[k];
  }
  return v;
}

// ---- Design-file section ----

PWRF_LIGHT* new_light() {
  auto* l = (PWRF_LIGHT*)std::calloc(1, sizeof(PWRF_LIGHT));
  return l;
}

// Brings a light as read into the ranges the renderers work in and fills the values
// derived from it: the spot exponent within 0..511; a text spot's cone no wider than a
// half space (the cosine of a wider half angle is negative, and its power would light
// the back half, mirrored or with negative light); the cosines of the cone's edge and of
// the inner edge of a cell spot's fall-off band, which lies within the cone.
void finish_light(PWRF_LIGHT* l) {
  l->dispersion = std::clamp<int16_t>(l->dispersion, 0, 511);
  // The widest cone in reals whose half angle is at most a right angle.
  const real widest = std::nextafter((real)PWRF_PI, (real)0);
  if ((l->type_flags & PWRF_LT_SPOT) && !(std::fabs(l->cone_angle) <= widest))
    l->cone_angle = widest;
  const double half = std::fabs((double)l->cone_angle) / 2;
  l->cos_half_cone = (real)std::cos(half);
  l->cos_inner = (real)std::cos(half - std::clamp((double)l->delta_angle, 0.0, half));
  l->radius_sq = l->radius * l->radius;
}

void get_colour(const char* key, PWRF_LIGHT* l) {
  real rgb[3];
  if (!get_vector(key, rgb)) return;
  l->red = rgb[0];
  l->green = rgb[1];
  l->blue = rgb[2];
}

void get_levmap(const char* key, PWRF_LIGHT* l) {
  uint32_t w[2];
  if (!get_words(key, w, 2)) return;
  l->levels_lo = w[0];
  l->levels_hi = w[1];
}

// One light record; none when out of memory (the record is read over all the same).
// False at the end of the lights.
bool read_light(PWRF_FILE* f, PWRF_LIGHT** out) {
  *out = nullptr;
  PWRF_LIGHT tmp{};
  PWRF_LIGHT snap{};
  // A location line that is no place (NaN, infinite) is read over: the record is then
  // read to its end and the light dropped, so that the lights after it still read.
  const char* line = in.p;
  bool placeless = false;
  if (!get_point("LightLocation", tmp.location)) {
    if (in.p == line) return false;
    placeless = true;
  }
  line = in.p;
  bool has_snap = get_point("MLLightLocation", snap.location);
  if (!has_snap && in.p != line) has_snap = placeless = true;
  if (has_snap) {
    get_vector("MLLightDirection", snap.direction);
    get_colour("MLLightColor", &snap);
    get_real("MLLightRadius", &snap.radius);
    get_real("MLLightAngle", &snap.cone_angle);
    get_real("MLLightDelta", &snap.delta_angle);
    get_levmap("MLLightLevMap", &snap);
    get_int16("MLLightExp", &snap.dispersion);
    get_int16("MLLightLevel", &snap.level);
    int16_t type = 0;
    if (get_int16("MLLightType", &type)) snap.type_flags = (uint16_t)type;
    get_text("MLLightName", snap.name, LIGHT_NAME_CHARS + 1);
    snap.ref = (int16_t)f->ref_number;
    finish_light(&snap);
  }
  get_vector("LightDirection", tmp.direction);
  get_colour("LightColor", &tmp);
  get_real("LightRadius", &tmp.radius);
  get_real("LightAngle", &tmp.cone_angle);
  get_levmap("LightLevMap", &tmp);
  get_int16("LightExp", &tmp.dispersion);
  get_int16("LightLevel", &tmp.level);
  int16_t type = 0;
  if (get_int16("LightType", &type)) tmp.type_flags = (uint16_t)type;
  get_text("LightName", tmp.name, LIGHT_NAME_CHARS + 1);
  get_real("ALightDelta", &tmp.delta_angle);
  tmp.ref = (int16_t)f->ref_number;
  finish_light(&tmp);
  if (placeless) {
    qz_printf(2, "Discarding light %s from %s\n", tmp.name, in_name.c_str());
    return true;
  }

  PWRF_LIGHT* l = new_light();
  if (!l) return true;
  *l = tmp;
  if (has_snap) {
    l->snapshot = new_light();
    if (!l->snapshot) {
      std::free(l);
      return true;
    }
    *l->snapshot = snap;
  }
  *out = l;
  return true;
}

// " Light = x y z level colour radius": a light of an older writer.
PWRF_LIGHT* read_old_light(PWRF_FILE* f, bool* found) {
  Cursor c = in;
  double p[3], radius;
  long level;
  uint32_t colour;
  *found = false;
  if (!match_key(c, "Light") || !read_number(c, &p[0]) || !read_number(c, &p[1]) ||
      !read_number(c, &p[2]) || !read_long(c, &level) || !read_word(c, &colour) ||
      !read_number(c, &radius))
    return nullptr;
  in = c;
  *found = true;
  if (!fits_real(p[0]) || !fits_real(p[1]) || !fits_real(p[2]) || !fits_real(radius)) {
    qz_printf(2, "Discarding light oldlight from %s\n", in_name.c_str());
    return nullptr;
  }
  PWRF_LIGHT* l = new_light();
  if (!l) return nullptr;
  const double origin[3] = {(double)pwrfX0, (double)pwrfY0, (double)pwrfZ0};
  for (int k = 0; k < 3; k++) l->location[k] = (real)(p[k] - origin[k]);
  l->level = (int16_t)level;
  l->red = (real)((colour >> 16) & 0xFF);
  l->green = (real)((colour >> 8) & 0xFF);
  l->blue = (real)(colour & 0xFF);
  l->radius = (real)radius;
  l->radius_sq = l->radius * l->radius;
  l->levels_lo = l->levels_hi = 0xFFFFFFFFu;
  l->type_flags = 0xC4;
  l->ref = (int16_t)f->ref_number;
  std::strcpy(l->name, "oldlight");
  return l;
}

void keep_light(PWRF_LIGHT*** tail, PWRF_LIGHT* l) {
  if (l->dispersion == 511) {
    if (!(l->type_flags & PWRF_LT_OFF))
      qz_printf(2, "Discarding light %s from %s\n", l->name, in_name.c_str());
    pwrf_free_lights(&l);
    return;
  }
  **tail = l;
  *tail = &l->next;
}

void read_lights(PWRF_FILE* f) {
  PWRF_LIGHT** tail = &f->lights;
  while (*tail) tail = &(*tail)->next;
  PWRF_LIGHT* l;
  while (read_light(f, &l))
    if (l) keep_light(&tail, l);
  for (;;) {
    bool found;
    l = read_old_light(f, &found);
    if (!found) break;
    if (l) keep_light(&tail, l);
  }
}

void read_commands(PWRF_FILE* f) {
  PWRF_QZXCMD** tail = &f->qzxcmds;
  while (*tail) tail = &(*tail)->next;
  for (;;) {
    Cursor c = in;
    if (!match_key(c, "ParName")) break;
    skip_space(c);
    if (c.p >= c.end) break;
    char kind = *c.p++;
    skip_space(c);
    const char* s = c.p;
    while (c.p < c.end && !is_space(*c.p)) c.p++;
    std::string name(s, c.p);
    if (name.empty()) break;
    in = c;
    PWRF_QZXCMD cmd{};
    cmd.kind = kind;
    cut_copy(cmd.name, sizeof cmd.name, name);
    int32_t level = 0;
    get_int32("ParLevel", &level);
    cmd.level = (uint8_t)level;
    cmd.ref = (int16_t)f->ref_number;
    get_point("ParOrg", cmd.origin);
    get_vector("ParV1", cmd.x_axis);
    get_vector("ParV2", cmd.y_axis);
    double values[4];
    if (get_reals("ParValue", values, 4)) {
      cmd.value = values[0];
      cmd.initial = values[1];
      cmd.min = values[2];
      cmd.max = values[3];
    }
    uint32_t map[2];
    if (get_words("ParLevMap", map, 2)) {
      cmd.levels_lo = map[0];
      cmd.levels_hi = map[1];
    }
    auto* node = (PWRF_QZXCMD*)std::malloc(sizeof(PWRF_QZXCMD));
    if (!node) continue;  // this command is lost; the rest of the file still reads
    *node = cmd;
    node->next = nullptr;
    *tail = node;
    tail = &node->next;
  }
}

void read_colours(PWRF_FILE* f) {
  int lines = 0;
  for (int attempt = 0; attempt < VLT_LINES; attempt++) {
    long number;
    // "VLT" is followed by the line number without a blank: "VLT07 = ..."
    Cursor c = in;
    skip_space(c);
    if (c.end - c.p < 3 || std::memcmp(c.p, "VLT", 3) != 0) break;
    c.p += 3;
    if (c.p >= c.end || is_space(*c.p)) break;
    auto r = std::from_chars(c.p, c.end, number);
    if (r.ec != std::errc() || !word_ends(Cursor{r.ptr, c.end})) break;
    c.p = r.ptr;
    if (!match_equals(c)) break;
    uint32_t words[8];
    bool ok = true;
    for (int i = 0; i < 8 && ok; i++) ok = read_word(c, &words[i]);
    if (!ok) break;
    in = c;
    if (number != lines) qz_printf(2, "afile_read error: VLT out of sequence\n");
    std::memcpy(&f->colors[8 * lines], words, sizeof words);
    lines++;
  }
  if (lines == VLT_LINES) f->colors_loaded = 1;
}

void init_context(PWRF_FILE* f, const std::string& dgn, bool master) {
  f->next = nullptr;
  cut_copy(f->file_name, sizeof f->file_name, dgn);
  cut_copy(f->logical_name, sizeof f->logical_name, dgn.substr(base_offset(dgn)));
  f->ref_number = ++pwrf_reference_count;
  pwrf_references[f->ref_number] = f;
  for (int s = 0; s < 8; s++) f->aux_levels_lo[s] = f->aux_levels_hi[s] = 0xFFFFFFFFu;
  f->range_flags = 0;
  f->colors_loaded = 0;
  f->lights = f->new_lights = nullptr;
  if (!master) f->views = nullptr;
  f->qzxcmds = nullptr;
  f->time_loc[5] = 0;
  f->file = nullptr;
  f->xform = nullptr;
  f->clip_planes = nullptr;
  f->lvlxforms = nullptr;
  f->sub_per_master = f->uor_per_sub = 1;
  f->master_units[0] = f->sub_units[0] = '\0';
}

void read_design_block(PWRF_FILE* f) {
  char logical[80];
  if (get_text("LogicalName", logical, sizeof logical)) {
    std::string l = logical;
    cut_copy(f->logical_name, sizeof f->logical_name, l.substr(base_offset(l)));
  }
  static const char* const level_keys[3] = {"LevelV0", "LevelV1", "LevelV2"};
  for (int s = 0; s < 3; s++) {
    uint32_t w[2];
    if (get_words(level_keys[s], w, 2)) {
      f->aux_levels_lo[s] = w[0];
      f->aux_levels_hi[s] = w[1];
    }
  }
  real lo[3], hi[3];
  bool a = get_point("CurMin", lo), b = get_point("CurMax", hi);
  if (a && b) {
    std::memcpy(f->cur_min, lo, sizeof lo);
    std::memcpy(f->cur_max, hi, sizeof hi);
    f->range_flags |= PWRF_RANGE_CURRENT;
  }
  a = get_point("AllMin", lo);
  b = get_point("AllMax", hi);
  if (a && b) {
    std::memcpy(f->all_min, lo, sizeof lo);
    std::memcpy(f->all_max, hi, sizeof hi);
    f->range_flags |= PWRF_RANGE_WHOLE;
  }
  read_colours(f);
  read_lights(f);
  read_commands(f);
  uint32_t tl[6];
  if (get_words("TimeLoc", tl, 6))
    for (int i = 0; i < 6; i++) f->time_loc[i] = (int32_t)tl[i];
}

void read_design_section(PWRF_FILE* master) {
  PWRF_FILE* prev = nullptr;
  while (!at_end()) {
    char dgn[PWRF_FILE_NAME_LEN];
    Cursor before = in;
    if (!get_text("DGN", dgn, sizeof dgn)) break;
    PWRF_FILE* f = master;
    if (prev) {
      if (pwrf_reference_count + 1 >= MAX_CONTEXTS) {
        in = before;
        qz_printf(2, "Maximum number of reference files exceeded\n");
        break;
      }
      f = (PWRF_FILE*)std::calloc(1, sizeof(PWRF_FILE));
      if (!f) {
        in = before;
        break;
      }
      prev->next = f;
    }
    init_context(f, dgn, f == master);
    read_design_block(f);
    prev = f;
  }
  get_marker("EndDgnData");
}

bool load_file(const std::string& name) {
  FILE* fp = pwrf_fopen(name.c_str(), "rb");
  if (!fp) return false;
  pwrf_afile = fp;
  std::string text;
  char buf[65536];
  size_t n;
  bool too_large = false;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) {
    if ((long)(text.size() + n) > MAX_VIEW_FILE_BYTES) {
      too_large = true;
      break;
    }
    text.append(buf, n);
  }
  std::fclose(fp);
  pwrf_afile = nullptr;
  if (too_large) {
    qz_printf(2, "afile_read error: <%s> is too large for a view file\n", name.c_str());
    text.clear();
  }
  // CR LF line ends read as LF.
  in_text.clear();
  in_text.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) in_text += text[i];
  in = Cursor{in_text.data(), in_text.data() + in_text.size()};
  in_name = name;
  return true;
}

void unload_file() {
  in_text.clear();
  in_text.shrink_to_fit();
  in = Cursor{nullptr, nullptr};
}

// ---- Writing ----

struct Out {
  std::string s;

  void text(const char* t) { s += t; }
  void text(const std::string& t) { s += t; }
  void real6(double v) {
    char b[400];
    auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, 6);
    s.append(b, r.ptr);
  }
  void integer(long v) {
    char b[24];
    auto r = std::to_chars(b, b + sizeof b, v);
    s.append(b, r.ptr);
  }
  void hex(uint32_t v) {
    char b[12];
    auto r = std::to_chars(b, b + sizeof b, v, 16);
    s.append(b, r.ptr);
  }
  void key(const char* k) {
    s += k;
    s += " =";
  }
  void reals(const char* k, const real* v, int n) {
    key(k);
    for (int i = 0; i < n; i++) {
      s += ' ';
      real6((double)v[i]);
    }
    s += '\n';
  }
  void point(const char* k, const real* p) {
    const double origin[3] = {(double)pwrfX0, (double)pwrfY0, (double)pwrfZ0};
    key(k);
    for (int i = 0; i < 3; i++) {
      s += ' ';
      real6((double)p[i] + origin[i]);
    }
    s += '\n';
  }
  void one_int(const char* k, long v) {
    key(k);
    s += ' ';
    integer(v);
    s += '\n';
  }
  void words(const char* k, const uint32_t* w, int n) {
    key(k);
    for (int i = 0; i < n; i++) {
      s += ' ';
      hex(w[i]);
    }
    s += '\n';
  }
  void line(const char* k, const char* value) {
    key(k);
    s += ' ';
    s += value;
    s += '\n';
  }
};

void write_view(Out& o, const PWRF_VIEW* v, const real refpoint[3]) {
  o.line("Name", v->name);
  o.one_int("Frame", v->frame);
  o.reals("RefPoint", refpoint, 3);
  o.point("EyePoint", v->eye_point);
  o.point("TargetPoint", v->target_point);
  o.reals("UpVector", v->up_vector, 3);
  o.reals("TiltVector", v->tilt_vector, 3);
  o.reals("EPtoScreenDis", &v->ep_to_screen_dis, 1);
  o.reals("SunVector", v->sun_vector, 3);
  o.one_int("X_min", 0);
  o.one_int("Y_min", 0);
  o.one_int("X_max", v->x_pixels - 1);
  o.one_int("Y_max", v->y_pixels - 1);
  o.reals("Aspect", &v->aspect, 1);
  o.one_int("PerspFlag", (v->flags & 1) ? 1 : 0);
  o.reals("Ambient", &v->ambient, 1);
  o.reals("Brightness", &v->brightness, 1);
  o.reals("Fog", &v->fog, 1);
  o.one_int("FixTarget", (v->flags & 2) ? 1 : 0);
  o.point("BasePoint", v->base_point);
  o.reals("BaseXVector", v->base_x_vector, 3);
  o.reals("BaseYVector", v->base_y_vector, 3);
  if (v->photo_match.image_file) {
    o.line("VazerIvuduFile", v->photo_match.image_file);
    for (const PWRF_MONUMENT* m = v->photo_match.monuments; m; m = m->next) {
      char name[MONUMENT_NAME_CHARS + 1];
      cut_copy(name, sizeof name, std::string(m->name, strnlen(m->name, sizeof m->name)));
      o.line("ControlName", name);
      o.point("Location", m->location);
      o.reals("Pixel", m->pixel, 2);
    }
  }
  if (const PWRF_PLIST* pl = v->plist)
    for (int i = 0; i < pl->count; i++) {
      o.key("QZ");
      o.text(" ");
      o.real6((double)pl->values[i]);
      o.text(" ");
      if (pl->names) o.text(std::string(pl->names[i], strnlen(pl->names[i], 18)));
      o.text("\n");
    }
}

std::string field(const char* s, size_t room) { return std::string(s, strnlen(s, room)); }

void write_light_values(Out& o, const PWRF_LIGHT* l, const char* prefix) {
  auto k = [&](const char* name) { return std::string(prefix) + name; };
  o.reals(k("LightDirection").c_str(), l->direction, 3);
  real rgb[3] = {l->red, l->green, l->blue};
  o.reals(k("LightColor").c_str(), rgb, 3);
  o.reals(k("LightRadius").c_str(), &l->radius, 1);
  o.reals(k("LightAngle").c_str(), &l->cone_angle, 1);
  if (*prefix) o.reals(k("LightDelta").c_str(), &l->delta_angle, 1);
  uint32_t map[2] = {l->levels_lo, l->levels_hi};
  o.words(k("LightLevMap").c_str(), map, 2);
  o.one_int(k("LightExp").c_str(), l->dispersion);
  o.one_int(k("LightLevel").c_str(), l->level);
  o.one_int(k("LightType").c_str(), (int16_t)l->type_flags);
  o.line(k("LightName").c_str(), field(l->name, LIGHT_NAME_CHARS).c_str());
}

void write_light(Out& o, const PWRF_LIGHT* l) {
  o.point("LightLocation", l->location);
  if (const PWRF_LIGHT* s = l->snapshot) {
    o.point("MLLightLocation", s->location);
    write_light_values(o, s, "ML");
  }
  write_light_values(o, l, "");
  o.reals("ALightDelta", &l->delta_angle, 1);
}

void write_design_block(Out& o, const PWRF_FILE* f, bool master) {
  o.line("DGN", field(f->file_name, sizeof f->file_name).c_str());
  std::string logical = field(f->logical_name, sizeof f->logical_name);
  if (master || logical.empty()) {
    std::string name = field(f->file_name, sizeof f->file_name);
    logical = name.substr(base_offset(name));
  }
  o.line("LogicalName", logical.c_str());
  static const char* const level_keys[3] = {"LevelV0", "LevelV1", "LevelV2"};
  for (int s = 0; s < 3; s++) {
    uint32_t w[2] = {f->aux_levels_lo[s], f->aux_levels_hi[s]};
    o.words(level_keys[s], w, 2);
  }
  if (f->range_flags & PWRF_RANGE_CURRENT) {
    o.point("CurMin", f->cur_min);
    o.point("CurMax", f->cur_max);
  }
  if (f->range_flags & PWRF_RANGE_WHOLE) {
    o.point("AllMin", f->all_min);
    o.point("AllMax", f->all_max);
  }
  if (f->colors_loaded)
    for (int k = 0; k < VLT_LINES; k++) {
      char key[8];
      std::snprintf(key, sizeof key, "VLT%02d", k);
      o.words(key, &f->colors[8 * k], 8);
    }
  for (const PWRF_LIGHT* l = f->lights; l; l = l->next) write_light(o, l);
  for (const PWRF_QZXCMD* q = f->qzxcmds; q; q = q->next) {
    o.key("ParName");
    o.text(" ");
    o.text(std::string(1, q->kind));
    o.text(" ");
    o.text(field(q->name, sizeof q->name));
    o.text("\n");
    o.one_int("ParLevel", q->level);
    o.point("ParOrg", q->origin);
    o.reals("ParV1", q->x_axis, 3);
    o.reals("ParV2", q->y_axis, 3);
    o.key("ParValue");
    for (double v : {q->value, q->initial, q->min, q->max}) {
      o.text(" ");
      o.real6(v);
    }
    o.text("\n");
    uint32_t map[2] = {q->levels_lo, q->levels_hi};
    o.words("ParLevMap", map, 2);
  }
  if (f->time_loc[5] != 0) {
    uint32_t tl[6];
    for (int i = 0; i < 6; i++) tl[i] = (uint32_t)f->time_loc[i];
    o.words("TimeLoc", tl, 6);
  }
}

// The reference point of every view block: the middle of the whole range (integer
// parts) when it is valid, else the origin; in design-file coordinates.
void reference_point(const PWRF_FILE* master, real out[3]) {
  const int32_t origin[3] = {pwrfX0, pwrfY0, pwrfZ0};
  for (int k = 0; k < 3; k++) {
    double mid = 0;
    if (master->range_flags & PWRF_RANGE_WHOLE) {
      double sum = std::trunc((double)master->all_min[k] + (double)master->all_max[k]);
      if (std::fabs(sum) < 9e15) mid = (double)((long long)sum / 2);
    }
    out[k] = (real)(mid + origin[k]);
  }
}

bool readable(const std::string& name) {
  FILE* fp = pwrf_fopen(name.c_str(), "rb");
  if (!fp) return false;
  std::fclose(fp);
  return true;
}

}  // namespace

FILE* pwrf_afile = nullptr;

void afile_kxaname(const char* name) {
  if (name && *name)
    explicit_name = std::string(name).substr(0, PWRF_FILE_NAME_LEN - 1);
  else
    explicit_name.clear();
}

void afile_release_views(PWRF_FILE* f) {
  if (!f) return;
  while (f->views) pwrf_view_delete(&f->views, f->views);
  std::erase_if(view_names, [f](const auto& kept) { return kept.first == f; });
}

void afile_read_view(PWRF_FILE* f) {
  if (!f) return;
  PWRF_VIEW** list = &f->views;
  *list = nullptr;
  PWRF_VIEW** tail = list;
  FileParams fp;
  bool origin_set = false, faulty = false;
  while (!at_end()) {
    PWRF_VIEW* v = read_view(fp, &origin_set, &faulty);
    if (!v) break;
    *tail = v;
    tail = &v->next;
  }
  // The names table goes with the file's views, whose lists share it.
  if (fp.names_array) view_names.emplace_back(f, std::move(fp.names_array));
  // A dropped view ends the views; the design-file section after them is still read.
  if (faulty)
    skip_past_marker("EndViewData");
  else
    get_marker("EndViewData");
}

int afile_read(PWRF_FILE* master, const char* name) {
  if (!master) return 0;
  afile_release_views(master);
  master->next = nullptr;
  pwrf_reference_count = -1;
  std::string design = name ? name : "";
  std::vector<std::string> candidates;
  if (!explicit_name.empty()) candidates.push_back(explicit_name);
  if (!design.empty()) {
    candidates.push_back(kxa_name(design));
    candidates.push_back(last_char_replaced(design, 'a'));
    std::string appended = design + "A";
    if (appended.size() - base_offset(appended) <= 14) candidates.push_back(appended);
  }
  try {
    bool opened = false;
    for (const std::string& c : candidates)
      // the design file itself is never read as its own view file
      if (c != design && load_file(c)) {
        opened = true;
        break;
      }
    if (!opened) return 0;
    afile_read_view(master);
    read_design_section(master);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
  unload_file();
  return 1;
}

void afile_write(PWRF_FILE* master, const char* name) {
  if (!master || !name || !*name) return;
  std::string design = name;
  std::string kxa = kxa_name(design);
  std::string kxb = last_char_replaced(kxa, 'b');
  std::string old;
  if (readable(kxa))
    old = kxa;
  else if (std::string alt = last_char_replaced(design, 'a'); alt != design && readable(alt))
    old = alt;

  real refpoint[3];
  reference_point(master, refpoint);
  Out o;
  try {
    for (const PWRF_VIEW* v = master->views; v; v = v->next) write_view(o, v, refpoint);
    if (master->views) o.text("EndViewData\n");
    for (const PWRF_FILE* f = master; f; f = f->next) write_design_block(o, f, f == master);
    o.text("EndDgnData\n");
  } catch (const std::bad_alloc&) {
    qz_printf(1, "afile_write: out of memory, <%s> not written\n", kxa.c_str());
    return;
  }

  // The new file is written beside the old one and replaces it only when complete; the
  // old one is kept as the backup, replacing an earlier backup.
  FILE* fp = pwrf_fopen(kxa.c_str(), "w");
  if (!fp) {
    qz_printf(2, "afile_write: failed to open <%s>\n", kxa.c_str());
    return;
  }
  pwrf_afile = fp;
  bool written = std::fwrite(o.s.data(), 1, o.s.size(), fp) == o.s.size();
  if (!written) {
    plat_fdiscard(fp);
    pwrf_afile = nullptr;
    qz_printf(1, "afile_write: failed to write <%s>\n", kxa.c_str());
    return;
  }
  std::string old_native, kxb_native = plat_creation_path(kxb);
  bool backed_up = false;
  if (!old.empty()) {
    old_native = plat_existing_path(old);
    backed_up = plat_rename(old_native, kxb_native);
  }
  int closed = std::fclose(fp);
  pwrf_afile = nullptr;
  if (closed != 0) {
    if (backed_up) plat_rename(kxb_native, old_native);
    qz_printf(1, "afile_write: failed to write <%s>\n", kxa.c_str());
  }
}
