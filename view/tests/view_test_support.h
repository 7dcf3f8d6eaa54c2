// Shared pieces of the tessellation tests: captured warnings, a context with a camera,
// and a recorder of every end-of-strip call.
#pragma once

#include <cmath>
#include <string>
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

}  // namespace vtest
