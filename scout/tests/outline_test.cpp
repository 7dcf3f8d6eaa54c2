// Hidden-line outlines: the outline key of a face normal, which direction codes count as
// one surface, and the edges found between pixels of a key image.

#include <gtest/gtest.h>

#include <vector>

#include "scout/update.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"
#include "scout/zb/zb.h"

namespace {

int code(int a, int b, int c) { return (a * 3 + b) * 3 + c; }

TEST(Outline, KeyOfANormal) {
  viewer_view v{};
  v.eye[2] = 100;  // parallel view looking down -z: D = eye - target = (0, 0, 100)
  v.update_count = 3;
  struct Case {
    float n[3];
    int key;
  } cases[] = {
      {{0, 0, 1}, OUTLINE_FRONT | code(1, 1, 2) | (3 << 6)},
      {{0, 0, -1}, code(1, 1, 0) | (3 << 6)},
      {{0.3f, 1, 0}, OUTLINE_FRONT | code(1, 2, 1) | (3 << 6)},
      {{-0.6f, 1, 0}, OUTLINE_FRONT | code(0, 2, 1) | (3 << 6)},
      {{-2, 0, 0.99f}, OUTLINE_FRONT | code(0, 1, 1) | (3 << 6)},  // -1, 0.495: 0 and 1
      {{0, 0, 0}, OUTLINE_FRONT | OUTLINE_NO_DIRECTION | (3 << 6)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(normal_shade_key(&v, 0, 0, 0, c.n[0], c.n[1], c.n[2]), c.key)
        << c.n[0] << " " << c.n[1] << " " << c.n[2];
  // In perspective the eye side is judged from the point.
  v.flags = VIEW_PERSPECTIVE;
  EXPECT_EQ(normal_shade_key(&v, 0, 0, 200, 0, 0, 1) & OUTLINE_FRONT, 0);
  EXPECT_EQ(normal_shade_key(&v, 0, 0, 50, 0, 0, 1) & OUTLINE_FRONT, OUTLINE_FRONT);
}

TEST(Outline, SurfacesOfNeighbouringDirections) {
  uint32_t table[32];
  build_direction_similar(table);
  const uint32_t count = 5u << 6;
  struct Case {
    int a[3], b[3];
    bool same;
  } cases[] = {
      {{1, 1, 2}, {1, 2, 2}, true},   // neighbouring codes
      {{1, 1, 2}, {1, 1, 2}, true},   // a code and itself
      {{0, 1, 1}, {1, 1, 2}, false},  // two coordinates differ, the one they share is 1
      {{0, 0, 1}, {1, 0, 2}, true},   // two differ, the shared one is 0
      {{0, 0, 0}, {2, 0, 0}, false},  // a step of 2
      {{0, 0, 0}, {1, 1, 1}, false},  // code 13 is no direction
      {{0, 0, 0}, {1, 1, 0}, true},
  };
  for (const Case& c : cases) {
    const uint32_t k1 = count | uint32_t(code(c.a[0], c.a[1], c.a[2]));
    const uint32_t k2 = count | uint32_t(code(c.b[0], c.b[1], c.b[2]));
    EXPECT_EQ(same_surface(table, k1, k2), c.same) << code(c.a[0], c.a[1], c.a[2]) << " " << code(c.b[0], c.b[1], c.b[2]);
  }
  // The same direction on two objects (two counts) is two surfaces; so is a front face
  // against a back face.
  EXPECT_FALSE(same_surface(table, (5u << 6) | 14, (6u << 6) | 14));
  EXPECT_FALSE(same_surface(table, (5u << 6) | 14, (5u << 6) | 32 | 17));
  EXPECT_EQ(table[13], 0u);
  for (int i = 27; i < 32; ++i) EXPECT_EQ(table[i], 0u);
}

// A fresh viewer and an off-screen 24-bit context of W x H pixels for key images drawn
// straight into its planes, with the view on it; null when none could be made.
ZBcontext* key_image_context(int W, int H, viewer_view* v) {
  viewer() = viewer_state{};
  ZBcontext* zb = nullptr;
  ZBcreate(-1, ZB_SOFTWARE, 24, &zb);
  if (!zb) return nullptr;
  const float rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  ZBview(zb, 1.0f, rot, 0, 0, -10, 0.0f, 100.0f, 0, 0, -10, W, H, 1.0f);
  ZBoffscreen(zb, 1);
  ZBenable(zb);
  v->zb = zb;
  v->width = W;
  v->height = H;
  return zb;
}

// A key image drawn straight into a context's planes, and the edges found in it.
TEST(Outline, EdgesBetweenSurfaces) {
  const int W = 6, H = 3;
  viewer_view v{};
  ZBcontext* zb = key_image_context(W, H, &v);
  ASSERT_NE(zb, nullptr);
  struct Case {
    const char* name;
    uint32_t left, right;  // keys of columns 0-2 and 3-5
    bool edge;
  } cases[] = {
      {"one surface", (2u << 6) | 14, (2u << 6) | 14, false},
      {"neighbouring directions of one object", (2u << 6) | 14, (2u << 6) | 17, false},
      {"two objects of one direction", (2u << 6) | 14, (3u << 6) | 14, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> r(W), g(W), b(W);
    for (int x = 0; x < W; ++x) {
      const uint32_t k = x < 3 ? c.left : c.right;
      r[x] = uint8_t(k >> 16), g[x] = uint8_t(k >> 8), b[x] = uint8_t(k);
    }
    for (int y = 0; y < H; ++y) ZBputrow(zb, 0, W - 1, y, r.data(), g.data(), b.data());
    alloc_outline_mask(&v);
    extract_outlines(&v);
    const std::vector<uint8_t>& m = view_update().outline_mask;
    ASSERT_EQ(view_update().mask_stride, 1);
    for (int y = 0; y < H; ++y) {
      // Bits of columns 2 and 3 (either side of the change), nothing else.
      const uint8_t want = c.edge ? uint8_t((1u << 2) | (1u << 3)) : 0;
      EXPECT_EQ(m[size_t(y)], want) << c.name << " row " << y;
    }
    free_outline_mask(&v);
  }
  ZBdelete(zb);
}

// A view wider than 2048 pixels: the key rows span the whole width, so an edge near the
// right side is found where it is.
TEST(Outline, EdgeNearTheRightOfAWideView) {
  const int W = 2600, H = 2, change = 2500;
  viewer_view v{};
  ZBcontext* zb = key_image_context(W, H, &v);
  ASSERT_NE(zb, nullptr);
  std::vector<uint8_t> r(W), g(W), b(W);
  for (int x = 0; x < W; ++x) {
    const uint32_t k = x < change ? (2u << 6) | 14 : (3u << 6) | 14;
    r[x] = uint8_t(k >> 16), g[x] = uint8_t(k >> 8), b[x] = uint8_t(k);
  }
  for (int y = 0; y < H; ++y) ZBputrow(zb, 0, W - 1, y, r.data(), g.data(), b.data());
  alloc_outline_mask(&v);
  extract_outlines(&v);
  const std::vector<uint8_t>& m = view_update().outline_mask;
  const int stride = view_update().mask_stride;
  ASSERT_GE(size_t(stride) * 8, size_t(W));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const bool set = m[size_t(y) * size_t(stride) + size_t(x / 8)] & (1u << (x % 8));
      ASSERT_EQ(set, x == change - 1 || x == change) << "column " << x << " row " << y;
    }
  free_outline_mask(&v);
  ZBdelete(zb);
}

}  // namespace
