// Worker threads of the image loop: the pixels of one row are traced, or antialiased, by a
// batch of the image's workers, all of them done before the row goes on; on one processor,
// or with threaded tracing off, the same work runs in order on the calling thread. A kill
// stops the batch through the tracing gate, so that the rows finished so far can be
// written while no worker still fills a line.
#pragma once

#include <cstdint>

// The number of workers a batch of one kind of work gets: processors x -T (truncated,
// held to RAY_MOST_WORKERS) when `enabled` (the switch of that kind of work) is set and the
// machine has two processors or more; otherwise 0, and the work runs on the calling thread.
int ray_worker_threads(int enabled);
constexpr int RAY_MOST_WORKERS = 1024;

// Fills line[0 .. x1 - x0] with the packed colours of columns x0..x1 of `row`
// (trace_pixel_sample); y0 and y1 are the image's first and last row, for the progress.
void trace_row(uint32_t* line, int row, int x0, int x1, int y0, int y1);
// The rows a tracing batch takes at once (trace_rows): 1 when the rows are traced on the
// calling thread, else enough rows of `width` pixels that waiting for the batch's last
// pixels costs the workers little.
int trace_band_rows(int width);
// trace_row for `rows` rows from `row` on, into `lines` (row after row, x1 - x0 + 1 colours
// each), as one batch of the workers; on the calling thread (which then sets patter_y)
// only rows = 1 is asked for.
void trace_rows(uint32_t* lines, int row, int rows, int x0, int x1, int y0, int y1);
// Runs antialias_compare_neighbours for every index 0 .. width - 1 of the current row.
void antialias_row(int row, int width, int y0, int y1);
// Ends the workers the batches started (they wait between batches); the image loop calls
// it when an image begins and when it ends.
void ray_workers_release();

// The shading state of the calling thread: a worker's own record while it runs, else the
// one record of the calling thread's serial work.
// The roots of the torus quartic for the last ray a thread tested against a torus.
struct torus_root_cache {
  const void* object;  // the torus, nullptr while empty
  uint64_t generation;  // the torus construction count when filled
  double start[3];      // the ray in the torus's scaled local frame
  double direction[3];
  double roots[4];  // real roots, ascending
  int count;
};
struct ray_shading_state {
  int inside_flag;  // 1 while the ray runs inside a refracting object
  int trace_depth;  // secondary rays open on the current path
  torus_root_cache torus_cache;
};
ray_shading_state* ray_thread_shading_state();

// ---- The tracing gate ----------------------------------------------------------------
// Every pixel that is traced or antialiased passes the gate: a worker for its whole batch,
// the serial loops pixel by pixel.
// Opens the gate (at the start of an image).
void tracing_gate_open();
// Closes the gate: no pixel starts any more. Then waits up to `wait_ms` for the pixels
// under way to end; 1 when none is left, 0 when the time ran out.
int tracing_gate_close(int wait_ms);
// 1 once the gate is closed.
int tracing_gate_closed();
