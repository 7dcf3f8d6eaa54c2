// The recording display door and the test context of the drawing layer's tests.

#include "scout/zb/tests/zb_test_support.h"

#include <cstring>

#include "qzprintf/qzprintf.h"

// Stands in for the window and colour libraries under the drawing layer, so its software drawing
// can be tested without a screen. Flushed rectangles and drawn lines end up in one shared Display
// record, printed text in a capture buffer, and tests read pixels and depths straight from the
// context's own planes.
struct PWRF_FILE;
int qz_printf_ui(int, const char*) { return 0; }
void tag_init(const char*, PWRF_FILE*, const uint16_t*) {}
void tag_clear() {}
int yes_no_box(const char*, const char*, const char*) { return 0; }
int edit_search_path(const char*, const char*) { return 0; }

namespace zbtest {
namespace {
std::string captured;
int capture(const char* text) {
  captured += text;
  return 0;
}
}  // namespace

// One record serves the whole process and nothing here clears it, so counts carry over from
// earlier drawing unless a test resets them.
Display& display() {
  static Display d;
  return d;
}

std::string messages() {
  qz_printf_set_batchprint(capture);
  std::string out;
  // The swap also empties the buffer, so each message is returned once.
  out.swap(captured);
  return out;
}

Context::Context(int w, int h, int zbtype) {
  ZBcreate(0, zbtype, 24, &ctx);
  const float rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // With the eye at z = -100 and the far limit at 1000, a point at z = 0 is 100 away and gets
  // depth 1000 - 100 = 900.
  ZBview(ctx, 1.0f, rot, 0, 0, -100, 0, 1000, 0, 0, -1, w, h, 1);
  ZBclip(ctx, 0, nullptr, nullptr);
}

Context::~Context() { ZBdelete(ctx); }

void Context::shade(int red, int green, int blue) {
  // Enabling comes first because a size set by ZBview takes effect only here, and pixel() and
  // depth() index the planes unchecked.
  ZBenable(ctx);
  ZBlighting(ctx, 1.0f, 1.0f, nullptr);
  ZBproperties(ctx, red, green, blue, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 1);
}

uint32_t Context::pixel(int x, int y) const {
  // Rows are stored one after another: at width 40, pixel (5, 7) is entry 7 * 40 + 5 = 285.
  const size_t at = size_t(y) * size_t(ctx->width) + size_t(x);
  return uint32_t(ctx->red[at]) << 16 | uint32_t(ctx->green[at]) << 8 | ctx->blue[at];
}

float Context::depth(int x, int y) const { return ctx->zbuf[size_t(y) * size_t(ctx->width) + size_t(x)]; }

int Context::covered(uint32_t colour) const {
  int n = 0;
  for (int y = 0; y < ctx->height; ++y)
    for (int x = 0; x < ctx->width; ++x) n += pixel(x, y) == colour;
  return n;
}

}  // namespace zbtest

int zb_display_region(int, int* width, int* height) {
  *width = 1023;
  *height = 767;
  return 1;
}
void zb_display_set_colour(int, uint32_t) {}
void zb_display_line(int, int, int, int, int) { ++zbtest::display().lines; }
void zb_display_xor_line(int, int, int, int, int) { ++zbtest::display().lines; }
uint32_t zb_display_events() { return zbtest::display().events; }
// Nonzero means failure, so no row can be read back from this display.
int zb_display_row(int, int, int, int, uint8_t*) { return -1; }
void zb_display_put_block(int, int x1, int x2, int y1, int y2, const uint8_t*, const uint8_t*,
                          const uint8_t*, int) {
  zbtest::display().blocks.push_back({x1, x2, y1, y2});
}
uint32_t zb_display_nearest(int, int, int) { return 0; }
PlatDcTag* zb_display_dc(int) { return nullptr; }
