// The binning batch: worker threads (or the calling thread) take the root's object list
// node by node and hand each object to its add_me method; the dialog's thread waits for
// them, reporting progress once a second. Workers end when the list is empty or the job
// was killed; the process ends only after all of them have been joined.
#include "ray/binning.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/sync.h"

namespace {

// Objects a binning worker takes from the list at a time.
constexpr int kTakeAtOnce = 32;
// Progress calls of serial binning per look at the clock.
constexpr unsigned kClockStride = 64;
// Locks the cells of the grids are spread over.
constexpr size_t kGridLocks = 64;

// The binning pool of one batch.
struct binning_pool {
  std::atomic<int> active{0};
  mos_link* head = nullptr;  // next node to take, under list_lock
  std::mutex list_lock;
  std::mutex grid_locks[kGridLocks];
};

binning_pool pool;
binning_hooks hooks{nullptr, nullptr};
int thread_count = 0;
std::atomic<int64_t> binned{0};
std::atomic<bool> killed{false};
int64_t start_second = -1;
int64_t last_report = -1;
thread_local int64_t current_order = 0;

// The range of the object this thread is binning, once asked for.
struct binned_range {
  const mos_object* object = nullptr;
  bool known = false;
  double lo[3] = {}, hi[3] = {};
};
thread_local binned_range current_range;

// An empty box, which the object's calc_range widens.
constexpr double kEmptyLo = 1e38, kEmptyHi = -1e38;

// Takes the next nodes of the list, up to kTakeAtOnce of them (their count in `count`);
// null when it is empty or the job was killed.
mos_link* take_nodes(int* count) {
  std::lock_guard<std::mutex> hold(pool.list_lock);
  if (killed) return nullptr;
  mos_link* first = pool.head;
  int n = 0;
  while (pool.head && n < kTakeAtOnce) {
    pool.head = pool.head->next;
    ++n;
  }
  *count = n;
  return first;
}

void bin_object(const mos_link* node) {
  current_order = node->order;
  current_range = binned_range{};
  current_range.object = node->data;
  mos_add_me(node->data);
  current_range = binned_range{};
  current_order = 0;
  ++binned;
}

uint32_t bin_worker(void*) {
  int count = 0;
  while (mos_link* node = take_nodes(&count)) {
    for (int i = 0; i < count; ++i, node = node->next) bin_object(node);
  }
  return 0;
}

[[noreturn]] void end_killed_job() { std::exit(1); }

}  // namespace

void binning_set_hooks(const binning_hooks& h) { hooks = h; }

void binning_set_stage(const char* stage, const char* done_label, const char* total_label) {
  if (hooks.set_stage) hooks.set_stage(stage, done_label, total_label);
}

void binning_set_thread_count(int threads) { thread_count = threads; }

int binning_thread_count() { return thread_count; }

int binning_threaded() { return pool.active.load(); }

std::mutex& lock_of(const void* cell) {
  // Cells are pointer-sized slots: neighbours differ from the third bit up.
  return pool.grid_locks[(reinterpret_cast<uintptr_t>(cell) >> 3) % kGridLocks];
}

void grid_lock(const void* cell) {
  if (pool.active) lock_of(cell).lock();
}

void grid_unlock(const void* cell) {
  if (pool.active) lock_of(cell).unlock();
}

int64_t binning_current_order() { return current_order; }

void binning_object_range(mos_object* object, double lo[3], double hi[3]) {
  const bool current = object == current_range.object;
  if (!current || !current_range.known) {
    for (int k = 0; k < 3; ++k) {
      lo[k] = kEmptyLo;
      hi[k] = kEmptyHi;
    }
    mos_calc_range(object, lo, hi);
    if (!current) return;
    for (int k = 0; k < 3; ++k) {
      current_range.lo[k] = lo[k];
      current_range.hi[k] = hi[k];
    }
    current_range.known = true;
    return;
  }
  for (int k = 0; k < 3; ++k) {
    lo[k] = current_range.lo[k];
    hi[k] = current_range.hi[k];
  }
}

void binning_progress(int64_t total) {
  // Serial binning calls this for every object and cell it places, far more often than
  // once a second: the clock is read on every kClockStride-th of those calls only, and
  // always at the end. The thread that waits for workers calls once a second.
  thread_local unsigned calls = 0;
  if (!pool.active && ++calls % kClockStride != 0 && binned.load() != total) return;
  const int64_t now = plat_time_seconds();
  if (start_second < 0) start_second = now;
  const int64_t done = binned.load();
  if (now == last_report && done != total) return;
  last_report = now;
  const int64_t elapsed = now - start_second;
  const int64_t estimate = done ? total * elapsed / done : elapsed;
  if (hooks.update_progress &&
      !hooks.update_progress((int)total, (int)done, (int)estimate, (int)elapsed)) {
    killed = true;
    // Workers stop taking objects; the waiting thread ends the job once they are joined.
    if (!pool.active) end_killed_job();
  }
}

void run_in_worker_threads(mos_link* list, int64_t total) {
  binned = 0;
  start_second = plat_time_seconds();
  binning_progress(total);
  if (thread_count >= 2) {
    pool.head = list;
    pool.active = 1;
    std::vector<HTHREAD> threads;
    for (int i = 0; i < thread_count; ++i) {
      HTHREAD thread = CreateThread(0, bin_worker, nullptr);
      if (thread) threads.push_back(thread);
    }
    // A machine that starts no worker still bins everything, on this thread.
    if (threads.empty()) bin_worker(nullptr);
    for (HTHREAD thread : threads) {
      while (WaitForSingleObject(thread, 1000) == WAIT_TIMEOUT) binning_progress(total);
      binning_progress(total);
      CloseHandle(thread);
    }
    pool.active = 0;
    pool.head = nullptr;
    if (killed) end_killed_job();
  } else {
    for (mos_link* node = list; node; node = node->next) {
      bin_object(node);
      binning_progress(total);
    }
  }
  binning_progress(total);
}
