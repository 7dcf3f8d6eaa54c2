// Fuzz target of the render form's view file reader: the bytes are the view file's text;
// its frames are turned into list rows and read back, and the size into a preview. Any
// outcome is fine except a crash, a hang or a runaway allocation.
#include <cstdint>
#include <string_view>

#include "qzx/viewfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ViewFileResult r;
  parse_view_file(std::string_view(reinterpret_cast<const char*>(data), size), &r);
  for (const ViewFrame& f : r.frames) {
    int n = 0;
    if (!frame_of_row(frame_row(f), &n) || n != f.number) __builtin_trap();
  }
  const PreviewSize p = preview_size(1024, 768, r.width, r.height);
  preview_to_image(p.width / 2, p.width, scaled_size(r.width, 0.1));
  return 0;
}
