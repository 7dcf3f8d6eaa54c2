// Fuzz target of the renderers' name tables: the bytes are a sequence file in a scratch
// directory, which is the working directory, so the file can name itself, names in it and
// frame ranges. The table it expands to must hold names only when the expansion succeeded.
// Any other outcome is fine except a crash, a hang or a runaway allocation.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "commline/commline.h"
#include "fuzz/fuzz_scratch.h"
#include "qzprintf/qzprintf.h"

int qz_printf_ui(int, const char*) { return 0; }

namespace {

int ignore(const char*) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    const std::string& dir = fuzz_scratch_dir("fuzz_name_table");
    setenv("ORVANTA", dir.c_str(), 1);
    qz_printf_set_batchprint(ignore);
    if (chdir(dir.c_str()) != 0) std::abort();
    return true;
  }();
  (void)ready;
  if (FILE* f = std::fopen("in.seq", "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  char** table = nullptr;
  const int ok = append_2_table("in.seq", &table);
  if (!ok && table && table[0]) __builtin_trap();
  free_table(table);
  return 0;
}
