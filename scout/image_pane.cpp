// Images in memory and their panes: the name search, reading a raster file cut to a size
// (each line read at its full width into a line buffer, so a wider file never writes past
// the kept planes), power-of-two zooming, centring and fitting, drawing a pane through a
// line buffer, and loading the primary view's background image at the view's size.

#include "scout/image_pane.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <new>

#include "forms/layer.h"
#include "forms/rgb.h"
#include "platform/paths.h"
#include "qzprintf/qzprintf.h"
#include "rqx/rqx.h"
#include "scout/messages.h"
#include "scout/readout.h"
#include "scout/update.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"

namespace {

// Maps between window pixels and image pixels for a pane and moves raster data from files to
// memory to the screen. window_to_image turns the pane's rectangle, origin and zoom code into an
// image position, and centring, zooming and drawing go through it, so those three must agree
// before it is called. Readers hold their file in an IpFile, which closes it on each way out.
// load_image gives the caller an image to own, while load_background_image fills one shared
// picture held by the update state and keeps it for as long as its name and the view's size still
// match.
constexpr int kIpWarning = 2;
constexpr int kIpInset = 2;
constexpr int32_t kIpBottomUp = 2;  // orientation bit: lines run bottom to top
// Fitting measures against 0.8 of the image, so a slight overflow is accepted rather than halving
// the scale. An image 1000 wide in a pane 800 wide gives 800 / (0.8 * 1000) = 1 and stays one to
// one.
constexpr double kIpFitShare = 0.8;
// The most pixels an image or background is given; a header asking for more is refused
// as memory the reader cannot have rather than allocated.
constexpr uint64_t kIpMostPixels = uint64_t(1) << 28;
constexpr int kIpLoadingField = 2, kIpLeft = 3, kIpShortPath = 40;

// Closes the file when it goes out of scope, early returns included. f is null when the open
// failed, so users test it first. Copying is barred because two copies would close the same
// handle.
struct IpFile {
  GFILE* f = nullptr;
  explicit IpFile(const char* name) : f(rqx_open_r(name)) {}
  ~IpFile() {
    if (f) rqx_close(f);
  }
  IpFile(const IpFile&) = delete;
  IpFile& operator=(const IpFile&) = delete;
};

// The result starts at 0, so a value the call leaves unwritten reads as 0.
int32_t ip_header(GFILE* f, int id) {
  int32_t v = 0;
  rqx_get_hdr_data(f, id, &v);
  return v;
}

bool ip_exists(const std::string& path) { return plat_path_exists(plat_existing_path(path)); }

// Cuts at both kinds of slash, one after the other: "a/b\c.rgb" becomes "b\c.rgb", then "c.rgb". A
// path that ends in a slash gives an empty name.
std::string ip_base_name(const std::string& path) {
  std::string base = path;
  const size_t slash = base.find_last_of('/');
  if (slash != std::string::npos) base = base.substr(slash + 1);
  const size_t back = base.find_last_of('\\');
  if (back != std::string::npos) base = base.substr(back + 1);
  return base;
}

// Lowers a reduction's origin toward zero to a multiple of the reduction.
void ip_align(image_pane* p) {
  // With the origin on a multiple of k the pane samples the same image columns and lines after
  // every pan. At zoom -4 an origin of 13 becomes 12.
  if (p->zoom >= 0) return;
  const int k = -p->zoom;
  p->origin_x = p->origin_x / k * k;
  p->origin_y = p->origin_y / k * k;
}

// Puts image pixel px, py in the middle of the pane. The span is measured by mapping two corners,
// so the new zoom must already be set; the old origin cancels in the difference. A pane 0 to 99 at
// zoom 2 maps to 0 and 49, so px 100 gives an origin of 100 - 24 = 76.
void ip_centre_on(image_pane* p, int px, int py) {
  int ax = 0, ay = 0, bx = 0, by = 0;
  window_to_image(p, p->x1, p->y1, &ax, &ay);
  window_to_image(p, p->x2, p->y2, &bx, &by);
  p->origin_x = px + (ax - bx) / 2;
  p->origin_y = py + (ay - by) / 2;
  ip_align(p);
}

}  // namespace

image_pane image_pane_for_item(int win, int x1, int y1, int x2, int y2) {
  image_pane p;
  p.win = win;
  p.x1 = x1 + kIpInset;
  p.y1 = y1 + kIpInset;
  p.x2 = x2 - kIpInset;
  p.y2 = y2 - kIpInset;
  return p;
}

void find_image_file(std::string* path) {
  if (path->empty() || ip_exists(*path)) return;
  // The directory part is dropped from here on: "/old/a.rgb" is tried as "a.rgb", then under the
  // images directory.
  const std::string base = ip_base_name(*path);
  if (base.empty()) return;
  if (ip_exists(base)) {
    *path = base;
    return;
  }
  const std::string in_images = plat_suite_root() + IMAGE_DIRECTORY + base;
  if (ip_exists(in_images)) *path = in_images;
}

// Both pointers must be valid, since they are written on success and on failure. The sizes are the
// header's own values, with no range check here.
int image_file_size(const char* name, int* width, int* height) {
  std::string path = name ? name : "";
  find_image_file(&path);
  IpFile file(path.c_str());
  if (!file.f) {
    *width = *height = 0;
    qz_printf(kIpWarning, "Failed to open \"%s\" for read as RGB file.\n", path.c_str());
    return -1;
  }
  *width = ip_header(file.f, RQX_HDR_WIDTH);
  *height = ip_header(file.f, RQX_HDR_HEIGHT);
  return 0;
}

// The caller owns the result and gives it back through free_rgb_image. The image is deleted here
// on each failure after it was made.
rgb_image* load_image(const char* name, int max_width, int max_height) {
  rgb_image* image = new (std::nothrow) rgb_image;
  if (!image) {
    qz_printf(kIpWarning, "Failed to allocate memory for image structure.\n");
    return nullptr;
  }
  std::string path = name ? name : "";
  find_image_file(&path);
  IpFile file(path.c_str());
  if (!file.f) {
    qz_printf(kIpWarning, "load_image : failed to open \"%s\" for read\n", path.c_str());
    delete image;
    return nullptr;
  }
  for (int k = 0; k < 3; ++k)
    image->background[k] = uint8_t(ip_header(file.f, RQX_HDR_APP_VALUE1 + k));
  const int32_t file_width = ip_header(file.f, RQX_HDR_WIDTH);
  const int32_t file_height = ip_header(file.f, RQX_HDR_HEIGHT);
  const bool bottom_up = (ip_header(file.f, RQX_HDR_ORIENTATION) & kIpBottomUp) != 0;
  // The limits cut and do not scale. A cut keeps the left columns and the first h lines in file
  // order.
  const int32_t w = max_width > 0 && max_width < file_width ? max_width : file_width;
  const int32_t h = max_height > 0 && max_height < file_height ? max_height : file_height;
  // The signs are tested before the casts, because a negative size would become a huge unsigned
  // one. The product is taken in 64 bits.
  const uint64_t pixels = w > 0 && h > 0 ? uint64_t(w) * uint64_t(h) : 0;
  std::vector<uint8_t> line;
  try {
    // A refused size throws, so it shares the message and the clean-up of a real allocation
    // failure.
    if (pixels == 0 || pixels > kIpMostPixels || uint64_t(file_width) * 3 > kIpMostPixels)
      throw std::bad_alloc();
    image->name = path;
    image->red.assign(pixels, 0);
    image->green.assign(pixels, 0);
    image->blue.assign(pixels, 0);
    // One line of red, green and blue end to end at the file's width; the copies below take w
    // bytes of each.
    line.assign(size_t(file_width) * 3, 0);
  } catch (const std::bad_alloc&) {
    qz_printf(kIpWarning, "Failed to allocate memory for rgb image buffers.\n");
    delete image;
    return nullptr;
  }
  image->width = w;
  image->height = h;
  uint8_t* r = line.data();
  uint8_t* g = r + file_width;
  uint8_t* b = g + file_width;
  for (int32_t i = 0; i < h; ++i) {
    if (rqx_get_rgb_line(file.f, r, g, b) != 0) break;  // a short file keeps what it had
    // Lines are stored top first. With h 4, the first line of a bottom-up file goes to row 3. Rows
    // not reached stay black.
    const size_t row = size_t(bottom_up ? h - 1 - i : i) * size_t(w);
    std::memcpy(image->red.data() + row, r, size_t(w));
    std::memcpy(image->green.data() + row, g, size_t(w));
    std::memcpy(image->blue.data() + row, b, size_t(w));
  }
  return image;
}

void free_rgb_image(rgb_image* image) { delete image; }

// Window pixels per image pixel: code 4 gives 4.0, code -4 gives 0.25, and 0 or a null pane gives
// 1.0.
double image_zoom_scale(const image_pane* pane) {
  if (!pane || pane->zoom == 0) return 1.0;
  return pane->zoom > 0 ? double(pane->zoom) : 1.0 / double(-pane->zoom);
}

// With x1 12, origin 8 and x 15, zoom -4 gives 3 / 0.25 + 8 = 20 and zoom 2 gives 9.5, cut to 9.
// Truncation goes toward zero, so -0.5 also lands on pixel 0.
void window_to_image(const image_pane* pane, int x, int y, int* image_x, int* image_y) {
  const double s = image_zoom_scale(pane);
  *image_x = int(std::trunc((x - pane->x1) / s + pane->origin_x));
  *image_y = int(std::trunc((y - pane->y1) / s + pane->origin_y));
}

void image_view_center(image_pane* pane, int x, int y) {
  int px = 0, py = 0;
  window_to_image(pane, x, y, &px, &py);
  ip_centre_on(pane, px, py);
}

// A direction of 0 or less zooms out. The pixel under the point is found with the old zoom, before
// the code changes.
void image_view_zoom(image_pane* pane, int x, int y, int direction) {
  if (pane->zoom < -IMAGE_ZOOM_LIMIT || pane->zoom > IMAGE_ZOOM_LIMIT) return;
  int px = 0, py = 0;
  window_to_image(pane, x, y, &px, &py);
  int z = pane->zoom;
  if (direction > 0)
    z = z == 0 ? 2 : z > 0 ? z * 2 : z / 2;
  else
    z = z == 0 ? -2 : z < 0 ? z * 2 : z / 2;
  // Codes 1 and -1 would both mean one to one, so they fold into 0: zooming in from -4 goes -2, 0,
  // 2, 4.
  if (z == 1 || z == -1) z = 0;
  if (z < -IMAGE_ZOOM_LIMIT || z > IMAGE_ZOOM_LIMIT) return;  // stays within the codes
  // The zoom is stored first because ip_centre_on measures the pane with it.
  pane->zoom = z;
  ip_centre_on(pane, px, py);
}

void image_view_fit(const rgb_image* image, image_pane* pane) {
  if (!image || image->width <= 0 || image->height <= 0) return;
  const double sx = (pane->x2 - pane->x1 + 1) / (kIpFitShare * image->width);
  const double sy = (pane->y2 - pane->y1 + 1) / (kIpFitShare * image->height);
  const double s = sx < sy ? sx : sy;
  int z = 0;
  // Takes the largest power of two not above s, so 5 gives 4. Between 1 and 2 the code stays 0.
  if (s >= 2) {
    z = 2;
    while (z * 2 <= s && z * 2 <= IMAGE_ZOOM_LIMIT) z *= 2;
  } else if (s < 1) {
    // Takes the smallest reduction that brings s to 1 or more: 0.3 gives 0.6 at 2 and 1.2 at 4, so
    // the code is -4.
    int k = 2;
    while (s * k < 1 && k < IMAGE_ZOOM_LIMIT) k *= 2;
    z = -k;
  }
  pane->zoom = z;
  const double scale = image_zoom_scale(pane);
  // Half of what the image has beyond the pane, negative when the image is smaller, which leaves a
  // margin on both sides. A pane 0 to 99 and an image 50 wide at scale 1 give -24.
  pane->origin_x = int(std::trunc(((pane->x1 - pane->x2) / scale + image->width) / 2));
  pane->origin_y = int(std::trunc(((pane->y1 - pane->y2) / scale + image->height) / 2));
  ip_align(pane);
}

void image_pane_draw(const rgb_image* image, const image_pane* pane) {
  const viewer_state& s = viewer();
  // The covered range starts out empty, so without an image the whole pane is filled black below.
  int cl = pane->x1, cr = pane->x1 - 1, ct = pane->y1, cb = pane->y1 - 1;  // nothing
  if (image && image->width > 0 && image->height > 0) {
    const double sc = image_zoom_scale(pane);
    const int left = int(std::trunc(pane->x1 - sc * pane->origin_x));
    const int right = int(std::trunc(sc * image->width + left - 1));
    const int top = int(std::trunc(pane->y1 - sc * pane->origin_y));
    const int bottom = int(std::trunc(sc * image->height + top - 1));
    cl = left > pane->x1 ? left : pane->x1;
    cr = right < pane->x2 ? right : pane->x2;
    ct = top > pane->y1 ? top : pane->y1;
    cb = bottom < pane->y2 ? bottom : pane->y2;
    // The three row buffers hold IMAGE_PANE_LINE pixels, so a wider range is cut here and the
    // right-hand fill covers the rest.
    if (cr - cl + 1 > IMAGE_PANE_LINE) cr = cl + IMAGE_PANE_LINE - 1;
    uint8_t r[IMAGE_PANE_LINE], g[IMAGE_PANE_LINE], b[IMAGE_PANE_LINE];
    for (int y = ct; y <= cb; ++y) {
      int ix = 0, iy = 0;
      window_to_image(pane, cl, y, &ix, &iy);
      if (iy < 0 || iy >= image->height) continue;
      const size_t row = size_t(iy) * size_t(image->width);
      for (int x = cl; x <= cr; ++x) {
        window_to_image(pane, x, y, &ix, &iy);
        // Rounding at the edges may step just outside the line, so the column is held within it.
        ix = ix < 0 ? 0 : ix >= image->width ? image->width - 1 : ix;
        r[x - cl] = image->red[row + ix];
        g[x - cl] = image->green[row + ix];
        b[x - cl] = image->blue[row + ix];
      }
      if (cr >= cl) RGB_put_row(pane->win, cl, cr, y, r, g, b);
    }
  }
  // What the image does not cover is black.
  Set_fg_color(pane->win, 0, s.col_black);
  if (cr < cl || cb < ct) {
    Fill_rect(pane->win, pane->x1, pane->y1, pane->x2, pane->y2);
    return;
  }
  // The bands above and below take the full width and the side bands just the covered lines, so no
  // fill touches the picture.
  if (ct > pane->y1) Fill_rect(pane->win, pane->x1, pane->y1, pane->x2, ct - 1);
  if (cb < pane->y2) Fill_rect(pane->win, pane->x1, cb + 1, pane->x2, pane->y2);
  if (cl > pane->x1) Fill_rect(pane->win, pane->x1, ct, cl - 1, cb);
  if (cr < pane->x2) Fill_rect(pane->win, cr + 1, ct, pane->x2, cb);
}

void load_background_image(const char* name) {
  viewer_state& s = viewer();
  viewer_view* p = s.primary_view;
  background_picture& bg = view_update().background_image;
  const std::string wanted = name ? name : "";
  // The directory is remembered with its slash even when there is no view or the background is
  // off.
  const size_t slash = wanted.find_last_of("/\\");
  if (slash != std::string::npos) s.img_dir = wanted.substr(0, slash + 1);
  if (!p) return;
  if (!bg.on) {
    clear_view_window(p);
    return;
  }
  if (wanted.empty()) {
    bg.name.clear();
    bg.planes.clear();
    bg.planes.shrink_to_fit();
    return;
  }
  // A picture made for another view size does not match and is read again. Planes left empty by a
  // failed load do not match either, so the next call retries.
  if (wanted == bg.name && bg.width == p->width && bg.height == p->height && !bg.planes.empty())
    return;
  bg.planes.clear();
  bg.planes.shrink_to_fit();
  bg.name = wanted;
  bg.width = bg.height = 0;
  IpFile file(wanted.c_str());
  if (!file.f || p->width <= 0 || p->height <= 0) return;
  // This must come before the first line is read, since the lines go straight into planes of the
  // view's width.
  rqx_squetch_rgb_line(file.f, p->width, p->height);
  const bool bottom_up = (ip_header(file.f, RQX_HDR_ORIENTATION) & kIpBottomUp) != 0;
  const size_t plane = size_t(p->width) * size_t(p->height);
  try {
    bg.planes.assign(plane * 3, 0);
  } catch (const std::bad_alloc&) {
    qz_printf(kIpWarning, "out of memory\n");
    return;
  }
  bg.width = p->width;
  bg.height = p->height;
  char short_path[kIpShortPath] = "";
  abbreviate_path(short_path, kIpShortPath, wanted.c_str());
  // Starting two seconds back makes the first line show the message at once; after that it changes
  // at most once a second.
  auto shown = std::chrono::steady_clock::now() - std::chrono::seconds(2);
  for (int i = 0; i < p->height; ++i) {
    const auto now = std::chrono::steady_clock::now();
    if (now - shown >= std::chrono::seconds(1)) {
      shown = now;
      char text[128];
      std::snprintf(text, sizeof text, lookup_format("Loading %s - line %d of %d"), short_path, i,
                    p->height);
      Set_msg_field(kIpLoadingField, kIpLeft, text);
    }
    const size_t row = size_t(bottom_up ? p->height - 1 - i : i) * size_t(p->width);
    if (rqx_get_rgb_line(file.f, bg.planes.data() + row, bg.planes.data() + plane + row,
                         bg.planes.data() + 2 * plane + row) != 0)
      break;
  }
  Set_msg_field(kIpLoadingField, kIpLeft, " ");
}

void show_background_image(const char* name) {
  load_background_image(name);
  if (viewer_view* p = viewer().primary_view) update_view(p);
}
