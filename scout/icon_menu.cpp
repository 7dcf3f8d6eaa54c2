// The icon menu. The entry file (menu.kxb) and picture (menu.rgb) come from the current
// directory when an entry file lies there, else from <root>/scout/. The picture converted
// to the window's size and depth is cached as a raw pixel block (<settings dir>, then
// <root>/scout/, then the temporary directory). Entries are read field by field; the dials
// and sliders of "D" and "S" entries show their value in a box beside the entry.

#include "scout/icon_menu.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>

#include "forms/layer.h"
#include "forms/symbol_font.h"
#include "platform/byteorder.h"
#include "platform/paths.h"
#include "qzprintf/qzprintf.h"
#include "scout/commands.h"
#include "scout/messages.h"
#include "scout/temp_draw.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"

namespace {

constexpr char kMenuEntryFile[] = "menu.kxb";
constexpr char kMenuPicture[] = "menu.rgb";
constexpr uint32_t kMenuAllPlanes = 0xFFFFFF;
// Most bytes put_bands and get_bands move in one call. Rows of 2400 bytes go 27 to a band; a row
// longer than the limit still goes as a band of its own.
constexpr int kMenuBandBytes = 65535;
constexpr size_t kMenuFilePiece = 8192;
constexpr int kMenuWideWindow = 850;
// Keeps scaled coordinates within what a signed 16-bit number holds.
constexpr int kMenuCoordinateLimit = 32767;
// The most entries an entry file is read with: far more hot spots than a window can hold; a longer file is none.
constexpr size_t kMenuMaxEntries = 65536;
constexpr int kMenuValueText = 80;
constexpr int kMenuLevelError = 1;
constexpr char kMenuBackspace = 8, kMenuDelete = 127;
constexpr int kMenuFallbackWidth = 7, kMenuFallbackHeight = 8, kMenuFallbackOffset = 4;
constexpr double kMenuHalfDegree = 0.008726646;      // radians in half a degree
// Turns the half angle that atan2 gives in radians into the whole cone in degrees: a 50 mm lens
// gives atan(21.6333 / 50) = 0.408, so about 46.8 degrees.
constexpr double kMenuConeDegrees = 114.59155902616465;  // 2 x degrees per radian
constexpr double kMenuRadians = 0.017453292;
constexpr double kMenuFrameHalf = 21.6333;  // half the diagonal of a 35 mm frame
constexpr float kMenuDefaultCone = 46.0f;

// Shared by the whole menu. Each entry is allocated by itself so that its address, which the links
// hold, stays put when the vector grows.
struct icon_menu_state {
  std::vector<std::unique_ptr<menu_entry>> entries;
  // Is 1 until load_icon_menu first runs; only that run may write the picture cache.
  int first_load = 1;
  // The value box: its rectangle, the pixels under it, its text area, colours and text.
  int box_width = 0, box_height = 0;
  int bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
  int sx1 = 0, sy1 = 0, sx2 = 0, sy2 = 0;  // the saved part (inside the window)
  // Empty means there is nothing to put back, and hide_value_box then leaves the window's pixels
  // alone.
  std::vector<uint8_t> saved;
  int tx1 = 0, ty1 = 0, tx2 = 0, ty2 = 0;
  // show_value_box sets these to white on dark grey; slider_follow may change them before each
  // text it shows.
  uint32_t text_colour = 0, text_background = 0;
  std::string text;
};

icon_menu_state& menu_state() {
  static icon_menu_state m;
  return m;
}

// Tested on the double, before any conversion to int, because converting a double that int cannot
// hold is undefined.
bool fits_window_layer(double v) {
  return std::isfinite(v) && v >= -kMenuCoordinateLimit && v <= kMenuCoordinateLimit;
}

// Rounds to the nearest pixel for values from 0 up: 101 at a factor of 0.5 is 50.5, plus 0.5 is
// 51. Callers check first that the result fits.
int scaled_coordinate(int32_t v, double factor) { return int(std::trunc(v * factor + 0.5)); }

bool starts_with(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

void set_keyin(menu_entry* e, const char* keyin) {
  std::snprintf(e->keyin, sizeof e->keyin, "%s", keyin);
}

// The keyin's last character before a final "!" or "*" (the marks of repeating keyins).
char last_keyin_char(const char* keyin) {
  size_t n = std::strlen(keyin);
  // Only one mark is dropped. A keyin that is empty or just a mark yields '\0', which matches no
  // axis or cone letter.
  if (n && (keyin[n - 1] == '!' || keyin[n - 1] == '*')) --n;
  return n ? keyin[n - 1] : '\0';
}

bool is_axis_keyin(const char* keyin) {
  const char c = last_keyin_char(keyin);
  return c == 'x' || c == 'y' || c == 'z';
}

void menu_rect(int win, int x1, int y1, int x2, int y2) {
  Move_to(win, x1, y1);
  Draw_to(win, x2, y1);
  Draw_to(win, x2, y2);
  Draw_to(win, x1, y2);
  Draw_to(win, x1, y1);
}

void enable_menu_planes(const viewer_view* menu) {
  // With a power of two colours, colours - 1 has a bit set for each plane: 256 colours give the
  // mask 255.
  Set_win_plane_mask(menu->win, 0,
                     viewer().true_color ? kMenuAllPlanes : uint32_t(menu->colours - 1));
}

// The whole file, when it holds at most `limit` bytes.
bool read_whole(FILE* f, std::vector<uint8_t>* bytes, size_t limit) {
  bytes->clear();
  uint8_t piece[kMenuFilePiece];
  for (;;) {
    const size_t n = std::fread(piece, 1, sizeof piece, f);
    bytes->insert(bytes->end(), piece, piece + n);
    // Checked after each piece, so an oversized file costs at most one piece more than the limit.
    // The bytes read so far stay in the vector; the caller must go by the result.
    if (bytes->size() > limit) return false;
    if (n < sizeof piece) return !std::ferror(f);
  }
}

bool write_whole(FILE* f, const std::vector<uint8_t>& bytes) {
  for (size_t at = 0; at < bytes.size(); at += kMenuFilePiece) {
    const size_t n = std::min(kMenuFilePiece, bytes.size() - at);
    if (std::fwrite(bytes.data() + at, 1, n, f) != n) return false;
  }
  return true;
}

// The rows of one band of the window's pixel block.
int band_rows(int row_bytes) { return row_bytes > 0 ? std::max(1, kMenuBandBytes / row_bytes) : 1; }

// The row length comes from the block's size divided by the height, so the height must be above 0.
// A block of 1,920,000 bytes for 600 rows has 3200 bytes a row, 20 rows a band and 30 bands.
void put_bands(const viewer_view* menu, const std::vector<uint8_t>& block) {
  const int w = menu->width, h = menu->height;
  const int row_bytes = int(block.size() / size_t(h));
  const int rows = band_rows(row_bytes);
  for (int y = 0; y < h; y += rows) {
    const int last = std::min(h, y + rows) - 1;
    Put_pixel_block(menu->win, 0, y, w - 1, last, 0, block.data() + size_t(y) * size_t(row_bytes));
  }
}

// The block must already have its full size. Its rows are laid out as put_bands expects them,
// which lets a block saved from here be put back later.
void get_bands(const viewer_view* menu, std::vector<uint8_t>* block) {
  const int w = menu->width, h = menu->height;
  const int row_bytes = int(block->size() / size_t(h));
  const int rows = band_rows(row_bytes);
  for (int y = 0; y < h; y += rows) {
    const int last = std::min(h, y + rows) - 1;
    Get_pixel_block(menu->win, 0, y, w - 1, last, 0, block->data() + size_t(y) * size_t(row_bytes));
  }
}

// The places a cache is read from, in order.
std::vector<std::string> cache_places(const std::string& name) {
  std::vector<std::string> places;
  const std::string settings = plat_settings_dir(false);
  if (!settings.empty()) places.push_back(settings + "/" + name);
  places.push_back(viewer().root_dir + "/scout/" + name);
  places.push_back(plat_temp_dir() + "/" + name);
  return places;
}

bool read_cache(const std::string& name, std::vector<uint8_t>* block) {
  // A file that is absent or of the wrong size just moves the search on, and the block is
  // untouched until one fits.
  for (const std::string& path : cache_places(name))
    if (read_menu_cache_file(path.c_str(), block)) return true;
  return false;
}

void write_cache(const std::string& name, const std::vector<uint8_t>& block) {
  const std::string settings = plat_settings_dir(true);
  const std::string places[] = {settings.empty() ? std::string() : settings + "/" + name,
                                plat_temp_dir() + "/" + name};
  // Stops at the first place that takes the whole block. The root directory is searched when
  // reading but not written here.
  for (const std::string& path : places) {
    if (path.empty()) continue;
    FILE* f = plat_fopen(path.c_str(), "wb");
    if (!f) continue;
    const bool ok = write_whole(f, block);
    // The result of fclose counts too, since buffered bytes may reach the disk only then. A file
    // cut short does not match the block's size and is passed over on reading.
    if (std::fclose(f) == 0 && ok) return;
  }
}

// The value box's size, worked out once from the small font's letter A.
void value_box_size(icon_menu_state& m) {
  if (m.box_width) return;
  const viewer_state& s = viewer();
  int m1 = 0, m2 = 0, m3 = 0, m4 = 0, m5 = 0, m6 = 0;
  if (Inq_symbol_attr(s.font_small, 'A', &m1, &m2, &m3, &m4, &m5, &m6) != 0) {
    qz_printf(kMenuLevelError, "Failed to Inq_symbol_attr (%d, 'A', ...)\n", s.font_small);
    m4 = kMenuFallbackOffset;
    m5 = kMenuFallbackWidth;
    m6 = kMenuFallbackHeight;
  }
  // Room for 14 characters and a border of 5 pixels on each side. The fallback sizes give 14 * 7 +
  // 10 = 108 wide and 2 * 4 + 8 + 10 = 26 high.
  m.box_width = 14 * m5 + 10;
  m.box_height = 2 * m4 + m6 + 10;
}

double snap_tenth(double x) { return std::trunc(x * 10.0 + 0.5) / 10.0; }

double eye_target_distance() {
  const viewer_view* p = viewer().primary_view;
  if (!p) return 0.0;
  const double dx = p->target[0] - p->eye[0], dy = p->target[1] - p->eye[1],
               dz = p->target[2] - p->eye[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The step of axis sliders and of the fog slider: one master, sub or positional unit,
// the largest below a tenth of the primary view's eye-to-target distance, times ten while
// ten of it stay below that tenth.
double slider_unit(double distance) {
  // Without a design all three units are 1. At a distance of 5000, t is 500 and the unit grows
  // from 1 to 10 to 100; it stops there because 1000 is not below 500.
  const double t = std::trunc(distance / 10.0);
  PWRF_FILE* design = viewer().design;
  int32_t master = 1, sub = 1, positional = 1;
  if (design) {
    pwrf_ascii_to_int(design, "1", &master);
    pwrf_ascii_to_int(design, ":1", &sub);
    pwrf_ascii_to_int(design, "::1", &positional);
  }
  double u = master < t ? master : sub < t ? sub : positional;
  // The loop below would not end with a unit of 0, and slider_follow divides by the result.
  if (u < 1.0) u = 1.0;
  while (10.0 * u < t) u *= 10.0;
  return u;
}

std::string units_text(double value) {
  char text[64] = "";
  // With a design the value is rounded and written in the design's units; without one its fraction
  // is cut off.
  if (viewer().design) {
    pwrf_int_to_ascii(viewer().design, int32_t(std::lround(value)), text);
  } else {
    std::snprintf(text, sizeof text, "%d", int(value));
  }
  return text;
}

}  // namespace

bool decode_menu_entries(const unsigned char* bytes, size_t size, int width, int height,
                         std::vector<menu_entry>* entries) {
  entries->clear();
  // The smallest file accepted is 8 + 88 = 96 bytes. This test also keeps the reads below inside
  // the buffer.
  if (size < size_t(MENU_HEADER_BYTES) + MENU_RECORD_BYTES ||
      (size - MENU_HEADER_BYTES) % MENU_RECORD_BYTES != 0)
    return false;
  const int32_t design_w = int32_t(plat_get_le32(bytes));
  const int32_t design_h = int32_t(plat_get_le32(bytes + 4));
  if (design_w < 0 || design_h < 0) return false;
  // A design size of 0 leaves that direction unscaled. A design 1000 wide in a window 500 wide
  // gives 0.5.
  const double ax = design_w ? double(width) / design_w : 1.0;
  const double ay = design_h ? double(height) / design_h : 1.0;
  const size_t count = (size - MENU_HEADER_BYTES) / MENU_RECORD_BYTES;
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* r = bytes + MENU_HEADER_BYTES + i * MENU_RECORD_BYTES;
    menu_entry e{};
    // The record marked by 0 is still an entry itself; whatever follows it is ignored.
    const bool last = plat_get_le32(r) == 0;
    const int32_t x1 = int32_t(plat_get_le32(r + 4)), y1 = int32_t(plat_get_le32(r + 8));
    const int32_t x2 = int32_t(plat_get_le32(r + 12)), y2 = int32_t(plat_get_le32(r + 16));
    float floats[9];
    for (int k = 0; k < 9; ++k) floats[k] = plat_get_le_float(r + 20 + 4 * k);
    // Copies 23 of the field's 24 bytes and ends the text by hand, as the file need not hold a
    // terminator.
    std::memcpy(e.keyin, r + 56, MENU_KEYIN_BYTES - 1);
    e.keyin[MENU_KEYIN_BYTES - 1] = '\0';
    e.value = plat_get_le_float(r + 80);
    e.value_given = int32_t(plat_get_le32(r + 84));
    for (float f : floats)
      if (!std::isfinite(f)) return entries->clear(), false;
    // The nine floats above refuse the whole file when one is not finite; a bad starting value
    // merely becomes 0.
    if (!std::isfinite(e.value)) e.value = 0.0f;
    for (int k = 0; k < 3; ++k) {
      e.centre[k] = floats[k];
      e.axis_u[k] = floats[3 + k];
      e.axis_v[k] = floats[6 + k];
    }
    // The entry turns into a slider whose zero lies near its left edge. The 4 is in design units
    // here, because the centre is scaled further down.
    if (starts_with(e.keyin, "pl light")) {
      set_keyin(&e, "S pl light");
      e.centre[0] = float(x1 + 4);
    }
    if (std::strcmp(e.keyin, "background") == 0) set_keyin(&e, "Photo Match");
    // The same rounding as scaled_coordinate, kept in doubles so that the range can be tested
    // before the conversions to int.
    const double sx1 = std::trunc(x1 * ax + 0.5), sx2 = std::trunc(x2 * ax + 0.5);
    const double sy1 = std::trunc(y1 * ay + 0.5), sy2 = std::trunc(y2 * ay + 0.5);
    const double cx = e.centre[0] * ax, cy = e.centre[1] * ay;
    if (!fits_window_layer(sx1) || !fits_window_layer(sx2) || !fits_window_layer(sy1) ||
        !fits_window_layer(sy2) || !std::isfinite(cx) || !std::isfinite(cy))
      return entries->clear(), false;
    e.x1 = scaled_coordinate(x1, ax);
    e.x2 = scaled_coordinate(x2, ax);
    e.y1 = scaled_coordinate(y1, ay);
    e.y2 = scaled_coordinate(y2, ay);
    e.centre[0] = float(cx);
    e.centre[1] = float(cy);
    // Done after the scaling, so here the 4 is in window pixels. The new keyins select the "S set"
    // and "S rrb" texts in slider_follow.
    if (starts_with(e.keyin, "set outline") || starts_with(e.keyin, "set shdline")) {
      set_keyin(&e, starts_with(e.keyin, "set outline") ? "S set outline" : "S rrb");
      e.centre[0] = float(e.x1 + 4);
    }
    entries->push_back(e);
    if (last) return true;
  }
  // No record was marked as the last, so the file counts as incomplete and its entries are
  // dropped.
  entries->clear();
  return false;
}

bool read_menu_cache_file(const char* path, std::vector<uint8_t>* block) {
  FILE* f = plat_fopen(path, "rb");
  if (!f) return false;
  // A cache of another size is some other picture's: it is not read beyond that size.
  std::vector<uint8_t> bytes(block->size() + 1);
  // The buffer is one byte longer than the block so that a longer file shows: for a block of 1000
  // bytes, a larger file gives 1001 and fails the test.
  const size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
  const bool ok = !std::ferror(f) && n == block->size();
  std::fclose(f);
  // The block is written only on success; after a failure the caller still has its old content.
  if (ok && n) std::memcpy(block->data(), bytes.data(), n);
  return ok;
}

void set_menu_entries(const std::vector<menu_entry>& entries) {
  icon_menu_state& m = menu_state();
  // A box over the old picture has nothing to give back once the menu is loaded again.
  commands().current_entry = nullptr;
  commands().value_box_shown = 0;
  m.saved.clear();
  // Frees the old entries, so pointers taken earlier from menu_entries() or from a link must not
  // be used after this.
  m.entries.clear();
  for (const menu_entry& e : entries) m.entries.push_back(std::make_unique<menu_entry>(e));
  // The links copied from the caller's entries are replaced. The last one is null, which ends the
  // walk in draw_menu_entries.
  for (size_t i = 0; i < m.entries.size(); ++i)
    m.entries[i]->link = i + 1 < m.entries.size() ? m.entries[i + 1].get() : nullptr;
}

bool read_menu_entries(FILE* file) {
  std::vector<uint8_t> bytes;
  std::vector<menu_entry> entries;
  const viewer_view* menu = viewer().menu_view;
  const size_t limit = MENU_HEADER_BYTES + kMenuMaxEntries * MENU_RECORD_BYTES;
  // Decoding runs only after a complete read and with a menu view to scale to. Otherwise the
  // entries stay empty, and the call below still clears the old list.
  const bool ok = read_whole(file, &bytes, limit) && menu &&
                  decode_menu_entries(bytes.data(), bytes.size(), menu->width, menu->height,
                                      &entries);
  set_menu_entries(entries);
  return ok;
}

std::string menu_cache_name(const viewer_view* menu) {
  // Width and height are in hexadecimal: 800 x 600 gives Mt320258.kxm in true colour and
  // M8320258.kxm with 8 planes.
  char name[64];
  if (viewer().true_color)
    std::snprintf(name, sizeof name, "Mt%x%x.kxm", unsigned(menu->width), unsigned(menu->height));
  else
    std::snprintf(name, sizeof name, "M%x%x%x.kxm", unsigned(viewer().planes),
                  unsigned(menu->width), unsigned(menu->height));
  return name;
}

int load_icon_menu(viewer_view* menu) {
  viewer_state& s = viewer();
  icon_menu_state& m = menu_state();
  const int first_load = m.first_load;
  // Cleared before anything can fail, so a first load that fails uses up the one chance to write
  // the cache.
  m.first_load = 0;
  // A menu.kxb here that is no entry file (a drawing named menu keeps its old view file so)
  // is passed over with the picture beside it.
  bool have_entries = false;
  std::string picture;
  if (FILE* f = plat_fopen(kMenuEntryFile, "rb")) {
    have_entries = read_menu_entries(f);
    std::fclose(f);
    picture = kMenuPicture;
  }
  // Entries and picture are taken from the same directory, so the hot spots belong to the picture
  // under them.
  if (!have_entries) {
    const std::string dir = s.root_dir + "/scout/";
    picture = dir + kMenuPicture;
    if (FILE* f = plat_fopen((dir + kMenuEntryFile).c_str(), "rb")) {
      have_entries = read_menu_entries(f);
      std::fclose(f);
    }
  }
  // put_bands and get_bands divide by the height, so an empty window must stop here.
  if (!have_entries || menu->width <= 0 || menu->height <= 0) return 0;

  int size = 0;
  // Without a block size there can be no cache, and the picture is shown directly.
  if (Inq_pixel_block_size(menu->win, 0, 0, menu->width - 1, menu->height - 1, 0, &size) != 0 ||
      size <= 0)
    return show_image_in_view(menu, picture.c_str());
  std::vector<uint8_t> block(static_cast<size_t>(size));
  enable_menu_planes(menu);
  const std::string name = menu_cache_name(menu);
  // A hit skips the picture file altogether. The name carries the size and depth, and the length
  // is checked on reading.
  if (read_cache(name, &block)) {
    put_bands(menu, block);
    return 1;
  }
  if (!show_image_in_view(menu, picture.c_str())) return 0;
  // The pixels are read back from the window just after the picture is shown, before frames or a
  // value box can be drawn over it.
  if (first_load) {
    get_bands(menu, &block);
    write_cache(name, block);
  }
  return 1;
}

int menu_bevel_width(int menu_width) { return menu_width >= kMenuWideWindow ? 3 : 2; }

void draw_menu_entries() {
  const viewer_view* menu = viewer().menu_view;
  if (!menu) return;
  enable_menu_planes(menu);
  for (menu_entry* e = menu_entries(); e; e = e->link) draw_entry_frame(e, 0);
}

void draw_entry_frame(menu_entry* e, int highlighted) {
  const viewer_state& s = viewer();
  const viewer_view* menu = s.menu_view;
  if (!menu || !e) return;
  const int win = menu->win;
  const int g = menu_bevel_width(menu->width);
  // Highlighting swaps the light and dark edges, which makes the raised frame look pressed in.
  const uint32_t top = highlighted ? s.col_dark_grey : s.col_light_grey;
  const uint32_t bottom = highlighted ? s.col_light_grey : s.col_dark_grey;
  Begin_draw(win);
  Set_fg_color(win, 0, s.col_black);
  menu_rect(win, e->x1, e->y1, e->x2, e->y2);
  for (int k = 1; k <= g; ++k) {
    const int x1 = e->x1 + k, y1 = e->y1 + k, x2 = e->x2 - k, y2 = e->y2 - k;
    // Ends the bevel when an entry is too small for another ring: with x1 = 10 and x2 = 12 the
    // second ring would run from 12 to 10.
    if (x1 > x2 || y1 > y2) break;
    Set_fg_color(win, 0, top);
    Fill_rect(win, x1, y1, x2, y1);
    Fill_rect(win, x1, y1, x1, y2);
    Set_fg_color(win, 0, bottom);
    Fill_rect(win, x1, y2, x2, y2);
    Fill_rect(win, x2, y1, x2, y2);
    // The mitres where a light edge meets a dark one.
    Set_fg_color(win, 0, s.col_black);
    Draw_point(win, x2, y1);
    Draw_point(win, x1, y2);
  }
  End_draw(win);
  Flush_draw(win);
}

menu_entry* menu_entries() {
  icon_menu_state& m = menu_state();
  return m.entries.empty() ? nullptr : m.entries.front().get();
}

int entry_contains(const menu_entry* e, float x, float y) {
  // The entry's edges belong to it. The rows are tested first, so the value box extends an entry
  // only to the right and never above or below.
  if (!e || y < float(e->y1) || y > float(e->y2) || x < float(e->x1)) return 0;
  if (x <= float(e->x2)) return 1;
  const icon_menu_state& m = menu_state();
  // With an entry from 10 to 50 and a box from 51 to 158, x = 100 still counts and x = 158 does
  // not. The box is not tied to a given entry, so the caller must ask about the one it belongs to.
  return commands().value_box_shown && x < float(m.bx2) && y < float(m.by2) ? 1 : 0;
}

// Call this only while no box is shown, as dial_follow and slider_follow do; a second call would
// replace the saved picture with pixels of the first box.
void show_value_box(int x, int y) {
  viewer_state& s = viewer();
  icon_menu_state& m = menu_state();
  const viewer_view* menu = s.menu_view;
  if (!menu) return;
  commands().value_box_shown = 1;
  end_prompt_keyin();
  value_box_size(m);
  // Near the bottom the box is moved up to end on the last row. With a height of 26 in a window of
  // 600, y = 590 becomes 574, while y = 100 becomes 97.
  if (y + m.box_height - 3 > menu->height)
    y = menu->height - m.box_height;
  else
    y -= 3;
  const int win = menu->win;
  m.bx1 = x;
  m.by1 = y;
  m.bx2 = x + m.box_width - 1;
  m.by2 = y + m.box_height - 1;
  // The pixels under the part of the box that lies in the window.
  m.sx1 = std::max(0, m.bx1);
  m.sy1 = std::max(0, m.by1);
  m.sx2 = std::min(menu->width - 1, m.bx2);
  m.sy2 = std::min(menu->height - 1, m.by2);
  m.saved.clear();
  int size = 0;
  if (m.sx1 <= m.sx2 && m.sy1 <= m.sy2 &&
      Inq_pixel_block_size(win, m.sx1, m.sy1, m.sx2, m.sy2, 0, &size) == 0 && size > 0) {
    m.saved.resize(size_t(size));
    // A failed read must not leave a filled buffer, or hide_value_box would paint it into the
    // menu.
    if (Get_pixel_block(win, m.sx1, m.sy1, m.sx2, m.sy2, 0, m.saved.data()) != 0) m.saved.clear();
  }
  Begin_draw(win);
  Set_fg_color(win, 0, menu->background);
  Fill_rect(win, m.bx1, m.by1, m.bx2, m.by2);
  Set_fg_color(win, 0, s.col_black);
  menu_rect(win, m.bx1 + 4, m.by1 + 4, m.bx2 - 3, m.by2 - 3);
  Set_fg_color(win, 0, s.col_white);
  menu_rect(win, m.bx1 + 3, m.by1 + 3, m.bx2 - 4, m.by2 - 4);
  // These 5 pixels match the border counted in value_box_size, which leaves exactly 14 character
  // widths for text.
  m.tx1 = m.bx1 + 5;
  m.ty1 = m.by1 + 5;
  m.tx2 = m.bx2 - 5;
  m.ty2 = m.by2 - 5;
  Set_fg_color(win, 0, s.col_dark_grey);
  Fill_rect(win, m.tx1, m.ty1, m.tx2, m.ty2);
  End_draw(win);
  Flush_draw(win);
  m.text_colour = s.col_white;
  m.text_background = s.col_dark_grey;
  m.text.clear();
}

void hide_value_box() {
  command_state& c = commands();
  icon_menu_state& m = menu_state();
  // The flag is taken before it is cleared, so calling this with no box shown puts nothing back.
  const int shown = c.value_box_shown;
  c.value_box_shown = 0;
  const viewer_view* menu = viewer().menu_view;
  if (shown && menu && !m.saved.empty())
    Put_pixel_block(menu->win, m.sx1, m.sy1, m.sx2, m.sy2, 0, m.saved.data());
  m.saved.clear();
  m.saved.shrink_to_fit();
  if (shown) m.bx1 = m.by1 = m.bx2 = m.by2 = 0;
  m.text.clear();
}

void show_value_text(const char* text) {
  icon_menu_state& m = menu_state();
  const viewer_view* menu = viewer().menu_view;
  if (!commands().value_box_shown || !menu || !text) return;
  const int font = viewer().font_small;
  // Characters are dropped from the end until the text is narrower than the area, but one always
  // stays. In an area of 98 pixels, 14 characters of 7 pixels are too wide and 13 fit.
  int n = int(std::strlen(text));
  const int area = m.tx2 - m.tx1 + 1;
  int width = 0;
  while (n > 1 && (Inq_symbol_string_width(font, text, n, &width), width >= area)) --n;
  // Keeps the shortened text, so value_box() reports what is drawn rather than what was passed in.
  m.text.assign(text, size_t(n));
  const int win = menu->win;
  Begin_draw(win);
  Set_fg_color(win, 0, m.text_background);
  Fill_rect(win, m.tx1, m.ty1, m.tx2, m.ty2);
  Set_fg_color(win, 0, m.text_colour);
  if (n > 0) Draw_symbol_string(win, font, m.tx1, m.ty1, text, n);
  End_draw(win);
  Flush_draw(win);
}

// Holds the caller in its own event loop until Return or a window deletion. The buffer always ends
// with a zero and holds at most size - 1 characters.
void read_value_text(char* buffer, int size) {
  if (!buffer || size < 1) return;
  std::memset(buffer, 0, size_t(size));
  // Drops keys pressed before the box was ready, which would otherwise count as input.
  Flush_keyboard_events();
  viewer_state& s = viewer();
  int at = 0;
  // Remembers which events were enabled, so that the keyboard is switched off at the end only if
  // it was off before.
  const uint32_t kept = [] {
    uint32_t k = 0;
    Inq_enabled_events(&k);
    return k;
  }();
  Enable_events(KEYBOARD_EVENT);
  bool done = false;
  while (!done) {
    at = std::min(at, size - 1);
    std::string shown(buffer, size_t(at));
    shown += '_';
    // From 9 characters on, only the last 8 and the cursor mark are shown: at 12 the text starts
    // at character 4. The end being typed thus stays visible.
    show_value_text(shown.c_str() + (at >= 9 ? at - 8 : 0));
    uint32_t bit = 0;
    Wait_for_next_event(KEYBOARD_EVENT | DELETE_EVENT, &bit);
    if (!(bit & KEYBOARD_EVENT)) break;  // a deleted window ends the input (left queued)
    int count = 0;
    if (Get_keyboard_data(&count) != 0) continue;
    count = std::min(count, VIEWER_KEYBOARD_BUFFER);
    // Characters that arrive after Return in the same batch are dropped.
    for (int i = 0; i < count && !done; ++i) {
      const char c = s.keyboard_buffer[i];
      if (c == kMenuBackspace || c == kMenuDelete) {
        buffer[at] = '\0';
        if (at > 0) --at;
        buffer[at] = '\0';
      } else if (c == '\r' || c == '\n') {
        done = true;
      } else if (at < size - 1) {
        buffer[at++] = c;
      }
    }
  }
  at = std::min(at, size - 1);
  buffer[at] = '\0';
  show_value_text(buffer + (at >= 9 ? at - 8 : 0));
  Disable_events(KEYBOARD_EVENT & ~kept);
}

// Picks out digits, a point and a minus sign wherever they stand and skips everything else, so
// "35mm" reads as 35. For "1.5" the number is 15 and the divisor 10.
float parse_menu_number(const char* text, float current) {
  double number = 0.0, divisor = 1.0;
  bool digits = false, point = false, negative = false;
  for (const char* c = text; c && *c; ++c) {
    if (*c >= '0' && *c <= '9') {
      number = number * 10.0 + (*c - '0');
      if (point) divisor *= 10.0;
      digits = true;
    } else if (*c == '.') {
      point = true;
    } else if (*c == '-') {
      negative = true;
    }
  }
  // A minus sign alone flips the current value; text with neither digits nor a minus keeps it.
  if (!digits) return negative ? -current : current;
  const double v = number / divisor;
  // Written as a negated test so that it also catches a NaN, which arises when both number and
  // divisor overflow.
  if (!(v <= double(FLT_MAX))) return current;  // no float holds it
  return float(negative ? -v : v);
}

void dial_typed(menu_entry* e) {
  if (!e) return;
  char text[kMenuValueText];
  read_value_text(text, sizeof text);
  double v = 0.0;
  if (text[0]) {
    // Typed values are in degrees and the stored one in radians, so the current value is converted
    // before it is passed on.
    v = parse_menu_number(text, float(e->value / kMenuRadians));
    e->value_given = 1;
    // An "m" anywhere makes the number a lens length in millimetres: "50mm" becomes a cone of
    // about 46.8 degrees, stored as 0.817.
    if (std::strchr(text, 'm')) v = std::atan2(kMenuFrameHalf, v) * kMenuConeDegrees;
  } else {
    // Empty input hands the dial back to the pointer.
    e->value_given = 0;
  }
  e->value = float(v * kMenuRadians);
}

void slider_typed(menu_entry* e) {
  // These two sliders only switch between two states, so they take no typed value.
  if (!e || starts_with(e->keyin, "S set shade") || starts_with(e->keyin, "S pl light")) return;
  char text[kMenuValueText];
  read_value_text(text, sizeof text);
  if (!text[0]) {
    e->value = 0.0f;
    e->value_given = 0;
    return;
  }
  float v = 0.0f;
  if (is_axis_keyin(e->keyin) || starts_with(e->keyin, "S fog")) {
    // Axis and fog values are read in the design's units; without a design the result is 0.
    int32_t units = 0;
    if (viewer().design) pwrf_ascii_to_int(viewer().design, text, &units);
    v = float(units);
  } else {
    v = parse_menu_number(text, e->value);
  }
  // Up to 0.7 the value picks one of the fixed sizes in slider_follow. Above that it is a width in
  // pixels: 3000 becomes 2048 and 1 becomes 64.
  if (starts_with(e->keyin, "S view") && v > 0.7f) v = std::clamp(v, 64.0f, 2048.0f);
  e->value = v;
  e->value_given = 1;
}

void dial_follow(menu_entry* e, float px, float py) {
  if (!e) return;
  const bool cone = last_keyin_char(e->keyin) == 'v';
  double a = e->value / kMenuRadians;
  double lens = 0.0;
  if (cone) {
    // An unusable cone falls back to 46 degrees, a lens of about 51 mm, and no longer counts as
    // typed. The entry's own value changes only if the pointer is over the dial.
    if (a < 0.1 || a > 160.0) {
      e->value_given = 0;
      a = kMenuDefaultCone;
    }
    lens = kMenuFrameHalf / std::tan(a * kMenuHalfDegree);
  }
  if (!commands().value_box_shown) show_value_box(e->x2 + 1, e->y1);
  // Right of the entry, over the value box, the value stays as it is and only the text is drawn
  // again.
  if (px <= float(e->x2)) {
    float U[3] = {e->axis_u[0], e->axis_u[1], e->axis_u[2]};
    float V[3] = {e->axis_v[0], e->axis_v[1], e->axis_v[2]};
    auto unit = [](float* w, float x, float y, float z) {
      const double l = std::sqrt(double(w[0]) * w[0] + double(w[1]) * w[1] + double(w[2]) * w[2]);
      // An axis of zero length is replaced by a default: right for U and up for V, as y grows
      // downwards in the window.
      if (!(l > 0.0)) {
        w[0] = x, w[1] = y, w[2] = z;
        return;
      }
      for (int k = 0; k < 3; ++k) w[k] = float(w[k] / l);
    };
    unit(U, 1, 0, 0);
    unit(V, 0, -1, 0);
    // The normal of the dial's plane, which may be tilted against the window.
    const double n[3] = {double(U[1]) * V[2] - double(U[2]) * V[1],
                         double(U[2]) * V[0] - double(U[0]) * V[2],
                         double(U[0]) * V[1] - double(U[1]) * V[0]};
    double d[3] = {px - e->centre[0], py - e->centre[1], -e->centre[2]};
    const double s = d[0] * n[0] + d[1] * n[1] + d[2] * n[2];
    if (n[2] != 0.0) {
      // Moves the point along z onto the dial's plane, so that the angle follows the tilted dial
      // drawn under the pointer. When the plane is seen edge on, n[2] is 0 and the normal is used
      // instead.
      d[2] -= s / n[2];
    } else {
      for (int k = 0; k < 3; ++k) d[k] -= s * n[k];
    }
    const double du = d[0] * U[0] + d[1] * U[1] + d[2] * U[2];
    const double dv = d[0] * V[0] + d[1] * V[1] + d[2] * V[2];
    // Measured from U towards V: with the default axes a pointer straight above the centre gives
    // 90 degrees. At the centre itself the angle is set to 0.
    double angle = (du == 0.0 && dv == 0.0) ? 0.0 : std::atan2(dv, du) / kMenuRadians;
    while (angle > 180.0) angle -= 360.0;
    while (angle < -180.0) angle += 360.0;
    const double typed = std::fabs(e->value / kMenuRadians);
    if (cone) {
      // The cone opens to both sides of U, hence twice the angle. The lens is then rounded to
      // steps of 5 mm, at least 5: an angle of 23 gives 46 degrees, a lens cut to 50, and finally
      // 46.8 degrees.
      if (!e->value_given) {
        a = std::min(160.0, 2.0 * std::fabs(angle));
        a = std::max(a, 0.1);
        double L = std::trunc(kMenuFrameHalf / std::tan(a * kMenuHalfDegree));
        L = std::max(5.0, std::trunc((L + 2.5) * 0.2) * 5.0);
        a = std::atan2(kMenuFrameHalf, L) * kMenuConeDegrees;
      }
      lens = kMenuFrameHalf / std::tan(a * kMenuHalfDegree);
    } else {
      // A typed angle keeps its size and takes only its sign from the pointer. Otherwise the angle
      // goes to the nearest 5 degrees: 43.7 is cut to 43, and 45.5 * 0.2 cut to 9 gives 45.
      const double magnitude = e->value_given
                                   ? typed
                                   : std::trunc((std::trunc(std::fabs(angle)) + 2.5) * 0.2) * 5.0;
      a = angle < 0.0 ? -magnitude : magnitude;
    }
    e->value = float(a * kMenuRadians);
  }
  char text[64];
  if (cone)
    std::snprintf(text, sizeof text, "%-2g (%-2gmm)", snap_tenth(a), snap_tenth(lens));
  else
    std::snprintf(text, sizeof text, "%4g", a);
  show_value_text(text);
}

void slider_follow(menu_entry* e, float px, float py) {
  if (!e) return;
  viewer_state& s = viewer();
  icon_menu_state& m = menu_state();
  const char* k = e->keyin;
  const bool axis = is_axis_keyin(k), fog = starts_with(k, "S fog");
  if (!commands().value_box_shown) show_value_box(e->x2 + 1, e->y1);
  if (entry_contains(e, px, py) && px <= float(e->x2)) {
    const double w = e->x2 - e->x1, h = e->y2 - e->y1;
    double f = 0.0;
    // The entry's shape decides the direction: about square or wider slides sideways, taller
    // slides up and down. The test for a height of 0 comes first to avoid the division.
    if (h == 0.0 || w / h > 0.9) {
      // Full deflection comes a little before the end: on a slider 200 wide with its centre at the
      // left edge, f reaches 1 after 190 pixels.
      f = w > 0.0 ? (px - e->centre[0]) / (0.95 * w) : 0.0;
      if (e->axis_u[0] < 0.0f) f = -f;
    } else {
      f = (py - e->centre[1]) / (0.95 * h);
      if (e->axis_u[1] < 0.0f) f = -f;
    }
    f = std::clamp(f, -1.0, 1.0);
    double v = 0.0;
    if (axis || fog) {
      const double D = eye_target_distance();
      const double u = slider_unit(D);
      // At a distance of 5000 with a unit of 100, f = 0.5 gives 1500 on an axis. For fog it gives
      // 5000 / 0.5 = 10000, and below 0.05 fog is 0, shown as "off"; this also keeps the division
      // away from 0.
      if (axis)
        v = u * std::trunc(30.0 * f);
      else
        v = f >= 0.05 ? u * std::floor(std::trunc(D / f) / u) : 0.0;
    } else if (starts_with(k, "S frame")) {
      v = std::trunc(60.0 * f);
    } else {
      v = std::trunc(100.0 * std::max(0.0, f)) / 100.0;
    }
    // As with the dials, a typed size stays and the pointer only chooses the sign.
    if (e->value_given) {
      const double typed = std::fabs(e->value);
      v = v < 0.0 ? -typed : typed;
    }
    e->value = float(v);
  }
  // The text is made from the stored value, so it is right even when the pointer has not changed
  // it.
  const double v = e->value;
  char text[64] = "";
  bool on_ground = false;
  if (axis) {
    std::snprintf(text, sizeof text, "%s", units_text(v).c_str());
  } else if (fog) {
    std::snprintf(text, sizeof text, "%s", v == 0.0 ? "off" : units_text(v).c_str());
  } else if (starts_with(k, "S frame")) {
    std::snprintf(text, sizeof text, "%d", int(v));
  } else if (starts_with(k, "S view")) {
    const viewer_view* p = s.primary_view;
    if (v < 0.1)
      std::snprintf(text, sizeof text, "768x768 @1.0");
    else if (v < 0.4)
      std::snprintf(text, sizeof text, "512x512 @1.333");
    else if (v < 0.7)
      std::snprintf(text, sizeof text, "512x482 @1.333");
    else if (v <= 1.0)
      std::snprintf(text, sizeof text, "%dx%d @1.0", p ? int(p->win_width) : 0,
                    p ? int(p->win_height) : 0);
    else
      std::snprintf(text, sizeof text, "%dx%d @1.0", int(v), 3 * int(v) / 4);
  } else if (starts_with(k, "S set shade")) {
    std::snprintf(text, sizeof text, "%s", v >= 0.5 ? "pattern on" : "pattern off");
    on_ground = true;
  } else if (starts_with(k, "S pl light")) {
    std::snprintf(text, sizeof text, "%s", v >= 0.5 ? "Sun Light" : "Source Lights");
    on_ground = true;
  } else if (starts_with(k, "S set")) {
    // "S set shade" begins with "S set" too and must be tested before this branch.
    std::snprintf(text, sizeof text, "%s", lookup_message(v < 0.5 ? "Outline" : "Shade Outline"));
    on_ground = true;
  } else if (starts_with(k, "S rrb")) {
    std::snprintf(text, sizeof text, "%s", lookup_message(v >= 0.1 ? "Lumenfold" : "Flash"));
    on_ground = true;
  } else {
    std::snprintf(text, sizeof text, "%04.2f", v);
  }
  const viewer_view* menu = s.menu_view;
  // Texts that name a state are drawn in black on the menu's own background, numbers in white on
  // dark grey. The colours must be set before show_value_text draws with them.
  m.text_colour = on_ground ? s.col_black : s.col_white;
  m.text_background = on_ground && menu ? menu->background : s.col_dark_grey;
  show_value_text(text);
}

value_box_info value_box() {
  const icon_menu_state& m = menu_state();
  // The stored rectangle counts only while the box is shown, so the flag decides. The text is
  // handed out as a copy.
  if (!commands().value_box_shown) return {0, 0, 0, 0, {}};
  return {m.bx1, m.by1, m.bx2, m.by2, m.text};
}
