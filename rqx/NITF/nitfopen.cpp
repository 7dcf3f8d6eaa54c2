// NITF files: the probe, the read open (every header read, then the first image taken as
// the handle's image) and the write open (a one-image header of defaults), and the slots
// both fill. Registration with the core is at the end.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rqx/NITF/nitf.h"

namespace {

bool digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Row reading goes through the general RQX_all_getline, with the module's own reader in get_line.
// Row writing is paired the same way only on a handle opened for writing; a handle opened for
// reading gets RQX_NITF_putline directly and no put_line or puttile from here.
void install_slots(GFILE* f, bool reading) {
  f->getline = RQX_all_getline;
  f->get_line = RQX_NITF_getline;
  f->getlinefromtile = nitf_getline_from_blocks;
  f->gettile = RQX_NITF_gettile;
  if (reading) {
    f->putline = RQX_NITF_putline;
  } else {
    f->putline = RQX_all_putline;
    f->put_line = RQX_NITF_putline;
    f->puttile = RQX_nitf_puttile;
  }
  f->gethdr = RQX_NITF_get_hdr_data;
  f->sethdr = RQX_NITF_set_hdr_data;
  f->getstat = RQX_NITF_get_stat;
  f->setstat = RQX_NITF_set_stat;
  f->getvlt = RQX_NITF_getvlt;
  f->getformat = RQX_NITF_get_format;
  f->wrthdr = RQX_NITF_write_header;
  f->seek = RQX_NITF_seek;
  f->rewind = RQX_NITF_rewind;
  f->getnumimages = RQX_NITF_get_num_images;
  f->setnumimages = RQX_NITF_set_num_images;
  f->setactiveimage = RQX_NITF_set_active_image;
  f->getimageoff = RQX_NITF_getimageoffset;
  f->close = RQX_close_NITF;
  f->freespecs = RQX_NITF_free_specs;
}

// The bytes of band 1 of an uncompressed image as its layout stores them.
int64_t image_bytes(const nitf_layout& l, const GTILE* tile) {
  // Rows are packed to the bit, and the last one ends at the image width, not at the stride. With
  // 1 bit, width 10, stride 16 and height 3 that is 16 * 2 + 10 = 42 bits, so 6 bytes.
  if (!l.blocked) return l.height > 0 ? (l.stored_bits * (l.row_stride * (l.height - 1) + l.width) + 7) / 8 : 0;
  // Each block is rounded up to whole bytes by itself: 10 by 10 pixels of 1 bit take 13 bytes. The
  // tile counts used next exist only after RQX_init_tile_struct.
  int64_t block = (l.stored_bits * l.block_width * l.block_height + 7) / 8;
  return int64_t(tile->tiles_across) * tile->tiles_down * block;
}

}  // namespace

// Gives null without touching the status, for callers that report the failure in their own way;
// nitf_active_image does the same lookup and records RQX_NO_IMAGE.
nitf_image_struct* nitf_active(GFILE* f) {
  nitf_struct* s = nitf_specs(f);
  if (!s || !s->images || f->active_image < 0 || f->active_image >= s->image_slots) return nullptr;
  return &s->images[f->active_image];
}

nitf_image_struct* nitf_active_image(GFILE* f) {
  nitf_image_struct* im = nitf_active(f);
  if (!im) RQX_FAIL(f, RQX_NO_IMAGE, "NITF image");
  return im;
}

// Null means refused, with the status set. The layout is filled whenever there is an active image,
// even if its sync code or bit depth is then refused.
nitf_image_struct* nitf_row_image(GFILE* f, nitf_layout* l) {
  nitf_image_struct* im = nitf_active_image(f);
  if (!im) return nullptr;
  *l = nitf_layout_of(im);
  if (l->sync != 0) {
    RQX_FAIL(f, NITF_NOT_SUPPORTED, "NITF sync code");
    return nullptr;
  }
  if (l->stored_bits < 1 || l->stored_bits > 16) {
    RQX_FAIL(f, NITF_NOT_SUPPORTED, "NITF stored bits");
    return nullptr;
  }
  return im;
}

// The 0 returned is the row length that row functions give on failure, so they can refuse in one
// return statement.
int nitf_refused(GFILE* f, int32_t status, const char* what) {
  RQX_FAIL(f, status, what);
  return 0;
}

bool nitf_block_buffers(GFILE* f, int count) {
  if (count == 1 || count == 3 || count == 4) return true;
  RQX_FAIL(f, NITF_NOT_SUPPORTED, "NITF block buffers");
  return false;
}

nitf_layout nitf_layout_of(const nitf_image_struct* im) {
  nitf_layout l{};
  l.width = nitf_number(im->NumberOfSignCols);
  l.height = nitf_number(im->NumberOfSignRows);
  l.stored_bits = int(nitf_number(im->NumberOfBitsPerPixelPerBand));
  int actual = int(nitf_number(im->ActualBPP));
  // A count of 0, or one larger than the stored bits, means that all stored bits count: 12 in 16
  // gives 12, but 11 in 8 gives 8.
  l.significant_bits = (actual == 0 || actual > l.stored_bits) ? l.stored_bits : actual;
  // Justification matters only when there are spare bits; otherwise readers have nothing to shift
  // out.
  l.left = l.significant_bits < l.stored_bits && nitf_text_is(im->PixelJustification, "L");
  // A single block counts as unblocked even when it is wider than the image; the stride then
  // carries the padding.
  l.blocked = nitf_number(im->NumberOfBlocksPerRow) > 1 || nitf_number(im->NumberOfBlocksPerColumn) > 1;
  l.block_width = nitf_number(im->NumberOfPixelsPerBlocksHorizontal);
  l.block_height = nitf_number(im->NumberOfPixelsPerBlocksVertical);
  // An image 1000 wide in one block of 1024 moves on 1024 pixels per row.
  l.row_stride = l.block_width > l.width ? l.block_width : l.width;
  l.bands = int(nitf_number(im->NumberOfBands));
  l.mode = im->ImageMode[0];
  l.uncompressed = nitf_text_is(im->ImageCompression, "NC");
  l.sync = int(nitf_number(im->ImageSyncCode));
  return l;
}

// Needs nine readable bytes; "NITF02.10" passes.
int nitf_file(const unsigned char* b) {
  return std::memcmp(b, "NITF", 4) == 0 && digit(b[4]) && digit(b[5]) && b[6] == '.' && digit(b[7]) && digit(b[8]);
}

// Makes the image at f->active_image the handle's image, so that index must be set first. Returns
// 0 on success and 1 on failure.
int nitf_take_image(GFILE* f) {
  nitf_struct* s = nitf_specs(f);
  nitf_image_struct* im = nitf_active(f);
  if (!im) {
    RQX_FAIL(f, RQX_NO_IMAGE, "NITF image");
    return 1;
  }
  f->data_type = RQX_NITF_get_format(f);
  int32_t format_status = f->status;
  nitf_layout l = nitf_layout_of(im);
  f->width = int32_t(l.width);
  f->height = int32_t(l.height);
  RQX_drop_tiles(f);
  s->data_start = nitf_image_data_start(s, f->active_image);
  if (l.blocked) {
    if (!nitf_text_is(im->NumberOfPixelsPerBlocksHorizontal, im->NumberOfPixelsPerBlocksVertical)) {
      RQX_FAIL(f, NITF_NOT_SUPPORTED, "NITF blocks are not square");
      return 1;
    }
    // Two zero sizes pass the square test above, so zero is stopped here before the tiles are set
    // up.
    if (l.block_width == 0) {
      RQX_FAIL(f, RQX_NOT_STANDARD2, "NITF block size 0");
      return 1;
    }
    if (RQX_init_tile_struct(f, uint32_t(l.block_width), uint32_t(l.block_height))) return 1;
    f->tile->next_write = 0;
  }
  // The data the layout describes must be in the file: rows and blocks are read by their
  // place, and no buffer is sized from an image larger than the file could hold.
  if (l.uncompressed && l.stored_bits >= 1 && l.stored_bits <= 16) {
    int64_t length = rqx_file_length(f);
    // The size limits are tested before image_bytes multiplies: 16 bits times two eight-digit
    // sizes stays near 1.6e17, well within 64 bits.
    if (l.width > 99999999 || l.height > 99999999 || s->data_start < 0 ||
        image_bytes(l, f->tile) > length - s->data_start) {
      RQX_FAIL(f, RQX_READ_FAILED, "NITF image data past the end of the file");
      return 1;
    }
  }
  // The previous image's table goes first, so an image without one ends with a null table and
  // vlt_bits 0.
  std::free(f->colour_lookup);
  f->colour_lookup = nullptr;
  f->vlt_bits = 0;
  const nitf_band_struct* band = im->band_slots > 0 ? &im->bands[0] : nullptr;
  int64_t n = band ? nitf_number(band->BandNumberOfLUTEntries) : 0;
  int64_t tables = band ? nitf_number(band->BandNumberOfLUTS) : 0;
  if (band && tables > 0 && n > 0 && band->BandLUTData) {
    // Always 256 entries: palette indices of any byte are looked up in it.
    f->colour_lookup = static_cast<unsigned char*>(std::calloc(256, 3));
    if (!f->colour_lookup) {
      RQX_FAIL(f, RQX_NO_MEMORY, "NITF colour table");
      return 1;
    }
    f->vlt_bits = 8;
    // Entries past 256 are dropped, and missing ones stay zero from calloc.
    int64_t used = n < 256 ? n : 256;
    for (int64_t j = 0; j < used; ++j) {
      // With fewer than three tables the first gives grey.
      bool colour = tables >= 3;
      // The tables lie one after another, n entries each, and are interleaved here. With n = 4 and
      // three tables, j = 1 takes entries 1, 5 and 9 into bytes 3, 4 and 5.
      f->colour_lookup[3 * j] = band->BandLUTData[j];
      f->colour_lookup[3 * j + 1] = band->BandLUTData[colour ? n + j : j];
      f->colour_lookup[3 * j + 2] = band->BandLUTData[colour ? 2 * n + j : j];
    }
  }
  // An unknown format does not fail the open. Its status is passed on, and RQX_NITF_getline, which
  // asks for the format again, gives no rows.
  if (format_status && !f->status) f->status = format_status;
  return 0;
}

GFILE* RQX_open_NITF_r(GFILE* f) {
  nitf_struct* s = static_cast<nitf_struct*>(std::calloc(1, sizeof(nitf_struct)));
  if (!s) {
    RQX_FAIL(f, RQX_NO_MEMORY, "NITF");
    return nullptr;
  }
  std::free(f->specs);
  f->specs = s;
  s->length_field = -1;
  if (f->open_mode != RQX_MODE_READ) {
    RQX_FAIL(f, RQX_COMP_MODIFIED, "NITF files are not modified");
    return nullptr;
  }
  s->stream = f->file;
  f->active_image = 0;
  if (RQX_nitf_read_header(f)) {
    RQX_NITF_free_specs(f);
    return nullptr;
  }
  if (s->image_slots == 0) {
    RQX_NITF_free_specs(f);
    RQX_FAIL(f, RQX_NO_IMAGE, "NITF file without images");
    return nullptr;
  }
  // Clears whatever a successful header read left behind, so the status afterwards comes from
  // taking the image.
  f->status = 0;
  if (nitf_take_image(f)) {
    RQX_NITF_free_specs(f);
    return nullptr;
  }
  if (s->image_slots > 1) f->flags |= RQX_F_MULTI_IMAGE;
  f->standard = RQX_STD_NITF;
  f->active_ov = -2;
  f->current_line = 0;
  install_slots(f, true);
  f->fseek(f->file, s->data_start, SEEK_SET);
  return f;
}

// Returns 0 on success and 1 on failure, unlike the read open, which returns the handle or null.
int RQX_open_NITF_w(GFILE* f) {
  nitf_struct* s = static_cast<nitf_struct*>(std::calloc(1, sizeof(nitf_struct)));
  if (!s) {
    RQX_FAIL(f, RQX_NO_MEMORY, "NITF");
    return 1;
  }
  std::free(f->specs);
  f->specs = s;
  s->stream = f->file;
  s->writing = 1;
  s->length_field = -1;
  f->frewind(f->file);
  // Creates the one image record that receives the handle's size at the end, so it must come
  // before that step.
  if (init_nitf_struct(s, 1)) {
    RQX_NITF_free_specs(f);
    RQX_FAIL(f, RQX_NO_MEMORY, "NITF");
    return 1;
  }
  install_slots(f, false);
  f->standard = RQX_STD_NITF;
  f->active_image = 0;
  f->active_ov = -2;
  // The size the record holds already (the standard may be chosen after it was set).
  nitf_size_from_handle(f, &s->images[0]);
  return 0;
}

// A size of zero or less, or of more than eight digits, leaves the field as it was.
void nitf_size_from_handle(const GFILE* f, nitf_image_struct* im) {
  if (f->width > 0 && f->width <= 99999999) nitf_set_number(im->NumberOfSignCols, 8, f->width);
  if (f->height > 0 && f->height <= 99999999) nitf_set_number(im->NumberOfSignRows, 8, f->height);
}

namespace {

int probe_nitf_row(GFILE*, const char*, const unsigned char* first) { return nitf_file(first); }
GFILE* open_nitf_row(GFILE* f, const char*, int, int) { return RQX_open_NITF_r(f); }

}  // namespace

void RQX_register_nitf() {
  RQX_register_reader(RQX_PROBE_NITF, RQX_READER{probe_nitf_row, open_nitf_row});
  RQX_register_writer(RQX_STD_NITF, RQX_open_NITF_w);
}
