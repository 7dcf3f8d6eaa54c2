// The "listbox" control: owner-drawn lists of variable height with extended selection
// in a dialog (measuring, drawing actions, Shift and Ctrl clicks, deletion of every
// item's data exactly once), multi-column hit testing, sorted lists with strings and
// without, tab stops, keys and the scroll bar, subclassing, and the colour request.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/dialog_template.h"
#include "platform/win/gdi_text.h"
#include "platform/win/surface.h"
#include "platform/win/tests/harness.h"
#include "platform/win/text.h"

namespace {

using namespace wintest;

constexpr int kListboxScreenW = 1024, kListboxScreenH = 768;
constexpr int kListId = 1000;
constexpr int kRowHeight = 13;

// A job record as a program keeps it in an item's data: the list's owner frees it.
struct Job {
  int number;
};

// What the list's parent heard.
struct ListboxHeard {
  std::vector<MEASUREITEMSTRUCT> measured;
  std::vector<DRAWITEMSTRUCT> drawn;
  std::vector<HGDIOBJ> drawn_fonts;  // the font in each drawn item's DC
  std::vector<DELETEITEMSTRUCT> deleted;
  std::vector<COMPAREITEMSTRUCT> compared;
  std::vector<WORD> notes;  // LBN_* codes, in order
  void clear() { *this = ListboxHeard(); }
};

// Steers the parent's handling of the owner-draw messages; fills `heard`.
struct Owner {
  ListboxHeard heard;
  int measure_height = kRowHeight;
  bool free_jobs = false;  // WM_DELETEITEM deletes the Job in the item's data
  // Returns true (with *answer) when it took the message.
  bool take(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* answer) {
    switch (message) {
      case WM_MEASUREITEM: {
        auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
        m->itemHeight = static_cast<UINT>(measure_height);
        heard.measured.push_back(*m);
        *answer = 1;
        return true;
      }
      case WM_DRAWITEM:
        heard.drawn.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(lparam));
        heard.drawn_fonts.push_back(GetCurrentObject(heard.drawn.back().hDC, OBJ_FONT));
        *answer = 1;
        return true;
      case WM_DELETEITEM: {
        const auto* d = reinterpret_cast<DELETEITEMSTRUCT*>(lparam);
        heard.deleted.push_back(*d);
        if (free_jobs) delete reinterpret_cast<Job*>(d->itemData);
        *answer = 1;
        return true;
      }
      case WM_COMPAREITEM: {
        const auto* c = reinterpret_cast<COMPAREITEMSTRUCT*>(lparam);
        heard.compared.push_back(*c);
        *answer = c->itemData1 < c->itemData2 ? -1 : (c->itemData1 > c->itemData2 ? 1 : 0);
        return true;
      }
      case WM_COMMAND:
        if (LOWORD(wparam) == kListId) heard.notes.push_back(HIWORD(wparam));
        return false;
      default:
        return false;
    }
  }
};

std::vector<int> selected_items(HWND list) {
  const LRESULT n = SendMessage(list, LB_GETSELCOUNT, 0, 0);
  std::vector<int> items(static_cast<size_t>(std::max<LRESULT>(n, 0)));
  const LRESULT got = SendMessage(list, LB_GETSELITEMS, items.size(), reinterpret_cast<LPARAM>(items.data()));
  items.resize(static_cast<size_t>(std::max<LRESULT>(got, 0)));
  return items;
}

class ListBoxes : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    plat_screen_configure(kListboxScreenW, kListboxScreenH, 24);
    parent_ = make(kPlainClass, WS_POPUP | WS_VISIBLE, 100, 100, 400, 320);
    handler() = [this](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
      return hwnd == parent_ && owner_.take(message, wparam, lparam, result);
    };
    pump();
  }
  HWND list(uint32_t style, int x, int y, int w, int h, int id = kListId) {
    return make("listbox", WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent_, 0, uintptr_t(id));
  }
  static void click(HWND hwnd, int x, int y, WPARAM modifier = 0) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    plat_inject_mouse_move(p.x, p.y);
    if (modifier) plat_inject_key(modifier, true);
    plat_inject_button(PLAT_BUTTON_LEFT, true);
    plat_inject_button(PLAT_BUTTON_LEFT, false);
    if (modifier) plat_inject_key(modifier, false);
    pump();
  }
  static void key(WPARAM vk, WPARAM modifier = 0) {
    if (modifier) plat_inject_key(modifier, true);
    plat_inject_key(vk, true);
    plat_inject_key(vk, false);
    if (modifier) plat_inject_key(modifier, false);
    pump();
  }
  HWND parent_ = nullptr;
  Owner owner_;
};

// ---- The job list of a queue dialog ------------------------------------------------------

using DlgHandler = std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)>;
DlgHandler& listbox_dlg_handler() {
  static DlgHandler h;
  return h;
}
INT_PTR JobDlgProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return listbox_dlg_handler() ? listbox_dlg_handler()(hwnd, message, wparam, lparam) : 0;
}

class JobList : public WinTest {
 protected:
  // A queue dialog with its job list (owner-drawn, variable, extended selection, no
  // strings) at x, y, w, h dialog units.
  static platwin::DialogTemplateWriter queue_dialog(int x, int y, int w, int h) {
    constexpr uint32_t kListStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL |
                                    WS_TABSTOP | LBS_OWNERDRAWVARIABLE | LBS_EXTENDEDSEL |
                                    LBS_NOTIFY;
    platwin::DialogTemplateWriter t(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 10, 10, 240, 120,
                                    "Queue", 8, "MS Sans Serif");
    t.add_item(kListStyle, 0, x, y, w, h, kListId, platwin::kAtomListBox, "");
    return t;
  }
  void TearDown() override {
    if (dialog_ && IsWindow(dialog_)) DestroyWindow(dialog_);
    listbox_dlg_handler() = nullptr;
    WinTest::TearDown();
  }
  Owner owner_;
  HWND dialog_ = nullptr;
};

// An owner-drawn list of variable height with extended selection and no strings, whose
// items own job records: it is measured per item, draws what shows, selects by Shift and
// Ctrl clicks, and gives every record back exactly once (AddressSanitizer sees the rest).
TEST_F(JobList, OwnerDrawnVariableExtendedListInADialog) {
  plat_screen_configure(kListboxScreenW, kListboxScreenH, 24);
  owner_.free_jobs = true;
  listbox_dlg_handler() = [this](HWND, UINT message, WPARAM wparam, LPARAM lparam) -> INT_PTR {
    if (message == WM_INITDIALOG) return 1;
    LRESULT answer = 0;
    if (owner_.take(message, wparam, lparam, &answer))
      return message == WM_COMPAREITEM ? answer : 1;
    return 0;
  };
  platwin::DialogTemplateWriter w = queue_dialog(5, 5, 200, 60);
  w.add_item(WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 5, 90, 50, 14, IDOK, platwin::kAtomButton, "OK");
  dialog_ = plat_create_dialog_bytes(nullptr, w.bytes().data(), w.bytes().size(), nullptr,
                                     JobDlgProc, 0);
  ASSERT_TRUE(dialog_);
  HWND list = GetDlgItem(dialog_, kListId);
  ASSERT_TRUE(list);
  EXPECT_TRUE(owner_.heard.measured.empty()) << "a variable list measures its items, not itself";

  constexpr int kJobs = 12;
  for (int i = 0; i < kJobs; ++i) {
    Job* job = new Job{i};
    ASSERT_EQ(SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(job)), i);
  }
  ASSERT_EQ(owner_.heard.measured.size(), size_t(kJobs));
  for (int i = 0; i < kJobs; ++i) {
    const MEASUREITEMSTRUCT& m = owner_.heard.measured[size_t(i)];
    EXPECT_EQ(m.CtlType, ODT_LISTBOX);
    EXPECT_EQ(m.CtlID, UINT(kListId));
    EXPECT_EQ(m.itemID, UINT(i));
    EXPECT_EQ(reinterpret_cast<Job*>(m.itemData)->number, i);
  }
  EXPECT_EQ(SendMessage(list, LB_GETITEMHEIGHT, 3, 0), kRowHeight);
  // A place past the end is refused, and nobody hears of the item.
  EXPECT_EQ(SendMessage(list, LB_INSERTSTRING, kJobs + 1, 77), LB_ERR);
  EXPECT_EQ(owner_.heard.measured.size(), size_t(kJobs));

  // Drawing: one ODA_DRAWENTIRE per item in view.
  RECT c;
  GetClientRect(list, &c);
  const int in_view = std::min(kJobs, (int(c.bottom) + kRowHeight - 1) / kRowHeight);
  owner_.heard.clear();
  UpdateWindow(list);
  ASSERT_EQ(owner_.heard.drawn.size(), size_t(in_view));
  // The owner draws in the dialog's font, which the list was given.
  const HGDIOBJ dialog_font = reinterpret_cast<HGDIOBJ>(SendMessage(dialog_, WM_GETFONT, 0, 0));
  ASSERT_TRUE(dialog_font);
  EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SendMessage(list, WM_GETFONT, 0, 0)), dialog_font);
  for (int i = 0; i < in_view; ++i) {
    const DRAWITEMSTRUCT& d = owner_.heard.drawn[size_t(i)];
    EXPECT_EQ(owner_.heard.drawn_fonts[size_t(i)], dialog_font) << "item " << i;
    EXPECT_EQ(d.itemAction, ODA_DRAWENTIRE);
    EXPECT_EQ(d.itemID, UINT(i));
    EXPECT_EQ(d.rcItem.top, i * kRowHeight);
    EXPECT_EQ(d.rcItem.right, c.right);
    EXPECT_EQ(reinterpret_cast<Job*>(d.itemData)->number, i);
  }

  // Clicks: plain, Shift, Ctrl.
  ShowWindow(dialog_, SW_SHOW);
  pump();
  owner_.heard.clear();
  auto click = [&](int item, WPARAM modifier) {
    POINT p{10, item * kRowHeight + 4};
    ClientToScreen(list, &p);
    plat_inject_mouse_move(p.x, p.y);
    if (modifier) plat_inject_key(modifier, true);
    plat_inject_button(PLAT_BUTTON_LEFT, true);
    plat_inject_button(PLAT_BUTTON_LEFT, false);
    if (modifier) plat_inject_key(modifier, false);
    pump();
  };
  click(1, 0);
  EXPECT_EQ(GetFocus(), list);
  EXPECT_EQ(selected_items(list), (std::vector<int>{1}));
  bool selected_one = false;
  for (const DRAWITEMSTRUCT& d : owner_.heard.drawn)
    selected_one = selected_one || (d.itemAction == ODA_SELECT && d.itemID == 1 &&
                                    (d.itemState & ODS_SELECTED));
  EXPECT_TRUE(selected_one);
  // A selection change draws the items whose state changed with ODA_SELECT, and nothing
  // whole: the parent's DrawItem draws only on those two actions.
  auto selects_drawn = [&](bool selected) {
    std::vector<int> items;
    for (const DRAWITEMSTRUCT& d : owner_.heard.drawn) {
      EXPECT_NE(d.itemAction, UINT(ODA_DRAWENTIRE));
      if (d.itemAction == ODA_SELECT && bool(d.itemState & ODS_SELECTED) == selected)
        items.push_back(int(d.itemID));
    }
    std::sort(items.begin(), items.end());
    return items;
  };
  owner_.heard.drawn.clear();
  click(4, VK_SHIFT);
  EXPECT_EQ(selected_items(list), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(selects_drawn(true), (std::vector<int>{2, 3, 4}));
  EXPECT_TRUE(selects_drawn(false).empty());
  owner_.heard.drawn.clear();
  click(2, VK_CONTROL);
  EXPECT_EQ(selected_items(list), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(selects_drawn(false), (std::vector<int>{2}));
  EXPECT_TRUE(selects_drawn(true).empty());
  click(0, VK_CONTROL);
  EXPECT_EQ(selected_items(list), (std::vector<int>{0, 1, 3, 4}));
  EXPECT_EQ(SendMessage(list, LB_GETCARETINDEX, 0, 0), 0);
  EXPECT_EQ(owner_.heard.notes, (std::vector<WORD>(4, LBN_SELCHANGE)));

  // The focus going elsewhere and back draws the focused item with ODA_FOCUS alone.
  owner_.heard.clear();
  SetFocus(GetDlgItem(dialog_, IDOK));
  SetFocus(list);
  ASSERT_EQ(owner_.heard.drawn.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(owner_.heard.drawn[i].itemAction, ODA_FOCUS);
    EXPECT_EQ(owner_.heard.drawn[i].itemID, 0u);
    EXPECT_EQ(owner_.heard.drawn[i].itemState & ODS_SELECTED, ODS_SELECTED);
  }
  EXPECT_FALSE(owner_.heard.drawn[0].itemState & ODS_FOCUS);
  EXPECT_TRUE(owner_.heard.drawn[1].itemState & ODS_FOCUS);

  // Deleting one item gives its record back; the indexes after it move up.
  owner_.heard.clear();
  EXPECT_EQ(SendMessage(list, LB_DELETESTRING, 3, 0), kJobs - 1);
  ASSERT_EQ(owner_.heard.deleted.size(), 1u);
  EXPECT_EQ(owner_.heard.deleted[0].itemID, 3u);
  EXPECT_EQ(owner_.heard.deleted[0].hwndItem, list);
  EXPECT_EQ(selected_items(list), (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(SendMessage(list, LB_DELETESTRING, kJobs, 0), LB_ERR);

  // Emptying the list gives each record back once, with its index and data.
  owner_.heard.clear();
  EXPECT_EQ(SendMessage(list, LB_RESETCONTENT, 0, 0), LB_OKAY);
  EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 0);
  ASSERT_EQ(owner_.heard.deleted.size(), size_t(kJobs - 1));
  for (size_t i = 0; i < owner_.heard.deleted.size(); ++i) {
    EXPECT_EQ(owner_.heard.deleted[i].itemID, UINT(i));
    EXPECT_EQ(owner_.heard.deleted[i].CtlType, ODT_LISTBOX);
  }
  EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), 0);

  // Closing the dialog gives back what the list holds then.
  std::set<int> added;
  for (int i = 0; i < 5; ++i) {
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(new Job{100 + i}));
    added.insert(100 + i);
  }
  std::set<int> given_back;
  owner_.free_jobs = false;
  listbox_dlg_handler() = [&](HWND, UINT message, WPARAM, LPARAM lparam) -> INT_PTR {
    if (message != WM_DELETEITEM) return 0;
    Job* job = reinterpret_cast<Job*>(reinterpret_cast<DELETEITEMSTRUCT*>(lparam)->itemData);
    EXPECT_TRUE(given_back.insert(job->number).second) << "given back twice: " << job->number;
    delete job;
    return 1;
  };
  DestroyWindow(dialog_);
  dialog_ = nullptr;
  EXPECT_EQ(given_back, added);
}

// The queue dialog run modally as the spooler runs it: its jobs are loaded when it opens,
// and Escape ends it; every record comes back once as the dialog goes.
TEST_F(JobList, ClosingTheModalDialogGivesEveryRecordBack) {
  constexpr int kJobs = 6;
  std::set<int> given_back;
  listbox_dlg_handler() = [&](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> INT_PTR {
    HWND list = GetDlgItem(dialog, kListId);
    switch (message) {
      case WM_INITDIALOG:
        for (int i = 0; i < kJobs; ++i)
          SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(new Job{i}));
        SetFocus(list);
        return 0;
      case WM_MEASUREITEM:
        reinterpret_cast<MEASUREITEMSTRUCT*>(lparam)->itemHeight = kRowHeight;
        return 1;
      case WM_DELETEITEM: {
        Job* job = reinterpret_cast<Job*>(reinterpret_cast<DELETEITEMSTRUCT*>(lparam)->itemData);
        EXPECT_TRUE(given_back.insert(job->number).second) << "given back twice: " << job->number;
        delete job;
        return 1;
      }
      case WM_COMMAND:
        if (LOWORD(wparam) == IDCANCEL) EndDialog(dialog, 0);
        return 1;
      default:
        return 0;
    }
  };
  const platwin::DialogTemplateWriter w = queue_dialog(0, 13, 240, 49);
  plat_schedule_key(kStart + 20, VK_ESCAPE, true);
  plat_schedule_key(kStart + 21, VK_ESCAPE, false);
  EXPECT_EQ(plat_dialog_box_bytes(nullptr, w.bytes().data(), w.bytes().size(), nullptr,
                                  JobDlgProc, 0),
            0);
  EXPECT_EQ(given_back.size(), size_t(kJobs));
}

// A parent that destroys the list while it hears of one item going still hears of every
// other item of the same emptying, once each.
TEST_F(ListBoxes, DestroyedWhileHearingOfAnItemTheRestAreStillGivenBack) {
  owner_.free_jobs = true;
  HWND l = list(LBS_OWNERDRAWFIXED, 10, 10, 120, 100);
  for (int i = 0; i < 4; ++i) SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(new Job{i}));
  Handler owner = handler();
  handler() = [&](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    if (hwnd == parent_ && message == WM_DELETEITEM && IsWindow(l)) DestroyWindow(l);
    return owner(hwnd, message, wparam, lparam, result);
  };
  SendMessage(l, LB_RESETCONTENT, 0, 0);
  EXPECT_FALSE(IsWindow(l));
  ASSERT_EQ(owner_.heard.deleted.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(owner_.heard.deleted[i].itemID, UINT(i));
}

// ---- Lists with strings ----------------------------------------------------------------

TEST_F(ListBoxes, SortedStringsFindAndText) {
  HWND l = list(LBS_SORT | LBS_NOTIFY, 10, 10, 120, 100);
  for (const char* t : {"delta", "Alpha", "charlie", "bravo", "Charlie"})
    SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  const std::vector<std::string> order = {"Alpha", "bravo", "charlie", "Charlie", "delta"};
  ASSERT_EQ(SendMessage(l, LB_GETCOUNT, 0, 0), LRESULT(order.size()));
  for (size_t i = 0; i < order.size(); ++i) {
    char text[32] = {};
    EXPECT_EQ(SendMessage(l, LB_GETTEXTLEN, i, 0), LRESULT(order[i].size()));
    EXPECT_EQ(SendMessage(l, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text)), LRESULT(order[i].size()));
    EXPECT_EQ(std::string(text), order[i]);
  }
  struct Find {
    UINT message;
    intptr_t start;
    const char* text;
    LRESULT found;
  };
  const Find finds[] = {
      {LB_FINDSTRING, -1, "CH", 2},      {LB_FINDSTRING, 2, "ch", 3},
      {LB_FINDSTRING, 3, "ch", 2},       {LB_FINDSTRING, -1, "e", LB_ERR},
      {LB_FINDSTRINGEXACT, -1, "BRAVO", 1}, {LB_FINDSTRINGEXACT, -1, "brav", LB_ERR},
  };
  for (const Find& f : finds)
    EXPECT_EQ(SendMessage(l, f.message, WPARAM(f.start), reinterpret_cast<LPARAM>(f.text)), f.found)
        << f.text << " from " << f.start;
  EXPECT_EQ(SendMessage(l, LB_GETTEXT, 9, 0), LB_ERR);
  // Item data, and the single selection's messages.
  EXPECT_EQ(SendMessage(l, LB_SETITEMDATA, 4, 0x1234), LB_OKAY);
  EXPECT_EQ(SendMessage(l, LB_GETITEMDATA, 4, 0), 0x1234);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(SendMessage(l, LB_SETCURSEL, 3, 0), 3);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(SendMessage(l, LB_GETSEL, 3, 0), 1);
  EXPECT_EQ(SendMessage(l, LB_SETSEL, 1, 2), LB_ERR) << "single selection has no LB_SETSEL";
  EXPECT_EQ(SendMessage(l, LB_GETSELCOUNT, 0, 0), LB_ERR);
  EXPECT_EQ(SendMessage(l, LB_SETCURSEL, WPARAM(-1), 0), LB_ERR);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_TRUE(owner_.heard.notes.empty()) << "messages from the program are not notified";
  // Only the item with data is handed back when the list goes.
  DestroyWindow(l);
  ASSERT_EQ(owner_.heard.deleted.size(), 1u);
  EXPECT_EQ(owner_.heard.deleted[0].itemData, 0x1234u);
}

TEST_F(ListBoxes, MultipleSelectionByMessagesAndSpace) {
  HWND l = list(LBS_MULTIPLESEL | LBS_NOTIFY, 10, 10, 120, 100);
  for (int i = 0; i < 8; ++i) SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x"));
  EXPECT_EQ(SendMessage(l, LB_SELITEMRANGE, 1, MAKELPARAM(2, 4)), LB_OKAY);
  EXPECT_EQ(SendMessage(l, LB_SETSEL, 1, 7), LB_OKAY);
  EXPECT_EQ(SendMessage(l, LB_SETSEL, 0, 3), LB_OKAY);
  EXPECT_EQ(selected_items(l), (std::vector<int>{2, 4, 7}));
  int two[2] = {-1, -1};
  EXPECT_EQ(SendMessage(l, LB_GETSELITEMS, 2, reinterpret_cast<LPARAM>(two)), 2);
  EXPECT_EQ(two[1], 4);
  EXPECT_EQ(SendMessage(l, LB_SETSEL, 0, -1), LB_OKAY);
  EXPECT_EQ(SendMessage(l, LB_GETSELCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessage(l, LB_SETCURSEL, 1, 0), LB_ERR);
  // A click toggles its item; keys move the focus only; Space toggles.
  SetFocus(l);
  click(l, 5, 2 * SendMessage(l, LB_GETITEMHEIGHT, 0, 0) + 3);
  EXPECT_EQ(selected_items(l), (std::vector<int>{2}));
  key(VK_DOWN);
  key(VK_DOWN);
  EXPECT_EQ(selected_items(l), (std::vector<int>{2}));
  key(VK_SPACE);
  EXPECT_EQ(selected_items(l), (std::vector<int>{2, 4}));
  click(l, 5, 2 * SendMessage(l, LB_GETITEMHEIGHT, 0, 0) + 3);
  EXPECT_EQ(selected_items(l), (std::vector<int>{4}));
  // The second click on item 2 came soon after the first: a double click, which toggles
  // like a click and then tells the parent.
  EXPECT_EQ(owner_.heard.notes,
            (std::vector<WORD>{LBN_SELCHANGE, LBN_SELCHANGE, LBN_SELCHANGE, LBN_DBLCLK}));
}

// Keys in a single-selection list move the selection and scroll it into view; the scroll
// bar follows the top index and moves it.
TEST_F(ListBoxes, KeysAndTheScrollBar) {
  HWND l = list(LBS_NOTIFY | WS_VSCROLL, 10, 10, 120, 100);
  constexpr int kItems = 30;
  for (int i = 0; i < kItems; ++i) {
    const std::string t = "item " + std::to_string(i);
    SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
  }
  const int h = int(SendMessage(l, LB_GETITEMHEIGHT, 0, 0));
  RECT c;
  GetClientRect(l, &c);
  const int page = int(c.bottom) / h;
  ASSERT_GT(page, 2);
  SetFocus(l);
  struct Step {
    WPARAM key;
    int selected;
    int top;  // -1: not checked
  };
  const Step steps[] = {
      {VK_DOWN, 1, 0},
      {VK_END, kItems - 1, kItems - page},
      {VK_UP, kItems - 2, kItems - page},
      {VK_HOME, 0, 0},
      {VK_NEXT, page - 1, 0},
      {VK_NEXT, 2 * (page - 1), -1},
      {VK_PRIOR, page - 1, -1},
  };
  for (const Step& s : steps) {
    key(s.key);
    EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), s.selected) << "key " << s.key;
    if (s.top >= 0) {
      EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), s.top) << "key " << s.key;
    }
    const int top = int(SendMessage(l, LB_GETTOPINDEX, 0, 0));
    EXPECT_LE(top, s.selected);
    EXPECT_GT(top + page, s.selected);
    EXPECT_EQ(GetScrollPos(l, SB_VERT), top);
  }
  EXPECT_EQ(owner_.heard.notes.size(), std::size(steps));
  // Typing a letter moves to the next item starting with it.
  SendMessage(l, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("zebra"));
  owner_.heard.clear();
  key('Z');
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(owner_.heard.notes, (std::vector<WORD>{LBN_SELCHANGE}));
  // The scroll bar's messages move the top index, within what fills the list.
  SendMessage(l, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), 1);
  SendMessage(l, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 9), 0);
  EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), 9);
  SendMessage(l, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), kItems + 1 - page);
  EXPECT_EQ(SendMessage(l, LB_SETTOPINDEX, 3, 0), LB_OKAY);
  EXPECT_EQ(GetScrollPos(l, SB_VERT), 3);
  // A click on the bar's lower arrow scrolls down by one.
  RECT frame;
  GetWindowRect(l, &frame);
  plat_inject_mouse_move(frame.right - 2, frame.bottom - 2);
  plat_inject_button(PLAT_BUTTON_LEFT, true);
  plat_inject_button(PLAT_BUTTON_LEFT, false);
  pump();
  EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), 4);
  EXPECT_EQ(SendMessage(l, LB_SETTOPINDEX, 3, 0), LB_OKAY);
  EXPECT_EQ(SendMessage(l, LB_SETTOPINDEX, kItems + 5, 0), LB_ERR);
  RECT r;
  EXPECT_EQ(SendMessage(l, LB_GETITEMRECT, 5, reinterpret_cast<LPARAM>(&r)), 1);
  EXPECT_EQ(r.top, 2 * h);
  EXPECT_EQ(SendMessage(l, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r)), 1);
  EXPECT_EQ(r.top, -2 * h);
  // A double click is the parent's LBN_DBLCLK after the selection.
  owner_.heard.clear();
  click(l, 5, h + 2);
  click(l, 5, h + 2);
  EXPECT_EQ(owner_.heard.notes, (std::vector<WORD>{LBN_SELCHANGE, LBN_DBLCLK}));
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 4);
  EXPECT_EQ(SendMessage(l, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
}

// A sorted owner-drawn list without strings asks its parent where each new item goes.
TEST_F(ListBoxes, SortedOwnerDrawnWithoutStringsAsksToCompare) {
  HWND l = list(LBS_OWNERDRAWFIXED | LBS_SORT, 10, 10, 120, 100);
  ASSERT_EQ(owner_.heard.measured.size(), 1u) << "a fixed list asks for its height once";
  EXPECT_EQ(owner_.heard.measured[0].CtlID, UINT(kListId));
  for (uintptr_t data : {50, 10, 30, 40})
    SendMessage(l, LB_ADDSTRING, 0, LPARAM(data));
  std::vector<uintptr_t> order;
  for (int i = 0; i < 4; ++i) order.push_back(uintptr_t(SendMessage(l, LB_GETITEMDATA, i, 0)));
  EXPECT_EQ(order, (std::vector<uintptr_t>{10, 30, 40, 50}));
  ASSERT_FALSE(owner_.heard.compared.empty());
  for (const COMPAREITEMSTRUCT& c : owner_.heard.compared) {
    EXPECT_EQ(c.itemID1, UINT(-1));
    EXPECT_EQ(c.hwndItem, l);
  }
  EXPECT_EQ(owner_.heard.measured.size(), 1u) << "items of a fixed list are not measured";
  EXPECT_EQ(SendMessage(l, LB_GETITEMHEIGHT, 0, 0), kRowHeight);
  // Finding an item of such a list compares its data.
  EXPECT_EQ(SendMessage(l, LB_FINDSTRING, WPARAM(-1), 40), 2);
}

// Multi-column: 8 columns of 26 rows of owner-drawn cells, item c x 26 + r at column c and
// row r; clicks hit the cell under the pointer.
TEST_F(ListBoxes, MultiColumnCellsAreHitByColumnAndRow) {
  constexpr int kColumns = 8, kRows = 26, kCellW = 30, kCellH = 10;
  owner_.measure_height = kCellH;
  HWND l = list(LBS_OWNERDRAWFIXED | LBS_MULTICOLUMN | LBS_MULTIPLESEL | LBS_NOTIFY, 10, 10,
                kColumns * kCellW, kRows * kCellH);
  SendMessage(l, LB_SETCOLUMNWIDTH, kCellW, 0);
  for (int c = 0; c < kColumns; ++c)
    for (int r = 0; r < kRows; ++r) SendMessage(l, LB_ADDSTRING, 0, r + 256 * c);
  ASSERT_EQ(SendMessage(l, LB_GETCOUNT, 0, 0), kColumns * kRows);
  struct Cell {
    int column, row;
  };
  const Cell cells[] = {{0, 0}, {1, 2}, {7, 25}, {3, 14}, {7, 0}, {0, 25}};
  for (const Cell& cell : cells) {
    const int item = cell.column * kRows + cell.row;
    RECT r;
    ASSERT_EQ(SendMessage(l, LB_GETITEMRECT, item, reinterpret_cast<LPARAM>(&r)), 1);
    EXPECT_EQ(r.left, cell.column * kCellW);
    EXPECT_EQ(r.top, cell.row * kCellH);
    EXPECT_EQ(r.right - r.left, kCellW);
    EXPECT_EQ(r.bottom - r.top, kCellH);
    click(l, cell.column * kCellW + kCellW - 2, cell.row * kCellH + 1);
    EXPECT_EQ(SendMessage(l, LB_GETSEL, item, 0), 1) << cell.column << ", " << cell.row;
    EXPECT_EQ(SendMessage(l, LB_GETITEMDATA, item, 0), cell.row + 256 * cell.column);
  }
  EXPECT_EQ(SendMessage(l, LB_GETSELCOUNT, 0, 0), LRESULT(std::size(cells)));
  // Every cell is drawn once when the list paints.
  owner_.heard.clear();
  InvalidateRect(l, nullptr, 1);
  UpdateWindow(l);
  EXPECT_EQ(owner_.heard.drawn.size(), size_t(kColumns * kRows));
  // Right and Left move by a column.
  SetFocus(l);
  SendMessage(l, LB_SETSEL, 0, -1);
  click(l, 1, 1);
  key(VK_RIGHT);
  EXPECT_EQ(SendMessage(l, LB_GETCARETINDEX, 0, 0), kRows);
}

// Tab stops in dialog units, as a program computes one from a list's width: a tab moves
// the text to the stop; without stops set, every 32 units.
TEST_F(ListBoxes, TabStopsInDialogUnits) {
  HFONT font = CreateFont(-11, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
  ASSERT_TRUE(font);
  auto first_ink = [](HWND l, int row_height) {
    RECT c;
    GetClientRect(l, &c);
    POINT o{0, 0};
    ClientToScreen(l, &o);
    std::vector<uint32_t> screen(size_t(kListboxScreenW) * kListboxScreenH);
    plat_screen_copy_rgb(screen.data(), kListboxScreenW);
    int first = -1;
    for (int y = 0; y < row_height; ++y)
      for (int x = 0; x < c.right; ++x)
        if ((screen[size_t(o.y + y) * kListboxScreenW + size_t(o.x + x)] & 0xFFFFFF) != 0xFFFFFF &&
            (first < 0 || x < first))
          first = x;
    return first;
  };
  HDC dc = GetDC(parent_);
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  ReleaseDC(parent_, dc);
  struct Case {
    bool set;
    int width;
  };
  for (const Case& c : {Case{true, 194}, Case{true, 120}, Case{false, 194}}) {
    HWND l = list(LBS_USETABSTOPS | LBS_HASSTRINGS, 10, 10, c.width, 60);
    SendMessage(l, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    RECT client;
    GetClientRect(l, &client);
    const int stop = int(client.right) * 2 / 3 * 4 / tm.tmAveCharWidth;
    if (c.set) {
      EXPECT_EQ(SendMessage(l, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop)), 1);
    }
    SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("\tI"));
    UpdateWindow(l);
    HDC ldc = GetDC(l);
    SelectObject(ldc, font);
    TEXTMETRIC ltm;
    GetTextMetrics(ldc, &ltm);
    ReleaseDC(l, ldc);
    const int stop_px = MulDiv(c.set ? stop : 32, ltm.tmAveCharWidth, 4);
    const int ink = first_ink(l, int(SendMessage(l, LB_GETITEMHEIGHT, 0, 0)));
    EXPECT_GE(ink, 2 + stop_px) << c.width << (c.set ? " set" : " default");
    EXPECT_LT(ink, 2 + stop_px + ltm.tmAveCharWidth) << c.width << (c.set ? " set" : " default");
    DestroyWindow(l);
  }
  DeleteObject(font);
}

// Lists of any style and size, even without room or with items measured 0 high, take
// items, input, scrolling and painting without harm.
TEST_F(ListBoxes, OddStylesAndSizesStaySound) {
  struct Case {
    uint32_t style;
    int w, h;
    int measured;
  };
  const Case cases[] = {
      {LBS_MULTIPLESEL | LBS_EXTENDEDSEL | LBS_SORT, 0, 0, kRowHeight},
      {LBS_OWNERDRAWVARIABLE | LBS_MULTICOLUMN | WS_HSCROLL, 1, 1, 0},
      {LBS_OWNERDRAWFIXED | LBS_MULTICOLUMN | LBS_EXTENDEDSEL, 50, 5, 0},
      {LBS_OWNERDRAWVARIABLE | LBS_SORT | WS_VSCROLL | LBS_DISABLENOSCROLL, 40, 30, 300},
      {LBS_USETABSTOPS | WS_VSCROLL | LBS_EXTENDEDSEL, 3, 200, kRowHeight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    owner_.measure_height = c.measured;
    HWND l = list(c.style, 10, 10, c.w, c.h);
    ASSERT_TRUE(l);
    for (int i = 0; i < 40; ++i) SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("\t\tx\t"));
    EXPECT_EQ(SendMessage(l, LB_GETCOUNT, 0, 0), 40);
    const LRESULT height = SendMessage(l, LB_GETITEMHEIGHT, 0, 0);
    EXPECT_GE(height, 1);
    EXPECT_LE(height, 255);
    SetFocus(l);
    click(l, 0, 0);
    click(l, c.w + 20, c.h + 20, VK_SHIFT);
    for (WPARAM k : {VK_END, VK_NEXT, VK_RIGHT, VK_HOME, VK_PRIOR, VK_LEFT, VK_SPACE}) key(k);
    SendMessage(l, WM_VSCROLL, SB_BOTTOM, 0);
    SendMessage(l, WM_HSCROLL, SB_BOTTOM, 0);
    SendMessage(l, LB_SETTOPINDEX, 39, 0);
    const LRESULT top = SendMessage(l, LB_GETTOPINDEX, 0, 0);
    EXPECT_GE(top, 0);
    EXPECT_LT(top, 40);
    InvalidateRect(l, nullptr, 1);
    UpdateWindow(l);
    while (SendMessage(l, LB_GETCOUNT, 0, 0) > 0) SendMessage(l, LB_DELETESTRING, 0, 0);
    UpdateWindow(l);
    DestroyWindow(l);
  }
}

// ---- Subclassing, colours, redraw ------------------------------------------------------

WNDPROC g_listbox_original = nullptr;
int g_seen = 0;
LRESULT ListboxCountingProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == LB_ADDSTRING || message == WM_LBUTTONDOWN) ++g_seen;
  return CallWindowProc(g_listbox_original, hwnd, message, wparam, lparam);
}

TEST_F(ListBoxes, ASubclassedListBehavesAsBefore) {
  HWND l = list(LBS_NOTIFY, 10, 10, 120, 100);
  g_seen = 0;
  g_listbox_original = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(l, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&ListboxCountingProc)));
  EXPECT_EQ(g_listbox_original, &ListBoxWndProc);
  for (const char* t : {"one", "two", "three"}) SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  const int h = int(SendMessage(l, LB_GETITEMHEIGHT, 0, 0));
  click(l, 5, 2 * h + 1);
  EXPECT_EQ(g_seen, 4);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(owner_.heard.notes, (std::vector<WORD>{LBN_SELCHANGE}));
  // The class is the system's, under its name in any case.
  HWND upper = make("LISTBOX", WS_CHILD, 0, 0, 10, 10, parent_);
  ASSERT_TRUE(upper);
  EXPECT_EQ(GetWindowLongPtr(upper, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(&ListBoxWndProc));
  WNDCLASS wc;
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "ListBox";
  EXPECT_EQ(RegisterClass(&wc), 0);
}

// The colour request is type 2 and its brush paints the list; a selected item shows in
// the highlight colours; WM_SETREDRAW(FALSE) holds a selection's drawing back.
TEST_F(ListBoxes, ColourRequestAndRedraw) {
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  std::vector<LPARAM> packed;
  Handler owner = handler();
  handler() = [&](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    if (hwnd == parent_ && message == WM_CTLCOLOR) {
      packed.push_back(lparam);
      *result = reinterpret_cast<LRESULT>(red);
      return true;
    }
    return owner(hwnd, message, wparam, lparam, result);
  };
  HWND l = list(0, 10, 10, 120, 100);
  SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(""));
  SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(""));
  UpdateWindow(l);
  ASSERT_FALSE(packed.empty());
  EXPECT_EQ(HIWORD(packed[0]), CTLCOLOR_LISTBOX);
  EXPECT_EQ(LOWORD(packed[0]), LOWORD(reinterpret_cast<uintptr_t>(l)));
  auto pixel = [&](int x, int y) {
    POINT p{x, y};
    ClientToScreen(l, &p);
    std::vector<uint32_t> screen(size_t(kListboxScreenW) * kListboxScreenH);
    plat_screen_copy_rgb(screen.data(), kListboxScreenW);
    return screen[size_t(p.y) * kListboxScreenW + size_t(p.x)] & 0xFFFFFF;
  };
  EXPECT_EQ(pixel(60, 80), 0xFF0000u);
  const int h = int(SendMessage(l, LB_GETITEMHEIGHT, 0, 0));
  SendMessage(l, WM_SETREDRAW, 0, 0);
  SendMessage(l, LB_SETCURSEL, 1, 0);
  EXPECT_EQ(pixel(60, h + 2), 0xFF0000u) << "held back";
  SendMessage(l, WM_SETREDRAW, 1, 0);
  InvalidateRect(l, nullptr, 1);
  UpdateWindow(l);
  EXPECT_EQ(pixel(60, h + 2), 0x000080u) << "COLOR_HIGHLIGHT";
  DestroyWindow(l);
  DeleteObject(red);
}

}  // namespace

namespace {

// ---- The look ----------------------------------------------------------------------------

constexpr int kLookW = 200, kLookH = 110;
constexpr const char* kLookClass = "ListBoxScene";

LRESULT ListboxLookProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_MEASUREITEM) {
    reinterpret_cast<MEASUREITEMSTRUCT*>(lparam)->itemHeight = 20;
    return 1;
  }
  if (message == WM_DRAWITEM) {
    const auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lparam);
    HBRUSH b = CreateSolidBrush((d->itemState & ODS_SELECTED) ? RGB(255, 0, 0) : RGB(0, 128, 0));
    FillRect(d->hDC, &d->rcItem, b);
    DeleteObject(b);
    return 1;
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

class ListBoxLook : public WinTest, public ::testing::WithParamInterface<int> {};

// A plain list (a selected, focused item) and an owner-drawn one, compared with golden
// images that golden/make_listbox_goldens.py writes from the look's description.
TEST_P(ListBoxLook, MatchesTheGoldenImage) {
  if (access("/usr/bin/compare", X_OK) != 0) GTEST_SKIP() << "/usr/bin/compare is not installed";
  plat_screen_configure(kListboxScreenW, kListboxScreenH, GetParam());
  static bool registered = false;
  if (!registered) {
    registered = true;
    WNDCLASS wc;
    wc.lpfnWndProc = ListboxLookProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1));
    wc.lpszClassName = kLookClass;
    RegisterClass(&wc);
  }
  HWND scene = make(kLookClass, WS_POPUP | WS_VISIBLE, 0, 0, kLookW, kLookH);
  ASSERT_TRUE(scene);
  HWND plain = make("listbox", WS_CHILD | WS_VISIBLE, 10, 10, 80, 90, scene, 0, 1);
  HWND drawn = make("listbox", WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_MULTIPLESEL, 100,
                    10, 90, 90, scene, 0, 2);
  ASSERT_TRUE(plain && drawn);
  for (int i = 0; i < 5; ++i) SendMessage(plain, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(""));
  for (int i = 0; i < 4; ++i) SendMessage(drawn, LB_ADDSTRING, 0, i + 1);
  SendMessage(plain, LB_SETCURSEL, 1, 0);
  SendMessage(drawn, LB_SETSEL, 1, 2);
  pump();
  SetFocus(plain);
  pump();

  std::vector<uint32_t> screen(size_t(kListboxScreenW) * kListboxScreenH);
  plat_screen_copy_rgb(screen.data(), kListboxScreenW);
  char dump[] = "/tmp/orvanta-listbox-look-XXXXXX.ppm";
  const int fd = mkstemps(dump, 4);
  ASSERT_GE(fd, 0);
  FILE* f = fdopen(fd, "wb");
  ASSERT_TRUE(f);
  std::fprintf(f, "P6\n%d %d\n255\n", kLookW, kLookH);
  for (int y = 0; y < kLookH; ++y)
    for (int x = 0; x < kLookW; ++x) {
      const uint32_t p = screen[size_t(y) * kListboxScreenW + size_t(x)];
      const unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
      std::fwrite(rgb, 1, 3, f);
    }
  std::fclose(f);
  const std::string golden = std::string(ORVANTA_WIN_GOLDEN_DIR) + "/listbox_look_" +
                             std::to_string(GetParam()) + ".ppm";
  const std::string command =
      "/usr/bin/compare -metric AE '" + golden + "' '" + std::string(dump) + "' null: 2>&1";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_TRUE(p);
  char out[256] = {};
  const size_t n = fread(out, 1, sizeof out - 1, p);
  pclose(p);
  EXPECT_EQ(std::string(out, n), "0") << "this run's image: " << dump;
  if (std::string(out, n) == "0") std::remove(dump);
}

INSTANTIATE_TEST_SUITE_P(Depths, ListBoxLook, ::testing::Values(8, 24));

}  // namespace
