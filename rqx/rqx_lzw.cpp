// LZW codecs of the raster file library: the coder and decoder of TIFF's LZW compression
// (codes most significant bit first, widths switched one code early), which the HRF tiles
// share, and the decoder of GIF image data (codes least significant bit first, widths
// switched when the table needs them). They work on caller buffers within the lengths
// given, and report failures on the caller's record; they read and write no file.
#include <cstdlib>
#include <cstring>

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
constexpr int kBucketCount = 257;
constexpr int32_t kBucketWords = 64;   // capacity, count, then code numbers
constexpr int32_t kBucketHeader = 2;

// Bits most significant first into a bounded destination; every bit written is set or
// cleared, so the destination need not be cleared.
class MsbWriter {
 public:
  MsbWriter(unsigned char* out, size_t capacity) : out_(out), capacity_(capacity) {}
  bool put(int code, int width) {
    acc_ = (acc_ << width) | uint32_t(code);
    bits_ += width;
    while (bits_ >= 8) {
      if (pos_ == capacity_) return false;
      bits_ -= 8;
      out_[pos_++] = static_cast<unsigned char>(acc_ >> bits_);
    }
    acc_ &= (1u << bits_) - 1;
    return true;
  }
  bool flush() {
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
  uint32_t acc_ = 0;
  int bits_ = 0;
};

int bucket_of(int prefix, int last, int length) { return (prefix + last + length) % kBucketCount; }

// Allocates what the state lacks and empties the buckets; false on a memory failure.
bool lzw_state_ready(GLZWENC* s) {
  if (!s->buckets) return false;
  if (!s->string) s->string = static_cast<unsigned char*>(malloc(kMaxCodes));
  if (!s->table) s->table = static_cast<GLZWENC_ENTRY*>(malloc(kMaxCodes * sizeof(GLZWENC_ENTRY)));
  if (!s->string || !s->table) return false;
  for (int i = 0; i < kBucketCount; ++i) {
    if (!s->buckets[i]) {
      s->buckets[i] = static_cast<int32_t*>(malloc(kBucketWords * sizeof(int32_t)));
      if (!s->buckets[i]) return false;
      s->buckets[i][0] = kBucketWords;
    }
    s->buckets[i][1] = kBucketHeader;
  }
  return true;
}

void empty_buckets(GLZWENC* s) {
  for (int i = 0; i < kBucketCount; ++i) s->buckets[i][1] = kBucketHeader;
}

int find_string(const GLZWENC* s, int prefix, int last, int length, int last_assigned) {
  const int32_t* b = s->buckets[bucket_of(prefix, last, length)];
  for (int32_t i = kBucketHeader; i < b[1]; ++i) {
    const int code = b[i];
    if (code > last_assigned) break;
    const GLZWENC_ENTRY& e = s->table[code];
    if (e.prefix == prefix && e.last == last && e.length == length) return code;
  }
  return -1;
}

bool file_string(GLZWENC* s, int code) {
  const GLZWENC_ENTRY& e = s->table[code];
  int32_t*& b = s->buckets[bucket_of(e.prefix, e.last, e.length)];
  if (b[1] == b[0]) {
    auto* grown = static_cast<int32_t*>(realloc(b, size_t(b[0]) * 2 * sizeof(int32_t)));
    if (!grown) return false;
    b = grown;
    b[0] *= 2;
  }
  b[b[1]++] = code;
  return true;
}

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

class MsbReader {
 public:
  MsbReader(const unsigned char* in, size_t length) : in_(in), length_(length) {}
  int get(int width) {  // -1 when the source ends
    while (bits_ < width) {
      if (pos_ == length_) return -1;
      acc_ = (acc_ << 8) | in_[pos_++];
      bits_ += 8;
    }
    bits_ -= width;
    const int code = int(acc_ >> bits_) & ((1 << width) - 1);
    acc_ &= (1u << bits_) - 1;
    return code;
  }

 private:
  const unsigned char* in_;
  size_t length_;
  size_t pos_ = 0;
  uint32_t acc_ = 0;
  int bits_ = 0;
};

class LsbReader {
 public:
  LsbReader(const unsigned char* in, size_t length) : in_(in), length_(length) {}
  int get(int width) {
    while (bits_ < width) {
      if (pos_ == length_) return -1;
      acc_ |= uint32_t(in_[pos_++]) << bits_;
      bits_ += 8;
    }
    const int code = int(acc_ & ((1u << width) - 1));
    acc_ >>= width;
    bits_ -= width;
    return code;
  }

 private:
  const unsigned char* in_;
  size_t length_;
  size_t pos_ = 0;
  uint32_t acc_ = 0;
  int bits_ = 0;
};

// The decoders keep every string whole, so writing a code is one copy.
struct LzwString {
  uint32_t offset;
  int32_t length;
};

class ByteStore {
 public:
  ~ByteStore() { free(bytes_); }
  bool init(size_t size) {
    bytes_ = static_cast<unsigned char*>(malloc(size));
    size_ = size;
    return bytes_ != nullptr;
  }
  // Room for `more` bytes; grows to twice the used size once 90% is used.
  bool reserve(size_t more) {
    if (used_ + more <= size_ && used_ * 10 <= size_ * 9) return true;
    size_t size = used_ * 2;
    if (size < used_ + more) size = used_ + more;
    auto* grown = static_cast<unsigned char*>(realloc(bytes_, size));
    if (!grown) return false;
    bytes_ = grown;
    size_ = size;
    return true;
  }
  unsigned char* at(size_t offset) { return bytes_ + offset; }
  size_t used() const { return used_; }
  void set_used(size_t used) { used_ = used; }

 private:
  unsigned char* bytes_ = nullptr;
  size_t size_ = 0;
  size_t used_ = 0;
};

// What sets the TIFF and GIF streams apart; the bit order is the reader's.
struct LzwDialect {
  // TIFF: the width grows one code early (10 bits from 510 on, 11 from 1022, 12 from
  // 2046) and a table that reaches 4094 starts again as after a Clear. GIF: the width
  // grows when the table needs it and a full table takes no more entries until a Clear.
  bool early_change;
  // GIF: a string that passes the end of the output is written up to the end; TIFF
  // stops before it.
  bool cut_last_string;
  const char* corrupt;  // extra text of a stream that does not decode
};

// Width of the next code once `newest` is the newest entry: the smallest that holds the
// code after it (one code early), at most 12 bits.
int decoder_width(int newest, bool early_change) {
  int width = 2;
  while (newest + 1 + (early_change ? 1 : 0) >= (1 << width) && width < 12) ++width;
  return width;
}

// Decodes codes of root_bits + 1 bits and more into destination until the End code or
// until capacity bytes are out. Data must start with a Clear code. 1, or 0 with a status.
template <typename Reader>
int lzw_decode(Reader in, unsigned char* destination, int root_bits, size_t capacity, GFILE* file,
               const LzwDialect& dialect) {
  if (root_bits < 2 || root_bits > 8) {
    RQX_FAIL(file, RQX_READ_FAILED, dialect.early_change ? "LZW code size" : dialect.corrupt);
    return 0;
  }
  const int clear = 1 << root_bits;
  const int end = clear + 1;
  ByteStore store;
  if (!store.init(20480)) {
    RQX_FAIL(file, RQX_NO_MEMORY, "LZW decoder");
    return 0;
  }
  // The roots sit at the start of the store for good; a reset drops everything after them.
  LzwString table[kMaxCodes];
  for (int i = 0; i < clear; ++i) {
    *store.at(i) = static_cast<unsigned char>(i);
    table[i] = LzwString{uint32_t(i), 1};
  }
  size_t out = 0;
  int width = root_bits + 1;
  int newest = end;
  int previous = -1;     // -1: the next code starts a fresh table and must be a root
  bool started = false;  // the table is set up only by a Clear
  auto reset = [&] {
    store.set_used(size_t(clear));
    width = root_bits + 1;
    newest = end;
    previous = -1;
  };

  while (out < capacity) {
    const int code = in.get(width);
    if (code < 0) break;
    if (code == end) return 1;
    if (code == clear) {
      reset();
      started = true;
      continue;
    }
    if (previous < 0) {
      if (!started || code > clear) break;
      destination[out++] = static_cast<unsigned char>(code);
      previous = code;
      continue;
    }
    if (code > newest + 1) break;

    const LzwString prior = table[previous];
    const int32_t length = code == newest + 1 ? prior.length + 1 : table[code].length;
    size_t take = size_t(length);
    if (take > capacity - out) {
      if (!dialect.cut_last_string) return 1;
      take = capacity - out;
    }
    // A full table takes no more entries.
    if (newest < kMaxCodes - 1) {
      const int32_t added_length = prior.length + 1;
      if (!store.reserve(size_t(added_length))) {
        RQX_FAIL(file, RQX_NO_MEMORY, "LZW decoder");
        return 0;
      }
      const size_t offset = store.used();
      memcpy(store.at(offset), store.at(prior.offset), size_t(prior.length));
      const size_t first_of = code == newest + 1 ? prior.offset : table[code].offset;
      *store.at(offset + prior.length) = *store.at(first_of);
      store.set_used(offset + added_length);
      table[++newest] = LzwString{uint32_t(offset), added_length};
    }
    memcpy(destination + out, store.at(table[code].offset), take);
    out += take;
    previous = code;
    if (dialect.early_change && newest >= kLastCode)
      reset();  // the table is full: reset as Clear would, without a Clear code
    else
      width = decoder_width(newest, dialect.early_change);
  }
  if (out >= capacity) return 1;
  RQX_FAIL(file, RQX_READ_FAILED, dialect.corrupt);
  return 0;
}

}  // namespace

size_t RQX_tif_lzw(const unsigned char* source, unsigned char* destination, size_t capacity,
                   size_t source_length, GLZWENC* state, GFILE* file) {
  if (!lzw_state_ready(state)) {
    RQX_FAIL(file, RQX_NO_MEMORY, "LZW coder");
    return 0;
  }
  MsbWriter out(destination, capacity);
  int width = 9;
  int next = kFirstFree;
  int prefix = -1;
  state->string_length = 0;
  if (!out.put(kClear, width)) goto full;
  for (size_t i = 0; i < source_length; ++i) {
    const unsigned char byte = source[i];
    if (state->string_length == 0) {
      prefix = byte;
      state->string[0] = byte;
      state->string_length = 1;
      continue;
    }
    const int length = state->string_length + 1;
    const int found = find_string(state, prefix, byte, length, next - 1);
    if (found >= 0) {
      prefix = found;
      state->string[state->string_length++] = byte;
      continue;
    }
    if (!out.put(prefix, width)) goto full;
    state->table[next] = GLZWENC_ENTRY{length, static_cast<uint16_t>(prefix), byte};
    if (!file_string(state, next)) {
      RQX_FAIL(file, RQX_NO_MEMORY, "LZW coder");
      return 0;
    }
    const int assigned = next++;
    state->string[0] = byte;
    state->string_length = 1;
    prefix = byte;
    if (assigned == kLastCode) {
      if (!out.put(kClear, width)) goto full;
      empty_buckets(state);
      width = 9;
      next = kFirstFree;
    } else {
      width = coder_width_after(assigned, width);
    }
  }
  if (state->string_length > 0) {
    if (!out.put(prefix, width)) goto full;
    // The decoder makes an entry for this last code, so End goes out at the width
    // that entry gives it.
    width = coder_width_after(next, width);
  }
  if (!out.put(kEnd, width) || !out.flush()) goto full;
  return out.written();

full:
  RQX_FAIL(file, RQX_WRITE_FAILED, "LZW output does not fit");
  return 0;
}

int RQX_un_lzw(const unsigned char* source, size_t source_length, unsigned char* destination,
               int root_bits, size_t capacity, GFILE* file) {
  static const LzwDialect kTiff{true, false, "LZW data"};
  return lzw_decode(MsbReader(source, source_length), destination, root_bits, capacity, file, kTiff);
}

int un_lzw_gif(const unsigned char* source, size_t source_length, unsigned char* destination,
               int min_code_size, size_t wanted, GFILE* file) {
  static const LzwDialect kGif{false, true, "Gif decode"};
  return lzw_decode(LsbReader(source, source_length), destination, min_code_size, wanted, file, kGif);
}
