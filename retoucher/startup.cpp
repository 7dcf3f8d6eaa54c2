// retoucher's start-up and command loop: the window layer and forms library, the display
// depth, the directories, fonts and symbol file, the screen layout, the command line, and
// wait_for_input, through which every command prompts and waits, with its prompt helpers.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "forms/fi.h"
#include "forms/layer.h"
#include "forms/symbol_font.h"
#include "imgcommon/filetype.h"
#include "platform/env.h"
#include "retoucher/histogram.h"
#include "retoucher/render.h"
#include "platform/paths.h"
#include "qzprintf/qzprintf.h"
#include "retoucher/commands.h"
#include "retoucher/readers.h"
#include "retoucher/retoucher.h"
#include "retoucher/windows.h"
#include "rqx/rqx.h"

namespace {

// Brings the program up and then keeps it waiting for input. retoucher_main runs the start-up in
// an order where later stages use what earlier ones set: screen size and depth, strip, layout,
// directories, fonts, buffers, colours and the command line. Control then sits in wait_for_input,
// which deals with window events and menu commands itself and hands clicks, resets and typed lines
// to its caller; the ask_ functions are loops around it. Answers travel through the one object
// behind rt(): a line in keyin, a click in selected, last_x and last_y, valid until the next wait.
constexpr char kBanner[] = "retoucher  v3.3  09-Apr";
constexpr char kSymbolFile[] = "retoucher.sym";
constexpr char kDefaultsFile[] = "retoucher.def";
constexpr char kRootVariable[] = "ORVANTA";
constexpr char kDataVariable[] = "RETOUCHER";
constexpr char kDataDirName[] = "Retoucher/";
constexpr char kFontDirName[] = "fonts/";
constexpr int kMinimumPlanes = 4;
constexpr int kLargeScreenHeight = 720;  // from here the large fonts and panel scale 1.5
constexpr float kLargePanelScale = 1.5f, kSmallPanelScale = 1.0f;
constexpr int kAlignCentre = 1, kAlignRight = 2, kAlignLeft = 3;
// Screen description flags and values.
constexpr int32_t kFlagOverlayA = 0x1, kFlagOverlayB = 0x40, kFlagEightPlanes = 0x80000000;
constexpr int kMostPlanes = 9;
// Histogram layout of low screens (below the strip plus 780) and of the others.
constexpr int kLowHistogramScreen = 780;
constexpr int kLeastWindowSide = 1;  // the layout's window sizes on the smallest screens
constexpr int kButtonData = kButtonLeft;  // the layer's button 1
constexpr int kTransReleased = 0, kTransPressed = 1, kTransClicked = 2;
constexpr int kRegionActivate = 3;
constexpr uint32_t kEventMask = 0x6C6E;
// Data types of the raster library's header field 3.
constexpr int kBilevelTypes[] = {1, 9, 23, 24};
constexpr int kColourTypes[] = {27, 28};
constexpr int kGreyTypes[] = {2, 10, 29};

template <size_t N>
bool one_of(int v, const int (&list)[N]) {
  for (int x : list)
    if (x == v) return true;
  return false;
}

Retoucher* g_editor = nullptr;

// A fatal start-up failure: its message, then the end of the program with a failure status
// (the window layer unwinds and cleans up).
[[noreturn]] void fatal(const char* format, const char* value) {
  qz_printf(1, format, value);
  Jump_to_exit_with(1);
}

bool load_font(const std::string& name, int* font) {
  return Read_symbol_file((rt().font_dir + name).c_str(), font) == 0;
}

// For fonts the program cannot run without. load_font alone is used where another font can take
// the place of a missing one.
void load_font_or_end(const char* name, int* font) {
  if (!load_font(name, font)) fatal("unable to load font file %s\n", (rt().font_dir + name).c_str());
}

void choose_depth(const Screen_info& info) {
  Retoucher& r = rt();
  const int32_t* w = info.words;
  const int32_t flags = w[kInfoFlags];
  if (flags & kScreenTrueColour) {
    r.display_mode |= DM_TC;
    // True colour still counts as 8 planes, although the mask covers the whole 32-bit pixel; the
    // reported plane count is not used at all.
    r.planes = 8;
    r.plane_mask = 0xFFFFFFFFu;
  } else {
    int planes = w[kInfoPlanes];
    // Tested on the count as reported, before it is cut down below.
    if (planes >= 8 && w[kInfoEight] >= 8) r.display_mode |= DM_IFB;
    // 24 reported planes become 9, and then 8 if overlay flag B is set; 6 become 5; 8 stay 8. The
    // eight-plane flag has a say only when no more than 9 planes are reported.
    if (planes > kMostPlanes) planes = kMostPlanes;
    else if (flags & kFlagEightPlanes) planes = 8;
    else if (planes == 6) planes = 5;
    if (planes == kMostPlanes && (flags & kFlagOverlayB)) planes = 8;
    r.planes = planes;
    // planes lies between 4 and 9 here, since retoucher_main ends the program on fewer than 4. 5
    // planes give a mask of 31, 8 give 255 and 9 give 511.
    r.plane_mask = (1u << planes) - 1;
  }
  r.overlay = (flags & kFlagOverlayA) && (flags & kFlagOverlayB);
  r.screen_planes = r.planes;
}

void set_up_strip() {
  Retoucher& r = rt();
  Set_msg_field_count(kMsgFields);
  Create_msg_strip();
  Set_msg_strip_bg(0, 0);
  // The layer fills this buffer itself: Get_keyin_data later returns only a length, and the line
  // is read from r.keyin. The Retoucher object must therefore not be replaced while the strip is
  // in use.
  Set_msg_keyin_buffer(r.keyin, int(RT_KEYIN_SIZE));
  Set_keyboard_buffer(r.keyboard, int(RT_KEYBOARD_SIZE));
  // The forms library gets the same buffer as the strip, so typing in either one overwrites what
  // the other left there.
  FI_set_keyboard_buffer(r.keyboard, int(RT_KEYBOARD_SIZE));
}

void choose_directories() {
  Retoucher& r = rt();
  const char* root = plat_getenv(kRootVariable);
  // The environment variable wins over the platform's own root. The result ends in a separator, so
  // names can be appended to it directly.
  const std::string root_dir = directory_with_separator(root ? root : plat_suite_root());
  r.font_dir = root_dir + kFontDirName;
  const char* data = plat_getenv(kDataVariable);
  // Without a variable of its own the data directory lies under the root: /opt/suite gives
  // /opt/suite/Retoucher/.
  r.data_dir = data ? directory_with_separator(data) : root_dir + kDataDirName;
  FI_set_form_path(r.data_dir.c_str());
  FI_set_symbol_path(r.data_dir.c_str());
}

void load_fonts() {
  Retoucher& r = rt();
  const std::string symbols = r.data_dir + kSymbolFile;
  if (Read_symbol_file(symbols.c_str(), &r.symbol_font) != 0)
    fatal("unable to load symbol file %s\n", symbols.c_str());
  load_font_or_end("mono821b.22", &r.fonts.small_bold);
  load_font_or_end("mono821.14", &r.fonts.small);
  // From 720 lines up the large fonts are files of their own, and a missing one ends the program.
  // Below that the large entries share the small fonts' numbers, so the entries must not be taken
  // for distinct fonts.
  if (r.screen_h >= kLargeScreenHeight) {
    load_font_or_end("mono821b.30", &r.fonts.large_bold);
    load_font_or_end("mono821.22", &r.fonts.large);
    load_font_or_end("mono821.18", &r.fonts.middle);
    r.panel_scale = kLargePanelScale;
  } else {
    r.fonts.large_bold = r.fonts.small_bold;
    r.fonts.large = r.fonts.small;
    // Size 16 is optional: if it cannot be read, size 18 is tried, and only when that fails too
    // does the program end.
    if (!load_font("mono821.16", &r.fonts.middle)) load_font_or_end("mono821.18", &r.fonts.middle);
    r.panel_scale = kSmallPanelScale;
  }
}

void allocate_edge_buffers() {
  Retoucher& r = rt();
  // Two entries for each column and each row of the layout's image area: 1272 by 940 gives 2 *
  // (1272 + 940) = 4424. The layout keeps both sides at 1 or more, so the buffer is not empty.
  const size_t slots = 2 * (size_t(r.layout.image_w) + size_t(r.layout.image_h));
  try {
    r.edge_buffers.assign(slots, 0);
  } catch (const std::bad_alloc&) {
    qz_printf(1, "unable to allocate memory for internal buffer\n");
    Jump_to_exit_with(1);
  }
}

// The image named last on the command line, read into a new picture window.
void show_start_image() {
  Retoucher& r = rt();
  // No mark is set when the command line named no image of a known type; the screen then stays
  // empty.
  if (!r.colour_mark && !r.grey_mark && !r.bilevel_mark) return;
  Pump_messages();
  // In force only while show_image_file runs and cleared below, whereas DM_COLOR stays as it is
  // set here.
  r.display_mode |= DM_NEW_SESSION;
  if (r.colour_mark) r.display_mode |= DM_COLOR;
  else r.display_mode &= ~DM_COLOR;
  show_image_file(r.start_image, r.colour_mark ? START_READ_RGB
                                 : r.grey_mark ? START_READ_GREY
                                               : START_READ_BILEVEL);
  r.display_mode &= ~DM_NEW_SESSION;
}

void end_keyin() { End_msg_keyin(); }

void show_prompt(const char* command, const char* prompt, unsigned options) {
  Set_msg_field(MSG_COMMAND, kAlignCentre, command ? command : "");
  // Each call with WAIT_KEYIN begins the keyin anew. wait_for_input relies on that to get the
  // input line back after a refused line or a menu command.
  if (options & WAIT_KEYIN) {
    Begin_msg_keyin(MSG_KEYIN, kAlignLeft, "> ");
    Set_msg_field(MSG_PROMPT, kAlignRight, prompt ? prompt : "");
  } else {
    Set_msg_field(MSG_PROMPT, kAlignCentre, prompt ? prompt : "");
  }
}

// One refresh event: backdrop windows filled with colour 0, others re-measured and filled
// (a picture window unless close_window has just redrawn it), then drawn.
void handle_refresh() {
  Retoucher& r = rt();
  int window = 0, screen = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0, ax0 = 0, ay0 = 0, ax1 = 0, ay1 = 0,
      flags = 0;
  if (Get_refresh_area_data(&window, &screen, &x0, &y0, &x1, &y1, &ax0, &ay0, &ax1, &ay1,
                            &flags) != 0)
    return;
  if (window < 0 || window >= RT_WINDOWS) return;
  Set_busy_cursor_all();
  // The drawing functions called below take no window or work on the selected one, so this window
  // is selected for the time of the redraw.
  const int keep = r.selected;
  r.selected = window;
  RtWindow& w = r.windows[size_t(window)];
  if (w.flags & WIN_BACKDROP) {
    clear_backdrop_window();
  } else {
    update_window_geometry();
    const bool picture = (w.flags & WIN_PICTURE) != 0;
    // wait_for_input clears redraw_done when it starts, so a redraw is skipped at most until the
    // next wait begins.
    if (!(picture && r.redraw_done)) {
      Set_fg_index(window, 0);
      Fill_rect(window, ax0, ay0, ax1, ay1);
    }
    // The refresh area includes its last column and row, but draw_window_area wants the end one
    // beyond: an area of 0 to 99 is passed as 0 and 100.
    if (picture && !r.redraw_done) draw_window_area(ax0, ay0, ax1 + 1, ay1 + 1);
    else if (window == r.histogram_window) draw_histogram(ax0, ay0, ax1, ay1);
    else if (w.flags & WIN_SPLOTS) update_splot_window(ax0, ay0, ax1, ay1);
  }
  // If nothing was selected before, the refreshed window stays selected.
  r.selected = keep < 0 ? window : keep;
  Set_normal_cursor_all();
}

void handle_collapse() {
  Retoucher& r = rt();
  int window = 0, flag = 0;
  if (Get_collapse_data(&window, &flag) != 0 || window < 0 || window >= RT_WINDOWS) return;
  RtWindow& w = r.windows[size_t(window)];
  // Flags of 0 mark an unused window slot, and an event for one is dropped.
  if (w.flags == 0) return;
  if (flag) w.flags |= WIN_COLLAPSED;
  else w.flags &= ~WIN_COLLAPSED;
  // The menu's check marks follow what can be seen: a collapsed histogram or cut window has its
  // item unchecked, and opening it again checks the item.
  if (window == r.histogram_window) check_menu_command("toggle_hist", flag == 0);
  if (w.flags & WIN_CUT_BUFFER) check_menu_command("toggle_cut", flag == 0);
  r.selected = window;
  place_collapsed_window();
}

}  // namespace

void take_refresh_event() { handle_refresh(); }

Retoucher& rt() {
  // Created on first use, so a caller never has to test for a missing object.
  if (!g_editor) g_editor = new Retoucher();
  return *g_editor;
}

void reset_retoucher() {
  // References taken from rt() before this call are dangling after it; retoucher_main takes its
  // own only afterwards. The menu bindings are kept outside the object and have to be dropped
  // separately.
  delete g_editor;
  g_editor = new Retoucher();
  unbind_menu_commands();
}

std::string directory_with_separator(std::string value) {
  // Only the last character is looked at: a final backslash becomes a slash, while those further
  // inside stay. An empty value becomes "/".
  if (!value.empty() && (value.back() == '\\' || value.back() == '/')) value.back() = '/';
  else value += '/';
  return value;
}

RtLayout compute_screen_layout(int ws, int hs, int fx, int fy, int cy, int strip) {
  // On a 1280 by 1024 screen with frames of 4, a caption of 20 and a strip of 60, the overview is
  // 426 by 341 and the image 1272 by 940. The right half starts at 644 and half windows are 632
  // wide.
  RtLayout l;
  // On a screen smaller than the frames, caption and message strip the window sizes would
  // come out at 0 or below; each stays at least one pixel, so that every window and buffer
  // sized from them has a size.
  l.overview_w = std::max(ws / 3, kLeastWindowSide);
  l.overview_h = std::max(hs / 3, kLeastWindowSide);
  l.image_w = std::max(ws - 2 * fx, kLeastWindowSide);
  l.image_h = std::max(hs - fy - cy - strip, kLeastWindowSide);
  l.right_half_x = fx + ws / 2;
  l.half_w = std::max(ws / 2 - 2 * fx, kLeastWindowSide);
  // The limit is the strip plus the tall layout's colour bottom of 780: with a strip of 60,
  // screens under 840 lines get the low layout.
  if (hs < strip + kLowHistogramScreen) {
    l.hist_top = 32, l.hist_mono_bottom = 172, l.hist_colour_bottom = 414;
    l.hist_plot = 100, l.hist_first_zone = 22;
  } else {
    l.hist_top = 87, l.hist_mono_bottom = 338, l.hist_colour_bottom = 780;
    l.hist_plot = 200, l.hist_first_zone = 33;
  }
  // 100 + 21 = 121 on low screens and 200 + 21 = 221 on the others.
  l.source_hist_step = l.hist_plot + 21;
  l.split_hist_x = ws / 2 - 142;
  // Centres a panel 320 wide, and the next line one 624 wide: on 1280 columns they start at 480
  // and 328.
  l.panel_x_narrow = (ws - 320) / 2;
  l.panel_x_wide = (ws - 624) / 2;
  l.lower_panel_y = hs - strip - 210;
  // A block 404 wide about the middle of the screen and 116 high, starting where the strip ends:
  // 438 to 842 across on 1280 columns, and 60 to 176 down with a strip of 60.
  l.reserved_x0 = ws / 2 - 202, l.reserved_x1 = ws / 2 + 202;
  l.reserved_y0 = strip, l.reserved_y1 = strip + 116;
  return l;
}

std::string complete_path(const char* keyin) {
  const std::string name = keyin ? keyin : "";
  const std::string& prefix = rt().path_prefix;
  // With the prefix "img/", "a" becomes "img/a", while "./a" and "/a" stay as typed and an empty
  // name gives the prefix itself. The prefix must already end in a slash, which the -p option sees
  // to.
  if (!prefix.empty() && !name.empty() && name[0] != '.' && name[0] != '/') return prefix + name;
  if (!prefix.empty() && name.empty()) return prefix;
  return name;
}

std::string short_file_name(const std::string& path) {
  // Either separator counts. A path without one is kept whole, and a path that ends in one gives
  // an empty name.
  const size_t cut = path.find_last_of("/\\");
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  if (name.size() > RT_BAND_NAME_MAX) name.resize(RT_BAND_NAME_MAX);
  return name;
}

void order_area_corners(int width, int height, int* x0, int* y0, int* x1, int* y1) {
  // With a width of 100, the columns 150 and 120 are put in order, x1 is cut to 99 and x0 is
  // pulled back to 99, which leaves one column. An area wholly left of the image, -20 to -5, ends
  // as 0 and -5 and so counts as empty.
  if (*x0 > *x1) std::swap(*x0, *x1);
  if (*y0 > *y1) std::swap(*y0, *y1);
  if (*x1 > width - 1) *x1 = width - 1;
  if (*y1 > height - 1) *y1 = height - 1;
  // Both corners beyond the image would leave x0 above x1: the area is held inside it
  // (an empty image leaves x1 below x0, which callers take as an empty area).
  if (*x0 < 0) *x0 = 0;
  if (*y0 < 0) *y0 = 0;
  if (*x0 > *x1 && *x1 >= 0) *x0 = *x1;
  if (*y0 > *y1 && *y1 >= 0) *y0 = *y1;
}

void show_field(int field, const char* text) { Set_msg_field(field, kAlignCentre, text ? text : ""); }
void clear_field(int field) { Set_msg_field(field, kAlignCentre, ""); }

void process_command_line(int argc, char** argv) {
  Retoucher& r = rt();
  r.path_prefix.clear();
  bool defaults_named = false;
  // Arguments are taken from left to right, so -p acts only on the names after it, that of a -d
  // file included. An option that lacks its value is ignored.
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] == '-') {
      switch (arg[1]) {
        case 'C':
          r.popup_panels = false;
          break;
        case 'd':
          if (i + 1 < argc) {
            // Set before the file is opened, so a -d file that cannot be read does not bring the
            // standard defaults file back in.
            defaults_named = true;
            const std::string path = complete_path(argv[++i]);
            FILE* f = plat_fopen(path.c_str(), "r");
            if (f) {
              read_defaults_file(f);
              std::fclose(f);
            } else {
              const std::string text = "failed to open defaults file " + path;
              show_field(MSG_STATUS, text.c_str());
              beep(2);
            }
          }
          break;
        case 'e':
          // Trades true colour for DM_IFB; on a display without true colour the option changes
          // nothing.
          if (r.display_mode & DM_TC) r.display_mode = (r.display_mode & ~DM_TC) | DM_IFB;
          break;
        case 'p':
          if (i + 1 < argc) {
            r.path_prefix = argv[++i];
            if (!r.path_prefix.empty() && r.path_prefix.back() != '/') r.path_prefix += '/';
          }
          break;
        default:
          break;
      }
      continue;
    }
    const std::string path = normalize_path(complete_path(arg));
    GFILE* f = rqx_open_r(path.c_str());
    if (!f) continue;
    int type = 0, kind = 0, colours = 0;
    rqx_get_hdr_data(f, RQX_HDR_DATA_TYPE, &type);
    if (one_of(type, kBilevelTypes)) {
      r.bilevel_mark = true;
    } else if (one_of(type, kColourTypes)) {
      r.colour_mark = true;
    } else if (one_of(type, kGreyTypes)) {
      rqx_get_hdr_data(f, RQX_HDR_VLT_TYPE, &kind);
      rqx_get_hdr_data(f, RQX_HDR_VLT_ENTRIES, &colours);
      // A grey image whose header tells of a table of kind 1 or 2 with entries in it gets the
      // colour mark, because its values stand for colours.
      if (colours > 0 && (kind == 1 || kind == 2)) r.colour_mark = true;
      else r.grey_mark = true;
    } else {
      report_unreadable_image(path);
    }
    rqx_close(f);
    r.start_image = path;
  }
  if (!defaults_named) {
    // Opened by its bare name: neither the path prefix nor the data directory is put in front. It
    // is optional, and its absence gives no message.
    if (FILE* f = plat_fopen(kDefaultsFile, "r")) {
      read_defaults_file(f);
      std::fclose(f);
    }
  }
  // Comes after the defaults file, so that the image is opened with those settings in force.
  show_start_image();
}

int wait_for_input(const char* command, const char* prompt, unsigned options) {
  Retoucher& r = rt();
  clear_field(MSG_KEYIN);
  show_prompt(command, prompt, options);
  r.redraw_done = false;
  int result = 0;
  for (;;) {
    // Tested on every turn, so a quit set while an event was being handled ends the wait before
    // another event is taken.
    if (r.quit) {
      result = IN_QUIT;
      break;
    }
    uint32_t pending = 0;
    // With WAIT_ONE_PASS the call looks once at what is pending and returns 0 if that holds no
    // answer; without it the call blocks until an event comes.
    if (options & WAIT_ONE_PASS) Inq_events(&pending);
    else Wait_for_events(r.event_mask, &pending);
    pending &= r.event_mask;
    int window = 0;
    // A pass handles one delete, collapse or refresh event, in that order of preference, and looks
    // at buttons and keys only when none of the three is pending. Windows are thus brought up to
    // date before a click is taken.
    if (pending & DELETE_EVENT) {
      if (Get_delete_data(&window) == 0) {
        r.selected = window;
        r.closing = true;
        close_window(window);
        r.closing = false;
      }
    } else if (pending & COLLAPSE_EVENT) {
      handle_collapse();
    } else if (pending & REFRESH_EVENT) {
      handle_refresh();
    } else {
      if (pending & REGION_EVENT) {
        Flush_kind13_events();
      }
      // Flushed and otherwise ignored; such events give no result and do not end the wait.
      if (pending & KIND6_EVENT) Flush_kind6_events();
      if (pending & KIND11_EVENT) Flush_kind11_events();
      if (pending & BUTTON_EVENT) {
        int x = 0, y = 0, button = 0, transition = 0, time = 0;
        if (Get_button_data(&window, &x, &y, &button, &transition, &time) == 0) {
          const bool backdrop =
              window >= 0 && window < RT_WINDOWS && (r.windows[size_t(window)].flags & WIN_BACKDROP);
          int kind = 0;
          if (button == kButtonRight) {
            // Only a full click resets, over any window and the backdrop too; the right button's
            // press and release are dropped.
            if (transition == kTransClicked) kind = IN_RESET;
          } else if (button == kButtonData && !backdrop) {
            // All three transitions reach the caller, so one that wants clicks only has to pass
            // over IN_PRESS and IN_RELEASE.
            kind = transition == kTransClicked   ? IN_DATA
                   : transition == kTransPressed ? IN_PRESS
                   : transition == kTransReleased ? IN_RELEASE
                                                  : 0;
          } else if (button == kButtonData && backdrop && transition != kTransClicked) {
            kind = 0;  // ignored
          } else {
            // Reached by a data click on the backdrop or by another button: the input line is
            // started afresh and the wait goes on.
            end_keyin();
            show_prompt(command, prompt, options);
          }
          if (kind) {
            // Window and position are left here for the caller. The break leaves the whole wait,
            // so a keyin pending in the same pass is not looked at, but an open input line is
            // still ended below.
            r.selected = window;
            r.last_x = x, r.last_y = y;
            result = kind;
            break;
          }
        }
      }
      if (pending & KEYIN_EVENT) {
        int length = 0;
        if (Get_keyin_data(&length) == 0) {
          if (length < 0) length = 0;
          // Keeps one place for the closing zero: a length of RT_KEYIN_SIZE or more is cut to
          // RT_KEYIN_SIZE - 1.
          if (size_t(length) >= RT_KEYIN_SIZE) length = int(RT_KEYIN_SIZE) - 1;
          r.keyin[length] = '\0';
          // A line longer than any file name may have been cut to fit: refused, so that
          // no command takes the cut text (another file's name) for what was typed.
          if (size_t(length) <= RT_LONGEST_PATH) return IN_KEYIN;
          r.keyin[0] = '\0';
          show_field(MSG_STATUS, "Keyin too long");
          beep(2);
          show_prompt(command, prompt, options);
        }
      }
      if (pending & USER_EVENT) {
        int id = 0;
        if (Get_user_data(&id) == 0) {
          // The command runs inside this wait and may prompt and wait itself. The selection, the
          // windows and keyin can all have changed when the outer wait returns, and the prompt has
          // to be shown again.
          run_menu_command(id);
          show_prompt(command, prompt, options);
        }
      }
    }
    if (options & WAIT_ONE_PASS) break;
  }
  if (options & WAIT_KEYIN) end_keyin();
  return result;
}

namespace {

bool parse_ints(const char* text, int count, long* values) {
  const char* p = text;
  for (int i = 0; i < count; ++i) {
    char* end = nullptr;
    // strtol reports an overflow through errno and does not reset it on success, so an old error
    // would otherwise fail a good number.
    errno = 0;
    const long v = std::strtol(p, &end, 10);
    // end == p means that no number was found: "10 20" gives two, but "10,20" fails at the comma.
    // Text after the last number wanted is ignored, and numbers read before a failure are already
    // stored.
    if (end == p || errno) return false;
    values[i] = v;
    p = end;
  }
  return true;
}

// One keyin line, or 0 for a reset or a quit.
bool ask_keyin(const char* command, const char* prompt) {
  for (;;) {
    const int kind = wait_for_input(command, prompt, WAIT_KEYIN);
    // An empty line is an answer as well, so callers can get true with nothing in keyin. Clicks
    // only bring the prompt up again.
    if (kind == IN_KEYIN) return true;
    if (kind == IN_RESET || kind == IN_QUIT) return false;
  }
}

// Leaves MSG_STATUS alone, so a message shown there survives the end of the prompt.
void clear_name_fields() {
  clear_field(MSG_COMMAND);
  clear_field(MSG_PROMPT);
  clear_field(MSG_KEYIN);
}

}  // namespace

int ask_two_points(const char* command, int* x0, int* y0, int* x1, int* y1) {
  Retoucher& r = rt();
  const char* prompts[2] = {"Enter x0 y0", "Enter x1 y1"};
  int* xs[2] = {x0, x1};
  int* ys[2] = {y0, y1};
  for (int corner = 0; corner < 2;) {
    const int kind = wait_for_input(command, prompts[corner], WAIT_KEYIN);
    if (kind == IN_RESET || kind == IN_QUIT) return 0;
    if (kind == IN_KEYIN) {
      long v[2];
      // A line without two numbers asks for the same corner again.
      if (!parse_ints(r.keyin, 2, v)) continue;
      *xs[corner] = int(v[0]), *ys[corner] = int(v[1]);
      ++corner;
    } else if (kind == IN_DATA) {
      if (r.selected < 0 || r.selected >= RT_WINDOWS ||
          !is_picture_window(r.windows[size_t(r.selected)])) {
        show_field(MSG_STATUS, "Select point from image window");
        beep(0);
        // A click away from the picture windows starts over with the first corner, even if that
        // one had been given.
        corner = 0;
        continue;
      }
      // Corners may be typed and clicked in any mix. They come back as given, not sorted;
      // order_area_corners does that.
      window_to_file_pixel(r.last_x, r.last_y, xs[corner], ys[corner]);
      ++corner;
    }
  }
  return 1;
}

int ask_rows_columns(const char* command, int* rows, int* columns) {
  const char* prompts[2] = {"Enter number of rows", "Enter number of columns"};
  int* out[2] = {rows, columns};
  // i moves on only when a number has been stored, so a bad line repeats its prompt. After a reset
  // at the second prompt *rows has already been written.
  for (int i = 0; i < 2;) {
    if (!ask_keyin(command, prompts[i])) return 0;
    long v = 0;
    if (!parse_ints(rt().keyin, 1, &v)) continue;
    *out[i++] = int(v);
  }
  return 1;
}

int ask_file_name(const char* command, std::string* path) {
  const bool ok = ask_keyin(command, "Enter file name");
  // Written only on success; a cancelled prompt leaves the caller's path as it was.
  if (ok) *path = complete_path(rt().keyin);
  clear_name_fields();
  return ok ? 1 : 0;
}

int ask_three_file_names(const char* command, std::string paths[3]) {
  const char* prompts[3] = {"Enter file name of red band", "Enter file name of green band",
                            "Enter file name of blue band"};
  for (int i = 0; i < 3; ++i) {
    if (!ask_keyin(command, prompts[i])) {
      clear_name_fields();
      return 0;
    }
    // Taken over before the next prompt, whose answer lands in the same keyin buffer. After a
    // cancel the paths answered so far stay filled.
    paths[i] = complete_path(rt().keyin);
  }
  clear_name_fields();
  return 1;
}

namespace {

int ask_name_and_offset(const char* command, const char* name_prompt, std::string* path,
                        long* offset) {
  if (!ask_keyin(command, name_prompt)) return 0;
  *path = complete_path(rt().keyin);
  // A line that is no number repeats only the offset prompt; the name is kept.
  for (;;) {
    if (!ask_keyin(command, "Enter word offset to beginning of data")) return 0;
    if (parse_ints(rt().keyin, 1, offset)) return 1;
  }
}

}  // namespace

int ask_file_name_offset(const char* command, std::string* path, long* offset) {
  const int ok = ask_name_and_offset(command, "Enter file name", path, offset);
  clear_name_fields();
  return ok;
}

int ask_three_file_names_offsets(const char* command, std::string paths[3], long offsets[3]) {
  const char* prompts[3] = {"Enter file name of red band", "Enter file name of green band",
                            "Enter file name of blue band"};
  int ok = 1;
  // Name and offset are asked band by band, and the first cancelled prompt ends the series.
  for (int i = 0; i < 3 && ok; ++i) ok = ask_name_and_offset(command, prompts[i], &paths[i], &offsets[i]);
  clear_name_fields();
  return ok;
}

int retoucher_main(int argc, char** argv) {
  reset_retoucher();
  Retoucher& r = rt();
  if (const int status = Enter_tools(); status != 0) {
    qz_printf(1, "error %d on Enter_tools, errno=%d\n", status, errno);
    Jump_to_exit_with(1);
  }
  FI_init();
  r.display_mode = DM_START;
  Inq_active_screen(&r.screen);
  Screen_info screens[kScreenCount];
  Inq_screen_info(screens);
  const Screen_info& info = screens[0];
  r.screen_w = info.words[kInfoWidth];
  r.screen_h = info.words[kInfoHeight];
  if (info.words[kInfoPlanes] < kMinimumPlanes) {
    qz_printf(2, "workstation must be configured to one virtual screen per physical screen\n");
    Jump_to_exit_with(1);
  }
  choose_depth(info);
  Set_screen_name(kBanner);
  r.picture_count = 0;
  // The strip has to exist before the layout is computed, since its height goes into the sizes.
  set_up_strip();
  r.layout = compute_screen_layout(r.screen_w, r.screen_h, Inq_frame_width(), Inq_frame_height(),
                                   Inq_caption_height(), Inq_msg_strip_height());
  choose_directories();
  load_fonts();
  allocate_edge_buffers();
  for (RtWindow& w : r.windows) w.flags = 0;
  for (int b = 0; b < RT_BANDS; ++b) clear_band(b);
  init_default_gamma();
  restore_reserved_colours();
  r.tables.gamma = r.tables.default_gamma;
  set_display_colour_map();
  // Without an overlay every usable plane is set, which gives 255 on 8 planes.
  r.rubber_band_colour = r.overlay ? 0xFFFFFFu : r.plane_mask;
  r.windows[0].flags = WIN_SCREEN_FLAGS;
  bind_menu_commands();
  r.closing = false;
  r.event_mask = kEventMask;
  Enable_events(r.event_mask);
  process_command_line(argc, argv);
  // No active window means that the command line brought up no image, so the user is asked for one
  // at once.
  if (r.active < 0) run_command(find_command("read_image"));
  for (;;) {
    while (!r.quit) {
      const int kind = wait_for_input("retoucher", "Ready", 0);
      if (kind == IN_DATA && r.active >= 0 && !(r.windows[size_t(r.active)].flags & WIN_CUT_BUFFER))
        make_selected_window_active();
    }
    // r.quit is only a request. When this returns 0 the flag must be cleared before going on, or
    // wait_for_input would answer IN_QUIT at once.
    if (confirm_all_save_changes()) break;
    r.quit = false;
  }
  Exit_tools();
  return r.exit_code;
}
