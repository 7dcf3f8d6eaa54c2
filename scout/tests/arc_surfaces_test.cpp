// Surfaces between arcs: the quadrilaterals, normals and pattern coordinates of a ruled
// surface, revolved segments split where they cross the turn's start plane, the end and
// silhouette lines of wireframe views, the pick test against generators, and the tori,
// meridians and grids of revolved arcs; pattern lengths of 0 leave coordinates as they are.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "scout/arc_surfaces.h"
#include "scout/classes.h"
#include "scout/temp_draw.h"
#include "scout/tests/scout_fixture.h"
#include "scout/view_record.h"
#include "util/vec3.h"

namespace {

constexpr float kPi = 3.14159265358979f;

void collect(display_object* node, std::vector<display_object*>* out) {
  for (display_object* o = node->next; o; o = o->next) out->push_back(o);
  for (display_object* c : node_of(node)->children)
    if (c) collect(c, out);
}

std::vector<display_object*> objects() {
  std::vector<display_object*> out;
  collect(display_tree().display_root, &out);
  return out;
}

struct Drawn {
  struct Facet {
    int n;
    std::array<std::array<float, 3>, 4> p, nrm;
    std::array<float, 4> u, v;
  };
  std::vector<std::vector<std::array<float, 3>>> lines;
  std::vector<Facet> facets;
  surface_sink sink() {
    return surface_sink{
        [](void* user, int32_t, int n, const float* pts) {
          auto* d = static_cast<Drawn*>(user);
          d->lines.emplace_back();
          for (int i = 0; i < n; ++i) d->lines.back().push_back({pts[3 * i], pts[3 * i + 1], pts[3 * i + 2]});
        },
        [](void* user, int32_t, int n, const float* pts, const float* nrm, const float* u,
           const float* v) {
          Facet f{};
          f.n = n;
          for (int i = 0; i < n; ++i) {
            for (int k = 0; k < 3; ++k) f.p[size_t(i)][size_t(k)] = pts[3 * i + k], f.nrm[size_t(i)][size_t(k)] = nrm[3 * i + k];
            f.u[size_t(i)] = u[i];
            f.v[size_t(i)] = v[i];
          }
          static_cast<Drawn*>(user)->facets.push_back(f);
        },
        this};
  }
  // Whether a two-point line joins a and b (either way round).
  bool joins(std::array<float, 3> a, std::array<float, 3> b, float tol = 1e-4f) const {
    auto same = [&](const std::array<float, 3>& p, const std::array<float, 3>& q) {
      return std::fabs(p[0] - q[0]) < tol && std::fabs(p[1] - q[1]) < tol && std::fabs(p[2] - q[2]) < tol;
    };
    for (const auto& l : lines)
      if (l.size() == 2 && ((same(l[0], a) && same(l[1], b)) || (same(l[0], b) && same(l[1], a)))) return true;
    return false;
  }
  size_t lines_of(size_t points) const {
    size_t n = 0;
    for (const auto& l : lines) n += l.size() == points;
    return n;
  }
};

// A parallel view looking from eye at target, `scale` pixels per unit.
viewer_view parallel_view(std::array<float, 3> eye, std::array<float, 3> target, float scale) {
  viewer_view v{};
  for (int k = 0; k < 3; ++k) v.eye[k] = eye[size_t(k)], v.target[k] = target[size_t(k)];
  v.scale = scale;
  return v;
}

arc_record arc(std::array<float, 3> c, std::array<float, 3> u, std::array<float, 3> v, float ru,
               float rv, float start, float sweep) {
  arc_record a{};
  for (int k = 0; k < 3; ++k) a.centre[k] = c[size_t(k)], a.u[k] = u[size_t(k)], a.v[k] = v[size_t(k)];
  a.radius_u = ru, a.radius_v = rv, a.start = start, a.sweep = sweep;
  return a;
}

PWRF_CPLXHEAD header() {
  PWRF_CPLXHEAD h{};
  h.level = 1;
  h.color = 2;
  h.rgb = 0x808080;
  return h;
}

float len(const std::array<float, 3>& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

TEST(ProjectedArcs, QuarterCylinder) {
  viewer() = viewer_state{};
  TestTree tree(-20, 20);
  const PWRF_CPLXHEAD h = header();
  add_projected_surface(&h, 0, 1, 1, arc({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 1, 0, kPi / 2),
                        arc({0, 0, 10}, {1, 0, 0}, {0, 1, 0}, 1, 1, 0, kPi / 2));
  ASSERT_EQ(objects().size(), 1u);
  display_object* o = objects()[0];
  // 20 pixels per unit gives a quarter of radius 1 four chords.
  viewer_view view = parallel_view({0, -100, 5}, {0, 0, 5}, 20);
  ASSERT_EQ(arc_segment_count(&view, 0, 0, 0, 1, 1, kPi / 2), 4);
  Drawn d;
  proj_arc_draw(o, &view, true, d.sink());
  ASSERT_EQ(d.facets.size(), 4u);
  // The first vertex normal is 10 along the radius at the start; the interior ones the
  // central differences over two chords, 10 x 2 sin(pi / 8) long.
  const Drawn::Facet& f0 = d.facets[0];
  EXPECT_EQ(f0.n, 4);
  EXPECT_NEAR(f0.nrm[0][0], 10, 1e-4f);
  EXPECT_NEAR(f0.nrm[0][1], 0, 1e-4f);
  EXPECT_NEAR(f0.nrm[0][2], 0, 1e-4f);
  for (size_t k = 0; k < 4; ++k) {
    if (k > 0) {
      EXPECT_NEAR(len(d.facets[k].nrm[0]), 7.654f, 1e-3f) << k;
    }
    EXPECT_NEAR(d.facets[k].u[0], 0.25f * float(k), 1e-6f) << k;
    EXPECT_NEAR(d.facets[k].u[1], 0.25f * float(k + 1), 1e-6f) << k;
    EXPECT_FLOAT_EQ(d.facets[k].v[0], -0.0f);
    EXPECT_FLOAT_EQ(d.facets[k].v[2], -1.0f);
    // Corners: on arc a, then arc b.
    EXPECT_NEAR(d.facets[k].p[0][2], 0, 1e-6f);
    EXPECT_NEAR(d.facets[k].p[2][2], 10, 1e-6f);
  }
  EXPECT_NEAR(d.facets[3].p[1][1], 1, 1e-5f);  // the quarter ends on the y axis
}

// A cone: the second arc of radius 0 still has chords, so the surface is quadrilaterals
// whose two corners on it meet at the apex.
TEST(ProjectedArcs, ConeMeetsAtItsApex) {
  viewer() = viewer_state{};
  TestTree tree(-20, 20);
  const PWRF_CPLXHEAD h = header();
  add_projected_surface(&h, 0, 1, 1, arc({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 1, 0, kPi / 2),
                        arc({0, 0, 10}, {1, 0, 0}, {0, 1, 0}, 0, 0, 0, kPi / 2));
  viewer_view view = parallel_view({0, -100, 5}, {0, 0, 5}, 20);
  Drawn d;
  proj_arc_draw(objects()[0], &view, true, d.sink());
  ASSERT_EQ(d.facets.size(), 4u);
  for (const Drawn::Facet& f : d.facets) {
    EXPECT_EQ(f.n, 4);
    for (size_t c = 2; c < 4; ++c) {
      EXPECT_NEAR(f.p[c][0], 0, 1e-6f);
      EXPECT_NEAR(f.p[c][1], 0, 1e-6f);
      EXPECT_NEAR(f.p[c][2], 10, 1e-6f);
    }
  }
}

TEST(ProjectedArcs, RevolvedSegments) {
  const arc_record R = arc({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 3, 3, 0, kPi / 2);
  struct Case {
    const char* name;
    std::array<float, 3> p0, p1;
    size_t objects;
  } cases[] = {
      {"parallel to the axis", {3, 0, 0}, {3, 0, 5}, 1},
      {"across the axis", {3, 0, 0}, {-2, 0, 5}, 2},
  };
  for (const Case& c : cases) {
    TestTree tree(-20, 20);
    const PWRF_CPLXHEAD h = header();
    add_revolved_line(&h, 0, 1, 1, 3, R, c.p0.data(), c.p1.data());
    const std::vector<display_object*> got = objects();
    ASSERT_EQ(got.size(), c.objects) << c.name;
    for (display_object* o : got) {
      const proj_arc_data& d = *proj_arc_of(o);
      EXPECT_NEAR(d.along1, 4.712f, 1e-3f) << c.name;
      EXPECT_FLOAT_EQ(d.along_scale, d.along1) << c.name;
      EXPECT_EQ(d.along0, 0.0f);
      EXPECT_EQ(d.across_scale, 1.0f);
      EXPECT_EQ(d.tex_flags, PROJ_ARC_ACROSS_IN_U);
      EXPECT_EQ(d.arc_a.sweep, kPi / 2);
    }
    if (c.objects == 1) {
      const proj_arc_data& d = *proj_arc_of(got[0]);
      EXPECT_EQ(d.across0, 0.0f);
      EXPECT_EQ(d.across1, 1.0f);
      EXPECT_FLOAT_EQ(d.arc_a.radius_u, 3);
      EXPECT_FLOAT_EQ(d.arc_b.radius_v, 3);
      EXPECT_FLOAT_EQ(d.arc_b.centre[2], 5);
      continue;
    }
    // Split at (0, 0, 3), 0.6 along; the far part turns with negated axes.
    for (display_object* o : got) {
      const proj_arc_data& d = *proj_arc_of(o);
      const bool first = d.across0 == 0.0f;
      EXPECT_NEAR(first ? d.across1 : d.across0, 0.6f, 1e-6f) << c.name;
      const arc_record& at_split = first ? d.arc_b : d.arc_a;
      EXPECT_NEAR(at_split.centre[2], 3, 1e-5f);
      EXPECT_NEAR(at_split.radius_u, 0, 1e-5f);
      EXPECT_EQ(d.arc_a.u[0], first ? 1.0f : -1.0f);
      EXPECT_EQ(d.arc_a.v[1], first ? 1.0f : -1.0f);
      if (!first) {
        EXPECT_NEAR(d.arc_b.radius_u, 2, 1e-5f);
      }
    }
  }
}

TEST(ProjectedArcs, WireframeEndAndSilhouetteLines) {
  viewer() = viewer_state{};
  struct Case {
    const char* name;
    float sweep;
    bool ends;
  } cases[] = {{"full turns", 2 * kPi, false}, {"a quarter", kPi / 2, true}};
  for (const Case& c : cases) {
    TestTree tree(-20, 20);
    const PWRF_CPLXHEAD h = header();
    add_projected_surface(&h, 0, 1, 1, arc({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 1, 0, c.sweep),
                          arc({0, 0, 10}, {1, 0, 0}, {0, 1, 0}, 1, 1, 0, c.sweep));
    // Seen along +x: the silhouettes of the cylinder are its generators at y = -1 and 1.
    viewer_view view = parallel_view({-100, 0, 5}, {0, 0, 5}, 20);
    Drawn d;
    proj_arc_draw(objects()[0], &view, false, d.sink());
    EXPECT_EQ(d.joins({1, 0, 0}, {1, 0, 10}), c.ends) << c.name;
    if (!c.ends) {
      EXPECT_TRUE(d.joins({0, -1, 0}, {0, -1, 10}, 0.2f)) << c.name;
      EXPECT_TRUE(d.joins({0, 1, 0}, {0, 1, 10}, 0.2f)) << c.name;
      EXPECT_EQ(d.lines_of(2), 2u) << c.name;
    } else {
      EXPECT_TRUE(d.joins({0, 1, 0}, {0, 1, 10})) << c.name;
    }
  }
}

TEST(ProjectedArcs, PickedAtAGenerator) {
  struct Case {
    const char* name;
    std::array<float, 3> origin, direction;
    int hits;
    float distance;
  } cases[] = {
      {"along the axis", {0, 0, -5}, {0, 0, 1}, 0, 0},
      {"across a generator", {5, 0, 5}, {-1, 0, 0}, 1, 4},
      {"past the surface", {5, 3, 5}, {-1, 0, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    TestTree tree(-20, 20);
    const PWRF_CPLXHEAD h = header();
    add_projected_surface(&h, 0, 1, 1, arc({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 1, 0, 2 * kPi),
                          arc({0, 0, 10}, {1, 0, 0}, {0, 1, 0}, 1, 1, 0, 2 * kPi));
    display_object* hits[LOCATE_MAX_HITS] = {};
    float dist[LOCATE_MAX_HITS] = {};
    int n = 0;
    rtree_locate(tree.root(), c.origin[0], c.origin[1], c.origin[2], c.direction[0],
                 c.direction[1], c.direction[2], LOCATE_MAX_HITS, hits, dist, &n, nullptr);
    EXPECT_EQ(n, c.hits) << c.name;
    if (n) {
      EXPECT_NEAR(dist[0], c.distance, 1e-4f) << c.name;
    }
  }
}

// A circle of radius 1 about (3, 0, 0) in the x-z plane from the outside up, turned a
// quarter about the z axis.
arc_record torus_profile(float sweep) { return arc({3, 0, 0}, {1, 0, 0}, {0, 0, 1}, 1, 1, 0, sweep); }

TEST(RevolvedArcs, QuarterTorus) {
  viewer() = viewer_state{};
  TestTree tree(-20, 20);
  const PWRF_CPLXHEAD h = header();
  add_revolved_arc(&h, 0, 1, 1, 1, arc({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 1, 0, kPi / 2),
                   torus_profile(kPi / 2));
  ASSERT_EQ(objects().size(), 1u);
  viewer_view view = parallel_view({0, 0, 100}, {0, 0, 0}, 20);
  const int nP = arc_segment_count(&view, 3, 0, 0, 1, 1, kPi / 2);
  const int nR = arc_segment_count(&view, 3, 0, 0, 4, 4, kPi / 2);
  ASSERT_EQ(nP, 4);
  Drawn d;
  rev_arc_draw(objects()[0], &view, true, d.sink());
  ASSERT_EQ(d.facets.size(), size_t(nP * nR));
  for (size_t i = 0; i < d.facets.size(); ++i) {
    const Drawn::Facet& f = d.facets[i];
    const size_t j = i / size_t(nP), k = i % size_t(nP);  // the turn outermost
    EXPECT_NEAR(f.u[0], 1.0f - 0.25f * float(k), 1e-5f) << i;
    EXPECT_NEAR(f.u[1], 0.75f - 0.25f * float(k), 1e-5f) << i;
    EXPECT_NEAR(f.v[0], float(j) / float(nR), 1e-5f) << i;
    EXPECT_NEAR(f.v[2], float(j + 1) / float(nR), 1e-5f) << i;
    for (size_t c = 0; c < 4; ++c) {
      EXPECT_NEAR(len(f.nrm[c]), 1, 1e-5f) << i;
      // Away from the tube's centre line: the point minus its nearest centre-line point.
      const std::array<float, 3>& p = f.p[c];
      const float r = std::sqrt(p[0] * p[0] + p[1] * p[1]);
      const std::array<float, 3> out = {p[0] - 3 * p[0] / r, p[1] - 3 * p[1] / r, p[2]};
      for (size_t a = 0; a < 3; ++a) EXPECT_NEAR(f.nrm[c][a], out[a], 1e-4f) << i;
    }
  }
  EXPECT_NEAR(d.facets.back().p[2][1], 3, 1e-4f);  // the turn ends on the y axis
}

TEST(RevolvedArcs, EllipticTurnGridAndCircularShading) {
  viewer() = viewer_state{};
  TestTree tree(-20, 20);
  const PWRF_CPLXHEAD h = header();
  add_revolved_arc(&h, 0, 1, 1, 1, arc({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 3, 1.5f, 0, kPi / 2),
                   torus_profile(kPi / 2));
  viewer_view view = parallel_view({0, 0, 100}, {0, 0, 0}, 20);
  Drawn wire, shaded;
  rev_arc_draw(objects()[0], &view, false, wire.sink());
  rev_arc_draw(objects()[0], &view, true, shaded.sink());
  const int nP = arc_segment_count(&view, 3, 0, 0, 1, 1, kPi / 2);
  const int nR = arc_segment_count(&view, 3, 0, 0, 4, 4, kPi / 2);
  // Every cell outlined, each chord once.
  EXPECT_EQ(wire.lines_of(4), size_t(nP * nR));
  EXPECT_EQ(wire.lines_of(2), size_t(nP));
  // The path of the profile's start (4, 0, 0) ends at (0, 2, 0) on the turn's ellipse.
  bool reached = false;
  for (const auto& l : wire.lines)
    if (l.size() == 4 && std::fabs(l[1][0]) < 1e-4f && std::fabs(l[1][1] - 2) < 1e-4f) reached = true;
  EXPECT_TRUE(reached);
  // Shaded, the profile turns on circles: every point keeps its distance from the axis.
  ASSERT_FALSE(shaded.facets.empty());
  for (const Drawn::Facet& f : shaded.facets) {
    const float r0 = std::hypot(f.p[0][0], f.p[0][1]), r3 = std::hypot(f.p[3][0], f.p[3][1]);
    EXPECT_NEAR(r0, r3, 1e-4f);
  }
}

TEST(RevolvedArcs, ClosedProfileMeridians) {
  viewer() = viewer_state{};
  TestTree tree(-20, 20);
  const PWRF_CPLXHEAD h = header();
  const float sweep = 1.5f * kPi;
  add_revolved_arc(&h, 0, 1, 1, 1, arc({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 1, 0, sweep),
                   torus_profile(2 * kPi));
  // Seen from above at one pixel per unit: an odd count of meridian steps.
  viewer_view view = parallel_view({0, 0, 100}, {0, 0, 0}, 1);
  const int steps = arc_segment_count(&view, 3, 0, 0, 4, 4, sweep);
  ASSERT_EQ(steps & 1, 1);
  Drawn d;
  rev_arc_draw(objects()[0], &view, false, d.sink());
  // The first and last meridians, and two silhouette lines between each pair of the
  // count made even; no lines along the profile's ends.
  size_t meridians = 0;
  for (const auto& l : d.lines) meridians += l.size() > 2;
  EXPECT_EQ(meridians, 2u);
  EXPECT_EQ(d.lines_of(2), size_t(2 * (steps + 1)));
}

TEST(ArcPatterns, ZeroLengthsLeaveCoordinatesUnnormalised) {
  viewer() = viewer_state{};
  viewer_view view = parallel_view({0, 0, 100}, {0, 0, 0}, 20);
  {
    TestTree tree(-20, 20);
    const PWRF_CPLXHEAD h = header();
    // A profile turned through no radius: the turn's length is 0.
    add_revolved_arc(&h, 0, 0, 0, 0, arc({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 1, 0, kPi / 2),
                     torus_profile(kPi / 2));
    Drawn d;
    rev_arc_draw(objects()[0], &view, true, d.sink());
    ASSERT_FALSE(d.facets.empty());
    for (const Drawn::Facet& f : d.facets)
      for (size_t c = 0; c < 4; ++c) {
        EXPECT_EQ(f.u[c], 0.0f);
        EXPECT_EQ(f.v[c], 0.0f);
      }
  }
  {
    TestTree tree(-20, 20);
    const PWRF_CPLXHEAD h = header();
    // A segment of a boundary of length 0 turned about an axis at radius 0.
    const float p0[3] = {3, 0, 0}, p1[3] = {3, 0, 5};
    add_revolved_line(&h, 0, 0, 0, 0, arc({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 3, 3, 0, kPi / 2), p0, p1);
    Drawn d;
    proj_arc_draw(objects()[0], &view, true, d.sink());
    ASSERT_FALSE(d.facets.empty());
    for (const Drawn::Facet& f : d.facets)
      for (size_t c = 0; c < 4; ++c) {
        EXPECT_TRUE(std::isfinite(f.u[c]) && std::isfinite(f.v[c]));
        EXPECT_EQ(f.u[c], 0.0f);
      }
  }
}

}  // namespace
