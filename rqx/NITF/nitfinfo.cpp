// NITF header data by id, the layout record, the colour table, the data type of an image
// and the set-format step, positioning, the images of a multi-image file, and the header
// exchange record (id 700): built from the header, and copied back into it within the
// bounds of every field and table.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "rqx/NITF/nitf.h"

namespace {

// Header values live as fixed-width texts in the module's record; the calls here turn them into
// numbers for the handle or caller and write checked numbers back. Setters first test whether the
// header is still open to change, then find the active image, then check ranges, so a refused
// number never reaches a text. The exchange record is a deep copy in both directions:
// Init_external_nitf_struct fills a new one from the record, copy_external_nitf_struct writes one
// back, resizing tables as needed. Allocation counts such as band_slots, not the texts, decide how
// far the outgoing loops run.
int32_t* as_int(void* value) { return static_cast<int32_t*>(value); }

// Largest values of the fields the set ids fill.
constexpr int64_t kMaxSize = 99999999;     // 8-digit image sizes
constexpr int64_t kMaxBlock = 9999;        // 4-digit block sizes and counts
constexpr int64_t kMaxEntries = 99999;     // 5-digit look-up entry counts

// Guards a number before it is turned into digits: a value that is negative or has more digits
// than its field is refused with RQX_BAD_VALUE. With kMaxBlock, 9999 passes and 10000 fails, since
// a block field holds four digits.
bool in_range(GFILE* f, int64_t v, int64_t most, const char* what) {
  if (v >= 0 && v <= most) return true;
  RQX_FAIL(f, RQX_BAD_VALUE, what);
  return false;
}

// Header changes are ignored once the header is in the file, except on a plain write
// handle, which writes every image's subheader when the image begins.
bool header_locked(const GFILE* f) {
  // RQX_NITF_set_active_image clears this flag on a writing handle, so the texts open up again for
  // the next image.
  return (f->flags & RQX_F_HEADER_WRITTEN) &&
         (f->open_mode & (RQX_MODE_READ | RQX_MODE_MODIFY | RQX_MODE_WRITE_MODIFY));
}

// The first band answers for the whole image wherever look-up tables are asked for or set. Null
// means no active image or no band records, and callers have to test for it.
nitf_band_struct* band_one(GFILE* f) {
  nitf_image_struct* im = nitf_active(f);
  return (im && im->band_slots > 0) ? &im->bands[0] : nullptr;
}

// The index in the list is the code handed to callers: 0 is uncompressed, 1 to 4 are the
// compressed kinds and -1 is a text not listed. RQX_NITF_get_format depends on 0 being "NC".
int compression_code(const char* text) {
  static const char* const kCodes[] = {"NC", "C0", "C1", "C2", "C3"};
  for (int i = 0; i < 5; ++i)
    if (nitf_text_is(text, kCodes[i])) return i;
  return -1;
}

}  // namespace

// ---- Data type -------------------------------------------------------------------------------

int RQX_NITF_get_format(GFILE* f) {
  // Besides returning the type, this refreshes the handle's bits and bands. The type follows the
  // stored bits while f->bits takes the significant ones: uncompressed samples of 11 bits stored
  // in 16 give RQX_DT_SHORT with f->bits 11. On failure the result is still RQX_DT_BYTE, so the
  // status is what tells a caller that the type is not real.
  nitf_image_struct* im = nitf_active(f);
  if (!im) {
    RQX_FAIL(f, RQX_NO_IMAGE, "NITF image");
    return RQX_DT_BYTE;
  }
  nitf_layout l = nitf_layout_of(im);
  f->bits = l.significant_bits;
  f->bands = l.bands;
  int code = compression_code(im->ImageCompression);
  int type = 0;
  if (code == 0) {
    if (l.stored_bits == 1) type = RQX_DT_BILEVEL;
    else if (l.stored_bits >= 2 && l.stored_bits <= 8) type = RQX_DT_BYTE;
    else if (l.stored_bits >= 9 && l.stored_bits <= 16) type = RQX_DT_SHORT;
  } else if (code > 0) {
    // Compressed images have no type above 8 stored bits. A 12-bit "C3" image leaves type at 0 and
    // ends as NITF_NOT_SUPPORTED, as does an unlisted compression text, whose code is -1.
    if (l.stored_bits == 1) type = RQX_DT_BILEVEL_RLE;
    else if (l.stored_bits >= 2 && l.stored_bits <= 8) type = RQX_DT_BYTERUNS;
  }
  if (type == 0) {
    RQX_FAIL(f, NITF_NOT_SUPPORTED, "NITF data type");
    return RQX_DT_BYTE;
  }
  return type;
}

// Only 8-bit single-band images are set up for writing here; other layouts come with a
// header handed back through the exchange record.
int RQX_NITF_set_format(GFILE* f, int data_type) {
  nitf_image_struct* im = nitf_active_image(f);
  if (!im) return 1;
  if (data_type != RQX_DT_BYTE) {
    RQX_FAIL(f, NITF_NOT_SUPPORTED, "NITF writes 8-bit single-band images");
    return 1;
  }
  f->bits = 8;
  f->bands = 1;
  // Only texts and handle fields change here; the band records stay as they were allocated.
  nitf_copy_text(im->ActualBPP, 2, "08");
  nitf_copy_text(im->NumberOfBitsPerPixelPerBand, 2, "08");
  nitf_copy_text(im->NumberOfBands, 1, "1");
  return 0;
}

// ---- Header data -----------------------------------------------------------------------------

int RQX_NITF_get_hdr_data(GFILE* f, int id, void* value) {
  nitf_struct* s = nitf_specs(f);
  nitf_image_struct* im = nitf_active(f);
  nitf_band_struct* band = band_one(f);
  // Block questions are answered with 0 for an unblocked image, even when its texts hold block
  // numbers. The test on im comes first because nitf_layout_of reads the image's texts.
  bool blocked = im && nitf_layout_of(im).blocked;
  switch (id) {
    case RQX_HDR_MATRIX: {
      double* m = static_cast<double*>(value);
      for (int i = 0; i < 16; ++i) m[i] = 0.0;
      return 0;
    }
    case RQX_HDR_VLT_TYPE: *as_int(value) = (band && nitf_number(band->BandNumberOfLUTS) > 0) ? 2 : 0; return 0;
    case RQX_HDR_VLT_ENTRIES: *as_int(value) = band ? int32_t(nitf_number(band->BandNumberOfLUTEntries)) : 0; return 0;
    case RQX_HDR_ORIENTATION: *as_int(value) = 4; return 0;
    case RQX_HDR_TILE_SIZE: *as_int(value) = blocked ? int32_t(nitf_number(im->NumberOfPixelsPerBlocksHorizontal)) : 0; return 0;
    case RQX_HDR_TILES_ACROSS: *as_int(value) = blocked ? int32_t(nitf_number(im->NumberOfBlocksPerRow)) : 0; return 0;
    case RQX_HDR_TILES_DOWN: *as_int(value) = blocked ? int32_t(nitf_number(im->NumberOfBlocksPerColumn)) : 0; return 0;
    case RQX_HDR_TILE_HEIGHT: *as_int(value) = blocked ? int32_t(nitf_number(im->NumberOfPixelsPerBlocksVertical)) : 0; return 0;
    case RQX_HDR_IMAGES: *as_int(value) = RQX_NITF_get_num_images(f); return 0;
    case RQX_HDR_COMPRESSION: {
      // An unlisted compression still returns 0 with the value -1 and a debug message, so callers
      // must look at the value and not just the result.
      int code = im ? compression_code(im->ImageCompression) : 0;
      if (code < 0) RQX_DEBUG_MSG(NITF_NOT_SUPPORTED, "Unsupported Compression Type");
      *as_int(value) = code;
      return 0;
    }
    case RQX_HDR_BITS: *as_int(value) = im ? int32_t(nitf_number(im->ActualBPP)) : 0; return 0;
    case RQX_HDR_NITF_HEADER: {
      // The new record is complete before the earlier one is released. If it cannot be built, the
      // record handed out before stays valid and s->exchange still points to it.
      nitf_exchange* made = Init_external_nitf_struct(f);
      if (!made) return 1;
      free_external_nitf_struct(s->exchange);
      s->exchange = made;
      *static_cast<external_nitf_struct**>(value) = &made->record;
      return 0;
    }
    // Unknown ids also write a 32-bit zero, so value must point to room for one whatever the id
    // is.
    default: *as_int(value) = 0; return 0;
  }
}

int RQX_NITF_set_hdr_data(GFILE* f, int id, void* value) {
  // Called for its effect on the handle's bits and bands; the type it returns is dropped. It may
  // fail on an image whose type is not supported, and the status is cleared so that this does not
  // look like a failure of the set.
  RQX_NITF_get_format(f);
  f->status = 0;
  if (header_locked(f)) return 0;
  nitf_image_struct* im = nitf_active_image(f);
  if (!im) return 1;
  // This id has to be handled before value is read as an integer, because here value is the record
  // itself.
  if (id == RQX_HDR_NITF_HEADER) return copy_external_nitf_struct(f, static_cast<const external_nitf_struct*>(value));
  int32_t v = *as_int(value);
  nitf_band_struct* band = band_one(f);
  switch (id) {
    case RQX_HDR_WIDTH:
      if (!in_range(f, v, kMaxSize, "NITF width")) return 1;
      f->width = v;
      nitf_set_number(im->NumberOfSignCols, 8, v);
      return 0;
    case RQX_HDR_HEIGHT:
      if (!in_range(f, v, kMaxSize, "NITF height")) return 1;
      f->height = v;
      nitf_set_number(im->NumberOfSignRows, 8, v);
      return 0;
    case RQX_HDR_DATA_TYPE:
      // All four types pass this test, but RQX_NITF_set_format takes just RQX_DT_BYTE. The other
      // three therefore end with NITF_NOT_SUPPORTED, while a type outside the list gives
      // RQX_NOT_STANDARD.
      if (v == RQX_DT_BILEVEL || v == RQX_DT_BYTE || v == RQX_DT_BILEVEL_RLE || v == RQX_DT_BYTERUNS)
        return RQX_NITF_set_format(f, v);
      RQX_FAIL(f, RQX_NOT_STANDARD, "NITF data type");
      return 1;
    case RQX_HDR_VLT_TYPE:
      // The value passed in is not looked at: setting this id means three tables, one per colour.
      // Setting the entry count to 0 or less is what turns the tables off.
      if (band) nitf_copy_text(band->BandNumberOfLUTS, 1, "3");
      return 0;
    case RQX_HDR_VLT_ENTRIES:
      if (!band) return 0;
      if (v >= 1) {
        if (!in_range(f, v, kMaxEntries, "NITF look-up entries")) return 1;
        nitf_set_number(band->BandNumberOfLUTEntries, 5, v);
        nitf_copy_text(band->BandNumberOfLUTS, 1, "3");
      } else {
        nitf_copy_text(band->BandNumberOfLUTS, 1, "0");
      }
      return 0;
    case RQX_HDR_TILE_SIZE:
      if (!in_range(f, v, kMaxBlock, "NITF block size")) return 1;
      nitf_set_number(im->NumberOfPixelsPerBlocksHorizontal, 4, v);
      nitf_set_number(im->NumberOfPixelsPerBlocksVertical, 4, v);
      // A new size puts the block counts back to one by one, so the size must be set before the
      // counts. Size 256 and then 4 across gives "0256" and "0004"; in the other order the 4 is
      // replaced by "0001". A size of 0 leaves the counts alone.
      if (v > 0) {
        nitf_copy_text(im->NumberOfBlocksPerRow, 4, "0001");
        nitf_copy_text(im->NumberOfBlocksPerColumn, 4, "0001");
      }
      return 0;
    case RQX_HDR_TILES_ACROSS:
      if (!in_range(f, v, kMaxBlock, "NITF blocks across")) return 1;
      nitf_set_number(im->NumberOfBlocksPerRow, 4, v);
      return 0;
    case RQX_HDR_TILES_DOWN:
      if (!in_range(f, v, kMaxBlock, "NITF blocks down")) return 1;
      nitf_set_number(im->NumberOfBlocksPerColumn, 4, v);
      return 0;
    default:
      return 0;
  }
}

// ---- Layout record and colour table -----------------------------------------------------------

int RQX_NITF_get_stat(GFILE* f, GSTAT* stat) {
  nitf_image_struct* im = nitf_active(f);
  nitf_band_struct* band = band_one(f);
  // With no image the call succeeds and leaves stat untouched. The entry count without tables, and
  // the tile fields of an unblocked image, are likewise left as the caller had them, so stat
  // should be initialised beforehand.
  if (!im) return 0;
  if (band && nitf_number(band->BandNumberOfLUTS) > 0) {
    stat->vlt_type = 2;
    stat->vlt_entries = int32_t(nitf_number(band->BandNumberOfLUTEntries));
  } else {
    stat->vlt_type = 0;
  }
  nitf_layout l = nitf_layout_of(im);
  stat->bits = l.significant_bits;
  if (l.blocked) {
    stat->tile_width = int32_t(l.block_width);
    stat->tiles_across = int32_t(nitf_number(im->NumberOfBlocksPerRow));
    stat->tiles_down = int32_t(nitf_number(im->NumberOfBlocksPerColumn));
  }
  return 0;
}

int RQX_NITF_set_stat(GFILE* f, GSTAT* stat) {
  f->status = 0;
  if (header_locked(f)) return 0;
  nitf_image_struct* im = nitf_active_image(f);
  if (!im) return 1;
  // Both sizes are checked before either is stored. The later groups are checked in turn, so a
  // refusal further down returns 1 with the earlier groups already in the header.
  if (!in_range(f, stat->width, kMaxSize, "NITF width") || !in_range(f, stat->height, kMaxSize, "NITF height"))
    return 1;
  f->width = stat->width;
  f->height = stat->height;
  nitf_set_number(im->NumberOfSignCols, 8, stat->width);
  nitf_set_number(im->NumberOfSignRows, 8, stat->height);
  // A tile width of 0 means the caller has nothing to say about blocks, and the block texts are
  // kept. Otherwise blocks are square: the one width fills both size fields, and the counts come
  // from stat, not from a reset as with RQX_HDR_TILE_SIZE.
  if (stat->tile_width != 0) {
    if (!in_range(f, stat->tile_width, kMaxBlock, "NITF block size") ||
        !in_range(f, stat->tiles_across, kMaxBlock, "NITF blocks across") ||
        !in_range(f, stat->tiles_down, kMaxBlock, "NITF blocks down"))
      return 1;
    nitf_set_number(im->NumberOfPixelsPerBlocksHorizontal, 4, stat->tile_width);
    nitf_set_number(im->NumberOfPixelsPerBlocksVertical, 4, stat->tile_width);
    nitf_set_number(im->NumberOfBlocksPerRow, 4, stat->tiles_across);
    nitf_set_number(im->NumberOfBlocksPerColumn, 4, stat->tiles_down);
    // The tile record follows the size just set.
    if (RQX_init_tile_struct(f, uint32_t(stat->tile_width), uint32_t(stat->tile_width))) return 1;
  }
  nitf_band_struct* band = band_one(f);
  // Unlike the entries id, a count of 0 or less keeps the present tables.
  if (stat->vlt_entries > 0 && band) {
    if (!in_range(f, stat->vlt_entries, kMaxEntries, "NITF look-up entries")) return 1;
    nitf_set_number(band->BandNumberOfLUTEntries, 5, stat->vlt_entries);
    nitf_copy_text(band->BandNumberOfLUTS, 1, "3");
  }
  if (stat->data_type == RQX_DT_BYTE) return RQX_NITF_set_format(f, RQX_DT_BYTE);
  RQX_FAIL(f, RQX_NOT_STANDARD, "NITF data type");
  return 1;
}

int RQX_NITF_getvlt(GFILE* f, GVLT* vlt) {
  nitf_band_struct* band = band_one(f);
  if (!band || !vlt || !band->BandLUTData) return 0;
  int64_t n = nitf_number(band->BandNumberOfLUTEntries);
  int64_t tables = nitf_number(band->BandNumberOfLUTS);
  // At most 256 entries are filled, so vlt needs room for the smaller of n and 256. The tables lie
  // one after another at their full length n: with n = 300, red starts at byte 0, green at 300 and
  // blue at 600, although 256 of each are used.
  int64_t used = n < 256 ? n : 256;
  // With one or two tables the first serves all three colours, giving greys. The shift moves a
  // byte to the high half of the 16-bit entry, so 255 becomes 65280.
  bool colour = tables >= 3;
  for (int64_t j = 0; j < used; ++j) {
    vlt[j].index = uint16_t(j);
    vlt[j].red = uint16_t(band->BandLUTData[j] << 8);
    vlt[j].green = uint16_t(band->BandLUTData[colour ? n + j : j] << 8);
    vlt[j].blue = uint16_t(band->BandLUTData[colour ? 2 * n + j : j] << 8);
  }
  return 0;
}

// ---- Positioning and images ------------------------------------------------------------------

int RQX_NITF_seek(GFILE* f, int line) {
  nitf_struct* s = nitf_specs(f);
  if (line == 0) {
    if (!s->writing) f->fseek(f->file, s->data_start, SEEK_SET);
    else if (s->positions && f->active_image < s->position_slots && (f->flags & RQX_F_HEADER_WRITTEN))
      f->fseek(f->file, s->positions[f->active_image].data, SEEK_SET);
  }
  f->current_line = line;
  return 0;
}

void RQX_NITF_rewind(GFILE* f) { RQX_NITF_seek(f, 0); }

int RQX_NITF_get_num_images(GFILE* f) {
  nitf_struct* s = nitf_specs(f);
  // A handle without the multi-image flag reports 1, whatever the count text says.
  return (f->flags & RQX_F_MULTI_IMAGE) ? int(nitf_number(s->NumberOfImages)) : 1;
}

int RQX_NITF_set_num_images(GFILE* f, int count) {
  nitf_struct* s = nitf_specs(f);
  // A count of 1 or less, or a handle not opened for writing, is accepted without any change.
  if (!s->writing || count <= 1) return 0;
  if (!in_range(f, count, 999, "NITF image count")) return 1;
  // The texts go back to their defaults here, so the count has to be set before other header
  // values.
  if (init_nitf_struct(s, count)) {
    RQX_FAIL(f, RQX_NO_MEMORY, "NITF images");
    return 1;
  }
  return 0;
}

int RQX_NITF_set_active_image(GFILE* f, int index) {
  nitf_struct* s = nitf_specs(f);
  // The index starts at 0 and is held against the records allocated, not against the
  // NumberOfImages text.
  if (index < 0 || index >= s->image_slots) {
    RQX_FAIL(f, RQX_NO_IMAGE, "NITF image index");
    return 1;
  }
  f->current_line = 0;
  if (s->writing) {
    // The image being left is closed off first. Pending bits of a packed row go out as a last byte
    // before the position is taken, so that end lies behind that byte.
    if ((f->flags & RQX_F_HEADER_WRITTEN) && s->positions && f->active_image < s->position_slots) {
      if (!nitf_flush_pending(f)) {
        RQX_FAIL(f, RQX_WRITE_FAILED, "NITF image end");
        return 1;
      }
      s->positions[f->active_image].end = f->ftell(f->file);
    }
    // With the flag down, the next image is treated as not begun, and its subheader is written
    // when it starts.
    f->flags &= ~RQX_F_HEADER_WRITTEN;
    f->active_image = index;
    f->bands = int32_t(nitf_number(s->images[index].NumberOfBands));
    return 0;
  }
  int previous = f->active_image;
  f->active_image = index;
  // An image of an unsupported kind still becomes active and the call returns 0, with the status
  // left standing; its header can then be queried. On other failures the previous image is taken
  // again to restore the handle's fields, and the first status is put back because that second
  // call may change it.
  if (nitf_take_image(f) && f->status != NITF_NOT_SUPPORTED) {
    int32_t status = f->status;
    f->active_image = previous;
    nitf_take_image(f);
    f->status = status;
    return 1;
  }
  return 0;
}

int64_t RQX_NITF_getimageoffset(GFILE* f) {
  nitf_struct* s = nitf_specs(f);
  // Reading and tiled handles use the data start. A writing handle uses the recorded first line,
  // or gets 0 while the active image has no position entry.
  if ((f->flags & RQX_F_TILED) || !s->writing) return s->data_start;
  if (s->positions && f->active_image < s->position_slots) return s->positions[f->active_image].first_line;
  return 0;
}

// ---- Exchange record ----------------------------------------------------------------------------

namespace {

template <typename T>
T* zeroed(size_t n) {
  // At least one item is requested, so null means that memory ran out and not that n was 0. Zero
  // bytes also make each text an empty string and each count 0. The blocks are released with
  // std::free.
  return static_cast<T*>(std::calloc(n ? n : 1, sizeof(T)));
}

// One field list serves both directions, since each field carries its offset in either record. The
// pointers are untyped, so to_external must match what is really passed: true reads at fd.at and
// writes at fd.at_external, and false does the reverse.
void copy_fields(void* to, bool to_external, const void* from, const nitf_fields& list) {
  for (int i = 0; i < list.count; ++i) {
    const nitf_field& fd = list.fields[i];
    nitf_copy_text(nitf_text_at(to, to_external ? fd.at_external : fd.at), fd.width,
                   nitf_text_at(from, to_external ? fd.at : fd.at_external));
  }
}

// BandLUTData is left out on purpose of ownership: each side keeps its own look-up block, and
// assigning the whole struct would leave two owners of one block.
void copy_band(nitf_band_struct* to, const nitf_band_struct* from) {
  nitf_copy_text(to->BandComponentRepresentation, 2, from->BandComponentRepresentation);
  nitf_copy_text(to->BandSignificanceForImageCategory, 6, from->BandSignificanceForImageCategory);
  nitf_copy_text(to->BandImageFilterCondition, 1, from->BandImageFilterCondition);
  nitf_copy_text(to->BandStandardImageFilterCode, 3, from->BandStandardImageFilterCode);
  nitf_copy_text(to->BandNumberOfLUTS, 1, from->BandNumberOfLUTS);
  nitf_copy_text(to->BandNumberOfLUTEntries, 5, from->BandNumberOfLUTEntries);
}

// Three tables of 256 entries give 768 bytes; no tables give 0. One digit times five digits is at
// most 9 x 99999 = 899991, so the size fits the 32-bit lut_bytes.
int64_t lut_size(const nitf_band_struct* b) {
  return nitf_number(b->BandNumberOfLUTS) * nitf_number(b->BandNumberOfLUTEntries);
}

}  // namespace

// Every block is listed on its own, so nothing has to be walked from image to band to table, and a
// half-built record is released the same way.
void free_external_nitf_struct(nitf_exchange* e) {
  if (!e) return;
  for (void* block : e->blocks) std::free(block);
  delete e;
}

namespace {

// A zeroed block of n items owned by the record; null when it cannot be had.
template <typename T>
T* own(nitf_exchange* e, int64_t n) {
  T* block = zeroed<T>(size_t(n));
  if (!block) return nullptr;
  try {
    // The list may fail to grow. The block is then freed here, as no list entry would ever release
    // it.
    e->blocks.push_back(block);
  } catch (const std::bad_alloc&) {
    std::free(block);
    return nullptr;
  }
  return block;
}

unsigned char* own_copy(nitf_exchange* e, const unsigned char* data, int64_t n) {
  // The extra byte stays zero from the allocation and terminates the data. If data is null the
  // result is a zeroed block of the same size.
  unsigned char* out = own<unsigned char>(e, n + 1);
  if (out && data && n > 0) std::memcpy(out, data, size_t(n));
  return out;
}

}  // namespace

nitf_exchange* Init_external_nitf_struct(GFILE* f) {
  nitf_struct* s = nitf_specs(f);
  // The parentheses matter: they zero the record, so every reference not filled below is null and
  // every text is empty.
  nitf_exchange* e = new (std::nothrow) nitf_exchange();
  external_nitf_struct* r = e ? &e->record : nullptr;
  bool ok = e != nullptr;
  if (ok) {
    copy_fields(r, true, s, nitf_file_fields);
    // The record's counts are those of the tables it gets.
    int64_t images = s->image_slots;
    nitf_set_number(r->NumberOfImages, 3, images);
    if (images > 0) {
      r->ImageLengths = own<nitf_length_entry>(e, images);
      ok = r->ImageLengths != nullptr;
      // The length table may be shorter than the image list. With 3 images and 2 table entries,
      // the third entry stays as empty texts.
      for (int64_t i = 0; ok && i < images && i < s->images_table.slots; ++i) r->ImageLengths[i] = s->images_table.entries[i];
    }
    for (int k = 0; ok && k < 5; ++k) {
      const nitf_table* t = nitf_segment_table(s, k);
      nitf_set_number(nitf_segment_count_external(r, k), 3, t->slots);
      if (t->slots == 0) continue;
      nitf_length_entry** to = nitf_segment_table_external(r, k);
      *to = own<nitf_length_entry>(e, t->slots);
      ok = *to != nullptr;
      if (ok) std::memcpy(*to, t->entries, size_t(t->slots) * sizeof(nitf_length_entry));
    }
    // The lengths come from the bytes really held and not from the header's length texts, so a
    // reader of the record can trust them as bounds. A length of 0 goes with a null reference.
    nitf_set_number(r->UserDefinedHeaderDataLength, 5, s->user_bytes);
    nitf_set_number(r->ExtendedHeaderDataLength, 5, s->extended_bytes);
    if (ok && s->user_bytes > 0) ok = (r->UserDefinedHeaderData = own_copy(e, s->UserDefinedHeaderData, s->user_bytes));
    if (ok && s->extended_bytes > 0) ok = (r->ExtendedHeaderData = own_copy(e, s->ExtendedHeaderData, s->extended_bytes));
    if (ok && images > 0) {
      r->images = own<external_nitf_image_struct>(e, images);
      ok = r->images != nullptr;
    }
    for (int64_t i = 0; ok && i < images; ++i) {
      const nitf_image_struct* im = &s->images[i];
      external_nitf_image_struct* out = &r->images[i];
      copy_fields(out, true, im, nitf_image_fields_a);
      // The count is the smallest of the comments allocated, the nine the record has room for and
      // the count text. Five allocated with the text "3" gives 3; with "9" it gives 5. The result
      // replaces the text that copy_fields has just copied.
      int comments = im->comment_slots < NITF_MAX_COMMENTS ? im->comment_slots : NITF_MAX_COMMENTS;
      if (nitf_number(im->NumberOfImageComments) < comments) comments = int(nitf_number(im->NumberOfImageComments));
      nitf_set_number(out->NumberOfImageComments, 1, comments);
      for (int c = 0; c < comments; ++c)
        nitf_copy_text(out->ImageComments[c], NITF_COMMENT_WIDTH, im->ImageComments + c * (NITF_COMMENT_WIDTH + 1));
      copy_fields(out, true, im, nitf_image_fields_b);
      // This must follow copy_fields, which has just copied the header's own band count; the
      // allocated number replaces it.
      nitf_set_number(out->NumberOfBands, 1, im->band_slots);
      if (im->band_slots > 0) {
        out->bands = own<nitf_band_struct>(e, im->band_slots);
        ok = out->bands != nullptr;
      }
      for (int b = 0; ok && b < im->band_slots; ++b) {
        copy_band(&out->bands[b], &im->bands[b]);
        int64_t n = lut_size(&im->bands[b]);
        // The table and entry texts can be changed without the look-up bytes. If 768 bytes are
        // held and the texts now ask for 3 x 512 = 1536, the reference stays null instead of the
        // copy reading past the block.
        if (n > 0 && im->bands[b].BandLUTData && n <= im->lut_bytes[b]) {
          out->bands[b].BandLUTData = own_copy(e, im->bands[b].BandLUTData, n);
          ok = out->bands[b].BandLUTData != nullptr;
        }
      }
      copy_fields(out, true, im, nitf_image_fields_c);
      nitf_set_number(out->UserDefinedImageDataLength, 5, im->user_bytes);
      nitf_set_number(out->ExtendedSubHeaderDataLength, 5, im->extended_bytes);
      if (ok && im->user_bytes > 0) ok = (out->UserDefinedImageData = own_copy(e, im->UserDefinedImageData, im->user_bytes));
      if (ok && im->extended_bytes > 0)
        ok = (out->ExtendedSubHeaderData = own_copy(e, im->ExtendedSubHeaderData, im->extended_bytes));
    }
  }
  // All failures meet here, including a record that could not be allocated at all: the release
  // accepts null.
  if (!ok) {
    free_external_nitf_struct(e);
    RQX_FAIL(f, RQX_NO_MEMORY, "NITF exchange record");
    return nullptr;
  }
  return e;
}

namespace {

// A count text of the record, which must lie in [0, most] and come with its table.
bool record_count(GFILE* f, const char* text, int64_t most, const void* table, int64_t* count) {
  *count = nitf_number(text);
  if (*count > most || (*count > 0 && !table)) {
    RQX_FAIL(f, RQX_BAD_VALUE, "NITF exchange record count");
    return false;
  }
  return true;
}

bool copy_table(GFILE* f, nitf_table* t, char* count_text, const char* from_count, const nitf_length_entry* from) {
  int64_t count = 0;
  if (!record_count(f, from_count, 999, from, &count)) return false;
  // With an unchanged count the entries are overwritten in place. Otherwise slots drops to 0 along
  // with the pointer, so a failed allocation below leaves an empty table and not a count without
  // entries.
  if (count != t->slots) {
    std::free(t->entries);
    t->entries = nullptr;
    t->slots = 0;
  }
  nitf_set_number(count_text, 3, count);
  if (count == 0) return true;
  if (!t->entries) {
    t->entries = zeroed<nitf_length_entry>(size_t(count));
    // No status is set for lack of memory; copy_external_nitf_struct supplies it when it finds
    // none.
    if (!t->entries) return false;
    t->slots = int32_t(count);
  }
  for (int64_t i = 0; i < count; ++i) {
    // The widest widths of any table kind are used, since the entry type has room for them.
    nitf_copy_text(t->entries[i].SubHeaderLength, 6, from[i].SubHeaderLength);
    nitf_copy_text(t->entries[i].DataLength, 10, from[i].DataLength);
  }
  return true;
}

// A data block and its length text; the old block goes when the length changes.
bool copy_data(GFILE* f, char* length_text, unsigned char** data, int32_t* bytes, const char* from_length,
               const unsigned char* from) {
  int64_t n = 0;
  if (!record_count(f, from_length, kMaxEntries, from, &n)) return false;
  if (n != *bytes) {
    std::free(*data);
    *data = nullptr;
    *bytes = 0;
  }
  nitf_set_number(length_text, 5, n);
  if (n == 0) return true;
  if (!*data) {
    *data = zeroed<unsigned char>(size_t(n) + 1);
    if (!*data) return false;
    *bytes = int32_t(n);
  }
  // The block has n + 1 zeroed bytes and n are copied, so the terminating zero survives, also when
  // a block of equal length is reused.
  std::memcpy(*data, from, size_t(n));
  return true;
}

bool copy_image(GFILE* f, nitf_image_struct* im, const external_nitf_image_struct* from) {
  copy_fields(im, false, from, nitf_image_fields_a);
  int64_t comments = nitf_number(from->NumberOfImageComments);
  if (comments > NITF_MAX_COMMENTS) comments = NITF_MAX_COMMENTS;
  nitf_set_number(im->NumberOfImageComments, 1, comments);
  // Comment room only grows. A smaller count keeps the larger block, and comment_slots then
  // exceeds the count in the text.
  if (comments > im->comment_slots) {
    std::free(im->ImageComments);
    im->comment_slots = 0;
    im->ImageComments = zeroed<char>(size_t(comments) * (NITF_COMMENT_WIDTH + 1));
    if (!im->ImageComments) return false;
    im->comment_slots = int32_t(comments);
  }
  for (int64_t c = 0; c < comments; ++c)
    nitf_copy_text(im->ImageComments + c * (NITF_COMMENT_WIDTH + 1), NITF_COMMENT_WIDTH, from->ImageComments[c]);
  copy_fields(im, false, from, nitf_image_fields_b);
  int64_t bands = 0;
  // The limit of 9 is also the length of lut_bytes, which is indexed by band below.
  if (!record_count(f, from->NumberOfBands, 9, from->bands, &bands)) return false;
  if (bands != im->band_slots) {
    // The look-up blocks go before the array that holds their pointers. lut_bytes lies in the
    // image and not in the bands, so it is cleared too, or it would claim bytes for new bands that
    // have none.
    for (int b = 0; b < im->band_slots; ++b) std::free(im->bands[b].BandLUTData);
    std::free(im->bands);
    im->bands = nullptr;
    im->band_slots = 0;
    std::memset(im->lut_bytes, 0, sizeof im->lut_bytes);
  }
  nitf_set_number(im->NumberOfBands, 1, bands);
  if (bands > 0 && !im->bands) {
    im->bands = zeroed<nitf_band_struct>(size_t(bands));
    if (!im->bands) return false;
    im->band_slots = int32_t(bands);
  }
  for (int64_t b = 0; b < bands; ++b) {
    nitf_band_struct* band = &im->bands[b];
    const nitf_band_struct* src = &from->bands[b];
    int64_t n = lut_size(src);
    // A table of another size is dropped even when the record brings no bytes for it. When the
    // size is equal and the record brings none, the present table is kept.
    if (n != im->lut_bytes[b]) {
      std::free(band->BandLUTData);
      band->BandLUTData = nullptr;
      im->lut_bytes[b] = 0;
    }
    copy_band(band, src);
    // Tables not supplied are built from the colour table when the header is written.
    if (n > 0 && src->BandLUTData) {
      if (!band->BandLUTData) {
        band->BandLUTData = zeroed<unsigned char>(size_t(n));
        if (!band->BandLUTData) return false;
        im->lut_bytes[b] = int32_t(n);
      }
      std::memcpy(band->BandLUTData, src->BandLUTData, size_t(n));
    }
  }
  copy_fields(im, false, from, nitf_image_fields_c);
  return copy_data(f, im->UserDefinedImageDataLength, &im->UserDefinedImageData, &im->user_bytes,
                   from->UserDefinedImageDataLength, from->UserDefinedImageData) &&
         copy_data(f, im->ExtendedSubHeaderDataLength, &im->ExtendedSubHeaderData, &im->extended_bytes,
                   from->ExtendedSubHeaderDataLength, from->ExtendedSubHeaderData);
}

}  // namespace

int copy_external_nitf_struct(GFILE* f, const external_nitf_struct* r) {
  nitf_struct* s = nitf_specs(f);
  if (!r) {
    RQX_FAIL(f, RQX_NO_BUFFER, "NITF exchange record");
    return 1;
  }
  // Texts 1 to 21; the image count goes with its table.
  for (int i = 0; i < nitf_file_fields.count; ++i) {
    const nitf_field& fd = nitf_file_fields.fields[i];
    // copy_table writes this text together with the table, so the two cannot disagree if the table
    // is refused.
    if (fd.at == offsetof(nitf_struct, NumberOfImages)) continue;
    nitf_copy_text(nitf_text_at(s, fd.at), fd.width, nitf_text_at(r, fd.at_external));
  }
  bool ok = copy_table(f, &s->images_table, s->NumberOfImages, r->NumberOfImages, r->ImageLengths);
  // The accessors take a record that can be changed, hence the casts; here they are used for
  // reading only.
  for (int k = 0; ok && k < 5; ++k)
    ok = copy_table(f, nitf_segment_table(s, k), nitf_segment_count(s, k),
                    nitf_segment_count_external(const_cast<external_nitf_struct*>(r), k),
                    *nitf_segment_table_external(const_cast<external_nitf_struct*>(r), k));
  ok = ok && copy_data(f, s->UserDefinedHeaderDataLength, &s->UserDefinedHeaderData, &s->user_bytes,
                       r->UserDefinedHeaderDataLength, r->UserDefinedHeaderData);
  ok = ok && copy_data(f, s->ExtendedHeaderDataLength, &s->ExtendedHeaderData, &s->extended_bytes,
                       r->ExtendedHeaderDataLength, r->ExtendedHeaderData);
  int64_t images = 0;
  // The same count was checked against ImageLengths above; this time it must come with the image
  // records as well.
  if (ok && !record_count(f, r->NumberOfImages, 999, r->images, &images)) ok = false;
  if (ok && images > 0) {
    // A different count discards the old images, and zeroed records make copy_image allocate
    // everything afresh. With the same count the records are updated in place and blocks of
    // fitting size are reused.
    if (images != s->image_slots) {
      nitf_release_images(s);
      s->images = zeroed<nitf_image_struct>(size_t(images));
      if (!s->images) ok = false;
      else s->image_slots = int32_t(images);
    }
    for (int64_t i = 0; ok && i < images; ++i) ok = copy_image(f, &s->images[i], &r->images[i]);
  }
  if (!ok) {
    // A refused count has already set its own status, so what remains is lack of memory. This
    // relies on the status being 0 on entry, which RQX_NITF_set_hdr_data sees to. The parts copied
    // before the failure stay in the header.
    if (!f->status) RQX_FAIL(f, RQX_NO_MEMORY, "NITF exchange record");
    return 1;
  }
  return 0;
}
