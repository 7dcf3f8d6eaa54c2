// Complex shapes and cones through the passes, the defaults that unpack complex pieces
// into plain values, the not-enabled messages, and headers whose counts do not match what
// follows them.
#include <cstring>

#include "rdpwrf/tests/cplx_capture.h"

namespace {

using namespace cplxtest;
using dgnwrite::Words;

const double kPi = 3.14159265358979323846;
// The single-precision full turn, about 1.7e-7 above the double value, because the cone test
// compares the sweep and the length with EXPECT_EQ.
const real kTurn = (real)6.2831855f;

// Ends at (100, 100, 0), where half_arc() starts. Neither draws the last side, from (0, 100) back
// to (0, 0).
Words open_lstring() {
  return dgnwrite::line_string(part(), {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}});
}
// Half circle from (100, 100) back to (0, 100).
Words half_arc() { return dgnwrite::arc(part(), 0, 180, 50, 50, kIdentity, {50, 100, 0}); }

class cplx_shape : public CplxTest {};

TEST_F(cplx_shape, LineStringAndArcPlacedOnceWithArcIntact) {
  // SetUp() runs once for both rounds, so each resets the reader, the list and the receivers
  // itself. Both must give the same values and differ only in the kind.
  for (bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "whole receiver" : "default unpacking");
    rdtest::reset();
    calls().clear();
    register_receivers(whole ? kComplexShape2 : 0);
    Words ls = open_lstring(), a = half_arc();
    load({dgnwrite::complex_header_for(symb(5, 7), 14, {ls, a}), ls, a});

    const char* kind = whole ? "cshape2" : "cshape";
    ASSERT_EQ(calls().size(), 1u);
    const Call& c = calls()[0];
    EXPECT_EQ(c.kind, kind);
    EXPECT_EQ(c.closure, 15);
    EXPECT_EQ(c.level, 5);
    EXPECT_EQ(c.color, 7);
    EXPECT_EQ(c.ref, 0);
    // Three p for the line string, then o, u, u, s, a for the arc's centre, axes, radii and
    // angles. ASSERT_ stops here on a mismatch, before the points are indexed up to pts[7].
    ASSERT_EQ(c.codes, "pppouusa");
    expect_point(c.pts[2], 100, 100, 0);
    expect_point(c.pts[3], 50, 100, 0);
    expect_point(c.pts[4], 1, 0, 0, 1e-5);
    expect_point(c.pts[5], 0, 1, 0, 1e-5);
    expect_point(c.pts[6], 50, 50, 0);
    expect_point(c.pts[7], 0, kPi, 0, 1e-5);
  }
}

// A header that promises more than follows keeps what is there and leaves the next
// element to the pass; one that is too short is skipped and its components placed alone.
TEST_F(cplx_shape, HeadersThatDisagreeWithTheirComponents) {
  Words ls = open_lstring(), a = half_arc();
  // Not marked as a component, so it ends any complex element before it and has to arrive as a
  // plain line string.
  Words loose = dgnwrite::line_string(symb(3), {{0, 0, 0}, {5, 5, 5}});
  // Cut to 18 words with its length fields kept in step: word 1 counts the words after the first
  // two (18 - 2 = 16), word 15 those from word 16 to the end (18 - 16 = 2). The element is
  // consistent but too small for a complex header.
  Words short_header = dgnwrite::complex_header(symb(5), 14, 0, 2);
  short_header.resize(18);
  short_header[1] = 16;
  short_header[15] = 2;
  // Complex shapes inside complex shapes, deeper than any drawing nests them.
  std::vector<Words> deep = {dgnwrite::complex_header(symb(5), 14, 0, 40)};
  // Twelve more headers inside the first, each promising 40 components, with one line string at
  // the bottom. The one shape still expected holds that line string's two points, pp.
  for (int i = 0; i < 12; i++) deep.push_back(dgnwrite::complex_header(part(), 14, 0, 40));
  deep.push_back(dgnwrite::line_string(part(), {{0, 0, 0}, {1, 1, 1}}));
  // In the first case the header promises 4 components, but loose follows ls and a, so the shape
  // closes with pppouusa after 2 of 4 and loose is counted as the one line string.
  struct Case {
    const char* name;
    std::vector<Words> elements;
    const char* codes;  // none: no complex shape placed
    size_t lstrings, arcs;
    const char* message;
  } cases[] = {
      {"count beyond what follows",
       {dgnwrite::complex_header(symb(5), 14, 120, 4), ls, a, loose},
       "pppouusa", 1, 0, "ends after 2 of 4 components"},
      {"file ends inside the element",
       {dgnwrite::complex_header(symb(5), 14, 40, 3), ls},
       "ppp", 0, 0, "ends after 1 of 3 components"},
      {"huge description length", {dgnwrite::complex_header(symb(5), 14, 0xFFFF, 2), ls, a, loose},
       "pppouusa", 1, 0, nullptr},
      {"no components", {dgnwrite::complex_header(symb(5), 14, 0, 0), loose}, nullptr, 1, 0,
       nullptr},
      {"header too short", {short_header, ls, a}, nullptr, 1, 1, "too short"},
      {"nested too deep", deep, "pp", 0, 0, "nested too deep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rdtest::reset();
    register_receivers(kComplexShape2);
    calls().clear();
    load(c.elements);
    auto shapes = of("cshape2");
    if (c.codes) {
      ASSERT_EQ(shapes.size(), 1u);
      EXPECT_EQ(shapes[0].codes, c.codes);
    } else {
      EXPECT_TRUE(shapes.empty());
    }
    // With the header too short there is no shape to take them, so ls and a each arrive on their
    // own.
    EXPECT_EQ(of("lstring").size(), c.lstrings);
    EXPECT_EQ(of("arc").size(), c.arcs);
    if (c.message) {
      EXPECT_TRUE(rdtest::said(c.message));
    } else {
      // messages()[0] is evaluated only when the check fails, and then the list has at least one
      // entry.
      EXPECT_TRUE(rdtest::messages().empty()) << rdtest::messages()[0];
    }
  }
}

// ---- Unpacking defaults ----

class cplx_defaults : public CplxTest {
 protected:
  // Lives in the fixture because the head keeps a bare pointer to it, which must stay valid for
  // the whole test.
  uint16_t link[4] = {1, 2, 3, 4};
  PWRF_CPLXHEAD head() {
    PWRF_CPLXHEAD h = {};
    // The values differ from each other, so arguments passed on in the wrong place show up in
    // expect_tail().
    h.level = 3;
    h.color = 4;
    h.closure = 7;
    h.link = link;
    h.ref = 2;
    h.symb = 0x0408;
    return h;
  }
  void expect_tail(const Call& c) {
    EXPECT_EQ(c.level, 3);
    EXPECT_EQ(c.color, 4);
    EXPECT_EQ(c.closure, 7);
    EXPECT_TRUE(c.link);
    EXPECT_EQ(c.ref, 2);
    EXPECT_EQ(c.symb, 0x0408);
  }
};

const pwrf_point kArc1[5] = {{1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {10, 20, 0}, {0.5, 1.5, 9}};
const pwrf_point kArc2[5] = {{4, 5, 6}, {0, 1, 0}, {0, 0, 1}, {30, 40, 0}, {0.25, -1, 9}};

void expect_unpacked(const std::vector<double>& v, const pwrf_point* arc) {
  ASSERT_EQ(v.size(), 13u);
  // Five rows of three make 15 numbers; arc[3][2] and arc[4][2] are left out, which gives 13. The
  // 9 that ends kArc1 and kArc2 must therefore not appear.
  const double want[13] = {arc[0][0], arc[0][1], arc[0][2], arc[1][0], arc[1][1],
                           arc[1][2], arc[2][0], arc[2][1], arc[2][2], arc[3][0],
                           arc[3][1], arc[4][0], arc[4][1]};
  for (int i = 0; i < 13; i++) EXPECT_EQ(v[i], want[i]) << i;
}

TEST_F(cplx_defaults, PiecesBecomePlainValues) {
  PWRF_CPLXHEAD h = head();
  const pwrf_point seg1[2] = {{0, 0, 0}, {10, 0, 0}};
  const pwrf_point seg2[2] = {{0, 0, 5}, {10, 0, 5}};

  // These calls end in the plain receivers although SetUp() registered most of the piece ones, so
  // the kinds expected are shape, proj_arc, rev_line and rev_arc. The lengths and the radius have
  // no argument there and are dropped.
  pwrf_place_projected_line2(&h, 0, 10, 40, seg1, seg2);
  pwrf_place_projected_arc2(&h, 0, 1, 2, kArc1, kArc2);
  pwrf_place_revolved_line2(&h, 0, 1, 2, 3, kArc2, seg1);
  pwrf_place_revolved_arc2(&h, 0, 1, 2, 3, kArc2, kArc1);
  ASSERT_EQ(calls().size(), 4u);

  const Call& quad = calls()[0];
  EXPECT_EQ(quad.kind, "shape");
  expect_tail(quad);
  ASSERT_EQ(quad.pts.size(), 4u);
  expect_point(quad.pts[0], 0, 0, 0);
  expect_point(quad.pts[1], 10, 0, 0);
  // seg2 is walked backwards, from (10, 0, 5) to (0, 0, 5); taken forwards, the four corners would
  // make a crossed figure.
  expect_point(quad.pts[2], 10, 0, 5);
  expect_point(quad.pts[3], 0, 0, 5);

  EXPECT_EQ(calls()[1].kind, "proj_arc");
  expect_tail(calls()[1]);
  expect_unpacked(calls()[1].vals, kArc1);
  expect_unpacked(calls()[1].vals2, kArc2);

  const Call& line = calls()[2];
  EXPECT_EQ(line.kind, "rev_line");
  expect_tail(line);
  EXPECT_EQ(line.vals, (std::vector<double>{0, 0, 0, 10, 0, 0}));
  expect_unpacked(line.vals2, kArc2);

  EXPECT_EQ(calls()[3].kind, "rev_arc");
  expect_tail(calls()[3]);
  expect_unpacked(calls()[3].vals, kArc1);
  expect_unpacked(calls()[3].vals2, kArc2);
}

TEST_F(cplx_defaults, WholeComplexShapeReachesThePlainReceiver) {
  PWRF_CPLXHEAD h = head();
  pwrf_point pts[6] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {5, 5, 5}, {6, 6, 6}, {7, 7, 7}};
  // The d in third place has to pass through unchanged along with its point.
  char codes[6] = {'p', 'p', 'd', 'p', 'p', 'p'};
  PWRF_GEOMBUF b = {6, 6, pts, codes};
  pwrf_place_complex_shape2(&h, &b);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].kind, "cshape");
  expect_tail(calls()[0]);
  EXPECT_EQ(calls()[0].codes, "ppdppp");
  expect_point(calls()[0].pts[5], 7, 7, 7);
}

// The texts of the kinds a program must register itself, each printed once.
TEST_F(cplx_defaults, NotEnabledMessagesOnce) {
  // SetUp() has registered the plain receivers; this removes them, so that the rd_place_ calls
  // find nothing enabled.
  pwrf_cplx_reset();
  rdtest::messages().clear();
  const real arc[13] = {};
  // The second round must add nothing: ten calls leave five messages.
  for (int i = 0; i < 2; i++) {
    rd_place_cshape(0, 0, 0, 0, 0, nullptr, nullptr, 0, nullptr, 0, 0);
    rd_place_csurf(0, 0, 0, 0, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, 0);
    rd_place_proj_arc(0, 0, 0, 0, arc, arc, 0, nullptr, 0, 0);
    rd_place_rev_arc(0, 0, 0, 0, arc, arc, 0, nullptr, 0, 0);
    rd_place_rev_line(0, 0, 0, 0, arc, arc, 0, nullptr, 0, 0);
  }
  const std::vector<std::string> want = {
      "2:rdpwrf complex shape not enabled.\nPrior to load geometry need to call:\n"
      "   rdpwrf_cshape(place_function_name);\n",
      "2:rdpwrf mismatched projection placement not enabled.\nPrior to load geometry "
      "need to call:\n   rdpwrf_csurf(place_function_name);\n",
      "2:rdpwrf projected arc placement not enabled.\nPrior to load geometry need to "
      "call:\n   rdpwrf_proj_arc(place_function_name);\n",
      "2:rdpwrf revolved arc placement not enabled.\nPrior to load geometry need to "
      "call:\n   rdpwrf_rev_arc(place_function_name);\n",
      "2:rdpwrf revolved line placement not enabled.\nPrior to load geometry need to "
      "call:\n   rdpwrf_rev_line(place_function_name);\n"};
  EXPECT_EQ(rdtest::messages(), want);
}

// ---- Cones ----

class cone_reader : public CplxTest {};

TEST_F(cone_reader, OneProjectedArcPieceAndEndCircles) {
  // The second column, (0, 0, 1), is the image of the y axis and the v expected in the third case.
  const double tilted[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};  // y axis becomes z
  struct Case {
    const char* name;
    const double* rot;
    bool no_caps;
    bool whole;  // projected-arc piece receiver registered
    P3 v;        // second axis of both circles
  } cases[] = {
      {"with caps", kIdentity, false, true, {0, 1, 0}},
      {"no caps", kIdentity, true, true, {0, 1, 0}},
      {"tilted, default unpacking", tilted, false, false, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rdtest::reset();
    register_receivers(c.whole ? kProjectedArc2 : 0);
    calls().clear();
    load({dgnwrite::cone(symb(6, 9), c.rot, {0, 0, 0}, 100, {0, 0, 500}, 50, c.no_caps)});

    // Both branches fill these in the 13-value layout, so the checks after them serve either
    // receiver.
    std::vector<double> arc1, arc2;
    if (c.whole) {
      auto pieces = of("parc2");
      ASSERT_EQ(pieces.size(), 1u);
      const Call& p = pieces[0];
      EXPECT_EQ(p.closure, 5);
      EXPECT_EQ(p.start_len, 0);
      // The length is taken along the first circle, a full turn times 100 or about 628.3, and
      // worked out in real because the comparison is exact.
      EXPECT_EQ(p.end_len, (double)(kTurn * (real)100));
      EXPECT_EQ(p.total_len, p.end_len);
      for (const auto* a : {&p.pts, &p.pts2}) {
        // v gets 15 values; v[11] and v[14], the third columns of the radii and the angles, are
        // left out below.
        std::vector<double> v;
        for (const P3& e : *a) v.insert(v.end(), {e[0], e[1], e[2]});
        // as the 13 reals of an unpacked arc
        (a == &p.pts ? arc1 : arc2) = {v[0], v[1], v[2], v[3], v[4], v[5], v[6],
                                       v[7], v[8], v[9], v[10], v[12], v[13]};
      }
    } else {
      auto pieces = of("proj_arc");
      ASSERT_EQ(pieces.size(), 1u);
      EXPECT_EQ(pieces[0].closure, 5);
      arc1 = pieces[0].vals;
      arc2 = pieces[0].vals2;
    }
    ASSERT_EQ(arc1.size(), 13u);
    ASSERT_EQ(arc2.size(), 13u);
    const double centre2_z = 500;
    for (const auto* a : {&arc1, &arc2}) {
      const auto& v = *a;
      bool second = a == &arc2;
      EXPECT_NEAR(v[2], second ? centre2_z : 0, 1e-3);
      EXPECT_NEAR(v[3], 1, 1e-5);
      EXPECT_NEAR(v[6], c.v[0], 1e-5);
      EXPECT_NEAR(v[7], c.v[1], 1e-5);
      EXPECT_NEAR(v[8], c.v[2], 1e-5);
      EXPECT_EQ(v[9], second ? 50 : 100);
      EXPECT_EQ(v[10], v[9]);
      EXPECT_EQ(v[11], 0);
      EXPECT_EQ(v[12], (double)kTurn);
    }

    auto caps = of("ellipse");
    // no_caps drops both circles; otherwise one comes for each end, the first at z 0 with radius
    // 100, the second at z 500 with 50. Their closure is 0, against 5 for the side.
    ASSERT_EQ(caps.size(), c.no_caps ? 0u : 2u);
    for (size_t i = 0; i < caps.size(); i++) {
      EXPECT_EQ(caps[i].closure, 0);
      EXPECT_EQ(caps[i].level, 6);
      EXPECT_EQ(caps[i].color, 9);
      expect_point(caps[i].pts[0], 0, 0, i ? 500 : 0);
      expect_point(caps[i].pts[2], c.v[0], c.v[1], c.v[2], 1e-5);
      EXPECT_EQ(caps[i].vals, (std::vector<double>{i ? 50.0 : 100.0, i ? 50.0 : 100.0}));
    }
  }
}

TEST_F(cone_reader, ShortElementSkipped) {
  Words w = dgnwrite::cone(symb(6), kIdentity, {0, 0, 0}, 100, {0, 0, 500}, 50);
  // Words 1 and 15 follow the cut to 40 words (40 - 2 = 38, 40 - 16 = 24), so only the size is
  // wrong for a cone; neither side nor caps may be placed.
  w.resize(40);
  w[1] = 38;
  w[15] = 24;
  load({w});
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(rdtest::said("pwrf cone element too short"));
}

}  // namespace
