// The image writers: output tables, headers, the 24-bit and 8-bit row loops and the files
// they fill, each replacing the old file only when written whole.
#include "retoucher/writers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "forms/layer.h"
#include "platform/paths.h"
#include "retoucher/colourmap.h"
#include "retoucher/commands.h"
#include "retoucher/render.h"
#include "retoucher/retoucher.h"
#include "retoucher/tilestore.h"
#include "retoucher/windows.h"
#include "rqx/rqx.h"

namespace {

// Goes into RQX_HDR_APP_TYPE, which only write_rgb_header sets; headers made by set_output_header
// leave that field alone.
constexpr int kHeaderVariant = 9;
constexpr int kProgressLines = 10;
constexpr char kAppName[] = "retoucher";
constexpr int32_t kTiffNone = 1, kTiffLzw = 5;  // the TIFF compression numbers

// Tests the index before it is used on the band array, so an empty slot such as -1 is refused
// without a read outside it. The file writers below call it before they touch a band's pixels.
bool writers_valid_band(int b) { return b >= 0 && b < RT_BANDS && rt().bands[size_t(b)].bytes > 0; }

// Takes v by value so that a constant or an expression can be given where the library wants an
// address.
void set_int(GFILE* f, int id, int32_t v) { rqx_set_hdr_data(f, id, &v); }

// A file being written: the library writes it beside its own name and puts it in place
// only when closed whole, keeping the old file's mode and following a symbolic link; a
// write given up on the way is discarded, so the old file stays as it was.
class PendingFile {
 public:
  explicit PendingFile(const std::string& name) : name_(name) {}
  // Runs on each early return of a writer: a file still held here was not finished, so it is given
  // up. After finish() the pointer is null and nothing is discarded.
  ~PendingFile() {
    if (file_) rqx_discard(file_);
  }
  // One object owns one open file; a copy would close or discard the same handle twice.
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  GFILE* open() { return file_ = rqx_open_w(name_.c_str()); }
  // The library's raw write open takes an existing file and writes it in place: the file
  // is made empty first (a failed write then keeps the rows written before).
  GFILE* open_raw(int w, int h) {
    FILE* made = plat_fopen(name_.c_str(), "wb");
    if (!made || std::fclose(made) != 0) return nullptr;
    // The size goes in at the open because the raw route of write_cot_file sets no header fields
    // afterwards.
    return file_ = rqx_open_raw_w(name_.c_str(), w, h, 1);
  }
  // Closes the file; true when the close went well and the file took its own name.
  bool finish() {
    rqx_close(file_);
    file_ = nullptr;
    int32_t status = 0;
    rqx_get_env(RQX_ENV_LAST_STATUS, &status);
    return status == 0;
  }

 private:
  std::string name_;
  GFILE* file_ = nullptr;
};

void writers_status(const char* text) { show_field(MSG_STATUS, text); }

// A long name is cut to fit the 512-byte text; only the message is shortened, not the name used
// for the open.
void fail_open(const std::string& name) {
  char text[512];
  std::snprintf(text, sizeof text, "failed to open file %s\n", name.c_str());
  writers_status(text);
  beep(2);
}

// Turns a requested area into inclusive pixel limits, in place. Negative corners mean the band's
// edge: on a 1000 by 800 band, four times -1 becomes 0, 0, 999, 799. A start beyond the band is
// not pulled back, so callers must still test for x1 < x0 or y1 < y0 before they compute a width.
void band_area(const RtBand& b, int* x0, int* y0, int* x1, int* y1) {
  if (*x0 < 0) *x0 = 0;
  if (*y0 < 0) *y0 = 0;
  if (*x1 < 0) *x1 = b.size_x - 1;
  if (*y1 < 0) *y1 = b.size_y - 1;
  else order_area_corners(b.size_x, b.size_y, x0, y0, x1, y1);
  *x1 = std::min(*x1, b.size_x - 1);
  *y1 = std::min(*y1, b.size_y - 1);
}

// Ties the busy cursor to a scope, so the normal cursor comes back on every return path of a
// writer.
struct Busy {
  Busy() { Set_busy_cursor_all(); }
  ~Busy() { Set_normal_cursor_all(); }
};

}  // namespace

// Gives each channel a 256-entry lookup table, or null where pixels can be copied as they are. The
// pointers lead either into r.output_tables, which the next call may refill, or into the caller's
// own maps, so they must be used before either changes. A null map counts as identity.
void build_output_tables(int gamma, const int16_t* red, const int16_t* green,
                         const int16_t* blue, const uint16_t* out[3]) {
  static_assert(sizeof(int16_t) == sizeof(uint16_t));
  Retoucher& r = rt();
  const DisplayTables& t = display_tables();
  auto& tables = r.output_tables;  // refilled before each write
  int inv[256];
  for (int v = 0; v < 256; ++v) inv[v] = v;
  if (gamma) {
    // With equal curves every offset below would be 0 and the inverse would be the identity, so
    // the gamma step is dropped and the cheaper paths further down stay open.
    if (std::equal(t.gamma_table.begin(), t.gamma_table.end(), t.gamma22.begin())) {
      gamma = 0;
    } else {
      // 255 marks entries that no input reaches; the loop after the next one relies on this mark
      // to find the gaps.
      std::fill(inv, inv + 256, 255);
      for (int j = 0; j < 256; ++j) {
        // Inverts the curve by noting, at each shifted value, the input that led there. If
        // gamma22[100] is 130 and gamma_table[100] is 125, at is 105 and inv[105] becomes 100.
        // When two inputs land on the same entry the higher one stays, and results outside 0 to
        // 255 are dropped.
        const int at = j + t.gamma22[size_t(j)] - t.gamma_table[size_t(j)];
        if (at >= 0 && at < 256) inv[at] = j;
      }
      inv[0] = 0;
      // Gaps take the value of the entry above. Going downwards lets one value fill a whole run of
      // gaps; going upwards would copy the 255 mark instead.
      for (int n = 254; n >= 1; --n)
        if (inv[n] == 255) inv[n] = inv[n + 1];
    }
  }
  const int16_t* maps[3] = {red, green, blue};
  auto map_of = [&](int c, int v) { return maps[c] ? std::clamp<int>(maps[c][v], 0, 255) : v; };
  if (r.out_min != 0 || r.out_max != 255) {
    for (int c = 0; c < 3; ++c) {
      // The order is band map, inverse gamma, then scaling to the output range. With out_min 16
      // and out_max 235 the span is 220, so 0 gives 16, 128 gives 16 + 110 = 126, and 255 gives 16
      // + 219 = 235. The + 1 is what lets the top input reach out_max in integer division.
      for (int v = 0; v < 256; ++v)
        tables[size_t(c)][size_t(v)] = uint16_t(r.out_min + (inv[map_of(c, v)] * (r.out_max - r.out_min + 1)) / 256);
      out[c] = tables[size_t(c)].data();
    }
    return;
  }
  if (gamma) {
    for (int c = 0; c < 3; ++c) {
      for (int v = 0; v < 256; ++v) tables[size_t(c)][size_t(v)] = uint16_t(inv[map_of(c, v)]);
      out[c] = tables[size_t(c)].data();
    }
    return;
  }
  // One flag covers all three channels: the first entry that differs ends the search, and then
  // each map that is present is used, even one that is itself an identity.
  bool identity = true;
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256 && identity; ++v) identity = map_of(c, v) == v;
  // Reading int16_t entries through a uint16_t pointer is allowed, as the two are the signed and
  // unsigned forms of one type. No copy is made, so the caller's maps must outlive the use of out.
  for (int c = 0; c < 3; ++c) out[c] = identity || !maps[c] ? nullptr : reinterpret_cast<const uint16_t*>(maps[c]);
}

// The low 16 bits of type_word are the library's data type and the upper bits are the RT_OUT flags
// for standard and compression. Without upper bits the data type is written unchanged. The
// standard is set first, then the data type and sizes, and the header is written last. Returns 1
// on success, the reverse of the library's 0.
int set_output_header(GFILE* file, uint32_t type_word, int columns, int rows, int orientation,
                      const double* matrix) {
  int32_t data_type = int32_t(type_word & 0xFFFF);
  const bool compressed = type_word & RT_OUT_COMPRESSED;
  if (type_word >> 16) {
    // The library's modules of other standards say run-length coding by the data type:
    // a 24-bit file is written as interleaved RGB unless compression is asked for.
    const bool rgb = data_type == RQX_DT_RGB_BYTERUNS || data_type == RQX_DT_RGB;
    if (rgb) data_type = compressed ? RQX_DT_RGB_BYTERUNS : RQX_DT_RGB;
    if (type_word & RT_OUT_TIFF) {
      set_int(file, RQX_HDR_STANDARD, RQX_STD_TIFF);
      // TIFF states its compression in a field of its own, so the pixel type stays plain RGB even
      // when compression is asked for.
      if (rgb) data_type = RQX_DT_RGB;
    } else if (type_word & RT_OUT_TARGA) {
      set_int(file, RQX_HDR_STANDARD, RQX_STD_TGA);
    } else if (type_word & RT_OUT_PCX) {
      set_int(file, RQX_HDR_STANDARD, RQX_STD_PCX);
    } else if (type_word & RT_OUT_BMP) {
      set_int(file, RQX_HDR_STANDARD, RQX_STD_BMP);
      if (rgb) data_type = RQX_DT_RGB;
    } else if (type_word & RT_OUT_GIF) {
      set_int(file, RQX_HDR_STANDARD, RQX_STD_GIF);
    }
  }
  set_int(file, RQX_HDR_DATA_TYPE, data_type);
  // The TIFF module takes its compression after the data type.
  if (type_word & RT_OUT_TIFF) set_int(file, RQX_HDR_COMPRESSION, compressed ? kTiffLzw : kTiffNone);
  set_int(file, RQX_HDR_WIDTH, columns);
  set_int(file, RQX_HDR_HEIGHT, rows);
  set_int(file, RQX_HDR_ORIENTATION, orientation);
  // The cast is there only because the setter's pointer parameter is not const.
  if (matrix) rqx_set_hdr_data(file, RQX_HDR_MATRIX, const_cast<double*>(matrix));
  return rqx_write_header(file) == 0 ? 1 : 0;
}

// Header for the 24-bit files written with format 0: besides size and orientation it records the
// background colour, given as final output values, and the name of the source window. All fields
// must be set before rqx_write_header.
int write_rgb_header(GFILE* file, int width, int height, int orientation, int red, int green,
                     int blue, const std::string& window_name) {
  Retoucher& r = rt();
  set_int(file, RQX_HDR_DATA_TYPE, RQX_DT_RGB_BYTERUNS);
  set_int(file, RQX_HDR_APP_TYPE, kHeaderVariant);
  set_int(file, RQX_HDR_WIDTH, width);
  set_int(file, RQX_HDR_HEIGHT, height);
  set_int(file, RQX_HDR_ORIENTATION, orientation);
  // The code is a power of two: 8 gives tiles of 256. At 0 or below no tile size is set.
  if (r.out_tile_code > 0) set_int(file, RQX_HDR_TILE_SIZE, 1 << r.out_tile_code);
  set_int(file, RQX_HDR_APP_VALUE1, red);
  set_int(file, RQX_HDR_APP_VALUE2, green);
  set_int(file, RQX_HDR_APP_VALUE3, blue);
  char title[81];
  std::snprintf(title, sizeof title, "%s", kAppName);
  rqx_set_hdr_data(file, RQX_HDR_TITLE, title);
  char text[201];
  // The fixed words take 24 of the 200 usable characters, so up to 176 characters of the window
  // name are kept.
  std::snprintf(text, sizeof text, "created from input file %s", window_name.c_str());
  rqx_set_hdr_data(file, RQX_HDR_APP_TEXT, text);
  return rqx_write_header(file) == 0 ? 1 : 0;
}

// Returns the number of rows written. Callers compare it with the height they expect, so a failed
// allocation (0) or a write error part of the way down both count as failure. The status line is
// cleared only after a full run, which leaves an error message standing.
int write_rgb_rows(GFILE* file, int band_width, int x0, int y0, int x1, int y1,
                   const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                   const uint16_t* const tables[3]) {
  const size_t w = size_t(x1 - x0 + 1);
  std::vector<uint8_t> line;
  try {
    line.resize(3 * w);
  } catch (const std::bad_alloc&) {
    writers_status("failed to allocate memory for temporary buffer");
    beep(2);
    return 0;
  }
  // Counts down so that messages fall on rows divisible by 10. For y0 = 23 it starts at 8, drops
  // to 1 after row 29, and row 30 is the first one reported.
  int counter = y0 % kProgressLines == 0 ? 1 : 11 - y0 % kProgressLines;
  int lines = 0;
  const uint8_t* planes[3] = {red, green, blue};
  for (int y = y0; y <= y1; ++y) {
    if (counter == 1) {
      char text[80];
      std::snprintf(text, sizeof text, "Writing 24bit image file... line %d/%d\n", y, y1);
      writers_status(text);
      counter = kProgressLines;
    } else {
      --counter;
    }
    // The library may change the lines it is given: always hand it a copy.
    for (int c = 0; c < 3; ++c) {
      // The offset is computed in 64 bits, as row times width can pass the int range on large
      // bands. Both are counted from the whole band, not from the area.
      const uint8_t* src = planes[c] + int64_t(y) * band_width + x0;
      uint8_t* dst = line.data() + size_t(c) * w;
      if (tables && tables[c]) for (size_t i = 0; i < w; ++i) dst[i] = uint8_t(tables[c][src[i]]);
      else std::memcpy(dst, src, w);
    }
    if (rqx_put_rgb_line(file, line.data(), line.data() + w, line.data() + 2 * w) != 0) {
      writers_status("Error writing file");
      beep(2);
      return lines;
    }
    ++lines;
  }
  clear_field(MSG_STATUS);
  return lines;
}

namespace {

// Common path of the untiled 24-bit writers. The checks come before the file is opened, so a
// refused request does not touch an existing file. Format 0 chooses write_rgb_header with a
// background colour; other values go to set_output_header.
int write_rgb_common(int red, int green, int blue, const std::string& name, uint32_t format,
                     int x0, int y0, int x1, int y1, int bx, int by) {
  Retoucher& r = rt();
  if (!writers_valid_band(red) || !writers_valid_band(green) || !writers_valid_band(blue)) return 0;
  Busy busy;
  show_field(MSG_KEYIN, name.c_str());
  const RtBand& rb = r.bands[size_t(red)];
  const RtBand& gb = r.bands[size_t(green)];
  const RtBand& bb = r.bands[size_t(blue)];
  // The row loop uses the red band's width for all three planes, so bands of unequal size would be
  // read at wrong offsets or past their end.
  if (gb.size_x != rb.size_x || gb.size_y != rb.size_y || bb.size_x != rb.size_x || bb.size_y != rb.size_y)
    return 0;
  band_area(rb, &x0, &y0, &x1, &y1);
  if (x1 < x0 || y1 < y0) return 0;
  PendingFile out(name);
  GFILE* f = out.open();
  if (!f) {
    fail_open(name);
    return 0;
  }
  const uint16_t* tables[3] = {nullptr, nullptr, nullptr};
  build_output_tables(1, rb.band_map.data(), gb.band_map.data(), bb.band_map.data(), tables);
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  int ok = 0;
  if (format == 0) {
    int bg[3] = {0, 0, 0};
    if (bx >= 0 && by >= 0 && bx < rb.size_x && by < rb.size_y) {
      const RtBand* b3[3] = {&rb, &gb, &bb};
      for (int c = 0; c < 3; ++c) {
        const uint8_t v = b3[c]->pixels[size_t(int64_t(by) * b3[c]->size_x + bx)];
        // The background pixel goes through the same table as the image, so the header colour
        // matches the pixels written. A point outside the band, such as -1, leaves it at 0, 0, 0.
        bg[c] = tables[c] ? tables[c][v] & 0xFF : v;
      }
    }
    const std::string window_name = r.active >= 0 ? r.windows[size_t(r.active)].name : std::string();
    ok = write_rgb_header(f, w, h, rb.orientation, bg[0], bg[1], bg[2], window_name);
  } else {
    ok = set_output_header(f, format, w, h, rb.orientation, nullptr);
  }
  if (ok) ok = write_rgb_rows(f, rb.size_x, x0, y0, x1, y1, rb.pixels.data(), gb.pixels.data(),
                              bb.pixels.data(), tables) == h;
  // The file is finished only when header and rows all went well; otherwise the destructor of out
  // discards it.
  if (ok && !out.finish()) {
    writers_status("Error writing file");
    beep(2);
    ok = 0;
  }
  clear_field(MSG_KEYIN);
  return ok ? 1 : 0;
}

}  // namespace

int write_rgb_file(int red, int green, int blue, const std::string& name, int x0, int y0,
                   int x1, int y1, int bx, int by) {
  return write_rgb_common(red, green, blue, name, 0, x0, y0, x1, y1, bx, by);
}

int write_rgb_file_as(int red, int green, int blue, const std::string& name, uint32_t format,
                      int x0, int y0, int x1, int y1) {
  // Supplies a data type when only flags were given. set_output_header changes it to RQX_DT_RGB if
  // flags are present without compression.
  if ((format & 0xFFFF) == 0) format |= RQX_DT_RGB_BYTERUNS;
  return write_rgb_common(red, green, blue, name, format, x0, y0, x1, y1, -1, -1);
}

// Hands image ids instead of pixels to the tile store, which writes the file itself. The corners
// are passed on as they came, -1 included, without band_area.
int write_tiled_rgb_file(int red, int green, int blue, const std::string& name, int x0, int y0,
                         int x1, int y1) {
  const Retoucher& r = rt();
  if (!writers_valid_band(red) || !writers_valid_band(green) || !writers_valid_band(blue)) return 0;
  show_field(MSG_STATUS, "Collecting tiles...");
  const int ok = stile_write_rgb_file(r.bands[size_t(red)].image_id, r.bands[size_t(green)].image_id,
                                      r.bands[size_t(blue)].image_id, x0, y0, x1, y1, name.c_str());
  clear_field(MSG_STATUS);
  return ok;
}

// Like write_rgb_rows, returns the number of rows written: starting at row 100 and failing at row
// 130 gives 30. A null table means a plain copy, and the line buffer keeps the library from
// changing the band's own pixels.
int write_cot_rows(GFILE* file, int band_width, int x0, int y0, int x1, int y1,
                   const uint8_t* pixels, const uint16_t* table) {
  const size_t w = size_t(x1 - x0 + 1);
  std::vector<uint8_t> line(w);
  for (int y = y0; y <= y1; ++y) {
    if (y % kProgressLines == 0) {
      char text[80];
      std::snprintf(text, sizeof text, "Writing 8bit image file... line %d/%d", y, y1);
      writers_status(text);
    }
    const uint8_t* src = pixels + int64_t(y) * band_width + x0;
    if (table) for (size_t i = 0; i < w; ++i) line[i] = uint8_t(table[src[i]]);
    else std::memcpy(line.data(), src, w);
    if (rqx_put_line(file, line.data()) != 0) {
      writers_status("Error writing file");
      beep(2);
      return y - y0;
    }
  }
  clear_field(MSG_STATUS);
  return y1 - y0 + 1;
}

int write_cot_file(int band, const std::string& name, uint32_t format, int x0, int y0, int x1,
                   int y1) {
  Retoucher& r = rt();
  if (!writers_valid_band(band)) return 0;
  Busy busy;
  show_field(MSG_KEYIN, name.c_str());
  const RtBand& b = r.bands[size_t(band)];
  band_area(b, &x0, &y0, &x1, &y1);
  if (x1 < x0 || y1 < y0) return 0;
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  PendingFile out(name);
  // Only a format of exactly 0 is raw; a flag without a data type still gets a header.
  const bool raw = (format & 0xFFFF) == 0 && !(format >> 16);
  GFILE* f = raw ? out.open_raw(w, h) : out.open();
  if (!f) {
    fail_open(name);
    return 0;
  }
  if (!raw && !set_output_header(f, format, w, h, b.orientation, nullptr)) return 0;
  const uint16_t* tables[3] = {nullptr, nullptr, nullptr};
  // The band's map is passed for all three channels and only the first table is used. Gamma is 0
  // here, so unlike the 24-bit path no inverse gamma is applied.
  build_output_tables(0, b.band_map.data(), b.band_map.data(), b.band_map.data(), tables);
  int ok = write_cot_rows(f, b.size_x, x0, y0, x1, y1, b.pixels.data(), tables[0]) == h;
  if (ok && raw) {
    char text[512];
    // Shown after the rows because write_cot_rows clears the status field when it ends.
    std::snprintf(text, sizeof text, "%s: %d rows, %d columns\n", name.c_str(), h, w);
    writers_status(text);
  }
  if (ok && !out.finish()) {
    writers_status("Error writing file");
    beep(2);
    ok = 0;
  }
  clear_field(MSG_KEYIN);
  return ok;
}

int write_bin_rows(GFILE* file, int width, int y0, int y1, const uint8_t* pixels) {
  // Rows hold one bit per pixel, padded to whole 16-bit words: width 16 gives 2 bytes, 17 gives 4,
  // and 100 gives 14. The stride must agree with the way the band's pixels are packed, since it
  // also finds the start of each row.
  const size_t row_bytes = size_t(((width + 15) >> 3) & ~1);
  std::vector<uint8_t> line(row_bytes);
  for (int y = y0; y <= y1; ++y) {
    std::memcpy(line.data(), pixels + size_t(y) * row_bytes, row_bytes);
    if (rqx_put_line(file, line.data()) != 0) {
      writers_status("Error writing file");
      beep(2);
      return y - y0;
    }
  }
  return y1 - y0 + 1;
}

int write_bin_file(int band, const std::string& name, int data_type, int x0, int y0, int x1,
                   int y1) {
  Retoucher& r = rt();
  if (!writers_valid_band(band)) return 0;
  Busy busy;
  show_field(MSG_KEYIN, name.c_str());
  const RtBand& b = r.bands[size_t(band)];
  // Binary bands are written whole: their rows are packed words.
  (void)x0, (void)y0, (void)x1, (void)y1;
  PendingFile out(name);
  GFILE* f = out.open();
  if (!f) {
    fail_open(name);
    return 0;
  }
  // The header takes the full band size to match the whole-band rows. No output tables are built,
  // as the bytes are packed bits and not grey values.
  int ok = set_output_header(f, uint32_t(data_type), b.size_x, b.size_y, b.orientation, nullptr);
  if (ok) ok = write_bin_rows(f, b.size_x, 0, b.size_y - 1, b.pixels.data()) == b.size_y;
  if (ok && !out.finish()) {
    writers_status("Error writing file");
    beep(2);
    ok = 0;
  }
  clear_field(MSG_KEYIN);
  return ok;
}

void cmd_write_rgb() {
  Retoucher& r = rt();
  // The selected window is preferred when it shows a picture; otherwise the active one is tried.
  const int w = r.selected >= 0 && r.selected < RT_WINDOWS && is_picture_window(r.windows[size_t(r.selected)])
                    ? r.selected : r.active;
  if (w < 0 || !is_picture_window(r.windows[size_t(w)])) return;
  std::string path;
  if (ask_file_name("Write RGB image file", &path)) {
    const int kind = wait_for_input("Write RGB image file", "Select background point", 0);
    // Any other answer to the prompt writes nothing and falls through to clearing the fields.
    if (kind == IN_DATA) {
      int bx = -1, by = -1;
      window_to_image_pixel(r.last_x, r.last_y, &bx, &by);
      const RtWindow& win = r.windows[size_t(w)];
      bool tiled = false;
      // One tiled band is enough to send the whole image through the tile store. The chosen
      // background point is used only by the other route.
      for (int s = 0; s < 3; ++s)
        tiled |= win.bands[s] >= 0 && r.bands[size_t(win.bands[s])].format == FMT_TILED;
      if (tiled) write_tiled_rgb_file(win.bands[0], win.bands[1], win.bands[2], path, -1, -1, -1, -1);
      else write_rgb_file(win.bands[0], win.bands[1], win.bands[2], path, -1, -1, -1, -1, bx, by);
    }
  }
  clear_field(MSG_COMMAND);
  clear_field(MSG_PROMPT);
  clear_field(MSG_KEYIN);
}

namespace {

// The band-wise write keyins: the rectangle once (rectangle variants, which need an active
// picture window), then a band and a file name, up to three times for a colour image.
void band_write_keyin(const char* title, uint32_t data_type, bool rect) {
  Retoucher& r = rt();
  int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
  // A raw write has data type 0 and needs an active picture even without a rectangle.
  const bool needs_image = rect || data_type == 0;
  if (needs_image && (r.active < 0 || !is_picture_window(r.windows[size_t(r.active)]))) {
    show_field(MSG_STATUS, "no image present");
    beep(2);
    return;
  }
  if (rect) r.selected = r.active;
  // Without a rectangle the corners stay -1, which band_area later widens to the full band.
  if (!rect || ask_two_points(title, &x0, &y0, &x1, &y1)) {
    for (int i = 0; i < 3; ++i) {
      int band = -1;
      // A cancel at either question ends the loop; files written in earlier rounds stay.
      if (select_band(title, &band) == 0) break;
      std::string path;
      if (!ask_file_name(title, &path)) break;
      const RtBand& b = r.bands[size_t(band)];
      // Raw output of a tiled band does not go this way: data type 0 sends it to write_cot_file.
      if ((b.format & FMT_TILED) && data_type != 0) {
        show_field(MSG_STATUS, "Collecting tiles...");
        stile_write_cot(b.image_id, int(data_type), path.c_str());
        clear_field(MSG_STATUS);
      } else {
        write_cot_file(band, path, data_type, x0, y0, x1, y1);
      }
      if (!(r.display_mode & DM_COLOR)) break;
    }
  }
  clear_field(MSG_COMMAND);
  clear_field(MSG_PROMPT);
  clear_field(MSG_KEYIN);
}

}  // namespace

// These commands differ only in the title, the data type and whether a rectangle is asked for.
void cmd_write_cot() { band_write_keyin("Write COT format file", RQX_DT_BYTE, false); }
void cmd_write_cot_rect() { band_write_keyin("Write COT format file", RQX_DT_BYTE, true); }
void cmd_write_rle() { band_write_keyin("Write RLE format file", RQX_DT_GREY_RLE, false); }
void cmd_write_rle_rect() { band_write_keyin("Write RLE format file", RQX_DT_GREY_RLE, true); }
void cmd_write_t29() { band_write_keyin("Write RLE format file", RQX_DT_BYTERUNS, false); }
void cmd_write_t29_rect() { band_write_keyin("Write RLE format file", RQX_DT_BYTERUNS, true); }
// Data type 0 makes write_cot_file take its raw route, with no header fields set.
void cmd_write_raw() { band_write_keyin("Write raw format file", 0, false); }
void cmd_write_raw_rect() { band_write_keyin("Write raw format file", 0, true); }
