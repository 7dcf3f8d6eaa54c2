// GIF files: the read open (screen descriptor, colour tables, extensions passed over up to
// the first image descriptor), the write open and the slots both install.
#include <cstdlib>
#include <cstring>

#include "rqx/GIF/gif.h"

namespace {

int le16(const unsigned char* p) { return p[0] | (p[1] << 8); }

// The grey ramp (i, i, i) from entry `from` to the last.
void grey_ramp(unsigned char* colours, int from) {
  for (int i = from; i < GIF_COLOURS; ++i) std::memset(colours + 3 * i, i, 3);
}

// The file between the screen descriptor and the first image: extensions are passed
// over, stray bytes skipped. Each reader stops at the end of the file.
class Scanner {
 public:
  Scanner(GFILE* f, int64_t length) : f_(f), length_(length) {}

  int64_t position() const { return position_; }
  bool seek(int64_t to) {
    if (to > length_) return false;
    position_ = to;
    return f_->fseek(f_->file, f_->image_offset + to, SEEK_SET) == 0;
  }
  // The next byte, or -1 at the end of the file.
  int byte() {
    if (position_ >= length_) return -1;
    int c = f_->fgetc(f_->file);
    if (c >= 0) ++position_;
    return c;
  }
  bool read(unsigned char* to, size_t n) {
    if (position_ + int64_t(n) > length_ || f_->fread(to, 1, n, f_->file) != n) return false;
    position_ += int64_t(n);
    return true;
  }
  // One sub-block: false at the end of the file; *empty for the zero-length terminator.
  bool skip_sub_block(bool* empty) {
    int n = byte();
    if (n < 0) return false;
    *empty = n == 0;
    return seek(position_ + n);
  }
  bool skip_sub_blocks() {
    bool empty = false;
    while (skip_sub_block(&empty))
      if (empty) return true;
    return false;
  }
  // An extension whose label has just been read.
  bool skip_extension(int label) {
    bool empty = false;
    switch (label) {
      case GIF_EXT_PLAIN_TEXT:
      case GIF_EXT_APPLICATION:
        return skip_sub_block(&empty) && (empty || skip_sub_blocks());
      case GIF_EXT_GRAPHIC_CONTROL:
        return skip_sub_block(&empty);  // the scan passes over its terminator
      case GIF_EXT_COMMENT:
        return skip_sub_blocks();
      default:
        // An unknown label: its blocks up to the next image separator.
        for (int c; (c = byte()) >= 0;)
          if (c == ',') return seek(position_ - 1);
        return false;
    }
  }

 private:
  GFILE* f_;
  int64_t length_;
  int64_t position_ = 0;
};

void read_failure(GFILE* f, const char* detail) { RQX_FAIL(f, RQX_READ_FAILED, detail); }

// A colour table of 2^bits entries at the scanner's position; the rest the grey ramp.
bool read_colour_table(Scanner& in, GIF_SPECS* s, int bits) {
  int entries = 1 << bits;
  if (!in.read(s->colours, 3 * size_t(entries))) return false;
  grey_ramp(s->colours, entries);
  return true;
}

void install_slots(GFILE* f) {
  f->getline = RQX_all_getline;
  f->get_line = RQX_GIF_getline;
  f->putline = RQX_GIF_putline;
  f->gethdr = RQX_GIF_get_hdr_data;
  f->sethdr = RQX_GIF_set_hdr_data;
  f->getstat = RQX_GIF_get_stat;
  f->setstat = RQX_GIF_set_stat;
  f->getvlt = RQX_GIF_getvlt;
  f->getformat = RQX_GIF_get_format;
  f->wrthdr = RQX_GIF_write_header;
  f->seek = RQX_GIF_seek;
  f->rewind = RQX_GIF_rewind;
  f->randomize = RQX_GIF_randomize;
  f->close = RQX_close_GIF;
  f->freespecs = RQX_GIF_free_specs;
}

GIF_SPECS* new_specs(GFILE* f) {
  auto* s = static_cast<GIF_SPECS*>(std::calloc(1, sizeof(GIF_SPECS)));
  if (rqx_ck_alloc(s, "gif specs")) {
    f->status = RQX_NO_MEMORY;
    return nullptr;
  }
  f->specs = s;
  s->stream = f->file;
  return s;
}

// A failed open leaves the record (and the specs block) to the core.
GFILE* refuse(GFILE* f) {
  RQX_GIF_free_specs(f);
  return nullptr;
}

// Two-colour images hold their set bits dark, as the library does: when index 1 is the
// lighter colour the bits are flipped on reading and writing.
bool index_one_is_lighter(const unsigned char* colours) {
  return colours[3] + colours[4] + colours[5] > colours[0] + colours[1] + colours[2];
}

}  // namespace

GFILE* RQX_open_GIF_r(GFILE* f) {
  GIF_SPECS* s = new_specs(f);
  if (!s) return nullptr;
  if (f->fseek(f->file, 0, SEEK_END) != 0) {
    read_failure(f, "gif length");
    return refuse(f);
  }
  s->file_length = f->ftell(f->file) - f->image_offset;
  Scanner in(f, s->file_length);
  if (!in.seek(0) || !in.read(s->screen, GIF_SCREEN_SIZE)) {
    read_failure(f, "gif screen descriptor");
    return refuse(f);
  }
  f->vlt_bits = 8;
  s->bits_per_pixel = int16_t((s->screen[10] & GIF_SIZE_BITS) + 1);
  s->colour_count = 1 << s->bits_per_pixel;
  if (s->screen[10] & GIF_TABLE_FLAG) {
    if (!read_colour_table(in, s, s->bits_per_pixel)) {
      read_failure(f, "gif colour table");
      return refuse(f);
    }
  } else {
    grey_ramp(s->colours, 0);
  }

  for (;;) {
    int c = in.byte();
    if (c < 0) {
      read_failure(f, "gif: no image");
      return refuse(f);
    }
    if (c == ',') break;
    if (c == '!') {
      int label = in.byte();
      if (label < 0 || !in.skip_extension(label)) {
        read_failure(f, "gif extension");
        return refuse(f);
      }
    }
  }
  s->descriptor[0] = ',';
  if (!in.read(s->descriptor + 1, GIF_IMAGE_SIZE - 1)) {
    read_failure(f, "gif image descriptor");
    return refuse(f);
  }
  s->width = le16(s->descriptor + 5);
  s->height = le16(s->descriptor + 7);
  unsigned flags = s->descriptor[9];
  s->interlaced = (flags & GIF_INTERLACED) != 0;
  // A local colour table comes before the image data and serves the image in place of
  // the global one.
  if (flags & GIF_TABLE_FLAG) {
    s->bits_per_pixel = int16_t((flags & GIF_SIZE_BITS) + 1);
    s->colour_count = 1 << s->bits_per_pixel;
    if (!read_colour_table(in, s, s->bits_per_pixel)) {
      read_failure(f, "gif local colour table");
      return refuse(f);
    }
  }
  s->data_position = in.position();
  s->compressed_size = s->file_length - s->data_position;
  if (s->width == 0 || s->height == 0 || s->compressed_size < 2) {
    RQX_FAIL(f, RQX_NOT_STANDARD2, "gif image size");
    return refuse(f);
  }

  f->width = s->width;
  f->height = s->height;
  f->bits = s->bits_per_pixel;
  f->bands = 1;
  f->standard = RQX_STD_GIF;
  f->active_ov = -2;
  f->colour_lookup = static_cast<unsigned char*>(std::malloc(GIF_TABLE_BYTES));
  if (rqx_ck_alloc(f->colour_lookup, "gif colour table")) {
    f->status = RQX_NO_MEMORY;
    return refuse(f);
  }
  std::memcpy(f->colour_lookup, s->colours, GIF_TABLE_BYTES);
  s->invert = s->bits_per_pixel == 1 && index_one_is_lighter(s->colours);
  if (s->invert) {
    for (int c = 0; c < 3; ++c) std::swap(f->colour_lookup[c], f->colour_lookup[3 + c]);
  }
  s->first_read = -1;
  f->current_line = 0;
  install_slots(f);
  return f;
}

int RQX_open_GIF_w(GFILE* f) {
  GIF_SPECS* s = new_specs(f);
  if (!s) return 1;
  f->vlt_bits = 8;
  f->frewind(f->file);
  f->standard = RQX_STD_GIF;
  install_slots(f);
  return 0;
}
