// The output filter record: creates the output raster file in the current output type,
// accumulates the renderer's oversampled lines through the compiled kernel and writes
// each output row once every input line it depends on has arrived, with background
// rows and columns around the rendered window.
#include "outfilt/outfilt.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "commline/commline.h"
#include "outfilt/outfilt_int.h"
#include "platform/sync.h"
#include "qzfile/qzfile.h"
#include "qzprintf/qzprintf.h"
#include "rqx/rqx.h"
#include "rqx/rqx_module.h"

const char* const outfilt_error_tab[] = {"Ran out of memory.", "Dont know how to write : ",
                                         "Bad image size, factor or filter."};
const char* outfilt_err_msg = "";
const char* outfilt_err_msg_ext = "";

namespace {

char g_err_ext[64];

constexpr unsigned kInitialised = 0x1;
constexpr unsigned kTopWritten = 0x2;
constexpr int kMaxSize = 65535;  // the record's 16-bit width and height
constexpr int kMaxFactor = 16;
// Compression codes asked of the raster file (TIFF's numbering: LZW for compressed
// output, none for uncompressed).
constexpr int32_t kCompressionLzw = 5;
constexpr int32_t kCompressionNone = 1;

}  // namespace

void outfilt_clear_error() {
  outfilt_err_msg = "";
  outfilt_err_msg_ext = "";
}

void outfilt_set_error(int code, const char* extra) {
  outfilt_err_msg = outfilt_error_tab[code];
  std::snprintf(g_err_ext, sizeof g_err_ext, "%s", extra ? extra : "");
  outfilt_err_msg_ext = g_err_ext;
}

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

struct OUTFILT {
  GFILE* file = nullptr;
  std::string name;
  int64_t last_flush = 0;
  int lines_written = 0;
  unsigned state = 0;
  bool unusable = false;
  // A header or row the raster library could not write: the file is incomplete.
  bool write_failed = false;
  uint8_t bg[3] = {};
  int width = 0, height = 0;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;          // rendered window, output pixels
  int ix0 = 0, iy0 = 0, ix1 = 0, iy1 = 0;      // window widened by the reach
  int left = 0, right = 0, up = 0, down = 0;   // reach
  int factor = 1;
  int kernel_width = 0, kernel_height = 0;
  // Compiled; its offsets converted by outfilt_initialize.
  std::unique_ptr<int32_t, FreeDeleter> kernel;
  int row_len = 0;                             // accumulator row length
  int acc_rows = 0;                            // up + down + 1
  std::vector<int32_t> acc[4];                 // alpha, red, green, blue
  std::vector<uint8_t> out[4];                 // one output row each
  std::vector<uint8_t> bg_line[3];             // background rows
  int phase_row = 0;                           // input line within the current block of n
  int delay = 0;                               // blocks before the first output row
  int blocks_left = 0;                         // blocks of the input window still expected
  std::vector<int32_t> block_sums;             // a row's sample sums per block column
};

namespace {

void set_int(GFILE* file, int id, int32_t value) { rqx_set_hdr_data(file, id, &value); }

// Whether the raster library has a writer for the output type's standard (the type index
// is the raster standard). Without one it would write its own format under the name
// asked for, so such a type is refused like the types the filter never writes.
bool type_writable(int rgbtype) {
  RQX_all_register();
  return RQX_writer_of(rgbtype) != nullptr;
}

// One row to the file; once a row has failed no more are tried.
void put_row(OUTFILT* of, uint8_t* red, uint8_t* green, uint8_t* blue) {
  if (!of->write_failed && rqx_put_rgb_line(of->file, red, green, blue) != 0)
    of->write_failed = true;
  ++of->lines_written;
}

void write_background_rows(OUTFILT* of, int count) {
  if (of->bg_line[0].empty()) return;
  for (int i = 0; i < count && of->lines_written < of->height; ++i)
    put_row(of, of->bg_line[0].data(), of->bg_line[1].data(), of->bg_line[2].data());
}

void write_top_rows(OUTFILT* of) {
  if (of->state & kTopWritten) return;
  of->state |= kTopWritten;
  std::fill(of->out[0].begin(), of->out[0].end(), 0);
  for (int c = 0; c < 3; ++c) of->out[c + 1] = of->bg_line[c];
  write_background_rows(of, of->y0);
}

// Writes the top accumulator row into the window's columns of the output row.
void emit_row(OUTFILT* of) {
  const int first = of->left + of->right;  // accumulator column of output column x0
  for (int ch = 0; ch < 4; ++ch) {
    const int32_t* a = of->acc[ch].data() + first;
    uint8_t* o = of->out[ch].data() + of->x0;
    for (int x = 0; x <= of->x1 - of->x0; ++x) {
      int32_t v = a[x] >> 14;
      o[x] = (uint8_t)(v > 255 ? 255 : v < 0 ? 0 : v);
    }
  }
  put_row(of, of->out[1].data(), of->out[2].data(), of->out[3].data());
}

// sums[c] = the n samples of block column c of one row.
void sum_blocks(const uint8_t* in, int n, int columns, int32_t* sums) {
  for (int c = 0; c < columns; ++c) {
    int32_t sum = 0;
    for (int p = 0; p < n; ++p) sum += in[c * n + p];
    sums[c] = sum;
  }
}

template <int N>
void sum_blocks(const uint8_t* in, int columns, int32_t* sums) {
  sum_blocks(in, N, columns, sums);
}

// a[c] += sums[c] x weight for the columns of one row.
void accumulate_row(int32_t* a, const int32_t* sums, int columns, int32_t weight) {
  for (int c = 0; c < columns; ++c) a[c] += sums[c] * weight;
}

// a[c] += in[c * step] x weight for the columns of one row.
void accumulate_row(int32_t* a, const uint8_t* in, int step, int columns, int32_t weight) {
  if (step == 1) {
    for (int c = 0; c < columns; ++c) a[c] += in[c] * weight;
    return;
  }
  for (int c = 0; c < columns; ++c) a[c] += in[c * step] * weight;
}

// Length in words of a compiled phase list (group count, then per group the weight, the
// target count and the target pairs).
size_t phase_list_length(const int32_t* list) {
  size_t at = 1;
  for (int g = 0; g < list[0]; ++g) at += 2 + 2 * (size_t)list[at + 1];
  return at;
}

// Whether every phase of a row of the block adds with the same weights at the same
// targets (a box filter does): the row's samples can then be summed block by block
// first. The sums are integers, so summing before weighting gives the same totals.
bool phases_alike(const int32_t* kernel, int phase_row, int n) {
  const int32_t* index = kernel + (size_t)phase_row * n;
  if (!index[0]) return false;
  const int32_t* first = kernel + index[0];
  const size_t length = phase_list_length(first);
  for (int p = 1; p < n; ++p) {
    if (index[p] == index[0]) continue;
    // A shorter list may end the kernel: its length is compared before its words.
    if (!index[p] || phase_list_length(kernel + index[p]) != length ||
        std::memcmp(kernel + index[p], first, length * sizeof(int32_t)) != 0)
      return false;
  }
  return true;
}

void shift_accumulators(OUTFILT* of) {
  const size_t row = (size_t)of->row_len;
  const size_t rest = row * (size_t)(of->acc_rows - 1);
  for (auto& a : of->acc) {
    std::memmove(a.data(), a.data() + row, rest * sizeof(int32_t));
    std::memset(a.data() + rest, 0, row * sizeof(int32_t));
  }
}

}  // namespace

OUTFILT* outfilt_open(const char* name, int width, int height, int factor) {
  outfilt_clear_error();
  const OutputSpec spec = output_spec();
  if (spec.rgbtype == RGBTYPE_GIF || spec.rgbtype == RGBTYPE_PCX || !type_writable(spec.rgbtype)) {
    outfilt_set_error(OUTFILT_ERR_TYPE, spec.default_ext);
    return nullptr;
  }
  if (!name || width < 1 || width > kMaxSize || height < 1 || height > kMaxSize || factor < 1 ||
      factor > kMaxFactor) {
    outfilt_set_error(OUTFILT_ERR_ARGUMENT, "image");
    return nullptr;
  }
  std::unique_ptr<OUTFILT> of(new (std::nothrow) OUTFILT);
  if (!of) {
    outfilt_set_error(OUTFILT_ERR_MEMORY, "");
    return nullptr;
  }
  of->name = output_file_name(name);
  of->file = rqx_open_w(of->name.c_str());
  if (!of->file) return nullptr;
  set_int(of->file, RQX_HDR_STANDARD, spec.rgbtype);
  set_int(of->file, RQX_HDR_DATA_TYPE, spec.rgbformat);
  set_int(of->file, RQX_HDR_COMPRESSION,
          spec.rgbformat == RGBFORMAT_COMPRESSED ? kCompressionLzw : kCompressionNone);
  set_int(of->file, RQX_HDR_WIDTH, width);
  set_int(of->file, RQX_HDR_HEIGHT, height);
  of->last_flush = plat_time_seconds();
  of->width = width;
  of->height = height;
  of->factor = factor;
  of->x1 = width - 1;
  of->y1 = height - 1;
  return of.release();
}

int outfilt_set_win(OUTFILT* of, int x0, int y0, int x1, int y1) {
  if (!of || (of->state & kInitialised)) return 1;
  if (x0 < 0 || y0 < 0 || x0 > x1 || y0 > y1 || x1 >= of->width || y1 >= of->height) return 1;
  of->x0 = x0;
  of->y0 = y0;
  of->x1 = x1;
  of->y1 = y1;
  return 0;
}

void outfilt_set_bg(OUTFILT* of, int red, int green, int blue) {
  if (!of) return;
  const int rgb[3] = {red, green, blue};
  for (int c = 0; c < 3; ++c) {
    of->bg[c] = (uint8_t)rgb[c];
    set_int(of->file, RQX_HDR_APP_VALUE1 + c, rgb[c]);
  }
}

int outfilt_filter(OUTFILT* of, int width, int height, const int32_t* kernel) {
  if (!of || (of->state & kInitialised)) return 1;
  int32_t* compiled = filter_compile(of->factor, width, height, kernel);
  if (!compiled) return 1;
  of->kernel.reset(compiled);
  of->kernel_width = width;
  of->kernel_height = height;
  return 0;
}

int outfilt_standard_filter(OUTFILT* of) {
  if (!of) return 1;
  const int32_t* kernel = filter_standard_kernel(of->factor);
  if (!kernel) return 1;
  return outfilt_filter(of, 3 * of->factor, 3 * of->factor, kernel);
}

int outfilt_initialize(OUTFILT* of) {
  if (!of) return 1;
  if (of->state & kInitialised) return of->unusable ? 1 : 0;
  of->state |= kInitialised;
  const int n = of->factor;
  if (!of->kernel) {
    of->kernel.reset(init_box_filter(n, n, n));
    of->kernel_width = of->kernel_height = n;
  }
  if (!of->kernel) {
    of->unusable = true;
    return 1;
  }
  filter_analyse(of->kernel.get(), n * n, &of->left, &of->right, &of->up, &of->down);
  of->ix0 = of->x0 - of->right;
  of->iy0 = of->y0 - of->down;
  of->ix1 = of->x1 + of->left;
  of->iy1 = of->y1 + of->up;
  of->row_len = (of->ix1 - of->ix0 + 1) + of->left + of->right;
  of->acc_rows = of->up + of->down + 1;
  const size_t acc_words = (size_t)of->row_len * (size_t)of->acc_rows;
  try {
    for (auto& a : of->acc) a.assign(acc_words, 0);
    for (auto& o : of->out) o.assign((size_t)of->width, 0);
    for (int c = 0; c < 3; ++c) of->bg_line[c].assign((size_t)of->width, of->bg[c]);
  } catch (const std::bad_alloc&) {
    for (auto& a : of->acc) a = {};
    for (auto& o : of->out) o = {};
    for (auto& b : of->bg_line) b = {};
    outfilt_set_error(OUTFILT_ERR_MEMORY, "");
    of->unusable = true;
    return 1;
  }
  of->delay = of->up + of->down;
  of->blocks_left = of->iy1 - of->iy0 + 1;
  if (rqx_write_header(of->file) != 0) of->write_failed = true;
  rqx_flush(of->file);
  filter_convert(of->kernel.get(), n * n, 1, of->row_len);
  return 0;
}

void outfilt_inq_in_win(OUTFILT* of, int* x0, int* y0, int* x1, int* y1) {
  if (!of) return;
  outfilt_initialize(of);
  const int n = of->factor;
  *x0 = of->ix0 * n;
  *y0 = of->iy0 * n;
  *x1 = (of->ix1 + 1) * n - 1;
  *y1 = (of->iy1 + 1) * n - 1;
}

namespace {

// After an input line: a finished block row is written out.
int finish_phase_row(OUTFILT* of) {
  if (++of->phase_row < of->factor) return 0;
  of->phase_row = 0;
  --of->blocks_left;
  if (of->delay > 0)
    --of->delay;
  else
    emit_row(of);
  shift_accumulators(of);
  return 0;
}

}  // namespace

int outfilt_put_line(OUTFILT* of, const uint8_t* alpha, const uint8_t* red,
                     const uint8_t* green, const uint8_t* blue) {
  if (!of || outfilt_initialize(of) != 0) return 1;
  write_top_rows(of);
  if (of->blocks_left <= 0) return 1;

  const int n = of->factor;
  const int columns = of->ix1 - of->ix0 + 1;
  const uint8_t* planes[4] = {alpha, red, green, blue};
  // Column c of the current block row sits at accumulator row `up`, column c + left.
  const size_t base = (size_t)of->up * (size_t)of->row_len + (size_t)of->left;
  const int32_t* kernel = of->kernel.get();
  // Sample s is phase s % n of column s / n. Going phase by phase, every target of a
  // (phase, weight) group takes the whole row in one pass; the sums are integers, so
  // the order in which they are added does not change them.
  if (n > 1 && phases_alike(kernel, of->phase_row, n)) {
    of->block_sums.resize((size_t)columns);
    int32_t* sums = of->block_sums.data();
    const int32_t* list = kernel + kernel[of->phase_row * n];
    for (int ch = 0; ch < 4; ++ch) {
      if (!planes[ch]) continue;
      const uint8_t* in = planes[ch];
      switch (n) {  // the usual factors with the step known to the compiler
        case 2: sum_blocks<2>(in, columns, sums); break;
        case 3: sum_blocks<3>(in, columns, sums); break;
        case 4: sum_blocks<4>(in, columns, sums); break;
        default: sum_blocks(in, n, columns, sums);
      }
      const int32_t* w = list;
      const int groups = *w++;
      for (int g = 0; g < groups; ++g) {
        const int32_t weight = *w++;
        const int count = *w++;
        for (int t = 0; t < count; ++t)
          accumulate_row(of->acc[ch].data() + base + w[2 * t], sums, columns, weight);
        w += 2 * count;
      }
    }
    return finish_phase_row(of);
  }
  for (int p = 0; p < n; ++p) {
    const int32_t list = kernel[of->phase_row * n + p];
    if (!list) continue;
    const int32_t* w = kernel + list;
    const int groups = *w++;
    for (int g = 0; g < groups; ++g) {
      const int32_t weight = *w++;
      const int count = *w++;
      for (int ch = 0; ch < 4; ++ch) {
        if (!planes[ch]) continue;
        const uint8_t* in = planes[ch] + p;
        for (int t = 0; t < count; ++t)
          accumulate_row(of->acc[ch].data() + base + w[2 * t], in, n, columns, weight);
      }
      w += 2 * count;
    }
  }
  return finish_phase_row(of);
}

int outfilt_close(OUTFILT* of) {
  if (!of) return 0;
  if (outfilt_initialize(of) == 0) {
    write_top_rows(of);
    // Normally the rows below the window; after an input cut short, every row missing.
    write_background_rows(of, of->height - of->lines_written);
  }
  // The raster library's status after the close tells only of the close itself: a row
  // that failed earlier is known here, and such a file is discarded like one whose close
  // failed.
  int32_t status = 0;
  const bool failed = of->write_failed;
  if (failed) {
    rqx_discard(of->file);
  } else {
    rqx_close(of->file);
    rqx_get_env(RQX_ENV_LAST_STATUS, &status);
  }
  delete of;
  return failed || status != 0 ? 0 : 1;
}

GFILE* outfilt_return_gfile(OUTFILT* of) { return of ? of->file : nullptr; }

const char* outfilt_name(OUTFILT* of) { return of ? of->name.c_str() : nullptr; }

void of_dump(OUTFILT* of, const char* name, int number, const int32_t* data) {
  if (!of || !name || !data) return;
  char path[4096];
  std::snprintf(path, sizeof path, "%s.%d", name, number);
  FILE* fp = qz_fopen(path, "wb");
  if (!fp) {
    qz_printf(1, "%s: %s\n", path, std::strerror(errno));
    return;
  }
  for (int i = 0; i < of->lines_written; ++i) {
    const uint32_t v = (uint32_t)data[i];
    const unsigned char b[4] = {(unsigned char)v, (unsigned char)(v >> 8),
                                (unsigned char)(v >> 16), (unsigned char)(v >> 24)};
    std::fwrite(b, 1, 4, fp);
  }
  std::fclose(fp);
}
