// TIFF header data, layout records, colour tables and application packets; several
// images and overviews as directories of one chain; copying the layout of another TIFF
// file; positioning; and close. The active image or overview is the record the handle's
// specs point at.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/byteorder.h"
#include "rqx/TIFF/gtiff.h"

namespace {

int32_t* as_int(void* value) { return static_cast<int32_t*>(value); }
TIFF_SPECS* active(GFILE* f) { return static_cast<TIFF_SPECS*>(f->specs); }
// Both write modes count, so a file opened for modification takes the writing paths throughout:
// tag lookups use the program's own additions, and a change of active record first finishes the
// current one.
bool writing(const GFILE* f) { return (f->open_mode & (RQX_MODE_WRITE | RQX_MODE_WRITE_MODIFY)) != 0; }

// Library orientation codes 0-7 and TIFF Orientation 1-8.
const int kCodeOfTiff[9] = {4, 4, 5, 7, 6, 0, 1, 3, 2};
// The inverse of the table above for orientations 1 to 8. Code 0 gives 5, and entry 5 above gives
// 0 again; code 6 gives 4, and entry 4 gives 6. A change to one table needs the matching change in
// the other.
const int kTiffOfCode[8] = {5, 6, 8, 7, 1, 2, 4, 3};

// Header id 9: the record's Orientation as the library's code, and back (codes outside
// 0-7 change nothing).
int RQX_tiff_get_orient(const TIFF_SPECS* t) { return kCodeOfTiff[t->orientation <= 8 ? t->orientation : 1]; }
void RQX_tiff_set_orient(TIFF_SPECS* t, int32_t code) {
  if (code >= 0 && code <= 7) t->orientation = uint16_t(kTiffOfCode[code]);
}

// The sign carries the unit. A negative result is dots per inch, a positive one is the pixel size
// in ten-thousandths of a centimetre, and 0 is unknown. 300/1 per inch gives -300; 200/1 per
// centimetre gives 10000 / 200 = 50. Just the x resolution is looked at.
int RQX_tiff_get_devres(const TIFF_SPECS* t) {
  uint32_t num = t->x_resolution[0], den = t->x_resolution[1];
  if (den == 0) return 0;
  // Values from a file may not fit the 32-bit result: they are held at its limit.
  if (t->resolution_unit <= GTIFF_RESUNIT_INCH) return -int32_t(std::min<uint64_t>(num / den, INT32_MAX));
  // A zero numerator would divide by zero: the resolution is then unknown.
  if (t->resolution_unit == GTIFF_RESUNIT_CENTIMETRE) return num ? int32_t(std::min<uint64_t>(uint64_t(den) * 10000 / num, INT32_MAX)) : 0;
  return 0;
}

// A rational's part from a double, held inside the 32-bit range.
uint32_t to_u32(double v) { return v <= 0.0 ? 0 : v >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(v); }

// Takes the same signed value that RQX_tiff_get_devres returns. The record's pixel_aspect is read
// here, so it has to be set before this call; it alters the x pair alone, and y keeps the plain
// resolution.
void RQX_tiff_set_devres(TIFF_SPECS* t, int32_t d) {
  double a = t->pixel_aspect;
  if (d == 0) {
    t->x_resolution[0] = t->y_resolution[0] = 72;
    t->x_resolution[1] = t->y_resolution[1] = 1;
    // No resolution given: 72 dots per inch, the value it reads back as. A file without a
    // unit made other programs take the image as 72 pixels to their unit of length.
    t->resolution_unit = GTIFF_RESUNIT_INCH;
  } else if (d < 0) {
    t->resolution_unit = GTIFF_RESUNIT_INCH;
    // Widened before the sign change, because the negative of the smallest 32-bit integer does not
    // fit in 32 bits.
    uint32_t dpi = uint32_t(-int64_t(d));
    t->x_resolution[0] = t->y_resolution[0] = dpi;
    t->x_resolution[1] = t->y_resolution[1] = 1;
    // The truncated aspect becomes the denominator, so an aspect between -1 and 1 is passed over
    // to avoid a zero there. With -300 and an aspect of 2.0, x becomes 600/2, which still reads
    // back as -300.
    if (a != 0.0 && std::trunc(a) != 0.0) {
      t->x_resolution[0] = to_u32(std::trunc(a * dpi));
      t->x_resolution[1] = to_u32(std::trunc(a));
    }
  } else {
    t->resolution_unit = GTIFF_RESUNIT_CENTIMETRE;
    // A pixel size of 50 gives 200/1 per centimetre. The division truncates: 30 gives 333/1, which
    // reads back as 10000 / 333 = 30.
    t->x_resolution[0] = t->y_resolution[0] = uint32_t(10000 / d);
    t->x_resolution[1] = t->y_resolution[1] = 1;
    // Here the denominator is the aspect times the pixel size: 2.0 and 50 give 20000/100, again
    // 200 per centimetre. The product is tested after truncation, since that is the number stored.
    if (a != 0.0 && std::trunc(a * d) != 0.0) {
      t->x_resolution[0] = to_u32(std::trunc(a * 10000));
      t->x_resolution[1] = to_u32(std::trunc(a * d));
    }
  }
}

// Tag record of header id 509 from a directory read from the file.
int RQX_get_tif_generic_tag(GFILE* f, TIFF_SPECS* t, RQX_TIFF_TAG* tag) {
  // Failure paths in this function do not all set a status; an absent tag or a type of unknown
  // size just returns 1, and RQX_tiff_get_hdr turns that into RQX_NO_TAG.
  if (!tag) {
    RQX_FAIL(f, RQX_NO_BUFFER2, "Tag not found.\n");
    return 1;
  }
  // Stands in for a record without buffers, so that such a record behaves as one with no tags and
  // needs no separate path.
  static const TIFF_BUFFERS kNone;
  const TIFF_BUFFERS& b = t->buffers ? *t->buffers : kNone;
  // While writing, the lookup covers the tags programs have added, not the module's own. It
  // reports type and count but no value, and the earliest addition is the one found.
  if (writing(f)) {
    for (const GTIFF_GENERIC& g : b.generic)
      if (g.tag == tag->tag) {
        tag->type = g.type;
        tag->count = g.count;
        return 0;
      }
    return 1;
  }
  bool big = t->byte_order == GTIFF_BIG_ENDIAN;
  // Entries are 12 bytes: tag, type, count and a four-byte value field. The first three are held
  // little-endian whatever the file's order, while the value field still has the file's byte
  // order, which is why only it is swapped below.
  for (size_t i = 0; i + 12 <= b.entries.size(); i += 12) {
    const unsigned char* e = b.entries.data() + i;
    if (plat_get_le16(e) != tag->tag) continue;
    uint16_t type = plat_get_le16(e + 2);
    uint32_t count = plat_get_le32(e + 4);
    uint32_t size_of = gtiff_value_size(type);
    if (size_of == 0) return 1;
    // Type and count are filled in before the data pointer is examined. A caller can therefore ask
    // with a null pointer, get RQX_NO_BUFFER2, and work out from these two how much room the value
    // needs.
    tag->type = type;
    tag->count = count;
    uint64_t bytes = uint64_t(count) * size_of;
    unsigned char v[4];
    std::memcpy(v, e + 8, 4);
    // Up to four bytes sit in the entry itself and come back packed in tag->value, lowest element
    // first. Two big-endian 16-bit values 1 and 2 become the bytes 01 00 02 00, so the value reads
    // 0x00020001. Byte-sized elements need no swap.
    if (bytes <= 4) {
      if (big && size_of == 2) { plat_put_le16(v, plat_get_be16(e + 8)); plat_put_le16(v + 2, plat_get_be16(e + 10)); }
      if (big && size_of == 4) plat_put_le32(v, plat_get_be32(e + 8));
      tag->value = plat_get_le32(v);
      return 0;
    }
    if (!tag->data) {
      RQX_FAIL(f, RQX_NO_BUFFER2, "tag value");
      return 1;
    }
    uint32_t at = big ? plat_get_be32(e + 8) : plat_get_le32(e + 8);
    // Rows may be read through the same file handle, so its position is put back after the value
    // is read, on failure as well as on success.
    int64_t here = f->ftell(f->file);
    unsigned char* out = static_cast<unsigned char*>(tag->data);
    // The end of the value is compared with the file's length before anything is read, in 64 bits
    // because count times element size can exceed 32. Offsets count from image_offset, where the
    // TIFF data starts within the file.
    bool ok = f->fseek(f->file, 0, 2) == 0 && uint64_t(f->ftell(f->file) - f->image_offset) >= uint64_t(at) + bytes &&
              f->fseek(f->file, f->image_offset + at, 0) == 0 && f->fread(out, 1, size_t(bytes), f->file) == bytes;
    f->fseek(f->file, here, 0);
    if (!ok) {
      RQX_FAIL(f, RQX_READ_FAILED, "tag value");
      return 1;
    }
    // A rational is two 32-bit numbers, so its eight bytes are swapped as two halves and not as
    // one unit.
    uint32_t unit = size_of == 8 ? 4 : size_of;
    for (uint64_t k = 0; big && unit > 1 && k < bytes; k += unit) {
      if (unit == 2) plat_put_le16(out + k, plat_get_be16(out + k));
      else plat_put_le32(out + k, plat_get_be32(out + k));
    }
    return 0;
  }
  return 1;
}

// Tags the module writes from its own record are not taken from programs.
bool reserved_tag(uint16_t tag) {
  switch (tag) {
    case GTIFF_TAG_SUBFILE_TYPE:
    case GTIFF_TAG_WIDTH:
    case GTIFF_TAG_LENGTH:
    case GTIFF_TAG_BITS_PER_SAMPLE:
    case GTIFF_TAG_COMPRESSION:
    case GTIFF_TAG_PHOTOMETRIC:
    case GTIFF_TAG_STRIP_OFFSETS:
    case GTIFF_TAG_ORIENTATION:
    case GTIFF_TAG_SAMPLES_PER_PIXEL:
    case GTIFF_TAG_ROWS_PER_STRIP:
    case GTIFF_TAG_STRIP_BYTE_COUNTS:
    case GTIFF_TAG_X_RESOLUTION:
    case GTIFF_TAG_Y_RESOLUTION:
    case GTIFF_TAG_PLANAR:
    case GTIFF_TAG_RESOLUTION_UNIT:
    case GTIFF_TAG_PREDICTOR:
    case GTIFF_TAG_COLOUR_MAP:
    case GTIFF_TAG_TILE_WIDTH:
    case GTIFF_TAG_TILE_LENGTH:
    case GTIFF_TAG_TILE_OFFSETS:
    case GTIFF_TAG_TILE_BYTE_COUNTS: case GTIFF_TAG_PACKETS: case GTIFF_TAG_FLAG_REGISTERS:
      return true;
    default:
      return false;
  }
}

// Keeps a copy of the program's tag in the record's buffers, so the caller's data may be released
// afterwards. Tags the module derives from its own record are refused, since they would contradict
// it.
int RQX_set_tif_generic_tag(GFILE* f, TIFF_SPECS* t, const RQX_TIFF_TAG* tag) {
  if (!tag || reserved_tag(tag->tag)) {
    RQX_FAIL(f, RQX_BAD_FIELD, "reserved tag");
    return 1;
  }
  uint32_t size_of = gtiff_value_size(tag->type);
  uint64_t bytes = uint64_t(tag->count) * size_of;
  // The product was formed in 64 bits, so a huge count cannot wrap round to a small size. A value
  // of four bytes or fewer travels in tag->value and needs no data pointer.
  if (size_of == 0 || tag->count == 0 || bytes > 0x7FFFFFFF || (bytes > 4 && !tag->data)) {
    RQX_FAIL(f, RQX_BAD_FIELD, "Bad generic tag");
    return 1;
  }
  TIFF_BUFFERS* buffers = RQX_tiff_buffers(f, t);
  if (!buffers) return 1;
  GTIFF_GENERIC added{tag->tag, tag->type, tag->count, {}};
  // Room for at least four bytes, because a short value is stored as a whole 32-bit word: one
  // 16-bit element needs 2 bytes, but the write below puts down 4.
  if (!gtiff_grow(added.data, size_t(bytes > 4 ? bytes : 4))) {
    RQX_FAIL(f, RQX_NO_MEMORY, "generic tag");
    return 1;
  }
  if (bytes > 4) std::memcpy(added.data.data(), tag->data, size_t(bytes));
  else plat_put_le32(added.data.data(), tag->value);
  try {
    buffers->generic.push_back(std::move(added));
  } catch (const std::bad_alloc&) {
    RQX_FAIL(f, RQX_NO_MEMORY, "generic tag");
    return 1;
  }
  t->flags |= GTIFF_GENERIC_ADDED;
  return 0;
}

// Builds the handle's 8-bit palette from the record's colour map, or removes it when the record
// has none, so that colours of the previously active record do not linger.
void load_palette(GFILE* f, const TIFF_SPECS* t) {
  if (!(t->flags & GTIFF_COLOUR_MAP)) {
    std::free(f->colour_lookup);
    f->colour_lookup = nullptr;
    f->vlt_bits = 0;
    return;
  }
  unsigned char* palette = f->colour_lookup ? f->colour_lookup : static_cast<unsigned char*>(std::calloc(768, 1));
  if (!palette) {
    RQX_FAIL(f, RQX_NO_MEMORY, "palette");
    return;
  }
  // The map holds 256 values for each component in turn, 16 bits wide; the palette holds three
  // bytes per entry. Entry 2 takes map values 2, 258 and 514 into bytes 6, 7 and 8, keeping the
  // high byte, so 0x8000 becomes 128.
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) palette[3 * i + c] = static_cast<unsigned char>(t->colour_map[256 * c + i] >> 8);
  f->colour_lookup = palette;
  f->vlt_bits = 8;
}

// Makes record t the handle's active record.
void select_record(GFILE* f, TIFF_SPECS* t) {
  // The record is attached first, because the later calls that take the handle alone find the
  // record through specs.
  f->specs = t;
  RQX_tiff_handle_from_record(f, t);
  if (!writing(f)) {
    RQX_tiff_set_compression(f, t, t->compression);
    load_palette(f, t);
    RQX_tiff_drop_read_cache(t);
  }
  f->data_type = RQX_tiff_get_format(f);
  f->current_line = 0;
  RQX_tiff_rewind(f);
}

// Completes the active record before another one takes its place; on a read handle there is
// nothing to do. When it returns 1 the handle has a status, since one is supplied if the callee
// left none.
int finish_active(GFILE* f) {
  if (!writing(f) || !active(f)) return 0;
  if (RQX_tiff_finish_image(f, active(f))) {
    if (!f->status) RQX_FAIL(f, RQX_WRITE_FAILED, "finishing the image");
    return 1;
  }
  return 0;
}

bool is_tiled(const TIFF_SPECS* t) { return (t->flags & GTIFF_TILED) && t->tile_width; }

// Square tiles of `size` pixels for the active record of a file being written (0:
// strips). Sides must be multiples of `multiple`: other programs expect multiples of 16.
bool set_tiles(GFILE* f, TIFF_SPECS* t, int32_t size, int32_t multiple) {
  // Images pass 16 as the multiple and overviews 32, so 48 is accepted for an image and refused
  // for an overview. Zero passes this test and asks for strips.
  if (size < 0 || size % multiple != 0) {
    RQX_FAIL(f, RQX_TILE_SIZE, "Invalid tile size");
    return false;
  }
  if (size == 0) {
    t->flags &= ~GTIFF_TILED;
    t->tile_width = t->tile_length = t->tiles_across = t->tiles_down = 0;
    RQX_drop_tiles(f);
    return true;
  }
  t->flags |= GTIFF_TILED;
  t->tile_width = t->tile_length = uint32_t(size);
  // Rounds up, so a partly filled tile at the edge counts: width 1000 with tiles of 256 gives 1255
  // / 256 = 4. While the width or height is still 0, the matching count stays 0.
  t->tiles_across = t->width ? (t->width + t->tile_width - 1) / t->tile_width : 0;
  t->tiles_down = t->height ? (t->height + t->tile_length - 1) / t->tile_length : 0;
  if (f->open_mode & (RQX_MODE_WRITE | RQX_MODE_WRITE_MODIFY)) RQX_tiff_take_handle_depth(f, t);
  return RQX_tiff_handle_from_record(f, t) == 0;
}

// Header id 100 on an image: the library has made the handle tiled with square tiles of
// `size` (untiled for 0); the image is laid out in those tiles, keeping the strip table
// entries it has. A size refused, or a change once the image's rows are being written,
// puts the handle back to the layout the image keeps.
int set_image_tiles(GFILE* f, TIFF_SPECS* t, int32_t size, bool frozen) {
  bool refused = false;
  if (!frozen && !(f->flags & RQX_F_RAW)) {
    // The strip tables depend on both dimensions, so they are computed here only once width and
    // height are known.
    if (set_tiles(f, t, size, 16)) return t->width && t->height ? RQX_tiff_compute_strips(f, t) : 0;
    refused = true;
  }
  // Restoring the handle may change the status, so the one left by a refused size is saved and put
  // back. A frozen layout is no error: the request is dropped and 0 returned.
  int32_t status = f->status;
  if (RQX_tiff_handle_from_record(f, t)) return 1;
  if (!is_tiled(t)) {
    RQX_drop_tiles(f);
  }
  f->status = status;
  return refused ? 1 : 0;
}

// Adds a record at the end of the chain with the layout of another one. Rows per strip is cleared
// and not inherited, and the caller supplies the subfile type: 1 for an overview, 2 for a further
// image.
TIFF_SPECS* append_record(GFILE* f, const TIFF_SPECS* layout, uint32_t subfile) {
  TIFF_SPECS* n = RQX_tiff_new_record(f);
  if (!n) return nullptr;
  RQX_tiff_copy_specs(layout, n);
  n->subfile_type = subfile;
  n->rows_per_strip = 0;
  TIFF_SPECS* last = RQX_tiff_first(f);
  while (last->next) last = last->next;
  last->next = n;
  n->prev = last;
  return n;
}

// Raises the number of overviews and does not lower it: with 2 present, asking for 5 appends 3 and
// asking for 1 changes nothing. The new total goes into the whole chain only after the last append
// has succeeded.
int RQX_tiffinitovs(GFILE* f, int count) {
  TIFF_SPECS* first = RQX_tiff_first(f);
  if (count <= first->overview_count) return 0;
  for (int i = first->overview_count; i < count; ++i)
    if (!append_record(f, first, 1)) return 1;
  for (TIFF_SPECS* t = first; t; t = t->next) t->overview_count = uint16_t(count);
  return 0;
}

}  // namespace

// Sets the record's tag value and the handle's codec description together, so the two stay in
// step. Zero means uncompressed. A code not listed stays in the record as given, while the handle
// shows RQX_COMP_NONE.
void RQX_tiff_set_compression(GFILE* f, TIFF_SPECS* t, int32_t c) {
  if (c == 0) c = GTIFF_COMP_NONE;
  t->compression = uint16_t(c);
  switch (c) {
    // Each fax variant names the coding its tag value stands for, on reading and writing
    // alike (docs/tiff.md).
    case GTIFF_COMP_CCITT_MH: f->comp_kind = RQX_COMP_CCITT; f->comp_option = RQX_CCITT_1D; break;
    case GTIFF_COMP_CCITT_G3: f->comp_kind = RQX_COMP_CCITT; f->comp_option = RQX_CCITT_G3; break;
    case GTIFF_COMP_CCITT_G4: f->comp_kind = RQX_COMP_CCITT; f->comp_option = RQX_CCITT_G4; break;
    case GTIFF_COMP_LZW: f->comp_kind = RQX_COMP_LZW; f->comp_option = 2; break;
    case GTIFF_COMP_PACKBITS: f->comp_kind = RQX_COMP_PACKBITS; f->comp_option = 1; break;
    default: f->comp_kind = RQX_COMP_NONE; f->comp_option = 0; break;
  }
}

// ---- Slots ---------------------------------------------------------------------------------

void RQX_tiff_install_slots(GFILE* f, bool reading) {
  f->getline = RQX_all_getline;
  f->get_line = RQX__tifgetline;
  f->getlinefromtile = RQX__tifgetline;
  // The interleaved and 16-bit readers are installed for reading alone, and the 16-bit writers
  // further down for writing alone; in the other mode those slots are left untouched.
  if (reading) {
    f->get_interleaved = RQX_tiff_interleaved_wrapper;
    f->getline16 = RQX_tiff_get_line16;
    f->get_line16 = RQX_tiff_get_line16;
  }
  f->putline = RQX_tiff_putline;
  f->put_line = RQX_tiff_put_line;
  if (!reading) {
    f->putline16 = RQX_tiff_put_line16;
    f->put_line16 = RQX_tiff_put_line16;
  }
  f->put_interleaved = RQX_tiff_put_interleaved;
  f->puttile = RQX_tiff_puttile;
  f->gettile = RQX_tiff_gettile;
  f->getrletile = RQX_tiff_getrletile;
  f->copydata = RQX_tiff_copy_data;
  // This slot doubles as the mark of a TIFF handle: both_tiff compares it with this function
  // before specs is taken to be a TIFF_SPECS. A different function here would make the layout
  // copies refuse the handle.
  f->initstdhdr = RQX_tiff_initstdhdr;
  f->initov = RQX_tiff_init_ov;
  f->getrleline = RQX_tiff_getrleline;
  f->putrleline = RQX_tiff_putrleline;
  f->gethdr = RQX_tiff_get_hdr;
  f->sethdr = RQX_tiff_set_hdr_data;
  f->getstat = RQX_tiff_get_stat;
  f->setstat = RQX_tiff_set_stat;
  f->getvlt = RQX_tiff_getvlt;
  f->getformat = RQX_tiff_get_format;
  f->getpacket = RQX_tiff_get_packet_data;
  f->putpacket = RQX_tiff_put_packet_data;
  f->setactiveov = RQX_set_active_tiff_ov;
  f->wrthdr = RQX_tifwritehdr;
  f->seek = RQX_tiff_seek;
  f->getnumimages = RQX_tiff_find_num_images;
  f->setnumimages = RQX_tiff_set_num_images;
  f->setactiveimage = RQX_tiff_set_active_image;
  f->randomize = RQX_tiff_randomize;
  f->rewind = RQX_tiff_rewind;
  f->close = RQX_close_tiff;
  f->freespecs = RQX_free_tiff_stuff;
  f->getimageoff = RQX_tiff_getimageoffset;
}

// What value must point at depends on the id: a 32-bit integer for most, the whole matrix for
// RQX_HDR_MATRIX, a double for the pixel aspect, and an RQX_TIFF_TAG for a generic tag. An id not
// listed yields 0 and counts as success.
int RQX_tiff_get_hdr(GFILE* f, int id, void* value) {
  TIFF_SPECS* t = active(f);
  int32_t* v = as_int(value);
  switch (id) {
    case RQX_HDR_MATRIX:
      if (t->flags & GTIFF_MATRIX) std::memcpy(value, t->matrix, sizeof t->matrix);
      else std::memset(value, 0, sizeof t->matrix);
      return 0;
    case RQX_HDR_VLT_TYPE: *v = (t->flags & GTIFF_COLOUR_MAP) ? 2 : 0; return 0;
    case RQX_HDR_VLT_ENTRIES:
      *v = (t->flags & GTIFF_COLOUR_MAP) ? int32_t(1u << (t->bits[0] <= 8 ? t->bits[0] : 8)) : 0;
      return 0;
    case RQX_HDR_PACKET_WORDS: *v = int32_t(t->packet_words); return 0;
    case RQX_HDR_DEVICE_RESOLUTION: *v = RQX_tiff_get_devres(t); return 0;
    case RQX_HDR_ORIENTATION: *v = RQX_tiff_get_orient(t); return 0;
    case RQX_HDR_MIN_SAMPLE: *v = int32_t(t->min_sample[0]); return 0;
    case RQX_HDR_MAX_SAMPLE: *v = int32_t(t->max_sample[0]); return 0;
    case RQX_HDR_PIXEL_ASPECT: { double zero = 0.0; std::memcpy(value, &zero, sizeof zero); return 0; }
    case RQX_HDR_TILE_SIZE: *v = (t->flags & GTIFF_TILED) ? int32_t(t->tile_width) : 0; return 0;
    case RQX_HDR_TILES_ACROSS: *v = (t->flags & GTIFF_TILED) ? int32_t(t->tiles_across) : 0; return 0;
    case RQX_HDR_TILES_DOWN: *v = (t->flags & GTIFF_TILED) ? int32_t(t->tiles_down) : 0; return 0;
    case RQX_HDR_TILE_HEIGHT: *v = (t->flags & GTIFF_TILED) ? int32_t(t->tile_length) : 0; return 0;
    case RQX_HDR_OVERVIEWS: *v = RQX_tiff_first(f)->overview_count; return 0;
    case RQX_HDR_OVERVIEW_FLAGS: *v = int32_t(t->flag_registers[0] & 3); return 0;
    case RQX_HDR_VLT_ROOM: case RQX_HDR_PACKET_ROOM: *v = 4096; return 0;
    case RQX_HDR_IMAGES: *v = (f->flags & RQX_F_MULTI_IMAGE) ? RQX_tiff_find_num_images(f) : 1; return 0;
    case RQX_HDR_COMPRESSION: *v = t->compression; return 0;
    case RQX_HDR_PREDICTOR: *v = t->predictor; return 0;
    case RQX_HDR_PLANAR: *v = t->planar; return 0;
    case RQX_HDR_PHOTOMETRIC: *v = t->photometric; return 0;
    case RQX_HDR_ROWS_PER_STRIP: *v = int32_t(t->rows_per_strip); return 0;
    case RQX_HDR_BITS: *v = t->bits[0]; return 0;
    case RQX_HDR_GENERIC_TAG:
      if (RQX_get_tif_generic_tag(f, t, static_cast<RQX_TIFF_TAG*>(value))) {
        // These two statuses tell the caller to supply a buffer or that the file could not be
        // read, so they are kept; other failures become RQX_NO_TAG.
        if (f->status != RQX_NO_BUFFER2 && f->status != RQX_READ_FAILED) RQX_FAIL(f, RQX_NO_TAG, "Tag not found.\n");
        return 1;
      }
      return 0;
    default: *v = 0; return 0;
  }
}

int RQX_tiff_set_hdr_data(GFILE* f, int id, void* value) {
  TIFF_SPECS* t = active(f);
  // Read before the id is looked at, so value must point at four or more readable bytes whatever
  // the id.
  int32_t v = *as_int(value);
  f->status = 0;
  // An overview takes few settings: its size while that is still 0, its flags and its tile size.
  // Other ids return 0 without effect.
  if (f->active_ov >= 0) {
    if (!t->prev) {
      RQX_FAIL(f, RQX_NO_OVERVIEWS, "No overviews");
      return 1;
    }
    if (id == RQX_HDR_WIDTH && t->width == 0) t->width = uint32_t(v > 0 ? v : 0), f->width = v;
    if (id == RQX_HDR_HEIGHT && t->height == 0) t->height = uint32_t(v > 0 ? v : 0), f->height = v;
    if (id == RQX_HDR_OVERVIEW_FLAGS) {
      t->flag_registers[0] = uint32_t(v & 3);
      // A directory already on file gets the register where it keeps it.
      if ((t->flags & (GTIFF_DIR_ON_FILE | GTIFF_REBUILD)) == GTIFF_DIR_ON_FILE && (f->open_mode & RQX_MODES_WRITABLE))
        RQX_update_calvflags(f);
    }
    if (id == RQX_HDR_TILE_SIZE && !(f->flags & RQX_F_RAW) && !set_tiles(f, t, v, 32)) return 1;
    return 0;
  }
  // Once the directory is no longer pending or a row has been written, the layout has to match the
  // data on file. Layout changes are then ignored without an error, and for width and height the
  // handle is set back to the record's value.
  bool frozen = !(t->flags & GTIFF_DIR_PENDING) || t->rows_written > 0;
  switch (id) {
    case RQX_HDR_WIDTH: if (!frozen) t->width = uint32_t(v > 0 ? v : 0); else f->width = int32_t(t->width); return 0;
    case RQX_HDR_HEIGHT:
      if (!frozen) t->height = uint32_t(v > 0 ? v : 0); else f->height = int32_t(t->height);
      return 0;
    case RQX_HDR_DATA_TYPE: if (!frozen) RQX_tiff_set_format(f, v); return 0;
    case RQX_HDR_MATRIX: {
      const double* m = static_cast<const double*>(value);
      std::memcpy(t->matrix, m, sizeof t->matrix);
      // A matrix with a nonzero element counts as present, an all-zero one as absent, which is how
      // a program removes it.
      t->flags &= ~GTIFF_MATRIX;
      for (int i = 0; i < 16; ++i)
        if (m[i] != 0.0) t->flags |= GTIFF_MATRIX;
      return 0;
    }
    // Type and entry count may arrive in either order. A type given first leaves colour_pending
    // for the count to act on; a count given first lets the type set the flag at once. A zero for
    // either one takes the map away.
    case RQX_HDR_VLT_TYPE:
      if (v == 0) {
        t->colour_count = 0;
        t->colour_pending = 0;
        t->flags &= ~GTIFF_COLOUR_MAP;
      } else if (v == 1 || v == 2) {
        if (t->colour_count) t->flags |= GTIFF_COLOUR_MAP;
        else t->colour_pending = 1;
      } else {
        RQX_FAIL(f, RQX_BAD_FIELD, "Field cannot be modified");
        return 1;
      }
      return 0;
    case RQX_HDR_VLT_ENTRIES:
      if (v == 0) {
        t->colour_count = 0;
        t->flags &= ~GTIFF_COLOUR_MAP;
      } else {
        if (t->colour_pending) t->flags |= GTIFF_COLOUR_MAP;
        t->colour_count = uint32_t(v);
      }
      if ((t->flags & GTIFF_COLOUR_MAP) && t->samples == 1) t->photometric = GTIFF_PHOTO_PALETTE;
      return 0;
    // Counts add up over successive calls: 100 and then 50 give 150 words. Zero starts again.
    case RQX_HDR_PACKET_WORDS: if (v) t->packet_words += uint32_t(v); else t->packet_words = 0; return 0;
    case RQX_HDR_DEVICE_RESOLUTION: RQX_tiff_set_devres(t, v); return 0;
    case RQX_HDR_ORIENTATION: RQX_tiff_set_orient(t, v); return 0;
    case RQX_HDR_MIN_SAMPLE: for (auto& s : t->min_sample) s = uint32_t(v); return 0;
    case RQX_HDR_MAX_SAMPLE: for (auto& s : t->max_sample) s = uint32_t(v); return 0;
    case RQX_HDR_TILE_SIZE: return set_image_tiles(f, t, v, frozen);
    case RQX_HDR_OVERVIEWS: return RQX_tiffinitovs(f, v);
    case RQX_HDR_COMPRESSION: if (!frozen) RQX_tiff_set_compression(f, t, v); return 0;
    case RQX_HDR_PREDICTOR: if (!frozen) t->predictor = uint16_t(v); return 0;
    case RQX_HDR_PLANAR:
      if (!frozen && (v == GTIFF_PLANAR_CHUNKY || v == GTIFF_PLANAR_SEPARATE)) t->planar = uint16_t(v);
      return 0;
    case RQX_HDR_PHOTOMETRIC: if (!frozen) t->photometric = uint16_t(v); return 0;
    case RQX_HDR_ROWS_PER_STRIP: if (!frozen) t->rows_per_strip = uint32_t(v); return 0;
    case RQX_HDR_GENERIC_TAG:
      if (RQX_set_tif_generic_tag(f, t, static_cast<const RQX_TIFF_TAG*>(value))) return 1;
      return 0;
    default: return 0;
  }
}

int RQX_tiff_get_stat(GFILE* f, GSTAT* s) {
  TIFF_SPECS* t = active(f);
  s->num_overviews = RQX_tiff_first(f)->overview_count;
  s->ov_flags = int32_t(t->flag_registers[0] & 3);
  // The handle holds the depth a program set for a grey or palette image (header id 507)
  // until the strips are laid out.
  bool small = t == f->specs && t->samples == 1 && t->bits[0] >= 2 && t->bits[0] <= 8 && f->bits >= 2 && f->bits <= 8;
  s->bits = small ? f->bits : t->bits[0];
  s->hdr8 = RQX_tiff_get_devres(t);
  s->vlt_type = (t->flags & GTIFF_COLOUR_MAP) ? 2 : 0;
  s->vlt_entries = (t->flags & GTIFF_COLOUR_MAP) ? int32_t(1u << (t->bits[0] <= 8 ? t->bits[0] : 8)) : 0;
  s->packet_room = int32_t(t->packet_words);
  s->hdr9 = RQX_tiff_get_orient(t);
  s->planar_config = t->planar;
  s->compression = t->compression;
  // Without a matrix the caller's field is left as it was, unlike header id RQX_HDR_MATRIX, which
  // returns zeros.
  if (t->flags & GTIFF_MATRIX) std::memcpy(s->matrix, t->matrix, sizeof s->matrix);
  s->line_records = 4096;
  s->version = 4096;
  s->tile_width = (t->flags & GTIFF_TILED) ? int32_t(t->tile_width) : 0;
  s->tiles_across = (t->flags & GTIFF_TILED) ? int32_t(t->tiles_across) : 0;
  s->tiles_down = (t->flags & GTIFF_TILED) ? int32_t(t->tiles_down) : 0;
  return 0;
}

// Applies a whole description at once. Layout fields are taken only while the layout can still
// change; resolution, flags, colour map and matrix are taken in either case.
int RQX_tiff_set_stat(GFILE* f, GSTAT* s) {
  TIFF_SPECS* t = active(f);
  bool frozen = !(t->flags & GTIFF_DIR_PENDING) || t->rows_written > 0;
  if (!frozen) {
    t->width = uint32_t(s->width > 0 ? s->width : 0);
    t->height = uint32_t(s->height > 0 ? s->height : 0);
    f->width = s->width;
    f->height = s->height;
    RQX_tiff_set_format(f, s->data_type);
    // The record stays at 8 bits and the handle alone remembers the smaller depth, for example 4.
    // RQX_tiff_get_stat prefers the handle's figure for such images.
    if (t->samples == 1 && t->bits[0] == 8 && s->bits >= 2 && s->bits < 8) f->bits = s->bits;
    if (s->planar_config == GTIFF_PLANAR_CHUNKY || s->planar_config == GTIFF_PLANAR_SEPARATE)
      t->planar = uint16_t(s->planar_config);
    if (s->compression) RQX_tiff_set_compression(f, t, s->compression);
    RQX_tiff_set_orient(t, s->hdr9);
  }
  // Must come before the resolution is set, because RQX_tiff_set_devres scales the x pair by this
  // aspect.
  t->pixel_aspect = s->hdr26;
  RQX_tiff_set_devres(t, s->hdr8);
  t->flag_registers[0] = uint32_t(s->ov_flags & 3);
  if (s->vlt_type && s->vlt_entries) {
    t->colour_count = uint32_t(s->vlt_entries);
    t->flags |= GTIFF_COLOUR_MAP;
  }
  std::memcpy(t->matrix, s->matrix, sizeof t->matrix);
  t->flags &= ~GTIFF_MATRIX;
  // Indices 0, 5, 10 and 15 are the diagonal of the 4 by 4 matrix. An element counts when it is
  // neither zero nor its identity value, so a zero or identity matrix leaves the flag clear.
  for (int i = 0; i < 16; ++i)
    if (s->matrix[i] != 0.0 && s->matrix[i] != (i % 5 == 0 ? 1.0 : 0.0)) t->flags |= GTIFF_MATRIX;
  if (!frozen && !set_tiles(f, t, s->tile_width, 16)) return 1;
  // The library set the handle's tiles from the record before this call: a layout on file
  // keeps its own.
  if (frozen) {
    if (RQX_tiff_handle_from_record(f, t)) return 1;
    if (!is_tiled(t)) {
      RQX_drop_tiles(f);
    }
  }
  // The caller's structure receives the tiles actually in force, which differ from those asked for
  // when the layout was frozen.
  s->tile_width = is_tiled(t) ? int32_t(t->tile_width) : 0;
  s->tiles_across = is_tiled(t) ? int32_t(t->tiles_across) : 0;
  s->tiles_down = is_tiled(t) ? int32_t(t->tiles_down) : 0;
  return 0;
}

int RQX_tiff_getvlt(GFILE* f, GVLT* vlt) {
  TIFF_SPECS* t = active(f);
  if (!(t->flags & GTIFF_COLOUR_MAP) || !vlt) {
    RQX_FAIL(f, RQX_NO_VLT, "tif get vlt");
    return 1;
  }
  // Fills 256 entries whatever the image's depth, so the caller's table must have room for that
  // many.
  for (int i = 0; i < 256; ++i)
    vlt[i] = GVLT{uint16_t(i), t->colour_map[i], t->colour_map[256 + i], t->colour_map[512 + i]};
  return 0;
}

int RQX_tiff_get_packet_data(GFILE* f, void* buffer) {
  TIFF_SPECS* t = active(f);
  // A packet_offset of 0 marks packets that did not come from the file; RQX_tiff_put_packet_data
  // sets it so for those a program hands over.
  if (t->packet_offset == 0 || t->packet_words == 0 || !t->packets) {
    RQX_FAIL(f, RQX_NO_PACKETS, "Application packet not found");
    return 1;
  }
  if (!buffer) {
    RQX_FAIL(f, RQX_NO_BUFFER, "packet buffer");
    return 1;
  }
  // The packets were read and bounded at open; each must fit what remains.
  uint32_t at = 0;
  // Walks the packets from header to header. A header is four 16-bit words, the third holding the
  // low half of the data length in words and the fourth the high half. A length of 10 moves on by
  // 14 words. The walk has to end exactly at packet_words, or nothing is copied.
  while (at < t->packet_words) {
    if (t->packet_words - at < 4) break;
    const unsigned char* h = reinterpret_cast<const unsigned char*>(t->packets + at);
    uint64_t length = uint64_t(plat_get_le16(h + 6)) * 65536 + plat_get_le16(h + 4);
    if (uint64_t(at) + 4 + length > t->packet_words) break;
    at += uint32_t(4 + length);
  }
  if (at != t->packet_words) {
    RQX_FAIL(f, RQX_READ_FAILED, "Packet data");
    return 1;
  }
  std::memcpy(buffer, t->packets, size_t(t->packet_words) * 2);
  return 0;
}

// The buffer is borrowed, not copied: it has to stay valid while the record refers to it, and
// packets_owned of 0 keeps the module from freeing it. The word count must be set beforehand
// through RQX_HDR_PACKET_WORDS, or the call does nothing.
int RQX_tiff_put_packet_data(GFILE* f, void* buffer) {
  TIFF_SPECS* t = active(f);
  if (t->packet_words && buffer) {
    if (t->packets_owned) std::free(t->packets);
    t->packets = static_cast<uint16_t*>(buffer);
    t->packets_owned = 0;
    t->packet_offset = 0;
  }
  return 0;
}

// Bits 1 and 4 of the subfile type mark reduced-resolution images and transparency masks, which
// are not counted. A chain with types 0, 1, 1, 2 has two images. The first record counts whatever
// its type.
int RQX_tiff_find_num_images(GFILE* f) {
  int n = 1;
  for (TIFF_SPECS* t = RQX_tiff_first(f)->next; t; t = t->next)
    if (!(t->subfile_type & 5)) ++n;
  return n;
}

int RQX_tiff_set_num_images(GFILE* f, int count) {
  if (count < 2) f->flags &= ~RQX_F_MULTI_IMAGE;
  else f->flags |= RQX_F_MULTI_IMAGE;
  return 0;
}

int RQX_tiff_set_active_image(GFILE* f, int n) {
  f->status = 0;
  if (n == f->active_image) return 0;
  if (n < 0 || (!(f->flags & RQX_F_MULTI_IMAGE) && !writing(f))) {
    RQX_FAIL(f, RQX_NO_IMAGE, "tifmulti");
    return 1;
  }
  if (f->active_ov >= 0 && RQX_set_active_tiff_ov(f, -1)) return 1;
  if (finish_active(f)) return 1;
  TIFF_SPECS* first = RQX_tiff_first(f);
  TIFF_SPECS* t = first;
  TIFF_SPECS* last = first;
  // Steps along the chain until n further full images have been passed. last follows the records
  // visited, so it is the chain's final record if the walk runs off the end, and its layout then
  // serves for the appended image.
  for (int i = 0; t && i < n;) {
    t = t->next;
    if (t) last = t;
    if (t && !(t->subfile_type & 5)) ++i;
  }
  if (!t && writing(f)) {
    int count = RQX_tiff_find_num_images(f);
    // Images can be appended just one at a time: with images 0 and 1 present, 2 is accepted and 3
    // refused.
    if (n != count) {
      RQX_FAIL(f, RQX_NO_IMAGE, "tifmulti");
      return 1;
    }
    t = append_record(f, last, 2);
    if (!t) return 1;
    t->width = uint32_t(f->width > 0 ? f->width : 0);
    t->height = uint32_t(f->height > 0 ? f->height : 0);
  }
  if (!t) {
    RQX_FAIL(f, RQX_NO_IMAGE, "tifmulti");
    return 1;
  }
  select_record(f, t);
  f->active_image = n;
  // Any negative number means that no overview is active; RQX_set_active_tiff_ov treats -1 and -2
  // alike.
  f->active_ov = writing(f) ? -1 : -2;
  f->flags |= RQX_F_MULTI_IMAGE;
  return 0;
}

// Makes overview n active, or the first image when n is negative. Asking for no overview when none
// is active returns at once, so it does not move away from another active image.
int RQX_set_active_tiff_ov(GFILE* f, int n) {
  f->status = 0;
  TIFF_SPECS* first = RQX_tiff_first(f);
  if (n < 0) n = -1;
  int current = f->active_ov < 0 ? -1 : f->active_ov;
  if (n == current) return 0;
  if (n >= first->overview_count) {
    RQX_FAIL(f, RQX_NO_OVERVIEW, "tifov");
    return 1;
  }
  if (finish_active(f)) return 1;
  // Overviews belong to the first image: they follow it in the chain.
  TIFF_SPECS* t = first;
  if (n >= 0) {
    int seen = -1;
    for (TIFF_SPECS* c = first->next; c; c = c->next)
      if ((c->subfile_type & 1) && ++seen == n) {
        t = c;
        break;
      }
    // The chain may hold fewer overview records than overview_count claims; t would then still be
    // the first image.
    if (seen != n) {
      RQX_FAIL(f, RQX_NO_OVERVIEW, "tifov");
      return 1;
    }
  }
  select_record(f, t);
  f->active_image = 0;
  f->active_ov = n;
  return 0;
}

int RQX_tiff_randomize(GFILE*) { return 0; }   // every row read positions itself

void RQX_tiff_rewind(GFILE* f) {
  f->current_line = 0;
  if (f->squetch) {
    f->squetch->out_line = 0;
    f->squetch->state |= 2;
  }
}

int RQX_tiff_seek(GFILE* f, int line) {
  f->status = 0;
  bool resampled = (f->flags & RQX_F_RESAMPLING) && f->squetch;
  // Bounds follow what the caller counts. Resampled reading counts output rows; tile reading
  // counts tiles, so an image 64 lines high with 40 by 2 tiles accepts positions up to 79.
  int64_t limit = resampled ? f->squetch->out_height : f->height;
  // On tile calls the current line counts tiles, which a wide image has more of than lines.
  if (!resampled && !writing(f) && (f->flags & RQX_F_TILED) && f->tile)
    limit = std::max(limit, int64_t(f->tile->tiles_across) * f->tile->tiles_down);
  if (line < 0 || line >= limit) {
    RQX_FAIL(f, RQX_PAST_END, resampled ? "tiff squetch" : "tiff seek");
    return 1;
  }
  // A file being written cannot simply be repositioned, so the move is left to
  // RQX_tiff_skip_to_row. Staying on the current line is accepted even with resampling.
  if (writing(f)) {
    if (line == f->current_line) return 0;
    if (resampled) {
      RQX_FAIL(f, RQX_UNSUPPORTED, "tiff seek while writing");
      return 1;
    }
    return RQX_tiff_skip_to_row(f, line);
  }
  if (line == 0) {
    RQX_tiff_rewind(f);
    return 0;
  }
  if (resampled) {
    f->squetch->out_line = line;
    f->squetch->state |= 2;
    // Maps the output row to a source row in 64 bits: row 50 of 100 on a 400-line image gives 200.
    // The bounds test has already ruled out an out_height of 0.
    f->current_line = int32_t(int64_t(line) * f->height / f->squetch->out_height);
  } else {
    f->current_line = line;
  }
  return 0;
}

// Eight bytes is the length of the TIFF header, so the same answer serves for any handle.
int64_t RQX_tiff_getimageoffset(GFILE*) { return 8; }

// Finishes the active image, then the other pending directories, then the gathered data. The first
// failure stops the remaining writes and is kept as the final status, but the flush and the
// release of memory still take place.
void RQX_close_tiff(GFILE* f) {
  if (!f->specs) return;
  if (writing(f)) {
    int32_t kept = 0;
    if (finish_active(f)) kept = f->status;
    // Every directory of the chain is written, so that the chain stays whole.
    for (TIFF_SPECS* t = RQX_tiff_first(f); t && !kept; t = t->next)
      if (t->flags & GTIFF_DIR_PENDING)
        if (RQX_tiff_finish_image(f, t)) kept = f->status ? f->status : RQX_WRITE_FAILED;
    if (!kept && RQX_tiff_write_gathered(f)) kept = f->status;
    f->fflush(f->file);
    f->status = kept;
  }
  TIFF_SPECS* first = RQX_tiff_first(f);
  // RQX_free_tiff_stuff spares the active record, so the first one is made active here and freed
  // by hand afterwards. Clearing specs at the end makes a second close return at once.
  f->specs = first;
  RQX_free_tiff_stuff(f);
  RQX_tiff_free_record_contents(first);
  std::free(first);
  f->specs = nullptr;
}

// Releases the other records entirely but empties the active one without freeing it: the handle
// still points at it. Its links are cleared because its neighbours are gone.
void RQX_free_tiff_stuff(GFILE* f) {
  TIFF_SPECS* keep = active(f);
  if (!keep) return;
  TIFF_SPECS* t = RQX_tiff_first(f);
  while (t) {
    TIFF_SPECS* next = t->next;
    if (t != keep) {
      RQX_tiff_free_record_contents(t);
      std::free(t);
    }
    t = next;
  }
  RQX_tiff_free_record_contents(keep);
  keep->next = keep->prev = nullptr;
}

namespace {

// Overview n (0 the first) of a chain: the n-th reduced-resolution record after the first.
TIFF_SPECS* overview_record(TIFF_SPECS* first, int n) {
  int seen = -1;
  for (TIFF_SPECS* c = first->next; c; c = c->next)
    if ((c->subfile_type & 1) && ++seen == n) return c;
  return nullptr;
}

// Both handles must be TIFF handles: the other file's record is this module's.
bool both_tiff(GFILE* source, GFILE* destination) {
  if (source->specs && destination->specs && destination->initstdhdr == RQX_tiff_initstdhdr &&
      source->initstdhdr == RQX_tiff_initstdhdr)
    return true;
  RQX_FAIL(destination, RQX_UNSUPPORTED, "files have different standards");
  return false;
}

}  // namespace

// The destination's active image takes the layout and size of the source's active record.
int RQX_tiff_initstdhdr(GFILE* source, GFILE* destination) {
  if (!both_tiff(source, destination)) return 1;
  const TIFF_SPECS* s = active(source);
  TIFF_SPECS* d = active(destination);
  if (!(d->flags & GTIFF_DIR_PENDING) || d->rows_written > 0) {
    RQX_FAIL(destination, RQX_BAD_FIELD, "tifinfo: layout already on file");
    return 1;
  }
  RQX_tiff_copy_specs(s, d);
  d->width = s->width;
  d->height = s->height;
  // The source's active record may be an overview; the destination's is a full image all the same.
  d->subfile_type = 0;
  // The strip layout is laid out afresh for the new size.
  std::free(d->strip_offsets);
  std::free(d->strip_byte_counts);
  // Cleared together with num_strips, so that the freed tables are neither used nor freed again
  // before new ones are laid out.
  d->strip_offsets = d->strip_byte_counts = nullptr;
  d->num_strips = 0;
  // Repeats the copied compression through the setter, so that the destination handle's codec
  // fields match its record.
  RQX_tiff_set_compression(destination, d, d->compression);
  if (RQX_tiff_handle_from_record(destination, d)) return 1;
  destination->data_type = RQX_tiff_get_format(destination);
  return 0;
}

// The destination gets as many overviews as the source, each with the layout and size of
// the source's overview of the same index.
int RQX_tiff_init_ov(GFILE* source, GFILE* destination) {
  if (!both_tiff(source, destination)) return 1;
  TIFF_SPECS* s_first = RQX_tiff_first(source);
  int count = s_first->overview_count;
  if (count <= 0) return 0;
  if (RQX_tiffinitovs(destination, count)) return 1;
  TIFF_SPECS* d_first = RQX_tiff_first(destination);
  for (int i = 0; i < count; ++i) {
    const TIFF_SPECS* s = overview_record(s_first, i);
    TIFF_SPECS* d = overview_record(d_first, i);
    // An overview already on file or partly written keeps its layout and is passed over without an
    // error, so a return of 0 does not mean that all of them were changed.
    if (!s || !d || !(d->flags & GTIFF_DIR_PENDING) || d->rows_written > 0) continue;
    RQX_tiff_copy_specs(s, d);
    d->width = s->width;
    d->height = s->height;
    d->subfile_type = 1;
    // A directory position belongs to one file, so the new record starts without one.
    d->dir_offset = 0;
    d->overview_count = uint16_t(count);
    std::free(d->strip_offsets);
    std::free(d->strip_byte_counts);
    d->strip_offsets = d->strip_byte_counts = nullptr;
    d->num_strips = 0;
  }
  return 0;
}
