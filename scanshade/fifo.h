// The geometry FIFO: with two or more processors the design-file reader's placement calls
// are captured as entries of a ring of 32-bit words, and one worker thread per processor
// replays them through the element tiler while the reading thread goes on. Every worker
// reads every entry and replays those that reach its own rows of the band (band.h). With
// one processor (or an entry too large) the element is placed at once on the reading
// thread, after the workers have drawn everything queued before it. The pen atom of an
// element is resolved when it is captured, so a switch of the pen table around a
// reference file never reaches a queued placement.
#pragma once

#include <cstdint>

#include "rdpwrf/rdpwrf.h"
#include "tiler/tiler.h"

// ---- The ring ----

// Ring size in words (8 Mi words, 32 MiB: a band's entries of a large scene fit, and the
// workers may drift apart by many elements before the slowest holds the producer up).
constexpr int FIFO_WORDS = 1 << 23;
constexpr int FIFO_MASK = FIFO_WORDS - 1;
constexpr int FIFO_REFILL_MARK = FIFO_WORDS / 4 * 3;  // room a waiting producer sleeps for
// An entry of this many words or more is placed directly.
constexpr int FIFO_ENTRY_WORDS = 0x4000;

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
// per processor. When a worker or the producer's event cannot be made, the workers
// already started are stopped and the band is placed on the reading thread (warning).
void fifo_init();
// Stops the workers once they have drawn every entry, and waits for them to end.
// Nothing when there are no workers.
void fifo_shutdown();
// The rows of the band the next workers draw (first..last; last < first: none known, and
// each entry is replayed by one worker in turn). fifo_stop_threads forgets them.
void fifo_set_band(int first_row, int last_row);
// Processors the renderer uses (the system's count or the override below).
int fifo_processor_count();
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

// x % n without a division, for x below 2^20 and n from 1 to 2^20 (the workers find the
// owner of a route word's first group of rows so, for every entry).
struct FIFO_DIVISOR {
  uint32_t n;
  uint64_t multiplier;
};
FIFO_DIVISOR fifo_divisor(uint32_t n);
uint32_t fifo_remainder(uint32_t x, FIFO_DIVISOR d);

// Rows of a group when a band of rows rows is dealt out to workers workers: about eight
// groups a worker, 4 to 64 rows each, sized so that the worker given the most rows has
// as few as such groups allow (the band waits for that worker).
int fifo_band_group(int rows, int workers);
// The most rows any worker draws when groups of group rows are dealt out in turn.
int fifo_most_rows(int rows, int workers, int group);

// ---- Producer and consumer steps ----

// Producer (reading thread): waits (refreshing the progress every second) until n words
// are free.
void fifo_reserve(int n);
// Ends the entry just written; hands the words over to the workers once a batch is full.
void fifo_commit();
// Hands the words written so far over to the workers without waiting (the producer does
// so itself whenever a batch is full, before it waits, and when the band ends).
void fifo_hand_over();
// Worker: waits until an entry past its read position is handed over.
void fifo_take();
// Worker: gives the words it has read back to the producer, waking it when the room it
// waits for is there.
void fifo_release();
// Worker: reads one entry and replays it when it reaches the worker's rows: 0 after the
// stop entry, else 1.
int fifo_replay_one();
// Body of every worker; the argument is the worker's number from 0.
uint32_t fifo_worker_thread(void* index);

// ---- Ring words (the producer's write position; each worker's own read position) ----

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
