// What the renderers' fuzz targets do with an input before they render it: write it as a
// DXF file when its bytes begin like one, else as a design file, and ask whether it has
// the scout view (a renderer ends
// the process by design when it has not: "Could not locate scout view.").
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "rdpwrf/rdpwrf.h"

void pwrf_reset();

namespace {

// A DXF file begins with the group code 0 on a line of its own.
bool looks_like_dxf(const uint8_t* data, size_t size) {
  size_t i = 0;
  while (i < size && (data[i] == ' ' || data[i] == '\t')) ++i;
  if (i == size || data[i] != '0') return false;
  for (++i; i < size && data[i] == ' '; ++i) {
  }
  return i < size && (data[i] == '\n' || data[i] == '\r');
}

bool has_scout_view(const char* path) {
  pwrf_reset();
  PWRF_FILE* file = nullptr;
  PWRF_VIEW* view = nullptr;
  if (pwrf_open(&file, path) && file) {
    real rotation[9], eye[3], eye_pixels[3], sun[3], ambient, fog;
    int32_t width, height, background;
    pwrf_pass1(file, rotation, eye, eye_pixels, &width, &height, sun, &ambient, &fog,
               &background);
    pwrf_locate_view(file, "$scout", &view);
  }
  pwrf_reset();
  return view != nullptr;
}

// Writes the input as the design file it looks like (dxf_path or dgn_path) and removes
// the other; the path written, or null when it cannot be written.
const std::string* write_design(const uint8_t* data, size_t size, const std::string& dgn_path,
                                const std::string& dxf_path) {
  const bool dxf = looks_like_dxf(data, size);
  std::remove((dxf ? dgn_path : dxf_path).c_str());
  const std::string& path = dxf ? dxf_path : dgn_path;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return nullptr;
  const bool written = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && written ? &path : nullptr;
}

}  // namespace
