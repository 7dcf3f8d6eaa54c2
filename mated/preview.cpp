// The material preview's shading: the sphere's geometry and the images resampled onto it
// once, then per material the pattern texels, bump lighting, refraction and edge tables
// and the shading tables, and the sphere shaded over a background tile in integer
// arithmetic. Images are read through the raster file library, row by row, forward only.

#include "mated/preview.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "mated/editor_files.h"
#include "rqx/rqx.h"

namespace {

// 255 divided by pi / 2: arcsines as bytes.
constexpr double kPreviewArcScale = 162.33804195373324;
// The vector's length is about 255 (147 * sqrt 3 = 254.6), so its product with a normal of length
// 1 is already a byte intensity. Negative x and y put the light at the upper left.
constexpr int kPreviewLight[3] = {-147, -147, 147};
constexpr int kPreviewCentre = 127;  // the tile pixel behind the sphere's centre
// Refraction offsets beyond this are no offsets.
constexpr double kPreviewMaxBend = 10000.0;
// Offsets are floored with this tolerance: refract 1.0 gives 256 exactly, not 255.
constexpr double kPreviewFloorTolerance = 1e-9;
// Fixed-point normalisation: the largest component becomes 2^14 and the result about 128.
constexpr int kPreviewNormShift = 14;
// Indexes run from 0 to 512: preview_normalise's squared length lies between 2^28 and 3 * 2^28,
// which in units of 2^20 is 256 to 768, less 256.
constexpr int kPreviewNormTable = 513;
constexpr int kPreviewBumpScale = 131072;  // heights times the bump scale in 1/2^17
// Images larger than this on a side are not read.
constexpr int32_t kPreviewMaxImageSide = 1 << 15;
// Material values in fixed point are kept within these bounds (not a number as 0), so that
// the shading's 64-bit sums never overflow: any sane material lies far inside them, and one
// beyond gives the same dark or saturated pixels as at the bound.
constexpr int64_t kPreviewMaxValue = int64_t(1) << 24;
// A height difference is at most 255, so after the shift by 8 a slope stays below 2^40, and
// preview_normalise can shift it left by 14 more bits within 64.
constexpr int64_t kPreviewMaxBump = int64_t(1) << 40;
// Bytes per pixel of the widest sample a data type delivers into a plane (16-byte samples):
// lines are read into room that large, so that no format writes past it, and the first
// width bytes of each plane are the row, as the renderers' pattern textures take them.
constexpr size_t kPreviewWidestSample = 16;

// Closes the image on each way out of a loader, an exception included; unique_ptr does not call it
// for a null handle.
struct Preview_file_closer {
  void operator()(GFILE* f) const { rqx_close(f); }
};
using Preview_file = std::unique_ptr<GFILE, Preview_file_closer>;

// Floors, so -0.5 gives -1, and clamps while still a double, because converting an out-of-range
// double to an integer is undefined. NaN is caught first since std::clamp would let it through.
int64_t preview_fixed(double v, int64_t bound) {
  if (std::isnan(v)) return 0;
  return int64_t(std::clamp(std::floor(v), -double(bound), double(bound)));
}

// A value that cannot be read counts as 0; for a width or height that makes preview_open refuse
// the image.
int32_t preview_header(GFILE* f, int id) {
  int32_t v = 0;
  if (rqx_get_hdr_data(f, id, &v) != 0) return 0;
  return v;
}

// An image under its path, else under its base name.
Preview_file preview_open(const std::string& path) {
  if (path.empty()) return nullptr;
  GFILE* f = editor_is_regular_file(path) ? rqx_open_r(path.c_str()) : nullptr;
  if (!f) {
    const size_t slash = path.find_last_of("/\\");
    // A name without a separator has already been tried as it stands, so its base is left empty
    // and it is not opened a second time.
    const std::string base = slash == std::string::npos ? "" : path.substr(slash + 1);
    if (!base.empty() && editor_is_regular_file(base)) f = rqx_open_r(base.c_str());
  }
  if (f) {
    const int32_t w = preview_header(f, RQX_HDR_WIDTH), h = preview_header(f, RQX_HDR_HEIGHT);
    // The upper bound also keeps the resampling products in int: 255 * 32767 is about 8.4 million.
    // The lower one guarantees that width - 1 and height - 1 are not negative.
    if (w <= 0 || h <= 0 || w > kPreviewMaxImageSide || h > kPreviewMaxImageSide) {
      rqx_close(f);
      f = nullptr;
    }
  }
  return Preview_file(f);
}

// For these types row() copies the first plane over the other two, and the background keeps a
// single plane.
bool preview_grey_type(int32_t type) {
  return type == RQX_DT_BYTE || type == RQX_DT_GREY_RLE || type == RQX_DT_BYTERUNS;
}

// Reads an image forward row by row: row(k) gives its three planes of row k (k never
// smaller than the one asked before).
class Preview_rows {
 public:
  // Borrows the handle: the caller's Preview_file must outlive this object, and nothing else may
  // read lines from it meanwhile.
  explicit Preview_rows(GFILE* f)
      : f_(f),
        width(preview_header(f, RQX_HDR_WIDTH)),
        height(preview_header(f, RQX_HDR_HEIGHT)),
        grey(preview_grey_type(preview_header(f, RQX_HDR_DATA_TYPE))) {
    for (auto& p : planes) p.assign(size_t(width) * kPreviewWidestSample, 0);
  }
  // next_ is the line the file delivers next, so line next_ - 1 is the one held in the planes.
  // After row(4), row(4) again returns the held line without reading, row(7) skips two lines and
  // reads the third, and row(3) fails.
  bool row(int k) {
    if (k < next_ - 1) return false;
    if (k == next_ - 1) return ok_;
    if (k > next_ && rqx_skip(f_, k - next_) != 0) return ok_ = false;
    next_ = k + 1;
    ok_ = rqx_get_rgb_line(f_, planes[0].data(), planes[1].data(), planes[2].data()) == 0;
    if (ok_ && grey)
      for (size_t plane : {1, 2}) std::copy_n(planes[0].begin(), size_t(width), planes[plane].begin());
    return ok_;
  }
  GFILE* f_;
  const int32_t width, height;
  const bool grey;
  std::vector<uint8_t> planes[3];

 private:
  int next_ = 0;
  bool ok_ = false;
};

// Takes 0..255 as a sine and gives the angle on a byte scale: 128 gives 85, since half the radius
// is a third of the quarter turn. The table is built at the first call.
int preview_arc(int i) {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> a{};
    for (int k = 0; k < 256; ++k) {
      const double v = std::floor(std::asin(k / 255.0) * kPreviewArcScale);
      a[size_t(k)] = uint8_t(std::clamp(v, 0.0, 255.0));
    }
    return a;
  }();
  return table[size_t(i)];
}

// Must run before anything else touches the records: it lays out the spans, sizes the pixel array
// and zeroes it, which also stands for "no pattern" and "no reflection".
void preview_geometry(preview_context* c) {
  const int r = c->r, n = c->n;
  c->rows.assign(size_t(n), preview_row{});
  for (int j = 0; j <= r; ++j) {
    // The texture row follows the angle, not the height, so the image wraps round the ball. Both
    // halves start from 127 at the middle row and v grows downwards, which the forward-only
    // readers depend on.
    const int a = preview_arc(j * 255 / r);
    c->rows[size_t(r - j)].v = (255 - a) >> 1;
    c->rows[size_t(r + j)].v = (a + 255) >> 1;
  }
  size_t total = 0;
  for (int j = 0; j < n; ++j) {
    const int dy = j - r;
    preview_row& row = c->rows[size_t(j)];
    row.first = -1, row.length = 0;
    for (int i = 0; i < n; ++i) {
      const int dx = i - r;
      // The first column inside the circle fixes the whole span by symmetry. With r = 2 the
      // lengths are 1, 3, 5, 3, 1 and the records start at 0, 1, 4, 9, 12. Column dx = 0 is inside
      // on each row, so no span is empty.
      if (dx * dx + dy * dy <= r * r) {
        row.first = i;
        row.length = 1 - 2 * dx;
        break;
      }
    }
    row.at = total;
    total += size_t(row.length);
  }
  c->pixels.assign(total * PREVIEW_RECORD, 0);
  for (int j = 0; j < n; ++j) {
    const preview_row& row = c->rows[size_t(j)];
    // One more than the half span, so that one-pixel rows do not divide by zero and the arc index
    // stays below 255. With a half span of 2, the leftmost pixel asks for 2 * 255 / 3 = 170.
    const int dy = j - r, dx0 = row.first - r, h = std::abs(dx0) + 1;
    for (int k = 0; k < row.length; ++k) {
      const int dx = dx0 + k;
      uint8_t* p = &c->pixels[(row.at + size_t(k)) * PREVIEW_RECORD];
      p[PREVIEW_U] = uint8_t(dx < 1 ? (255 - preview_arc(-dx * 255 / h)) / 2
                                    : (preview_arc(dx * 255 / h) + 255) / 2);
      // Inside the span d2 is at most r * r, so the depth's root is real and the distance is at
      // most r, a valid index into the r + 1 entries of offset and edge.
      const int d2 = dx * dx + dy * dy;
      p[PREVIEW_DISTANCE] = uint8_t(std::floor(std::sqrt(double(d2))));
      p[PREVIEW_DEPTH] = uint8_t(std::floor(std::sqrt(double(r * r - d2))));
    }
  }
}

// Every span pixel with its column offset from the centre, row offset and record.
template <typename F>
void preview_each(preview_context* c, F f) {
  for (int j = 0; j < c->n; ++j) {
    const preview_row& row = c->rows[size_t(j)];
    for (int k = 0; k < row.length; ++k)
      f(j, row, row.first + k - c->r, j - c->r, &c->pixels[(row.at + size_t(k)) * PREVIEW_RECORD]);
  }
}

// The normal at a pixel is (dx, dy, depth) / r, so no normal needs storing. Also the fallback when
// a bump map is missing or breaks off.
void preview_default_lighting(preview_context* c) {
  const int* L = c->light;
  const int r = c->r;
  preview_each(c, [&](int, const preview_row&, int dx, int dy, uint8_t* p) {
    const int z = p[PREVIEW_DEPTH];
    // At the centre of a sphere with r = 127, z is 127 and d is 147. Pixels turned away from the
    // light get 0.
    const int d = std::max(0, (dx * L[0] + dy * L[1] + z * L[2]) / r);
    p[PREVIEW_DIFFUSE] = uint8_t(std::min(d, 255));
    // The depth component of the light mirrored about the normal, 2 * (N.L) * Nz - Lz, as the
    // viewer looks along that axis. At the centre this is 2 * 147 - 147 = 147.
    p[PREVIEW_SPECULAR] = uint8_t(std::clamp(z * d * 2 / r - L[2], 0, 255));
  });
}

// Resamples an image onto the sphere into bytes at..at+2 of each record; `store` may
// change each texel. False when the image gives out.
template <typename F>
bool preview_map_image(preview_context* c, GFILE* f, int at, F store) {
  Preview_rows rows(f);
  bool ok = true;
  for (int j = 0; j < c->n && ok; ++j) {
    const preview_row& row = c->rows[size_t(j)];
    if (row.length == 0) continue;
    ok = rows.row(row.v * (rows.height - 1) / 255);
    if (!ok) break;
    for (int k = 0; k < row.length; ++k) {
      uint8_t* p = &c->pixels[(row.at + size_t(k)) * PREVIEW_RECORD];
      const size_t col = size_t(p[PREVIEW_U] * (rows.width - 1) / 255);
      const uint8_t texel[3] = {rows.planes[0][col], rows.planes[1][col], rows.planes[2][col]};
      store(texel, p + at);
    }
  }
  return ok;
}

// Without an image, or for rows after it gives out, the reflection bytes keep the zeros of
// preview_geometry and R[0] adds nothing to the pixel.
void preview_load_reflection(preview_context* c, const char* path) {
  Preview_file f = preview_open(path ? path : "");
  if (!f) return;
  preview_map_image(c, f.get(), PREVIEW_REFLECT, [](const uint8_t* t, uint8_t* out) {
    std::memcpy(out, t, 3);
  });
}

void preview_load_background(preview_context* c, const char* path) {
  Preview_file f = preview_open(path ? path : "");
  if (!f) return;
  Preview_rows rows(f.get());
  const int planes = rows.grey ? 1 : 3;
  for (int k = 0; k < planes; ++k) c->tile[k].assign(size_t(PREVIEW_TILE) * PREVIEW_TILE, 0);
  for (int row = 0; row < PREVIEW_TILE; ++row) {
    if (!rows.row((rows.height - 1) * row / 255)) {
      // An empty tile[0] is how the shading and preview_tile_plane recognise that there is no
      // background, so a partly read tile is dropped whole.
      for (auto& t : c->tile) t.clear();
      return;
    }
    for (int i = 0; i < PREVIEW_TILE; ++i) {
      const size_t col = size_t(i * (rows.width - 1) / 255);
      for (int k = 0; k < planes; ++k)
        c->tile[k][size_t(row) * PREVIEW_TILE + size_t(i)] = rows.planes[k][col];
    }
  }
  c->tile_grey = rows.grey;
}

// For each whole distance i from the centre, finds how far out the background is seen, as a ratio
// to i in 1/256. With refract 2, r = 100 and i = 60, phi is 0 and b is -75, giving -75 / 60 * 256
// = -320: the pixel 60 to the right shows the background 75 to the left, a reversed picture.
void preview_refraction(preview_context* c) {
  const int r = c->r;
  const double refract = c->refract;
  for (int i = 0; i <= r; ++i) {
    const double theta = std::asin(double(i) / r);
    const double e = M_PI - 2 * theta / refract;
    int32_t offset = 0;
    // The centre is left out because of the division by i; its offset does not matter as dx and dy
    // are 0. Rays that fail a test keep offset 0 and see the tile's centre pixel.
    if (i > 0 && e >= 0) {
      const double phi = M_PI - theta - e;
      const double t = std::cos(phi - theta);
      if (t > 0) {
        const double b = r * (2 - std::cos(phi)) * std::sin(phi - theta) / t;
        if (b >= -kPreviewMaxBend && b <= kPreviewMaxBend)
          offset = int32_t(std::floor((r * std::sin(phi) + b) / i * 256 + kPreviewFloorTolerance));
      }
    }
    c->offset[size_t(i)] = offset;
    if (c->flags & MAT_FRESNEL) {
      // Two falling cosine factors dim the transmitted background towards the rim: with refract 1
      // the rim weight is 0.3 * 0.3 * 255, floored to 22. With refract below 1 the second cosine
      // can turn negative, hence the clamp at 0.
      const double w = (0.7 * std::cos(theta) + 0.3) * (0.7 * std::cos(theta / refract) + 0.3) * 255;
      c->edge[size_t(i)] = uint8_t(std::clamp<int64_t>(preview_fixed(w, 255), 0, 255));
    } else {
      c->edge[size_t(i)] = 255;
    }
  }
  c->tables_built = true;
}

void preview_pattern(preview_context* c) {
  // Cleared first, so that a pattern which is removed or cannot be opened does not leave the
  // previous material's texels behind.
  preview_each(c, [](int, const preview_row&, int, int, uint8_t* p) {
    std::memset(p + PREVIEW_PATTERN, 0, 3);
  });
  Preview_file f = preview_open(c->pattern);
  if (!f) return;
  c->transparent[0] = uint8_t(preview_header(f.get(), RQX_HDR_APP_VALUE1));
  c->transparent[1] = uint8_t(preview_header(f.get(), RQX_HDR_APP_VALUE2));
  c->transparent[2] = uint8_t(preview_header(f.get(), RQX_HDR_APP_VALUE3));
  const bool keep = c->flags & MAT_BGTRANS;
  const double weight = c->pattern_weight;
  const uint8_t* tc = c->transparent;
  preview_map_image(c, f.get(), PREVIEW_PATTERN, [&](const uint8_t* t, uint8_t* out) {
    // The transparent colour is stored unweighted because preview_shade compares the stored texel
    // with it. At weight 0.5 another texel's 200 becomes 100, but a transparent one must stay
    // exactly as read.
    if (keep && std::memcmp(t, tc, 3) == 0) {
      std::memcpy(out, t, 3);
      return;
    }
    for (int k = 0; k < 3; ++k)
      out[k] = uint8_t(std::clamp<int64_t>(preview_fixed(t[k] * weight, 255), 0, 255));
  });
}

// A vector of integers scaled to a length of about 128.
void preview_normalise(int64_t v[3]) {
  static const std::array<int32_t, kPreviewNormTable> table = [] {
    std::array<int32_t, kPreviewNormTable> t{};
    for (int k = 0; k < kPreviewNormTable; ++k)
      t[size_t(k)] = int32_t(std::floor(32767.0 / std::sqrt((k + 256) / 256.0)));
    return t;
  }();
  const int64_t m = std::max({std::llabs(v[0]), std::llabs(v[1]), std::llabs(v[2])});
  // A zero vector has no direction and would divide by zero, so it stays zero; preview_bump relies
  // on this at the sphere's top and bottom.
  if (m == 0) return;
  int64_t a[3];
  for (int i = 0; i < 3; ++i) a[i] = (std::llabs(v[i]) << kPreviewNormShift) / m;
  const int64_t h = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
  const int64_t k = h < (int64_t(1) << 28) ? 0 : std::min<int64_t>((h >> 20) - 256, 512);
  for (int i = 0; i < 3; ++i) {
    const int64_t s = (a[i] * table[size_t(k)]) >> 22;
    // The sign goes back on last, so negative and positive components are both rounded towards
    // zero.
    v[i] = v[i] < 0 ? -s : s;
  }
}

// Tilts the sphere's normal by the slopes of the height image and lights the result as
// preview_default_lighting does, overwriting the same two bytes of each record.
void preview_bump(preview_context* c) {
  Preview_file f = preview_open(c->bump_map);
  if (!f) {
    preview_default_lighting(c);
    return;
  }
  Preview_rows rows(f.get());
  // At scale 1 this is 131072, so a height step of 1 becomes a slope of 512 against the 256 used
  // as the facet's depth.
  const int64_t g = preview_fixed(double(c->bump_scale) * kPreviewBumpScale, kPreviewMaxBump);
  const int W = rows.width, H = rows.height, r = c->r;
  const int* L = c->light;
  std::vector<uint8_t> band[3];  // previous, current, next row's heights
  int current = -1;
  bool ok = true;
  auto load = [&](int k, std::vector<uint8_t>& into) {
    if (!rows.row(k)) return false;
    into.assign(rows.planes[0].begin(), rows.planes[0].begin() + W);
    return true;
  };
  for (int j = 0; j < c->n && ok; ++j) {
    const preview_row& row = c->rows[size_t(j)];
    if (row.length == 0) continue;
    const int want = row.v * (H - 1) / 255;
    // The window of three rows advances to the row wanted; the edges repeat their row.
    while (ok && current < want) {
      ++current;
      if (current == 0) {
        ok = load(0, band[1]);
        band[0] = band[1];
        band[2] = band[1];
        if (ok && H > 1) ok = load(1, band[2]);
      } else {
        band[0] = std::move(band[1]);
        band[1] = std::move(band[2]);
        if (current + 1 < H) ok = load(current + 1, band[2]);
        else band[2] = band[1];
      }
    }
    if (!ok) break;
    const int hw = (row.length + 1) >> 1;
    for (int k = 0; k < row.length; ++k) {
      uint8_t* p = &c->pixels[(row.at + size_t(k)) * PREVIEW_RECORD];
      const int dx = row.first + k - r, dy = j - r, z = p[PREVIEW_DEPTH];
      const int col = p[PREVIEW_U] * (W - 1) / 255;
      const int e = band[1][size_t(col)];
      // Beyond the left and right borders the height is taken as level, so no slope arises there.
      const int hr = col + 1 < W ? band[1][size_t(col + 1)] - e : 0;
      const int hl = col > 0 ? band[1][size_t(col - 1)] - e : 0;
      const int hu = band[0][size_t(col)] - e, hd = band[2][size_t(col)] - e;
      // A neighbour that is higher tilts the normal away from itself, which gives the differences
      // opposite signs on opposite sides. The second component counts upwards.
      const int64_t a = -((hr * g) >> 8), b = (hl * g) >> 8, pp = -((hu * g) >> 8),
                    q = (hd * g) >> 8;
      const int64_t facets[4][3] = {{a, pp, 256}, {b, pp, 256}, {b, q, 256}, {a, q, 256}};
      int64_t sum[3] = {0, 0, 0};
      for (const auto& f4 : facets) {
        int64_t v[3] = {f4[0], f4[1], f4[2]};
        // Each facet is normalised before the sum, so a steep one weighs no more than a level one.
        // Four level facets give 127 each, a sum of (0, 0, 508).
        preview_normalise(v);
        for (int i = 0; i < 3; ++i) sum[i] += v[i];
      }
      const int64_t t = sum[0], s = sum[1], w = sum[2];
      const int64_t N[3] = {dx * 127 / r, dy * 127 / r, z * 127 / r};
      // T runs along the row to the right. N's part in the row's plane shrinks with the span
      // towards the poles, and dividing by hw makes up for that. On the top and bottom rows T and
      // B are zero and the normal stays N's direction.
      const int64_t T[3] = {N[2] * 127 / hw, 0, -N[0] * 127 / hw};
      int64_t B[3] = {N[1] * T[2] - N[2] * T[1], N[2] * T[0] - N[0] * T[2], N[0] * T[1] - N[1] * T[0]};
      preview_normalise(B);
      int64_t P[3];
      // B points down the image while s counts upwards, hence the minus.
      for (int i = 0; i < 3; ++i) P[i] = t * T[i] + w * N[i] - s * B[i];
      preview_normalise(P);
      const int64_t len2 = P[0] * P[0] + P[1] * P[1] + P[2] * P[2];
      // The normalised length is only about 128, so the divisor is its root rounded up, searched
      // from 127. Starting there also avoids dividing by zero.
      int64_t kk = 127;
      while (kk * kk < len2) ++kk;
      const int64_t d = (L[0] * P[0] + L[1] * P[1] + L[2] * P[2]) / kk;
      p[PREVIEW_DIFFUSE] = uint8_t(std::clamp<int64_t>(d, 0, 255));
      p[PREVIEW_SPECULAR] =
          d <= 0 ? 0 : uint8_t(std::clamp<int64_t>(d * P[2] * 2 / kk - L[2], 0, 255));
    }
  }
  // The rows already done are overwritten too, so the sphere is not lit in two different ways.
  if (!ok) preview_default_lighting(c);
}

// A null path and an empty one become equal, so changing between them does not count as a change
// in preview_render.
std::string preview_path(const char* path) { return path ? path : ""; }

void preview_shading_tables(preview_context* c) {
  // The exponent is at least 1: with 0, std::pow(0, 0) is 1 and the highlight would cover the
  // whole sphere. A finish of 0.9 gives 13.
  const int e = int(std::max<int64_t>(1, preview_fixed(double(c->finish) * 15.5, kPreviewMaxValue)));
  const double ambient = std::floor(double(c->ambient) * 256);
  for (int i = 0; i < PREVIEW_TABLE; ++i) {
    // Intensity 147 with diffuse 0.6 and ambient 0.1 gives 88.2 + 25, stored as 113; a colour of
    // 0.5 (base 128) then shades to 128 * 113 >> 8 = 56.
    c->D[size_t(i)] = int32_t(preview_fixed(i * double(c->diffuse) + ambient, kPreviewMaxValue));
    c->S[size_t(i)] = int32_t(preview_fixed(std::pow(i / 255.0, e) * c->specular * 255, kPreviewMaxValue));
    c->R[size_t(i)] = int32_t(preview_fixed(double(c->reflect) * i, kPreviewMaxValue));
    c->T[size_t(i)] = int32_t(preview_fixed(double(c->transmit) * i, kPreviewMaxValue));
  }
}

uint8_t preview_tile_at(const preview_context* c, int colour, int row, int col) {
  const std::vector<uint8_t>& t = c->tile[c->tile_grey ? 0 : colour];
  // The masks repeat the tile in both directions, also for negative positions: column 300 reads 44
  // and column -3 reads 253. The tile must not be empty.
  return t[size_t(row & 255) * PREVIEW_TILE + size_t(col & 255)];
}

// Needs the records, refraction tables and shading tables up to date; preview_render sees to that
// order.
void preview_shade(preview_context* c) {
  const int n = c->n, r = c->r;
  const bool background = !c->tile[0].empty();
  const bool pattern = !c->pattern.empty();
  const bool cut = pattern && (c->flags & MAT_BGTRANS);
  int32_t base[3], spec[3];
  for (int k = 0; k < 3; ++k) {
    // The pattern's weight is taken off the material's own colour, and the texels were scaled by
    // the same weight in preview_pattern. At weight 0.25, colour 0.5 leaves 96 and a texel of 200
    // adds 50 + 1.
    const double colour = double(c->color[k]) * 256 * (1 - double(c->pattern_weight));
    base[k] = int32_t(preview_fixed(colour, kPreviewMaxValue));
    spec[k] = int32_t(preview_fixed(double(c->specular_color[k]) * 256, kPreviewMaxValue));
  }
  const bool lit = c->diffuse != 0 || c->ambient != 0;
  for (int j = 0; j < n; ++j) {
    for (int k = 0; k < 3; ++k) {
      uint8_t* o = &c->out[k][size_t(j) * size_t(n)];
      // The whole row is laid down first, so that pixels outside the span and transparent pattern
      // pixels show the background simply by not being written.
      if (background)
        for (int i = 0; i < n; ++i) o[i] = preview_tile_at(c, k, kPreviewCentre - r + j, kPreviewCentre - r + i);
      else
        std::memset(o, 0, size_t(n));
    }
    const preview_row& row = c->rows[size_t(j)];
    for (int s = 0; s < row.length; ++s) {
      const uint8_t* p = &c->pixels[(row.at + size_t(s)) * PREVIEW_RECORD];
      if (cut && std::memcmp(p + PREVIEW_PATTERN, c->transparent, 3) == 0) continue;
      const int i = row.first + s, dx = i - r, dy = j - r, dist = p[PREVIEW_DISTANCE];
      int64_t v[3];
      for (int k = 0; k < 3; ++k) {
        const int64_t b = base[k] + (pattern ? p[PREVIEW_PATTERN + k] + 1 : 0);
        int64_t o = lit ? (b * c->D[p[PREVIEW_DIFFUSE]]) >> 8 : 0;
        if (c->reflect != 0) o += c->R[p[PREVIEW_REFLECT + k]];
        if (c->specular != 0) o += (int64_t(spec[k]) * c->S[p[PREVIEW_SPECULAR]]) >> 8;
        if (background && c->transmit != 0) {
          const int32_t off = c->offset[size_t(dist)];
          // Offset 256 leads to the tile pixel directly behind. kPreviewMaxBend limits the offset
          // so that the product with dx or dy fits an int.
          const int tx = ((dx * off) >> 8) + kPreviewCentre, ty = ((dy * off) >> 8) + kPreviewCentre;
          // Adding 1 makes edge 255 a factor of exactly 256. With b = 128 and a table value of 200
          // this adds 128 * 200 * 256 >> 16 = 100.
          o += (b * c->T[preview_tile_at(c, k, ty, tx)] * (c->edge[size_t(dist)] + 1)) >> 16;
        }
        v[k] = std::max<int64_t>(o, 0);
      }
      const int64_t largest = std::max({v[0], v[1], v[2]});
      // All three are scaled by the largest instead of being cut off, which keeps the hue: (510,
      // 255, 0) becomes (255, 127, 0).
      if (largest > 255)
        for (int64_t& x : v) x = x * 255 / largest;
      for (int k = 0; k < 3; ++k) c->out[k][size_t(j) * size_t(n) + size_t(i)] = uint8_t(v[k]);
    }
  }
}

}  // namespace

// The value-initialised context has empty paths and zero values, the state the first
// preview_render compares with. The unique_ptr frees it when an allocation fails halfway.
preview_context* preview_create(int radius, const char* reflect_image, const char* background_image) {
  std::unique_ptr<preview_context> c(new (std::nothrow) preview_context{});
  if (!c) return nullptr;
  try {
    std::copy(std::begin(kPreviewLight), std::end(kPreviewLight), c->light);
    // The upper limit keeps distances and depths within a byte and the square of 255 pixels within
    // the tile.
    c->r = std::clamp(radius, PREVIEW_MIN_RADIUS, PREVIEW_MAX_RADIUS);
    c->n = 2 * c->r + 1;
    preview_geometry(c.get());
    c->offset.assign(size_t(c->r) + 1, 0);
    c->edge.assign(size_t(c->r) + 1, 255);
    for (auto& o : c->out) o.assign(size_t(c->n) * size_t(c->n), 0);
    c->refract = 1.0f;
    preview_load_reflection(c.get(), reflect_image);
    preview_load_background(c.get(), background_image);
    preview_refraction(c.get());
    preview_default_lighting(c.get());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return c.release();
}

void preview_free(preview_context* c) { delete c; }

void preview_render(preview_context* c, const MATERIAL_PROPERTIES* m) {
  if (!c || !m) return;
  // The refraction divides by this value.
  const float refract = m->refract == 0 ? 1.0f : m->refract;
  const std::string pattern = preview_path(m->pattern), bump = preview_path(m->bump_map);
  const int flags = m->flags & (MAT_BGTRANS | MAT_FRESNEL | MAT_BUMP_INVERT);
  // The comparisons need the values of the previous call, so all three are made before the context
  // is overwritten below. Resampling an image means reading its file again, which unchanged
  // materials avoid.
  const bool pattern_changed = pattern != c->pattern || m->pattern_weight != c->pattern_weight ||
                               ((flags ^ c->flags) & MAT_BGTRANS);
  const bool bump_changed = bump != c->bump_map || m->bump_map_scale != c->bump_scale ||
                            ((flags ^ c->flags) & MAT_BUMP_INVERT);
  const bool tables_changed = refract != c->refract || ((flags ^ c->flags) & MAT_FRESNEL);
  std::copy(m->color, m->color + 3, c->color);
  std::copy(m->specular_color, m->specular_color + 3, c->specular_color);
  c->transmit = m->transmit, c->reflect = m->reflect, c->finish = m->finish;
  c->refract = refract, c->diffuse = m->diffuse, c->specular = m->specular;
  c->ambient = m->ambient, c->pattern_weight = m->pattern_weight, c->bump_scale = m->bump_map_scale;
  c->flags = flags;
  c->pattern = pattern;
  c->bump_map = bump;
  if (pattern_changed) preview_pattern(c);
  if (bump_changed) {
    if (bump.empty()) preview_default_lighting(c);
    else preview_bump(c);
  }
  if (tables_changed || !c->tables_built) preview_refraction(c);
  // These two run on each call: they depend on values such as colour and finish that are not
  // compared above.
  preview_shading_tables(c);
  preview_shade(c);
}

const uint8_t* preview_tile_plane(const preview_context* c, int colour) {
  if (!c || c->tile[0].empty() || colour < 0 || colour > 2) return nullptr;
  // A grey tile gives the same plane for all three colours. The plane belongs to the context and
  // lasts until preview_free.
  return c->tile[c->tile_grey ? 0 : colour].data();
}

// One shared object built at the first call; a caller that wants to alter it must take a copy.
// Fields not set here are zero.
const MATERIAL_PROPERTIES& editor_default_material() {
  static const MATERIAL_PROPERTIES m = [] {
    MATERIAL_PROPERTIES d{};
    for (int k = 0; k < 3; ++k) d.color[k] = d.specular_color[k] = 0.5f;
    d.transmit = 0.0f;
    d.reflect = 0.4f;
    d.finish = 0.9f;
    d.refract = 1.0f;
    d.diffuse = 0.6f;
    d.specular = 0.4f;
    d.ambient = 0.1f;
    d.bump_map_scale = 1.0f;
    d.pattern_scale[0] = d.pattern_scale[1] = 1.0f;
    d.pattern_scalemode = MAT_SCALE_RELATIVE;
    d.flags = MAT_SHADOWS | MAT_NO_COLOR | MAT_NO_SPECULAR;
    return d;
  }();
  return m;
}
