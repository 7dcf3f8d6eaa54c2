// The neighbourhood filters against filters_model.py (scipy.ndimage.correlate with the
// documented kernels and border rules) on a small textured band, the documented edge cases,
// and the Roberts and Sobel commands on a colour window (every band alike, maps reset,
// undo bringing the image back).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "retoucher/edit.h"
#include "retoucher/filters.h"
#include "retoucher/retoucher.h"
#include "retoucher/tests/editor_harness.h"
#include "retoucher/windows.h"

namespace {

constexpr int kW = 41, kH = 29;

std::vector<uint8_t> texture(int w, int h, int seed) {
  std::vector<uint8_t> p(size_t(w) * size_t(h));
  uint32_t s = 12345u + uint32_t(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      s = s * 1103515245u + 12345u;
      // Edges, a flat patch and noise.
      int v = x < w / 3 ? 30 : x < 2 * w / 3 ? 200 : int((s >> 16) & 0xFF);
      if (y > h / 2 && x < w / 3) v = 90;
      p[size_t(y) * size_t(w) + size_t(x)] = uint8_t(v);
    }
  return p;
}

// The model's results for the cases "KIND:PARAM:M" (M 1: through `map`), in their order.
std::vector<std::vector<uint8_t>> model(const std::vector<std::string>& cases, const std::vector<uint8_t>& in,
                                        int w, int h, const int16_t* map) {
  const std::string dir = editortest::scratch_dir();
  EXPECT_TRUE(editortest::write_pgm(dir + "/filter_in.pgm", editortest::Grey{w, h, in}));
  {
    std::ofstream f(dir + "/filter_map.bin", std::ios::binary);
    for (int i = 0; i < 256; ++i) f.put(char(map[i] & 0xFF));
  }
  std::string cmd = std::string("/usr/bin/python3 ") + RETOUCHER_TEST_DIR + "/filters_model.py " + dir +
                    "/filter_in.pgm " + dir + "/filter_map.bin " + dir;
  for (const std::string& c : cases) cmd += " " + c;
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::vector<std::vector<uint8_t>> out;
  for (std::string c : cases) {
    for (char& ch : c)
      if (ch == ':') ch = '_';
    editortest::Grey result;
    EXPECT_TRUE(editortest::read_pgm(dir + "/" + c + ".pgm", &result)) << c;
    out.push_back(result.px);
  }
  return out;
}

// The kernels on one band; a map other than the identity for the filters that read through it.
TEST(Filters, EqualTheCorrelationModel) {
  editortest::run_editor([] {
    int16_t identity[256], curve[256];
    for (int i = 0; i < 256; ++i) identity[i] = int16_t(i), curve[i] = int16_t(0x300 | (255 - i / 2));
    struct Case {
      const char* kind;
      int param;
      const int16_t* map;
    };
    std::vector<Case> cases;
    for (int a = 0; a <= 315; a += 45) cases.push_back({"directional", a, identity});
    cases.push_back({"directional", 90, curve});
    cases.push_back({"enhance", 4, identity});
    cases.push_back({"enhance", 12, curve});
    cases.push_back({"enhance", 7, identity});
    for (int k = 2; k <= 9; ++k) cases.push_back({"smoothing", k, curve});
    cases.push_back({"roberts", 0, identity});
    cases.push_back({"roberts", 0, curve});
    cases.push_back({"sobel", 0, identity});
    cases.push_back({"sobel", 0, curve});
    const std::vector<uint8_t> in = texture(kW, kH, 1);
    std::vector<std::string> names;
    // Smoothing reads the stored values, whatever the map.
    for (const Case& c : cases)
      names.push_back(std::string(c.kind) + ":" + std::to_string(c.param) + ":" +
                      (c.map == curve && std::string(c.kind) != "smoothing" ? "1" : "0"));
    const std::vector<std::vector<uint8_t>> wants = model(names, in, kW, kH, curve);
    for (size_t n = 0; n < cases.size(); ++n) {
      const Case& c = cases[n];
      std::vector<uint8_t> out(in.size(), 0xEE);
      const std::string kind = c.kind;
      int status = -1;
      if (kind == "directional") status = edge_det_l(in.data(), out.data(), kH, kW, c.map, c.param, kDirectionalBase);
      if (kind == "enhance") status = edge_enh_l(in.data(), out.data(), kH, kW, c.map, c.param);
      if (kind == "smoothing") status = smoothing_l(in.data(), out.data(), kH, kW, c.param, c.param);
      if (kind == "roberts") status = roberts_l(in.data(), out.data(), kH, kW, c.map);
      if (kind == "sobel") status = sobel_l(in.data(), out.data(), kH, kW, c.map);
      ASSERT_EQ(status, FILTER_DONE) << kind << " " << c.param;
      const std::vector<uint8_t>& want = wants[n];
      ASSERT_EQ(want.size(), out.size());
      int differ = 0;
      for (size_t i = 0; i < out.size(); ++i) differ += out[i] != want[i];
      EXPECT_EQ(differ, 0) << kind << " " << c.param << (c.map == curve ? " through a map" : "");
    }
  });
}

TEST(Filters, EdgeCases) {
  editortest::run_editor([] {
    int16_t identity[256];
    for (int i = 0; i < 256; ++i) identity[i] = int16_t(i);
    // A 2 x 2 band: the 3 x 3 filters refuse it and write nothing; Roberts computes one pixel.
    const std::vector<uint8_t> tiny = {10, 50, 200, 20};
    std::vector<uint8_t> out(4, 7);
    EXPECT_EQ(sobel_l(tiny.data(), out.data(), 2, 2, identity), FILTER_TOO_SMALL);
    EXPECT_EQ(edge_det_l(tiny.data(), out.data(), 2, 2, identity, 0, kDirectionalBase), FILTER_TOO_SMALL);
    EXPECT_EQ(edge_enh_l(tiny.data(), out.data(), 2, 2, identity, 8), FILTER_TOO_SMALL);
    EXPECT_EQ(smoothing_l(tiny.data(), out.data(), 2, 2, 3, 3), FILTER_TOO_SMALL);
    EXPECT_EQ(smoothing_l(tiny.data(), out.data(), 2, 2, 0, 2), FILTER_ZERO_KERNEL);
    EXPECT_EQ(out, std::vector<uint8_t>(4, 7));
    EXPECT_EQ(roberts_l(tiny.data(), out.data(), 2, 2, identity), FILTER_DONE);
    // max(|10 - 20|, |50 - 200|) = 150, replicated.
    EXPECT_EQ(out, std::vector<uint8_t>(4, 150));
    // Orientation indices past 8 are refused.
    int32_t k[9];
    EXPECT_EQ(directional_kernel(400, kDirectionalBase, k), FILTER_BAD_ORIENTATION);
    EXPECT_EQ(directional_kernel(-45, kDirectionalBase, k), FILTER_BAD_ORIENTATION);
    EXPECT_EQ(directional_kernel(1e300, kDirectionalBase, k), FILTER_BAD_ORIENTATION);
    EXPECT_EQ(directional_kernel(359, kDirectionalBase, k), FILTER_DONE);
    EXPECT_EQ(std::vector<int32_t>(k, k + 9), std::vector<int32_t>(kDirectionalBase, kDirectionalBase + 9));
    // Dark left, bright right: bright along the boundary at 90 degrees, 0 at 270.
    std::vector<uint8_t> step(8 * 6), at90(step.size()), at270(step.size());
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) step[size_t(y * 8 + x)] = x < 4 ? 20 : 220;
    edge_det_l(step.data(), at90.data(), 6, 8, identity, 90, kDirectionalBase);
    edge_det_l(step.data(), at270.data(), 6, 8, identity, 270, kDirectionalBase);
    EXPECT_EQ(at90[2 * 8 + 3], 255);
    EXPECT_EQ(at90[2 * 8 + 4], 255);
    EXPECT_EQ(at90[2 * 8 + 1], 0);
    for (uint8_t v : at270) EXPECT_EQ(v, 0);
    // Weight 12 keeps a flat area.
    std::vector<uint8_t> flat(5 * 5, 77), kept(flat.size());
    edge_enh_l(flat.data(), kept.data(), 5, 5, identity, 12);
    EXPECT_EQ(kept[2 * 5 + 2], 77);
    // A kernel size typed far past the slider: window sums beyond 32 bits.
    const int n = 16900000;
    std::vector<uint8_t> bright(size_t(n), 255), mean(size_t(n), 1);
    EXPECT_EQ(smoothing_l(bright.data(), mean.data(), 1, n, 1, n), FILTER_DONE);
    EXPECT_EQ(mean[size_t(n / 2)], 255);
    EXPECT_EQ(mean[0], 255);
    EXPECT_EQ(mean[size_t(n - 1)], 0);
  });
}

void make_colour_window(int w, int h) {
  for (int n = 0; n < 3; ++n) editortest::show_band(n, editortest::Grey{w, h, texture(w, h, 1)});
}

TEST(Filters, EdgeCommandsOnEveryBand) {
  editortest::run_editor([] {
    make_colour_window(kW, kH);
    Retoucher& r = rt();
    for (int n = 0; n < 3; ++n)
      for (int i = 0; i < 256; ++i) r.bands[size_t(n)].band_map[size_t(i)] = int16_t(255 - i);
    int16_t negative[256];
    for (int i = 0; i < 256; ++i) negative[i] = int16_t(255 - i);
    const std::vector<uint8_t> want = model({"sobel:0:1"}, texture(kW, kH, 1), kW, kH, negative)[0];
    EXPECT_EQ(sobel_command(), 0);
    for (int n = 0; n < 3; ++n) {
      EXPECT_TRUE(r.bands[size_t(n)].pixels == want) << "band " << n;
      EXPECT_EQ(r.bands[size_t(n)].band_map[10], 10);
    }
    EXPECT_EQ(r.windows[1].modified, 1);
    cmd_undo();
    for (int n = 0; n < 3; ++n) EXPECT_TRUE(r.bands[size_t(n)].pixels == texture(kW, kH, 1));
    // A band too small for the kernel: the error, and no band changed.
    make_colour_window(2, 2);
    EXPECT_EQ(sobel_command(), -2);
    for (int n = 0; n < 3; ++n) EXPECT_TRUE(r.bands[size_t(n)].pixels == texture(2, 2, 1));
    EXPECT_EQ(roberts_command(), 0);
  });
}

}  // namespace
