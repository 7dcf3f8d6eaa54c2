// Fuzz target of the image editor's defaults file: the bytes are the file, read line by
// line into the editor's settings. Any outcome is fine except a crash, a hang or a runaway
// allocation; the Warnings go to a hook that drops them.
#include <cstdint>
#include <cstdio>

#include "qzprintf/qzprintf.h"
#include "retoucher/defaults.h"
#include "retoucher/retoucher.h"

int app_main(int, char**, char**) { return 0; }

namespace {
int drop_message(const char*) { return 0; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  reset_retoucher();
  // A true-colour display without a picture window: applying a gamma loads no colour table.
  rt().display_mode = DM_START | DM_TC;
  qz_printf_set_batchprint(drop_message);
  if (size == 0) return 0;
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (!f) return 0;
  read_defaults_file(f);
  std::fclose(f);
  return 0;
}
