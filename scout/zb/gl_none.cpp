// The OpenGL back end of programs without windows (and of the drawing layer's own tests):
// the probe says OpenGL is not usable, so no view is given an OpenGL context, and a
// context of that type made anyway has no state record and draws nothing.

#include "scout/zb/zb_int.h"

int zb_gl_probe() { return 0; }
int zb_gl_init(int, void** state) {
  *state = nullptr;
  return -1;
}
int zb_gl_view(ZBcontext*, float) { return -1; }
int zb_gl_largest_texture() { return 0; }
void zb_gl_enable(ZBcontext*) {}
void zb_gl_disable(ZBcontext*) {}
void zb_gl_begin(ZBcontext*) {}
void zb_gl_reset(ZBcontext*) {}
void zb_gl_flush(ZBcontext*) {}
void zb_gl_finish(ZBcontext*) {}
void zb_gl_background(ZBcontext*, const uint8_t*, uint32_t) {}
void zb_gl_properties(ZBcontext*) {}
void zb_gl_fog(ZBcontext*, int, float, int, int, int) {}
int zb_gl_pattern(ZBcontext*) { return -1; }
int zb_gl_getrow(ZBcontext*, int, int, int, uint8_t*, uint8_t*, uint8_t*) { return -1; }
int zb_gl_double_buffered() { return 0; }
int zb_gl_back_buffer() { return 0; }
void zb_gl_draw_buffer(int) {}
int zb_gl_getimage(ZBcontext*, uint8_t** block) {
  *block = nullptr;
  return -1;
}
void zb_gl_delete(ZBcontext*) {}
void zb_gl_lines_begin(ZBcontext*) {}
void zb_gl_line(ZBcontext*, const float*, const float*) {}
void zb_gl_lines_end(ZBcontext*) {}
void zb_gl_triangle(ZBcontext*, const zb_vertex*, const zb_vertex*, const zb_vertex*) {}
void zb_gl_triangle_uv(ZBcontext*, const zb_vertex*, const zb_vertex*, const zb_vertex*) {}
