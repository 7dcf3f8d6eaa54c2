// Header data of an open image: single fields by id, the whole layout (GSTAT), colour
// tables, application packets, the header write and whole-image copies. The core answers
// the ids it holds itself and hands the rest to the format's gethdr and sethdr slots, so
// the id space is shared between the core and every format module.
#include <cstring>

#include <cstdlib>
#include "rqx/rqx_module.h"

namespace {

// Integer fields travel as the address of an int32_t. The matrix is 16 doubles instead, and ids
// handed to a format slot get the pointer unchanged.
int32_t* as_int(void* value) { return static_cast<int32_t*>(value); }

// A bad record: the last status, a message naming the function, and failure.
int bad_record(const char* function) {
  // The record did not pass validation, so nothing is written to it: the code goes to the last
  // status outside the record, and callers return the 1 given here.
  rqx_set_last_status(RQX_BAD_GFILE);
  RQX_DEBUG_MSG(RQX_BAD_GFILE, function);
  return 1;
}

// Ids the core hands to the format's gethdr slot. The numbers past RQX_HDR_GENERIC_TAG
// belong to formats this library does not build; they pass through unread.
bool passed_on_get(int id) {
  // The range tests lean on the numeric order of the id constants. An id added between the two
  // ends of a range is passed on too, without a change here.
  return (id >= RQX_HDR_VLT_TYPE && id <= RQX_HDR_REAL2) || id == RQX_HDR_EXTRA_WORD ||
         id == RQX_HDR_OVERVIEWS || id == RQX_HDR_OVERVIEW_FLAGS || id == RQX_HDR_VLT_ROOM ||
         id == RQX_HDR_PACKET_ROOM || (id >= RQX_HDR_COMPRESSION && id <= RQX_HDR_ROWS_PER_STRIP) ||
         id == RQX_HDR_GENERIC_TAG || (id >= 600 && id <= 609) || id == 630 || (id >= 640 && id <= 652) ||
         id == 660 || (id >= 667 && id <= 674) || id == 700 || id == 720 || id == 730;
}

// Ids the core hands to the format's sethdr slot without work of its own. Block counts
// and 700 (a NITF header exchange record handed back) are the format's to take or refuse.
bool passed_on_set(int id) {
  return (id >= RQX_HDR_DATA_TYPE && id <= RQX_HDR_LINE_RECORDS) || id == RQX_HDR_TILES_ACROSS ||
         id == RQX_HDR_TILES_DOWN || id == 700 ||
         (id >= RQX_HDR_VERSION && id <= RQX_HDR_REAL2) || id == RQX_HDR_CCITT_STRIP_LINES ||
         id == RQX_HDR_EXTRA_WORD || id == RQX_HDR_OVERVIEWS || id == RQX_HDR_PACKET_ROOM ||
         id == RQX_HDR_PIXEL_CLASS || (id >= RQX_HDR_COMPRESSION && id <= RQX_HDR_ROWS_PER_STRIP) ||
         id == RQX_HDR_GENERIC_TAG || (id >= 600 && id <= 609) || id == 630 || (id >= 640 && id <= 652) ||
         id == 660 || (id >= 667 && id <= 674) || id == 720;
}

// True in plain write mode whatever the flag says; in other modes true until RQX_F_HEADER_WRITTEN
// is set. Setters that test it ignore a late change and still return 0.
bool before_header(const GFILE* f) {
  return f->open_mode == RQX_MODE_WRITE || !(f->flags & RQX_F_HEADER_WRITTEN);
}

void set_flag(GFILE* f, uint32_t bit, bool on) {
  if (on) f->flags |= bit; else f->flags &= ~bit;
}

// Returns a reference so that callers set and clear bits in place. The word lies in the record's
// scratch area, not in f->jpeg, so it can be used when there is no JPEG state.
uint32_t& jpeg_word(GFILE* f) { return f->scratch[RQX_JPEG_WORD]; }

// Runs under the lock that rqx_get_hdr_data takes. Fields held in the record return 0 at once;
// where getformat or getnumimages gives the value, f->status decides the result, and a gethdr call
// returns its own.
int get_core_field(GFILE* f, int id, void* value) {
  switch (id) {
    case RQX_HDR_WIDTH: *as_int(value) = f->width; return 0;
    case RQX_HDR_HEIGHT: *as_int(value) = f->height; return 0;
    case RQX_HDR_DATA_TYPE: *as_int(value) = f->getformat(f); return f->status ? 1 : 0;
    case RQX_HDR_MATRIX: {
      double* m = static_cast<double*>(value);
      // Entries 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix, so the buffer holds the
      // identity before the slot runs and keeps it if the format writes nothing.
      for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
      return f->gethdr(f, RQX_HDR_MATRIX, value);
    }
    case RQX_HDR_VLT_BITS: *as_int(value) = f->vlt_bits; return 0;
    case RQX_HDR_CCITT_STRIP_LINES: *as_int(value) = f->cit ? f->cit->strip_height : -1; return 0;
    case RQX_HDR_FOUR_BYTE_PIXELS: *as_int(value) = (f->flags & RQX_F_FOUR_BYTE) ? 1 : 0; return 0;
    case RQX_HDR_SUPER_TILE: *as_int(value) = (f->flags & RQX_F_SUT) ? 1 : 0; return 0;
    case RQX_HDR_TILE_SIZE: case RQX_HDR_TILES_ACROSS: case RQX_HDR_TILES_DOWN: case RQX_HDR_TILE_BYTES:
    case RQX_HDR_TILE_HEIGHT:
      // The format is asked about tiles only when the image is tiled; for an untiled image these
      // ids read as 0, which is not an error.
      if (f->flags & RQX_F_TILED) return f->gethdr(f, id, value);
      *as_int(value) = 0;
      return 0;
    case RQX_HDR_IMAGES:
      // The count is given only while image 0 is active; -1 means it is not available from here.
      // Without RQX_F_MULTI_IMAGE the answer is 1 and the format is not asked.
      if (f->active_image != 0) *as_int(value) = -1;
      else if (f->flags & RQX_F_MULTI_IMAGE) *as_int(value) = f->getnumimages(f);
      else *as_int(value) = 1;
      return f->status ? 1 : 0;
    case RQX_HDR_PIXEL_CLASS:
      // Reading this field also refreshes f->data_type, because the class is worked out from the
      // format's current answer together with the bit depth.
      f->data_type = f->getformat(f);
      *as_int(value) = RQX_pixel_class(f->data_type, f->bits);
      return f->status ? 1 : 0;
    case RQX_HDR_SMOOTHING: *as_int(value) = (f->flags & RQX_F_SMOOTHING) ? 1 : 0; return 0;
    case RQX_HDR_JPEG_KEEP_OPEN: *as_int(value) = (jpeg_word(f) & RQX_JP_KEEP_OPEN) ? 1 : 0; return 0;
    case RQX_HDR_JPEG_HOLD_TABLES: *as_int(value) = (jpeg_word(f) & RQX_JP_HOLD_TABLES) ? 1 : 0; return 0;
    // The stored bit has the opposite sense, so a word with the bit clear reads as 1.
    case RQX_HDR_JPEG_BLOCK_CLOSE: *as_int(value) = (jpeg_word(f) & RQX_JP_NO_BLOCK_CLOSE) ? 0 : 1; return 0;
    case RQX_HDR_STANDARD: *as_int(value) = f->standard; return 0;
    case RQX_HDR_BANDS: *as_int(value) = f->bands; return 0;
    case RQX_HDR_BITS: *as_int(value) = f->bits; return 0;
    case RQX_HDR_JPEG_QUALITY: *as_int(value) = f->jpeg ? f->jpeg->quality : 0; return 0;
    case RQX_HDR_RAW_VALUES: *as_int(value) = (f->flags & RQX_F_RAW_VALUES) ? 1 : 0; return 0;
    case RQX_HDR_STATUS: *as_int(value) = f->status; return 0;
    default:
      if (passed_on_get(id)) return f->gethdr(f, id, value);
      RQX_FAIL(f, RQX_BAD_FIELD, "rqx_get_hdr_data");
      return 1;
  }
}

// The direction of the JPEG state, or, before it has one, of the open mode.
int board_direction(const GFILE* f) {
  // f->jpeg must not be null; both callers test it first. If neither direction bit is set, read
  // mode means data comes from the board and any other mode means data goes to it.
  uint32_t d = f->jpeg->direction;
  if (!(d & (RQX_JPEG_COMPRESSING | RQX_JPEG_DECOMPRESSING)))
    return f->open_mode == RQX_MODE_READ ? RQX_JPEG_FROM_BOARD : RQX_JPEG_TO_BOARD;
  return (d & RQX_JPEG_DECOMPRESSING) ? RQX_JPEG_FROM_BOARD : RQX_JPEG_TO_BOARD;
}

// RQX_HDR_JPEG_KEEP_OPEN: keep the hardware JPEG board open between calls, or close it.
int set_keep_board_open(GFILE* f, int32_t on) {
  if (on) {
    // Without a JPEG state there is no board to open, so the request succeeds and leaves the bit
    // clear.
    if (!f->jpeg) return 0;
    jpeg_word(f) |= RQX_JP_KEEP_OPEN;
    if (RQX_JP_open_and_init(f, f->jpeg, board_direction(f)) != 0) {
      RQX_FAIL(f, RQX_HW_JPEG, "open board");
      return 1;
    }
    return 0;
  }
  // A board that was not being kept open needs no closing. Otherwise the bit is cleared first, and
  // the result of the close is the result of the call.
  if (!(jpeg_word(f) & RQX_JP_KEEP_OPEN)) return 0;
  jpeg_word(f) &= ~RQX_JP_KEEP_OPEN;
  return RQX_jpeg_close_board(f);
}

// RQX_HDR_JPEG_HOLD_TABLES: hold the tables loaded on the board across tiles.
int set_hold_tables(GFILE* f, int32_t on) {
  // Switching off, or having no JPEG state, comes down to clearing the bit; the board itself is
  // not touched.
  if (!on || !f->jpeg) {
    jpeg_word(f) &= ~RQX_JP_HOLD_TABLES;
    return 0;
  }
  // Tables can be held only on a board that is already open, so RQX_HDR_JPEG_KEEP_OPEN has to come
  // before this id.
  if (!(jpeg_word(f) & RQX_JP_OPEN)) return 1;
  jpeg_word(f) |= RQX_JP_HOLD_TABLES;
  // Clearing RQX_JP_TABLES marks the tables as still to be loaded, as the quality setter does,
  // before the board is set up again.
  jpeg_word(f) &= ~RQX_JP_TABLES;
  if (RQX_JP_open_and_init(f, f->jpeg, board_direction(f)) != 0) {
    RQX_FAIL(f, RQX_HW_JPEG, "board setup");
    return 1;
  }
  return 0;
}

// Used when no overview is active. Fields the format must know about are stored in the record
// first and then passed to sethdr, so the slot already sees the new value in f; bands and bits
// stay in the core.
int set_field(GFILE* f, int id, void* value) {
  int32_t v = *as_int(value);
  switch (id) {
    case RQX_HDR_WIDTH:
      if (!before_header(f)) return 0;
      f->width = v;
      return f->sethdr(f, id, value);
    case RQX_HDR_HEIGHT:
      // A line index sized for the old height would be read and written past its end.
      if (v != f->height && f->line_offsets) {
        std::free(f->line_offsets);
        f->line_offsets = nullptr;
      }
      f->height = v;
      return f->sethdr(f, id, value);
    case RQX_HDR_VLT_BITS:
      f->vlt_bits = v;
      return f->sethdr(f, id, value);
    case RQX_HDR_TILE_SIZE:
      if (!before_header(f)) return 0;
      // The tile structure is set up before the format hears of the size. If that fails, sethdr is
      // not called.
      if (RQX_init_tile_struct(f, static_cast<uint32_t>(v), 0)) return 1;
      return f->sethdr(f, id, value);
    case RQX_HDR_TILE_HEIGHT:
      if (!before_header(f)) return 0;
      if (RQX_init_tile_struct(f, 0, static_cast<uint32_t>(v))) return 1;
      return f->sethdr(f, id, value);
    case RQX_HDR_IMAGES:
      // A count above 1 turns the flag on, but a count of 1 or less does not turn it off.
      if (v > 1) f->flags |= RQX_F_MULTI_IMAGE;
      return f->setnumimages(f, v);
    case RQX_HDR_JPEG_KEEP_OPEN: return set_keep_board_open(f, v);
    case RQX_HDR_JPEG_HOLD_TABLES: return set_hold_tables(f, v);
    case RQX_HDR_JPEG_BLOCK_CLOSE:
      // Block calls stay unmarked only while the board is kept open between calls.
      jpeg_word(f) &= ~RQX_JP_NO_BLOCK_CLOSE;
      if (!v || (jpeg_word(f) & RQX_JP_KEEP_OPEN)) jpeg_word(f) |= RQX_JP_NO_BLOCK_CLOSE;
      return 0;
    case RQX_HDR_STANDARD:
      if (!before_header(f)) return 0;
      return RQX_set_standard(f, v);
    case RQX_HDR_BANDS:
      if (before_header(f)) f->bands = v;
      return 0;
    case RQX_HDR_BITS:
      if (before_header(f)) f->bits = v;
      return 0;
    case RQX_HDR_JPEG_QUALITY:
      if (!f->jpeg) return 0;
      // New tables go to the board before its next image.
      RQX_update_q_factor(f->jpeg, v, f);
      jpeg_word(f) &= ~RQX_JP_TABLES;
      return f->status ? 1 : 0;
    default:
      if (passed_on_set(id)) return f->sethdr(f, id, value);
      RQX_FAIL(f, RQX_BAD_FIELD, "rqx_set_hdr_data");
      return 1;
  }
}

// While an overview is active only its size and tiling can change.
int set_overview_field(GFILE* f, int id, void* value) {
  int32_t v = *as_int(value);
  switch (id) {
    case RQX_HDR_WIDTH: case RQX_HDR_HEIGHT: case RQX_HDR_CCITT_STRIP_LINES: case RQX_HDR_OVERVIEW_FLAGS:
      return f->sethdr(f, id, value);
    case RQX_HDR_TILE_SIZE:
      // Size 0 turns tiling off for the overview. Any other size makes square tiles, so a
      // different height has to be set afterwards through RQX_HDR_TILE_HEIGHT.
      if (v == 0) {
        RQX_drop_tiles(f);
      } else {
        if (!f->tile) {
          f->tile = static_cast<GTILE*>(std::calloc(1, sizeof(GTILE)));
          // The flag is set only after the allocation has succeeded, so a failure here does not
          // leave the image marked as tiled without a tile structure.
          if (rqx_ck_alloc(f->tile, "Malloc Failed")) {
            f->status = RQX_NO_MEMORY;
            return 1;
          }
        }
        f->flags |= RQX_F_TILED;
        f->tile->tile_width = f->tile->tile_height = static_cast<uint32_t>(v);
        // A row buffer made for the earlier tile size must not be used with the new one. The
        // pointer is cleared as well, so a later free does no harm.
        std::free(f->tile->row_buffer);
        f->tile->row_buffer = nullptr;
      }
      return f->sethdr(f, id, value);
    case RQX_HDR_TILE_HEIGHT:
      // For an untiled overview the tile structure is left alone and only the format is told of
      // the height.
      if (f->flags & RQX_F_TILED) {
        if (v == 0) {
          RQX_drop_tiles(f);
        } else {
          f->tile->tile_height = static_cast<uint32_t>(v);
          std::free(f->tile->row_buffer);
          f->tile->row_buffer = nullptr;
        }
      }
      return f->sethdr(f, id, value);
    default:
      RQX_FAIL(f, RQX_BAD_FIELD, "rqx_set_hdr_data");
      return 1;
  }
}

}  // namespace

// The record and the pointer are checked before the lock is taken, since the lock is part of the
// record. The guard then holds it until return. The result comes from the field code, and
// f->status is copied to the last status whether or not the call succeeded.
int rqx_get_hdr_data(GFILE* f, int id, void* value) {
  if (!rqx_valid(f)) return bad_record("rqx_get_hdr_data");
  if (!value) {
    rqx_set_last_status(RQX_NO_BUFFER);
    return 1;
  }
  CriticalSectionGuard hold(f->lock);
  // Asking for the status must not wipe the value being asked for, so this one id leaves both
  // status values as they were.
  if (id != RQX_HDR_STATUS) {
    rqx_set_last_status(0);
    f->status = 0;
  }
  int result = get_core_field(f, id, value);
  rqx_set_last_status(f->status);
  return result;
}

int rqx_set_hdr_data(GFILE* f, int id, void* value) {
  if (!rqx_valid(f)) {
    rqx_set_last_status(RQX_BAD_GFILE);
    return 1;
  }
  if (!value) {
    rqx_set_last_status(RQX_NO_BUFFER);
    return 1;
  }
  CriticalSectionGuard hold(f->lock);
  f->status = 0;
  // The value is read as an int32_t before the id is looked at, so it must point to at least four
  // readable bytes for every id.
  int32_t v = *as_int(value);
  int result;
  switch (id) {
    // The four ids handled here skip the write-mode test, so they can also be changed on an image
    // opened for reading. Raw values go on only for exactly 1, while the other two flags accept
    // any nonzero value.
    case RQX_HDR_RAW_VALUES: set_flag(f, RQX_F_RAW_VALUES, v == 1); result = 0; break;
    case RQX_HDR_SMOOTHING: set_flag(f, RQX_F_SMOOTHING, v != 0); result = 0; break;
    case RQX_HDR_MMAP: result = RQX_mmap_exec(f, v); break;
    case RQX_HDR_FOUR_BYTE_PIXELS: set_flag(f, RQX_F_FOUR_BYTE, v != 0); result = 0; break;
    default:
      if (!(f->open_mode & RQX_MODES_WRITABLE) && id != RQX_HDR_CCITT_STRIP_LINES &&
          id != RQX_HDR_JPEG_KEEP_OPEN && id != RQX_HDR_JPEG_HOLD_TABLES) {
        RQX_FAIL(f, RQX_NEED_WRITE, "rqx_set_hdr_data");
        result = 1;
      } else if (f->active_ov >= 0) {
        result = set_overview_field(f, id, value);
      } else {
        result = set_field(f, id, value);
      }
      break;
  }
  rqx_set_last_status(f->status);
  return result;
}

// Fills the layout in three steps: fields the core knows, neutral defaults for the rest, then the
// format's getstat slot, which can replace any of them. The order matters, as defaults written
// after the slot would erase its answers.
int rqx_get_stat(GFILE* f, GSTAT* s) {
  if (!rqx_valid(f)) return bad_record("rqx_get_stat");
  if (!s) {
    rqx_set_last_status(RQX_NO_BUFFER);
    return 1;
  }
  CriticalSectionGuard hold(f->lock);
  f->status = 0;
  s->width = f->width;
  s->height = f->height;
  s->standard = f->standard;
  s->bands = f->bands;
  s->bits = f->bits;
  s->vlt_bits = f->vlt_bits;
  s->active_ov = f->active_ov;
  s->line_records = (f->flags & RQX_F_LINE_RECORDS) ? 1 : 0;
  s->hdr9 = 4;
  s->active_image = f->active_image;
  // The format is asked for a count only while image 0 is active and current_line is 0; otherwise
  // the field is -1, meaning not available.
  s->num_images = (f->active_image != 0 || f->current_line != 0) ? -1 : f->getnumimages(f);
  if ((f->flags & RQX_F_TILED) && f->tile) {
    s->tile_width = static_cast<int32_t>(f->tile->tile_width);
    s->tiles_across = f->tile->tiles_across;
    s->tiles_down = f->tile->tiles_down;
  } else {
    s->tile_width = s->tiles_across = s->tiles_down = 0;
  }
  s->hdr8 = s->app_type = s->num_overviews = s->ov_flags = s->vlt_type = s->vlt_entries = 0;
  s->vlt_spare = s->packet_room = s->packet_spare = s->jpeg_quality = s->compression = 0;
  s->planar_config = 1;
  for (int i = 0; i < 16; ++i) s->matrix[i] = (i % 5 == 0) ? 1.0 : 0.0;
  s->hdr26 = 1.0;
  s->data_type = f->data_type;
  // The two run-length types have fixed classes, 1 and -1; RQX_pixel_class works out the others
  // from type and bits.
  s->pixel_class = f->data_type == RQX_DT_GREY_RLE     ? 1
                  : f->data_type == RQX_DT_PACKED_RLE ? -1
                                                      : RQX_pixel_class(f->data_type, f->bits);
  int result = f->getstat(f, s);
  s->format_index = -1;
  // The search compares the record's own fields, not those in s, and the first row that matches in
  // all four wins. The index stays -1 if no row fits.
  for (int i = 0; i < RQX_format_table_rows; ++i) {
    const RQX_FORMAT_ROW& row = RQX_format_table[i];
    if (row.standard == f->standard && row.data_type == f->data_type && row.bits == f->bits &&
        row.bands == f->bands) {
      s->format_index = i;
      break;
    }
  }
  rqx_set_last_status(f->status);
  return result;
}

int rqx_set_stat(GFILE* f, GSTAT* s) {
  if (!rqx_valid(f)) return bad_record("rqx_set_stat");
  if (!s) {
    rqx_set_last_status(RQX_NO_BUFFER);
    return 1;
  }
  CriticalSectionGuard hold(f->lock);
  f->status = 0;
  // The standard belongs to the whole image, so it is left alone while an overview is active, and
  // also when it would not change.
  if (f->active_ov < 0 && s->standard != f->standard) RQX_set_standard(f, s->standard);
  RQX_init_tile_struct(f, static_cast<uint32_t>(s->tile_width), static_cast<uint32_t>(s->tile_width));
  int result = f->setstat(f, s);
  // Stored after the slot has run, so the caller's data type replaces whatever setstat may have
  // put there.
  f->data_type = s->data_type;
  rqx_set_last_status(f->status);
  return result;
}

int rqx_get_vlt(GFILE* f, GVLT* vlt) {
  if (!rqx_valid(f)) return bad_record("rqx_get_vlt");
  CriticalSectionGuard hold(f->lock);
  f->status = 0;
  int result = f->getvlt(f, vlt);
  rqx_set_last_status(f->status);
  return result;
}

int rqx_put_vlt(GFILE* f, GVLT* vlt) {
  if (!rqx_valid(f)) return bad_record("rqx_put_vlt");
  CriticalSectionGuard hold(f->lock);
  if (!(f->open_mode & RQX_MODES_WRITABLE)) {
    RQX_FAIL_BOTH(f, RQX_NEED_WRITE, "rqx_put_vlt");
    return 1;
  }
  // The record keeps the caller's pointer and copies nothing, so the table must stay alive for as
  // long as the image may use it.
  f->vlt = vlt;
  return 0;
}

int rqx_get_packet_data(GFILE* f, void* argument) {
  if (!rqx_valid(f)) return bad_record("rqx_get_packet_data");
  CriticalSectionGuard hold(f->lock);
  int result = f->getpacket(f, argument);
  rqx_set_last_status(f->status);
  return result;
}

int rqx_put_packet_data(GFILE* f, void* argument) {
  if (!rqx_valid(f)) return bad_record("rqx_put_packet_data");
  CriticalSectionGuard hold(f->lock);
  int result = f->putpacket(f, argument);
  rqx_set_last_status(f->status);
  return result;
}

// Unlike the other calls this one keeps a status that an earlier call left on the
// record, so a caller that writes the header after a failed call still sees it.
int rqx_write_header(GFILE* f) {
  if (!rqx_valid(f)) return bad_record("rqx_write_header");
  CriticalSectionGuard hold(f->lock);
  int result = f->wrthdr(f);
  if (result == 0) {
    // The written header settles the data type, so it is fetched again from the format here.
    f->data_type = f->getformat(f);
    if (f->flags & RQX_F_INMEM) {
      RQX_INMEM* d = static_cast<RQX_INMEM*>(f->file);
      // Right after the header write the position in the block is where the header stops; it is
      // recorded before anything else can move it.
      d->header_end = d->position;
    }
  }
  rqx_set_last_status(f->status);
  return result;
}

int rqx_copy_data(GFILE* source, GFILE* destination) {
  if (!rqx_valid(source) || !rqx_valid(destination)) return bad_record("rqx_copy_data");
  CriticalSectionGuard hold(destination->lock);
  int result;
  if (!(source->open_mode & RQX_MODES_READABLE)) {
    RQX_FAIL(source, RQX_NEED_READ, "rqx_copy_data");
    result = 1;
  } else if (!(destination->open_mode & RQX_MODES_WRITABLE)) {
    RQX_FAIL(destination, RQX_NEED_WRITE, "rqx_copy_data");
    result = 1;
  } else if ((source->flags & RQX_F_SUT) || (destination->flags & RQX_F_SUT)) {
    if (RQX_sut_copy_data_hook) {
      result = RQX_sut_copy_data_hook(source, destination);
    } else {
      RQX_FAIL(destination, RQX_UNSUPPORTED, "super-tile catalogue");
      result = 1;
    }
  } else if (source->copydata == destination->copydata) {
    result = source->copydata(source, destination);
  } else {
    source->status = RQX_UNSUPPORTED;
    RQX_FAIL(destination, RQX_UNSUPPORTED, "files have different standards");
    result = 1;
  }
  // An error on the destination takes precedence; the source's status is reported only when the
  // destination has none.
  rqx_set_last_status(destination->status ? destination->status : source->status);
  return result;
}

int rqx_JPEG_check() {
  TARVIK_BOARD* board = nullptr;
  int r = tarvik_open(&board);
  // The answer is 1 only if the board both opens and closes again, so a successful check does not
  // keep hold of it.
  if (r == 0) return tarvik_close(&board) == 0 ? 1 : 0;
  print_tarvik_error(r);
  return 0;
}
