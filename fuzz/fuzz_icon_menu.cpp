// Fuzz target of the icon menu's readers: the bytes as an entry file decoded for a few
// window sizes (every entry's rectangle must then lie within the window layer's
// coordinates), and as a picture cache file of the size its first byte picks. Any outcome
// is fine except a crash, a hang or a runaway allocation.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "forms/layer.h"
#include "fuzz/fuzz_hooks.h"
#include "fuzz/fuzz_scratch.h"
#include "scout/commands.h"
#include "scout/icon_menu.h"

// The window layer's program hooks (the layer's entry is never run here).
int app_main(int, char**, char**) { return 0; }
LRESULT app_window_proc(HWND, UINT, WPARAM, LPARAM) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int sizes[][2] = {{800, 160}, {1, 1}, {4000, 3000}};
  for (const auto& s : sizes) {
    std::vector<menu_entry> entries;
    if (!decode_menu_entries(data, size, s[0], s[1], &entries)) continue;
    for (const menu_entry& e : entries)
      if (e.x1 < -32768 || e.x2 > 32767 || e.y1 < -32768 || e.y2 > 32767 || e.keyin[23] != 0)
        std::abort();
  }
  const std::string path = fuzz_scratch_dir("fuzz_icon_menu") + "/M8a0a0.kxm";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  std::vector<uint8_t> block(size ? size_t(data[0]) * 16 : 0);
  volatile bool sink = read_menu_cache_file(path.c_str(), &block);
  (void)sink;
  return 0;
}
