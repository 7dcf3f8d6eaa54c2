// PackBits coding of byte rows (TIFF compression 32773) and the two ways a bilevel
// run-length line leaves the library without passing through a byte per pixel: packed
// bits least significant bit first, and PackBits bytes of most-significant-first bits.
// They work on caller buffers within the lengths given and report failures on the
// caller's record.
#include <cstring>

#include "rqx/rqx_module.h"

namespace {

// Packets cover at most 64 bytes (0xC1 for a full repeat), the packet size of the files
// this library writes; a literal at a row's end takes the last byte too (65).
constexpr size_t kPacketBytes = 64;

// Packets into a bounded destination.
class PacketWriter {
 public:
  PacketWriter(unsigned char* out, size_t capacity) : out_(out), capacity_(capacity) {}
  // A run of `count` equal bytes as repeat packets (a lone byte as a one-byte literal).
  bool repeat(unsigned char byte, size_t count) {
    for (; count >= kPacketBytes; count -= kPacketBytes)
      if (!packet(0xC1, byte)) return false;
    if (count >= 2) return packet(static_cast<unsigned char>(1 - int(count)), byte);
    if (count == 1) return packet(0, byte);
    return true;
  }
  bool literal(const unsigned char* bytes, size_t count) {
    if (count == 0) return true;
    if (count + 1 > capacity_ - pos_) return false;
    out_[pos_++] = static_cast<unsigned char>(count - 1);
    memcpy(out_ + pos_, bytes, count);
    pos_ += count;
    return true;
  }
  size_t written() const { return pos_; }

 private:
  bool packet(unsigned char control, unsigned char byte) {
    if (capacity_ - pos_ < 2) return false;
    out_[pos_++] = control;
    out_[pos_++] = byte;
    return true;
  }
  unsigned char* out_;
  size_t capacity_;
  size_t pos_ = 0;
};

// Walks a run-length line, white first, and reports a missing run as corrupt input.
class RunCursor {
 public:
  RunCursor(const uint16_t* runs, size_t count) : runs_(runs), count_(count) {}
  // Moves to a run with pixels left; false when the line has no more runs.
  bool settle() {
    while (left_ == 0) {
      if (next_ == count_) return false;
      black_ = next_ % 2 == 1;
      left_ = runs_[next_++];
    }
    return true;
  }
  bool black() const { return black_; }
  size_t left() const { return left_; }
  void take(size_t n) { left_ -= n; }

 private:
  const uint16_t* runs_;
  size_t count_;
  size_t next_ = 0;
  size_t left_ = 0;
  bool black_ = false;
};

// Sets or clears bits [from, to) of a least-significant-bit-first row.
void put_bits_lsb(unsigned char* row, size_t from, size_t to, bool set) {
  while (from < to && from % 8) {
    if (set) row[from / 8] |= static_cast<unsigned char>(1u << (from % 8));
    else row[from / 8] &= static_cast<unsigned char>(~(1u << (from % 8)));
    ++from;
  }
  if (to - from >= 8) {
    memset(row + from / 8, set ? 0xFF : 0x00, (to - from) / 8);
    from += (to - from) / 8 * 8;
  }
  for (; from < to; ++from) {
    if (set) row[from / 8] |= static_cast<unsigned char>(1u << (from % 8));
    else row[from / 8] &= static_cast<unsigned char>(~(1u << (from % 8)));
  }
}

// Packets are at most 128 bytes: copies (RQX_copy_in_steps) and fills of them go in whole
// 16-byte steps, which write up to 15 bytes past n (a library call, or the string
// instructions a compiler puts in its place, costs more than the packet on short copies).
inline void fill_steps(unsigned char* to, unsigned char byte, size_t n) {
  unsigned char step[16];
  memset(step, byte, 16);
  size_t i = 0;
  do {
    memcpy(to + i, step, 16);
    i += 16;
  } while (i < n);
}

// The end of the run of `byte` that reaches `from`: eight bytes compared at a time over
// long runs (the flat areas of rendered and bilevel rows).
size_t run_end(const unsigned char* row, size_t from, size_t length, unsigned char byte) {
  const uint64_t pattern = 0x0101010101010101ull * byte;
  size_t j = from;
  for (; j + 8 <= length; j += 8) {
    uint64_t word;
    memcpy(&word, row + j, 8);
    if (word != pattern) break;
  }
  while (j < length && row[j] == byte) ++j;
  return j;
}

}  // namespace

size_t RQX_packBits(const unsigned char* row, unsigned char* destination, size_t capacity,
                    size_t length, GFILE* file) {
  PacketWriter out(destination, capacity);
  size_t i = 0;
  while (i < length) {
    bool ok;
    if (i + 1 == length) {
      ok = out.literal(row + i, 1);
      ++i;
    } else if (row[i + 1] == row[i]) {
      size_t j = run_end(row, i + 2, length, row[i]);
      ok = out.repeat(row[i], j - i);
      i = j;
    } else {
      // A literal ends before three equal bytes, which code shorter as a repeat. At the
      // row's end its last byte joins it rather than standing alone.
      size_t j = i;
      while (j - i < kPacketBytes && j + 1 < length &&
             !(j + 2 < length && row[j] == row[j + 1] && row[j] == row[j + 2]))
        ++j;
      if (j + 1 == length) ++j;
      ok = out.literal(row + i, j - i);
      i = j;
    }
    if (!ok) {
      RQX_FAIL(file, RQX_WRITE_FAILED, "PackBits output does not fit");
      return 0;
    }
  }
  return out.written();
}

size_t RQX_unpackBits(const unsigned char* source, size_t source_length, unsigned char* destination,
                      size_t wanted, GFILE* file) {
  size_t in = 0;
  size_t out = 0;
  while (out < wanted) {
    if (in == source_length) goto corrupt;
    const int control = static_cast<signed char>(source[in++]);
    if (control >= 0) {
      const size_t count = size_t(control) + 1;
      if (count > source_length - in) goto corrupt;
      if (count + 15 <= wanted - out && count + 15 <= source_length - in) {
        // A packet with 15 bytes to spare on both sides is copied in 16-byte steps; the
        // packets after it write over what lands past it.
        RQX_copy_in_steps(destination + out, source + in, count);
        in += count;
        out += count;
        continue;
      }
      const size_t kept = count < wanted - out ? count : wanted - out;
      memcpy(destination + out, source + in, kept);
      in += count;
      out += kept;
    } else if (control != -128) {
      if (in == source_length) goto corrupt;
      const size_t count = size_t(1 - control);
      const unsigned char byte = source[in++];
      if (count + 15 <= wanted - out) {
        fill_steps(destination + out, byte, count);
        out += count;
        continue;
      }
      const size_t kept = count < wanted - out ? count : wanted - out;
      memset(destination + out, byte, kept);
      out += kept;
    }
  }
  return in;

corrupt:
  RQX_FAIL(file, RQX_READ_FAILED, "PackBits data");
  return 0;
}

size_t RQX_rle_to_tifpack(int width, const uint16_t* runs, size_t run_count, unsigned char* destination,
                          size_t capacity, GFILE* file) {
  if (width <= 0) return 0;
  const size_t pixels = size_t(width);
  const size_t bytes = (pixels + 7) / 8;
  if (bytes > capacity) {
    RQX_FAIL(file, RQX_WRITE_FAILED, "bilevel row does not fit");
    return 0;
  }
  RunCursor cursor(runs, run_count);
  for (size_t x = 0; x < pixels;) {
    if (!cursor.settle()) {
      RQX_FAIL(file, RQX_READ_FAILED, "run-length line short of its width");
      return 0;
    }
    const size_t n = cursor.left() < pixels - x ? cursor.left() : pixels - x;
    put_bits_lsb(destination, x, x + n, cursor.black());
    cursor.take(n);
    x += n;
  }
  return bytes;
}

size_t RQX_rle_to_packBits(const uint16_t* runs, size_t run_count, unsigned char* destination,
                           size_t capacity, int width, GFILE* file) {
  if (width <= 0) return 0;
  const size_t pixels = size_t(width);
  PacketWriter out(destination, capacity);
  RunCursor cursor(runs, run_count);
  unsigned char literal[kPacketBytes];
  size_t gathered = 0;
  size_t x = 0;  // always on a byte boundary here
  while (x < pixels) {
    if (!cursor.settle()) goto short_line;
    const size_t whole = (cursor.left() < pixels - x ? cursor.left() : pixels - x) / 8;
    if (whole > 0) {
      // The run's whole bytes repeat one byte; a pending literal goes out first.
      if (!out.literal(literal, gathered)) goto full;
      gathered = 0;
      if (!out.repeat(cursor.black() ? 0xFF : 0x00, whole)) goto full;
      cursor.take(whole * 8);
      x += whole * 8;
      continue;
    }
    // A byte shared by several runs (or the last, partly filled byte) is assembled
    // pixel by pixel; pixels past the width are 0.
    unsigned char byte = 0;
    for (int bit = 7; bit >= 0 && x < pixels; --bit, ++x) {
      if (!cursor.settle()) goto short_line;
      if (cursor.black()) byte |= static_cast<unsigned char>(1u << bit);
      cursor.take(1);
    }
    literal[gathered++] = byte;
    if (gathered == kPacketBytes) {
      if (!out.literal(literal, gathered)) goto full;
      gathered = 0;
    }
  }
  if (!out.literal(literal, gathered)) goto full;
  return out.written();

full:
  RQX_FAIL(file, RQX_WRITE_FAILED, "PackBits output does not fit");
  return 0;
short_line:
  RQX_FAIL(file, RQX_READ_FAILED, "run-length line short of its width");
  return 0;
}
