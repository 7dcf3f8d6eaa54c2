// The colour and font dialogs: their records checked, their templates (commdlg.rc, module
// "commdlg") run by the dialog manager with procedures of their own, and the steps tests
// script for them. What they answer and how a choice is checked is in docs/platform.md,
// "Common dialogs". The controls they use are the system's classes, reached by message.

#include "platform/win/commdlg.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/commdlg_internal.h"
#include "platform/win/dialog_internal.h"
#include "platform/win/listbox.h"
#include "platform/win/font.h"
#include "platform/win/gdi_text.h"
#include "platform/win/resource.h"
#include "platform/win/text.h"

// The templates' table, registered under the module name "commdlg" when the program
// starts (written by tools/rcc from commdlg.rc).
#include "commdlg_rc.inc"

namespace platwin {

namespace {

constexpr const char* kModuleName = "commdlg";
constexpr const char* kColorTemplate = "CHOOSECOLOR";
constexpr const char* kFontTemplate = "CHOOSEFONT";
// Scripted steps run one per tick of a timer of the dialog's own, which comes only when
// nothing else waits: the dialog is shown and painted before each step, as for a user.
constexpr UINT kStepTimer = kCommonDialogStepTimer;
constexpr UINT kStepMs = 10;

// Messages and notifications of the edit and combo box classes the dialogs send and hear.
constexpr UINT kCbAddString = 0x0143, kCbGetCurSel = 0x0147, kCbGetLbText = 0x0148,
               kCbGetLbTextLen = 0x0149, kCbFindStringExact = 0x0158, kCbSetCurSel = 0x014E;
constexpr LRESULT kCbErr = -1;
constexpr WORD kCbnSelChange = 1, kCbnEditChange = 5, kEnChange = 0x0300;
constexpr WORD kCdButtonClicked = BN_CLICKED;

constexpr int kCdPointsPerInch = 72;
constexpr int kTenths = 10;
constexpr int kMaxChannel = 255;

thread_local DWORD g_last_error = 0;

bool same_text(const std::string& a, const std::string& b);

// ---- Scripted steps ----------------------------------------------------------------------

struct Step {
  bool click = false;
  int id = 0;
  std::string text;
};

std::mutex& steps_mutex() {
  static std::mutex m;
  return m;
}
std::deque<Step>& steps() {
  static std::deque<Step> list;
  return list;
}

bool steps_waiting() {
  std::lock_guard<std::mutex> guard(steps_mutex());
  return !steps().empty();
}

bool take_step(Step* out) {
  std::lock_guard<std::mutex> guard(steps_mutex());
  if (steps().empty()) return false;
  *out = steps().front();
  steps().pop_front();
  return true;
}

void start_steps(HWND dialog) { SetTimer(dialog, kStepTimer, kStepMs, nullptr); }

// One step as a user would take it. Out of steps, a dialog nobody can see ends as a
// Cancel; one on a display waits for its user.
void run_next_step(HWND dialog) {
  Step step;
  if (!take_step(&step)) {
    KillTimer(dialog, kStepTimer);
    if (!presenter_pump()) EndDialog(dialog, IDCANCEL);
    return;
  }
  if (step.click) {
    SendDlgItemMessage(dialog, step.id, BM_CLICK, 0, 0);
  } else {
    char name[16] = {};
    HWND control = GetDlgItem(dialog, step.id);
    const bool named = control && GetClassName(control, name, sizeof name) > 0;
    if (named && same_text(name, "listbox")) {
      // Typed into a list, a text chooses the item of that text, else the first it begins,
      // as the list tells; a list of several selections takes it as a Ctrl+click would.
      const LPARAM text = reinterpret_cast<LPARAM>(step.text.c_str());
      LRESULT at = SendMessage(control, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), text);
      if (at == LB_ERR) at = SendMessage(control, LB_FINDSTRING, static_cast<WPARAM>(-1), text);
      if (at != LB_ERR) {
        const auto style = static_cast<uint32_t>(GetWindowLongPtr(control, GWL_STYLE));
        if (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))
          SendMessage(control, LB_SETSEL, 1, at);
        else
          SendMessage(control, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(step.id), LBN_SELCHANGE),
                    reinterpret_cast<LPARAM>(control));
      }
      return;
    }
    SetDlgItemText(dialog, step.id, step.text.c_str());
    // A combo box tells of typing into its edit itself; text put in by a program is not
    // typing, so the step says it on the combo box's behalf.
    if (named && same_text(name, "combobox"))
      SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(step.id), kCbnEditChange),
                  reinterpret_cast<LPARAM>(control));
  }
}

// ---- Shared helpers ----------------------------------------------------------------------

std::string trimmed(const std::string& text) {
  size_t first = 0, end = text.size();
  while (first < end && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
  while (end > first && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(first, end - first);
}

bool same_text(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The item chosen in a combo box's list as its edit's text (the selection is told before
// the edit shows it).
void take_list_choice(HWND dialog, int id) {
  const LRESULT index = SendDlgItemMessage(dialog, id, kCbGetCurSel, 0, 0);
  if (index < 0) return;
  const LRESULT length = SendDlgItemMessage(dialog, id, kCbGetLbTextLen, index, 0);
  if (length <= 0 || length > 0xFFFF) return;
  std::string text(static_cast<size_t>(length) + 1, '\0');
  if (SendDlgItemMessage(dialog, id, kCbGetLbText, index, reinterpret_cast<LPARAM>(text.data())) <= 0)
    return;
  text.resize(std::strlen(text.c_str()));
  SetDlgItemText(dialog, id, text.c_str());
}

// Puts `text` in the combo box's edit and selects the list item of that text, if any.
void choose_in_combo(HWND dialog, int id, const std::string& text) {
  const LRESULT at = SendDlgItemMessage(dialog, id, kCbFindStringExact, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(text.c_str()));
  if (at != kCbErr) SendDlgItemMessage(dialog, id, kCbSetCurSel, static_cast<WPARAM>(at), 0);
  SetDlgItemText(dialog, id, text.c_str());
}

int screen_dpi() {
  HDC dc = GetDC(nullptr);
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
  if (dc) ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : 96;
}

INT_PTR run_dialog_of(HINSTANCE module, const char* name, HWND owner, DLGPROC proc,
                      LPARAM state) {
  // Nobody could answer a dialog without a display and without scripted steps.
  if (!presenter_pump() && !steps_waiting()) return IDCANCEL;
  if (!module || !FindResource(module, name, RT_DIALOG)) {
    g_last_error = CDERR_FINDRESFAILURE;
    return -1;
  }
  const INT_PTR result = DialogBoxParam(module, name, owner, proc, state);
  if (result == -1) g_last_error = CDERR_DIALOGFAILURE;
  return result;
}

INT_PTR run_dialog(const char* name, HWND owner, DLGPROC proc, LPARAM state) {
  return run_dialog_of(GetModuleHandle(kModuleName), name, owner, proc, state);
}

// ---- The colour dialog -------------------------------------------------------------------

// The left part, which is all the dialog shows until the custom part opens (dialog units).
constexpr int kColorLeftPartWidth = 148;
constexpr int kBasicColumns = 8;

// The basic swatches: eight hues in columns (red, orange, yellow, green, cyan, blue,
// violet, magenta), rows lightened half way to white, full, at three quarters, half and a
// quarter of full; the last row greys from black to white.
COLORREF basic_color(int index) {
  static const BYTE kHues[kBasicColumns][3] = {{255, 0, 0},   {255, 128, 0}, {255, 255, 0},
                                               {0, 255, 0},   {0, 255, 255}, {0, 0, 255},
                                               {128, 0, 255}, {255, 0, 255}};
  const int row = index / kBasicColumns, column = index % kBasicColumns;
  constexpr int kGreyRow = 5;
  if (row == kGreyRow) {
    const BYTE v = static_cast<BYTE>(column * kMaxChannel / (kBasicColumns - 1));
    return RGB(v, v, v);
  }
  BYTE c[3];
  for (int k = 0; k < 3; ++k) {
    const int v = kHues[column][k];
    switch (row) {
      case 0: c[k] = static_cast<BYTE>(v + (kMaxChannel - v) / 2); break;
      case 1: c[k] = static_cast<BYTE>(v); break;
      case 2: c[k] = static_cast<BYTE>(v * 3 / 4); break;
      case 3: c[k] = static_cast<BYTE>(v / 2); break;
      default: c[k] = static_cast<BYTE>(v / 4); break;
    }
  }
  return RGB(c[0], c[1], c[2]);
}

struct ColorState {
  CHOOSECOLOR* cc = nullptr;
  COLORREF current = 0;
  COLORREF custom[kCustomColorCount] = {};
  int custom_slot = 0;    // where "Add to Custom Colors" writes next
  int selected = 0;       // the swatch id showing the choice, 0 for none
  bool full = false;      // the custom part is open
  bool updating = false;  // the program is writing the red, green and blue edits
  int full_width = 0;     // the client width with the custom part open (pixels)
};

ColorState* color_state(HWND dialog) {
  return reinterpret_cast<ColorState*>(GetWindowLongPtr(dialog, DWL_USER));
}

bool is_basic(int id) { return id >= kColorBasicFirst && id < kColorBasicFirst + kColorBasicCount; }
bool is_custom(int id) {
  return id >= kColorCustomFirst && id < kColorCustomFirst + kCustomColorCount;
}

COLORREF swatch_color(const ColorState& s, int id) {
  if (is_basic(id)) return basic_color(id - kColorBasicFirst);
  if (is_custom(id)) return s.custom[id - kColorCustomFirst];
  return s.current;  // the preview
}

void redraw_item(HWND dialog, int id) {
  if (HWND control = GetDlgItem(dialog, id)) InvalidateRect(control, nullptr, 1);
}

void show_channels(HWND dialog, ColorState* s) {
  s->updating = true;
  SetDlgItemInt(dialog, kColorRed, GetRValue(s->current), 0);
  SetDlgItemInt(dialog, kColorGreen, GetGValue(s->current), 0);
  SetDlgItemInt(dialog, kColorBlue, GetBValue(s->current), 0);
  s->updating = false;
  redraw_item(dialog, kColorPreview);
}

// The colour the red, green and blue edits spell; a channel that is not a number keeps
// its value, one above 255 is 255.
void read_channels(HWND dialog, ColorState* s) {
  BYTE channel[3] = {GetRValue(s->current), GetGValue(s->current), GetBValue(s->current)};
  const int ids[3] = {kColorRed, kColorGreen, kColorBlue};
  for (int k = 0; k < 3; ++k) {
    BOOL ok = 0;
    const UINT v = GetDlgItemInt(dialog, ids[k], &ok, 0);
    if (ok) channel[k] = static_cast<BYTE>(v > kMaxChannel ? kMaxChannel : v);
  }
  s->current = RGB(channel[0], channel[1], channel[2]);
  redraw_item(dialog, kColorPreview);
}

void select_swatch(HWND dialog, ColorState* s, int id) {
  const int old = s->selected;
  s->selected = id;
  if (old) redraw_item(dialog, old);
  if (id) redraw_item(dialog, id);
}

// The right part's controls: those laid out beyond the left part.
std::vector<HWND> custom_part(HWND dialog, int left_width) {
  std::vector<HWND> list;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    RECT r;
    GetWindowRect(c, &r);
    POINT p{r.left, r.top};
    ScreenToClient(dialog, &p);
    if (p.x >= left_width) list.push_back(c);
  }
  return list;
}

int left_part_pixels(HWND dialog) {
  RECT r{0, 0, kColorLeftPartWidth, 0};
  MapDialogRect(dialog, &r);
  return r.right;
}

// Opens or closes the custom part: the window's width and the part's controls.
void show_custom_part(HWND dialog, ColorState* s, bool open) {
  RECT window, client;
  GetWindowRect(dialog, &window);
  GetClientRect(dialog, &client);
  const int frame = (window.right - window.left) - client.right;
  const int left = left_part_pixels(dialog);
  for (HWND c : custom_part(dialog, left)) ShowWindow(c, open ? SW_SHOW : SW_HIDE);
  SetWindowPos(dialog, nullptr, 0, 0, (open ? s->full_width : left) + frame,
               window.bottom - window.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  s->full = open;
  if (open) {
    EnableWindow(GetDlgItem(dialog, kColorDefineCustom), 0);
    show_channels(dialog, s);
  }
}

void draw_swatch(const ColorState& s, const DRAWITEMSTRUCT* item) {
  RECT r = item->rcItem;
  const int id = static_cast<int>(item->CtlID);
  if (id == kColorPreview) {
    FrameRect(item->hDC, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
  } else {
    // The chosen swatch is ringed in the window text colour, the others in the face.
    FrameRect(item->hDC, &r,
              GetSysColorBrush(s.selected == id ? COLOR_WINDOWTEXT : COLOR_BTNFACE));
    r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    FrameRect(item->hDC, &r, GetSysColorBrush(COLOR_BTNSHADOW));
  }
  r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  HBRUSH brush = CreateSolidBrush(swatch_color(s, id));
  FillRect(item->hDC, &r, brush);
  DeleteObject(brush);
  if ((item->itemState & ODS_FOCUS) && id != kColorPreview) DrawFocusRect(item->hDC, &item->rcItem);
}

INT_PTR ColorProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    ColorState* s = reinterpret_cast<ColorState*>(lparam);
    SetWindowLongPtr(dialog, DWL_USER, lparam);
    for (int i = 0; i < kColorBasicCount; ++i)
      if (basic_color(i) == s->current) s->selected = kColorBasicFirst + i;
    if (!s->selected)
      for (int i = 0; i < kCustomColorCount; ++i)
        if (s->custom[i] == s->current) s->selected = kColorCustomFirst + i;
    const DWORD flags = s->cc->Flags;
    RECT client;
    GetClientRect(dialog, &client);
    s->full_width = client.right;
    show_channels(dialog, s);
    if (flags & CC_FULLOPEN) {
      s->full = true;
      EnableWindow(GetDlgItem(dialog, kColorDefineCustom), 0);
    } else {
      show_custom_part(dialog, s, false);
      if (flags & CC_PREVENTFULLOPEN) EnableWindow(GetDlgItem(dialog, kColorDefineCustom), 0);
    }
    start_steps(dialog);
    return 1;
  }
  ColorState* s = color_state(dialog);
  if (!s) return 0;
  switch (message) {
    case WM_TIMER:
      if (wparam != kStepTimer) return 0;
      run_next_step(dialog);
      return 1;
    case WM_DRAWITEM:
      draw_swatch(*s, reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
      return 1;
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      const WORD code = HIWORD(wparam);
      if ((id == kColorRed || id == kColorGreen || id == kColorBlue) && code == kEnChange) {
        if (!s->updating) {
          read_channels(dialog, s);
          select_swatch(dialog, s, 0);
        }
        return 1;
      }
      if (code != kCdButtonClicked) return 0;
      if (is_basic(id) || is_custom(id)) {
        s->current = swatch_color(*s, id);
        if (is_custom(id)) s->custom_slot = id - kColorCustomFirst;
        select_swatch(dialog, s, id);
        show_channels(dialog, s);
      } else if (id == kColorDefineCustom) {
        show_custom_part(dialog, s, true);
      } else if (id == kColorAddCustom) {
        if (s->full) read_channels(dialog, s);
        s->custom[s->custom_slot] = s->current;
        redraw_item(dialog, kColorCustomFirst + s->custom_slot);
        select_swatch(dialog, s, kColorCustomFirst + s->custom_slot);
        s->custom_slot = (s->custom_slot + 1) % kCustomColorCount;
      } else if (id == IDOK) {
        if (s->full) read_channels(dialog, s);
        EndDialog(dialog, IDOK);
      } else if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
      } else {
        return 0;
      }
      return 1;
    }
    default:
      return 0;
  }
}

// ---- The font dialog ---------------------------------------------------------------------

constexpr const char* kStyles[] = {"Regular", "Italic", "Bold", "Bold Italic"};
constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
// Sizes allowed without CF_LIMITSIZE, and the most digits a size may have.
constexpr int kSmallestPoints = 1, kLargestPoints = 999, kMaxSizeDigits = 4;
// The size offered without a font of the caller's.
constexpr int kStartPoints = 8;
constexpr int kBoldWeight = FW_BOLD;
constexpr int kBoldFrom = kBoldFromWeight;
constexpr const char* kFontCaption = "Font";

struct NamedColor {
  const char* name;
  COLORREF colour;
};
constexpr NamedColor kTextColors[] = {
    {"Black", RGB(0, 0, 0)},        {"Maroon", RGB(128, 0, 0)},    {"Green", RGB(0, 128, 0)},
    {"Olive", RGB(128, 128, 0)},    {"Navy", RGB(0, 0, 128)},      {"Purple", RGB(128, 0, 128)},
    {"Teal", RGB(0, 128, 128)},     {"Gray", RGB(128, 128, 128)},  {"Silver", RGB(192, 192, 192)},
    {"Red", RGB(255, 0, 0)},        {"Lime", RGB(0, 255, 0)},      {"Yellow", RGB(255, 255, 0)},
    {"Blue", RGB(0, 0, 255)},       {"Fuchsia", RGB(255, 0, 255)}, {"Aqua", RGB(0, 255, 255)},
    {"White", RGB(255, 255, 255)}};

struct FontChoice {
  std::string face;
  bool bold = false, italic = false;
  int tenths = 0;  // the size in tenths of a point
};

struct FontState {
  CHOOSEFONT* cf = nullptr;
  int min_points = kSmallestPoints, max_points = kLargestPoints;
  COLORREF colour = 0;
  HFONT sample = nullptr;  // the sample text's font, owned here
  ~FontState() {
    if (sample) DeleteObject(sample);
  }
};

FontState* font_state(HWND dialog) {
  return reinterpret_cast<FontState*>(GetWindowLongPtr(dialog, DWL_USER));
}

// The face map's name for `text` (any case), or "" when it has none.
std::string known_face(const std::string& text) {
  for (const std::string& face : font_face_names())
    if (same_text(face, text)) return face;
  return std::string();
}

// A size as typed: digits with at most one decimal after a point, in tenths; -1 for
// anything else.
int parse_tenths(const std::string& text) {
  const std::string t = trimmed(text);
  size_t at = 0;
  int value = 0, digits = 0;
  while (at < t.size() && std::isdigit(static_cast<unsigned char>(t[at]))) {
    if (++digits > kMaxSizeDigits) return -1;
    value = value * 10 + (t[at++] - '0');
  }
  if (digits == 0) return -1;
  value *= kTenths;
  if (at < t.size() && t[at] == '.') {
    ++at;
    if (at < t.size() && std::isdigit(static_cast<unsigned char>(t[at]))) value += t[at++] - '0';
  }
  return at == t.size() ? value : -1;
}

std::string size_text(int tenths) {
  char text[16];
  if (tenths % kTenths)
    std::snprintf(text, sizeof text, "%d.%d", tenths / kTenths, tenths % kTenths);
  else
    std::snprintf(text, sizeof text, "%d", tenths / kTenths);
  return text;
}

// What the three combo boxes say; false (and *error the reason, *focus the control) when
// one of them names nothing the dialog offers or a size outside the limits.
bool read_choice(HWND dialog, const FontState& s, FontChoice* out, std::string* error,
                 int* focus) {
  out->face = known_face(trimmed(item_text(dialog, kFontFace)));
  if (out->face.empty()) {
    *error = "There is no font with that name.\nChoose a font from the list of fonts.";
    *focus = kFontFace;
    return false;
  }
  const std::string style = trimmed(item_text(dialog, kFontStyle));
  int which = -1;
  for (int i = 0; i < static_cast<int>(std::size(kStyles)); ++i)
    if (same_text(style, kStyles[i])) which = i;
  if (style.empty()) which = 0;
  if (which < 0) {
    *error = "There is no style of this font by that name.\nChoose a style from the list of styles.";
    *focus = kFontStyle;
    return false;
  }
  out->italic = which == 1 || which == 3;
  out->bold = which >= 2;
  out->tenths = parse_tenths(item_text(dialog, kFontSize));
  *focus = kFontSize;
  if (out->tenths < 0) {
    *error = "Size must be a number.";
    return false;
  }
  if (out->tenths < s.min_points * kTenths || out->tenths > s.max_points * kTenths) {
    char text[64];
    std::snprintf(text, sizeof text, "Size must be between %d and %d points.", s.min_points,
                  s.max_points);
    *error = text;
    return false;
  }
  return true;
}

// The logical font of a choice, the caller's other fields kept.
LOGFONT cd_font_of(const FontState& s, const FontChoice& choice, HWND dialog) {
  LOGFONT lf{};
  if (s.cf->Flags & CF_INITTOLOGFONTSTRUCT) lf = *s.cf->lpLogFont;
  lf.lfHeight = -MulDiv(choice.tenths, screen_dpi(), kCdPointsPerInch * kTenths);
  lf.lfWidth = 0;
  lf.lfWeight = choice.bold ? kBoldWeight : FW_NORMAL;
  lf.lfItalic = choice.italic ? 1 : 0;
  if (s.cf->Flags & CF_EFFECTS) {
    lf.lfStrikeOut = IsDlgButtonChecked(dialog, kFontStrikeOut) == BST_CHECKED ? 1 : 0;
    lf.lfUnderline = IsDlgButtonChecked(dialog, kFontUnderline) == BST_CHECKED ? 1 : 0;
  }
  std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", choice.face.c_str());
  return lf;
}

// The sample shows the choice whenever the three boxes make one.
void update_sample(HWND dialog, FontState* s) {
  FontChoice choice;
  std::string error;
  int focus = 0;
  if (!read_choice(dialog, *s, &choice, &error, &focus)) return;
  const LOGFONT lf = cd_font_of(*s, choice, dialog);
  HFONT font = CreateFontIndirect(&lf);
  if (!font) return;
  SendDlgItemMessage(dialog, kFontSample, WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
  if (s->sample) DeleteObject(s->sample);
  s->sample = font;
}

void fill_font_dialog(HWND dialog, FontState* s) {
  std::vector<std::string> faces = font_face_names();
  std::sort(faces.begin(), faces.end());
  for (const std::string& face : faces)
    SendDlgItemMessage(dialog, kFontFace, kCbAddString, 0, reinterpret_cast<LPARAM>(face.c_str()));
  for (const char* style : kStyles)
    SendDlgItemMessage(dialog, kFontStyle, kCbAddString, 0, reinterpret_cast<LPARAM>(style));
  for (int size : kSizes)
    if (size >= s->min_points && size <= s->max_points)
      SendDlgItemMessage(dialog, kFontSize, kCbAddString, 0,
                         reinterpret_cast<LPARAM>(size_text(size * kTenths).c_str()));

  // The start: the caller's font, or the dialogs' own face at 8 points.
  LOGFONT start{};
  const CHOOSEFONT& cf = *s->cf;
  if (cf.Flags & CF_INITTOLOGFONTSTRUCT) start = *cf.lpLogFont;
  std::string face = (cf.Flags & CF_INITTOLOGFONTSTRUCT)
                         ? known_face(std::string(start.lfFaceName,
                                                  strnlen(start.lfFaceName, LF_FACESIZE)))
                         : std::string("MS Sans Serif");
  choose_in_combo(dialog, kFontFace, face);
  const int style = (start.lfItalic ? 1 : 0) + (start.lfWeight >= kBoldFrom ? 2 : 0);
  choose_in_combo(dialog, kFontStyle, kStyles[style]);
  // Whole points, as the size list offers them.
  int points = kStartPoints;
  if ((cf.Flags & CF_INITTOLOGFONTSTRUCT) && start.lfHeight != 0) {
    const int64_t pixels = start.lfHeight < 0 ? -int64_t(start.lfHeight) : start.lfHeight;
    points = static_cast<int>(
        std::min<int64_t>(MulDiv(static_cast<int>(std::min<int64_t>(pixels, INT32_MAX / kCdPointsPerInch)),
                                 kCdPointsPerInch, screen_dpi()),
                          kLargestPoints));
  }
  int tenths = points * kTenths;
  if (tenths < s->min_points * kTenths) tenths = s->min_points * kTenths;
  if (tenths > s->max_points * kTenths) tenths = s->max_points * kTenths;
  choose_in_combo(dialog, kFontSize, size_text(tenths));

  if (cf.Flags & CF_EFFECTS) {
    CheckDlgButton(dialog, kFontStrikeOut, start.lfStrikeOut ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kFontUnderline, start.lfUnderline ? BST_CHECKED : BST_UNCHECKED);
    for (size_t i = 0; i < std::size(kTextColors); ++i) {
      SendDlgItemMessage(dialog, kFontColor, kCbAddString, 0,
                         reinterpret_cast<LPARAM>(kTextColors[i].name));
      if (kTextColors[i].colour == s->colour)
        SendDlgItemMessage(dialog, kFontColor, kCbSetCurSel, i, 0);
    }
  } else {
    for (int id : {kFontEffectsGroup, kFontStrikeOut, kFontUnderline, kFontColorLabel, kFontColor})
      ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
  }
  update_sample(dialog, s);
}

void finish_font(HWND dialog, FontState* s) {
  FontChoice choice;
  std::string error;
  int focus = 0;
  if (!read_choice(dialog, *s, &choice, &error, &focus)) {
    // The dialog stays open: a choice it refuses is never given back.
    MessageBox(dialog, error.c_str(), kFontCaption, MB_OK | MB_ICONEXCLAMATION);
    SetFocus(GetDlgItem(dialog, focus));
    return;
  }
  CHOOSEFONT& cf = *s->cf;
  *cf.lpLogFont = cd_font_of(*s, choice, dialog);
  cf.iPointSize = choice.tenths;
  WORD type = SCREEN_FONTTYPE;
  if (choice.bold) type |= BOLD_FONTTYPE;
  if (choice.italic) type |= ITALIC_FONTTYPE;
  if (!choice.bold && !choice.italic) type |= REGULAR_FONTTYPE;
  cf.nFontType = type;
  if (cf.Flags & CF_EFFECTS) cf.rgbColors = s->colour;
  EndDialog(dialog, IDOK);
}

INT_PTR FontProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    FontState* s = reinterpret_cast<FontState*>(lparam);
    SetWindowLongPtr(dialog, DWL_USER, lparam);
    fill_font_dialog(dialog, s);
    start_steps(dialog);
    return 1;
  }
  FontState* s = font_state(dialog);
  if (!s) return 0;
  switch (message) {
    case WM_TIMER:
      if (wparam != kStepTimer) return 0;
      run_next_step(dialog);
      return 1;
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      const WORD code = HIWORD(wparam);
      if (id == kFontFace || id == kFontStyle || id == kFontSize) {
        if (code == kCbnSelChange) take_list_choice(dialog, id);
        if (code == kCbnSelChange || code == kCbnEditChange) update_sample(dialog, s);
        return 1;
      }
      if (id == kFontColor && code == kCbnSelChange) {
        const LRESULT at = SendDlgItemMessage(dialog, kFontColor, kCbGetCurSel, 0, 0);
        if (at >= 0 && at < static_cast<LRESULT>(std::size(kTextColors)))
          s->colour = kTextColors[at].colour;
        return 1;
      }
      if (code != kCdButtonClicked) return 0;
      if (id == kFontStrikeOut || id == kFontUnderline) {
        update_sample(dialog, s);
      } else if (id == IDOK) {
        finish_font(dialog, s);
      } else if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
      } else {
        return 0;
      }
      return 1;
    }
    default:
      return 0;
  }
}

}  // namespace

std::string item_text(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) return std::string();
  const int length = GetWindowTextLength(control);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  text.resize(static_cast<size_t>(GetWindowText(control, text.data(), length + 1)));
  return text;
}

INT_PTR run_common_dialog(const char* name, HWND owner, DLGPROC proc, LPARAM state) {
  return run_dialog(name, owner, proc, state);
}
INT_PTR run_caller_dialog(HINSTANCE module, const char* name, HWND owner, DLGPROC proc,
                          LPARAM state) {
  return run_dialog_of(module ? module : GetModuleHandle(nullptr), name, owner, proc, state);
}
void start_common_dialog_steps(HWND dialog) { start_steps(dialog); }
void run_common_dialog_step(HWND dialog) { run_next_step(dialog); }
void set_common_dialog_error(DWORD code) { g_last_error = code; }

}  // namespace platwin

using namespace platwin;

BOOL ChooseColor(CHOOSECOLOR* cc) {
  g_last_error = 0;
  if (!cc) {
    g_last_error = CDERR_INITIALIZATION;
    return 0;
  }
  if (cc->lStructSize != sizeof(CHOOSECOLOR)) {
    g_last_error = CDERR_STRUCTSIZE;
    return 0;
  }
  if (!cc->lpCustColors) {
    g_last_error = CDERR_INITIALIZATION;
    return 0;
  }
  ColorState state;
  state.cc = cc;
  state.current = (cc->Flags & CC_RGBINIT) ? cc->rgbResult : RGB(0, 0, 0);
  std::memcpy(state.custom, cc->lpCustColors, sizeof state.custom);
  const INT_PTR result =
      run_dialog(kColorTemplate, cc->hwndOwner, ColorProc, reinterpret_cast<LPARAM>(&state));
  if (result != IDOK) return 0;
  cc->rgbResult = state.current;
  std::memcpy(cc->lpCustColors, state.custom, sizeof state.custom);
  return 1;
}

BOOL ChooseFont(CHOOSEFONT* cf) {
  g_last_error = 0;
  if (!cf) {
    g_last_error = CDERR_INITIALIZATION;
    return 0;
  }
  if (cf->lStructSize != sizeof(CHOOSEFONT)) {
    g_last_error = CDERR_STRUCTSIZE;
    return 0;
  }
  if (!cf->lpLogFont) {
    g_last_error = CDERR_INITIALIZATION;
    return 0;
  }
  if (!(cf->Flags & CF_BOTH)) {
    g_last_error = CFERR_NOFONTS;
    return 0;
  }
  FontState state;
  state.cf = cf;
  if (cf->Flags & CF_LIMITSIZE) {
    if (cf->nSizeMax < cf->nSizeMin) {
      g_last_error = CFERR_MAXLESSTHANMIN;
      return 0;
    }
    state.min_points = std::max(cf->nSizeMin, kSmallestPoints);
    state.max_points = std::min(cf->nSizeMax, kLargestPoints);
    if (state.max_points < state.min_points) {
      g_last_error = CFERR_MAXLESSTHANMIN;
      return 0;
    }
  }
  if (cf->Flags & CF_EFFECTS) state.colour = cf->rgbColors;
  const INT_PTR result =
      run_dialog(kFontTemplate, cf->hwndOwner, FontProc, reinterpret_cast<LPARAM>(&state));
  return result == IDOK ? 1 : 0;
}

DWORD CommDlgExtendedError() { return g_last_error; }

void plat_commdlg_script_text(int id, const char* text) {
  Step step;
  step.id = id;
  step.text = text ? text : "";
  std::lock_guard<std::mutex> guard(steps_mutex());
  steps().push_back(step);
}

void plat_commdlg_script_click(int id) {
  Step step;
  step.click = true;
  step.id = id;
  std::lock_guard<std::mutex> guard(steps_mutex());
  steps().push_back(step);
}

void plat_commdlg_clear_script() {
  std::lock_guard<std::mutex> guard(steps_mutex());
  steps().clear();
}
