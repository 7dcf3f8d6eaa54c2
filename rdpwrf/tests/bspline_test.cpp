// B-spline surfaces and curves with their pole, knot, weight and boundary elements,
// regions grouped in unnamed cells, and the cone axis: design files written with
// dgnwrite, read through the passes, placed with the values written.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rdpwrf/rdpwrf_int.h"
#include "rdpwrf/tests/rdpwrf_test_support.h"
#include "tests/support/dgnwrite/dgnwrite.h"

// The capture functions take the placement functions' whole argument lists.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {

using dgnwrite::Pt;
using dgnwrite::Words;

// Capture functions with the reader's placement signatures copy what they are handed into
// file-level vectors, and the tests compare those vectors with the values they wrote. The fixture
// clears the vectors and registers the captures; load() then saves elements as a design file,
// opens it, runs the first pass and loads the geometry. Tests that loop over cases call SetUp() by
// hand at the top of the loop, because the vectors are shared and a second load would add to the
// first. The cone axis test needs no file: it fills an element in memory and calls the function
// directly.
const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The closed flags stay ints because the reader hands on the raw bit: a closed direction arrives
// as 0x80, not 1.
struct Surface {
  int level, uorder, vorder, upoles, vrows, uclosed, vclosed, solid;
  std::vector<std::array<double, 3>> poles;
  // bound is flat, two numbers to a point, with the pair -1, -1 standing between one boundary and
  // the next.
  std::vector<double> uknots, vknots, weights, bound;
  // Tells a null weight pointer from weights that were handed over, which the size of the vector
  // alone would leave open.
  bool has_weights;
};

// Unlike a surface, a curve arrives with its full knot vector, end knots included, so an open one
// has npoles + order knots.
struct Curve {
  int level, order, closed;
  std::vector<double> knots, weights;
  std::vector<std::array<double, 3>> poles;
  bool has_weights;
};

// codes and pts run in parallel: one letter for each point, including entries that hold counts or
// knots instead of a position.
struct Region {
  int level, color, closure;
  std::string codes;
  std::vector<std::array<double, 3>> pts;
};

std::vector<Surface> surfaces;
std::vector<Curve> curves;
std::vector<Region> regions;
std::vector<std::string> others;  // kinds of the other placements, in order

// Copies by value, so the captured data does not depend on how long the reader keeps its point
// array.
std::vector<std::array<double, 3>> copy_points(int n, const pwrf_point* p) {
  std::vector<std::array<double, 3>> v;
  for (int i = 0; i < n; i++) v.push_back({p[i][0], p[i][1], p[i][2]});
  return v;
}

// The pole, knot and weight lengths are not passed, so they are derived here from the pole counts
// and orders. A null knot or weight pointer leaves its vector empty, and the tests read an empty
// knot vector as "not handed over".
void cap_bsurf(PWRF_HEAD, int uorder, int vorder, int upoles, int vrows, const pwrf_point* poles,
               const real* uknots, const real* vknots, const real* weights, int nbound,
               const real* bound, int uclosed, int vclosed, int solid, PWRF_TAIL) {
  Surface s{level, uorder, vorder, upoles, vrows, uclosed, vclosed, solid, {}, {}, {}, {}, {},
            weights != nullptr};
  s.poles = copy_points(upoles * vrows, poles);
  // knots as receivers read them: pole count less order (less 1 when closed)
  if (uknots) s.uknots.assign(uknots, uknots + upoles - (uclosed ? 1 : uorder));
  // With 3 rows, order 2 and v open this reads 3 - 2 = 1 knot; the reader must supply at least
  // that many or the copy runs past its array.
  if (vknots) s.vknots.assign(vknots, vknots + vrows - (vclosed ? 1 : vorder));
  if (weights) s.weights.assign(weights, weights + upoles * vrows);
  // nbound counts points, not numbers: 5 points, separators included, give 10 values.
  if (nbound) s.bound.assign(bound, bound + 2 * nbound);
  surfaces.push_back(s);
}

// Here the knot count is an argument, so the vector is copied whole and its length is itself under
// test.
void cap_bspline(int ref, int level, int symb, int32_t rgb, int order, int nknots,
                 const real* knots, int npoles, const pwrf_point* poles, const real* weights,
                 int closed) {
  Curve c{level, order, closed, {knots, knots + nknots}, {}, copy_points(npoles, poles),
          weights != nullptr};
  if (weights) c.weights.assign(weights, weights + npoles);
  curves.push_back(c);
}

void cap_cshape(PWRF_HEAD, int count, const pwrf_point* points, const char* codes, int closure,
                PWRF_TAIL) {
  // The length is given explicitly, so the codes need no terminating zero, and a wrong count shows
  // up in the string.
  regions.push_back({level, color, closure, std::string(codes, count), copy_points(count, points)});
}

// Only the kind is kept. A plain line element also arrives through this hook, which is why
// a_line() shows up as "lstring".
void cap_lstring(PWRF_HEAD, int, const pwrf_point*, PWRF_TAIL) { others.push_back("lstring"); }
void cap_shape(PWRF_HEAD, int, const pwrf_point*, int, PWRF_TAIL) { others.push_back("shape"); }

// props carries the property bits. The region tests set 0x8000 in it to mark a component as a
// hole.
dgnwrite::Symb on(int level, bool complex = false, uint16_t props = 0) {
  dgnwrite::Symb s;
  s.level = level;
  s.complex = complex;
  s.props = props;
  return s;
}
// Symbology for elements that belong to the header before them; the complex flag is what tells
// them from elements standing alone.
const dgnwrite::Symb kComp = on(1, true);

// The three coordinates follow different formulas, so a swapped axis, a skipped pole or a row out
// of order changes the result: pole 4 is (40, 13, -4).
Pt pole(int j) { return Pt{10 * j, 3 * j + 1, -j}; }

// Numbers run on from first, so poles(4, 4) is the second row of a surface four poles wide and
// holds poles 4 to 7.
std::vector<Pt> poles(int first, int n) {
  std::vector<Pt> v;
  for (int j = 0; j < n; j++) v.push_back(pole(first + j));
  return v;
}

// The sizes are asserted before the loop indexes both vectors. A failed ASSERT leaves only this
// helper, so the calling test carries on.
void expect_values(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) EXPECT_NEAR(got[i], want[i], 1e-7) << i;
}

// Placed after an element under test, it shows that reading resumes at the right element even when
// the one before is refused.
Words a_line() { return dgnwrite::line(on(1), Pt{0, 0, 0}, Pt{1, 1, 1}); }

class bspline_readers : public ::testing::Test {
 protected:
  // Also called directly between the cases of a loop, without a TearDown, so it must bring back a
  // full starting state by itself: vectors emptied and hooks registered again.
  void SetUp() override {
    rdtest::reset();
    surfaces.clear();
    curves.clear();
    regions.clear();
    others.clear();
    rdpwrf_bsurf(cap_bsurf);
    rdpwrf_bspline(cap_bspline);
    rdpwrf_cshape(cap_cshape);
    rdpwrf_lstring(cap_lstring);
    rdpwrf_shape(cap_shape);
  }
  void TearDown() override {
    // Takes the curve capture out, so that tests running later in the same program do not fill
    // these vectors.
    rdpwrf_bspline(nullptr);
    rdtest::reset();
  }
  // A failed ASSERT in here returns to the test, not out of it. The tests then stop or fail on
  // their own checks, because nothing was captured.
  void load(const std::vector<Words>& elements) {
    // Later cases of one test write over the same path, so each load sees only its own elements.
    std::string path = dir.file("bspline.dgn");
    ASSERT_TRUE(dgnwrite::save_design(path, elements));
    PWRF_FILE* f = nullptr;
    ASSERT_NE(pwrf_open(&f, path.c_str()), nullptr);
    // The view, sun, fog and background outputs are not wanted here, so null is passed for all
    // nine. The pass itself still has to run before the geometry is loaded.
    pwrf_pass1(f, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    pwrf_load_geometry(f);
  }
  rdtest::ScratchDir dir;
};

// ---- Surfaces ----

TEST_F(bspline_readers, SurfaceWithKnotsBoundariesAndWeights) {
  // 4 x 3 poles, order 3 closed in u (stored knots start at 0), order 2 in v, rational
  load({dgnwrite::bsurf_header(on(6), 3, true, true, 4, 3, 2, false, 3, 1, 0),
        dgnwrite::bspline_knots(kComp, {0, 0.25, 0.5, 0.75}),
        dgnwrite::bspline_boundary(kComp, 1, {0.1, 0.1, 0.9, 0.1}),
        dgnwrite::bspline_boundary(kComp, 1, {0.9, 0.9}),
        dgnwrite::bspline_boundary(kComp, 2, {0.5, 0.5}),
        dgnwrite::bspline_poles(kComp, poles(0, 4)),
        dgnwrite::bspline_weights(kComp, {1, 0.5, 0.5, 1}),
        dgnwrite::bspline_poles(kComp, poles(4, 4)),
        dgnwrite::bspline_weights(kComp, {1, 0.25, 0.25, 1}),
        dgnwrite::bspline_poles(kComp, poles(8, 4)),
        dgnwrite::bspline_weights(kComp, {1, 1, 1, 1}), a_line()});
  // An ASSERT, because the next line indexes the vector.
  ASSERT_EQ(surfaces.size(), 1u);
  const Surface& s = surfaces[0];
  EXPECT_EQ(s.level, 6);
  EXPECT_EQ(s.uorder, 3);
  EXPECT_EQ(s.vorder, 2);
  EXPECT_EQ(s.upoles, 4);
  EXPECT_EQ(s.vrows, 3);
  // Closed in u arrives as the bit value 0x80; open arrives as 0.
  EXPECT_EQ(s.uclosed, 0x80);
  EXPECT_EQ(s.vclosed, 0);
  EXPECT_EQ(s.solid, 1);
  // 4 poles in each of 3 rows make 12. They must come out in one run, although a weight element
  // stands between the rows in the file.
  for (int j = 0; j < 12; j++) {
    EXPECT_EQ(s.poles[j][0], pole(j).x) << j;
    EXPECT_EQ(s.poles[j][1], pole(j).y) << j;
    EXPECT_EQ(s.poles[j][2], pole(j).z) << j;
  }
  // closed in u with a leading 0: the knots move down and end with 1
  EXPECT_EQ(s.uknots, (std::vector<double>{0.25, 0.5, 1}));
  // One knot element serves both directions. The header gives 3 knots to u and 1 to v, so u takes
  // 0, 0.25 and 0.5, and v takes the fourth, 0.75.
  EXPECT_EQ(s.vknots, (std::vector<double>{0.75}));
  ASSERT_TRUE(s.has_weights);
  // Weights are joined row after row in the order of the poles, so weight i belongs to pole i.
  expect_values(s.weights, {1, 0.5, 0.5, 1, 1, 0.25, 0.25, 1, 1, 1, 1, 1});
  // The first two boundary elements share number 1 and are joined into one outline of three
  // points. Number 2 starts a new outline, so a -1, -1 pair goes before it; none follows the last.
  expect_values(s.bound, {0.1, 0.1, 0.9, 0.1, 0.9, 0.9, -1, -1, 0.5, 0.5});
  // Only the closing line may reach the other hooks; a component element placed on its own would
  // add an entry here.
  EXPECT_EQ(others, (std::vector<std::string>{"lstring"}));
}

// Receivers read pole count less order (less 1 when closed) knots: a surface storing
// another number must not hand them a shorter array.
TEST_F(bspline_readers, SurfaceKnotCountsReceiversRead) {
  struct Case {
    const char* name;
    int order;
    bool closed;
    int upoles;
    std::vector<double> stored;
    // handed tells whether the receiver gets a knot array at all. It does only when the stored
    // count is the one it will read: 5 poles of order 3 need 2, and 4 closed poles need 3. With 8
    // poles of order 2 it would read 6 where 1 is stored, so none is handed over.
    bool handed;
    // Storing no knots is a normal surface and gives no message; only a count that disagrees with
    // the poles does.
    bool warned;
  } cases[] = {
      {"open, poles less order", 3, false, 5, {0.3, 0.6}, true, false},
      {"closed, poles less 1", 3, true, 4, {0.25, 0.5, 0.75}, true, false},
      {"none stored", 3, false, 5, {}, false, false},
      {"fewer than read", 2, false, 8, {0.5}, false, true},
      {"more than read", 4, false, 5, {0.2, 0.4, 0.6}, false, true},
  };
  for (const auto& c : cases) {
    SetUp();
    // The header states the number of knots really stored, so header and knot element agree and
    // only the pole count can disagree. Two rows of order 2 need no knots in v.
    std::vector<Words> els = {dgnwrite::bsurf_header(on(1), c.order, c.closed, false, c.upoles,
                                                     (int)c.stored.size(), 2, false, 2, 0, 0)};
    // A header that counts no knots is followed directly by its pole rows.
    if (!c.stored.empty()) els.push_back(dgnwrite::bspline_knots(kComp, c.stored));
    els.push_back(dgnwrite::bspline_poles(kComp, poles(0, c.upoles)));
    els.push_back(dgnwrite::bspline_poles(kComp, poles(c.upoles, c.upoles)));
    els.push_back(a_line());
    load(els);
    ASSERT_EQ(surfaces.size(), 1u) << c.name;
    // Each case calls for at least one u knot by the receiver's rule, so an empty vector can only
    // mean a null pointer.
    EXPECT_EQ(!surfaces[0].uknots.empty(), c.handed) << c.name;
    // The stored knots here do not begin with 0, so they come through without the shift seen in
    // the test above.
    if (c.handed) expect_values(surfaces[0].uknots, c.stored);
    EXPECT_TRUE(surfaces[0].vknots.empty()) << c.name;
    EXPECT_EQ(rdtest::said("knot count does not match its poles"), c.warned) << c.name;
  }
}

// Each case spoils one part of a surface and ends with a plain line. The surface must be dropped
// whole with a message, and the line must still be placed.
TEST_F(bspline_readers, SurfaceWithMissingPartsIsNotPlaced) {
  const dgnwrite::Symb open_surface = on(1, false, 0x8000);
  struct Case {
    const char* name;
    std::vector<Words> elements;
    // A part of the text is enough: "corrupt" covers the refusals for bad counts, while an absent
    // element names what was expected.
    const char* message;
  } cases[] = {
      {"second row lacks its weights",
       {dgnwrite::bsurf_header(on(1), 2, false, true, 2, 0, 2, false, 3, 0, 0),
        dgnwrite::bspline_poles(kComp, poles(0, 2)), dgnwrite::bspline_weights(kComp, {1, 1}),
        dgnwrite::bspline_poles(kComp, poles(2, 2)), dgnwrite::bspline_poles(kComp, poles(4, 2)),
        dgnwrite::bspline_weights(kComp, {1, 1}), a_line()},
       "RDpwrf bsurf expected B_spline weights\n"},
      {"no pole rows",
       {dgnwrite::bsurf_header(open_surface, 2, false, false, 2, 0, 2, false, 2, 0, 0), a_line()},
       "RDpwrf bsurf expected B_spline poles\n"},
      {"row shorter than the header says",
       {dgnwrite::bsurf_header(on(1), 2, false, false, 5, 0, 2, false, 1, 0, 0),
        dgnwrite::bspline_poles(kComp, poles(0, 3)), a_line()},
       "corrupt"},
      {"more poles per row than an element holds",
       {dgnwrite::bsurf_header(on(1), 2, false, false, 200, 0, 2, false, 1, 0, 0), a_line()},
       "corrupt"},
      {"knot element shorter than the knot counts",
       {dgnwrite::bsurf_header(on(1), 2, false, false, 2, 40, 2, false, 2, 40, 0),
        dgnwrite::bspline_knots(kComp, {0.5, 0.5}), dgnwrite::bspline_poles(kComp, poles(0, 2)),
        dgnwrite::bspline_poles(kComp, poles(2, 2)), a_line()},
       "corrupt"},
      {"boundary with more points than words",
       {dgnwrite::bsurf_header(on(1), 2, false, false, 2, 0, 2, false, 1, 0, 0),
        [] {
          Words w = dgnwrite::bspline_boundary(kComp, 1, {0.5, 0.5});
          // The element is built correctly with one point, then its count is raised to 9000, far
          // beyond the words it has.
          w[19] = 9000;
          return w;
        }(),
        dgnwrite::bspline_poles(kComp, poles(0, 2)), a_line()},
       "corrupt"},
  };
  for (const auto& c : cases) {
    SetUp();
    load(c.elements);
    EXPECT_TRUE(surfaces.empty()) << c.name;
    EXPECT_TRUE(rdtest::said(c.message)) << c.name;
    // Exactly one entry: the poles and weights left over from the refused surface must not be
    // placed as something else.
    EXPECT_EQ(others, (std::vector<std::string>{"lstring"})) << "the line after, " << c.name;
  }
}

// ---- Curves ----

TEST_F(bspline_readers, CurveKnotVectors) {
  struct Case {
    const char* name;
    int order;
    bool closed;
    int npoles;
    std::vector<double> stored;  // knot element; none when empty
    int header_knots;
    // The expected full vector. Open curves repeat 0 and 1 as often as the order, with the inner
    // knots between: 6 poles of order 4 give 4 + 2 + 4 = 10. Closed curves carry the spacing on
    // past both ends: 0.25, 0.5, 0.75 gain 0 and 1, then two more on each side, making 9.
    std::vector<double> knots;
    // The case with a warning comes first, so a message that outlived SetUp() would fail the ones
    // after it. There 5 poles of order 4 leave room for one inner knot but 3 are stored, and the
    // default 0.5 replaces them.
    bool warned;
  } cases[] = {
      {"inconsistent count: default open knots", 4, false, 5, {0.2, 0.4, 0.6}, 3,
       {0, 0, 0, 0, 0.5, 1, 1, 1, 1}, true},
      {"closed without knots", 3, true, 4, {}, 0,
       {-0.5, -0.25, 0, 0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75}, false},
      {"open with stored knots", 4, false, 6, {0.25, 0.75}, 2,
       {0, 0, 0, 0, 0.25, 0.75, 1, 1, 1, 1}, false},
      {"closed with stored knots", 3, true, 4, {0.25, 0.5, 0.75}, 3,
       {-0.5, -0.25, 0, 0.25, 0.5, 0.75, 1, 1.25, 1.5}, false},
      {"open without knots", 2, false, 3, {}, 0, {0, 0, 0.5, 1, 1}, false},
  };
  for (const auto& c : cases) {
    SetUp();
    std::vector<Words> els = {dgnwrite::bspline_curve(on(4), c.order, c.closed, false, c.npoles,
                                                      c.header_knots, 0)};
    if (!c.stored.empty()) els.push_back(dgnwrite::bspline_knots(kComp, c.stored));
    els.push_back(dgnwrite::bspline_poles(kComp, poles(0, c.npoles)));
    load(els);
    ASSERT_EQ(curves.size(), 1u) << c.name;
    const Curve& k = curves[0];
    EXPECT_EQ(k.order, c.order) << c.name;
    EXPECT_EQ(k.closed, c.closed ? 0x80 : 0) << c.name;
    EXPECT_FALSE(k.has_weights);
    // expect_values() does not know the case, so the trace adds its name to whatever fails inside
    // it.
    SCOPED_TRACE(c.name);
    expect_values(k.knots, c.knots);
    EXPECT_EQ(rdtest::said("pwrf bspline #knots inconsistant with #poles"), c.warned) << c.name;
    ASSERT_EQ((int)k.poles.size(), c.npoles);
    // The last pole is checked to show that the whole row was read: with five poles its x is 40.
    EXPECT_EQ(k.poles.back()[0], pole(c.npoles - 1).x);
    EXPECT_EQ(k.level, 4);
  }
}

// The complete rational curve comes first as the control: the same curve without its weight
// element must then be refused.
TEST_F(bspline_readers, RationalCurveAndMissingParts) {
  load({dgnwrite::bspline_curve(on(1), 3, false, true, 4, 0, 0),
        dgnwrite::bspline_poles(kComp, poles(0, 4)),
        dgnwrite::bspline_weights(kComp, {1, 0.5, 0.5, 1})});
  ASSERT_EQ(curves.size(), 1u);
  expect_values(curves[0].weights, {1, 0.5, 0.5, 1});

  // The counts go wrong in several ways: 9 poles announced with 4 present, 3 poles for order 4,
  // 60000 poles, and 38 knots announced with 1 present.
  struct Case {
    const char* name;
    std::vector<Words> elements;
    const char* message;
  } cases[] = {
      {"no poles", {dgnwrite::bspline_curve(on(1), 3, false, false, 4, 0, 0), a_line()},
       "RDpwrf bspline expected B_spline poles\n"},
      {"no weights",
       {dgnwrite::bspline_curve(on(1), 3, false, true, 4, 0, 0),
        dgnwrite::bspline_poles(kComp, poles(0, 4)), a_line()},
       "RDpwrf bspline expected B_spline weights\n"},
      {"pole element short",
       {dgnwrite::bspline_curve(on(1), 3, false, false, 9, 0, 0),
        dgnwrite::bspline_poles(kComp, poles(0, 4)), a_line()},
       "corrupt"},
      {"fewer poles than the order",
       {dgnwrite::bspline_curve(on(1), 4, false, false, 3, 0, 0),
        dgnwrite::bspline_poles(kComp, poles(0, 3)), a_line()},
       "corrupt"},
      {"more poles than any element holds",
       {dgnwrite::bspline_curve(on(1), 4, false, false, 60000, 0, 0), a_line()}, "corrupt"},
      {"knot element short",
       {dgnwrite::bspline_curve(on(1), 2, false, false, 40, 38, 0),
        dgnwrite::bspline_knots(kComp, {0.5}), dgnwrite::bspline_poles(kComp, poles(0, 40)),
        a_line()},
       "corrupt"},
  };
  for (const auto& c : cases) {
    // For the first case this also clears the good curve placed above, which would otherwise fail
    // the check for an empty vector.
    SetUp();
    load(c.elements);
    EXPECT_TRUE(curves.empty()) << c.name;
    EXPECT_TRUE(rdtest::said(c.message)) << c.name;
    EXPECT_EQ(others, (std::vector<std::string>{"lstring"})) << "the line after, " << c.name;
  }
}

// ---- Unnamed cells grouping a region with holes ----

std::vector<Pt> square(int x, int y, int size, int z = 0, int lift = 0) {
  // Five points, the last repeating the first. lift raises only the third corner, so a lifted
  // square is bent out of its own plane, not shifted parallel to it.
  return {Pt{x, y, z}, Pt{x + size, y, z}, Pt{x + size, y + size, z + lift}, Pt{x, y + size, z},
          Pt{x, y, z}};
}

// Returns the header alone; the components are passed so that it can be written to match them. The
// caller must append the same components after it.
Words region_cell(const std::vector<Words>& comps) {
  return dgnwrite::cell_header(on(3, false, 0x8000), "", comps);
}

TEST_F(bspline_readers, RegionCells) {
  const dgnwrite::Symb outer = on(3, true), hole = on(3, true, 0x8000);
  // On another level than the outline, so the level check at the end shows that the hole's level 9
  // is not taken.
  const dgnwrite::Symb plain_hole = on(9, true, 0x8000);
  struct Case {
    const char* name;
    std::vector<Words> comps;
    // One letter for each point, with d where the outline ends and a hole begins: two squares give
    // five p, d, five p. An ellipse or arc takes the five entries ouusa, so three points and an
    // arc give pppouusa.
    std::string codes;  // of the one region placed; empty: none
    // Components placed separately when they form no region with the first one, in file order and
    // without the closing line.
    std::vector<std::string> others;
    // The cell is dropped whole when a component leaves the plane: a corner lifted by 300 discards
    // it, and one lifted by 4 is still accepted.
    bool discarded;
  } cases[] = {
      {"square with a square hole",
       {dgnwrite::shape(outer, square(0, 0, 1000)), dgnwrite::shape(hole, square(100, 100, 200))},
       "pppppdppppp", {}, false},
      {"circle with a circular hole",
       {dgnwrite::ellipse(outer, 500, 500, kIdentity, {0, 0, 0}),
        dgnwrite::ellipse(plain_hole, 100, 100, kIdentity, {50, 0, 0})},
       "ouusadouusa", {}, false},
      {"complex shape outline",
       {dgnwrite::complex_header_for(
            outer, 14,
            {dgnwrite::line_string(outer, {Pt{0, 0, 0}, Pt{1000, 0, 0}, Pt{1000, 1000, 0}}),
             dgnwrite::arc(outer, 0, 180, 500, 500, kIdentity, {500, 1000, 0})}),
        dgnwrite::line_string(outer, {Pt{0, 0, 0}, Pt{1000, 0, 0}, Pt{1000, 1000, 0}}),
        dgnwrite::arc(outer, 0, 180, 500, 500, kIdentity, {500, 1000, 0}),
        dgnwrite::shape(hole, square(100, 100, 200))},
       "pppouusadppppp", {}, false},
      {"second component without the hole bit",
       {dgnwrite::shape(outer, square(0, 0, 1000)), dgnwrite::shape(outer, square(5, 5, 10))},
       "ppppp", {"shape"}, false},
      {"first component not a region",
       {dgnwrite::line(outer, Pt{0, 0, 0}, Pt{5, 5, 0}), dgnwrite::shape(hole, square(5, 5, 10))},
       "", {"lstring", "shape"}, false},
      {"hole out of the plane",
       {dgnwrite::shape(outer, square(0, 0, 1000)),
        dgnwrite::shape(hole, square(100, 100, 200, 0, 300))},
       "", {}, true},
      {"small lift within tolerance",
       {dgnwrite::shape(outer, square(0, 0, 1000)),
        dgnwrite::shape(hole, square(100, 100, 200, 0, 4))},
       "pppppdppppp", {}, false},
  };
  for (const auto& c : cases) {
    SetUp();
    std::vector<Words> els = {region_cell(c.comps)};
    // The components follow their header in the same order; the first is the outline and gives the
    // region its level.
    els.insert(els.end(), c.comps.begin(), c.comps.end());
    els.push_back(a_line());
    load(els);
    std::vector<std::string> want = c.others;
    want.push_back("lstring");  // the element after the cell
    EXPECT_EQ(others, want) << c.name;
    EXPECT_EQ(rdtest::said("discarding un-named orphan cell, elements not planar\n"), c.discarded)
        << c.name;
    // No region is expected, and the checks below index regions[0], so the loop goes on to the
    // next case.
    if (c.codes.empty()) {
      EXPECT_TRUE(regions.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(regions.size(), 1u) << c.name;
    EXPECT_EQ(regions[0].codes, c.codes) << c.name;
    EXPECT_EQ(regions[0].closure, 15);
    EXPECT_EQ(regions[0].level, 3) << "level of the first component";
  }
}

TEST_F(bspline_readers, RegionCellWithCurveOutline) {
  const dgnwrite::Symb outer = on(3, true), hole = on(3, true, 0x8000);
  // The poles are written out because those of pole() lie on one straight line and enclose no
  // area. Closed, order 3, four poles and no stored knots give ten knots, as in the curve test
  // above.
  std::vector<Words> comps = {dgnwrite::bspline_curve(outer, 3, true, false, 4, 0, 0),
                              dgnwrite::bspline_poles(kComp, {Pt{0, 0, 0}, Pt{900, 0, 0},
                                                              Pt{900, 900, 0}, Pt{0, 900, 0}}),
                              dgnwrite::shape(hole, square(100, 100, 200))};
  std::vector<Words> els = {region_cell(comps)};
  els.insert(els.end(), comps.begin(), comps.end());
  load(els);
  ASSERT_EQ(regions.size(), 1u);
  // b entry, four poles, ten knots three to an entry, break, the hole
  EXPECT_EQ(regions[0].codes, "bppppkkkkdppppp");
  // The b entry holds numbers instead of a position: the order 3 first and the knot count 10
  // third. Ten knots at three to an entry fill four k entries.
  EXPECT_EQ(regions[0].pts[0][0], 3);
  EXPECT_EQ(regions[0].pts[0][2], 10);
  // The outline goes into the region only and must not be placed a second time as a curve.
  EXPECT_TRUE(curves.empty());
}

// ---- Cone axis ----

TEST(bspline_cone_axis, UnitVectorBetweenStoredCentres) {
  dgnwrite::Symb s;
  PWRF_ELEMENT el{};
  // Starts from a zeroed element each time, so words of a longer cone before it cannot remain
  // behind a shorter one.
  auto take = [&](const Words& w) {
    el = PWRF_ELEMENT{};
    el.nwords = (int)w.size();
    for (size_t i = 0; i < w.size(); i++) el.w[i] = w[i];
  };
  // Values that no unit vector can have, so a component left unwritten is noticed.
  real axis[3] = {9, 9, 9};
  // The centres differ by (0, 3, 4), a length of 5, which gives the unit vector (0, 0.6, 0.8).
  take(dgnwrite::cone(s, kIdentity, {1, 2, 3}, 5, {1, 5, 7}, 2));
  pwrf_get_cone_axis(&el, axis);
  EXPECT_NEAR(axis[0], 0, 1e-6);
  EXPECT_NEAR(axis[1], 0.6, 1e-6);
  EXPECT_NEAR(axis[2], 0.8, 1e-6);
  // Equal centres have no direction. The result must be a zero vector; a division by the zero
  // length would give NaN, which fails the comparison with 0.
  take(dgnwrite::cone(s, kIdentity, {4, 4, 4}, 5, {4, 4, 4}, 2));
  pwrf_get_cone_axis(&el, axis);
  EXPECT_EQ(axis[0] == 0 && axis[1] == 0 && axis[2] == 0, true);
  Words w = dgnwrite::cone(s, kIdentity, {0, 0, 0}, 1, {0, 0, 9}, 1);
  // The whole cone would point along z. Cut to 40 words it must give 0 there, and the 5 set
  // beforehand shows that the 0 was really written.
  w.resize(40);
  take(w);
  axis[2] = 5;
  pwrf_get_cone_axis(&el, axis);
  EXPECT_EQ(axis[2], 0);
}

}  // namespace
