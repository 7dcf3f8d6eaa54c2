// The fax codec: Group 4, Group 3 (1-D and 2-D by K) and Modified Huffman rows round trips
// on random and drawing-like pictures of awkward widths, the exact codes of the cases the
// coding rules single out, the end codes, truncated and corrupted streams, the resumable
// one-line decoder against the whole-stream one, the run store, and the row conversions.

#include <gmock/gmock.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "rqx/rqx_ccitt.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Runs = std::vector<uint16_t>;

// ---- Pictures ----------------------------------------------------------------------------

// A bilevel picture as packed rows (16-bit words, first pixel in the top bit).
struct CcittCodecPicture {
  CcittCodecPicture(int w, int h) : width(w), height(h), words((w + 15) / 16), rows(size_t(words) * h, 0) {}
  uint16_t* row(int y) { return rows.data() + size_t(y) * words; }
  const uint16_t* row(int y) const { return rows.data() + size_t(y) * words; }
  bool pixel(int x, int y) const { return row(y)[x / 16] >> (15 - x % 16) & 1; }
  void set(int x, int y, bool black = true) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint16_t bit = uint16_t(1u << (15 - x % 16));
    row(y)[x / 16] = black ? uint16_t(row(y)[x / 16] | bit) : uint16_t(row(y)[x / 16] & ~bit);
  }
  void line(int x0, int y0, int x1, int y1) {
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0), sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    for (int err = dx + dy;;) {
      set(x0, y0);
      if (x0 == x1 && y0 == y1) break;
      int e2 = 2 * err;
      if (e2 >= dy) err += dy, x0 += sx;
      if (e2 <= dx) err += dx, y0 += sy;
    }
  }
  void box(int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) set(x, y);
  }
  int width, height, words;
  std::vector<uint16_t> rows;
};

enum Kind { kWhite, kBlack, kRandom, kNoise, kDrawing, kLongRuns, kStripes };
const char* const kKindNames[] = {"white", "black", "random", "noise", "drawing", "long runs", "stripes"};

CcittCodecPicture make_picture(Kind kind, int width, int height, uint32_t seed) {
  CcittCodecPicture p(width, height);
  std::mt19937 rng(seed);
  switch (kind) {
    case kWhite:
      break;
    case kBlack:
      p.box(0, 0, width - 1, height - 1);
      break;
    case kRandom:  // runs of random length, lines often beginning black
      for (int y = 0; y < height; ++y) {
        bool black = rng() % 2;
        for (int x = 0; x < width;) {
          int run = 1 + int(rng() % (rng() % 4 == 0 ? 300 : 12));
          for (int i = 0; i < run && x < width; ++i, ++x) p.set(x, y, black);
          black = !black;
        }
      }
      break;
    case kNoise:  // every pixel on its own: the most changes a line can have
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.set(x, y, rng() % 2);
      break;
    case kDrawing:  // frames, slanted lines, hatching and letter-like strokes
      p.box(0, 0, width - 1, 1);
      p.line(0, 0, width - 1, height - 1);
      p.line(width - 1, 0, 0, height - 1);
      for (int x = -height; x < width; x += 7) p.line(x, 0, x + height, height - 1);
      for (int i = 0; i < width / 9; ++i) {
        int x = int(rng() % unsigned(width)), y = int(rng() % unsigned(height));
        p.line(x, y, x + int(rng() % 6), y + 8);
        p.line(x, y, x + 5, y);
      }
      break;
    case kLongRuns:  // runs far beyond 2560 and lines that begin and end black
      for (int y = 0; y < height; ++y) {
        int cut = (y * 2749) % width;
        if (y % 2) p.box(0, y, cut, y);
        else p.box(cut, y, width - 1, y);
      }
      break;
    case kStripes:  // changes one pixel left or right of the line above, then far away
      for (int y = 0; y < height; ++y)
        for (int x = (y * 3) % 17; x < width; x += 17 + (y % 5)) p.box(x, y, x + (y % 4), y);
      break;
  }
  return p;
}

// ---- Coding and decoding whole pictures ----------------------------------------------------

enum Coding { kG4, kG3OneD, kG3TwoD, kModifiedHuffman };

struct CodingCase {
  Coding coding;
  int k;  // Group 3 only
  const char* name;
};

// Codes every row; returns the page, or an empty buffer when a coder call fails.
Bytes encode(const CcittCodecPicture& p, Coding coding, int k = -1) {
  GFAXENC* state = nullptr;
  EXPECT_EQ(RQX_CVT_9_24_enter(&state, nullptr), RQX_FAX_OK);
  // Room enough for the noisiest line: about 14 bits a pixel.
  size_t room_words = (size_t(p.width) * 2 + 16) * size_t(p.height) + 64;
  Bytes out(room_words * 2);
  int32_t status = RQX_FAX_OK;
  switch (coding) {
    case kG4:
      status = RQX_CVT_9_24_init(state, p.width, p.height, out.data(), int64_t(room_words), 0);
      break;
    case kG3OneD:
      status = RQX_CVT_9_23_init(state, p.width, p.height, out.data(), int64_t(room_words), 0, -1, 0);
      break;
    case kG3TwoD:
      status = RQX_CVT_9_23_init(state, p.width, p.height, out.data(), int64_t(room_words), 0, k, 0);
      break;
    case kModifiedHuffman:
      status = RQX_CVT_9_23_init(state, p.width, p.height, out.data(), int64_t(room_words), 0, -2, 1);
      break;
  }
  EXPECT_EQ(status, RQX_FAX_OK);
  Runs lines[2] = {Runs(RQX_FAX_LINE_ENTRIES(p.width)), Runs(RQX_FAX_LINE_ENTRIES(p.width))};
  for (int y = 0; y < p.height && status == RQX_FAX_OK; ++y) {
    Runs& runs = lines[y % 2];
    int32_t count = rqx_packed_to_rle(p.width, p.row(y), runs.data());
    status = coding == kG4 ? RQX_CVT_9_24_line(state, runs.data(), count)
                           : RQX_CVT_9_23_line(state, runs.data(), count);
  }
  EXPECT_EQ(status, RQX_FAX_OK);
  int64_t words = 0;
  int32_t end = coding == kG4 ? RQX_CVT_9_24_eop(state, &words) : RQX_CVT_9_23_eop(state, &words);
  EXPECT_EQ(end, RQX_FAX_OK);
  RQX_CVT_9_24_exit(state, nullptr);
  if (status != RQX_FAX_OK || end != RQX_FAX_OK) return {};
  out.resize(size_t(words) * 2);
  return out;
}

// A run store over arrays it owns.
struct Store {
  Store(int width, int lines, int capacity = 16) : table(size_t(lines) + 1, -1) {
    buf.runs = static_cast<uint16_t*>(malloc(size_t(capacity) * sizeof(uint16_t)));
    buf.line_table = table.data();
    buf.growth_step = width;
    buf.expected_lines = lines;
    buf.used = 0;
    buf.capacity = capacity;
    buf.may_grow = 1;
  }
  ~Store() { free(buf.runs); }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  // The stored line (counted from 0) as kept: up to the next line's first entry.
  Runs line(int y) const {
    int32_t first = table[size_t(y)];
    int32_t end = y + 1 < buf.expected_lines && table[size_t(y) + 1] >= 0 ? table[size_t(y) + 1] : buf.used;
    return Runs(buf.runs + first, buf.runs + end);
  }
  GRUNBUF buf;
  std::vector<int32_t> table;
};

struct Decoded {
  int32_t status;
  int32_t lines;
  size_t bytes_used;
  CcittCodecPicture picture;
  int stored_lines;            // lines the store holds
  std::vector<Runs> stored;    // each stored line, as kept
};

// Decodes `data` with the decoder for `coding` into a store, then rebuilds the rows of the
// lines delivered (rows not delivered stay white).
Decoded decode(const Bytes& data, Coding coding, int width, int lines, int k = -1, uint32_t flags = 0) {
  GFAXDEC dec{};
  dec.flags = flags;
  dec.width = width;
  dec.lines = lines;
  dec.data = data.data();
  dec.length = data.size();
  dec.k = coding == kG3OneD ? -1 : k;
  Store store(width, lines);
  int32_t status = coding == kG4                ? RQX_CVT_24_9f(&dec, &store.buf, RQX_nine2buf)
                   : coding == kModifiedHuffman ? RQX_CVT_t2_i9(&dec, &store.buf, RQX_nine2buf)
                                                : RQX_CVT_23_9f(&dec, &store.buf, RQX_nine2buf);
  Decoded d{status, dec.lines, dec.bytes_used, CcittCodecPicture(width, lines), 0, {}};
  for (int y = 0; y < lines && store.table[size_t(y)] >= 0; ++y) {
    d.stored.push_back(store.line(y));
    EXPECT_EQ(rqx_rle_to_packed(width, d.stored.back().data(), d.picture.row(y), d.stored.back().size()), width)
        << "line " << y;
    EXPECT_EQ(d.stored.back().size() % 2, 1u) << "line " << y;
    ++d.stored_lines;
  }
  return d;
}

// Rows 0 to n - 1 of two pictures are equal.
// Rows are compared a word at a time (the bits past the width masked off), and pixel by
// pixel only where they differ, to name the first pixel that does.
::testing::AssertionResult same_rows(const CcittCodecPicture& a, const CcittCodecPicture& b, int n) {
  const int whole = a.width / 16, rest = a.width % 16;
  const uint16_t rest_mask = uint16_t(0xFFFF << (16 - rest));
  for (int y = 0; y < n; ++y) {
    const uint16_t *ra = a.row(y), *rb = b.row(y);
    if (std::memcmp(ra, rb, size_t(whole) * 2) == 0 &&
        (rest == 0 || ((ra[whole] ^ rb[whole]) & rest_mask) == 0))
      continue;
    for (int x = 0; x < a.width; ++x)
      if (a.pixel(x, y) != b.pixel(x, y))
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
  }
  return ::testing::AssertionSuccess();
}

const CodingCase kCodings[] = {
    {kG4, 0, "Group 4"},
    {kG3OneD, -1, "Group 3 1-D"},
    {kG3TwoD, 0, "Group 3 2-D K=0"},
    {kG3TwoD, 1, "Group 3 2-D K=1"},
    {kG3TwoD, 2, "Group 3 2-D K=2"},
    {kG3TwoD, 4, "Group 3 2-D K=4"},
    {kModifiedHuffman, -2, "Modified Huffman"},
};

TEST(FaxCodec, RoundTripsEveryCodingWidthAndPicture) {
  struct Size {
    int width, height;
  };
  const Size sizes[] = {{1, 9}, {15, 12}, {16, 12}, {17, 12}, {1728, 40}, {6000, 12}, {65535, 4}};
  const Kind kinds[] = {kWhite, kBlack, kRandom, kNoise, kDrawing, kLongRuns, kStripes};
  uint32_t seed = 1;
  for (const CodingCase& c : kCodings)
    for (const Size& s : sizes)
      for (Kind kind : kinds) {
        SCOPED_TRACE(std::string(c.name) + ", " + kKindNames[kind] + ", width " + std::to_string(s.width));
        CcittCodecPicture p = make_picture(kind, s.width, s.height, seed++);
        Bytes coded = encode(p, c.coding, c.k);
        ASSERT_FALSE(coded.empty());
        EXPECT_EQ(coded.size() % 4, 0u);
        Decoded d = decode(coded, c.coding, s.width, s.height, c.k);
        EXPECT_EQ(d.status, RQX_FAX_OK);
        EXPECT_EQ(d.lines, s.height);
        EXPECT_LE(d.bytes_used, coded.size());
        EXPECT_TRUE(same_rows(p, d.picture, s.height));
      }
}

TEST(FaxCodec, StoredLinesCodeToTheSameStream) {
  for (const CodingCase& c : kCodings) {
    SCOPED_TRACE(c.name);
    CcittCodecPicture p = make_picture(kDrawing, 333, 30, 5);
    Bytes coded = encode(p, c.coding, c.k);
    Decoded d = decode(coded, c.coding, p.width, p.height, c.k);
    ASSERT_EQ(d.stored_lines, p.height);
    // The stored form (a closing zero run after a black end) codes exactly as the row did.
    GFAXENC* state = nullptr;
    RQX_CVT_9_24_enter(&state, nullptr);
    Bytes again(coded.size() + 64);
    int64_t room = int64_t(again.size() / 2);
    if (c.coding == kG4)
      RQX_CVT_9_24_init(state, p.width, p.height, again.data(), room, 0);
    else
      RQX_CVT_9_23_init(state, p.width, p.height, again.data(), room, 0, c.k, c.coding == kModifiedHuffman ? 1 : 0);
    for (const Runs& r : d.stored)
      EXPECT_EQ(c.coding == kG4 ? RQX_CVT_9_24_line(state, r.data(), int32_t(r.size()))
                                : RQX_CVT_9_23_line(state, r.data(), int32_t(r.size())),
                RQX_FAX_OK);
    int64_t words = 0;
    EXPECT_EQ(c.coding == kG4 ? RQX_CVT_9_24_eop(state, &words) : RQX_CVT_9_23_eop(state, &words), RQX_FAX_OK);
    RQX_CVT_9_24_exit(state, nullptr);
    again.resize(size_t(words) * 2);
    EXPECT_EQ(again, coded);
  }
}

TEST(FaxCodec, InvertedDeliveryGivesTheComplement) {
  CcittCodecPicture p = make_picture(kRandom, 150, 20, 3);
  Decoded d = decode(encode(p, kG4), kG4, 150, 20, 0, RQX_FAX_INVERT);
  ASSERT_EQ(d.status, RQX_FAX_OK);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 150; ++x) ASSERT_NE(d.picture.pixel(x, y), p.pixel(x, y)) << x << "," << y;
}

// ---- Exact codes -------------------------------------------------------------------------

// Stream bits in order, as a string of '0' and '1'.
std::string bits_of(const Bytes& data, size_t n) {
  std::string s;
  for (size_t i = 0; i < n && i / 8 < data.size(); ++i) s += char('0' + (data[i / 8] >> (i % 8) & 1));
  return s;
}

// Stream bytes from a string of '0' and '1' (spaces ignored), padded with zero bits.
Bytes stream_of(const std::string& text) {
  Bytes out;
  size_t n = 0;
  for (char c : text) {
    if (c != '0' && c != '1') continue;
    if (n % 8 == 0) out.push_back(0);
    if (c == '1') out.back() = uint8_t(out.back() | (1u << (n % 8)));
    ++n;
  }
  while (out.size() % 2) out.push_back(0);
  return out;
}

// Codes one run-length line with a fresh coder; returns the page without its end codes.
struct OneLine {
  int32_t status;
  std::string bits;
};

OneLine code_one_line(Coding coding, int width, const Runs& runs, int k = -1) {
  GFAXENC* state = nullptr;
  RQX_CVT_9_24_enter(&state, nullptr);
  Bytes out(4096);
  if (coding == kG4)
    RQX_CVT_9_24_init(state, width, 1, out.data(), 2048, 0);
  else
    RQX_CVT_9_23_init(state, width, 1, out.data(), 2048, 0, k, 0);
  int32_t status = coding == kG4 ? RQX_CVT_9_24_line(state, runs.data(), int32_t(runs.size()))
                                 : RQX_CVT_9_1D_line(state, runs.data(), int32_t(runs.size()));
  size_t written = size_t(state->position - state->start) * 8 + size_t(state->bit_count);
  uint32_t pending = state->accumulator;
  for (int i = 0; i < state->bit_count; ++i)
    if (pending >> i & 1) out[size_t(state->position - state->start) + size_t(i / 8)] |= uint8_t(1u << (i % 8));
  RQX_CVT_9_24_exit(state, nullptr);
  return {status, bits_of(out, written)};
}

TEST(FaxCoder, CodesTheCasesTheRulesSingleOut) {
  struct Case {
    const char* name;
    Coding coding;
    int width;
    Runs runs;
    const char* bits;
  };
  const Case cases[] = {
      // All white against the all-white reference: V0 at the width.
      {"white under white", kG4, 1728, {1728}, "1"},
      // 5000 = 2560 + 2432 + 8.
      {"run of 5000", kG3OneD, 5000, {5000}, "000000011111" "000000011101" "10011"},
      // A line beginning black: a0a1 = 0 in horizontal mode (001, white 0, black 5).
      {"begins black", kG4, 15, {0, 5, 10}, "001" "00110101" "0011" "1"},
      // Leading pairs of zero runs change nothing.
      {"leading zero pairs", kG4, 15, {0, 0, 0, 5, 10}, "001" "00110101" "0011" "1"},
      // Zero runs inside a line are merged: white 10, black 10.
      {"zero run inside", kG3OneD, 20, {5, 0, 5, 10}, "00111" "0000100"},
      // a1 two left of b1 (the width): VL2, then V0 at the width.
      {"vertical left 2", kG4, 10, {8, 2}, "000010" "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneLine got = code_one_line(c.coding, c.width, c.runs);
    EXPECT_EQ(got.status, RQX_FAX_OK);
    EXPECT_EQ(got.bits, c.bits);
  }
}

TEST(FaxCoder, OneDimensionalRunsMustFillTheWidth) {
  const Runs cases[] = {{5, 4}, {5, 6}, {}, {0, 0, 9}, {11}};
  for (const Runs& runs : cases) {
    OneLine got = code_one_line(kG3OneD, 10, runs);
    EXPECT_EQ(got.status, RQX_FAX_BAD_DATA) << ::testing::PrintToString(runs);
    EXPECT_EQ(got.bits, "") << "nothing is coded";
  }
  EXPECT_EQ(code_one_line(kG4, 10, {4, 7}).status, RQX_FAX_BAD_DATA);
}

TEST(FaxCoder, EndOfPageRoundsToFourBytes) {
  // Horizontal mode (001, white 10, black 5: 12 bits) and the end of block (24 bits) take
  // 36 bits: three words, and a zero word makes four.
  GFAXENC* state = nullptr;
  ASSERT_EQ(RQX_CVT_9_24_enter(&state, nullptr), RQX_FAX_OK);
  Bytes out(64, 0xEE);
  RQX_CVT_9_24_init(state, 15, 1, out.data(), 32, 0);
  Runs runs = {10, 5};
  ASSERT_EQ(RQX_CVT_9_24_line(state, runs.data(), 2), RQX_FAX_OK);
  int64_t words = 0;
  EXPECT_EQ(RQX_CVT_9_24_eop(state, &words), RQX_FAX_OK);
  EXPECT_EQ(words, 4);
  EXPECT_EQ(bits_of(out, 64), "001" "00111" "0011" "000000000001" "000000000001" + std::string(28, '0'));
  EXPECT_EQ(out[8], 0xEE);
  // The state is ready for another page into the same output.
  EXPECT_EQ(state->position, state->start);
  EXPECT_EQ(RQX_CVT_9_24_line(state, runs.data(), 2), RQX_FAX_OK);
  EXPECT_EQ(RQX_CVT_9_24_eop(state, &words), RQX_FAX_OK);
  EXPECT_EQ(words, 4);
  RQX_CVT_9_24_exit(state, nullptr);
}

TEST(FaxCoder, OutputRoomRunsOut) {
  CcittCodecPicture p = make_picture(kNoise, 200, 10, 9);
  GFAXENC* state = nullptr;
  RQX_CVT_9_24_enter(&state, nullptr);
  Bytes out(40 + 16, 0xEE);
  RQX_CVT_9_24_init(state, 200, 10, out.data(), 20, 0);
  Runs lines[2] = {Runs(RQX_FAX_LINE_ENTRIES(200)), Runs(RQX_FAX_LINE_ENTRIES(200))};
  int32_t status = RQX_FAX_OK;
  for (int y = 0; y < 10 && status == RQX_FAX_OK; ++y) {
    int32_t n = rqx_packed_to_rle(200, p.row(y), lines[y % 2].data());
    status = RQX_CVT_9_24_line(state, lines[y % 2].data(), n);
  }
  EXPECT_EQ(status, RQX_FAX_NO_ROOM);
  EXPECT_EQ(state->room, 0);
  for (size_t i = 40; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "byte " << i;
  RQX_CVT_9_24_exit(state, nullptr);
}

TEST(FaxCoder, GroupThreeCodesOneDimensionalLinesEveryKLines) {
  // Tags after each end-of-line code: 1 for a 1-D line, 0 for a 2-D line.
  struct Case {
    int k;
    const char* tags;
  };
  const Case cases[] = {{0, "100000"}, {1, "111111"}, {2, "101010"}, {4, "100010"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    CcittCodecPicture p = make_picture(kWhite, 64, 6, 1);
    Bytes coded = encode(p, kG3TwoD, c.k);
    // A white line of 64 is "11011" + "00110101" in 1-D, "1" in 2-D.
    std::string bits = bits_of(coded, coded.size() * 8), tags;
    for (size_t at = bits.find("000000000001"); at != std::string::npos && tags.size() < 6;
         at = bits.find("000000000001", at + 13))
      tags += bits[at + 12];
    EXPECT_EQ(tags, c.tags);
  }
}

// ---- Decoding rules ----------------------------------------------------------------------

TEST(FaxDecoder, GroupFourEndOfBlockBeforeTheExpectedLines) {
  CcittCodecPicture p = make_picture(kDrawing, 100, 10, 7);
  Decoded d = decode(encode(p, kG4), kG4, 100, 25);
  EXPECT_EQ(d.status, RQX_FAX_OK);
  EXPECT_EQ(d.lines, 10);
  EXPECT_EQ(d.stored_lines, 10);
  EXPECT_TRUE(same_rows(p, d.picture, 10));
}

TEST(FaxDecoder, MoreLinesThanExpectedStopAfterTheExpected) {
  for (Coding coding : {kG4, kG3OneD}) {
    CcittCodecPicture p = make_picture(kDrawing, 100, 10, 7);
    Decoded d = decode(encode(p, coding), coding, 100, 6);
    EXPECT_EQ(d.status, RQX_FAX_BAD_DATA);
    EXPECT_EQ(d.lines, 6);
    EXPECT_EQ(d.stored_lines, 6);
    EXPECT_TRUE(same_rows(p, d.picture, 6));
  }
}

TEST(FaxDecoder, TwoDimensionalGroupThreeMustBeginWithEndOfLineAndTagOne) {
  const char* streams[] = {
      "000000000001" "0" "1",            // tag 0: a 2-D line first
      "0000000001" "1" "10011",          // a one after nine zero bits: no end-of-line code
      "10011",                           // no end-of-line code
      "00000000000",                     // the data ends first
  };
  for (const char* text : streams) {
    SCOPED_TRACE(text);
    Bytes data = stream_of(text);
    GFAXDEC dec{};
    dec.width = 8;
    dec.lines = 5;
    dec.data = data.data();
    dec.length = data.size();
    dec.k = 2;
    dec.bytes_used = 77;
    Store store(8, 5);
    EXPECT_EQ(RQX_CVT_23_9f(&dec, &store.buf, RQX_nine2buf), RQX_FAX_BAD_DATA);
    EXPECT_EQ(dec.lines, 5);
    EXPECT_EQ(dec.bytes_used, 77u);
    EXPECT_EQ(store.buf.used, 0);
  }
}

TEST(FaxDecoder, TwoDimensionalGroupThreeMayBeginWithFill) {
  // Fill bits before the first end-of-line code (TIFF's T4Options 5), then a white line
  // of 8 in 1-D, a 2-D line V0 and return-to-control.
  const std::string eol_1d = "000000000001" "1", eol_2d = "000000000001" "0";
  Bytes data = stream_of("0000" + eol_1d + "10011" + eol_2d + "1" + eol_1d + eol_1d + eol_1d);
  GFAXDEC dec{};
  dec.width = 8;
  dec.lines = 2;
  dec.data = data.data();
  dec.length = data.size();
  dec.k = 4;
  Store store(8, 2);
  EXPECT_EQ(RQX_CVT_23_9f(&dec, &store.buf, RQX_nine2buf), RQX_FAX_OK);
  EXPECT_EQ(dec.lines, 2);
  EXPECT_EQ(store.line(1), Runs({8}));
}

TEST(FaxDecoder, EndOfLineCodesMayFollowAnyZeroFill) {
  // Width 8: a white line is "10011", a black one white 0 "00110101" and black 8 "000101".
  // Four lines after fills of 0, 3, 17 and 40 bits, then return-to-control.
  const std::string eol = "000000000001";
  std::string text;
  const int fills[] = {0, 3, 17, 40};
  for (int i = 0; i < 4; ++i) text += std::string(size_t(fills[i]), '0') + eol + (i % 2 ? "00110101" "000101" : "10011");
  for (int i = 0; i < 6; ++i) text += eol;
  Bytes data = stream_of(text);
  GFAXDEC dec{};
  dec.width = 8;
  dec.lines = 4;
  dec.data = data.data();
  dec.length = data.size();
  dec.k = -1;
  Store store(8, 4);
  EXPECT_EQ(RQX_CVT_23_9f(&dec, &store.buf, RQX_nine2buf), RQX_FAX_OK);
  EXPECT_EQ(dec.lines, 4);
  EXPECT_EQ(store.line(0), Runs({8}));
  EXPECT_EQ(store.line(1), Runs({0, 8, 0}));
  EXPECT_EQ(store.line(3), Runs({0, 8, 0}));
  // Return-to-control before the expected lines ends the page there.
  dec.lines = 9;
  Store more(8, 9);
  EXPECT_EQ(RQX_CVT_23_9f(&dec, &more.buf, RQX_nine2buf), RQX_FAX_OK);
  EXPECT_EQ(dec.lines, 4);
}

TEST(FaxDecoder, ModifiedHuffmanCutsALastRunAndRealignsToTheNextByte) {
  // Width 10: white 3 "1000" and black 9 "000100" (cut to 7), 6 bits to the byte boundary,
  // then white 10 "00111" and 3 bits.
  Bytes data = stream_of("1000" "000100" "000000" "00111" "000");
  GFAXDEC dec{};
  dec.width = 10;
  dec.lines = 2;
  dec.data = data.data();
  dec.length = data.size();
  Store store(10, 2);
  EXPECT_EQ(RQX_CVT_t2_i9(&dec, &store.buf, RQX_nine2buf), RQX_FAX_OK);
  EXPECT_EQ(dec.lines, 2);
  EXPECT_EQ(store.line(0), Runs({3, 7, 0}));
  EXPECT_EQ(store.line(1), Runs({10}));
  EXPECT_EQ(dec.bytes_used, 4u);
}

TEST(FaxDecoder, RefusesWidthsOutsideTheRunRange) {
  Bytes data = stream_of("1");
  for (int width : {0, -1, 65536}) {
    GFAXDEC dec{};
    dec.width = width;
    dec.lines = 1;
    dec.data = data.data();
    dec.length = data.size();
    Store store(1, 1);
    EXPECT_EQ(RQX_CVT_24_9f(&dec, &store.buf, RQX_nine2buf), RQX_FAX_BAD_DATA);
    EXPECT_EQ(RQX_CVT_23_9f(&dec, &store.buf, RQX_nine2buf), RQX_FAX_BAD_DATA);
    EXPECT_EQ(RQX_CVT_t2_i9(&dec, &store.buf, RQX_nine2buf), RQX_FAX_BAD_DATA);
    GFAXENC* state = nullptr;
    RQX_CVT_9_24_enter(&state, nullptr);
    Bytes out(16);
    EXPECT_EQ(RQX_CVT_9_24_init(state, width, 1, out.data(), 8, 0), RQX_FAX_BAD_DATA);
    EXPECT_EQ(RQX_CVT_9_23_init(state, width, 1, out.data(), 8, 0, -1, 0), RQX_FAX_BAD_DATA);
    RQX_CVT_9_24_exit(state, nullptr);
  }
}

// A callback that fails at a given line.
int32_t g_fail_at = 0;
int32_t fail_at_line(GRUNBUF* store, const uint16_t* runs, int32_t count, int32_t line) {
  if (line == g_fail_at) return 0x1234;
  return RQX_nine2buf(store, runs, count, line);
}

TEST(FaxDecoder, ACallbackFailureIsReturnedAndLeavesTheBlock) {
  CcittCodecPicture p = make_picture(kDrawing, 100, 10, 7);
  Bytes coded = encode(p, kG4);
  GFAXDEC dec{};
  dec.width = 100;
  dec.lines = 10;
  dec.data = coded.data();
  dec.length = coded.size();
  dec.bytes_used = 5;
  Store store(100, 10);
  g_fail_at = 4;
  EXPECT_EQ(RQX_CVT_24_9f(&dec, &store.buf, fail_at_line), 0x1234);
  EXPECT_EQ(dec.lines, 10);
  EXPECT_EQ(dec.bytes_used, 5u);
  EXPECT_EQ(store.table[2] >= 0 && store.table[3] < 0, true);
}

// Codes `good` lines of a picture, then appends raw bits before the end of block.
Bytes coded_with_bits_after(const CcittCodecPicture& p, int good, uint32_t bits, int length) {
  GFAXENC* state = nullptr;
  RQX_CVT_9_24_enter(&state, nullptr);
  Bytes out(size_t(p.width) * 4 * size_t(p.height) + 64);
  RQX_CVT_9_24_init(state, p.width, p.height, out.data(), int64_t(out.size() / 2), 0);
  Runs lines[2] = {Runs(RQX_FAX_LINE_ENTRIES(p.width)), Runs(RQX_FAX_LINE_ENTRIES(p.width))};
  for (int y = 0; y < good; ++y) {
    int32_t n = rqx_packed_to_rle(p.width, p.row(y), lines[y % 2].data());
    RQX_CVT_9_24_line(state, lines[y % 2].data(), n);
  }
  uint64_t acc = state->accumulator | uint64_t(bits) << state->bit_count;
  int count = state->bit_count + length;
  while (count >= 16) {
    state->position[0] = uint8_t(acc);
    state->position[1] = uint8_t(acc >> 8);
    state->position += 2;
    acc >>= 16;
    count -= 16;
  }
  state->accumulator = uint32_t(acc);
  state->bit_count = count;
  int64_t words = 0;
  RQX_CVT_9_24_eop(state, &words);
  RQX_CVT_9_24_exit(state, nullptr);
  out.resize(size_t(words) * 2);
  return out;
}

TEST(FaxDecoder, BadCodesStopWithTheLinesBeforeThemKept) {
  CcittCodecPicture p = make_picture(kDrawing, 300, 12, 11);
  struct Case {
    const char* name;
    uint32_t bits;
    int length;
  };
  const Case cases[] = {
      {"extension code", 0x40, 7},                       // 0000001
      {"seven zero bits, then no end of block", 0x80, 8},  // 00000001
      {"horizontal runs past the width", 0x4 | (0x35u << 3) | (0x1Fu << 11) | (0x1Fu << 23), 35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes coded = coded_with_bits_after(p, 5, c.bits, c.length);
    Decoded d = decode(coded, kG4, 300, 12);
    EXPECT_EQ(d.status, RQX_FAX_BAD_DATA);
    EXPECT_EQ(d.lines, 5);
    EXPECT_EQ(d.stored_lines, 5);
    EXPECT_TRUE(same_rows(p, d.picture, 5));
  }
}

TEST(FaxDecoder, TruncatedStreamsFailWithTheCompleteLinesKept) {
  for (const CodingCase& c : kCodings) {
    SCOPED_TRACE(c.name);
    CcittCodecPicture p = make_picture(kDrawing, 500, 24, 13);
    Bytes coded = encode(p, c.coding, c.k);
    Decoded whole = decode(coded, c.coding, 500, 24, c.k);
    ASSERT_EQ(whole.status, RQX_FAX_OK);
    int previous = 0;
    for (size_t length = 0; length < coded.size(); length += 1 + length / 16) {
      Bytes cut(coded.begin(), coded.begin() + ptrdiff_t(length));
      Decoded d = decode(cut, c.coding, 500, 24, c.k);
      if (c.coding == kG3TwoD && length < 2) {  // refused before decoding: lines untouched
        EXPECT_EQ(d.status, RQX_FAX_BAD_DATA);
        EXPECT_EQ(d.stored_lines, 0);
        continue;
      }
      if (d.status == RQX_FAX_OK) {
        // Only the end codes (or fill) were cut.
        EXPECT_EQ(d.lines, 24) << length;
        EXPECT_GE(length * 2, coded.size()) << length;
      } else {
        EXPECT_EQ(d.status, RQX_FAX_BAD_DATA) << length;
        EXPECT_LT(d.lines, 24) << length;
      }
      EXPECT_EQ(d.stored_lines, d.lines) << length;
      EXPECT_LE(d.bytes_used, length);
      EXPECT_GE(d.lines, previous) << length;
      previous = d.lines;
      EXPECT_TRUE(same_rows(p, d.picture, d.lines)) << length;
    }
  }
}

TEST(FaxDecoder, CorruptedStreamsDecodeWithinTheirBounds) {
  std::mt19937 rng(17);
  for (const CodingCase& c : kCodings) {
    SCOPED_TRACE(c.name);
    CcittCodecPicture p = make_picture(kRandom, 257, 16, 19);
    Bytes coded = encode(p, c.coding, c.k);
    for (int trial = 0; trial < 200; ++trial) {
      Bytes bad = coded;
      for (int flips = 1 + int(rng() % 4); flips > 0; --flips) bad[rng() % bad.size()] ^= uint8_t(1u << (rng() % 8));
      Decoded d = decode(bad, c.coding, 257, 16, c.k);
      EXPECT_TRUE(d.status == RQX_FAX_OK || d.status == RQX_FAX_BAD_DATA);
      EXPECT_LE(d.lines, 16);
      EXPECT_LE(d.bytes_used, bad.size());
    }
  }
}

// Streams that once took the decoders outside their rules (seen under the sanitizers).
TEST(FaxDecoder, StreamsOnceFoundByFuzzing) {
  struct Case {
    const char* name;
    Coding coding;
    int width, k, lines;
    Bytes data;
  };
  const Case cases[] = {
      // Zero fill reaching the end of the data with 64 bits in the reader.
      {"fill at the end", kG3OneD, 45, -1, 1, {0x00, 0xc8, 0x0a, 0xaa, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d = decode(c.data, c.coding, c.width, c.lines, c.k);
    EXPECT_TRUE(d.status == RQX_FAX_OK || d.status == RQX_FAX_BAD_DATA);
    EXPECT_LE(d.bytes_used, c.data.size());
  }
}

// ---- The one-line decoder ----------------------------------------------------------------

struct Walk {
  const unsigned char* position;
  uint32_t bit_buffer = 0;
  int32_t bit_count = 0;
  Runs reference;
};

TEST(FaxDecoder, OneLineAtATimeEqualsTheWholeStream) {
  struct Size {
    int width, height;
    Kind kind;
  };
  const Size sizes[] = {{1, 5, kBlack}, {17, 20, kRandom}, {300, 40, kDrawing}, {6000, 8, kLongRuns}, {999, 12, kNoise}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(s.width);
    CcittCodecPicture p = make_picture(s.kind, s.width, s.height, 23);
    Bytes coded = encode(p, kG4);
    Decoded whole = decode(coded, kG4, s.width, s.height);
    ASSERT_EQ(whole.status, RQX_FAX_OK);

    GFAXDEC dec{};
    dec.width = s.width;
    dec.lines = s.height;
    dec.data = coded.data();
    dec.length = coded.size();
    Walk walk{coded.data(), 0, 0, Runs{uint16_t(s.width)}};
    std::vector<Walk> saved;
    Store store(s.width, s.height);
    Runs line(RQX_FAX_LINE_ENTRIES(s.width));
    for (int y = 1; y <= s.height; ++y) {
      saved.push_back(walk);
      ASSERT_EQ(RQX_CVT_24_9f_pl(&dec, &store.buf, RQX_nine2buf, line.data(), walk.reference.data(), y,
                                 &walk.position, &walk.bit_buffer, &walk.bit_count, 0),
                RQX_FAX_OK);
      ASSERT_LE(walk.bit_count, 32);
      walk.reference = line;
      EXPECT_EQ(store.line(y - 1), whole.stored[size_t(y - 1)]) << "line " << y;
    }
    // Then the end of block: success without a line.
    int32_t used = store.buf.used;
    EXPECT_EQ(RQX_CVT_24_9f_pl(&dec, &store.buf, RQX_nine2buf, line.data(), walk.reference.data(), s.height + 1,
                               &walk.position, &walk.bit_buffer, &walk.bit_count, 0),
              RQX_FAX_OK);
    EXPECT_EQ(store.buf.used, used);

    // Resuming from a saved position decodes the rest of the page, numbered from the window.
    int from = s.height / 2;
    Walk resume = saved[size_t(from)];
    Store window(s.width, s.height - from);
    for (int y = from + 1; y <= s.height; ++y) {
      ASSERT_EQ(RQX_CVT_24_9f_pl(&dec, &window.buf, RQX_nine2buf, line.data(), resume.reference.data(), y,
                                 &resume.position, &resume.bit_buffer, &resume.bit_count, from),
                RQX_FAX_OK);
      resume.reference = line;
      EXPECT_EQ(window.line(y - from - 1), whole.stored[size_t(y - 1)]) << "line " << y;
    }
  }
}

TEST(FaxDecoder, OneLineDecoderRefusesBadPositionsAndData) {
  CcittCodecPicture p = make_picture(kDrawing, 64, 4, 1);
  Bytes coded = encode(p, kG4);
  GFAXDEC dec{};
  dec.width = 64;
  dec.lines = 4;
  dec.data = coded.data();
  dec.length = coded.size();
  Store store(64, 4);
  Runs line(RQX_FAX_LINE_ENTRIES(64)), reference = {64};
  uint32_t buffer = 0;
  int32_t count = 0;
  const unsigned char* outside = coded.data() + coded.size() + 1;
  EXPECT_EQ(RQX_CVT_24_9f_pl(&dec, &store.buf, RQX_nine2buf, line.data(), reference.data(), 1, &outside, &buffer,
                             &count, 0),
            RQX_FAX_BAD_DATA);
  const unsigned char* at_end = coded.data() + coded.size();
  EXPECT_EQ(RQX_CVT_24_9f_pl(&dec, &store.buf, RQX_nine2buf, line.data(), reference.data(), 1, &at_end, &buffer,
                             &count, 0),
            RQX_FAX_BAD_DATA);
  count = 33;
  const unsigned char* start = coded.data();
  EXPECT_EQ(RQX_CVT_24_9f_pl(&dec, &store.buf, RQX_nine2buf, line.data(), reference.data(), 1, &start, &buffer,
                             &count, 0),
            RQX_FAX_BAD_DATA);
  // A reference line that never reaches the width.
  count = 0;
  Runs short_reference(RQX_FAX_LINE_ENTRIES(64), 0);
  EXPECT_EQ(RQX_CVT_24_9f_pl(&dec, &store.buf, RQX_nine2buf, line.data(), short_reference.data(), 1, &start,
                             &buffer, &count, 0),
            RQX_FAX_BAD_DATA);
  EXPECT_EQ(store.buf.used, 0);
}

// ---- Run store -----------------------------------------------------------------------------

TEST(FaxRunStore, KeepsLinesInStoredForm) {
  struct Case {
    Runs delivered, stored;
  };
  const Case cases[] = {
      {{3, 0}, {3}},              // a final zero black run is dropped
      {{3, 4}, {3, 4, 0}},        // a black end gets a zero white run
      {{0, 7}, {0, 7, 0}},
      {{2, 3, 4}, {2, 3, 4}},
      {{2, 3, 4, 0}, {2, 3, 4}},
  };
  Store store(7, 5, 4);
  int line = 1;
  for (const Case& c : cases) {
    ASSERT_EQ(RQX_nine2buf(&store.buf, c.delivered.data(), int32_t(c.delivered.size()), line), RQX_FAX_OK);
    int32_t first = store.table[size_t(line - 1)];
    EXPECT_EQ(Runs(store.buf.runs + first, store.buf.runs + store.buf.used), c.stored)
        << ::testing::PrintToString(c.delivered);
    ++line;
  }
  EXPECT_GE(store.buf.capacity, store.buf.used + 1);
}

TEST(FaxRunStore, RefusesWhatItCannotHold) {
  Runs runs = {1, 2, 3, 4, 5};
  Store fixed(15, 2, 4);
  fixed.buf.may_grow = 0;
  EXPECT_EQ(RQX_nine2buf(&fixed.buf, runs.data(), 5, 1), RQX_FAX_NO_MEMORY);
  EXPECT_EQ(fixed.buf.used, 0);
  Store small(15, 2);
  EXPECT_EQ(RQX_nine2buf(&small.buf, runs.data(), 5, 3), RQX_FAX_NO_MEMORY);  // beyond the line table
  EXPECT_EQ(RQX_nine2buf(&small.buf, runs.data(), 5, 0), RQX_FAX_NO_MEMORY);
  EXPECT_EQ(small.buf.used, 0);
}

// A dense first line of a page that claims a million lines grows the store by at most a
// doubling, not by the estimate from one line in a million.
TEST(FaxRunStore, GrowthFromFewLinesIsBounded) {
  Runs runs(1001, 1);
  Store store(1000, 1000000, 64);
  ASSERT_EQ(RQX_nine2buf(&store.buf, runs.data(), int32_t(runs.size()), 1), RQX_FAX_OK);
  EXPECT_GE(store.buf.capacity, store.buf.used + 1);
  EXPECT_LE(store.buf.capacity, 4 * (1001 + 1000 + 64));
}

// ---- Row conversions -----------------------------------------------------------------------

TEST(FaxRows, PackedRowsToRuns) {
  struct Case {
    int width;
    std::vector<uint16_t> row;
    Runs runs;
  };
  const Case cases[] = {
      {1, {0x8000}, {0, 1}},
      {16, {0xFFFF}, {0, 16}},
      {17, {0xFFFF, 0xFFFF}, {0, 17}},
      {17, {0x0000, 0x7FFF}, {17}},           // bits after the width are ignored
      {20, {0x0F00, 0x1000}, {4, 4, 11, 1}},
      {40, {0x0000, 0x0001, 0x8000}, {31, 2, 7}},
  };
  for (const Case& c : cases) {
    Runs runs(RQX_FAX_LINE_ENTRIES(c.width), 0xEEEE);
    int32_t n = rqx_packed_to_rle(c.width, c.row.data(), runs.data());
    EXPECT_EQ(Runs(runs.begin(), runs.begin() + n), c.runs) << c.width;
  }
}

TEST(FaxRows, RunsToPackedRows) {
  struct Case {
    int width;
    Runs runs;
    size_t count;
    int32_t pixels;
    std::vector<uint16_t> row;  // from a row of 0xAAAA words
  };
  const Case cases[] = {
      {20, {4, 4, 12}, 3, 20, {0x0F00, 0x0AAA}},    // bits after the width stay
      {20, {5, 100}, 2, 20, {0x07FF, 0xFAAA}},      // a last run past the width is cut
      {20, {3, 4, 13}, 2, 7, {0x1EAA, 0xAAAA}},     // only `count` runs are read
      {16, {0, 16}, 2, 16, {0xFFFF, 0xAAAA}},
      {1, {1, 0}, 2, 1, {0x2AAA, 0xAAAA}},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> row = {0xAAAA, 0xAAAA};
    EXPECT_EQ(rqx_rle_to_packed(c.width, c.runs.data(), row.data(), c.count), c.pixels);
    EXPECT_EQ(row, c.row) << ::testing::PrintToString(c.runs);
  }
}

// Both conversions against pixel-by-pixel versions on random rows and run lists: run ends
// on and off word boundaries, zero runs, runs past the width, count limits, and the bits
// after the last pixel written.
TEST(FaxRows, ConversionsMatchPixelByPixelOnes) {
  std::mt19937 rng(29);
  for (int trial = 0; trial < 3000; ++trial) {
    int width = 1 + int(rng() % 80);
    size_t words = size_t(width + 15) / 16 + 1;
    Runs runs;
    for (int n = int(rng() % 12); n > 0; --n) runs.push_back(uint16_t(rng() % 4 == 0 ? 0 : rng() % 40));
    size_t count = runs.empty() ? 0 : rng() % (runs.size() + 1);
    std::vector<uint16_t> row(words), want(words);
    for (size_t i = 0; i < words; ++i) row[i] = want[i] = uint16_t(rng());
    int x = 0;
    for (size_t i = 0; i < count && x < width; ++i)
      for (int j = 0; j < runs[i] && x < width; ++j, ++x) {
        uint16_t bit = uint16_t(0x8000u >> (x % 16));
        want[size_t(x / 16)] = i % 2 ? uint16_t(want[size_t(x / 16)] | bit) : uint16_t(want[size_t(x / 16)] & ~bit);
      }
    ASSERT_EQ(rqx_rle_to_packed(width, runs.data(), row.data(), count), x) << trial;
    ASSERT_EQ(row, want) << trial;

    Runs got(RQX_FAX_LINE_ENTRIES(width)), expected;
    int32_t n = rqx_packed_to_rle(width, row.data(), got.data());
    int run = 0;
    bool black = false;
    for (int p = 0; p < width; ++p) {
      bool pixel = row[size_t(p / 16)] >> (15 - p % 16) & 1;
      if (pixel != black) {
        expected.push_back(uint16_t(run));
        run = 0;
        black = pixel;
      }
      ++run;
    }
    expected.push_back(uint16_t(run));
    ASSERT_EQ(Runs(got.begin(), got.begin() + n), expected) << trial;
  }
}

}  // namespace
