// Scene builders: a camera from a target, a direction and a width; colour tables; light
// cells; and the example and facet scenes. Coordinates are positional units, 10000 to
// the metre with the writer's default working units (10 mm to the metre, 1000 units to
// the millimetre).
#include "tests/support/scenegen/scenes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <functional>

namespace scenegen {

namespace {

using dgnwrite::Pt;
using dgnwrite::Symb;
using dgnwrite::Words;

constexpr double kPi = 3.14159265358979323846;
constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

struct Vec {
  double x, y, z;
};

Vec unit(Vec v) {
  const double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / n, v.y / n, v.z / n};
}

Vec cross(Vec a, Vec b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// p + s * v
Vec along(Vec p, double s, Vec v) { return {p.x + s * v.x, p.y + s * v.y, p.z + s * v.z}; }

int32_t round32(double v) { return (int32_t)std::lround(v); }

// The design header's first view as a camera looking at `target` from the direction
// `toward_eye`, with z up, showing `width` units across the image at the target. The
// renderers put the target at the middle of the view volume, the eye at 2368 / conversion
// units in front of it along the view's z row, and draw the target plane at `conversion`
// pixels per unit.
dgnwrite::View camera(Vec target, Vec toward_eye, double width) {
  const Vec z = unit(toward_eye);
  const Vec x = unit(cross({0, 0, 1}, z));
  const Vec y = cross(z, x);
  dgnwrite::View v;
  v.displayed = true;
  const double rows[9] = {x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z};
  std::memcpy(v.rotation, rows, sizeof rows);
  const double extent[3] = {width, width * kViewHeight / kViewWidth, width};
  v.extent = {round32(extent[0]), round32(extent[1]), round32(extent[2])};
  // origin + half the extent turned into the world is the target
  auto corner = [&](double t, int axis) {
    double half = 0;
    for (int row = 0; row < 3; ++row) half += rows[3 * row + axis] * extent[row] / 2;
    return round32(t - half);
  };
  v.origin = {corner(target.x, 0), corner(target.y, 1), corner(target.z, 2)};
  v.conversion = kViewWidth / width;
  return v;
}

// Colour table: `background` first, then the element colours 0, 1, 2, ... The readers
// apply a display gamma, so the values written are lighter than the colours rendered.
Words colours(const uint8_t background[3], const std::vector<std::array<uint8_t, 3>>& table) {
  uint8_t rgb[256][3] = {};
  std::memcpy(rgb[0], background, 3);
  for (size_t i = 0; i < table.size() && i < 255; ++i) std::memcpy(rgb[i + 1], table[i].data(), 3);
  return dgnwrite::color_table(rgb);
}

// The colour table of the generated scenes: six colours after the background.
Words six_colours(const uint8_t background[3]) {
  return colours(background, {{{230, 120, 100}},
                              {{130, 200, 120}},
                              {{120, 150, 230}},
                              {{230, 210, 110}},
                              {{200, 130, 220}},
                              {{120, 215, 215}}});
}

Symb on(int level, int colour = 0) {
  Symb s;
  s.level = level;
  s.color = colour;
  return s;
}

Symb part_of_cell(Symb s) {
  s.complex = true;
  return s;
}

// A light cell (PNTLT, DISTLT or SPOTLT) at `at`: its header, then one text component
// per setting and, for a directed light, a line along which the light travels.
void add_light(std::vector<Words>& out, const char* kind, Pt at,
               const std::vector<std::string>& settings, const Pt* direction = nullptr) {
  const Symb part = part_of_cell(on(1));
  std::vector<Words> comps;
  for (const std::string& text : settings)
    comps.push_back(dgnwrite::text(part, 0, 1000, 1000, kIdentity, at, text));
  if (direction)
    comps.push_back(
        dgnwrite::line(part, at, {at.x + direction->x, at.y + direction->y, at.z + direction->z}));
  out.push_back(dgnwrite::cell_header_at(on(1), kind, at, comps));
  out.insert(out.end(), comps.begin(), comps.end());
}

// A closed four-sided shape; corners counter-clockwise seen from the side it faces.
Words quad(const Symb& s, Pt a, Pt b, Pt c, Pt d) { return dgnwrite::shape(s, {a, b, c, d, a}); }

// Five faces of a box (no bottom), each facing out.
void add_box(std::vector<Words>& out, const Symb& s, Pt lo, Pt hi) {
  const int32_t x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
  out.push_back(quad(s, {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}));  // top
  out.push_back(quad(s, {x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}));  // south
  out.push_back(quad(s, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}));  // east
  out.push_back(quad(s, {x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}));  // north
  out.push_back(quad(s, {x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}));  // west
}

// A vertical panel in the plane y, facing south, with a rectangular window: an unnamed
// cell whose first shape is the outline and whose second, flagged as a hole, the window.
void add_panel(std::vector<Words>& out, int colour, int32_t y, int32_t x0, int32_t x1, int32_t z0,
               int32_t z1, int32_t wx0, int32_t wx1, int32_t wz0, int32_t wz1) {
  const Symb outline = part_of_cell(on(3, colour));
  Symb hole = outline;
  hole.props = 0x8000;
  std::vector<Words> comps = {
      quad(outline, {x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}),
      quad(hole, {wx0, y, wz0}, {wx1, y, wz0}, {wx1, y, wz1}, {wx0, y, wz1}),
  };
  Symb group = on(3, colour);
  group.props = 0x8000;  // an unnamed cell grouping a region with its holes
  out.push_back(dgnwrite::cell_header(group, "", comps));
  out.insert(out.end(), comps.begin(), comps.end());
}

}  // namespace

bool Scene::save(const std::string& path) const {
  return dgnwrite::save_design(path, elements, header);
}

Scene example_scene() {
  constexpr int32_t kMetre = 10000;
  constexpr int32_t kLift = 100;  // objects stand 1 cm above the floor: nothing touches it
  enum { kFloor, kBox, kPanel, kCone };
  Scene scene;
  scene.header.views[0] =
      camera({5.0 * kMetre, 5.2 * kMetre, 0.6 * kMetre}, {0.55, -1.0, 0.75}, 14.0 * kMetre);
  const uint8_t background[3] = {96, 118, 160};
  auto& e = scene.elements;
  e.push_back(colours(background,
                      {{{205, 200, 185}}, {{225, 95, 75}}, {{120, 160, 225}}, {{240, 205, 90}}}));
  add_light(e, "PNTLT", {25000, 5000, 70000},
            {"On: Y", "Red: 1", "Green: 1", "Blue: 1", "Intensity: 1", "Shadow: N"});

  // The floor reaches past the panel, so that it shows through the window.
  const Symb floor = on(1, kFloor);
  e.push_back(quad(floor, {0, 0, 0}, {10 * kMetre, 0, 0}, {10 * kMetre, 12 * kMetre, 0},
                   {0, 12 * kMetre, 0}));
  add_box(e, on(2, kBox), {15000, 45000, kLift}, {45000, 75000, 30000 + kLift});
  add_panel(e, kPanel, 88000, 55000, 95000, kLift, 35000, 66000, 84000, 12000, 26000);
  e.push_back(dgnwrite::cone(on(4, kCone), kIdentity, {75000, 30000, kLift}, 9000,
                             {75000, 30000, 26000}, 1500));
  return scene;
}

Scene facet_scene(int facets) {
  facets = std::max(facets, 1);
  constexpr double kSide = 1000000.0;  // 100 m square
  constexpr double kHill = 60000.0;    // height of the rolling surface
  const int columns = (int)std::ceil(std::sqrt((double)facets));
  const double cell = kSide / columns;
  const double margin = cell * 0.08;
  auto height = [&](double x, double y) {
    return kHill * std::sin(2 * kPi * x / (kSide / 3)) * std::cos(2 * kPi * y / (kSide / 2.5));
  };
  auto point = [&](double x, double y) {
    return Pt{round32(x), round32(y), round32(height(x, y))};
  };

  Scene scene;
  scene.header.views[0] = camera({kSide / 2, kSide / 2, 0}, {0.5, -0.9, 1.1}, kSide * 1.15);
  const uint8_t background[3] = {70, 80, 110};
  auto& e = scene.elements;
  e.reserve((size_t)facets + 8);
  e.push_back(six_colours(background));
  const Pt down = {2000, 3000, -8000};
  add_light(e, "DISTLT", {0, 0, 200000}, {"On: Y", "Red: 1", "Green: 1", "Blue: 1"}, &down);
  for (int i = 0; i < facets; ++i) {
    const int row = i / columns, column = i % columns;
    const double x0 = column * cell + margin, x1 = (column + 1) * cell - margin;
    const double y0 = row * cell + margin, y1 = (row + 1) * cell - margin;
    const Pt a = point(x0, y0), b = point(x1, y0), c = point((x0 + x1) / 2, y1);
    e.push_back(dgnwrite::shape(on(1, (row * 7 + column * 3) % 6), {a, b, c, a}));
  }
  return scene;
}

Scene coplanar_scene() {
  constexpr double kSide = 100000.0;  // 10 m square
  constexpr int kSquares = 16;
  Scene scene;
  scene.header.views[0] = camera({kSide / 2, kSide / 2, 0}, {0.35, -0.5, 1.0}, kSide * 2.2);
  const uint8_t background[3] = {40, 40, 60};
  auto& e = scene.elements;
  e.push_back(six_colours(background));
  const Pt down = {1000, 2000, -8000};
  add_light(e, "DISTLT", {0, 0, 200000}, {"On: Y", "Red: 1", "Green: 1", "Blue: 1"}, &down);
  // Each square twice in a row, in another colour, all in one plane per level: every
  // sample of a square ties in depth with its twin and with the squares it overlaps.
  for (int level : {1, 2}) {
    const int32_t z = level == 1 ? 0 : 8000;
    for (int i = 0; i < kSquares; ++i) {
      const double x0 = (i % 4) * kSide / 5, y0 = (i / 4) * kSide / 5;
      const double size = kSide / 4 + (i % 5) * kSide / 40;
      const Pt a = {round32(x0), round32(y0), z}, b = {round32(x0 + size), round32(y0), z},
               c = {round32(x0 + size), round32(y0 + size), z}, d = {round32(x0), round32(y0 + size), z};
      for (int twin = 0; twin < 2; ++twin)
        e.push_back(dgnwrite::shape(on(level, (i + twin) % 6), {a, b, c, d, a}));
    }
  }
  return scene;
}

Scene spot_square_scene(int cone_angle, int delta_angle, int32_t height) {
  Scene scene = lit_square_scene({0, 0, -1});
  auto& e = scene.elements;
  e.resize(1);  // the colour table: the spot light replaces the distant one
  const int32_t n = kSquareSide;
  const Pt down = {0, 0, -height};
  add_light(e, "SPOTLT", {n / 2, n / 2, height},
            {"On: Y", "Red: 1", "Green: 1", "Blue: 1",
             "Cone Angle: " + std::to_string(cone_angle),
             "Delta Angle: " + std::to_string(delta_angle)},
            &down);
  e.push_back(quad(on(1, 0), {0, 0, 0}, {n, 0, 0}, {n, n, 0}, {0, n, 0}));
  return scene;
}

Scene shadow_square_scene() {
  Scene scene = lit_square_scene({0, 0, -1});
  auto& e = scene.elements;
  e.resize(1);  // the colour table: a light that casts shadows replaces the distant one
  const Pt travel = {0, -8000, -8000};
  add_light(e, "DISTLT", {0, 0, 200000},
            {"On: Y", "Red: 1", "Green: 1", "Blue: 1", "Shadow: Y"}, &travel);
  const int32_t n = kSquareSide;
  e.push_back(quad(on(1, 0), {0, 0, 0}, {n, 0, 0}, {n, n, 0}, {0, n, 0}));
  add_box(e, on(2, 1), {40000, 55000, 15000}, {60000, 80000, 25000});
  return scene;
}

Scene mirror_square_scene() {
  Scene scene = lit_square_scene({0, 0, 8000});
  const int32_t n = kSquareSide;
  scene.elements.push_back(quad(on(2, 1), {94 * n / 100, 46 * n / 100, 60 * n / 100},
                                {102 * n / 100, 46 * n / 100, 60 * n / 100},
                                {102 * n / 100, 54 * n / 100, 60 * n / 100},
                                {94 * n / 100, 54 * n / 100, 60 * n / 100}));
  return scene;
}

Scene pane_square_scene() {
  Scene scene = lit_square_scene({0, 0, -1});
  auto& e = scene.elements;
  e.resize(1);  // the colour table: a light that casts shadows replaces the distant one
  const Pt down = {0, 0, -8000};
  add_light(e, "DISTLT", {0, 0, 200000},
            {"On: Y", "Red: 1", "Green: 1", "Blue: 1", "Shadow: Y"}, &down);
  const int32_t n = kSquareSide;
  e.push_back(quad(on(1, 0), {0, 0, 0}, {n, 0, 0}, {n, n, 0}, {0, n, 0}));
  const int32_t lo = -n / 5, hi = n + n / 5, z = 3 * n / 10;
  e.push_back(quad(on(2, 1), {lo, lo, z}, {hi, lo, z}, {hi, hi, z}, {lo, hi, z}));
  return scene;
}

Scene lit_square_scene(dgnwrite::Pt light) {
  constexpr double kSide = kSquareSide;
  Scene scene;
  // Straight down, tipped a thousandth so that the camera's x axis is defined.
  scene.header.views[0] = camera({kSide / 2, kSide / 2, 0}, {0, -0.001, 1}, kSide * 1.5);
  const uint8_t background[3] = {0, 0, 0};
  auto& e = scene.elements;
  e.push_back(six_colours(background));
  add_light(e, "DISTLT", {0, 0, 200000}, {"On: Y", "Red: 1", "Green: 1", "Blue: 1"}, &light);
  const int32_t n = kSquareSide;
  e.push_back(quad(on(1, 0), {0, 0, 0}, {n, 0, 0}, {n, n, 0}, {0, n, 0}));
  return scene;
}

namespace {

// Outline first, then the holes; closing points left out.
struct Region {
  int colour;
  std::vector<std::vector<Pt>> loops;
};

const std::vector<Region>& hole_regions() {
  static const std::vector<Region> regions = {
      {0,
       {{{0, 0, 0}, {60000, 0, 0}, {60000, 60000, 0}, {0, 60000, 0}},
        {{10000, 10000, 0}, {25000, 10000, 0}, {25000, 25000, 0}, {10000, 25000, 0}},
        {{35000, 30000, 0}, {52000, 35000, 0}, {40000, 52000, 0}}}},
      {2,
       {{{70000, 0, 0}, {130000, 0, 0}, {130000, 25000, 0}, {95000, 25000, 0},
         {95000, 60000, 0}, {70000, 60000, 0}},
        {{76000, 30000, 0}, {89000, 30000, 0}, {89000, 52000, 0}, {76000, 52000, 0}},
        {{100000, 6000, 0}, {124000, 6000, 0}, {124000, 18000, 0}, {100000, 18000, 0}}}},
  };
  return regions;
}

constexpr Vec kHolesTarget = {65000, 30000, 0};
constexpr Vec kHolesTowardEye = {0.3, -0.6, 1.0};
constexpr double kHolesWidth = 170000;

// The POV-Ray twins are written in metres. POV-Ray takes an object whose bounding box
// holds more than 2e10 cubic units for an unbounded one and tests every ray against it:
// in positional units a sphere 1.4 m across is already one, and ten thousand of them made
// every ray test every sphere.
constexpr double kPovUnit = 10000;  // positional units to the metre

// A direction, z up to POV-Ray's y up (and its left-handed axes).
std::string pov_vector(Vec v) {
  char text[96];
  std::snprintf(text, sizeof text, "<%.17g,%.17g,%.17g>", v.x, v.z, v.y);
  return text;
}

// A point, in metres.
std::string pov_point(Vec p) { return pov_vector({p.x / kPovUnit, p.y / kPovUnit, p.z / kPovUnit}); }

// A length, in metres.
std::string pov_length(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v / kPovUnit);
  return text;
}

// The start of the scenes compared with POV-Ray: the view, the colour table on a black
// background and one distant light from above.
Scene black_scene(Vec target, Vec toward_eye, double width) {
  Scene scene;
  scene.header.views[0] = camera(target, toward_eye, width);
  const uint8_t background[3] = {0, 0, 0};
  scene.elements.push_back(six_colours(background));
  const Pt down = {1000, 2000, -8000};
  add_light(scene.elements, "DISTLT", {0, 0, 200000},
            {"On: Y", "Red: 1", "Green: 1", "Blue: 1"}, &down);
  return scene;
}

}  // namespace

Scene holes_scene() {
  Scene scene = black_scene(kHolesTarget, kHolesTowardEye, kHolesWidth);
  auto& e = scene.elements;
  for (const Region& region : hole_regions()) {
    std::vector<Words> comps;
    for (size_t i = 0; i < region.loops.size(); ++i) {
      Symb s = part_of_cell(on(1, region.colour));
      if (i > 0) s.props = 0x8000;  // a hole
      std::vector<Pt> closed = region.loops[i];
      closed.push_back(closed.front());
      comps.push_back(dgnwrite::shape(s, closed));
    }
    Symb group = on(1, region.colour);
    group.props = 0x8000;  // an unnamed cell grouping a region with its holes
    e.push_back(dgnwrite::cell_header(group, "", comps));
    e.insert(e.end(), comps.begin(), comps.end());
  }
  return scene;
}

namespace {

// POV-Ray's version line, the camera of the renderers' view of `camera(target,
// toward_eye, view_width)` for an image of width x height, a light at the eye and a
// black background. The view puts the eye 2 view widths in front of the target
// (2368 / conversion units) and shows the view's width at a focal length of 2 widths.
std::string pov_camera(Vec target, Vec toward_eye, double view_width, int width, int height) {
  const Vec z = unit(toward_eye);
  const Vec x = unit(cross({0, 0, 1}, z));
  const Vec up = cross(z, x);
  const Vec eye = {target.x + z.x * 2 * view_width, target.y + z.y * 2 * view_width,
                   target.z + z.z * 2 * view_width};
  char text[512];
  std::snprintf(text, sizeof text,
                "#version 3.7;\nglobal_settings { assumed_gamma 1.0 }\n"
                "camera { perspective location %s look_at %s sky %s\n"
                "  right x*%.17g up y angle %.17g }\n"
                "light_source { %s color rgb 1 }\nbackground { color rgb 0 }\n",
                pov_point(eye).c_str(), pov_point(target).c_str(), pov_vector(up).c_str(),
                (double)width / height, 2 * std::atan(0.25) * 180 / kPi, pov_point(eye).c_str());
  return text;
}

}  // namespace

std::string holes_pov(int width, int height) {
  std::string out = pov_camera(kHolesTarget, kHolesTowardEye, kHolesWidth, width, height);
  for (const Region& region : hole_regions()) {
    size_t count = 0;
    for (const auto& loop : region.loops) count += loop.size() + 1;
    out += "polygon { " + std::to_string(count);
    for (const auto& loop : region.loops)
      for (size_t i = 0; i <= loop.size(); ++i) {
        const Pt& p = loop[i % loop.size()];
        out += ",\n  " + pov_point({(double)p.x, (double)p.y, (double)p.z});
      }
    out += "\n  pigment { color rgb 1 } finish { ambient 0.2 diffuse 0.8 } }\n";
  }
  return out;
}

namespace {

// The finish of the primitives of the coverage scenes.
constexpr const char* kPovSurface = "pigment { color rgb 1 } finish { ambient 0.2 diffuse 0.8 }";

// A frame about an axis: u and v across it, w along it (u x v = w). A vertical axis has
// u = x and v = y.
struct Frame {
  Vec u, v, w;
};

Frame axis_frame(Vec axis) {
  const Vec w = unit(axis);
  const Vec u = unit(cross({0, 1, 0}, w));
  return {u, cross(w, u), w};
}

constexpr Frame kUpright = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// Orientation of an element whose own x and y axes are `x` and `y`: the columns x, y and
// x cross y, row by row.
std::array<double, 9> orientation(Vec x, Vec y) {
  const Vec n = cross(x, y);
  return {x.x, y.x, n.x, x.y, y.y, n.y, x.z, y.z, n.z};
}

// POV-Ray's torus lies about its own y axis: the matrix that takes its x, y and z to
// f.u, f.w and f.v (in POV-Ray's axes).
std::string pov_torus_frame(const Frame& f) {
  auto pov = [](Vec v) { return Vec{v.x, v.z, v.y}; };
  const Vec u = pov(f.u), v = pov(f.v), w = pov(f.w);
  char text[256];
  std::snprintf(text, sizeof text,
                "matrix <%.17g,%.17g,%.17g, %.17g,%.17g,%.17g, %.17g,%.17g,%.17g, 0,0,0>", u.x,
                u.y, u.z, w.x, w.y, w.z, v.x, v.y, v.z);
  return text;
}

dgnwrite::DPt dpt(Vec p) { return {p.x, p.y, p.z}; }
Pt pt(Vec p) { return {round32(p.x), round32(p.y), round32(p.z)}; }

// POV-Ray's clip of a revolution turned three quarters of a turn from f.u toward f.v about
// the axis through `base`: the quarter from -v toward u (u > 0 and v < 0) is open.
std::string pov_without_open_quarter(Vec base, const Frame& f) {
  const Vec m = {base.x / kPovUnit, base.y / kPovUnit, base.z / kPovUnit};
  auto plane = [&](Vec n) {
    char d[32];
    std::snprintf(d, sizeof d, "%.17g", n.x * m.x + n.y * m.y + n.z * m.z);
    return "plane { " + pov_vector(n) + ", " + d + " } ";
  };
  return "\n  clipped_by { intersection { " + plane(along({0, 0, 0}, -1, f.u)) + plane(f.v) +
         "inverse } }";
}

// A surface of revolution about the axis through `base` along f.w, turned `turn` degrees
// from f.u toward f.v: the profile (made with the components' symbology) as both
// boundaries, then one rule circle of the revolution for each (radius, height) of
// `rules`, heights along f.w from `base`.
void add_revolution(std::vector<Words>& out, int colour, Vec base, const Frame& f,
                    const std::function<Words(const Symb&)>& profile, double turn,
                    const std::vector<std::array<double, 2>>& rules) {
  const Symb head = on(1, colour);
  const Symb part = part_of_cell(head);
  Symb rule = part;
  rule.props = 4;  // class: rule line
  std::vector<Words> comps = {profile(part), profile(part)};
  const std::array<double, 9> across = orientation(f.u, f.v);
  for (const auto& [radius, height] : rules)
    comps.push_back(
        dgnwrite::arc(rule, 0, turn, radius, radius, across.data(), dpt(along(base, height, f.w))));
  out.push_back(dgnwrite::surface_header(head, 18, 8, 1, comps));
  out.insert(out.end(), comps.begin(), comps.end());
}

// A circular profile of radius r about the point `major` from the axis (in the plane of
// f.u and f.w, angles from f.u toward f.w), from `start` degrees over `sweep`, turned
// `turn` degrees about the axis; the rule circles pass through the profile's ends.
void add_revolved_circle(std::vector<Words>& out, int colour, Vec base, const Frame& f,
                         double major, double r, double start, double sweep, double turn) {
  const std::array<double, 9> meridian = orientation(f.u, f.w);
  const Vec centre = along(base, major, f.u);
  std::vector<std::array<double, 2>> rules;
  for (double degrees : {start, start + sweep}) {
    const double a = degrees * kPi / 180;
    const double ring = std::max(std::fabs(major + r * std::cos(a)), r / 100);
    rules.push_back({ring, r * std::sin(a)});
  }
  add_revolution(
      out, colour, base, f,
      [&](const Symb& s) {
        return dgnwrite::arc(s, start, sweep, r, r, meridian.data(), dpt(centre));
      },
      turn, rules);
}

// A sphere of the revolution scene about the vertical axis through its centre: the
// profile from `start` degrees (-90 the bottom) sweeping `sweep`, a whole turn.
void add_revolved_arc(std::vector<Words>& out, int colour, Vec c, double r, double start,
                      double sweep) {
  add_revolved_circle(out, colour, c, kUpright, 0, r, start, sweep, 360);
}

// Spheres of the revolution scene: centre, radius, and whether only the lower half (a
// bowl open at the top) is drawn.
struct Ball {
  Vec centre;
  double radius;
  bool bowl;
};

constexpr Ball kBalls[] = {
    {{0, 0, 20000}, 15000, false},
    {{45000, 5000, 15000}, 14000, true},
    {{20000, 40000, 8000}, 8000, false},
};
constexpr Vec kBallsTarget = {22000, 18000, 12000};
constexpr Vec kBallsTowardEye = {0.35, -0.7, 0.6};
constexpr double kBallsWidth = 110000;

}  // namespace

Scene revolution_scene() {
  Scene scene = black_scene(kBallsTarget, kBallsTowardEye, kBallsWidth);
  int colour = 0;
  for (const Ball& b : kBalls)
    add_revolved_arc(scene.elements, colour++, b.centre, b.radius, -90, b.bowl ? 90 : 180);
  return scene;
}

std::string revolution_pov(int width, int height) {
  std::string out = pov_camera(kBallsTarget, kBallsTowardEye, kBallsWidth, width, height);
  for (const Ball& b : kBalls) {
    out += "sphere { " + pov_point(b.centre) + ", " + pov_length(b.radius);
    if (b.bowl)  // the half below the centre; POV-Ray's y is the drawing's z
      out += " clipped_by { plane { y, " + pov_length(b.centre.z) + " } }";
    out += "\n  " + std::string(kPovSurface) + " }\n";
  }
  return out;
}

namespace {

// Tori of the torus scene: a circular profile of radius `minor` whose centre lies `major`
// from the axis through `base` along `axis`, over the profile angles from `start` over
// `sweep` degrees (0 outward, 90 up), turned `turn` degrees about the axis.
struct Ring {
  Vec base, axis;
  double major, minor, start, sweep, turn;
};

constexpr Ring kRings[] = {
    {{0, 8000, 14000}, {0.45, -0.5, 1}, 12000, 3500, 0, 360, 360},  // tilted ring
    {{42000, 10000, 6000}, {0, 0, 1}, 10000, 3000, 0, 360, 180},    // half a turn
    {{14000, 42000, 9000}, {0, 0, 1}, 3000, 7000, 0, 360, 360},     // crosses its axis
    {{52000, 40000, 6000}, {0, 0, 1}, 7000, 4000, -90, 180, 360},   // outer half of a tube
};
constexpr Vec kRingsTarget = {26000, 22000, 8000};
constexpr Vec kRingsTowardEye = {0.3, -0.7, 0.65};
constexpr double kRingsWidth = 115000;

}  // namespace

Scene tori_scene() {
  Scene scene = black_scene(kRingsTarget, kRingsTowardEye, kRingsWidth);
  int colour = 0;
  for (const Ring& r : kRings)
    add_revolved_circle(scene.elements, colour++, r.base, axis_frame(r.axis), r.major, r.minor,
                        r.start, r.sweep, r.turn);
  return scene;
}

std::string tori_pov(int width, int height) {
  std::string out = pov_camera(kRingsTarget, kRingsTowardEye, kRingsWidth, width, height);
  for (const Ring& r : kRings) {
    const Frame f = axis_frame(r.axis);
    out += "torus { " + pov_length(r.major) + ", " + pov_length(r.minor);
    if (r.turn < 360)  // from u toward v: half a turn keeps v >= 0, POV-Ray's z
      out += "\n  clipped_by { plane { -z, 0 } }";
    if (r.sweep < 360)  // the outer half of the tube: outside the cylinder of the major radius
      out += "\n  clipped_by { cylinder { <0, -" + pov_length(2 * r.minor) + ", 0>, <0, " +
             pov_length(2 * r.minor) + ", 0>, " + pov_length(r.major) + " inverse } }";
    out += "\n  " + pov_torus_frame(f) + " translate " + pov_point(r.base) + "\n  " + kPovSurface +
           " }\n";
  }
  return out;
}

namespace {

// Cones of the cone scene: the surface between a circle of radius r0 about `base` and
// one of radius r1 about base + height along `axis`.
//   element     a cone element without end caps (two parallel circles)
//   revolved    a surface of revolution of the line between the two circles' rims,
//               drawn from the top down
//   crossing    a surface of revolution of a line from the base circle's rim through the
//               axis to the far side of the top circle's rim: two cones meeting at a point
// Revolved lines turn `turn` degrees from u toward v; less than a whole turn leaves a
// sector.
struct Taper {
  enum Kind { kElement, kRevolved, kCrossing } kind;
  Vec base, axis;
  double r0, r1, height, turn;
};

constexpr Taper kTapers[] = {
    {Taper::kElement, {0, 6000, 0}, {-0.35, 0.25, 1}, 9000, 3000, 20000, 360},
    {Taper::kRevolved, {40000, 6000, 0}, {0, 0, 1}, 8000, 2500, 18000, 360},
    {Taper::kCrossing, {20000, 38000, 0}, {0, 0, 1}, 4000, 6000, 20000, 360},
    {Taper::kRevolved, {52000, 36000, 0}, {0, 0, 1}, 9000, 4000, 16000, 270},  // open quarter
};
constexpr Vec kTapersTarget = {20000, 20000, 9000};
constexpr Vec kTapersTowardEye = {0.3, -0.7, 0.55};
constexpr double kTapersWidth = 100000;

}  // namespace

Scene cones_scene() {
  Scene scene = black_scene(kTapersTarget, kTapersTowardEye, kTapersWidth);
  int colour = 0;
  for (const Taper& t : kTapers) {
    const Frame f = axis_frame(t.axis);
    const Vec top = along(t.base, t.height, f.w);
    if (t.kind == Taper::kElement) {
      const std::array<double, 9> across = orientation(f.u, f.v);
      scene.elements.push_back(dgnwrite::cone(on(1, colour++), across.data(), dpt(t.base), t.r0,
                                              dpt(top), t.r1, true));
      continue;
    }
    const double far = t.kind == Taper::kCrossing ? -1 : 1;
    const Vec rim0 = along(t.base, t.r0, f.u), rim1 = along(top, far * t.r1, f.u);
    add_revolution(
        scene.elements, colour++, t.base, f,
        [&](const Symb& s) {
          return t.kind == Taper::kCrossing ? dgnwrite::line(s, pt(rim0), pt(rim1))
                                            : dgnwrite::line(s, pt(rim1), pt(rim0));
        },
        t.turn, {{t.r0, 0}, {t.r1, t.height}});
  }
  return scene;
}

std::string cones_pov(int width, int height) {
  std::string out = pov_camera(kTapersTarget, kTapersTowardEye, kTapersWidth, width, height);
  auto cone = [&](Vec a, double ra, Vec b, double rb, const std::string& clip = "") {
    out += "cone { " + pov_point(a) + ", " + pov_length(ra) + ", " + pov_point(b) + ", " +
           pov_length(rb) + " open" + clip + "\n  " + kPovSurface + " }\n";
  };
  for (const Taper& t : kTapers) {
    const Frame f = axis_frame(t.axis);
    const Vec top = along(t.base, t.height, f.w);
    if (t.turn == 270) {
      cone(t.base, t.r0, top, t.r1, pov_without_open_quarter(t.base, f));
      continue;
    }
    if (t.kind != Taper::kCrossing) {
      cone(t.base, t.r0, top, t.r1);
      continue;
    }
    const Vec apex = along(t.base, t.height * t.r0 / (t.r0 + t.r1), f.w);
    cone(t.base, t.r0, apex, 0);
    cone(apex, 0, top, t.r1);
  }
  return out;
}

namespace {

// Flat pieces of the flat scene: the line from `inner` to `outer` out from the axis through
// `base` along `axis`, in the plane across it along `side` x f.u (the rule circles start
// at f.u), turned `turn` degrees from u toward v, drawn inward when `inward` is set. An
// inner radius of 0 reaches the axis (a disc); less than a whole turn leaves a sector. The
// axes lean only toward -y, so f.u is x and the line's ends are whole units: the piece
// stays flat after rounding.
struct Flat {
  Vec base, axis;
  double inner, outer, turn;
  bool inward;
  double side;
};

constexpr Flat kFlats[] = {
    {{0, 4000, 3000}, {0, 0, 1}, 5000, 12000, 360, false, 1},      // a ring
    {{36000, 6000, 5000}, {0, -0.5, 1}, 0, 10000, 360, false, 1},  // a disc leaning to the eye
    {{20000, 36000, 2000}, {0, 0, 1}, 5000, 13000, 270, true, 1},  // open quarter to the eye
    // the line on the far side of the rule circles' start: the open quarter is the one
    // from v toward -u, away from the eye
    {{-8000, 30000, 8000}, {0, 0, 1}, 5000, 10000, 270, false, -1},
};
constexpr Vec kFlatsTarget = {17000, 20000, 3000};
constexpr Vec kFlatsTowardEye = {0.3, -0.7, 0.65};
constexpr double kFlatsWidth = 78000;

}  // namespace

Scene flats_scene() {
  Scene scene = black_scene(kFlatsTarget, kFlatsTowardEye, kFlatsWidth);
  int colour = 0;
  for (const Flat& p : kFlats) {
    const Frame f = axis_frame(p.axis);
    const Vec inner = along(p.base, p.side * p.inner, f.u);
    const Vec outer = along(p.base, p.side * p.outer, f.u);
    std::vector<std::array<double, 2>> rules = {{p.outer, 0}};
    if (p.inner > 0) rules.push_back({p.inner, 0});
    add_revolution(
        scene.elements, colour++, p.base, f,
        [&](const Symb& s) {
          return p.inward ? dgnwrite::line(s, pt(outer), pt(inner))
                          : dgnwrite::line(s, pt(inner), pt(outer));
        },
        p.turn, rules);
  }
  return scene;
}

std::string flats_pov(int width, int height) {
  std::string out = pov_camera(kFlatsTarget, kFlatsTowardEye, kFlatsWidth, width, height);
  for (const Flat& p : kFlats) {
    const Frame f = axis_frame(p.axis);
    out += "disc { " + pov_point(p.base) + ", " + pov_vector(f.w) + ", " + pov_length(p.outer);
    if (p.inner > 0) out += ", " + pov_length(p.inner);
    if (p.turn < 360)  // the turn starts at the line, a half turn past f.u when side is -1
      out += pov_without_open_quarter(
          p.base, {along({0, 0, 0}, p.side, f.u), along({0, 0, 0}, p.side, f.v), f.w});
    out += "\n  " + std::string(kPovSurface) + " }\n";
  }
  return out;
}

namespace {

// The field: `count` primitives on a square grid of cells 10000 units wide, each at a
// height of its own, seen from above at an angle: spheres of radius 3500 and, in every
// other cell, a torus (radii 2600 and 900) whose axis leans toward the eye.
constexpr double kFieldCell = 10000, kFieldRadius = 3500;
constexpr double kFieldMajor = 2600, kFieldMinor = 900;
constexpr Vec kFieldTorusAxis = {0.2, -0.4, 1};

int field_columns(int count) { return (int)std::ceil(std::sqrt((double)std::max(count, 1))); }

Vec field_centre(int i, int columns) {
  const int row = i / columns, column = i % columns;
  return {(column + 0.5) * kFieldCell, (row + 0.5) * kFieldCell,
          kFieldRadius + 2000 * std::sin(column * 0.7) * std::cos(row * 0.45)};
}

bool field_torus(int i) { return i % 2 == 1; }

Vec field_target(int columns) { return {columns * kFieldCell / 2, columns * kFieldCell / 2, 0}; }

constexpr Vec kFieldTowardEye = {0.4, -0.8, 1.0};

}  // namespace

Scene field_scene(int count) {
  count = std::max(count, 1);
  const int columns = field_columns(count);
  Scene scene = black_scene(field_target(columns), kFieldTowardEye, columns * kFieldCell * 1.2);
  const Frame leaning = axis_frame(kFieldTorusAxis);
  for (int i = 0; i < count; ++i) {
    const Vec c = field_centre(i, columns);
    if (field_torus(i))
      add_revolved_circle(scene.elements, i % 6, c, leaning, kFieldMajor, kFieldMinor, 0, 360,
                          360);
    else
      add_revolved_arc(scene.elements, i % 6, c, kFieldRadius, -90, 180);
  }
  return scene;
}

std::string field_pov(int count, int width, int height) {
  count = std::max(count, 1);
  const int columns = field_columns(count);
  std::string out = pov_camera(field_target(columns), kFieldTowardEye,
                               columns * kFieldCell * 1.2, width, height);
  const std::string leaning = pov_torus_frame(axis_frame(kFieldTorusAxis));
  for (int i = 0; i < count; ++i) {
    const std::string centre = pov_point(field_centre(i, columns));
    if (field_torus(i))
      out += "torus { " + pov_length(kFieldMajor) + ", " + pov_length(kFieldMinor) + " " +
             leaning + " translate " + centre + " pigment { color rgb 1 } }\n";
    else
      out += "sphere { " + centre + ", " + pov_length(kFieldRadius) +
             " pigment { color rgb 1 } }\n";
  }
  return out;
}

}  // namespace scenegen
