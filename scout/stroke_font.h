// The viewer's built-in stroke font: one stroke program per character code (its low 7
// bits) on a grid of eighths of the character size, and the table of steps the programs
// move by. The space, the control codes and 127 advance 5 and draw nothing.
#pragma once

#include <cstdint>

// Program values: the first is the advance step's index; then 1 pen up (the polyline so
// far is drawn), 2 pen down (a polyline starts here), any other a step index; 0 ends.
constexpr int STROKE_PEN_UP = 1;
constexpr int STROKE_PEN_DOWN = 2;
constexpr int STROKE_END = 0;
constexpr int STROKE_FIRST_STEP = 3;
constexpr int STROKE_LAST_STEP = 43;
// The grid of a character: x and y in eighths of the width and height.
constexpr int STROKE_GRID = 8;

// The program of a character code (its low 7 bits).
const int8_t* stroke_program(unsigned char code);
// The step of an index from STROKE_FIRST_STEP to STROKE_LAST_STEP, in grid units.
void stroke_step(int index, int* x, int* y);
