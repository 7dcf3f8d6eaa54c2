// The geometry FIFO: every kind replays on a worker with the arguments it was captured
// with, entries too large for the ring and bands without workers are placed at once on
// the reading thread, the ring wraps and refills, workers stop after one stop entry each,
// a failed thread start falls back to one thread, the pen atom is the one current when
// the element was captured, and capped solids of revolution keep their caps.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pen/pen.h"
#include "platform/sync.h"
#include "scanshade/fifo.h"
#include "tiler/tiler.h"
#include "util/qzvals.h"

namespace {

// ---- What the placements received ----

struct Record {
  explicit Record(std::string k, PEN_ATOM* a = nullptr) : kind(std::move(k)), atom(a) {}

  std::string kind;
  // The pen atom is compared by address. It stays null for line_string and csurf, whose records
  // hold the raw colour words in ints instead.
  PEN_ATOM* atom;
  std::vector<int> ints;      // counts, flags, and the colour words of plain replays
  std::vector<float> values;  // reals in argument order
  // Each run of codes ends with '|', so the same letters split differently between two runs do not
  // compare equal: "pp|d|" is not "p|pd|".
  std::string codes;
  // Filled in by keep on the thread that runs the placement. The tests read it to tell a worker's
  // replay from a direct placement.
  std::thread::id thread;

  // Leaves the thread out, because a direct and a replayed record are meant to differ there. The
  // reals are compared exactly: they are only carried through, so no tolerance is needed.
  bool operator==(const Record& o) const {
    return kind == o.kind && atom == o.atom && ints == o.ints && values == o.values &&
           codes == o.codes;
  }
};

// Lets the test library print a record when a comparison fails. Only the number of reals is shown,
// since a large shape carries thousands.
std::ostream& operator<<(std::ostream& out, const Record& r) {
  out << r.kind << " atom " << r.atom << " ints";
  for (int i : r.ints) out << ' ' << i;
  out << " values " << r.values.size() << " codes '" << r.codes << "'";
  return out;
}

std::mutex records_mutex;
// Guarded by records_mutex, because several workers append at once. With more than one worker the
// order need not be the order of capture, so tests identify a record by its contents.
std::vector<Record> records;

// Placements wait here while the gate is closed.
std::mutex gate_mutex;
std::condition_variable gate_cv;
bool gate_closed = false;
// Counts arrivals since the last close_gate, under gate_mutex. It is not lowered when a placement
// leaves, so a count is meaningful only after the gate has been closed anew.
int at_gate = 0;

// Every recording placement ends here: it stamps the thread, passes the gate and then stores the
// record. With the gate open it does not block, and with the gate closed it holds the calling
// worker inside the placement.
void keep(Record r) {
  r.thread = std::this_thread::get_id();
  {
    // The inner block releases the gate's lock before records_mutex is taken, so the two locks are
    // never held together and held placements do not keep others from arriving.
    std::unique_lock<std::mutex> lock(gate_mutex);
    // Counted and announced before the wait, so wait_at_gate can see a placement that is already
    // being held.
    ++at_gate;
    gate_cv.notify_all();
    gate_cv.wait(lock, [] { return !gate_closed; });
  }
  std::lock_guard<std::mutex> lock(records_mutex);
  records.push_back(std::move(r));
}

// Restarts the count along with closing, so placements that went through the open gate earlier are
// not taken for held ones.
void close_gate() {
  std::lock_guard<std::mutex> lock(gate_mutex);
  gate_closed = true;
  at_gate = 0;
}

// Wakes all held placements, as more than one worker may be waiting. Opening an open gate changes
// nothing, so SetUp and TearDown call it in any state.
void open_gate() {
  std::lock_guard<std::mutex> lock(gate_mutex);
  gate_closed = false;
  gate_cv.notify_all();
}

// Waits until n placements stand at the gate; false after ten seconds.
bool wait_at_gate(int n) {
  // The condition is tested before sleeping and after each wake, so arrivals from before this call
  // count and a stray wake-up does not end the wait early.
  std::unique_lock<std::mutex> lock(gate_mutex);
  return gate_cv.wait_for(lock, std::chrono::seconds(10), [n] { return at_gate >= n; });
}

// Hands over the records and leaves the list empty for the next band. Call it once the workers
// have ended or are known to be idle, otherwise late records go into the next batch.
std::vector<Record> taken_records() {
  std::lock_guard<std::mutex> lock(records_mutex);
  std::vector<Record> out = std::move(records);
  // A vector that has been moved from is valid but its contents are unspecified; clearing it makes
  // the list surely empty.
  records.clear();
  return out;
}

// A null array is recorded as n times -999, so a lost array shows as a difference in values
// instead of ending the test with a bad read.
void add(Record& r, const real* v, int n) {
  for (int i = 0; i < n; ++i) r.values.push_back(v ? v[i] : -999.0f);
}
void add_points(Record& r, const pwrf_point* p, int n) {
  for (int i = 0; i < n; ++i) add(r, p[i], 3);
}
// The length comes from n and not from a terminator, so the codes need not be a C string.
void add_codes(Record& r, const char* codes, int n) {
  r.codes.append(codes, (size_t)n);
  r.codes += '|';
}
// A null buffer and a buffer of no points give the same record, a count of 0 and nothing else. A
// replay may therefore turn one into the other without failing the comparison.
void add_buffer(Record& r, const PWRF_GEOMBUF* b) {
  const int n = b ? b->count : 0;
  r.ints.push_back(n);
  if (n > 0) {
    add_points(r, b->points, n);
    add_codes(r, b->codes, n);
  }
}

// Looks the atom up in the pen table that is current now. For the plain forms that is the moment
// of placement, whereas the atom forms receive one that was found earlier.
PEN_ATOM* atom_of(int level, int colour, int32_t rgb, int32_t reserved) {
  return tile_resolve_atom(level, colour, rgb, reserved);
}
PEN_ATOM* atom_of(const PWRF_CPLXHEAD* h) { return atom_of(h->level, h->color, h->rgb, h->rgb2); }

// Knot counts of a B-spline surface as the entry carries them.
int knot_count(const real* knots, int poles, int closed, int order) {
  // An open direction has poles - order knots and a closed one poles - 1; null knots count as
  // none. In the bsurf case below, 4 open poles of order 3 give 4 - 3 = 1, and 3 closed rows give
  // 3 - 1 = 2.
  return knots ? poles - (closed ? 1 : order) : 0;
}

void bsurf_values(Record& r, int uorder, int vorder, int upoles, int vrows,
                  const pwrf_point* poles, const real* uknots, const real* vknots,
                  const real* weights, int nbound, const real* bound, int uclosed, int vclosed,
                  int solid) {
  // This assigns the list instead of appending, so it has to come before anything else adds to
  // ints. The closed flags are kept as received: a 0x80 that came back as 1 would fail the
  // comparison.
  r.ints = {uorder, vorder, upoles, vrows, nbound, uclosed, vclosed, solid};
  add_points(r, poles, upoles * vrows);
  add(r, uknots, knot_count(uknots, upoles, uclosed, uorder));
  add(r, vknots, knot_count(vknots, vrows, vclosed, vorder));
  // Missing weights or bounds add nothing here, unlike the -999 filling of add. The full bsurf
  // case gives 36 + 1 + 2 + 12 + 8 = 59 reals, the plain one 36 + 1 = 37.
  if (weights) add(r, weights, upoles * vrows);
  if (bound) add(r, bound, 2 * nbound);
}

// Plain forms: what the direct path calls. They resolve the atom as the tiler does, so
// their records compare with those of the atom forms.
void p_complex_shape(PWRF_HEAD, int count, const pwrf_point* points, const char* codes, int,
                     PWRF_TAIL) {
  (void)link, (void)ref, (void)symb;
  Record r{"complex_shape", atom_of(level, color, rgb, rgb2)};
  r.ints = {count};
  add_points(r, points, count);
  add_codes(r, codes, count);
  keep(r);
}
void p_ellipse(PWRF_HEAD, const real c[3], const real x[3], const real y[3], real a, real b, int,
               PWRF_TAIL) {
  (void)link, (void)ref, (void)symb;
  Record r{"ellipse", atom_of(level, color, rgb, rgb2)};
  add(r, c, 3), add(r, x, 3), add(r, y, 3), add(r, &a, 1), add(r, &b, 1);
  keep(r);
}
void p_line_string(PWRF_HEAD, int count, const pwrf_point* points, PWRF_TAIL) {
  (void)link, (void)symb;
  // The placement table has no atom form for this kind, so direct path and replay both arrive
  // here. The level, the colour words and ref are recorded raw to show that each survives the
  // ring, negative values included (rgb -2 and ref -7 in the test case).
  Record r{"line_string"};
  r.ints = {level, color, rgb, rgb2, ref, count};
  add_points(r, points, count);
  keep(r);
}
void p_facet(PWRF_HEAD, int count, const pwrf_point* points, const pwrf_point* normals,
             const real* u, const real* v, int, int) {
  // Seven points make 21 + 21 + 7 + 7 = 56 reals: points, normals, then u and v. A replay that
  // swapped two of the arrays would change the order and be noticed.
  Record r{"facet", atom_of(level, color, rgb, rgb2)};
  r.ints = {count};
  add_points(r, points, count), add_points(r, normals, count), add(r, u, count),
      add(r, v, count);
  keep(r);
}
void p_shape(PWRF_HEAD, int count, const pwrf_point* points, int, PWRF_TAIL) {
  (void)link, (void)ref, (void)symb;
  Record r{"shape", atom_of(level, color, rgb, rgb2)};
  r.ints = {count};
  add_points(r, points, count);
  keep(r);
}
// The second array always has 13 reals; the first has na, which is 13 for an arc and 6 for a line.
Record arcs(const char* kind, PEN_ATOM* atom, const real* a, int na, const real* b) {
  Record r{kind, atom};
  add(r, a, na), add(r, b, 13);
  return r;
}
void p_revolved_arc(PWRF_HEAD, const real a[13], const real b[13], int, PWRF_TAIL) {
  (void)link, (void)ref, (void)symb;
  keep(arcs("revolved_arc", atom_of(level, color, rgb, rgb2), a, 13, b));
}
void p_revolved_line(PWRF_HEAD, const real a[6], const real b[13], int, PWRF_TAIL) {
  (void)link, (void)ref, (void)symb;
  keep(arcs("revolved_line", atom_of(level, color, rgb, rgb2), a, 6, b));
}
void p_projected_arc(PWRF_HEAD, const real a[13], const real b[13], int, PWRF_TAIL) {
  (void)link, (void)ref, (void)symb;
  keep(arcs("projected_arc", atom_of(level, color, rgb, rgb2), a, 13, b));
}
void p_csurf(PWRF_HEAD, int n1, const pwrf_point* p1, const char* c1, int n2,
             const pwrf_point* p2, const char* c2, int, PWRF_TAIL) {
  (void)link, (void)symb;
  // Like line_string, this kind has no atom form and records its raw words. Both point counts go
  // into ints, so a point that moved from one curve to the other would show. The test's ref of 300
  // does not fit in one byte.
  Record r{"csurf"};
  r.ints = {level, color, rgb, rgb2, ref, n1, n2};
  add_points(r, p1, n1), add_codes(r, c1, n1), add_points(r, p2, n2), add_codes(r, c2, n2);
  keep(r);
}
void p_bsurf(PWRF_HEAD, int uorder, int vorder, int upoles, int vrows, const pwrf_point* poles,
             const real* uknots, const real* vknots, const real* weights, int nbound,
             const real* bound, int uclosed, int vclosed, int solid, PWRF_TAIL) {
  (void)link, (void)ref, (void)symb;
  Record r{"bsurf", atom_of(level, color, rgb, rgb2)};
  bsurf_values(r, uorder, vorder, upoles, vrows, poles, uknots, vknots, weights, nbound, bound,
               uclosed, vclosed, solid);
  keep(r);
}
// Common record of the four two-part kinds: the scalar lengths first, then both point runs. A
// revolved line gives 4 + 15 + 6 = 25 reals.
Record piece(const char* kind, PEN_ATOM* atom, std::vector<real> lengths, const pwrf_point* a,
             int na, const pwrf_point* b, int nb) {
  Record r{kind, atom};
  add(r, lengths.data(), (int)lengths.size()), add_points(r, a, na), add_points(r, b, nb);
  return r;
}
void p_revolved_line2(const PWRF_CPLXHEAD* h, real s, real e, real t, real radius,
                      const pwrf_point* axis, const pwrf_point* seg) {
  keep(piece("revolved_line2", atom_of(h), {s, e, t, radius}, axis, 5, seg, 2));
}
void p_revolved_arc2(const PWRF_CPLXHEAD* h, real s, real e, real t, real radius,
                     const pwrf_point* axis, const pwrf_point* arc) {
  keep(piece("revolved_arc2", atom_of(h), {s, e, t, radius}, axis, 5, arc, 5));
}
void p_projected_arc2(const PWRF_CPLXHEAD* h, real s, real e, real t, const pwrf_point* a1,
                      const pwrf_point* a2) {
  keep(piece("projected_arc2", atom_of(h), {s, e, t}, a1, 5, a2, 5));
}
void p_projected_line2(const PWRF_CPLXHEAD* h, real s, real e, real t, const pwrf_point* s1,
                       const pwrf_point* s2) {
  keep(piece("projected_line2", atom_of(h), {s, e, t}, s1, 2, s2, 2));
}
// Shared by the plain and the atom form, so the two can differ only in the atom and in what they
// were passed. The closure word stands at ints[3], where CappedSolidKeepsItsCaps reads it; keep
// the two in step.
Record rev_cplx_record(PEN_ATOM* atom, const PWRF_CPLXHEAD* h, int type, int closed,
                       const PWRF_GEOMBUF* start, const PWRF_GEOMBUF* end,
                       const pwrf_point* axis) {
  Record r{"rev_cplx", atom};
  r.ints = {h->level, h->color, h->ref, h->closure, type, closed};
  add_buffer(r, start), add_buffer(r, end), add_points(r, axis, 5);
  return r;
}
void p_rev_cplx(const PWRF_CPLXHEAD* h, int type, int closed, const PWRF_GEOMBUF* start,
                const PWRF_GEOMBUF* end, const pwrf_point* axis) {
  // The top byte of rgb is dropped before the lookup, unlike in the other placements that take a
  // header. For level 12 the header holds 0x7F10203C, and 0x10203C is looked up.
  PEN_ATOM* atom = atom_of(h->level, h->color, h->rgb & 0xFFFFFF, h->rgb2);
  keep(rev_cplx_record(atom, h, type, closed, start, end, axis));
}

// Atom forms: what a worker's replay calls.
void a_complex_shape(PEN_ATOM* atom, int count, const pwrf_point* points, const char* codes) {
  // The atom forms store the atom they are handed and never look one up. Comparing with the plain
  // form's record thus shows that the capture side found the right atom.
  Record r{"complex_shape", atom};
  r.ints = {count};
  add_points(r, points, count);
  add_codes(r, codes, count);
  keep(r);
}
void a_ellipse(PEN_ATOM* atom, const real c[3], const real x[3], const real y[3], real a,
               real b) {
  Record r{"ellipse", atom};
  add(r, c, 3), add(r, x, 3), add(r, y, 3), add(r, &a, 1), add(r, &b, 1);
  keep(r);
}
void a_facet(PEN_ATOM* atom, int count, const pwrf_point* points, const pwrf_point* normals,
             const real* u, const real* v) {
  Record r{"facet", atom};
  r.ints = {count};
  add_points(r, points, count), add_points(r, normals, count), add(r, u, count),
      add(r, v, count);
  keep(r);
}
void a_shape(PEN_ATOM* atom, int count, const pwrf_point* points) {
  Record r{"shape", atom};
  r.ints = {count};
  add_points(r, points, count);
  keep(r);
}
void a_revolved_arc(PEN_ATOM* atom, const real a[13], const real b[13]) {
  keep(arcs("revolved_arc", atom, a, 13, b));
}
void a_revolved_line(PEN_ATOM* atom, const real a[6], const real b[13]) {
  keep(arcs("revolved_line", atom, a, 6, b));
}
void a_projected_arc(PEN_ATOM* atom, const real a[13], const real b[13]) {
  keep(arcs("projected_arc", atom, a, 13, b));
}
void a_bsurf(PEN_ATOM* atom, int uorder, int vorder, int upoles, int vrows,
             const pwrf_point* poles, const real* uknots, const real* vknots,
             const real* weights, int nbound, const real* bound, int uclosed, int vclosed,
             int solid) {
  Record r{"bsurf", atom};
  bsurf_values(r, uorder, vorder, upoles, vrows, poles, uknots, vknots, weights, nbound, bound,
               uclosed, vclosed, solid);
  keep(r);
}
void a_revolved_line2(PEN_ATOM* atom, real s, real e, real t, real radius,
                      const pwrf_point* axis, const pwrf_point* seg) {
  keep(piece("revolved_line2", atom, {s, e, t, radius}, axis, 5, seg, 2));
}
void a_revolved_arc2(PEN_ATOM* atom, real s, real e, real t, real radius,
                     const pwrf_point* axis, const pwrf_point* arc) {
  keep(piece("revolved_arc2", atom, {s, e, t, radius}, axis, 5, arc, 5));
}
void a_projected_arc2(PEN_ATOM* atom, real s, real e, real t, const pwrf_point* a1,
                      const pwrf_point* a2) {
  keep(piece("projected_arc2", atom, {s, e, t}, a1, 5, a2, 5));
}
void a_projected_line2(PEN_ATOM* atom, real s, real e, real t, const pwrf_point* s1,
                       const pwrf_point* s2) {
  keep(piece("projected_line2", atom, {s, e, t}, s1, 2, s2, 2));
}
void a_rev_cplx(PEN_ATOM* atom, const PWRF_CPLXHEAD* h, int type, int closed,
                const PWRF_GEOMBUF* start, const PWRF_GEOMBUF* end, const pwrf_point* axis) {
  keep(rev_cplx_record(atom, h, type, closed, start, end, axis));
}

// Filled by position: 15 plain forms, then 13 atom forms. The order must follow the members of
// FIFO_PLACEMENTS. The revolved and projected arc and line forms share one signature, so swapping
// them would still compile.
const FIFO_PLACEMENTS recording = {
    p_complex_shape,  p_ellipse,         p_line_string,     p_facet,          p_shape,
    p_revolved_arc,   p_revolved_line,   p_projected_arc,   p_csurf,          p_bsurf,
    p_revolved_line2, p_revolved_arc2,   p_projected_arc2,  p_projected_line2, p_rev_cplx,
    a_complex_shape,  a_ellipse,         a_facet,           a_shape,          a_revolved_arc,
    a_revolved_line,  a_projected_arc,   a_bsurf,           a_revolved_line2, a_revolved_arc2,
    a_projected_arc2, a_projected_line2, a_rev_cplx,
};

// ---- Fixture data ----

std::vector<real> reals(int n, float seed) {
  std::vector<real> v((size_t)n);
  // Uneven steps make neighbours and whole runs differ, so a shifted copy is noticed. From seed 1
  // the reals begin 1, -0.25, -1.5, and the eighth is 1 + 1.75 = 2.75. The first real is the seed
  // itself, which lets a test recognise a shape by values[0].
  for (int i = 0; i < n; ++i) v[(size_t)i] = seed + 0.25f * (float)i - (float)(i % 7) * 1.5f;
  return v;
}

// Owns 3 * n reals and lends them out as points, so a pointer from get is good only while the
// object lives and data keeps its size. The flat data can be compared directly with the values of
// a record.
struct Points {
  std::vector<real> data;
  explicit Points(int n, float seed = 1.0f) : data(reals(3 * n, seed)) {}
  const pwrf_point* get() const { return reinterpret_cast<const pwrf_point*>(data.data()); }
  pwrf_point* get() { return reinterpret_cast<pwrf_point*>(data.data()); }
};

// Repeats the pattern up to n letters: 7 from "ppppd" is "ppppdpp", 5 from "opd" is "opdop". The
// pattern must not be empty, as its length is the divisor.
std::string letters(int n, const char* pattern = "ppppd") {
  std::string s;
  for (int i = 0; i < n; ++i) s += pattern[i % std::strlen(pattern)];
  return s;
}

// Passed as the link argument of many captures. No recording placement stores it, so the tests say
// nothing about how it is carried.
const uint16_t kLink[4] = {1, 2, 3, 4};

PWRF_CPLXHEAD header(int level, int colour, int closure = 0) {
  PWRF_CPLXHEAD h{};
  h.level = level;
  h.color = colour;
  // The top byte is set on purpose, so a placement that masks it and one that does not look up
  // different numbers.
  h.rgb = 0x7F102030 + level;
  h.rgb2 = 0x0066E5;
  h.closure = closure;
  h.link = kLink;
  h.ref = -3;  // the 16-bit value comes back sign-extended
  h.symb = 77;
  return h;
}

// buf points into the object's own points and codes. Keep a Buffer where it was made: a copy's buf
// would still point at the storage of the original.
struct Buffer {
  Points points;
  std::string codes;
  PWRF_GEOMBUF buf;
  Buffer(int n, float seed, const char* pattern = "ppppd")
      : points(n, seed), codes(letters(n, pattern)) {
    buf = {n, n, points.get(), codes.data()};
  }
};

// ---- The fixture ----

// A plain orthographic view, so that the workers' tessellation contexts set up quietly.
void set_view() {
  qz_values_reset();
  const float eye[3] = {0, 0, 100}, up[3] = {0, 1, 0};
  for (int i = 0; i < 3; ++i) {
    QZ_eye[i] = eye[i];
    QZ_center[i] = 0;
    QZ_up[i] = up[i];
  }
  QZ_clip_n[2] = -1;
  QZ_eyedit[0] = 50, QZ_eyedit[1] = 50, QZ_eyedit[2] = -200;
  QZ_xsize = QZ_ysize = 100;
  QZ_dist = 200;
}

class Fifo : public ::testing::Test {
 protected:
  // Each test begins with its own pen table, the recording placements, no old records, an open
  // gate and a zero count. The pen table must be open before the first capture, which looks up an
  // atom in it.
  void SetUp() override {
    set_view();
    pen_table_open("fifo_test_first");
    fifo_set_placements(&recording);
    taken_records();
    open_gate();
    tiler_count = 0;
  }
  void TearDown() override {
    // Must come first: a worker held at a closed gate waits without a time limit, and
    // fifo_shutdown would then never return after a test that failed early.
    open_gate();
    // The workers have to end before the placements and the pen table are taken away, since a
    // running replay uses both. A test may have shut the FIFO down already; this call then finds
    // no workers.
    fifo_shutdown();
    fifo_set_placements(nullptr);
    fifo_set_processor_count(0);
    plat_set_thread_create_hook(nullptr);
    pen_table_pop();
    qz_values_reset();
  }

  // Runs one band with the processor count given; returns what was placed.
  std::vector<Record> band(int processors, const std::function<void()>& capture) {
    // The count has to be set before fifo_init, which starts workers by it. Records are taken only
    // after fifo_shutdown, when the workers have ended and the list is complete.
    fifo_set_processor_count(processors);
    fifo_init();
    capture();
    fifo_shutdown();
    return taken_records();
  }

  // Set when the fixture is built, on the thread that runs the test body and makes the captures. A
  // record with another id was placed by a worker.
  const std::thread::id reading_thread = std::this_thread::get_id();
};

struct KindCase {
  const char* name;
  std::function<void()> capture;
};

std::vector<KindCase> kind_cases() {
  // Static, so the lambdas can use the data without capturing it, and the data outlives both the
  // returned list and any worker still replaying. Both bands of a comparison read the same arrays.
  static Points p7(7, 2.0f), n7(7, -1.0f), p5(5, 9.0f), p2(2, 4.0f), p2b(2, -6.0f),
      poles(12, 0.5f);
  static std::vector<real> u7 = reals(7, 0.1f), v7 = reals(7, 0.2f), arc1 = reals(13, 3.0f),
                           arc2 = reals(13, -3.0f), seg = reals(6, 8.0f),
                           uknots = reals(1, 0.3f), vknots = reals(2, 0.6f),
                           weights = reals(12, 1.0f), bound = reals(8, 0.05f);
  static std::string c7 = letters(7), c5 = letters(5, "opd");
  static PWRF_CPLXHEAD head = header(12, 200);
  // The second buffer has no points. It covers an end profile that is present but empty, next to
  // the case that passes null.
  static Buffer start(9, 1.5f), empty(0, 0.0f);
  return {
      {"complex_shape",
       [] {
         fifo_capture_complex_shape(3, 17, 0x112233, 5, 7, p7.get(), c7.data(), 15, kLink, 4,
                                    9);
       }},
      {"ellipse",
       [] { fifo_capture_ellipse(4, 18, 0x445566, 0, arc1.data(), arc1.data() + 3, arc2.data(),
                                 2.5f, 1.25f, 1, kLink, 4, 9); }},
      {"line_string", [] { fifo_capture_line_string(63, 255, -2, 9, 5, p5.get(), kLink, -7, 1); }},
      {"facet", [] { fifo_capture_facet(5, 19, 0x1, 0x2, 7, p7.get(), n7.get(), u7.data(),
                                        v7.data(), 4, 9); }},
      {"shape", [] { fifo_capture_shape(6, 20, 0x3, 0x4, 5, p5.get(), 1, nullptr, 4, 9); }},
      {"revolved_arc", [] { fifo_capture_revolved_arc(7, 21, 5, 6, arc1.data(), arc2.data(), 0,
                                                      kLink, 4, 9); }},
      {"revolved_line", [] { fifo_capture_revolved_line(8, 22, 5, 6, seg.data(), arc2.data(), 0,
                                                        kLink, 4, 9); }},
      {"projected_arc", [] { fifo_capture_projected_arc(9, 23, 5, 6, arc2.data(), arc1.data(),
                                                        0, kLink, 4, 9); }},
      {"csurf", [] { fifo_capture_csurf(10, 24, 7, 8, 7, p7.get(), c7.data(), 5, p5.get(),
                                        c5.data(), 0, kLink, 300, 9); }},
      // 4 x 3 poles, order 3 x 2: one u knot, two v knots (closed), weights, 4 bound pairs.
      {"bsurf", [] { fifo_capture_bsurf(11, 25, 5, 6, 3, 2, 4, 3, poles.get(), uknots.data(),
                                        vknots.data(), weights.data(), 4, bound.data(), 0,
                                        0x80, 1, kLink, 4, 9); }},
      {"bsurf_plain", [] { fifo_capture_bsurf(11, 25, 5, 6, 2, 2, 3, 4, poles.get(),
                                              uknots.data(), nullptr, nullptr, 0, nullptr,
                                              0, 0, 0, nullptr, 4, 9); }},
      {"revolved_line2", [] { fifo_capture_revolved_line2(&head, 1, 2, 3, 4, p5.get(),
                                                          p2.get()); }},
      {"revolved_arc2", [] { fifo_capture_revolved_arc2(&head, 1, 2, 3, 4, p5.get(),
                                                        start.points.get()); }},
      {"projected_arc2", [] { fifo_capture_projected_arc2(&head, 5, 6, 7, p5.get(),
                                                          start.points.get()); }},
      {"projected_line2", [] { fifo_capture_projected_line2(&head, 5, 6, 7, p2.get(),
                                                            p2b.get()); }},
      {"rev_cplx", [] { fifo_capture_rev_cplx(&head, 19, 1, &start.buf, &empty.buf,
                                              p5.get()); }},
      {"rev_cplx_no_end", [] { fifo_capture_rev_cplx(&head, 18, 0, &start.buf, nullptr,
                                                     p5.get()); }},
  };
}

// The same element placed directly and replayed by a worker reaches the placement with
// the same values and the same pen atom.
// The workers' remainder by multiplication equals the % operator for every divisor a
// worker count can be and first groups across the whole 20-bit range.
TEST(FifoDivisor, RemainderMatchesTheOperator) {
  std::vector<uint32_t> divisors;
  // Covers every small worker count. The larger divisors that follow lie on and beside powers of
  // two, where a reciprocal's shift or rounding changes.
  for (uint32_t n = 1; n <= 300; ++n) divisors.push_back(n);
  for (uint32_t n : {511u, 512u, 513u, 4095u, 4096u, 65535u, 65536u, 999999u, 1u << 20})
    divisors.push_back(n);
  const uint32_t top = (1u << 20) - 1;
  for (uint32_t n : divisors) {
    const FIFO_DIVISOR d = fifo_divisor(n);
    const auto check = [&](uint32_t x) {
      // A failed ASSERT leaves only this lambda, so the loops around it go on and may report
      // further values.
      ASSERT_EQ(fifo_remainder(x, d), x % n) << x << " % " << n;
    };
    for (uint32_t x = 0; x < 2048; ++x) check(x);
    // around every multiple of n near the top of the range, and the top itself
    for (uint32_t k = top / n; k + 8 >= top / n && k + 1 > 0; --k)
      for (uint32_t x = k * n - (k ? 1 : 0); x <= std::min(top, k * n + 1); ++x) check(x);
    for (uint32_t x = top; x > top - 2048; --x) check(x);
  }
  // Multiples of the divisor are the sensitive values: a quotient one too low would turn a
  // remainder of 0 into 7.
  for (uint32_t x = 0; x <= top; x += 7) ASSERT_EQ(fifo_remainder(x, fifo_divisor(7)), 0u);
  for (uint32_t x = 0; x <= top; ++x) ASSERT_EQ(fifo_remainder(x, fifo_divisor(12)), x % 12);
}

// Dealing a band's rows: the busiest worker never has more rows than with groups of the
// aimed size, the groups stay between 4 and 64 rows, and the bands of the million-facet
// scene on eight workers come out even where the aimed size left two workers a group
// more than the rest.
TEST(FifoBandGroup, BusiestWorkerHasNoMoreRowsThanWithTheAimedSize) {
  struct Case {
    int rows, workers, most;
  };
  // With 1062 rows on 8 workers the aimed size is 1062 / 64 = 16, which gives 67 groups and two
  // workers with 9 * 16 = 144 rows. An even share is 132.75, so 133 is the best possible. 528 rows
  // divide evenly into 66 each. 3 rows fit in one group of at least 4, so one worker gets them
  // all.
  for (const Case& c : {Case{1062, 8, 133}, Case{528, 8, 66}, Case{1, 8, 1}, Case{3, 2, 3}}) {
    const int group = fifo_band_group(c.rows, c.workers);
    EXPECT_EQ(fifo_most_rows(c.rows, c.workers, group), c.most) << c.rows << " rows";
  }
  for (int workers : {2, 3, 7, 8, 12, 64}) {
    // Every row count up to 300 is tried, where the lower limit of 4 and short last groups matter
    // most; beyond that, steps of 37 keep the test quick.
    for (int rows = 1; rows <= 6000; rows += rows < 300 ? 1 : 37) {
      // Aims at eight groups per worker within the limits of 4 and 64. For 1 row the division
      // gives 0, which is raised to 4.
      const int aim = std::clamp(rows / (workers * 8), 4, 64);
      const int group = fifo_band_group(rows, workers);
      ASSERT_GE(group, 4);
      ASSERT_LE(group, 64);
      ASSERT_LE(fifo_most_rows(rows, workers, group), fifo_most_rows(rows, workers, aim))
          << rows << " rows, " << workers << " workers";
      // counted row by row
      std::vector<int> drawn((size_t)workers);
      // Groups are dealt in turn: with groups of 4 and 2 workers, rows 0 to 3 go to worker 0, rows
      // 4 to 7 to worker 1 and rows 8 to 11 to worker 0 again. The count checks fifo_most_rows
      // without using its formula.
      for (int r = 0; r < rows; ++r) ++drawn[(size_t)(r / group % workers)];
      ASSERT_EQ(*std::max_element(drawn.begin(), drawn.end()),
                fifo_most_rows(rows, workers, group));
    }
  }
}

TEST_F(Fifo, EveryKindReplaysWithItsArguments) {
  for (const KindCase& c : kind_cases()) {
    SCOPED_TRACE(c.name);
    // The direct placement serves as the expected result, so the cases need no list of expected
    // values. Both bands run under the fixture's one pen table, which is what makes their atoms
    // comparable.
    const std::vector<Record> direct = band(1, c.capture);
    const std::vector<Record> replayed = band(2, c.capture);
    ASSERT_EQ(direct.size(), 1u);
    ASSERT_EQ(replayed.size(), 1u);
    EXPECT_EQ(direct[0].thread, reading_thread);
    EXPECT_NE(replayed[0].thread, reading_thread);
    EXPECT_EQ(replayed[0], direct[0]);
    // Two null atoms would compare equal above, so the kinds that look one up must also show that
    // they found one.
    if (direct[0].kind != "line_string" && direct[0].kind != "csurf") {
      EXPECT_NE(direct[0].atom, nullptr);
    }
  }
}

// 3 * 5459 + 5 words fit the ring, 3 * 5460 + 5 do not.
TEST_F(Fifo, LargestShapeGoesThroughTheRingOneMoreIsPlacedDirectly) {
  // 5459 points take 16382 words and 5460 take 16385. A shape of no points still takes its 5 words
  // and goes through a worker.
  const struct {
    int points;
    bool on_worker;
  } cases[] = {{5459, true}, {5460, false}, {0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.points);
    Points p(c.points);
    tiler_count = 0;
    const std::vector<Record> placed =
        band(2, [&] { fifo_capture_shape(1, 1, 0, 0, c.points, p.get(), 0, nullptr, 0, 0); });
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].thread != reading_thread, c.on_worker);
    EXPECT_EQ(placed[0].ints, std::vector<int>{c.points});
    EXPECT_EQ(placed[0].values, p.data);
    // An element counts once, whichever way it was placed.
    EXPECT_EQ(tiler_count.load(), 1);
  }
}

// Many large entries wrap the ring twice and make the producer wait for room.
TEST_F(Fifo, RingWrapsAndRefills) {
  EXPECT_EQ(fifo_free_room(), FIFO_MASK);
  // The largest shape has 1000 + 18 * 239 = 5302 points, below the 5459 that still fit, so none is
  // placed directly because of its size.
  constexpr int kShapes = 240, kFirst = 1000, kStep = 18;  // about 2.3 rings of words
  std::vector<Points> shapes;
  for (int i = 0; i < kShapes; ++i) shapes.emplace_back(kFirst + kStep * i, (float)i);
  tiler_count = 0;
  const std::vector<Record> placed = band(3, [&] {
    for (int i = 0; i < kShapes; ++i)
      fifo_capture_shape(1, 1, 0, 0, kFirst + kStep * i, shapes[(size_t)i].get(), 0, nullptr,
                         0, 0);
  });
  EXPECT_EQ(fifo_free_room(), FIFO_MASK);
  EXPECT_EQ(tiler_count.load(), kShapes);
  ASSERT_EQ(placed.size(), (size_t)kShapes);
  std::vector<bool> seen(kShapes);
  for (const Record& r : placed) {
    // The point count tells which shape this is: 1090 points give (1090 - 1000) / 18 = 5. The
    // range is checked before the index is used.
    const int i = (r.ints[0] - kFirst) / kStep;
    ASSERT_TRUE(i >= 0 && i < kShapes);
    EXPECT_EQ(r.values, shapes[(size_t)i].data);
    seen[(size_t)i] = true;
  }
  // As exactly kShapes records arrived, every index being seen also means that none was replayed
  // twice.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), kShapes);
}

int creations = 0;
int refuse_from = 0;  // creations from this one on fail (1 = the first)
// Returning true lets the creation go ahead. Refused attempts are counted too: with refuse_from 2
// the first call gives 1 < 2 and passes, the second 2 < 2 and fails. A refuse_from of 0 allows
// every creation.
bool counting_hook() { return ++creations < refuse_from || refuse_from == 0; }

TEST_F(Fifo, OneProcessorStartsNothingAndPlacesAtOnce) {
  creations = 0;
  refuse_from = 0;
  plat_set_thread_create_hook(counting_hook);
  fifo_set_processor_count(1);
  fifo_init();
  EXPECT_EQ(fifo_worker_count(), 0);
  Points p(4);
  fifo_capture_shape(1, 1, 0, 0, 4, p.get(), 0, nullptr, 0, 0);
  std::vector<Record> placed = taken_records();  // placed before the call returned
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].thread, reading_thread);
  // Flush and shutdown must both return although no worker exists to empty the ring.
  fifo_flush();
  fifo_shutdown();
  EXPECT_EQ(creations, 0);
  EXPECT_EQ(fifo_free_room(), FIFO_MASK);
}

// Both workers are drawing when the two stop entries are queued; each ends after the
// first one it takes, so both end.
TEST_F(Fifo, TwoWorkersTakeOneStopEntryEach) {
  fifo_set_processor_count(2);
  fifo_init();
  ASSERT_EQ(fifo_worker_count(), 2);
  // Closed before the captures, so neither worker can finish its shape and take the other one as
  // well.
  close_gate();
  Points a(3, 1.0f), b(3, 2.0f);
  fifo_capture_shape(1, 1, 0, 0, 3, a.get(), 0, nullptr, 0, 0);
  fifo_capture_shape(1, 1, 0, 0, 3, b.get(), 0, nullptr, 0, 0);
  fifo_hand_over();  // the workers take the entries now and stop at the gate
  ASSERT_TRUE(wait_at_gate(2));

  std::promise<void> stopped;
  std::future<void> done = stopped.get_future();
  // Shutdown waits for workers that are still held at the gate, so it runs on a thread of its own
  // while this one stays free to open the gate.
  std::thread stopper([&stopped] {
    fifo_shutdown();
    stopped.set_value();
  });
  // Gives the stopper time to queue its entries while both workers are still held. The result does
  // not depend on it; a slow start only makes the test less strict.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  open_gate();
  // The limited wait turns a worker that never ends into a failure instead of a test run that
  // hangs. The detach is needed because destroying a thread that is still joinable ends the
  // process.
  if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    stopper.detach();
    FAIL() << "a worker did not end";
  }
  stopper.join();
  EXPECT_EQ(fifo_worker_count(), 0);
  EXPECT_EQ(fifo_free_room(), FIFO_MASK);
  const std::vector<Record> placed = taken_records();
  ASSERT_EQ(placed.size(), 2u);
  // A held worker cannot take a second element, so two at the gate means one on each thread.
  EXPECT_NE(placed[0].thread, placed[1].thread);
}

TEST_F(Fifo, LaterBandWithoutWorkersPlacesDirectly) {
  Points p(3);
  auto capture = [&] { fifo_capture_shape(1, 1, 0, 0, 3, p.get(), 0, nullptr, 0, 0); };
  ASSERT_NE(band(2, capture)[0].thread, reading_thread);
  EXPECT_EQ(fifo_worker_count(), 0);
  capture();  // after the band, before another starts
  std::vector<Record> placed = taken_records();
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].thread, reading_thread);
  EXPECT_EQ(band(1, capture)[0].thread, reading_thread);
}

// Workers already started are stopped, and the band is drawn on the reading thread.
TEST_F(Fifo, FailedThreadStartFallsBackToOneThread) {
  // A refusal at 1 leaves no worker to stop; at 2 and 3 one or two are already running and have to
  // be ended again.
  for (int fail_at : {1, 2, 3}) {
    SCOPED_TRACE(fail_at);
    creations = 0;
    refuse_from = fail_at;
    plat_set_thread_create_hook(counting_hook);
    fifo_set_processor_count(3);
    testing::internal::CaptureStderr();
    fifo_init();
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_NE(warning.find("drawing on one thread"), std::string::npos) << warning;
    // The refused attempt is the last one: no further start is tried after it.
    EXPECT_EQ(creations, fail_at);
    EXPECT_EQ(fifo_worker_count(), 0);
    EXPECT_EQ(fifo_free_room(), FIFO_MASK);  // every started worker took its stop entry
    Points p(3);
    fifo_capture_shape(1, 1, 0, 0, 3, p.get(), 0, nullptr, 0, 0);
    std::vector<Record> placed = taken_records();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].thread, reading_thread);
    fifo_shutdown();
  }
}

// Entries still in the ring when the pen table changes keep the atom of the table that
// was current when they were captured.
TEST_F(Fifo, AtomIsTheOneCurrentAtCapture) {
  fifo_set_processor_count(2);
  fifo_init();
  close_gate();
  Points a(3, 1.0f), b(3, 2.0f), c(3, 3.0f), d(3, 4.0f);
  auto capture = [](const Points& p) {
    fifo_capture_shape(2, 40, 0x808080, 0, 3, p.get(), 0, nullptr, 0, 0);
  };
  // Looked up while the first table is current, for comparison after the second one has been
  // opened and popped.
  PEN_ATOM* first = tile_resolve_atom(2, 40, 0x808080, 0);
  capture(a);
  capture(b);
  fifo_hand_over();  // the workers take the entries now and stop at the gate
  ASSERT_TRUE(wait_at_gate(2));  // both workers hold an element; c and d stay queued
  pen_table_open("fifo_test_second");
  PEN_ATOM* second = tile_resolve_atom(2, 40, 0x808080, 0);
  capture(c);
  pen_table_pop();
  capture(d);
  // If both tables gave the same atom, the checks below would pass without proving anything.
  ASSERT_NE(first, second);
  open_gate();
  fifo_shutdown();
  std::vector<Record> placed = taken_records();
  ASSERT_EQ(placed.size(), 4u);
  for (const Record& r : placed) {
    const float seed = r.values[0];
    // The first real names the shape. Only c, which starts with 3, was captured under the second
    // table; d came after the pop and must have the first table's atom again.
    EXPECT_EQ(r.atom, seed == c.data[0] ? second : first) << seed;
  }
}

// The reference-file hooks empty the ring before they switch the pen table.
TEST_F(Fifo, ReferenceFileHooksWaitForTheRing) {
  fifo_set_processor_count(2);
  fifo_init();
  std::vector<Points> shapes;
  // Each shape takes 3 * 1500 + 5 = 4505 words, so the eight queue about 36000 words and the ring
  // is unlikely to be empty by itself when the hook is called.
  for (int i = 0; i < 8; ++i) shapes.emplace_back(1500, (float)i);
  for (const Points& p : shapes) fifo_capture_shape(1, 1, 0, 0, 1500, p.get(), 0, nullptr, 0, 0);
  tag_init("fifo_test_reference.dgn", nullptr, nullptr);
  // Checked right after the hook returns, with no flush in between, so the emptying must have
  // happened inside tag_init.
  EXPECT_EQ(fifo_free_room(), FIFO_MASK);
  for (const Points& p : shapes) fifo_capture_shape(1, 1, 0, 0, 1500, p.get(), 0, nullptr, 0, 0);
  tag_clear();
  EXPECT_EQ(fifo_free_room(), FIFO_MASK);
  fifo_shutdown();
  EXPECT_EQ(taken_records().size(), 16u);
}

// A capped solid replayed by a worker: its profiles arrive as complex shapes placed from
// the reading thread, the surface without the cap flag. Placed directly, the header
// goes unchanged to the revolved placement, which makes the caps itself.
TEST_F(Fifo, CappedSolidKeepsItsCaps) {
  // With two processors, type 19 with the flag gives a shape for each of the two profiles and a
  // surface with flag 0. Without the flag, or with type 18, no caps are made. With one processor
  // the flag reaches the surface as 1 and no separate shapes appear.
  const struct {
    int processors, type, cap;
    int caps;          // complex shapes expected
    int surface_flag;  // cap flag the revolved placement sees
  } cases[] = {
      {2, 19, 1, 2, 0}, {2, 19, 0, 0, 0}, {2, 18, 1, 0, 0}, {1, 19, 1, 0, 1},
  };
  Buffer start(6, 1.0f, "ppppp"), end(5, 7.0f, "pppp");
  Points axis(5, 3.0f);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.processors << " " << c.type << " " << c.cap);
    PWRF_CPLXHEAD head = header(4, 9, c.cap);
    const std::vector<Record> placed = band(c.processors, [&] {
      fifo_capture_rev_cplx(&head, c.type, 1, &start.buf, &end.buf, axis.get());
    });
    int shapes = 0, surfaces = 0;
    for (const Record& r : placed) {
      if (r.kind == "complex_shape") {
        ++shapes;
        EXPECT_EQ(r.atom, tile_resolve_atom(4, 9, head.rgb, head.rgb2));
        // A complex shape's values hold its points alone, so they can be compared with a whole
        // profile. Either profile is accepted because workers may finish in any order.
        EXPECT_TRUE(r.values == start.points.data || r.values == end.points.data);
      } else if (r.kind == "rev_cplx") {
        ++surfaces;
        EXPECT_EQ(r.ints[3], c.surface_flag);
      }
    }
    EXPECT_EQ(shapes, c.caps);
    EXPECT_EQ(surfaces, 1);
  }
}

}  // namespace
