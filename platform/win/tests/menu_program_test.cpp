// The programs' menus and accelerators from their resource script (menus.rc, compiled by
// rcc into this program): the image editor's menu 101 chosen with keys and clicks, the
// picture viewer's accelerator table, a command added to a dialog's system menu, and open
// menus on the screen compared with goldens written from the documented look.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win/dialog.h"
#include "platform/win/dialog_template.h"
#include "platform/win/font.h"
#include "platform/win/gdi.h"
#include "platform/win/gdi_text.h"
#include "platform/win/surface.h"
#include "platform/win/tests/harness.h"

namespace {

using namespace wintest;

constexpr UINT kOpen = 40000, kSave = 40001, kOpenDual = 40062, kHue = 40010;

void key(WPARAM vk) {
  plat_inject_key(vk, true);
  plat_inject_key(vk, false);
}
void keys(std::initializer_list<WPARAM> list) {
  for (WPARAM k : list) key(k);
}
void click(POINT p) {
  plat_inject_mouse_move(p.x, p.y);
  plat_inject_button(PLAT_BUTTON_LEFT, true);
  plat_inject_button(PLAT_BUTTON_LEFT, false);
}
POINT middle(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

std::string fonts_missing() {
  std::string error;
  platwin::FontRequest r;
  r.face = "MS Sans Serif";
  return platwin::font_open(r, &error) ? "" : error;
}

class ProgramMenus : public WinTest {
 protected:
  // WM_COMMAND and WM_SYSCOMMAND as they reach the window: "C<wParam>", "S<wParam>".
  std::vector<std::string> commands_;
  // Runs at each WM_ENTERIDLE of the menu loop, with the innermost pop-up's window.
  std::function<void(HWND)> idle_;
  // The pop-ups in the order WM_INITMENUPOPUP named them.
  std::vector<HMENU> opened_;
  void SetUp() override {
    WinTest::SetUp();
    handler() = [this](HWND, UINT message, WPARAM wparam, LPARAM lparam, LRESULT*) {
      if (message == WM_COMMAND) commands_.push_back("C" + std::to_string(wparam));
      if (message == WM_SYSCOMMAND && wparam != SC_KEYMENU && wparam != SC_MOUSEMENU)
        commands_.push_back("S" + std::to_string(wparam));
      if (message == WM_INITMENUPOPUP) opened_.push_back(reinterpret_cast<HMENU>(wparam));
      if (message == WM_ENTERIDLE && wparam == MSGF_MENU && idle_)
        idle_(reinterpret_cast<HWND>(lparam));
      return false;
    };
  }
  // A shown, active framed window with a menu of this program's resources.
  HWND framed(const char* menu_name) {
    HWND hwnd = top(20, 20, 500, 300);
    SetMenu(hwnd, LoadMenu(nullptr, menu_name));
    ShowWindow(hwnd, SW_SHOW);
    pump();
    return hwnd;
  }
};

TEST_F(ProgramMenus, Menu101ChosenWithKeysAndClicks) {
  HWND hwnd = framed(MAKEINTRESOURCE(101));
  HMENU bar = GetMenu(hwnd);
  ASSERT_TRUE(bar);
  ASSERT_EQ(GetMenuItemCount(bar), 8);
  // The documented layout: the bar's first item starts at the frame's inner left edge, in
  // the row below the caption; "&File"'s pop-up opens on the row below the bar's line,
  // its first item inside a 2-pixel border.
  RECT window;
  GetWindowRect(hwnd, &window);
  const int frame = GetSystemMetrics(SM_CXFRAME);
  const int bar_top = window.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) -
                      GetSystemMetrics(SM_CYBORDER);
  const int row = GetSystemMetrics(SM_CYMENU);
  RECT file;
  ASSERT_TRUE(GetMenuItemRect(hwnd, bar, 0, &file));
  EXPECT_EQ(file.left, window.left + frame);
  EXPECT_EQ(file.top, bar_top);
  EXPECT_EQ(file.bottom, bar_top + row);
  const POINT on_file{file.left + 3, bar_top + row / 2};
  const POINT on_open{file.left + 20, bar_top + row + 1 + 2 + row / 2};
  struct Case {
    const char* name;
    std::function<void()> input;
    bool grey_save;
    std::vector<std::string> commands;
  };
  const Case cases[] = {
      {"Alt, F, O", [] { keys({VK_MENU, 'F', 'O'}); }, false, {"C40000"}},
      {"Alt, E, M, H", [] { keys({VK_MENU, 'E', 'M', 'H'}); }, false, {"C40010"}},
      {"Alt, F, S with Save greyed", [] { keys({VK_MENU, 'F', 'S'}); }, true, {}},
      {"Alt, F, S", [] { keys({VK_MENU, 'F', 'S'}); }, false, {"C40001"}},
      {"a click on File, then on Open", [&] { click(on_file); click(on_open); }, false, {"C40000"}},
      {"Alt+F, then a click on Open",
       [&] {
         plat_inject_key(VK_MENU, true);
         key('F');
         plat_inject_key(VK_MENU, false);
         click(on_open);
       },
       false, {"C40000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnableMenuItem(bar, kSave, MF_BYCOMMAND | (c.grey_save ? MF_GRAYED : MF_ENABLED));
    commands_.clear();
    Sleep(2 * GetDoubleClickTime());  // no click pairs with the last case's
    c.input();
    pump();
    EXPECT_EQ(commands_, c.commands);
  }
}

TEST_F(ProgramMenus, ItemsLieWhereGetMenuItemRectSays) {
  // Each item of each pop-up of menu 101, clicked in the middle of the rectangle the
  // menu loop reports while it shows that pop-up, gives its command.
  HWND hwnd = framed(MAKEINTRESOURCE(101));
  HMENU bar = GetMenu(hwnd);
  RECT edit;
  ASSERT_TRUE(GetMenuItemRect(hwnd, bar, 1, &edit));
  HMENU edit_menu = GetSubMenu(bar, 1);
  HMENU modify = GetSubMenu(edit_menu, 5);
  ASSERT_TRUE(modify);
  EXPECT_FALSE(GetMenuItemRect(hwnd, edit_menu, 0, nullptr));
  RECT shut;
  EXPECT_FALSE(GetMenuItemRect(hwnd, edit_menu, 0, &shut));  // not shown
  // Click Edit; at the first idle click "&Modify Pixel" (its pop-up opens), at the next
  // "&Hue...".
  int idles = 0;
  RECT hue{};
  idle_ = [&](HWND popup) {
    ++idles;
    EXPECT_TRUE(popup);
    RECT r;
    if (idles == 1 && GetMenuItemRect(hwnd, edit_menu, 5, &r)) click(middle(r));
    if (idles == 2 && GetMenuItemRect(hwnd, modify, 0, &hue)) {
      // The nested pop-up lies at the right of its parent, its first item level with
      // "&Modify Pixel".
      RECT parent_item;
      GetMenuItemRect(hwnd, edit_menu, 5, &parent_item);
      EXPECT_EQ(hue.top, parent_item.top);
      EXPECT_GE(hue.left, parent_item.right);
      click(middle(hue));
    }
  };
  click(middle(edit));
  pump();
  EXPECT_EQ(idles, 2);
  EXPECT_EQ(commands_, std::vector<std::string>{"C" + std::to_string(kHue)});
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_EQ(opened_[0], edit_menu);
  EXPECT_EQ(opened_[1], modify);
}

void with_key_held(WPARAM held, WPARAM vk) {
  plat_inject_key(held, true);
  key(vk);
  plat_inject_key(held, false);
}

// The picture viewer's "app_accel" and the video editor's keypad keys of "MainAccelTable".
TEST_F(ProgramMenus, AcceleratorsGiveTheirWholeCommandWords) {
  HACCEL viewer = LoadAccelerators(nullptr, "app_accel");
  HACCEL editor = LoadAccelerators(nullptr, "MainAccelTable");
  ASSERT_TRUE(viewer);
  ASSERT_TRUE(editor);
  HWND hwnd = top(0, 0, 300, 200);
  ShowWindow(hwnd, SW_SHOW);
  pump();
  // An accelerator's WM_COMMAND carries 1 in the high word.
  const auto word = [](int command) { return "C" + std::to_string((1u << 16) | unsigned(command)); };
  struct Case {
    const char* name;
    HACCEL table;
    std::function<void()> input;
    std::vector<std::string> commands;
  };
  const Case cases[] = {
      {"F1", viewer, [] { key(VK_F1); }, {word(3050)}},
      {"F2", viewer, [] { key(VK_F1 + 1); }, {word(2200)}},
      {"s", viewer, [] { key('S'); }, {word(2300)}},
      {"Shift+S is no character accelerator", viewer, [] { with_key_held(VK_SHIFT, 'S'); }, {}},
      {"Up", viewer, [] { key(VK_UP); }, {word(4001)}},
      {"Ctrl+Up", viewer, [] { with_key_held(VK_CONTROL, VK_UP); }, {word(4005)}},
      {"Ctrl+Right", viewer, [] { with_key_held(VK_CONTROL, VK_RIGHT); }, {word(4008)}},
      {"keypad + and -; the main row's = is another key", editor,
       [] {
         key(VK_ADD);
         key(VK_SUBTRACT);
         key(VK_OEM_PLUS);
       },
       {word(32876), word(32879)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    commands_.clear();
    c.input();
    pump(c.table, hwnd);
    EXPECT_EQ(commands_, c.commands);
  }
}

// A dialog program that appends "&About..." with command 16 to its system menu, as the
// colour analysis dialog does.
INT_PTR AboutOnSystemMenu(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    HMENU system = GetSystemMenu(dialog, 0);
    AppendMenu(system, MF_SEPARATOR, 0, nullptr);
    AppendMenu(system, MF_STRING, 16, "&About Tintlab...");
    return 1;
  }
  return 0;
}

// What reaches the dialog's own procedure (it subclasses the dialog): the system commands,
// and at each idle of the menu loop a step of the test's.
std::vector<WPARAM>& system_commands() {
  static std::vector<WPARAM> list;
  return list;
}
std::function<void()>& dialog_idle() {
  static std::function<void()> step;
  return step;
}
LRESULT RecordSystemCommands(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SYSCOMMAND) system_commands().push_back(wparam);
  if (message == WM_ENTERIDLE && wparam == MSGF_MENU && dialog_idle()) dialog_idle()();
  return DefDlgProc(hwnd, message, wparam, lparam);
}

TEST_F(ProgramMenus, ACommandAddedToTheSystemMenuArrivesAsSystemCommand) {
  platwin::DialogTemplateWriter t(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 0, 10, 10,
                                  150, 80, "Tintlab", 8, "MS Sans Serif");
  HWND dialog =
      CreateDialogIndirectParam(nullptr, t.bytes().data(), nullptr, AboutOnSystemMenu, 0);
  ASSERT_TRUE(dialog);
  windows_.push_back(dialog);
  SetWindowLongPtr(dialog, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(RecordSystemCommands));
  pump();
  HMENU system = GetSystemMenu(dialog, 0);
  ASSERT_EQ(GetMenuItemCount(system), 9);  // the standard seven, a separator, "&About..."
  struct Case {
    const char* name;
    std::function<void()> input;
    std::function<void()> at_idle;
  };
  const Case cases[] = {
      {"Alt+Space, then its letter",
       [] {
         plat_inject_key(VK_MENU, true);
         key(VK_SPACE);
         plat_inject_key(VK_MENU, false);
         key('A');
       },
       nullptr},
      {"a press on the system box, then a click on the item",
       [dialog] {
         RECT box;
         GetWindowRect(dialog, &box);
         click(POINT{box.left + GetSystemMetrics(SM_CXSIZE) / 2,
                     box.top + GetSystemMetrics(SM_CYCAPTION) / 2});
       },
       [dialog, system] {
         RECT item;
         if (GetMenuItemRect(dialog, system, 8, &item)) click(middle(item));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    system_commands().clear();
    Sleep(2 * GetDoubleClickTime());
    dialog_idle() = c.at_idle;
    c.input();
    pump();
    dialog_idle() = nullptr;
    ASSERT_EQ(system_commands().size(), 2u);
    EXPECT_TRUE((system_commands()[0] & 0xFFF0) == SC_KEYMENU ||
                (system_commands()[0] & 0xFFF0) == SC_MOUSEMENU);
    EXPECT_EQ(system_commands()[1], 16u);
  }
}

// ---- Open menus on the screen -------------------------------------------------------------

constexpr int kSceneW = 320, kSceneH = 280;
constexpr const char* kWhiteClass = "MenuScene";

struct Scene {
  const char* golden;  // menu_<golden>.ppm
  const char* menu;
  std::vector<WPARAM> keys;  // after Alt
  UINT grey, check;          // items greyed and checked first, or 0
};

class MenuScreens : public ProgramMenus, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ProgramMenus::SetUp();
    plat_screen_configure(kSceneW, kSceneH, GetParam());
    static bool registered = [] {
      WNDCLASS wc;
      wc.lpfnWndProc = TestProc;
      wc.lpszClassName = kWhiteClass;
      wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
      return RegisterClass(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
  }
  void TearDown() override {
    ProgramMenus::TearDown();
    plat_screen_configure(1024, 768, 8);
  }
  static std::vector<uint32_t> screen() {
    std::vector<uint32_t> pixels(size_t(kSceneW) * kSceneH);
    plat_screen_copy_rgb(pixels.data(), kSceneW);
    return pixels;
  }
};

std::string compare_with(const std::string& golden, const std::string& dump) {
  const std::string command = "/usr/bin/compare -metric AE '" + golden + "' '" + dump + "' null: 2>&1";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return "compare cannot run";
  char out[256] = {};
  const size_t n = fread(out, 1, sizeof out - 1, p);
  pclose(p);
  return std::string(out, n);
}

TEST_P(MenuScreens, OpenMenusLookAsDocumented) {
  const std::string missing = fonts_missing();
  if (!missing.empty()) GTEST_SKIP() << "fonts missing: " << missing;
  if (access("/usr/bin/compare", X_OK) != 0) GTEST_SKIP() << "/usr/bin/compare is not installed";
  const Scene scenes[] = {
      {"file", MAKEINTRESOURCE(101), {'F'}, kSave, kOpenDual},
      {"slides", "SLIDES", {'V'}, 0, 0},
      {"nested", MAKEINTRESOURCE(101), {'E', 'M'}, 0, 0},
  };
  for (const Scene& s : scenes) {
    SCOPED_TRACE(s.golden);
    HWND hwnd = make(kWhiteClass, WS_POPUP | WS_VISIBLE, 0, 0, kSceneW, kSceneH);
    HMENU menu = LoadMenu(nullptr, s.menu);
    if (s.grey) EnableMenuItem(menu, s.grey, MF_BYCOMMAND | MF_GRAYED);
    if (s.check) CheckMenuItem(menu, s.check, MF_BYCOMMAND | MF_CHECKED);
    SetMenu(hwnd, menu);
    SetActiveWindow(hwnd);
    pump();
    const std::vector<uint32_t> before = screen();
    const std::string dump = testing::TempDir() + "menu_" + s.golden + "_" +
                             std::to_string(GetParam()) + ".ppm";
    int idles = 0;
    idle_ = [&](HWND) {
      if (idles++ == 0) {
        EXPECT_TRUE(plat_screen_dump_ppm(dump.c_str()));
      }
    };
    key(VK_MENU);
    for (WPARAM k : s.keys) key(k);
    pump();
    idle_ = nullptr;
    EXPECT_EQ(idles, 1);
    const std::string golden = std::string(ORVANTA_WIN_GOLDEN_DIR) + "/menu_" + s.golden + ".ppm";
    const std::string result = compare_with(golden, dump);
    EXPECT_EQ(result, "0") << "this run's image: " << dump;
    if (result == "0") std::remove(dump.c_str());
    // Closed again, the menu's windows are gone and what they covered is painted again.
    EXPECT_TRUE(commands_.empty());
    EXPECT_TRUE(screen() == before);
    DestroyWindow(hwnd);
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, MenuScreens, ::testing::Values(8, 24));

}  // namespace
