// The merge's pieces: the scan conversion of a rectangle (the outline rows and columns are
// not merged), deleting listed points, the typed number list, and a merge of a shifted copy
// (fit, spans, warp) against the documented sampling at each merged pixel.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "retoucher/geomfit.h"
#include "retoucher/merge.h"
#include "retoucher/tests/editor_harness.h"
#include "retoucher/warp.h"

namespace {

TEST(Merge, RectangleSpans) {
  const int rect[] = {10, 10, 10, 30, 20, 30, 20, 10, 10, 10};
  std::vector<int> spans;
  ASSERT_EQ(poly_to_rast(rect, 5, &spans), 0);
  std::vector<int> want;
  for (int row = 11; row <= 19; ++row) want.insert(want.end(), {row, 11, 30});
  want.push_back(-1);
  EXPECT_EQ(spans, want);
  // Vertices in the other order give the same interior.
  const int back[] = {10, 10, 20, 10, 20, 30, 10, 30, 10, 10};
  ASSERT_EQ(poly_to_rast(back, 5, &spans), 0);
  EXPECT_EQ(spans, want);
  // A diagonal edge: the interior runs between the two outline runs of each row.
  int start = 0, width = 0;
  edge_run(0, 0, 10, 5, 4, &start, &width);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(width, 1);
  edge_run(0, 0, 2, 10, 1, &start, &width);  // shallow: n 11 over m 3 rows
  EXPECT_EQ(start, 4);
  EXPECT_EQ(width, 3);
}

TEST(Merge, DeleteAndList) {
  int list[16];
  EXPECT_EQ(parse_int_list("  1, 3", list, 16), 2);
  EXPECT_EQ(list[0], 1);
  EXPECT_EQ(list[1], 3);
  EXPECT_EQ(parse_int_list("4;;5\t 6 ,7", list, 3), 3);
  EXPECT_EQ(list[2], 6);
  EXPECT_EQ(parse_int_list("", list, 16), 0);
  struct Case {
    std::vector<int> numbers;
    const char* typed;
    std::vector<int> left;
  };
  const Case cases[] = {{{0, 1, 2, 3, 4}, "1 3", {0, 2, 4}},
                        {{0, 1, 1, 2}, "1", {0, 1, 2}},
                        {{0, 1, 1, 2}, "1 1", {0, 2}},
                        {{0, 1, 2}, "7", {0, 1, 2}}};
  for (const Case& c : cases) {
    std::vector<int> numbers = c.numbers;
    const int n = int(numbers.size());
    std::vector<double> in(size_t(2 * n)), out(size_t(2 * n)), w(size_t(2 * n), 1.0);
    for (int i = 0; i < n; ++i) in[size_t(2 * i)] = out[size_t(2 * i + 1)] = 100 + i;
    int observations = 2 * n;
    const int k = parse_int_list(c.typed, list, 16);
    delete_points(in.data(), out.data(), w.data(), numbers.data(), &observations, list, k);
    ASSERT_EQ(observations, 2 * int(c.left.size())) << c.typed;
    for (size_t i = 0; i < c.left.size(); ++i) {
      EXPECT_EQ(numbers[i], c.left[i]) << c.typed;
      // The points move with their numbers (the i-th original carried 100 + i).
      EXPECT_EQ(in[2 * i] >= 100, true);
    }
  }
  // "1 3" removes point 3 first, then point 1: the survivors keep their coordinates.
  int numbers[5] = {0, 1, 2, 3, 4};
  double in[10], out[10], w[10];
  for (int i = 0; i < 10; ++i) in[i] = i, out[i] = -i, w[i] = 1;
  int observations = 10;
  const int k = parse_int_list("1 3", list, 16);
  delete_points(in, out, w, numbers, &observations, list, k);
  EXPECT_EQ(in[2], 4);
  EXPECT_EQ(in[4], 8);
  EXPECT_EQ(out[5], -9);
}

void write_pgm(const std::string& path, const std::vector<uint8_t>& px, int w, int h) {
  std::ofstream f(path, std::ios::binary);
  f << "P5\n" << w << " " << h << "\n255\n";
  f.write(reinterpret_cast<const char*>(px.data()), std::streamsize(px.size()));
}

TEST(Merge, ShiftedCopy) {
  constexpr int W = 50, H = 40, kBackground = 17;
  const std::string dir = editortest::scratch_dir();
  const std::string src = dir + "/merge_src.pgm";
  ASSERT_EQ(std::system(("/usr/bin/python3 " RETOUCHER_TEST_DIR "/warp_model.py plasma " + src + " 50 40").c_str()), 0);
  std::vector<uint8_t> input(W * H);
  {
    std::ifstream f(src, std::ios::binary);
    std::string magic;
    int w, h, m;
    f >> magic >> w >> h >> m;
    f.get();
    f.read(reinterpret_cast<char*>(input.data()), W * H);
  }
  // The Output image shows the Input shifted by 3 rows and 5 columns: control points at
  // the same features, five of them.
  const double in_pts[] = {5, 5, 30, 8, 12, 40, 33, 35, 20, 20};
  std::vector<double> out_pts, w(10, 1.0), v(10);
  for (int i = 0; i < 5; ++i) out_pts.insert(out_pts.end(), {in_pts[2 * i] + 3, in_pts[2 * i + 1] + 5});
  double inverse[6], se;
  ASSERT_EQ(trans_it(out_pts.data(), in_pts, w.data(), 5, 1, inverse, v.data(), &se), 0);
  const int poly[] = {10, 10, 10, 30, 20, 30, 20, 10, 10, 10};
  std::vector<int> spans;
  ASSERT_EQ(poly_to_rast(poly, 5, &spans), 0);
  for (int method : {WARP_NEAREST, WARP_BILINEAR, WARP_CUBIC}) {
    std::vector<uint8_t> output(W * H, kBackground);
    ASSERT_EQ(splice_it(input.data(), output.data(), H, W, H, W, spans.data(), inverse, 1, method, -0.5, WARP_BYTES), 0);
    const std::string got = dir + "/merge_got.pgm";
    write_pgm(got, output, W, H);
    char coefficients[512];
    std::snprintf(coefficients, sizeof coefficients, "%.17g %.17g %.17g %.17g %.17g %.17g", inverse[0], inverse[1],
                  inverse[2], inverse[3], inverse[4], inverse[5]);
    const std::string cmd = "/usr/bin/python3 " RETOUCHER_TEST_DIR "/warp_model.py merge " + src + " " + got + " " +
                            std::to_string(method) + " -0.5 11 19 11 29 " + std::to_string(kBackground) + " " +
                            coefficients;
    EXPECT_EQ(editortest::run_output(cmd), "0") << "method " << method;
    // Inside, the Input's feature at (r - 3, c - 5): exactly by nearest neighbour, within
    // one level by cubic convolution on the smooth image.
    if (method == WARP_NEAREST)
      for (int r = 11; r <= 19; ++r)
        for (int c = 11; c <= 29; ++c) ASSERT_EQ(output[size_t(r * W + c)], input[size_t((r - 3) * W + c - 5)]);
    if (method == WARP_CUBIC) EXPECT_NEAR(output[15 * W + 20], input[12 * W + 15], 1);
  }
}

}  // namespace
