// What an XBM file tells about itself and what a writer may set: header data ids, the
// layout record, the data type, copies between handles, the one-image slots.
#include <cstdlib>
#include <cstring>

#include "rqx/XBM/xbm.h"

namespace {

// An existing file keeps its size; a file created for writing and reading back takes one
// until its header is written.
bool size_is_fixed(const GFILE* f) {
  if (f->open_mode & (RQX_MODE_READ | RQX_MODE_MODIFY)) return true;
  // Plain write mode does not count as fixed here; write-modify does once the header, which states
  // the size, is written.
  return (f->open_mode & RQX_MODE_WRITE_MODIFY) && (f->flags & RQX_F_HEADER_WRITTEN);
}

}  // namespace

// Needs f->height set first. A zero entry means the line's position is not recorded, so positions
// kept so far are lost; on failure the table is null.
bool xbm_new_line_table(GFILE* f) {
  std::free(f->line_offsets);
  f->line_offsets = static_cast<int64_t*>(std::calloc(size_t(f->height) + 1, sizeof(int64_t)));
  if (rqx_ck_alloc(f->line_offsets, "xbm line positions")) {
    f->status = RQX_NO_MEMORY;
    return false;
  }
  return true;
}

int RQX_xbm_get_header(GFILE* f, int id, void* value) {
  XBM_SPECS* s = xbm_specs(f);
  switch (id) {
    case 5: case 6: case 7: case 8: case 19: case 200: case 201: case 400: case 501:
      *static_cast<int32_t*>(value) = 0;
      return 0;
    case RQX_HDR_ORIENTATION:
      *static_cast<int32_t*>(value) = 4;
      return 0;
    case RQX_HDR_PIXEL_ASPECT:
      *static_cast<double*>(value) = 0.0;
      return 0;
    case RQX_HDR_PLANAR:
      *static_cast<int32_t*>(value) = 1;
      return 0;
    case XBM_HDR_X_HOT:
      *static_cast<int32_t*>(value) = s ? s->x_hot : 0;
      return 0;
    case XBM_HDR_Y_HOT:
      *static_cast<int32_t*>(value) = s ? s->y_hot : 0;
      return 0;
    case XBM_HDR_NAME:
      // Up to 32 bytes with the terminating zero are copied, so `value` needs that room; without a
      // record it gets an empty string.
      std::memcpy(value, s ? s->name : "", s ? std::strlen(s->name) + 1 : 1);
      return 0;
    default:
      RQX_FAIL(f, RQX_BAD_FIELD, "xbm header id");
      return 1;
  }
}

int RQX_xbm_set_header(GFILE* f, int id, void* value) {
  XBM_SPECS* s = xbm_specs(f);
  switch (id) {
    case RQX_HDR_WIDTH:
    case RQX_HDR_HEIGHT: {
      if (size_is_fixed(f)) {
        RQX_FAIL(f, RQX_NEED_WRITE, "xbm size of an existing file");
        return 1;
      }
      // The size itself is not stored here. The table is sized from f->height, not from `value`,
      // so f->height must already hold the height it is for.
      if (id == RQX_HDR_HEIGHT && f->height > 0 && !xbm_new_line_table(f)) return 1;
      return 0;
    }
    case RQX_HDR_DATA_TYPE: {
      int32_t type = *static_cast<int32_t*>(value);
      if (type != RQX_DT_BILEVEL && type != RQX_DT_BILEVEL_RLE && type != RQX_DT_CCITT3 && type != RQX_DT_CCITT4) {
        RQX_FAIL(f, RQX_NOT_STANDARD, "XBM takes bilevel images only");
        return 1;
      }
      return 0;
    }
    case XBM_HDR_X_HOT:
      if (s) s->x_hot = *static_cast<int32_t*>(value);
      return 0;
    case XBM_HDR_Y_HOT:
      if (s) s->y_hot = *static_cast<int32_t*>(value);
      return 0;
    case XBM_HDR_NAME:
      // The value goes through the file name rules: "icons/4x.bm" is kept as "_4x_bm".
      if (s) xbm_name_from_path(static_cast<const char*>(value), s->name);
      return 0;
    // Unlike the getter, which fails on an id it does not know, other ids are accepted and
    // ignored.
    default:
      return 0;
  }
}

int RQX_xbm_get_stat(GFILE*, GSTAT* stat) {
  stat->standard = RQX_STD_XBM;
  return 0;
}

// Only a size still at 0 is taken from `stat`; bands and bits become 1 whatever it says.
int RQX_xbm_set_stat(GFILE* f, GSTAT* stat) {
  if (f->width == 0) f->width = stat->width;
  if (f->height == 0) {
    f->height = stat->height;
    if (f->height > 0 && !xbm_new_line_table(f)) return 1;
  }
  f->standard = stat->standard;
  f->bands = 1;
  f->bits = 1;
  return 0;
}

int RQX_xbm_get_format(GFILE*) { return RQX_DT_BILEVEL; }

int RQX_xbm_copy_data(GFILE* f, GFILE* other) {
  if (!f->specs) return 0;
  if (!other->specs) {
    other->specs = std::calloc(1, sizeof(XBM_SPECS));
    if (rqx_ck_alloc(other->specs, "xbm specs copy")) {
      other->status = RQX_NO_MEMORY;
      return 1;
    }
  }
  // The copy runs from f to `other`. Its 40 bytes are both hot coordinates and the name (4 + 4 +
  // 32); the reader state behind them points into f's own text buffer and must not be shared.
  std::memcpy(other->specs, f->specs, XBM_SPECS_COPIED);
  return 0;
}

int RQX_xbm_get_numimages(GFILE*) { return 1; }

int RQX_xbm_randomize(GFILE*) { return 0; }
