// The value gadgets of the forms library: sliders, dials, gauges and scroll bars. Their
// draw, erase, scale, recompute, input and set-value steps (installed in the per-type
// tables by FI_init), and the value printing and snapping that sliders and dials share.
// Library forms; docs/forms.md "Sliders, dials, gauges and scroll bars".
#pragma once

#include <string>

#include "forms/fi_internal.h"
#include "forms/fi_look.h"

namespace fi {

// Truncation toward zero of a coordinate or count, kept within +-2^30 (NaN gives 0), so
// that a wild form-file value never overflows an integer.
int trunc_int(double v);
// Whether a gadget is drawn disabled with its stipple.
inline bool stippled(const FI_gadget* g) { return wears_stipple(g); }
// The continuous routine told of a value; false when it deleted the gadget or its form.
bool tell_continuous(FI_gadget* g, double value);
// Window-system entry 70 twice on screens of fewer than 6 bit planes.
void low_planes_hook(int window);
// Waits for the next window-system message and handles it (a drag's wait).
void wait_next_message();
// The window layer's pointer in a window.
bool pointer_in(int window, int* x, int* y);

void install_slider(FI_type_routines& r);
void install_dial(FI_type_routines& r);
void install_gauge(FI_type_routines& r);
void install_scroll(FI_type_routines& r);

}  // namespace fi

// The value printed ("%-*.*lf", the field width plus 1 for a negative value, the
// decimals, trailing blanks removed), whole however long.
std::string FIslider_format(const FI_gadget* g, double value);
// The value truncated toward zero onto multiples of k units of 10^-decimals (k the
// increment in those units, at least 1).
double FIslider_snap(const FI_gadget* g, double value);
// A slider's value as programs see it (low + high - stored when reversed), and back.
double FIg_flip_slider_value(const FI_gadget* g, double value);

void FIslider_layout(FI_gadget* g);
void FIslider_draw(FI_gadget* g, int window, int full);
void FIslider_erase(FI_gadget* g, int window);
void FIslider_scale(FI_gadget* g, double fx, double fy);
void FIslider_recompute(FI_gadget* g);
int FIslider_input(FI_gadget* g, int window, int x, int y, int transition, int* complete,
                   double* value);
void FIslider_set_value(FI_gadget* g, double value);
// Puck placement: the puck's leading edge (left, or bottom) for a value, and the value of
// a pointer position along the track.
int FIslider_value_to_pos(const FI_gadget* g, double value);
int FIslider_clamp_pos(const FI_gadget* g, int x, int y);
double FIslider_pos_to_value(const FI_gadget* g, int pos);
void FIslider_draw_puck(FI_gadget* g, int window, int pos);
void FIslider_move_puck(FI_gadget* g, int window, int pos);

void FIdial_layout(FI_gadget* g);
void FIdial_draw(FI_gadget* g, int window, int full);
void FIdial_scale(FI_gadget* g, double fx, double fy);
void FIdial_recompute(FI_gadget* g);
int FIdial_input(FI_gadget* g, int window, int x, int y, int transition, int* complete,
                 double* value);
void FIdial_set_value(FI_gadget* g, double value);
void FIdial_draw_face(FI_gadget* g, int window);
void FIdial_draw_ticks(FI_gadget* g, int window);
void FIdial_draw_needle(FI_gadget* g, int window, double value, int centre_colour,
                        int needle_colour, bool erase);
// The value of a pointer position (false at the centre).
bool FIdial_point_to_value(const FI_gadget* g, int x, int y, double* value);
// An angle brought into [0, 2 pi).
double FI_normalize_angle(double angle);

void FIgauge_draw(FI_gadget* g, int window, int full);
void FIgauge_erase(FI_gadget* g, int window);
void FIgauge_set_value(FI_gadget* g, double value);
// The number of lit segments of a value (0 for a high value or segment count of 0).
int FIgauge_lit(const FI_gadget* g, double value);
// The segments' extent along the gauge.
int FIgauge_extent(const FI_gadget* g);

void FIscroll_layout(FI_gadget* g);
void FIscroll_place_puck(FI_gadget* g);
void FIscroll_draw(FI_gadget* g, int window, int full);
void FIscroll_erase(FI_gadget* g, int window);
void FIscroll_scale(FI_gadget* g, double fx, double fy);
void FIscroll_recompute(FI_gadget* g);
int FIscroll_input(FI_gadget* g, int window, int x, int y, int transition, int* complete,
                   double* value);
void FIscroll_set_value(FI_gadget* g, double value);
void FIscroll_set_erase_color(FI_gadget* g, int colour);
