// Fuzz target of the viewer's configuration readers: the bytes are read as a messages
// file (and every key found looked up again), as a setup file for its current project,
// and as a project file for its three directories. Any outcome is fine except a crash, a
// hang or a runaway allocation.
#include <cstdint>
#include <string>
#include <string_view>

#include "forms/layer.h"
#include "fuzz/fuzz_hooks.h"
#include "scout/config.h"
#include "scout/messages.h"

// The window layer's program hooks (the layer's entry is never run here).
int app_main(int, char**, char**) { return 0; }
LRESULT app_window_proc(HWND, UINT, WPARAM, LPARAM) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  MessageTable table;
  table.load(text);
  volatile size_t sink = table.size();
  for (size_t at = 0; at + 1 < size && at < 4096; at += 7) {
    const std::string key(text.substr(at, 16));
    if (const char* found = table.find(key.c_str())) sink = sink + found[0];
  }
  sink = sink + setup_project_name(text).size();
  ProjectDirs dirs{"root", "root", "root"};
  parse_project_file(text, &dirs);
  sink = sink + dirs.dgn_dir.size() + dirs.out_dir.size() + dirs.img_dir.size();
  (void)sink;
  return 0;
}
