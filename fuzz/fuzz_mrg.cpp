// Fuzz target of the MRG reader, which reads a header file and then a data file found by
// a name made from the header's. The bytes are: one byte choosing the header name (bit 0:
// a "241.mrg" header, else "h.mrg"; bit 1: capitals), two bytes (little-endian) giving the
// header file's length, the header file, and the data file (the rest). Both are written
// into a scratch directory of the target's own and the header is read through the
// library. Any outcome is fine except a crash, a hang or a runaway allocation.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "tests/support/rqx_read_all.h"

namespace {

bool write_bytes(const std::string& path, const uint8_t* data, size_t size) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  bool ok = std::fwrite(data, 1, size, out) == size;
  return std::fclose(out) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const std::string& dir = fuzz_scratch_dir("fuzz_mrg");
  bool kind1 = data[0] & 1, capitals = data[0] & 2;
  size_t header = std::min<size_t>(size - 3, size_t(data[1]) | size_t(data[2]) << 8);
  std::string stem = dir + (capitals ? "/MAP" : "/map");
  std::string header_name = stem + (kind1 ? "241" : "H") + (capitals ? ".MRG" : ".mrg");
  std::string data_name = stem + (kind1 ? "243" : "R") + (capitals ? ".MRG" : ".mrg");
  if (!capitals && !kind1) {
    header_name = stem + "h.mrg";
    data_name = stem + "r.mrg";
  }
  if (!write_bytes(header_name, data + 3, header) || !write_bytes(data_name, data + 3 + header, size - 3 - header))
    return 0;
  rqx_read_all::read_file(header_name.c_str());
  std::remove(header_name.c_str());
  std::remove(data_name.c_str());
  return 0;
}
