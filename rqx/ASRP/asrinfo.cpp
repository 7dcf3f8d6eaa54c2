// What an open ASRP image tells about itself: its layout questions, header data, layout
// record, data type and colour table.
#include "rqx/ASRP/asrp.h"

// Width and height are counted in whole tiles: 5 tiles across of 128 pixels answer 640, blank
// tiles included. An unlisted question number fails with RQX_BAD_FIELD and leaves *out as it was.
int RQX_asrp_inquire(GFILE* f, int what, int32_t* out) {
  const ASRP_INFO* info = static_cast<const ASRP_INFO*>(f->specs);
  switch (what) {
    case 1: *out = info->product_kind; return 0;
    case 2: *out = info->tiles_across * info->tile_width; return 0;
    case 3: *out = info->tiles_down * info->tile_height; return 0;
    case 4: *out = info->tile_width; return 0;
    default:
      RQX_FAIL(f, RQX_BAD_FIELD, "RQX_asrp_inquire");
      return 1;
  }
}

// Returns 0 even for an id handed on to cd_common_hdr, so the result does not tell a caller
// whether the id was known.
int RQX_asrp_gethdrdata(GFILE* f, int id, void* value) {
  f->status = 0;
  const ASRP_INFO* info = static_cast<const ASRP_INFO*>(f->specs);
  int32_t* out = static_cast<int32_t*>(value);
  switch (id) {
    case RQX_HDR_VLT_TYPE: *out = info->colours ? 2 : 0; break;
    case RQX_HDR_VLT_ENTRIES: *out = info->colours; break;
    case RQX_HDR_PIXEL_CLASS: *out = 1; break;
    default: cd_common_hdr(f, id, value); break;
  }
  return 0;
}

int RQX_asrp_getstat(GFILE* f, GSTAT* stat) {
  stat->hdr9 = 4;
  stat->vlt_type = 2;
  stat->vlt_entries = static_cast<const ASRP_INFO*>(f->specs)->colours;
  return 0;
}

int RQX_asrp_get_format(GFILE*) { return RQX_DT_BYTE; }

int RQX_asrp_get_vlt(GFILE* f, GVLT* vlt) {
  const ASRP_INFO* info = static_cast<const ASRP_INFO*>(f->specs);
  if (info->colours == 0 || !f->colour_lookup) {
    RQX_FAIL(f, RQX_NO_VLT, "asrp getvlt");
    return 1;
  }
  // Moves a component to the top of its 16-bit field: the open sets vlt_bits to 8, so the shift is
  // 8 and 0x80 becomes 0x8000.
  int shift = 16 - f->vlt_bits;
  for (int i = 0; i < ASRP_COLOURS; ++i) {
    vlt[i].index = uint16_t(i);
    // Entries beyond the colour count get their index only; their colours keep what the caller had
    // there.
    if (i >= info->colours) continue;
    const unsigned char* entry = f->colour_lookup + 3 * i;
    vlt[i].red = uint16_t(entry[0] << shift);
    vlt[i].green = uint16_t(entry[1] << shift);
    vlt[i].blue = uint16_t(entry[2] << shift);
  }
  return 0;
}
