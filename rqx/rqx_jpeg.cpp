// The JPEG data types of the maker's format (30 grey, 31 three bands, 32 four bands): the
// JPEG state of a file, the board's quantisation tables computed from a quality number,
// and the paths that carry a tile or a whole untiled image (a strip) to and from the
// board. An untiled image is compressed as one block when its last line arrives and
// decompressed whole when its first line is read.
//
// Every size handed to the board is checked against the buffer it fills: the compressed
// buffer's room, the planes' width x height, and what the board says it produced. The
// compressed length read from the file is the stored extent, bounded by the file.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/byteorder.h"
#include "rqx/rqx_module.h"

namespace {

// ITU-T T.81 Annex K, tables K.1 and K.2, row by row.
const uint8_t kLuminance[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
const uint8_t kChrominance[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// JPEG parameters packet: its size as created, the quality, the table count and tables.
constexpr size_t kPacketQuality = 10;
constexpr size_t kPacketTableCount = 14;
constexpr size_t kPacketTables = 72;

uint32_t& jpeg_state_word(GFILE* f) { return f->scratch[RQX_JPEG_WORD]; }

// Limits of what one board call takes: 32-bit sizes, and the JPEG stream's 16-bit sides.
constexpr int64_t kMaxSide = 65500;
constexpr int64_t kMaxBytes = 0x7FFFFFFF;

// The scale factors of the board's tables, held as the single-precision values printed to
// six decimal places.
double held(double v) { return std::round(double(float(v)) * 1e6) / 1e6; }

double a_factor(int k) {
  static const double pi = 3.14159265358979323846;
  return k == 0 ? 1.0 : std::sqrt(2.0) * std::cos(k * pi / 16);
}

double g_factor(int k) {
  static const double mult[8] = {1, 4, 2, 4, 1, 4, 2, 4};
  return k == 0 || k == 4 ? 1.0 : mult[k] * a_factor(k);
}

void set_default_tables(GJPEG* j) {
  for (int e = 0; e < 64; ++e) {
    j->base_tables[e] = kLuminance[e];
    j->base_tables[64 + e] = kChrominance[e];
  }
}

// Custom tables of a packet replace the base tables; only tables the packet holds whole.
void take_packet_tables(GJPEG* j, const unsigned char* packet, size_t bytes) {
  if (!packet || bytes < kPacketTableCount + 2) return;
  int count = plat_get_le16(packet + kPacketTableCount);
  if (count < 1 || count > 2) return;
  if (bytes < kPacketTables + 64 * size_t(count)) return;
  for (int t = 0; t < count; ++t)
    for (int e = 0; e < 64; ++e) j->base_tables[64 * t + e] = packet[kPacketTables + 64 * size_t(t) + size_t(e)];
  j->direction |= count == 2 ? RQX_JPEG_CUSTOM_LUMINANCE | RQX_JPEG_CUSTOM_CHROMINANCE : RQX_JPEG_CUSTOM_LUMINANCE;
}

// Bands the board codes for a data type.
int coded_bands(int t) { return t == RQX_DT_RGB_JPEG ? 3 : t == RQX_DT_CMYK_JPEG ? 4 : 1; }

// width x height x bands, or -1 when it is no image the board can take.
int64_t image_samples(int64_t width, int64_t height, int bands) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return -1;
  int64_t n = width * height * bands;
  return rqx_jpeg_room(n) > kMaxBytes ? -1 : n;
}

bool interleaved(const GFILE* f) { return (f->flags & RQX_F_INTERLEAVED) && f->bands > 1; }

void board_error(GFILE* f, int code, int32_t status, const char* text) {
  print_tarvik_error(code);
  RQX_FAIL(f, status, text);
}

// Opens the board to prove that it is there, and closes it again unless it is kept open.
int prove_board(GFILE* f) {
  if (jpeg_state_word(f) & RQX_JP_OPEN) return 0;
  TARVIK_BOARD* board = nullptr;
  int r = tarvik_open(&board);
  if (r != 0) {
    board_error(f, r, RQX_HW_JPEG2, "the hardware JPEG board is not installed");
    return 1;
  }
  if ((jpeg_state_word(f) & RQX_JP_KEEP_OPEN) && f->jpeg) {
    f->jpeg->board_handle = board;
    jpeg_state_word(f) = (jpeg_state_word(f) | RQX_JP_OPEN) & ~RQX_JP_TABLES;
  } else {
    tarvik_close(&board);
  }
  return 0;
}

// The state record of a file that must have one.
GJPEG* need_state(GFILE* f) {
  if (!f->jpeg) RQX_FAIL(f, RQX_HW_JPEG2, "no JPEG state");
  return f->jpeg;
}

// The state record of a file, made when missing.
GJPEG* state_of(GFILE* f) {
  if (!f->jpeg) {
    f->jpeg = static_cast<GJPEG*>(std::calloc(1, sizeof(GJPEG)));
    if (!f->jpeg) {
      RQX_FAIL(f, RQX_NO_MEMORY, "error mallocing jpeg specs");
      return nullptr;
    }
    f->jpeg->board_handle_ptr = &f->jpeg->board_handle;
  }
  return f->jpeg;
}

int packet_quality(GFILE* f) {
  size_t bytes = 0;
  const unsigned char* p = RQX_calv_jpeg_packet(f, &bytes);
  int q = p && bytes >= kPacketQuality + 2 ? plat_get_le16(p + kPacketQuality) : 0;
  return q ? q : RQX_JPEG_DEFAULT_QUALITY;
}

// Closes the board after a call unless a block or the file keeps it open.
int close_after_call(GFILE* f) {
  if (jpeg_state_word(f) & (RQX_JP_BLOCK_OPENED | RQX_JP_KEEP_OPEN)) return 0;
  return RQX_jpeg_close_board(f);
}

// The compressed-data buffer holds at least `bytes` bytes.
bool reserve_compressed(GFILE* f, GJPEG* j, int64_t bytes) {
  if (j->compressed && j->compressed_room >= bytes) return true;
  void* grown = std::realloc(j->compressed, size_t(bytes));
  if (!grown) {
    RQX_FAIL(f, RQX_NO_MEMORY, "JPEG compressed-data buffer");
    return false;
  }
  j->compressed = static_cast<unsigned char*>(grown);
  j->compressed_room = int32_t(bytes);
  return true;
}

// A scratch buffer of width x height x 3 bytes for interleaved colour that is not in the
// board's three-byte layout.
struct Interleaved {
  std::vector<unsigned char> rgb;
  unsigned char* caller = nullptr;
  size_t step = 3;
  size_t pixels = 0;
};

}  // namespace

// ---- Tables --------------------------------------------------------------------------------

int RQX_count_bits(int value) {
  unsigned v = unsigned(value) & 0xFF;
  if (v == 0) return 0;
  int n = 0;
  while (!(v & 0x80)) {
    v <<= 1;
    ++n;
  }
  return n;
}

void RQX_MakeTheQ(int quality, const uint32_t* luminance, const uint32_t* chrominance, int16_t* a1, int16_t* a2,
                  int16_t* b1, int16_t* b2) {
  uint32_t q = quality < 1 ? 1u : uint32_t(quality);
  for (int e = 0; e < 64; ++e) {
    int u = e / 8, v = e % 8;
    uint16_t ql = uint16_t(q * luminance[e] / 50);
    uint16_t qc = uint16_t(q * chrominance[e] / 50);
    if (ql < 2) ql = 2;
    if (qc < 2) qc = 2;
    double s1 = held(2048 * g_factor(u) * g_factor(v));
    double s2 = held(64 * a_factor(u) * a_factor(v));
    int64_t fl = int64_t(s1 / ql + 0.5), fc = int64_t(s1 / qc + 0.5);
    a1[e] = int16_t(fl > 0x7FFF ? 0x7FFF : fl);
    a2[e] = int16_t(fc > 0x7FFF ? 0x7FFF : fc);
    int nl = RQX_count_bits(ql), nc = RQX_count_bits(qc);
    int64_t ol = int64_t(double(int64_t(1) << nl) * s2 * ql * 0.5 + 0.5);
    int64_t oc = int64_t(double(int64_t(1) << nc) * s2 * qc * 0.5 + 0.5);
    if (oc > 0x7FFF) oc = 0x7FFF;
    b1[e] = int16_t(((ol >> 2) & 0x3FFF) + ((7 - nl) << 13));
    b2[e] = int16_t(((oc >> 2) & 0x3FFF) + ((7 - nc) << 13));
  }
}

int RQX_init_jpeg_packets(GJPEG* j, GFILE* f) {
  set_default_tables(j);
  j->direction &= ~(RQX_JPEG_CUSTOM_LUMINANCE | RQX_JPEG_CUSTOM_CHROMINANCE);
  // A super-tile catalogue keeps no packets of its own; its sub-files do.
  if (!f || (f->flags & RQX_F_SUT)) return 0;
  size_t bytes = 0;
  const unsigned char* p = RQX_calv_jpeg_packet(f, &bytes);
  if (!p) return RQX_calv_make_jpeg_packet(f, j->quality);
  take_packet_tables(j, p, bytes);
  return 0;
}

int RQX_update_q_factor(GJPEG* j, int quality, GFILE* f) {
  j->quality = quality;
  set_default_tables(j);
  j->direction &= ~(RQX_JPEG_CUSTOM_LUMINANCE | RQX_JPEG_CUSTOM_CHROMINANCE);
  if (f) {
    size_t bytes = 0;
    unsigned char* p = RQX_calv_jpeg_packet(f, &bytes);
    if (p && bytes >= kPacketQuality + 2) plat_put_le16(p + kPacketQuality, uint16_t(quality));
    take_packet_tables(j, p, bytes);
  }
  j->used = 0;
  int16_t(*t)[64] = j->board_tables;
  if (j->direction & RQX_JPEG_DECOMPRESSING)
    RQX_MakeTheQ(quality, j->base_tables, j->base_tables + 64, t[2], t[3], t[0], t[1]);
  else
    RQX_MakeTheQ(quality, j->base_tables, j->base_tables + 64, t[0], t[1], t[2], t[3]);
  if (f && rqx_four_band_type(f->data_type))
    for (int k = 1; k < 4; ++k) std::memcpy(t[k], t[0], sizeof t[0]);
  return 0;
}

// ---- Setting up a file ---------------------------------------------------------------------

int RQX_test_JPboard_and_setup(GFILE* f, int quality) {
  if (!(f->flags & RQX_F_TILED)) {
    if (f->height % 4) {
      RQX_FAIL(f, RQX_BAD_FIELD, "JPEG ysize must be multiple of 8");
      return 1;
    }
    if (f->width % 4) {
      RQX_FAIL(f, RQX_BAD_FIELD, "JPEG xsize must be multiple of 8");
      return 1;
    }
    if (!(jpeg_state_word(f) & RQX_JP_HOLD_TABLES)) jpeg_state_word(f) &= ~RQX_JP_TABLES;
  }
  GJPEG* j = state_of(f);
  if (!j) return 1;
  if (prove_board(f)) return 1;
  if (RQX_init_jpeg_packets(j, f)) return 1;
  j->direction &= ~(RQX_JPEG_COMPRESSING | RQX_JPEG_DECOMPRESSING);
  j->direction |= f->open_mode == RQX_MODE_READ ? RQX_JPEG_DECOMPRESSING : RQX_JPEG_COMPRESSING;
  RQX_update_q_factor(j, quality ? quality : RQX_JPEG_DEFAULT_QUALITY, f);
  return 0;
}

int RQX_JPEG_check(GFILE* f) {
  if (prove_board(f)) return 1;
  GJPEG* j = state_of(f);
  if (!j) return 1;
  if (RQX_init_jpeg_packets(j, f)) return 1;
  j->direction &= ~(RQX_JPEG_COMPRESSING | RQX_JPEG_DECOMPRESSING);
  j->direction |= (f->open_mode & RQX_MODES_WRITABLE) && f->open_mode != RQX_MODE_MODIFY ? RQX_JPEG_COMPRESSING
                                                                                         : RQX_JPEG_DECOMPRESSING;
  RQX_update_q_factor(j, packet_quality(f), f);
  f->flags |= RQX_F_JPEG_READY;
  return 0;
}

uint32_t RQX_calv_ck_JPEG_flags(GFILE* f, uint32_t mode) {
  if (mode != RQX_JPEG_COMPRESSING && mode != RQX_JPEG_DECOMPRESSING) return 0;
  GJPEG* j = need_state(f);
  if (!j) return 1;
  if (j->direction & mode) return j->direction;
  j->direction = (j->direction & ~(RQX_JPEG_COMPRESSING | RQX_JPEG_DECOMPRESSING)) | mode;
  RQX_update_q_factor(j, packet_quality(f), f);
  // The tables of the other direction are on the board: the new ones go there now.
  jpeg_state_word(f) &= ~RQX_JP_TABLES;
  bool encoding = mode == RQX_JPEG_COMPRESSING;
  uint32_t r = uint32_t(RQX_JP_open_and_init(f, j, encoding ? RQX_JPEG_TO_BOARD : RQX_JPEG_FROM_BOARD));
  if (r == 0) r = uint32_t(close_after_call(f));
  if (encoding && r == 0) r = uint32_t(RQX_init_jpeg_comp(f));
  return r;
}

// ---- The board -----------------------------------------------------------------------------

int RQX_setup_tarvik(int direction, GJPEG* j) {
  TARVIK_BOARD* b = j->board_handle;
  int mode = direction == RQX_JPEG_TO_BOARD ? TARVIK_MODE_COMPRESS : TARVIK_MODE_DECOMPRESS;
  int r = tarvik_load_def_ct_table(b, mode);
  if (r == 0) r = tarvik_load_def_dct_table(b);
  if (r == 0) r = tarvik_load_def_h_table(b, mode);
  if (r) print_tarvik_error(r);
  return 0;
}

int RQX_JP_open_and_init(GFILE* f, GJPEG* j, int direction) {
  if (!j->board_handle) {
    int r = tarvik_open(j->board_handle_ptr ? j->board_handle_ptr : &j->board_handle);
    if (r) {
      print_tarvik_error(r);
      RQX_FAIL(f, r, "open board");
      return 1;
    }
  }
  if (!(jpeg_state_word(f) & RQX_JP_OPEN)) jpeg_state_word(f) = (jpeg_state_word(f) | RQX_JP_OPEN) & ~RQX_JP_TABLES;
  if (jpeg_state_word(f) & RQX_JP_TABLES) return 0;
  RQX_setup_tarvik(direction, j);
  int r = tarvik_load_q_table(j->board_handle, &j->board_tables[0][0]);
  if (r == 0) {
    jpeg_state_word(f) |= RQX_JP_TABLES;
    return 0;
  }
  board_error(f, r, RQX_HW_JPEG_CLOSE, "load tables");
  jpeg_state_word(f) &= ~(RQX_JP_OPEN | RQX_JP_TABLES);
  if (tarvik_close(&j->board_handle) != 0) RQX_FAIL(f, RQX_HW_JPEG_CLOSE, "close board");
  return 1;
}

int RQX_jpeg_close_board(GFILE* f) {
  GJPEG* j = f->jpeg;
  jpeg_state_word(f) &= ~(RQX_JP_OPEN | RQX_JP_TABLES);
  if (!j || !j->board_handle) return 0;
  int r = tarvik_close(&j->board_handle);
  if (r == 0) return 0;
  // A driver that will not close is forgotten; the next call opens a new connection.
  std::free(j->board_handle);
  j->board_handle = nullptr;
  board_error(f, r, RQX_HW_JPEG_CLOSE, "close board");
  return 1;
}

// ---- The compressed-data buffer ------------------------------------------------------------

int RQX_init_jpeg_comp(GFILE* f) {
  GJPEG* j = need_state(f);
  if (!j) return 1;
  int64_t samples = image_samples(f->width, f->height, coded_bands(f->data_type));
  if (samples < 0) {
    RQX_FAIL(f, RQX_BAD_SIZE, "JPEG image size");
    return 1;
  }
  int64_t size = rqx_jpeg_room(samples);
  if (!reserve_compressed(f, j, size)) return 1;
  j->capacity = int32_t(size - j->used);
  j->compressed_size = 0;
  if ((jpeg_state_word(f) & RQX_JP_KEEP_OPEN) && RQX_JP_open_and_init(f, j, RQX_JPEG_TO_BOARD) != 0) {
    f->status = RQX_HW_JPEG_CLOSE;
    return 1;
  }
  return 0;
}

int RQX_init_jpeg_decomp(GFILE* f) {
  GJPEG* j = need_state(f);
  if (!j) return 1;
  int64_t start = 0, length = 0;
  if (RQX_calv_comp_extent(f, &start, &length)) return 1;
  // The stored extent is already bounded by the file; an empty one has nothing to decode.
  if (length <= 0 || length > kMaxBytes - 8) {
    RQX_FAIL(f, RQX_READ_FAILED, "JPEG data length");
    return 1;
  }
  int64_t size = (length + 7) / 4 * 4;
  if (size < 8) size = 8;
  if (!reserve_compressed(f, j, size)) return 1;
  if (f->fseek(f->file, start, 0) != 0 ||
      f->fread(j->compressed, 1, size_t(length), f->file) != size_t(length)) {
    RQX_FAIL(f, RQX_READ_FAILED, "JPEG data");
    return 1;
  }
  std::memset(j->compressed + length, 0xFF, size_t(size - length));
  j->compressed_size = int32_t(size);
  return 0;
}

// ---- One board call ------------------------------------------------------------------------

namespace {

// Format and plane layout for a call over `count` planes; 0 when the planes are there.
int call_shape(GFILE* f, GJPEG* j, int count, unsigned char** planes, bool decompressing) {
  j->width = f->width;
  j->height = f->height;
  j->pixels[0] = count > 0 ? planes[0] : nullptr;
  j->pixels[1] = j->pixels[2] = nullptr;
  switch (f->data_type) {
    case RQX_DT_GREY_JPEG:
      j->format = TARVIK_FORMAT_GREY;
      j->plane_layout = TARVIK_ONE_BUFFER;
      break;
    case RQX_DT_RGB_JPEG:
      j->format = TARVIK_FORMAT_RGB;
      if (count == 1 && (interleaved(f) || decompressing)) {
        j->plane_layout = TARVIK_ONE_BUFFER;
        break;
      }
      j->plane_layout = TARVIK_THREE_PLANES;
      if (count < 3 || !planes[0] || !planes[1] || !planes[2]) {
        RQX_FAIL(f, RQX_NO_BUFFER, "JPEG colour planes");
        return 1;
      }
      j->pixels[1] = planes[1];
      j->pixels[2] = planes[2];
      break;
    default:
      j->format = TARVIK_FORMAT_FOUR;
      j->plane_layout = TARVIK_ONE_BUFFER;
      break;
  }
  if (!j->pixels[0]) {
    RQX_FAIL(f, RQX_NO_BUFFER, "JPEG plane");
    return 1;
  }
  return 0;
}

int board_call(GFILE* f, int count, unsigned char** planes, bool decompressing) {
  GJPEG* j = need_state(f);
  if (!j) return 1;
  if (call_shape(f, j, count, planes, decompressing)) return 1;
  if (image_samples(f->width, f->height, coded_bands(f->data_type)) < 0) {
    RQX_FAIL(f, RQX_BAD_SIZE, "JPEG image size");
    return 1;
  }
  int direction = decompressing ? RQX_JPEG_FROM_BOARD : RQX_JPEG_TO_BOARD;
  if (!(jpeg_state_word(f) & RQX_JP_KEEP_OPEN) || !(jpeg_state_word(f) & RQX_JP_TABLES)) {
    if (RQX_JP_open_and_init(f, j, direction) != 0) return 1;
  }
  int r;
  j->result[0] = j->result[1] = 0;
  if (decompressing) {
    r = tarvik_decompress(j->board_handle, j->format, j->plane_layout, j->width, j->height, j->pixels[0],
                          j->pixels[1], j->pixels[2], j->compressed, j->compressed_size, 0, j->result);
  } else {
    int32_t room = j->compressed_room - j->used;
    r = tarvik_compress(j->board_handle, j->format, j->plane_layout, j->width, j->height, j->pixels[0],
                        j->pixels[1], j->pixels[2], j->compressed + j->used, room < j->capacity ? room : j->capacity,
                        0, j->result);
  }
  if (r == 0) j->compressed_size = decompressing ? j->compressed_size : j->result[1];
  int closing = close_after_call(f);
  if (r) {
    board_error(f, r, RQX_HW_JPEG_CLOSE, decompressing ? "JPEG decompression" : "JPEG compression");
    return 1;
  }
  return closing;
}

}  // namespace

int RQX_do_da_comp(GFILE* f, int count, unsigned char** planes) { return board_call(f, count, planes, false); }
int RQX_do_da_decomp(GFILE* f, int count, unsigned char** planes) { return board_call(f, count, planes, true); }

// ---- Tiles ---------------------------------------------------------------------------------

namespace {

struct TileGeometry {
  GFILE* f;
  int32_t width, height;
  TileGeometry(GFILE* file, int32_t w, int32_t h) : f(file), width(file->width), height(file->height) {
    f->width = w;
    f->height = h;
  }
  ~TileGeometry() {
    f->width = width;
    f->height = height;
  }
};

// The planes of a whole tile as the board takes them: grey, three planes, or interleaved
// colour in three bytes a pixel (through the scratch buffer when the caller's pixels are
// four bytes).
int tile_planes(GFILE* f, int count, void** in, unsigned char** out, int* out_count, Interleaved* inlv) {
  const GTILE* t = f->tile;
  size_t pixels = size_t(t->tile_width) * t->tile_height;
  for (int b = 0; b < 3; ++b) out[b] = b < count ? static_cast<unsigned char*>(in[b]) : nullptr;
  *out_count = f->data_type == RQX_DT_RGB_JPEG ? (count >= 3 ? 3 : count) : 1;
  if (f->data_type == RQX_DT_RGB_JPEG && interleaved(f)) {
    inlv->caller = out[0];
    inlv->step = (f->flags & RQX_F_FOUR_BYTE) ? 4 : 3;
    inlv->pixels = pixels;
    *out_count = 1;
    if (inlv->step != 3) {
      try {
        inlv->rgb.assign(pixels * 3, 0);
      } catch (...) {
        RQX_FAIL(f, RQX_NO_MEMORY, "JPEG tile scratch buffer");
        return 1;
      }
      out[0] = inlv->rgb.data();
    }
  }
  return 0;
}

}  // namespace

int RQX_puttile_jpeg(GFILE* f, int count, void** planes) {
  GJPEG* j = f->jpeg;
  GTILE* t = f->tile;
  if (!j || !t) {
    RQX_FAIL(f, RQX_HW_JPEG2, "no JPEG state");
    return 0;
  }
  TileGeometry tile(f, int32_t(t->tile_width), int32_t(t->tile_height));
  if (!(jpeg_state_word(f) & RQX_JP_TABLES) || !j->compressed) {
    if (!(jpeg_state_word(f) & RQX_JP_HOLD_TABLES)) jpeg_state_word(f) &= ~RQX_JP_TABLES;
    if (RQX_init_jpeg_comp(f)) return 0;
  }
  unsigned char* p[3];
  int n = 0;
  Interleaved inlv;
  if (tile_planes(f, count, planes, p, &n, &inlv)) return 0;
  if (!inlv.rgb.empty()) {
    for (size_t i = 0; i < inlv.pixels; ++i) std::memcpy(&inlv.rgb[3 * i], inlv.caller + inlv.step * i, 3);
  }
  if (RQX_do_da_comp(f, n, p)) return 0;
  size_t bytes = size_t(j->compressed_size);
  if (f->fwrite(j->compressed + j->used, 1, bytes, f->file) != bytes) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "JPEG tile");
    return 0;
  }
  return f->width * f->height;
}

int RQX_gettile_jpeg(GFILE* f, int count, void** planes) {
  GJPEG* j = f->jpeg;
  GTILE* t = f->tile;
  if (!j || !t) {
    RQX_FAIL(f, RQX_HW_JPEG2, "no JPEG state");
    return 0;
  }
  if (!(jpeg_state_word(f) & RQX_JP_TABLES) && (jpeg_state_word(f) & RQX_JP_KEEP_OPEN) &&
      RQX_JP_open_and_init(f, j, RQX_JPEG_FROM_BOARD) != 0) {
    f->status = RQX_HW_JPEG_CLOSE;
    return 0;
  }
  if (!(jpeg_state_word(f) & RQX_JP_HOLD_TABLES)) jpeg_state_word(f) &= ~RQX_JP_TABLES;
  if (RQX_init_jpeg_decomp(f)) return 0;
  TileGeometry tile(f, int32_t(t->tile_width), int32_t(t->tile_height));
  unsigned char* p[3];
  int n = 0;
  Interleaved inlv;
  if (tile_planes(f, count, planes, p, &n, &inlv)) return 0;
  // Bands the caller did not ask for are decoded into scratch planes and dropped.
  std::vector<unsigned char> spare;
  if (f->data_type == RQX_DT_RGB_JPEG && n == 3 && (!p[0] || !p[1] || !p[2])) {
    size_t pixels = size_t(f->width) * f->height;
    try {
      spare.assign(pixels * 3, 0);
    } catch (...) {
      RQX_FAIL(f, RQX_NO_MEMORY, "JPEG tile scratch buffer");
      return 0;
    }
    for (int b = 0; b < 3; ++b)
      if (!p[b]) p[b] = spare.data() + pixels * size_t(b);
  }
  if (f->data_type == RQX_DT_RGB_JPEG && n == 1 && !interleaved(f)) {
    RQX_FAIL(f, RQX_NO_BUFFER, "JPEG colour planes");
    return 0;
  }
  if (RQX_do_da_decomp(f, n, p)) return 0;
  if (!inlv.rgb.empty()) {
    for (size_t i = 0; i < inlv.pixels; ++i) {
      std::memcpy(inlv.caller + inlv.step * i, &inlv.rgb[3 * i], 3);
      inlv.caller[inlv.step * i + 3] = 0;
    }
  }
  return f->width * f->height;
}

// ---- Strips --------------------------------------------------------------------------------

namespace {

// Bytes of one line in the strip image buffer and the buffer's bands.
void strip_layout(GFILE* f, bool inlv, size_t* line, int* bands) {
  if (f->data_type == RQX_DT_CMYK_JPEG) {
    *line = 4 * size_t(f->width);
    *bands = 1;
  } else if (inlv) {
    *line = 3 * size_t(f->width);
    *bands = 1;
  } else {
    *line = size_t(f->width);
    *bands = coded_bands(f->data_type);
  }
}

bool new_strip(GFILE* f, GJPEG* j, int64_t bytes) {
  std::free(j->strip_image);
  j->strip_image = static_cast<unsigned char*>(std::calloc(1, size_t(bytes)));
  j->image_buffer_size = j->strip_image ? int32_t(bytes) : 0;
  if (!j->strip_image) RQX_FAIL(f, RQX_NO_MEMORY, "JPEG image buffer");
  return j->strip_image != nullptr;
}

// Four-band lines are held interleaved: from four planes, or one interleaved line.
bool four_band_planes(GFILE* f, int count, void** planes) {
  if (count == 1 && interleaved(f)) return planes[0] != nullptr;
  return count >= 4 && planes[0] && planes[1] && planes[2] && planes[3];
}

// Strip planes of a colour image: three areas of width x height bytes.
void strip_planes(GFILE* f, GJPEG* j, unsigned char** p) {
  size_t area = size_t(f->width) * f->height;
  for (int b = 0; b < 3; ++b) p[b] = j->strip_image + area * size_t(b);
}

}  // namespace

// `count` 1 with the interleaved layout (RQX_F_INTERLEAVED): one line of pixels of 3 (or,
// with RQX_F_FOUR_BYTE, 4) bytes.
int RQX_putline_jpeg(GFILE* f, int count, void** planes) {
  GJPEG* j = need_state(f);
  if (!j) return 0;
  bool inlv = count == 1 && interleaved(f) && f->data_type == RQX_DT_RGB_JPEG;
  size_t line;
  int bands;
  strip_layout(f, inlv, &line, &bands);
  int64_t samples = image_samples(f->width, f->height, coded_bands(f->data_type));
  if (samples < 0) {
    RQX_FAIL(f, RQX_BAD_SIZE, "JPEG image size");
    return 0;
  }
  if (f->data_type == RQX_DT_RGB_JPEG && !inlv && (count < 3 || !planes[0] || !planes[1] || !planes[2])) {
    RQX_FAIL(f, RQX_NO_BUFFER, "JPEG colour planes");
    return 0;
  }
  if (!planes[0] || (f->data_type == RQX_DT_CMYK_JPEG && !four_band_planes(f, count, planes))) {
    RQX_FAIL(f, RQX_NO_BUFFER, "JPEG plane");
    return 0;
  }
  if (f->current_line == 0 || !j->strip_image) {
    if (RQX_init_jpeg_comp(f)) return 0;
    jpeg_state_word(f) |= RQX_JP_TABLES;
    if (!new_strip(f, j, samples)) return 0;
  }
  size_t at = line * size_t(f->current_line);
  if (inlv) {
    size_t step = (f->flags & RQX_F_FOUR_BYTE) ? 4 : 3;
    const auto* in = static_cast<const unsigned char*>(planes[0]);
    for (int32_t x = 0; x < f->width; ++x) std::memcpy(j->strip_image + at + 3 * size_t(x), in + step * size_t(x), 3);
  } else if (bands == 3) {
    unsigned char* p[3];
    strip_planes(f, j, p);
    for (int b = 0; b < 3; ++b) std::memcpy(p[b] + at, planes[b], line);
  } else if (f->data_type == RQX_DT_CMYK_JPEG && count >= 4) {
    const unsigned char* in[4] = {static_cast<const unsigned char*>(planes[0]), static_cast<const unsigned char*>(planes[1]),
                                  static_cast<const unsigned char*>(planes[2]), static_cast<const unsigned char*>(planes[3])};
    rqx_merge_samples(in, 4, j->strip_image + at, 4, size_t(f->width), false);
  } else {
    std::memcpy(j->strip_image + at, planes[0], line);
  }
  if (f->height - f->current_line != 1) return f->width;
  // The last line: the whole image goes to the board.
  unsigned char* p[3] = {j->strip_image, nullptr, nullptr};
  int n = 1;
  if (bands == 3) {
    strip_planes(f, j, p);
    n = 3;
  }
  jpeg_state_word(f) &= ~RQX_JP_TABLES;
  if (RQX_do_da_comp(f, n, p)) {
    f->status = RQX_WRITE_FAILED;
    return 0;
  }
  size_t bytes = size_t(j->compressed_size);
  if (f->fwrite(j->compressed + j->used, 1, bytes, f->file) != bytes) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "JPEG image");
    return 0;
  }
  std::free(j->strip_image);
  j->strip_image = nullptr;
  return f->width;
}

int RQX_getline_jpeg(GFILE* f, int count, void** planes) {
  GJPEG* j = need_state(f);
  if (!j) return 0;
  bool inlv = count == 1 && interleaved(f) && f->data_type == RQX_DT_RGB_JPEG;
  size_t line;
  int bands;
  strip_layout(f, false, &line, &bands);
  if (f->current_line < 0 || f->current_line >= f->height) {
    RQX_FAIL(f, RQX_PAST_END, "JPEG line");
    return 0;
  }
  if (!(jpeg_state_word(f) & RQX_JP_TABLES) || !j->strip_image) {
    int64_t samples = image_samples(f->width, f->height, coded_bands(f->data_type));
    if (samples < 0) {
      RQX_FAIL(f, RQX_READ_FAILED, "JPEG image size");
      return 0;
    }
    if (RQX_init_jpeg_decomp(f)) return 0;
    // A baseline stream codes at most 1024 samples a byte: a header that claims more than
    // its data can hold is refused before the image buffer is made.
    if (samples / 1024 > int64_t(j->compressed_size)) {
      RQX_FAIL(f, RQX_READ_FAILED, "JPEG data too short for the image");
      return 0;
    }
    if (!new_strip(f, j, samples + 12)) return 0;
    unsigned char* p[3] = {j->strip_image, nullptr, nullptr};
    int n = 1;
    if (bands == 3) {
      strip_planes(f, j, p);
      n = 3;
    }
    if (RQX_do_da_decomp(f, n, p)) {
      std::free(j->strip_image);
      j->strip_image = nullptr;
      f->status = RQX_READ_FAILED;
      return 0;
    }
    jpeg_state_word(f) |= RQX_JP_TABLES;
  }
  size_t at = line * size_t(f->current_line);
  if (bands == 3) {
    unsigned char* p[3];
    strip_planes(f, j, p);
    if (inlv) {
      size_t step = (f->flags & RQX_F_FOUR_BYTE) ? 4 : 3;
      auto* out = static_cast<unsigned char*>(planes[0]);
      for (int32_t x = 0; x < f->width; ++x)
        for (int b = 0; b < 3; ++b) out[step * size_t(x) + size_t(b)] = p[b][at + size_t(x)];
      return f->width;
    }
    for (int b = 0; b < 3 && b < count; ++b)
      if (planes[b]) std::memcpy(planes[b], p[b] + at, line);
    return f->width;
  }
  if (f->data_type == RQX_DT_CMYK_JPEG && !(count == 1 && interleaved(f))) {
    unsigned char* out[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int b = 0; b < 4 && b < count; ++b) out[b] = static_cast<unsigned char*>(planes[b]);
    rqx_split_samples(j->strip_image + at, 4, 4, out, size_t(f->width), false);
    return f->width;
  }
  if (planes[0]) std::memcpy(planes[0], j->strip_image + at, line);
  return f->width;
}
