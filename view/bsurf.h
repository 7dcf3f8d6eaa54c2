// The B-spline surface evaluator: surface points and tangents at normalised parameters,
// point counts of iso-parameter rows and columns at the current view, and their uniform
// or adaptive stroking. One VBSURF lives for the drawing of one surface; the patch
// subdivider and the 2d curve tolerances reach it as the context's current surface.
// Also the mesh drawer, which draws a grid of points as it stands.
#pragma once

#include <memory>

#include "view/view_int.h"

// Most points of one stroked row or column.
constexpr int VIEW_MAX_ROW_POINTS = 300;

// The warning text when the record's B-spline data cannot be evaluated (order above 16,
// knot count out of range, knots that decrease or span no range, weights that are not
// positive), or null when it can. Meshes (an order below 2) are not checked here.
const char* ViewBspSurfaceFault(const tagGBspSurface* surface);

class VBSURF : public VSURFACE {
 public:
  sVIEWCONTEXT* context = nullptr;
  VECTOR* poles = nullptr;  // the record's poles, or their transformed copy
  double* weights = nullptr;
  double* knotsU = nullptr;
  double* knotsV = nullptr;
  int numPolesU = 0, numPolesV = 0, numKnotsU = 0, numKnotsV = 0;
  short orderU = 0, orderV = 0;
  short closedU = 0, closedV = 0;      // the record's closure codes are 2 or more
  short periodicU = 0, periodicV = 0;  // order + poles < knots
  // Basis values of the last u and v evaluated, reused while the parameter repeats.
  int spanU = 0, spanV = 0;
  double cachedU = -1;
  double basisU[VIEW_MAX_ORDER]{}, derivU[VIEW_MAX_ORDER]{};
  double cachedV = -1;
  double basisV[VIEW_MAX_ORDER]{}, derivV[VIEW_MAX_ORDER]{};
  // Control-net lengths: of each row (along u) and each column (along v).
  double* rowLength = nullptr;
  double* columnLength = nullptr;
  int longestColumn = 0, longestRow = 0;
  VECTOR2D uvMin{0, 0}, uvMax{1, 1};  // box of the trimming points
  double minTanU2 = 1, minTanV2 = 1;  // smallest squared tangents accepted so far
  // State of the adaptive row and column stroker.
  int minDepth = 0, count = 0;
  VECTOR eye{}, viewDir{};
  double scale2 = 0;
  double columnU = 0, rowV = 0;
  double params[VIEW_MAX_ROW_POINTS]{};
  VECTOR* points = nullptr;

  VBSURF() = default;
  VBSURF(const VBSURF&) = delete;
  VBSURF& operator=(const VBSURF&) = delete;

  // Fills the evaluator from a record that ViewBspSurfaceFault accepts: the poles
  // (transformed when the context has a geometry transform) and the control-net lengths.
  // False when memory is short; the surface is then not drawn.
  bool Setup(sVIEWCONTEXT* context, const tagGBspSurface* surface);

  void UVToPointTan(double u, double v, VECTOR* point, VECTOR* tanU, VECTOR* tanV) override;
  double MeshLength(int n, VECTOR2D* points) override;

  // Points and partial derivatives (in knot units); UVW... for surfaces with weights.
  // Each output pointer may be null.
  void UVToPnt(double u, double v, VECTOR* point);
  void UVWToPnt(double u, double v, VECTOR* point);
  void UVToPntTan(double u, double v, VECTOR* point, VECTOR* du, VECTOR* dv);
  void UVWToPntTan(double u, double v, VECTOR* point, VECTOR* du, VECTOR* dv);

  // Point counts of a row (along u) or column (along v) of poles, or at a parameter.
  int TolRow(int row);
  int TolRow(double v);
  int TolCol(int column);
  int TolCol(double u);
  // count points at uniform parameters 0 ... 1 along the row at v or the column at u.
  void StrokeRow(double v, int count, VECTOR* points);
  void StrokeColumn(double u, int count, VECTOR* points);
  // Adaptive stroking to half a pixel into points (room for 300); returns the count.
  int TolStrokeRow(double v, VECTOR* points);
  int TolStrokeColumn(double u, VECTOR* points);
  void DivideRow(double a, double b, VECTOR* Pa, VECTOR* Pb, int depth);
  void DivideCol(double a, double b, VECTOR* Pa, VECTOR* Pb, int depth);
  // Orders params ascending, moving each point with its parameter.
  void SortPoints();
  // Sets the pixel measure of the current view for Deviation2.
  void SetPixelMeasure();
  // Squared pixel distance of M from the line through Pa and Pb (from Pa when they
  // coincide), in perspective at M's depth.
  double Deviation2(VECTOR M, VECTOR Pa, VECTOR Pb) const;

 private:
  // Brings the cached basis values to (u, v).
  void Blend(double u, double v);
  void Point(double u, double v, VECTOR* point);
  void PointTan(double u, double v, VECTOR* point, VECTOR* du, VECTOR* dv);
  int PoleRowCount(int count, short order, short periodic, int first, int step, double length);
  int Blended(double t, int numKnots, const double* knots, short order, short periodic,
              int numPoles, bool rows);
  // n points at uniform parameters along the row at v = fixed or the column at u = fixed.
  void Stroke(bool row, double fixed, int n, VECTOR* out);
  void Divide(bool row, double a, double b, VECTOR* Pa, VECTOR* Pb, int depth);
  int TolStroke(bool row, double t, VECTOR* points);

  static constexpr int kLocalPoles = 200;
  static constexpr int kLocalLengths = 100;
  VECTOR localPoles_[kLocalPoles];
  double localLengths_[kLocalLengths];
  std::unique_ptr<VECTOR[]> heapPoles_;
  std::unique_ptr<double[]> heapLengths_;
};

// Draws a grid of points (a tagGBspSurface with an order below 2) as a wire net or as
// triangle strips between neighbouring rows, by context type. Does not check the context.
void ViewMesh(sVIEWCONTEXT* context, tagGBspSurface* surface);
