// Public interface of the tessellation library: a context (sVIEWCONTEXT) set up with a
// camera turns lines, curves, planes and surfaces into polylines and triangle strips
// within half a pixel, and hands them out through the caller's float buffer and
// end-of-strip function. Computes in double precision; writes 32-bit floats.
// Misuse is reported through ViewWarning and the call then does nothing.
#pragma once

#include "view/vector.h"

struct sVIEWCONTEXT;

// End-of-strip function: the strip is the first nFloats floats of the caller's buffer
// (header included), nVerts vertices laid out as stripFlags says. It must consume the
// data before it returns.
typedef void (*EOSFunction)(sVIEWCONTEXT* context, int nFloats, int nVerts, int stripFlags,
                            void* userData);

// Strip layout flags (stripFlags).
enum {
  VIEW_STRIP_NORMAL = 1,          // header: one strip normal (3 floats)
  VIEW_STRIP_TEXTURE = 2,         // per vertex: s t
  VIEW_STRIP_VERTEX_NORMAL = 4,   // per vertex: nx ny nz
  VIEW_STRIP_POLYLINE = 8,        // a polyline of x y z points, no header
  VIEW_STRIP_PLANE_TANGENT = 16,  // header: tu (3 floats) then tv (3 floats)
  VIEW_STRIP_TANGENTS = 32,       // per vertex: first then second tangent (6 floats)
};

// Context types: output form of every element.
enum {
  VIEW_CONTEXT_WIREFRAME = 0,
  VIEW_CONTEXT_OUTLINE = 1,
  VIEW_CONTEXT_STRIPS = 2,
  VIEW_CONTEXT_NORMALS = 3,
  VIEW_CONTEXT_TANGENTS = 4,
};

// ---- Geometry records (owned by the caller; never kept after a call) ----

struct tagGLine {
  VECTOR m_origin;     // base point P
  VECTOR m_direction;  // direction D, any length
  double m_startParam, m_endParam;  // the segment runs from P + t0 D to P + t1 D
};
struct tagGLine2d {
  VECTOR2D m_origin;
  VECTOR2D m_direction;
  double m_startParam, m_endParam;
};

struct tagGLineString {
  VECTOR* m_points;
  int m_numPoints;
  unsigned char m_fill;  // 2 or more: a filled planar region in the surface context types
};
struct tagGLineString2d {
  VECTOR2D* m_points;
  int m_numPoints;
};

// Full ellipse: the point at angle t is C + a cos t U + b sin t V with a = |m_majorAxis|,
// b = a m_axisRatio, U = m_majorAxis / a and V = m_normal x U.
struct tagGEllipse {
  VECTOR m_center;
  VECTOR m_normal;  // unit normal of the ellipse's plane
  VECTOR m_majorAxis;
  double m_axisRatio;
};
// Elliptical arc: sweep = m_endAngle - m_startAngle, plus 2 pi once when negative.
struct tagGArc {
  VECTOR m_center;
  VECTOR m_normal;
  VECTOR m_majorAxis;
  double m_axisRatio;
  double m_startAngle, m_endAngle;  // radians, from U towards V
};
// Parameter-plane ellipse: V is U turned by +90 degrees when m_counterClockwise is
// nonzero, by -90 degrees otherwise.
struct tagGEllipse2d {
  VECTOR2D m_center;
  VECTOR2D m_majorAxis;
  double m_axisRatio;
  unsigned char m_counterClockwise;
};
struct tagGArc2d {
  VECTOR2D m_center;
  VECTOR2D m_majorAxis;
  double m_axisRatio;
  unsigned char m_counterClockwise;
  double m_startAngle, m_endAngle;
};

// B-spline curve. Valid when order + numPoles <= numKnots <= 2 order + numPoles and the
// order is at most 16; with exactly order + numPoles knots it is open, with more closed
// (periodic). Orders 1 and 2 are drawn as the control polygon.
struct tagGBspCurve {
  VECTOR* m_poles;
  double* m_weights;  // one per pole, or null
  double* m_knots;
  void* m_reserved;         // not read by the library
  double m_reservedDouble;  // not read by the library
  int m_numPoles;
  int m_numKnots;
  int m_rational;     // not read: the library tests m_weights
  int m_reservedInt;  // not read by the library
  unsigned char m_order;  // degree + 1
  unsigned char m_fill;   // 2 or more: a closed curve bounding a filled region
};
struct tagGBspCurve2d {
  VECTOR2D* m_poles;
  double* m_weights;
  double* m_knots;
  void* m_reserved;
  double m_reservedDouble;
  int m_numPoles;
  int m_numKnots;
  int m_rational;
  int m_reservedInt;
  unsigned char m_order;
  unsigned char m_fill;  // not read
};

// Kinds of typed-curve pieces; the parameter-plane kinds are the 3-D kinds plus 100.
enum {
  VIEW_CURVE_LINE = 3,
  VIEW_CURVE_LINESTRING = 4,
  VIEW_CURVE_COMPLEX = 12,
  VIEW_CURVE_ELLIPSE = 15,
  VIEW_CURVE_ARC = 16,
  VIEW_CURVE_BSPLINE = 27,
  VIEW_CURVE_2D = 100,
};

// One piece of a compound curve: m_curve points at the record that m_type names.
struct tagGTypedCurve {
  void* m_curve;
  unsigned char m_type;
};
struct tagGTypedCurve2d {
  void* m_curve;
  unsigned char m_type;
};

struct tagGComplexString {
  tagGTypedCurve* m_curves;  // pieces in drawing order
  int m_numCurves;
  unsigned char m_fill;  // 2 or more: a filled region in the surface context types
};

// ---- Context set-up and queries ----

// Reports misuse of the library (see docs/view.md); never blocks.
void ViewWarning(const char* text);

// A new context of the given type (0 to 4), or null when memory is short.
sVIEWCONTEXT* ViewAllocateContext(short contextType);
void ViewFreeContext(sVIEWCONTEXT* context);
void ViewModifyContext(sVIEWCONTEXT* context, short contextType);
// Lends the context the caller's buffer of maxFloats floats (at least 100).
void ViewSetOutputBuffer(sVIEWCONTEXT* context, float* buffer, int maxFloats);
float* ViewGetBuffer(sVIEWCONTEXT* context);
int ViewGetBufferSize(sVIEWCONTEXT* context);
void ViewSetEOSFunction(sVIEWCONTEXT* context, EOSFunction function, void* userData);
// Clipped output: while on, every strip is cut to the view's clip planes before it reaches
// the caller's buffer (see docs/view.md). Switched only while that buffer is empty.
void ViewOutputClipEnable(sVIEWCONTEXT* context, short enable);

// eyePointPixels: pixel column and row at which the view direction meets the picture;
// z is minus the eye's distance from the picture in pixels (negative). Clip distances of
// 0 mean no front or back plane.
void ViewSetPerspective(sVIEWCONTEXT* context, VECTOR* eyePoint, VECTOR* viewDirection,
                        VECTOR* upVector, double nearClipDistance, double farClipDistance,
                        VECTOR* eyePointPixels, short xPixels, short yPixels,
                        double pixelAspectRatio);
void ViewSetOrthographic(sVIEWCONTEXT* context, VECTOR* eyePoint, VECTOR* viewDirection,
                         VECTOR* upVector, double nearClipDistance, double farClipDistance,
                         VECTOR* eyePointPixels, short xPixels, short yPixels,
                         double scaleWorldToPixels, double pixelAspectRatio);
// Copies the clip planes (at most 6): a point is inside plane i when
// (p - points[i]) . normals[i] >= 0.
void ViewGetClipPlanes(sVIEWCONTEXT* context, int* count, VECTOR* points, VECTOR* normals);
// Eye and projection matrices for an OpenGL-style pipeline, column order.
void ViewGetGLMatrices(sVIEWCONTEXT* context, double eyeMatrix[16], double projection[16]);
// Every input point p becomes scale (rotation (p - origin)) + destination.
void ViewSetGeometryTransform(sVIEWCONTEXT* context, VECTOR* origin, MATRIX* rotation,
                              double scale, VECTOR* destination);
void ViewSetCulling(sVIEWCONTEXT* context, short on);
void ViewSetCaps(sVIEWCONTEXT* context, short on);
void ViewEnableLinear(sVIEWCONTEXT* context, short on);
void ViewInhibitClip(sVIEWCONTEXT* context, short on);
void ViewSetTexture(sVIEWCONTEXT* context, short on);
void ViewSetRadialSegments(sVIEWCONTEXT* context, short n);
void ViewSetUVSegments(sVIEWCONTEXT* context, short u, short v);
void ViewSetTextureDimensions(sVIEWCONTEXT* context, double width, double height);
// s' = m0 s + m1 t + m2, t' = m3 s + m4 t + m5 for every texture coordinate written.
void ViewSetTextureTransform(sVIEWCONTEXT* context, double m[6]);

// ---- Elements: ViewG<Kind> draws one element into the output buffer ----

void ViewGLine(sVIEWCONTEXT* context, tagGLine* line);
void ViewGLineString(sVIEWCONTEXT* context, tagGLineString* lineString);
void ViewGArc(sVIEWCONTEXT* context, tagGArc* arc);
void ViewGEllipse(sVIEWCONTEXT* context, tagGEllipse* ellipse);
void ViewGBspCurve(sVIEWCONTEXT* context, tagGBspCurve* curve);
void ViewGComplexString(sVIEWCONTEXT* context, tagGComplexString* complexString);

// Surface of revolution: the profile turns about the axis through m_origin by m_sweep
// radians (counter-clockwise about m_axis; above 2 pi - 0.0001 a full turn). A profile
// of type VIEW_CURVE_COMPLEX points at a tagGComplexString of pieces.
struct tagGRevolution {
  VECTOR m_origin;
  VECTOR m_axis;  // unit length
  double m_sweep;
  tagGTypedCurve* m_profile;
};

// Ruled surface: straight rulings between piece i of the base and piece i of the top
// (each a single curve, or VIEW_CURVE_COMPLEX with the same number of pieces).
struct tagGRuled {
  tagGTypedCurve* m_base;
  tagGTypedCurve* m_top;
};

// Both draw wire frames (type 0), outlines and silhouettes (type 1) or triangle strips
// (types 2 to 4), with end caps when ViewSetCaps is on (types 2 to 4).
void ViewGRevolution(sVIEWCONTEXT* context, tagGRevolution* revolution);
void ViewGRuled(sVIEWCONTEXT* context, tagGRuled* ruled);

// ---- ViewTolerance<Kind>: points the curve needs at the current view ----
// ---- ViewStroke<Kind>: writes that many points (3-D: after the geometry transform,
//      with optional tangents; 2d: in the current surface's parameter plane) ----
// The 2d tolerances measure the curve on the context's current surface and give 0
// when none is installed. split asks for room for one tangent per polygon segment.

int ViewToleranceGArc(sVIEWCONTEXT* context, tagGArc* arc);
int ViewToleranceGEllipse(sVIEWCONTEXT* context, tagGEllipse* ellipse);
int ViewToleranceGArc2d(sVIEWCONTEXT* context, tagGArc2d* arc);
int ViewToleranceGEllipse2d(sVIEWCONTEXT* context, tagGEllipse2d* ellipse);
int ViewToleranceGLineString(sVIEWCONTEXT* context, tagGLineString* lineString, short split);
int ViewToleranceGLineString2d(sVIEWCONTEXT* context, tagGLineString2d* lineString);
int ViewToleranceGBspCurve(sVIEWCONTEXT* context, tagGBspCurve* curve, short split);
int ViewToleranceGBspCurve2d(sVIEWCONTEXT* context, tagGBspCurve2d* curve);
// Counts of typed pieces; counts (when not null) receives each piece's count. Returns
// the total.
int ViewToleranceGCurve(sVIEWCONTEXT* context, int numCurves, tagGTypedCurve* curves,
                        short* counts, short split);
int ViewToleranceGCurve2d(sVIEWCONTEXT* context, int numCurves, tagGTypedCurve2d* curves,
                          short* counts);

void ViewStrokeGArc(sVIEWCONTEXT* context, tagGArc* arc, int count, VECTOR* points,
                    VECTOR* tangents);
void ViewStrokeGEllipse(sVIEWCONTEXT* context, tagGEllipse* ellipse, int count,
                        VECTOR* points, VECTOR* tangents);
void ViewStrokeGArc2d(sVIEWCONTEXT* context, tagGArc2d* arc, int count, VECTOR2D* points);
void ViewStrokeGEllipse2d(sVIEWCONTEXT* context, tagGEllipse2d* ellipse, int count,
                          VECTOR2D* points);
void ViewStrokeGLine(sVIEWCONTEXT* context, tagGLine* line, int count, VECTOR* points,
                     VECTOR* tangents);
void ViewStrokeGLine2d(sVIEWCONTEXT* context, tagGLine2d* line, int count, VECTOR2D* points);
void ViewStrokeGLineString(sVIEWCONTEXT* context, tagGLineString* lineString, int count,
                           VECTOR* points, VECTOR* tangents);
void ViewStrokeGLineString2d(sVIEWCONTEXT* context, tagGLineString2d* lineString, int count,
                             VECTOR2D* points);
void ViewStrokeGBspCurve(sVIEWCONTEXT* context, tagGBspCurve* curve, int count,
                         VECTOR* points, VECTOR* tangents);
void ViewStrokeGBspCurve2d(sVIEWCONTEXT* context, tagGBspCurve2d* curve, int count,
                           VECTOR2D* points);
// Pieces one after another, piece i taking counts[i] points (and tangents).
void ViewStrokeGCurve(sVIEWCONTEXT* context, int numCurves, tagGTypedCurve* curves,
                      short* counts, VECTOR* points, VECTOR* tangents);
// As above, then orients the pieces into one chain.
void ViewStrokeGCurve2d(sVIEWCONTEXT* context, int numCurves, tagGTypedCurve2d* curves,
                        short* counts, VECTOR2D* points);

// Boundary sets, trimming loops and planar elements.
#include "view/boundary.h"
#include "view/plane.h"

// ---- B-spline surfaces and meshes ----

// Tensor-product B-spline surface, or a mesh when an order is below 2. Poles row by row:
// pole (r, c) of row r (the v index) and column c (the u index) is
// m_poles[r * m_numPolesU + c]. A direction is periodic when order + poles < knots.
struct tagGBspSurface {
  VECTOR* m_poles;
  double* m_weights;  // one per pole in the same order, or null
  double* m_knotsU;
  double* m_knotsV;
  double m_reservedDouble;  // not read by the library
  int m_numPolesU, m_numPolesV;
  int m_numKnotsU, m_numKnotsV;
  int m_rational;     // not read: the library tests m_weights
  int m_reservedInt;  // not read by the library
  tagGBoundaries m_boundaries;  // trimming loops in knot units; none: untrimmed
  unsigned char m_orderU, m_orderV;
  unsigned char m_reservedByte;  // not read by the library
  unsigned char m_closedU, m_closedV;  // 2 or more: the surface closes on itself
  unsigned char m_reservedBytes[3];    // not read by the library
};

// Draws one B-spline surface or mesh.
void ViewGBspSurface(sVIEWCONTEXT* context, tagGBspSurface* surface);
