// What retoucher's panel forms share: laying items out from a table of design units, their
// texts, the file list of a directory under a filter label, the form's window (a popup, or a
// plain window under -C), the panels' graphics colours, the event kinds a form waits past,
// and the record of the open panel that the test driver clicks items of.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "retoucher/retoucher.h"
#include "scout/panel/panel.h"

// One item of a form's layout table: kind, texts and rectangle in design units.
struct FormLayout {
  int16_t type;
  const char* text;
  const char* on_text;
  int x1, y1, x2, y2;
};

// Items 1..count of `items` from the table, each coordinate times the panel scale and cut.
void lay_out_form_items(panel_item* items, const FormLayout* table, int count, int font);
void set_item_text(panel_item* item, const char* text);
// Puts text in a field, cut to the field's capacity.
void set_field_text(panel_item* field, const std::string& text);

// The file name fields of the image forms hold a character more than the longest path the
// system opens (the panel's typing stops one short of a field's capacity), so that a name
// cut to fit a field, typed or put there, is always too long to name a file.
constexpr int kFormNameCapacity = int(RT_LONGEST_PATH) + 2;
// True, with "File name too long" in field 2 and the beep, for a name longer than any path
// the system opens (a name cut to fit its field among them): no file is read or written
// under it.
bool form_name_too_long(const std::string& name);
// Links the items in order through `next`; the first.
panel_item* chain_items(panel_item* items, std::initializer_list<int> ids);

// The patterns of a filter label: the comma-separated list between its first '(' and the
// next ')'.
std::vector<std::string> filter_patterns(const char* label);
// The directory's regular files matching the label's patterns ("*.ext", the extension's
// case folded), sorted.
std::vector<std::string> matching_files(const std::string& directory, const char* label);

// A form's file list: the names and the list item's entries pointing at them.
struct FormFileList {
  std::vector<std::string> files;
  std::vector<const char*> entries;
  const char* picked[1] = {nullptr};
  void fill(panel_item* list, const std::string& directory, const char* label);
};

// The current image directory the Read and Write Image forms share ('/' at the end), the
// working directory at the first use.
std::string& current_image_directory();

// The file browser of the image forms ("Browse", from the current image directory, as a
// save-under form, with the form's filter labels). When the user chose, the directory goes
// into the three name fields and becomes the image directory, the first chosen path fills
// the current field and `filter` takes the label chosen; the busy cursor is on after it.
bool browse_for_image(const char* const* labels, int count, panel_item* const fields[3], int current,
                      int* filter);
// Makes the prefix end in '/', puts the directory with a '/' at its end into the field and
// redraws the field when asked.
void set_browse_directory(std::string* prefix, const std::string& directory, panel_item* field, int redraw);

// Opens a form's window at (x, y) of the screen, w x h pixels: a popup, or a plain window
// shown under -C. The window's number (0 for the popup), with the panel colours saved.
int open_form_window(int x, int y, int w, int h);
void close_form_window(int window);

// The graphics colours of the panels, and their values for the planes in use (24 for true
// colour: the layer's true-colour values; below, colour indices).
enum GraphicsColour {
  GC_BLACK, GC_RED, GC_GREEN, GC_BLUE, GC_WHITE, GC_GRAY, GC_DARK_GRAY, GC_LIGHT_GRAY,
  GC_HIGHLIGHT, GC_COUNT
};
uint32_t graphics_colour(GraphicsColour colour, int planes);
// The panels' eight colours: black, white, light gray, gray, black, highlight, white, dark
// gray.
void set_graphics_colours(int planes);

// Takes one event a form has no item for: a close request or a quit chosen from the menu
// ends the form (true); menu choices run, refreshes redraw, other kinds are dropped.
bool form_takes_other_event();

// The open panel, for the test driver: its items 1..count and its title.
void set_open_panel(panel_item* items, int count, const char* title);
void clear_open_panel(const panel_item* items);
bool open_panel_item_centre(int n, int* window, int* x, int* y);
const char* open_panel_title();
// The open panel's item count (0 when none), and the text of its item n when that is a
// text or read-only field (else nullptr).
int open_panel_item_count();
const char* open_panel_field_text(int n);
