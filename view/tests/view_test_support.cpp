/*
 * Captures what the tessellation library emits and measures it. A Recorder registers a callback
 * that copies each finished strip into its list, and the helpers further down check those copies
 * for position, finiteness, shared edges and area. Library warnings collect in one process-wide
 * list, which a test clears before looking for a new message. Reference values come from a Python
 * script whose printed text is parsed back into numbers.
 */
#include "view/tests/view_test_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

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
  // The floats are copied because the callback must consume the shared buffer before it returns.
  s.data.assign(b, b + nFloats);
  r->strips.push_back(std::move(s));
}

}  // namespace

Recorder::Recorder(short type, int maxFloats) : buffer(maxFloats) {
  ctx = ViewAllocateContext(type);
  // The context borrows this storage, so the vector must not be resized while the context is in
  // use.
  ViewSetOutputBuffer(ctx, buffer.data(), maxFloats);
  ViewSetEOSFunction(ctx, Record, this);
}

Recorder::~Recorder() { ViewFreeContext(ctx); }

void Recorder::Orthographic(double scale) {
  VECTOR eye{0, 0, 10}, dir{0, 0, -1}, up{0, 1, 0}, pix{320, 240, -500};
  ViewSetOrthographic(ctx, &eye, &dir, &up, 0, 0, &pix, 640, 480, scale, 1.0);
}

std::string RunPython(const std::string& script) {
  if (access("/usr/bin/python3", X_OK) != 0) return "SKIP no /usr/bin/python3";
  char path[] = "/tmp/view_scipy_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return "SKIP no temporary file";
  close(fd);
  {
    // The inner block closes the stream, which flushes the script to disk before the interpreter
    // opens it.
    std::ofstream out(path);
    out << "try:\n    import numpy as np\n    from scipy.interpolate import BSpline\n"
        << "except ImportError:\n    print('SKIP scipy missing'); raise SystemExit(0)\n"
        << script;
  }
  std::string cmd = std::string("/usr/bin/python3 ") + path;
  std::string text;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    pclose(p);
  }
  unlink(path);
  return text;
}

std::string PyList(const std::vector<double>& v) {
  std::ostringstream s;
  // 17 significant digits bring a double back unchanged when Python reads the text.
  s.precision(17);
  s << "[";
  for (double x : v) s << x << ",";
  s << "]";
  return s.str();
}

// Reading stops at the first token that is not a number, so "1 2 x 3" gives 1 and 2, and a "SKIP"
// message gives an empty vector.
std::vector<double> Numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> v;
  double x;
  while (in >> x) v.push_back(x);
  return v;
}

void Recorder::Perspective() {
  VECTOR eye{0, 0, 10}, dir{0, 0, -1}, up{0, 1, 0}, pix{320, 240, -500};
  ViewSetPerspective(ctx, &eye, &dir, &up, 0, 0, &pix, 640, 480, 1.0);
}

void StripMesh::Add(const std::vector<StripKey>& v) {
  // Writing k + 2 on the left avoids unsigned wrap-around when there are fewer than three
  // vertices.
  for (size_t k = 0; k + 2 < v.size(); ++k) {
    const StripKey a = v[k], b = v[k + 1], c = v[k + 2];
    if (a == b || b == c || a == c) continue;
    ++triangles;
    // Sorting the two ends gives an edge the same key whichever way a triangle runs along it, so
    // neighbouring triangles add to one count.
    for (auto [p, q] : {std::pair{a, b}, std::pair{b, c}, std::pair{a, c}})
      ++edges[std::minmax(p, q)];
    const VECTOR A{a[2], a[3], a[4]}, B{b[2], b[3], b[4]}, C{c[2], c[3], c[4]};
    area += Length((B - A) * (C - A)) / 2;
  }
}

VECTOR StripPosition(const Strip& s, int v) {
  const int header = ViewHeaderFloats(s.flags);
  const int per = (s.nFloats - header) / s.nVerts;
  // The position ends the vertex: with a 3-float header and 5 floats per vertex, vertex 1 has its
  // position at 3 + 2*5 - 3 = 10.
  const float* p = s.data.data() + header + (v + 1) * per - 3;
  return {p[0], p[1], p[2]};
}

bool StripsFinite(const std::vector<Strip>& strips) {
  for (const Strip& s : strips)
    for (float f : s.data)
      if (!std::isfinite(f)) return false;
  return true;
}

}  // namespace vtest

// The library's warnings arrive here at level 2.
int qz_printf_ui(int, const char* text) {
  vtest::warnings().push_back(text);
  return 0;
}
