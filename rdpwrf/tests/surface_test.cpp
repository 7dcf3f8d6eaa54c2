// Surfaces and solids of revolution and of projection: what reaches the whole-surface
// receivers and the pieces the defaults cut them into, the joining of boundary pieces
// into closed chains, the extent of a profile around its axis, and corrupt headers.
#include <cstdio>
#include <cstring>
#include <random>

#include "rdpwrf/tests/cplx_capture.h"

namespace {

using namespace cplxtest;
using dgnwrite::Words;

const double kSurfacePi = 3.14159265358979323846;

// ---- Chains of a projection boundary, built by hand ----

struct Buffer {
  // buf points into the arrays of this same object, so a copied Buffer would still write to the
  // original's storage. The 32 in buf has to match both array sizes.
  pwrf_point points[32] = {};
  char codes[32] = {};
  PWRF_GEOMBUF buf = {0, 32, points, codes};
  PWRF_CHAIN chain;
  // The chain is set up once per buffer and its state carries over from one add to the next, which
  // is how later pieces can join earlier ones.
  Buffer() { pwrf_chain_init(&chain); }
  // Appends one element's entries as its get-geometry routine would.
  void add(const std::vector<std::pair<char, P3>>& entries, int closed) {
    // start goes to pwrf_chain_end with the chain, so the two calls must bracket the entries of
    // exactly one element. add writes no 'd' itself, so each 'd' in the expected strings comes
    // from the chain calls.
    int start = pwrf_chain_begin(&chain, &buf);
    for (const auto& [code, p] : entries) {
      // Entries past the capacity are dropped rather than written beyond the arrays.
      if (buf.count == buf.capacity) break;
      buf.codes[buf.count] = code;
      for (int k = 0; k < 3; k++) buf.points[buf.count][k] = (real)p[k];
      buf.count++;
    }
    pwrf_chain_end(&chain, &buf, start, closed);
  }
  // codes is not kept as a terminated string, so the length comes from count.
  std::string codes_string() const { return std::string(buf.codes, buf.count); }
};

using Entries = std::vector<std::pair<char, P3>>;

// An arc takes five entries: centre, two unit directions, the two radii, then start and sweep in
// radians. A point at angle t is centre + radius * (cos t, sin t), so radius 10, start 0 and sweep
// pi about the origin runs from (10,0,0) to (-10,0,0).
Entries arc_entries(P3 centre, double radius, double start, double sweep) {
  return {{'o', centre}, {'u', {1, 0, 0}}, {'u', {0, 1, 0}}, {'s', {radius, radius, 0}},
          {'a', {start, sweep, 0}}};
}
Entries segment(P3 a, P3 b) { return {{'p', a}, {'p', b}}; }

// Each case feeds pieces in order and compares the codes left in the buffer. In the first, one
// half circle ends at (-10,0,0), where the second starts, and the second returns to (10,0,0). The
// ring is then complete, so the segment at x = 20 comes after a 'd'. In the triangle case the
// fourth segment, only 0.1 long, leaves no entries.
TEST(surface_chain, PiecesJoinIntoClosedChains) {
  struct Piece {
    Entries entries;
    int closed;
  };
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    const char* codes;
  } cases[] = {
      {"two open arcs close a circle",
       {{arc_entries({0, 0, 0}, 10, 0, kSurfacePi), 0},
        {arc_entries({0, 0, 0}, 10, kSurfacePi, kSurfacePi), 0},
        {segment({20, 0, 0}, {30, 0, 0}), 0}},
       "ouusaouusadpp"},
      {"a closed element replaces the open pieces before it",
       {{segment({0, 0, 0}, {5, 0, 0}), 0},
        {arc_entries({0, 0, 0}, 10, 0, 2 * kSurfacePi), 1},
        {segment({20, 0, 0}, {30, 0, 0}), 0}},
       "ouusadpp"},
      {"three segments close a triangle and its closing segment is dropped",
       {{segment({0, 0, 0}, {10, 0, 0}), 0},
        {segment({10, 0, 0}, {5, 8, 0}), 0},
        {segment({5, 8, 0}, {0, 0, 0}), 0},
        {segment({0, 0, 0}, {0, 0.1, 0}), 0},
        {segment({40, 0, 0}, {50, 0, 0}), 0}},
       "ppppppdpp"},
      {"segments that do not meet stay one open chain",
       {{segment({0, 0, 0}, {10, 0, 0}), 0}, {segment({10, 0, 0}, {20, 5, 0}), 0}},
       "pppp"},
      {"an element that adds nothing leaves no break",
       {{arc_entries({0, 0, 0}, 10, 0, 2 * kSurfacePi), 1}, {{}, 0}}, "ouusa"},
  };
  // A fresh Buffer per case keeps the chain state of one case out of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer b;
    for (const Piece& p : c.pieces) b.add(p.entries, p.closed);
    EXPECT_EQ(b.codes_string(), c.codes);
  }
}

// ---- Extent of a profile around its axis ----

TEST(surface_extrema, LargestRadiusAndAxialExtent) {
  // Axis: the z axis (the normal of the axis arc's two directions).
  const pwrf_point axis[5] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 2 * kSurfacePi, 0}};
  // radius is the expected return value, and lo and hi are the extent along the axis. For the two
  // points the distances are 3 and 5 and the heights 1 and 2. The first half circle goes from z =
  // 2 to z = -2 through x = 12. Swept the other way it passes through x = 8, so its largest radius
  // is the 10 of its end points.
  struct Case {
    const char* name;
    std::vector<std::pair<char, P3>> entries;
    double radius, lo, hi;
  } cases[] = {
      {"points", {{'p', {3, 0, 1}}, {'p', {0, 5, 2}}}, 5, 1, 2},
      // a half circle in the xz plane bulging away from the axis: farthest in mid-sweep
      {"arc farthest inside its sweep",
       {{'o', {10, 0, 0}}, {'u', {0, 0, 1}}, {'u', {1, 0, 0}}, {'s', {2, 2, 0}},
        {'a', {0, kSurfacePi, 0}}},
       12, -2, 2},
      // the same half circle swept the other way bulges towards the axis
      {"arc nearest inside its sweep",
       {{'o', {10, 0, 0}}, {'u', {0, 0, 1}}, {'u', {1, 0, 0}}, {'s', {2, 2, 0}},
        {'a', {0, -kSurfacePi, 0}}},
       10, -2, 2},
      {"quarter arc in the plane of the axis",
       {{'o', {10, 0, 0}}, {'u', {1, 0, 0}}, {'u', {0, 0, 1}}, {'s', {2, 2, 0}},
        {'a', {0, kSurfacePi / 2, 0}}},
       12, 0, 2},
      {"empty profile", {}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pwrf_point pts[8];
    char codes[8];
    int n = 0;
    for (const auto& [code, p] : c.entries) {
      codes[n] = code;
      for (int k = 0; k < 3; k++) pts[n][k] = (real)p[k];
      n++;
    }
    PWRF_GEOMBUF b = {n, 8, pts, codes};
    // Starting from -99 shows that lo and hi are written even for the empty profile, where 0 is
    // expected.
    real lo = -99, hi = -99;
    EXPECT_NEAR(extrema_of_rev_cplx(&b, axis, &lo, &hi), c.radius, 1e-4);
    EXPECT_NEAR(lo, c.lo, 1e-4);
    EXPECT_NEAR(hi, c.hi, 1e-4);
  }
}

// ---- The revolution default on profiles built by hand ----

class surface_rev_default : public CplxTest {};

// The profile has two pieces, so the running lengths go 0 to 3 and 3 to 7, with a total of 7 on
// both. The cases vary the type, the closure of the turn and whether the profile is closed.
TEST_F(surface_rev_default, PiecesCarryLengthsAndClosure) {
  // The same five-entry layout as an arc: centre, two directions whose normal is the axis, radii,
  // then start and sweep, here a quarter turn.
  const pwrf_point axis[5] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {100, 100, 0}, {0, kSurfacePi / 2, 0}};
  // Two segments of lengths 3 and 4 at 10 and 14 from the axis.
  pwrf_point pts[3] = {{10, 0, 0}, {10, 0, 3}, {14, 0, 3}};
  char codes[3] = {'p', 'p', 'p'};
  PWRF_GEOMBUF profile = {3, 3, pts, codes};
  // An end profile without entries. This is why the partial solid below expects one cap, while the
  // quarter-turn wall, which has both profiles, expects two.
  PWRF_GEOMBUF empty = {0, 0, nullptr, nullptr};
  struct Case {
    const char* name;
    int type, closure, closed;
    // The closure of the turn is kept and piece bits are added to it. With 5 on an open profile,
    // the first piece gets 5 + 2 = 7 and the last 5 + 2 + 8 = 15. On a closed profile no piece is
    // the last, so both get 7.
    int first, second;  // closure of each piece
    size_t caps;
  } cases[] = {
      {"open profile", 18, 5, 0, 7, 15, 0},
      {"closed profile", 18, 5, 1, 7, 7, 0},
      {"full turn", 18, 0, 0, 2, 10, 0},
      {"solid, part of a turn", 19, 5, 0, 7, 15, 1},
      {"solid, full turn", 19, 0, 0, 2, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Recorded calls pile up across cases, so they are cleared before each one to keep the counts
    // below per case.
    calls().clear();
    register_receivers(kComplexShape2);
    PWRF_CPLXHEAD head = {};
    head.level = 4;
    head.closure = c.closure;
    pwrf_place_rev_cplx(&head, c.type, c.closed, &profile, &empty, axis);
    auto caps = of("cshape2");
    ASSERT_EQ(caps.size(), c.caps);
    for (const Call& cap : caps) {
      EXPECT_EQ(cap.closure, 0);
      EXPECT_EQ(cap.codes, "ppp");
    }
    auto pieces = of("rline2");
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].start_len, 0);
    EXPECT_EQ(pieces[0].end_len, 3);
    EXPECT_EQ(pieces[1].start_len, 3);
    EXPECT_EQ(pieces[1].end_len, 7);
    EXPECT_EQ(pieces[0].total_len, 7);
    EXPECT_EQ(pieces[1].total_len, 7);
    EXPECT_EQ(pieces[0].closure, c.first);
    EXPECT_EQ(pieces[1].closure, c.second);
    // The radius is the largest of the whole profile, not of the piece: the first segment lies at
    // 10 from the axis but reports 14.
    EXPECT_NEAR(pieces[0].radius, 14, 1e-5);
    expect_point(pieces[1].pts[0], 10, 0, 3);
    expect_point(pieces[1].pts[1], 14, 0, 3);
    // The sweep was stored as real, so the expected value takes the same rounding before the exact
    // comparison.
    EXPECT_EQ(pieces[1].axis[4][1], (double)(real)(kSurfacePi / 2));
  }
}

TEST_F(surface_rev_default, ArcPiecesAndRepeatedPointsInProfile) {
  const pwrf_point axis[5] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {100, 100, 0}, {0, kSurfacePi, 0}};
  // A segment, a point repeated (no piece), a half circle of radius 2 (length 2 pi), and a
  // full circle after a break, which gets no piece bits.
  pwrf_point pts[14] = {{10, 0, 0}, {10, 0, 4}, {10, 0, 4}, {10, 0, 6}, {0, 0, 1}, {1, 0, 0},
                        {2, 2, 0},  {0, kSurfacePi, 0}, {0, 0, 0}, {20, 0, 0}, {1, 0, 0}, {0, 0, 1},
                        {1, 1, 0},  {0, 2 * kSurfacePi, 0}};
  // Entries 0 to 2 are the points, 3 to 7 the half circle, 8 the break and 9 to 13 the full
  // circle. The points at 1 and 2 coincide, so 14 entries give three pieces.
  char codes[14] = {'p', 'p', 'p', 'o', 'u', 'u', 's', 'a', 'd', 'o', 'u', 'u', 's', 'a'};
  PWRF_GEOMBUF profile = {14, 14, pts, codes};
  PWRF_CPLXHEAD head = {};
  head.closure = 5;
  // The end profile is passed as null here, where the previous test passes an empty buffer. Type
  // 18 is a surface and gets no caps.
  pwrf_place_rev_cplx(&head, 18, 0, &profile, nullptr, axis);

  ASSERT_EQ(calls().size(), 3u);
  EXPECT_EQ(calls()[0].kind, "rline2");
  EXPECT_EQ(calls()[0].closure, 7);
  const Call& half = calls()[1];
  EXPECT_EQ(half.kind, "rarc2");
  EXPECT_EQ(half.closure, 7);
  // Lengths run on from the segment of length 4, and the repeated point adds nothing. The half
  // circle of radius 2 ends at 4 + 2 pi, about 10.28.
  EXPECT_NEAR(half.start_len, 4, 1e-5);
  EXPECT_NEAR(half.end_len, 4 + 2 * kSurfacePi, 1e-4);
  EXPECT_NEAR(half.pts[4][2], 2 * kSurfacePi, 1e-4);  // the arc's length slot is filled
  const Call& full = calls()[2];
  EXPECT_EQ(full.kind, "rarc2");
  EXPECT_EQ(full.closure, 5);
  // The full circle of radius 1 adds another 2 pi, so the total is 4 + 4 pi, about 16.57, even
  // though a break lies before it. Its centre is 20 from the axis, which gives the largest radius
  // of 21.
  EXPECT_NEAR(full.total_len, 4 + 4 * kSurfacePi, 1e-3);
  EXPECT_NEAR(full.radius, 21, 1e-4);
  // the caller's buffer is left as it was
  EXPECT_EQ(pts[7][2], 0);
}

// ---- Surfaces of revolution through the passes ----

class surface_revolution : public CplxTest {};

// A wall at 100 from the z axis, 300 high, turned by `degrees` about the z axis.
std::vector<Words> wall(int type, double degrees, int rule_kind) {
  // Components come in the order start profile, end profile, then the rule elements at the bottom
  // and the top. Rounding matters because the points are integers: at 90 degrees the cosine is not
  // exactly zero, and lround makes x = 0 and y = 100.
  double a = degrees * kSurfacePi / 180;
  int32_t x = (int32_t)std::lround(100 * std::cos(a)), y = (int32_t)std::lround(100 * std::sin(a));
  std::vector<Words> comps = {
      dgnwrite::line_string(part(), {{100, 0, 0}, {100, 0, 300}}),
      dgnwrite::line_string(part(), {{x, y, 0}, {x, y, 300}}),
  };
  for (int z : {0, 300}) {
    // Kind 16 gives arcs about the z axis, from which the axis of the surface can be taken. Any
    // other kind gives straight lines. Both are put in class 4, which marks them as rule elements
    // rather than boundaries.
    if (rule_kind == 16)
      comps.push_back(dgnwrite::arc(part(4), 0, degrees, 100, 100, kIdentity, {0, 0, (double)z}));
    else
      comps.push_back(dgnwrite::line(part(4), {100, 0, z}, {x, y, z}));
  }
  // The header is built from the components, so comps must be complete before this line. The
  // header goes first in the file, followed by them.
  std::vector<Words> out = {dgnwrite::surface_header(symb(2, 3), type, 8, 1, comps)};
  out.insert(out.end(), comps.begin(), comps.end());
  return out;
}

// Each case is loaded twice, once with a receiver for the whole surface and once with the default
// that cuts it into pieces, so both routes are held to the same closure.
TEST_F(surface_revolution, ClosureCapsAndEndProfile) {
  struct Case {
    const char* name;
    int type;
    double degrees;
    int closure;
    // Type 19 reports its end profile even for a full turn, while type 18 leaves it empty.
    const char* end_codes;
    size_t caps;  // from the default
  } cases[] = {
      {"surface, full turn", 18, 360, 0, "", 0},
      {"solid, full turn: no caps", 19, 360, 0, "pp", 0},
      {"surface, quarter turn", 18, 90, 5, "", 0},
      {"solid, quarter turn: both profiles capped", 19, 90, 5, "pp", 2},
  };
  for (const Case& c : cases) {
    for (bool whole : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (whole ? ", whole receiver" : ", default"));
      rdtest::reset();
      register_receivers(kComplexShape2 | (whole ? kRevCplx : 0));
      calls().clear();
      load(wall(c.type, c.degrees, 16));
      if (whole) {
        // The whole receiver gets a single call even for a quarter-turn solid with the complex
        // shape receiver registered: no separate caps are sent, unlike the projection solids in
        // the sample drawing.
        ASSERT_EQ(calls().size(), 1u);
        const Call& s = calls()[0];
        EXPECT_EQ(s.kind, "rev_cplx");
        EXPECT_EQ(s.type, c.type);
        EXPECT_EQ(s.closure, c.closure);
        EXPECT_EQ(s.closed, 0);
        EXPECT_EQ(s.level, 2);
        EXPECT_EQ(s.color, 3);
        EXPECT_EQ(s.codes, "pp");
        expect_point(s.pts[1], 100, 0, 300);
        EXPECT_EQ(s.codes2, c.end_codes);
        // After 90 degrees the end profile stands at (0,100), after 360 it is back at (100,0).
        // Surfaces have no end profile to check.
        if (!s.pts2.empty()) expect_point(s.pts2[1], c.degrees == 90 ? 0 : 100, c.degrees == 90 ? 100 : 0, 300);
        expect_point(s.axis[0], 0, 0, 0);  // the first rule arc
        EXPECT_NEAR(s.axis[4][1], c.degrees * kSurfacePi / 180, 1e-5);
      } else {
        EXPECT_EQ(of("cshape2").size(), c.caps);
        auto pieces = of("rline2");
        ASSERT_EQ(pieces.size(), 1u);
        // A lone piece is both first and last, so it gets 2 + 8 on top: 15 for the quarter turn
        // and 10 for the full turn.
        EXPECT_EQ(pieces[0].closure, c.closure + 10);
        EXPECT_EQ(pieces[0].end_len, 300);
        EXPECT_NEAR(pieces[0].radius, 100, 1e-4);
      }
      // The profiles belong to the surface and must not also arrive as line strings of their own.
      EXPECT_TRUE(of("lstring").empty());
    }
  }
}

// With rule lines in place of arcs there is no axis to turn about. The surface is dropped without
// a message, and its components do not arrive separately either.
TEST_F(surface_revolution, WithoutRuleArcNothingIsPlaced) {
  register_receivers(kRevCplx);
  load(wall(19, 90, 3));
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(rdtest::messages().empty());
}

// ---- Surfaces of projection through the passes ----

class surface_projection : public CplxTest {};

// A square of side 100 starting at (-50,-50), with the first point repeated to close it, so it
// yields "ppppp" and a perimeter of 400. Class 4 turns it into a rule element.
Words square(int z, int cls = 0) {
  return dgnwrite::shape(part(cls), {{-50, -50, z}, {50, -50, z}, {50, 50, z}, {-50, 50, z},
                                     {-50, -50, z}});
}
Words rule(int z0, int z1) { return dgnwrite::line(part(4), {-50, -50, z0}, {-50, -50, z1}); }
Words circle(int z, const double* rot = kIdentity) {
  return dgnwrite::ellipse(part(), 50, 50, rot, {0, 0, (double)z});
}

// per_boundary is the number of top-level components that make up one boundary. Rule elements are
// not counted in it.
std::vector<Words> surface(int type, int per_boundary, const std::vector<Words>& comps) {
  std::vector<Words> out = {dgnwrite::surface_header(symb(2, 3), type, 0, per_boundary, comps)};
  out.insert(out.end(), comps.begin(), comps.end());
  return out;
}

// Four segments cannot be matched one to one with a single circle, so the default hands the pair
// over uncut as one csurf call, with closure 5 + 2 = 7.
TEST_F(surface_projection, SquareAndCircleAreMismatched) {
  for (bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "whole receiver" : "default");
    rdtest::reset();
    register_receivers(whole ? kProjCplx : 0);
    calls().clear();
    load(surface(18, 1, {square(0), circle(100), rule(0, 100)}));
    ASSERT_EQ(calls().size(), 1u);
    const Call& c = calls()[0];
    EXPECT_EQ(c.kind, whole ? "proj_cplx" : "csurf");
    EXPECT_EQ(c.closure, whole ? 5 : 7);
    if (whole) {
      EXPECT_EQ(c.closed, 1);
    }
    EXPECT_EQ(c.codes, "ppppp");
    EXPECT_EQ(c.codes2, "ouusa");
    expect_point(c.pts2[0], 0, 0, 100);
  }
}

// Both caps come first, bottom then top, followed by the four sides. Each side is 100 long, so
// side i runs from 100 * i to 100 * (i + 1) out of 400. The boundary is closed, so the last side
// has 7 like the others.
TEST_F(surface_projection, PrismCutIntoLinePiecesWithCaps) {
  register_receivers(kComplexShape2);
  load(surface(19, 1, {square(0), square(100), rule(0, 100), rule(0, 100)}));
  ASSERT_EQ(calls().size(), 6u);
  EXPECT_EQ(calls()[0].kind, "cshape2");
  EXPECT_EQ(calls()[0].closure, 0);
  expect_point(calls()[0].pts[0], -50, -50, 0);
  EXPECT_EQ(calls()[1].kind, "cshape2");
  expect_point(calls()[1].pts[0], -50, -50, 100);
  for (int i = 0; i < 4; i++) {
    const Call& p = calls()[2 + i];
    EXPECT_EQ(p.kind, "pline2");
    EXPECT_EQ(p.closure, 7);
    EXPECT_EQ(p.start_len, 100 * i);
    EXPECT_EQ(p.end_len, 100 * (i + 1));
    EXPECT_EQ(p.total_len, 400);
    EXPECT_EQ(p.pts[0][2], 0);
    EXPECT_EQ(p.pts2[0][2], 100);
  }
  expect_point(calls()[2].pts[1], 50, -50, 0);
  expect_point(calls()[2].pts2[1], 50, -50, 100);
}

// Neighbouring boundaries are paired and the middle one is used twice: 0 with 100, then 100 with
// 200. Closure is 1 for the first pair and 5 for the last; a surface with one pair gets 5 at once.
TEST_F(surface_projection, ThreeBoundariesGiveTwoPairs) {
  register_receivers(kProjCplx);
  load(surface(18, 1, {square(0), square(100), rule(0, 100), square(250, 4), square(200),
                       rule(100, 200)}));
  auto pairs = of("proj_cplx");
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].closure, 1);
  EXPECT_EQ(pairs[0].pts[0][2], 0);
  EXPECT_EQ(pairs[0].pts2[0][2], 100);
  EXPECT_EQ(pairs[1].closure, 5);
  EXPECT_EQ(pairs[1].pts[0][2], 100);
  EXPECT_EQ(pairs[1].pts2[0][2], 200);  // the rule-class square before it was passed over
}

// The two circles must start in the same direction and run the same way for their pieces to
// correspond. For the quarter turn the first circle's start moves to pi / 2, along y, where the
// second begins. For the flipped circle the second direction changes from -y to +y and the sweep
// becomes negative, which traces the same path.
TEST_F(surface_projection, FullCirclesAreAligned) {
  const double quarter[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};  // first axis along y
  const double flipped[9] = {1, 0, 0, 0, -1, 0, 0, 0, -1};  // normal along -z
  struct Case {
    const char* name;
    const double* rot;
    double start1;
    P3 v2;
    double sweep2;
  } cases[] = {
      {"second turned a quarter", quarter, kSurfacePi / 2, {-1, 0, 0}, 2 * kSurfacePi},
      {"second facing the other way", flipped, 0, {0, 1, 0}, -2 * kSurfacePi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rdtest::reset();
    register_receivers(kProjectedArc2);
    calls().clear();
    load(surface(18, 1, {circle(0), circle(100, c.rot), rule(0, 100)}));
    auto pieces = of("parc2");
    ASSERT_EQ(pieces.size(), 1u);
    const Call& p = pieces[0];
    EXPECT_EQ(p.closure, 2);
    EXPECT_NEAR(p.pts[4][0], c.start1, 1e-5);
    EXPECT_EQ(p.pts2[4][0], 0);
    expect_point(p.pts2[2], c.v2[0], c.v2[1], c.v2[2], 1e-5);
    EXPECT_NEAR(p.pts2[4][1], c.sweep2, 1e-5);
    // The length is the circumference at radius 50, 2 * pi * 50, about 314.16.
    EXPECT_NEAR(p.total_len, 100 * kSurfacePi, 1e-3);
  }
}

// Each boundary has three components: two half circles that form a ring, and a separate line. The
// ring ends a chain, so a 'd' stands before the line, and the boundary as a whole is reported as
// not closed.
TEST_F(surface_projection, OpenArcsCloseTheChainOfEachBoundary) {
  register_receivers(kProjCplx);
  std::vector<Words> comps;
  for (int z : {0, 100}) {
    comps.push_back(dgnwrite::arc(part(), 0, 180, 50, 50, kIdentity, {0, 0, (double)z}));
    comps.push_back(dgnwrite::arc(part(), 180, 180, 50, 50, kIdentity, {0, 0, (double)z}));
    comps.push_back(dgnwrite::line_string(part(), {{100, 0, z}, {200, 0, z}}));
  }
  comps.push_back(rule(0, 100));
  load(surface(18, 3, comps));
  auto pairs = of("proj_cplx");
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].codes, "ouusaouusadpp");
  EXPECT_EQ(pairs[0].codes2, "ouusaouusadpp");
  EXPECT_EQ(pairs[0].closed, 0);
}

TEST_F(surface_projection, ComplexShapesAsBoundaries) {
  register_receivers(kProjCplx);
  std::vector<Words> comps;
  for (int z : {0, 100}) {
    Words ls = dgnwrite::line_string(part(), {{0, 0, z}, {100, 0, z}, {100, 100, z}});
    Words a = dgnwrite::arc(part(), 0, 180, 50, 50, kIdentity, {50, 100, (double)z});
    // The header and its two elements count as one component, hence one per boundary in the
    // surface below. The arc starts at (100,100), where the line string ends, so no 'd' appears
    // between them.
    comps.push_back(dgnwrite::complex_header_for(part(), 14, {ls, a}));
    comps.push_back(ls);
    comps.push_back(a);
  }
  comps.push_back(rule(0, 100));
  load(surface(18, 1, comps));
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].codes, "pppouusa");
  EXPECT_EQ(calls()[0].codes2, "pppouusa");
  EXPECT_EQ(calls()[0].closed, 1);
  // Entry 3 follows the three points and is the centre of the arc.
  expect_point(calls()[0].pts2[3], 50, 100, 100);
}

TEST_F(surface_projection, HeadersThatDisagreeWithTheirComponents) {
  Words loose = dgnwrite::line_string(symb(3), {{0, 0, 0}, {5, 5, 5}});
  std::vector<Words> prism = surface(18, 1, {square(0), square(100), rule(0, 100)});
  std::vector<Words> too_many = prism, huge = prism, too_short = prism;
  // Word 19 holds the component count. It claims 10 while three follow, and the loose line string
  // after them is not a component: it ends the surface and is still placed by itself.
  too_many[0][19] = 10;
  too_many.push_back(loose);
  // Word 18 is the description length. An impossible value must neither lose the pair nor raise a
  // message.
  huge[0][18] = 0xFFFF;
  too_short[0].resize(20);
  // Word 1 counts the words after the first two, so it has to be 18 for an element cut to 20
  // words.
  too_short[0][1] = 18;
  too_short[0][15] = 4;
  struct Case {
    const char* name;
    std::vector<Words> elements;
    // A header that is too short is skipped and its components are placed as ordinary elements:
    // two shapes and the rule line.
    size_t pairs, shapes, lstrings;
    const char* message;
  } cases[] = {
      {"count beyond what follows", too_many, 1, 0, 1, "ends after 3 of 10 components"},
      {"huge description length", huge, 1, 0, 0, nullptr},
      {"header too short", too_short, 0, 2, 1, "pwrf surface element too short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rdtest::reset();
    register_receivers(kProjCplx);
    calls().clear();
    load(c.elements);
    EXPECT_EQ(of("proj_cplx").size(), c.pairs);
    EXPECT_EQ(of("shape").size(), c.shapes);
    // the rule line of a skipped header arrives as a line string of two points
    EXPECT_EQ(of("lstring").size(), c.lstrings);
    // A null message means that no message at all may be raised.
    if (c.message) {
      EXPECT_TRUE(rdtest::said(c.message));
    } else {
      EXPECT_TRUE(rdtest::messages().empty()) << rdtest::messages()[0];
    }
  }
}

// Damaged words in the headers and components of every kind read here: whatever the
// values, the pass reads to the end without reading past any buffer (run under the address
// sanitizer in CI).
TEST_F(surface_projection, DamagedWordsAreReadSafely) {
  register_receivers(kComplexShape2);
  std::vector<Words> comps = {square(0), circle(100), rule(0, 100), rule(0, 100)};
  std::vector<Words> wall_comps = {
      dgnwrite::line_string(part(), {{100, 0, 0}, {100, 0, 300}}),
      dgnwrite::line_string(part(), {{0, 100, 0}, {0, 100, 300}}),
      dgnwrite::arc(part(4), 0, 90, 100, 100, kIdentity, {0, 0, 0})};
  Words ls = dgnwrite::line_string(part(), {{0, 0, 0}, {100, 0, 0}});
  Words a = dgnwrite::arc(part(), 0, 180, 50, 50, kIdentity, {50, 0, 0});
  // One drawing with a solid of projection, a solid of revolution, a complex shape and a cone, so
  // damage can hit each of these readers.
  const std::vector<Words> good = join({surface(19, 1, comps),
                                        {dgnwrite::surface_header(symb(2), 19, 8, 1, wall_comps)},
                                        wall_comps,
                                        {dgnwrite::complex_header_for(symb(2), 14, {ls, a}), ls, a},
                                        {dgnwrite::cone(symb(2), kIdentity, {0, 0, 0}, 10,
                                                        {0, 0, 50}, 5)}});
  // The fixed seed gives the same damage on every run, so a failing round can be repeated.
  std::mt19937 random(1234);
  for (int round = 0; round < 150; round++) {
    // Each round starts again from the good drawing, so damage does not build up.
    std::vector<Words> bad = good;
    for (int k = 0; k < 4; k++) {
      Words& w = bad[random() % bad.size()];
      // Every element must be longer than 14 words, or the modulo would divide by zero or the
      // subtraction wrap around.
      size_t at = 14 + random() % (w.size() - 14);  // keep word 0, the length and the range
      // Two times in three the word is random; otherwise it is 0xFFFF or 0 with equal chance,
      // since extreme values reach the limits more often than random ones.
      w[at] = (uint16_t)(random() % 3 ? random() : (random() % 2 ? 0xFFFF : 0));
    }
    rdtest::reset();
    register_receivers(kComplexShape2);
    load(bad);
    // A fatal assertion in a helper returns only from that helper, so the loop has to stop itself.
    if (HasFatalFailure()) return;
  }
}

// ---- A sample drawing ----

class surface_sample : public CplxTest {};

// A sample drawing with two box solids: each a pair of square boundaries joined by four
// rule lines.
TEST_F(surface_sample, BoxSolids) {
  std::string path = std::string(ORVANTA_TESTDATA) + "/dgn/e4.dgn";
  // The file is opened here just to see whether it exists, so a missing sample skips the test
  // instead of failing it.
  if (FILE* fp = std::fopen(path.c_str(), "rb")) {
    std::fclose(fp);
  } else {
    GTEST_SKIP() << "sample not found: " << path;
  }
  register_receivers(kProjCplx | kComplexShape2);
  PWRF_FILE* m = nullptr;
  ASSERT_NE(pwrf_open(&m, path.c_str()), nullptr);
  pwrf_pass1(m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  pwrf_load_geometry(m);
  // Each solid gives three calls: two caps, then the pair of boundaries. The second solid
  // therefore starts at index 3.
  ASSERT_EQ(calls().size(), 6u);
  for (int solid = 0; solid < 2; solid++) {
    const Call* c = &calls()[3 * solid];
    EXPECT_EQ(c[0].kind, "cshape2");
    EXPECT_EQ(c[0].closure, 0);
    EXPECT_EQ(c[1].kind, "cshape2");
    const Call& pair = c[2];
    EXPECT_EQ(pair.kind, "proj_cplx");
    EXPECT_EQ(pair.closure, 5);
    EXPECT_EQ(pair.closed, 1);
    EXPECT_EQ(pair.level, 10);
    EXPECT_EQ(pair.codes, "ppppp");
    EXPECT_EQ(pair.codes2, "ppppp");
    EXPECT_NEAR(pair.pts2[0][0] - pair.pts[0][0], 8000, 1);  // boxes of 8000 units
    EXPECT_NEAR(pair.pts[2][2] - pair.pts[0][2], 8000, 1);
    // The caps must be the very boundaries of the pair, point for point, so they are compared
    // exactly.
    EXPECT_EQ(c[0].pts, pair.pts);
    EXPECT_EQ(c[1].pts, pair.pts2);
  }
  EXPECT_TRUE(rdtest::messages().empty());
}

}  // namespace
