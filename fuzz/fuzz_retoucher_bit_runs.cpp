// Fuzz target of the editor's run-length 1-bit decoders: the first four bytes choose the
// kind (plain rows or tagged lines), the width, the height and the first line; the rest is
// the run data, decoded within its length into a bitmap of exactly the rows asked.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "retoucher/display.h"

int app_main(int, char**, char**) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHead = 4;
  if (size < kHead) return 0;
  const bool tagged = data[0] & 1;
  const int64_t width = 1 + data[1], height = 1 + (data[2] & 63), first_line = data[3];
  const int64_t stride = (width + 15) / 16 * 16;
  std::vector<uint16_t> bits(size_t(stride / 16 * height), 0);
  const uint8_t* runs = data + kHead;
  const int64_t bytes = int64_t(size - kHead);
  if (tagged) unpack_tagged_bit_runs(runs, bytes, first_line, width, height, stride, bits.data());
  else unpack_bit_runs(runs, bytes, width, height, stride, bits.data());
  return 0;
}
