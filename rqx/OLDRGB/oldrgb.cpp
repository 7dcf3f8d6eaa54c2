// The older "Raster!" RGB files: a short text header and byte-run coded RGB lines. The
// open turns the text header into a header record of the maker's format and reads the
// lines with that module's operations, as data type 27 without line records. Read only.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "rqx/CALV/calv.h"

namespace {

// The text header: 512 bytes, parsed without ever running past them.
struct TextHeader {
  const char* p;
  const char* end;

  void skip_space() {
    while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
  }
  bool integer(long* v) {
    skip_space();
    const char* start = p;
    if (p < end && (*p == '-' || *p == '+')) ++p;
    const char* digits = p;
    long value = 0;
    while (p < end && std::isdigit(static_cast<unsigned char>(*p)) && value < 100000000L) value = value * 10 + (*p++ - '0');
    if (p == digits) {
      p = start;
      return false;
    }
    *v = *start == '-' ? -value : value;
    return true;
  }
  void word() {
    skip_space();
    while (p < end && !std::isspace(static_cast<unsigned char>(*p))) ++p;
  }
  // The rest of the line after leading white space, cut to n characters.
  size_t rest_of_line(char* out, size_t n) {
    skip_space();
    size_t k = 0;
    while (p < end && *p != '\n' && *p != '\0') {
      if (*p != '\r' && k < n) out[k++] = *p;
      ++p;
    }
    return k;
  }
};

}  // namespace

GFILE* RQX_open_OLDRGB_r(GFILE* f, const char*, int, int) {
  GCALVSPEC* s = RQX_calv_new_spec(f, "Raster! header");
  if (!s) return nullptr;
  RQX_init_calv_header(f, s);

  char text[512] = {};
  size_t got = 0;
  if (f->fseek(f->file, 8, 0) == 0) got = f->fread(text, 1, sizeof text, f->file);
  TextHeader h{text, text + got};
  long first = 0, width = 0, height = 0, ids[3] = {0, 0, 0}, unused = 0;
  if (!h.integer(&first)) {
    RQX_FAIL(f, RQX_READ_FAILED, "Raster! header");
    RQX_calv_free_specs(f);
    return nullptr;
  }
  if (first != 1) {
    RQX_FAIL(f, RQX_NOT_STANDARD2, "Raster! header");
    RQX_calv_free_specs(f);
    return nullptr;
  }
  h.word();
  // A size that is missing, negative or past the 32-bit fields describes no image.
  if (!h.integer(&width) || !h.integer(&height) || width < 0 || height < 0 || width > INT32_MAX ||
      height > INT32_MAX) {
    RQX_FAIL(f, RQX_READ_FAILED, "Raster! size");
    RQX_calv_free_specs(f);
    return nullptr;
  }
  for (long& v : ids) h.integer(&v);
  h.integer(&unused);
  char title[80] = {}, comment[200] = {};
  h.rest_of_line(title, 79);
  if (h.p < h.end) ++h.p;
  h.rest_of_line(comment, 199);

  f->standard = RQX_STD_CALV;
  f->width = int32_t(width);
  f->height = int32_t(height);
  RQX_init_calv_header(f, s);
  s->data_type = f->data_type = RQX_DT_RGB_BYTERUNS;
  calv_put16(s, CALV_DATA_TYPE, RQX_DT_RGB_BYTERUNS);
  f->bands = 3;
  f->bits = 8;
  // The size is text: a width its byte-run lines cannot describe is refused before any
  // caller sizes a line by it.
  if (calv_check_size_against_data(f, RQX_DT_RGB_BYTERUNS, calv_header_bytes(s), "Raster! size") != 0) {
    RQX_calv_free_specs(f);
    return nullptr;
  }
  for (int i = 0; i < 3; ++i) calv_put32(s, CALV_APP_VALUES + 4 * size_t(i), int32_t(ids[i]));
  std::memcpy(s->header + CALV_TITLE, title, sizeof title);
  std::memcpy(s->header + CALV_APP_TEXT, comment, sizeof comment);

  f->seek = RQX_calv_seek;
  f->rewind = RQX_calv_rewind;
  f->getline = RQX_calv_getline;
  f->get_line = RQX_calv_get_line;
  f->putline = RQX_calv_putline;
  f->put_line = RQX__putline;
  f->gethdr = RQX_calv_get_hdr;
  f->sethdr = RQX_calv_set_hdr_data;
  f->getstat = RQX_calv_get_stat;
  f->setstat = RQX_calv_set_stat;
  f->getvlt = RQX_calv_getvlt;
  f->getformat = RQX_calv_get_format;
  f->getpacket = RQX_calv_get_packet_data;
  f->copydata = RQX_copy_calv_data;
  f->initstdhdr = RQX_calv_init_stdhdr;
  f->initov = RQX_calv_init_ovpkt;
  f->wrthdr = RQX_calv_write_header;
  f->close = RQX_close_calv;
  f->freespecs = RQX_calv_free_specs;
  f->active_ov = -1;
  RQX_seek_to_data0(f);
  return f;
}

void RQX_register_oldrgb() { RQX_register_reader(RQX_PROBE_OLDRGB, RQX_READER{nullptr, RQX_open_OLDRGB_r}); }
