// Overviews and multiple images of the maker's format: selecting the full-resolution
// image or an overview, creating and growing the overview directory, placing an
// overview's data at the end of the file, and walking, selecting and appending the images
// chained in one file. A tiled overview keeps its tile directory at its data start.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "rqx/CALV/calv.h"

namespace {

int32_t ov_n(const GCALVSPEC* s) { return s->ov_dir ? int32_t(plat_get_le32(s->ov_dir + CALV_OVDIR_COUNT)) : 0; }
unsigned char* ov_entry(GCALVSPEC* s, int a) {
  return s->ov_dir + CALV_OVDIR_ENTRIES + CALV_OVDIR_ENTRY_BYTES * size_t(a);
}
unsigned char* ov_sizes(GCALVSPEC* s, int a) {
  return ov_entry(s, ov_n(s)) + CALV_OVDIR_SIZES_BYTES * size_t(a);
}

bool overview_read_at(GFILE* f, int64_t offset, void* buffer, size_t n) {
  return f->fseek(f->file, offset, 0) == 0 && f->fread(buffer, 1, n, f->file) == n;
}

// The overview's data go at the end of the file on an 8-byte boundary.
int place_overview(GFILE* f, GCALVSPEC* s, int a) {
  if (f->fseek(f->file, 0, 2) != 0) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "set_active_overview");
    return 1;
  }
  int64_t end = f->ftell(f->file);
  static const unsigned char zeros[8] = {};
  size_t pad = size_t((8 - end % 8) % 8);
  if (pad && f->fwrite(zeros, 1, pad, f->file) != pad) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "set_active_overview");
    return 1;
  }
  plat_put_le32(ov_sizes(s, a), uint32_t(end + int64_t(pad) - calv_header_bytes(s)));
  f->flags |= RQX_F_PACKETS_DIRTY;
  return 0;
}

// Whether overview `a` is selected for writing and has no data yet, so that selecting it
// places its data.
bool overview_to_place(GFILE* f, GCALVSPEC* s, int a) {
  unsigned char* e = ov_entry(s, a);
  bool empty_size = plat_get_le32(e) == 0 && plat_get_le32(e + 4) == 0;
  bool readable = (f->open_mode & RQX_MODES_READABLE) != 0;
  bool writable = (f->open_mode & RQX_MODES_WRITABLE) != 0;
  return writable && (!readable || empty_size) && int32_t(plat_get_le32(ov_sizes(s, a))) == 0;
}

// Whether the file holds data past the header, that is the full image has begun: before
// that the end of the file is the full image's place, where an overview's data would be
// overwritten (and a data offset of 0 or less reads as "not placed"). The position is kept.
bool image_begun(GFILE* f, GCALVSPEC* s) {
  int64_t length = rqx_file_length(f);
  return length > int64_t(calv_header_bytes(s));
}

int32_t packet_words_of(size_t bytes) { return int32_t(bytes / 2); }

// Builds a directory of n entries, keeping the entries of the one held.
int RQX_calv_initovpkt(GFILE* f, GCALVSPEC* s, int32_t n) {
  size_t words = size_t(14 * int64_t(n) + 12 - 2 * (n % 2));
  unsigned char* p = static_cast<unsigned char*>(std::calloc(words, 2));
  if (!p) {
    RQX_FAIL(f, RQX_NO_MEMORY, "overview directory");
    if (!s->ov_dir) calv_put32(s, CALV_PACKET_LENGTH, 0);
    return 1;
  }
  plat_put_le16(p, CALV_PKT_LIBRARY);
  plat_put_le16(p + 2, CALV_PKT_OVERVIEWS);
  plat_put_le32(p + 4, uint32_t(words - 4));
  plat_put_le16(p + 8, 1);
  plat_put_le16(p + 10, 1);
  plat_put_le32(p + CALV_OVDIR_COUNT, uint32_t(n));
  int32_t old = ov_n(s);
  if (s->ov_dir) {
    std::memcpy(p + CALV_OVDIR_ENTRIES, ov_entry(s, 0), CALV_OVDIR_ENTRY_BYTES * size_t(old));
    std::memcpy(p + CALV_OVDIR_ENTRIES + CALV_OVDIR_ENTRY_BYTES * size_t(n), ov_sizes(s, 0),
                CALV_OVDIR_SIZES_BYTES * size_t(old));
    std::free(s->ov_dir);
  }
  s->ov_dir = p;
  s->ov_dir_bytes = words * 2;
  calv_put32(s, CALV_PACKET_LENGTH, calv_h32(s, CALV_PACKET_LENGTH) + int32_t(words));
  return 0;
}

// Reads the application's packets into a buffer of the module's own, so that a header
// rewritten with a new overview directory keeps them.
int RQX_save_app_pkt(GFILE* f, GCALVSPEC* s) {
  int32_t length = calv_h32(s, CALV_PACKET_LENGTH) - packet_words_of(s->ov_dir_bytes) -
                   packet_words_of(s->jpeg_params_bytes);
  if (length <= 0) {
    length = 0;
    calv_put32(s, CALV_PACKET_OFFSET, 0);
  }
  calv_put32(s, CALV_PACKET_LENGTH, length);
  int result = 0;
  if (length > 0 && !s->app_packets) {
    unsigned char* buffer = static_cast<unsigned char*>(std::calloc(size_t(length), 2));
    if (!buffer) {
      RQX_FAIL(f, RQX_NO_MEMORY, "application packets");
      return 1;
    }
    int64_t area = calv_h32(s, CALV_PACKET_LENGTH) + packet_words_of(s->ov_dir_bytes) +
                   packet_words_of(s->jpeg_params_bytes);
    size_t used = 0;
    result = RQX_calv_read_app_packets(f, calv_h32(s, CALV_PACKET_OFFSET), area, buffer, size_t(length) * 2, &used,
                                       "application packets");
    s->app_packets = buffer;
    f->flags |= RQX_F_OWNED_PACKETS;
  }
  calv_put32(s, CALV_PACKET_LENGTH, calv_h32(s, CALV_PACKET_LENGTH) + packet_words_of(s->jpeg_params_bytes));
  return result;
}

// Sets the odd-line-padding flag when every line of an odd-width RGB image is followed
// by one pad byte.
void RQX_calv_check28(GFILE* f, GCALVSPEC* s) {
  f->flags &= ~RQX_F_ODD_PAD;
  if (!(f->width & 1) || !(f->open_mode & RQX_MODES_READABLE)) return;
  // With overviews the full image's data end where the first overview's begin.
  int64_t start = f->image_offset + calv_header_bytes(s) + s->ov_data_offset;
  int64_t end = rqx_file_length(f);
  if (f->active_ov < 0 && ov_n(s) > 0) {
    int64_t first = 0;
    for (int a = 0; a < ov_n(s); ++a) {
      int64_t o = int32_t(plat_get_le32(ov_sizes(s, a)));
      if (o > 0 && (first == 0 || o < first)) first = o;
    }
    if (first > 0) end = f->image_offset + calv_header_bytes(s) + first;
  } else if (f->active_ov >= 0) {
    end = start + int32_t(plat_get_le32(ov_sizes(s, f->active_ov) + 4));
  }
  // Data of width * height * 3 bytes plus one pad byte a line (the product is not formed:
  // a corrupt header's size would overflow it).
  int64_t data = end - start - f->height;
  if (f->width > 0 && f->height > 0 && data > 0 && data % 3 == 0 &&
      data / 3 % f->width == 0 && data / 3 / f->width == f->height)
    f->flags |= RQX_F_ODD_PAD;
}

}  // namespace

int calv_check_size_against_data(GFILE* f, int type, int64_t data_start, const char* what) {
  if (f->width <= CALV_UNCHECKED_WIDTH) return 0;
  int64_t least = calv_least_data_bytes(type, f->width, f->height, (f->flags & RQX_F_LINE_RECORDS) != 0);
  int64_t data = rqx_file_length(f) - data_start;
  if (least >= 0 && data >= least) return 0;
  RQX_FAIL(f, RQX_READ_FAILED, what);
  return 1;
}

int RQX_set_active_calv_ov(GFILE* f, int index) {
  // A JPEG image decoded for another selection is not this one's.
  if (f->jpeg) {
    std::free(f->jpeg->strip_image);
    f->jpeg->strip_image = nullptr;
  }
  GCALVSPEC* s = calv_spec(f);
  f->status = 0;
  if (index < 0) index = -1;
  if (index >= 0 && index >= ov_n(s)) {
    RQX_FAIL(f, RQX_NO_OVERVIEW, "Calv set active overview");
    return 1;
  }
  if (index >= 0 && overview_to_place(f, s, index) && !(f->flags & RQX_F_MULTI_IMAGE) && !image_begun(f, s)) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "set_active_overview: the full image is not written yet");
    return 1;
  }
  // The tiling of the selection left goes, its directory written first when it changed.
  // A handle that cannot read the file keeps the full image's tiling aside instead, to
  // take it back when the full image is selected again.
  bool readable = (f->open_mode & RQX_MODES_READABLE) != 0;
  calv_flush_tile_directory(f);
  if (!readable && f->active_ov < 0 && index >= 0 && (f->flags & RQX_F_TILED) && f->tile) {
    calv_free_held_tiling(f);
    s->full_tile = f->tile;
    s->full_tile_dirty = (f->flags & RQX_F_TILEDIR_DIRTY) != 0;
    f->tile = nullptr;
  }
  RQX_free_tile_struct(f);
  f->flags &= ~(RQX_F_TILED | RQX_F_TILEDIR_DIRTY);
  f->active_ov = index;
  int type = s->data_type;
  if (index < 0) {
    s->ov_data_offset = 0;
    int32_t header_type = calv_h16(s, CALV_DATA_TYPE);
    if (readable) {
      int32_t width = calv_h32(s, CALV_WIDTH), height = calv_h32(s, CALV_HEIGHT);
      if (width < 0 || height < 0) {
        RQX_FAIL(f, RQX_READ_FAILED, "Calv image size");
        return 1;
      }
      s->width = width, s->height = height;
      type = header_type;
    }
    f->width = s->width;
    f->height = s->height;
    if (s->full_tile) {
      f->tile = s->full_tile;
      f->flags |= RQX_F_TILED | (s->full_tile_dirty ? RQX_F_TILEDIR_DIRTY : 0);
      s->full_tile = nullptr;
      s->full_tile_dirty = false;
    }
    if (readable && header_type == RQX_DT_TILED &&
        calv_read_tile_directory(f, f->image_offset + calv_header_bytes(s), &type) != 0)
      return 1;
  } else {
    unsigned char* e = ov_entry(s, index);
    int32_t height = int32_t(plat_get_le32(e)), width = int32_t(plat_get_le32(e + 4));
    uint32_t flags = plat_get_le32(e + 8);
    if (overview_to_place(f, s, index)) {
      if (f->flags & RQX_F_MULTI_IMAGE) {
        RQX_FAIL(f, CALV_BAD_COUNT, "set_active_overview: Does not work for multi_image files");
        return 1;
      }
      if (place_overview(f, s, index)) return 1;
    }
    if (width < 0 || height < 0) {
      RQX_FAIL(f, RQX_READ_FAILED, "Calv overview size");
      return 1;
    }
    f->width = readable ? width : 0;
    f->height = readable ? height : 0;
    s->ov_data_offset = int32_t(plat_get_le32(ov_sizes(s, index)));
    // A tiled overview that has its size has its tile directory at its data start.
    if ((flags & CALV_OV_TILED) && readable && width > 0 && height > 0 && s->ov_data_offset > 0 &&
        calv_read_tile_directory(f, f->image_offset + calv_header_bytes(s) + s->ov_data_offset, &type) != 0)
      return 1;
  }
  // A width taken from the file sizes every caller's lines: it must be one the data can
  // describe (tiled images are bounded by their tile directory). Only files that existed
  // before the open are checked; a new file has no data yet.
  bool from_file = f->open_mode == RQX_MODE_READ || f->open_mode == RQX_MODE_MODIFY;
  if (from_file && !(f->flags & RQX_F_TILED) &&
      calv_check_size_against_data(f, type, f->image_offset + calv_header_bytes(s) + std::max<int64_t>(s->ov_data_offset, 0),
                                   index < 0 ? "Calv image size" : "Calv overview size") != 0)
    return 1;
  if (calv_ccitt_setup(f, type) != 0) return 1;
  // The sample width of packed value runs is the program's, never another type's.
  if (s->data_type == RQX_DT_PACKED_RLE && type != RQX_DT_PACKED_RLE) s->packed_bits = f->bits;
  else if (type == RQX_DT_PACKED_RLE && s->data_type != RQX_DT_PACKED_RLE) f->bits = s->packed_bits ? s->packed_bits : 8;
  s->data_type = f->data_type = type;
  calv_bands_bits(type, &f->bands, &f->bits);
  std::free(f->line_offsets);
  f->line_offsets = nullptr;
  if (type == RQX_DT_RGB) RQX_calv_check28(f, s);
  RQX_seek_to_data0(f);
  return f->status ? 1 : 0;
}

int calv_select_full_resolution(GFILE* f) {
  f->active_ov = -2;
  return RQX_set_active_calv_ov(f, -1);
}

int RQX_ov_pkt(GFILE* f, int32_t n) {
  GCALVSPEC* s = calv_spec(f);
  if (n < 0) n = 0;
  int32_t have = ov_n(s);
  if (f->open_mode & RQX_MODES_READABLE) {
    if (s->ov_dir) {
      if (n < have) {
        f->status = RQX_BAD_VALUE;
        return 0;
      }
      if (n == have) return 0;
      if (RQX_save_app_pkt(f, s)) return 1;
      return RQX_calv_initovpkt(f, s, n);
    }
    if (n == 0) return 0;
    if (RQX_save_app_pkt(f, s)) return 1;
    return RQX_calv_initovpkt(f, s, n);
  }
  if (s->ov_dir) {
    calv_put32(s, CALV_PACKET_LENGTH, calv_h32(s, CALV_PACKET_LENGTH) - packet_words_of(s->ov_dir_bytes));
    std::free(s->ov_dir);
    s->ov_dir = nullptr;
    s->ov_dir_bytes = 0;
  }
  return n == 0 ? 0 : RQX_calv_initovpkt(f, s, n);
}

// Once a tiled overview being written has its size, its tile directory is made and
// written at its data start, where its tiles follow.
static int calv_overview_tiles(GFILE* f) {
  GTILE* t = f->tile;
  if (!(f->flags & RQX_F_TILED) || !t || t->directory || f->width <= 0 || f->height <= 0) return 0;
  calv_tile_geometry(f);
  if (RQX_init_calv_tile_pkt(f)) return 1;
  GCALVSPEC* s = calv_spec(f);
  if (calv_write_tile_directory_at(f, f->image_offset + calv_header_bytes(s) + s->ov_data_offset)) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "Calv overview tile directory");
    return 1;
  }
  RQX_get_next_write_point(f);
  return 0;
}

// Width, height, tile size and flags while an overview is active act on its directory
// entry.
int calv_set_overview_field(GFILE* f, int id, int32_t v) {
  GCALVSPEC* s = calv_spec(f);
  unsigned char* e = ov_entry(s, f->active_ov);
  switch (id) {
    case RQX_HDR_WIDTH:
      if (f->width != 0) return 1;
      f->width = v;
      plat_put_le32(e + 4, uint32_t(v));
      if (calv_overview_tiles(f)) return 1;
      break;
    case RQX_HDR_HEIGHT:
      if (f->height != 0) return 1;
      f->height = v;
      plat_put_le32(e, uint32_t(v));
      if (calv_overview_tiles(f)) return 1;
      break;
    case RQX_HDR_TILE_SIZE:
      if (v != 0) {
        if (v < 0 || v % 32 || (calv_ccitt_type(s->data_type) && v != 512)) {
          RQX_FAIL(f, RQX_TILE_SIZE, "Calv overview tile size");
          return 1;
        }
        if (calv_set_tile_size(f, v)) return 1;
        plat_put_le32(e + 8, plat_get_le32(e + 8) | CALV_OV_TILED);
        if (calv_overview_tiles(f)) return 1;
        break;
      }
      RQX_drop_tiles(f);
      plat_put_le32(e + 8, plat_get_le32(e + 8) & ~CALV_OV_TILED);
      break;
    case RQX_HDR_OVERVIEW_FLAGS:
      plat_put_le32(e + 8, (plat_get_le32(e + 8) & ~CALV_OV_VALUE_MASK) | (uint32_t(v) & CALV_OV_VALUE_MASK));
      break;
    default:
      return 0;
  }
  f->flags |= RQX_F_PACKETS_DIRTY;
  return 0;
}

// Bytes a written line added to the active overview.
void calv_count_overview_bytes(GFILE* f, int64_t bytes) {
  GCALVSPEC* s = calv_spec(f);
  if (f->active_ov < 0 || !s->ov_dir || bytes <= 0) return;
  unsigned char* z = ov_sizes(s, f->active_ov);
  plat_put_le32(z + 4, plat_get_le32(z + 4) + uint32_t(bytes));
  plat_put_le32(z + 8, plat_get_le32(z + 8) + uint32_t(bytes));
  f->flags |= RQX_F_PACKETS_DIRTY;
}

int calv_overview_value(GFILE* f) {
  GCALVSPEC* s = calv_spec(f);
  if (f->active_ov < 0 || !s->ov_dir) return 0;
  return int(plat_get_le32(ov_entry(s, f->active_ov) + 8) & 0xFFFF);
}

// Counts the chain of images. Each link must point forward to a whole header inside the
// file, so a corrupt or circular chain ends the count instead of looping.
int RQX_calv_find_num_images(GFILE* f) {
  if (!(f->flags & RQX_F_MULTI_IMAGE)) return 1;
  int64_t length = rqx_file_length(f);
  int64_t here = f->ftell(f->file);
  int64_t offset = 0;
  int count = 1;
  unsigned char link[4];
  while (overview_read_at(f, offset + CALV_NEXT_IMAGE, link, 4)) {
    int64_t next = int32_t(plat_get_le32(link));
    if (next <= offset || next + int64_t(CALV_HEADER_BLOCK) > length) break;
    offset = next;
    ++count;
  }
  f->fseek(f->file, here, 0);
  return count;
}

int RQX_calv_set_num_images(GFILE* f, int n) {
  if (n < 2) f->flags &= ~RQX_F_MULTI_IMAGE;
  else f->flags |= RQX_F_MULTI_IMAGE;
  return 0;
}

int RQX_calv_set_active_image(GFILE* f, int index) {
  GCALVSPEC* s = calv_spec(f);
  f->status = 0;
  if (index < 0) index = 0;
  if (index == f->active_image) return 0;
  bool writable = (f->open_mode & RQX_MODES_WRITABLE) != 0;
  if (!(f->flags & RQX_F_MULTI_IMAGE)) {
    if (writable) {
      RQX_flush_header_calv(f);
    } else {
      if (index == 0) return 0;
      RQX_FAIL(f, RQX_NO_IMAGE, "Invalid image number");
      return 1;
    }
  }
  if (f->active_ov >= 0 && RQX_set_active_calv_ov(f, -1) != 0) return 1;
  // The directory belongs to the image left: written there before the offset moves.
  calv_flush_tile_directory(f);
  RQX_free_tile_struct(f);
  f->flags &= ~(RQX_F_TILED | RQX_F_TILEDIR_DIRTY);
  int64_t length = rqx_file_length(f);
  unsigned char work[CALV_HEADER_BLOCK];
  int64_t offset = f->image_offset;
  int at = f->active_image;
  std::memcpy(work, s->header, CALV_HEADER_BLOCK);
  if (index < at) {
    offset = 0;
    at = 0;
    std::memset(work, 0, sizeof work);
    if (!overview_read_at(f, 0, work, sizeof work)) {
      RQX_FAIL(f, RQX_READ_FAILED, "Calv set active image");
      return 1;
    }
  }
  while (at < index) {
    int64_t next = int32_t(plat_get_le32(work + CALV_NEXT_IMAGE));
    if (next == 0) break;
    // A link must lead forward to a whole header, or the chain would loop.
    if (next <= offset || next + int64_t(CALV_HEADER_BLOCK) > length || !overview_read_at(f, next, work, sizeof work)) {
      RQX_FAIL(f, RQX_READ_FAILED, "Calv set active image");
      return 1;
    }
    offset = next;
    ++at;
  }
  if (at < index) {
    if (index != at + 1 || !writable) {
      RQX_FAIL(f, RQX_NO_IMAGE, "Invalid image number");
      return 1;
    }
    // Appending: the new image starts at the end of the file as a copy of the last header.
    unsigned char link[4];
    plat_put_le32(link, uint32_t(length));
    if (f->fseek(f->file, offset + CALV_NEXT_IMAGE, 0) != 0 || f->fwrite(link, 1, 4, f->file) != 4) {
      RQX_FAIL(f, RQX_WRITE_FAILED, "Calv append image");
      return 1;
    }
    plat_put_le32(work + CALV_NEXT_IMAGE, 0);
    offset = length;
    at = index;
    f->open_mode = RQX_MODE_WRITE;
    f->flags &= ~(RQX_F_HEADER_WRITTEN | RQX_F_TILED | RQX_F_TILEDIR_DIRTY | RQX_F_PACKETS_DIRTY);
    std::free(f->line_offsets);
    f->line_offsets = nullptr;
    std::free(s->ov_dir);
    std::free(s->jpeg_params);
    s->ov_dir = s->jpeg_params = nullptr;
    s->ov_dir_bytes = s->jpeg_params_bytes = 0;
    RQX_free_jpeg(f);
    if (f->flags & RQX_F_OWNED_PACKETS) std::free(s->app_packets);
    f->flags &= ~RQX_F_OWNED_PACKETS;
    s->app_packets = nullptr;
    std::memcpy(s->header, work, CALV_HEADER_BLOCK);
    calv_put32(s, CALV_PACKET_OFFSET, 0);
    calv_put32(s, CALV_PACKET_LENGTH, 0);
    f->image_offset = offset;
    f->active_image = index;
    f->active_ov = -1;
    s->ov_data_offset = 0;
    f->flags |= RQX_F_MULTI_IMAGE;
    f->current_line = 0;
    return 0;
  }
  std::memcpy(s->header, work, CALV_HEADER_BLOCK);
  f->image_offset = offset;
  f->active_image = index;
  if (calv_load_image_header(f, nullptr) != 0) return 1;
  return 0;
}

int RQX_calv_init_ovpkt(GFILE* source, GFILE* destination) {
  if (calv_copy_checks(source, destination, true, "Calv init ov packet")) return 1;
  GCALVSPEC* ss = calv_spec(source);
  GCALVSPEC* ds = calv_spec(destination);
  if (!ds->ov_dir) {
    RQX_FAIL(destination, RQX_NO_OVERVIEWS, "Calv init ov packet");
    return 1;
  }
  if (!ss->ov_dir) return 0;
  int32_t n = ov_n(ss);
  // More entries than the destination's directory holds would be written past its end.
  if (n > ov_n(ds)) {
    RQX_FAIL(destination, RQX_BAD_VALUE, "Calv init ov packet: fewer overviews than the source");
    return 1;
  }
  if (n > 0) {
    std::memcpy(ov_entry(ds, 0), ov_entry(ss, 0), CALV_OVDIR_ENTRY_BYTES * size_t(n));
    std::memcpy(ov_sizes(ds, 0), ov_sizes(ss, 0), CALV_OVDIR_SIZES_BYTES * size_t(n));
  }
  destination->flags |= RQX_F_PACKETS_DIRTY;
  return 0;
}

int RQX_calv_comp_extent(GFILE* f, int64_t* start, int64_t* length) {
  GCALVSPEC* s = calv_spec(f);
  int64_t data = f->image_offset + calv_header_bytes(s);
  int64_t file_length = rqx_file_length(f);
  int64_t n;
  RQX_TILE_ENTRY e{};
  if ((f->flags & RQX_F_TILED) && RQX_tile_entry(f->tile, f->current_line, &e)) {
    // A tile's data offset counts from the data start of the selection, as its lines do.
    *start = data + s->ov_data_offset + std::max(e.offset, 0);
    *length = std::max<int64_t>(0, std::min<int64_t>(e.stored, file_length - *start));
    return 0;
  }
  if (f->active_ov >= 0) {
    n = int32_t(plat_get_le32(ov_sizes(s, f->active_ov) + 4));
  } else if (ov_n(s) > 0) {
    // The full image's data end where the first overview's begin.
    n = 0;
    for (int a = 0; a < ov_n(s); ++a) {
      int64_t o = int32_t(plat_get_le32(ov_sizes(s, a)));
      if (o > 0 && (n == 0 || o < n)) n = o;
    }
    if (n == 0) n = file_length - data;
  } else if (f->flags & RQX_F_MULTI_IMAGE) {
    n = calv_h32(s, CALV_NEXT_IMAGE) - data;
  } else {
    n = file_length - data;
  }
  *start = data + s->ov_data_offset;
  // What the header claims is cut to what the file holds.
  *length = std::max<int64_t>(0, std::min(n, file_length - *start));
  return 0;
}
