// Bump maps: the table of open height images (shared by name, counted), their loading
// through the raster file library into a byte array with a wrapped border, and the
// per-sample normal perturbation. Images of 8- and 16-bit samples are read as grey levels
// whatever their bands, and every size they give is checked before anything is allocated.
#include "pen/bumpmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "mater/mater.h"
#include "pen/sample_rows.h"
#include "rqx/rqx.h"
#include "util/qzvals.h"
#include "util/util.h"
#include "util/vec3.h"

thread_local int bm_error = BM_OK;
const char* const bm_errlist[6] = {"success",
                                   "Couldnt allocate needed memory.",
                                   "Couldnt open file : ",
                                   "Invalid bump map ID.",
                                   "Can not find normal of zero surface vector.",
                                   "Can not find normal of coincident surface vectors."};
int bm_debug = 0;
int _bm_debug = 0;

namespace {

// Slots of the ids handed out; an id's slot is null after it was closed. Written only
// while pen tables are loaded, before rendering threads start. The images still open
// when the program ends are freed with the table.
struct BumpTable : std::vector<BUMP_MAP*> {
  ~BumpTable() {
    for (size_t id = 0; id < size(); ++id) Bump_map_close((int)id);
  }
};
BumpTable bump_table;

// Candidate paths longer than this are not tried.
constexpr size_t kMaxPath = 259;
// The largest height array held (bytes); a larger image is refused as memory it cannot
// have rather than allocated on the word of its header.
constexpr int64_t kMaxHeights = int64_t(1) << 28;
// Colour-table entries read at most (the entries' index is 16 bits wide).
constexpr int32_t kMaxVltEntries = 65536;

// Sets the thread's code, says it when the switch is on, and returns it.
int report(int debug, const char* operation, int code, const char* detail = nullptr) {
  bm_error = code;
  if (debug) {
    if (detail)
      std::fprintf(stderr, "%s : %s %s\n", operation, bm_errlist[code], detail);
    else
      std::fprintf(stderr, "%s : %s\n", operation, bm_errlist[code]);
  }
  return code;
}

GFILE* open_candidate(const std::string& path) {
  if (path.empty() || path.size() > kMaxPath) return nullptr;
  return RQX_OPEN_R(path.c_str());
}

// The name, its base name, then each directory of the search list with the base name;
// the path that opened comes back in *opened.
GFILE* open_image(const char* name, std::string* opened) {
  const char* base = get_basename(name);
  const std::string leaf = base && *base ? base : name;
  std::vector<std::string> candidates = {name};
  if (leaf != name) candidates.push_back(leaf);
  if (const char* list = opt_bump_search_path) {
    const std::string dirs = list;
    for (size_t start = 0; start <= dirs.size();) {
      size_t end = dirs.find(';', start);
      if (end == std::string::npos) end = dirs.size();
      if (end > start) candidates.push_back(dirs.substr(start, end - start) + "/" + leaf);
      start = end + 1;
    }
  }
  for (const std::string& path : candidates)
    if (GFILE* image = open_candidate(path)) {
      *opened = path;
      return image;
    }
  return nullptr;
}

int header_int(GFILE* image, int id, int32_t* value) {
  *value = 0;
  return rqx_get_hdr_data(image, id, value);
}

// How the rows of an image become grey levels: a one-byte-a-pixel image's bytes through
// its grey table; other types as sample_rows reads them (colour planes as the mean of
// red, green and blue).
enum class RowKind { Bytes, Words, Colour, Refused };

RowKind row_kind(int32_t type) {
  if (type == RQX_DT_BYTE) return RowKind::Bytes;
  switch (sample_rows(type)) {
    case SampleRows::GreyBytes: return RowKind::Bytes;
    case SampleRows::GreyWords: return RowKind::Words;
    case SampleRows::Refused: return RowKind::Refused;
    case SampleRows::Planes: break;
  }
  return RowKind::Colour;
}

// One image row as grey levels into row (width bytes); scratch holds a line as the
// library delivers it (width x 3 bytes).
bool read_grey_row(GFILE* image, RowKind kind, const std::vector<uint8_t>& grey, uint8_t* row,
                   std::vector<uint8_t>* scratch, int width) {
  if (kind == RowKind::Bytes) {
    if (rqx_get_line(image, row) != 0) return false;
    if (!grey.empty())
      for (int c = 0; c < width; ++c) row[c] = grey[row[c]];
    return true;
  }
  if (kind == RowKind::Words) {
    if (rqx_get_line(image, scratch->data()) != 0) return false;
    for (int c = 0; c < width; ++c) row[c] = grey_of_word(scratch->data(), (size_t)c);
    return true;
  }
  uint8_t* red = scratch->data();
  uint8_t* green = red + width;
  uint8_t* blue = green + width;
  if (rqx_get_rgb_line(image, red, green, blue) != 0) return false;
  for (int c = 0; c < width; ++c) row[c] = (uint8_t)(((int)red[c] + green[c] + blue[c]) / 3);
  return true;
}

// The record of a valid id, or null.
BUMP_MAP* record_of(int id) {
  if (id < 0 || (size_t)id >= bump_table.size()) return nullptr;
  return bump_table[(size_t)id];
}

}  // namespace

int load_image_vlt(GFILE* image, std::vector<uint8_t>* grey) {
  grey->clear();
  int32_t entries = 0;
  if (header_int(image, RQX_HDR_VLT_ENTRIES, &entries) != 0 || entries <= 0) return BM_OK;
  if (entries > kMaxVltEntries) return report(_bm_debug, "load_image_vlt", BM_NO_MEMORY);
  std::vector<GVLT> table;
  try {
    // Some formats fill a whole 256-entry table whatever the header announces (a 4-bit
    // palette TIFF announces 16): the table is never smaller.
    table.resize((size_t)std::max<int32_t>(entries, 256));
    grey->assign(256, 0);
  } catch (const std::bad_alloc&) {
    return report(_bm_debug, "load_image_vlt", BM_NO_MEMORY);
  }
  if (rqx_get_vlt(image, table.data()) != 0) {
    grey->clear();  // no usable table: the bytes are heights as they stand
    return BM_OK;
  }
  for (int32_t i = 0; i < entries && i < 256; ++i) {
    const GVLT& e = table[(size_t)i];
    (*grey)[(size_t)i] = (uint8_t)(((int32_t)e.red + e.green + e.blue) / 768);
  }
  return BM_OK;
}

int load_bump_map(GFILE* image, BUMP_MAP* map) {
  int32_t width = 0, height = 0, type = 0;
  if (header_int(image, RQX_HDR_WIDTH, &width) != 0 ||
      header_int(image, RQX_HDR_HEIGHT, &height) != 0 || width <= 0 || height <= 0)
    return report(_bm_debug, "load_bump_map", BM_CANNOT_OPEN, map->name.c_str());
  const int64_t stride = (int64_t)width + 3;
  if (stride * ((int64_t)height + 3) > kMaxHeights)
    return report(_bm_debug, "load_bump_map", BM_NO_MEMORY, map->name.c_str());
  if (header_int(image, RQX_HDR_DATA_TYPE, &type) != 0) type = 0;
  const RowKind kind = row_kind(type);
  if (kind == RowKind::Refused)
    return report(_bm_debug, "load_bump_map", BM_CANNOT_OPEN, map->name.c_str());

  std::vector<uint8_t> grey, scratch;
  if (kind == RowKind::Bytes) {
    if (int code = load_image_vlt(image, &grey)) return code;
  }
  try {
    map->heights.assign((size_t)(stride * (height + 3)), 0);
    if (kind != RowKind::Bytes) scratch.resize((size_t)width * 3);
  } catch (const std::bad_alloc&) {
    return report(_bm_debug, "load_bump_map", BM_NO_MEMORY, map->name.c_str());
  }
  map->width = width;
  map->height = height;

  uint8_t* h = map->heights.data();
  for (int32_t r = 0; r < height; ++r) {
    uint8_t* row = h + (r + 1) * stride;
    if (!read_grey_row(image, kind, grey, row + 1, &scratch, width))
      return report(_bm_debug, "load_bump_map", BM_CANNOT_OPEN, map->name.c_str());
    // Columns one left and two right of the image repeat the far side, so a look-up
    // never tests a bound (in order: on a one-pixel image every column is that pixel).
    row[0] = row[width];
    row[width + 1] = row[1];
    row[width + 2] = row[2];
  }
  std::memcpy(h, h + height * stride, (size_t)stride);
  std::memcpy(h + (height + 1) * stride, h + stride, (size_t)stride);
  std::memcpy(h + (height + 2) * stride, h + 2 * stride, (size_t)stride);
  return BM_OK;
}

int Bump_map_open(const char* name, int* id) {
  if (!name || !*name) return report(bm_debug, "Bump_map_open", BM_CANNOT_OPEN, "");
  BUMP_MAP* map = nullptr;
  for (BUMP_MAP* m : bump_table)
    if (m && m->name == name) {
      map = m;
      break;
    }
  if (!map) {
    std::string opened;
    GFILE* image = open_image(name, &opened);
    if (!image) return report(bm_debug, "Bump_map_open", BM_CANNOT_OPEN, name);
    map = new (std::nothrow) BUMP_MAP;
    if (!map) {
      rqx_close(image);
      return report(bm_debug, "Bump_map_open", BM_NO_MEMORY);
    }
    map->name = opened;
    const int code = load_bump_map(image, map);
    rqx_close(image);
    if (code != BM_OK) {
      delete map;
      return report(bm_debug, "Bump_map_open", code, name);
    }
  }
  bump_table.push_back(map);
  ++map->uses;
  *id = (int)bump_table.size() - 1;
  return report(bm_debug, "Bump_map_open", BM_OK);
}

int Bump_map_reference(int id, real s, real t, real amplitude, const real Ts[3], const real Tt[3],
                       real normal[3]) {
  const BUMP_MAP* map = record_of(id);
  if (!map) return report(bm_debug, "Bump_map_reference", BM_BAD_ID);

  // The frame of the surface: without it the bumped normal would not be a number.
  real A[3], B[3], N[3];
  vec3::copy(A, Ts);
  vec3::copy(B, Tt);
  const real ls = vec3::normalize(A), lt = vec3::normalize(B);
  if (!(ls > 0 && std::isfinite(ls)) || !(lt > 0 && std::isfinite(lt)))
    return report(bm_debug, "Bump_map_reference", BM_ZERO_VECTOR);
  vec3::cross(A, B, N);
  const real ln = vec3::normalize(N);
  if (!(ln > 0 && std::isfinite(ln)))
    return report(bm_debug, "Bump_map_reference", BM_COINCIDENT);

  // The fraction of the tile; a coordinate that is not a number, or whose fraction rounds
  // up to 1, reads the tile's first pixel rather than outside the array.
  auto fraction = [](real x) {
    real f = x - std::trunc(x);
    if (f < 0) f += 1;
    return f >= 0 && f < 1 ? f : real(0);
  };
  const real Y = map->height * fraction(t), X = map->width * fraction(s);
  int r = (int)Y, c = (int)X;
  real fy = Y - r, fx = X - c;
  if (r >= map->height) r = 0, fy = 0;
  if (c >= map->width) c = 0, fx = 0;
  const size_t stride = (size_t)map->width + 3;
  // h(i, j): image row r + i, column c + j, through the wrapped border.
  const uint8_t* at = map->heights.data() + (size_t)(r + 1) * stride + (size_t)(c + 1);
  auto h = [at, stride](int i, int j) -> real {
    return at[(ptrdiff_t)i * (ptrdiff_t)stride + j];
  };

  real dv[2], dh[2];
  for (int k = 0; k < 2; ++k) {
    dv[k] = (h(-1, k) - h(1, k)) * (1 - fy) + (h(0, k) - h(2, k)) * fy;
    dh[k] = (h(k, -1) - h(k, 1)) * (1 - fx) + (h(k, 0) - h(k, 2)) * fx;
  }
  const real dt = (dv[0] * (1 - fx) + dv[1] * fx) * amplitude;
  const real ds = (dh[0] * (1 - fy) + dh[1] * fy) * amplitude;
  for (int k = 0; k < 3; ++k) normal[k] = N[k] - dt * B[k] - ds * A[k];
  vec3::normalize(normal);
  return report(bm_debug, "Bump_map_reference", BM_OK);
}

int Bump_map_close(int id) {
  BUMP_MAP* map = record_of(id);
  if (!map) return report(bm_debug, "Bump_map_close", BM_BAD_ID);
  bump_table[(size_t)id] = nullptr;
  if (--map->uses <= 0) delete map;
  return report(bm_debug, "Bump_map_close", BM_OK);
}

void bump_map_reset() {
  for (size_t id = 0; id < bump_table.size(); ++id) Bump_map_close((int)id);
  bump_table.clear();
}
