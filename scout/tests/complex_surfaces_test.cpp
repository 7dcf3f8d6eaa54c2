// B-spline surfaces and complex surfaces of revolution and projection: what a surface
// keeps of its knots and which surfaces are dropped, the caps and pieces of revolved
// boundaries, the pieces of projected pairs and the joining of full-turn arcs, boundaries
// that differ, and every kept class drawn in a wireframe and a shaded view.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "rdpwrf/rdpwrf_int.h"
#include "scout/arc_surfaces.h"
#include "scout/classes.h"
#include "scout/tests/scout_fixture.h"
#include "scout/view_record.h"
#include "scout/zb/zb.h"
#include "util/vec3.h"

namespace {

// Each test builds its input in memory, hands it to a placement function and then looks at what
// was filed in the display tree. The tree is shared program state: a TestTree is set up first, a
// placement files objects into it, and the collecting helpers walk it from the root. Boundary and
// the header and axis helpers supply the raw input records. The later tests go one step further
// and draw a filed object through the method table of its class into an off-screen view, where lit
// pixels are counted. Cases run in loops with a new tree for each, so the counts never add up
// across cases.
constexpr float kComplexSurfacesPi = 3.14159265358979f;

// Appends the node's own list first and then goes down into its children, skipping empty slots.
// The node itself is not added, so the result holds filed objects and no tree cells.
void complex_surfaces_collect(display_object* node, std::vector<display_object*>* out) {
  for (display_object* o = node->next; o; o = o->next) out->push_back(o);
  for (display_object* c : node_of(node)->children)
    if (c) complex_surfaces_collect(c, out);
}

std::vector<display_object*> complex_surfaces_objects() {
  std::vector<display_object*> out;
  complex_surfaces_collect(display_tree().display_root, &out);
  return out;
}

// The tests compare this whole map with the expected one, so an unexpected extra class fails a
// case just as a missing one does.
std::map<int, int> classes_filed() {
  std::map<int, int> n;
  for (display_object* o : complex_surfaces_objects()) ++n[o->class_id];
  return n;
}

// An entry is a triple in points and a letter at the same index in codes, so the two must grow and
// shrink together. Code that edits them directly has to change both.
struct Boundary {
  std::vector<std::array<real, 3>> points;
  std::string codes;
  void point(float x, float y, float z) { add('p', x, y, z); }
  // One arc takes five entries in a fixed order: centre, two axes, radii, then start angle and
  // sweep. Two points followed by an arc therefore make 7 entries.
  void arc(std::array<float, 3> c, std::array<float, 3> u, std::array<float, 3> v, float r,
           float start, float sweep) {
    add('o', c[0], c[1], c[2]);
    add('u', u[0], u[1], u[2]);
    add('u', v[0], v[1], v[2]);
    add('s', r, r, 0);
    add('a', start, sweep, 0);
  }
  void add(char code, float x, float y, float z) {
    points.push_back({x, y, z});
    codes.push_back(code);
  }
  // The buffer borrows the storage of the two vectors, so it must not outlive the Boundary, and
  // adding an entry afterwards can leave its pointers dangling. Count equals capacity, which
  // leaves no spare room.
  PWRF_GEOMBUF buffer() {
    PWRF_GEOMBUF b{};
    b.count = b.capacity = int(points.size());
    // This relies on pwrf_point having the layout of three consecutive reals.
    b.points = reinterpret_cast<pwrf_point*>(points.data());
    b.codes = codes.data();
    return b;
  }
};

PWRF_CPLXHEAD complex_surfaces_header(int closure) {
  PWRF_CPLXHEAD h{};
  h.level = 1;
  h.color = 2;
  h.rgb = 0xC08040;
  h.closure = closure;
  return h;
}

// A turn about the z axis through the origin by sweep.
std::array<std::array<real, 3>, 5> z_turn(float sweep) {
  // The rows follow the order in which Boundary::arc writes its entries: centre, two axes, radii
  // (zero here), then the start angle 0 and the sweep.
  return {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, sweep, 0}}};
}

TEST(BsplineSurfaces, KnotsKeptAndSurfacesDropped) {
  std::vector<std::array<real, 3>> poles;
  // Five poles in u by four in v, with u running fastest. The height i * j / 2 peaks at 4 * 3 / 2
  // = 6, which the box check below expects.
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 5; ++i) poles.push_back({float(i), float(j), float(i * j) * 0.5f});
  // One array serves both directions. The open surface keeps poles less order, 5 - 3 = 2 in u and
  // 4 - 2 = 2 in v, and the closed one keeps 5 - 1 = 4 in u, so 8 values are enough for every kept
  // case.
  const std::vector<real> knots(8, 0.5f);
  // Three u, v pairs, matching the count of 3 passed with them.
  const std::vector<real> bound = {0.1f, 0.1f, 0.9f, 0.1f, 0.9f, 0.9f};
  struct Case {
    const char* name;
    int u_order, v_order, u_closed;
    bool knots, boundary;
    bool kept;
    int u_knots, v_knots, flags;
  } cases[] = {
      {"open, no knots", 3, 2, 0, false, false, true, 0, 0, 1},
      {"open with knots", 3, 2, 0, true, false, true, 2, 2, 1},
      {"closed u keeps one fewer than its poles", 3, 2, 1, true, true, true, 4, 2, 7},
      {"order above the poles", 6, 2, 0, true, false, false, 0, 0, 0},
      {"closed, order above the poles", 6, 2, 1, true, false, false, 0, 0, 0},
      {"order 0", 0, 2, 0, false, false, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TestTree tree(-10, 10);
    place_bsurf(1, 1, 0x00FF00, 0, c.u_order, c.v_order, 5, 4,
                reinterpret_cast<const pwrf_point*>(poles.data()), c.knots ? knots.data() : nullptr,
                c.knots ? knots.data() : nullptr, nullptr, c.boundary ? 3 : 0,
                c.boundary ? bound.data() : nullptr, c.u_closed, 0, 7, nullptr, 0, 0);
    const std::vector<display_object*> got = complex_surfaces_objects();
    // A dropped surface must leave nothing in the tree. The assertion also guards got[0] below.
    ASSERT_EQ(got.size(), c.kept ? 1u : 0u) << c.name;
    if (!c.kept) continue;
    const bsurf_data d = bsurf_of(got[0]);
    // The knot pointer has to be null exactly when the count is 0, so a surface placed without
    // knots carries no empty array.
    EXPECT_EQ(d.u_knots == nullptr, c.u_knots == 0) << c.name;
    EXPECT_EQ(d.u_knot_count, c.u_knots) << c.name;
    EXPECT_EQ(d.v_knot_count, c.v_knots) << c.name;
    EXPECT_EQ(d.flags, c.flags) << c.name;
    // The box of the poles.
    EXPECT_EQ(got[0]->range_max[0], 4.0f);
    EXPECT_EQ(got[0]->range_max[2], 6.0f);
  }
}

// A profile in the x-z plane: a segment up the wall at x = 2, then a quarter arc over to
// the axis; a B-spline entry in place of the arc when asked.
Boundary profile(bool bspline, float dz = 0) {
  // dz lifts the whole profile along z. With dz = 0 the arc runs from (2, 0, 1), where the segment
  // ends, to (0, 0, 3) on the axis.
  Boundary b;
  b.point(2, 0, dz);
  b.point(2, 0, 1 + dz);
  if (bspline) {
    b.add('b', 3, 3, 0);
    b.add('p', 1, 0, 2 + dz);
  } else {
    b.arc({0, 0, 1 + dz}, {1, 0, 0}, {0, 0, 1}, 2, 0, kComplexSurfacesPi / 2);
  }
  return b;
}

TEST(RevolvedComplexSurfaces, CapsPiecesAndKeptSurfaces) {
  // Turned about z, the segment gives a PROJ_ARC and the arc a REV_ARC, while one B-spline entry
  // turns the whole profile into a single REV_COMPLEX. The two CSHAPE caps come with type 19; type
  // 18 gets none even when closure is 1. A full turn is 6.28319, so 6.2801 falls short by about
  // 0.0031 and still counts as full, and 6.28 by about 0.0032 and does not.
  struct Case {
    const char* name;
    bool bspline;
    int type, closure;
    float sweep;
    std::map<int, int> filed;
    int flags;
  } cases[] = {
      {"capped solid of lines and arcs", false, 19, 1, kComplexSurfacesPi / 2, {{CSHAPE, 2}, {PROJ_ARC, 1}, {REV_ARC, 1}}, 0},
      {"the same solid with a B-spline entry", true, 19, 1, kComplexSurfacesPi / 2, {{CSHAPE, 2}, {REV_COMPLEX, 1}}, 1},
      {"a surface without caps", true, 18, 1, kComplexSurfacesPi / 2, {{REV_COMPLEX, 1}}, 0},
      {"a full turn within 0.003", true, 18, 0, 6.2801f, {{REV_COMPLEX, 1}}, 4},
      {"not quite", true, 18, 0, 6.28f, {{REV_COMPLEX, 1}}, 0},
  };
  for (const Case& c : cases) {
    TestTree tree(-10, 10);
    // The end profile is the start lifted by 5, not turned by the sweep. Class counts and flags
    // are compared here, not positions.
    Boundary start = profile(c.bspline), end = profile(c.bspline, 5);
    PWRF_GEOMBUF sb = start.buffer(), eb = end.buffer();
    const PWRF_CPLXHEAD h = complex_surfaces_header(c.closure);
    const auto axis = z_turn(c.sweep);
    rev_complex_placement(&h, c.type, 0, &sb, &eb, reinterpret_cast<const pwrf_point*>(axis.data()));
    EXPECT_EQ(classes_filed(), c.filed) << c.name;
    // Flags are read from REV_COMPLEX objects alone, so the flags value of the lines and arcs row
    // is not compared with anything.
    for (display_object* o : complex_surfaces_objects())
      if (o->class_id == REV_COMPLEX) {
        EXPECT_EQ(complex_surface_flags(o), c.flags) << c.name;
      }
  }
}

TEST(RevolvedComplexSurfaces, ArcRecordCutShortEndsTheWalk) {
  TestTree tree(-10, 10);
  // The profile has 2 + 5 = 7 entries. Removing the last takes away the arc's start and sweep and
  // leaves 6.
  Boundary b = profile(false);
  b.points.pop_back();
  b.codes.pop_back();
  // After pop_back the old vector still owns the storage of the removed entry, so a read one entry
  // too far would find plausible numbers there. This copy ends exactly at the sixth entry.
  std::vector<pwrf_point> exact(b.points.size());
  std::memcpy(exact.data(), b.points.data(), sizeof(pwrf_point) * exact.size());
  PWRF_GEOMBUF buf{int(exact.size()), int(exact.size()), exact.data(), b.codes.data()};
  const PWRF_CPLXHEAD h = complex_surfaces_header(0);
  const auto axis = z_turn(kComplexSurfacesPi / 2);
  rev_complex_placement(&h, 18, 0, &buf, nullptr, reinterpret_cast<const pwrf_point*>(axis.data()));
  // The segment before the broken arc is still revolved into its PROJ_ARC, and the arc itself adds
  // nothing.
  EXPECT_EQ(classes_filed(), (std::map<int, int>{{PROJ_ARC, 1}}));
}

TEST(ProjectedComplexSurfaces, PiecesOfMatchingBoundaries) {
  struct Case {
    const char* name;
    Boundary a, b;
    std::map<int, int> filed;
  };
  // The arc starts at (2, 0), where the segment ends, bulges out to (3, 1) and ends at (2, 2).
  // This form has 7 entries, the B-spline form 3.
  auto square_with_arc = [](float z, bool bspline) {
    Boundary s;
    s.point(0, 0, z);
    s.point(2, 0, z);
    if (bspline) {
      s.add('b', 3, 3, 0);
    } else {
      s.arc({2, 1, z}, {0, -1, 0}, {1, 0, 0}, 1, 0, kComplexSurfacesPi);
    }
    return s;
  };
  // The edits take 7 entries to 6: the arc's last entry goes, a point is added and the first point
  // goes. Points and codes are changed in step.
  Boundary five = square_with_arc(0, false);
  five.points.pop_back(), five.codes.pop_back();
  five.point(0, 0, 0);
  five.points.erase(five.points.begin());
  five.codes.erase(five.codes.begin());
  Case cases[] = {
      {"lines and arcs", square_with_arc(0, false), square_with_arc(3, false), {{SHAPE, 1}, {PROJ_ARC, 1}}},
      {"with a B-spline entry", square_with_arc(0, true), square_with_arc(3, true), {{PROJ_COMPLEX, 1}}},
      {"boundaries of 6 and 7 entries", five, square_with_arc(3, false), {}},
  };
  // The case of differing counts: 6 entries against 7.
  ASSERT_NE(cases[2].a.points.size(), cases[2].b.points.size());
  // The reference is not const because buffer() hands out writable pointers into the case's own
  // boundaries.
  for (Case& c : cases) {
    TestTree tree(-10, 10);
    PWRF_GEOMBUF ga = c.a.buffer(), gb = c.b.buffer();
    const PWRF_CPLXHEAD h = complex_surfaces_header(0);
    proj_complex_placement(&h, 1, &ga, &gb);
    EXPECT_EQ(classes_filed(), c.filed) << c.name;
    for (display_object* o : complex_surfaces_objects())
      if (o->class_id == PROJ_COMPLEX) {
        // A B-spline entry makes one object of the whole pair, and its box must span both
        // boundaries, from z = 0 to z = 3.
        EXPECT_EQ(complex_surface_flags(o), 2) << c.name;
        EXPECT_EQ(o->range_min[2], 0.0f);
        EXPECT_EQ(o->range_max[2], 3.0f);
      }
  }
}

TEST(ProjectedComplexSurfaces, FullTurnsJoinedAtCorrespondingPoints) {
  // The first circle starts at (1, 0, 0), the second at (0, 1, 5). Joined as given, the surface
  // would be twisted by a quarter turn. In the second case the axes y and x also give a normal
  // along -z, so that circle runs the other way round and has to be reversed too.
  struct Case {
    const char* name;
    std::array<float, 3> bu, bv;
    std::array<float, 3> b_start;  // where the second circle starts, on the y axis
  } cases[] = {
      {"turned a quarter", {0, 1, 0}, {-1, 0, 0}, {0, 1, 5}},
      {"turned over", {0, 1, 0}, {1, 0, 0}, {0, 1, 5}},
  };
  for (const Case& c : cases) {
    TestTree tree(-10, 10);
    Boundary a, b;
    a.arc({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 0, 2 * kComplexSurfacesPi);
    b.arc({0, 0, 5}, c.bu, c.bv, 1, 0, 2 * kComplexSurfacesPi);
    PWRF_GEOMBUF ga = a.buffer(), gb = b.buffer();
    const PWRF_CPLXHEAD h = complex_surfaces_header(0);
    proj_complex_placement(&h, 1, &ga, &gb);
    const std::vector<display_object*> got = complex_surfaces_objects();
    ASSERT_EQ(got.size(), 1u) << c.name;
    const proj_arc_data& d = *proj_arc_of(got[0]);
    float pa[3], pb[3];
    arc_offset(d.arc_a, d.arc_a.start, pa);
    arc_offset(d.arc_b, d.arc_b.start, pb);
    // arc_offset is relative to the centre. The first circle is centred on the origin, so pa needs
    // no such step.
    vec3::add(pb, pb, d.arc_b.centre);
    EXPECT_NEAR(pa[0], 0, 1e-5f) << c.name;
    EXPECT_NEAR(pa[1], 1, 1e-5f) << c.name;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(pb[k], c.b_start[size_t(k)], 1e-5f) << c.name;
    // Both circles run the same way round.
    float na[3], nb[3];
    vec3::cross(d.arc_a.u, d.arc_a.v, na);
    vec3::cross(d.arc_b.u, d.arc_b.v, nb);
    EXPECT_GT(vec3::dot(na, nb), 0.0f) << c.name;
    // The caller's boundary is left as it was.
    EXPECT_EQ(b.points[4][0], 0.0f);
    EXPECT_EQ(b.points[2][0], c.bv[0]);
  }
}

// A parallel view looking down the z axis at (32, -32, 0) from 100 above it.
struct OffscreenView {
  // Owns its drawing context and deletes it at the end, so a view must not be copied.
  ZBcontext* zb = nullptr;
  viewer_view v{};
  static constexpr int kSize = 64;
  OffscreenView(bool shaded) {
    ZBcreate(-1, ZB_SOFTWARE, 24, &zb);
    v.zb = zb;
    v.win = -1;
    v.width = v.win_width = kSize;
    v.height = v.win_height = kSize;
    // With the eye 100 units away, a focal length of 64 gives 64 / 100 = 0.64 pixels a unit, so
    // the window covers 100 units.
    v.focal = kSize;
    v.eye[0] = v.target[0] = 32;
    v.eye[1] = v.target[1] = -32;
    v.eye[2] = 100;
    v.up[1] = 1;
    v.base_x[0] = 1;
    v.base_y[1] = 1;
    setup_view_projection(&v);
    ZBoffscreen(zb, 1);
    ZBenable(zb);
    if (shaded) {
      v.flags |= VIEW_SHADED;
      ZBgrab(zb, nullptr, 0);
      ZBlighting(zb, 1.0f, 1.0f, nullptr);
    } else {
      ZBdisable(zb);
    }
    ZBbegin(zb);
  }
  ~OffscreenView() { ZBdelete(zb); }
  // The number of lit pixels and the mean column of them.
  int lit(float* mean_x = nullptr) {
    // Pending drawing has to be finished before the image is read back.
    ZBflush(zb);
    int w = 0, h = 0;
    uint8_t *r = nullptr, *g = nullptr, *b = nullptr, *block = nullptr;
    ZBgetimage(zb, &w, &h, &r, &g, &b, &block);
    int n = 0;
    double sum_x = 0;
    for (int i = 0; i < w * h; ++i)
      if ((r[i] | g[i] | b[i]) != 0) ++n, sum_x += i % w;
    // The block is released once; the three channel pointers are not freed separately.
    std::free(block);
    if (mean_x) *mean_x = n ? float(sum_x / n) : 0.0f;
    return n;
  }
};

TEST(KeptClasses, DrawnInWireframeAndShadedViews) {
  std::vector<std::array<real, 3>> poles;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) poles.push_back({20.0f + 10 * i, -20.0f - 10 * j, float(i + j)});
  const real origin[3] = {10, -40, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  struct Case {
    const char* name;
    int class_id;
    void (*place)();
  };
  // The place members are plain function pointers, so their lambdas cannot capture. Statics can be
  // named inside them without a capture.
  static const std::vector<std::array<real, 3>>* the_poles = nullptr;
  the_poles = &poles;
  static const real* text_origin = origin;
  static const real* text_x = x;
  static const real* text_y = y;
  const Case cases[] = {
      {"complex shape", CSHAPE,
       [] {
         // The arc runs from (50, -50) through (30, -70) to (10, -50), below the three straight
         // corners.
         Boundary b;
         b.point(10, -10, 0), b.point(50, -10, 0), b.point(50, -50, 0);
         b.arc({30, -50, 0}, {1, 0, 0}, {0, -1, 0}, 20, 0, kComplexSurfacesPi);
         const PWRF_CPLXHEAD h = complex_surfaces_header(0);
         PWRF_GEOMBUF g = b.buffer();
         cshape_build(&h, &g);
       }},
      {"text", TEXT,
       [] { text_placement(1, 1, 0xFFFFFF, 0, text_origin, text_x, text_y, 8, 8, 3, "A?0", 0, nullptr, 0, 0); }},
      {"cylinder", PROJ_ARC,
       [] {
         // The radii 20 and 10 differ because the view looks along the axis, where equal circles
         // would fall on top of each other.
         arc_record a{{32, -32, 0}, {1, 0, 0}, {0, 1, 0}, 20, 20, 0, 2 * kComplexSurfacesPi}, b = a;
         b.centre[2] = 10;
         b.radius_u = b.radius_v = 10;
         const PWRF_CPLXHEAD h = complex_surfaces_header(0);
         add_projected_surface(&h, 0, 1, 1, a, b);
       }},
      {"torus", REV_ARC,
       [] {
         const arc_record R{{32, -32, 0}, {1, 0, 0}, {0, 1, 0}, 1, 1, 0, 2 * kComplexSurfacesPi};
         // The tube of radius 6 is centred 20 units from the axis at x = 32, so the ring reaches
         // 26 units out and fits the window.
         const arc_record P{{52, -32, 0}, {1, 0, 0}, {0, 0, 1}, 6, 6, 0, 2 * kComplexSurfacesPi};
         const PWRF_CPLXHEAD h = complex_surfaces_header(0);
         add_revolved_arc(&h, 0, 1, 1, 1, R, P);
       }},
      {"B-spline surface", BSURF,
       [] {
         place_bsurf(1, 1, 0xFFFFFF, 0, 3, 3, 3, 3, reinterpret_cast<const pwrf_point*>(the_poles->data()),
                     nullptr, nullptr, nullptr, 0, nullptr, 0, 0, 0, nullptr, 0, 0);
       }},
  };
  for (const Case& c : cases)
    for (bool shaded : {false, true}) {
      viewer() = viewer_state{};
      TestTree tree(-100, 100);
      c.place();
      const std::vector<display_object*> got = complex_surfaces_objects();
      ASSERT_EQ(got.size(), 1u) << c.name;
      // The class picks the drawing method below, so it is checked before it is used as an index.
      ASSERT_EQ(got[0]->class_id, c.class_id) << c.name;
      OffscreenView view(shaded);
      if (shaded)
        display_methods().draw_shaded[c.class_id](got[0], &view.v);
      else
        display_methods().draw_wire[c.class_id](got[0], &view.v);
      EXPECT_GT(view.lit(), 20) << c.name << (shaded ? " shaded" : " wireframe");
    }
}

// A complex shape of 150 entries on a level a view command moves 20 units along x is
// drawn moved (through a copy of its entries larger than the one on the stack).
TEST(KeptClasses, LongComplexShapeThroughItsLevelsTransform) {
  float mean_x[2] = {0, 0};
  for (int moved = 0; moved < 2; ++moved) {
    // Making the design resets the viewer state, so the transforms must be switched on after this
    // line.
    TestDesign design(-100, -100, -100, 100, 100, 100);
    // Allocated with calloc because the moved pass hands it to the design, whose clearing call
    // disposes of it, while the other pass frees it directly.
    PWRF_QZXCMD* move = static_cast<PWRF_QZXCMD*>(calloc(1, sizeof(PWRF_QZXCMD)));
    std::strcpy(move->name, "move");
    move->kind = 't';
    move->level = 60;
    move->value = 20;
    move->max = 100;
    move->x_axis[0] = 1;
    move->y_axis[1] = 1;
    // Bit 4 goes with level 5, the level the ring's header is given below.
    move->levels_lo = 1u << 4;  // the level byte 5
    if (moved) {
      design.f->qzxcmds = move;
      // Built after the command is attached to the design, since the transforms come from its list
      // of commands.
      pwrf_build_lvlxforms(design.f);
      viewer().level_xforms_active = 1;
    }
    TestTree tree(-100, 100);
    Boundary ring;
    for (int i = 0; i < 150; ++i) {
      const float a = 2 * kComplexSurfacesPi * float(i) / 150;
      ring.point(32 + 10 * std::cos(a), -32 + 10 * std::sin(a), 0);
    }
    PWRF_CPLXHEAD h = complex_surfaces_header(0);
    h.level = 5;
    PWRF_GEOMBUF g = ring.buffer();
    cshape_build(&h, &g);
    ASSERT_EQ(complex_surfaces_objects().size(), 1u);
    ASSERT_EQ(cshape_of(complex_surfaces_objects()[0]).count, 150);
    OffscreenView view(false);
    display_methods().draw_wire[CSHAPE](complex_surfaces_objects()[0], &view.v);
    EXPECT_GT(view.lit(&mean_x[moved]), 20) << moved;
    EXPECT_EQ(display_tree().level_xform_drawn, moved);
    // TestDesign frees its views and the file record but not commands or level transforms, so they
    // are released here while the design still exists.
    if (moved) {
      pwrf_qzxcmd_lvlxform_free(design.f);
      pwrf_clear_all_qzxcmds(design.f);
    } else {
      free(move);
    }
  }
  // 20 units at 64 pixels across 100 units.
  EXPECT_NEAR(mean_x[1] - mean_x[0], 12.8f, 1.0f);
}

}  // namespace
