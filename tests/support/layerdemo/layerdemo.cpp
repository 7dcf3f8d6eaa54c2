// layerdemo: the window layer's demonstration, a forms program without forms. It opens
// the screen window with window 1 (captioned, over 100, 100 - 299, 199), a window with the
// small caption, a drawing in window 1 and two clear areas for "Hello, World" in the
// symbol fonts mono821.18 and dutch801.18, then prints every event it takes. With a
// display (or SDL_VIDEODRIVER=dummy) the screen is presented there; headless otherwise.
// A test tool; not installed.
//
// Usage: layerdemo [--depth 4|8|24] [--dump FILE.ppm] [--timeout MS]
// Prints "window 1 at X Y" (window 1's drawing area in screen pixels, as in a dump),
// "text FONT X Y" for each text area (its top-left corner in screen pixels), "ready",
// then one line per event in the order of its values: "BUTTON_EVENT 1 17 11 1 2 T",
// "KEYBOARD_EVENT 5" (the event's bytes), "REFRESH_EVENT ...", and so on; every line is
// flushed at once. --timeout MS sends the screen window the close message after MS
// milliseconds; --dump FILE writes the screen when the program is asked to close. The
// hooks are the scene viewer's: F1 (accelerator 111) asks for the help contents, and
// messages go to message boxes captioned "Error", "Warning" and "Info".

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "forms/layer.h"
#include "forms/symbol_font.h"
#include "platform/win/dialog.h"
#include "platform/win/surface.h"
#include "qzprintf/qzprintf.h"

namespace {

constexpr int kHelpCommand = 111;
constexpr int kTextAreaWidth = 400, kTextAreaHeight = 40;
constexpr int kTextInsetX = 8, kTextInsetY = 10;
constexpr char kText[] = "Hello, World";
constexpr int kWhite = 7, kBlack = 0;
constexpr uint32_t kAllKinds = KEYBOARD_EVENT | BUTTON_EVENT | REFRESH_EVENT | DELETE_EVENT |
                               KEYIN_EVENT | CHANNEL_EVENT | COLLAPSE_EVENT | TIMER_EVENT |
                               USER_EVENT;

struct Options {
  int depth = 0;  // 0: the settings' depth
  std::string dump;
  long timeout_ms = 0;
};
Options g_options;
int g_window = 0, g_small = 0;
char g_keys[2];  // the keyboard buffer: a keyboard event holds at most two bytes

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!value) return false;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(value, &end, 10);
    const bool number = *value && !*end && !errno;
    if (arg == "--depth" && number && (n == 4 || n == 8 || n == 24)) {
      o->depth = int(n);
    } else if (arg == "--dump" && *value) {
      o->dump = value;
    } else if (arg == "--timeout" && number && n > 0 && n < 86400000) {
      o->timeout_ms = n;
    } else {
      return false;
    }
    ++i;
  }
  return true;
}

// The drawing of window 1: a grey ground, a patterned band, lines of two weights and a
// trapezoid.
void draw_window(int w) {
  Set_fg_index(w, 2);
  Fill_rect(w, 0, 0, 199, 99);
  const int32_t band[kPatternRows] = {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88};
  const int32_t solid[kPatternRows] = {-1, -1, -1, -1, -1, -1, -1, -1};
  Set_fg_index(w, 8);
  Set_fill_pattern(w, band);
  Fill_rect(w, 0, 0, 199, 15);
  Set_fill_pattern(w, solid);
  Set_fg_index(w, 10);
  Set_line_weight(w, 2);
  Move_to(w, 10, 30);
  Draw_to(w, 190, 30);
  Set_line_weight(w, 0);
  Set_fg_index(w, 4);
  Move_to(w, 10, 40);
  Draw_to(w, 190, 90);
  Set_fg_index(w, 9);
  Fill_quad(w, 50, 90, 120, 110, 170, 190);
}

// A clear area and "Hello, World" in a symbol font from the fonts directory, white on
// black, its top-left corner kTextInsetX, kTextInsetY into the area.
void text_area(const char* font, int x, int y) {
  Set_fg_index(0, kBlack);
  Fill_rect(0, x, y, x + kTextAreaWidth - 1, y + kTextAreaHeight - 1);
  Set_fg_index(0, kWhite);
  int number = -1;
  if (Load_symbol_file(font, &number) == 0)
    Draw_symbol_string(0, number, x + kTextInsetX, y + kTextInsetY, kText, int(sizeof kText - 1));
  else
    std::fprintf(stderr, "layerdemo: failed to open %s\n", font);
  POINT at{x, y};
  ClientToScreen(Inq_screen_window(), &at);
  std::printf("text %s %ld %ld\n", font, long(at.x), long(at.y));
}

void print_event(uint32_t kind) {
  int v[11] = {};
  switch (kind) {
    case KEYBOARD_EVENT: {
      int count = 0;
      Get_keyboard_data(&count);
      std::printf("KEYBOARD_EVENT");
      for (int i = 0; i < count; ++i) std::printf(" %d", uint8_t(g_keys[i]));
      std::printf("\n");
      break;
    }
    case BUTTON_EVENT:
      Get_button_data(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
      std::printf("BUTTON_EVENT %d %d %d %d %d %d\n", v[0], v[1], v[2], v[3], v[4], v[5]);
      break;
    case REFRESH_EVENT:
      Get_refresh_area_data(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8],
                            &v[9], &v[10]);
      std::printf("REFRESH_EVENT");
      for (int i = 0; i < 11; ++i) std::printf(" %d", v[i]);
      std::printf("\n");
      if (v[0] == g_window) draw_window(g_window);
      break;
    case DELETE_EVENT:
      Get_delete_data(&v[0]);
      std::printf("DELETE_EVENT %d\n", v[0]);
      break;
    case KEYIN_EVENT:
      Get_keyin_data(&v[0]);
      std::printf("KEYIN_EVENT %d\n", v[0]);
      break;
    case CHANNEL_EVENT:
      Get_channel_data(&v[0], &v[1], &v[2]);
      std::printf("CHANNEL_EVENT %d %d %d\n", v[0], v[1], v[2]);
      break;
    case COLLAPSE_EVENT:
      Get_collapse_data(&v[0], &v[1]);
      std::printf("COLLAPSE_EVENT %d %d\n", v[0], v[1]);
      break;
    case TIMER_EVENT:
      Get_timer_data(&v[0]);
      std::printf("TIMER_EVENT %d\n", v[0]);
      // The one timer there is: the --timeout.
      PostMessage(Inq_screen_window(), WM_CLOSE, 0, 0);
      break;
    case USER_EVENT:
      Get_user_data(&v[0]);
      std::printf("USER_EVENT %d\n", v[0]);
      break;
    default:
      break;
  }
  std::fflush(stdout);
}

}  // namespace

// ---- The program's hooks -----------------------------------------------------------------

int app_main(int argc, char** argv, char**) {
  if (!parse(argc, argv, &g_options)) {
    std::fprintf(stderr, "usage: layerdemo [--depth 4|8|24] [--dump FILE.ppm] [--timeout MS]\n");
    std::exit(2);
  }
  if (g_options.depth) plat_screen_configure(1024, 768, g_options.depth);
  if (Enter_tools() != 0) return 1;
  Set_accelerators(LoadAccelerators(GetModuleHandle(nullptr), "app_accel"));
  Create_win_ex(kWinCaption, 0, "Window 1", 100, 100, 299, 199, &g_window);
  Create_win_ex(kWinSmallCaption, 0, "Small caption", 350, 100, 549, 199, &g_small);
  Display_win(g_window);
  Display_win(g_small);
  draw_window(g_window);
  Set_fg_index(g_small, 13);
  Fill_rect(g_small, 0, 0, 199, 99);
  POINT at{0, 0};
  ClientToScreen(Inq_win_hwnd(g_window), &at);
  std::printf("window %d at %ld %ld\n", g_window, long(at.x), long(at.y));
  text_area("mono821.18", 100, 300);
  text_area("dutch801.18", 100, 360);
  Set_keyboard_buffer(g_keys, sizeof g_keys);
  Enable_events(kAllKinds);
  if (g_options.timeout_ms) {
    int timer = 0;
    Add_timer(int(g_options.timeout_ms * 3 / 50) + 1, 0, &timer);
  }
  Pump_messages();
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    uint32_t kind = 0;
    Wait_for_next_event(kAllKinds, &kind);
    print_event(kind);
  }
}

LRESULT app_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND && LOWORD(wparam) == kHelpCommand) {
    Show_help_contents();
    return 0;
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

int screen_saver_allowed() { return 1; }

int app_close_query() {
  if (!g_options.dump.empty() && !plat_screen_dump_ppm(g_options.dump.c_str()))
    std::fprintf(stderr, "layerdemo: cannot write %s\n", g_options.dump.c_str());
  return 1;
}

int qz_printf_ui(int level, const char* text) {
  std::string shown = text ? text : "";
  if (!shown.empty() && shown.back() == '\n') shown.pop_back();
  const char* caption = level == 1 ? "Error" : level == 2 ? "Warning" : "Info";
  const UINT icon = level == 1 ? MB_ICONERROR : level == 2 ? MB_ICONWARNING : MB_ICONINFORMATION;
  return MessageBox(Inq_screen_window(), shown.c_str(), caption, MB_OK | MB_TASKMODAL | icon);
}
