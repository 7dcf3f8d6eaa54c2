// Tracked allocation: every block from rqx_ckmalloc and its kin is kept in a list with
// the source file and line that asked for it, so a debug run can trace what is live.
// The list is shared by all threads and guarded by one lock.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "rqx/rqx_module.h"

namespace {

struct Node {
  size_t size;
  void* block;
  char file[80];
  int line;
  Node* next;
  Node* prev;
};

std::mutex list_mutex;
Node* first = nullptr;
// Live blocks by address, so freeing one costs no walk through the list.
std::unordered_map<void*, Node*> by_address;
long live_blocks = 0;
long long live_bytes = 0;

bool tracing() { return (rqx_debug_level() & 0x10) != 0; }

void trace(void* block, size_t size, char kind) {
  if (!tracing()) return;
  std::fprintf(stderr, "%" PRIxPTR " (%zu bytes) %c -- totals (# %ld, %lld bytes)\n",
               reinterpret_cast<uintptr_t>(block), size, kind, live_blocks, live_bytes);
}

// With the lock held.
void add_node(void* block, size_t size, const char* file, int line) {
  Node* n = static_cast<Node*>(std::malloc(sizeof(Node)));
  if (!n) return;
  n->size = size;
  n->block = block;
  std::snprintf(n->file, sizeof n->file, "%s", file ? file : "");
  n->line = line;
  // New nodes go right after the first one, so the head stays the oldest block.
  if (!first) {
    n->next = n->prev = nullptr;
    first = n;
  } else {
    n->prev = first;
    n->next = first->next;
    if (first->next) first->next->prev = n;
    first->next = n;
  }
  if (block) by_address[block] = n;
  ++live_blocks;
  live_bytes += static_cast<long long>(size);
}

// With the lock held. Returns the node's size, or -1 when the block is not listed.
long long remove_node(void* block) {
  Node* n = nullptr;
  if (block) {
    auto it = by_address.find(block);
    if (it == by_address.end()) return -1;
    n = it->second;
    by_address.erase(it);
  } else {
    // Failed allocations are listed too, all under the null address.
    for (n = first; n && n->block; n = n->next) {
    }
    if (!n) return -1;
  }
  if (n->prev) n->prev->next = n->next; else first = n->next;
  if (n->next) n->next->prev = n->prev;
  long long size = static_cast<long long>(n->size);
  --live_blocks;
  live_bytes -= size;
  std::free(n);
  return size;
}

}  // namespace

void RQX_add_to_list(void* block, size_t size, const char* source_file, int line) {
  std::lock_guard<std::mutex> hold(list_mutex);
  add_node(block, size, source_file, line);
}

size_t RQX_del_from_list(void* block) {
  std::lock_guard<std::mutex> hold(list_mutex);
  long long size = remove_node(block);
  return size < 0 ? 0 : static_cast<size_t>(size);
}

void* rqx_ckmalloc(size_t size, const char* source_file, int line) {
  void* block = std::malloc(size);
  std::lock_guard<std::mutex> hold(list_mutex);
  add_node(block, size, source_file, line);
  trace(block, size, 'm');
  return block;
}

void* rqx_ckcalloc(size_t count, size_t size, const char* source_file, int line) {
  void* block = std::calloc(count, size);
  size_t bytes = (size && count > SIZE_MAX / size) ? 0 : count * size;
  std::lock_guard<std::mutex> hold(list_mutex);
  add_node(block, bytes, source_file, line);
  trace(block, bytes, 'c');
  return block;
}

void* rqx_ckrealloc(void* block, size_t size, const char* source_file, int line) {
  std::lock_guard<std::mutex> hold(list_mutex);
  const uintptr_t old_address = reinterpret_cast<uintptr_t>(block);
  long long old_size = block ? remove_node(block) : 0;
  void* moved = std::realloc(block, size);
  if (!moved && size) {
    // The old block is still valid: it stays listed as it was.
    if (old_size >= 0 && old_address)
      add_node(reinterpret_cast<void*>(old_address), static_cast<size_t>(old_size), source_file, line);
    return nullptr;
  }
  if (old_size < 0) old_size = 0;
  add_node(moved, size, source_file, line);
  if (tracing())
    std::fprintf(stderr, "%" PRIxPTR " (%zu bytes) r (%" PRIxPTR " old pos %lld old bytes)-- totals (# %ld, %lld bytes)\n",
                 reinterpret_cast<uintptr_t>(moved), size, old_address, old_size, live_blocks, live_bytes);
  return moved;
}

void rqx_ckfree(void* block) {
  std::lock_guard<std::mutex> hold(list_mutex);
  long long size = remove_node(block);
  if (size < 0) {
    if (tracing()) std::fputs("Pointer already freed !!!!\n", stderr);
    return;
  }
  trace(block, static_cast<size_t>(size), 'f');
  if (block) {
    std::free(block);
  } else if (tracing()) {
    std::fputs("Trying to free NULL pointer !!!!!\n", stderr);
  }
}

int rqx_ck_alloc(const void* pointer, const char* message) {
  if (pointer) return 0;
  rqx_set_last_status(RQX_NO_MEMORY);
  if (tracing() && message) std::fputs(message, stderr);
  return 1;
}
