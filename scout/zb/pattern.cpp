// Pattern images of the drawing layer: loading and caching pattern files, the pattern
// transform, pattern coordinates of textured polygons (from a u-v plane or by vertex
// number) and the textured triangles handed to the pipeline.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "rqx/rqx.h"
#include "scout/zb/zb_int.h"
#include "view/view.h"

namespace {

constexpr float kDegrees = 0.017453292f;
constexpr int kMaxPatternSide = 65535;  // sizes are kept in 16 bits

// The pattern cache: every image loaded, the most recent first; kept for the program's life.
struct Cache {
  // The list owns its records and their buffers, which come from calloc, malloc and strdup and so
  // go back through free. Texture records leave the green and blue planes null, which free
  // accepts.
  ZBpattern_record* head = nullptr;
  ~Cache() {
    while (head) {
      ZBpattern_record* next = head->next;
      free(head->pixels);
      free(head->green_plane);
      free(head->blue_plane);
      free(head->name);
      free(head);
      head = next;
    }
  }
};
Cache cache;

// Texture-mapping state of the polygon being decomposed.
struct UvPlane {
  bool given = false;
  float origin[3] = {};
  float u_dir[3] = {}, v_dir[3] = {};
  float u_base = 0, v_base = 0;
};
// Set by zb_set_uv_plane and read by zb_textured_receiver; it stays in force until the next set,
// so it has to be renewed for each polygon.
UvPlane uv_state;

// Closes the file on whichever return the loaders take, so their early exits need no clean-up of
// the handle.
struct FileCloser {
  GFILE* f;
  ~FileCloser() {
    if (f) rqx_close(f);
  }
};

// A failed read gives -1. The loaders then reject a width or height through their w <= 0 and h <=
// 0 tests, and treat an unreadable standard field as not 0.
int32_t header(GFILE* f, int id) {
  int32_t v = 0;
  if (rqx_get_hdr_data(f, id, &v) != 0) return -1;
  return v;
}

// The pattern file by its name, or else by the part after the last '/' or '\'.
GFILE* open_pattern(const char* file_name) {
  GFILE* f = rqx_open_r(file_name);
  if (!f) {
    const char* base = file_name;
    for (const char* p = file_name; *p; ++p)
      if (*p == '/' || *p == '\\') base = p + 1;
    // The second try is made only when the name had a directory part; otherwise it would repeat
    // the first.
    if (base != file_name) f = rqx_open_r(base);
  }
  return f;
}

// Builds a record with one byte plane per channel, or returns null with nothing left allocated.
// The record is not yet in the cache; ZBpattern links it in.
ZBpattern_record* load(const char* file_name) {
  GFILE* f = open_pattern(file_name);
  if (!f) return nullptr;
  FileCloser closer{f};
  const int32_t w = header(f, RQX_HDR_WIDTH), h = header(f, RQX_HDR_HEIGHT);
  // Sizes beyond the record's 16-bit fields, or images beyond the budget, are not taken.
  if (w <= 0 || h <= 0 || w > kMaxPatternSide || h > kMaxPatternSide) return nullptr;
  // Counted in 64 bits, since 65535 x 65535 x 3 is about 12.9 thousand million and would overflow
  // an int.
  const int64_t bytes = int64_t(w) * int64_t(h) * 3;
  if (bytes > ZB_PATTERN_BUDGET) return nullptr;
  const size_t n = size_t(w) * size_t(h);
  // Zeroed memory makes each pointer null until its allocation succeeds, so the failure path below
  // can free the whole set without knowing how far it got.
  ZBpattern_record* P = (ZBpattern_record*)calloc(1, sizeof(ZBpattern_record));
  if (!P) return nullptr;
  P->pixels = (uint8_t*)malloc(n);
  P->green_plane = (uint8_t*)malloc(n);
  P->blue_plane = (uint8_t*)malloc(n);
  P->name = strdup(file_name);
  bool ok = P->pixels && P->green_plane && P->blue_plane && P->name;
  for (int32_t y = 0; ok && y < h; ++y) {
    const size_t at = size_t(y) * size_t(w);
    ok = rqx_get_rgb_line(f, P->pixels + at, P->green_plane + at, P->blue_plane + at) == 0;
  }
  if (!ok) {
    free(P->pixels);
    free(P->green_plane);
    free(P->blue_plane);
    free(P->name);
    free(P);
    return nullptr;
  }
  P->width = uint16_t(w);
  P->height = uint16_t(h);
  // A standard field of 0 means the header carries the transparent colour in its application
  // values. For other files the first pixel of the first line serves instead.
  if (header(f, RQX_HDR_STANDARD) == 0) {
    P->trans_red = uint8_t(header(f, RQX_HDR_APP_VALUE1));
    P->trans_green = uint8_t(header(f, RQX_HDR_APP_VALUE2));
    P->trans_blue = uint8_t(header(f, RQX_HDR_APP_VALUE3));
  } else {
    P->trans_red = P->pixels[0];
    P->trans_green = P->green_plane[0];
    P->trans_blue = P->blue_plane[0];
  }
  return P;
}

// A pattern image as an OpenGL texture: per axis the smallest power of two not below the
// image's side, at most `largest`; RGBA texels mixing the image with the current colour
// in the square-root encoding of the back end; alpha 0 on the transparent colour when
// that is in use.
ZBpattern_record* load_texture(const char* file_name, int largest, int32_t colour, float weight,
                               bool transparent) {
  if (largest <= 0) return nullptr;
  GFILE* f = open_pattern(file_name);
  if (!f) return nullptr;
  FileCloser closer{f};
  const int32_t w = header(f, RQX_HDR_WIDTH), h = header(f, RQX_HDR_HEIGHT);
  if (w <= 0 || h <= 0 || w > kMaxPatternSide || h > kMaxPatternSide) return nullptr;
  // With largest at 1024 a side of 300 becomes 512; with largest at 256 the doubling stops at 256
  // and the image shrinks.
  auto side = [largest](int32_t n) {
    int s = 1;
    while (s < n && s < largest) s *= 2;
    return s;
  };
  const int tw = side(w), th = side(h);
  uint8_t trans[3] = {0, 0, 0};
  const bool own_format = header(f, RQX_HDR_STANDARD) == 0;
  if (own_format) {
    trans[0] = uint8_t(header(f, RQX_HDR_APP_VALUE1));
    trans[1] = uint8_t(header(f, RQX_HDR_APP_VALUE2));
    trans[2] = uint8_t(header(f, RQX_HDR_APP_VALUE3));
  }
  // Transparency is decided by an exact colour match further down. Smoothing while resizing would
  // mix the transparent colour with its neighbours and lose the match, so it is switched off
  // before the resize is set up.
  if (transparent) {
    int32_t off = 0;
    rqx_set_hdr_data(f, RQX_HDR_SMOOTHING, &off);
  }
  if ((tw != w || th != h) && rqx_squetch_rgb_line(f, tw, th) != 0) return nullptr;
  const size_t n = size_t(tw) * size_t(th);
  ZBpattern_record* P = (ZBpattern_record*)calloc(1, sizeof(ZBpattern_record));
  if (!P) return nullptr;
  // The texels are interleaved as four bytes in pixels alone, unlike the three planes that load
  // makes.
  P->pixels = (uint8_t*)malloc(4 * n);
  P->name = strdup(file_name);
  std::vector<uint8_t> line;
  bool ok = P->pixels && P->name;
  if (ok) {
    // Caught here so that a failed resize takes the same clean-up as the other failures and the
    // record is not leaked.
    try {
      line.resize(3 * size_t(tw));
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  const uint8_t k[3] = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)};
  for (int y = 0; ok && y < th; ++y) {
    // One buffer holds the three channel lines end to end, which is why it is 3 x tw long.
    uint8_t* r = line.data();
    uint8_t* g = r + tw;
    uint8_t* b = g + tw;
    ok = rqx_get_rgb_line(f, r, g, b) == 0;
    if (!ok) break;
    // Taken after the resize, so it is compared with texels that went through the same steps.
    if (y == 0 && !own_format) {
      trans[0] = r[0];
      trans[1] = g[0];
      trans[2] = b[0];
    }
    uint8_t* out = P->pixels + 4 * size_t(y) * size_t(tw);
    for (int x = 0; x < tw; ++x) {
      const uint8_t c[3] = {r[x], g[x], b[x]};
      // At weight 1 a channel value of 64 is stored as floor(sqrt(255 x 64)) = 127. The
      // transparency test below uses the value from before this encoding.
      for (int i = 0; i < 3; ++i)
        out[4 * x + i] = uint8_t(std::min(255.0f, std::floor(std::sqrt(
                                     (1.0f - weight) * 255.0f * float(k[i]) +
                                     weight * 255.0f * float(c[i])))));
      const bool clear = transparent && c[0] == trans[0] && c[1] == trans[1] && c[2] == trans[2];
      out[4 * x + 3] = clear ? 0 : 255;
    }
  }
  if (!ok) {
    free(P->pixels);
    free(P->name);
    free(P);
    return nullptr;
  }
  P->width = uint16_t(tw);
  P->height = uint16_t(th);
  P->trans_red = trans[0];
  P->trans_green = trans[1];
  P->trans_blue = trans[2];
  return P;
}

float pattern_dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

void ZBpattern(ZBcontext* ctx, const char* file_name, float u_offset, float v_offset, float angle,
               float u_scale, float v_scale, float weight, int mirror, int transparent,
               int in_units) {
  // Cleared first, so an empty name or a failed load leaves the context drawing without a pattern.
  ctx->pattern = nullptr;
  if (!file_name || !*file_name) return;
  const bool gl = ctx->zbtype == ZB_OPENGL;
  ZBpattern_record* P = nullptr;
  // A texture has the weight, colour and transparency worked into its texels, so those must match
  // too. A software image is matched by name alone, as its converters apply them while drawing.
  for (ZBpattern_record* r = cache.head; r; r = r->next) {
    if (bool(r->flags & ZB_PAT_OPENGL) != gl || strcmp(r->name, file_name) != 0) continue;
    if (gl && (r->weight != weight || r->colour != ctx->colour ||
               bool(r->flags & ZB_PAT_TRANSPARENT) != bool(transparent)))
      continue;
    P = r;
    break;
  }
  if (!P) {
    P = gl ? load_texture(file_name, zb_gl_largest_texture(), ctx->colour, weight, transparent)
           : load(file_name);
    if (!P) return;
    P->next = cache.head;
    cache.head = P;
  }
  // Rewritten on a cache hit as well, since the same software image may now be wanted with other
  // settings.
  P->flags = uint8_t((transparent ? ZB_PAT_TRANSPARENT : 0) | (in_units ? ZB_PAT_IN_UNITS : 0) |
                     (gl ? ZB_PAT_OPENGL : 0));
  if (ctx->tess) {
    ViewSetTexture(ctx->tess, short(ctx->enabled));
    if (ctx->enabled) {
      const double d = in_units ? 1.0 : 0.0;
      ViewSetTextureDimensions(ctx->tess, d, d);
    }
  }
  P->u_offset = u_offset;
  P->v_offset = v_offset;
  P->weight = weight;
  P->colour = ctx->colour;
  // The matrix takes surface coordinates back to pattern coordinates, hence the division by the
  // scales. At angle 0 and scale 2, m_uu is 0.5, so u = 2 is one pattern width. A zero u scale
  // counts as 1 and a zero v scale follows u.
  const float theta = angle * kDegrees;
  const float su = u_scale == 0.0f ? 1.0f : u_scale;
  const float sv = v_scale == 0.0f ? su : v_scale;
  P->m_uu = std::cos(theta) / su;
  P->m_uv = -std::sin(theta) / sv;
  P->m_vu = std::sin(theta) / su;
  P->m_vv = std::cos(theta) / sv;
  if (mirror) {
    P->m_uv = -P->m_uv;
    P->m_vv = -P->m_vv;
  }
  ctx->pattern = P;
  if (gl) zb_gl_pattern(ctx);
}

// plane holds eight floats: the u direction, the v direction, then the two base values. Null
// selects coordinates by vertex number, and the old directions are left unused.
void zb_set_uv_plane(const float origin[3], const float* plane) {
  uv_state.given = plane != nullptr;
  memcpy(uv_state.origin, origin, sizeof(uv_state.origin));
  if (plane) {
    memcpy(uv_state.u_dir, plane, 3 * sizeof(float));
    memcpy(uv_state.v_dir, plane + 3, 3 * sizeof(float));
    uv_state.u_base = plane[6];
    uv_state.v_base = plane[7];
  }
}

// Walks the points as a triangle strip, keeping the last three in a window and sending a triangle
// from the third point on. It gives up part way through when events are pending.
void zb_textured_receiver(ZBcontext* ctx, int n, const float* points, const float normal[3]) {
  float p[9], nr[9], u[3], v[3];
  for (int k = 0; k < n; ++k) {
    if (zb_events_pending()) return;
    float uk, vk;
    if (uv_state.given) {
      float d[3];
      for (int i = 0; i < 3; ++i) d[i] = points[3 * k + i] - uv_state.origin[i];
      uk = pattern_dot3(d, uv_state.u_dir) - uv_state.u_base;
      vk = 1.0f - (pattern_dot3(d, uv_state.v_dir) - uv_state.v_base);
    } else {
      // Vertices 0 to 3 get (0,1), (1,1), (0,0) and (1,0), which covers the pattern once over a
      // four-point strip.
      uk = float(k & 1);
      vk = (k & 2) == 0 ? 1.0f : 0.0f;
    }
    // Slide the three-vertex window.
    if (k >= 3) {
      // Source and target overlap by one vertex, so memmove is needed rather than memcpy.
      memmove(p, p + 3, 6 * sizeof(float));
      memmove(nr, nr + 3, 6 * sizeof(float));
      u[0] = u[1];
      u[1] = u[2];
      v[0] = v[1];
      v[1] = v[2];
    }
    const int slot = k < 3 ? k : 2;
    memcpy(p + 3 * slot, points + 3 * k, 3 * sizeof(float));
    memcpy(nr + 3 * slot, normal, 3 * sizeof(float));
    u[slot] = uk;
    v[slot] = vk;
    if (k >= 2) {
      zb_textured_triangle(ctx, p, nr, u, v);
      ZBprogress(ctx);
    }
  }
}

void zb_textured_triangle(ZBcontext* ctx, const float* points, const float* normals, const float* u,
                          const float* v) {
  const ZBpattern_record* P = ctx->pattern;
  if (!P || (ctx->zbtype != ZB_SOFTWARE && ctx->zbtype != ZB_OPENGL)) return;
  float tu[3], tv[3];
  for (int i = 0; i < 3; ++i) {
    // Multiplying by the image size turns pattern widths into texels: 0.25 on a 256 wide image
    // gives 64. zb_strip_uv passes these on unwrapped, and the converters wrap them per pixel.
    tu[i] = (P->m_uv * v[i] + P->m_uu * u[i] - P->u_offset) * float(P->width);
    tv[i] = (P->m_vv * v[i] + P->m_vu * u[i] - P->v_offset) * float(P->height);
  }
  zb_strip_uv(ctx, 3, points, normals, tu, tv);
}
