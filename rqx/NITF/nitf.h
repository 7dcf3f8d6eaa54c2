// The NITF module's own record and the pieces its source files share. Callers outside
// rqx/NITF/ reach the module through its registration, the GFILE's slots and the
// exchange record of nitf_exchange.h.
//
// A NITF 2.0 file is a file header of fixed-width ASCII fields with length tables for its
// segments, then per image a subheader (band records and look-up tables included) and the
// image data. The module keeps every header field as text; numbers are read from the
// texts when needed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rqx/NITF/nitf_exchange.h"
#include "rqx/rqx_module.h"

// Status of a feature the module does not support (compressed data, colour rows, blocks
// that are not square, ...).
constexpr int32_t NITF_NOT_SUPPORTED = 0x0C2A8156;

// One image: the subheader texts, its comments, bands and data blocks. The counts of the
// allocations are kept beside the texts, so that a text changed later never lets a loop
// run past what was allocated.
struct nitf_image_struct {
  NITF_IMAGE_TEXTS_A(NITF_TEXT_MEMBER)
  char* ImageComments;                     // 81 bytes per comment
  NITF_IMAGE_TEXTS_B(NITF_TEXT_MEMBER)
  nitf_band_struct* bands;
  NITF_IMAGE_TEXTS_C(NITF_TEXT_MEMBER)
  NITF_TEXT(UserDefinedImageDataLength, 5)
  unsigned char* UserDefinedImageData;
  NITF_TEXT(ExtendedSubHeaderDataLength, 5)
  unsigned char* ExtendedSubHeaderData;
  int32_t comment_slots;                   // comments allocated
  int32_t band_slots;                      // band records allocated
  int32_t lut_bytes[9];                    // look-up bytes allocated per band
  int32_t user_bytes;                      // UserDefinedImageData bytes (without the zero)
  int32_t extended_bytes;
};

// The file positions of one image of a file being written.
struct nitf_positions {
  int64_t subheader;
  int64_t data;
  int64_t first_line;
  int64_t end;
};

struct nitf_table {
  int32_t slots;                           // entries allocated
  nitf_length_entry* entries;
};

// The module's record (the GFILE's specs).
struct nitf_struct {
  void* stream;
  NITF_FILE_TEXTS(NITF_TEXT_MEMBER)
  nitf_table images_table;                 // count: NumberOfImages
  NITF_TEXT(NumberOfSymbols, 3)
  nitf_table symbols;
  NITF_TEXT(NumberOfLabels, 3)
  nitf_table labels;
  NITF_TEXT(NumberOfText, 3)
  nitf_table texts;
  NITF_TEXT(NumberOfDataExt, 3)
  nitf_table data_exts;
  NITF_TEXT(NumberOfReservedExt, 3)
  nitf_table reserved_exts;
  NITF_TEXT(UserDefinedHeaderDataLength, 5)
  unsigned char* UserDefinedHeaderData;
  int32_t user_bytes;
  NITF_TEXT(ExtendedHeaderDataLength, 5)
  unsigned char* ExtendedHeaderData;
  int32_t extended_bytes;
  nitf_image_struct* images;
  int32_t image_slots;                     // image records allocated
  unsigned char* row;                      // row work buffer
  size_t row_capacity;
  // Packed rows being written: the byte being filled and how many of its bits are used.
  uint32_t pending;
  int32_t pending_bits;
  int64_t length_field;                    // position of MessageLength; -1 before the header
  int64_t header_length;
  nitf_positions* positions;               // one per image
  int32_t position_slots;
  int64_t data_start;                      // of the active image
  // Inside a block: rows are read and written at their place in the block that begins at
  // block_start; block_row is the row of the block being moved.
  int32_t in_block;
  int64_t block_start;
  int64_t block_row;
  int32_t writing;                         // opened by the write open
  struct nitf_exchange* exchange;          // the record last handed out, or null
};

inline nitf_struct* nitf_specs(GFILE* f) { return static_cast<nitf_struct*>(f->specs); }

// Geometry and coding of the active image, from its texts.
struct nitf_layout {
  int64_t width;                           // NumberOfSignCols
  int64_t height;
  int stored_bits;                         // NumberOfBitsPerPixelPerBand
  int significant_bits;                    // ActualBPP, or the stored bits when 0 or larger
  bool left;                               // left-justified significant bits
  bool blocked;
  int64_t block_width;
  int64_t block_height;
  // Samples from one row to the next in an unblocked image: its single block's width
  // when that is wider than the image (the rows of the block are stored whole).
  int64_t row_stride;
  int bands;
  char mode;
  bool uncompressed;
  int sync;
};

// Leading-digit value of a text (blanks skipped; 0 when it starts with no digit).
int64_t nitf_number(const char* text);
// The text of a field as `width` characters: v zero-filled on the left.
void nitf_set_number(char* text, int width, int64_t v);
// Copies at most `width` characters of `from` into the text and terminates it.
void nitf_copy_text(char* text, int width, const char* from);
bool nitf_text_is(const char* text, const char* value);

nitf_image_struct* nitf_active(GFILE* f);
// The active image, or null with status 0x0C2A8086.
nitf_image_struct* nitf_active_image(GFILE* f);
// The active image and its layout for moving rows: null with a status when there is no
// image, its sync code is not 0 (0x0C2A8156) or its stored bits are not 1 to 16.
nitf_image_struct* nitf_row_image(GFILE* f, nitf_layout* layout);
// A refused row or block call: the status and a result of 0.
int nitf_refused(GFILE* f, int32_t status, const char* what);
// Block calls take 1, 3 or 4 buffers; false (0x0C2A8156) for other counts.
bool nitf_block_buffers(GFILE* f, int count);
nitf_layout nitf_layout_of(const nitf_image_struct* image);
// An image being written takes the handle's width and height, where they are set.
void nitf_size_from_handle(const GFILE* f, nitf_image_struct* image);

// Probe and opens (nitfopen.cpp).
int nitf_file(const unsigned char* first);
GFILE* RQX_open_NITF_r(GFILE* f);
int RQX_open_NITF_w(GFILE* f);
// Width, height, bits, block layout, data start and colour table of the active image of a
// read handle. 1 with a status when the image cannot be read.
int nitf_take_image(GFILE* f);

// Header reading, writing and the records (nitf.cpp).
int RQX_nitf_read_header(GFILE* f);
int RQX_NITF_write_header(GFILE* f);
// Every text to its default for `count` images; 1 (RQX_NO_MEMORY) when records cannot be had.
int init_nitf_struct(nitf_struct* s, int count);
void nitf_release_images(nitf_struct* s);
void nitf_release_header(nitf_struct* s);
void RQX_close_NITF(GFILE* f);
void RQX_NITF_free_specs(GFILE* f);
// The data start of image `index` from the length tables.
int64_t nitf_image_data_start(const nitf_struct* s, int index);

// Header data, layout and images (nitfinfo.cpp).
int RQX_NITF_get_hdr_data(GFILE* f, int id, void* value);
int RQX_NITF_set_hdr_data(GFILE* f, int id, void* value);
int RQX_NITF_get_stat(GFILE* f, GSTAT* stat);
int RQX_NITF_set_stat(GFILE* f, GSTAT* stat);
int RQX_NITF_getvlt(GFILE* f, GVLT* vlt);
int RQX_NITF_get_format(GFILE* f);
int RQX_NITF_set_format(GFILE* f, int data_type);
int RQX_NITF_seek(GFILE* f, int line);
void RQX_NITF_rewind(GFILE* f);
int RQX_NITF_get_num_images(GFILE* f);
int RQX_NITF_set_num_images(GFILE* f, int count);
int RQX_NITF_set_active_image(GFILE* f, int index);
int64_t RQX_NITF_getimageoffset(GFILE* f);
// The record handed out and every block made for it. The blocks are released from this
// list, not from the record's references, which the program may have changed.
struct nitf_exchange {
  external_nitf_struct record;
  std::vector<void*> blocks;
};
nitf_exchange* Init_external_nitf_struct(GFILE* f);
void free_external_nitf_struct(nitf_exchange* exchange);
int copy_external_nitf_struct(GFILE* f, const external_nitf_struct* record);

// Rows (nitgetli.cpp, nitputli.cpp) and blocks (nitgetti.cpp, nitputti.cpp).
int RQX_NITF_getline(GFILE* f, int count, void** planes);
int RQX_nitf_getline_uc(GFILE* f, void* buffer);
int RQX_nitf_getline_c(GFILE* f, int count, void** planes);
int RQX_nitf_getrgbline_c(GFILE* f, int count, void** planes);
int RQX_nitf_getrgbline_uc(GFILE* f, int count, void** planes);
int RQX_NITF_gettile(GFILE* f, int count, void** planes);
// The getlinefromtile slot: rows of blocked images from their blocks.
int nitf_getline_from_blocks(GFILE* f, int count, void** planes);
int RQX__NITF_gettile(GFILE* f, int count, void** planes);
int RQX_NITF_putline(GFILE* f, int count, void** planes);
int RQX_nitf_putline_uc(GFILE* f, void* buffer);
int RQX_nitf_putline_c(GFILE* f, int count, void** planes);
int RQX_nitf_putrgbline_c(GFILE* f, int count, void** planes);
int RQX_nitf_putrgbline_uc(GFILE* f, int count, void** planes);
int RQX_nitf_puttile(GFILE* f, int count, void** planes);
int RQX__NITF_puttile(GFILE* f, int count, void** planes);
// The row work buffer with at least n bytes; null with RQX_NO_MEMORY.
unsigned char* nitf_row_buffer(GFILE* f, size_t n);
// Where block k of the active image begins, by its image mode; -1 (status set) for a mode
// the module cannot place, and for one buffer of a several-band image whose bands share
// the blocks (band-interleaved blocks and pixel interleaving).
int64_t nitf_block_start(GFILE* f, const nitf_layout& l, int64_t k, int count);
// Writes the bits of a packed row still pending as a last byte; false on a failed write.
bool nitf_flush_pending(GFILE* f);

// ---- Field tables ------------------------------------------------------------------------

// One text field: its label (the failure report's text), width, style ('L' or 'Z'),
// default, presence condition (0 always; NITF_IF_* otherwise) and its place in the
// module's record and in the exchange record.
enum : int {
  NITF_ALWAYS = 0,
  NITF_IF_FILE_DOWNGRADE = 1,   // the file's security downgrade is exactly "999998"
  NITF_IF_IMAGE_DOWNGRADE = 2,  // the image's security downgrade is exactly "999998"
  NITF_IF_LOCATED = 3,          // the coordinate system is not exactly "N"
  NITF_IF_COMPRESSED = 4,       // the compression is not exactly "NC"
};
struct nitf_field {
  const char* label;
  int width;
  char style;
  const char* text;
  int condition;
  size_t at;                    // in nitf_struct or nitf_image_struct
  size_t at_external;           // in external_nitf_struct or external_nitf_image_struct
};
struct nitf_fields {
  const nitf_field* fields;
  int count;
};
extern const nitf_fields nitf_file_fields;     // file header fields 1 to 22
extern const nitf_fields nitf_image_fields_a;  // subheader fields 1 to 25
extern const nitf_fields nitf_image_fields_b;  // 27 to 29
extern const nitf_fields nitf_image_fields_c;  // 31 to 41

inline char* nitf_text_at(void* record, size_t at) { return static_cast<char*>(record) + at; }
inline const char* nitf_text_at(const void* record, size_t at) { return static_cast<const char*>(record) + at; }
// Whether a conditional field is present, judged from the record's texts.
bool nitf_present(int condition, const nitf_struct* s, const nitf_image_struct* image);
// The same for the texts of an exchange record.
bool nitf_present_external(int condition, const external_nitf_struct* s, const external_nitf_image_struct* image);
// Every text of a field list to its default.
void nitf_defaults(void* record, const nitf_fields& list);
// The five segment tables with their count texts, in file order (symbols ... reserved
// extensions), and the widths of their entries.
struct nitf_segment_kind {
  const char* count_label;
  const char* sub_label;
  int sub_width;
  const char* data_label;
  int data_width;
};
extern const nitf_segment_kind nitf_segment_kinds[5];
char* nitf_segment_count(nitf_struct* s, int kind);
nitf_table* nitf_segment_table(nitf_struct* s, int kind);
char* nitf_segment_count_external(external_nitf_struct* s, int kind);
nitf_length_entry** nitf_segment_table_external(external_nitf_struct* s, int kind);
