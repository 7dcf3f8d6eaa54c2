// Writing Sun raster files: the header and colour map, lines of every depth (plain or
// run-length coded), run-length lines of the library, and the data length at close.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rqx/SUN/sun.h"
#include "rqx/rqx_ccitt.h"

// Turns pixel lines into the rows of a Sun raster file and keeps the header in step with them.
// Run-length lines are first expanded to packed words, then share the path of ordinary lines:
// arranged as a file row, coded if the file type is run-length, and written at the current
// position. The header must go out before the first row, since rows follow it directly. Its data
// length is settled at close, from the size the file has reached.
size_t sun_rle_encode(const unsigned char* in, size_t n, unsigned char* out) {
  size_t o = 0;
  for (size_t i = 0; i < n;) {
    size_t run = 1;
    while (i + run < n && in[i + run] == in[i]) ++run;
    unsigned char v = in[i];
    i += run;
    // A run of three or more becomes flag, length less one, value: five 7s give flag, 4, 7.
    // Leftovers of one or two are cheaper as plain bytes.
    while (run > 2) {
      size_t piece = run > SUN_MAX_RUN ? SUN_MAX_RUN : run;
      out[o++] = SUN_RLE_FLAG;
      out[o++] = uint8_t(piece - 1);
      out[o++] = v;
      run -= piece;
    }
    for (; run > 0; --run) {
      out[o++] = v;
      // A zero after the flag marks one literal flag byte; coded runs carry a larger count there.
      if (v == SUN_RLE_FLAG) out[o++] = 0;
    }
  }
  return o;
}

static void put_be32(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

static bool writable(const GFILE* f) {
  return (f->open_mode & (RQX_MODE_WRITE | RQX_MODE_MODIFY | RQX_MODE_WRITE_MODIFY)) != 0;
}

int RQX_sunras_wrthdr(GFILE* f) {
  SUN_SPECS* s = sun_specs(f);
  if (!writable(f)) {
    RQX_FAIL(f, RQX_NEED_WRITE, "sun header");
    f->fflush(f->file);
    return 1;
  }
  s->width = uint32_t(f->width > 0 ? f->width : 0);
  s->height = uint32_t(f->height > 0 ? f->height : 0);
  // A colour table handed in without a map size is written whole rather than lost.
  if (f->vlt && s->map_length == 0 && s->depth == 8) {
    s->map_type = SUN_MAP_RGB;
    s->map_length = 3 * SUN_MAX_COLOURS;
  }
  unsigned char h[SUN_HEADER_SIZE];
  const uint32_t words[SUN_HEADER_WORDS] = {SUN_MAGIC, s->width, s->height, s->depth,
                                            s->length, s->type, s->map_type, s->map_length};
  for (int i = 0; i < SUN_HEADER_WORDS; ++i) put_be32(h + 4 * i, words[i]);
  // Starts zeroed, so with no colours to copy the full map_length is still written and the rows
  // begin where the header says.
  std::vector<unsigned char> map(s->map_length);
  uint32_t third = s->map_length / 3;
  if (f->vlt) {
    if (s->map_type == SUN_MAP_RGB) {
      for (uint32_t j = 0; j < third; ++j) {
        // The map is stored by component, not by entry: with map_length 6, reds take bytes 0 and
        // 1, greens 2 and 3, blues 4 and 5. The high byte of each colour value is kept.
        map[j] = uint8_t(f->vlt[j].red >> 8);
        map[third + j] = uint8_t(f->vlt[j].green >> 8);
        map[2 * third + j] = uint8_t(f->vlt[j].blue >> 8);
      }
    } else {
      for (uint32_t j = 0; j < s->map_length && j < SUN_MAX_COLOURS; ++j) map[j] = uint8_t(f->vlt[j].red >> 8);
    }
  } else if (s->map) {
    std::memcpy(map.data(), s->map, s->map_length);
  }
  f->fseek(f->file, 0, SEEK_SET);
  if (f->fwrite(h, 1, SUN_HEADER_SIZE, f->file) != SUN_HEADER_SIZE ||
      (!map.empty() && f->fwrite(map.data(), 1, map.size(), f->file) != map.size())) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "sun header");
    return 1;
  }
  f->fflush(f->file);
  // Set once both writes have succeeded; close patches the length only when it finds this flag.
  f->flags |= RQX_F_HEADER_WRITTEN;
  return 0;
}

// One line as file bytes: packed words high byte first; bytes and a pad; pixels of three
// bytes blue, green, red (red, green, blue for the RGB type), a 32-bit pixel's pad first.
static bool line_bytes_of(GFILE* f, const SUN_SPECS* s, int count, void** planes, unsigned char* row) {
  int width = f->width;
  size_t n = size_t(sun_line_bytes(width, s->depth));
  // Clears the pad bytes, which the copies below leave untouched.
  std::memset(row, 0, n);
  if (s->depth == 1) {
    const auto* words = static_cast<const uint16_t*>(planes[0]);
    for (size_t i = 0; i < n / 2; ++i) {
      row[2 * i] = uint8_t(words[i] >> 8);
      row[2 * i + 1] = uint8_t(words[i]);
    }
  } else if (s->depth == 8) {
    std::memcpy(row, planes[0], size_t(width));
  } else if (s->depth == 24 || s->depth == 32) {
    if (count < 3 || !planes[1] || !planes[2]) return false;
    int size = s->depth == 32 ? 4 : 3;
    bool rgb = s->type == SUN_TYPE_RGB;
    for (int u = 0; u < 3; ++u) {
      const auto* in = static_cast<const unsigned char*>(planes[u]);
      // For 32 bits the offset skips the leading pad: plane 0 lands at byte 1 for the RGB type,
      // otherwise at byte 3.
      unsigned char* out = row + (size - 3) + (rgb ? u : 2 - u);
      for (int x = 0; x < width; ++x) out[size_t(x) * size] = in[x];
    }
  } else {
    return false;
  }
  return true;
}

int RQX_sunras__putline(GFILE* f, int count, void** planes) {
  SUN_SPECS* s = sun_specs(f);
  if (!s || count < 1 || !planes || !planes[0] || f->width <= 0) {
    RQX_FAIL(f, RQX_NO_BUFFER, "sun line");
    return 0;
  }
  // Noted before writing, as coded rows differ in length and a later seek cannot compute where one
  // starts.
  if (f->line_offsets && f->current_line >= 0 && f->current_line < f->height)
    f->line_offsets[f->current_line] = f->ftell(f->file);
  size_t n = size_t(sun_line_bytes(f->width, s->depth));
  std::vector<unsigned char> row(n);
  if (!line_bytes_of(f, s, count, planes, row.data())) {
    RQX_FAIL(f, RQX_NOT_STANDARD2, "sun line layout");
    return 0;
  }
  const unsigned char* out = row.data();
  std::vector<unsigned char> coded;
  if (s->type == SUN_TYPE_RLE) {
    // Twice the row is the worst case: a row of isolated flag bytes doubles. Each row is coded
    // separately, so no run crosses into the next.
    coded.resize(2 * n);
    n = sun_rle_encode(row.data(), n, coded.data());
    out = coded.data();
  }
  if (f->fwrite(out, 1, n, f->file) != n) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "sun line");
    return 0;
  }
  return f->width;
}

// The common checks write the header before the first line.
int RQX_sunras_putline(GFILE* f, int count, void** planes) {
  if (putline_error_check(f) != 0) return 0;
  return RQX_sunras__putline(f, count, planes);
}

int RQX_sunras_putrleline(GFILE* f, int count, void** planes) {
  if (count > 1) {
    RQX_FAIL(f, RQX_UNSUPPORTED, "sun run-length line");
    return 0;
  }
  if (!planes || !planes[0] || f->width <= 0 || f->rle_count < 0) {
    RQX_FAIL(f, RQX_NO_BUFFER, "sun run-length line");
    return 0;
  }
  if (putline_error_check(f) != 0) return 0;
  size_t words = (size_t(f->width) + 15) / 16;
  std::vector<uint16_t> packed(words, 0);
  // Values come in pairs, so a count of 6 means 3 runs.
  size_t runs = size_t(f->rle_count) / 2;
  // The runs must fill the width exactly, or no row is written.
  if (rqx_rle_to_packed(f->width, static_cast<const uint16_t*>(planes[0]), packed.data(), runs) != f->width) {
    RQX_FAIL(f, RQX_READ_FAILED, "sun run-length line");
    return 0;
  }
  // Calls the inner routine because the common checks have already run.
  void* line[1] = {packed.data()};
  return RQX_sunras__putline(f, 1, line);
}

void RQX_sunras_close(GFILE* f) {
  SUN_SPECS* s = sun_specs(f);
  // A new file closed before its last line is completed with blank rows, then its data
  // length is set.
  if (s && writable(f) && RQX_complete_new_file(f) == 0 && (f->flags & RQX_F_HEADER_WRITTEN)) {
    f->fflush(f->file);
    if (f->fseek(f->file, 0, SEEK_END) == 0) {
      // With a 32-byte header, a 768-byte map and a file end at 7200, the length is 6400. Coded
      // rows are counted at their coded size.
      int64_t length = f->ftell(f->file) - SUN_HEADER_SIZE - int64_t(s->map_length);
      s->length = uint32_t(length > 0 ? length : 0);
      unsigned char word[4];
      put_be32(word, s->length);
      if (f->fseek(f->file, SUN_LENGTH_OFFSET, SEEK_SET) != 0 || f->fwrite(word, 1, 4, f->file) != 4)
        RQX_FAIL(f, RQX_WRITE_FAILED, "sun data length");
      f->fflush(f->file);
    }
  }
  // Runs on every path, and last, because the steps above still read the specs.
  RQX_sunras_freespecs(f);
}
