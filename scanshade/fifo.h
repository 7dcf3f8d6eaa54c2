// The geometry FIFO: with two or more processors the design-file reader's placement calls
// are captured as entries of a ring of 32-bit words, and one worker thread per processor
// replays them through the element tiler while the reading thread goes on. With one
// processor (or an entry too large for the ring) the element is placed at once on the
// reading thread. The pen atom of an element is resolved when it is captured, so a switch
// of the pen table around a reference file never reaches a queued placement.
#pragma once

#include <cstdint>

#include "rdpwrf/rdpwrf.h"
#include "tiler/tiler.h"

// ---- The ring ----

// Ring size in words; an entry of FIFO_WORDS words or more is placed directly.
constexpr int FIFO_WORDS = 0x4000;
constexpr int FIFO_MASK = 0x3fff;
constexpr int FIFO_REFILL_MARK = 0x3000;  // room a waiting producer sleeps for, at least

// Entry opcodes; every entry but the stop entry continues with the packed word
// ((level & 0xFF) << 8 | (colour & 0xFF) | ref << 16) and two words that hold the pen atom
// (or, for line strings and unmatched-boundary surfaces, the rgb and reserved words).
enum : uint32_t {
  FIFO_STOP = 0,
  FIFO_COMPLEX_SHAPE = 2,
  FIFO_ELLIPSE = 3,
  FIFO_LINE_STRING = 4,
  FIFO_FACET = 5,
  FIFO_SHAPE = 6,
  FIFO_REVOLVED_ARC = 7,
  FIFO_REVOLVED_LINE = 8,
  FIFO_PROJECTED_ARC = 9,
  FIFO_CSURF = 10,
  FIFO_BSURF = 13,
  FIFO_REVOLVED_LINE2 = 15,
  FIFO_REVOLVED_ARC2 = 16,
  FIFO_PROJECTED_ARC2 = 17,
  FIFO_PROJECTED_LINE2 = 18,
  FIFO_REV_CPLX = 20
};

// ---- A band's life (reading thread only) ----

// Before a band is loaded: tile_thread_init for the reading thread, then fifo_init.
void fifo_start_threads();
// After the load: tile_thread_shutdown, then fifo_shutdown. Every captured element has
// been drawn when it returns.
void fifo_stop_threads();
// Registers the capture functions and, with two or more processors, starts one worker
// per processor. When a worker, the semaphore or the event cannot be made, the workers
// already started are stopped and the band is placed on the reading thread (warning).
void fifo_init();
// Stops the workers once they have taken every entry, and waits for them to end.
// Nothing when there are no workers.
void fifo_shutdown();
// With workers: returns when every captured entry has been taken. A worker may still be
// drawing the last one it took (it already holds that element's pen atom).
void fifo_flush();
// n > 0: use n processors instead of the system's count (tests, benchmarks); 0: the
// system's count again, which follows the process's CPU affinity.
void fifo_set_processor_count(int n);
// Installs the capture functions with the design-file reader.
void fifo_register_capture();
// Workers of the current band (0: elements are placed directly).
int fifo_worker_count();
// Words an entry may take now; FIFO_MASK when the ring is empty.
int fifo_free_room();

// ---- What direct placement and replay call ----

// The plain forms take the reader's arguments (direct path); the atom forms take the
// atom resolved at capture (replay). The default is the tiler's functions.
struct FIFO_PLACEMENTS {
  pwrf_place_cshape_fn complex_shape;
  pwrf_place_ellipse_fn ellipse;
  pwrf_place_lstring_fn line_string;
  pwrf_place_facet_fn facet;
  pwrf_place_shape_fn shape;
  pwrf_place_rev_arc_fn revolved_arc;
  pwrf_place_rev_line_fn revolved_line;
  pwrf_place_proj_arc_fn projected_arc;
  pwrf_place_csurf_fn csurf;
  pwrf_place_bsurf_fn bsurf;
  pwrf_place_revolved_line2_fn revolved_line2;
  pwrf_place_revolved_arc2_fn revolved_arc2;
  pwrf_place_projected_arc2_fn projected_arc2;
  pwrf_place_projected_line2_fn projected_line2;
  pwrf_place_rev_cplx_fn rev_cplx;

  decltype(&place_complex_shape_atom) complex_shape_atom;
  decltype(&place_ellipse_atom) ellipse_atom;
  decltype(&place_facet_atom) facet_atom;
  decltype(&place_shape_atom) shape_atom;
  decltype(&place_revolved_arc_atom) revolved_arc_atom;
  decltype(&place_revolved_line_atom) revolved_line_atom;
  decltype(&place_projected_arc_atom) projected_arc_atom;
  decltype(&place_bsurf_atom) bsurf_atom;
  decltype(&place_revolved_line2_atom) revolved_line2_atom;
  decltype(&place_revolved_arc2_atom) revolved_arc2_atom;
  decltype(&place_projected_arc2_atom) projected_arc2_atom;
  decltype(&place_projected_line2_atom) projected_line2_atom;
  decltype(&place_rev_cplx_atom) rev_cplx_atom;
};
extern const FIFO_PLACEMENTS fifo_tiler_placements;
// Null restores the tiler's. Only between bands (tests).
void fifo_set_placements(const FIFO_PLACEMENTS* placements);

// ---- Producer and consumer steps ----

// Waits (refreshing the progress every second) until n words are free; returns holding
// the ring lock.
void fifo_reserve(int n);
// Counts the entry just written for the workers and leaves the lock.
void fifo_commit();
// Waits for an entry and enters the lock.
void fifo_take();
// Wakes the producer when the room it waits for is there, and leaves the lock.
void fifo_release();
// Takes and replays one entry: 0 after the stop entry, else 1.
int fifo_replay_one();
// Body of every worker.
uint32_t fifo_worker_thread(void* unused);

// ---- Ring words (the caller holds the lock; each advances its index with wrap) ----

void fifo_put_word(uint32_t word);
uint32_t fifo_get_word();
void fifo_put_words(const real* values, int n);
void fifo_get_words(real* values, int n);
void fifo_put_point(const real point[3]);
void fifo_get_point(real point[3]);
void fifo_put_points(const pwrf_point* points, int n);
void fifo_get_points(pwrf_point* points, int n);
// Code letters, four to a word, the first in the low byte.
void fifo_put_codes(const char* codes, int n);
void fifo_get_codes(char* codes, int n);
// Count, points and codes of a geometry buffer (a null buffer is written empty).
void fifo_put_geombuf(const PWRF_GEOMBUF* buffer);
// Reads a geometry buffer whose points and codes are kept in area, which has room for
// them (3n + ceil(n / 4) words); returns the words of area used.
int fifo_get_geombuf(PWRF_GEOMBUF* buffer, real* area);

// ---- Capture functions (what the reader calls while a band is read) ----

void fifo_capture_complex_shape(PWRF_HEAD, int count, const pwrf_point* points,
                                const char* codes, int closure, PWRF_TAIL);
void fifo_capture_ellipse(PWRF_HEAD, const real centre[3], const real xaxis[3],
                          const real yaxis[3], real primary, real secondary, int closure,
                          PWRF_TAIL);
void fifo_capture_line_string(PWRF_HEAD, int count, const pwrf_point* points, PWRF_TAIL);
void fifo_capture_facet(PWRF_HEAD, int count, const pwrf_point* points,
                        const pwrf_point* normals, const real* u, const real* v, int ref,
                        int symb);
void fifo_capture_shape(PWRF_HEAD, int count, const pwrf_point* points, int closure,
                        PWRF_TAIL);
void fifo_capture_revolved_arc(PWRF_HEAD, const real arc[13], const real axis[13],
                               int closure, PWRF_TAIL);
void fifo_capture_revolved_line(PWRF_HEAD, const real seg[6], const real axis[13],
                                int closure, PWRF_TAIL);
void fifo_capture_projected_arc(PWRF_HEAD, const real arc1[13], const real arc2[13],
                                int closure, PWRF_TAIL);
void fifo_capture_csurf(PWRF_HEAD, int count1, const pwrf_point* points1, const char* codes1,
                        int count2, const pwrf_point* points2, const char* codes2,
                        int closure, PWRF_TAIL);
void fifo_capture_bsurf(PWRF_HEAD, int uorder, int vorder, int upoles, int vrows,
                        const pwrf_point* poles, const real* uknots, const real* vknots,
                        const real* weights, int nbound, const real* bound, int uclosed,
                        int vclosed, int solid, PWRF_TAIL);
void fifo_capture_revolved_line2(const PWRF_CPLXHEAD* head, real start_len, real end_len,
                                 real total_len, real radius, const pwrf_point* axis,
                                 const pwrf_point* seg);
void fifo_capture_revolved_arc2(const PWRF_CPLXHEAD* head, real start_len, real end_len,
                                real total_len, real radius, const pwrf_point* axis,
                                const pwrf_point* arc);
void fifo_capture_projected_arc2(const PWRF_CPLXHEAD* head, real start_len, real end_len,
                                 real total_len, const pwrf_point* arc1,
                                 const pwrf_point* arc2);
void fifo_capture_projected_line2(const PWRF_CPLXHEAD* head, real start_len, real end_len,
                                  real total_len, const pwrf_point* seg1,
                                  const pwrf_point* seg2);
// A capped solid of revolution (type 19, cap flag set) has its end caps placed here on
// the reading thread; the surface is queued with the cap flag cleared.
void fifo_capture_rev_cplx(const PWRF_CPLXHEAD* head, int type, int closed,
                           const PWRF_GEOMBUF* start, const PWRF_GEOMBUF* end,
                           const pwrf_point* axis);
