// Menus: items and their states, the menu bar in the frame, the system menu, menus and
// accelerator tables registered as resources, and tracking with injected input.

#include "platform/win/tests/harness.h"

namespace {

using namespace wintest;

// The ids differ across both pop-ups because lookups by command made on the bar also search the
// pop-ups under it; two items sharing an id would make those calls ambiguous.
constexpr UINT kOpen = 101, kSave = 102, kExit = 103, kUndo = 201;

// File (Open, Save, separator, Exit) and Edit (Undo) on a bar.
struct TestBar {
  // Member initialisers run before the constructor body, so all three handles exist when the items
  // are appended. There is no destructor: once File and Edit hang on the bar, destroying the bar,
  // or a window that holds it, destroys them too. A test that takes a pop-up off the bar has to
  // destroy it itself.
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  HMENU edit = CreatePopupMenu();
  TestBar() {
    AppendMenu(file, MF_STRING, kOpen, "&Open");
    AppendMenu(file, MF_STRING, kSave, "&Save");
    // The separator counts as an item and takes position 2, which puts Exit at position 3.
    AppendMenu(file, MF_SEPARATOR, 0, nullptr);
    AppendMenu(file, MF_STRING, kExit, "E&xit");
    // The text after the tab is part of the item's string, so it counts in the lengths that
    // GetMenuString returns.
    AppendMenu(edit, MF_STRING, kUndo, "&Undo\tCtrl+Z");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(file), "&File");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(edit), "&Edit");
  }
};

// Fixture for tests that queue input first and then let a message loop consume it. Injected keys
// and clicks have their effect in pump() or inside TrackPopupMenu, so expectations on commands_
// belong after one of those calls.
class Menus : public WinTest {
 protected:
  // A shown, active framed window with the test bar.
  HWND framed_with_bar(TestBar* menus) {
    HWND hwnd = top(0, 0, 400, 300);
    SetMenu(hwnd, menus->bar);
    ShowWindow(hwnd, SW_SHOW);
    pump();
    return hwnd;
  }
  // The commands that reached the window's procedure, as "C<id>" or "S<command>".
  std::vector<std::string> commands_;
  // Keeps the low word of WM_COMMAND, so an accelerator's command, which has 1 in the high word,
  // reads the same as a menu choice: 111 from F1 gives "C111". System commands are masked with
  // 0xFFF0 because the low four bits are used by the system. The handler returns false so that the
  // window still acts on the message, as the minimise check further down needs.
  void record_commands() {
    handler() = [this](HWND, UINT message, WPARAM wparam, LPARAM, LRESULT*) {
      if (message == WM_COMMAND) commands_.push_back("C" + std::to_string(LOWORD(wparam)));
      if (message == WM_SYSCOMMAND) commands_.push_back("S" + std::to_string(wparam & 0xFFF0));
      return false;
    };
  }
  // Presses and releases one key. For a combination such as Alt+F the tests inject Alt down and up
  // themselves around this call, since key(VK_MENU) would release Alt before the letter arrives.
  static void key(WPARAM vk) {
    plat_inject_key(vk, true);
    plat_inject_key(vk, false);
  }
  // The move comes first because the button events carry no position of their own.
  static void click(int x, int y) {
    plat_inject_mouse_move(x, y);
    plat_inject_button(PLAT_BUTTON_LEFT, true);
    plat_inject_button(PLAT_BUTTON_LEFT, false);
  }
};

TEST_F(Menus, ItemsAnswerByCommandAndByPosition) {
  TestBar m;
  EXPECT_EQ(GetMenuItemCount(m.bar), 2);
  EXPECT_EQ(GetSubMenu(m.bar, 0), m.file);
  EXPECT_EQ(GetMenuItemID(m.bar, 0), kMenuFailed);  // a pop-up has no id
  EXPECT_EQ(GetMenuItemID(m.file, 3), kExit);
  // Position 4 is one past the last of File's four items.
  EXPECT_EQ(GetMenuItemID(m.file, 4), kMenuFailed);
  // Commands are found in the pop-ups of a bar.
  EXPECT_EQ(CheckMenuItem(m.bar, kSave, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
  // CheckMenuItem and EnableMenuItem return the state from before the call, so each of these
  // expectations also verifies what the preceding call set.
  EXPECT_EQ(CheckMenuItem(m.bar, kSave, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
  // MF_BYCOMMAND is zero, so leaving out MF_BYPOSITION means a lookup by command.
  EXPECT_EQ(EnableMenuItem(m.bar, kUndo, MF_GRAYED), MF_ENABLED);
  // Position 0 of Edit is the Undo item that was just greyed through the bar, hence MF_GRAYED as
  // the previous state.
  EXPECT_EQ(EnableMenuItem(m.edit, 0, MF_BYPOSITION | MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(m.bar, 999, MF_GRAYED), kMenuFailed);
  EnableMenuItem(m.file, kOpen, MF_DISABLED);
  EXPECT_EQ(GetMenuState(m.file, kOpen, MF_BYCOMMAND), MF_DISABLED);
  EXPECT_EQ(GetMenuState(m.file, 2, MF_BYPOSITION), MF_SEPARATOR);
  // For an item that opens a pop-up, the state holds the pop-up's item count in the second byte:
  // File has 4 items, so 4 << 8 is joined with the flags.
  EXPECT_EQ(GetMenuState(m.bar, 0, MF_BYPOSITION), (4u << 8) | MF_POPUP);
  EXPECT_EQ(GetMenuState(m.bar, 7, MF_BYPOSITION), kMenuFailed);
  // Retitled from an undo record, as the editors do.
  ASSERT_TRUE(ModifyMenu(m.bar, kUndo, MF_BYCOMMAND | MF_STRING, kUndo, "&Undo move\tCtrl+Z"));
  char text[64];
  // The length counts the ampersand and the tab but not the terminator: 10 for "&Undo move", 1 for
  // the tab and 6 for "Ctrl+Z" make 17.
  EXPECT_EQ(GetMenuString(m.edit, kUndo, text, sizeof text, MF_BYCOMMAND), 17);
  EXPECT_STREQ(text, "&Undo move\tCtrl+Z");
  // The size includes the terminator, so a buffer of 6 takes 5 characters.
  EXPECT_EQ(GetMenuString(m.edit, kUndo, text, 6, MF_BYCOMMAND), 5);
  EXPECT_STREQ(text, "&Undo");
  // Inserting before a command, and past the end.
  ASSERT_TRUE(InsertMenu(m.file, kExit, MF_BYCOMMAND | MF_STRING, 104, "&Close"));
  ASSERT_TRUE(InsertMenu(m.file, 99, MF_BYPOSITION | MF_STRING, 105, "Last"));
  // File now holds Open, Save, separator, Close (104), Exit, Last (105), at positions 0 to 5.
  EXPECT_EQ(GetMenuItemID(m.file, 3), 104u);
  EXPECT_EQ(GetMenuItemID(m.file, 5), 105u);
  // A position past the end appends, but a command that is not found gives no place to insert at,
  // so the call fails.
  EXPECT_FALSE(InsertMenu(m.file, 999, MF_BYCOMMAND | MF_STRING, 106, "x"));
  DestroyMenu(m.bar);
  EXPECT_FALSE(IsMenu(m.file));
  EXPECT_FALSE(IsMenu(m.edit));
}

TEST_F(Menus, DeleteDestroysThePopupAndRemoveKeepsIt) {
  TestBar m;
  // Edit is taken off first, so File is still at position 0 for the deletion below.
  ASSERT_TRUE(RemoveMenu(m.bar, 1, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(m.edit));
  ASSERT_TRUE(DeleteMenu(m.bar, 0, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(m.file));
  EXPECT_EQ(GetMenuItemCount(m.bar), 0);
  EXPECT_FALSE(DeleteMenu(m.bar, 0, MF_BYPOSITION));
  // The removed pop-up no longer belongs to the bar, so destroying the bar would not reach it.
  DestroyMenu(m.edit);
  DestroyMenu(m.bar);
}

TEST_F(Menus, APopupCannotHoldItself) {
  TestBar m;
  EXPECT_FALSE(AppendMenu(m.file, MF_POPUP, reinterpret_cast<uintptr_t>(m.file), "self"));
  // File already hangs on the bar, so this would close a loop through two menus. The check has to
  // follow the whole chain, not just compare the two handles, because a walk down a looped menu
  // would never end.
  EXPECT_FALSE(AppendMenu(m.file, MF_POPUP, reinterpret_cast<uintptr_t>(m.bar), "outer"));
  // Changing an existing item into a pop-up must obey the same rule as appending one.
  EXPECT_FALSE(ModifyMenu(m.edit, 0, MF_BYPOSITION | MF_POPUP,
                          reinterpret_cast<uintptr_t>(m.bar), "outer"));
  EXPECT_FALSE(AppendMenu(m.file, MF_POPUP, 0x7777, "no menu"));
  EXPECT_FALSE(AppendMenu(nullptr, MF_STRING, 1, "x"));
  DestroyMenu(m.bar);
}

TEST_F(Menus, TheBarTakesARowOfTheFrame) {
  TestBar m;
  HWND hwnd = top(0, 0, 400, 300);
  RECT before;
  GetClientRect(hwnd, &before);
  // The bar costs one menu row plus a border line below it.
  const int row = GetSystemMetrics(SM_CYMENU) + GetSystemMetrics(SM_CYBORDER);
  ASSERT_TRUE(SetMenu(hwnd, m.bar));
  EXPECT_EQ(GetMenu(hwnd), m.bar);
  RECT after;
  GetClientRect(hwnd, &after);
  EXPECT_EQ(after.bottom, before.bottom - row);
  POINT origin;
  ClientToScreen(hwnd, &origin);
  // The bar's row lies between the caption and the client area.
  const int bar_y = origin.y - row / 2;
  EXPECT_EQ(SendMessage(hwnd, WM_NCHITTEST, 0, MAKELPARAM(50, static_cast<WORD>(bar_y))), HTMENU);
  EXPECT_EQ(SendMessage(hwnd, WM_NCHITTEST, 0, MAKELPARAM(50, static_cast<WORD>(origin.y))), HTCLIENT);
  RECT r{0, 0, 100, 100};
  AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, 1, 0);
  RECT plain{0, 0, 100, 100};
  AdjustWindowRectEx(&plain, WS_OVERLAPPEDWINDOW, 0, 0);
  // Both rectangles start out equal and differ only in the menu argument, so the difference
  // between their tops is the height the bar adds.
  EXPECT_EQ(plain.top - r.top, row);
  // Taking the bar away gives the row back; the bar is the caller's to destroy again.
  ASSERT_TRUE(SetMenu(hwnd, nullptr));
  GetClientRect(hwnd, &after);
  EXPECT_EQ(after.bottom, before.bottom);
  EXPECT_TRUE(IsMenu(m.bar));
  DestroyMenu(m.bar);
  // Child windows have no bar.
  HWND pane = child(hwnd, 0, 0, 10, 10);
  HMENU other = CreateMenu();
  EXPECT_FALSE(SetMenu(pane, other));
  DestroyMenu(other);
}

TEST_F(Menus, AWindowsMenusDieWithIt) {
  TestBar m;
  HWND hwnd = top(0, 0, 400, 300);
  SetMenu(hwnd, m.bar);
  // The system menu's handle has to be fetched while the window lives, so that its end can be
  // observed afterwards.
  HMENU system = GetSystemMenu(hwnd, 0);
  ASSERT_TRUE(IsMenu(system));
  DestroyWindow(hwnd);
  // The bar was still attached when the window was destroyed, so it went with the window and this
  // test must not destroy it again. A bar detached with SetMenu(hwnd, nullptr) beforehand would
  // have survived.
  EXPECT_FALSE(IsMenu(m.bar));
  EXPECT_FALSE(IsMenu(m.file));
  EXPECT_FALSE(IsMenu(system));
}

TEST_F(Menus, TheSystemMenuHasTheStandardItemsAndResets) {
  HWND hwnd = top(0, 0, 400, 300);
  HMENU system = GetSystemMenu(hwnd, 0);
  // The 0 stands for the separator, which is checked by its state instead of an id.
  const UINT expected[] = {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, 0, SC_CLOSE};
  ASSERT_EQ(GetMenuItemCount(system), 7);
  for (int i = 0; i < 7; ++i) {
    if (expected[i]) EXPECT_EQ(GetMenuItemID(system, i), expected[i]) << i;
    else EXPECT_EQ(GetMenuState(system, i, MF_BYPOSITION), MF_SEPARATOR);
  }
  EXPECT_EQ(GetSystemMenu(hwnd, 0), system);  // the same copy until reset
  DeleteMenu(system, SC_SIZE, MF_BYCOMMAND);
  DeleteMenu(system, SC_MAXIMIZE, MF_BYCOMMAND);
  EXPECT_EQ(GetMenuItemCount(system), 5);
  // A reset returns null and destroys the window's changed copy, so the old handle is dead and the
  // menu must be fetched again.
  EXPECT_EQ(GetSystemMenu(hwnd, 1), nullptr);
  EXPECT_FALSE(IsMenu(system));
  EXPECT_EQ(GetMenuItemCount(GetSystemMenu(hwnd, 0)), 7);
}

// A flat list describes the tree: an MF_POPUP row opens a level and a PLAT_MENU_END row closes it.
// The nine rows give three top-level items: File with Open, a separator and Exit; Edit with a
// greyed Undo; and Help, which is a plain command.
const PLAT_MENU_ROW kMainMenu[] = {
    {MF_POPUP, 0, "&File"},   {MF_STRING, kOpen, "&Open"}, {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, kExit, "E&xit"}, {PLAT_MENU_END, 0, nullptr},
    {MF_POPUP, 0, "&Edit"},   {MF_STRING | MF_GRAYED, kUndo, "&Undo\tCtrl+Z"},
    {PLAT_MENU_END, 0, nullptr}, {MF_STRING, 300, "&Help"},
};
// Serves as a key that keeps these registrations apart from those made under the null module.
HINSTANCE const kModule = reinterpret_cast<HINSTANCE>(0x5000);

TEST_F(Menus, LoadMenuBuildsARegisteredResource) {
  ASSERT_TRUE(plat_register_menu(kModule, "MainMenu", kMainMenu, 9));
  ASSERT_TRUE(plat_register_menu(kModule, MAKEINTRESOURCE(101), kMainMenu, 9));
  EXPECT_FALSE(plat_register_menu(kModule, "MAINMENU", kMainMenu, 9));  // taken
  EXPECT_FALSE(plat_register_menu(kModule, "#101", kMainMenu, 9));      // the same number
  // Four spellings of two resources: names match without regard to case, and "#101" means the
  // integer resource 101.
  for (const char* name : {"MainMenu", "mainmenu", MAKEINTRESOURCE(101), "#101"}) {
    HMENU menu = LoadMenu(kModule, name);
    // An integer resource name is a number inside a pointer, so streaming it as text would read
    // from an invalid address; the message prints "101" instead.
    ASSERT_TRUE(menu) << (IS_INTRESOURCE(name) ? "101" : name);
    EXPECT_EQ(GetMenuItemCount(menu), 3);
    HMENU file = GetSubMenu(menu, 0);
    EXPECT_EQ(GetMenuItemCount(file), 3);
    EXPECT_EQ(GetMenuItemID(file, 2), kExit);
    EXPECT_EQ(GetMenuState(menu, kUndo, MF_BYCOMMAND), MF_GRAYED);
    EXPECT_EQ(GetMenuItemID(menu, 2), 300u);
    DestroyMenu(menu);
  }
  EXPECT_EQ(LoadMenu(kModule, "Other"), nullptr);
  EXPECT_EQ(LoadMenu(nullptr, "MainMenu"), nullptr);  // another module's
  EXPECT_EQ(LoadMenu(kModule, "#10x"), nullptr);
}

TEST_F(Menus, UnbalancedResourcesAreRefused) {
  // The three tables fail in different ways: a pop-up level that is never closed, an end row with
  // no level open, and an end marker mixed with another flag.
  const PLAT_MENU_ROW open_level[] = {{MF_POPUP, 0, "&File"}, {MF_STRING, 1, "&Open"}};
  const PLAT_MENU_ROW extra_end[] = {{MF_STRING, 1, "&Open"}, {PLAT_MENU_END, 0, nullptr}};
  const PLAT_MENU_ROW end_with_flags[] = {{MF_POPUP, 0, "&File"}, {PLAT_MENU_END | MF_GRAYED, 0, nullptr}};
  EXPECT_FALSE(plat_register_menu(kModule, "bad1", open_level, 2));
  EXPECT_FALSE(plat_register_menu(kModule, "bad2", extra_end, 2));
  EXPECT_FALSE(plat_register_menu(kModule, "bad3", end_with_flags, 2));
  EXPECT_FALSE(plat_register_menu(kModule, "", kMainMenu, 9));
  EXPECT_FALSE(plat_register_menu(kModule, "bad4", kMainMenu, 0));
  // A refused registration leaves nothing behind that could be loaded.
  EXPECT_EQ(LoadMenu(kModule, "bad1"), nullptr);
}

TEST_F(Menus, AClassMenuComesWithEachWindow) {
  ASSERT_TRUE(plat_register_menu(nullptr, MAKEINTRESOURCE(101), kMainMenu, 9));
  WNDCLASS wc;
  wc.lpfnWndProc = TestProc;
  wc.lpszClassName = "TestWithMenu";
  wc.lpszMenuName = MAKEINTRESOURCE(101);
  ASSERT_TRUE(RegisterClass(&wc));
  HWND a = make("TestWithMenu", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200);
  HWND b = make("TestWithMenu", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200);
  ASSERT_TRUE(GetMenu(a));
  // Each window gets its own copy of the class menu. With a shared one, destroying the first
  // window would take the menu away from the second.
  EXPECT_NE(GetMenu(a), GetMenu(b));
  EXPECT_EQ(GetMenuItemCount(GetMenu(a)), 3);
  RECT client;
  GetClientRect(a, &client);
  RECT expected{0, 0, 300, 200};
  AdjustWindowRectEx(&expected, WS_OVERLAPPEDWINDOW, 1, 0);
  // AdjustWindowRectEx turns a client height of 200 into an outer height, and the excess over 200
  // is what frame and bar take. If that were 50, a window 200 high would have a client area of
  // 150.
  EXPECT_EQ(client.bottom, 200 - (expected.bottom - expected.top - 200));
}

TEST_F(Menus, LoadAcceleratorsGivesOneTablePerResource) {
  const ACCEL help[] = {{FVIRTKEY, static_cast<WORD>(VK_F1), 111}};
  ASSERT_TRUE(plat_register_accelerators(nullptr, "app_accel", help, 1));
  EXPECT_FALSE(plat_register_accelerators(nullptr, "APP_ACCEL", help, 1));
  EXPECT_FALSE(plat_register_accelerators(nullptr, "empty", help, 0));
  HACCEL table = LoadAccelerators(nullptr, "app_accel");
  ASSERT_TRUE(table);
  // A null module and the program's own module handle name the same module, and loading twice
  // yields the same table, not a copy.
  EXPECT_EQ(LoadAccelerators(GetModuleHandle(nullptr), "APP_ACCEL"), table);
  EXPECT_EQ(LoadAccelerators(nullptr, "MainAccelTable"), nullptr);
  HWND hwnd = top(0, 0, 200, 200);
  ShowWindow(hwnd, SW_SHOW);
  pump();
  record_commands();
  key(VK_F1);
  // The table and its target window go to the pump because accelerators are translated in the
  // message loop; a plain pump() gets no table to match F1 against.
  pump(table, hwnd);
  EXPECT_EQ(commands_, std::vector<std::string>{"C111"});
}

// TrackPopupMenu with keys given beforehand: what each ends with.
TEST_F(Menus, TrackingAPopupEndsWithTheChoice) {
  struct Case {
    const char* name;
    std::vector<WPARAM> keys;
    UINT grey;  // an item greyed first, or 0
    UINT result;
  };
  // Tracking starts with no item selected, so the first Down lands on Open and the first Up on
  // Exit. Three Downs go Open, Save, Exit, passing over the separator. A result of 0 means that
  // nothing was chosen.
  const Case cases[] = {
      {"down, enter: the first item", {VK_DOWN, VK_RETURN}, 0, kOpen},
      {"up wraps to the last, skipping nothing", {VK_UP, VK_RETURN}, 0, kExit},
      {"down skips the separator", {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, 0, kExit},
      {"a mnemonic", {'S'}, 0, kSave},
      {"escape", {VK_DOWN, VK_ESCAPE, VK_DOWN, VK_RETURN}, 0, 0},
      {"a grey item gives nothing", {VK_DOWN, VK_RETURN}, kOpen, 0},
      {"a grey item's mnemonic gives nothing", {'O'}, kOpen, 0},
      {"no input left: nothing", {VK_DOWN}, 0, 0},
  };
  HWND hwnd = top(0, 0, 400, 300);
  ShowWindow(hwnd, SW_SHOW);
  pump();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh menu for each case keeps a greyed item from carrying over into the next.
    TestBar m;
    if (c.grey) EnableMenuItem(m.file, c.grey, MF_GRAYED);
    // The keys are queued before tracking starts because TrackPopupMenu runs its own loop and
    // returns only once the menu has closed. When the queue runs dry the menu ends without a
    // choice, as the last case expects.
    for (WPARAM k : c.keys) key(k);
    EXPECT_EQ(static_cast<UINT>(TrackPopupMenu(m.file, TPM_RETURNCMD, 50, 50, 0, hwnd, nullptr)),
              c.result);
    // Drains the keys that tracking left over, such as the Down and Enter after Escape, which
    // would otherwise drive the next case's menu.
    pump();
    DestroyMenu(m.bar);
  }
}

TEST_F(Menus, APopupChoiceIsPostedAsACommand) {
  HWND hwnd = top(0, 0, 400, 300);
  ShowWindow(hwnd, SW_SHOW);
  pump();
  record_commands();
  TestBar m;
  // Items lie below the top-left corner; the first is one menu row high.
  const int row = GetSystemMetrics(SM_CYMENU);
  // The pop-up's corner is at (50, 100); the extra 2 pixels step over its border into the middle
  // of the first row.
  click(60, 100 + row / 2 + 2);
  // Without TPM_RETURNCMD the result only reports success and the choice is posted to the window,
  // so it shows up in commands_ after the pump.
  EXPECT_TRUE(TrackPopupMenu(m.file, TPM_LEFTBUTTON, 50, 100, 0, hwnd, nullptr));
  pump();
  EXPECT_EQ(commands_, std::vector<std::string>{"C101"});
  // A click outside the menu closes it without a command.
  commands_.clear();
  // This point is inside the 400 by 300 window but well away from the pop-up at (50, 100).
  click(390, 290);
  TrackPopupMenu(m.file, TPM_LEFTBUTTON, 50, 100, 0, hwnd, nullptr);
  pump();
  EXPECT_TRUE(commands_.empty());
  DestroyMenu(m.bar);
  // The window's system menu, tracked by the program, gives system commands.
  commands_.clear();
  key('N');
  TrackPopupMenu(GetSystemMenu(hwnd, 0), TPM_LEFTBUTTON, 0, 0, 0, hwnd, nullptr);
  pump();
  EXPECT_EQ(commands_, std::vector<std::string>{"S" + std::to_string(SC_MINIMIZE)});
  EXPECT_TRUE(IsIconic(hwnd));
}

TEST_F(Menus, TheSystemMenuGreysWhatTheWindowCannotDo) {
  // Maximised: Restore and Minimize stay; Move, Size and Maximize are grey.
  HWND hwnd = top(0, 0, 400, 300);
  ShowWindow(hwnd, SW_SHOWMAXIMIZED);
  pump();
  record_commands();
  struct Case {
    WPARAM key;
    const char* command;  // what reaches the window, or "" for nothing
  };
  // 61728 is SC_RESTORE (0xF120). Restore must come last: it ends the maximised state that makes
  // the other three items grey.
  const Case cases[] = {{'M', ""}, {'S', ""}, {'X', ""}, {'R', "S61728"}};
  for (const Case& c : cases) {
    commands_.clear();
    plat_inject_key(VK_MENU, true);
    key(VK_SPACE);
    plat_inject_key(VK_MENU, false);
    key(c.key);
    pump();
    // Opening the menu with Alt+Space is itself a system command, so SC_KEYMENU is recorded even
    // when the chosen item is grey.
    std::vector<std::string> expected{"S" + std::to_string(SC_KEYMENU)};
    if (*c.command) expected.push_back(c.command);
    EXPECT_EQ(commands_, expected) << char(c.key);
  }
  EXPECT_FALSE(IsZoomed(hwnd));
}

TEST_F(Menus, TheBarFollowsKeysAndClicks) {
  TestBar m;
  HWND hwnd = framed_with_bar(&m);
  // Recording starts after the window has been shown and pumped, so only what the cases cause is
  // collected.
  record_commands();
  struct Case {
    const char* name;
    std::function<void()> input;
    std::vector<std::string> commands;
  };
  // The command that opens the menu precedes any choice: SC_KEYMENU when it is opened from the
  // keyboard, SC_MOUSEMENU when it is opened with a click.
  const std::string keymenu = "S" + std::to_string(SC_KEYMENU);
  const std::string mousemenu = "S" + std::to_string(SC_MOUSEMENU);
  POINT origin;
  ClientToScreen(hwnd, &origin);
  // The bar's row ends just above the client area, so half a menu row up from the client origin
  // hits the bar, and a little more than half a row down hits the first item of the open pop-up.
  const int bar_y = origin.y - GetSystemMetrics(SM_CYMENU) / 2;
  const int first_item_y = origin.y + 2 + GetSystemMetrics(SM_CYMENU) / 2;
  const Case cases[] = {
      {"Alt, Enter opens File, Enter takes Open",
       [] { key(VK_MENU); key(VK_RETURN); key(VK_RETURN); }, {keymenu, "C101"}},
      {"Alt, Right, Down opens Edit at its first item, Enter takes Undo",
       [] { key(VK_MENU); key(VK_RIGHT); key(VK_DOWN); key(VK_RETURN); },
       {keymenu, "C201"}},
      {"Alt+F then x",
       [] {
         plat_inject_key(VK_MENU, true);
         key('F');
         plat_inject_key(VK_MENU, false);
         key('X');
       },
       {keymenu, "C103"}},
      {"Alt+F, Right moves to Edit's pop-up",
       [] {
         plat_inject_key(VK_MENU, true);
         key('F');
         plat_inject_key(VK_MENU, false);
         key(VK_RIGHT);
         key('U');
       },
       {keymenu, "C201"}},
      {"Alt, Escape leaves", [] { key(VK_MENU); key(VK_ESCAPE); key(VK_RETURN); }, {keymenu}},
      {"a letter no item has beeps", [] {
         plat_inject_key(VK_MENU, true);
         key('Q');
         plat_inject_key(VK_MENU, false);
       }, {keymenu}},
      {"a click on File, then on Open",
       [&] {
         click(20, bar_y);
         click(20, first_item_y);
       },
       {mousemenu, "C101"}},
      {"a click on File and one outside",
       [&] {
         click(20, bar_y);
         click(390, 290);
       },
       {mousemenu}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    commands_.clear();
    Sleep(2 * GetDoubleClickTime());  // no click makes a double click with the last case's
    c.input();
    pump();
    EXPECT_EQ(commands_, c.commands);
  }
  EnableMenuItem(m.bar, kOpen, MF_GRAYED);
  commands_.clear();
  // The count runs on across cases, so it is read just before the input and compared afterwards.
  // Enter on a greyed Open must give neither a command nor a beep.
  const int beeps = plat_beep_count();
  key(VK_MENU);
  key(VK_RETURN);
  key(VK_RETURN);
  pump();
  EXPECT_EQ(commands_, std::vector<std::string>{keymenu});
  EXPECT_EQ(plat_beep_count(), beeps);
}

TEST_F(Menus, AWindowDestroyedByItsMenuHandlerEndsTheLoop) {
  TestBar m;
  HWND hwnd = framed_with_bar(&m);
  // WM_INITMENUPOPUP is sent before the pop-up appears, so the window dies while the menu loop is
  // still running for it. The bar goes with the window, which is why the test does not destroy it.
  handler() = [](HWND w, UINT message, WPARAM, LPARAM, LRESULT*) {
    if (message == WM_INITMENUPOPUP) DestroyWindow(w);
    return false;
  };
  key(VK_MENU);
  key(VK_RETURN);
  // The first Enter opens File and so triggers the destruction; this one is still queued when the
  // window is gone, and the loop has to end regardless.
  key(VK_RETURN);
  pump();
  EXPECT_FALSE(IsWindow(hwnd));
}

}  // namespace
