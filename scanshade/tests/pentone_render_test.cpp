// -P end to end: a square whose material is drawn with a pen and a plain square beside it;
// the pen-coded file beside the image names the raster image, defines the pen and, once
// its stream is decompressed by gzip, names that pen at exactly the pixels a render of
// the pen's square alone covers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "glimlib/tests/glim_records.h"
#include "scanshade/tests/small_job.h"
#include "scanshade/tests/test_raster.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;  // column, row

void make_pen_job(const ScratchDir& dir) {
  dgnwrite::Symb toned, plain;
  toned.level = 5;
  toned.color = 3;
  plain.level = 6;
  plain.color = 4;
  auto square = [](int x0) {
    return std::vector<dgnwrite::Pt>{{x0, -60000, 0}, {x0 + 90000, -60000, 0}, {x0 + 90000, 40000, 0},
                                     {x0, 40000, 0}, {x0, -60000, 0}};
  };
  ASSERT_TRUE(dgnwrite::save_design(
      dir / "both.dgn", {dgnwrite::shape(toned, square(-100000)), dgnwrite::shape(plain, square(10000))}));
  ASSERT_TRUE(dgnwrite::save_design(dir / "alone.dgn", {dgnwrite::shape(toned, square(-100000))}));
  // The camera looks down on the drawing's plane from above.
  const std::string view =
      "Name = $scout\nFrame = 0\nRefPoint = 0 0 0\nEyePoint = 0 0 100000\n"
      "TargetPoint = 0 0 0\nUpVector = 0 1 0\nTiltVector = 0 0 0\n"
      "EPtoScreenDis = 40\nSunVector = 0 0 1\nX_min = 0\nY_min = 0\nX_max = 119\n"
      "Y_max = 79\nAspect = 1\nPerspFlag = 1\nAmbient = 0.25\nBrightness = 1\nFog = 0\n"
      "FixTarget = 0\nBasePoint = 0 0 0\nBaseXVector = 1 0 0\nBaseYVector = 0 0 1\nEndViewData\n";
  write_bytes(dir / "both.kxa", view);
  write_bytes(dir / "alone.kxa", view);
  const std::string pal =
      "QZ_PL--0\n\nmaterial toned\n pentone_color on\n color 1 0 0\nend\n\n"
      "material granite\n color 0.25 0.25 0.25\nend\n\n";
  const std::string mat = "QZ_AS--0\n\npalette stones.pal\n\nassign\ntoned\n 5 3\nend\n\n"
                          "assign\ngranite\n 6 4\nend\n";
  write_bytes(dir / "stones.pal", pal);
  write_bytes(dir / "both.mat", mat);
  write_bytes(dir / "alone.mat", mat);
}

// Pixels that differ from the top-left corner (background there).
Pixels drawn_pixels(const std::string& path, int* width, int* height) {
  Pixels out;
  std::vector<uint32_t> px;
  read_rgb_rows(path, width, height, [&](int, const auto& r, const auto& g, const auto& b) {
    for (size_t x = 0; x < r.size(); ++x) px.push_back((uint32_t)r[x] << 16 | g[x] << 8 | b[x]);
  });
  for (int y = 0; y < *height; ++y)
    for (int x = 0; x < *width; ++x)
      if (px[(size_t)y * *width + x] != px[0]) out.insert({x, y});
  return out;
}

std::vector<uint8_t> file_bytes(const std::string& path) {
  const std::string s = read_bytes(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// The pixels that the pen-coded file stem.glim names (after checking that its header
// names stem.tif and its stream decompresses with gzip to whole, ended records).
Pixels pen_pixels(const ScratchDir& dir, const std::string& stem, int width) {
  const std::vector<uint8_t> file = file_bytes(dir / stem + ".glim");
  std::string name;
  size_t at = 0;
  EXPECT_TRUE(parse_glim_header(file, &name, &at));
  if (at == 0 || at > file.size()) return {};
  // The image's name as the output filter holds it.
  EXPECT_TRUE(std::filesystem::equivalent(name, dir / (stem + ".tif"))) << name;
  {
    FILE* z = std::fopen((dir / (stem + ".Z")).c_str(), "wb");
    std::fwrite(file.data() + at, 1, file.size() - at, z);
    std::fclose(z);
  }
  EXPECT_EQ(std::system(("gzip -dc < '" + (dir / (stem + ".Z")) + "' > '" + (dir / "records") + "'").c_str()), 0);
  const GlimRecords r = parse_glim_records(file_bytes(dir / "records"));
  EXPECT_TRUE(r.whole && r.ended);
  // Pen-coded materials always end up with both pen-coded bits: a pattern pen (flag 0).
  EXPECT_EQ(r.definitions, (std::vector<std::pair<int, int>>{{0, 0}}));

  Pixels named;
  for (const GlimLineRecord& l : r.lines) {
    EXPECT_EQ(l.pen, 0);
    for (int x = 0; x < width; ++x) {
      int red = 0, g = 0, b = 0, u = 0, v = 0;
      if (!cpen_at_x(l.line.data(), l.line.size(), x, &red, &g, &b, &u, &v)) continue;
      EXPECT_TRUE(named.insert({x, l.row}).second) << "pixel named twice " << x << " " << l.row;
      EXPECT_GT(red + g + b, 0);
    }
  }
  return named;
}

TEST(PentoneRender, PenCodedFileNamesThePenAtThePixelsItsMaterialCovers) {
  if (std::system("command -v gzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "gzip not installed";
  ScratchDir dir;
  make_pen_job(dir);
  ASSERT_EQ(run_small_job(dir, "", "-B alone.dgn alone.tif"), 0) << read_bytes(dir / "said.txt");
  ASSERT_EQ(run_small_job(dir, "", "-B -P both.dgn both.tif"), 0) << read_bytes(dir / "said.txt");
  int width = 0, height = 0, w2 = 0, h2 = 0;
  const Pixels covered = drawn_pixels(dir / "alone.tif", &width, &height);
  const Pixels drawn = drawn_pixels(dir / "both.tif", &w2, &h2);
  ASSERT_EQ(std::make_pair(w2, h2), std::make_pair(width, height));
  ASSERT_GT(covered.size(), 1000u);
  ASSERT_GT(drawn.size(), covered.size() + 100);  // the plain square is drawn as well

  EXPECT_EQ(pen_pixels(dir, "both", width), covered);
}

TEST(PentoneRender, StereoPairWritesOnePenCodedFileBesideTheMergedImage) {
  // The eyes are rendered into temporary images; the pen-coded file is the left eye's,
  // beside the merged image and naming it. An eye angle of 0 puts both eyes on the
  // camera, so the left eye covers what a single image covers.
  if (std::system("command -v gzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "gzip not installed";
  ScratchDir dir;
  make_pen_job(dir);
  const std::string temp = "TEMP='" + dir.path() + "' TMPDIR='" + dir.path() + "'";
  ASSERT_EQ(run_small_job(dir, temp, "-B alone.dgn alone.tif"), 0) << read_bytes(dir / "said.txt");
  ASSERT_EQ(run_small_job(dir, temp, "-B -P -E 0 both.dgn pair.tif"), 0)
      << read_bytes(dir / "said.txt");
  int width = 0, height = 0;
  const Pixels covered = drawn_pixels(dir / "alone.tif", &width, &height);
  ASSERT_GT(covered.size(), 1000u);
  EXPECT_EQ(pen_pixels(dir, "pair", width), covered);
  std::set<std::string> glims;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().extension() == ".glim") glims.insert(e.path().filename().string());
  EXPECT_EQ(glims, (std::set<std::string>{"pair.glim"}));
}

}  // namespace
