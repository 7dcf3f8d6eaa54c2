// Fuzz target of the file-type table's reader: the bytes are filetype.dat in a scratch
// suite root; the table is loaded and a few names looked up, then the bytes are also taken
// as a path to normalise and classify. Any outcome is fine except a crash, a hang or a
// runaway allocation.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "imgcommon/filetype.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    const std::string d = fuzz_scratch_dir("fuzz_filetype_dat");
    setenv("ORVANTA", d.c_str(), 1);
    return d;
  }();
  // Each input is a new file: the table is read again whatever the clock says.
  const std::string file = dir + "/" + FILETYPE_FILE_NAME;
  std::remove(file.c_str());
  load_file_types();
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  load_file_types();
  uint32_t mask = 0;
  for (const char* name : {"a.tif", "b.seq", "c.glim", "d", "e.xyz", "f.TIF"}) file_type_of_name(name, &mask);
  const std::string text(reinterpret_cast<const char*>(data), size);
  normalize_path(text);
  file_type_of_name(text, &mask);
  classify_file((dir + "/" + text).substr(0, 4096), &mask);
  return 0;
}
