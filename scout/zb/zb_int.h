// Inside the drawing layer: the triangle corner record, the pipeline's steps (clipping,
// set-up, subdivision, scan conversion, lighting), the pattern record and the display
// adapter through which the layer reaches the window and colour libraries.
#pragma once

#include <cstdint>

#include "scout/zb/zb.h"

// One triangle corner, projected and lit.
struct zb_vertex {
  float pos[3];
  float sx, sy, sz;  // screen column, row and depth value
  float normal[3];
  float u, v;        // pattern coordinates in texels
  float diffuse[3];  // lit colour, 0..255 scale
  float specular[3];
  float eye_depth;   // depth along the viewing axis
};

// Per-triangle subdivision state: the lighting tightens it under a spot light.
struct zb_split {
  int16_t split_limit;  // squared screen length above which an edge is split
  int16_t force_split;
  int16_t split_depth;
};
constexpr int16_t ZB_SPLIT_LIMIT = 1024;      // 32 pixels
constexpr int16_t ZB_SPOT_SPLIT_LIMIT = 64;   // 8 pixels
constexpr int ZB_SPLIT_DEPTH = 8;
constexpr float ZB_SPLIT_COLOUR_STEP = 4.0f;

// Pattern record; flags bits.
constexpr uint8_t ZB_PAT_TRANSPARENT = 1, ZB_PAT_IN_UNITS = 2, ZB_PAT_OPENGL = 4;
struct ZBpattern_record {
  ZBpattern_record* next;
  uint16_t width, height;
  float u_offset, v_offset;
  float m_uu, m_uv, m_vu, m_vv;
  float weight;
  uint8_t trans_red, trans_green, trans_blue;
  uint8_t flags;
  uint8_t* pixels;  // red plane
  uint8_t* green_plane;
  uint8_t* blue_plane;
  uint32_t texture_name;
  uint32_t texture_context;  // the OpenGL back end's rendering context the name belongs to
  int32_t colour;
  char* name;
};

// Byte-to-intensity table: entry i = i / 255.
extern const float* const zb_intensity;

// 1 when the image planes and depth buffer exist for the context's current size (a new
// size from ZBview takes effect at the next ZBenable or ZBoffscreen).
int zb_buffers_ready(const ZBcontext* ctx);

// Projection of one world point (fills sx, sy, sz and eye_depth).
void zb_project(const ZBcontext* ctx, const float p[3], zb_vertex* out);

// Triangle pipeline.
void zb_strip(ZBcontext* ctx, int n, const float* points, const float normal[3]);
void zb_strip_normals(ZBcontext* ctx, int n, const float* points, const float* normals);
void zb_strip_uv(ZBcontext* ctx, int n, const float* points, const float* normals,
                 const float* u, const float* v);

// Scan converters.
void zb_span_smooth(ZBcontext* ctx, const zb_vertex* a, const zb_vertex* b, const zb_vertex* c);
void zb_span_flat(ZBcontext* ctx, const float* p0, const float* p1, const float* p2);
void zb_span_layer(ZBcontext* ctx, const zb_vertex* a, const zb_vertex* b, const zb_vertex* c);
void zb_span_pattern(ZBcontext* ctx, const zb_vertex* a, const zb_vertex* b, const zb_vertex* c);
void zb_span_pattern_layer(ZBcontext* ctx, const zb_vertex* a, const zb_vertex* b,
                           const zb_vertex* c);
// Texel index of a pattern coordinate (texels), wrapped as the opaque and the transparent
// converters wrap it; always inside 0 .. size - 1.
int zb_wrap_opaque(float fraction, int size);
int zb_wrap_layer(float texels, int size);

// Lighting of one vertex (fills diffuse and specular); may tighten split.
void zb_light_vertex(const ZBcontext* ctx, zb_vertex* vertex, zb_split* split);

// Level test of a light: the reader keeps level n (1-63) at bit n - 1 and level 0 at bit 63.
int zb_light_on_level(const PWRF_LIGHT* light, int level);

// Strip decomposition of polygons with holes.
typedef void (*zb_strip_receiver)(ZBcontext* ctx, int n, const float* points,
                                  const float normal[3]);
void zb_polygon_strips(ZBcontext* ctx, int loops, const int* counts, const float* points,
                       const float normal[3], zb_strip_receiver receiver);
void zb_textured_receiver(ZBcontext* ctx, int n, const float* points, const float normal[3]);
// Texture-mapping state of the next textured polygon: plane is null or 9 floats.
void zb_set_uv_plane(const float origin[3], const float* plane);
void zb_textured_triangle(ZBcontext* ctx, const float* points, const float* normals,
                          const float* u, const float* v);
// 1 when a button or delete event is pending (drawing of a textured element stops).
int zb_events_pending();

// Strip receiver of the tessellation context.
void zb_tess_strip(sVIEWCONTEXT* tess, int float_count, int vertex_count, int flags, void* user);

// ---- Display adapter: the only calls into the window layer and the colour library ----
// The drawable extent of a window (right minus left, bottom minus top); 0 on failure.
int zb_display_region(int window, int* width, int* height);
void zb_display_set_colour(int window, uint32_t pixel);
void zb_display_line(int window, int x1, int y1, int x2, int y2);
void zb_display_xor_line(int window, int x1, int y1, int x2, int y2);
uint32_t zb_display_events();
// One row of 4-byte pixels (red, green, blue, 0) of the window; 0 on success.
int zb_display_row(int window, int x0, int x1, int y, uint8_t* pixels);
// Draws the image rectangle x1..x2, y1..y2 (inclusive); the planes point at (x1, y1).
void zb_display_put_block(int window, int x1, int x2, int y1, int y2, const uint8_t* r,
                          const uint8_t* g, const uint8_t* b, int stride);
// The colour value of a colour on the window's screen; 0 when there is none.
uint32_t zb_display_nearest(int red, int green, int blue);
// Event bits the textured drawing stops on (button, delete).
constexpr uint32_t ZB_EVENT_STOP_MASK = (1u << 1) | (1u << 3);

// The window's device context (null without one), for the OpenGL back end.
struct PlatDcTag* zb_display_dc(int window);

// ---- OpenGL back end entry points ----
struct PlatGlContextTag;
// The state record of an OpenGL context (ctx->gl). Device coordinates of a projected
// vertex: X = sx x x_scale + x_offset, Y likewise, Z = depth x z_scale + z_offset.
struct zb_gl_state {
  PlatDcTag* hdc;
  PlatGlContextTag* hglrc;
  float clear_red, clear_green, clear_blue;
  float x_scale, y_scale, z_scale;
  float x_offset, y_offset, z_offset;
  int32_t texture_objects;
  int32_t depth_only_clear;  // a background image is in use: only depth is cleared
  int32_t spare[2];
};
int zb_gl_init(int window, void** state);
int zb_gl_view(ZBcontext* ctx, float aspect);
// The largest texture side (a power of two, at most 4096); 0 without OpenGL.
int zb_gl_largest_texture();
void zb_gl_enable(ZBcontext* ctx);
void zb_gl_disable(ZBcontext* ctx);
void zb_gl_begin(ZBcontext* ctx);
void zb_gl_reset(ZBcontext* ctx);
void zb_gl_flush(ZBcontext* ctx);
void zb_gl_finish(ZBcontext* ctx);
void zb_gl_background(ZBcontext* ctx, const uint8_t* image, uint32_t fill);
void zb_gl_properties(ZBcontext* ctx);
void zb_gl_fog(ZBcontext* ctx, int on, float distance, int red, int green, int blue);
int zb_gl_pattern(ZBcontext* ctx);
int zb_gl_getrow(ZBcontext* ctx, int x0, int x1, int y, uint8_t* r, uint8_t* g, uint8_t* b);
int zb_gl_getimage(ZBcontext* ctx, uint8_t** block);
void zb_gl_delete(ZBcontext* ctx);
void zb_gl_lines_begin(ZBcontext* ctx);
void zb_gl_line(ZBcontext* ctx, const float a[3], const float b[3]);
void zb_gl_lines_end(ZBcontext* ctx);
void zb_gl_triangle(ZBcontext* ctx, const zb_vertex* a, const zb_vertex* b, const zb_vertex* c);
void zb_gl_triangle_uv(ZBcontext* ctx, const zb_vertex* a, const zb_vertex* b,
                       const zb_vertex* c);
