// Every TIFF sample file of the shared test data is opened through the probe and every
// line of every image and overview read through the library, or the file is refused
// with a status. Run under AddressSanitizer this shows that no sample makes the reader
// read past a buffer or crash. Fax-coded samples are compared with what libtiff and
// tifftopnm make of them. Skipped when the samples (or the tools) are absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "rqx/rqx.h"
#include "rqx/tests/rqx_test_support.h"

namespace {

namespace fs = std::filesystem;

bool is_tiff(const fs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".tif" || ext == ".tiff" || ext == ".g3";
}

int32_t tiff_testdata_last_status() {
  int32_t s = 0;
  rqx_get_env(RQX_ENV_LAST_STATUS, &s);
  return s;
}

// Reads every line of the active image; returns the lines read.
int read_all_lines(GFILE* f) {
  int32_t width = 0, height = 0, bands = 1;
  rqx_get_hdr_data(f, RQX_HDR_WIDTH, &width);
  rqx_get_hdr_data(f, RQX_HDR_HEIGHT, &height);
  rqx_get_hdr_data(f, RQX_HDR_BANDS, &bands);
  // Room for four planes of up to 32-bit samples.
  std::vector<unsigned char> planes(4 * (size_t(width) * 4 + 16));
  size_t step = size_t(width) * 4 + 16;
  int read = 0;
  for (int y = 0; y < height; ++y) {
    int rc = bands >= 3 ? rqx_get_cmyk_line(f, planes.data(), planes.data() + step, planes.data() + 2 * step,
                                            planes.data() + 3 * step)
                        : rqx_get_line(f, planes.data());
    if (rc == 0) ++read;
    else EXPECT_NE(tiff_testdata_last_status(), 0) << "a failed line leaves a status";
  }
  return read;
}

TEST(TiffTestdata, EverySampleReadsOrIsRefusedWithAStatus) {
  fs::path root = fs::path(ORVANTA_TESTDATA) / "tiff";
  if (!fs::is_directory(root)) GTEST_SKIP() << "no sample folder " << root;
  int files = 0, opened = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || !is_tiff(entry.path())) continue;
    ++files;
    SCOPED_TRACE(entry.path().string());
    GFILE* f = rqx_open_r(entry.path().c_str());
    if (!f) {
      EXPECT_NE(tiff_testdata_last_status(), 0) << "a refused file leaves a status";
      continue;
    }
    ++opened;
    read_all_lines(f);
    int32_t images = 1, overviews = 0;
    rqx_get_hdr_data(f, RQX_HDR_IMAGES, &images);
    rqx_get_hdr_data(f, RQX_HDR_OVERVIEWS, &overviews);
    for (int ov = 0; ov < overviews; ++ov)
      if (rqx_set_active_ov(f, ov) == 0) read_all_lines(f);
    rqx_set_active_ov(f, -1);
    for (int i = 1; i < images; ++i)
      if (rqx_set_active_image(f, i) == 0) read_all_lines(f);
    rqx_close(f);
  }
  EXPECT_GT(files, 0);
  EXPECT_GT(opened, 0);
}

// Whether a row as the library gives it (16 pixels a word, the first in the top bit) holds
// the first width pixels of a PBM row (8 a byte, the first in the top bit). Whole bytes at
// a time: the test programs are compiled without optimisation, where a pixel at a time
// over every sample page takes most of a minute.
bool same_bilevel_row(const uint16_t* row, const unsigned char* pbm, int width) {
  size_t whole = size_t(width) / 8;
  for (size_t k = 0; k < whole; ++k)
    if (((row[k / 2] >> (k % 2 ? 0 : 8)) & 0xff) != pbm[k]) return false;
  int rest = width % 8;
  if (rest == 0) return true;
  unsigned mask = (0xff00u >> rest) & 0xff;
  return (((row[whole / 2] >> (whole % 2 ? 0 : 8)) ^ pbm[whole]) & mask) == 0;
}

// Compares the active bilevel image of f, row by row, with tifftopnm's picture of it: a
// PBM (1 is black, as in the library), or for a palette image a PPM of the palette's
// colours. Returns a description of the first difference, or "".
std::string compare_with_pnm(GFILE* f, const std::string& pnm) {
  std::vector<unsigned char> data = rqxtest::read_file(pnm);
  int32_t width = 0, height = 0;
  rqx_get_hdr_data(f, RQX_HDR_WIDTH, &width);
  rqx_get_hdr_data(f, RQX_HDR_HEIGHT, &height);
  bool colours = data.size() > 2 && data[1] == '6';
  std::string header = (colours ? "P6\n" : "P4\n") + std::to_string(width) + " " + std::to_string(height) + "\n" +
                       (colours ? "255\n" : "");
  size_t stride = colours ? size_t(width) * 3 : size_t(width + 7) / 8;
  if (data.size() != header.size() + stride * size_t(height) ||
      std::string(data.begin(), data.begin() + long(header.size())) != header)
    return "tifftopnm gives another layout";
  std::vector<GVLT> vlt(256);
  if (colours && rqx_get_vlt(f, vlt.data()) != 0) return "no colour table";
  std::vector<uint16_t> row(size_t(width + 15) / 16);
  for (int y = 0; y < height; ++y) {
    if (rqx_get_line(f, row.data()) != 0) return "row " + std::to_string(y) + " not read";
    const unsigned char* ref = data.data() + header.size() + size_t(y) * stride;
    if (!colours && same_bilevel_row(row.data(), ref, width)) continue;
    for (int x = 0; x < width; ++x) {
      int ours = (row[size_t(x) / 16] >> (15 - x % 16)) & 1;
      const GVLT& c = vlt[size_t(ours)];
      bool same = colours ? ref[3 * x] == c.red >> 8 && ref[3 * x + 1] == c.green >> 8 && ref[3 * x + 2] == c.blue >> 8
                          : ours == ((ref[x / 8] >> (7 - x % 8)) & 1);
      if (!same) return "pixel " + std::to_string(x) + ", " + std::to_string(y) + " differs";
    }
  }
  return "";
}

TEST(TiffTestdata, FaxSamplesReadAsLibtiffDecodesThem) {
  fs::path root = fs::path(ORVANTA_TESTDATA) / "tiff";
  if (!fs::is_directory(root)) GTEST_SKIP() << "no sample folder " << root;
  if (!rqxtest::have_tool("tiffinfo") || !rqxtest::have_tool("tiffcp") || !rqxtest::have_tool("tifftopnm"))
    GTEST_SKIP() << "tiffinfo, tiffcp (libtiff-tools) or tifftopnm (netpbm) is missing";
  rqxtest::TempDir dir;
  int compared = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || !is_tiff(entry.path())) continue;
    std::string path = entry.path().string();
    std::string info = rqxtest::tool_output("tiffinfo '" + path + "'");
    if (info.find("Compression Scheme: CCITT") == std::string::npos) continue;
    SCOPED_TRACE(path);
    GFILE* f = rqx_open_r(path.c_str());
    if (!f) {
      EXPECT_NE(tiff_testdata_last_status(), 0) << "a refused file leaves a status";
      std::printf("refused: %s (status %#x)\n", path.c_str(), unsigned(tiff_testdata_last_status()));
      continue;
    }
    int32_t images = 1, overviews = 0;
    rqx_get_hdr_data(f, RQX_HDR_IMAGES, &images);
    rqx_get_hdr_data(f, RQX_HDR_OVERVIEWS, &overviews);
    // Directory d of the file: image d, or with overviews, overview d - 1.
    int directories = overviews > 0 ? overviews + 1 : images;
    for (int d = 0; d < directories; ++d) {
      int selected = overviews > 0 ? (d == 0 ? rqx_set_active_ov(f, -1) : rqx_set_active_ov(f, d - 1))
                                   : rqx_set_active_image(f, d);
      int32_t bits = 0;
      rqx_get_hdr_data(f, RQX_HDR_BITS, &bits);
      if (selected != 0 || bits != 1) continue;
      // Rows as stored, the first pixel in the top bit.
      std::string plain = dir.path("plain.tif"), pnm = dir.path("ref.pnm");
      std::string make = "tiffcp -c none -f msb2lsb '" + path + "," + std::to_string(d) + "' '" + plain +
                         "' 2>/dev/null && tifftopnm -orientraw '" + plain + "' >'" + pnm + "' 2>/dev/null";
      if (std::system(make.c_str()) != 0) {
        std::printf("libtiff does not read %s directory %d\n", path.c_str(), d);
        continue;
      }
      // What libtiff decodes is read here too: no row may be refused.
      std::string difference = compare_with_pnm(f, pnm);
      EXPECT_EQ(difference, "") << "directory " << d << ", status " << std::hex << tiff_testdata_last_status();
      ++compared;
    }
    rqx_close(f);
  }
  EXPECT_GT(compared, 0);
}

}  // namespace
