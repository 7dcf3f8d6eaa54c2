// Fuzz target of the colour-table reader: the bytes are read as a ".tbl" file from the
// target's own directory and from memory, and the two readings must agree; the palette
// name is made from the bytes as a file name. Any outcome is fine except a crash, a hang,
// a runaway allocation or readings that differ.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "mated/colour_table.h"

int qz_printf_ui(int, const char*) { return 0; }
int yes_no_box(const char*, const char*, const char*) { return 0; }
int edit_search_path(const char*, const char*) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string& dir = fuzz_scratch_dir("fuzz_tbl");
  const std::string path = dir + "/in.tbl";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  Colour_table from_file, from_memory;
  if (read_colour_table(path, &from_file)) {
    parse_colour_table(data, size, &from_memory);
    if (from_file.count != from_memory.count || from_file.words != from_memory.words) std::abort();
  }
  (void)colour_table_palette_name(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
