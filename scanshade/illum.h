// Illumination of the scanline renderer: the colour, transmission and depth of one visible
// sample from its material, the view's lights (ambient, parallel, point, spot, sphere),
// an environment reflection, fog and brightness. A local model: no shadows, no rays.
#pragma once

#include <cstdint>

#include "rdpwrf/rdpwrf.h"
#include "scanshade/zbuffer.h"
#include "util/int_power.h"

// Shades the sample at the thread's current position (zbt) into sample. Returns 1 when a
// decal texel of the transparent colour cuts the sample out, else 0.
int illuminate(IMAGE* image, FRAGMENT* sample, ATTRIBUTE_FN attribute, void* record);
// Shades count samples of the thread's current material at screen positions x, y and
// depths z, as illuminate would one after another, into their colour words (what an
// opaque cell keeps); drawn[j] is false when a decal cut sample j out. Samples of a
// material whose look does not vary over the surface are shaded several at a time.
void illuminate_samples(IMAGE* image, int count, const float* x, const float* y, const float* z,
                        ATTRIBUTE_FN attribute, void* record, uint32_t* word, bool* drawn);
// Sets the ambient level (ambient x 255) that every sample starts its ambient sum with.
void place_ambient(double ambient);
float illum_ambient_level();
// Prints one light to standard output (debugging).
void dump_light(const PWRF_LIGHT* light);
// Screen point (sample x, y, depth) to world, in place.
void QZ_screen_to_world(float p[3]);
void QZ_screen_to_world_point(float p[3]);
// One colour value truncated to a byte. Negative light cannot arise from the model; a
// NaN from a degenerate view is black.
inline uint8_t illum_colour_byte(float v) {
  if (!(v > 0.0f)) v = 0.0f;
  return (uint8_t)(v < 255.0f ? (int)v : 255);
}
// Colour values to bytes: when the largest exceeds 255 all three are scaled by
// 255 / largest (the hue is kept); each is then truncated. Inline and written out
// component by component: it runs for every sample shaded and every cell resolved.
inline void illum_colour_bytes(const float colour[3], uint8_t out[3]) {
  float r = colour[0], g = colour[1], b = colour[2];
  float largest = r;
  if (g > largest) largest = g;
  if (b > largest) largest = b;
  if (largest > 255.0f) {
    const float scale = 255.0f / largest;
    r *= scale;
    g *= scale;
    b *= scale;
  }
  out[0] = illum_colour_byte(r);
  out[1] = illum_colour_byte(g);
  out[2] = illum_colour_byte(b);
}
// 1 when a light's level map lights elements of this level (0-63).
int illum_light_on_level(const PWRF_LIGHT* light, int level);
