// The context: allocation, validation messages, buffer hand-over, view set-up with its
// clip planes, GL matrices, geometry transform and texture settings.
#include <cmath>

#include <gtest/gtest.h>

#include "view/tests/view_test_support.h"

using vtest::ClearWarnings;
using vtest::Recorder;
using vtest::Warned;

namespace {

TEST(Context, FreshContextDefaults) {
  ClearWarnings();
  sVIEWCONTEXT* c = ViewAllocateContext(3);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->tag, VIEW_CONTEXT_TAG);
  EXPECT_EQ(c->contextType, 3);
  EXPECT_EQ(c->stateFlags, 0);
  EXPECT_EQ(c->optionFlags, 0);
  EXPECT_EQ(c->maxVertices, 300);
  EXPECT_EQ(c->maxCounts, 10);
  // Tangents start right behind the vertex capacity, so this pointer has to move whenever
  // maxVertices changes.
  EXPECT_EQ(c->tangents, c->vertices + 300);
  // Having no buffer yet is a valid state: the null result comes without a warning, as the check
  // on the next line confirms.
  EXPECT_EQ(ViewGetBuffer(c), nullptr);
  EXPECT_TRUE(vtest::warnings().empty());
  ViewFreeContext(c);
}

TEST(Context, UnknownTypeIsReportedAndKeepsTheOld) {
  ClearWarnings();
  // An unknown type does not make allocation fail. The context is returned with type 0 and can be
  // given a valid type afterwards.
  sVIEWCONTEXT* c = ViewAllocateContext(7);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(Warned("ViewModifyContext, unknown contextType=7"));
  EXPECT_EQ(c->contextType, 0);
  ViewModifyContext(c, 4);
  EXPECT_EQ(c->contextType, 4);
  // These values lie just outside the accepted range on either side, and type 4 set before must
  // survive both.
  for (short bad : {5, -1}) {
    ClearWarnings();
    ViewModifyContext(c, bad);
    EXPECT_TRUE(Warned("ViewModifyContext, unknown contextType=" + std::to_string(bad)));
    EXPECT_EQ(c->contextType, 4);
  }
  ViewFreeContext(c);
}

TEST(Context, WarningsGoToTheMessagePrinter) {
  ClearWarnings();
  // The caller passes only the text; the prefix and the newline are added on the way to the
  // printer.
  ViewWarning("something odd");
  ASSERT_EQ(vtest::warnings().size(), 1u);
  EXPECT_EQ(vtest::warnings()[0], "View Warning: something odd\n");
}

TEST(Context, InvalidContextIsRefusedByEveryFunction) {
  // A zeroed struct stands for memory that is not a context: the pointer is valid but the tag does
  // not match, so a null test alone would let it through.
  sVIEWCONTEXT dead{};  // tag 0
  VECTOR v{0, 0, 1}, up{0, 1, 0}, pix{1, 1, -1};
  MATRIX m{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  double tm[6] = {1, 0, 0, 0, 1, 0};
  float buf[100];
  struct Case {
    const char* name;
    void (*call)(sVIEWCONTEXT*);
  };
  // Only lambdas without captures convert to the plain function pointer in Case. They cannot read
  // the locals, so the arguments reach them through static pointers.
  static VECTOR* pv = &v;
  static VECTOR* pup = &up;
  static VECTOR* ppix = &pix;
  static MATRIX* pm = &m;
  static double* ptm = tm;
  static float* pbuf = buf;
  // ViewGetBufferSize is listed under the name ViewGetBuffer because that is the name its warning
  // carries.
  const Case cases[] = {
      {"ViewFreeContext", [](sVIEWCONTEXT* c) { ViewFreeContext(c); }},
      {"ViewModifyContext", [](sVIEWCONTEXT* c) { ViewModifyContext(c, 1); }},
      {"ViewSetOutputBuffer", [](sVIEWCONTEXT* c) { ViewSetOutputBuffer(c, pbuf, 100); }},
      {"ViewGetBuffer", [](sVIEWCONTEXT* c) { EXPECT_EQ(ViewGetBuffer(c), nullptr); }},
      {"ViewGetBuffer", [](sVIEWCONTEXT* c) { EXPECT_EQ(ViewGetBufferSize(c), 0); }},
      {"ViewSetEOSFunction", [](sVIEWCONTEXT* c) { ViewSetEOSFunction(c, nullptr, nullptr); }},
      {"ViewSetPerspective",
       [](sVIEWCONTEXT* c) { ViewSetPerspective(c, pv, pv, pup, 0, 0, ppix, 9, 9, 1); }},
      {"ViewSetOrthographic",
       [](sVIEWCONTEXT* c) { ViewSetOrthographic(c, pv, pv, pup, 0, 0, ppix, 9, 9, 1, 1); }},
      {"ViewSetGeometryTransform",
       [](sVIEWCONTEXT* c) { ViewSetGeometryTransform(c, pv, pm, 1, pv); }},
      {"ViewSetCulling", [](sVIEWCONTEXT* c) { ViewSetCulling(c, 1); }},
      {"ViewSetCaps", [](sVIEWCONTEXT* c) { ViewSetCaps(c, 1); }},
      {"ViewEnableLinear", [](sVIEWCONTEXT* c) { ViewEnableLinear(c, 1); }},
      {"ViewInhibitClip", [](sVIEWCONTEXT* c) { ViewInhibitClip(c, 1); }},
      {"ViewSetRadialSegments", [](sVIEWCONTEXT* c) { ViewSetRadialSegments(c, 1); }},
      {"ViewSetUVSegments", [](sVIEWCONTEXT* c) { ViewSetUVSegments(c, 1, 1); }},
      {"ViewSetTexture", [](sVIEWCONTEXT* c) { ViewSetTexture(c, 1); }},
      {"ViewSetTextureDimensions", [](sVIEWCONTEXT* c) { ViewSetTextureDimensions(c, 1, 1); }},
      {"ViewSetTextureTransform", [](sVIEWCONTEXT* c) { ViewSetTextureTransform(c, ptm); }},
  };
  for (const Case& k : cases) {
    for (sVIEWCONTEXT* c : {static_cast<sVIEWCONTEXT*>(nullptr), &dead}) {
      // Cleared before each call, so a message left by the previous function or pointer cannot
      // satisfy the check.
      ClearWarnings();
      k.call(c);
      EXPECT_TRUE(Warned(std::string(k.name) + ", invalid VIEWCONTEXT")) << k.name;
    }
  }
  // The calls asked for options and state to be switched on; zero here shows that each was refused
  // before anything was written.
  EXPECT_EQ(dead.stateFlags, 0);
  EXPECT_EQ(dead.optionFlags, 0);
}

TEST(Context, OutputBufferNeedsAHundredFloats) {
  Recorder r(1);
  float small[100];
  ClearWarnings();
  // One float below the minimum: the call is refused and the recorder's buffer stays in use.
  // Exactly 100 is accepted below.
  ViewSetOutputBuffer(r.ctx, small, 99);
  EXPECT_TRUE(Warned("ViewSetOutputBuffer, maxFloats=100 is minimum"));
  EXPECT_EQ(ViewGetBuffer(r.ctx), r.buffer.data());
  ViewSetOutputBuffer(r.ctx, small, 100);
  EXPECT_EQ(ViewGetBuffer(r.ctx), small);
  EXPECT_EQ(ViewGetBufferSize(r.ctx), 100);
  EXPECT_EQ(r.ctx->maxFloats, 100);
}

TEST(Context, DefaultEndOfStripFunctionReports) {
  // A bare context is used instead of a Recorder and no end-of-strip function is set, so the
  // finished strip reaches the default one. Two vertices of three floats give the 6 in the
  // message.
  sVIEWCONTEXT* c = ViewAllocateContext(1);
  float buf[200];
  ViewSetOutputBuffer(c, buf, 200);
  VECTOR eye{0, 0, 10}, dir{0, 0, -1}, up{0, 1, 0}, pix{50, 50, -100};
  // The view must be defined first, or the line string would be refused with a different warning.
  ViewSetOrthographic(c, &eye, &dir, &up, 0, 0, &pix, 100, 100, 1.0, 1.0);
  VECTOR pts[2] = {{0, 0, 0}, {1, 1, 0}};
  tagGLineString ls{pts, 2, 0};
  ClearWarnings();
  ViewGLineString(c, &ls);
  EXPECT_TRUE(Warned("EOSFunction not defined, nFloats=6, nVerts=2"));
  ViewFreeContext(c);
}

TEST(Context, ScratchArraysGrowOnlyWhenAsked) {
  Recorder r(0);
  VECTOR* before = r.ctx->vertices;
  // The return value echoes the request, not the capacity: asking for 200 returns 200 while the
  // arrays keep their 300 entries and their address.
  EXPECT_EQ(r.ctx->SetMaxVertices(200), 200);
  EXPECT_EQ(r.ctx->vertices, before);
  EXPECT_EQ(r.ctx->maxVertices, 300);
  EXPECT_EQ(r.ctx->SetMaxVertices(300), 300);
  EXPECT_EQ(r.ctx->maxVertices, 300);
  EXPECT_EQ(r.ctx->SetMaxVertices(1000), 1000);
  // After growing, tangents must follow the new capacity; an offset of 300 would now lie inside
  // the vertex part.
  EXPECT_EQ(r.ctx->tangents, r.ctx->vertices + 1000);
  EXPECT_EQ(r.ctx->SetMaxCounts(50), 50);
  EXPECT_EQ(r.ctx->maxCounts, 50);
}

// One faulty view set-up and the warning it must cause. Each row spoils a single argument, so the
// message can be tied to that check.
struct ViewFault {
  const char* what;
  double scale, aspect, pixZ;
  short xPixels;
  VECTOR dir, up;
  const char* message;
};

TEST(Context, ViewSetUpChecks) {
  // The -0.0 entries must count as zero, which a comparison of bit patterns would miss. In the
  // last row up is opposite to the direction and three times as long, so the test has to be for
  // dependence and not for equality.
  const ViewFault faults[] = {
      {"scale", 0, 1, -100, 100, {0, 0, -1}, {0, 1, 0}, "view scaleWorldToPixels must be positive"},
      {"aspect", 1, 0, -100, 100, {0, 0, -1}, {0, 1, 0}, "view pixelAspectRatio must be positive"},
      {"eye z", 1, 1, 0, 100, {0, 0, -1}, {0, 1, 0}, "view eyePointPixels.z must be negative"},
      {"size", 1, 1, -100, 0, {0, 0, -1}, {0, 1, 0}, "view xPixels and yPixels must be positive"},
      {"dir", 1, 1, -100, 100, {0, -0.0, 0}, {0, 1, 0}, "view has zero view direction"},
      {"up", 1, 1, -100, 100, {0, 0, -1}, {-0.0, 0, 0}, "view has zero up vector"},
      {"parallel", 1, 1, -100, 100, {0, 0, -1}, {0, 0, 3}, "view direction and up not independent"},
  };
  for (const ViewFault& f : faults) {
    Recorder r(2);
    // A valid view comes first, so the failing call has to clear VIEW_STATE_DEFINED and not merely
    // leave it unset.
    r.Orthographic(1.0);
    ASSERT_TRUE(r.ctx->stateFlags & VIEW_STATE_DEFINED);
    VECTOR eye{0, 0, 0}, dir = f.dir, up = f.up, pix{50, 50, f.pixZ};
    ClearWarnings();
    ViewSetOrthographic(r.ctx, &eye, &dir, &up, 0, 0, &pix, f.xPixels, 100, f.scale, f.aspect);
    EXPECT_TRUE(Warned(f.message)) << f.what;
    EXPECT_FALSE(r.ctx->stateFlags & VIEW_STATE_DEFINED) << f.what;
    // An element then refuses to draw.
    VECTOR pts[2] = {{0, 0, 0}, {1, 0, 0}};
    tagGLineString ls{pts, 2, 0};
    ClearWarnings();
    ViewGLineString(r.ctx, &ls);
    EXPECT_TRUE(Warned("viewGLineString, view not defined"));
  }
  // The perspective set-up checks the picture distance too.
  Recorder r(2);
  VECTOR eye{0, 0, 0}, dir{0, 0, -1}, up{0, 1, 0}, pix{50, 50, 0};
  ClearWarnings();
  ViewSetPerspective(r.ctx, &eye, &dir, &up, 0, 0, &pix, 100, 100, 1.0);
  EXPECT_TRUE(Warned("view eyePointPixels.z must be negative"));
  EXPECT_FALSE(r.ctx->stateFlags & VIEW_STATE_DEFINED);
  // The perspective bit is set even though the set-up failed, so only VIEW_STATE_DEFINED tells
  // whether the view can be used.
  EXPECT_TRUE(r.ctx->stateFlags & VIEW_STATE_PERSPECTIVE);
}

// A point is inside every plane exactly when it projects into the clip window.
TEST(Context, PerspectivePlanesBoundTheClipWindow) {
  struct Planes {
    double nearD, farD;
    int count;
  };
  // Four side planes are always expected. A near distance of 0 adds no near plane, and a far
  // distance adds one only when it exceeds the near one: 5 and 5 give five planes, the fifth being
  // the near plane.
  for (Planes p : {Planes{1.0, 5e9, 6}, Planes{0, 0, 4}, Planes{5, 5, 5}, Planes{0, 7, 5}}) {
    sVIEWCONTEXT* c = ViewAllocateContext(2);
    // The direction has length 2 on purpose, as the rows of viewMatrix are expected to be unit
    // vectors all the same.
    VECTOR eye{1, 2, 3}, dir{0, 2, 0}, up{0, 0, 1}, pix{320, 240, -400};
    ViewSetPerspective(c, &eye, &dir, &up, p.nearD, p.farD, &pix, 640, 480, 1.0);
    int n = 0;
    VECTOR pts[6], nrm[6];
    ViewGetClipPlanes(c, &n, pts, nrm);
    EXPECT_EQ(n, p.count);
    EXPECT_EQ(c->stateFlags & (VIEW_STATE_DEFINED | VIEW_STATE_PERSPECTIVE), 3);
    // Looking along +y with z up: X = D x up = +x (right), Y = D x X = -z (down).
    const VECTOR X = c->viewMatrix.r0(), Y = c->viewMatrix.r1(), D = c->viewMatrix.r2();
    EXPECT_NEAR(X.x, 1, 1e-15);
    EXPECT_NEAR(Y.z, -1, 1e-15);
    EXPECT_NEAR(D.y, 1, 1e-15);
    // Only the four side planes are tested. The sample points lie at depth 50, beyond the far
    // distance of 7 in one case, and would fail there for a reason unrelated to the window.
    const auto inside = [&](VECTOR q) {
      for (int i = 0; i < 4; ++i)
        if ((q - pts[i]) / nrm[i] < 0) return false;
      return true;
    };
    // Pixel (col, row) at depth 50 along D.
    const auto at = [&](double col, double row) {
      // One pixel at distance 400 spans 50 / 400 = 0.125 units at depth 50. Rows count downwards,
      // hence the minus sign on z.
      const double s = 50.0 / 400.0;
      return eye + VECTOR{(col - 320) * s, 50, -(row - 240) * s};
    };
    // The points bracket each edge: columns between 9 and 11 and between 628 and 631, rows between
    // 9 and 11 and between 468 and 470. The window is therefore smaller than the 640 x 480
    // picture.
    EXPECT_TRUE(inside(at(320, 240)));
    EXPECT_TRUE(inside(at(11, 11)));
    EXPECT_TRUE(inside(at(628, 468)));
    EXPECT_FALSE(inside(at(9, 240)));
    EXPECT_FALSE(inside(at(320, 470)));
    EXPECT_FALSE(inside(at(631, 240)));
    EXPECT_FALSE(inside(at(320, 9)));
    // Index 4 holds the near plane only if there is one. With distances 0 and 7 the far plane
    // takes that place, so the case is skipped.
    if (p.count >= 5 && p.nearD != 0) {
      EXPECT_NEAR(pts[4].y, 2 + p.nearD, 1e-12);
      EXPECT_NEAR(nrm[4].y, 1, 1e-15);
    }
    if (p.count == 6) {
      // The far plane faces back towards the eye, so that inside is again the side its normal
      // points to.
      EXPECT_NEAR(nrm[5].y, -1, 1e-15);
    }
    ViewFreeContext(c);
  }
}

TEST(Context, OrthographicPlanesSitOnTheWindowEdges) {
  sVIEWCONTEXT* c = ViewAllocateContext(2);
  VECTOR eye{0, 0, 10}, dir{0, 0, -1}, up{0, 1, 0}, pix{50, 50, -100};
  ViewSetOrthographic(c, &eye, &dir, &up, 0, 0, &pix, 101, 101, 2.0, 1.0);
  int n = 0;
  VECTOR pts[6], nrm[6];
  ViewGetClipPlanes(c, &n, pts, nrm);
  ASSERT_EQ(n, 4);
  // The window spans pixels 10 ... 90, i.e. 40 pixels = 20 units each side of the eye.
  const auto inside = [&](double x, double y) {
    // The z of -3 has no influence here: in a parallel view the side planes contain the viewing
    // direction, so any depth gives the same answer.
    for (int i = 0; i < 4; ++i)
      if ((VECTOR{x, y, -3} - pts[i]) / nrm[i] < 0) return false;
    return true;
  };
  EXPECT_TRUE(inside(0, 0));
  EXPECT_TRUE(inside(19.9, -19.9));
  EXPECT_TRUE(inside(20, 20));  // on the planes counts as inside
  EXPECT_FALSE(inside(20.1, 0));
  EXPECT_FALSE(inside(0, -20.1));
  ViewFreeContext(c);
}

TEST(Context, GLMatricesMapThePictureToTheUnitCube) {
  sVIEWCONTEXT* c = ViewAllocateContext(3);
  VECTOR eye{1, 2, 3}, dir{0, 0, -1}, up{0, 1, 0}, pix{320, 240, -400};
  ViewSetPerspective(c, &eye, &dir, &up, 2.0, 100.0, &pix, 640, 480, 1.0);
  double E[16], P[16];
  ViewGetGLMatrices(c, E, P);
  const auto apply = [](const double* m, const double v[4], double out[4]) {
    for (int r = 0; r < 4; ++r) {
      out[r] = 0;
      // The matrices are stored by columns, as GL expects: the entry in row r and column k is m[4
      // * k + r].
      for (int k = 0; k < 4; ++k) out[r] += m[4 * k + r] * v[k];
    }
  };
  // A point on the axis at the near distance: depth 0 (mapped like GL's z/w).
  const auto project = [&](VECTOR p, double ndc[3]) {
    // Applies E, then P, then divides by the fourth coordinate. The results are comparable with
    // the cube limits only after that division.
    const double w[4] = {p.x, p.y, p.z, 1}; double e[4], q[4];
    apply(E, w, e);
    apply(P, e, q);
    for (int k = 0; k < 3; ++k) ndc[k] = q[k] / q[3];
  };
  double ndc[3];
  // The eye is at z = 3 and looks along -z, so the near distance 2 falls on z = 1 and the far
  // distance 100 on z = -97. Depth runs from 0 to 1 between them, not from -1 to 1.
  project(VECTOR{1, 2, 1}, ndc);
  EXPECT_NEAR(ndc[0], 0, 1e-12);
  EXPECT_NEAR(ndc[1], 0, 1e-12);
  EXPECT_NEAR(ndc[2], 0, 1e-12);
  project(VECTOR{1, 2, -97}, ndc);
  EXPECT_NEAR(ndc[2], 1, 1e-12);
  // 320 pixels right at distance 400: the right picture edge.
  project(VECTOR{1 + 320.0 / 400 * 10, 2, -7}, ndc);
  EXPECT_NEAR(ndc[0], 1, 1e-12);
  project(VECTOR{1, 2 + 240.0 / 400 * 10, -7}, ndc);
  EXPECT_NEAR(ndc[1], 1, 1e-12);

  // Without a far distance nothing is written; without a near one far / 1000 serves.
  c->farClipDistance = 0;
  // The value 42 marks the arrays, so a refused call that still wrote to the first entry would be
  // noticed.
  double E2[16] = {42}, P2[16] = {42};
  ClearWarnings();
  ViewGetGLMatrices(c, E2, P2);
  EXPECT_TRUE(Warned("ViewGetGLMatrices, farClipDistance must be positive"));
  EXPECT_EQ(E2[0], 42);
  EXPECT_EQ(P2[0], 42);
  c->farClipDistance = 100;
  c->nearClipDistance = 0;
  ViewGetGLMatrices(c, E, P);
  // With far = 100 the substitute near distance is 100 / 1000 = 0.1, so depth 0 is expected that
  // far in front of the eye.
  project(VECTOR{1, 2, 3 - 0.1}, ndc);
  EXPECT_NEAR(ndc[2], 0, 1e-12);
  ViewFreeContext(c);
}

TEST(Context, SwitchesAndTextureSettings) {
  Recorder r(2);
  ViewSetCulling(r.ctx, 1);
  ViewSetCaps(r.ctx, 1);
  ViewEnableLinear(r.ctx, 1);
  ViewInhibitClip(r.ctx, 1);
  // Four switches occupy the four low bits. Turning caps off gives 0x0D, so it must clear its own
  // bit 0x02 and leave the others.
  EXPECT_EQ(r.ctx->optionFlags, 0x0F);
  ViewSetCaps(r.ctx, 0);
  EXPECT_EQ(r.ctx->optionFlags, 0x0D);
  ViewSetTexture(r.ctx, 1);
  EXPECT_TRUE(r.ctx->stateFlags & VIEW_STATE_TEXTURE);
  // Negative segment counts are stored as 0 and cause no refusal; in the UV call each count is
  // treated separately.
  ViewSetRadialSegments(r.ctx, -3);
  EXPECT_EQ(r.ctx->radialSegments, 0);
  ViewSetUVSegments(r.ctx, 7, -1);
  EXPECT_EQ(r.ctx->uSegments, 7);
  EXPECT_EQ(r.ctx->vSegments, 0);
  ViewSetTextureDimensions(r.ctx, 2, 3);
  EXPECT_TRUE(r.ctx->stateFlags & VIEW_STATE_TEXTURE_DIMS);
  // A zero dimension switches the setting off without storing the pair: the height stays 3 and
  // does not become 5. Readers must therefore check the flag before using the sizes.
  ViewSetTextureDimensions(r.ctx, 0, 5);
  EXPECT_FALSE(r.ctx->stateFlags & VIEW_STATE_TEXTURE_DIMS);
  EXPECT_EQ(r.ctx->textureHeight, 3);
  double shift[6] = {1, 0, 0.5, 0, 1, 0};
  ViewSetTextureTransform(r.ctx, shift);
  EXPECT_TRUE(r.ctx->stateFlags & VIEW_STATE_TEXTURE_MATRIX);
  EXPECT_EQ(r.ctx->textureMatrix[2], 0.5);
  double identity[6] = {1, 0, 0, 0, 1, 0};
  // An identity transform only clears the flag. The old matrix stays in place, as the 0.5 below
  // shows, and is meaningful only while the flag is set.
  ViewSetTextureTransform(r.ctx, identity);
  EXPECT_FALSE(r.ctx->stateFlags & VIEW_STATE_TEXTURE_MATRIX);
  EXPECT_EQ(r.ctx->textureMatrix[2], 0.5);
}

TEST(Context, GeometryTransformFlags) {
  Recorder r(0);
  VECTOR o{1, 2, 3}, d{1, 2, 3};
  MATRIX I{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // Origin and target are separate variables with equal values, so the comparison must be by
  // value. With the identity matrix and scale 1 nothing is left to apply and no flag is set.
  ViewSetGeometryTransform(r.ctx, &o, &I, 1.0, &d);
  EXPECT_EQ(r.ctx->stateFlags & VIEW_STATE_TRANSFORM, 0);
  VECTOR d2{1, 2, 4};
  ViewSetGeometryTransform(r.ctx, &o, &I, 2.0, &d2);
  EXPECT_EQ(r.ctx->stateFlags & VIEW_STATE_TRANSFORM, VIEW_STATE_TRANSLATE | VIEW_STATE_SCALE);
  MATRIX rz{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  // A quarter turn about z with equal points and scale 1 must raise the rotation flag alone. It
  // also has to clear the translate and scale flags left by the call before.
  ViewSetGeometryTransform(r.ctx, &o, &rz, 1.0, &o);
  EXPECT_EQ(r.ctx->stateFlags & VIEW_STATE_TRANSFORM, VIEW_STATE_ROTATE);
}

}  // namespace
