// Pattern substitution: materials marked pentone_pattern or pentone_color get pen numbers
// while the pen atoms are made, and when a pen-coded image is written every visible
// sample of such a pen goes into it, at the position the band renderer reports, scaled by
// the colour scale stack. Runs on the reading and resolving thread only.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "commline/commline.h"
#include "glimlib/glim.h"
#include "pen/pen.h"
#include "qzfile/qzfile.h"
#include "qzprintf/qzprintf.h"

int patter_x = 0, patter_y = 0;

namespace {

constexpr int kPenSlots = 256;
constexpr uint8_t kFree = 255;
constexpr int kScaleDepth = 100;

struct PatterState {
  uint8_t kinds[kPenSlots];
  std::string names[kPenSlots];
  int count = 0;
  float scale[kScaleDepth][3];
  int depth = 1;     // entries held
  int overflow = 0;  // pushes past the stack's capacity, not held
  GLIMW* output = nullptr;
  std::string path;  // of the open file
  int on = 0;
  int row = 0, column = 0;  // where the writer has been advanced to
  // Where patter_open_image puts the next file: beside the image, beside the merged
  // image of a stereo pair (its left eye), or nowhere (its right eye).
  enum class Target { Own, Merged, None } target = Target::Own;
  std::string merged;

  PatterState() { reset(); }
  void reset() {
    std::fill(std::begin(kinds), std::end(kinds), kFree);
    for (std::string& n : names) n.clear();
    count = 0;
    target = Target::Own;
    merged.clear();
    reset_scale();
  }
  void reset_scale() {
    depth = 1;
    overflow = 0;
    scale[0][0] = scale[0][1] = scale[0][2] = 1.0f;
  }
};
PatterState patter;

bool valid_pen(int pen) { return pen >= 0 && pen < kPenSlots; }

// A channel times its factor, held to 0-255 (anything not >= 0 is 0), truncated.
int scaled_channel(float factor, float value) {
  const float c = factor * value;
  if (!(c >= 0.0f)) return 0;
  return c > 255.0f ? 255 : (int)c;
}

// A texture coordinate in [0, 1] as 0-65535; outside values keep their low 16 bits as
// the writer takes them, and values no int holds become 0.
int texture_word(float t) {
  const float w = t * 65535.0f;
  if (!(std::fabs(w) < 2147483520.0f)) return 0;
  return (int)w;
}

}  // namespace

void patter_open(const char* name, const char* header) {
  std::vector<char> path(std::strlen(name) + 6);
  std::strcpy(path.data(), name);
  sup_filename(path.data(), "glim");
  patter_close();
  // A render never writes over a file it reads.
  if (qz_file_was_read(path.data(), nullptr, 0) ||
      !(patter.output = glimw_open(path.data(), header))) {
    qz_printf(2, "Could not open pattern substitution file %s\n", path.data());
    return;
  }
  patter.path = path.data();
  patter.reset_scale();
  patter.row = patter.column = 0;
  patter.on = 0;
  for (int pen = 0; pen < patter.count; ++pen)
    if (patter.kinds[pen] != kFree) glimw_define_pen(patter.output, pen, patter.kinds[pen] == 0 ? 1 : 0);
}

void patter_open_image(const char* name, const char* header) {
  switch (patter.target) {
    case PatterState::Target::Own:
      patter_open(name, header);
      break;
    case PatterState::Target::Merged: {
      const std::string merged = patter.merged;
      patter_open(merged.c_str(), output_file_name(merged.c_str()).c_str());
      break;
    }
    case PatterState::Target::None:
      patter_close();
      break;
  }
}

PatterStereoPair::PatterStereoPair(const char* merged) {
  patter.target = PatterState::Target::Merged;
  patter.merged = merged ? merged : "";
}

PatterStereoPair::~PatterStereoPair() {
  patter.target = PatterState::Target::Own;
  patter.merged.clear();
}

void PatterStereoPair::right_eye() { patter.target = PatterState::Target::None; }

void patter_on() { patter.on = 1; }

void patter_close() {
  if (!patter.output) return;
  if (!glimw_close(patter.output)) qz_printf(2, "Failed to write %s.\n", patter.path.c_str());
  patter.output = nullptr;
  patter.on = 0;
}

void patter_push3(float r, float g, float b) {
  // Nesting past the stack's capacity is counted, not held: the pops stay paired and the
  // deepest held factors go on being used.
  if (patter.depth == kScaleDepth) {
    ++patter.overflow;
    return;
  }
  const float* top = patter.scale[patter.depth - 1];
  float* next = patter.scale[patter.depth++];
  next[0] = top[0] * r;
  next[1] = top[1] * g;
  next[2] = top[2] * b;
}

void patter_push(float k) { patter_push3(k, k, k); }

void patter_pop() {
  if (patter.overflow > 0) --patter.overflow;
  else if (patter.depth > 1) --patter.depth;  // entry 0 stays
}

int patter_dot(int pen, float r, float g, float b, float u, float v) {
  if (!patter.output || !patter.on) return 0;
  const float* f = patter.scale[patter.depth - 1];
  const int R = scaled_channel(f[0], r), G = scaled_channel(f[1], g),
            B = scaled_channel(f[2], b);
  if (R == 0 && G == 0 && B == 0) return 0;
  if (patter.row < patter_y) {
    const int rows = patter_y - patter.row;
    if (rows == 1) glimrle_yinc(patter.output);
    else glimrle_yadd(patter.output, rows);
    patter.row = patter_y;
    patter.column = 0;
  }
  if (patter.column < patter_x) {
    patter.output->column += patter_x - patter.column;
    patter.column = patter_x;
  }
  return glimrle_pen_pnt(patter.output, pen, R, G, B, texture_word(u), texture_word(v));
}

int patter_allocate(int kind) {
  for (int pen = 0; pen < patter.count; ++pen)
    if (patter.kinds[pen] == kFree) {
      patter.kinds[pen] = (uint8_t)kind;
      return pen;
    }
  if (patter.count >= GLIM_PENS) return GLIM_PENS;  // the writer ignores this pen
  patter.kinds[patter.count] = (uint8_t)kind;
  return patter.count++;
}

int patter_lookup(const char* name) {
  if (!name) return -1;
  for (int pen = 0; pen < kPenSlots; ++pen)
    if (!patter.names[pen].empty() && patter.names[pen] == name) return pen;
  return -1;
}

void patter_add(const char* name, int pen) {
  if (valid_pen(pen)) patter.names[pen] = name ? name : "";
}

int patter_named_allocate(const char* name, int kind) {
  int pen = patter_lookup(name);
  if (pen >= 0) {
    if (patter.kinds[pen] == kFree) patter.kinds[pen] = (uint8_t)kind;  // given back before
    return pen;
  }
  pen = patter_allocate(kind);
  patter_add(name, pen);
  return pen;
}

int patter_deallocate(int pen) {
  if (valid_pen(pen)) patter.kinds[pen] = kFree;
  return pen;
}

void patter_reset() {
  patter_close();
  patter.reset();
  patter_x = patter_y = 0;
}
