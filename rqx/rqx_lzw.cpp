// LZW codecs of the raster file library: the coder and decoder of TIFF's LZW compression
// (codes most significant bit first, widths switched one code early), which the HRF tiles
// share, and the decoder of GIF image data (codes least significant bit first, widths
// switched when the table needs them). They work on caller buffers within the lengths
// given, and report failures on the caller's record; they read and write no file.
#include <cstdlib>
#include <cstring>

#include "platform/byteorder.h"
#include "rqx/rqx_module.h"

namespace {

constexpr int kMaxCodes = 4096;

// ---- TIFF coder --------------------------------------------------------------------------

constexpr int kClear = 256;
constexpr int kEnd = 257;
constexpr int kFirstFree = 258;
// The coder clears at 4094 rather than 4095 so that a decoder, which assigns its entries
// one code behind, never needs a 13-bit code.
constexpr int kLastCode = 4094;

// The string finder: open addressing over (prefix code, byte) keys, each slot holding the
// key above a 12-bit code and 0 when empty (codes of strings are at least 258, so a filled
// slot is never 0). Twice as many slots as a table holds codes keeps the probes short.
constexpr int kSlotBits = 13;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr size_t kSlotBytes = sizeof(uint32_t) << kSlotBits;

// A string's first slot is its prefix code mixed with a random number of its last byte, so
// the next lookup waits only for one exclusive or once the prefix is known (the byte's
// number is looked up meanwhile). Strings made one after another with the same last byte
// take neighbouring slots, so a slot that is taken is left by an odd step of the byte's
// own, which leaves such a block at once instead of walking along it.
struct ByteMixes {
  uint16_t first[256];
  uint16_t step[256];
  constexpr ByteMixes() : first(), step() {
    uint32_t x = 0x2545F491u;
    const auto next = [&x] {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      return x;
    };
    for (int b = 0; b < 256; ++b) {
      first[b] = uint16_t(next() & kSlotMask);
      step[b] = uint16_t((next() & kSlotMask) | 1);
    }
  }
};
constexpr ByteMixes kByteMix;

// Bits most significant first into a bounded destination, four bytes at a time; every bit
// written is set or cleared, so the destination need not be cleared.
class MsbWriter {
 public:
  MsbWriter(unsigned char* out, size_t capacity) : out_(out), capacity_(capacity) {}
  bool put(uint32_t code, int width) {
    acc_ = (acc_ << width) | code;
    bits_ += width;
    if (bits_ < 32) return true;
    bits_ -= 32;
    if (capacity_ - pos_ < 4) return false;  // these bits are whole bytes of the output
    plat_put_be32(out_ + pos_, uint32_t(acc_ >> bits_));
    pos_ += 4;
    return true;
  }
  bool flush() {
    for (; bits_ >= 8; bits_ -= 8) {
      if (pos_ == capacity_) return false;
      out_[pos_++] = static_cast<unsigned char>(acc_ >> (bits_ - 8));
    }
    if (bits_ == 0) return true;
    if (pos_ == capacity_) return false;
    out_[pos_++] = static_cast<unsigned char>(acc_ << (8 - bits_));
    bits_ = 0;
    return true;
  }
  size_t written() const { return pos_; }

 private:
  unsigned char* out_;
  size_t capacity_;
  size_t pos_ = 0;
  uint64_t acc_ = 0;
  int bits_ = 0;
};

// Width of the code written after `assigned` became the newest code.
int coder_width_after(int assigned, int width) {
  switch (assigned) {
    case 511: return 10;
    case 1023: return 11;
    case 2047: return 12;
    default: return width;
  }
}

// ---- Decoders ------------------------------------------------------------------------------

// The TIFF reader takes each code from the eight source bytes at its bit position, so it
// keeps no bits in hand; near the source's end it reads byte by byte. get() gives -1 once
// fewer bits than a code remain.
class MsbReader {
 public:
  MsbReader(const unsigned char* in, size_t length) : in_(in), length_(length) {}
  int get(int width) {
    if (uint64_t(width) > uint64_t(length_) * 8 - bit_) return -1;
    const size_t byte = size_t(bit_ >> 3);
    uint64_t word = 0;
    if (length_ - byte >= 8) {
      word = plat_get_be64(in_ + byte);
    } else {
      for (size_t i = byte; i < byte + 8; ++i) word = (word << 8) | (i < length_ ? in_[i] : 0);
    }
    return take(word, width);
  }
  // For a loop of its own: the source, the bit position, and the position below which
  // the eight bytes at the position are all in the source.
  const unsigned char* bytes() const { return in_; }
  uint64_t position() const { return bit_; }
  void set_position(uint64_t bit) { bit_ = bit; }
  uint64_t eight_bytes_below() const { return length_ >= 8 ? uint64_t(length_ - 7) * 8 : 0; }

 private:
  int take(uint64_t word, int width) {
    const int code = int((word << (bit_ & 7)) >> (64 - width));
    bit_ += uint64_t(width);
    return code;
  }
  const unsigned char* in_;
  size_t length_;
  uint64_t bit_ = 0;
};

// The GIF reader keeps up to 63 bits in hand and refills eight bytes at a time while the
// source has them; get() gives -1 once fewer bits than a code remain.
class LsbReader {
 public:
  LsbReader(const unsigned char* in, size_t length) : in_(in), length_(length) {}
  int get(int width) {
    if (bits_ < width) {
      refill();
      if (bits_ < width) return -1;
    }
    const int code = int(acc_ & ((1u << width) - 1));
    acc_ >>= width;
    bits_ -= width;
    return code;
  }

 private:
  void refill() {
    if (length_ - pos_ >= 8) {
      const int take = (63 - bits_) >> 3;
      acc_ |= (plat_get_le64(in_ + pos_) & ((uint64_t(1) << (8 * take)) - 1)) << bits_;
      bits_ += 8 * take;
      pos_ += size_t(take);
      return;
    }
    for (; bits_ <= 55 && pos_ < length_; bits_ += 8) acc_ |= uint64_t(in_[pos_++]) << bits_;
  }
  const unsigned char* in_;
  size_t length_;
  size_t pos_ = 0;
  uint64_t acc_ = 0;
  int bits_ = 0;
};

// Copies n bytes between regions that do not overlap, without a library call for the
// short strings that make up most of a stream and without touching bytes past n.
inline void copy_string(unsigned char* to, const unsigned char* from, size_t n) {
  uint64_t a, b;
  if (n >= 16) {
    memcpy(to, from, n);
  } else if (n >= 8) {
    memcpy(&a, from, 8);
    memcpy(&b, from + n - 8, 8);
    memcpy(to, &a, 8);
    memcpy(to + n - 8, &b, 8);
  } else if (n >= 4) {
    uint32_t c, d;
    memcpy(&c, from, 4);
    memcpy(&d, from + n - 4, 4);
    memcpy(to, &c, 4);
    memcpy(to + n - 4, &d, 4);
  } else {
    // One to three bytes, read before any is written so that no read waits on a write.
    const unsigned char a = from[0], b = from[n / 2], c = from[n - 1];
    to[0] = a;
    to[n / 2] = b;
    to[n - 1] = c;
  }
}

// Decodes codes of root_bits + 1 bits and more into destination until the End code or
// until capacity bytes are out. Data must start with a Clear code. 1, or 0 with a status.
// TIFF rules (kTiff): the width grows one code early (10 bits from 510 on, 11 from 1022,
// 12 from 2046), a table that reaches 4094 starts again as after a Clear, and decoding
// stops before a string that would pass the end of the output. GIF: the width grows when
// the table needs it, a full table takes no more entries until a Clear, and the string
// that passes the end is written up to the end.
// Every string is written into the destination right behind the one before, so an entry
// is the place of the previous string there, one byte longer: the byte behind it is the
// first byte of the string that made the entry. Writing a code is one copy out of the
// destination itself, and the table needs no store of its own.
// TIFF streams go through a quick loop while the destination has room for any string and
// 16 bytes more and the source has eight bytes at the position: strings are copied in
// 16-byte steps (the bytes past a string are written over by the strings after it), and
// only the rare codes (Clear, End, a code past the table, the table's end) leave it for
// the plain step, which decodes every code as the rules say. So the bytes past the end
// decoded (up to 15 of them within the capacity) may have been written; nothing beyond.
template <bool kTiff, typename Reader>
int lzw_decode(Reader in, unsigned char* destination, int root_bits, size_t capacity, GFILE* file,
               const char* corrupt, size_t* written = nullptr) {
  if (root_bits < 2 || root_bits > 8) {
    RQX_FAIL(file, RQX_READ_FAILED, kTiff ? "LZW code size" : corrupt);
    return 0;
  }
  const int clear = 1 << root_bits;
  const int end = clear + 1;
  constexpr int kEarly = kTiff ? 1 : 0;
  // A string is never longer than the table has entries; the quick loop needs room for
  // the longest in whole 16-byte steps.
  constexpr size_t kQuickRoom = kMaxCodes + 16;
  unsigned char roots[256 + 16] = {};  // 16-byte steps read past the last root
  // The table is two arrays: the lengths decide where each string goes, so every code
  // waits on the load of its length; kept apart (8 KB) they stay in the first-level
  // cache, where entries of both kinds together (64 KB) would not. Codes that are no
  // string (Clear, End, entries not made yet) have length 0, so one test of the length
  // finds every code the quick loop leaves to the plain step.
  const unsigned char* at[kMaxCodes];  // a root byte, or bytes already in the destination
  uint16_t length[kMaxCodes] = {};
  for (int i = 0; i < clear; ++i) {
    roots[i] = static_cast<unsigned char>(i);
    at[i] = roots + i;
    length[i] = 1;
  }
  unsigned char* out = destination;
  unsigned char* const stop = destination + capacity;
  int width = root_bits + 1;
  int limit = 1 << width;   // the width grows when the code after the next reaches this
  int newest = end;
  const unsigned char* previous = nullptr;  // null: the next code starts a fresh table
  size_t previous_length = 0;
  bool started = false;  // the table is set up only by a Clear

  // Back to the roots alone, as a Clear code sets the table.
  const auto fresh_table = [&] {
    memset(length + end + 1, 0, sizeof(length[0]) * size_t(newest - end));
    width = root_bits + 1;
    limit = 1 << width;
    newest = end;
    previous = nullptr;
  };
  // Success reports the end of the bytes written.
  const auto done = [&] {
    if (written) *written = size_t(out - destination);
    return 1;
  };
  for (;;) {
    if constexpr (kTiff) {
      if (previous && capacity >= kQuickRoom) {
        // The state in locals of its own, so that it stays in registers.
        const unsigned char* const source = in.bytes();
        const uint64_t bits_below = in.eight_bytes_below();
        unsigned char* const quick_stop = stop - kQuickRoom;  // the last place a string may start
        uint64_t bit = in.position();
        unsigned char* o = out;
        const unsigned char* prev = previous;
        size_t prev_length = previous_length;
        int entry = newest;
        int w = width;
        // The entry after which the width grows, or the table ends.
        int event = w < 12 ? (1 << w) - 2 : kLastCode;
        bool full = false;
        // Writes the string of one code and makes its entry; false, with nothing done, for
        // a code the plain step must take (Clear, End, a code past the table).
        const auto string_of = [&](int code) {
          size_t n = length[code];
          if (n != 0) [[likely]] {
            RQX_copy_in_steps(o, at[code], n);
          } else {
            if (code != entry + 1) return false;
            // The previous string and its own first byte: the previous string ends where
            // this one starts.
            n = prev_length + 1;
            RQX_copy_in_steps(o, prev, prev_length);
            o[prev_length] = *prev;
          }
          bit += uint64_t(w);
          ++entry;
          at[entry] = prev;
          length[entry] = uint16_t(prev_length + 1);
          prev = o;
          prev_length = n;
          o += n;
          return true;
        };
        while (o <= quick_stop && bit < bits_below) {
          // The eight bytes at the position hold at least 57 bits past it: two codes.
          const uint64_t word = plat_get_be64(source + (bit >> 3)) << (bit & 7);
          if (!string_of(int(word >> (64 - w)))) break;
          if (entry < event && o <= quick_stop) [[likely]] {
            if (!string_of(int((word << w) >> (64 - w)))) break;
            if (entry < event) [[likely]]
              continue;
          } else if (entry < event) {
            break;  // no room for another string
          }
          if (entry >= kLastCode) {
            full = true;
            break;
          }
          ++w;
          event = w < 12 ? (1 << w) - 2 : kLastCode;
        }
        in.set_position(bit);
        out = o;
        previous = prev;
        previous_length = prev_length;
        newest = entry;
        width = w;
        limit = 1 << w;
        if (full) fresh_table();
      }
    }
    if (out == stop) [[unlikely]]
      return done();
    const int code = in.get(width);
    if (code < 0) [[unlikely]]
      break;
    if (code == clear || code == end) [[unlikely]] {
      if (code == end) return done();
      fresh_table();
      started = true;
      continue;
    }
    if (!previous) [[unlikely]] {
      if (!started || code > clear) break;  // the first code of a table must be a root
      *out = static_cast<unsigned char>(code);
      previous = out++;
      previous_length = 1;
      continue;
    }
    const bool repeat = code > newest;  // the previous string and its own first byte
    if (repeat && code != newest + 1) break;
    const size_t n = repeat ? previous_length + 1 : length[code];
    size_t take = n;
    if (take > size_t(stop - out)) [[unlikely]] {
      if (kTiff) return done();
      take = size_t(stop - out);
    }
    const unsigned char* const from = repeat ? previous : at[code];
    if (kTiff || newest < kMaxCodes - 1) {
      ++newest;
      at[newest] = previous;
      length[newest] = uint16_t(previous_length + 1);
    }
    if (!repeat) {
      copy_string(out, from, take);
    } else {
      // The previous string ends where this one starts.
      const size_t head = take < previous_length ? take : previous_length;
      copy_string(out, previous, head);
      if (take > head) out[head] = *previous;
    }
    previous = out;
    previous_length = n;
    out += take;
    if (kTiff && newest >= kLastCode) [[unlikely]] {
      // The table is full: start again as Clear would, without a Clear code.
      fresh_table();
    } else if (newest + 1 + kEarly >= limit && width < 12) {
      ++width;
      limit <<= 1;
    }
  }
  RQX_FAIL(file, RQX_READ_FAILED, corrupt);
  return 0;
}

}  // namespace

size_t RQX_tif_lzw(const unsigned char* source, unsigned char* destination, size_t capacity,
                   size_t source_length, GLZWENC* state, GFILE* file) {
  if (!state->strings) state->strings = static_cast<uint32_t*>(malloc(kSlotBytes));
  if (!state->strings) {
    RQX_FAIL(file, RQX_NO_MEMORY, "LZW coder");
    return 0;
  }
  uint32_t* const slots = state->strings;
  memset(slots, 0, kSlotBytes);
  MsbWriter out(destination, capacity);
  int width = 9;
  uint32_t next = kFirstFree;
  if (!out.put(kClear, width)) goto full;
  if (source_length > 0) {
    // The current string is always in the table: a single byte is its own code, and a
    // longer one is its prefix's code and its last byte.
    uint32_t prefix = source[0];
    for (size_t i = 1; i < source_length; ++i) {
      const uint32_t byte = source[i];
      const uint32_t key = (prefix << 8) | byte;
      uint32_t h = prefix ^ kByteMix.first[byte];
      uint32_t slot = slots[h];
      if (slot != 0 && (slot >> 12) != key) {
        const uint32_t step = kByteMix.step[byte];
        do {
          h = (h + step) & kSlotMask;
          slot = slots[h];
        } while (slot != 0 && (slot >> 12) != key);
      }
      if (slot != 0) {
        prefix = slot & 0xFFF;
        continue;
      }
      if (!out.put(prefix, width)) goto full;
      slots[h] = (key << 12) | next;
      const int assigned = int(next++);
      prefix = byte;
      if (assigned == kLastCode) {
        if (!out.put(kClear, width)) goto full;
        memset(slots, 0, kSlotBytes);
        width = 9;
        next = kFirstFree;
      } else {
        width = coder_width_after(assigned, width);
      }
    }
    if (!out.put(prefix, width)) goto full;
    // The decoder makes an entry for this last code, so End goes out at the width
    // that entry gives it.
    width = coder_width_after(int(next), width);
  }
  if (!out.put(kEnd, width) || !out.flush()) goto full;
  return out.written();

full:
  RQX_FAIL(file, RQX_WRITE_FAILED, "LZW output does not fit");
  return 0;
}

void RQX_tif_lzw_release(GLZWENC* state) {
  free(state->strings);
  state->strings = nullptr;
}

int RQX_un_lzw(const unsigned char* source, size_t source_length, unsigned char* destination,
               int root_bits, size_t capacity, GFILE* file, size_t* written) {
  return lzw_decode<true>(MsbReader(source, source_length), destination, root_bits, capacity, file, "LZW data",
                          written);
}

int un_lzw_gif(const unsigned char* source, size_t source_length, unsigned char* destination,
               int min_code_size, size_t wanted, GFILE* file) {
  return lzw_decode<false>(LsbReader(source, source_length), destination, min_code_size, wanted, file,
                           "Gif decode");
}
