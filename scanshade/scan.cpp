// Entry points of the scan converter: the tiler's triangles and planar polygons are
// clipped in world space against the planes of the band's cells (band.h) and the view's
// clip plane, projected to the screen and handed to PSCAN or RSCAN (-j), whose spans go to
// the band renderer with the primitive's attribute function. Everything here lives on the
// stack of one call, so any number of drawing threads may enter at once.
#include "scanshade/scan.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "scanshade/frames.h"
#include "util/qzvals.h"
#include "util/util.h"
#include "util/vec3.h"

static_assert(std::is_same_v<real, float>, "the renderer's tiler works in single precision");

std::atomic<int> triangle_count{0};

namespace {

constexpr int CLIP_PLANES = 5;
constexpr int CLIP_STACK_POINTS = 50;
constexpr int SCREEN_STACK_POINTS = 100;

// A cell's four planes (band.h), then the view's clip plane.
void cell_clip_planes(const BAND_CELL& cell, float points[CLIP_PLANES][3],
                      float normals[CLIP_PLANES][3]) {
  std::memcpy(points, cell.points, sizeof cell.points);
  std::memcpy(normals, cell.normals, sizeof cell.normals);
  for (int k = 0; k < 3; ++k) {
    points[4][k] = QZ_clip_p[k];
    normals[4][k] = QZ_clip_n[k];
  }
}

// A converter for the band's columns and the cell's rows.
SCAN_CONVERTER* open_converter(IMAGE* image, const BAND_CELL& cell, SPAN_FN span,
                               SCAN_TARGET* target) {
  int x0, y0, x1, y1;
  band_window(image, &x0, &y0, &x1, &y1);
  return opt_jitter ? rscan_open(x0, cell.first, x1, cell.last, span, target)
                    : pscan_open(x0, cell.first, x1, cell.last, span, target);
}

int rasterise(SCAN_CONVERTER* sc) {
  return sc->kind == SCAN_RSCAN ? rscan_rasterise(sc) : pscan_rasterise(sc);
}

void close_converter(SCAN_CONVERTER* sc) {
  if (sc->kind == SCAN_RSCAN)
    rscan_close(sc);
  else
    pscan_close(sc);
}

// The point between two points on either side of the plane. Distances and weights are
// kept in double: a vertex far outside the band would otherwise move the crossing by
// far more than a pixel.
void crossing(const float a[3], double da, const float b[3], double db, float out[3]) {
  const double wa = std::fabs(db / (db - da)), wb = std::fabs(da / (db - da));
  for (int k = 0; k < 3; ++k) out[k] = (float)(a[k] * wa + b[k] * wb);
}

// Signed distance of a point from a clip plane, in double.
inline double plane_distance(const float p[3], const float plane_point[3],
                             const float plane_normal[3]) {
  double d = 0.0;
  for (int k = 0; k < 3; ++k) d += ((double)p[k] - plane_point[k]) * (double)plane_normal[k];
  return d;
}

// Whether every point is inside every plane: the clipper would hand the polygon on whole.
bool inside_all(int count, const float (*points)[3], int planes, const float (*plane_points)[3],
                const float (*plane_normals)[3]) {
  for (int j = 0; j < planes; ++j)
    for (int i = 0; i < count; ++i)
      if (plane_distance(points[i], plane_points[j], plane_normals[j]) < 0.0) return false;
  return true;
}

// Memory a thread keeps for polygons too long for the stack: a block grows to the
// longest polygon seen and serves the thread's later polygons. The clipper keeps one per
// nesting level (a piece is clipped again while its parent's memory is in use); levels
// past the kept ones allocate per call.
class KeptBlock {
 public:
  KeptBlock() = default;
  KeptBlock(const KeptBlock&) = delete;
  KeptBlock& operator=(const KeptBlock&) = delete;
  ~KeptBlock() { std::free(data_); }
  void* take(const char* tag, size_t bytes) {
    if (bytes > size_) {
      std::free(data_);
      data_ = nullptr;
      size_ = 0;
      data_ = check_malloc(tag, bytes);
      size_ = bytes;
    }
    return data_;
  }

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
};

constexpr int KEPT_CLIP_LEVELS = 8;
// Largest block kept (some 5000 points); longer polygons allocate per call, so that a
// rare huge one leaves no memory with the thread.
constexpr size_t KEPT_BLOCK_BYTES = 64 * 1024;

struct KeptScratch {
  KeptBlock distances[KEPT_CLIP_LEVELS];
  KeptBlock pieces[KEPT_CLIP_LEVELS];
  KeptBlock screen;
  int clip_depth = 0;  // clip_polygon calls active on the thread
};
thread_local KeptScratch kept_scratch;

// State of clip_poly_mp's chain of planes.
struct ClipChain {
  int depth;
  int planes;
  const float (*points)[3];
  const float (*normals)[3];
  CLIP_OUTPUT_FN output;
  void* user;
};

void clip_chain_output(void* chain, int count, const float (*points)[3]) {
  auto* c = static_cast<ClipChain*>(chain);
  ++c->depth;
  if (c->depth == c->planes)
    c->output(c->user, count, points);
  else
    clip_polygon(count, points, c->points[c->depth], c->normals[c->depth], clip_chain_output, c);
  --c->depth;
}

}  // namespace

// ---- Clipping -------------------------------------------------------------------------

void clip_polygon(int count, const float (*points)[3], const float plane_point[3],
                  const float plane_normal[3], CLIP_OUTPUT_FN output, void* user) {
  if (count <= 0 || !points) return;
  KeptScratch& kept = kept_scratch;
  const int level = kept.clip_depth++;
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{kept.clip_depth};
  double distance_stack[CLIP_STACK_POINTS];
  float piece_stack[CLIP_STACK_POINTS + 1][3];
  const bool small = count <= CLIP_STACK_POINTS;
  const size_t distance_bytes = (size_t)count * sizeof(double);
  const size_t piece_bytes = ((size_t)count + 1) * 3 * sizeof(float);
  const bool keep = !small && level < KEPT_CLIP_LEVELS && piece_bytes <= KEPT_BLOCK_BYTES;
  double* d = small  ? distance_stack
              : keep ? static_cast<double*>(kept.distances[level].take("Clip polygon", distance_bytes))
                     : static_cast<double*>(check_malloc("Clip polygon", distance_bytes));
  float(*piece)[3] = small  ? piece_stack
                     : keep ? static_cast<float(*)[3]>(kept.pieces[level].take("Clip polygon", piece_bytes))
                            : static_cast<float(*)[3]>(check_malloc("Clip polygon", piece_bytes));

  int first_outside = -1;
  for (int i = 0; i < count; ++i) {
    d[i] = plane_distance(points[i], plane_point, plane_normal);
    if (d[i] < 0.0 && first_outside < 0) first_outside = i;
  }
  bool any_inside = false;
  for (int i = 0; i < count; ++i) any_inside = any_inside || !(d[i] < 0.0);

  if (first_outside < 0) {
    output(user, count, points);
  } else if (any_inside) {
    // Start at the last point of an outside run, so that the next point is inside; each
    // inside run becomes one piece, closed by the two crossing points.
    auto at = [count](int i) { return i % count; };
    int i = first_outside;
    while (d[at(i + 1)] < 0.0) ++i;
    while (i < count) {
      int n = 0;
      int j = i + 1;
      crossing(points[at(i)], d[at(i)], points[at(j)], d[at(j)], piece[n++]);
      for (; !(d[at(j)] < 0.0); ++j, ++n)
        for (int k = 0; k < 3; ++k) piece[n][k] = points[at(j)][k];
      crossing(points[at(j - 1)], d[at(j - 1)], points[at(j)], d[at(j)], piece[n++]);
      output(user, n, piece);
      i = j;
      while (d[at(i + 1)] < 0.0) ++i;
    }
  }
  if (!small && !keep) {
    std::free(d);
    std::free(piece);
  }
}

void clip_poly_mp(int count, const float (*points)[3], int planes, const float (*plane_points)[3],
                  const float (*plane_normals)[3], CLIP_OUTPUT_FN output, void* user) {
  if (planes <= 0) {
    if (count > 0 && points) output(user, count, points);
    return;
  }
  // Most primitives lie wholly inside the band: no chain of copies for them.
  if (count > 0 && points && inside_all(count, points, planes, plane_points, plane_normals)) {
    output(user, count, points);
    return;
  }
  ClipChain chain{0, planes, plane_points, plane_normals, output, user};
  clip_polygon(count, points, plane_points[0], plane_normals[0], clip_chain_output, &chain);
}

void poly_clip_disp(void* converter, int count, const float (*points)[3]) {
  auto* sc = static_cast<SCAN_CONVERTER*>(converter);
  if (!sc || count < 1) return;
  float stack[SCREEN_STACK_POINTS * 2];
  const bool small = count <= SCREEN_STACK_POINTS;
  const size_t bytes = (size_t)count * 2 * sizeof(float);
  const bool keep = !small && bytes <= KEPT_BLOCK_BYTES;
  float* xy = small  ? stack
              : keep ? static_cast<float*>(kept_scratch.screen.take("Polygon", bytes))
                     : static_cast<float*>(check_malloc("Polygon", bytes));
  bool finite = true;
  for (int i = 0; i < count && finite; ++i) {
    float p[3] = {points[i][0], points[i][1], points[i][2]};
    QZ_world_to_screen(p);
    xy[2 * i] = p[0];
    xy[2 * i + 1] = p[1];
    finite = std::isfinite(p[0]) && std::isfinite(p[1]);
  }
  // A point that is not a number has no place on the screen: the piece draws nothing.
  if (finite) {
    if (sc->kind == SCAN_RSCAN)
      rscan_add_polygon(sc, count, xy);
    else
      pscan_add_polygon(sc, count, xy);
  }
  if (!small && !keep) std::free(xy);
}

// ---- Attribute records and span functions ----------------------------------------------

int triangle_scan_dispatch(void* target, int row, int first, int last, const float* xs,
                           const float* ys, const char* flags) {
  auto* t = static_cast<SCAN_TARGET*>(target);
  return normal_band_jitter(t->image, row, first, last, xs, ys, flags, map_refer, t->record);
}

int poly_scan_dispatch(void* target, int row, int first, int last, const float* xs, const float* ys,
                       const char* flags) {
  auto* t = static_cast<SCAN_TARGET*>(target);
  return normal_band_jitter(t->image, row, first, last, xs, ys, flags, polygon_plane_refer,
                            t->record);
}

int polygon_plane_setup(POLYGON_PLANE* plane, const TILE_VERTEX& origin) {
  float N[3], VxN[3], NxU[3];
  for (int k = 0; k < 3; ++k) {
    plane->U[k] = origin.udir[k];
    plane->V[k] = origin.vdir[k];
    plane->origin[k] = origin.pos[k] - origin.u * origin.udir[k] - origin.v * origin.vdir[k];
  }
  vec3::cross(plane->U, plane->V, N);
  const float length = vec3::normalize(N);
  if (!(length > 0.0f) || !std::isfinite(length)) return 0;
  // Towards the eye: the face normal is what illumination turns the shading normal by.
  float towards_eye[3];
  for (int k = 0; k < 3; ++k)
    towards_eye[k] = QZ_perspect ? QZ_eye[k] - plane->origin[k] : -QZ_view[2][k];
  if (vec3::dot(N, towards_eye) < 0.0f)
    for (float& c : N) c = -c;
  vec3::cross(plane->V, N, VxN);
  vec3::cross(N, plane->U, NxU);
  const float det = vec3::dot(plane->U, VxN);
  if (det == 0.0f || !std::isfinite(det)) return 0;
  for (int k = 0; k < 3; ++k) {
    plane->normal[k] = N[k];
    plane->u_row[k] = VxN[k] / det;
    plane->v_row[k] = NxU[k] / det;
  }
  return 1;
}

void polygon_plane_refer(void* record, float x, float y, float z, float* u, float* v, float U[3],
                         float V[3], float normal[3]) {
  const auto* plane = static_cast<const POLYGON_PLANE*>(record);
  const float d[3] = {x - plane->origin[0], y - plane->origin[1], z - plane->origin[2]};
  *u = vec3::dot(d, plane->u_row);
  *v = vec3::dot(d, plane->v_row);
  vec3::copy(U, plane->U);
  vec3::copy(V, plane->V);
  vec3::copy(normal, plane->normal);
}

// ---- Entry points ---------------------------------------------------------------------

void process_tile(void* context, PEN_ATOM* atom, TILE_VERTEX* v0, TILE_VERTEX* v1,
                  TILE_VERTEX* v2) {
  if (opt_debug & OPT_DEBUG_P) return;
  ++triangle_count;
  auto* image = static_cast<IMAGE*>(context);
  if (!image || !v0 || !v1 || !v2) return;

  MAP_RECORD map;
  map_init(&map, v0, v1, v2);
  const float corners[3][3] = {{v0->pos[0], v0->pos[1], v0->pos[2]},
                               {v1->pos[0], v1->pos[1], v1->pos[2]},
                               {v2->pos[0], v2->pos[1], v2->pos[2]}};
  // Edge-on in the image: no depth plane, and any sliver of samples would take the
  // depths of the primitive drawn before.
  if (initialize_planes(image, corners[0], corners[1], corners[2])) return;
  zbuf_set_symbology(image, atom);

  BAND_CELL cells[BAND_CELLS_MOST];
  const int cell_count = band_cells(image, cells);
  SCAN_TARGET target{image, &map};
  for (int c = 0; c < cell_count; ++c) {
    float plane_points[CLIP_PLANES][3], plane_normals[CLIP_PLANES][3];
    cell_clip_planes(cells[c], plane_points, plane_normals);
    SCAN_CONVERTER* sc = open_converter(image, cells[c], triangle_scan_dispatch, &target);
    if (!sc) return;
    clip_poly_mp(3, corners, CLIP_PLANES, plane_points, plane_normals, poly_clip_disp, sc);
    {
      ZbufPrimitive primitive;
      rasterise(sc);
    }
    close_converter(sc);
  }
}

void process_polygon(void* context, PEN_ATOM* atom, int count, const pwrf_point* points,
                     const char* codes, TILE_VERTEX origin, TILE_VERTEX along_u,
                     TILE_VERTEX along_v) {
  if (opt_debug & OPT_DEBUG_T) return;
  auto* image = static_cast<IMAGE*>(context);
  if (!image || count < 3 || !points) return;

  POLYGON_PLANE plane;
  if (!polygon_plane_setup(&plane, origin)) return;
  if (initialize_planes(image, origin.pos, along_u.pos, along_v.pos)) return;
  zbuf_set_symbology(image, atom);

  BAND_CELL cells[BAND_CELLS_MOST];
  const int cell_count = band_cells(image, cells);
  SCAN_TARGET target{image, &plane};
  for (int c = 0; c < cell_count; ++c) {
    float plane_points[CLIP_PLANES][3], plane_normals[CLIP_PLANES][3];
    cell_clip_planes(cells[c], plane_points, plane_normals);
    SCAN_CONVERTER* sc = open_converter(image, cells[c], poly_scan_dispatch, &target);
    if (!sc) return;
    // Loops end before a separator point coded 'd', which belongs to none of them; all
    // loops go into one converter, so holes come out empty by the even-odd rule.
    int start = 0;
    for (int i = 0; i <= count; ++i) {
      if (i < count && !(codes && codes[i] == 'd')) continue;
      if (i - start > 2)
        clip_poly_mp(i - start, points + start, CLIP_PLANES, plane_points, plane_normals,
                     poly_clip_disp, sc);
      start = i + 1;
    }
    {
      ZbufPrimitive primitive;
      rasterise(sc);
    }
    close_converter(sc);
  }
}

TILER_DISPATCH* scan_converter_table() {
  static TILER_DISPATCH table = {process_tile, process_polygon};
  return &table;
}

void scan_strip_sink(PEN_ATOM* atom, TILE_VERTEX* v0, TILE_VERTEX* v1, TILE_VERTEX* v2) {
  if (active_view) process_tile(active_view, atom, v0, v1, v2);
}

// ---- Window fitting -------------------------------------------------------------------

void screen_adjust(float source_width, float source_height, float source_aspect, float target_width,
                   float target_height, float target_aspect, float* x_scale, float* y_scale,
                   float* x_offset, float* y_offset) {
  if (target_aspect / target_height * target_width > source_width / source_height * source_aspect) {
    // The target is relatively wider: fit the heights, centre across.
    *y_offset = 0.0f;
    *y_scale = target_height / source_height;
    *x_scale = source_aspect * (*y_scale / target_aspect);
    *x_offset = (target_width - source_width * *x_scale) * 0.5f;
  } else {
    *x_offset = 0.0f;
    *x_scale = target_width / source_width;
    *y_scale = target_aspect * (*x_scale / source_aspect);
    *y_offset = (target_height - source_height * *y_scale) * 0.5f;
  }
}

void screen_adjust_inverse(float source_width, float source_height, float source_aspect,
                           float target_width, float target_height, float target_aspect,
                           float* x_scale, float* y_scale, float* x_offset, float* y_offset) {
  float sx, sy, ox, oy;
  screen_adjust(source_width, source_height, source_aspect, target_width, target_height,
                target_aspect, &sx, &sy, &ox, &oy);
  *x_scale = 1.0f / sx;
  *y_scale = 1.0f / sy;
  *x_offset = -ox / sx;
  *y_offset = -oy / sy;
}

// ---- Converter storage ----------------------------------------------------------------

namespace {

constexpr size_t EDGES_PER_BLOCK = 256;
// Blocks a thread keeps between primitives: a polygon of a million points must not
// leave its edges' memory with the thread.
constexpr size_t KEPT_EDGE_BLOCKS = 16;
constexpr size_t EDGE_ALIGN = 16;  // also the room of a block's link word

void* allocate(size_t size, const char* tag) {
  return tag ? check_malloc(tag, size) : std::malloc(size);
}

// The link word at the start of a free edge or a block.
void* next_of(const void* p) {
  void* next;
  std::memcpy(&next, p, sizeof next);
  return next;
}
void set_next(void* p, void* next) { std::memcpy(p, &next, sizeof next); }

// Frees the edge pool; every edge must have been given back.
void free_edge_blocks(SCAN_CONVERTER* sc) {
  for (void* block = sc->edge_blocks; block;) {
    void* next = next_of(block);
    std::free(block);
    block = next;
  }
  sc->edge_blocks = nullptr;
  sc->free_edges = nullptr;
  sc->edge_block_count = 0;
}

void free_converter(SCAN_CONVERTER* sc) {
  std::free(sc->pscan_table);
  std::free(sc->rscan_table);
  std::free(sc->xs);
  std::free(sc->ys);
  std::free(sc->flags);
  free_edge_blocks(sc);
  std::free(sc);
}

// The converters a thread keeps between primitives, one of each kind; freed with the
// thread.
struct SpareConverters {
  SCAN_CONVERTER* kept[2] = {nullptr, nullptr};
  ~SpareConverters() {
    for (SCAN_CONVERTER* sc : kept)
      if (sc) free_converter(sc);
  }
};
thread_local SpareConverters spare_converters;

// Gives the converter room for rows table rows (all empty) and width span samples;
// false when memory runs out.
bool make_room(SCAN_CONVERTER* sc, size_t rows, size_t width, const char* tag) {
  if (sc->table_room < rows) {
    // The table in hand is empty, so nothing needs to move.
    void* table = allocate(rows * sizeof(void*), tag);
    if (!table) return false;
    std::memset(table, 0, rows * sizeof(void*));
    if (sc->kind == SCAN_RSCAN) {
      std::free(sc->rscan_table);
      sc->rscan_table = static_cast<RSCAN_VECTOR**>(table);
    } else {
      std::free(sc->pscan_table);
      sc->pscan_table = static_cast<PSCAN_EDGE**>(table);
    }
    sc->table_room = rows;
  }
  if (sc->span_room < width) {
    std::free(sc->xs);
    std::free(sc->ys);
    std::free(sc->flags);
    sc->span_room = 0;
    sc->xs = static_cast<float*>(allocate(width * sizeof(float), tag));
    sc->ys = sc->xs ? static_cast<float*>(allocate(width * sizeof(float), tag)) : nullptr;
    sc->flags = sc->ys ? static_cast<char*>(allocate(width, tag)) : nullptr;
    if (!sc->flags) return false;
    sc->span_room = width;
  }
  return true;
}

}  // namespace

SCAN_CONVERTER* scan_storage_take(int kind, int x_min, int y_min, int x_max, int y_max,
                                  const char* record_tag, const char* data_tag) {
  const size_t width = (size_t)((int64_t)x_max - x_min + 1);
  const size_t rows = (size_t)((int64_t)y_max - y_min + 1);
  SCAN_CONVERTER*& kept = spare_converters.kept[kind == SCAN_RSCAN ? 1 : 0];
  SCAN_CONVERTER* sc = kept;
  kept = nullptr;
  if (!sc) {
    sc = static_cast<SCAN_CONVERTER*>(allocate(sizeof(SCAN_CONVERTER), record_tag));
    if (!sc) return nullptr;
    std::memset(sc, 0, sizeof *sc);
    sc->kind = kind;
  }
  if (!make_room(sc, rows, width, data_tag)) {
    free_converter(sc);
    return nullptr;
  }
  sc->x_min = x_min;
  sc->x_max = x_max;
  sc->y_min = y_min;
  sc->y_max = y_max;
  sc->first_row_seen = y_max;
  sc->last_row_seen = y_min;
  sc->out_of_memory = 0;
  sc->span = nullptr;
  sc->user = nullptr;
  return sc;
}

void scan_storage_give(SCAN_CONVERTER* sc) {
  if (!sc) return;
  SCAN_CONVERTER*& kept = spare_converters.kept[sc->kind == SCAN_RSCAN ? 1 : 0];
  if (kept) {
    free_converter(sc);
    return;
  }
  if (sc->edge_block_count > KEPT_EDGE_BLOCKS) free_edge_blocks(sc);
  kept = sc;
}

void* scan_edge_take(SCAN_CONVERTER* sc, size_t size, const char* tag) {
  if (!sc->free_edges) {
    const size_t slot = (size + EDGE_ALIGN - 1) / EDGE_ALIGN * EDGE_ALIGN;
    auto* block = static_cast<char*>(allocate(EDGE_ALIGN + slot * EDGES_PER_BLOCK, tag));
    if (!block) return nullptr;
    set_next(block, sc->edge_blocks);
    sc->edge_blocks = block;
    ++sc->edge_block_count;
    for (size_t k = EDGES_PER_BLOCK; k-- > 0;) scan_edge_give(sc, block + EDGE_ALIGN + k * slot);
  }
  void* edge = sc->free_edges;
  sc->free_edges = next_of(edge);
  return edge;
}

void scan_edge_give(SCAN_CONVERTER* sc, void* edge) {
  set_next(edge, sc->free_edges);
  sc->free_edges = edge;
}

// ---- Shared helpers of the converters --------------------------------------------------

int scan_floor_within(float v, int lo, int hi) {
  if (!((double)v >= (double)lo)) return lo;
  if (!((double)v <= (double)hi)) return hi;
  return (int)std::floor(v);
}

bool scan_finite_points(int count, const float* points) {
  for (int i = 0; i < 2 * count; ++i)
    if (!std::isfinite(points[i])) return false;
  return true;
}

void scan_add_loops(SCAN_CONVERTER* sc, int count, const float* points, const char* codes,
                    SCAN_ADD_EDGE add) {
  if (count < 2 || !points || !scan_finite_points(count, points)) return;
  int start = 0;
  for (int i = 1; i < count; ++i) {
    const bool separator = codes && codes[i] == 'd';
    const int to = separator ? start : i;
    add(sc, points[2 * (i - 1)], points[2 * (i - 1) + 1], points[2 * to], points[2 * to + 1]);
    if (separator) start = i;
  }
  // Every loop is closed, the last one too; an open loop would fill to the window's edge.
  add(sc, points[2 * (count - 1)], points[2 * (count - 1) + 1], points[2 * start],
      points[2 * start + 1]);
}
