// Line reading of icon files: the active image's XOR bitmap row of the current line as
// colour indices (16-colour images), as bilevel words (2-colour images), or through the
// colour table as red, green and blue rows.
#include "rqx/ICO/ico.h"

namespace {

// Bilevel lines hold 1 for black: a 2-colour image whose first colour is the darker one
// has its indices turned over on the way to bilevel words.
bool first_colour_darker(const ICO_IMAGE& image) {
  auto weight = [](const uint8_t* c) { return int(c[0]) + int(c[1]) + int(c[2]); };
  return weight(image.colours[0]) < weight(image.colours[1]);
}

}  // namespace

int RQX_ico_getline_uncmpr2(GFILE* f, unsigned char* buffer) {
  const uint8_t* row = RQX_ico_current_row(f, RQX_READ_FAILED);
  if (!row) return 0;
  const ICO_IMAGE& image = static_cast<const ICO_SPECS*>(f->specs)->images[f->active_image];
  // The first pixel is in the high bits of a byte.
  if (image.info.biBitCount == 1) {
    for (int x = 0; x < f->width; ++x) buffer[x] = (row[x / 8] >> (7 - x % 8)) & 1;
  } else {
    for (int x = 0; x < f->width; ++x) buffer[x] = (x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4;
  }
  return image.info.biWidth;
}

int RQX_ICO_getline(GFILE* f, int count, void** planes) {
  if (count != 1 && count != 3) {
    RQX_FAIL(f, RQX_FEATURE_ICO, "icon line mode");
    return 0;
  }
  const ICO_SPECS* s = static_cast<const ICO_SPECS*>(f->specs);
  const ICO_IMAGE& image = s->images[f->active_image];
  bool bilevel = image.info.biBitCount == 1;
  bool type_ok = f->data_type == RQX_DT_BYTE || f->data_type == RQX_DT_BILEVEL_RLE ||
                 (bilevel && f->data_type == RQX_DT_BILEVEL);
  if (!type_ok) {
    RQX_FAIL(f, RQX_NOT_STANDARD, "icon line data type");
    return 0;
  }
  // Bilevel words take less room than one byte a pixel: those lines are unpacked aside.
  unsigned char indices[256];
  unsigned char* line = (bilevel && count == 1) ? indices : static_cast<unsigned char*>(planes[0]);
  int n = RQX_ico_getline_uncmpr2(f, line);
  ++f->current_line;
  if (n != f->width) {
    if (!f->status) RQX_FAIL(f, RQX_READ_FAILED, "icon line width");
    return 0;
  }
  if (count == 3) {
    convert_8_to_24(f, line, static_cast<unsigned char*>(planes[1]), static_cast<unsigned char*>(planes[2]), n);
  } else if (bilevel) {
    if (first_colour_darker(image))
      for (int x = 0; x < n; ++x) line[x] ^= 1;
    rqx_pack_binary(static_cast<uint16_t*>(planes[0]), line, n, 1);
  }
  return n;
}
