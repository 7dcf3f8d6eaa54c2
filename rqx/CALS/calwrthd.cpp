// Writing the head of a CALS file: the text header and, for Type 2 documents, the
// document profile, the layout root and the first page's layout objects and content
// attributes, after which the raster bytes follow.
#include "rqx/CALS/cals.h"

int RQX_CALS_write_header(GFILE* f) {
  cals_struct* s = cals_specs(f);
  f->status = 0;
  if (s->width <= 0 || s->height <= 0) {
    RQX_FAIL(f, RQX_BAD_VALUE, "CALS image size");
    return 1;
  }
  // The rpelcnt record is read back with its line count only when the comma lies within
  // the value's first eight characters: a wider image would not open again.
  if (s->width > CALS_MAX_WIDTH) {
    RQX_FAIL(f, RQX_BAD_SIZE, "CALS width above 9,999,999");
    return 1;
  }
  // A Type 1 file holds Group 4 code and nothing else; a document without a chosen data
  // type is coded too.
  if (s->record_type != CALS_RTYPE_2 && (f->flags & RQX_F_TILED)) {
    RQX_FAIL(f, CALS_FEATURE, "CALS Type 1 files are not tiled");
    return 1;
  }
  if (s->record_type != CALS_RTYPE_2 || s->data_type == 0) {
    s->data_type = CALS_DT_G4;
    f->data_type = CALS_DT_G4;
    f->comp_kind = RQX_COMP_CCITT;
    f->comp_option = RQX_CCITT_G4;
  }
  if (s->record_type == CALS_RTYPE_2) {
    // The document gives sizes in basic measurement units per pel (1200 / density).
    if (cals_bmu_per_pel(s) == 0) {
      RQX_FAIL(f, RQX_BAD_VALUE, "CALS Type 2 density");
      return 1;
    }
    bool tiled = (f->flags & RQX_F_TILED) && f->tile;
    if (tiled && (f->tile->tile_width != uint32_t(CALS_TILE) || f->tile->tile_height != uint32_t(CALS_TILE))) {
      RQX_FAIL(f, RQX_TILE_SIZE, "CALS tile size");
      return 1;
    }
    s->tile_size = tiled ? CALS_TILE : 0;
    s->tiles_written = 0;
  }
  if (cals_write_text_header(f, s)) return 1;
  if (s->record_type == CALS_RTYPE_2) {
    if (write_doc_prof(f)) {
      RQX_FAIL(f, RQX_WRITE_FAILED, "CALS document profile");
      return 1;
    }
    int r = write_layout_root(f);
    for (int page = 0; !r && page < s->pages; ++page) {
      if (!r) r = write_composite_page(f, page);
      if (!r) r = write_frame(f, page);
      if (!r) r = write_block(f, page);
      if (!r) r = write_content_attr(f, page);
    }
    if (r) return r;
  }
  s->raster_start = s->data_offset;
  f->flags |= RQX_F_HEADER_WRITTEN;
  return f->status ? 1 : 0;
}
