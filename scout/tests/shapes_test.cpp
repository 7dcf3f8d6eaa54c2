// Complex shapes and text: the face normal and pattern plane a complex shape keeps from
// its points and arc records, boundaries whose last arc record is cut short, the boxes of
// arcs and geometry buffers, the stroke font's programs and widths, text boxes, location
// and the strokes a text draws in a wireframe view.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "scout/arc_geometry.h"
#include "scout/classes.h"
#include "scout/stroke_font.h"
#include "scout/tests/scout_fixture.h"
#include "scout/view_record.h"
#include "scout/zb/zb.h"
#include "util/vec3.h"

namespace {

constexpr float kShapesPi = 3.14159265358979f;

void shapes_collect(display_object* node, std::vector<display_object*>* out) {
  for (display_object* o = node->next; o; o = o->next) out->push_back(o);
  for (display_object* c : node_of(node)->children)
    if (c) shapes_collect(c, out);
}

std::vector<display_object*> shapes_objects() {
  std::vector<display_object*> out;
  shapes_collect(display_tree().display_root, &out);
  return out;
}

// A geometry buffer built entry by entry.
struct ShapesBoundary {
  std::vector<std::array<real, 3>> points;
  std::string codes;
  void point(float x, float y, float z) { add('p', x, y, z); }
  void arc(const float c[3], const float u[3], const float v[3], float ru, float rv, float start,
           float sweep) {
    add('o', c[0], c[1], c[2]);
    add('u', u[0], u[1], u[2]);
    add('u', v[0], v[1], v[2]);
    add('s', ru, rv, 0);
    add('a', start, sweep, std::fabs(sweep) * ru);
  }
  void add(char code, float x, float y, float z) {
    points.push_back({x, y, z});
    codes.push_back(code);
  }
  PWRF_GEOMBUF buffer() {
    PWRF_GEOMBUF b{};
    b.count = b.capacity = int(points.size());
    b.points = reinterpret_cast<pwrf_point*>(points.data());
    b.codes = codes.data();
    return b;
  }
};

PWRF_CPLXHEAD shapes_header(int level = 2) {
  PWRF_CPLXHEAD h{};
  h.level = level;
  h.color = 3;
  h.rgb = 0x336699;
  return h;
}

void expect_vec(const float* got, std::array<float, 3> want, const std::string& what,
                float tol = 1e-5f) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[size_t(k)], tol) << what << " [" << k << "]";
}

TEST(ComplexShapes, NormalAndPatternPlane) {
  const float c[3] = {5, 5, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  struct Case {
    const char* name;
    ShapesBoundary b;
    std::array<float, 3> normal, u, w;
    float u_base, w_base;
  };
  Case line{"collinear points", {}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0, 0};
  for (int i = 0; i < 3; ++i) line.b.point(float(i), 0, 0);
  Case ccw{"counter-clockwise square", {}, {0, 0, 1}, {0.5f, 0, 0}, {0, 0.5f, 0}, 0, 0};
  ccw.b.point(0, 0, 0), ccw.b.point(2, 0, 0), ccw.b.point(2, 2, 0), ccw.b.point(0, 2, 0);
  Case cw{"clockwise square", {}, {0, 0, -1}, {0, 0.5f, 0}, {0.5f, 0, 0}, 0, 0};
  cw.b.point(0, 0, 0), cw.b.point(0, 2, 0), cw.b.point(2, 2, 0), cw.b.point(2, 0, 0);
  // U and W are the scaled axes (2, 0, 0) and (0, 1, 0) over the extents -2..2 of the
  // larger radius about the centre.
  Case circle{"one full-circle arc", {}, {0, 0, 1}, {0.5f, 0, 0}, {0, 0.25f, 0}, -0.5f, -0.5f};
  circle.b.arc(c, x, y, 2, 1, 0, 2 * kShapesPi);
  Case cases[] = {line, ccw, cw, circle};
  for (Case& k : cases) {
    TestTree tree(-10, 20);
    PWRF_CPLXHEAD h = shapes_header();
    PWRF_GEOMBUF buf = k.b.buffer();
    cshape_build(&h, &buf);
    const std::vector<display_object*> got = shapes_objects();
    ASSERT_EQ(got.size(), 1u) << k.name;
    const cshape_data d = cshape_of(got[0]);
    EXPECT_EQ(d.count, int(k.b.points.size())) << k.name;
    expect_vec(d.normal, k.normal, std::string(k.name) + " normal");
    expect_vec(d.uv_plane, k.u, std::string(k.name) + " u");
    expect_vec(d.uv_plane + 3, k.w, std::string(k.name) + " w");
    EXPECT_NEAR(d.uv_plane[6], k.u_base, 1e-5f) << k.name;
    EXPECT_NEAR(d.uv_plane[7], k.w_base, 1e-5f) << k.name;
    EXPECT_EQ(object_level(got[0]), 2);
    EXPECT_EQ(got[0]->color, 0x336699u);
  }
  // The whole ellipse bounds the circle's shape.
  TestTree tree(-10, 20);
  PWRF_CPLXHEAD h = shapes_header();
  PWRF_GEOMBUF buf = circle.b.buffer();
  cshape_build(&h, &buf);
  ASSERT_EQ(shapes_objects().size(), 1u);
  expect_vec(shapes_objects()[0]->range_min, {3, 4, 0}, "box min");
  expect_vec(shapes_objects()[0]->range_max, {7, 6, 0}, "box max");
}

TEST(ComplexShapes, ArcRecordCutShortEndsTheBoundary) {
  const float c[3] = {1, 3, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  struct Case {
    const char* name;
    int drop;  // entries of the final arc record removed
    int kept;
  } cases[] = {{"whole", 0, 8}, {"one entry short", 1, 3}, {"only its centre", 4, 3}};
  for (const Case& k : cases) {
    ShapesBoundary b;
    b.point(0, 0, 0), b.point(2, 0, 0), b.point(2, 2, 0);
    b.arc(c, x, y, 1, 1, 0, kShapesPi);
    b.points.resize(b.points.size() - size_t(k.drop));
    b.codes.resize(b.codes.size() - size_t(k.drop));
    // The buffer holds exactly its entries, so a read past them is seen by the sanitizer.
    std::vector<pwrf_point> exact(b.points.size());
    std::memcpy(exact.data(), b.points.data(), sizeof(pwrf_point) * exact.size());
    std::vector<char> codes(b.codes.begin(), b.codes.end());
    PWRF_GEOMBUF buf{int(exact.size()), int(exact.size()), exact.data(), codes.data()};
    TestTree tree(-10, 20);
    PWRF_CPLXHEAD h = shapes_header();
    cshape_build(&h, &buf);
    ASSERT_EQ(shapes_objects().size(), 1u) << k.name;
    EXPECT_EQ(cshape_of(shapes_objects()[0]).count, k.kept) << k.name;
    float lo[3], hi[3];
    ASSERT_TRUE(geombuf_box(&buf, lo, hi)) << k.name;
    // The half circle above y = 3 reaches 4; without it the points end at 2.
    EXPECT_NEAR(hi[1], k.drop ? 2.0f : 4.0f, 1e-6f) << k.name;
    EXPECT_NEAR(lo[0], 0.0f, 1e-6f) << k.name;
  }
}

TEST(ArcBoxes, RangesOverTheArc) {
  struct Case {
    const char* name;
    float start, sweep;
    std::array<float, 3> lo, hi;
  } cases[] = {
      {"quarter from 0", 0, kShapesPi / 2, {0, 0, 0}, {1, 1, 0}},
      {"quarter backwards from 0", 0, -kShapesPi / 2, {0, -1, 0}, {1, 0, 0}},
      {"half from a quarter", kShapesPi / 2, kShapesPi, {-1, -1, 0}, {0, 1, 0}},
      {"full turn", 0.3f, 2 * kShapesPi, {-1, -1, 0}, {1, 1, 0}},
      {"nothing swept", kShapesPi / 4, 0, {0.70710677f, 0.70710677f, 0}, {0.70710677f, 0.70710677f, 0}},
  };
  const float c[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  for (const Case& k : cases) {
    float lo[3], hi[3];
    arc_box(c, x, y, 1, 1, k.start, k.sweep, lo, hi);
    expect_vec(lo, k.lo, std::string(k.name) + " lo", 1e-5f);
    expect_vec(hi, k.hi, std::string(k.name) + " hi", 1e-5f);
  }
  float lo = 0, hi = 0;
  cos_range(10, 2, 0, -0.5, 1.0, &lo, &hi);  // through the maximum at 0
  EXPECT_FLOAT_EQ(hi, 12.0f);
  EXPECT_NEAR(lo, 10 + 2 * std::cos(0.5f), 1e-5f);
  EXPECT_NEAR(angle_mod_2pi(-0.5), 2 * 3.141592653589793 - 0.5, 1e-12);
  // An empty buffer and one of codes without places give no box.
  PWRF_GEOMBUF empty{};
  float b0[3], b1[3];
  EXPECT_FALSE(geombuf_box(&empty, b0, b1));
}

// The position of every step of a program, with what it draws.
struct Traced {
  int advance = -1;
  bool ends = false;
  std::vector<std::vector<std::array<int, 2>>> lines;
};

Traced trace(unsigned char code) {
  Traced t;
  const int8_t* p = stroke_program(code);
  int y = 0;
  stroke_step(p[0], &t.advance, &y);
  if (p[0] < 17 || p[0] > 23) t.advance = -1;
  int x = 0;
  y = 0;
  bool down = false;
  for (int i = 1; i < 200; ++i) {
    const int v = p[i];
    if (v == STROKE_END) {
      t.ends = true;
      break;
    }
    if (v == STROKE_PEN_UP) {
      down = false;
    } else if (v == STROKE_PEN_DOWN) {
      down = true;
      t.lines.push_back({{x, y}});
    } else {
      if (v < STROKE_FIRST_STEP || v > STROKE_LAST_STEP) return Traced{};
      int dx = 0, dy = 0;
      stroke_step(v, &dx, &dy);
      x += dx, y += dy;
      if (down) t.lines.back().push_back({x, y});
    }
  }
  return t;
}

TEST(StrokeFont, EveryGlyphStaysInItsCell) {
  for (int code = 0; code < 256; ++code) {
    const Traced t = trace(static_cast<unsigned char>(code));
    ASSERT_TRUE(t.ends) << code;
    const int low = code & 0x7F;
    const bool printable = low > 32 && low < 127;
    // Advances are the steps of widths 2 to 8; the blank ones draw nothing.
    ASSERT_GE(t.advance, printable ? 2 : 5) << code;
    ASSERT_LE(t.advance, printable ? 8 : 5) << code;
    EXPECT_EQ(t.lines.empty(), !printable) << code;
    for (const auto& line : t.lines) {
      EXPECT_GE(line.size(), 2u) << code;
      for (const auto& p : line) {
        // The cell: the advance wide, from two units below the baseline to 8 above.
        EXPECT_GE(p[0], 0) << code;
        EXPECT_LE(p[0], t.advance) << code;
        EXPECT_GE(p[1], -2) << code;
        EXPECT_LE(p[1], STROKE_GRID) << code;
      }
    }
    if (code >= 128) {
      const int8_t* a = stroke_program(static_cast<unsigned char>(code));
      EXPECT_EQ(a, stroke_program(static_cast<unsigned char>(low))) << code;
    }
  }
  // The capital A: up 6, the apex in two diagonal steps, down again, the crossbar at 3.
  const Traced a = trace('A');
  EXPECT_EQ(a.advance, 7);
  using L = std::vector<std::array<int, 2>>;
  ASSERT_EQ(a.lines.size(), 2u);
  EXPECT_EQ(a.lines[0], (L{{1, 0}, {1, 6}, {3, 8}, {4, 8}, {6, 6}, {6, 0}}));
  EXPECT_EQ(a.lines[1], (L{{6, 3}, {1, 3}}));
  const int8_t want_a[] = {22, 16, 2, 7, 31, 16, 35, 14, 1, 5, 2, 28, 0};
  EXPECT_EQ(std::memcmp(stroke_program('A'), want_a, sizeof(want_a)), 0);
  const int8_t want_q[] = {22, 18, 2, 3, 1, 3, 2, 32, 4, 38, 26, 40, 0};
  EXPECT_EQ(std::memcmp(stroke_program('?'), want_q, sizeof(want_q)), 0);
  EXPECT_EQ(trace('0').lines.size(), 2u);
  EXPECT_EQ(trace('a').lines.size(), 2u);
}

TEST(Text, WidthAndBox) {
  struct Case {
    const char* name;
    const char* text;
    float width;  // of the string at character width 8
  } cases[] = {
      {"empty", "", 0},
      {"A", "A", 7},
      {"space and control codes", " \x01\x7f", 15},
      {"a code above 127 as its low bits", "A\xC1", 14},
  };
  for (const Case& c : cases) {
    float w = -1;
    stroke_text_width(c.text, 8, &w);
    EXPECT_FLOAT_EQ(w, c.width) << c.name;
    TestTree tree(-50, 50);
    // Along y, up along z, characters 8 wide and 4 high.
    const real origin[3] = {1, 2, 3}, x[3] = {0, 1, 0}, y[3] = {0, 0, 1};
    text_placement(4, 1, 0x00FF00, 0, origin, x, y, 8, 4, int(std::strlen(c.text)), c.text, 0,
                   nullptr, 0, 0);
    const std::vector<display_object*> got = shapes_objects();
    ASSERT_EQ(got.size(), 1u) << c.name;
    expect_vec(got[0]->range_min, {1, 2, 3}, c.name);
    expect_vec(got[0]->range_max, {1, 2 + c.width, 7}, c.name);
    EXPECT_STREQ(text_of(got[0]).string, c.text);
  }
}

TEST(Text, LocatedInItsRectangle) {
  struct Case {
    const char* name;
    float ox, oz;  // the ray runs along y from y = -10 at (ox, oz)
    bool hit;
  } cases[] = {
      {"inside", 3, 2, true},
      {"at the origin", 0, 0, true},
      {"past the end", 7.5f, 2, false},
      {"above", 3, 4.5f, false},
  };
  for (const Case& c : cases) {
    TestTree tree(-50, 50);
    // "AA" along x from the origin: 14 wide at width 8 (only 7 of them inside "A").
    const real origin[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 0, 1};
    text_placement(1, 1, 0, 0, origin, x, y, 4, 4, 2, "AA", 0, nullptr, 0, 0);
    display_object* hits[LOCATE_MAX_HITS] = {};
    float dist[LOCATE_MAX_HITS] = {};
    int n = 0;
    rtree_locate(tree.root(), c.ox, -10, c.oz, 0, 1, 0, LOCATE_MAX_HITS, hits, dist, &n, nullptr);
    EXPECT_EQ(n, c.hit ? 1 : 0) << c.name;
    if (n == 1) {
      EXPECT_FLOAT_EQ(dist[0], 10.0f) << c.name;
    }
  }
}

// A wireframe view looking down the z axis at the plane z = 0, one pixel per unit, the
// pixel (x, y) showing the point (x, -y): "A" drawn at 8 units per grid unit from (8, -80).
TEST(Text, StrokesOfAWireframeView) {
  viewer() = viewer_state{};
  ZBcontext* zb = nullptr;
  ZBcreate(-1, ZB_SOFTWARE, 24, &zb);
  ASSERT_NE(zb, nullptr);
  const float rot[9] = {1, 0, 0, 0, -1, 0, 0, 0, -1};
  const int W = 80, H = 96;
  ZBview(zb, 1.0f, rot, 0, 0, 100, 0.0f, 1000.0f, 0, 0, 100, W, H, 1.0f);
  ZBoffscreen(zb, 1);
  ZBenable(zb);
  ZBbegin(zb);
  viewer_view v{};
  v.zb = zb;
  v.width = W;
  v.height = H;
  const float origin[3] = {8, -80, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  draw_stroke_text(&v, 0xFFFFFF, origin, x, y, 64, 64, "A", 1, 0);
  ZBflush(zb);
  int w = 0, h = 0;
  uint8_t *r = nullptr, *g = nullptr, *b = nullptr, *block = nullptr;
  ZBgetimage(zb, &w, &h, &r, &g, &b, &block);
  ASSERT_EQ(w, W);
  ASSERT_EQ(h, H);
  auto lit = [&](int px, int py) { return r[size_t(py) * size_t(w) + size_t(px)] != 0; };
  // The strokes of "A" in grid units, 8 pixels each, from the pixel (8, 80).
  auto at = [](int gx, int gy) { return std::array<int, 2>{8 + 8 * gx, 80 - 8 * gy}; };
  struct Seg {
    std::array<int, 2> a, b;
  } strokes[] = {{{1, 0}, {1, 6}}, {{1, 6}, {3, 8}}, {{3, 8}, {4, 8}}, {{4, 8}, {6, 6}},
                 {{6, 6}, {6, 0}}, {{6, 3}, {1, 3}}};
  int missing = 0;
  for (const Seg& s : strokes) {
    // The middle of each stroke and a point a quarter along it.
    for (int q = 1; q <= 2; ++q) {
      const std::array<int, 2> p0 = at(s.a[0], s.a[1]), p1 = at(s.b[0], s.b[1]);
      const int px = p0[0] + (p1[0] - p0[0]) * q / 4, py = p0[1] + (p1[1] - p0[1]) * q / 4;
      bool near = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) near = near || lit(px + dx, py + dy);
      if (!near) ++missing;
    }
  }
  EXPECT_EQ(missing, 0);
  // Nothing inside the counter, below the baseline, left of the stem or right of the
  // advance.
  for (int py = 0; py < H; ++py)
    for (int px = 0; px < W; ++px) {
      const bool counter = px > 8 + 8 + 2 && px < 8 + 48 - 2 && py > 80 - 24 - 2 * 8 + 2 && py < 80 - 24 - 2;
      const bool outside = py > 82 || px < 14 || px > 8 + 56 || py < 80 - 66;
      if (counter || outside) {
        EXPECT_FALSE(lit(px, py)) << px << "," << py;
      }
    }
  std::free(block);
  ZBdelete(zb);
}

}  // namespace
