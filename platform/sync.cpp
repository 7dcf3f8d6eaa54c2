// Critical sections and thread-local slots over the C++ standard library, and the
// processor count. Slots are numbered from a fixed table, as callers keep the number in
// globals and expect small values.

#include "platform/sync.h"

#include <sched.h>

#include <atomic>
#include <memory>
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
