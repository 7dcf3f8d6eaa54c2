// How the pen library reads the lines of a pattern or bump image by its data type: the
// raster library hands most types out as red, green and blue byte planes, but the lines
// of a 16-bit grey image and of a grey JPEG only as their one band, and samples of 32 bits
// and more (counts, reals) carry no colour a texel or a height could take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "rqx/rqx.h"

enum class SampleRows {
  Planes,     // rqx_get_rgb_line: red, green and blue bytes of width pixels
  GreyBytes,  // rqx_get_line: one grey byte a pixel
  GreyWords,  // rqx_get_line: one 16-bit grey sample a pixel, its high byte the level
  Refused,    // no colour or height of its own
};

inline SampleRows sample_rows(int32_t data_type) {
  switch (data_type) {
    case RQX_DT_GREY_JPEG: return SampleRows::GreyBytes;
    case RQX_DT_SHORT: return SampleRows::GreyWords;
    case RQX_DT_INT32:
    case RQX_DT_FLOAT32:
    case RQX_DT_INT64:
    case RQX_DT_FLOAT64:
    case RQX_DT_SIXTEEN: return SampleRows::Refused;
    default: return SampleRows::Planes;
  }
}

// The grey level of 16-bit sample i of a line rqx_get_line delivered.
inline uint8_t grey_of_word(const uint8_t* line, size_t i) {
  uint16_t sample;
  std::memcpy(&sample, line + 2 * i, sizeof sample);
  return static_cast<uint8_t>(sample >> 8);
}
