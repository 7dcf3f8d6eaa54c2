// The image pack's conversion between 24-bit RGB, 8-bit grey and 8-bit indexed images,
// with the choice of the data type a standard takes. Per-pixel work goes through
// 256-entry tables. Every colour table handed on holds 16-bit components (v x 257).
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "mated/impack.h"
#include "mated/impack_internal.h"

using namespace impack_detail;

namespace {

// Converts in three steps: imp_convert checks the request and settles the target type, sums up
// source and target in four bits, and picks one helper by them. The helpers here that need new
// memory get all of it before they change the record, so running out of memory leaves the image as
// it was. The new standard and data type are entered only after the helper has succeeded. Callers
// of the helpers must have checked the sizes and the colour count, since the helpers do not check
// them again.
constexpr const char* kConvertUnit = "IMPCNVRT";
constexpr int kMinColours = 2, kMaxColours = 256;
constexpr int kLevels = 256;
constexpr double kGammaTop = 10.0;  // gammas from here up leave levels as they are

// Bits of the conversion case.
enum : int { kHasIndex = 1, kTo8Bit = 2, kHasTable = 4, kToColour = 8 };

bool gamma_applies(double gamma) { return gamma > 0.0 && gamma < kGammaTop; }

// 257 is 0x101, so the byte lands in both halves: 128 becomes 0x8080 and 255 becomes 65535.
// high_byte therefore gives back exactly the value that went in.
uint16_t to_16bit(int v) { return static_cast<uint16_t>(v * 257); }
int high_byte(uint16_t v) { return v >> 8; }

// A copy of the plane when the caller keeps its buffers, else the plane itself; null
// without memory.
uint8_t* own_plane(uint8_t* plane, size_t size) {
  if (!imp_keep_buffers) return plane;
  auto* copy = allocate<uint8_t>(size);
  if (copy) std::memcpy(copy, plane, size);
  return copy;
}

int out_of_memory(size_t bytes) {
  return fail(IMP_NO_MEMORY, "Couldnt allocate %d bytes.  Line %d, File %s\n",
              static_cast<int>(bytes), __LINE__, kConvertUnit);
}

// 24-bit to 24-bit: the output gamma on all three planes.
void gamma_planes(impack* p, double gamma) {
  // Written as a negated test so that a gamma that is not a number leaves the planes alone too.
  if (!(gamma > 0.0)) return;
  uint8_t table[kLevels];
  for (int i = 0; i < kLevels; ++i)
    table[i] = static_cast<uint8_t>(std::trunc(255.0 * std::pow(i / 255.0, 1.0 / gamma) + 0.5));
  const size_t size = static_cast<size_t>(p->size);
  for (uint8_t* plane : {p->red_plane, p->green_plane, p->blue_plane})
    for (size_t i = 0; i < size; ++i) plane[i] = table[plane[i]];
}

// 8-bit grey without a table to 24-bit.
int grey_to_rgb(impack* p) {
  const size_t size = static_cast<size_t>(p->size);
  uint8_t* red = own_plane(p->index_plane, size);
  auto* green = allocate<uint8_t>(size);
  auto* blue = allocate<uint8_t>(size);
  if (!red || !green || !blue) {
    // Unless buffers are kept, red is the index plane itself, and freeing it would destroy the
    // image still in the record.
    if (red != p->index_plane) std::free(red);
    std::free(green);
    std::free(blue);
    return out_of_memory(size);
  }
  std::memcpy(green, p->index_plane, size);
  std::memcpy(blue, p->index_plane, size);
  // Only the pointer is dropped: the plane lives on as red, or stays with the caller when buffers
  // are kept.
  p->index_plane = nullptr;
  p->red_plane = red;
  p->green_plane = green;
  p->blue_plane = blue;
  return IMP_OK;
}

// 24-bit to 8-bit grey, posterised to n levels.
int rgb_to_grey(impack* p, int n, double gamma) {
  const size_t size = static_cast<size_t>(p->size);
  auto* grey = allocate<uint8_t>(size);
  if (!grey) return out_of_memory(size);
  int wr[kLevels], wg[kLevels], wb[kLevels], level[kLevels];
  for (int v = 0; v < kLevels; ++v) {
    // The weights are 0.3, 0.5 and 0.2, each product rounded on its own. White gives 77 + 127 + 51
    // = 255, the last index of level.
    wr[v] = static_cast<int>(std::trunc(0.3 * v + 0.5));
    wg[v] = v >> 1;
    wb[v] = static_cast<int>(std::trunc(0.2 * v + 0.5));
  }
  // imp_convert lets through 2 to 256 levels for an 8-bit target, so n - 1 is not zero.
  const double step = 255.0 / (n - 1);
  for (int j = 0; j < kLevels; ++j) {
    // Snaps to the nearest of n evenly spaced levels. With n = 4 the step is 85: 100 / 85 + 0.5 is
    // cut to 1 and gives 85, while 128 gives 2 and so 170. With n = 256 the step is 1 and levels
    // stay the same.
    level[j] = static_cast<int>(std::trunc(std::trunc(j / step + 0.5) * step));
    // Gamma comes after the snapping, so it moves the n levels without adding new ones.
    if (gamma_applies(gamma))
      level[j] = static_cast<int>(std::trunc(255.0 * std::pow(level[j] / 255.0, 1.0 / gamma)));
  }
  for (size_t i = 0; i < size; ++i) {
    int sum = wr[p->red_plane[i]] + wg[p->green_plane[i]] + wb[p->blue_plane[i]];
    if (sum > kLevels - 1) sum = kLevels - 1;
    grey[i] = static_cast<uint8_t>(level[sum]);
  }
  release(p->red_plane);
  release(p->green_plane);
  release(p->blue_plane);
  p->index_plane = grey;
  return IMP_OK;
}

// 8-bit indexed to 24-bit through the table's high bytes; indices past the table are
// black.
int indexed_to_rgb(impack* p, const Interrupt& interrupt) {
  const size_t size = static_cast<size_t>(p->size);
  auto* red = allocate<uint8_t>(size);
  auto* green = allocate<uint8_t>(size);
  auto* blue = allocate<uint8_t>(size);
  if (!red || !green || !blue) {
    std::free(red);
    std::free(green);
    std::free(blue);
    return out_of_memory(size);
  }
  uint8_t lr[kLevels] = {}, lg[kLevels] = {}, lb[kLevels] = {};
  for (int i = 0; i < p->num_colours && i < kLevels; ++i) {
    lr[i] = static_cast<uint8_t>(high_byte(p->colour_table[i].red));
    lg[i] = static_cast<uint8_t>(high_byte(p->colour_table[i].green));
    lb[i] = static_cast<uint8_t>(high_byte(p->colour_table[i].blue));
  }
  const size_t width = static_cast<size_t>(p->width);
  for (int y = 0; y < p->height; ++y) {
    // The first row is done without asking. Stopping frees just the new planes; the record still
    // has its index plane and table, so the conversion can be started again.
    if (y > 0 && interrupt.due(y) && interrupt.stop()) {
      std::free(red);
      std::free(green);
      std::free(blue);
      return IMP_INTERRUPTED;
    }
    const size_t row = y * width;
    for (size_t x = row; x < row + width; ++x) {
      const uint8_t v = p->index_plane[x];
      red[x] = lr[v];
      green[x] = lg[v];
      blue[x] = lb[v];
    }
  }
  release(p->index_plane);
  release(p->colour_table);
  // The count has to go with the table: a later imp_convert takes a count of 1 or more as a sign
  // that the image is indexed.
  p->num_colours = 0;
  p->red_plane = red;
  p->green_plane = green;
  p->blue_plane = blue;
  return IMP_OK;
}

// 8-bit indexed to 8-bit grey: each index becomes its entry's grey value.
int indexed_to_grey(impack* p) {
  const size_t size = static_cast<size_t>(p->size);
  uint8_t* plane = own_plane(p->index_plane, size);
  if (!plane) return out_of_memory(size);
  uint8_t grey[kLevels] = {};
  for (int i = 0; i < p->num_colours && i < kLevels; ++i) {
    const GVLT& e = p->colour_table[i];
    // The sum is rounded once, so results can differ by one from rgb_to_grey: the colour 1, 1, 1
    // gives 1 here, but 0 there, where each product is cut on its own.
    const double g = 0.3 * high_byte(e.red) + 0.5 * high_byte(e.green) + 0.2 * high_byte(e.blue);
    grey[i] = static_cast<uint8_t>(static_cast<int>(std::trunc(g + 0.5)) & 0xFF);
  }
  // Each pixel is read once and replaced by its own grey, so the plane can be rewritten in place.
  // The requested colour count and gamma play no part on this path.
  for (size_t i = 0; i < size; ++i) plane[i] = grey[plane[i]];
  p->index_plane = plane;
  release(p->colour_table);
  p->num_colours = 0;
  return IMP_OK;
}

// 8-bit grey without a table to 8-bit colour: a grey ramp of n entries.
int grey_to_ramp(impack* p, int n) {
  const size_t size = static_cast<size_t>(p->size);
  // The table is allocated before own_plane, so a failed plane copy leaves one block to free and
  // the record's own plane is not at risk.
  auto* table = allocate<GVLT>(n);
  if (!table) return out_of_memory(n * sizeof(GVLT));
  uint8_t* plane = own_plane(p->index_plane, size);
  if (!plane) {
    std::free(table);
    return out_of_memory(size);
  }
  for (int i = 0; i < n; ++i) {
    // With n = 5, entry 1 is 63.75 + 0.5 cut to 64, stored as 64 x 257 = 16448; the first entry is
    // black and the last white.
    const auto v = to_16bit(static_cast<int>(std::trunc(255.0 * i / (n - 1) + 0.5)));
    table[i] = GVLT{static_cast<uint16_t>(i), v, v, v};
  }
  uint8_t index[kLevels];
  // The inverse of the ramp, giving the nearest entry: with n = 5, grey 100 is 100 x 4 / 255 + 0.5
  // = 2.07, so index 2, whose entry is grey 128.
  for (int v = 0; v < kLevels; ++v)
    index[v] = static_cast<uint8_t>(std::trunc(v * (n - 1) / 255.0 + 0.5));
  for (size_t i = 0; i < size; ++i) plane[i] = index[plane[i]];
  p->index_plane = plane;
  p->colour_table = table;
  p->num_colours = n;
  return IMP_OK;
}

}  // namespace

// The two grey types that pack_is_8bit_type also counts as 8-bit are not listed for any standard,
// so imp_convert takes them only with automatic_type, where they merely ask for an 8-bit image.
bool imp_type_supported(int standard, int data_type) {
  switch (standard) {
    case RQX_STD_GIF: return data_type == RQX_DT_BYTERUNS;
    case RQX_STD_BMP:
      return data_type == RQX_DT_BYTE || data_type == RQX_DT_RGB || data_type == RQX_DT_BYTERUNS;
    case RQX_STD_CALV: case RQX_STD_TIFF: case RQX_STD_TGA: case RQX_STD_PCX:
      return data_type == RQX_DT_BYTE || data_type == RQX_DT_RGB_BYTERUNS ||
             data_type == RQX_DT_RGB || data_type == RQX_DT_BYTERUNS;
    default: return false;
  }
}

int imp_convert(impack* p, int standard, int data_type, int colour_mode, int automatic_type,
                int dither_method, int num_colours, double gamma, uint32_t interrupt_mask,
                int interrupt_period, imp_interrupt_fn interrupt, int message_flags,
                int message_period, imp_message_fn message) {
  if (!p) return fail(IMP_NULL_PACK, "Null imp.  Line %d, File %s\n", __LINE__, kConvertUnit);
  if (p->sanity != IMP_SANITY)
    return fail(IMP_INSANE_PACK, "Insane imp. Line %d, File %s\n", __LINE__, kConvertUnit);
  if (standard < IMP_STD_FIRST || standard > IMP_STD_LAST)
    return fail(IMP_BAD_STANDARD, "Unsupported standard: %d. Line %d, File %s.\n", standard,
                __LINE__, kConvertUnit);

  bool eight = pack_is_8bit_type(data_type);
  bool grey = colour_mode == IMP_GREY;
  // In automatic mode the given data type says no more than 8-bit or 24-bit, and is replaced
  // below. A GIF request with a 24-bit type and 0 colours ends as RQX_DT_BYTERUNS with 256
  // colours.
  if (automatic_type) {
    bool compressed = true;
    if (standard == RQX_STD_GIF) eight = true;
    // imp_type_supported has no run-length 24-bit type for BMP, so the plain one has to be chosen.
    if (standard == RQX_STD_BMP && !eight) compressed = false;
    // A count out of range is replaced here, whereas an explicit data type with such a count is
    // refused below.
    if (eight && (num_colours < kMinColours || num_colours > kMaxColours)) num_colours = kMaxColours;
    if (!eight) {
      num_colours = 0;
      grey = false;
    }
    data_type = eight ? (compressed ? RQX_DT_BYTERUNS : RQX_DT_BYTE)
                      : (compressed ? RQX_DT_RGB_BYTERUNS : RQX_DT_RGB);
  } else if (!imp_type_supported(standard, data_type)) {
    return fail(IMP_BAD_FORMAT, "Unsupported format: %d. Line %d, File %s.\n", data_type, __LINE__,
                kConvertUnit);
  } else if (eight && (num_colours < kMinColours || num_colours > kMaxColours)) {
    // The grey levels and the ramp divide by n - 1 and index up to n - 1 in a byte.
    return fail(IMP_BAD_PARAMETER, "Bad number of colours: %d. Line %d, File %s.\n", num_colours,
                __LINE__, kConvertUnit);
  }
  // Helpers allocate by size but some walk by width and height, so the two must agree. The product
  // is taken in 64 bits because 65536 x 65536 would wrap to 0 in 32 and match an empty image.
  if (p->size < 0 || p->width < 0 || p->height < 0 ||
      static_cast<int64_t>(p->width) * p->height != p->size)
    return fail(IMP_BAD_PARAMETER, "Bad image size. Line %d, File %s.\n", __LINE__, kConvertUnit);
  // An empty image may come without planes; otherwise it needs the index plane or all three colour
  // planes.
  if (p->size > 0 && !p->index_plane && (!p->red_plane || !p->green_plane || !p->blue_plane))
    return fail(IMP_BAD_PARAMETER, "No image planes. Line %d, File %s.\n", __LINE__, kConvertUnit);

  const Messages messages{message_flags, message_period, message};
  if (messages.callback && (message_flags & (IMP_MSG_WRITING | IMP_MSG_FLUSHING)))
    messages.send(IMP_MSG_CONVERTING, "Converting : %s", p->name ? p->name : "");
  const Interrupt check{interrupt_mask, interrupt_period, interrupt};

  // The bits describe the source (index plane, table) and the target (8-bit, colour). 24-bit to
  // grey is 2 and goes to rgb_to_grey; plain grey to indexed is 1 + 2 + 8 = 11 and goes to
  // grey_to_ramp.
  int c = 0;
  if (p->index_plane) c |= kHasIndex;
  if (eight) c |= kTo8Bit;
  if (p->num_colours >= 1) c |= kHasTable;
  if (eight && !grey) c |= kToColour;

  int status = IMP_OK;
  switch (c) {
    case 0: gamma_planes(p, gamma); break;
    case kHasIndex: status = grey_to_rgb(p); break;
    case kTo8Bit: status = rgb_to_grey(p, num_colours, gamma); break;
    case kHasIndex | kHasTable: status = indexed_to_rgb(p, check); break;
    case kHasIndex | kTo8Bit | kHasTable: status = indexed_to_grey(p); break;
    case kTo8Bit | kToColour: {
      status = imp_make_vlt(p, dither_method, num_colours, gamma, interrupt_mask, interrupt_period,
                            interrupt, message_flags, message_period, message);
      // The quantiser leaves the colour planes to its caller. They are given up only on success,
      // so an interrupted or failed run still has its 24-bit image.
      if (status == IMP_OK) {
        release(p->red_plane);
        release(p->green_plane);
        release(p->blue_plane);
      }
      break;
    }
    case kHasIndex | kTo8Bit | kToColour: status = grey_to_ramp(p, num_colours); break;
    // Grey to grey (3) and indexed to indexed (15) end here: the pixels and table stay, whatever
    // colour count was asked for, and just the standard and data type change.
    default: break;  // nothing to change
  }
  // An interruption is returned without being stored as the last error, and the record keeps its
  // old standard and data type.
  if (status != IMP_OK) return result(status);
  p->standard = standard;
  p->data_type = data_type;
  return IMP_OK;
}
