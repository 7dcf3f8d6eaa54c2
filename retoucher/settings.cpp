// The file settings keyins (settings.h): each shows the current value in message field 2,
// asks with a keyin, and shows the new value there.
#include "retoucher/settings.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "retoucher/commands.h"
#include "retoucher/retoucher.h"
#include "retoucher/tilestore.h"

namespace {

// Lets the user view and change the path prefix, the tile store's memory limit and tile size, and
// the value range, tile size and increment of file output. The commands keep their values in the
// shared Retoucher record and redisplay the value in force after the prompt. Numbers come through
// ask_integer, which leaves the setting alone on a cancel or an answer without digits, while the
// path prompt repeats until it gets a usable directory or a cancel.
constexpr int kFirstTileCode = 5, kLastTileCode = 10;
// Pairs of typed dimension and stored code, the code being the power of two: 64 is 6, as 1 << 6 =
// 64. A 0 is stored as 0.
constexpr int kTileDimensions[][2] = {{0, 0}, {32, 5}, {64, 6}, {128, 7}, {256, 8}, {512, 9}};

// Formats must use %ld, since every value is passed as a long; a format may use fewer than three.
void settings_show(const char* format, long a, long b = 0, long c = 0) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b, c);
  show_field(MSG_STATUS, text);
}

// A keyin's leading integer; false for a reset, a quit or a keyin without one.
bool ask_integer(const char* command, const char* prompt, long* value) {
  for (;;) {
    const int kind = wait_for_input(command, prompt, WAIT_KEYIN);
    if (kind == IN_RESET || kind == IN_QUIT) return false;
    // Other input, such as a data click, is passed over and the prompt stays.
    if (kind != IN_KEYIN) continue;
    char* end = nullptr;
    const long v = std::strtol(rt().keyin, &end, 10);
    // No digits were read, as with an empty line; "12abc" is accepted as 12.
    if (end == rt().keyin) return false;
    *value = v;
    return true;
  }
}

// The status field is left alone so that the final value stays readable.
void settings_done() {
  clear_field(MSG_COMMAND);
  clear_field(MSG_PROMPT);
}

}  // namespace

bool acceptable_path_prefix(const std::string& path) {
  struct stat st {};
  // A path with a blank in it is refused whole rather than cut at the blank.
  const bool blank = path.find_first_of(" \t") != std::string::npos;
  // The emptiness and blank tests come first, so stat runs only on a path that passes both.
  return !path.empty() && !blank && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void cmd_set_path_name() {
  Retoucher& r = rt();
  const char* command = "Set path name";
  std::string shown = "path=" + r.path_prefix;
  show_field(MSG_STATUS, shown.c_str());
  for (;;) {
    const int kind = wait_for_input(command, "Enter path", WAIT_KEYIN);
    if (kind == IN_RESET || kind == IN_QUIT) break;
    if (kind != IN_KEYIN) continue;
    // Spaces at either end are trimmed, so only a blank inside the path or a tab gets it refused.
    std::string path = r.keyin;
    while (!path.empty() && path.back() == ' ') path.pop_back();
    while (!path.empty() && path.front() == ' ') path.erase(path.begin());
    // The old prefix stays in force until an acceptable path is typed.
    if (!acceptable_path_prefix(path)) {
      std::string text = "Invalid path " + path;
      show_field(MSG_STATUS, text.c_str());
      beep(2);
      continue;
    }
    // The prefix is put directly in front of file names, so it needs its separator: "/data/img"
    // becomes "/data/img/". The path cannot be empty here.
    if (path.back() != '/' && path.back() != '\\') path += '/';
    r.path_prefix = path;
    shown = "path=" + r.path_prefix;
    show_field(MSG_STATUS, shown.c_str());
    break;
  }
  settings_done();
}

void cmd_set_mem_limit() {
  Retoucher& r = rt();
  settings_show("mem_limit=%ld", r.mem_limit);
  long v = 0;
  if (ask_integer("Set memory limit", "Enter stile memory limit (# bytes)", &v)) {
    // Clamped before the cast, as a long may exceed an int: 3000000000 becomes 2147483647.
    r.mem_limit = int(std::max<long>(std::min<long>(v, INT_MAX), INT_MIN));
    stile_set_mem_limit(r.mem_limit);
    settings_show("mem_limit=%ld", r.mem_limit);
  }
  settings_done();
}

void cmd_set_tile_size() {
  Retoucher& r = rt();
  settings_show("tile_size=%ld (%ldx%ld)", r.tile_code, 1L << r.tile_code, 1L << r.tile_code);
  // Free records, whose bytes are 0, do not count whatever their format says. The refusal goes to
  // the keyin field, which settings_done does not clear.
  for (const RtBand& b : r.bands)
    if (b.bytes > 0 && (b.format & FMT_TILED)) {
      show_field(MSG_KEYIN, "Tile size cannot be modified while tiled file present");
      settings_done();
      return;
    }
  long v = 0;
  // A code outside the range is dropped, and the unchanged size is shown again.
  if (ask_integer("Set tile size", "Enter tile size code (5-10)", &v) && v >= kFirstTileCode &&
      v <= kLastTileCode)
    r.tile_code = int(v);
  settings_show("tile_size=%ld (%ldx%ld)", r.tile_code, 1L << r.tile_code, 1L << r.tile_code);
  settings_done();
}

void cmd_set_fwrite_range() {
  Retoucher& r = rt();
  const char* command = "Set file output data range";
  settings_show("file output data range=%ld-%ld", r.out_min, r.out_max);
  long v = 0;
  if (ask_integer(command, "Enter minimum", &v)) {
    // The minimum is stored before the maximum is asked for, so a cancel at the second prompt
    // keeps it. Both are clamped to 0-255: 300 becomes 255.
    r.out_min = int(std::max(0L, std::min(v, 255L)));
    if (ask_integer(command, "Enter maximum", &v)) r.out_max = int(std::min(255L, std::max(v, 0L)));
  }
  // A minimum above the maximum is kept: the written values then run downwards.
  settings_show("file output data range=%ld-%ld", r.out_min, r.out_max);
  settings_done();
}

void cmd_set_fwrite_tile_size() {
  Retoucher& r = rt();
  // Codes of 0 and -1 are shown as they are, others as pixels: 7 shows 128.
  auto dimension = [&r] { return r.out_tile_code > 0 ? 1L << r.out_tile_code : long(r.out_tile_code); };
  settings_show("file output tile size=%ld", dimension());
  long v = 0;
  // A dimension not in the table, such as 100, changes nothing.
  if (ask_integer("Set file output tile dimension", "Enter tile dimension (0,32,64,128,256,512)", &v))
    for (const auto& d : kTileDimensions)
      if (v == d[0]) r.out_tile_code = d[1];
  settings_show("file output tile size=%ld", dimension());
  settings_done();
}

void cmd_set_fwrite_incr() {
  Retoucher& r = rt();
  settings_show("file output increment=%ld", r.out_increment);
  long v = 0;
  // Zero and negative answers become 1.
  if (ask_integer("Set file output increment", "Enter increment", &v))
    r.out_increment = int(std::max(1L, std::min(v, long(INT_MAX))));
  settings_show("file output increment=%ld", r.out_increment);
  settings_done();
}
