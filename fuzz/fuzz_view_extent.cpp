// Fuzz target of the render job form's view-file reader: the bytes are a view file read
// for its extent and its frames, and each frame's list row is formed; the region of its
// extent stays inside the image at every scale. Any outcome is fine except a crash, a
// hang or a runaway allocation.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "jobpanel/extent.h"

namespace {

// The region the response file would give lies inside the image.
void check_inside(const ImageExtent& e) {
  const Region& r = e.region;
  if (r.ileft < 0 || r.itop < 0 || r.ileft > r.iright || r.itop > r.ibottom ||
      r.iright >= e.width || r.ibottom >= e.height)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  for (bool frames : {false, true}) {
    FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!in) return 0;
    const ViewFileInfo info = read_view_stream(in, frames);
    std::fclose(in);
    for (const ViewFrame& f : info.frames) (void)frame_row_text(f);
    if (info.x_max && info.y_max) {
      ImageExtent e = make_extent(*info.x_max, *info.y_max, 0.1);
      check_inside(e);
      (void)region_outline(e);
      for (double scale : {5.0, 0.3, 1.0}) {
        rescale(&e, scale);
        check_inside(e);
      }
    }
  }
  return 0;
}
