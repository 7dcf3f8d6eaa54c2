// The rotate command: the active picture window's image turned counter-clockwise by any
// angle, grown to hold the whole turned picture, resampled by nearest neighbour, bilinear
// interpolation or cubic convolution.
#pragma once

// The resampling method of an answer to the method prompt (empty or "n", "b", "c"); 0 for
// any other first character.
int resampling_method_of(const char* text);
// The angle typed at the prompt: its leading number, 0 when there is none or it is not finite.
double typed_angle(const char* text);
// Turns the bands by `degrees` with the method (1, 2, 3) and cubic parameter: 0, or -1 with
// the message in field 2 and every band as it was.
int rotate_image(double degrees, int method, double a);
int rotate_CMD();
void cmd_rotate();
