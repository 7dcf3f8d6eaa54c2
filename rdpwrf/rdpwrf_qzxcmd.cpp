// View commands: "$qzxrotate", "$qzxscale" and "$qzxtranslate" texts that declare named
// parameters moving whole levels, the per-file level transforms built from their current
// values, and "$qzxcontrol" texts that mark photo-match control points. Light commands
// are read in rdpwrf_light.cpp; the view file stores the parameter values.
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf_int.h"
#include "util/vec3.h"

// Switches the calling thread to the "C" locale for the life of the object, so that sscanf takes
// '.' as the decimal point whatever the user's locale. If newlocale fails, c_ stays null and the
// locale is left alone.
PwrfCNumbers::PwrfCNumbers() : c_(nullptr), old_(nullptr) {
  locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  if (c) {
    c_ = (void*)c;
    old_ = (void*)uselocale(c);
  }
}

// The old locale has to be put back before the "C" one is freed, because a locale still in use
// must not be freed.
PwrfCNumbers::~PwrfCNumbers() {
  if (c_) {
    uselocale((locale_t)old_);
    freelocale((locale_t)c_);
  }
}

// Unpacks the text of an element and returns its length, or -1 when the element is too short. out
// is terminated before any check, so callers can print it after a failure. The count is masked to
// 255, which leaves room for the terminator in 256 bytes.
int pwrf_text_chars(const PWRF_ELEMENT* el, char out[256]) {
  out[0] = '\0';
  if (!el || !pwrf_el_has(el, DGN_W_TEXT_COUNT, 1)) return -1;
  int count = el->w[DGN_W_TEXT_COUNT] & 0xFF;
  // Two characters share a word, so an odd count needs one more half-filled word: 5 characters
  // take 3 words.
  if (!pwrf_el_has(el, DGN_W_TEXT_CHARS, (count + 1) / 2)) return -1;
  // The low byte of each word holds the earlier character.
  for (int i = 0; i < count; i++)
    out[i] = (char)((el->w[DGN_W_TEXT_CHARS + i / 2] >> (8 * (i & 1))) & 0xFF);
  out[count] = '\0';
  return count;
}

namespace {

constexpr int NAME_MAX_CHARS = (int)sizeof(PWRF_QZXCMD::name) - 1;

// Level transforms of one file: a 4x4 row-major matrix per element level, or none.
struct LevelXforms {
  // A null entry means that no command has moved the level.
  real* m[64];
};

// Level transforms by ref_number (255 for 255 and above).
LevelXforms* xform_tables[256];

// References from 255 up share one slot, so the file built last is the one found there.
int table_index(int ref) { return ref > 255 ? 255 : ref; }

LevelXforms* table_of(int ref) { return ref < 0 ? nullptr : xform_tables[table_index(ref)]; }

bool level_bit(uint32_t lo, uint32_t hi, int level) {
  int index = pwrf_level_index(level);
  return ((index < 32 ? lo : hi) >> (index % 32)) & 1u;
}

// Takes an index from 0, not a level number. Level 40 has index 39 and sets bit 7 of the high
// word.
void set_level_index(uint32_t* lo, uint32_t* hi, int index) {
  if (index < 32)
    *lo |= 1u << index;
  else
    *hi |= 1u << (index - 32);
}

// Commas and spaces separate alike afterwards, so the word and number readers need to know only
// spaces.
void commas_to_spaces(char* s) {
  for (; *s; s++)
    if (*s == ',') *s = ' ';
}

// ---- 4x4 matrices (row-major, double while composing) ----

void identity(double m[16]) {
  // The diagonal of a row-major 4x4 matrix lies at 0, 5, 10 and 15, the multiples of 5.
  for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

// The product is built in r and copied at the end, so out may be the same array as a or b;
// pwrf_qzxcmd_lvlxform_init relies on this.
void multiply(const double a[16], const double b[16], double out[16]) {
  double r[16];
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      double s = 0;
      for (int k = 0; k < 4; k++) s += a[4 * i + k] * b[4 * k + j];
      r[4 * i + j] = s;
    }
  std::memcpy(out, r, sizeof r);
}

// A 3x3 linear part l about the point o: T(o) * l * T(-o).
void about_point(const double l[9], const real o[3], double out[16]) {
  identity(out);
  for (int i = 0; i < 3; i++) {
    double moved = 0;
    for (int k = 0; k < 3; k++) {
      out[4 * i + k] = l[3 * i + k];
      moved += l[3 * i + k] * o[k];
    }
    // The translation is o - l*o, which keeps o fixed. Scaling by 2 about x = 1 gives a
    // translation of -1, so 1 stays 1 and 3 goes to 5.
    out[4 * i + 3] = o[i] - moved;
  }
}

double qzx_clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The matrix of one command at its current value.
void command_matrix(const PWRF_QZXCMD* c, double out[16]) {
  // pwrf_qzxcmd_modify stores values without a range check, so the range is applied here as well.
  double v = qzx_clamp(c->value, c->min, c->max);
  identity(out);
  if (c->kind == 't') {
    // Only the distance from the initial value moves the level, so a command just read in leaves
    // its geometry where it was drawn.
    for (int i = 0; i < 3; i++) out[4 * i + 3] = (v - c->initial) * c->x_axis[i];
  } else if (c->kind == 's') {
    // pwrf_qzxcmd_place sets the initial value of a scale to 1, so the factor is the value itself.
    // The test guards the division.
    double f = c->initial != 0 ? v / c->initial : v;
    double l[9] = {f, 0, 0, 0, f, 0, 0, 0, f};
    about_point(l, c->origin, out);
  } else if (c->kind == 'r') {
    const double pi = 3.14159265358979323846;
    // Values are in degrees and count from the initial one: with an initial value of 30, a value
    // of 75 turns by 45 degrees.
    double a = (v - c->initial) * pi / 180.0;
    double x[3], y[3], n[3];
    vec3::copy(x, c->x_axis);
    vec3::copy(y, c->y_axis);
    vec3::cross(x, y, n);
    // rows of the frame: y axis, normal, x axis; the turn is about the frame's third row
    double fr[9] = {y[0], y[1], y[2], n[0], n[1], n[2], x[0], x[1], x[2]};
    double ca = std::cos(a), sa = std::sin(a);
    double r[9] = {ca, -sa, 0, sa, ca, 0, 0, 0, 1};
    double rf[9], l[9];
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) {
        double s = 0;
        for (int k = 0; k < 3; k++) s += r[3 * i + k] * fr[3 * k + j];
        rf[3 * i + j] = s;
      }
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) {
        double s = 0;
        // Indexing fr by [3 * k + i] uses its transpose, which is its inverse as long as the axes
        // are perpendicular and of unit length. The result goes into the frame, turns and comes
        // back out.
        for (int k = 0; k < 3; k++) s += fr[3 * k + i] * rf[3 * k + j];
        l[3 * i + j] = s;
      }
    about_point(l, c->origin, out);
  }
}

void map_point(const real* m, const double p[3], double out[3]) {
  double h[4];
  for (int i = 0; i < 4; i++)
    h[i] = (double)m[4 * i] * p[0] + (double)m[4 * i + 1] * p[1] + (double)m[4 * i + 2] * p[2] +
           (double)m[4 * i + 3];
  // A zero w would divide by zero; the point is then taken without the perspective division.
  double w = h[3] != 0 ? h[3] : 1.0;
  for (int i = 0; i < 3; i++) out[i] = h[i] / w;
}

// The point p with m(p) = q: the first three rows with the fourth folded in, solved by
// Cramer's rule. False when the system is singular.
bool unmap_point(const real* m, const double q[3], double out[3]) {
  double a[9], b[3];
  for (int i = 0; i < 3; i++) {
    // When the fourth row is 0 0 0 1 the folded terms drop out, and this is simply the linear part
    // against q minus the translation.
    for (int k = 0; k < 3; k++) a[3 * i + k] = (double)m[4 * i + k] - q[i] * (double)m[12 + k];
    b[i] = q[i] * (double)m[15] - (double)m[4 * i + 3];
  }
  auto det3 = [](const double d[9]) {
    return d[0] * (d[4] * d[8] - d[5] * d[7]) - d[1] * (d[3] * d[8] - d[5] * d[6]) +
           d[2] * (d[3] * d[7] - d[4] * d[6]);
  };
  double det = det3(a);
  // A scale command at value 0 flattens its level to one point and ends up here, since no inverse
  // exists.
  if (det == 0) return false;
  for (int col = 0; col < 3; col++) {
    double t[9];
    std::memcpy(t, a, sizeof t);
    for (int i = 0; i < 3; i++) t[3 * i + col] = b[i];
    out[col] = det3(t) / det;
  }
  return true;
}

// An eye point and a view direction moved back through the inverse transform.
int unmap_eye(const real* m, pwrf_point* pts) {
  // The direction is carried as the difference of two mapped points, so the translation cancels.
  // Both points are solved before pts is written; on failure it returns 0 with pts unchanged.
  double e[3] = {pts[0][0], pts[0][1], pts[0][2]};
  double d[3] = {pts[1][0], pts[1][1], pts[1][2]};
  double el = vec3::length(e);
  // Far from the origin a unit step would be lost in rounding next to the eye coordinates, so the
  // step is made as long as the eye's distance.
  if (el > 1)
    for (double& c : d) c *= el;
  double ed[3] = {e[0] + d[0], e[1] + d[1], e[2] + d[2]};
  double e2[3], ed2[3];
  if (!unmap_point(m, e, e2) || !unmap_point(m, ed, ed2)) return 0;
  double diff[3] = {ed2[0] - e2[0], ed2[1] - e2[1], ed2[2] - e2[2]};
  double dl = vec3::length(diff);
  for (int k = 0; k < 3; k++) {
    pts[0][k] = (real)e2[k];
    pts[1][k] = (real)(dl > 0 ? diff[k] / dl : 0.0);
  }
  return 1;
}

// Maps each point as its code says: 'o' and 'p' as positions, 'u' as a direction, 's' as lengths.
// Any other code leaves its point alone. codes must hold at least count characters.
int map_by_codes(const real* m, int count, pwrf_point* pts, const char* codes) {
  const double zero[3] = {0, 0, 0};
  double o[3];
  map_point(m, zero, o);
  // The probe along x is long compared with the translation, so that subtracting the mapped origin
  // keeps its precision.
  double scale = (vec3::length(o) + 1) * 1000;
  double unit[3] = {scale, 0, 0}, ux[3];
  map_point(m, unit, ux);
  double span[3] = {ux[0] - o[0], ux[1] - o[1], ux[2] - o[2]};
  // The scale is measured along x only and used for all axes, which suits the uniform scales,
  // turns and shifts that command_matrix makes.
  double s = vec3::length(span) / scale;
  if (s == 0) return 0;
  for (int i = 0; i < count; i++) {
    char c = codes[i];
    double p[3] = {pts[i][0], pts[i][1], pts[i][2]}, r[3];
    if (c == 'o' || c == 'p') {
      map_point(m, p, r);
    } else if (c == 'u') {
      for (double& v : p) v *= scale;
      map_point(m, p, r);
      // Subtracting the mapped origin removes the translation and dividing by s removes the scale.
      // Under a scale of 2, the direction (1,0,0) stays (1,0,0), while an 's' length of 3 becomes
      // 6.
      for (int k = 0; k < 3; k++) r[k] = (r[k] - o[k]) / (scale * s);
    } else if (c == 's') {
      for (int k = 0; k < 3; k++) r[k] = p[k] * s;
    } else {
      continue;
    }
    for (int k = 0; k < 3; k++) pts[i][k] = (real)r[k];
  }
  return 1;
}

// ---- Reading the texts ----

// Levels listed after a '(' up to ')': each number of one or two digits n is level n
// (0 standing for level 64); other characters are skipped.
void read_level_list(const char* p, uint32_t* lo, uint32_t* hi) {
  while (*p && *p != ')') {
    if (*p < '0' || *p > '9') {
      p++;
      continue;
    }
    int digits = 0, n = 0;
    while (*p >= '0' && *p <= '9') {
      // Only the first three digits are added up, so a long run of digits cannot overflow n;
      // digits still counts them all for the test below.
      if (digits < 3) n = n * 10 + (*p - '0');
      digits++;
      p++;
    }
    // a longer number or one above 64 names no level and is passed over
    if (digits <= 2 && n <= 64) set_level_index(lo, hi, n == 0 ? 63 : n - 1);
  }
}

// Copies the word at *p (up to a space or the end) into out, at most `room` - 1
// characters kept; moves *p past it. Returns the word's full length.
int qzx_take_word(const char** p, char* out, int room) {
  const char* s = *p;
  int n = 0;
  while (s[n] && s[n] != ' ') n++;
  // The copy may be cut but *p still moves past the whole word, so the next read starts in the
  // right place. The caller sees a cut by comparing the returned length.
  int kept = n < room - 1 ? n : room - 1;
  std::memcpy(out, s, (size_t)kept);
  out[kept] = '\0';
  *p = s + n;
  return n;
}

const char* qzx_skip_spaces(const char* p) {
  while (*p == ' ') p++;
  return p;
}

// Turns a command text into a list entry: the origin and two axes come from the element, are
// brought into the file's geometry, and go with the parsed words and numbers to pwrf_qzxcmd_place.
// A text that does not parse is reported and adds nothing.
void pwrf_text_qzxcmd_convert(PWRF_ELEMENT* el, PWRF_FILE* f) {
  char text[256];
  int level = pwrf_el_level(el);
  if (pwrf_text_chars(el, text) < 0 ||
      !pwrf_el_has(el, DGN_W_TEXT_QUAT, DGN_W_TEXT_COUNT - DGN_W_TEXT_QUAT)) {
    qz_printf(2, "error, level=%d, qzxcmd=<%s>\n", level, text);
    return;
  }
  commas_to_spaces(text);
  real m[9];
  pwrf_point p[3];
  pwrf_graphic_get_point(&el->w[DGN_W_TEXT_ORIGIN], p[0]);
  pwrf_graphic_get_quaternion(&el->w[DGN_W_TEXT_QUAT], m);
  // Elements 0, 3, 6 and 1, 4, 7 are the first two columns of the text's rotation, used as the
  // command's x and y axes. They are passed as 'u' and the origin as 'o'.
  p[1][0] = m[0], p[1][1] = m[3], p[1][2] = m[6];
  p[2][0] = m[1], p[2][1] = m[4], p[2][2] = m[7];
  pwrf_xform_geometry(f, p, "ouu", 3, 0);

  const char* s = text;
  // Both buffers are as long as the text, so no word is cut here; the name is shortened only when
  // it is stored.
  char keyword[sizeof text], name[sizeof text];
  qzx_take_word(&s, keyword, sizeof keyword);
  s = qzx_skip_spaces(s);
  int name_len = qzx_take_word(&s, name, sizeof name);
  if (name_len > NAME_MAX_CHARS)
    qz_printf(2, "qzxcmd name <%s> cut to %d characters\n", name, NAME_MAX_CHARS);

  double value = 0, min = 0, max = 0;
  unsigned lo = 0, hi = 0;
  // sscanf does not count %n in its result, so list_at staying at -1 is the only sign that the '('
  // was not found.
  int got, list_at = -1;
  {
    PwrfCNumbers c_numbers;
    // The levels come either as two hexadecimal words or as a list in brackets.
    // "$qzxrotate,arm,30,0,90,(1,5,12)" fails at the first %x, is read again in the second form,
    // and its list sets bits 0, 4 and 11, so lo is 0x811.
    got = std::sscanf(s, " %lf %lf %lf %x %x", &value, &min, &max, &lo, &hi);
    if (got != 5) {
      // The first attempt may have filled lo before it failed, so both words are cleared.
      lo = hi = 0;
      got = std::sscanf(s, " %lf %lf %lf (%n", &value, &min, &max, &list_at);
    }
  }
  if (got == 3 && list_at >= 0) {
    uint32_t l = 0, h = 0;
    read_level_list(s + list_at, &l, &h);
    lo = l, hi = h;
  } else if (got != 5) {
    qz_printf(2, "error, level=%d, qzxcmd=<%s>\n", level, text);
    return;
  }
  pwrf_qzxcmd_place(f, level, p[0], p[1], p[2], keyword, name, value, min, max, lo, hi,
                    f ? f->ref_number : 0);
}

// Only the position of a control text matters, so its rotation is not read. The keyword is still
// in front of the name here; add_new_control removes it.
void text_control_convert(PWRF_ELEMENT* el, PWRF_FILE* f) {
  char text[256];
  if (pwrf_text_chars(el, text) < 0 || !pwrf_el_has(el, DGN_W_TEXT_ORIGIN, 6)) return;
  commas_to_spaces(text);
  pwrf_point p[1];
  pwrf_graphic_get_point(&el->w[DGN_W_TEXT_ORIGIN], p[0]);
  pwrf_xform_geometry(f, p, "o", 1, 0);
  add_new_control(f, pwrf_el_level(el), p[0], text);
}

}  // namespace

// Sorts texts by prefix: 1 for commands that move levels, 2 for lights, 3 for control points and 0
// for anything else. What follows the prefix is not checked, so commas still in place do no harm.
int pwrf_text_qzxcmd(const PWRF_ELEMENT* el) {
  char text[256];
  if (!el || pwrf_el_type(el) != DGN_TEXT || pwrf_text_chars(el, text) < 0) return 0;
  if (!std::strncmp(text, "$qzxrotate", 10) || !std::strncmp(text, "$qzxscale", 9) ||
      !std::strncmp(text, "$qzxtranslate", 13))
    return 1;
  if (!std::strncmp(text, "$qzxlight", 9)) return 2;
  if (!std::strncmp(text, "$qzxcontrol", 11)) return 3;
  return 0;
}

// Adds one command to the file's list. A failed allocation adds nothing, and the list owns the
// node until pwrf_qzxcmd_clr.
void pwrf_qzxcmd_place(PWRF_FILE* f, int level, const real origin[3], const real x_axis[3],
                       const real y_axis[3], const char* text, const char* name,
                       double value, double min, double max, uint32_t levels_lo,
                       uint32_t levels_hi, int ref) {
  if (!f) return;
  auto* c = (PWRF_QZXCMD*)std::calloc(1, sizeof(PWRF_QZXCMD));
  if (!c) return;
  pwrf_have_qzxcmds = 1;
  // The list runs from the highest level to the lowest, and a new command goes behind those of its
  // own level. This order decides how transforms are composed in pwrf_qzxcmd_lvlxform_init.
  PWRF_QZXCMD** at = &f->qzxcmds;
  while (*at && (*at)->level >= level) at = &(*at)->next;
  c->next = *at;
  *at = c;
  std::snprintf(c->name, sizeof c->name, "%s", name ? name : "");
  // The letter after "$qzx" is the kind: 'r', 's' or 't'. A keyword too short to have one gets
  // '\0', for which command_matrix gives the identity.
  c->kind = text && std::strlen(text) > 4 ? text[4] : '\0';
  c->level = (uint8_t)level;
  c->ref = (int16_t)ref;
  for (int k = 0; k < 3; k++) {
    c->origin[k] = origin[k];
    c->x_axis[k] = x_axis[k];
    c->y_axis[k] = y_axis[k];
  }
  c->value = value;
  // The value in the text is the rest position of a turn or a shift. A scale rests at 1 instead,
  // so a scale read with value 2 doubles its levels at once.
  c->initial = c->kind == 's' ? 1.0 : value;
  c->min = min;
  c->max = max;
  c->levels_lo = levels_lo;
  // The bit of index 63 is masked off, whether the levels came as hexadecimal words or as a list.
  c->levels_hi = levels_hi & 0x7FFFFFFFu;
}

// Frees the nodes but not the level transforms. Node pointers and names handed out earlier are
// invalid afterwards.
void pwrf_qzxcmd_clr(PWRF_FILE* f) {
  if (!f) return;
  while (PWRF_QZXCMD* c = f->qzxcmds) {
    f->qzxcmds = c->next;
    std::free(c);
  }
}

// The name is a pointer into the node, not a copy, and lasts only as long as the node. A null node
// sets just next, which ends a walk.
void pwrf_qzxcmd_get_next(PWRF_QZXCMD* node, const char** name, real* value, uint32_t* lo,
                          uint32_t* hi, PWRF_QZXCMD** next) {
  if (!node) {
    if (next) *next = nullptr;
    return;
  }
  if (name) *name = node->name;
  if (value) *value = (real)node->value;
  if (lo) *lo = node->levels_lo;
  if (hi) *hi = node->levels_hi;
  if (next) *next = node->next;
}

// Reports a command as it stands now: its stored origin and axes are passed through the current
// transform of its own level, since other commands may move that level. The node keeps its
// original frame.
void pwrf_qzxcmd_get_current(PWRF_QZXCMD* node, real* value, real* min, real* max,
                             char* kind, real origin[3], real x_axis[3], real y_axis[3]) {
  if (!node) return;
  if (value) *value = (real)node->value;
  if (min) *min = (real)node->min;
  if (max) *max = (real)node->max;
  if (kind) *kind = node->kind;
  pwrf_point p[3];
  for (int k = 0; k < 3; k++) {
    p[0][k] = node->origin[k];
    p[1][k] = node->x_axis[k];
    p[2][k] = node->y_axis[k];
  }
  pwrf_qzxcmd_lvlxform(node->ref, node->level, 3, p, "puu");
  for (int k = 0; k < 3; k++) {
    if (origin) origin[k] = p[0][k];
    if (x_axis) x_axis[k] = p[1][k];
    if (y_axis) y_axis[k] = p[2][k];
  }
}

// Stores the value as given; the range is applied when the matrix is made.
void pwrf_qzxcmd_modify(PWRF_QZXCMD* node, double value) {
  if (node) node->value = value;
}

void pwrf_qzxcmd_set_val(PWRF_QZXCMD* list, const char* name, double value) {
  if (!name) return;
  // The walk goes on after a match, so one parameter can drive several commands. Each clamps to
  // its own range: 120 is stored as 90 where the maximum is 90.
  for (PWRF_QZXCMD* c = list; c; c = c->next)
    if (std::strncmp(c->name, name, sizeof c->name) == 0) c->value = qzx_clamp(value, c->min, c->max);
}

// Rebuilds a file's level matrices from the current values. An existing table is reused and its
// matrices are reset first; otherwise each rebuild would add to the last one.
void pwrf_qzxcmd_lvlxform_init(int ref, PWRF_QZXCMD* list, void** lvlxforms) {
  if (!lvlxforms || ref < 0) return;
  auto* t = (LevelXforms*)*lvlxforms;
  if (!t) {
    t = (LevelXforms*)std::calloc(1, sizeof(LevelXforms));
    if (!t) return;
    *lvlxforms = t;
  }
  // Registers the table under the file's reference, which is how lookups by ref find it.
  xform_tables[table_index(ref)] = t;
  double id[16];
  identity(id);
  for (real* m : t->m)
    if (m)
      for (int i = 0; i < 16; i++) m[i] = (real)id[i];
  for (const PWRF_QZXCMD* c = list; c; c = c->next) {
    double cm[16];
    command_matrix(c, cm);
    for (int level = 0; level < 64; level++) {
      if (!level_bit(c->levels_lo, c->levels_hi, level)) continue;
      real*& m = t->m[level];
      if (!m) {
        m = (real*)std::malloc(16 * sizeof(real));
        // Without memory the level is skipped for this command and the others carry on.
        if (!m) continue;
        for (int i = 0; i < 16; i++) m[i] = (real)id[i];
      }
      double cur[16];
      for (int i = 0; i < 16; i++) cur[i] = m[i];
      // The new matrix goes on the left, so commands earlier in the list act on a point first.
      multiply(cm, cur, cur);
      for (int i = 0; i < 16; i++) m[i] = (real)cur[i];
    }
  }
}

void pwrf_qzxcmd_lvlxform_free(PWRF_FILE* f) {
  if (!f || !f->lvlxforms) return;
  auto* t = (LevelXforms*)f->lvlxforms;
  // Every slot that holds the table is cleared before it is freed, so a later lookup finds none
  // instead of freed memory.
  for (auto& slot : xform_tables)
    if (slot == t) slot = nullptr;
  for (real* m : t->m) std::free(m);
  std::free(t);
  f->lvlxforms = nullptr;
}

int pwrf_qzxcmd_level(int ref, int level) {
  LevelXforms* t = table_of(ref);
  return t && level >= 0 && level < 64 && t->m[level] ? 1 : 0;
}

// Moves points in place by the transform of their level. Without codes they are all mapped as
// positions. A level with no transform counts as success and changes nothing; 0 means the
// transform could not be used, for instance because it has no inverse.
int pwrf_qzxcmd_lvlxform(int ref, int level, int count, pwrf_point* points,
                         const char* codes) {
  if (!pwrf_qzxcmd_level(ref, level) || !points || count <= 0) return 1;
  const real* m = table_of(ref)->m[level];
  if (!codes) {
    for (int i = 0; i < count; i++) {
      double p[3] = {points[i][0], points[i][1], points[i][2]}, r[3];
      map_point(m, p, r);
      for (int k = 0; k < 3; k++) points[i][k] = (real)r[k];
    }
    return 1;
  }
  // An eye and direction pair is the one case that uses the inverse: the viewer is moved back
  // instead of the geometry forward.
  if (codes[0] == 'e' && count == 2) return unmap_eye(m, points);
  return map_by_codes(m, count, points, codes);
}

void pwrf_get_qzxcmd_list(PWRF_FILE* f, PWRF_QZXCMD** out) {
  if (out) *out = f ? f->qzxcmds : nullptr;
}

// The walk position is found again from the node each time (the file whose list holds
// it), so a walk never rests on a context that was closed in between.
void pwrf_next_qzxcmd(PWRF_FILE* first, PWRF_QZXCMD** node, const char** name, real* value,
                      PWRF_QZXCMD** next) {
  // Cleared first, so a walk ends when there is no node to report.
  if (next) *next = nullptr;
  if (!node) return;
  PWRF_FILE* in = nullptr;
  if (!*node) {
    // A null *node starts the walk at the first file that has commands.
    for (in = first; in && !in->qzxcmds; in = in->next) {
    }
    if (!in) return;
    *node = in->qzxcmds;
  } else {
    // The search compares pointers only. If no file holds the node, the walk can still follow its
    // own list but cannot go on to another file. The node is read below either way, so it must
    // still exist.
    for (PWRF_FILE* f = first; f && !in; f = f->next)
      for (PWRF_QZXCMD* c = f->qzxcmds; c; c = c->next)
        if (c == *node) {
          in = f;
          break;
        }
  }
  PWRF_QZXCMD* c = *node;
  if (name) *name = c->name;
  if (value) *value = (real)c->value;
  PWRF_QZXCMD* after = c->next;
  // At the end of one file's list the walk jumps to the next file that has commands, passing over
  // empty ones.
  if (!after && in)
    for (PWRF_FILE* f = in->next; f && !after; f = f->next) after = f->qzxcmds;
  if (next) *next = after;
}

void pwrf_clear_all_qzxcmds(PWRF_FILE* first) {
  pwrf_have_qzxcmds = 0;
  for (PWRF_FILE* f = first; f; f = f->next) pwrf_qzxcmd_clr(f);
}

// Changes the values only; pwrf_build_lvlxforms has to run afterwards before points follow them.
void pwrf_set_parameter(PWRF_FILE* first, const char* name, double value) {
  for (PWRF_FILE* f = first; f; f = f->next) pwrf_qzxcmd_set_val(f->qzxcmds, name, value);
}

// Files without commands are skipped, so a table they already have is not rebuilt.
void pwrf_build_lvlxforms(PWRF_FILE* first) {
  for (PWRF_FILE* f = first; f; f = f->next)
    if (f->qzxcmds) pwrf_qzxcmd_lvlxform_init(f->ref_number, f->qzxcmds, &f->lvlxforms);
}

// Stores a named point with its level and reference. add_control_point copies it, so the local one
// may go, and it ignores a name whose first ten characters match a point already there.
void add_new_control(PWRF_FILE* f, int level, const real location[3], const char* text) {
  if (!f || !text) return;
  PWRF_CONTROL point;
  std::memset(&point, 0, sizeof point);
  for (int k = 0; k < 3; k++) point.location[k] = location[k];
  point.level = (int16_t)level;
  point.ref = (int16_t)f->ref_number;
  // The keyword is optional, so a caller may pass the bare name. Everything after the leading
  // blanks is the name, spaces included, cut to fit the field.
  if (!std::strncmp(text, "$qzxcontrol", 11)) text += 11;
  while (*text == ' ' || *text == '\t') text++;
  std::snprintf(point.name, sizeof point.name, "%s", text);
  add_control_point(&f->photo_match, &point);
}

// Hooks the two readers into the conversion table, so it has to run before elements of these kinds
// are converted.
void pwrf_qzxcmd_init() {
  pwrf_graphic_convert[PWRF_VIEW_CMD] = pwrf_text_qzxcmd_convert;
  pwrf_graphic_convert[PWRF_CONTROL_CMD] = text_control_convert;
}
