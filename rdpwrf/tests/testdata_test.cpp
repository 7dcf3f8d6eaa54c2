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

long placements = 0;

// A receiver of any placement kind that only counts the call.
template <typename F>
struct Count;
template <typename... A>
struct Count<void (*)(A...)> {
  static void fn(A...) { ++placements; }
};

void register_every_kind() {
  rdpwrf_lstring(Count<pwrf_place_lstring_fn>::fn);
  rdpwrf_shape(Count<pwrf_place_shape_fn>::fn);
  rdpwrf_ellipse(Count<pwrf_place_ellipse_fn>::fn);
  rdpwrf_arc(Count<pwrf_place_arc_fn>::fn);
  rdpwrf_text(Count<pwrf_place_text_fn>::fn);
  rdpwrf_bsurf(Count<pwrf_place_bsurf_fn>::fn);
  rdpwrf_facet(Count<pwrf_place_facet_fn>::fn);
  rdpwrf_light(Count<pwrf_place_light_fn>::fn);
  rdpwrf_control(Count<pwrf_place_control_fn>::fn);
  rdpwrf_cshape(Count<pwrf_place_cshape_fn>::fn);
  rdpwrf_csurf(Count<pwrf_place_csurf_fn>::fn);
  rdpwrf_proj_arc(Count<pwrf_place_proj_arc_fn>::fn);
  rdpwrf_rev_arc(Count<pwrf_place_rev_arc_fn>::fn);
  rdpwrf_rev_line(Count<pwrf_place_rev_line_fn>::fn);
  rdpwrf_bspline(Count<pwrf_place_bspline_fn>::fn);
}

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
    register_every_kind();
    placements = 0;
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
      EXPECT_EQ(placements, 0);
    else
      EXPECT_GT(placements, 0);
  }
  EXPECT_GT(read, 0);
  rdtest::reset();
}

}  // namespace
