// Lights: made from light cells (PNTLT, DISTLT, SPOTLT), luminaire cells (LUM...) and
// "$qzxlight" text commands into each file's new_lights, merged into the master's lights
// so that a user's edits survive a re-read, copied for the renderers and edited back
// through the copies. The view file reads and writes the lists; it is not read here.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf_int.h"
#include "util/vec3.h"

namespace {

// Put in both levels_lo and levels_hi, it makes a light's mask cover all 64 levels, one bit for
// each.
constexpr uint32_t ALL_LEVELS = 0xFFFFFFFFu;
constexpr int LIGHT_NAME_KEPT = 30;  // characters of a light command's name kept

// While this is true, copy_light_list leaves out lights flagged PWRF_LT_OFF; while false it copies
// them like the rest.
bool light_switching = true;

// The zeroed record matters: callers set just the fields they need and rely on null links, a null
// snapshot and zero flags. The result may be null.
PWRF_LIGHT* make_light() { return (PWRF_LIGHT*)std::calloc(1, sizeof(PWRF_LIGHT)); }

// Frees the snapshot along with the light. One level is enough because a snapshot's own snapshot
// pointer is kept null. The caller must unlink the light first.
void free_light(PWRF_LIGHT* l) {
  if (!l) return;
  std::free(l->snapshot);
  std::free(l);
}

// A copy of a light's record alone, unlinked.
PWRF_LIGHT* snapshot_of(const PWRF_LIGHT* l) {
  PWRF_LIGHT* s = make_light();
  if (!s) return nullptr;
  *s = *l;
  // The whole-record copy also brought the links along; left in place, the snapshot would share
  // ownership of the original's snapshot and point into its list.
  s->next = nullptr;
  s->source = nullptr;
  s->snapshot = nullptr;
  return s;
}

void set_name(PWRF_LIGHT* l, const char* name) {
  std::snprintf(l->name, sizeof l->name, "%s", name);
}

// Adds at the head, so new_lights runs in the reverse of reading order. The file owns the light
// from here on.
void push_new(PWRF_FILE* f, PWRF_LIGHT* l) {
  l->next = f->new_lights;
  f->new_lights = l;
}

double clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Transforms with the file's level transforms held off: lights are moved by them only
// when copied for rendering.
void xform_without_levels(PWRF_FILE* f, pwrf_point* pts, const char* codes, int count,
                          int level) {
  // The pointer has to be put back afterwards, since copy_light_list tests it to decide whether a
  // copy needs the level transforms.
  void* held = f->lvlxforms;
  f->lvlxforms = nullptr;
  pwrf_xform_geometry(f, pts, codes, count, level);
  f->lvlxforms = held;
}

// ---- Cells ----

// The first level of the cell's level mask (low half first), else its own.
int cell_level(const PWRF_ELEMENT* el) {
  // Four 16-bit words form the mask, low word first. With m[1] = 0x0004 and the rest zero, lo is
  // 0x00040000, bit 18 is found and the level is 19.
  const uint16_t* m = &el->w[DGN_W_CELL_LEVELS];
  uint32_t lo = (uint32_t)m[0] | ((uint32_t)m[1] << 16);
  uint32_t hi = (uint32_t)m[2] | ((uint32_t)m[3] << 16);
  for (int i = 0; i < 32; i++)
    if (lo & (1u << i)) return i + 1;
  // Ends at bit 30, which is level 63. A mask with just the top bit set falls through to the
  // element's own level.
  for (int i = 0; i < 31; i++)
    if (hi & (1u << i)) return i + 33;
  return pwrf_el_level(el);
}

// Values a light cell's text components give.
struct CellValues {
  // These defaults stand for whatever the cell's texts leave out. As on starts as 'N', a cell
  // without an "On:" text makes no light, and without colour texts the light is black.
  double red = 0, green = 0, blue = 0, intensity = 1.0;
  char on = 'N', shadow = 'N', attenuate = 'N';
  int resolution = 512;
  int cone_angle = 30, delta_angle = 5;
  char distance[64] = "10:0.00";
  bool have_direction = false;
  double direction[3] = {0, 0, 0};
  int level = 0;
};

// Tries one label after another. sscanf returns 0 when the label differs and leaves the target
// alone, so a text that matches nothing changes no value.
void read_cell_text(const PWRF_ELEMENT* el, CellValues* v) {
  char text[256];
  if (pwrf_text_chars(el, text) < 0) return;
  PwrfCNumbers c_numbers;
  if (std::sscanf(text, "Green: %lf", &v->green) == 1) return;
  if (std::sscanf(text, "Red: %lf", &v->red) == 1) return;
  if (std::sscanf(text, "Blue: %lf", &v->blue) == 1) return;
  if (std::sscanf(text, "Intensity: %lf", &v->intensity) == 1) return;
  if (std::sscanf(text, "On: %c", &v->on) == 1) return;
  if (std::sscanf(text, "Resolution: %d", &v->resolution) == 1) return;
  if (std::sscanf(text, "Shadow: %c", &v->shadow) == 1) return;
  if (std::sscanf(text, "Attenuate: %c", &v->attenuate) == 1) return;
  if (std::sscanf(text, "Cone Angle: %d", &v->cone_angle) == 1) return;
  if (std::sscanf(text, "Delta Angle: %d", &v->delta_angle) == 1) return;
  static_assert(sizeof CellValues::distance == 64, "the Distance read is bounded by 63");
  // %s stops at white space, so a distance is read up to its first blank.
  std::sscanf(text, "Distance: %63s", v->distance);
}

void read_cell_direction(PWRF_ELEMENT* el, PWRF_FILE* f, CellValues* v) {
  // The first component that yields a direction wins; later cones and lines are ignored.
  if (v->have_direction) return;
  int type = pwrf_el_type(el);
  if (type == DGN_CONE) {
    real axis[3] = {0, 0, 0};
    pwrf_get_cone_axis(el, axis);
    for (int k = 0; k < 3; k++) v->direction[k] = axis[k];
    v->have_direction = true;
  } else if (type == DGN_LINE && pwrf_graphic_get_geometry[DGN_LINE]) {
    pwrf_point pts[2];
    char codes[2];
    int count = 0, closed = 0;
    pwrf_graphic_get_geometry[DGN_LINE](el, f, 2, pts, codes, &count, &closed);
    if (count < 2) return;
    double d[3] = {(double)pts[1][0] - pts[0][0], (double)pts[1][1] - pts[0][1],
                   (double)pts[1][2] - pts[0][2]};
    // A line of no length has no direction. Leaving have_direction false lets a later component
    // supply one.
    if (d[0] == 0 && d[1] == 0 && d[2] == 0) return;
    vec3::normalize(d);
    for (int k = 0; k < 3; k++) v->direction[k] = d[k];
    v->have_direction = true;
  }
}

// Reads the cell's components (bounded by its description length); false when no light
// is to be made from them. Every component is consumed either way, so none of them is
// placed as geometry of its own.
bool read_cell_components(PWRF_ELEMENT* el, PWRF_FILE* f, CellValues* v) {
  // The length counts words after its own field, and part of the header, already read, lies there
  // too. If the field were word 18, follow 90 and the length 200, the header would have 92 words,
  // 73 of them past the field, leaving 127 for the components.
  long remaining = (long)el->w[DGN_W_CELL_LENGTH] - pwrf_el_follow(el) + DGN_W_CELL_LENGTH - 1;
  std::unique_ptr<PWRF_ELEMENT> buffer(new (std::nothrow) PWRF_ELEMENT);
  PWRF_ELEMENT* comp = buffer.get();
  if (!comp) return false;
  bool first = true, usable = true;
  while (remaining > 0) {
    int visible = pwrf_read_next(f, comp);
    if (comp->code == PWRF_END) break;
    if (!pwrf_el_complex(comp)) {
      pwrf_unread(f, comp);  // the cell was shorter than its header said
      break;
    }
    // The follow count leaves out an element's first two words, hence the 2.
    remaining -= (long)pwrf_el_follow(comp) + 2;
    if (first) {
      first = false;
      // The first component speaks for the whole cell: if it is not visible no light is made, and
      // its level becomes the light's level.
      usable = visible != 0;
      v->level = pwrf_el_level(comp);
    }
    if (!usable) continue;
    if (pwrf_el_type(comp) == DGN_TEXT)
      read_cell_text(comp, v);
    else
      read_cell_direction(comp, f, v);
  }
  // A cell in which no component was found gives no light either.
  return usable && !first;
}

void light_cell(PWRF_ELEMENT* el, PWRF_FILE* f, bool head_ok) {
  CellValues v;
  // The components are read before head_ok is tested, so a cell with a short header still has them
  // consumed. Swapping the two tests would let them through as geometry.
  if (!read_cell_components(el, f, &v) || !head_ok) return;
  if (v.on != 'Y' && v.on != 'y') return;
  int32_t distance = 0;
  pwrf_ascii_to_int(f, v.distance, &distance);
  if (distance < 0) {
    qz_printf(2, "ms light neg radius %d\n", (int)distance);
    return;
  }
  pwrf_point p[3];
  pwrf_graphic_get_point(&el->w[DGN_W_CELL_ORIGIN], p[0]);
  // The radius travels as the x of a vector so that the transform can scale it, and is read back
  // from p[1][0]. The codes go with the points in order: "p" for the location, "s" for the radius,
  // "u" for the direction.
  p[1][0] = (real)distance, p[1][1] = 0, p[1][2] = 0;
  for (int k = 0; k < 3; k++) p[2][k] = (real)v.direction[k];
  xform_without_levels(f, p, "psu", 3, v.level);

  PWRF_LIGHT* l = make_light();
  if (!l) return;
  uint16_t w19 = el->w[DGN_W_CELL_NAME], w20 = el->w[DGN_W_CELL_NAME + 1];
  // Both name words must agree for a point or vector light; any other name that gets here becomes
  // a cell spot.
  if (w19 == 0x6644 && w20 == 0x4E20)
    l->type_flags = PWRF_LT_POINT;
  else if (w19 == 0x1A7B && w20 == 0x7EF4)
    l->type_flags = PWRF_LT_VECTOR;
  else
    l->type_flags = PWRF_LT_CELL_SPOT;
  if (v.attenuate == 'Y') l->type_flags |= PWRF_LT_ATTENUATED;
  // Shadow starts as 'N', so a cell that does not mention it gets a light without shadows.
  if (v.shadow == 'N') l->type_flags |= PWRF_LT_NO_SHADOW;
  // The cell's cone angle is measured from the axis and held to 1..90 degrees. Limiting delta to
  // the cone keeps the inner angle used for cos_inner from going below zero.
  int cone = v.cone_angle < 1 ? 1 : (v.cone_angle > 90 ? 90 : v.cone_angle);
  int delta = v.delta_angle < 0 ? 0 : (v.delta_angle > cone ? cone : v.delta_angle);
  // Doubles the angle and turns it into radians: 30 degrees becomes 1.0472, a full cone of 60
  // degrees. With delta 5, cos_half_cone is cos 30 = 0.866 and cos_inner is cos 25 = 0.906.
  l->cone_angle = (real)(cone * 0.034906585);
  l->delta_angle = (real)(delta * PWRF_PI / 180.0);
  for (int k = 0; k < 3; k++) {
    l->location[k] = p[0][k];
    l->direction[k] = v.have_direction ? p[2][k] : 0;
  }
  l->radius = p[1][0];
  l->red = (real)(v.intensity * v.red);
  l->green = (real)(v.intensity * v.green);
  l->blue = (real)(v.intensity * v.blue);
  l->levels_lo = l->levels_hi = ALL_LEVELS;
  l->level = (int16_t)v.level;
  l->ref = (int16_t)f->ref_number;
  set_name(l, "ms light");
  l->cos_half_cone = (real)std::cos(l->cone_angle / 2.0);
  l->cos_inner = (real)std::cos(l->cone_angle / 2.0 - l->delta_angle);
  l->radius_sq = l->radius * l->radius;
  push_new(f, l);
}

// A Radix-50 character read as a hexadecimal digit, limited to 0..15.
int hex_digit_of_rad50(int code) {
  // The position in the string is the character's code. 'A' (code 1) gives 10 and 'F' 15, letters
  // past 'F' are cut to 15, and the space, '$', '.' and '%' sort below '0' and give 0.
  static const char alphabet[] = " ABCDEFGHIJKLMNOPQRSTUVWXYZ$.%0123456789";
  char c = alphabet[code % 40];
  int d = c >= 'A' ? c - 'A' + 10 : c - '0';
  return d < 0 ? 0 : (d > 15 ? 15 : d);
}

// Makes a point light at the cell's origin whose radius is half the diagonal of the cell's range.
// Its colour is spelled by the three characters packed in the second name word.
void luminaire_cell(PWRF_ELEMENT* el, PWRF_FILE* f) {
  int32_t lo[3], hi[3];
  pwrf_el_range(el, lo, hi);
  double diag = 0;
  for (int k = 0; k < 3; k++) {
    // Widened before subtracting, since the difference of two 32-bit coordinates may not fit in 32
    // bits.
    double d = (double)hi[k] - (double)lo[k];
    diag += d * d;
  }
  pwrf_point p[2];
  pwrf_graphic_get_point(&el->w[DGN_W_CELL_ORIGIN], p[0]);
  p[1][0] = (real)(std::sqrt(diag) / 2), p[1][1] = 0, p[1][2] = 0;
  int level = cell_level(el);
  xform_without_levels(f, p, "ps", 2, level);

  PWRF_LIGHT* l = make_light();
  if (!l) return;
  unsigned word = el->w[DGN_W_CELL_NAME + 1];
  // The word holds first * 1600 + second * 40 + third. For 11150 the codes are 6, 38 and 30, the
  // characters "F80", so the digits are 15, 8 and 0.
  int r = hex_digit_of_rad50((int)(word / 1600));
  int g = hex_digit_of_rad50((int)(word / 40 % 40));
  int b = hex_digit_of_rad50((int)(word % 40));
  for (int k = 0; k < 3; k++) l->location[k] = p[0][k];
  l->radius = p[1][0];
  // Squaring spreads the digits over 0..225, so digits 15, 8 and 0 give 225, 64 and 0. These
  // colours are not held to 0..1 as those of a "color(" option are.
  l->red = (real)(r * r);
  l->green = (real)(g * g);
  l->blue = (real)(b * b);
  l->levels_lo = l->levels_hi = ALL_LEVELS;
  l->level = (int16_t)level;
  l->ref = (int16_t)f->ref_number;
  l->type_flags = PWRF_LT_LUMINAIRE | PWRF_LT_R2 | PWRF_LT_POINT;
  set_name(l, "oldlight");
  l->radius_sq = l->radius * l->radius;
  push_new(f, l);
}

// ---- Light commands ----

const char* light_skip_spaces(const char* p) {
  while (*p == ' ') p++;
  return p;
}

const char* skip_word(const char* p) {
  while (*p && *p != ' ') p++;
  return p;
}

// Just past the next ')', or the end of the text.
const char* after_paren(const char* p) {
  const char* close = std::strchr(p, ')');
  return close ? close + 1 : p + std::strlen(p);
}

// The word must end at a space or at the end of the text, so "r1" does not match "r10".
bool word_is(const char* p, const char* word) {
  size_t n = std::strlen(word);
  return std::strncmp(p, word, n) == 0 && (p[n] == '\0' || p[n] == ' ');
}

bool starts(const char* p, const char* prefix) {
  return std::strncmp(p, prefix, std::strlen(prefix)) == 0;
}

// A "levels(" list: numbers separated by spaces up to ')' or the end. Level n sets bit
// n - 1; a number outside 1..64 stands for level 64 (the bit of level 0).
const char* read_light_levels(const char* p, PWRF_LIGHT* l) {
  // The list replaces the mask, so "levels()" leaves the light with no level at all. "levels(1
  // 33)" sets bit 0 of levels_lo and bit 0 of levels_hi.
  l->levels_lo = l->levels_hi = 0;
  for (;;) {
    p = light_skip_spaces(p);
    if (!*p) return p;
    if (*p == ')') return p + 1;
    char* end = nullptr;
    long n = std::strtol(p, &end, 10);
    // A word that does not begin with a number sets no bit and is passed over below, which also
    // keeps the loop moving.
    if (end != p) {
      int index = n >= 1 && n <= 64 ? (int)n - 1 : 63;
      if (index < 32)
        l->levels_lo |= 1u << index;
      else
        l->levels_hi |= 1u << (index - 32);
      p = end;
    }
    // the rest of this word, stopping at a ')' that closes the list
    while (*p && *p != ' ' && *p != ')') p++;
  }
}

}  // namespace

void pwrf_light_convert(PWRF_ELEMENT* el, PWRF_FILE* f) {
  if (!el || !f || !pwrf_el_has(el, DGN_W_CELL_LENGTH, 3)) return;
  // A luminaire is made from the header alone. Its components are not read here, unlike those of
  // the other light cells.
  if (el->w[DGN_W_CELL_NAME] == 0x4E55) {  // LUM...
    if (!pwrf_el_has(el, 0, DGN_LIGHT_CELL_WORDS)) {
      qz_printf(2, "luminaire cell too short, skipped\n");
      return;
    }
    luminaire_cell(el, f);
    return;
  }
  bool head_ok = pwrf_el_has(el, 0, DGN_LIGHT_CELL_WORDS);
  if (!head_ok) qz_printf(2, "light cell too short, skipped\n");
  light_cell(el, f, head_ok);
}

// Builds a light from a command's text and puts it in f->new_lights. The returned pointer is for
// further changes; the file keeps ownership. Location, direction and radius are stored as given,
// with zeros for a null array. Options must be separated by spaces, since commas are not handled
// here.
PWRF_LIGHT* add_new_light(PWRF_FILE* f, int level, const real location[3],
                          const real direction[3], real radius, const char* text,
                          const uint32_t* levels) {
  if (!f || !text) return nullptr;
  PWRF_LIGHT* l = make_light();
  if (!l) return nullptr;
  for (int k = 0; k < 3; k++) {
    l->location[k] = location ? location[k] : 0;
    l->direction[k] = direction ? direction[k] : 0;
  }
  l->radius = radius;
  l->levels_lo = l->levels_hi = ALL_LEVELS;
  l->level = (int16_t)level;
  l->ref = (int16_t)f->ref_number;
  l->type_flags = PWRF_LT_POINT;
  double red = 1, green = 1, blue = 1, intensity = 1.0;

  const char* p = text;
  if (starts(p, "$qzxlight")) p += 9;
  // The first word is taken as the name whatever it says, so in a command without a name the first
  // option is used up as one.
  p = light_skip_spaces(p);
  const char* name_end = skip_word(p);
  int name_len = (int)(name_end - p);
  std::snprintf(l->name, sizeof l->name, "%.*s",
                name_len < LIGHT_NAME_KEPT ? name_len : LIGHT_NAME_KEPT, p);
  p = name_end;

  PwrfCNumbers c_numbers;
  // Each branch must move p forward, or the loop would not end. Unknown words are skipped by the
  // last branch.
  for (;;) {
    p = light_skip_spaces(p);
    if (!*p) break;
    if (starts(p, "intensity(")) {
      std::sscanf(p + 10, " %lf", &intensity);
      p = after_paren(p);
    } else if (starts(p, "spot(")) {
      double angle = 0;
      int dispersion = 0;  // read wide, so a value past 16 bits is limited like the rest
      std::sscanf(p + 5, " %lf %d", &angle, &dispersion);
      // Here the angle is the full cone, unlike a cell's: 60 degrees is stored as 1.0472 and gives
      // a half cone of 30. The limit of 170 keeps the half cone below a right angle.
      angle = clamp(angle, 0, 170);
      l->dispersion = (int16_t)(dispersion < 0 ? 0 : (dispersion > 511 ? 511 : dispersion));
      l->cone_angle = (real)(angle * PWRF_PI / 180.0);
      // A kind word takes away the default point flag but not a kind set by an earlier word.
      l->type_flags = (uint16_t)((l->type_flags | PWRF_LT_SPOT) & ~PWRF_LT_POINT);
      p = after_paren(p);
    } else if (word_is(p, "vector")) {
      l->type_flags = (uint16_t)((l->type_flags | PWRF_LT_VECTOR) & ~PWRF_LT_POINT);
      p = skip_word(p);
    } else if (word_is(p, "ambient")) {
      l->type_flags = (uint16_t)((l->type_flags | PWRF_LT_AMBIENT | PWRF_LT_NO_SHADOW) &
                                 ~PWRF_LT_POINT);
      p = skip_word(p);
    } else if (word_is(p, "r1")) {
      l->type_flags |= PWRF_LT_R1;
      p = skip_word(p);
    } else if (word_is(p, "r2")) {
      l->type_flags |= PWRF_LT_R2;
      p = skip_word(p);
    } else if (word_is(p, "noshadow")) {
      l->type_flags |= PWRF_LT_NO_SHADOW;
      p = skip_word(p);
    } else if (starts(p, "color(")) {
      double c[3];
      // All three numbers must be read, otherwise the colour stays as it was; an incomplete read
      // leaves part of c unset.
      if (std::sscanf(p + 6, " %lf %lf %lf", &c[0], &c[1], &c[2]) == 3) {
        red = clamp(c[0], 0, 1);
        green = clamp(c[1], 0, 1);
        blue = clamp(c[2], 0, 1);
      }
      p = after_paren(p);
    } else if (starts(p, "levels(")) {
      // A mask from the caller takes the place of the numbers in the list, but just when the text
      // has a "levels(" option. Without one the light keeps all levels.
      if (levels) {
        l->levels_lo = levels[0];
        l->levels_hi = levels[1];
        p = after_paren(p);
      } else {
        p = read_light_levels(p + 7, l);
      }
    } else {
      p = skip_word(p);
    }
  }
  // Multiplied after the whole text is read, so "color(" and "intensity(" may come in either
  // order. color(1 0.5 0) with intensity(2) gives 2, 1, 0.
  l->red = (real)(red * intensity);
  l->green = (real)(green * intensity);
  l->blue = (real)(blue * intensity);
  push_new(f, l);
  return l;
}

namespace {

// "$qzxlight" text (kind 134).
void text_light_convert(PWRF_ELEMENT* el, PWRF_FILE* f) {
  char text[256];
  int count = pwrf_text_chars(el, text);
  if (count < 0 || !pwrf_el_has(el, DGN_W_TEXT_SIZE, DGN_W_TEXT_COUNT - DGN_W_TEXT_SIZE)) {
    qz_printf(2, "light command too short, skipped\n");
    return;
  }
  // Lets "spot(60,5)" and "spot(60 5)" read alike, as add_new_light and its sscanf formats expect
  // spaces.
  for (char* c = text; *c; c++)
    if (*c == ',') *c = ' ';
  real m[9];
  pwrf_point p[3];
  pwrf_graphic_get_point(&el->w[DGN_W_TEXT_ORIGIN], p[0]);
  pwrf_graphic_get_quaternion(&el->w[DGN_W_TEXT_QUAT], m);
  // The light's direction comes from the text's rotation: elements 0, 3 and 6 of the matrix, one
  // column of it.
  p[1][0] = m[0], p[1][1] = m[3], p[1][2] = m[6];
  p[2][0] = (real)pwrf_get_i32(&el->w[DGN_W_TEXT_SIZE]), p[2][1] = 0, p[2][2] = 0;
  pwrf_xform_geometry(f, p, "pus", 3, 0);
  // The radius grows with the number of characters and the transformed text size: 20 characters at
  // size 1000 give 20 * 1000 * 0.006 = 120.
  real radius = (real)(count * (double)p[2][0] * 0.006);
  add_new_light(f, pwrf_el_level(el), p[0], p[1], radius, text, nullptr);
}

}  // namespace

void pwrf_free_lights(PWRF_LIGHT** list) {
  while (list && *list) {
    PWRF_LIGHT* l = *list;
    *list = l->next;
    free_light(l);
  }
}

void clear_lights(PWRF_FILE* f) {
  if (f) pwrf_free_lights(&f->new_lights);
}

// Exchanges the two lists in every file without freeing anything, so a second call restores them.
// Copies made before a swap have sources that now sit in new_lights, where delete_original_light
// does not look.
void swap_light_lists(PWRF_FILE* first) {
  for (PWRF_FILE* f = first; f; f = f->next) {
    PWRF_LIGHT* keep = f->lights;
    f->lights = f->new_lights;
    f->new_lights = keep;
  }
}

void light_switch_enable() { light_switching = true; }
void light_switch_disable() { light_switching = false; }
void place_all_lights() {}

// Builds a separate list that the caller owns and can release with pwrf_free_lights. Each copy
// points back to its original through source, for the editing functions below. If memory runs out,
// the copies made so far are returned.
PWRF_LIGHT* copy_light_list(PWRF_FILE* first, PWRF_VIEW* view) {
  PWRF_LIGHT* result = nullptr;
  for (PWRF_FILE* f = first; f; f = f->next) {
    for (PWRF_LIGHT* l = f->lights; l; l = l->next) {
      // Level 40 gives index 39, bit 7 of the high word. Level 0 and levels above 64 use index 63,
      // the same bit that read_light_levels gives to level 64.
      int index = l->level - 1;
      if (index < 0 || index > 63) index = 63;
      uint32_t bits = index < 32 ? f->aux_levels_lo[0] : f->aux_levels_hi[0];
      if (!((bits >> (index % 32)) & 1u)) continue;
      if (light_switching && (l->type_flags & PWRF_LT_OFF)) continue;
      PWRF_LIGHT* c = make_light();
      if (!c) return result;
      *c = *l;
      c->source = l;
      c->snapshot = nullptr;
      // The copy needs a snapshot of its own because free_light frees it; a shared one would be
      // freed twice.
      if (l->snapshot && !(c->snapshot = snapshot_of(l->snapshot))) {
        std::free(c);
        return result;
      }
      // A merged light sits in the master's list while its ref still names the file it was read
      // from. The copy gets the number of the file whose list holds it, which
      // delete_original_light needs to find the original.
      c->ref = (int16_t)f->ref_number;
      if (f->lvlxforms) {
        pwrf_point p[3];
        for (int k = 0; k < 3; k++) {
          p[0][k] = c->location[k];
          p[1][k] = c->direction[k];
        }
        p[2][0] = c->radius, p[2][1] = 0, p[2][2] = 0;
        pwrf_qzxcmd_lvlxform(f->ref_number, c->level, 3, p, "pus");
        for (int k = 0; k < 3; k++) {
          c->location[k] = p[0][k];
          c->direction[k] = p[1][k];
        }
        c->radius = p[2][0];
      }
      // Worked out again for every copy: the transform may have changed the radius, and lights
      // from text commands have not had these two values set before.
      c->cos_half_cone = (real)std::cos(c->cone_angle / 2.0);
      c->radius_sq = c->radius * c->radius;
      for (real& s : c->scratch) s = 0;
      c->next = result;
      result = c;
    }
  }
  // A null view or an all-zero vector adds no sun.
  if (view && (view->sun_vector[0] != 0 || view->sun_vector[1] != 0 ||
               view->sun_vector[2] != 0)) {
    // The sun keeps a null source, so modify_original_light and delete_original_light pass it by.
    PWRF_LIGHT* sun = make_light();
    if (!sun) return result;
    double d[3] = {view->sun_vector[0], view->sun_vector[1], view->sun_vector[2]};
    vec3::normalize(d);
    for (int k = 0; k < 3; k++) sun->direction[k] = (real)-d[k];
    sun->red = sun->green = sun->blue = 1;
    sun->levels_lo = sun->levels_hi = ALL_LEVELS;
    sun->type_flags = PWRF_LT_SUN | PWRF_LT_VECTOR;
    set_name(sun, "sun");
    sun->next = result;
    result = sun;
  }
  return result;
}

// Returns 1 for equal and 0 for different or null, the reverse of strcmp. Numbers may differ by
// less than 1e-6; level, ref, flags and name must be the same. The level masks take no part.
int CompareLights(const PWRF_LIGHT* a, const PWRF_LIGHT* b) {
  if (!a || !b) return 0;
  auto near = [](double x, double y) { return std::fabs(x - y) < 1e-6; };
  for (int k = 0; k < 3; k++)
    if (!near(a->location[k], b->location[k]) || !near(a->direction[k], b->direction[k]))
      return 0;
  if (!near(a->radius, b->radius) || !near(a->cone_angle, b->cone_angle) ||
      !near(a->delta_angle, b->delta_angle) || !near(a->red, b->red) ||
      !near(a->green, b->green) || !near(a->blue, b->blue) ||
      !near(a->dispersion, b->dispersion))
    return 0;
  if (a->level != b->level || a->ref != b->ref || a->type_flags != b->type_flags) return 0;
  return std::strncmp(a->name, b->name, sizeof a->name) == 0 ? 1 : 0;
}

// Records each light as it was read, before any edit. Snapshots already present stay, since
// replacing one would make edited values pass for the file's.
void RegisterLightList(PWRF_LIGHT* list) {
  for (PWRF_LIGHT* l = list; l; l = l->next)
    if (!l->snapshot) l->snapshot = snapshot_of(l);
}

// Each kept light's snapshot, not its current values, is looked up among the fresh ones. If the
// file says red 1 and the user made it 0.5, a re-read giving 1 matches and 0.5 stays; a re-read
// giving 0.8 does not, so the edited light goes and the new one joins.
void MergeLightLists(PWRF_LIGHT** kept, PWRF_LIGHT** fresh) {
  if (!kept || !fresh) return;
  for (PWRF_LIGHT** k = kept; *k;) {
    PWRF_LIGHT* l = *k;
    // No snapshot means the light did not come from a file, so its absence from the fresh list is
    // no reason to drop it.
    if (!l->snapshot) {
      k = &l->next;
      continue;
    }
    PWRF_LIGHT** match = fresh;
    while (*match && !CompareLights(*match, l->snapshot)) match = &(*match)->next;
    if (*match) {
      PWRF_LIGHT* same = *match;
      *match = same->next;
      // Each match is taken out of the fresh list, so two identical lights in a file pair off with
      // two kept ones instead of both matching the same one.
      free_light(same);
      k = &l->next;
    } else {
      *k = l->next;
      free_light(l);
    }
  }
  // What is left is new to the file. It gets its snapshots now, so that the next merge can
  // recognise it.
  RegisterLightList(*fresh);
  PWRF_LIGHT** end = kept;
  while (*end) end = &(*end)->next;
  *end = *fresh;
  *fresh = nullptr;
}

// The new lights of every file are joined end to end in chain order: lights of
// different files never match each other (their ref differs), and merging one file's
// list into the others' would drop the earlier files' lights.
void CombineLightLists(PWRF_FILE* master) {
  if (!master) return;
  PWRF_LIGHT* joined = nullptr;
  PWRF_LIGHT** end = &joined;
  for (PWRF_FILE* f = master; f; f = f->next) {
    *end = f->new_lights;
    // The lights now belong to the joined list; leaving the pointer would give them two owners.
    f->new_lights = nullptr;
    while (*end) end = &(*end)->next;
  }
  MergeLightLists(&master->lights, &joined);
}

// Writes an edited copy back to its original. The original keeps its place in the list and its
// ref; cos_half_cone and radius_sq are not written because copy_light_list works them out again.
void modify_original_light(PWRF_LIGHT* copy) {
  if (!copy || !copy->source) return;
  PWRF_LIGHT* s = copy->source;
  for (int k = 0; k < 3; k++) {
    s->location[k] = copy->location[k];
    s->direction[k] = copy->direction[k];
  }
  s->radius = copy->radius;
  s->red = copy->red;
  s->green = copy->green;
  s->blue = copy->blue;
  s->levels_lo = copy->levels_lo;
  s->levels_hi = copy->levels_hi;
  // the snapshot's values, not the copy's own record, which goes with the copy
  if (copy->snapshot) {
    if (!s->snapshot) s->snapshot = make_light();
    if (s->snapshot) {
      *s->snapshot = *copy->snapshot;
      s->snapshot->next = s->snapshot->source = s->snapshot->snapshot = nullptr;
    }
  } else {
    // A copy without a snapshot leaves the original without one too, and MergeLightLists then
    // treats it as a light that did not come from a file.
    std::free(s->snapshot);
    s->snapshot = nullptr;
  }
  s->level = copy->level;
  s->type_flags = copy->type_flags;
  std::memcpy(s->name, copy->name, sizeof s->name);
  s->name[sizeof s->name - 1] = '\0';
  // The cone values go back just for the kinds that use them; for other kinds the original's stay.
  if (copy->type_flags & PWRF_LT_SPOT) {
    s->dispersion = copy->dispersion;
    s->cone_angle = copy->cone_angle;
  }
  if (copy->type_flags & PWRF_LT_CELL_SPOT) {
    s->cone_angle = copy->cone_angle;
    s->delta_angle = copy->delta_angle;
  }
}

static PWRF_FILE* file_of_ref(int ref) {
  return ref >= 0 && ref < 256 ? pwrf_references[ref] : nullptr;
}

// Returns the copy when its original was removed, null when nothing was. The copy still belongs to
// the caller, and its cleared source turns later modify or delete calls into no-ops.
PWRF_LIGHT* delete_original_light(PWRF_LIGHT* copy) {
  if (!copy || !copy->source) return nullptr;
  PWRF_FILE* f = file_of_ref(copy->ref);
  if (!f) return nullptr;
  for (PWRF_LIGHT** at = &f->lights; *at; at = &(*at)->next)
    if (*at == copy->source) {
      PWRF_LIGHT* gone = *at;
      *at = gone->next;
      free_light(gone);
      copy->source = nullptr;
      return copy;
    }
  return nullptr;
}

void insert_original_light(PWRF_LIGHT* copy) {
  if (!copy) return;
  PWRF_FILE* f = file_of_ref(copy->ref);
  if (!f) {
    qz_printf(2, "insert light invalid ref index\n");
    return;
  }
  PWRF_LIGHT* s = make_light();
  if (!s) return;
  s->next = f->lights;
  f->lights = s;
  // The source must be set before the values are written, since modify_original_light does nothing
  // without it. A copy with no snapshot yields an original that survives merges.
  copy->source = s;
  modify_original_light(copy);
}

// Must run before elements are converted, or light command texts will not reach text_light_convert
// through the table.
void pwrf_light_init() { pwrf_graphic_convert[PWRF_LIGHT_CMD] = text_light_convert; }
