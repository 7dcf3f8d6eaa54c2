// The icon menu: its picture in the menu window with the hot spots of its entry file laid
// over it, the picture cache per window size and depth, the entries' frames, the value box
// beside the current entry, and the dials ("D" keyins) and sliders ("S" keyins) that follow
// the pointer or take a typed value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct viewer_view;
struct menu_entry;

constexpr int MENU_HEADER_BYTES = 8;
constexpr int MENU_RECORD_BYTES = 88;
constexpr int MENU_KEYIN_BYTES = 24;

// 1 when the menu is shown; 0 when no entry file or picture can be had.
int load_icon_menu(viewer_view* menu);
// The entry file's bytes as entries scaled to a menu of width x height: false (and no
// entries) unless the bytes are a whole entry file: a header and whole records, none with
// a coordinate that does not fit the window layer or a value that is not a number, and a
// record whose first word is 0 (the entries end there).
bool decode_menu_entries(const unsigned char* bytes, size_t size, int width, int height,
                         std::vector<menu_entry>* entries);
// Reads an entry file into the entry list, scaled to the menu window; false (the list
// empty) when it is not an entry file.
bool read_menu_entries(FILE* file);
// Replaces the entry list (in this order, linked).
void set_menu_entries(const std::vector<menu_entry>& entries);
// Reads a cache file into block when it holds exactly block's size; false otherwise.
bool read_menu_cache_file(const char* path, std::vector<uint8_t>* block);
// The picture cache's file name for the menu window's size and the display's depth.
std::string menu_cache_name(const viewer_view* menu);
void draw_menu_entries();
void draw_entry_frame(menu_entry* e, int highlighted);
// The entries in file order (null when none).
menu_entry* menu_entries();
int entry_contains(const menu_entry* e, float x, float y);
void show_value_box(int x, int y);
void hide_value_box();
void show_value_text(const char* text);
void read_value_text(char* buffer, int size);
float parse_menu_number(const char* text, float current);
void dial_follow(menu_entry* e, float px, float py);
void slider_follow(menu_entry* e, float px, float py);
void dial_typed(menu_entry* e);
void slider_typed(menu_entry* e);
// The bevel width of entry frames in a menu window of that width.
int menu_bevel_width(int menu_width);
// The value box's rectangle while it is shown (all 0 when not) and its text.
struct value_box_info {
  int x1, y1, x2, y2;
  std::string text;
};
value_box_info value_box();
