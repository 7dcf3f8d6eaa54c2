// Large blocks over anonymous mappings. Huge pages are asked for with madvise where the
// kernel's transparent huge pages are not switched off; the mapping is placed on a huge
// page boundary so that whole huge pages cover it.

#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

size_t page_size() {
  static const size_t size = [] {
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? (size_t)page : (size_t)4096;
  }();
  return size;
}

// The first line of a small system file; false when it cannot be read.
bool read_first_line(const char* path, char* line, size_t capacity) {
  FILE* f = std::fopen(path, "r");
  if (!f) return false;
  const bool got = std::fgets(line, (int)capacity, f) != nullptr;
  std::fclose(f);
  return got;
}

size_t find_huge_page_size() {
#ifdef MADV_HUGEPAGE
  char line[128];
  if (!read_first_line("/sys/kernel/mm/transparent_hugepage/enabled", line, sizeof line) ||
      std::strstr(line, "[never]"))
    return 0;
  if (!read_first_line("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", line, sizeof line))
    return 0;
  char* end = nullptr;
  const unsigned long long size = std::strtoull(line, &end, 10);
  // A power of two above the page size, or none.
  if (end == line || size <= page_size() || (size & (size - 1)) || size > (1ull << 30)) return 0;
  return (size_t)size;
#else
  return 0;
#endif
}

}  // namespace

size_t plat_huge_page_size() {
  static const size_t size = find_huge_page_size();
  return size;
}

PlatLargeBlock::PlatLargeBlock(size_t size) {
  const size_t page = page_size();
  if (size == 0 || size > SIZE_MAX / 2) return;
  const size_t length = (size + page - 1) / page * page;
  const size_t huge = plat_huge_page_size();
  // Room to move the start onto a huge page boundary; what lies outside is given back.
  const size_t slack = huge && length >= huge ? huge - page : 0;
  void* raw = mmap(nullptr, length + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
  if (raw == MAP_FAILED) return;
  auto* start = static_cast<uint8_t*>(raw);
  if (slack) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(start);
    const size_t head = (size_t)((huge - at % huge) % huge);
    if (head) munmap(start, head);
    if (slack - head) munmap(start + head + length, slack - head);
    start += head;
#ifdef MADV_HUGEPAGE
    madvise(start, length, MADV_HUGEPAGE);  // a wish: without it the pages stay small
#endif
  }
  data_ = start;
  size_ = size;
  mapped_ = length;
}

PlatLargeBlock::~PlatLargeBlock() { release(); }

PlatLargeBlock::PlatLargeBlock(PlatLargeBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

PlatLargeBlock& PlatLargeBlock::operator=(PlatLargeBlock&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

void PlatLargeBlock::release() {
  if (data_) munmap(data_, mapped_);
  data_ = nullptr;
  size_ = mapped_ = 0;
}

void plat_prefault(void* begin, size_t length) {
#ifdef MADV_POPULATE_WRITE
  const uintptr_t page = page_size();
  const auto at = reinterpret_cast<uintptr_t>(begin);
  if (length == 0 || at > UINTPTR_MAX - length) return;
  const uintptr_t from = (at + page - 1) / page * page, to = (at + length) / page * page;
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)begin;
  (void)length;
#endif
}
