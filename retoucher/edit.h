// Pixel editing: the undo buffer every tool that changes pixels shares, the colour and
// blur brushes, the pixel grid drawn over zoomed pictures, the grid and highlight colour
// panel, the pointer readouts, the panels' graphics colours and the forms library's colour
// translation.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "retoucher/bands.h"  // free_undo_buffer

// Undo.
void start_undo_step();
int alloc_undo_buffer(int band);
void save_undo(int red, int green, int blue);
int undo_swap(int red, int green, int blue);

// The brushes' pixel steps on a band (x, y in image pixels).
void blur_pixel(int band, int x, int y);
// The square of `size` pixels whose corner lies (size - 1) / 2 up and left of (x, y),
// clipped to the bands, set to (red, green, blue); a grey image passes one band thrice.
void paint_brush_square(int red_band, int green_band, int blue_band, int x, int y, int size,
                        int red, int green, int blue);
// The blur brush's square of `size` pixels around (x, y), each distinct band blurred.
void blur_brush_square(int red_band, int green_band, int blue_band, int x, int y, int size);

// Painting while the data button is held, until a reset: `paint` for each new image pixel
// of the pressed window; true when anything was painted (the bands' other windows are then
// redrawn).
bool brush_strokes(const char* command, const char* status, const char* prompt,
                   const std::function<void(int window, int x, int y)>& paint);

// The grid, a draw hook of the current window at zooms above 5.
constexpr double GRID_MIN_ZOOM = 5.0;
void draw_grid(int x0, int y0, int x1, int y1);
// The colour panel of grid_color and highlight_color: 1 with the colour chosen.
int colour_choice_panel(const char* title, int32_t* colour);
// The seven choices of the panel in their order, and which the title offers.
enum ColourChoice { CHOICE_WHITE, CHOICE_GRAY, CHOICE_BLACK, CHOICE_RED, CHOICE_GREEN,
                    CHOICE_BLUE, CHOICE_YELLOW, CHOICE_COUNT };
bool colour_choice_offered(const char* title, int choice);
int grid_colour_of_choice(int choice, bool true_colour, int planes);
int32_t highlight_colour_of_choice(int choice, bool rgb, int planes);
int choice_of_colour(int32_t colour, bool rgb);

// Readouts. The readout line of a pixel: values of the bands, then through their maps.
std::string pixel_readout_text(bool colour, int fx, int fy, const int values[3],
                               const int mapped[3]);
void track_pixel_values();
void track_pointer_position();
int wait_pointer_move(int* x, int* y);

// The forms library's colour numbers as the editor's colour indices.
int forms_colour_translation(int forms_colour);
void install_forms_colour_map();

// Keyins.
void cmd_undo();
void cmd_toggle_undo();
void cmd_enable_undo();
void cmd_disable_undo();
void cmd_toggle_grid();
void cmd_enable_grid();
void cmd_disable_grid();
void cmd_grid_color();
void cmd_highlight_color();
void cmd_show_intensity();
void cmd_mod_pixel_color();
void cmd_blurr();
