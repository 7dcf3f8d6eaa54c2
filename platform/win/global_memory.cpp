// Movable memory blocks: a table from handle numbers to owned byte vectors with their
// lock counts. Handles are serial numbers, never addresses, so a freed handle is never
// mistaken for a live block of another kind.
#include "platform/win/global_memory.h"

#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

// Handle numbers start far from window handles and GDI handles, so that a handle of one
// kind passed as another is no block.
constexpr uintptr_t kFirstGlobalHandle = 0x20000000;

struct Block {
  std::vector<uint8_t> bytes;
  unsigned locks = 0;
};

struct BlockTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, Block> blocks;
  uintptr_t next = kFirstGlobalHandle;
};

BlockTable& table() {
  static BlockTable t;
  return t;
}

Block* find_block(HGLOBAL handle) {
  auto at = table().blocks.find(reinterpret_cast<uintptr_t>(handle));
  return at == table().blocks.end() ? nullptr : &at->second;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT, size_t bytes) {
  Block block;
  try {
    // A vector's bytes start zeroed, so every block is as GMEM_ZEROINIT makes it.
    block.bytes.resize(bytes);
  } catch (const std::bad_alloc&) {
    return nullptr;
  } catch (const std::length_error&) {
    return nullptr;
  }
  BlockTable& t = table();
  std::lock_guard<std::mutex> hold(t.lock);
  const uintptr_t handle = t.next++;
  t.blocks.emplace(handle, std::move(block));
  return reinterpret_cast<HGLOBAL>(handle);
}

void* GlobalLock(HGLOBAL handle) {
  std::lock_guard<std::mutex> hold(table().lock);
  Block* b = find_block(handle);
  if (!b) return nullptr;
  ++b->locks;
  // A block of 0 bytes still has an address of its own.
  if (b->bytes.empty()) b->bytes.reserve(1);
  return b->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL handle) {
  std::lock_guard<std::mutex> hold(table().lock);
  Block* b = find_block(handle);
  if (!b || b->locks == 0) return 0;
  --b->locks;
  return b->locks > 0 ? 1 : 0;
}

size_t GlobalSize(HGLOBAL handle) {
  std::lock_guard<std::mutex> hold(table().lock);
  Block* b = find_block(handle);
  return b ? b->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
  std::lock_guard<std::mutex> hold(table().lock);
  return table().blocks.erase(reinterpret_cast<uintptr_t>(handle)) ? nullptr : handle;
}
