// The render job form: start-up, the gadgets' notifications, the file picker, the region's
// preview and its clicks, the frame lists, and the queue page with the hand-over of jobs
// to the spooler.
#include "jobpanel/panel.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "commline/commline.h"
#include "forms/filepick.h"
#include "forms/layer.h"
#include "jobpanel/paths.h"
#include "mated/events.h"
#include "mated/filelist.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "qzprintf/qzprintf.h"
#include "qzx/names.h"
#include "qzx/qzx.h"
#include "qzx/start.h"

namespace {

constexpr int kFormUserValue = 100;
constexpr uint32_t kEventMask = 0x740F;
constexpr uint32_t kFormAttributes = 0x18;  // no scaling of gadgets, no resizing
constexpr int kFormColour = FI_LT_GREY;
constexpr int kPreviewFill = 5, kGridColour = 3, kOutlineColour = 4;
constexpr int kSingleClick = 2, kMenuButton = 2;
constexpr uint32_t kShowWindow = 5;
constexpr double kStereoMin = 0.1, kStereoMax = 5.0;
constexpr double kFlashMin = 0.1, kFlashMax = 1000000;
constexpr double kScaleMin = 0.1, kScaleMax = 5.0;
constexpr int kTextMax = 4096;  // longer typed texts are refused as too long anyway
constexpr char kTempDirName[] = "orvanta";
// Must stay the same as the text queue_line puts between the two words: still_job builds its line
// with this one, and refuse_queue_line measures queued lines with it.
constexpr char kQueueLineJoin[] = " @";  // between a queue line's program and its response file

constexpr int kMainPage[] = {G_TARGET, G_PATH, G_PICK, G_FILE_TEXT, G_RENDERERS, G_VIEW_MODES,
                             G_OPTIONS_TEXT, G_ANTIALIAS, G_FILTER, G_STEREO, G_FLASH, G_SCALE,
                             G_REGION, G_PEN_CODED, G_TYPE, G_TYPE_TEXT};
// show_only_group keeps at most one of these open. The queue page is among them, so opening a
// value group also closes that page.
constexpr int kValueGroups[] = {G_ANTIALIAS_GROUP, G_STEREO_GROUP, G_FLASH_GROUP, G_SCALE_GROUP,
                                G_REGION_GROUP, G_FRAME_GROUP, G_RANGE_GROUP, G_QUEUE_PAGE};

std::string cwd() { return plat_getcwd(); }

uint32_t view_mode() { return panel().bits & OPT_VIEW_MODE; }

// A gadget whose attributes cannot be read counts as not displayed.
bool displayed_gadget(int label) {
  uint32_t attrs = 0;
  return FIg_get_attr(panel().form, label, &attrs) == 0 && !(attrs & FI_NOT_DISPLAYED);
}

void message(const std::string& text) {
  FIg_set_text(panel().form, G_MESSAGE, text.c_str());
}

std::string text_of(int label) {
  static char buffer[kTextMax + 1];
  // The static buffer still holds the last gadget's text, so it is emptied first: a call that
  // writes nothing then gives an empty string instead of the old text.
  buffer[0] = 0;
  FIg_get_text(panel().form, label, buffer, sizeof buffer);
  return buffer;
}

// "%g" drops trailing zeros and keeps six significant digits: 0.1 shows as 0.1 and 5.0 as 5, while
// the flash limit of 1000000 shows as 1e+06.
std::string number_text(double v) {
  char t[64];
  std::snprintf(t, sizeof t, "%g", v);
  return t;
}

void show_text(int label, const std::string& text) { FIg_set_text(panel().form, label, text.c_str()); }
void show_number(int label, double v) { show_text(label, number_text(v)); }

void set_state(int label, bool on) { FIg_set_state(panel().form, label, on ? 1 : 0); }
void set_enabled(int label, bool on) {
  if (on) FIg_enable(panel().form, label);
  else FIg_disable(panel().form, label);
}
bool state_of(int label) {
  int s = 0;
  FIg_get_state(panel().form, label, &s);
  return s != 0;
}

// ---- Region, size and preview -----------------------------------------------------------

int divisions() { return int((panel().bits & OPT_GRID_DIVISIONS) >> OPT_GRID_SHIFT) + 1; }

// The scale of the image the renderer makes: the scale value only while the scale option
// is on ("-S"); without it the renderer makes the image at scale 1, and the size and the
// region are measured there.
double image_scale() { return panel().bits & OPT_SCALE ? panel().scale : 1; }

// Repaints the whole area from the panel's state, in the order fill, grid, outline, so that the
// later parts lie on top. Nothing is drawn while the preview gadget is erased or the window number
// is negative, so callers need not check first.
void draw_preview() {
  Panel& p = panel();
  if (!displayed_gadget(G_PREVIEW) || p.window < 0) return;
  const int w = p.window;
  Set_fg_index(w, FI_translate_color(p.form, kPreviewFill));
  Fill_rect(w, PREVIEW_X1, PREVIEW_Y1, PREVIEW_X2, PREVIEW_Y2);
  if (p.bits & OPT_GRID) {
    Set_fg_index(w, FI_translate_color(p.form, kGridColour));
    // Lines leave their end point out: one past the area's last pixel.
    for (int x : grid_columns(divisions())) {
      Move_to(w, x, PREVIEW_Y1);
      Draw_to(w, x, PREVIEW_Y2 + 1);
    }
    for (int y : grid_rows(divisions())) {
      Move_to(w, PREVIEW_X1, y);
      Draw_to(w, PREVIEW_X2 + 1, y);
    }
  }
  const Outline o = region_outline(p.extent);
  Set_fg_index(w, FI_translate_color(p.form, kOutlineColour));
  Move_to(w, o.x1, o.y1);
  Draw_to(w, o.x2, o.y1);
  Draw_to(w, o.x2, o.y2);
  Draw_to(w, o.x1, o.y2);
  Draw_to(w, o.x1, o.y1);
  // A line leaves its end point out, so a region that shrinks to one preview pixel would draw four
  // empty lines; the point keeps it visible.
  Draw_point(w, o.x1, o.y1);
  Flush_draw(w);
}

// Shows the whole numbers of the region, the same ones current_values copies into a job.
void show_region() {
  const Region& r = panel().extent.region;
  show_number(G_LEFT, r.ileft);
  show_number(G_TOP, r.itop);
  show_number(G_RIGHT, r.iright);
  show_number(G_BOTTOM, r.ibottom);
}

void show_extent() {
  const ImageExtent& e = panel().extent;
  show_text(G_EXTENT_TEXT, extent_text(e));
  show_number(G_WIDTH, e.width);
  show_number(G_HEIGHT, e.height);
  show_region();
  draw_preview();
}

// The size and the region follow a change of the image's scale.
void follow_image_scale() {
  // While the scale option is off, image_scale() is 1, so typing a new scale changes nothing here.
  // Switching the option on with a scale of 2 then takes an image 1024 wide to 2048.
  if (panel().extent.scale == image_scale()) return;
  rescale(&panel().extent, image_scale());
  show_extent();
}

// The extent of the design's view file, or the screen's; frames too in the frame modes.
void read_view() {
  Panel& p = panel();
  // The screen's last column and row stand in until the view file gives better ones. A screen 1280
  // wide gives an X_max of 1279, hence a width of 1280 at scale 1.
  int x_max = p.screen_width - 1, y_max = p.screen_height - 1;
  const bool frames = view_mode() != VIEW_STILL;
  std::optional<ViewFileInfo> info;
  int error = 0;
  if (p.design.is_file()) {
    errno = 0;
    info = read_view_file(view_file_of(p.design.path), frames);
    // errno is kept at once, because the form calls further down may change it before the message
    // is made.
    error = info ? 0 : errno;
  }
  if (info) {
    // Each value is replaced on its own, so a file with only one of them in range keeps the
    // screen's value for the other.
    if (info->x_max) x_max = *info->x_max;
    if (info->y_max) y_max = *info->y_max;
  }
  // The extent is made anew, which also sets the region back to the whole image. The region saved
  // for a pending corner belongs to the old extent, so that corner is forgotten instead of
  // restored.
  p.extent = make_extent(x_max, y_max, image_scale());
  p.corner_pending = false;
  show_extent();
  // In still mode the frame lists and the selection stay as they were, and an error in reading the
  // file is not reported.
  if (!frames) return;
  // Rows and frames share their order, so a row number from either list is also an index into
  // p.frames. The vector and the lists must therefore be replaced together.
  p.frames = info ? info->frames : std::vector<ViewFrame>();
  std::vector<std::string> rows;
  for (const ViewFrame& f : p.frames) rows.push_back(frame_row_text(f));
  for (int list : {G_FRAME_LIST, G_RANGE_LIST}) {
    FIg_set_num_rows(p.form, list, 0);
    set_list_rows(p.form, list, 0, rows);
  }
  p.selected = p.frames.empty() ? -1 : 0;
  if (p.selected == 0) FIg_set_row_select(p.form, G_FRAME_LIST, 0, 0, 1);
  // A missing view file is an ordinary case that leaves the screen's extent and an empty frame
  // list; other errors are shown.
  if (error != 0 && error != ENOENT) message(std::strerror(error));
}

// A first corner clicked in the preview without the second gives way to the region as it
// was: the region stands the wrong way round until the second corner.
void drop_pending_corner() {
  Panel& p = panel();
  if (!p.corner_pending) return;
  Region& r = p.extent.region;
  // The first click changes the left and top sides alone, so these are all that must be put back.
  r.left = p.before_corner.left, r.ileft = p.before_corner.ileft;
  r.top = p.before_corner.top, r.itop = p.before_corner.itop;
  p.corner_pending = false;
  show_region();
  draw_preview();
}

// ---- Options ----------------------------------------------------------------------------

void show_only_group(int group) {
  // Group 0 closes them all and opens none.
  for (int g : kValueGroups)
    if (g != group) FIg_erase(panel().form, g);
  if (group) FIg_display(panel().form, group);
  // The preview is drawn straight into the window and is not part of the gadgets, so it has to be
  // drawn once its group is displayed.
  if (group == G_REGION_GROUP) draw_preview();
}

// The exclusions between options, then every toggle set to its bit.
void apply_exclusions() {
  Panel& p = panel();
  // The tests are read from the bits before any bit is cleared, so the order of the clearing lines
  // below does not change what they decide.
  const uint32_t mode = view_mode();
  const bool pen = p.bits & OPT_PEN_CODED;
  // Pen coding and these three options exclude each other. Whichever side is switched on first
  // disables the toggles of the other, and has to be switched off before the other can be chosen.
  const bool blocks_pen = p.bits & (OPT_ANTIALIAS | OPT_FILTER | OPT_STEREO);
  const bool region_ok = mode != VIEW_RANGE;
  const bool pen_ok = mode != VIEW_RANGE && !blocks_pen;
  const bool flash_ok = mode != VIEW_ONE_FRAME && !(p.bits & OPT_SCANSHADE);
  // The bits are cleared as well as the toggles disabled: current_values copies the bits, so an
  // option left set would still reach the response file.
  if (!region_ok) p.bits &= ~OPT_REGION;
  if (!pen_ok) p.bits &= ~OPT_PEN_CODED;
  if (!flash_ok) p.bits &= ~OPT_FLASH;
  if (pen) p.bits &= ~(OPT_ANTIALIAS | OPT_FILTER | OPT_STEREO);
  for (int label : {G_ANTIALIAS, G_FILTER, G_STEREO, G_RANGE}) set_enabled(label, !pen);
  set_enabled(G_REGION, region_ok);
  set_enabled(G_PEN_CODED, pen_ok);
  set_enabled(G_FLASH, flash_ok);
  // Set after the clearing above, so a toggle whose option was just excluded shows as off. Passing
  // the masked bits as bool turns a bit such as 0x10000 into plain true.
  set_state(G_ANTIALIAS, p.bits & OPT_ANTIALIAS);
  set_state(G_HIGH_RES, (p.bits & OPT_ANTIALIAS) == OPT_ANTIALIAS_HIGH);
  set_state(G_FILTER, p.bits & OPT_FILTER);
  set_state(G_STEREO, p.bits & OPT_STEREO);
  set_state(G_INTERLACE, p.bits & OPT_INTERLACE);
  set_state(G_FLASH, p.bits & OPT_FLASH);
  set_state(G_SCALE, p.bits & OPT_SCALE);
  set_state(G_REGION, p.bits & OPT_REGION);
  set_state(G_PEN_CODED, p.bits & OPT_PEN_CODED);
  set_state(G_GRID, p.bits & OPT_GRID);
}

// panel_notify searches this table before its switch, so an option listed here needs no case
// there. For antialias the bit is the two-bit field, and option_toggled picks the level within it.
struct OptionToggle {
  int label;
  uint32_t bit;
  int group;  // its value group, or 0
};
constexpr OptionToggle kOptions[] = {
    {G_ANTIALIAS, OPT_ANTIALIAS, G_ANTIALIAS_GROUP}, {G_FILTER, OPT_FILTER, 0},
    {G_STEREO, OPT_STEREO, G_STEREO_GROUP},          {G_FLASH, OPT_FLASH, G_FLASH_GROUP},
    {G_SCALE, OPT_SCALE, G_SCALE_GROUP},             {G_REGION, OPT_REGION, G_REGION_GROUP},
    {G_PEN_CODED, OPT_PEN_CODED, 0},                 {G_INTERLACE, OPT_INTERLACE, 0},
};

void option_toggled(const OptionToggle& o, bool on) {
  Panel& p = panel();
  // For antialias this clears both level bits, so the level chosen next cannot be combined with
  // the old one.
  p.bits &= ~o.bit;
  if (on) p.bits |= o.bit == OPT_ANTIALIAS ? (state_of(G_HIGH_RES) ? OPT_ANTIALIAS_HIGH : OPT_ANTIALIAS_LOW) : o.bit;
  apply_exclusions();
  // Comes after the new bits are in place, because image_scale() reads the scale option from them.
  if (o.bit == OPT_SCALE) follow_image_scale();
  if (!o.group) return;
  // The bit is tested again because apply_exclusions may have cleared it; the group of an option
  // that did not stay on is closed.
  if (on && (p.bits & o.bit)) show_only_group(o.group);
  else FIg_erase(p.form, o.group);
}

// A typed value within its limits is stored; another is refused and the stored one shown.
bool take_value(int label, double* stored, double low, double high, const char* what) {
  double v = 0;
  FIg_get_value(panel().form, label, &v);
  // Written as a negated range test so that a NaN, which fails both comparisons, is refused too.
  if (!(v >= low && v <= high)) {
    message(std::string(what) + " must be from " + number_text(low) + " to " + number_text(high) + ".");
    show_number(label, *stored);
    return false;
  }
  *stored = v;
  return true;
}

// Writes the stored values back into the fields and sliders, so a field and its slider agree
// whichever was used, and a refused entry disappears.
void show_values() {
  Panel& p = panel();
  show_number(G_STEREO_FIELD, p.stereo);
  FIg_set_value(p.form, G_STEREO_SLIDER, p.stereo);
  show_number(G_FLASH_FIELD, p.flash);
  show_number(G_SCALE_FIELD, p.scale);
  FIg_set_value(p.form, G_SCALE_SLIDER, p.scale);
}

// ---- Files --------------------------------------------------------------------------------

PanelFile& target_file() { return panel().target == 0 ? panel().design : panel().output; }

void show_target() {
  const PanelFile& f = target_file();
  std::string shown = f.path;
  // The slash is added to the shown text alone, to tell a directory from a file; the stored path
  // is left as it is.
  if (f.directory && !shown.empty() && shown.back() != '/') shown += '/';
  show_text(G_PATH, shown);
}

// A path that would break the renderer's or the spooler's words, or is too long: refused
// with its message.
bool refuse_path(const std::string& path) {
  // The length comes first, so an overlong path is not repeated in a message. A path of exactly
  // JOB_PATH_MAX characters is accepted.
  if (path.size() > JOB_PATH_MAX) {
    message("Path longer than " + std::to_string(JOB_PATH_MAX) + " characters refused.");
    return true;
  }
  if (has_blank(path)) {
    message("No blanks allowed in a path: " + path);
    return true;
  }
  if (!readarg_keeps(path)) {
    message("No quotes or characters outside plain ASCII allowed in a path: " + path);
    return true;
  }
  return false;
}

// Takes a cleaned path as the target; the design-file test only for typed paths.
void take_target_path(std::string path, bool typed) {
  Panel& p = panel();
  // Each refusal or error below returns before p.output or p.design is assigned, so the previous
  // choice survives a bad path.
  if (refuse_path(path)) return;
  if (p.target == 1) {
    PathCheck c = check_output_path(path);
    // The default extension is for files, so a directory is left alone. The completed name may be
    // longer and may name another file, hence the second refuse_path and the second check.
    if (c.error == 0 && !c.is_directory) {
      path = with_default_extension(path, output_default_extension(p.type.value_or("")));
      if (refuse_path(path)) return;
      c = check_output_path(path);
    }
    if (c.error) {
      message(std::strerror(c.error));
      return;
    }
    p.output = PanelFile{path, c.is_directory};
    // An existing file brings a warning and is still taken as the output.
    if (c.exists && !c.is_directory)
      message(typed ? "Output file exists. Specify a new file or it will be over-written."
                    : "File exists. Specify a new file or it will be over-written.");
    return;
  }
  PathCheck c = check_design_path(path);
  // A name without an extension that is not found gets a second try with the design extension.
  // Should that fail too, c keeps the first result, so the error shown is the one for the name as
  // given.
  if (c.error == ENOENT && file_extension(path).empty()) {
    const std::string completed = with_default_extension(path, design_default_extension());
    if (refuse_path(completed)) return;
    PathCheck again = check_design_path(completed);
    if (again.error == 0) path = completed, c = again;
  }
  if (c.error) {
    message(std::strerror(c.error));
    return;
  }
  if (typed && !c.is_directory && !is_design_file_name(path)) {
    message("Not a design file");
    return;
  }
  p.design = PanelFile{path, c.is_directory};
  // The extent, the region and the frames depend on the design, so they are read again as soon as
  // it changes.
  read_view();
}

void path_typed() {
  const std::string typed = text_of(G_PATH);
  if (typed.size() > JOB_PATH_MAX) {
    // Called for its message: the path is already known to be too long, and it is turned away
    // before clean_job_path works on it.
    refuse_path(typed);
  } else if (typed.empty()) {
    // An emptied field clears the target. For the design that also brings back the screen's
    // extent.
    target_file() = PanelFile{};
    if (panel().target == 0) read_view();
  } else {
    take_target_path(clean_job_path(typed, cwd()), true);
  }
  // Runs after success and refusal alike, so the field shows the stored path and not the rejected
  // text.
  show_target();
}

// The file picker's event hook. The key of a keyboard event is taken here and 1 returned, with the
// interrupt key ending the program; other kinds of event give 0.
int picker_keys(uint32_t kind) {
  if (kind != KEYBOARD_EVENT) return 0;
  if (take_key() == QZX_KEY_INTERRUPT) panel_exit(0);
  return 1;
}

void pick_file() {
  Panel& p = panel();
  const bool design = p.target == 0;
  static const char* const kDesignFilters[] = {"(*.dgn)", "(*.dxf)", "(*.dwg)", "All Files (*)"};
  static const char* const kOutputFilters[] = {"(*.rgb)", "(*.bmp)", "(*.tif)", "(*.pcx)",
                                               "(*.tga)", "All Files (*)"};
  const PanelFile& f = target_file();
  // The picker opens in the target's own directory, or in the one its file lies in, and falls back
  // on the working directory when no target is set.
  std::string start = cwd();
  if (f.directory) start = f.path;
  else if (!f.path.empty()) start = output_directory_of(f.path, false, cwd());
  // The form is hidden while the picker is up and shown again afterwards, which is why the
  // hand-drawn preview has to be repainted at the end.
  FIf_erase(p.form);
  std::string dir, filter;
  file_picker_set_event_hook(picker_keys);
  std::unique_ptr<File_picker_names> names = file_picker_select_ex(
      design ? "Select model name" : "Select output name", start.c_str(), 0,
      design ? kDesignFilters : kOutputFilters,
      design ? int(std::size(kDesignFilters)) : int(std::size(kOutputFilters)), &dir, &filter);
  // The hook serves this one picker call, so it is taken off as soon as the call returns.
  file_picker_set_event_hook(nullptr);
  drain_events(REFRESH_EVENT);
  FIf_display(p.form);
  if (names && !names->empty()) {
    // The first name is the one used, completed from the picker's directory. With no name but a
    // directory, the directory itself becomes the target.
    std::string path = clean_job_path((*names)[0], dir.empty() ? cwd() : dir);
    take_target_path(path, false);
  } else if (!dir.empty()) {
    take_target_path(clean_job_path(dir, cwd()), false);
  }
  show_target();
  draw_preview();
}

// ---- Jobs -------------------------------------------------------------------------------

JobValues current_values(const std::string& output) {
  // A job gets a copy of the values, so later changes to the form leave queued jobs as they are.
  // The region and the other values are copied even when their options are off; response_lines
  // goes by the bits.
  const Panel& p = panel();
  JobValues v;
  v.bits = p.bits;
  v.stereo = p.stereo, v.flash = p.flash, v.scale = p.scale;
  const Region& r = p.extent.region;
  v.left = r.ileft, v.top = r.itop, v.right = r.iright, v.bottom = r.ibottom;
  v.type = p.type;
  v.design = p.design.path;
  v.output = output;
  return v;
}

// A fresh job directory in the settings directory, else in the user's own temporary one.
std::string fresh_job_dir() {
  std::string dir = new_job_dir(plat_settings_dir(true));
  if (dir.empty()) {
    const std::string temp = plat_user_temp_dir(kTempDirName);
    if (!temp.empty()) dir = new_job_dir(temp);
  }
  // Empty when neither place gave a directory; the callers test for that before they build a path
  // from it.
  return dir;
}

// Starts the spooler on the list; whether it started (the user is told when not).
bool start_spooler(const std::string& list) {
  const std::string spooler = plat_existing_path(panel().root + "/bin/spooler");
  // WINEXEC_FILE_NOT_FOUND and the results below it count as a failed start.
  if (WinExec({spooler, list}, kShowWindow) > WINEXEC_FILE_NOT_FOUND) return true;
  message("Executable not found! " + spooler);
  return false;
}

std::string program_of(const JobValues& v) { return panel().root + "/bin/" + renderer_of(v.bits); }

// A queue list line the spooler could not read back as its two words (a blank in the suite
// root or the job directory), or one too long: refused with its message.
bool refuse_queue_line(const std::string& program, const std::string& directory,
                       const std::string& name) {
  // The program starts with the suite root, so a blank there shows up in this word.
  for (const std::string& word : {program, directory}) {
    if (has_blank(word)) {
      message("No blanks allowed in a path: " + word);
      return true;
    }
  }
  // Adds up the line without building it: "/s/bin/ray", " @", "/j/" and "qzx0.cmd" make 10 + 2 + 3
  // + 8 = 23 characters.
  if (program.size() + std::strlen(kQueueLineJoin) + directory.size() + name.size() > JOB_PATH_MAX) {
    message("Queue line longer than " + std::to_string(JOB_PATH_MAX) + " characters refused.");
    return true;
  }
  return false;
}

// A job without a typed output type is written without "-o": its renderer takes the
// raster output of setup.txt, and fails on one it cannot write once the render has started.
bool refuse_setup_output() {
  // A typed type was already tested by type_typed before it was stored, so the setup's type is the
  // one left to check.
  if (panel().type) return false;
  const OutputSpec setup = setup_output_spec();
  if (renderers_write(setup.key)) return false;
  message(std::string("The renderers cannot write the output type: ") + setup.key);
  return true;
}

// The response file is written before the list that names it, and the list before the spooler is
// started on it, so the spooler is not sent to a file still to come. Trouble with a file or
// directory ends the program with status 1, while a refused line returns to the form.
void still_job() {
  Panel& p = panel();
  if (refuse_setup_output()) return;
  const JobValues v = current_values(p.output.path);
  const std::string dir = fresh_job_dir();
  if (dir.empty()) {
    qz_printf(1, "Error writing cmd file.\n");
    panel_exit(1);
  }
  // The directory is part of the line, so the line can be checked only once the directory exists.
  // Nothing has been written yet, and the directory is removed again on a refusal.
  if (refuse_queue_line(program_of(v), dir, response_name(0))) {
    plat_remove_empty_dir(dir);
    return;
  }
  // The job has a directory to itself, so the fixed number 0 cannot clash with the names the
  // queue's pool gives out.
  const std::string response = dir + response_name(0);
  const std::string line = program_of(v) + kQueueLineJoin + response;
  if (!write_response_file(response, v)) {
    qz_printf(1, "Error writing cmd file.\n");
    panel_exit(1);
  }
  const std::string list = dir + QUEUE_LIST_NAME;
  if (!write_job_queue_list(list, {line})) {
    qz_printf(1, "Error writing batch file.\n");
    panel_exit(1);
  }
  start_spooler(list);
}

// Serves both the list on the form and the list file, so the two agree. The lines contain
// batch_dir, and the shown list has to be refilled when that changes.
std::vector<std::string> queue_lines() {
  const Panel& p = panel();
  std::vector<std::string> lines;
  for (const QueuedJob& j : p.queue.jobs()) lines.push_back(queue_line(p.root, p.batch_dir, j));
  return lines;
}

// List 90 from the queue; entries taken out for a move are left out.
void fill_queue_list() {
  Panel& p = panel();
  std::vector<std::string> lines = queue_lines();
  // Both ends are included, hence the + 1. The two indexes must still fit the queue, so an edit
  // has to be ended before the queue is changed.
  if (p.edit == EDIT_RANGE_PLACE || p.edit == EDIT_ONE_PLACE)
    lines.erase(lines.begin() + long(p.edit_first), lines.begin() + long(p.edit_last) + 1);
  FIg_set_num_rows(p.form, G_QUEUE_LIST, 0);
  set_list_rows(p.form, G_QUEUE_LIST, 0, lines);
}

// The edit step and its three toggles are reset together, so none stays pressed without an edit
// under way.
void end_edit() {
  panel().edit = EDIT_NONE;
  for (int label : {G_MOVE_ONE, G_MOVE_RANGE, G_DELETE}) set_state(label, false);
}

// The jobs the form's values make now; empty with a message when they cannot be made.
std::vector<JobValues> current_jobs() {
  Panel& p = panel();
  std::vector<JobValues> jobs;
  const uint32_t mode = view_mode();
  // A still image makes one job with the output path itself; the frame modes below put a frame
  // line in its place.
  if (mode == VIEW_STILL) return {current_values(p.output.path)};
  const std::string dir = output_directory_of(p.output.path, p.output.directory, cwd());
  if (refuse_path(dir)) return {};
  std::vector<int> numbers;
  if (mode == VIEW_ONE_FRAME) {
    if (p.selected < 0 || size_t(p.selected) >= p.frames.size()) {
      message("Select a frame first.");
      return {};
    }
    numbers.push_back(p.frames[size_t(p.selected)].number);
  } else {
    // Testing the two ends is enough, since the frames between them lie within the same limits.
    numbers = {p.start_frame, p.end_frame};
  }
  // Checked before a range is counted out: a mistyped end frame would ask for millions of
  // jobs, none of which a renderer would take.
  for (int n : numbers) {
    if (n < FRAME_NUMBER_MIN || n > FRAME_NUMBER_MAX) {
      message("Frame numbers must be from " + std::to_string(FRAME_NUMBER_MIN) + " to " +
              std::to_string(FRAME_NUMBER_MAX) + ".");
      return {};
    }
  }
  if (mode == VIEW_RANGE) numbers = range_frames(p.start_frame, p.end_frame);
  for (int n : numbers) {
    const std::string line = frame_line(n, dir, p.base);
    // Checked for each frame because the number stands in the line twice: going from frame 99 to
    // 100 adds two characters. One line too long drops the jobs already made, so a range is queued
    // whole or not at all.
    if (line.size() > JOB_PATH_MAX) {
      message("Frame line longer than " + std::to_string(JOB_PATH_MAX) + " characters refused.");
      return {};
    }
    jobs.push_back(current_values(line));
  }
  return jobs;
}

void show_main_page(bool shown) {
  Panel& p = panel();
  for (int label : kMainPage) {
    if (shown) FIg_display(p.form, label);
    else FIg_erase(p.form, label);
  }
  // panel_notify goes by this flag: on the queue page Accept leads back, on the main page it
  // starts a still job.
  p.queue_page = !shown;
}

void queue_pressed(double value) {
  Panel& p = panel();
  // The toggle's release also arrives here and does nothing. The early returns below switch the
  // toggle off again, so that it can be pressed once more.
  if (value == 0) return;
  end_edit();
  if (!p.design.is_file()) {
    set_state(G_QUEUE, false);
    message("Must specify a design file.");
    return;
  }
  if (view_mode() == VIEW_STILL && !p.output.is_file()) {
    set_state(G_QUEUE, false);
    message("Must specify an output file name.");
    return;
  }
  if (refuse_setup_output()) {
    set_state(G_QUEUE, false);
    return;
  }
  // Made before a job directory is looked for, so values that yield no job leave no directory
  // behind.
  std::vector<JobValues> jobs = current_jobs();
  if (jobs.empty()) {
    set_state(G_QUEUE, false);
    return;
  }
  // The queue's files are written at the hand-over, and a started spooler's directory is
  // never the queue's again: the one made for a cleared queue serves again.
  if (!plat_is_directory(p.batch_dir)) p.batch_dir = fresh_job_dir();
  if (p.batch_dir.empty()) {
    set_state(G_QUEUE, false);
    message("Could not make a job directory.");
    return;
  }
  // The names are looked up without being taken, so each line can be checked as it will be written
  // while the queue is still unchanged. The jobs are added further down in the same order and so
  // receive these same names.
  const std::vector<int> names = p.queue.next_names(jobs.size());
  for (size_t k = 0; k < jobs.size(); ++k) {
    if (refuse_queue_line(program_of(jobs[k]), p.batch_dir, response_name(names[k]))) {
      set_state(G_QUEUE, false);
      // With jobs already in the queue the directory is still theirs and has to stay.
      if (p.queue.empty()) {  // no job of this directory is left to hand over
        plat_remove_empty_dir(p.batch_dir);
        p.batch_dir.clear();
      }
      return;
    }
  }
  show_main_page(false);
  show_only_group(0);
  // Accept is not among them, because on this page it is the way back to the main page.
  for (int label : {G_HAND_OVER, G_QUEUE, G_CANCEL}) FIg_disable(p.form, label);
  FIg_display(p.form, G_QUEUE_PAGE);
  for (const JobValues& v : jobs) p.queue.add(v);
  fill_queue_list();
}

void back_to_main_page() {
  Panel& p = panel();
  // Leaving the page drops an unfinished move or delete; the queued jobs themselves stay.
  end_edit();
  FIg_erase(p.form, G_QUEUE_PAGE);
  show_main_page(true);
  for (int label : {G_HAND_OVER, G_ACCEPT, G_QUEUE, G_CANCEL}) FIg_enable(p.form, label);
  set_state(G_QUEUE, false);
  // Puts the toggles and their enabled states back in line with the option bits now that the
  // gadgets are displayed again.
  apply_exclusions();
}

void hand_over() {
  Panel& p = panel();
  set_state(G_HAND_OVER, false);
  if (p.queue.empty()) {
    message("Must queue jobs first.");
    return;
  }
  // Empty here when an earlier attempt to make a directory failed, for example the one after the
  // previous hand-over, so it is tried once more.
  if (p.batch_dir.empty()) p.batch_dir = fresh_job_dir();
  if (p.batch_dir.empty()) {
    qz_printf(1, "Could not write to batch file : %s\n", (plat_settings_dir(false) + "/jobs/").c_str());
    panel_exit(1);
  }
  const std::string list = p.batch_dir + QUEUE_LIST_NAME;
  // The directory may have changed since the jobs were queued: every line is checked
  // again before anything is written.
  for (const QueuedJob& j : p.queue.jobs())
    if (refuse_queue_line(program_of(j.values), p.batch_dir, response_name(j.name))) return;
  std::string failed;
  // The response files come before the queue list, so the list does not name a file that could not
  // be written.
  if (!write_response_files(p.batch_dir, p.queue.jobs(), &failed)) {
    qz_printf(1, "Could not write to command file : %s\n", failed.c_str());
    panel_exit(1);
  }
  if (!write_job_queue_list(list, queue_lines())) {
    qz_printf(1, "Could not write to batch file : %s\n", list.c_str());
    panel_exit(1);
  }
  // After a failed start batch_dir is kept, and the next attempt writes the same files into it
  // again.
  if (!start_spooler(list)) return;
  // The spooler reads these files while it runs: the next hand-over writes elsewhere.
  p.batch_dir = fresh_job_dir();
  // The jobs stay queued after a hand-over, but their lines now name the new directory.
  fill_queue_list();
}

void queue_toggle(int label, double value) {
  Panel& p = panel();
  if (value == 0) {
    end_edit();
    return;
  }
  // The three toggles act as one choice: pressing one releases the others.
  for (int other : {G_MOVE_ONE, G_MOVE_RANGE, G_DELETE})
    if (other != label) set_state(other, false);
  // A move waiting for its place has its entries left out of the list. The step is reset first,
  // because fill_queue_list would otherwise leave them out again.
  if (p.edit == EDIT_RANGE_PLACE || p.edit == EDIT_ONE_PLACE) {
    p.edit = EDIT_NONE;
    fill_queue_list();
  }
  if (label == G_DELETE) p.edit = EDIT_DELETE, message("Select queue entry to delete.");
  if (label == G_MOVE_ONE) p.edit = EDIT_ONE, message("Select queue entry to move");
  if (label == G_MOVE_RANGE) p.edit = EDIT_RANGE_FIRST, message("Select begin range to move.");
}

void queue_row_clicked(int row) {
  Panel& p = panel();
  if (p.queue.empty()) {
    end_edit();
    return;
  }
  // The number of rows on show. With 5 jobs and entries 1 to 2 taken out for a move, 5 - (2 - 1 +
  // 1) = 3 rows are left.
  const size_t shown = p.edit == EDIT_RANGE_PLACE || p.edit == EDIT_ONE_PLACE
                           ? p.queue.jobs().size() - (p.edit_last - p.edit_first + 1)
                           : p.queue.jobs().size();
  // A click outside the rows changes nothing, and the edit goes on waiting for a valid one.
  const bool on_entry = row >= 0 && size_t(row) < shown;
  switch (p.edit) {
    case EDIT_DELETE:
      if (!on_entry) return;
      p.queue.remove(size_t(row));
      end_edit();
      break;
    case EDIT_ONE:
      if (!on_entry) return;
      // A single entry is moved as a range with equal ends, so the placing step serves both kinds
      // of move.
      p.edit_first = p.edit_last = size_t(row);
      p.edit = EDIT_ONE_PLACE;
      message("Select location to move to.");
      break;
    case EDIT_RANGE_FIRST:
      if (!on_entry) return;
      p.edit_first = size_t(row);
      p.edit = EDIT_RANGE_LAST;
      message("Select end range to move.");
      // Returns without refilling, because the entries stay in the list until the end of the range
      // is chosen.
      return;
    case EDIT_RANGE_LAST:
      if (!on_entry) return;
      p.edit_last = size_t(row);
      // The range may be clicked from either end; the later steps rely on first not being above
      // last.
      if (p.edit_last < p.edit_first) std::swap(p.edit_first, p.edit_last);
      p.edit = EDIT_RANGE_PLACE;
      message("Select location to move to.");
      break;
    case EDIT_ONE_PLACE:
    case EDIT_RANGE_PLACE:
      if (!on_entry) return;
      // The row was clicked in the shortened list, which is how JobQueue::move counts its last
      // argument: among the entries that remain.
      p.queue.move(p.edit_first, p.edit_last, size_t(row));
      // Comes before the refill below, so that the list shows the whole queue again.
      end_edit();
      break;
    default:
      return;
  }
  fill_queue_list();
}

void clear_queue() {
  Panel& p = panel();
  // The edit goes first: its indexes refer to entries that clearing takes away, and the refill
  // would still use them.
  end_edit();
  p.queue.clear();
  set_state(G_CLEAR, false);
  fill_queue_list();
}

// ---- Frames -------------------------------------------------------------------------------

void base_typed(int label) {
  Panel& p = panel();
  // The slashes are replaced because the base is put behind the directory in the frame line, where
  // a slash would lead into another directory.
  p.base = three_character_base(dashes_for_slashes(text_of(label)));
  // The one-frame and range groups each have a field for the same base, so both are kept equal.
  show_text(G_BASE_ONE, p.base);
  show_text(G_BASE_RANGE, p.base);
}

void view_mode_chosen(uint32_t mode) {
  Panel& p = panel();
  p.bits = (p.bits & ~OPT_VIEW_MODE) | mode;
  apply_exclusions();
  if (mode == VIEW_STILL) {
    FIg_erase(p.form, G_FRAME_GROUP);
    FIg_erase(p.form, G_RANGE_GROUP);
    return;
  }
  // The frame modes work from the design's view file, so the target goes back to the design. It
  // stays there, as the target switch has no effect outside still mode.
  p.target = 0;
  FIg_set_row_select(p.form, G_TARGET, 0, 0, 1);
  FIg_set_row_select(p.form, G_TARGET, 1, 0, 0);
  show_target();
  show_only_group(mode == VIEW_ONE_FRAME ? G_FRAME_GROUP : G_RANGE_GROUP);
  // The frames are read in these modes alone, so the file is read again now that the mode bits are
  // set.
  read_view();
}

void type_typed() {
  Panel& p = panel();
  const std::string text = text_of(G_TYPE);
  if (has_blank(text)) {
    message("No blanks allowed in the output type: " + text);
    show_text(G_TYPE, p.type.value_or(""));
    return;
  }
  if (!readarg_keeps(text)) {
    message("No quotes or characters outside plain ASCII allowed in the output type: " + text);
    show_text(G_TYPE, p.type.value_or(""));
    return;
  }
  // The type's first characters become the output file's extension: a separator there
  // would put the file into another directory.
  if (text.find_first_of("/\\") != std::string::npos) {
    message("No path separators allowed in the output type: " + text);
    show_text(G_TYPE, p.type.value_or(""));
    return;
  }
  // Taken at the start, such a job would fail when the renderer opens the image.
  if (!renderers_write(text)) {
    message("The renderers cannot write the output type: " + text);
    show_text(G_TYPE, p.type.value_or(""));
    return;
  }
  // An empty text means no type of its own: the job gets no "-o", and the setup's type is checked
  // when the job is made.
  p.type = text.empty() ? std::nullopt : std::optional<std::string>(text);
  if (!p.type || !p.output.is_file()) return;
  const std::string renamed = replace_output_extension(p.output.path, *p.type);
  // A refused path is turned into an error code so that one test covers both failures;
  // check_output_path is then not asked. The type stays changed even when the file keeps its old
  // name.
  const PathCheck c = refuse_path(renamed) ? PathCheck{EACCES} : check_output_path(renamed);
  if (c.error || c.is_directory) {
    message("Output extension not changed, privilege violation");
    return;
  }
  p.output.path = renamed;
  if (p.target == 1) show_target();
  message(c.exists ? "Output file exists. Specify a new file or it will be over-written."
                   : "Output file extension updated.");
}

void region_typed(int label, RegionSide side) {
  double v = 0;
  FIg_get_value(panel().form, label, &v);
  // Converting a double that does not fit a long is undefined, so the size is tested first. 12.7
  // becomes 12; a NaN or a huge number becomes -1, which set_region_value refuses.
  const long value = std::isfinite(v) && std::fabs(v) < 1e9 ? long(v) : -1;
  if (!set_region_value(&panel().extent, side, value)) {
    show_region();
    return;
  }
  // All four sides are shown, since the new value may have made two of them change places.
  show_region();
  draw_preview();
}

void frame_number_typed(int label, int* stored) {
  double v = 0;
  FIg_get_value(panel().form, label, &v);
  // Accepts what an int can hold and ignores the rest. The limits for frame numbers are applied
  // later, when current_jobs makes the jobs.
  if (std::isfinite(v) && std::fabs(v) <= 2147483647.0) *stored = int(v);
  show_number(label, *stored);
}

}  // namespace

// The single state the form's functions share, made on the first call.
Panel& panel() {
  static Panel state;
  return state;
}

// The values are overwritten in place, so references taken from panel() remain valid.
void panel_reset() { panel() = Panel{}; }

void panel_remove_unused_queue_dir() {
  if (!panel().batch_dir.empty()) plat_remove_empty_dir(panel().batch_dir);
}

// The jump unwinds to app_main, whose exit guard removes an unused queue directory. Control does
// not come back, and callers rely on that by carrying on without a return.
void panel_exit(int status) {
  Exit_tools();
  Jump_to_exit_with(status);
}

int panel_notify(intptr_t, int label, double value, FI_form* form) {
  Panel& p = panel();
  // Notifications for another form, or before p.form is set, are ignored.
  if (form != p.form) return 0;
  // Every action but the second corner ends a pending one (a click elsewhere has already;
  // Enter presses Accept without a click).
  drop_pending_corner();
  // Clears the previous action's message first, so what is on show afterwards belongs to this one.
  message("");
  for (const OptionToggle& o : kOptions)
    if (o.label == label) {
      option_toggled(o, value != 0);
      return 0;
    }
  switch (label) {
    case G_ACCEPT:
      if (p.queue_page) {
        back_to_main_page();
      } else if (view_mode() == VIEW_STILL) {
        if (!p.design.is_file()) message("Must specify a design file name .");
        else if (!p.output.is_file()) message("Must specify an output file name.");
        else still_job();
      }
      break;
    case G_CANCEL:
      FIf_delete(p.form);
      p.form = nullptr;
      panel_exit(0);
    case G_QUEUE: queue_pressed(value); break;
    case G_TARGET:
      // Outside still mode the target does not change; the two row selections below then undo what
      // the click did to the list.
      if (view_mode() == VIEW_STILL) p.target = 1 - p.target;
      FIg_set_row_select(p.form, G_TARGET, p.target, 0, 1);
      FIg_set_row_select(p.form, G_TARGET, 1 - p.target, 0, 0);
      show_target();
      break;
    case G_PATH: path_typed(); break;
    case G_PICK: pick_file(); break;
    case G_RAY:
    case G_SCANSHADE:
      // The renderer being switched off also reports, with 0; the one switched on sets the bit.
      if (value == 0) break;
      p.bits = label == G_SCANSHADE ? p.bits | OPT_SCANSHADE : p.bits & ~OPT_SCANSHADE;
      apply_exclusions();
      // The shaded renderer excludes flash, so an open flash group is closed along with the
      // option.
      if (!(p.bits & OPT_FLASH)) FIg_erase(p.form, G_FLASH_GROUP);
      break;
    case G_STILL: if (value != 0) view_mode_chosen(VIEW_STILL); break;
    case G_ONE_FRAME: if (value != 0) view_mode_chosen(VIEW_ONE_FRAME); break;
    case G_RANGE: if (value != 0) view_mode_chosen(VIEW_RANGE); break;
    case G_HIGH_RES:
      // Without antialias the level is not stored, since setting a level bit would switch the
      // option on.
      if (p.bits & OPT_ANTIALIAS)
        p.bits = (p.bits & ~OPT_ANTIALIAS) | (value != 0 ? OPT_ANTIALIAS_HIGH : OPT_ANTIALIAS_LOW);
      break;
    case G_STEREO_FIELD:
    case G_STEREO_SLIDER:
      take_value(label, &p.stereo, kStereoMin, kStereoMax, "The stereo angle");
      show_values();
      break;
    case G_FLASH_FIELD: take_value(label, &p.flash, kFlashMin, kFlashMax, "The flash value"); break;
    case G_SCALE_FIELD: {
      // The value is taken into a copy, so the image is rescaled only when a valid and different
      // scale was entered.
      const double old = p.scale;
      double scale = old;
      if (take_value(label, &scale, kScaleMin, kScaleMax, "The scale") && scale != old) {
        p.scale = scale;
        follow_image_scale();
      }
      show_values();
      break;
    }
    case G_LEFT: region_typed(label, REGION_LEFT); break;
    case G_TOP: region_typed(label, REGION_TOP); break;
    case G_RIGHT: region_typed(label, REGION_RIGHT); break;
    case G_BOTTOM: region_typed(label, REGION_BOTTOM); break;
    case G_GRID:
      p.bits = value != 0 ? p.bits | OPT_GRID : p.bits & ~OPT_GRID;
      draw_preview();
      break;
    case G_DIVISIONS: {
      double v = 0;
      FIg_get_value(p.form, label, &v);
      // Stored less one so that 1 to 16 fit the four bits: 16 becomes 15, and 15 shifted by 12 is
      // 0xF000. divisions() adds the one back.
      if (std::isfinite(v) && v >= GRID_DIVISIONS_MIN && v <= GRID_DIVISIONS_MAX)
        p.bits = (p.bits & ~OPT_GRID_DIVISIONS) | (uint32_t(int(v) - 1) << OPT_GRID_SHIFT);
      show_number(G_DIVISIONS, divisions());
      draw_preview();
      break;
    }
    case G_BASE_ONE:
    case G_BASE_RANGE: base_typed(label); break;
    case G_FRAME_LIST:
      if (!p.frames.empty()) p.selected = std::min(int(value), int(p.frames.size()) - 1);
      break;
    case G_RANGE_LIST:
      if (p.frames.empty()) break;
      {
        const int n = p.frames[size_t(std::clamp(int(value), 0, int(p.frames.size()) - 1))].number;
        // Clicks in the range list set the start and the end frame in turn.
        if (p.next_is_start) p.start_frame = n, show_number(G_START_FRAME, n);
        else p.end_frame = n, show_number(G_END_FRAME, n);
        p.next_is_start = !p.next_is_start;
      }
      break;
    case G_START_FRAME: frame_number_typed(label, &p.start_frame); break;
    case G_END_FRAME: frame_number_typed(label, &p.end_frame); break;
    case G_HAND_OVER: hand_over(); break;
    case G_QUEUE_LIST: queue_row_clicked(int(value)); break;
    case G_MOVE_ONE:
    case G_MOVE_RANGE:
    case G_DELETE: queue_toggle(label, value); break;
    case G_CLEAR: clear_queue(); break;
    case G_TYPE: type_typed(); break;
    default: break;
  }
  return 0;
}

int panel_button(FI_form* form, int x, int y, int button, int transition, int time) {
  Panel& p = panel();
  const bool click = transition == kSingleClick && button != kMenuButton;
  if (form == p.form && click && displayed_gadget(G_PREVIEW) && in_preview(x, y)) {
    ImageExtent& e = p.extent;
    if (p.bits & OPT_GRID) {
      // No corner can be pending here: the grid is switched through panel_notify, which drops one.
      set_region_to_cell(&e, divisions(), x, y);
    } else if (!p.corner_pending) {
      // Kept so that drop_pending_corner can restore it if the second corner is not clicked.
      p.before_corner = e.region;
      // The first corner alone: the region may stand the wrong way round until the second.
      e.region.left = e.region.ileft = preview_column(e, x);
      e.region.top = e.region.itop = preview_row(e, y);
      p.corner_pending = true;
    } else {
      // The first corner was stored as the region's left and top, and set_region_corners puts the
      // sides in order if the second lies above or to the left of it.
      set_region_corners(&e, e.region.ileft, e.region.itop, preview_column(e, x), preview_row(e, y));
      p.corner_pending = false;
    }
    show_region();
    draw_preview();
    // A click in the preview is used up here and is not passed on to the form's gadgets.
    return 0;
  }
  if (form == p.form && click) drop_pending_corner();
  FIf_process_button(form, x, y, button, transition, time);
  return 0;
}

void panel_start() {
  Panel& p = panel();
  // Found first because the form and symbol paths are built from it.
  p.root = find_suite_root().root;
  if (Enter_tools() != 0) {
    qz_printf(1, "Couldnt start graphics.\n");
    panel_exit(1);
  }
  Enable_events(kEventMask);
  if (FI_init() != 0) {
    qz_printf(1, "Couldnt start forms\n");
    panel_exit(1);
  }
  Screen_info screens[kScreenCount];
  Inq_screen_info(screens);
  // Must be known before read_view, which falls back on the screen's size.
  p.screen_width = screens[0].words[kInfoWidth];
  p.screen_height = screens[0].words[kInfoHeight];
  const std::string forms = p.root + "/orvant/forms_a";
  FI_set_form_path(forms.c_str());
  FI_set_symbol_path(forms.c_str());
  FI_set_keyboard_buffer(p.keyboard, int(sizeof p.keyboard));
  p.bits = 0;

  if (FIf_new(kFormUserValue, "render.frm", panel_notify, &p.form) != 0 || !p.form) {
    p.form = nullptr;
    qz_printf(1, "Couldnt create jobpanel form.\n");
    panel_exit(1);
  }
  uint32_t attrs = 0;
  FIf_get_attr(p.form, &attrs);
  FIf_set_attr(p.form, attrs | kFormAttributes);
  int width = 0, height = 0;
  FIf_get_size(p.form, &width, &height);
  // Centres the form, but keeps its corner on the screen when it is larger: 1280 and 600 give 340,
  // while 800 and 1000 give 0 instead of -100.
  FIf_set_location(p.form, std::max(0, (p.screen_width - width) / 2), std::max(0, (p.screen_height - height) / 2));
  FIf_set_orig_size(p.form, width - 1, height - 1);
  FIf_set_color(p.form, kFormColour);

  p.stereo = std::clamp(p.stereo, kStereoMin, kStereoMax);
  p.scale = std::clamp(p.scale, kScaleMin, kScaleMax);
  p.flash = std::clamp(p.flash, kFlashMin, kFlashMax);
  show_values();
  for (int g : kValueGroups) FIg_erase(p.form, g);
  apply_exclusions();
  // With the bits at 0 the renderer is "ray" and the mode still, so these two toggles are set to
  // match.
  set_state(G_RAY, true);
  set_state(G_STILL, true);
  read_view();
  show_number(G_DIVISIONS, divisions());
  show_number(G_START_FRAME, p.start_frame);
  show_number(G_END_FRAME, p.end_frame);

  FIf_display(p.form);
  // The window is asked for once the form is displayed; the preview needs its number for drawing.
  FIf_get_window(p.form, &p.window);
  FIf_set_button_intercept_routine(p.form, panel_button);
  show_text(G_BASE_ONE, p.base);
  show_text(G_BASE_RANGE, p.base);
}

void panel_loop() {
  Panel& p = panel();
  for (;;) {
    int shown = 0;
    // Ends the loop when the form is deleted, no longer displayed or cannot be asked, before
    // waiting for an event that might not come.
    if (!p.form || FIf_is_displayed(p.form, &shown) != 0 || !shown) return;
    uint32_t kind = 0;
    Wait_for_next_event(kEventMask, &kind);
    if (kind == KEYBOARD_EVENT) {
      const int key = take_key();
      if (key == QZX_KEY_INTERRUPT) panel_exit(0);
      // Enter and Escape press the gadgets themselves, so they pass through panel_notify like a
      // click on Accept or Cancel.
      if (key == QZX_KEY_ENTER) press_gadget(p.form, G_ACCEPT);
      else if (key == QZX_KEY_ESCAPE) press_gadget(p.form, G_CANCEL);
      continue;
    }
    if (kind == REFRESH_EVENT && FI_process_event(kind)) {
      // The forms library repaints its gadgets but knows nothing of the hand-drawn preview, so
      // that follows.
      draw_preview();
      continue;
    }
    // An event the forms do not take is cleared, so it does not come back on the next wait.
    if (!FI_process_event(kind)) FI_clear_event(kind);
  }
}
