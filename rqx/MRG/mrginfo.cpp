// What an MRG map tells about itself: header data ids, the layout record, the colour
// table, the georeference matrix and the map description.
#include <cctype>
#include <cstring>
#include <string>

#include "rqx/MRG/mrg.h"

namespace {

// Pi / 180, applied to the decimal degrees that mrg_dms_degrees returns.
constexpr double kRadiansPerDegree = 0.017453292519943295;

int32_t* as_int(void* value) { return static_cast<int32_t*>(value); }

// Ids for which RQX_MRG_gethdr stores an int 0 and reports success instead of failing as it does
// for an unknown id.
bool zero_id(int id) {
  switch (id) {
    case RQX_HDR_PACKET_WORDS: case RQX_HDR_DEVICE_RESOLUTION: case RQX_HDR_APP_TYPE: case RQX_HDR_LINE_RECORDS:
    case RQX_HDR_VERSION: case RQX_HDR_OVERVIEWS: case RQX_HDR_OVERVIEW_FLAGS: case RQX_HDR_VLT_ROOM:
    case RQX_HDR_PACKET_ROOM: case RQX_HDR_COMPRESSION: case RQX_HDR_JPEG_QUALITY:
      return true;
    default:
      return false;
  }
}

// The header number is in ten-thousandths: 250000 gives 25.0. A blank field, or a number whose
// whole part is 0, gives 1.0, so the matrix diagonal does not become zero.
double scale(const MRG_INFO* m) {
  double v = mrg_real(m->header, m->kind == 1 ? 20 : 220, 35);
  return static_cast<int64_t>(v) != 0 ? v * 0.0001 : 1.0;
}

// The field holds degrees, minutes and seconds packed as one number: 453000 is 45 degrees 30
// minutes, so 45.5 degrees or about 0.794 radians.
double dms_radians(const MRG_INFO* m, size_t at, size_t width) {
  return mrg_dms_degrees(mrg_real(m->header, at, width)) * kRadiansPerDegree;
}

// A number directly followed by its hemisphere letter, in degrees.
double coordinate(const MRG_INFO* m, size_t at) {
  std::string s(reinterpret_cast<const char*>(m->header) + at, 11);
  size_t end = s.find_last_not_of(' ');
  char letter = end == std::string::npos ? ' ' : s[end];
  // A letter at the end is left out of the number; a field ending in a digit is read at its full
  // 11 characters.
  double v = mrg_real(m->header, at, std::isalpha(static_cast<unsigned char>(letter)) ? end : 11);
  // Kind 1 counts hundredths of a second, so two digits are dropped before the degrees are
  // unpacked.
  if (m->kind == 1) v *= 0.01;
  // The sign goes on before unpacking, which truncates toward zero and so gives all parts the same
  // sign: 1223000W becomes -1223000, then -122.5.
  if (letter == 'W' || letter == 'S' || letter == 'w' || letter == 's') v = -v;
  return mrg_dms_degrees(v);
}

// A blank-trimmed word of the header, at most n - 1 characters, ended by a zero byte.
void word(const MRG_INFO* m, size_t at, size_t width, char* out, size_t n) {
  std::string s(reinterpret_cast<const char*>(m->header) + at, width);
  size_t first = s.find_first_not_of(' ');
  s = first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(' ') - first + 1);
  std::memset(out, 0, n);
  std::memcpy(out, s.data(), std::min(s.size(), n - 1));
}

}  // namespace

void RQX_MRG_getmatrix(GFILE* f, double* matrix) {
  MRG_INFO* m = mrg_info(f);
  for (int i = 0; i < 16; ++i) matrix[i] = 0.0;
  // Elements 0 and 5 share one scale; kind 1 then fills 12 to 15 with angles, element 15 included,
  // while kind 2 uses 3 and 7 and keeps 1.0 in 15.
  matrix[0] = matrix[5] = scale(m);
  matrix[10] = 1.0;
  if (m->kind == 1) {
    matrix[12] = dms_radians(m, 158, 11);
    matrix[13] = dms_radians(m, 169, 10);
    matrix[14] = dms_radians(m, 179, 11);
    matrix[15] = dms_radians(m, 190, 10);
  } else {
    matrix[3] = dms_radians(m, 358, 11);
    matrix[7] = dms_radians(m, 369, 11);
    matrix[15] = 1.0;
  }
}

void RQX_MRG_getstruct(GFILE* f, MRG_MAP_DESCRIPTION* d) {
  MRG_INFO* m = mrg_info(f);
  bool one = m->kind == 1;
  std::memset(d, 0, sizeof *d);
  // The name is copied at its fixed width, trailing blanks included, unlike the codes that word()
  // trims.
  std::memcpy(d->name, m->header + (one ? 0 : 189), one ? 19 : 31);
  word(m, one ? 111 : 311, 3, d->projection, sizeof d->projection);
  word(m, one ? 55 : 255, 3, d->code2, sizeof d->code2);
  word(m, one ? 83 : 283, 3, d->code3, sizeof d->code3);
  bool tc = std::strcmp(d->projection, "TC") == 0;
  d->coordinates[0] = coordinate(m, one ? 114 : 314);
  // For kind 1 with projection TC the second field is a plain number, without hemisphere or degree
  // unpacking; coordinates 2 and 3 stay 0 from the memset.
  if (one && tc) {
    d->coordinates[1] = mrg_real(m->header, 125, 11);
  } else {
    for (int i = 1; i < 4; ++i) d->coordinates[i] = coordinate(m, (one ? 114 : 314) + 11 * size_t(i));
  }
  // Six-degree zones counted from the central meridian: -123 gives -126 / 6 + 31 = 10. For other
  // kind 1 maps the zone stays 0.
  if (!one || tc) d->zone = int32_t((d->coordinates[0] - 3.0) / 6.0) + 31;
  // A blank field reads as 0.0 and so counts as north.
  d->hemisphere = mrg_real(m->header, one ? 169 : 432, 10) < 0.0 ? 's' : 'n';
}

// The id decides what value must point to: 16 doubles for the matrix, one double for the pixel
// aspect, an MRG_MAP_DESCRIPTION for the description, an int32_t for the others.
int RQX_MRG_gethdr(GFILE* f, int id, void* value) {
  MRG_INFO* m = mrg_info(f);
  if (zero_id(id)) {
    *as_int(value) = 0;
    return 0;
  }
  switch (id) {
    case RQX_HDR_WIDTH: *as_int(value) = f->width; return 0;
    case RQX_HDR_HEIGHT: *as_int(value) = f->height; return 0;
    case RQX_HDR_DATA_TYPE: case RQX_HDR_VLT_TYPE: *as_int(value) = 2; return 0;
    case RQX_HDR_MATRIX: RQX_MRG_getmatrix(f, static_cast<double*>(value)); return 0;
    // One more than the header's count, because the open puts white at index 0 and the file's
    // colours from index 1.
    case RQX_HDR_VLT_ENTRIES: *as_int(value) = m->colours + 1; return 0;
    case RQX_HDR_ORIENTATION: *as_int(value) = 4; return 0;
    case RQX_HDR_PIXEL_ASPECT: *static_cast<double*>(value) = 1.0; return 0;
    case RQX_HDR_TILE_SIZE: *as_int(value) = MRG_TILE; return 0;
    case RQX_HDR_TILE_HEIGHT: *as_int(value) = MRG_TILE; return 0;
    case RQX_HDR_TILES_ACROSS: *as_int(value) = f->tile->tiles_across; return 0;
    case RQX_HDR_TILES_DOWN: *as_int(value) = f->tile->tiles_down; return 0;
    case RQX_HDR_STANDARD: *as_int(value) = RQX_STD_MRG; return 0;
    case RQX_HDR_PLANAR: *as_int(value) = 1; return 0;
    case MRG_HDR_DESCRIPTION: RQX_MRG_getstruct(f, static_cast<MRG_MAP_DESCRIPTION*>(value)); return 0;
    default:
      RQX_FAIL(f, RQX_BAD_FIELD, "MRG gethdr");
      return 1;
  }
}

int RQX_MRG_getstat(GFILE* f, GSTAT* s) {
  MRG_INFO* m = mrg_info(f);
  s->data_type = RQX_DT_BYTE;
  s->vlt_type = 2;
  s->vlt_entries = m->colours + 1;
  return 0;
}

int RQX_MRG_getvlt(GFILE* f, GVLT* vlt) {
  MRG_INFO* m = mrg_info(f);
  if (m->colours < 1 || !f->colour_lookup) {
    RQX_FAIL(f, RQX_NO_VLT, "MRG colour table");
    return 1;
  }
  // The caller's array needs room for 255 entries, whatever the number of colours.
  for (int i = 0; i <= 254; ++i) {
    vlt[i].index = uint16_t(i);
    // Entries past the table get their index, but their colours stay as the caller left them.
    if (i > m->colours) continue;
    // The 8-bit value goes into the high byte of the 16-bit one: 200 becomes 51200.
    vlt[i].red = uint16_t(f->colour_lookup[3 * i] << 8);
    vlt[i].green = uint16_t(f->colour_lookup[3 * i + 1] << 8);
    vlt[i].blue = uint16_t(f->colour_lookup[3 * i + 2] << 8);
  }
  return 0;
}
