// Locks and per-thread slots over the C++ standard library.
#pragma once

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

// Number of processors the process may run on (at least 1).
int plat_processor_count();
