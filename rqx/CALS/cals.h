// The CALS raster module: bilevel images in Type 1 files (a 2048-byte text header and the
// Group 4 code of one image) and Type 2 files (the text header, or none, then an ISO 8613
// document whose raster content holds Group 4 code or an uncompressed bitmap). This header
// is the module's own: the record hung on the GFILE, the BER pieces of the document
// structures and the routines the module's source files share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rqx/rqx_module.h"

// ---- Text header -----------------------------------------------------------------------------

constexpr size_t CALS_HEADER_BYTES = 2048;
constexpr size_t CALS_RECORD_BYTES = 128;
constexpr int CALS_RECORDS = 16;
constexpr size_t CALS_TEXT = 128;       // room of every text field, zero included
constexpr size_t CALS_PROBE_BYTES = 128;

// Header dialects (header id 644).
constexpr char CALS_DIALECT_TYPE1 = 'A';
constexpr char CALS_DIALECT_TYPE2 = 'B';
constexpr char CALS_DIALECT_NONE = ' ';

// Record types (rtype / dtype, header id 670).
constexpr int32_t CALS_RTYPE_1 = 1;
constexpr int32_t CALS_RTYPE_2 = 2;

// Data types the module serves.
constexpr int32_t CALS_DT_BITMAP = RQX_DT_BILEVEL;   // uncompressed rows
constexpr int32_t CALS_DT_G4 = RQX_DT_CCITT4;

constexpr int32_t CALS_DEFAULT_ORIENTATION = 4;    // pels left to right, lines top to bottom
constexpr int32_t CALS_TILE = 512;
constexpr int32_t CALS_LEVEL_32 = 32;
constexpr int32_t CALS_LEVEL_33 = 33;
constexpr int32_t CALS_MAX_DENSITY = 1200;          // one basic measurement unit per pel
constexpr int32_t CALS_MAX_WIDTH = 9999999;         // rpelcnt's width before its comma
// Feature the format does not offer (band counts, tiles on Type 1, several pages).
constexpr int32_t CALS_FEATURE = 0x0C2A812E;

// Orientation codes as pel path and line progression in degrees.
struct CALS_ORIENTATION {
  int32_t pel_path;
  int32_t line_progression;
};
extern const CALS_ORIENTATION cals_orientations[8];
// The code of a (pel path, line progression) pair, or -1.
int cals_orientation_code(int32_t pel_path, int32_t line_progression);
// Pel path and line progression of an orientation code (codes outside 0-7 give code 4's).
void Get_scanline_orientation(int32_t code, int32_t* pel_path, int32_t* line_progression);

// Header ids of the module.
enum : int {
  CALS_HDR_SRCDOCID = 640, CALS_HDR_DSTDOCID = 641, CALS_HDR_DOCCLS = 642, CALS_HDR_NOTES = 643,
  CALS_HDR_DIALECT = 644, CALS_HDR_TXTFILID = 645, CALS_HDR_FIGID = 646, CALS_HDR_SRCGPH = 647,
  CALS_HDR_SPECVERSION = 648, CALS_HDR_DATFILID = 649, CALS_HDR_MODULEID = 667, CALS_HDR_DIDID = 668,
  CALS_HDR_FOSIPUBID = 669, CALS_HDR_RTYPE = 670, CALS_HDR_LEVEL = 671, CALS_HDR_DOCREF = 672,
  CALS_HDR_USER_NAME = 673, CALS_HDR_USER_COMMENTS = 674,
};

// Texts of the Type 1 dialect and of the Type 2 dialect, in the order of the record.
enum { T1_SRCDOCID, T1_DSTDOCID, T1_TXTFILID, T1_FIGID, T1_SRCGPH, T1_DOCCLS, T1_NOTES, T1_TEXTS };
enum { T2_SPECVERSION, T2_SRCDOCID, T2_DSTDOCID, T2_DATFILID, T2_MODULEID, T2_DIDID, T2_DOCCLS,
       T2_FOSIPUBID, T2_NOTES, T2_TEXTS };

// ---- Type 2 document -------------------------------------------------------------------------

constexpr int32_t CALS_BMU_PER_INCH = 1200;
constexpr int32_t CALS_PAGE_W = 9240;               // default page, basic measurement units
constexpr int32_t CALS_PAGE_H = 13200;
constexpr size_t CALS_STRUCTURE_LIMIT = 512;        // every structure but the content is smaller
constexpr unsigned char CALS_CODING_BITMAP = 3;     // last octet of the type of coding
constexpr unsigned char CALS_CODING_TILED = 5;
constexpr unsigned char CALS_CODING_G4 = 6;
constexpr unsigned char CALS_TILE_WHITE = 0;        // tile kinds
constexpr unsigned char CALS_TILE_BLACK = 1;
constexpr unsigned char CALS_TILE_G4_LSB = 2;
constexpr unsigned char CALS_TILE_BITMAP = 5;
constexpr unsigned char CALS_TILE_G4 = 6;

// BER tags the module writes and reads.
constexpr unsigned char BER_INTEGER = 0x02;
constexpr unsigned char BER_OCTETS = 0x04;
constexpr unsigned char BER_OCTETS_CONSTRUCTED = 0x24;
constexpr unsigned char BER_SEQUENCE = 0x30;
constexpr unsigned char BER_SET = 0x31;
constexpr unsigned char BER_INDEFINITE = 0x80;

// What a page's attributes say, in basic measurement units; `given` marks what was read.
enum : uint32_t {
  C2_PELS = 0x1, C2_LINES = 0x2, C2_PEL_PATH = 0x4, C2_LINE_PROG = 0x8, C2_SPACING_LEN = 0x10,
  C2_SPACING_PELS = 0x20, C2_RATIO_1 = 0x40, C2_RATIO_2 = 0x80, C2_CODING = 0x100,
  C2_CLIP = 0x200, C2_PAGE = 0x400, C2_MEDIUM = 0x800, C2_POSITION = 0x1000,
  C2_DEFAULT_PAGE = 0x2000, C2_LEVEL33 = 0x4000,
};
struct cals2_image_info {
  uint32_t given;
  int32_t page_w, page_h;
  int32_t default_page_w, default_page_h;
  int32_t medium_w, medium_h;
  int32_t pos_x, pos_y;
  int32_t pels, lines;
  int32_t tile_size;
  int32_t pel_path, line_progression;       // degrees
  int32_t spacing_length, spacing_pels;
  int32_t ratio1, ratio2;
  unsigned char coding;                      // last octet of the type of coding
  int32_t clip_last_pel, clip_last_line;
  int32_t default_tile_kind;
  int32_t tile_offset[2];
};

struct cals2_page_struct {
  char root_id[4];
  char page_id[8];
  char frame_id[8];
  char block_id[12];
  char content_id[16];
  int32_t tile_offset[2];
  int32_t tile_count;           // entries of tile_kinds
  unsigned char* tile_kinds;    // one per tile, row-major; malloc'd
  unsigned char coding;
  uint32_t flags;
  // Where each tile's stored bytes begin and how many there are (-1 and 0 for tiles of
  // kinds 0 and 1, which store none); found at open, one entry per tile kind.
  int64_t* tile_starts;
  int64_t* tile_lengths;
};

// ---- The module's record ---------------------------------------------------------------------

struct cals_struct {
  double aspect_ratio;
  void* stream;
  int32_t orientation;          // 0-7, -1 until read
  int32_t width;
  int32_t height;
  int32_t density;              // dots per inch
  int32_t record_type;
  int32_t data_type;            // CALS_DT_BITMAP or CALS_DT_G4, 0 unset
  int64_t data_offset;
  int32_t spacing_ratio[2];
  int32_t page_position[2];
  int32_t tile_size;
  int32_t next_tile;            // 1-based
  int32_t level;
  int32_t pages;
  char type1[T1_TEXTS][CALS_TEXT];
  char type2[T2_TEXTS][CALS_TEXT];
  char doc_reference[CALS_TEXT];
  char user_name[CALS_TEXT];
  char user_comments[CALS_TEXT];
  cals2_page_struct* page_records;
  int32_t page_record_count;    // entries of page_records (every page the layout declares)
  char dialect;
  // Kept beside the fields above: where the raster bytes of the page begin, how many the
  // content's octet string says there are (-1: up to the end of the file), and whether
  // the closing end-of-contents octets are owed.
  int64_t raster_start;
  int64_t raster_length;
  bool content_open;
  // Writing tiles: the file position of the first tile's kind octet, and the tiles written.
  int64_t kinds_position;
  int32_t tiles_written;
};

inline cals_struct* cals_specs(GFILE* f) { return static_cast<cals_struct*>(f->specs); }

// ---- Shared routines -------------------------------------------------------------------------

// Text header (cals.cpp).
bool cals_file(const unsigned char* first, size_t length);
int cals_read_text_header(GFILE* f, cals_struct* s);
int cals_write_text_header(GFILE* f, cals_struct* s);
void cals_default_texts(cals_struct* s, char dialect);
// Copies text into a field of CALS_TEXT bytes, cut to fit.
void cals_copy_text(char* field, const char* text);

// Open routines (calsopen.cpp).
GFILE* RQX_open_CALS_r(GFILE* f);
int RQX_open_CALS_w(GFILE* f);
void cals_install_slots(GFILE* f);

// Header data and layout (calsinfo.cpp).
int RQX_CALS_get_hdr_data(GFILE* f, int id, void* value);
int RQX_CALS_set_hdr_data(GFILE* f, int id, void* value);
int RQX_CALS_get_stat(GFILE* f, GSTAT* stat);
int RQX_CALS_set_stat(GFILE* f, GSTAT* stat);
int RQX_CALS_get_format(GFILE* f);
int RQX_CALS_set_num_images(GFILE* f, int count);
int RQX_CALS_randomize(GFILE* f);
int64_t RQX_CALS_getimageoffset(GFILE* f);

// Header writing (calwrthd.cpp).
int RQX_CALS_write_header(GFILE* f);

// Positioning and closing (calsinit.cpp).
void RQX_CALS_rewind(GFILE* f);
int RQX_CALS_seek(GFILE* f, int line);
void RQX_close_CALS(GFILE* f);
void RQX_CALS_free_specs(GFILE* f);
// Releases the page records of the record.
void cals_free_pages(cals_struct* s);

// Tiles (cgettile.cpp, cputtile.cpp): 512 x 512 pixels, row-major, in tile buffers of
// packed rows (16-bit words, first pixel in bit 15).
constexpr size_t CALS_TILE_BYTES = CALS_TILE / 8 * CALS_TILE;
int RQX_CALS_gettile(GFILE* f, int count, void** planes);
int RQX_cals2_gettile(GFILE* f, int count, void** planes);
int RQX_CALS_get_rle_tile(GFILE* f, int count, void** planes);
int RQX_cals2_get_rle_tile(GFILE* f, int count, void** planes);
int RQX_cals_puttile(GFILE* f, int count, void** planes);
int RQX_cals_put_bitmap_tile(GFILE* f, const unsigned char* rows);
// Finds the stored bytes of every tile of a tiled page from the current position (the
// tile sequence); false when they are not where the tile kinds say.
bool cals_find_tiles(GFILE* f, cals_struct* s);

// Lines (calgetli.cpp, calputli.cpp, calgetrl.cpp, calputrl.cpp).
int RQX_CALS_getline(GFILE* f, int count, void** planes);
int RQX_cals2_getline(GFILE* f, int count, void** planes);
int RQX_CALS_putline(GFILE* f, int count, void** planes);
int RQX_cals2_putline(GFILE* f, int count, void** planes);
int RQX_cals_putline_type24(GFILE* f, const uint16_t* row);
// One packed row in the file's data type (the writers' common step); the width or 0.
int cals_put_row(GFILE* f, const uint16_t* row);
int RQX_cals_getrleline(GFILE* f, int count, void** planes);
int RQX_cals_putrleline(GFILE* f, int count, void** planes);
int RQX_CALS_putrleline_type24(GFILE* f, const uint16_t* runs, int32_t run_count);
// An element head at the current position: its tag and definite length (short or long
// form of at most four octets); false at a short read or any other length (an indefinite
// one leaves -2 in *length).
bool cals_read_head(GFILE* f, unsigned char* tag, int64_t* length);
// Bytes of one uncompressed row: whole 16-bit words.
inline int64_t cals_row_bytes(int32_t width) { return 2 * ((int64_t(width) + 15) / 16); }
// Decodes the Group 4 image on first use; the height drops to the lines found. 0 or 1.
int cals_decode_image(GFILE* f);

// BER pieces (bld_c2.cpp).
// The octets of an unsigned integer, most significant first, leading zeros dropped.
size_t cvt_long_to_bytes(uint32_t value, unsigned char* out);
uint32_t cvt_bytes_to_long(const unsigned char* in, size_t n);
// Reads a length at *cursor (below end); -1 for a malformed or indefinite length. The
// cursor moves past it and *count grows by its octets.
int64_t get_section_size(const unsigned char** cursor, const unsigned char* end, int64_t* count);
// Appends a length (short form below 128, else the fewest long-form octets).
void ber_put_length(std::vector<unsigned char>& out, size_t length);
// Appends tag, length and contents.
void ber_put(std::vector<unsigned char>& out, unsigned char tag, const std::vector<unsigned char>& contents);
void ber_put_int(std::vector<unsigned char>& out, unsigned char tag, uint32_t value);
void ber_put_text(std::vector<unsigned char>& out, unsigned char tag, const char* text);
// One element of a structure read into memory.
struct BER_ELEMENT {
  unsigned char tag;
  const unsigned char* contents;
  size_t length;
};
// The next element at *cursor within end; false when none can be taken.
bool ber_next(const unsigned char** cursor, const unsigned char* end, BER_ELEMENT* element);
// An element's contents as an unsigned number (at most four octets).
bool ber_number(const BER_ELEMENT& element, int32_t* value);
void GetDPDefaults(cals2_image_info* defaults);
int build_cals2_defaults(cals2_image_info* image, const cals2_image_info& defaults,
                         const cals2_image_info& non_basic);

// Type 2 readers (rdoc_prf.cpp): 0, or the reader's error number.
struct CALS2_PROFILE {
  cals2_image_info defaults;    // document defaults
  cals2_image_info non_basic;   // non-basic characteristics
  char doc_reference[CALS_TEXT];
};
int read_cals_doc_profile(GFILE* f, CALS2_PROFILE* profile);
int read_cals2_layout_root(GFILE* f, cals_struct* s, cals2_page_struct* page, int32_t* pages);
int read_composite_page(GFILE* f, cals2_page_struct* page, cals2_image_info* image);
int read_frame(GFILE* f, cals2_page_struct* page);
int read_block(GFILE* f, cals_struct* s, cals2_page_struct* page, cals2_image_info* image);
int read_content_attr(GFILE* f, cals2_page_struct* page, cals2_image_info* image);
// One image record per page, each a copy of the document defaults; 25 when there is no room.
int init_images(std::vector<cals2_image_info>* images, int32_t pages, const cals2_image_info& defaults);
// The first page's image layout into the record. A page that gives a default tile kind and
// no list has its tiles counted from the current position (the stream is put back).
int translate_header_to_rqx_info(GFILE* f, cals_struct* s, cals2_image_info* image);

// Element builders of the writers and their readers (wdoc_prf.cpp, rdoc_prf.cpp).
void cals2_w_page_dims(std::vector<unsigned char>& out, unsigned char tag, uint32_t w, uint32_t h, bool in_sequence);
void cals2_w_medium(std::vector<unsigned char>& out, unsigned char tag, uint32_t w, uint32_t h, uint32_t code);
void cals2_w_page_pos(std::vector<unsigned char>& out, unsigned char tag, uint32_t x, uint32_t y);
void cals2_w_dims(std::vector<unsigned char>& out, uint32_t pels, uint32_t lines);
void cals2_w_tile_org(std::vector<unsigned char>& out, uint32_t x, uint32_t y);
bool cals2_r_page_dims(const BER_ELEMENT& element, int32_t* w, int32_t* h);
bool cals2_page_pos(const BER_ELEMENT& element, int32_t* x, int32_t* y);
bool cals2_r_dim(const BER_ELEMENT& element, int32_t* value);
void cals2_r_medium(const BER_ELEMENT& element, cals2_image_info* image);

// Type 2 writers (wdoc_prf.cpp): 0, or the writer's error number. The profile's own
// structure needs nothing beyond write_doc_prof (write_doc_prof_structure gives 0).
int write_doc_prof_structure(GFILE* f);
int write_doc_prof(GFILE* f);
int write_layout_root(GFILE* f);
int write_composite_page(GFILE* f, int page);
int write_frame(GFILE* f, int page);
int write_block(GFILE* f, int page);
int write_content_attr(GFILE* f, int page);
// Basic measurement units per pel of the record's density; 0 when it has none.
int32_t cals_bmu_per_pel(const cals_struct* s);
// Writes an octet-string head (0x04, long-form length); false on a short write.
bool cals_write_octets_head(GFILE* f, uint64_t length);
