// Large blocks of memory straight from the system, for buffers read and written all over
// (the renderer's image buffer): page-aligned, zero-filled, and backed by huge pages where
// the system offers them, so that touching a block takes fewer page-table walks.
#pragma once

#include <cstddef>
#include <cstdint>

// Owns one block; the block goes back to the system when its owner goes. Moving hands the
// block over and leaves the source empty.
class PlatLargeBlock {
 public:
  PlatLargeBlock() = default;
  // A block of size bytes; empty when size is 0 or the system has no room.
  explicit PlatLargeBlock(size_t size);
  ~PlatLargeBlock();
  PlatLargeBlock(PlatLargeBlock&& other) noexcept;
  PlatLargeBlock& operator=(PlatLargeBlock&& other) noexcept;
  PlatLargeBlock(const PlatLargeBlock&) = delete;
  PlatLargeBlock& operator=(const PlatLargeBlock&) = delete;

  uint8_t* get() const { return data_; }
  size_t size() const { return size_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  void release();

  uint8_t* data_ = nullptr;
  size_t size_ = 0;    // what was asked
  size_t mapped_ = 0;  // whole pages held
};

// Bytes of the huge pages a large block may get (a block of at least this size starts on
// such a boundary); 0 when the system offers none.
size_t plat_huge_page_size();

// Makes the whole pages within [begin, begin + length) present and writable without
// changing a byte of them, where the system can; a wish, so that the thread that writes
// them first does not stop at each page. Pages already present are left as they are, so
// other threads may be writing the range meanwhile.
void plat_prefault(void* begin, size_t length);
