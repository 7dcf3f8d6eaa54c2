// Fuzz target of the forms library's symbol reader: the bytes are a symbol file read from
// memory, as a resource one is; the symbol of every code is read, and the first few read are
// built at a few scales, growing and shrinking, that reach the work buffer's limit. Any
// outcome is fine except a crash, a hang or a runaway allocation; a refused read leaves
// no bitmap, and a built symbol fits the buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "forms/fi_symbol.h"

namespace {
constexpr double kScales[][2] = {{0.5, 0.5}, {1.5, 1.0}, {0.05, 1.05}, {40, 40}, {59.11, 17.17}};
constexpr int kScaledSymbols = 4;  // symbols built at the scales, per input
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int scaled = 0;
  for (int code = 0; code < 256; ++code) {
    auto file = SymbolFile::memory(data, size);
    FI_symbol_desc d;
    d.index = uint8_t(code);
    if (FI_read_symbol_from(file.get(), &d) != 0) {
      if (!d.bitmap.empty()) std::abort();
      continue;
    }
    if (d.bitmap.size() < (size_t(d.width) + 7) / 8 * d.height) std::abort();
    if (scaled++ >= kScaledSymbols) continue;
    for (const auto& s : kScales) {
      FI_scaled_symbol out;
      if (!FI_build_scaled_symbol(d, s[0], s[1], &out)) std::abort();
      if (size_t(out.row_bytes) * size_t(out.height) > size_t(kSymbolBufferBytes)) std::abort();
    }
  }
  return 0;
}
