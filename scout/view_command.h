// Setting view-command parameters by pointing at a located element.
#pragma once

struct display_object;
struct viewer_view;

// The located object's view commands, one after the other: each takes the values the
// user points at until a reset.
void adjust_view_command(display_object* object, viewer_view* view, int x, int y,
                         const float hit[3]);
// The value a pick ray (o, d) gives a command of that type ('r' degrees turned about the
// axis P, A from the located point H; 't' the distance along A; 's' the ratio of the
// distances from P), counted from base; false for degenerate geometry or another type.
bool view_command_value(char type, double base, const float P[3], const float A[3],
                        const float H[3], const float o[3], const float d[3], double* value);
