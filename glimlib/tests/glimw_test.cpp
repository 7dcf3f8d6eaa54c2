// The pen-coded image file as a whole: its bytes for tiny files worked out by hand from
// the layout, the records inside the stream, and an independent decompressor (gzip)
// reading the stream that follows the header.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "glimlib/glim.h"
#include "glimlib/tests/glim_records.h"

extern std::string glim_test_said;

namespace {

using Bytes = std::vector<uint8_t>;

struct Scratch {
  std::string dir;
  Scratch() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/glimw_XXXXXX";
    dir = mkdtemp(pattern.data());
  }
  ~Scratch() { std::filesystem::remove_all(dir); }
  std::string operator/(const char* name) const { return dir + "/" + name; }
};

Bytes read_file(const std::string& path) {
  Bytes out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    for (int c; (c = std::fgetc(f)) != EOF;) out.push_back((uint8_t)c);
    std::fclose(f);
  }
  return out;
}

TEST(GlimFile, TinyFilesHaveTheBytesOfTheLayout) {
  Scratch dir;
  // Pens defined (one twice), no samples: header, definitions and the end record.
  GLIMW* w = glimw_open((dir / "a.glim").c_str(), "");
  ASSERT_NE(w, nullptr);
  glimw_define_pen(w, 3, 0);
  glimw_define_pen(w, 3, 1);
  glimw_define_pen(w, 240, 0);
  EXPECT_EQ(glimw_close(w), 1);
  EXPECT_EQ(read_glim_records(dir / "a.glim"), (Bytes{0xF9, 3, 1, 0xFF}));

  // One grey sample of colour pen 3 at column 2, row 0: each record byte is its own
  // 9-bit code (no pair repeats).
  w = glimw_open((dir / "b.glim").c_str(), "");
  glimw_define_pen(w, 3, 0);
  w->column = 2;
  EXPECT_EQ(glimrle_pen_pnt(w, 3, 10, 10, 10, 0, 0), 1);
  EXPECT_EQ(glimw_close(w), 1);
  const Bytes expected = {0xFA, 0x03, 0xF3, 0x01, 0x00, 0xF2,   // header, empty name
                          0x1F, 0x9D, 0x8C,                     // compress header
                          // F9 03 01 | F1 03 0000 0400 | 82 1D 0A 00 | FF as 9-bit codes
                          0xF9, 0x06, 0x04, 0x88, 0x37, 0x00, 0x00, 0x00, 0x02, 0x00, 0x04,
                          0x75, 0x50, 0x00, 0xE0, 0x1F};
  EXPECT_EQ(read_file(dir / "b.glim"), expected);
}

TEST(GlimFile, GzipReadsTheRecordsOfTheStream) {
  if (std::system("command -v gzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "gzip not installed";
  Scratch dir;
  GLIMW* w = glimw_open((dir / "c.glim").c_str(), "pictures/out.tif");
  ASSERT_NE(w, nullptr);
  glimw_define_pen(w, 0, 1);
  glimw_define_pen(w, 5, 0);
  for (int row = 0; row < 300; ++row) {
    for (int x = 0; x < 500; ++x) {
      w->column = x;
      if ((x + row) % 7) glimrle_pen_pnt(w, 0, x % 256, row % 256, 40, x * 100, row * 50);
      if (x > 200 && x < 260) glimrle_pen_pnt(w, 5, 90, 90, 90, 0, 0);
    }
    glimrle_yinc(w);
  }
  EXPECT_EQ(glimw_close(w), 1);

  const Bytes file = read_file(dir / "c.glim");
  std::string name;
  size_t at = 0;
  ASSERT_TRUE(parse_glim_header(file, &name, &at));
  EXPECT_EQ(name, "pictures/out.tif");
  const Bytes z(file.begin() + (long)at, file.end());
  const std::string zname = dir / "c.Z";
  FILE* f = std::fopen(zname.c_str(), "wb");
  std::fwrite(z.data(), 1, z.size(), f);
  std::fclose(f);
  Bytes records;
  if (FILE* p = popen(("gzip -dc < '" + zname + "'").c_str(), "r")) {
    for (int c; (c = std::fgetc(p)) != EOF;) records.push_back((uint8_t)c);
    EXPECT_EQ(pclose(p), 0);
  }
  EXPECT_EQ(records, read_glim_records(dir / "c.glim"));
  const GlimRecords r = parse_glim_records(records);
  EXPECT_TRUE(r.whole && r.ended);
  EXPECT_EQ(r.definitions, (std::vector<std::pair<int, int>>{{0, 0}, {5, 1}}));
  ASSERT_EQ(r.lines.size(), 600u);  // two pens a row
  for (size_t i = 0; i < r.lines.size(); ++i) {
    const GlimLineRecord& l = r.lines[i];
    EXPECT_EQ(l.row, (int)i / 2);
    EXPECT_EQ(l.pen, i % 2 ? 5 : 0);
    int red, g, b, u, v;
    const int x = 230;
    ASSERT_EQ(cpen_at_x(l.line.data(), l.line.size(), x, &red, &g, &b, &u, &v),
              l.pen == 5 || (x + l.row) % 7 != 0);
    if (l.pen == 0 && (x + l.row) % 7) {
      EXPECT_EQ(std::make_tuple(red, g, b, u, v),
                std::make_tuple(x % 256, l.row % 256, 40, (x * 100) & 0xFFFF, l.row * 50));
    }
  }
}

TEST(GlimFile, FailedWritesAreReported) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  GLIMW* w = glimw_open("/dev/full", "x.tif");
  ASSERT_NE(w, nullptr);  // the first bytes wait in the stream's buffer
  glimw_define_pen(w, 0, 1);
  for (int x = 0; x < 5000; ++x) {
    w->column = x;
    glimrle_pen_pnt(w, 0, x, x >> 8, 3, x * 7, x * 11);
  }
  EXPECT_EQ(glimw_close(w), 0);
}

TEST(GlimFile, UnwritablePathFailsWithTheMessage) {
  glim_test_said.clear();
  EXPECT_EQ(glimw_open("/nonexistent-dir/x.glim", "x.tif"), nullptr);
  EXPECT_EQ(glim_test_said, "failed to open /nonexistent-dir/x.glim for write\n");
  EXPECT_EQ(glimw_close(nullptr), 1);
}

}  // namespace
