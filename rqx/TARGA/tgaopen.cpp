// Targa files: the read and write opens, the small slots (positioning, image count,
// close) and the module's registration. A Targa file has no magic number, so the read
// open checks every header field before it claims the file; a file it refuses counts as
// not recognised.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/byteorder.h"
#include "rqx/TARGA/tga.h"

namespace {

void release_buffers(GFILE* f) {
  TGA_SPECS* s = tga_specs(f);
  if (!s) return;
  std::free(s->line_scratch);
  std::free(s->image);
  s->line_scratch = nullptr;
  s->image = nullptr;
  s->cursor = nullptr;
  s->decoded = -1;
}

// Frees and detaches what a failed read open hung on the record.
GFILE* refuse(GFILE* f, int32_t status, const char* detail) {
  RQX_FAIL(f, status, detail);
  release_buffers(f);
  std::free(f->specs);
  f->specs = nullptr;
  std::free(f->colour_lookup);
  f->colour_lookup = nullptr;
  f->vlt_bits = 0;
  return nullptr;
}

// The 18-byte header and the id text, with every field checked; null with the reason.
const char* read_header(GFILE* f, TGA_SPECS* s) {
  unsigned char h[TGA_HEADER_BYTES];
  if (f->fseek(f->file, 0, 0) != 0 || f->fread(h, 1, sizeof h, f->file) != sizeof h) return "Targa header";
  s->id_length = h[0];
  s->cmap_type = h[1];
  s->image_type = h[2];
  s->cmap_first = plat_get_le16(h + 3);
  s->cmap_length = plat_get_le16(h + 5);
  s->cmap_entry_size = h[7] == 15 ? 16 : h[7];
  s->x_origin = plat_get_le16(h + 8);
  s->y_origin = plat_get_le16(h + 10);
  s->width = plat_get_le16(h + 12);
  s->height = plat_get_le16(h + 14);
  s->pixel_depth = h[16];
  s->descriptor = h[17];
  if (s->cmap_type > 1 || !tga_known_type(s->image_type)) return "Targa image type";
  if (s->cmap_type && (s->cmap_length > TGA_MAX_CMAP_LENGTH ||
                       (s->cmap_entry_size != 16 && s->cmap_entry_size != 24 && s->cmap_entry_size != 32)))
    return "Targa colour map";
  if (s->width < 1 || s->width > TGA_MAX_SIZE || s->height < 1 || s->height > TGA_MAX_SIZE) return "Targa size";
  if (s->pixel_depth != 8 && s->pixel_depth != 16 && s->pixel_depth != 24 && s->pixel_depth != 32)
    return "Targa pixel depth";
  if (s->descriptor >= TGA_DESCRIPTOR_LIMIT) return "Targa descriptor";
  if (s->id_length && f->fread(s->id_text, 1, s->id_length, f->file) != s->id_length) return "Targa id";
  return nullptr;
}

// Entry first+k of the file's colour map into the record's colour table, which holds the
// 256 entries that 8-bit indices reach (the rest of a longer map is never looked up).
const char* read_colour_map(GFILE* f, TGA_SPECS* s) {
  f->colour_lookup = static_cast<unsigned char*>(std::calloc(TGA_PALETTE_ENTRIES, 3));
  if (!f->colour_lookup) return "Targa colour table";
  size_t entry = (s->cmap_entry_size + 7u) / 8u;
  std::vector<unsigned char> map(entry * s->cmap_length);
  if (!map.empty() && (f->fseek(f->file, s->cmap_offset, 0) != 0 ||
                       f->fread(map.data(), 1, map.size(), f->file) != map.size()))
    return "Targa colour map";
  unsigned char* table = f->colour_lookup;
  for (size_t k = 0; k < s->cmap_length && s->cmap_first + k < TGA_PALETTE_ENTRIES; ++k) {
    const unsigned char* e = map.data() + k * entry;
    unsigned char* rgb = table + 3 * (s->cmap_first + k);
    if (entry == 2) {
      tga_split_555(plat_get_le16(e), rgb);
    } else {
      rgb[0] = e[2];
      rgb[1] = e[1];
      rgb[2] = e[0];
    }
  }
  f->vlt_bits = entry == 2 ? 5 : 8;
  return nullptr;
}

int RQX_TGA_seek(GFILE* f, int line) {
  if (RQX_squetch_seek(f, line, "Targa squetch", &line) < 0) return 1;
  f->current_line = line;
  return 0;
}

void RQX_TGA_rewind(GFILE* f) {
  RQX_squetch_restart(f);
  f->current_line = 0;
}

int RQX_TGA_get_num_images(GFILE*) { return 1; }
int RQX_TGA_set_num_images(GFILE*, int) { return 0; }
int RQX_TGA_set_active_image(GFILE*, int) { return 0; }
int RQX_TGA_randomize(GFILE*) { return 0; }
// A file whose writing failed is left incomplete: the status makes the core drop it. A
// new file closed before its last line is completed with blank rows.
void RQX_close_TGA(GFILE* f) {
  TGA_SPECS* s = tga_specs(f);
  if (s && s->write_status) RQX_FAIL(f, s->write_status, "Targa file incomplete");
  else if (s) RQX_complete_new_file(f);
  release_buffers(f);
}
void RQX_TGA_free_specs(GFILE* f) { release_buffers(f); }

void install_slots(GFILE* f) {
  f->getline = RQX_all_getline;
  f->get_line = RQX_TGA_getline;
  f->putline = RQX_TGA_putline;
  f->gethdr = RQX_TGA_get_hdr_data;
  f->sethdr = RQX_TGA_set_hdr_data;
  f->getstat = RQX_TGA_get_stat;
  f->setstat = RQX_TGA_set_stat;
  f->getvlt = RQX_TGA_getvlt;
  f->getformat = RQX_TGA_get_format;
  f->wrthdr = RQX_TGA_write_header;
  f->seek = RQX_TGA_seek;
  f->rewind = RQX_TGA_rewind;
  f->getnumimages = RQX_TGA_get_num_images;
  f->setnumimages = RQX_TGA_set_num_images;
  f->setactiveimage = RQX_TGA_set_active_image;
  f->randomize = RQX_TGA_randomize;
  f->close = RQX_close_TGA;
  f->freespecs = RQX_TGA_free_specs;
}

}  // namespace

GFILE* RQX_open_TGA_r(GFILE* f, const char*, int, int) {
  TGA_SPECS* s = static_cast<TGA_SPECS*>(std::calloc(1, sizeof(TGA_SPECS)));
  if (!s) {
    RQX_FAIL(f, RQX_NO_MEMORY, "Targa specs");
    return nullptr;
  }
  f->specs = s;
  s->stream = f->file;
  s->decoded = -1;
  if (f->fseek(f->file, 0, 2) != 0) return refuse(f, RQX_READ_FAILED, "Targa length");
  s->file_length = f->ftell(f->file);
  if (s->file_length < TGA_HEADER_BYTES) return refuse(f, RQX_READ_FAILED, "Targa header");
  if (const char* why = read_header(f, s)) return refuse(f, RQX_READ_FAILED, why);

  // A true-colour file may carry a colour map it does not use; it is skipped all the same.
  s->cmap_offset = TGA_HEADER_BYTES + s->id_length;
  s->data_offset = s->cmap_offset + (s->cmap_type ? int64_t(s->cmap_length) * ((s->cmap_entry_size + 7) / 8) : 0);
  // The footer of a Targa 2.0 file is optional: files without one (ours among them) are
  // read, but an image needs at least one byte of data.
  if (s->data_offset >= s->file_length) return refuse(f, RQX_READ_FAILED, "Targa image data offset");
  if (s->file_length - s->data_offset >= TGA_FOOTER_BYTES &&
      (f->fseek(f->file, s->file_length - TGA_FOOTER_BYTES, 0) != 0 ||
       f->fread(s->footer, 1, TGA_FOOTER_BYTES, f->file) != TGA_FOOTER_BYTES))
    return refuse(f, RQX_READ_FAILED, "Targa footer");

  f->width = s->width;
  f->height = s->height;
  f->standard = RQX_STD_TGA;
  f->active_ov = -2;
  s->compression = tga_rle_type(s->image_type) ? 1 : 0;
  // An image type and colour map that do not fit together can never be read: such a file
  // is refused here (so that other formats reaching this last probe are not claimed).
  int data_type = RQX_TGA_get_format(f);
  if (data_type == 0) return refuse(f, RQX_READ_FAILED, "Targa image type and colour map");
  f->status = 0;
  if (s->cmap_type) {
    if (const char* why = read_colour_map(f, s))
      return refuse(f, f->colour_lookup ? RQX_READ_FAILED : RQX_NO_MEMORY, why);
  }
  f->data_type = data_type;
  install_slots(f);
  if (f->fseek(f->file, s->data_offset, 0) != 0) return refuse(f, RQX_READ_FAILED, "Targa image data");
  return f;
}

int RQX_open_TGA_w(GFILE* f) {
  TGA_SPECS* s = static_cast<TGA_SPECS*>(std::calloc(1, sizeof(TGA_SPECS)));
  if (!s) {
    RQX_FAIL(f, RQX_NO_MEMORY, "Targa specs");
    return 1;
  }
  s->stream = f->file;
  f->frewind(f->file);
  s->image_type = TGA_TYPE_TRUE;
  s->compression = TGA_COMPRESSION_UNSET;
  s->pixel_depth = 24;
  s->descriptor = TGA_ORIGIN_TOP_LEFT;
  s->decoded = -1;
  f->specs = s;
  install_slots(f);
  return 0;
}

void RQX_register_tga() {
  RQX_register_reader(RQX_PROBE_TARGA, RQX_READER{targa_file, RQX_open_TGA_r});
  RQX_register_writer(RQX_STD_TGA, RQX_open_TGA_w);
}
