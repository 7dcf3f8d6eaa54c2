// Filling of flat regions: planar elements with boundaries (ViewGPlane) and closed
// outlines stroked from curves (ViewFacetShape). Convex single outlines go out as one
// zig-zag strip; the rest through the slab decomposition. Every strip carries a leading
// normal (type 3) or plane-tangent record (type 4), and texture coordinates from a basis
// laid onto the plane when the context wants them.
#include "view/plane.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "view/decomp.h"
#include "view/view_int.h"

namespace {

constexpr int kMaxOutline = 32767;  // outline sizes are 16-bit counts

VECTOR Negated(const VECTOR& v) { return {-v.x, -v.y, -v.z}; }

// 1 / extent, or 0 for an empty extent so that a degenerate outline gets coordinate 0
// rather than infinities.
double Inverse(double extent) { return extent != 0 ? 1 / extent : 0; }

bool Textured(const sVIEWCONTEXT* c) {
  return c->contextType == VIEW_CONTEXT_TANGENTS || (c->stateFlags & VIEW_STATE_TEXTURE);
}

// Starts the strip with the normal as leading record (strip flag 1).
void NormalRecord(sVIEWCONTEXT* c, const VECTOR& n) {
  c->cursor = c->buffer;
  c->nFloats = 0;
  c->nVerts = 0;
  c->OutputPoint(n);
  c->nVerts = 0;
  c->stripFlags |= VIEW_STRIP_NORMAL;
}

// The plane-tangent record of a textured strip in context type 4: s direction, then
// the oriented normal x s direction.
void TangentRecord(sVIEWCONTEXT* c, const VECTOR& normal, const VECTOR& xAxis) {
  const VECTOR tu = Unit(xAxis);
  c->OutputPlaneTangent(tu, Unit(normal * tu));
}

// Turns the normal so that the outline runs counter-clockwise around it, judged by its
// first edge and the first later edge that turns.
VECTOR OrientByOutline(int n, const VECTOR* p, VECTOR normal) {
  int i = 0;
  VECTOR e1{0, 0, 0};
  for (; i + 1 < n; ++i) {
    e1 = p[i + 1] - p[i];
    if (!IsZero(e1)) break;
  }
  for (++i; i + 1 < n; ++i) {
    const VECTOR e = p[i + 1] - p[i];
    if (IsZero(e)) continue;
    const double turn = normal / (e * e1);
    if (turn != 0) return turn < 0 ? Negated(normal) : normal;
  }
  return normal;
}

// Turns the normal to agree with the winding of the strip's first non-degenerate
// triangle (odd triangles of a strip are reversed).
VECTOR OrientByStrip(int n, const VECTOR* p, VECTOR normal) {
  for (int k = 0; k + 2 < n; ++k) {
    double w = normal / ((p[k + 1] - p[k]) * (p[k + 2] - p[k + 1]));
    if (k & 1) w = -w;
    if (w != 0) return w < 0 ? Negated(normal) : normal;
  }
  return normal;
}

// Index of the k-th vertex of the zig-zag order 0, n-1, 1, n-2, ...
int ZigZag(int k, int n) { return (k & 1) ? n - 1 - k / 2 : k / 2; }

// Direction and point of the element in the coordinates its stroked points are in, i.e.
// after the context's geometry transform.
VECTOR TransformPoint(sVIEWCONTEXT* c, VECTOR p) {
  ViewTransformVertices(c, 1, &p);
  return p;
}
VECTOR TransformDirection(sVIEWCONTEXT* c, const VECTOR& d) {
  if (!(c->stateFlags & VIEW_STATE_TRANSFORM)) return d;
  VECTOR ends[2] = {{0, 0, 0}, d};
  ViewTransformVertices(c, 2, ends);
  return ends[1] - ends[0];
}

// Sum of 16-bit sizes, or -1 when one is negative or the outline would not fit a
// 16-bit count.
int OutlineTotal(int count, const short* sizes) {
  long long n = 0;
  for (int i = 0; i < count; ++i) {
    if (sizes[i] < 0) return -1;
    n += sizes[i];
  }
  return n > kMaxOutline ? -1 : static_cast<int>(n);
}

}  // namespace

// ---- Texture basis ----

void TEXTUREBASIS::Init(sVIEWCONTEXT* c, int n, VECTOR* points, VECTOR& aNormal,
                        VECTOR& aXAxis, VECTOR& aOrigin) {
  context = c;
  normal = aNormal;
  xAxis = Unit(aXAxis);
  yAxis = Unit(normal * xAxis);
  origin = aOrigin;
  sMin = sMax = tMin = tMax = 0;
  for (int i = 0; i < n; ++i) {
    const VECTOR d = points[i] - origin;
    const double s = d / xAxis, t = d / yAxis;
    if (i == 0 || s < sMin) sMin = s;
    if (i == 0 || s > sMax) sMax = s;
    if (i == 0 || t < tMin) tMin = t;
    if (i == 0 || t > tMax) tMax = t;
  }
  if (c->stateFlags & VIEW_STATE_TEXTURE_DIMS) {
    sScale = Inverse(c->textureWidth);
    tScale = Inverse(c->textureHeight);
  } else {
    sScale = Inverse(sMax - sMin);
    tScale = Inverse(tMax - tMin);
  }
}

void TEXTUREBASIS::Init(sVIEWCONTEXT* c, int n, VECTOR* points, VECTOR& aNormal) {
  VECTOR start = n > 0 ? points[0] : VECTOR{0, 0, 0};
  VECTOR axis{0, 0, 0};
  for (int i = 1; i < n; ++i) {
    if (points[i].x != start.x || points[i].y != start.y || points[i].z != start.z) {
      axis = points[i] - start;
      break;
    }
  }
  Init(c, n, points, aNormal, axis, start);
}

void TEXTUREBASIS::UV(const VECTOR& p, double* u, double* v) const {
  const VECTOR d = p - origin;
  *u = ((d / xAxis) - sMin) * sScale;
  *v = ((d / yAxis) - tMin) * tScale;
}

// ---- Normal and convexity ----

int FacetNormal(int n, VECTOR* points, VECTOR* normal) {
  int convex = 1;
  VECTOR sum{0, 0, 0};
  VECTOR previous{0, 0, 0};
  if (n >= 2) {
    const VECTOR& last = points[n - 1];
    for (int k = n - 2; k >= 0; --k) {
      previous = last - points[k];
      if (!IsZero(previous)) break;
    }
  }
  for (int i = 1; i < n; ++i) {
    const VECTOR e = points[i] - points[i - 1];
    if (IsZero(e)) continue;
    VECTOR c = previous * e;
    if (!IsZero(c) && c / sum < 0) {
      convex = 0;
      if (!normal) return 0;
      c = Negated(c);
    }
    sum = sum + c;
    previous = e;
  }
  if (normal) *normal = IsZero(sum) ? sum : Unit(sum);
  return convex;
}

void FacetFaceOutward(int n, VECTOR* points, const VECTOR& outward) {
  VECTOR winding;
  if (FacetNormal(n, points, &winding) && winding / outward > 0)
    std::reverse(points, points + n);
}

// ---- Convex outlines ----

void FacetConvex(sVIEWCONTEXT* c, int n, VECTOR* points, VECTOR& normal) {
  c->StartStrip(0, 3);
  if (c->contextType != VIEW_CONTEXT_STRIPS) {
    normal = OrientByOutline(n, points, normal);
    NormalRecord(c, normal);
  }
  for (int k = 0; k < n; ++k) c->OutputPoint(points[ZigZag(k, n)]);
  c->OutputBufferFlush();
}

void FacetConvexTextured(sVIEWCONTEXT* c, int n, VECTOR* points, TEXTUREBASIS& basis) {
  c->StartStrip(VIEW_STRIP_TEXTURE, 3);
  if (c->contextType != VIEW_CONTEXT_STRIPS) {
    const VECTOR oriented = OrientByOutline(n, points, basis.normal);
    if (c->contextType == VIEW_CONTEXT_TANGENTS)
      TangentRecord(c, oriented, basis.xAxis);
    else
      NormalRecord(c, oriented);
  }
  for (int k = 0; k < n; ++k) {
    const VECTOR& p = points[ZigZag(k, n)];
    double u, v;
    basis.UV(p, &u, &v);
    c->OutputPoint(u, v, p);
  }
  c->OutputBufferFlush();
}

// ---- Decomposed outlines ----

void FacetStrip(short count, VECTOR* points, void* user) {
  if (count < 3) return;
  auto* f = static_cast<FACETSTRIP*>(user);
  sVIEWCONTEXT* c = f->context;
  c->StartStrip(0, 3);
  if (c->contextType != VIEW_CONTEXT_STRIPS)
    NormalRecord(c, OrientByStrip(count, points, f->normal));
  for (int k = 0; k < count; ++k) c->OutputPoint(points[k]);
  c->OutputBufferFlush();
}

void FacetStripTextured(short count, VECTOR* points, void* user) {
  if (count < 3) return;
  auto* basis = static_cast<TEXTUREBASIS*>(user);
  sVIEWCONTEXT* c = basis->context;
  c->StartStrip(VIEW_STRIP_TEXTURE, 3);
  if (c->contextType != VIEW_CONTEXT_STRIPS) {
    const VECTOR oriented = OrientByStrip(count, points, basis->normal);
    if (c->contextType == VIEW_CONTEXT_TANGENTS)
      TangentRecord(c, oriented, basis->xAxis);
    else
      NormalRecord(c, oriented);
  }
  for (int k = 0; k < count; ++k) {
    double u, v;
    basis->UV(points[k], &u, &v);
    c->OutputPoint(u, v, points[k]);
  }
  c->OutputBufferFlush();
}

void FacetBust(sVIEWCONTEXT* c, int count, short* sizes, VECTOR* points, VECTOR& normal) {
  FACETSTRIP user{c, normal};
  PolyBust(count, sizes, points, &user.normal, FacetStrip, &user);
}

void FacetBustTextured(sVIEWCONTEXT* /*context: the basis's*/, int count, short* sizes,
                       VECTOR* points, TEXTUREBASIS& basis) {
  VECTOR normal = basis.normal;
  PolyBust(count, sizes, points, &normal, FacetStripTextured, &basis);
}

// ---- Entry points ----

void ViewFacetShape(sVIEWCONTEXT* context, int count, short* sizes, VECTOR* points,
                    tagGTypedCurve* curve, VECTOR& hint) {
  if (!ViewContextValid(context) || context->contextType <= VIEW_CONTEXT_OUTLINE) return;
  if (count <= 0 || !sizes || !points) return;
  const int n = OutlineTotal(count, sizes);
  if (n < 3) return;

  const unsigned char type = curve && curve->m_curve ? curve->m_type : 0;
  VECTOR normal;
  int convex;
  if (count == 1 && type == VIEW_CURVE_ELLIPSE) {
    normal = TransformDirection(context, static_cast<tagGEllipse*>(curve->m_curve)->m_normal);
    convex = 1;
  } else {
    convex = FacetNormal(n, points, &normal);
  }
  if (IsZero(normal)) return;
  if (normal / hint < 0) normal = Negated(normal);

  short size = static_cast<short>(n);
  if (Textured(context)) {
    TEXTUREBASIS basis;
    if (type == VIEW_CURVE_ELLIPSE || type == VIEW_CURVE_ARC) {
      // Both records start with centre, normal and major axis.
      VECTOR centre, axis;
      if (type == VIEW_CURVE_ELLIPSE) {
        const auto* e = static_cast<tagGEllipse*>(curve->m_curve);
        centre = e->m_center;
        axis = e->m_majorAxis;
      } else {
        const auto* a = static_cast<tagGArc*>(curve->m_curve);
        centre = a->m_center;
        axis = a->m_majorAxis;
      }
      centre = TransformPoint(context, centre);
      axis = TransformDirection(context, axis);
      basis.Init(context, n, points, normal, axis, centre);
    } else {
      basis.Init(context, n, points, normal);
    }
    if (convex)
      FacetConvexTextured(context, n, points, basis);
    else
      FacetBustTextured(context, 1, &size, points, basis);
  } else if (convex) {
    FacetConvex(context, n, points, normal);
  } else {
    FacetBust(context, 1, &size, points, normal);
  }
}

void ViewGPlane(sVIEWCONTEXT* context, tagGPlane* plane) {
  if (!ViewElementReady(context, "viewGPlane")) return;
  if (!plane) return;
  tagGBoundaries* set = &plane->m_boundaries;
  const int b = set->m_bounds ? set->m_numBounds : 0;
  if (b <= 0) return;
  const int c = ViewBoundaryCurveCount(set);
  const long long needCounts = static_cast<long long>(b) + c;
  if (needCounts > INT_MAX || context->SetMaxCounts(static_cast<int>(needCounts)) < needCounts)
    return;
  short* curveCounts = context->counts;
  short* sizes = context->counts + c;
  const int total = ViewToleranceBoundary(context, set, curveCounts, sizes);
  if (total < 3 || context->SetMaxVertices(total) < total) return;
  // SetMaxVertices may have moved the scratch; the counts array is separate.
  VECTOR* points = context->vertices;
  ViewStrokeBoundary(context, set, curveCounts, sizes, points);

  if (context->contextType <= VIEW_CONTEXT_OUTLINE) {
    const int flags = (context->optionFlags & VIEW_OPTION_LINEAR) ? VIEW_STRIP_POLYLINE : 0;
    VECTOR* p = points;
    for (int i = 0; i < b; ++i) {
      context->StartStrip(flags, 2);
      for (int k = 0; k < sizes[i]; ++k) context->OutputPoint(p[k]);
      context->OutputBufferFlush();
      p += sizes[i];
    }
    return;
  }

  // The plane's own directions, in the coordinates of the stroked points.
  VECTOR normal = TransformDirection(context, plane->m_normal);
  const int convex = b == 1 && FacetNormal(sizes[0], points, nullptr);
  if (Textured(context)) {
    VECTOR xAxis = TransformDirection(context, plane->m_xAxis);
    VECTOR origin = TransformPoint(context, plane->m_origin);
    TEXTUREBASIS basis;
    basis.Init(context, sizes[0], points, normal, xAxis, origin);
    if (convex)
      FacetConvexTextured(context, sizes[0], points, basis);
    else
      FacetBustTextured(context, b, sizes, points, basis);
  } else if (convex) {
    FacetConvex(context, sizes[0], points, normal);
  } else {
    FacetBust(context, b, sizes, points, normal);
  }
}
