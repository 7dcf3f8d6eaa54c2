// Tune: brightness and contrast of the active image's bands set on a preview, one control
// point per band (brightness across, contrast down); each move rebuilds the band's map
// from its map and mapped histogram by an equalisation power and a contrast curve.
#pragma once

#include <cstdint>

constexpr int TUNE_PREVIEW = 128;
constexpr int TUNE_BRIGHTNESS_NEUTRAL = 63, TUNE_CONTRAST_NEUTRAL = 64;
constexpr int TUNE_BRIGHTNESS_MAX = 127, TUNE_CONTRAST_MAX = 80;
// Square k's left edge, its top and bottom rows, and how near the crosshair a press moves
// an axis.
constexpr int TUNE_SQUARE_TOP = 100, TUNE_SQUARE_BOTTOM = 180, TUNE_HOLD_REACH = 16;
int tune_square_x(int k);

struct TunePoint {
  int brightness = TUNE_BRIGHTNESS_NEUTRAL, contrast = TUNE_CONTRAST_NEUTRAL;
};

// The point a panel position (x, y) of square k gives, clamped; held axes keep `old`.
TunePoint tune_point_at(int k, int x, int y, TunePoint old, bool hold_brightness, bool hold_contrast);
// Which axes a press at (x, y) on square k holds for its drag.
void tune_press_holds(int k, int x, int y, TunePoint p, bool* hold_brightness, bool* hold_contrast);
// The square (1..3) of a panel position, 0 for none.
int tune_square_at(int x, int y, int squares);
// The band's map and mapped histogram rebuilt for a point.
void tune_levels(const int32_t* histogram, const int16_t* map, TunePoint p, int32_t* out_histogram,
                 int16_t* out_map);
// Renders image area x0..x1, y0..y1 of the bands through the maps into n x n buffers.
void render_preview(int red, int green, int blue, int x0, int y0, int x1, int y1,
                    const uint16_t* const maps[3], int n, uint8_t* const buffers[3]);

void cmd_tune();
