// BMP headers: reading and checking the file and info headers and the colour table,
// writing them, the data-type mapping, and the header-data, status-record and colour
// table slots. Every field read from a file is checked before anything is sized by it.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/byteorder.h"
#include "rqx/BMP/bmp.h"

namespace {

constexpr int64_t kMaxFileSize = 0xFFFFFFFFLL;  // bfSize is 32 bits
// Metres in one inch: pixels per metre times this gives pixels per inch.
constexpr double kInchesPerMetre = 0.0254;
// Comes to about 39.37, the inches in a metre: pixels per inch times this gives pixels per metre.
constexpr double kMetresPerInchTimes100 = 100 * 0.39370078740157477;

// Returns false so that a bool reader can set the status and give up in one statement; callers
// that return int follow it with a comma and 1.
bool fail_read(GFILE* f, const char* what) {
  RQX_FAIL(f, RQX_READ_FAILED, what);
  return false;
}

bool read_bytes(GFILE* f, unsigned char* to, size_t n) { return f->fread(to, 1, n, f->file) == n; }

// Tells whether the compression and resolution fields count: a 12-byte core header has neither, so
// the code below tests this before relying on them.
bool windows(const BMP_SPECS* s) { return !s->is_os2; }

// Open for modification: the header is on file and the mode may read it back.
bool frozen(const GFILE* f) {
  // A handle opened with RQX_MODE_WRITE alone does not count, even once its header is out. Where
  // this holds, the set slots leave width, height and data type as they are, because rows already
  // on file depend on them.
  return (f->open_mode & (RQX_MODE_READ | RQX_MODE_MODIFY | RQX_MODE_WRITE_MODIFY)) &&
         (f->flags & RQX_F_HEADER_WRITTEN);
}

bool writing(const GFILE* f) { return (f->open_mode & (RQX_MODE_WRITE | RQX_MODE_WRITE_MODIFY)) != 0; }

// Entries in a full colour table for the depth. 0 is a valid answer, a 24-bit file with no table,
// while -1 marks a depth the module does not handle; callers must keep the two apart.
int colours_of_depth(int bit_count) {
  switch (bit_count) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    case 24: return 0;
    default: return -1;
  }
}

// Reads from the current file position, so it has to run straight after the info header.
// entry_size is 4 for Windows and 3 for OS/2. The caller must have limited s->colours to 256, the
// size of the table filled here.
bool read_colour_table(GFILE* f, BMP_SPECS* s, int entry_size) {
  unsigned char entry[4] = {};
  for (int i = 0; i < s->colours; ++i) {
    if (!read_bytes(f, entry, size_t(entry_size))) return fail_read(f, "BMP colour table");
    // Three bytes are kept in either layout and the fourth is set to 0, so later code need not
    // know which header the table came from.
    std::memcpy(s->colour_table[i], entry, 3);
    s->colour_table[i][3] = 0;
  }
  return true;
}

// A file whose pixel data cannot hold what the header promises is refused before any
// buffer is sized from it: a stored row must fit, and so must the least bytes each row
// takes (a run-length row needs two bytes for every 255 pixels).
bool data_fits(GFILE* f, BMP_SPECS* s) {
  const BMP_INFO_HEADER& h = s->info_header;
  // Bytes from the start of the pixel data to the end of the file. It is zero or negative when
  // bfOffBits points at or past the end.
  int64_t room = s->file_size - s->data_offset;
  if (s->data_offset < BMP_FILE_HEADER_SIZE || room <= 0) return fail_read(f, "BMP bfOffBits");
  int64_t least_row;
  if (windows(s) && h.biCompression != BMP_RGB) {
    // At a width of 300 this gives 2 * (554 / 255) = 4 bytes: one run of 255 pixels and one of 45,
    // two bytes each.
    least_row = 2 * ((int64_t(h.biWidth) + 254) / 255);
  } else {
    least_row = bmp_row_bytes(h.biWidth, h.biBitCount);
  }
  // A row takes at least two bytes in either form, so with 1000 bytes of room a height above 500
  // is refused. Dividing the room keeps the test clear of a large product.
  if (least_row > room || int64_t(h.biHeight) > room / 2) return fail_read(f, "BMP pixel data too short");
  return true;
}

// b holds the whole 40-byte header, starting at biSize. The checks come before the colour table is
// read, since they settle how many entries it has.
bool read_windows_header(GFILE* f, BMP_SPECS* s, const unsigned char* b) {
  BMP_INFO_HEADER& h = s->info_header;
  h.biSize = plat_get_le32(b);
  h.biWidth = int32_t(plat_get_le32(b + 4));
  h.biHeight = int32_t(plat_get_le32(b + 8));
  h.biPlanes = plat_get_le16(b + 12);
  h.biBitCount = plat_get_le16(b + 14);
  h.biCompression = plat_get_le32(b + 16);
  h.biSizeImage = plat_get_le32(b + 20);
  h.biXPelsPerMeter = int32_t(plat_get_le32(b + 24));
  h.biYPelsPerMeter = int32_t(plat_get_le32(b + 28));
  h.biClrUsed = plat_get_le32(b + 32);
  h.biClrImportant = plat_get_le32(b + 36);
  // A height of INT_MIN has no positive counterpart.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT_MIN) return fail_read(f, "BMP size");
  // A negative height marks a file stored from the top row down: -200 becomes a height of 200 with
  // BMP_TOP_FIRST. Code after this point can count on a positive height.
  if (h.biHeight < 0) {
    h.biHeight = -h.biHeight;
    s->orientation = BMP_TOP_FIRST;
  } else {
    s->orientation = BMP_BOTTOM_FIRST;
  }
  s->colours = colours_of_depth(h.biBitCount);
  if (s->colours < 0) return fail_read(f, "BMP bit count");
  // Has to come before the next step: it keeps the count within colour_table and makes the cast to
  // int32_t harmless.
  if (h.biClrUsed > uint32_t(BMP_MAX_COLOURS)) return fail_read(f, "BMP biClrUsed");
  // An 8-bit file with biClrUsed 16 has a 16-entry table; 0 stands for the full 256. A 24-bit file
  // keeps a count of 0 whatever biClrUsed holds, so no table is read for it.
  if (s->colours != 0 && h.biClrUsed != 0) s->colours = int32_t(h.biClrUsed);
  return read_colour_table(f, s, 4);
}

// The core header's sizes are unsigned 16-bit values, so no height can be negative and rows run
// from the bottom up. It has no count of colours used either, so the table has the full number for
// its depth.
bool read_os2_header(GFILE* f, BMP_SPECS* s, const unsigned char* b) {
  BMP_INFO_HEADER& h = s->info_header;
  h.biSize = plat_get_le32(b);
  h.biWidth = plat_get_le16(b + 4);
  h.biHeight = plat_get_le16(b + 6);
  h.biPlanes = plat_get_le16(b + 8);
  h.biBitCount = plat_get_le16(b + 10);
  if (h.biWidth == 0 || h.biHeight == 0) return fail_read(f, "BMP size");
  s->orientation = BMP_BOTTOM_FIRST;
  s->colours = colours_of_depth(h.biBitCount);
  if (s->colours < 0) return fail_read(f, "BMP bit count");
  return read_colour_table(f, s, 3);
}

// Library bilevel pixels are 1 for black: a 1-bit file whose first colour is the darker
// one is read with its bits inverted.
bool first_colour_darker(const BMP_SPECS* s) {
  // A plain sum of the three components is enough to tell which of two colours is darker. Black
  // then white gives 0 < 765, so the bits are inverted; equal sums leave them alone.
  auto level = [&](int i) { return int(s->colour_table[i][0]) + s->colour_table[i][1] + s->colour_table[i][2]; };
  return s->info_header.biBitCount == 1 && s->colours == 2 && level(0) < level(1);
}

// Positive values are micrometres per pixel, negative ones pixels per inch, and 0 means not known.
// 100 gives 1e6 / 100 = 10000 pixels per metre; -300 gives 300 * 39.37 = 11811 after rounding.
int32_t resolution_to_ppm(int32_t v) {
  if (v > 0) return int32_t(1e6 / v + 0.5);
  if (v < 0) return int32_t(-double(v) * kMetresPerInchTimes100 + 0.5);
  return 0;
}

// Sets both directions alike and so overwrites a vertical value derived from an aspect ratio.
// derive_vertical has to run after this for the ratio to show in the header.
void set_resolution(BMP_SPECS* s, int32_t v) {
  int32_t ppm = windows(s) ? resolution_to_ppm(v) : 0;
  s->info_header.biXPelsPerMeter = s->info_header.biYPelsPerMeter = ppm;
}

// The vertical resolution for an aspect ratio (horizontal over vertical); false when it
// does not fit the field.
bool derive_vertical(BMP_SPECS* s, double aspect) {
  // A ratio of 0 means none was given, so pixels are taken as square. s->aspect is not touched
  // here; a caller that wants it cleared does so itself.
  if (aspect == 0.0) {
    s->info_header.biYPelsPerMeter = s->info_header.biXPelsPerMeter;
    return true;
  }
  // With 11811 horizontally and a ratio of 2 this is trunc(5905.5 + 0.5) = 5906.
  double y = std::trunc(s->info_header.biXPelsPerMeter / aspect + 0.5);
  // The test comes before the cast, because converting an infinite, NaN or out-of-range double to
  // int32_t is undefined. On refusal neither the stored ratio nor the field has changed.
  if (!std::isfinite(y) || y < INT32_MIN || y > INT32_MAX) return false;
  s->aspect = aspect;
  s->info_header.biYPelsPerMeter = int32_t(y);
  return true;
}

int32_t get_resolution(const BMP_SPECS* s) {
  const BMP_INFO_HEADER& h = s->info_header;
  if (!windows(s) || h.biXPelsPerMeter == 0 || h.biYPelsPerMeter == 0) return 0;
  return -int32_t(h.biXPelsPerMeter * kInchesPerMetre);
}

double get_aspect(const BMP_SPECS* s) {
  const BMP_INFO_HEADER& h = s->info_header;
  // A zero in either field means the resolution is not known. The test also keeps the division
  // below from having a zero divisor.
  if (!windows(s) || h.biXPelsPerMeter == 0 || h.biYPelsPerMeter == 0) return 0.0;
  return double(h.biXPelsPerMeter) / double(h.biYPelsPerMeter);
}

int32_t get_compression(const BMP_SPECS* s) {
  int bits = s->info_header.biBitCount;
  // Only 4- and 8-bit Windows images report their code; the other depths and OS/2 files report 0
  // whatever the field holds.
  return windows(s) && (bits == 4 || bits == 8) ? int32_t(s->info_header.biCompression) : 0;
}

// Ids whose value is not a single 32-bit integer: an unknown one is left as it is.
bool wide_value(int id) {
  return id == RQX_HDR_MATRIX || (id >= RQX_HDR_TITLE && id <= RQX_HDR_TEXT3) ||
         (id >= RQX_HDR_MIN_SAMPLE8 && id <= RQX_HDR_REAL2) || id >= RQX_HDR_GENERIC_TAG;
}

// Little-endian fields into a byte block.
struct Put {
  // Points at the next byte to fill. Each call moves it on by the size of its field, so the order
  // of the calls is the layout on file, and the caller must provide enough room.
  unsigned char* p;
  void u16(uint32_t v) { plat_put_le16(p, uint16_t(v)); p += 2; }
  void u32(uint32_t v) { plat_put_le32(p, v); p += 4; }
};

bool fail_header(GFILE* f, int32_t code, const char* what) {
  RQX_FAIL(f, code, what);
  return false;
}

// The colour table written after the info header: `n` entries of blue, green, red, 0.
void make_colour_table(GFILE* f, BMP_SPECS* s, int bit_count, int n, unsigned char* out) {
  // The sources are tried in order: the handle's colour table, black and white for 1 bit, the
  // lookup bytes, then a grey ramp. The 16-bit components of the handle's table are cut to their
  // high byte, so 0xFF00 is stored as 255.
  for (int k = 0; k < n; ++k) {
    unsigned char rgb[3];
    if (f->vlt) {
      rgb[0] = uint8_t(f->vlt[k].red >> 8);
      rgb[1] = uint8_t(f->vlt[k].green >> 8);
      rgb[2] = uint8_t(f->vlt[k].blue >> 8);
    } else if (bit_count == 1) {
      // Index 1 is black, as the library's bilevel pixels are.
      rgb[0] = rgb[1] = rgb[2] = k == 0 ? 255 : 0;
    } else if (f->colour_lookup) {
      std::memcpy(rgb, f->colour_lookup + 3 * k, 3);
    } else {
      rgb[0] = rgb[1] = rgb[2] = uint8_t(k);
    }
    // Each byte also goes into the record, so that RQX_BMP_getvlt returns the colours that were
    // written. Red and blue change places because the file stores blue first.
    out[4 * k] = s->colour_table[k][0] = rgb[2];
    out[4 * k + 1] = s->colour_table[k][1] = rgb[1];
    out[4 * k + 2] = s->colour_table[k][2] = rgb[0];
    out[4 * k + 3] = s->colour_table[k][3] = 0;
  }
}

// Depth on file for a data type. The one-band byte types take theirs from f->bits, so that must be
// settled before the call; 0 means the type has no BMP form.
int bit_count_of_type(GFILE* f, int data_type) {
  switch (data_type) {
    case RQX_DT_BILEVEL: case RQX_DT_BILEVEL_RLE: case RQX_DT_CCITT3: case RQX_DT_CCITT4: return 1;
    case RQX_DT_BYTE: case RQX_DT_GREY_RLE: case RQX_DT_BYTERUNS: case RQX_DT_GREY_JPEG: return f->bits;
    case RQX_DT_RGB_RLE: case RQX_DT_RGB_BYTERUNS: case RQX_DT_RGB: case RQX_DT_RGB_JPEG: return 24;
    default: return 0;
  }
}

bool compressed_type(int data_type) {
  return data_type >= RQX_DT_BILEVEL_RLE && data_type != RQX_DT_RGB && data_type != RQX_DT_CMYK;
}

}  // namespace

// Puts the record into the state of an empty 24-bit Windows image. The three buffer pointers are
// cleared without being freed, so this is for a record that owns no buffers yet.
void init_bmp_struct(BMP_SPECS* s) {
  s->file_header = BMP_FILE_HEADER{{'B', 'M'}, 0, 0, 0, BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE};
  s->info_header = BMP_INFO_HEADER{BMP_INFO_HEADER_SIZE, 0, 0, 1, 24, BMP_RGB, 0, 0, 0, 0, 0};
  s->is_os2 = 0;
  s->colours = 0;
  s->data_offset = 0;
  s->line_buffer = s->bit_buffer = s->buffer = nullptr;
  s->cursor = 0;
  // Lines reach a writer top row first, as every other format of the library takes
  // them; a caller that gives the bottom row first sets orientation 6.
  s->orientation = BMP_TOP_FIRST;
}

int RQX_bmp_read_header(GFILE* f) {
  BMP_SPECS* s = bmp_specs(f);
  f->frewind(f->file);
  s->file_size = rqx_file_length(f);
  unsigned char b[BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE];
  // Reads the file header plus the four bytes of the info header's size field, 18 in all. That
  // size decides how many more bytes belong to the header.
  if (s->file_size < 0 || !read_bytes(f, b, BMP_FILE_HEADER_SIZE + 4)) return fail_read(f, "BMP header"), 1;
  BMP_FILE_HEADER& fh = s->file_header;
  std::memcpy(fh.bfType, b, 2);
  fh.bfSize = plat_get_le32(b + 2);
  fh.bfReserved1 = plat_get_le16(b + 6);
  fh.bfReserved2 = plat_get_le16(b + 8);
  fh.bfOffBits = plat_get_le32(b + 10);
  uint32_t size = plat_get_le32(b + BMP_FILE_HEADER_SIZE);
  unsigned char* info = b + BMP_FILE_HEADER_SIZE;
  bool ok;
  if (size == BMP_INFO_HEADER_SIZE) {
    ok = read_bytes(f, info + 4, BMP_INFO_HEADER_SIZE - 4) && read_windows_header(f, s, info);
  } else if (size == BMP_CORE_HEADER_SIZE) {
    // Set before the size and colour checks, because data_fits asks windows() which row layout to
    // reckon with.
    s->is_os2 = 1;
    ok = read_bytes(f, info + 4, BMP_CORE_HEADER_SIZE - 4) && read_os2_header(f, s, info);
  } else {
    ok = false;
  }
  if (!ok) {
    // A short read inside the && chain sets no status, and neither does an unknown header size.
    // One set by the header readers is kept, as it names the cause more closely.
    if (!f->status) fail_read(f, "BMP header");
    return 1;
  }
  s->data_offset = fh.bfOffBits;
  if (!data_fits(f, s)) return 1;
  // Needs the colour table and the bit count, so it comes after the header has been read and
  // accepted.
  s->invert_bits = first_colour_darker(s) ? 1 : 0;
  return 0;
}

// Besides returning the data type, this brings f->bands and f->bits into line with the header. A
// layout it cannot name sets the status and still returns RQX_DT_BYTE, so a caller has to look at
// f->status to tell failure from a real byte image.
int RQX_BMP_get_format(GFILE* f) {
  BMP_SPECS* s = bmp_specs(f);
  BMP_INFO_HEADER& h = s->info_header;
  // Until the header is written, a writer's 4- or 8-bit depth follows the handle's bits.
  if (writing(f) && !(f->flags & RQX_F_HEADER_WRITTEN) && (h.biBitCount == 4 || h.biBitCount == 8) &&
      (f->bits == 4 || f->bits == 8) && f->bands == 1) {
    h.biBitCount = uint16_t(f->bits);
    // Changing the handle from 8 to 4 bits makes the count 1 << 4 = 16, unless a status record has
    // fixed the number of colours.
    if (!s->colours_set) s->colours = 1 << f->bits;
  }
  bool compressed = windows(s) && h.biCompression != BMP_RGB;
  switch (h.biBitCount) {
    case 1:
      f->bands = 1;
      f->bits = 1;
      if (!compressed) return RQX_DT_BILEVEL;
      break;
    case 4: case 8:
      f->bands = 1;
      f->bits = h.biBitCount;
      return compressed ? RQX_DT_BYTERUNS : RQX_DT_BYTE;
    case 24:
      f->bands = 3;
      f->bits = 8;
      if (!compressed) return RQX_DT_RGB;
      break;
    default:
      break;
  }
  RQX_FAIL(f, BMP_UNSUPPORTED, "BMP format");
  return RQX_DT_BYTE;
}

// Returns the accepted type, or 0 with the status set. The byte types take their depth from
// f->bits, so a caller that changes the depth must store it there first.
int RQX_BMP_set_format(GFILE* f, int data_type) {
  BMP_SPECS* s = bmp_specs(f);
  BMP_INFO_HEADER& h = s->info_header;
  if (s->is_os2) {
    RQX_FAIL(f, BMP_UNSUPPORTED, "BMP set format: OS/2 header");
    return 0;
  }
  switch (data_type) {
    case RQX_DT_BILEVEL: case RQX_DT_BILEVEL_RLE:
      f->bands = 1;
      f->bits = 1;
      s->colours = 2;
      h.biBitCount = 1;
      h.biCompression = BMP_RGB;
      break;
    case RQX_DT_BYTE: case RQX_DT_BYTERUNS:
      f->bands = 1;
      if (f->bits == 4 || f->bits == 8) {
        if (!s->colours_set) s->colours = 1 << f->bits;
        h.biBitCount = uint16_t(f->bits);
        // BYTERUNS stands for either run-length code, and the depth picks which: RLE4 at 4 bits,
        // RLE8 at 8.
        h.biCompression = data_type == RQX_DT_BYTE ? BMP_RGB : f->bits == 4 ? BMP_RLE4 : BMP_RLE8;
      }
      break;
    case RQX_DT_RGB:
      f->bands = 3;
      f->bits = 8;
      s->colours = 0;
      h.biBitCount = 24;
      h.biCompression = BMP_RGB;
      break;
    default:
      // Remembered so that RQX_BMP_write_header fails as well, even if the caller ignores the
      // error here. A later accepted type clears it.
      s->refused_type = data_type;
      RQX_FAIL(f, BMP_UNSUPPORTED, "BMP set format");
      return 0;
  }
  s->refused_type = 0;
  return data_type;
}

int RQX_BMP_get_hdr_data(GFILE* f, int id, void* value) {
  BMP_SPECS* s = bmp_specs(f);
  int32_t* v = static_cast<int32_t*>(value);
  switch (id) {
    case RQX_HDR_VLT_TYPE: *v = s->colours ? 2 : 0; break;
    case RQX_HDR_VLT_ENTRIES: *v = s->colours; break;
    case RQX_HDR_DEVICE_RESOLUTION: *v = get_resolution(s); break;
    case RQX_HDR_ORIENTATION: *v = s->orientation; break;
    // This value is a double, so the caller's storage must be large enough for one; the other
    // cases here store an int32_t.
    case RQX_HDR_PIXEL_ASPECT: *static_cast<double*>(value) = get_aspect(s); break;
    case RQX_HDR_IMAGES: case RQX_HDR_PLANAR: *v = 1; break;
    case RQX_HDR_COMPRESSION: *v = get_compression(s); break;
    case RQX_HDR_BITS: *v = f->bits; break;
    default:
      if (!wide_value(id)) *v = 0;
      break;
  }
  return 0;
}

int RQX_BMP_set_hdr_data(GFILE* f, int id, void* value) {
  BMP_SPECS* s = bmp_specs(f);
  // Taken before any change, since the depth case below applies the same type again at the new
  // depth. A failure to name the present format must not fail the set, so the status is cleared
  // next.
  int entry_type = RQX_BMP_get_format(f);
  f->status = 0;
  int32_t v = *static_cast<int32_t*>(value);
  switch (id) {
    case RQX_HDR_DATA_TYPE:
      if (!frozen(f) && RQX_BMP_set_format(f, v) == 0) return 1;
      return 0;
    case RQX_HDR_DEVICE_RESOLUTION: set_resolution(s, v); return 0;
    case RQX_HDR_ORIENTATION: s->orientation = v; return 0;
    case RQX_HDR_PIXEL_ASPECT:
      if (!derive_vertical(s, *static_cast<double*>(value))) {
        RQX_FAIL(f, RQX_BAD_VALUE, "BMP aspect ratio");
        return 1;
      }
      // derive_vertical leaves the stored ratio alone when given 0, so it is dropped here.
      // Otherwise a 1-bit header would bring the old one back when written.
      if (*static_cast<double*>(value) == 0.0) s->aspect = 0.0;
      return 0;
    case RQX_HDR_COMPRESSION:
      if (windows(s) && (s->info_header.biBitCount == 4 || s->info_header.biBitCount == 8))
        s->info_header.biCompression = uint32_t(v) & 0xFF;
      return 0;
    case RQX_HDR_BITS:
      if (frozen(f)) return 0;
      f->bits = v;
      // Applying the type again carries the new depth into the header. Going from 8 to 4 bits with
      // BYTERUNS turns RLE8 into RLE4; a bilevel or RGB type puts f->bits back to 1 or 8.
      return RQX_BMP_set_format(f, entry_type) == 0 ? 1 : 0;
    default:
      return 0;
  }
}

int RQX_BMP_get_stat(GFILE* f, GSTAT* st) {
  BMP_SPECS* s = bmp_specs(f);
  st->vlt_type = s->colours ? 2 : 0;
  st->vlt_entries = s->colours;
  st->hdr9 = s->orientation;
  st->hdr8 = get_resolution(s);
  st->hdr26 = get_aspect(s);
  st->compression = get_compression(s);
  // Must come before the next two lines, because the call may update f->bits and f->bands.
  st->data_type = RQX_BMP_get_format(f);
  st->bits = f->bits;
  st->bands = f->bands;
  return 0;
}

int RQX_BMP_set_stat(GFILE* f, GSTAT* st) {
  BMP_SPECS* s = bmp_specs(f);
  if (!frozen(f)) {
    f->width = st->width;
    f->height = st->height;
  }
  f->bits = st->bits;
  if (st->vlt_type) {
    // The colour table is written from the caller's array of at most 256 entries.
    if (st->vlt_entries < 1 || st->vlt_entries > BMP_MAX_COLOURS) {
      RQX_FAIL(f, RQX_BAD_VALUE, "BMP colour count");
      return 1;
    }
    s->colours = st->vlt_entries;
    // Set before RQX_BMP_set_format runs, which would otherwise replace the caller's count with
    // the full number for the depth.
    s->colours_set = 1;
  }
  if (!frozen(f) && RQX_BMP_set_format(f, st->data_type) == 0) return 1;
  s->orientation = st->hdr9;
  if (windows(s)) {
    set_resolution(s, st->hdr8);
    // set_resolution has just made both directions equal, so the ratio is applied after it. With
    // no resolution there is nothing to scale and the ratio is not used.
    if (st->hdr26 != 0.0 && st->hdr8 != 0) {
      if (!derive_vertical(s, st->hdr26)) {
        RQX_FAIL(f, RQX_BAD_VALUE, "BMP aspect ratio");
        return 1;
      }
    } else {
      s->info_header.biYPelsPerMeter = s->info_header.biXPelsPerMeter;
    }
  }
  st->tile_width = st->tiles_across = st->tiles_down = 0;
  return 0;
}

// The caller's array needs room for s->colours entries; a 24-bit image has none and is an error
// here.
int RQX_BMP_getvlt(GFILE* f, GVLT* vlt) {
  BMP_SPECS* s = bmp_specs(f);
  if (s->colours == 0) {
    RQX_FAIL(f, RQX_NO_VLT, "BMP colour table");
    return 1;
  }
  for (int i = 0; i < s->colours; ++i) {
    // Rows of such a file are delivered with their bits inverted, so the two entries change places
    // to match. The index stays 0 or 1 because invert_bits is set only when there are exactly two
    // colours.
    int k = s->invert_bits ? 1 - i : i;
    vlt[i].index = uint16_t(i);
    vlt[i].red = uint16_t(s->colour_table[k][2] << 8);
    vlt[i].green = uint16_t(s->colour_table[k][1] << 8);
    vlt[i].blue = uint16_t(s->colour_table[k][0] << 8);
  }
  return 0;
}

int RQX_BMP_write_header(GFILE* f) {
  BMP_SPECS* s = bmp_specs(f);
  BMP_INFO_HEADER& h = s->info_header;
  // A type refused earlier left the previous format in the header; going on would write the image
  // in a format the caller did not ask for.
  if (s->refused_type) return fail_header(f, BMP_UNSUPPORTED, "BMP data type"), 1;
  int data_type = RQX_BMP_get_format(f);
  f->status = 0;
  if (f->width <= 0 || f->height <= 0) return fail_header(f, RQX_BAD_VALUE, "BMP size"), 1;
  h.biWidth = f->width;
  h.biHeight = f->height;
  int bit_count = bit_count_of_type(f, data_type);
  if (colours_of_depth(bit_count) < 0 || bit_count == 0) return fail_header(f, BMP_UNSUPPORTED, "BMP bit count"), 1;
  h.biBitCount = uint16_t(bit_count);
  if (compressed_type(data_type)) {
    if (bit_count == 8) h.biCompression = BMP_RLE8;
    else if (bit_count == 4) h.biCompression = BMP_RLE4;
    else return fail_header(f, BMP_UNSUPPORTED, "BMP compression at this depth"), 1;
  }
  if (s->is_os2) return fail_header(f, BMP_UNSUPPORTED, "BMP OS/2 header"), 1;

  int depth_colours = colours_of_depth(bit_count);
  // 1-bit images have two entries and 24-bit ones none. Otherwise a count from a status record is
  // used, cut to what the depth can index: 256 asked for at 4 bits becomes 16.
  int entries = bit_count == 1 ? 2 : bit_count == 24 ? 0 : s->colours_set ? s->colours : depth_colours;
  if (entries > depth_colours) entries = depth_colours;
  // Fewer entries than the depth has must be announced, or readers take pixels for colours.
  h.biClrUsed = entries < depth_colours ? uint32_t(entries) : 0;
  h.biSizeImage = 0;
  h.biClrImportant = 0;
  // Setting the resolution makes both directions equal, so a ratio given before it is applied
  // again here. A stored ratio of 0 gives square pixels.
  if (bit_count == 1 && h.biXPelsPerMeter != 0) derive_vertical(s, s->aspect);

  int64_t row = bmp_row_bytes(f->width, bit_count);
  bool rle = h.biCompression != BMP_RGB;
  int64_t table_bytes = 4 * int64_t(entries);
  int64_t header_bytes = BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE + table_bytes;
  int64_t row_room = rle ? 2 * ((int64_t(f->width) + 3) / 4 * 4) : row;
  // Dividing avoids a product that could overflow. For 1000 pixels at 24 bits a row takes 3000
  // bytes and the headers 54, so up to 1431655 rows are accepted.
  if (row > kMaxFileSize || f->height > (kMaxFileSize - header_bytes) / row_room)
    return fail_header(f, RQX_BAD_VALUE, "BMP image larger than the format holds"), 1;

  // Room for the largest header, 54 + 4 * 256 = 1078 bytes. It is enough because entries was cut
  // to the depth's count, at most 256.
  unsigned char block[BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE + 4 * BMP_MAX_COLOURS];
  Put put{block};
  const BMP_FILE_HEADER& fh = s->file_header;
  *put.p++ = uint8_t(fh.bfType[0]);
  *put.p++ = uint8_t(fh.bfType[1]);
  put.u32(fh.bfSize);
  put.u16(fh.bfReserved1);
  put.u16(fh.bfReserved2);
  put.u32(fh.bfOffBits);
  put.u32(h.biSize);
  put.u32(uint32_t(h.biWidth));
  put.u32(uint32_t(h.biHeight));
  put.u16(h.biPlanes);
  put.u16(h.biBitCount);
  put.u32(h.biCompression);
  put.u32(h.biSizeImage);
  put.u32(uint32_t(h.biXPelsPerMeter));
  put.u32(uint32_t(h.biYPelsPerMeter));
  put.u32(h.biClrUsed);
  put.u32(h.biClrImportant);
  // put.p now stands just past the 54 bytes of the two headers, where the colour table begins.
  make_colour_table(f, s, bit_count, entries, put.p);
  f->frewind(f->file);
  size_t n = size_t(header_bytes);
  if (f->fwrite(block, 1, n, f->file) != n) return fail_header(f, RQX_WRITE_FAILED, "BMP header"), 1;
  s->colours = entries;

  // The header may be written more than once on a handle, so buffers of an earlier call are
  // released first. row_starts is cleared because it is allocated again only for run-length data.
  std::free(s->buffer);
  std::free(s->row_starts);
  s->row_starts = nullptr;
  s->buffer_size = row_room * f->height;
  s->buffer = static_cast<unsigned char*>(std::calloc(size_t(s->buffer_size), 1));
  s->cursor = 0;
  s->rows_put = 0;
  if (!s->buffer) return fail_header(f, RQX_NO_MEMORY, "BMP image buffer"), 1;
  // The file position just after the colour table, which is where the pixel data begins.
  s->data_offset = f->ftell(f->file);
  // Coded rows are turned at close by their recorded starts; the orientation may still
  // change after the header.
  if (rle) {
    // One more than the height, so that the last row also has an end: row r runs from entry r to
    // entry r + 1.
    s->row_starts = static_cast<int64_t*>(std::calloc(size_t(f->height) + 1, sizeof(int64_t)));
    if (!s->row_starts) return fail_header(f, RQX_NO_MEMORY, "BMP row starts"), 1;
  }
  // A copy, because the set slots can still change info_header later while the image buffer keeps
  // the layout chosen here.
  s->written = h;
  // Set last, after both allocations have succeeded. From here on RQX_BMP_get_format no longer
  // lets the depth follow f->bits.
  f->flags |= RQX_F_HEADER_WRITTEN;
  return 0;
}
