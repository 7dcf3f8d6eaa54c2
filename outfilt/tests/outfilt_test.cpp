// Output filter: box and weighted kernels on tiny images against hand-computed tables,
// the compiled form of a kernel and its reach, windows and background, output types and
// their header fields, refused types and arguments, short and long input, the dump.
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "commline/commline.h"
#include "outfilt/outfilt.h"
#include "qzprintf/qzprintf.h"
#include "rqx/rqx.h"
#include "rqx/rqx_module.h"
#include "tests/support/said.h"

int qz_printf_ui(int, const char*) { return 0; }

namespace {

using Plane = std::vector<std::vector<int>>;  // rows of one channel

struct Image {
  Plane r, g, b;
};

Image read_image(const std::string& path) {
  Image im;
  GFILE* f = rqx_open_r(path.c_str());
  if (!f) return im;
  int32_t width = 0, height = 0;
  rqx_get_hdr_data(f, RQX_HDR_WIDTH, &width);
  rqx_get_hdr_data(f, RQX_HDR_HEIGHT, &height);
  std::vector<unsigned char> r(width), g(width), b(width);
  for (int y = 0; y < height; ++y) {
    if (rqx_get_rgb_line(f, r.data(), g.data(), b.data()) != 0) break;
    im.r.emplace_back(r.begin(), r.end());
    im.g.emplace_back(g.begin(), g.end());
    im.b.emplace_back(b.begin(), b.end());
  }
  rqx_close(f);
  return im;
}

// The full path of a program on PATH, or "" when it is missing.
std::string on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

std::string run_tool(const std::string& command) {
  std::string text;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return text;
  char buffer[512];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) text.append(buffer, n);
  pclose(p);
  return text;
}

class OutfiltTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/outfilt_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    setenv("ORVANTA", dir.c_str(), 1);  // no setup file: rgb by default
    reset_default_file_specs();
    said().clear();
    qz_printf_set_batchprint(said_capture);
  }
  void TearDown() override {
    qz_printf_set_batchprint(nullptr);
    reset_default_file_specs();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string file(const std::string& name) const { return dir + "/" + name; }

  // Feeds the input window of `of` from `input` (the same plane in red, green and blue;
  // element [y][x] is the sample at input-window row y, column x), closes it and reads
  // the red plane back.
  Plane run(OUTFILT* of, const Plane& input) {
    int x0, y0, x1, y1;
    outfilt_inq_in_win(of, &x0, &y0, &x1, &y1);
    EXPECT_EQ((int)input.size(), y1 - y0 + 1);
    std::string name = outfilt_name(of);
    for (const auto& row : input) {
      EXPECT_EQ((int)row.size(), x1 - x0 + 1);
      std::vector<uint8_t> line(row.begin(), row.end());
      EXPECT_EQ(outfilt_put_line(of, nullptr, line.data(), line.data(), line.data()), 0);
    }
    outfilt_close(of);
    return read_image(name).r;
  }

  std::string dir;
};

TEST_F(OutfiltTest, BoxFiltersAverageEachBlock) {
  struct Case {
    const char* what;
    int factor, width, height;
    Plane input, want;
  } cases[] = {
      {"factor 1 writes every pixel unchanged", 1, 3, 3,
       {{0, 1, 2}, {100, 128, 255}, {7, 8, 9}},
       {{0, 1, 2}, {100, 128, 255}, {7, 8, 9}}},
      {"factor 2 gives the truncated mean of each 2x2 block", 2, 2, 2,
       {{1, 2, 255, 255}, {2, 2, 254, 255}, {0, 0, 10, 11}, {0, 3, 12, 13}},
       {{1, 254}, {0, 11}}},
      // 16384 / 9 rounds to 1820, nine of which would take white to 254: the weights
      // are rounded up, and the 3 x 3 box gives the truncated mean too.
      {"factor 3 keeps a flat colour's level", 3, 1, 1,
       {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}},
       {{255}}},
      {"factor 3 gives the truncated mean of each 3x3 block", 3, 2, 1,
       {{9, 9, 9, 0, 0, 0}, {9, 9, 9, 0, 0, 0}, {9, 9, 8, 0, 0, 8}},
       {{8, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OUTFILT* of = outfilt_open(file("box").c_str(), c.width, c.height, c.factor);
    ASSERT_NE(of, nullptr);
    EXPECT_EQ(run(of, c.input), c.want);
  }
}

TEST_F(OutfiltTest, TheStandardKernelSpreadsAnImpulseByItsNormalisedWeights) {
  // Factor 1: g3 normalised to 16384 gives corner 1208, edge 1772, centre 4465, so an
  // impulse of 255 becomes 18, 27 and 69 (255 w >> 14). The input window is the image
  // widened by one pixel on every side.
  struct Case {
    const char* what;
    int ix, iy;  // impulse in input-window coordinates
    Plane want;
  } cases[] = {
      {"centre", 2, 2, {{18, 27, 18}, {27, 69, 27}, {18, 27, 18}}},
      {"top-left corner", 1, 1, {{69, 27, 0}, {27, 18, 0}, {0, 0, 0}}},
      {"outside the image, left of row 2", 0, 3, {{0, 0, 0}, {18, 0, 0}, {27, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OUTFILT* of = outfilt_open(file("g3").c_str(), 3, 3, 1);
    ASSERT_NE(of, nullptr);
    ASSERT_EQ(outfilt_standard_filter(of), 0);
    int x0, y0, x1, y1;
    outfilt_inq_in_win(of, &x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, -1);
    EXPECT_EQ(y0, -1);
    EXPECT_EQ(x1, 3);
    EXPECT_EQ(y1, 3);
    Plane input(5, std::vector<int>(5, 0));
    input[c.iy][c.ix] = 255;
    EXPECT_EQ(run(of, input), c.want);
  }
}

TEST_F(OutfiltTest, ACallersKernelIsSplitIntoSamplePhases) {
  // Factor 2, kernel {1 3 / 0 0}: the top-left sample of a block weighs 4096, the
  // top-right one 12288, the bottom row nothing.
  const int32_t kernel[4] = {1, 3, 0, 0};
  OUTFILT* of = outfilt_open(file("phase").c_str(), 2, 2, 2);
  ASSERT_NE(of, nullptr);
  ASSERT_EQ(outfilt_filter(of, 2, 2, kernel), 0);
  Plane input = {{100, 200, 4, 8}, {255, 255, 255, 255}, {0, 40, 9, 1}, {7, 7, 7, 7}};
  // (4096 a + 12288 b) >> 14 = (a + 3 b) / 4, truncated.
  EXPECT_EQ(run(of, input), (Plane{{175, 7}, {30, 3}}));
}

// The filter written out from its definition, output pixel by output pixel: tap (j, k)
// of a width x height kernel lies dk = k - (width - n) / 2 samples across and
// dj = j - (height - n) / 2 rows down; with col = floor(dk / n) and row = floor(dj / n)
// it takes phase (dj - row n, dk - col n) of the sample block that lies col blocks left
// and row blocks up of the output pixel, shifted by the filter's right and lower reach.
Plane filter_by_definition(const Plane& input, int n, int kw, int kh, const int32_t* kernel,
                           int out_w, int out_h) {
  auto floor_div = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  int64_t sum = 0;
  for (int i = 0; i < kw * kh; ++i) sum += kernel[i];
  struct Tap {
    int32_t w;
    int col, row, pc, pr;
  };
  std::vector<Tap> taps;
  int right = 0, down = 0;
  for (int j = 0; j < kh; ++j)
    for (int k = 0; k < kw; ++k) {
      const int32_t w = kernel[j * kw + k];
      if (!w) continue;
      const int dk = k - (kw - n) / 2, dj = j - (kh - n) / 2;
      const int col = floor_div(dk, n), row = floor_div(dj, n);
      taps.push_back({(int32_t)((double)w * FILTER_ONE / (double)sum + 0.5), col, row,
                      dk - col * n, dj - row * n});
      right = std::max(right, col);
      down = std::max(down, row);
    }
  // Rounded weights of a kernel without negative ones that sum below 16384 are rounded up
  // instead, unless they would then pass 16384 by 64 or more.
  int64_t rounded = 0, raised = 0;
  bool negative = false;
  std::vector<int32_t> up;
  for (int i = 0; i < kw * kh; ++i) {
    if (!kernel[i]) continue;
    negative = negative || kernel[i] < 0;
    up.push_back((int32_t)std::ceil((double)kernel[i] * FILTER_ONE / (double)sum));
    rounded += taps[up.size() - 1].w;
    raised += up.back();
  }
  if (!negative && rounded < FILTER_ONE && raised - FILTER_ONE < 64)
    for (size_t i = 0; i < taps.size(); ++i) taps[i].w = up[i];
  Plane out(out_h, std::vector<int>(out_w, 0));
  for (int y = 0; y < out_h; ++y)
    for (int x = 0; x < out_w; ++x) {
      int32_t acc = 0;
      for (const Tap& t : taps) {
        const int sy = (y + down - t.row) * n + t.pr, sx = (x + right - t.col) * n + t.pc;
        if (sy >= 0 && sy < (int)input.size() && sx >= 0 && sx < (int)input[sy].size())
          acc += input[sy][sx] * t.w;
      }
      out[y][x] = std::clamp(acc >> 14, 0, 255);
    }
  return out;
}

TEST_F(OutfiltTest, EveryKernelAndFactorFiltersAsDefined) {
  // Noise through box, standard and lopsided kernels (one with a negative tap, sides
  // that are no multiple of the factor), the whole image and a window of it.
  const int32_t lopsided[20] = {1, 0, 2, 0, 0,  0, 3, 9, 1, 0,
                                0, 1, 12, 4, -2, 0, 0, 2, 0, 5};
  // Weights constant over each block of a row (as in a box): the samples of a block row
  // are summed before they are weighted, which must give the same totals.
  const int32_t blockwise2[12] = {1, 1, 3, 3, 2, 2,  //
                                  2, 2, 5, 5, 1, 1};
  const int32_t blockwise3[18] = {4, 4, 4, 1, 1, 1, 6, 6, 6,  //
                                  0, 0, 0, 7, 7, 7, 2, 2, 2};
  // One row of three equal taps at factor 2: the first column phase of the block's first
  // row has two targets, the second (the last list of the kernel) one.
  const int32_t uneven[3] = {1, 1, 1};
  struct Case {
    const char* what;
    int factor, width, height;
    int kernel;  // 0 box, 1 standard, 2 lopsided 5 x 4, 3 blockwise 6 x 2, 4 blockwise 9 x 2,
                 // 5 uneven 3 x 1
    int wx0, wy0, wx1, wy1;  // window; wx1 < 0: the whole image
  } cases[] = {
      {"box, factor 1", 1, 7, 3, 0, 0, 0, -1, -1},
      {"box, factor 2", 2, 7, 3, 0, 0, 0, -1, -1},
      {"box, factor 3", 3, 5, 4, 0, 0, 0, -1, -1},
      {"box, factor 4", 4, 3, 2, 0, 0, 0, -1, -1},
      {"standard, factor 1", 1, 7, 3, 1, 0, 0, -1, -1},
      {"standard, factor 2", 2, 6, 4, 1, 0, 0, -1, -1},
      {"standard, factor 3", 3, 5, 4, 1, 0, 0, -1, -1},
      {"standard, factor 4", 4, 4, 3, 1, 0, 0, -1, -1},
      {"lopsided, factor 1", 1, 6, 5, 2, 0, 0, -1, -1},
      {"lopsided, factor 2", 2, 6, 5, 2, 0, 0, -1, -1},
      {"lopsided, factor 3", 3, 4, 3, 2, 0, 0, -1, -1},
      {"standard, factor 2, a window", 2, 6, 4, 1, 1, 1, 4, 2},
      {"lopsided, factor 3, one pixel", 3, 4, 3, 2, 2, 1, 2, 1},
      {"blockwise, factor 2", 2, 5, 4, 3, 0, 0, -1, -1},
      {"blockwise, factor 3", 3, 4, 3, 4, 0, 0, -1, -1},
      {"blockwise, factor 3, a window", 3, 5, 4, 4, 1, 1, 3, 2},
      {"phases of a row with lists of other lengths, factor 2", 2, 5, 3, 5, 0, 0, -1, -1},
  };
  uint32_t seed = 12345;
  auto noise = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (int)((seed >> 16) & 0xFF);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OUTFILT* of = outfilt_open(file("k").c_str(), c.width, c.height, c.factor);
    ASSERT_NE(of, nullptr);
    const int n = c.factor;
    std::vector<int32_t> box((size_t)n * n, 1);
    const int32_t* kernels[] = {box.data(), filter_standard_kernel(n), lopsided, blockwise2,
                                blockwise3, uneven};
    const int widths[] = {n, 3 * n, 5, 6, 9, 3}, heights[] = {n, 3 * n, 4, 2, 2, 1};
    const int32_t* kernel = kernels[c.kernel];
    const int kw = widths[c.kernel], kh = heights[c.kernel];
    if (c.kernel == 1) {
      ASSERT_EQ(outfilt_standard_filter(of), 0);
    } else if (c.kernel >= 2) {
      ASSERT_EQ(outfilt_filter(of, kw, kh, kernel), 0);
    }
    const bool whole = c.wx1 < 0;
    const int wx0 = whole ? 0 : c.wx0, wy0 = whole ? 0 : c.wy0;
    const int wx1 = whole ? c.width - 1 : c.wx1, wy1 = whole ? c.height - 1 : c.wy1;
    ASSERT_EQ(outfilt_set_win(of, wx0, wy0, wx1, wy1), 0);
    int x0, y0, x1, y1;
    outfilt_inq_in_win(of, &x0, &y0, &x1, &y1);
    Plane input(y1 - y0 + 1, std::vector<int>(x1 - x0 + 1));
    for (auto& row : input)
      for (int& v : row) v = noise();
    const Plane want =
        filter_by_definition(input, n, kw, kh, kernel, wx1 - wx0 + 1, wy1 - wy0 + 1);
    const Plane got = run(of, input);
    ASSERT_EQ((int)got.size(), c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const bool in = x >= wx0 && x <= wx1 && y >= wy0 && y <= wy1;
        EXPECT_EQ(got[y][x], in ? want[y - wy0][x - wx0] : 0) << "pixel " << x << "," << y;
      }
  }
}

TEST_F(OutfiltTest, CompiledKernelsGroupEqualWeights) {
  int32_t* k = filter_compile(1, 3, 3, filter_standard_kernel(1));
  ASSERT_NE(k, nullptr);
  const std::vector<int32_t> want = {
      1,                                             // index: phase 0 at word 1
      3,                                             // groups
      1208, 4, -1, -1, 1, -1, -1, 1, 1, 1,           // corners
      1772, 4, 0, -1, -1, 0, 1, 0, 0, 1,             // edges
      4465, 1, 0, 0};                                // centre
  EXPECT_EQ(std::vector<int32_t>(k, k + want.size()), want);
  ASSERT_EQ(filter_convert(k, 1, 1, 10), 0);
  EXPECT_EQ(k[4], -11) << "column -1, row -1 with rows of 10";
  EXPECT_EQ(k[5], 0);
  std::free(k);

  // Every standard kernel is symmetric and reaches one output pixel each way.
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    const int side = 3 * n;
    const int32_t* s = filter_standard_kernel(n);
    for (int i = 0; i < side; ++i)
      for (int j = 0; j < side; ++j) {
        EXPECT_EQ(s[i * side + j], s[j * side + i]);
        EXPECT_EQ(s[i * side + j], s[(side - 1 - i) * side + j]);
      }
    int32_t* c = filter_compile(n, side, side, s);
    ASSERT_NE(c, nullptr);
    int left, right, up, down;
    filter_analyse(c, n * n, &left, &right, &up, &down);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(right, 1);
    EXPECT_EQ(up, 1);
    EXPECT_EQ(down, 1);
    std::free(c);
  }
  EXPECT_EQ(filter_standard_kernel(3)[4 * 9 + 4], 2145);
  EXPECT_EQ(filter_standard_kernel(3)[0 * 9 + 8], 375);
  EXPECT_EQ(filter_standard_kernel(4)[6 * 12 + 6], 1028);
  EXPECT_EQ(filter_standard_kernel(5), nullptr);

  // Box filter: factor 2, 2x2 ones: one weight of 4096 per phase, no offset.
  int32_t* box = init_box_filter(2, 2, 2);
  ASSERT_NE(box, nullptr);
  for (int p = 0; p < 4; ++p) {
    const int32_t* list = box + box[p];
    EXPECT_EQ(list[0], 1);
    EXPECT_EQ(list[1], 4096);
    EXPECT_EQ(list[2], 1);
  }
  std::free(box);
}

TEST_F(OutfiltTest, UnusableKernelsAreRefused) {
  const int32_t zero[4] = {1, -1, 0, 0};
  const int32_t huge[2] = {1000000, -999999};
  EXPECT_EQ(filter_compile(1, 2, 2, zero), nullptr);
  EXPECT_STREQ(outfilt_err_msg, "Bad image size, factor or filter.");
  EXPECT_EQ(filter_compile(1, 2, 1, huge), nullptr) << "weights that overflow the sums";
  EXPECT_EQ(filter_compile(0, 1, 1, zero), nullptr);
  EXPECT_EQ(filter_compile(1, 0, 1, zero), nullptr);
}

TEST_F(OutfiltTest, OutsideTheWindowEverythingIsBackground) {
  OUTFILT* of = outfilt_open(file("win").c_str(), 4, 3, 2);
  ASSERT_NE(of, nullptr);
  outfilt_set_bg(of, 10, 20, 30);
  EXPECT_EQ(outfilt_set_win(of, 1, 1, 4, 2), 1) << "past the right edge";
  EXPECT_EQ(outfilt_set_win(of, 2, 1, 1, 2), 1) << "empty";
  ASSERT_EQ(outfilt_set_win(of, 1, 1, 2, 1), 0);
  int x0, y0, x1, y1;
  outfilt_inq_in_win(of, &x0, &y0, &x1, &y1);
  EXPECT_EQ((std::vector<int>{x0, y0, x1, y1}), (std::vector<int>{2, 2, 5, 3}));
  EXPECT_EQ(outfilt_set_win(of, 0, 0, 3, 2), 1) << "too late once initialised";
  Plane input = {{40, 40, 80, 80}, {40, 40, 80, 80}};
  std::string name = outfilt_name(of);
  for (const auto& row : input) {
    std::vector<uint8_t> line(row.begin(), row.end());
    ASSERT_EQ(outfilt_put_line(of, nullptr, line.data(), line.data(), line.data()), 0);
  }
  outfilt_close(of);
  Image im = read_image(name);
  GFILE* f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  for (int c = 0; c < 3; ++c) {
    int32_t v = -1;
    EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_APP_VALUE1 + c, &v), 0);
    EXPECT_EQ(v, 10 * (c + 1)) << "background in header field " << RQX_HDR_APP_VALUE1 + c;
  }
  rqx_close(f);
  EXPECT_EQ(im.r, (Plane{{10, 10, 10, 10}, {10, 40, 80, 10}, {10, 10, 10, 10}}));
  EXPECT_EQ(im.g, (Plane{{20, 20, 20, 20}, {20, 40, 80, 20}, {20, 20, 20, 20}}));
  EXPECT_EQ(im.b, (Plane{{30, 30, 30, 30}, {30, 40, 80, 30}, {30, 30, 30, 30}}));
}

TEST_F(OutfiltTest, ShortAndLongInputStillGiveTheWholeImage) {
  OUTFILT* of = outfilt_open(file("short").c_str(), 2, 3, 1);
  ASSERT_NE(of, nullptr);
  outfilt_set_bg(of, 5, 5, 5);
  std::string name = outfilt_name(of);
  const uint8_t line[2] = {200, 100};
  ASSERT_EQ(outfilt_put_line(of, nullptr, line, line, line), 0);
  outfilt_close(of);  // two rows never arrived
  EXPECT_EQ(read_image(name).r, (Plane{{200, 100}, {5, 5}, {5, 5}}));

  of = outfilt_open(file("long").c_str(), 2, 1, 1);
  ASSERT_NE(of, nullptr);
  name = outfilt_name(of);
  ASSERT_EQ(outfilt_put_line(of, nullptr, line, line, line), 0);
  EXPECT_EQ(outfilt_put_line(of, nullptr, line, line, line), 1) << "past the last row";
  outfilt_close(of);
  EXPECT_EQ(read_image(name).r, (Plane{{200, 100}}));
}

TEST_F(OutfiltTest, OutputTypesSetTheHeader) {
  struct Case {
    const char* key;
    const char* ext;
    int standard, data_type, compression;  // compression -1: not checked
  } cases[] = {
      {"rgb,uncompressed", "rgb", 0, 28, -1},
      {"rgb,compressed", "rgb", 0, 27, -1},
      {"tiff,uncompressed", "tif", 1, 28, 1},
      {"tiff,compressed", "tif", 1, 27, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    set_default_file_specs(c.key);
    OUTFILT* of = outfilt_open(file("typed").c_str(), 2, 2, 1);
    ASSERT_NE(of, nullptr);
    EXPECT_EQ(std::string(outfilt_name(of)), file("typed.") + c.ext);
    int32_t v = -1;
    GFILE* f = outfilt_return_gfile(of);
    EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_STANDARD, &v), 0);
    EXPECT_EQ(v, c.standard);
    std::string name = outfilt_name(of);
    Plane input(2, std::vector<int>{1, 2});
    Plane out = run(of, input);
    EXPECT_EQ(out, input);
    f = rqx_open_r(name.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_DATA_TYPE, &v), 0);
    EXPECT_EQ(v, c.data_type);
    if (c.compression >= 0) {
      EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_COMPRESSION, &v), 0);
      EXPECT_EQ(v, c.compression);
    }
    rqx_close(f);
    // An independent reader agrees on the TIFF files.
    if (c.standard == 1) {
      std::string tiffinfo = on_path("tiffinfo");
      if (tiffinfo.empty()) {
        std::printf("tiffinfo not on PATH: independent check skipped\n");
        continue;
      }
      std::string info = run_tool(tiffinfo + " '" + name + "' 2>&1");
      EXPECT_NE(info.find("Image Width: 2 Image Length: 2"), std::string::npos) << info;
      EXPECT_NE(info.find(c.compression == 5 ? "Compression Scheme: LZW" : "Compression Scheme: None"),
                std::string::npos)
          << info;
    }
  }
}

// A type the raster library has no writer for would come out in another format under
// the name asked for: it is refused like gif and pcx.
TEST_F(OutfiltTest, TypesWithoutAWriterAreRefusedWithoutCreatingAFile) {
  RQX_all_register();
  for (const char* key : {"tga,compressed", "bmp,uncompressed", "tiff,compressed", "rgb,compressed"}) {
    SCOPED_TRACE(key);
    set_default_file_specs(key);
    const OutputSpec spec = output_spec();
    const std::string name = file(std::string("typed.") + spec.default_ext);
    OUTFILT* of = outfilt_open(file("typed").c_str(), 2, 2, 1);
    if (RQX_writer_of(spec.rgbtype)) {
      ASSERT_NE(of, nullptr);
      outfilt_close(of);
      GFILE* f = rqx_open_r(name.c_str());
      ASSERT_NE(f, nullptr);
      int32_t standard = -1;
      rqx_get_hdr_data(f, RQX_HDR_STANDARD, &standard);
      EXPECT_EQ(standard, spec.rgbtype);
      rqx_close(f);
    } else {
      EXPECT_EQ(of, nullptr);
      EXPECT_STREQ(outfilt_err_msg, "Dont know how to write : ");
      EXPECT_EQ(std::string(outfilt_err_msg_ext), spec.default_ext);
      EXPECT_FALSE(std::filesystem::exists(name));
    }
  }
}

TEST_F(OutfiltTest, GifAndPcxAreRefusedWithoutCreatingAFile) {
  for (const char* key : {"gif,compressed", "pcx,uncompressed"}) {
    SCOPED_TRACE(key);
    set_default_file_specs(key);
    EXPECT_EQ(outfilt_open(file("refused").c_str(), 2, 2, 1), nullptr);
    EXPECT_STREQ(outfilt_err_msg, "Dont know how to write : ");
    const std::string ext = output_spec().default_ext;
    EXPECT_EQ(std::string(outfilt_err_msg_ext), ext);
    EXPECT_FALSE(std::filesystem::exists(file("refused." + ext)));
  }
  // The error report is cleared by the next open.
  set_default_file_specs("rgb,compressed");
  OUTFILT* of = outfilt_open(file("fine").c_str(), 1, 1, 1);
  ASSERT_NE(of, nullptr);
  EXPECT_STREQ(outfilt_err_msg, "");
  outfilt_close(of);
}

TEST_F(OutfiltTest, UnusableSizesAndUncreatableFilesGiveNone) {
  struct Case {
    int width, height, factor;
  } cases[] = {{0, 1, 1}, {1, 0, 1}, {65536, 1, 1}, {1, 1, 0}, {1, 1, 17}};
  for (const Case& c : cases) {
    EXPECT_EQ(outfilt_open(file("bad").c_str(), c.width, c.height, c.factor), nullptr);
    EXPECT_STREQ(outfilt_err_msg, "Bad image size, factor or filter.");
  }
  EXPECT_EQ(outfilt_open(file("no/such/dir/x").c_str(), 2, 2, 1), nullptr);
}

// A file whose rows do not reach the disk (the disk full) is not reported written, with
// rows written from the input and background rows alike.
TEST_F(OutfiltTest, AFailedWriteIsNotReportedWritten) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::filesystem::create_symlink("/dev/full", file("full.rgb"));
  const std::vector<uint8_t> px(600, 9);
  for (int rows_given : {0, 1, 100}) {
    SCOPED_TRACE(rows_given);
    OUTFILT* of = outfilt_open(file("full.rgb").c_str(), 600, 100, 1);
    ASSERT_NE(of, nullptr);
    for (int y = 0; y < rows_given; ++y)
      outfilt_put_line(of, nullptr, px.data(), px.data(), px.data());
    EXPECT_EQ(outfilt_close(of), 0);
  }
}

// A file that outgrows the room there is (here a limit on the file size) is reported
// unwritten, and the image it was to replace stays as it was.
TEST_F(OutfiltTest, AnImageCutShortLeavesTheOneItWasToReplace) {
  const std::string name = file("kept.rgb");
  OUTFILT* of = outfilt_open(name.c_str(), 4, 2, 1);
  ASSERT_NE(of, nullptr);
  EXPECT_EQ(outfilt_close(of), 1);
  const Image before = read_image(name);
  ASSERT_EQ(before.r.size(), 2u);

  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  of = outfilt_open(name.c_str(), 600, 200, 1);
  int written = -1;
  if (of) {
    std::vector<uint8_t> px(600);
    uint32_t seed = 1;
    for (int y = 0; y < 200; ++y) {
      for (uint8_t& p : px) p = (uint8_t)((seed = seed * 1103515245u + 12345u) >> 16);
      outfilt_put_line(of, nullptr, px.data(), px.data(), px.data());
    }
    written = outfilt_close(of);
  }
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(written, 0);
  const Image after = read_image(name);
  EXPECT_EQ(after.r, before.r);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(OutfiltTest, TheDumpWritesOneWordPerWrittenRow) {
  OUTFILT* of = outfilt_open(file("d").c_str(), 1, 3, 1);
  ASSERT_NE(of, nullptr);
  const uint8_t px[1] = {1};
  ASSERT_EQ(outfilt_put_line(of, nullptr, px, px, px), 0);
  ASSERT_EQ(outfilt_put_line(of, nullptr, px, px, px), 0);
  const int32_t data[3] = {0x01020304, -1, 7};
  of_dump(of, file("dump").c_str(), 4, data);
  std::ifstream in(file("dump.4"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, std::string("\x04\x03\x02\x01\xff\xff\xff\xff", 8));
  of_dump(of, file("no/dir/dump").c_str(), 1, data);
  ASSERT_FALSE(said().empty());
  EXPECT_NE(said().back().find(file("no/dir/dump.1") + ": "), std::string::npos);
  outfilt_close(of);
}

}  // namespace
