// The viewer's drawing layer: one drawing context per view window that projects, clips
// and draws lines, shapes, complex shapes, facets, strips and tessellated surfaces given
// in world coordinates, as lines through the window layer or, in the software z-buffer,
// as lit hidden-surface faces with fog, patterns and transparency passes. Single
// precision throughout; one thread.
#pragma once

#include <cstdint>

#include "rdpwrf/rdpwrf.h"

struct sVIEWCONTEXT;
struct ZBpattern_record;

// Back ends, chosen per context.
constexpr int ZB_GPIPE = 0;     // lines only, through the window layer
constexpr int ZB_EDGE = 1;      // lines through the window layer, image read back from it
constexpr int ZB_SOFTWARE = 2;  // software z-buffer
constexpr int ZB_OPENGL = 3;    // OpenGL

constexpr int ZB_MAX_CLIP_PLANES = 6;
// Line modes of ZBhighlight.
constexpr int ZB_LINES_NORMAL = 0, ZB_LINES_OVERLAY = 1, ZB_LINES_XOR = 2;
// The depth the second buffer of the transparency passes starts at: farther than any
// surface (the float whose bits are 0x58635FA9).
constexpr float ZB_FAR_MARKER = 1.0e15f;

struct ZBcontext {
  ZBcontext* next;
  int32_t window;
  int32_t zbtype;
  int32_t enabled;     // 1 shaded (z-buffer) drawing, 0 lines
  void* gl;            // OpenGL state record (zb_gl_state), null for other types
  float par_scale;     // pixels per world unit in parallel projection; 0 perspective
  float hither;
  float par_far;
  float rot[9];        // rows: screen x, screen y, depth along the viewing axis
  float eye[3];
  float centre_x, centre_y;
  float focal;         // the viewer passes it negative
  int32_t clip_count;
  float clip_point[ZB_MAX_CLIP_PLANES][3];
  float clip_normal[ZB_MAX_CLIP_PLANES][3];
  int32_t width, height;
  int16_t planes;
  int16_t highlight;
  int16_t fill_only;
  int16_t offscreen;
  int32_t colour;      // 0x00RRGGBB; -1 none
  uint8_t colour_red, colour_green, colour_blue;
  uint8_t spec_red, spec_green, spec_blue;
  uint8_t prop_extra;  // the element's level
  float diffuse;
  float ambient_term;
  float ambient_coeff;
  float specular;
  uint8_t transparency;
  uint8_t finish;
  ZBpattern_record* pattern;
  uint8_t fog_on;
  uint8_t fog_red, fog_green, fog_blue;
  float fog_distance;
  float intensity;
  float sun[3];
  float ambient;
  PWRF_LIGHT* lights;
  float* zbuf;
  float* znext;
  uint8_t *red, *green, *blue;
  int16_t dirty_x0, dirty_y0, dirty_x1, dirty_y1;
  int16_t buf_width, buf_height;
  int16_t win_width, win_height;
  sVIEWCONTEXT* tess;
  float* tess_buffer;
  int32_t tess_buffer_size;
  // Raised by the transparent converters when a transparent pixel lies in front of the
  // layer being composited; the transparency passes clear and read it.
  int32_t layer_pending;
};

// ---- Life cycle ----
void ZBinit();
// *ctx is null when the record cannot be had.
void ZBcreate(int window, int zbtype, int planes, ZBcontext** ctx);
void ZBdelete(ZBcontext* ctx);
void ZBdeleteall();

// ---- Set-up ----
void ZBview(ZBcontext* ctx, float par_scale, const float rot[9], float eye_x, float eye_y,
            float eye_z, float hither, float par_far, float centre_x, float centre_y,
            float focal, int width, int height, float aspect);
void ZBclip(ZBcontext* ctx, int count, const float (*points)[3], const float (*normals)[3]);
void ZBbegin(ZBcontext* ctx);
void ZBenable(ZBcontext* ctx);
void ZBdisable(ZBcontext* ctx);
void ZBreset(ZBcontext* ctx);
void ZBlighting(ZBcontext* ctx, float ambient, float intensity, PWRF_LIGHT* lights);
void ZBcolor(ZBcontext* ctx, int32_t rgb);
// Every value 0 to 255.
void ZBproperties(ZBcontext* ctx, int red, int green, int blue, int spec_red, int spec_green,
                  int spec_blue, int ignored1, int transparency, int finish, int diffuse,
                  int specular, int ignored2, int ambient, int extra);
void ZBfog(ZBcontext* ctx, float distance, int red, int green, int blue);
void ZBhighlight(ZBcontext* ctx, int mode);
void ZBflat(ZBcontext* ctx, int on);
void ZBdefaultpixel(uint32_t pixel);
int ZBtexture_objects(ZBcontext* ctx);

// ---- Buffers ----
void ZBzbufcreate(ZBcontext* ctx);
void ZBznxtcreate(ZBcontext* ctx);
void ZBznxtswap(ZBcontext* ctx);
// The background: image holds the red, green and blue planes one after the other.
void ZBgrab(ZBcontext* ctx, const uint8_t* image, uint32_t fill);
void ZBoffscreen(ZBcontext* ctx, int on);

// ---- Output and read-back ----
void ZBflush(ZBcontext* ctx);
void ZBprogress(ZBcontext* ctx);
void ZBfinish(ZBcontext* ctx);
int ZBrefresh(ZBcontext* ctx, int w, int h);
// *block, when set, is one allocation the caller frees with free().
void ZBgetimage(ZBcontext* ctx, int* w, int* h, uint8_t** r, uint8_t** g, uint8_t** b,
                uint8_t** block);
void ZBgetrow(ZBcontext* ctx, int x0, int x1, int y, uint8_t* r, uint8_t* g, uint8_t* b);
void ZBputrow(ZBcontext* ctx, int x0, int x1, int y, const uint8_t* r, const uint8_t* g,
              const uint8_t* b);

// ---- Drawing ----
int ZBarcsegments(ZBcontext* ctx, float centre_x, float centre_y, float centre_z,
                  float radius_a, float radius_b, float sweep);
void ZBpolyline(ZBcontext* ctx, int32_t colour, int n, const float* points);
// uv_plane: u direction, v direction, u_base, v_base, one more value (9 floats) or null.
void ZBshape(ZBcontext* ctx, int32_t colour, int n, const float* points, const float normal[3],
             const float* uv_plane, int convex);
// codes: one of 'p' point, 'o' arc (five entries), 'd' end of loop, 'b' curve, per entry.
void ZBcshape(ZBcontext* ctx, int32_t colour, int n, float* points, const char* codes,
              const float normal[3], const float* uv_plane, int convex);
void ZBfacet(ZBcontext* ctx, int32_t colour, int n, const float* points, const float* normals,
             const float* u, const float* v);
void ZBstrip(ZBcontext* ctx, int32_t colour, int n, const float* points, const float* normals,
             const float* u, const float* v);
int ZBbsurf(ZBcontext* ctx, int u_order, int v_order, const float* u_knots, const float* v_knots,
            int u_poles, int v_poles, const float* poles, const float* weights,
            int boundary_count, const float* boundary_points, int u_closed, int v_closed,
            int flags);
void ZBrevcomplex(ZBcontext* ctx, int count, const float* points, const char* codes,
                  const float origin[3], const float u[3], const float v[3], float angle_a,
                  float angle_b, float sweep, int flag1, int flag2, int flag3);
void ZBprojcomplex(ZBcontext* ctx, int count_a, const float* points_a, const char* codes_a,
                   int count_b, const float* points_b, int flag);
// 1 when the polygon is convex; normal gets its unit normal.
int zb_polygon_normal(int n, const float* points, float normal[3]);
// Selects a pattern image for the following faces; angle in degrees.
void ZBpattern(ZBcontext* ctx, const char* file_name, float u_offset, float v_offset,
               float angle, float u_scale, float v_scale, float weight, int mirror,
               int transparent, int in_units);
// The largest pattern image accepted, in bytes of its three planes.
constexpr int64_t ZB_PATTERN_BUDGET = int64_t(256) << 20;

// ---- OpenGL back end ----
// The pixel format OpenGL would draw with; 0 when OpenGL is not usable.
int zb_gl_probe();
// 1 when the chosen format is double-buffered.
int zb_gl_double_buffered();
// 1 while drawing goes to the back buffer (a repeated dynamic keyin on a shaded view).
int zb_gl_back_buffer();
// Back buffer on or off; a single-buffered format keeps drawing to the front.
void zb_gl_draw_buffer(int on);
