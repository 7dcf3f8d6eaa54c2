// Sun raster files: the header reader, the read and write opens and the module's
// registration with the library.
#include <cstdlib>
#include <cstring>

#include "rqx/SUN/sun.h"

namespace {

// Turns a Sun raster header into a ready handle, and prepares a fresh record for writing. The read
// open picks the byte order by which the magic number matches, checks the header words against
// each other and the file length, and only then allocates the map, line buffer and line tables
// whose sizes come from them. Its failures leave through refuse, which releases the module's
// record before returning null. Both opens install the same slots, through which the library
// reaches the line, header and seek functions.
uint32_t be32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t le32(const unsigned char* p) {
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// A failed open leaves the record to the core; what hangs from the specs goes here.
GFILE* refuse(GFILE* f, int32_t status, const char* detail) {
  // A status of 0 means the failing step has already set one, as sun_new_line_tables does.
  if (status) RQX_FAIL(f, status, detail);
  // This comes before the record is freed, because it finds the map, row and carry table through
  // f->specs.
  RQX_sunras_freespecs(f);
  std::free(f->specs);
  f->specs = nullptr;
  return nullptr;
}

// A bilevel file's colour map decides which bit value is dark: set bits are black unless
// entry 1 is lighter than entry 0.
bool set_bits_are_light(const unsigned char* table) {
  // Brightness is the plain sum of the three samples. White then black gives 765 and 0, so set
  // bits are dark; equal sums also count as dark.
  int first = table[0] + table[1] + table[2];
  int second = table[3] + table[4] + table[5];
  return second > first;
}

// Decoded run-length data is at most 256 bytes for every 3 coded bytes.
int64_t most_decoded(int64_t coded) { return (coded / 3 + 1) * SUN_MAX_RUN; }

}  // namespace

// Both pointers must be null or heap blocks on entry. A height of zero or less still gets one
// entry, and the zero fill marks lines as not yet recorded. After a failure, whichever table was
// allocated stays owned by the handle and record.
bool sun_new_line_tables(GFILE* f, SUN_SPECS* s, int32_t height) {
  std::free(f->line_offsets);
  std::free(s->line_carry);
  size_t n = height > 0 ? size_t(height) : 1;
  f->line_offsets = static_cast<int64_t*>(std::calloc(n, sizeof(int64_t)));
  s->line_carry = static_cast<int32_t*>(std::calloc(n, sizeof(int32_t)));
  if (rqx_ck_alloc(f->line_offsets, "sun line index") || rqx_ck_alloc(s->line_carry, "sun line index")) {
    f->status = RQX_NO_MEMORY;
    return false;
  }
  return true;
}

// The getline slot chooses between resampling and the library's line read, while get_line is the
// decoder that handles one file line; putline and put_line are paired by name in the same way.
void sun_install_slots(GFILE* f) {
  f->getline = RQX_sunras_getline;
  f->get_line = RQX_sunras__getline;
  f->getrleline = RQX_sunras_getrleline;
  f->putline = RQX_sunras_putline;
  f->put_line = RQX_sunras__putline;
  f->putrleline = RQX_sunras_putrleline;
  f->gethdr = RQX_sunras_gethdr;
  f->sethdr = RQX_sunras_sethdr;
  f->getstat = RQX_sunras_getstat;
  f->setstat = RQX_sunras_setstat;
  f->getvlt = RQX_sunras_getvlt;
  f->getformat = RQX_sunras_getformat;
  f->copydata = RQX_sunras_copydata;
  f->initstdhdr = RQX_sunras_initstdhdr;
  f->wrthdr = RQX_sunras_wrthdr;
  f->seek = RQX_sunras_seek;
  f->rewind = RQX_sunras_rewind;
  f->getimageoff = RQX_getimageoffset;
  f->randomize = RQX_sunras_randomize;
  f->close = RQX_sunras_close;
  f->freespecs = RQX_sunras_freespecs;
}

GFILE* RQX_open_sunras_r(GFILE* f) {
  unsigned char h[SUN_HEADER_SIZE];
  f->frewind(f->file);
  if (f->fread(h, 1, SUN_HEADER_SIZE, f->file) != SUN_HEADER_SIZE) return refuse(f, RQX_READ_FAILED, "sun header");
  uint32_t (*word)(const unsigned char*) = nullptr;
  uint16_t byte_order = 0;
  if (be32(h) == SUN_MAGIC) {
    word = be32;
    byte_order = 0x4D4D;
  } else if (le32(h) == SUN_MAGIC) {
    word = le32;
  } else {
    return refuse(f, RQX_READ_FAILED, "sun magic");
  }
  SUN_SPECS* s = static_cast<SUN_SPECS*>(std::calloc(1, sizeof(SUN_SPECS)));
  if (rqx_ck_alloc(s, "sun specs")) return refuse(f, RQX_NO_MEMORY, nullptr);
  f->specs = s;
  // The order here is the order of the words in the file, so it must not follow any rearrangement
  // of the struct.
  uint32_t* fields[SUN_HEADER_WORDS] = {&s->magic, &s->width, &s->height, &s->depth,
                                        &s->length, &s->type, &s->map_type, &s->map_length};
  for (int i = 0; i < SUN_HEADER_WORDS; ++i) *fields[i] = word(h + 4 * i);
  s->byte_order = byte_order;

  // Types 4 (TIFF), 5 (IFF) and the experimental ones carry data this module cannot read.
  if (s->type > SUN_TYPE_RGB) return refuse(f, RQX_NOT_STANDARD2, "sun image type");
  if (s->depth != 1 && s->depth != 8 && s->depth != 24 && s->depth != 32)
    return refuse(f, RQX_NOT_STANDARD2, "sun depth");
  // The handle keeps sizes as signed 32-bit numbers, so larger ones are refused before the
  // conversion below.
  if (s->width == 0 || s->height == 0 || s->width > INT32_MAX || s->height > INT32_MAX)
    return refuse(f, RQX_NOT_STANDARD2, "sun size");
  if (s->map_type > SUN_MAP_RAW || (s->map_type == SUN_MAP_NONE && s->map_length != 0) ||
      (s->map_type == SUN_MAP_RGB && s->map_length % 3 != 0))
    return refuse(f, RQX_NOT_STANDARD2, "sun colour map");

  // Every size is bounded by the bytes the file holds before anything is allocated.
  int64_t length = rqx_file_length(f);
  int64_t data = int64_t(SUN_HEADER_SIZE) + s->map_length;
  if (length < data) return refuse(f, RQX_READ_FAILED, "sun colour map");
  int64_t coded = length - data;
  s->line_bytes = sun_line_bytes(s->width, s->depth);
  // Coded data can expand, so its limit is the most it could decode to; plain data must be present
  // byte for byte.
  int64_t room = s->type == SUN_TYPE_RLE ? most_decoded(coded) : coded;
  // Dividing avoids overflow in height times line size. A 10-pixel bilevel line takes 2 bytes, so
  // 100 plain bytes allow 50 lines and a height of 51 is refused.
  if (s->line_bytes > room || int64_t(s->height) > room / s->line_bytes)
    return refuse(f, RQX_READ_FAILED, "sun image data");

  if (s->map_type != SUN_MAP_NONE && s->map_length != 0) {
    s->map = static_cast<unsigned char*>(std::malloc(s->map_length));
    if (rqx_ck_alloc(s->map, "sun colour map")) return refuse(f, RQX_NO_MEMORY, nullptr);
    if (f->fseek(f->file, SUN_HEADER_SIZE, SEEK_SET) != 0 ||
        f->fread(s->map, 1, s->map_length, f->file) != s->map_length)
      return refuse(f, RQX_READ_FAILED, "sun colour map");
  }
  // An RGB map becomes the handle's colour table; a raw map has no defined layout.
  if (s->map && s->map_type == SUN_MAP_RGB) {
    // The table has 256 zeroed entries whatever the map's size, so an index past the map gives
    // black.
    f->colour_lookup = static_cast<unsigned char*>(std::calloc(3 * SUN_MAX_COLOURS, 1));
    if (rqx_ck_alloc(f->colour_lookup, "sun colour table")) return refuse(f, RQX_NO_MEMORY, nullptr);
    uint32_t third = s->map_length / 3;
    uint32_t colours = third < SUN_MAX_COLOURS ? third : SUN_MAX_COLOURS;
    // Turns the map's three planes into red, green, blue triples: with 256 colours, entry 1 comes
    // from bytes 1, 257 and 513.
    for (uint32_t j = 0; j < colours; ++j)
      for (uint32_t c = 0; c < 3; ++c) f->colour_lookup[3 * j + c] = s->map[c * third + j];
    f->vlt_bits = 8;
    if (s->depth == 1 && colours >= 2) s->invert = set_bits_are_light(f->colour_lookup);
  } else {
    f->vlt_bits = 0;
  }

  f->width = int32_t(s->width);
  f->height = int32_t(s->height);
  f->bands = s->depth >= 24 ? 3 : 1;
  f->bits = s->depth == 1 ? 1 : 8;
  f->current_line = 0;
  f->standard = RQX_STD_SUN;
  f->active_ov = -1;
  // The line size includes the padding to 16 bits, which the unpacking of bilevel words relies on.
  s->row = static_cast<unsigned char*>(std::malloc(size_t(s->line_bytes)));
  if (rqx_ck_alloc(s->row, "sun line buffer")) return refuse(f, RQX_NO_MEMORY, nullptr);
  if (!sun_new_line_tables(f, s, f->height)) return refuse(f, 0, nullptr);
  s->carry_count = 0;
  // Line reads go on from the current position, so the file must stand at the first image byte
  // when the open returns.
  if (f->fseek(f->file, data, SEEK_SET) != 0) return refuse(f, RQX_READ_FAILED, "sun image data");
  sun_install_slots(f);
  f->data_type = RQX_sunras_getformat(f);
  return f;
}

// Returns 0 on success. An existing record is reused and its header fields are reset.
int RQX_open_sunras_w(GFILE* f) {
  if (!f->specs) {
    f->specs = std::calloc(1, sizeof(SUN_SPECS));
    if (rqx_ck_alloc(f->specs, "sun specs")) {
      f->status = RQX_NO_MEMORY;
      return 1;
    }
  }
  SUN_SPECS* s = sun_specs(f);
  s->magic = SUN_MAGIC;
  s->width = uint32_t(f->width > 0 ? f->width : 0);
  s->height = uint32_t(f->height > 0 ? f->height : 0);
  // One band of 1 bit gives depth 1, which is written run-length coded; three bands of 8 bits give
  // 24, which is written plain.
  s->depth = uint32_t(f->bands * f->bits);
  s->length = 0;
  s->type = s->depth == 1 ? SUN_TYPE_RLE : SUN_TYPE_STANDARD;
  s->map_type = SUN_MAP_NONE;
  s->map_length = 0;
  s->byte_order = 0x4D4D;
  s->carry_count = 0;
  f->standard = RQX_STD_SUN;
  sun_install_slots(f);
  return 0;
}

// Fits the read open to the reader's signature; the name and the two numbers are not needed.
static GFILE* open_sun_row(GFILE* f, const char*, int, int) { return RQX_open_sunras_r(f); }

void RQX_register_sun() {
  RQX_register_reader(RQX_PROBE_SUN, RQX_READER{nullptr, open_sun_row});
  RQX_register_writer(RQX_STD_SUN, RQX_open_sunras_w);
}
