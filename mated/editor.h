// The material editor: a host program opens it once with its directories and design files
// and runs its main form, which leads to the material definition, assignment, rendering
// parameters and colour tables forms. The editor calls back into the host through the
// hooks of mated/host_hooks.h. Its state is one record for the process. Library mat_editor.
#pragma once

#include <string>

#include "platform/win/gdi.h"

// Option bits of mat_editor_open.
constexpr int MAT_EDITOR_SAVE_UNDER = 0x1;  // every editor form a save-under window
constexpr int MAT_EDITOR_CAN_PICK = 0x2;    // the host can pick elements
constexpr int MAT_EDITOR_TRUE_COLOUR = 0x4; // forms in true-colour windows

// Opens the editor: the directories (an empty one stands for the current directory),
// where its forms and preview images are (resource_dir), the colour mode of true-colour
// windows, the host's design-file names (or null) and the options. 1 on success, 0 when
// the main form cannot be created. A second call refreshes directories, options and lists.
int mat_editor_open(const char* design_dir, const char* palette_dir, const char* pattern_dir,
                    const char* bump_dir, const char* resource_dir, int color_mode,
                    const char* const* names, int count, int options);
// Shows the main form until the user closes it; nothing before a successful open.
void mat_editor_run();

// The message pop-up: the toggle's state when accepted, -1 when cancelled, -2 when the
// pop-up cannot be created. kind 1 draws the title as an error, 2 as a warning. x below 0
// centres it. Null lines are left out; without on_text there is no toggle.
int editor_message(const char* title, int kind, const char* line1, const char* line2,
                   const char* line3, const char* on_text, const char* off_text, int toggle_state,
                   int with_cancel, int x, int y, int clear_attr);
// "Error" (1), "Warning" (2) or "Note" (3) without toggle or cancel; -1 for another kind.
int editor_report(const char* line1, const char* line2, const char* line3, int kind, int x, int y);
// A question answered by the toggle: 1 yes, 0 no, -1 cancelled.
int editor_confirm(const char* title, const char* line1, const char* line2, const char* line3,
                   const char* yes_text, const char* no_text, int yes_default, int with_cancel,
                   int x, int y);

// A directory as the editor keeps it: '\' made '/', a trailing '/', cut back to the
// deepest existing directory (relative paths taken from `current`), keeping its '/'.
// Empty when nothing of it exists.
std::string editor_normalise_dir(const std::string& dir, const std::string& current);

// The pop-ups open while the editor runs, newest last, each with the colour mode and
// true-colour mark of the window it opened in, given back when it closes. It holds 40:
// a 41st pop-up is refused (nothing is opened) rather than written past the stack.
struct editor_popup_entry {
  int window = -1;
  int colour_mode = 0;
  bool true_colour = false;
  // A pop-up of a true-colour form keeps the area it covers (x, y its top-left), given
  // back when it closes.
  bool own_true_colour = false;
  HBITMAP saved = nullptr;
  int x = 0, y = 0;
};
class editor_popup_stack {
 public:
  static constexpr int kCapacity = 40;
  bool push(const editor_popup_entry& entry);  // false when full
  bool pop(editor_popup_entry* entry);         // false when empty
  int size() const { return count_; }

 private:
  editor_popup_entry entries_[kCapacity];
  int count_ = 0;
};
// Installs the editor's replacements of the window layer's window and pop-up creation,
// pop-up deletion, foreground colour by index and colour-table loading, and of the forms
// library's window set-up (mat_editor_run does, and removes them around host hooks and on
// leaving); both may be called more than once. With option 4 the forms that show colours
// (definition, assignment, rendering parameters) open in true-colour windows, where colour
// indexes 0 to 15 draw the standard colours and larger values are colours themselves.
void editor_install_overrides();
void editor_remove_overrides();
int editor_popup_depth();
// Whether the editor made window `window` a true-colour one.
bool editor_true_colour_window(int window);

// What the editor holds (for its forms and their tests).
const std::string& editor_design_dir();
const std::string& editor_palette_dir();
const std::string& editor_current_dir();
const std::string& editor_palette_name();
const std::string& editor_material_name();
