#include "view/tests/view_test_support.h"

#include "qzprintf/qzprintf.h"

namespace vtest {

std::vector<std::string>& warnings() {
  static std::vector<std::string> w;
  return w;
}

void ClearWarnings() { warnings().clear(); }

bool Warned(const std::string& text) {
  for (const auto& w : warnings())
    if (w.find(text) != std::string::npos) return true;
  return false;
}

namespace {

void Record(sVIEWCONTEXT* context, int nFloats, int nVerts, int flags, void* user) {
  auto* r = static_cast<Recorder*>(user);
  Strip s{nFloats, nVerts, flags, {}};
  const float* b = ViewGetBuffer(context);
  s.data.assign(b, b + nFloats);
  r->strips.push_back(std::move(s));
}

}  // namespace

Recorder::Recorder(short type, int maxFloats) : buffer(maxFloats) {
  ctx = ViewAllocateContext(type);
  ViewSetOutputBuffer(ctx, buffer.data(), maxFloats);
  ViewSetEOSFunction(ctx, Record, this);
}

Recorder::~Recorder() { ViewFreeContext(ctx); }

void Recorder::Orthographic(double scale) {
  VECTOR eye{0, 0, 10}, dir{0, 0, -1}, up{0, 1, 0}, pix{320, 240, -500};
  ViewSetOrthographic(ctx, &eye, &dir, &up, 0, 0, &pix, 640, 480, scale, 1.0);
}

void Recorder::Perspective() {
  VECTOR eye{0, 0, 10}, dir{0, 0, -1}, up{0, 1, 0}, pix{320, 240, -500};
  ViewSetPerspective(ctx, &eye, &dir, &up, 0, 0, &pix, 640, 480, 1.0);
}

}  // namespace vtest

// The library's warnings arrive here at level 2.
int qz_printf_ui(int, const char* text) {
  vtest::warnings().push_back(text);
  return 0;
}
