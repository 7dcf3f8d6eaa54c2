// The triangle pipeline of the software z-buffer: strips are cut into triangles, clipped
// against the view's planes, turned towards the viewer, lit per corner, subdivided where
// Gouraud shading would be too coarse (and always under a pattern), and handed to the
// scan converter that the triangle's material asks for.

#include <cmath>
#include <cstring>

#include "scout/zb/zb_int.h"

namespace {

// One triangle on its way through clipping: corners with optional normals and pattern
// coordinates.
struct Corners {
  float p[3][3];
  // Set to zero when has_normals is false, so clipping may copy them without a test.
  float n[3][3];
  float u[3], v[3];
  bool has_normals;
  bool has_uv;
};

bool finite3(const float* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// t is the share of a: 1 gives a and 0 gives o.
void blend3(float out[3], const float a[3], const float o[3], float t) {
  for (int i = 0; i < 3; ++i) out[i] = t * a[i] + (1.0f - t) * o[i];
}

void dispatch(ZBcontext* ctx, const zb_vertex* a, const zb_vertex* b, const zb_vertex* c) {
  if (ctx->pattern) {
    if (ctx->transparency)
      zb_span_pattern_layer(ctx, a, b, c);
    else
      zb_span_pattern(ctx, a, b, c);
  } else if (ctx->transparency) {
    zb_span_layer(ctx, a, b, c);
  } else {
    zb_span_smooth(ctx, a, b, c);
  }
}

// Kept squared to avoid a root, so split_limit is a squared length in pixels as well.
float screen_length_sq(const zb_vertex& a, const zb_vertex& b) {
  const float dx = a.sx - b.sx, dy = a.sy - b.sy;
  return dx * dx + dy * dy;
}

// The projection goes first because the fog step of the lighting reads the vertex's eye_depth.
void light_and_project(ZBcontext* ctx, zb_vertex* v, zb_split* split) {
  zb_project(ctx, v->pos, v);
  zb_light_vertex(ctx, v, split);
}

// Cuts the edges that need it at their midpoints and recurses on the pieces; a triangle with no
// edge to cut is drawn. split is shared through the whole recursion, so the depth raised here must
// be lowered again on the way out.
void zb_subdivide(ZBcontext* ctx, const zb_vertex& v0, const zb_vertex& v1, const zb_vertex& v2,
               zb_split* split) {
  ++split->split_depth;
  const zb_vertex* V[3] = {&v0, &v1, &v2};
  zb_vertex M[3];
  int mask = 0;
  // Edge j joins corner j to the one before it: edge 0 is v0-v2, edge 1 is v1-v0 and edge 2 is
  // v2-v1. Bit j of the mask says that M[j] is to be used.
  for (int j = 0; j < 3; ++j) {
    const zb_vertex& a = *V[j];
    const zb_vertex& b = *V[(j + 2) % 3];
    // At the depth limit no edge qualifies, the mask stays 0 and the triangle is drawn, which ends
    // the recursion however long its edges are.
    if (!(screen_length_sq(a, b) > float(split->split_limit)) || split->split_depth >= ZB_SPLIT_DEPTH)
      continue;
    zb_vertex& m = M[j];
    for (int i = 0; i < 3; ++i) {
      m.pos[i] = (a.pos[i] + b.pos[i]) * 0.5f;
      // The sum needs no halving because it is made unit length below. Opposite normals cancel to
      // zero and stay zero.
      m.normal[i] = a.normal[i] + b.normal[i];
    }
    m.u = (a.u + b.u) * 0.5f;
    m.v = (a.v + b.v) * 0.5f;
    const float len = std::sqrt(m.normal[0] * m.normal[0] + m.normal[1] * m.normal[1] +
                                m.normal[2] * m.normal[2]);
    if (len > 0.0f && std::isfinite(len))
      for (int i = 0; i < 3; ++i) m.normal[i] /= len;
    light_and_project(ctx, &m, split);
    bool split_edge = split->force_split || ctx->pattern;
    for (int i = 0; i < 3 && !split_edge; ++i) {
      // Compares the colour that plain interpolation would give at the midpoint with the one lit
      // there. Only a difference above the step in some channel is worth a cut.
      const float d = (a.diffuse[i] + b.diffuse[i]) * 0.5f - m.diffuse[i];
      const float s = (a.specular[i] + b.specular[i]) * 0.5f - m.specular[i];
      split_edge = std::fabs(d) > ZB_SPLIT_COLOUR_STEP || std::fabs(s) > ZB_SPLIT_COLOUR_STEP;
    }
    if (split_edge) mask |= 1 << j;
  }
  const zb_vertex &a = v0, &b = v1, &c = v2;
  switch (mask) {
    case 0: dispatch(ctx, &a, &b, &c); break;
    case 1:
      zb_subdivide(ctx, M[0], b, a, split);
      zb_subdivide(ctx, M[0], b, c, split);
      break;
    case 2:
      zb_subdivide(ctx, M[1], c, a, split);
      zb_subdivide(ctx, M[1], c, b, split);
      break;
    // Edges 0 and 1 meet at a, so a is cut off as one triangle and the four-sided rest M[0], M[1],
    // b, c becomes two. Cases 5 and 6 do the same around c and b.
    case 3:
      zb_subdivide(ctx, M[0], M[1], a, split);
      zb_subdivide(ctx, M[0], M[1], b, split);
      zb_subdivide(ctx, M[0], b, c, split);
      break;
    case 4:
      zb_subdivide(ctx, M[2], a, c, split);
      zb_subdivide(ctx, M[2], a, b, split);
      break;
    case 5:
      zb_subdivide(ctx, M[0], M[2], c, split);
      zb_subdivide(ctx, M[0], M[2], a, split);
      zb_subdivide(ctx, M[2], a, b, split);
      break;
    case 6:
      zb_subdivide(ctx, M[1], M[2], b, split);
      zb_subdivide(ctx, M[1], M[2], a, split);
      zb_subdivide(ctx, M[2], a, c, split);
      break;
    // With three edges cut, each corner gets its own triangle and the midpoints form the fourth in
    // the centre.
    default:
      zb_subdivide(ctx, M[0], M[1], a, split);
      zb_subdivide(ctx, M[1], M[2], b, split);
      zb_subdivide(ctx, M[2], M[0], c, split);
      zb_subdivide(ctx, M[0], M[1], M[2], split);
      break;
  }
  --split->split_depth;
}

// Set-up of one clipped triangle.
void zb_triangle(ZBcontext* ctx, const Corners& t) {
  // Started afresh for each clipped triangle, so a spot light's forced split does not carry over
  // to the next one.
  zb_split split = {ZB_SPLIT_LIMIT, 0, 0};
  const float* P0 = t.p[0];
  float e1[3], e2[3], n[3];
  for (int i = 0; i < 3; ++i) {
    e1[i] = t.p[1][i] - P0[i];
    e2[i] = t.p[2][i] - t.p[1][i];
  }
  n[0] = e1[1] * e2[2] - e1[2] * e2[1];
  n[1] = e1[2] * e2[0] - e1[0] * e2[2];
  n[2] = e1[0] * e2[1] - e1[1] * e2[0];
  float toward[3];
  if (ctx->par_scale != 0.0f) {
    for (int i = 0; i < 3; ++i) toward[i] = -ctx->rot[6 + i];
  } else {
    for (int i = 0; i < 3; ++i) toward[i] = ctx->eye[i] - P0[i];
  }
  // The face normal is turned to the viewer's side, and each corner normal is then turned to agree
  // with it. A face seen from behind is therefore lit as if it were the front.
  if (n[0] * toward[0] + n[1] * toward[1] + n[2] * toward[2] < 0.0f)
    for (float& c : n) c = -c;
  zb_vertex V[3];
  for (int k = 0; k < 3; ++k) {
    zb_vertex& v = V[k];
    memcpy(v.pos, t.p[k], sizeof(v.pos));
    v.u = t.has_uv ? t.u[k] : 0.0f;
    v.v = t.has_uv ? t.v[k] : 0.0f;
    if (t.has_normals)
      memcpy(v.normal, t.n[k], sizeof(v.normal));
    else
      v.normal[0] = v.normal[1] = v.normal[2] = 0.0f;
    if (v.normal[0] * n[0] + v.normal[1] * n[1] + v.normal[2] * n[2] < 0.0f)
      for (float& c : v.normal) c = -c;
    light_and_project(ctx, &v, &split);
  }
  // A corner that projects to no finite place (non-finite input) draws nothing.
  for (const zb_vertex& v : V)
    if (!std::isfinite(v.sx) || !std::isfinite(v.sy) || !std::isfinite(v.sz)) return;
  // Read only after the three corners are lit, because zb_light_add may have replaced the limit
  // with the one for spots.
  const float limit = float(split.split_limit);
  if (screen_length_sq(V[0], V[2]) > limit || screen_length_sq(V[1], V[0]) > limit ||
      screen_length_sq(V[2], V[1]) > limit) {
    zb_subdivide(ctx, V[0], V[1], V[2], &split);
  } else {
    dispatch(ctx, &V[0], &V[1], &V[2]);
  }
}

// Filled faces skip lighting and subdivision; zb_span_flat projects the corners itself.
void draw_clipped(ZBcontext* ctx, const Corners& t) {
  if (ctx->fill_only)
    zb_span_flat(ctx, t.p[0], t.p[1], t.p[2]);
  else
    zb_triangle(ctx, t);
}

// Works from the last plane down to plane 0. t is a copy, reshaped in place as planes cut it,
// while a second piece is sent through the remaining planes by recursion.
void zb_clip_triangle(ZBcontext* ctx, int planes, Corners t) {
  for (int i = planes - 1; i >= 0; --i) {
    const float* point = ctx->clip_point[i];
    const float* normal = ctx->clip_normal[i];
    float d[3];
    int outside = 0;
    for (int k = 0; k < 3; ++k) {
      d[k] = (t.p[k][0] - point[0]) * normal[0] + (t.p[k][1] - point[1]) * normal[1] +
             (t.p[k][2] - point[2]) * normal[2];
      // A corner exactly on the plane counts as inside; the negated test also puts a NaN distance
      // outside.
      if (!(d[k] >= 0.0f)) ++outside;
    }
    if (outside == 0) continue;
    if (outside == 3) return;
    int o = 0;
    for (int k = 0; k < 3; ++k) {
      const bool out = !(d[k] >= 0.0f);
      // Picks the corner that is alone on its side: the one outside when one is out, the one
      // inside when two are.
      if ((outside == 1) == out) o = k;
    }
    const int a = (o + 1) % 3, b = (o + 2) % 3;
    // o and a lie on different sides, so the divisor is not zero. With d[o] = 3 and d[a] = -1, ta
    // is 0.75, and 0.75 x -1 + 0.25 x 3 = 0 lands on the plane.
    const float ta = d[o] / (d[o] - d[a]);
    const float tb = d[o] / (d[o] - d[b]);
    float Ap[3], Bp[3], An[3] = {}, Bn[3] = {};
    blend3(Ap, t.p[a], t.p[o], ta);
    blend3(Bp, t.p[b], t.p[o], tb);
    if (t.has_normals) {
      blend3(An, t.n[a], t.n[o], ta);
      blend3(Bn, t.n[b], t.n[o], tb);
    }
    const float Au = ta * t.u[a] + (1.0f - ta) * t.u[o], Av = ta * t.v[a] + (1.0f - ta) * t.v[o];
    const float Bu = tb * t.u[b] + (1.0f - tb) * t.u[o], Bv = tb * t.v[b] + (1.0f - tb) * t.v[o];
    auto set = [&](Corners& c, int k, const float* p, const float* n, float u, float v) {
      memcpy(c.p[k], p, sizeof(c.p[k]));
      memcpy(c.n[k], n, sizeof(c.n[k]));
      c.u[k] = u;
      c.v[k] = v;
    };
    // Only o is inside, so a and b are pulled back to the plane and one triangle remains.
    if (outside == 2) {
      set(t, a, Ap, An, Au, Av);
      set(t, b, Bp, Bn, Bu, Bv);
      continue;
    }
    // With o cut off, four corners remain: A, a, b, B. They split into A, b, B here and A, a, b
    // below. Both are built from the old t, so t is replaced last.
    Corners extra = t;
    set(extra, 0, Ap, An, Au, Av);
    set(extra, 1, t.p[b], t.n[b], t.u[b], t.v[b]);
    set(extra, 2, Bp, Bn, Bu, Bv);
    // Passing i as the count leaves planes i - 1 to 0 for this piece, the same ones the loop has
    // still to apply to t.
    if (i > 0)
      zb_clip_triangle(ctx, i, extra);
    else
      draw_clipped(ctx, extra);
    Corners rest = t;
    set(rest, 0, Ap, An, Au, Av);
    set(rest, 1, t.p[a], t.n[a], t.u[a], t.v[a]);
    set(rest, 2, t.p[b], t.n[b], t.u[b], t.v[b]);
    t = rest;
  }
  draw_clipped(ctx, t);
}

void start_clip(ZBcontext* ctx, Corners& t) {
  // Transparent faces wait for the layer passes.
  if (ctx->transparency && !ctx->znext) return;
  // One non-finite coordinate drops the triangle before any plane distance is computed from it.
  for (auto& p : t.p)
    if (!finite3(p)) return;
  zb_clip_triangle(ctx, ctx->clip_count, t);
}

// A copy of a normal made unit length; a zero (or non-finite) normal stays zero.
void unit_normal(float out[3], const float* n) {
  const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (len > 0.0f && std::isfinite(len)) {
    for (int i = 0; i < 3; ++i) out[i] = n[i] / len;
  } else {
    out[0] = out[1] = out[2] = 0.0f;
  }
}

// n points give n - 2 triangles, and fewer than three give none. With per_vertex false, normals is
// a single vector copied at the length given; otherwise it holds one per point and each is made
// unit length.
void strip(ZBcontext* ctx, int n, const float* points, const float* normals, bool per_vertex,
           const float* u, const float* v) {
  for (int k = 0; k + 2 < n; ++k) {
    Corners t;
    t.has_normals = normals && !ctx->fill_only;
    t.has_uv = u && v;
    for (int j = 0; j < 3; ++j) {
      memcpy(t.p[j], points + 3 * (k + j), sizeof(t.p[j]));
      if (t.has_normals) {
        if (per_vertex)
          unit_normal(t.n[j], normals + 3 * (k + j));
        else
          memcpy(t.n[j], normals, sizeof(t.n[j]));
      } else {
        t.n[j][0] = t.n[j][1] = t.n[j][2] = 0.0f;
      }
      t.u[j] = t.has_uv ? u[k + j] : 0.0f;
      t.v[j] = t.has_uv ? v[k + j] : 0.0f;
    }
    start_clip(ctx, t);
  }
}

}  // namespace

void zb_strip(ZBcontext* ctx, int n, const float* points, const float normal[3]) {
  strip(ctx, n, points, normal, false, nullptr, nullptr);
}

void zb_strip_normals(ZBcontext* ctx, int n, const float* points, const float* normals) {
  strip(ctx, n, points, normals, true, nullptr, nullptr);
}

// u and v are in texels, one value per point, as zb_textured_triangle computes them.
void zb_strip_uv(ZBcontext* ctx, int n, const float* points, const float* normals, const float* u,
                 const float* v) {
  strip(ctx, n, points, normals, true, u, v);
}
