// The drawing layer's OpenGL back end: one state record per OpenGL context with the
// window's device context, its rendering context, the background colour and the mapping
// from screen positions to OpenGL's device coordinates. Vertices arrive projected, clipped
// and lit by the pipeline; OpenGL does the depth test, colour interpolation, patterns as
// textures, blending of transparent faces and fog. A triangle primitive is kept open
// between the operations that change state.

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/win/gdi.h"
#include "platform/win/wgl.h"
#include "qzprintf/qzprintf.h"
#include "scout/zb/zb_int.h"

namespace {

constexpr int kGlWarning = 2;
// The format search: draw to a window, OpenGL support and, in the first pass, double
// buffering. Mesa's formats are all software ones, so the generic flag is not asked about.
constexpr uint32_t kGlFirstMask = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
// Mask and wanted value are equal, so a format passes when it has each flag of the mask; other
// flags it carries are ignored.
constexpr uint32_t kGlFirstWant = kGlFirstMask;
constexpr uint32_t kGlSecondMask = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
constexpr uint32_t kGlSecondWant = kGlSecondMask;
constexpr int kGlMostColourBits = 24;
constexpr int kGlLeastDepthBits = 16;
// The near distance of a perspective view without hither: far x 2^-12.
constexpr float kGlNoHitherShare = 0.000244140625f;
constexpr float kGlLargestTexture = 4096;
constexpr uint8_t kGlOpaqueLimit = 4;  // transparency above this blends
// Close to 1/255, it turns a 0 to 255 level into OpenGL's 0 to 1 range.
constexpr float kGlByteToIntensity = 0.003921569f;

// Library-wide values of the back end.
struct GlLibrary {
  // Written by each zb_gl_choose_format call, a probe included: 1 when the chosen format has a
  // back buffer.
  int double_buffered = 0;
  // The drawing target, applied again to each new rendering context by zb_gl_make_current.
  // zb_gl_draw_buffer sets it to 1 only if double_buffered holds at that moment.
  int back_buffer = 0;
  std::vector<uint8_t> row;  // read-back row, grows only
  int largest_texture = 0;   // 0 until the first pattern asks
  uint32_t context_serial = 1;  // counts the rendering contexts made; texture names are theirs
};
GlLibrary gl_library;

// Gives null for a null context, another drawing type or a deleted state; the entry points use
// that to turn such calls into no-ops or a -1 return.
zb_gl_state* gl_state(const ZBcontext* ctx) {
  return ctx && ctx->zbtype == ZB_OPENGL ? static_cast<zb_gl_state*>(ctx->gl) : nullptr;
}

// Returns the first matching format number with pfd filled in for it, or 0. Format numbers start
// at 1, so 0 is free to mean none.
int zb_gl_find_format(HDC hdc, uint32_t mask, uint32_t want, PIXELFORMATDESCRIPTOR* pfd) {
  const int screen_bits = GetDeviceCaps(hdc, BITSPIXEL);
  // With a null descriptor the call only reports the highest format number.
  const int count = DescribePixelFormat(hdc, 1, sizeof(*pfd), nullptr);
  for (int f = 1; f <= count; ++f) {
    if (DescribePixelFormat(hdc, f, sizeof(*pfd), pfd) == 0) continue;
    // The colour demand follows the screen but is capped: a 32-bit screen asks for 24 colour bits,
    // a 16-bit screen for 16.
    if ((pfd->dwFlags & mask) == want && pfd->iPixelType == PFD_TYPE_RGBA &&
        pfd->cColorBits >= std::min(screen_bits, kGlMostColourBits) &&
        pfd->iLayerType == PFD_MAIN_PLANE && pfd->cDepthBits >= kGlLeastDepthBits)
      return f;
  }
  return 0;
}

// Every enable and disable starts from a fresh rendering context.
void zb_gl_make_current(ZBcontext* ctx) {
  zb_gl_state* s = gl_state(ctx);
  if (!s) return;
  // An open primitive has to end first, as OpenGL rejects state changes between glBegin and glEnd.
  glEnd();
  // Textures, fog, blending and depth settings go with the old rendering context, so callers must
  // set them again afterwards. The serial is library-wide: raising it makes the texture names
  // stored in patterns stale, whichever view uploaded them.
  if (s->hglrc) {
    if (wglGetCurrentContext() == s->hglrc) wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(s->hglrc);
    s->hglrc = wglCreateContext(s->hdc);
    ++gl_library.context_serial;
  }
  if (!s->hglrc || wglGetCurrentContext() != s->hglrc) {
    if (!s->hglrc || !wglMakeCurrent(s->hdc, s->hglrc)) {
      qz_printf(kGlWarning, "zb_gl_init, wglMakeCurrent failed");
      return;
    }
  }
  glDrawBuffer(gl_library.back_buffer ? GL_BACK : GL_FRONT);
  // Pixels are read from the front buffer, so when drawing goes to the back buffer, zb_gl_getrow
  // sees a picture only after zb_gl_finish has swapped it in.
  glReadBuffer(GL_FRONT);
  glClearColor(s->clear_red, s->clear_green, s->clear_blue, 1.0f);
  // Corner colours come already lit from the pipeline and must pass through unchanged.
  glDisable(GL_LIGHTING);
}

// Applies the scales and offsets set by zb_gl_view. It must run inside an open primitive, after
// the corner's colour and texture position, because glVertex takes the values current at that
// moment.
void gl_vertex(const zb_gl_state* s, float x, float y, float z) {
  const float p[3] = {x * s->x_scale + s->x_offset, y * s->y_scale + s->y_offset,
                      z * s->z_scale + s->z_offset};
  glVertex3fv(p);
}

void gl_corner(const ZBcontext* ctx, const zb_gl_state* s, const zb_vertex* v, bool textured) {
  float c[4];
  for (int i = 0; i < 3; ++i) c[i] = v->diffuse[i] + v->specular[i];
  // An overbright colour is scaled by its largest channel instead of clipped, which keeps its hue.
  // Sums of 300, 150 and 75 become 255, 127.5 and 63.75.
  const float m = std::max(c[0], std::max(c[1], c[2]));
  if (m > 255.0f)
    for (int i = 0; i < 3; ++i) c[i] *= 255.0f / m;
  // The square root brightens the middle tones: 127.5 gives about 0.71 and 63.75 about 0.5, while
  // 0 and 255 stay at the ends. The lower limit of 0 keeps negative light out of the root.
  for (int i = 0; i < 3; ++i) c[i] = std::sqrt(std::max(c[i], 0.0f) * kGlByteToIntensity);
  c[3] = 1.0f - float(ctx->transparency) * kGlByteToIntensity;
  glColor4fv(c);
  // Texture positions arrive in pattern pixels. With a pattern 64 wide, u = 96 becomes 1.5, which
  // the repeat mode wraps to the middle of the pattern.
  if (textured && ctx->pattern && ctx->pattern->width && ctx->pattern->height)
    glTexCoord2f(v->u / float(ctx->pattern->width), v->v / float(ctx->pattern->height));
  gl_vertex(s, v->sx, v->sy, v->sz);
}

// Modulation multiplies each texel by the corner colour, so lighting and transparency still show
// on patterns. The minifying filter must be set: OpenGL's default expects mipmaps, and with only
// level 0 uploaded the texture would not be applied.
void gl_texture_parameters() {
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

}  // namespace

int zb_gl_choose_format(HDC hdc, PIXELFORMATDESCRIPTOR* pfd) {
  int format = zb_gl_find_format(hdc, kGlFirstMask, kGlFirstWant, pfd);
  // The second pass drops the double buffering demand, so a single-buffered format is accepted
  // before giving up.
  if (!format) format = zb_gl_find_format(hdc, kGlSecondMask, kGlSecondWant, pfd);
  gl_library.double_buffered = format && (pfd->dwFlags & PFD_DOUBLEBUFFER) ? 1 : 0;
  if (!format) return 0;
  // A rendering context can be made only on a device context that has its pixel format set. The
  // trial context then shows whether OpenGL really works here, beyond being listed.
  SetPixelFormat(hdc, format, pfd);
  HGLRC test = wglCreateContext(hdc);
  if (!test) {
    qz_printf(kGlWarning,
              "This system supports the underlying facilities of OpenGL,\n"
              "but fails to create an OpenGL context.  If OPENGL32.DLL\n"
              "has been installed as part of the operating system,\n"
              "it can be removed from the Orvanta directory to enable\n"
              "Orvanta to use OpenGL supplied by the operating system.\n");
    qz_printf(kGlWarning, "Open GL will not be used.\n");
    return 0;
  }
  wglDeleteContext(test);
  return format;
}

// Tries the whole format choice on the screen's device context; a non-zero result means OpenGL can
// be used.
int zb_gl_probe() {
  HDC desktop = GetDC(nullptr);
  if (!desktop) return 0;
  PIXELFORMATDESCRIPTOR pfd;
  const int format = zb_gl_choose_format(desktop, &pfd);
  ReleaseDC(nullptr, desktop);
  return format;
}

// OpenGL 1.1's core texture objects do the work of the texture-object extension.
int zb_gl_texture_ext() { return 1; }

int zb_gl_init(int window, void** out) {
  *out = nullptr;
  // Zeroed memory gives a black background and a full clear until zb_gl_background says otherwise.
  zb_gl_state* s = static_cast<zb_gl_state*>(calloc(1, sizeof(zb_gl_state)));
  if (!s) return -1;
  // Without a device context the format stays 0 and the call fails like one with no matching
  // format, leaving the output null.
  HDC hdc = zb_display_dc(window);
  PIXELFORMATDESCRIPTOR pfd{};
  const int format = hdc ? zb_gl_choose_format(hdc, &pfd) : 0;
  if (!format || pfd.iPixelType != PFD_TYPE_RGBA) {
    qz_printf(kGlWarning, "zb_gl_init : Invalid Pixel Format");
    free(s);
    return -1;
  }
  if (!SetPixelFormat(hdc, format, &pfd)) {
    qz_printf(kGlWarning, "SetPixelFormat error=%d, pixformat=%d", int(GetLastError()), format);
    free(s);
    return -1;
  }
  HGLRC hglrc = wglCreateContext(hdc);
  if (!hglrc) {
    qz_printf(kGlWarning, "wglCreateContext error=%d", int(GetLastError()));
    free(s);
    return -1;
  }
  s->hdc = hdc;
  s->hglrc = hglrc;
  // Identity scales stand until zb_gl_view works out the real mapping. The rendering context is
  // not made current here; zb_gl_enable does that.
  s->x_scale = s->y_scale = s->z_scale = 1.0f;
  s->texture_objects = zb_gl_texture_ext();
  *out = s;
  return 0;
}

int zb_gl_view(ZBcontext* ctx, float) {
  zb_gl_state* s = gl_state(ctx);
  if (!s) {
    qz_printf(kGlWarning, "zb_gl_view : invalid zbtype %d me 0x%08x\n", ctx ? ctx->zbtype : 0,
              unsigned(uintptr_t(ctx ? ctx->gl : nullptr)));
    return -1;
  }
  // Screen x from 0 to width maps to -1 to 1, and y is flipped because screen rows count
  // downwards. At 800 by 600, the point (400, 0) lands at (0, 1), the middle of the top edge.
  s->x_scale = ctx->width > 0 ? 2.0f / float(ctx->width) : 1.0f;
  s->y_scale = ctx->height > 0 ? -2.0f / float(ctx->height) : 1.0f;
  s->x_offset = -1.0f;
  s->y_offset = 1.0f;
  if (ctx->par_scale != 0.0f) {
    // Depth values of a parallel view are (far - z) x scale: far maps to 0, the eye to -1.
    s->z_scale = -1.0f / (ctx->par_far * ctx->par_scale);
    s->z_offset = 0.0f;
  } else {
    // A depth value of 1/near maps to 0 and 1/far to 1, so nearer faces win the GL_LESS test. With
    // near 1 and far 100, x is about -1.0101 and the offset 1.0101: depth 1 gives 0, depth 0.01
    // gives 1. A hither of 0 would divide by zero, hence the substitute.
    const float n = ctx->hither != 0.0f ? ctx->hither : ctx->par_far * kGlNoHitherShare;
    const float x = 1.0f / (1.0f / ctx->par_far - 1.0f / n);
    s->z_scale = x;
    s->z_offset = -(1.0f / n) * x;
  }
  return 0;
}

// Makes the rendering context, then sets up the depth test that the new context lacks. No
// primitive is opened here; zb_gl_begin does that.
void zb_gl_enable(ZBcontext* ctx) {
  glEnd();
  zb_gl_make_current(ctx);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  const zb_gl_state* s = gl_state(ctx);
  // With a background image only depth is cleared, so the picture already in the window survives.
  glClear(s && s->depth_only_clear ? GL_DEPTH_BUFFER_BIT
                                   : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void zb_gl_disable(ZBcontext* ctx) {
  if (!gl_state(ctx)) return;
  zb_gl_make_current(ctx);
  glDisable(GL_DEPTH_TEST);
}

void zb_gl_begin(ZBcontext* ctx) {
  const zb_gl_state* s = gl_state(ctx);
  if (!s) return;
  glEnd();
  glLoadIdentity();
  glClearColor(s->clear_red, s->clear_green, s->clear_blue, 1.0f);
  if (ctx->enabled) {
    // glClear obeys the depth mask. Transparent faces may have left it off, and the depth clear
    // below would then do nothing.
    glDepthMask(GL_TRUE);
    glDisable(GL_ALPHA_TEST);
    if (gl_library.back_buffer) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBegin(GL_TRIANGLES);
  } else if (gl_library.back_buffer) {
    glClear(GL_COLOR_BUFFER_BIT);
  }
}

// Forgets depth but keeps the colours, so what is drawn next covers the earlier picture whatever
// its distance.
void zb_gl_reset(ZBcontext*) {
  glEnd();
  glEnable(GL_DEPTH_TEST);
  glClear(GL_DEPTH_BUFFER_BIT);
  glBegin(GL_TRIANGLES);
}

void zb_gl_background(ZBcontext* ctx, const uint8_t* image, uint32_t fill) {
  zb_gl_state* s = gl_state(ctx);
  if (!s) return;
  // The fill is packed as 0xRRGGBB: 0x336699 gives 0.2, 0.4 and 0.6. The values reach OpenGL at
  // the next zb_gl_begin or zb_gl_make_current.
  s->clear_red = float((fill >> 16) & 255) / 255.0f;
  s->clear_green = float((fill >> 8) & 255) / 255.0f;
  s->clear_blue = float(fill & 255) / 255.0f;
  s->depth_only_clear = image ? 1 : 0;
}

// Starts from untextured faces, so a pattern has to be selected with zb_gl_pattern after this
// call, not before.
void zb_gl_properties(ZBcontext* ctx) {
  if (!gl_state(ctx)) return;
  glEnd();
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_ALPHA_TEST);
  if (ctx->transparency > kGlOpaqueLimit) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Transparent faces are still tested against depth but do not write it, so they cannot hide
    // faces drawn later behind them.
    glDepthMask(GL_FALSE);
  } else {
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
  }
  glBegin(GL_TRIANGLES);
}

void zb_gl_fog(ZBcontext* ctx, int on, float distance, int red, int green, int blue) {
  if (!gl_state(ctx)) return;
  glEnd();
  if (!on) {
    glDisable(GL_FOG);
  } else {
    glEnable(GL_FOG);
    const float colour[4] = {float(red) / 255.0f, float(green) / 255.0f, float(blue) / 255.0f,
                             1.0f};
    glFogfv(GL_FOG_COLOR, colour);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 0.0f);
    const float range = ctx->par_far - ctx->hither;
    // The end of the fog is given as a share of the depth range: distance 500 with far 1100 and
    // hither 100 gives 0.5. An empty range uses the distance as it is.
    glFogf(GL_FOG_END, range != 0.0f ? distance / range : distance);
  }
  // Triangles reopen only for an enabled view, where zb_gl_begin would have opened them.
  if (ctx->enabled) glBegin(GL_TRIANGLES);
}

// Leaves the primitive closed; drawing needs a call that reopens it, such as zb_gl_begin or
// zb_gl_properties.
void zb_gl_flush(ZBcontext* ctx) {
  if (!gl_state(ctx)) return;
  glEnd();
  glFlush();
}

void zb_gl_finish(ZBcontext* ctx) {
  const zb_gl_state* s = gl_state(ctx);
  if (!s) return;
  glEnd();
  glFlush();
  glFinish();
  // The swap comes after glFinish, once the drawing is complete.
  if (gl_library.back_buffer) SwapBuffers(s->hdc);
}

int zb_gl_largest_texture() {
  if (gl_library.largest_texture == 0) {
    // Asked between primitives; the pattern's selection reopens the triangles.
    glEnd();
    GLint most = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    int side = 1;
    // The answer is a power of two, at most 4096: a limit of 3000 gives 2048, 8192 gives 4096. A
    // failed query leaves 0, so the next call asks again.
    if (most > kGlLargestTexture) {
      side = int(kGlLargestTexture);
    } else {
      while (side * 2 <= most) side *= 2;
    }
    gl_library.largest_texture = most > 0 ? side : 0;
  }
  return gl_library.largest_texture;
}

int zb_gl_pattern(ZBcontext* ctx) {
  const zb_gl_state* s = gl_state(ctx);
  ZBpattern_record* P = ctx ? ctx->pattern : nullptr;
  if (!s || !P) return -1;
  glEnd();
  glEnable(GL_TEXTURE_2D);
  // Discards an earlier error, such as the one glEnd raises when no primitive was open, so the
  // checks below see only their own step.
  glGetError();
  if (s->texture_objects) {
    // A name from an earlier rendering context means nothing in this one, or could belong to
    // another texture, so it is dropped and the pattern uploaded again.
    if (P->texture_name && P->texture_context != gl_library.context_serial) P->texture_name = 0;
    if (P->texture_name) {
      glBindTexture(GL_TEXTURE_2D, P->texture_name);
      glGetError();
    } else if (P->pixels) {
      GLuint name = 0;
      glGenTextures(1, &name);
      if (glGetError() != GL_NO_ERROR) name = 0;
      if (name) {
        glBindTexture(GL_TEXTURE_2D, name);
        if (glGetError() != GL_NO_ERROR) name = 0;
      }
      gl_texture_parameters();
      if (glGetError() != GL_NO_ERROR) name = 0;
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, 0, 4, P->width, P->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   P->pixels);
      if (glGetError() != GL_NO_ERROR) name = 0;
      // The pixel block stays: every enable makes a new rendering context, whose texture
      // objects start empty, and the pattern is then uploaded again.
      P->texture_name = name;
      // After a failed step both name and serial are 0, so the next selection tries the upload
      // again.
      P->texture_context = name ? gl_library.context_serial : 0;
    }
  } else if (P->pixels) {
    glTexImage2D(GL_TEXTURE_2D, 0, 4, P->width, P->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 P->pixels);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) qz_printf(kGlWarning, "zb_gl_pattern %d\n", int(error));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl_texture_parameters();
  }
  // Texels whose final alpha is 0.5 or less are discarded before the depth write, so holes in the
  // pattern show what lies behind.
  if (P->flags & ZB_PAT_TRANSPARENT) {
    glAlphaFunc(GL_GREATER, 0.5f);
    glEnable(GL_ALPHA_TEST);
  } else {
    glAlphaFunc(GL_ALWAYS, 0.0f);
    glDisable(GL_ALPHA_TEST);
  }
  glBegin(GL_TRIANGLES);
  return 0;
}

// Reads pixels x0 to x1, both included, from row y counted from the top. A null channel pointer
// skips that channel. The primitive is left closed.
int zb_gl_getrow(ZBcontext* ctx, int x0, int x1, int y, uint8_t* r, uint8_t* g, uint8_t* b) {
  if (!gl_state(ctx) || x1 < x0) return -1;
  const size_t count = size_t(x1 - x0 + 1);
  if (gl_library.row.size() < 3 * count) {
    try {
      gl_library.row.resize(3 * count);
    } catch (const std::bad_alloc&) {
      return -1;
    }
  }
  glEnd();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // OpenGL counts rows from the bottom: in a view 600 high, row 0 is read at 599.
  glReadPixels(x0, ctx->height - y - 1, GLsizei(count), 1, GL_RGB, GL_UNSIGNED_BYTE,
               gl_library.row.data());
  const uint8_t* p = gl_library.row.data();
  for (size_t i = 0; i < count; ++i) {
    if (r) r[i] = p[3 * i];
    if (g) g[i] = p[3 * i + 1];
    if (b) b[i] = p[3 * i + 2];
  }
  return 0;
}

// The block holds three planes, red, green, then blue, each top row first. For 4 by 2 pixels, row
// 1 starts at bytes 4, 12 and 20. The caller owns the block and must release it with free.
int zb_gl_getimage(ZBcontext* ctx, uint8_t** block) {
  *block = nullptr;
  if (!gl_state(ctx) || ctx->width <= 0 || ctx->height <= 0) return -1;
  const size_t n = size_t(ctx->width) * size_t(ctx->height);
  uint8_t* image = static_cast<uint8_t*>(malloc(3 * n));
  if (!image) return -1;
  for (int y = 0; y < ctx->height; ++y) {
    const size_t at = size_t(y) * size_t(ctx->width);
    if (zb_gl_getrow(ctx, 0, ctx->width - 1, y, image + at, image + n + at, image + 2 * n + at) !=
        0) {
      free(image);
      return -1;
    }
  }
  *block = image;
  return 0;
}

void zb_gl_delete(ZBcontext* ctx) {
  zb_gl_state* s = gl_state(ctx);
  if (!s) return;
  if (s->hglrc) {
    if (wglGetCurrentContext() == s->hglrc) wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(s->hglrc);
  }
  free(s);
  // Clearing the pointer makes gl_state return null, so a second delete or a late drawing call
  // does nothing.
  ctx->gl = nullptr;
}

int zb_gl_double_buffered() { return gl_library.double_buffered; }
int zb_gl_back_buffer() { return gl_library.back_buffer; }

void zb_gl_draw_buffer(int on) {
  if (gl_library.double_buffered) {
    gl_library.back_buffer = on ? 1 : 0;
    // This reaches only the current rendering context; the stored flag carries the choice to later
    // ones.
    glDrawBuffer(on ? GL_BACK : GL_FRONT);
  } else {
    gl_library.back_buffer = 0;
    glDrawBuffer(GL_FRONT);
  }
}

// Closes the triangles and opens lines in the view's current colour. zb_gl_line calls belong
// between this and zb_gl_lines_end, which reopens the triangles.
void zb_gl_lines_begin(ZBcontext* ctx) {
  const zb_gl_state* s = gl_state(ctx);
  if (!s) return;
  glEnd();
  const float c[3] = {zb_intensity[ctx->colour_red], zb_intensity[ctx->colour_green],
                      zb_intensity[ctx->colour_blue]};
  glColor3fv(c);
  glBegin(GL_LINES);
}

void zb_gl_line(ZBcontext* ctx, const float a[3], const float b[3]) {
  const zb_gl_state* s = gl_state(ctx);
  if (!s) return;
  // Ends of a parallel view carry z x scale; faces carry (far - z) x scale.
  const float far_depth = ctx->par_scale != 0.0f ? ctx->par_far * ctx->par_scale : 0.0f;
  for (const float* p : {a, b})
    gl_vertex(s, p[0], p[1], ctx->par_scale != 0.0f ? far_depth - p[2] : p[2]);
}

void zb_gl_lines_end(ZBcontext* ctx) {
  if (!gl_state(ctx)) return;
  glEnd();
  glBegin(GL_TRIANGLES);
}

// Adds three corners to the open triangle primitive; it opens none itself.
void zb_gl_triangle(ZBcontext* ctx, const zb_vertex* a, const zb_vertex* b, const zb_vertex* c) {
  const zb_gl_state* s = gl_state(ctx);
  if (!s) return;
  for (const zb_vertex* v : {a, b, c}) gl_corner(ctx, s, v, false);
}

// Also sends texture positions, which are scaled by the size of ctx->pattern, so that pattern
// should be the one last selected with zb_gl_pattern.
void zb_gl_triangle_uv(ZBcontext* ctx, const zb_vertex* a, const zb_vertex* b,
                       const zb_vertex* c) {
  const zb_gl_state* s = gl_state(ctx);
  if (!s) return;
  for (const zb_vertex* v : {a, b, c}) gl_corner(ctx, s, v, true);
}
