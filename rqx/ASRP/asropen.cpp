// Opening ASRP map images for reading: the layout and tile index map from the product's
// general information file, the colour table from its quality file, and the place of the
// pixel data from the image file's own record. Legend names are recognised but there is
// no legend image to serve; such an open ends with the product-kind status.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "rqx/ASRP/asrp.h"

namespace {

// Gives back false so that a reader can set the status and leave in a single return statement.
bool fail(GFILE* f, int32_t status, const char* where) {
  RQX_FAIL(f, status, where);
  return false;
}

// Compares digit characters, not numbers: '4', '4', '3' stands for directory entries of 3 + 4 + 4
// = 11 bytes.
bool entry_map_is(const std::vector<unsigned char>& r, char length, char position, char tag) {
  return r[ISO_LENGTH_SIZE_AT] == length && r[ISO_POSITION_SIZE_AT] == position && r[ISO_TAG_SIZE_AT] == tag;
}

bool leader_id_is(const std::vector<unsigned char>& r, const char* id) {
  return std::memcmp(r.data() + ISO_LEADER_ID_AT, id, ISO_LEADER_ID_SIZE) == 0;
}

bool is_data_record(const std::vector<unsigned char>& r) { return r[ISO_LEADER_KIND_AT] == 'D'; }

// A base that cannot be read comes back as 0, not as an error.
int64_t base_of(const std::vector<unsigned char>& r) {
  int64_t base = 0;
  return cd_field_number(r, int64_t(ISO_BASE_AT), int(ISO_NUMBER_DIGITS), &base) ? base : 0;
}

// The general information file: product kind, layout and tile index map.
bool read_general(GFILE* f, const std::string& gen, ASRP_INFO* info, std::vector<int64_t>* map) {
  CdStream in(f, gen, "rb");
  if (!in) return fail(f, RQX_READ_FAILED, gen.c_str());
  std::vector<unsigned char> ddr, record;
  // The description record has to be read first: its leader gives the product kind, and the data
  // record with the layout follows it.
  if (!cd_read_record(f, in.get(), &ddr) || !leader_id_is(ddr, ISO_DDR_ID))
    return fail(f, RQX_READ_FAILED, "ASRP general information");
  info->product_kind = asrp_parse_leader(ddr.data());
  if (!info->product_kind) return fail(f, RQX_READ_FAILED, "ASRP general information kind");
  if (!cd_read_record(f, in.get(), &record) || !leader_id_is(record, ISO_DR_ID))
    return fail(f, RQX_READ_FAILED, "ASRP general information record");
  // The parser has no GFILE to report through, so its failure gets a status here, unless one is
  // already set.
  if (!asrp_read_gen_record(record, info, map)) {
    if (!f->status) RQX_FAIL(f, RQX_READ_FAILED, "ASRP general information record");
    return false;
  }
  return true;
}

// The source graphics file of a legend name: its description record must not be of an
// image kind; the data records after the first are searched for the legend.
bool read_source(GFILE* f, const std::string& sou, const char* name, bool lower) {
  CdStream in(f, sou, "rb");
  if (!in) return fail(f, RQX_READ_FAILED, sou.c_str());
  std::vector<unsigned char> ddr, record;
  if (!cd_read_record(f, in.get(), &ddr) || !leader_id_is(ddr, ISO_DDR_ID) || asrp_parse_leader(ddr.data()) != 0)
    return fail(f, RQX_READ_FAILED, "ASRP source graphics");
  // This first data record is read only to step over it; the loop below reuses the buffer and
  // collects the ones after it.
  if (!cd_read_record(f, in.get(), &record)) return fail(f, RQX_READ_FAILED, "ASRP source graphics");
  std::vector<std::vector<unsigned char>> rest;
  while (cd_read_record(f, in.get(), &record)) rest.push_back(record);
  if (rest.empty()) return fail(f, RQX_READ_FAILED, "ASRP source graphics empty");
  return asrp_find_source_record(rest, name, lower) ? true : fail(f, RQX_READ_FAILED, "ASRP legend not found");
}

// The quality file: the colour table.
bool read_quality(GFILE* f, const std::string& qal, ASRP_INFO* info) {
  CdStream in(f, qal, "rb");
  if (!in) return fail(f, RQX_READ_FAILED, qal.c_str());
  std::vector<unsigned char> ddr, record;
  if (!cd_read_record(f, in.get(), &ddr) || !leader_id_is(ddr, ISO_DDR_ID) || !cd_read_record(f, in.get(), &record) ||
      !leader_id_is(record, ISO_DR_ID))
    return fail(f, RQX_READ_FAILED, "ASRP quality");
  // do_quality writes straight into this table, so it must exist before the call. Zeroed memory
  // leaves colour codes the record does not list black. A table from an earlier open is freed
  // first.
  std::free(f->colour_lookup);
  f->colour_lookup = static_cast<unsigned char*>(std::calloc(ASRP_COLOURS, 3));
  if (!f->colour_lookup) return fail(f, RQX_NO_MEMORY, "ASRP colour table");
  return do_quality(f, record, info) ? true : fail(f, RQX_READ_FAILED, "ASRP quality record");
}

// The file offset of the first pixel byte: the image record's field area base plus the
// position of its pixel field, found in the record's directory.
bool pixel_data_start(GFILE* f, void* image, int64_t* start) {
  std::vector<unsigned char> ddr, head(ISO_LEADER_SIZE);
  if (!cd_read_record(f, image, &ddr)) return false;
  // The description record starts the file, so its size is also the file offset at which the image
  // record begins.
  int64_t at = int64_t(ddr.size());
  if (f->fread(head.data(), 1, head.size(), image) != head.size()) return false;
  int64_t base = 0;
  // The base must lie beyond the leader, or the unsigned subtraction below would give zero or wrap
  // to a huge size. Only the leader and directory are loaded, never the pixels.
  if (!cd_field_number(head, int64_t(ISO_BASE_AT), int(ISO_NUMBER_DIGITS), &base) || base <= int64_t(ISO_LEADER_SIZE))
    return false;
  head.resize(size_t(base));
  size_t rest = size_t(base) - ISO_LEADER_SIZE;
  if (f->fread(head.data() + ISO_LEADER_SIZE, 1, rest, image) != rest) return false;
  // The widths are digit characters. Keeping each within 1 to 9 makes the entry size positive, so
  // the directory walk moves forward.
  int length_size = head[ISO_LENGTH_SIZE_AT] - '0', position_size = head[ISO_POSITION_SIZE_AT] - '0';
  int tag_size = head[ISO_TAG_SIZE_AT] - '0';
  if (length_size < 1 || length_size > 9 || position_size < 1 || position_size > 9 || tag_size < 1 || tag_size > 9)
    return false;
  int64_t entry = length_size + position_size + tag_size;
  // An entry holds tag, length and position in that order. With widths 3, 4 and 4 it takes 11
  // bytes, and the position digits start 7 bytes in. The walk stops at the field terminator or
  // when no whole entry fits before the base.
  for (int64_t e = int64_t(ISO_LEADER_SIZE); e + entry <= base && head[size_t(e)] != ISO_FIELD_TERMINATOR; e += entry) {
    if (tag_size != 3 || std::memcmp(head.data() + e, ASRP_PIXEL_TAG, 3) != 0) continue;
    int64_t position = 0;
    // The position counts from the field area: a record at offset 500 with base 200 and position
    // 30 puts the first pixel byte at 730.
    if (!cd_field_number(head, e + tag_size + length_size, position_size, &position)) return false;
    *start = at + base + position;
    return true;
  }
  return false;
}

}  // namespace

// Gathers everything in local variables and attaches a record to f->specs only at the very end, so
// a failed open leaves no half-built record there. The colour table is the exception: read_quality
// stores it in the GFILE directly. Returns 0 on success, 1 on failure.
int RQX_asrp_open(const char* name, GFILE* f) {
  f->status = 0;
  bool lower = false, legend = false;
  if (!name) {
    RQX_FAIL(f, RQX_READ_FAILED, "ASRP without a name");
    return 1;
  }
  // Besides choosing between image and legend, this finds the letter case of the extension, which
  // is then used to build the companion file names.
  if (cd_find_extension(name, ".IMG", &lower)) {
    legend = false;
  } else if (cd_find_extension(name, ".L", &lower)) {
    legend = true;
  } else {
    RQX_FAIL(f, RQX_READ_FAILED, name);
    return 1;
  }
  ASRP_INFO info{};
  std::vector<int64_t> map;
  std::string gen, sou, qal;
  // The last six characters are exchanged, number included: ABCD02.IMG leads to ABCD01.GEN and
  // ABCD01.QAL.
  if (!cd_replace_tail(name, 6, cd_case(legend ? "01.SOU" : "01.GEN", lower).c_str(), legend ? &sou : &gen) ||
      !cd_replace_tail(name, 6, cd_case("01.QAL", lower).c_str(), &qal)) {
    RQX_FAIL(f, RQX_READ_FAILED, name);
    return 1;
  }
  // A legend name fills neither the layout nor the map, so product_kind stays 0 and RQX_open_asrp
  // later turns the open down on that.
  if (legend ? !read_source(f, sou, name, lower) : !read_general(f, gen, &info, &map)) return 1;
  if (!read_quality(f, qal, &info)) return 1;

  CdStream image(f, name, "rb");
  if (!image || !pixel_data_start(f, image.get(), &info.data_start)) {
    RQX_FAIL(f, RQX_READ_FAILED, name);
    return 1;
  }
  // Both blocks come from the C allocator because RQX_asrp_close releases them with std::free.
  // Asking for at least one entry avoids malloc(0), which may return null and would be taken for
  // lack of memory.
  RQX_block<ASRP_INFO> record(static_cast<ASRP_INFO*>(std::calloc(1, sizeof(ASRP_INFO))));
  RQX_block<int64_t> entries(static_cast<int64_t*>(std::malloc(std::max<size_t>(map.size(), 1) * sizeof(int64_t))));
  if (!record || !entries) {
    RQX_FAIL(f, RQX_NO_MEMORY, "ASRP record");
    return 1;
  }
  if (!map.empty()) std::memcpy(entries.get(), map.data(), map.size() * sizeof(int64_t));
  *record = info;
  // Ownership passes on only now that nothing further can fail; from here RQX_asrp_close frees the
  // map and the record and closes the stream.
  record->map = entries.release();
  record->current_tile = 0;
  record->data_type = RQX_DT_BYTE;
  record->stream = image.release();
  f->specs = record.release();
  return 0;
}

// Returns f ready for reading, or null with a status. Once RQX_asrp_open has succeeded, a later
// failure must go through RQX_asrp_close, since the record, map and stream then belong to f.
GFILE* RQX_open_asrp(GFILE* f, const char* name) {
  if (RQX_asrp_open(name, f)) return nullptr;
  int32_t kind = 0, width = 0, height = 0, tile_width = 0;
  RQX_asrp_inquire(f, 1, &kind);
  RQX_asrp_inquire(f, 2, &width);
  RQX_asrp_inquire(f, 3, &height);
  RQX_asrp_inquire(f, 4, &tile_width);
  const ASRP_INFO* info = static_cast<const ASRP_INFO*>(f->specs);
  int32_t status = 0;
  // Kind 0 is where a legend open ends. The other tests refuse empty layouts and tile rows above
  // 2^26 = 67108864 pixels: 25600 pixels across with tiles 128 high need 3276800 and pass. The
  // product is taken in 64 bits because three-digit counts and sizes can reach 999 * 999 * 999 =
  // 997002999, and a wider field would go further.
  if (kind == 0) status = RQX_NOT_STANDARD2;
  else if (tile_width == 0 || info->tile_height == 0 || width == 0 || height == 0) status = RQX_NOT_STANDARD;
  else if (int64_t(width) * info->tile_height > ASRP_MAX_ROW_PIXELS) status = RQX_NOT_STANDARD;
  if (status) {
    RQX_asrp_close(f);
    RQX_FAIL(f, status, "ASRP open");
    return nullptr;
  }
  f->width = width;
  f->height = height;
  f->flags &= ~RQX_F_TILED;
  if (RQX_init_tile_struct(f, uint32_t(tile_width), uint32_t(info->tile_height))) {
    RQX_asrp_close(f);
    // Keeps a status already set by the tile setup and supplies the memory status only when there
    // is none.
    if (!f->status) f->status = RQX_NO_MEMORY;
    return nullptr;
  }
  f->bands = 1;
  f->bits = 8;
  f->open_mode = RQX_MODE_READ;
  f->current_line = 0;
  f->comp_kind = 1;
  f->comp_option = 0;
  f->flags = RQX_F_TILED;
  f->active_image = -1;
  f->active_ov = -1;
  f->vlt_bits = 8;
  f->standard = kind == 1 ? RQX_STD_ASRP : RQX_STD_USRP;
  // Compressed tiles are found at their map value plus this offset.
  f->image_offset = info->data_start - 1;
  f->data_type = RQX_DT_BYTE;

  // The handlers are installed after the last step that can fail, so a refused open does not
  // replace those already in f.
  f->close = RQX_asrp_close;
  f->seek = RQX_asrp_seek;
  f->rewind = RQX_asrp_rewind;
  f->getline = RQX_all_getline;
  f->getlinefromtile = RQX_getline_from_tiles;
  f->gettile = RQX_asrp_get_tile;
  f->gethdr = RQX_asrp_gethdrdata;
  f->getstat = RQX_asrp_getstat;
  f->getformat = RQX_asrp_get_format;
  f->getvlt = RQX_asrp_get_vlt;
  RQX_seek_to_data0(f);
  return f;
}

// ---- Records ----------------------------------------------------------------------------------

bool asrp_read_gen_record(const std::vector<unsigned char>& r, ASRP_INFO* info, std::vector<int64_t>* map) {
  const unsigned char* p = r.data();
  int64_t n = int64_t(r.size());
  if (!is_data_record(r)) return false;
  // The leader's widths also select the record layout: 5, 4, 3 has other field sizes ahead of the
  // parameters than 4, 3, 3 and 2, 3, 3, which share one.
  bool layout_a = entry_map_is(r, '5', '4', '3');
  if (!layout_a && !entry_map_is(r, '4', '3', '3') && !entry_map_is(r, '2', '3', '3')) return false;
  auto scan = [&](int64_t at) { return asrp_next_unit(p, at, n); };
  // Past the record-identifier field, the product type and the name to the block of
  // geographic values, then past it and the free text to the data set parameters.
  int64_t at = scan(base_of(r));
  // Each scan result is tested before an offset is added, because a negative result plus an offset
  // could pass for a valid position.
  if (at < 0 || (at = scan(at + 4)) < 0) return false;
  if ((at = scan(at + (layout_a ? 8 : 6))) < 0) return false;
  // The two steps add up to 74 characters in either layout, 3 + 71 or 19 + 55; only the split
  // differs.
  at += layout_a ? 3 : 19;
  at += layout_a ? 71 : 55;
  int64_t q = scan(at + 20);
  if (q < 0) return false;
  int64_t down = 0, across = 0, width = 0, height = 0;
  // Four three-digit numbers in a row: 012010128128 means 12 tiles down, 10 across, each 128 by
  // 128. The test on q + 53 covers the furthest character indexed below, so it must stay ahead of
  // those reads.
  if (!cd_field_number(r, q + 24, 3, &down) || !cd_field_number(r, q + 27, 3, &across) ||
      !cd_field_number(r, q + 30, 3, &width) || !cd_field_number(r, q + 33, 3, &height) || q + 53 >= n)
    return false;
  unsigned char compression = p[q + 39], bits = p[q + 40], flag = p[q + 53];
  // Only these characters are accepted, so subtracting '0' yields one of the ASRP compression
  // codes. Nothing is written to info until both checks have passed.
  if (compression != '0' && compression != '4' && compression != '8') return false;
  if (bits != '0' && bits != '8') return false;
  info->tiles_down = int32_t(down);
  info->tiles_across = int32_t(across);
  info->tile_width = int32_t(width);
  info->tile_height = int32_t(height);
  info->compression = compression - '0';
  info->bits = bits - '0';
  // Three-digit counts keep this to 999 * 999 = 998001 tiles, which bounds the map's memory.
  int64_t tiles = down * across;
  // The map entries follow the band identification field; without them the tiles are
  // stored in order.
  int64_t t = -1;
  if (flag == 'Y') {
    t = scan(q + 54);
    if (t < 0 || (t = scan(t + 15)) < 0) return false;
  }
  map->assign(size_t(tiles), 0);
  // Values count from 1 because 0 or less marks a blank tile: without a stored map, tile 0 gets 1
  // and tile 11 gets 12. With one, entry i starts 11 * i characters after t, so entry 2 is at t +
  // 22; a single unreadable entry rejects the whole record.
  for (int64_t i = 0; i < tiles; ++i) {
    if (flag != 'Y') {
      (*map)[size_t(i)] = i + 1;
    } else if (!cd_field_number(r, t + i * ASRP_MAP_ENTRY, ASRP_MAP_ENTRY, &(*map)[size_t(i)])) {
      return false;
    }
  }
  return true;
}

// Needs f->colour_lookup to hold ASRP_COLOURS entries of three bytes already. A record of the
// right shape with no readable colour entry still succeeds, with a count of 0.
bool do_quality(GFILE* f, const std::vector<unsigned char>& r, ASRP_INFO* info) {
  const unsigned char* p = r.data();
  int64_t n = int64_t(r.size());
  if (!is_data_record(r) || !(entry_map_is(r, '4', '4', '3') || entry_map_is(r, '3', '3', '3'))) return false;
  auto scan = [&](int64_t at) { return asrp_next_unit(p, at, n); };
  int64_t at = base_of(r);
  // Five units come before the colour entries; a record that runs out sooner is rejected.
  for (int i = 0; i < 5; ++i)
    if ((at = scan(at)) < 0) return false;
  int64_t last = -1;
  // The end of the table is found by failing to parse: the first text that is no complete entry
  // stops the loop, and the colours read so far stay.
  while (at >= 0 && at < n) {
    // Each entry: the colour code, its descriptive units, then red, green and blue.
    int64_t index = 0, red = 0, green = 0, blue = 0;
    if ((at = scan(at)) < 0 || !cd_field_number(r, at, 3, &index)) break;
    if ((at = scan(at + 3)) < 0 || !cd_field_number(r, at, 3, &red) || !cd_field_number(r, at + 3, 3, &green) ||
        !cd_field_number(r, at + 6, 3, &blue))
      break;
    // A three-digit code can go up to 999, so larger ones must not reach the 256-entry table.
    if (index < ASRP_COLOURS) {
      unsigned char* entry = f->colour_lookup + 3 * index;
      entry[0] = static_cast<unsigned char>(red);
      entry[1] = static_cast<unsigned char>(green);
      entry[2] = static_cast<unsigned char>(blue);
    }
    last = index;
    // Steps over red, green and blue, three digits each, so the next scan starts behind this
    // entry.
    at += 9;
  }
  // The count follows from the last code read, not from the number of entries: codes 0, 1 and 5
  // give 6, with 2 to 4 left black. A last code of 300 is held to 256.
  info->colours = last < 0 ? 0 : int32_t(std::min<int64_t>(last + 1, ASRP_COLOURS));
  return true;
}

// The first record of another shape ends the search with false, even if a later one would match.
bool asrp_find_source_record(const std::vector<std::vector<unsigned char>>& records, const char* name, bool lower) {
  for (const auto& r : records) {
    if (!leader_id_is(r, ISO_DR_ID) || !is_data_record(r) || !entry_map_is(r, '4', '4', '3')) return false;
    // A legend's parameters field holds its file name 41 characters in, as the general
    // information record's does.
    const int64_t n = int64_t(r.size());
    for (int64_t unit = asrp_next_unit(r.data(), base_of(r), n); unit >= 0; unit = asrp_next_unit(r.data(), unit, n)) {
      // The name needs 41 + 12 = 53 characters from the unit's start. Later units have even less
      // room, so the search moves on to the next record.
      if (unit + 41 + 12 > n) break;
      std::string legend(reinterpret_cast<const char*>(r.data() + unit + 41), 12);
      // The stored name is brought to the letter case of the opened name before it is looked for
      // there.
      if (cd_find_name(cd_case(legend.c_str(), lower), name) >= 0) return true;
    }
  }
  return false;
}
