// The passes over a drawing's element stream: the first pass (ranges, design header,
// views, lights, colours, reference files) and the geometry pass that hands every
// visible element to the handler of its kind; the level and clip tests, the handler
// tables and the placement registry with its defaults.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf_int.h"

uint32_t* pwrf_map_color(PWRF_FILE* f, int index, int32_t* rgb, int32_t* second) {
  if (index < 0) index = 0;
  if (index > 255) index = 255;
  bool table = f && f->colors_loaded;
  if (rgb) *rgb = table ? (int32_t)f->colors[index] : 0xFFFFFF;
  if (second) *second = 0x0066E5;
  return table ? f->colors : nullptr;
}

[[gnu::tls_model("initial-exec")]] thread_local constinit long pwrf_element_count = 0,
    pwrf_element_number = 0, pwrf_nested_count = 0;
[[gnu::tls_model("initial-exec")]] thread_local constinit long pwrf_level_rejects = 0,
    pwrf_clip_rejects = 0;
[[gnu::tls_model("initial-exec")]] thread_local constinit int pwrf_current_type = 0;

pwrf_handler_fn pwrf_graphic_convert[PWRF_KINDS];
pwrf_getgeom_fn pwrf_graphic_get_geometry[PWRF_KINDS];

static bool halt_requested;
static bool plist_fixed;  // view parameter lists are fixed once per process
static long convert_counts[PWRF_KINDS], geometry_counts[PWRF_KINDS];

void pwrf_halt() { halt_requested = true; }

// ---- Handler tables ----

static void count_convert(PWRF_ELEMENT* el, PWRF_FILE*) {
  if (el->code < PWRF_KINDS) convert_counts[el->code]++;
}

static void count_geometry(PWRF_ELEMENT* el, PWRF_FILE*, int, pwrf_point*, char*, int*,
                           int* closed) {
  if (el->code < PWRF_KINDS) geometry_counts[el->code]++;
  if (closed) *closed = 0;
}

void pwrf_graphic_init() {
  for (int i = 0; i < PWRF_KINDS; i++) {
    pwrf_graphic_convert[i] = count_convert;
    pwrf_graphic_get_geometry[i] = count_geometry;
    convert_counts[i] = geometry_counts[i] = 0;
  }
  pwrf_element_count = pwrf_element_number = pwrf_nested_count = 0;
  pwrf_level_rejects = pwrf_clip_rejects = 0;
  pwrf_lstring_init();
  pwrf_shape_init();
  pwrf_ellipse_init();
  pwrf_arc_init();
  pwrf_text_init();
  pwrf_bsurf_init();
  pwrf_cshape_init();
  pwrf_surface_init();
  pwrf_cone_init();
  pwrf_bscurve_init();
  pwrf_line_init();
  pwrf_orphan_init();
  pwrf_qzxcmd_init();
  pwrf_light_init();
  pwrf_rfile_init();
  dxf_polyline_init();
}

// ---- The element stream of a file ----

namespace {

// One element handed back per file. Only the master and the reference being loaded are
// read at the same time, so a few slots are plenty.
struct PushBack {
  PWRF_FILE* file = nullptr;
  bool held = false;
  PWRF_ELEMENT el;
};
PushBack pushed[4];

PushBack* pushback_of(PWRF_FILE* f, bool create) {
  for (auto& p : pushed)
    if (p.file == f) return &p;
  if (!create) return nullptr;
  for (auto& p : pushed)
    if (!p.held) {
      p.file = f;
      return &p;
    }
  return nullptr;
}

void forget_pushback(PWRF_FILE* f) {
  if (PushBack* p = pushback_of(f, false)) {
    p->held = false;
    p->file = nullptr;
  }
}

void rewind_file(PWRF_FILE* f) {
  forget_pushback(f);
  if (pwrf_converting_dxf) dxf_graphic_reset();  // a pass starts at the top of the drawing
  if (pwrf_converting_dwg) dwg_graphic_reset(false);
  if (f->file && !pwrf_converting_dwg) {
    std::rewind(f->file);
    if (f->reader) f->reader->stream.restart();
  }
}

// The next element of the file with its reader. Drawing records of DXF and DWG files come
// from their own readers (and are counted here); without one the stream is empty.
void read_element(PWRF_FILE* f, PWRF_ELEMENT* el) {
  if (PushBack* p = pushback_of(f, false); p && p->held) {
    std::memcpy(el, &p->el, sizeof *el);
    p->held = false;
    p->file = nullptr;
    return;
  }
  if (pwrf_converting_dxf) {
    dxf_graphic_read(el, f->file, f->ref_number);
    if (el->code != PWRF_END) pwrf_element_count++;
    return;
  }
  if (pwrf_converting_dwg) {
    dwg_graphic_read(el, f->ref_number);
    if (el->code != PWRF_END) pwrf_element_count++;
    return;
  }
  pwrf_graphic_read(f, el);
}

bool is_reference(const PWRF_FILE* f) { return f->ref_number != 0; }

void level_symbology(const PWRF_FILE* f, uint16_t* mask, const uint16_t** table) {
  if (is_reference(f)) {
    *mask = pwrf_ref_lvlsym_mask;
    *table = pwrf_ref_lvlsym;
  } else {
    *mask = pwrf_master_lvlsym_mask;
    *table = pwrf_master_lvlsym;
  }
}

int level_visible(PWRF_ELEMENT* el, PWRF_FILE* f) {
  uint16_t mask;
  const uint16_t* table;
  level_symbology(f, &mask, &table);
  int visible = 0;
  pwrf_graphic_check_level(el, f->aux_levels_lo[0], f->aux_levels_hi[0], &visible, mask,
                           table);
  return visible;
}

}  // namespace

void pwrf_unread(PWRF_FILE* f, const PWRF_ELEMENT* el) {
  if (!f || !el) return;
  PushBack* p = pushback_of(f, true);
  if (!p) return;
  std::memcpy(&p->el, el, sizeof *el);
  p->held = true;
}

int pwrf_read_next(PWRF_FILE* f, PWRF_ELEMENT* el) {
  if (!f) {
    el->code = PWRF_END;
    el->nwords = 0;
    return 0;
  }
  read_element(f, el);
  if (el->code == PWRF_END) return 0;
  if (!(f->range_flags & PWRF_RANGE_LEVELS))
    pwrf_graphic_accum_range(el, f, f->level_min, f->level_max);
  return level_visible(el, f);
}

// ---- Range, level and clip tests ----

static bool counts_for_range(int code) {
  switch (code) {
    case DGN_LINE: case DGN_LINE_STRING: case DGN_SHAPE: case DGN_CURVE: case DGN_CONIC:
    case DGN_ELLIPSE: case DGN_ARC: case DGN_TEXT: case DGN_SURFACE: case DGN_SOLID:
    case DGN_CONE: case DGN_BS_SURFACE: case PWRF_DRAWING_KIND:
      return true;
    default:
      return false;
  }
}

// Range box corner values (low x, y, z, high x, y, z) minus the global origin, as reals:
// the difference taken in 64 bits.
static inline void box_of_range(const int32_t v[6], real lo[3], real hi[3]) {
  const int32_t origin[3] = {pwrfX0, pwrfY0, pwrfZ0};
  for (int k = 0; k < 3; k++) {
    lo[k] = (real)((int64_t)v[k] - origin[k]);
    hi[k] = (real)((int64_t)v[3 + k] - origin[k]);
  }
}

// An element's range box, each corner value straight from its two words. A drawing
// element record (DXF, DWG) takes its box from its own range fields: a drawing coordinate
// is a million positional units per drawing unit, so past 2,147 drawing units from the
// origin it no longer fits the block's 32-bit words, which then hold the nearest value
// they can, and a box cut short there would keep the record out of the file's range.
static inline void range_box(const PWRF_ELEMENT* el, real lo[3], real hi[3]) {
  if (el->code == PWRF_DRAWING_KIND && pwrf_drawing_range(el, lo, hi)) return;
  int32_t v[6];
  pwrf_el_range(el, &v[0], &v[3]);
  box_of_range(v, lo, hi);
}

static bool has_range(const PWRF_ELEMENT* el) { return pwrf_el_has(el, DGN_W_RANGE_LOW, 12); }

[[gnu::noinline]] static void accum_box_transformed(int index, int level, PWRF_FILE* f,
                                                    real (*mins)[3], real (*maxs)[3],
                                                    const real lo[3], const real hi[3]);

// Widens the level's range by an element's range box lo..hi. Every element of every pass
// comes here: the untransformed case is inline, on copies of the box (the range arrays
// could otherwise overlap it, and each store would have the box read again); the rare
// transformed case stays out of line so that this one is inlined.
[[gnu::always_inline]] static inline void accum_box(int level, PWRF_FILE* f, real (*mins)[3],
                                                    real (*maxs)[3], const real lo[3],
                                                    const real hi[3]) {
  int index = pwrf_level_index(level);
  if (!shared_cell_xform && (!f || (!f->xform && !f->lvlxforms))) {
    // untransformed, the eight corners take their coordinates from lo and hi only
    const real l[3] = {lo[0], lo[1], lo[2]}, h[3] = {hi[0], hi[1], hi[2]};
    real* const low = mins[index];
    real* const high = maxs[index];
    for (int k = 0; k < 3; k++) {
      low[k] = std::min(std::min(low[k], l[k]), h[k]);
      high[k] = std::max(std::max(high[k], l[k]), h[k]);
    }
    return;
  }
  accum_box_transformed(index, level, f, mins, maxs, lo, hi);
}

static void accum_box_transformed(int index, int level, PWRF_FILE* f, real (*mins)[3],
                                  real (*maxs)[3], const real lo[3], const real hi[3]) {
  pwrf_point corners[8];
  for (int c = 0; c < 8; c++) {
    corners[c][0] = (c & 1) ? hi[0] : lo[0];
    corners[c][1] = (c & 2) ? hi[1] : lo[1];
    corners[c][2] = (c & 4) ? hi[2] : lo[2];
  }
  pwrf_xform_geometry(f, corners, nullptr, 8, level);
  // std::min(m, v) is "v < m ? v : m", the comparison a branch would make
  for (int c = 0; c < 8; c++)
    for (int k = 0; k < 3; k++) {
      mins[index][k] = std::min(mins[index][k], corners[c][k]);
      maxs[index][k] = std::max(maxs[index][k], corners[c][k]);
    }
}

void pwrf_graphic_accum_range(PWRF_ELEMENT* el, PWRF_FILE* f, real (*mins)[3],
                              real (*maxs)[3]) {
  if (!counts_for_range(el->code) || !has_range(el)) return;
  real lo[3], hi[3];
  range_box(el, lo, hi);
  accum_box(pwrf_el_level(el), f, mins, maxs, lo, hi);
}

// Whether the level masks lo (levels 1-32) and hi (33-63, level 0 always on) show an element
// with header word 0; elements of type 32 or more are never shown.
static inline int header_level_on(uint16_t header, uint32_t lo, uint32_t hi) {
  if (header > 0x1FFF) return 0;
  int index = pwrf_level_index(header & 0x3F);
  uint32_t bits = index < 32 ? lo : (hi | 0x80000000u);
  return (bits >> (index % 32)) & 1;
}

void pwrf_graphic_check_level(PWRF_ELEMENT* el, uint32_t lo, uint32_t hi, int* visible,
                              uint16_t symb_mask, const uint16_t* symb_table) {
  if (el->code == PWRF_VIEW_CMD) {
    *visible = 1;
    return;
  }
  if (el->w[DGN_W_HEADER] > 0x1FFF) {  // element type 32 or more
    *visible = 0;
    return;
  }
  int index = pwrf_level_index(pwrf_el_level(el));
  if (pwrf_lvlsym_active && index < 63 && symb_table && el->nwords > DGN_W_SYMBOLOGY)
    el->w[DGN_W_SYMBOLOGY] =
        (uint16_t)((el->w[DGN_W_SYMBOLOGY] & ~symb_mask) | (symb_mask & symb_table[index]));
  *visible = header_level_on(el->w[DGN_W_HEADER], lo, hi);
}

// Elements the clip planes never reject: view commands and what the qzx commands keep.
static bool clip_exempt(uint16_t code, uint16_t ref, int level) {
  if (code == PWRF_VIEW_CMD) return true;
  if (pwrf_have_qzxcmds) {
    if (code == PWRF_UNNAMED_CELL) return true;
    if (ref < 256 && pwrf_qzxcmd_level(ref, level)) return true;
  }
  return false;
}

static bool clip_exempt(const PWRF_ELEMENT* el) {
  return clip_exempt(el->code, el->ref, pwrf_el_level(el));
}

// True when the box lo..hi lies wholly behind plane c: its corner farthest along the
// normal is behind the plane.
static inline bool behind(const PWRF_CLIP* c, const real lo[3], const real hi[3]) {
  const real x = c->normal[0] > 0 ? hi[0] : lo[0];
  const real y = c->normal[1] > 0 ? hi[1] : lo[1];
  const real z = c->normal[2] > 0 ? hi[2] : lo[2];
  double d = 0;
  d += (double)c->normal[0] * ((double)x - c->point[0]);
  d += (double)c->normal[1] * ((double)y - c->point[1]);
  d += (double)c->normal[2] * ((double)z - c->point[2]);
  return d < 0;
}

// False when the box lies wholly behind one of the planes. Whether any plane rejects does
// not depend on the order they are looked at in, so the place in the list of the plane
// that rejected last is looked at first: the elements of a file that lie beyond one edge
// of a band tend to come in long runs.
static bool box_inside(const PWRF_CLIP* clips, const real lo[3], const real hi[3]) {
  static thread_local int last_reject = 0;
  const PWRF_CLIP* first = clips;
  for (int i = 0; first && i < last_reject; ++i) first = first->next;
  if (first && behind(first, lo, hi)) return false;
  int i = 0;
  for (const PWRF_CLIP* c = clips; c; c = c->next, ++i) {
    if (c == first || !behind(c, lo, hi)) continue;
    last_reject = i;
    return false;
  }
  return true;
}

void pwrf_clip_set_make(const PWRF_CLIP* clips, PWRF_CLIP_SET* set) {
  set->count = 0;
  int n = 0;
  for (const PWRF_CLIP* c = clips; c; c = c->next) ++n;
  if (n > PWRF_CLIP_SET_MAX) {
    set->count = -1;
    return;
  }
  for (const PWRF_CLIP* c = clips; c; c = c->next) {
    PWRF_CLIP_SET::Plane& p = set->planes[set->count++];
    for (int k = 0; k < 3; ++k) {
      p.normal[k] = (double)c->normal[k];
      p.point[k] = (double)c->point[k];
      p.corner[k] = c->normal[k] > 0 ? 1 : 0;
    }
  }
}

bool pwrf_clip_set_inside(const PWRF_CLIP_SET* set, const PWRF_CLIP* clips, const real lo[3],
                          const real hi[3]) {
  if (set->count < 0) return box_inside(clips, lo, hi);
  // The corners as doubles once (the conversion is exact), each plane's chosen by a select
  // rather than a load through a table of the two corners.
  const double l[3] = {(double)lo[0], (double)lo[1], (double)lo[2]};
  const double h[3] = {(double)hi[0], (double)hi[1], (double)hi[2]};
  // The sum of behind(), term by term in the same order: the same numbers.
  const auto behind_plane = [&l, &h](const PWRF_CLIP_SET::Plane& p) {
    double d = 0;
    d += p.normal[0] * ((p.corner[0] ? h[0] : l[0]) - p.point[0]);
    d += p.normal[1] * ((p.corner[1] ? h[1] : l[1]) - p.point[1]);
    d += p.normal[2] * ((p.corner[2] ? h[2] : l[2]) - p.point[2]);
    return d < 0;
  };
  // Every plane is looked at, without a branch per plane: which elements a band rejects
  // seldom follows a pattern a branch could learn.
  bool rejected = false;
  for (int i = 0; i < set->count; ++i) rejected |= behind_plane(set->planes[i]);
  return !rejected;
}

void pwrf_graphic_check_clip(PWRF_ELEMENT* el, PWRF_CLIP* clips, int* inside) {
  *inside = 1;
  if (clip_exempt(el) || !has_range(el)) return;
  real lo[3], hi[3];
  range_box(el, lo, hi);
  *inside = box_inside(clips, lo, hi) ? 1 : 0;
}

// ---- What a pass remembers for the next ----
// A geometry pass over a design file held in memory notes the runs of top-level elements
// it would only test (see PWRF_PASS_MEMORY): where each run lies, its union box, word 0
// and the attribute globals its last read left. A later pass over the same bytes tests a
// run's level and box first and steps over a run whose elements it would all reject: it
// counts them as their reads and tests would, widens the level's range by the box, puts
// the attribute globals back and moves the stream past the run. Everything else is read
// as before, so the placements, counters and messages are those of a pass that reads
// every element.

namespace {

// The clip planes of the pass as doubles, made when first needed and again should the
// file's planes change.
struct PassClip {
  PWRF_CLIP_SET set;
  const PWRF_CLIP* of = nullptr;
  const PWRF_CLIP_SET* get(const PWRF_FILE* f) {
    if (of != f->clip_planes) {
      pwrf_clip_set_make(f->clip_planes, &set);
      of = f->clip_planes;
    }
    return &set;
  }
};

bool is_command(int code) { return code >= PWRF_VIEW_CMD && code <= PWRF_DXF_CONTROL_CMD; }

// True for an element the geometry pass does nothing with but its range, level and clip
// tests before handing it on: the default case of pwrf_load_geometry's switch.
bool tested_only(const PWRF_ELEMENT* el) {
  if (pwrf_el_complex(el)) return false;  // a component: what comes before it matters
  switch (el->code) {
    case PWRF_END:
    case PWRF_IGNORED:
    case PWRF_DXF_VIEWPORT:
    case DGN_DESIGN_HEADER:
    case PWRF_LIGHT_CELL:
    case PWRF_COLOR_TABLE:
    case DGN_LEVEL_SYMBOLOGY:
    case PWRF_REFERENCE:
      return false;
    default:
      return !is_command(el->code) && has_range(el);
  }
}

// Starts the memory of a pass over the file of rd: true when the pass may use what an
// earlier pass remembered (the stream still shows the bytes it saw), else a pass over a
// file held whole records anew.
bool pass_memory_begin(PWRF_READER* rd) {
  PWRF_PASS_MEMORY& m = rd->memory;
  const bool whole = rd->stream.held_whole();
  m.skipped = 0;
  if (m.state == PWRF_PASS_MEMORY::READY && whole && m.generation == rd->stream.generation())
    return true;
  m.clear();
  if (whole) {
    m.state = PWRF_PASS_MEMORY::RECORDING;
    m.generation = rd->stream.generation();
  }
  return false;
}

// A halted pass, or a stream that showed other bytes by the end, leaves nothing to use.
void pass_memory_end(PWRF_READER* rd, bool halted) {
  PWRF_PASS_MEMORY& m = rd->memory;
  if (halted || !rd->stream.held_whole() || m.generation != rd->stream.generation()) {
    m.clear();
    return;
  }
  if (m.state == PWRF_PASS_MEMORY::RECORDING) m.state = PWRF_PASS_MEMORY::READY;
}

// True when the attribute globals hold what s holds (compared where every element is read,
// so here, where it is inlined).
bool attr_state_current(const PWRF_ATTR_STATE& s) {
  return s.have_link == pwrf_have_link && std::memcmp(s.link, pwrf_link_dat, sizeof s.link) == 0 &&
         std::memcmp(s.material, atch_mat, sizeof s.material) == 0;
}

bool pushback_held(PWRF_FILE* f) {
  const PushBack* p = pushback_of(f, false);
  return p && p->held;
}

}  // namespace

void pwrf_pass_remember(PWRF_READER* rd, const PWRF_ELEMENT* el, long start, long headers) {
  if (rd->sc_expanding || !tested_only(el)) return;
  PWRF_PASS_MEMORY& m = rd->memory;
  int32_t range[6];
  pwrf_el_range(el, &range[0], &range[3]);
  for (int k = 0; k < 3; k++)
    if (range[k] > range[3 + k]) return;  // such a box is tested element by element
  const long end = rd->stream.tell();
  // Runs follow the stream (held whole, so positions fit 32 bits). The memory never takes
  // more bytes than the part of the file it describes (elements that each carry other
  // attribute data could make it grow with every element).
  const size_t bytes = m.runs.size() * sizeof(PWRF_SKIP_RUN) +
                       (m.attrs.size() + 1) * sizeof(PWRF_ATTR_STATE);
  if (start < 0 || end <= start || end > (long)UINT32_MAX || headers < 1 ||
      (!m.runs.empty() && start < (long)m.runs.back().end) || bytes > (size_t)end) {
    m.clear();
    return;
  }
  try {
    // most elements leave what the one before left: compared in place, copied only when new
    if (m.attrs.empty() || !attr_state_current(m.attrs.back())) {
      PWRF_ATTR_STATE attrs;
      pwrf_attr_state_save(&attrs);
      m.attrs.push_back(attrs);
    }
    const uint32_t attrs_index = (uint32_t)(m.attrs.size() - 1);
    if (!m.runs.empty()) {
      PWRF_SKIP_RUN& r = m.runs.back();
      if (r.end == (uint32_t)start && r.header == el->w[DGN_W_HEADER] && r.code == el->code &&
          r.elements < PWRF_SKIP_RUN_MAX && r.headers + (unsigned long)headers <= UINT32_MAX) {
        r.end = (uint32_t)end;
        for (int k = 0; k < 3; k++) {
          r.range[k] = std::min(r.range[k], range[k]);
          r.range[3 + k] = std::max(r.range[3 + k], range[3 + k]);
        }
        r.headers += (uint32_t)headers;
        r.elements++;
        r.attrs = attrs_index;
        return;
      }
    }
    if (headers > (long)UINT32_MAX) return;
    PWRF_SKIP_RUN r;
    r.start = (uint32_t)start;
    r.end = (uint32_t)end;
    std::memcpy(r.range, range, sizeof r.range);
    r.headers = (uint32_t)headers;
    r.elements = 1;
    r.attrs = attrs_index;
    r.header = el->w[DGN_W_HEADER];
    r.code = el->code;
    m.runs.push_back(r);
  } catch (const std::bad_alloc&) {
    m.clear();  // the passes read every element
  }
}

namespace {

// Steps over the run of elements that starts at the stream's position when the memory
// knows one and the pass would reject each of them, leaving what their reads and tests
// would have left. False when the next element is to be read.
//
// One test of the run's union box answers for every element: a box lies behind a plane
// when the corner farthest along its normal does, and the distance to that corner, summed
// term by term in floating point, does not grow when any coordinate moves against the
// normal (each rounding keeps the order). Widening a level's untransformed range by the
// union's corners gives the same minima and maxima as widening it by each box.
bool step_over(PWRF_FILE* f, PWRF_READER* rd, size_t* cursor, PassClip* clip) {
  PWRF_PASS_MEMORY& m = rd->memory;
  if (rd->sc_expanding || pushback_held(f) || m.generation != rd->stream.generation())
    return false;
  const long at = rd->stream.tell();
  const size_t n = m.runs.size();
  size_t i = *cursor;
  while (i < n && (long)m.runs[i].start < at) ++i;
  *cursor = i;
  if (i == n || (long)m.runs[i].start != at) return false;
  const PWRF_SKIP_RUN& r = m.runs[i];
  const int level = r.header & 0x3F;
  const bool accum = !(f->range_flags & PWRF_RANGE_LEVELS) && counts_for_range(r.code);
  if (accum && (shared_cell_xform || f->xform || f->lvlxforms)) return false;
  const bool visible = header_level_on(r.header, f->aux_levels_lo[0], f->aux_levels_hi[0]);
  real lo[3], hi[3];
  box_of_range(r.range, lo, hi);
  if (visible) {
    if (!f->clip_planes || shared_cell_xform ||
        clip_exempt(r.code, (uint16_t)f->ref_number, level) ||
        pwrf_clip_set_inside(clip->get(f), f->clip_planes, lo, hi))
      return false;
  }
  pwrf_element_count += (long)r.headers;
  pwrf_nested_count += (long)r.elements;
  pwrf_element_number = pwrf_element_count;
  pwrf_attr_state_restore(m.attrs[r.attrs]);
  if (accum) accum_box(level, f, f->level_min, f->level_max, lo, hi);
  if (visible)
    pwrf_clip_rejects += (long)r.elements;
  else
    pwrf_level_rejects += (long)r.elements;
  rd->stream.seek((long)r.end);
  *cursor = i + 1;
  m.skipped += (long)r.elements;
  return true;
}

}  // namespace

// ---- Passes ----


static void call_handler(PWRF_ELEMENT* el, PWRF_FILE* f) {
  if (el->code >= PWRF_KINDS) return;
  pwrf_current_type = pwrf_el_type(el);
  pwrf_graphic_convert[el->code](el, f);
  pwrf_current_type = 0;
}

namespace {

// What the geometry pass does with an element of no special kind: widens the level's range
// by its box, tests its level and the clip planes and hands it to its handler. The range
// box is worked out once for the level's range and the clip planes (the level test changes
// no word of it).
[[gnu::always_inline]] inline void test_and_place(PWRF_ELEMENT* el, PWRF_FILE* f,
                                                  PassClip* clip_set) {
  const bool ranged = has_range(el);
  const bool accum =
      !(f->range_flags & PWRF_RANGE_LEVELS) && ranged && counts_for_range(el->code);
  const bool clip = f->clip_planes && !shared_cell_xform;
  real lo[3], hi[3];
  if (ranged && (accum || clip)) range_box(el, lo, hi);
  if (accum) accum_box(pwrf_el_level(el), f, f->level_min, f->level_max, lo, hi);
  if (!level_visible(el, f)) {
    pwrf_level_rejects++;
    return;
  }
  if (clip && ranged && !clip_exempt(el) &&
      !pwrf_clip_set_inside(clip_set->get(f), f->clip_planes, lo, hi)) {
    pwrf_clip_rejects++;
    return;
  }
  call_handler(el, f);
}

// ---- Passes cut into ranges ----
// One walk over the element headers of the bytes held finds where the plain tail starts
// (past the last element that is not plain) and cuts it into ranges of about as many
// elements each. A range starts at a plain element that follows a plain element, so that
// the thread before it stops right there, and every element read inside a range is plain:
// none depends on an element before it but through the attribute globals, which each of
// them sets anew, and the counters, which each range starts at what the walk counted
// before it. Whatever else the pass reads (design header, colours, levels, commands,
// references, complex elements) lies before the tail and is passed on the calling thread
// before any range starts, so every range sees the state it leaves.

int pass_threads = 1;

// A range is only worth a thread with at least this many elements.
constexpr long kLeastRangeElements = 4096;

bool plain_type(int type) {
  switch (type) {
    case DGN_LINE_STRING: case DGN_CURVE: case DGN_CONIC: case DGN_SHAPE: case DGN_ELLIPSE:
    case DGN_ARC:
      return true;
    default:
      return false;
  }
}

using RangeStart = PWRF_RANGE_START;
using SplitPlan = PWRF_SPLIT_PLAN;

// How far ahead of the element header being read the walk asks for the bytes.
constexpr size_t kWalkAhead = 2048;

// One step of the walk: false at the end mark or the end of the bytes; the element
// headers and elements counted as the reader counts them.
struct HeaderWalk {
  const unsigned char* data;
  size_t size;
  RangeStart at;
  uint16_t w0 = 0;
  size_t next = 0;
  bool cut_short = false;  // an element runs past the end: the reader tells of it

  bool step() {
    if (at.at + 4 > size) return false;
    // the next header's place is known only once this one is read: the lines ahead are
    // asked for early, so that the walk does not wait on memory element by element
    __builtin_prefetch(data + std::min(size - 1, at.at + kWalkAhead));
    __builtin_prefetch(data + std::min(size - 1, at.at + kWalkAhead + 64));
    w0 = (uint16_t)(data[at.at] | data[at.at + 1] << 8);
    if (w0 == DGN_END_MARK) return false;
    const size_t follow = (size_t)(data[at.at + 2] | data[at.at + 3] << 8);
    next = at.at + 4 + 2 * follow;
    if (next > size) {
      cut_short = true;
      return false;
    }
    return true;
  }
  bool deleted() const { return (w0 & DGN_DELETED) != 0; }
  bool complex() const { return (w0 & 0x80) != 0; }
  int type() const { return (w0 >> 8) & 0x7F; }
  void advance() {
    at.headers++;
    if (!deleted() && !complex()) at.nested++;
    at.at = next;
  }
};

// Places a range may start in the plain tail, one every this many of its elements.
constexpr long kPlanStep = 1024;

// Walks the element headers of the bytes a file holds for the places its plain tail may
// be cut at; none when it holds a shared cell or an element runs past its end.
void walk_plan(const unsigned char* data, size_t size, SplitPlan* plan) {
  plan->marks.clear();
  plan->plain = 0;
  if (!data) return;
  HeaderWalk walk{data, size, {}};
  long plain = 0;
  bool after_plain = false;
  while (walk.step()) {
    if (!walk.deleted()) {
      // shared cells are expanded when the file's elements run out, from what came before
      if (walk.type() == DGN_SHARED_CELL_DEF || walk.type() == DGN_SHARED_CELL) {
        plan->marks.clear();
        return;
      }
      if (walk.complex() || !plain_type(walk.type())) {
        plain = 0;
        plan->marks.clear();
        after_plain = false;
        walk.advance();
        continue;
      }
      // a range starts after a plain element, which its thread reads to its end
      if (after_plain &&
          (plan->marks.empty() || plain - plan->marks.back().plain >= kPlanStep)) {
        RangeStart mark = walk.at;
        mark.plain = plain;
        plan->marks.push_back(mark);
      }
      plain++;
    }
    after_plain = !walk.deleted();
    walk.advance();
  }
  if (walk.cut_short) plan->marks.clear();
  plan->plain = plain;
}

// The ranges of a pass: the calling thread passes the file up to prefix, then the tail's
// first range from there while ranges 1.. (starts) are passed on their own threads.
struct SplitCut {
  RangeStart prefix;
  std::vector<RangeStart> starts;
};

// The tail from mark first on, cut into ranges of about as many elements, a few for each
// thread (none when they would be too few).
SplitCut cut_from(const SplitPlan& plan, size_t first, int threads) {
  SplitCut cut;
  if (threads < 2 || first >= plan.marks.size()) return cut;
  cut.prefix = plan.marks[first];
  const long base = cut.prefix.plain, left = plan.plain - base;
  const long ranges =
      std::min<long>((long)threads * PWRF_PASS_RANGES_PER_THREAD, left / kLeastRangeElements);
  size_t m = first + 1;
  for (long k = 1; k < ranges; ++k) {
    const long at = base + left * k / ranges;
    while (m < plan.marks.size() && plan.marks[m].plain < at) ++m;
    if (m == plan.marks.size()) break;
    cut.starts.push_back(plan.marks[m++]);
  }
  return cut;
}

enum class PassKind { FIRST, GEOMETRY };

// The pass state of the calling thread, kept while it passes a range of its own and put
// back after.
struct ThreadPassState {
  long element_count, element_number, nested_count, level_rejects, clip_rejects;
  int range;
  PWRF_ATTR_STATE attrs;
  void save() {
    element_count = pwrf_element_count;
    element_number = pwrf_element_number;
    nested_count = pwrf_nested_count;
    level_rejects = pwrf_level_rejects;
    clip_rejects = pwrf_clip_rejects;
    range = pwrf_pass_range;
    pwrf_attr_state_save(&attrs);
  }
  void restore() const {
    pwrf_element_count = element_count;
    pwrf_element_number = element_number;
    pwrf_nested_count = nested_count;
    pwrf_level_rejects = level_rejects;
    pwrf_clip_rejects = clip_rejects;
    pwrf_pass_range = range;
    pwrf_attr_state_restore(attrs);
  }
};

// One range after the first: passed on a copy of the file's context with a reader of its
// own over the same bytes, its messages held until the ranges before it have printed.
// Each on cache lines of its own: its thread writes the copy's ranges and its reader's
// position with every element.
struct alignas(64) RangePass {
  int index = 0;
  RangeStart start;
  size_t end = 0;
  PWRF_FILE file{};
  PWRF_READER reader;
  std::string messages;
  ThreadPassState left{};  // what the range's pass left (the counters from its start)
  bool recorded = false;   // the reader's memory still records

  // before: the calling thread's state where the plan's prefix ends.
  void run(PassKind kind, const ThreadPassState& before, const RangeStart& prefix) {
    ThreadPassState caller;
    caller.save();
    pwrf_element_count = before.element_count + (start.headers - prefix.headers);
    pwrf_element_number = before.element_number;
    pwrf_nested_count = before.nested_count + (start.nested - prefix.nested);
    pwrf_level_rejects = pwrf_clip_rejects = 0;
    pwrf_pass_range = index;
    qz_printf_hold(&messages);
    reader.stream.seek((long)start.at);
    PassClip clip;
    std::unique_ptr<PWRF_ELEMENT> el(new (std::nothrow) PWRF_ELEMENT);
    for (;;) {
      if (!el) {
        qz_printf(2, "design file reader out of memory\n");
        break;
      }
      pwrf_graphic_read(&file, el.get());
      if (el->code == PWRF_END) break;
      if (kind == PassKind::FIRST) {
        pwrf_graphic_accum_range(el.get(), &file, file.level_min, file.level_max);
      } else {
        pwrf_element_number = pwrf_element_count;
        test_and_place(el.get(), &file, &clip);
      }
    }
    qz_printf_hold(nullptr);
    recorded = reader.memory.state == PWRF_PASS_MEMORY::RECORDING;
    left.save();
    caller.restore();
  }
};

// Ranges 1.. of a cut, taken one after another by threads of their own and, once its own
// range is done, by the calling thread: a thread the system runs less gets fewer.
class SplitPass {
 public:
  // Once the calling thread has passed the file up to the cut's prefix (its state then is
  // what the ranges copy).
  SplitPass(PWRF_FILE* f, PWRF_READER* rd, const SplitCut& plan, PassKind kind)
      : kind_(kind), prefix_(plan.prefix), ranges_(plan.starts.size()) {
    before_.save();
    const size_t size = rd->stream.held_size();
    for (size_t i = 0; i < ranges_.size(); ++i) {
      RangePass& r = ranges_[i];
      r.index = (int)i + 1;
      r.start = plan.starts[i];
      // the last range reads to the file's end as one pass would, end mark and all
      r.end = i + 1 < ranges_.size() ? plan.starts[i + 1].at : size;
      static_assert(std::is_trivially_copyable_v<PWRF_FILE>, "a range's context is a byte copy");
      std::memcpy(&r.file, f, sizeof r.file);
      r.file.reader = &r.reader;
      r.reader.stream.borrow(rd->stream, r.end);
      if (kind == PassKind::GEOMETRY && rd->memory.state == PWRF_PASS_MEMORY::RECORDING) {
        r.reader.memory.state = PWRF_PASS_MEMORY::RECORDING;
        r.reader.memory.generation = rd->memory.generation;
      }
    }
    const size_t helpers = std::min(ranges_.size(), (size_t)pass_threads - 1);
    threads_.reserve(helpers);
    for (size_t i = 0; i < helpers; ++i) {
      try {
        threads_.emplace_back([this] { take_ranges(); });
      } catch (const std::exception&) {
        break;  // the calling thread takes what is left
      }
    }
  }
  SplitPass(const SplitPass&) = delete;
  SplitPass& operator=(const SplitPass&) = delete;

  // Where the calling thread's own range ends.
  size_t first_end() const { return ranges_.front().start.at; }

  // Waits for the ranges and leaves in f and the calling thread what one pass would.
  void finish(PWRF_FILE* f, PWRF_READER* rd) {
    take_ranges();
    for (std::thread& t : threads_) t.join();
    long level_rejects = 0, clip_rejects = 0;
    bool recorded = rd->memory.state == PWRF_PASS_MEMORY::RECORDING;
    for (RangePass& r : ranges_) {
      qz_printf_release(r.messages);
      level_rejects += r.left.level_rejects;
      clip_rejects += r.left.clip_rejects;
      for (int l = 0; l < 64; ++l)
        for (int k = 0; k < 3; ++k) {
          f->level_min[l][k] = std::min(f->level_min[l][k], r.file.level_min[l][k]);
          f->level_max[l][k] = std::max(f->level_max[l][k], r.file.level_max[l][k]);
        }
      recorded = recorded && r.recorded;
    }
    if (kind_ == PassKind::GEOMETRY && rd->memory.state == PWRF_PASS_MEMORY::RECORDING)
      append_memory(rd, recorded);
    const ThreadPassState& last = ranges_.back().left;
    pwrf_element_count = last.element_count;
    pwrf_nested_count = last.nested_count;
    if (kind_ == PassKind::GEOMETRY) pwrf_element_number = last.element_number;
    pwrf_level_rejects += level_rejects;
    pwrf_clip_rejects += clip_rejects;
    pwrf_attr_state_restore(last.attrs);
    rd->stream.seek_end();  // where the end of the file left the last range
  }

 private:
  void take_ranges() {
    for (size_t i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < ranges_.size();)
      ranges_[i].run(kind_, before_, prefix_);
  }

  // The runs the ranges remember follow the calling thread's in file order; what memory
  // one pass would have given up (one that stopped recording, or more bytes than the file)
  // is given up.
  void append_memory(PWRF_READER* rd, bool recorded) {
    PWRF_PASS_MEMORY& m = rd->memory;
    size_t runs = m.runs.size(), attrs = m.attrs.size();
    for (const RangePass& r : ranges_) {
      runs += r.reader.memory.runs.size();
      attrs += r.reader.memory.attrs.size();
    }
    const size_t bytes = runs * sizeof(PWRF_SKIP_RUN) + attrs * sizeof(PWRF_ATTR_STATE);
    if (!recorded || bytes > rd->stream.held_size()) {
      m.clear();
      return;
    }
    try {
      m.runs.reserve(runs);
      m.attrs.reserve(attrs);
      for (const RangePass& r : ranges_) {
        const uint32_t offset = (uint32_t)m.attrs.size();
        for (PWRF_SKIP_RUN run : r.reader.memory.runs) {
          run.attrs += offset;
          m.runs.push_back(run);
        }
        m.attrs.insert(m.attrs.end(), r.reader.memory.attrs.begin(),
                       r.reader.memory.attrs.end());
      }
    } catch (const std::bad_alloc&) {
      m.clear();
    }
  }

  PassKind kind_;
  RangeStart prefix_;
  ThreadPassState before_{};
  std::vector<RangePass> ranges_;
  std::atomic<size_t> next_{0};  // the next range to be taken
  std::vector<std::thread> threads_;
};

// Whether passes over the master f may be cut, with its reader.
bool may_cut(PWRF_FILE* f, PWRF_READER* rd) {
  return pass_threads > 1 && rd && !is_reference(f) && !pwrf_converting_dxf &&
         !pwrf_converting_dwg && rd->stream.held_whole();
}

bool plan_current(const PWRF_READER* rd) {
  return rd->split.made && rd->split.generation == rd->stream.generation();
}

// The plan of the bytes rd shows, walked now unless known.
const SplitPlan& plan_of(PWRF_READER* rd) {
  SplitPlan& plan = rd->split;
  if (!plan_current(rd)) {
    try {
      walk_plan(rd->stream.held_bytes(), rd->stream.held_size(), &plan);
    } catch (const std::bad_alloc&) {
      plan.marks.clear();  // passed whole
    }
    plan.made = true;
    plan.generation = rd->stream.generation();
  }
  return plan;
}

// True when the calling thread's pass stopped right where the cut's prefix ends, as the
// plan makes it (the element before is plain and read on its own).
bool at_prefix_end(PWRF_FILE* f, const PWRF_READER* rd, const SplitCut& cut) {
  return (size_t)rd->stream.tell() == cut.prefix.at && !pushback_held(f);
}

// The walk for a plan on a thread of its own, while the first pass reads the file from its
// start; the pass stops at the first place the plan lets it once the walk is done.
class PlanWalk {
 public:
  explicit PlanWalk(PWRF_READER* rd) : rd_(rd) {
    try {
      thread_ = std::thread([this] {
        walked_plan(rd_);
        done_.store(true, std::memory_order_release);
      });
    } catch (const std::exception&) {
      walked_plan(rd_);
      done_.store(true, std::memory_order_relaxed);
    }
  }
  ~PlanWalk() { join(); }
  PlanWalk(const PlanWalk&) = delete;
  PlanWalk& operator=(const PlanWalk&) = delete;

  // Where the pass at position at stops: nowhere while the walk goes on, then the first
  // place of the plan at or after at (nowhere when there is none).
  size_t stop(size_t at) {
    if (!stop_known_) {
      if (!done_.load(std::memory_order_acquire)) return SIZE_MAX;
      stop_known_ = true;
      const auto& marks = rd_->split.marks;
      const auto it = std::lower_bound(
          marks.begin(), marks.end(), at,
          [](const RangeStart& m, size_t position) { return m.at < position; });
      stop_mark_ = (size_t)(it - marks.begin());
      stop_ = it == marks.end() ? SIZE_MAX : it->at;
    }
    return stop_;
  }
  // The mark the pass stopped at; the walk is over.
  size_t stop_mark() const { return stop_mark_; }
  void join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  static void walked_plan(PWRF_READER* rd) {
    // plan_of with nothing shared but the bytes, which the pass only reads
    try {
      walk_plan(rd->stream.held_bytes(), rd->stream.held_size(), &rd->split);
    } catch (const std::bad_alloc&) {
      rd->split.marks.clear();
    }
  }

  PWRF_READER* rd_;
  std::atomic<bool> done_{false};
  bool stop_known_ = false;
  size_t stop_ = SIZE_MAX, stop_mark_ = 0;
  std::thread thread_;
};

// The first pass's elements from the stream's position until its end (false) or, with a
// reader given, until its position reaches stop or the stop of the walk given (true).
bool first_pass_elements(PWRF_FILE* master, int* view, const PWRF_READER* rd, size_t stop,
                         PlanWalk* walk = nullptr) {
  static PWRF_ELEMENT el;
  for (;;) {
    if (rd) {
      const size_t at = (size_t)rd->stream.tell();
      if (walk) stop = walk->stop(at);
      if (at >= stop && !pushback_held(master)) return true;
    }
    read_element(master, &el);
    if (el.code == PWRF_END) return false;
    switch (el.code) {
      case DGN_DESIGN_HEADER: {
        uint32_t lo = master->aux_levels_lo[0], hi = master->aux_levels_hi[0];
        pwrf_type9_load_levels(&el, view, &lo, &hi);
        master->aux_levels_lo[0] = lo;
        master->aux_levels_hi[0] = hi;
        pwrf_type9_load_units(&el, &master->sub_per_master, &master->uor_per_sub,
                              master->master_units, master->sub_units);
        if (!master->views) pwrf_view_type9_load(&el, master, &master->views, "$scout");
        break;
      }
      case PWRF_DXF_VIEWPORT:
        if (!master->views) pwrf_view_dxfvport_load(&el, master, &master->views, "$scout");
        break;
      case PWRF_COLOR_TABLE:
        pwrf_colors_load(&el, master->colors);
        master->colors_loaded = 1;
        break;
      case PWRF_LIGHT_CELL:
        pwrf_light_convert(&el, master);
        break;
      case PWRF_REFERENCE:
        pwrf_rfile_accum_range(&el, *view);
        break;
      default:
        if (is_command(el.code))
          call_handler(&el, master);
        else
          pwrf_graphic_accum_range(&el, master, master->level_min, master->level_max);
    }
  }
}

}  // namespace

[[gnu::tls_model("initial-exec")]] thread_local constinit int pwrf_pass_range = 0;

void pwrf_set_pass_threads(int threads) { pass_threads = threads < 1 ? 1 : threads; }

int pwrf_pass1(PWRF_FILE* master, real rotation[9], real eye[3], real eye_pixels[3],
               int32_t* width, int32_t* height, real sun[3], real* ambient, real* fog,
               int32_t* background) {
  if (!master) return 0;
  pwrf_clear_logical_used();
  if (width) *width = 0;
  if (height) *height = 0;
  if (background) *background = 0;
  rewind_file(master);
  if (!(master->range_flags != 0 && master->views)) {
    pwrf_reset_range(master);
    clear_lights(master);
    pwrf_qzxcmd_clr(master);
    colors_init(master);
    pwrf_shared_cells_forget(master);
    int view = pwrf_view_pref;
    PWRF_READER* rd = pass_threads > 1 && master->file && !pwrf_converting_dxf &&
                              !pwrf_converting_dwg
                          ? pwrf_reader(master)
                          : nullptr;
    if (!may_cut(master, rd)) {
      first_pass_elements(master, &view, nullptr, 0);
    } else {
      // Unless known, the plan is walked while the pass reads on from the start: the
      // ranges cut what is left when the walk is done.
      size_t first = 0;
      bool stopped;
      if (plan_current(rd)) {
        stopped = first_pass_elements(master, &view, rd,
                                      cut_from(rd->split, 0, pass_threads).prefix.at);
      } else {
        PlanWalk walk(rd);
        stopped = first_pass_elements(master, &view, rd, SIZE_MAX, &walk);
        walk.join();
        rd->split.made = true;
        rd->split.generation = rd->stream.generation();
        first = walk.stop_mark();
      }
      const SplitCut cut = cut_from(rd->split, first, pass_threads);
      if (stopped && !cut.starts.empty() && at_prefix_end(master, rd, cut)) {
        SplitPass ranges(master, rd, cut, PassKind::FIRST);
        first_pass_elements(master, &view, rd, ranges.first_end());
        ranges.finish(master, rd);
      } else if (stopped) {
        first_pass_elements(master, &view, nullptr, 0);
      }
    }
    master->range_flags |= PWRF_RANGE_LEVELS;
  }
  if (master->views) {
    PWRF_VIEW* scout = nullptr;
    pwrf_view_search(master->views, "$scout", &scout);
    if (!scout) {
      qz_printf(1, "failed to locate view info\n");
      return 0;
    }
    pwrf_view_extract(scout, rotation, eye, eye_pixels, width, height, sun, ambient, fog);
    if (background)
      *background = master->colors_loaded && !pwrf_converting_dxf && !pwrf_converting_dwg
                        ? (int32_t)master->colors[255]
                        : 0;
  }
  if (pwrf_have_master) {
    int highest = 0;
    for (int i = 0; i < 256; i++) pwrf_references[i] = nullptr;
    for (PWRF_FILE* f = pwrf_master; f; f = f->next)
      if (f->ref_number >= 0 && f->ref_number < 256) {
        pwrf_references[f->ref_number] = f;
        if (f->ref_number > highest) highest = f->ref_number;
      }
    pwrf_reference_count = highest;
  }
  return 1;
}

void pwrf_rpass1(PWRF_FILE* f) {
  if (!f) return;
  rewind_file(f);
  pwrf_reset_range(f);
  clear_lights(f);
  pwrf_qzxcmd_clr(f);
  colors_init(f);
  pwrf_shared_cells_forget(f);
  static PWRF_ELEMENT el;
  for (;;) {
    read_element(f, &el);
    if (el.code == PWRF_END) break;
    switch (el.code) {
      case DGN_DESIGN_HEADER:
      case PWRF_DXF_VIEWPORT:
        break;
      case PWRF_COLOR_TABLE:
        pwrf_colors_load(&el, f->colors);
        f->colors_loaded = 1;
        break;
      case PWRF_LIGHT_CELL:
        pwrf_light_convert(&el, f);
        break;
      default:
        if (is_command(el.code))
          call_handler(&el, f);
        else
          pwrf_graphic_accum_range(&el, f, f->level_min, f->level_max);
    }
  }
  f->range_flags |= PWRF_RANGE_LEVELS;
}

static bool ends_with(const char* s, const char* tail) {
  size_t n = std::strlen(s), m = std::strlen(tail);
  return n >= m && std::strcmp(s + n - m, tail) == 0;
}

namespace {

// What the geometry pass reads of one file, and where.
struct GeometryPass {
  PWRF_FILE* f;
  PWRF_READER* rd;     // a design file's reader, else none
  bool step;           // runs an earlier pass remembered may be stepped over
  bool master;
  PWRF_ELEMENT* el;
  uint32_t* colors;    // the colour table the pass finds
  PassClip clip_set;
  size_t cursor = 0;

  // The elements from the stream's position until its end or a halt (false) or, given a
  // stop, the position reaching it (true).
  bool elements(size_t stop = SIZE_MAX) {
    // in registers: the handlers could change the members as far as the compiler knows
    PWRF_FILE* const f = this->f;
    PWRF_READER* const rd = this->rd;
    PWRF_ELEMENT* const el = this->el;
    const bool step = this->step, master = this->master;
    while (!halt_requested) {
      if (stop != SIZE_MAX && (size_t)rd->stream.tell() >= stop && !pushback_held(f))
        return true;
      if (step && step_over(f, rd, &cursor, &clip_set)) continue;
      read_element(f, el);
      if (el->code == PWRF_END) return false;
      pwrf_element_number = pwrf_element_count;
      switch (el->code) {
        case PWRF_IGNORED:
        case PWRF_DXF_VIEWPORT:
          break;
        case DGN_DESIGN_HEADER:
          pwrf_type9_load_units(el, &f->sub_per_master, &f->uor_per_sub, f->master_units,
                                f->sub_units);
          break;
        case PWRF_LIGHT_CELL:
          pwrf_light_convert(el, f);
          break;
        case PWRF_COLOR_TABLE:
          pwrf_colors_load(el, colors);
          break;
        case DGN_LEVEL_SYMBOLOGY:
          if (master) pwrf_lvlsym_load(el, &pwrf_master_lvlsym_mask, pwrf_master_lvlsym);
          break;
        case PWRF_REFERENCE:
          if (master) {
            pwrf_rfile_lvlsym(el, &pwrf_ref_lvlsym_mask, pwrf_ref_lvlsym);
            call_handler(el, f);
          }
          break;
        default:
          if (is_command(el->code))
            call_handler(el, f);
          else
            test_and_place(el, f, &clip_set);
      }
    }
    return false;
  }
};

void load_geometry(PWRF_FILE* f, bool may_split) {
  if (!f) return;
  int32_t saved_mesh = pwrf_mesh;
  pwrf_mesh = 0;
  if (ends_with(f->file_name, ".dtm")) {
    pwrf_mesh = saved_mesh + 1;
    pwrf_mesh_init();
  }
  pwrf_reset_range(f);
  if (f->qzxcmds && !f->lvlxforms)
    pwrf_qzxcmd_lvlxform_init(f->ref_number, f->qzxcmds, &f->lvlxforms);
  pwrf_qzxcmd_clr(f);
  clear_lights(f);
  // the colour table found by this pass replaces the file's only if the pass completes
  uint32_t colors[256];
  std::memcpy(colors, f->colors, sizeof colors);
  rewind_file(f);
  bool master = !is_reference(f);
  if (master) {
    pwrf_clear_logical_used();
    pwrf_element_count = pwrf_element_number = pwrf_nested_count = 0;
    pwrf_level_rejects = pwrf_clip_rejects = 0;
    halt_requested = false;
  }
  pwrf_shared_cells_forget(f);
  // A design file's reader state, made now rather than at the first read, holds what the
  // passes remember.
  PWRF_READER* rd = pwrf_converting_dxf || pwrf_converting_dwg || !f->file ? nullptr
                                                                            : pwrf_reader(f);
  const bool step = rd && pass_memory_begin(rd);
  // a reference file is read in the middle of the master's pass: its own buffer
  std::unique_ptr<PWRF_ELEMENT> buffer(new (std::nothrow) PWRF_ELEMENT);
  PWRF_ELEMENT* el = buffer.get();
  if (!el) {
    pwrf_mesh = saved_mesh;
    return;
  }
  GeometryPass pass{f, rd, step, master, el, colors, {}};
  // a terrain mesh gathers its triangles in one list
  const SplitCut cut = may_split && !step && !pwrf_mesh && may_cut(f, rd)
                           ? cut_from(plan_of(rd), 0, pass_threads)
                           : SplitCut{};
  if (cut.starts.empty()) {
    pass.elements();
  } else {
    if (pass.elements(cut.prefix.at)) {
      if (at_prefix_end(f, rd, cut)) {
        SplitPass ranges(f, rd, cut, PassKind::GEOMETRY);
        pass.elements(ranges.first_end());
        ranges.finish(f, rd);
      } else {
        pass.elements();
      }
    }
  }
  if (pwrf_converting_dxf) dxf_graphic_reset();  // a halted pass leaves its contexts
  if (pwrf_converting_dwg) dwg_graphic_reset(false);
  if (rd && f->reader == rd) pass_memory_end(rd, halt_requested);
  clear_shared_xform();
  if (pwrf_mesh) pwrf_mesh_convert();
  pwrf_mesh = saved_mesh;
  if (!halt_requested) {
    std::memcpy(f->colors, colors, sizeof colors);
    f->colors_loaded = 1;
  }
  f->range_flags = PWRF_RANGE_LEVELS;
  real lo[3], hi[3];
  pwrf_get_range(f, lo, hi);
  if (master) {
    CombineLightLists(f);
    AccumulateControlPoints(f);
    if (!f->views) {
      PWRF_VIEW* view = nullptr;
      pwrf_view_create(&f->views, "$default", &view);
      if (view) DefaultView(f, view, "$default");
    }
  }
  if (f->qzxcmds) {
    if (!f->lvlxforms) pwrf_qzxcmd_lvlxform_init(f->ref_number, f->qzxcmds, &f->lvlxforms);
    if (f->views && !plist_fixed) {
      plist_fixed = true;
      pwrf_view_fix_plist(f->views);
    }
  }
}

}  // namespace

void pwrf_load_geometry(PWRF_FILE* f) { load_geometry(f, false); }

void pwrf_load_geometry_split(PWRF_FILE* f) { load_geometry(f, true); }

void pwrf_tween_init(PWRF_FILE* f, int first_frame, int last_frame) {
  if (!f) return;
  if (!plist_fixed) {
    plist_fixed = true;
    pwrf_view_fix_plist(f->views);
  }
  pwrf_view_tween_init(f->views, first_frame, last_frame);
}

// ---- Placement registry ----

// The common head and tail of a placement without names, for receivers that use neither.
#define ANY_HEAD int, int, int32_t, int32_t
#define ANY_TAIL const uint16_t*, int, int

void pwrf_not_enabled(bool* once, const char* what, const char* name) {
  if (*once) return;
  *once = true;
  qz_printf(2,
            "rdpwrf %s not enabled.\nPrior to load geometry need to call:\n"
            "   rdpwrf_%s(place_function_name);\n",
            what, name);
}

static bool once_lstring, once_shape, once_ellipse, once_arc, once_text, once_bsurf,
    once_facet, once_light, once_control;

static void default_lstring(ANY_HEAD, int, const pwrf_point*, ANY_TAIL) {
  pwrf_not_enabled(&once_lstring, "line string placement", "lstring");
}
static void default_shape(ANY_HEAD, int, const pwrf_point*, int, ANY_TAIL) {
  pwrf_not_enabled(&once_shape, "shape placement", "shape");
}
static void default_ellipse(ANY_HEAD, const real*, const real*, const real*, real, real, int,
                            ANY_TAIL) {
  pwrf_not_enabled(&once_ellipse, "ellipse placement", "ellipse");
}
static void default_arc(ANY_HEAD, const real*, const real*, const real*, real, real, real,
                        real, ANY_TAIL) {
  pwrf_not_enabled(&once_arc, "arc placement", "arc");
}
static void default_text(ANY_HEAD, const real*, const real*, const real*, real, real, int,
                         const char*, int, ANY_TAIL) {
  pwrf_not_enabled(&once_text, "text placement", "text");
}
static void default_bsurf(ANY_HEAD, int, int, int, int, const pwrf_point*, const real*,
                          const real*, const real*, int, const real*, int, int, int,
                          ANY_TAIL) {
  pwrf_not_enabled(&once_bsurf, "bsurf placement", "bsurf");
}
static void default_facet(ANY_HEAD, int, const pwrf_point*, const pwrf_point*, const real*,
                          const real*, int, int) {
  pwrf_not_enabled(&once_facet, "facet placement", "facet");
}
static void default_light(ANY_HEAD, const PWRF_LIGHT*) {
  pwrf_not_enabled(&once_light, "light placement", "light");
}
static void default_control(ANY_HEAD, const char*, const real*) {
  pwrf_not_enabled(&once_control, "control point placement", "control");
}

pwrf_place_lstring_fn rd_place_lstring = default_lstring;
pwrf_place_shape_fn rd_place_shape = default_shape;
bool rd_lstring_heads_only = false;
bool rd_shape_heads_only = false;
pwrf_place_ellipse_fn rd_place_ellipse = default_ellipse;
pwrf_place_arc_fn rd_place_arc = default_arc;
pwrf_place_text_fn rd_place_text = default_text;
pwrf_place_bsurf_fn rd_place_bsurf = default_bsurf;
pwrf_place_facet_fn rd_place_facet = default_facet;
pwrf_place_light_fn rd_place_light = default_light;
pwrf_place_control_fn rd_place_control = default_control;

void rdpwrf_lstring(pwrf_place_lstring_fn fn) {
  rd_place_lstring = fn ? fn : default_lstring;
  rd_lstring_heads_only = false;
}
void rdpwrf_shape(pwrf_place_shape_fn fn) {
  rd_place_shape = fn ? fn : default_shape;
  rd_shape_heads_only = false;
}
// A receiver that reads no vertices is handed none (nullptr) until another registration
// for its kind, even of the same function, or pwrf_reset.
void rdpwrf_lstring_heads(pwrf_place_lstring_fn fn) {
  rdpwrf_lstring(fn);
  rd_lstring_heads_only = fn != nullptr;
}
void rdpwrf_shape_heads(pwrf_place_shape_fn fn) {
  rdpwrf_shape(fn);
  rd_shape_heads_only = fn != nullptr;
}
void rdpwrf_ellipse(pwrf_place_ellipse_fn fn) { rd_place_ellipse = fn ? fn : default_ellipse; }
void rdpwrf_arc(pwrf_place_arc_fn fn) { rd_place_arc = fn ? fn : default_arc; }
void rdpwrf_text(pwrf_place_text_fn fn) { rd_place_text = fn ? fn : default_text; }
void rdpwrf_bsurf(pwrf_place_bsurf_fn fn) { rd_place_bsurf = fn ? fn : default_bsurf; }
void rdpwrf_facet(pwrf_place_facet_fn fn) { rd_place_facet = fn ? fn : default_facet; }
void rdpwrf_light(pwrf_place_light_fn fn) { rd_place_light = fn ? fn : default_light; }
void rdpwrf_control(pwrf_place_control_fn fn) { rd_place_control = fn ? fn : default_control; }

void place_csurf(ANY_HEAD, int, const pwrf_point*, const char*, int, const pwrf_point*,
                 const char*, int, ANY_TAIL) {
  qz_printf(2, "unmatched boundaries in projection\n");
}

// Back to the state of a new process: default receivers, messages not yet printed,
// nothing halted, tables to be installed again at the next open.
void pwrf_pass_reset() {
  pwrf_cplx_reset();
  rdpwrf_bspline(nullptr);
  rd_place_lstring = default_lstring;
  rd_place_shape = default_shape;
  rd_lstring_heads_only = false;
  rd_shape_heads_only = false;
  rd_place_ellipse = default_ellipse;
  rd_place_arc = default_arc;
  rd_place_text = default_text;
  rd_place_bsurf = default_bsurf;
  rd_place_facet = default_facet;
  rd_place_light = default_light;
  rd_place_control = default_control;
  once_lstring = once_shape = once_ellipse = once_arc = once_text = once_bsurf = once_facet =
      once_light = once_control = false;
  halt_requested = false;
  plist_fixed = false;
  pass_threads = 1;
  dxf_graphic_reset();
  pwrf_current_type = 0;
  pwrf_element_count = pwrf_element_number = pwrf_nested_count = 0;
  pwrf_level_rejects = pwrf_clip_rejects = 0;
  for (auto& p : pushed) {
    p.held = false;
    p.file = nullptr;
  }
}
