// Fuzz target of the image editor's read road: the bytes are an image file, read by each
// of the editor's readers (24-bit and palette images into three bands, whole and as a
// subsampled area, 8-bit images with and without the file's colour table, bilevel images)
// into its band records, without a window. Any outcome is fine except a crash, a hang or
// a runaway allocation.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "retoucher/readers.h"
#include "retoucher/retoucher.h"
#include "retoucher/windows.h"

int app_main(int, char**, char**) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = fuzz_scratch_dir("fuzz_retoucher_read") + "/image";
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  reset_retoucher();
  Retoucher& r = rt();
  r.layout = compute_screen_layout(1024, 768, 4, 4, 19, 40);
  // Bands of a few megabytes: the limit's own check is the same for any size.
  r.band_limit = uint64_t(4) << 20;
  init_default_gamma();
  restore_reserved_colours();
  int a = 0, b = 0, c = 0;
  read_rgb_file(1, file, -1, -1, -1, -1, 0, &a, &b, &c);
  for (int n = 0; n < RT_BANDS; ++n) free_band(n);
  read_rgb_file(0, file, 3, 2, 200, 100, 0, &a, &b, &c);
  for (int n = 0; n < RT_BANDS; ++n) free_band(n);
  read_cot_file(1, file, RT_VLT_MODE_FILE, -1, -1, -1, -1, 0, &a);
  read_cot_file(2, file, RT_VLT_MODE_NONE, 1, 1, 50, 50, 0, &b);
  for (int n = 0; n < RT_BANDS; ++n) free_band(n);
  read_bin_file(file, 0, &a);
  for (int n = 0; n < RT_BANDS; ++n) free_band(n);
  return 0;
}
