// LZW streams in the format of the Unix compress program (.Z files), on stdio files:
// compressing byte by byte with the program's double-hashed code table and its ratio test,
// and decompressing one string at a time onto a stack. Nothing here knows the records the
// stream carries.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "glimlib/glim.h"
#include "platform/paths.h"
#include "qzfile/qzfile.h"
#include "qzprintf/qzprintf.h"

namespace {

constexpr uint8_t kMagic0 = 0x1F, kMagic1 = 0x9D;
constexpr uint8_t kBlockMode = 0x80;
constexpr uint8_t kBitsMask = 0x1F;
constexpr int kWriteBits = 12;
constexpr int kInitBits = 9;
constexpr int kClear = 256;
constexpr int kFirst = 257;
constexpr long kCheckGap = 10000;
constexpr int kStackBytes = 8000;
constexpr int kMaxBitsInFormat = 16;

int max_code(int bits) { return (1 << bits) - 1; }

// Slots of the hash table for a code width: primes a little above 2^width x 1.2.
long hash_size(int bits) {
  static const long sizes[] = {569, 1129, 2273, 5003, 9001, 18013, 35023, 69001};
  return sizes[bits < 9 ? 0 : bits > 16 ? 7 : bits - 9];
}

}  // namespace

struct CSTREAM {
  FILE* file = nullptr;
  bool writing = false;
  int max_bits = 0;
  int n_bits = kInitBits;
  int maxcode = 0;        // largest code of the current width
  int maxmaxcode = 0;     // 2^max_bits
  int free_ent = 0;       // next free code
  bool block_mode = true;
  bool clear_flag = false;
  uint8_t buf[16] = {};   // one group of n_bits bytes
  int offset = 0;         // bits used in buf (writing) or read from it (reading)
  int size = 0;           // bits of whole codes in buf (reading)
  long in_count = 0;
  long bytes_out = 0;
  long checkpoint = kCheckGap;
  long ratio = 0;
  bool failed = false;    // a write failed
  // Writing.
  std::vector<long> htab;
  std::vector<uint16_t> codetab;
  long hsize = 0;
  int hshift = 0;
  int ent = -1;           // pending code; -1 before the first byte
  // Reading.
  std::vector<uint16_t> prefix;
  std::vector<uint8_t> suffix;
  std::vector<uint8_t> stack;
  int stack_top = 0;
  int oldcode = -1;
  int finchar = 0;
  bool at_end = false;
};

namespace {

void put_bytes(CSTREAM* s, const uint8_t* bytes, size_t n) {
  if (std::fwrite(bytes, 1, n, s->file) != n) s->failed = true;
  s->bytes_out += (long)n;
}

// Appends a code (-1: the end) to the bit buffer, least significant bit first; a full
// group of n_bits bytes goes out, and so does a partial one whenever the width changes,
// as the format lays codes out in groups of their width.
void output(CSTREAM* s, int code) {
  if (code >= 0) {
    for (int i = 0; i < s->n_bits; ++i) {
      const int bit = s->offset + i;
      if (code >> i & 1) s->buf[bit >> 3] |= (uint8_t)(1u << (bit & 7));
    }
    s->offset += s->n_bits;
    if (s->offset == s->n_bits * 8) {
      put_bytes(s, s->buf, (size_t)s->n_bits);
      std::memset(s->buf, 0, sizeof s->buf);
      s->offset = 0;
    }
    if (s->free_ent > s->maxcode || s->clear_flag) {
      if (s->offset > 0) {
        put_bytes(s, s->buf, (size_t)s->n_bits);  // padded to the group
        std::memset(s->buf, 0, sizeof s->buf);
      }
      s->offset = 0;
      if (s->clear_flag) {
        s->n_bits = kInitBits;
        s->maxcode = max_code(kInitBits);
        s->clear_flag = false;
      } else {
        ++s->n_bits;
        s->maxcode = s->n_bits == s->max_bits ? s->maxmaxcode : max_code(s->n_bits);
      }
    }
  } else {
    if (s->offset > 0) put_bytes(s, s->buf, (size_t)((s->offset + 7) / 8));
    std::memset(s->buf, 0, sizeof s->buf);
    s->offset = 0;
  }
}

// Once the table is full: keep it while the ratio improves, else empty it.
void check_ratio(CSTREAM* s) {
  s->checkpoint = s->in_count + kCheckGap;
  long rat;
  if (s->in_count > 0x007FFFFF) {
    rat = s->bytes_out >> 8;
    rat = rat == 0 ? 0x7FFFFFFF : s->in_count / rat;
  } else {
    rat = (s->in_count << 8) / s->bytes_out;
  }
  if (rat > s->ratio) {
    s->ratio = rat;
    return;
  }
  s->ratio = 0;
  std::fill(s->htab.begin(), s->htab.end(), -1L);
  s->free_ent = kFirst;
  s->clear_flag = true;
  output(s, kClear);
}

CSTREAM* attach_writer(FILE* file) {
  auto s = std::unique_ptr<CSTREAM>(new (std::nothrow) CSTREAM);
  if (!s) {
    qz_printf(2, "Failed to allocate memory for compression context.\n");
    return nullptr;
  }
  s->file = file;
  s->writing = true;
  s->max_bits = kWriteBits;
  s->maxmaxcode = 1 << kWriteBits;
  s->maxcode = max_code(kInitBits);
  s->free_ent = kFirst;
  s->hsize = hash_size(kWriteBits);
  s->hshift = 0;
  for (long f = s->hsize; f < 65536; f *= 2) ++s->hshift;
  s->hshift = 8 - s->hshift;
  try {
    s->htab.assign((size_t)s->hsize, -1L);
    s->codetab.assign((size_t)s->hsize, 0);
  } catch (const std::bad_alloc&) {
    qz_printf(2, "Failed to allocated memory for compression tables.\n");
    return nullptr;
  }
  const uint8_t header[3] = {kMagic0, kMagic1, (uint8_t)(kBlockMode | kWriteBits)};
  put_bytes(s.get(), header, sizeof header);
  if (s->failed || std::ferror(file)) return nullptr;
  return s.release();
}

// Next code from the file, or -1 at its end (or a read error). A short last group gives
// the codes it holds whole.
int getcode(CSTREAM* s) {
  if (s->clear_flag || s->offset >= s->size || s->free_ent > s->maxcode) {
    if (s->free_ent > s->maxcode) {
      ++s->n_bits;
      s->maxcode = s->n_bits == s->max_bits ? s->maxmaxcode : max_code(s->n_bits);
    }
    if (s->clear_flag) {
      s->n_bits = kInitBits;
      s->maxcode = max_code(kInitBits);
      s->clear_flag = false;
    }
    const size_t got = std::fread(s->buf, 1, (size_t)s->n_bits, s->file);
    if (got == 0) return -1;
    s->offset = 0;
    s->size = (int)got * 8 - (s->n_bits - 1);
    if (s->size <= 0) return -1;
  }
  int code = 0;
  for (int i = 0; i < s->n_bits; ++i) {
    const int bit = s->offset + i;
    code |= (s->buf[bit >> 3] >> (bit & 7) & 1) << i;
  }
  s->offset += s->n_bits;
  return code;
}

CSTREAM* attach_reader(FILE* file) {
  uint8_t header[3];
  if (std::fread(header, 1, 2, file) != 2 || header[0] != kMagic0 || header[1] != kMagic1) {
    qz_printf(2, "%s: not in compressed format\n", "input file");
    return nullptr;
  }
  if (std::fread(header + 2, 1, 1, file) != 1) return nullptr;
  const int bits = header[2] & kBitsMask;
  // Strings of wider tables can be longer than the stack they are decoded onto.
  if (bits > CSTREAM_READ_MAX_BITS) {
    qz_printf(2, "%s: compressed with %d bits, can only handle %d bits\n", "input file", bits,
              CSTREAM_READ_MAX_BITS);
    return nullptr;
  }
  auto s = std::unique_ptr<CSTREAM>(new (std::nothrow) CSTREAM);
  if (!s) {
    qz_printf(2, "Failed to allocated memory for decompress context.\n");
    return nullptr;
  }
  s->file = file;
  s->max_bits = bits;
  s->maxmaxcode = 1 << bits;
  s->block_mode = (header[2] & kBlockMode) != 0;
  s->maxcode = max_code(kInitBits);
  s->free_ent = s->block_mode ? kFirst : 256;
  // Codes are read 9 bits wide even when the header asks for fewer: room for all of them.
  const size_t entries = (size_t)std::max(s->maxmaxcode, 1 << kInitBits);
  try {
    s->prefix.assign(entries, 0);
    s->suffix.assign(entries, 0);
    for (int i = 0; i < 256; ++i) s->suffix[(size_t)i] = (uint8_t)i;
    s->stack.assign((size_t)std::min(1 << std::max(bits, kInitBits), kStackBytes), 0);
  } catch (const std::bad_alloc&) {
    qz_printf(2, "failed to allocated memory for decompression buffers.\n");
    return nullptr;
  }
  const int first = getcode(s.get());
  if (first < 0 || first > 255) return nullptr;  // no code, or none that stands alone
  s->oldcode = s->finchar = first;
  s->stack[0] = (uint8_t)first;
  s->stack_top = 1;
  return s.release();
}

// Decodes the next code onto the stack; false at the end of the data. A code that names
// no entry yet ends the data: it cannot come from a compressor.
bool decode_next(CSTREAM* s) {
  int code = getcode(s);
  if (code < 0) return false;
  if (code == kClear && s->block_mode) {
    std::fill(s->prefix.begin(), s->prefix.begin() + 256, (uint16_t)0);
    s->clear_flag = true;
    s->free_ent = kFirst - 1;
    code = getcode(s);
    if (code < 0) return false;
  }
  if (code > s->free_ent || (code == s->free_ent && s->oldcode < 0)) return false;
  const int incode = code;
  const int room = (int)s->stack.size();
  int top = 0;
  if (code == s->free_ent) {
    s->stack[(size_t)top++] = (uint8_t)s->finchar;
    code = s->oldcode;
  }
  while (code >= 256) {
    if (top >= room - 1) return false;  // a chain no compressor makes
    s->stack[(size_t)top++] = s->suffix[(size_t)code];
    code = s->prefix[(size_t)code];
  }
  s->finchar = s->suffix[(size_t)code];
  s->stack[(size_t)top++] = (uint8_t)s->finchar;
  if (s->free_ent < s->maxmaxcode) {
    s->prefix[(size_t)s->free_ent] = (uint16_t)s->oldcode;
    s->suffix[(size_t)s->free_ent] = (uint8_t)s->finchar;
    ++s->free_ent;
  }
  s->oldcode = incode;
  s->stack_top = top;
  return true;
}

}  // namespace

CSTREAM* cattach(FILE* file, const char* mode) {
  if (!file || !mode) return nullptr;
  if (mode[0] == 'w') return attach_writer(file);
  if (mode[0] == 'r') return attach_reader(file);
  return nullptr;
}

int cdetach(CSTREAM* s) {
  if (!s) return 0;
  int result = 0;
  if (s->writing) {
    if (s->ent >= 0) output(s, s->ent);
    output(s, -1);
    if (std::fflush(s->file) != 0 || s->failed) result = EOF;
  }
  delete s;
  return result;
}

CSTREAM* copen(const char* name, const char* mode) {
  if (!name || !mode) return nullptr;
  FILE* file = qz_fopen(name, mode);
  if (!file) return nullptr;
  CSTREAM* s = cattach(file, mode);
  if (!s) plat_fdiscard(file);
  return s;
}

int cclose(CSTREAM* s) {
  if (!s) return 0;
  FILE* file = s->file;
  const bool writing = s->writing;
  if (cdetach(s) != 0) {
    if (writing) plat_fdiscard(file);
    else std::fclose(file);
    return EOF;
  }
  return std::fclose(file) == 0 ? 0 : EOF;
}

int cputc(int c, CSTREAM* s) {
  c &= 0xFF;
  if (!s || !s->writing) return c;
  ++s->in_count;
  if (s->ent < 0) {
    s->ent = c;
    return c;
  }
  const long fcode = ((long)c << s->max_bits) + s->ent;
  long i = ((long)c << s->hshift) ^ s->ent;
  if (s->htab[(size_t)i] == fcode) {
    s->ent = s->codetab[(size_t)i];
    return c;
  }
  if (s->htab[(size_t)i] >= 0) {
    const long disp = i == 0 ? 1 : s->hsize - i;
    do {
      if ((i -= disp) < 0) i += s->hsize;
      if (s->htab[(size_t)i] == fcode) {
        s->ent = s->codetab[(size_t)i];
        return c;
      }
    } while (s->htab[(size_t)i] > 0);
  }
  output(s, s->ent);
  s->ent = c;
  if (s->free_ent < s->maxmaxcode) {
    s->codetab[(size_t)i] = (uint16_t)s->free_ent++;
    s->htab[(size_t)i] = fcode;
  } else if (s->in_count >= s->checkpoint && s->block_mode) {
    check_ratio(s);
  }
  return c;
}

size_t cwrite(const void* data, size_t size, size_t count, CSTREAM* s) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0, n = size * count; i < n; ++i) cputc(p[i], s);
  return count;
}

int cgetc(CSTREAM* s) {
  if (!s || s->writing || s->at_end) return -1;
  if (s->stack_top == 0 && !decode_next(s)) {
    s->at_end = true;
    return -1;
  }
  return s->stack[(size_t)--s->stack_top];
}

size_t cread(void* buffer, size_t size, size_t count, CSTREAM* s) {
  if (size == 0) return 0;
  auto* p = static_cast<uint8_t*>(buffer);
  const size_t n = size * count;
  size_t got = 0;
  for (; got < n; ++got) {
    const int c = cgetc(s);
    if (c < 0) break;
    p[got] = (uint8_t)c;
  }
  return got == n ? count : got / size;
}
