// Projected and revolved arc surfaces: their placements from the design-file reader (and
// from the cutting of complex surfaces), the wireframe strokes with the silhouettes of
// the curved surface, the shaded quadrilaterals with their normals and pattern
// coordinates, and the pick test of a ruled surface against its generators.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "scout/arc_surfaces.h"
#include "scout/classes.h"
#include "scout/material.h"
#include "scout/placement.h"
#include "scout/temp_draw.h"
#include "scout/update.h"
#include "scout/view_record.h"
#include "scout/zb/zb.h"
#include "util/vec3.h"

namespace {

// One code for each entry xform_arc sends, in this order: centre, u, v, then both radii packed
// into one entry. The string, kArcXformEntries and the order in which xform_arc fills and reads
// the entries have to change together.
constexpr char kArcXformCodes[] = "ouus";
constexpr int kArcXformEntries = 4;
// Generators of one pass of the pick search, and its passes.
constexpr int kGeneratorSteps = 8;
constexpr int kGeneratorPasses = 5;
// The pick search stops early once the nearest and farthest generators of a pass differ by less
// than this distance, as further narrowing would gain little.
constexpr float kGeneratorSpread = 0.5f;
// Largest accepted miss as a share of the largest radius: with a radius of 100 the ray may pass
// about 0.99 from the best generator.
constexpr float kGeneratorHitShare = 0.0099999998f;
// Axis ratio above which a turn counts as circular.
constexpr float kCircularTurn = 0.999f;
// arc_points writes n + 2 points for n chords, so an arc of ARC_MAX_CHORDS chords fills exactly
// this many.
constexpr int kArcPoints = ARC_MAX_CHORDS + 2;

// The head has to stay the first member, because the display tree and the class methods hold a
// display_object pointer that is cast to this type.
struct proj_arc_object {
  display_object head;
  proj_arc_data d;
};
struct rev_arc_object {
  display_object head;
  rev_arc_data d;
};

// Sets the object's range from the given points and then files it. The order matters, since the
// tree receives the box as it stands at the moment of insertion.
void insert_arc_object(display_object* o, int n, const float (*pts)[3]) {
  points_range(n, &pts[0][0], o->range_min, o->range_max);
  rtree_insert(display_tree().display_root, o, o->range_min[0], o->range_min[1],
               o->range_min[2], o->range_max[0], o->range_max[1], o->range_max[2]);
}

// The four corners centre +- radius_u u +- radius_v v.
void arc_corners(const arc_record& a, float (*out)[3]) {
  for (int s = 0; s < 4; ++s) {
    // Bit 0 of s flips the u side and bit 1 the v side, so s = 0..3 gives (+,+), (-,+), (+,-),
    // (-,-). The sweep is ignored, which makes the corners enclose the full ellipse even for a
    // short arc.
    const float su = (s & 1) ? -1.0f : 1.0f, sv = (s & 2) ? -1.0f : 1.0f;
    for (int k = 0; k < 3; ++k)
      out[s][k] = a.centre[k] + su * a.radius_u * a.u[k] + sv * a.radius_v * a.v[k];
  }
}

// The arc through its level's transform; false when the transform fails.
bool xform_arc(const display_object* o, arc_record* a) {
  // An object without a level transform keeps its arc unchanged, and that counts as success.
  if (!object_has_level_xform(o)) return true;
  pwrf_point e[kArcXformEntries];
  vec3::copy(e[0], a->centre);
  vec3::copy(e[1], a->u);
  vec3::copy(e[2], a->v);
  // The two radii travel as one entry whose third value is unused. They are read back from the
  // same places below.
  vec3::set(e[3], a->radius_u, a->radius_v, 0.0f);
  if (!pwrf_qzxcmd_lvlxform(object_file_index(o), object_level(o), kArcXformEntries, e,
                            kArcXformCodes))
    return false;
  // Noted in the shared display tree only after the transform has succeeded. A failed one returns
  // earlier and leaves both this mark and the arc as they were.
  display_tree().level_xform_drawn = 1;
  vec3::copy(a->centre, e[0]);
  vec3::copy(a->u, e[1]);
  vec3::copy(a->v, e[2]);
  a->radius_u = e[3][0];
  a->radius_v = e[3][1];
  return true;
}

// Points i = 0..n + 1 of the arc at start + i sweep / n by the two-term recurrence.
void arc_points(const arc_record& a, int n, float (*out)[3]) {
  // With no chords the step is 0, which avoids a division by zero and makes both points written
  // equal to the arc's start.
  const float step = n > 0 ? a.sweep / float(n) : 0.0f;
  // Each offset is a mix of cos t and sin t, so offset(t + step) = 2 cos(step) offset(t) -
  // offset(t - step), and only the two seeds need trigonometry. For a unit circle from 0 with
  // sweep pi and n = 2, k2 is 0, the seeds are (0,-1) and (1,0), and the points come out as (1,0),
  // (0,1), (-1,0), (0,-1).
  const float k2 = 2.0f * std::cos(step);
  float prev[3], cur[3];
  arc_offset(a, a.start - step, prev);
  arc_offset(a, a.start, cur);
  // The loop runs one point past the arc's end. proj_arc_shaded needs that point for the central
  // difference at k = n, so the output array must have room for n + 2 points.
  for (int i = 0; i <= n + 1; ++i) {
    vec3::add(out[i], a.centre, cur);
    float next[3];
    for (int k = 0; k < 3; ++k) next[k] = k2 * cur[k] - prev[k];
    vec3::copy(prev, cur);
    vec3::copy(cur, next);
  }
}

// Packs the two ends into one array, because the sink expects its points one after another in
// memory.
void line2(const surface_sink& sink, int32_t colour, const float a[3], const float b[3]) {
  float p[2][3];
  vec3::copy(p[0], a);
  vec3::copy(p[1], b);
  sink.polyline(sink.user, colour, 2, &p[0][0]);
}

int arc_count(viewer_view* view, const float at[3], float ru, float rv, float sweep) {
  return arc_segment_count(view, at[0], at[1], at[2], ru, rv, sweep);
}

// A value divided by a normalising length, or kept as it is when the length is 0.
float normalised(float value, float scale) { return scale != 0.0f ? value / scale : value; }

// The rotation by angle about the unit axis n, as a matrix applied to vectors.
struct turn_matrix {
  float m[3][3];
  // Rodrigues' formula, which holds only for an axis of unit length. With n = (0,0,1) and a
  // quarter turn, c = 0, s = 1 and t = 1, so m[0][1] = -1 and m[1][0] = 1, and the x axis turns
  // into the y axis.
  turn_matrix(const float n[3], float angle) {
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    m[0][0] = c + t * n[0] * n[0];
    m[0][1] = t * n[0] * n[1] - s * n[2];
    m[0][2] = t * n[0] * n[2] + s * n[1];
    m[1][0] = t * n[1] * n[0] + s * n[2];
    m[1][1] = c + t * n[1] * n[1];
    m[1][2] = t * n[1] * n[2] - s * n[0];
    m[2][0] = t * n[2] * n[0] - s * n[1];
    m[2][1] = t * n[2] * n[1] + s * n[0];
    m[2][2] = c + t * n[2] * n[2];
  }
  void apply(float v[3]) const {
    // The result is collected apart from v, since all three rows still read the old components.
    float r[3];
    for (int i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    vec3::copy(v, r);
  }
};

// The foot of p on the axis through c along n.
void axis_foot(const float c[3], const float n[3], const float p[3], float out[3]) {
  float d[3];
  vec3::sub(d, p, c);
  // This is the distance along the axis only if n has unit length; with another length the foot
  // would be misplaced.
  const float t = vec3::dot(d, n);
  for (int k = 0; k < 3; ++k) out[k] = c[k] + t * n[k];
}

// ---- Projected arc surfaces ----

void proj_arc_wire(display_object* o, viewer_view* view, const proj_arc_data& d,
                   const surface_sink& sink) {
  // Works on copies, so the level transform is applied afresh at each drawing and the stored
  // placement never changes.
  arc_record a = d.arc_a, b = d.arc_b;
  if (!xform_arc(o, &a) || !xform_arc(o, &b)) return;
  const int32_t colour = int32_t(o->color);
  float pa[ARC_STROKE_POINTS][3], pb[ARC_STROKE_POINTS][3];
  float ea[3], la[3], eb[3], lb[3];
  int na = 0, nb = 0, fa = 0, fb = 0;
  stroke_arc(view, a, &na, pa, ea, la, &fa);
  stroke_arc(view, b, &nb, pb, eb, lb, &fb);
  if (na > 1) sink.polyline(sink.user, colour, na, &pa[0][0]);
  if (nb > 1) sink.polyline(sink.user, colour, nb, &pb[0][0]);
  // The two end generators are left out only when both arcs are full turns. If just one of them is
  // closed, the surface still has edges to show.
  if (!(std::fabs(a.sweep) > ARC_FULL_TURN && std::fabs(b.sweep) > ARC_FULL_TURN)) {
    line2(sink, colour, pa[0], pb[0]);
    line2(sink, colour, pa[na - 1], pb[nb - 1]);
  }
  // A silhouette needs a point on each arc, so the lines are drawn only if both arcs reported
  // theirs. They pair the first point with the first and the last with the last.
  if (fa && fb) {
    line2(sink, colour, ea, eb);
    line2(sink, colour, la, lb);
  }
}

void proj_arc_shaded(display_object* o, viewer_view* view, const proj_arc_data& d,
                     const surface_sink& sink) {
  // Pattern coordinates stay lengths when the material's pattern is measured in units. Otherwise
  // they are divided by the surface's scales further down.
  const bool normalise = !material_pattern_in_units(o->material);
  arc_record a = d.arc_a, b = d.arc_b;
  if (!xform_arc(o, &a) || !xform_arc(o, &b)) return;
  const int nA = arc_count(view, a.centre, a.radius_u, a.radius_v, a.sweep);
  const int nB = arc_count(view, b.centre, b.radius_u, b.radius_v, b.sweep);
  // Both arcs are cut into the larger of the two chord counts, so that A[k] and B[k] are always
  // the two ends of one generator.
  int n = std::max(nA, nB);
  if (n <= 0) return;
  // An arc that needs no chords is treated as a point, and the surface becomes a fan of triangles
  // around it. The fan is cut three times as finely, for example 36 instead of 12 chords, as far
  // as ARC_MAX_CHORDS allows. Both counts cannot be 0 here, because n would have been 0 above.
  const bool fan = nA == 0 || nB == 0;
  if (fan) n = std::min(3 * n, ARC_MAX_CHORDS);
  float A[kArcPoints + 1][3], B[kArcPoints + 1][3];
  arc_points(a, n, A);
  arc_points(b, n, B);
  // Normals: the finer arc's tangent across the generator.
  const bool a_finer = nA >= nB;
  // The finer arc supplies the tangents, since an arc shrunk to a point has none to offer.
  const arc_record& f = a_finer ? a : b;
  const float (*P)[3] = a_finer ? A : B;
  float N[kArcPoints][3];
  for (int k = 0; k <= n; ++k) {
    float T[3];
    // The first point has no predecessor, so the arc's derivative at its start is used instead. It
    // is turned round for a negative sweep, so that it points towards growing k like the
    // differences P[k + 1] - P[k - 1] taken elsewhere.
    if (k == 0) {
      const float s = std::sin(f.start), c = std::cos(f.start);
      for (int i = 0; i < 3; ++i) T[i] = -f.radius_u * s * f.u[i] + f.radius_v * c * f.v[i];
      if (f.sweep < 0.0f) vec3::scale(T, T, -1.0f);
    } else {
      vec3::sub(T, P[k + 1], P[k - 1]);
    }
    float G[3];
    vec3::sub(G, B[k], A[k]);
    // Tangent cross generator (from A to B) is perpendicular to the surface. The length is not
    // brought to 1 here.
    vec3::cross(T, G, N[k]);
  }
  float cA = d.across0, cB = d.across1;
  // The swap comes before the scaling, but both values share one scale, so it merely exchanges
  // which arc gets which coordinate.
  if (d.tex_flags & PROJ_ARC_SWAP_ACROSS) std::swap(cA, cB);
  if (normalise) {
    cA = normalised(cA, d.across_scale);
    cB = normalised(cB, d.across_scale);
  }
  auto along = [&](int k) {
    // Linear between along0 and along1. With 2, 6 and n = 4, k = 1 gives 3, and with a scale of 8
    // the normalised value is 0.375.
    const float v = d.along0 + float(k) * (d.along1 - d.along0) / float(n);
    return normalise ? normalised(v, d.along_scale) : v;
  };
  const bool across_in_u = (d.tex_flags & PROJ_ARC_ACROSS_IN_U) != 0;
  // The flag decides which pattern axis runs along the arcs and which across them. In both cases
  // the second coordinate is negated.
  auto set_uv = [&](float al, float ac, float* u, float* v) {
    if (across_in_u) {
      *u = ac;
      *v = -al;
    } else {
      *u = al;
      *v = -ac;
    }
  };
  for (int k = 0; k < n; ++k) {
    float sumN[3];
    // The sum of the normals at both generators stands for the whole facet: it goes into the
    // shading colour, and in a fan it is also the normal at the apex.
    vec3::add(sumN, N[k], N[k + 1]);
    // An apex belongs to no single position along the arc, so it takes the coordinate halfway
    // between the two generators.
    const float a0 = along(k), a1 = along(k + 1), am = 0.5f * (a0 + a1);
    float pts[4][3], nrm[4][3], u[4], v[4];
    int count = 4;
    if (!fan) {
      // The corners go round the facet, along arc A and back along arc B; normals and coordinates
      // have to follow the same order.
      vec3::copy(pts[0], A[k]), vec3::copy(pts[1], A[k + 1]);
      vec3::copy(pts[2], B[k + 1]), vec3::copy(pts[3], B[k]);
      vec3::copy(nrm[0], N[k]), vec3::copy(nrm[1], N[k + 1]);
      vec3::copy(nrm[2], N[k + 1]), vec3::copy(nrm[3], N[k]);
      set_uv(a0, cA, &u[0], &v[0]);
      set_uv(a1, cA, &u[1], &v[1]);
      set_uv(a1, cB, &u[2], &v[2]);
      set_uv(a0, cB, &u[3], &v[3]);
    } else if (nB == 0) {
      count = 3;
      vec3::copy(pts[0], A[k]), vec3::copy(pts[1], A[k + 1]), vec3::copy(pts[2], B[k]);
      vec3::copy(nrm[0], N[k]), vec3::copy(nrm[1], N[k + 1]), vec3::copy(nrm[2], sumN);
      set_uv(a0, cA, &u[0], &v[0]);
      set_uv(a1, cA, &u[1], &v[1]);
      set_uv(am, cB, &u[2], &v[2]);
    } else {
      count = 3;
      vec3::copy(pts[0], A[k]), vec3::copy(pts[1], B[k + 1]), vec3::copy(pts[2], B[k]);
      vec3::copy(nrm[0], sumN), vec3::copy(nrm[1], N[k + 1]), vec3::copy(nrm[2], N[k]);
      set_uv(am, cA, &u[0], &v[0]);
      set_uv(a1, cB, &u[1], &v[1]);
      set_uv(a0, cB, &u[2], &v[2]);
    }
    const int32_t colour = shaded_colour(view, o, pts[0], sumN);
    sink.facet(sink.user, colour, count, &pts[0][0], &nrm[0][0], u, v);
  }
}

void proj_arc_locate(display_object* o, float ox, float oy, float oz, float dx, float dy,
                     float dz, int max_hits, display_object** hits, float* distances,
                     int* hit_count, viewer_view*) {
  float enter = 0, leave = 0;
  if (!ray_box_intersect(o, ox, oy, oz, dx, dy, dz, &enter, &leave)) return;
  // With a full hit list, a box entered beyond the last distance kept cannot improve it, so the
  // search is skipped. A max_hits of 0 or less switches this test off.
  if (max_hits > 0 && *hit_count >= max_hits && enter > distances[max_hits - 1]) return;
  const proj_arc_data& d = reinterpret_cast<proj_arc_object*>(o)->d;
  const arc_record &a = d.arc_a, &b = d.arc_b;
  // No point of a generator lies farther than the largest radius from the line between the two
  // centres. A ray that stays farther away than that can be rejected without the search.
  const float R = std::max({a.radius_u, a.radius_v, b.radius_u, b.radius_v});
  const float O[3] = {ox, oy, oz}, V[3] = {dx, dy, dz};
  float W[3];
  vec3::sub(W, b.centre, a.centre);
  if (ray_segment_distance(O, V, a.centre, W, nullptr) > R) return;
  // The search window on each arc. Both windows shrink by the same fractions, so equal steps
  // always mark the two ends of the same generator.
  float start_a = a.start, start_b = b.start, range_a = a.sweep, range_b = b.sweep;
  float best = 0, best_point[3] = {0, 0, 0};
  for (int pass = 0; pass < kGeneratorPasses; ++pass) {
    // 0.125 is one part in kGeneratorSteps and has to change with it. Each pass tests nine
    // generators, i = 0..8.
    const float step_a = range_a * 0.125f, step_b = range_b * 0.125f;
    float smallest = 0, largest = 0;
    int w = 0;
    for (int i = 0; i <= kGeneratorSteps; ++i) {
      float pa[3], pb[3], G[3], closest[3];
      arc_offset(a, start_a + float(i) * step_a, pa);
      vec3::add(pa, pa, a.centre);
      arc_offset(b, start_b + float(i) * step_b, pb);
      vec3::add(pb, pb, b.centre);
      vec3::sub(G, pb, pa);
      const float dist = ray_segment_distance(O, V, pa, G, closest);
      // The strict comparison keeps the first of several equally near generators.
      if (i == 0 || dist < smallest) {
        smallest = dist;
        w = i;
        vec3::copy(best_point, closest);
      }
      if (i == 0 || dist > largest) largest = dist;
    }
    best = smallest;
    if (largest - smallest < kGeneratorSpread) break;
    // The next window starts one step before the nearest generator and is two steps wide, a
    // quarter of the old one. For a full turn with w = 5 the steps are 45 degrees, so the next
    // pass covers 180 to 270 degrees around the best at 225. By the fifth pass a step is about
    // 0.18 degrees.
    if (w > 1) {
      start_a += float(w - 1) * step_a;
      start_b += float(w - 1) * step_b;
    }
    range_a = 2.0f * step_a;
    range_b = 2.0f * step_b;
  }
  // Written as a negated comparison so that a distance that is not a number is rejected as well.
  if (!(best <= R * kGeneratorHitShare)) return;
  float rel[3];
  vec3::sub(rel, best_point, O);
  // The projection on the ray direction is the sort key. It is a true distance as long as that
  // direction has unit length.
  insert_sorted_hit(o, vec3::dot(rel, V), max_hits, hits, distances, hit_count);
}

// ---- Revolved arc surfaces ----

struct rev_common {
  float n[3];   // the axis direction
  float F[3];   // the foot of the profile's centre on the axis
  float W[3];   // the profile centre's radial offset
  float rho;    // its distance plus the larger profile radius
};

rev_common rev_values(const arc_record& P, const arc_record& R) {
  rev_common c{};
  vec3::cross(R.u, R.v, c.n);
  axis_foot(R.centre, c.n, P.centre, c.F);
  vec3::sub(c.W, P.centre, c.F);
  // By the triangle inequality no profile point is farther from the axis than this, so it serves
  // both for choosing the chord count and for the box.
  c.rho = vec3::length(c.W) + std::max(P.radius_u, P.radius_v);
  return c;
}

void rev_meridians(display_object* o, viewer_view* view, const arc_record& P,
                   const arc_record& R, const rev_common& c, const surface_sink& sink) {
  const bool closed = std::fabs(P.sweep) > ARC_FULL_TURN;
  int count = arc_count(view, c.F, c.rho, c.rho, R.sweep);
  if (count <= 0) return;
  // Has to happen before the step angle is formed, since the angle is the sweep divided by this
  // count. A closed profile with 7 steps gets 8.
  if (closed && (count & 1)) ++count;
  const turn_matrix turn(c.n, R.sweep / float(count));
  const int32_t colour = int32_t(o->color);
  arc_record m = P;
  float W[3];
  // Only the radial offset is turned. The foot on the axis stays fixed and is added again for each
  // position.
  vec3::copy(W, c.W);
  float prev[ARC_STROKE_POINTS][3], cur[ARC_STROKE_POINTS][3];
  float prev_e[3] = {0, 0, 0}, prev_l[3] = {0, 0, 0}, e[3], l[3];
  int prev_n = 0, prev_found = 0;
  for (int i = 0; i <= count; ++i) {
    vec3::add(m.centre, c.F, W);
    int n = 0, found = 0;
    stroke_arc(view, m, &n, cur, e, l, &found);
    // The profile is drawn at both ends of the turn, and for an open profile at every second
    // position between them. With six steps that gives 0, 2, 4 and 6 for an open profile, but only
    // 0 and 6 for a closed one.
    if (n > 1 && (i == 0 || i == count || (!closed && !(i & 1))))
      sink.polyline(sink.user, colour, n, &cur[0][0]);
    if (i >= 1) {
      // The ends of an open profile trace the two rims, built here chord by chord. A closed
      // profile has no ends.
      if (!closed) {
        line2(sink, colour, cur[0], prev[0]);
        line2(sink, colour, cur[n - 1], prev[prev_n - 1]);
      }
      // A silhouette chord needs points at this position and at the previous one; where either is
      // missing the line is interrupted.
      if (found && prev_found) {
        line2(sink, colour, prev_e, e);
        line2(sink, colour, prev_l, l);
      }
    }
    std::memcpy(prev, cur, sizeof(float) * 3 * size_t(n));
    prev_n = n;
    prev_found = found;
    vec3::copy(prev_e, e);
    vec3::copy(prev_l, l);
    // The turn follows the drawing, so position 0 is the profile as placed and position i is
    // turned by i steps.
    turn.apply(W);
    turn.apply(m.u);
    turn.apply(m.v);
  }
}

void rev_grid(display_object* o, viewer_view* view, const arc_record& P, const arc_record& R,
              const rev_common& c, const surface_sink& sink) {
  const int nP = arc_count(view, c.F, P.radius_u, P.radius_v, P.sweep);
  const int nR = arc_count(view, c.F, c.rho, c.rho, R.sweep);
  if (nP <= 0 || nR <= 0) return;
  const float ss = std::sin(R.start), cs = std::cos(R.start);
  // The larger of sine and cosine becomes the divisor in the path radii. It is at least about
  // 0.707 in size, so the division never comes near zero.
  const bool by_sin = std::fabs(ss) >= std::fabs(cs);
  // An elliptic turn of a zero radius has no paths to draw.
  if (R.radius_u == 0.0f || R.radius_v == 0.0f) return;
  float pts[kArcPoints + 1][3];
  arc_points(P, nP, pts);
  const int32_t colour = int32_t(o->color);
  // The path of a profile point: points j = 0..nR of its ellipse about the axis.
  auto path = [&](const float Q[3], float (*out)[3]) {
    float FQ[3], WQ[3];
    axis_foot(R.centre, c.n, Q, FQ);
    vec3::sub(WQ, Q, FQ);
    float a, b;
    if (by_sin) {
      b = vec3::dot(WQ, R.v) / ss;
      a = b * R.radius_u / R.radius_v;
    } else {
      // The path keeps the turn's ratio of radii and is scaled to pass through the profile point
      // at the start angle. With a start of 0, turn radii 4 and 2 and a point 6 along u, a is 6
      // and b is 3.
      a = vec3::dot(WQ, R.u) / cs;
      b = a * R.radius_v / R.radius_u;
    }
    arc_record e{};
    vec3::copy(e.centre, FQ);
    vec3::copy(e.u, R.u);
    vec3::copy(e.v, R.v);
    e.radius_u = a;
    e.radius_v = b;
    e.start = R.start;
    e.sweep = R.sweep;
    arc_points(e, nR, out);
    // The first point is replaced by the profile point itself, so the paths join the profile
    // exactly.
    vec3::copy(out[0], Q);
  };
  float path0[kArcPoints + 1][3], path1[kArcPoints + 1][3];
  for (int k = 0; k < nP; ++k) {
    path(pts[k], path0);
    path(pts[k + 1], path1);
    // The profile chord closes the open side of the first cell. Each cell draws three sides, and
    // its missing fourth is the far side of the cell before it.
    line2(sink, colour, pts[k], pts[k + 1]);
    for (int j = 0; j < nR; ++j) {
      float cell[4][3];
      vec3::copy(cell[0], path0[j]);
      vec3::copy(cell[1], path0[j + 1]);
      vec3::copy(cell[2], path1[j + 1]);
      vec3::copy(cell[3], path1[j]);
      sink.polyline(sink.user, colour, 4, &cell[0][0]);
    }
  }
}

void rev_arc_shaded(display_object* o, viewer_view* view, const rev_arc_data& d,
                    const arc_record& P, const arc_record& R, const rev_common& c,
                    const surface_sink& sink) {
  const bool normalise = !material_pattern_in_units(o->material);
  const int nP = arc_count(view, c.F, P.radius_u, P.radius_v, P.sweep);
  const int nR = arc_count(view, c.F, c.rho, c.rho, R.sweep);
  if (nP <= 0 || nR <= 0) return;
  // Two rows of points and normals are enough, as each strip needs only the current row and the
  // next.
  float pts[2][kArcPoints + 1][3], nrm[2][kArcPoints][3];
  arc_points(P, nP, pts[0]);
  {
    // Outward normals of the ellipse by the same recurrence.
    arc_record m = P;
    // Exchanging the radii turns points of an ellipse into its normals. With radii 4 and 2, the
    // point at 45 degrees is (2.83, 1.41) and its normal (1.41, 2.83). The centre is set to zero
    // so that the results are pure directions.
    m.radius_u = P.radius_v;
    m.radius_v = P.radius_u;
    vec3::set(m.centre, 0.0f, 0.0f, 0.0f);
    float tmp[kArcPoints + 1][3];
    arc_points(m, nP, tmp);
    std::memcpy(nrm[0], tmp, sizeof(float) * 3 * size_t(nP + 1));
  }
  float u[kArcPoints];
  for (int k = 0; k <= nP; ++k) {
    // add_revolved_arc stores the boundary distances reversed, so with t0 = 0 and t1 = 1 this
    // falls from 1 to 0 along the profile.
    const float value = d.tex_start + float(k) * (d.tex_end - d.tex_start) / float(nP);
    u[k] = normalise ? normalised(value, d.tex_scale) : value;
  }
  auto v_of = [&](int j) {
    // turn_length is negative for a positive sweep. Normalising divides it by itself, so the
    // coordinate then runs from 0 to 1.
    const float value = float(j) * d.turn_length / float(nR);
    return normalise ? normalised(value, d.turn_length) : value;
  };
  const turn_matrix turn(c.n, R.sweep / float(nR));
  for (int j = 0; j < nR; ++j) {
    // The rows trade places at each strip: row 0 leads to row 1, then row 1 to a new row 0, which
    // overwrites the one no longer needed.
    const int a = j & 1, b = a ^ 1;
    for (int k = 0; k <= nP; ++k) {
      float rel[3];
      // Points turn relative to a point on the axis, whereas normals are directions and turn
      // without an offset.
      vec3::sub(rel, pts[a][k], R.centre);
      turn.apply(rel);
      vec3::add(pts[b][k], R.centre, rel);
      vec3::copy(nrm[b][k], nrm[a][k]);
      turn.apply(nrm[b][k]);
    }
    const float v0 = v_of(j), v1 = v_of(j + 1);
    for (int k = 0; k < nP; ++k) {
      float q[4][3], qn[4][3];
      vec3::copy(q[0], pts[a][k]), vec3::copy(q[1], pts[a][k + 1]);
      vec3::copy(q[2], pts[b][k + 1]), vec3::copy(q[3], pts[b][k]);
      vec3::copy(qn[0], nrm[a][k]), vec3::copy(qn[1], nrm[a][k + 1]);
      vec3::copy(qn[2], nrm[b][k + 1]), vec3::copy(qn[3], nrm[b][k]);
      const float qu[4] = {u[k], u[k + 1], u[k + 1], u[k]};
      const float qv[4] = {v0, v0, v1, v1};
      float sum[3] = {0, 0, 0};
      for (const auto& n : qn) vec3::add(sum, sum, n);
      const int32_t colour = shaded_colour(view, o, q[0], sum);
      sink.facet(sink.user, colour, 4, &q[0][0], &qn[0][0], qu, qv);
    }
  }
}

// ---- Sinks and methods ----

void zb_polyline_out(void* user, int32_t colour, int n, const float* points) {
  // The sink's user pointer is the view that zb_sink put there.
  ZBpolyline(static_cast<viewer_view*>(user)->zb, colour, n, points);
}

void zb_facet_out(void* user, int32_t colour, int n, const float* points, const float* normals,
                  const float* u, const float* v) {
  ZBfacet(static_cast<viewer_view*>(user)->zb, colour, n, points, normals, u, v);
}

surface_sink zb_sink(viewer_view* view) { return surface_sink{zb_polyline_out, zb_facet_out, view}; }

void proj_arc_draw_wire(display_object* o, viewer_view* view) {
  proj_arc_draw(o, view, false, zb_sink(view));
}
void proj_arc_draw_shaded(display_object* o, viewer_view* view) {
  // The material has to be set on the view before the facets go out.
  set_view_material(view, o->material, o->symbology);
  proj_arc_draw(o, view, true, zb_sink(view));
}
void rev_arc_draw_wire(display_object* o, viewer_view* view) {
  rev_arc_draw(o, view, false, zb_sink(view));
}
void rev_arc_draw_shaded(display_object* o, viewer_view* view) {
  set_view_material(view, o->material, o->symbology & SYMB_LEVEL_MASK);
  rev_arc_draw(o, view, true, zb_sink(view));
}

// ---- The reader's calls ----

void place_proj_arc(int level, int color, int32_t rgb, int32_t rgb2, const real arc1[13],
                    const real arc2[13], int closure, const uint16_t* link, int ref, int symb) {
  if (!arc1 || !arc2) return;
  const PWRF_CPLXHEAD h = element_header(level, color, rgb, rgb2, closure, link, ref, symb);
  // The reader gives no boundary distances here, so the pattern runs from 0 to 1 along the arcs.
  add_projected_surface(&h, 0.0f, 1.0f, 1.0f, arc_from_values(arc1), arc_from_values(arc2));
}

void place_rev_line(int level, int color, int32_t rgb, int32_t rgb2, const real seg[6],
                    const real axis[13], int closure, const uint16_t* link, int ref, int symb) {
  if (!seg || !axis) return;
  const PWRF_CPLXHEAD h = element_header(level, color, rgb, rgb2, closure, link, ref, symb);
  const arc_record R = arc_from_values(axis);
  const float P0[3] = {seg[0], seg[1], seg[2]}, P1[3] = {seg[3], seg[4], seg[5]};
  // The larger radius of the turn sets the length of the pattern around it.
  add_revolved_line(&h, 0.0f, 1.0f, 1.0f, std::max(R.radius_u, R.radius_v), R, P0, P1);
}

void place_rev_arc(int level, int color, int32_t rgb, int32_t rgb2, const real arc[13],
                   const real axis[13], int closure, const uint16_t* link, int ref, int symb) {
  if (!arc || !axis) return;
  const PWRF_CPLXHEAD h = element_header(level, color, rgb, rgb2, closure, link, ref, symb);
  add_revolved_arc(&h, 0.0f, 1.0f, 1.0f, 1.0f, arc_from_values(axis), arc_from_values(arc));
}

void projected_arc2(const PWRF_CPLXHEAD* head, real t0, real t1, real total,
                    const pwrf_point* arc1, const pwrf_point* arc2) {
  if (!head || !arc1 || !arc2) return;
  add_projected_surface(head, t0, t1, total, arc_from_entries(arc1), arc_from_entries(arc2));
}

void revolved_line2(const PWRF_CPLXHEAD* head, real t0, real t1, real total, real radius,
                    const pwrf_point* axis, const pwrf_point* seg) {
  if (!head || !axis || !seg) return;
  add_revolved_line(head, t0, t1, total, radius, arc_from_entries(axis), seg[0], seg[1]);
}

void revolved_arc2(const PWRF_CPLXHEAD* head, real t0, real t1, real total, real radius,
                   const pwrf_point* axis, const pwrf_point* arc) {
  if (!head || !axis || !arc) return;
  add_revolved_arc(head, t0, t1, total, radius, arc_from_entries(axis), arc_from_entries(arc));
}

}  // namespace

const proj_arc_data* proj_arc_of(const display_object* o) {
  // The class is checked before the cast, so a null object or one of another class gives null
  // instead of a misread record.
  if (!o || o->class_id != PROJ_ARC) return nullptr;
  return &reinterpret_cast<const proj_arc_object*>(o)->d;
}

const rev_arc_data* rev_arc_of(const display_object* o) {
  if (!o || o->class_id != REV_ARC) return nullptr;
  return &reinterpret_cast<const rev_arc_object*>(o)->d;
}

void add_proj_arc_object(const PWRF_CPLXHEAD* h, float along0, float along1, float along_scale,
                         float across0, float across1, float across_scale, int tex_flags,
                         const arc_record& a, const arc_record& b) {
  display_object* o = new_element_object(PROJ_ARC, sizeof(proj_arc_object), h);
  // Without an object the surface is dropped silently.
  if (!o) return;
  proj_arc_data& d = reinterpret_cast<proj_arc_object*>(o)->d;
  d.arc_a = a;
  d.arc_b = b;
  d.along0 = along0;
  d.along1 = along1;
  d.along_scale = along_scale;
  d.across0 = across0;
  d.across1 = across1;
  d.across_scale = across_scale;
  d.tex_flags = tex_flags;
  // Every generator joins two points inside these corners' box, so the box encloses the whole
  // surface.
  float corners[8][3];
  arc_corners(a, corners);
  arc_corners(b, corners + 4);
  insert_arc_object(o, 8, corners);
}

void add_projected_surface(const PWRF_CPLXHEAD* h, float t0, float t1, float total,
                           const arc_record& a, const arc_record& b) {
  float dc[3];
  vec3::sub(dc, a.centre, b.centre);
  const float dr = a.radius_u - b.radius_u;
  // The slant length between the arcs, from the distance of the centres and the difference of the
  // u radii. Centres 4 apart with radii 5 and 2 give 5.
  const float e = std::sqrt(vec3::dot(dc, dc) + dr * dr);
  add_proj_arc_object(h, t0, t1, total, 0.0f, e, e, 0, a, b);
}

void add_revolved_line(const PWRF_CPLXHEAD* h, float t0, float t1, float total, float r,
                       const arc_record& R, const float P0[3], const float P1[3]) {
  // D points to where the turn starts. The signed distances of the two ends along it tell on which
  // side of the axis each lies.
  float D[3];
  if (R.start == 0.0f) {
    vec3::copy(D, R.u);
  } else {
    const float c = std::cos(R.start), s = std::sin(R.start);
    for (int k = 0; k < 3; ++k) D[k] = c * R.u[k] + s * R.v[k];
  }
  float q0[3], q1[3];
  vec3::sub(q0, P0, R.centre);
  vec3::sub(q1, P1, R.centre);
  const float a = vec3::dot(q0, D), b = vec3::dot(q1, D);
  auto part = [&](const float Q0[3], const float Q1[3], float s0, float s1, bool negated) {
    arc_record U = R;
    // Turning both axes over lets the same start angle reach the opposite side of the axis, while
    // u cross v, and with it the direction of the turn, stays the same.
    if (negated) {
      vec3::scale(U.u, R.u, -1.0f);
      vec3::scale(U.v, R.v, -1.0f);
    }
    float n[3];
    vec3::cross(U.u, U.v, n);
    arc_record arcs[2];
    const float* ends[2] = {Q0, Q1};
    for (int i = 0; i < 2; ++i) {
      arc_record& A = arcs[i];
      A = U;
      axis_foot(R.centre, n, ends[i], A.centre);
      float W[3];
      vec3::sub(W, ends[i], A.centre);
      // Each end gets an arc through it with the turn's ratio of radii. For an ellipse the shorter
      // axis is stretched first: with radii 4 and 2 and an offset of 2 along v, wv is 4, rho is 4
      // and the arc's radii are 4 and 2.
      if (R.radius_u == R.radius_v) {
        A.radius_u = A.radius_v = vec3::length(W);
      } else if (R.radius_u > R.radius_v) {
        const float wu = vec3::dot(W, U.u), wv = R.radius_u / R.radius_v * vec3::dot(W, U.v);
        const float rho = std::sqrt(wu * wu + wv * wv);
        A.radius_u = rho;
        A.radius_v = rho * R.radius_v / R.radius_u;
      } else {
        const float wu = R.radius_v / R.radius_u * vec3::dot(W, U.u), wv = vec3::dot(W, U.v);
        const float rho = std::sqrt(wu * wu + wv * wv);
        A.radius_u = rho * R.radius_u / R.radius_v;
        A.radius_v = rho;
      }
    }
    // The arc length of the turn at radius r. It is both the end and the scale of the along
    // coordinate, which therefore normalises to 0..1.
    const float L = r * R.sweep;
    add_proj_arc_object(h, 0.0f, L, L, s0, s1, total, PROJ_ARC_ACROSS_IN_U, arcs[0], arcs[1]);
  };
  const bool a_neg = a < 0.0f, b_neg = b < 0.0f;
  // A line whose ends lie on opposite sides of the axis is cut where it crosses. A line that
  // begins on the negative side and ends exactly on the axis is not cut.
  if ((!a_neg && b_neg) || (a_neg && b > 0.0f)) {
    // The fraction at which the signed distance reaches 0. With a = 3 and b = -1 it is 0.75, so
    // boundary distances 0 and 8 give 6 at the cut. The condition above keeps a - b from being 0.
    const float y = a / (a - b);
    float X[3];
    for (int k = 0; k < 3; ++k) X[k] = P0[k] + y * (P1[k] - P0[k]);
    const float tX = t0 + y * (t1 - t0);
    if (!a_neg) {
      part(P0, X, t0, tX, false);
      part(X, P1, tX, t1, true);
    } else {
      part(X, P1, tX, t1, false);
      part(P0, X, t0, tX, true);
    }
  } else {
    part(P0, P1, t0, t1, a_neg);
  }
}

void add_revolved_arc(const PWRF_CPLXHEAD* h, float t0, float t1, float total, float r,
                      const arc_record& R, const arc_record& P) {
  display_object* o = new_element_object(REV_ARC, sizeof(rev_arc_object), h);
  if (!o) return;
  rev_arc_data& d = reinterpret_cast<rev_arc_object*>(o)->d;
  d.profile = P;
  d.revolution = R;
  d.tex_start = t1;
  d.tex_end = t0;
  d.tex_scale = total;
  d.turn_length = -(R.sweep * r);
  const rev_common c = rev_values(P, R);
  const float m = std::max(P.radius_u, P.radius_v);
  float corners[8][3];
  for (int s = 0; s < 8; ++s) {
    // The three bits of s choose the sides of a box around the axis foot: the larger profile
    // radius along the axis, and rho both ways across it.
    const float sn = (s & 1) ? -m : m, su = (s & 2) ? -c.rho : c.rho, sv = (s & 4) ? -c.rho : c.rho;
    for (int k = 0; k < 3; ++k) corners[s][k] = c.F[k] + sn * c.n[k] + su * R.u[k] + sv * R.v[k];
  }
  insert_arc_object(o, 8, corners);
}

void proj_arc_draw(display_object* o, viewer_view* view, bool shaded, const surface_sink& sink) {
  const proj_arc_data* d = proj_arc_of(o);
  if (!d) return;
  if (shaded)
    proj_arc_shaded(o, view, *d, sink);
  else
    proj_arc_wire(o, view, *d, sink);
}

void rev_arc_draw(display_object* o, viewer_view* view, bool shaded, const surface_sink& sink) {
  const rev_arc_data* d = rev_arc_of(o);
  if (!d) return;
  arc_record P = d->profile, R = d->revolution;
  // Both arcs have to be transformed before rev_values, since the axis, foot and offset are
  // derived from them together.
  if (!xform_arc(o, &P) || !xform_arc(o, &R)) return;
  const rev_common c = rev_values(P, R);
  if (shaded) {
    rev_arc_shaded(o, view, *d, P, R, c, sink);
    return;
  }
  const float lo = std::min(std::fabs(R.radius_u), std::fabs(R.radius_v));
  const float hi = std::max(std::fabs(R.radius_u), std::fabs(R.radius_v));
  // Equal radii count as circular without a division, which also covers two zero radii. Radii
  // 9.995 and 10 give 0.9995 and draw meridians; 9.9 and 10 give 0.99 and draw the grid.
  const float ratio = lo == hi ? 1.0f : lo / hi;
  if (ratio > kCircularTurn)
    rev_meridians(o, view, P, R, c, sink);
  else
    rev_grid(o, view, P, R, c, sink);
}

void register_proj_arc_class() {
  display_class_methods& m = display_methods();
  m.draw_wire[PROJ_ARC] = proj_arc_draw_wire;
  m.draw_shaded[PROJ_ARC] = proj_arc_draw_shaded;
  m.locate[PROJ_ARC] = proj_arc_locate;
  // Revolved lines are registered here because add_revolved_line turns them into projected arc
  // objects.
  rdpwrf_rev_line(place_rev_line);
  rdpwrf_proj_arc(place_proj_arc);
  rdpwrf_projected_arc2(projected_arc2);
  rdpwrf_revolved_line2(revolved_line2);
}

void register_rev_arc_class() {
  display_class_methods& m = display_methods();
  m.draw_wire[REV_ARC] = rev_arc_draw_wire;
  m.draw_shaded[REV_ARC] = rev_arc_draw_shaded;
  rdpwrf_rev_arc(place_rev_arc);
  rdpwrf_revolved_arc2(revolved_arc2);
}
