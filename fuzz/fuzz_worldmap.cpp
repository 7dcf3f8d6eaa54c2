// Fuzz target of the world map's reader: the bytes as a map file, its land mask streamed
// run by run and the time zones of a few places looked up in the planes after it. Any
// outcome is fine except a crash, a hang or a read past the input.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "scout/sun.h"

namespace {
void fuzz_worldmap_run(void* context, int row, int first, int last, bool) {
  if (row < 0 || row >= WORLD_MAP_ROWS || first < 0 || last < first ||
      first >= WORLD_MAP_COLUMNS + WORLD_MAP_RUN_LENGTH)
    __builtin_trap();
  ++*static_cast<int*>(context);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  const int places[][2] = {{0, 0}, {60, 89}, {180, -90}, {359, 45}};
  for (const auto& p : places) {
    FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
    if (!f) return 0;
    int runs = 0, half_hours = 0;
    if (read_world_map_plane(f, fuzz_worldmap_run, &runs)) {
      if (world_map_zone(f, p[0], p[1], &half_hours) && (half_hours < -40 || half_hours > 48))
        __builtin_trap();
    }
    std::fclose(f);
  }
  return 0;
}
