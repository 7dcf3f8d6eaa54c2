// Arc records: stroking with the silhouette search, the ranges of cosines over an arc and
// the boxes of arcs and geometry buffers.

#include "scout/arc_geometry.h"

#include <algorithm>
#include <cmath>

#include "scout/temp_draw.h"
#include "scout/view_record.h"
#include "util/vec3.h"

namespace {

// Turns arc records into view points and bounding boxes. Records come from five buffer entries or
// 13 reader values, and every function here takes that one form. For boxes, geombuf_box walks the
// codes, arc_box splits an arc into axes, and cos_range bounds each axis as a shifted cosine. For
// drawing, stroke_arc steps along the arc by a recurrence and watches the sign of one dot product
// for silhouette points. Nothing is kept between calls.
constexpr double kArcTwoPi = 6.283185307179586;
constexpr double kArcPi = 3.141592653589793;

void extend_box(const float p[3], float lo[3], float hi[3], bool* first) {
  for (int k = 0; k < 3; ++k) {
    // While *first is set, lo and hi may be uninitialised, so both comparisons are bypassed and
    // the point becomes the whole box.
    if (*first || p[k] < lo[k]) lo[k] = p[k];
    if (*first || p[k] > hi[k]) hi[k] = p[k];
  }
  *first = false;
}

}  // namespace

arc_record arc_from_entries(const pwrf_point* e) {
  arc_record a{};
  vec3::copy(a.centre, e[0]);
  vec3::copy(a.u, e[1]);
  vec3::copy(a.v, e[2]);
  // The radii and the angles each fill two components of their entry; the third is not read.
  a.radius_u = e[3][0];
  a.radius_v = e[3][1];
  a.start = e[4][0];
  a.sweep = e[4][1];
  return a;
}

arc_record arc_from_values(const real values[13]) {
  arc_record a{};
  for (int k = 0; k < 3; ++k) {
    a.centre[k] = values[k];
    a.u[k] = values[3 + k];
    a.v[k] = values[6 + k];
  }
  a.radius_u = values[9];
  a.radius_v = values[10];
  a.start = values[11];
  a.sweep = values[12];
  return a;
}

void arc_offset(const arc_record& a, float t, float out[3]) {
  const float c = a.radius_u * std::cos(t), s = a.radius_v * std::sin(t);
  for (int k = 0; k < 3; ++k) out[k] = c * a.u[k] + s * a.v[k];
}

void stroke_arc(viewer_view* view, const arc_record& a, int* count, float (*points)[3],
                float enter[3], float leave[3], int* found) {
  int n = 0;
  // Zero radii skip the segment count and leave n at 0, which takes the single-point branch below.
  // Otherwise n is capped at 99 chords, so the n + 1 points fit in ARC_STROKE_POINTS.
  if (!(a.radius_u == 0.0f && a.radius_v == 0.0f))
    n = std::min(arc_segment_count(view, a.centre[0], a.centre[1], a.centre[2], a.radius_u,
                                   a.radius_v, a.sweep),
                 ARC_STROKE_POINTS - 1);
  if (n <= 0) {
    vec3::copy(points[0], a.centre);
    vec3::copy(enter, a.centre);
    vec3::copy(leave, a.centre);
    *count = 1;
    *found = 1;
    return;
  }
  const float step = a.sweep / float(n);
  // Later offsets need no sine or cosine: p(t + step) = 2 cos(step) p(t) - p(t - step). With start
  // 0 and step pi/2 the factor is 0, so the offset after radius_u u is minus the previous one,
  // which is +radius_v v.
  const float k2 = 2.0f * std::cos(step);
  float prev[3], cur[3];
  // The recurrence needs two offsets to begin, so it is seeded one step before start. That sample
  // also gives q_prev for the sign test at i = 0.
  arc_offset(a, a.start - step, prev);
  arc_offset(a, a.start, cur);
  const bool perspective = (view->flags & VIEW_PERSPECTIVE) != 0;
  float V[3];
  vec3::sub(V, view->target, view->eye);
  auto q_of = [&](const float offset[3], float point[3]) {
    for (int k = 0; k < 3; ++k) point[k] = a.centre[k] + offset[k];
    if (perspective) {
      float w[3];
      vec3::sub(w, point, view->eye);
      return vec3::dot(offset, w);
    }
    return vec3::dot(offset, V);
  };
  float prev_point[3];
  float q_prev = q_of(prev, prev_point);
  bool have_enter = false, have_leave = false;
  for (int i = 0; i <= n; ++i) {
    const float q = q_of(cur, points[i]);
    // A sign change of q between neighbouring samples marks a silhouette, and the sample with the
    // smaller |q| stands for it. A later crossing of the same kind overwrites an earlier one;
    // without a crossing, enter or leave stays unwritten, so callers must look at *found.
    if (q_prev < 0.0f && q >= 0.0f) {
      vec3::copy(enter, std::fabs(q) < std::fabs(q_prev) ? points[i] : prev_point);
      have_enter = true;
    } else if (q_prev >= 0.0f && q < 0.0f) {
      vec3::copy(leave, std::fabs(q_prev) < std::fabs(q) ? prev_point : points[i]);
      have_leave = true;
    }
    vec3::copy(prev_point, points[i]);
    q_prev = q;
    float next[3];
    for (int k = 0; k < 3; ++k) next[k] = k2 * cur[k] - prev[k];
    vec3::copy(prev, cur);
    vec3::copy(cur, next);
  }
  *count = n + 1;
  *found = have_enter && have_leave;
}

double angle_mod_2pi(double x) {
  // trunc rounds towards zero, so r keeps the sign of x and a negative one needs a turn added: -1
  // gives r = -1, then 5.283.
  double r = x - kArcTwoPi * std::trunc(x / kArcTwoPi);
  if (r < 0.0) r += kArcTwoPi;
  return r;
}

void cos_range(double c, double a, double phase, double start, double sweep, float* lo,
               float* hi) {
  // A backward sweep covers the same angles as a forward one from its other end, so only s and L
  // >= 0 matter below. The amplitude a must not be negative, or lo and hi change places.
  const double s = sweep < 0.0 ? start + sweep : start;
  const double L = std::fabs(sweep);
  const double e1 = std::cos(s - phase), e2 = std::cos(s + L - phase);
  // t_max and t_min are the distances from s forward to the next peak and trough; one inside the
  // arc gives the full extreme, otherwise the ends decide. With phase 0, start pi/2 and sweep pi,
  // t_max is 4.71 > 3.14, so hi uses the ends (0), while t_min is 1.57, so lo uses -1.
  const double t_max = angle_mod_2pi(phase - s);
  const double t_min = angle_mod_2pi(kArcPi - (s - phase));
  *hi = float(c + a * (L > t_max ? 1.0 : std::max(e1, e2)));
  *lo = float(c + a * (L > t_min ? -1.0 : std::min(e1, e2)));
}

void arc_box(const float centre[3], const float u[3], const float v[3], float radius_u,
             float radius_v, float start, float sweep, float lo[3], float hi[3]) {
  for (int k = 0; k < 3; ++k) {
    // On each axis A cos t + B sin t equals amplitude * cos(t - phase). A = 3 and B = 4 give
    // amplitude 5 and phase 0.927. A zero amplitude leaves lo = hi = centre.
    const double A = double(radius_u) * u[k], B = double(radius_v) * v[k];
    const double amplitude = std::sqrt(A * A + B * B);
    const double phase = amplitude == 0.0 ? 0.0 : std::atan2(B, A);
    cos_range(centre[k], amplitude, phase, start, sweep, &lo[k], &hi[k]);
  }
}

bool geombuf_box(const PWRF_GEOMBUF* buffer, float lo[3], float hi[3]) {
  bool first = true;
  if (!buffer || !buffer->points || !buffer->codes) return false;
  for (int i = 0; i < buffer->count;) {
    const char code = buffer->codes[i];
    if (code == 'p') {
      extend_box(buffer->points[i], lo, hi, &first);
      ++i;
    } else if (code == 'o') {
      // A cut-off arc record ends the scan but keeps the box gathered so far.
      if (i + GEOMBUF_ARC_ENTRIES > buffer->count) break;
      const arc_record a = arc_from_entries(buffer->points + i);
      float alo[3], ahi[3];
      arc_box(a.centre, a.u, a.v, a.radius_u, a.radius_v, a.start, a.sweep, alo, ahi);
      // Both corners are needed to cover the arc's box.
      extend_box(alo, lo, hi, &first);
      extend_box(ahi, lo, hi, &first);
      i += GEOMBUF_ARC_ENTRIES;
    } else {
      ++i;
    }
  }
  // When this gives false, lo and hi were never written.
  return !first;
}
