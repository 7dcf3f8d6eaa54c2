// Fuzz target of the render job form's view-file reader: the bytes are a view file read
// for its extent and its frames, and each frame's list row is formed. Any outcome is fine
// except a crash, a hang or a runaway allocation.
#include <cstdint>
#include <cstdio>

#include "jobpanel/extent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  for (bool frames : {false, true}) {
    FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!in) return 0;
    const ViewFileInfo info = read_view_stream(in, frames);
    std::fclose(in);
    for (const ViewFrame& f : info.frames) (void)frame_row_text(f);
    if (info.x_max && info.y_max) (void)region_outline(make_extent(*info.x_max, *info.y_max, 0.1));
  }
  return 0;
}
