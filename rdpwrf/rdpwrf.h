// Design-file readers: open a three-dimensional DGN design file with its reference files
// (or a DXF or DWG drawing), make the first pass and the geometry passes over its
// elements, and hand every element to the placement function the program registered for
// its kind, as plain values.
//
// The library is built twice from these sources: rdpwrf_f with real = float (scanline
// renderer, viewer) and rdpwrf_d with real = double (ORVANTA_REAL_DOUBLE, ray tracer).
// A program links one of them. Everything here is process-wide and single-threaded.
#pragma once

#include <cstdint>
#include <cstdio>

#include "util/real.h"

typedef real pwrf_point[3];

// A photo-match control point: a named point of the design (relative to the global
// origin, after reference and cell transforms).
struct PWRF_CONTROL {
  PWRF_CONTROL* next;
  real location[3];
  int16_t level;
  int16_t ref;
  int16_t reserved;  // 0
  char name[24];     // at most 23 characters
};

// A photo-match monument point: a control point's location paired with a pixel of the
// photograph.
struct PWRF_MONUMENT {
  PWRF_MONUMENT* next;
  char name[24];
  real location[3];
  real pixel[2];
  int32_t reserved;  // 0
};

// Photo-match values of a file or a view: the photograph's name (owned copy, or none)
// and the owned lists of control and monument points.
struct PHOTO_MATCH {
  char* image_file;
  PWRF_CONTROL* controls;
  PWRF_MONUMENT* monuments;
};

// A light of a file or a view. Colours are already multiplied by the intensity.
struct PWRF_LIGHT {
  PWRF_LIGHT* next;
  real location[3];     // relative to the global origin
  real direction[3];    // unit direction of vector, spot and cell lights; else 0
  real radius;          // reach in positional units
  real cone_angle;      // full cone angle, radians (0 = none)
  real delta_angle;     // fall-off band of a cell spot light, radians
  real red, green, blue;
  uint32_t levels_lo;   // bit i = level i+1
  uint32_t levels_hi;   // bit i = level i+33; bit 31 = level 0
  int16_t dispersion;   // 0..511
  int16_t level;
  int16_t ref;
  uint16_t type_flags;  // PWRF_LT_* bits
  char name[32];
  real cos_half_cone;
  real radius_sq;
  real scratch[4];      // the renderers' own; 0 in every copy
  real cos_inner;
  PWRF_LIGHT* source;   // in a copy: the record it was copied from
  PWRF_LIGHT* snapshot; // the light as first read from the drawing, or none
};

constexpr uint16_t PWRF_LT_NO_SHADOW = 0x0001;
constexpr uint16_t PWRF_LT_AMBIENT = 0x0002;
constexpr uint16_t PWRF_LT_POINT = 0x0004;
constexpr uint16_t PWRF_LT_VECTOR = 0x0008;
constexpr uint16_t PWRF_LT_SPOT = 0x0010;
constexpr uint16_t PWRF_LT_R1 = 0x0020;
constexpr uint16_t PWRF_LT_R2 = 0x0040;
constexpr uint16_t PWRF_LT_LUMINAIRE = 0x0080;
constexpr uint16_t PWRF_LT_SUN = 0x0100;
constexpr uint16_t PWRF_LT_OFF = 0x0200;
constexpr uint16_t PWRF_LT_ATTENUATED = 0x0400;
constexpr uint16_t PWRF_LT_CELL_SPOT = 0x0800;

// A view command ("$qzxrotate", "$qzxscale", "$qzxtranslate"): a named parameter that
// moves whole levels.
struct PWRF_QZXCMD {
  PWRF_QZXCMD* next;
  char name[18];
  char kind;            // 'r' rotate, 's' scale, 't' translate
  uint8_t level;
  int16_t ref;
  real origin[3];
  real x_axis[3];
  real y_axis[3];
  double value;
  double initial;
  double min, max;
  uint32_t levels_lo;
  uint32_t levels_hi;   // bit 31 always clear
};

// A view's parameter list: one value per view-command parameter, names shared by all
// lists built in one pass (18 bytes each).
struct PWRF_PLIST {
  int32_t count;
  char (*names)[18];
  real* values;
};

// Transform of a reference file (or an active shared cell) into the master:
// p' = origin + scale * matrix * (p - offset).
struct PWRF_XFORM {
  real offset[3];
  real origin[3];
  real matrix[9];  // row-major
  real scale;
};

// A clip plane; the kept side is the one the normal points to.
struct PWRF_CLIP {
  PWRF_CLIP* next;
  real point[3];
  real normal[3];
};

// One named view. Points are relative to the global origin (pwrfX0, pwrfY0, pwrfZ0).
struct PWRF_VIEW {
  PWRF_VIEW* next;
  char name[32];  // at most 31 characters stored and compared
  real eye_point[3];
  real target_point[3];
  real up_vector[3];
  real tilt_vector[3];
  int16_t x_pixels;
  int16_t y_pixels;
  real aspect;
  real ep_to_screen_dis;
  real sun_vector[3];
  real ambient;
  real brightness;
  real fog;
  uint16_t flags;  // bit 0 perspective, bit 1 fixed target
  int32_t frame;
  real base_point[3];
  real base_x_vector[3];
  real base_y_vector[3];
  PWRF_PLIST* plist;
  PHOTO_MATCH photo_match;
};

// range_flags bits
constexpr int32_t PWRF_RANGE_CURRENT = 1;   // cur_min/cur_max valid
constexpr int32_t PWRF_RANGE_LEVELS = 2;    // per-level ranges filled by an element pass
constexpr int32_t PWRF_RANGE_WHOLE = 4;     // all_min/all_max valid

constexpr int PWRF_FILE_NAME_LEN = 260;     // holds a full path (the master's name as given)
constexpr int PWRF_LOGICAL_NAME_LEN = 32;

struct PWRF_READER;

// One open design file: the master or a reference file.
struct PWRF_FILE {
  PWRF_FILE* next;
  char file_name[PWRF_FILE_NAME_LEN];  // base name as found; the master: the full name given
  char logical_name[PWRF_LOGICAL_NAME_LEN];
  FILE* file;                          // none for a DWG drawing
  int32_t ref_number;                  // 0 master, 1..255 references, -1 while created
  uint32_t aux_levels_lo[8];           // bit i = level i+1 (levels 1..32)
  uint32_t aux_levels_hi[8];           // bit i = level i+33; bit 31 = level 0 (64)
  int32_t range_flags;
  real cur_min[3], cur_max[3];
  real all_min[3], all_max[3];
  real level_min[64][3];               // index level-1, level 0 at 63
  real level_max[64][3];
  int32_t colors_loaded;
  uint32_t colors[256];                // 0x00RRGGBB; entry 255 is the background
  int32_t time_loc[6];
  int32_t sub_per_master;
  int32_t uor_per_sub;
  char master_units[3];
  char sub_units[3];
  PWRF_XFORM* xform;                   // none for the master
  PWRF_CLIP* clip_planes;
  PWRF_LIGHT* lights;
  PWRF_LIGHT* new_lights;
  PWRF_VIEW* views;
  PWRF_QZXCMD* qzxcmds;
  void* lvlxforms;                     // per-level transforms from view commands; none when 0
  PHOTO_MATCH photo_match;
  PWRF_READER* reader;                 // the element readers' state for this file (made on
                                       // the first read, freed with the context)
};

// ---- Reader-wide state ----
extern PWRF_FILE* pwrf_master;
extern int pwrf_have_master;
extern int pwrf_reference_count;
extern PWRF_FILE* pwrf_references[256];
extern char pwrf_path[260];           // the master's directory with its last separator
extern int32_t pwrfX0, pwrfY0, pwrfZ0;  // global origin in positional units
extern int16_t pwrf_converting_dxf, pwrf_converting_dwg;
extern int32_t pwrf_single;
extern int32_t pwrf_view_pref;        // -1
extern int32_t pwrf_nogamma;
extern int32_t pwrf_selected_view;
extern int32_t pwrf_lvlsym_active;
extern int32_t pwrf_mesh;
extern int32_t pwrf_have_qzxcmds;
// The counters of the passes belong to the thread passing (a pass cut into ranges counts
// each on its own thread and leaves the calling thread the totals). The thread variables of
// the readers are reached the short way that programs linked with them allow: every
// element read touches several.
[[gnu::tls_model("initial-exec")]] extern thread_local constinit long pwrf_element_count,
    pwrf_element_number, pwrf_nested_count;
[[gnu::tls_model("initial-exec")]] extern thread_local constinit long pwrf_level_rejects,
    pwrf_clip_rejects;

// ---- Contexts, opening and reference files ----
PWRF_FILE* pwrf_open(PWRF_FILE** out, const char* name);
PWRF_FILE* pwrf_open_single(PWRF_FILE** out, const char* name);
char* pwrf_search_for_name(const char* name, char* buffer, int length);
int pwrf_search(PWRF_FILE** out, const char* path, const char* logical_name);
void pwrf_set_logical_name(PWRF_FILE* f, const char* name);
void pwrf_close(PWRF_FILE* master);
void pwrf_close_ref(PWRF_FILE* f);
void pwrf_setkxaname(const char* name);
void pwrf_afile_write(PWRF_FILE* f);
void pwrf_get_range(PWRF_FILE* f, real min[3], real max[3]);
void pwrf_set_aux_levels(PWRF_FILE* f, uint32_t lo, uint32_t hi, int set);
void pwrf_set_levels(PWRF_FILE* f, uint32_t lo, uint32_t hi);
void pwrf_get_aux_levels(PWRF_FILE* f, uint32_t* lo, uint32_t* hi, int set);
void pwrf_get_levels(PWRF_FILE* f, uint32_t* lo, uint32_t* hi);
void pwrf_get_name_and_next(PWRF_FILE* f, char** name, int* ref_number, PWRF_FILE** next);
char* pwrf_get_fname(PWRF_FILE* f, char* buffer, int length);
void pwrf_get_time_loc(PWRF_FILE* f, int32_t values[6]);
void pwrf_set_time_loc(PWRF_FILE* f, const int32_t values[6]);
void pwrf_set_clip(PWRF_FILE* f, int count, const pwrf_point* points, const pwrf_point* normals);
void pwrf_def_xform(PWRF_FILE* f, const real offset[3], const real origin[3],
                    const real matrix[9], real scale);
// codes may be none (all points count as 'p').
void pwrf_xform_geometry(PWRF_FILE* f, pwrf_point* points, const char* codes, int count,
                         int level);
void pwrf_halt();
void pwrf_get_photo_match(PWRF_FILE* f, PHOTO_MATCH** out);

// ---- Photo match ----
// Control and monument point names match on their first 10 characters.
// Frees the image name and every point of **data and leaves it empty; clears *data.
void delete_photo_match(PHOTO_MATCH** data);
// Empties dst (without freeing what it held), then copies src into it, order kept; on a
// failed allocation dst is left empty.
void copy_photo_match(PHOTO_MATCH* dst, const PHOTO_MATCH* src);
// Puts a copy of point at the head of the control points unless its name is there.
void add_control_point(PHOTO_MATCH* data, const PWRF_CONTROL* point);
// When a control point of data has point's name: copies its location into *point and
// appends a copy of *point to the monument points. Otherwise adds nothing.
void add_monument_point(PHOTO_MATCH* data, PWRF_MONUMENT* point);
void DefaultView(PWRF_FILE* f, PWRF_VIEW* view, const char* name);

// View and light accessors over the master's lists.
void pwrf_locate_view(PWRF_FILE* f, const char* name, PWRF_VIEW** out);
void pwrf_first_view(PWRF_FILE* f, PWRF_VIEW** out);
void pwrf_delete_view(PWRF_FILE* f, PWRF_VIEW* view);
void pwrf_loc_create_view(PWRF_FILE* f, const char* name, PWRF_VIEW** out);
// The view's description, parameter values and a copy of its photo-match data written
// into the view of that name (found or created), the current parameter values kept; the
// new view, or none for no view or when it cannot be created.
PWRF_VIEW* pwrf_view_copy(PWRF_FILE* f, PWRF_VIEW* view, const char* name);
void pwrf_get_view(PWRF_FILE* f, real eye[3], real target[3], real up[3], real tilt[3],
                   int* width, int* height, real* distance, int* perspective);
void pwrf_tween_init(PWRF_FILE* f, int first_frame, int last_frame);
PWRF_LIGHT* rdpwrf_get_lights();
void pwrf_set_light(PWRF_FILE* f, real x, real y, real z);

// ---- Lights and view commands ----
// Copies the lights in force of the chain starting at first (level on in auxiliary set 0,
// not switched off while switching is on), moved by their level transforms, in reverse
// order, with a sun light at the head when the view has a sun vector. The caller frees
// the result with pwrf_free_lights.
PWRF_LIGHT* copy_light_list(PWRF_FILE* first, PWRF_VIEW* view);
// Frees a light list with each light's snapshot record; sets *list to none.
void pwrf_free_lights(PWRF_LIGHT** list);
void light_switch_enable();
void light_switch_disable();
void place_all_lights();
// Write a copy's edited values back into the record it was copied from, remove that
// record from its file, or make one for a copy the program created.
void modify_original_light(PWRF_LIGHT* copy);
PWRF_LIGHT* delete_original_light(PWRF_LIGHT* copy);
void insert_original_light(PWRF_LIGHT* copy);

// One view command: its name (points into the node), value, level words and next node.
void pwrf_qzxcmd_get_next(PWRF_QZXCMD* node, const char** name, real* value, uint32_t* lo,
                          uint32_t* hi, PWRF_QZXCMD** next);
// The node's value, limits and kind, with its origin and axes moved by its level
// transform.
void pwrf_qzxcmd_get_current(PWRF_QZXCMD* node, real* value, real* min, real* max,
                             char* kind, real origin[3], real x_axis[3], real y_axis[3]);
void pwrf_qzxcmd_modify(PWRF_QZXCMD* node, double value);
// Sets every node of that name to value, limited to the node's min..max.
void pwrf_qzxcmd_set_val(PWRF_QZXCMD* list, const char* name, double value);
void pwrf_get_qzxcmd_list(PWRF_FILE* f, PWRF_QZXCMD** out);
// Walks the commands of every file of the chain from first: with *node none, starts at
// the first list; gives the node's name and value and, in *next, the node after it (in a
// later file when its own list ends), or none at the end.
void pwrf_next_qzxcmd(PWRF_FILE* first, PWRF_QZXCMD** node, const char** name, real* value,
                      PWRF_QZXCMD** next);
void pwrf_clear_all_qzxcmds(PWRF_FILE* first);
// Whether level `level` of file `ref` (0 the master) is moved by a level transform.
int pwrf_qzxcmd_level(int ref, int level);
// Applies file ref's transform of level to count points by their codes (none: points).
// 0 only when an eye form meets a singular transform or a scale collapses.
int pwrf_qzxcmd_lvlxform(int ref, int level, int count, pwrf_point* points,
                         const char* codes);
void pwrf_set_parameter(PWRF_FILE* first, const char* name, double value);
// Rebuilds the level transforms of every file of the chain that has view commands.
void pwrf_build_lvlxforms(PWRF_FILE* first);

// ---- View operations ----
// A missing view (none) makes every getter and setter do nothing; out arguments may be
// none where a caller does not want that value.
void pwrf_view_search(PWRF_VIEW* list, const char* name, PWRF_VIEW** out);
// The view of that name, or a new one with the defaults appended at the end of the list.
void pwrf_view_create(PWRF_VIEW** list, const char* name, PWRF_VIEW** out);
// Unlinks and frees the view with its parameter list and photo-match data; nothing when
// the view is not on the list.
void pwrf_view_delete(PWRF_VIEW** list, PWRF_VIEW* view);
void pwrf_view_rename(PWRF_VIEW* view, const char* name);
void pwrf_view_get_name(PWRF_VIEW* view, char** name);  // points at the view's own field
void pwrf_view_get_next(PWRF_VIEW* view, PWRF_VIEW** next);
// The camera of a view: rotation rows (image right, image down, into the picture), the
// eye point, the eye's pixel position. Returns 1 when rotation and eye pixels were
// written, 0 when the line of sight is zero or parallel to the up vector (they are then
// left as the caller set them).
int pwrf_view_extract(PWRF_VIEW* view, real rotation[9], real eye[3], real eye_pixels[3],
                      int32_t* width, int32_t* height, real sun[3], real* ambient,
                      real* fog);
// Copies out every value of the view, then makes its parameter list current.
void pwrf_view_get_descr(PWRF_VIEW* view, real eye[3], real target[3], real up[3],
                         real tilt[3], int* width, int* height, real* aspect,
                         real* distance, int* perspective, int* fixed_target,
                         real base_point[3], real base_x[3], real base_y[3], real sun[3],
                         int* frame, real* ambient, real* brightness, real* fog);
// Stores every value (the flags as bits 0 and 1, other bits cleared), then loads the
// current parameter values into the view's list.
void pwrf_view_set_descr(PWRF_VIEW* view, const real eye[3], const real target[3],
                         const real up[3], const real tilt[3], int width, int height,
                         real aspect, real distance, int perspective, int fixed_target,
                         const real base_point[3], const real base_x[3],
                         const real base_y[3], const real sun[3], int frame, real ambient,
                         real brightness, real fog);
void pwrf_view_set_sun(PWRF_VIEW* view, real x, real y, real z);
void pwrf_view_set_frame(PWRF_VIEW* view, int frame);
void pwrf_view_get_frame(PWRF_VIEW* view, int* frame);
// Photo-match data of a view: both store or give a deep copy.
void pwrf_view_set_vazerivudu(PWRF_VIEW* view, const PHOTO_MATCH* data);
void pwrf_view_get_vazerivudu(PWRF_VIEW* view, PHOTO_MATCH* out);
// Parameter lists: the values a view gives to the view-command parameters.
void pwrf_view_load_plist(PWRF_VIEW* view);      // current values into the view's list
void pwrf_view_activate_plist(PWRF_VIEW* view);  // the list's values become current
void pwrf_view_push_plist();
void pwrf_view_pop_plist();
// Re-orders the lists of all views (read from a view file) to the current commands.
void pwrf_view_fix_plist(PWRF_VIEW* list);

// ---- View animation ----
// Builds the tweens of the views whose frame lies in [first, last]. Returns 1 when the
// animation is ready, 0 when fewer than two keys qualify or the keys cannot be
// interpolated (equal frames); the views are never changed.
int pwrf_view_tween_init(PWRF_VIEW* list, int32_t first_frame, int32_t last_frame);
// The view of the current frame (owned by the animation, overwritten by the next call),
// then the frame advances; none when not ready or past the last frame.
void pwrf_view_next_tween(PWRF_VIEW** out);
void pwrf_view_seek_tween(int32_t frame);     // clamped to the key frames
int32_t pwrf_view_wrap_tween(int32_t frame);  // before the first gives the last, and back
void pwrf_view_restart_tween();

// ---- Passes ----
// The first pass: ranges, lights, colours and the "$scout" view's camera. 0 when there is
// no master, or when the master has views but none named "$scout" ("failed to locate
// view info" at level 1); the caller ends the run.
int pwrf_pass1(PWRF_FILE* master, real rotation[9], real eye[3], real eye_pixels[3],
                int32_t* width, int32_t* height, real sun[3], real* ambient, real* fog,
                int32_t* background);
void pwrf_rpass1(PWRF_FILE* f);
void pwrf_load_geometry(PWRF_FILE* f);

// A design file held whole whose elements after some point are all plain (line strings,
// curves, conics, shapes, ellipses and arcs outside any complex element; no shared cell
// anywhere) may have that part passed in ranges on several threads at once, the file's
// start with the first range on the calling thread and the further ranges on the others.
// The counters, ranges, messages, colours and what the pass remembers come out as from
// one pass over the whole file. pwrf_pass1 of a master and pwrf_load_geometry_split use
// at most this many threads (1, the default: the passes are never cut).
void pwrf_set_pass_threads(int threads);
// pwrf_load_geometry, whose placement functions may be called on several threads at once
// (each range's on one thread, in file order within it), when the file can be cut.
void pwrf_load_geometry_split(PWRF_FILE* f);
// The range of the file the calling thread is passing: 0 on the thread that called the
// pass (the file's start), then 1, 2... in file order, below PWRF_PASS_RANGES_PER_THREAD
// times the threads allowed; the threads take the ranges after the first in turn.
[[gnu::tls_model("initial-exec")]] extern thread_local constinit int pwrf_pass_range;
constexpr int PWRF_PASS_RANGES_PER_THREAD = 4;

// Colour of an index: rgb = the file's entry (0xFFFFFF without a table), second =
// 0x0066E5. Returns the file's table or none.
uint32_t* pwrf_map_color(PWRF_FILE* f, int index, int32_t* rgb, int32_t* second);

// ---- Colour tables, design header, unit texts ----
PWRF_FILE* colors_init(PWRF_FILE* f);
void pwrf_int_to_ascii(PWRF_FILE* f, int32_t value, char* text);
void pwrf_ascii_to_int(PWRF_FILE* f, const char* text, int32_t* value);
void pwrf_pnt_to_ascii(PWRF_FILE* f, real x, real y, real z, char* text);
void pwrf_ascii_to_pnt(PWRF_FILE* f, const char* text, real point[3]);
// Positional units in one sub-unit and in one master unit of the file's working units (1
// without a file). A count below 1, as in a damaged header, counts as 1, and the product
// stops at INT32_MAX.
int32_t pwrf_uors_per_sub(const PWRF_FILE* f);
int32_t pwrf_uors_per_master(const PWRF_FILE* f);

// ---- Geometry buffers and complex heads ----
// Codes: 'p' point, 'o' origin or centre, 'u' direction, 's' sizes, 'a' angles,
// 'd' break between closed loops, 'b' B-spline (order, poles, knots), 'w' weights,
// 'k' knots. An arc record is five entries: o centre, u first axis, u second axis,
// s (first radius, second radius, 0), a (start, sweep, length).
struct PWRF_GEOMBUF {
  int count;
  int capacity;
  pwrf_point* points;
  char* codes;
};

struct PWRF_CPLXHEAD {
  int32_t level;
  int32_t color;
  int32_t rgb;
  int32_t rgb2;
  int32_t closure;
  const uint16_t* link;  // four attribute words, or none
  int32_t ref;
  int32_t symb;
  char material[32];
};

// ---- Placement functions ----
// Common head: level, colour index, rgb, second colour. Common tail: attribute words (four,
// or none), reference number, symbology word. Points are transformed and relative to the
// global origin.
#define PWRF_HEAD int level, int color, int32_t rgb, int32_t rgb2
#define PWRF_TAIL const uint16_t* link, int ref, int symb

typedef void (*pwrf_place_lstring_fn)(PWRF_HEAD, int count, const pwrf_point* points,
                                      PWRF_TAIL);
typedef void (*pwrf_place_shape_fn)(PWRF_HEAD, int count, const pwrf_point* points,
                                    int closure, PWRF_TAIL);
typedef void (*pwrf_place_ellipse_fn)(PWRF_HEAD, const real centre[3], const real xaxis[3],
                                      const real yaxis[3], real primary, real secondary,
                                      int closure, PWRF_TAIL);
typedef void (*pwrf_place_arc_fn)(PWRF_HEAD, const real centre[3], const real xaxis[3],
                                  const real yaxis[3], real primary, real secondary,
                                  real start, real sweep, PWRF_TAIL);
typedef void (*pwrf_place_text_fn)(PWRF_HEAD, const real origin[3], const real xdir[3],
                                   const real ydir[3], real width, real height, int count,
                                   const char* chars, int font, PWRF_TAIL);
// bound: boundary (u, v) pairs, (-1, -1) between boundaries; nbound counts pairs.
typedef void (*pwrf_place_bsurf_fn)(PWRF_HEAD, int uorder, int vorder, int upoles,
                                    int vrows, const pwrf_point* poles, const real* uknots,
                                    const real* vknots, const real* weights, int nbound,
                                    const real* bound, int uclosed, int vclosed, int solid,
                                    PWRF_TAIL);
typedef void (*pwrf_place_facet_fn)(PWRF_HEAD, int count, const pwrf_point* points,
                                    const pwrf_point* normals, const real* u, const real* v,
                                    int ref, int symb);
typedef void (*pwrf_place_light_fn)(PWRF_HEAD, const PWRF_LIGHT* light);
typedef void (*pwrf_place_control_fn)(PWRF_HEAD, const char* name, const real point[3]);
typedef void (*pwrf_place_cshape_fn)(PWRF_HEAD, int count, const pwrf_point* points,
                                     const char* codes, int closure, PWRF_TAIL);
typedef void (*pwrf_place_complex_shape2_fn)(const PWRF_CPLXHEAD* head,
                                             const PWRF_GEOMBUF* buffer);
typedef void (*pwrf_place_proj_cplx_fn)(const PWRF_CPLXHEAD* head, int closed,
                                        const PWRF_GEOMBUF* first,
                                        const PWRF_GEOMBUF* second);
typedef void (*pwrf_place_csurf_fn)(PWRF_HEAD, int count1, const pwrf_point* points1,
                                    const char* codes1, int count2,
                                    const pwrf_point* points2, const char* codes2,
                                    int closure, PWRF_TAIL);
// start and end profile (the end profile is empty unless a solid has one); axis: an arc
// record of five entries.
typedef void (*pwrf_place_rev_cplx_fn)(const PWRF_CPLXHEAD* head, int type, int closed,
                                       const PWRF_GEOMBUF* start, const PWRF_GEOMBUF* end,
                                       const pwrf_point* axis);
typedef void (*pwrf_place_projected_line2_fn)(const PWRF_CPLXHEAD* head, real start_len,
                                              real end_len, real total_len,
                                              const pwrf_point* seg1,
                                              const pwrf_point* seg2);
typedef void (*pwrf_place_projected_arc2_fn)(const PWRF_CPLXHEAD* head, real start_len,
                                             real end_len, real total_len,
                                             const pwrf_point* arc1,
                                             const pwrf_point* arc2);
typedef void (*pwrf_place_revolved_line2_fn)(const PWRF_CPLXHEAD* head, real start_len,
                                             real end_len, real total_len, real radius,
                                             const pwrf_point* axis, const pwrf_point* seg);
typedef void (*pwrf_place_revolved_arc2_fn)(const PWRF_CPLXHEAD* head, real start_len,
                                            real end_len, real total_len, real radius,
                                            const pwrf_point* axis, const pwrf_point* arc);
// Arcs unpacked as 13 reals: centre, first axis, second axis, first radius, second
// radius, start, sweep.
typedef void (*pwrf_place_proj_arc_fn)(PWRF_HEAD, const real arc1[13], const real arc2[13],
                                       int closure, PWRF_TAIL);
typedef void (*pwrf_place_rev_arc_fn)(PWRF_HEAD, const real arc[13], const real axis[13],
                                      int closure, PWRF_TAIL);
typedef void (*pwrf_place_rev_line_fn)(PWRF_HEAD, const real seg[6], const real axis[13],
                                       int closure, PWRF_TAIL);
typedef void (*pwrf_place_bspline_fn)(int ref, int level, int symb, int32_t rgb, int order,
                                      int nknots, const real* knots, int npoles,
                                      const pwrf_point* poles, const real* weights,
                                      int closed);

void rdpwrf_lstring(pwrf_place_lstring_fn fn);
void rdpwrf_shape(pwrf_place_shape_fn fn);
void rdpwrf_ellipse(pwrf_place_ellipse_fn fn);
void rdpwrf_arc(pwrf_place_arc_fn fn);
void rdpwrf_text(pwrf_place_text_fn fn);
void rdpwrf_bsurf(pwrf_place_bsurf_fn fn);
void rdpwrf_facet(pwrf_place_facet_fn fn);
void rdpwrf_light(pwrf_place_light_fn fn);
void rdpwrf_control(pwrf_place_control_fn fn);
void rdpwrf_cshape(pwrf_place_cshape_fn fn);
void rdpwrf_complex_shape2(pwrf_place_complex_shape2_fn fn);
void rdpwrf_proj_cplx(pwrf_place_proj_cplx_fn fn);
void rdpwrf_csurf(pwrf_place_csurf_fn fn);
void rdpwrf_rev_cplx(pwrf_place_rev_cplx_fn fn);
void rdpwrf_projected_line2(pwrf_place_projected_line2_fn fn);
void rdpwrf_projected_arc2(pwrf_place_projected_arc2_fn fn);
void rdpwrf_revolved_line2(pwrf_place_revolved_line2_fn fn);
void rdpwrf_revolved_arc2(pwrf_place_revolved_arc2_fn fn);
void rdpwrf_proj_arc(pwrf_place_proj_arc_fn fn);
void rdpwrf_rev_arc(pwrf_place_rev_arc_fn fn);
void rdpwrf_rev_line(pwrf_place_rev_line_fn fn);
void rdpwrf_bspline(pwrf_place_bspline_fn fn);
// Registers a line-string or shape receiver that reads the head values and the vertex
// count but never the vertices. While it is the kind's receiver, the design-file reader
// hands it no vertices (nullptr) and does not decode or transform them; every check,
// message and count is that of a full read. Any later registration for the kind ends
// this, even of the same function.
void rdpwrf_lstring_heads(pwrf_place_lstring_fn fn);
void rdpwrf_shape_heads(pwrf_place_shape_fn fn);

// Ready-made receivers a program may register.
void place_csurf(PWRF_HEAD, int count1, const pwrf_point* points1, const char* codes1,
                 int count2, const pwrf_point* points2, const char* codes2, int closure,
                 PWRF_TAIL);
void pwrf_place_complex_shape2(const PWRF_CPLXHEAD* head, const PWRF_GEOMBUF* buffer);
void pwrf_place_proj_cplx(const PWRF_CPLXHEAD* head, int closed, const PWRF_GEOMBUF* first,
                          const PWRF_GEOMBUF* second);
void pwrf_place_rev_cplx(const PWRF_CPLXHEAD* head, int type, int closed,
                         const PWRF_GEOMBUF* start, const PWRF_GEOMBUF* end,
                         const pwrf_point* axis);
void pwrf_place_projected_line2(const PWRF_CPLXHEAD* head, real start_len, real end_len,
                                real total_len, const pwrf_point* seg1,
                                const pwrf_point* seg2);
void pwrf_place_projected_arc2(const PWRF_CPLXHEAD* head, real start_len, real end_len,
                               real total_len, const pwrf_point* arc1,
                               const pwrf_point* arc2);
void pwrf_place_revolved_line2(const PWRF_CPLXHEAD* head, real start_len, real end_len,
                               real total_len, real radius, const pwrf_point* axis,
                               const pwrf_point* seg);
void pwrf_place_revolved_arc2(const PWRF_CPLXHEAD* head, real start_len, real end_len,
                              real total_len, real radius, const pwrf_point* axis,
                              const pwrf_point* arc);

// ---- Curve geometry and numerics ----
int tridiag_solve(int n, const double (*rows)[3], const double* rhs, double* solution);
double bspline_blend_u(int k, int i, double t, const double* knots, int m);
double bspline_Dblend_u(int k, int i, double t, const double* knots, int m);
double bspline_DDblend_u(int k, int i, double t, const double* knots, int m);
double arc_length(double r1, double r2, double start, double end);
real measure_boundary(PWRF_GEOMBUF* buffer);

// ---- Hooks each program that links the readers defines ----
// Called before a reference file's geometry is loaded, with its path as found, its
// context and the words of its attachment element.
void tag_init(const char* path, PWRF_FILE* f, const uint16_t* attachment);
// Called after a reference file's geometry has been loaded.
void tag_clear();

// ---- Opening files ----
// Every design, reference, drawing and view file the readers open goes through
// pwrf_fopen. By default that is the platform's fopen under the path policy; the renderers
// install the file-open library's opener, which runs jobs from local copies and records
// the files a job reads. nullptr restores the default. Set once, before any file opens.
typedef FILE* (*PWRF_FOPEN)(const char* path, const char* mode);
void pwrf_set_fopen(PWRF_FOPEN opener);
FILE* pwrf_fopen(const char* path, const char* mode);
