// Fuzz target of the setup file reader: the bytes are the settings directory's setup.txt
// (or, with the first byte odd, the suite root's), every key is read and its raster output
// value taken apart, and one key is changed, which rewrites the file from what was read.
// Any outcome is fine except a crash, a hang or a runaway allocation.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "qzx/setup.h"

static void save(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    const std::string d = fuzz_scratch_dir("fuzz_setup_file");
    std::filesystem::create_directories(d + "/settings");
    std::filesystem::create_directories(d + "/root/orvant");
    setenv("ORVANTA", (d + "/root").c_str(), 1);
    setenv("ORVANTA_WINDIR", (d + "/settings").c_str(), 1);
    return d;
  }();
  std::error_code ignored;
  std::filesystem::remove(setup_file_in_settings(), ignored);
  std::filesystem::remove(setup_file_in_root(), ignored);
  const bool in_root = size > 0 && (data[0] & 1);
  save(in_root ? setup_file_in_root() : setup_file_in_settings(), data, size);
  for (const char* key : {SETUP_WARNING, SETUP_RASTER_OUTPUT, SETUP_PORT, SETUP_IMAGE_WIDTH,
                          SETUP_IMAGE_HEIGHT, SETUP_PROJECT, "other"}) {
    if (const char* value = get_setup_value(key)) parse_raster_output(value);
  }
  set_setup_value(SETUP_PROJECT, "fuzz.prj");
  return 0;
}
