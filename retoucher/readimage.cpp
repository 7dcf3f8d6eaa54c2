// The accepted Read Image and Replace Band dialogs: which reader takes the files, the reads
// themselves, and the source kind codes recorded in the picture window the read showed.
#include "retoucher/readimage.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "forms/layer.h"
#include "retoucher/bands.h"
#include "retoucher/commands.h"
#include "retoucher/formkit.h"
#include "retoucher/readers.h"
#include "retoucher/retoucher.h"
#include "retoucher/save.h"
#include "retoucher/view.h"
#include "rqx/rqx.h"

namespace {

// Reader kinds of the first file under a standard header.
constexpr int kKindNone = 0, kKindBinary = 1, kKindGrey = 8, kKindColour = 24;
constexpr long kAreaLimit = 1L << 30;       // corners beyond any image
constexpr long kForeignMaxSide = 1L << 24;  // the largest side a raw file is taken with

bool colour_data_type(int t) {
  return t == RQX_DT_RGB_RLE || t == RQX_DT_RGB_BYTERUNS || t == RQX_DT_RGB || t == RQX_DT_RGB_JPEG;
}
bool grey_data_type(int t) {
  return t == RQX_DT_BYTE || t == RQX_DT_GREY_RLE || t == RQX_DT_BYTERUNS || t == RQX_DT_GREY_JPEG;
}

struct RasterHandle {
  GFILE* f;
  explicit RasterHandle(const std::string& name) : f(rqx_open_r(name.c_str())) {}
  ~RasterHandle() {
    if (f) rqx_close(f);
  }
  RasterHandle(const RasterHandle&) = delete;
  RasterHandle& operator=(const RasterHandle&) = delete;
  int32_t field(int id) const {
    int32_t v = 0;
    return f && rqx_get_hdr_data(f, id, &v) == 0 ? v : 0;
  }
};

void status_with_name(const char* format, const std::string& name) {
  char text[600];
  std::snprintf(text, sizeof text, format, name.c_str());
  show_field(MSG_STATUS, text);
  beep(2);
}

bool readable(const std::string& name) { return !name.empty() && access(name.c_str(), R_OK) == 0; }

// The code of one of three files by its own data type and standard; 0 for none.
int three_file_code(int standard, int type) {
  switch (standard) {
    case RQX_STD_CALV:
      return type == RQX_DT_BYTERUNS ? SRC_OWN_T29 : type == RQX_DT_BYTE ? SRC_OWN_COT
             : type == RQX_DT_GREY_RLE ? SRC_OWN_RLE : SRC_NONE;
    case RQX_STD_TIFF: return type == RQX_DT_BYTERUNS ? SRC_TIFF_LZW : type == RQX_DT_BYTE ? SRC_TIFF : SRC_NONE;
    case RQX_STD_GIF: return SRC_GIF;
    default: break;
  }
  return SRC_NONE;
}

// The code of one file: the own format, TIFF, Targa, PCX and BMP by their compression.
int one_file_code(int standard, int type) {
  const bool runs = type == RQX_DT_RGB_BYTERUNS, plain = type == RQX_DT_RGB;
  switch (standard) {
    case RQX_STD_CALV: return runs ? SRC_OWN_RGB : SRC_NONE;
    case RQX_STD_TIFF: return runs ? SRC_TIFF_LZW : plain ? SRC_TIFF : SRC_NONE;
    case RQX_STD_TGA: return runs ? SRC_TGA_RLE : plain ? SRC_TGA : SRC_NONE;
    case RQX_STD_PCX: return runs ? SRC_PCX_RLE : plain ? SRC_PCX : SRC_NONE;
    case RQX_STD_BMP: return plain ? SRC_BMP : SRC_NONE;
    default: break;
  }
  return SRC_NONE;
}

int standard_code(const std::string& name, bool three) {
  RasterHandle file(name);
  if (!file.f) return SRC_NONE;
  const int standard = file.field(RQX_HDR_STANDARD), type = file.field(RQX_HDR_DATA_TYPE);
  return three ? three_file_code(standard, type) : one_file_code(standard, type);
}

void set_source_kinds(const ReadImageChoices& c, bool three) {
  Retoucher& r = rt();
  if (r.active < 0) return;
  RtWindow& w = r.windows[size_t(r.active)];
  if (!is_picture_window(w)) return;
  for (uint16_t& code : w.source_kind) code = SRC_NONE;
  if (w.bands[0] < 0) return;
  const uint32_t format = r.bands[size_t(w.bands[0])].format;
  if (format & FMT_TILED) {
    if ((format & FMT_CODE_MASK) == FMT_TILED_BIN) w.source_kind[0] = SRC_TILED_BIN;
    else if (three) w.source_kind[0] = w.source_kind[1] = w.source_kind[2] = SRC_TILED_COT;
    else w.source_kind[0] = SRC_TILED_RGB;
    return;
  }
  if ((format & FMT_CODE_MASK) == FMT_BIN) {
    w.source_kind[0] = SRC_BIN;
    return;
  }
  if (!three) {
    w.source_kind[0] = uint16_t(standard_code(c.names[0], false));
    return;
  }
  int codes[3];
  for (int i = 0; i < 3; ++i) codes[i] = standard_code(c.names[i], true);
  if (codes[0] && codes[1] && codes[2])
    for (int i = 0; i < 3; ++i) w.source_kind[i] = uint16_t(codes[i]);
}

// Save writes each band of an image read from three files to the band's own file, and an
// image read from one file whole to its red band's file. A band read from another file
// names that file, which the user only took the band from: once such a band would be
// written there, Save asks for a name instead of writing over it.
void forget_replaced_sources(int window, int band) {
  RtWindow& w = rt().windows[size_t(window)];
  int stored[3];
  stored_band_order(window, stored);
  const bool placed = stored[0] == band || stored[1] == band || stored[2] == band;
  const bool three_files = w.source_kind[1] != SRC_NONE || w.source_kind[2] != SRC_NONE;
  if (placed && (three_files || stored[0] == band))
    for (uint16_t& code : w.source_kind) code = SRC_NONE;
}

}  // namespace

long dialog_number(const std::string& text) {
  char* end = nullptr;
  // A number past a long's range is held at the end of the range it passed (as strtol
  // gives it), so that it is refused or clipped like any other number too large or too
  // small, never taken as 0.
  const long v = std::strtol(text.c_str(), &end, 0);
  return end != text.c_str() ? v : 0;
}

int check_replace_file(int band, const std::string& name) {
  RasterHandle file(name);
  if (!file.f) return 2;
  const int type = file.field(RQX_HDR_DATA_TYPE);
  if (!colour_data_type(type) && !grey_data_type(type)) return 1;
  if (band < 0 || band >= RT_BANDS) return 1;
  const int orientation = file.field(RQX_HDR_ORIENTATION) & (ORIENT_RIGHT | ORIENT_BOTTOM | ORIENT_ROW_MAJOR);
  return orientation == rt().bands[size_t(band)].orientation ? 0 : 1;
}

void replace_band_accept(const ReadImageChoices& c) {
  Retoucher& r = rt();
  if (r.active < 0) return;
  // Each field names a colour as read: while a green or blue band is shown alone it sits in
  // the red slot, and the window slot that holds the colour's band takes the new one.
  for (int slot = 0; slot < 3; ++slot) {
    const std::string& name = c.names[slot];
    if (name.empty() || name.back() == '/' || name.back() == '\\') continue;
    if (form_name_too_long(name)) continue;
    const int window_slot = window_band_slot(r.active, slot);
    const int old_band = r.windows[size_t(r.active)].bands[window_slot];
    if (old_band < 0) continue;
    const int fit = check_replace_file(old_band, name);
    if (fit == 2) {
      status_with_name("Unable to open file %s", name);
      continue;
    }
    if (fit == 1) {
      status_with_name("Incompatible file %s", name);
      continue;
    }
    const RtBand& o = r.bands[size_t(old_band)];
    int band = -1;
    if (!read_cot_file(o.increment, name, RT_VLT_MODE_NONE, o.file_area[0], o.file_area[1], o.file_area[2],
                       o.file_area[3], 0, &band) || band < 0)
      continue;
    replace_window_band(r.active, 8 + window_slot, old_band, band);
    forget_replaced_sources(r.active, band);
  }
}

int read_image_accept(ReadImageChoices c) {
  Retoucher& r = rt();
  for (int i = 0; i < (c.three_files ? 3 : 1); ++i)
    if (form_name_too_long(c.names[i])) return -1;
  int kind = kKindNone;
  if (!c.foreign_header) {
    RasterHandle file(c.names[0]);
    if (!file.f) {
      status_with_name("Unable to open file %s", c.names[0]);
      return -1;
    }
    const int type = file.field(RQX_HDR_DATA_TYPE);
    if (bilevel_data_type(type)) kind = kKindBinary;
    else if (colour_data_type(type)) kind = kKindColour;
    else if (grey_data_type(type))
      kind = file.field(RQX_HDR_VLT_ENTRIES) >= 1 && file.field(RQX_HDR_VLT_TYPE) != 0 ? kKindColour : kKindGrey;
  } else if (!readable(c.names[0])) {
    status_with_name("Unable to open file %s", c.names[0]);
    return -1;
  }
  // Files 2 and 3 count only when three files were asked for and they can be read.
  for (int i = 1; i < 3; ++i) {
    bool keep = c.three_files;
    if (keep && c.foreign_header) keep = readable(c.names[i]);
    else if (keep) keep = RasterHandle(c.names[i]).f != nullptr;
    if (!keep) c.names[i].clear();
  }
  int increment = 1, x0 = -1, y0 = -1, x1 = -1, y1 = -1;
  if (c.resolution == ReadImageChoices::AREA) {
    const long a[4] = {dialog_number(c.area[0]), dialog_number(c.area[1]), dialog_number(c.area[2]),
                       dialog_number(c.area[3])};
    // A negative corner means the image's edge; the readers clip the rest to the image.
    auto coordinate = [](long v) { return int(std::clamp(v, -1L, kAreaLimit)); };
    if (!(a[0] == a[2] && a[1] == a[3]))
      x0 = coordinate(a[0]), y0 = coordinate(a[1]), x1 = coordinate(a[2]), y1 = coordinate(a[3]);
  } else if (c.resolution == ReadImageChoices::SUBSAMPLED) {
    increment = 0;
  }
  const bool three = !c.names[1].empty() && !c.names[2].empty();
  int red = -1, green = -1, blue = -1, band = -1, read = 0;
  const uint32_t colour_before = r.display_mode & DM_COLOR;
  if (c.foreign_header) {
    const long skip = dialog_number(c.words_to_skip);
    // Width or height 0 reads nothing. Any other size, or a skip, that makes no image is
    // left to the raw reader to refuse with its message; a side past the largest is held
    // just past it, so that none wraps into a small one.
    auto side = [](const std::string& text) {
      return int(std::clamp(dialog_number(text), -1L, kForeignMaxSide + 1));
    };
    const int w = side(c.width), h = side(c.height);
    if (w == 0 || h == 0) return 1;
    if (three) {
      r.display_mode |= DM_COLOR;
      const long offsets[3] = {skip, skip, skip};
      read = read_raw_files(increment, c.names, offsets, w, h, 1, &red, &green, &blue);
    } else {
      r.display_mode &= ~DM_COLOR;
      read = read_raw_file(increment, c.names[0], skip, w, h, x0, y0, x1, y1, 1, &band);
    }
  } else if (three) {
    r.display_mode |= DM_COLOR;
    read = read_cot_files(increment, c.names, x0, y0, x1, y1, 1, &red, &green, &blue);
  } else if (kind == kKindColour) {
    r.display_mode |= DM_COLOR;
    read = read_rgb_file(increment, c.names[0], x0, y0, x1, y1, 1, &red, &green, &blue);
  } else if (kind == kKindGrey) {
    r.display_mode &= ~DM_COLOR;
    read = read_cot_file(increment, c.names[0], RT_VLT_MODE_NONE, x0, y0, x1, y1, 1, &band);
  } else if (kind == kKindBinary) {
    r.display_mode &= ~DM_COLOR;
    read = read_bin_file(c.names[0], 1, &band);
  } else {
    report_unreadable_image(c.names[0]);
    return -1;
  }
  // The codes go to the window the read showed; a failed read leaves the last image's, and
  // its colour or grey display.
  if (read) set_source_kinds(c, three);
  else r.display_mode = (r.display_mode & ~DM_COLOR) | colour_before;
  return 1;
}
