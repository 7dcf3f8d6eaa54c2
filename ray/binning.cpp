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

// The binning pool of one batch.
struct binning_pool {
  std::atomic<int> active{0};
  mos_link* head = nullptr;  // next node to take, under list_lock
  std::mutex list_lock;
  std::mutex grid_lock;
};

binning_pool pool;
binning_hooks hooks{nullptr, nullptr};
int thread_count = 0;
std::atomic<int64_t> binned{0};
std::atomic<bool> killed{false};
int64_t start_second = -1;
int64_t last_report = -1;
thread_local int64_t current_order = 0;

// Takes the next node of the list; null when it is empty or the job was killed.
mos_link* take_node() {
  std::lock_guard<std::mutex> hold(pool.list_lock);
  if (killed) return nullptr;
  mos_link* node = pool.head;
  if (node) pool.head = node->next;
  return node;
}

void bin_object(const mos_link* node) {
  current_order = node->order;
  mos_add_me(node->data);
  current_order = 0;
  ++binned;
}

uint32_t bin_worker(void*) {
  while (mos_link* node = take_node()) bin_object(node);
  return 0;
}

[[noreturn]] void end_killed_job() { std::exit(1); }

}  // namespace

void binning_set_hooks(const binning_hooks& h) { hooks = h; }

void binning_set_stage(const char* stage, const char* done_label, const char* total_label) {
  if (hooks.set_stage) hooks.set_stage(stage, done_label, total_label);
}

void binning_set_thread_count(int threads) { thread_count = threads; }

int binning_threaded() { return pool.active.load(); }

void grid_lock() {
  if (pool.active) pool.grid_lock.lock();
}

void grid_unlock() {
  if (pool.active) pool.grid_lock.unlock();
}

int64_t binning_current_order() { return current_order; }

void binning_progress(int64_t total) {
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
