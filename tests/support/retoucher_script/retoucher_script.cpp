// retoucher_script: runs retoucher headless under an input script, with the editor's own
// verbs registered beside the window system's: "menu ID" (a menu choice), "command NAME"
// (a keyin's handler run as a menu item would run it, also for keyins without one),
// "keyin TEXT" (a line typed in the message strip's keyin field), "reset" (a right-button
// click in the active window), "state" (a line per picture window, then the open panel),
// "texts" (a line "text N TEXT" for each text or read-only field of the open panel),
// "item N" (a click on item N of the open panel, numbered as its layout counts them),
// "pixel point|press|move|release X Y" (the data button at the centre of image pixel X, Y
// of the active window), "wpoint W X Y" (a data point at X, Y of window W), "bands FILE"
// (the active window's bands as a PPM, a PGM for one band, a PBM for a binary band),
// "maps" (a line "map r", "map g", "map b" with the 256 entries of each band map),
// "fields" (a line "field N TEXT" for each message field), "exec PROGRAM ARG..." (runs a program, no shell, along PATH
// when its name has no '/', and prints "exec STATUS" once it ended; one still running
// after the exec limit, a minute unless --exec-limit gives the seconds, is ended with the
// programs it started and fails the run) and "answer
// ok|cancel|yes|no" (the answer of the next message box, which is not shown).
// The screen is 24 bits, 1024 x 768 unless --depth and --size say otherwise. A test tool;
// not installed.
//
// Usage: retoucher_script [--depth 4|8|24] [--size WxH] [--exec-limit SECONDS] SCRIPT [-- ARGS]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "forms/layer.h"
#include "platform/env.h"
#include "platform/process.h"
#include "platform/win/dialog.h"
#include "platform/win/input_script.h"
#include "platform/win/surface.h"
#include "platform/win/window.h"
#include "platform/win/window_input.h"
#include "retoucher/commands.h"
#include "retoucher/formkit.h"
#include "retoucher/retoucher.h"
#include "retoucher/windows.h"
#include "tests/support/script_restart.h"

namespace {

constexpr int kDefaultDepth = 24, kDefaultWidth = 1024, kDefaultHeight = 768;
constexpr char kRestartedMark[] = "RETOUCHER_SCRIPT_RESTARTED";

[[noreturn]] void usage() {
  std::fprintf(stderr, "usage: retoucher_script [--depth 4|8|24] [--size WxH] [--exec-limit SECONDS] SCRIPT [-- ARGS]\n");
  std::exit(2);
}

constexpr uint32_t kDefaultExecLimitMs = 60000;  // a program the script runs gets a minute
constexpr long kLongestExecLimitSeconds = 86400;
uint32_t exec_limit_ms = kDefaultExecLimitMs;  // set from the options before the script runs

struct Options {
  int depth = kDefaultDepth, width = kDefaultWidth, height = kDefaultHeight;
  uint32_t exec_limit_ms = kDefaultExecLimitMs;
  std::string script;
  std::vector<char*> args;  // the editor's
};

Options parse(int argc, char** argv) {
  Options o;
  o.args.push_back(argv[0]);
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "--depth" && i + 1 < argc) {
      o.depth = std::atoi(argv[++i]);
      if (o.depth != 4 && o.depth != 8 && o.depth != 24) usage();
    } else if (a == "--size" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &o.width, &o.height) != 2 || o.width < 1 || o.height < 1)
        usage();
    } else if (a == "--exec-limit" && i + 1 < argc) {
      char* end = nullptr;
      const long seconds = std::strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end || seconds < 1 || seconds > kLongestExecLimitSeconds) usage();
      o.exec_limit_ms = uint32_t(seconds * 1000);
    } else if (o.script.empty() && a.rfind("--", 0) != 0) {
      o.script = a;
    } else {
      usage();
    }
  }
  for (; i < argc; ++i) o.args.push_back(argv[i]);
  if (o.script.empty()) usage();
  return o;
}

bool wake_editor() {
  HWND screen = Inq_win_hwnd(0);
  return screen && PostMessage(screen, WM_NULL, 0, 0) != 0;
}

bool post_menu(int id) {
  HWND screen = Inq_win_hwnd(0);
  if (!screen) return false;
  return PostMessage(screen, WM_COMMAND, WPARAM(id), 0) != 0;
}

void print_state() {
  const Retoucher& r = rt();
  for (int n = 0; n < RT_WINDOWS; ++n) {
    const RtWindow& w = r.windows[size_t(n)];
    if (!is_picture_window(w)) continue;
    int sx = 0, sy = 0, inc = 0;
    if (w.bands[0] >= 0 && w.bands[0] < RT_BANDS) {
      const RtBand& b = r.bands[size_t(w.bands[0])];
      sx = b.size_x, sy = b.size_y, inc = b.increment;
    }
    std::printf("window %d modified %d codes %d %d %d size %dx%d increment %d\n", n, w.modified,
                w.source_kind[0], w.source_kind[1], w.source_kind[2], sx, sy, inc);
  }
  const char* title = open_panel_title();
  std::printf("panel %s\n", title ? title : "none");
  std::fflush(stdout);
}

// The window point at the centre of image pixel (x, y) of the active window.
bool pixel_centre(int x, int y, int* window, int* wx, int* wy) {
  Retoucher& r = rt();
  if (r.active < 0) return false;
  const int keep = r.selected;
  r.selected = r.active;
  const double half = 0.5;
  image_to_window_xy(x + half, y + half, wx, wy);
  r.selected = keep;
  *window = r.active;
  return true;
}

bool post_data(int window, int x, int y, const std::string& how) {
  // The pointer goes there too, for the commands that follow it while a button is held.
  POINT at{x, y};
  if (ClientToScreen(Inq_win_hwnd(window), &at)) plat_inject_mouse_move(at.x, at.y);
  int result = -1;
  if (how == "point") result = Post_button_event(window, x, y, kButtonLeft, 2, 0);
  else if (how == "press") result = Post_button_event(window, x, y, kButtonLeft, 1, 0);
  else if (how == "release") result = Post_button_event(window, x, y, kButtonLeft, 0, 0);
  else if (how == "move") {
    // A motion event as well, for a window that takes them.
    Post_motion_event(window, x, y, 0, kMotionMove);
    result = 0;
  }
  return result == 0 && wake_editor();
}

bool number(const std::string& text, long* value) {
  char* end = nullptr;
  *value = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0';
}

constexpr int kBitsPerWord = 16;

// A binary band's rows as a PBM: the band packs each row into 16-bit words (pixel i at bit
// 15 - i % 16, set for black), the PBM into bytes, first pixel in the high bit.
bool write_binary_band(FILE* f, const RtBand& band) {
  const size_t words = (size_t(band.size_x) + kBitsPerWord - 1) / kBitsPerWord;
  const size_t bytes = (size_t(band.size_x) + 7) / 8;
  if (band.pixels.size() < words * sizeof(uint16_t) * size_t(band.size_y)) return false;
  std::fprintf(f, "P4\n%d %d\n", band.size_x, band.size_y);
  std::vector<uint8_t> row(bytes);
  for (int y = 0; y < band.size_y; ++y) {
    const uint8_t* src = band.pixels.data() + size_t(y) * words * sizeof(uint16_t);
    for (size_t i = 0; i < bytes; ++i) {
      uint16_t word = 0;
      std::memcpy(&word, src + (i / 2) * sizeof word, sizeof word);
      row[i] = uint8_t(i % 2 == 0 ? word >> 8 : word & 0xFF);
    }
    if (std::fwrite(row.data(), 1, bytes, f) != bytes) return false;
  }
  return true;
}

// The active window's bands as a PPM (a PGM for a window showing one band, a PBM for a
// binary band).
bool write_bands(const std::string& path) {
  const Retoucher& r = rt();
  if (r.active < 0) return false;
  const RtWindow& w = r.windows[size_t(r.active)];
  for (int s = 0; s < 3; ++s)
    if (w.bands[s] < 0 || w.bands[s] >= RT_BANDS || r.bands[size_t(w.bands[s])].pixels.empty()) return false;
  const bool grey = w.bands[0] == w.bands[1] && w.bands[1] == w.bands[2];
  const RtBand& red = r.bands[size_t(w.bands[0])];
  const bool binary = (red.format & FMT_CODE_MASK) == FMT_BIN;
  const size_t n = size_t(red.size_x) * size_t(red.size_y);
  if (!binary)
    for (int s = 0; s < 3; ++s)
      if (r.bands[size_t(w.bands[s])].pixels.size() < n) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = true;
  if (binary) {
    ok = write_binary_band(f, red);
  } else {
    std::fprintf(f, "%s\n%d %d\n255\n", grey ? "P5" : "P6", red.size_x, red.size_y);
    for (size_t i = 0; i < n; ++i)
      for (int s = 0; s < (grey ? 1 : 3); ++s) std::fputc(r.bands[size_t(w.bands[s])].pixels[i], f);
  }
  return std::fclose(f) == 0 && ok;
}

void print_maps() {
  const Retoucher& r = rt();
  if (r.active < 0) return;
  const RtWindow& w = r.windows[size_t(r.active)];
  const char* names[3] = {"r", "g", "b"};
  for (int s = 0; s < 3; ++s) {
    if (w.bands[s] < 0 || w.bands[s] >= RT_BANDS) continue;
    std::printf("map %s", names[s]);
    for (int v = 0; v < RT_LEVELS; ++v) std::printf(" %d", r.bands[size_t(w.bands[s])].band_map[size_t(v)]);
    std::printf("\n");
  }
  std::fflush(stdout);
}

constexpr int kMessageFields = 4;
constexpr uint32_t kTerminatedStatus = 128 + 9;  // as a kill signal's end reads

// The message strip's fields, a line "field N TEXT" each.
void print_fields() {
  for (int n = 1; n <= kMessageFields; ++n) {
    char text[512] = {};
    if (HWND h = Inq_msg_field_hwnd(n)) GetWindowText(h, text, int(sizeof text));
    std::printf("field %d %s\n", n, text);
  }
  std::fflush(stdout);
}

// A program named without a '/' is looked for along PATH.
std::string program_path(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = plat_getenv("PATH");
  std::string dirs = path ? path : "";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t colon = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, colon - start) + "/" + name;
    if (colon > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = colon + 1;
  }
  return name;
}

// Runs a program with its arguments (no shell) and waits for it: "exec STATUS". One that
// cannot start fails the run. One still running after the exec limit is ended with its
// process group (what it started and left running), so that nothing of it goes on writing
// files, and the run ends as a failed script does, at once: the editor's thread is
// waiting somewhere in a command and nothing of it is torn down.
bool run_program(const std::vector<std::string>& words) {
  if (words.empty()) return false;
  std::vector<std::string> argv = words;
  argv[0] = program_path(words[0]);
  PROCESS_INFORMATION info;
  if (!CreateProcess(argv, CREATE_NEW_PROCESS_GROUP, &info)) {
    std::fprintf(stderr, "retoucher_script: exec cannot start %s\n", argv[0].c_str());
    return false;
  }
  if (WaitForSingleObject(info.hProcess, exec_limit_ms) != WAIT_OBJECT_0) {
    TerminateProcess(info.hProcess, kTerminatedStatus);
    WaitForSingleObject(info.hProcess, INFINITE);
    std::fflush(stdout);
    std::fprintf(stderr, "retoucher_script: exec %s ran past %u s and was ended\n", argv[0].c_str(),
                 unsigned(exec_limit_ms / 1000));
    std::fflush(stderr);
    std::_Exit(PLAT_INPUT_SCRIPT_FAILED);
  }
  uint32_t code = 0;
  const bool known = GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  if (!known) return false;
  std::printf("exec %u\n", code);
  std::fflush(stdout);
  return true;
}

void register_verbs() {
  plat_input_script_register("pixel", [](const PLAT_SCRIPT_ARGS& a) {
    long x = 0, y = 0;
    int window = 0, wx = 0, wy = 0;
    if (a.words.size() != 3 || !number(a.words[1], &x) || !number(a.words[2], &y)) return false;
    if (!pixel_centre(int(x), int(y), &window, &wx, &wy)) return false;
    return post_data(window, wx, wy, a.words[0]);
  });
  plat_input_script_register("wpoint", [](const PLAT_SCRIPT_ARGS& a) {
    long w = 0, x = 0, y = 0;
    if (a.words.size() != 3 || !number(a.words[0], &w) || !number(a.words[1], &x) || !number(a.words[2], &y))
      return false;
    return post_data(int(w), int(x), int(y), "point");
  });
  plat_input_script_register("bands", [](const PLAT_SCRIPT_ARGS& a) {
    return a.words.size() == 1 && write_bands(a.words[0]);
  });
  plat_input_script_register("maps", [](const PLAT_SCRIPT_ARGS& a) {
    if (!a.words.empty()) return false;
    print_maps();
    return true;
  });
  plat_input_script_register("menu", [](const PLAT_SCRIPT_ARGS& a) {
    if (a.words.size() != 1) return false;
    char* end = nullptr;
    const long id = std::strtol(a.words[0].c_str(), &end, 10);
    return *end == '\0' && id > 0 && post_menu(int(id));
  });
  plat_input_script_register("command", [](const PLAT_SCRIPT_ARGS& a) {
    if (a.words.size() != 1) return false;
    const RtCommand* c = find_command(a.words[0].c_str());
    if (!c) return false;
    if (Post_user_event(command_user_value(c)) != 0) return false;
    // A message wakes the editor's wait to take the event now.
    return wake_editor();
  });
  plat_input_script_register("keyin", [](const PLAT_SCRIPT_ARGS& a) {
    if (a.text.size() >= RT_KEYIN_SIZE) return false;
    std::memcpy(rt().keyin, a.text.c_str(), a.text.size() + 1);
    return Post_keyin_event(int(a.text.size())) == 0 && wake_editor();
  });
  plat_input_script_register("reset", [](const PLAT_SCRIPT_ARGS& a) {
    if (!a.words.empty()) return false;
    const int window = rt().active >= 0 ? rt().active : 0;
    return Post_button_event(window, 0, 0, kButtonRight, 2, 0) == 0 && wake_editor();
  });
  plat_input_script_register("item", [](const PLAT_SCRIPT_ARGS& a) {
    long n = 0;
    int window = 0, x = 0, y = 0;
    if (a.words.size() != 1 || !number(a.words[0], &n) || !open_panel_item_centre(int(n), &window, &x, &y))
      return false;
    // A real click, as the window system gives it, on the item's window.
    POINT at{x, y};
    if (!ClientToScreen(Inq_win_hwnd(window), &at)) return false;
    plat_inject_mouse_move(at.x, at.y);
    plat_inject_button(PLAT_BUTTON_LEFT, true);
    plat_inject_button(PLAT_BUTTON_LEFT, false);
    return true;
  });
  plat_input_script_register("texts", [](const PLAT_SCRIPT_ARGS& a) {
    if (!a.words.empty()) return false;
    for (int n = 1; n <= open_panel_item_count(); ++n)
      if (const char* text = open_panel_field_text(n)) std::printf("text %d %s\n", n, text);
    std::fflush(stdout);
    return true;
  });
  plat_input_script_register("fields", [](const PLAT_SCRIPT_ARGS& a) {
    if (!a.words.empty()) return false;
    print_fields();
    return true;
  });
  plat_input_script_register("exec", [](const PLAT_SCRIPT_ARGS& a) { return run_program(a.words); });
  plat_input_script_register("answer", [](const PLAT_SCRIPT_ARGS& a) {
    // The answer the next message box not shown takes.
    static const struct {
      const char* word;
      int id;
    } kAnswers[] = {{"ok", IDOK}, {"cancel", IDCANCEL}, {"yes", IDYES}, {"no", IDNO}};
    if (a.words.size() != 1) return false;
    for (const auto& k : kAnswers)
      if (a.words[0] == k.word) {
        plat_message_box_push_answer(k.id);
        return true;
      }
    return false;
  });
  plat_input_script_register("state", [](const PLAT_SCRIPT_ARGS& a) {
    if (!a.words.empty()) return false;
    print_state();
    return true;
  });
}

}  // namespace

int app_main(int argc, char** argv, char**) {
  register_verbs();
  return retoucher_main(argc, argv);
}

int main(int argc, char** argv, char** envp) {
  Options o = parse(argc, argv);
  // The window system takes the script from the environment as the program loads: the
  // tool starts itself again with it there (and a mark that it did).
  if (!plat_getenv(kRestartedMark) || !*plat_getenv(kRestartedMark)) {
    plat_putenv((std::string(kRestartedMark) + "=1").c_str());
    std::vector<char*> again(argv, argv + argc);
    again.insert(again.begin() + 1, const_cast<char*>("--script"));
    again.insert(again.begin() + 2, const_cast<char*>(o.script.c_str()));
    again.push_back(nullptr);
    orvanta_test::run_under_script(argc + 2, again.data(), o.script, "retoucher_script");
  }
  plat_putenv((std::string(kRestartedMark) + "=").c_str());
  exec_limit_ms = o.exec_limit_ms;
  plat_screen_configure(o.width, o.height, o.depth);
  o.args.push_back(nullptr);
  return WinMain(int(o.args.size()) - 1, o.args.data(), envp);
}
