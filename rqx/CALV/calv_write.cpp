// Line writing of the maker's format: the checks in front of every written line and the
// encoders of each data type, with and without line records. The core advances the
// current line; nothing here does. The fax types are coded by rqx_cit.cpp, the JPEG types
// on the JPEG board (rqx_jpeg.cpp).
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rqx/CALV/calv.h"
#include "rqx/rqx_cit.h"

namespace {

bool compressed_type(int t) { return t >= RQX_DT_BILEVEL_RLE && t != RQX_DT_RGB && t != RQX_DT_CMYK; }

bool write_out(GFILE* f, const void* data, size_t n) { return n == 0 || f->fwrite(data, 1, n, f->file) == n; }

const unsigned char* plane(void** planes, int count, int b) {
  return b < count ? static_cast<const unsigned char*>(planes[b]) : nullptr;
}

// The 8-byte head of a line record of data_words words starting at first_pixel.
bool put_record_head(GFILE* f, size_t data_words, int first_pixel) {
  GCALVSPEC* s = calv_spec(f);
  unsigned char head[8];
  plat_put_le16(head, s->rec_marker);
  plat_put_le16(head + 2, uint16_t(data_words + 2));
  plat_put_le16(head + 4, uint16_t(f->current_line + 1));
  plat_put_le16(head + 6, uint16_t(first_pixel));
  return write_out(f, head, 8);
}

// The words a continuation record of type 9 starts with, and none.
const std::vector<uint16_t> kZeroRunLead{0};
const std::vector<uint16_t> kNoLead;

// A list the encoders build a line in, kept per thread and emptied for each line, so that
// a line allocates nothing once the lists have grown to the width.
template <typename T, int kWhich>
std::vector<T>& line_list() {
  thread_local std::vector<T> list;
  list.clear();
  return list;
}

// Pixel bit i of a packed bilevel line.
inline bool bit_at(const uint16_t* words, int i) { return (words[i >> 4] & (0x8000u >> (i & 15))) != 0; }

// ---- Run lists ---------------------------------------------------------------------------

// Writes a list of 16-bit words as they are.
int write_words(GFILE* f, const std::vector<uint16_t>& words, int width) {
  unsigned char* buffer = calv_encode_buffer(f, words.size() * 2 + 8);
  if (!buffer) return 0;
  for (size_t i = 0; i < words.size(); ++i) plat_put_le16(buffer + 2 * i, words[i]);
  return write_out(f, buffer, words.size() * 2) ? width : 0;
}

// Writes a list of 16-bit words as line records of at most limit words, cut at the
// points the caller allows (can_cut(index): the words before index end a record, with
// pixel the first pixel of the next). lead holds the words a continuation record starts
// with.
template <typename CanCut>
int put_word_records(GFILE* f, const std::vector<uint16_t>& words, size_t limit, CanCut can_cut,
                     const std::vector<uint16_t>& lead, int width) {
  unsigned char* buffer = calv_encode_buffer(f, (words.size() + lead.size()) * 2 + 8);
  if (!buffer) return 0;
  size_t start = 0;
  int first_pixel = 0;
  bool continuation = false;
  while (start < words.size() || (start == 0 && words.empty())) {
    size_t room = limit - (continuation ? lead.size() : 0);
    size_t end = words.size();
    int next_pixel = 0;
    if (end - start > room) {
      end = start + room;
      while (end > start && !can_cut(end, &next_pixel)) --end;
      if (end == start) end = start + room;  // no cut point: a record of its own size
    }
    size_t n = 0;
    if (continuation)
      for (uint16_t w : lead) plat_put_le16(buffer + 2 * n++, w);
    for (size_t i = start; i < end; ++i) plat_put_le16(buffer + 2 * n++, words[i]);
    if (!put_record_head(f, n, first_pixel) || !write_out(f, buffer, n * 2)) return 0;
    if (end >= words.size()) break;
    can_cut(end, &next_pixel);
    first_pixel = next_pixel;
    start = end;
    continuation = true;
  }
  return width;
}

template <typename CanCut>
int put_word_list(GFILE* f, const std::vector<uint16_t>& words, size_t limit, CanCut can_cut,
                  const std::vector<uint16_t>& lead, int width) {
  if (f->flags & RQX_F_LINE_RECORDS) return put_word_records(f, words, limit, can_cut, lead, width);
  return write_words(f, words, width);
}

// Type 9: runs of off and on pixels, beginning and ending with an off run.
int RQX_putline_type9(GFILE* f, const uint16_t* bits) {
  int width = f->width;
  std::vector<uint16_t>& runs = line_list<uint16_t, 0>();
  std::vector<int>& run_end = line_list<int, 0>();  // pixel after each run
  bool on = false;
  int x = 0;
  while (x < width) {
    int run = 0;
    while (x < width && bit_at(bits, x) == on && run < 32767) {
      ++run;
      ++x;
    }
    runs.push_back(uint16_t(run));
    run_end.push_back(x);
    on = !on;
  }
  if (runs.empty()) {
    runs.push_back(0);
    run_end.push_back(0);
  } else if (runs.size() % 2 == 0) {
    runs.push_back(0);  // a line ends with an off run
    run_end.push_back(width);
  }
  // A record may end after an off run (even index); the next starts with a zero off run.
  auto can_cut = [&](size_t index, int* pixel) {
    if (index == 0 || index % 2 == 0) return false;
    *pixel = run_end[index - 1];
    return true;
  };
  return put_word_list(f, runs, 32765, can_cut, kZeroRunLead, width);
}

// Type 10: (value, count) pairs, counts up to 32,767, from 8- or 16-bit samples.
template <typename Sample>
int put_value_pairs(GFILE* f, const Sample* values) {
  int width = f->width;
  std::vector<uint16_t>& pairs = line_list<uint16_t, 0>();
  std::vector<int>& pair_end = line_list<int, 0>();
  for (int x = 0; x < width;) {
    int run = 1;
    while (x + run < width && run < 32767 && values[x + run] == values[x]) ++run;
    pairs.push_back(uint16_t(values[x]));
    pairs.push_back(uint16_t(run));
    x += run;
    pair_end.push_back(x);
  }
  auto can_cut = [&](size_t index, int* pixel) {
    if (index == 0 || index % 2) return false;
    *pixel = pair_end[index / 2 - 1];
    return true;
  };
  return put_word_list(f, pairs, 32764, can_cut, kNoLead, width);
}

int RQX_putline_type10(GFILE* f, const unsigned char* values) { return put_value_pairs(f, values); }
int RQX_putline16_type10(GFILE* f, const uint16_t* values) { return put_value_pairs(f, values); }

// Type 26 of n bits per sample (1 to 15): one word per run (value in the low n bits,
// count above), or the value with a zero count followed by the count when the count does
// not fit. word_end gets the pixel after the run each word closes, -1 inside a run.
void type26_words(GFILE* f, const void* samples, std::vector<uint16_t>* words, std::vector<int>* word_end) {
  int n = f->bits;
  if (n < 1) n = 8;
  int width = f->width;
  auto value = [&](int x) -> uint32_t {
    return n <= 8 ? static_cast<const unsigned char*>(samples)[x] : static_cast<const uint16_t*>(samples)[x];
  };
  uint32_t mask = (1u << n) - 1, limit = (1u << (16 - n)) - 1;
  for (int x = 0; x < width;) {
    // A count also travels as a 16-bit word, so a run stops at 65,535 pixels.
    int run = 1;
    while (x + run < width && run < 65535 && value(x + run) == value(x)) ++run;
    if (uint32_t(run) <= limit) {
      words->push_back(uint16_t((value(x) & mask) | (uint32_t(run) << n)));
    } else {
      words->push_back(uint16_t(value(x) & mask));
      word_end->push_back(-1);
      words->push_back(uint16_t(run));
    }
    x += run;
    word_end->push_back(x);
  }
}

int RQX_putline_type26_ns(GFILE* f, const void* samples) {
  std::vector<uint16_t>& words = line_list<uint16_t, 0>();
  std::vector<int>& word_end = line_list<int, 0>();
  type26_words(f, samples, &words, &word_end);
  return write_words(f, words, f->width);
}

int RQX_putline_type26_s(GFILE* f, const void* samples) {
  std::vector<uint16_t>& words = line_list<uint16_t, 0>();
  std::vector<int>& word_end = line_list<int, 0>();
  type26_words(f, samples, &words, &word_end);
  auto can_cut = [&](size_t index, int* pixel) {
    if (index == 0 || word_end[index - 1] < 0) return false;
    *pixel = word_end[index - 1];
    return true;
  };
  return put_word_records(f, words, 32765, can_cut, kNoLead, f->width);
}

// Type 25: groups of band 2, band 1, band 0 and a count of 1 to 255, band values of
// pixel x at b[x * step].
int put_colour_runs(GFILE* f, const unsigned char* b0, const unsigned char* b1, const unsigned char* b2,
                    int step) {
  int width = f->width;
  auto at = [&](const unsigned char* p, int x) -> unsigned { return p ? p[size_t(x) * step] : 0; };
  std::vector<unsigned char>& groups = line_list<unsigned char, 0>();
  std::vector<int>& group_end = line_list<int, 0>();
  for (int x = 0; x < width;) {
    int run = 1;
    while (x + run < width && run < 255 && at(b0, x + run) == at(b0, x) && at(b1, x + run) == at(b1, x) &&
           at(b2, x + run) == at(b2, x))
      ++run;
    groups.insert(groups.end(), {uint8_t(at(b2, x)), uint8_t(at(b1, x)), uint8_t(at(b0, x)), uint8_t(run)});
    x += run;
    group_end.push_back(x);
  }
  if (!(f->flags & RQX_F_LINE_RECORDS)) return write_out(f, groups.data(), groups.size()) ? width : 0;
  // Records of at most 16,381 groups (65,524 bytes), each from its own first pixel.
  const size_t per_record = 16381;
  int first_pixel = 0;
  size_t total = group_end.size();
  for (size_t g = 0; g < total || total == 0; g += per_record) {
    size_t k = total - g < per_record ? total - g : per_record;
    if (!put_record_head(f, k * 2, first_pixel) || !write_out(f, groups.data() + g * 4, k * 4)) return 0;
    if (total == 0) break;
    first_pixel = group_end[g + k - 1];
  }
  return width;
}

// Type 25 from three planes (a missing plane counts as zeros).
int RQX_putline_type25(GFILE* f, int count, void** planes) {
  return put_colour_runs(f, plane(planes, count, 0), plane(planes, count, 1), plane(planes, count, 2), 1);
}

// Type 25 from an interleaved line of step bytes per pixel.
int RQX_putinlv_type25(GFILE* f, const unsigned char* line, int step) {
  return put_colour_runs(f, line, line + 1, line + 2, step);
}

// Types 1 to 8: the bytes of a line as stored; 16-bit samples and bilevel words are
// made little-endian in the encode buffer. Null when the buffer cannot be had.
const unsigned char* uncompressed_bytes(GFILE* f, const void* line, int type, size_t* bytes) {
  int width = f->width;
  *bytes = type == RQX_DT_BILEVEL ? (size_t(width) + 15) / 16 * 2 : size_t(width) * calv_pixel_bytes(type);
  if (type != RQX_DT_BILEVEL && type != RQX_DT_SHORT) return static_cast<const unsigned char*>(line);
  unsigned char* buffer = calv_encode_buffer(f, *bytes);
  if (!buffer) return nullptr;
  const uint16_t* words = static_cast<const uint16_t*>(line);
  for (size_t i = 0; i < *bytes / 2; ++i) plat_put_le16(buffer + 2 * i, words[i]);
  return buffer;
}

int RQX_putline_uncmpr_ns(GFILE* f, const void* line, int type) {
  size_t bytes = 0;
  const unsigned char* data = uncompressed_bytes(f, line, type, &bytes);
  return data && write_out(f, data, bytes) ? f->width : 0;
}

// With a record head; an odd number of bytes is padded to whole words.
int RQX_putline_uncmpr_s(GFILE* f, const void* line, int type) {
  size_t bytes = 0;
  const unsigned char* data = uncompressed_bytes(f, line, type, &bytes);
  if (!data || !put_record_head(f, (bytes + 1) / 2, 0) || !write_out(f, data, bytes)) return 0;
  if (bytes & 1) {
    static const unsigned char pad = 0;
    if (!write_out(f, &pad, 1)) return 0;
  }
  return f->width;
}

// Byte-run band lines of types 27, 29 and 67 from planes (step 1) or an interleaved line.
int put_byte_run_bands(GFILE* f, const unsigned char* const* bands, int band_count, int step) {
  int width = f->width;
  unsigned char* buffer = calv_encode_buffer(f, calv_byte_runs_bound(width));
  if (!buffer) return 0;
  for (int b = 0; b < band_count; ++b) {
    size_t n = !bands[b]   ? RQX_calv_pack_zero_band(width, buffer)
               : step == 1 ? RQX_calv_pack_byte_runs(bands[b], width, buffer)
                           : RQX_calv_pack_byte_runs_step(bands[b], width, step, buffer);
    if (!write_out(f, buffer, n)) return 0;
  }
  return width;
}

// Type 69 (and 28 with three bands): pixel-interleaved bytes from planes.
int RQX_putline_type69(GFILE* f, int count, void** planes, int bands) {
  int width = f->width;
  unsigned char* buffer = calv_encode_buffer(f, size_t(width) * bands);
  if (!buffer) return 0;
  const unsigned char* rows[4] = {};
  bool all = true;
  for (int b = 0; b < bands; ++b) all = (rows[b] = plane(planes, count, b)) != nullptr && all;
  if (all) {
    rqx_merge_samples(rows, bands, buffer, size_t(bands), size_t(width), false);
  } else {
    for (int b = 0; b < bands; ++b)
      for (int x = 0; x < width; ++x) buffer[size_t(x) * bands + b] = rows[b] ? rows[b][x] : 0;
  }
  return write_out(f, buffer, size_t(width) * bands) ? width : 0;
}

int RQX_putline_type28(GFILE* f, int count, void** planes) { return RQX_putline_type69(f, count, planes, 3); }

// Types 28 and 69 from an interleaved line of step bytes per pixel; of four-byte pixels
// of three bands the first three bytes.
int RQX_putinlv_type28(GFILE* f, const unsigned char* line, int step, int bands) {
  int width = f->width;
  if (step == bands) return write_out(f, line, size_t(width) * bands) ? width : 0;
  unsigned char* buffer = calv_encode_buffer(f, size_t(width) * 3);
  if (!buffer) return 0;
  for (int x = 0; x < width; ++x) std::memcpy(buffer + size_t(x) * 3, line + size_t(x) * 4, 3);
  return write_out(f, buffer, size_t(width) * 3) ? width : 0;
}

// The checks in front of every written line; 0 when the line may be written.
int write_checks(GFILE* f, const char* text) {
  GCALVSPEC* s = calv_spec(f);
  if (!(f->open_mode & RQX_MODES_WRITABLE)) {
    RQX_FAIL(f, RQX_NEED_WRITE, text);
    return 1;
  }
  if ((f->open_mode & (RQX_MODE_MODIFY | RQX_MODE_WRITE_MODIFY)) &&
      (compressed_type(s->data_type) || (f->flags & RQX_F_LINE_RECORDS))) {
    // Compressed lines have no fixed place, so they can only be appended.
    int64_t here = f->ftell(f->file);
    f->fseek(f->file, here, 0);
    if (f->fgetc(f->file) != EOF) {
      f->fseek(f->file, here, 0);
      RQX_FAIL(f, RQX_COMP_MODIFIED, text);
      return 1;
    }
    f->fseek(f->file, here, 0);
  }
  if (!(f->flags & (RQX_F_HEADER_WRITTEN | RQX_F_RAW)) && rqx_write_header(f) != 0) return 1;
  if (f->current_line < 0 || f->current_line >= f->height) {
    RQX_FAIL(f, RQX_PAST_END, text);
    return 1;
  }
  return 0;
}

// Where a line starts, for the byte count of an overview; lines of the image itself need
// no position, which on a stream would cost a system call per line.
int64_t line_start(GFILE* f) { return f->active_ov >= 0 ? f->ftell(f->file) : 0; }

int finish_line(GFILE* f, int result, int64_t before) {
  if (f->status == 0 && result == 0) RQX_FAIL(f, RQX_WRITE_FAILED, "Calv putline");
  // The tiles a line completes are counted as they are written.
  if (f->active_ov >= 0 && !(f->flags & RQX_F_TILED)) calv_count_overview_bytes(f, f->ftell(f->file) - before);
  return f->status ? 0 : result;
}

bool write_not_last_image(GFILE* f) {
  if (calv_h32(calv_spec(f), CALV_NEXT_IMAGE) == 0) return false;
  RQX_FAIL(f, RQX_NO_IMAGE, "not last multi-image");
  return true;
}

// A line of an untiled JPEG image: collected, and compressed whole with the last one.
int write_jpeg_line(GFILE* f, int count, void** planes) {
  RQX_calv_ck_JPEG_flags(f, RQX_JPEG_COMPRESSING);
  return f->status ? 0 : RQX_putline_jpeg(f, count, planes);
}

int unsupported_type(GFILE* f) {
  RQX_FAIL(f, RQX_NOT_STANDARD, "CALV");
  return 0;
}

}  // namespace

int calv_write_checks(GFILE* f, const char* text) { return write_checks(f, text); }

unsigned char* calv_encode_buffer(GFILE* f, size_t bytes) {
  GCALVSPEC* s = calv_spec(f);
  if (bytes < CALV_ENCODE_BYTES) bytes = CALV_ENCODE_BYTES;
  if (s->encode_capacity < bytes) {
    void* grown = std::realloc(s->encode_buffer, bytes);
    if (!grown) {
      RQX_FAIL(f, RQX_NO_MEMORY, "Calv encode buffer");
      return nullptr;
    }
    s->encode_buffer = static_cast<unsigned char*>(grown);
    s->encode_capacity = bytes;
  }
  return s->encode_buffer;
}

int RQX__putline(GFILE* f, int count, void** planes) {
  int type = calv_spec(f)->data_type;
  bool records = (f->flags & RQX_F_LINE_RECORDS) != 0;
  const unsigned char* first = plane(planes, count, 0);
  if (type >= RQX_DT_BILEVEL && type <= RQX_DT_SIXTEEN) {
    if (!first) return unsupported_type(f);
    return records ? RQX_putline_uncmpr_s(f, first, type) : RQX_putline_uncmpr_ns(f, first, type);
  }
  switch (type) {
    case RQX_DT_BILEVEL_RLE: return first ? RQX_putline_type9(f, reinterpret_cast<const uint16_t*>(first)) : 0;
    case RQX_DT_GREY_RLE: return first ? RQX_putline_type10(f, first) : 0;
    case RQX_DT_RGB_RLE: return RQX_putline_type25(f, count, planes);
    case RQX_DT_PACKED_RLE:
      if (!first) return 0;
      // Above 15 bits a sample does not fit beside a count: value pairs instead.
      if (f->bits == 16) return RQX_putline16_type10(f, reinterpret_cast<const uint16_t*>(first));
      if (f->bits > 15) return RQX_putline_type10(f, first);
      return records ? RQX_putline_type26_s(f, first) : RQX_putline_type26_ns(f, first);
    default: break;
  }
  if (records) return unsupported_type(f);
  switch (type) {
    case RQX_DT_CCITT3: return first ? RQX_putline_type23(f, reinterpret_cast<const uint16_t*>(first)) : 0;
    case RQX_DT_CCITT4: return first ? RQX_putline_type24(f, reinterpret_cast<const uint16_t*>(first)) : 0;
    case RQX_DT_GREY_JPEG: case RQX_DT_RGB_JPEG: case RQX_DT_CMYK_JPEG:
      return write_jpeg_line(f, count, planes);
    case RQX_DT_RGB_BYTERUNS: case RQX_DT_CMYK_BYTERUNS: {
      const unsigned char* bands[4] = {first, plane(planes, count, 1), plane(planes, count, 2),
                                       plane(planes, count, 3)};
      return put_byte_run_bands(f, bands, type == RQX_DT_RGB_BYTERUNS ? 3 : 4, 1);
    }
    case RQX_DT_RGB: return RQX_putline_type28(f, count, planes);
    case RQX_DT_BYTERUNS: return first ? put_byte_run_bands(f, &first, 1, 1) : 0;
    case RQX_DT_CMYK: return RQX_putline_type69(f, count, planes, 4);
    default: return unsupported_type(f);
  }
}

int RQX_calv_write_line(GFILE* f, int count, void** planes) {
  if (write_checks(f, "Calv putline")) return 0;
  int64_t before = line_start(f);
  int r = (f->flags & RQX_F_TILED) ? RQX_putline_to_tiles(f, count, planes) : RQX__putline(f, count, planes);
  return finish_line(f, r, before);
}

int RQX_calv_putline(GFILE* f, int count, void** planes) {
  if (write_not_last_image(f)) return 0;
  if (count != 1 && count != 3 && count != 4) {
    RQX_FAIL(f, CALV_BAD_COUNT, "Calv putline");
    return 0;
  }
  return RQX_calv_write_line(f, count, planes);
}

int RQX__putline16(GFILE* f, int count, void** planes) {
  int type = calv_spec(f)->data_type;
  const uint16_t* line = count > 0 ? static_cast<const uint16_t*>(planes[0]) : nullptr;
  if (!line) return unsupported_type(f);
  if (type == RQX_DT_GREY_RLE) return RQX_putline16_type10(f, line);
  if (type != RQX_DT_SHORT) return unsupported_type(f);
  if (f->flags & RQX_F_LINE_RECORDS) return RQX_putline_uncmpr_s(f, line, RQX_DT_SHORT);
  return RQX_putline_uncmpr_ns(f, line, RQX_DT_SHORT);
}

int RQX_calv_write_line16(GFILE* f, int count, void** planes) {
  if (write_checks(f, "Calv put_line16")) return 0;
  int64_t before = line_start(f);
  int r;
  if (f->flags & RQX_F_TILED) {
    f->flags |= RQX_F_TILE16;
    r = RQX_putline_to_tiles(f, count, planes);
    f->flags &= ~RQX_F_TILE16;
  } else {
    r = RQX__putline16(f, count, planes);
  }
  return finish_line(f, r, before);
}

int RQX_calv_putline16(GFILE* f, int count, void** planes) {
  if (write_not_last_image(f)) return 0;
  if (count != 1) {
    RQX_FAIL(f, CALV_BAD_COUNT, "Calv put_line16");
    return 0;
  }
  return RQX_calv_write_line16(f, count, planes);
}

int RQX__putinlv(GFILE* f, void* line) {
  int type = calv_spec(f)->data_type;
  const unsigned char* in = static_cast<const unsigned char*>(line);
  int bands = type == RQX_DT_CMYK_BYTERUNS || type == RQX_DT_CMYK ? 4 : 3;
  int step = (f->flags & RQX_F_FOUR_BYTE) ? 4 : bands;
  if (!in) return unsupported_type(f);
  if (type == RQX_DT_RGB_RLE) return RQX_putinlv_type25(f, in, step);
  if (f->flags & RQX_F_LINE_RECORDS) return unsupported_type(f);
  if (type == RQX_DT_RGB_BYTERUNS || type == RQX_DT_CMYK_BYTERUNS) {
    const unsigned char* starts[4] = {in, in + 1, in + 2, in + 3};
    return put_byte_run_bands(f, starts, bands, step);
  }
  if (type == RQX_DT_RGB || type == RQX_DT_CMYK) return RQX_putinlv_type28(f, in, step, bands);
  if (type == RQX_DT_RGB_JPEG || type == RQX_DT_CMYK_JPEG) {
    uint32_t saved = f->flags;
    f->flags |= RQX_F_INTERLEAVED;
    void* planes[1] = {line};
    int r = write_jpeg_line(f, 1, planes);
    f->flags = (f->flags & ~RQX_F_INTERLEAVED) | (saved & RQX_F_INTERLEAVED);
    return r;
  }
  return unsupported_type(f);
}

int RQX_calv_putinlv(GFILE* f, void* line) {
  if (write_not_last_image(f)) return 0;
  if (write_checks(f, "Calv putinlv")) return 0;
  int64_t before = line_start(f);
  return finish_line(f, RQX__putinlv(f, line), before);
}
