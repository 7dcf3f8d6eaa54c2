// Header data of the maker's format: the header ids the core hands to the module, the
// status record (GSTAT), the colour table, the application packets, the copy of pixel
// data between two such files and the set-up of one header from another. Everything set
// here reaches the file with the next header write.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rqx/CALV/calv.h"
#include "rqx/rqx_cit.h"

namespace {

int32_t* as_int(void* value) { return static_cast<int32_t*>(value); }

// The header exists on disk and the handle can read it back: the layout is fixed.
bool fixed(const GFILE* f) {
  // A write-only handle never counts as fixed, even once its header is written, so its width, type
  // and tile size can still be changed.
  return (f->open_mode & RQX_MODES_READABLE) && (f->flags & RQX_F_HEADER_WRITTEN);
}

// The result is 1 in every case, so a setter can end with return refuse(f).
int refuse(GFILE* f) {
  RQX_FAIL(f, RQX_BAD_FIELD, "Field cannot be modified\n");
  return 1;
}

// Both marks must agree: a VAX application type whose version byte is not 2 still holds IEEE
// doubles. set_real writes that 2 whenever it stores VAX words.
bool vax_reals(const GCALVSPEC* s) {
  return calv_vax_app(calv_h16(s, CALV_APP_TYPE)) && s->header[CALV_VERSION] == 2;
}

// A VAX double is stored as four 16-bit words, each little-endian, and converted from those words.
// Otherwise the eight bytes are one little-endian IEEE double.
double get_real(const GCALVSPEC* s, size_t off) {
  if (!vax_reals(s)) return plat_get_le_double(s->header + off);
  uint16_t words[4];
  for (int i = 0; i < 4; ++i) words[i] = plat_get_le16(s->header + off + 2 * i);
  double v = 0;
  rqx_vax_ieee_dbl(words, &v);
  return v;
}

// The application type alone picks the format here, so it has to be set before the reals. Changing
// it later leaves the stored bytes as they are while get_real may decode them differently.
void set_real(GCALVSPEC* s, size_t off, double v) {
  if (calv_vax_app(calv_h16(s, CALV_APP_TYPE))) {
    uint16_t words[4];
    rqx_flt32_to_fltvax(1, &v, words);
    for (int i = 0; i < 4; ++i) plat_put_le16(s->header + off + 2 * i, words[i]);
    // Without this mark vax_reals would say no, and get_real would take the VAX words for an IEEE
    // double.
    s->header[CALV_VERSION] = 2;
  } else {
    plat_put_le_double(s->header + off, v);
  }
}

// Up to n characters of header text to the caller, ended by a 0 when shorter.
void get_text(const GCALVSPEC* s, size_t off, size_t n, void* value) {
  const char* p = reinterpret_cast<const char*>(s->header + off);
  size_t k = strnlen(p, n);
  std::memcpy(value, p, k);
  // Text that fills all n characters gets no ending 0, so a caller must bound its reads by n, for
  // example 80 for the title.
  if (k < n) static_cast<char*>(value)[k] = 0;
}

// Longer text is cut at n characters. The field is zeroed first so that a shorter text leaves no
// tail of the one before it.
void set_text(GCALVSPEC* s, size_t off, size_t n, const void* value) {
  const char* p = static_cast<const char*>(value);
  size_t k = strnlen(p, n);
  std::memset(s->header + off, 0, n);
  std::memcpy(s->header + off, p, k);
}

int32_t overview_count(const GCALVSPEC* s) {
  return s->ov_dir ? int32_t(plat_get_le32(s->ov_dir + CALV_OVDIR_COUNT)) : 0;
}

// Counts whole free units of 256 16-bit words in the header. Before the header is written the
// answer is the requested reserve; afterwards it is what the colour table and packets leave over.
int32_t free_header_units(const GFILE* f, const GCALVSPEC* s) {
  int32_t units;
  if (f->flags & RQX_F_HEADER_WRITTEN) {
    // The count of words to follow leaves out the first two words, and the two fixed blocks are
    // taken off. With 1022 words to follow, 1024 / 256 - 2 gives 2 units. A counted table of 100
    // entries then takes (100 + 63) / 64 = 2 of them, leaving none.
    units = (calv_h16(s, CALV_WORDS_TO_FOLLOW) + 2) / 256 - 2;
    if (calv_h16(s, CALV_VLT_TYPE) == CALV_VLT_COUNTED) units -= (calv_h32(s, CALV_VLT_ENTRIES) + 63) / 64;
    if (calv_h32(s, CALV_PACKET_OFFSET) != 0) units -= (calv_h32(s, CALV_PACKET_LENGTH) + 255) / 256;
  } else {
    units = s->reserve / 256;
  }
  // A header whose table and packets claim more than its length allows yields 0 here, not a
  // negative room.
  return units < 0 ? 0 : units;
}

// Room for more colour table entries, in words, at four words an entry and 64 entries a unit. With
// 100 entries, 100 % 64 = 36, so (64 - 36) * 4 = 112 words remain in the last unit. A fixed table
// cannot grow and has no room.
int32_t vlt_room(const GFILE* f, const GCALVSPEC* s) {
  int32_t room = 0;
  if (calv_h16(s, CALV_VLT_TYPE) != CALV_VLT_FIXED) {
    int32_t r = calv_h32(s, CALV_VLT_ENTRIES) % 64;
    if (r) room = (64 - r) * 4;
    // Whole free units count for the table only while no packet area has been placed in the
    // header.
    if (calv_h32(s, CALV_PACKET_OFFSET) == 0) room += 256 * free_header_units(f, s);
  }
  return room;
}

// The stored length covers the library's own packets too. The overview directory and JPEG
// parameters are held in bytes, so they are halved to words and taken off, which leaves the
// application's share.
int32_t packet_words(const GCALVSPEC* s) {
  int64_t words = calv_h32(s, CALV_PACKET_LENGTH) - int64_t(s->ov_dir_bytes / 2) - int64_t(s->jpeg_params_bytes / 2);
  return int32_t(words);
}

// The rest of the last started unit plus the free whole ones, in words. A length of 300 gives 300
// % 256 = 44, so 212 words and 256 for each free unit. A length that is a multiple of 256 has no
// started unit to fill.
int32_t packet_room(const GFILE* f, const GCALVSPEC* s) {
  int32_t r = calv_h32(s, CALV_PACKET_LENGTH) % 256;
  return (r ? 256 - r : 0) + 256 * free_header_units(f, s);
}

// Tile sizes: 0 (untiled) or a positive multiple of 32; the CCITT types only 512.
bool valid_tile_size(int type, int32_t size) {
  if (calv_ccitt_type(type)) return size == 0 || size == 512;
  return size == 0 || (size > 0 && size % 32 == 0);
}

// The size is judged against the current data type, so the type must be set first. A size that is
// not valid also drops the present tiling: after that failure the file is untiled, not tiled as
// before.
int set_tile_size(GFILE* f, int32_t size) {
  if (!valid_tile_size(calv_spec(f)->data_type, size)) {
    RQX_drop_tiles(f);
    RQX_FAIL(f, RQX_TILE_SIZE, "Calv tile size");
    return 1;
  }
  if (size != 0) return calv_set_tile_size(f, size);
  RQX_drop_tiles(f);
  return 0;
}

// What value points at depends on the id: one 32-bit integer, one or more doubles, raw sample
// bytes or a text buffer. An id not listed returns 0 and leaves value untouched.
int get_field(GFILE* f, GCALVSPEC* s, int id, void* value) {
  int32_t* out = as_int(value);
  switch (id) {
    case RQX_HDR_MATRIX: {
      double* m = static_cast<double*>(value);
      for (int i = 0; i < 16; ++i) m[i] = plat_get_le_double(s->header + CALV_MATRIX + 8 * i);
      return 0;
    }
    case RQX_HDR_VLT_TYPE: *out = calv_h16(s, CALV_VLT_TYPE); return 0;
    case RQX_HDR_VLT_ENTRIES: *out = calv_h32(s, CALV_VLT_ENTRIES); return 0;
    case RQX_HDR_PACKET_WORDS: *out = packet_words(s); return 0;
    case RQX_HDR_DEVICE_RESOLUTION: *out = calv_h16(s, CALV_RESOLUTION); return 0;
    // The byte is read as signed, so a stored 255 comes back as -1.
    case RQX_HDR_ORIENTATION: *out = int8_t(s->header[CALV_ORIENTATION]); return 0;
    case RQX_HDR_APP_TYPE: *out = calv_h16(s, CALV_APP_TYPE); return 0;
    case RQX_HDR_APP_VALUE1: case RQX_HDR_APP_VALUE2: case RQX_HDR_APP_VALUE3: case RQX_HDR_APP_TEXT:
      if (calv_h16(s, CALV_APP_TYPE) != CALV_APP_WITH_VALUES) {
        *out = 0;
        // The status is set without a message here; RQX_calv_get_hdr then passes it to the debug
        // output.
        f->status = RQX_OTHER_APPTYPE;
        return 1;
      }
      // The three value ids must stay consecutive, because the offset is taken from their distance
      // to the first: the third lies 8 bytes past it.
      if (id == RQX_HDR_APP_TEXT) get_text(s, CALV_APP_TEXT, 200, value);
      else *out = calv_h32(s, CALV_APP_VALUES + 4 * size_t(id - RQX_HDR_APP_VALUE1));
      return 0;
    case RQX_HDR_TITLE: get_text(s, CALV_TITLE, 80, value); return 0;
    case RQX_HDR_TEXT1: case RQX_HDR_TEXT2: case RQX_HDR_TEXT3:
      // The text ids must be consecutive as well; the third text starts 2 * 66 = 132 bytes after
      // the first.
      get_text(s, CALV_TEXT1 + 66 * size_t(id - RQX_HDR_TEXT1), 66, value);
      return 0;
    case RQX_HDR_LINE_RECORDS: *out = (f->flags & RQX_F_LINE_RECORDS) ? 1 : 0; return 0;
    case RQX_HDR_WORDS_TO_FOLLOW: *out = calv_h16(s, CALV_WORDS_TO_FOLLOW); return 0;
    case RQX_HDR_VERSION: *out = int8_t(s->header[CALV_VERSION]); return 0;
    case RQX_HDR_MIN_SAMPLE: *out = calv_h32(s, CALV_MIN_SAMPLE); return 0;
    case RQX_HDR_MAX_SAMPLE: *out = calv_h32(s, CALV_MAX_SAMPLE); return 0;
    // The eight bytes are handed over as stored, with no conversion, so the caller must know from
    // the data type what they hold.
    case RQX_HDR_MIN_SAMPLE8: std::memcpy(value, s->header + CALV_MIN_SAMPLE, 8); return 0;
    case RQX_HDR_MAX_SAMPLE8: std::memcpy(value, s->header + CALV_MAX_SAMPLE, 8); return 0;
    case RQX_HDR_PIXEL_ASPECT: std::memcpy(value, s->header + CALV_PIXEL_ASPECT, 8); return 0;
    case RQX_HDR_REALS1: case RQX_HDR_REALS2: {
      double* d = static_cast<double*>(value);
      size_t base = id == RQX_HDR_REALS1 ? CALV_REALS1 : CALV_REALS2;
      for (int i = 0; i < 3; ++i) d[i] = get_real(s, base + 8 * size_t(i));
      return 0;
    }
    case RQX_HDR_REAL1: *static_cast<double*>(value) = get_real(s, CALV_REAL1); return 0;
    case RQX_HDR_REAL2: *static_cast<double*>(value) = get_real(s, CALV_REAL2); return 0;
    case RQX_HDR_EXTRA_WORD: *out = calv_h16(s, CALV_EXTRA_WORD); return 0;
    case RQX_HDR_TILE_SIZE: *out = f->tile ? int32_t(f->tile->tile_width) : 0; return 0;
    case RQX_HDR_TILES_ACROSS: *out = f->tile ? f->tile->tiles_across : 0; return 0;
    case RQX_HDR_TILES_DOWN: *out = f->tile ? f->tile->tiles_down : 0; return 0;
    case RQX_HDR_TILE_HEIGHT: *out = f->tile ? int32_t(f->tile->tile_height) : 0; return 0;
    case RQX_HDR_TILE_BYTES: return calv_tile_bytes(f, out);
    case RQX_HDR_OVERVIEWS: *out = overview_count(s); return 0;
    case RQX_HDR_OVERVIEW_FLAGS: *out = calv_overview_value(f); return 0;
    case RQX_HDR_VLT_ROOM: *out = vlt_room(f, s); return 0;
    case RQX_HDR_PACKET_ROOM: *out = packet_room(f, s); return 0;
    case RQX_HDR_COMPRESSION: *out = 0; return 0;
    case RQX_HDR_PLANAR: *out = 1; return 0;
    default: return 0;
  }
}

int set_field(GFILE* f, GCALVSPEC* s, int id, void* value) {
  // Only the integer ids use v. The text, matrix, sample and real cases go back to value and read
  // it by their own type.
  int32_t v = *as_int(value);
  bool raw = (f->flags & RQX_F_RAW) != 0;
  switch (id) {
    case RQX_HDR_WIDTH:
      if (fixed(f)) return refuse(f);
      // The size is kept in both the format record and the handle. Both must change together, and
      // the tile geometry is worked out again from the new size.
      s->width = f->width = v;
      calv_tile_geometry(f);
      return 0;
    case RQX_HDR_HEIGHT:
      // Once the layout is fixed, an untiled image without overviews may still grow in height, and
      // any image may shrink. Growth is refused when tiles or an overview directory exist, and the
      // handle's height goes back to the recorded one.
      if (fixed(f) && v > s->height && ((f->flags & RQX_F_TILED) || s->ov_dir)) {
        f->height = s->height;
        return refuse(f);
      }
      s->height = f->height = v;
      calv_tile_geometry(f);
      return 0;
    case RQX_HDR_DATA_TYPE:
      if (raw || fixed(f)) return refuse(f);
      return calv_set_data_type(f, v);
    case RQX_HDR_MATRIX: {
      const double* m = static_cast<const double*>(value);
      for (int i = 0; i < 16; ++i) plat_put_le_double(s->header + CALV_MATRIX + 8 * i, m[i]);
      return 0;
    }
    case RQX_HDR_VLT_TYPE: calv_put16(s, CALV_VLT_TYPE, v); return 0;
    case RQX_HDR_VLT_ENTRIES: calv_put32(s, CALV_VLT_ENTRIES, v); return 0;
    // The value is added to the stored length, not put in its place, so the library's packets stay
    // counted. A length of 300 and a value of 20 give 320 words.
    case RQX_HDR_PACKET_WORDS: calv_put32(s, CALV_PACKET_LENGTH, calv_h32(s, CALV_PACKET_LENGTH) + v); return 0;
    case RQX_HDR_DEVICE_RESOLUTION: calv_put16(s, CALV_RESOLUTION, v); return 0;
    case RQX_HDR_ORIENTATION: s->header[CALV_ORIENTATION] = uint8_t(v); return 0;
    case RQX_HDR_APP_TYPE: calv_put16(s, CALV_APP_TYPE, v); return 0;
    case RQX_HDR_APP_VALUE1: case RQX_HDR_APP_VALUE2: case RQX_HDR_APP_VALUE3:
      calv_put32(s, CALV_APP_VALUES + 4 * size_t(id - RQX_HDR_APP_VALUE1), v);
      // Storing a value also switches the application type, since get_field hands out the values
      // and the text only under that type.
      calv_put16(s, CALV_APP_TYPE, CALV_APP_WITH_VALUES);
      return 0;
    case RQX_HDR_TITLE:
      set_text(s, CALV_TITLE, 80, value);
      s->header[491] = 0;
      return 0;
    case RQX_HDR_APP_TEXT:
      set_text(s, CALV_APP_TEXT, 200, value);
      s->header[979] = 0;
      calv_put16(s, CALV_APP_TYPE, CALV_APP_WITH_VALUES);
      return 0;
    case RQX_HDR_TEXT1: case RQX_HDR_TEXT2: case RQX_HDR_TEXT3:
      set_text(s, CALV_TEXT1 + 66 * size_t(id - RQX_HDR_TEXT1), 66, value);
      return 0;
    case RQX_HDR_LINE_RECORDS:
      if (fixed(f)) return refuse(f);
      if (v) f->flags |= RQX_F_LINE_RECORDS;
      else f->flags &= ~RQX_F_LINE_RECORDS;
      return 0;
    case RQX_HDR_VERSION: s->header[CALV_VERSION] = uint8_t(v); return 0;
    // The caller's four bytes go in as they are, so a floating-point sample keeps its bit pattern
    // instead of being turned into an integer.
    case RQX_HDR_MIN_SAMPLE: std::memcpy(s->header + CALV_MIN_SAMPLE, value, 4); return 0;
    case RQX_HDR_MAX_SAMPLE: std::memcpy(s->header + CALV_MAX_SAMPLE, value, 4); return 0;
    case RQX_HDR_MIN_SAMPLE8: std::memcpy(s->header + CALV_MIN_SAMPLE, value, 8); return 0;
    case RQX_HDR_MAX_SAMPLE8: std::memcpy(s->header + CALV_MAX_SAMPLE, value, 8); return 0;
    case RQX_HDR_PIXEL_ASPECT: std::memcpy(s->header + CALV_PIXEL_ASPECT, value, 8); return 0;
    case RQX_HDR_REALS1: case RQX_HDR_REALS2: {
      const double* d = static_cast<const double*>(value);
      size_t base = id == RQX_HDR_REALS1 ? CALV_REALS1 : CALV_REALS2;
      for (int i = 0; i < 3; ++i) set_real(s, base + 8 * size_t(i), d[i]);
      return 0;
    }
    case RQX_HDR_REAL1: set_real(s, CALV_REAL1, *static_cast<const double*>(value)); return 0;
    case RQX_HDR_REAL2: set_real(s, CALV_REAL2, *static_cast<const double*>(value)); return 0;
    case RQX_HDR_CCITT_STRIP_LINES:
      // The strip height matters only to decoding, so a write-only handle is turned away before
      // the coder is looked at.
      if (!(f->open_mode & RQX_MODES_READABLE)) {
        RQX_FAIL(f, RQX_NEED_READ, "CCITT STRIP LINES can only be set for read");
        return 1;
      }
      // calv_ccitt_setup releases the coder for types that are not fax-coded, so for those there
      // is nothing to set.
      if (!f->cit) return refuse(f);
      return RQX_cit_set_strip_height(f, v);
    case RQX_HDR_EXTRA_WORD: calv_put16(s, CALV_EXTRA_WORD, v); return 0;
    case RQX_HDR_TILE_SIZE:
      if (raw || fixed(f)) return refuse(f);
      return set_tile_size(f, v);
    case RQX_HDR_OVERVIEWS:
      if (raw) return refuse(f);
      return RQX_ov_pkt(f, v);
    case RQX_HDR_PACKET_ROOM:
      if (raw || fixed(f)) return refuse(f);
      // The reserve is rounded up to whole units of 256 words, which free_header_units divides
      // back: 300 becomes 512, or 2 units. Zero and negative requests mean no reserve.
      s->reserve = v <= 0 ? 0 : (v + 255) / 256 * 256;
      return 0;
    default: return 0;
  }
}

// The file position is left after the bytes read; a caller that needs the old position must save
// and restore it.
bool read_at(GFILE* f, int64_t offset, void* buffer, size_t n) {
  return f->fseek(f->file, offset, 0) == 0 && f->fread(buffer, 1, n, f->file) == n;
}

}  // namespace

// Brings the fax coder in line with the type. An existing coder is kept from one fax-coded image
// to the next, so its strip height carries over while its decoded lines are dropped.
int calv_ccitt_setup(GFILE* f, int type) {
  if (!calv_ccitt_type(type)) {
    // An uncoded image or resolution after a fax-coded one: nothing of the coder stays.
    f->comp_kind = RQX_COMP_NONE;
    f->comp_option = 0;
    RQX_free_cit_struct(f);
    return 0;
  }
  f->comp_kind = RQX_COMP_CCITT;
  f->comp_option = type == RQX_DT_CCITT4 ? RQX_CCITT_G4 : RQX_CCITT_1D;
  if (!f->cit && RQX_init_cit_struct(f) != 0) {
    f->status = RQX_NO_MEMORY;
    return 1;
  }
  // A new image or resolution: what was decoded belongs to the old one. The coded data
  // of an image of a chain end where the next image starts.
  RQX_cit_drop_decoded(f);
  // Only a link pointing beyond this image counts as an end. A zero or backward link, or a file
  // that is not a chain, gives 0, meaning no end is known from the chain.
  int64_t next = calv_h32(calv_spec(f), CALV_NEXT_IMAGE);
  f->cit->image_end = (f->flags & RQX_F_MULTI_IMAGE) && next > f->image_offset ? next : 0;
  // Restart strips keep their height; their tables are made again for this selection's
  // width and height.
  int32_t strip_lines = f->cit->strip_height;
  if (strip_lines > 0) {
    // The height is cleared to -1 first, so the coder does not already hold the very height it is
    // about to be given.
    f->cit->strip_height = -1;
    if (RQX_cit_set_strip_height(f, strip_lines) != 0) return 1;
  }
  return 0;
}

// Changes the type in the header, the format record and the handle together. The old JPEG and
// packed-run state is settled first, while the previous type can still be read from the record;
// the fax coder, the bands and bits, and the JPEG set-up follow.
int calv_set_data_type(GFILE* f, int type) {
  GCALVSPEC* s = calv_spec(f);
  if (!calv_jpeg_type(type)) {
    RQX_free_jpeg(f);
    f->flags &= ~RQX_F_JPEG_READY;
  }
  // Packed value runs are as wide as the program sets, 8 unless it does: bits that are
  // only the previous type's own width are not taken over (an image appended after a
  // bilevel one would otherwise get 1-bit samples).
  int32_t old_bands = 0, old_bits = 0;
  bool old_fixed = calv_bands_bits(s->data_type, &old_bands, &old_bits);
  // Going from bilevel to packed runs with bits still 1 takes the remembered width, or 8 if there
  // is none. If the program has already set 12, that differs from the old type's 1 and stays.
  // Leaving packed runs stores the width for the next return.
  if (type == RQX_DT_PACKED_RLE && s->data_type != RQX_DT_PACKED_RLE && old_fixed && f->bits == old_bits)
    f->bits = s->packed_bits ? s->packed_bits : 8;
  else if (s->data_type == RQX_DT_PACKED_RLE && type != RQX_DT_PACKED_RLE)
    s->packed_bits = f->bits;
  s->data_type = f->data_type = type;
  calv_put16(s, CALV_DATA_TYPE, type);
  if (calv_ccitt_setup(f, type) != 0) return 1;
  // The packed value-run type is not in the table, so this call leaves its bands and bits as they
  // stand, which keeps the width chosen above.
  calv_bands_bits(type, &f->bands, &f->bits);
  if (calv_jpeg_type(type)) {
    // The JPEG types need the board; without it the file keeps bytes.
    if (RQX_test_JPboard_and_setup(f, f->jpeg ? f->jpeg->quality : 0) != 0) {
      int32_t status = f->status;
      // Header, record, handle, bands and bits all go back to bytes so that they agree. The call
      // still fails, and with the status of the JPEG set-up, so the caller learns that its type
      // was not taken.
      calv_put16(s, CALV_DATA_TYPE, RQX_DT_BYTE);
      s->data_type = f->data_type = RQX_DT_BYTE;
      calv_bands_bits(RQX_DT_BYTE, &f->bands, &f->bits);
      f->status = status;
      return 1;
    }
    f->flags |= RQX_F_JPEG_READY;
  }
  return 0;
}

int RQX_calv_get_hdr(GFILE* f, int id, void* value) {
  GCALVSPEC* s = calv_spec(f);
  int r = get_field(f, s, id, value);
  if (r && f->status) RQX_DEBUG_MSG(f->status, "Calv get header data");
  return r;
}

int RQX_calv_set_hdr_data(GFILE* f, int id, void* value) {
  GCALVSPEC* s = calv_spec(f);
  // While an overview is selected, only its size, tile size and flags can be set. Other ids are
  // ignored and report success, so the main image's header is not altered by way of an overview.
  if (f->active_ov >= 0) {
    if (id == RQX_HDR_WIDTH || id == RQX_HDR_HEIGHT || id == RQX_HDR_TILE_SIZE || id == RQX_HDR_OVERVIEW_FLAGS)
      return calv_set_overview_field(f, id, *as_int(value));
    return 0;
  }
  return set_field(f, s, id, value);
}

// Fields that do not apply keep what the caller had in them: the overview flags when no overview
// is selected, and the JPEG quality when there are no parameters.
int RQX_calv_get_stat(GFILE* f, GSTAT* st) {
  GCALVSPEC* s = calv_spec(f);
  st->hdr8 = calv_h16(s, CALV_RESOLUTION);
  st->hdr9 = s->header[CALV_ORIENTATION];
  st->version = int8_t(s->header[CALV_VERSION]);
  st->app_type = calv_h16(s, CALV_APP_TYPE);
  st->num_overviews = overview_count(s);
  if (f->active_ov >= 0) st->ov_flags = calv_overview_value(f);
  st->vlt_type = calv_h16(s, CALV_VLT_TYPE);
  st->vlt_entries = calv_h32(s, CALV_VLT_ENTRIES);
  st->vlt_spare = vlt_room(f, s);
  // Mind the names: packet_room receives the words the application's packets take up, while
  // packet_spare receives the words still free.
  st->packet_room = packet_words(s);
  st->packet_spare = packet_room(f, s);
  // The two quality bytes must lie inside the parameter block before they are read.
  if (calv_jpeg_type(s->data_type) && s->jpeg_params && s->jpeg_params_bytes >= CALV_JPEG_QUALITY + 2)
    st->jpeg_quality = plat_get_le16(s->jpeg_params + CALV_JPEG_QUALITY);
  for (int i = 0; i < 16; ++i) st->matrix[i] = plat_get_le_double(s->header + CALV_MATRIX + 8 * i);
  st->hdr26 = plat_get_le_double(s->header + CALV_PIXEL_ASPECT);
  return 0;
}

// Sets many header fields in one call. Where set_field refuses a fixed field, most of them are
// passed over here without an error, so a record can be applied to an open file whose layout is
// settled.
int RQX_calv_set_stat(GFILE* f, GSTAT* st) {
  GCALVSPEC* s = calv_spec(f);
  bool raw = (f->flags & RQX_F_RAW) != 0;
  bool fix = fixed(f);
  if (f->active_ov >= 0) {
    // An overview's size is taken from the record only while it is still unset; a size it already
    // has wins over the caller's.
    if (f->width == 0) calv_set_overview_field(f, RQX_HDR_WIDTH, st->width);
    if (f->height == 0) calv_set_overview_field(f, RQX_HDR_HEIGHT, st->height);
    if (!raw && calv_set_overview_field(f, RQX_HDR_TILE_SIZE, st->tile_width) != 0) return 1;
    return calv_set_overview_field(f, RQX_HDR_OVERVIEW_FLAGS, st->ov_flags);
  }
  if (!fix) s->width = f->width = st->width;
  // The same rule as for the height id in set_field, except that a height that may not grow is
  // skipped instead of refused.
  if (!(fix && st->height > s->height && ((f->flags & RQX_F_TILED) || s->ov_dir))) s->height = f->height = st->height;
  // The type has to come before the tile size below, because valid_tile_size allows different
  // sizes for the fax types.
  if (!raw && !fix && calv_set_data_type(f, st->data_type) != 0) return 1;
  calv_put16(s, CALV_RESOLUTION, st->hdr8);
  calv_put16(s, CALV_APP_TYPE, st->app_type);
  if (!fix) {
    s->header[CALV_ORIENTATION] = uint8_t(st->hdr9);
    if (st->line_records) f->flags |= RQX_F_LINE_RECORDS;
    else f->flags &= ~RQX_F_LINE_RECORDS;
  }
  if (!raw && !fix) {
    if (set_tile_size(f, st->tile_width) != 0) return 1;
    // The record is also an output: the tile counts that follow from the new size go back to the
    // caller, 0 when untiled.
    st->tiles_across = f->tile ? f->tile->tiles_across : 0;
    st->tiles_down = f->tile ? f->tile->tiles_down : 0;
  }
  calv_put16(s, CALV_VLT_TYPE, st->vlt_type);
  calv_put32(s, CALV_VLT_ENTRIES, st->vlt_entries);
  // packet_room is an increment here, though RQX_calv_get_stat reports a total in it. A stored
  // length of 100 and a packet_room of 20 give 120.
  calv_put32(s, CALV_PACKET_LENGTH, calv_h32(s, CALV_PACKET_LENGTH) + st->packet_room);
  if (!raw && !fix) s->reserve = st->packet_spare <= 0 ? 0 : (st->packet_spare + 255) / 256 * 256;
  for (int i = 0; i < 16; ++i) plat_put_le_double(s->header + CALV_MATRIX + 8 * i, st->matrix[i]);
  plat_put_le_double(s->header + CALV_PIXEL_ASPECT, st->hdr26);
  int32_t bands = 0, bits = 0;
  // Only the bands are brought in line with the type; the bits worked out beside them are not
  // used.
  if (calv_bands_bits(s->data_type, &bands, &bits)) f->bands = bands;
  return 0;
}

// Reads the colour table from the file, not from memory, and puts the file position back
// afterwards, on failure too. The caller's array must hold as many elements as the header's entry
// count.
int RQX_calv_getvlt(GFILE* f, GVLT* vlt) {
  GCALVSPEC* s = calv_spec(f);
  int32_t type = calv_h16(s, CALV_VLT_TYPE);
  int32_t entries = calv_h32(s, CALV_VLT_ENTRIES);
  if (!vlt) {
    RQX_FAIL(f, RQX_NO_BUFFER, "Calv getvlt");
    return 1;
  }
  // The limit is checked before anything is read, as the count comes from the header and decides
  // how much of the caller's array is filled.
  if ((type != CALV_VLT_FIXED && type != CALV_VLT_COUNTED) || entries < 0 || entries > 512) {
    RQX_FAIL(f, RQX_NO_VLT, "Calv getvlt");
    return 1;
  }
  int64_t here = f->ftell(f->file);
  bool ok;
  if (type == CALV_VLT_COUNTED) {
    std::vector<unsigned char> raw(size_t(entries) * 8);
    // Each entry is four little-endian 16-bit values, so 100 entries take 800 bytes, starting
    // behind the two fixed header blocks. An empty table reads nothing and succeeds.
    ok = raw.empty() || read_at(f, f->image_offset + 1024, raw.data(), raw.size());
    for (int32_t i = 0; ok && i < entries; ++i) {
      const unsigned char* e = raw.data() + size_t(i) * 8;
      vlt[i] = GVLT{plat_get_le16(e), plat_get_le16(e + 2), plat_get_le16(e + 4), plat_get_le16(e + 6)};
    }
  } else {
    // The fixed table has 256 entries of three bytes. Each byte moves to the upper half of a
    // 16-bit value, so 255 becomes 65280. Elements from 256 on are not written, whatever the count
    // says.
    unsigned char table[768];
    ok = read_at(f, f->image_offset + 768, table, sizeof table);
    for (int32_t i = 0; ok && i < entries && i < 256; ++i)
      vlt[i] = GVLT{uint16_t(i), uint16_t(table[3 * i] << 8), uint16_t(table[3 * i + 1] << 8),
                    uint16_t(table[3 * i + 2] << 8)};
  }
  f->fseek(f->file, here, 0);
  if (!ok) {
    RQX_FAIL(f, RQX_READ_FAILED, type == CALV_VLT_COUNTED ? "Calv getvlt" : "");
    return 1;
  }
  return 0;
}

// This is the record's type, not the header's: a tiled file has the tiled code in its header,
// while the record holds the type of the pixels inside the tiles.
int RQX_calv_get_format(GFILE* f) { return calv_spec(f)->data_type; }

// Walks the packet area one packet at a time: an 8-byte head with kind, code and body length in
// words, then the body. Sizes left are counted in words, the output in bytes. On failure, copied
// still gives the bytes of the packets that were taken whole.
int RQX_calv_read_app_packets(GFILE* f, int64_t offset, int64_t area_words, unsigned char* out, size_t capacity,
                              size_t* copied, const char* what) {
  int64_t here = f->ftell(f->file);
  int64_t left = area_words;
  size_t used = 0;
  int result = 0;
  // An area that cannot be reached is treated as empty, so the result is 0 with nothing copied.
  if (f->fseek(f->file, f->image_offset + offset, 0) != 0) left = 0;
  // A head takes four words, so a remainder of three or fewer cannot hold another packet.
  while (left > 3) {
    unsigned char head[8];
    if (f->fread(head, 1, 8, f->file) != 8) {
      RQX_FAIL(f, RQX_READ_FAILED, what);
      result = 1;
      break;
    }
    uint16_t kind = plat_get_le16(head), code = plat_get_le16(head + 2);
    // The length is held in 64 bits, so neither body + 4 nor body * 2 can overflow in the checks
    // below.
    int64_t body = plat_get_le32(head + 4);
    // The overview directory and the JPEG parameters are the library's, not the caller's.
    bool known = calv_library_packet(kind, code);
    // Both limits are tested before a byte goes to the caller. A body of 10 words needs 14 words
    // of the area and 28 bytes of room. A library packet needs no room, since it is skipped.
    if (body + 4 > left || (!known && used + 8 + size_t(body) * 2 > capacity)) {
      RQX_FAIL(f, RQX_READ_FAILED, what);
      result = 1;
      break;
    }
    if (known) {
      f->fseek(f->file, body * 2, 1);
    } else {
      std::memcpy(out + used, head, 8);
      if (f->fread(out + used + 8, 1, size_t(body) * 2, f->file) != size_t(body) * 2) {
        RQX_FAIL(f, RQX_READ_FAILED, what);
        result = 1;
        break;
      }
      used += 8 + size_t(body) * 2;
    }
    // Skipped packets count as well, because they take up the same area.
    left -= body + 4;
  }
  f->fseek(f->file, here, 0);
  *copied = used;
  return result;
}

// Copies the application's packets; every head and body must fit in the packet area.
int RQX_calv_get_packet_data(GFILE* f, void* buffer) {
  GCALVSPEC* s = calv_spec(f);
  int64_t offset = calv_h32(s, CALV_PACKET_OFFSET);
  int64_t left = calv_h32(s, CALV_PACKET_LENGTH);
  if (offset <= 0 || left <= 0 || !buffer) {
    RQX_FAIL(f, RQX_NO_PACKETS, "No application packet data found");
    return 1;
  }
  size_t copied = 0;
  int result = RQX_calv_read_app_packets(f, offset, left, static_cast<unsigned char*>(buffer), size_t(left) * 2,
                                         &copied, "Calv get packet data");
  // An area holding nothing but the library's packets is reported just like a missing one.
  if (result == 0 && copied == 0) {
    RQX_FAIL(f, RQX_NO_PACKETS, "No application packet data found");
    return 1;
  }
  return result;
}

// The buffer is kept by pointer, not copied, so it must stay valid as long as the record uses it.
// Clearing the owned flag leaves it the caller's to free; only an earlier buffer marked as owned
// is freed here.
int RQX_calv_put_packet_data(GFILE* f, void* buffer) {
  GCALVSPEC* s = calv_spec(f);
  if (f->flags & RQX_F_OWNED_PACKETS) std::free(s->app_packets);
  f->flags &= ~RQX_F_OWNED_PACKETS;
  s->app_packets = static_cast<unsigned char*>(buffer);
  return 0;
}

// Copies the coded bytes unchanged from the start of the source's data to the end of its file, so
// both headers must describe the same encoding. The destination's header is written first, because
// its length decides where the data begins.
int RQX_copy_calv_data(GFILE* source, GFILE* destination) {
  if (!(destination->flags & RQX_F_HEADER_WRITTEN) && rqx_write_header(destination) != 0) return 1;
  GCALVSPEC* ss = calv_spec(source);
  GCALVSPEC* ds = calv_spec(destination);
  source->fseek(source->file, source->image_offset + calv_header_bytes(ss), 0);
  destination->fseek(destination->file, destination->image_offset + calv_header_bytes(ds), 0);
  unsigned char piece[512];
  size_t n;
  while ((n = source->fread(piece, 1, sizeof piece, source->file)) > 0) {
    if (destination->fwrite(piece, 1, n, destination->file) != n) {
      source->status = RQX_WRITE_FAILED;
      RQX_FAIL(destination, RQX_WRITE_FAILED, "Calv copy data");
      return 1;
    }
  }
  // The largest 32-bit line number stands for no real line, since both file positions now lie
  // behind the data.
  source->current_line = destination->current_line = 2147483647;
  return 0;
}

// With write_only set, the destination must not be readable at all; otherwise any writable handle
// will do. A raw file on either side fails the check, and both handles then carry the status.
int calv_copy_checks(GFILE* source, GFILE* destination, bool write_only, const char* what) {
  if (!(source->open_mode & RQX_MODES_READABLE)) {
    RQX_FAIL(source, RQX_NEED_READ, what);
    return 1;
  }
  bool writable = write_only ? !(destination->open_mode & RQX_MODES_READABLE)
                             : (destination->open_mode & RQX_MODES_WRITABLE) != 0;
  if (!writable) {
    RQX_FAIL(destination, RQX_NEED_WRITE, what);
    return 1;
  }
  if ((source->flags & RQX_F_RAW) || (destination->flags & RQX_F_RAW)) {
    source->status = RQX_NOT_STANDARD;
    RQX_FAIL(destination, RQX_NOT_STANDARD, what);
    return 1;
  }
  return 0;
}

int RQX_calv_init_stdhdr(GFILE* source, GFILE* destination) {
  if (calv_copy_checks(source, destination, false, "Calv init std hdr")) return 1;
  GCALVSPEC* ss = calv_spec(source);
  GCALVSPEC* ds = calv_spec(destination);
  // The whole first block comes over, text and matrix included. The lines after it reset what
  // describes the source's own file: its table, packets, header length and next image.
  std::memcpy(ds->header, ss->header, CALV_HEADER_BLOCK);
  calv_put16(ds, CALV_TYPE, CALV_HEADER_TYPE_CODE);
  calv_put16(ds, CALV_WORDS_TO_FOLLOW, CALV_TWO_BLOCK_WORDS);
  calv_put16(ds, CALV_VLT_TYPE, CALV_VLT_NONE);
  calv_put32(ds, CALV_VLT_ENTRIES, 0);
  // The tiled code says nothing about the pixels, so for a tiled source the type comes from the
  // record.
  int type = calv_h16(ss, CALV_DATA_TYPE) == RQX_DT_TILED ? ss->data_type : calv_h16(ss, CALV_DATA_TYPE);
  calv_put32(ds, CALV_PACKET_OFFSET, 0);
  calv_put32(ds, CALV_PACKET_LENGTH, 0);
  // This must be cleared before the type is set, because calv_ccitt_setup reads the link to find
  // where the coded data end.
  calv_put32(ds, CALV_NEXT_IMAGE, 0);
  if (calv_set_data_type(destination, type) != 0) return 1;
  // A subfile keeps the size it already has, not that of the source.
  if (!(destination->flags & RQX_F_SUBFILE)) {
    ds->width = destination->width = calv_h32(ss, CALV_WIDTH);
    ds->height = destination->height = calv_h32(ss, CALV_HEIGHT);
  }
  // The copied header byte does not set the handle's own flag, so the flag is brought in line with
  // it here.
  if (ss->header[CALV_LINE_RECORDS] & 1) destination->flags |= RQX_F_LINE_RECORDS;
  else destination->flags &= ~RQX_F_LINE_RECORDS;
  // A tiled source gives its tile size.
  if (calv_h16(ss, CALV_DATA_TYPE) == RQX_DT_TILED && source->tile && source->tile->tile_width)
    return calv_set_tile_size(destination, int32_t(source->tile->tile_width));
  return 0;
}
