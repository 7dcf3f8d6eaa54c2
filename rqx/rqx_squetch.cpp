// Resampling while reading: once rqx_squetchline has set a size, every line read through
// the common get-line path (and the interleaved call) comes out at that size. Source lines
// come one at a time from the format's own reader, are scaled across into the state's
// rows, then combined (shrinking) or repeated and interpolated (enlarging) down the image.
// The formats' seek slots map output lines back to source lines; nothing here moves the file.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "rqx/rqx_module.h"

namespace {

constexpr int64_t kUnit = 2048;  // the box filters weigh pixels and lines in 1/2048 parts
constexpr int kMaxBands = 16;
constexpr uint32_t kSmooth = 1;
constexpr uint32_t kRestart = 2;
constexpr uint32_t kManyPlanes = 4;

bool is_bilevel(int data_type) {
  return data_type == RQX_DT_BILEVEL || data_type == RQX_DT_BILEVEL_RLE || data_type == RQX_DT_CCITT3 ||
         data_type == RQX_DT_CCITT4;
}

int64_t bilevel_bytes(int64_t pixels) { return (pixels + 15) / 16 * 2; }

// Bilevel lines are resampled as packed bits when read as one plane. Read as colours they
// come as one byte per pixel in each plane (RQX_format_get_line), so those lines are
// resampled as bytes.
bool packed_bits(const GFILE* f, bool many_planes) { return is_bilevel(f->data_type) && !many_planes; }

// Bytes one sample takes in a line as the format delivers it: the source buffers must hold
// what the reader writes, whatever the resampler later makes of it.
int64_t sample_bytes(const GFILE* f) {
  int64_t by_type = 1;
  switch (f->data_type) {
    case RQX_DT_SHORT: by_type = 2; break;
    case RQX_DT_INT32: case RQX_DT_FLOAT32: by_type = 4; break;
    case RQX_DT_INT64: case RQX_DT_FLOAT64: by_type = 8; break;
    case RQX_DT_SIXTEEN: by_type = 16; break;
    default: break;
  }
  int64_t by_bits = (static_cast<int64_t>(f->bits) + 7) / 8;
  return std::max<int64_t>({1, by_type, by_bits});
}

unsigned char* source_line(GSQUETCH* s, int b) { return s->lines[b]; }
unsigned char* scaled_row(GSQUETCH* s, int b) { return s->lines[s->band_count + b]; }
unsigned char* output_row(GSQUETCH* s, int b) { return s->lines[2 * s->band_count + b]; }
// The rows as samples of type T (bytes, or 16-bit samples).
template <typename T>
const T* scaled_samples(GSQUETCH* s, int b) { return reinterpret_cast<const T*>(scaled_row(s, b)); }
template <typename T>
T* output_samples(GSQUETCH* s, int b) { return reinterpret_cast<T*>(output_row(s, b)); }
int64_t* first_acc(GSQUETCH* s, int b) { return s->accs[b]; }
int64_t* second_acc(GSQUETCH* s, int b) { return s->accs[s->band_count + b]; }

bool smoothing(const GSQUETCH* s) { return (s->state & kSmooth) != 0; }

// ---- Horizontal scaling ---------------------------------------------------------------

// Lines of 16-bit samples are scaled as samples, by the same rules as bytes; the rows are
// the state's own (allocated, so aligned for either).
template <typename T>
void scale_samples(const unsigned char* in_bytes, int64_t W, unsigned char* out_bytes, int64_t w, bool smooth) {
  const T* in = reinterpret_cast<const T*>(in_bytes);
  T* out = reinterpret_cast<T*>(out_bytes);
  if (w >= W) {
    double f = static_cast<double>(w) / static_cast<double>(W);
    int64_t j = 0;
    for (int64_t k = 0; k < W && j < w; ++k) {
      int64_t end = std::min(static_cast<int64_t>(f * static_cast<double>(k + 1)), w);
      double value = in[k];
      double d = (smooth && k + 1 < W) ? (static_cast<double>(in[k + 1]) - in[k]) / f : 0.0;
      for (; j < end; ++j, value += d) out[j] = static_cast<T>(static_cast<int>(value));
    }
    // The rounding of the ratio may stop one pixel short of the end.
    for (; j < w; ++j) out[j] = in[W - 1];
    return;
  }
  double step = static_cast<double>(W) / static_cast<double>(w);
  if (!smooth) {
    for (int64_t j = 0; j < w; ++j)
      out[j] = in[std::min(static_cast<int64_t>(step * static_cast<double>(j)), W - 1)];
    return;
  }
  // Box filter: each output pixel takes e/2048 source pixels, splitting the pixel on its
  // boundary between the two outputs that share it.
  int64_t e = static_cast<int64_t>(step * kUnit);
  int64_t need = e, sum = 0, j = 0;
  for (int64_t k = 0; j < w; ++k) {
    int64_t v = in[std::min(k, W - 1)];  // a step rounded up may run past the last pixel
    if (need > kUnit) {
      sum += v * kUnit;
      need -= kUnit;
    } else {
      out[j++] = static_cast<T>((sum + v * need) / e);
      sum = v * (kUnit - need);
      need = e - (kUnit - need);
    }
  }
}

bool get_bit(const unsigned char* words, int64_t k) {
  uint16_t word;
  std::memcpy(&word, words + (k / 16) * 2, 2);
  return (word & (0x8000u >> (k % 16))) != 0;
}

void set_bit(unsigned char* words, int64_t k) {
  uint16_t word;
  std::memcpy(&word, words + (k / 16) * 2, 2);
  word = static_cast<uint16_t>(word | (0x8000u >> (k % 16)));
  std::memcpy(words + (k / 16) * 2, &word, 2);
}

void scale_bits(const unsigned char* in, int64_t W, unsigned char* out, int64_t w, bool smooth) {
  std::memset(out, 0, static_cast<size_t>(bilevel_bytes(w)));
  if (w < W) {
    double step = static_cast<double>(W) / static_cast<double>(w);
    for (int64_t j = 0; j < w; ++j) {
      int64_t p = std::min(static_cast<int64_t>(step * static_cast<double>(j)), W - 1);
      if (!smooth) {
        if (get_bit(in, p)) set_bit(out, j);
        continue;
      }
      // Majority over the step: more set than clear.
      int64_t last = std::min(static_cast<int64_t>(static_cast<double>(p) + step), W);
      int64_t set = 0;
      for (int64_t k = p; k < last; ++k) set += get_bit(in, k);
      if (static_cast<int64_t>(step) - set < set) set_bit(out, j);
    }
    return;
  }
  double f = static_cast<double>(w) / static_cast<double>(W);
  int64_t j = 0;
  for (int64_t k = 0; k < W && j < w; ++k) {
    int64_t end = std::min(static_cast<int64_t>(f * static_cast<double>(k + 1)), w);
    if (get_bit(in, k))
      for (; j < end; ++j) set_bit(out, j);
    j = std::max(j, end);
  }
  if (get_bit(in, W - 1))
    for (; j < w; ++j) set_bit(out, j);
}

// ---- Source lines -------------------------------------------------------------------------

// Reads the next source line into the state's source lines through the format's own
// reader. Anything but a whole line fails: a part of a line would be resampled as garbage.
bool read_source(GFILE* f) {
  GSQUETCH* s = f->squetch;
  void* in[kMaxBands];
  for (int b = 0; b < s->band_count; ++b) in[b] = source_line(s, b);
  int got;
  if (!(f->flags & RQX_F_TILED)) got = RQX_format_get_line(f, s->band_count, in);
  else if (RQX_wide_colour_line(f, s->band_count, in)) got = RQX_get_wide_colour_line(f, in, f->getlinefromtile);
  else if (RQX_bilevel_colour_line(f, s->band_count, in)) got = RQX_get_bilevel_colour_line(f, in, f->getlinefromtile);
  else got = f->getlinefromtile(f, s->band_count, in);
  if (got == f->width && !f->status) return true;
  if (!f->status) f->status = RQX_READ_FAILED;
  RQX_DEBUG_MSG(f->status, "squetch source line");
  return false;
}

// Reads the next source line and scales each wanted band into its plane; with skip and
// no smoothing the line is only read.
template <typename Scale>
int read_and_scale(GFILE* f, int count, void** planes, int skip, Scale scale) {
  GSQUETCH* s = f->squetch;
  if (!read_source(f)) return 0;
  if (skip && !smoothing(s)) return 1;
  int n = std::min(count, s->band_count);
  for (int b = 0; b < n; ++b)
    if (planes[b])
      scale(source_line(s, b), f->width, static_cast<unsigned char*>(planes[b]), s->out_width, smoothing(s));
  return 1;
}

int squetch_get_lines(GFILE* f, int count, void** planes, int skip) {
  if (f->squetch->sample_size == 2) return read_and_scale(f, count, planes, skip, scale_samples<uint16_t>);
  return read_and_scale(f, count, planes, skip, scale_samples<unsigned char>);
}

int squetch_get_binary_lines(GFILE* f, int count, void** planes, int skip) {
  return read_and_scale(f, count, planes, skip, scale_bits);
}

enum Next { NEXT_FAILED, NEXT_READ, NEXT_NONE_LEFT };

// The next source line, scaled across into the state's rows.
Next next_line(GFILE* f, bool skip) {
  GSQUETCH* s = f->squetch;
  if (f->current_line < 0 || f->current_line >= f->height) return NEXT_NONE_LEFT;
  void* rows[kMaxBands];
  for (int b = 0; b < s->band_count; ++b) rows[b] = scaled_row(s, b);
  int ok = packed_bits(f, s->state & kManyPlanes) ? squetch_get_binary_lines(f, s->band_count, rows, skip)
                                                   : squetch_get_lines(f, s->band_count, rows, skip);
  if (!ok) return NEXT_FAILED;
  s->held = 1;
  return NEXT_READ;
}

// A line for an output line that needs one: false (with a status) when reading failed, or
// when the file has none left and no line read earlier can stand in.
bool take_line(GFILE* f, bool skip, Next* outcome) {
  *outcome = next_line(f, skip);
  if (*outcome == NEXT_FAILED) return false;
  if (*outcome == NEXT_NONE_LEFT && !f->squetch->held) {
    RQX_FAIL(f, RQX_PAST_END, "squetch");
    return false;
  }
  return true;
}

template <typename T>
void load_row(GSQUETCH* s, int64_t* const* accs) {
  for (int b = 0; b < s->band_count; ++b) {
    const T* row = scaled_samples<T>(s, b);
    for (int32_t x = 0; x < s->out_width; ++x) accs[b][x] = row[x];
  }
}

// ---- Vertical scaling -----------------------------------------------------------------

template <typename T>
bool shrink_smoothly(GFILE* f) {
  GSQUETCH* s = f->squetch;
  double step = static_cast<double>(f->height) / s->out_height;
  int64_t e = static_cast<int64_t>(step * kUnit);
  int64_t need = e - s->carry, taken = kUnit;
  Next got;
  while (need > 0) {
    // At the end of the file the last line read is taken again.
    if (!take_line(f, false, &got)) return false;
    taken = std::min(need, kUnit);
    for (int b = 0; b < s->band_count; ++b) {
      const T* row = scaled_samples<T>(s, b);
      int64_t* acc = first_acc(s, b);
      for (int32_t x = 0; x < s->out_width; ++x) acc[x] += row[x] * taken;
    }
    need -= taken;
  }
  // The part of the last line this output did not take starts the next one.
  s->carry = static_cast<int32_t>(kUnit - taken);
  for (int b = 0; b < s->band_count; ++b) {
    const T* row = scaled_samples<T>(s, b);
    int64_t* acc = first_acc(s, b);
    T* out = output_samples<T>(s, b);
    for (int32_t x = 0; x < s->out_width; ++x) {
      out[x] = static_cast<T>(acc[x] / e);
      acc[x] = row[x] * s->carry;
    }
  }
  return true;
}

bool shrink_by_dropping(GFILE* f) {
  GSQUETCH* s = f->squetch;
  double step = static_cast<double>(f->height) / s->out_height;
  int64_t end = std::min<int64_t>(static_cast<int64_t>(step * (s->out_line + 1.0)), f->height);
  Next got;
  if (!take_line(f, false, &got)) return false;
  for (int b = 0; b < s->band_count; ++b)
    std::memcpy(output_row(s, b), scaled_row(s, b), static_cast<size_t>(s->row_size));
  while (f->current_line < end) {
    got = next_line(f, true);
    if (got == NEXT_FAILED) return false;
    if (got == NEXT_NONE_LEFT) break;
  }
  return true;
}

// True when out line h starts on a source line other than out line h - 1's.
bool new_source_line(const GSQUETCH* s, double g) {
  int64_t h = s->out_line;
  return h == 0 || static_cast<int64_t>((h - 1) / g) != static_cast<int64_t>(h / g);
}

template <typename T>
bool enlarge(GFILE* f) {
  GSQUETCH* s = f->squetch;
  double g = static_cast<double>(s->out_height) / f->height;
  bool restart = (s->state & kRestart) || !s->held;
  Next got;
  if (!smoothing(s)) {
    if (restart || new_source_line(s, g)) {
      if (!take_line(f, false, &got)) return false;
      if (got == NEXT_READ) load_row<T>(s, s->accs);
    }
    for (int b = 0; b < s->band_count; ++b) {
      const int64_t* a = first_acc(s, b);
      T* out = output_samples<T>(s, b);
      for (int32_t x = 0; x < s->out_width; ++x) out[x] = static_cast<T>(a[x]);
    }
    return true;
  }
  // A holds the source line of this output, B the one after; past the last source line B
  // repeats A, as the last pixel of a line is repeated across.
  if (restart || s->out_line == 0) {
    if (!take_line(f, false, &got)) return false;
    load_row<T>(s, s->accs);
    // With no second line the rows still hold A, which B then repeats.
    if (next_line(f, false) == NEXT_FAILED) return false;
    load_row<T>(s, s->accs + s->band_count);
  } else if (new_source_line(s, g)) {
    for (int b = 0; b < s->band_count; ++b)
      std::memcpy(first_acc(s, b), second_acc(s, b), sizeof(int64_t) * s->acc_width);
    got = next_line(f, false);
    if (got == NEXT_FAILED) return false;
    if (got == NEXT_READ) load_row<T>(s, s->accs + s->band_count);
  }
  int64_t h = s->out_line;
  double frac = (static_cast<double>(h) - g * static_cast<double>(static_cast<int64_t>(h / g))) / g;
  for (int b = 0; b < s->band_count; ++b) {
    const int64_t* a = first_acc(s, b);
    const int64_t* bb = second_acc(s, b);
    T* out = output_samples<T>(s, b);
    for (int32_t x = 0; x < s->out_width; ++x)
      out[x] = static_cast<T>(a[x] + static_cast<int64_t>(frac * static_cast<double>(bb[x] - a[x])));
  }
  return true;
}

// Hands the output rows to the caller: pixel-interleaved during an interleaved call,
// otherwise one plane per band, a single band expanded through the colour table when
// three planes are asked for, or copied into every plane given.
void deliver(GFILE* f, int count, void** planes) {
  GSQUETCH* s = f->squetch;
  size_t bytes = static_cast<size_t>(s->row_size);
  if (f->flags & RQX_F_INTERLEAVED) {
    int stride = ((f->flags & RQX_F_FOUR_BYTE) && s->band_count <= 4) ? 4 : s->band_count;
    unsigned char* out = static_cast<unsigned char*>(planes[0]);
    for (int32_t x = 0; x < s->out_width; ++x)
      for (int b = 0; b < s->band_count; ++b) out[static_cast<size_t>(x) * stride + b] = output_row(s, b)[x];
    return;
  }
  // Palette indices go through the colour table, and so do samples of the maker's format,
  // whose one-plane rows of fewer than 8 bits hold the values as stored. The other formats
  // deliver grey rows of fewer bits on the byte's scale already, so they are copied:
  // spreading them a second time lost them. 16-bit samples index no table: they are copied.
  if (s->band_count == 1 && count == 3 && s->sample_size == 1 && (f->colour_lookup || f->standard == RQX_STD_CALV)) {
    convert_8_to_24(f, output_row(s, 0), static_cast<unsigned char*>(planes[1]),
                    static_cast<unsigned char*>(planes[2]), s->out_width);
    if (planes[0]) std::memcpy(planes[0], output_row(s, 0), bytes);
    return;
  }
  for (int b = 0; b < count; ++b) {
    if (!planes[b]) continue;
    if (b < s->band_count) std::memcpy(planes[b], output_row(s, b), bytes);
    else if (s->band_count == 1) std::memcpy(planes[b], output_row(s, 0), bytes);
  }
}

void deliver_bits(GFILE* f, int count, void** planes) {
  GSQUETCH* s = f->squetch;
  size_t bytes = static_cast<size_t>(s->row_size);
  for (int b = 0; b < count; ++b) {
    if (!planes[b]) continue;
    if (b < s->band_count) std::memcpy(planes[b], output_row(s, b), bytes);
    else if (s->band_count == 1) std::memcpy(planes[b], output_row(s, 0), bytes);
  }
}

bool has_plane(const GFILE* f, int count, void** planes) {
  if (!planes || count < 1) return false;
  if (f->flags & RQX_F_INTERLEAVED) return planes[0] != nullptr;
  for (int b = 0; b < count; ++b)
    if (planes[b]) return true;
  return false;
}

// A restart (seek or rewind) begins afresh: what the rows and accumulators hold belongs
// to another part of the image.
void begin_afresh(GSQUETCH* s) {
  s->carry = 0;
  s->held = 0;
  for (int32_t i = 0; i < s->acc_count; ++i) std::memset(s->accs[i], 0, sizeof(int64_t) * s->acc_width);
}

int RQX_squetch_binary(GFILE* f, int count, void** planes) {
  GSQUETCH* s = f->squetch;
  Next got;
  if (s->out_height < f->height) {
    double step = static_cast<double>(f->height) / s->out_height;
    int64_t end = std::min<int64_t>(static_cast<int64_t>(step * (s->out_line + 1.0)), f->height);
    for (int b = 0; b < s->band_count; ++b) std::memset(first_acc(s, b), 0, sizeof(int64_t) * s->acc_width);
    int64_t lines = 0;
    do {
      bool first = lines == 0;
      if (first) {
        if (!take_line(f, false, &got)) return 0;
      } else {
        got = next_line(f, true);
        if (got == NEXT_FAILED) return 0;
        if (got == NEXT_NONE_LEFT) break;
      }
      ++lines;
      if (first || smoothing(s))
        for (int b = 0; b < s->band_count; ++b)
          for (int32_t x = 0; x < s->out_width; ++x)
            if (get_bit(scaled_row(s, b), x)) first_acc(s, b)[x] += 2;
    } while (f->current_line < end && got == NEXT_READ);
    for (int b = 0; b < s->band_count; ++b) {
      unsigned char* out = output_row(s, b);
      std::memset(out, 0, static_cast<size_t>(s->row_size));
      for (int32_t x = 0; x < s->out_width; ++x) {
        int64_t counter = first_acc(s, b)[x];
        if (smoothing(s) ? counter >= lines : counter != 0) set_bit(out, x);
      }
    }
  } else {
    double g = static_cast<double>(s->out_height) / f->height;
    if ((s->state & kRestart) || !s->held || new_source_line(s, g)) {
      if (!take_line(f, false, &got)) return 0;
    }
    for (int b = 0; b < s->band_count; ++b)
      std::memcpy(output_row(s, b), scaled_row(s, b), static_cast<size_t>(s->row_size));
  }
  ++s->out_line;
  s->state &= kSmooth;
  deliver_bits(f, count, planes);
  return s->out_width;
}

// ---- Set-up ---------------------------------------------------------------------------

// 16-bit samples set up as one band are resampled as samples, into rows of the layout
// the one-band line call delivers. Set up for colours the rows stay a byte a pixel, the
// planes the callers of the colour calls give. The other types go as bytes. (The
// interleaved call takes 8-bit samples only.)
int resampled_sample_size(const GFILE* f, int planes) {
  return planes == 1 && RQX_one_band_sample_bytes(f) == 2 ? 2 : 1;
}

// Bytes of one source line as the format delivers it and of one resampled line; false
// when the file cannot be resampled or a line would not fit the state's 32-bit sizes.
bool line_sizes(const GFILE* f, int width, int planes, int64_t* line_size, int64_t* row_size) {
  if (f->width < 1 || f->height < 1 || f->bands < 1 || std::max(f->bands, planes) > kMaxBands) return false;
  bool bilevel = packed_bits(f, planes != 1);
  *line_size = bilevel ? bilevel_bytes(f->width) : f->width * sample_bytes(f);
  *row_size = bilevel ? bilevel_bytes(width) : width * int64_t{resampled_sample_size(f, planes)};
  return *line_size <= INT32_MAX && *row_size <= INT32_MAX;
}

// Allocates a state; null (status set) when memory is short.
GSQUETCH* new_state(GFILE* f, int width, int planes, int64_t line_size, int64_t row_size) {
  int band_count = std::max(f->bands, planes);
  bool smooth = (f->flags & RQX_F_SMOOTHING) != 0;
  GSQUETCH* s = static_cast<GSQUETCH*>(std::calloc(1, sizeof(GSQUETCH)));
  if (rqx_ck_alloc(s, "Malloc failed")) {
    RQX_FAIL(f, RQX_NO_MEMORY, "rqx_squetchline");
    return nullptr;
  }
  f->squetch = s;  // from here RQX_free_squetch releases whatever was allocated
  s->band_count = band_count;
  s->line_size = static_cast<int32_t>(line_size);
  s->row_size = static_cast<int32_t>(row_size);
  s->sample_size = resampled_sample_size(f, planes);
  s->acc_width = width;
  int line_count = 3 * band_count;
  int acc_count = (smooth ? 2 : 1) * band_count;
  s->lines = static_cast<unsigned char**>(std::calloc(static_cast<size_t>(line_count), sizeof(unsigned char*)));
  s->accs = static_cast<int64_t**>(std::calloc(static_cast<size_t>(acc_count), sizeof(int64_t*)));
  bool ok = s->lines && s->accs;
  if (ok) {
    s->line_count = line_count;
    s->acc_count = acc_count;
    for (int i = 0; i < line_count && ok; ++i) {
      size_t size = static_cast<size_t>(i < band_count ? line_size : row_size);
      s->lines[i] = static_cast<unsigned char*>(std::calloc(size, 1));
      ok = s->lines[i] != nullptr;
    }
    for (int i = 0; i < acc_count && ok; ++i) {
      s->accs[i] = static_cast<int64_t*>(std::calloc(static_cast<size_t>(width), sizeof(int64_t)));
      ok = s->accs[i] != nullptr;
    }
  }
  if (!ok) {
    rqx_ck_alloc(nullptr, "Malloc failed");
    RQX_free_squetch(f);
    RQX_FAIL(f, RQX_NO_MEMORY, "rqx_squetchline");
    return nullptr;
  }
  s->state = (smooth ? kSmooth : 0) | (planes != 1 ? kManyPlanes : 0);
  return s;
}

int set_up(GFILE* f, int width, int height, int planes) {
  if (width == f->width && height == f->height) {
    RQX_free_squetch(f);
    f->flags &= ~RQX_F_RESAMPLING;
    return 0;
  }
  // The raw format reads whole source lines in its full-read slot and never reaches the
  // resampler: resampled reads would come back at the file's size.
  if ((f->flags & RQX_F_RAW) || f->standard == RQX_STD_RAW) {
    RQX_FAIL(f, RQX_UNSUPPORTED, "Raw Squetch");
    return 1;
  }
  if (!(f->open_mode & RQX_MODES_READABLE)) {
    RQX_FAIL(f, RQX_NEED_READ, "rqx_squetchline");
    return 1;
  }
  if (width < 1 || height < 1) {
    RQX_FAIL(f, RQX_BAD_SIZE, "rqx_squetchline");
    return 1;
  }
  // Checked before the old state goes, so that a refused size leaves resampling as it was.
  int64_t line_size = 0, row_size = 0;
  if (!line_sizes(f, width, planes, &line_size, &row_size)) {
    RQX_FAIL(f, RQX_BAD_SIZE, "rqx_squetchline");
    return 1;
  }
  RQX_free_squetch(f);
  f->flags &= ~RQX_F_RESAMPLING;
  GSQUETCH* s = new_state(f, width, planes, line_size, row_size);
  if (!s) return 1;
  s->out_width = width;
  s->out_height = height;
  s->out_line = 0;
  s->state |= kRestart;
  f->flags |= RQX_F_RESAMPLING;
  // The format reads the current line as an output line from now on.
  if (f->current_line != 0 && rqx_seek(f, f->current_line) != 0) return 1;
  s->state |= kRestart;
  return 0;
}

}  // namespace

int rqx_squetchline(GFILE* f, int width, int height, int planes) {
  if (!rqx_valid(f)) {
    rqx_set_last_status(RQX_BAD_GFILE);
    return 1;
  }
  CriticalSectionGuard hold(f->lock);
  f->status = 0;
  int result = set_up(f, width, height, planes);
  rqx_set_last_status(f->status);
  return result;
}

int rqx_squetch_line(GFILE* f, int width, int height) { return rqx_squetchline(f, width, height, 1); }

int rqx_squetch_rgb_line(GFILE* f, int width, int height) { return rqx_squetchline(f, width, height, 3); }

int RQX_squetch(GFILE* f, int count, void** planes) {
  GSQUETCH* s = f->squetch;
  if (!s) {
    RQX_FAIL(f, RQX_UNSUPPORTED, "squetch");
    return 0;
  }
  if (!has_plane(f, count, planes)) {
    RQX_FAIL(f, RQX_NO_BUFFER, "squetch");
    return 0;
  }
  // The interleaved call comes here without the common path's read check.
  getline_error_check(f);
  if (f->status) return 0;
  if (s->state & kRestart) begin_afresh(s);
  if (packed_bits(f, s->state & kManyPlanes)) return RQX_squetch_binary(f, count, planes);

  bool ok;
  bool words = s->sample_size == 2;
  if (s->out_height >= f->height) ok = words ? enlarge<uint16_t>(f) : enlarge<unsigned char>(f);
  else if (!smoothing(s)) ok = shrink_by_dropping(f);
  else ok = words ? shrink_smoothly<uint16_t>(f) : shrink_smoothly<unsigned char>(f);
  if (!ok) return 0;
  ++s->out_line;
  s->state &= ~kRestart;
  deliver(f, count, planes);
  return s->out_width;
}

int RQX_squetch_seek(GFILE* f, int line, const char* detail, int* source) {
  GSQUETCH* q = f->squetch;
  if (!(f->flags & RQX_F_RESAMPLING) || !q) return 1;
  if (line < 0 || line >= q->out_height) {
    RQX_FAIL(f, RQX_PAST_END, detail);
    return -1;
  }
  q->out_line = line;
  q->state |= 2;
  *source = int(int64_t(line) * f->height / q->out_height);
  return 0;
}

void RQX_squetch_restart(GFILE* f) {
  if (!(f->flags & RQX_F_RESAMPLING) || !f->squetch) return;
  f->squetch->out_line = 0;
  f->squetch->state |= 2;
}
