// Line reading of icon files: the active image's XOR bitmap row of the current line as
// colour indices, or through the colour table as red, green and blue rows.
#include "rqx/ICO/ico.h"

int RQX_ico_getline_uncmpr2(GFILE* f, unsigned char* buffer) {
  const ICO_SPECS* s = static_cast<const ICO_SPECS*>(f->specs);
  const ICO_IMAGE& image = s->images[f->active_image];
  const ICO_ENTRY& e = s->entries[f->active_image];
  if (image.info.biBitCount != ICO_MAX_BITS) {
    RQX_FAIL(f, RQX_FEATURE_ICO, "icon lines of other than 4 bits");
    return 0;
  }
  // The caller's buffer holds the record's width; the image must have that width.
  if (f->width != e.width || f->current_line < 0 || f->current_line >= e.height) {
    RQX_FAIL(f, RQX_READ_FAILED, "icon line outside the image");
    return 0;
  }
  // Rows are stored bottom-up, two pixels a byte, the first in the high nibble.
  const uint8_t* row = image.xor_map + ico_row_bytes(e.width, ICO_MAX_BITS) * size_t(e.height - 1 - f->current_line);
  for (int x = 0; x < e.width; ++x) buffer[x] = (x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4;
  return image.info.biWidth;
}

int RQX_ICO_getline(GFILE* f, int count, void** planes) {
  if (count != 1 && count != 3) {
    RQX_FAIL(f, RQX_FEATURE_ICO, "icon line mode");
    return 0;
  }
  if (f->data_type != RQX_DT_BYTE && f->data_type != RQX_DT_BILEVEL_RLE) {
    RQX_FAIL(f, RQX_NOT_STANDARD, "icon line data type");
    return 0;
  }
  unsigned char* line = static_cast<unsigned char*>(planes[0]);
  int n = RQX_ico_getline_uncmpr2(f, line);
  ++f->current_line;
  if (n != f->width) {
    if (!f->status) RQX_FAIL(f, RQX_READ_FAILED, "icon line width");
    return 0;
  }
  if (count == 3)
    convert_8_to_24(f, line, static_cast<unsigned char*>(planes[1]), static_cast<unsigned char*>(planes[2]), n);
  return n;
}
