// Drawing one B-spline surface record: the entry checks, meshes handed to the mesh
// drawer, then the surface installed as the context's current surface and drawn as
// iso-parameter lines (line contexts) or as patch-subdivided strips (facet contexts).
// Surfaces with trimming boundaries draw nothing until the patch trimmer exists: drawing
// them untrimmed would show the parts the boundaries cut away.
#include "view/bsurf.h"

#include "view/boundary.h"
#include "view/patch.h"

namespace {

// Knot range [lo, hi] of one direction: [0, 1] when periodic.
void KnotRange(const double* knots, int numKnots, short order, short periodic, double* lo,
               double* hi) {
  if (periodic) {
    *lo = 0;
    *hi = 1;
    return;
  }
  *lo = knots[order - 1];
  *hi = knots[numKnots - order];
}

// The iso-lines of one direction: constant u (columns) or constant v (rows).
void IsoLines(sVIEWCONTEXT* context, VBSURF& s, bool rows) {
  const short segments = rows ? context->vSegments : context->uSegments;
  const int poles = rows ? s.numPolesV : s.numPolesU;
  const bool periodic = rows ? s.periodicV : s.periodicU;
  const bool closed = rows ? s.closedV : s.closedU;
  int lines = 0;
  double step = 0;
  if (segments != 0) {
    lines = segments + 1;
    step = 1.0 / segments;
  } else {
    lines = poles;
    step = periodic ? 1.0 / poles : 1.0 / (poles - 1);
  }
  VECTOR points[VIEW_MAX_ROW_POINTS];
  for (int i = closed ? 1 : 0; i < lines; ++i) {
    const double t = i * step;
    const int n = rows ? s.TolStrokeRow(t, points) : s.TolStrokeColumn(t, points);
    ViewEmitLineStrip(context, n, points);
  }
}

}  // namespace

void ViewGBspSurface(sVIEWCONTEXT* context, tagGBspSurface* surface) {
  if (!ViewElementReady(context, "viewGBspSurface")) return;
  if (!surface) return;
  if (surface->m_orderU < 2 || surface->m_orderV < 2) {
    ViewMesh(context, surface);
    return;
  }
  if (const char* fault = ViewBspSurfaceFault(surface)) {
    ViewWarning(fault);
    return;
  }
  // Trimmed surfaces wait for the patch trimmer.
  if (surface->m_boundaries.m_numBounds > 0 && surface->m_boundaries.m_bounds) return;

  VBSURF s;
  if (!s.Setup(context, surface)) return;

  double u0, u1, v0, v1;
  KnotRange(s.knotsU, s.numKnotsU, s.orderU, s.periodicU, &u0, &u1);
  KnotRange(s.knotsV, s.numKnotsV, s.orderV, s.periodicV, &v0, &v1);
  context->currentSurface = &s;
  context->mapActive = 0;
  if (u0 != 0 || u1 != 1 || v0 != 0 || v1 != 1) {
    context->mapActive = 1;
    context->mapOrigin = {u0, v0};
    context->mapScaleU = 1 / (u1 - u0);
    context->mapScaleV = 1 / (v1 - v0);
  }

  const int countU = s.numPolesU <= 3 ? s.numPolesU : s.TolRow(s.longestRow);
  const int countV = s.numPolesV <= 3 ? s.numPolesV : s.TolCol(s.longestColumn);

  if (context->contextType >= 2) {
    context->patches.TolDivideCurrentSurface(context, countU, countV, s.orderU, s.orderV,
                                             VECTOR2D{0, 0}, VECTOR2D{1, 1});
    context->patches.Draw(context);
  } else {
    IsoLines(context, s, false);
    IsoLines(context, s, true);
  }

  context->currentSurface = nullptr;
  context->mapActive = 0;
}
