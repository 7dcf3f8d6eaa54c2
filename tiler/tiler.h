// Element tiler: turns the elements the design-file reader hands to placement functions
// into triangles ("tiles") and planar polygons for the scan converter, through a
// two-slot output table the program installs. Holds the registration of the placement
// functions (which each program defines), the tile functions and *_atom placement forms,
// facet and planar-shape tiling, the per-thread tessellation contexts and the adapter
// from the tessellation library's strips to tiles. Built in both real types
// (tiler_f, tiler_d); it does not link the renderer: the few view services it needs are
// installed by the program (tiler_set_view_services).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "pen/pen.h"
#include "rdpwrf/rdpwrf.h"
#include "util/real.h"

struct sVIEWCONTEXT;

// ---- Vertex record and output table ----

// One vertex as the scan converter receives it: 14 reals.
struct TILE_VERTEX {
  real u, v;      // texture coordinates
  real pos[3];    // world position
  real normal[3];
  real udir[3];   // surface direction along which u grows
  real vdir[3];   // surface direction along which v grows
};

// Slot 0: one triangle, vertices by address.
typedef void (*TILE_FN)(void* context, PEN_ATOM* atom, TILE_VERTEX* v0, TILE_VERTEX* v1,
                        TILE_VERTEX* v2);
// Slot 1: one planar polygon of count points; codes is null or one letter a point ('p' a
// point, 'd' a separator ending a loop); the frame (origin, corner along u, corner along
// v) by value.
typedef void (*POLYGON_FN)(void* context, PEN_ATOM* atom, int count, const pwrf_point* points,
                           const char* codes, TILE_VERTEX origin, TILE_VERTEX along_u,
                           TILE_VERTEX along_v);

struct TILER_DISPATCH {
  TILE_FN tile;
  POLYGON_FN polygon;
};

extern TILER_DISPATCH default_tiler_dispatch;  // two functions that do nothing
extern TILER_DISPATCH* tiler_disp;             // the table all output goes through
extern void* tiler_disp_context;               // first argument of both slots
// Elements handed to the tiler in the current load pass; counted by the capture layer,
// reset by the band renderer, read by the progress display. Atomic: several threads count.
extern std::atomic<int> tiler_count;

// Installs a table and its context. A null table (or a null slot) drops that output.
void tiler_set_dispatch(TILER_DISPATCH* table, void* context);

// ---- View services the program installs ----

// World distance one tessellation step may deviate at a point (the renderer's
// View_tolerance), and the point count of stroking an arc (its view_arc_segments).
typedef float (*TILE_TOLERANCE_FN)(float x, float y, float z);
typedef int (*TILE_ARC_SEGMENTS_FN)(void* context, float x, float y, float z, float r1,
                                    float r2, float sweep);
// Receives the tiles of tessellated strips (the renderer sends them straight to its scan
// converter with its current image record).
typedef void (*TILE_STRIP_SINK_FN)(PEN_ATOM* atom, TILE_VERTEX* v0, TILE_VERTEX* v1,
                                   TILE_VERTEX* v2);

// Any argument may be null for the built-in default: a tolerance of 0.5, the plane-fitting
// point count of an arc (arc_plane_segments with a cap of 100, less one) as its stroke
// count, and strip tiles sent through slot 0 of tiler_disp.
void tiler_set_view_services(TILE_TOLERANCE_FN tolerance, TILE_ARC_SEGMENTS_FN arc_segments,
                             TILE_STRIP_SINK_FN strip_sink);
float tile_view_tolerance(real x, real y, real z);
int tile_arc_segments(real x, real y, real z, real r1, real r2, real sweep);

// ---- Registration with the design-file reader ----

void tiler_init();  // init_geo
void init_geo();    // installs the program's placement functions of the plain kinds
void t2_init();     // installs the tiler's four piece functions

// ---- Placement functions of the program ----
// init_geo binds these twelve names. The library defines only place_facet (mesh facets
// become tiles through slot 0 of the output table in every program); each program that
// calls init_geo (or replays elements through them) defines the other eleven, so that two
// renderers can place the same elements their own way. The scanline renderer's resolve
// the element's pen atom with tile_resolve_atom and forward to the *_atom forms or tile
// functions below.

void place_light(PWRF_HEAD, const PWRF_LIGHT* light);
void place_arc(PWRF_HEAD, const real centre[3], const real xaxis[3], const real yaxis[3],
               real primary, real secondary, real start, real sweep, PWRF_TAIL);
void place_line_string(PWRF_HEAD, int count, const pwrf_point* points, PWRF_TAIL);
void place_text(PWRF_HEAD, const real origin[3], const real xdir[3], const real ydir[3],
                real width, real height, int count, const char* chars, int font, PWRF_TAIL);
void place_shape(PWRF_HEAD, int count, const pwrf_point* points, int closure, PWRF_TAIL);
void place_complex_shape(PWRF_HEAD, int count, const pwrf_point* points, const char* codes,
                         int closure, PWRF_TAIL);
void place_ellipse(PWRF_HEAD, const real centre[3], const real xaxis[3], const real yaxis[3],
                   real primary, real secondary, int closure, PWRF_TAIL);
void place_revolved_arc(PWRF_HEAD, const real arc[13], const real axis[13], int closure,
                        PWRF_TAIL);
void place_revolved_line(PWRF_HEAD, const real seg[6], const real axis[13], int closure,
                         PWRF_TAIL);
void place_projected_arc(PWRF_HEAD, const real arc1[13], const real arc2[13], int closure,
                         PWRF_TAIL);
void place_facet(PWRF_HEAD, int count, const pwrf_point* points, const pwrf_point* normals,
                 const real* u, const real* v, int ref, int symb);
void place_bsurf(PWRF_HEAD, int uorder, int vorder, int upoles, int vrows,
                 const pwrf_point* poles, const real* uknots, const real* vknots,
                 const real* weights, int nbound, const real* bound, int uclosed,
                 int vclosed, int solid, PWRF_TAIL);

// ---- Placement forms of the library ----
// The piece receivers (header by address) that t2_init registers resolve the pen atom
// from the header. The *_atom forms take an atom the caller resolved already (the
// geometry FIFO resolves it when it captures an element, so a pen-table switch cannot
// race a queued placement); an atom of null tiles with relative texture coordinates.

PEN_ATOM* tile_resolve_atom(int level, int colour, int32_t rgb, int32_t reserved);

void place_projected_line2(const PWRF_CPLXHEAD* head, real start_len, real end_len,
                           real total_len, const pwrf_point* seg1, const pwrf_point* seg2);
void place_projected_arc2(const PWRF_CPLXHEAD* head, real start_len, real end_len,
                          real total_len, const pwrf_point* arc1, const pwrf_point* arc2);
void place_revolved_line2(const PWRF_CPLXHEAD* head, real start_len, real end_len,
                          real total_len, real radius, const pwrf_point* axis,
                          const pwrf_point* seg);
void place_revolved_arc2(const PWRF_CPLXHEAD* head, real start_len, real end_len,
                         real total_len, real radius, const pwrf_point* axis,
                         const pwrf_point* arc);
void place_rev_cplx(const PWRF_CPLXHEAD* head, int type, int closed, const PWRF_GEOMBUF* start,
                    const PWRF_GEOMBUF* end, const pwrf_point* axis);

// Atom forms (arguments after the four head values, or after the header).
// Facet: always the triangle of the first three vertices; nothing when count is below 3.
void place_facet_atom(PEN_ATOM* atom, int count, const pwrf_point* points,
                      const pwrf_point* normals, const real* u, const real* v);
void place_shape_atom(PEN_ATOM* atom, int count, const pwrf_point* points);
void place_complex_shape_atom(PEN_ATOM* atom, int count, const pwrf_point* points,
                              const char* codes);
void place_ellipse_atom(PEN_ATOM* atom, const real centre[3], const real xaxis[3],
                        const real yaxis[3], real primary, real secondary);
void place_revolved_arc_atom(PEN_ATOM* atom, const real arc[13], const real axis[13]);
void place_revolved_line_atom(PEN_ATOM* atom, const real seg[6], const real axis[13]);
void place_projected_arc_atom(PEN_ATOM* atom, const real arc1[13], const real arc2[13]);
void place_bsurf_atom(PEN_ATOM* atom, int uorder, int vorder, int upoles, int vrows,
                      const pwrf_point* poles, const real* uknots, const real* vknots,
                      const real* weights, int nbound, const real* bound, int uclosed,
                      int vclosed, int solid);
void place_projected_line2_atom(PEN_ATOM* atom, real start_len, real end_len, real total_len,
                                const pwrf_point* seg1, const pwrf_point* seg2);
void place_projected_arc2_atom(PEN_ATOM* atom, real start_len, real end_len, real total_len,
                               const pwrf_point* arc1, const pwrf_point* arc2);
void place_revolved_line2_atom(PEN_ATOM* atom, real start_len, real end_len, real total_len,
                               real radius, const pwrf_point* axis, const pwrf_point* seg);
void place_revolved_arc2_atom(PEN_ATOM* atom, real start_len, real end_len, real total_len,
                              real radius, const pwrf_point* axis, const pwrf_point* arc);
// The header is still needed: its cap flag decides the end caps.
void place_rev_cplx_atom(PEN_ATOM* atom, const PWRF_CPLXHEAD* head, int type, int closed,
                         const PWRF_GEOMBUF* start, const PWRF_GEOMBUF* end,
                         const pwrf_point* axis);

// ---- Tile functions ----

void tile_arc();          // arcs have no area: nothing
void tile_line_string();  // line strings have no area: nothing
// One plain polygon with the header's words 0-3 and the ranges (0, 1, 1, 0, 1, 1).
void tile_shape(int level, int colour, int32_t rgb, int32_t reserved, int count,
                const pwrf_point* points);
// One plain polygon; ranges (ua, ub, uscale, va, vb, vscale) as shape_space takes them.
void tile_shape2(const PWRF_CPLXHEAD* head, real ua, real ub, real uscale, real va, real vb,
                 real vscale, int count, const pwrf_point* points);
void tile_shape2_atom(PEN_ATOM* atom, real ua, real ub, real uscale, real va, real vb,
                      real vscale, int count, const pwrf_point* points);
// One complex shape from a geometry buffer ('p', 'd' and five-entry 'o' arc records).
void tile_complex_shape(int level, int colour, int32_t rgb, int32_t reserved, int count,
                        const pwrf_point* points, const char* codes);
void tile_complex_shape_atom(PEN_ATOM* atom, int count, const pwrf_point* points,
                             const char* codes);

// Curved kinds, cut into tiles through slot 0. Arc records given as pwrf_point* are the
// reader's five entries (centre, x axis, y axis, (rx, ry, 0), (start, sweep, length));
// the plain kinds' 13 values are centre, x axis, y axis, rx, ry, start, sweep. Ranges
// (ua, ub, uscale, va, vb, vscale) are divided by their scales unless the atom has the
// absolute-scale bit. Each returns the number of steps drawn, 0 when nothing was drawn
// (no area, values that are not finite, no segments, or more than TILE_SWEEP_LIMIT).

// Filled ellipse: a fan of one tile per segment around the centre.
int tile_ellipse(int level, int colour, int32_t rgb, int32_t reserved, const real centre[3],
                 const real xaxis[3], const real yaxis[3], real rx, real ry);
int tile_ellipse_atom(PEN_ATOM* atom, const real centre[3], const real xaxis[3],
                      const real yaxis[3], real rx, real ry);
// Surface between two arcs, two tiles a step: u along the arcs, v from va on arc2 to vb
// on arc1.
int tile_projected_arc2(const PWRF_CPLXHEAD* head, real ua, real ub, real uscale, real va,
                        real vb, real vscale, const pwrf_point* arc1, const pwrf_point* arc2);
int tile_projected_arc2_atom(PEN_ATOM* atom, real ua, real ub, real uscale, real va, real vb,
                             real vscale, const pwrf_point* arc1, const pwrf_point* arc2);
// The same with the ranges (0, 1, 1, 0, 1, 1).
int tile_projected_arc(int level, int colour, int32_t rgb, int32_t reserved,
                       const real arc1[13], const real arc2[13]);
// Line p0-p1 revolved about the axis arc's axis by its sweep: u runs around the axis (0 to
// radius * sweep in world units), v along the line from ub at p0 to ua at p1.
int tile_revolved_line2(const PWRF_CPLXHEAD* head, real ua, real ub, real uscale, real radius,
                        const real p0[3], const real p1[3], const pwrf_point* axis);
int tile_revolved_line2_atom(PEN_ATOM* atom, real ua, real ub, real uscale, real radius,
                             const real p0[3], const real p1[3], const pwrf_point* axis);
// seg: the two end points; the v range is the line's length, radius the axis arc's larger.
int tile_revolved_line(int level, int colour, int32_t rgb, int32_t reserved, const real seg[6],
                       const real axis[13]);
// Profile arc revolved about the axis arc's axis: a grid of two tiles a quad, u along the
// profile, v around the axis (0 to 1, or 0 to radius * sweep in world units); returns the
// number of quads.
int tile_revolved_arc2(const PWRF_CPLXHEAD* head, real ua, real ub, real uscale, real radius,
                       const pwrf_point* axis, const pwrf_point* profile);
int tile_revolved_arc2_atom(PEN_ATOM* atom, real ua, real ub, real uscale, real radius,
                            const pwrf_point* axis, const pwrf_point* profile);
int tile_revolved_arc(int level, int colour, int32_t rgb, int32_t reserved,
                      const real profile[13], const real axis[13]);
// The surface of a revolved complex shape (the profile turned about the axis arc's axis by
// its sweep), through the tessellation library's adapter for it; value is the placement's
// further value. Nothing is drawn without the thread's tessellation context. An atom with
// the absolute-scale bit sets the texture dimensions (1, absolute_height): the scanline
// renderer takes 1, the ray tracer -1, as for its B-spline surfaces.
void tile_revolved_complex(PEN_ATOM* atom, int value, const PWRF_GEOMBUF* profile,
                           const pwrf_point* axis, double absolute_height = 1.0);

// Most steps of one curved element (segments of an ellipse or of a surface between two
// arcs, quads of a revolved arc); a larger element is not drawn.
constexpr long TILE_SWEEP_LIMIT = 1 << 20;

// ---- Plane fitting and texture frames ----

// Centroid and unit normal (area vector of the first loop seen from the centroid); 1, or
// 0 when the points span no area. codes may be null (every entry a point).
int shp_best_plane(int count, const pwrf_point* points, const char* codes, real centroid[3],
                   real normal[3]);
// Orthonormal frame in the plane: V from the first edge (or arc axis) not parallel to N,
// U = V x N. 1, or 0 when no in-plane direction is found. centroid is not read.
int shp_best_space(int count, const pwrf_point* points, const char* codes,
                   const real centroid[3], const real normal[3], real u[3], real v[3],
                   real n[3]);
// The same frame turned the other way round.
int shp_best_space_ms(int count, const pwrf_point* points, const char* codes,
                      const real centroid[3], const real normal[3], real u[3], real v[3],
                      real n[3]);
// Measures the extent of the points in the frame (C, N, U, V) and fills the three frame
// records. Returns 1, or 0 when the frame is degenerate (an empty u or v range, or values
// that are not finite); the records are then left as they were.
int shape_space(const PEN_ATOM* atom, real ua, real ub, real uscale, real va, real vb,
                real vscale, int count, const pwrf_point* points, const char* codes,
                const real c[3], const real n[3], const real u[3], const real v[3],
                TILE_VERTEX* origin, TILE_VERTEX* along_u, TILE_VERTEX* along_v);
// Points of an arc record used for plane fitting: between 4 and cap.
int arc_plane_segments(const real centre[3], real rx, real ry, real sweep, int cap);
// Strokes an arc into out, which must hold tile_arc_segments(...) + 1 points; returns the
// number written (0 when the arc has no segments).
int stroke_ellipse(real cx, real cy, real cz, const real x[3], const real y[3], real rx,
                   real ry, real start, real sweep, pwrf_point* out);

// Largest stroked size of one complex shape; larger shapes are not drawn.
constexpr int TILE_STROKE_LIMIT = 1 << 20;

// ---- Per-thread state and tessellation ----

constexpr int TILE_OUTPUT_FLOATS = 4096;

// A growable array of doubles owned by a thread; grows, never shrinks.
struct TILE_ARRAY {
  double* data;
  size_t capacity;  // in doubles
};

struct TILE_THREAD {
  sVIEWCONTEXT* context;  // null until tile_thread_init (or when allocation failed)
  float output[TILE_OUTPUT_FLOATS];
  TILE_ARRAY poles, uknots, vknots, weights, boundary;  // B-spline conversion
  TILE_ARRAY profile;  // revolved profile points, three doubles each
};

// The calling thread's tiler state.
TILE_THREAD* tile_thread();
// Makes sure the array holds at least count doubles (old contents are not kept); 1, or
// 0 when the allocation failed (the capacity is then 0).
int tile_array_reserve(TILE_ARRAY* array, size_t count);
// Creates and sets up the thread's tessellation context from the QZ_ view values.
void tile_thread_init();
// Frees the thread's context and arrays and clears its state.
void tile_thread_shutdown();
// End-of-strip function: sends every triangle of the strip in the thread's output buffer
// to the strip sink; user is the element's pen atom.
void tile_strip_out(sVIEWCONTEXT* context, int nFloats, int nVerts, int flags, void* user);

// ---- Utilities ----

// Turns two conjugate semi-axes of an ellipse into its principal axes, in place.
void ele_ortho(real axis1[3], real axis2[3], real* radius1, real* radius2, real* start);
real vfabs(real x);
