// Line access: the public get-line and put-line families, pre-compressed data, the
// rectangle reader, positioning, and the common pieces format modules use inside their
// slots (read and write checks, the common get-line path, sample conversions).
// Every public function takes the record's lock for its whole call.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "rqx/TIFF/gtiff.h"
#include "rqx/rqx_module.h"

// Moves image rows between a caller's buffers and a GFILE record through the function slots that
// the record carries. Public calls mostly wrap a slot in RQX_locked_call and turn its result,
// together with the record's status, into 0 for success or 1 for failure. Slots can be built from
// the later helpers: RQX_all_getline checks position and mode, then picks the resampler, the tiles
// or the plain format reader, which may first turn wide or bilevel samples into byte colour
// planes. The shared state is current_line, status and flags. Writers depend on the header going
// out before the first data, and RQX_complete_new_file fills the rows left unwritten.
int RQX_one_band_sample_bytes(const GFILE* f) {
  switch (f->data_type) {
    case RQX_DT_SHORT: return 2;
    case RQX_DT_INT32: case RQX_DT_FLOAT32: return 4;
    case RQX_DT_INT64: case RQX_DT_FLOAT64: return 8;
    case RQX_DT_SIXTEEN: return 16;
    default: break;
  }
  // One-band TIFF data takes its size from the bit depth when the data type has not settled it: 12
  // bits are held in 2 bytes, 24 bits in 4.
  if (f->standard == RQX_STD_TIFF && f->bands == 1 && f->bits > 8) return f->bits <= 16 ? 2 : 4;
  return 1;
}

namespace {

bool one_band_words(const GFILE* f) { return RQX_one_band_sample_bytes(f) == 2; }

// A line slot succeeded when it delivered pixels and left no status on the record.
int line_result(const GFILE* f, int slot_result) { return (slot_result == 0 || f->status != 0) ? 1 : 0; }

// Runs the getline slot under the lock. Unlike put_planes it leaves current_line alone, so any
// move to the next row on reading is up to the slot.
int get_planes(GFILE* f, int count, void** planes) {
  return RQX_locked_call(f, [&] { return line_result(f, f->getline(f, count, planes)); });
}

// A write: the slot, then the current line moves on whatever the slot's result.
int put_planes(GFILE* f, int count, void** planes) {
  return RQX_locked_call(f, [&] {
    int r = f->putline(f, count, planes);
    // The line is counted even after a failure, so a caller that carries on writes its next row at
    // the following position and does not retry the same one.
    ++f->current_line;
    return line_result(f, r);
  });
}

// A short write counts as failure. The length test comes before the cast, because a negative
// length would otherwise become a huge size_t.
bool write_block(GFILE* f, const void* data, int64_t length) {
  return data && length >= 0 &&
         f->fwrite(data, 1, static_cast<size_t>(length), f->file) == static_cast<size_t>(length);
}

// The whole image as TIFF strip 0. A file laid out in several strips cannot take it: its
// other strips would point at nothing, so nothing is written.
void put_tiff_strip(GFILE* f, const void* data, int64_t length) {
  TIFF_SPECS* t = static_cast<TIFF_SPECS*>(f->specs);
  // The strip tables must already exist, since the offset and byte count of the data are recorded
  // in their first entries.
  if (!t || !t->strip_offsets || !t->strip_byte_counts) {
    RQX_FAIL(f, RQX_NOT_STANDARD, "put_comp_data");
    return;
  }
  if (t->num_strips > 1) {
    RQX_FAIL(f, RQX_SINGLE_STRIP, "Must be a single strip");
    return;
  }
  // The offset has to be taken before the write, while the file still stands at the place where
  // the data will begin.
  t->strip_offsets[0] = f->ftell(f->file);
  t->strip_byte_counts[0] = length;
  if (write_block(f, data, length)) {
    // With the current line at the height, a further put_comp_data fails with RQX_PAST_END, and
    // blank-row filling finds nothing left to do.
    f->current_line = f->height;
    t->flags |= GTIFF_STRIPS_WRITTEN;
    // RQX_complete_new_file tests this flag and then adds no blank rows behind the coded image.
    f->flags |= RQX_F_COMP_WRITTEN;
  } else {
    RQX_FAIL(f, RQX_WRITE_FAILED, "put_comp_data");
    // The entries were filled in before the write, so a failure has to empty them again or strip 0
    // would describe data that is not all there.
    t->strip_offsets[0] = 0;
    t->strip_byte_counts[0] = 0;
  }
}

}  // namespace

// ---- Get-line family --------------------------------------------------------------------

int rqx_get_line(GFILE* f, void* buffer) {
  // The data type is read below, before the locked call, so the record has to be checked here
  // first.
  if (!rqx_valid(f)) {
    rqx_set_last_status(RQX_BAD_GFILE);
    return 1;
  }
  // For three-band types the slot is asked for three planes but gets one real buffer; the other
  // two pointers are null.
  void* planes[3] = {buffer, nullptr, nullptr};
  return get_planes(f, rqx_three_band_type(f->data_type) ? 3 : 1, planes);
}

int rqx_get_rgb_line(GFILE* f, void* red, void* green, void* blue) {
  void* planes[3] = {red, green, blue};
  return get_planes(f, 3, planes);
}

int rqx_get_cmyk_line(GFILE* f, void* cyan, void* magenta, void* yellow, void* black) {
  void* planes[4] = {cyan, magenta, yellow, black};
  return get_planes(f, 4, planes);
}

// The caller's plane array goes straight to the slot, so it must hold at least count pointers.
int rqx_get_multiband_line(GFILE* f, int count, void** planes) { return get_planes(f, count, planes); }

int rqx_get_interleaved_line(GFILE* f, void* buffer, void* more1, void* more2, void* more3) {
  if (!rqx_valid(f)) {
    rqx_set_last_status(RQX_BAD_GFILE);
    return 1;
  }
  if (f->bits != 8) {
    f->status = RQX_FEATURE;
    rqx_set_last_status(RQX_FEATURE);
    return 1;
  }
  void* planes[4] = {buffer, more1, more2, more3};
  // With one band there is nothing to interleave, so the ordinary path serves.
  if (f->bands == 1) return get_planes(f, 1, planes);
  return RQX_locked_call(f, [&] {
    // The flag is up just for the length of the slot call. RQX_wide_colour_line tests it, and one
    // left set would change how later plane reads are handled.
    f->flags |= RQX_F_INTERLEAVED;
    int r;
    // The resampler is tried before the tiles, the same order as in RQX_all_getline, so a tiled
    // image that is being resampled goes through RQX_squetch.
    if (f->flags & RQX_F_RESAMPLING) r = RQX_squetch(f, 1, planes);
    else if (f->flags & RQX_F_TILED) r = RQX_getline_from_tiles(f, 1, planes);
    else r = f->get_interleaved(f, buffer);
    f->flags &= ~RQX_F_INTERLEAVED;
    return line_result(f, r);
  });
}

int rqx_get_line16(GFILE* f, void* buffer, void* more1, void* more2, void* more3) {
  return RQX_locked_call(f, [&] {
    // Band rows of 16-bit samples (TIFF) are what the call is for; 8-bit ones are not.
    if ((rqx_three_band_type(f->data_type) || rqx_four_band_type(f->data_type)) && f->bits <= 8) {
      RQX_FAIL(f, RQX_UNSUPPORTED, "16 bit get_line not for multiband data");
      return 1;
    }
    void* planes[4] = {buffer, more1, more2, more3};
    return line_result(f, f->getline16(f, 1, planes));
  });
}

int rqx_get_rle_line(GFILE* f, void* buffer, int* size) {
  return RQX_locked_call(f, [&] {
    if (!size) {
      RQX_FAIL(f, RQX_NO_BUFFER, "rqx_get_rle_line");
      return 1;
    }
    // rle_count carries the size both ways: the caller's value goes in before the slot runs, and
    // whatever the slot leaves there is handed back through size, also when the call fails.
    f->rle_count = *size;
    void* planes[1] = {buffer};
    int r = f->getrleline(f, 1, planes);
    *size = f->rle_count;
    return line_result(f, r);
  });
}

// ---- Put-line family ----------------------------------------------------------------------

int rqx_put_line(GFILE* f, void* buffer) {
  void* planes[1] = {buffer};
  return put_planes(f, 1, planes);
}

int rqx_put_rgb_line(GFILE* f, void* red, void* green, void* blue) {
  void* planes[3] = {red, green, blue};
  return put_planes(f, 3, planes);
}

int rqx_put_cmyk_line(GFILE* f, void* cyan, void* magenta, void* yellow, void* black) {
  void* planes[4] = {cyan, magenta, yellow, black};
  return put_planes(f, 4, planes);
}

int rqx_put_multiband_line(GFILE* f, int count, void** planes) { return put_planes(f, count, planes); }

int rqx_put_interleaved_line(GFILE* f, void* buffer, void* more1, void* more2, void* more3) {
  return RQX_locked_call(f, [&] {
    if (f->bits != 8) {
      f->status = RQX_FEATURE;
      return 1;
    }
    void* planes[4] = {buffer, more1, more2, more3};
    int r;
    if (f->bands == 1) {
      r = f->putline(f, 1, planes);
    } else {
      // As on reading, the flag covers the one write and is cleared before the result is worked
      // out, whether or not the write succeeded.
      f->flags |= RQX_F_INTERLEAVED;
      r = (f->flags & RQX_F_TILED) ? RQX_putline_to_tiles(f, 1, planes) : f->put_interleaved(f, buffer);
      f->flags &= ~RQX_F_INTERLEAVED;
    }
    int result = line_result(f, r);
    // Here the line moves on only after success, unlike in put_planes, so a failed interleaved row
    // can be put again at the same position.
    if (result == 0) ++f->current_line;
    return result;
  });
}

int rqx_put_line16(GFILE* f, void* buffer, void* more1, void* more2, void* more3) {
  return RQX_locked_call(f, [&] {
    // Band rows of 16-bit samples (TIFF) are what the call is for; 8-bit ones are not.
    if ((rqx_three_band_type(f->data_type) || rqx_four_band_type(f->data_type)) && f->bits <= 8) {
      RQX_FAIL(f, RQX_UNSUPPORTED, "16 bit put_line not allowed on multi-band data");
      return 1;
    }
    void* planes[4] = {buffer, more1, more2, more3};
    int r = f->putline16(f, 1, planes);
    ++f->current_line;
    return line_result(f, r);
  });
}

int rqx_put_rle_line(GFILE* f, void* buffer, int size) {
  return RQX_locked_call(f, [&] {
    // The slot takes the length of the coded row from rle_count, so this must be set before the
    // call.
    f->rle_count = size;
    void* planes[1] = {buffer};
    int r = f->putrleline(f, 1, planes);
    ++f->current_line;
    return line_result(f, r);
  });
}

int rqx_put_comp_data(GFILE* f, void* data, int64_t length) {
  if (!rqx_valid(f)) {
    rqx_set_last_status(RQX_BAD_GFILE);
    RQX_DEBUG_MSG(RQX_BAD_GFILE, "put_comp_data");
    return 1;
  }
  // The checks and the write share one hold of the lock, so no other holder of it can move the
  // file position or current_line between them.
  CriticalSectionGuard hold(f->lock);
  f->status = 0;
  if (!(f->open_mode & RQX_MODES_WRITABLE)) {
    RQX_FAIL(f, RQX_NEED_WRITE, "put_comp_data");
  } else if (f->flags & (RQX_F_TILED | RQX_F_SUT | RQX_F_RAW)) {
    // Tiled, SUT and raw files are refused before the header is touched, so a refused call writes
    // nothing.
    RQX_FAIL(f, RQX_NOT_STANDARD, "put_comp_data");
  } else {
    // The header goes first so that the image data, and the strip offset taken from the file
    // position, come after it. Writing it can fail, hence the status test before the next check;
    // the first error is kept.
    if (!(f->flags & RQX_F_HEADER_WRITTEN)) rqx_write_header(f);
    if (!f->status && f->current_line >= f->height) RQX_FAIL(f, RQX_PAST_END, "put_comp_data");
  }
  if (!f->status) {
    switch (f->standard) {
      case RQX_STD_CALV:
      case RQX_STD_CALS:
        if (write_block(f, data, length)) f->current_line = f->height;
        else RQX_FAIL(f, RQX_WRITE_FAILED, "put_comp_data");
        break;
      case RQX_STD_TIFF:
        put_tiff_strip(f, data, length);
        break;
      default:
        break;  // other formats take no pre-compressed data
    }
  }
  rqx_set_last_status(f->status);
  return f->status ? 1 : 0;
}

// ---- Rectangles ------------------------------------------------------------------------

int rqx_get_file_area(GFILE* f, int x0, int y0, int x1, int y1, void* plane0, void* plane1, void* plane2) {
  // The area includes column x1 but not row y1: x0=10, x1=19, y0=0, y1=5 gives 10 columns and rows
  // 0 to 4. Output rows follow one another without gaps, so each buffer must hold the clipped
  // width times the clipped number of rows, with bilevel rows rounded up to 16-bit words.
  return RQX_locked_call(f, [&]() -> int {
    // While resampling, the coordinates refer to the output image, so the limits come from the
    // resampler and not from the file.
    bool resampled = (f->flags & RQX_F_RESAMPLING) && f->squetch;
    int width = resampled ? f->squetch->out_width : f->width;
    int height = resampled ? f->squetch->out_height : f->height;
    int type = f->data_type;
    bool bilevel = rqx_bilevel_type(type);
    // Supplying both extra planes asks for colour even from a one-band image; the getline path can
    // then make byte planes from 16-bit or bilevel samples.
    int plane_count = (rqx_three_band_type(type) || (plane1 && plane2)) ? 3 : 1;
    int factor = RQX_one_band_sample_bytes(f);
    // RQX_get_wide_colour_line keeps just the high byte of each 16-bit sample, so three planes
    // advance one byte per pixel.
    if (plane_count == 3 && factor == 2) factor = 1;  // colour planes are bytes
    size_t line_size = static_cast<size_t>(width);
    // Bilevel rows are whole 16-bit words: 17 pixels need (17 + 15) / 16 = 2 words, or 4 bytes.
    if (bilevel) line_size = ((static_cast<size_t>(width) + 15) / 16) * 2;
    else line_size = static_cast<size_t>(width) * factor;

    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    if (y1 > height) y1 = height;
    if (x1 > width - 1) x1 = width - 1;
    // An x0 beyond the right edge is caught here too, because x1 has already been clipped to width
    // - 1 and is now the smaller.
    if (x0 < 0 || y0 < 0 || x0 > x1 || width <= 0) {
      RQX_FAIL(f, RQX_BAD_SIZE, "rqx_get_file_area");
      return 1;
    }
    // An area with no rows, or one that starts at or below the bottom once y1 is clipped, is a
    // success that writes nothing.
    if (y0 >= y1) return 0;
    int m = x1 - x0 + 1;

    std::vector<unsigned char> lines;
    try {
      lines.assign(line_size * plane_count, 0);
    } catch (const std::bad_alloc&) {
      RQX_FAIL(f, RQX_NO_MEMORY, "Malloc failed");
      return 1;
    }
    void* in[3] = {lines.data(), plane_count == 3 ? lines.data() + line_size : nullptr,
                   plane_count == 3 ? lines.data() + 2 * line_size : nullptr};
    unsigned char* out[3] = {static_cast<unsigned char*>(plane0), static_cast<unsigned char*>(plane1),
                             static_cast<unsigned char*>(plane2)};

    // One seek serves the whole area; after it the rows are read in sequence.
    if (f->seek(f, y0) != 0 || f->status) return 1;
    for (int y = y0; y < y1; ++y) {
      if (line_result(f, f->getline(f, plane_count, in))) return 1;
      for (int p = 0; p < plane_count; ++p) {
        // A plane the caller left null is still read, since the line reader is asked for all of
        // them, but it is not copied.
        if (!out[p]) continue;
        const unsigned char* src = static_cast<const unsigned char*>(in[p]);
        if (!bilevel) {
          size_t n = static_cast<size_t>(m) * factor;
          std::memcpy(out[p], src + static_cast<size_t>(x0) * factor, n);
          out[p] += n;
          continue;
        }
        // Each row of the area starts on a fresh 16-bit word with pixel x0 in bit 15.
        size_t out_words = (static_cast<size_t>(m) + 15) / 16;
        // When x0 falls on a word boundary the packed words already line up with the output and
        // are copied whole.
        if (x0 % 16 == 0) {
          std::memcpy(out[p], src + (x0 / 16) * 2, out_words * 2);
          out[p] += out_words * 2;
          continue;
        }
        const uint16_t* words = reinterpret_cast<const uint16_t*>(src);
        std::vector<uint16_t> row(out_words, 0);
        // Otherwise the pixels are shifted one by one: with x0 = 5, the first pixel is read under
        // mask 0x0400 of source word 0 and set as 0x8000 in output word 0. The row starts at zero,
        // so clear pixels and the padding need no write.
        for (int i = 0; i < m; ++i) {
          int x = x0 + i;
          if (words[x / 16] & (0x8000u >> (x % 16))) row[i / 16] |= uint16_t(0x8000u >> (i % 16));
        }
        std::memcpy(out[p], row.data(), out_words * 2);
        out[p] += out_words * 2;
      }
    }
    return 0;
  });
}

// ---- Positioning ---------------------------------------------------------------------------

int rqx_seek(GFILE* f, int line) {
  return RQX_locked_call(f, [&] { return f->seek(f, line) ? 1 : 0; });
}

int rqx_skip(GFILE* f, int lines) {
  // The count is relative to current_line, so a negative one moves back; the range is left to the
  // seek slot to judge.
  return RQX_locked_call(f, [&] { return f->seek(f, f->current_line + lines) ? 1 : 0; });
}

int rqx_tell(GFILE* f) {
  return RQX_locked_call(f, [&] { return static_cast<int>(f->current_line); });
}

int rqx_set_active_ov(GFILE* f, int index) {
  if (!rqx_valid(f)) {
    rqx_set_last_status(RQX_BAD_GFILE);
    return 1;
  }
  // Choosing the overview already in use succeeds at once without calling the slot, so the
  // position in it is not disturbed from here.
  if (index == f->active_ov) {
    rqx_set_last_status(0);
    return 0;
  }
  return RQX_locked_call(f, [&] { return f->setactiveov(f, index) ? 1 : 0; });
}

int rqx_set_active_image(GFILE* f, int index) {
  return RQX_locked_call(f, [&] { return f->setactiveimage(f, index) ? 1 : 0; });
}

// ---- Common pieces for format modules ------------------------------------------------------

void getline_error_check(GFILE* f) {
  // Reports through the status alone, so a caller has to test f->status afterwards, as
  // RQX_all_getline does.
  if (!(f->open_mode & RQX_MODES_READABLE)) {
    RQX_FAIL(f, RQX_NEED_READ, "getline");
    return;
  }
  // The resampler counts its own output rows, which differ from the file rows in current_line, so
  // the end test has to use its pair of numbers.
  bool resampled = (f->flags & RQX_F_RESAMPLING) && f->squetch;
  int32_t line = resampled ? f->squetch->out_line : f->current_line;
  int32_t last = resampled ? f->squetch->out_height : f->height;
  if (line < 0 || line >= last) RQX_FAIL(f, RQX_PAST_END, "getline");
}

// Tells whether a one-band image with samples above one byte is being asked for three colour
// planes. At least one plane must be given, and interleaved calls are left out because there one
// buffer holds all the bands.
bool RQX_wide_colour_line(const GFILE* f, int count, void* const* planes) {
  return count == 3 && RQX_one_band_sample_bytes(f) > 1 && !(f->flags & RQX_F_INTERLEAVED) && planes &&
         (planes[0] || planes[1] || planes[2]);
}

// Reads the row once as a single band into a buffer of its own, then gives every requested plane
// the high byte of each sample, so the result is grey: 0xABCD becomes 0xAB in all of them. The
// read function must be one that accepts a count of 1.
int RQX_get_wide_colour_line(GFILE* f, void** planes, RQX_LINE_FN read) {
  // Samples of 32 bits and more, integer or real, have no byte of their own to show.
  if (!one_band_words(f)) {
    RQX_FAIL(f, RQX_FEATURE, "colour lines of samples wider than 16 bits");
    return 0;
  }
  // One buffer a thread, as for bilevel lines below.
  thread_local std::vector<uint16_t> samples;
  // Zeroing for each row keeps samples of an earlier row from showing if the reader fills less
  // than the width.
  samples.assign(size_t(f->width), 0);
  void* whole[3] = {samples.data(), nullptr, nullptr};
  int r = read(f, 1, whole);
  // A failed read returns before the planes are touched.
  if (r <= 0 || f->status) return r;
  for (int p = 0; p < 3; ++p) {
    unsigned char* plane = static_cast<unsigned char*>(planes[p]);
    if (!plane) continue;
    for (int i = 0; i < f->width; ++i) plane[i] = static_cast<unsigned char>(samples[size_t(i)] >> 8);
  }
  return r;
}

bool RQX_bilevel_colour_line(const GFILE* f, int count, void* const* planes) {
  return count == 3 && rqx_bilevel_type(f->data_type) && planes && (planes[0] || planes[1] || planes[2]);
}

// Reads the packed row once, spreads it to one byte per pixel in the red plane, then turns those 0
// and 1 values into colours there and copies them to the other planes that were given.
int RQX_get_bilevel_colour_line(GFILE* f, void** planes, RQX_LINE_FN read) {
  // One buffer a thread, grown to the widest line read: no allocation per line.
  thread_local std::vector<uint16_t> words;
  // Rounds up to whole words and adds a spare one: 17 pixels get 3 words.
  words.assign((size_t(f->width) + 15) / 16 + 1, 0);
  void* packed[3] = {words.data(), nullptr, nullptr};
  int r = read(f, 1, packed);
  // Anything but a full row is passed back as it came, with the planes left unwritten.
  if (r != f->width || f->status) return r;
  // The planes asked for get the colours; without a red plane the pixels are unpacked
  // into a buffer of the thread's own.
  thread_local std::vector<unsigned char> pixels;
  unsigned char* red = static_cast<unsigned char*>(planes[0]);
  unsigned char* green = static_cast<unsigned char*>(planes[1]);
  unsigned char* blue = static_cast<unsigned char*>(planes[2]);
  // The conversion works in place on the red plane, so a buffer is needed there even when the
  // caller wants only green or blue.
  if (!red) {
    pixels.resize(size_t(f->width));
    red = pixels.data();
  }
  rqx_unpack_binary(words.data(), red, f->width, 0, 1);
  // With a colour table the unpacked 0 and 1 are indexes into it; without one a set bit is shown
  // black and a clear bit white.
  if (f->colour_lookup) {
    convert_8_to_24(f, red, green, blue, f->width);
  } else {
    constexpr unsigned char kBlack = 0, kWhite = 255;
    for (int i = 0; i < f->width; ++i) {
      red[i] = red[i] ? kBlack : kWhite;
      if (green) green[i] = red[i];
      if (blue) blue[i] = red[i];
    }
  }
  return r;
}

// The helpers read through get_line with a count of 1, so the three-plane tests made here do not
// apply again to their inner read.
int RQX_format_get_line(GFILE* f, int count, void** planes) {
  if (RQX_wide_colour_line(f, count, planes)) return RQX_get_wide_colour_line(f, planes, f->get_line);
  if (RQX_bilevel_colour_line(f, count, planes)) return RQX_get_bilevel_colour_line(f, planes, f->get_line);
  return f->get_line(f, count, planes);
}

// Returns 0 when the checks fail, which line_result counts as failure just as it does a slot that
// delivered nothing.
int RQX_all_getline(GFILE* f, int count, void** planes) {
  getline_error_check(f);
  if (f->status) return 0;
  int r;
  if (f->flags & RQX_F_RESAMPLING) r = RQX_squetch(f, count, planes);
  else if (f->flags & RQX_F_TILED) r = RQX_getline_from_tiles(f, count, planes);
  else r = RQX_format_get_line(f, count, planes);
  // After a successful read the file position is noted under the line the record then stands on.
  // The bounds test matters because current_line may by then equal the height.
  if (r && f->line_offsets && f->current_line >= 0 && f->current_line < f->height)
    f->line_offsets[f->current_line] = f->ftell(f->file);
  return r;
}

int putline_error_check(GFILE* f) {
  if (!rqx_valid(f)) {
    rqx_set_last_status(RQX_BAD_GFILE);
    RQX_DEBUG_MSG(RQX_BAD_GFILE, "putline_error_check");
    return 1;
  }
  rqx_set_last_status(0);
  // Starts from a clean status, so an error left by an earlier call does not make this line fail.
  f->status = 0;
  if (!(f->open_mode & RQX_MODES_WRITABLE)) {
    RQX_FAIL_BOTH(f, RQX_NEED_WRITE, "putline_error_check");
    return 1;
  }
  bool resampled = (f->flags & RQX_F_RESAMPLING) && f->squetch;
  if (resampled ? f->squetch->out_line >= f->squetch->out_height : f->current_line >= f->height)
    RQX_FAIL_BOTH(f, RQX_PAST_END, "putline_error_check");
  // The header is written on demand by the first line put, which leaves the caller free to set the
  // record up until then. Raw files get none.
  if (!(f->flags & (RQX_F_HEADER_WRITTEN | RQX_F_RAW))) rqx_write_header(f);
  if (f->current_line >= 0 && f->current_line < f->height) return 0;
  RQX_FAIL_BOTH(f, RQX_PAST_END, "putline_error_check");
  return 1;
}

// Brings a new file up to its full height before it is finished. Returns 0 when there is nothing
// to do or all went well, and 1 with a status set on failure.
int RQX_complete_new_file(GFILE* f) {
  if (!(f->open_mode & (RQX_MODE_WRITE | RQX_MODE_WRITE_MODIFY)) || (f->flags & RQX_F_DISCARDING)) return 0;
  // Lines written through the resampler or into tiles, and an image handed over coded,
  // are not counted in the current line.
  if (f->flags & (RQX_F_RESAMPLING | RQX_F_TILED | RQX_F_RAW | RQX_F_COMP_WRITTEN)) return 0;
  // The flag is tested again after the write, so a header routine that returns 0 without marking
  // the header written still counts as a failure.
  if (!(f->flags & RQX_F_HEADER_WRITTEN) && (rqx_write_header(f) != 0 || !(f->flags & RQX_F_HEADER_WRITTEN))) {
    if (!f->status) f->status = RQX_WRITE_FAILED;
    return 1;
  }
  return RQX_put_blank_rows(f);
}

// Writes zero samples from the current line to the bottom: with a height of 100 and 40 lines put,
// rows 40 to 99. The slot does not have to advance the line, because the loop does so itself.
int RQX_put_blank_rows(GFILE* f) {
  if (f->current_line < 0 || f->current_line >= f->height) return 0;
  // Room for a row of any sample size, packed bilevel words included.
  std::vector<unsigned char> zero(size_t(f->width) * 4 + 16, 0);
  // All the planes share the one zeroed row, as each would hold the same bytes.
  void* planes[4] = {zero.data(), zero.data(), zero.data(), zero.data()};
  int count = rqx_three_band_type(f->data_type) ? 3 : 1;
  for (; f->current_line < f->height; ++f->current_line) {
    int r = f->putline(f, count, planes);
    // A slot may return 0 without setting a status; one is supplied here so the cause is not lost
    // to the caller.
    if (f->status || r == 0) {
      if (!f->status) f->status = RQX_WRITE_FAILED;
      return 1;
    }
  }
  return 0;
}

// The resampler keeps a position of its own, so it has to be restarted along with the file or its
// next rows would not begin at the top.
void RQX_seek_to_data0(GFILE* f) {
  f->status = 0;
  f->rewind(f);
  rqx_set_last_status(f->status);
  RQX_squetch_restart(f);
}

// Measures by seeking to the end and then returns to where the file was, so it can be called in
// the middle of reading. A failed seek gives -1.
int64_t rqx_file_length(GFILE* f) {
  int64_t here = f->ftell(f->file);
  if (f->fseek(f->file, 0, SEEK_END) != 0) return -1;
  int64_t length = f->ftell(f->file);
  if (f->fseek(f->file, here, SEEK_SET) != 0) return -1;
  return length;
}

// Works in place: line holds indexes or grey samples on entry and the red plane on return. Table
// entries of vlt_bits bits are shifted up to fill a byte, so with 6 bits 63 becomes 252; raw mode
// leaves them as stored. Each index must lie within the table, which is read at 3 * v to 3 * v +
// 2.
void convert_8_to_24(GFILE* f, unsigned char* line, unsigned char* green, unsigned char* blue, int length) {
  int k = 8 - f->vlt_bits;
  const unsigned char* table = f->colour_lookup;
  bool raw = (f->flags & RQX_F_RAW_VALUES) != 0;
  if (table) {
    int shift = (k == 0 || raw) ? 0 : k;
    for (int i = 0; i < length; ++i) {
      // The index and all three components are fetched before line[i] is overwritten, since red
      // replaces the index.
      unsigned v = line[i];
      unsigned r = table[3 * v], g = table[3 * v + 1], b = table[3 * v + 2];
      line[i] = static_cast<unsigned char>(r << shift);
      if (green) green[i] = static_cast<unsigned char>(g << shift);
      if (blue) blue[i] = static_cast<unsigned char>(b << shift);
    }
    return;
  }
  // Without a table, grey samples of fewer than 8 bits are scaled by their own depth: at 4 bits 15
  // becomes 240.
  if (k != 0 && !raw && f->bits > 0 && f->bits < 8) {
    int shift = 8 - f->bits;
    for (int i = 0; i < length; ++i) line[i] = static_cast<unsigned char>(line[i] << shift);
  }
  if (green) std::memcpy(green, line, static_cast<size_t>(length));
  if (blue) std::memcpy(blue, line, static_cast<size_t>(length));
}

void convert_to_8(GFILE* f, unsigned char* buffer, int length) {
  // With a colour table the samples are indexes, and shifting them would pick other entries, so
  // they stay as they are. Otherwise 2-bit samples, for example, go from 3 to 192.
  if ((f->flags & RQX_F_RAW_VALUES) || f->colour_lookup) return;
  if (f->bits < 1 || f->bits >= 8) return;
  int shift = 8 - f->bits;
  for (int i = 0; i < length; ++i) buffer[i] = static_cast<unsigned char>(buffer[i] << shift);
}
