// The shape mask against a model of its documented scan conversion (shape_mask_model.py):
// blocks, polygons, nested polygons and ellipses, and the edge cases of rows, columns,
// rings and tiny ellipses; the bounding box's truncation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "retoucher/retoucher.h"
#include "retoucher/shapes.h"

namespace {

// Cases as the model reads them; the test builds the same shapes.
const char* const kMaskCases = R"(case block 20 16 0 0 0
poly 2.3 5.7 8.9 5.7 8.9 10.2 2.3 10.2 2.3 5.7
end
case block_one_row 20 16 0 0 0
poly 2 5.2 8 5.2 8 5.9 2 5.9 2 5.2
end
case triangle 24 20 0 0 0
poly 3 2 20.5 7.25 6.75 18.9 3 2
end
case nested 30 30 0 0 0
poly 2 2 27 2 27 27 2 27 2 2
poly 9 9 20 9 20 20 9 20 9 9
end
case nested_offset 32 16 10 4 0
poly 11 5 35 5 35 18 11 18 11 5
poly 15 8 25 8 25 14 15 14 15 8
end
case bottom_up 16 12 0 0 1
poly 1 1 12 3 5 10 1 1
end
case past_both_sides 10 8 0 0 0
poly -6 1 15 2 16 7 -4 6 -6 1
end
case concave 24 24 0 0 0
poly 2 2 21 2 21 21 12 8 2 21 2 2
end
case one_point 8 8 0 0 0
poly 3 3 3 3
end
case ellipse 40 30 0 0 0
ellipse 19.5 14.5 15 9 0.4
end
case circle_past_right 20 20 0 0 0
ellipse 17 10 7 7 0
end
case ring 40 40 0 0 0
ellipse 20 20 8 8 0
ellipse 20 20 12 12 0
end
case tiny 8 8 0 0 0
ellipse 4 4 0.4 0.3 0
end
)";

// One case of the table: the mask size, the offsets and the row order. The shapes stay as raw text
// lines in table order, because editor_mask parses the numbers itself when it adds them.
struct MaskCase {
  std::string name;
  int w = 0, h = 0, xoff = 0, yoff = 0;
  bool bottom_up = false;
  std::vector<std::string> shapes;
};

// Reads the table word by word: a "case" line starts a new entry, and a "poly" or "ellipse" line
// is attached to the last entry, so a case line has to come before its shapes. Other lines, such
// as "end", are skipped.
std::vector<MaskCase> parse_cases() {
  std::vector<MaskCase> out;
  std::istringstream in(kMaskCases);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string word;
    f >> word;
    if (word == "case") {
      MaskCase c;
      int bu = 0;
      f >> c.name >> c.w >> c.h >> c.xoff >> c.yoff >> bu;
      c.bottom_up = bu != 0;
      out.push_back(c);
    } else if (word == "poly" || word == "ellipse") {
      out.back().shapes.push_back(line);
    }
  }
  return out;
}

// Feeds the same table text to the Python model through a scratch file on its standard input and
// returns what it prints, so both sides work from identical numbers. Needs /usr/bin/python3 and
// popen.
std::string shapes_run_model() {
  const std::string path = ::testing::TempDir() + "shape_cases.txt";
  FILE* f = std::fopen(path.c_str(), "w");
  std::fputs(kMaskCases, f);
  std::fclose(f);
  const std::string cmd = "/usr/bin/python3 " + std::string(RETOUCHER_TEST_DIR) + "/shape_mask_model.py < " + path;
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // pclose gives the script's exit status, so a model that fails is reported here and not only as
  // differing masks.
  EXPECT_EQ(pclose(p), 0);
  return out;
}

// The editor's mask of a case in the model's output form.
std::string editor_mask(const MaskCase& c) {
  // The polygons live in the shared shape tools, so any left by an earlier case would be drawn
  // into this mask.
  shape_free();
  int edges = 0;
  for (const std::string& s : c.shapes) {
    std::istringstream f(s);
    std::string kind;
    f >> kind;
    if (kind == "poly") {
      std::vector<ShapePoint> pts;
      float x, y;
      while (f >> x >> y) pts.push_back({x, y});
      shape_add_polygon(pts);
      // Counts points, including the closing one written in the table: the triangle passes 4.
      edges += int(pts.size());
    } else {
      double cx, cy, a, b, angle;
      f >> cx >> cy >> a >> b >> angle;
      edges += shape_add_ellipse(cx, cy, a, b, angle);
    }
  }
  // One bit per pixel, rounded up to whole bytes: a width of 20 takes 3 bytes a row.
  const size_t row = size_t(c.w + 7) / 8;
  std::vector<uint8_t> mask(row * size_t(c.h), 0);
  // The count returned can differ from the one passed in: one_point passes 2 and gets 0 back. It
  // goes into the header line, so the comparison with the model covers it too.
  const int used = shape_build_mask(mask.data(), c.w, c.h, c.xoff, c.yoff, edges, c.bottom_up);
  std::string out = "case " + c.name + " edges " + std::to_string(used) + "\n";
  for (int y = 0; y < c.h; ++y) {
    for (int x = 0; x < c.w; ++x) out += mask_bit(&mask[size_t(y) * row], x) ? '1' : '0';
    out += '\n';
  }
  shape_free();
  return out;
}

// Cuts one case out of the model's output, from its header to the next one. The space after the
// name keeps "block" from matching "block_one_row". An unknown name gives an empty string, which
// never equals an editor mask.
std::string mask_rows(const std::string& all, const std::string& name) {
  const size_t at = all.find("case " + name + " ");
  if (at == std::string::npos) return "";
  const size_t end = all.find("case ", at + 1);
  return all.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST(ShapeMask, EqualsTheScanConversionModel) {
  reset_retoucher();
  const std::string model = shapes_run_model();
  ASSERT_FALSE(model.empty());
  for (const MaskCase& c : parse_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(editor_mask(c), mask_rows(model, c.name));
  }
}

TEST(ShapeMask, DocumentedEdgeCases) {
  reset_retoucher();
  const auto cases = parse_cases();
  // Builds the mask anew on each call; editor_mask frees the shapes afterwards, which the
  // empty-polygons check below relies on.
  auto find = [&](const std::string& n) {
    for (const auto& c : cases)
      if (c.name == n) return editor_mask(c);
    return std::string();
  };
  // Corners truncating to rows 5 and 10: rows 5 to 9 set, columns 2 to 8.
  const std::string block = find("block");
  std::istringstream rows(block);
  std::string line;
  std::getline(rows, line);
  for (int y = 0; std::getline(rows, line); ++y)
    EXPECT_EQ(line, (y >= 5 && y <= 9) ? "00111111100000000000" : "00000000000000000000") << y;
  // One row high, and a one-point polygon: no rows at all.
  EXPECT_EQ(find("block_one_row").find('1', find("block_one_row").find('\n')), std::string::npos);
  EXPECT_EQ(find("one_point").substr(0, find("one_point").find('\n')), "case one_point edges 0");
  // Past both sides: the first and the last column set, nothing beyond.
  EXPECT_NE(find("past_both_sides").find("1111111111"), std::string::npos);
  // Semi-axes below half a pixel make no polygon.
  EXPECT_EQ(shape_add_ellipse(4, 4, 0.4, 0.3, 0), 0);
  EXPECT_TRUE(shape_tools().polygons.empty());
  EXPECT_EQ(ellipse_segments(0.5), 4);
  EXPECT_EQ(ellipse_segments(10) % 4, 0);
}

TEST(ShapeMask, OutlineWithWeightIsARing) {
  reset_retoucher();
  ShapeTools& s = shape_tools();
  s.graphics.filled = false;
  s.graphics.line_weight = 4;
  const int n = shape_set_ellipse(20, 20, 10, 10, 0);
  ASSERT_EQ(s.polygons.size(), 2u);
  // The count covers both ellipses, since the mask is built from all their edges together.
  EXPECT_EQ(n, ellipse_segments(8) + ellipse_segments(12));
  // The outer ellipse leads; semi-axes a + 2 and a - 2.
  EXPECT_NEAR(s.polygons[0][0].x - 20, 12, 1e-4);
  EXPECT_NEAR(s.polygons[1][0].x - 20, 8, 1e-4);
  // 40 pixels take 5 bytes a row, so row 20 starts at byte 20 * 5.
  std::vector<uint8_t> mask(5 * 40, 0);
  shape_build_mask(mask.data(), 40, 40, 0, 0, n, false);
  EXPECT_FALSE(mask_bit(&mask[20 * 5], 20));  // the hole
  EXPECT_TRUE(mask_bit(&mask[20 * 5], 30));   // the ring at a
  EXPECT_FALSE(mask_bit(&mask[20 * 5], 34));  // past a + 2
  // Once filled, the weight of 4 no longer splits the shape: one ellipse at the given semi-axes of
  // 10 remains.
  s.graphics.filled = true;
  shape_free();
  EXPECT_EQ(shape_set_ellipse(20, 20, 10, 10, 0), ellipse_segments(10));
  EXPECT_EQ(s.polygons.size(), 1u);
  shape_free();
}

TEST(ShapeBox, TruncatesTowardZeroOverEveryPolygon) {
  reset_retoucher();
  shape_add_polygon({{2.9f, 3.9f}, {10.99f, 3.9f}, {10.99f, 7.5f}});
  shape_add_polygon({{0.5f, 12.7f}, {4.f, 5.f}});
  // The box starts at the first point truncated, 2.9, 3.9 to 2, 3. The second polygon then pulls
  // x0 to 0 (from 0.5) and y1 to 12 (from 12.7), while x1 is 10 from 10.99; rounding to nearest
  // would give 13 and 11.
  int32_t x0 = 2, y0 = 3, x1 = 2, y1 = 3;
  shape_bounding_box(&x0, &y0, &x1, &y1);
  EXPECT_EQ(x0, 0);
  EXPECT_EQ(y0, 3);
  EXPECT_EQ(x1, 10);
  EXPECT_EQ(y1, 12);
  shape_free();
}

}  // namespace
