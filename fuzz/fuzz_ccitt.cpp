// Fuzz target of the fax codec's decoders. The first six bytes choose the decoder (T.6,
// T.4 by K, Modified Huffman rows, or the one-line T.6 decoder walked line by line), the
// width (1 to 4096), K, the expected lines and the delivery flags; the rest is the coded
// stream. Lines go to a growing run store. Every line decoded is then coded again with the
// Group 4 coder and decoded once more: the lines must come back unchanged (a trap if not).
// Any status is fine; a crash, a read past the data, a hang or a runaway allocation is not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "rqx/rqx_ccitt.h"

namespace {

// A store over malloc'ed runs, starting small so that growth is exercised.
struct Store {
  explicit Store(int width, int lines) : table(size_t(lines), -1) {
    buf = {static_cast<uint16_t*>(malloc(16 * sizeof(uint16_t))), table.data(), width, lines, 0, 16, 1};
  }
  ~Store() { free(buf.runs); }
  // Stored line y (from 0), up to the next stored line.
  std::vector<uint16_t> line(int y) const {
    int32_t end = y + 1 < buf.expected_lines && table[size_t(y) + 1] >= 0 ? table[size_t(y) + 1] : buf.used;
    return std::vector<uint16_t>(buf.runs + table[size_t(y)], buf.runs + end);
  }
  int stored() const {
    int n = 0;
    while (n < buf.expected_lines && table[size_t(n)] >= 0) ++n;
    return n;
  }
  std::vector<int32_t> table;
  GRUNBUF buf;
};

void walk_one_line_decoder(GFAXDEC* dec, Store* store) {
  std::vector<uint16_t> line(RQX_FAX_LINE_ENTRIES(dec->width)), reference(RQX_FAX_LINE_ENTRIES(dec->width), 0);
  reference[0] = uint16_t(dec->width);
  const unsigned char* position = dec->data;
  uint32_t bits = 0;
  int32_t count = 0;
  for (int y = 1; y <= dec->lines; ++y) {
    int32_t used = store->buf.used;
    int32_t status = RQX_CVT_24_9f_pl(dec, &store->buf, RQX_nine2buf, line.data(), reference.data(), y, &position,
                                      &bits, &count, 0);
    if (status != RQX_FAX_OK || store->buf.used == used) return;
    reference.swap(line);
  }
}

// Codes the stored lines with the Group 4 coder and decodes them again.
void recode(const Store& store, int width) {
  int lines = store.stored();
  if (lines == 0) return;
  std::vector<std::vector<uint16_t>> decoded;
  for (int y = 0; y < lines; ++y) decoded.push_back(store.line(y));
  // A run codes to at most a mode code and two run codes of up to 13 bits, and every 2560
  // pixels of a run add one more code.
  size_t room = 64;
  for (const auto& runs : decoded) room += runs.size() * 3 + size_t(width) / 1000 + 8;
  std::vector<unsigned char> coded(room * 2);
  GFAXENC* state = nullptr;
  if (RQX_CVT_9_24_enter(&state, nullptr) != RQX_FAX_OK) return;
  RQX_CVT_9_24_init(state, width, lines, coded.data(), int64_t(room), 0);
  for (const auto& runs : decoded)
    if (RQX_CVT_9_24_line(state, runs.data(), int32_t(runs.size())) != RQX_FAX_OK) __builtin_trap();
  int64_t words = 0;
  if (RQX_CVT_9_24_eop(state, &words) != RQX_FAX_OK) __builtin_trap();
  RQX_CVT_9_24_exit(state, nullptr);

  // Packed rows of both decodes must agree pixel for pixel.
  Store again(width, lines);
  GFAXDEC dec{};
  dec.width = width;
  dec.lines = lines;
  dec.data = coded.data();
  dec.length = size_t(words) * 2;
  if (RQX_CVT_24_9f(&dec, &again.buf, RQX_nine2buf) != RQX_FAX_OK || dec.lines != lines) __builtin_trap();
  std::vector<uint16_t> a(size_t(width + 15) / 16), b(a.size());
  for (int y = 0; y < lines; ++y) {
    std::vector<uint16_t> r = again.line(y);
    if (rqx_rle_to_packed(width, decoded[size_t(y)].data(), a.data(), decoded[size_t(y)].size()) != width ||
        rqx_rle_to_packed(width, r.data(), b.data(), r.size()) != width || a != b)
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const int decoder = data[0] % 4;
  const int width = 1 + ((data[1] | data[2] << 8) % 4096);
  GFAXDEC dec{};
  dec.width = width;
  dec.k = int8_t(data[3]);
  dec.lines = 1 + data[4];
  dec.flags = data[5] & RQX_FAX_INVERT;
  // A copy of exactly the stream's bytes, so that any read past them is caught.
  std::vector<unsigned char> stream(data + 6, data + size);
  dec.data = stream.data();
  dec.length = stream.size();
  Store store(width, dec.lines);
  switch (decoder) {
    case 0: RQX_CVT_24_9f(&dec, &store.buf, RQX_nine2buf); break;
    case 1: RQX_CVT_23_9f(&dec, &store.buf, RQX_nine2buf); break;
    case 2: RQX_CVT_t2_i9(&dec, &store.buf, RQX_nine2buf); break;
    case 3: walk_one_line_decoder(&dec, &store); break;
  }
  recode(store, width);
  return 0;
}
