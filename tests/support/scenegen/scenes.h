// Scenes for the renderer's example, its end-to-end tests and its benchmark, written as
// DGN design files with the test-support writer. Each file carries its own camera (the
// design header's first view), a colour table and one light cell. Test support only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/dgnwrite/dgnwrite.h"

namespace scenegen {

// Image size of the camera a design header's view gives the renderers.
constexpr int kViewWidth = 1184;
constexpr int kViewHeight = 884;

struct Scene {
  dgnwrite::Header header;
  std::vector<dgnwrite::Words> elements;
  bool save(const std::string& path) const;
};

// The example drawing: a floor, a box of shapes, a panel with a window (an unnamed cell
// grouping an outer shape and a hole), a cone and a point light, seen in perspective.
Scene example_scene();

// `facets` triangles (shapes of three points), each in its own cell of a grid and at its
// own height on a rolling surface, so that no two touch or cross; a distant
// light and a view from above at an angle. `facets` below 1 counts as 1.
Scene facet_scene(int facets);

// Squares drawn twice each (in two colours) in one plane on level 1 and in a plane
// above on level 2: samples of equal depth everywhere, for tests that the order of
// drawing decides them the same way on any number of threads. A material file can make
// level 2 transparent.
Scene coplanar_scene();

// Side of the square of lit_square_scene.
constexpr int32_t kSquareSide = 100000;

// A square from (0, 0, 0) to (kSquareSide, kSquareSide, 0) on level 1 in colour 0, seen
// from straight above (x to the right, y up in the image), lit only by a distant light
// travelling along `light`.
Scene lit_square_scene(dgnwrite::Pt light);

// The square of lit_square_scene lit only by a spot light `height` above its middle,
// pointing straight down: its cone reaches `cone_angle` degrees from the axis and the
// light falls off linearly over the outer `delta_angle` degrees.
Scene spot_square_scene(int cone_angle, int delta_angle, int32_t height);

// The square of lit_square_scene under a box without a bottom (level 2, colour 1, x from
// 40 % to 60 % of the side, y from 55 % to 80 %, z from 15 % to 25 %), lit by a distant
// light that casts shadows, travelling along (0, -1, -1): the ray from the square's middle
// toward the light passes the box's top (y 75 %, z 25 %), so the box shades the middle.
Scene shadow_square_scene();

// The square of lit_square_scene, lit by a distant light travelling straight up, with a
// small square (level 2, colour 1) 60 % of the side above it, x from 94 % to 102 % of the
// side and y from 46 % to 54 %: seen in the square taken as a mirror at x 90 % of the
// middle row, out of the direct view of that point.
Scene mirror_square_scene();

// The square of lit_square_scene under a pane (level 2, colour 1) 30 % of the side above
// it, reaching 20 % of the side past each of its edges, lit by a distant light that casts
// shadows, travelling straight down: every view ray to the square passes the pane first.
Scene pane_square_scene();

// Flat regions with holes in the plane z = 0 (complex shapes to the ray tracer), seen in
// perspective from above at an angle against a black background: each region an unnamed
// cell of its outline and its holes. holes_pov gives the same regions as POV-Ray polygons
// (even-odd over their loops) with the camera of the design's view, for an image of
// width x height with the view's aspect.
Scene holes_scene();
std::string holes_pov(int width, int height);

// Surfaces of revolution of circular profiles about vertical axes, seen in perspective
// against a black background: whole spheres (the profile from pole to pole) and a bowl
// (the lower half). revolution_pov gives the same spheres and half sphere for POV-Ray.
Scene revolution_scene();
std::string revolution_pov(int width, int height);

// Tori as surfaces of revolution of circular profiles off their axes, seen in
// perspective against a black background: a whole ring about a tilted axis, a ring turned
// half a turn, one whose profile crosses its axis (a spindle) and one whose profile is
// the outer half of its tube. tori_pov gives the same tori for POV-Ray (clipped where
// the drawing's are cut).
Scene tori_scene();
std::string tori_pov(int width, int height);

// Cones without end caps against a black background: a cone element about a tilted axis,
// a surface of revolution of a slanted line (a frustum), one of a line that crosses its
// axis (two cones meeting at a point) and a frustum turned three quarters of a turn.
// cones_pov gives the same open cones for POV-Ray (the last clipped to its sector).
Scene cones_scene();
std::string cones_pov(int width, int height);

// Flat pieces of surfaces of revolution against a black background, seen obliquely: a
// ring (a line across the axis that does not reach it, turned a whole turn), a disc (a
// line from the axis) leaning toward the eye and two sectors of rings turned three
// quarters of a turn, one with its open quarter toward the eye, one whose line lies on the
// far side of the turn's start. flats_pov gives the same discs for POV-Ray (the sectors
// clipped).
Scene flats_scene();
std::string flats_pov(int width, int height);

// `count` primitives on a square grid, each at a height of its own, seen from above at
// an angle: spheres (surfaces of revolution of half circles) and, in every other cell, a
// torus (a whole circle revolved about a leaning axis); field_pov gives the same
// primitives for POV-Ray. `count` below 1 counts as 1.
Scene field_scene(int count);
std::string field_pov(int count, int width, int height);

}  // namespace scenegen
