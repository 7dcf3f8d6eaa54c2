// Block descriptor files (blockfiles.h): lines of "x0 y0 x1 y1 file [file file]", in image
// pixels or, after a first line ".world", in world coordinates through the first band's
// transformation; each block written as an 8-bit file per named band.
#include "retoucher/blockfiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "qzprintf/qzprintf.h"
#include "retoucher/commands.h"
#include "retoucher/retoucher.h"
#include "retoucher/tilestore.h"
#include "retoucher/windows.h"
#include "retoucher/writers.h"
#include "rqx/rqx.h"

namespace {

constexpr size_t kDescriptorLine = 158;  // the longest line a descriptor file holds
constexpr int kBlockWarningLevel = 2, kBlockWarningBeep = 2;
constexpr int kOneName = 5, kThreeNames = 7;

bool block_valid_band(int b) { return b >= 0 && b < RT_BANDS && rt().bands[size_t(b)].bytes > 0; }

void report_bad_line(int number, const std::string& line) {
  qz_printf(kBlockWarningLevel, "syntax error on line %d of block descriptor file\n%s", number, line.c_str());
}

int write_block(int band, const std::string& name, int x0, int y0, int x1, int y1) {
  const RtBand& b = rt().bands[size_t(band)];
  if (b.format & FMT_TILED) return stile_write_area(b.image_id, x0, y0, x1, y1, name.c_str());
  return write_cot_file(band, name, RQX_DT_BYTE, x0, y0, x1, y1);
}

}  // namespace

int write_cot_block_files(const std::string& path) {
  Retoucher& r = rt();
  if (r.active >= 0) r.selected = r.active;
  std::ifstream in(path);
  if (!in) {
    char text[512];
    std::snprintf(text, sizeof text, "failed to open file %s\n", path.c_str());
    show_field(MSG_STATUS, text);
    beep(kBlockWarningBeep);
    return -1;
  }
  if (r.selected < 0 || r.selected >= RT_WINDOWS) return 0;
  const RtWindow& w = r.windows[size_t(r.selected)];
  std::string line;
  int number = 0;
  if (!std::getline(in, line)) return 0;
  ++number;
  char first[kDescriptorLine + 1] = {};
  bool world = false;
  if (line.size() <= kDescriptorLine && std::sscanf(line.c_str(), "%158s", first) == 1 &&
      std::strcmp(first, ".world") == 0) {
    world = true;
    if (!std::getline(in, line)) return 0;
    ++number;
  }
  do {
    if (line.size() > kDescriptorLine) {
      report_bad_line(number, line);
      continue;
    }
    double v[4] = {0, 0, 0, 0};
    char names[3][kDescriptorLine + 1] = {};
    const int n = std::sscanf(line.c_str(), "%lf %lf %lf %lf %158s %158s %158s", &v[0], &v[1], &v[2], &v[3],
                              names[0], names[1], names[2]);
    if (n <= 0) continue;  // a blank line
    if (n != kOneName && n != kThreeNames) {
      report_bad_line(number, line);
      continue;
    }
    // Corners that are no numbers (nan, inf) or lie beyond any pixel coordinate, also once
    // turned through the band's transformation, make the line bad.
    int c[4] = {0, 0, 0, 0};
    bool corners = true;
    if (world && block_valid_band(w.bands[0])) {
      // The band's transformation: its scale as the pixel size, its offset as the origin.
      const double* m = r.bands[size_t(w.bands[0])].matrix;
      const double size = m[0] != 0.0 ? std::fabs(m[0]) : 1.0;
      for (int i = 0; i < 4; i += 2) {
        corners = corners && world_to_image_pixel(size, m[3], m[7], v[i], v[i + 1], &c[i], &c[i + 1]);
        c[i] = std::max(c[i], 0), c[i + 1] = std::max(c[i + 1], 0);
      }
    } else {
      for (int i = 0; i < 4; ++i) corners = corners && truncated_coordinate(v[i], &c[i]);
    }
    if (!corners) {
      report_bad_line(number, line);
      continue;
    }
    const int bands = n == kThreeNames ? 3 : 1;
    for (int s = 0; s < bands; ++s)
      if (block_valid_band(w.bands[s])) write_block(w.bands[s], names[s], c[0], c[1], c[2], c[3]);
  } while (++number, std::getline(in, line));
  return 0;
}

void cmd_write_cot_blocks() {
  Retoucher& r = rt();
  constexpr const char* kCommand = "Write COT format file";
  if (r.active < 0 || !is_picture_window(r.windows[size_t(r.active)])) {
    show_field(MSG_STATUS, "no image present");
    beep(kBlockWarningBeep);
    return;
  }
  char prompt[128];
  std::snprintf(prompt, sizeof prompt, "Enter block descriptor file [%s]", r.block_file.c_str());
  for (;;) {
    const int kind = wait_for_input(kCommand, prompt, WAIT_KEYIN);
    if (kind == IN_KEYIN) {
      const std::string path = r.keyin[0] ? complete_path(r.keyin) : complete_path(r.block_file.c_str());
      write_cot_block_files(path);
      break;
    }
    if (kind == IN_RESET || kind == IN_QUIT) break;
  }
  clear_field(MSG_COMMAND);
  clear_field(MSG_PROMPT);
  clear_field(MSG_KEYIN);
}
