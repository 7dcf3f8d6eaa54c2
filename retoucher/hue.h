// Modify Pixel Hue and Hue Replacement: the hue panel (old and new hue, tolerance, brush
// size), the hue brush and the replacement over the whole image.
#pragma once

// Modes of run_hue_panel: with the brush section, without it.
constexpr int HUE_PANEL_BRUSH = 2, HUE_PANEL_IMAGE = 0;
// The brush square's first column or row for size n at pixel p: p - trunc((n - 1) x 0.5).
int hue_brush_start(int p, int size);
// A typed tolerance (percent) and brush size as the panel corrects them.
int hue_clamp_tolerance(int percent);
int hue_clamp_brush(int size);
int run_hue_panel(int mode);
void cmd_mod_pixel_hue();
void cmd_hue_repl();
