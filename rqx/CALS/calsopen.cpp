// CALS files: the probe row, the read open (text header, then for Type 2 documents the
// profile, layout and first page's attributes, then the start of the raster content),
// the write open of standard 11 and the slots both install.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rqx/CALS/cals.h"

namespace {

GFILE* refuse(GFILE* f, int32_t status, const char* detail) {
  if (!f->status) RQX_FAIL(f, status, detail);
  if (f->specs) cals_free_pages(cals_specs(f));
  return nullptr;
}

// Passes over the headers in front of an untiled page's raster bytes (a sequence, a
// constructed octet string of indefinite length) and takes the octet string's length.
bool find_raster(GFILE* f, cals_struct* s) {
  int64_t length = rqx_file_length(f);
  for (int depth = 0; depth < 4; ++depth) {
    unsigned char tag = 0;
    int64_t size = -1;
    if (!cals_read_head(f, &tag, &size)) {
      // Only the constructed string and the sequence come with an indefinite length.
      if (size != -2) return false;
      size = -1;
    }
    if (tag == BER_SEQUENCE || (tag == BER_OCTETS_CONSTRUCTED && size < 0)) continue;
    if (tag != BER_OCTETS || size < 0) return false;
    s->raster_start = f->ftell(f->file);
    if (size > length - s->raster_start) return false;
    s->raster_length = size;
    return true;
  }
  return false;
}

// Passes over a page's raster content up to the next page's composite page (its 0xA2):
// sequence and constructed-string heads, octet strings with their bytes, end-of-contents
// octets. False for any other element, a length past the end of the file, or no next page.
bool pass_over_content(GFILE* f) {
  int64_t end = rqx_file_length(f);
  if (end < 0) return false;
  for (;;) {
    int64_t at = f->ftell(f->file);
    unsigned char tag = 0;
    if (at < 0 || at >= end || f->fread(&tag, 1, 1, f->file) != 1 || f->fseek(f->file, at, 0) != 0) return false;
    if (tag == 0xA2) return true;
    int64_t size = -1;
    bool definite = cals_read_head(f, &tag, &size);
    if (tag == BER_SEQUENCE || tag == BER_OCTETS_CONSTRUCTED) {
      if (definite || size == -2) continue;
      return false;
    }
    if (!definite) return false;
    if (tag == 0 && size == 0) continue;
    int64_t start = f->ftell(f->file);
    if (tag != BER_OCTETS || size > end - start || f->fseek(f->file, start + size, 0) != 0) return false;
  }
}

// Reads the document structures of a Type 2 file from the current position: the profile,
// the layout root and every page's layout objects and content attributes, in file order;
// the stream is left at the first page's raster content. 0 or the reader's error number.
int read_document(GFILE* f, cals_struct* s, bool* count_lines) {
  CALS2_PROFILE profile{};
  int r = read_cals_doc_profile(f, &profile);
  if (r) return r;
  std::memcpy(s->doc_reference, profile.doc_reference, CALS_TEXT);
  s->level = CALS_LEVEL_32;
  cals2_page_struct root{};
  int32_t pages = 1;
  if ((r = read_cals2_layout_root(f, s, &root, &pages)) != 0) return r;
  if (pages > 1) f->flags |= RQX_F_MULTI_IMAGE;
  s->page_records = static_cast<cals2_page_struct*>(std::calloc(size_t(pages), sizeof(cals2_page_struct)));
  if (!s->page_records) return 25;
  s->page_record_count = pages;
  cals2_image_info defaults{};
  build_cals2_defaults(&defaults, profile.defaults, profile.non_basic);
  std::vector<cals2_image_info> images;
  if ((r = init_images(&images, pages, defaults)) != 0) return r;
  int64_t first_content = -1;
  char user_name[CALS_TEXT] = {}, user_comments[CALS_TEXT] = {};
  for (int32_t i = 0; i < pages; ++i) {
    cals2_page_struct* page = &s->page_records[i];
    std::memcpy(page->root_id, root.root_id, sizeof page->root_id);
    // A later page follows the raster content of the page before it.
    if (i > 0 && !pass_over_content(f)) return 27;
    if ((r = read_composite_page(f, page, &images[size_t(i)])) != 0) return r;
    if ((r = read_frame(f, page)) != 0) return r;
    if ((r = read_block(f, s, page, &images[size_t(i)])) != 0) return r;
    if ((r = read_content_attr(f, page, &images[size_t(i)])) != 0) return r;
    if (page->flags & C2_LEVEL33) s->level = CALS_LEVEL_33;
    if (i == 0) {
      first_content = f->ftell(f->file);
      std::memcpy(user_name, s->user_name, CALS_TEXT);
      std::memcpy(user_comments, s->user_comments, CALS_TEXT);
    }
  }
  if (pages > 1) {
    // The names of the header ids are the first page's, and its raster comes next.
    std::memcpy(s->user_name, user_name, CALS_TEXT);
    std::memcpy(s->user_comments, user_comments, CALS_TEXT);
    if (first_content < 0 || f->fseek(f->file, first_content, 0) != 0) return 27;
  }
  if ((r = translate_header_to_rqx_info(f, s, &images[0])) != 0) return r;
  s->pages = 1;
  *count_lines = !(images[0].given & (C2_LINES | C2_CLIP)) && s->data_type == CALS_DT_G4 && !s->tile_size;
  return 0;
}

}  // namespace

void cals_install_slots(GFILE* f) {
  cals_struct* s = cals_specs(f);
  f->getline = RQX_all_getline;
  f->get_line = RQX_CALS_getline;
  f->putline = RQX_CALS_putline;
  f->put_line = RQX_cals2_putline;
  f->getrleline = RQX_cals_getrleline;
  f->gettile = RQX_CALS_gettile;
  if (f->open_mode & RQX_MODES_WRITABLE) f->puttile = RQX_cals_puttile;
  else if (s->record_type == CALS_RTYPE_2) f->getrletile = RQX_CALS_get_rle_tile;
  f->putrleline = RQX_cals_putrleline;
  f->gethdr = RQX_CALS_get_hdr_data;
  f->sethdr = RQX_CALS_set_hdr_data;
  f->getstat = RQX_CALS_get_stat;
  f->setstat = RQX_CALS_set_stat;
  f->getformat = RQX_CALS_get_format;
  f->wrthdr = RQX_CALS_write_header;
  f->seek = RQX_CALS_seek;
  f->rewind = RQX_CALS_rewind;
  f->getimageoff = RQX_CALS_getimageoffset;
  f->setnumimages = RQX_CALS_set_num_images;
  f->randomize = RQX_CALS_randomize;
  f->close = RQX_close_CALS;
  f->freespecs = RQX_CALS_free_specs;
}

bool cals_read_head(GFILE* f, unsigned char* tag, int64_t* length) {
  unsigned char head[2];
  if (f->fread(head, 1, 2, f->file) != 2) return false;
  *tag = head[0];
  *length = head[1];
  if (head[1] == BER_INDEFINITE) {
    *length = -2;
    return false;
  }
  if (head[1] & 0x80) {
    size_t n = head[1] & 0x7F;
    unsigned char octets[4];
    if (n > 4 || f->fread(octets, 1, n, f->file) != n) return false;
    *length = cvt_bytes_to_long(octets, n);
  }
  return true;
}

GFILE* RQX_open_CALS_r(GFILE* f) {
  f->status = 0;
  auto* s = static_cast<cals_struct*>(std::calloc(1, sizeof(cals_struct)));
  if (!s) return refuse(f, RQX_NO_MEMORY, "CALS record");
  f->specs = s;
  if (RQX_init_cit_struct(f)) return refuse(f, RQX_NO_MEMORY, "CALS CCITT state");
  s->aspect_ratio = 1.0;
  s->spacing_ratio[0] = s->spacing_ratio[1] = 1;
  s->raster_length = -1;
  f->frewind(f->file);
  unsigned char first[CALS_PROBE_BYTES];
  if (f->fread(first, 1, sizeof first, f->file) != sizeof first) return refuse(f, RQX_READ_FAILED, "CALS open");
  if (std::memcmp(first, "srcdocid:", 9) == 0) s->dialect = CALS_DIALECT_TYPE1;
  else if (std::memcmp(first, "specversion:", 12) == 0) s->dialect = CALS_DIALECT_TYPE2;
  else if (first[0] == 0xA0) s->dialect = CALS_DIALECT_NONE;
  else return refuse(f, RQX_READ_FAILED, "CALS signature");
  s->stream = f->file;
  f->frewind(f->file);
  if (s->dialect != CALS_DIALECT_NONE) {
    if (cals_read_text_header(f, s)) return refuse(f, RQX_NOT_STANDARD2, "CALS header");
  } else {
    s->record_type = CALS_RTYPE_2;
    s->orientation = CALS_DEFAULT_ORIENTATION;
  }
  bool count_lines = false;
  if (s->record_type == CALS_RTYPE_2) {
    int r = read_document(f, s, &count_lines);
    if (r == 25) return refuse(f, RQX_NO_MEMORY, "CALS page records");
    if (r) return refuse(f, RQX_NOT_STANDARD2, "CALS document structure");
    if (s->tile_size ? !cals_find_tiles(f, s) : !find_raster(f, s))
      return refuse(f, f->status ? f->status : RQX_NOT_STANDARD2, "CALS raster content");
  } else {
    s->data_type = CALS_DT_G4;
    s->level = CALS_LEVEL_33;
    s->pages = 1;
    s->raster_start = CALS_HEADER_BYTES;
  }
  s->data_offset = s->raster_start;
  s->next_tile = 1;

  f->width = s->width;
  f->height = s->height;
  f->bands = 1;
  f->bits = 1;
  f->standard = RQX_STD_CALS;
  f->vlt_bits = 0;
  f->data_type = s->data_type;
  f->comp_kind = s->data_type == CALS_DT_G4 ? RQX_COMP_CCITT : RQX_COMP_NONE;
  f->comp_option = RQX_CCITT_G4;
  f->active_ov = -2;
  f->flags &= ~RQX_F_NO_BITREV;
  cals_install_slots(f);
  if (s->tile_size) {
    if (RQX_init_tile_struct(f, CALS_TILE, CALS_TILE)) return refuse(f, RQX_NO_MEMORY, "CALS tiles");
    f->flags |= RQX_F_TILED | RQX_F_WHOLE_TILES;
  }
  f->fseek(f->file, s->raster_start, 0);
  f->current_line = 0;
  if (count_lines) {
    if (cals_decode_image(f)) return refuse(f, RQX_NOT_STANDARD2, "CALS line count");
    s->height = f->height;
    f->current_line = 0;
    RQX_CALS_rewind(f);
  }
  return f;
}

int RQX_open_CALS_w(GFILE* f) {
  f->status = 0;
  if (RQX_init_cit_struct(f)) {
    RQX_FAIL(f, RQX_NO_MEMORY, "CALS CCITT state");
    return 1;
  }
  f->flags &= ~RQX_F_NO_BITREV;
  auto* s = static_cast<cals_struct*>(std::calloc(1, sizeof(cals_struct)));
  if (!s) {
    RQX_FAIL(f, RQX_NO_MEMORY, "CALS record");
    return 1;
  }
  f->specs = s;
  s->stream = f->file;
  if (f->file) f->frewind(f->file);
  s->dialect = CALS_DIALECT_TYPE2;
  s->orientation = CALS_DEFAULT_ORIENTATION;
  s->record_type = CALS_RTYPE_1;
  s->pages = 1;
  s->next_tile = 1;
  s->level = CALS_LEVEL_33;
  cals_default_texts(s, CALS_DIALECT_TYPE2);
  s->aspect_ratio = 1.0;
  s->raster_length = -1;
  f->bands = 1;
  f->bits = 1;
  f->active_ov = -2;
  cals_install_slots(f);
  return 0;
}

namespace {

int probe_cals_row(GFILE*, const char*, const unsigned char* first512) { return cals_file(first512, 512); }
GFILE* open_cals_row(GFILE* f, const char*, int, int) { return RQX_open_CALS_r(f); }

}  // namespace

void RQX_register_cals() {
  RQX_register_reader(RQX_PROBE_CALS, RQX_READER{probe_cals_row, open_cals_row});
  RQX_register_writer(RQX_STD_CALS, RQX_open_CALS_w);
}
