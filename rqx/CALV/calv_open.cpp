// Opening, header writing and closing of files of the maker's format: the header check,
// the loading of the colour table and application packets, the slot table, the header
// writer with its colour table and packet area, flush and close. Line access, header ids
// and overviews live in the module's other files, tiles in calv_tile.cpp; the JPEG and
// CCITT codings are not part of this build and are refused where a file needs them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rqx/CALV/calv.h"

namespace {

// Rounds v up to the next multiple of unit: 65 with unit 64 gives 128, while 64 stays 64 and 0
// stays 0. The writer uses it to pad tables and packets to whole 512-byte blocks.
int32_t round_up(int64_t v, int64_t unit) { return static_cast<int32_t>((v + unit - 1) / unit * unit); }

// Offsets here are absolute file positions, so callers add image_offset themselves. A short read
// counts as failure, although buffer may then be partly filled.
bool open_read_at(GFILE* f, int64_t offset, void* buffer, size_t n) {
  return f->fseek(f->file, offset, 0) == 0 && f->fread(buffer, 1, n, f->file) == n;
}

bool write_bytes(GFILE* f, const void* data, size_t n) {
  return n == 0 || f->fwrite(data, 1, n, f->file) == n;
}

bool write_zeros(GFILE* f, size_t n) {
  // One static block of zeros serves any n without an allocation: 1200 bytes go out as 512, 512
  // and 176.
  static const unsigned char zeros[512] = {};
  while (n > 0) {
    size_t k = n < sizeof zeros ? n : sizeof zeros;
    if (!write_bytes(f, zeros, k)) return false;
    n -= k;
  }
  return true;
}

// Header check: old headers of type 0 with data types 2 to 4 and application type 1 or 2
// are taken as current ones; everything else needs a header type of 9 in its high byte.
bool header_accepted(GCALVSPEC* s) {
  uint32_t type = calv_hu16(s, CALV_TYPE);
  int32_t dt = calv_h16(s, CALV_DATA_TYPE);
  int32_t app = calv_h16(s, CALV_APP_TYPE);
  // The new type code goes into the header in memory, so later reads of the field see a current
  // header; the file itself is not touched here.
  if (type == 0 && dt >= RQX_DT_BYTE && dt <= RQX_DT_INT32 && calv_vax_app(app) && s->header[2] == 0xFE) {
    calv_put16(s, CALV_TYPE, CALV_HEADER_TYPE_CODE);
    return true;
  }
  return (type >> 8) == 9 && calv_valid_data_type(dt);
}

// For a header too short to reach these fields. What was read at their offsets is then image data
// or zeros, so it must be replaced before the colour table, packets or image link are looked at.
void one_block_defaults(GCALVSPEC* s) {
  calv_put16(s, CALV_VLT_TYPE, CALV_VLT_NONE);
  calv_put32(s, CALV_VLT_ENTRIES, 0);
  calv_put32(s, CALV_PACKET_OFFSET, 0);
  calv_put32(s, CALV_PACKET_LENGTH, 0);
  calv_put32(s, CALV_NEXT_IMAGE, 0);
  plat_put_le_double(s->header + CALV_PIXEL_ASPECT, 1.0);
}

// Fills the handle's 8-bit lookup table from either table form. A missing, odd or unreadable table
// does not fail the open: the function returns and leaves f->colour_lookup and vlt_bits as they
// were.
void load_colour_table(GFILE* f, GCALVSPEC* s) {
  int32_t type = calv_h16(s, CALV_VLT_TYPE);
  int32_t entries = type == CALV_VLT_FIXED ? 256 : calv_h32(s, CALV_VLT_ENTRIES);
  if ((type != CALV_VLT_FIXED && type != CALV_VLT_COUNTED) || entries > 512 || entries < 0) {
    if (type != 0 && rqx_debug_level()) std::fputs("rqx_open_r: WARNING - Color table in file ignored\n", stderr);
    return;
  }
  if (entries == 0) return;
  // Zero-filled, so slots that a counted table does not name come out black. The holder keeps
  // ownership until the table is complete, and release() then hands it to the handle.
  RQX_block<unsigned char> block(static_cast<unsigned char*>(std::calloc(256, 3)));
  unsigned char* table = block.get();
  if (!table) return;
  bool ok = true;
  if (type == CALV_VLT_FIXED) {
    // The fixed form is 256 packed RGB triples and lies at byte 768, inside the first 1024 bytes.
    // The counted form starts after them.
    ok = open_read_at(f, f->image_offset + 768, table, 768);
  } else {
    std::vector<unsigned char> raw(size_t(entries) * 8);
    ok = open_read_at(f, f->image_offset + 1024, raw.data(), raw.size());
    for (int32_t i = 0; ok && i < entries; ++i) {
      const unsigned char* e = raw.data() + size_t(i) * 8;
      // An entry is four little-endian 16-bit values: index, red, green, blue. The modulo keeps
      // any index inside the 768-byte table (300 lands in slot 44), and a later entry for the same
      // slot wins.
      unsigned slot = plat_get_le16(e) % 256;
      // Bytes 3, 5 and 7 are the high bytes of the 16-bit colours, so 0x8040 becomes 0x80.
      table[3 * slot] = e[3];
      table[3 * slot + 1] = e[5];
      table[3 * slot + 2] = e[7];
    }
  }
  if (!ok) return;
  std::free(f->colour_lookup);
  f->colour_lookup = block.release();
  f->vlt_bits = 8;
}

// Reads the packet at the current position whose head is already in head (8 bytes) into
// a new block; null when it cannot be read or allocated.
unsigned char* read_packet(GFILE* f, const unsigned char* head, size_t total) {
  RQX_block<unsigned char> p(static_cast<unsigned char*>(std::malloc(total)));
  if (!p) return nullptr;
  std::memcpy(p.get(), head, 8);
  // The caller computes total as body * 2 + 8, so it is never below the 8 bytes copied above. An
  // empty body asks for 0 bytes and passes.
  if (f->fread(p.get() + 8, 1, total - 8, f->file) != total - 8) return nullptr;
  return p.release();
}

// An overview directory must hold the N entries it announces.
bool overview_directory_fits(const unsigned char* p, size_t total) {
  // This test comes first so that the count is not read from a packet too short to hold it. The
  // product below is made in 64 bits, so a huge count cannot wrap round and seem to fit.
  if (total < CALV_OVDIR_ENTRIES) return false;
  int32_t n = int32_t(plat_get_le32(p + CALV_OVDIR_COUNT));
  const int64_t per_overview = CALV_OVDIR_ENTRY_BYTES + CALV_OVDIR_SIZES_BYTES;
  return n >= 0 && int64_t(CALV_OVDIR_ENTRIES) + per_overview * n <= int64_t(total);
}

// Walks the packet area. Every length comes from the file, so each packet must fit in what
// is left of the area, and the area in the file, before anything is allocated for it.
int load_packets(GFILE* f, GCALVSPEC* s, int64_t file_length) {
  int64_t offset = calv_h32(s, CALV_PACKET_OFFSET);
  int64_t length = calv_h32(s, CALV_PACKET_LENGTH);
  if (offset == 0 || length == 0) return 0;
  // Offset is in bytes, length and words to follow in 16-bit words. With 766 words to follow, a
  // 36-word area at byte 1024 needs 36 + 512 = 548 of 768 words and is in position.
  bool in_position = calv_h16(s, CALV_WORDS_TO_FOLLOW) + 2 >= length + (offset + 1) / 2;
  bool overview_only = false;
  if (!in_position) {
    if (rqx_debug_level()) std::fputs("rqx_open_r: WARNING - Application packet infile out of position\n", stderr);
    int64_t extent = (f->flags & RQX_F_MULTI_IMAGE) ? calv_h32(s, CALV_NEXT_IMAGE) - f->image_offset : file_length;
    // An area outside the header is searched for an overview directory and nothing else; JPEG
    // packets in it are stepped over.
    overview_only = true;
    if (!(offset < extent && length < extent)) {
      calv_put32(s, CALV_PACKET_OFFSET, 0);
      calv_put32(s, CALV_PACKET_LENGTH, 0);
      return 0;
    }
  }
  // Length counts words, hence the doubling. Negative offsets or lengths are turned away here too,
  // and clearing both fields makes the rest of the module see an image without packets.
  bool area_fits = offset > 0 && length > 0 && f->image_offset + offset + 2 * length <= file_length;
  if (!area_fits || f->fseek(f->file, f->image_offset + offset, 0) != 0) {
    calv_put32(s, CALV_PACKET_OFFSET, 0);
    calv_put32(s, CALV_PACKET_LENGTH, 0);
    return 0;
  }
  int64_t left = length;
  bool found_overviews = false;
  // A packet head is 8 bytes, or 4 words, so with 3 words or fewer left there cannot be another
  // packet.
  while (left > 3) {
    unsigned char head[8];
    if (f->fread(head, 1, 8, f->file) != 8) break;
    uint16_t kind = plat_get_le16(head), code = plat_get_le16(head + 2);
    int64_t body = plat_get_le32(head + 4);
    s->packet_kind = kind;
    s->packet_code = code;
    s->packet_length = uint32_t(body);
    // Body is an unsigned 32-bit value held in 64 bits, so adding the head cannot overflow. This
    // bound must hold before total is used as an allocation size.
    if (body + 4 > left) break;
    size_t total = size_t(body) * 2 + 8;
    // The first directory found is kept. A second one fails this test and is skipped by the
    // relative seek below, so the first block is not leaked.
    if (calv_overview_packet(kind, code) && !s->ov_dir) {
      s->ov_dir = read_packet(f, head, total);
      // A directory that cannot be read or does not hold its entries costs the image its packets,
      // but the open goes on. A JPEG packet that cannot be loaded fails the open instead.
      if (!s->ov_dir || !overview_directory_fits(s->ov_dir, total)) {
        std::free(s->ov_dir);
        s->ov_dir = nullptr;
        calv_put32(s, CALV_PACKET_OFFSET, 0);
        calv_put32(s, CALV_PACKET_LENGTH, 0);
        return 0;
      }
      s->ov_dir_bytes = total;
      found_overviews = true;
      if (overview_only) break;
    } else if (calv_jpeg_packet(kind, code) && !overview_only && !s->jpeg_params) {
      s->jpeg_params = read_packet(f, head, total);
      if (!s->jpeg_params) {
        calv_put32(s, CALV_PACKET_OFFSET, 0);
        calv_put32(s, CALV_PACKET_LENGTH, 0);
        RQX_FAIL(f, RQX_NO_MEMORY, "jpeg packet");
        return 1;
      }
      s->jpeg_params_bytes = total;
    } else if (f->fseek(f->file, body * 2, 1) != 0) {
      break;
    }
    // Four words of head plus the body, which keeps left in step with the file position: a packet
    // with a 32-word body uses up 36.
    left -= body + 4;
  }
  if (overview_only && !found_overviews) {
    calv_put32(s, CALV_PACKET_OFFSET, 0);
    calv_put32(s, CALV_PACKET_LENGTH, 0);
  }
  return 0;
}

void header_refused(GFILE* f, const char* name, GCALVSPEC* s) {
  char text[512];
  std::snprintf(text, sizeof text,
                "rqx_open_r: Failure in header format of file %s\n            type            0x%04x\n"
                "            data_type_code  %d\n            version         %d\n",
                name ? name : "(standard input)", calv_hu16(s, CALV_TYPE), calv_h16(s, CALV_DATA_TYPE),
                s->header[CALV_VERSION]);
  RQX_FAIL(f, RQX_READ_FAILED, text);
}


}  // namespace

// Allocates a zeroed spec with its header block and attaches it to the handle. f->specs is set
// only when both allocations worked, and the zeroed pointers let RQX_calv_free_specs run at any
// later point.
GCALVSPEC* RQX_calv_new_spec(GFILE* f, const char* what) {
  RQX_block<GCALVSPEC> spec(static_cast<GCALVSPEC*>(std::calloc(1, sizeof(GCALVSPEC))));
  if (spec) spec->header = static_cast<unsigned char*>(std::calloc(1, CALV_HEADER_BLOCK));
  if (!spec || !spec->header) {
    RQX_FAIL(f, RQX_NO_MEMORY, what);
    return nullptr;
  }
  GCALVSPEC* s = spec.release();
  f->specs = s;
  return s;
}

// Resets header and spec to a byte image with a two-block header, in the size the handle has now.
// Width, height and data type are kept both in the header and in the spec, so both are set
// together. The line offsets and record state of an earlier image are dropped.
void RQX_init_calv_header(GFILE* f, GCALVSPEC* s) {
  std::memset(s->header, 0, CALV_HEADER_BLOCK);
  calv_put16(s, CALV_TYPE, CALV_HEADER_TYPE_CODE);
  calv_put16(s, CALV_WORDS_TO_FOLLOW, CALV_TWO_BLOCK_WORDS);
  calv_put16(s, CALV_DATA_TYPE, RQX_DT_BYTE);
  calv_put32(s, CALV_WIDTH, f->width);
  calv_put32(s, CALV_HEIGHT, f->height);
  s->header[CALV_ORIENTATION] = 4;
  s->header[CALV_VERSION] = 3;
  s->data_type = RQX_DT_BYTE;
  s->width = f->width;
  s->height = f->height;
  s->reserve = 0;
  std::free(f->line_offsets);
  f->line_offsets = nullptr;
  s->rec_marker = CALV_RECORD_MARKER;
  s->rec_words = 0;
  s->rec_line = 0;
  s->rec_first = 0;
}

// Points the handle's operations at this module. When not reading, get_interleaved keeps whatever
// it held before.
void calv_install_slots(GFILE* f, bool reading) {
  f->getline = RQX_calv_getline;
  f->get_line = RQX_calv_get_line;
  f->getline16 = RQX_calv_getline16;
  f->get_line16 = RQX_calv_get_line16;
  f->getlinefromtile = RQX_getline_from_tiles;
  f->gettile = RQX_calv_gettile;
  f->gettile16 = RQX_calv_gettile16;
  f->puttile = RQX_calv_puttile;
  f->puttile16 = RQX_calv_puttile16;
  if (reading) f->get_interleaved = RQX_calv_getinlv;
  f->putline = RQX_calv_putline;
  f->put_line = RQX__putline;
  f->putline16 = RQX_calv_putline16;
  f->put_line16 = RQX__putline16;
  f->put_interleaved = RQX_calv_putinlv;
  f->getrleline = RQX_calv_getrleline;
  f->getrlestrip = RQX_calv_getrlestrip;
  f->getrletile = RQX_calv_getrletile;
  f->putrleline = RQX_calv_putrleline;
  f->putrletile = RQX_calv_putrletile;
  f->gethdr = RQX_calv_get_hdr;
  f->sethdr = RQX_calv_set_hdr_data;
  f->getstat = RQX_calv_get_stat;
  f->setstat = RQX_calv_set_stat;
  f->getvlt = RQX_calv_getvlt;
  f->getformat = RQX_calv_get_format;
  f->getpacket = RQX_calv_get_packet_data;
  f->putpacket = RQX_calv_put_packet_data;
  f->copydata = RQX_copy_calv_data;
  f->initstdhdr = RQX_calv_init_stdhdr;
  f->initov = RQX_calv_init_ovpkt;
  f->wrthdr = RQX_calv_write_header;
  f->close = RQX_close_calv;
  f->freespecs = RQX_calv_free_specs;
  f->setactiveov = RQX_set_active_calv_ov;
  f->getnumimages = RQX_calv_find_num_images;
  f->setnumimages = RQX_calv_set_num_images;
  f->setactiveimage = RQX_calv_set_active_image;
  f->seek = RQX_calv_seek;
  f->rewind = RQX_calv_rewind;
  f->randomize = RQX_calv_randomize;
  f->getimageoff = RQX_calv_getimageoffset;
}

// Turns the raw header already in s->header into handle state; the caller must have filled it from
// f->image_offset. It can run again on the same handle for another image, so it first drops what
// the previous header left. Returns 0 on success; on failure the caller still has to free the
// spec.
int calv_load_image_header(GFILE* f, const char* name) {
  GCALVSPEC* s = calv_spec(f);
  // Words to follow is signed: a negative header size would put the data before the header.
  if (!header_accepted(s) || calv_h16(s, CALV_WORDS_TO_FOLLOW) < 0) {
    header_refused(f, name, s);
    return 1;
  }
  // A file that ends inside the header it announces is cut short: its fields past the
  // end would read as zeros (a 0 x 0 image that "opened").
  int64_t file_length = rqx_file_length(f);
  if (file_length < f->image_offset + calv_header_bytes(s)) {
    RQX_FAIL(f, RQX_READ_FAILED, "Calv header ends early");
    return 1;
  }
  // By the writer's rule of 2 * words + 4 bytes, 254 words make a header of 512 bytes, half of the
  // two-block size.
  if (calv_h16(s, CALV_WORDS_TO_FOLLOW) <= 254) one_block_defaults(s);
  // load_packets fills these pointers only while they are null, so leftovers from another image
  // would hide this one's packets.
  std::free(s->ov_dir);
  std::free(s->jpeg_params);
  s->ov_dir = s->jpeg_params = nullptr;
  s->ov_dir_bytes = s->jpeg_params_bytes = 0;
  load_colour_table(f, s);
  f->flags |= RQX_F_NO_BITREV;
  // The last image of a chain has no link, yet the file still holds several images: the
  // flag is only ever set here, so that the earlier images stay selectable.
  f->flags &= ~RQX_F_LINE_RECORDS;
  // Must precede load_packets, which uses the flag to choose the extent for packets out of
  // position.
  if (calv_h32(s, CALV_NEXT_IMAGE) != 0 && calv_h16(s, CALV_WORDS_TO_FOLLOW) >= CALV_TWO_BLOCK_WORDS)
    f->flags |= RQX_F_MULTI_IMAGE;
  if (s->header[CALV_LINE_RECORDS] & 1) f->flags |= RQX_F_LINE_RECORDS;
  if (load_packets(f, s, file_length) != 0) return 1;
  // RQX_calv_jpeg_packet returns null until the standard is set, so this has to come before the
  // JPEG check.
  f->standard = RQX_STD_CALV;
  if (calv_select_full_resolution(f) != 0) return 1;
  // The JPEG types are read only where the board opens.
  if (calv_jpeg_type(f->data_type) && RQX_JPEG_check(f) != 0) return 1;
  return 0;
}

GFILE* RQX_open_calv_r(GFILE* f, const char* name, int, int) {
  GCALVSPEC* s = RQX_calv_new_spec(f, "calv specs");
  if (!s) return nullptr;
  RQX_init_calv_header(f, s);
  f->image_offset = 0;
  // Clears the defaults just set, so that a file shorter than the block leaves zeros and not a
  // plausible header in the unread part.
  std::memset(s->header, 0, CALV_HEADER_BLOCK);
  size_t got = 0;
  if (f->fseek(f->file, 0, 0) == 0) got = f->fread(s->header, 1, CALV_HEADER_BLOCK, f->file);
  // A partial read is accepted here, since a small file may be shorter than the block;
  // calv_load_image_header compares the file length with the announced header size.
  if (got == 0) {
    RQX_FAIL(f, RQX_READ_FAILED, name);
    RQX_calv_free_specs(f);
    return nullptr;
  }
  calv_install_slots(f, true);
  if (calv_load_image_header(f, name) != 0) {
    RQX_calv_free_specs(f);
    return nullptr;
  }
  return f;
}

int RQX_open_calv_w(GFILE* f) {
  GCALVSPEC* s = RQX_calv_new_spec(f, "calv specs");
  if (!s) return 1;
  f->flags |= RQX_F_NO_BITREV;
  f->standard = RQX_STD_CALV;
  RQX_init_calv_header(f, s);
  calv_install_slots(f, false);
  if (f->open_mode == RQX_MODE_WRITE_MODIFY && calv_select_full_resolution(f) != 0) {
    // This frees what the spec holds but not the spec itself, which is why f->specs is freed
    // separately and cleared.
    RQX_calv_free_specs(f);
    std::free(f->specs);
    f->specs = nullptr;
    return 1;
  }
  return 0;
}

// Lays out and writes the header, colour table and packet area, then leaves the file at the first
// byte of image data. w gathers the size in 16-bit words after the first two, so the header takes
// 2 * w + 4 bytes. It may be called again to rewrite a header in place.
int RQX_calv_write_header(GFILE* f) {
  GCALVSPEC* s = calv_spec(f);
  if (!(f->open_mode & RQX_MODES_WRITABLE)) {
    RQX_FAIL(f, RQX_NEED_WRITE, "Calv write header");
    return 1;
  }
  if (s->data_type == RQX_DT_GREY_RLE && !(f->flags & RQX_F_TILED)) f->flags |= RQX_F_LINE_RECORDS;
  if (f->fseek(f->file, f->image_offset, 0) != 0) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "Calv write header");
    return 1;
  }
  // A raw file gets no header bytes; the handle is just positioned and marked as if the header had
  // been written.
  if (f->flags & RQX_F_RAW) {
    f->flags |= RQX_F_HEADER_WRITTEN;
    f->current_line = 0;
    return 0;
  }
  // Taken before the flag is set at the end, because both the tile packet and the tile directory
  // depend on whether this is the first write.
  bool first_write = !(f->flags & RQX_F_HEADER_WRITTEN);
  calv_put16(s, CALV_DATA_TYPE, s->data_type);
  if (f->flags & RQX_F_TILED) {
    if (first_write && RQX_init_calv_tile_pkt(f)) return 1;
    // The header says tiled, while s->data_type keeps the pixel type for the tests further down.
    calv_put16(s, CALV_DATA_TYPE, RQX_DT_TILED);
    s->header[CALV_VERSION] = 3;
  }

  // The colour table: the caller's, or one made from the table the handle holds.
  int32_t vlt_type = calv_h16(s, CALV_VLT_TYPE);
  int32_t entries = calv_h32(s, CALV_VLT_ENTRIES);
  // Declared at function level because vlt may point into it until the table is written.
  std::vector<GVLT> made;
  const GVLT* vlt = f->vlt;
  if ((vlt_type == CALV_VLT_FIXED || vlt_type == CALV_VLT_COUNTED) && !vlt && f->colour_lookup && entries > 0) {
    // The lookup table has 256 slots, so larger counts are cut. Its 8-bit values move to the high
    // byte, as GVLT holds 16-bit colours: 0x80 becomes 0x8000.
    int32_t n = entries > 256 ? 256 : entries;
    for (int32_t i = 0; i < n; ++i) {
      const unsigned char* c = f->colour_lookup + 3 * i;
      made.push_back(GVLT{uint16_t(i), uint16_t(c[0] << 8), uint16_t(c[1] << 8), uint16_t(c[2] << 8)});
    }
    vlt = made.data();
    entries = n;
  }
  // 2 * 510 + 4 = 1024 bytes, the header without a table or packets.
  int64_t w = 510;
  int32_t given = entries;
  if (vlt_type == CALV_VLT_COUNTED && vlt && entries > 0) {
    // Four words per entry, padded to 64 entries: 100 entries take 128 slots, or 512 words, so w
    // is 1022 and the header 2048 bytes.
    w += 4 * int64_t(round_up(entries, 64));
  } else if (vlt_type == CALV_VLT_FIXED) {
    // 2 * 766 + 4 = 1536 bytes: 768 of header and 768 of table.
    w = 766;
    if (!vlt || entries <= 0) given = 0;
    calv_put32(s, CALV_VLT_ENTRIES, 256);
  } else {
    f->vlt = nullptr;
    vlt = nullptr;
    vlt_type = 0;
    given = 0;
    calv_put16(s, CALV_VLT_TYPE, CALV_VLT_NONE);
    calv_put32(s, CALV_VLT_ENTRIES, 0);
  }
  // With no colours to store the header says there is no table, but the local vlt_type stays
  // fixed, so the 768 bytes are still written as zeros and the layout computed above holds.
  if (vlt_type == CALV_VLT_FIXED && given == 0) {
    calv_put16(s, CALV_VLT_TYPE, CALV_VLT_NONE);
    calv_put32(s, CALV_VLT_ENTRIES, 0);
  }
  if (calv_jpeg_type(s->data_type) && !(f->flags & RQX_F_TILED)) {
    if (f->width % 4) {
      RQX_FAIL(f, RQX_BAD_FIELD, "JPEG xsize must be multiple of 8\n");
      return 1;
    }
    if (f->height % 4) {
      RQX_FAIL(f, RQX_BAD_FIELD, "JPEG ysize must be multiple of 8\n");
      return 1;
    }
  }
  int64_t packet_length = calv_h32(s, CALV_PACKET_LENGTH);
  if (packet_length < 0) packet_length = 0;
  if (packet_length > 0) {
    // The packets start right behind the table, at byte 1024 when there is none. Their area is
    // padded to 256 words, so a 36-word JPEG packet raises w from 510 to 766.
    calv_put32(s, CALV_PACKET_OFFSET, int32_t(2 * w + 4));
    s->header[CALV_VERSION] = 3;
    w += round_up(packet_length, 256);
  }
  w += s->reserve;
  s->header[CALV_LINE_RECORDS] = (f->flags & RQX_F_LINE_RECORDS) ? 1 : 0;
  calv_put32(s, CALV_WIDTH, f->width);
  calv_put32(s, CALV_HEIGHT, f->height);
  // Image data already follows the old header, so a rewrite may not grow. A smaller one keeps the
  // old size, or the data would no longer start where the header says.
  if ((f->open_mode & RQX_MODE_MODIFY) && (f->flags & RQX_F_HEADER_WRITTEN)) {
    int64_t old = calv_h16(s, CALV_WORDS_TO_FOLLOW);
    if (w > old) {
      RQX_FAIL(f, RQX_HEADER_FULL, "Calv write header");
      return 1;
    }
    w = old;
  }
  // Words to follow is a signed 16-bit field.
  if (w > 32767) {
    RQX_FAIL(f, RQX_HEADER_FULL, "Calv write header");
    return 1;
  }
  calv_put16(s, CALV_WORDS_TO_FOLLOW, int32_t(w));

  // In the fixed form the table takes bytes 768 to 1535, so only the first 768 header bytes go
  // out.
  bool ok = write_bytes(f, s->header, vlt_type == CALV_VLT_FIXED ? 768 : CALV_HEADER_BLOCK);
  if (ok && vlt_type == CALV_VLT_COUNTED && vlt) {
    std::vector<unsigned char> table(size_t(round_up(entries, 64)) * 8, 0);
    for (int32_t i = 0; i < entries; ++i) {
      unsigned char* e = table.data() + size_t(i) * 8;
      plat_put_le16(e, vlt[i].index);
      plat_put_le16(e + 2, vlt[i].red);
      plat_put_le16(e + 4, vlt[i].green);
      plat_put_le16(e + 6, vlt[i].blue);
    }
    ok = write_bytes(f, table.data(), table.size());
  } else if (ok && vlt_type == CALV_VLT_FIXED) {
    unsigned char table[768] = {};
    for (int32_t i = 0; vlt && i < given; ++i) {
      // The fixed table is placed by index and not by order, so an index over 255 has no slot and
      // is left out.
      if (vlt[i].index > 255) continue;
      unsigned char* c = table + 3 * vlt[i].index;
      c[0] = uint8_t(vlt[i].red >> 8);
      c[1] = uint8_t(vlt[i].green >> 8);
      c[2] = uint8_t(vlt[i].blue >> 8);
    }
    ok = write_bytes(f, table, sizeof table);
  }
  if (ok && packet_length > 0) {
    // Counts down the words of the area. What remains after the directory and the JPEG packet is
    // the share of app_packets: a length of 100 with a 36-word JPEG packet leaves 64 words, or 128
    // bytes, then 156 words of padding.
    int64_t left = packet_length;
    ok = f->fseek(f->file, f->image_offset + calv_h32(s, CALV_PACKET_OFFSET), 0) == 0;
    if (ok && s->ov_dir) {
      ok = write_bytes(f, s->ov_dir, s->ov_dir_bytes);
      left -= int64_t(s->ov_dir_bytes / 2);
    }
    if (s->jpeg_params) {
      if (ok && calv_jpeg_type(s->data_type)) ok = write_bytes(f, s->jpeg_params, s->jpeg_params_bytes);
      left -= int64_t(s->jpeg_params_bytes / 2);
    }
    if (ok && s->app_packets && left > 0) {
      ok = write_bytes(f, s->app_packets, size_t(left) * 2) &&
           write_zeros(f, size_t(round_up(packet_length, 256) - packet_length) * 2);
    }
    // The application packets are needed for one write. The pointer is dropped even when the
    // caller owns the memory, so a later rewrite does not touch them and leaves their bytes in the
    // file.
    if (f->flags & RQX_F_OWNED_PACKETS) std::free(s->app_packets);
    f->flags &= ~RQX_F_OWNED_PACKETS;
    s->app_packets = nullptr;
  }
  // Moves to the end of the whole header area, past any padding or reserve that was not written.
  // The tile directory, if there is one, is written from here.
  if (ok) ok = f->fseek(f->file, f->image_offset + 2 * w + 4, 0) == 0;
  if (ok && (f->flags & RQX_F_TILED)) ok = calv_write_tile_directory(f, first_write) == 0;
  if (!ok) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "Calv write header");
    return 1;
  }
  f->flags |= RQX_F_HEADER_WRITTEN;
  f->flags &= ~RQX_F_PACKETS_DIRTY;
  f->current_line = 0;
  return 0;
}

// Writes changed directories back in place. The overview directory goes to the offset the header
// was written with, and the file position is restored afterwards so that line writing can go on.
// Failures are reported through RQX_FAIL, as there is no return value.
void RQX_flush_header_calv(GFILE* f) {
  GCALVSPEC* s = calv_spec(f);
  if (!s) return;
  calv_flush_tile_directory(f);
  if (!s->ov_dir || !(f->flags & RQX_F_PACKETS_DIRTY) || !(f->flags & RQX_F_HEADER_WRITTEN)) return;
  int64_t here = f->ftell(f->file);
  if (f->fseek(f->file, f->image_offset + calv_h32(s, CALV_PACKET_OFFSET), 0) != 0 ||
      !write_bytes(f, s->ov_dir, s->ov_dir_bytes))
    RQX_FAIL(f, RQX_WRITE_FAILED, "Calv flush header");
  f->fseek(f->file, here, 0);
}

void RQX_close_calv(GFILE* f) {
  GCALVSPEC* s = calv_spec(f);
  if (!s) return;
  if (f->open_mode & RQX_MODES_WRITABLE) {
    // A new image closed before its last line gets blank rows after the lines it got (only
    // the last image of a file takes lines).
    if (calv_h32(s, CALV_NEXT_IMAGE) == 0) RQX_complete_new_file(f);
    // Comes after the missing rows are filled in and before the spec is freed, since it needs the
    // directories in their final state.
    RQX_flush_header_calv(f);
    if (f->flags & RQX_F_OWNED_PACKETS) std::free(s->app_packets);
    f->flags &= ~RQX_F_OWNED_PACKETS;
    s->app_packets = nullptr;
  }
  RQX_calv_free_specs(f);
}

// Frees everything the spec holds, and the handle's line offsets, but leaves the GCALVSPEC block
// with the handle. Pointers and sizes are cleared, so a second call does no harm, but s->header is
// null afterwards and its fields can no longer be read.
void RQX_calv_free_specs(GFILE* f) {
  GCALVSPEC* s = calv_spec(f);
  if (!s) return;
  if (f->flags & RQX_F_OWNED_PACKETS) std::free(s->app_packets);
  f->flags &= ~RQX_F_OWNED_PACKETS;
  s->app_packets = nullptr;
  std::free(s->ov_dir);
  std::free(s->jpeg_params);
  std::free(s->encode_buffer);
  std::free(s->header);
  s->ov_dir = s->jpeg_params = s->encode_buffer = s->header = nullptr;
  s->ov_dir_bytes = s->jpeg_params_bytes = s->encode_capacity = 0;
  std::free(f->line_offsets);
  f->line_offsets = nullptr;
  calv_free_held_tiling(f);
}

// The reader is registered under a probe value and the writer under the standard code. The two
// open functions report differently: the reader returns the handle or null, the writer 0 or 1.
void RQX_register_calv() {
  RQX_register_reader(RQX_PROBE_CALV, RQX_READER{nullptr, RQX_open_calv_r});
  RQX_register_writer(RQX_STD_CALV, RQX_open_calv_w);
}
