// The drawing calls of the drawing layer: polylines (projected, cut at the hither plane
// and to the image), shapes, complex shapes with arcs, facets and strips (as lines, or as
// strips for the triangle pipeline), the strip receiver of the tessellation context and
// the surfaces that go through it.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "qzprintf/qzprintf.h"
#include "scout/zb/zb_int.h"
#include "view/adapters.h"
#include "view/view.h"

namespace {

// Lines and filled shapes share one switch, ctx->enabled. When it is clear, shapes, facets and
// strips fall back to ZBpolyline, and each segment is projected, clipped and sent to the image or
// the window. When it is set, convex outlines are reordered by strip_order, other outlines go
// through zb_polygon_strips, and textured facets and strips are fed triangle by triangle. Surface
// calls only convert their arguments for ctx->tess; zb_tess_strip unpacks strips from
// ctx->tess_buffer and passes them back into ZBstrip or ZBpolyline.
constexpr int kDrawWarning = 2;
// Limit for the untextured branch of ZBfacet only; a larger facet prints a warning and is not
// drawn.
constexpr int kMaxFacetVertices = 300;
constexpr int kPolylinePointType = 4;  // integer pairs

bool shaded_type(const ZBcontext* ctx) { return ctx->zbtype == ZB_SOFTWARE || ctx->zbtype == ZB_OPENGL; }

bool finite(float a, float b, float c) { return std::isfinite(a) && std::isfinite(b) && std::isfinite(c); }

// Steps one pixel at a time along the longer axis and collects the shorter one in err, moving
// sideways once err reaches half a pixel. From (0,0) to (4,2) it sets (0,0), (1,1), (2,1), (3,2),
// (4,2). The start is clamped into the image while the end is not, so the test inside the loop
// skips pixels that fall outside.
void zb_image_line(ZBcontext* ctx, int x1, int y1, int x2, int y2) {
  if (!ctx->red || ctx->buf_width <= 0 || ctx->buf_height <= 0) return;
  const int w = ctx->buf_width, h = ctx->buf_height;
  x1 = std::clamp(x1, 0, w - 1);
  y1 = std::clamp(y1, 0, h - 1);
  const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
  const int steps = std::max(dx, dy);
  int x = x1, y = y1, err = 0;
  for (int i = 0; i <= steps; ++i) {
    if (x >= 0 && x < w && y >= 0 && y < h) {
      const size_t at = size_t(y) * size_t(w) + size_t(x);
      ctx->red[at] = ctx->colour_red;
      ctx->green[at] = ctx->colour_green;
      ctx->blue[at] = ctx->colour_blue;
    }
    if (dx >= dy) {
      x += sx;
      err += dy;
      if (2 * err >= dx) {
        y += sy;
        err -= dx;
      }
    } else {
      y += sy;
      err += dx;
      if (2 * err >= dy) {
        x += sx;
        err -= dy;
      }
    }
  }
}

// Cuts the segment to lo..hi along axis a (0 x, 1 y); false when nothing is left.
bool clip_axis(float p[2][3], int a, float hi) {
  // Sorting the ends leaves a single low case and a single high case below. The segment may come
  // out reversed, which does not matter for a line.
  if (p[0][a] > p[1][a]) std::swap(p[0], p[1]);
  if (p[1][a] < 0.0f || p[0][a] > hi) return false;
  const float span = p[1][a] - p[0][a];
  if (p[0][a] < 0.0f) {
    // The low end is negative here and the high end is not, so span is above zero. With x from -2
    // to 8 and hi = 5, t is 0.2 and the start moves to 0; the second cut then uses t = 5/8.
    const float t = (0.0f - p[0][a]) / span;
    for (int k = 0; k < 3; ++k) p[0][k] += t * (p[1][k] - p[0][k]);
    // Set exactly, since the interpolated value could be off by a rounding error and leave the
    // range.
    p[0][a] = 0.0f;
  }
  if (p[1][a] > hi) {
    // The length is taken afresh because the first cut may have moved p[0].
    const float t = (hi - p[0][a]) / (p[1][a] - p[0][a]);
    for (int k = 0; k < 3; ++k) p[1][k] = p[0][k] + t * (p[1][k] - p[0][k]);
    p[1][a] = hi;
  }
  return true;
}

// Takes both ends to eye space (offset from the eye, then the rows of rot), projects them, clips
// them to 0..x_max and 0..y_max and hands the rest to one output. A nonzero par_scale selects
// parallel projection, which scales all three coordinates and has no hither cut.
void segment(ZBcontext* ctx, const float* a, const float* b, float x_max, float y_max) {
  float e[2][3];
  const float* ends[2] = {a, b};
  for (int k = 0; k < 2; ++k) {
    const float d0 = ends[k][0] - ctx->eye[0], d1 = ends[k][1] - ctx->eye[1],
                d2 = ends[k][2] - ctx->eye[2];
    const float* r = ctx->rot;
    e[k][0] = r[0] * d0 + r[1] * d1 + r[2] * d2;
    e[k][1] = r[3] * d0 + r[4] * d1 + r[5] * d2;
    e[k][2] = r[6] * d0 + r[7] * d1 + r[8] * d2;
  }
  if (ctx->par_scale != 0.0f) {
    for (auto& p : e)
      for (float& c : p) c *= ctx->par_scale;
  } else {
    // After sorting by depth only e[0] can lie short of the hither plane while the other end is
    // kept. The cut must come before the division by depth, which would otherwise mix points from
    // both sides of the plane.
    if (e[0][2] > e[1][2]) std::swap(e[0], e[1]);
    if (ctx->hither > e[1][2]) return;
    if (ctx->hither > e[0][2]) {
      // e[0][2] < hither <= e[1][2] holds here, so the divisor is positive. With hither 1 and
      // depths 0 and 4, t is 0.25.
      const float t = (ctx->hither - e[0][2]) / (e[1][2] - e[0][2]);
      e[0][0] += t * (e[1][0] - e[0][0]);
      e[0][1] += t * (e[1][1] - e[0][1]);
      e[0][2] = ctx->hither;
    }
    for (auto& p : e) {
      // k needs the eye depth, so it is taken before p[2] becomes the reciprocal. With focal 2 and
      // depth 4, k is -0.5 and an x of 6 becomes -3. The reciprocal depth varies linearly across
      // the image, so clip_axis can interpolate it like x and y.
      const float k = -ctx->focal / p[2];
      p[0] = k * p[0];
      p[1] = k * p[1];
      p[2] = 1.0f / p[2];
    }
  }
  for (auto& p : e) {
    p[0] += ctx->centre_x;
    p[1] += ctx->centre_y;
    // A depth of zero or an overflow gives infinities or NaN here, and converting those to int
    // further down would be undefined.
    if (!finite(p[0], p[1], p[2])) return;
  }
  if (!clip_axis(e, 0, x_max) || !clip_axis(e, 1, y_max)) return;
  if (ctx->enabled && ctx->zbtype == ZB_OPENGL) {
    zb_gl_line(ctx, e[0], e[1]);
    return;
  }
  // Both clips have passed, so the coordinates are not negative and truncation rounds down to the
  // pixel. The OpenGL branch above keeps the fractions and the depth instead.
  const int x1 = int(e[0][0]), y1 = int(e[0][1]), x2 = int(e[1][0]), y2 = int(e[1][1]);
  if (ctx->offscreen)
    zb_image_line(ctx, x1, y1, x2, y2);
  else if (ctx->highlight == ZB_LINES_XOR)
    zb_display_xor_line(ctx->window, x1, y1, x2, y2);
  else
    zb_display_line(ctx->window, x1, y1, x2, y2);
}

// Vertex order that turns the fan of a convex polygon into a strip: 0, 1, n-1, 2, n-2, ...
void strip_order(int n, std::vector<int>& order) {
  order.clear();
  // Two indices close in from both ends of the outline, taken in turn. For n = 6 the order is 0,
  // 1, 5, 2, 4, 3, giving the triangles 0-1-5, 1-5-2, 5-2-4 and 2-4-3, which cover a convex
  // hexagon.
  int lo = 1, hi = n - 1;
  order.push_back(0);
  bool take_lo = true;
  while (lo <= hi) {
    order.push_back(take_lo ? lo++ : hi--);
    take_lo = !take_lo;
  }
}

// Copies xyz triples in the given order. Points and normals gathered with the same order stay
// matched vertex by vertex.
void gather(const float* src, const std::vector<int>& order, std::vector<float>& out) {
  out.resize(order.size() * 3);
  for (size_t i = 0; i < order.size(); ++i) memcpy(&out[3 * i], src + 3 * order[i], 3 * sizeof(float));
}

// Gives zb_strip the receiver signature, so that zb_polygon_strips can deliver its pieces to it.
void plain_receiver(ZBcontext* ctx, int n, const float* points, const float normal[3]) {
  zb_strip(ctx, n, points, normal);
}

// Exact comparison without a tolerance: it finds repeated coordinates, not points that are merely
// close.
bool same_point(const float* a, const float* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// The points of one 'o' arc entry (five entries from e), w + 1 or w of them.
void arc_points(const float* e, int w, bool with_end, std::vector<float>& out) {
  // Layout of the 15 floats: centre at 0, the two axes at 3 and 6, their radii at 9 and 10, start
  // angle at 12, sweep at 13. Entry 11 is not read here, and 14 is where zb_cshape_loops stores
  // the segment count.
  const float* c = e;
  const float* ax1 = e + 3;
  const float* ax2 = e + 6;
  const float ra = e[9], rb = e[10];
  const float start = e[12], sweep = e[13];
  const int count = with_end ? w + 1 : w;
  if (count <= 0) return;
  // With w = 0 there is no step to divide by; with_end then still yields the start point alone.
  const float step = w > 0 ? sweep / float(w) : 0.0f;
  float prev[3], cur[3];
  for (int i = 0; i < 3; ++i) {
    prev[i] = ra * std::cos(start) * ax1[i] + rb * std::sin(start) * ax2[i];
    cur[i] = ra * std::cos(start + step) * ax1[i] + rb * std::sin(start + step) * ax2[i];
  }
  // Each further point comes from the two before it: next = 2cos(step) * cur - prev, which avoids
  // a sine and cosine per point. For a quarter-turn step k is about 0, so the third point is the
  // negative of the first, half a turn away.
  const float k = 2.0f * std::cos(step);
  for (int j = 0; j < count; ++j) {
    const float* p = j == 0 ? prev : cur;
    for (int i = 0; i < 3; ++i) out.push_back(c[i] + p[i]);
    // The first two points were computed directly, so the pair moves on only once cur has been
    // output.
    if (j >= 1) {
      float next[3];
      for (int i = 0; i < 3; ++i) next[i] = k * cur[i] - prev[i];
      memcpy(prev, cur, sizeof(prev));
      memcpy(cur, next, sizeof(cur));
    }
  }
}

// Ends the loop that began at float index loop_start. A last point equal to the first is removed,
// so a square given as five points counts as 4. A loop left with fewer than three points is cut
// off pts again, which keeps the points in pts equal to the sum of counts.
void close_loop(std::vector<float>& pts, size_t loop_start, std::vector<int>& counts) {
  size_t n = (pts.size() - loop_start) / 3;
  if (n >= 2 && same_point(&pts[loop_start], &pts[pts.size() - 3])) {
    pts.resize(pts.size() - 3);
    --n;
  }
  if (n >= 3)
    counts.push_back(int(n));
  else
    pts.resize(loop_start);
}

// Expands a complex shape's codes into loops of points: 'p' adds a point (unless it
// repeats the loop's last), 'o' the points of an arc (its segment count is stored in the
// arc's last entry), 'd' closes a loop. Loops of fewer than three points are dropped.
void zb_cshape_loops(ZBcontext* ctx, int n, float* points, const char* codes, bool with_end,
                     std::vector<float>& pts, std::vector<int>& counts) {
  // Counts floats, not points, and starting at 0 requires pts to be empty on entry.
  size_t loop_start = 0;
  for (int i = 0; i < n; ++i) {
    float* e = points + 3 * i;
    if (codes[i] == 'p') {
      // The size test comes first because a new loop has no last point to compare with.
      if (pts.size() == loop_start || !same_point(&pts[pts.size() - 3], e))
        pts.insert(pts.end(), e, e + 3);
    } else if (codes[i] == 'o') {
      if (i + 4 >= n) break;  // an arc needs five entries
      // The loop still visits the other four entries of the arc, so their codes must not be 'p',
      // 'o' or 'd', or they would be taken as entries of their own.
      const int w = ZBarcsegments(ctx, e[0], e[1], e[2], e[9], e[10], e[13]);
      // Written into the caller's array, which is why points is not const here or in ZBcshape.
      e[14] = float(w);
      arc_points(e, w, with_end, pts);
    } else if (codes[i] == 'd') {
      close_loop(pts, loop_start, counts);
      loop_start = pts.size();
    }
  }
  // Closes a last loop that has no 'd' after it; following a 'd' the loop is empty and nothing is
  // added.
  close_loop(pts, loop_start, counts);
}

// The vertices of one textured element: triangles through a three-vertex window.
void textured_window(ZBcontext* ctx, const std::vector<int>& order, const float* points,
                     const float* normals, const float* u, const float* v, bool check_events) {
  // An order of n indices gives n - 2 triangles, each sharing two vertices with the one before.
  // The vertices are not swapped to even out the winding, so it alternates from triangle to
  // triangle.
  for (size_t k = 2; k < order.size(); ++k) {
    // A pending event drops the remaining triangles; those already passed on stay drawn.
    if (check_events && zb_events_pending()) return;
    // Missing normals are passed as zeros, and a missing v as 0.
    float p[9], n[9] = {}, uu[3], vv[3];
    for (int j = 0; j < 3; ++j) {
      const int i = order[k - 2 + j];
      memcpy(p + 3 * j, points + 3 * i, 3 * sizeof(float));
      if (normals) memcpy(n + 3 * j, normals + 3 * i, 3 * sizeof(float));
      uu[j] = u[i];
      vv[j] = v ? v[i] : 0.0f;
    }
    zb_textured_triangle(ctx, p, n, uu, vv);
    ZBprogress(ctx);
  }
}

}  // namespace

// A failed event query gives an empty mask and so counts as nothing pending.
int zb_events_pending() { return (zb_display_events() & ZB_EVENT_STOP_MASK) != 0; }

void ZBpolyline(ZBcontext* ctx, int32_t colour, int n, const float* points) {
  if (n < 2 || !points) return;
  // The last pixel column and row, so clipped coordinates stay inside the image.
  const float x_max = float(ctx->width - 1), y_max = float(ctx->height - 1);
  if (ctx->offscreen) {
    // Offscreen, the channels are stored straight in the context for zb_image_line: 0x336699 gives
    // red 0x33, green 0x66, blue 0x99. For a window, ZBcolor is called only when the colour
    // changes.
    ctx->colour = colour;
    ctx->colour_red = uint8_t(colour >> 16);
    ctx->colour_green = uint8_t(colour >> 8);
    ctx->colour_blue = uint8_t(colour);
  } else if (colour != ctx->colour) {
    ZBcolor(ctx, colour);
  }
  const bool gl_lines = ctx->enabled && ctx->zbtype == ZB_OPENGL;
  // Uses the same condition as the OpenGL branch of segment, so its zb_gl_line calls all fall
  // between begin and end.
  if (gl_lines) zb_gl_lines_begin(ctx);
  for (int k = 0; k + 1 < n; ++k) segment(ctx, points + 3 * k, points + 3 * (k + 1), x_max, y_max);
  if (gl_lines) zb_gl_lines_end(ctx);
}

void ZBshape(ZBcontext* ctx, int32_t colour, int n, const float* points, const float normal[3],
             const float* uv_plane, int convex) {
  if (!ctx->enabled) {
    // The outline is drawn as given: the last point is not joined to the first unless the caller
    // repeats it.
    ZBpolyline(ctx, colour, n, points);
    return;
  }
  if (n < 3 || !points) return;
  if (ctx->fill_only) ZBcolor(ctx, colour);
  if (ctx->pattern && !ctx->fill_only) {
    // The receiver has no argument for the uv plane, so it must be set before the first strip
    // arrives. This path ignores convex.
    zb_set_uv_plane(points, uv_plane);
    zb_polygon_strips(ctx, 1, &n, points, normal, zb_textured_receiver);
    return;
  }
  if (!shaded_type(ctx)) {
    qz_printf(kDrawWarning, "ZBshape: unknown zbtype %d\n", ctx->zbtype);
    return;
  }
  try {
    if (convex) {
      std::vector<int> order;
      std::vector<float> pts;
      strip_order(n, order);
      gather(points, order, pts);
      zb_strip(ctx, n, pts.data(), normal);
    } else {
      zb_polygon_strips(ctx, 1, &n, points, normal, plain_receiver);
    }
  } catch (const std::bad_alloc&) {
  }
}

void ZBcshape(ZBcontext* ctx, int32_t colour, int n, float* points, const char* codes,
              const float normal[3], const float* uv_plane, int convex) {
  if (n <= 0 || !points || !codes) return;
  if (ctx->fill_only) ZBcolor(ctx, colour);
  // With a tessellation context, one 'b' code anywhere sends the whole shape, codes unexpanded, to
  // view_cshape. Its count is a short, hence the cap at 32767.
  if (ctx->tess && std::find(codes, codes + n, 'b') != codes + n) {
    try {
      std::vector<VECTOR> d(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) d[i] = {points[3 * i], points[3 * i + 1], points[3 * i + 2]};
      view_cshape(ctx->tess, short(std::min(n, 32767)), d.data(), codes);
    } catch (const std::bad_alloc&) {
    }
    return;
  }
  // Outlines need the end point of each arc to reach it; otherwise an arc stops one step short of
  // its end.
  const bool with_end = !ctx->enabled || ctx->zbtype == ZB_EDGE;
  try {
    std::vector<float> pts;
    std::vector<int> counts;
    zb_cshape_loops(ctx, n, points, codes, with_end, pts, counts);
    if (counts.empty()) return;
    // A pattern without a uv plane falls through to the plain fill.
    const bool usable_pattern = ctx->pattern && uv_plane && !ctx->fill_only;
    if (!ctx->enabled) {
      // Each outline is drawn closed, back to its first point.
      size_t at = 0;
      std::vector<float> loop;
      for (int c : counts) {
        // at advances in floats. The first point is added again at the end, so a triangle becomes
        // four points and three segments.
        loop.assign(pts.begin() + at, pts.begin() + at + 3 * size_t(c));
        loop.insert(loop.end(), pts.begin() + at, pts.begin() + at + 3);
        ZBpolyline(ctx, colour, c + 1, loop.data());
        at += 3 * size_t(c);
      }
      return;
    }
    if (usable_pattern) {
      zb_set_uv_plane(points, uv_plane);
      // All loops go in one call, so that inner loops can act as holes.
      zb_polygon_strips(ctx, int(counts.size()), counts.data(), pts.data(), normal,
                        zb_textured_receiver);
      return;
    }
    if (!shaded_type(ctx)) {
      qz_printf(kDrawWarning, "ZBcshape: unknown zbtype %d\n", ctx->zbtype);
      return;
    }
    if (convex) {
      std::vector<int> order;
      std::vector<float> strip;
      // Only the first loop is used here, so a shape flagged convex must consist of one outline;
      // further loops would not be drawn.
      strip_order(counts[0], order);
      gather(pts.data(), order, strip);
      zb_strip(ctx, counts[0], strip.data(), normal);
    } else {
      zb_polygon_strips(ctx, int(counts.size()), counts.data(), pts.data(), normal, plain_receiver);
    }
  } catch (const std::bad_alloc&) {
  }
}

void ZBfacet(ZBcontext* ctx, int32_t colour, int n, const float* points, const float* normals,
             const float* u, const float* v) {
  if (!ctx->enabled) {
    ZBpolyline(ctx, colour, n, points);
    return;
  }
  if (n < 3 || !points) return;
  if (ctx->fill_only) ZBcolor(ctx, colour);
  try {
    std::vector<int> order;
    if (ctx->pattern && u && !ctx->fill_only) {
      // Events are checked once, before the facet starts, and textured_window is told not to
      // check, so a facet that has begun is finished. ZBstrip does check between triangles.
      if (zb_events_pending()) return;
      strip_order(n, order);
      textured_window(ctx, order, points, normals, u, v, false);
      return;
    }
    if (!shaded_type(ctx)) {
      qz_printf(kDrawWarning, "ZBfacet: unknown zbtype %d\n", ctx->zbtype);
      return;
    }
    if (n > kMaxFacetVertices) {
      qz_printf(kDrawWarning, "ZBfacet: too many vertices (%d)\n", n);
      return;
    }
    strip_order(n, order);
    std::vector<float> pts, nrm;
    gather(points, order, pts);
    if (normals) {
      gather(normals, order, nrm);
    } else {
      // zb_strip_normals takes a normal for each vertex, so missing ones are replaced by zeros.
      nrm.assign(pts.size(), 0.0f);
    }
    zb_strip_normals(ctx, n, pts.data(), nrm.data());
  } catch (const std::bad_alloc&) {
  }
}

void ZBstrip(ZBcontext* ctx, int32_t colour, int n, const float* points, const float* normals,
             const float* u, const float* v) {
  if (zb_events_pending()) return;
  if (!ctx->enabled) {
    ZBpolyline(ctx, colour, n, points);
    return;
  }
  if (n < 3 || !points) return;
  if (ctx->pattern && u && !ctx->fill_only) {
    try {
      std::vector<int> order(static_cast<size_t>(n));
      // The points are already in strip order, so the identity order lets textured_window serve
      // strips as well as facets.
      for (int i = 0; i < n; ++i) order[i] = i;
      textured_window(ctx, order, points, normals, u, v, true);
    } catch (const std::bad_alloc&) {
    }
    return;
  }
  if (ctx->fill_only) ZBcolor(ctx, colour);
  if (!shaded_type(ctx)) {
    qz_printf(kDrawWarning, "ZBfacet: unknown zbtype %d\n", ctx->zbtype);
    return;
  }
  if (normals) {
    zb_strip_normals(ctx, n, points, normals);
  } else {
    try {
      std::vector<float> zero(size_t(n) * 3, 0.0f);
      zb_strip_normals(ctx, n, points, zero.data());
    } catch (const std::bad_alloc&) {
    }
  }
}

// Reads ctx->tess_buffer as an optional normal of three floats for the whole strip, followed by
// one record per vertex: u and v if flagged, a normal if flagged, then the point.
void zb_tess_strip(sVIEWCONTEXT*, int float_count, int vertex_count, int flags, void* user) {
  ZBcontext* ctx = static_cast<ZBcontext*>(user);
  if (!ctx || !ctx->tess_buffer || vertex_count <= 0) return;
  const bool header = flags & VIEW_STRIP_NORMAL;
  const bool has_uv = flags & VIEW_STRIP_TEXTURE;
  const bool has_normal = flags & VIEW_STRIP_VERTEX_NORMAL;
  const int per_vertex = 3 + (has_uv ? 2 : 0) + (has_normal ? 3 : 0);
  // Computed in long long so that a large vertex count cannot overflow before it is checked. With
  // a header, uv and vertex normals, four vertices need 3 + 8 * 4 = 35 floats.
  const long long need = (header ? 3 : 0) + (long long)per_vertex * vertex_count;
  if (need > float_count || need > ctx->tess_buffer_size) return;
  float* buf = ctx->tess_buffer;
  const int32_t colour = (ctx->colour_red << 16) | (ctx->colour_green << 8) | ctx->colour_blue;
  if (!ctx->enabled) {
    if (flags) {
      const float* src = buf + (header ? 3 : 0);
      for (int k = 0; k < vertex_count; ++k) {
        // The point is the last part of each record, whatever precedes it. Packing in place works
        // front to back because a write never reaches a point still to be read; source and target
        // may overlap, hence memmove.
        const float* pos = src + per_vertex * k + per_vertex - 3;
        memmove(buf + 3 * k, pos, 3 * sizeof(float));
      }
    }
    ZBpolyline(ctx, colour, vertex_count, buf);
    return;
  }
  std::vector<float> pts, nrm, u, v;
  try {
    pts.resize(size_t(vertex_count) * 3);
    nrm.resize(size_t(vertex_count) * 3);
    u.resize(size_t(vertex_count));
    v.resize(size_t(vertex_count));
  } catch (const std::bad_alloc&) {
    qz_printf(kDrawWarning, "Failed to allocate %d bytes for tiled data.\n", vertex_count * 32);
    return;
  }
  // Holds the normal in force: zero at first, then that of the header, then that of each vertex if
  // present. A strip with only a header normal thus gives it to every vertex.
  float last[3] = {0.0f, 0.0f, 0.0f};
  const float* p = buf;
  if (header) {
    memcpy(last, p, sizeof(last));
    p += 3;
  }
  for (int k = 0; k < vertex_count; ++k) {
    if (has_uv) {
      u[k] = p[0];
      v[k] = p[1];
      p += 2;
    }
    if (has_normal) {
      memcpy(last, p, sizeof(last));
      p += 3;
    }
    memcpy(&nrm[3 * k], last, sizeof(last));
    memcpy(&pts[3 * k], p, 3 * sizeof(float));
    p += 3;
  }
  ZBstrip(ctx, colour, vertex_count, pts.data(), nrm.data(), u.data(), v.data());
}

// Adds up the cross products of the edges at each corner, turning each to agree with the sum so
// far, and scales the result to unit length. Returns 1 if no corner had to be turned, otherwise 0.
// A unit square listed anticlockwise in xy adds (0,0,1) four times and gives (0,0,1) and 1.
int zb_polygon_normal(int n, const float* points, float normal[3]) {
  float N[3] = {0.0f, 0.0f, 0.0f};
  if (n < 3 || !points) {
    normal[0] = normal[1] = normal[2] = 0.0f;
    return 0;
  }
  bool convex = true;
  int lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  std::vector<float> s(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const float* prev = points + 3 * ((i + n - 1) % n);
    const float* p = points + 3 * i;
    const float* next = points + 3 * ((i + 1) % n);
    float a[3], b[3], c[3];
    for (int k = 0; k < 3; ++k) {
      a[k] = p[k] - prev[k];
      b[k] = next[k] - p[k];
    }
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
    // The sum is still empty at corner 0, so the first two corners count as positive and set the
    // direction the later ones are compared with.
    const float si = i < 2 ? 1.0f : N[0] * c[0] + N[1] * c[1] + N[2] * c[2];
    s[i] = si;
    for (int k = 0; k < 3; ++k) N[k] += si < 0.0f ? -c[k] : c[k];
    if (si < 0.0f) convex = false;
    for (int k = 0; k < 3; ++k) {
      if (p[k] < points[3 * lo[k] + k]) lo[k] = i;
      if (p[k] > points[3 * hi[k] + k]) hi[k] = i;
    }
  }
  // The extreme vertices on each axis are outward corners, so they vote on the direction. If at
  // least four of the six disagree with the sum, it was started from an inward corner and is
  // reversed. In a plane of constant z both z votes stay with vertex 0, which is positive, so all
  // four others must disagree.
  int negative = 0;
  for (int k = 0; k < 3; ++k) negative += (s[lo[k]] < 0.0f) + (s[hi[k]] < 0.0f);
  if (negative >= 4)
    for (float& c : N) c = -c;
  const float len = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
  // Points on one line give a zero sum, which is returned as a zero normal rather than divided by
  // zero.
  if (len > 0.0f && std::isfinite(len))
    for (float& c : N) c /= len;
  memcpy(normal, N, sizeof(N));
  return convex ? 1 : 0;
}

// ---- Surfaces through the tessellation context ----

namespace {
// A negative count gives an empty vector.
std::vector<VECTOR> to_vectors(int count, const float* p) {
  std::vector<VECTOR> out(size_t(std::max(count, 0)));
  for (int i = 0; i < count; ++i) out[i] = {p[3 * i], p[3 * i + 1], p[3 * i + 2]};
  return out;
}
}  // namespace

int ZBbsurf(ZBcontext* ctx, int u_order, int v_order, const float* u_knots, const float* v_knots,
            int u_poles, int v_poles, const float* poles, const float* weights,
            int boundary_count, const float* boundary_points, int u_closed, int v_closed,
            int flags) {
  // The pole counts are passed on as short, so larger ones are refused. The return value is 0
  // whether or not the surface was passed on.
  if (!ctx->tess || !poles || u_poles <= 0 || v_poles <= 0 || u_poles > 32767 || v_poles > 32767)
    return 0;
  try {
    auto knots = [](const float* k, int poles, int order, int closed) {
      std::vector<double> out;
      if (!k) return out;
      // Number of knots read from the caller: with 7 poles and order 4, 3 when open and 6 when
      // closed. A result of zero or less reads none.
      const int count = closed ? poles - 1 : poles - order;
      for (int i = 0; i < count; ++i) out.push_back(k[i]);
      return out;
    };
    std::vector<double> uk = knots(u_knots, u_poles, u_order, u_closed);
    std::vector<double> vk = knots(v_knots, v_poles, v_order, v_closed);
    const size_t n = size_t(u_poles) * size_t(v_poles);
    std::vector<VECTOR> p = to_vectors(int(n), poles);
    std::vector<double> w;
    if (weights) w.assign(weights, weights + n);
    std::vector<VECTOR2D> bound;
    if (boundary_points)
      for (int i = 0; i < boundary_count; ++i) bound.push_back({boundary_points[2 * i], boundary_points[2 * i + 1]});
    // Absent arrays are passed as null, judged by the caller's pointers, since data() of an empty
    // vector need not be null.
    view_bsurf(ctx->tess, short(u_order), short(v_order), u_knots ? uk.data() : nullptr,
               v_knots ? vk.data() : nullptr, short(u_poles), short(v_poles), p.data(),
               weights ? w.data() : nullptr, boundary_points ? boundary_count : 0,
               boundary_points ? bound.data() : nullptr, short(u_closed), short(v_closed),
               short(flags));
  } catch (const std::bad_alloc&) {
  }
  return 0;
}

void ZBrevcomplex(ZBcontext* ctx, int count, const float* points, const char* codes,
                  const float origin[3], const float u[3], const float v[3], float angle_a,
                  float angle_b, float sweep, int flag1, int flag2, int flag3) {
  if (!ctx->tess || count <= 0 || count > 32767 || !points || !codes) return;
  try {
    std::vector<VECTOR> p = to_vectors(count, points);
    view_revolved_complex(ctx->tess, short(count), p.data(), codes, {origin[0], origin[1], origin[2]},
                          {u[0], u[1], u[2]}, {v[0], v[1], v[2]}, angle_a, angle_b, sweep, flag1,
                          flag2, short(flag3));
  } catch (const std::bad_alloc&) {
  }
}

void ZBprojcomplex(ZBcontext* ctx, int count_a, const float* points_a, const char* codes_a,
                   int count_b, const float* points_b, int flag) {
  // Point i of one outline pairs with point i of the other and both share codes_a, so the counts
  // must be equal. They must also fit a short.
  if (!ctx->tess || count_a != count_b || count_a <= 0 || count_a > 32767 || !points_a ||
      !points_b || !codes_a)
    return;
  try {
    std::vector<VECTOR> a = to_vectors(count_a, points_a), b = to_vectors(count_b, points_b);
    view_proj_complex(ctx->tess, short(count_a), a.data(), b.data(), codes_a, flag, 0);
  } catch (const std::bad_alloc&) {
  }
}
