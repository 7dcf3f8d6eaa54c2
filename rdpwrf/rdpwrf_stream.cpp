// Block reading of design files: the DGN element reader and the DXF line reader take
// their bytes from one large buffer per file instead of a library call per element, word
// or character.
#include <algorithm>
#include <cstring>

#include "rdpwrf/rdpwrf_int.h"

bool PwrfStream::attach(FILE* file) {
  file_ = file;
  base_ = file ? std::ftell(file) : 0;
  if (base_ < 0) base_ = 0;
  pos_ = len_ = 0;
  end_ = !file;
  size_ = -1;
  return true;
}

void PwrfStream::seek(long position) {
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
    if (!buf_) {
      end_ = true;
      return false;
    }
  }
  if (pos_ > 0) {
    std::memmove(buf_.get(), buf_.get() + pos_, len_ - pos_);
    base_ += (long)pos_;
    len_ -= pos_;
    pos_ = 0;
  }
  if (len_ == BLOCK) return false;
  size_t got = 0;
  if (std::fseek(file_, base_ + (long)len_, SEEK_SET) == 0)
    got = std::fread(buf_.get() + len_, 1, BLOCK - len_, file_);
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
  const unsigned char* p = buf_.get() + pos_;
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
    const char* p = (const char*)buf_.get() + pos_;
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
    const char* p = (const char*)buf_.get() + pos_;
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
