// What an open ADRG or ADRI image tells about itself: its layout questions, header data,
// the layout record's orientation code and its data type.
#include "rqx/ADRG/adrg.h"

int cdras_inquire(GFILE* f, int what, int32_t* out) {
  const ADRE_INFO* info = static_cast<const ADRE_INFO*>(f->specs);
  switch (what) {
    case 1: *out = 1; return 0;
    case 2: *out = info->tiles_across * ADRG_TILE_SIZE; return 0;
    case 3: *out = info->tiles_down * ADRG_TILE_SIZE; return 0;
    case 4: *out = info->tile_size; return 0;
    default:
      RQX_FAIL(f, RQX_BAD_FIELD, "cdras_inquire");
      return 1;
  }
}

int adre_gethdrdata(GFILE* f, int id, void* value) {
  f->status = 0;
  const ADRE_INFO* info = static_cast<const ADRE_INFO*>(f->specs);
  int32_t* out = static_cast<int32_t*>(value);
  switch (id) {
    case RQX_HDR_VLT_TYPE: case RQX_HDR_VLT_ENTRIES: *out = 0; break;
    case RQX_HDR_PIXEL_CLASS: *out = info->data_type == RQX_DT_BYTE ? 1 : 0; break;
    default: cd_common_hdr(f, id, value); break;
  }
  return 0;
}

int adre_getstat(GFILE*, GSTAT* stat) {
  stat->hdr9 = 4;
  return 0;
}

int adre_get_format(GFILE* f) { return static_cast<const ADRE_INFO*>(f->specs)->data_type; }
