// Shared pieces of the tessellation tests: captured warnings, a context with a camera,
// and a recorder of every end-of-strip call.
#pragma once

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

}  // namespace vtest
