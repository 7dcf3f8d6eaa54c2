// Output names of the scanline renderer's frames.
#include "scanshade/scanshade.h"

int frame_output_name(const char* outfilename, const char* basename, int start_frame,
                      int frame_number, char* out, size_t size) {
  return render_output_name("scanshade", outfilename, basename, start_frame, frame_number, out,
                            size);
}
