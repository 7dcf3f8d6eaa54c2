// Critical sections, thread-local slots, semaphores and events over the C++ standard
// library, threads with a chosen stack size over POSIX threads, and the processor count.
// Slots are numbered from a fixed table, as callers keep the number in globals and expect
// small values.

#include "platform/sync.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <memory>
#include <new>
#include <thread>

void InitializeCriticalSection(CRITICAL_SECTION*) {}

void EnterCriticalSection(CRITICAL_SECTION* cs) { cs->mutex.lock(); }

void LeaveCriticalSection(CRITICAL_SECTION* cs) { cs->mutex.unlock(); }

void DeleteCriticalSection(CRITICAL_SECTION*) {}

namespace {

constexpr uint32_t kSlotCount = 1088;

// Each slot's generation changes on every TlsAlloc and TlsFree and is odd while the slot
// is allocated. A thread's value counts only under the generation it was set in, so a
// slot allocated again reads null in every thread, whatever an earlier owner left there.
std::atomic<uint32_t> slot_generation[kSlotCount];
std::mutex slot_mutex;  // serialises allocation and release

struct SlotValue {
  uint32_t generation = 0;
  void* value = nullptr;
};

// Made on a thread's first TlsSetValue, so threads that never use a slot pay nothing.
thread_local std::unique_ptr<SlotValue[]> thread_values;

bool allocated(uint32_t generation) { return (generation & 1u) != 0; }

}  // namespace

uint32_t TlsAlloc() {
  std::lock_guard<std::mutex> lock(slot_mutex);
  for (uint32_t i = 0; i < kSlotCount; ++i) {
    uint32_t generation = slot_generation[i].load();
    if (!allocated(generation)) {
      slot_generation[i].store(generation + 1);
      return i;
    }
  }
  return TLS_OUT_OF_INDEXES;
}

bool TlsFree(uint32_t index) {
  if (index >= kSlotCount) return false;
  std::lock_guard<std::mutex> lock(slot_mutex);
  uint32_t generation = slot_generation[index].load();
  if (!allocated(generation)) return false;
  slot_generation[index].store(generation + 1);
  return true;
}

void* TlsGetValue(uint32_t index) {
  if (index >= kSlotCount || !thread_values) return nullptr;
  uint32_t generation = slot_generation[index].load(std::memory_order_acquire);
  const SlotValue& slot = thread_values[index];
  return allocated(generation) && slot.generation == generation ? slot.value : nullptr;
}

bool TlsSetValue(uint32_t index, void* value) {
  if (index >= kSlotCount) return false;
  uint32_t generation = slot_generation[index].load(std::memory_order_acquire);
  if (!allocated(generation)) return false;
  if (!thread_values) thread_values = std::make_unique<SlotValue[]>(kSlotCount);
  thread_values[index] = SlotValue{generation, value};
  return true;
}

int plat_process_id() { return int(getpid()); }
int plat_parent_process_id() { return int(getppid()); }

void plat_memory_status(int64_t* total, int64_t* available) {
  const int64_t page = sysconf(_SC_PAGESIZE);
  const int64_t pages = sysconf(_SC_PHYS_PAGES), free_pages = sysconf(_SC_AVPHYS_PAGES);
  *total = page > 0 && pages > 0 ? pages * page : 0;
  *available = page > 0 && free_pages > 0 ? free_pages * page : 0;
}

int64_t plat_time_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int plat_processor_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? int(hardware) : 1;
}

// ---- Semaphores and events ----

namespace {

// Waits on cv until ready() holds or the time-out passes; lock is held on entry and exit.
template <class Ready>
bool wait_until_ready(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                      uint32_t milliseconds, Ready ready) {
  if (milliseconds == INFINITE) {
    cv.wait(lock, ready);
    return true;
  }
  return cv.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
}

}  // namespace

// The count is atomic so that a waiter finding it above 0 takes one without the lock;
// the lock and the condition serve only waiters that must sleep.
struct PlatSemaphore {
  std::mutex mutex;
  std::condition_variable cv;
  std::atomic<long> count;
  long maximum;
  int sleepers = 0;  // waiters blocked on cv (under mutex)
};

namespace {

bool take_one(PlatSemaphore* s) {
  long c = s->count.load(std::memory_order_relaxed);
  while (c > 0) {
    if (s->count.compare_exchange_weak(c, c - 1, std::memory_order_acquire,
                                       std::memory_order_relaxed))
      return true;
  }
  return false;
}

// Rounds a waiter checks the count before it sleeps: a producer handing out work a few
// microseconds apart then wakes nobody (a sleeping waiter costs two system calls).
constexpr int kSpinRounds = 4000;

}  // namespace

void plat_spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

HSEMAPHORE CreateSemaphore(long initial, long maximum) {
  if (maximum < 1 || initial < 0 || initial > maximum) return nullptr;
  PlatSemaphore* s = new (std::nothrow) PlatSemaphore;
  if (!s) return nullptr;
  s->count.store(initial);
  s->maximum = maximum;
  return s;
}

bool ReleaseSemaphore(HSEMAPHORE s, long count, long* previous) {
  if (!s || count < 1) return false;
  // Waiters are woken with the lock held: one that wakes may close the semaphore, which
  // must not happen while this call still touches it.
  std::lock_guard<std::mutex> lock(s->mutex);
  long c = s->count.load(std::memory_order_relaxed);
  do {
    if (count > s->maximum - c) return false;
  } while (!s->count.compare_exchange_weak(c, c + count, std::memory_order_release,
                                           std::memory_order_relaxed));
  if (previous) *previous = c;
  if (s->sleepers == 0) return true;
  if (count == 1)
    s->cv.notify_one();
  else
    s->cv.notify_all();
  return true;
}

uint32_t WaitForSingleObject(HSEMAPHORE s, uint32_t milliseconds) {
  if (!s) return WAIT_FAILED;
  if (take_one(s)) return WAIT_OBJECT_0;
  if (milliseconds != 0) {
    for (int i = 0; i < kSpinRounds; ++i) {
      if (s->count.load(std::memory_order_relaxed) > 0 && take_one(s)) return WAIT_OBJECT_0;
      plat_spin_pause();
    }
  }
  std::unique_lock<std::mutex> lock(s->mutex);
  ++s->sleepers;
  const bool taken = wait_until_ready(s->cv, lock, milliseconds, [s] { return take_one(s); });
  --s->sleepers;
  return taken ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

bool CloseHandle(HSEMAPHORE s) {
  if (!s) return false;
  delete s;
  return true;
}

struct PlatEvent {
  std::mutex mutex;
  std::condition_variable cv;
  bool set;
};

HEVENT CreateEvent(bool initially_set) {
  PlatEvent* e = new (std::nothrow) PlatEvent;
  if (!e) return nullptr;
  e->set = initially_set;
  return e;
}

bool SetEvent(HEVENT e) {
  if (!e) return false;
  std::lock_guard<std::mutex> lock(e->mutex);  // see ReleaseSemaphore
  e->set = true;
  e->cv.notify_all();
  return true;
}

bool ResetEvent(HEVENT e) {
  if (!e) return false;
  std::lock_guard<std::mutex> lock(e->mutex);
  e->set = false;
  return true;
}

uint32_t WaitForSingleObject(HEVENT e, uint32_t milliseconds) {
  if (!e) return WAIT_FAILED;
  std::unique_lock<std::mutex> lock(e->mutex);
  return wait_until_ready(e->cv, lock, milliseconds, [e] { return e->set; }) ? WAIT_OBJECT_0
                                                                              : WAIT_TIMEOUT;
}

bool CloseHandle(HEVENT e) {
  if (!e) return false;
  delete e;
  return true;
}

// ---- Threads ----

namespace {

std::atomic<PLAT_THREAD_CREATE_HOOK> thread_create_hook{nullptr};

// What the thread and its handle share; whichever lets go last frees it.
struct ThreadShared {
  PLAT_THREAD_PROC proc;
  void* argument;
  std::mutex mutex;
  std::condition_variable cv;
  bool ended = false;
};

void* thread_start(void* raw) {
  auto* handed = static_cast<std::shared_ptr<ThreadShared>*>(raw);
  std::shared_ptr<ThreadShared> shared = std::move(*handed);
  delete handed;
  shared->proc(shared->argument);
  std::lock_guard<std::mutex> lock(shared->mutex);
  shared->ended = true;
  shared->cv.notify_all();
  return nullptr;
}

// The stack size pthreads accepts: at least its minimum, whole pages.
size_t usable_stack_size(size_t wanted) {
  size_t size = wanted < (size_t)PTHREAD_STACK_MIN ? (size_t)PTHREAD_STACK_MIN : wanted;
  long page = sysconf(_SC_PAGESIZE);
  if (page > 0) size = (size + (size_t)page - 1) / (size_t)page * (size_t)page;
  return size;
}

}  // namespace

struct PlatThread {
  pthread_t id;
  std::shared_ptr<ThreadShared> shared;
  bool joined = false;
};

void plat_set_thread_create_hook(PLAT_THREAD_CREATE_HOOK hook) { thread_create_hook = hook; }

HTHREAD CreateThread(size_t stack_size, PLAT_THREAD_PROC proc, void* argument) {
  if (!proc) return nullptr;
  if (PLAT_THREAD_CREATE_HOOK hook = thread_create_hook.load(); hook && !hook()) return nullptr;
  std::unique_ptr<PlatThread> thread(new (std::nothrow) PlatThread);
  if (!thread) return nullptr;
  try {
    thread->shared = std::make_shared<ThreadShared>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  thread->shared->proc = proc;
  thread->shared->argument = argument;
  auto* handed = new (std::nothrow) std::shared_ptr<ThreadShared>(thread->shared);
  if (!handed) return nullptr;

  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) {
    delete handed;
    return nullptr;
  }
  int status = 0;
  if (stack_size > 0) status = pthread_attr_setstacksize(&attr, usable_stack_size(stack_size));
  if (status == 0) status = pthread_create(&thread->id, &attr, thread_start, handed);
  pthread_attr_destroy(&attr);
  if (status != 0) {
    delete handed;
    return nullptr;
  }
  return thread.release();
}

uint32_t WaitForSingleObject(HTHREAD thread, uint32_t milliseconds) {
  if (!thread) return WAIT_FAILED;
  if (thread->joined) return WAIT_OBJECT_0;
  ThreadShared& shared = *thread->shared;
  {
    std::unique_lock<std::mutex> lock(shared.mutex);
    if (!wait_until_ready(shared.cv, lock, milliseconds, [&shared] { return shared.ended; }))
      return WAIT_TIMEOUT;
  }
  // The thread is past its procedure; joining also waits for its last steps (thread-local
  // destructors), so nothing of it runs once the wait reports it ended.
  if (pthread_join(thread->id, nullptr) != 0) return WAIT_FAILED;
  thread->joined = true;
  return WAIT_OBJECT_0;
}

bool CloseHandle(HTHREAD thread) {
  if (!thread) return false;
  if (!thread->joined) pthread_detach(thread->id);
  delete thread;
  return true;
}
