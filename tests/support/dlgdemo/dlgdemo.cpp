// dlgdemo: the dialog manager's test tool. Asks a message box and prints the answer, or
// lays out a dialog template and prints where its controls lie; a dump of the screen
// shows the dialog. With a display (or SDL_VIDEODRIVER=dummy) message boxes are shown
// and answered there. A test tool; not installed.
//
// Usage: dlgdemo --message-box TEXT [--caption CAPTION] [--style N]
//        dlgdemo --template MODULE ID [--rects] [--dump FILE.ppm] [--depth BITS]
// --style takes a decimal or 0x hexadecimal number. --message-box prints, when the box is
// shown on a display, "ready" and "button ID X Y W H" (screen pixels) per button, then
// "answer N". --template prints "base-units BX BY" and "control ID X Y W H" per control
// in template order (client pixels, the id unsigned: 65535 for none), then ends.
// MODULE is "scanshade" or "ray": their resource tables are linked in under those names.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "platform/win/dialog.h"
#include "platform/win/gdi_text.h"
#include "platform/win/present/present.h"
#include "platform/win/surface.h"
#include "platform/win/window.h"

namespace {

constexpr int kScreenWidth = 1024, kScreenHeight = 768;

struct Options {
  std::string message, caption;
  bool caption_given = false;
  bool message_box = false;
  unsigned long style = 0;
  std::string module;
  long template_id = 0;
  bool rects = false;
  std::string dump;
  int depth = 24;
};

// Control classes the window system does not have yet get a plain stand-in, so that
// templates that use them lay out; classes it has are left alone (RegisterClass refuses
// a name that exists).
void stand_in_missing_classes() {
  for (const char* name : {"button", "static", "edit", "listbox", "scrollbar", "combobox"}) {
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = name;
    RegisterClass(&wc);  // refused when the class exists
  }
}

INT_PTR QuietProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

bool parse_number(const char* text, unsigned long* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, 0);
  if (errno || *end || text[0] == '-') return false;
  *out = v;
  return true;
}

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    unsigned long n = 0;
    if (arg == "--message-box" && value) {
      o->message_box = true;
      o->message = value;
      ++i;
    } else if (arg == "--caption" && value) {
      o->caption = value;
      o->caption_given = true;
      ++i;
    } else if (arg == "--style" && parse_number(value, &n) && n <= 0xFFFFFFFFul) {
      o->style = n;
      ++i;
    } else if (arg == "--template" && value && i + 2 < argc && parse_number(argv[i + 2], &n) &&
               n <= 0xFFFF) {
      o->module = value;
      o->template_id = static_cast<long>(n);
      i += 2;
    } else if (arg == "--rects") {
      o->rects = true;
    } else if (arg == "--dump" && value && *value) {
      o->dump = value;
      ++i;
    } else if (arg == "--depth" && parse_number(value, &n) && (n == 8 || n == 24)) {
      o->depth = static_cast<int>(n);
      ++i;
    } else {
      return false;
    }
  }
  return o->message_box != !o->module.empty();
}

// The presenter's pump as the modal loop calls it: once the box is up, say where its
// buttons are, so that a script can click one.
bool g_told = false;
bool pump_and_tell() {
  const bool open = plat_present_pump();
  HWND box = GetActiveWindow();
  if (!g_told && box && IsWindowVisible(box)) {
    char name[16] = {};
    GetClassName(box, name, sizeof name);
    if (std::strcmp(name, "#32770") == 0) {
      g_told = true;
      std::printf("ready\n");
      for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        const int id = GetDlgCtrlID(c);
        char cls[16] = {};
        GetClassName(c, cls, sizeof cls);
        if (strcasecmp(cls, "button") != 0) continue;
        RECT r;
        GetWindowRect(c, &r);
        std::printf("button %d %d %d %d %d\n", id, r.left, r.top, r.right - r.left,
                    r.bottom - r.top);
      }
      std::fflush(stdout);
    }
  }
  return open;
}

int run_message_box(const Options& o) {
  if (plat_present_open()) plat_dialog_set_presenter(pump_and_tell);
  const int answer = MessageBox(nullptr, o.message.c_str(),
                                o.caption_given ? o.caption.c_str() : nullptr,
                                static_cast<UINT>(o.style));
  std::printf("answer %d\n", answer);
  plat_dialog_set_presenter(nullptr);
  plat_present_close();
  return 0;
}

int run_template(const Options& o) {
  stand_in_missing_classes();
  HINSTANCE module = GetModuleHandle(o.module.c_str());
  if (!module) {
    std::fprintf(stderr, "dlgdemo: no module %s\n", o.module.c_str());
    return 1;
  }
  HWND dialog = CreateDialogParam(
      module, MAKEINTRESOURCE(static_cast<uintptr_t>(o.template_id)), nullptr, QuietProc, 0);
  if (!dialog) {
    std::fprintf(stderr, "dlgdemo: the template cannot be laid out\n");
    return 1;
  }
  RECT units = {0, 0, 4, 8};
  MapDialogRect(dialog, &units);
  std::printf("base-units %d %d\n", units.right, units.bottom);
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    RECT r;
    GetWindowRect(c, &r);
    POINT p{r.left, r.top};
    ScreenToClient(dialog, &p);
    std::printf("control %u %d %d %d %d\n", static_cast<unsigned>(GetDlgCtrlID(c)) & 0xFFFFu,
                p.x, p.y, r.right - r.left, r.bottom - r.top);
  }
  if (!o.dump.empty()) {
    ShowWindow(dialog, SW_SHOW);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!IsDialogMessage(dialog, &msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
    }
    if (!plat_screen_dump_ppm(o.dump.c_str())) {
      std::fprintf(stderr, "dlgdemo: cannot write %s\n", o.dump.c_str());
      return 1;
    }
  }
  DestroyWindow(dialog);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: dlgdemo --message-box TEXT [--caption CAPTION] [--style N]\n"
                 "       dlgdemo --template MODULE ID [--rects] [--dump FILE.ppm] "
                 "[--depth 8|24]\n");
    return 2;
  }
  plat_screen_configure(kScreenWidth, kScreenHeight, o.depth);
  return o.message_box ? run_message_box(o) : run_template(o);
}
