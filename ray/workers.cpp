// The line pool: the workers of an image's batches (a row traced, or antialiased), made
// at the image's first batch and kept until the image ends, woken for each batch and
// waited for by the calling thread, which reports progress once a second while it waits.
// Indexes are handed out one at a time in increasing order; each worker writes only the
// pixels it was handed, so a row's result does not depend on which worker traced which
// pixel. The tracing gate lets a kill stop a batch part-way.
#include "ray/workers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pen/pen.h"
#include "platform/sync.h"
#include "ray/image.h"
#include "ray/options.h"

namespace {

// How long the calling thread waits for its workers between two progress reports.
constexpr auto kWaitStep = std::chrono::milliseconds(1000);
// Indexes a worker takes at a time: pixels of a tracing batch, pixels of an antialiasing
// batch (fewer, since the few that are re-sampled cost nine samples each).
constexpr int kTraceRun = 16;
constexpr int kAntialiasRun = 4;
// A tracing batch holds this many pixels, in whole rows, but at most kMostBandRows rows:
// a kill loses the rows of the band under way, which go into the image only once the
// whole band is traced.
constexpr int kBandPixels = 16384;
constexpr int kMostBandRows = 16;

// A worker's own record: its thread and its shading state.
struct worker_block {
  HTHREAD handle = nullptr;
  uint64_t seen = 0;  // the last batch generation the worker took part in
  ray_shading_state shading{};
};

// What a worker does with each index it is handed.
enum class batch_kind { trace, antialias };

// The line pool. Its workers wait for the next batch (a new generation) or the end of
// the image; the batch is done when every worker has run out of indexes.
struct line_pool {
  std::mutex lock;
  std::condition_variable batch_ready;  // generation or stopping changed
  std::condition_variable batch_done;   // remaining reached 0
  uint64_t generation = 0;
  bool stopping = false;
  int remaining = 0;  // workers still at the current batch
  batch_kind kind = batch_kind::trace;
  int first = 0;  // first and last index of the batch
  int last = -1;
  int run = 1;  // indexes handed out at a time
  std::atomic<int> next{0};  // the next index to hand out
  int row = 0;   // the batch's (first) row
  int width = 0;  // pixels a row (tracing batches: index - first is the row's pixel i)
  int x0 = 0;     // the column of a row's first pixel
  uint32_t* line = nullptr;  // the traced colours (tracing batches), row after row
  std::vector<std::unique_ptr<worker_block>> blocks;
};

// Never destroyed: workers of a process that ends part-way through an image may still
// be waiting on it.
line_pool& line_workers = *new line_pool;
thread_local worker_block* own_block = nullptr;
// The shading state of work that runs on its caller's thread.
thread_local ray_shading_state serial_state{};

// The tracing gate: `busy` counts the tracers inside. A tracer counts itself in first and
// then looks at `closed`; the closer sets `closed` first and then waits for `busy`: one
// of the two always sees the other (both sequentially consistent).
std::atomic<bool> gate_closed{false};
std::atomic<int> gate_busy{0};

bool gate_enter() {
  gate_busy.fetch_add(1);
  if (!gate_closed.load()) return true;
  gate_busy.fetch_sub(1);
  return false;
}

void gate_leave() { gate_busy.fetch_sub(1); }

// The next run of the batch's indexes, [*from, *to), while the gate is open.
bool next_run(int* from, int* to) {
  if (gate_closed.load()) return false;
  const int i = line_workers.next.fetch_add(line_workers.run);
  if (i > line_workers.last) return false;
  *from = i;
  *to = std::min(i + line_workers.run, line_workers.last + 1);
  return true;
}

// The pen-coded output is the only reader of patter_x; it runs with threads off, so the
// workers leave the shared column alone. Returns the samples traced.
int work_on(batch_kind kind, int from, int to) {
  if (kind == batch_kind::antialias) {
    for (int index = from; index < to; ++index) antialias_compare_neighbours(index);
    return 0;
  }
  for (int index = from; index < to; ++index) {
    const int pixel = index - line_workers.first;
    const int row = line_workers.row + pixel / line_workers.width;
    trace_pixel_sample(&line_workers.line[pixel], double(line_workers.x0 + pixel % line_workers.width), double(row));
  }
  return to - from;
}

uint32_t worker(void* argument) {
  own_block = static_cast<worker_block*>(argument);
  uint64_t& seen = own_block->seen;
  for (;;) {
    batch_kind kind;
    {
      std::unique_lock<std::mutex> hold(line_workers.lock);
      line_workers.batch_ready.wait(hold, [&] { return line_workers.stopping || line_workers.generation != seen; });
      if (line_workers.stopping) break;
      seen = line_workers.generation;
      kind = line_workers.kind;
    }
    if (gate_enter()) {
      int from, to;
      int64_t traced = 0;
      while (next_run(&from, &to)) traced += work_on(kind, from, to);
      if (traced) count_traced_samples(traced);
      gate_leave();
    }
    std::lock_guard<std::mutex> hold(line_workers.lock);
    if (--line_workers.remaining == 0) line_workers.batch_done.notify_all();
  }
  own_block = nullptr;
  return 0;
}

// Starts the image's workers when it has none; false when none could be started.
bool have_workers(int threads) {
  if (!line_workers.blocks.empty()) return true;
  for (int i = 0; i < threads; ++i) {
    auto block = std::make_unique<worker_block>();
    block->seen = line_workers.generation;  // no batch runs while workers are made
    block->handle = CreateThread(0, worker, block.get());
    if (block->handle) line_workers.blocks.push_back(std::move(block));
  }
  return !line_workers.blocks.empty();
}

// Runs one batch on workers; false when it cannot (threads off, one processor, or no
// worker could be started), and the caller does the work itself.
// The batch's indexes are first..last; a tracing batch's are the pixels of its rows from
// `row` on, `width` a row from column x0.
struct batch {
  batch_kind kind;
  int first, last;
  int row;
  int width, x0;
  uint32_t* line;
};

bool run_batch(const batch& b, int y0, int y1) {
  const int threads = ray_worker_threads(ray_opt.opt_thread_tracing);
  if (threads < 2 || !have_workers(threads)) return false;
  const int row = b.row;
  const int64_t done = int64_t(row) - y0 + 1, total = int64_t(y1) - y0 + 1;
  std::unique_lock<std::mutex> hold(line_workers.lock);
  line_workers.kind = b.kind;
  line_workers.first = b.first;
  line_workers.last = b.last;
  line_workers.run = b.kind == batch_kind::trace ? kTraceRun : kAntialiasRun;
  line_workers.next.store(b.first);
  line_workers.row = row;
  line_workers.width = b.width;
  line_workers.x0 = b.x0;
  line_workers.line = b.line;
  line_workers.remaining = int(line_workers.blocks.size());
  ++line_workers.generation;
  line_workers.batch_ready.notify_all();
  while (!line_workers.batch_done.wait_for(hold, kWaitStep, [] { return line_workers.remaining == 0; })) {
    hold.unlock();
    row_progress(row, y1, done, total);
    hold.lock();
  }
  line_workers.line = nullptr;
  hold.unlock();
  row_progress(row, y1, done, total);
  return true;
}

// A row traced on the calling thread, pixel by pixel, reporting progress as it goes.
void trace_serial_row(uint32_t* line, int row, int x0, int x1, int y0, int y1) {
  const int64_t done = int64_t(row) - y0 + 1, total = int64_t(y1) - y0 + 1;
  for (int x = x0; x <= x1; ++x) {
    if (!gate_enter()) return;
    patter_x = x;
    count_traced_sample();
    trace_pixel_sample(&line[x - x0], double(x), double(row));
    gate_leave();
    row_progress(row, y1, done, total);
  }
}

}  // namespace

void ray_workers_release() {
  {
    std::lock_guard<std::mutex> hold(line_workers.lock);
    if (line_workers.blocks.empty()) return;
    line_workers.stopping = true;
  }
  line_workers.batch_ready.notify_all();
  for (auto& block : line_workers.blocks) {
    WaitForSingleObject(block->handle, INFINITE);
    CloseHandle(block->handle);
  }
  std::lock_guard<std::mutex> hold(line_workers.lock);
  line_workers.blocks.clear();
  line_workers.stopping = false;
}

int ray_worker_threads(int enabled) {
  const int processors = plat_processor_count();
  if (!enabled || processors < 2) return 0;
  const double wanted = double(processors) * ray_opt.opt_threads_factor;
  if (!(wanted >= 0.0)) return 0;
  return wanted >= double(RAY_MOST_WORKERS) ? RAY_MOST_WORKERS : int(wanted);
}

void trace_row(uint32_t* line, int row, int x0, int x1, int y0, int y1) {
  trace_rows(line, row, 1, x0, x1, y0, y1);
}

int trace_band_rows(int width) {
  if (ray_worker_threads(ray_opt.opt_thread_tracing) < 2 || width <= 0) return 1;
  return std::max(1, std::min(kMostBandRows, kBandPixels / width));
}

void trace_rows(uint32_t* lines, int row, int rows, int x0, int x1, int y0, int y1) {
  const int width = x1 - x0 + 1;
  if (run_batch({batch_kind::trace, 0, rows * width - 1, row, width, x0, lines}, y0, y1)) return;
  // On this thread, row after row.
  for (int r = 0; r < rows; ++r) {
    patter_y = row + r;
    trace_serial_row(lines + size_t(r) * width, row + r, x0, x1, y0, y1);
  }
}

void antialias_row(int row, int width, int y0, int y1) {
  if (run_batch({batch_kind::antialias, 0, width - 1, row, width, 0, nullptr}, y0, y1)) return;
  for (int i = 0; i < width; ++i) {
    if (!gate_enter()) return;
    antialias_compare_neighbours(i);
    gate_leave();
  }
}

ray_shading_state* ray_thread_shading_state() {
  return own_block ? &own_block->shading : &serial_state;
}

void tracing_gate_open() { gate_closed.store(false); }

int tracing_gate_close(int wait_ms) {
  gate_closed.store(true);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (gate_busy.load() != 0) {
    if (std::chrono::steady_clock::now() >= give_up) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 1;
}

int tracing_gate_closed() { return gate_closed.load() ? 1 : 0; }
