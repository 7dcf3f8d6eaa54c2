// Opening ADRG (colour) and ADRI (grey) map images for reading: the image files, the
// overview image, legend images and colour patches of a product. The tile layout and the
// tile index map come from the product's general information or source graphics file;
// the module's record holds them and the image file's own stream. Also the registration
// of the ISO 8211 probe row, which hands ASRP images to the ASRP module.
#include <cstdlib>
#include <cstring>

#include "rqx/ADRG/adrg.h"

namespace {

enum class AdrgPath { OVERVIEW, IMAGE, COLOUR_PATCH, LEGEND };

// Where the layout values sit in the field area of the record that describes the image.
struct LayoutPlace {
  int64_t counts;
  int64_t flag;
  int64_t map;
};

// What cdras_open builds before it hangs it on the file.
struct Layout {
  int32_t data_type = RQX_DT_RGB_BYTERUNS;
  int32_t tiles_down = 0;
  int32_t tiles_across = 0;
  std::vector<int32_t> map;
};

bool fail(GFILE* f, int32_t status, const char* where) {
  RQX_FAIL(f, status, where);
  return false;
}

// The product kind of the general information file as a data type.
bool product_type(GFILE* f, const std::string& gen, Layout* layout) {
  switch (ISO8211_data_type(f, gen)) {
    case ISO_ADRG: layout->data_type = RQX_DT_RGB_BYTERUNS; return true;
    case ISO_ADRI: layout->data_type = RQX_DT_BYTE; return true;
    default: return fail(f, RQX_NOT_STANDARD, "ADRG product kind");
  }
}

// Three decimal digits, blanks before them allowed; at least one digit.
bool three_digits(const unsigned char* p, int32_t* value) {
  int i = 0, v = 0;
  while (i < 3 && p[i] == ' ') ++i;
  if (i == 3) return false;
  for (; i < 3; ++i) {
    if (p[i] < '0' || p[i] > '9') return false;
    v = v * 10 + (p[i] - '0');
  }
  *value = v;
  return true;
}

// Tile counts, tile index flag and map of the record whose field area begins at `area`.
bool read_layout(GFILE* f, void* stream, int64_t area, const LayoutPlace& at, Layout* layout) {
  unsigned char counts[6];
  if (f->fseek(stream, area + at.counts, 0) != 0 || f->fread(counts, 1, 6, stream) != 6 ||
      !three_digits(counts, &layout->tiles_down) || !three_digits(counts + 3, &layout->tiles_across))
    return fail(f, RQX_READ_FAILED, "ADRG tile counts");
  if (layout->tiles_down == 0 || layout->tiles_across == 0) return fail(f, RQX_NOT_STANDARD, "ADRG without tiles");
  if (f->fseek(stream, area + at.flag, 0) != 0) return fail(f, RQX_READ_FAILED, "ADRG tile index flag");
  int flag = f->fgetc(stream);
  if (flag < 0) return fail(f, RQX_READ_FAILED, "ADRG tile index flag");
  size_t tiles = size_t(layout->tiles_down) * size_t(layout->tiles_across);
  try {
    layout->map.assign(tiles, 0);
  } catch (const std::bad_alloc&) {
    return fail(f, RQX_NO_MEMORY, "ADRG tile index map");
  }
  if (flag == 'Y') {
    if (f->fseek(stream, area + at.map, 0) != 0) return fail(f, RQX_READ_FAILED, "ADRG tile index map");
    for (int32_t& entry : layout->map) {
      int64_t value = 0;
      if (!cd_read_number(f, stream, &value)) return false;
      entry = int32_t(value);
    }
  } else if (flag == 'N') {
    for (size_t i = 0; i < tiles; ++i) layout->map[i] = int32_t(i + 1);
  }
  // Any other flag leaves every tile blank.
  return true;
}

// The record of the companion whose 8-character name at `name_at` is found in the opened
// name, starting with the record `skip` records into the file; its layout is read at
// `place`. Every record of the file is tried in turn.
bool find_record(GFILE* f, const std::string& companion, const char* name, int skip, int64_t name_at,
                 const LayoutPlace& place, bool lower, Layout* layout) {
  CdStream in(f, companion, "rb");
  if (!in) return fail(f, RQX_READ_FAILED, companion.c_str());
  int64_t leader[2] = {}, start = 0;
  if (!skiprec(f, in.get(), skip, leader, &start)) return false;
  for (;;) {
    int64_t area = start + leader[1];
    char found[ADRG_RECORD_NAME];
    if (f->fseek(in.get(), area + name_at, 0) != 0 || f->fread(found, 1, sizeof found, in.get()) != sizeof found)
      return fail(f, RQX_READ_FAILED, "ADRG image not found");
    std::string wanted = cd_case(std::string(found, sizeof found).c_str(), lower);
    if (wanted.size() == sizeof found && cd_find_name(wanted, name) >= 0) break;
    if (f->fseek(in.get(), start + leader[0], 0) != 0) return fail(f, RQX_READ_FAILED, "ADRG image not found");
    if (!skiprec(f, in.get(), 0, leader, &start)) return false;
  }
  return read_layout(f, in.get(), start + leader[1], place, layout);
}

bool overview_layout(GFILE* f, const char* name, bool lower, Layout* layout) {
  std::string gen;
  if (!cd_replace_tail(name, 3, cd_case("GEN", lower).c_str(), &gen)) return fail(f, RQX_READ_FAILED, name);
  if (!product_type(f, gen, layout)) return false;
  CdStream in(f, gen, "rb");
  if (!in) return fail(f, RQX_READ_FAILED, gen.c_str());
  int64_t leader[2] = {}, start = 0;
  if (!skiprec(f, in.get(), 2, leader, &start)) return false;
  int64_t map = layout->data_type == RQX_DT_BYTE ? ADRI_OVR_MAP : ADRG_OVR_MAP;
  return read_layout(f, in.get(), start + leader[1], {ADRG_OVR_COUNTS, ADRG_OVR_FLAG, map}, layout);
}

bool image_layout(GFILE* f, const char* name, bool lower, Layout* layout) {
  std::string gen;
  if (!cd_replace_tail(name, 6, cd_case("01.GEN", lower).c_str(), &gen)) return fail(f, RQX_READ_FAILED, name);
  if (!product_type(f, gen, layout)) return false;
  int64_t map = layout->data_type == RQX_DT_BYTE ? ADRI_IMG_MAP : ADRG_IMG_MAP;
  return find_record(f, gen, name, 3, ADRG_IMG_NAME, {ADRG_IMG_COUNTS, ADRG_IMG_FLAG, map}, lower, layout);
}

bool legend_layout(GFILE* f, const char* name, bool lower, Layout* layout) {
  // ABCDEF01.L02 is described by ABCDEF02.SOU.
  size_t size = std::strlen(name);
  if (size < 6) return fail(f, RQX_READ_FAILED, name);
  std::string sou(name);
  sou[size - 6] = name[size - 2];
  sou[size - 5] = name[size - 1];
  sou.replace(size - 4, 4, cd_case(".SOU", lower));
  layout->data_type = RQX_DT_RGB_BYTERUNS;
  return find_record(f, sou, name, 2, ADRG_LEG_NAME, {ADRG_LEG_COUNTS, ADRG_LEG_FLAG, ADRG_LEG_MAP}, lower, layout);
}

void colour_patch_layout(Layout* layout) {
  layout->data_type = RQX_DT_RGB_BYTERUNS;
  layout->tiles_down = layout->tiles_across = ADRG_CPH_TILES;
  layout->map.resize(size_t(ADRG_CPH_TILES * ADRG_CPH_TILES));
  for (size_t i = 0; i < layout->map.size(); ++i) layout->map[i] = int32_t(i + 1);
}

}  // namespace

int cdras_open(const char* name, GFILE* f) {
  f->status = 0;
  if (!name) {
    RQX_FAIL(f, RQX_READ_FAILED, "ADRG without a name");
    return 1;
  }
  bool lower = false;
  AdrgPath path;
  if (cd_find_extension(name, ".OVR", &lower)) path = AdrgPath::OVERVIEW;
  else if (cd_find_extension(name, ".IMG", &lower)) path = AdrgPath::IMAGE;
  else if (cd_find_extension(name, ".CPH", &lower)) path = AdrgPath::COLOUR_PATCH;
  else if (cd_find_extension(name, ".L", &lower)) path = AdrgPath::LEGEND;
  else {
    RQX_FAIL(f, RQX_READ_FAILED, name);
    return 1;
  }

  Layout layout;
  bool ok = true;
  switch (path) {
    case AdrgPath::OVERVIEW: ok = overview_layout(f, name, lower, &layout); break;
    case AdrgPath::IMAGE: ok = image_layout(f, name, lower, &layout); break;
    case AdrgPath::COLOUR_PATCH: colour_patch_layout(&layout); break;
    case AdrgPath::LEGEND: ok = legend_layout(f, name, lower, &layout); break;
  }
  if (!ok) {
    if (!f->status) RQX_FAIL(f, RQX_READ_FAILED, name);
    return 1;
  }

  RQX_block<ADRE_INFO> info(static_cast<ADRE_INFO*>(std::calloc(1, sizeof(ADRE_INFO))));
  RQX_block<int32_t> map(static_cast<int32_t*>(std::malloc(layout.map.size() * sizeof(int32_t))));
  if (!info || !map) {
    RQX_FAIL(f, RQX_NO_MEMORY, "ADRG record");
    return 1;
  }
  std::memcpy(map.get(), layout.map.data(), layout.map.size() * sizeof(int32_t));
  CdStream image(f, name, "rb");
  int64_t start = layout.data_type == RQX_DT_BYTE ? ADRI_DATA_START : ADRG_DATA_START;
  if (!image || f->fseek(image.get(), start, 0) != 0) {
    RQX_FAIL(f, RQX_READ_FAILED, name);
    return 1;
  }
  info->data_type = layout.data_type;
  info->tile_size = ADRG_TILE_SIZE;
  info->tiles_across = layout.tiles_across;
  info->tiles_down = layout.tiles_down;
  info->current_tile = 0;
  info->current_offset = start;
  info->map = map.release();
  info->stream = image.release();
  f->specs = info.release();
  return 0;
}

GFILE* open_cd_r(GFILE* f, const char* name) {
  if (cdras_open(name, f)) return nullptr;
  int32_t width = 0, height = 0, tile = 0;
  cdras_inquire(f, 2, &width);
  cdras_inquire(f, 3, &height);
  cdras_inquire(f, 4, &tile);
  const ADRE_INFO* info = static_cast<const ADRE_INFO*>(f->specs);
  f->width = width;
  f->height = height;
  f->flags &= ~RQX_F_TILED;
  if (RQX_init_tile_struct(f, uint32_t(tile), uint32_t(tile))) {
    cdras_close(f);
    if (!f->status) f->status = RQX_NO_MEMORY;
    return nullptr;
  }
  f->bands = info->data_type == RQX_DT_BYTE ? 1 : 3;
  f->bits = 8;
  f->standard = RQX_STD_ADRG;
  f->open_mode = RQX_MODE_READ;
  f->current_line = 0;
  f->comp_kind = RQX_COMP_NONE;
  f->comp_option = 0;
  f->image_offset = 0;
  f->active_image = -1;
  f->active_ov = -1;
  f->vlt_bits = 0;
  // The lines are cut from the tiles by the core; nothing else of the flag word holds.
  f->flags = RQX_F_TILED;
  // Set here too, so that the tile rows hold the right planes whichever open call was used.
  f->data_type = info->data_type;

  f->close = cdras_close;
  f->seek = cdras_seek;
  f->rewind = cdras_rewind;
  f->getline = RQX_all_getline;
  f->getlinefromtile = RQX_getline_from_tiles;
  f->gettile = adre_get_tile;
  f->gethdr = adre_gethdrdata;
  f->getstat = adre_getstat;
  f->getformat = adre_get_format;
  RQX_seek_to_data0(f);
  return f;
}

// ---- Registration ---------------------------------------------------------------------------

namespace {

int probe_cd_row(GFILE* f, const char* name, const unsigned char* first512) {
  return cd_prefix(f, name, first512 + ISO_LEADER_ID_AT);
}

GFILE* open_cd_row(GFILE* f, const char* name, int, int kind) {
  return kind == CD_ASRP_IMAGE ? RQX_open_asrp(f, name) : open_cd_r(f, name);
}

}  // namespace

void RQX_register_cd() { RQX_register_reader(RQX_PROBE_CD, RQX_READER{probe_cd_row, open_cd_row}); }
