// PCX files: the probe's test, the header reader, the read and write opens and the
// module's registration with the library. Lines, header data and writing live in the
// module's other files.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "rqx/PCX/pcx.h"

namespace {

uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The header reader reports every failure, whatever the debug level.
void header_failure(GFILE* f, const char* detail) {
  f->status = RQX_READ_FAILED;
  RQX_print_debug_error_messages(RQX_READ_FAILED, RQX_SOURCE, __LINE__, detail);
}

// The 768-byte trailer palette of a version 5 file, when the byte 769 before the end is
// the marker and lies past the header. -1: the trailer could not be read.
int read_trailer(GFILE* f, PCX_SPECS* s) {
  if (s->file_length < f->image_offset + PCX_HEADER_SIZE + PCX_TRAILER_SIZE) return 0;
  if (f->fseek(f->file, s->file_length - PCX_TRAILER_SIZE, SEEK_SET) != 0) return 0;
  if (f->fgetc(f->file) != PCX_TRAILER_MARKER) return 0;
  s->palette = static_cast<unsigned char*>(std::malloc(3 * PCX_TRAILER_COLOURS));
  if (rqx_ck_alloc(s->palette, "pcx trailer palette")) return -1;
  if (f->fread(s->palette, 1, 3 * PCX_TRAILER_COLOURS, f->file) != 3 * PCX_TRAILER_COLOURS) return -1;
  s->palette_kind = PCX_PALETTE_TRAILER;
  s->had_trailer = 1;
  return 1;
}

// A light entry 0 and a dark entry 1 mean the set bits are dark, as the library holds them;
// any other pair (white on black, or two equal entries, which readers take as black and
// white) has its bits flipped on reading.
bool set_bits_are_light(const unsigned char* header_palette) {
  int first = header_palette[0] + header_palette[1] + header_palette[2];
  int second = header_palette[3] + header_palette[4] + header_palette[5];
  return first <= second;
}

}  // namespace

int RQX_pcx_read_header(GFILE* f, PCX_SPECS* s) {
  unsigned char h[PCX_HEADER_SIZE];
  if (f->fseek(f->file, f->image_offset, SEEK_SET) != 0 ||
      f->fread(h, 1, PCX_HEADER_SIZE, f->file) != PCX_HEADER_SIZE) {
    header_failure(f, "pcx header");
    return 1;
  }
  s->manufacturer = h[0];
  s->version = h[PCX_OFF_VERSION];
  s->encoding = h[PCX_OFF_ENCODING];
  s->bits_per_pixel = h[PCX_OFF_BITS];
  s->xmin = le16(h + PCX_OFF_WINDOW);
  s->ymin = le16(h + PCX_OFF_WINDOW + 2);
  s->xmax = le16(h + PCX_OFF_WINDOW + 4);
  s->ymax = le16(h + PCX_OFF_WINDOW + 6);
  s->hdpi = le16(h + PCX_OFF_DPI);
  s->vdpi = le16(h + PCX_OFF_DPI + 2);
  s->planes = h[PCX_OFF_PLANES];
  s->bytes_per_line = le16(h + PCX_OFF_BYTES_PER_LINE);
  s->palette_info = le16(h + PCX_OFF_PALETTE_INFO);
  s->hscreen = le16(h + PCX_OFF_SCREEN);
  s->vscreen = le16(h + PCX_OFF_SCREEN + 2);
  s->file_length = rqx_file_length(f);

  int trailer = 0;
  if (s->version == PCX_WRITE_VERSION) trailer = read_trailer(f, s);
  if (trailer < 0) {
    header_failure(f, "pcx palette");
    return 1;
  }
  if (trailer == 0) {
    s->palette = static_cast<unsigned char*>(std::malloc(3 * PCX_HEADER_COLOURS));
    if (rqx_ck_alloc(s->palette, "pcx header palette")) {
      f->status = RQX_NO_MEMORY;
      return 1;
    }
    std::memcpy(s->palette, h + PCX_OFF_PALETTE, 3 * PCX_HEADER_COLOURS);
    s->palette_kind = PCX_PALETTE_HEADER;
  }
  if (s->planes != 1) {
    std::free(s->palette);
    s->palette = nullptr;
    s->palette_kind = PCX_PALETTE_NONE;
  }
  s->invert = s->planes == 1 && s->bits_per_pixel == 1 && set_bits_are_light(h + PCX_OFF_PALETTE);
  return 0;
}

// The window, the depth and the line length must describe an image the lines can hold.
static bool header_consistent(GFILE* f, const PCX_SPECS* s) {
  if (s->xmax < s->xmin || s->ymax < s->ymin) {
    RQX_FAIL(f, RQX_NOT_STANDARD2, "PCX window");
    return false;
  }
  int bits = s->bits_per_pixel;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8) {
    RQX_FAIL(f, RQX_NOT_STANDARD2, "PCX bits per pixel");
    return false;
  }
  int64_t width = int64_t(s->xmax) - s->xmin + 1;
  if (s->bytes_per_line < (width * bits + 7) / 8) {
    RQX_FAIL(f, RQX_NOT_STANDARD2, "PCX bytes per line");
    return false;
  }
  // Lines of other plane counts would be read as something they are not.
  if (s->planes != 1 && s->planes != 3 && s->planes != 4) {
    RQX_FAIL(f, PCX_UNSUPPORTED, "PCX numplanes");
    return false;
  }
  return true;
}

// The handle's colour table: the 16 header entries then zeros, or the 256 trailer entries;
// a flipped bilevel file swaps its first two entries so that they follow the bits.
static bool install_colour_table(GFILE* f, PCX_SPECS* s) {
  if (s->palette_kind == PCX_PALETTE_NONE) return true;
  f->colour_lookup = static_cast<unsigned char*>(std::calloc(3 * PCX_TRAILER_COLOURS, 1));
  if (rqx_ck_alloc(f->colour_lookup, "pcx colour table")) {
    f->status = RQX_NO_MEMORY;
    return false;
  }
  int colours = s->palette_kind == PCX_PALETTE_TRAILER ? PCX_TRAILER_COLOURS : PCX_HEADER_COLOURS;
  if (s->invert) {
    for (int c = 0; c < 3; ++c) std::swap(s->palette[c], s->palette[3 + c]);
  }
  std::memcpy(f->colour_lookup, s->palette, 3 * size_t(colours));
  f->vlt_bits = 8;
  return true;
}

static void install_slots(GFILE* f, bool writing) {
  f->getline = RQX_all_getline;
  f->get_line = RQX_PCX_getline;
  f->getrleline = RQX_PCX_getrleline;
  if (writing) f->putline = RQX_PCX_putline;
  f->putrleline = RQX_PCX_putrleline;
  f->gethdr = RQX_PCX_get_hdr_data;
  f->sethdr = RQX_PCX_set_hdr_data;
  f->getstat = RQX_PCX_get_stat;
  f->setstat = RQX_PCX_set_stat;
  f->getvlt = RQX_PCX_getvlt;
  f->getformat = RQX_PCX_get_format;
  f->wrthdr = RQX_PCX_write_header;
  f->seek = RQX_PCX_seek;
  f->rewind = RQX_PCX_rewind;
  f->getnumimages = RQX_PCX_get_num_images;
  f->setnumimages = RQX_PCX_set_num_images;
  f->setactiveimage = RQX_PCX_set_active_image;
  f->randomize = RQX_PCX_randomize;
  f->close = RQX_close_PCX;
  f->freespecs = RQX_PCX_free_specs;
}

int pcx_file(const unsigned char* b) {
  int version = b[PCX_OFF_VERSION], bits = b[PCX_OFF_BITS];
  return b[0] == PCX_MANUFACTURER && (version == 0 || (version >= 2 && version <= 5)) &&
         (bits == 1 || bits == 2 || bits == 4 || bits == 8);
}

// A failed open leaves the record (and the specs block) to the core, which does not know
// what hangs from the specs.
static GFILE* refuse(GFILE* f) {
  RQX_PCX_free_specs(f);
  return nullptr;
}

GFILE* RQX_open_PCX_r(GFILE* f) {
  PCX_SPECS* s = static_cast<PCX_SPECS*>(std::calloc(1, sizeof(PCX_SPECS)));
  if (rqx_ck_alloc(s, "pcx specs")) {
    f->status = RQX_NO_MEMORY;
    return nullptr;
  }
  f->specs = s;
  s->file = f->file;
  if (RQX_pcx_read_header(f, s) != 0 || !header_consistent(f, s)) return refuse(f);

  f->width = int32_t(s->xmax) - s->xmin + 1;
  f->height = int32_t(s->ymax) - s->ymin + 1;
  f->line_offsets = static_cast<int64_t*>(std::calloc(size_t(f->height) + 1, sizeof(int64_t)));
  if (rqx_ck_alloc(f->line_offsets, "pcx line index")) {
    f->status = RQX_NO_MEMORY;
    return refuse(f);
  }
  f->standard = RQX_STD_PCX;
  s->aspect = s->vdpi ? double(s->hdpi) / s->vdpi : 0.0;
  if (!install_colour_table(f, s)) return refuse(f);
  f->active_ov = -2;
  s->next_line = 0;
  f->data_type = RQX_PCX_get_format(f);
  s->line_buffer = static_cast<unsigned char*>(std::malloc(s->bytes_per_line));
  if (rqx_ck_alloc(s->line_buffer, "pcx line buffer")) {
    f->status = RQX_NO_MEMORY;
    return refuse(f);
  }
  install_slots(f, false);
  int64_t data0 = f->image_offset + PCX_HEADER_SIZE;
  f->line_offsets[0] = data0;
  f->current_line = 0;
  if (f->fseek(f->file, data0, SEEK_SET) != 0) {
    RQX_FAIL(f, RQX_READ_FAILED, "pcx data");
    return refuse(f);
  }
  return f;
}

// The record starts zeroed.
static void init_pcx_struct(PCX_SPECS* s) {
  s->manufacturer = PCX_MANUFACTURER;
  s->version = PCX_WRITE_VERSION;
  s->encoding = PCX_ENCODING_RLE;
  s->bits_per_pixel = 8;
  s->hdpi = s->vdpi = PCX_DEFAULT_DPI;
  s->palette_kind = PCX_PALETTE_NONE;
  s->planes = 3;
  s->palette_info = 1;
  s->next_line = -1;
}

int RQX_open_PCX_w(GFILE* f) {
  PCX_SPECS* s = static_cast<PCX_SPECS*>(std::calloc(1, sizeof(PCX_SPECS)));
  if (rqx_ck_alloc(s, "pcx specs")) {
    f->status = RQX_NO_MEMORY;
    return 1;
  }
  f->frewind(f->file);
  init_pcx_struct(s);
  s->file = f->file;
  f->specs = s;
  f->standard = RQX_STD_PCX;
  install_slots(f, true);
  return 0;
}

// The probe's row: the test on the first bytes, then the read open.
static int probe_pcx(GFILE*, const char*, const unsigned char* first512) { return pcx_file(first512); }
static GFILE* open_pcx_row(GFILE* f, const char*, int, int) { return RQX_open_PCX_r(f); }

void RQX_register_pcx() {
  RQX_register_reader(RQX_PROBE_PCX, RQX_READER{probe_pcx, open_pcx_row});
  RQX_register_writer(RQX_STD_PCX, RQX_open_PCX_w);
}
