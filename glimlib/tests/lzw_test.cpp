// The LZW stream layer: its bytes for tiny inputs worked out by hand from the compress
// format, round trips through widths, a full table and clears, an independent decoder
// (gzip) reading what it writes, and the reader refusing streams it cannot decode safely.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "glimlib/glim.h"

extern std::string glim_test_said;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes compress_bytes(const Bytes& data) {
  char* buf = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&buf, &size);
  CSTREAM* s = cattach(f, "w");
  EXPECT_NE(s, nullptr);
  EXPECT_EQ(cwrite(data.data(), 1, data.size(), s), data.size());
  EXPECT_EQ(cdetach(s), 0);
  std::fclose(f);
  Bytes out(buf, buf + size);
  std::free(buf);
  return out;
}

// What the reader makes of a stream; attached is false when cattach refused it.
Bytes decompress_bytes(const Bytes& z, bool* attached = nullptr) {
  Bytes copy = z;
  if (copy.empty()) copy.push_back(0);  // fmemopen needs a buffer
  FILE* f = fmemopen(copy.data(), z.size(), "rb");
  CSTREAM* s = cattach(f, "r");
  if (attached) *attached = s != nullptr;
  Bytes out;
  for (int c; (c = cgetc(s)) >= 0;) out.push_back((uint8_t)c);
  cdetach(s);
  std::fclose(f);
  return out;
}

// Text-like bytes (a small alphabet with repeats), random bytes, and runs: enough to go
// through every width, fill the table, and make the ratio test clear it.
Bytes sample_data(int kind, size_t n) {
  Bytes d(n);
  uint32_t x = 12345u + (uint32_t)kind;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    const uint32_t r = x >> 16;
    switch (kind) {
      case 0: d[i] = (uint8_t)("the pen-coded line "[(r % 19)]); break;
      case 1: d[i] = (uint8_t)r; break;
      case 2: d[i] = (uint8_t)(i / 1000); break;
      default: d[i] = (i / 40000) % 2 ? (uint8_t)r : (uint8_t)("abcabd"[r % 6]); break;
    }
  }
  return d;
}

TEST(LzwStream, TinyStreamsHaveTheBytesOfTheFormat) {
  // Nothing written: the header alone (magic, block mode with 12-bit codes).
  EXPECT_EQ(compress_bytes({}), (Bytes{0x1F, 0x9D, 0x8C}));
  // 'a' (0x61) and 'b' (0x62) as two 9-bit codes, least significant bit first.
  EXPECT_EQ(compress_bytes({'a', 'b'}), (Bytes{0x1F, 0x9D, 0x8C, 0x61, 0xC4, 0x00}));
  // "aaa": 'a', then the new code 257 for "aa".
  EXPECT_EQ(compress_bytes({'a', 'a', 'a'}), (Bytes{0x1F, 0x9D, 0x8C, 0x61, 0x02, 0x02}));
}

TEST(LzwStream, RoundTripsThroughEveryWidthAndClears) {
  const struct {
    const char* what;
    Bytes data;
  } cases[] = {
      {"one byte", {0x42}},
      {"repeats", Bytes(5000, 0x07)},
      {"text", sample_data(0, 300000)},
      {"random", sample_data(1, 200000)},
      {"steps", sample_data(2, 120000)},
      {"text then random", sample_data(3, 400000)},
  };
  for (const auto& c : cases) {
    const Bytes z = compress_bytes(c.data);
    EXPECT_EQ(decompress_bytes(z), c.data) << c.what;
  }
}

TEST(LzwStream, GzipDecodesWhatItWrites) {
  if (std::system("command -v gzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "gzip not installed";
  for (int kind : {0, 1, 3}) {
    const Bytes data = sample_data(kind, 250000);
    const Bytes z = compress_bytes(data);
    char zname[] = "/tmp/glim_lzw_XXXXXX";
    const int fd = mkstemp(zname);
    ASSERT_GE(fd, 0);
    FILE* f = fdopen(fd, "wb");
    std::fwrite(z.data(), 1, z.size(), f);
    std::fclose(f);
    Bytes out;
    if (FILE* p = popen(("gzip -dc < " + std::string(zname)).c_str(), "r")) {
      for (int ch; (ch = std::fgetc(p)) != EOF;) out.push_back((uint8_t)ch);
      EXPECT_EQ(pclose(p), 0) << kind;
    }
    std::remove(zname);
    EXPECT_EQ(out, data) << kind;
  }
}

TEST(LzwStream, ReaderRefusesStreamsItCannotDecodeSafely) {
  const struct {
    const char* what;
    Bytes stream;
    const char* said;
  } cases[] = {
      {"other magic", {0x1F, 0x8B, 0x08, 0x00}, "input file: not in compressed format\n"},
      {"16-bit codes", {0x1F, 0x9D, 0x90, 0x61, 0x00}, "input file: compressed with 16 bits, can only handle 13 bits\n"},
      {"14-bit codes", {0x1F, 0x9D, 0x8E, 0x61, 0x00}, "input file: compressed with 14 bits, can only handle 13 bits\n"},
      {"header only", {0x1F, 0x9D, 0x8C}, ""},
      {"first code not a byte", {0x1F, 0x9D, 0x8C, 0x01, 0x01}, ""},  // code 257
  };
  for (const auto& c : cases) {
    glim_test_said.clear();
    bool attached = true;
    EXPECT_TRUE(decompress_bytes(c.stream, &attached).empty()) << c.what;
    EXPECT_FALSE(attached) << c.what;
    EXPECT_EQ(glim_test_said, c.said) << c.what;
  }
  // 13-bit streams are read.
  bool attached = false;
  EXPECT_EQ(decompress_bytes({0x1F, 0x9D, 0x8D, 0x61, 0xC4, 0x00}, &attached), (Bytes{'a', 'b'}));
  EXPECT_TRUE(attached);
}

TEST(LzwStream, CodeNamingNoEntryEndsTheData) {
  // 'a', then code 300 while the next free code is 257.
  const uint32_t bits = 0x61u | 300u << 9;
  const Bytes z = {0x1F, 0x9D, 0x8C, (uint8_t)bits, (uint8_t)(bits >> 8), (uint8_t)(bits >> 16)};
  EXPECT_EQ(decompress_bytes(z), (Bytes{'a'}));
}

TEST(LzwStream, CreadCountsWholeItemsAtTheEnd) {
  const Bytes z = compress_bytes({'a', 'b', 'c', 'd', 'e', 'f', 'g'});
  Bytes copy = z;
  FILE* f = fmemopen(copy.data(), copy.size(), "rb");
  CSTREAM* s = cattach(f, "r");
  ASSERT_NE(s, nullptr);
  char buf[10] = {};
  EXPECT_EQ(cread(buf, 2, 5, s), 3u);
  EXPECT_EQ(std::string(buf, 6), "abcdef");
  EXPECT_EQ(cgetc(s), -1);
  EXPECT_EQ(cread(buf, 1, 1, s), 0u);
  cclose(s);
  EXPECT_EQ(cgetc(nullptr), -1);
  EXPECT_EQ(cattach(nullptr, "r"), nullptr);
}

}  // namespace
