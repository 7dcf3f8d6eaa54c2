// Global and local memory blocks as the programs pass them around: a block is named by a
// handle, fixed (the handle is its address) or movable (the handle is a token that a lock
// turns into the address), with a lock count, a size and the growth of a reallocation
// zeroed on request. Local blocks are the same blocks under their own names.
#pragma once

#include <cstddef>
#include <cstdint>

typedef void* HGLOBAL;
typedef void* HLOCAL;

// Allocation flags (the local ones have the same values).
constexpr uint32_t GMEM_FIXED = 0x0000, GMEM_MOVEABLE = 0x0002, GMEM_ZEROINIT = 0x0040,
                   GMEM_SHARE = 0x2000, GMEM_DDESHARE = GMEM_SHARE,
                   GHND = GMEM_MOVEABLE | GMEM_ZEROINIT, GPTR = GMEM_FIXED | GMEM_ZEROINIT;
constexpr uint32_t LMEM_FIXED = 0x0000, LMEM_MOVEABLE = 0x0002, LMEM_ZEROINIT = 0x0040,
                   LHND = LMEM_MOVEABLE | LMEM_ZEROINIT, LPTR = LMEM_FIXED | LMEM_ZEROINIT;

// A block of `bytes` (0 is allowed): movable with GMEM_MOVEABLE, else fixed. Its bytes
// are zero whether or not GMEM_ZEROINIT is given; GMEM_SHARE changes nothing within one
// process. Null when there is no room.
HGLOBAL GlobalAlloc(uint32_t flags, size_t bytes);
// The block's address; a movable block's lock count goes up by one (a fixed block has
// none). Null for a handle that names no block.
void* GlobalLock(HGLOBAL block);
// Takes one lock away from a movable block: nonzero while locks remain, 0 when the last
// went (and for a block that was not locked, a fixed one, or no block).
int GlobalUnlock(HGLOBAL block);
// The size asked for (by the allocation or the last reallocation); 0 for no block.
size_t GlobalSize(HGLOBAL block);
// Gives the block a new size and returns its handle: a movable block keeps its handle
// and, unless it is locked, may move; a locked one, or a fixed one without
// GMEM_MOVEABLE in `flags`, only changes size where it lies (it fails when it cannot
// grow there); a fixed block with GMEM_MOVEABLE may move and gets a new handle. With
// GMEM_ZEROINIT the bytes it grows by are zero. Null, and the block as it was, on failure.
HGLOBAL GlobalReAlloc(HGLOBAL block, size_t bytes, uint32_t flags);
// Frees the block (also a locked one): null when freed, the handle when it names no block.
HGLOBAL GlobalFree(HGLOBAL block);

HLOCAL LocalAlloc(uint32_t flags, size_t bytes);
void* LocalLock(HLOCAL block);
int LocalUnlock(HLOCAL block);
size_t LocalSize(HLOCAL block);
HLOCAL LocalReAlloc(HLOCAL block, size_t bytes, uint32_t flags);
HLOCAL LocalFree(HLOCAL block);
