// Global and local memory blocks: one table of blocks for the process, named by handle.
// A fixed block's handle is its address; a movable block's is an odd token no address can
// equal. Blocks are allocated with some room to spare (a granule), which is where a block
// that may not move can still grow.

#include "platform/global_memory.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace {

constexpr size_t kGranule = 16;  // blocks take whole granules; the rest is room to grow

struct Block {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;      // asked for
  size_t capacity = 0;  // allocated
  bool movable = false;
  unsigned locks = 0;
};

struct Blocks {
  std::mutex lock;
  std::map<uintptr_t, Block> by_handle;
  uintptr_t next_token = 1;
};

Blocks& blocks() {
  static Blocks b;
  return b;
}

size_t capacity_for(size_t bytes) {
  if (bytes > SIZE_MAX - kGranule) return 0;
  return (bytes / kGranule + 1) * kGranule;
}

// Zeroed storage of a capacity; null when there is no room.
std::unique_ptr<uint8_t[]> storage(size_t capacity) {
  if (!capacity) return nullptr;
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[capacity]());
}

Block* find(Blocks& b, HGLOBAL handle) {
  auto at = b.by_handle.find(reinterpret_cast<uintptr_t>(handle));
  return at == b.by_handle.end() ? nullptr : &at->second;
}

}  // namespace

HGLOBAL GlobalAlloc(uint32_t flags, size_t bytes) {
  Block block;
  block.capacity = capacity_for(bytes);
  block.data = storage(block.capacity);
  if (!block.data) return nullptr;
  block.size = bytes;
  block.movable = flags & GMEM_MOVEABLE;
  Blocks& b = blocks();
  std::lock_guard<std::mutex> hold(b.lock);
  uintptr_t handle = reinterpret_cast<uintptr_t>(block.data.get());
  if (block.movable) handle = (b.next_token++ << 4) | 1;  // odd: never an address of ours
  b.by_handle.emplace(handle, std::move(block));
  return reinterpret_cast<HGLOBAL>(handle);
}

void* GlobalLock(HGLOBAL handle) {
  Blocks& b = blocks();
  std::lock_guard<std::mutex> hold(b.lock);
  Block* block = find(b, handle);
  if (!block) return nullptr;
  if (block->movable) ++block->locks;
  return block->data.get();
}

int GlobalUnlock(HGLOBAL handle) {
  Blocks& b = blocks();
  std::lock_guard<std::mutex> hold(b.lock);
  Block* block = find(b, handle);
  if (!block || !block->locks) return 0;
  return --block->locks > 0;
}

size_t GlobalSize(HGLOBAL handle) {
  Blocks& b = blocks();
  std::lock_guard<std::mutex> hold(b.lock);
  Block* block = find(b, handle);
  return block ? block->size : 0;
}

HGLOBAL GlobalReAlloc(HGLOBAL handle, size_t bytes, uint32_t flags) {
  Blocks& b = blocks();
  std::lock_guard<std::mutex> hold(b.lock);
  Block* block = find(b, handle);
  if (!block) return nullptr;
  if (bytes < block->capacity) {
    // In place: what the block grows by is cleared of what it held before it shrank.
    if (bytes > block->size) std::memset(block->data.get() + block->size, 0, bytes - block->size);
    block->size = bytes;
    return handle;
  }
  const bool may_move = block->movable ? block->locks == 0 : (flags & GMEM_MOVEABLE) != 0;
  if (!may_move) return nullptr;
  const size_t capacity = capacity_for(bytes);
  std::unique_ptr<uint8_t[]> data = storage(capacity);
  if (!data) return nullptr;
  std::memcpy(data.get(), block->data.get(), block->size);
  block->data = std::move(data);
  block->capacity = capacity;
  block->size = bytes;
  if (block->movable) return handle;
  // A fixed block is named by its address, which has changed.
  Block moved = std::move(*block);
  b.by_handle.erase(reinterpret_cast<uintptr_t>(handle));
  const uintptr_t now = reinterpret_cast<uintptr_t>(moved.data.get());
  b.by_handle.emplace(now, std::move(moved));
  return reinterpret_cast<HGLOBAL>(now);
}

HGLOBAL GlobalFree(HGLOBAL handle) {
  Blocks& b = blocks();
  std::unique_ptr<uint8_t[]> gone;  // released after the table's lock
  std::lock_guard<std::mutex> hold(b.lock);
  auto at = b.by_handle.find(reinterpret_cast<uintptr_t>(handle));
  if (at == b.by_handle.end()) return handle;
  gone = std::move(at->second.data);
  b.by_handle.erase(at);
  return nullptr;
}

// The local blocks' flags have the global ones' values.
HLOCAL LocalAlloc(uint32_t flags, size_t bytes) { return GlobalAlloc(flags, bytes); }
void* LocalLock(HLOCAL block) { return GlobalLock(block); }
int LocalUnlock(HLOCAL block) { return GlobalUnlock(block); }
size_t LocalSize(HLOCAL block) { return GlobalSize(block); }
HLOCAL LocalReAlloc(HLOCAL block, size_t bytes, uint32_t flags) {
  return GlobalReAlloc(block, bytes, flags);
}
HLOCAL LocalFree(HLOCAL block) { return GlobalFree(block); }
