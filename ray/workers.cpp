// The line pool: the workers of an image's batches (a row traced, or antialiased), made
// at the image's first batch and kept until the image ends, woken for each batch and
// waited for by the calling thread, which reports progress once a second while it waits.
// Indexes are handed out one at a time in increasing order; each worker writes only the
// pixels it was handed, so a row's result does not depend on which worker traced which
// pixel. The tracing gate lets a kill stop a batch part-way.
#include "ray/workers.h"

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
  std::atomic<int> next{0};  // the next index to hand out
  int row = 0;
  uint32_t* line = nullptr;  // the traced colours (tracing batches)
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

// The next index of the batch, while the gate is open.
bool next_index(int* index) {
  if (gate_closed.load()) return false;
  const int i = line_workers.next.fetch_add(1);
  if (i > line_workers.last) return false;
  *index = i;
  return true;
}

// The pen-coded output is the only reader of patter_x; it runs with threads off, so the
// workers leave the shared column alone.
void work_on(batch_kind kind, int index) {
  if (kind == batch_kind::trace) {
    count_traced_sample();
    trace_pixel_sample(&line_workers.line[index - line_workers.first], double(index), double(line_workers.row));
  } else {
    antialias_compare_neighbours(index);
  }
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
      int index;
      while (next_index(&index)) work_on(kind, index);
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
bool run_batch(batch_kind kind, int first, int last, int row, uint32_t* line, int y0, int y1) {
  const int threads = ray_worker_threads(ray_opt.opt_thread_tracing);
  if (threads < 2 || !have_workers(threads)) return false;
  const int64_t done = int64_t(row) - y0 + 1, total = int64_t(y1) - y0 + 1;
  std::unique_lock<std::mutex> hold(line_workers.lock);
  line_workers.kind = kind;
  line_workers.first = first;
  line_workers.last = last;
  line_workers.next.store(first);
  line_workers.row = row;
  line_workers.line = line;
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
  if (run_batch(batch_kind::trace, x0, x1, row, line, y0, y1)) return;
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

void antialias_row(int row, int width, int y0, int y1) {
  if (run_batch(batch_kind::antialias, 0, width - 1, row, nullptr, y0, y1)) return;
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
