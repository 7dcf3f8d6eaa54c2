// The tessellation context: allocation and release, the output-buffer hand-over, the
// camera set-up with its clip planes and GL matrices, the geometry transform, option
// switches and texture settings. Element operations live in their own files.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "qzprintf/qzprintf.h"
#include "view/view_int.h"

// Messages go to the message printer as warnings. The library runs on worker threads
// of the renderer, so it never waits for a user.
void ViewWarning(const char* text) { qz_printf(2, "View Warning: %s\n", text ? text : ""); }

namespace {

// The allocator's default callback: it only warns with the counts it is given, so output sent
// before ViewSetEOSFunction is called leaves a trace in the messages.
void ReportingEOS(sVIEWCONTEXT*, int nFloats, int nVerts, int, void*) {
  char text[80];
  snprintf(text, sizeof text, "EOSFunction not defined, nFloats=%d, nVerts=%d", nFloats,
           nVerts);
  ViewWarning(text);
}

// Validates the context for the named function; warns when it is not live.
bool Valid(sVIEWCONTEXT* context, const char* name) {
  if (ViewContextValid(context)) return true;
  char text[120];
  snprintf(text, sizeof text, "%s, invalid VIEWCONTEXT", name);
  ViewWarning(text);
  return false;
}

// Unit length without Unit's zero test: the view set-up divides as it is, a zero vector
// giving NaNs.
VECTOR Normalise(VECTOR v) { return v / Length(v); }

// Shared body of the four on/off switches kept in optionFlags. Any non-zero value of on sets the
// bit; the other bits keep their state.
void SetOption(sVIEWCONTEXT* context, const char* name, uint8_t bit, short on) {
  if (!Valid(context, name)) return;
  if (on)
    context->optionFlags |= bit;
  else
    context->optionFlags &= static_cast<uint8_t>(~bit);
}

// Stores the camera, checks it and derives the view rotation and the clip planes.
void SetView(sVIEWCONTEXT* c, bool perspective, VECTOR* eyePoint, VECTOR* viewDirection,
             VECTOR* upVector, double nearClip, double farClip, VECTOR* eyePointPixels,
             short xPixels, short yPixels, double scale, double aspect) {
  // The defined flag drops before anything is stored and comes back only on the last line. A
  // rejected camera therefore also ends the previous view: its values are already overwritten, and
  // ViewElementReady refuses until a later set-up succeeds.
  c->stateFlags &= static_cast<uint8_t>(~(VIEW_STATE_DEFINED | VIEW_STATE_PERSPECTIVE));
  c->eyePoint = *eyePoint;
  c->viewDirection = *viewDirection;
  c->upVector = *upVector;
  c->nearClipDistance = nearClip;
  c->farClipDistance = farClip;
  c->eyePointPixels = *eyePointPixels;
  c->xPixels = xPixels;
  c->yPixels = yPixels;
  c->pixelAspectRatio = aspect;
  if (perspective) {
    c->stateFlags |= VIEW_STATE_PERSPECTIVE;
    c->scaleWorldToPixels = 1.0;
  } else {
    c->scaleWorldToPixels = scale;
  }

  const char* fault = nullptr;
  const VECTOR D0 = c->viewDirection, up = c->upVector;
  // The tests are written as !(x > 0) so that a NaN fails them too. The zero and parallel vector
  // tests must come before the Normalise calls below, which divide by the length unchecked.
  if (!(c->scaleWorldToPixels > 0))
    fault = "view scaleWorldToPixels must be positive";
  else if (!(c->pixelAspectRatio > 0))
    fault = "view pixelAspectRatio must be positive";
  else if (!(c->eyePointPixels.z < 0))
    fault = "view eyePointPixels.z must be negative";
  else if (!(c->xPixels > 0 && c->yPixels > 0))
    fault = "view xPixels and yPixels must be positive";
  else if (IsZero(D0))
    fault = "view has zero view direction";
  else if (IsZero(up))
    fault = "view has zero up vector";
  else if (IsZero(D0 * up))
    fault = "view direction and up not independent";
  if (fault) {
    ViewWarning(fault);
    return;
  }

  const VECTOR D = Normalise(D0);
  // X points right in the picture and Y down, as pixel rows count. With direction (0,1,0) and up
  // (0,0,1), X is (1,0,0) and Y is (0,0,-1), the opposite of up.
  const VECTOR X = Normalise(D * up);
  const VECTOR Y = Normalise(D * X);
  // Filled by columns so that the rows are X, Y and D; ViewGetGLMatrices reads them back through
  // r0, r1 and r2.
  c->viewMatrix.c0 = {X.x, Y.x, D.x};
  c->viewMatrix.c1 = {X.y, Y.y, D.y};
  c->viewMatrix.c2 = {X.z, Y.z, D.z};

  // Side planes through the clip window 10 pixels inside the picture edges.
  const double corners[4][2] = {{10.0, 10.0},
                                {10.0, c->yPixels - 11.0},
                                {c->xPixels - 11.0, c->yPixels - 11.0},
                                {c->xPixels - 11.0, 10.0}};
  const double halfW = c->xPixels * 0.5;
  VECTOR w[5];
  for (int i = 0; i < 4; ++i) {
    // The aspect ratio acts on the distance from the picture's middle, in x only. With 800 pixels
    // and a ratio of 2, corner 10 moves to 400 + (10 - 400) / 2 = 205.
    const double cx = halfW + (corners[i][0] - halfW) / c->pixelAspectRatio;
    const VECTOR d = {cx - c->eyePointPixels.x, corners[i][1] - c->eyePointPixels.y,
                      -c->eyePointPixels.z};
    w[i] = Scaled(X, d.x) + Scaled(Y, d.y) + Scaled(D, d.z);
  }
  // Repeats the first corner so that the fourth side can use w[i + 1] like the others.
  w[4] = w[0];
  for (int i = 0; i < 4; ++i) {
    if (perspective) {
      // All perspective side planes pass through the eye, so two neighbouring corner rays span
      // each one. Taking the later ray first in the product turns the normal towards the inside of
      // the view.
      c->clipPoints[i] = c->eyePoint;
      c->clipNormals[i] = Normalise(w[i + 1] * w[i]);
    } else {
      // Orthographic side planes run parallel to D, each through its own corner, with pixel
      // offsets turned into world lengths by the scale. The depth part of w[i] only slides the
      // point along its plane.
      const VECTOR Pi = c->eyePoint + w[i] / c->scaleWorldToPixels;
      const VECTOR Pn = c->eyePoint + w[i + 1] / c->scaleWorldToPixels;
      c->clipPoints[i] = Pi;
      c->clipNormals[i] = Normalise((Pn - Pi) * D);
    }
  }
  // Sides take slots 0 to 3; near and far follow without a gap. With near 0 and far 100 the far
  // plane lands in slot 4 and the count is 5, so a slot number above 3 does not tell which plane
  // it holds.
  c->clipPlaneCount = 4;
  if (c->nearClipDistance != 0) {
    c->clipPoints[4] = c->eyePoint + Scaled(D, c->nearClipDistance);
    c->clipNormals[4] = D;
    c->clipPlaneCount = 5;
  }
  // A far distance of 0, or one not beyond the near distance, gives no far plane. Its normal is
  // -D, so that it too points into the kept space.
  if (c->farClipDistance != 0 && c->farClipDistance > c->nearClipDistance) {
    c->clipPoints[c->clipPlaneCount] = c->eyePoint + Scaled(D, c->farClipDistance);
    c->clipNormals[c->clipPlaneCount] = Scaled(D, -1.0);
    ++c->clipPlaneCount;
  }
  c->stateFlags |= VIEW_STATE_DEFINED;
}

// 4 x 4 products in column order (element (r, c) at 4c + r).
void Multiply4(const double a[16], const double b[16], double out[16]) {
  // The product is built in a local array and copied at the end, so out may be the same array as a
  // or b.
  double r[16];
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a[4 * k + row] * b[4 * col + k];
      r[4 * col + row] = s;
    }
  std::memcpy(out, r, sizeof r);
}

void Identity4(double m[16]) {
  // Every fifth element of the 16 is on the diagonal: 0, 5, 10 and 15.
  for (int k = 0; k < 16; ++k) m[k] = (k % 5 == 0) ? 1.0 : 0.0;
}

}  // namespace

sVIEWCONTEXT* ViewAllocateContext(short contextType) {
  sVIEWCONTEXT* c = new (std::nothrow) sVIEWCONTEXT();
  if (!c) {
    ViewWarning("ViewAllocateFacetContext, out of memory");
    return nullptr;
  }
  c->patches.Init();
  c->tag = VIEW_CONTEXT_TAG;
  // Type 0 is the fallback: ViewModifyContext leaves it in place when contextType is unknown, so
  // the caller still gets a context, with a warning. The tag is set first because that call
  // validates the context.
  c->contextType = 0;
  c->eosFunction = ReportingEOS;
  ViewModifyContext(c, contextType);
  c->SetMaxCounts(10);
  c->SetMaxVertices(300);
  return c;
}

void ViewFreeContext(sVIEWCONTEXT* context) {
  if (!Valid(context, "ViewFreeContext")) return;
  // Frees the one block that holds both vertices and tangents, so tangents must not be freed
  // separately. The output buffer belongs to the caller and is left alone.
  std::free(context->vertices);
  std::free(context->counts);
  context->vertices = context->tangents = nullptr;
  context->counts = nullptr;
  context->tag = 0;
  delete context;
}

void ViewModifyContext(sVIEWCONTEXT* context, short contextType) {
  if (!Valid(context, "ViewModifyContext")) return;
  if (contextType < 0 || contextType > 4) {
    char text[80];
    snprintf(text, sizeof text, "ViewModifyContext, unknown contextType=%d", contextType);
    ViewWarning(text);
    return;
  }
  context->contextType = contextType;
}

void ViewSetOutputBuffer(sVIEWCONTEXT* context, float* buffer, int maxFloats) {
  if (!Valid(context, "ViewSetOutputBuffer")) return;
  if (maxFloats < 100) {
    ViewWarning("ViewSetOutputBuffer, maxFloats=100 is minimum");
    return;
  }
  context->userBuffer = buffer;
  context->userMaxFloats = maxFloats;
  // While clipOutput is set, only the user's pair changes and the working buffer stays as it is;
  // otherwise both pairs follow the caller's buffer.
  if (!context->clipOutput) {
    context->buffer = buffer;
    context->maxFloats = maxFloats;
  }
}

float* ViewGetBuffer(sVIEWCONTEXT* context) {
  if (!Valid(context, "ViewGetBuffer")) return nullptr;
  return context->userBuffer;
}

int ViewGetBufferSize(sVIEWCONTEXT* context) {
  // Reports under the same name as ViewGetBuffer.
  if (!Valid(context, "ViewGetBuffer")) return 0;
  return context->userMaxFloats;
}

void ViewSetEOSFunction(sVIEWCONTEXT* context, EOSFunction function, void* userData) {
  if (!Valid(context, "ViewSetEOSFunction")) return;
  context->eosFunction = function;
  context->eosUserData = userData;
}

void ViewSetPerspective(sVIEWCONTEXT* context, VECTOR* eyePoint, VECTOR* viewDirection,
                        VECTOR* upVector, double nearClipDistance, double farClipDistance,
                        VECTOR* eyePointPixels, short xPixels, short yPixels,
                        double pixelAspectRatio) {
  if (!Valid(context, "ViewSetPerspective")) return;
  SetView(context, true, eyePoint, viewDirection, upVector, nearClipDistance,
          farClipDistance, eyePointPixels, xPixels, yPixels, 1.0, pixelAspectRatio);
}

void ViewSetOrthographic(sVIEWCONTEXT* context, VECTOR* eyePoint, VECTOR* viewDirection,
                         VECTOR* upVector, double nearClipDistance, double farClipDistance,
                         VECTOR* eyePointPixels, short xPixels, short yPixels,
                         double scaleWorldToPixels, double pixelAspectRatio) {
  if (!Valid(context, "ViewSetOrthographic")) return;
  SetView(context, false, eyePoint, viewDirection, upVector, nearClipDistance,
          farClipDistance, eyePointPixels, xPixels, yPixels, scaleWorldToPixels,
          pixelAspectRatio);
}

void ViewGetClipPlanes(sVIEWCONTEXT* context, int* count, VECTOR* points, VECTOR* normals) {
  // The context is not validated here, so it must be live. The count is held to 0 to 6, and the
  // caller's arrays need room for six entries.
  int n = context->clipPlaneCount;
  if (n < 0) n = 0;
  if (n > 6) n = 6;
  *count = n;
  for (int i = 0; i < n; ++i) {
    points[i] = context->clipPoints[i];
    normals[i] = context->clipNormals[i];
  }
}

void ViewGetGLMatrices(sVIEWCONTEXT* context, double eyeMatrix[16], double projection[16]) {
  const double F = context->farClipDistance;
  // On this return neither matrix is written, so the caller's arrays keep their old contents.
  if (!(F > 0)) {
    ViewWarning("ViewGetGLMatrices, farClipDistance must be positive");
    return;
  }
  double n = context->nearClipDistance;
  // The depth terms need a positive near distance, while 0 is allowed in the view and means no
  // near plane. A far distance of 1000 gives 1 here. Near must also stay below far, since F - n is
  // a divisor.
  if (n <= 0) n = F * 0.001;

  // Eye matrix R.T: rows X, -Y, -D, then the translation by -eyePoint.
  const VECTOR X = context->viewMatrix.r0();
  const VECTOR Y = Scaled(context->viewMatrix.r1(), -1.0);
  const VECTOR D = Scaled(context->viewMatrix.r2(), -1.0);
  const VECTOR rows[3] = {X, Y, D};
  const VECTOR e = context->eyePoint;
  for (int r = 0; r < 3; ++r) {
    eyeMatrix[r] = rows[r].x;
    eyeMatrix[4 + r] = rows[r].y;
    eyeMatrix[8 + r] = rows[r].z;
    eyeMatrix[12 + r] = -(rows[r] / e);
  }
  eyeMatrix[3] = eyeMatrix[7] = eyeMatrix[11] = 0.0;
  eyeMatrix[15] = 1.0;

  const bool perspective = context->stateFlags & VIEW_STATE_PERSPECTIVE;
  const double f = -context->eyePointPixels.z;
  const double scale = perspective ? 1.0 : context->scaleWorldToPixels;
  double P[16], O[16], S[16];
  if (perspective) {
    for (double& v : P) v = 0.0;
    P[0] = f;
    P[5] = f;
    // A point at distance d ahead has eye z = -d, giving clip z = F(d - n) / (F - n) and w = d.
    // Depth after the division is 0 at the near distance and 1 at the far one, not GL's customary
    // -1 to 1.
    P[10] = -F / (F - n);
    P[14] = -n * F / (F - n);
    P[11] = -1.0;
  } else {
    Identity4(P);
    // The same 0 to 1 depth without a division by w: (d - n) / (F - n).
    P[10] = -1.0 / (F - n);
    P[14] = -n / (F - n);
  }
  Identity4(O);
  // Whole-number halves: a width of 801 gives 400.
  const int hx = context->xPixels / 2, hy = context->yPixels / 2;
  O[12] = context->eyePointPixels.x - hx;
  O[13] = hy - context->eyePointPixels.y;
  Identity4(S);
  // Brings pixels measured from the middle to the range -1 to 1: at width 800 and ratio 1 the
  // factor is 0.0025, so 400 pixels become 1.
  S[0] = 2.0 * context->pixelAspectRatio * scale / context->xPixels;
  S[5] = 2.0 * scale / context->yPixels;
  double SO[16];
  Multiply4(S, O, SO);
  Multiply4(SO, P, projection);
}

void ViewSetGeometryTransform(sVIEWCONTEXT* context, VECTOR* origin, MATRIX* rotation,
                              double scale, VECTOR* destination) {
  if (!Valid(context, "ViewSetGeometryTransform")) return;
  // The tests below only set flags, so those of an earlier call have to go first.
  context->stateFlags &= static_cast<uint8_t>(~VIEW_STATE_TRANSFORM);
  context->geometryOrigin = *origin;
  context->geometryDestination = *destination;
  if (origin->x != destination->x || origin->y != destination->y ||
      origin->z != destination->z)
    context->stateFlags |= VIEW_STATE_TRANSLATE;
  context->geometryScale = scale;
  if (scale != 1.0) context->stateFlags |= VIEW_STATE_SCALE;
  context->geometryRotation = *rotation;
  // The diagonal is enough for a true rotation: its columns have unit length, so ones on the
  // diagonal force zeros elsewhere. A matrix with shear would not be noticed.
  if (rotation->c0.x != 1.0 || rotation->c1.y != 1.0 || rotation->c2.z != 1.0)
    context->stateFlags |= VIEW_STATE_ROTATE;
}

void ViewSetCulling(sVIEWCONTEXT* context, short on) {
  SetOption(context, "ViewSetCulling", VIEW_OPTION_CULLING, on);
}
void ViewSetCaps(sVIEWCONTEXT* context, short on) {
  SetOption(context, "ViewSetCaps", VIEW_OPTION_CAPS, on);
}
void ViewEnableLinear(sVIEWCONTEXT* context, short on) {
  SetOption(context, "ViewEnableLinear", VIEW_OPTION_LINEAR, on);
}
void ViewInhibitClip(sVIEWCONTEXT* context, short on) {
  SetOption(context, "ViewInhibitClip", VIEW_OPTION_INHIBIT_CLIP, on);
}

void ViewSetTexture(sVIEWCONTEXT* context, short on) {
  if (!Valid(context, "ViewSetTexture")) return;
  if (on)
    context->stateFlags |= VIEW_STATE_TEXTURE;
  else
    context->stateFlags &= static_cast<uint8_t>(~VIEW_STATE_TEXTURE);
}

void ViewSetRadialSegments(sVIEWCONTEXT* context, short n) {
  if (!Valid(context, "ViewSetRadialSegments")) return;
  context->radialSegments = n < 0 ? 0 : n;
}

void ViewSetUVSegments(sVIEWCONTEXT* context, short u, short v) {
  if (!Valid(context, "ViewSetUVSegments")) return;
  context->uSegments = u < 0 ? 0 : u;
  context->vSegments = v < 0 ? 0 : v;
}

void ViewSetTextureDimensions(sVIEWCONTEXT* context, double width, double height) {
  if (!Valid(context, "ViewSetTextureDimensions")) return;
  // One zero dimension is enough to switch the dimensions off; the stored width and height then
  // keep their old values.
  if (width != 0 && height != 0) {
    context->stateFlags |= VIEW_STATE_TEXTURE_DIMS;
    context->textureWidth = width;
    context->textureHeight = height;
  } else {
    context->stateFlags &= static_cast<uint8_t>(~VIEW_STATE_TEXTURE_DIMS);
  }
}

void ViewSetTextureTransform(sVIEWCONTEXT* context, double m[6]) {
  if (!Valid(context, "ViewSetTextureTransform")) return;
  // The identity only clears the flag and leaves textureMatrix as it was, so the matrix means
  // something only while the flag is set.
  if (m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 0 && m[4] == 1 && m[5] == 0) {
    context->stateFlags &= static_cast<uint8_t>(~VIEW_STATE_TEXTURE_MATRIX);
    return;
  }
  context->stateFlags |= VIEW_STATE_TEXTURE_MATRIX;
  for (int k = 0; k < 6; ++k) context->textureMatrix[k] = m[k];
}

int sVIEWCONTEXT::SetMaxVertices(int n) {
  // The block never shrinks: a smaller n is simply granted.
  if (n < maxVertices) return n;
  // One block serves both arrays: for n = 300 it holds 600 vectors, with tangents starting at
  // index 300. The old contents are not copied, and pointers into the old block die with it.
  void* block = std::malloc(2 * static_cast<size_t>(n) * sizeof(VECTOR));
  // On failure the old block stays in use and its capacity is returned, so a caller asking for
  // more must work with the result, not with n.
  if (!block) return maxVertices;
  std::free(vertices);
  vertices = static_cast<VECTOR*>(block);
  tangents = vertices + n;
  maxVertices = n;
  return n;
}

// Follows the rules of SetMaxVertices: no shrinking, contents lost on growth, and the old capacity
// returned when memory runs out.
int sVIEWCONTEXT::SetMaxCounts(int n) {
  if (n < maxCounts) return n;
  void* block = std::malloc(static_cast<size_t>(n) * sizeof(short));
  if (!block) return maxCounts;
  std::free(counts);
  counts = static_cast<short*>(block);
  maxCounts = n;
  return n;
}

bool ViewElementReady(sVIEWCONTEXT* context, const char* name) {
  char text[120];
  // Validity comes first, since stateFlags may only be read from a live context.
  if (!ViewContextValid(context)) {
    snprintf(text, sizeof text, "%s, VIEWCONTEXT invalid", name);
    ViewWarning(text);
    return false;
  }
  if (!(context->stateFlags & VIEW_STATE_DEFINED)) {
    snprintf(text, sizeof text, "%s, view not defined", name);
    ViewWarning(text);
    return false;
  }
  return true;
}
