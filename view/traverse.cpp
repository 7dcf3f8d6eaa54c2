// Stepping of the row-pair traversal: by the shorter new diagonal, or uniformly so that
// the steps of the shorter row spread evenly over the longer one.
#include "view/traverse.h"

#include <cstdlib>

namespace {

double PointDistance2(VECTOR a, VECTOR b) {
  const VECTOR d = a - b;
  // Dividing two vectors is their dot product, so this is the squared length; comparing squares
  // orders distances without a root.
  return d / d;
}

}  // namespace

void TRAVERSE::Start(bool reverse, bool uniform, int countA, const VECTOR* a, int countB,
                     const VECTOR* b) {
  // Only the pointers are kept, so both rows must outlive a walk by distance.
  pointsA = a;
  pointsB = b;
  lastA = countA - 1;
  lastB = countB - 1;
  error = 0;
  if (reverse) {
    i = static_cast<short>(lastA);
    j = static_cast<short>(lastB);
    step = uniform ? &TRAVERSE::StepUReverse : &TRAVERSE::StepReverse;
  } else {
    i = 0;
    j = 0;
    step = uniform ? &TRAVERSE::StepUForward : &TRAVERSE::StepForward;
  }
}

int TRAVERSE::StepForward() {
  if (i < lastA && j < lastB) {
    // dB is the diagonal created by advancing B, dA the one created by advancing A. The shorter
    // wins, and a tie advances both rows.
    const double dB = PointDistance2(pointsB[j + 1], pointsA[i]);
    const double dA = PointDistance2(pointsA[i + 1], pointsB[j]);
    // Unordered distances (NaN) advance both rows so that the walk always ends.
    const bool stepA = !(dA > dB), stepB = !(dB > dA);
    if (stepA) ++i;
    if (stepB) ++j;
    return 1;
  }
  // Once one row is at its end, the other advances alone until it finishes too.
  if (i < lastA) return ++i, 1;
  if (j < lastB) return ++j, 1;
  return 0;
}

int TRAVERSE::StepReverse() {
  if (i > 0 && j > 0) {
    const double dB = PointDistance2(pointsB[j - 1], pointsA[i]);
    const double dA = PointDistance2(pointsA[i - 1], pointsB[j]);
    // Unordered distances (NaN) advance both rows so that the walk always ends.
    const bool stepA = !(dA > dB), stepB = !(dB > dA);
    if (stepA) --i;
    if (stepB) --j;
    return 1;
  }
  if (i > 0) return --i, 1;
  if (j > 0) return --j, 1;
  return 0;
}

// The longer row advances on each step, and the shorter one only when that brings the error nearer
// zero. With lastA = 2 and lastB = 4 the error runs -2, then -4 corrected to 0, so i advances when
// j reaches 2 and again at 4. Equal rows advance together.
int TRAVERSE::StepUForward() {
  if (i < lastA && j < lastB) {
    if (lastA < lastB) {
      ++j;
      error -= lastA;
      if (std::abs(error + lastB) < std::abs(error)) {
        error += lastB;
        ++i;
      }
    } else {
      ++i;
      error += lastB;
      if (std::abs(error - lastA) < std::abs(error)) {
        error -= lastA;
        ++j;
      }
    }
    return 1;
  }
  if (i < lastA) return ++i, 1;
  if (j < lastB) return ++j, 1;
  return 0;
}

// The error starts at 0 here as well, so the spacing mirrors the forward walk, counted from the
// far ends.
int TRAVERSE::StepUReverse() {
  if (i > 0 && j > 0) {
    if (lastA < lastB) {
      --j;
      error -= lastA;
      if (std::abs(error + lastB) < std::abs(error)) {
        error += lastB;
        --i;
      }
    } else {
      --i;
      error += lastB;
      if (std::abs(error - lastA) < std::abs(error)) {
        error -= lastA;
        --j;
      }
    }
    return 1;
  }
  if (i > 0) return --i, 1;
  if (j > 0) return --j, 1;
  return 0;
}

void JOINWALK::Step() {
  if (rp > 0 && rl > 0) {
    // With P = 5 and L = 3, e goes to 2, then to 4 and back to 0 as j advances. The pairs are
    // (0,0), (1,0), (2,1), (3,1), (4,2) and (4,2) again.
    if (L - 1 <= P - 1) {
      ++k, --rp;
      e += L - 1;
      if (std::abs(e - (P - 1)) < std::abs(e)) {
        ++j, --rl;
        e -= P - 1;
      }
    } else {
      ++j, --rl;
      e -= P - 1;
      if (std::abs(e + (L - 1)) < std::abs(e)) {
        ++k, --rp;
        e += L - 1;
      }
    }
  } else if (rp > 0) {
    ++k, --rp;
  } else if (rl > 0) {
    ++j, --rl;
  }
  // rp and rl start at the full counts, so the final steps move an index one past its list; the
  // clamp holds it on the last point.
  if (k > P - 1) k = P - 1;
  if (j > L - 1) j = L - 1;
}
