// libtiff on a TIFF kept in memory, for benchmarks that run libtiff's codecs as the peer
// on the same data as ours.
#pragma once

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace libtiff_memory {

struct MemoryFile {
  std::vector<unsigned char> bytes;
  size_t position = 0;
};

inline tmsize_t memory_read(thandle_t h, void* buffer, tmsize_t n) {
  auto* m = static_cast<MemoryFile*>(h);
  size_t take = std::min(size_t(n), m->bytes.size() - std::min(m->position, m->bytes.size()));
  std::memcpy(buffer, m->bytes.data() + m->position, take);
  m->position += take;
  return tmsize_t(take);
}
inline tmsize_t memory_write(thandle_t h, void* buffer, tmsize_t n) {
  auto* m = static_cast<MemoryFile*>(h);
  if (m->bytes.size() < m->position + size_t(n)) m->bytes.resize(m->position + size_t(n));
  std::memcpy(m->bytes.data() + m->position, buffer, size_t(n));
  m->position += size_t(n);
  return n;
}
inline toff_t memory_seek(thandle_t h, toff_t offset, int whence) {
  auto* m = static_cast<MemoryFile*>(h);
  size_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->position : m->bytes.size();
  m->position = base + size_t(offset);
  return toff_t(m->position);
}
inline int memory_close(thandle_t) { return 0; }
inline toff_t memory_size(thandle_t h) { return toff_t(static_cast<MemoryFile*>(h)->bytes.size()); }
inline int memory_map(thandle_t, void**, toff_t*) { return 0; }
inline void memory_unmap(thandle_t, void*, toff_t) {}

// Opens the memory file with libtiff from its start; mode as TIFFOpen's.
inline TIFF* open_memory(MemoryFile& m, const char* mode) {
  m.position = 0;
  return TIFFClientOpen("memory", mode, &m, memory_read, memory_write, memory_seek, memory_close, memory_size,
                        memory_map, memory_unmap);
}

}  // namespace libtiff_memory
