// filedlgdemo: the file dialogs' test tool. Lists what the Open dialog's file list shows
// for a pattern text, chooses files in the picture viewer's Open dialog through scripted
// steps, or presents that dialog on a display for a user (or xdotool) to answer. A test
// tool; not installed.
//
// Usage: filedlgdemo --list DIR PATTERNS
//        filedlgdemo --choose DIR NAME...
//        filedlgdemo --show DIR
// --list prints the names the file list shows in DIR for the filter PATTERNS ("*.rgb;
// *.tif"), one a line in the list's order. --choose runs the picture viewer's Open (several
// files, file and path required, no network button or read-only box, default extension
// "rgb", a 4096-byte buffer, its nine filters with "ALL Files (*.*)" chosen) in DIR,
// selects each NAME in the file list and presses OK; it prints "result TEXT" and "offset
// N" (nFileOffset), or "cancelled error N" when the dialog gave FALSE. Its message boxes
// (a refusal) print on standard output too, before the answer. --show presents the same
// dialog on a display and prints "ready", "item NAME X Y W H" per file of the list and
// "button ID X Y W H" for OK and Cancel (screen pixels) once it is up, then the answer as
// --choose does.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/commdlg.h"
#include "platform/win/listbox.h"
#include "platform/win/present/present.h"
#include "platform/win/window.h"

namespace {

constexpr DWORD kViewerFlags = OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST |
                               OFN_NONETWORKBUTTON | OFN_HIDEREADONLY;
constexpr DWORD kAllFilesIndex = 9;
constexpr size_t kViewerBuffer = 4096;
constexpr size_t kNameBuffer = 256;

std::string filter_list(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string list;
  for (const auto& [label, patterns] : pairs) list += label + '\0' + patterns + '\0';
  return list + '\0';
}

const std::string& viewer_filter() {
  static const std::string list = filter_list(
      {{"Image File (*.rgb, etc)", "*.rgb;*.bmp;*.gif;*.jpg;*.pcx;*.tif;*.tga"},
       {"RGB File (*.rgb)", "*.rgb"}, {"BMP File (*.bmp)", "*.bmp"}, {"GIF File (*.gif)", "*.gif"},
       {"JPG File (*.jpg)", "*.jpg"}, {"PCX File (*.pcx)", "*.pcx"}, {"TIFF File (*.tif)", "*.tif"},
       {"Targa File (*.tga)", "*.tga"}, {"ALL Files (*.*)", "*.*"}});
  return list;
}

// A name of the file list (names on disk hold at most 255 bytes).
std::string list_text(HWND list, int index) {
  char text[kNameBuffer] = {};
  const LRESULT length = SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0 || length >= static_cast<LRESULT>(sizeof text)) return std::string();
  SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
  return text;
}

// --list: the hook prints the file list once the dialog has filled it.
uintptr_t PrintListHook(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return 0;
  HWND list = GetDlgItem(dialog, kFileList);
  const LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) std::printf("%s\n", list_text(list, static_cast<int>(i)).c_str());
  std::fflush(stdout);
  return 1;
}

int run_list(const char* dir, const char* patterns) {
  const std::string filter = filter_list({{"Files", patterns}});
  char file[kViewerBuffer] = {};
  OPENFILENAME ofn;
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrInitialDir = dir;
  ofn.Flags = OFN_ENABLEHOOK | OFN_NOCHANGEDIR;
  ofn.lpfnHook = PrintListHook;
  plat_commdlg_script_click(IDCANCEL);
  GetOpenFileName(&ofn);
  return CommDlgExtendedError() == 0 ? 0 : 1;
}

OPENFILENAME viewer_record(const char* dir, char* file) {
  OPENFILENAME ofn;
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFilter = viewer_filter().c_str();
  ofn.nFilterIndex = kAllFilesIndex;
  ofn.lpstrFile = file;
  ofn.nMaxFile = kViewerBuffer;
  ofn.lpstrInitialDir = dir;
  ofn.Flags = kViewerFlags;
  ofn.lpstrDefExt = "rgb";
  return ofn;
}

int print_answer(BOOL chosen, const OPENFILENAME& ofn) {
  if (chosen) {
    std::printf("result %s\noffset %u\n", ofn.lpstrFile, static_cast<unsigned>(ofn.nFileOffset));
  } else {
    std::printf("cancelled error %lu\n", static_cast<unsigned long>(CommDlgExtendedError()));
  }
  std::fflush(stdout);
  return 0;
}

int run_choose(const char* dir, const std::vector<const char*>& names) {
  // Message boxes without a display write to standard error: onto standard output with
  // the rest, in order.
  std::fflush(stdout);
  dup2(STDOUT_FILENO, STDERR_FILENO);
  std::vector<char> file(kViewerBuffer);
  OPENFILENAME ofn = viewer_record(dir, file.data());
  for (const char* name : names) plat_commdlg_script_text(kFileList, name);
  plat_commdlg_script_click(IDOK);
  return print_answer(GetOpenFileName(&ofn), ofn);
}

// --show: once the dialog is up on the display, says where its files and buttons are.
bool g_told = false;
bool pump_and_tell() {
  const bool open = plat_present_pump();
  HWND dialog = GetActiveWindow();
  HWND list = dialog ? GetDlgItem(dialog, kFileList) : nullptr;
  if (!g_told && list && IsWindowVisible(dialog)) {
    g_told = true;
    std::printf("ready\n");
    const LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      RECT r;
      if (SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)) < 0)
        continue;
      POINT p{r.left, r.top};
      ClientToScreen(list, &p);
      std::printf("item %s %d %d %d %d\n", list_text(list, static_cast<int>(i)).c_str(), p.x, p.y,
                  r.right - r.left, r.bottom - r.top);
    }
    for (int id : {IDOK, IDCANCEL}) {
      RECT r;
      GetWindowRect(GetDlgItem(dialog, id), &r);
      std::printf("button %d %d %d %d %d\n", id, r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    std::fflush(stdout);
  }
  return open;
}

int run_show(const char* dir) {
  if (!plat_present_open()) {
    std::fprintf(stderr, "filedlgdemo: --show needs a display\n");
    return 1;
  }
  plat_dialog_set_presenter(pump_and_tell);
  std::vector<char> file(kViewerBuffer);
  OPENFILENAME ofn = viewer_record(dir, file.data());
  const BOOL chosen = GetOpenFileName(&ofn);
  plat_dialog_set_presenter(nullptr);
  plat_present_close();
  return print_answer(chosen, ofn);
}

int usage() {
  std::fprintf(stderr,
               "usage: filedlgdemo --list DIR PATTERNS | --choose DIR NAME... | --show DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--list") == 0) return run_list(argv[2], argv[3]);
  if (argc >= 4 && std::strcmp(argv[1], "--choose") == 0)
    return run_choose(argv[2], std::vector<const char*>(argv + 3, argv + argc));
  if (argc == 3 && std::strcmp(argv[1], "--show") == 0) return run_show(argv[2]);
  return usage();
}
