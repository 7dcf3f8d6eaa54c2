// Line writing of icon files: a line of colour indices (16-colour images) or of bilevel
// words (2-colour images) packed into the active image's XOR bitmap row of the current
// line; the file is written at close.
#include "rqx/ICO/ico.h"

int RQX_icoputline(GFILE* f, const unsigned char* line) {
  uint8_t* row = RQX_ico_current_row(f, RQX_WRITE_FAILED);
  if (!row) return 0;
  const ICO_IMAGE& image = static_cast<const ICO_SPECS*>(f->specs)->images[f->active_image];
  int width = f->width;
  // The first pixel goes to the high bits of a byte.
  if (image.info.biBitCount == 1) {
    // A bilevel line's 1 (black) is colour index 1.
    unsigned char pixels[256];
    rqx_unpack_binary(reinterpret_cast<const uint16_t*>(line), pixels, width, 0, 1);
    for (int x = 0; x < width; x += 8) {
      uint8_t byte = 0;
      for (int k = 0; k < 8 && x + k < width; ++k) byte |= uint8_t(pixels[x + k] << (7 - k));
      row[x / 8] = byte;
    }
    return image.info.biWidth;
  }
  // Each pixel keeps the low 4 bits of its byte.
  for (int x = 0; x < width; x += 2) {
    uint8_t second = x + 1 < width ? line[x + 1] & 0x0F : 0;
    row[x / 2] = uint8_t((line[x] & 0x0F) << 4 | second);
  }
  return image.info.biWidth;
}

int RQX_ICO_putline(GFILE* f, int count, void** planes) {
  if (count != 1) {
    RQX_FAIL(f, RQX_FEATURE_ICO, "icon line mode");
    return 0;
  }
  // Checks the line and makes the header of the active image when it is not made yet.
  if (putline_error_check(f)) return 0;
  return RQX_icoputline(f, static_cast<const unsigned char*>(planes[0]));
}
