// Fuzz target of the viewer's drawing layer: the bytes choose a projection and a drawing
// mode for a 64 x 48 context, then a sequence of shapes, complex shapes (with arcs, loop
// separators and stray codes) and facets whose points, normals and pattern coordinates
// are decoded from the input, non-finite values included. Array sizes always match the
// counts passed, as the display code guarantees; everything in them is free. Any outcome
// is fine except a crash, a hang or a runaway allocation.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "fuzz/fuzz_hooks.h"
#include "scout/zb/zb.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;
constexpr int kMaxPoints = 400;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool empty() const { return p_ == end_; }
  uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
  // Mostly small multiples of 1/8 about the image; sometimes a value that matters to the
  // pipeline, sometimes any float.
  float Number() {
    static const float kSpecial[] = {0.0f,
                                     1.0f,
                                     -1.0f,
                                     0.5f,
                                     1e-30f,
                                     1e30f,
                                     -1e30f,
                                     3.4e38f,
                                     std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::quiet_NaN(),
                                     6.2831853f};
    const uint8_t b = Byte();
    if (b < 200) return float(int(b) - 40) / 2.0f;
    if (b < 240) return kSpecial[(b - 200) % (sizeof kSpecial / sizeof kSpecial[0])];
    float v = 0;
    uint8_t raw[4] = {Byte(), Byte(), Byte(), Byte()};
    std::memcpy(&v, raw, sizeof v);
    return v;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

void view(ZBcontext* zb, Input& in) {
  const uint8_t kind = in.Byte();
  float rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  if (kind & 4)
    for (float& r : rot) r = in.Number();
  const float eye[3] = {in.Number(), in.Number(), in.Number() - 100.0f};
  const float par_scale = (kind & 1) ? 1.0f + float(in.Byte() % 8) : 0.0f;
  const float hither = (kind & 1) ? 0.0f : 1.0f;
  ZBview(zb, par_scale, rot, eye[0], eye[1], eye[2], hither, 1000, kWidth / 2, kHeight / 2,
         -float(16 + in.Byte()), kWidth, kHeight, 1);
  if (kind & 2) {
    const float p[1][3] = {{in.Number(), in.Number(), in.Number()}};
    const float n[1][3] = {{in.Number(), in.Number(), in.Number()}};
    ZBclip(zb, 1, p, n);
  }
  if (kind & 8) {
    ZBdisable(zb);
  } else {
    ZBenable(zb);
    if (kind & 16) ZBflat(zb, 1);
    ZBlighting(zb, 0.5f, 1.0f, nullptr);
    ZBproperties(zb, in.Byte(), in.Byte(), in.Byte(), 255, 255, 255, 0, (kind & 32) ? 128 : 0, 128,
                 255, 100, 0, 128, 1);
    if (kind & 32) ZBznxtcreate(zb);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  ZBcontext* zb = nullptr;
  ZBcreate(0, ZB_SOFTWARE, 24, &zb);
  if (!zb) return 0;
  view(zb, in);
  ZBoffscreen(zb, 1);
  static const char kCodes[] = {'p', 'p', 'p', 'p', 'o', 'd', 'b', 'x'};
  std::vector<float> points, normals, u, v;
  std::vector<char> codes;
  for (int op = 0; op < 32 && !in.empty(); ++op) {
    const uint8_t what = in.Byte();
    const int n = in.Byte() % 64 + ((what & 0x80) ? 250 : 0);
    if (n > kMaxPoints) continue;
    points.resize(size_t(n) * 3);
    normals.resize(size_t(n) * 3);
    u.resize(size_t(n));
    v.resize(size_t(n));
    codes.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
      for (int k = 0; k < 3; ++k) points[3 * size_t(i) + k] = in.Number();
      codes[size_t(i)] = kCodes[in.Byte() % sizeof kCodes];
    }
    float normal[3];
    const int convex = zb_polygon_normal(n, points.data(), normal);
    switch (what % 3) {
      case 0:
        ZBshape(zb, 0xFF8040, n, points.data(), normal, nullptr, (what & 8) ? 1 : convex);
        break;
      case 1:
        ZBcshape(zb, 0x4080FF, n, points.data(), codes.data(), normal, nullptr, (what & 8) ? 1 : convex);
        break;
      default:
        for (int i = 0; i < n; ++i) {
          for (int k = 0; k < 3; ++k) normals[3 * size_t(i) + k] = in.Number();
          u[size_t(i)] = in.Number();
          v[size_t(i)] = in.Number();
        }
        ZBfacet(zb, 0x80FF40, n, points.data(), normals.data(), nullptr, nullptr);
        break;
    }
  }
  ZBflush(zb);
  ZBdelete(zb);
  return 0;
}
