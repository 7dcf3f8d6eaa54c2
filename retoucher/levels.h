// Level-table operations of the contrast tools: linear stretch, equalisation weighted by a
// power, the contrast curve, percentage and occupied ranges, scale about a level and shift.
// Each rewrites a band map (256 display values) and moves the mapped histogram's counts
// to the new levels; no pixel changes.
#pragma once

#include <cstdint>

// Levels below a go to c, above b to d, a..b spread linearly over c..d.
void stretch_levels(int32_t* h, int16_t* m, int a, int b, int c, int d);
// The occupied levels of a..b spread over c..d by their counts raised to the power p.
void equalize_levels(int32_t* h, int16_t* m, double p, int a, int b, int c, int d);
// m composed with 255 (i / 255)^(1 / (k + 1)); a negative k inverts the curve.
void apply_contrast_curve(int32_t* h, int16_t* m, double k);
// The levels inside which all but q percent of the counts at each end lie (256 and -1
// when the counts never reach the threshold).
void percent_clip_range(const int32_t* h, double q, int* low, int* high);
// The lowest and highest levels counted (256 and -1 when none is).
void occupied_range(const int32_t* h, int* low, int* high);
// Every level L becomes ceil((L - a) f - 0.5) + a, held to 0..255.
void scale_levels(int32_t* h, int16_t* m, double f, int a);
// Every level L becomes L + s, held to 0..255.
void shift_levels(int32_t* h, int16_t* m, long long s);
