// Fuzz target of the output form's remembered-directory file: the bytes are the file, its
// rows are read into the table and the table is written back. Any outcome is fine except a
// crash, a hang or a runaway allocation.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_hooks.h"
#include "fuzz/fuzz_scratch.h"
#include "mated/outspec.h"

void outspec_update_dir_rows(const std::string& application);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = fuzz_scratch_dir("fuzz_outspec_dirs") + "/dirs.txt";
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  outspec_load_dir_file(file.c_str());
  outspec_set_dir_file(file.c_str());
  outspec_update_dir_rows("outspec");
  outspec_set_dir_file(nullptr);
  return 0;
}
