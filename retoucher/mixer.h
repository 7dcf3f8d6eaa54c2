// The colour mixer: the popup panel in which a tool's user chooses one colour (red, green
// and blue bars, the mixer's own hue, "sat" and "int" bars, typed values, or a pick from
// the image), its colour model, and the pure-hue reduction with its reciprocal table that
// the hue tools share.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Mode bits of mix_colour: choose a pure hue; open over a caller's popup, without the
// "Select from image" button.
constexpr int MIX_SELECT_HUE = 1, MIX_OVER_POPUP = 2;
// The packed colour that asks the caller to pick from the image.
constexpr int32_t MIX_PICK_FROM_IMAGE = -1;
// The largest component pure_hue gives before its last scaling.
constexpr int PURE_HUE_UNIT = 16384;

// 0, then 16384 / i for i = 1..255, built once on first use.
const std::array<int32_t, 256>& reciprocal_table();
void init_reciprocal_table();
// Removes the grey part of (a, b, c) and scales the largest component to m.
void pure_hue(int* a, int* b, int* c, int m);
// The mixer's model: hue, whiteness ("sat") and intensity ("int"), all 0..1.
void mixer_rgb_to_hsi(double r, double g, double b, double* h, double* s, double* i);
void mixer_hsi_to_rgb(double h, double s, double i, double* r, double* g, double* b);
// A value typed into a mixer field: "0x" hexadecimal, a leading 0 octal, else decimal,
// held to 0..255; text that is no number gives 0.
int mixer_field_value(const std::string& text);

// The mixer panel: 1 accepted (colour the choice, or MIX_PICK_FROM_IMAGE), 0 cancelled.
int mix_colour(int32_t* colour, int mode, int window);
// The panel's pieces: its items laid out (once) for the mode in force, the draw of what
// changed for a packed colour, one channel set (0 red, 1 green, 2 blue, 3 hue, 4 sat,
// 5 int; 0..1), a bar's marker moved (item 7, 9, 11, 13, 15 or 17 of the panel), and the
// pixels of a gradient between two colours (0..1) over a bar's span.
void build_mixer_panel();
void draw_mixer(int32_t colour);
void set_mixer_channel(int channel, double value);
void move_bar_marker(int item, double old_value, double new_value);
void fill_gradient_bar(int x0, int x1, int top, int bottom, const double t[3], const double u[3], bool pure,
                       std::vector<uint8_t>* out);
