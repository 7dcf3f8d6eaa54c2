// pwrfdump_f / pwrfdump_d FILE: opens a design file with the readers of one real type,
// runs the first pass and the geometry pass with a receiver for every placement kind, and
// prints one line per placement call, then the number of calls per kind and the number of
// elements placed per element type. A test tool; not installed.
//
// A line: <type> <kind> #<element> level=<l> color=<c> weight=<w> style=<s> ref=<r>,
// then the values passed. <type> is the element type being handled and <element> the
// pass's element number. Coordinates are printed in working (master) units of the master
// file: x' = (x + global origin) / (uor_per_sub * sub_per_master), a unit count below 1
// counting as 1. Lengths (radii, text sizes) are divided by the same factor without the
// origin; directions, angles, knots and weights are printed as passed.
//
// With an option it prints something else instead:
//   --views          each view of the master (from the view file, else the design header):
//                    view "<name>" eye=(x,y,z) target=(x,y,z) up=[x,y,z] window=WxH persp=0|1
//   --lights         the lights the renderers take, after the first pass and the geometry
//                    pass (view-file lights, light cells and light commands of every
//                    file of the chain, those on a level that is off left out, a sun
//                    light first when the scout view has a sun vector):
//                    light ref=<file> "<name>" at=(x,y,z) dir=[x,y,z] rgb=[r,g,b]
//                    radius=<r> cone=<angle> level=<l> type=0x<flags>
//                    (at=- for a directional light, which has no place)
//   --tweens S E     one interpolated view per frame of the key views in frames S..E, as
//                    tween <frame> eye=... (same fields as --views)
//   --rewrite        reads the view file and writes it back
//   --range          the placement lines, then the master's range after both passes as
//                    range (x,y,z) (x,y,z), in working units like the placement lines
// Points of views and lights are printed in design-file coordinates (origin added).
// DXF and DWG drawings have no design header, and their values print in positional units
// (1,000,000 per drawing unit) rather than in the drawing units their master unit counts.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "mater/mater.h"
#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf_int.h"

namespace {

std::map<std::string, long> calls;             // placement calls per kind
std::map<int, std::set<long>> placed_elements;  // element numbers placed, per type
bool quiet = false;                             // placement calls are not printed

double unit_factor() {
  double s = 1, u = 1;
  if (pwrf_master && !pwrf_converting_dxf && !pwrf_converting_dwg) {
    if (pwrf_master->sub_per_master > 0) s = pwrf_master->sub_per_master;
    if (pwrf_master->uor_per_sub > 0) u = pwrf_master->uor_per_sub;
  }
  return s * u;
}

std::string num(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.15g", v);
  return b;
}

std::string point(const real* p) {
  const double origin[3] = {(double)pwrfX0, (double)pwrfY0, (double)pwrfZ0};
  double k = unit_factor();
  std::string s = "(";
  for (int i = 0; i < 3; i++) s += (i ? "," : "") + num(((double)p[i] + origin[i]) / k);
  return s + ")";
}

std::string length(real v) { return num((double)v / unit_factor()); }

std::string vec(const real* v, int n = 3) {
  std::string s = "[";
  for (int i = 0; i < n; i++) s += (i ? "," : "") + num((double)v[i]);
  return s + "]";
}

std::string points(int count, const pwrf_point* p) {
  std::string s = "n=" + std::to_string(count);
  for (int i = 0; p && i < count; i++) s += " " + point(p[i]);
  return s;
}

// A geometry buffer: each entry by its code.
std::string coded(int count, const pwrf_point* p, const char* codes) {
  std::string s = "n=" + std::to_string(count);
  for (int i = 0; p && i < count; i++) {
    char c = codes ? codes[i] : 'p';
    s += std::string(" ") + c;
    if (c == 'p' || c == 'o')
      s += point(p[i]);
    else if (c == 's')
      s += "[" + length(p[i][0]) + "," + length(p[i][1]) + "," + num(p[i][2]) + "]";
    else
      s += vec(p[i]);
  }
  return s;
}

// An unpacked arc: centre, first axis, second axis, two radii, start, sweep.
std::string arc13(const real* a) {
  return "c=" + point(a) + " x=" + vec(a + 3) + " y=" + vec(a + 6) + " r=" + length(a[9]) +
         "," + length(a[10]) + " start=" + num(a[11]) + " sweep=" + num(a[12]);
}

void line(const char* kind, int level, int color, int symb, int ref, const std::string& rest) {
  if (quiet) return;
  calls[kind]++;
  placed_elements[pwrf_current_type].insert(pwrf_element_number);
  std::printf("%d %s #%ld level=%d color=%d weight=%d style=%d ref=%d %s\n", pwrf_current_type,
              kind, pwrf_element_number, level, color, (symb >> 3) & 0x1F, symb & 7, ref,
              rest.c_str());
}

#define HEAD_ARGS int level, int color, int32_t, int32_t
#define TAIL_ARGS const uint16_t*, int ref, int symb

void on_lstring(HEAD_ARGS, int count, const pwrf_point* p, TAIL_ARGS) {
  line("lstring", level, color, symb, ref, points(count, p));
}

void on_shape(HEAD_ARGS, int count, const pwrf_point* p, int closure, TAIL_ARGS) {
  line("shape", level, color, symb, ref, points(count, p) + " closure=" + std::to_string(closure));
}

void on_ellipse(HEAD_ARGS, const real c[3], const real x[3], const real y[3], real a, real b,
                int closure, TAIL_ARGS) {
  line("ellipse", level, color, symb, ref,
       "c=" + point(c) + " x=" + vec(x) + " y=" + vec(y) + " r=" + length(a) + "," + length(b) +
           " closure=" + std::to_string(closure));
}

void on_arc(HEAD_ARGS, const real c[3], const real x[3], const real y[3], real a, real b,
            real start, real sweep, TAIL_ARGS) {
  line("arc", level, color, symb, ref,
       "c=" + point(c) + " x=" + vec(x) + " y=" + vec(y) + " r=" + length(a) + "," + length(b) +
           " start=" + num(start) + " sweep=" + num(sweep));
}

void on_text(HEAD_ARGS, const real o[3], const real x[3], const real y[3], real w, real h,
             int count, const char* chars, int font, TAIL_ARGS) {
  std::string text;
  for (int i = 0; chars && i < count; i++) {
    unsigned char ch = (unsigned char)chars[i];
    if (ch >= 32 && ch < 127 && ch != '"' && ch != '\\') {
      text += (char)ch;
    } else {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02x", ch);
      text += b;
    }
  }
  line("text", level, color, symb, ref,
       "o=" + point(o) + " x=" + vec(x) + " y=" + vec(y) + " w=" + length(w) + " h=" +
           length(h) + " font=" + std::to_string(font) + " n=" + std::to_string(count) +
           " \"" + text + "\"");
}

void on_bsurf(HEAD_ARGS, int uorder, int vorder, int upoles, int vrows, const pwrf_point* poles,
              const real*, const real*, const real* weights, int nbound,
              const real* bound, int uclosed, int vclosed, int solid, TAIL_ARGS) {
  std::string s = "order=" + std::to_string(uorder) + "," + std::to_string(vorder) +
                  " poles=" + std::to_string(upoles) + "x" + std::to_string(vrows) +
                  " closed=" + std::to_string(uclosed) + "," + std::to_string(vclosed) +
                  " solid=" + std::to_string(solid) + " bound=" + std::to_string(nbound);
  long npoles = (long)upoles * vrows;
  for (long i = 0; poles && i < npoles; i++) s += " " + point(poles[i]);
  // The knot vectors carry no count of their own here, so they are not printed.
  if (weights) s += " weights=" + vec(weights, (int)npoles);
  if (bound && nbound > 0) s += " boundary=" + vec(bound, 2 * nbound);
  line("bsurf", level, color, symb, ref, s);
}

void on_facet(HEAD_ARGS, int count, const pwrf_point* p, const pwrf_point* normals,
              const real*, const real*, int ref, int symb) {
  std::string s = points(count, p);
  for (int i = 0; normals && i < count; i++) s += " n" + vec(normals[i]);
  line("facet", level, color, symb, ref, s);
}

void on_light(HEAD_ARGS, const PWRF_LIGHT*) { line("light", level, color, 0, 0, ""); }

void on_control(HEAD_ARGS, const char* name, const real p[3]) {
  line("control", level, color, 0, 0,
       std::string("name=") + (name ? name : "") + " " + (p ? point(p) : ""));
}

void on_cshape(HEAD_ARGS, int count, const pwrf_point* p, const char* codes, int closure,
               TAIL_ARGS) {
  line("cshape", level, color, symb, ref,
       coded(count, p, codes) + " closure=" + std::to_string(closure));
}

void on_csurf(HEAD_ARGS, int count1, const pwrf_point* p1, const char* codes1, int count2,
              const pwrf_point* p2, const char* codes2, int closure, TAIL_ARGS) {
  line("csurf", level, color, symb, ref,
       "first " + coded(count1, p1, codes1) + " second " + coded(count2, p2, codes2) +
           " closure=" + std::to_string(closure));
}

void on_proj_arc(HEAD_ARGS, const real a1[13], const real a2[13], int closure, TAIL_ARGS) {
  line("proj_arc", level, color, symb, ref,
       "first " + arc13(a1) + " second " + arc13(a2) + " closure=" + std::to_string(closure));
}

void on_rev_arc(HEAD_ARGS, const real a[13], const real axis[13], int closure, TAIL_ARGS) {
  line("rev_arc", level, color, symb, ref,
       "arc " + arc13(a) + " axis " + arc13(axis) + " closure=" + std::to_string(closure));
}

void on_rev_line(HEAD_ARGS, const real seg[6], const real axis[13], int closure, TAIL_ARGS) {
  line("rev_line", level, color, symb, ref,
       "seg " + point(seg) + " " + point(seg + 3) + " axis " + arc13(axis) +
           " closure=" + std::to_string(closure));
}

void on_bspline(int ref, int level, int symb, int32_t, int order, int nknots, const real* knots,
                int npoles, const pwrf_point* poles, const real* weights, int closed) {
  std::string s = "order=" + std::to_string(order) + " closed=" + std::to_string(closed) + " " +
                  points(npoles, poles);
  if (knots) s += " knots=" + vec(knots, nknots);
  if (weights) s += " weights=" + vec(weights, npoles);
  line("bspline", level, (symb >> 8) & 0xFF, symb, ref, s);
}

void register_all() {
  rdpwrf_lstring(on_lstring);
  rdpwrf_shape(on_shape);
  rdpwrf_ellipse(on_ellipse);
  rdpwrf_arc(on_arc);
  rdpwrf_text(on_text);
  rdpwrf_bsurf(on_bsurf);
  rdpwrf_facet(on_facet);
  rdpwrf_light(on_light);
  rdpwrf_control(on_control);
  rdpwrf_cshape(on_cshape);
  rdpwrf_csurf(on_csurf);
  rdpwrf_proj_arc(on_proj_arc);
  rdpwrf_rev_arc(on_rev_arc);
  rdpwrf_rev_line(on_rev_line);
  rdpwrf_bspline(on_bspline);
}

std::string design_point(const real* p) {
  const double origin[3] = {(double)pwrfX0, (double)pwrfY0, (double)pwrfZ0};
  std::string s = "(";
  for (int i = 0; i < 3; i++) s += (i ? "," : "") + num((double)p[i] + origin[i]);
  return s + ")";
}

std::string camera(const PWRF_VIEW* v) {
  return "eye=" + design_point(v->eye_point) + " target=" + design_point(v->target_point) +
         " up=" + vec(v->up_vector) + " window=" + std::to_string(v->x_pixels) + "x" +
         std::to_string(v->y_pixels) + " persp=" + std::to_string(v->flags & 1);
}

// The design header's view is loaded by the first pass, which ends the program when the
// views of a view file have no "$scout"; it runs only when it can do neither.
void first_pass_if_safe(PWRF_FILE* master) {
  PWRF_VIEW* scout = nullptr;
  pwrf_view_search(master->views, "$scout", &scout);
  if (master->views && !scout) return;
  real rotation[9], eye[3], eye_pixels[3], sun[3], ambient = 0, fog = 0;
  int32_t width = 0, height = 0, background = 0;
  pwrf_pass1(master, rotation, eye, eye_pixels, &width, &height, sun, &ambient, &fog,
             &background);
}

int dump_views(PWRF_FILE* master) {
  if (!master->views) first_pass_if_safe(master);
  for (const PWRF_VIEW* v = master->views; v; v = v->next)
    std::printf("view \"%s\" %s\n", v->name, camera(v).c_str());
  return 0;
}

// The renderers read the drawing with both passes and then copy the lights in force for
// the scout view: lights of light cells and light commands are gathered by the geometry
// pass, and the first pass alone leaves them out of the file's list.
int dump_lights(PWRF_FILE* master) {
  quiet = true;
  first_pass_if_safe(master);
  pwrf_load_geometry(master);
  PWRF_VIEW* scout = nullptr;
  pwrf_view_search(master->views, "$scout", &scout);
  PWRF_LIGHT* lights = copy_light_list(master, scout);
  for (const PWRF_LIGHT* l = lights; l; l = l->next)
    std::printf("light ref=%d \"%s\" at=%s dir=%s rgb=%s radius=%s cone=%s level=%d "
                "type=0x%x\n",
                l->source ? l->source->ref : l->ref, l->name,
                (l->type_flags & PWRF_LT_VECTOR) ? "-" : design_point(l->location).c_str(),
                vec(l->direction).c_str(),
                ("[" + num(l->red) + "," + num(l->green) + "," + num(l->blue) + "]").c_str(),
                num(l->radius).c_str(), num(l->cone_angle).c_str(), l->level,
                (unsigned)l->type_flags);
  pwrf_free_lights(&lights);
  return 0;
}

int dump_tweens(PWRF_FILE* master, int first, int last) {
  pwrf_tween_init(master, first, last);
  int frames = 0;
  PWRF_VIEW* v = nullptr;
  for (pwrf_view_next_tween(&v); v; pwrf_view_next_tween(&v), frames++)
    std::printf("tween %d %s\n", (int)v->frame, camera(v).c_str());
  if (frames == 0) {
    std::fprintf(stderr, "pwrfdump: no key views to interpolate in frames %d to %d\n", first,
                 last);
    return 1;
  }
  return 0;
}

bool frame_number(const char* text, int* out) {
  const char* end = text + std::strlen(text);
  auto r = std::from_chars(text, end, *out);
  return r.ec == std::errc() && r.ptr == end && r.ptr != text;
}

int usage(const char* self) {
  std::fprintf(stderr,
               "usage: %s [--views | --lights | --tweens START END | --rewrite | --range] "
               "FILE\n",
               self);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* self = argc > 0 ? argv[0] : "pwrfdump";
  std::string mode;
  int first = 0, last = 0;
  int arg = 1;
  if (argc > 1 && argv[1][0] == '-' && argv[1][1] == '-') {
    mode = argv[1];
    arg = 2;
    if (mode == "--tweens") {
      if (argc < 4 || !frame_number(argv[2], &first) || !frame_number(argv[3], &last))
        return usage(self);
      arg = 4;
    } else if (mode != "--views" && mode != "--lights" && mode != "--rewrite" &&
               mode != "--range") {
      return usage(self);
    }
  }
  if (argc - arg != 1) return usage(self);
  const char* file = argv[arg];
  register_all();
  PWRF_FILE* master = nullptr;
  if (!pwrf_open(&master, file) || !master) {
    std::fprintf(stderr, "pwrfdump: cannot read %s\n", file);
    return 1;
  }
  if (mode == "--views") return dump_views(master);
  if (mode == "--lights") return dump_lights(master);
  if (mode == "--tweens") return dump_tweens(master, first, last);
  if (mode == "--rewrite") {
    pwrf_afile_write(master);
    return 0;
  }
  real rotation[9], eye[3], eye_pixels[3], sun[3], ambient = 0, fog = 0;
  int32_t width = 0, height = 0, background = 0;
  pwrf_pass1(master, rotation, eye, eye_pixels, &width, &height, sun, &ambient, &fog,
             &background);
  pwrf_load_geometry(master);
  if (mode == "--range") {
    real lo[3], hi[3];
    pwrf_get_range(master, lo, hi);
    std::printf("range %s %s\n", point(lo).c_str(), point(hi).c_str());
    return 0;
  }

  for (const auto& [kind, n] : calls) std::printf("elements: %ld %s\n", n, kind.c_str());
  for (const auto& [type, numbers] : placed_elements)
    std::printf("type %d: %zu\n", type, numbers.size());
  return 0;
}

// ---- Program hooks ----

int qz_printf_ui(int level, const char* text) {
  std::fprintf(stderr, "%d: %s", level, text);
  return 0;
}

void tag_init(const char*, PWRF_FILE*, const uint16_t*) {}
void tag_clear() {}
int yes_no_box(const char*, const char*, const char*) { return 0; }
int edit_search_path(const char*, const char*) { return 0; }
