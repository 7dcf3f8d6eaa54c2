// Raster textures: pattern images read once through the raster file library into three
// colour planes, shared by path among all materials, and looked up with wrap-around.
// Loading happens on the reading thread before rendering; the rendering threads only
// look texels up.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mater/mater.h"
#include "pen/pen.h"
#include "pen/sample_rows.h"
#include "qzprintf/qzprintf.h"
#include "rqx/rqx.h"
#include "util/qzvals.h"
#include "util/util.h"

namespace {

// A pattern image is held whole in memory; images beyond these sizes (a corrupt header
// or a request no material needs) are refused rather than allocated.
constexpr int32_t kMaxSide = 65535;
constexpr int64_t kMaxTexels = int64_t(1) << 26;
// Longest path made from the raster search path that is tried.
constexpr size_t kMaxCandidate = 259;
// Bytes per pixel of the widest sample any data type delivers into a plane (16-byte
// samples); a line is read into scratch room that large so that no format writes past it.
constexpr size_t kWidestSample = 16;

RASTER_TEXTURE* loaded = nullptr;  // newest first

GFILE* open_raster_candidate(const std::string& path) {
  if (path.size() > kMaxCandidate) return nullptr;
  return RQX_OPEN_R(path.c_str());
}

// The path, else its base name, else "D/" and the base name (the path when it has none)
// for each directory D of the raster search path.
GFILE* open_along_search_path(const char* path) {
  if (GFILE* f = RQX_OPEN_R(path)) return f;
  const char* base = get_basename(path);
  if (base && *base)
    if (GFILE* f = RQX_OPEN_R(base)) return f;
  if (!opt_ras_search_path) return nullptr;
  const std::string tail = (base && *base) ? base : path;
  const char* p = opt_ras_search_path;
  while (true) {
    const char* end = std::strchr(p, ';');
    std::string dir(p, end ? static_cast<size_t>(end - p) : std::strlen(p));
    if (!dir.empty())
      if (GFILE* f = open_raster_candidate(dir + "/" + tail)) return f;
    if (!end) return nullptr;
    p = end + 1;
  }
}

bool size_fits(int32_t width, int32_t height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
         int64_t(width) * height <= kMaxTexels;
}

int32_t header_item(GFILE* f, int32_t id, int32_t otherwise) {
  int32_t value = 0;
  return rqx_get_hdr_data(f, id, &value) == 0 ? value : otherwise;
}

void free_texture(RASTER_TEXTURE* r) {
  std::free(r->red);
  std::free(r->green);
  std::free(r->blue);
  std::free(r->name);
  std::free(r);
}

// One line into the red, green and blue scratch lines (width texels each); a grey line
// gives all three the same levels.
bool read_texture_line(GFILE* f, SampleRows rows, int32_t width, std::vector<uint8_t>* red,
                       std::vector<uint8_t>* green, std::vector<uint8_t>* blue) {
  if (rows == SampleRows::Planes)
    return rqx_get_rgb_line(f, red->data(), green->data(), blue->data()) == 0;
  if (rqx_get_line(f, red->data()) != 0) return false;
  // In place: level x is written once samples 0 to x, at bytes 0 to 2x + 1, were read.
  if (rows == SampleRows::GreyWords)
    for (int32_t x = 0; x < width; ++x) (*red)[size_t(x)] = grey_of_word(red->data(), size_t(x));
  std::memcpy(green->data(), red->data(), size_t(width));
  std::memcpy(blue->data(), red->data(), size_t(width));
  return true;
}

// Reads the whole image into a new texture; null (nothing kept) when the image cannot be
// read whole. The file is closed either way.
RASTER_TEXTURE* read_texture(GFILE* f, const char* path, int want_width, int want_height) {
  const int32_t file_width = header_item(f, RQX_HDR_WIDTH, 0);
  const int32_t file_height = header_item(f, RQX_HDR_HEIGHT, 0);
  if (!size_fits(file_width, file_height)) return nullptr;
  const SampleRows rows = sample_rows(header_item(f, RQX_HDR_DATA_TYPE, 0));
  if (rows == SampleRows::Refused) return nullptr;
  int32_t width = file_width, height = file_height;
  // Lines read as their one band are scaled as one band.
  if (want_width > 0 && want_height > 0) {
    if (!size_fits(want_width, want_height)) return nullptr;
    const int scaled = rows == SampleRows::Planes ? rqx_squetch_rgb_line(f, want_width, want_height)
                                                  : rqx_squetch_line(f, want_width, want_height);
    if (scaled == 0) {
      width = want_width;
      height = want_height;
    }
  }

  const size_t plane = size_t(width) * size_t(height);
  auto* r = static_cast<RASTER_TEXTURE*>(check_malloc("raster struct", sizeof(RASTER_TEXTURE)));
  *r = RASTER_TEXTURE{};
  r->width = width;
  r->height = height;
  r->fwidth = static_cast<real>(width);
  r->fheight = static_cast<real>(height);
  r->red = static_cast<uint8_t*>(check_malloc("raster red buffer", plane));
  r->green = static_cast<uint8_t*>(check_malloc("raster green buffer", plane));
  r->blue = static_cast<uint8_t*>(check_malloc("raster blue buffer", plane));
  r->name = static_cast<char*>(check_malloc("raster name", std::strlen(path) + 1));
  std::strcpy(r->name, path);

  const size_t room = size_t(width > file_width ? width : file_width) * kWidestSample;
  std::vector<uint8_t> line_r(room), line_g(room), line_b(room);
  for (int32_t y = 0; y < height; ++y) {
    if (!read_texture_line(f, rows, width, &line_r, &line_g, &line_b)) {
      free_texture(r);
      return nullptr;
    }
    const size_t at = size_t(y) * size_t(width);
    std::memcpy(r->red + at, line_r.data(), size_t(width));
    std::memcpy(r->green + at, line_g.data(), size_t(width));
    std::memcpy(r->blue + at, line_b.data(), size_t(width));
  }

  // The maker's own format keeps the transparent colour in the application values; any
  // other image takes the colour of its first texel.
  if (header_item(f, RQX_HDR_STANDARD, -1) == RQX_STD_CALV) {
    r->key = ((header_item(f, RQX_HDR_APP_VALUE1, 0) & 0xFF) << 16) |
             ((header_item(f, RQX_HDR_APP_VALUE2, 0) & 0xFF) << 8) |
             (header_item(f, RQX_HDR_APP_VALUE3, 0) & 0xFF);
  } else {
    r->key = (int32_t(r->red[0]) << 16) | (int32_t(r->green[0]) << 8) | r->blue[0];
  }
  r->uses = 0;
  return r;
}

RASTER_TEXTURE* load(const char* path, int width, int height) {
  GFILE* f = path && *path ? open_along_search_path(path) : nullptr;
  RASTER_TEXTURE* r = nullptr;
  if (f) {
    r = read_texture(f, path, width, height);
    rqx_close(f);
  }
  if (!r) qz_printf(2, "Error opening Raster file %s\n- continuing\n", path ? path : "");
  return r;
}

// Index of the texel at coordinate c of an axis of n texels: the integer part of n c,
// wrapped into 0 .. n-1.
int wrap(real n, int count, real c) {
  const real scaled = n * c;
  // Out of int's range (or not a number) the integer part has no meaning; such a
  // coordinate takes the first texel rather than an undefined conversion.
  if (!(scaled > real(-2147483647.0) && scaled < real(2147483647.0))) return 0;
  int i = static_cast<int>(scaled) % count;
  return i < 0 ? i + count : i;
}

}  // namespace

RASTER_TEXTURE* get_raster_file(const char* path, int width, int height) {
  for (RASTER_TEXTURE* r = loaded; r; r = r->next)
    if (path && std::strcmp(r->name, path) == 0) {
      ++r->uses;
      return r;
    }
  qz_printf(0, "reading raster file %s ...\n", path ? path : "");
  RASTER_TEXTURE* r = load(path, width, height);
  if (!r) return nullptr;
  r->next = loaded;
  loaded = r;
  ++r->uses;
  return r;
}

int raster_lookup2(RASTER_TEXTURE* r, real s, real t, int32_t* texel) {
  const size_t at = size_t(wrap(r->fheight, r->height, t)) * size_t(r->width) +
                    size_t(wrap(r->fwidth, r->width, s));
  *texel = (int32_t(r->red[at]) << 16) | (int32_t(r->green[at]) << 8) | r->blue[at];
  return *texel == r->key;
}

void raster_close(RASTER_TEXTURE* texture) {
  if (!texture || --texture->uses > 0) return;
  for (RASTER_TEXTURE** link = &loaded; *link; link = &(*link)->next)
    if (*link == texture) {
      *link = texture->next;
      break;
    }
  free_texture(texture);
}

void raster_textures_reset() {
  while (RASTER_TEXTURE* r = loaded) {
    loaded = r->next;
    free_texture(r);
  }
}
