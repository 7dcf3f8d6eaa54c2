// PNM files: the header reader, the read and write opens and the module's registration.
// Lines, header data, positioning and writing live in the module's other files.
#include <cstdlib>

#include "rqx/PNM/pnm.h"

namespace {

// The next decimal number of the header: blanks and comments ('#' to the end of the line)
// before it are passed over, and the one character that ends it is consumed. 0 with the
// number, else the status: the end of the file, a field that is not a number, or one too
// large for the header.
int32_t header_number(GFILE* f, int64_t* value) {
  int c = f->fgetc(f->file);
  for (;;) {
    while (c != EOF && pnm_space(c)) c = f->fgetc(f->file);
    if (c != '#') break;
    pnm_skip_comment(f);
    c = f->fgetc(f->file);
  }
  if (c == EOF) return RQX_READ_FAILED;
  if (c < '0' || c > '9') return RQX_NOT_STANDARD2;
  int64_t v = 0;
  while (c >= '0' && c <= '9') {
    v = v * 10 + (c - '0');
    if (v > INT32_MAX) return RQX_NOT_STANDARD2;
    c = f->fgetc(f->file);
  }
  // The character that ends the last number is the single white space before the data.
  if (c != EOF && !pnm_space(c) && c != '#') return RQX_NOT_STANDARD2;
  if (c == '#') pnm_skip_comment(f);
  *value = v;
  return 0;
}

// The fewest bytes one line of the image data can take: a raw file holds every line in
// full; a plain file at least one character a sample.
int64_t least_line_bytes(int kind, int64_t width, int32_t maxval) {
  int64_t sample_bytes = maxval > 255 ? 2 : 1;
  switch (kind) {
    case 1: case 2: return width;
    case 3: return 3 * width;
    case 4: return (width + 7) / 8;
    case 5: return width * sample_bytes;
    default: return 3 * width * sample_bytes;
  }
}

GFILE* refuse(GFILE* f, int32_t status, const char* detail) {
  RQX_FAIL(f, status, detail);
  std::free(f->line_offsets);
  f->line_offsets = nullptr;
  return nullptr;
}

}  // namespace

void pnm_install_slots(GFILE* f) {
  f->getline = RQX_PNM_getline;
  f->get_line = RQX_PNM__getline;
  f->getrleline = RQX_PNM_getrleline;
  f->putline = RQX_PNM_putline;
  f->put_line = RQX_PNM__putline;
  f->gethdr = RQX_PNM_get_header;
  f->sethdr = RQX_PNM_set_header;
  f->getstat = RQX_PNM_get_stat;
  f->setstat = RQX_PNM_set_stat;
  f->getformat = RQX_PNM_get_format;
  f->copydata = RQX_PNM_copydata;
  f->wrthdr = RQX_PNM_write_header;
  f->seek = RQX_PNM_seek;
  f->rewind = RQX_PNM_rewind;
  f->getnumimages = RQX_PNM_get_num_images;
  f->randomize = RQX_PNM_randomize;
  f->close = RQX_PNM_close;
  f->freespecs = RQX_PNM_freespecs;
}

GFILE* RQX_open_PNM_r(GFILE* f) {
  f->frewind(f->file);
  int first = f->fgetc(f->file);
  int second = f->fgetc(f->file);
  int kind = second - '0';
  if (first != 'P' || kind < 1 || kind > 6) return refuse(f, RQX_NOT_STANDARD2, "PNM kind");
  int c = f->fgetc(f->file);
  if (c == EOF) return refuse(f, RQX_READ_FAILED, "PNM header");
  if (!pnm_space(c) && c != '#') return refuse(f, RQX_NOT_STANDARD2, "PNM kind");
  if (c == '#') f->fseek(f->file, -1, SEEK_CUR);

  int64_t width = 0, height = 0, maxval = pnm_bitmap(kind) ? 1 : PNM_DEFAULT_MAXVAL;
  int32_t status = header_number(f, &width);
  if (!status) status = header_number(f, &height);
  if (!status && !pnm_bitmap(kind)) status = header_number(f, &maxval);
  if (status) return refuse(f, status, "PNM header");
  if (width < 1 || height < 1) return refuse(f, RQX_NOT_STANDARD2, "PNM size");
  if (maxval < 1 || maxval > PNM_LARGEST_MAXVAL) return refuse(f, RQX_NOT_STANDARD2, "PNM maxval");

  int64_t data0 = f->ftell(f->file);
  int64_t length = rqx_file_length(f);
  if (data0 < 0 || length < 0) return refuse(f, RQX_READ_FAILED, "PNM header");
  if (length < data0 || height > (length - data0) / least_line_bytes(kind, width, int32_t(maxval)))
    return refuse(f, RQX_NOT_STANDARD2, "PNM file shorter than its image");

  PNM_SPECS* s = static_cast<PNM_SPECS*>(std::calloc(1, sizeof(PNM_SPECS)));
  if (rqx_ck_alloc(s, "pnm specs")) return refuse(f, RQX_NO_MEMORY, "pnm specs");
  f->specs = s;
  s->kind = int16_t(kind);
  s->maxval = int32_t(maxval);
  s->width = int32_t(width);
  s->height = int32_t(height);
  if (!pnm_new_line_table(f, height)) return refuse(f, RQX_NO_MEMORY, "pnm line table");

  f->width = s->width;
  f->height = s->height;
  pnm_layout_from_kind(f, kind);
  f->standard = RQX_STD_PNM;
  f->active_ov = -1;
  f->comp_kind = RQX_COMP_NONE;
  f->comp_option = 0;
  f->vlt_bits = 0;
  f->data_type = RQX_PNM_get_format(f);
  pnm_install_slots(f);
  f->line_offsets[0] = data0;
  f->current_line = 0;
  return f;
}

int RQX_open_PNM_w(GFILE* f) {
  if (!f->specs) {
    f->specs = std::calloc(1, sizeof(PNM_SPECS));
    if (rqx_ck_alloc(f->specs, "pnm specs")) {
      f->status = RQX_NO_MEMORY;
      return 1;
    }
  }
  PNM_SPECS* s = pnm_specs(f);
  f->frewind(f->file);
  if (f->bands == 1 && f->bits == 1) s->kind = 4;
  else if (f->bands == 1 && f->bits == 8) s->kind = 5;
  else if (f->bands == 3) s->kind = 6;
  else s->kind = 0;
  s->width = f->width;
  s->height = f->height;
  s->maxval = PNM_DEFAULT_MAXVAL;
  if (f->height > 0 && !pnm_new_line_table(f, f->height)) return 1;
  f->standard = RQX_STD_PNM;
  pnm_install_slots(f);
  return 0;
}

static GFILE* open_pnm_row(GFILE* f, const char*, int, int) { return RQX_open_PNM_r(f); }

void RQX_register_pnm() {
  RQX_register_reader(RQX_PROBE_PNM, RQX_READER{nullptr, open_pnm_row});
  RQX_register_writer(RQX_STD_PNM, RQX_open_PNM_w);
}
