// Receivers that record what the readers of complex shapes, surfaces and cones place, a
// fixture that registers them, and small builders of design files for those tests.
#pragma once

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rdpwrf/rdpwrf_int.h"
#include "rdpwrf/tests/rdpwrf_test_support.h"
#include "tests/support/dgnwrite/dgnwrite.h"

namespace cplxtest {

using P3 = std::array<double, 3>;

// One placement call as it arrived.
struct Call {
  // The exact word its receiver passes, such as cshape2 or parc2; of() and the tests match on it.
  std::string kind;
  int level = 0, color = 0, closure = 0, ref = 0, symb = 0;
  int type = 0, closed = 0;  // whole surfaces
  bool link = false;
  std::vector<uint16_t> link_words;  // the four words of the linkage, when there is one
  // An arc or axis takes five rows: centre, two axis directions, a pair of radii, then start angle
  // and sweep in radians. A half circle of radius 50 ends in the rows (50, 50, 0) and (0, 3.14159,
  // 0).
  std::vector<P3> pts, pts2, axis;
  // Where codes arrive there is one letter per point, so codes matches pts in length and codes2
  // matches pts2.
  std::string codes, codes2;
  double start_len = 0, end_len = 0, total_len = 0, radius = 0;
  std::vector<double> vals, vals2;  // unpacked arcs and segments
};

// The function-local list is one for the whole program, however many files include this header. It
// grows until cleared, so SetUp() and each test that loads several designs empty it.
inline std::vector<Call>& calls() {
  static std::vector<Call> c;
  return c;
}

inline std::vector<Call> of(const std::string& kind) {
  std::vector<Call> out;
  for (const Call& c : calls())
    if (c.kind == kind) out.push_back(c);
  return out;
}

// Copies the coordinates out, so that a recorded call does not depend on the caller's storage
// after the receiver returns. With n at 0 the pointer is not read and may be null.
inline std::vector<P3> copy_points(const pwrf_point* p, int n) {
  std::vector<P3> v;
  for (int i = 0; i < n; i++) v.push_back({p[i][0], p[i][1], p[i][2]});
  return v;
}

inline Call from_head(const char* kind, const PWRF_CPLXHEAD* h) {
  Call c;
  c.kind = kind;
  c.level = h->level;
  c.color = h->color;
  c.closure = h->closure;
  c.link = h->link != nullptr;
  // A linkage that is present must have at least four readable words; a null one leaves link_words
  // empty.
  if (h->link) c.link_words.assign(h->link, h->link + 4);
  c.ref = h->ref;
  c.symb = h->symb;
  return c;
}

// Fills the same fields as from_head(), from separate arguments. The two int32_t values the plain
// receivers take after color are not passed here and so are not recorded.
inline Call from_plain(const char* kind, int level, int color, int closure,
                       const uint16_t* link, int ref, int symb) {
  Call c;
  c.kind = kind;
  c.level = level;
  c.color = color;
  c.closure = closure;
  c.link = link != nullptr;
  if (link) c.link_words.assign(link, link + 4);
  c.ref = ref;
  c.symb = symb;
  return c;
}

inline void put_buffer(const PWRF_GEOMBUF* b, std::vector<P3>& pts, std::string& codes) {
  pts = copy_points(b->points, b->count);
  // The count sets the length, since the codes need not end in a zero: six letters in a char[6]
  // are read as six.
  codes.assign(b->codes, b->count);
}

inline void cap_complex_shape2(const PWRF_CPLXHEAD* h, const PWRF_GEOMBUF* b) {
  Call c = from_head("cshape2", h);
  put_buffer(b, c.pts, c.codes);
  calls().push_back(c);
}
// Receives as separate arguments what cap_complex_shape2 gets in two structs and stores it in the
// same fields, so a test can run the same checks over either.
inline void cap_cshape(int level, int color, int32_t, int32_t, int count,
                       const pwrf_point* points, const char* codes, int closure,
                       const uint16_t* link, int ref, int symb) {
  Call c = from_plain("cshape", level, color, closure, link, ref, symb);
  c.pts = copy_points(points, count);
  c.codes.assign(codes, count);
  calls().push_back(c);
}
// The start outline goes to pts and the end outline to pts2; the axis is read as five rows
// whatever the outlines hold.
inline void cap_rev_cplx(const PWRF_CPLXHEAD* h, int type, int closed, const PWRF_GEOMBUF* start,
                         const PWRF_GEOMBUF* end, const pwrf_point* axis) {
  Call c = from_head("rev_cplx", h);
  c.type = type;
  c.closed = closed;
  put_buffer(start, c.pts, c.codes);
  put_buffer(end, c.pts2, c.codes2);
  c.axis = copy_points(axis, 5);
  calls().push_back(c);
}
inline void cap_proj_cplx(const PWRF_CPLXHEAD* h, int closed, const PWRF_GEOMBUF* first,
                          const PWRF_GEOMBUF* second) {
  Call c = from_head("proj_cplx", h);
  c.closed = closed;
  put_buffer(first, c.pts, c.codes);
  put_buffer(second, c.pts2, c.codes2);
  calls().push_back(c);
}
// Each outline is copied with its own count, as the two may differ in length.
inline void cap_csurf(int level, int color, int32_t, int32_t, int count1, const pwrf_point* p1,
                      const char* c1, int count2, const pwrf_point* p2, const char* c2,
                      int closure, const uint16_t* link, int ref, int symb) {
  Call c = from_plain("csurf", level, color, closure, link, ref, symb);
  c.pts = copy_points(p1, count1);
  c.codes.assign(c1, count1);
  c.pts2 = copy_points(p2, count2);
  c.codes2.assign(c2, count2);
  calls().push_back(c);
}
// Common part of the four piece receivers: the header fields, and the positions s and e of the
// piece within the whole length t. A cone's single piece runs from 0 to t.
inline Call piece(const char* kind, const PWRF_CPLXHEAD* h, real s, real e, real t) {
  Call c = from_head(kind, h);
  c.start_len = s;
  c.end_len = e;
  c.total_len = t;
  return c;
}
inline void cap_projected_line2(const PWRF_CPLXHEAD* h, real s, real e, real t,
                                const pwrf_point* seg1, const pwrf_point* seg2) {
  Call c = piece("pline2", h, s, e, t);
  c.pts = copy_points(seg1, 2);
  c.pts2 = copy_points(seg2, 2);
  calls().push_back(c);
}
inline void cap_projected_arc2(const PWRF_CPLXHEAD* h, real s, real e, real t,
                               const pwrf_point* arc1, const pwrf_point* arc2) {
  Call c = piece("parc2", h, s, e, t);
  c.pts = copy_points(arc1, 5);
  c.pts2 = copy_points(arc2, 5);
  calls().push_back(c);
}
// The axis arrives before the segment here, while the plain cap_rev_line gets the segment first.
inline void cap_revolved_line2(const PWRF_CPLXHEAD* h, real s, real e, real t, real r,
                               const pwrf_point* axis, const pwrf_point* seg) {
  Call c = piece("rline2", h, s, e, t);
  c.radius = r;
  c.axis = copy_points(axis, 5);
  c.pts = copy_points(seg, 2);
  calls().push_back(c);
}
inline void cap_revolved_arc2(const PWRF_CPLXHEAD* h, real s, real e, real t, real r,
                              const pwrf_point* axis, const pwrf_point* arc) {
  Call c = piece("rarc2", h, s, e, t);
  c.radius = r;
  c.axis = copy_points(axis, 5);
  c.pts = copy_points(arc, 5);
  calls().push_back(c);
}
// The 13 reals are the centre (0 to 2), two axis directions (3 to 5, 6 to 8), radii (9, 10), start
// angle and sweep (11, 12). An array parameter is only a pointer, so the 13 has to be written out
// when copying.
inline void cap_proj_arc(int level, int color, int32_t, int32_t, const real a1[13],
                         const real a2[13], int closure, const uint16_t* link, int ref, int symb) {
  Call c = from_plain("proj_arc", level, color, closure, link, ref, symb);
  c.vals.assign(a1, a1 + 13);
  c.vals2.assign(a2, a2 + 13);
  calls().push_back(c);
}
inline void cap_rev_arc(int level, int color, int32_t, int32_t, const real arc[13],
                        const real axis[13], int closure, const uint16_t* link, int ref, int symb) {
  Call c = from_plain("rev_arc", level, color, closure, link, ref, symb);
  c.vals.assign(arc, arc + 13);
  c.vals2.assign(axis, axis + 13);
  calls().push_back(c);
}
// The segment is six reals, x, y, z of one end and then of the other; only the axis has 13.
inline void cap_rev_line(int level, int color, int32_t, int32_t, const real seg[6],
                         const real axis[13], int closure, const uint16_t* link, int ref,
                         int symb) {
  Call c = from_plain("rev_line", level, color, closure, link, ref, symb);
  c.vals.assign(seg, seg + 6);
  c.vals2.assign(axis, axis + 13);
  calls().push_back(c);
}
inline void cap_shape(int level, int color, int32_t, int32_t, int count, const pwrf_point* p,
                      int closure, const uint16_t* link, int ref, int symb) {
  Call c = from_plain("shape", level, color, closure, link, ref, symb);
  c.pts = copy_points(p, count);
  calls().push_back(c);
}
// pts gets three rows, the centre and the two axis directions, and vals the two radii.
inline void cap_ellipse(int level, int color, int32_t, int32_t, const real centre[3],
                        const real x[3], const real y[3], real primary, real secondary,
                        int closure, const uint16_t* link, int ref, int symb) {
  Call c = from_plain("ellipse", level, color, closure, link, ref, symb);
  c.pts = {{centre[0], centre[1], centre[2]}, {x[0], x[1], x[2]}, {y[0], y[1], y[2]}};
  c.vals = {primary, secondary};
  calls().push_back(c);
}
inline void cap_lstring(int level, int color, int32_t, int32_t, int count, const pwrf_point* p,
                        const uint16_t* link, int ref, int symb) {
  Call c = from_plain("lstring", level, color, 0, link, ref, symb);
  c.pts = copy_points(p, count);
  calls().push_back(c);
}
// Keeps no geometry, so a test can count arcs and check their header fields but not their shape.
inline void cap_arc(int level, int color, int32_t, int32_t, const real*, const real*,
                    const real*, real, real, real, real, const uint16_t* link, int ref, int symb) {
  calls().push_back(from_plain("arc", level, color, 0, link, ref, symb));
}

// The whole-element receivers; the piece and plain receivers are always registered, so
// that a test sees the defaults' unpacking when it leaves a whole-element one out.
enum Whole { kComplexShape2 = 1, kRevCplx = 2, kProjCplx = 4, kProjectedArc2 = 8 };

// whole is a sum of the bits above, so several can be asked for at once. A clear bit registers
// null rather than leaving an earlier receiver in place, so a second call sets the four optional
// ones afresh.
inline void register_receivers(int whole) {
  rdpwrf_complex_shape2(whole & kComplexShape2 ? cap_complex_shape2 : nullptr);
  rdpwrf_rev_cplx(whole & kRevCplx ? cap_rev_cplx : nullptr);
  rdpwrf_proj_cplx(whole & kProjCplx ? cap_proj_cplx : nullptr);
  rdpwrf_projected_arc2(whole & kProjectedArc2 ? cap_projected_arc2 : nullptr);
  rdpwrf_cshape(cap_cshape);
  rdpwrf_csurf(cap_csurf);
  rdpwrf_projected_line2(cap_projected_line2);
  rdpwrf_revolved_line2(cap_revolved_line2);
  rdpwrf_revolved_arc2(cap_revolved_arc2);
  rdpwrf_proj_arc(cap_proj_arc);
  rdpwrf_rev_arc(cap_rev_arc);
  rdpwrf_rev_line(cap_rev_line);
  rdpwrf_shape(cap_shape);
  rdpwrf_ellipse(cap_ellipse);
  rdpwrf_lstring(cap_lstring);
  rdpwrf_arc(cap_arc);
}

// ---- Fixture builders ----

inline const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// cls fills the whole properties word, so every other property bit is zero; component marks the
// element as belonging to a complex header before it.
inline dgnwrite::Symb symb(int level, int color = 0, bool component = false, int cls = 0) {
  dgnwrite::Symb s;
  s.level = level;
  s.color = color;
  s.complex = component;
  s.props = (uint16_t)cls;
  return s;
}
// A complex component of class 0 (boundary) or 4 (rule).
inline dgnwrite::Symb part(int cls = 0) { return symb(1, 0, true, cls); }

// Keeps the order of the lists, which matters because components have to follow their header.
inline std::vector<dgnwrite::Words> join(std::initializer_list<std::vector<dgnwrite::Words>> lists) {
  std::vector<dgnwrite::Words> out;
  for (const auto& l : lists) out.insert(out.end(), l.begin(), l.end());
  return out;
}

class CplxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rdtest::reset();
    calls().clear();
    register_receivers(0);
  }
  void TearDown() override {
    // Takes the recorders out again, so that they do not receive what a later test places.
    pwrf_cplx_reset();
    rdtest::reset();
  }
  // Writes a design file of the elements and runs both passes over it.
  void load(const std::vector<dgnwrite::Words>& elements) {
    std::string path = dir.file("cplx.dgn");
    // A failed ASSERT_ leaves load() alone and not the test that called it, which then goes on
    // with whatever calls() holds.
    ASSERT_TRUE(dgnwrite::save_design(path, elements));
    PWRF_FILE* m = nullptr;
    ASSERT_NE(pwrf_open(&m, path.c_str()), nullptr);
    pwrf_pass1(m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
               nullptr);
    pwrf_load_geometry(m);
  }
  rdtest::ScratchDir dir;
};

// The default tolerance suits coordinates in the tens and hundreds; callers pass 1e-5 for unit
// directions and angles.
inline void expect_point(const P3& got, double x, double y, double z, double tol = 1e-3) {
  EXPECT_NEAR(got[0], x, tol);
  EXPECT_NEAR(got[1], y, tol);
  EXPECT_NEAR(got[2], z, tol);
}

// What a pass leaves besides its placements and messages: the reader's counters and every
// level's range (low and high corners), as a pass over the whole file must leave them.
struct PassTotals {
  long count = 0, number = 0, nested = 0, level_rejects = 0, clip_rejects = 0;
  // For level i and axis k the low corner is at 6*i + 2*k and the high one right after it: level
  // 5, z, gives 34 and 35. The 64 levels make 384 values.
  std::vector<double> ranges;
};

// Only the ranges come from m; the counters belong to the reader as a whole, so take the totals
// before another pass or a reset.
inline PassTotals pass_totals(const PWRF_FILE* m) {
  PassTotals t;
  t.count = pwrf_element_count;
  t.number = pwrf_element_number;
  t.nested = pwrf_nested_count;
  t.level_rejects = pwrf_level_rejects;
  t.clip_rejects = pwrf_clip_rejects;
  for (int i = 0; i < 64; i++)
    for (int k = 0; k < 3; k++) {
      t.ranges.push_back(m->level_min[i][k]);
      t.ranges.push_back(m->level_max[i][k]);
    }
  return t;
}

// Compares exactly, ranges included, so nearby values are not enough; what names the case in each
// failure.
inline void expect_same_totals(const PassTotals& got, const PassTotals& want,
                               const std::string& what) {
  EXPECT_EQ(got.count, want.count) << what;
  EXPECT_EQ(got.number, want.number) << what;
  EXPECT_EQ(got.nested, want.nested) << what;
  EXPECT_EQ(got.level_rejects, want.level_rejects) << what;
  EXPECT_EQ(got.clip_rejects, want.clip_rejects) << what;
  EXPECT_EQ(got.ranges, want.ranges) << what;
}

}  // namespace cplxtest
