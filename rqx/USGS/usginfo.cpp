// What a USGS file tells about itself and what a writer may set: header data ids, the
// layout record, the georeference matrix from the header texts, and the four header
// records of a new file.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rqx/USGS/usgs.h"

namespace {

int32_t* as_int(void* value) { return static_cast<int32_t*>(value); }

// Ids answered with 0, and with 1.
bool zero_id(int id) {
  switch (id) {
    case RQX_HDR_VLT_TYPE: case RQX_HDR_VLT_ENTRIES: case RQX_HDR_PACKET_WORDS: case RQX_HDR_APP_TYPE:
    case RQX_HDR_LINE_RECORDS: case RQX_HDR_VERSION: case RQX_HDR_OVERVIEWS: case RQX_HDR_OVERVIEW_FLAGS:
    case RQX_HDR_VLT_ROOM: case RQX_HDR_PACKET_ROOM: case RQX_HDR_COMPRESSION: case RQX_HDR_JPEG_QUALITY:
      return true;
    default:
      return false;
  }
}

bool one_id(int id) { return id == RQX_HDR_TEXT1 || id == RQX_HDR_WORDS_TO_FOLLOW || id == RQX_HDR_PLANAR; }

// Writes v right-aligned into the field (cut to its width from the left when too long).
void put_number(char* text, USGS_FIELD field, int64_t v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%*lld", int(field.width), static_cast<long long>(v));
  size_t n = std::strlen(buffer);
  std::memcpy(text + field.at, buffer + (n - field.width), field.width);
}

bool blank(const char* text, USGS_FIELD field) {
  for (size_t i = 0; i < field.width; ++i)
    if (text[field.at + i] != ' ') return false;
  return true;
}

// A blank field gets a value the probe accepts.
void fill_blank(char* text, USGS_FIELD field, int64_t v) {
  if (blank(text, field)) put_number(text, field, v);
}

// The record texts as they are written: the image's size and band code always (lines of
// another size would not be found), blank checked fields filled, other bytes that a
// text cannot hold made blanks.
void prepare_texts(GFILE* f, USGS_INFO* u, char (*out)[USGS_TEXT]) {
  std::memcpy(out, u->text, sizeof u->text);
  for (int k = 0; k < USGS_RECORDS; ++k)
    for (size_t i = 0; i < USGS_TEXT; ++i)
      if (!usgs_printable(static_cast<unsigned char>(out[k][i]))) out[k][i] = ' ';
  char* r = out[0];
  put_number(r, USGS_LINES, f->height);
  put_number(r, USGS_SAMPLES, f->width);
  put_number(r, USGS_BAND_CODE, u->band_code);
  put_number(r, USGS_CODE_159, u->code_159);
  put_number(r, USGS_CODE_162, u->code_162);
  fill_blank(r, USGS_CODE_141, 1);
  fill_blank(r, USGS_CODE_165, 0);
  fill_blank(r, USGS_CODE_167, 1);
  fill_blank(r, USGS_CODE_169, 1);
  if (blank(r, USGS_ANGLE)) std::memcpy(r + USGS_ANGLE.at, "                     0.0", USGS_ANGLE.width);
  fill_blank(r, USGS_CODE_195, 0);
  fill_blank(r, USGS_CODE_204, 0);
}

}  // namespace

void RQX_USGS_getmatrix(GFILE* f, double* m) {
  USGS_INFO* u = usgs_info(f);
  m[0] = usgs_real(u->text[3], USGS_X_SCALE);
  m[3] = usgs_real(u->text[2], USGS_X_TRANSLATION);
  m[5] = usgs_real(u->text[3], USGS_Y_SCALE);
  m[7] = usgs_real(u->text[2], USGS_Y_TRANSLATION);
}

int RQX_USGS_getformat(GFILE* f) {
  USGS_INFO* u = usgs_info(f);
  bool rgb = u && u->band_code == USGS_BAND_RGB;
  f->bands = rgb ? 3 : 1;
  f->bits = 8;
  return rgb ? RQX_DT_RGB : RQX_DT_BYTE;
}

int RQX_USGS_gethdr(GFILE* f, int id, void* value) {
  USGS_INFO* u = usgs_info(f);
  if (zero_id(id)) {
    *as_int(value) = 0;
    return 0;
  }
  if (one_id(id)) {
    *as_int(value) = 1;
    return 0;
  }
  switch (id) {
    case RQX_HDR_WIDTH: *as_int(value) = f->width; return 0;
    case RQX_HDR_HEIGHT: *as_int(value) = f->height; return 0;
    case RQX_HDR_DATA_TYPE: *as_int(value) = RQX_USGS_getformat(f); return 0;
    case RQX_HDR_MATRIX: RQX_USGS_getmatrix(f, static_cast<double*>(value)); return 0;
    case RQX_HDR_DEVICE_RESOLUTION: {
      double r = usgs_real(u->text[3], USGS_RESOLUTION);
      *as_int(value) = std::isfinite(r) && std::fabs(r) < 2147483647.0 ? int32_t(r) : 0;
      return 0;
    }
    case RQX_HDR_ORIENTATION: *as_int(value) = 4; return 0;
    case RQX_HDR_PIXEL_ASPECT: *static_cast<double*>(value) = 1.0; return 0;
    case RQX_HDR_REAL1: *static_cast<double*>(value) = usgs_real(u->text[0], USGS_ANGLE); return 0;
    case USGS_HDR_TEXTS: {
      char** texts = static_cast<char**>(value);
      for (int k = 0; k < USGS_RECORDS; ++k)
        if (texts[k]) std::memcpy(texts[k], u->text[k], USGS_TEXT);
      return 0;
    }
    default:
      *as_int(value) = 0;
      RQX_FAIL(f, RQX_BAD_FIELD, "usgs gethdr");
      return 1;
  }
}

int RQX_USGS_sethdr(GFILE* f, int id, void* value) {
  USGS_INFO* u = usgs_info(f);
  switch (id) {
    case RQX_HDR_WIDTH: case RQX_HDR_HEIGHT: return 0;
    case RQX_HDR_DATA_TYPE:
      switch (*as_int(value)) {
        case RQX_DT_BYTE: case RQX_DT_GREY_RLE: case RQX_DT_BYTERUNS: case RQX_DT_GREY_JPEG:
          u->band_code = USGS_BAND_GREY;
          u->code_162 = 0;
          f->bands = 1;
          return 0;
        case RQX_DT_RGB:
          // Three bands, one after the other.
          u->band_code = USGS_BAND_RGB;
          u->code_162 = 0;
          f->bands = 3;
          return 0;
        default:
          RQX_FAIL(f, RQX_NOT_STANDARD, "usgs data type");
          return 1;
      }
    case RQX_HDR_REAL1: {
      // The probe takes the field only from 0 to 2 pi: a file written with another
      // angle would not be read back as USGS.
      double angle = *static_cast<double*>(value);
      if (!(angle >= 0.0 && angle <= USGS_TWO_PI)) {
        RQX_FAIL(f, RQX_BAD_VALUE, "usgs angle");
        return 1;
      }
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%25.15f", angle);
      std::memcpy(u->text[0] + USGS_ANGLE.at, buffer, USGS_ANGLE.width);
      return 0;
    }
    case USGS_HDR_TEXTS: {
      char* const* texts = static_cast<char* const*>(value);
      for (int k = 0; k < USGS_RECORDS; ++k)
        if (texts[k]) std::memcpy(u->text[k], texts[k], USGS_TEXT);
      return 0;
    }
    default:
      RQX_FAIL(f, RQX_BAD_FIELD, "usgs sethdr");
      return 1;
  }
}

int RQX_USGS_getstat(GFILE* f, GSTAT* s) {
  s->standard = RQX_STD_USGS;
  RQX_USGS_gethdr(f, RQX_HDR_DEVICE_RESOLUTION, &s->hdr8);
  RQX_USGS_getmatrix(f, s->matrix);
  return 0;
}

int RQX_USGS_setstat(GFILE* f, GSTAT* s) {
  USGS_INFO* u = usgs_info(f);
  f->width = s->width;
  f->height = s->height;
  u->band_code = s->data_type == RQX_DT_RGB ? USGS_BAND_RGB : USGS_BAND_GREY;
  u->code_162 = 0;
  u->code_159 = 0;
  return 0;
}

int RQX_USGS_initstdhdr(GFILE*, GFILE*) {
  if (rqx_debug_level() & 4) RQX_print_debug_error_messages(RQX_UNSUPPORTED, RQX_SOURCE, __LINE__, "usgs initstdhdr");
  return 0;
}

int RQX_USGS_wrthdr(GFILE* f) {
  USGS_INFO* u = usgs_info(f);
  if (!(f->open_mode & (RQX_MODE_WRITE | RQX_MODE_WRITE_MODIFY))) {
    RQX_FAIL(f, RQX_NEED_WRITE, "usgs header");
    return 1;
  }
  if (f->width < USGS_MIN_WRITE_WIDTH) {
    RQX_FAIL(f, RQX_HEADER_FULL, "usgs width below 400");
    return 1;
  }
  if (f->height <= 0 || f->height > 999999 || f->width > 999999) {
    RQX_FAIL(f, RQX_BAD_VALUE, "usgs size");
    return 1;
  }
  char texts[USGS_RECORDS][USGS_TEXT];
  prepare_texts(f, u, texts);
  // A checked field the caller's texts hold out of range would keep the file from being
  // read back as USGS.
  if (!usgs_record_one_fits(texts[0])) {
    RQX_FAIL(f, RQX_BAD_VALUE, "usgs header texts the probe refuses");
    return 1;
  }
  std::vector<char> record(size_t(f->width), ' ');
  for (int k = 0; k < USGS_RECORDS; ++k) {
    std::memcpy(record.data(), texts[k], USGS_TEXT);
    if (f->fwrite(record.data(), 1, record.size(), f->file) != record.size()) {
      RQX_FAIL(f, RQX_WRITE_FAILED, "usgs header");
      return 1;
    }
  }
  std::memcpy(u->text, texts, sizeof texts);
  f->flags |= RQX_F_HEADER_WRITTEN;
  return 0;
}

int64_t RQX_USGS_getimageoffset(GFILE* f) { return 4 * int64_t(f->width); }
