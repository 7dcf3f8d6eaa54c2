// The memory-mapped I/O back end: a file on a handle is read (and, when writable,
// written in place) straight from one view of the whole file, so probes and line reads
// of large files copy from the page cache without a system call. The whole file is
// mapped at once: a 64-bit address space has room for any image, and moving a small view
// costs far more on Linux (an unmap and new page faults every window) than reading the
// bytes. The file never grows through this back end.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "rqx/rqx_module.h"

namespace {

RQX_MMAP* as_map(void* fp) { return static_cast<RQX_MMAP*>(fp); }

void unmap_view(RQX_MMAP* d) {
  if (d->view) UnmapViewOfFile(d->view);
  d->view = nullptr;
}

bool map_view(RQX_MMAP* d) {
  void* v = MapViewOfFile(static_cast<HMAPPING>(d->mapping), d->writable ? FILE_MAP_WRITE : FILE_MAP_READ, 0,
                          static_cast<uint64_t>(d->size));
  if (!v) {
    RQX_DEBUG_MSG(RQX_NO_MEMORY, "mmap failed");
    return false;
  }
  d->view = static_cast<unsigned char*>(v);
  return true;
}

// Builds the descriptor and maps the view of the handle's current position. On failure
// the status is left in *status and null returned; the handle stays open.
RQX_MMAP* map_handle(HANDLE h, bool writable, int64_t position, int32_t* status, const char** why) {
  RQX_MMAP* d = static_cast<RQX_MMAP*>(std::calloc(1, sizeof(RQX_MMAP)));
  if (!d) {
    *status = RQX_NO_MEMORY;
    *why = "mmap alloc";
    return nullptr;
  }
  d->size = GetFileSize(h);
  d->writable = writable;
  d->handle = h;
  d->position = std::clamp<int64_t>(position, 0, std::max<int64_t>(d->size, 0));
  HMAPPING m = d->size > 0 ? CreateFileMapping(h, writable ? PAGE_READWRITE : PAGE_READONLY) : nullptr;
  if (!m) {
    // An empty file or one that is not a regular file (a pipe, a terminal) has nothing
    // to map; the caller stays on its handle.
    std::free(d);
    *status = RQX_UNSUPPORTED;
    *why = nullptr;
    return nullptr;
  }
  d->mapping = m;
  if (!map_view(d)) {
    CloseMapping(m);
    std::free(d);
    *status = RQX_NO_MEMORY;
    *why = "mmap failed";
    return nullptr;
  }
  return d;
}

void end_mapping(RQX_MMAP* d) {
  unmap_view(d);
  if (d->mapping) CloseMapping(static_cast<HMAPPING>(d->mapping));
  d->mapping = nullptr;
}

// Returns a mapped file to its handle, at the position the mapping had reached.
void back_to_handle(GFILE* f) {
  RQX_MMAP* d = f->mmap;
  HANDLE h = static_cast<HANDLE>(d->handle);
  int64_t position = d->position;
  end_mapping(d);
  std::free(d);
  f->mmap = nullptr;
  f->file = h;
  RQX_setup_WIN_funcs(f);
  SetFilePointer(h, position, FILE_BEGIN);
}

}  // namespace

int RQX_mmap_exec(GFILE* f, int on) {
  if (f->flags & RQX_F_INMEM) {
    RQX_FAIL(f, RQX_UNSUPPORTED, "mmap INMEM");
    return 1;
  }
  if (!on) {
    if (f->mmap) back_to_handle(f);
    else if (f->fread == RQX_WIN_fread) RQX_setup_WIN_funcs(f);
    return 0;
  }
  if (f->mmap) return 0;
  // Only a file on a handle can be mapped; a stream or a block of memory cannot.
  if (f->fread != RQX_WIN_fread || !f->file) {
    RQX_FAIL(f, RQX_UNSUPPORTED, "mmap");
    return 1;
  }
  HANDLE h = static_cast<HANDLE>(f->file);
  int32_t status = 0;
  const char* why = nullptr;
  bool writable = (f->open_mode & RQX_MODES_WRITABLE) != 0;
  RQX_MMAP* d = map_handle(h, writable, SetFilePointer(h, 0, FILE_CURRENT), &status, &why);
  if (!d) {
    f->status = status;
    if (why) RQX_DEBUG_MSG(status, why);
    return 1;
  }
  RQX_setup_mmap_funcs(f);
  f->mmap = d;
  f->file = d;
  return 0;
}

void RQX_mmap_cleanup(GFILE* f) {
  if (f->mmap) back_to_handle(f);
}

void RQX_setup_mmap_funcs(GFILE* f) {
  f->fopen = RQX_mmap_fopen;
  f->fclose = RQX_mmap_fclose;
  f->fread = RQX_mmap_fread;
  f->fwrite = RQX_mmap_fwrite;
  f->fgetc = RQX_mmap_fgetc;
  f->fputc = RQX_mmap_fputc;
  f->fseek = RQX_mmap_fseek;
  f->frewind = RQX_mmap_frewind;
  f->ftell = RQX_mmap_ftell;
  f->fflush = RQX_mmap_fflush;
}

void* RQX_mmap_fopen(const char* name, const char* mode) {
  HANDLE h = static_cast<HANDLE>(RQX_WIN_fopen(name, mode));
  if (!h) {
    rqx_set_last_status(RQX_READ_FAILED);
    RQX_DEBUG_MSG(RQX_READ_FAILED, "mmap create file");
    return nullptr;
  }
  bool writable = mode[0] == 'w' || mode[0] == 'a' || (mode[0] && mode[1] == '+');
  int32_t status = 0;
  const char* why = nullptr;
  RQX_MMAP* d = map_handle(h, writable, 0, &status, &why);
  if (!d) {
    CloseHandle(h);
    rqx_set_last_status(status == RQX_UNSUPPORTED ? RQX_NO_MEMORY : status);
    RQX_DEBUG_MSG(RQX_NO_MEMORY, why ? why : "mmap failed");
    return nullptr;
  }
  return d;
}

int RQX_mmap_fclose(void* fp) {
  RQX_MMAP* d = as_map(fp);
  end_mapping(d);
  bool closed = CloseHandle(static_cast<HANDLE>(d->handle));
  std::free(d);
  return closed ? 0 : 1;
}

size_t RQX_mmap_fread(void* buffer, size_t size, size_t count, void* fp) {
  RQX_MMAP* d = as_map(fp);
  if (size == 0 || count == 0 || d->position >= d->size || !d->view) return 0;
  // A read past the end delivers what is left and counts whole items.
  uint64_t room = static_cast<uint64_t>(d->size - d->position);
  uint64_t n = count > room / size ? room : uint64_t(size) * count;
  std::memcpy(buffer, d->view + d->position, n);
  d->position += static_cast<int64_t>(n);
  return n / size;
}

const unsigned char* RQX_mapped_read(GFILE* f, size_t n) {
  if (f->fread != RQX_mmap_fread) return nullptr;
  RQX_MMAP* d = as_map(f->file);
  if (!d->view || d->position < 0 || uint64_t(d->size - d->position) < n) return nullptr;
  const unsigned char* bytes = d->view + d->position;
  d->position += static_cast<int64_t>(n);
  return bytes;
}

size_t RQX_mmap_fwrite(const void* buffer, size_t size, size_t count, void* fp) {
  RQX_MMAP* d = as_map(fp);
  // A read-only view cannot take a byte, and the file never grows through a mapping.
  if (!d->writable || size == 0 || count == 0 || d->position >= d->size || !d->view) return 0;
  uint64_t room = static_cast<uint64_t>(d->size - d->position);
  uint64_t n = count > room / size ? room : uint64_t(size) * count;
  std::memcpy(d->view + d->position, buffer, n);
  d->position += static_cast<int64_t>(n);
  return n / size;
}

int RQX_mmap_fseek(void* fp, int64_t offset, int origin) {
  RQX_MMAP* d = as_map(fp);
  int64_t base = origin == 0 ? 0 : origin == 1 ? d->position : d->size;
  d->position = std::clamp<int64_t>(base + offset, 0, d->size);
  return 0;
}

void RQX_mmap_frewind(void* fp) { as_map(fp)->position = 0; }
int64_t RQX_mmap_ftell(void* fp) { return as_map(fp)->position; }
int RQX_mmap_fflush(void*) { return 0; }

int RQX_mmap_fgetc(void* fp) {
  RQX_MMAP* d = as_map(fp);
  if (d->position >= d->size || !d->view) return -1;
  return d->view[d->position++];
}

int RQX_mmap_fputc(int byte, void* fp) {
  RQX_MMAP* d = as_map(fp);
  if (!d->writable || d->position >= d->size || !d->view) return -1;
  d->view[d->position++] = static_cast<unsigned char>(byte);
  return static_cast<unsigned char>(byte);
}
