// Drawing contexts of the drawing layer: their life cycle, projection and clip planes,
// shading state, buffers, the changed rectangle and its copy to the window, read-back,
// and the hook-up of each context's tessellation context.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qzprintf/qzprintf.h"
#include "scout/zb/zb_int.h"
#include "view/view.h"

namespace {

// Keeps the drawing contexts in a linked list and routes their operations by zbtype to memory
// buffers, OpenGL or the window. ZBview comes first, as the buffers take their size from it.
// ZBenable then empties the buffers, resets light and fog and starts shaded output, so ZBlighting
// and ZBfog come after it, and ZBproperties after ZBlighting, whose values it multiplies in.
// Software drawing gathers in memory until ZBflush copies the changed rectangle to the window;
// ZBdisable returns to line output.
constexpr int kWarning = 2;
constexpr int kTessBufferFloats = 1024;
constexpr float kByteToIntensity = 0.003921569f;
constexpr int kFlushSeconds = 2;
// Buffer sizes are kept in 16-bit fields.
constexpr int kMaxBufferSide = 32767;
constexpr int kArcMaxSegments = 100;
constexpr float kTwoOverPi = 0.63661975f;

// The library's own state: the context list, the intensity table, the default pixel and
// the time of the last progressive flush.
struct Library {
  // Owns the contexts through their next links; ZBcreate puts new ones at the front.
  ZBcontext* head = nullptr;
  float intensity[256] = {};
  bool table_filled = false;
  uint32_t default_pixel = 0;
  // Shared by the contexts, so a progressive flush of one also delays the next flush of another.
  long long last_flush = 0;
};
Library library;

long long now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void unknown(const char* operation, const ZBcontext* ctx) {
  qz_printf(kWarning, "%s: unknown zbtype %d\n", operation, ctx->zbtype);
}

// Nulling the pointers makes a repeated call harmless, which ZBdelete relies on for software
// contexts. The second depth buffer is not touched here.
void free_buffers(ZBcontext* ctx) {
  free(ctx->zbuf);
  free(ctx->red);
  free(ctx->green);
  free(ctx->blue);
  ctx->zbuf = nullptr;
  ctx->red = ctx->green = ctx->blue = nullptr;
}

// Empty is written as an inverted rectangle, x0 = width against x1 = 0, which the x0 <= x1 test in
// ZBflush rejects.
void set_dirty_empty(ZBcontext* ctx) {
  ctx->dirty_x0 = (int16_t)ctx->width;
  ctx->dirty_y0 = (int16_t)ctx->height;
  ctx->dirty_x1 = 0;
  ctx->dirty_y1 = 0;
}

void fill_depth(float* buffer, size_t count, float value) { std::fill(buffer, buffer + count, value); }

size_t pixel_count(const ZBcontext* ctx) { return size_t(ctx->width) * size_t(ctx->height); }

// Empties the image planes and the depth buffer (making them for the current size first).
void clear_buffers(ZBcontext* ctx) {
  // ZBzbufcreate leaves the buffer size at 0 because its memory is still uninitialised. The size
  // is recorded further down, once the planes are filled, and from then on zb_buffers_ready
  // accepts them.
  if (ctx->buf_width != ctx->width || ctx->buf_height != ctx->height) ZBzbufcreate(ctx);
  if (!ctx->zbuf) return;
  const size_t n = pixel_count(ctx);
  memset(ctx->red, 0, n);
  memset(ctx->green, 0, n);
  memset(ctx->blue, 0, n);
  ctx->buf_width = (int16_t)ctx->width;
  ctx->buf_height = (int16_t)ctx->height;
  // Zero is the farthest depth: zb_project stores 1 / z in perspective and the scaled distance
  // before the far plane in parallel projection, and both grow towards the eye.
  fill_depth(ctx->zbuf, n, 0.0f);
  // The whole image counts as changed, so the next flush also wipes what the window showed before.
  ctx->dirty_x0 = 0;
  ctx->dirty_y0 = 0;
  ctx->dirty_x1 = (int16_t)(ctx->width - 1);
  ctx->dirty_y1 = (int16_t)(ctx->height - 1);
}

void set_tess_projection(ZBcontext* ctx) {
  if (!ctx->tess) return;
  VECTOR eye{ctx->eye[0], ctx->eye[1], ctx->eye[2]};
  VECTOR dir{ctx->rot[6], ctx->rot[7], ctx->rot[8]};
  // The second row of rot points down the screen, so it is negated to give the up vector.
  VECTOR up{-ctx->rot[3], -ctx->rot[4], -ctx->rot[5]};
  VECTOR centre{ctx->centre_x, ctx->centre_y, ctx->focal};
  const short w = (short)std::clamp(ctx->width, 0, kMaxBufferSide);
  const short h = (short)std::clamp(ctx->height, 0, kMaxBufferSide);
  if (ctx->par_scale != 0.0f)
    ViewSetOrthographic(ctx->tess, &eye, &dir, &up, ctx->hither, ctx->par_far, &centre, w, h,
                        ctx->par_scale, 1.0);
  else
    ViewSetPerspective(ctx->tess, &eye, &dir, &up, ctx->hither, ctx->par_far, &centre, w, h, 1.0);
}

// Shaded output (strips with normals and pattern coordinates) or line output.
void remake_tess(ZBcontext* ctx) {
  // Switches the tessellation context between shaded and line output, creating it on first use.
  // Buffer, strip callback and projection are set again after either path. If the vertex buffer
  // cannot be allocated the context is freed again, so a non-null tess has a buffer behind it.
  const short type = ctx->enabled ? VIEW_CONTEXT_NORMALS : VIEW_CONTEXT_OUTLINE;
  if (ctx->tess)
    ViewModifyContext(ctx->tess, type);
  else
    ctx->tess = ViewAllocateContext(type);
  if (ctx->tess && !ctx->tess_buffer) {
    ctx->tess_buffer = (float*)malloc(sizeof(float) * kTessBufferFloats);
    if (ctx->tess_buffer) {
      ctx->tess_buffer_size = kTessBufferFloats;
    } else {
      ctx->tess_buffer_size = 0;
      ViewFreeContext(ctx->tess);
      ctx->tess = nullptr;
    }
  }
  if (!ctx->tess) return;
  ViewSetOutputBuffer(ctx->tess, ctx->tess_buffer, ctx->tess_buffer_size);
  ViewSetEOSFunction(ctx->tess, zb_tess_strip, ctx);
  set_tess_projection(ctx);
}

void copy_row(const uint8_t* src, uint8_t* dst, int count) {
  // A null destination is skipped, which lets ZBgetrow callers ask for some of the colour planes.
  if (dst && count > 0) memcpy(dst, src, size_t(count));
}

}  // namespace

// A read-only view of the table for the rest of the drawing layer. The entries are zero until the
// first ZBcreate fills them.
const float* const zb_intensity = library.intensity;

// The size comparison matters after ZBview has changed the size: the old buffers still exist then
// but no longer fit the width used for indexing.
int zb_buffers_ready(const ZBcontext* ctx) {
  return ctx->zbuf && ctx->red && ctx->buf_width == ctx->width && ctx->buf_height == ctx->height &&
         ctx->width > 0 && ctx->height > 0;
}

// Gives window position and a depth that grows towards the eye. ctx->focal is negative, so k is
// positive in front: focal -1000, ex 2 and ez 10 give k = 100 and sx = 200 + centre_x, with sz =
// 0.1. A point behind the eye comes out mirrored, so clipping has to happen before. At ez = 0 the
// image centre stands in for the undefined division.
void zb_project(const ZBcontext* ctx, const float p[3], zb_vertex* out) {
  const float d0 = p[0] - ctx->eye[0], d1 = p[1] - ctx->eye[1], d2 = p[2] - ctx->eye[2];
  const float* r = ctx->rot;
  const float ex = r[0] * d0 + r[1] * d1 + r[2] * d2;
  const float ey = r[3] * d0 + r[4] * d1 + r[5] * d2;
  const float ez = r[6] * d0 + r[7] * d1 + r[8] * d2;
  out->eye_depth = ez;
  if (ctx->par_scale != 0.0f) {
    out->sx = ex * ctx->par_scale + ctx->centre_x;
    out->sy = ey * ctx->par_scale + ctx->centre_y;
    out->sz = (ctx->par_far - ez) * ctx->par_scale;
  } else if (ez != 0.0f) {
    const float k = -ctx->focal / ez;
    out->sx = k * ex + ctx->centre_x;
    out->sy = k * ey + ctx->centre_y;
    out->sz = 1.0f / ez;
  } else {
    out->sx = ctx->centre_x;
    out->sy = ctx->centre_y;
    out->sz = 0.0f;
  }
}

// ---- Life cycle ----

void ZBinit() { ZBdeleteall(); }

void ZBcreate(int window, int zbtype, int planes, ZBcontext** out) {
  *out = nullptr;
  if (!library.table_filled) {
    for (int i = 0; i < 256; ++i) library.intensity[i] = float(i) * kByteToIntensity;
    // The product for 255 can miss 1 by rounding, so full intensity is set exactly.
    library.intensity[255] = 1.0f;
    library.table_filled = true;
  }
  void* gl = nullptr;
  // A failed OpenGL start leaves gl null while the context is still created with type ZB_OPENGL.
  if (zbtype == ZB_OPENGL && zb_gl_init(window, &gl) != 0) gl = nullptr;
  ZBcontext* ctx = (ZBcontext*)calloc(1, sizeof(ZBcontext));
  if (!ctx) return;
  ctx->window = window;
  ctx->zbtype = zbtype;
  ctx->gl = gl;
  ctx->planes = (int16_t)planes;
  // -1 is no 24-bit colour, so the next ZBcolor cannot take its shortcut for an unchanged colour.
  // Other functions set it for the same reason.
  ctx->colour = -1;
  ctx->intensity = 1.0f;
  ctx->diffuse = 1.0f;
  ctx->next = library.head;
  library.head = ctx;
  *out = ctx;
}

void ZBdelete(ZBcontext* ctx) {
  if (!ctx) return;
  // Walking the address of each link removes the first context and a later one in the same way. It
  // is unlinked before its memory goes, so the list never points at freed storage.
  for (ZBcontext** p = &library.head; *p; p = &(*p)->next) {
    if (*p == ctx) {
      *p = ctx->next;
      break;
    }
  }
  if (ctx->zbtype == ZB_SOFTWARE)
    free_buffers(ctx);
  else if (ctx->zbtype == ZB_OPENGL)
    zb_gl_delete(ctx);
  else
    unknown("ZBdelete", ctx);
  // Off-screen drawing makes buffers for every type.
  free_buffers(ctx);
  free(ctx->znext);
  if (ctx->tess) ViewFreeContext(ctx->tess);
  free(ctx->tess_buffer);
  free(ctx);
}

void ZBdeleteall() {
  while (library.head) ZBdelete(library.head);
}

// ---- Set-up ----

void ZBview(ZBcontext* ctx, float par_scale, const float rot[9], float eye_x, float eye_y,
            float eye_z, float hither, float par_far, float centre_x, float centre_y,
            float focal, int width, int height, float aspect) {
  // Stores the projection and resets colour and light, but leaves the buffers alone: after a
  // change of size they count as not ready until clear_buffers makes them anew. Sides are limited
  // to 32767 to fit the 16-bit fields. The size of the real window is kept apart from the view
  // size, since the two may differ.
  ctx->par_scale = par_scale;
  memcpy(ctx->rot, rot, sizeof(ctx->rot));
  ctx->eye[0] = eye_x;
  ctx->eye[1] = eye_y;
  ctx->eye[2] = eye_z;
  ctx->hither = hither;
  ctx->par_far = par_far;
  ctx->centre_x = centre_x;
  ctx->centre_y = centre_y;
  ctx->focal = focal;
  ctx->width = std::clamp(width, 0, kMaxBufferSide);
  ctx->height = std::clamp(height, 0, kMaxBufferSide);
  ctx->colour = -1;
  ctx->diffuse = 1.0f;
  ctx->intensity = 1.0f;
  ctx->ambient_term = 0.0f;
  int w = 0, h = 0;
  zb_display_region(ctx->window, &w, &h);
  ctx->win_width = (int16_t)std::clamp(w, 0, kMaxBufferSide);
  ctx->win_height = (int16_t)std::clamp(h, 0, kMaxBufferSide);
  if (ctx->zbtype == ZB_OPENGL)
    zb_gl_view(ctx, aspect);
  else if (ctx->zbtype != ZB_SOFTWARE)
    unknown("ZBview", ctx);
  set_tess_projection(ctx);
}

void ZBclip(ZBcontext* ctx, int count, const float (*points)[3], const float (*normals)[3]) {
  // Extra planes beyond ZB_MAX_CLIP_PLANES are dropped. The values are copied, so the caller's
  // arrays need not stay alive.
  ctx->clip_count = std::clamp(count, 0, ZB_MAX_CLIP_PLANES);
  for (int i = 0; i < ctx->clip_count; ++i) {
    memcpy(ctx->clip_point[i], points[i], sizeof(ctx->clip_point[i]));
    memcpy(ctx->clip_normal[i], normals[i], sizeof(ctx->clip_normal[i]));
  }
}

void ZBbegin(ZBcontext* ctx) {
  if (ctx->zbtype == ZB_OPENGL) zb_gl_begin(ctx);
}

void ZBenable(ZBcontext* ctx) {
  ctx->diffuse = 1.0f;
  ctx->ambient_term = 0.0f;
  ctx->intensity = 1.0f;
  ctx->pattern = nullptr;
  ctx->enabled = 1;
  ctx->colour = -1;
  ctx->fog_on = 0;
  if (ctx->zbtype == ZB_OPENGL) zb_gl_fog(ctx, 0, 0.0f, 0, 0, 0);
  // Has to follow the setting of enabled, which decides the kind of output.
  remake_tess(ctx);
  // Starts the interval anew, so ZBprogress does not flush a picture that has just begun.
  library.last_flush = now_seconds();
  if (ctx->zbtype == ZB_SOFTWARE) {
    if (!ctx->zbuf) ZBzbufcreate(ctx);
    if (!ctx->zbuf) {
      qz_printf(kWarning, "ZBenable: ZBzbufcreate failed to allocate Zbuffer\n");
      ctx->enabled = 0;
      return;
    }
    clear_buffers(ctx);
  } else if (ctx->zbtype == ZB_OPENGL) {
    zb_gl_enable(ctx);
  } else {
    unknown("ZBenable", ctx);
  }
}

void ZBdisable(ZBcontext* ctx) {
  ctx->enabled = 0;
  ctx->colour = -1;
  remake_tess(ctx);
  if (ctx->zbtype == ZB_OPENGL)
    zb_gl_disable(ctx);
  else if (ctx->zbtype != ZB_SOFTWARE)
    unknown("ZBdisable", ctx);
}

void ZBreset(ZBcontext* ctx) {
  if (ctx->zbtype == ZB_SOFTWARE) {
    // Clears depth and keeps the image. The size is that of the allocated buffers, which may
    // differ from a view size set since.
    if (ctx->zbuf) fill_depth(ctx->zbuf, size_t(ctx->buf_width) * size_t(ctx->buf_height), 0.0f);
  } else if (ctx->zbtype == ZB_OPENGL) {
    zb_gl_reset(ctx);
  } else if (ctx->zbtype != ZB_EDGE) {
    unknown("ZBreset", ctx);
  }
}

void ZBlighting(ZBcontext* ctx, float ambient, float intensity, PWRF_LIGHT* lights) {
  ctx->ambient = ambient;
  ctx->intensity = intensity;
  // The list is kept by pointer and must stay alive while the context draws with it.
  ctx->lights = lights;
  ctx->sun[0] = ctx->sun[1] = ctx->sun[2] = 0.0f;
  for (PWRF_LIGHT* l = lights; l; l = l->next) {
    // Cosines and the squared radius are stored in the lights themselves, so shading can compare
    // without calling trigonometric functions. Angles are radians: a cone of 1.0 with a delta of
    // 0.1 gives cos(0.5) = 0.878 at the edge and cos(0.4) = 0.921 inside.
    const float half = l->cone_angle / 2.0f;
    l->cos_half_cone = std::cos(half);
    l->radius_sq = l->radius * l->radius;
    l->cos_inner = std::cos(half - l->delta_angle);
  }
  // The sun is looked for in the first light of the list alone. A direction of zero or non-finite
  // length becomes (0, 0, 1); without a sun the vector stays zero.
  if (lights && (lights->type_flags & PWRF_LT_SUN)) {
    float d[3] = {lights->direction[0], lights->direction[1], lights->direction[2]};
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (len > 0.0f && std::isfinite(len)) {
      for (int i = 0; i < 3; ++i) ctx->sun[i] = d[i] / len;
    } else {
      ctx->sun[2] = 1.0f;
    }
  }
}

void ZBcolor(ZBcontext* ctx, int32_t rgb) {
  if (rgb == ctx->colour) return;
  ctx->colour = rgb;
  ctx->colour_red = uint8_t(rgb >> 16);
  ctx->colour_green = uint8_t(rgb >> 8);
  ctx->colour_blue = uint8_t(rgb);
  // Highlighting and off-screen drawing need the components just stored, while the window's own
  // drawing colour stays as it is.
  if (ctx->highlight || ctx->offscreen) return;
  uint32_t pixel = uint32_t(rgb);
  // With fill_only set, the value goes to the window as a raw pixel. Otherwise the nearest display
  // colour is looked up, and a result of 0 is replaced by the default pixel.
  if (!ctx->fill_only) {
    pixel = zb_display_nearest(ctx->colour_red, ctx->colour_green, ctx->colour_blue);
    if (pixel == 0) pixel = library.default_pixel;
  }
  zb_display_set_colour(ctx->window, pixel);
}

void ZBproperties(ZBcontext* ctx, int red, int green, int blue, int spec_red, int spec_green,
                  int spec_blue, int, int transparency, int finish, int diffuse, int specular,
                  int, int ambient, int extra) {
  auto byte = [](int v) { return uint8_t(std::clamp(v, 0, 255)); };
  const float* table = library.intensity;
  ctx->colour_red = byte(red);
  ctx->colour_green = byte(green);
  ctx->colour_blue = byte(blue);
  ctx->colour = (ctx->colour_red << 16) | (ctx->colour_green << 8) | ctx->colour_blue;
  ctx->spec_red = byte(spec_red);
  ctx->spec_green = byte(spec_green);
  ctx->spec_blue = byte(spec_blue);
  ctx->transparency = byte(transparency);
  // Maps 0..255 to 1..15: 255 * 31 / 510 is 15, while 16 gives 0 and is raised to 1.
  ctx->finish = uint8_t(std::max(1, byte(finish) * 31 / 510));
  // A pattern belongs to the previous material, so a new one has to be set after this call.
  ctx->pattern = nullptr;
  // The light intensity is multiplied in at this point; a later ZBlighting does not change
  // coefficients already computed.
  ctx->diffuse = table[byte(diffuse)] * ctx->intensity;
  ctx->specular = table[byte(specular)] * ctx->intensity;
  ctx->ambient_coeff = table[byte(ambient)];
  ctx->ambient_term = table[byte(ambient)] * ctx->ambient * ctx->intensity;
  ctx->prop_extra = byte(extra);
  if (ctx->highlight || ctx->fill_only) return;
  if (ctx->zbtype == ZB_OPENGL)
    zb_gl_properties(ctx);
  else if (ctx->zbtype != ZB_SOFTWARE)
    unknown("ZBproperties", ctx);
}

void ZBfog(ZBcontext* ctx, float distance, int red, int green, int blue) {
  // Zero distance leaves the current fog unchanged. Turning fog off happens in ZBenable.
  if (distance == 0.0f) return;
  if (ctx->zbtype == ZB_OPENGL) zb_gl_fog(ctx, 1, distance, red, green, blue);
  ctx->fog_distance = distance;
  ctx->fog_red = uint8_t(red);
  ctx->fog_green = uint8_t(green);
  ctx->fog_blue = uint8_t(blue);
  ctx->fog_on = 1;
}

void ZBhighlight(ZBcontext* ctx, int mode) {
  ctx->colour = -1;
  ctx->highlight = (int16_t)mode;
  // Highlighting is drawn as lines, so shaded output ends here. Mode 0 does not bring it back;
  // that takes another ZBenable.
  if (ctx->enabled) ZBdisable(ctx);
}

void ZBflat(ZBcontext* ctx, int on) {
  ctx->colour = -1;
  ctx->fill_only = (int16_t)on;
}

void ZBdefaultpixel(uint32_t pixel) { library.default_pixel = pixel; }

int ZBtexture_objects(ZBcontext* ctx) {
  const zb_gl_state* s = ctx && ctx->zbtype == ZB_OPENGL ? static_cast<zb_gl_state*>(ctx->gl) : nullptr;
  return s ? s->texture_objects : 0;
}

// ---- Buffers ----

void ZBzbufcreate(ZBcontext* ctx) {
  // Old buffers go first, so a view without area ends up with none. The planes and the depth
  // buffer exist together or not at all: one failed allocation frees the others.
  free_buffers(ctx);
  if (ctx->width <= 0 || ctx->height <= 0) return;
  const size_t n = pixel_count(ctx);
  ctx->zbuf = (float*)malloc(n * sizeof(float));
  ctx->red = (uint8_t*)malloc(n);
  ctx->green = (uint8_t*)malloc(n);
  ctx->blue = (uint8_t*)malloc(n);
  if (!ctx->zbuf || !ctx->red || !ctx->green || !ctx->blue) {
    qz_printf(kWarning, "ZBzbufcreate error: out of memory\n");
    free_buffers(ctx);
    return;
  }
  // The second depth buffer belongs to the old size.
  free(ctx->znext);
  ctx->znext = nullptr;
  ctx->buf_width = 0;
  ctx->buf_height = 0;
}

void ZBznxtcreate(ZBcontext* ctx) {
  if (!zb_buffers_ready(ctx)) return;
  // An existing second buffer is reused and just refilled; ZBzbufcreate drops it when the size
  // changes.
  if (!ctx->znext) ctx->znext = (float*)malloc(pixel_count(ctx) * sizeof(float));
  if (!ctx->znext) {
    qz_printf(kWarning, "ZBznxtcreate error: out of memory\n");
    return;
  }
  fill_depth(ctx->znext, pixel_count(ctx), ZB_FAR_MARKER);
}

void ZBznxtswap(ZBcontext* ctx) {
  if (!ctx->znext || !zb_buffers_ready(ctx)) return;
  // Exchanging pointers makes the gathered depths current without a copy, and the former depth
  // buffer is refilled for the next round.
  std::swap(ctx->zbuf, ctx->znext);
  fill_depth(ctx->znext, pixel_count(ctx), ZB_FAR_MARKER);
}

void ZBgrab(ZBcontext* ctx, const uint8_t* image, uint32_t fill) {
  if (ctx->zbtype == ZB_SOFTWARE) {
    if (!zb_buffers_ready(ctx)) return;
    const size_t n = pixel_count(ctx);
    // The image holds three planes one after the other, red, green, blue, of width * height bytes
    // each; without it the planes take the 0xRRGGBB fill. Depth and the changed rectangle stay as
    // they are.
    if (image) {
      memcpy(ctx->red, image, n);
      memcpy(ctx->green, image + n, n);
      memcpy(ctx->blue, image + 2 * n, n);
    } else {
      memset(ctx->red, int((fill >> 16) & 255), n);
      memset(ctx->green, int((fill >> 8) & 255), n);
      memset(ctx->blue, int(fill & 255), n);
    }
  } else if (ctx->zbtype == ZB_OPENGL) {
    zb_gl_background(ctx, image, fill);
  } else {
    unknown("ZBgrab", ctx);
  }
}

void ZBoffscreen(ZBcontext* ctx, int on) {
  ctx->colour = -1;
  ctx->offscreen = (int16_t)on;
  if (!on) return;
  if (!ctx->zbuf) ZBzbufcreate(ctx);
  if (!ctx->zbuf) {
    qz_printf(kWarning, "ZBoffscreen: ZBzbufcreate failed to allocate Zbuffer\n");
    // A caller can tell failure by the flag being 0 again after asking for 1.
    ctx->offscreen = 0;
    return;
  }
  clear_buffers(ctx);
}

// ---- Output ----

void ZBflush(ZBcontext* ctx) {
  if (ctx->zbtype == ZB_OPENGL) {
    zb_gl_flush(ctx);
    return;
  }
  if (ctx->zbtype != ZB_SOFTWARE || !ctx->red) return;
  if (ctx->dirty_x0 <= ctx->dirty_x1 && zb_buffers_ready(ctx)) {
    const int x0 = ctx->dirty_x0, y0 = ctx->dirty_y0;
    const int x1 = std::min<int>(ctx->dirty_x1, ctx->win_width);
    const int y1 = std::min<int>(ctx->dirty_y1, ctx->win_height);
    // A rectangle one pixel wide or high is a rectangle too.
    if (x1 >= x0 && y1 >= y0 && x0 >= 0 && y0 >= 0) {
      // Offset of the rectangle's first pixel: in an image 800 wide, (10, 2) is at 2 * 800 + 10 =
      // 1610. The full image width goes along as the row stride.
      const size_t at = size_t(y0) * size_t(ctx->width) + size_t(x0);
      zb_display_put_block(ctx->window, x0, x1, y0, y1, ctx->red + at, ctx->green + at,
                           ctx->blue + at, ctx->width);
    }
  }
  set_dirty_empty(ctx);
}

void ZBprogress(ZBcontext* ctx) {
  if (ctx->zbtype == ZB_OPENGL) return;
  const long long now = now_seconds();
  // Lets a long drawing appear bit by bit. Times are whole seconds, so the real gap can be little
  // more than one second.
  if (now - library.last_flush >= kFlushSeconds) {
    ZBflush(ctx);
    library.last_flush = now;
  }
}

void ZBfinish(ZBcontext* ctx) {
  if (ctx->zbtype == ZB_OPENGL) zb_gl_finish(ctx);
}

int ZBrefresh(ZBcontext* ctx, int w, int h) {
  // Returning 0 means the stored image does not fit the asked size and the caller has to draw
  // again.
  if (!zb_buffers_ready(ctx) || w != ctx->width || h != ctx->height) return 0;
  ctx->dirty_x0 = 0;
  ctx->dirty_y0 = 0;
  ctx->dirty_x1 = (int16_t)(ctx->width - 1);
  ctx->dirty_y1 = (int16_t)(ctx->height - 1);
  ZBflush(ctx);
  return 1;
}

// ---- Read-back ----

void ZBgetimage(ZBcontext* ctx, int* w, int* h, uint8_t** r, uint8_t** g, uint8_t** b,
                uint8_t** block) {
  *w = *h = 0;
  *r = *g = *b = *block = nullptr;
  // In software the three pointers lead into the context's own buffers and block stays null, so
  // they must not be freed and last only as long as the buffers. The other two types hand over a
  // separate image through block. On failure the sizes are 0 and the pointers null.
  if (ctx->zbtype == ZB_SOFTWARE) {
    if (!zb_buffers_ready(ctx)) return;
    *w = ctx->width;
    *h = ctx->height;
    *r = ctx->red;
    *g = ctx->green;
    *b = ctx->blue;
  } else if (ctx->zbtype == ZB_OPENGL) {
    uint8_t* image = nullptr;
    if (zb_gl_getimage(ctx, &image) != 0 || !image) return;
    const size_t n = pixel_count(ctx);
    *w = ctx->width;
    *h = ctx->height;
    *block = image;
    *r = image;
    *g = image + n;
    *b = image + 2 * n;
  } else if (ctx->zbtype == ZB_EDGE) {
    const int ww = ctx->win_width, wh = ctx->win_height;
    if (ww <= 0 || wh <= 0) return;
    const size_t n = size_t(ww) * size_t(wh);
    uint8_t* row = (uint8_t*)malloc(size_t(4) * size_t(ww));
    uint8_t* image = (uint8_t*)malloc(3 * n);
    if (!row || !image) {
      free(row);
      free(image);
      return;
    }
    for (int y = 0; y < wh; ++y) {
      // A row that cannot be read becomes black, and the remaining rows are still fetched.
      if (zb_display_row(ctx->window, 0, ww - 1, y, row) != 0) memset(row, 0, size_t(4) * ww);
      for (int x = 0; x < ww; ++x) {
        const size_t at = size_t(y) * size_t(ww) + size_t(x);
        // The window gives four bytes per pixel, of which the first three are spread over the
        // planes.
        image[at] = row[4 * x];
        image[n + at] = row[4 * x + 1];
        image[2 * n + at] = row[4 * x + 2];
      }
    }
    free(row);
    *w = ww;
    *h = wh;
    *block = image;
    *r = image;
    *g = image + n;
    *b = image + 2 * n;
  } else {
    unknown("ZBgetimage", ctx);
  }
}

void ZBgetrow(ZBcontext* ctx, int x0, int x1, int y, uint8_t* r, uint8_t* g, uint8_t* b) {
  // The span is cut to the image, and element 0 of the output is the first pixel left: asking from
  // x = -5 puts pixel 0 into r[0]. A row outside moves to the nearest one.
  x0 = std::max(x0, 0);
  x1 = std::min(x1, ctx->width - 1);
  // The inner max keeps the upper bound from dropping below 0 for an empty view, which std::clamp
  // does not permit.
  y = std::clamp(y, 0, std::max(ctx->height - 1, 0));
  if (x1 < x0) return;
  const int count = x1 - x0 + 1;
  if (ctx->zbtype == ZB_SOFTWARE) {
    if (!zb_buffers_ready(ctx)) return;
    const size_t at = size_t(y) * size_t(ctx->width) + size_t(x0);
    copy_row(ctx->red + at, r, count);
    copy_row(ctx->green + at, g, count);
    copy_row(ctx->blue + at, b, count);
  } else if (ctx->zbtype == ZB_OPENGL) {
    zb_gl_getrow(ctx, x0, x1, y, r, g, b);
  } else if (ctx->zbtype == ZB_EDGE) {
    x1 = std::min<int>(x1, ctx->win_width - 1);
    y = std::min<int>(y, ctx->win_height - 1);
    if (x1 < x0 || y < 0) return;
    const int n = x1 - x0 + 1;
    uint8_t* row = (uint8_t*)malloc(size_t(4) * size_t(n));
    if (!row) return;
    if (zb_display_row(ctx->window, x0, x1, y, row) == 0) {
      for (int i = 0; i < n; ++i) {
        if (r) r[i] = row[4 * i];
        if (g) g[i] = row[4 * i + 1];
        if (b) b[i] = row[4 * i + 2];
      }
    }
    free(row);
  } else {
    unknown("ZBgetrow", ctx);
  }
}

void ZBputrow(ZBcontext* ctx, int x0, int x1, int y, const uint8_t* r, const uint8_t* g,
              const uint8_t* b) {
  // Writes for any type that has buffers, so an off-screen image can be filled this way too. The
  // changed rectangle is not widened by it.
  if (!zb_buffers_ready(ctx)) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, ctx->width - 1);
  y = std::clamp(y, 0, ctx->height - 1);
  if (x1 < x0) return;
  const int count = x1 - x0 + 1;
  const size_t at = size_t(y) * size_t(ctx->width) + size_t(x0);
  if (r) memcpy(ctx->red + at, r, size_t(count));
  if (g) memcpy(ctx->green + at, g, size_t(count));
  if (b) memcpy(ctx->blue + at, b, size_t(count));
}

// ---- Arcs ----

int ZBarcsegments(ZBcontext* ctx, float centre_x, float centre_y, float centre_z, float radius_a,
                  float radius_b, float sweep) {
  sweep = std::fabs(sweep);
  // The larger radius decides, since it needs the finest division.
  const float r = std::max(std::fabs(radius_a), std::fabs(radius_b));
  float g;
  if (ctx->par_scale != 0.0f) {
    g = ctx->par_scale;
  } else {
    const float* row = ctx->rot + 6;
    const float z = row[0] * (centre_x - ctx->eye[0]) + row[1] * (centre_y - ctx->eye[1]) +
                    row[2] * (centre_z - ctx->eye[2]);
    // A centre level with or behind the eye has no usable scale, so the finest division is taken;
    // the negated test includes NaN.
    if (!(z > 0.0f)) return kArcMaxSegments;
    g = -ctx->focal / z;
  }
  double n = 0;
  const float gr = g * r;
  // Chooses the angle at which a chord strays half a pixel from the arc. For a radius of 100
  // pixels, 2 * acos(0.995) is 0.2001 radians, so a full circle of 6.283 takes 32 segments. At or
  // below half a pixel the formula is skipped, which keeps the acos argument in range.
  if (gr > 0.5f) n = std::ceil(sweep / (2.0f * std::acos(1.0f - 0.5f / gr)));
  // Small arcs still get one segment per started quarter turn: a sweep of 3 radians gives 1.91,
  // rounded up to 2. A sweep of 0 gives 0.
  if (n < 4) n = std::max(n, (double)std::ceil(sweep * kTwoOverPi));
  // Non-finite input counts as the most segments.
  if (!(n <= kArcMaxSegments)) return kArcMaxSegments;
  return (int)n;
}
