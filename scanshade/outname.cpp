// Output names of the frames of a render (both renderers): a single image is written
// under the name it was given, whole (the default extension only added when it has none);
// an animation numbers its frames after the first 3 characters of its base name.
#include <cstdio>
#include <cstring>
#include <string>

#include "commline/commline.h"
#include "scanshade/job.h"

namespace {

// The extension of a frame name: that of path, else "." and the default extension; at
// most 4 characters.
std::string frame_extension(const char* path) {
  std::string ext = path ? __extname(path) : "";
  if (ext.empty()) ext = std::string(".") + output_spec().default_ext;
  return ext.substr(0, 4);
}

// The directory part of path taken relative to the start directory where it should be.
bool output_dir(const char* path, std::string* dir) {
  char text[FILESPEC_SIZE + 4096];
  std::snprintf(text, sizeof text, "%s", path ? __dirname(path) : "");
  if (!pwd_fix_outfile(text, sizeof text)) return false;
  *dir = text;
  return true;
}

// The part of path after its directory.
const char* file_part(const char* path) { return path + std::strlen(__dirname(path)); }

}  // namespace

int render_output_name(const char* default_base, const char* outfilename, const char* basename,
                       int start_frame, int frame_number, char* out, size_t size) {
  if (!out || size == 0) return 0;
  const char* source = start_frame != 0 ? basename : outfilename;
  if (source && std::strlen(source) >= size_t(FILESPEC_SIZE)) return 0;
  std::string dir;
  if (!output_dir(source, &dir)) return 0;
  std::string name;
  if (start_frame != 0) {
    char number[16];
    std::snprintf(number, sizeof number, "%05d", frame_number);
    name = dir + std::string(__basename(source)).substr(0, 3) + number + frame_extension(source);
  } else if (outfilename) {
    name = dir + output_file_name(file_part(source));
  } else {
    name = dir + default_base + frame_extension(nullptr);
  }
  if (name.size() >= size) return 0;
  std::memcpy(out, name.c_str(), name.size() + 1);
  return 1;
}
