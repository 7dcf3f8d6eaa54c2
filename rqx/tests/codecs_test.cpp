// Byte-stream codecs: TIFF LZW coding and decoding (code widths, table resets, bounded
// output), GIF LZW decoding of streams the test codes itself, PackBits both ways, and the
// two run-length line converters. Every bounded call is checked with a guard region
// behind the buffer it may fill.

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "rqx_test_support.h"

namespace {

using namespace rqxtest;
using Bytes = std::vector<unsigned char>;

constexpr unsigned char kGuard = 0xA5;
constexpr size_t kGuardBytes = 32;

// A destination of `size` bytes followed by a guard region.
struct Guarded {
  explicit Guarded(size_t size, unsigned char fill = kGuard) : size(size), bytes(size + kGuardBytes, fill) {}
  unsigned char* data() { return bytes.data(); }
  bool guard_intact() const {
    for (size_t i = size; i < bytes.size(); ++i)
      if (bytes[i] != kGuard) return false;
    return true;
  }
  Bytes head(size_t n) const { return Bytes(bytes.begin(), bytes.begin() + n); }
  size_t size;
  Bytes bytes;
};

// The coder's state as the TIFF module keeps it, released the way its callers release it.
struct LzwState {
  LzwState() = default;
  ~LzwState() { RQX_tif_lzw_release(&s); }
  LzwState(const LzwState&) = delete;
  LzwState& operator=(const LzwState&) = delete;
  GLZWENC s{};
};

Bytes tif_lzw(const Bytes& data, GFILE* f, GLZWENC* state) {
  Bytes out(data.size() * 2 + 16);
  size_t n = RQX_tif_lzw(data.data(), out.data(), out.size(), data.size(), state, f);
  EXPECT_GT(n, 0u);
  out.resize(n);
  return out;
}

Bytes tif_lzw(const Bytes& data, GFILE* f) {
  LzwState state;
  return tif_lzw(data, f, &state.s);
}

Bytes repetitive(size_t n, uint32_t seed) {
  // Few symbols in long stretches: long strings, and enough of them to fill the table.
  std::mt19937 gen(seed);
  Bytes v(n);
  for (size_t i = 0; i < n;) {
    const unsigned char b = static_cast<unsigned char>(gen() % 4);
    for (size_t k = gen() % 40; k > 0 && i < n; --k) v[i++] = b;
  }
  return v;
}

// Codes (value, width) packed most or least significant bit first.
using Codes = std::vector<std::pair<int, int>>;
Bytes pack_msb(const Codes& codes) {
  Bytes out;
  uint64_t acc = 0;
  int bits = 0;
  for (auto [code, width] : codes) {
    acc = acc << width | uint64_t(code);
    bits += width;
    while (bits >= 8) out.push_back(static_cast<unsigned char>(acc >> (bits -= 8)));
  }
  if (bits) out.push_back(static_cast<unsigned char>(acc << (8 - bits)));
  return out;
}
Bytes pack_lsb(const Codes& codes) {
  Bytes out;
  uint64_t acc = 0;
  int bits = 0;
  for (auto [code, width] : codes) {
    acc |= uint64_t(code) << bits;
    bits += width;
    for (; bits >= 8; bits -= 8, acc >>= 8) out.push_back(static_cast<unsigned char>(acc));
  }
  if (bits) out.push_back(static_cast<unsigned char>(acc));
  return out;
}

// The code of `width` bits (at most 17) at bit `bitpos` of a stream packed most
// significant bit first, moving bitpos past it; -1 when the stream ends first.
int read_msb(const Bytes& stream, size_t& bitpos, int width) {
  if (bitpos + size_t(width) > stream.size() * 8) return -1;
  const size_t at = bitpos / 8;
  uint32_t window = 0;  // the three bytes from the code's first
  for (size_t i = at; i < at + 3; ++i) window = window << 8 | (i < stream.size() ? stream[i] : 0u);
  const int skip = int(bitpos % 8);
  bitpos += size_t(width);
  return int(window >> (24 - skip - width) & ((1u << width) - 1));
}

// Reads a TIFF LZW stream by the width schedule of a coder that makes one entry per code
// (9 bits, 10 from the 255th code after a Clear, 11 from the 767th, 12 from the 1791st,
// Clear after the 3837th) and decodes it with a plain dictionary.
struct ParsedTiff {
  Bytes data;
  int clears = 0;       // after the first
  int widest = 0;
  bool ok = false;
};
ParsedTiff parse_tiff_lzw(const Bytes& stream) {
  ParsedTiff p;
  size_t bitpos = 0;
  auto read = [&](int width) { return read_msb(stream, bitpos, width); };
  if (read(9) != 256) return p;
  // Every entry past the roots is a string decoded before followed by the first byte of the
  // string decoded next, so it lies in the output as decoded: entries are kept as places
  // in p.data (no allocation per entry, which the sanitizers make slow on thousands of
  // streams).
  struct Span {
    size_t at = 0, size = 0;
  };
  std::vector<Span> entries;  // codes 258 on
  entries.reserve(4096);
  int k = 0;       // codes since the last Clear
  Span previous;   // size 0: none since the last Clear
  while (true) {
    ++k;
    const int width = k >= 1791 ? 12 : k >= 767 ? 11 : k >= 255 ? 10 : 9;
    p.widest = std::max(p.widest, width);
    const int code = read(width);
    if (code < 0) return p;
    if (code == 257) break;
    if (code == 256) {
      if (k != 3838) return p;  // only the table's end brings a Clear
      ++p.clears;
      k = 0;
      previous = Span{};
      continue;
    }
    if (previous.size == 0) entries.clear();
    const size_t end = p.data.size();
    if (code < 256) {
      p.data.push_back(static_cast<unsigned char>(code));
    } else if (size_t(code - 258) < entries.size()) {
      const Span e = entries[size_t(code - 258)];
      p.data.resize(end + e.size);
      std::copy_n(p.data.begin() + long(e.at), e.size, p.data.begin() + long(end));
    } else if (size_t(code - 258) == entries.size() && previous.size > 0) {
      // The entry being made: the previous string and its own first byte.
      p.data.resize(end + previous.size + 1);
      std::copy_n(p.data.begin() + long(previous.at), previous.size, p.data.begin() + long(end));
      p.data.back() = p.data[previous.at];
    } else {
      return p;  // Clear or End out of place, or a code past the table
    }
    // The previous string and this one's first byte, which follows it, make the next entry.
    if (previous.size > 0) entries.push_back({previous.at, previous.size + 1});
    previous = Span{end, p.data.size() - end};
  }
  p.ok = true;
  return p;
}

// A plain TIFF LZW coder: strings in a table of every string, codes bit by bit, the same widths
// (10 bits after code 511 is assigned, 11 after 1023, 12 after 2047), Clear after 4094,
// and End at the width of the entry the decoder makes for the last code.
Bytes plain_tif_lzw(const Bytes& data) {
  Codes codes{{256, 9}};
  StringTable strings;
  int width = 9, next = 258;
  auto widen = [&](int assigned) {
    if (assigned == 511 || assigned == 1023 || assigned == 2047) ++width;
  };
  if (!data.empty()) {
    int prefix = data[0];
    for (size_t i = 1; i < data.size(); ++i) {
      const int found = strings.find(prefix, data[i]);
      if (found >= 0) {
        prefix = found;
        continue;
      }
      codes.push_back({prefix, width});
      strings.add(prefix, data[i], next);
      const int assigned = next++;
      prefix = data[i];
      if (assigned == 4094) {
        codes.push_back({256, width});
        strings.clear();
        width = 9;
        next = 258;
      } else {
        widen(assigned);
      }
    }
    codes.push_back({prefix, width});
    widen(next);
  }
  codes.push_back({257, width});
  return pack_msb(codes);
}

// ---- TIFF LZW ------------------------------------------------------------------------------------

TEST(TiffLzw, OneByteIsClearTheByteAndEnd) {
  Record f;
  const Bytes one{0x41};
  // 100000000 001000001 100000001, padded with 0 bits.
  EXPECT_EQ(tif_lzw(one, f), (Bytes{0x80, 0x10, 0x60, 0x20}));
  EXPECT_EQ(f->status, 0);
}

TEST(TiffLzw, WidthsGrowToTwelveBitsAndTheTableResets) {
  Record f;
  const struct {
    const char* name;
    Bytes data;
    int min_clears;
  } cases[] = {
      {"random", random_bytes(40000, 7), 3},
      {"repetitive", repetitive(400000, 8), 1},
      {"all zeros", Bytes(200000, 0), 0},
  };
  for (const auto& c : cases) {
    const Bytes coded = tif_lzw(c.data, f);
    const ParsedTiff p = parse_tiff_lzw(coded);
    EXPECT_TRUE(p.ok) << c.name;
    EXPECT_GE(p.clears, c.min_clears) << c.name;
    if (c.min_clears > 0) {
      EXPECT_EQ(p.widest, 12) << c.name;
    }
    EXPECT_TRUE(p.data == c.data) << c.name;
  }
}

TEST(TiffLzw, CodesExactlyAsAPlainCoder) {
  // Lengths around the width changes and the table's end, long and short strings, every
  // byte value, and inputs that clear the table several times.
  Record f;
  LzwState shared;
  std::vector<std::pair<std::string, Bytes>> cases = {
      {"empty", Bytes{}},
      {"one", Bytes{0}},
      {"two equal", Bytes{255, 255}},
      {"all values", Bytes(256)},
      {"zeros", Bytes(100000, 0)},
      {"random 4 symbols", random_bytes(30000, 41)},
      {"random", random_bytes(120000, 42)},
      {"repetitive", repetitive(200000, 43)},
  };
  for (size_t n : {size_t(254), size_t(255), size_t(256), size_t(510), size_t(766), size_t(767),
                   size_t(1790), size_t(1791), size_t(3836), size_t(3837), size_t(3838), size_t(3839)})
    cases.push_back({"random " + std::to_string(n), random_bytes(n, uint32_t(n))});
  for (auto& c : cases) {
    if (c.first == "random 4 symbols")
      for (auto& b : c.second) b &= 3;
    if (c.first == "all values")
      for (size_t i = 0; i < 256; ++i) c.second[i] = static_cast<unsigned char>(i);
    const Bytes want = plain_tif_lzw(c.second);
    EXPECT_EQ(tif_lzw(c.second, f, &shared.s), want) << c.first;
  }
  EXPECT_EQ(f->status, 0);
}

TEST(TiffLzw, EndTakesTheWidthOfTheDecodersLastEntry) {
  // The decoder makes an entry for the last code too, so when that entry is 510, 1022 or
  // 2046 it reads End one bit wider. Lengths up to 2600 random bytes end at every entry
  // number up to past 2046.
  Record f;
  LzwState state;
  for (size_t n = 1; n <= 2600; ++n) {
    const Bytes data = random_bytes(n, uint32_t(n));
    const Bytes coded = tif_lzw(data, f, &state.s);
    ASSERT_TRUE(parse_tiff_lzw(coded).ok) << n;
    // A decoder that reads until End, with room to spare, ends cleanly.
    Guarded out(n + 100);
    ASSERT_EQ(RQX_un_lzw(coded.data(), coded.size(), out.data(), 8, out.size, f), 1) << n;
    EXPECT_TRUE(out.head(n) == data) << n;
  }
  EXPECT_EQ(f->status, 0);
}

TEST(TiffLzw, RoundTripsAndStateReuse) {
  Record f;
  LzwState shared;
  const Bytes cases[] = {Bytes{7},
                         Bytes{1, 2},
                         Bytes(3, 9),
                         random_bytes(1000, 1),
                         random_bytes(70000, 2),
                         repetitive(300000, 3),
                         Bytes(1 << 20, 0xFF)};
  for (const Bytes& data : cases) {
    const Bytes coded = tif_lzw(data, f, &shared.s);
    EXPECT_EQ(coded, tif_lzw(data, f)) << data.size();  // nothing carries over between calls
    Guarded out(data.size());
    ASSERT_EQ(RQX_un_lzw(coded.data(), coded.size(), out.data(), 8, out.size, f), 1) << data.size();
    EXPECT_TRUE(out.head(data.size()) == data) << data.size();
    EXPECT_TRUE(out.guard_intact());
  }
  EXPECT_EQ(f->status, 0);
}

TEST(TiffLzw, DecoderStopsBeforeAStringThatDoesNotFit) {
  Record f;
  // Clear a b <ab> End decodes to "abab"; with room for 3 bytes the string "ab" of code
  // 258 is not written at all.
  const Bytes stream = pack_msb({{256, 9}, {'a', 9}, {'b', 9}, {258, 9}, {257, 9}});
  for (size_t room : {size_t(4), size_t(3), size_t(2)}) {
    Guarded out(room, 0);
    std::fill(out.bytes.begin() + room, out.bytes.end(), kGuard);
    EXPECT_EQ(RQX_un_lzw(stream.data(), stream.size(), out.data(), 8, room, f), 1) << room;
    const Bytes want = room == 4 ? Bytes{'a', 'b', 'a', 'b'} : Bytes{'a', 'b', 0, 0};
    EXPECT_EQ(out.head(4 < room ? 4 : room), Bytes(want.begin(), want.begin() + room)) << room;
    EXPECT_TRUE(out.guard_intact()) << room;
  }
  EXPECT_EQ(f->status, 0);
}

TEST(TiffLzw, DecoderFollowsClearCodesAndTheRepeatedStringCase) {
  Record f;
  // a <258 = aa> (code one past the table), Clear, b b <258 = bb>, End; smaller roots too.
  const Bytes stream =
      pack_msb({{256, 9}, {'a', 9}, {258, 9}, {256, 9}, {'b', 9}, {'b', 9}, {258, 9}, {257, 9}});
  Guarded out(16);
  EXPECT_EQ(RQX_un_lzw(stream.data(), stream.size(), out.data(), 8, 16, f), 1);
  EXPECT_EQ(out.head(7), (Bytes{'a', 'a', 'a', 'b', 'b', 'b', 'b'}));
  // Root size 2: Clear 4, End 5, width 3: 1 1 <6 = 1 1> <8 = 1 1 1, one past the table>
  // End; the width is 4 once entry 6 exists.
  const Bytes small = pack_msb({{4, 3}, {1, 3}, {1, 3}, {6, 4}, {8, 4}, {5, 4}});
  Guarded out2(16);
  EXPECT_EQ(RQX_un_lzw(small.data(), small.size(), out2.data(), 2, 16, f), 1);
  EXPECT_EQ(out2.head(8), (Bytes{1, 1, 1, 1, 1, 1, 1, 0xA5}));
  EXPECT_EQ(f->status, 0);
}

TEST(TiffLzw, CorruptStreamsFailWithinTheirBuffers) {
  const struct {
    const char* name;
    Bytes stream;
    int root;
  } cases[] = {
      {"first code not Clear", pack_msb({{'a', 9}, {'b', 9}, {257, 9}}), 8},
      {"code past the table", pack_msb({{256, 9}, {'a', 9}, {300, 9}, {257, 9}}), 8},
      {"code above End after Clear", pack_msb({{256, 9}, {258, 9}, {257, 9}}), 8},
      {"truncated", pack_msb({{256, 9}, {'a', 9}, {'b', 9}}), 8},
      {"empty", Bytes{}, 8},
      {"root size 9", pack_msb({{256, 9}, {'a', 9}, {257, 9}}), 9},
  };
  for (const auto& c : cases) {
    Record f;
    Guarded out(64);
    EXPECT_EQ(RQX_un_lzw(c.stream.data(), c.stream.size(), out.data(), c.root, out.size, f), 0) << c.name;
    EXPECT_EQ(f->status, RQX_READ_FAILED) << c.name;
    EXPECT_TRUE(out.guard_intact()) << c.name;
  }
  // A stream cut short anywhere fails, never reading past what it is given.
  const Bytes data = random_bytes(3000, 11);
  Record f;
  const Bytes coded = tif_lzw(data, f);
  for (size_t cut = 0; cut < coded.size() - 2; cut += 97) {
    Record g;
    Bytes part(coded.begin(), coded.begin() + cut);
    Guarded out(data.size());
    EXPECT_EQ(RQX_un_lzw(part.data(), part.size(), out.data(), 8, out.size, g), 0) << cut;
    EXPECT_EQ(g->status, RQX_READ_FAILED) << cut;
  }
}

// A plain TIFF LZW decoder following the decoding rules code by code with unbounded room.
// Every string of its table has been decoded before, so an entry is kept as the place of
// its bytes in the output: a root's string is its own byte, and the entry that joins the
// previous string to the first byte of the next is where those two were written one after
// the other. What the library's decoder gives with room for r bytes follows from it:
// decoding stops with 1 where a string would pass r or at r itself, or else ends as the
// unbounded decoding does.
struct PlainDecoded {
  int result = 0;
  Bytes data;                // the strings decoded (also when the result is 0)
  std::vector<size_t> ends;  // the end of each string in data
  PlainDecoded within(size_t room) const {
    PlainDecoded d;
    const size_t fit = size_t(std::upper_bound(ends.begin(), ends.end(), room) - ends.begin());
    const size_t end = fit ? ends[fit - 1] : 0;
    d.result = fit < ends.size() || end == room ? 1 : result;
    d.data.assign(data.begin(), data.begin() + long(end));
    return d;
  }
};
PlainDecoded plain_un_lzw(const Bytes& stream, int root_bits) {
  PlainDecoded d;
  const int clear = 1 << root_bits, end = clear + 1;
  size_t bitpos = 0;
  auto read = [&](int width) { return read_msb(stream, bitpos, width); };
  struct Span {
    size_t start = 0, length = 0;
  };
  std::vector<Span> entries;  // the codes past End, in order
  int width = root_bits + 1;
  bool started = false;
  Span previous;  // length 0: the next code starts a fresh table
  auto reset = [&] {
    entries.clear();
    width = root_bits + 1;
    previous = Span{};
  };
  // Writes the string at `from` again at the end of the output, followed by its first byte
  // once more when `first_again` (the string one past the table).
  auto put = [&](Span from, bool first_again) {
    const size_t at = d.data.size();
    d.data.resize(at + from.length + (first_again ? 1 : 0));
    std::copy_n(d.data.begin() + long(from.start), from.length, d.data.begin() + long(at));
    if (first_again) d.data.back() = d.data[from.start];
    d.ends.push_back(d.data.size());
    return Span{at, d.data.size() - at};
  };
  auto put_root = [&](int code) {
    d.data.push_back(static_cast<unsigned char>(code));
    d.ends.push_back(d.data.size());
    return Span{d.data.size() - 1, 1};
  };
  while (true) {
    const int code = read(width);
    if (code < 0) return d;
    if (code == end) return d.result = 1, d;
    if (code == clear) {
      reset();
      started = true;
      continue;
    }
    if (previous.length == 0) {
      if (!started || code > clear) return d;
      previous = put_root(code);
      continue;
    }
    const int newest = end + int(entries.size());
    if (code > newest + 1) return d;
    Span s;
    if (code == newest + 1) s = put(previous, true);
    else if (code < clear) s = put_root(code);
    else s = put(entries[size_t(code - end - 1)], false);
    // The previous string and the first byte of this one, which follows it in the output.
    entries.push_back(Span{previous.start, previous.length + 1});
    previous = s;
    const int count = newest + 1;
    if (count >= 4094) reset();
    else if (count + 2 >= (1 << width) && width < 12) ++width;
  }
}

// Valid code streams of any shape: each code a root, a table entry or the entry one past
// the table (chosen with the weights given), at the widths the decoder reads, so strings
// long and short, repeated-string codes, width changes and table ends without a Clear all
// occur; `clears` Clear codes fall at random places. No End: callers append one or not.
Codes random_codes(size_t count, uint32_t seed, int root_bits, int table_weight, int repeat_weight,
                   int clears) {
  std::mt19937 gen(seed);
  const int clear = 1 << root_bits;
  Codes codes{{clear, root_bits + 1}};
  int width = root_bits + 1, newest = clear + 1;
  bool fresh = true;
  for (size_t i = 0; i < count; ++i) {
    if (clears > 0 && gen() % (count / size_t(clears) + 1) == 0) {
      codes.push_back({clear, width});
      width = root_bits + 1, newest = clear + 1, fresh = true;
      continue;
    }
    int code;
    const int pick = int(gen() % 100);
    if (fresh) code = int(gen() % unsigned(clear));
    else if (pick < repeat_weight) code = newest + 1;
    else if (pick < repeat_weight + table_weight && newest > clear + 1)
      code = clear + 2 + int(gen() % unsigned(newest - clear - 1));
    else code = int(gen() % unsigned(clear));
    codes.push_back({code, width});
    if (fresh) {
      fresh = false;
      continue;
    }
    ++newest;
    if (newest >= 4094) width = root_bits + 1, newest = clear + 1, fresh = true;
    else if (newest + 2 >= (1 << width) && width < 12) ++width;
  }
  return codes;
}

// The decoder's quick loop (long strings copied in steps, codes taken eight bytes at a
// time) must give exactly what the plain rules give, whatever the stream and the room:
// the same result and status, the same bytes, the end reported, and nothing written more
// than RQX_LZW_SPILL bytes past that end or past the capacity.
TEST(TiffLzw, DecoderGivesWhatThePlainRulesGive) {
  struct Case {
    std::string name;
    Bytes stream;
    int root;
  };
  Record coder;
  std::vector<Case> cases = {
      {"empty", Bytes{}, 8},
      {"one byte", pack_msb({{256, 9}, {'x', 9}, {257, 9}}), 8},
      {"Clear only", pack_msb({{256, 9}}), 8},
      {"zeros", tif_lzw(Bytes(300000, 0), coder), 8},
      {"noise", tif_lzw(random_bytes(200000, 51), coder), 8},
      {"repetitive", tif_lzw(repetitive(300000, 52), coder), 8},
  };
  // Widths 9 -> 10 -> 11 -> 12 and the table's end, with and without a Clear there.
  for (int table : {0, 60, 97})
    for (int repeat : {0, 3, 40}) {
      if (table + repeat > 100) continue;
      for (int clears : {0, 5}) {
        Codes codes = random_codes(20000, uint32_t(table * 1000 + repeat * 10 + clears), 8, table, repeat, clears);
        const std::string name =
            "random " + std::to_string(table) + "/" + std::to_string(repeat) + "/" + std::to_string(clears);
        Codes ended = codes;
        ended.push_back({257, codes.back().second});  // End at the last width, or a code past the table
        cases.push_back({name, pack_msb(ended), 8});
        cases.push_back({name + " unended", pack_msb(codes), 8});
      }
    }
  cases.push_back({"root size 4", pack_msb(random_codes(20000, 53, 4, 60, 10, 2)), 4});
  cases.push_back({"code past the table", pack_msb({{256, 9}, {'a', 9}, {'b', 9}, {300, 9}, {257, 9}}), 8});
  // Streams cut short, one byte more each time near the start and at spread places.
  const Bytes long_stream = tif_lzw(repetitive(100000, 54), coder);
  for (size_t cut : {size_t(1), size_t(2), size_t(8), size_t(9), size_t(17), long_stream.size() / 3,
                     long_stream.size() - 9, long_stream.size() - 8, long_stream.size() - 1})
    cases.push_back({"cut " + std::to_string(cut), Bytes(long_stream.begin(), long_stream.begin() + cut), 8});

  for (const Case& c : cases) {
    const PlainDecoded whole = plain_un_lzw(c.stream, c.root);
    const size_t size = whole.data.size();
    // Room to spare, exactly the output, and less by one byte, by a few bytes and by
    // about the longest string (the quick loop stops there), and very little room.
    std::vector<size_t> rooms = {size + 5000, size, size + 1, size + 15, size + 16, 0, 1, 3};
    for (size_t less : {size_t(1), size_t(15), size_t(16), size_t(4096), size_t(4111), size_t(4112), size_t(4113)})
      if (size > less) rooms.push_back(size - less);
    for (size_t room : rooms) {
      const PlainDecoded want = whole.within(room);
      Record f;
      Guarded out(room);
      size_t written = size_t(-1);
      const std::string what = c.name + " room " + std::to_string(room);
      ASSERT_EQ(RQX_un_lzw(c.stream.data(), c.stream.size(), out.data(), c.root, room, f, &written), want.result)
          << what;
      EXPECT_EQ(f->status, want.result ? 0 : RQX_READ_FAILED) << what;
      EXPECT_TRUE(out.guard_intact()) << what;
      if (want.result == 0) continue;
      ASSERT_EQ(written, want.data.size()) << what;
      EXPECT_TRUE(out.head(written) == want.data) << what;
      bool untouched = true;
      for (size_t i = written + RQX_LZW_SPILL; i < room; ++i) untouched = untouched && out.bytes[i] == kGuard;
      EXPECT_TRUE(untouched) << what;
    }
  }
}

// ---- GIF LZW ------------------------------------------------------------------------------------

// A GIF LZW coder: Clear first, widths grown when a new code needs them, and at a full
// table either a Clear or (deferred) no more entries.
Bytes gif_code(const Bytes& data, int n, bool deferred_clear) {
  const int clear = 1 << n, end = clear + 1;
  Codes codes{{clear, n + 1}};
  int width = n + 1, next = clear + 2;
  StringTable table;
  int prefix = -1;
  for (unsigned char b : data) {
    if (prefix < 0) {
      prefix = b;
      continue;
    }
    const int found = table.find(prefix, b);
    if (found >= 0) {
      prefix = found;
      continue;
    }
    codes.push_back({prefix, width});
    prefix = b;
    if (next < 4096) {
      table.add(codes.back().first, b, next);
      if (next == (1 << width) && width < 12) ++width;
      ++next;
    } else if (!deferred_clear) {
      codes.push_back({clear, width});
      table.clear();
      width = n + 1;
      next = clear + 2;
    }
  }
  if (prefix >= 0) {
    codes.push_back({prefix, width});
    if (next < 4096 && next == (1 << width) && width < 12) ++width;
  }
  codes.push_back({end, width});
  return pack_lsb(codes);
}

TEST(GifLzw, DecodesStreamsOfEveryCodeSize) {
  Record f;
  for (int n : {2, 4, 8}) {
    for (bool deferred : {false, true}) {
      for (const Bytes& source : {random_bytes(30000, uint32_t(n)), repetitive(200000, uint32_t(n))}) {
        Bytes data = source;
        for (auto& b : data) b = static_cast<unsigned char>(b % (1 << n));
        const Bytes coded = gif_code(data, n, deferred);
        Guarded out(data.size());
        ASSERT_EQ(un_lzw_gif(coded.data(), coded.size(), out.data(), n, data.size(), f), 1) << n;
        EXPECT_TRUE(out.head(data.size()) == data) << n << " deferred " << deferred;
        EXPECT_TRUE(out.guard_intact());
      }
    }
  }
  EXPECT_EQ(f->status, 0);
}

TEST(GifLzw, HandBuiltStreamAndWantedBytes) {
  Record f;
  // Size 2: Clear 4, End 5, width 3: 1 2 <6 = 1 2> <7 = 2 1> <9 = 2 1 2, one past the
  // table> End; the width is 4 once entry 7 exists.
  const Bytes stream = pack_lsb({{4, 3}, {1, 3}, {2, 3}, {6, 3}, {7, 4}, {9, 4}, {5, 4}});
  const Bytes want{1, 2, 1, 2, 2, 1, 2, 1, 2};
  Guarded out(want.size());
  EXPECT_EQ(un_lzw_gif(stream.data(), stream.size(), out.data(), 2, want.size(), f), 1);
  EXPECT_EQ(out.head(want.size()), want);
  // Asking for fewer bytes cuts the last string there.
  for (size_t wanted = 0; wanted < want.size(); ++wanted) {
    Guarded cut(wanted);
    EXPECT_EQ(un_lzw_gif(stream.data(), stream.size(), cut.data(), 2, wanted, f), 1) << wanted;
    EXPECT_EQ(cut.head(wanted), Bytes(want.begin(), want.begin() + wanted));
    EXPECT_TRUE(cut.guard_intact()) << wanted;
  }
  EXPECT_EQ(f->status, 0);
}

TEST(GifLzw, CorruptStreamsFailWithinTheirBuffers) {
  const struct {
    const char* name;
    Bytes stream;
    int size;
  } cases[] = {
      {"code above Clear right after Clear", pack_lsb({{4, 3}, {6, 3}, {5, 3}}), 2},
      {"first code not Clear", pack_lsb({{1, 3}, {2, 3}, {5, 3}}), 2},
      {"code past the table", pack_lsb({{4, 3}, {1, 3}, {7, 3}, {5, 3}}), 2},
      {"truncated", pack_lsb({{4, 3}, {1, 3}, {2, 3}}), 2},
      {"code size 9", pack_lsb({{512, 10}, {1, 10}, {513, 10}}), 9},
  };
  for (const auto& c : cases) {
    Record f;
    Guarded out(40);
    EXPECT_EQ(un_lzw_gif(c.stream.data(), c.stream.size(), out.data(), c.size, out.size, f), 0) << c.name;
    EXPECT_EQ(f->status, RQX_READ_FAILED) << c.name;
    EXPECT_TRUE(out.guard_intact()) << c.name;
  }
}

// ---- PackBits ------------------------------------------------------------------------------------

Bytes pack_bits(const Bytes& row, GFILE* f) {
  Bytes out(row.size() * 2 + 2);
  out.resize(RQX_packBits(row.data(), out.data(), out.size(), row.size(), f));
  return out;
}

Bytes distinct(size_t n) {
  Bytes v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i);
  return v;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes v;
  for (const Bytes& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

TEST(PackBits, GoldenRows) {
  Record f;
  const struct {
    const char* name;
    Bytes row;
    Bytes coded;
  } cases[] = {
      {"one byte", {9}, {0x00, 9}},
      {"two equal", {9, 9}, {0xFF, 9}},
      {"130 equal", Bytes(130, 'b'), {0xC1, 'b', 0xC1, 'b', 0xFF, 'b'}},
      {"65 equal", Bytes(65, 'b'), {0xC1, 'b', 0x00, 'b'}},
      {"a b a b c c c", {'a', 'b', 'a', 'b', 'c', 'c', 'c'}, {0x03, 'a', 'b', 'a', 'b', 0xFE, 'c'}},
      {"pairs stay in literals", {1, 2, 2, 3}, {0x03, 1, 2, 2, 3}},
      {"literal before three", {1, 2, 2, 2}, {0x00, 1, 0xFE, 2}},
      {"65 distinct end the row as one literal", distinct(65), concat({{0x40}, distinct(65)})},
      {"66 distinct", distinct(66), concat({{0x3F}, distinct(64), {0x01, 64, 65}})},
  };
  for (const auto& c : cases) EXPECT_EQ(pack_bits(c.row, f), c.coded) << c.name;
  EXPECT_EQ(f->status, 0);
}

// The packets the coder's rules give, taken byte by byte: runs of two or more equal bytes
// as repeats of at most 64, literals of at most 64 ending before three equal bytes, a lone
// last byte joining the literal before it.
Bytes plain_pack_bits(const Bytes& row) {
  Bytes out;
  const size_t n = row.size();
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    if (j < n && row[j] == row[i]) {
      while (j < n && row[j] == row[i]) ++j;
      size_t count = j - i;
      for (; count >= 64; count -= 64) out.insert(out.end(), {0xC1, row[i]});
      if (count > 0) out.insert(out.end(), {static_cast<unsigned char>(1 - int(count)), row[i]});
    } else {
      j = i;
      while (j - i < 64 && j + 1 < n && !(j + 2 < n && row[j] == row[j + 1] && row[j] == row[j + 2])) ++j;
      if (j + 1 == n) ++j;
      out.push_back(static_cast<unsigned char>(j - i - 1));
      out.insert(out.end(), row.begin() + long(i), row.begin() + long(j));
    }
    i = j;
  }
  return out;
}

TEST(PackBits, CoderGivesThePlainRulesPackets) {
  Record f;
  std::vector<Bytes> rows = {{}, {5}, {5, 5}, {5, 6}, {5, 5, 5}};
  // Runs of every length near the eight-byte steps and the packet limits, after
  // literals of every offset within a step, ending the row or broken by a byte that
  // differs from the run's in one bit only.
  const size_t lengths[] = {2, 3, 7, 8, 9, 15, 16, 17, 63, 64, 65, 66, 127, 128, 129, 130, 200};
  const Bytes tails[] = {{}, {0x87}, {0x87, 0x07}, {0x87, 0x07, 0x07, 0x07}, {0x06, 0x05, 0x04}};
  for (size_t offset = 0; offset <= 8; ++offset)
    for (size_t length : lengths)
      for (const Bytes& tail : tails) {
        Bytes lead(offset);
        for (size_t k = 0; k < offset; ++k) lead[k] = static_cast<unsigned char>(100 + k);
        rows.push_back(concat({lead, Bytes(length, 0x07), tail}));
      }
  rows.push_back(random_bytes(5000, 31));
  rows.push_back(repetitive(5000, 32));
  for (const Bytes& row : rows) EXPECT_EQ(pack_bits(row, f), plain_pack_bits(row)) << "row of " << row.size();
  EXPECT_EQ(f->status, 0);
}

TEST(PackBits, RoundTrips) {
  Record f;
  const Bytes rows[] = {random_bytes(5000, 21), repetitive(5000, 22), Bytes(1000, 0), distinct(200),
                        concat({random_bytes(100, 23), Bytes(300, 1), random_bytes(3, 24)})};
  for (const Bytes& row : rows) {
    const Bytes coded = pack_bits(row, f);
    Guarded out(row.size());
    EXPECT_EQ(RQX_unpackBits(coded.data(), coded.size(), out.data(), row.size(), f), coded.size());
    EXPECT_TRUE(out.head(row.size()) == row);
    EXPECT_TRUE(out.guard_intact());
  }
  EXPECT_EQ(f->status, 0);
}

TEST(PackBits, DecoderSkipsNoOpsAndStopsAtWanted) {
  Record f;
  const Bytes coded{0x80, 0x01, 'x', 'y', 0x80, 0xFD, 'z', 0x02, 1, 2, 3};
  Guarded out(9);
  EXPECT_EQ(RQX_unpackBits(coded.data(), coded.size(), out.data(), 9, f), coded.size());
  EXPECT_EQ(out.head(9), (Bytes{'x', 'y', 'z', 'z', 'z', 'z', 1, 2, 3}));
  // Wanted bytes inside a packet: the whole packet is consumed, nothing written past.
  Guarded part(4);
  EXPECT_EQ(RQX_unpackBits(coded.data(), coded.size(), part.data(), 4, f), 7u);
  EXPECT_EQ(part.head(4), (Bytes{'x', 'y', 'z', 'z'}));
  EXPECT_TRUE(part.guard_intact());
  EXPECT_EQ(f->status, 0);
}

TEST(PackBits, TruncatedInputFails) {
  const Bytes cases[] = {{}, {0x80}, {0x02, 1, 2}, {0xFE}, {0x00, 1}};
  for (const Bytes& coded : cases) {
    Record f;
    Guarded out(3);
    EXPECT_EQ(RQX_unpackBits(coded.data(), coded.size(), out.data(), 3, f), 0u) << coded.size();
    EXPECT_EQ(f->status, RQX_READ_FAILED);
    EXPECT_TRUE(out.guard_intact());
  }
}

// The PackBits rules byte by byte: the bytes a decoder must give for `wanted` bytes, and
// the source bytes consumed (0: the source ends first).
size_t plain_unpack_bits(const Bytes& coded, size_t wanted, Bytes& out) {
  out.clear();
  size_t in = 0;
  while (out.size() < wanted) {
    if (in == coded.size()) return 0;
    const int control = static_cast<signed char>(coded[in++]);
    if (control == -128) continue;
    if (control < 0) {
      if (in == coded.size()) return 0;
      for (int k = 0; k < 1 - control; ++k)
        if (out.size() < wanted) out.push_back(coded[in]);
      ++in;
      continue;
    }
    for (int k = 0; k <= control; ++k, ++in) {
      if (in == coded.size()) return 0;
      if (out.size() < wanted) out.push_back(coded[in]);
    }
  }
  return in;
}

// Literal and repeat packets of every length, no-ops, and packets cut by the end of the
// source or of the bytes wanted: the decoder's 16-byte steps must give what the rules
// give, read nothing past the source (it sits on the heap at its exact size) and write
// nothing past the bytes wanted.
TEST(PackBits, DecoderGivesWhatThePlainRulesGive) {
  std::mt19937 gen(61);
  std::vector<std::pair<std::string, Bytes>> streams;
  for (int s = 0; s < 12; ++s) {
    Bytes coded;
    const int packets = s < 4 ? s + 1 : 200;
    for (int p = 0; p < packets; ++p) {
      const unsigned kind = gen() % 8;
      if (kind == 0) {
        coded.push_back(0x80);
      } else if (kind < 4) {
        const size_t n = 2 + gen() % 127;
        coded.push_back(static_cast<unsigned char>(1 - int(n)));
        coded.push_back(static_cast<unsigned char>(gen()));
      } else {
        const size_t n = kind == 4 ? 1 + gen() % 16 : 1 + gen() % 128;
        coded.push_back(static_cast<unsigned char>(n - 1));
        for (size_t k = 0; k < n; ++k) coded.push_back(static_cast<unsigned char>(gen()));
      }
    }
    streams.push_back({"packets " + std::to_string(s), coded});
  }
  Record coder;
  streams.push_back({"coded noise", pack_bits(random_bytes(5000, 62), coder)});
  streams.push_back({"coded runs", pack_bits(repetitive(5000, 63), coder)});
  for (const auto& [name, whole] : streams) {
    Bytes all;
    plain_unpack_bits(whole, size_t(1) << 20, all);  // everything the packets give
    for (size_t keep : {whole.size(), whole.size() - 1, whole.size() - 15, whole.size() - 16, whole.size() / 2}) {
      if (keep > whole.size()) continue;
      const Bytes coded(whole.begin(), whole.begin() + long(keep));
      std::unique_ptr<unsigned char[]> source(new unsigned char[coded.size() + 1]);  // new[0] is not exact
      std::copy(coded.begin(), coded.end(), source.get());
      for (size_t wanted : {all.size(), all.size() - 1, all.size() / 2, all.size() / 2 + 7, size_t(0), size_t(1),
                            size_t(17), all.size() + 1}) {
        if (wanted > all.size() + 1) continue;
        Bytes want;
        const size_t consumed = plain_unpack_bits(coded, wanted, want);
        Record f;
        Guarded out(wanted);
        const std::string what = name + " keep " + std::to_string(keep) + " wanted " + std::to_string(wanted);
        EXPECT_EQ(RQX_unpackBits(source.get(), coded.size(), out.data(), wanted, f), consumed) << what;
        EXPECT_EQ(f->status, consumed || wanted == 0 ? 0 : RQX_READ_FAILED) << what;
        if (consumed) {
          EXPECT_TRUE(out.head(wanted) == want) << what;
        }
        EXPECT_TRUE(out.guard_intact()) << what;
      }
    }
  }
}

// ---- Run-length lines ------------------------------------------------------------------------------------

std::string pixels_of(const std::vector<uint16_t>& runs, int width) {
  std::string p;
  for (size_t i = 0; i < runs.size() && int(p.size()) < width; ++i) p.append(runs[i], i % 2 ? '1' : '0');
  p.resize(size_t(width));
  return p;
}

struct RunLine {
  const char* name;
  std::vector<uint16_t> runs;
  int width;
};
const RunLine kLines[] = {
    {"odd run count", {3, 7, 0}, 10},
    {"even run count", {0, 4, 6, 2}, 12},
    {"runs across bytes", {5, 11, 9, 7}, 32},
    {"one pixel", {0, 1}, 1},
    {"last run passes the width", {2, 40}, 13},
    {"all white", {20}, 20},
    {"zero runs inside", {4, 0, 4, 8, 0, 0, 8}, 24},
    {"long mixed", {70, 3, 600, 1, 1, 1, 130, 200, 5}, 1011},
};

TEST(RunLengthCodec, ToTifpackIsLeastSignificantBitFirst) {
  Record f;
  for (const RunLine& c : kLines) {
    const size_t bytes = (size_t(c.width) + 7) / 8;
    Guarded out(bytes, 0x5A);
    std::fill(out.bytes.begin() + bytes, out.bytes.end(), kGuard);
    EXPECT_EQ(RQX_rle_to_tifpack(c.width, c.runs.data(), c.runs.size(), out.data(), bytes, f), bytes) << c.name;
    const std::string want = pixels_of(c.runs, c.width);
    for (size_t i = 0; i < bytes * 8; ++i) {
      const int bit = (out.bytes[i / 8] >> (i % 8)) & 1;
      const int expected = i < want.size() ? want[i] - '0' : (0x5A >> (i % 8)) & 1;  // untouched past the width
      EXPECT_EQ(bit, expected) << c.name << " bit " << i;
    }
    EXPECT_TRUE(out.guard_intact()) << c.name;
  }
  EXPECT_EQ(f->status, 0);
}

TEST(RunLengthCodec, ToPackBitsMatchesPackingTheBitRow) {
  Record f;
  for (const RunLine& c : kLines) {
    const std::string px = pixels_of(c.runs, c.width);
    Bytes row((px.size() + 7) / 8, 0);
    for (size_t i = 0; i < px.size(); ++i)
      if (px[i] == '1') row[i / 8] |= static_cast<unsigned char>(0x80 >> (i % 8));
    Guarded out(row.size() * 2 + 2);
    const size_t n = RQX_rle_to_packBits(c.runs.data(), c.runs.size(), out.data(), out.size, c.width, f);
    ASSERT_GT(n, 0u) << c.name;
    Guarded back(row.size());
    EXPECT_EQ(RQX_unpackBits(out.data(), n, back.data(), row.size(), f), n) << c.name;
    EXPECT_EQ(back.head(row.size()), row) << c.name;
  }
  // Golden packets: whole bytes of one run repeat, shared bytes are literals.
  const struct {
    const char* name;
    std::vector<uint16_t> runs;
    int width;
    Bytes coded;
  } golden[] = {
      {"white fax line", {1728}, 1728, {0xC1, 0, 0xC1, 0, 0xC1, 0, 0xE9, 0}},
      {"black byte then white", {0, 8, 16}, 24, {0x00, 0xFF, 0xFF, 0x00}},
      {"shared byte", {4, 20}, 24, {0x00, 0x0F, 0xFF, 0xFF}},
      {"partial last byte", {8, 3, 0}, 11, {0x00, 0x00, 0x00, 0xE0}},
  };
  for (const auto& g : golden) {
    Guarded out(g.coded.size());
    EXPECT_EQ(RQX_rle_to_packBits(g.runs.data(), g.runs.size(), out.data(), out.size, g.width, f), g.coded.size())
        << g.name;
    EXPECT_EQ(out.head(g.coded.size()), g.coded) << g.name;
  }
  EXPECT_EQ(f->status, 0);
}

TEST(RunLengthCodec, LinesShortOfTheWidthFail) {
  const std::vector<uint16_t> runs{3, 4, 0, 0};
  Record f;
  Guarded out(8);
  EXPECT_EQ(RQX_rle_to_tifpack(20, runs.data(), runs.size(), out.data(), out.size, f), 0u);
  EXPECT_EQ(f->status, RQX_READ_FAILED);
  Record g;
  EXPECT_EQ(RQX_rle_to_packBits(runs.data(), runs.size(), out.data(), out.size, 20, g), 0u);
  EXPECT_EQ(g->status, RQX_READ_FAILED);
  EXPECT_TRUE(out.guard_intact());
}

// ---- Capacities ------------------------------------------------------------------------------------

// Each coder with room for exactly its output succeeds; one byte less fails with
// RQX_WRITE_FAILED and leaves the guard region alone.
TEST(CodecCapacity, ExactlyFullSucceedsOneByteShortFails) {
  const Bytes lzw_inputs[] = {Bytes{1}, random_bytes(10000, 31), repetitive(50000, 32)};
  const Bytes pack_inputs[] = {Bytes{1}, random_bytes(1000, 33), Bytes(130, 4), distinct(65)};
  const std::vector<uint16_t> line{5, 11, 9, 7, 700, 1, 2, 100};
  const int width = 835;
  std::vector<std::function<size_t(unsigned char*, size_t, GFILE*)>> coders;
  for (const Bytes& d : lzw_inputs)
    coders.push_back([&d](unsigned char* out, size_t room, GFILE* f) {
      LzwState s;
      return RQX_tif_lzw(d.data(), out, room, d.size(), &s.s, f);
    });
  for (const Bytes& d : pack_inputs)
    coders.push_back([&d](unsigned char* out, size_t room, GFILE* f) {
      return RQX_packBits(d.data(), out, room, d.size(), f);
    });
  coders.push_back([&](unsigned char* out, size_t room, GFILE* f) {
    return RQX_rle_to_packBits(line.data(), line.size(), out, room, width, f);
  });
  coders.push_back([&](unsigned char* out, size_t room, GFILE* f) {
    return RQX_rle_to_tifpack(width, line.data(), line.size(), out, room, f);
  });
  for (size_t i = 0; i < coders.size(); ++i) {
    Record f;
    Guarded big(1 << 17);
    const size_t need = coders[i](big.data(), big.size, f);
    ASSERT_GT(need, 0u) << "coder " << i;
    Guarded exact(need);
    EXPECT_EQ(coders[i](exact.data(), need, f), need) << "coder " << i;
    EXPECT_EQ(exact.head(need), big.head(need)) << "coder " << i;
    EXPECT_TRUE(exact.guard_intact()) << "coder " << i;
    EXPECT_EQ(f->status, 0);
    Guarded short_by_one(need - 1);
    EXPECT_EQ(coders[i](short_by_one.data(), need - 1, f), 0u) << "coder " << i;
    EXPECT_EQ(f->status, RQX_WRITE_FAILED) << "coder " << i;
    EXPECT_TRUE(short_by_one.guard_intact()) << "coder " << i;
  }
}

// Each decoder given exactly its coded bytes succeeds; one byte less is truncated input.
TEST(CodecCapacity, DecodersReadOnlyTheSourceTheyAreGiven) {
  const Bytes data = repetitive(20000, 41);
  Record f;
  const Bytes lzw = tif_lzw(data, f);
  const Bytes gif = gif_code(data, 8, false);
  const Bytes pb = pack_bits(data, f);
  struct Decoder {
    const char* name;
    const Bytes* coded;
    std::function<bool(const unsigned char*, size_t, unsigned char*, GFILE*)> run;
  };
  const Decoder decoders[] = {
      {"tiff lzw", &lzw,
       [&](const unsigned char* s, size_t n, unsigned char* d, GFILE* g) {
         return RQX_un_lzw(s, n, d, 8, data.size(), g) == 1;
       }},
      {"gif lzw", &gif,
       [&](const unsigned char* s, size_t n, unsigned char* d, GFILE* g) {
         return un_lzw_gif(s, n, d, 8, data.size(), g) == 1;
       }},
      {"packbits", &pb,
       [&](const unsigned char* s, size_t n, unsigned char* d, GFILE* g) {
         return RQX_unpackBits(s, n, d, data.size(), g) == n;
       }},
  };
  for (const Decoder& d : decoders) {
    // The source sits on the heap at its exact size, so the address sanitiser sees any
    // read past it.
    const Bytes& coded = *d.coded;
    std::unique_ptr<unsigned char[]> whole(new unsigned char[coded.size()]);
    std::copy(coded.begin(), coded.end(), whole.get());
    Record g;
    Guarded out(data.size());
    EXPECT_TRUE(d.run(whole.get(), coded.size(), out.data(), g)) << d.name;
    EXPECT_TRUE(out.head(data.size()) == data) << d.name;
    // Dropping bytes that still carry data makes the stream truncated. (The last byte of
    // an LZW stream may hold only End, which a full destination never reads.)
    const size_t keep = coded.size() - (d.coded == &pb ? 1 : 3);
    std::unique_ptr<unsigned char[]> cut(new unsigned char[keep]);
    std::copy(coded.begin(), coded.begin() + keep, cut.get());
    Record h;
    Guarded out2(data.size());
    EXPECT_FALSE(d.run(cut.get(), keep, out2.data(), h)) << d.name;
    EXPECT_EQ(h->status, RQX_READ_FAILED) << d.name;
    EXPECT_TRUE(out2.guard_intact()) << d.name;
  }
}

}  // namespace
