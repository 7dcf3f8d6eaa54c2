// Fuzz target of the ISO 8211 map products (ADRG, ASRP): the modules open companion files
// by name, so the bytes become a product in a scratch directory of the target's own. The
// first byte chooses the product and the name opened; then two companion files follow,
// each as a 16-bit little-endian length and its bytes; the rest is the opened file.
// Any outcome is fine except a crash, a hang or a runaway allocation.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "platform/paths.h"
#include "rqx/rqx.h"
#include "tests/support/rqx_read_all.h"

namespace {

// The name opened and the names the two companions are written under.
struct Product {
  const char* opened;
  const char* first;
  const char* second;
};
const Product kProducts[] = {
    {"ABCDEF01.IMG", "ABCDEF01.GEN", nullptr},        // ADRG or ADRI image
    {"ABCDEF01.OVR", "ABCDEF01.GEN", nullptr},        // overview
    {"ABCDEF01.L02", "ABCDEF02.SOU", nullptr},        // ADRG legend
    {"abcdef01.cph", nullptr, nullptr},               // colour patch
    {"FKUSRP01.IMG", "FKUSRP01.GEN", "FKUSRP01.QAL"}, // ASRP image
    {"FKUSRP01.L01", "FKUSRP01.SOU", "FKUSRP01.QAL"}, // ASRP legend
};

std::filesystem::path scratch;

bool set_up() {
  scratch = fuzz_scratch_dir("fuzz_iso8211");
  return plat_chdir(scratch.string());
}

void write(const char* name, const uint8_t* data, size_t size) {
  if (!name) return;
  if (FILE* f = std::fopen(name, "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

// The next companion: its length, then its bytes (cut to what is there).
size_t take(const uint8_t** data, size_t* size) {
  if (*size < 2) return 0;
  size_t n = size_t((*data)[0]) | size_t((*data)[1]) << 8;
  *data += 2;
  *size -= 2;
  return n < *size ? n : *size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = set_up();
  if (!ready || size < 1) return 0;
  const Product& product = kProducts[data[0] % (sizeof kProducts / sizeof kProducts[0])];
  ++data;
  --size;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(scratch, ec)) std::filesystem::remove(entry.path(), ec);
  size_t n = take(&data, &size);
  write(product.first, data, n);
  data += n;
  size -= n;
  n = take(&data, &size);
  write(product.second, data, n);
  data += n;
  size -= n;
  write(product.opened, data, size);
  rqx_read_all::read_file(product.opened);
  return 0;
}
