// Every DXF file of the shared test data (and the small regression inputs beside this
// test) is read through both passes with a receiver for every placement kind, or refused
// with the reader's message. Under AddressSanitizer this is the walk that proves the DXF
// reader safe on real and damaged drawings. The shared files are skipped when absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "rdpwrf/tests/rdpwrf_test_support.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> files_under(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return files;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec)) {
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (e.is_regular_file() && ext == ".dxf") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Reads one drawing; false when it was neither read nor refused with a message.
bool read_or_refuse(const fs::path& p) {
  rdtest::reset();
  rdtest::register_counting_receivers();
  PWRF_FILE* master = nullptr;
  if (!pwrf_open(&master, p.string().c_str()) || !master)
    return rdtest::said("is not dxf file format") || rdtest::said("is not 3D design file format");
  real rotation[9], eye[3], eye_pixels[3], sun[3], ambient = 0, fog = 0;
  int32_t width = 0, height = 0, background = 0;
  pwrf_pass1(master, rotation, eye, eye_pixels, &width, &height, sun, &ambient, &fog,
             &background);
  pwrf_load_geometry(master);
  bool clean = dxf_stack == nullptr && shared_cell_xform == nullptr;
  rdtest::reset();
  return clean;
}

TEST(DxfTestdata, EverySampleIsReadOrRefusedWithAMessage) {
  std::vector<fs::path> files = files_under(fs::path(ORVANTA_TESTDATA) / "dxf");
  if (files.empty()) GTEST_SKIP() << "no DXF samples under " << ORVANTA_TESTDATA << "/dxf";
  rdtest::placement_count() = 0;
  for (const fs::path& p : files) EXPECT_TRUE(read_or_refuse(p)) << p;
  EXPECT_GT(rdtest::placement_count(), 0);
}

// A drawing whose extension is written in capitals is read as DXF, not sniffed as a DGN
// design file.
TEST(DxfTestdata, UpperCaseExtensionIsReadAsDxf) {
  fs::path p = fs::path(ORVANTA_TESTDATA) / "dxf" / "ezdxf" / "POLI-ALL210_12.DXF";
  if (!fs::is_regular_file(p)) GTEST_SKIP() << "no sample " << p;
  rdtest::reset();
  rdtest::register_counting_receivers();
  rdtest::placement_count() = 0;
  PWRF_FILE* master = nullptr;
  ASSERT_NE(pwrf_open(&master, p.string().c_str()), nullptr);
  EXPECT_EQ(pwrf_converting_dxf, 1);
  real rotation[9], eye[3], eye_pixels[3], sun[3], ambient = 0, fog = 0;
  int32_t width = 0, height = 0, background = 0;
  pwrf_pass1(master, rotation, eye, eye_pixels, &width, &height, sun, &ambient, &fog,
             &background);
  pwrf_load_geometry(master);
  EXPECT_GT(rdtest::placement_count(), 0);
  rdtest::reset();
}

TEST(DxfTestdata, RegressionInputsAreReadOrRefused) {
  // The folder named by the build, not by __FILE__: a compiler cache may hand the compiler
  // a relative source path, and the inputs kept beside this file would not be found.
  std::vector<fs::path> files = files_under(fs::path(RDPWRF_TESTS_DIR) / "dxf_cases");
  ASSERT_FALSE(files.empty()) << "no regression inputs in " << RDPWRF_TESTS_DIR << "/dxf_cases";
  for (const fs::path& p : files) EXPECT_TRUE(read_or_refuse(p)) << p;
}

}  // namespace
