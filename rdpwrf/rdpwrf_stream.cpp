// Block reading of design files: the DGN element reader and the DXF line reader take
// their bytes from one large buffer per file instead of a library call per element, word
// or character.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/memory.h"
#include "platform/sync.h"
#include "rdpwrf/rdpwrf_int.h"

namespace {

// Reads bytes [from, to) of the file at fd into block; false when the file gave fewer.
bool read_span(int fd, unsigned char* block, size_t from, size_t to) {
  while (from < to) {
    const ssize_t k = pread(fd, block + from, to - from, (off_t)from);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    from += (size_t)k;
  }
  return true;
}

// Reads the first n bytes of the file at fd into block, in slices on a few threads when
// the file is large: the system clears every fresh page of the block as it is first
// written, which takes longer than the copy, and several processors share that work.
// Slices start on huge page boundaries, so no two threads fault in the same page.
bool read_whole(int fd, unsigned char* block, size_t n) {
  constexpr size_t kSlice = size_t{16} << 20;  // smaller files: one read
  constexpr size_t kMostSlices = 4;
  const size_t processors = (size_t)std::max(1, plat_processor_count());
  const size_t slices = std::min({kMostSlices, processors, (n + kSlice - 1) / kSlice});
  if (slices < 2) return read_span(fd, block, 0, n);
  const size_t page = std::max<size_t>(plat_huge_page_size(), 4096);
  const size_t step = (n / slices + page - 1) / page * page;
  bool ok[kMostSlices] = {};
  std::thread readers[kMostSlices];
  for (size_t i = 1; i < slices; ++i) {
    const size_t from = std::min(n, i * step), to = std::min(n, (i + 1) * step);
    try {
      readers[i] = std::thread([=, &ok] { ok[i] = read_span(fd, block, from, to); });
    } catch (const std::system_error&) {
      ok[i] = read_span(fd, block, from, to);  // no thread: read it here
    }
  }
  ok[0] = read_span(fd, block, 0, std::min(n, step));
  for (std::thread& t : readers)
    if (t.joinable()) t.join();
  return std::all_of(ok, ok + slices, [](bool b) { return b; });
}

}  // namespace

bool PwrfStream::attach(FILE* file) {
  drop_whole();
  ++generation_;
  file_ = file;
  base_ = file ? std::ftell(file) : 0;
  if (base_ < 0) base_ = 0;
  pos_ = len_ = 0;
  end_ = !file;
  size_ = -1;
  return true;
}

void PwrfStream::drop_whole() {
  if (!whole_) return;
  ++generation_;
  whole_buf_ = PlatLargeBlock();
  data_ = buf_.get();  // none: a block is made when needed
  whole_ = false;
  past_ = 0;
  base_ = 0;
  pos_ = len_ = 0;
  size_ = -1;
  end_ = !file_;
}

bool PwrfStream::hold_whole(long limit) {
  if (whole_) return true;
  whole_limit_ = limit;
  PlatFileVersion before, after;
  if (!file_ || !plat_stream_file_version(file_, &before) || before.size <= 0 ||
      before.size > limit)
    return false;
  const size_t n = (size_t)before.size;
  // its own mapping, in huge pages where the system has them: fewer faults and TLB misses
  PlatLargeBlock all(n);
  if (!all) return false;
  const int fd = fileno(file_);
  // a file that changed while it was read is read in blocks, as it comes
  if (fd < 0 || !read_whole(fd, all.get(), n) || !plat_stream_file_version(file_, &after) ||
      !(after == before))
    return false;
  const long at = tell();
  whole_buf_ = std::move(all);
  buf_.reset();
  data_ = whole_buf_.get();
  whole_ = true;
  ++generation_;
  version_ = before;
  base_ = 0;
  len_ = n;
  size_ = (long)n;
  end_ = true;
  seek(at);
  return true;
}

void PwrfStream::restart() {
  if (whole_) {
    PlatFileVersion now;
    if (plat_stream_file_version(file_, &now) && now == version_) {
      seek(0);
      return;
    }
    drop_whole();
    seek(0);
    hold_whole(whole_limit_);
    return;
  }
  seek(0);
}

void PwrfStream::seek(long position) {
  if (whole_) {
    // past the end reads nothing, as it would from the file
    pos_ = position <= 0 ? 0 : std::min((size_t)position, len_);
    past_ = position > (long)len_ ? position - (long)len_ : 0;
    return;
  }
  if (position >= base_ && position <= base_ + (long)len_) {
    pos_ = (size_t)(position - base_);
    return;
  }
  base_ = position < 0 ? 0 : position;
  pos_ = len_ = 0;
  end_ = !file_;
}

void PwrfStream::seek_end() { seek(std::max(size(), tell())); }

long PwrfStream::size() {
  if (size_ >= 0 || !file_) return size_ >= 0 ? size_ : 0;
  if (std::fseek(file_, 0, SEEK_END) == 0) size_ = std::ftell(file_);
  return size_ >= 0 ? size_ : 0;
}

bool PwrfStream::fill() {
  if (end_) return false;
  if (!buf_) {
    buf_.reset(new (std::nothrow) unsigned char[BLOCK]);
    data_ = buf_.get();
    if (!buf_) {
      end_ = true;
      return false;
    }
  }
  if (pos_ > 0) {
    std::memmove(data_, data_ + pos_, len_ - pos_);
    base_ += (long)pos_;
    len_ -= pos_;
    pos_ = 0;
  }
  if (len_ == BLOCK) return false;
  size_t got = 0;
  if (std::fseek(file_, base_ + (long)len_, SEEK_SET) == 0)
    got = std::fread(data_ + len_, 1, BLOCK - len_, file_);
  len_ += got;
  if (got == 0) end_ = true;
  return got > 0;
}

const unsigned char* PwrfStream::take_slow(size_t n) {
  while (len_ - pos_ < n)
    if (!fill()) {
      pos_ = len_;
      return nullptr;
    }
  const unsigned char* p = data_ + pos_;
  pos_ += n;
  return p;
}

bool PwrfStream::skip(long n) {
  if (n <= (long)(len_ - pos_)) {
    pos_ += (size_t)n;
    return true;
  }
  long to = tell() + n, end = size();
  if (end - tell() < n) {
    seek(std::max(end, tell()));
    return false;
  }
  seek(to);
  return true;
}

bool PwrfStream::line_slow(const char** text, size_t* length, size_t keep) {
  keep = std::min(keep, sizeof long_line_);
  for (;;) {
    const char* p = (const char*)data_ + pos_;
    size_t avail = len_ - pos_;
    if (const void* lf = avail ? std::memchr(p, '\n', avail) : nullptr) {
      size_t n = (size_t)((const char*)lf - p);
      pos_ += n + 1;
      *text = p;
      *length = std::min(n, keep);
      return true;
    }
    if (avail == BLOCK || !fill()) break;
  }
  // the last line without its LF, or a line longer than a block
  if (pos_ == len_ && !fill()) return false;
  size_t kept = 0;
  for (;;) {
    const char* p = (const char*)data_ + pos_;
    size_t avail = len_ - pos_;
    const void* lf = std::memchr(p, '\n', avail);
    size_t n = lf ? (size_t)((const char*)lf - p) : avail;
    size_t copy = std::min(n, keep - kept);
    std::memcpy(long_line_ + kept, p, copy);
    kept += copy;
    pos_ += n;
    if (lf) {
      pos_++;
      break;
    }
    if (!fill()) break;
  }
  *text = long_line_;
  *length = kept;
  return true;
}
