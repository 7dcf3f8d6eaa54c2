// The peer of the scanline renderer's facet benchmark: draws the triangles of
// `scenegen facets N` (the same grid on the same rolling surface, the same parallel view)
// with OpenGL ES 2 through EGL on a surfaceless display, flat-shaded by the same downward
// light, depth-tested, into an offscreen framebuffer, reads the pixels back and writes them
// as a binary PPM. Run with LIBGL_ALWAYS_SOFTWARE=1 it measures Mesa's software rasteriser.
//   llvmpipe_facets N WIDTH HEIGHT OUT.ppm     exit status 0 when written
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
// The scene's own numbers (tests/support/scenegen/scenes.cpp, facet_scene).
constexpr double kSide = 1000000.0;
constexpr double kHill = 60000.0;
// The view is 1150000 units wide, so it reaches 575000 to each side of the target point that
// facets() puts at the middle of the grid.
constexpr double kViewWidth = kSide * 1.15;
constexpr int kColours = 6;
const float kPalette[kColours][3] = {{0.9f, 0.3f, 0.3f}, {0.3f, 0.9f, 0.3f}, {0.3f, 0.3f, 0.9f},
                                     {0.9f, 0.9f, 0.3f}, {0.3f, 0.9f, 0.9f}, {0.9f, 0.3f, 0.9f}};

struct Vec {
  double x, y, z;
};
Vec sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A vector of zero length comes back unchanged, which avoids a division by zero.
Vec unit(Vec a) {
  const double l = std::sqrt(dot(a, a));
  return l > 0 ? Vec{a.x / l, a.y / l, a.z / l} : a;
}

// The vertex buffer is filled with these structs as they lie in memory; main gives GL the stride
// and the colour's offset by sizeof and offsetof, so a changed field type or count must be matched
// in the glVertexAttribPointer calls.
struct Vertex {
  float x, y, z;
  uint8_t rgba[4];
};

// Vertices of n triangles, already in the view's coordinates (x right, y up, z toward the
// eye, each in -1..1), coloured by the light.
std::vector<Vertex> facets(int n, double aspect) {
  // The grid is the smallest square that holds n cells, and its last rows may stay short or empty:
  // n = 10 gives 4 columns, cells of 250000 and a margin of 20000, with two triangles in the third
  // row.
  const int columns = (int)std::ceil(std::sqrt((double)n));
  const double cell = kSide / columns, margin = cell * 0.08;
  auto height = [](double x, double y) {
    return kHill * std::sin(2 * kPi * x / (kSide / 3)) * std::cos(2 * kPi * y / (kSide / 2.5));
  };
  // z points from the target to the eye. x is level because it is perpendicular to the vertical,
  // and y needs no unit() as the cross product of two perpendicular unit vectors.
  const Vec z = unit({0.5, -0.9, 1.1});
  const Vec x = unit(cross({0, 0, 1}, z));
  const Vec y = cross(z, x);
  const Vec target = {kSide / 2, kSide / 2, 0};
  // Scaling the half height by the picture's aspect keeps shapes undistorted. Half the view width
  // is also enough for depth: the farthest grid corner plus a full hill lies about 508000 along z,
  // or 0.88 of 575000, so neither depth plane cuts a triangle.
  const double half_w = kViewWidth / 2, half_h = half_w * aspect, half_d = kViewWidth / 2;
  const Vec light = unit({-2000, -3000, 8000});  // toward the light
  std::vector<Vertex> out;
  out.reserve((size_t)n * 3);
  for (int i = 0; i < n; ++i) {
    const int row = i / columns, column = i % columns;
    const double x0 = column * cell + margin, x1 = (column + 1) * cell - margin;
    const double y0 = row * cell + margin, y1 = (row + 1) * cell - margin;
    const Vec p[3] = {{x0, y0, height(x0, y0)}, {x1, y0, height(x1, y0)},
                      {(x0 + x1) / 2, y1, height((x0 + x1) / 2, y1)}};
    // The absolute value lights a facet the same whichever way its corners wind.
    const double lambert = std::fabs(dot(unit(cross(sub(p[1], p[0]), sub(p[2], p[0]))), light));
    // Steps of 3 along a row alternate two colours, and each row shifts them by one: row 1, column
    // 2 gives 13 % 6 = 1, the green entry.
    const float* c = kPalette[(row * 7 + column * 3) % kColours];
    uint8_t rgba[4] = {0, 0, 0, 255};
    // A fifth of the colour remains without light: a 0.3 channel at lambert 0.5 becomes 255 * 0.3
    // * 0.6 = 45.9, stored as 46. The factor stays within 0.2 to 1, so the result fits a byte.
    for (int k = 0; k < 3; ++k) rgba[k] = (uint8_t)std::lround(255 * c[k] * (0.2 + 0.8 * lambert));
    for (const Vec& q : p) {
      const Vec d = sub(q, target);
      // Depth is negated because GL's default test keeps the smaller value: a point 57500 toward
      // the eye gets -0.1 and hides what lies behind it. All three corners carry one colour, so
      // interpolation leaves the facet flat.
      out.push_back({(float)(dot(d, x) / half_w), (float)(dot(d, y) / half_h),
                     (float)(-dot(d, z) / half_d), {rgba[0], rgba[1], rgba[2], rgba[3]}});
    }
  }
  return out;
}

// Returns 0 when compilation fails; GL never uses 0 as a shader's name, so main can test for it.
GLuint shader(GLenum kind, const char* text) {
  const GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  return ok ? s : 0;
}

const char* const kVertexShader =
    "attribute vec3 position; attribute vec4 colour; varying vec4 shade;\n"
    "void main() { shade = colour; gl_Position = vec4(position, 1.0); }\n";
// OpenGL ES fragment shaders have no default float precision, so the precision statement is
// required.
const char* const kFragmentShader =
    "precision mediump float; varying vec4 shade;\n"
    "void main() { gl_FragColor = shade; }\n";

int fail(const char* what) {
  std::fprintf(stderr, "llvmpipe_facets: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return fail("usage: llvmpipe_facets N WIDTH HEIGHT OUT.ppm");
  const int n = std::atoi(argv[1]), width = std::atoi(argv[2]), height = std::atoi(argv[3]);
  // atoi yields 0 for text that is not a number, so such arguments are turned away here too.
  if (n < 1 || width < 1 || height < 1 || width > 16384 || height > 16384)
    return fail("bad count or size");

  auto get_platform_display =
      (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
  if (!get_platform_display) return fail("no eglGetPlatformDisplayEXT");
  EGLDisplay display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
    return fail("no surfaceless display");
  // EGL looks for window configurations unless told otherwise, so the pbuffer bit is asked for
  // explicitly.
  const EGLint config_wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                  EGL_OPENGL_ES2_BIT, EGL_NONE};
  EGLConfig config;
  EGLint configs = 0;
  if (!eglChooseConfig(display, config_wanted, &config, 1, &configs) || configs < 1)
    return fail("no configuration");
  eglBindAPI(EGL_OPENGL_ES_API);
  // Without this attribute EGL would create a version 1 context, which has no shaders.
  const EGLint context_wanted[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_wanted);
  if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
    return fail("no context");

  // The context is current without a surface, so there is no default framebuffer to draw into;
  // these renderbuffers take its place.
  GLuint colour_buffer, depth_buffer, framebuffer;
  glGenRenderbuffers(1, &colour_buffer);
  glBindRenderbuffer(GL_RENDERBUFFER, colour_buffer);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, width, height);
  glGenRenderbuffers(1, &depth_buffer);
  glBindRenderbuffer(GL_RENDERBUFFER, depth_buffer);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_buffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_buffer);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    return fail("framebuffer incomplete");

  const GLuint vs = shader(GL_VERTEX_SHADER, kVertexShader);
  const GLuint fs = shader(GL_FRAGMENT_SHADER, kFragmentShader);
  if (!vs || !fs) return fail("shader not compiled");
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  // Attribute locations take effect at linking, so both are bound before glLinkProgram.
  glBindAttribLocation(program, 0, "position");
  glBindAttribLocation(program, 1, "colour");
  glLinkProgram(program);
  glUseProgram(program);

  const std::vector<Vertex> vertices = facets(n, (double)height / width);
  GLuint buffer;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(vertices.size() * sizeof(Vertex)), vertices.data(),
               GL_STATIC_DRAW);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)0);
  // GL_TRUE maps the bytes 0..255 to 0..1, so the shader receives 255 as 1.0.
  glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), (void*)offsetof(Vertex, rgba));
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);

  glViewport(0, 0, width, height);
  glEnable(GL_DEPTH_TEST);
  glClearColor(70 / 255.f, 80 / 255.f, 110 / 255.f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDrawArrays(GL_TRIANGLES, 0, (GLsizei)vertices.size());

  std::vector<uint8_t> pixels((size_t)width * height * 4);
  // Reading back waits until the drawing is done, so a timed run includes it. Four bytes a pixel
  // also meet the default row alignment of 4, so the rows have no padding.
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // GL keeps an error until it is asked for, so this one check also catches errors from the
  // earlier calls.
  if (glGetError() != GL_NO_ERROR) return fail("drawing failed");

  FILE* f = std::fopen(argv[4], "wb");
  if (!f) return fail("cannot write the image");
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  std::vector<uint8_t> line((size_t)width * 3);
  for (int r = height - 1; r >= 0; --r) {  // the framebuffer's first row is the bottom
    // Copies three of each pixel's four bytes, dropping alpha: at width 100, row 2, column 5,
    // green comes from byte 205 * 4 + 1 = 821 and goes to line[16].
    for (int c = 0; c < width; ++c)
      for (int k = 0; k < 3; ++k) line[3 * c + k] = pixels[((size_t)r * width + c) * 4 + k];
    std::fwrite(line.data(), 1, line.size(), f);
  }
  const bool written = std::fclose(f) == 0;
  // A context that is still current is not destroyed until it is released, so it is released
  // first.
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display, context);
  eglTerminate(display);
  return written ? 0 : fail("cannot write the image");
}
