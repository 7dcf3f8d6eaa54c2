// Locks, per-thread slots, semaphores, events and threads over the C++ standard library
// and POSIX threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

// A re-entrant lock: the thread that holds it may enter it again.
struct CRITICAL_SECTION {
  std::recursive_mutex mutex;
};
void InitializeCriticalSection(CRITICAL_SECTION* cs);  // no-op beyond construction
void EnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);

// Holds a critical section for a scope.
class CriticalSectionGuard {
 public:
  explicit CriticalSectionGuard(CRITICAL_SECTION* cs) : cs_(cs) { EnterCriticalSection(cs_); }
  ~CriticalSectionGuard() { LeaveCriticalSection(cs_); }
  CriticalSectionGuard(const CriticalSectionGuard&) = delete;
  CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

 private:
  CRITICAL_SECTION* cs_;
};

// Thread-local slots: each slot holds one pointer per thread, null until set.
constexpr uint32_t TLS_OUT_OF_INDEXES = 0xFFFFFFFFu;
uint32_t TlsAlloc();                      // TLS_OUT_OF_INDEXES when none is left
bool TlsFree(uint32_t index);
void* TlsGetValue(uint32_t index);
bool TlsSetValue(uint32_t index, void* value);

// One round of a busy wait: tells the processor the thread is spinning.
void plat_spin_pause();

// Number of processors the process may run on (at least 1).
int plat_processor_count();
// The calling process's id.
int plat_process_id();
// The id of the process that started it (while that one lives; else whoever adopted it).
int plat_parent_process_id();
// Wall-clock time in whole seconds since 1970-01-01 UTC.
int64_t plat_time_seconds();
// Physical memory of the machine and the part of it that is free now, in bytes (0 when
// the system does not say).
void plat_memory_status(int64_t* total, int64_t* available);

// ---- Waits ----
// Results of the WaitForSingleObject forms below; a time-out in milliseconds, or INFINITE.
constexpr uint32_t INFINITE = 0xFFFFFFFFu;
constexpr uint32_t WAIT_OBJECT_0 = 0;
constexpr uint32_t WAIT_TIMEOUT = 0x102;
constexpr uint32_t WAIT_FAILED = 0xFFFFFFFFu;

// A counting semaphore: a wait takes one count, sleeping while the count is 0.
struct PlatSemaphore;
typedef PlatSemaphore* HSEMAPHORE;  // null is the invalid handle
// Null when initial is negative or above maximum, maximum is below 1, or memory is short.
HSEMAPHORE CreateSemaphore(long initial, long maximum);
// Adds count (at least 1) and wakes that many waiters; *previous (may be null) gets the
// count before. False, and nothing added, when the maximum would be passed.
bool ReleaseSemaphore(HSEMAPHORE semaphore, long count, long* previous);
uint32_t WaitForSingleObject(HSEMAPHORE semaphore, uint32_t milliseconds);
bool CloseHandle(HSEMAPHORE semaphore);  // no thread may still wait on it

// A manual-reset event: once set it stays set, releasing every waiter, until reset.
struct PlatEvent;
typedef PlatEvent* HEVENT;
HEVENT CreateEvent(bool initially_set);  // null when memory is short
bool SetEvent(HEVENT event);
bool ResetEvent(HEVENT event);
uint32_t WaitForSingleObject(HEVENT event, uint32_t milliseconds);
bool CloseHandle(HEVENT event);  // no thread may still wait on it

// A thread running proc(argument) on a stack of the given size in bytes (rounded up to
// what the system accepts; 0 takes the system's default).
struct PlatThread;
typedef PlatThread* HTHREAD;
typedef uint32_t (*PLAT_THREAD_PROC)(void* argument);
// Null when the thread could not be started; nothing runs then.
HTHREAD CreateThread(size_t stack_size, PLAT_THREAD_PROC proc, void* argument);
// WAIT_OBJECT_0 once the thread has ended.
uint32_t WaitForSingleObject(HTHREAD thread, uint32_t milliseconds);
// Releases the handle; a thread still running goes on and cleans up after itself.
bool CloseHandle(HTHREAD thread);
// Tests: a hook asked before each CreateThread; false makes that creation fail. Null
// removes it.
typedef bool (*PLAT_THREAD_CREATE_HOOK)();
void plat_set_thread_create_hook(PLAT_THREAD_CREATE_HOOK hook);
