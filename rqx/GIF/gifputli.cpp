// GIF writing: lines are collected in memory and the whole image is coded with the
// module's LZW coder and written when the last line arrives; the close adds the trailer.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "rqx/GIF/gif.h"

namespace {

// Codes of the GIF LZW coder with minimum code size 8, least significant bit first.
class LzwCoder {
 public:
  // The string table: (prefix code, pixel) to code, in an open-addressed hash of twice the
  // codes a table can hold, small enough to stay in the first-level cache (a direct
  // 4096 x 256 table would not: every step of a string waits on its lookup). A slot holds
  // the key above the code; 0 is free (no code is 0).
  static constexpr int kTableCodes = 1 << GIF_MAX_BITS;
  static constexpr uint32_t kSlots = 2 * kTableCodes;
  static constexpr uint32_t kSlotMask = kSlots - 1;

  void code(const unsigned char* pixels, size_t count, unsigned char* out) {
    out_ = out;
    put(GIF_CLEAR, 9);
    reset();
    uint32_t prefix = pixels[0];
    for (size_t i = 1; i < count; ++i) {
      const uint32_t pixel = pixels[i];
      const uint32_t key = (prefix << 8) | pixel;
      uint32_t h = slot_of(key);
      uint32_t slot;
      while ((slot = slots_[h]) != 0 && (slot >> 12) != key) h = (h + 1) & kSlotMask;
      if (slot != 0) {
        prefix = slot & 0xFFF;
        continue;
      }
      put(prefix, size_);
      prefix = pixel;
      if (next_ < kTableCodes) slots_[h] = (key << 12) | uint32_t(next_);
      if (++next_ > limit_) {
        if (size_ < GIF_MAX_BITS) {
          limit_ = 1 << ++size_;
        } else {
          put(GIF_CLEAR, GIF_MAX_BITS);
          reset();
        }
      }
    }
    put(prefix, size_);
    // The decoder makes an entry for this last code; when that entry is the last of its
    // width, the End code is read one bit wider.
    if (next_ == limit_ && size_ < GIF_MAX_BITS) ++size_;
    put(GIF_END, size_);
    for (int i = 0; i < 4; ++i) put(0, size_);
  }
  unsigned char* end() const { return out_; }

 private:
  static uint32_t slot_of(uint32_t key) { return ((key >> 7) ^ (key << 5) ^ key) & kSlotMask; }
  void reset() {
    std::memset(slots_, 0, sizeof slots_);
    next_ = GIF_END + 1;
    size_ = 9;
    limit_ = 1 << size_;
  }
  // A byte goes out for every code; a second one first when more than 8 bits wait.
  void put(uint32_t code, int size) {
    if (pending_ > 8) {
      *out_++ = static_cast<unsigned char>(bits_);
      bits_ >>= 8;
      pending_ -= 8;
    }
    bits_ |= code << pending_;
    *out_++ = static_cast<unsigned char>(bits_);
    bits_ >>= 8;
    pending_ += size - 8;
  }

  uint32_t slots_[kSlots];
  int next_ = 0, size_ = 9, limit_ = 512;
  unsigned char* out_ = nullptr;
  uint32_t bits_ = 0;
  int pending_ = 0;
};

void put16(unsigned char* p, int v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

// The colour table written: the one handed in, else a grey ramp over the image's depth.
void RQX_GIF_putvlt(GFILE* f, GIF_SPECS* s) {
  if (f->vlt) {
    s->colour_count = GIF_COLOURS;
    for (int i = 0; i < GIF_COLOURS; ++i) {
      const GVLT& e = f->vlt[i];
      if (e.index >= GIF_COLOURS) continue;
      unsigned char* c = s->colours + 3 * e.index;
      c[0] = static_cast<unsigned char>(e.red >> 8);
      c[1] = static_cast<unsigned char>(e.green >> 8);
      c[2] = static_cast<unsigned char>(e.blue >> 8);
    }
    return;
  }
  int count = 1 << std::clamp(int(f->bits), 1, 8);
  s->colour_count = count;
  int step = 255 / (count - 1);
  for (int i = 0; i < GIF_COLOURS; ++i) std::memset(s->colours + 3 * i, i < count ? std::min(i * step, 255) : i, 3);
}

bool write_all(GFILE* f, const unsigned char* data, size_t n) {
  if (f->fwrite(data, 1, n, f->file) == n) return true;
  RQX_FAIL(f, RQX_WRITE_FAILED, "gif write");
  return false;
}

// Screen descriptor, colour table, image descriptor, the minimum code size and the image's
// LZW data in sub-blocks; the block terminator and the trailer come with the close.
bool write_image(GFILE* f, GIF_SPECS* s) {
  const size_t pixels = size_t(s->width) * size_t(s->height);
  std::vector<unsigned char> coded;
  if (!gif_lzw_encode(s->image, pixels, coded)) {
    RQX_FAIL(f, RQX_NO_MEMORY, "gif code table");
    return false;
  }
  const size_t head = GIF_SCREEN_SIZE + GIF_TABLE_BYTES + GIF_IMAGE_SIZE + 1;
  const size_t blocks = (coded.size() + GIF_SUB_BLOCK - 1) / GIF_SUB_BLOCK;
  std::vector<unsigned char> file;
  file.reserve(head + coded.size() + blocks);
  file.insert(file.end(), s->screen, s->screen + GIF_SCREEN_SIZE);
  file.insert(file.end(), s->colours, s->colours + GIF_TABLE_BYTES);
  file.insert(file.end(), s->descriptor, s->descriptor + GIF_IMAGE_SIZE);
  file.push_back(GIF_MIN_CODE_SIZE);
  for (size_t at = 0; at < coded.size(); at += GIF_SUB_BLOCK) {
    size_t n = std::min<size_t>(GIF_SUB_BLOCK, coded.size() - at);
    file.push_back(static_cast<unsigned char>(n));
    file.insert(file.end(), coded.begin() + ptrdiff_t(at), coded.begin() + ptrdiff_t(at + n));
  }
  if (!write_all(f, file.data(), file.size())) return false;
  s->body_written = 1;
  return true;
}

}  // namespace

bool gif_lzw_encode(const unsigned char* pixels, size_t count, std::vector<unsigned char>& out) {
  if (count == 0) return true;
  std::unique_ptr<LzwCoder> coder(new (std::nothrow) LzwCoder);
  if (!coder) return false;
  // At most two bytes a code: one code a pixel, a Clear every table, End and the flush.
  const size_t old = out.size();
  const size_t room = 2 * (count + count / 256 + 8);
  out.resize(old + room);
  coder->code(pixels, count, out.data() + old);
  out.resize(size_t(coder->end() - out.data()));
  return true;
}

int RQX_GIF_write_header(GFILE* f) {
  GIF_SPECS* s = gif_specs(f);
  if (f->width <= 0 || f->height <= 0 || f->width > 0xFFFF || f->height > 0xFFFF) {
    RQX_FAIL(f, RQX_BAD_VALUE, "gif image size");
    return 1;
  }
  s->width = f->width;
  s->height = f->height;
  std::free(s->image);
  s->image = static_cast<unsigned char*>(std::malloc(size_t(s->width) * size_t(s->height)));
  if (!s->image) {
    f->status = RQX_NO_MEMORY;
    if (rqx_debug_level() & 0x10) std::fputs("rqx_putline_gif: Malloc failure\n", stderr);
    return 1;
  }
  RQX_GIF_putvlt(f, s);
  // Bits flipped for a two-colour image on the grey table, whose index 1 is white.
  s->invert = f->bits == 1 && !f->vlt;
  std::memcpy(s->screen, "GIF87a", 6);
  put16(s->screen + 6, s->width);
  put16(s->screen + 8, s->height);
  s->screen[10] = 0xFF;
  s->screen[11] = 0;
  s->screen[12] = 0;
  s->descriptor[0] = ',';
  put16(s->descriptor + 1, 0);
  put16(s->descriptor + 3, 0);
  put16(s->descriptor + 5, s->width);
  put16(s->descriptor + 7, s->height);
  s->descriptor[9] = 7;
  s->bits_per_pixel = 8;
  s->lines_buffered = 0;
  f->flags |= RQX_F_HEADER_WRITTEN;
  return 0;
}

int RQX_GIF_putline(GFILE* f, int count, void** planes) {
  GIF_SPECS* s = gif_specs(f);
  if (count != 1) {
    f->status = RQX_UNSUPPORTED;
    RQX_print_debug_error_messages(RQX_UNSUPPORTED, RQX_SOURCE, __LINE__, GIF_THREE_BANDS);
    return 0;
  }
  if (putline_error_check(f)) return 0;
  if (!(f->flags & RQX_F_HEADER_WRITTEN) || !s->image || s->width != f->width || s->height != f->height) {
    if (!f->status) RQX_FAIL(f, RQX_WRITE_FAILED, "gif header");
    return 0;
  }
  if (!planes || !planes[0]) {
    RQX_FAIL(f, RQX_NO_BUFFER, "gif putline");
    return 0;
  }
  // Lines come in order, one call each: the line is the next row of the image.
  if (f->current_line != s->lines_buffered || s->body_written) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "gif lines out of order");
    return 0;
  }
  unsigned char* row = s->image + size_t(s->lines_buffered) * size_t(s->width);
  if (f->bits == 1)
    rqx_unpack_binary(static_cast<const uint16_t*>(planes[0]), row, s->width, s->invert ? 1 : 0, s->invert ? 0 : 1);
  else
    std::memcpy(row, planes[0], size_t(s->width));
  ++s->lines_buffered;
  if (f->current_line == s->height - 1 && !write_image(f, s)) return 0;
  return s->width;
}

void RQX_close_GIF(GFILE* f) {
  GIF_SPECS* s = gif_specs(f);
  if (!s) return;
  // A new file closed before its last line is written with the lines it got, the rows
  // after them blank (the index a clear pixel gets), as a TIFF file closed early is; one
  // closed without its header step gets the header first. A file being discarded is not.
  const bool completed = (f->open_mode & (RQX_MODE_WRITE | RQX_MODE_WRITE_MODIFY)) && !(f->flags & RQX_F_DISCARDING);
  if (completed && !(f->flags & RQX_F_HEADER_WRITTEN) && rqx_write_header(f) != 0) {
    if (!f->status) f->status = RQX_WRITE_FAILED;
    RQX_GIF_free_specs(f);
    return;
  }
  if (completed && s->image && !s->body_written && s->lines_buffered < s->height) {
    const size_t done = size_t(s->lines_buffered) * size_t(s->width);
    std::memset(s->image + done, s->invert ? 1 : 0, size_t(s->width) * size_t(s->height) - done);
    write_image(f, s);
  }
  RQX_GIF_free_specs(f);
  if (!(f->open_mode & RQX_MODES_WRITABLE)) return;
  bool ended = false;
  if (f->open_mode != RQX_MODE_WRITE && f->fseek(f->file, -2, SEEK_END) == 0) {
    unsigned char last[2] = {1, 1};
    ended = f->fread(last, 1, 2, f->file) == 2 && last[0] == 0 && last[1] == ';';
  }
  static const unsigned char trailer[2] = {0, ';'};
  if (!ended && (f->fseek(f->file, 0, SEEK_END) != 0 || !write_all(f, trailer, 2)))
    RQX_FAIL(f, RQX_WRITE_FAILED, "gif trailer");
}

void RQX_GIF_free_specs(GFILE* f) {
  GIF_SPECS* s = gif_specs(f);
  if (!s) return;
  std::free(s->image);
  s->image = nullptr;
}
