// Block reading of design files: the DGN element reader and the DXF line reader take
// their bytes from one large buffer per file instead of a library call per element, word
// or character.
#include <algorithm>
#include <cstring>

#include "platform/memory.h"
#include "rdpwrf/rdpwrf_int.h"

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
  // a file that changed while it was read is read in blocks, as it comes
  if (!plat_stream_read_whole(file_, all.get(), n) || !plat_stream_file_version(file_, &after) ||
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

bool PwrfStream::borrow(const PwrfStream& other, size_t end) {
  if (!other.whole_) return false;
  drop_whole();
  file_ = other.file_;
  data_ = other.data_;
  whole_ = true;
  generation_ = other.generation_;
  version_ = other.version_;
  base_ = 0;
  pos_ = 0;
  len_ = std::min(end, other.len_);
  size_ = (long)len_;
  end_ = true;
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
