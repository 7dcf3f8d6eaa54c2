// Gadget symbols read from symbol files and built at a scale: the file's header, map,
// the symbol's record and its rows are each checked against the file before they are
// used; scaled rows are built column map by column map, repeated rows copied.

#include "forms/fi_symbol.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "forms/symbol_font_format.h"

namespace {

constexpr int kFailed = 1;
constexpr size_t kHeaderBytes = symfont::kDescriptorsAt;  // magic, two words, the map
constexpr double kReduction = 0.1;
constexpr double kMostFactor = 8.0 * kSymbolBufferBytes + 2;

uint32_t word_at(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct Threshold {
  double at_least;
  const char* pattern;
};
constexpr Threshold kPatterns[] = {
    {0.95, "11111111110111111111"}, {0.9, "1111101111"}, {0.85, "11110111110111101111"},
    {0.8, "11011"}, {0.75, "1101"}, {0.67, "101"}, {0.6, "10101"}, {0.5, "10"},
    {0.4, "01010"}, {0.3333, "010"}, {0.25, "0100"}, {0.2, "00100"}, {0.1666, "001000"},
    {0.1, "0000010000"}};
constexpr const char* kSmallPattern = "000000010000000";
constexpr const char* kNothingPattern = "0";

uint8_t FI_bitmap_buffer[kSymbolBufferBytes];  // the work buffer

// How many output columns (rows) each source column (row) gives along one axis.
struct AxisMap {
  std::vector<int> count;
  int total = 0;
};

AxisMap axis_map(int source, double f) {
  AxisMap m;
  m.count.resize(size_t(source));
  if (source <= 0) return m;
  if (f > kMostFactor) f = kMostFactor;  // never reached by a symbol that is built
  const bool grow = f >= 1;
  const int whole = grow ? int(f) : 0;
  const char* pattern = FI_scale_pattern(grow ? f - whole : f, !grow);
  const size_t length = std::strlen(pattern);
  for (int k = 0; k < source; ++k) {
    const int keep = pattern[size_t(k) % length] == '1' ? 1 : 0;
    m.count[size_t(k)] = grow ? whole + keep : keep;
    m.total += m.count[size_t(k)];
  }
  return m;
}

// A growing factor past `bound` cannot fit whatever the other axis does: it skips the
// reductions of 0.1 that could not make it fit (infinite factors start at the bound).
double skip_to(double f, double bound) {
  if (!(f > bound)) return f;
  if (!std::isfinite(f)) return std::floor(bound);
  return f - std::ceil((f - bound) / kReduction) * kReduction;
}

}  // namespace

const char* FI_scale_pattern(double f, bool small) {
  for (const Threshold& t : kPatterns)
    if (f >= t.at_least) return t.pattern;
  return small ? kSmallPattern : kNothingPattern;
}

int FI_read_symbol_from(SymbolFile* file, FI_symbol_desc* desc) {
  desc->bitmap.clear();
  if (!file) return kFailed;
  uint8_t header[kHeaderBytes];
  if (file->read(header, 1, sizeof header) != sizeof header) return kFailed;
  if (std::memcmp(header, symfont::kMagic, symfont::kMagicBytes) != 0) return kFailed;
  const uint32_t total = word_at(header + symfont::kTotalAt);
  const uint32_t bits_offset = word_at(header + symfont::kBitsOffsetAt);
  const int64_t length = file->length();
  // The records lie between the map and the bits, the bits within the total, the total
  // within the file.
  if (bits_offset < symfont::kBitsOffsetBase || bits_offset > total) return kFailed;
  if (length >= 0 && uint64_t(total) + symfont::kCountedFrom > uint64_t(length)) return kFailed;
  const unsigned k = header[symfont::kMapAt + desc->index];
  if (k == 0) return kFailed;
  if (k > (bits_offset - symfont::kBitsOffsetBase) / symfont::kDescriptorBytes) return kFailed;
  uint8_t record[symfont::kDescriptorBytes];
  const long record_at = long(symfont::kBitsOffsetBase + symfont::kDescriptorBytes * k);
  if (file->seek(record_at, SEEK_SET) != 0 || file->read(record, 1, sizeof record) != sizeof record)
    return kFailed;
  const uint32_t offset = uint32_t(record[symfont::kDescBitmapAt]) |
                          uint32_t(record[symfont::kDescBitmapAt + 1]) << 8;
  const int width = record[symfont::kDescWidthAt], height = record[symfont::kDescHeightAt];
  const size_t n = symfont::row_bytes(width) * size_t(height);
  const uint64_t bits_at = uint64_t(bits_offset) + symfont::kCountedFrom + offset;
  if (bits_at + n > uint64_t(total) + symfont::kCountedFrom) return kFailed;
  // Rows are read into a zero-filled block a byte longer than their even length.
  const size_t even = (n + 1) & ~size_t(1);
  std::vector<uint8_t> bitmap(even + 1, 0);
  if (n > 0 && (file->seek(long(bits_at), SEEK_SET) != 0 || file->read(bitmap.data(), 1, n) != n))
    return kFailed;
  desc->metrics[0] = record[symfont::kDescAdvanceAt];
  desc->metrics[1] = record[symfont::kDescCellHeightAt];
  desc->x_offset = record[symfont::kDescXOffsetAt];
  desc->y_offset = record[symfont::kDescYOffsetAt];
  desc->height = uint8_t(height);
  desc->width = uint8_t(width);
  desc->total_height = uint8_t(desc->y_offset + desc->height);
  desc->total_width = uint8_t(desc->x_offset + desc->width);
  desc->bitmap = std::move(bitmap);
  return 0;
}

int FI_read_symbol(const char* path, FI_symbol_desc* desc) {
  desc->bitmap.clear();
  if (!path) return kFailed;
  SymbolFile* file = Open_symbol_file(path, "rb");
  const int result = FI_read_symbol_from(file, desc);
  Close_symbol_file(file);
  return result;
}

void FI_symbol_size(const FI_symbol_desc& desc, double sx, double sy, int* width, int* height) {
  auto scaled = [](int size, double f) {
    const double v = size * f;
    return v >= 0 && v < 1e9 ? int(v) : 0;
  };
  *width = scaled(desc.total_width, sx);
  *height = scaled(desc.total_height, sy);
}

void FI_fit_symbol_factors(double x1, double y1, double x2, double y2, double ref_width,
                           double ref_height, double* sx, double* sy) {
  *sx = ref_width > 0 ? std::trunc(x2 - x1) / ref_width : 1.0;
  *sy = ref_height > 0 ? std::trunc(y2 - y1) / ref_height : 1.0;
}

bool FI_build_scaled_symbol(const FI_symbol_desc& desc, double sx, double sy,
                            FI_scaled_symbol* out) {
  *out = FI_scaled_symbol{};
  if (desc.bitmap.empty()) return false;
  const int w = desc.width, h = desc.height;
  // The fewest columns and rows the other axis can come down to; with none, nothing is
  // built. An axis that would overflow the buffer over those alone skips ahead.
  const int least_columns = sx >= 1 ? w : axis_map(w, sx).total;
  const int least_rows = sy >= 1 ? h : axis_map(h, sy).total;
  const double room = kSymbolBufferBytes;
  if (least_rows > 0 && w > 0) sx = skip_to(sx, 2 + 8 * room / (double(w) * least_rows));
  if (least_columns > 0 && h > 0) sy = skip_to(sy, 2 + room / (double(h) * ((least_columns + 7) / 8)));
  AxisMap columns = axis_map(w, sx), rows = axis_map(h, sy);
  // Growing factors come down by 0.1 while the bitmap really built would not fit.
  while (size_t(columns.total + 7) / 8 * size_t(rows.total) > size_t(kSymbolBufferBytes)) {
    if (sx >= 1) {
      sx -= kReduction;
      columns = axis_map(w, sx);
    }
    if (sy >= 1) {
      sy -= kReduction;
      rows = axis_map(h, sy);
    }
  }
  const int out_w = columns.total, out_h = rows.total;
  const size_t out_row = (size_t(out_w) + 7) / 8, in_row = symfont::row_bytes(w);
  std::memset(FI_bitmap_buffer, 0, out_row * size_t(out_h));
  size_t y = 0;
  for (int r = 0; r < h; ++r) {
    const int repeat = rows.count[size_t(r)];
    if (repeat == 0) continue;
    const uint8_t* in = desc.bitmap.data() + size_t(r) * in_row;
    uint8_t* row = FI_bitmap_buffer + y * out_row;
    int x = 0;
    for (int c = 0; c < w; ++c) {
      const bool ink = (in[c / 8] >> (c % 8)) & 1;
      for (int k = 0; k < columns.count[size_t(c)]; ++k, ++x)
        if (ink) row[x / 8] |= uint8_t(1u << (x % 8));
    }
    for (int k = 1; k < repeat; ++k) std::memcpy(row + size_t(k) * out_row, row, out_row);
    y += size_t(repeat);
  }
  out->width = out_w;
  out->height = out_h;
  out->row_bytes = int(out_row);
  out->bits = FI_bitmap_buffer;
  out->sx = sx;
  out->sy = sy;
  return true;
}
