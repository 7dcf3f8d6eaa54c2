// What the parts of the design-file readers share among themselves: the element buffer,
// the element words and their decoding, the handler tables, the placement registry, and
// the entry points one reader calls in another. Not for programs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "rdpwrf/rdpwrf.h"
#include "platform/memory.h"
#include "platform/paths.h"

// ---- The element buffer ----
constexpr int PWRF_MAX_WORDS = 1024;  // words 0 and 1 and at most 1022 more
constexpr double PWRF_PI = 3.14159265358979323846;

struct PWRF_ELEMENT {
  uint16_t code;  // kind (below)
  uint16_t ref;   // ref_number of the file read
  uint16_t w[PWRF_MAX_WORDS];
  int nwords;     // words held in w (2 + words that follow, at most PWRF_MAX_WORDS)
  bool cut;       // the element was longer than the buffer; the rest was skipped
};

// ---- DGN element types and levels ----
enum : int {
  DGN_CELL = 2,
  DGN_LINE = 3,
  DGN_LINE_STRING = 4,
  DGN_GROUP_DATA = 5,  // colour table on level 1, reference attachment on level 9
  DGN_SHAPE = 6,
  DGN_DESIGN_HEADER = 9,  // on level 8
  DGN_LEVEL_SYMBOLOGY = 10,
  DGN_CURVE = 11,
  DGN_CONIC = 13,
  DGN_COMPLEX_SHAPE = 14,
  DGN_ELLIPSE = 15,
  DGN_ARC = 16,
  DGN_TEXT = 17,
  DGN_SURFACE = 18,
  DGN_SOLID = 19,
  DGN_BS_POLE = 21,
  DGN_CONE = 23,
  DGN_BS_SURFACE = 24,
  DGN_BS_BOUNDARY = 25,
  DGN_BS_KNOT = 26,
  DGN_BS_CURVE = 27,
  DGN_BS_WEIGHT = 28,
  DGN_SHARED_CELL_DEF = 34,
  DGN_SHARED_CELL = 35,
  DGN_REFERENCE_ATTACH = 66,  // on level 5
};
constexpr int DGN_COLOR_TABLE_LEVEL = 1;
constexpr int DGN_HEADER_LEVEL = 8;
constexpr int DGN_REFERENCE_LEVEL = 9;
constexpr int DGN_REFERENCE_ATTACH_LEVEL = 5;
// Kind of the drawing element records of DXF (and DWG) drawings.
constexpr uint16_t PWRF_DRAWING_KIND = 29;

// ---- Element words (16-bit words numbered from 0) ----
// Every element.
constexpr int DGN_W_HEADER = 0;      // level 0-5, complex bit 7, type 8-14, deleted bit 15
constexpr uint16_t DGN_DELETED = 0x8000;   // word 0 of a deleted element
constexpr uint16_t DGN_END_MARK = 0xFFFF;  // word 0 at the end of a design file
constexpr int DGN_W_FOLLOW = 1;      // words that follow word 1
constexpr int DGN_W_RANGE_LOW = 2;   // x, y, z low: three 32-bit values, sign bit inverted
constexpr int DGN_W_RANGE_HIGH = 8;  // x, y, z high
constexpr int DGN_W_ATTR_INDEX = 15; // attribute data begins at DGN_W_PROPERTIES + this
constexpr int DGN_W_PROPERTIES = 16;
constexpr int DGN_W_SYMBOLOGY = 17;  // colour 8-15, weight 3-7, style 0-2
constexpr int DGN_W_BODY = 18;       // first word after the common header
// Cells and complex headers (types 2, 12, 14, 18, 19): description length, and the
// component count of a complex header.
constexpr int DGN_W_CELL_LENGTH = 18;
constexpr int DGN_W_CPLX_COMPONENTS = 19;
constexpr int DGN_CPLX_WORDS = 20;         // words 0 to 19
constexpr int DGN_W_SURFACE_KIND = 20;     // surfaces and solids: boundary elements - 1 in
                                           // the high byte, the kind in the low byte
constexpr int DGN_W_CELL_NAME = 19;        // two Radix-50 words
constexpr int DGN_W_CELL_LEVELS = 22;      // 64-bit level mask, low half first
constexpr int DGN_W_CELL_ORIGIN = 56;      // light cells: origin, three 32-bit values
constexpr int DGN_LIGHT_CELL_WORDS = DGN_W_CELL_ORIGIN + 6;
// Shared-cell definitions (34) and instances (35).
constexpr int DGN_W_SC_LENGTH = 18;        // definition: description length
constexpr int DGN_W_SC_FLAGS = 18;         // instance: level and colour override flags
constexpr int DGN_W_SC_LEVELS = 22;        // definition: 64-bit level mask
constexpr int DGN_W_SC_MATRIX = 38;        // instance: nine D-floats
constexpr int DGN_W_SC_ORIGIN = 74;        // instance: three 32-bit values, LOW word first
constexpr int DGN_W_SC_NAME = 82;          // both: 16 characters
// Texts (17).
constexpr int DGN_W_TEXT_FONT = 18;        // font number in the low byte
constexpr int DGN_W_TEXT_SIZE = 19;        // length and height multipliers, 32-bit each
constexpr int DGN_W_TEXT_QUAT = 23;        // orientation, four 32-bit values
constexpr int DGN_W_TEXT_ORIGIN = 31;      // three 32-bit values
constexpr int DGN_W_TEXT_COUNT = 37;       // character count in the low byte
constexpr int DGN_W_TEXT_CHARS = 38;
// Line strings and shapes (4, 6): the vertex count, then 32-bit triples.
constexpr int DGN_W_VERTEX_COUNT = 18;
constexpr int DGN_W_VERTICES = 19;
// Lines (3): two 32-bit triples.
constexpr int DGN_W_LINE_START = 18;
constexpr int DGN_W_LINE_END = 24;
// Ellipses (15) and arcs (16): arcs begin with the start and sweep angles (32-bit each),
// then both hold the conic block: primary and secondary axis (D-floats), the orientation
// (four 32-bit values) and the centre (three D-floats).
constexpr int DGN_W_ELLIPSE_CONIC = 18;
constexpr int DGN_W_ARC_START = 18;
constexpr int DGN_W_ARC_SWEEP = 20;
constexpr int DGN_W_ARC_CONIC = 22;
constexpr int DGN_CONIC_PRIMARY = 0;  // offsets within the conic block
constexpr int DGN_CONIC_SECONDARY = 4;
constexpr int DGN_CONIC_QUAT = 8;
constexpr int DGN_CONIC_CENTRE = 16;
constexpr int DGN_CONIC_WORDS = 28;
// Cones (23): flags, orientation, then per end its centre (three D-floats) and radius.
constexpr int DGN_W_CONE_FLAGS = 18;        // bit 15: no end caps
constexpr int DGN_W_CONE_QUAT = 19;
constexpr int DGN_W_CONE_CENTRE1 = 27;
constexpr int DGN_W_CONE_RADIUS1 = 39;
constexpr int DGN_W_CONE_CENTRE2 = 43;
constexpr int DGN_W_CONE_RADIUS2 = 55;
constexpr int DGN_CONE_WORDS = 59;          // words 0 to 58: up to the second radius
// B-spline curve (27) and surface (24) headers: order and flags, pole count, knot count
// (the surface's u direction; its v direction from word 24 on).
constexpr int DGN_W_BS_ORDER = 20;          // order - 2 in bits 0-3, rational 0x40, closed 0x80
constexpr int DGN_W_BS_POLES = 21;
constexpr int DGN_W_BS_KNOTS = 22;
constexpr int DGN_W_BS_V_ORDER = 24;
constexpr int DGN_W_BS_V_ROWS = 25;
constexpr int DGN_W_BS_V_KNOTS = 26;
constexpr int DGN_BS_SURFACE_WORDS = 27;    // words 0 to 26
// Their components: knots (26) and weights (28) as 32-bit fractions, poles (21) as
// 32-bit triples after a count, boundaries (25) as a number, a pair count and pairs.
constexpr int DGN_W_BS_KNOT_VALUES = 18;
constexpr int DGN_W_BS_WEIGHT_VALUES = 18;
constexpr int DGN_W_BS_POLE_VALUES = 19;
constexpr int DGN_W_BS_BOUNDARY_NUMBER = 18;
constexpr int DGN_W_BS_BOUNDARY_PAIRS = 19;
constexpr int DGN_W_BS_BOUNDARY_VALUES = 20;
// Reference attachments (5 on level 9, 66 on level 5).
constexpr int DGN_W_RF_SPEC_LEN = 18;
constexpr int DGN_W_RF_SPEC = 19;
constexpr int DGN_W_RF_DISPLAY = 53;       // bit 1: displayed
constexpr int DGN_W_RF_LEVELS = 62;        // four words per view, eight views
constexpr int DGN_W_RF_REF_ORIGIN = 94;
constexpr int DGN_W_RF_MATRIX = 100;       // nine D-floats
constexpr int DGN_W_RF_SCALE = 136;        // one D-float
constexpr int DGN_W_RF_MASTER_ORIGIN = 140;
constexpr int DGN_W_RF_LOGICAL_LEN = 146;
constexpr int DGN_W_RF_LOGICAL = 147;
constexpr int DGN_W_RF_LS_FLAGS = 180;     // level symbology flags
constexpr int DGN_W_RF_LS_TABLE = 181;     // levels 1 to 63
// Level symbology elements (10).
constexpr int DGN_W_LS_FLAGS = 12;
constexpr int DGN_W_LS_TABLE = 14;

// Kind codes beyond the element types.
enum : uint16_t {
  PWRF_END = 0,
  PWRF_UNNAMED_CELL = 128,
  PWRF_LIGHT_CELL = 129,
  PWRF_COLOR_TABLE = 130,
  PWRF_IGNORED = 131,
  PWRF_REFERENCE = 132,
  PWRF_VIEW_CMD = 133,
  PWRF_LIGHT_CMD = 134,
  PWRF_DXF_VIEW_CMD = 135,
  PWRF_DXF_LIGHT_CMD = 136,
  PWRF_CONTROL_CMD = 137,
  PWRF_DXF_CONTROL_CMD = 138,
  PWRF_DXF_VIEWPORT = 139,
  PWRF_KINDS = 140
};

// Word 0 fields.
inline int pwrf_el_level(const PWRF_ELEMENT* el) { return el->w[DGN_W_HEADER] & 0x3F; }
inline int pwrf_el_type(const PWRF_ELEMENT* el) { return (el->w[DGN_W_HEADER] >> 8) & 0x7F; }
inline bool pwrf_el_complex(const PWRF_ELEMENT* el) { return (el->w[DGN_W_HEADER] & 0x80) != 0; }
// Words that follow word 1, as stored in the element (the element may have been cut).
inline int pwrf_el_follow(const PWRF_ELEMENT* el) { return el->w[DGN_W_FOLLOW]; }
// True when words first .. first+count-1 are held in the buffer. Every reader checks the
// words it takes (counts of vertices, poles, knots) with this before reading them.
inline bool pwrf_el_has(const PWRF_ELEMENT* el, long first, long count) {
  return first >= 0 && count >= 0 && first + count <= el->nwords;
}
// Level index of the per-level ranges and masks: level - 1, level 0 at 63.
inline int pwrf_level_index(int level) { return level == 0 ? 63 : level - 1; }

// 32-bit value of two words, high word first.
inline int32_t pwrf_get_i32(const uint16_t* w) {
  return (int32_t)(((uint32_t)w[0] << 16) | w[1]);
}
// Range box corner values (sign bit inverted on disk), words 2 to 13.
inline void pwrf_el_range(const PWRF_ELEMENT* el, int32_t lo[3], int32_t hi[3]) {
  for (int i = 0; i < 3; i++) {
    lo[i] = (int32_t)((uint32_t)pwrf_get_i32(&el->w[DGN_W_RANGE_LOW + 2 * i]) ^ 0x80000000u);
    hi[i] = (int32_t)((uint32_t)pwrf_get_i32(&el->w[DGN_W_RANGE_HIGH + 2 * i]) ^ 0x80000000u);
  }
}
// A coordinate triple of 32-bit values (high word first) minus the global origin.
// Differences are taken in 64 bits: a coordinate and the origin may lie on opposite
// ends of the 32-bit range.
inline void pwrf_graphic_get_point(const uint16_t* w, real out[3]) {
  const int32_t origin[3] = {pwrfX0, pwrfY0, pwrfZ0};
  for (int i = 0; i < 3; i++)
    out[i] = (real)((int64_t)pwrf_get_i32(&w[2 * i]) - (int64_t)origin[i]);
}
// VAX D-floating value of four words.
double pwrf_graphic_get_double(const uint16_t* w);
real pwrf_graphic_get_vfloat(const uint16_t* w);
// Three D-floats as a point minus the global origin.
void pwrf_graphic_get_vertice(const uint16_t* w, real out[3]);
// Orientation of four 32-bit values into a row-major matrix m0..m8.
void pwrf_graphic_get_quaternion(const uint16_t* w, real m[9]);

// The common head and tail of a placement call for an element of file f.
struct PWRF_PLACEHEAD {
  int level;
  int color;
  int32_t rgb;
  int32_t rgb2;
  const uint16_t* link;  // pwrf_link_dat while pwrf_have_link, else none
  int ref;
  int symb;
};
void pwrf_place_head(const PWRF_ELEMENT* el, PWRF_FILE* f, PWRF_PLACEHEAD* head);
// The same as a complex head (closure 0, material from atch_mat).
void pwrf_cplx_head(const PWRF_ELEMENT* el, PWRF_FILE* f, PWRF_CPLXHEAD* head);

// Attribute data of the current element.
// What the last element read carried (per thread, as the counters).
[[gnu::tls_model("initial-exec")]] extern thread_local constinit int32_t pwrf_have_link;
[[gnu::tls_model("initial-exec")]] extern thread_local constinit uint16_t pwrf_link_dat[4];
[[gnu::tls_model("initial-exec")]] extern thread_local constinit char atch_mat[32];

// ---- Handler tables ----
typedef void (*pwrf_handler_fn)(PWRF_ELEMENT* el, PWRF_FILE* f);
// Appends the element's geometry after *count (raising it) within capacity; sets *closed.
typedef void (*pwrf_getgeom_fn)(PWRF_ELEMENT* el, PWRF_FILE* f, int capacity,
                                pwrf_point* points, char* codes, int* count, int* closed);
extern pwrf_handler_fn pwrf_graphic_convert[PWRF_KINDS];
extern pwrf_getgeom_fn pwrf_graphic_get_geometry[PWRF_KINDS];

void pwrf_graphic_init();
// Reads the next DGN element of f into el (code 0 at the end).
void pwrf_graphic_read(PWRF_FILE* f, PWRF_ELEMENT* el);
// Reads the next element with the file's reader, widens the file's level range unless
// its per-level ranges are filled, and tests its level. Returns the visible flag.
int pwrf_read_next(PWRF_FILE* f, PWRF_ELEMENT* el);
void pwrf_graphic_accum_range(PWRF_ELEMENT* el, PWRF_FILE* f, real (*mins)[3],
                              real (*maxs)[3]);
void pwrf_graphic_check_level(PWRF_ELEMENT* el, uint32_t lo, uint32_t hi, int* visible,
                              uint16_t symb_mask, const uint16_t* symb_table);
// Forgets the ranges of a context: no range valid, every level empty.
void pwrf_reset_range(PWRF_FILE* f);
void pwrf_graphic_check_clip(PWRF_ELEMENT* el, PWRF_CLIP* clips, int* inside);
// A file's clip planes as doubles, with the corner of a box farthest along each normal
// chosen ahead, for the tests of one pass. More than PWRF_CLIP_SET_MAX planes: count -1,
// and the test walks the list.
constexpr int PWRF_CLIP_SET_MAX = 8;
struct PWRF_CLIP_SET {
  struct Plane {
    double normal[3], point[3];
    int corner[3];  // 1: the box's high coordinate, 0: its low one
  };
  Plane planes[PWRF_CLIP_SET_MAX];
  int count;
};
void pwrf_clip_set_make(const PWRF_CLIP* clips, PWRF_CLIP_SET* set);
// False when the box lo..hi lies wholly behind one of the planes; the same answer as the
// test of the list clips (which the set was made from).
bool pwrf_clip_set_inside(const PWRF_CLIP_SET* set, const PWRF_CLIP* clips, const real lo[3],
                          const real hi[3]);
void clear_shared_xform();
extern PWRF_XFORM* shared_cell_xform;

// Level symbology tables (mask and 63 words), of the master and of reference files.
extern uint16_t pwrf_master_lvlsym_mask, pwrf_master_lvlsym[63];
extern uint16_t pwrf_ref_lvlsym_mask, pwrf_ref_lvlsym[63];

// ---- Design header, colour and level symbology elements ----
void pwrf_colors_load(PWRF_ELEMENT* el, uint32_t table[256]);
void pwrf_type9_load_levels(PWRF_ELEMENT* el, int* view, uint32_t* lo, uint32_t* hi);
void pwrf_type9_load_units(PWRF_ELEMENT* el, int32_t* sub_per_master, int32_t* uor_per_sub,
                           char master_units[3], char sub_units[3]);
void pwrf_type9_loadv(PWRF_ELEMENT* el, real eye[3], real target[3], real up[3],
                      int32_t* width, int32_t* height, real* distance);
void pwrf_lvlsym_load(PWRF_ELEMENT* el, uint16_t* mask, uint16_t table[63]);
void pwrf_rfile_lvlsym(PWRF_ELEMENT* el, uint16_t* mask, uint16_t table[63]);

// ---- Reference attachments ----
void pwrf_rfile_accum_range(PWRF_ELEMENT* el, int view);
void pwrf_rfile_load(PWRF_ELEMENT* el, PWRF_FILE* f);
void pwrf_rfile_init();  // installs the attachment handler (kind 132)

// ---- Placement registry ----
// The registered receivers (each starts as the kind's default).
extern pwrf_place_lstring_fn rd_place_lstring;
extern pwrf_place_shape_fn rd_place_shape;
// The line-string and shape receivers take no vertices (rdpwrf_lstring_heads,
// rdpwrf_shape_heads).
extern bool rd_lstring_heads_only;
extern bool rd_shape_heads_only;
extern pwrf_place_ellipse_fn rd_place_ellipse;
extern pwrf_place_arc_fn rd_place_arc;
extern pwrf_place_text_fn rd_place_text;
extern pwrf_place_bsurf_fn rd_place_bsurf;
extern pwrf_place_facet_fn rd_place_facet;
extern pwrf_place_light_fn rd_place_light;
extern pwrf_place_control_fn rd_place_control;
extern pwrf_place_cshape_fn rd_place_cshape;
extern pwrf_place_complex_shape2_fn rd_place_complex_shape2;
extern pwrf_place_proj_cplx_fn rd_place_proj_cplx;
extern pwrf_place_csurf_fn rd_place_csurf;
extern pwrf_place_rev_cplx_fn rd_place_rev_cplx;
extern pwrf_place_projected_line2_fn rd_place_projected_line2;
extern pwrf_place_projected_arc2_fn rd_place_projected_arc2;
extern pwrf_place_revolved_line2_fn rd_place_revolved_line2;
extern pwrf_place_revolved_arc2_fn rd_place_revolved_arc2;
extern pwrf_place_proj_arc_fn rd_place_proj_arc;
extern pwrf_place_rev_arc_fn rd_place_rev_arc;
extern pwrf_place_rev_line_fn rd_place_rev_line;
extern pwrf_place_bspline_fn rd_place_bspline;

// Prints, once per process for each flag, "rdpwrf <what> not enabled.\nPrior to load
// geometry need to call:\n   rdpwrf_<name>(place_function_name);\n" at level 2.
void pwrf_not_enabled(bool* once, const char* what, const char* name);

// ---- Element readers: install functions ----
void pwrf_lstring_init();   // 4, 11, 13 line strings
void pwrf_shape_init();     // 6
void pwrf_ellipse_init();   // 15
void pwrf_arc_init();       // 16
void pwrf_text_init();      // 17
void pwrf_bsurf_init();     // 24
void pwrf_cshape_init();    // 14
void pwrf_surface_init();   // 18, 19
void pwrf_cone_init();      // 23
void pwrf_bscurve_init();   // 27
void pwrf_line_init();      // 3
void pwrf_orphan_init();    // 128
void pwrf_qzxcmd_init();    // 133, 137
void pwrf_light_init();     // 129, 134
void dxf_polyline_init();   // 29, 135, 136, 138 (drawing element records)

void pwrf_get_cone_axis(PWRF_ELEMENT* el, real axis[3]);

// ---- Terrain mesh ----
void pwrf_mesh_init();
void pwrf_mesh_add(PWRF_HEAD, const pwrf_point* p, int ref, int symb);
void pwrf_mesh_convert();

// ---- Views, lights, view commands, view file, photo match ----
// (their full behaviour lives with the view, light and view-file code)
// -- View operations --
// A view of the given name from a design header (type 9) or from a drawing's active
// viewport (kind 139); a new view becomes the head of the list.
void pwrf_view_type9_load(PWRF_ELEMENT* el, PWRF_FILE* f, PWRF_VIEW** list,
                          const char* name);
void pwrf_view_dxfvport_load(PWRF_ELEMENT* el, PWRF_FILE* f, PWRF_VIEW** list,
                             const char* name);
// Forgets the parameter count, the shared names array, the parameter-list stack and the
// animation, as at the start of a process (called by pwrf_reset).
void pwrf_view_reset();
// Number of view-command parameters of the loaded files, counted on first use and kept.
int32_t pwrf_view_param_count();
// The base axes of a view: toward_eye (target to eye; (0, 0, 1) when zero) is made a unit
// vector in place, x = unit(up x toward_eye) (x axis (1, 0, 0) when zero), y =
// unit(toward_eye x x) (y axis when zero).
void pwrf_view_base_axes(double toward_eye[3], const double up[3], double x[3], double y[3]);
// Drops the animation and its arrays (part of pwrf_view_reset).
void pwrf_view_tween_reset();
// Drops the animation when the view is one of its keys (the view is about to go).
void pwrf_view_tween_forget(const PWRF_VIEW* view);

// ---- Lights and view commands ----
// Light or luminaire cell (kind 129): a light at the head of f's new_lights; the cell's
// components are read.
void pwrf_light_convert(PWRF_ELEMENT* el, PWRF_FILE* f);
// A light from a light command ("$qzxlight name options"); levels: two words that replace
// a "levels(" list, or none. Returns the light (head of f's new_lights) or none.
PWRF_LIGHT* add_new_light(PWRF_FILE* f, int level, const real location[3],
                          const real direction[3], real radius, const char* text,
                          const uint32_t* levels);
void clear_lights(PWRF_FILE* f);           // frees new_lights
void swap_light_lists(PWRF_FILE* first);   // lights <-> new_lights of every file
int CompareLights(const PWRF_LIGHT* a, const PWRF_LIGHT* b);  // 1 when equal
void RegisterLightList(PWRF_LIGHT* list);  // snapshots for lights that have none
void MergeLightLists(PWRF_LIGHT** kept, PWRF_LIGHT** fresh);
void CombineLightLists(PWRF_FILE* master);

// 1 view command, 2 light command, 3 control point, 0 another text (a type-17 element).
int pwrf_text_qzxcmd(const PWRF_ELEMENT* el);
void pwrf_qzxcmd_place(PWRF_FILE* f, int level, const real origin[3], const real x_axis[3],
                       const real y_axis[3], const char* text, const char* name,
                       double value, double min, double max, uint32_t levels_lo,
                       uint32_t levels_hi, int ref);
void pwrf_qzxcmd_clr(PWRF_FILE* f);
// Builds (or rebuilds) the level transforms of file ref from list into *lvlxforms.
void pwrf_qzxcmd_lvlxform_init(int ref, PWRF_QZXCMD* list, void** lvlxforms);
// Frees f's level transforms and forgets them in the reader-wide table.
void pwrf_qzxcmd_lvlxform_free(PWRF_FILE* f);
void add_new_control(PWRF_FILE* f, int level, const real location[3], const char* text);
// The characters of a text element (count in the low byte of word 37, characters from
// word 38) into out with a terminator; -1 when the element does not hold them.
int pwrf_text_chars(const PWRF_ELEMENT* el, char out[256]);
// Numbers in light and view-command texts are read in the C locale whatever the
// program's locale: one of these holds it for the calling thread while it lives.
class PwrfCNumbers {
 public:
  PwrfCNumbers();
  ~PwrfCNumbers();
  PwrfCNumbers(const PwrfCNumbers&) = delete;
  PwrfCNumbers& operator=(const PwrfCNumbers&) = delete;

 private:
  void* c_;
  void* old_;
};

// ---- View file and photo match ----
// The view file (".kxa") beside the design file: its views, and per design file of the
// chain its levels, ranges, colours, lights, view commands and time and location.
// Reads the view file of the design file `name` into the master context and new
// reference contexts; 0 when no view file opened, 1 when one was read. Out of memory
// while reading it ends the program with a failure status.
int afile_read(PWRF_FILE* master, const char* name);
// Reads the view section of the open view file into the file's views, in file order
// (afile_read has released those it had).
void afile_read_view(PWRF_FILE* f);
// Releases the file's views with the parameter names table their lists share.
void afile_release_views(PWRF_FILE* f);
// Writes the view file of the design file `name`; an earlier one is kept as ".kxb".
void afile_write(PWRF_FILE* master, const char* name);
// Sets (or, with none, clears) the view-file name the next afile_read tries first.
void afile_kxaname(const char* name);
// The view file open within afile_read or afile_write, else none.
extern FILE* pwrf_afile;
// Adds the control points of every file of the chain to the master's photo-match data.
void AccumulateControlPoints(PWRF_FILE* master);

// Forgets every context, list and reader-wide setting, as at the start of a process, so
// that a tool or a test can read several drawings one after the other.
void pwrf_reset();

// Element type (word 0 bits 8-14) of the element the geometry pass is handing to its
// handler, 0 outside a handler call; tools that report placements read it.
[[gnu::tls_model("initial-exec")]] extern thread_local constinit int pwrf_current_type;

// Hands an element read by pwrf_read_next back to the stream: the next read of the same
// file (by the pass or a handler) returns it again, without counting or testing it
// twice. One element at most. Complex handlers use it for the element that ends a
// complex element shorter than its header said.
void pwrf_unread(PWRF_FILE* f, const PWRF_ELEMENT* el);

// ---- Core of the reader: what its own files share ----
// Clears the logical-name-used flags of the reference files (start of a master pass).
void pwrf_clear_logical_used();
// Forgets the shared-cell definitions and queued instances of a file, ending its
// expansion.
void pwrf_shared_cells_forget(PWRF_FILE* f);
// Ends any shared-cell transform (the files' lists go with their contexts).
void pwrf_shared_cells_reset();

// What the element readers keep between the elements of one open file: the shared-cell
// definitions met so far, the instances queued for expansion, the one being expanded,
// and the complex elements whose components are being read. Hung on the file record;
// made on the first read, freed with the context.
struct PWRF_SC_DEF;
struct PWRF_SC_INST;
struct PWRF_COMPONENTS;
// ---- Reading design files in blocks ----
// Reads a file in large blocks instead of a library call per element, word or character.
// The stream keeps its own position and seeks the FILE to it before every refill, so
// whatever else moves the FILE between reads does not disturb it.
class PwrfStream {
 public:
  static constexpr size_t BLOCK = size_t{1} << 18;
  PwrfStream() = default;
  PwrfStream(const PwrfStream&) = delete;
  PwrfStream& operator=(const PwrfStream&) = delete;
  // Reads file from its current position on; false when the buffer cannot be had.
  bool attach(FILE* file);
  // Reads the whole file into memory once when it is a regular file of at most limit
  // bytes, so that the passes over it take no further reads; the position stays. False
  // (and blocks read as they are needed) otherwise.
  bool hold_whole(long limit);
  // Shows the first end bytes of another stream's file held whole, from its start, without
  // a copy or a read: a pass over part of the file on another thread reads them. The other
  // stream keeps its bytes while this one is read. False when it holds none.
  bool borrow(const PwrfStream& other, size_t end);
  // The file's bytes while held whole (its size in held_size), else none.
  const unsigned char* held_bytes() const { return whole_ ? data_ : nullptr; }
  size_t held_size() const { return whole_ ? len_ : 0; }
  // Back to the start of the file for a new pass. A file held whole is read anew when it
  // changed since it was read; within a pass the held bytes are what the pass sees.
  void restart();
  FILE* file() const { return file_; }
  // True while the whole file is held in memory.
  bool held_whole() const { return whole_; }
  // Changes whenever the bytes the stream shows may have changed (another file, the file
  // read anew, held or dropped): what was learnt of an older generation is stale.
  unsigned long generation() const { return generation_; }
  long tell() const { return base_ + (long)pos_ + past_; }
  // A position past the end reads nothing.
  void seek(long position);
  void seek_end();
  // The next n bytes (n <= BLOCK), moved past; null when fewer remain (those are consumed).
  const unsigned char* take(size_t n) {
    if (len_ - pos_ >= n) {
      const unsigned char* p = data_ + pos_;
      pos_ += n;
      return p;
    }
    return take_slow(n);
  }
  // Moves n bytes on; false (and at the end) when the file is shorter.
  bool skip(long n);
  // The bytes buffered from the position on, at least n unless the file ends first
  // (n <= BLOCK / 2); advance(k) moves past k of them.
  void window(size_t n, const char** begin, const char** end) {
    if (len_ - pos_ < n) fill();
    *begin = (const char*)data_ + pos_;
    *end = (const char*)data_ + len_;
  }
  void advance(size_t k) { pos_ += k; }
  // The next line without its LF, at most keep characters of it; false at the end of the
  // file when nothing is left. The text stays valid until the next call.
  bool line(const char** text, size_t* length, size_t keep) {
    // lines of group pairs are short: a plain scan beats a library call
    const char* p = (const char*)data_ + pos_;
    const char* end = (const char*)data_ + len_;
    for (const char* q = p; q < end; q++)
      if (*q == '\n') {
        size_t n = (size_t)(q - p);
        pos_ += n + 1;
        *text = p;
        *length = n < keep ? n : keep;
        return true;
      }
    return line_slow(text, length, keep);
  }

 private:
  bool line_slow(const char** text, size_t* length, size_t keep);
  bool fill();  // more bytes after the unread ones; false when none came
  const unsigned char* take_slow(size_t n);
  long size();

  void drop_whole();

  FILE* file_ = nullptr;
  std::unique_ptr<unsigned char[]> buf_;  // BLOCK bytes
  PlatLargeBlock whole_buf_;               // the whole file
  unsigned char* data_ = nullptr;          // the one of them in use
  bool whole_ = false;
  long past_ = 0;  // held whole: how far past its end the position was set
  long whole_limit_ = 0;
  PlatFileVersion version_;  // of the file held whole
  unsigned long generation_ = 0;
  long base_ = 0;  // file position of data_[0]
  size_t pos_ = 0, len_ = 0;
  bool end_ = false;  // the file holds nothing after data_[len_]
  long size_ = -1;
  char long_line_[256];  // the kept start of a line longer than a block
};

// Design files up to this size are held in memory whole by their element reader.
constexpr long PWRF_HOLD_WHOLE_LIMIT = 256L << 20;

// The attribute globals one element read leaves (pwrf_have_link, pwrf_link_dat, atch_mat).
struct PWRF_ATTR_STATE {
  int32_t have_link;
  uint16_t link[4];
  char material[32];
};
void pwrf_attr_state_save(PWRF_ATTR_STATE* s);
void pwrf_attr_state_restore(const PWRF_ATTR_STATE& s);

// What a geometry pass learnt of the top-level elements of a design file held in memory,
// so that later passes can step over runs of elements their level or clip test rejects
// without reading them. Elements enter when read at the top of the stream (no shared-cell
// expansion running) and the pass would only test them: not a complex component, not a
// command, header, colour table, level symbology, light cell, attachment, shared cell or
// ignored element, and with a range box whose low corner is not above its high one.
// Such elements next to each other in the stream, with the same word 0 (type, level,
// flags) and kind, make a run of at most PWRF_SKIP_RUN_MAX.
constexpr uint32_t PWRF_SKIP_RUN_MAX = 32;
struct PWRF_SKIP_RUN {
  uint32_t start;      // stream position where the first read began (deleted elements included)
  uint32_t end;        // and where the last one ended
  int32_t range[6];    // the range boxes' union as stored, sign bits back: low x y z, high x y z
  uint32_t headers;    // element headers the reads counted (deleted ones included)
  uint32_t elements;   // elements read
  uint32_t attrs;      // index of the attribute globals the last read left
  uint16_t header;     // word 0 of every element of the run
  uint16_t code;       // the kind they were classified as
};
struct PWRF_PASS_MEMORY {
  enum State { NONE, RECORDING, READY };
  State state = NONE;
  unsigned long generation = 0;       // of the stream the runs describe
  std::vector<PWRF_SKIP_RUN> runs;    // in stream order
  std::vector<PWRF_ATTR_STATE> attrs; // distinct in a row
  long skipped = 0;  // elements the last pass stepped over (for tests and profiles)
  void clear() {
    state = NONE;
    std::vector<PWRF_SKIP_RUN>().swap(runs);
    std::vector<PWRF_ATTR_STATE>().swap(attrs);
  }
};
// Notes the element just read into the memory of a recording pass; start is the stream
// position the read began at and headers the element headers it counted.
void pwrf_pass_remember(PWRF_READER* rd, const PWRF_ELEMENT* el, long start, long headers);

// Where passes over a file held whole may be cut into ranges (see pwrf_set_pass_threads),
// found by one walk over its element headers and kept while the stream shows the same
// bytes: places in the file's plain tail a range may start at, each with the element
// headers, and the elements outside complex ones, the reader counts before it and the
// tail's elements before it.
struct PWRF_RANGE_START {
  size_t at = 0;
  long headers = 0;
  long nested = 0;
  long plain = 0;
};
struct PWRF_SPLIT_PLAN {
  bool made = false;
  unsigned long generation = 0;         // of the stream walked
  std::vector<PWRF_RANGE_START> marks;  // in file order; none: passes are not cut
  long plain = 0;                       // elements of the tail
};

struct PWRF_READER {
  PwrfStream stream;  // the element stream of the file
  PWRF_PASS_MEMORY memory;  // of the geometry passes over the stream
  PWRF_SPLIT_PLAN split;    // of the passes over the stream
  PWRF_SC_DEF* sc_defs = nullptr;
  PWRF_SC_INST* sc_queue = nullptr;
  PWRF_SC_INST* sc_expanding = nullptr;
  long sc_nested = 0;                      // instances met inside instances in this stream
  PWRF_COMPONENTS* components = nullptr;   // the innermost complex header being read, or none
  int cplx_nesting = 0;                    // complex shapes inside complex shapes being read
  long bscurve_words = 0;                  // words the last B-spline curve took from the stream
};
// The file's reader state, made when missing; none when memory runs out.
PWRF_READER* pwrf_reader(PWRF_FILE* f);
// Frees the file's reader state (ending its expansion) and clears the pointer.
void pwrf_reader_free(PWRF_FILE* f);
// Back to the state of a new process: default receivers, counters, nothing halted.
void pwrf_pass_reset();

// ---- Complex shapes, surfaces and cones: what their readers share ----
#include <new>

// The components of a complex header, read one at a time with pwrf_read_next. A header
// gives at most the elements its count says (nested components included, and never more
// than an enclosing header has left); the first element that is not a complex component
// ends it early and is handed back to the stream.
struct PWRF_COMPONENTS {
  PWRF_FILE* f;
  long expected;             // elements the header may still give
  long used;                 // elements taken so far
  long mark;                 // element count before the current component was read
  PWRF_COMPONENTS* outer;    // the enclosing header being read, or none
};
void pwrf_components_begin(PWRF_COMPONENTS* c, PWRF_FILE* f, const PWRF_ELEMENT* header);
void pwrf_components_end(PWRF_COMPONENTS* c);
// Reads the next component into el; false when the header has no more.
bool pwrf_component_read(PWRF_COMPONENTS* c, PWRF_ELEMENT* el);
// Appends the geometry of the component just read to buf through its get-geometry
// routine; returns the elements it took (1 plus the components it read itself).
int pwrf_component_geometry(PWRF_COMPONENTS* c, PWRF_ELEMENT* el, PWRF_GEOMBUF* buf,
                            int* closed);
// Words a header's description can hold: word 18, bounded by what its component count
// of elements could carry.
inline long pwrf_desc_words(const PWRF_ELEMENT* header) {
  long words = header->w[DGN_W_CELL_LENGTH];
  long most = (long)header->w[DGN_W_CPLX_COMPONENTS] * PWRF_MAX_WORDS;
  return words < most ? words : most;
}

// A geometry buffer on N local entries, or on `want` entries from the heap when that is
// more (the local room again when the heap has none).
template <int N>
struct PWRF_GEOMAREA {
  explicit PWRF_GEOMAREA(long want) {
    if (want > N) {
      heap_points = new (std::nothrow) pwrf_point[want];
      heap_codes = new (std::nothrow) char[want];
    }
    if (heap_points && heap_codes) buf = {0, (int)want, heap_points, heap_codes};
    else buf = {0, N, local_points, local_codes};
  }
  ~PWRF_GEOMAREA() {
    delete[] heap_points;
    delete[] heap_codes;
  }
  PWRF_GEOMAREA(const PWRF_GEOMAREA&) = delete;
  PWRF_GEOMAREA& operator=(const PWRF_GEOMAREA&) = delete;

  PWRF_GEOMBUF buf;
  pwrf_point* heap_points = nullptr;
  char* heap_codes = nullptr;
  pwrf_point local_points[N];
  char local_codes[N];
};

// Joining the pieces of a projection boundary into closed chains: call begin before a
// piece is appended to buf and end after it, with the closed flag of its element.
struct PWRF_CHAIN {
  int chain_start;      // first entry of the current chain
  int open_pieces;      // open pieces in the current chain
  real first[3];        // ends of the chain's first open piece
  real last[3];
  bool pending_break;   // a 'd' goes before the next piece
  bool wrote_break;     // begin wrote it for the piece being appended
  int mark;             // entry count before begin
  bool drop_armed;      // the piece after a chain closed by contact may be its closing segment
  real drop_tolerance;
};
void pwrf_chain_init(PWRF_CHAIN* c);
int pwrf_chain_begin(PWRF_CHAIN* c, PWRF_GEOMBUF* buf);  // returns the piece's first entry
void pwrf_chain_end(PWRF_CHAIN* c, PWRF_GEOMBUF* buf, int start, int closed);

// Puts back the defaults of the complex placement kinds and lets their not-enabled
// messages print again, as at the start of a process.
void pwrf_cplx_reset();

// Largest distance of a profile from the axis of the axis arc; sets the smallest and
// largest position along that axis.
real extrema_of_rev_cplx(const PWRF_GEOMBUF* profile, const pwrf_point* axis, real* axial_min,
                         real* axial_max);

// ---- B-spline curves, lines and orphan cells ----
// Default receiver of B-spline curves: ignores them.
void pwrf_place_bspline(int ref, int level, int symb, int32_t rgb, int order, int nknots,
                        const real* knots, int npoles, const pwrf_point* poles,
                        const real* weights, int closed);
// Words of the knot, pole and weight elements that the last B-spline curve read took
// from the stream (a cell that holds the curve counts them against its own length).
long pwrf_bscurve_component_words(PWRF_FILE* f);

// ---- DXF reader ----
// Drawing element records: DXF (and DWG) entities handed to the passes in the element
// buffer. Words 0 to 17 are laid out as a DGN element header (level word 0, range block
// words 2 to 13, symbology word 17); the fields below follow from word 18 on, stored
// by value.
constexpr int PWRF_DRAWING_WORD = DGN_W_BODY;

// The level word (word 0) of a drawing element record: the level in its low 6 bits.
inline uint16_t& level_word(PWRF_ELEMENT* el) { return el->w[DGN_W_HEADER]; }
inline uint16_t level_word(const PWRF_ELEMENT* el) { return el->w[DGN_W_HEADER]; }

struct PWRF_DRAWING_ELEMENT {
  int16_t sub_kind;       // 1 polyface, 2 polyline or line, 3 arcs, 4 mesh, 5 text
  int16_t colour_given;   // 1 when the entity named its own colour
  int32_t count;          // points
  int32_t mesh_rows;      // sub-kind 4
  int32_t mesh_columns;
  int32_t face_count;     // sub-kind 1
  int16_t closed;
  int16_t real_count;
  int16_t smooth_type;
  uint16_t (*faces)[4];   // 1-based vertex numbers, 0 = no corner
  pwrf_point* points;     // design units; a text's characters follow its third point
  real* reals;            // bulges; radius, start, sweep; character width and height
  real extrusion[3];
  real thickness;
  real range_min[3];
  real range_max[3];
};

// The viewport view record (kind 139).
struct PWRF_DRAWING_VIEW {
  real eye_point[3];
  real target_point[3];
  real up_vector[3];
  int16_t width;
  int16_t height;
  real focal_distance;
};

// Store the fields into the element (setting its word count) and take them out again;
// get returns false when the element does not hold them.
void pwrf_drawing_put(PWRF_ELEMENT* el, const PWRF_DRAWING_ELEMENT* d);
bool pwrf_drawing_get(const PWRF_ELEMENT* el, PWRF_DRAWING_ELEMENT* d);
void pwrf_drawing_view_put(PWRF_ELEMENT* el, const PWRF_DRAWING_VIEW* v);
bool pwrf_drawing_view_get(const PWRF_ELEMENT* el, PWRF_DRAWING_VIEW* v);
// The range fields of a drawing element record (design units less the origin, as reals);
// false when the element does not hold them.
bool pwrf_drawing_range(const PWRF_ELEMENT* el, real lo[3], real hi[3]);

// One DXF table layer and one block of the block directory.
struct DXF_LAYER {
  DXF_LAYER* next;
  char* name;
  int16_t colour;
  int16_t level;   // 1..63
  int16_t flags;   // bit 0 frozen
};
struct DXF_BLOCK {
  DXF_BLOCK* next;
  char* name;
  long position;   // the group 0 of the block's first entity
  real base[3];    // design units
};

// A reading context: the bottom one reads the drawing, each block insertion pushes one.
// What one pass over a DXF drawing keeps besides its contexts: the arrays every record
// shares (valid until the next record is read), the heap arrays of the last polyline,
// and the counts that bound the work of insertions. Made with the bottom context, shared
// by the contexts pushed on it, freed with it.
constexpr int DXF_POINTS = 100, DXF_REALS = 100, DXF_FACES = 50;
// A coordinate line read lately and its value: the line's bytes up to its LF (the rest of
// the 24 is whatever followed it).
struct DXF_LINE_VALUE {
  alignas(32) char text[24];
  double value;
};
// Meshes name every shared vertex again in each of its faces, so most coordinate lines
// repeat one met a little before; so many of them are remembered, all converted in one
// rounding mode.
constexpr int DXF_LINE_VALUES = 512;
struct DXF_READING {
  PwrfStream stream;              // the drawing's lines, shared by all its contexts
  pwrf_point points[DXF_POINTS];  // a text's characters follow its third point
  real reals[DXF_REALS];
  uint16_t faces[DXF_FACES][4];
  pwrf_point* heap_points = nullptr;
  uint16_t (*heap_faces)[4] = nullptr;
  long readings = 0;         // block readings (array cells included)
  bool readings_warned = false;
  long inserted_groups = 0;  // groups read inside inserted blocks
  DXF_LINE_VALUE line_values[DXF_LINE_VALUES] = {};  // by a hash of the line
  int line_values_mode = -1;  // the rounding mode of their values, -1 while there are none
};

struct DXF_CONTEXT {
  DXF_CONTEXT* next;
  FILE* file;
  long saved_position;
  DXF_BLOCK* blocks;   // shared with the contexts above (owned by the bottom one)
  DXF_LAYER* layers;
  int16_t section;     // DXF_SECTION_*
  int16_t has_xform;
  PWRF_XFORM xform;
  int16_t insert_colour;
  long array_position;  // 0 unless an array insertion
  int16_t columns, rows, column, row;
  real column_step, row_step;
  real block_base[3];
  const DXF_BLOCK* block;  // the block this context reads, none for the drawing
  const DXF_LAYER* insert_layer;  // what the block's layer 0 stands for; none when unknown
  int depth;               // insertions below this one
  DXF_READING* reading;    // the pass's own state (owned by the bottom context)
};

enum : int16_t {
  DXF_SECTION_NONE = 0,
  DXF_SECTION_HEADER = 1,
  DXF_SECTION_TABLES = 2,
  DXF_SECTION_BLOCKS = 3,
  DXF_SECTION_ENTITIES = 4,
  DXF_SECTION_DONE = 5
};

// Values are held in buffers of this size: 79 characters and the terminator.
constexpr int DXF_VALUE_LEN = 80;
// The comment group: it may stand anywhere in a drawing and means nothing to it, so the
// group readers pass it over.
constexpr int DXF_COMMENT = 999;

extern DXF_CONTEXT* dxf_stack;
extern int32_t dxf_pushed_back;
// The most groups a pass reads inside inserted blocks: nested insertions multiply, so a
// small drawing could otherwise keep a pass busy for hours.
constexpr long DXF_MAX_INSERTED_GROUPS = 25000000;
// The limit in force (DXF_MAX_INSERTED_GROUPS; the fuzz targets lower it, so that a short
// run does not spend its time on one legitimately large array of insertions).
extern long dxf_inserted_group_limit;
extern char dxf_layer_name[DXF_VALUE_LEN];

// The common decimal numbers of a value line, parsed as from_chars parses them (the same
// double) without its general machinery; false for the others, which from_chars reads.
// stop is where the number ends.
bool dxf_parse_decimal(const char* s, const char* end, double* out, const char** stop);

// The group code line as drawings write it, three places right-aligned and its LF, at
// the start of [s, end): the code, or -1 for any other line.
inline long dxf_three_place_code(const char* s, const char* end) {
  if (end - s < 4 || s[3] != '\n' || s[2] < '0' || s[2] > '9') return -1;
  long v = s[2] - '0';
  if (s[1] >= '0' && s[1] <= '9') {
    v += 10 * (s[1] - '0');
    if (s[0] >= '0' && s[0] <= '9') v += 100 * (s[0] - '0');
    else if (s[0] != ' ') v = -1;
  } else if (s[1] != ' ' || s[0] != ' ') {
    v = -1;
  }
  return v;
}

// Where the line that starts at s ends (at its LF) when its text ends at at (a CR may
// follow), that is no later than end and the line is short enough to be kept whole; null
// otherwise.
inline const char* dxf_whole_line_end(const char* s, const char* end, const char* at) {
  if (at < end && *at == '\r') at++;
  if (at >= end || *at != '\n' || at - s > DXF_VALUE_LEN - 1) return nullptr;
  return at;
}

// The bytes the quick paths look at: two lines of the longest kept length.
constexpr size_t DXF_WINDOW = 2 * DXF_VALUE_LEN;

// Every group pair is read through these two, so their common lines (a three-place code
// line outside inserted blocks, whose groups are counted, and a line of just a decimal
// number) are taken here in the read buffer; the rest goes to the general readers.
// Comments never reach a caller: dxf_read_code_line skips them with their text.
bool dxf_read_code_line(int* code);
double dxf_read_double_line();

// Group pairs of the top context's stream. dxf_read_code gives false at the end of the
// stream (the top context's section is then DXF_SECTION_DONE).
inline bool dxf_read_code(int* code) {
  if (!dxf_pushed_back && dxf_stack && !dxf_stack->block) {
    PwrfStream& in = dxf_stack->reading->stream;
    const char *s, *end;
    in.window(DXF_WINDOW, &s, &end);
    long v = dxf_three_place_code(s, end);
    if (v >= 0 && v != DXF_COMMENT) {
      in.advance(4);
      *code = (int)v;
      return true;
    }
  }
  return dxf_read_code_line(code);
}

inline double dxf_read_double() {
  if (dxf_stack) {
    PwrfStream& in = dxf_stack->reading->stream;
    const char *s, *end;
    in.window(DXF_WINDOW, &s, &end);
    double v = 0;
    const char* at = nullptr;
    // (blanks and a plus sign before the number are left to the general reader)
    if (s < end && (*s == '-' || (*s >= '0' && *s <= '9')) && dxf_parse_decimal(s, end, &v, &at))
      if (const char* lf = dxf_whole_line_end(s, end, at)) {
        in.advance((size_t)(lf + 1 - s));
        return v;
      }
  }
  return dxf_read_double_line();
}

void dxf_read_string(char value[DXF_VALUE_LEN]);
int16_t dxf_read_int16();
int32_t dxf_read_int32();
void dxf_skip_value();
// The layer of that name in the top context, or none.
DXF_LAYER* dxf_find_layer(const char* name);
// Drawing units to design units: a coordinate of axis k, and a length.
constexpr double DXF_UNITS = 1000000.0;  // positional units per drawing unit
// Working units of a DXF or DWG drawing: one master unit is one drawing unit, of a
// thousand sub-units of a thousand positional units each, so that typed distances and unit
// texts count in drawing units.
constexpr int32_t DRAWING_SUB_PER_MASTER = 1000, DRAWING_UOR_PER_SUB = 1000;
static_assert((double)DRAWING_SUB_PER_MASTER * DRAWING_UOR_PER_SUB == DXF_UNITS);
inline real dxf_coordinate(double value, int k) {
  const int32_t origin = k == 0 ? pwrfX0 : k == 1 ? pwrfY0 : pwrfZ0;
  return (real)(value * DXF_UNITS - origin);
}
inline real dxf_length(double value) { return (real)(value * DXF_UNITS); }
// The axes of the object coordinate system of extrusion n (arbitrary axis algorithm).
void dxf_ocs_axes(const double n[3], double ax[3], double ay[3], double nz[3]);

// The entity walk of the top context and block insertion.
void dxf_read_entities(PWRF_ELEMENT* el);
void dxf_read_insert();
void dxf_push_context(FILE* file);
void dxf_end_block();
// Frees the heap arrays of the last polyline record.
void dxf_release_heap(DXF_READING* r);

// Fills el with the next record of the drawing (code 0: the pass has ended).
void dxf_graphic_read(PWRF_ELEMENT* el, FILE* file, int ref);
void dxf_vport_loadv(PWRF_ELEMENT* el, real eye[3], real target[3], real up[3],
                     int16_t* width, int16_t* height, real* focal_distance);
// Drops every reading context and the arrays of the last record, so that the next pass
// starts at the top of the drawing (also after a pass that stopped part-way).
void dxf_graphic_reset();
// Sets the level bits of the layers named in a list that starts at its '('.
void dxf_parse_level_list(const char* text, uint32_t* lo, uint32_t* hi);
// The same with the mask bit of a layer name from bit_of (-1: no such layer); bits from
// 32 on go to hi, modulo 32.
void pwrf_parse_level_list(const char* text, uint32_t* lo, uint32_t* hi,
                           int (*bit_of)(const char* name));

// ---- What the DXF and DWG readers share ----
// The view record of an active viewport (lengths and points in design units): the camera
// looks along dir at the target moved by the view centre, from a distance that frames
// the view height with the lens on a 35 mm frame.
void pwrf_drawing_view_build(PWRF_ELEMENT* el, const double dir[3], const double target[3],
                             double cx, double cy, double height, double aspect, double lens);
// Range block words and range fields of a record from a box in design units.
void pwrf_drawing_set_range(PWRF_ELEMENT* el, PWRF_DRAWING_ELEMENT* d, const double lo[3],
                            const double hi[3]);
void pwrf_drawing_box(const pwrf_point* p, int n, double lo[3], double hi[3]);
// The sweep of an arc from its start to its end angle, `turn` being a full turn in their
// unit: an end below the start is taken a turn on; one still below it, as many turns on
// as bring the sweep into (0, turn]. An end at the start sweeps nothing.
double pwrf_drawing_sweep(double start, double end, double turn);
// Widens a drawing element's box (its points' box) to what the placement draws: the arcs
// its bulges make and the walls its thickness raises.
void pwrf_drawing_reach(const PWRF_DRAWING_ELEMENT& d, double lo[3], double hi[3]);
// The insertion transform of a block (before an enclosing one): the point of the
// object coordinate system of extrusion n to design units, the scales over m, turned by
// rotation (radians) about n. The offset is left as it was.
void pwrf_drawing_insert_xform(const double point[3], const double scale[3], double rotation,
                               const double n[3], double m, PWRF_XFORM* x);
// x after the enclosing transform e.
void pwrf_drawing_compose(const PWRF_XFORM& e, PWRF_XFORM* x);
// The kind of a text record by its string: view command, light, control point or text.
uint16_t pwrf_drawing_text_code(const char* text);

// The point and face arrays of a polyline record being read: the reader's fixed buffers
// first, heap arrays (recorded where the reader frees them) once those are full.
struct PWRF_POLY_ARRAYS {
  PWRF_POLY_ARRAYS(pwrf_point* fixed_pts, long fixed_count, uint16_t (*fixed_fcs)[4],
                   long fixed_face_count, pwrf_point** heap_pts, uint16_t (**heap_fcs)[4])
      : fixed_points(fixed_pts), fixed_faces(fixed_fcs), heap_points(heap_pts),
        heap_faces(heap_fcs), points(fixed_pts), capacity(fixed_count), faces(fixed_fcs),
        face_capacity(fixed_face_count) {}
  pwrf_point* fixed_points;
  uint16_t (*fixed_faces)[4];
  pwrf_point** heap_points;
  uint16_t (**heap_faces)[4];
  pwrf_point* points;
  long capacity;
  long count = 0;
  bool bulges = false;  // bulges go to the real array, one slot per point
  uint16_t (*faces)[4];
  long face_capacity;
  long face_count = 0;
};
// Room for one more point: the point array moves to the heap (dropping the bulges), a
// heap array doubles. Likewise for faces.
bool pwrf_poly_room_for_point(PWRF_POLY_ARRAYS* pl);
bool pwrf_poly_room_for_face(PWRF_POLY_ARRAYS* pl);
void pwrf_poly_add_point(PWRF_POLY_ARRAYS* pl, const real p[3]);
// The record of a polyline of at least two points, m by n (n counting the closing column
// of rows closed in the N direction): a mesh closed in the M direction gets its first row
// again, the points go to design units; count, points, faces, mesh size and closed are
// set, and the range box of the points.
void pwrf_poly_record(PWRF_POLY_ARRAYS* pl, long m, long columns, bool closed_m,
                      PWRF_DRAWING_ELEMENT* d, double lo[3], double hi[3]);

// ---- DWG reader ----
// One layer of a DWG drawing's layer table, in table order.
struct DWG_LAYER {
  int16_t colour;  // negative when the layer is off
  int16_t flags;   // bit value 1 frozen
  char* name;      // none for an erased entry
};
// Points, reals and faces of the records; a text's characters follow its third point.
constexpr int DWG_POINTS = 100, DWG_REALS = 100, DWG_FACES = 50;
constexpr int DWG_RECORD_TEXT_MAX = (int)(sizeof(pwrf_point) * (DWG_POINTS - 3)) - 1;
extern DWG_LAYER* dwg_layertbl;
extern int dwg_layertbllen;
// Opens a DWG drawing (merged with its external references) for the passes; 1 when ready.
int dwg_open(const char* path);
// Fills el with the next record of the drawing (code 0: the pass has ended).
void dwg_graphic_read(PWRF_ELEMENT* el, int ref);
// Drops the contexts of a pass left part-way, closing the drawing; also forgets the
// drawing when forget is set.
void dwg_graphic_reset(bool forget);
// Installs the DWG twins of the drawing record handlers.
void dwg_polyline_init();
// Frees the heap arrays of the last polyline record.
void dwg_release_heap();
void dwg_parse_level_list(const char* text, uint32_t* lo, uint32_t* hi);
// The level and colour of an entity on layer `layer` with colour number `colour`; the
// colour is negative when the entity is skipped.
int dwg_resolve_color(int layer, int colour, int* level);
// The entity converters: true when el holds a record.
bool dwg_convert_entity(PWRF_ELEMENT* el);
// External references: writes into out (of size len) the path the reader reads, the
// drawing itself or a temporary drawing with its references merged in; 0 when the merge
// failed.
int create_tempdwg(char* out, size_t len, const char* path);
// Removes the temporary drawing create_tempdwg made last.
void dwg_forget_merged();
// Writes a drawing holding everything of host and second at out; 1 when it was written.
int process(const char* host, const char* second, const char* out);
