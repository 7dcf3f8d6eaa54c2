// Fuzz target of the tessellation library's design-element adapters: the bytes choose a
// context type and view, then a sequence of adapter calls whose coded point lists,
// B-spline arrays and trimming boundaries are decoded from the input, as the renderer
// hands over what the design-file reader delivers. Array sizes always match the counts
// passed (the adapters' callers guarantee that); everything inside them is free. Any
// outcome is fine except a crash, a hang or a runaway allocation.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "view/adapters.h"
#include "view/view.h"

int qz_printf_ui(int, const char*) { return 0; }

namespace {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool empty() const { return p_ == end_; }
  uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
  // A number: mostly small multiples of 1/8, sometimes a value that matters to the
  // adapters or the element operations, sometimes any double.
  double Number() {
    static const double kSpecial[] = {0,
                                      1,
                                      -1,
                                      0.5,
                                      2,
                                      3,
                                      4,
                                      6,
                                      16,
                                      17,
                                      255,
                                      256,
                                      32767,
                                      32768,
                                      -32768,
                                      1e9,
                                      -1e9,
                                      1e300,
                                      -1e300,
                                      1e-300,
                                      INFINITY,
                                      -INFINITY,
                                      NAN,
                                      3.14159265358979323846,
                                      6.28318530717958648,
                                      6.28318530717958648 - 0.00005,
                                      6.28318530717958648 - 0.0002,
                                      -1.5707963267948966,
                                      6.2830853071795865,
                                      -6.28318530717958648,
                                      1.0 / 3,
                                      0.25,
                                      0.75,
                                      1e-9,
                                      -0.5,
                                      10,
                                      100,
                                      7997,
                                      1200,
                                      0.999};
    const uint8_t b = Byte();
    if (b < 200) return (b - 100) / 8.0;
    if (b < 240) return kSpecial[b - 200];
    double d = 0;
    uint8_t raw[8];
    for (uint8_t& r : raw) r = Byte();
    std::memcpy(&d, raw, sizeof d);
    return d;
  }
  VECTOR Vector() {
    VECTOR v;
    v.x = Number();
    v.y = Number();
    v.z = Number();
    return v;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// A coded point list of up to 64 entries; top (when given) gets the same codes.
struct CodedList {
  std::vector<VECTOR> entries, top;
  std::vector<char> codes;
};

CodedList ReadCoded(Input& in, bool withTop) {
  static const char kCodes[] = "ppppoobwkdxp";
  CodedList l;
  const int n = in.Byte() % 65;
  for (int k = 0; k < n; ++k) {
    const char code = kCodes[in.Byte() % (sizeof kCodes - 1)];
    // An arc brings its four further entries, so that whole arcs are common.
    const int entries = code == 'o' ? 5 : 1;
    for (int e = 0; e < entries && static_cast<int>(l.codes.size()) < 64; ++e) {
      l.codes.push_back(e == 0 ? code : "ouusa"[e]);
      l.entries.push_back(in.Vector());
      if (withTop) l.top.push_back(in.Vector());
    }
  }
  return l;
}

std::vector<double> Numbers(Input& in, int n) {
  std::vector<double> v(static_cast<size_t>(n > 0 ? n : 0));
  for (double& d : v) d = in.Number();
  return v;
}

void Eos(sVIEWCONTEXT*, int, int, int, void*) {}

void SetView(sVIEWCONTEXT* c, Input& in) {
  const uint8_t flags = in.Byte();
  VECTOR eye{0, 0, 20}, dir{0, 0, -1}, up{0, 1, 0}, pixels{100, 80, -400};
  if (flags & 1) {
    ViewSetPerspective(c, &eye, &dir, &up, 0, 0, &pixels, 200, 160, 1.0);
  } else {
    const double scale = 1 + in.Byte() * 2;
    ViewSetOrthographic(c, &eye, &dir, &up, 0, 0, &pixels, 200, 160, scale, 1.0);
  }
  ViewSetTexture(c, (flags & 2) != 0);
  ViewEnableLinear(c, (flags & 4) != 0);
  if (flags & 8) {
    VECTOR origin = in.Vector(), destination = in.Vector();
    MATRIX rotation{{1, 0, 0}, {0, 0.6, 0.8}, {0, -0.8, 0.6}};
    ViewSetGeometryTransform(c, &origin, &rotation, 0.5 + in.Byte() / 64.0, &destination);
  }
  if (flags & 16) ViewSetTextureDimensions(c, in.Number(), in.Number());
  if (flags & 32) ViewSetUVSegments(c, in.Byte() % 9, in.Byte() % 9);
  if (flags & 64) ViewOutputClipEnable(c, 1);
}

void Bsurf(sVIEWCONTEXT* c, Input& in) {
  const short orderU = static_cast<short>(static_cast<int8_t>(in.Byte()) % 20);
  const short orderV = static_cast<short>(static_cast<int8_t>(in.Byte()) % 20);
  const short nU = static_cast<short>(in.Byte() % 15 - 2);
  const short nV = static_cast<short>(in.Byte() % 15 - 2);
  const uint8_t flags = in.Byte();
  const short closedU = flags & 1, closedV = (flags >> 1) & 1;
  const int poles = nU > 0 && nV > 0 ? nU * nV : 0;
  std::vector<VECTOR> p(static_cast<size_t>(poles));
  for (VECTOR& v : p) v = in.Vector();
  auto interior = [](int order, int n, bool closed) { return closed ? n - 1 : n - order; };
  std::vector<double> kU = Numbers(in, interior(orderU, nU, closedU));
  std::vector<double> kV = Numbers(in, interior(orderV, nV, closedV));
  std::vector<double> w = Numbers(in, poles);
  const int nb = in.Byte() % 40;
  std::vector<VECTOR2D> b(static_cast<size_t>(nb));
  for (VECTOR2D& q : b) {
    q.x = in.Number();
    q.y = in.Number();
  }
  // Arrays the counts make empty are passed as null, and so are the ones the flags drop.
  auto data = [](std::vector<double>& v, bool use) {
    return use && !v.empty() ? v.data() : nullptr;
  };
  view_bsurf(c, orderU, orderV, data(kU, flags & 4), data(kV, flags & 8), nU, nV,
             p.empty() ? nullptr : p.data(), data(w, flags & 16), nb,
             (flags & 32) && nb ? b.data() : nullptr, closedU, closedV, (flags >> 6) & 1);
}

void Bspline(sVIEWCONTEXT* c, Input& in) {
  const char order = static_cast<char>(in.Byte() % 20);
  const short numPoles = static_cast<short>(in.Byte() % 20 - 2);
  const short numKnots = static_cast<short>(in.Byte() % 45 - 2);
  const uint8_t flags = in.Byte();
  std::vector<VECTOR> p(static_cast<size_t>(numPoles > 0 ? numPoles : 0));
  for (VECTOR& v : p) v = in.Vector();
  std::vector<double> k = Numbers(in, numKnots);
  std::vector<double> w = Numbers(in, numPoles);
  view_bspline(c, order, numKnots, (flags & 1) && !k.empty() ? k.data() : nullptr, numPoles,
               p.empty() ? nullptr : p.data(), (flags & 2) && !w.empty() ? w.data() : nullptr,
               (flags >> 2) & 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const short type = in.Byte() % 5;
  sVIEWCONTEXT* c = ViewAllocateContext(type);
  if (!c) return 0;
  std::vector<float> buffer(100 + in.Byte() * 16);
  ViewSetOutputBuffer(c, buffer.data(), static_cast<int>(buffer.size()));
  ViewSetEOSFunction(c, Eos, nullptr);
  SetView(c, in);

  int surfaces = 0;
  for (int call = 0; call < 8 && !in.empty(); ++call) {
    switch (in.Byte() % 6) {
      case 0: {
        CodedList l = ReadCoded(in, false);
        view_cstring(c, static_cast<short>(l.codes.size()), l.entries.data(), l.codes.data());
        break;
      }
      case 1: {
        CodedList l = ReadCoded(in, false);
        view_cshape(c, static_cast<short>(l.codes.size()), l.entries.data(), l.codes.data());
        break;
      }
      case 2: {
        CodedList l = ReadCoded(in, false);
        const VECTOR origin = in.Vector(), x = in.Vector(), y = in.Vector();
        const double sweep = in.Number();
        const short caps = in.Byte() & 1;
        view_revolved_complex(c, static_cast<short>(l.codes.size()), l.entries.data(),
                              l.codes.data(), origin, x, y, 1, 1, sweep, 0, 0, caps);
        break;
      }
      case 3: {
        CodedList l = ReadCoded(in, true);
        const short caps = in.Byte() & 1;
        view_proj_complex(c, static_cast<short>(l.codes.size()), l.entries.data(), l.top.data(),
                          l.codes.data(), 0, caps);
        break;
      }
      case 4:
        // A surface that fills the view subdivides for tens of milliseconds (seconds
        // under the fuzzing instrumentation): two an input keep the runs short.
        if (surfaces++ < 2) Bsurf(c, in);
        break;
      default:
        Bspline(c, in);
    }
  }
  ViewFreeContext(c);
  return 0;
}
