// The fax codec: T.6 and T.4 (one- and two-dimensional, and TIFF's Modified Huffman rows)
// decoders from a bounded coded buffer to run-length lines, the Group 4 and Group 3 coders
// from run-length lines to a bounded output, the run store that collects decoded lines,
// and the conversions between run-length lines and packed rows. No files, no messages:
// every failure is a codec status.
#include "rqx/rqx_ccitt.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "rqx/rqx_ccitt_tables.h"

using namespace rqx_fax;

namespace {

// ---- Reading code bits -------------------------------------------------------------------

// Stream bits, first bit lowest, from a buffer of known length. Past the end the reader
// supplies zero bits and counts them: a code that used any of them ran off the data.
// Zero bits can never form a long valid code sequence (seven zero bits are no mode, thirteen
// no run), so a decoder fed padding stops within a few codes.
class BitReader {
 public:
  BitReader(const unsigned char* begin, size_t length) : begin_(begin), p_(begin), end_(begin + length) {}

  uint64_t bits() const { return buf_; }
  void consume(int n) {
    buf_ >>= n;
    held_ -= n;
  }
  // At least 32 bits held (zero padding past the end).
  void need32() {
    if (held_ < 32) refill();
  }
  // True when a code used bits beyond the end of the data.
  bool overrun() const { return padding_ > held_; }
  // Bits held that come from the data.
  int real_held() const { return held_ > padding_ ? held_ - padding_ : 0; }
  bool at_data_end() const { return p_ == end_ && real_held() == 0; }

  // Data bits consumed so far.
  uint64_t consumed() const {
    uint64_t loaded = uint64_t(p_ - begin_) * 8;
    return loaded - uint64_t(real_held());
  }
  // Bytes used, in whole 16-bit words, never more than the data holds.
  size_t bytes_used() const {
    size_t bytes = size_t((consumed() + 15) / 16) * 2;
    size_t length = size_t(end_ - begin_);
    return bytes < length ? bytes : length;
  }

  // Resuming a saved position: `bits` low bits of `buffer` come before the byte at p.
  void resume(const unsigned char* p, uint32_t buffer, int bits) {
    p_ = p;
    buf_ = bits ? (buffer & (0xFFFFFFFFu >> (32 - bits))) : 0;
    held_ = bits;
    resumed_at_ = p;
  }
  // Saves the position with as few bits held as possible (fewer than 8 of the bytes read
  // since resuming), so that the saved buffer fits 32 bits.
  void save(const unsigned char** p, uint32_t* buffer, int32_t* bits) {
    int held = real_held();
    const unsigned char* q = p_;
    while (held >= 8 && q > resumed_at_) {
      held -= 8;
      --q;
    }
    *p = q;
    *bits = held;
    *buffer = held ? uint32_t(buf_ & ((uint64_t(1) << held) - 1)) : 0;
  }

 private:
  void refill() {
    if (end_ - p_ >= 8) {
      uint64_t v;
      memcpy(&v, p_, 8);
      buf_ |= v << held_;
      p_ += (63 - held_) >> 3;
      held_ |= 56;
      return;
    }
    while (held_ <= 56 && p_ < end_) {
      buf_ |= uint64_t(*p_++) << held_;
      held_ += 8;
    }
    if (held_ < 32) {  // the bits above held_ are already zero
      padding_ += 32;
      held_ += 32;
    }
  }

  const unsigned char* begin_;
  const unsigned char* p_;
  const unsigned char* end_;
  const unsigned char* resumed_at_ = nullptr;
  uint64_t buf_ = 0;
  int held_ = 0;
  int padding_ = 0;
};

constexpr uint32_t kEol = 0x800;           // 000000000001 in stream order
constexpr uint32_t kEofbFirst20 = 0x800;   // an end-of-line code and eight more zero bits

// Reads one run (make-up codes and a terminating code) of the given colour. Returns the run,
// or -1 where the bits begin no code of that colour. Runs are capped at 0x10000 so that a
// long chain of make-up codes cannot overflow; any such run is longer than a line.
inline int read_run(BitReader& in, const uint16_t* table) {
  int run = 0;
  for (;;) {
    in.need32();
    uint16_t e = table[in.bits() & ((1u << kRunIndexBits) - 1)];
    if ((e & 15) == 0 || e == kZeroRunEntry) return -1;
    in.consume(e & 15);
    int part = e >> 4;
    run += part;
    if (run > 0x10000) run = 0x10000;
    if (part < 64) return run;
  }
}

// ---- Line decoding -----------------------------------------------------------------------

enum LineResult { kLine, kEndOfBlock, kBad };

constexpr int kGuardEntries = 2;   // zero entries before a line buffer (see LineBuffer)
constexpr int kTailEntries = 6;    // zero entries after the runs of a reference line

// A run-length line buffer with zero guard entries on both sides: the two-dimensional
// decoder steps its reference pointer one entry back after a left vertical code and reads
// a few entries past the last run, and delivery may prepend a zero run (inverted lines).
struct LineBuffer {
  explicit LineBuffer(int width) : entries(size_t(width) + kGuardEntries + kTailEntries + 4, 0) {}
  uint16_t* runs() { return entries.data() + kGuardEntries; }
  std::vector<uint16_t> entries;
};

// Most runs a decoded line may have: every run is at least one pixel except the first, so
// a sound line has at most width + 1; one more is tolerated for a zero run from a lax coder.
inline int max_runs(int width) { return width + 2; }

// Decodes one two-dimensional line against `ref` (runs adding up to the width, zero
// entries around them) into `out`. With `g4`, seven zero bits at the start of a line may
// begin the end-of-facsimile-block.
LineResult decode_2d(BitReader& in, const uint16_t* ref, uint16_t* out, int width, bool g4, int* count) {
  const int limit = max_runs(width);
  uint16_t* pa = out;
  const uint16_t* pb = ref;
  int a0 = 0;
  int pending = 0;  // pixels of the current colour from the last change to a0
  int b1 = *pb++;

  // b1 must lie right of a0 except at the start of the line (a0 before pixel 0).
  auto check_b1 = [&] {
    if (pa != out)
      while (b1 <= a0 && b1 < width) {
        b1 += pb[0] + pb[1];
        pb += 2;
      }
  };
  auto append = [&](int run) -> bool {
    if (pa - out >= limit) return false;
    *pa++ = uint16_t(run);
    return true;
  };

  while (a0 < width) {
    in.need32();
    uint8_t entry = kModes[in.bits() & 127];
    Mode mode = Mode(entry & 15);
    switch (mode) {
      case kV0:
      case kVR1:
      case kVR2:
      case kVR3:
      case kVL1:
      case kVL2:
      case kVL3: {
        in.consume(entry >> 4);
        check_b1();
        static constexpr int kDelta[] = {0, 1, 2, 3, -1, -2, -3};
        int d = kDelta[mode];
        int a1 = b1 + d;
        if (a1 < a0 || a1 > width || !append(pending + a1 - a0)) return kBad;
        pending = 0;
        a0 = a1;
        if (d >= 0)
          b1 += *pb++;
        else
          b1 -= *--pb;
        break;
      }
      case kHorizontal: {
        in.consume(3);
        bool black = (pa - out) & 1;
        int r1 = read_run(in, black ? kBlackRuns.data() : kWhiteRuns.data());
        if (r1 < 0) return kBad;
        int r2 = read_run(in, black ? kWhiteRuns.data() : kBlackRuns.data());
        if (r2 < 0 || a0 + r1 + r2 > width) return kBad;
        if (!append(pending + r1) || !append(r2)) return kBad;
        pending = 0;
        a0 += r1 + r2;
        break;
      }
      case kPass: {
        in.consume(4);
        check_b1();
        int b2 = b1 + *pb++;
        if (b2 > width || b2 < a0) return kBad;
        pending += b2 - a0;
        a0 = b2;
        b1 = b2 + *pb++;
        break;
      }
      case kSevenZeros:
        if (g4 && pa == out && a0 == 0 && (in.bits() & 0xFFFFF) == kEofbFirst20 && in.real_held() >= 20) {
          in.consume(in.real_held() < 24 ? in.real_held() : 24);
          return kEndOfBlock;
        }
        return kBad;
      case kExtension:
        return kBad;
    }
  }
  if (pending > 0 && !append(pending)) return kBad;
  *count = int(pa - out);
  for (int i = 0; i < 4; ++i) pa[i] = 0;
  return kLine;
}

// Decodes one one-dimensional line into `out`. With `cut`, a last run that passes the width
// is cut there (rows of TIFF's Modified Huffman coding); otherwise that is bad data.
LineResult decode_1d(BitReader& in, uint16_t* out, int width, bool cut, int* count) {
  const int limit = max_runs(width);
  int a0 = 0;
  int n = 0;
  while (a0 < width) {
    int run = read_run(in, (n & 1) ? kBlackRuns.data() : kWhiteRuns.data());
    if (run < 0) return kBad;
    if (a0 + run > width) {
      if (!cut) return kBad;
      run = width - a0;
    }
    if (n >= limit) return kBad;
    out[n++] = uint16_t(run);
    a0 += run;
  }
  *count = n;
  for (int i = 0; i < 4; ++i) out[n + i] = 0;
  return kLine;
}

// Consumes an end-of-line code, with any zero fill before it. False when the bits are
// neither (or the data ends first).
bool read_eol(BitReader& in) {
  in.need32();
  uint32_t next = uint32_t(in.bits() & 0xFFF);
  if (next == kEol) {
    in.consume(12);
    return !in.overrun();
  }
  if (next != 0) return false;
  for (;;) {
    in.need32();
    int real = in.real_held();
    if (real == 0) return false;
    uint64_t held = in.bits() & (real >= 64 ? ~uint64_t(0) : ((uint64_t(1) << real) - 1));
    if (held == 0) {
      in.consume(real);
      continue;
    }
    in.consume(__builtin_ctzll(held) + 1);
    return true;
  }
}

// ---- Whole-stream decoding ---------------------------------------------------------------

bool valid_decoder_block(const GFAXDEC* dec) {
  return dec && dec->width >= 1 && dec->width <= RQX_FAX_MAX_WIDTH && dec->lines >= 0 &&
         (dec->data || dec->length == 0);
}

class StreamDecoder {
 public:
  StreamDecoder(GFAXDEC* dec, GRUNBUF* store, RQX_FAX_LINE_FN fn)
      : dec_(dec), store_(store), fn_(fn ? fn : RQX_nine2buf), in_(dec->data, dec->length),
        width_(dec->width), expected_(dec->lines), flags_(dec->flags), offset_(dec->first_run_offset),
        a_(dec->width), b_(dec->width) {
    dec->first_run_offset = 0;
    ref_ = a_.runs();
    cur_ = b_.runs();
    ref_[0] = uint16_t(width_);  // the line before the first: all white
  }

  BitReader& in() { return in_; }
  uint16_t* ref() { return ref_; }
  uint16_t* cur() { return cur_; }
  int delivered() const { return delivered_; }
  int expected() const { return expected_; }

  // Hands the line in cur() to the callback and makes it the next reference line. Returns
  // the callback's status.
  int32_t deliver(int count) {
    int32_t status = deliver_line(cur_, count, ++delivered_);
    std::swap(ref_, cur_);
    return status;
  }

  int32_t deliver_line(uint16_t* runs, int count, int line) {
    runs[0] = uint16_t(runs[0] + offset_);
    const uint16_t* list = runs;
    int n = count;
    if (flags_ & RQX_FAX_INVERT) {
      if (runs[0] == 0) {
        ++list;
        --n;
      } else {
        runs[-1] = 0;
        --list;
        ++n;
      }
    }
    int32_t status = fn_(store_, list, n, line);
    runs[0] = uint16_t(runs[0] - offset_);
    if (flags_ & RQX_FAX_INVERT) runs[-1] = 0;
    return status;
  }

  int32_t finish(int32_t status, int lines) {
    dec_->lines = lines;
    dec_->bytes_used = in_.bytes_used();
    return status;
  }
  int32_t bad() { return finish(RQX_FAX_BAD_DATA, delivered_); }

 private:
  GFAXDEC* dec_;
  GRUNBUF* store_;
  RQX_FAX_LINE_FN fn_;
  BitReader in_;
  int width_;
  int expected_;
  uint32_t flags_;
  int32_t offset_;
  LineBuffer a_, b_;
  uint16_t* ref_;
  uint16_t* cur_;
  int delivered_ = 0;
};

inline uint64_t real_bits(const BitReader& in) {
  int real = in.real_held();
  return in.bits() & (real >= 64 ? ~uint64_t(0) : ((uint64_t(1) << real) - 1));
}

// After the expected lines only an end code or zero fill may follow, up to the end of the
// data (TIFF strips of Group 3 carry no end code).
int32_t decode_trailer_g4(StreamDecoder& d) {
  BitReader& in = d.in();
  for (;;) {
    in.need32();
    int real = in.real_held();
    if (real == 0) return d.finish(RQX_FAX_OK, d.delivered());
    if (real_bits(in) == 0) {
      in.consume(real);
      continue;
    }
    if (real >= 20 && (in.bits() & 0xFFFFF) == kEofbFirst20) {
      in.consume(real < 24 ? real : 24);
      return d.finish(RQX_FAX_OK, d.delivered());
    }
    return d.finish(RQX_FAX_BAD_DATA, d.expected());
  }
}

int32_t decode_trailer_g3(StreamDecoder& d, bool tagged) {
  BitReader& in = d.in();
  for (;;) {
    in.need32();
    int real = in.real_held();
    if (real == 0) return d.finish(RQX_FAX_OK, d.delivered());
    if (real_bits(in) == 0) {
      in.consume(real);
      continue;
    }
    // Some bits follow: they must be end-of-line codes (with their tags).
    if (!read_eol(in)) return d.finish(RQX_FAX_BAD_DATA, d.expected());
    if (tagged) in.consume(1);
    if (in.overrun()) return d.finish(RQX_FAX_OK, d.delivered());
  }
}

}  // namespace

// ---- Decoders ----------------------------------------------------------------------------

int32_t RQX_CVT_24_9f(GFAXDEC* dec, GRUNBUF* store, RQX_FAX_LINE_FN line_fn) {
  if (!valid_decoder_block(dec)) return RQX_FAX_BAD_DATA;
  try {
    StreamDecoder d(dec, store, line_fn);
    const int width = dec->width;
    for (;;) {
      if (d.delivered() == d.expected()) return decode_trailer_g4(d);
      int count = 0;
      LineResult r = decode_2d(d.in(), d.ref(), d.cur(), width, true, &count);
      if (r == kEndOfBlock) {
        if (d.in().overrun()) return d.bad();
        return d.finish(RQX_FAX_OK, d.delivered());
      }
      if (r == kBad || d.in().overrun()) return d.bad();
      int32_t status = d.deliver(count);
      if (!(status & 1)) return status;
    }
  } catch (const std::bad_alloc&) {
    return RQX_FAX_NO_MEMORY;
  }
}

int32_t RQX_CVT_23_9f(GFAXDEC* dec, GRUNBUF* store, RQX_FAX_LINE_FN line_fn) {
  if (!valid_decoder_block(dec)) return RQX_FAX_BAD_DATA;
  const bool tagged = dec->k >= 0;
  if (tagged) {
    // Two-dimensional data must begin with an end-of-line code and tag 1 (a 1-D line).
    BitReader probe(dec->data, dec->length);
    probe.need32();
    if ((probe.bits() & 0x1FFF) != (kEol | 0x1000) || probe.real_held() < 13) return RQX_FAX_BAD_DATA;
  }
  try {
    StreamDecoder d(dec, store, line_fn);
    const int width = dec->width;
    BitReader& in = d.in();
    for (;;) {
      if (d.delivered() == d.expected()) return decode_trailer_g3(d, tagged);
      if (!read_eol(in)) return d.bad();
      bool one_d = true;
      if (tagged) {
        in.need32();
        one_d = in.bits() & 1;
        in.consume(1);
      }
      // No line begins with twelve zero bits: an end-of-line code here (after fill or
      // not) is the return-to-control that ends the page.
      in.need32();
      if ((in.bits() & 0xFFF) == kEol || (in.bits() & 0xFFF) == 0) {
        if (!read_eol(in)) return d.bad();
        return d.finish(RQX_FAX_OK, d.delivered());
      }
      int count = 0;
      LineResult r = one_d ? decode_1d(in, d.cur(), width, false, &count)
                           : decode_2d(in, d.ref(), d.cur(), width, false, &count);
      if (r != kLine || in.overrun()) return d.bad();
      int32_t status = d.deliver(count);
      if (!(status & 1)) return status;
    }
  } catch (const std::bad_alloc&) {
    return RQX_FAX_NO_MEMORY;
  }
}

int32_t RQX_CVT_t2_i9(GFAXDEC* dec, GRUNBUF* store, RQX_FAX_LINE_FN line_fn) {
  if (!valid_decoder_block(dec)) return RQX_FAX_BAD_DATA;
  try {
    StreamDecoder d(dec, store, line_fn);
    const int width = dec->width;
    BitReader& in = d.in();
    for (;;) {
      if (d.delivered() == d.expected()) return d.finish(RQX_FAX_OK, d.delivered());
      int count = 0;
      if (decode_1d(in, d.cur(), width, true, &count) != kLine || in.overrun()) return d.bad();
      // Every row begins on a byte boundary.
      int skip = int((8 - in.consumed() % 8) % 8);
      in.need32();
      in.consume(skip);
      int32_t status = d.deliver(count);
      if (!(status & 1)) return status;
    }
  } catch (const std::bad_alloc&) {
    return RQX_FAX_NO_MEMORY;
  }
}

int32_t RQX_CVT_24_9f_pl(GFAXDEC* dec, GRUNBUF* store, RQX_FAX_LINE_FN line_fn, uint16_t* line,
                         const uint16_t* reference, int32_t line_number, const unsigned char** position,
                         uint32_t* bit_buffer, int32_t* bit_count, int32_t window_first) {
  if (!valid_decoder_block(dec) || !line || !reference || !position || !bit_buffer || !bit_count)
    return RQX_FAX_BAD_DATA;
  const unsigned char* p = *position;
  if (p < dec->data || p > dec->data + dec->length || *bit_count < 0 || *bit_count > 32) return RQX_FAX_BAD_DATA;
  const int width = dec->width;
  try {
    // The reference line is copied between zero guards; it must reach the width within the
    // entries a line buffer holds.
    LineBuffer ref(width), cur(width);
    int sum = 0;
    size_t n = 0;
    for (; sum < width; ++n) {
      if (n >= RQX_FAX_LINE_ENTRIES(width)) return RQX_FAX_BAD_DATA;
      int run = reference[n];
      if (sum + run > width) run = width - sum;
      ref.runs()[n] = uint16_t(run);
      sum += run;
    }
    BitReader in(dec->data, dec->length);
    in.resume(p, *bit_buffer, *bit_count);
    int count = 0;
    LineResult r = decode_2d(in, ref.runs(), cur.runs(), width, true, &count);
    if (r == kBad || in.overrun()) return RQX_FAX_BAD_DATA;
    in.save(position, bit_buffer, bit_count);
    if (r == kEndOfBlock) return RQX_FAX_OK;
    memcpy(line, cur.runs(), (size_t(count) + 2) * sizeof(uint16_t));
    int32_t offset = dec->first_run_offset;
    dec->first_run_offset = 0;
    uint16_t* runs = cur.runs();
    runs[0] = uint16_t(runs[0] + offset);
    const uint16_t* list = runs;
    int entries = count;
    if (dec->flags & RQX_FAX_INVERT) {
      if (runs[0] == 0) {
        ++list;
        --entries;
      } else {
        runs[-1] = 0;
        --list;
        ++entries;
      }
    }
    RQX_FAX_LINE_FN fn = line_fn ? line_fn : RQX_nine2buf;
    return fn(store, list, entries, line_number - window_first);
  } catch (const std::bad_alloc&) {
    return RQX_FAX_NO_MEMORY;
  }
}

// ---- Run store ---------------------------------------------------------------------------

int32_t RQX_nine2buf(GRUNBUF* store, const uint16_t* runs, int32_t count, int32_t line) {
  if (!store || count < 0 || line < 1 || line > store->expected_lines || store->used < 0 ||
      store->capacity < 0)
    return RQX_FAX_NO_MEMORY;
  int32_t copy = count;
  if (copy > 0 && runs[copy - 1] == 0) --copy;
  int64_t need = int64_t(store->used) + copy + (copy % 2 == 0 ? 1 : 0);
  if (int64_t(store->capacity) - 1 < need) {
    if (!store->may_grow) return RQX_FAX_NO_MEMORY;
    // Grow by the estimate from the fraction of lines stored so far, by at least one step.
    int64_t capacity = store->capacity;
    const int64_t step = store->growth_step > 0 ? store->growth_step : 1;
    while (capacity - 1 < need) {
      double estimate = double(capacity) * (double(store->expected_lines) / double(line)) + double(step);
      int64_t next = estimate >= double(INT32_MAX) ? int64_t(INT32_MAX) : int64_t(estimate);
      if (next < capacity + step) next = capacity + step;
      if (next > INT32_MAX) next = INT32_MAX;
      if (next == capacity) return RQX_FAX_NO_ROOM;
      capacity = next;
    }
    void* grown = realloc(store->runs, size_t(capacity) * sizeof(uint16_t));
    if (!grown) return RQX_FAX_NO_ROOM;
    store->runs = static_cast<uint16_t*>(grown);
    store->capacity = int32_t(capacity);
  }
  store->line_table[line - 1] = store->used;
  uint16_t* dst = store->runs + store->used;
  if (copy > 0) memcpy(dst, runs, size_t(copy) * sizeof(uint16_t));
  if (copy % 2 == 0) dst[copy++] = 0;
  store->used += copy;
  return RQX_FAX_OK;
}

// ---- Coders ------------------------------------------------------------------------------

namespace {

// The output side of a coder: bits gathered from the low end of a 64-bit accumulator and
// written as 16-bit little-endian words, each counted against the room. The state keeps
// fewer than 16 pending bits between calls.
class BitWriter {
 public:
  explicit BitWriter(GFAXENC* s) : s_(s), acc_(s->accumulator), bits_(s->bit_count), pos_(s->position), room_(s->room) {}
  ~BitWriter() { store(); }

  void put(uint32_t code, int length) {
    acc_ |= uint64_t(code) << bits_;
    bits_ += length;
    if (bits_ >= 32) flush_words();
  }
  void put(const FaxCode& c) { put(c.bits, c.length); }
  bool ok() const { return ok_; }
  int bits() const { return bits_; }
  int64_t words_since(unsigned char* start) const { return (pos_ - start) / 2; }

  // Writes every full word; false when the room ran out.
  bool flush_words() {
    while (bits_ >= 16) {
      if (room_ <= 0) {
        ok_ = false;
        // Drop the bits that cannot be written so the accumulator cannot overflow.
        acc_ >>= 16;
        bits_ -= 16;
        continue;
      }
      pos_[0] = uint8_t(acc_);
      pos_[1] = uint8_t(acc_ >> 8);
      pos_ += 2;
      --room_;
      acc_ >>= 16;
      bits_ -= 16;
    }
    return ok_;
  }
  // Pads the pending bits with zeros to a whole word and writes it.
  void flush_all() {
    bits_ = (bits_ + 15) & ~15;
    flush_words();
  }
  void pad_to_byte() { bits_ = (bits_ + 7) & ~7; }
  void zero_word() {
    bits_ += 16;
    flush_words();
  }
  void store() {
    s_->accumulator = uint32_t(acc_);
    s_->bit_count = bits_;
    s_->position = pos_;
    s_->room = room_;
  }

 private:
  GFAXENC* s_;
  uint64_t acc_;
  int bits_;
  unsigned char* pos_;
  int64_t room_;
  bool ok_ = true;
};

inline void put_run(BitWriter& w, int colour, int run) {
  const FaxCode* term = kTerminating.data() + colour * 64;
  const FaxCode* make_up = kMakeUp.data() + colour * 42;
  while (run > 2560) {
    w.put(make_up[40]);
    run -= 2560;
  }
  if (run >= 64) {
    w.put(make_up[run / 64]);
    run %= 64;
  }
  w.put(term[run]);
}

// The colour changes of a run-length line, in order: the position of the first pixel of
// each new colour, alternately black and white. Zero runs inside a line change nothing and
// are merged; the width stands for "no further change". The runs must reach the width.
class Changes {
 public:
  Changes(const uint16_t* runs, int width) : r_(runs), width_(width) {}
  int next() {
    for (;;) {
      if (pos_ >= width_) return width_;
      pos_ += *r_++;
      if (pos_ >= width_) return width_;
      if (*r_ != 0) return pos_;
      ++r_;  // a zero run: this change and the next cancel
    }
  }

 private:
  const uint16_t* r_;
  int width_;
  int pos_ = 0;
};

// True when the first runs (at most `count`) add up to exactly the width.
bool runs_fill_width(const uint16_t* runs, int32_t count, int width) {
  if (!runs) return false;
  int64_t sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    sum += runs[i];
    if (sum >= width) return sum == width;
  }
  return false;
}

// Codes one line two-dimensionally against state->reference.
void code_2d(BitWriter& w, GFAXENC* s, const uint16_t* runs) {
  const int width = s->width;
  Changes coding(runs, width), reference(s->reference, width);
  int a1 = coding.next(), a2 = coding.next();
  int c0 = reference.next(), c1 = reference.next(), c2 = reference.next();
  int c0_black = 1;   // c0 is a change to black
  int colour = 0;     // colour of a0
  int a0 = -1;        // before the first pixel
  while (a0 < width) {
    while (a1 <= a0) {
      a1 = a2;
      a2 = coding.next();
    }
    while (c0 <= a0) {
      c0 = c1;
      c1 = c2;
      c2 = reference.next();
      c0_black ^= 1;
    }
    // b1: the first change right of a0 to the colour opposite a0's.
    bool first = c0_black != colour;
    int b1 = first ? c0 : c1;
    int b2 = first ? c1 : c2;
    if (b2 < a1) {
      w.put(kModeCode[kPass]);
      a0 = b2;
    } else if (a1 - b1 <= 3 && b1 - a1 <= 3) {
      static constexpr Mode kVertical[7] = {kVL3, kVL2, kVL1, kV0, kVR1, kVR2, kVR3};
      w.put(kModeCode[kVertical[a1 - b1 + 3]]);
      a0 = a1;
      colour ^= 1;
    } else {
      w.put(kModeCode[kHorizontal]);
      put_run(w, colour, a1 - (a0 < 0 ? 0 : a0));
      put_run(w, colour ^ 1, a2 - a1);
      a0 = a2;
    }
  }
}

// Codes the runs one-dimensionally, zero runs inside the line merged.
void code_1d(BitWriter& w, const uint16_t* runs, int width) {
  Changes changes(runs, width);
  int a0 = 0;
  int colour = 0;
  do {
    int a1 = changes.next();
    put_run(w, colour, a1 - a0);
    a0 = a1;
    colour ^= 1;
  } while (a0 < width);
}

int32_t start_page(GFAXENC* s, int32_t width, int32_t lines, unsigned char* output, int64_t room_words,
                   int32_t accumulate) {
  if (!s || width < 1 || width > RQX_FAX_MAX_WIDTH || room_words < 0 || (!output && room_words > 0))
    return RQX_FAX_BAD_DATA;
  s->width = width;
  s->lines = lines;
  s->start = output;
  s->position = output;
  s->room = room_words;
  s->room_at_start = room_words;
  s->accumulate = accumulate;
  s->accumulator = 0;
  s->bit_count = 0;
  s->total = 0;
  return RQX_FAX_OK;
}

// Writes the pending bits as a last word, pads the page to a multiple of 4 bytes, reports
// the words written and rewinds the output for another page.
int32_t end_page(GFAXENC* s, BitWriter& w, int64_t* words) {
  w.flush_all();
  if (w.words_since(s->start) % 2 != 0) w.zero_word();
  bool ok = w.ok();
  int64_t written = w.words_since(s->start);
  w.store();
  s->position = s->start;
  s->room = s->room_at_start;
  s->accumulator = 0;
  s->bit_count = 0;
  if (s->accumulate) {
    s->total += written;
    if (written != 0) {
      if (words) *words = written;
      return ok ? RQX_FAX_PENDING : RQX_FAX_NO_ROOM;
    }
    if (words) *words = s->total;
    s->total = 0;
    return RQX_FAX_OK;
  }
  s->total = 0;
  if (words) *words = written;
  return ok ? RQX_FAX_OK : RQX_FAX_NO_ROOM;
}

}  // namespace

int32_t RQX_CVT_9_24_enter(GFAXENC** state, GFILE*) {
  if (!state) return RQX_FAX_NO_MEMORY;
  *state = static_cast<GFAXENC*>(calloc(1, sizeof(GFAXENC)));
  return *state ? RQX_FAX_OK : RQX_FAX_NO_MEMORY;
}

int32_t RQX_CVT_9_24_init(GFAXENC* state, int32_t width, int32_t lines, unsigned char* output, int64_t room_words,
                          int32_t accumulate) {
  int32_t status = start_page(state, width, lines, output, room_words, accumulate);
  if (status != RQX_FAX_OK) return status;
  state->flags = 0;
  state->initial_reference[0] = uint16_t(width);
  state->initial_reference[1] = state->initial_reference[2] = state->initial_reference[3] = 0;
  state->reference = state->initial_reference;
  return RQX_FAX_OK;
}

int32_t RQX_CVT_9_24_line(GFAXENC* state, const uint16_t* runs, int32_t count) {
  if (!state || !state->reference || !runs_fill_width(runs, count, state->width)) return RQX_FAX_BAD_DATA;
  BitWriter w(state);
  code_2d(w, state, runs);
  state->reference = runs;
  return w.flush_words() ? RQX_FAX_OK : RQX_FAX_NO_ROOM;
}

int32_t RQX_CVT_9_24_eop(GFAXENC* state, int64_t* words) {
  if (!state) return RQX_FAX_BAD_DATA;
  int32_t status;
  {
    BitWriter w(state);
    w.put(kEol, 12);
    w.put(kEol, 12);
    status = end_page(state, w, words);
  }
  state->position = state->start;
  state->room = state->room_at_start;
  state->accumulator = 0;
  state->bit_count = 0;
  state->reference = state->initial_reference;
  return status;
}

void RQX_CVT_9_24_exit(GFAXENC* state, GFILE*) { free(state); }

int32_t RQX_CVT_9_23_init(GFAXENC* state, int32_t width, int32_t lines, unsigned char* output, int64_t room_words,
                          int32_t accumulate, int32_t k, int32_t min_words) {
  int32_t status = start_page(state, width, lines, output, room_words, accumulate);
  if (status != RQX_FAX_OK) return status;
  if (k >= 0) {
    state->k = k;
    state->flags = 1;
  } else {
    state->k = 1;
    state->flags = k == -2 ? 2 : 0;
  }
  state->k_counter = 1;
  state->min_words = min_words < 0 ? 0 : min_words;
  state->reference = nullptr;
  return RQX_FAX_OK;
}

int32_t RQX_CVT_9_1D_line(GFAXENC* state, const uint16_t* runs, int32_t count) {
  if (!state || !runs_fill_width(runs, count, state->width)) return RQX_FAX_BAD_DATA;
  BitWriter w(state);
  code_1d(w, runs, state->width);
  state->reference = runs;
  return w.flush_words() ? RQX_FAX_OK : RQX_FAX_NO_ROOM;
}

int32_t RQX_CVT_9_23_line(GFAXENC* state, const uint16_t* runs, int32_t count) {
  if (!state || !runs_fill_width(runs, count, state->width)) return RQX_FAX_BAD_DATA;
  const bool two_d_coding = state->flags == 1;
  const bool with_eol = state->flags != 2;
  // The counter is decremented once per line; a line that finds it at 1 is coded
  // one-dimensionally and reloads it with K (K of 0: only the first line of a page).
  int32_t counter = state->k_counter;
  bool one_d = counter == 1 || !state->reference;
  if (counter == 1)
    state->k_counter = state->k;
  else if (counter > 1)
    state->k_counter = counter - 1;

  BitWriter w(state);
  const unsigned char* line_start = state->position;
  const int start_bit = w.bits();
  if (with_eol) w.put(kEol, 12);
  if (two_d_coding) w.put(one_d ? 1 : 0, 1);
  if (one_d)
    code_1d(w, runs, state->width);
  else
    code_2d(w, state, runs);
  state->reference = runs;
  if (state->min_words > 0) {
    w.flush_words();
    if (state->flags == 2 && w.bits() <= 8)
      w.pad_to_byte();
    else
      w.flush_all();
    // Zero fill words until the line's code, from its first bit, fills the minimum.
    for (;;) {
      w.flush_words();
      int64_t line_bits = (w.words_since(const_cast<unsigned char*>(line_start)) * 16) + w.bits() - start_bit;
      if ((line_bits + 15) / 16 >= state->min_words || !w.ok()) break;
      w.zero_word();
    }
  }
  return w.flush_words() ? RQX_FAX_OK : RQX_FAX_NO_ROOM;
}

int32_t RQX_CVT_9_23_eop(GFAXENC* state, int64_t* words) {
  if (!state) return RQX_FAX_BAD_DATA;
  int32_t status;
  {
    BitWriter w(state);
    if (state->flags == 1)
      for (int i = 0; i < 6; ++i) w.put(kEol | 0x1000, 13);
    else if (state->flags == 0)
      for (int i = 0; i < 6; ++i) w.put(kEol, 12);
    status = end_page(state, w, words);
  }
  state->position = state->start;
  state->room = state->room_at_start;
  state->accumulator = 0;
  state->bit_count = 0;
  state->k_counter = 1;
  state->reference = nullptr;
  return status;
}

// ---- Packed rows -------------------------------------------------------------------------

int32_t rqx_packed_to_rle(int32_t width, const uint16_t* packed, uint16_t* runs) {
  if (width <= 0 || !packed || !runs) return 0;
  int n = 0;
  int x = 0;
  int start = 0;
  uint16_t invert = 0;  // 0 while looking for a black pixel, 0xFFFF for a white one
  const int words = (width + 15) >> 4;
  while (x < width) {
    int i = x >> 4;
    uint32_t v = uint16_t(packed[i] ^ invert) & (0xFFFFu >> (x & 15));
    while (v == 0 && ++i < words) v = uint16_t(packed[i] ^ invert);
    int pos = v == 0 ? width : i * 16 + (__builtin_clz(v) - 16);
    if (pos > width) pos = width;
    runs[n++] = uint16_t(pos - start);
    start = pos;
    x = pos;
    invert ^= 0xFFFF;
  }
  return n;
}

namespace {
// Sets (black) or clears pixels [x0, x1) of a packed row.
inline void fill_pixels(uint16_t* row, int x0, int x1, bool black) {
  int i0 = x0 >> 4, i1 = (x1 - 1) >> 4;
  uint16_t m0 = uint16_t(0xFFFFu >> (x0 & 15));
  uint16_t m1 = uint16_t(0xFFFFu << (15 - ((x1 - 1) & 15)));
  if (i0 == i1) {
    uint16_t m = m0 & m1;
    row[i0] = black ? uint16_t(row[i0] | m) : uint16_t(row[i0] & ~m);
    return;
  }
  row[i0] = black ? uint16_t(row[i0] | m0) : uint16_t(row[i0] & ~m0);
  if (i1 > i0 + 1) memset(row + i0 + 1, black ? 0xFF : 0, size_t(i1 - i0 - 1) * sizeof(uint16_t));
  row[i1] = black ? uint16_t(row[i1] | m1) : uint16_t(row[i1] & ~m1);
}
}  // namespace

int32_t rqx_rle_to_packed(int32_t width, const uint16_t* runs, uint16_t* packed, size_t count) {
  if (width <= 0 || !runs || !packed) return 0;
  int x = 0;
  bool black = false;
  for (size_t i = 0; i < count && x < width; ++i) {
    int run = runs[i];
    if (run > width - x) run = width - x;
    if (run > 0) fill_pixels(packed, x, x + run, black);
    x += run;
    black = !black;
  }
  return x;
}
