// Three of the I/O back ends that fill a GFILE's ten I/O slots: C streams, file handles
// and caller-owned blocks of memory ("/INMEM/<key>"), with the registry that turns the
// key of an in-memory name into its descriptor. The memory-mapped back end is in
// rqx_mmap.cpp. Format modules reach the file only through these slots.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/files.h"
#include "platform/paths.h"
#include "rqx/rqx_module.h"

// ---- C streams ---------------------------------------------------------------------------

namespace {

// Optional replacements for opening and probing files; null selects the platform calls. They are
// atomic so that one thread can install a hook while another opens a file.
std::atomic<RQX_STDIO_OPENER> stdio_opener{nullptr};
std::atomic<RQX_STDIO_OPENER> stdio_prober{nullptr};

FILE* as_stream(void* fp) { return static_cast<FILE*>(fp); }

int stdio_fclose(void* fp) { return std::fclose(as_stream(fp)); }
size_t stdio_fread(void* b, size_t s, size_t n, void* fp) { return std::fread(b, s, n, as_stream(fp)); }
size_t stdio_fwrite(const void* b, size_t s, size_t n, void* fp) { return std::fwrite(b, s, n, as_stream(fp)); }
int stdio_fgetc(void* fp) { return std::fgetc(as_stream(fp)); }
int stdio_fputc(int c, void* fp) { return std::fputc(c, as_stream(fp)); }
int stdio_fseek(void* fp, int64_t off, int origin) { return fseeko(as_stream(fp), off, origin) ? 1 : 0; }
void stdio_frewind(void* fp) { std::rewind(as_stream(fp)); }
int64_t stdio_ftell(void* fp) { return ftello(as_stream(fp)); }
int stdio_fflush(void* fp) { return std::fflush(as_stream(fp)); }

}  // namespace

void RQX_set_stdio_fopen(RQX_STDIO_OPENER opener) { stdio_opener.store(opener); }

void* RQX_stdio_fopen(const char* name, const char* mode) {
  // A single load into a local keeps the null test and the call on the same pointer, even if
  // another thread swaps the hook in between.
  RQX_STDIO_OPENER opener = stdio_opener.load();
  return opener ? opener(name, mode) : plat_fopen(name, mode);
}

void RQX_set_stdio_probe(RQX_STDIO_OPENER probe) { stdio_prober.store(probe); }

void* RQX_stdio_probe(const char* name) {
  if (RQX_STDIO_OPENER probe = stdio_prober.load()) return probe(name, "rb");
  // Without a hook, a name that is not a regular file, such as a directory, gives null instead of
  // a stream. An installed hook replaces this test as well as the open.
  return plat_is_regular_file(plat_existing_path(name)) ? plat_fopen(name, "rb") : nullptr;
}

void RQX_setup_stdio_funcs(GFILE* f) {
  f->fopen = RQX_stdio_fopen;
  f->fclose = stdio_fclose;
  f->fread = stdio_fread;
  f->fwrite = stdio_fwrite;
  f->fgetc = stdio_fgetc;
  f->fputc = stdio_fputc;
  f->fseek = stdio_fseek;
  f->frewind = stdio_frewind;
  f->ftell = stdio_ftell;
  f->fflush = stdio_fflush;
}

// ---- File handles ------------------------------------------------------------------------

namespace {

HANDLE as_handle(void* fp) { return static_cast<HANDLE>(fp); }

// Moves n bytes in chunks the handle calls take (32-bit counts).
template <typename Call>
size_t transfer_all(size_t n, Call call) {
  // The callback gets the offset reached so far, the chunk size and a place for the count moved. A
  // request of 0x90000000 bytes goes out as 0x40000000, 0x40000000 and 0x10000000. A failed or
  // short chunk ends the loop, but its bytes still count.
  size_t total = 0;
  while (total < n) {
    uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(n - total, 0x40000000u));
    uint32_t done = 0;
    bool ok = call(total, chunk, &done);
    total += done;
    if (!ok || done < chunk) break;
  }
  return total;
}

}  // namespace

void* RQX_WIN_fopen(const char* name, const char* mode) {
  uint32_t access, disposition;
  // CREATE_ALWAYS empties an existing file, so both w and w+ start from nothing, while OPEN_ALWAYS
  // keeps the contents for updating.
  if (mode[0] && mode[1] == '+') {
    access = GENERIC_READ | GENERIC_WRITE;
    disposition = mode[0] == 'w' ? CREATE_ALWAYS : OPEN_ALWAYS;
  } else if (mode[0] == 'w') {
    access = GENERIC_WRITE;
    disposition = CREATE_ALWAYS;
  } else {
    access = GENERIC_READ;
    disposition = OPEN_EXISTING;
  }
  return CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, disposition,
                     FILE_FLAG_SEQUENTIAL_SCAN);
}

int RQX_WIN_fclose(void* fp) { return CloseHandle(as_handle(fp)) ? 0 : 1; }

size_t RQX_WIN_fread(void* buffer, size_t size, size_t count, void* fp) {
  if (size == 0 || count == 0) return 0;
  // Dividing first shows whether size * count would wrap round to a small length. Such a request
  // moves nothing.
  if (count > SIZE_MAX / size) return 0;
  unsigned char* out = static_cast<unsigned char*>(buffer);
  size_t got = transfer_all(size * count, [&](size_t at, uint32_t n, uint32_t* done) {
    return ReadFile(as_handle(fp), out + at, n, done);
  });
  // Only whole items count: 10 bytes read with size 4 give 2, although the file position has moved
  // by 10.
  return got / size;
}

size_t RQX_WIN_fwrite(const void* buffer, size_t size, size_t count, void* fp) {
  if (size == 0 || count == 0) return 0;
  if (count > SIZE_MAX / size) return 0;
  const unsigned char* in = static_cast<const unsigned char*>(buffer);
  size_t put = transfer_all(size * count, [&](size_t at, uint32_t n, uint32_t* done) {
    return WriteFile(as_handle(fp), in + at, n, done);
  });
  return put / size;
}

int RQX_WIN_fgetc(void* fp) {
  unsigned char c;
  uint32_t done = 0;
  // The byte is returned as 0 to 255, so 0xFF gives 255 and stays distinct from the -1 for end of
  // file or failure.
  if (!ReadFile(as_handle(fp), &c, 1, &done) || done != 1) return -1;
  return c;
}

int RQX_WIN_fputc(int byte, void* fp) {
  unsigned char c = static_cast<unsigned char>(byte);
  uint32_t done = 0;
  if (!WriteFile(as_handle(fp), &c, 1, &done) || done != 1) return -1;
  return c;
}

int RQX_WIN_fseek(void* fp, int64_t offset, int origin) {
  // The origin is passed straight through, which relies on the C values 0, 1 and 2 meaning the
  // same as FILE_BEGIN, FILE_CURRENT and FILE_END.
  return SetFilePointer(as_handle(fp), offset, origin) < 0 ? 1 : 0;
}

void RQX_WIN_frewind(void* fp) { SetFilePointer(as_handle(fp), 0, FILE_BEGIN); }
int64_t RQX_WIN_ftell(void* fp) { return SetFilePointer(as_handle(fp), 0, FILE_CURRENT); }
int RQX_WIN_fflush(void* fp) { return FlushFileBuffers(as_handle(fp)) ? 0 : -1; }

void RQX_setup_WIN_funcs(GFILE* f) {
  f->fopen = RQX_WIN_fopen;
  f->fclose = RQX_WIN_fclose;
  f->fread = RQX_WIN_fread;
  f->fwrite = RQX_WIN_fwrite;
  f->fgetc = RQX_WIN_fgetc;
  f->fputc = RQX_WIN_fputc;
  f->fseek = RQX_WIN_fseek;
  f->frewind = RQX_WIN_frewind;
  f->ftell = RQX_WIN_ftell;
  f->fflush = RQX_WIN_fflush;
}

// ---- In-memory blocks --------------------------------------------------------------------

namespace {

// Guards the map and the key counter, not the descriptors, whose fields the slots change without
// it.
std::mutex inmem_mutex;
std::unordered_map<int, RQX_INMEM*> inmem_registry;
int inmem_next_key = 1;

RQX_INMEM* as_inmem(void* fp) { return static_cast<RQX_INMEM*>(fp); }

}  // namespace

// A number in an in-memory name is a key into this registry rather than an address, so
// a name can never make the library touch memory that no caller handed in.
int rqx_inmem_register(RQX_INMEM* descriptor) {
  if (!descriptor) return 0;
  std::lock_guard<std::mutex> hold(inmem_mutex);
  // Keys start at 1, leaving 0 to mean failure. They are not reused, so the key of an unregistered
  // block finds nothing instead of a later block.
  if (inmem_next_key == INT32_MAX) return 0;
  int key = inmem_next_key++;
  // The map holds the pointer itself, so the descriptor must outlive its entry. Unregistering
  // removes the entry and frees nothing.
  inmem_registry[key] = descriptor;
  return key;
}

void rqx_inmem_unregister(int key) {
  std::lock_guard<std::mutex> hold(inmem_mutex);
  inmem_registry.erase(key);
}

RQX_INMEM* RQX_inmem_lookup(int key) {
  std::lock_guard<std::mutex> hold(inmem_mutex);
  auto it = inmem_registry.find(key);
  return it == inmem_registry.end() ? nullptr : it->second;
}

// Name and mode are ignored. The zeroed descriptor has capacity 0, so reads and writes move
// nothing until a block is attached, and the flag tells RQX_fclose that the descriptor came from
// here.
void* RQX_fopen(const char*, const char*) {
  RQX_INMEM* d = static_cast<RQX_INMEM*>(std::calloc(1, sizeof(RQX_INMEM)));
  if (d) d->flags = 1;
  return d;
}

int RQX_fclose(void* fp) {
  RQX_INMEM* d = as_inmem(fp);
  // A caller's own descriptor, without the bit, is left alone. The data block is not freed in
  // either case.
  if (d && (d->flags & 1)) std::free(d);
  return 0;
}

size_t RQX_fread(void* buffer, size_t size, size_t count, void* fp) {
  RQX_INMEM* d = as_inmem(fp);
  // The position test keeps the subtraction below from wrapping, and a size of 0 must leave before
  // the division.
  if (size == 0 || count == 0 || d->position >= d->capacity) return 0;
  // A short block delivers what is left, partial item included, and counts whole items.
  size_t room = d->capacity - d->position;
  // With 10 bytes left, size 4 and count 3, 10 / 4 is 2 and 3 exceeds it, so 10 bytes are copied
  // and 2 is returned. Comparing by division also avoids overflow in size * count.
  size_t n = count > room / size ? room : size * count;
  std::memcpy(buffer, d->data + d->position, n);
  d->position += n;
  return n / size;
}

size_t RQX_fwrite(const void* buffer, size_t size, size_t count, void* fp) {
  RQX_INMEM* d = as_inmem(fp);
  if (size == 0 || count == 0 || d->position >= d->capacity) return 0;
  // A short block delivers what is left, partial item included, and counts whole items.
  size_t room = d->capacity - d->position;
  // The block does not grow. A write past its end is cut at the capacity, and the caller sees this
  // only as a result below count.
  size_t n = count > room / size ? room : size * count;
  std::memcpy(d->data + d->position, buffer, n);
  d->position += n;
  return n / size;
}

int RQX_fgetc(void* fp) {
  RQX_INMEM* d = as_inmem(fp);
  if (d->position >= d->capacity) return -1;
  return d->data[d->position++];
}

int RQX_fputc(int byte, void* fp) {
  RQX_INMEM* d = as_inmem(fp);
  if (d->position >= d->capacity) return -1;
  d->data[d->position++] = static_cast<unsigned char>(byte);
  return static_cast<unsigned char>(byte);
}

int RQX_fseek(void* fp, int64_t offset, int origin) {
  RQX_INMEM* d = as_inmem(fp);
  int64_t capacity = static_cast<int64_t>(d->capacity);
  int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(d->position) : capacity;
  int64_t target = base + offset;
  // A target outside the block moves to the nearer end and still counts as success: with capacity
  // 100, position 90 and offset 20 from the current position, 110 becomes 100.
  d->position = static_cast<size_t>(std::clamp<int64_t>(target, 0, capacity));
  return 0;
}

void RQX_frewind(void* fp) { as_inmem(fp)->position = 0; }
int64_t RQX_ftell(void* fp) { return static_cast<int64_t>(as_inmem(fp)->position); }
int RQX_fflush(void*) { return 0; }

void RQX_setup_inmem_funcs(GFILE* f) {
  f->fopen = RQX_fopen;
  f->fclose = RQX_fclose;
  f->fread = RQX_fread;
  f->fwrite = RQX_fwrite;
  f->fgetc = RQX_fgetc;
  f->fputc = RQX_fputc;
  f->fseek = RQX_fseek;
  f->frewind = RQX_frewind;
  f->ftell = RQX_ftell;
  f->fflush = RQX_fflush;
}

void RQX_discard_stream(void* fp) {
  // The cast fits C streams only; a file handle or an in-memory descriptor must not be passed
  // here.
  if (fp) plat_fdiscard(static_cast<FILE*>(fp));
}
