// Run-length converters of one line, shared with the Sun raster module: bilevel packed
// lines to alternating run counts, grey lines to (value, length) pairs, colour planes to
// four-byte run records.
//
// Every converter stops at the room the caller gives: what did not fit is reported as a
// result short of the width, with an estimate of the room needed in *size.

#include "rqx/rqx_module.h"

namespace {

constexpr int kLongestCount = 0xFFFF;   // a 16-bit run count
constexpr int kLongestRecord = 255;     // pixels of one colour record

inline int packed_bit(const uint16_t* line, int p) {
  return (line[p / 16] >> (15 - p % 16)) & 1;
}

}  // namespace

// Counts of alternating runs of 0 and 1 bits, beginning with a 0 run (possibly empty) and
// ending with a 0 run (a final empty one after a line that ends in 1 bits), so that a
// line always has an odd number of counts. A run longer than a count holds goes on after
// an empty run of the other bit.
int RQX_PNM_packed_to_rle(int32_t* size, int width, const uint16_t* line, uint16_t* runs) {
  const int capacity = *size > 0 ? *size / 2 : 0;
  int counts = 0;
  int covered = 0;
  int bit = 0;  // the bit whose run is counted next
  if (width < 0) width = 0;
  for (;;) {
    // The run of `bit` starting at `covered`, limited to one count.
    int end = covered;
    while (end < width && end - covered < kLongestCount && packed_bit(line, end) == bit) ++end;
    if (counts == capacity) {
      *size = (counts + (bit == 1 ? 256 : 128)) * 2;
      return covered;
    }
    // The last run of 1 bits needs room for the closing empty run after it, or the list
    // would not be a whole line.
    if (bit == 1 && end == width && counts + 1 == capacity) {
      *size = (counts + 128) * 2;
      return covered;
    }
    runs[counts++] = static_cast<uint16_t>(end - covered);
    covered = end;
    bit ^= 1;
    if (covered == width && bit == 1) break;  // ended on a 0 run: the count is odd
  }
  *size = counts * 2;
  return covered;
}

// Pairs of 16-bit words (value, length) of the runs of equal bytes; a run longer than a
// length word holds goes on in a further pair of the same value.
int RQX_PNM_gs_to_rle(int32_t* size, int width, const unsigned char* line, uint16_t* runs) {
  const int capacity = *size > 0 ? *size / 2 : 0;
  int words = 0;
  int covered = 0;
  while (covered < width) {
    int end = covered + 1;
    while (end < width && end - covered < kLongestCount && line[end] == line[covered]) ++end;
    if (words + 2 > capacity) {
      // Room for the value word at most: the run is not counted.
      *size = (words + (words < capacity ? 1 : 0) + 128) * 2;
      return covered;
    }
    runs[words++] = line[covered];
    runs[words++] = static_cast<uint16_t>(end - covered);
    covered = end;
  }
  *size = words * 2;
  return covered;
}

// Records of four bytes, red, green, blue and the run length (1 to 255), one per run of
// equal colours; a longer run is written as records of 255 followed by the rest.
int RQX_PNM_rgb_to_rle(int32_t* size, int width, const unsigned char* red, const unsigned char* green,
                       const unsigned char* blue, unsigned char* records) {
  const int capacity = *size > 0 ? *size / 4 : 0;
  int units = 0;
  int covered = 0;
  while (covered < width) {
    int end = covered + 1;
    while (end < width && end - covered < kLongestRecord && red[end] == red[covered] &&
           green[end] == green[covered] && blue[end] == blue[covered])
      ++end;
    if (units == capacity) {
      *size = (units + 128) * 4;
      return covered;
    }
    unsigned char* record = records + 4 * units++;
    record[0] = red[covered];
    record[1] = green[covered];
    record[2] = blue[covered];
    record[3] = static_cast<unsigned char>(end - covered);
    covered = end;
  }
  *size = units * 4;
  return covered;
}
