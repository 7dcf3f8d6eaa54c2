// The pieces retoucher's panel forms share (formkit.h): item layout and texts, the file
// list under a filter label, the form window, the panels' graphics colours, the event
// kinds a form waits past, and the open panel the test driver clicks.
#include "retoucher/formkit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "forms/filepick.h"
#include "forms/layer.h"
#include "retoucher/commands.h"
#include "retoucher/retoucher.h"

namespace {

// Graphics colours: true colour as the layer takes it (red in the low byte), colour
// indices otherwise.
constexpr uint32_t layer_rgb(uint32_t red, uint32_t green, uint32_t blue) { return red | green << 8 | blue << 16; }
// The entries follow the order of GraphicsColour, so a new colour needs a value at the same place
// in both tables. GC_HIGHLIGHT, red 255 and green 255, becomes 255 | 255 << 8 = 0x00FFFF.
constexpr uint32_t kTcColours[GC_COUNT] = {
    layer_rgb(0, 0, 0),       layer_rgb(255, 0, 0),     layer_rgb(0, 255, 0),
    layer_rgb(0, 0, 255),     layer_rgb(255, 255, 255), layer_rgb(136, 136, 136),
    layer_rgb(85, 85, 85),    layer_rgb(170, 170, 170), layer_rgb(255, 255, 0)};
constexpr uint32_t kIndexColours[GC_COUNT] = {0, 8, 9, 10, 7, 2, 6, 5, 4};
constexpr uint32_t kFourPlaneDarkGray = 2;
constexpr int kTrueColourPlanes = 24, kFourPlanes = 4;

OpenPanel& open_panel_record() { return rt().open_panel; }

// Only a leading "*." works as a wildcard; any other pattern must equal the name exactly, case
// included. The dot stays in the compared ending: "*.tif" gives ".tif", which accepts "A.TIF" but
// not "atif".
bool formkit_pattern_matches(const std::string& pattern, const std::string& name) {
  if (pattern.size() < 2 || pattern.compare(0, 2, "*.") != 0) return pattern == name;
  const std::string ext = pattern.substr(1);
  // A shorter name has to leave here, since the index below subtracts the sizes as unsigned values
  // and would wrap.
  if (name.size() < ext.size()) return false;
  for (size_t i = 0; i < ext.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[name.size() - ext.size() + i])) !=
        std::tolower(static_cast<unsigned char>(ext[i])))
      return false;
  return true;
}

}  // namespace

// Items count from 1 and table rows from 0, so `items` needs room for count + 1 entries and
// items[0] stays as it was. With a scale of 1.25 a design coordinate of 15 gives 18.75 and is
// stored as 18.
void lay_out_form_items(panel_item* items, const FormLayout* table, int count, int font) {
  const float scale = rt().panel_scale;
  for (int n = 1; n <= count; ++n) {
    const FormLayout& l = table[n - 1];
    panel_item* it = &items[n];
    *it = panel_item{};
    it->type = l.type;
    it->x1 = int16_t(std::trunc(l.x1 * scale)), it->y1 = int16_t(std::trunc(l.y1 * scale));
    it->x2 = int16_t(std::trunc(l.x2 * scale)), it->y2 = int16_t(std::trunc(l.y2 * scale));
    it->font = font;
    if (l.text) set_item_text(it, l.text);
    if (l.on_text) {
      it->on_text = const_cast<char*>(l.on_text);
      it->on_text_len = int16_t(std::strlen(l.on_text));
    }
  }
}

// Only the pointer is stored, so the text must outlive the item, and a later change to its length
// is not noticed.
void set_item_text(panel_item* item, const char* text) {
  item->text = const_cast<char*>(text);
  item->text_len = int16_t(std::strlen(text));
}

// Here text_len is the capacity and len the length in use. The terminator can land at
// text[text_len], so the buffer needs one byte more than the capacity: with a capacity of 5,
// "abcdefg" becomes "abcde", len 5, and the zero goes to text[5].
void set_field_text(panel_item* field, const std::string& text) {
  const size_t n = std::min(text.size(), size_t(field->text_len));
  std::memcpy(field->text, text.data(), n);
  field->text[n] = '\0';
  field->len = int16_t(n);
}

bool form_name_too_long(const std::string& name) {
  if (name.size() <= RT_LONGEST_PATH) return false;
  show_field(MSG_STATUS, "File name too long");
  beep(2);
  return true;
}

// Each item's old link is cleared as it is visited, so the ids must be distinct: with 1, 2, 1 the
// second visit to item 1 cuts its link to 2 and the chain ends there. An empty list gives null.
panel_item* chain_items(panel_item* items, std::initializer_list<int> ids) {
  panel_item* first = nullptr;
  panel_item* last = nullptr;
  for (int id : ids) {
    panel_item* it = &items[id];
    it->next = nullptr;
    if (last) last->next = it;
    else first = it;
    last = it;
  }
  return first;
}

// A label without a complete pair of parentheses gives no patterns, so no file matches it. Blanks
// are kept: a pattern written after ", " starts with a space and is then compared as a plain name.
std::vector<std::string> filter_patterns(const char* label) {
  std::vector<std::string> out;
  const char* open = std::strchr(label, '(');
  const char* close = open ? std::strchr(open, ')') : nullptr;
  if (!close) return out;
  std::string list(open + 1, close);
  size_t start = 0;
  while (start <= list.size()) {
    // With no comma left, find gives npos and the minimum turns it into the end of the list. For
    // "*.a,,*.b" the pieces start at 0, 4 and 5; the middle one is empty and is skipped.
    const size_t comma = std::min(list.find(',', start), list.size());
    if (comma > start) out.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return out;
}

std::vector<std::string> matching_files(const std::string& directory, const char* label) {
  std::vector<std::string> files;
  const std::vector<std::string> patterns = filter_patterns(label);
  std::error_code ec;
  // The error_code forms keep file system errors from throwing. A directory that cannot be opened
  // gives an empty list, and an error while stepping ends the walk with the names found so far.
  for (std::filesystem::directory_iterator it(directory.empty() ? "." : directory, ec), end;
       !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = it->path().filename().string();
    for (const std::string& p : patterns)
      if (formkit_pattern_matches(p, name)) {
        files.push_back(name);
        // One match is enough; going on would list a name twice when two patterns accept it.
        break;
      }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The list item points into this object: entries at the strings of `files`, selected at `picked`.
// The object must therefore stay in place and unchanged while the panel uses the list, and `files`
// must be complete before the pointers are taken.
void FormFileList::fill(panel_item* list, const std::string& directory, const char* label) {
  files = matching_files(directory, label);
  entries.clear();
  for (const std::string& s : files) entries.push_back(s.c_str());
  list->entries = entries.data();
  list->text_len = int16_t(std::min<size_t>(entries.size(), INT16_MAX));
  list->top = 0;
  list->len = 0;
  picked[0] = nullptr;
  list->selected = picked;
}

std::string& current_image_directory() {
  std::string& d = rt().image_directory;
  if (d.empty()) {
    std::error_code ec;
    // If the working directory cannot be read, the path is empty and the result becomes "/".
    d = std::filesystem::current_path(ec).string();
    if (d.empty() || d.back() != '/') d += '/';
  }
  return d;
}

bool browse_for_image(const char* const* labels, int count, panel_item* const fields[3], int current,
                      int* filter) {
  std::string directory, label;
  const auto names = file_picker_select_ex("Browse", current_image_directory().c_str(), FILE_PICKER_SAVE_UNDER,
                                           labels, count, &directory, &label);
  // This comes before the test for a choice, so the busy cursor is also on when false is returned.
  Set_busy_cursor_all();
  if (directory.empty()) return false;
  // The directory is passed both as the prefix and as the source. The first round gives it its
  // closing '/', which the image directory set below relies on.
  for (int i = 0; i < 3; ++i) set_browse_directory(&directory, directory, fields[i], 0);
  // The chosen path has to follow the loop, which would otherwise overwrite it with the directory.
  if (names && !names->empty() && current >= 0 && current < 3) set_field_text(fields[current], names->front());
  current_image_directory() = directory;
  for (int i = 0; i < count; ++i)
    if (label == labels[i]) *filter = i;
  return true;
}

// The prefix is completed before `directory` is copied, so both may be the same string. "/data"
// goes into the field as "/data/", and an empty directory as "/".
void set_browse_directory(std::string* prefix, const std::string& directory, panel_item* field, int redraw) {
  if (prefix && !prefix->empty() && prefix->back() != '/') *prefix += '/';
  std::string text = directory;
  if (text.empty() || text.back() != '/') text += '/';
  if (field) {
    set_field_text(field, text);
    if (redraw) panel_draw_item(field);
  }
}

int open_form_window(int x, int y, int w, int h) {
  Retoucher& r = rt();
  int win = 0;
  if (r.popup_panels) {
    Begin_popup(0, 0, &win);
    // The far corner is inclusive: x = 100 with w = 50 ends at 149.
    Create_popup_win(0, x, y, x + w - 1, y + h - 1);
    win = 0;
  } else {
    Create_win(r.screen, x, y, x + w - 1, y + h - 1, &win);
    Display_win(win);
  }
  return win;
}

// The popup branch ignores the number, so popup_panels must be the same as when the window was
// opened.
void close_form_window(int window) {
  if (rt().popup_panels) {
    Delete_popup_win(0);
    End_popup(0);
  } else {
    Delete_win(window);
  }
}

// The colour indexes the tables unchecked and must be below GC_COUNT. Dark gray is 0x555555 at 24
// planes, index 6 at 8 planes, and index 2, the same as gray, at 4 planes.
uint32_t graphics_colour(GraphicsColour colour, int planes) {
  if (planes >= kTrueColourPlanes) return kTcColours[colour];
  if (colour == GC_DARK_GRAY && planes == kFourPlanes) return kFourPlaneDarkGray;
  return kIndexColours[colour];
}

void set_graphics_colours(int planes) {
  auto c = [planes](GraphicsColour g) { return int(graphics_colour(g, planes)); };
  panel_set_colors(c(GC_BLACK), c(GC_WHITE), c(GC_LIGHT_GRAY), c(GC_GRAY), c(GC_BLACK),
                   c(GC_HIGHLIGHT), c(GC_WHITE), c(GC_DARK_GRAY));
}

// A close request goes first; after it one branch runs per call, so a click and a menu choice
// pending together take two calls.
bool form_takes_other_event() {
  Retoucher& r = rt();
  uint32_t pending = 0;
  Inq_events(&pending);
  if (pending & DELETE_EVENT) {
    Flush_delete_events();
    return true;
  }
  if (pending & BUTTON_EVENT) {
    int w = 0, x = 0, y = 0, b = 0, t = 0, time = 0;
    Get_button_data(&w, &x, &y, &b, &t, &time);
  } else if (pending & USER_EVENT) {
    int id = 0;
    if (Get_user_data(&id) == 0) run_menu_command(id);
    // The menu command just run may have set quit, so it is tested only now.
    if (r.quit) return true;
  } else if (pending & MOTION_EVENT) {
    Flush_motion_events();
  } else if (pending & KEYIN_EVENT) {
    Flush_keyin_events();
  } else if (pending) {
    // Kinds a form has no use for are dropped, so that the wait does not spin.
    if (pending & KIND4_EVENT) Flush_kind4_events();
    if (pending & KIND6_EVENT) Flush_kind6_events();
    if (pending & KIND7_EVENT) Flush_kind7_events();
    if (pending & KIND8_EVENT) Flush_kind8_events();
    if (pending & CHANNEL_EVENT) Flush_channel_events();
    if (pending & COLLAPSE_EVENT) Flush_collapse_events();
    if (pending & KIND11_EVENT) Flush_kind11_events();
    if (pending & TIMER_EVENT) Flush_timer_events();
    if (pending & REGION_EVENT) Flush_kind13_events();
    if (pending & KIND15_EVENT) Flush_kind15_events();
    if (pending & REFRESH_EVENT) take_refresh_event();
  }
  return false;
}

void set_open_panel(panel_item* items, int count, const char* title) {
  open_panel_record() = OpenPanel{items, count, title};
}

// The comparison lets a form clear only its own record; if another form has registered since, that
// one stays open to the driver.
void clear_open_panel(const panel_item* items) {
  if (open_panel_record().items == items) open_panel_record() = OpenPanel{};
}

bool open_panel_item_centre(int n, int* window, int* x, int* y) {
  const OpenPanel& p = open_panel_record();
  if (!p.items || n < 1 || n > p.count) return false;
  const panel_item* it = &p.items[n];
  *window = it->win, *x = (it->x1 + it->x2) / 2, *y = (it->y1 + it->y2) / 2;
  return true;
}

const char* open_panel_title() { return open_panel_record().title; }

int open_panel_item_count() { return open_panel_record().items ? open_panel_record().count : 0; }

const char* open_panel_field_text(int n) {
  const OpenPanel& p = open_panel_record();
  if (!p.items || n < 1 || n > p.count || (p.items[n].type != PANEL_TEXT && p.items[n].type != PANEL_FIELD)) return nullptr;
  // A field without text gives "", which keeps it apart from the nullptr for a wrong number or
  // kind.
  return p.items[n].text ? p.items[n].text : "";
}
