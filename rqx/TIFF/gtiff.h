// The TIFF module's private record (the GFILE's specs): one record per image file
// directory, chained in file order. The core writes the first strip of pre-compressed
// data into it (rqx_put_comp_data), so the fields before `next` keep their layout.
// Also the generic tag record of header id 509, which programs fill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "rqx/rqx_module.h"

constexpr uint32_t GTIFF_COLOUR_MAP = 0x8;         // ColorMap present
constexpr uint32_t GTIFF_TILED = 0x10;
constexpr uint32_t GTIFF_MATRIX = 0x20;            // a non-zero matrix is held
constexpr uint32_t GTIFF_DIR_PENDING = 0x100;      // directory not yet written
constexpr uint32_t GTIFF_DIR_ON_FILE = 0x200;
constexpr uint32_t GTIFF_GENERIC_ADDED = 0x400;
constexpr uint32_t GTIFF_REBUILD = 0x800;          // entries must be rebuilt
constexpr uint32_t GTIFF_TABLES_NEW = 0x1000;
constexpr uint32_t GTIFF_TABLES_CURRENT = 0x2000;
constexpr uint32_t GTIFF_STRIPS_WRITTEN = 0x4000;  // strip tables are rewritten at close

constexpr uint32_t GTIFF_WHOLE_IMAGE = 0xFFFFFFFFu; // rows per strip: one strip

// ---- Numbers of the TIFF format -------------------------------------------------------

// Tags the module reads or writes.
constexpr uint16_t GTIFF_TAG_SUBFILE_TYPE = 254;        // NewSubfileType
constexpr uint16_t GTIFF_TAG_WIDTH = 256;               // ImageWidth
constexpr uint16_t GTIFF_TAG_LENGTH = 257;              // ImageLength
constexpr uint16_t GTIFF_TAG_BITS_PER_SAMPLE = 258;
constexpr uint16_t GTIFF_TAG_COMPRESSION = 259;
constexpr uint16_t GTIFF_TAG_PHOTOMETRIC = 262;         // PhotometricInterpretation
constexpr uint16_t GTIFF_TAG_FILL_ORDER = 266;
constexpr uint16_t GTIFF_TAG_STRIP_OFFSETS = 273;
constexpr uint16_t GTIFF_TAG_ORIENTATION = 274;
constexpr uint16_t GTIFF_TAG_SAMPLES_PER_PIXEL = 277;
constexpr uint16_t GTIFF_TAG_ROWS_PER_STRIP = 278;
constexpr uint16_t GTIFF_TAG_STRIP_BYTE_COUNTS = 279;
constexpr uint16_t GTIFF_TAG_MIN_SAMPLE = 280;          // MinSampleValue
constexpr uint16_t GTIFF_TAG_MAX_SAMPLE = 281;          // MaxSampleValue
constexpr uint16_t GTIFF_TAG_X_RESOLUTION = 282;
constexpr uint16_t GTIFF_TAG_Y_RESOLUTION = 283;
constexpr uint16_t GTIFF_TAG_PLANAR = 284;              // PlanarConfiguration
constexpr uint16_t GTIFF_TAG_T4_OPTIONS = 292;          // Group 3 options of compression 3
constexpr uint16_t GTIFF_TAG_RESOLUTION_UNIT = 296;
constexpr uint16_t GTIFF_TAG_PREDICTOR = 317;
constexpr uint16_t GTIFF_TAG_COLOUR_MAP = 320;          // ColorMap
constexpr uint16_t GTIFF_TAG_TILE_WIDTH = 322;
constexpr uint16_t GTIFF_TAG_TILE_LENGTH = 323;
constexpr uint16_t GTIFF_TAG_TILE_OFFSETS = 324;
constexpr uint16_t GTIFF_TAG_TILE_BYTE_COUNTS = 325;
constexpr uint16_t GTIFF_TAG_S_MIN_SAMPLE = 340;        // SMinSampleValue
constexpr uint16_t GTIFF_TAG_S_MAX_SAMPLE = 341;        // SMaxSampleValue
constexpr uint16_t GTIFF_TAG_PACKETS = 33918;           // the maker's application packets
constexpr uint16_t GTIFF_TAG_FLAG_REGISTERS = 33919;    // the maker's 16 flag registers

// Field types of directory entries.
constexpr uint16_t GTIFF_BYTE = 1;
constexpr uint16_t GTIFF_ASCII = 2;
constexpr uint16_t GTIFF_SHORT = 3;
constexpr uint16_t GTIFF_LONG = 4;
constexpr uint16_t GTIFF_RATIONAL = 5;
constexpr uint16_t GTIFF_SBYTE = 6;
constexpr uint16_t GTIFF_UNDEFINED = 7;
constexpr uint16_t GTIFF_SSHORT = 8;
constexpr uint16_t GTIFF_SLONG = 9;
constexpr uint16_t GTIFF_SRATIONAL = 10;
constexpr uint16_t GTIFF_FLOAT = 11;
constexpr uint16_t GTIFF_DOUBLE = 12;

// Compression codes.
constexpr uint16_t GTIFF_COMP_NONE = 1;
constexpr uint16_t GTIFF_COMP_CCITT_MH = 2;     // one-dimensional Modified Huffman
constexpr uint16_t GTIFF_COMP_CCITT_G3 = 3;
constexpr uint16_t GTIFF_COMP_CCITT_G4 = 4;
constexpr uint16_t GTIFF_COMP_LZW = 5;
constexpr uint16_t GTIFF_COMP_PACKBITS = 32773;

// PhotometricInterpretation, PlanarConfiguration, Predictor and byte-order values.
constexpr uint16_t GTIFF_PHOTO_WHITE_IS_ZERO = 0;
constexpr uint16_t GTIFF_PHOTO_BLACK_IS_ZERO = 1;
constexpr uint16_t GTIFF_PHOTO_RGB = 2;
constexpr uint16_t GTIFF_PHOTO_PALETTE = 3;
constexpr uint16_t GTIFF_PHOTO_MASK = 4;
constexpr uint16_t GTIFF_PHOTO_CMYK = 5;        // separated
constexpr uint16_t GTIFF_PLANAR_CHUNKY = 1;
constexpr uint16_t GTIFF_PLANAR_SEPARATE = 2;
// ResolutionUnit values (1, no unit, is read like inches). Files written give inches: the
// default 72/1 is 72 dots per inch, so that other programs size a page as the library
// reads it (device resolution -72).
constexpr uint16_t GTIFF_RESUNIT_INCH = 2;
constexpr uint16_t GTIFF_RESUNIT_CENTIMETRE = 3;
constexpr uint16_t GTIFF_PREDICTOR_NONE = 1;
constexpr uint16_t GTIFF_PREDICTOR_HORIZONTAL = 2;
constexpr uint16_t GTIFF_FILL_LSB_FIRST = 2;      // FillOrder: first pixel in the low bit
constexpr uint32_t GTIFF_T4_2D = 0x1;             // T4Options: lines may be coded two-dimensionally
constexpr uint16_t GTIFF_BIG_ENDIAN = 0x4D4D;     // "MM"
constexpr uint16_t GTIFF_LITTLE_ENDIAN = 0x4949;  // "II"

// Bytes of one value of the field types programs may give (BYTE, ASCII, SHORT, LONG,
// RATIONAL); 0 for the others.
constexpr uint32_t gtiff_value_size(uint16_t type) {
  return type == GTIFF_BYTE || type == GTIFF_ASCII ? 1
         : type == GTIFF_SHORT                     ? 2
         : type == GTIFF_LONG                      ? 4
         : type == GTIFF_RATIONAL                  ? 8
                                                   : 0;
}

// The maker's matrix packet (tag 33918): packet type and code.
constexpr uint16_t GTIFF_PACKET_MATRIX_TYPE = 2;
constexpr uint16_t GTIFF_PACKET_MATRIX_CODE = 10;

// Header id 509: one directory entry. Values of up to four bytes travel in `value`
// (left-justified, as in the file); longer ones through `data`, which on reading must
// point at a buffer of count values (0x0C2A80F6 without one).
struct RQX_TIFF_TAG {
  uint16_t tag;
  uint16_t type;       // 1 BYTE, 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL
  uint32_t count;
  uint32_t value;
  void* data;
};

// A tag a program added for writing; its data is the module's own copy.
struct GTIFF_GENERIC {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  std::vector<unsigned char> data;   // count values in file order (little-endian)
};

// Decoded rows of one plane: a strip, or a row of tiles laid side by side (the bytes are
// in the record's TIFF_BUFFERS).
struct GTIFF_ROWS {
  size_t valid;          // bytes actually decoded
  int64_t key;           // strip index, or tile row; -1 when empty
  uint32_t first_row;    // image row of the first row held
  size_t stride;         // bytes per held row
  // PackBits strips of a mapped file are decoded as their rows are asked for: the coded
  // bytes used so far and the bytes the strip may decode to (valid grows towards it).
  // Rows before held_from were decoded straight into a caller's row and are not held.
  bool partial;
  size_t held_from;
  size_t coded_used;
  size_t capacity;
};

// The decoded run-length lines of one fax-coded strip or tile (compressions 2, 3, 4), in
// the codec's stored form, kept while rows of it are asked for.
struct GTIFF_FAX_RUNS {
  RQX_block<uint16_t> runs;
  int32_t used = 0;           // entries of runs
  int32_t capacity = 0;
  std::vector<int32_t> lines; // per decoded line: index of its first entry
  int32_t rows = 0;           // lines decoded
  int64_t key = -1;           // strip or tile index; -1 none
  int32_t failure = 0;        // status of a block that could not be decoded
};

// The strip or tile being fax-coded while it is written.
struct GTIFF_FAX_BLOCK {
  uint32_t width;             // pixels per row
  uint32_t rows;              // rows of the block
  uint32_t coded_rows;        // rows coded so far
};

// Bytes from calloc/realloc: a large zeroed block costs nothing until it is touched,
// which matters for strips that declare far more rows than their data hold.
struct GTIFF_BLOCK {
  std::unique_ptr<unsigned char[], RQX_free_deleter> bytes;
  size_t size = 0;
  unsigned char* data() const { return bytes.get(); }
  // n zeroed bytes in place of the block; false when memory runs out (the block is gone).
  bool zeroed(size_t n) {
    bytes.reset(static_cast<unsigned char*>(std::calloc(n ? n : 1, 1)));
    size = bytes ? n : 0;
    return bytes != nullptr;
  }
  // At least n bytes, the contents kept; false when memory runs out (the block stays).
  bool grow(size_t n) {
    if (bytes && size >= n) return true;
    unsigned char* b = static_cast<unsigned char*>(std::realloc(bytes.get(), n ? n : 1));
    if (!b) return false;
    bytes.release();
    bytes.reset(b);
    size = n;
    return true;
  }
};

struct TIFF_SPECS;

// The module's own working memory of one record, which neither the format nor the core
// lays out: created with the record, released with it.
struct TIFF_BUFFERS {
  GTIFF_BLOCK raw;                           // reading: the coded bytes of the last block read
  GTIFF_BLOCK planes[4];                     // reading: the decoded rows of each plane
  GTIFF_BLOCK tile_scratch;                  // reading: one decoded tile
  std::vector<unsigned char> entries;        // the directory as read, 12-byte entries (tag,
                                             // type, count in host order; value as stored)
  std::vector<GTIFF_GENERIC> generic;        // writing: tags a program added (header id 509)
  GTIFF_BLOCK gather[4];                     // writing: file-order rows of the strip being
                                             // gathered, per plane
  GTIFF_BLOCK coded;                         // writing: the coded bytes of the block being written
  GTIFF_BLOCK gathered;                      // writing, first record: finished blocks and
  size_t gathered_bytes = 0;                 // directories not yet on file, which end where
                                             // the record's file_end says
  TIFF_SPECS* in_place_of = nullptr;         // writing, first record: the record whose strip
  size_t in_place = 0;                       // being gathered lies in `gathered`, from here
  GTIFF_FAX_RUNS fax;                        // reading: the fax-coded block last decoded
  std::vector<uint16_t> fax_row;             // reading: one row of it, made into file order
};

// Resizes v to at least n elements (new ones zero); false when memory runs out.
template <typename T>
bool gtiff_grow(std::vector<T>& v, size_t n) {
  try {
    if (v.size() < n) v.resize(n);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

struct TIFF_SPECS {
  uint32_t rows_per_strip;
  int32_t rows_in_last_strip;
  int64_t* strip_byte_counts;     // one per strip or tile (32-bit on disk)
  int64_t* strip_offsets;         // one per strip or tile, from the file's start offset
  uint32_t flags;
  int32_t last_strip;             // -1 before the first
  unsigned char* last_strip_data; // the coded buffer of a strip being written
  int64_t last_strip_bytes;
  int64_t strip_buffer_size;      // bytes of one uncompressed strip
  int32_t num_strips;             // strips or tiles, times the samples when planar
  uint32_t rows_in_strip;         // rows written into the current strip
  unsigned char bitrev[256];
  GLZWENC lzw;

  TIFF_SPECS* next;
  TIFF_SPECS* prev;
  int64_t dir_offset;             // 0 while not on file
  int64_t next_pointer_pos;       // where the next-directory field lies, 0 unknown
  uint32_t width;
  uint32_t height;
  uint32_t subfile_type;
  uint32_t max_sample[4];
  uint32_t min_sample[4];
  uint16_t byte_order;            // 0x4D4D big-endian, otherwise little-endian
  uint16_t samples;
  uint16_t bits[4];
  uint16_t compression;
  uint16_t predictor;
  uint16_t photometric;
  uint16_t planar;
  uint16_t resolution_unit;
  uint16_t orientation;
  uint16_t overview_count;
  uint32_t tile_width;
  uint32_t tile_length;
  uint32_t tiles_across;
  uint32_t tiles_down;
  uint32_t x_resolution[2];
  uint32_t y_resolution[2];
  uint32_t packet_words;
  uint16_t* packets;              // in memory order of the file's bytes
  int64_t packet_offset;          // of tag 33918's words; 0 once they are only in memory
  int32_t packets_owned;          // 1 when the module allocated `packets`
  double matrix[16];
  uint32_t flag_registers[16];
  uint16_t colour_map[768];       // red 0-255, green 256-511, blue 512-767
  uint32_t colour_count;          // entries of the ColorMap held or asked for (header id 6)
  int32_t colour_pending;         // colour table kind set before its size
  double pixel_aspect;
  uint32_t t4_options;            // T4Options of compression 3 (bit 0: 2-D lines)
  uint16_t fill_order;            // FillOrder; 2: fax codes start in the low bit of a byte
  GTIFF_FAX_BLOCK fax;            // writing: the fax-coded block being coded

  // Reading: what each plane's decoded rows hold.
  GTIFF_ROWS planes[4];

  TIFF_BUFFERS* buffers;          // the record's own working memory

  // Writing.
  uint32_t rows_written;          // rows of this image taken so far
  int64_t offsets_pos;            // where the strip offsets lie on file (entry value or array)
  int64_t counts_pos;             // where the strip byte counts lie
  int64_t flag_registers_pos;     // where the 16 flag registers lie, 0 when not written
  int64_t file_end;               // first record: end of the data written so far (from the
                                  // base); the in-memory back end's end is its capacity
  int32_t write_failure;          // first record: the status of the first strip or directory
                                  // that could not be written; nothing is written after it
};

// ---- Module entry points ---------------------------------------------------------------

GFILE* RQX_open_TIFF_r(GFILE* file);
int RQX_open_TIFF_w(GFILE* file);
void RQX_register_tiff();

// ---- Shared between the module's files -------------------------------------------------

// Defaults of a new record; the caller zeroed it.
void RQX_init_tiff_struct(TIFF_SPECS* t);
// Layout of `source` into `destination` (not its size, packets or position in the chain).
void RQX_tiff_copy_specs(const TIFF_SPECS* source, TIFF_SPECS* destination);
TIFF_SPECS* RQX_tiff_new_record(GFILE* file);
TIFF_SPECS* RQX_tiff_first(GFILE* file);
// Frees what hangs from one record (not the record).
void RQX_tiff_free_record_contents(TIFF_SPECS* t);
// The record's working memory, made when missing; null (status 0x0C2A80A6) when memory
// runs out.
TIFF_BUFFERS* RQX_tiff_buffers(GFILE* file, TIFF_SPECS* t);
void RQX_tiff_install_slots(GFILE* file, bool reading);
int RQX_tiff_get_format(GFILE* file);
// The record's compression code with the handle's compression kind and variant (0: none).
void RQX_tiff_set_compression(GFILE* file, TIFF_SPECS* t, int32_t compression);
void RQX_tiff_set_format(GFILE* file, int data_type);
// Strip or tile layout of a record for writing; 0, or 1 with a status.
int RQX_tiff_compute_strips(GFILE* file, TIFF_SPECS* t);
// A one-band record being written takes the handle's depth of 2 to 8 bits.
void RQX_tiff_take_handle_depth(GFILE* file, TIFF_SPECS* t);
// Bytes of one row of one plane (width pixels) of a record.
uint64_t RQX_tiff_row_bytes(const TIFF_SPECS* t, uint32_t width);
// The most bytes a coded strip or tile of `count` bytes can decode to in the record's
// compression (none, LZW, PackBits; others: count).
uint64_t RQX_tiff_decoded_bound(const TIFF_SPECS* t, int64_t count);
// Writes whatever the record still owes the file: missing rows, its directory, its strip
// tables. 0, or 1 with a status.
int RQX_tiff_finish_image(GFILE* file, TIFF_SPECS* t);
// Puts the finished blocks the writer gathered on file (the writer gathers them while a
// new file is written, never in a file opened for reading back or in memory). 0, or 1
// with a status (0x0C2A803E; the file then takes no more writes).
int RQX_tiff_write_gathered(GFILE* file);
// Rewrites the active record's 16 flag registers where its directory on file keeps them.
// 0; 1 when the directory is not on file (0x0C2A80DE) or has no flag-register tag.
int RQX_update_calvflags(GFILE* file);
// Writes the first directory and the file header's pointer to it.
int RQX_tifwritehdr(GFILE* file);
void RQX_tiff_rewind(GFILE* file);
void RQX_tiff_drop_read_cache(TIFF_SPECS* t);
int RQX_tiff_handle_from_record(GFILE* file, TIFF_SPECS* t);
// The stored bytes of row y of a plane (decoded, differencing undone), or null with a status.
const unsigned char* RQX_tiff_stored_row(GFILE* file, TIFF_SPECS* t, int plane, uint32_t y);

// ---- Fax codings (compressions 2, 3 and 4) ------------------------------------------------

inline bool RQX_tiff_is_fax(const TIFF_SPECS* t) {
  return t->compression == GTIFF_COMP_CCITT_MH || t->compression == GTIFF_COMP_CCITT_G3 ||
         t->compression == GTIFF_COMP_CCITT_G4;
}
// Row y of a fax-coded stripped image in file order (first pixel in the top bit), or null
// with a status; a strip that cannot be decoded serves none of its rows.
const unsigned char* RQX_do_CCITT_data(GFILE* file, TIFF_SPECS* t, uint32_t y);
// The runs of row y of a fax-coded stripped image in the codec's stored form, or null with
// a status; *count: the entries from the first run to the end of the decoded strip.
const uint16_t* RQX_tiff_fax_row_runs(GFILE* file, TIFF_SPECS* t, uint32_t y, size_t* count);
// The same for row r of fax-coded block `index` (a strip or tile `width` pixels wide that
// holds `rows` rows).
const uint16_t* RQX_tiff_fax_block_row_runs(GFILE* file, TIFF_SPECS* t, int64_t index, uint32_t width, uint32_t rows,
                                            uint32_t r, size_t* count);
// Decodes fax-coded block `index` (a tile `width` pixels wide) into rows of row_length bytes
// in file order at dest (capacity bytes); the bytes of the rows decoded, or -1 with a status.
int64_t RQX_tiff_fax_decode_rows(GFILE* file, TIFF_SPECS* t, int64_t index, uint32_t width, unsigned char* dest,
                                 size_t capacity, size_t row_length);
// Codes `rows` rows of `width` pixels (file order, row_length bytes apart) as one strip or
// tile of the record's compression; *out and *length: the coded bytes in file order, in
// the handle's fax state until the next block. 1, or 0 with a status.
int RQX_tiff_fax_code_block(GFILE* file, TIFF_SPECS* t, const unsigned char* rows, uint32_t count, uint32_t width,
                            size_t row_length, const unsigned char** out, size_t* length);
// The current row of a fax-coded strip of compression 4 or 2 as a run-length line; *size:
// the buffer's bytes in, the bytes used out (or, when too small, an estimate of the size
// needed, with status 0x0C2A8016). 1, or 0 with a status.
int RQX_gtifrle_G4(GFILE* file, uint16_t* runs, int32_t* size);
int RQX_gtifrle_G3b(GFILE* file, uint16_t* runs, int32_t* size);
// Code one row (packed, the first pixel in the top bit of the first 16-bit unit) into the
// block being coded, as compression 4, 3 (one-dimensional lines after end-of-line codes)
// and 2 (byte-aligned lines). 0, or 1 with a status.
int tif_putbin_G4_line(GFILE* file, const uint16_t* packed);
int tif_putbin_G3_line(GFILE* file, const uint16_t* packed);
int tif_putbin_G3b_line(GFILE* file, const uint16_t* packed);

// Slots.
int RQX__tifgetline(GFILE* file, int count, void** planes);
int RQX_tiff_interleaved_wrapper(GFILE* file, void* buffer);
int RQX_tiff_get_line16(GFILE* file, int count, void** planes);
int RQX_tiff_putline(GFILE* file, int count, void** planes);
int RQX_tiff_put_line(GFILE* file, int count, void** planes);
int RQX_tiff_put_line16(GFILE* file, int count, void** planes);
int RQX_tiff_put_interleaved(GFILE* file, void* buffer);
// Moves the writer forward to `line`, writing the rows passed over as zero rows. 0/1.
int RQX_tiff_skip_to_row(GFILE* file, int line);
// Whole tiles; the current line is the tile index. puttile's array holds, after the band
// buffers, a pointer to the solid value that fills null band buffers (or null): one band
// takes it as the sample, three and four bands as a 24-bit colour with band 0 in bits
// 16-23.
int RQX_tiff_puttile(GFILE* file, int count, void** planes);
int RQX_tiff_gettile(GFILE* file, int count, void** planes);
int RQX_tiff_getrletile(GFILE* file, int count, void** planes);
int RQX_tiff_getrleline(GFILE* file, int count, void** planes);
int RQX_tiff_putrleline(GFILE* file, int count, void** planes);
int RQX_tiff_get_hdr(GFILE* file, int id, void* value);
int RQX_tiff_set_hdr_data(GFILE* file, int id, void* value);
int RQX_tiff_get_stat(GFILE* file, GSTAT* stat);
int RQX_tiff_set_stat(GFILE* file, GSTAT* stat);
int RQX_tiff_getvlt(GFILE* file, GVLT* vlt);
int RQX_tiff_get_packet_data(GFILE* file, void* buffer);
int RQX_tiff_put_packet_data(GFILE* file, void* buffer);
int RQX_set_active_tiff_ov(GFILE* file, int index);
int RQX_tiff_seek(GFILE* file, int line);
int RQX_tiff_find_num_images(GFILE* file);
int RQX_tiff_set_num_images(GFILE* file, int count);
int RQX_tiff_set_active_image(GFILE* file, int index);
int RQX_tiff_randomize(GFILE* file);
// Copying between two TIFF handles (this file is the source): the layout of the active
// image, the overviews, and the coded strips or tiles as they stand. 0, or 1 with a status.
int RQX_tiff_initstdhdr(GFILE* source, GFILE* destination);
int RQX_tiff_init_ov(GFILE* source, GFILE* destination);
int RQX_tiff_copy_data(GFILE* source, GFILE* destination);
void RQX_close_tiff(GFILE* file);
void RQX_free_tiff_stuff(GFILE* file);
int64_t RQX_tiff_getimageoffset(GFILE* file);
