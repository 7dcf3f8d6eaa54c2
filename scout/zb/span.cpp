// The five scan converters of the software z-buffer. All share one scheme: a plane
// equation per interpolated quantity, two half-triangles split at the middle corner, and
// an inclusive pixel rule (a pixel whose integer position lies inside the triangle or on
// its border is covered); they differ in what they interpolate and how a pixel is
// written. Every conversion to an integer truncates towards zero.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "scout/zb/zb_int.h"

namespace {

constexpr float kFlatRows = 0.01f;
// Floats beyond this are clamped before they become integers: every index is cut to the
// buffer afterwards, so only the sign and "far outside" matter.
constexpr float kIntLimit = 1.0e9f;

int itrunc(float f) {
  if (!(f > -kIntLimit)) return -int(kIntLimit);
  if (f > kIntLimit) return int(kIntLimit);
  return int(f);
}
int iceil(float f) {
  const int t = itrunc(f);
  return float(t) < f ? t + 1 : t;
}
// The low byte of trunc(f), or 0 for a value no integer holds.
uint8_t low_byte(float f) {
  if (!(f > -2147483520.0f && f < 2147483520.0f)) return 0;
  return uint8_t(int32_t(f));
}
int64_t trunc64(float f) {
  if (!(f > -9.0e18f && f < 9.0e18f)) return 0;
  return int64_t(f);
}

// Up to ten interpolated quantities: the depth value first.
constexpr int kMaxAttrs = 10;
struct Corner {
  float x, y;
  float a[kMaxAttrs];
};

// Clamps a lit colour to 255 in its largest channel, keeping the hue.
void clamp_colour(float c[3]) {
  const float m = std::max(c[0], std::max(c[1], c[2]));
  if (m > 255.0f) {
    const float k = 255.0f / m;
    for (int i = 0; i < 3; ++i) c[i] *= k;
  }
}

void widen_dirty(ZBcontext* ctx, int c0, int c1, int r) {
  if (c0 < ctx->dirty_x0) ctx->dirty_x0 = int16_t(c0);
  if (c1 > ctx->dirty_x1) ctx->dirty_x1 = int16_t(c1);
  if (r < ctx->dirty_y0) ctx->dirty_y0 = int16_t(r);
  if (r > ctx->dirty_y1) ctx->dirty_y1 = int16_t(r);
}

// Runs the common scan conversion; pixel(index, attrs) writes one pixel and returns true
// when it counts as written. attrs is updated in place along the row (the pixel function
// may change it). pattern_left selects the column rule of the opaque pattern converter.
template <int N, typename Pixel>
void scan(ZBcontext* ctx, const Corner (&in)[3], bool pattern_left, Pixel pixel) {
  const int width = ctx->width, height = ctx->height;
  if (!zb_buffers_ready(ctx)) return;
  const Corner &c0 = in[0], &c1 = in[1], &c2 = in[2];
  const float dx1 = c1.x - c0.x, dy1 = c1.y - c0.y;
  const float dx2 = c2.x - c1.x, dy2 = c2.y - c1.y;
  const float D = dy2 * dx1 - dx2 * dy1;
  if (D == 0.0f || !std::isfinite(D)) return;
  const float inv = 1.0f / D;
  float ddx[N], ddy[N];
  for (int k = 0; k < N; ++k) {
    const float dA1 = c1.a[k] - c0.a[k], dA2 = c2.a[k] - c1.a[k];
    ddx[k] = (dy2 * dA1 - dy1 * dA2) * inv;
    ddy[k] = (dA2 * dx1 - dx2 * dA1) * inv;
  }
  // Stable sort by row.
  const Corner* s[3] = {&c0, &c1, &c2};
  for (int i = 1; i < 3; ++i)
    for (int j = i; j > 0 && s[j]->y < s[j - 1]->y; --j) std::swap(s[j], s[j - 1]);
  const Corner &T = *s[0], &M = *s[1], &B = *s[2];
  if (B.y == T.y) return;
  const float xlong = T.x + (B.x - T.x) * (M.y - T.y) / (B.y - T.y);
  float XL, XR;
  if (xlong <= M.x) {
    XL = xlong;
    XR = M.x;
  } else {
    XL = M.x;
    XR = xlong;
  }
  float ref[N];
  for (int k = 0; k < N; ++k) ref[k] = T.a[k] + ddy[k] * (M.y - T.y) + ddx[k] * (XL - T.x);

  auto row = [&](int r, float ls, float rs) {
    const float dy = float(r) - M.y;
    const float xl = XL + ls * dy;
    const float xr = XR + rs * dy;
    int first;
    if (pattern_left) {
      first = (width - 1) - itrunc(float(width - 1) - xl);
      first = std::max(first, 0);
    } else {
      first = std::max(iceil(xl), 0);
    }
    const int last = std::min(itrunc(xr), width - 1);
    if (last < first) return;
    float a[N];
    for (int k = 0; k < N; ++k) a[k] = ref[k] + ddy[k] * dy + ddx[k] * (float(first) - XL);
    bool written = false;
    size_t at = size_t(r) * size_t(width) + size_t(first);
    for (int c = first; c <= last; ++c, ++at) {
      if (pixel(at, a)) written = true;
      for (int k = 0; k < N; ++k) a[k] += ddx[k];
    }
    if (written) widen_dirty(ctx, first, last, r);
  };

  // Upper half, from the middle row up.
  {
    float ls = 0.0f, rs = 0.0f;
    if (!(M.y - T.y < kFlatRows)) {
      ls = (T.x - XL) / (T.y - M.y);
      rs = (T.x - XR) / (T.y - M.y);
    }
    const int top = std::max(iceil(T.y), 0);
    for (int r = std::min(itrunc(M.y), height - 1); r >= top; --r) row(r, ls, rs);
  }
  // Lower half.
  {
    float ls = 0.0f, rs = 0.0f;
    if (!(B.y - M.y < kFlatRows)) {
      ls = (B.x - XL) / (B.y - M.y);
      rs = (B.x - XR) / (B.y - M.y);
    }
    const int bottom = std::min(itrunc(B.y), height - 1);
    for (int r = std::max(iceil(M.y), 0); r <= bottom; ++r) row(r, ls, rs);
  }
}

void corner_colour(const zb_vertex* v, float c[3]) {
  for (int i = 0; i < 3; ++i) c[i] = v->diffuse[i] + v->specular[i];
  clamp_colour(c);
}

// Scales three channel values so that the largest is 255 when it is above, in integers.
void clamp_ints(int64_t c[3]) {
  const int64_t m = std::max(c[0], std::max(c[1], c[2]));
  if (m > 255)
    for (int i = 0; i < 3; ++i) c[i] = (c[i] * 255) / m;
}

void store(ZBcontext* ctx, size_t at, const int64_t c[3]) {
  ctx->red[at] = uint8_t(c[0]);
  ctx->green[at] = uint8_t(c[1]);
  ctx->blue[at] = uint8_t(c[2]);
}

// The next-layer bookkeeping of a transparent pixel in front of the current layer.
void pend_layer(ZBcontext* ctx, size_t at, float z) {
  if (ctx->zbuf[at] < z) {
    ctx->layer_pending = 1;
    if (ctx->znext && ctx->znext[at] > z) ctx->znext[at] = z;
  }
}

const uint8_t* material(const ZBcontext* ctx, uint8_t out[3]) {
  out[0] = ctx->colour_red;
  out[1] = ctx->colour_green;
  out[2] = ctx->colour_blue;
  return out;
}

}  // namespace

int zb_wrap_opaque(float fraction, int size) {
  int i = itrunc(float(size) * fraction);
  if (i < 0) i += size;
  // Rounding of size x fraction can reach size itself.
  return std::clamp(i, 0, size - 1);
}

int zb_wrap_layer(float texels, int size) {
  int i = itrunc(texels);
  if (i >= size) i %= size;
  if (i < 0) {
    i = -i;
    if (i >= size) i %= size;
    i = size - i - 1;
  }
  return std::clamp(i, 0, size - 1);
}

void zb_span_smooth(ZBcontext* ctx, const zb_vertex* a, const zb_vertex* b, const zb_vertex* c) {
  if (ctx->zbtype == ZB_OPENGL) {
    zb_gl_triangle(ctx, a, b, c);
    return;
  }
  Corner in[3];
  const zb_vertex* v[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    in[i].x = v[i]->sx;
    in[i].y = v[i]->sy;
    in[i].a[0] = v[i]->sz;
    corner_colour(v[i], in[i].a + 1);
  }
  float* zbuf = ctx->zbuf;
  scan<4>(ctx, in, false, [&](size_t at, float* q) {
    if (!(zbuf[at] < q[0])) return false;
    zbuf[at] = q[0];
    ctx->red[at] = low_byte(q[1]);
    ctx->green[at] = low_byte(q[2]);
    ctx->blue[at] = low_byte(q[3]);
    return true;
  });
}

void zb_span_flat(ZBcontext* ctx, const float* p0, const float* p1, const float* p2) {
  if (ctx->zbtype == ZB_OPENGL) return;
  Corner in[3];
  const float* p[3] = {p0, p1, p2};
  for (int i = 0; i < 3; ++i) {
    zb_vertex v;
    zb_project(ctx, p[i], &v);
    if (!std::isfinite(v.sx) || !std::isfinite(v.sy) || !std::isfinite(v.sz)) return;
    in[i].x = v.sx;
    in[i].y = v.sy;
    in[i].a[0] = v.sz;
  }
  float* zbuf = ctx->zbuf;
  const uint8_t r = ctx->colour_red, g = ctx->colour_green, bl = ctx->colour_blue;
  scan<1>(ctx, in, false, [&](size_t at, float* q) {
    if (!(zbuf[at] < q[0])) return false;
    zbuf[at] = q[0];
    ctx->red[at] = r;
    ctx->green[at] = g;
    ctx->blue[at] = bl;
    return true;
  });
}

void zb_span_layer(ZBcontext* ctx, const zb_vertex* a, const zb_vertex* b, const zb_vertex* c) {
  if (ctx->zbtype == ZB_OPENGL) {
    zb_gl_triangle(ctx, a, b, c);
    return;
  }
  Corner in[3];
  const zb_vertex* v[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    in[i].x = v[i]->sx;
    in[i].y = v[i]->sy;
    in[i].a[0] = v[i]->sz;
    corner_colour(v[i], in[i].a + 1);
  }
  uint8_t k[3];
  material(ctx, k);
  float f[3];
  for (int i = 0; i < 3; ++i) f[i] = zb_intensity[ctx->transparency] * zb_intensity[k[i]];
  scan<4>(ctx, in, false, [&](size_t at, float* q) {
    if (q[0] == ctx->zbuf[at]) {
      const uint8_t old[3] = {ctx->red[at], ctx->green[at], ctx->blue[at]};
      int64_t n[3];
      for (int i = 0; i < 3; ++i) n[i] = trunc64(float(old[i]) * f[i] + q[1 + i]);
      clamp_ints(n);
      store(ctx, at, n);
      return true;
    }
    pend_layer(ctx, at, q[0]);
    return false;
  });
}

void zb_span_pattern(ZBcontext* ctx, const zb_vertex* a, const zb_vertex* b, const zb_vertex* c) {
  if (ctx->zbtype == ZB_OPENGL) {
    zb_gl_triangle_uv(ctx, a, b, c);
    return;
  }
  const ZBpattern_record* P = ctx->pattern;
  if (!P || P->width == 0 || P->height == 0 || !P->pixels) return;
  const int W = P->width, H = P->height;
  // Attributes: z, u, v, three diffuse factors, three specular values.
  Corner in[3];
  const zb_vertex* v[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    in[i].x = v[i]->sx;
    in[i].y = v[i]->sy;
    in[i].a[0] = v[i]->sz;
    in[i].a[1] = v[i]->u / float(W);
    in[i].a[2] = v[i]->v / float(H);
    for (int j = 0; j < 3; ++j) {
      in[i].a[3 + j] = v[i]->diffuse[j] / 255.0f;
      in[i].a[6 + j] = v[i]->specular[j];
    }
  }
  uint8_t k[3];
  material(ctx, k);
  float m[3];
  for (int i = 0; i < 3; ++i) m[i] = (1.0f - P->weight) * float(k[i]);
  const bool keyed = P->flags & ZB_PAT_TRANSPARENT;
  scan<9>(ctx, in, true, [&](size_t at, float* q) {
    if (!(ctx->zbuf[at] < q[0])) return false;
    const float fu = q[1] - std::trunc(q[1]);
    const float fv = q[2] - std::trunc(q[2]);
    if (!std::isfinite(fu) || !std::isfinite(fv)) return false;
    q[1] = fu;
    q[2] = fv;
    const size_t texel = size_t(zb_wrap_opaque(fv, H)) * size_t(W) + size_t(zb_wrap_opaque(fu, W));
    const uint8_t t[3] = {P->pixels[texel], P->green_plane[texel], P->blue_plane[texel]};
    if (keyed && t[0] == P->trans_red && t[1] == P->trans_green && t[2] == P->trans_blue)
      return false;
    int64_t out[3];
    for (int i = 0; i < 3; ++i) {
      const float C = float(trunc64(float(trunc64(float(t[i]) * P->weight)) + m[i]));
      out[i] = trunc64(float(trunc64(C * q[3 + i])) + q[6 + i]);
    }
    clamp_ints(out);
    ctx->zbuf[at] = q[0];
    store(ctx, at, out);
    return true;
  });
}

void zb_span_pattern_layer(ZBcontext* ctx, const zb_vertex* a, const zb_vertex* b,
                           const zb_vertex* c) {
  if (ctx->zbtype == ZB_OPENGL) {
    zb_gl_triangle_uv(ctx, a, b, c);
    return;
  }
  const ZBpattern_record* P = ctx->pattern;
  if (!P || P->width == 0 || P->height == 0 || !P->pixels) return;
  const int W = P->width, H = P->height;
  Corner in[3];
  const zb_vertex* v[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    in[i].x = v[i]->sx;
    in[i].y = v[i]->sy;
    in[i].a[0] = v[i]->sz;
    in[i].a[1] = v[i]->u;
    in[i].a[2] = v[i]->v;
    for (int j = 0; j < 3; ++j) {
      in[i].a[3 + j] = v[i]->diffuse[j] / 255.0f;
      in[i].a[6 + j] = v[i]->specular[j];
    }
  }
  uint8_t k[3];
  material(ctx, k);
  float m[3];
  for (int i = 0; i < 3; ++i) m[i] = (1.0f - P->weight) * float(k[i]);
  const float kt = zb_intensity[ctx->transparency] / 255.0f;
  const bool keyed = P->flags & ZB_PAT_TRANSPARENT;
  scan<9>(ctx, in, false, [&](size_t at, float* q) {
    if (q[0] == ctx->zbuf[at]) {
      const size_t texel = size_t(zb_wrap_layer(q[2], H)) * size_t(W) + size_t(zb_wrap_layer(q[1], W));
      const uint8_t t[3] = {P->pixels[texel], P->green_plane[texel], P->blue_plane[texel]};
      if (keyed && t[0] == P->trans_red && t[1] == P->trans_green && t[2] == P->trans_blue)
        return false;
      const uint8_t old[3] = {ctx->red[at], ctx->green[at], ctx->blue[at]};
      int64_t out[3];
      for (int i = 0; i < 3; ++i) {
        const float C = float(trunc64(float(trunc64(float(t[i]) * P->weight)) + m[i]));
        out[i] = trunc64((float(old[i]) * kt + q[3 + i]) * C + q[6 + i]);
      }
      clamp_ints(out);
      store(ctx, at, out);
      return true;
    }
    pend_layer(ctx, at, q[0]);
    return false;
  });
}
