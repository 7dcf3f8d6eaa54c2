// PostScript output: the prologue that places the image on the page, the hex-coded lines
// (grey values through the hex table; red, green and blue planes reduced to grey) and the
// trailer. Every write is checked: after a failure the file takes nothing more and its
// close leaves the status, so that the core drops the incomplete file.
#include <algorithm>
#include <cstdio>
#include <string>

#include "rqx/ps/ps.h"

namespace {

bool write_text(GFILE* f, const char* text, size_t length, const char* what) {
  PS_SPECS* s = ps_specs(f);
  if (length == 0 || f->fwrite(text, 1, length, f->file) == length) return true;
  RQX_FAIL(f, RQX_WRITE_FAILED, what);
  s->write_status = RQX_WRITE_FAILED;
  return false;
}

// The handed-in colour table: entry i takes the colour of the table's entry named by the
// slot index at position i. The caller's array has 256 entries, so an index past them
// names the entry itself rather than memory beyond the array.
void take_colour_table(GFILE* f, PS_SPECS* s) {
  for (int i = 0; i < s->colour_count && i < PS_COLOURS; ++i) {
    int j = f->vlt[i].index < PS_COLOURS ? f->vlt[i].index : i;
    s->colour_table[i][0] = uint8_t(f->vlt[j].red >> 8);
    s->colour_table[i][1] = uint8_t(f->vlt[j].green >> 8);
    s->colour_table[i][2] = uint8_t(f->vlt[j].blue >> 8);
  }
  RQX_ps_convert_ctab2hextab(f);
}

}  // namespace

PS_PLACEMENT RQX_ps_place(int32_t width, int32_t height) {
  double scale = std::min(PS_ROOM_LONG / width, PS_ROOM_SHORT / height);
  PS_PLACEMENT p;
  // A side far shorter than the other would round to 0 points and the image would not be
  // drawn at all: it keeps one point.
  p.placed_width = std::max(int32_t(width * scale + 0.5), int32_t(1));
  p.placed_height = std::max(int32_t(height * scale + 0.5), int32_t(1));
  p.origin_x = (p.placed_height >> 1) + PS_PAGE_CENTRE_X;
  p.origin_y = PS_PAGE_CENTRE_Y - (p.placed_width >> 1);
  // Turned by 90 degrees about the origin, the image's width runs up from origin_y and its
  // height runs left from origin_x.
  p.llx = p.origin_x - p.placed_height;
  p.lly = p.origin_y;
  p.urx = p.origin_x;
  p.ury = p.origin_y + p.placed_width;
  return p;
}

// The prologue is written once: written again it would be read as image data.
int RQX_ps_write_header(GFILE* f) {
  PS_SPECS* s = ps_specs(f);
  if (s->write_status) {
    RQX_FAIL(f, s->write_status, "PostScript file incomplete");
    return 1;
  }
  if (f->flags & RQX_F_HEADER_WRITTEN) return 0;
  const int32_t w = f->width, h = f->height;
  // Without pixels there is no scale to place the image with.
  if (w <= 0 || h <= 0) {
    RQX_FAIL(f, RQX_BAD_SIZE, "PostScript image size");
    return 1;
  }
  // Lines are taken as one byte per pixel; packed bits or wider samples would be misread
  // (and a packed line is shorter than the bytes read from it).
  if (rqx_bilevel_type(f->data_type) || f->bits > 8) {
    RQX_FAIL(f, RQX_FEATURE, "PostScript takes byte samples");
    return 1;
  }
  if (f->vlt) take_colour_table(f, s);
  PS_PLACEMENT p = RQX_ps_place(w, h);
  char text[1024];
  int n = std::snprintf(text, sizeof text,
                        "%%!PS-Adobe-2.0\n"
                        "%%%%BoundingBox: %d %d %d %d \n"
                        "%%%%EndComments\n"
                        "currentscreen /proc exch def /angle exch def /frequency exch def\n"
                        "/angle 90 def /frequency 60 def\n"
                        "frequency angle /proc load setscreen\n"
                        "/picstr %d string def\n"
                        "/screen {%d %d 8 [%d 0 0 -%d 0 %d]\n"
                        "   {currentfile picstr readhexstring pop} image} def\n"
                        "%d %d translate 90 rotate %d %d scale screen\n",
                        p.llx, p.lly, p.urx, p.ury, w, w, h, w, h, h, p.origin_x, p.origin_y,
                        p.placed_width, p.placed_height);
  if (!write_text(f, text, size_t(n), "PostScript prologue")) return 1;
  s->width = w;
  s->height = h;
  f->flags |= RQX_F_HEADER_WRITTEN;
  return 0;
}

int RQX_ps_putline(GFILE* f, int count, void** planes) {
  PS_SPECS* s = ps_specs(f);
  if (s->write_status) {
    RQX_FAIL(f, s->write_status, "PostScript file incomplete");
    return 0;
  }
  // The checks write the prologue before the first line when the caller has not, and
  // refuse lines past the height, which would be read as program text.
  if (putline_error_check(f)) return 0;
  if (!(f->flags & RQX_F_HEADER_WRITTEN)) {
    if (!f->status) RQX_FAIL(f, RQX_WRITE_FAILED, "PostScript prologue");
    return 0;
  }
  if (count != 1 && count != 3) {
    RQX_FAIL(f, RQX_FEATURE, "PostScript putline buffers");
    return 0;
  }
  for (int b = 0; b < count; ++b) {
    if (!planes || !planes[b]) {
      RQX_FAIL(f, RQX_NO_BUFFER, "PostScript putline");
      return 0;
    }
  }
  const unsigned char* first = static_cast<const unsigned char*>(planes[0]);
  const unsigned char* green = count == 3 ? static_cast<const unsigned char*>(planes[1]) : nullptr;
  const unsigned char* blue = count == 3 ? static_cast<const unsigned char*>(planes[2]) : nullptr;
  const size_t width = size_t(s->width);
  std::string text;
  text.reserve(2 * width + width / PS_PIXELS_PER_TEXT_LINE + 2);
  for (size_t i = 0; i < width; ++i) {
    if (i % PS_PIXELS_PER_TEXT_LINE == 0) text.push_back('\n');
    int v = green ? ps_grey(first[i], green[i], blue[i]) : first[i];
    text.append(s->hex_table[v], 2);
  }
  text.push_back('\n');
  if (!write_text(f, text.data(), text.size(), "PostScript line")) return 0;
  return s->width;
}

void RQX_close_ps(GFILE* f) {
  PS_SPECS* s = ps_specs(f);
  if (!s) return;
  if (s->write_status) {
    RQX_FAIL(f, s->write_status, "PostScript file incomplete");
    return;
  }
  static const char kTrailer[] = "%%Trailer\nshowpage\n";
  write_text(f, kTrailer, sizeof kTrailer - 1, "PostScript trailer");
}
