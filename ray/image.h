// The image loop: one image of the current view traced row by row, one sample a pixel,
// the pixels that differ too much from a neighbour re-sampled on a 3 x 3 grid, and every
// finished row written one row late through the output filter. trace_image and
// trace_image_abort (ray.h) are its entry points.
#pragma once

#include <cstdint>
#include <string>

// A packed colour is 0x00RRGGBB, 8 bits a channel.

// The packed colour of a shaded colour (0 to 255 units a channel): scaled by the exposure,
// brought back below 256 keeping the hue when a channel passes 255, negative or undefined
// channels taken as 0, each channel truncated.
uint32_t pack_colour(double r, double g, double b);
// The exposure scale of the image: the view's brightness, or for a scene lit only by suns
// and ball lights (and not in MDL mode) brightness x 255 / the brightest channel of the
// lights at the view's target; at least 1e-11. Set by trace_image; tests call it directly.
void set_exposure_scale();
double ray_exposure_scale();
// The reserved colour's channels divided by the exposure scale: what a miss of the
// environment and the fog blend to.
void ray_background(double colour[3]);

// Traces the ray of image position (x, y) and stores its packed colour in *out: a hit is
// shaded by its object (a traced colour equal to the reserved colour gets its lowest blue
// bit flipped), a miss takes the environment's colour.
void trace_pixel_sample(uint32_t* out, double x, double y);
// Counts one first-pass sample (the trace loops call it for every pixel they trace), or n
// of them (a worker, for the pixels of its batch).
void count_traced_sample();
void count_traced_samples(int64_t n);

// 1 when a channel of the two colours differs by more than that channel's threshold.
int colours_differ(uint32_t a, uint32_t b);
// Decides pixel i of the current row: re-sampled when it differs from a neighbour in its
// own row, the previous row (as antialiased) or the next row; else kept.
void antialias_compare_neighbours(int i);
// Re-samples pixel i of the current row into the out line: the mean of nine samples at
// offsets of -1/3, 0 and +1/3 pixel, the centre being its first-pass colour.
void supersample_pixel(int i);

// "Antialiasing   %d/%d   %d.%02d%%\n" for n re-sampled pixels of s samples (s > 0).
std::string antialiasing_statistics(int64_t resampled, int64_t samples);
// "  %s\t%5d:%02d:%02d\n": hours (not reduced), minutes and seconds of ms.
void print_time(const char* label, int64_t ms);

// Reports the rows done at most once a second, and always for the last row; a killed job
// (the dialog answers 0) stops the workers and ends the process with status 1.
void row_progress(int row, int y1, int64_t done, int64_t total);

// The counters of the last image.
struct trace_statistics {
  int64_t samples;    // first-pass samples
  int64_t resampled;  // pixels re-sampled by the antialiasing
};
trace_statistics trace_image_statistics();
