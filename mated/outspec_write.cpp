// The output settings and write_rgb_planes, which applies them to one image through the
// image pack: the planes are copied into a pack, converted to the chosen standard and
// data type, and written.
#include <cstdlib>
#include <cstring>
#include <new>

#include "mated/impack.h"
#include "mated/outspec.h"

// Holds the output settings as globals and writes three colour planes to a file under them.
// outspec_set_standard changes the standard and extension but not the data type, so
// outspec_recompute_data_type has to run after a change of standard or flags. write_rgb_planes
// reads the settings at call time. The starting data type does not follow from flags of 0, which
// would recompute to RQX_DT_BYTE.
int outspec_standard = RQX_STD_CALV;
int outspec_data_type = RQX_DT_RGB_BYTERUNS;
int outspec_flags = 0;
int outspec_colours = OUTSPEC_MAX_COLOURS;
double outspec_gamma = OUTSPEC_DEFAULT_GAMMA;
const char* outspec_extension = "rgb";
int outspec_seq_start = 1, outspec_seq_end = 1;
int outspec_sequence_on = 0;

namespace {

// Indexed by standard number; kStandards is the bound checked before indexing and must match its
// length.
const char* const kExtensions[] = {"rgb", "tif", "gif", "tga", "bmp", "pcx"};
constexpr int kStandards = 6;

struct Background {
  uint32_t red = 0, green = 0, blue = 0;
};
Background& background() {
  static Background b;
  return b;
}

// Frees the pack on every way out.
struct PackGuard {
  impack* pack = nullptr;
  ~PackGuard() {
    if (pack) imp_free(&pack);
  }
};

uint8_t* copy_plane(const uint8_t* plane, size_t size) {
  // The extra byte keeps an empty image from calling malloc(0), which may return null and would
  // then be reported as lack of memory.
  auto* copy = static_cast<uint8_t*>(std::malloc(size + 1));
  if (copy) std::memcpy(copy, plane, size);
  return copy;
}

}  // namespace

const char* outspec_extension_of(int standard) {
  return standard >= 0 && standard < kStandards ? kExtensions[standard] : kExtensions[0];
}

void outspec_set_standard(int standard) {
  outspec_standard = standard >= 0 && standard < kStandards ? standard : RQX_STD_CALV;
  outspec_extension = outspec_extension_of(outspec_standard);
}

int outspec_recompute_data_type() {
  // These adjustments change the global flags: GIF drops 24BIT and gains COMPRESSED, ending as
  // RQX_DT_BYTERUNS, and 24-bit BMP drops COMPRESSED, ending as RQX_DT_RGB. The change lasts, so
  // going from GIF to TIFF stays 8-bit until OUTSPEC_24BIT is set again.
  if (outspec_standard == RQX_STD_GIF) {
    outspec_flags = (outspec_flags & ~OUTSPEC_24BIT) | OUTSPEC_COMPRESSED;
  } else if (outspec_standard == RQX_STD_BMP && (outspec_flags & OUTSPEC_24BIT)) {
    outspec_flags &= ~OUTSPEC_COMPRESSED;
  }
  const bool deep = outspec_flags & OUTSPEC_24BIT, packed = outspec_flags & OUTSPEC_COMPRESSED;
  if (outspec_standard == RQX_STD_BMP && !deep)
    outspec_data_type = RQX_DT_BYTE;  // BMP keeps its 8-bit lines uncompressed too
  else
    outspec_data_type = deep ? (packed ? RQX_DT_RGB_BYTERUNS : RQX_DT_RGB) : (packed ? RQX_DT_BYTERUNS : RQX_DT_BYTE);
  return outspec_data_type;
}

void outspec_set_background(uint32_t red, uint32_t green, uint32_t blue) {
  background() = Background{red, green, blue};
}

int write_rgb_planes(const char* file_name, int width, int height, const uint8_t* red,
                     const uint8_t* green, const uint8_t* blue) {
  if (width < 0 || height < 0 || !red || !green || !blue) return IMP_BAD_PARAMETER;
  PackGuard guard;
  if (imp_alloc(&guard.pack) != IMP_OK) return IMP_NO_MEMORY;
  impack* p = guard.pack;
  // Multiplied as size_t, not int: 50000 by 50000 gives 2500000000, which is above INT32_MAX and
  // is refused before the narrowing to int32_t below.
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (size > INT32_MAX) return IMP_BAD_PARAMETER;
  if (file_name) {
    p->name = strdup(file_name);
    if (!p->name) return IMP_NO_MEMORY;
    // base_name points into name, just after the last separator of either kind, and is not an
    // allocation of its own.
    const char* slash = std::strrchr(p->name, '/');
    const char* back = std::strrchr(p->name, '\\');
    const char* last = slash > back ? slash : back;
    p->base_name = last ? const_cast<char*>(last + 1) : p->name;
  }
  p->width = width;
  p->height = height;
  p->size = static_cast<int32_t>(size);
  p->red_plane = copy_plane(red, size);
  p->green_plane = copy_plane(green, size);
  p->blue_plane = copy_plane(blue, size);
  if (!p->red_plane || !p->green_plane || !p->blue_plane) return IMP_NO_MEMORY;
  p->standard = RQX_STD_CALV;
  p->data_type = RQX_DT_RGB_BYTERUNS;

  // The pack was just labelled with this pair, so it needs no conversion when the settings ask for
  // the same.
  if (!(outspec_standard == RQX_STD_CALV && outspec_data_type == RQX_DT_RGB_BYTERUNS)) {
    const int status = imp_convert(p, outspec_standard, outspec_data_type,
                                   (outspec_flags & OUTSPEC_GREY) ? IMP_GREY : 0, 0,
                                   (outspec_flags & OUTSPEC_CLOSEST) ? IMP_CLOSEST : IMP_DITHER,
                                   outspec_colours, outspec_gamma, 0, 0, nullptr, 0, 0, nullptr);
    if (status != IMP_OK) return status;
  }
  p->bg_red = background().red;
  p->bg_green = background().green;
  p->bg_blue = background().blue;
  const bool tiff = outspec_standard == RQX_STD_TIFF;
  // Only TIFF takes its compression from the flag; other standards pass the default.
  const int compression = !tiff ? IMP_TIFF_DEFAULT
                          : (outspec_flags & OUTSPEC_COMPRESSED) ? IMP_TIFF_LZW : IMP_TIFF_NONE;
  const imp_write_request request{p, file_name, compression, 0, 0, nullptr, 0, 0, nullptr};
  return imp_write(&request);
}
