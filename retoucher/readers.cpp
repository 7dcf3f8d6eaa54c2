// The image readers: header checks, 24-bit and palette images into three bands, 8-bit
// images into one, bilevel images into a binary band, their row loops with progress and
// the premature-end rule, and the keyins that ask for a file and read it.
#include "retoucher/readers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "forms/layer.h"
#include "retoucher/bands.h"
#include "retoucher/colourmap.h"
#include "retoucher/commands.h"
#include "retoucher/histogram.h"
#include "retoucher/retoucher.h"
#include "retoucher/tilestore.h"
#include "retoucher/windows.h"
#include "rqx/rqx.h"

namespace {

// The constructor of Progress writes out 11, which is this value plus one, so a change here has to
// be made there as well.
constexpr int kProgressEvery = 10;
constexpr int kReadSlack = 64;          // bytes past a line the library may touch
// Largest colour table a header may announce. read_raster_header refuses more, so read_cot_file
// can copy the entries into the display table without running past it.
constexpr int kMaxFileVlt = RT_VLT_ENTRIES;
constexpr int kMaxSide = 1 << 24;       // sides beyond this are not images but bad headers

// Closes a library file on every way out.
struct OpenRaster {
  // Null when the file did not open. Callers test it before they pass it on.
  GFILE* f = nullptr;
  explicit OpenRaster(const std::string& name) : f(rqx_open_r(name.c_str())) {}
  ~OpenRaster() {
    if (f) rqx_close(f);
  }
  // A copy would hold the same handle, and both destructors would close it.
  OpenRaster(const OpenRaster&) = delete;
  OpenRaster& operator=(const OpenRaster&) = delete;
};

// Tied to the scope, so the many early returns of the readers also bring the normal cursor back.
struct BusyCursor {
  BusyCursor() { Set_busy_cursor_all(); }
  ~BusyCursor() { Set_normal_cursor_all(); }
};

void status(const char* text) { show_field(MSG_STATUS, text); }

// The end of a read: field 2 is cleared or, when a line could not be read, says so again
// (the histograms' progress came over it), so that the black rows stay explained.
void show_read_end(bool incomplete) {
  if (incomplete) status("Premature EOF encountered");
  else clear_field(MSG_STATUS);
}

// The format goes straight to snprintf and must hold exactly one %s. A long name is cut so that
// the text fits the 512 bytes, terminator included.
void status_beep(const char* format, const std::string& value) {
  char text[512];
  std::snprintf(text, sizeof text, format, value.c_str());
  status(text);
  beep(2);
}

// The progress counter of the row loops: the message on lines that are multiples of ten.
struct Progress {
  int counter;
  const char* format;
  explicit Progress(int y0, const char* f) : counter(y0 % kProgressEvery == 0 ? 1 : 11 - y0 % kProgressEvery), format(f) {}
  void line(int y, int last) {
    if (counter == 1) {
      char text[96];
      std::snprintf(text, sizeof text, format, y, last);
      status(text);
      counter = kProgressEvery;
    } else {
      --counter;
    }
  }
};

// A field that cannot be read gives 0, the same as a stored 0. Callers use it where 0 is a
// harmless default, such as the orientation or the sample bits.
int32_t header_int(GFILE* f, int id) {
  int32_t v = 0;
  if (rqx_get_hdr_data(f, id, &v) != 0) return 0;
  return v;
}

// Only the low three bits are kept, so whatever the header holds, the stored orientation is 0 to
// 7.
void set_orientation(int band, int orientation) {
  RtBand& b = rt().bands[size_t(band)];
  b.orientation = uint8_t(orientation & 7);
  reset_band_matrix(band);
}

// A negative coordinate means "not given" and becomes the image's edge: four times -1 on a 100 by
// 50 image gives 0, 0, 99, 49. The final else belongs to the y1 test alone, so the corners are put
// in order only when y1 was given. An area outside the image can come out with x1 < x0 or y1 < y0,
// which callers must check before they allocate.
void clip_area(int width, int height, int* x0, int* y0, int* x1, int* y1) {
  if (*x0 < 0) *x0 = 0;
  if (*y0 < 0) *y0 = 0;
  if (*x1 < 0) *x1 = width - 1;
  if (*y1 < 0) *y1 = height - 1;
  else order_area_corners(width, height, x0, y0, x1, y1);
  *x1 = std::min(*x1, width - 1);
  *y1 = std::min(*y1, height - 1);
}

// The first image of a working set closes the windows of the last one.
void start_session() {
  // Called only after the file has opened and its header has passed, so a file refused earlier
  // leaves the old windows on the screen. The flag itself stays set here; keyin_read clears it at
  // the end.
  if (rt().display_mode & DM_NEW_SESSION) close_image_windows();
}

// Has to differ from -1, which is a normal result: the file is open and no overview was chosen.
constexpr int kNotOpened = -2;

// Shows the name, reports a file that did not open, and with an increment other than 1
// makes the file's best overview active (the increment then the level's own): the
// overview level, -1 for none, kNotOpened.
int open_for_reading(const OpenRaster& file, const std::string& name, int* increment, int* total) {
  const Retoucher& r = rt();
  show_field(MSG_KEYIN, name.c_str());
  if (!file.f) {
    status_beep("failed to open file %s\n", name);
    return kNotOpened;
  }
  // This runs before the callers read the header, so the width and height they get are asked for
  // with the chosen level already active.
  int level_increment = 0, level = -1;
  if (*increment != 1) {
    level = select_overview_level(file.f, r.layout.image_w, r.layout.image_h, total, &level_increment);
    // Without a fitting level the caller's increment stands, 0 included. It is then passed by
    // address to the band allocation, and the row loops treat anything below 1 as 1.
    if (level >= 0) *increment = level_increment;
  }
  return level;
}

}  // namespace

void report_unreadable_image(const std::string& name) {
  status_beep("Unable to read file %s: not an RGB, 8-bit grey or bilevel image", name);
}

// Decides two things: read_cot_rows unpacks such lines bit by bit, and read_bin_file accepts
// nothing else.
bool bilevel_data_type(int t) {
  return t == RQX_DT_BILEVEL || t == RQX_DT_BILEVEL_RLE || t == RQX_DT_CCITT3 || t == RQX_DT_CCITT4;
}

// Returns 1, or 0 after a message and a beep, with the caller's variables then untouched. vlt_mode
// works both ways: null or 0 means the colour table is of no interest, any other value is replaced
// by the table type found in the file. The matrix is written only when the header has one, so the
// caller should fill it beforehand.
int read_raster_header(GFILE* file, int* data_type, int* width, int* height, int* vlt_mode,
                       double* matrix) {
  int32_t w = 0, h = 0, t = 0;
  // The null test comes first, so the library is never asked about a missing file. The side limit
  // keeps products such as width * 3 well inside an int, but width * height can still reach 2^48
  // and needs 64 bits.
  const bool ok = file && rqx_get_hdr_data(file, RQX_HDR_WIDTH, &w) == 0 &&
                  rqx_get_hdr_data(file, RQX_HDR_HEIGHT, &h) == 0 &&
                  rqx_get_hdr_data(file, RQX_HDR_DATA_TYPE, &t) == 0 && w > 0 && h > 0 &&
                  w <= kMaxSide && h <= kMaxSide;
  int32_t kind = 0, entries = 0;
  bool vlt_ok = true;
  // The entry count is checked only for callers that want the table; a file with an odd count can
  // still be read as plain grey.
  if (ok && vlt_mode && *vlt_mode != 0) {
    kind = header_int(file, RQX_HDR_VLT_TYPE);
    entries = header_int(file, RQX_HDR_VLT_ENTRIES);
    vlt_ok = entries >= 0 && entries <= kMaxFileVlt;
  }
  if (!ok || !vlt_ok) {
    status("invalid raster file header");
    beep(2);
    return 0;
  }
  if (vlt_mode && *vlt_mode != 0) *vlt_mode = kind;
  *data_type = t, *width = w, *height = h;
  if (matrix) {
    // Read into a local array first, so a failed call cannot leave the caller with half a matrix.
    double m[16] = {};
    if (rqx_get_hdr_data(file, RQX_HDR_MATRIX, m) == 0) std::copy(m, m + 16, matrix);
  }
  return 1;
}

// Fills three bands of band_width bytes per row from the area x0..x1, y0..y1, taking each
// increment-th line and column. Each buffer must hold (y1 - y0) / increment + 1 rows. The result
// is the number of rows really read; after a premature end the remaining rows are zero, and when
// the line buffer cannot be had it is 0 with the bands untouched. The area must already be
// clipped, since columns are not checked against the file's width.
int read_rgb_rows(GFILE* file, int file_width, int, int band_width, int increment, int x0,
                  int y0, int x1, int y1, unsigned char* red, unsigned char* green,
                  unsigned char* blue) {
  const int n = std::max(increment, 1);
  std::vector<uint8_t> line;
  // The library writes whole file lines: always through a line of the file's width.
  try {
    line.assign(size_t(file_width) * 3 + kReadSlack, 0);
  } catch (const std::bad_alloc&) {
    status("failed to allocate memory for temporary buffer");
    beep(2);
    return 0;
  }
  (void)band_width;
  if (y0 > 0) {
    char text[64];
    std::snprintf(text, sizeof text, "Skipping to line %d\n", y0);
    status(text);
    rqx_seek(file, y0);
  }
  Progress progress(y0, "Reading 24bit image file... line %d/%d\n");
  const int64_t bw = int64_t(band_width);
  const int64_t rows = (int64_t(y1) - y0) / n + 1;
  int64_t row = 0;
  // The three colours of a line lie one after the other in the buffer: for a width of 100 they
  // start at bytes 0, 100 and 200, with the slack after the last.
  uint8_t* planes[3] = {line.data(), line.data() + file_width, line.data() + 2 * size_t(file_width)};
  for (int y = y0; y <= y1; y += n, ++row) {
    progress.line(y, y1);
    if (rqx_get_rgb_line(file, planes[0], planes[1], planes[2]) != 0) {
      status("Premature EOF encountered");
      // Blackens the failed row and all below it. With 5 rows of 100 bytes and a failure at row 3,
      // that is 200 bytes from offset 300.
      for (unsigned char* b : {red, green, blue})
        std::memset(b + row * bw, 0, size_t((rows - row) * bw));
      return int(row);
    }
    unsigned char* out[3] = {red + row * bw, green + row * bw, blue + row * bw};
    for (int c = 0; c < 3; ++c) {
      int64_t i = 0;
      // The test against bw keeps the copy inside the row if the band is narrower than the stepped
      // area. With x0 = 0, x1 = 9 and n = 4, columns 0, 4 and 8 fill three pixels.
      for (int x = x0; x <= x1 && i < bw; x += n, ++i) out[c][i] = planes[c][x];
    }
    // Reading a line already moves the file on by one, so n - 1 more are passed over. After the
    // last wanted row nothing is skipped, which keeps the file from being moved past its end.
    if (n > 1 && y + n <= y1) rqx_skip(file, n - 1);
  }
  clear_field(MSG_STATUS);
  return int(row);
}

// Reads one file into three new bands, from header to histograms and, if asked, a window. Returns
// 1 on success; the band numbers are written only then, and any of the three pointers may be null.
// A file that ends early still counts as success, with its bands marked incomplete.
int read_rgb_file(int increment, const std::string& name, int x0, int y0, int x1, int y1,
                  int show, int* red, int* green, int* blue) {
  Retoucher& r = rt();
  BusyCursor busy;
  OpenRaster file(name);
  int total = 0;
  const int level = open_for_reading(file, name, &increment, &total);
  if (level == kNotOpened) return 0;
  int type = 0, width = 0, height = 0;
  if (!read_raster_header(file.f, &type, &width, &height, nullptr, nullptr)) return 0;
  // Byte and grey files are let through as well as the RGB kinds; their lines are fetched with the
  // same rqx_get_rgb_line call.
  if (type != RQX_DT_RGB && type != RQX_DT_RGB_BYTERUNS && type != RQX_DT_RGB_RLE &&
      type != RQX_DT_RGB_JPEG && type != RQX_DT_BYTE && type != RQX_DT_BYTERUNS &&
      type != RQX_DT_GREY_RLE && type != RQX_DT_GREY_JPEG) {
    status_beep("%s is not an RGB file\n", name);
    return 0;
  }
  start_session();
  clip_area(width, height, &x0, &y0, &x1, &y1);
  if (x1 < x0 || y1 < y0) return 0;
  // One file: the window is named from the red band alone.
  const std::string names[3] = {name, std::string(), std::string()};
  int b[3] = {-1, -1, -1};
  // The increment goes in by address, and the value left there is the one the rows are stepped
  // with. It must therefore be allocated before the rows are read.
  if (!allocate_image_bands(int64_t(x1) - x0 + 1, int64_t(y1) - y0 + 1, &increment, FMT_RGB, names,
                            &b[0], &b[1], &b[2]))
    return 0;
  const int orientation = header_int(file.f, RQX_HDR_ORIENTATION);
  for (int s = 0; s < 3; ++s) {
    RtBand& band = r.bands[size_t(b[s])];
    band.file_area[0] = x0, band.file_area[1] = y0, band.file_area[2] = x1, band.file_area[3] = y1;
    set_orientation(b[s], orientation);
  }
  RtBand& rb = r.bands[size_t(b[0])];
  const int rows = read_rgb_rows(file.f, width, height, rb.size_x, increment, x0, y0, x1, y1, rb.pixels.data(),
                                 r.bands[size_t(b[1])].pixels.data(), r.bands[size_t(b[2])].pixels.data());
  // All three bands are filled by one loop, so a single row count decides for all of them.
  for (int s = 0; s < 3; ++s) r.bands[size_t(b[s])].incomplete = rows < rb.size_y;
  // When an overview was read, the band records the total that select_overview_level reported, not
  // the step used inside that level. It is capped at 32767, the largest value an int16_t holds.
  if (level >= 0)
    for (int s = 0; s < 3; ++s) r.bands[size_t(b[s])].increment = int16_t(std::min(total, 32767));
  clear_field(MSG_KEYIN);
  status("Collecting histograms...");
  for (int s = 2; s >= 0; --s) collect_band_histogram(b[s], 0, 0, r.bands[size_t(b[s])].size_x - 1, r.bands[size_t(b[s])].size_y - 1);
  show_read_end(rb.incomplete);
  if (show) display_image_bands(b[0], b[1], b[2]);
  if (red) *red = b[0];
  if (green) *green = b[1];
  if (blue) *blue = b[2];
  return 1;
}

// Mind the order of the last coordinates: y1 comes before x1, unlike read_rgb_rows, and swapping
// them compiles without complaint. Returns the rows read. Callers compare that with the band's
// height, so the 0 returned for lack of memory or for too wide samples also marks the band
// incomplete.
int read_cot_rows(GFILE* file, int file_width, int band_width, int increment, int x0, int y0,
                  int y1, int x1, unsigned char* pixels, int data_type) {
  const int n = std::max(increment, 1);
  std::vector<uint8_t> line;
  try {
    // Two bytes per column cover 16-bit samples, the widest accepted here; byte and bilevel lines
    // need less.
    line.assign(size_t(file_width) * 2 + kReadSlack, 0);
  } catch (const std::bad_alloc&) {
    status("failed to allocate memory for temporary buffer");
    beep(2);
    return 0;
  }
  if (y0 > 0) {
    char text[64];
    std::snprintf(text, sizeof text, "Skipping to line %d\n", y0);
    status(text);
    rqx_seek(file, y0);
  }
  const bool bits = bilevel_data_type(data_type);
  // One-band samples of 9 to 16 bits come as 16-bit words: the band takes the top eight
  // bits of each, as every viewer shows them. Wider samples have no byte to show.
  const int sample_bits = bits ? 1 : header_int(file, RQX_HDR_BITS);
  if (sample_bits > 16) {
    status("Samples wider than 16 bits cannot be shown");
    beep(2);
    return 0;
  }
  // A header without a bit count gives 0, so its lines are taken as plain bytes.
  const bool words = sample_bits > 8;
  const int64_t bw = band_width;
  const int64_t rows = (int64_t(y1) - y0) / n + 1;
  int64_t row = 0;
  Progress progress(y0, "Reading 8bit image file... line %d/%d\n");
  for (int y = y0; y <= y1; y += n, ++row) {
    progress.line(y, y1);
    if (rqx_get_line(file, line.data()) != 0) {
      status("Premature EOF encountered");
      std::memset(pixels + row * bw, 0, size_t((rows - row) * bw));
      return int(row);
    }
    unsigned char* out = pixels + row * bw;
    int64_t i = 0;
    for (int x = x0; x <= x1 && i < bw; x += n, ++i) {
      // Sixteen pixels share a word, the leftmost in the highest bit. For x = 19 the word is 19 >>
      // 4 = 1, at byte 2, and the bit is 15 - 3 = 12. A set bit becomes 255, so the band can be
      // shown as ordinary grey.
      if (bits) {
        uint16_t word = 0;
        // Copied rather than read through a cast pointer, because the buffer is one of bytes. The
        // word is taken in the machine's own byte order.
        std::memcpy(&word, line.data() + (x >> 4) * 2, sizeof word);
        out[i] = (word >> (15 - (x & 15))) & 1 ? 255 : 0;
      } else if (words) {
        uint16_t sample = 0;
        std::memcpy(&sample, line.data() + size_t(x) * 2, sizeof sample);
        // A sample of 0x1234 gives 0x12; the low eight bits are dropped without rounding.
        out[i] = uint8_t(sample >> 8);
      } else {
        out[i] = line[size_t(x)];
      }
    }
    if (n > 1 && y + n <= y1) rqx_skip(file, n - 1);
  }
  clear_field(MSG_STATUS);
  return int(row);
}

namespace {

// Steps shared by the 8-bit and raw reads once the file is open and its header read: the
// session, the area, one band, its rows, its histogram and its showing.
int read_band_rows(GFILE* f, const std::string& name, int increment, int type, int width,
                   int height, uint32_t format, int x0, int y0, int x1, int y1,
                   int total_increment, bool collect_message, int show, int* band) {
  Retoucher& r = rt();
  start_session();
  clip_area(width, height, &x0, &y0, &x1, &y1);
  if (x1 < x0 || y1 < y0) return 0;
  int b = -1;
  // Allocation may change the increment, and the rows below are stepped with the result.
  if (!allocate_image_band(int64_t(x1) - x0 + 1, int64_t(y1) - y0 + 1, &increment, format, name, &b)) return 0;
  RtBand& rb = r.bands[size_t(b)];
  rb.file_area[0] = x0, rb.file_area[1] = y0, rb.file_area[2] = x1, rb.file_area[3] = y1;
  set_orientation(b, header_int(f, RQX_HDR_ORIENTATION));
  // y1 is passed before x1 here, as read_cot_rows declares them.
  rb.incomplete = read_cot_rows(f, width, rb.size_x, increment, x0, y0, y1, x1, rb.pixels.data(), type) < rb.size_y;
  // A total of 0 means no overview was used, and the band's increment is then left as it is.
  if (total_increment > 0) rb.increment = int16_t(std::min(total_increment, 32767));
  clear_field(MSG_KEYIN);
  if (collect_message) status("Collecting histogram...");
  collect_band_histogram(b, 0, 0, rb.size_x - 1, rb.size_y - 1);
  show_read_end(rb.incomplete);
  // The same band stands in all three places, so the image appears in grey.
  if (show) display_image_bands(b, b, b);
  if (band) *band = b;
  return 1;
}

}  // namespace

// Reads a one-band file. With vlt_mode 0 the colour table is ignored; otherwise a table of type 1
// or 2 replaces the shared display table before any band is allocated. A later failure does not
// undo that, so a caller that asks for the table must restore the colours itself, as
// read_cot_index_file does.
int read_cot_file(int increment, const std::string& name, int vlt_mode, int x0, int y0, int x1,
                  int y1, int show, int* band) {
  BusyCursor busy;
  OpenRaster file(name);
  int total = 0;
  const int level = open_for_reading(file, name, &increment, &total);
  if (level == kNotOpened) return 0;
  int type = 0, width = 0, height = 0, kind = vlt_mode;
  // kind goes in as the wanted mode and comes back as the file's table type, while vlt_mode keeps
  // what the caller asked for. Both are needed below.
  if (!read_raster_header(file.f, &type, &width, &height, &kind, nullptr)) return 0;
  if (vlt_mode != 0 && (kind == 1 || kind == 2)) {
    DisplayTables& t = display_tables();
    clear_reserved_colours();
    const int entries = header_int(file.f, RQX_HDR_VLT_ENTRIES);
    // Some formats fill a whole 256-entry table whatever the header announces: the
    // buffer is never smaller than the display table.
    std::vector<GVLT> vlt(size_t(std::max(entries, RT_VLT_ENTRIES)));
    // The loop stops at the count announced, even if the library has filled the whole buffer.
    if (entries > 0 && rqx_get_vlt(file.f, vlt.data()) == 0)
      for (int i = 0; i < entries && i < RT_VLT_ENTRIES; ++i)
        t.vlt[size_t(i)] = Vlt_entry{vlt[size_t(i)].index, vlt[size_t(i)].red, vlt[size_t(i)].green, vlt[size_t(i)].blue};
    t.vlt_count = std::min(entries, RT_VLT_ENTRIES);
  }
  // A band counts as colour indices when the table was asked for and the file's type is anything
  // but 1; that includes 0, a file that names no table.
  const uint32_t format = vlt_mode != 0 && kind != 1 ? FMT_COT_INDEX : FMT_COT;
  const int total_increment = level >= 0 ? total : 0;
  return read_band_rows(file.f, name, increment, type, width, height, format, x0, y0, x1, y1,
                        total_increment, true, show, band);
}

// Copies packed lines, one bit per pixel, so pixels must hold rows * row_bytes bytes. Returns the
// lines read; those after a premature end are zeroed.
int read_bin_rows(GFILE* file, int width, int rows, unsigned char* pixels) {
  // Lines are padded to whole 16-bit words: width 16 gives 31 >> 3 = 3, made even, 2 bytes; width
  // 17 gives 32 >> 3 = 4 bytes.
  const size_t row_bytes = size_t(((width + 15) >> 3) & ~1);
  std::vector<uint8_t> line(row_bytes * 2 + kReadSlack);
  for (int y = 0; y < rows; ++y) {
    // No line is left out here and the loop starts at 0, so the line number itself can be tested
    // and Progress is not needed.
    if (y % kProgressEvery == 0) {
      char text[80];
      std::snprintf(text, sizeof text, "Reading binary image file... line %d/%d\n", y, rows - 1);
      status(text);
    }
    if (rqx_get_line(file, line.data()) != 0) {
      status("Premature EOF encountered");
      std::memset(pixels + size_t(y) * row_bytes, 0, size_t(rows - y) * row_bytes);
      return y;
    }
    std::memcpy(pixels + size_t(y) * row_bytes, line.data(), row_bytes);
  }
  return rows;
}

// Takes the whole image at full size: there is no area and no increment to choose. The pixels stay
// packed, whereas read_cot_file expands a bilevel file to a byte per pixel.
int read_bin_file(const std::string& name, int show, int* band) {
  Retoucher& r = rt();
  BusyCursor busy;
  show_field(MSG_KEYIN, name.c_str());
  OpenRaster file(name);
  if (!file.f) {
    status_beep("failed to open file %s\n", name);
    return 0;
  }
  int type = 0, width = 0, height = 0;
  if (!read_raster_header(file.f, &type, &width, &height, nullptr, nullptr)) return 0;
  // The library hands out the lines of every bilevel kind (run-length, CCITT) as packed
  // words, as the band holds them.
  if (!bilevel_data_type(type)) {
    status_beep("%s is not a binary file\n", name);
    return 0;
  }
  start_session();
  int increment = 1, b = -1;
  if (!allocate_image_band(width, height, &increment, FMT_BIN, name, &b)) return 0;
  RtBand& rb = r.bands[size_t(b)];
  set_orientation(b, header_int(file.f, RQX_HDR_ORIENTATION));
  rb.file_area[2] = width - 1, rb.file_area[3] = height - 1;
  rb.incomplete = read_bin_rows(file.f, width, height, rb.pixels.data()) < height;
  // A byte of this band holds eight pixels rather than a grey value, so counting bytes would mean
  // nothing; the histograms are emptied instead.
  rb.histogram.fill(0);
  rb.mapped_histogram.fill(0);
  clear_field(MSG_KEYIN);
  show_read_end(rb.incomplete);
  if (show) display_image_bands(b, b, b);
  if (band) *band = b;
  return 1;
}

// Turns count index pixels into three colour bands. Each pixel goes through table to a slot, the
// slot to its colour, and each colour part through the inverse of the gamma table, so that
// displaying it with the gamma brings the slot's colour back. It reads the shared display tables,
// which must still hold the image's own colours.
void colour_index_to_rgb(int64_t count, const int16_t* table, const uint8_t* source,
                         uint8_t* red, uint8_t* green, uint8_t* blue) {
  const DisplayTables& t = display_tables();
  status("Converting color index to true color");
  int inverse[256];
  // 255 serves as the mark for "no input gives this output" until the gaps are filled below.
  std::fill(inverse, inverse + 256, 255);
  // When several inputs share an output the last one wins: if 10 and 11 both give 40, inverse[40]
  // is 11.
  for (int i = 0; i < 256; ++i) inverse[t.gamma_table[size_t(i)]] = i;
  // Many low inputs may give 0, and the last of them would win; this keeps black at 0.
  inverse[0] = 0;
  // Going downwards lets a gap take the value of the next filled output above it. If 40 and 43 are
  // filled, 42 copies 43 and then 41 copies 42. Going upwards, 41 would copy the mark still in 42.
  for (int n = 254; n >= 1; --n)
    if (inverse[n] == 255) inverse[n] = inverse[n + 1];
  // Each slot's colour once: the reserved colours, else the display table's entry with
  // that slot index (the entry after the last one searched when none has it).
  uint8_t colours[RT_VLT_ENTRIES][3];
  for (int slot = 0; slot < RT_VLT_ENTRIES; ++slot) {
    uint32_t rgb = 0;
    if (slot < t.reserved_count) {
      rgb = reserved_colour(slot);
    } else {
      size_t at = size_t(std::min(t.vlt_count, RT_VLT_ENTRIES - 1));
      for (size_t i = 0; i < size_t(t.vlt_count) && i < RT_VLT_ENTRIES; ++i)
        if (t.vlt[i].slot == slot) {
          at = i;
          break;
        }
      // Table colours have 16 bits per part; the top eight of each are packed as 0xRRGGBB, the
      // layout in which the reserved colours are unpacked below.
      rgb = uint32_t(t.vlt[at].red >> 8) << 16 | uint32_t(t.vlt[at].green >> 8) << 8 | uint32_t(t.vlt[at].blue >> 8);
    }
    colours[slot][0] = uint8_t(rgb >> 16), colours[slot][1] = uint8_t(rgb >> 8), colours[slot][2] = uint8_t(rgb);
  }
  for (int64_t i = 0; i < count; ++i) {
    const int p = source[i];
    const int slot = table[p];
    // A table value outside the colour table has no colour, so the pixel keeps its index as a
    // grey. This test also guards the array access below.
    if (slot < 0 || slot >= RT_VLT_ENTRIES) {
      red[i] = green[i] = blue[i] = uint8_t(p);
      continue;
    }
    red[i] = uint8_t(inverse[colours[slot][0]]);
    green[i] = uint8_t(inverse[colours[slot][1]]);
    blue[i] = uint8_t(inverse[colours[slot][2]]);
  }
  clear_field(MSG_STATUS);
}

// Reads an index image into a temporary band, converts it to three colour bands and drops the
// temporary one. The display tables carry the file's colours only in between, and every way out
// after the read puts the reserved colours back.
int read_cot_index_file(int increment, const std::string& name, int x0, int y0, int x1, int y1,
                        int show, int* red, int* green, int* blue) {
  Retoucher& r = rt();
  show_field(MSG_KEYIN, name.c_str());
  if (!(r.display_mode & DM_GAMMA_DEF)) {
    r.tables.gamma = r.tables.default_gamma;
    set_display_colour_map();
  }
  // The new-session flag is taken away during the inner read, which would otherwise close the
  // windows before the file is known to be good. The bit is saved and put back, so a flag that was
  // not set stays unset.
  const uint32_t session = r.display_mode & DM_NEW_SESSION;
  r.display_mode &= ~DM_NEW_SESSION;
  int index = -1;
  const int read = read_cot_file(increment, name, RT_VLT_MODE_FILE, x0, y0, x1, y1, 0, &index);
  r.display_mode |= session;
  // The inner read may have failed after it had already replaced the display table, so the colours
  // are restored here too.
  if (!read) {
    restore_reserved_colours();
    set_display_colour_map();
    return 0;
  }
  // The index band is in no window, so closing the windows leaves it.
  if (session) close_image_windows();
  const RtBand& ib = r.bands[size_t(index)];
  const std::string names[3] = {name, std::string(), std::string()};
  int b[3] = {-1, -1, -1};
  // At least 1, so the allocation is handed a definite increment.
  int inc = std::max<int>(ib.increment, 1);
  if (!allocate_image_bands(ib.size_x, ib.size_y, &inc, FMT_COT_INDEX, names, &b[0], &b[1], &b[2])) {
    // The index band belongs to this function until the conversion is done, so it has to be
    // released on this way out.
    free_band(index);
    restore_reserved_colours();
    set_display_colour_map();
    return 0;
  }
  // The pixels are slot numbers already, so each maps to itself.
  int16_t identity[256];
  for (int i = 0; i < 256; ++i) identity[i] = int16_t(i);
  const RtBand& src = r.bands[size_t(index)];
  for (int s = 0; s < 3; ++s) {
    RtBand& nb = r.bands[size_t(b[s])];
    // The new bands never met the file, so their area, increment and orientation come from the
    // index band.
    std::copy(src.file_area, src.file_area + 4, nb.file_area);
    nb.increment = src.increment;
    nb.orientation = src.orientation;
    reset_band_matrix(b[s]);
  }
  // Must run before the reserved colours return, because the conversion looks up the slots in the
  // tables as the read left them.
  colour_index_to_rgb(int64_t(src.size_x) * src.size_y, identity, src.pixels.data(),
                      r.bands[size_t(b[0])].pixels.data(), r.bands[size_t(b[1])].pixels.data(),
                      r.bands[size_t(b[2])].pixels.data());
  restore_reserved_colours();
  set_display_colour_map();
  if (index != b[0]) free_band(index);
  status("Collecting histograms...");
  for (int s = 0; s < 3; ++s)
    collect_band_histogram(b[s], 0, 0, r.bands[size_t(b[s])].size_x - 1, r.bands[size_t(b[s])].size_y - 1);
  clear_field(MSG_STATUS);
  if (show) {
    r.display_mode |= DM_COLOR;
    display_image_bands(b[0], b[1], b[2]);
  }
  if (red) *red = b[0];
  if (green) *green = b[1];
  if (blue) *blue = b[2];
  return 1;
}

// Builds one colour image from three one-band files of equal size. All three are opened and their
// headers checked before the old windows close or a band is taken.
int read_cot_files(int increment, const std::string names[3], int x0, int y0, int x1, int y1,
                   int show, int* red, int* green, int* blue) {
  Retoucher& r = rt();
  BusyCursor busy;
  // OpenRaster cannot be copied and has no default constructor, so pointers are used; they close
  // whatever was opened when a later file fails.
  std::unique_ptr<OpenRaster> files[3];
  for (int i = 0; i < 3; ++i) {
    files[i] = std::make_unique<OpenRaster>(names[i]);
    if (!files[i]->f) {
      status_beep("failed to open file %s\n", names[i]);
      return 0;
    }
  }
  int levels[3] = {-1, -1, -1}, totals[3] = {0, 0, 0}, incs[3] = {0, 0, 0};
  if (increment != 1) {
    for (int i = 0; i < 3; ++i)
      levels[i] = select_overview_level(files[i]->f, r.layout.image_w, r.layout.image_h, &totals[i], &incs[i]);
    // The bands must match pixel for pixel, so an overview is used only if all three files offer
    // the same total and step. Totals of 4, 4 and 8 fail the test.
    const bool same = levels[0] >= 0 && levels[1] >= 0 && levels[2] >= 0 && totals[0] == totals[1] &&
                      totals[1] == totals[2] && incs[0] == incs[1] && incs[1] == incs[2];
    if (same) {
      increment = incs[0];
    } else {
      // Back to full size in all three files, including those where a level was found. levels[0] =
      // -1 then tells the code below that no overview is in use.
      for (int i = 0; i < 3; ++i) rqx_set_active_ov(files[i]->f, -1);
      levels[0] = -1;
    }
  }
  int types[3] = {0, 0, 0}, widths[3] = {0, 0, 0}, heights[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i)
    if (!read_raster_header(files[i]->f, &types[i], &widths[i], &heights[i], nullptr, nullptr)) return 0;
  // Compared after the level is settled, since the headers are read with it active.
  if (widths[0] != widths[1] || widths[0] != widths[2] || heights[0] != heights[1] || heights[0] != heights[2]) {
    status("Inconsistent file sizes");
    beep(2);
    return 0;
  }
  start_session();
  clip_area(widths[0], heights[0], &x0, &y0, &x1, &y1);
  if (x1 < x0 || y1 < y0) return 0;
  int b[3] = {-1, -1, -1};
  if (!allocate_image_bands(int64_t(x1) - x0 + 1, int64_t(y1) - y0 + 1, &increment, FMT_COT, names,
                            &b[0], &b[1], &b[2]))
    return 0;
  for (int i = 0; i < 3; ++i) {
    RtBand& rb = r.bands[size_t(b[i])];
    rb.file_area[0] = x0, rb.file_area[1] = y0, rb.file_area[2] = x1, rb.file_area[3] = y1;
    set_orientation(b[i], header_int(files[i]->f, RQX_HDR_ORIENTATION));
    show_field(MSG_KEYIN, names[i].c_str());
    // Each file is read by its own data type, so the three need not be stored alike. Again y1 goes
    // before x1.
    rb.incomplete =
        read_cot_rows(files[i]->f, widths[i], rb.size_x, increment, x0, y0, y1, x1, rb.pixels.data(), types[i]) <
        rb.size_y;
    if (levels[0] >= 0) rb.increment = int16_t(std::min(totals[0], 32767));
  }
  clear_field(MSG_KEYIN);
  status("Collecting histogram...");
  for (int i = 0; i < 3; ++i)
    collect_band_histogram(b[i], 0, 0, r.bands[size_t(b[i])].size_x - 1, r.bands[size_t(b[i])].size_y - 1);
  // One short file is enough for the message to come back.
  show_read_end(r.bands[size_t(b[0])].incomplete || r.bands[size_t(b[1])].incomplete ||
                r.bands[size_t(b[2])].incomplete);
  if (show) display_image_bands(b[0], b[1], b[2]);
  if (red) *red = b[0];
  if (green) *green = b[1];
  if (blue) *blue = b[2];
  return 1;
}

// Reads a file without a header, so the caller supplies the columns and rows. The offset counts
// 16-bit words: 256 skips 512 bytes.
int read_raw_file(int increment, const std::string& name, long word_offset, int columns,
                  int rows, int x0, int y0, int x1, int y1, int show, int* band) {
  BusyCursor busy;
  show_field(MSG_KEYIN, name.c_str());
  // An offset whose bytes pass the largest file position is no header either.
  if (columns <= 0 || rows <= 0 || columns > kMaxSide || rows > kMaxSide || word_offset < 0 ||
      word_offset > std::numeric_limits<int64_t>::max() / 2) {
    status("invalid raster file header");
    beep(2);
    return 0;
  }
  GFILE* f = rqx_open_raw_r(name.c_str(), columns, rows, 1, int64_t(word_offset) * 2);
  if (!f) {
    status_beep("failed to open file %s\n", name);
    return 0;
  }
  // The 0 stands for no overview, and false leaves out the histogram message.
  const int ok = read_band_rows(f, name, increment, RQX_DT_BYTE, columns, rows, FMT_RAW, x0, y0, x1, y1, 0,
                                false, show, band);
  // The handle is not in an OpenRaster, so any return added between the opening and this line must
  // close it.
  rqx_close(f);
  return ok;
}

// All or nothing: three raw files of the same size, each read whole and without a window of its
// own, then shown together.
int read_raw_files(int increment, const std::string names[3], const long word_offsets[3],
                   int columns, int rows, int show, int* red, int* green, int* blue) {
  Retoucher& r = rt();
  int b[3] = {-1, -1, -1};
  for (int i = 0; i < 3; ++i) {
    int inc = increment;
    if (!read_raw_file(inc, names[i], word_offsets[i], columns, rows, -1, -1, -1, -1, 0, &b[i])) {
      // A failure at file i gives back the bands of the files before it; read_raw_file has written
      // no band number for the failed one.
      for (int j = 0; j < i; ++j) free_band(b[j]);
      return 0;
    }
    // Only the first read starts the session.
    if (i == 0) r.display_mode &= ~DM_NEW_SESSION;
  }
  r.display_mode |= DM_COLOR;
  if (show) display_image_bands(b[0], b[1], b[2]);
  if (red) *red = b[0];
  if (green) *green = b[1];
  if (blue) *blue = b[2];
  return 1;
}

// Reads no pixels: the file is handed to the tile store by name and the result only says whether a
// handle came back. An increment below 1 is replaced by an automatic one, which the caller sees.
int read_tiled_band(const std::string& name, int* increment, int show) {
  BusyCursor busy;
  int orientation = 0, width = 0, height = 0;
  {
    OpenRaster file(name);
    // The braces around this close the file before the tile store opens it again.
    if (!file.f) return 0;
    orientation = header_int(file.f, RQX_HDR_ORIENTATION);
    width = header_int(file.f, RQX_HDR_WIDTH);
    height = header_int(file.f, RQX_HDR_HEIGHT);
  }
  if (*increment < 1) *increment = auto_subsampling_increment(width, height);
  stile_load_mode(2);
  int handle = 0;
  stile_open_file(rt().tile_code, *increment, name.c_str(), &handle);
  (void)orientation;
  (void)show;
  // No handle: the store holds nothing, so no band is taken.
  return handle != 0 ? 1 : 0;
}

// The size, and with it the automatic increment, comes from the first file only.
int read_tiled_rgb_bands(const std::string names[3], int* increment, int show) {
  BusyCursor busy;
  int width = 0, height = 0;
  {
    OpenRaster file(names[0]);
    if (!file.f) return 0;
    width = header_int(file.f, RQX_HDR_WIDTH);
    height = header_int(file.f, RQX_HDR_HEIGHT);
  }
  if (*increment < 1) *increment = auto_subsampling_increment(width, height);
  stile_load_mode(2);
  int handles[3] = {0, 0, 0};
  // With only the first name given, that single file supplies all three handles; otherwise each
  // name is opened by itself.
  if (names[1].empty() && names[2].empty()) {
    stile_open_file_rgb(rt().tile_code, *increment, names[0].c_str(), handles);
  } else {
    for (int i = 0; i < 3; ++i) stile_open_file(rt().tile_code, *increment, names[i].c_str(), &handles[i]);
  }
  (void)show;
  // One missing handle makes the whole call fail.
  return handles[0] && handles[1] && handles[2] ? 1 : 0;
}

// Sets the lowest flag bit on the request and on up to two that follow it in the chain, one per
// colour. A shorter chain or a null request is accepted, and the result is 0 in each case.
int mark_tile_converted(int, DrawRequest* request) {
  if (!request) return 0;
  DrawRequest* q = request;
  for (int i = 0; i < 3 && q; ++i, q = q->next) q->flags |= 1;
  return 0;
}

// ---- keyins ---------------------------------------------------------------------------

namespace {

// What a read keyin asks for, in order: a rectangle (when asked), the rows and columns of a
// raw file, then one or three file names, each with a word offset for raw files.
enum class KeyinAsks { ONE_NAME, THREE_NAMES, RAW_ONE, RAW_THREE };

// The -1 corners stay when no rectangle is asked for, and clip_area then turns them into the whole
// image.
struct KeyinAnswers {
  int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
  int rows = 0, columns = 0;
  std::string names[3];
  long offsets[3] = {0, 0, 0};
};

// False as soon as one prompt is given up; the && chains keep the later prompts from appearing.
bool ask_keyin_answers(const char* title, bool rect, KeyinAsks asks, KeyinAnswers* a) {
  if (rect && !ask_two_points(title, &a->x0, &a->y0, &a->x1, &a->y1)) return false;
  switch (asks) {
    case KeyinAsks::ONE_NAME: return ask_file_name(title, &a->names[0]) != 0;
    case KeyinAsks::THREE_NAMES: return ask_three_file_names(title, a->names) != 0;
    case KeyinAsks::RAW_ONE:
      return ask_rows_columns(title, &a->rows, &a->columns) && ask_file_name_offset(title, &a->names[0], &a->offsets[0]);
    case KeyinAsks::RAW_THREE:
      return ask_rows_columns(title, &a->rows, &a->columns) &&
             ask_three_file_names_offsets(title, a->names, a->offsets);
  }
  return false;
}

// A read keyin: a new session in colour or grey, asked again until a read succeeds or a
// prompt is given up.
template <typename Read>
void keyin_read(const char* title, bool colour, bool rect, KeyinAsks asks, Read read) {
  Retoucher& r = rt();
  r.display_mode |= DM_NEW_SESSION;
  if (colour) r.display_mode |= DM_COLOR;
  else r.display_mode &= ~DM_COLOR;
  for (;;) {
    // Made anew on each pass, so nothing from a refused answer carries over to the next try.
    KeyinAnswers a;
    if (!ask_keyin_answers(title, rect, asks, &a)) break;
    if (read(a)) break;
  }
  // Reached after success and after giving up alike, so a later read does not close the windows
  // because of a flag left behind.
  r.display_mode &= ~DM_NEW_SESSION;
  clear_field(MSG_COMMAND);
  clear_field(MSG_PROMPT);
}

void rgb_keyin(bool rect, int increment) {
  keyin_read("Read RGB format", true, rect, KeyinAsks::ONE_NAME, [increment](const KeyinAnswers& a) {
    int red = 0, green = 0, blue = 0;
    return read_rgb_file(increment, a.names[0], a.x0, a.y0, a.x1, a.y1, 1, &red, &green, &blue);
  });
}

void cot_grey_keyin(bool rect, int increment) {
  keyin_read("Read COT format monochromatic", false, rect, KeyinAsks::ONE_NAME, [increment](const KeyinAnswers& a) {
    int band = 0;
    return read_cot_file(increment, a.names[0], RT_VLT_MODE_NONE, a.x0, a.y0, a.x1, a.y1, 1, &band);
  });
}

// Here the increment comes before the rectangle flag, the other way round from rgb_keyin and
// cot_grey_keyin. int and bool convert into each other, so a swapped call would still compile.
void cot_colour_keyin(int increment, bool rect) {
  keyin_read("Read COT format multispectral", true, rect, KeyinAsks::THREE_NAMES, [increment](const KeyinAnswers& a) {
    return read_cot_files(increment, a.names, a.x0, a.y0, a.x1, a.y1, 1, nullptr, nullptr, nullptr);
  });
}

// There is no rectangle prompt for raw files; the -1 corners ask for the whole image.
void raw_keyin(int increment, bool colour) {
  const char* title = colour ? "Read raw format multispectral" : "Read raw format monochromatic";
  keyin_read(title, colour, false, colour ? KeyinAsks::RAW_THREE : KeyinAsks::RAW_ONE,
             [increment, colour](const KeyinAnswers& a) {
               if (colour)
                 return read_raw_files(increment, a.names, a.offsets, a.columns, a.rows, 1, nullptr, nullptr, nullptr);
               return read_raw_file(increment, a.names[0], a.offsets[0], a.columns, a.rows, -1, -1, -1, -1, 1, nullptr);
             });
}

void colour_index_keyin(int increment, bool rect) {
  keyin_read("Read COT color index (Brushline) format", true, rect, KeyinAsks::ONE_NAME,
             [increment](const KeyinAnswers& a) {
               return read_cot_index_file(increment, a.names[0], a.x0, a.y0, a.x1, a.y1, 1, nullptr, nullptr, nullptr);
             });
}

}  // namespace

void cmd_read_rgb() { rgb_keyin(false, 1); }
// An increment of 0 makes open_for_reading look for an overview, while the 1 used above reads each
// line and column of the full image.
void cmd_read_rgb_big() { rgb_keyin(false, 0); }
void cmd_read_rgb_rect() { rgb_keyin(true, 1); }
void cmd_read_cot_gray() { cot_grey_keyin(false, 1); }
void cmd_read_cot_gray_big() { cot_grey_keyin(false, 0); }
void cmd_read_cot_gray_rect() { cot_grey_keyin(true, 1); }

void cmd_read_bin() {
  keyin_read("Read binary format", false, false, KeyinAsks::ONE_NAME,
             [](const KeyinAnswers& a) { return read_bin_file(a.names[0], 1, nullptr); });
}

void cmd_read_cot_color() { cot_colour_keyin(1, false); }
void cmd_read_cot_color_big() { cot_colour_keyin(0, false); }
void cmd_read_cot_color_rect() { cot_colour_keyin(0, true); }

void cmd_read_raw_gray() { raw_keyin(1, false); }
// Raw files have no overviews to look for, so the 0 goes directly to the band allocation.
void cmd_read_raw_gray_big() { raw_keyin(0, false); }
void cmd_read_raw_color() { raw_keyin(1, true); }
void cmd_read_raw_color_big() { raw_keyin(0, true); }

void cmd_read_cot_color_index() { colour_index_keyin(1, false); }
void cmd_read_cot_color_index_big() { colour_index_keyin(0, false); }
void cmd_read_cot_color_index_rect() { colour_index_keyin(1, true); }
