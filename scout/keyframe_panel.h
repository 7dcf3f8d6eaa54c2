// The Keyframes panel: every key view of the design file listed by frame number and name,
// added, duplicated, renamed, renumbered, deleted, shifted and scaled in a popup, with
// the render size of saved views and the background switch; nothing reaches the design
// file until the panel is accepted.
#pragma once

#include <cstdint>
#include <string>

#include "rdpwrf/rdpwrf.h"

struct menu_entry;

constexpr int KEYFRAME_FRAME_MAX = 99999;
// The label's name starts at this character: "%5d..." before it.
constexpr size_t KEYFRAME_LABEL_NAME = 8;

struct keyframe_node {
  keyframe_node* next = nullptr;
  PWRF_VIEW* view = nullptr;  // none for a keyframe made in the panel
  int32_t frame = 0;
  int16_t modified = 0;  // frame or name to be written to the view
  int16_t copy = 0;      // the view is to be made (a copy of `view`, else the primary view)
  std::string label;     // "%5d...%s": the frame number and the whole name
};

struct keyframe_lists {
  keyframe_node* keyframe_list = nullptr;      // shown, kept sorted
  keyframe_node* deleted_keyframes = nullptr;  // removed while the panel is open
  keyframe_node* selected_keyframe = nullptr;
  ~keyframe_lists();
};
keyframe_lists& keyframe_panel();

// The label of a frame and a name, and a label's name.
std::string keyframe_label(int frame, const std::string& name);
std::string keyframe_label_name(const keyframe_node* node);

void build_keyframe_list();
void sort_keyframe_list();
void fill_keyframe_list_item();
// "*", "/", "+" or "-" with the operand text on the list's selected entries (the frame
// numbers computed in 64 bits and held to 0..99999).
void keyframe_arithmetic(const char* op, const char* operand);
void apply_keyframe_list();
void free_keyframe_lists();
// The panel's list item (built on first need), whose selection the arithmetic acts on.
struct panel_item;
panel_item* keyframe_list_item();
// Keyin "frame menu": the panel, run to its end.
void cmd_frame_menu(menu_entry* entry);
