// The scan converter of the scanline renderer: takes the tiler's triangles and planar
// polygons, clips them in world space against the band's planes and the view's clip
// plane, projects them to the screen and turns them into spans of samples for the band
// renderer. Two converters share one interface: PSCAN samples every pixel at its centre,
// RSCAN at a jittered position inside the pixel with exact coverage where edges cross.
// Also the per-triangle attribute record (map record) and the jitter tables.
#pragma once

#include <atomic>
#include <cstdint>

#include "scanshade/band.h"
#include "tiler/tiler.h"

// ---- Entry points of the tiler's output table -------------------------------------------

// One triangle (slot 0); context is the band's IMAGE record.
void process_tile(void* context, PEN_ATOM* atom, TILE_VERTEX* v0, TILE_VERTEX* v1, TILE_VERTEX* v2);
// One planar polygon of one or more loops (slot 1); codes null or one letter a point,
// 'd' marking a separator point that belongs to no loop.
void process_polygon(void* context, PEN_ATOM* atom, int count, const pwrf_point* points,
                     const char* codes, TILE_VERTEX origin, TILE_VERTEX along_u,
                     TILE_VERTEX along_v);
// The table {process_tile, process_polygon} the band renderer installs.
TILER_DISPATCH* scan_converter_table();
// Strip sink of the tiler's view services: a tessellated triangle into the current band
// (active_view); nothing when no band is set up.
void scan_strip_sink(PEN_ATOM* atom, TILE_VERTEX* v0, TILE_VERTEX* v1, TILE_VERTEX* v2);

// Triangles handed to process_tile (not counting those -d P drops).
extern std::atomic<int> triangle_count;

// ---- Scan converters ------------------------------------------------------------------

// Called for every span: samples first..last of row; entry k of the arrays describes
// column first + k; flags 'h' inside, 'm' outside. Nonzero stops the rasterisation.
typedef int (*SPAN_FN)(void* user, int row, int first, int last, const float* xs, const float* ys,
                       const char* flags);

struct PSCAN_EDGE;
struct RSCAN_VECTOR;

enum : int { SCAN_PSCAN = 0, SCAN_RSCAN = 1 };

struct SCAN_CONVERTER {
  int kind;            // SCAN_PSCAN or SCAN_RSCAN
  int x_min, x_max;    // pixel columns of the window
  int y_min, y_max;    // rows of the window
  int first_row_seen;  // smallest start row of the edges added since the last reset
  int last_row_seen;   // largest end row
  SPAN_FN span;
  void* user;
  PSCAN_EDGE** pscan_table;    // PSCAN: edges waiting for their start row, one list a row
  RSCAN_VECTOR** rscan_table;  // RSCAN: the same for vectors
  float* xs;                   // sample positions and flags of the current span
  float* ys;
  char* flags;
  int out_of_memory;  // PSCAN: an edge could not be had; the primitive draws nothing
  // Storage kept from one primitive to the next on the same thread (scan_storage_*):
  // room of the table and the span arrays, and the pool that edges come from.
  size_t table_room;
  size_t span_room;
  void* free_edges;   // edges given back, linked through their first word
  void* edge_blocks;  // blocks the edges are cut from, linked through their first word
  size_t edge_block_count;
};

// A window with x_max < x_min or y_max < y_min gives null. PSCAN also gives null when
// memory runs out; RSCAN ends the program through check_malloc.
SCAN_CONVERTER* pscan_open(int x_min, int y_min, int x_max, int y_max, SPAN_FN span, void* user);
SCAN_CONVERTER* rscan_open(int x_min, int y_min, int x_max, int y_max, SPAN_FN span, void* user);
// Adds the count - 1 edges between consecutive (x, y) points and the closing edge.
void pscan_add_polygon(SCAN_CONVERTER* sc, int count, const float* points);
void rscan_add_polygon(SCAN_CONVERTER* sc, int count, const float* points);
// Resets, adds one polygon whose codes split it into loops (a point coded 'd' closes the
// loop before it and starts the next; every loop is closed) and rasterises.
int pscan_polygon(SCAN_CONVERTER* sc, int count, const float* points, const char* codes);
int rscan_polygon(SCAN_CONVERTER* sc, int count, const float* points, const char* codes);
// Turns every edge added into spans by the even-odd rule; 1 when a span function asked
// to stop, else 0. The edge table is empty afterwards.
int pscan_rasterise(SCAN_CONVERTER* sc);
int rscan_rasterise(SCAN_CONVERTER* sc);
// Frees the edges left, the arrays and the record (null is fine).
void pscan_close(SCAN_CONVERTER* sc);
void rscan_close(SCAN_CONVERTER* sc);
void rscan_init(SCAN_CONVERTER* sc);

// Where RSCAN samples pixel (column, row) in the current frame: a fixed jitter from
// QZ_frame_number, inside the pixel's square centred on (column, row).
void rscan_sample_position(int column, int row, float* x, float* y);

// Storage of the converters. A converter is made once per thread and kind and reused by
// every primitive that thread draws: its row table and span arrays only grow, edges come
// from a pool of blocks, and a table row is cleared only when an edge used it. Take gives
// the thread's converter with room for the window (a fresh one while that is in use);
// null when memory runs out and tag is null, else check_malloc ends the program with tag.
SCAN_CONVERTER* scan_storage_take(int kind, int x_min, int y_min, int x_max, int y_max,
                                  const char* record_tag, const char* data_tag);
// Gives a converter whose table is empty back to its thread (or frees it). A pool grown
// past what ordinary primitives need is given back to the heap.
void scan_storage_give(SCAN_CONVERTER* sc);
// An edge record of size bytes from the converter's pool (size is fixed per kind); null
// when memory runs out and tag is null.
void* scan_edge_take(SCAN_CONVERTER* sc, size_t size, const char* tag);
void scan_edge_give(SCAN_CONVERTER* sc, void* edge);

// Shared by both converters: the floor of v held to [lo, hi] (NaN gives lo), so no
// coordinate reaches an integer conversion out of range; whether every x, y pair is
// finite; and the edges of a polygon handed to add, each loop closed, a point coded 'd'
// ending one loop and starting the next (codes may be null: one loop).
int scan_floor_within(float v, int lo, int hi);
bool scan_finite_points(int count, const float* points);
typedef void (*SCAN_ADD_EDGE)(SCAN_CONVERTER* sc, float xa, float ya, float xb, float yb);
void scan_add_loops(SCAN_CONVERTER* sc, int count, const float* points, const char* codes,
                    SCAN_ADD_EDGE add);

// RSCAN's edge record and row operations.
struct RSCAN_VECTOR {
  float x0, y0;  // end with the smaller y (of two equal y, the second given)
  float x1, y1;
  float slope;
  float intercept;        // x at y = 0
  float x_top, x_bottom;  // edge x at the top and bottom of the current row
  float x_low, x_high;
  int column_low, column_high;
  int continues;  // the edge reaches beyond the bottom of the row
  RSCAN_VECTOR* next;
};
RSCAN_VECTOR* new_vector(float xa, float ya, float xb, float yb);
void add_vector(SCAN_CONVERTER* sc, float xa, float ya, float xb, float yb);
void delete_vector(RSCAN_VECTOR* v);
// seek and step take the converter for its window.
void seek(const SCAN_CONVERTER* sc, RSCAN_VECTOR* list, int row);
void step(const SCAN_CONVERTER* sc, RSCAN_VECTOR* list, int row);
RSCAN_VECTOR* purge(RSCAN_VECTOR* list, int row);
RSCAN_VECTOR* sort(RSCAN_VECTOR* list);
RSCAN_VECTOR* merge(RSCAN_VECTOR* entering, RSCAN_VECTOR* active);
int scan(SCAN_CONVERTER* sc, RSCAN_VECTOR* list, int row);
int slow_sample(SCAN_CONVERTER* sc, int row, int first, int last, RSCAN_VECTOR* from,
                RSCAN_VECTOR* to, int parity);
int fast_sample(SCAN_CONVERTER* sc, int row, int first, int last);

// ---- Clipping -------------------------------------------------------------------------

// Receives one clipped piece of count world points.
typedef void (*CLIP_OUTPUT_FN)(void* user, int count, const float (*points)[3]);

// Clips a polygon against the half space (p - plane point) . normal >= 0 and passes on
// every inside piece (a concave polygon may give several).
void clip_polygon(int count, const float (*points)[3], const float plane_point[3],
                  const float plane_normal[3], CLIP_OUTPUT_FN output, void* user);
// Clips against planes 0..planes-1 in order; output gets the pieces inside all of them.
void clip_poly_mp(int count, const float (*points)[3], int planes, const float (*plane_points)[3],
                  const float (*plane_normals)[3], CLIP_OUTPUT_FN output, void* user);
// Clip output of the entry points: projects the piece to the screen and adds it to the
// converter (user). Pieces with a point that is not a finite number are dropped.
void poly_clip_disp(void* converter, int count, const float (*points)[3]);

// ---- Attribute records ----------------------------------------------------------------

// What a span function needs to reach the band renderer.
struct SCAN_TARGET {
  IMAGE* image;
  void* record;  // MAP_RECORD or POLYGON_PLANE
};
int triangle_scan_dispatch(void* target, int row, int first, int last, const float* xs,
                           const float* ys, const char* flags);
int poly_scan_dispatch(void* target, int row, int first, int last, const float* xs, const float* ys,
                       const char* flags);

// Texture frame of a planar polygon.
struct POLYGON_PLANE {
  float normal[3];  // unit, turned towards the eye
  float U[3];       // u direction
  float V[3];       // v direction
  float origin[3];  // where u = 0 and v = 0
  float u_row[3];   // (V x N) / det
  float v_row[3];   // (N x U) / det
};
// Builds the plane record from the origin corner; 0 when the frame is degenerate (U and
// V parallel or zero): nothing is drawn then.
int polygon_plane_setup(POLYGON_PLANE* plane, const TILE_VERTEX& origin);
// Attribute function of polygons (an ATTRIBUTE_FN; record is a POLYGON_PLANE).
void polygon_plane_refer(void* record, float x, float y, float z, float* u, float* v, float U[3],
                         float V[3], float normal[3]);

// Per-triangle linear functions of world position (on the stack of process_tile).
struct MAP_RECORD {
  double solver[16];  // set-up working values
  TILE_VERTEX vertex[3];
  float u_gradient[3], u_constant;
  float v_gradient[3], v_constant;
  float U_gradient[3][3], U_constant[3];  // u direction, one function per component
  float V_gradient[3][3], V_constant[3];  // v direction
  float face_normal[3];
  int setup_pending;
};
void map_init(MAP_RECORD* map, const TILE_VERTEX* v0, const TILE_VERTEX* v1, const TILE_VERTEX* v2);
// Builds the functions; 1 when the triangle has no area (set-up stays pending), else 0.
int map_setup(MAP_RECORD* map);
// Attribute function of triangles (an ATTRIBUTE_FN; record is a MAP_RECORD). A triangle
// without area gives vertex 0's values and a zero face normal.
void map_refer(void* record, float x, float y, float z, float* u, float* v, float U[3], float V[3],
               float normal[3]);

// ---- Jitter tables --------------------------------------------------------------------

constexpr int random_table_size = 512;
// The same pseudo-random values in [0, 1), fixed for every run.
extern const float f_random_numbers[random_table_size];
extern const float (&random_numbers)[random_table_size];

// ---- Window fitting (not used by scanshade) --------------------------------------------

// Fits a source window into a target window keeping proportions: scales and offsets from
// source to target.
void screen_adjust(float source_width, float source_height, float source_aspect, float target_width,
                   float target_height, float target_aspect, float* x_scale, float* y_scale,
                   float* x_offset, float* y_offset);
// The same fit from target back to source.
void screen_adjust_inverse(float source_width, float source_height, float source_aspect,
                           float target_width, float target_height, float target_aspect,
                           float* x_scale, float* y_scale, float* x_offset, float* y_offset);
