// Inside of the tessellation library: the context record with its scratch arrays and
// vertex writers, the surface interface that 2d curves are measured on, and the helpers
// that the element operations share. Not for callers outside view/.
#pragma once

#include <cmath>
#include <cstdint>

#include "view/patch.h"
#include "view/vector.h"
#include "view/view.h"

// 'VCTX' read as one 32-bit number: the tag of a live context.
constexpr uint32_t VIEW_CONTEXT_TAG = 0x56435458u;

// stateFlags bits, set by the library.
enum {
  VIEW_STATE_DEFINED = 0x01,       // the last view set-up passed its checks
  VIEW_STATE_PERSPECTIVE = 0x02,
  VIEW_STATE_TRANSLATE = 0x04,     // geometry transform moves points
  VIEW_STATE_ROTATE = 0x08,
  VIEW_STATE_SCALE = 0x10,
  VIEW_STATE_TRANSFORM = 0x1C,     // any of the three geometry-transform bits
  VIEW_STATE_TEXTURE = 0x20,       // texture coordinates wanted
  VIEW_STATE_TEXTURE_DIMS = 0x40,  // texture width and height given
  VIEW_STATE_TEXTURE_MATRIX = 0x80,
};

// optionFlags bits, set by the caller's switches.
enum {
  VIEW_OPTION_CULLING = 0x01,
  VIEW_OPTION_CAPS = 0x02,
  VIEW_OPTION_INHIBIT_CLIP = 0x04,
  VIEW_OPTION_LINEAR = 0x08,  // curves also written as polylines in surface contexts
};

// The surface being drawn, as the 2d curve tolerances and the patch subdivider see it.
// The B-spline surface evaluator implements it.
class VSURFACE {
 public:
  // Point (and unit tangents, each pointer may be null) at normalised parameters u, v.
  virtual void UVToPointTan(double u, double v, VECTOR* point, VECTOR* tanU,
                            VECTOR* tanV) = 0;
  // Estimated surface length of the polyline through n parameter points.
  virtual double MeshLength(int n, VECTOR2D* points) = 0;

 protected:
  ~VSURFACE() = default;
};

struct sVIEWCONTEXT {
  uint32_t tag = 0;
  short contextType = 0;
  uint8_t stateFlags = 0;
  uint8_t optionFlags = 0;
  double scaleWorldToPixels = 0;  // pixels per world unit (1 in perspective)
  double nearClipDistance = 0, farClipDistance = 0;
  VECTOR eyePoint{};
  VECTOR viewDirection{};  // as the caller gave it; viewMatrix.r2() is the unit one
  VECTOR upVector{};
  VECTOR eyePointPixels{};
  short xPixels = 0, yPixels = 0;
  double pixelAspectRatio = 0;
  MATRIX viewMatrix{};  // rows: unit right X, unit down Y, unit view direction D
  short clipPlaneCount = 0;
  VECTOR clipPoints[6]{};
  VECTOR clipNormals[6]{};
  VECTOR geometryOrigin{};
  MATRIX geometryRotation{};
  double geometryScale = 0;
  VECTOR geometryDestination{};
  // Surface being drawn and its parameter-space mapping, set by the surface drawer.
  VSURFACE* currentSurface = nullptr;
  short mapActive = 0;
  VECTOR2D mapOrigin{};
  double mapScaleU = 0, mapScaleV = 0;
  double textureWidth = 0, textureHeight = 0;
  double textureMatrix[6]{};
  short radialSegments = 0, uSegments = 0, vSegments = 0;
  int capCount = 0;
  // Scratch arrays: vertices holds 2 x maxVertices VECTORs, tangents its second half.
  VECTOR* vertices = nullptr;
  VECTOR* tangents = nullptr;
  int maxVertices = 0;
  short* counts = nullptr;
  int maxCounts = 0;
  // Output-buffer state.
  int maxFloats = 0;
  int nFloats = 0;
  int nVerts = 0;
  int stripFlags = 0;
  int minVerts = 0;
  int userMaxFloats = 0;
  int savedFloats = 0, savedVerts = 0;
  float* userBuffer = nullptr;
  float* buffer = nullptr;
  float* cursor = nullptr;
  EOSFunction eosFunction = nullptr;
  void* eosUserData = nullptr;
  short clipOutput = 0;
  float clipBuffer[500]{};
  PATCHZERO patches;

  // Grow the scratch arrays to n entries (the old contents are not kept). Return the
  // capacity now usable: n, or the old capacity when memory is short; a result below a
  // caller's need means the element is not drawn.
  int SetMaxVertices(int n);
  int SetMaxCounts(int n);

  // Strip output. Each writer makes room (OutputBufferFull) and appends one vertex; the
  // forms with s and t apply the texture transform when it is set.
  void StartStrip(int flags, int minimum);
  void OutputBufferFull();
  void OutputBufferFlush();
  void OutputPoint(VECTOR p);
  void OutputPoint(double s, double t, VECTOR p);
  void OutputPoint(VECTOR a, VECTOR b);
  void OutputPoint(double s, double t, VECTOR a, VECTOR b);
  void OutputPoint(VECTOR a, VECTOR b, VECTOR c);
  void OutputPoint(double s, double t, VECTOR a, VECTOR b, VECTOR c);
  // Restarts the buffer with a plane-tangent header (flag 16).
  void OutputPlaneTangent(VECTOR tu, VECTOR tv);
  void TextureTransform(double& s, double& t) const;

  // Clipped output (clipOutput set): the element operations write into clipBuffer; these
  // forward what lies inside the clip planes to the caller's buffer.
  void ClipBufferFull();
  void ClipBufferFlush();
  // Clips the first count vertices of the clip buffer into the caller's buffer.
  void OutputClipBuffer(int count);
  // Clips one triangle (three entries per array; st, normals and tangents2 null when the
  // strip has none; with vertex tangents `normals` holds the first tangent) against
  // planes 0 ... planes - 1 and writes each surviving triangle as a strip of its own.
  void TriangleClip(int planes, VECTOR2D* st, VECTOR* positions, VECTOR* normals,
                    VECTOR* tangents2);
  // Writes the visible part of segment[0] -> segment[1] as a polyline of two points.
  void SegmentClip(VECTOR* segment);

  // Triangle strips between two rows of points; the caller flushes.
  void OutputStrip(short reverse, short uniform, short countA, VECTOR* pointsA, short countB,
                   VECTOR* pointsB);
  void OutputNormalStrip(short reverse, short keepNormals, short uniform, short countA,
                         VECTOR* pointsA, VECTOR* normalsA, short countB, VECTOR* pointsB,
                         VECTOR* normalsB);
  void OutputTangentStrip(short reverse, VECTOR* axis, short countA, VECTOR* pointsA,
                          VECTOR* tangentsA, VECTOR* tangents2A, double sA, double* tA,
                          short countB, VECTOR* pointsB, VECTOR* tangentsB,
                          VECTOR* tangents2B, double sB, double* tB);

 private:
  bool Room(int k);
  void Put(VECTOR v);
  void Put(double s, double t);
  void NormalBufferFull();
  void NormalBufferFlush();
  void UseUserBuffer();
  void UseClipBuffer();
  void AppendVertex(const float* v, int f);
  int ClipOutcode(const float* position) const;
};

// True for a live context.
inline bool ViewContextValid(const sVIEWCONTEXT* context) {
  return context && context->tag == VIEW_CONTEXT_TAG;
}

// ---- Shared helpers of the element operations ----

// Floats per vertex of a strip with these flags (3 for a polyline), and floats of its
// header (0, 3 with a strip normal, 6 with a plane-tangent pair; none for a polyline).
int ViewFloatsPerVertex(int flags);
int ViewHeaderFloats(int flags);

// Vector helpers of the element operations (VECTOR keeps the class's own operators).
inline VECTOR Scaled(VECTOR v, double s) { return {v.x * s, v.y * s, v.z * s}; }
inline double Length(VECTOR v) { return std::sqrt(v / v); }
// Unit vector, or the zero vector for a zero one.
inline VECTOR Unit(VECTOR v) {
  const double l = Length(v);
  return l > 0 ? v / l : VECTOR{0, 0, 0};
}
inline bool IsZero(VECTOR v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// Points (chords + 1) that keep a curve of radii a, b and the given sweep within half a
// pixel at the larger radius, seen at center.
int ViewToleranceArc(sVIEWCONTEXT* context, VECTOR* center, double a, double b, double sweep);
// Applies the geometry transform to an arc's center, axes (may be null) and radii.
void ViewTransformArc(sVIEWCONTEXT* context, VECTOR* center, VECTOR* U, VECTOR* V, double* a,
                      double* b);
// Applies the geometry transform to count points in place.
void ViewTransformVertices(sVIEWCONTEXT* context, int count, VECTOR* points);
// count points center + a cos t U + b sin t V, t = start ... start + sweep (tangents may
// be null).
void ViewStrokeArc(VECTOR* center, VECTOR* U, VECTOR* V, double a, double b, double start,
                   double sweep, int count, VECTOR* points, VECTOR* tangents);
void ViewStrokeArc2d(VECTOR2D* center, VECTOR2D* U, VECTOR2D* V, double a, double b,
                     double start, double sweep, int count, VECTOR2D* points);
// Emits count points as one polyline strip (flag 8 with the linear option) and flushes.
void ViewEmitLineStrip(sVIEWCONTEXT* context, int count, const VECTOR* points);
// The ", VIEWCONTEXT invalid" and ", view not defined" checks of the element entry
// points; false (after the warning) when the element must not be drawn.
bool ViewElementReady(sVIEWCONTEXT* context, const char* name);

// The pieces a typed curve stands for: the curves of its complex string (type 12), or the
// curve itself. Null (and *count 0) when a complex string's record is missing.
inline tagGTypedCurve* ViewCurvePieces(tagGTypedCurve* curve, int* count) {
  *count = 0;
  if (!curve) return nullptr;
  if (curve->m_type != VIEW_CURVE_COMPLEX) {
    *count = 1;
    return curve;
  }
  auto* cs = static_cast<tagGComplexString*>(curve->m_curve);
  if (!cs || !cs->m_curves || cs->m_numCurves < 1) return nullptr;
  *count = cs->m_numCurves;
  return cs->m_curves;
}

// B-spline basis at parameter t (normalised, or in knot units when inKnotUnits): the
// span index i with the order basis values of poles i - k (k = 0 ... order - 1) and
// their derivatives, or 0 when no valid span exists (also for orders above 16).
int ViewBlend(double t, int numKnots, const double* knots, short order, short inKnotUnits,
              double* basis, double* derivatives);
// Largest order the basis arrays hold.
constexpr int VIEW_MAX_ORDER = 16;
// Point count of a B-spline from its control polygon.
int ViewToleranceBspline(sVIEWCONTEXT* context, int order, int numPoles, VECTOR* poles,
                         short transformMask);
// True when the curve's order, pole and knot counts and its knot values can be evaluated
// safely (weights, when given, as ViewWeightsValid asks).
bool ViewBspCurveValid(int order, int numPoles, int numKnots, const void* poles,
                       const double* knots, const double* weights);
// True when there are no weights or all count of them are finite and positive.
bool ViewWeightsValid(const double* weights, long long count);
// True when the numKnots knots are finite, never decrease and their range
// knots[order - 1] ... knots[numKnots - order] has a length (order <= numKnots), and
// neither that range nor any run of order - 1 knot steps overflows.
bool ViewKnotsValid(int order, int numKnots, const double* knots);

// Fills a closed planar outline (pieces of sizes[i] points one after another) in the
// surface context types.
void ViewFacetShape(sVIEWCONTEXT* context, int count, short* sizes, VECTOR* points,
                    tagGTypedCurve* curve, VECTOR& hint);
