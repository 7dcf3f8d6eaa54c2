// The geometry FIFO: capture functions that copy each placement call of the reader into a
// ring of 32-bit words, the workers that read the entries and replay them through the
// tiler, and the start, flush and stop of the workers around a band. One producer (the
// reading thread) hands the entries over in batches; every worker reads every entry and
// replays those that reach its own rows of the band (band.h), so each row is drawn by one
// thread in the order the elements were read. It does not draw anything itself.
#include "scanshade/fifo.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/memory.h"
#include "platform/sync.h"
#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf_int.h"
#include "scanshade/band.h"
#include "scanshade/frames.h"
#include "util/qzvals.h"

// Reals travel as one word each.
static_assert(sizeof(real) == sizeof(uint32_t), "the ring holds single-precision values");

// Copies n words into the ring at the write position (below, with the other ring words).
void put_block(const void* from, int64_t n);

namespace {

// Each worker copies an entry into a 64 KB area on its stack before drawing it; the
// tiler and scan converter need the rest. Sanitizers make every frame larger.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kWorkerStack = std::max<size_t>(0x50000, 4u << 20);
#else
constexpr size_t kWorkerStack = 0x50000;
#endif

constexpr uint32_t kProgressSlice = 1000;  // ms between progress refreshes while waiting
// Words the producer writes before it hands them over: one wake-up per batch, not per
// entry. The rest of a batch is handed over whenever the producer waits or the band ends.
constexpr uint64_t kBatchWords = 2048;
// Rounds a thread checks for its condition before it sleeps.
constexpr int kSpinRounds = 2000;
// Reservations between two progress refreshes of the producer (a refresh reports at most
// once a second anyway).
constexpr unsigned kProgressEvery = 64;
// Words a worker reads between two stores of its cursors (and whenever the producer waits
// or the worker runs out of words): one pair of stores for many entries.
constexpr uint64_t kCursorStride = 4096;

// Ring positions count words from program start and are never reset; a word's place in
// the ring is its position & FIFO_MASK. The ring is empty whenever a band ends.
uint32_t ring[FIFO_WORDS];

// What the producer alone writes, word by word and entry by entry, on cache lines of its
// own: sharing a line with what the workers read for every entry would move that line
// between the cores at every word written.
struct alignas(64) PRODUCER_STATE {
  uint64_t write_pos = 0;    // next word the producer writes
  uint64_t entry_start = 0;  // position of the entry being written
  // The slowest worker's taken position as the producer last looked (it only grows), so
  // that a reservation reads the other cores' cursors only when the ring looks full.
  uint64_t room_floor = 0;
  unsigned reservations = 0;
};
PRODUCER_STATE producer;

alignas(64) std::atomic<uint64_t> published{0};  // words handed over to the workers
std::atomic<int> sleeping_workers{0};            // workers asleep on published

// How far one worker got: every word before taken is copied out of the ring, every
// entry before drawn is drawn. Each on its own cache line, written by its worker only.
struct alignas(64) CURSOR {
  std::atomic<uint64_t> taken{0};
  std::atomic<uint64_t> drawn{0};
};
alignas(64) std::unique_ptr<CURSOR[]> cursors;
std::atomic<int> cursor_count{0};  // workers started (whose cursors count)

// The producer's wait: until the slowest worker's taken (or drawn) position reaches the
// target. A worker that sees the flag and the target reached sets the room event.
alignas(64) std::atomic<int> producer_waiting{0};
std::atomic<int> wait_for_drawn{0};
std::atomic<uint64_t> wait_target{0};
HEVENT room = nullptr;

alignas(64) int worker_count = 0;
FIFO_DIVISOR route_divisor{1, ((uint64_t)1 << 40) + 1};  // worker_count's, for the route words
int active = 0;
std::vector<HTHREAD> workers;
int processor_override = 0;
const FIFO_PLACEMENTS* placements = &fifo_tiler_placements;

// The band being drawn (rows known) and how its rows are dealt out; set before the
// workers start, read-only while they run.
bool band_known = false;
int band_first = 0, band_last = -1, band_group = 1;

// Route words: which rows of the band an entry reaches, as (first group << 12 | groups),
// or one of these.
constexpr uint32_t kRouteUnknown = 0xFFFFFFFFu;  // not worked out yet
constexpr uint32_t kRouteEvery = 0xFFFFFFFEu;    // rows not bounded: every worker
constexpr uint32_t kRouteNone = 0xFFFFFFFDu;     // nothing in this band

// A worker's own state.
thread_local int worker_index = -1;
thread_local uint64_t read_pos = 0;
thread_local uint64_t entries_read = 0;

uint64_t slowest(bool drawn) {
  const int n = cursor_count.load();
  // Workers call this too (to wake the producer), so it reads no producer-only state.
  uint64_t least = UINT64_MAX;
  for (int i = 0; i < n; ++i) {
    const uint64_t at = drawn ? cursors[i].drawn.load() : cursors[i].taken.load();
    if (at < least) least = at;
  }
  return least;
}

int room_from(uint64_t floor) {
  const uint64_t at = producer.write_pos;
  return (int)(FIFO_MASK - (int64_t)(at - std::min(floor, at)));
}

int room_now() {
  if (!active) return FIFO_MASK;
  producer.room_floor = slowest(false);
  return room_from(producer.room_floor);
}

void publish() {
  published.store(producer.write_pos);
  if (sleeping_workers.load() > 0) published.notify_all();
}

bool reached(bool drawn, uint64_t target) { return slowest(drawn) >= target; }

// Producer: waits until every worker has taken (or drawn) everything before target,
// refreshing the progress every second meanwhile.
void producer_wait(bool drawn, uint64_t target) {
  if (reached(drawn, target)) return;
  publish();
  for (int i = 0; i < kSpinRounds; ++i) {
    if (reached(drawn, target)) return;
    plat_spin_pause();
  }
  wait_for_drawn.store(drawn ? 1 : 0);
  wait_target.store(target);
  for (;;) {
    // The flag is raised after the reset and the condition looked at after the flag, and
    // a worker looks at the flag after it moved its cursor: no wake-up is lost.
    ResetEvent(room);
    producer_waiting.store(1);
    if (reached(drawn, target)) break;
    while (WaitForSingleObject(room, kProgressSlice) == WAIT_TIMEOUT) {
      update_gui(UPDATE_GUI_TICK);
      if (reached(drawn, target)) break;
    }
    producer_waiting.store(0);
    if (reached(drawn, target)) break;
  }
  producer_waiting.store(0);
}

// Worker: wakes the producer when what it waits for is there.
void wake_producer() {
  if (!producer_waiting.load()) return;
  if (!reached(wait_for_drawn.load() != 0, wait_target.load())) return;
  if (producer_waiting.exchange(0)) SetEvent(room);
}

// Worker: its cursors and its share of the progress count, which it hands to the producer
// now and then (report_progress); the producer waits only on what was stored.
thread_local uint64_t cursor_stored = 0;  // read position last stored in both cursors
thread_local int counted_here = 0;       // entries counted but not yet added to tiler_count

// Stores the worker's cursors (everything before its read position is taken and drawn),
// adds its count and wakes the producer when what it waits for is there. The stores and
// the look at the producer's flag are sequentially consistent: no wake-up is lost.
void store_cursors() {
  CURSOR& mine = cursors[worker_index];
  mine.taken.store(read_pos);
  mine.drawn.store(read_pos);
  cursor_stored = read_pos;
  if (counted_here) {
    tiler_count += counted_here;
    counted_here = 0;
  }
  wake_producer();
}

// True when the producer waits for a position that the worker's read position reaches
// and its stored cursors do not. (A stale target only delays the store: a worker stores
// its cursors anyway before it waits for words.)
bool producer_wants_cursors() {
  if (!producer_waiting.load(std::memory_order_acquire)) return false;
  const uint64_t target = wait_target.load(std::memory_order_relaxed);
  return cursor_stored < target && read_pos >= target;
}

// After an entry: the cursors are stored every kCursorStride words, and at once when they
// reach what the producer waits for. A worker stores them before it waits for words, so a
// producer that waits for the workers is always woken.
void report_progress() {
  if (read_pos - cursor_stored >= kCursorStride || producer_wants_cursors()) store_cursors();
}

// Worker: waits until words past its read position are handed over.
void wait_for_words() {
  if (published.load(std::memory_order_acquire) > read_pos) return;
  if (cursor_stored != read_pos) store_cursors();
  for (int i = 0; i < kSpinRounds; ++i) {
    if (published.load(std::memory_order_acquire) > read_pos) return;
    plat_spin_pause();
  }
  for (;;) {
    const uint64_t seen = published.load();
    if (seen > read_pos) return;
    sleeping_workers.fetch_add(1);
    if (published.load() == seen) published.wait(seen);
    sleeping_workers.fetch_sub(1);
  }
}

// With workers, the reading thread may draw only once every entry queued before has been
// drawn: it then draws every row, in the order the elements were read.
void draw_on_reading_thread() {
  if (!active) return;
  band_wait_ready();
  producer_wait(true, producer.write_pos);
}

int processors() { return processor_override > 0 ? processor_override : plat_processor_count(); }

// Words of n code letters.
int64_t code_words(int64_t n) { return (n + 3) / 4; }
int64_t geombuf_words(const PWRF_GEOMBUF* b) {
  const int64_t n = b ? b->count : 0;
  return 1 + 3 * n + code_words(n);
}

// A count the capture can carry: not negative, and its arrays present when not empty.
bool carried(int count, const void* a, const void* b = "", const void* c = "",
             const void* d = "") {
  return count >= 0 && (count == 0 || (a && b && c && d));
}
bool carried(const PWRF_GEOMBUF* b) { return !b || carried(b->count, b->points, b->codes); }

// True when the entry of size words goes through the ring; else the caller places the
// element directly (draw_on_reading_thread first) and calls placed_directly.
bool queued(int64_t size) { return worker_count > 0 && size < FIFO_ENTRY_WORDS; }

void placed_directly() {
  ++tiler_count;
  update_gui(UPDATE_GUI_TICK);
}

// The opcode word (the entry's length in words goes into its upper bits at the commit)
// and the route word, which the first worker to read the entry fills in for the others.
void put_opcode(uint32_t opcode) {
  fifo_put_word(opcode);
  fifo_put_word(kRouteUnknown);
}

// Opcode, route word, packed word and the atom's address in the two colour words, in one
// copy.
void put_head(uint32_t opcode, int level, int colour, int h, PEN_ATOM* atom) {
  const uint64_t address = reinterpret_cast<uintptr_t>(atom);
  const uint32_t head[5] = {opcode, kRouteUnknown,
                            (uint32_t)(level & 0xFF) << 8 | (uint32_t)(colour & 0xFF) |
                                (uint32_t)h << 16,
                            (uint32_t)address, (uint32_t)(address >> 32)};
  put_block(head, 5);
}

// Line strings and unmatched boundaries replay through their plain functions, which
// take the colour words themselves.
void put_head_colours(uint32_t opcode, int level, int colour, int h, int32_t rgb,
                      int32_t rgb2) {
  put_opcode(opcode);
  fifo_put_word((uint32_t)(level & 0xFF) << 8 | (uint32_t)(colour & 0xFF) |
                (uint32_t)h << 16);
  fifo_put_word((uint32_t)rgb);
  fifo_put_word((uint32_t)rgb2);
}

PEN_ATOM* head_atom(const PWRF_CPLXHEAD* head) {
  return tile_resolve_atom(head->level, head->color, head->rgb, head->rgb2);
}

// ---- Replay ----

// The local copy of one entry: words taken from the worker's area, reals and code letters
// alike (letters four to a word, as in the ring).
class Area {
 public:
  explicit Area(real* words) : words_(words) {}
  real* take(int64_t n) {
    real* at = words_ + used_;
    used_ += n;
    return at;
  }
  real* next() { return words_ + used_; }
  pwrf_point* points(int n) { return reinterpret_cast<pwrf_point*>(take(3 * (int64_t)n)); }
  char* codes(int n) { return reinterpret_cast<char*>(take(code_words(n))); }

 private:
  real* words_;
  int64_t used_ = 0;
};

// One entry as read from the ring; pointers lead into the worker's area.
struct Entry {
  uint32_t opcode;
  int level, colour, h;
  PEN_ATOM* atom;
  int32_t rgb, rgb2;
  int count, count2;
  const pwrf_point *points, *points2, *normals;
  const char *codes, *codes2;
  const real *u, *v, *weights, *bound;
  const real* values;  // the fixed-size values of the kind, in entry order
  int uorder, vorder, upoles, vrows, nbound, uclosed, vclosed, solid;
  int type, closed;
  PWRF_GEOMBUF start, end;
};

const real* get_values(Area& area, int n) {
  real* values = area.take(n);
  fifo_get_words(values, n);
  return values;
}

const pwrf_point* get_points(Area& area, int n) {
  pwrf_point* points = area.points(n);
  fifo_get_points(points, n);
  return points;
}

const char* get_codes(Area& area, int n) {
  char* codes = area.codes(n);
  fifo_get_codes(codes, n);
  return codes;
}

int get_int() { return (int)(int32_t)fifo_get_word(); }

void get_geombuf(Area& area, PWRF_GEOMBUF* b) { area.take(fifo_get_geombuf(b, area.next())); }

// Reads the rest of an entry whose opcode was read; false for an unknown opcode.
bool read_entry(Entry* e, Area& area) {
  const uint32_t packed = fifo_get_word();
  e->level = (int)(packed >> 8 & 0xFF);
  e->colour = (int)(packed & 0xFF);
  e->h = (int)(int16_t)(packed >> 16);
  const uint32_t low = fifo_get_word(), high = fifo_get_word();
  e->rgb = (int32_t)low;
  e->rgb2 = (int32_t)high;
  e->atom = reinterpret_cast<PEN_ATOM*>((uintptr_t)((uint64_t)high << 32 | low));
  switch (e->opcode) {
    case FIFO_COMPLEX_SHAPE:
      e->count = get_int();
      e->points = get_points(area, e->count);
      e->codes = get_codes(area, e->count);
      return true;
    case FIFO_LINE_STRING:
    case FIFO_SHAPE:
      e->count = get_int();
      e->points = get_points(area, e->count);
      return true;
    case FIFO_FACET:
      e->count = get_int();
      e->points = get_points(area, e->count);
      e->normals = get_points(area, e->count);
      e->u = get_values(area, e->count);
      e->v = get_values(area, e->count);
      return true;
    case FIFO_ELLIPSE:
      e->values = get_values(area, 11);
      return true;
    case FIFO_REVOLVED_ARC:
    case FIFO_PROJECTED_ARC:
      e->values = get_values(area, 26);
      return true;
    case FIFO_REVOLVED_LINE:
      e->values = get_values(area, 19);
      return true;
    case FIFO_CSURF:
      e->count = get_int();
      e->points = get_points(area, e->count);
      e->codes = get_codes(area, e->count);
      e->count2 = get_int();
      e->points2 = get_points(area, e->count2);
      e->codes2 = get_codes(area, e->count2);
      return true;
    case FIFO_BSURF: {
      e->uorder = get_int();
      e->vorder = get_int();
      e->upoles = get_int();
      e->vrows = get_int();
      const int a = get_int(), b = get_int(), d = get_int();
      e->points = get_points(area, e->upoles * e->vrows);
      e->u = a ? get_values(area, a) : nullptr;
      e->v = b ? get_values(area, b) : nullptr;
      e->weights = d ? get_values(area, d) : nullptr;
      e->nbound = get_int();
      e->bound = e->nbound ? get_values(area, 2 * e->nbound) : nullptr;
      e->uclosed = get_int();
      e->vclosed = get_int();
      e->solid = get_int();
      return true;
    }
    case FIFO_REVOLVED_LINE2:
      e->values = get_values(area, 4 + 15 + 6);
      return true;
    case FIFO_REVOLVED_ARC2:
      e->values = get_values(area, 4 + 15 + 15);
      return true;
    case FIFO_PROJECTED_ARC2:
      e->values = get_values(area, 3 + 15 + 15);
      return true;
    case FIFO_PROJECTED_LINE2:
      e->values = get_values(area, 3 + 6 + 6);
      return true;
    case FIFO_REV_CPLX:
      e->type = get_int();
      e->closed = get_int();
      get_geombuf(area, &e->start);
      get_geombuf(area, &e->end);
      e->values = get_values(area, 15);
      return true;
    default:
      return false;
  }
}

const pwrf_point* as_points(const real* values) {
  return reinterpret_cast<const pwrf_point*>(values);
}

// Draws a replayed entry; its words are given back to the producer already.
void place_entry(const Entry& e) {
  const FIFO_PLACEMENTS& p = *placements;
  const real* x = e.values;
  switch (e.opcode) {
    case FIFO_COMPLEX_SHAPE:
      p.complex_shape_atom(e.atom, e.count, e.points, e.codes);
      break;
    case FIFO_ELLIPSE:
      p.ellipse_atom(e.atom, x, x + 3, x + 6, x[9], x[10]);
      break;
    case FIFO_LINE_STRING:
      p.line_string(e.level, e.colour, e.rgb, e.rgb2, e.count, e.points, nullptr, e.h, 0);
      break;
    case FIFO_FACET:
      p.facet_atom(e.atom, e.count, e.points, e.normals, e.u, e.v);
      break;
    case FIFO_SHAPE:
      p.shape_atom(e.atom, e.count, e.points);
      break;
    case FIFO_REVOLVED_ARC:
      p.revolved_arc_atom(e.atom, x, x + 13);
      break;
    case FIFO_REVOLVED_LINE:
      p.revolved_line_atom(e.atom, x, x + 6);
      break;
    case FIFO_PROJECTED_ARC:
      p.projected_arc_atom(e.atom, x, x + 13);
      break;
    case FIFO_CSURF:
      p.csurf(e.level, e.colour, e.rgb, e.rgb2, e.count, e.points, e.codes, e.count2,
              e.points2, e.codes2, 0, nullptr, e.h, 0);
      break;
    case FIFO_BSURF:
      p.bsurf_atom(e.atom, e.uorder, e.vorder, e.upoles, e.vrows, e.points, e.u, e.v,
                   e.weights, e.nbound, e.bound, e.uclosed, e.vclosed, e.solid);
      break;
    case FIFO_REVOLVED_LINE2:
      p.revolved_line2_atom(e.atom, x[0], x[1], x[2], x[3], as_points(x + 4),
                            as_points(x + 19));
      break;
    case FIFO_REVOLVED_ARC2:
      p.revolved_arc2_atom(e.atom, x[0], x[1], x[2], x[3], as_points(x + 4),
                           as_points(x + 19));
      break;
    case FIFO_PROJECTED_ARC2:
      p.projected_arc2_atom(e.atom, x[0], x[1], x[2], as_points(x + 3), as_points(x + 18));
      break;
    case FIFO_PROJECTED_LINE2:
      p.projected_line2_atom(e.atom, x[0], x[1], x[2], as_points(x + 3), as_points(x + 9));
      break;
    case FIFO_REV_CPLX: {
      // The caps were placed when the element was captured: the header's cap flag is 0.
      PWRF_CPLXHEAD head{};
      head.level = e.level;
      head.color = e.colour;
      head.ref = e.h;
      p.rev_cplx_atom(e.atom, &head, e.type, e.closed, &e.start, &e.end, as_points(x));
      break;
    }
    default:
      break;
  }
}

// ---- Which workers replay an entry ----

// Rows of the image an entry can draw into; false when they are not cheap to bound (the
// curved and swept kinds, shapes with arcs) or the points are unusable. The jittered
// converter samples row r anywhere from r - 0.5 to r + 0.5 rather than at r, so there a
// polygon whose lowest point lies past the middle of a row reaches the row below as well.
bool entry_rows(const Entry& e, int* first, int* last) {
  const auto rows = [&](int count, const pwrf_point* points, const char* codes) {
    if (count <= 0 || !points || QZ_screen_rows(count, points, codes, first, last) == 0)
      return false;
    if (opt_jitter) ++*last;
    return true;
  };
  switch (e.opcode) {
    case FIFO_SHAPE:
    case FIFO_FACET:
      return rows(e.count, e.points, nullptr);
    case FIFO_COMPLEX_SHAPE:
      return rows(e.count, e.points, e.codes);
    case FIFO_PROJECTED_LINE2: {
      const pwrf_point quad[4] = {{e.values[3], e.values[4], e.values[5]},
                                  {e.values[6], e.values[7], e.values[8]},
                                  {e.values[9], e.values[10], e.values[11]},
                                  {e.values[12], e.values[13], e.values[14]}};
      return rows(4, quad, nullptr);
    }
    default:
      return false;
  }
}

// Whether the calling worker replays an entry, and whether it is the one worker that
// counts it for the progress display.
struct Route {
  bool replay;
  bool counts;
};

// Kinds that draw nothing but may report, and every entry when no band is known, go to
// one worker each, in turn.
bool dealt_in_turn(uint32_t opcode) {
  return !band_known || opcode == FIFO_LINE_STRING || opcode == FIFO_CSURF;
}

Route in_turn() {
  const bool one = (int)(entries_read % (uint64_t)worker_count) == worker_index;
  return {one, one};
}

// The route word of an entry (for the band's groups of rows).
uint32_t route_word(const Entry& e) {
  int first = 0, last = 0;
  if (!entry_rows(e, &first, &last)) return kRouteEvery;
  first = std::max(first, band_first);
  last = std::min(last, band_last);
  if (first > last) return kRouteNone;
  const int g0 = (first - band_first) / band_group, g1 = (last - band_first) / band_group;
  if (g1 - g0 + 1 >= std::min(worker_count, 0xFFF) || g0 >= (1 << 20)) return kRouteEvery;
  return (uint32_t)g0 << 12 | (uint32_t)(g1 - g0 + 1);
}

Route decode_route(uint32_t word) {
  const int n = worker_count, me = worker_index;
  if (word == kRouteEvery) return {true, me == 0};
  if (word == kRouteNone) return {false, me == 0};
  const int owner = (int)fifo_remainder(word >> 12, route_divisor), groups = (int)(word & 0xFFF);
  int after_owner = me - owner;  // how many workers after the owner this one comes
  if (after_owner < 0) after_owner += n;
  return {after_owner < groups, me == owner};
}

// ---- Start and stop ----

// Stops and waits for the workers started so far and deletes the ring's objects; the
// FIFO is inactive afterwards.
void stop_workers() {
  if (active) {
    // One stop entry: every worker reads it and ends.
    fifo_reserve(1);
    put_opcode(FIFO_STOP);
    fifo_commit();
    producer_wait(true, producer.write_pos);
  }
  for (HTHREAD worker : workers) {
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
  }
  workers.clear();
  worker_count = 0;
  active = 0;
  producer_waiting = 0;
  cursor_count = 0;
  if (room) CloseHandle(room);
  room = nullptr;
}

void nothing_arc(PWRF_HEAD, const real*, const real*, const real*, real, real, real, real,
                 PWRF_TAIL) {
  (void)level, (void)color, (void)rgb, (void)rgb2, (void)link, (void)ref, (void)symb;
}
void nothing_light(PWRF_HEAD, const PWRF_LIGHT*) {
  (void)level, (void)color, (void)rgb, (void)rgb2;
}
void nothing_text(PWRF_HEAD, const real*, const real*, const real*, real, real, int,
                  const char*, int, PWRF_TAIL) {
  (void)level, (void)color, (void)rgb, (void)rgb2, (void)link, (void)ref, (void)symb;
}
void nothing_bspline(int, int, int, int32_t, int, int, const real*, int, const pwrf_point*,
                     const real*, int) {}

}  // namespace

FIFO_DIVISOR fifo_divisor(uint32_t n) { return {n, ((uint64_t)1 << 40) / n + 1}; }

uint32_t fifo_remainder(uint32_t x, FIFO_DIVISOR d) {
  // x / n is the product's top bits: m = 2^40 / n + 1 exceeds 2^40 / n by e / n with
  // 0 < e <= n, which adds less than x * e / 2^40 / n < 1 / n to x / n.
  const uint32_t quotient = (uint32_t)(((uint64_t)x * d.multiplier) >> 40);
  return x - quotient * d.n;
}

int fifo_most_rows(int rows, int workers, int group) {
  if (rows <= 0 || workers < 1 || group < 1) return std::max(rows, 0);
  // Whole groups go to workers 0, 1, ... in turn; the part group left over goes to the
  // worker after the last whole one.
  const int whole = rows / group, left = rows % group;
  const int rounds = whole / workers, extra = whole % workers;
  return extra > 0 ? (rounds + 1) * group : rounds * group + left;
}

int fifo_band_group(int rows, int workers) {
  if (workers < 1) workers = 1;
  // About eight groups a worker, so that the rows of a dense part of the image are
  // shared, but high enough that most small primitives fall into one group. Dealing
  // whole groups in turn can leave some workers a group more than the others (a band of
  // 1062 rows in groups of 16 gives two of 8 workers 144 rows and five 128): among the
  // sizes within a quarter of that one, the one whose busiest worker has the fewest rows
  // is taken, the larger size where two give as many.
  const int aim = std::clamp(rows / (workers * 8), 4, 64);
  if (rows < 1) return aim;
  const int lo = std::max(4, aim - aim / 4), hi = std::min(64, aim + aim / 4);
  int best = aim, best_rows = fifo_most_rows(rows, workers, aim);
  for (int g = lo; g <= hi; ++g) {
    const int most = fifo_most_rows(rows, workers, g);
    if (most < best_rows || (most == best_rows && g > best)) best = g, best_rows = most;
  }
  return best;
}

const FIFO_PLACEMENTS fifo_tiler_placements = {
    place_complex_shape,        place_ellipse,
    place_line_string,          place_facet,
    place_shape,                place_revolved_arc,
    place_revolved_line,        place_projected_arc,
    place_csurf,                place_bsurf,
    place_revolved_line2,       place_revolved_arc2,
    place_projected_arc2,       place_projected_line2,
    place_rev_cplx,             place_complex_shape_atom,
    place_ellipse_atom,         place_facet_atom,
    place_shape_atom,           place_revolved_arc_atom,
    place_revolved_line_atom,   place_projected_arc_atom,
    place_bsurf_atom,           place_revolved_line2_atom,
    place_revolved_arc2_atom,   place_projected_arc2_atom,
    place_projected_line2_atom, place_rev_cplx_atom,
};

void fifo_set_placements(const FIFO_PLACEMENTS* p) {
  placements = p ? p : &fifo_tiler_placements;
}

// ---- Ring words ----

static_assert(sizeof(pwrf_point) == 3 * sizeof(uint32_t), "points travel as three words");

void fifo_put_word(uint32_t word) { ring[producer.write_pos++ & FIFO_MASK] = word; }

uint32_t fifo_get_word() { return ring[read_pos++ & FIFO_MASK]; }

// n words in one copy, or two where the ring's end falls among them.
void put_block(const void* from, int64_t n) {
  if (n <= 0) return;
  const auto* src = static_cast<const uint32_t*>(from);
  const int64_t at = (int64_t)(producer.write_pos & FIFO_MASK);
  const int64_t first = std::min<int64_t>(n, FIFO_WORDS - at);
  std::memcpy(ring + at, src, (size_t)first * sizeof(uint32_t));
  if (first < n) std::memcpy(ring, src + first, (size_t)(n - first) * sizeof(uint32_t));
  producer.write_pos += (uint64_t)n;
}

void get_block(void* to, int64_t n) {
  if (n <= 0) return;
  auto* dst = static_cast<uint32_t*>(to);
  const int64_t at = (int64_t)(read_pos & FIFO_MASK), first = std::min<int64_t>(n, FIFO_WORDS - at);
  std::memcpy(dst, ring + at, (size_t)first * sizeof(uint32_t));
  if (first < n) std::memcpy(dst + first, ring, (size_t)(n - first) * sizeof(uint32_t));
  read_pos += (uint64_t)n;
}

void fifo_put_words(const real* values, int n) { put_block(values, n); }

void fifo_get_words(real* values, int n) { get_block(values, n); }

void fifo_put_point(const real point[3]) { fifo_put_words(point, 3); }
void fifo_get_point(real point[3]) { fifo_get_words(point, 3); }

void fifo_put_points(const pwrf_point* points, int n) { put_block(points, 3 * (int64_t)n); }

void fifo_get_points(pwrf_point* points, int n) { get_block(points, 3 * (int64_t)n); }

void fifo_put_codes(const char* codes, int n) {
  for (int i = 0; i < n; i += 4) {
    uint32_t word = 0;
    for (int k = 0; k < 4 && i + k < n; ++k) word |= (uint32_t)(uint8_t)codes[i + k] << (8 * k);
    fifo_put_word(word);
  }
}

void fifo_get_codes(char* codes, int n) {
  for (int i = 0; i < n; i += 4) {
    const uint32_t word = fifo_get_word();
    for (int k = 0; k < 4 && i + k < n; ++k) codes[i + k] = (char)(word >> (8 * k) & 0xFF);
  }
}

void fifo_put_geombuf(const PWRF_GEOMBUF* buffer) {
  const int n = buffer ? buffer->count : 0;
  fifo_put_word((uint32_t)n);
  if (n > 0) {
    fifo_put_points(buffer->points, n);
    fifo_put_codes(buffer->codes, n);
  }
}

int fifo_get_geombuf(PWRF_GEOMBUF* buffer, real* area) {
  const int n = (int)(int32_t)fifo_get_word();
  buffer->count = buffer->capacity = n;
  buffer->points = reinterpret_cast<pwrf_point*>(area);
  buffer->codes = reinterpret_cast<char*>(area + 3 * n);
  fifo_get_points(buffer->points, n);
  fifo_get_codes(buffer->codes, n);
  return 3 * n + (int)code_words(n);
}

// ---- Producer and consumer steps ----

void fifo_reserve(int n) {
  if (producer.reservations++ % kProgressEvery == 0) update_gui(UPDATE_GUI_TICK);
  producer.entry_start = producer.write_pos;
  ++n;  // the route word
  if (!active || room_from(producer.room_floor) >= n || room_now() >= n) return;
  // Wait until the room reaches the refill mark, so the producer refills in large batches.
  const int64_t mark = std::max(n, FIFO_REFILL_MARK);
  producer_wait(false, producer.write_pos + (uint64_t)mark - FIFO_MASK);
  producer.room_floor = slowest(false);
}

void fifo_commit() {
  const uint64_t start = producer.entry_start;
  ring[start & FIFO_MASK] |= (uint32_t)(producer.write_pos - start) << 8;
  if (producer.write_pos - published.load(std::memory_order_relaxed) >= kBatchWords) publish();
}

void fifo_hand_over() {
  if (active) publish();
}

void fifo_take() { wait_for_words(); }

void fifo_release() {
  cursors[worker_index].taken.store(read_pos);
  wake_producer();
}

int fifo_replay_one() {
  fifo_take();
  const uint64_t start = read_pos;
  const uint32_t head = fifo_get_word();
  const uint32_t opcode = head & 0xFF;
  std::atomic_ref<uint32_t> shared_route(ring[read_pos++ & FIFO_MASK]);
  if (opcode == FIFO_STOP) {
    store_cursors();
    return 0;
  }
  // Skips the entry by its length (foreign, or of no kind the producer writes).
  const auto skip = [&](bool counts) {
    ++entries_read;
    counted_here += counts;
    read_pos = start + (head >> 8);
    report_progress();
    return 1;
  };
  const bool in_turn_kind = dealt_in_turn(opcode);
  uint32_t word = in_turn_kind ? kRouteUnknown : shared_route.load(std::memory_order_relaxed);
  if (!in_turn_kind && word != kRouteUnknown) {
    // Another worker worked the rows out: skip the entry unread when it is not ours.
    const Route r = decode_route(word);
    if (!r.replay) return skip(r.counts);
  }
  real words[FIFO_ENTRY_WORDS];  // 64 KB: room for any entry
  Area area(words);
  Entry e{};
  e.opcode = opcode;
  if (!read_entry(&e, area)) return skip(false);
  Route r;
  if (in_turn_kind) {
    r = in_turn();
  } else {
    if (word == kRouteUnknown) {
      word = route_word(e);
      shared_route.store(word, std::memory_order_relaxed);
    }
    r = decode_route(word);
  }
  ++entries_read;
  counted_here += r.counts;
  if (r.replay) {
    // The entry is copied out: a producer waiting for room up to here gets its words
    // before the drawing.
    if (producer_wants_cursors() && !wait_for_drawn.load(std::memory_order_relaxed))
      fifo_release();
    place_entry(e);
  }
  report_progress();
  return 1;
}

// The ring's pages are untouched until the first band writes them: each worker of that
// band has its share of them made present as it starts (while it would wait for words),
// so the reading thread does not stop at every page it writes first.
namespace {

bool ring_fresh = true;
bool prefault_ring = false;  // set before the workers start

void prefault_ring_share() {
  const size_t share = sizeof ring / (size_t)worker_count;
  plat_prefault(reinterpret_cast<char*>(ring) + share * (size_t)worker_index, share);
}

}  // namespace

uint32_t fifo_worker_thread(void* argument) {
  worker_index = (int)(intptr_t)argument;
  if (prefault_ring) prefault_ring_share();
  read_pos = cursors[worker_index].taken.load();
  cursor_stored = read_pos;
  counted_here = 0;
  entries_read = 0;
  if (band_known)
    band_share = BAND_SHARE{worker_count, worker_index, band_first, band_group};
  tile_thread_init();
  band_wait_ready();
  while (fifo_replay_one()) {
  }
  tile_thread_shutdown();
  band_share = BAND_SHARE{};
  return 0;
}

// ---- A band's life ----

void fifo_set_processor_count(int n) { processor_override = n > 0 ? n : 0; }

int fifo_worker_count() { return worker_count; }

int fifo_free_room() { return room_now(); }

int fifo_processor_count() { return processors(); }

void fifo_set_band(int first_row, int last_row) {
  band_known = first_row <= last_row;
  band_first = first_row;
  band_last = last_row;
}

void fifo_register_capture() {
  rdpwrf_arc(nothing_arc);
  rdpwrf_light(nothing_light);
  rdpwrf_text(nothing_text);
  rdpwrf_bspline(nothing_bspline);
  rdpwrf_bsurf(fifo_capture_bsurf);
  rdpwrf_cshape(fifo_capture_complex_shape);
  rdpwrf_ellipse(fifo_capture_ellipse);
  rdpwrf_lstring(fifo_capture_line_string);
  rdpwrf_facet(fifo_capture_facet);
  rdpwrf_shape(fifo_capture_shape);
  rdpwrf_rev_arc(fifo_capture_revolved_arc);
  rdpwrf_rev_line(fifo_capture_revolved_line);
  rdpwrf_proj_arc(fifo_capture_projected_arc);
  rdpwrf_csurf(fifo_capture_csurf);
  rdpwrf_revolved_line2(fifo_capture_revolved_line2);
  rdpwrf_revolved_arc2(fifo_capture_revolved_arc2);
  rdpwrf_projected_arc2(fifo_capture_projected_arc2);
  rdpwrf_projected_line2(fifo_capture_projected_line2);
  rdpwrf_rev_cplx(fifo_capture_rev_cplx);
  rdpwrf_proj_cplx(pwrf_place_proj_cplx);
  rdpwrf_complex_shape2(pwrf_place_complex_shape2);
}

void fifo_init() {
  fifo_register_capture();
  const int count = processors();
  if (count < 2 || active) return;
  room = CreateEvent(true);
  producer_waiting = 0;
  if (!room) {
    stop_workers();
    qz_printf(2, "Could not create the worker threads' event; "
                 "drawing on one thread.\n");
    return;
  }
  publish();
  cursors = std::make_unique<CURSOR[]>((size_t)count);
  band_group = fifo_band_group(band_last - band_first + 1, count);
  worker_count = count;  // what the workers deal the rows and entries by
  route_divisor = fifo_divisor(count);
  active = 1;
  prefault_ring = ring_fresh;
  ring_fresh = false;
  workers.reserve((size_t)count);
  for (int i = 0; i < count; ++i) {
    cursors[i].taken.store(producer.write_pos);
    cursors[i].drawn.store(producer.write_pos);
    cursor_count.store(i + 1);
    HTHREAD worker = CreateThread(kWorkerStack, fifo_worker_thread, (void*)(intptr_t)i);
    if (!worker) {
      cursor_count.store(i);
      stop_workers();
      qz_printf(2, "Could not start worker thread %d of %d; drawing on one thread.\n", i + 1,
                count);
      return;
    }
    workers.push_back(worker);
  }
}

void fifo_shutdown() {
  if (!active) return;
  stop_workers();
}

void fifo_flush() {
  if (!active) return;
  producer_wait(false, producer.write_pos);
}

void fifo_start_threads() {
  tile_thread_init();
  fifo_init();
}

void fifo_stop_threads() {
  tile_thread_shutdown();
  fifo_shutdown();
  fifo_set_band(0, -1);
}

// ---- Capture functions ----

void fifo_capture_complex_shape(PWRF_HEAD, int count, const pwrf_point* points,
                                const char* codes, int closure, PWRF_TAIL) {
  const int64_t size = 5 + 3 * (int64_t)count + code_words(count);
  if (!carried(count, points, codes) || !queued(size)) {
    draw_on_reading_thread();
    placements->complex_shape(level, color, rgb, rgb2, count, points, codes, closure, link,
                              ref, symb);
    return placed_directly();
  }
  PEN_ATOM* atom = tile_resolve_atom(level, color, rgb, rgb2);
  fifo_reserve((int)size);
  put_head(FIFO_COMPLEX_SHAPE, level, color, ref, atom);
  fifo_put_word((uint32_t)count);
  fifo_put_points(points, count);
  fifo_put_codes(codes, count);
  fifo_commit();
}

void fifo_capture_ellipse(PWRF_HEAD, const real centre[3], const real xaxis[3],
                          const real yaxis[3], real primary, real secondary, int closure,
                          PWRF_TAIL) {
  if (!centre || !xaxis || !yaxis || !queued(15)) {
    draw_on_reading_thread();
    placements->ellipse(level, color, rgb, rgb2, centre, xaxis, yaxis, primary, secondary,
                        closure, link, ref, symb);
    return placed_directly();
  }
  PEN_ATOM* atom = tile_resolve_atom(level, color, rgb, rgb2);
  fifo_reserve(15);
  put_head(FIFO_ELLIPSE, level, color, ref, atom);
  fifo_put_point(centre);
  fifo_put_point(xaxis);
  fifo_put_point(yaxis);
  fifo_put_words(&primary, 1);
  fifo_put_words(&secondary, 1);
  fifo_commit();
}

void fifo_capture_line_string(PWRF_HEAD, int count, const pwrf_point* points, PWRF_TAIL) {
  const int64_t size = 5 + 3 * (int64_t)count;
  if (!carried(count, points) || !queued(size)) {
    draw_on_reading_thread();
    placements->line_string(level, color, rgb, rgb2, count, points, link, ref, symb);
    return placed_directly();
  }
  fifo_reserve((int)size);
  put_head_colours(FIFO_LINE_STRING, level, color, ref, rgb, rgb2);
  fifo_put_word((uint32_t)count);
  fifo_put_points(points, count);
  fifo_commit();
}

void fifo_capture_facet(PWRF_HEAD, int count, const pwrf_point* points,
                        const pwrf_point* normals, const real* u, const real* v, int ref,
                        int symb) {
  const int64_t size = 5 + 8 * (int64_t)count;
  if (!carried(count, points, normals, u, v) || !queued(size)) {
    draw_on_reading_thread();
    placements->facet(level, color, rgb, rgb2, count, points, normals, u, v, ref, symb);
    return placed_directly();
  }
  PEN_ATOM* atom = tile_resolve_atom(level, color, rgb, rgb2);
  fifo_reserve((int)size);
  put_head(FIFO_FACET, level, color, ref, atom);
  fifo_put_word((uint32_t)count);
  fifo_put_points(points, count);
  fifo_put_points(normals, count);
  fifo_put_words(u, count);
  fifo_put_words(v, count);
  fifo_commit();
}

void fifo_capture_shape(PWRF_HEAD, int count, const pwrf_point* points, int closure,
                        PWRF_TAIL) {
  const int64_t size = 5 + 3 * (int64_t)count;
  if (!carried(count, points) || !queued(size)) {
    draw_on_reading_thread();
    placements->shape(level, color, rgb, rgb2, count, points, closure, link, ref, symb);
    return placed_directly();
  }
  PEN_ATOM* atom = tile_resolve_atom(level, color, rgb, rgb2);
  fifo_reserve((int)size);
  put_head(FIFO_SHAPE, level, color, ref, atom);
  fifo_put_word((uint32_t)count);
  fifo_put_points(points, count);
  fifo_commit();
}

void fifo_capture_revolved_arc(PWRF_HEAD, const real arc[13], const real axis[13],
                               int closure, PWRF_TAIL) {
  if (!arc || !axis || !queued(30)) {
    draw_on_reading_thread();
    placements->revolved_arc(level, color, rgb, rgb2, arc, axis, closure, link, ref, symb);
    return placed_directly();
  }
  PEN_ATOM* atom = tile_resolve_atom(level, color, rgb, rgb2);
  fifo_reserve(30);
  put_head(FIFO_REVOLVED_ARC, level, color, ref, atom);
  fifo_put_words(arc, 13);
  fifo_put_words(axis, 13);
  fifo_commit();
}

void fifo_capture_revolved_line(PWRF_HEAD, const real seg[6], const real axis[13],
                                int closure, PWRF_TAIL) {
  if (!seg || !axis || !queued(23)) {
    draw_on_reading_thread();
    placements->revolved_line(level, color, rgb, rgb2, seg, axis, closure, link, ref, symb);
    return placed_directly();
  }
  PEN_ATOM* atom = tile_resolve_atom(level, color, rgb, rgb2);
  fifo_reserve(23);
  put_head(FIFO_REVOLVED_LINE, level, color, ref, atom);
  fifo_put_words(seg, 6);
  fifo_put_words(axis, 13);
  fifo_commit();
}

void fifo_capture_projected_arc(PWRF_HEAD, const real arc1[13], const real arc2[13],
                                int closure, PWRF_TAIL) {
  if (!arc1 || !arc2 || !queued(30)) {
    draw_on_reading_thread();
    placements->projected_arc(level, color, rgb, rgb2, arc1, arc2, closure, link, ref, symb);
    return placed_directly();
  }
  PEN_ATOM* atom = tile_resolve_atom(level, color, rgb, rgb2);
  fifo_reserve(30);
  put_head(FIFO_PROJECTED_ARC, level, color, ref, atom);
  fifo_put_words(arc1, 13);
  fifo_put_words(arc2, 13);
  fifo_commit();
}

void fifo_capture_csurf(PWRF_HEAD, int count1, const pwrf_point* points1, const char* codes1,
                        int count2, const pwrf_point* points2, const char* codes2,
                        int closure, PWRF_TAIL) {
  const int64_t size = 6 + 3 * (int64_t)count1 + 3 * (int64_t)count2 + code_words(count1) +
                       code_words(count2);
  if (!carried(count1, points1, codes1) || !carried(count2, points2, codes2) ||
      !queued(size)) {
    draw_on_reading_thread();
    placements->csurf(level, color, rgb, rgb2, count1, points1, codes1, count2, points2,
                      codes2, closure, link, ref, symb);
    return placed_directly();
  }
  fifo_reserve((int)size);
  put_head_colours(FIFO_CSURF, level, color, ref, rgb, rgb2);
  fifo_put_word((uint32_t)count1);
  fifo_put_points(points1, count1);
  fifo_put_codes(codes1, count1);
  fifo_put_word((uint32_t)count2);
  fifo_put_points(points2, count2);
  fifo_put_codes(codes2, count2);
  fifo_commit();
}

void fifo_capture_bsurf(PWRF_HEAD, int uorder, int vorder, int upoles, int vrows,
                        const pwrf_point* poles, const real* uknots, const real* vknots,
                        const real* weights, int nbound, const real* bound, int uclosed,
                        int vclosed, int solid, PWRF_TAIL) {
  // Knots carried: the interior ones (all but one of a closed direction's), as many as
  // the placement reads.
  const int64_t npoles = (int64_t)upoles * vrows;
  const int64_t a = uknots ? (int64_t)upoles - (uclosed ? 1 : uorder) : 0;
  const int64_t b = vknots ? (int64_t)vrows - (vclosed ? 1 : vorder) : 0;
  const int64_t d = weights ? npoles : 0;
  const int64_t l = bound ? nbound : 0;
  const bool sound = upoles >= 0 && vrows >= 0 && a >= 0 && b >= 0 && l >= 0 &&
                     (npoles == 0 || poles);
  const int64_t size = 3 * npoles + a + b + d + 2 * l + 15;
  if (!sound || !queued(size)) {
    draw_on_reading_thread();
    placements->bsurf(level, color, rgb, rgb2, uorder, vorder, upoles, vrows, poles, uknots,
                      vknots, weights, nbound, bound, uclosed, vclosed, solid, link, ref,
                      symb);
    return placed_directly();
  }
  PEN_ATOM* atom = tile_resolve_atom(level, color, rgb, rgb2);
  fifo_reserve((int)size);
  put_head(FIFO_BSURF, level, color, ref, atom);
  fifo_put_word((uint32_t)uorder);
  fifo_put_word((uint32_t)vorder);
  fifo_put_word((uint32_t)upoles);
  fifo_put_word((uint32_t)vrows);
  fifo_put_word((uint32_t)a);
  fifo_put_word((uint32_t)b);
  fifo_put_word((uint32_t)d);
  fifo_put_points(poles, (int)npoles);
  if (a) fifo_put_words(uknots, (int)a);
  if (b) fifo_put_words(vknots, (int)b);
  if (d) fifo_put_words(weights, (int)d);
  fifo_put_word((uint32_t)l);
  if (l) fifo_put_words(bound, (int)(2 * l));
  fifo_put_word((uint32_t)uclosed);
  fifo_put_word((uint32_t)vclosed);
  fifo_put_word((uint32_t)solid);
  fifo_commit();
}

void fifo_capture_revolved_line2(const PWRF_CPLXHEAD* head, real start_len, real end_len,
                                 real total_len, real radius, const pwrf_point* axis,
                                 const pwrf_point* seg) {
  if (!head || !axis || !seg || !queued(29)) {
    draw_on_reading_thread();
    placements->revolved_line2(head, start_len, end_len, total_len, radius, axis, seg);
    return placed_directly();
  }
  PEN_ATOM* atom = head_atom(head);
  fifo_reserve(29);
  put_head(FIFO_REVOLVED_LINE2, head->level, head->color, head->ref, atom);
  const real values[4] = {start_len, end_len, total_len, radius};
  fifo_put_words(values, 4);
  fifo_put_points(axis, 5);
  fifo_put_points(seg, 2);
  fifo_commit();
}

void fifo_capture_revolved_arc2(const PWRF_CPLXHEAD* head, real start_len, real end_len,
                                real total_len, real radius, const pwrf_point* axis,
                                const pwrf_point* arc) {
  if (!head || !axis || !arc || !queued(38)) {
    draw_on_reading_thread();
    placements->revolved_arc2(head, start_len, end_len, total_len, radius, axis, arc);
    return placed_directly();
  }
  PEN_ATOM* atom = head_atom(head);
  fifo_reserve(38);
  put_head(FIFO_REVOLVED_ARC2, head->level, head->color, head->ref, atom);
  const real values[4] = {start_len, end_len, total_len, radius};
  fifo_put_words(values, 4);
  fifo_put_points(axis, 5);
  fifo_put_points(arc, 5);
  fifo_commit();
}

void fifo_capture_projected_arc2(const PWRF_CPLXHEAD* head, real start_len, real end_len,
                                 real total_len, const pwrf_point* arc1,
                                 const pwrf_point* arc2) {
  if (!head || !arc1 || !arc2 || !queued(37)) {
    draw_on_reading_thread();
    placements->projected_arc2(head, start_len, end_len, total_len, arc1, arc2);
    return placed_directly();
  }
  PEN_ATOM* atom = head_atom(head);
  fifo_reserve(37);
  put_head(FIFO_PROJECTED_ARC2, head->level, head->color, head->ref, atom);
  const real values[3] = {start_len, end_len, total_len};
  fifo_put_words(values, 3);
  fifo_put_points(arc1, 5);
  fifo_put_points(arc2, 5);
  fifo_commit();
}

void fifo_capture_projected_line2(const PWRF_CPLXHEAD* head, real start_len, real end_len,
                                  real total_len, const pwrf_point* seg1,
                                  const pwrf_point* seg2) {
  if (!head || !seg1 || !seg2 || !queued(19)) {
    draw_on_reading_thread();
    placements->projected_line2(head, start_len, end_len, total_len, seg1, seg2);
    return placed_directly();
  }
  PEN_ATOM* atom = head_atom(head);
  fifo_reserve(19);
  put_head(FIFO_PROJECTED_LINE2, head->level, head->color, head->ref, atom);
  const real values[3] = {start_len, end_len, total_len};
  fifo_put_words(values, 3);
  fifo_put_points(seg1, 2);
  fifo_put_points(seg2, 2);
  fifo_commit();
}

void fifo_capture_rev_cplx(const PWRF_CPLXHEAD* head, int type, int closed,
                           const PWRF_GEOMBUF* start, const PWRF_GEOMBUF* end,
                           const pwrf_point* axis) {
  const bool sound = head && start && axis && carried(start) && carried(end);
  if (!sound || worker_count == 0) {
    draw_on_reading_thread();
    placements->rev_cplx(head, type, closed, start, end, axis);
    return placed_directly();
  }
  // A worker must not make the caps: they reach the complex-shape capture, and the ring
  // has one producer. The reading thread places them now and queues the bare surface.
  PWRF_CPLXHEAD surface = *head;
  surface.closure = 0;
  if (type == 19 && head->closure != 0) {
    if (start->count > 0) rd_place_complex_shape2(&surface, start);
    if (end && end->count > 0) rd_place_complex_shape2(&surface, end);
  }
  const int64_t size = 21 + geombuf_words(start) + geombuf_words(end);
  if (!queued(size)) {
    draw_on_reading_thread();
    placements->rev_cplx(&surface, type, closed, start, end, axis);
    return placed_directly();
  }
  // As the direct placement does, the colour word counts with 24 bits.
  PEN_ATOM* atom = tile_resolve_atom(head->level, head->color, head->rgb & 0xFFFFFF, head->rgb2);
  fifo_reserve((int)size);
  put_head(FIFO_REV_CPLX, head->level, head->color, head->ref, atom);
  fifo_put_word((uint32_t)type);
  fifo_put_word((uint32_t)closed);
  fifo_put_geombuf(start);
  fifo_put_geombuf(end);
  fifo_put_points(axis, 5);
  fifo_commit();
}
