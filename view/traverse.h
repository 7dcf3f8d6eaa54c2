// Stitching order of two rows of points into one triangle strip: TRAVERSE walks an index
// into each row and decides at each step which row (or both) advances.
#pragma once

#include "view/vector.h"

struct TRAVERSE {
  short i = 0, j = 0;  // current index in row A and row B
  int (TRAVERSE::*step)() = nullptr;
  const VECTOR* pointsA = nullptr;  // read by the distance steppers only
  const VECTOR* pointsB = nullptr;
  int lastA = 0, lastB = 0;  // last index of each row
  int error = 0;             // error term of the uniform steppers

  // Sets both rows up for a forward (indices from 0) or reverse (from the last index)
  // walk, uniform or by distance.
  void Start(bool reverse, bool uniform, int countA, const VECTOR* a, int countB,
             const VECTOR* b);
  int Step() { return (this->*step)(); }

  // Each advances i and/or j; 1 when something advanced, 0 when both rows are done.
  // Distance stepping takes the shorter new diagonal.
  int StepForward();
  int StepReverse();
  // Uniform stepping spreads the steps of the shorter row evenly over the longer one.
  int StepUForward();
  int StepUReverse();
};
