// Writing image packs and planes with the output settings: the file's layout read back
// from its bytes (BMP rows bottom first) and through the raster library, and the
// writer's refusals.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mated/impack.h"
#include "mated/outspec.h"
#include "platform/tests/file_size_limit.h"
#include "rqx/rqx.h"

int qz_printf_ui(int, const char*) { return 0; }

namespace {

class PackWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/packwriteXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    outspec_set_standard(RQX_STD_CALV);
    outspec_flags = OUTSPEC_24BIT | OUTSPEC_COMPRESSED;
    outspec_colours = 256;
    outspec_gamma = 1.0;
    outspec_recompute_data_type();
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string path(const char* name) const { return dir_ + "/" + name; }
  std::string dir_;
};

std::vector<unsigned char> bytes_of(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

int header(GFILE* f, int id) {
  int32_t v = 0;
  rqx_get_hdr_data(f, id, &v);
  return v;
}

// Three rows of two pixels: row y has red 10 + y, green 20 + y, blue 30 + y.
struct Image {
  std::vector<uint8_t> r, g, b;
  Image() {
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 2; ++x) {
        r.push_back(static_cast<uint8_t>(10 + y + 100 * x));
        g.push_back(static_cast<uint8_t>(20 + y));
        b.push_back(static_cast<uint8_t>(30 + y));
      }
  }
};

TEST_F(PackWrite, BmpGoesBottomLineFirstAndReadsBackTheRightWayUp) {
  outspec_set_standard(RQX_STD_BMP);
  outspec_recompute_data_type();
  EXPECT_EQ(outspec_data_type, RQX_DT_RGB);  // BMP at 24 bits is never compressed
  const Image im;
  ASSERT_EQ(write_rgb_planes(path("a.bmp").c_str(), 2, 3, im.r.data(), im.g.data(), im.b.data()), 0);
  const auto bytes = bytes_of(path("a.bmp"));
  // A bottom-up BMP of 24 bits: 54 header bytes, then rows of 2 x 3 bytes padded to 8,
  // blue green red, the bottom row (y = 2) first.
  ASSERT_GE(bytes.size(), 54u + 3 * 8);
  const int height = bytes[22] | bytes[23] << 8 | bytes[24] << 16 | bytes[25] << 24;
  EXPECT_EQ(height, 3);  // positive: stored bottom-up
  const unsigned char first_row[] = {32, 22, 12, 32, 22, 112};
  EXPECT_TRUE(std::equal(std::begin(first_row), std::end(first_row), bytes.begin() + 54));
  const unsigned char last_row[] = {30, 20, 10, 30, 20, 110};
  EXPECT_TRUE(std::equal(std::begin(last_row), std::end(last_row), bytes.begin() + 54 + 16));
}

TEST_F(PackWrite, EightBitTiffCarriesASixteenBitPaletteAndLzw) {
  outspec_set_standard(RQX_STD_TIFF);
  outspec_flags = OUTSPEC_COMPRESSED | OUTSPEC_CLOSEST;
  outspec_recompute_data_type();
  EXPECT_EQ(outspec_data_type, RQX_DT_BYTERUNS);
  const Image im;
  ASSERT_EQ(write_rgb_planes(path("a.tif").c_str(), 2, 3, im.r.data(), im.g.data(), im.b.data()), 0);
  GFILE* f = rqx_open_r(path("a.tif").c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(header(f, RQX_HDR_COMPRESSION), 5);
  EXPECT_EQ(header(f, RQX_HDR_VLT_TYPE), 2);
  std::vector<GVLT> vlt(256);
  ASSERT_EQ(rqx_get_vlt(f, vlt.data()), 0);
  std::vector<uint8_t> line(2);
  ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  // Six distinct colours, all kept; the first pixel's entry is its own colour at 16 bits.
  EXPECT_EQ(vlt[line[0]].red, 10 * 257);
  EXPECT_EQ(vlt[line[1]].red, 110 * 257);
  EXPECT_EQ(vlt[line[0]].blue, 30 * 257);
  rqx_close(f);
}

TEST_F(PackWrite, UncompressedTiffIsWrittenUncompressed) {
  outspec_set_standard(RQX_STD_TIFF);
  outspec_flags = OUTSPEC_24BIT;
  outspec_recompute_data_type();
  const Image im;
  ASSERT_EQ(write_rgb_planes(path("u.tif").c_str(), 2, 3, im.r.data(), im.g.data(), im.b.data()), 0);
  GFILE* f = rqx_open_r(path("u.tif").c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(header(f, RQX_HDR_COMPRESSION), 1);
  rqx_close(f);
}

TEST_F(PackWrite, TheMakersFormatKeepsTheBackgroundAndThePlanes) {
  outspec_set_background(1, 2, 3);
  const Image im;
  ASSERT_EQ(write_rgb_planes(path("a.rgb").c_str(), 2, 3, im.r.data(), im.g.data(), im.b.data()), 0);
  outspec_set_background(0, 0, 0);
  GFILE* f = rqx_open_r(path("a.rgb").c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(header(f, RQX_HDR_DATA_TYPE), RQX_DT_RGB_BYTERUNS);
  EXPECT_EQ(header(f, RQX_HDR_APP_VALUE1), 1);
  EXPECT_EQ(header(f, RQX_HDR_APP_VALUE3), 3);
  std::vector<uint8_t> r(2), g(2), b(2);
  for (int y = 0; y < 3; ++y) {
    ASSERT_EQ(rqx_get_rgb_line(f, r.data(), g.data(), b.data()), 0);
    EXPECT_EQ(r[1], 110 + y);
    EXPECT_EQ(b[0], 30 + y);
  }
  rqx_close(f);
}

TEST_F(PackWrite, RefusalsOfTheWriter) {
  impack* p = nullptr;
  ASSERT_EQ(imp_alloc(&p), 0);
  imp_write_request request{p, nullptr, 0, 0, 0, nullptr, 0, 0, nullptr};
  EXPECT_EQ(imp_write(&request), IMP_INVALID_FILE);
  const std::string name = path("x.rgb");
  request.file_name = name.c_str();
  EXPECT_EQ(imp_write(&request), IMP_BAD_STANDARD);  // standard -1 after imp_alloc
  p->standard = RQX_STD_GIF;
  p->data_type = RQX_DT_RGB;
  EXPECT_EQ(imp_write(&request), IMP_BAD_FORMAT);
  request.pack = nullptr;
  EXPECT_EQ(imp_write(&request), IMP_NULL_PACK);
  p->sanity = 1;
  request.pack = p;
  EXPECT_EQ(imp_write(&request), IMP_INSANE_PACK);
  p->sanity = IMP_SANITY;
  imp_free(&p);

  const Image im;
  const std::string missing = path("no/such/dir/a.rgb");
  EXPECT_EQ(write_rgb_planes(missing.c_str(), 2, 3, im.r.data(), im.g.data(), im.b.data()), IMP_WRITE_FAILED);
  outspec_flags = 0;  // 8-bit
  outspec_colours = 1;
  outspec_recompute_data_type();
  EXPECT_EQ(write_rgb_planes(name.c_str(), 2, 3, im.r.data(), im.g.data(), im.b.data()), IMP_BAD_PARAMETER);
  EXPECT_NE(access(name.c_str(), F_OK), 0);
}

// A folder or a pipe under the name is refused at once, and stays as it was.
TEST_F(PackWrite, AFolderOrAPipeIsNoFileToWrite) {
  const Image im;
  const std::string folder = path("folder.rgb"), pipe = path("pipe.rgb");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& name : {folder, pipe})
    EXPECT_EQ(write_rgb_planes(name.c_str(), 2, 3, im.r.data(), im.g.data(), im.b.data()), IMP_WRITE_FAILED)
        << name;
  struct stat st {};
  EXPECT_TRUE(stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
  EXPECT_TRUE(stat(pipe.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
}

// A write that fails only when the file is closed (its last bytes still in the stream's
// buffer) is a failed write, and the file it was to replace stays as it was.
TEST_F(PackWrite, AWriteThatFailsAtTheCloseIsReported) {
  const Image im;
  const std::string name = path("x.rgb");
  ASSERT_EQ(write_rgb_planes(name.c_str(), 2, 3, im.r.data(), im.g.data(), im.b.data()), IMP_OK);
  const std::vector<unsigned char> before = bytes_of(name);
  ASSERT_GT(before.size(), 1u);
  {
    const FileSizeLimit limit(before.size() - 1);
    EXPECT_EQ(write_rgb_planes(name.c_str(), 2, 3, im.r.data(), im.g.data(), im.b.data()), IMP_WRITE_FAILED);
  }
  EXPECT_EQ(bytes_of(name), before);
}

int a_button_waits(uint32_t* pending) {
  *pending = 0x2;
  return 0;
}
int stop(uint32_t) { return 1; }

// A write the caller stops on the way leaves no half image: the file it was to replace
// stays as it was, and nothing is left beside it.
TEST_F(PackWrite, AWriteStoppedOnTheWayLeavesTheOldFile) {
  const Image im;
  const std::string name = path("x.rgb");
  ASSERT_EQ(write_rgb_planes(name.c_str(), 2, 3, im.r.data(), im.g.data(), im.b.data()), IMP_OK);
  const std::vector<unsigned char> before = bytes_of(name);
  impack* p = nullptr;
  ASSERT_EQ(imp_alloc(&p), 0);
  p->width = 2, p->height = 3, p->size = 6;
  p->standard = RQX_STD_CALV;
  p->data_type = RQX_DT_RGB_BYTERUNS;
  uint8_t** planes[3] = {&p->red_plane, &p->green_plane, &p->blue_plane};
  const std::vector<uint8_t>* sources[3] = {&im.r, &im.g, &im.b};
  for (int i = 0; i < 3; ++i) {
    *planes[i] = static_cast<uint8_t*>(std::malloc(6));
    std::memcpy(*planes[i], sources[i]->data(), 6);
  }
  imp_set_event_inquiry(a_button_waits);
  const imp_write_request request{p, name.c_str(), 0, 0x2, 1, stop, 0, 0, nullptr};
  EXPECT_EQ(imp_write(&request), IMP_INTERRUPTED);
  imp_set_event_inquiry(nullptr);
  imp_free(&p);
  EXPECT_EQ(bytes_of(name), before);
  EXPECT_EQ(std::system(("test \"$(ls -A '" + dir_ + "')\" = x.rgb").c_str()), 0) << "a file beside it";
}

}  // namespace
