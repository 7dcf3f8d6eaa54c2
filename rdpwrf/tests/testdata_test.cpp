// Every sample design file of the shared test data is read through both passes with a
// receiver for every placement kind: three-dimensional files are read to the end, all
// others (two-dimensional, V8, files of other formats) are refused with the reader's
// message. Under AddressSanitizer this is the walk that proves the reader safe on real
// files. Skipped when the test data is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rdpwrf/tests/rdpwrf_test_support.h"

namespace fs = std::filesystem;

namespace {

// A three-dimensional design file starts with the design header word 0x09C8 (type 9,
// level 8, 3-D flags), stored low byte first.
bool is_3d_design_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  unsigned char b[2] = {};
  in.read(reinterpret_cast<char*>(b), 2);
  return in && b[1] == 0x09 && (b[0] & 0xC0) == 0xC0;
}

std::vector<fs::path> sample_files() {
  std::vector<fs::path> files;
  fs::path dir = fs::path(ORVANTA_TESTDATA) / "dgn";
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return files;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(SampleDesignFiles, EveryFileIsReadOrRefused) {
  std::vector<fs::path> files = sample_files();
  if (files.empty()) GTEST_SKIP() << "no sample design files under " << ORVANTA_TESTDATA;

  int read = 0;
  for (const fs::path& p : files) {
    SCOPED_TRACE(p.string());
    rdtest::reset();
    rdtest::register_counting_receivers();
    rdtest::placement_count() = 0;
    PWRF_FILE* master = nullptr;
    PWRF_FILE* opened = pwrf_open(&master, p.c_str());
    if (!is_3d_design_file(p)) {
      EXPECT_EQ(opened, nullptr);
      EXPECT_TRUE(rdtest::said("is not 3D design file format"));
      continue;
    }
    ASSERT_NE(opened, nullptr);
    real rotation[9], eye[3], eye_pixels[3], sun[3], ambient, fog;
    int32_t width, height, background;
    pwrf_pass1(opened, rotation, eye, eye_pixels, &width, &height, sun, &ambient, &fog,
               &background);
    pwrf_load_geometry(opened);
    read++;
    // Only the empty seed file has nothing to place.
    if (p.filename() == "seed_3d.dgn")
      EXPECT_EQ(rdtest::placement_count(), 0);
    else
      EXPECT_GT(rdtest::placement_count(), 0);
  }
  EXPECT_GT(read, 0);
  rdtest::reset();
}

}  // namespace
