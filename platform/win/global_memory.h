// Movable memory: blocks named by a handle and reached through a lock, as the print dialog
// hands its device mode and device names to programs. The handle stays valid when the
// block's address is not in use; GlobalLock gives the address until the last
// GlobalUnlock. docs/platform.md, "Movable memory", gives the rules.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win/window.h"

typedef struct PlatGlobalTag* HGLOBAL;

// Flags of GlobalAlloc. Every block is movable (named by its handle); GMEM_SHARE is taken
// and means nothing within one process.
constexpr UINT GMEM_FIXED = 0x0000, GMEM_MOVEABLE = 0x0002, GMEM_ZEROINIT = 0x0040,
               GMEM_SHARE = 0x2000, GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// A block of `bytes` bytes (zeroed with GMEM_ZEROINIT); null when there is no room.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
// The block's address, counting one more lock; null for a handle that is no block.
void* GlobalLock(HGLOBAL block);
// One lock fewer: TRUE while locks remain, FALSE when it was the last (or none was held).
BOOL GlobalUnlock(HGLOBAL block);
// The block's size in bytes; 0 for a handle that is no block.
size_t GlobalSize(HGLOBAL block);
// Frees the block: null on success, the handle itself when it is no block.
HGLOBAL GlobalFree(HGLOBAL block);
