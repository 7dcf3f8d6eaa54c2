// The main form's logo: built from <root>/orvant/qzxlogo.ras through the raster library,
// resampled to the screen's logo size and packed into the display's pixels, kept in the
// cache qzxlogo.dat of the settings directory (the user's own directory under the temporary
// directory when that cannot be written), and drawn centred on the main form's gadget 28. The drawn area is saved, so
// that later refreshes restore it.
#include <cstdio>
#include <string>
#include <vector>

#include "forms/layer.h"
#include "forms/rgb.h"
#include "platform/paths.h"
#include "qzx/logo.h"
#include "qzx/qzx.h"
#include "qzx/start.h"
#include "rqx/rqx.h"

namespace {

constexpr int kLogoGadget = 28;
constexpr int kLogoRgbPlanes = 3;
constexpr int kLogoBuildRounds = 2;  // a cache built just now that still does not fit is left

std::string logo_source_path() { return qzx().root + "/orvant/" + LOGO_SOURCE_NAME; }

// The temporary directory is shared: only a directory of the user's own holds the cache, so
// that no one else's file (or link) stands in for it. "" when there is no such directory.
std::string logo_cache_path(bool in_settings) {
  const std::string dir = in_settings ? plat_settings_dir(true) : plat_user_temp_dir(QZX_TEMP_DIR_NAME);
  return dir.empty() ? std::string() : dir + "/" + LOGO_CACHE_NAME;
}

// Whether a native path names a regular file: a pipe in place of the source or the cache
// would leave its reader waiting for a writer.
bool is_regular_file(const std::string& path) {
  PlatPathKind kind = PlatPathKind::other;
  return plat_path_kind(path, &kind) == 0 && kind == PlatPathKind::regular;
}

// The cache built anew from the source; whether one was written.
bool build_logo_cache(LogoSize size, int depth) {
  // Only a file is removed: a pipe or a device in its place stays, and the cache goes to
  // the temporary directory.
  const std::string old_cache = plat_existing_path(logo_cache_path(true));
  if (is_regular_file(old_cache)) std::remove(old_cache.c_str());
  LogoImage image;
  image.depth = depth;
  image.size = size;
  const size_t bytes = size_t(logo_bytes_per_pixel(depth));
  std::vector<uint8_t> red(size_t(size.width)), green(size_t(size.width)), blue(size_t(size.width));
  image.pixels.assign(size_t(size.width) * size_t(size.height) * bytes, 0);
  const std::string source = logo_source_path();
  GFILE* g = rqx_open_r(plat_existing_path(source).c_str());
  if (!g) {
    notice_box("Unable to open raster \"" + source + "\".", "Warning");
    return false;
  }
  rqx_squetchline(g, size.width, size.height, kLogoRgbPlanes);
  for (int y = 0; y < size.height; ++y) {
    if (rqx_get_rgb_line(g, red.data(), green.data(), blue.data()) != 0) continue;  // 0: read
    RGB_convert_row(image.pixels.data() + size_t(y) * size_t(size.width) * bytes, 0, size.width - 1, y, red.data(),
                    green.data(), blue.data());
  }
  rqx_close(g);
  for (bool in_settings : {true, false})
    if (write_logo_cache(logo_cache_path(in_settings), image)) return true;
  notice_box("Unable to open \"" + logo_cache_path(true) + "\" to write logo.", "Warning");
  return false;
}

// The cache for this screen, built when it is missing or made for another screen.
bool load_logo(LogoSize size, int depth, LogoImage* image) {
  for (int round = 0; round < kLogoBuildRounds; ++round) {
    for (bool in_settings : {true, false})
      if (read_logo_cache(logo_cache_path(in_settings), depth, size, image)) return true;
    if (!build_logo_cache(size, depth) || qzx().active != QZX_NONE) return false;
  }
  return false;
}

}  // namespace

void draw_logo() {
  Qzx& q = qzx();
  if (q.active != QZX_NONE || q.main_window < 0) return;
  if (q.logo_area) {
    Restore_win_area(q.main_window, q.logo_left, q.logo_top, q.logo_area);
    return;
  }
  if (!is_regular_file(plat_existing_path(logo_source_path()))) return;
  const LogoSize size = logo_size_for_screen(q.screen_width);
  LogoImage image;
  if (!load_logo(size, q.depth, &image)) return;
  int gx = 0, gy = 0, gw = 0, gh = 0;
  if (FIg_get_location(q.main, kLogoGadget, &gx, &gy) != 0 || FIg_get_size(q.main, kLogoGadget, &gw, &gh) != 0) return;
  q.logo_left = gx + gw / 2 - size.width / 2;
  q.logo_top = gy + gh / 2 - size.height / 2;
  const int right = q.logo_left + size.width - 1, bottom = q.logo_top + size.height - 1;
  int mode = kColourTable;
  const bool true_colour = logo_bytes_per_pixel(q.depth) > 1;
  if (true_colour) {
    Inq_win_color_mode(q.main_window, &mode);
    Set_win_color_mode(q.main_window, kTrueColour);
  }
  Put_pixel_block(q.main_window, q.logo_left, q.logo_top, right, bottom, 0, image.pixels.data());
  if (true_colour) Set_win_color_mode(q.main_window, mode);
  Save_win_area(q.main_window, q.logo_left, q.logo_top, right, bottom, &q.logo_area);
}

void free_logo() {
  Qzx& q = qzx();
  if (q.logo_area) Free_win_area(q.logo_area);
  q.logo_area = nullptr;
}
