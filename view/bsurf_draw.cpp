// Drawing one B-spline surface record: the entry checks, meshes handed to the mesh
// drawer, and the B-spline surfaces' checks and evaluator set-up. Their tessellation
// (patch subdivision, trimming, iso-parameter lines) is not built yet: a valid surface
// of order 2 or more in both directions draws nothing for now.
#include "view/bsurf.h"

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
  VBSURF evaluator;
  if (!evaluator.Setup(context, surface)) return;
  // The surface's tessellation starts here: it installs the evaluator as the context's
  // current surface, draws, and removes it again.
}
