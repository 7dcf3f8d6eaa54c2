// Message boxes: a dialog of the dialog class built from a template made here, with the
// text and the buttons the style names. Without a display the box is not shown and the
// default answer is given at once, so that no batch run waits for a user.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/dialog.h"
#include "platform/win/dialog_internal.h"
#include "platform/win/dialog_template.h"
#include "platform/win/gdi_text.h"
#include "platform/win/resource.h"
#include "platform/win/text.h"

using namespace platwin;

namespace {

constexpr const char* kDefaultCaption = "Error";
constexpr const char* kBoxFace = "MS Sans Serif";
constexpr int kBoxPoints = 8;
constexpr int kPointsPerInch = 72, kScreenDpi = 96;
// Layout in dialog units.
constexpr int kMargin = 7, kButtonWidth = 50, kButtonHeight = 14, kButtonGap = 4,
              kTextToButtons = 7, kMinTextWidth = 80;
constexpr int kMaxTextFraction = 2;  // the text wraps at half the screen's width
constexpr uint16_t kNoId = 0xFFFF;
constexpr uint16_t kIconId = 0xFFFE;  // the icon static, given its icon at WM_INITDIALOG

struct Button {
  int id;
  const char* text;
};

std::vector<Button> buttons_for(UINT style) {
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE:
      return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL:
      return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO:
      return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case MB_RETRYCANCEL:
      return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
    default:
      return {{IDOK, "OK"}};
  }
}

struct Box {
  std::vector<Button> buttons;
  int default_id = IDOK;
  const char* icon = nullptr;  // a stock icon, or none
};

// The stock icon a style names.
const char* icon_for(UINT style) {
  switch (style & MB_ICONMASK) {
    case MB_ICONHAND: return IDI_HAND;
    case MB_ICONQUESTION: return IDI_QUESTION;
    case MB_ICONEXCLAMATION: return IDI_EXCLAMATION;
    case MB_ICONASTERISK: return IDI_ASTERISK;
    default: return nullptr;
  }
}

std::mutex& answers_mutex() {
  static std::mutex m;
  return m;
}
std::deque<int>& answers() {
  static std::deque<int> list;
  return list;
}
bool& interactive() {
  static bool on = false;
  return on;
}

bool has_button(const Box& box, int id) {
  return std::any_of(box.buttons.begin(), box.buttons.end(),
                     [id](const Button& b) { return b.id == id; });
}

INT_PTR BoxProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      const Box* box = reinterpret_cast<const Box*>(lparam);
      SetWindowLongPtr(dialog, DWL_USER, lparam);
      SendMessage(dialog, DM_SETDEFID, static_cast<WPARAM>(box->default_id), 0);
      if (box->icon)
        SendDlgItemMessage(dialog, kIconId, STM_SETICON,
                           reinterpret_cast<WPARAM>(LoadIcon(nullptr, box->icon)), 0);
      SetFocus(GetDlgItem(dialog, box->default_id));
      return 0;  // the focus is on the default button
    }
    case WM_COMMAND: {
      const Box* box = reinterpret_cast<const Box*>(GetWindowLongPtr(dialog, DWL_USER));
      if (!box) return 0;
      const int id = LOWORD(wparam);
      if (has_button(*box, id)) {
        EndDialog(dialog, id);
      } else if (id == IDCANCEL && box->buttons.size() == 1) {
        EndDialog(dialog, box->buttons.front().id);  // Escape closes a lone OK box
      }
      return 1;
    }
    default:
      return 0;
  }
}

// The text's size in dialog units, wrapped at half the screen's width.
SIZE text_size(const char* text, int base_x, int base_y) {
  LOGFONT lf{};
  lf.lfHeight = -MulDiv(kBoxPoints, kScreenDpi, kPointsPerInch);
  lf.lfWeight = FW_NORMAL;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", kBoxFace);
  HFONT font = CreateFontIndirect(&lf);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  RECT r = {0, 0, GetSystemMetrics(SM_CXSCREEN) / kMaxTextFraction, 0};
  DrawText(dc, text, -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  DeleteObject(font);
  // Rounded up, so that the static is never narrower than the text.
  SIZE s;
  s.cx = (r.right * 4 + base_x - 1) / base_x;
  s.cy = (r.bottom * 8 + base_y - 1) / base_y;
  return s;
}

std::vector<uint8_t> box_template(const char* text, const char* caption, const Box& box) {
  LOGFONT lf{};
  lf.lfHeight = -MulDiv(kBoxPoints, kScreenDpi, kPointsPerInch);
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", kBoxFace);
  const SIZE units = plat_font_base_units(lf);
  const SIZE t = text_size(text, std::max(1, int(units.cx)), std::max(1, int(units.cy)));
  const int count = static_cast<int>(box.buttons.size());
  const int row = count * kButtonWidth + (count - 1) * kButtonGap;
  // An icon stands left of the text, the text beside it.
  const int base_x = std::max(1, int(units.cx)), base_y = std::max(1, int(units.cy));
  const int icon_cx = box.icon ? (GetSystemMetrics(SM_CXICON) * 4 + base_x - 1) / base_x : 0;
  const int icon_cy = box.icon ? (GetSystemMetrics(SM_CYICON) * 8 + base_y - 1) / base_y : 0;
  const int text_x = kMargin + (box.icon ? icon_cx + kMargin : 0);
  const int inner = std::max({text_x - kMargin + int(t.cx), row, kMinTextWidth});
  const int cx = inner + 2 * kMargin;
  const int cy =
      kMargin + std::max(int(t.cy), icon_cy) + kTextToButtons + kButtonHeight + kMargin;
  DialogTemplateWriter w(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 0,
                         cx, cy, caption, kBoxPoints, kBoxFace);
  if (box.icon)
    w.add_item(WS_VISIBLE | SS_ICON, 0, kMargin, kMargin, icon_cx, icon_cy, kIconId,
               kAtomStatic, "");
  w.add_item(WS_VISIBLE | WS_GROUP | SS_LEFT | SS_NOPREFIX, 0, text_x, kMargin, int(t.cx),
             int(t.cy), kNoId, kAtomStatic, text);
  int x = (cx - row) / 2;
  const int y = cy - kMargin - kButtonHeight;
  for (int i = 0; i < count; ++i) {
    const Button& b = box.buttons[static_cast<size_t>(i)];
    uint32_t style = WS_VISIBLE | WS_TABSTOP | (b.id == box.default_id ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    if (i == 0) style |= WS_GROUP;
    w.add_item(style, 0, x, y, kButtonWidth, kButtonHeight, static_cast<uint16_t>(b.id),
               kAtomButton, b.text);
    x += kButtonWidth + kButtonGap;
  }
  return w.bytes();
}

}  // namespace

int MessageBox(HWND owner, const char* text, const char* caption, UINT style) {
  if (!text) text = "";
  if (!caption) caption = kDefaultCaption;
  Box box;
  box.buttons = buttons_for(style);
  const size_t def = std::min<size_t>((style & MB_DEFMASK) >> 8, box.buttons.size() - 1);
  box.default_id = box.buttons[def].id;
  box.icon = icon_for(style);

  if (presenter_pump() || interactive()) {
    const std::vector<uint8_t> bytes = box_template(text, caption, box);
    const INT_PTR answer =
        modal_dialog(GetModuleHandle(nullptr), bytes.data(), bytes.size(), owner, BoxProc,
                     reinterpret_cast<LPARAM>(&box), (style & MB_TASKMODAL) != 0, true);
    if (answer > 0) return static_cast<int>(answer);
    // A box that could not be shown answers as one without a display.
  }
  std::fprintf(stderr, "%s: %s\n", caption, text);
  std::fflush(stderr);
  std::lock_guard<std::mutex> guard(answers_mutex());
  if (!answers().empty()) {
    const int answer = answers().front();
    answers().pop_front();
    return answer;
  }
  return box.default_id;
}

void plat_message_box_push_answer(int answer) {
  std::lock_guard<std::mutex> guard(answers_mutex());
  answers().push_back(answer);
}

void plat_message_box_clear_answers() {
  std::lock_guard<std::mutex> guard(answers_mutex());
  answers().clear();
}

void plat_message_box_interactive(bool on) { interactive() = on; }
