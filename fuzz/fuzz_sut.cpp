// Fuzz target of the super-tile catalogue reader: the bytes are catalogue text. The reader
// opens the sub-files the catalogue names as they are named, so the target works in a
// scratch directory of its own, holding a few small sub-files that a catalogue of 128 x 128
// pixels in tiles of 32, two by two tiles a sub-file, names s0 to s3 (and "rgb", an RGB
// sub-file of 40 x 30); inputs that name anything outside it (an absolute path, a drive
// letter, a ".." component) are passed over before anything is opened. Any outcome is fine
// except a crash, a hang or a runaway allocation.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "rqx/rqx.h"
#include "tests/support/rqx_read_all.h"

namespace {

// A tiled sub-file made through the library.
void make_subfile(const char* name, int type, int width, int height) {
  GFILE* f = rqx_open_w(name);
  if (!f) return;
  int32_t v = width;
  rqx_set_hdr_data(f, RQX_HDR_WIDTH, &v);
  v = height;
  rqx_set_hdr_data(f, RQX_HDR_HEIGHT, &v);
  v = type;
  rqx_set_hdr_data(f, RQX_HDR_DATA_TYPE, &v);
  v = 32;
  rqx_set_hdr_data(f, RQX_HDR_TILE_SIZE, &v);
  std::vector<unsigned char> line(static_cast<size_t>(width));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) line[size_t(x)] = static_cast<unsigned char>(x * 7 + y * 3);
    if (type == RQX_DT_RGB) rqx_put_rgb_line(f, line.data(), line.data(), line.data());
    else rqx_put_line(f, line.data());
  }
  rqx_close(f);
}

std::filesystem::path scratch;

void remove_scratch() {
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
}

bool set_up() {
  std::error_code ec;
  scratch = plat_temp_name("fuzz_sut_", "");
  if (!std::filesystem::create_directories(scratch, ec)) return false;
  std::atexit(remove_scratch);
  if (!plat_chdir(scratch.string())) return false;
  for (const char* name : {"s0", "s1", "s2", "s3"}) make_subfile(name, RQX_DT_BYTE, 64, 64);
  make_subfile("rgb", RQX_DT_RGB, 40, 30);
  return true;
}

bool separator(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '#'; }

// Whether a token could name a file outside the working directory.
bool leaves_scratch(const std::string& token) {
  if (token.empty()) return false;
  if (token[0] == '/' || token[0] == '\\' || token[0] == '~') return true;
  if (token.size() >= 2 && token[1] == ':') return true;
  size_t start = 0;
  for (size_t i = 0; i <= token.size(); ++i) {
    if (i == token.size() || token[i] == '/' || token[i] == '\\') {
      if (token.compare(start, i - start, "..") == 0) return true;
      start = i + 1;
    }
  }
  return false;
}

// Every piece of the text between separators is a possible name: none may leave.
bool confined(const uint8_t* data, size_t size) {
  std::string token;
  for (size_t i = 0; i <= size; ++i) {
    if (i == size || separator(data[i])) {
      if (leaves_scratch(token)) return false;
      token.clear();
    } else {
      token.push_back(static_cast<char>(data[i]));
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = set_up();
  if (!ready || !confined(data, size)) return 0;
  FILE* out = std::fopen("catalogue.sut", "wb");
  if (!out) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);
  rqx_read_all::read_file("catalogue.sut");
  return 0;
}
