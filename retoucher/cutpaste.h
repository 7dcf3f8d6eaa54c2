// The cut buffer and the paste: cut copies the pixels inside an entered shape and its
// mask into the cut buffer, which a window of its own can show and Cut Mask can clear of a
// background colour; paste places it scaled, flipped, mirrored and blended.
#pragma once

#include <cstdint>

// Outcomes of building the cut buffer.
enum class CutBuild { built, void_cut, no_memory, no_mask };
// The cut buffer of the current shape from three bands (first point and edge count as the
// shape input returned them).
CutBuild build_cut_buffer(int red, int green, int blue, int32_t first_x, int32_t first_y, int edges);
void discard_cut_buffer();
// Takes the pixels of the cut-buffer window's bands into the cut buffer (while it is shown).
void sync_cut_buffer();
// Called by close_window for a cut-buffer window: the window's pixels go back into the
// cut buffer and its three band records are freed.
void close_cut_window(int window);
void save_cut_mask();
void swap_cut_masks();
// The background removal of Cut Mask over the bands of the active cut-buffer window; true when a pixel
// changed (its box in `box`).
bool remove_cut_background(uint32_t colour, int64_t box[4]);

// The paste buffer of the cut buffer and the paste settings (transparency t); false when
// it could not be made.
bool build_paste_buffer(double t);
// Writes the paste buffer into the cut buffer's band numbers at (column, row).
void paste_composite(int64_t column, int64_t row, double t);

// The Cut panel, the Cut Mask panel (its fields loaded from the background colour when
// initialising) and its swatch.
void show_cut_panel();
void show_cut_mask_panel(bool initialise);
void show_cut_mask_colour();
void menus_for_cut_buffer();
void menus_for_image();

// Keyins.
void cmd_cut();
void cmd_display_cut();
void cmd_toggle_cut();
void cmd_cut_bgcolor();
void cmd_paste();
// The Paste panel and its placements (after paste's checks); the panel itself.
void paste_cut_buffer();
void show_paste_panel();
