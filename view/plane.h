// Flat regions of the tessellation library: planar elements with holes given as a plane
// record with its boundaries, closed outlines that a curve operation has stroked, and
// the texture basis laid onto the plane when the context asks for texture coordinates.
// A single convex outline goes out as one zig-zag strip of its own points; everything
// else through the slab decomposition.
#pragma once

#include "view/boundary.h"
#include "view/vector.h"

struct sVIEWCONTEXT;
struct tagGTypedCurve;

// A planar element: the first boundary is the outer outline, the others holes. The
// texture basis starts at m_origin with s along m_xAxis.
struct tagGPlane {
  VECTOR m_origin;
  VECTOR m_normal;
  VECTOR m_xAxis;
  tagGBoundaries m_boundaries;
};

// Draws a planar element: outlines as polylines in context types 0 and 1, filled
// triangle strips in types 2 to 4.
void ViewGPlane(sVIEWCONTEXT* context, tagGPlane* plane);

// ---- Inside of the library ----

// Texture coordinates on a plane: u = ((P - origin) . xAxis - sMin) sScale and
// v = ((P - origin) . yAxis - tMin) tScale. By default the outline's bounding rectangle
// in the plane maps onto the unit square; with fixed texture dimensions one tile spans
// the context's texture width and height from the outline's minimum corner.
class TEXTUREBASIS {
 public:
  sVIEWCONTEXT* context;
  VECTOR normal;
  VECTOR xAxis;   // unit
  VECTOR yAxis;   // unit normal x xAxis
  VECTOR origin;
  double sMin, sMax, sScale;
  double tMin, tMax, tScale;

  // Full form: the basis of the given normal, s direction and origin over n points.
  void Init(sVIEWCONTEXT* context, int n, VECTOR* points, VECTOR& normal, VECTOR& xAxis,
            VECTOR& origin);
  // Short form: origin at the first point, s towards the first later point that differs.
  void Init(sVIEWCONTEXT* context, int n, VECTOR* points, VECTOR& normal);
  // Texture coordinates of p.
  void UV(const VECTOR& p, double* u, double* v) const;
};

// Normal of an outline of n points (unit, or zero for a degenerate outline) into
// *normal when it is not null; returns 1 when the outline is convex. Without a normal
// result it stops at the first sign of concavity.
int FacetNormal(int n, VECTOR* points, VECTOR* normal);
// Makes a cap outline face the given outward direction: a convex outline is filled as
// one zig-zag strip whose normal follows the strip's winding, which runs against the
// outline's, so an outline that runs counter-clockwise around `outward` is reversed in
// place. Decomposed (concave) outlines follow the given direction by themselves.
void FacetFaceOutward(int n, VECTOR* points, const VECTOR& outward);
// One zig-zag strip of a convex outline, with a leading normal (not in context type 2).
void FacetConvex(sVIEWCONTEXT* context, int n, VECTOR* points, VECTOR& normal);
// The same with texture coordinates; a plane-tangent record in context type 4.
void FacetConvexTextured(sVIEWCONTEXT* context, int n, VECTOR* points, TEXTUREBASIS& basis);
// Outlines with holes, or concave, through the slab decomposition.
void FacetBust(sVIEWCONTEXT* context, int count, short* sizes, VECTOR* points, VECTOR& normal);
void FacetBustTextured(sVIEWCONTEXT* context, int count, short* sizes, VECTOR* points,
                       TEXTUREBASIS& basis);
// Strip functions handed to the decomposition; user is a FACETSTRIP or a TEXTUREBASIS.
struct FACETSTRIP {
  sVIEWCONTEXT* context;
  VECTOR normal;
};
void FacetStrip(short count, VECTOR* points, void* user);
void FacetStripTextured(short count, VECTOR* points, void* user);
