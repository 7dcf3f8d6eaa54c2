// Targa writing: the header with the id text and the colour map, and the lines, plain or
// run-length coded, in the order the caller gives them. Grey and index pixels are one
// byte, true-colour pixels blue, green, red; every write is checked.
#include <cstring>
#include <vector>

#include "platform/byteorder.h"
#include "rqx/TARGA/tga.h"

namespace {

// The colour map entries first .. first+length-1 from the colour table handed in with
// rqx_put_vlt (256 entries; each component in the high byte of its value).
bool build_colour_map(GFILE* f, TGA_SPECS* s, std::vector<unsigned char>* map) {
  if (s->cmap_entry_size == 15) s->cmap_entry_size = 16;
  if (s->cmap_entry_size != 16 && s->cmap_entry_size != 24 && s->cmap_entry_size != 32) {
    RQX_FAIL(f, RQX_TGA_UNSUPPORTED, "Targa colour map entry size");
    return false;
  }
  if (!f->vlt) {
    RQX_FAIL(f, RQX_NO_VLT, "Targa colour map without a colour table");
    return false;
  }
  if (s->cmap_first + s->cmap_length > TGA_PALETTE_ENTRIES) {
    RQX_FAIL(f, RQX_BAD_VALUE, "Targa colour map past 256 entries");
    return false;
  }
  for (int i = s->cmap_first; i < s->cmap_first + s->cmap_length; ++i) {
    unsigned r = f->vlt[i].red >> 8, g = f->vlt[i].green >> 8, b = f->vlt[i].blue >> 8;
    if (s->cmap_entry_size == 16) {
      unsigned char e[2];
      plat_put_le16(e, uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)));
      map->insert(map->end(), e, e + 2);
      continue;
    }
    map->insert(map->end(), {uint8_t(b), uint8_t(g), uint8_t(r)});
    if (s->cmap_entry_size == 32) map->push_back(0);
  }
  return true;
}

bool write_all(GFILE* f, const std::vector<unsigned char>& bytes, const char* what) {
  if (bytes.empty() || f->fwrite(bytes.data(), 1, bytes.size(), f->file) == bytes.size()) return true;
  RQX_FAIL(f, RQX_WRITE_FAILED, what);
  tga_specs(f)->write_status = RQX_WRITE_FAILED;
  return false;
}

// A line of a file open for modification is written in place, which only an uncompressed
// image of the pixel size written allows.
bool position_for_modify(GFILE* f, TGA_SPECS* s, int pixel_bytes) {
  if (tga_rle_type(s->image_type)) {
    RQX_FAIL(f, RQX_COMP_MODIFIED, "Targa run-length image");
    return false;
  }
  if (s->pixel_depth != pixel_bytes * 8) {
    RQX_FAIL(f, RQX_TGA_UNSUPPORTED, "Targa pixel depth");
    return false;
  }
  int64_t at = s->data_offset + int64_t(f->current_line) * f->width * pixel_bytes;
  if (f->fseek(f->file, at, 0) != 0) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "Targa line position");
    s->write_status = RQX_WRITE_FAILED;
    return false;
  }
  return true;
}

}  // namespace

void RQX_tga_pack_line(const unsigned char* pixels, int count, int size, std::vector<unsigned char>* out) {
  auto same = [&](int a, int b) { return std::memcmp(pixels + size_t(a) * size, pixels + size_t(b) * size, size) == 0; };
  int i = 0;
  while (i < count) {
    int n = 1;
    if (i + 1 < count && same(i, i + 1)) {
      n = 2;
      while (i + n < count && n < TGA_RLE_MAX_PIXELS && same(i + n, i + n - 1)) ++n;
      out->push_back(uint8_t(TGA_RLE_RUN | (n - 1)));
      out->insert(out->end(), pixels + size_t(i) * size, pixels + size_t(i + 1) * size);
    } else {
      // A raw packet ends with a pixel equal to its successor, which starts the next one.
      while (i + n < count && n < TGA_RLE_MAX_PIXELS && !same(i + n, i + n - 1)) ++n;
      out->push_back(uint8_t(n - 1));
      out->insert(out->end(), pixels + size_t(i) * size, pixels + size_t(i + n) * size);
    }
    i += n;
  }
}

int RQX_TGA_write_header(GFILE* f) {
  TGA_SPECS* s = tga_specs(f);
  int data_type = RQX_TGA_get_format(f);
  if (data_type == 0) return 1;
  if (f->width < 0 || f->width > 0xFFFF || f->height < 0 || f->height > 0xFFFF) {
    RQX_FAIL(f, RQX_BAD_VALUE, "Targa image size");
    return 1;
  }
  // The data type decides the coding. The compression setting does not override it:
  // callers pass their own compression numbers there (the renderer's 1 means none).
  bool rle = data_type == RQX_DT_RGB_BYTERUNS || data_type == RQX_DT_BYTERUNS;
  if (rqx_three_band_type(data_type)) {
    s->cmap_type = 0;
    s->cmap_length = 0;
    s->cmap_entry_size = 0;
    s->image_type = rle ? TGA_TYPE_TRUE_RLE : TGA_TYPE_TRUE;
  } else if (rle) {
    s->image_type = s->cmap_type ? TGA_TYPE_MAPPED_RLE : TGA_TYPE_GREY_RLE;
  } else {
    s->image_type = s->cmap_type ? TGA_TYPE_MAPPED : TGA_TYPE_GREY;
  }
  if (s->compression == TGA_COMPRESSION_UNSET) s->compression = rle ? 1 : 0;
  s->pixel_depth = (s->image_type == TGA_TYPE_TRUE || s->image_type == TGA_TYPE_TRUE_RLE) ? 24 : 8;

  std::vector<unsigned char> map;
  if (s->cmap_type && !build_colour_map(f, s, &map)) return 1;
  std::vector<unsigned char> head(TGA_HEADER_BYTES, 0);
  head[0] = s->id_length;
  head[1] = s->cmap_type;
  head[2] = s->image_type;
  if (s->cmap_type) {
    plat_put_le16(&head[3], s->cmap_first);
    plat_put_le16(&head[5], s->cmap_length);
    head[7] = s->cmap_entry_size;
  }
  plat_put_le16(&head[8], s->x_origin);
  plat_put_le16(&head[10], s->y_origin);
  plat_put_le16(&head[12], uint16_t(f->width));
  plat_put_le16(&head[14], uint16_t(f->height));
  head[16] = s->pixel_depth;
  head[17] = s->descriptor;
  head.insert(head.end(), s->id_text, s->id_text + s->id_length);
  head.insert(head.end(), map.begin(), map.end());
  if (f->fseek(f->file, 0, 0) != 0) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "Targa header position");
    s->write_status = RQX_WRITE_FAILED;
    return 1;
  }
  if (!write_all(f, head, "Targa header")) return 1;
  s->cmap_offset = TGA_HEADER_BYTES + s->id_length;
  s->data_offset = int64_t(head.size());
  s->width = uint16_t(f->width);
  s->height = uint16_t(f->height);
  f->flags |= RQX_F_HEADER_WRITTEN;
  return 0;
}

int RQX_TGA_putline(GFILE* f, int count, void** planes) {
  TGA_SPECS* s = tga_specs(f);
  if (s->write_status) {
    RQX_FAIL(f, s->write_status, "Targa file incomplete");
    return 0;
  }
  // The checks write the header before the first line when the caller has not.
  if (putline_error_check(f)) return 0;
  if (!(f->flags & RQX_F_HEADER_WRITTEN)) {
    if (!f->status) RQX_FAIL(f, RQX_WRITE_FAILED, "Targa header");
    return 0;
  }
  if (count != 1 && count != 3) {
    RQX_FAIL(f, RQX_TGA_UNSUPPORTED, "Targa putline buffers");
    return 0;
  }
  if (!planes || !planes[0]) {
    RQX_FAIL(f, RQX_NO_BUFFER, "Targa putline");
    return 0;
  }
  bool rgb = count == 3 && planes[1] && planes[2];
  int size = rgb ? 3 : 1;
  if (tga_colour_bits(s) != size * 8) {
    RQX_FAIL(f, RQX_TGA_UNSUPPORTED, "Targa colour bits");
    return 0;
  }
  if (f->width == 0) return 1;
  if (f->open_mode == RQX_MODE_MODIFY && !position_for_modify(f, s, size)) return 0;

  const unsigned char* first = static_cast<const unsigned char*>(planes[0]);
  std::vector<unsigned char> pixels;
  if (rgb) {
    const unsigned char* green = static_cast<const unsigned char*>(planes[1]);
    const unsigned char* blue = static_cast<const unsigned char*>(planes[2]);
    pixels.resize(size_t(f->width) * 3);
    for (size_t i = 0; i < size_t(f->width); ++i) {
      pixels[3 * i] = blue[i];
      pixels[3 * i + 1] = green[i];
      pixels[3 * i + 2] = first[i];
    }
  } else {
    pixels.assign(first, first + f->width);
  }
  if (!tga_rle_type(s->image_type)) return write_all(f, pixels, "Targa line") ? 1 : 0;
  std::vector<unsigned char> packed;
  packed.reserve(pixels.size() + pixels.size() / TGA_RLE_MAX_PIXELS + 1);
  RQX_tga_pack_line(pixels.data(), f->width, size, &packed);
  return write_all(f, packed, "Targa line") ? 1 : 0;
}
