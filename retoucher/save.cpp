// Save by source kind codes, and the save question of a modified picture window.
#include "retoucher/save.h"

#include <cstdio>
#include <string>

#include "forms/layer.h"
#include "platform/win/dialog.h"
#include "retoucher/commands.h"
#include "retoucher/retoucher.h"
#include "retoucher/view.h"
#include "retoucher/windows.h"
#include "retoucher/writers.h"
#include "rqx/rqx.h"

namespace {

bool save_valid_band(int b) { return b >= 0 && b < RT_BANDS && rt().bands[size_t(b)].bytes > 0; }

// The format flag word of a code that names a format of the raster library.
uint32_t format_of_code(int code, uint32_t data_type) {
  switch (code) {
    case SRC_TIFF_LZW: return RT_OUT_TIFF | RT_OUT_COMPRESSED | data_type;
    case SRC_TIFF: return RT_OUT_TIFF | data_type;
    case SRC_TGA_RLE: return RT_OUT_TARGA | RT_OUT_COMPRESSED | data_type;
    case SRC_TGA: return RT_OUT_TARGA | data_type;
    case SRC_PCX_RLE: return RT_OUT_PCX | RT_OUT_COMPRESSED | data_type;
    case SRC_PCX: return RT_OUT_PCX | data_type;
    case SRC_BMP: return RT_OUT_BMP | data_type;
    case SRC_GIF: return RT_OUT_GIF | data_type;
    default: return 0;
  }
}

// The format flag word with which a band of an image read from three files is written back
// to its own file; 0 for a code that names no such file.
uint32_t band_file_format(int code) {
  if (code == SRC_OWN_T29) return RQX_DT_BYTERUNS;
  if (code == SRC_OWN_COT) return RQX_DT_BYTE;
  if (code == SRC_OWN_RLE) return RQX_DT_GREY_RLE;
  if (code >= SRC_TIFF_LZW && code <= SRC_GIF) return format_of_code(code, RQX_DT_BYTE);
  return 0;
}

// True when the band holds less than its whole file: read subsampled, only an area of it
// (also one from its top left corner), or up to a line that could not be read. A file
// that no longer opens has nothing to lose.
bool reduced_band(const RtBand& band) {
  if (band.incomplete || band.increment > 1 || band.file_area[0] != 0 || band.file_area[1] != 0) return true;
  GFILE* file = rqx_open_r(band.file_name.c_str());
  if (!file) return false;
  int32_t width = 0, height = 0;
  const bool sized = rqx_get_hdr_data(file, RQX_HDR_WIDTH, &width) == 0 &&
                     rqx_get_hdr_data(file, RQX_HDR_HEIGHT, &height) == 0;
  rqx_close(file);
  return sized && (band.file_area[2] != width - 1 || band.file_area[3] != height - 1);
}

// Save As takes over where Save cannot write the image back: saved when it left the
// window unmodified.
int open_write_image() {
  Retoucher& r = rt();
  const int window = r.active;
  if (RtCommand* c = find_command("write_image")) run_command(c);
  return window >= 0 && window < RT_WINDOWS && !r.windows[size_t(window)].modified ? 1 : 0;
}

}  // namespace

int save_active_image() {
  Retoucher& r = rt();
  if (r.active < 0 || !is_picture_window(r.windows[size_t(r.active)])) return 0;
  RtWindow& w = r.windows[size_t(r.active)];
  // A band shown alone as grey sits in the red slot: the files take the bands as read.
  int bands[3];
  stored_band_order(r.active, bands);
  if (!save_valid_band(bands[0])) return 0;
  const RtBand& red = r.bands[size_t(bands[0])];
  const int R = w.source_kind[0], G = w.source_kind[1], B = w.source_kind[2];
  // A subsampled, partial or broken-off read holds reduced bands: writing them over the
  // file would lose the rest of it.
  if (R == SRC_NONE || red.file_name.empty() || (red.format & FMT_TILED) || reduced_band(red))
    return open_write_image();
  r.out_tile_code = -1;
  int ok = 0;
  if (G != 0 || B != 0) {
    // Each band's file and format are settled before the first write: a band that cannot
    // be written back (one that Save As gave a 24-bit file, say) leaves all three files as
    // they were.
    uint32_t formats[3] = {};
    for (int s = 0; s < 3; ++s) {
      if (!save_valid_band(bands[s])) return open_write_image();
      const RtBand& b = r.bands[size_t(bands[s])];
      formats[s] = band_file_format(w.source_kind[s]);
      if (!formats[s] || b.file_name.empty() || (s > 0 && reduced_band(b))) return open_write_image();
    }
    ok = 1;
    for (int s = 0; s < 3 && ok; ++s)
      ok = write_cot_file(bands[s], r.bands[size_t(bands[s])].file_name, formats[s], -1, -1, -1, -1);
  } else if (R == SRC_BIN) {
    ok = write_bin_file(bands[0], red.file_name, RQX_DT_BILEVEL, -1, -1, -1, -1);
  } else if (R == SRC_OWN_RGB) {
    int bx = -1, by = -1;
    ask_background_point(&bx, &by);
    ok = write_rgb_file(bands[0], bands[1], bands[2], red.file_name, -1, -1, -1, -1, bx, by);
  } else if (R >= SRC_TIFF_LZW && R <= SRC_BMP) {
    ok = write_rgb_file_as(bands[0], bands[1], bands[2], red.file_name,
                           format_of_code(R, RQX_DT_RGB_BYTERUNS), -1, -1, -1, -1);
  } else {
    return open_write_image();
  }
  Set_normal_cursor_all();
  // The image counts as saved only when every file was written whole.
  if (ok) w.modified = 0;
  return ok ? 1 : 0;
}

void cmd_save_image() { save_active_image(); }

void ask_background_point(int* bx, int* by) {
  Retoucher& r = rt();
  show_field(MSG_STATUS, "Reset to select black background color");
  Set_normal_cursor_all();
  *bx = *by = -1;
  for (;;) {
    const int kind = wait_for_input("Write RGB image file", "Point to background", 0);
    if (kind == IN_DATA) {
      window_to_image_pixel(r.last_x, r.last_y, bx, by);
      break;
    }
    if (kind == IN_RESET || kind == IN_QUIT) break;
  }
  clear_field(MSG_STATUS);
}

int confirm_save_changes(int window) {
  Retoucher& r = rt();
  if (window < 0 || window >= RT_WINDOWS) return -1;
  const RtWindow& w = r.windows[size_t(window)];
  constexpr uint16_t kNotAnImage = WIN_HISTOGRAM | WIN_SPLOTS | WIN_OVERVIEW | WIN_CUT_BUFFER | WIN_BACKDROP;
  if (!(w.flags & WIN_PICTURE) || (w.flags & kNotAnImage) || !w.modified) return -1;
  std::string text;
  int bands[3];
  stored_band_order(window, bands);
  const int red = bands[0];
  if (save_valid_band(red) && !r.bands[size_t(red)].file_name.empty())
    text = "Save changes to " + r.bands[size_t(red)].file_name + "?";
  else
    text = "Save changes to image " + w.name;
  const int answer = MessageBox(Inq_screen_window(), text.c_str(), "WARNING", MB_YESNOCANCEL);
  if (answer == IDNO) return -1;
  if (answer != IDYES) return 0;
  const int keep = r.active;
  r.active = window;
  const int saved = save_active_image();
  r.active = keep;
  // A save that did not write leaves the image unsaved: the caller stops.
  return saved ? 1 : 0;
}
