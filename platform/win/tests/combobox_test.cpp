// The combo box: its strings and selection by message (sorted or not, bad indices), the
// dropped height a program gives it, keys and clicks that choose and the notifications
// they send, the pop-up list, the edit field of a drop-down combo (its first child, coloured
// as the combo), the answers a control-look library relies on (CB_SETEXTENDEDUI,
// WM_GETDLGCODE of a media dialog's template controls), subclassing, and outlines that
// subclassed controls draw round themselves on their own DCs.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/dialog_template.h"
#include "platform/win/edit.h"
#include "platform/win/listbox.h"
#include "platform/win/surface.h"
#include "platform/win/tests/harness.h"

namespace {

using namespace wintest;

constexpr int kScreenW = 1024, kScreenH = 768;
constexpr uint16_t kComboId = 1136, kStaticId = 1088, kEditId = 1152, kBarId = 1278;

struct Heard {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};
std::vector<Heard> g_heard;

INT_PTR HostProc(HWND, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) return 1;
  if (message == WM_COMMAND || message == WM_CTLCOLOR || message == WM_CTLCOLORLISTBOX ||
      message == WM_CTLCOLOREDIT)
    g_heard.push_back({message, wparam, lparam});
  return 0;
}

class ComboBox : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    plat_screen_configure(kScreenW, kScreenH, 24);
    g_heard.clear();
  }
  // A dialog laid out as a media open dialog's lower half: a static, an edit, a combo of
  // `kind` (its height in dialog units includes the list) and a scroll bar.
  HWND open_dialog(uint32_t kind, uint32_t extra = 0) {
    platwin::DialogTemplateWriter w(WS_POPUP | WS_VISIBLE | DS_SETFONT, 0, 10, 10, 200, 120, "",
                                    8, "MS Sans Serif");
    w.add_item(WS_VISIBLE, 0, 5, 5, 60, 10, kStaticId, platwin::kAtomStatic, "c:\\media");
    w.add_item(WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0, 5, 20, 60, 12, kEditId, platwin::kAtomEdit, "");
    w.add_item(WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | kind | extra, 0, 5, 40, 90, 60, kComboId,
               platwin::kAtomComboBox, "");
    w.add_item(WS_VISIBLE | SBS_HORZ, 0, 100, 40, 80, 10, kBarId, platwin::kAtomScrollBar, "");
    return create(w);
  }
  // Makes the dialog of a template (modeless); its combo box, if any.
  HWND create(const platwin::DialogTemplateWriter& w) {
    const std::vector<uint8_t>& bytes = w.bytes();
    dialog_ = plat_create_dialog_bytes(nullptr, bytes.data(), bytes.size(), nullptr, HostProc, 0);
    if (dialog_) windows_.push_back(dialog_);
    combo_ = dialog_ ? GetDlgItem(dialog_, kComboId) : nullptr;
    pump_dialog();
    g_heard.clear();
    return combo_;
  }
  void fill(const std::vector<std::string>& items) {
    for (const std::string& item : items)
      SendMessage(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  }
  void pump_dialog() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) continue;
      if (!IsDialogMessage(dialog_, &msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
    }
  }
  void key(WPARAM vk) {
    plat_inject_key(vk, true);
    plat_inject_key(vk, false);
    pump_dialog();
  }
  void click_at(HWND hwnd, int x, int y) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    plat_inject_mouse_move(p.x, p.y);
    plat_inject_button(PLAT_BUTTON_LEFT, true);
    plat_inject_button(PLAT_BUTTON_LEFT, false);
    pump_dialog();
  }
  // The notification codes the combo sent its parent.
  std::vector<WORD> notices() const {
    std::vector<WORD> out;
    for (const Heard& h : g_heard)
      if (h.message == WM_COMMAND && reinterpret_cast<HWND>(h.lparam) == combo_)
        out.push_back(HIWORD(h.wparam));
    return out;
  }
  std::string selected_text() const {
    const LRESULT at = SendMessage(combo_, CB_GETCURSEL, 0, 0);
    if (at < 0) return "<none>";
    std::string text(size_t(SendMessage(combo_, CB_GETLBTEXTLEN, WPARAM(at), 0)), '\0');
    SendMessage(combo_, CB_GETLBTEXT, WPARAM(at), reinterpret_cast<LPARAM>(text.data()));
    return text;
  }

  HWND dialog_ = nullptr;
  HWND combo_ = nullptr;
};

TEST_F(ComboBox, StringsAndSelectionByMessage) {
  ASSERT_TRUE(open_dialog(CBS_DROPDOWNLIST));
  fill({"AVI", "WAV", "FLC"});
  struct Case {
    const char* what;
    UINT message;
    WPARAM wparam;
    const char* text;
    LRESULT answer;
  };
  const Case cases[] = {
      {"count", CB_GETCOUNT, 0, nullptr, 3},
      {"nothing selected", CB_GETCURSEL, 0, nullptr, CB_ERR},
      {"insert at 1", CB_INSERTSTRING, 1, "FLI", 1},
      {"insert at the end", CB_INSERTSTRING, WPARAM(-1), "BMP", 4},
      {"insert past the end", CB_INSERTSTRING, 9, "PCX", CB_ERR},
      {"prefix, any case", CB_FINDSTRING, WPARAM(-1), "fl", 1},
      {"prefix after 1", CB_FINDSTRING, 1, "FL", 3},
      {"prefix goes round", CB_FINDSTRING, 3, "FL", 1},
      {"exact", CB_FINDSTRINGEXACT, WPARAM(-1), "wav", 2},
      {"exact is whole", CB_FINDSTRINGEXACT, WPARAM(-1), "WA", CB_ERR},
      {"select by prefix", CB_SELECTSTRING, WPARAM(-1), "W", 2},
      {"selection", CB_GETCURSEL, 0, nullptr, 2},
      {"text length", CB_GETLBTEXTLEN, 1, nullptr, 3},
      {"text length of a bad index", CB_GETLBTEXTLEN, 5, nullptr, CB_ERR},
      {"delete before the selection", CB_DELETESTRING, 0, nullptr, 4},
      {"selection follows", CB_GETCURSEL, 0, nullptr, 1},
      {"delete a bad index", CB_DELETESTRING, 7, nullptr, CB_ERR},
      {"set a bad selection", CB_SETCURSEL, 9, nullptr, CB_ERR},
      {"which clears it", CB_GETCURSEL, 0, nullptr, CB_ERR},
      {"set a selection", CB_SETCURSEL, 3, nullptr, 3},
      {"the extended look answers 0", CB_SETEXTENDEDUI, 1, nullptr, CB_OKAY},
      {"and is kept", CB_GETEXTENDEDUI, 0, nullptr, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SendMessage(combo_, c.message, c.wparam, reinterpret_cast<LPARAM>(c.text)), c.answer)
        << c.what;
  EXPECT_EQ(selected_text(), "BMP");
  EXPECT_EQ(SendMessage(combo_, CB_SETITEMDATA, 2, 0x1234), CB_OKAY);
  EXPECT_EQ(SendMessage(combo_, CB_GETITEMDATA, 2, 0), 0x1234);
  EXPECT_EQ(SendMessage(combo_, CB_GETITEMDATA, 4, 0), CB_ERR);
  // A drop-down list's text is its selected string, cut to the buffer and terminated.
  char small[3] = {'x', 'x', 'x'};
  EXPECT_EQ(GetWindowText(combo_, small, sizeof small), 2);
  EXPECT_STREQ(small, "BM");
  EXPECT_EQ(SendMessage(combo_, CB_RESETCONTENT, 0, 0), CB_OKAY);
  EXPECT_EQ(SendMessage(combo_, CB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessage(combo_, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_TRUE(notices().empty()) << "messages from the program notify nothing";
}

TEST_F(ComboBox, SortedStringsGoInOrderWithoutRegardToCase) {
  ASSERT_TRUE(open_dialog(CBS_DROPDOWNLIST, CBS_SORT));
  fill({"tif", "AVI", "Gif", "bmp"});
  std::vector<std::string> order;
  for (int i = 0; i < 4; ++i) {
    SendMessage(combo_, CB_SETCURSEL, WPARAM(i), 0);
    order.push_back(selected_text());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"AVI", "bmp", "Gif", "tif"}));
}

TEST_F(ComboBox, TheHeightGivenIsTheDroppedHeightAndTheWindowKeepsTheFields) {
  ASSERT_TRUE(open_dialog(CBS_DROPDOWNLIST));
  RECT r;
  GetWindowRect(combo_, &r);
  const int field = r.bottom - r.top;
  EXPECT_EQ(field, SendMessage(combo_, CB_GETITEMHEIGHT, WPARAM(-1), 0));
  RECT client;
  GetClientRect(combo_, &client);
  EXPECT_EQ(client.right, r.right - r.left) << "WS_VSCROLL is the list's, not the field's";
  RECT dropped;
  ASSERT_EQ(SendMessage(combo_, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped)), 1);
  EXPECT_GT(dropped.bottom - dropped.top, field) << "the template's height includes the list";
  // A media dialog makes its file-type list six times higher.
  SetWindowPos(combo_, nullptr, 0, 0, r.right - r.left, field * 6, SWP_NOMOVE | SWP_NOZORDER);
  GetWindowRect(combo_, &r);
  EXPECT_EQ(r.bottom - r.top, field);
  SendMessage(combo_, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  EXPECT_EQ(dropped.bottom - dropped.top, field * 6);
}

TEST_F(ComboBox, KeysChooseAndNotifyTheParent) {
  ASSERT_TRUE(open_dialog(CBS_DROPDOWNLIST));
  fill({"After Point", "Before Point", "Preview Outline", "Preview Image"});
  SetFocus(combo_);
  g_heard.clear();
  key(VK_DOWN);
  EXPECT_EQ(selected_text(), "After Point");
  key(VK_DOWN);
  EXPECT_EQ(selected_text(), "Before Point");
  key(VK_UP);
  EXPECT_EQ(selected_text(), "After Point");
  key(VK_END);
  EXPECT_EQ(selected_text(), "Preview Image");
  plat_inject_key('P', true);  // a typed letter: the next string starting with it
  plat_inject_key('P', false);
  pump_dialog();
  EXPECT_EQ(selected_text(), "Preview Outline");
  EXPECT_EQ(notices(), (std::vector<WORD>{CBN_SELCHANGE, CBN_SELCHANGE, CBN_SELCHANGE,
                                          CBN_SELCHANGE, CBN_SELCHANGE}));
  EXPECT_EQ(GetFocus(), combo_) << "the arrows stayed with the combo";
  // Dropped, Enter closes the list (the dialog does not end); Tab moves on and closes it.
  SendMessage(combo_, CB_SHOWDROPDOWN, 1, 0);
  key(VK_RETURN);
  EXPECT_EQ(SendMessage(combo_, CB_GETDROPPEDSTATE, 0, 0), 0);
  EXPECT_TRUE(IsWindow(dialog_));
  SendMessage(combo_, CB_SHOWDROPDOWN, 1, 0);
  key(VK_TAB);
  EXPECT_NE(GetFocus(), combo_);
  EXPECT_EQ(SendMessage(combo_, CB_GETDROPPEDSTATE, 0, 0), 0);
}

TEST_F(ComboBox, TheListDropsInAPopUpAndAClickOnAStringChoosesIt) {
  ASSERT_TRUE(open_dialog(CBS_DROPDOWNLIST));
  fill({"AVI", "WAV", "FLC"});
  RECT c;
  GetClientRect(combo_, &c);
  click_at(combo_, c.right - 5, c.bottom / 2);  // the button
  ASSERT_EQ(SendMessage(combo_, CB_GETDROPPEDSTATE, 0, 0), 1);
  HWND list = GetCapture();
  ASSERT_TRUE(list);
  EXPECT_NE(list, combo_);
  EXPECT_FALSE(GetWindowLongPtr(list, GWL_STYLE) & WS_CHILD) << "a pop-up";
  EXPECT_TRUE(IsWindowVisible(list));
  RECT lr, cr;
  GetWindowRect(list, &lr);
  GetWindowRect(combo_, &cr);
  EXPECT_EQ(lr.top, cr.bottom) << "below the field";
  EXPECT_EQ(lr.left, cr.left);
  RECT item;
  ASSERT_NE(SendMessage(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item)), LB_ERR);
  click_at(list, item.left + 3, (item.top + item.bottom) / 2);
  EXPECT_EQ(SendMessage(combo_, CB_GETDROPPEDSTATE, 0, 0), 0);
  EXPECT_FALSE(IsWindow(list));
  EXPECT_EQ(selected_text(), "WAV");
  EXPECT_EQ(notices(), (std::vector<WORD>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELCHANGE, CBN_CLOSEUP}));
  // A press outside the dropped list closes it and chooses nothing.
  g_heard.clear();
  SendMessage(combo_, CB_SHOWDROPDOWN, 1, 0);
  click_at(dialog_, 2, 2);
  EXPECT_EQ(SendMessage(combo_, CB_GETDROPPEDSTATE, 0, 0), 0);
  EXPECT_EQ(selected_text(), "WAV");
  EXPECT_EQ(notices(), (std::vector<WORD>{CBN_DROPDOWN, CBN_CLOSEUP}));
}

TEST_F(ComboBox, ALongDroppedListScrollsByItsBarAndStaysDown) {
  ASSERT_TRUE(open_dialog(CBS_DROPDOWNLIST));
  for (int i = 0; i < 20; ++i) fill({"Filter " + std::to_string(i)});
  SendMessage(combo_, CB_SHOWDROPDOWN, 1, 0);
  HWND list = GetCapture();
  ASSERT_TRUE(list);
  ASSERT_TRUE(GetWindowLongPtr(list, GWL_STYLE) & WS_VSCROLL) << "more strings than rows";
  EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 0);
  RECT r;
  GetWindowRect(list, &r);
  plat_inject_mouse_move(r.right - 4, r.bottom - 4);  // the bar's lower arrow
  plat_inject_button(PLAT_BUTTON_LEFT, true);
  plat_inject_button(PLAT_BUTTON_LEFT, false);
  pump_dialog();
  EXPECT_EQ(SendMessage(combo_, CB_GETDROPPEDSTATE, 0, 0), 1);
  EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 1);
  // Strings changed while dropped show in the list at once.
  SendMessage(combo_, CB_DELETESTRING, 0, 0);
  SendMessage(combo_, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("Blur"));
  SendMessage(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Tile"));
  EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 21);
  char first[16] = {};
  SendMessage(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(first));
  EXPECT_STREQ(first, "Blur");
  // The dialog closed while the list is down takes the list with it, quietly.
  g_heard.clear();
  DestroyWindow(dialog_);
  pump();
  EXPECT_FALSE(IsWindow(list));
  EXPECT_TRUE(notices().empty());
}

TEST_F(ComboBox, ADropDownCombosEditFieldIsItsFirstChildAndColouredAsTheCombo) {
  ASSERT_TRUE(open_dialog(CBS_DROPDOWN));
  HWND edit = GetWindow(combo_, GW_CHILD);
  ASSERT_TRUE(edit);
  char cls[16] = {};
  GetClassName(edit, cls, sizeof cls);
  EXPECT_STRCASEEQ(cls, "edit");
  RECT er, cr;
  GetWindowRect(edit, &er);
  GetWindowRect(combo_, &cr);
  EXPECT_GT(er.left, cr.left - 1);
  EXPECT_LE(er.bottom, cr.bottom);
  EXPECT_LT(er.right, cr.right) << "the button lies right of the field";
  fill({"After Point", "Preview Outline"});
  SendMessage(combo_, CB_SETCURSEL, 1, 0);
  char text[32] = {};
  GetWindowText(edit, text, sizeof text);
  EXPECT_STREQ(text, "Preview Outline");
  SetWindowText(combo_, "Custom");
  GetWindowText(edit, text, sizeof text);
  EXPECT_STREQ(text, "Custom");
  // The field asks for its colours as a list box with the combo's handle.
  g_heard.clear();
  InvalidateRect(edit, nullptr, 1);
  UpdateWindow(edit);
  bool asked_as_combo = false;
  for (const Heard& h : g_heard)
    if (h.message == WM_CTLCOLOR && HIWORD(h.lparam) == CTLCOLOR_LISTBOX &&
        LOWORD(h.lparam) == (reinterpret_cast<uintptr_t>(combo_) & 0xFFFF))
      asked_as_combo = true;
  EXPECT_TRUE(asked_as_combo);
  // Typing tells the parent the text changed; the combo's own changes did not.
  g_heard.clear();
  SetFocus(combo_);
  EXPECT_EQ(GetFocus(), edit);
  plat_inject_key('X', true);
  plat_inject_key('X', false);
  pump_dialog();
  const std::vector<WORD> heard = notices();
  EXPECT_EQ(std::count(heard.begin(), heard.end(), CBN_EDITCHANGE), 1);
  EXPECT_EQ(SendMessage(combo_, CB_LIMITTEXT, 120, 0), 1);
}

TEST_F(ComboBox, AnOutlineDrawnOnTheCombosOwnDcRoundItsEditFieldShowsOnTheDialog) {
  ASSERT_TRUE(open_dialog(CBS_DROPDOWN));
  HWND edit = GetWindow(combo_, GW_CHILD);
  ASSERT_TRUE(edit);
  RECT e;
  GetWindowRect(edit, &e);
  const COLORREF mark = RGB(0, 0, 255);
  HDC dc = GetDC(combo_);
  const POINT corners[] = {{-1, -1}, {e.right - e.left + 1, e.bottom - e.top + 1}};
  for (const POINT& c : corners) SetPixel(dc, c.x, c.y, mark);
  ReleaseDC(combo_, dc);
  std::vector<uint32_t> screen(size_t(kScreenW) * kScreenH);
  plat_screen_copy_rgb(screen.data(), kScreenW);
  for (POINT c : corners) {
    ClientToScreen(combo_, &c);
    EXPECT_EQ(screen[size_t(c.y) * kScreenW + size_t(c.x)] & 0xFFFFFF, 0x0000FFu) << c.x << "," << c.y;
  }
}

// A media dialog's template controls take their template text only when WM_GETDLGCODE
// does not say they want characters (0x80: an edit) and they are not statics (0x100) whose
// style has bit 0x80.
static_assert(DLGC_WANTCHARS == 0x80 && DLGC_STATIC == 0x100 && SS_NOPREFIX == 0x80);
TEST_F(ComboBox, TemplateControlsAnswerWhatTheirTextMayBeSetBy) {
  ASSERT_TRUE(open_dialog(CBS_DROPDOWNLIST));
  HWND plain = CreateWindowEx(0, "static", "x", WS_CHILD | SS_NOPREFIX, 0, 0, 10, 10, dialog_,
                              nullptr, nullptr, nullptr);
  ASSERT_TRUE(plain);
  auto may_set_text = [](HWND c) {
    const LRESULT code = SendMessage(c, WM_GETDLGCODE, 0, 0);
    const LONG_PTR style = GetWindowLongPtr(c, GWL_STYLE);
    return !(code & DLGC_WANTCHARS) && !((code & DLGC_STATIC) && (style & SS_NOPREFIX));
  };
  struct Case {
    HWND control;
    LRESULT code;
    bool settable;
  };
  const Case cases[] = {
      {GetDlgItem(dialog_, kStaticId), DLGC_STATIC, true},
      {GetDlgItem(dialog_, kEditId), DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS, false},
      {combo_, DLGC_WANTARROWS, true},
      {GetDlgItem(dialog_, kBarId), DLGC_WANTARROWS, true},
      {plain, DLGC_STATIC, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SendMessage(c.control, WM_GETDLGCODE, 0, 0), c.code) << c.control;
    EXPECT_EQ(may_set_text(c.control), c.settable) << c.control;
  }
  DestroyWindow(plain);
}

// Controls subclassed as a control-look library does it: each paints as before, then draws
// a one-pixel outline round itself on its own DC (an edit round its window; a bordered
// list from two pixels outside its client area; a drop-down combo round its edit field)
// and validates that in the dialog, whose own paint then leaves it alone.
struct Outlined {
  WNDPROC proc = nullptr;
  RECT outline{};
};
std::vector<std::pair<HWND, Outlined>> g_outlined;
constexpr COLORREF kOutline = RGB(0, 0, 255);

LRESULT OutlineProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Outlined o;
  for (const auto& [h, look] : g_outlined)
    if (h == hwnd) o = look;
  const LRESULT result = CallWindowProc(o.proc, hwnd, message, wparam, lparam);
  if (message == WM_PAINT) {
    HDC dc = GetDC(hwnd);
    HBRUSH brush = CreateSolidBrush(kOutline);
    FrameRect(dc, &o.outline, brush);
    DeleteObject(brush);
    ReleaseDC(hwnd, dc);
    RECT in_parent = o.outline;
    MapWindowPoints(hwnd, GetParent(hwnd), reinterpret_cast<POINT*>(&in_parent), 2);
    ValidateRect(GetParent(hwnd), &in_parent);
  }
  return result;
}

TEST_F(ComboBox, OutlinesDrawnOnTheControlsOwnDcsShowOnTheDialog) {
  constexpr uint16_t kListId = 1120;
  platwin::DialogTemplateWriter w(WS_POPUP | DS_SETFONT, 0, 10, 10, 200, 120, "", 8,
                                  "MS Sans Serif");
  w.add_item(WS_VISIBLE | WS_TABSTOP, 0, 10, 10, 60, 12, kEditId, platwin::kAtomEdit, "name");
  w.add_item(WS_VISIBLE | WS_BORDER | LBS_NOTIFY, 0, 10, 30, 60, 40, kListId,
             platwin::kAtomListBox, "");
  w.add_item(WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN, 0, 100, 10, 80, 60, kComboId,
             platwin::kAtomComboBox, "");
  ASSERT_TRUE(create(w));
  g_outlined.clear();
  for (uint16_t id : {kEditId, kListId, kComboId}) {
    HWND c = GetDlgItem(dialog_, id);
    ASSERT_TRUE(c);
    RECT r;
    GetWindowRect(c, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    Outlined o;
    if (id == kListId) {
      o.outline = RECT{-2, -2, width, height};
    } else if (id == kComboId) {
      RECT e;
      GetWindowRect(GetWindow(c, GW_CHILD), &e);
      o.outline = RECT{-1, -1, e.right - e.left + 1, e.bottom - e.top + 1};
    } else {
      o.outline = RECT{-1, -1, width + 1, height + 1};
    }
    o.proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(c, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(OutlineProc)));
    g_outlined.push_back({c, o});
  }
  ShowWindow(dialog_, SW_SHOW);
  pump_dialog();
  std::vector<uint32_t> screen(size_t(kScreenW) * kScreenH);
  plat_screen_copy_rgb(screen.data(), kScreenW);
  for (const auto& [c, o] : g_outlined) {
    // The outline's corners and the middle of its left and top sides, which lie outside
    // the control, on the dialog.
    const int mx = (o.outline.left + o.outline.right) / 2, my = (o.outline.top + o.outline.bottom) / 2;
    for (POINT p : {POINT{o.outline.left, o.outline.top}, POINT{mx, o.outline.top},
                    POINT{o.outline.left, my}}) {
      ClientToScreen(c, &p);
      EXPECT_EQ(screen[size_t(p.y) * kScreenW + size_t(p.x)] & 0xFFFFFF, 0x0000FFu)
          << GetDlgCtrlID(c) << " at " << p.x << "," << p.y;
    }
    if (GetDlgCtrlID(c) == kComboId) continue;  // its right and bottom lie inside it
    for (POINT p : {POINT{o.outline.right - 1, o.outline.bottom - 1},
                    POINT{mx, o.outline.bottom - 1}, POINT{o.outline.right - 1, my}}) {
      ClientToScreen(c, &p);
      EXPECT_EQ(screen[size_t(p.y) * kScreenW + size_t(p.x)] & 0xFFFFFF, 0x0000FFu)
          << GetDlgCtrlID(c) << " at " << p.x << "," << p.y;
    }
  }
  DestroyWindow(dialog_);
  g_outlined.clear();
}

WNDPROC g_original = nullptr;
int g_through = 0;
LRESULT Outline(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  ++g_through;
  return CallWindowProc(g_original, hwnd, message, wparam, lparam);
}

TEST_F(ComboBox, ASubclassedComboBehavesAsBeforeThroughCallWindowProc) {
  ASSERT_TRUE(open_dialog(CBS_DROPDOWN));
  // A control-look library's probe, then its procedure over the combo's.
  EXPECT_EQ(SendMessage(combo_, CB_SETEXTENDEDUI, 1, 0), 0);
  SendMessage(combo_, CB_SETEXTENDEDUI, 0, 0);
  g_original = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(combo_, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(Outline)));
  EXPECT_EQ(g_original, ComboBoxWndProc);
  g_through = 0;
  fill({"After Point", "Before Point"});
  SetFocus(combo_);
  g_heard.clear();
  key(VK_DOWN);
  EXPECT_EQ(selected_text(), "After Point");
  EXPECT_EQ(notices(), (std::vector<WORD>{CBN_SELCHANGE}));
  SendMessage(combo_, CB_SHOWDROPDOWN, 1, 0);
  EXPECT_EQ(SendMessage(combo_, CB_GETDROPPEDSTATE, 0, 0), 1);
  key(VK_DOWN);
  key(VK_RETURN);
  EXPECT_EQ(SendMessage(combo_, CB_GETDROPPEDSTATE, 0, 0), 0);
  EXPECT_EQ(selected_text(), "Before Point");
  EXPECT_GT(g_through, 0);
}

}  // namespace
