// Shared pieces of the tessellation tests: captured warnings, a context with a camera,
// and a recorder of every end-of-strip call.
#pragma once

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "view/view_int.h"

namespace vtest {

// Warnings the library reported since the last Clear().
std::vector<std::string>& warnings();
void ClearWarnings();
bool Warned(const std::string& text);

// One end-of-strip call with a copy of its floats.
struct Strip {
  int nFloats, nVerts, flags;
  std::vector<float> data;
};

// A context of the given type with its own buffer, recording every strip handed out.
class Recorder {
 public:
  explicit Recorder(short type, int maxFloats = 4096);
  ~Recorder();
  sVIEWCONTEXT* ctx;
  std::vector<Strip> strips;
  std::vector<float> buffer;

  // Orthographic view looking down -z at the origin, `scale` pixels per unit.
  void Orthographic(double scale);
  // Perspective view from (0, 0, 10) looking down -z, picture distance 500 pixels.
  void Perspective();
};

// Runs a python script with /usr/bin/python3 (numpy as np and scipy's BSpline imported
// first) and returns what it printed; "SKIP ..." when the interpreter or scipy is missing.
std::string RunPython(const std::string& script);
// A python list of the values, printed to full precision.
std::string PyList(const std::vector<double>& values);
// The numbers of a text, in order.
std::vector<double> Numbers(const std::string& text);

// Position (the last three floats) of vertex v of a strip.
VECTOR StripPosition(const Strip& s, int v);
// True when every float of the strips is finite.
bool StripsFinite(const std::vector<Strip>& strips);

// The triangles of strips, each vertex keyed by its texture coordinates and position
// (s t x y z): how often each edge is used, and the summed area. Triangles with a
// repeated vertex (written on purpose to turn a strip) are skipped.
using StripKey = std::array<float, 5>;
struct StripMesh {
  std::map<std::pair<StripKey, StripKey>, int> edges;
  int triangles = 0;
  double area = 0;
  // Adds the triangles of one strip's vertices.
  void Add(const std::vector<StripKey>& v);
};

// A flat 100 x 100 square as the surface being drawn.
class FlatSurface : public VSURFACE {
 public:
  void UVToPointTan(double u, double v, VECTOR* p, VECTOR*, VECTOR*) override {
    *p = {100 * u, 100 * v, 0};
  }
  double MeshLength(int n, VECTOR2D* pts) override {
    double l = 0;
    for (int k = 1; k < n; ++k)
      l += 100 * std::hypot(pts[k].x - pts[k - 1].x, pts[k].y - pts[k - 1].y);
    return l;
  }
};

// A surface record with its own storage.
struct Surface {
  std::vector<VECTOR> poles;
  std::vector<double> weights, knotsU, knotsV;
  tagGBspSurface record{};

  Surface(int orderU, int orderV, int nU, int nV, std::vector<VECTOR> p, std::vector<double> kU,
          std::vector<double> kV, std::vector<double> w = {})
      : poles(std::move(p)), weights(std::move(w)), knotsU(std::move(kU)), knotsV(std::move(kV)) {
    Bind(orderU, orderV, nU, nV);
  }
  Surface(const Surface& o)
      : poles(o.poles), weights(o.weights), knotsU(o.knotsU), knotsV(o.knotsV) {
    record = o.record;
    Bind(o.record.m_orderU, o.record.m_orderV, o.record.m_numPolesU, o.record.m_numPolesV);
  }
  void Bind(int orderU, int orderV, int nU, int nV) {
    record.m_poles = poles.data();
    record.m_weights = weights.empty() ? nullptr : weights.data();
    record.m_knotsU = knotsU.data();
    record.m_knotsV = knotsV.data();
    record.m_numPolesU = nU;
    record.m_numPolesV = nV;
    record.m_numKnotsU = static_cast<int>(knotsU.size());
    record.m_numKnotsV = static_cast<int>(knotsV.size());
    record.m_orderU = static_cast<unsigned char>(orderU);
    record.m_orderV = static_cast<unsigned char>(orderV);
    record.m_rational = !weights.empty();
  }
};

// Open (clamped) uniform knots: order + numPoles values.
inline std::vector<double> Clamped(int order, int numPoles) {
  std::vector<double> k;
  for (int i = 0; i < order + numPoles; ++i)
    k.push_back(i < order       ? 0.0
                : i >= numPoles ? 1.0
                                : double(i - order + 1) / (numPoles - order + 1));
  return k;
}

// Uniform periodic knots: order + numPoles + order - 1 values, 0 and 1 at the range ends.
inline std::vector<double> Periodic(int order, int numPoles) {
  std::vector<double> k;
  for (int i = 0; i < numPoles + 2 * order - 1; ++i) k.push_back(double(i - order + 1) / numPoles);
  return k;
}

}  // namespace vtest
