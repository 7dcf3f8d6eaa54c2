// Resources through module handles: the program's own table, a shared object's own table
// (also though the program exports the same name; its dialogs too), tables linked under
// module names, strings, images, stock icons and caption bitmaps, class longs and version
// records, and damaged resources refused without a read past their end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/cursor.h"
#include "platform/win/dialog.h"
#include "platform/win/resource.h"
#include "platform/win/surface.h"

// Checks resource lookup through module handles by comparing what three kinds of owner give for
// the same ids: the running program, a shared object with a table of the same name, and tables
// linked under plain names. Small helpers turn a handle into a string, a path, a pixel or a
// version record, and the tests compare those values with known fixture contents. The image tests
// run once per screen depth, which their fixture sets before each and puts back after. The last
// test copies real resources into buffers, cuts or patches them, and hands them straight to the
// parsers, which must refuse them.
extern "C" const PLAT_RESOURCE_TABLE orvanta_resources;
extern "C" const PLAT_RESOURCE_TABLE* resource_test_module_table();

namespace {

// GetModuleHandle finds only what is already loaded. The object is in the process from the start
// because this program calls resource_test_module_table() in it directly.
constexpr const char* kModuleFile = "libresource_test_module.so";

// Size must be at least 1, since strlen needs a terminator to find. The buffer starts full of 'x',
// so a zero in it can only come from LoadString, and the count returned has to match the text
// before that zero. An id without a string gives "", which means a terminator is written then too.
std::string load_string(HINSTANCE module, UINT id, int size = 256) {
  std::vector<char> buffer(static_cast<size_t>(size), 'x');
  const int n = LoadString(module, id, buffer.data(), size);
  EXPECT_EQ(static_cast<size_t>(n), std::strlen(buffer.data()));
  return buffer.data();
}

// A null module gives the path of the program itself, which the version tests rely on.
std::string module_path(HINSTANCE module) {
  char path[4096];
  GetModuleFileName(module, path, sizeof path);
  return path;
}

// Reads one pixel through a memory DC of the current screen, so the colour has gone through that
// screen's depth. The old object is selected back before the DC goes, because callers delete the
// bitmap afterwards and a bitmap still selected into a DC cannot be deleted.
COLORREF pixel(HBITMAP bitmap, int x, int y) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const COLORREF c = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return c;
}

// Returning 0 for each message leaves it to the default dialog handling, so a dialog's title comes
// from its template alone.
INT_PTR no_dialog_proc(HWND, UINT, WPARAM, LPARAM) { return 0; }

TEST(ResourceModules, ProgramAndSharedObjectKeepTheirOwnTables) {
  HINSTANCE program = GetModuleHandle(nullptr);
  HINSTANCE module = GetModuleHandle(kModuleFile);
  ASSERT_NE(module, nullptr);
  EXPECT_NE(module, program);
  // The object's own code binds to its own table, though the program exports the name.
  EXPECT_NE(resource_test_module_table(), &orvanta_resources);

  // Both tables hold a string under the same id with different text, so a lookup in the wrong
  // table shows as the wrong owner's name. A null module means the program.
  EXPECT_EQ(load_string(program, 59144), "Program's own");
  EXPECT_EQ(load_string(nullptr, 59144), "Program's own");
  EXPECT_EQ(load_string(module, 59144), "Module's own");

  HRSRC mine = FindResource(module, MAKEINTRESOURCE(102), RT_DIALOG);
  HRSRC theirs = FindResource(program, MAKEINTRESOURCE(102), RT_DIALOG);
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(theirs, nullptr);
  // Comparing addresses, not contents, proves that the data lies in the object's own table: a copy
  // or the program's dialog 102 would match none of its entries.
  const auto* table = resource_test_module_table();
  bool in_module = false;
  for (uint32_t i = 0; i < table->count; ++i)
    in_module |= LockResource(LoadResource(module, mine)) == table->entries[i].data;
  EXPECT_TRUE(in_module);
  // The two templates differ in size, so a size taken from the other table would be noticed.
  EXPECT_NE(SizeofResource(module, mine), SizeofResource(program, theirs));
  // A dialog is built from the template of the module whose handle is given.
  for (const auto& [from, caption] : {std::pair{module, "Module dialog"},
                                      std::pair{program, "Program dialog"}}) {
    HWND dialog = CreateDialogParam(from, MAKEINTRESOURCE(102), nullptr, no_dialog_proc, 0);
    ASSERT_NE(dialog, nullptr) << caption;
    char title[64] = {};
    GetWindowText(dialog, title, sizeof title);
    EXPECT_STREQ(title, caption);
    DestroyWindow(dialog);
  }

  // The module by its path, by its name in another case and without ".so".
  const std::string path = module_path(module);
  // The file name is only looked for inside the path, as the directory depends on where the build
  // put the object.
  EXPECT_NE(path.find(kModuleFile), std::string::npos);
  EXPECT_EQ(GetModuleHandle(path.c_str()), module);
  EXPECT_EQ(GetModuleHandle("LIBRESOURCE_TEST_MODULE.SO"), module);
  EXPECT_EQ(GetModuleHandle("libresource_test_module"), module);
  EXPECT_EQ(GetModuleHandle("libnothing_here.so"), nullptr);
  // The program answers to its own file name as well, with the same handle that a null name gives.
  EXPECT_EQ(GetModuleHandle("platform_win_resource_tests"), program);
  // A loaded object without a table of its own has no resources, whatever others export.
  HINSTANCE libc = GetModuleHandle("libc.so.6");
  // The C library is loaded in any case and exports no resource table. A symbol search that fell
  // through to the whole process would find the program's table here and return "Program's own".
  ASSERT_NE(libc, nullptr);
  EXPECT_EQ(load_string(libc, 59144), "");
  EXPECT_EQ(FindResource(libc, MAKEINTRESOURCE(102), RT_DIALOG), nullptr);
  EXPECT_EQ(GetModuleHandle(""), nullptr);
}

TEST(ResourceModules, NamedTablesCarryOtherProgramsResources) {
  // These handles come from tables linked into this program under a name, with no shared object
  // loaded for them. "RAY" in capitals shows that the name is matched without regard to case.
  HINSTANCE scanshade = GetModuleHandle("scanshade");
  HINSTANCE ray = GetModuleHandle("RAY");
  ASSERT_NE(scanshade, nullptr);
  ASSERT_NE(ray, nullptr);
  EXPECT_EQ(load_string(scanshade, 59144), "Scan Shade");
  EXPECT_EQ(load_string(ray, 59144), "Lumenfold");
  // Five bytes hold four characters and the terminator, so "Scan Shade" is cut to "Scan".
  EXPECT_EQ(load_string(scanshade, 59144, 5), "Scan");
  EXPECT_NE(FindResource(scanshade, MAKEINTRESOURCE(102), RT_DIALOG), nullptr);
  // "#102" is the text form of the number 102 and has to reach the same kind of entry as
  // MAKEINTRESOURCE(102).
  EXPECT_NE(FindResource(ray, "#102", RT_DIALOG), nullptr);
  EXPECT_NE(LoadIcon(scanshade, MAKEINTRESOURCE(128)), nullptr);
  EXPECT_EQ(GetModuleFileName(scanshade, nullptr, 0), 0u);
  // The name differs from a registered one only in case, so it counts as taken and the
  // registration is refused.
  EXPECT_FALSE(plat_register_named_resources("Scanshade", &orvanta_resources));
}

TEST(ResourceLookup, NamesTypesAndStrings) {
  struct Case {
    const char* name;
    const char* type;
    bool found;
  };
  // Names match in any case but only within their type: "select1" is a bitmap and so is not found
  // as RCDATA. A "#" form works for the type too, "#5" being RT_DIALOG. Zero, empty and null names
  // find nothing.
  const Case cases[] = {
      {"SELECT1", RT_BITMAP, true},     {"select1", RT_BITMAP, true},
      {"select1", RT_RCDATA, false},    {"SYMBOLS.1", RT_RCDATA, true},
      {"#102", RT_DIALOG, true},        {MAKEINTRESOURCE(102), "#5", true},
      {MAKEINTRESOURCE(103), RT_DIALOG, false}, {"#0", RT_DIALOG, false},
      {"", RT_DIALOG, false},           {nullptr, RT_DIALOG, false},
  };
  // A numeric name is a small integer in a pointer's place, and streaming it as text would read
  // from that address. The message therefore prints "number" for those, and for null as well.
  for (const Case& c : cases)
    EXPECT_EQ(FindResource(nullptr, c.name, c.type) != nullptr, c.found)
        << (IS_INTRESOURCE(c.name) ? "number" : c.name);

  // RCDATA byte for byte: the fixture file itself.
  HRSRC data = FindResource(nullptr, "symbols.1", RT_RCDATA);
  FILE* f = std::fopen(ORVANTA_RESOURCE_TEST_DIR "/select1.bmp", "rb");
  ASSERT_NE(f, nullptr);
  // The fixture must fit in 4096 bytes. A longer file would be read only in part and fail the size
  // comparison below.
  std::vector<unsigned char> file(4096);
  file.resize(std::fread(file.data(), 1, file.size(), f));
  std::fclose(f);
  ASSERT_EQ(SizeofResource(nullptr, data), file.size());
  EXPECT_EQ(std::memcmp(LockResource(LoadResource(nullptr, data)), file.data(), file.size()), 0);

  struct StringCase {
    UINT id;
    int size;
    const char* text;
  };
  // Size counts the terminator, so 1 leaves room for nothing and 2 for "P". The text is UTF-8 and
  // is never cut inside a character: the two bytes of "\xc3\xa9" would need size 4 after the "h",
  // so size 3 gives just "h". Ids 16 and 59145 share a block of sixteen with a filled string and
  // still read as empty.
  const StringCase strings[] = {
      {59144, 256, "Program's own"}, {59144, 1, ""},  {59144, 2, "P"},
      {17, 256, "h\xc3\xa9llo"},    {17, 3, "h"},    {17, 4, "h\xc3\xa9"},
      {16, 256, ""},                 {59145, 256, ""}, {1, 256, ""},
  };
  for (const StringCase& s : strings)
    EXPECT_EQ(load_string(nullptr, s.id, s.size), s.text) << s.id << " " << s.size;
  // With size 0 there is no room even for a terminator, so the byte must stay as it was.
  char unused = 'x';
  EXPECT_EQ(LoadString(nullptr, 59144, &unused, 0), 0);
  EXPECT_EQ(unused, 'x');
  EXPECT_EQ(LoadString(nullptr, 59144, nullptr, 10), 0);
}

TEST(ResourceLookup, MenusAndAcceleratorsOfTheTable) {
  HMENU menu = LoadMenu(nullptr, "mainmenu");
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(GetMenuItemCount(menu), 2);
  HMENU file = GetSubMenu(menu, 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(GetMenuItemCount(file), 3);
  char text[64];
  // The same popup is addressed in two ways: 102 is a command id, while the 1 used for the
  // separator below is a position counted from 0.
  GetMenuString(file, 102, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "E&xit");
  EXPECT_EQ(GetMenuState(file, 102, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
  EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
  // The second entry of the bar is a plain command, so it has an id of its own; a popup would give
  // -1 here.
  EXPECT_EQ(GetMenuItemID(menu, 1), 103u);
  DestroyMenu(menu);
  HACCEL accel = LoadAccelerators(nullptr, "APP_ACCEL");
  EXPECT_NE(accel, nullptr);
  // Loading again under the name in another case gives the same handle, so the table is shared
  // between callers and the test destroys nothing.
  EXPECT_EQ(LoadAccelerators(nullptr, "app_accel"), accel);
}

// Images at both kinds of screen: palette slots (8 bits) and true colour (24 bits).
class ResourceImages : public ::testing::TestWithParam<int> {
 protected:
  // The depth has to be set before a test makes a bitmap or DC, since compatible ones take their
  // format from the screen.
  void SetUp() override { plat_screen_configure(640, 480, GetParam()); }
  // The screen setting outlives the test, so it goes back to 8 bits for the tests that do not
  // choose a depth.
  void TearDown() override { plat_screen_configure(640, 480, 8); }
};
INSTANTIATE_TEST_SUITE_P(Depths, ResourceImages, ::testing::Values(8, 24));

TEST_P(ResourceImages, BitmapsFromTheTable) {
  HBITMAP b = LoadBitmap(GetModuleHandle(nullptr), "Select1");
  ASSERT_NE(b, nullptr);
  BITMAP info;
  // GetObject returns the number of bytes it filled in, so anything but the full struct size would
  // mean that info is not complete.
  ASSERT_EQ(GetObject(b, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 3);
  EXPECT_EQ(info.bmHeight, 2);
  EXPECT_EQ(pixel(b, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(pixel(b, 1, 0), RGB(0, 255, 0));
  EXPECT_EQ(pixel(b, 2, 0), RGB(0, 0, 255));
  EXPECT_EQ(pixel(b, 0, 1), RGB(255, 255, 255));
  EXPECT_EQ(pixel(b, 2, 1), RGB(255, 0, 0));
  DeleteObject(b);
  // Asking for 6 x 4 stretches the 3 x 2 picture to twice its size. Column 5 then comes from
  // source column 5 / 2 = 2, which is blue in the top row.
  HANDLE_VALUE wide =
      LoadImage(GetModuleHandle(nullptr), "SELECT1", IMAGE_BITMAP, 6, 4, LR_DEFAULTCOLOR);
  ASSERT_NE(wide, nullptr);
  ASSERT_TRUE(GetObject(wide, sizeof info, &info));
  EXPECT_EQ(info.bmWidth, 6);
  EXPECT_EQ(info.bmHeight, 4);
  EXPECT_EQ(pixel(static_cast<HBITMAP>(wide), 5, 0), RGB(0, 0, 255));
  DeleteObject(wide);
  EXPECT_EQ(LoadBitmap(GetModuleHandle(nullptr), "SELECT2"), nullptr);
}

TEST_P(ResourceImages, ModuleCursorsAreRecorded) {
  HINSTANCE program = GetModuleHandle(nullptr);
  HCURSOR drop = LoadCursor(program, "DROPCURSOR");
  ASSERT_NE(drop, nullptr);
  // The handle is the same for each spelling of the name and also through LoadImage, where the
  // size 0 x 0 asks for no particular size.
  EXPECT_EQ(LoadCursor(program, "dropcursor"), drop);
  EXPECT_EQ(LoadImage(program, "DropCursor", IMAGE_CURSOR, 0, 0, 0), drop);
  EXPECT_EQ(LoadCursor(program, "NotACursor"), nullptr);
  // The hot spot comes first, then the image.
  HRSRC r = FindResource(program, "DropCursor", RT_CURSOR);
  const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(program, r)));
  // The hot spot is two 16-bit words, low byte first, so bytes 0 and 2 hold the low halves of x =
  // 5 and y = 7. The bitmap header follows at byte 4 and starts with its own size, 40.
  EXPECT_EQ(bytes[0] | (bytes[2] << 8), 5 | (7 << 8));
  EXPECT_EQ(bytes[4], 40);
  // A system cursor's handle is simply its number, so no image is loaded for it.
  EXPECT_EQ(LoadCursor(nullptr, IDC_ARROW), reinterpret_cast<HCURSOR>(32512));
}

// The image of a module cursor is the cursor file's picture as ImageMagick reads it, with
// the file's hot spot.
TEST(ModuleCursors, TheImageIsTheFilesPicture) {
  const std::string file = std::string(ORVANTA_RESOURCE_TEST_DIR) + "/drop.cur";
  if (!std::filesystem::exists("/usr/bin/convert")) GTEST_SKIP() << "no /usr/bin/convert";
  FILE* pipe = popen(("/usr/bin/convert '" + file + "' -depth 8 rgba:-").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  // One byte more than a 32 x 32 picture of four bytes a pixel needs. A larger picture would fill
  // it and give 4097, which the exact count below rejects.
  std::vector<unsigned char> rgba(32 * 32 * 4 + 1);
  const size_t got = std::fread(rgba.data(), 1, rgba.size(), pipe);
  ASSERT_EQ(pclose(pipe), 0);
  ASSERT_EQ(got, 32u * 32 * 4);
  PLAT_CURSOR_IMAGE image;
  ASSERT_TRUE(plat_cursor_image(LoadCursor(GetModuleHandle(nullptr), "DropCursor"), &image));
  EXPECT_EQ(image.width, 32);
  EXPECT_EQ(image.height, 32);
  EXPECT_EQ(image.hot.x, 5);
  EXPECT_EQ(image.hot.y, 7);
  ASSERT_EQ(image.argb.size(), 32u * 32);
  int opaque = 0, differ = 0;
  // The converter writes red, green, blue, alpha as separate bytes, while the cursor keeps them in
  // one word with alpha on top, so the wanted colour is put together before comparing. Where alpha
  // is 0 the colour cannot be seen and is not compared.
  for (size_t i = 0; i < image.argb.size(); ++i) {
    const unsigned char* want = &rgba[4 * i];
    const uint32_t alpha = image.argb[i] >> 24;
    if (alpha != want[3]) ++differ;
    if (!want[3]) continue;
    ++opaque;
    if ((image.argb[i] & 0xFFFFFF) != ((uint32_t(want[0]) << 16) | (want[1] << 8) | want[2]))
      ++differ;
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(opaque, 500);  // a picture, not an empty cursor
}

TEST_P(ResourceImages, CaptionBitmapsHaveTheMetricSizes) {
  const int w = GetSystemMetrics(SM_CXSIZE), h = GetSystemMetrics(SM_CYSIZE);
  struct Case {
    const char* name;
    int width;
  };
  // The close bitmap holds two boxes side by side, hence twice the width; the reduce bitmap is a
  // single box.
  for (const Case& c : {Case{OBM_CLOSE, 2 * w}, Case{OBM_REDUCE, w}}) {
    HBITMAP b = LoadBitmap(nullptr, c.name);
    ASSERT_NE(b, nullptr);
    BITMAP info;
    ASSERT_TRUE(GetObject(b, sizeof info, &info));
    EXPECT_EQ(info.bmWidth, c.width);
    EXPECT_EQ(info.bmHeight, h);
    // A black outline, the button face inside.
    EXPECT_EQ(pixel(b, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(pixel(b, 3, 3), GetSysColor(COLOR_BTNFACE));
    DeleteObject(b);
  }
  // The probe lies a quarter of a box left of the box's centre. With a box 18 wide that is x = 9 -
  // 4 = 5 in the left box and 18 + 5 = 23 in the right one, where the shorter bar does not reach.
  HBITMAP close = LoadBitmap(nullptr, OBM_CLOSE);
  // The left box's bar is longer than the right box's.
  EXPECT_EQ(pixel(close, w / 2 - w / 4, h / 2), RGB(255, 255, 255));
  EXPECT_NE(pixel(close, w + w / 2 - w / 4, h / 2), RGB(255, 255, 255));
  DeleteObject(close);
  EXPECT_EQ(LoadBitmap(nullptr, MAKEINTRESOURCE(32767)), nullptr);
}

TEST_P(ResourceImages, IconsDrawThroughTheirMask) {
  for (const char* id : {IDI_APPLICATION, IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK}) {
    HICON icon = LoadIcon(nullptr, id);
    ASSERT_NE(icon, nullptr);
    // Loading a stock icon twice gives one shared handle, so the test does not destroy it.
    EXPECT_EQ(LoadIcon(nullptr, id), icon);
  }
  EXPECT_EQ(LoadIcon(nullptr, MAKEINTRESOURCE(32517)), nullptr);
  HICON own = LoadIcon(GetModuleHandle(nullptr), MAKEINTRESOURCE(128));
  ASSERT_NE(own, nullptr);
  for (HICON icon : {LoadIcon(nullptr, IDI_HAND), own}) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP target = CreateCompatibleBitmap(screen, 40, 40);
    HGDIOBJ old = SelectObject(dc, target);
    RECT all{0, 0, 40, 40};
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    // The target starts all green, a colour that then marks the pixels the icon left alone.
    FillRect(dc, &all, green);
    // Drawn at (4, 4) the icon covers 4 to 35 both ways. The probe at 5 is thus its pixel (1, 1),
    // the one at 20 its pixel (16, 16), and 39 is past its edge.
    ASSERT_TRUE(DrawIcon(dc, 4, 4, icon));
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(0, 255, 0));  // a corner shows through
    EXPECT_NE(GetPixel(dc, 20, 20), RGB(0, 255, 0));  // the centre is the icon's
    EXPECT_EQ(GetPixel(dc, 39, 39), RGB(0, 255, 0));  // outside its 32 x 32
    // The target has to leave the DC before it is deleted. The brush was only passed to FillRect
    // and never selected.
    SelectObject(dc, old);
    DeleteObject(green);
    DeleteObject(target);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
  }
  EXPECT_FALSE(DrawIcon(nullptr, 0, 0, own));
}

// A named function, because the class test needs its address twice: to register the class and to
// compare with what GCL_WNDPROC gives.
LRESULT CALLBACK_plain(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProc(hwnd, message, wparam, lparam);
}

TEST(ResourceClasses, ClassLongsKeepTheIcon) {
  WNDCLASS wc;
  wc.lpfnWndProc = CALLBACK_plain;
  wc.lpszClassName = "ResourceIconClass";
  wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
  wc.style = CS_PARENTDC;
  ASSERT_NE(RegisterClass(&wc), 0);
  HWND hwnd = CreateWindowEx(0, "ResourceIconClass", "x", WS_POPUP, 0, 0, 10, 10, nullptr,
                             nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(GetClassLong(hwnd, GCL_HICON), reinterpret_cast<LONG_PTR>(wc.hIcon));
  HICON other = LoadIcon(nullptr, IDI_QUESTION);
  // Setting a class long returns the value it replaces, so the first icon comes back here and the
  // new one is read on the next line.
  EXPECT_EQ(SetClassLong(hwnd, GCL_HICON, reinterpret_cast<LONG_PTR>(other)),
            reinterpret_cast<LONG_PTR>(wc.hIcon));
  EXPECT_EQ(GetClassLong(hwnd, GCL_HICON), reinterpret_cast<LONG_PTR>(other));
  EXPECT_EQ(GetClassLong(hwnd, GCL_STYLE), static_cast<LONG_PTR>(CS_PARENTDC));
  EXPECT_EQ(GetClassLong(hwnd, GCL_WNDPROC), reinterpret_cast<LONG_PTR>(CALLBACK_plain));
  EXPECT_EQ(GetClassLong(nullptr, GCL_HICON), 0);
  // The window goes first, as a class cannot be unregistered while a window of it exists.
  DestroyWindow(hwnd);
  UnregisterClass("ResourceIconClass", nullptr);
}

// Returns an empty block when the file has no record, which callers use as the test for that. The
// handle starts at 1 so that the expected 0 must have been written by the call.
std::vector<char> version_record(const char* path) {
  DWORD handle = 1;
  const DWORD size = GetFileVersionInfoSize(path, &handle);
  EXPECT_EQ(handle, 0u);
  std::vector<char> block(size);
  if (size) {
    EXPECT_TRUE(GetFileVersionInfo(path, handle, size, block.data()));
  }
  return block;
}

// The "(none)" result tells a path that was not found from a value that is an empty string. The
// length reported for text includes its terminator, hence the + 1.
std::string query_text(const std::vector<char>& block, const char* path) {
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValue(block.data(), path, &value, &length)) return "(none)";
  EXPECT_EQ(length, std::strlen(static_cast<char*>(value)) + 1);
  return static_cast<char*>(value);
}

TEST(ResourceVersions, RecordsOfLoadedModules) {
  const std::string program = module_path(nullptr);
  const std::vector<char> block = version_record(program.c_str());
  ASSERT_FALSE(block.empty());
  void* value = nullptr;
  UINT length = 0;
  // The translation as a program formats it: the two halves swapped, "%08lx".
  ASSERT_TRUE(VerQueryValue(block.data(), "\\VarFileInfo\\Translation", &value, &length));
  ASSERT_EQ(length, 4u);
  uint32_t translation;
  // The value holds the language word and then the code page word. Read as one number, 0x0409 and
  // 0x04e4 give 0x04e40409, and swapping the halves gives the 0x040904e4 that names the string
  // table.
  std::memcpy(&translation, value, 4);
  const uint32_t swapped = (translation << 16) | (translation >> 16);
  char path[128];
  std::snprintf(path, sizeof path, "\\StringFileInfo\\%08lx\\FileVersion",
                static_cast<unsigned long>(swapped));
  EXPECT_STREQ(path, "\\StringFileInfo\\040904e4\\FileVersion");
  EXPECT_EQ(query_text(block, path), "1, 0, 6, 0");
  // Keys match in any case, for the hex digits of the table name as well as for the string's name.
  // Both the table and the string must exist, as the two lookups after this show.
  EXPECT_EQ(query_text(block, "\\StringFileInfo\\040904E4\\filedescription"), "Resource tests");
  EXPECT_EQ(query_text(block, "\\StringFileInfo\\040904E4\\ProductName"), "(none)");
  EXPECT_EQ(query_text(block, "\\StringFileInfo\\04090000\\FileVersion"), "(none)");
  ASSERT_TRUE(VerQueryValue(block.data(), "\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  VS_FIXEDFILEINFO fixed;
  std::memcpy(&fixed, value, sizeof fixed);
  EXPECT_EQ(fixed.dwSignature, VS_FFI_SIGNATURE);
  // Each number packs two 16-bit parts, so 1.0 is 0x00010000 and 6.0 is 0x00060000, in step with
  // the text "1, 0, 6, 0" above.
  EXPECT_EQ(fixed.dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed.dwFileVersionLS, 0x00060000u);

  // The shared object's own record, and the program's under another name of its file.
  const std::vector<char> module = version_record(module_path(GetModuleHandle(kModuleFile)).c_str());
  EXPECT_EQ(query_text(module, "\\StringFileInfo\\040904e4\\FileVersion"), "2, 0, 0, 0");
  const std::filesystem::path link =
      std::filesystem::temp_directory_path() / ("resource_test_link_" + std::to_string(getpid()));
  // The link has a name that matches no loaded module, so the record can only be found by
  // following it to the program's file. The process id in the name keeps runs side by side from
  // colliding.
  std::filesystem::create_symlink(program, link);
  EXPECT_EQ(version_record(link.c_str()).size(), block.size());
  std::filesystem::remove(link);

  // Other files have none.
  EXPECT_TRUE(version_record(ORVANTA_RESOURCE_TEST_DIR "/select1.bmp").empty());
  EXPECT_TRUE(version_record("/no/such/file").empty());
  // One byte less than the record needs is refused as a whole and not filled in part.
  std::vector<char> short_buffer(block.size() - 1);
  EXPECT_FALSE(GetFileVersionInfo(program.c_str(), 0, static_cast<DWORD>(short_buffer.size()),
                                  short_buffer.data()));
}

// Damaged resources fail: each is given in a buffer of exactly its size, so a read past
// the end shows under the address sanitizer.
TEST(ResourceDamage, TruncatedRecordsAndImagesFailCleanly) {
  const std::vector<char> block = version_record(module_path(nullptr).c_str());
  // Every cut of the record fails, whatever the path: the record's length runs past it.
  for (size_t n = 0; n < block.size(); ++n) {
    std::vector<char> cut(block.begin(), block.begin() + static_cast<long>(n));
    void* value;
    UINT length;
    EXPECT_FALSE(plat_ver_query_value(cut.data(), n, "\\StringFileInfo\\040904E4\\FileVersion",
                                      &value, &length))
        << n;
    EXPECT_FALSE(plat_ver_query_value(cut.data(), n, "\\VarFileInfo\\Translation", &value,
                                      &length))
        << n;
  }
  // A node whose length runs past its parent's end fails the walk through it.
  std::vector<char> long_node = block;
  const char key[] = {'S', 0, 't', 0, 'r', 0, 'i', 0, 'n', 0, 'g', 0, 'F', 0};
  const auto found = std::search(long_node.begin(), long_node.end(), key, key + sizeof key);
  ASSERT_NE(found, long_node.end());
  // A node starts with three 16-bit words, its length, value length and type, and the key follows.
  // The search finds the key in UTF-16, so 6 bytes back is the node's length, which is then set to
  // 65535.
  const size_t node_at = static_cast<size_t>(found - long_node.begin()) - 6;
  long_node[node_at] = static_cast<char>(0xFF);
  long_node[node_at + 1] = static_cast<char>(0xFF);
  void* value;
  UINT length;
  EXPECT_FALSE(plat_ver_query_value(long_node.data(), long_node.size(),
                                    "\\StringFileInfo\\040904E4\\FileVersion", &value, &length));

  HRSRC r = FindResource(nullptr, "select1", RT_BITMAP);
  const auto* dib = static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, r)));
  const std::vector<unsigned char> good(dib, dib + SizeofResource(nullptr, r));
  for (size_t n = 0; n < good.size(); ++n) {
    // A fresh vector for each length puts the end of the allocation right at the cut.
    std::vector<unsigned char> cut(good.begin(), good.begin() + static_cast<long>(n));
    EXPECT_EQ(plat_bitmap_from_dib(cut.data(), n), nullptr) << n;
  }
  struct Patch {
    size_t at;
    uint32_t value;
    const char* what;
  };
  // Offsets are those of the bitmap header's fields. The height 0x80000000 is the lowest 32-bit
  // integer, which has no positive counterpart to serve as a row count, and 300 colours are more
  // than 8 bits can index.
  const Patch patches[] = {
      {0, 12, "header size"}, {4, 0, "width"}, {4, 100000, "width"}, {8, 0, "height"},
      {8, 0x80000000u, "height"}, {12, 2, "planes"}, {14, 32, "bit count"},
      {16, 1, "compression"}, {32, 300, "colours used"}, {32, 5000000, "colours used"},
  };
  for (const Patch& p : patches) {
    std::vector<unsigned char> bad = good;
    // Planes and bit count are 16-bit fields next to each other. Writing four bytes at 12 would
    // also clear the bit count, and the failure would no longer be due to the planes alone.
    const int bytes = (p.at == 12 || p.at == 14) ? 2 : 4;
    for (int i = 0; i < bytes; ++i) bad[p.at + i] = static_cast<unsigned char>(p.value >> (8 * i));
    EXPECT_EQ(plat_bitmap_from_dib(bad.data(), bad.size()), nullptr) << p.what;
  }
  // The undamaged copy loads, so the refusals above come from the damage and not from the way the
  // bytes are passed.
  HBITMAP whole = plat_bitmap_from_dib(good.data(), good.size());
  EXPECT_NE(whole, nullptr);
  DeleteObject(whole);

  r = FindResource(nullptr, MAKEINTRESOURCE(128), RT_ICON);
  const auto* icon = static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, r)));
  const std::vector<unsigned char> image(icon, icon + SizeofResource(nullptr, r));
  // Every seventh length is tried, starting at 0, which samples the header, palette, image and
  // mask without making an icon attempt for each byte.
  for (size_t n = 0; n < image.size(); n += 7) {
    std::vector<unsigned char> cut(image.begin(), image.begin() + static_cast<long>(n));
    EXPECT_EQ(plat_icon_from_image(cut.data(), n), nullptr) << n;
  }
  // The height in an icon's header counts the image rows and the mask rows together, so it is 64
  // for an icon 32 high.
  std::vector<unsigned char> odd = image;
  odd[8] = 63;  // an odd height: no mask rows to match
  EXPECT_EQ(plat_icon_from_image(odd.data(), odd.size()), nullptr);
  HICON made = plat_icon_from_image(image.data(), image.size());
  EXPECT_NE(made, nullptr);
  EXPECT_TRUE(DestroyIcon(made));

  // A string block whose length runs past its end.
  const unsigned char block_bytes[] = {0, 0, 3, 0, 'a', 0, 'b', 0};
  char text[8];
  // String 1 claims three characters, 6 bytes, but only 4 bytes follow its length. That gives -1,
  // while the empty string 0 is valid and gives 0. A block holds strings 0 to 15, so 16 is outside
  // it.
  EXPECT_EQ(plat_string_from_block(block_bytes, sizeof block_bytes, 1, text, sizeof text), -1);
  EXPECT_EQ(plat_string_from_block(block_bytes, sizeof block_bytes, 0, text, sizeof text), 0);
  EXPECT_EQ(plat_string_from_block(block_bytes, sizeof block_bytes, 16, text, sizeof text), -1);
}

}  // namespace
