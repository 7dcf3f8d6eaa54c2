// faxcodec: the library's fax codec between PBM files and raw coded streams.
//   faxcodec encode CODING IN.pbm OUT.raw
//   faxcodec decode CODING WIDTH HEIGHT IN.raw OUT.pbm
// CODING is g4, g3 (one-dimensional lines), g3k<K> (two-dimensional, a one-dimensional line
// every K lines) or mh (TIFF's Modified Huffman rows); a trailing "r" (g4r, g3k4r ...)
// reverses the bits of every byte, for streams that carry the first bit in the top bit.
// Exit status 0 on success; a decoding failure prints the codec's status and the lines
// decoded, and writes nothing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pnm.h"
#include "rqx/rqx_ccitt.h"

namespace {

// The defaults describe g4. k goes to the codec as its line-mode parameter: -1 for g3, K for
// g3k<K> and -2 for mh; encode ignores it for g4, while decode copies it for every kind.
struct Coding {
  enum Kind { kG4, kG3, kMh } kind = kG4;
  int k = -1;
  bool reverse = false;
};

// Strips a trailing "r" before matching the name, so "g3k4r" gives kG3 with k 4 and reverse set.
// Expects a fresh Coding: g4 leaves k as it was, and a false return may already have set reverse.
bool parse_coding(std::string text, Coding* c) {
  if (!text.empty() && text.back() == 'r') {
    c->reverse = true;
    text.pop_back();
  }
  if (text == "g4") c->kind = Coding::kG4;
  else if (text == "mh") c->kind = Coding::kMh, c->k = -2;
  else if (text == "g3") c->kind = Coding::kG3, c->k = -1;
  else if (text.rfind("g3k", 0) == 0 && text.size() > 3) c->kind = Coding::kG3, c->k = atoi(text.c_str() + 3);
  else return false;
  return true;
}

// Swaps nibbles, then bit pairs, then neighbouring bits, so 0x01 goes through 0x10 and 0x40 to
// 0x80. A second call restores the input, which is why encode and decode can share it.
void reverse_bits(std::vector<unsigned char>& bytes) {
  for (unsigned char& b : bytes) {
    unsigned v = b;
    v = ((v & 0xF0) >> 4) | ((v & 0x0F) << 4);
    v = ((v & 0xCC) >> 2) | ((v & 0x33) << 2);
    v = ((v & 0xAA) >> 1) | ((v & 0x55) << 1);
    b = static_cast<unsigned char>(v);
  }
}

// Appends to out. False means the file could not be opened; an empty file gives true and adds
// nothing.
bool read_bytes(const char* path, std::vector<unsigned char>* out) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  unsigned char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  fclose(f);
  return true;
}

int encode(const Coding& c, const char* in, const char* out) {
  PnmReader pbm;
  std::string error;
  // An empty error here means the file opened but holds another PNM type, hence the fallback text
  // below.
  if (!pbm.open(in, &error) || pbm.data_type() != 1) {
    fprintf(stderr, "faxcodec: %s: %s\n", in, error.empty() ? "not a PBM file" : error.c_str());
    return 1;
  }
  const int width = pbm.width(), height = pbm.height();
  // Sixteen pixels to a word, rounded up, plus a spare word: width 17 gives 3 words.
  std::vector<uint16_t> row((size_t(width) + 15) / 16 + 1);
  std::vector<uint16_t> runs[2] = {std::vector<uint16_t>(RQX_FAX_LINE_ENTRIES(width)),
                                   std::vector<uint16_t>(RQX_FAX_LINE_ENTRIES(width))};
  // Counted in 16-bit words, as the init calls take it; the buffer is twice that in bytes. Width 8
  // and height 2 give 128 words, 256 bytes.
  size_t room_words = (size_t(width) * 2 + 16) * size_t(height) + 64;
  std::vector<unsigned char> coded(room_words * 2);
  GFAXENC* state = nullptr;
  if (RQX_CVT_9_24_enter(&state, nullptr) != RQX_FAX_OK) return 1;
  int32_t status = c.kind == Coding::kG4
                       ? RQX_CVT_9_24_init(state, width, height, coded.data(), int64_t(room_words), 0)
                       : RQX_CVT_9_23_init(state, width, height, coded.data(), int64_t(room_words), 0, c.k,
                                           c.kind == Coding::kMh ? 1 : 0);
  // The first failing line ends the loop, and its status then skips the end-of-page call.
  for (int y = 0; y < height && status == RQX_FAX_OK; ++y) {
    if (!pbm.read_line(reinterpret_cast<unsigned char*>(row.data()), &error)) {
      fprintf(stderr, "faxcodec: %s: %s\n", in, error.c_str());
      return 1;
    }
    // The two buffers alternate so that the previous line's runs stay intact while this line is
    // coded; two-dimensional coding works from the differences between them.
    std::vector<uint16_t>& r = runs[y % 2];
    int32_t n = rqx_packed_to_rle(width, row.data(), r.data());
    status = c.kind == Coding::kG4 ? RQX_CVT_9_24_line(state, r.data(), n) : RQX_CVT_9_23_line(state, r.data(), n);
  }
  int64_t words = 0;
  if (status == RQX_FAX_OK)
    status = c.kind == Coding::kG4 ? RQX_CVT_9_24_eop(state, &words) : RQX_CVT_9_23_eop(state, &words);
  RQX_CVT_9_24_exit(state, nullptr);
  if (status != RQX_FAX_OK) {
    fprintf(stderr, "faxcodec: coding failed with status 0x%08X\n", unsigned(status));
    return 1;
  }
  // Cuts the worst-case buffer to the words the end-of-page call reported, before reversing and
  // writing.
  coded.resize(size_t(words) * 2);
  if (c.reverse) reverse_bits(coded);
  FILE* f = fopen(out, "wb");
  // fclose counts as part of the write, since buffered bytes may fail only when flushed there.
  if (!f || fwrite(coded.data(), 1, coded.size(), f) != coded.size() || fclose(f) != 0) {
    fprintf(stderr, "faxcodec: cannot write %s\n", out);
    return 1;
  }
  return 0;
}

int decode(const Coding& c, int width, int height, const char* in, const char* out) {
  std::vector<unsigned char> coded;
  if (!read_bytes(in, &coded)) {
    fprintf(stderr, "faxcodec: cannot read %s\n", in);
    return 1;
  }
  if (c.reverse) reverse_bits(coded);
  // One entry per line: the offset in store.runs where that line's runs start.
  std::vector<int32_t> table(size_t(height), -1);
  GRUNBUF store{static_cast<uint16_t*>(malloc(size_t(width) * 2)), table.data(), width, height, 0, width, 1};
  GFAXDEC dec{};
  dec.width = width;
  dec.lines = height;
  dec.k = c.k;
  dec.data = coded.data();
  dec.length = coded.size();
  int32_t status = c.kind == Coding::kG4   ? RQX_CVT_24_9f(&dec, &store, RQX_nine2buf)
                   : c.kind == Coding::kMh ? RQX_CVT_t2_i9(&dec, &store, RQX_nine2buf)
                                           : RQX_CVT_23_9f(&dec, &store, RQX_nine2buf);
  // dec.lines goes in as the wanted height and comes back as the lines decoded, so a stream that
  // ends early is refused even with an OK status.
  if (status != RQX_FAX_OK || dec.lines != height) {
    fprintf(stderr, "faxcodec: decoding stopped with status 0x%08X after %d lines\n", unsigned(status),
            int(dec.lines));
    free(store.runs);
    return 1;
  }
  PnmWriter pbm;
  pbm.begin(width, height, 1);
  std::vector<uint16_t> row((size_t(width) + 15) / 16 + 1);
  for (int y = 0; y < height; ++y) {
    // A line's runs end where the next line's start, and the last line's at store.used: with
    // starts 0 and 3 and 8 used, the lines have 3 and 5 entries.
    int32_t end = y + 1 < height ? table[size_t(y) + 1] : store.used;
    rqx_rle_to_packed(width, store.runs + table[size_t(y)], row.data(), size_t(end - table[size_t(y)]));
    pbm.write_line(reinterpret_cast<const unsigned char*>(row.data()));
  }
  free(store.runs);
  std::string error;
  if (!pbm.finish(out, &error)) {
    fprintf(stderr, "faxcodec: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Coding c;
  if (argc == 5 && strcmp(argv[1], "encode") == 0 && parse_coding(argv[2], &c)) return encode(c, argv[3], argv[4]);
  if (argc == 7 && strcmp(argv[1], "decode") == 0 && parse_coding(argv[2], &c)) {
    int width = atoi(argv[3]), height = atoi(argv[4]);
    // atoi turns non-numeric text into 0, so it fails this check and reaches the usage message;
    // decode relies on positive sizes for its allocations.
    if (width >= 1 && width <= RQX_FAX_MAX_WIDTH && height >= 1) return decode(c, width, height, argv[5], argv[6]);
  }
  fprintf(stderr,
          "usage: faxcodec encode g4|g3|g3k<K>|mh[r] IN.pbm OUT.raw\n"
          "       faxcodec decode g4|g3|g3k<K>|mh[r] WIDTH HEIGHT IN.raw OUT.pbm\n");
  return 2;
}
