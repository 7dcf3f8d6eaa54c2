// The "ray range" command: the region picked with a rubber rectangle in the primary view,
// the views written for ray with the user's view file held aside, ray started from an
// argument vector into a temporary image made with mkstemps, the waiting with the windows
// repainted, and the region drawn from the image read through a line buffer.

#include "scout/ray_range.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "forms/layer.h"
#include "forms/rgb.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "qzprintf/qzprintf.h"
#include "rqx/rqx.h"
#include "scout/commands.h"
#include "scout/levels.h"
#include "scout/messages.h"
#include "scout/panel/panel.h"
#include "scout/readout.h"
#include "scout/temp_draw.h"
#include "scout/view_record.h"
#include "scout/viewer_popup.h"
#include "scout/viewer_state.h"

namespace {

constexpr int kRrLeft = 3;
constexpr const char* kRrBlank = " ";
constexpr int kRrWarning = 2;
constexpr int32_t kRrBottomUp = 2;  // orientation bit: lines run bottom to top
// The longest wait for ray before the windows get another turn to repaint.
constexpr uint32_t kRrWaitStepMs = 1000;
constexpr int kRrClick = 2;
constexpr int kRrButtonReset = 2;
constexpr int kRrShortPath = 40;
constexpr float kRrSliderRay = 0.1f;
// Also returned when the exit code cannot be read, so callers cannot tell it from ray itself
// ending with 1.
constexpr int kRrNotStarted = 1;

// The rectangle shown: its corners and the window strips under its four edges.
struct RrOverlay {
  bool shown = false;
  int win = 0;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // In the order top, right, bottom, left; each strip is put back at the upper left end of its
  // edge.
  HBITMAP strips[4] = {};
};

struct RrState {
  ray_flash_settings flash;
  RrOverlay overlay;
  std::string held;  // where the user's view file waits while ray runs; "" when none
};
// One state for the whole program, made on first use: the flash settings last from one command to
// the next, and each call of draw_region_rect finds the rectangle left by the one before.
RrState& rr() {
  static RrState s;
  return s;
}

// The steady clock does not jump when the system time is set; the values serve for comparison with
// each other, not as a time of day.
long long rr_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void rr_clear(int field) { Set_msg_field(field, kRrLeft, kRrBlank); }

std::string rr_native(const std::string& path) { return plat_existing_path(path); }
bool rr_exists(const std::string& path) { return plat_path_exists(rr_native(path)); }

// Clearing each handle lets this run on a partly filled set, as after a failed save, and again
// later without freeing a strip twice.
void rr_free_strips(RrOverlay& o) {
  for (HBITMAP& b : o.strips) {
    if (b) Free_win_area(b);
    b = nullptr;
  }
}

void rr_show_corners(int ax, int ay, int bx, int by) {
  char text[96];
  std::snprintf(text, sizeof text, "(%d,%d) <=> (%d,%d)", ax, ay, bx, by);
  Set_msg_field(3, kRrLeft, text);
}

}  // namespace

ray_flash_settings& ray_flash() { return rr().flash; }

// A dot counts as the start of an extension when it is in the file name, not in a directory:
// "jobs/site.dat" gives "jobs/site.kxa", but "jobs.old/site" gives "jobs.old/site.kxa".
std::string ray_view_file_path(const std::string& design) {
  const size_t cut = design.find_last_of("/\\");
  const size_t base = cut == std::string::npos ? 0 : cut + 1;
  const size_t dot = design.rfind('.');
  if (dot == std::string::npos || dot < base) return design + ".kxa";
  return design.substr(0, dot) + ".kxa";
}

// Each option and its number form one argument, while the design and output paths stay whole as
// the last two, so blanks in them need no quoting. The region's corners go with the full width and
// height of the view, not the region's own size. A power of 128 adds "-f128" when the flash is on.
std::vector<std::string> ray_arguments(const std::string& program, int x0, int y0, int x1, int y1,
                                       int width, int height, const ray_flash_settings& flash,
                                       const std::string& design, const std::string& output) {
  std::vector<std::string> args = {program, "-B"};
  args.push_back("-x" + std::to_string(x0));
  args.push_back("-y" + std::to_string(y0));
  args.push_back("-X" + std::to_string(x1));
  args.push_back("-Y" + std::to_string(y1));
  args.push_back("-h" + std::to_string(height));
  args.push_back("-w" + std::to_string(width));
  if (flash.flash_on) args.push_back("-f" + std::to_string(int(flash.flash_power)));
  args.push_back(design);
  args.push_back(output);
  return args;
}

// With restore 0 the user's view file is moved aside and its new name kept in `held`; any other
// value moves it back. Having no view file is a success both ways, with `held` empty. Each call
// that sets a file aside needs a later restoring call, or the user's file stays under the other
// name.
bool swap_view_file_backup(int restore) {
  RrState& S = rr();
  const std::string kxa = ray_view_file_path(viewer().design_path);
  if (restore == 0) {
    S.held.clear();
    if (!rr_exists(kxa)) return true;
    // Beside the view file, under a name nothing else has, so that the user's own backup
    // (".kxb") stays as it was.
    std::string held = kxa + ".held";
    // Tries ".held", then ".held1", ".held2" and so on until a name is free.
    for (int n = 1; rr_exists(held); ++n) held = kxa + ".held" + std::to_string(n);
    // The name is recorded after the rename has worked, so a failure leaves nothing to restore.
    if (!plat_rename(rr_native(kxa), plat_creation_path(held))) return false;
    S.held = held;
    return true;
  }
  if (S.held.empty()) return true;
  // A view file present now was written while the user's was held; it has to go to make room for
  // the rename.
  if (rr_exists(kxa)) plat_remove_file(rr_native(kxa));
  const bool back = plat_rename(rr_native(S.held), plat_creation_path(kxa));
  // On failure the name is kept, so the held file can still be found by another restoring call.
  if (back) S.held.clear();
  return back;
}

// The views are stored in the design and the level masks applied before the file is written, so
// that it carries the current state. The user's file is moved away before the write; if that
// fails, nothing is written.
bool write_views_for_ray() {
  viewer_state& s = viewer();
  if (!s.design) return false;
  for (int i = 0; i < VIEWER_VIEWS && i < s.view_count; ++i)
    if (s.views[i]) save_view_to_design(s.views[i], VIEWER_VIEW_NAMES[i]);
  apply_level_masks();
  // ray must not read the user's own view file, nor may it be written over.
  if (!swap_view_file_backup(0)) return false;
  real lo[3], hi[3];
  pwrf_get_range(s.design, lo, hi);
  pwrf_afile_write(s.design);
  // ray is a separate process and cannot see data still in this program's output buffers.
  std::fflush(nullptr);
  return true;
}

// Handles pending repaints and returns as soon as none is left, without waiting for new ones.
// Other events are not acted on here.
void pump_refreshes() {
  for (;;) {
    uint32_t pending = 0;
    Pump_messages();
    Inq_events(&pending);
    if (!(pending & REFRESH_EVENT)) return;
    refresh_window(nullptr);
  }
}

// Blocks its caller until ray ends, but repaints between waits so the windows do not stay blank
// during a long run. The result is the exit code of ray, 0 meaning success to the callers.
int run_and_wait(const std::vector<std::string>& args) {
  PROCESS_INFORMATION info;
  if (!CreateProcess(args, 0, &info)) return kRrNotStarted;
  // The thread handle is not needed for waiting; the process handle stays open until the exit code
  // has been read.
  CloseHandle(info.hThread);
  do pump_refreshes();
  while (WaitForSingleObject(info.hProcess, kRrWaitStepMs) == WAIT_TIMEOUT);
  uint32_t code = kRrNotStarted;
  if (!GetExitCodeProcess(info.hProcess, &code)) code = kRrNotStarted;
  CloseHandle(info.hProcess);
  return int(code);
}

// Returns one of the RAY_ codes or the exit code of ray. `output` is set once the temporary file
// exists, even if a later step fails, so the caller must remove the file whenever the name is not
// empty. The view file set aside on the way is also the caller's to restore.
int ray_range(viewer_view* v, int x0, int y0, int x1, int y1, std::string* output) {
  output->clear();
  // The corners are inclusive and must be in order, with at least two pixels each way: in a view
  // 800 wide, x1 may be at most 799.
  if (!v || !(0 <= x0 && x0 < x1 && x1 <= v->width - 1 && 0 <= y0 && y0 < y1 && y1 <= v->height - 1))
    return RAY_BAD_REGION;
  const std::string program = viewer().root_dir + "/bin/ray";
  const std::string temp = plat_create_temp_file("ray", ".rgb");
  if (temp.empty()) return RAY_NO_TEMPORARY;
  *output = temp;
  if (!write_views_for_ray()) return RAY_NO_VIEW_FILE;
  return run_and_wait(ray_arguments(program, x0, y0, x1, y1, v->width, v->height, ray_flash(),
                                    viewer().design_path, temp));
}

// Reads the image line by line from its start, since the lines are taken in file order, and puts
// on the screen those within the region. A file that cannot be opened draws nothing, and a line
// that fails to read ends the drawing with the earlier rows left in place.
void load_ray_result(viewer_view* v, const char* path, int x0, int y0, int x1, int y1) {
  GFILE* f = rqx_open_r(path);
  if (!f) return;
  int32_t orientation = 0, file_width = 0, file_height = 0;
  rqx_get_hdr_data(f, RQX_HDR_ORIENTATION, &orientation);
  rqx_get_hdr_data(f, RQX_HDR_WIDTH, &file_width);
  rqx_get_hdr_data(f, RQX_HDR_HEIGHT, &file_height);
  const bool bottom_up = (orientation & kRrBottomUp) != 0;
  // The lines are read at the file's own width; a result of another size than the view
  // gives only the pixels both have.
  std::vector<uint8_t> line;
  try {
    // Sizes that are not positive take the same way out as a failed allocation, so the image is
    // closed in either case.
    if (file_width <= 0 || file_height <= 0 || v->width <= 0) throw std::bad_alloc();
    line.assign(size_t(file_width > v->width ? file_width : v->width) * 3, 0);
  } catch (const std::bad_alloc&) {
    qz_printf(kRrWarning, "out of memory\n");
    rqx_close(f);
    return;
  }
  // The three colour planes share one buffer, each as wide as the wider of file and view. A
  // 640-wide file in an 800-wide view gives 2400 bytes, with green at 800 and blue at 1600.
  const size_t stride = line.size() / 3;
  uint8_t* r = line.data();
  uint8_t* g = r + stride;
  uint8_t* b = g + stride;
  char short_path[kRrShortPath] = "";
  abbreviate_path(short_path, kRrShortPath, path);
  const int h = file_height;
  const int right = x1 < file_width - 1 ? x1 : file_width - 1;
  const int last_row = bottom_up ? h - 1 : (y1 < h - 1 ? y1 : h - 1);
  long long last_second = -1;
  for (int i = 0; i <= last_row; ++i) {
    const int row = bottom_up ? h - 1 - i : i;
    const long long second = rr_seconds();
    // The message is renewed when the second changes, not for each line, to keep the drawing of
    // text from slowing the load.
    if (second != last_second) {
      last_second = second;
      char text[128];
      std::snprintf(text, sizeof text, lookup_format("Loading %s - line %d of %d"), short_path, i, h);
      Set_msg_field(2, kRrLeft, text);
    }
    if (rqx_get_rgb_line(f, r, g, b) != 0) break;
    // Lines outside the region are still read, to move on in the file, but not drawn. When the
    // file ends left of x0, `right` is below x0 and no row is put.
    if (row >= y0 && row <= y1 && row < v->height && right >= x0)
      RGB_put_row(v->win, x0, right, row, r + x0, g + x0, b + x0);
  }
  rqx_close(f);
  rr_clear(2);
}

// Takes off the rectangle shown before, then draws the new one; a null view just takes it off. The
// corners may come in either order and outside the view. False means the pixels under the edges
// could not be saved, and then nothing is drawn.
bool draw_region_rect(viewer_view* v, int x0, int y0, int x1, int y1) {
  RrOverlay& o = rr().overlay;
  // The old pixels go back before new strips are saved, otherwise the new strips would hold parts
  // of the old rectangle.
  if (o.shown) {
    Restore_win_area(o.win, o.x0, o.y0, o.strips[0]);
    Restore_win_area(o.win, o.x1, o.y0, o.strips[1]);
    Restore_win_area(o.win, o.x0, o.y1, o.strips[2]);
    Restore_win_area(o.win, o.x0, o.y0, o.strips[3]);
    rr_free_strips(o);
    o.shown = false;
  }
  if (!v) return true;
  auto limit = [](int a, int n) { return a < 0 ? 0 : a > n - 1 ? n - 1 : a; };
  x0 = limit(x0, v->width);
  x1 = limit(x1, v->width);
  y0 = limit(y0, v->height);
  y1 = limit(y1, v->height);
  // A rectangle without width or height is not drawn, yet this is no failure: it is what the first
  // motion after point 1 often gives.
  if (x0 == x1 || y0 == y1) return true;
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  o.win = v->win;
  o.x0 = x0;
  o.y0 = y0;
  o.x1 = x1;
  o.y1 = y1;
  // All four strips are saved before a line is drawn, so the shared corners hold the view's own
  // pixels. The first failure skips the rest, and the strips already taken are freed.
  const bool kept = Save_win_area(v->win, x0, y0, x1, y0, &o.strips[0]) == 0 &&
                    Save_win_area(v->win, x1, y0, x1, y1, &o.strips[1]) == 0 &&
                    Save_win_area(v->win, x0, y1, x1, y1, &o.strips[2]) == 0 &&
                    Save_win_area(v->win, x0, y0, x0, y1, &o.strips[3]) == 0;
  if (!kept) {
    rr_free_strips(o);
    qz_printf(kRrWarning, "unable to allocate memory for internal buffer\n");
    return false;
  }
  o.shown = true;
  Set_fg_color(v->win, 0, viewer().col_white);
  Move_to(v->win, x0, y0);
  Draw_to(v->win, x1, y0);
  Draw_to(v->win, x1, y1);
  Draw_to(v->win, x0, y1);
  Draw_to(v->win, x0, y0);
  return true;
}

// Runs in three states: 0 waits for the first point, 1 stretches the rectangle with the pointer, 2
// waits for a click to accept. After the loop the clean-up is the same for an accepted, failed or
// cancelled run, since each of its steps does nothing when there is nothing to undo.
void cmd_ray_range(menu_entry*) {
  viewer_state& s = viewer();
  viewer_view* p = s.primary_view;
  if (!p) return;
  Set_msg_field(1, kRrLeft, lookup_message("Lumenfold Range"));
  rr_clear(2);
  rr_clear(3);
  const std::string kxa = ray_view_file_path(s.design_path);
  // Looked up before the run, which may create a view file; afterwards it tells whether the file
  // was the user's.
  const bool existed = rr_exists(kxa);
  // The events enabled before the command, so that the end can leave those on.
  const uint32_t kept = [] {
    uint32_t m = 0;
    Inq_enabled_events(&m);
    return m;
  }();
  const uint32_t mask = BUTTON_EVENT | REFRESH_EVENT | DELETE_EVENT | MOTION_EVENT;
  Enable_events(mask);
  const char* prompts[3] = {"Select Point 1", "Select Point 2", "Reset to restart / Point to accept"};
  int state = 0, shown = -1;
  int ax = 0, ay = 0, bx = 0, by = 0, last_x = -1, last_y = -1;
  bool accepted = false, cancelled = false;
  while (!accepted && !cancelled) {
    // The prompt is written when the state changes, not at every event.
    if (state != shown) {
      Set_msg_field(2, kRrLeft, lookup_message(prompts[state]));
      shown = state;
    }
    uint32_t bit = 0;
    Wait_for_next_event(mask, &bit);
    if (bit & REFRESH_EVENT) {
      refresh_window(nullptr);
    } else if (bit & DELETE_EVENT) {
      cancelled = true;
    } else if (bit & MOTION_EVENT) {
      int win = 0, x = 0, y = 0, flag = 0, kind = 0;
      // Motion counts between the first and second points and in the primary view alone; the
      // rectangle stays put once the second point is given.
      if (Get_motion_data(&win, &x, &y, &flag, &kind) != 0 || state != 1 || win != p->win) continue;
      rr_show_corners(ax, ay, x, y);
      // Redrawing at an unchanged position would only make the rectangle flicker.
      if (x != last_x || y != last_y) {
        last_x = x;
        last_y = y;
        if (!draw_region_rect(p, ax, ay, x, y)) cancelled = true;
      }
    } else if (bit & BUTTON_EVENT) {
      int win = 0, x = 0, y = 0, button = 0, transition = 0, time = 0;
      if (Get_button_data(&win, &x, &y, &button, &transition, &time) != 0 || transition != kRrClick)
        continue;
      // Reset cancels before the first point is given; later it removes the rectangle and goes
      // back to the first point.
      if (button == kRrButtonReset) {
        if (state == 0) {
          cancelled = true;
        } else {
          draw_region_rect(nullptr, 0, 0, 0, 0);
          state = 0;
        }
      } else if (win == p->win) {
        if (state == 0) {
          // The -1 values match no pixel of the view, so the first motion draws the rectangle even
          // at the place where the last one ended.
          ax = x, ay = y, last_x = last_y = -1;
          state = 1;
        } else if (state == 1) {
          bx = x, by = y;
          rr_show_corners(ax, ay, bx, by);
          if (!draw_region_rect(p, ax, ay, bx, by)) cancelled = true;
          state = 2;
        } else {
          accepted = true;
        }
      }
    }
  }
  // Turns off just what this command turned on: if refresh events were enabled before, they stay
  // enabled.
  Disable_events(mask & ~kept);
  std::string output;
  int result = 0;
  if (accepted) {
    Set_msg_field(2, kRrLeft, lookup_message("Raytracing Range"));
    // ray_range needs ordered corners, but the points may be clicked in either order: x values of
    // 300 and 120 become 120 and 300.
    if (ax > bx) std::swap(ax, bx);
    if (ay > by) std::swap(ay, by);
    rr_show_corners(ax, ay, bx, by);
    result = ray_range(p, ax, ay, bx, by, &output);
    if (result != 0) {
      char text[96];
      std::snprintf(text, sizeof text, lookup_format("ERROR - Lumenfold Failed. (%d)"), result);
      Set_msg_field(3, kRrLeft, text);
    }
  }
  // The rectangle goes before the image is drawn; restoring its strips later would put old pixels
  // over the result.
  draw_region_rect(nullptr, 0, 0, 0, 0);
  if (accepted && result == 0) {
    // Repaints still waiting are done first, as they would otherwise wipe out the image just
    // loaded.
    pump_refreshes();
    load_ray_result(p, output.c_str(), ax, ay, bx, by);
  }
  if (!output.empty()) plat_remove_file(output);
  // Does nothing when no file is held, as after a cancel or a refused region.
  swap_view_file_backup(1);
  // With no view file before the run, one found now came from it and is removed. If there was one,
  // the call above has put it back and it must stay.
  if (accepted && !existed && rr_exists(kxa)) plat_remove_file(rr_native(kxa));
  rr_clear(1);
  rr_clear(2);
}

// One menu entry serves two commands, told apart by its value: 0.1 and above starts the ray range,
// anything lower opens the flash settings.
void cmd_s_rrb(menu_entry* entry) {
  float value = 0;
  get_menu_value(entry, &value);
  if (value >= kRrSliderRay)
    cmd_ray_range(entry);
  else
    cmd_flash(entry);
}

// ---- The flash settings panel ----

namespace {

enum RrFlashItem { kFlFrame, kFlTitle, kFlCancel, kFlAccept, kFlSwitch, kFlLabel, kFlValue,
                   kFlSlider, kFlCover, kFlItemCount };
constexpr int kFlWidth = 420, kFlHeight = 100;
constexpr char kFlGlyphCancel = 8, kFlGlyphAccept = 11;
constexpr int kFlLeast = 1, kFlMost = 255;
// Strings of a single glyph code, shown with the symbol font that rr_flash_build gives these two
// buttons.
const char kFlCancelText[] = {kFlGlyphCancel, 0}, kFlAcceptText[] = {kFlGlyphAccept, 0};

const popup_item_layout kFlLayout[] = {
    {kFlFrame, PANEL_BOX, 0, 0, 419, 99, nullptr, nullptr},
    {kFlTitle, PANEL_LABEL, 10, 10, 351, 38, "Flash Settings For Lumenfold Range", nullptr},
    {kFlCancel, PANEL_BUTTON, 352, 10, 380, 38, kFlCancelText, nullptr},
    {kFlAccept, PANEL_BUTTON, 381, 10, 409, 38, kFlAcceptText, nullptr},
    {kFlSwitch, PANEL_SWITCH, 10, 55, 70, 76, "off", "on"},
    {kFlLabel, PANEL_LABEL, 80, 55, 154, 76, "Intensity", nullptr},
    {kFlValue, PANEL_VALUE, 155, 55, 205, 76, nullptr, nullptr},
    {kFlSlider, PANEL_SLIDER, 215, 55, 409, 76, nullptr, nullptr},
    {kFlCover, PANEL_LABEL, 80, 55, 409, 89, nullptr, nullptr},
};

// Kept for the life of the program, because the items point at each other and their addresses must
// not change.
struct RrFlashPanel {
  bool built = false;
  panel_item items[kFlItemCount] = {};
  viewer_popup popup;
};
RrFlashPanel& rr_flash_panel() {
  static RrFlashPanel p;
  return p;
}

// Lays out and links the items on the first call; later calls return at once, so the values to
// show are set by cmd_flash at each opening.
void rr_flash_build() {
  RrFlashPanel& p = rr_flash_panel();
  if (p.built) return;
  const viewer_state& s = viewer();
  lay_out_popup_items(p.items, kFlLayout, std::size(kFlLayout), panel_scale(), s.font_medium);
  p.items[kFlTitle].font = s.font_big;
  p.items[kFlCancel].font = p.items[kFlAccept].font = s.font_symbols;
  // Chains the frame through to the switch. The items after it are left out, as they hang from the
  // switch's own two lists.
  for (int i = kFlFrame; i < kFlSwitch; ++i) p.items[i].next = &p.items[i + 1];
  // The switch shows the intensity while on and the cover while off.
  p.items[kFlSwitch].on_items = &p.items[kFlLabel];
  p.items[kFlLabel].next = &p.items[kFlValue];
  p.items[kFlValue].next = &p.items[kFlSlider];
  p.items[kFlSwitch].off_items = &p.items[kFlCover];
  // The number and the slider name each other as partners and have the same limits, as both show
  // one intensity.
  p.items[kFlValue].link = &p.items[kFlSlider];
  p.items[kFlSlider].link = &p.items[kFlValue];
  p.items[kFlValue].min = p.items[kFlSlider].min = kFlLeast;
  p.items[kFlValue].max = p.items[kFlSlider].max = kFlMost;
  p.items[kFlValue].step = 1;
  p.items[kFlSlider].color = s.col_black;
  p.built = true;
}

}  // namespace

// Works on the panel's copy of the settings and writes them back on accept alone, so a cancel or
// an event that ends the popup leaves them as they were.
void cmd_flash(menu_entry*) {
  viewer_state& s = viewer();
  RrFlashPanel& p = rr_flash_panel();
  ray_flash_settings& f = ray_flash();
  // Goes over the views other than the first and passes the primary view for each; it is called
  // with 0 before the popup opens and with 1 after it has closed.
  auto cones = [&](int colour) {
    for (int i = 1; i < VIEWER_VIEWS && i < s.view_count; ++i)
      if (s.views[i] && s.primary_view) draw_viewcone(s.views[i], s.primary_view, colour);
  };
  cones(0);
  rr_flash_build();
  open_viewer_popup(&p.popup, kFlWidth, kFlHeight);
  for (panel_item& it : p.items) it.win = 0;
  Flush_button_events();
  Flush_keyboard_events();
  p.items[kFlSwitch].state = int16_t(f.flash_on ? 1 : 0);
  p.items[kFlValue].value = p.items[kFlSlider].value = f.flash_power;
  panel_draw(&p.items[kFlFrame]);
  bool accepted = false;
  panel_item* last = nullptr;
  for (bool done = false; !done;) {
    panel_item* hit = nullptr;
    panel_get_event(&p.items[kFlFrame], s.keyboard_buffer, &hit);
    if (!hit) {
      // No item was hit: the leftover event either ends the panel, with `accepted` still false, or
      // is passed over.
      if (popup_leftover_event(&p.items[kFlFrame])) break;
      continue;
    }
    last = hit;
    rr_clear(1);
    rr_clear(2);
    if (hit == &p.items[kFlCancel]) done = true;
    if (hit == &p.items[kFlAccept]) done = accepted = true;
  }
  if (last && last->type == PANEL_BUTTON) panel_redraw_changed(last);
  close_viewer_popup(&p.popup);
  if (accepted) {
    f.flash_on = p.items[kFlSwitch].state ? 1 : 0;
    // The fraction is dropped before the limits apply, and the limits keep the value within a
    // byte: 0.7 becomes 0 and then 1, 300 becomes 255.
    double v = std::trunc(p.items[kFlValue].value);
    v = v < kFlLeast ? kFlLeast : v > kFlMost ? kFlMost : v;
    f.flash_power = uint8_t(v);
  }
  cones(1);
}
