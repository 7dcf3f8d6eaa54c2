// render_seeds DIR: writes seed drawings of the renderer's fuzz target into DIR. Each is
// the example drawing (camera, colours, light, floor, box, panel, cone) with one more
// family of elements the tiler places in its own way: ellipses, arcs and a complex shape
// with an arc; surfaces and solids of revolution; surfaces and solids of projection; a
// B-spline surface; complex surfaces with B-spline boundaries. Exit status 0 when every
// file was written.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/scenegen/scenes.h"

namespace {

using dgnwrite::Pt;
using dgnwrite::Symb;
using dgnwrite::Words;

constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// A quarter turn about x: circles drawn in the xz plane.
constexpr double kUpright[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};

Symb on(int level, int colour) {
  Symb s;
  s.level = level;
  s.color = colour;
  return s;
}

// A component of a complex element: class 0 boundary, 4 rule.
Symb part(int cls = 0) {
  Symb s = on(2, 1);
  s.complex = true;
  s.props = (uint16_t)cls;
  return s;
}

void add(std::vector<Words>& out, const Words& header, const std::vector<Words>& comps) {
  out.push_back(header);
  out.insert(out.end(), comps.begin(), comps.end());
}

std::vector<Words> curves() {
  std::vector<Words> e;
  e.push_back(dgnwrite::ellipse(on(2, 1), 9000, 5000, kUpright, {30000, 20000, 12000}));
  e.push_back(dgnwrite::arc(on(2, 2), 30, 240, 7000, 7000, kIdentity, {60000, 30000, 20000}));
  // A slot: two straight sides joined by half circles.
  const std::vector<Words> comps = {
      dgnwrite::line_string(part(), {{20000, 90000, 500}, {40000, 90000, 500}}),
      dgnwrite::arc(part(), -90, 180, 5000, 5000, kIdentity, {40000, 95000, 500}),
      dgnwrite::line_string(part(), {{40000, 100000, 500}, {20000, 100000, 500}}),
      dgnwrite::arc(part(), 90, 180, 5000, 5000, kIdentity, {20000, 95000, 500}),
  };
  add(e, dgnwrite::complex_header_for(on(2, 3), 14, comps), comps);
  return e;
}

// A wall at `radius` about a vertical axis through (cx, cy), turned by `degrees`.
std::vector<Words> turned_wall(int type, double degrees, int32_t cx, int32_t cy, int32_t radius,
                               int32_t height) {
  const double a = degrees * 3.14159265358979323846 / 180;
  const int32_t x = cx + (int32_t)(radius * std::cos(a)), y = cy + (int32_t)(radius * std::sin(a));
  std::vector<Words> comps = {
      dgnwrite::line_string(part(), {{cx + radius, cy, 1000}, {cx + radius, cy, height}}),
      dgnwrite::line_string(part(), {{x, y, 1000}, {x, y, height}}),
  };
  for (int32_t z : {1000, height})
    comps.push_back(dgnwrite::arc(part(4), 0, degrees, radius, radius, kIdentity,
                                  {(double)cx, (double)cy, (double)z}));
  std::vector<Words> e;
  add(e, dgnwrite::surface_header(on(2, 2), type, 8, 1, comps), comps);
  return e;
}

std::vector<Words> revolution() {
  std::vector<Words> e = turned_wall(19, 90, 30000, 30000, 12000, 25000);
  for (const Words& w : turned_wall(18, 360, 70000, 60000, 8000, 20000)) e.push_back(w);
  return e;
}

Words square(int32_t cx, int32_t cy, int32_t half, int32_t z) {
  return dgnwrite::shape(part(), {{cx - half, cy - half, z},
                                  {cx + half, cy - half, z},
                                  {cx + half, cy + half, z},
                                  {cx - half, cy + half, z},
                                  {cx - half, cy - half, z}});
}

std::vector<Words> projection() {
  std::vector<Words> e;
  // A square sweeping up into a circle (boundaries that do not match), and a square
  // prism as a solid.
  std::vector<Words> comps = {
      square(30000, 30000, 6000, 1000),
      dgnwrite::ellipse(part(), 6000, 6000, kIdentity, {30000, 30000, 20000}),
      dgnwrite::line(part(4), {24000, 24000, 1000}, {24000, 24000, 20000}),
  };
  add(e, dgnwrite::surface_header(on(2, 2), 18, 0, 1, comps), comps);
  comps = {
      square(70000, 40000, 5000, 1000),
      square(70000, 40000, 5000, 15000),
      dgnwrite::line(part(4), {65000, 35000, 1000}, {65000, 35000, 15000}),
  };
  add(e, dgnwrite::surface_header(on(2, 3), 19, 0, 1, comps), comps);
  return e;
}

std::vector<Words> bspline_surface() {
  // 4 x 3 poles of order 3 by 2, a gentle hill over the floor.
  Symb comp = on(2, 1);
  comp.complex = true;
  Words header = dgnwrite::bsurf_header(on(2, 1), 3, false, false, 4, 0, 2, false, 3, 0, 0);
  // The header has no points of its own: its range is the poles', so that the view's
  // clipping keeps it.
  dgnwrite::finish(header, 24, on(2, 1), {20000, 20000, 3000}, {65000, 60000, 18000});
  std::vector<Words> e = {header};
  for (int row = 0; row < 3; ++row) {
    std::vector<Pt> poles;
    for (int j = 0; j < 4; ++j)
      poles.push_back({20000 + 15000 * j, 20000 + 20000 * row, 3000 + (j == 1 || j == 2) * 15000});
    e.push_back(dgnwrite::bspline_poles(comp, poles));
  }
  // The surface ends where the next element begins.
  e.push_back(dgnwrite::line(on(2, 2), {20000, 20000, 500}, {65000, 20000, 500}));
  return e;
}

// Surfaces of revolution whose profile is a complex string of lines and an arc: a solid
// turned half way round (its start and end profiles cap it) and a surface turned all the
// way round.
std::vector<Words> revolved_complex() {
  std::vector<Words> e;
  const auto profile = [](int32_t cx, int32_t cy, double turn_deg) {
    const double a = turn_deg * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
    const auto at = [&](double r, double z) {
      return Pt{cx + (int32_t)(r * c), cy + (int32_t)(r * s), (int32_t)z};
    };
    // The arc lies in the profile's vertical plane: its x along the turned radius, its y up.
    const double upright[9] = {c, 0, s, s, 0, -c, 0, 1, 0};
    std::vector<Words> comps = {
        dgnwrite::line_string(part(), {at(4000, 1000), at(9000, 1000), at(9000, 8000)}),
        dgnwrite::arc(part(), -90, 180, 3000, 3000, upright, {(double)at(9000, 11000).x,
                                                               (double)at(9000, 11000).y, 11000}),
        dgnwrite::line_string(part(), {at(9000, 14000), at(4000, 18000)}),
    };
    return comps;
  };
  const auto turned = [&](int type, double degrees, int32_t cx, int32_t cy) {
    std::vector<Words> comps;
    const std::vector<Words> start = profile(cx, cy, 0);
    comps.push_back(dgnwrite::complex_header_for(part(), 12, start));
    comps.insert(comps.end(), start.begin(), start.end());
    const std::vector<Words> end = profile(cx, cy, degrees);
    comps.push_back(dgnwrite::complex_header_for(part(), 12, end));
    comps.insert(comps.end(), end.begin(), end.end());
    for (int32_t z : {1000, 18000})
      comps.push_back(dgnwrite::arc(part(4), 0, degrees, 9000, 9000, kIdentity,
                                    {(double)cx, (double)cy, (double)z}));
    add(e, dgnwrite::surface_header(on(3, 5), type, 8, 4, comps), comps);
  };
  turned(19, 180, 30000, 30000);
  turned(18, 360, 70000, 60000);
  return e;
}

// Complex surfaces whose boundaries hold B-spline curves: a surface of revolution of a
// string of a line and a curve turned a quarter, and a surface of projection between two
// curves.
std::vector<Words> bspline_boundaries() {
  std::vector<Words> e;
  const auto curve = [](std::vector<Pt> poles) {
    return std::vector<Words>{dgnwrite::bspline_curve(part(), 3, false, false, int(poles.size()), 0, 0),
                              dgnwrite::bspline_poles(part(), poles)};
  };
  // The profile at its start (along x from the axis through (30000, 30000)) and its end
  // (along y).
  const auto profile = [&](bool end) {
    const auto at = [&](int32_t r, int32_t z) {
      return end ? Pt{30000, 30000 + r, z} : Pt{30000 + r, 30000, z};
    };
    std::vector<Words> p = {dgnwrite::line_string(part(), {at(4000, 1000), at(9000, 1000)})};
    for (const Words& w : curve({at(9000, 1000), at(12000, 6000), at(8000, 12000), at(4000, 15000)}))
      p.push_back(w);
    return p;
  };
  std::vector<Words> comps;
  for (bool end : {false, true}) {
    const std::vector<Words> p = profile(end);
    comps.push_back(dgnwrite::complex_header_for(part(), 12, p));
    comps.insert(comps.end(), p.begin(), p.end());
  }
  for (int32_t z : {1000, 15000})
    comps.push_back(dgnwrite::arc(part(4), 0, 90, 9000, 9000, kIdentity, {30000.0, 30000.0, (double)z}));
  add(e, dgnwrite::surface_header(on(3, 4), 18, 8, 4, comps), comps);
  comps.clear();
  for (int32_t z : {1000, 14000})
    for (const Words& w : curve({{60000, 60000, z}, {66000, 70000, z}, {72000, 60000, z}, {78000, 68000, z}}))
      comps.push_back(w);
  comps.push_back(dgnwrite::line(part(4), {60000, 60000, 1000}, {60000, 60000, 14000}));
  add(e, dgnwrite::surface_header(on(3, 5), 18, 0, 2, comps), comps);
  return e;
}

// A rational B-spline surface of order 4 by 3 with stored knots and a hole trimmed out of
// it by a boundary loop.
std::vector<Words> trimmed_bspline_surface() {
  Symb comp = on(4, 6);
  comp.complex = true;
  Words header = dgnwrite::bsurf_header(on(4, 6), 4, false, true, 5, 1, 3, false, 4, 1, 0);
  dgnwrite::finish(header, 24, on(4, 6), {15000, 15000, 2000}, {75000, 75000, 20000});
  std::vector<Words> e = {header, dgnwrite::bspline_knots(comp, {0.4, 0.6}),
                          dgnwrite::bspline_boundary(comp, 1, {0.3, 0.3, 0.7, 0.35, 0.6, 0.7, 0.3, 0.3})};
  for (int row = 0; row < 4; ++row) {
    std::vector<Pt> poles;
    std::vector<double> weights;
    for (int j = 0; j < 5; ++j) {
      poles.push_back({15000 + 15000 * j, 15000 + 20000 * row, 2000 + ((j + row) % 3) * 6000});
      weights.push_back(j == 2 ? 0.5 : 1.0);
    }
    e.push_back(dgnwrite::bspline_poles(comp, poles));
    e.push_back(dgnwrite::bspline_weights(comp, weights));
  }
  e.push_back(dgnwrite::line(on(4, 1), {15000, 15000, 500}, {75000, 15000, 500}));
  return e;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: render_seeds DIR\n");
    return 2;
  }
  const struct {
    const char* name;
    std::vector<Words> (*family)();
  } seeds[] = {{"curves", curves},
               {"revolution", revolution},
               {"projection", projection},
               {"bsurf", bspline_surface},
               {"revcplx", revolved_complex},
               {"bsurf_trimmed", trimmed_bspline_surface},
               {"bspline_boundaries", bspline_boundaries}};
  int status = 0;
  for (const auto& seed : seeds) {
    scenegen::Scene scene = scenegen::example_scene();
    for (const Words& w : seed.family()) scene.elements.push_back(w);
    const std::string path = std::string(argv[1]) + "/" + seed.name + ".dgn";
    if (!scene.save(path)) {
      std::fprintf(stderr, "render_seeds: cannot write %s\n", path.c_str());
      status = 1;
    }
  }
  return status;
}
