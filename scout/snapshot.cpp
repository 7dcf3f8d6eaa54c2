// Snapshots of views: the capture (an off-screen render of a wireframe view, the planes
// of a shaded one, the window of the icon menu), the 24-bit screen copy in the suite's
// raster format, and the images written through the output specification form, one per
// name, stepping through the keyframes in sequence mode.
#include "scout/snapshot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "forms/layer.h"
#include "mated/impack.h"
#include "mated/outspec.h"
#include "mated/paths.h"
#include "platform/paths.h"
#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf.h"
#include "rqx/rqx.h"
#include "scout/commands.h"
#include "scout/display_type.h"
#include "scout/keyframe.h"
#include "scout/readout.h"
#include "scout/temp_draw.h"
#include "scout/update.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"
#include "scout/zb/zb.h"

namespace {

// Turns what a view shows into image files by two routes. With a file name, snapshot_view hands
// over to snapshot_to_file, which copies the picture row by row; without one it runs the form and
// writes an image for each name returned, moving on a frame between them in sequence mode. Both
// routes refuse names of files being read, use snap_capture to get the picture into the view's
// context, and give up when a button or delete event is pending. Cursors, drawing brackets, the
// current directory and the display mode are changed on the way and have to be put back.
constexpr int kSnapLevelWarning = 2;
constexpr int kSnapProgressField = 2;
constexpr int kSnapLeft = 3;
constexpr int kSnapPathShown = 40;
constexpr uint32_t kSnapStopEvents = BUTTON_EVENT | DELETE_EVENT;
constexpr double kSnapVideoAspect = 4.0 / 3.0;

// Asked between steps of the work, so a user can break off a long run; callers flush old button
// events first, or an earlier click would count as a stop.
bool snap_stop_pending() {
  uint32_t pending = 0;
  Inq_events(&pending);
  return (pending & kSnapStopEvents) != 0;
}

bool snap_is_shaded(const viewer_view* v) { return (v->flags & (VIEW_SHADED | VIEW_OUTLINE)) != 0; }

void snap_busy_cursors() {
  const viewer_state& s = viewer();
  for (viewer_view* v : s.views)
    if (v) Set_busy_cursor(v->win);
  if (s.menu_view) Set_busy_cursor(s.menu_view->win);
}

void snap_normal_cursors() {
  const viewer_state& s = viewer();
  for (viewer_view* v : s.views)
    if (v) Set_normal_cursor(v->win);
  if (s.menu_view) Set_normal_cursor(s.menu_view->win);
}

// The wireframe view drawn into its context's own image.
void snap_offscreen(viewer_view* v) {
  // The context's switch and the shared flag go on together around the update and off together
  // after it. If either stayed on, later updates would still be treated as off-screen ones.
  view_update_state& U = view_update();
  ZBoffscreen(v->zb, 1);
  U.offscreen_render = 1;
  update_view(v);
  ZBoffscreen(v->zb, 0);
  U.offscreen_render = 0;
  ZBflush(v->zb);
}

// Makes the view's picture readable from its context; true when the line display had to
// be left for a software z-buffer.
bool snap_capture(viewer_view* v) {
  viewer_state& s = viewer();
  // The order of the cases matters: edge mode is settled first, whatever the view's flags say.
  // There a covered window is raised and redrawn before its picture is used.
  if (s.edge_mode) {
    int obscured = 0;
    Inq_win_obscured(v->win, &obscured);
    if (obscured) {
      Raise_win(v->win);
      update_view(v);
    }
    return false;
  }
  if (snap_is_shaded(v)) {
    // A shaded view outside gpipe mode needs no new rendering. In gpipe mode that mode is left
    // first, and the true result tells the caller that it has to be entered again.
    if (!s.gpipe_mode) return false;
    cmd_gl_off(nullptr);
    return true;
  }
  if (s.gpipe_mode) {
    render_offscreen();
    return true;
  }
  if (v->zb) snap_offscreen(v);
  return false;
}

// Passes on the library's status, where nonzero means failure, so a chain of calls joined by ||
// stops at the first one that fails.
int snap_set(GFILE* f, int id, int32_t value) { return rqx_set_hdr_data(f, id, &value); }

void snap_report_write_failure(const char* file_name) {
  qz_printf(kSnapLevelWarning, "Cannot write %s: the snapshot was not saved.\n", file_name);
}

// File ids are compared when both names have one, so two spellings of the same file match.
// Otherwise the full paths decide.
bool snap_same_file(const std::string& a, const std::string& b) {
  PlatFileId ia, ib;
  if (plat_file_id(a, &ia) && plat_file_id(b, &ib)) return ia == ib;
  return plat_full_path(a) == plat_full_path(b);
}

// Steps the sequence on; false when the frame did not advance (the last was written).
bool snap_next_frame(viewer_view* v) {
  // The step itself draws the next frame. For a wireframe view that drawing must also go into the
  // context's image, because snap_capture runs only once, before the first image.
  const bool wire = !snap_is_shaded(v) && !viewer().edge_mode && v->zb;
  auto step = [&] {
    if (wire) {
      view_update().offscreen_render = 1;
      ZBoffscreen(v->zb, 1);
    }
    cmd_frame_show_next(nullptr);
    if (wire) {
      ZBoffscreen(v->zb, 0);
      view_update().offscreen_render = 0;
      ZBflush(v->zb);
    }
  };
  const int before = v->frame;
  step();
  if (v->frame != before) return true;
  // One step that leaves the frame unchanged is not yet taken as the end; only a second one
  // without effect is.
  step();
  return v->frame != before;
}

// The icon menu's window pixels as three planes.
bool snap_window_planes(viewer_view* v, int* w, int* h, std::vector<uint8_t>* planes) {
  *w = v->width;
  *h = v->height;
  if (*w <= 0 || *h <= 0) return false;
  const size_t size = size_t(*w) * size_t(*h);
  std::vector<uint8_t> rgbx(size * 4);
  if (Get_rgb_block(v->win, 0, 0, *w - 1, *h - 1, rgbx.data()) != 0) return false;
  planes->resize(size * 3);
  // Sorts four-byte pixels into three planes laid end to end and drops the fourth byte. In an
  // image of two pixels, the green of pixel 1 goes from byte 5 to byte 3.
  for (size_t i = 0; i < size; ++i)
    for (int c = 0; c < 3; ++c) (*planes)[c * size + i] = rgbx[4 * i + c];
  return true;
}

}  // namespace

// Compares the name with the drawing and with each loaded reference. An empty name matches
// nothing.
bool snapshot_name_is_read_file(const char* file_name) {
  if (!file_name || !*file_name) return false;
  const std::string name = plat_native_path(file_name);
  const viewer_state& s = viewer();
  if (!s.design_path.empty()) {
    // The drawing as given when that is a whole path, and in its own directory: a relative
    // name was taken from where the program started, which is no longer current, and here
    // would name whatever lies under it in the current directory.
    const std::string given = plat_native_path(s.design_path);
    if (!given.empty() && given[0] == '/' && snap_same_file(name, given)) return true;
    // Both kinds of slash end the directory part, so a path written either way gives the bare file
    // name to look for in the drawing's directory.
    const size_t slash = s.design_path.find_last_of("/\\");
    const std::string base = slash == std::string::npos ? s.design_path : s.design_path.substr(slash + 1);
    if (!s.dgn_dir.empty() && snap_same_file(name, plat_native_path(s.dgn_dir + "/" + base))) return true;
  }
  // References are numbered from 1, and the array's size limits the loop as well as the count.
  for (int i = 1; i <= pwrf_reference_count && i < int(std::size(pwrf_references)); ++i) {
    const PWRF_FILE* ref = pwrf_references[i];
    if (!ref || !ref->file_name[0]) continue;
    // A relative reference name is joined straight to pwrf_path, with no separator added.
    const std::string found = ref->file_name[0] == '/' ? ref->file_name : std::string(pwrf_path) + ref->file_name;
    if (snap_same_file(name, plat_native_path(found))) return true;
  }
  return false;
}

// Each group of rows a, b, c becomes two rows weighted (2a + b) / 3 and (b + 2c) / 3, averaged
// over two columns, hence the division by 6. Flat rows of 90, 60 and 30 give 80 and 40. The sum is
// at most 6 * 255, so the result fits a byte. An odd last column is dropped.
void reduce_video_plane(const uint8_t* plane, int width, int height, std::vector<uint8_t>* out) {
  const int ow = width / 2, oh = height * 2 / 3;
  out->assign(size_t(ow > 0 ? ow : 0) * size_t(oh > 0 ? oh : 0), 0);
  if (ow <= 0 || oh <= 0) return;
  auto row = [&](int y) { return plane + size_t(std::min(y, height - 1)) * size_t(width); };
  for (int m = 0; 2 * m < oh; ++m) {
    const uint8_t* a = row(3 * m);
    const uint8_t* b = 3 * m + 1 < height ? row(3 * m + 1) : a;
    const uint8_t* c = 3 * m + 2 < height ? row(3 * m + 2) : b;
    uint8_t* top = out->data() + size_t(2 * m) * size_t(ow);
    // An odd output height leaves the last group without a second row: 5 rows in give 3 out, and
    // rows 3 and 4 make only the top one.
    uint8_t* bottom = 2 * m + 1 < oh ? top + ow : nullptr;
    for (int k = 0; k < ow; ++k) {
      const int j = 2 * k, j2 = j + 1 < width ? j + 1 : j;
      top[k] = uint8_t((2 * (a[j] + a[j2]) + b[j] + b[j2]) / 6);
      if (bottom) bottom[k] = uint8_t((b[j] + b[j2] + 2 * (c[j] + c[j2])) / 6);
    }
  }
}

void snapshot_to_file(viewer_view* v, const char* file_name) {
  if (!v || !v->zb || v->width <= 0 || v->height <= 0) return;
  // Checked before the file is opened for writing, so a refused name is never touched.
  if (snapshot_name_is_read_file(file_name)) {
    qz_printf(kSnapLevelWarning, "Refusing to write %s: it is the drawing or one of its reference files.\n",
              file_name);
    return;
  }
  const size_t row = size_t(v->width) + 1;
  std::vector<uint8_t> r(row), g(row), b(row);
  Flush_button_events();
  snap_capture(v);
  // Stopping here leaves nothing to clean up, as no file has been opened yet.
  if (snap_stop_pending()) return;
  GFILE* f = rqx_open_w(file_name);
  if (!f) return snap_report_write_failure(file_name);
  // The background is split from 0xRRGGBB into three header values: 0x102030 is stored as 16, 32
  // and 48.
  const uint32_t bg = v->background;
  char title[] = "scout snapshot";
  double aspect = 1.0;
  char text[] = "24 bit screen copy";
  if (snap_set(f, RQX_HDR_STANDARD, RQX_STD_CALV) || snap_set(f, RQX_HDR_WIDTH, v->width) ||
      snap_set(f, RQX_HDR_HEIGHT, v->height) || snap_set(f, RQX_HDR_DATA_TYPE, RQX_DT_RGB_BYTERUNS) ||
      snap_set(f, RQX_HDR_APP_VALUE1, int32_t((bg >> 16) & 0xFF)) ||
      snap_set(f, RQX_HDR_APP_VALUE2, int32_t((bg >> 8) & 0xFF)) ||
      snap_set(f, RQX_HDR_APP_VALUE3, int32_t(bg & 0xFF)) || rqx_set_hdr_data(f, RQX_HDR_TITLE, title) ||
      rqx_set_hdr_data(f, RQX_HDR_PIXEL_ASPECT, &aspect) || rqx_set_hdr_data(f, RQX_HDR_APP_TEXT, text) ||
      rqx_write_header(f)) {
    snap_report_write_failure(file_name);
    // From here on a failure has to discard the open file rather than close it.
    rqx_discard(f);
    return;
  }

  snap_busy_cursors();
  Begin_draw(v->win);
  Flush_draw(v->win);
  // Temporary drawing still open on the view is ended before its rows are read.
  if (v->temp_depth > 0) end_temp_drawing(v);
  std::time_t last = std::time(nullptr);
  char shown[kSnapPathShown + 1] = "";
  abbreviate_path(shown, sizeof shown, file_name);
  bool written = true;
  for (int i = 0; i < v->height && written; ++i) {
    const std::time_t now = std::time(nullptr);
    // The clock counts whole seconds, so the message changes about once a second instead of on
    // every line.
    if (now != last) {
      last = now;
      char message[128];
      std::snprintf(message, sizeof message, "Writing %s - line %d of %d", shown, i + 1, v->height);
      Set_msg_field(kSnapProgressField, kSnapLeft, message);
    }
    ZBgetrow(v->zb, 0, v->width - 1, i, r.data(), g.data(), b.data());
    written = rqx_put_rgb_line(f, r.data(), g.data(), b.data()) == 0;
  }
  End_draw(v->win);
  Flush_draw(v->win);
  snap_normal_cursors();
  // A copy that could not be written whole is dropped (a file it was to replace stays).
  if (!written) {
    snap_report_write_failure(file_name);
    rqx_discard(f);
    return;
  }
  rqx_close(f);
  // The status is asked for after closing, because the last writing may fail only then.
  int32_t status = 0;
  rqx_get_env(RQX_ENV_LAST_STATUS, &status);
  if (status != 0) snap_report_write_failure(file_name);
}

void snapshot_view(viewer_view* v, const char* file_name) {
  if (!v) return;
  if (file_name) return snapshot_to_file(v, file_name);
  viewer_state& s = viewer();
  // The keyframe range is offered to the form as the start and end of a sequence.
  int first = 0, last = 0;
  get_keyframe_range(&first, &last);
  outspec_seq_start = first;
  outspec_seq_end = last;
  // Relative names from the form are taken from the output directory. Each way out below has to
  // return to the drawing's directory, on which other relative names depend.
  set_current_dir(s.out_dir.c_str());
  char** names = nullptr;
  const int result = run_output_spec_form("Snapshot", "Output File", "Write Raster Image", -1, -1, &names);
  if (result != 0) {
    // Result 1 ends without a message, and so does a code outside the range looked up in the text
    // table.
    if (result != 1 && result < IMP_MERGE_MISMATCH + 1 && result > 0)
      qz_printf(kSnapLevelWarning, "%s\n", impack_error_texts[result]);
    set_current_dir(s.dgn_dir.c_str());
    return;
  }
  if (!names || !names[0]) {
    set_current_dir(s.dgn_dir.c_str());
    return;
  }
  s.screen_saver_ok = 0;
  Flush_button_events();
  // The ratio is shared state, so it is reset on every run; otherwise a video run would leave its
  // 4:3 behind for the next one.
  imp_aspect_ratio = 1.0;
  const bool video = display_type().video_frame != 0;
  if (video) imp_aspect_ratio = kSnapVideoAspect;
  // A view without a context is handled like the icon menu: its pixels come from the window, and
  // it takes no part in sequences.
  const bool menu = v == s.menu_view || !v->zb;
  if (outspec_sequence_on && !menu) {
    // The view goes to the first frame before snap_capture, since the capture renders whatever
    // frame is current. The step of 1 makes the sequence visit the frames one by one.
    if (v->frame != outspec_seq_start) goto_frame(outspec_seq_start);
    set_frame_step(1);
  }
  const bool left_gpipe = menu ? false : snap_capture(v);

  for (char** name = names; *name; ++name) {
    if (snap_stop_pending()) break;
    if (snapshot_name_is_read_file(*name)) {
      qz_printf(kSnapLevelWarning, "Refusing to write %s: it is the drawing or one of its reference files.\n",
                *name);
      continue;
    }
    snap_busy_cursors();
    Begin_draw(v->win);
    Flush_draw(v->win);
    int w = 0, h = 0;
    // block is released on both ways out of a pass, and only after the planes have been written.
    // It stays null for the menu, which free accepts.
    uint8_t *r = nullptr, *g = nullptr, *b = nullptr, *block = nullptr;
    std::vector<uint8_t> window_planes;
    if (menu) {
      if (snap_window_planes(v, &w, &h, &window_planes)) {
        const size_t size = size_t(w) * size_t(h);
        r = window_planes.data();
        g = r + size;
        b = g + size;
      }
    } else {
      ZBgetimage(v->zb, &w, &h, &r, &g, &b, &block);
    }
    // Without a picture the whole run ends, after the drawing bracket and the cursors of this pass
    // have been undone.
    if (w <= 0 || h <= 0 || !r) {
      std::free(block);
      End_draw(v->win);
      snap_normal_cursors();
      break;
    }
    std::vector<uint8_t> rr, rg, rb;
    int ow = w, oh = h;
    if (video) {
      reduce_video_plane(r, w, h, &rr);
      reduce_video_plane(g, w, h, &rg);
      reduce_video_plane(b, w, h, &rb);
      // These sizes must follow the same formula as reduce_video_plane: 640 x 480 becomes 320 x
      // 320. The reduced planes live until the end of the pass, so the pointers hold during the
      // write.
      ow = w / 2;
      oh = h * 2 / 3;
      r = rr.data();
      g = rg.data();
      b = rb.data();
    }
    outspec_set_background((v->background >> 16) & 0xFF, (v->background >> 8) & 0xFF, v->background & 0xFF);
    const int status = write_rgb_planes(*name, ow, oh, r, g, b);
    if (status != 0 && status <= IMP_MERGE_MISMATCH) qz_printf(kSnapLevelWarning, "%s\n", impack_error_texts[status]);
    std::free(block);
    End_draw(v->win);
    Flush_draw(v->win);
    snap_normal_cursors();
    // Ends the run when the sequence has no further frame, even if names are left.
    if (outspec_sequence_on && !menu && !snap_next_frame(v)) break;
  }
  s.screen_saver_ok = 1;
  // Entered again only if snap_capture left it, and only after the last image, so that all frames
  // are read from the same kind of display.
  if (left_gpipe) cmd_gpipe(nullptr);
  set_current_dir(s.dgn_dir.c_str());
}

void cmd_snapshot(menu_entry*) { snapshot_view(viewer().primary_view, nullptr); }

void cmd_snapshot_menu(menu_entry*) { snapshot_view(viewer().menu_view, nullptr); }

void cmd_snapshot_file(menu_entry* entry) {
  // A missing argument must not reach snapshot_view, where a null name would open the form
  // instead.
  if (!entry || !entry->value_given || !entry->argument || !*entry->argument) return;
  snapshot_view(viewer().primary_view, entry->argument);
}
