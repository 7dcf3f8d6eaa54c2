// The B-spline surface evaluator: set-up from a surface record, points and derivatives
// through the shared basis routine (ViewBlend), tangents that survive a collapsed edge,
// point counts of iso-parameter rows and columns, and their uniform and adaptive
// stroking. Drawing the surface is not done here.
#include "view/bsurf.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace {

// Parameters outside [0, 1] evaluate at the nearest edge; NaN at 0.
double ClampKnot01(double t) { return !(t > 0) ? 0.0 : (t > 1 ? 1.0 : t); }

const char* DirectionFault(int order, int numPoles, int numKnots, const double* knots, bool u) {
  const char* count =
      u ? "viewGBspSurface, invalid m_numKnotsU" : "viewGBspSurface, invalid m_numKnotsV";
  const char* values =
      u ? "viewGBspSurface, invalid m_knotsU" : "viewGBspSurface, invalid m_knotsV";
  const long long lo = static_cast<long long>(order) + numPoles;
  if (order > VIEW_MAX_ORDER || numPoles < 1 || numKnots < lo || numKnots > lo + order)
    return count;
  if (!knots) return count;
  if (!ViewKnotsValid(order, numKnots, knots)) return values;
  // A periodic direction takes its parameters as knot values: [0, 1] must lie in range.
  const bool periodic = lo < numKnots;
  if (periodic && !(knots[order - 1] <= 0 && knots[numKnots - order] >= 1)) return values;
  return nullptr;
}

}  // namespace

const char* ViewBspSurfaceFault(const tagGBspSurface* s) {
  if (const char* f =
          DirectionFault(s->m_orderU, s->m_numPolesU, s->m_numKnotsU, s->m_knotsU, true))
    return f;
  if (const char* f =
          DirectionFault(s->m_orderV, s->m_numPolesV, s->m_numKnotsV, s->m_knotsV, false))
    return f;
  const long long n = static_cast<long long>(s->m_numPolesU) * s->m_numPolesV;
  if (!s->m_poles || n > INT_MAX) return "viewGBspSurface, invalid m_numPolesU";
  if (!ViewWeightsValid(s->m_weights, n)) return "viewGBspSurface, invalid m_weights";
  return nullptr;
}

bool VBSURF::Setup(sVIEWCONTEXT* c, const tagGBspSurface* s) {
  context = c;
  weights = s->m_weights;
  knotsU = s->m_knotsU;
  knotsV = s->m_knotsV;
  numPolesU = s->m_numPolesU;
  numPolesV = s->m_numPolesV;
  numKnotsU = s->m_numKnotsU;
  numKnotsV = s->m_numKnotsV;
  orderU = s->m_orderU;
  orderV = s->m_orderV;
  closedU = s->m_closedU >= 2;
  closedV = s->m_closedV >= 2;
  periodicU = orderU + numPolesU < numKnotsU;
  periodicV = orderV + numPolesV < numKnotsV;
  cachedU = cachedV = -1;
  minTanU2 = minTanV2 = 1;

  const int n = numPolesU * numPolesV;
  poles = s->m_poles;
  if (c->stateFlags & VIEW_STATE_TRANSFORM) {
    VECTOR* copy = localPoles_;
    if (n > kLocalPoles) {
      heapPoles_.reset(new (std::nothrow) VECTOR[static_cast<size_t>(n)]);
      if (!heapPoles_) return false;
      copy = heapPoles_.get();
    }
    std::copy(s->m_poles, s->m_poles + n, copy);
    ViewTransformVertices(c, n, copy);
    poles = copy;
  }

  const int lengths = numPolesU + numPolesV;
  rowLength = localLengths_;
  if (lengths > kLocalLengths) {
    heapLengths_.reset(new (std::nothrow) double[static_cast<size_t>(lengths)]);
    if (!heapLengths_) return false;
    rowLength = heapLengths_.get();
  }
  columnLength = rowLength + numPolesV;
  const auto P = [&](int r, int col) { return poles[r * numPolesU + col]; };
  longestRow = 0;
  for (int r = 0; r < numPolesV; ++r) {
    double l = 0;
    for (int col = 1; col < numPolesU; ++col) l += Length(P(r, col) - P(r, col - 1));
    rowLength[r] = l;
    if (l > rowLength[longestRow]) longestRow = r;
  }
  longestColumn = 0;
  for (int col = 0; col < numPolesU; ++col) {
    double l = 0;
    for (int r = 1; r < numPolesV; ++r) l += Length(P(r, col) - P(r - 1, col));
    columnLength[col] = l;
    if (l > columnLength[longestColumn]) longestColumn = col;
  }
  return true;
}

// ---- Evaluation ----

void VBSURF::Blend(double u, double v) {
  u = ClampKnot01(u);
  v = ClampKnot01(v);
  // An open direction whose range ends at a knot inside the vector (not clamped) would
  // start the next span there, whose last pole does not exist: its end is taken from
  // the span before.
  const auto blend = [](double t, int numKnots, const double* knots, short order, short periodic,
                        int numPoles, double* N, double* D) {
    const int span = ViewBlend(t, numKnots, knots, order, periodic, N, D);
    if (periodic || span < numPoles) return span;
    const double end = knots[numKnots - order];
    return ViewBlend(std::nextafter(end, -HUGE_VAL), numKnots, knots, order, 1, N, D);
  };
  if (u != cachedU) {
    cachedU = u;
    spanU = blend(u, numKnotsU, knotsU, orderU, periodicU, numPolesU, basisU, derivU);
  }
  if (v != cachedV) {
    cachedV = v;
    spanV = blend(v, numKnotsV, knotsV, orderV, periodicV, numPolesV, basisV, derivV);
  }
}

void VBSURF::UVToPnt(double u, double v, VECTOR* point) {
  UVToPntTan(u, v, point, nullptr, nullptr);
}

void VBSURF::UVWToPnt(double u, double v, VECTOR* point) {
  UVWToPntTan(u, v, point, nullptr, nullptr);
}

void VBSURF::UVToPntTan(double u, double v, VECTOR* point, VECTOR* du, VECTOR* dv) {
  Blend(u, v);
  VECTOR S{0, 0, 0}, Su{0, 0, 0}, Sv{0, 0, 0};
  if (spanU > 0 && spanV > 0) {
    for (int i = 0; i < orderV; ++i) {
      const int r = (spanV - i) % numPolesV;
      for (int j = 0; j < orderU; ++j) {
        const VECTOR P = poles[r * numPolesU + (spanU - j) % numPolesU];
        S = S + Scaled(P, basisU[j] * basisV[i]);
        if (du) Su = Su + Scaled(P, derivU[j] * basisV[i]);
        if (dv) Sv = Sv + Scaled(P, basisU[j] * derivV[i]);
      }
    }
  } else {
    S = poles[0];  // no valid span: the first pole, no slope
  }
  if (point) *point = S;
  if (du) *du = Su;
  if (dv) *dv = Sv;
}

void VBSURF::UVWToPntTan(double u, double v, VECTOR* point, VECTOR* du, VECTOR* dv) {
  Blend(u, v);
  VECTOR A{0, 0, 0}, Au{0, 0, 0}, Av{0, 0, 0};
  double W = 0, Wu = 0, Wv = 0;
  if (spanU > 0 && spanV > 0) {
    for (int i = 0; i < orderV; ++i) {
      const int r = (spanV - i) % numPolesV;
      for (int j = 0; j < orderU; ++j) {
        const int k = r * numPolesU + (spanU - j) % numPolesU;
        const VECTOR P = poles[k];
        const double w = weights[k];
        const double g = basisU[j] * w * basisV[i];
        A = A + Scaled(P, g);
        W += g;
        const double gu = w * derivU[j] * basisV[i];
        Au = Au + Scaled(P, gu);
        Wu += gu;
        const double gv = w * basisU[j] * derivV[i];
        Av = Av + Scaled(P, gv);
        Wv += gv;
      }
    }
  }
  if (!(W > 0)) {
    // No valid span: the first pole, no slope.
    if (point) *point = poles[0];
    if (du) *du = {0, 0, 0};
    if (dv) *dv = {0, 0, 0};
    return;
  }
  const VECTOR S = A / W;
  if (point) *point = S;
  if (du) *du = Au / W - Scaled(S, Wu / W);
  if (dv) *dv = Av / W - Scaled(S, Wv / W);
}

void VBSURF::Point(double u, double v, VECTOR* point) {
  if (weights)
    UVWToPnt(u, v, point);
  else
    UVToPnt(u, v, point);
}

void VBSURF::PointTan(double u, double v, VECTOR* point, VECTOR* du, VECTOR* dv) {
  if (weights)
    UVWToPntTan(u, v, point, du, dv);
  else
    UVToPntTan(u, v, point, du, dv);
}

// Where an edge of the surface collapses to a point (a cone's apex) one derivative
// vanishes; the tangent is then taken from the neighbouring iso-curve, a step of 0.0001
// towards the middle of the square.
void VBSURF::UVToPointTan(double u, double v, VECTOR* point, VECTOR* tanU, VECTOR* tanV) {
  if (!tanU && !tanV) {
    Point(u, v, point);
    return;
  }
  VECTOR Su, Sv;
  PointTan(u, v, point, &Su, &Sv);
  double Lu = Su / Su, Lv = Sv / Sv;
  double vNudged = v;
  if (Lu < minTanU2) {
    if (Lu <= Lv * 1e-8) {
      vNudged = v >= 0.5 ? v - 0.0001 : v + 0.0001;
      PointTan(u, vNudged, nullptr, &Su, nullptr);
      Lu = Su / Su;
    } else {
      minTanU2 = Lu;
    }
  }
  if (Lv < minTanV2) {
    if (Lv <= Lu * 1e-8) {
      const double uNudged = u >= 0.5 ? u - 0.0001 : u + 0.0001;
      PointTan(uNudged, vNudged, nullptr, nullptr, &Sv);
      Lv = Sv / Sv;
    } else {
      minTanV2 = Lv;
    }
  }
  // A tangent that stays zero (every pole of the neighbourhood coincides) is written as
  // the zero vector rather than divided by its zero length.
  if (tanU) *tanU = Lu > 0 ? Su / std::sqrt(Lu) : VECTOR{0, 0, 0};
  if (tanV) *tanV = Lv > 0 ? Sv / std::sqrt(Lv) : VECTOR{0, 0, 0};
}

double VBSURF::MeshLength(int n, VECTOR2D* pts) {
  double Lu = rowLength[longestRow], Lv = columnLength[longestColumn];
  // Index range trunc(size min) ... trunc(size max) + 1, clamped to the entries (a NaN
  // parameter to the first).
  const auto range = [](int size, double a, double b, int* lo, int* hi) {
    const double last = size - 1;
    const auto index = [last](double x) {
      return static_cast<int>(!(x > 0) ? 0 : std::min(x, last));
    };
    *lo = index(std::trunc(size * std::min(a, b)));
    *hi = std::max(*lo, index(std::trunc(size * std::max(a, b)) + 1));
  };
  double sum = 0;
  for (int k = 1; k < n; ++k) {
    const VECTOR2D p = pts[k - 1], q = pts[k];
    int lo, hi;
    if (numPolesU < numPolesV) {
      range(numPolesU, p.x, q.x, &lo, &hi);
      Lv = *std::max_element(columnLength + lo, columnLength + hi + 1);
    } else {
      range(numPolesV, p.y, q.y, &lo, &hi);
      Lu = *std::max_element(rowLength + lo, rowLength + hi + 1);
    }
    const double a = Lu * (q.x - p.x), b = Lv * (q.y - p.y);
    sum += std::sqrt(a * a + b * b);
  }
  return sum;
}

// ---- Point counts ----

// Count of one row or column of poles: count poles from first, step apart.
int VBSURF::PoleRowCount(int n, short order, short periodic, int first, int step, double length) {
  if (order < 3) return std::min(n + periodic, VIEW_MAX_ROW_POINTS);
  VECTOR lo = poles[first], hi = lo;
  for (int k = 1; k < n; ++k) {
    const VECTOR p = poles[first + k * step];
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  const double R = 0.5 * Length(hi - lo);
  VECTOR center = Scaled(lo + hi, 0.5);
  return std::min(ViewToleranceArc(context, &center, R, R, length / R), VIEW_MAX_ROW_POINTS);
}

int VBSURF::TolRow(int row) {
  row = std::clamp(row, 0, numPolesV - 1);
  return PoleRowCount(numPolesU, orderU, periodicU, row * numPolesU, 1, rowLength[row]);
}

int VBSURF::TolCol(int column) {
  column = std::clamp(column, 0, numPolesU - 1);
  return PoleRowCount(numPolesV, orderV, periodicV, column, numPolesU, columnLength[column]);
}

// Counts of the neighbouring pole rows (or columns) blended with the surface's own
// weights at parameter t of the other direction.
int VBSURF::Blended(double t, int numKnots, const double* knots, short order, short periodic,
                    int numPoles, bool rows) {
  double N[VIEW_MAX_ORDER], D[VIEW_MAX_ORDER];
  const int span = ViewBlend(ClampKnot01(t), numKnots, knots, order, periodic, N, D);
  if (span <= 0) return rows ? TolRow(0) : TolCol(0);
  double sum = 0;
  for (int i = 0; i < order; ++i) {
    const int k = (span - i) % numPoles;
    sum += (rows ? TolRow(k) : TolCol(k)) * N[i];
  }
  return static_cast<int>(std::trunc(sum + 0.5));
}

int VBSURF::TolRow(double v) {
  if (orderU < 3) return std::min(numPolesU + periodicU, VIEW_MAX_ROW_POINTS);
  return Blended(v, numKnotsV, knotsV, orderV, periodicV, numPolesV, true);
}

int VBSURF::TolCol(double u) {
  if (orderV < 3) return std::min(numPolesV + periodicV, VIEW_MAX_ROW_POINTS);
  return Blended(u, numKnotsU, knotsU, orderU, periodicU, numPolesU, false);
}

// ---- Stroking ----

void VBSURF::Stroke(bool row, double fixed, int n, VECTOR* out) {
  const double step = n > 1 ? 1.0 / (n - 1) : 0.0;
  double t = 0;
  for (int k = 0; k < n; ++k) {
    if (row)
      Point(t, fixed, &out[k]);
    else
      Point(fixed, t, &out[k]);
    t += step;
    if (t > 1) t = 1;
  }
}

void VBSURF::StrokeRow(double v, int n, VECTOR* out) { Stroke(true, v, n, out); }

void VBSURF::StrokeColumn(double u, int n, VECTOR* out) { Stroke(false, u, n, out); }

void VBSURF::SetPixelMeasure() {
  if (context->stateFlags & VIEW_STATE_PERSPECTIVE) {
    scale2 = context->eyePointPixels.z * context->eyePointPixels.z;
    eye = context->eyePoint;
    viewDir = Unit(context->viewDirection);
  } else {
    scale2 = context->scaleWorldToPixels * context->scaleWorldToPixels;
  }
}

double VBSURF::Deviation2(VECTOR M, VECTOR Pa, VECTOR Pb) const {
  const VECTOR d = M - Pa, chord = Pb - Pa;
  const double c2 = chord / chord;
  // A closed row starts and ends at one point: the deviation is then the distance from
  // it, not 0 / 0.
  double d2 = d / d;
  if (c2 > 0) {
    const double along = d / chord;
    d2 -= along * along / c2;
  }
  d2 *= scale2;
  if (context->stateFlags & VIEW_STATE_PERSPECTIVE) {
    const double depth = (M - eye) / viewDir;
    d2 /= depth * depth;
  }
  return d2;
}

void VBSURF::Divide(bool row, double a, double b, VECTOR* Pa, VECTOR* Pb, int depth) {
  const double m = (a + b) / 2;
  VECTOR M;
  if (row)
    Point(m, rowV, &M);
  else
    Point(columnU, m, &M);
  const double d2 = Deviation2(M, *Pa, *Pb);
  if (d2 > 0.25) {
    if (count + 1 > VIEW_MAX_ROW_POINTS) return;
    params[count] = m;
    points[count] = M;
    ++count;
  } else if (depth >= minDepth) {
    return;
  }
  // Below minDepth the halves are looked at even where the middle was close enough.
  if (depth + 1 < 10) {
    Divide(row, a, m, Pa, &M, depth + 1);
    Divide(row, m, b, &M, Pb, depth + 1);
  }
}

void VBSURF::DivideRow(double a, double b, VECTOR* Pa, VECTOR* Pb, int depth) {
  Divide(true, a, b, Pa, Pb, depth);
}

void VBSURF::DivideCol(double a, double b, VECTOR* Pa, VECTOR* Pb, int depth) {
  Divide(false, a, b, Pa, Pb, depth);
}

void VBSURF::SortPoints() {
  for (int i = 0; i + 1 < count; ++i) {
    int least = i;
    for (int k = i + 1; k < count; ++k)
      if (params[k] < params[least]) least = k;
    if (least != i) {
      std::swap(params[i], params[least]);
      std::swap(points[i], points[least]);
    }
  }
}

int VBSURF::TolStroke(bool row, double t, VECTOR* out) {
  const int n = row ? TolRow(t) : TolCol(t);
  if ((row ? orderU : orderV) < 3 || n < 2) {
    Stroke(row, t, n, out);
    return n;
  }
  points = out;
  count = 2;
  params[0] = 0;
  params[1] = 1;
  if (row) {
    Point(0, t, &points[0]);
    Point(1, t, &points[1]);
  } else {
    Point(t, 0, &points[0]);
    Point(t, 1, &points[1]);
  }
  SetPixelMeasure();
  // Bit length of (n - 1) / 4: rows that need many points are looked at to that depth
  // before the chord test may stop the division.
  minDepth = 0;
  for (int q = (n - 1) / 4; q > 0; q >>= 1) ++minDepth;
  VECTOR P0 = points[0], P1 = points[1];
  Divide(row, 0, 1, &P0, &P1, 0);
  SortPoints();
  return count;
}

int VBSURF::TolStrokeRow(double v, VECTOR* out) {
  rowV = v;
  return TolStroke(true, v, out);
}

int VBSURF::TolStrokeColumn(double u, VECTOR* out) {
  columnU = u;
  return TolStroke(false, u, out);
}
