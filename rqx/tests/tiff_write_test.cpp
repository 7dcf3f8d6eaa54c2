// Writing TIFF files through the library and reading them back: every data type the
// writer takes, the strip layout it chooses, the caller's rows left as they were, short
// writes reported, an image closed before its last row still complete, several images,
// overviews, the maker's tags, and generic tags. Where libtiff's tools are on PATH they
// check the files too; without them those checks are skipped.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "rqx/TIFF/gtiff.h"
#include "rqx/tests/rqx_test_support.h"

namespace {

using rqxtest::last_status;
using rqxtest::MemFile;
using rqxtest::TempDir;

bool have_tool(const char* name) {
  std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// A tool's standard output and error (the paths are the test's own temporary names).
std::string run(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

bool is_rgb(int t) { return t == 27 || t == 28; }
bool is_cmyk(int t) { return t == 67 || t == 69; }
bool is_bilevel(int t) { return t == 1 || t == 9; }
size_t row_bytes(int type, int width) {
  if (is_bilevel(type)) return size_t((width + 15) / 16 * 2);
  return size_t(width);
}

// Band b of row y of the test pattern.
std::vector<unsigned char> pattern(int type, int width, int y, int b) {
  std::vector<unsigned char> row(row_bytes(type, width) + 8, 0);
  for (size_t i = 0; i < row_bytes(type, width); ++i) row[i] = static_cast<unsigned char>(i * 7 + y * 13 + b * 50);
  if (is_bilevel(type) && width % 16) {
    // Bits past the width are not part of the image.
    size_t last = row_bytes(type, width) / 2 - 1;
    uint16_t keep = uint16_t(0xFFFF << (16 - width % 16));
    uint16_t* words = reinterpret_cast<uint16_t*>(row.data());
    words[last] &= keep;
  }
  return row;
}

GFILE* create(const std::string& name, int type, int width, int height) {
  GFILE* f = rqx_open_w(name.c_str());
  if (!f) return nullptr;
  int32_t v = 1;
  EXPECT_EQ(rqx_set_hdr_data(f, 500, &v), 0);
  v = width;
  EXPECT_EQ(rqx_set_hdr_data(f, 1, &v), 0);
  v = height;
  EXPECT_EQ(rqx_set_hdr_data(f, 2, &v), 0);
  v = type;
  EXPECT_EQ(rqx_set_hdr_data(f, 3, &v), 0);
  return f;
}

int put_row(GFILE* f, int type, int width, int y) {
  if (is_rgb(type) || is_cmyk(type)) {
    auto r = pattern(type, width, y, 0), g = pattern(type, width, y, 1), b = pattern(type, width, y, 2),
         k = pattern(type, width, y, 3);
    return is_rgb(type) ? rqx_put_rgb_line(f, r.data(), g.data(), b.data())
                        : rqx_put_cmyk_line(f, r.data(), g.data(), b.data(), k.data());
  }
  auto row = pattern(type, width, y, 0);
  return rqx_put_line(f, row.data());
}

// Reads the file back and compares every row with the pattern (rows from `blank_from` on
// must be zero).
void expect_rows(const std::string& name, int type, int width, int height, int blank_from = 1 << 30) {
  GFILE* f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  EXPECT_EQ(f->width, width);
  EXPECT_EQ(f->height, height);
  EXPECT_EQ(f->data_type, type);
  int bands = is_rgb(type) ? 3 : is_cmyk(type) ? 4 : 1;
  size_t n = row_bytes(type, width);
  for (int y = 0; y < height; ++y) {
    std::vector<std::vector<unsigned char>> got(4, std::vector<unsigned char>(n + 8, 0xEE));
    int rc = bands == 1 ? rqx_get_line(f, got[0].data())
                        : rqx_get_cmyk_line(f, got[0].data(), got[1].data(), got[2].data(), got[3].data());
    ASSERT_EQ(rc, 0) << "row " << y;
    for (int b = 0; b < bands; ++b) {
      std::vector<unsigned char> want = y >= blank_from ? std::vector<unsigned char>(n + 8, 0) : pattern(type, width, y, b);
      ASSERT_EQ(std::vector<unsigned char>(got[b].begin(), got[b].begin() + long(n)),
                std::vector<unsigned char>(want.begin(), want.begin() + long(n)))
          << "row " << y << " band " << b;
    }
  }
  rqx_close(f);
}

class TiffWrite : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(TiffWrite, EveryDataTypeComesBackAsWritten) {
  const int kTypes[] = {1, 9, 2, 29, 28, 27, 69, 67};
  for (int type : kTypes) {
    SCOPED_TRACE("data type " + std::to_string(type));
    std::string name = dir_.path("t" + std::to_string(type) + ".tif");
    GFILE* f = create(name, type, 37, 300);
    ASSERT_NE(f, nullptr);
    for (int y = 0; y < 300; ++y) ASSERT_EQ(put_row(f, type, 37, y), 0) << y;
    rqx_close(f);
    EXPECT_EQ(last_status(), 0);
    expect_rows(name, type, 37, 300);
    if (have_tool("tiffinfo")) {
      int status = 0;
      std::string out = run("tiffinfo -D '" + name + "' >/dev/null", &status);
      EXPECT_EQ(status, 0);
      EXPECT_EQ(out, "") << "tiffinfo complains";
    }
  }
}

TEST_F(TiffWrite, PredictorRgbAndTheCallersRowsStayAsGiven) {
  std::string name = dir_.path("p.tif");
  GFILE* f = create(name, 27, 50, 20);
  ASSERT_NE(f, nullptr);
  int32_t predictor = 2;
  ASSERT_EQ(rqx_set_hdr_data(f, 502, &predictor), 0);
  for (int y = 0; y < 20; ++y) {
    auto r = pattern(27, 50, y, 0), g = pattern(27, 50, y, 1), b = pattern(27, 50, y, 2);
    auto r0 = r;
    ASSERT_EQ(rqx_put_rgb_line(f, r.data(), g.data(), b.data()), 0);
    ASSERT_EQ(r, r0);
  }
  rqx_close(f);
  expect_rows(name, 27, 50, 20);
  f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  int32_t v = 0;
  EXPECT_EQ(rqx_get_hdr_data(f, 502, &v), 0);
  EXPECT_EQ(v, 2);
  rqx_close(f);

  name = dir_.path("b.tif");
  f = create(name, 1, 40, 2);
  ASSERT_NE(f, nullptr);
  auto row = pattern(1, 40, 0, 0), row0 = row;
  ASSERT_EQ(rqx_put_line(f, row.data()), 0);
  EXPECT_EQ(row, row0) << "a bilevel row comes back unchanged";
  rqx_close(f);
}

TEST_F(TiffWrite, StripLayoutDefaults) {
  struct Case {
    int type, width, height, rows_per_strip;
    int32_t asked;
  } cases[] = {
      {2, 1000, 50, 8, 0}, {1, 1728, 100, 37, 0}, {28, 1000, 50, 3, 0}, {2, 1000, 50, 50, -1}, {2, 10, 50, 7, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    std::string name = dir_.path("s.tif");
    GFILE* f = create(name, c.type, c.width, c.height);
    ASSERT_NE(f, nullptr);
    if (c.asked) {
      int32_t asked = c.asked;
      ASSERT_EQ(rqx_set_hdr_data(f, 505, &asked), 0);
    }
    for (int y = 0; y < c.height; ++y) ASSERT_EQ(put_row(f, c.type, c.width, y), 0);
    rqx_close(f);
    f = rqx_open_r(name.c_str());
    ASSERT_NE(f, nullptr);
    int32_t rps = 0;
    EXPECT_EQ(rqx_get_hdr_data(f, 505, &rps), 0);
    EXPECT_EQ(rps, c.rows_per_strip);
    rqx_close(f);
  }
}

TEST_F(TiffWrite, AFileClosedEarlyIsCompleteWithBlankRows) {
  for (int type : {2, 29, 27}) {
    SCOPED_TRACE(type);
    std::string name = dir_.path("k.tif");
    GFILE* f = create(name, type, 64, 300);
    ASSERT_NE(f, nullptr);
    for (int y = 0; y < 123; ++y) ASSERT_EQ(put_row(f, type, 64, y), 0);
    rqx_close(f);
    EXPECT_EQ(last_status(), 0);
    expect_rows(name, type, 64, 300, 123);
    if (have_tool("tiffinfo")) {
      int status = 0;
      std::string out = run("tiffinfo -D '" + name + "' >/dev/null", &status);
      EXPECT_EQ(status, 0);
      EXPECT_EQ(out, "");
    }
  }
}

TEST_F(TiffWrite, ARowPastTheHeightFailsAndTheFileStaysWhole) {
  std::string name = dir_.path("h.tif");
  GFILE* f = create(name, 2, 8, 2);
  ASSERT_NE(f, nullptr);
  for (int y = 0; y < 2; ++y) ASSERT_EQ(put_row(f, 2, 8, y), 0);
  EXPECT_EQ(put_row(f, 2, 8, 2), 1);
  EXPECT_EQ(last_status(), RQX_PAST_END);
  rqx_close(f);
  expect_rows(name, 2, 8, 2);
}

TEST_F(TiffWrite, ShortWritesAreReported) {
  MemFile mem(600);
  GFILE* f = create(mem.name(), 2, 100, 10);
  ASSERT_NE(f, nullptr);
  int failed_at = -1;
  for (int y = 0; y < 10 && failed_at < 0; ++y)
    if (put_row(f, 2, 100, y) != 0) failed_at = y;
  EXPECT_GE(failed_at, 0) << "a file of 1000 bytes of rows does not fit 600 bytes";
  EXPECT_EQ(last_status(), RQX_WRITE_FAILED);
  rqx_close(f);
}

TEST_F(TiffWrite, InMemoryFilesReadBack) {
  MemFile mem(4096);
  GFILE* f = create(mem.name(), 29, 30, 20);
  ASSERT_NE(f, nullptr);
  for (int y = 0; y < 20; ++y) ASSERT_EQ(put_row(f, 29, 30, y), 0);
  rqx_close(f);
  std::string name = dir_.path("m.tif");
  rqxtest::write_file(name, mem.data);
  expect_rows(name, 29, 30, 20);
}

TEST_F(TiffWrite, OverviewsFollowTheirImage) {
  std::string name = dir_.path("ov.tif");
  GFILE* f = create(name, 2, 16, 8);
  ASSERT_NE(f, nullptr);
  int32_t overviews = 1;
  ASSERT_EQ(rqx_set_hdr_data(f, 200, &overviews), 0);
  for (int y = 0; y < 8; ++y) ASSERT_EQ(put_row(f, 2, 16, y), 0);
  ASSERT_EQ(rqx_set_active_ov(f, 0), 0);
  int32_t v = 8;
  ASSERT_EQ(rqx_set_hdr_data(f, 1, &v), 0);
  v = 4;
  ASSERT_EQ(rqx_set_hdr_data(f, 2, &v), 0);
  for (int y = 0; y < 4; ++y) ASSERT_EQ(put_row(f, 2, 8, y), 0);
  rqx_close(f);
  EXPECT_EQ(last_status(), 0);

  f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  int32_t images = 0, ovs = 0;
  EXPECT_EQ(rqx_get_hdr_data(f, 402, &images), 0);
  EXPECT_EQ(rqx_get_hdr_data(f, 200, &ovs), 0);
  EXPECT_EQ(images, 1);
  EXPECT_EQ(ovs, 1);
  unsigned char row[16];
  ASSERT_EQ(rqx_set_active_ov(f, 0), 0);
  EXPECT_EQ(f->width, 8);
  ASSERT_EQ(rqx_seek(f, 3), 0);
  ASSERT_EQ(rqx_get_line(f, row), 0);
  EXPECT_EQ(row[1], pattern(2, 8, 3, 0)[1]);
  rqx_close(f);
  if (have_tool("tiffdump")) {
    std::string out = run("tiffdump '" + name + "'");
    EXPECT_NE(out.find("33919 (0x847f) LONG (4) 16<"), std::string::npos) << "the overview's flag registers\n" << out;
  }
}

TEST_F(TiffWrite, SeveralImagesFormOneChain) {
  std::string name = dir_.path("multi.tif");
  GFILE* f = create(name, 2, 16, 8);
  ASSERT_NE(f, nullptr);
  for (int image = 0; image < 3; ++image) {
    if (image) {
      ASSERT_EQ(rqx_set_active_image(f, image), 0);
    }
    for (int y = 0; y < 8; ++y) ASSERT_EQ(put_row(f, 2, 16, y + 100 * image), 0);
  }
  EXPECT_EQ(rqx_set_active_image(f, 5), 1);
  EXPECT_EQ(last_status(), RQX_NO_IMAGE);
  rqx_close(f);
  EXPECT_EQ(last_status(), 0);

  f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  int32_t images = 0;
  EXPECT_EQ(rqx_get_hdr_data(f, 402, &images), 0);
  EXPECT_EQ(images, 3);
  unsigned char row[16];
  for (int image : {2, 1}) {
    ASSERT_EQ(rqx_set_active_image(f, image), 0);
    ASSERT_EQ(rqx_seek(f, 7), 0);
    ASSERT_EQ(rqx_get_line(f, row), 0);
    EXPECT_EQ(row[5], pattern(2, 16, 7 + 100 * image, 0)[5]);
  }
  rqx_close(f);

  if (have_tool("tiffinfo")) {
    std::string out = run("tiffinfo '" + name + "'");
    for (int d = 0; d < 3; ++d)
      EXPECT_NE(out.find("TIFF directory " + std::to_string(d)), std::string::npos) << out;
    EXPECT_EQ(out.find("rror"), std::string::npos) << out;
  }
}

TEST_F(TiffWrite, TheMatrixTravelsInTheMakersPacketTag) {
  std::string name = dir_.path("matrix.tif");
  GFILE* f = create(name, 2, 4, 2);
  ASSERT_NE(f, nullptr);
  double m[16] = {};
  for (int i = 0; i < 16; ++i) m[i] = i * 0.25 - 1.0;
  ASSERT_EQ(rqx_set_hdr_data(f, 4, m), 0);
  for (int y = 0; y < 2; ++y) ASSERT_EQ(put_row(f, 2, 4, y), 0);
  rqx_close(f);
  f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  double got[16];
  ASSERT_EQ(rqx_get_hdr_data(f, 4, got), 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(got[i], m[i]);
  int32_t words = 0;
  EXPECT_EQ(rqx_get_hdr_data(f, 7, &words), 0);
  EXPECT_EQ(words, 68);
  rqx_close(f);
  if (have_tool("tiffdump")) {
    std::string out = run("tiffdump '" + name + "'");
    EXPECT_NE(out.find("33918 (0x847e) SHORT (3) 68<2 10 64 0 "), std::string::npos) << out;
  }
}

TEST_F(TiffWrite, GenericTags) {
  std::string name = dir_.path("g.tif");
  GFILE* f = create(name, 2, 4, 1);
  ASSERT_NE(f, nullptr);
  RQX_TIFF_TAG width{256, 4, 1, 9, nullptr};
  EXPECT_EQ(rqx_set_hdr_data(f, 509, &width), 1);
  EXPECT_EQ(last_status(), RQX_BAD_FIELD);
  char text[20] = "nineteen characters";
  RQX_TIFF_TAG software{305, 2, 20, 0, text};
  ASSERT_EQ(rqx_set_hdr_data(f, 509, &software), 0);
  RQX_TIFF_TAG small{700 + 32768, 3, 1, 4321, nullptr};
  ASSERT_EQ(rqx_set_hdr_data(f, 509, &small), 0);
  ASSERT_EQ(put_row(f, 2, 4, 0), 0);
  rqx_close(f);
  f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  char back[20] = {};
  RQX_TIFF_TAG tag{305, 0, 0, 0, back};
  ASSERT_EQ(rqx_get_hdr_data(f, 509, &tag), 0);
  EXPECT_EQ(tag.count, 20u);
  EXPECT_STREQ(back, "nineteen characters");
  tag = RQX_TIFF_TAG{700 + 32768, 0, 0, 0, nullptr};
  ASSERT_EQ(rqx_get_hdr_data(f, 509, &tag), 0);
  EXPECT_EQ(tag.type, 3);
  EXPECT_EQ(tag.value & 0xFFFF, 4321u);
  rqx_close(f);
}

TEST_F(TiffWrite, HeaderDataRoundTrip) {
  std::string name = dir_.path("hd.tif");
  GFILE* f = create(name, 2, 4, 1);
  ASSERT_NE(f, nullptr);
  struct {
    int id;
    int32_t value;
  } set[] = {{8, -300}, {9, 6}};
  for (auto& s : set) ASSERT_EQ(rqx_set_hdr_data(f, s.id, &s.value), 0) << s.id;
  int32_t kind = 2, entries = 256;
  ASSERT_EQ(rqx_set_hdr_data(f, 5, &kind), 0);
  ASSERT_EQ(rqx_set_hdr_data(f, 6, &entries), 0);
  GVLT vlt[256];
  for (int i = 0; i < 256; ++i) vlt[i] = GVLT{uint16_t(i), uint16_t(i << 8), uint16_t((255 - i) << 8), 0x1200};
  ASSERT_EQ(rqx_put_vlt(f, vlt), 0);
  ASSERT_EQ(put_row(f, 2, 4, 0), 0);
  rqx_close(f);
  f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  for (auto& s : set) {
    int32_t v = 0;
    EXPECT_EQ(rqx_get_hdr_data(f, s.id, &v), 0);
    EXPECT_EQ(v, s.value) << "id " << s.id;
  }
  EXPECT_EQ(rqx_get_hdr_data(f, 504, &kind), 0);
  EXPECT_EQ(kind, 3);
  GVLT back[256];
  ASSERT_EQ(rqx_get_vlt(f, back), 0);
  EXPECT_EQ(back[10].red, 10 << 8);
  EXPECT_EQ(back[10].green, 245 << 8);
  rqx_close(f);
}

}  // namespace

namespace {

TEST(TiffWriteLayout, ALayoutRecordSetsUpTheImage) {
  TempDir dir;
  std::string name = dir.path("stat.tif");
  GFILE* f = rqx_open_w(name.c_str());
  ASSERT_NE(f, nullptr);
  int32_t standard = 1;
  ASSERT_EQ(rqx_set_hdr_data(f, 500, &standard), 0);
  GSTAT s{};
  ASSERT_EQ(rqx_get_stat(f, &s), 0);
  s.width = 33;
  s.height = 5;
  s.data_type = 27;
  s.compression = 5;   // the record's compression applies after the data type's
  s.hdr8 = -150;
  ASSERT_EQ(rqx_set_stat(f, &s), 0);
  for (int y = 0; y < 5; ++y) ASSERT_EQ(put_row(f, 27, 33, y), 0);
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);
  expect_rows(name, 27, 33, 5);
  f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  GSTAT back{};
  ASSERT_EQ(rqx_get_stat(f, &back), 0);
  EXPECT_EQ(back.width, 33);
  EXPECT_EQ(back.standard, 1);
  EXPECT_EQ(back.compression, 5);
  EXPECT_EQ(back.hdr8, -150);
  EXPECT_EQ(back.hdr9, 4);
  rqx_close(f);
}

}  // namespace
