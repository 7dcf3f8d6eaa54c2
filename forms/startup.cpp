// Start-up and end of a forms program: WinMain's sequence around the program's app_main,
// the program name and fonts directory, Enter_tools with the screen window, the shared
// palette and window 0, the screen description, Load_vlt and Read_vlt, and the error exit.

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "forms/layer_internal.h"
#include "forms/symbol_file.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "platform/win/dialog.h"
#include "platform/win/present/present.h"
#include "platform/win/resource.h"
#include "qzprintf/qzprintf.h"
#include "util/env_vars.h"

namespace layer {

namespace {

// One Layer object, reached through state(), carries the run from start to end. WinMain makes a
// fresh one, fills in names, icons and window classes, and calls app_main; an error exit is an
// Exit exception that unwinds to WinMain, so Leave_tools runs on that path too. Enter_tools
// creates the screen window first, then the palette and window 0, because the palette is realised
// through window 0's device context. Load_vlt and Read_vlt afterwards work on that one shared
// palette.
constexpr const char* kDefaultProgramName = "Tessaron";
constexpr const char* kScreenClassFormat = "tesrsmgr%d";
constexpr const char* kWindowClassFormat = "tesrwin%d";
constexpr const char* kAppIconName = "app_icon_name";
constexpr const char* kWinIconName = "win_icon_name";
constexpr const char* kFontsSubdir = "fonts";
constexpr int kMaxDepth = 24;
constexpr int kMaxIndex = 255;
constexpr int kSmallPaletteEntries = 32;  // palettes of screens below 16 colours
constexpr int kVgaFirstSlot = 16;
constexpr UINT kPresentPumpMs = 15;
constexpr int kFailedStatus = 1;

// The standard colour table: slot, then red, green and blue in 16 bits.
constexpr Vlt_entry kStdColours[16] = {
    {0, 0x0000, 0x0000, 0x0000},  {1, 0xEEEE, 0xEEEE, 0xDDDD},  {2, 0x8888, 0x8888, 0x8888},
    {3, 0x0000, 0x0000, 0x0000},  {4, 0xFFFF, 0xFFFF, 0x0000},  {5, 0xBBBB, 0xBBBB, 0xBBBB},
    {6, 0x5555, 0x5555, 0x5555},  {7, 0xFFFF, 0xFFFF, 0xFFFF},  {8, 0xFFFF, 0x0000, 0x0000},
    {9, 0x0000, 0xFFFF, 0x0000},  {10, 0x0000, 0x0000, 0xFFFF}, {11, 0xFFFF, 0xFFFF, 0xBBBB},
    {12, 0xDDDD, 0x0000, 0x0000}, {13, 0x0000, 0xBBBB, 0x0000}, {14, 0x0000, 0x0000, 0xCCCC},
    {15, 0x0000, 0x0000, 0x0000}};
// The variant of screens of exactly 4 bits.
constexpr Vlt_entry kStdColours4[16] = {
    {0, 0x0000, 0x0000, 0x0000},  {1, 0xFFFF, 0xFFFF, 0xFFFF},  {2, 0x8080, 0x8080, 0x8080},
    {3, 0x0000, 0x0000, 0x0000},  {4, 0xFFFF, 0xFFFF, 0x0000},  {5, 0xC0C0, 0xC0C0, 0xC0C0},
    {6, 0x8080, 0x8080, 0x8080},  {7, 0xFFFF, 0xFFFF, 0xFFFF},  {8, 0xFFFF, 0x0000, 0x0000},
    {9, 0x0000, 0xFFFF, 0x0000},  {10, 0x0000, 0x0000, 0xFFFF}, {11, 0xFFFF, 0xFFFF, 0x0000},
    {12, 0xFFFF, 0x0000, 0x0000}, {13, 0x0000, 0x8080, 0x0000}, {14, 0x0000, 0x0000, 0xFFFF},
    {15, 0x0000, 0x0000, 0x0000}};
// The standard VGA palette, in its usual order.
constexpr COLORREF kVgaColours[16] = {
    RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};

// Built at first use, so state() works even before WinMain. Replacing the object destroys the old
// one, and references obtained from state() before that must not be used again.
std::unique_ptr<Layer>& holder() {
  static std::unique_ptr<Layer> layer = std::make_unique<Layer>();
  return layer;
}

// Names the allocation that is to fail; null lets them all through. It lives outside Layer, so
// reset_state does not clear it.
const char*& failing_allocation() {
  static const char* what = nullptr;
  return what;
}

// The instance makes the class name differ between instances. The longest result, eight letters
// and an 11-character number, needs 20 of the 32 bytes with its terminator.
std::string formatted(const char* format, HINSTANCE instance) {
  char text[32];
  std::snprintf(text, sizeof text, format,
                static_cast<int>(reinterpret_cast<intptr_t>(instance)));
  return text;
}

bool ends_with_separator(const std::string& s) {
  return !s.empty() && (s.back() == '/' || s.back() == '\\');
}

// The program's file as the system gives it, whole.
std::string module_path() {
  std::vector<char> buffer(4096);
  for (;;) {
    const DWORD n = GetModuleFileName(nullptr, buffer.data(), DWORD(buffer.size()));
    // A path that was cut short fills the buffer, so a full buffer means trying again with twice
    // the size. A failed call returns 0 and gives an empty path, for which Set_program_name keeps
    // the default name.
    if (n + 1 < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

PALETTEENTRY entry_of(COLORREF c) { return {GetRValue(c), GetGValue(c), GetBValue(c), 0}; }

// The colour of the device's own (fixed) colours nearest to `c`, by squared distance.
COLORREF device_nearest(COLORREF c) {
  constexpr UINT kFixedColours = 16;
  HDC dc = GetDC(nullptr);
  PALETTEENTRY fixed[kFixedColours];
  const UINT n = GetSystemPaletteEntries(dc, 0, kFixedColours, fixed);
  ReleaseDC(nullptr, dc);
  // Stays the answer when the device reports no palette entries, so the colour asked for is then
  // used unchanged.
  COLORREF best = c;
  long best_distance = -1;
  for (UINT i = 0; i < n; ++i) {
    const long dr = long(fixed[i].peRed) - GetRValue(c), dg = long(fixed[i].peGreen) - GetGValue(c),
               db = long(fixed[i].peBlue) - GetBValue(c);
    const long d = dr * dr + dg * dg + db * db;
    // The negative start value accepts the first entry; after that a strict comparison lets the
    // earlier of two equally near colours win.
    if (best_distance < 0 || d < best_distance) {
      best_distance = d;
      best = RGB(fixed[i].peRed, fixed[i].peGreen, fixed[i].peBlue);
    }
  }
  return best;
}

// Selects and realises the palette in every window of the table (and window 0's saved
// records, which keep their own device contexts).
void realise_everywhere() {
  Layer& L = state();
  if (!L.palette) return;
  for (Win_record* r : L.table) {
    if (!r || !r->dc) continue;
    SelectPalette(r->dc, L.palette, 0);
    RealizePalette(r->dc);
  }
}

// The dialogs lose their pump before the presenter closes, so a modal loop cannot call into a
// closed one. Clearing the flag first makes a second call do nothing.
void close_presenter() {
  Layer& L = state();
  if (!L.presenting) return;
  L.presenting = false;
  plat_dialog_set_presenter(nullptr);
  if (L.screen && IsWindow(L.screen)) KillTimer(L.screen, kPresentTimerId);
  plat_present_close();
}

int Init_screen_palette();

}  // namespace

Layer& state() { return *holder(); }

// The counter is static and outlives the Layer it numbers: the first run is 1, the next 2.
void reset_state() {
  static int runs = 0;
  holder() = std::make_unique<Layer>();
  holder()->run = ++runs;
}

// Does not return. The exception runs destructors on its way to WinMain's handler, so it must be
// raised inside app_main's call tree.
void exit_with(int status) { throw Exit{status}; }

bool allocation_allowed(const char* what) {
  const char* failing = failing_allocation();
  return !failing || std::strcmp(failing, what) != 0;
}

void Set_program_name(const std::string& path) {
  Layer& L = state();
  L.program_name = kDefaultProgramName;
  L.program_dir.clear();
  if (path.empty()) return;
  const size_t sep = path.find_last_of("/\\");
  const size_t start = sep == std::string::npos ? 0 : sep + 1;
  std::string base = path.substr(start);
  base = base.substr(0, base.find('.'));
  for (size_t i = 1; i < base.size(); ++i)
    if (base[i] >= 'A' && base[i] <= 'Z') base[i] = char(base[i] - 'A' + 'a');
  L.program_name = base;
  L.program_dir = path.substr(0, start);
  for (char& c : L.program_dir)
    if (c == '\\') c = '/';
}

// Tries the ORVANTA root, then the parent of the program's directory, then that directory itself,
// and takes the first that holds a fonts subdirectory. Set_program_name must have run, since it
// supplies program_dir.
void Find_fonts_dir() {
  Layer& L = state();
  std::vector<std::string> candidates;
  if (const char* root = plat_getenv("ORVANTA"); root && *root) candidates.push_back(root);
  // The suite root the program was installed under: the parent of its directory.
  if (!L.program_dir.empty()) {
    std::string dir = L.program_dir;
    while (dir.size() > 1 && ends_with_separator(dir)) dir.pop_back();
    // The trailing separators are gone by now, so this finds the parent: /opt/suite/bin/ gives
    // /opt/suite. A separator at position 0 means the parent is the root, which must not become an
    // empty string.
    const size_t sep = dir.find_last_of("/\\");
    if (sep != std::string::npos) candidates.push_back(sep == 0 ? "/" : dir.substr(0, sep));
    candidates.push_back(L.program_dir);
  }
  std::string found;
  for (const std::string& c : candidates) {
    std::string path = c;
    if (!ends_with_separator(path)) path += '/';
    path += kFontsSubdir;
    const std::string existing = plat_existing_path(path);
    if (plat_path_exists(existing)) {
      found = existing;
      break;
    }
  }
  if (!ends_with_separator(found)) found += '/';
  L.fonts_dir = found;
  Set_fonts_dir(found);  // where the symbol font files are looked for
}

namespace {

// The platform window of window 0 and its record: what Init_screen_palette makes.
void create_window0() {
  Layer& L = state();
  int slot = -1;
  Create_win_ex(0, 0, nullptr, 0, 0, L.max_x, L.max_y, &slot);
  Win_record* r = L.table[0];
  // Window 0 has no platform window of its own: its record borrows the screen window.
  r->hwnd = L.screen;
  // The screen class has CS_OWNDC, so this context is private to the window and keeps the palette
  // selected into it; it can stay in the record without being released.
  r->dc = GetDC(L.screen);
  r->displayed = 1;
}

// Returns 0, or 1 when the palette could not be created; window 0 exists in both cases. Running
// out of memory does not return at all but leaves through exit_with.
int Init_screen_palette() {
  Layer& L = state();
  try {
    // A forced failure throws the same exception as a real one and so takes the same path out.
    if (!allocation_allowed("bitmap header")) throw std::bad_alloc();
    Alloc_block_header();
  } catch (const std::bad_alloc&) {
    qz_printf(1, "Could not allocate memory for bitmap.");
    exit_with(kFailedStatus);
  }
  L.table.fill(nullptr);
  HDC dc = GetDC(L.screen);
  // One plane of 32 bits gives 32, which is then held to 24.
  const int product = GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL);
  L.depth = product > kMaxDepth ? kMaxDepth : product;
  // A depth of 4 gives 15; 8 and above give 255, so true-colour screens also work with a table of
  // 256 slots.
  L.highest_index = L.depth >= 8 ? kMaxIndex : (1 << L.depth) - 1;
  L.four_bit = L.depth == 4;
  // A 4-bit screen has a highest index of 15 yet gets 32 entries, because slots 16-31 hold the
  // device colours set below.
  const int entries = L.highest_index < 16 ? kSmallPaletteEntries : L.highest_index + 1;
  std::vector<uint8_t> logical;
  try {
    if (!allocation_allowed("palette")) throw std::bad_alloc();
    // LOGPALETTE already contains one entry, so this is one more than needed. The zero fill makes
    // slots that are not loaded later start out black.
    logical.assign(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * size_t(entries), 0);
  } catch (const std::bad_alloc&) {
    qz_printf(1, "Could not allocate logical pallette.");
    exit_with(kFailedStatus);
  }
  auto* description = reinterpret_cast<LOGPALETTE*>(logical.data());
  description->palVersion = 0x300;
  description->palNumEntries = WORD(entries);
  L.palette = CreatePalette(description);

  // Must come after the table is cleared and before the first Load_vlt, which realises the palette
  // through the records in the table.
  create_window0();
  if (L.palette) {
    Win_record* r0 = L.table[0];
    SelectPalette(r0->dc, L.palette, 0);
    if (L.four_bit) {
      for (int i = 0; i < 16; ++i) {
        const PALETTEENTRY e = entry_of(device_nearest(kVgaColours[i]));
        // Written directly, since Load_vlt refuses slots above the highest index, which is 15
        // here.
        SetPaletteEntries(L.palette, UINT(kVgaFirstSlot + i), 1, &e);
      }
    }
    Load_vlt(0, L.four_bit ? kStdColours4 : kStdColours, 16);
    // Loaded after the standard colours so that it wins where they overlap: on a 4-bit screen it
    // replaces the black of slot 15, on deeper ones it sets slot 255.
    const Vlt_entry white = {uint16_t(L.highest_index), 0xFFFF, 0xFFFF, 0xFFFF};
    Load_vlt(0, &white, 1);
    SelectPalette(r0->dc, L.palette, 0);
    RealizePalette(r0->dc);
  }
  prepare_dc(L.table[0]);
  return L.palette ? 0 : 1;
}

}  // namespace

// Does nothing unless Enter_tools got as far as creating the screen window, and nothing on a
// second call. The order matters: the presenter's timer belongs to the screen window, the palette
// is selected in the windows' contexts, and a class cannot be unregistered while a window of it
// exists.
void Leave_tools() {
  Layer& L = state();
  if (!L.layer_open) return;
  close_presenter();
  if (!L.screen_destroyed && L.screen && IsWindow(L.screen)) DestroyWindow(L.screen);
  // Pop-up windows that outlived the screen window (none normally).
  for (Win_record& r : L.records)
    if (r.hwnd && IsWindow(r.hwnd)) DestroyWindow(r.hwnd);
  if (L.palette) DeleteObject(L.palette);
  L.palette = nullptr;
  if (L.strip.brush) DeleteObject(L.strip.brush);
  L.strip.brush = nullptr;
  // The quit the screen window's end posted is the layer's own business: it is done.
  MSG quit;
  // A quit message left in the queue would end the message loop of a later run in the same process
  // at once.
  while (PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  UnregisterClass(L.window_class.c_str(), L.instance);
  UnregisterClass(L.screen_class.c_str(), L.instance);
  L.layer_open = false;
}

}  // namespace layer

using namespace layer;

// The pointer is kept, not the text, so the string must outlive its use. The names tested here are
// "bitmap header" and "palette"; null turns the failure off.
void Layer_fail_allocation(const char* what) { failing_allocation() = what; }

int WinMain(int argc, char** argv, char** envp) {
  reset_state();
  // Taken after reset_state, which destroys the previous Layer.
  Layer& L = state();
  L.instance = GetModuleHandle(nullptr);
  set_env_vars();
  L.module_path = module_path();
  Set_program_name(L.module_path);
  Find_fonts_dir();
  L.screen_class = formatted(kScreenClassFormat, L.instance);
  L.window_class = formatted(kWindowClassFormat, L.instance);
  L.app_icon = LoadIcon(L.instance, kAppIconName);
  if (!L.app_icon) L.app_icon = LoadIcon(nullptr, IDI_APPLICATION);
  L.win_icon = LoadIcon(L.instance, kWinIconName);
  // Comes after the application icon has been settled, so this fallback gets the system icon when
  // the program has neither of its own.
  if (!L.win_icon) L.win_icon = L.app_icon;
  L.normal_cursor = LoadCursor(nullptr, IDC_ARROW);
  L.busy_cursor = LoadCursor(nullptr, IDC_WAIT);
  L.accelerators = nullptr;

  WNDCLASS screen;
  screen.style = CS_OWNDC | CS_BYTEALIGNCLIENT;
  screen.lpfnWndProc = Screen_window_proc;
  screen.hInstance = L.instance;
  screen.hIcon = L.app_icon;
  screen.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  screen.lpszMenuName = app_menu_resource();
  screen.lpszClassName = L.screen_class.c_str();
  RegisterClass(&screen);
  WNDCLASS window;
  window.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
  window.lpfnWndProc = Layer_window_proc;
  window.hInstance = L.instance;
  window.hIcon = L.win_icon;
  window.lpszClassName = L.window_class.c_str();
  RegisterClass(&window);

  int status = 0;
  try {
    // The program gets its real arguments, whole; argv[0] is the program's path.
    std::vector<std::string> words;
    words.push_back(L.module_path);
    for (int i = 1; i < argc; ++i) words.push_back(argv[i] ? argv[i] : "");
    std::vector<char*> args;
    // The pointers are collected once all words are in place: a growing vector moves its strings,
    // and pointers taken earlier could dangle.
    for (std::string& w : words) args.push_back(w.data());
    args.push_back(nullptr);
    app_main(int(words.size()), args.data(), envp ? envp : plat_environment());
  } catch (const Exit& exit) {
    status = exit.status;
  }
  Leave_tools();
  return status;
}

// Returns 0 at once when already started, and -1 when the screen window or the palette cannot be
// made.
int Enter_tools() {
  Layer& L = state();
  if (L.started) return 0;
  uint32_t style = app_window_style() | WS_CLIPCHILDREN;
  style |= app_window_framed() ? WS_OVERLAPPEDWINDOW : WS_POPUP;
  L.screen = CreateWindowEx(0, L.screen_class.c_str(), L.program_name.c_str(), style,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                            nullptr, L.instance, nullptr);
  if (!L.screen) return -1;
  // Set as soon as the window exists, so that Leave_tools also clears up after a failure in the
  // steps below.
  L.layer_open = true;
  L.max_x = GetSystemMetrics(SM_CXSCREEN) - 1;
  // The last row below the caption. With a height of 768, a border of 1 and a caption of 19 this
  // is 749; a menu of 19 then takes it to 729.
  L.max_y = GetSystemMetrics(SM_CYSCREEN) + GetSystemMetrics(SM_CYBORDER) -
            GetSystemMetrics(SM_CYCAPTION) - 1;
  if (GetMenu(L.screen))
    L.max_y -= GetSystemMetrics(SM_CYBORDER) + GetSystemMetrics(SM_CYMENU);
  Reset_screen_scroll(L.screen);
  ShowWindow(L.screen, app_show_command(L.show_command));
  UpdateWindow(L.screen);
  if (Init_screen_palette() != 0) return -1;
  // On a display the screen is presented; the layer's waits keep the presenter pumped.
  if (plat_present_open()) {
    L.presenting = true;
    // Message boxes and other modal loops show on the display too.
    plat_dialog_set_presenter(plat_present_pump);
    SetTimer(L.screen, kPresentTimerId, kPresentPumpMs, nullptr);
  }
  // Set last, so a start that failed part way does not count as done.
  L.started = true;
  return 0;
}

// Closes nothing: WinMain calls Leave_tools once app_main has ended.
int Exit_tools() { return 0; }

void Jump_to_exit() { exit_with(0); }
void Jump_to_exit_with(int status) { exit_with(status); }

const char* Inq_program_name() { return state().program_name.c_str(); }
const char* Inq_program_dir() { return state().program_dir.c_str(); }
const char* Inq_fonts_dir() { return state().fonts_dir.c_str(); }
HWND Inq_screen_window() { return state().screen; }
HACCEL Inq_accelerators() { return state().accelerators; }
void Set_accelerators(HACCEL table) { state().accelerators = table; }

void Inq_screen_extent(int* max_x, int* max_y) {
  if (max_x) *max_x = state().max_x;
  if (max_y) *max_y = state().max_y;
}

// Describes screen 0; the other records are zeroed and marked with -1. At 24 bits it still reports
// 8 planes, a highest index of 255 and 256 slots, and the true-colour flag tells such a screen
// from a real 8-bit one.
int Inq_screen_info(Screen_info screens[kScreenCount]) {
  const Layer& L = state();
  for (int s = 0; s < kScreenCount; ++s) {
    std::memset(screens[s].words, 0, sizeof screens[s].words);
    screens[s].words[kInfoScreen] = -1;
  }
  int32_t* w = screens[0].words;
  const int planes = L.depth > 8 ? 8 : L.depth;
  w[kInfoScreen] = 0;
  w[kInfoPlanes] = planes;
  w[kInfoHighestIndex] = L.highest_index;
  w[kInfoUnset] = 0;
  w[kInfoEight] = 8;
  w[kInfoStdCount] = kStdColorCount;
  w[kInfoStdFirst] = 1;
  w[kInfoWidth] = GetSystemMetrics(SM_CXSCREEN);
  w[kInfoHeight] = GetSystemMetrics(SM_CYSCREEN);
  w[kInfoFlags] = L.depth >= 15 ? (kScreenTrueColour | kScreenHasTable) : kScreenHasTable;
  w[kInfoSlots] = L.highest_index + 1;
  w[kInfoPlanesAgain] = planes;
  return 0;
}

int Inq_active_screen(int* screen) {
  if (screen) *screen = 0;
  return 0;
}

int Inq_std_colors(const Vlt_entry** entries, int* count) {
  // Skips slot 0, so the list starts with slot 1. The caller gets a pointer into the constant
  // table and must not free it.
  if (entries) *entries = (state().four_bit ? kStdColours4 : kStdColours) + 1;
  if (count) *count = kStdColorCount;
  return 0;
}

int Inq_depth() { return state().depth; }
int Inq_highest_index() { return state().highest_index; }
HPALETTE Inq_palette() { return state().palette; }

// The first argument is ignored. An entry above the highest index is skipped while the others are
// still loaded and realised, so -1 can mean a partly loaded table; it is also the result when
// there is no palette.
int Load_vlt(int, const Vlt_entry* entries, int count) {
  Layer& L = state();
  if (!L.palette) return -1;
  bool failed = false;
  for (int i = 0; i < count; ++i) {
    const Vlt_entry& v = entries[i];
    if (v.slot > L.highest_index) {
      failed = true;
      continue;
    }
    // Keeps the high byte of each 16-bit component: 0xEEEE becomes 0xEE.
    const COLORREF asked = RGB(BYTE(v.red >> 8), BYTE(v.green >> 8), BYTE(v.blue >> 8));
    // Small screens show only the device's own colours: take the nearest of them.
    const COLORREF shown = L.highest_index > 15 ? asked : device_nearest(asked);
    const PALETTEENTRY e = entry_of(shown);
    SetPaletteEntries(L.palette, v.slot, 1, &e);
  }
  realise_everywhere();
  return failed ? -1 : 0;
}

// Stops with -1 at the first slot out of range or unreadable; entries before it have already been
// filled in.
int Read_vlt(int, Vlt_entry* entries, int count, int first_slot) {
  const Layer& L = state();
  if (!L.palette) return -1;
  for (int i = 0; i < count; ++i) {
    const int slot = first_slot + i;
    if (slot < 0 || slot > L.highest_index) return -1;
    PALETTEENTRY e;
    if (GetPaletteEntries(L.palette, UINT(slot), 1, &e) != 1) return -1;
    // Multiplying by 257 repeats the byte in both halves, so 0xEE reads back as 0xEEEE and 255 as
    // the full 0xFFFF.
    entries[i] = {uint16_t(slot), uint16_t(e.peRed * 257), uint16_t(e.peGreen * 257),
                  uint16_t(e.peBlue * 257)};
  }
  return 0;
}
