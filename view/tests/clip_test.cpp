// Clipped output: strips and polylines cut to the clip planes keep exactly the part
// inside (area, length, winding), interpolate their per-vertex values, and survive the
// clip buffer filling in the middle of a strip.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "view/tests/view_test_support.h"

using vtest::Recorder;

namespace {

// A half-space: points on the side the normal points to are kept, and points on the plane itself
// count as inside. The normal may have any non-zero length, since both SetPlanes and ExpectInside
// scale it to unit length before using it.
struct Plane {
  VECTOR point, normal;
};

// Writes the planes straight into the context and replaces whatever set it held. The tests call
// this before ViewOutputClipEnable and before the first vertex.
void SetPlanes(sVIEWCONTEXT* c, const std::vector<Plane>& planes) {
  c->clipPlaneCount = static_cast<short>(planes.size());
  for (size_t i = 0; i < planes.size(); ++i) {
    c->clipPoints[i] = planes[i].point;
    c->clipNormals[i] = Unit(planes[i].normal);
  }
}

// Inside means x >= v (x) ...
Plane XAbove(double v) { return {{v, 0, 0}, {1, 0, 0}}; }
// The limit flips the normal, not the value: for XBelow(3) a point at x = 1 gives (1 - 3) * -1 =
// 2, which is positive and therefore inside.
Plane XBelow(double v) { return {{v, 0, 0}, {-1, 0, 0}}; }
Plane YAbove(double v) { return {{0, v, 0}, {0, 1, 0}}; }
Plane YBelow(double v) { return {{0, v, 0}, {0, -1, 0}}; }

// Per-vertex values are linear in the position, so that interpolated ones can be checked
// against the position they arrive with.
VECTOR NormalAt(VECTOR p) { return {p.x, p.y, 1}; }
// The constant z of 3 differs from the 1 in NormalAt, so a normal and a tangent written in each
// other's place would be noticed. Neither vector has unit length, so a cut that renormalised them
// would fail too.
VECTOR Tangent2At(VECTOR p) { return {p.y, -p.x, 3}; }

// Picks the OutputPoint overload from the strip flags. Tangents are tested before vertex normals
// because that overload carries the normal as well. The position supplies the texture values, so u
// = x and v = y.
void WriteVertex(sVIEWCONTEXT* c, VECTOR p) {
  const int flags = c->stripFlags;
  if (flags & VIEW_STRIP_POLYLINE || c->contextType <= 1)
    c->OutputPoint(p);
  else if (flags & VIEW_STRIP_TANGENTS)
    c->OutputPoint(p.x, p.y, NormalAt(p), Tangent2At(p), p);
  else if (flags & VIEW_STRIP_VERTEX_NORMAL)
    c->OutputPoint(p.x, p.y, NormalAt(p), p);
  else
    c->OutputPoint(p);
}

// A triangle strip across the rectangle [0, 10] x [0, 1] of the z = 0 plane: columns
// 0.125 apart, bottom then top of each.
void WriteBand(sVIEWCONTEXT* c, int flags) {
  c->StartStrip(flags, 3);
  // The header goes in front of the first vertex. Cursor and nFloats must advance by the same 3
  // floats, or the vertices that follow would overwrite the normal or be miscounted.
  if (flags & VIEW_STRIP_NORMAL) {
    // The strip normal, written as the planar elements write it.
    c->cursor[0] = 0, c->cursor[1] = 0, c->cursor[2] = 1;
    c->cursor += 3;
    c->nFloats = 3;
  }
  // 81 columns give 162 vertices and 160 triangles. The step 0.125 is exact in binary, so column
  // 16 lies exactly on x = 2 and column 76 on x = 9.5, which the "vertex on the plane" case relies
  // on.
  for (int k = 0; k <= 80; ++k) {
    WriteVertex(c, {k * 0.125, 0, 0});
    WriteVertex(c, {k * 0.125, 1, 0});
  }
  c->OutputBufferFlush();
}

struct Floats {
  int header, perVertex, position;
};

// The position is the last three floats of a vertex, so its offset is the vertex size less 3.
// Texture, normal and tangent values, where present, come before it.
Floats Layout(int flags) {
  const int f = ViewFloatsPerVertex(flags);
  return {ViewHeaderFloats(flags), f, f - 3};
}

// Skips the header, then k whole vertices, then the values ahead of the position. With a 3-float
// header and 3 floats per vertex, vertex 2 starts at float 3 + 2 * 3 = 9. The caller must keep k
// below nVerts.
VECTOR VertexPosition(const vtest::Strip& s, int k) {
  const Floats l = Layout(s.flags);
  const float* v = s.data.data() + l.header + k * l.perVertex + l.position;
  return {v[0], v[1], v[2]};
}

// Signed area in (x, y), positive when a, b, c turn counter-clockwise; z is ignored. For (0,0)
// (4,0) (0,4) it gives 0.5 * 4 * 4 = 8.
double Turn(VECTOR a, VECTOR b, VECTOR c) {
  return 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
}

// Signed area of all triangles, odd triangles reversed as every strip reads them.
double StripArea(const std::vector<vtest::Strip>& strips, double* absolute) {
  double signedSum = 0;
  *absolute = 0;
  // The parity of k restarts with each strip, so a strip split in two must begin its second part
  // with the right winding. Strips of fewer than three vertices add nothing.
  for (const vtest::Strip& s : strips)
    for (int k = 0; k + 2 < s.nVerts; ++k) {
      const double a = Turn(VertexPosition(s, k), VertexPosition(s, k + 1),
                            VertexPosition(s, k + 2));
      // The first band triangle (0,0) (0,1) (0.125,0) has area -0.0625. The second one measures
      // +0.0625 and is negated, so both count as clockwise and 160 of them sum to -10.
      signedSum += (k & 1) ? -a : a;
      *absolute += std::fabs(a);
    }
  return signedSum;
}

void ExpectInside(const std::vector<vtest::Strip>& strips, const std::vector<Plane>& planes,
                  const char* name) {
  for (const vtest::Strip& s : strips)
    for (int k = 0; k < s.nVerts; ++k) {
      const VECTOR p = VertexPosition(s, k);
      // The small negative allowance covers positions rounded to float. An empty strip list
      // passes, so callers check the area or length as well.
      for (const Plane& pl : planes)
        EXPECT_GE((p - pl.point) / Unit(pl.normal), -1e-5) << name;
    }
}

// Values carried with each vertex match those of its position.
void ExpectInterpolated(const std::vector<vtest::Strip>& strips, const char* name) {
  // Reads the values in the order they are stored: texture, normal, tangent. The pointer v moves
  // on only past groups whose flag is set.
  for (const vtest::Strip& s : strips) {
    const Floats l = Layout(s.flags);
    for (int k = 0; k < s.nVerts; ++k) {
      const float* v = s.data.data() + l.header + k * l.perVertex;
      const VECTOR p = VertexPosition(s, k);
      if (s.flags & VIEW_STRIP_TEXTURE) {
        EXPECT_NEAR(v[0], p.x, 1e-5) << name;
        EXPECT_NEAR(v[1], p.y, 1e-5) << name;
        v += 2;
      }
      // A strip with tangents carries a normal even when VIEW_STRIP_VERTEX_NORMAL is not set, as
      // in the third layout of the band test.
      if (s.flags & (VIEW_STRIP_VERTEX_NORMAL | VIEW_STRIP_TANGENTS)) {
        const VECTOR n = NormalAt(p);
        EXPECT_NEAR(v[0], n.x, 1e-5) << name;
        EXPECT_NEAR(v[1], n.y, 1e-5) << name;
        EXPECT_NEAR(v[2], n.z, 1e-5) << name;
        v += 3;
      }
      if (s.flags & VIEW_STRIP_TANGENTS) {
        const VECTOR t = Tangent2At(p);
        EXPECT_NEAR(v[0], t.x, 1e-5) << name;
        EXPECT_NEAR(v[1], t.y, 1e-5) << name;
        EXPECT_NEAR(v[2], t.z, 1e-5) << name;
      }
    }
  }
}

struct BandCase {
  const char* name;
  std::vector<Plane> planes;
  double area;  // of the band [0, 10] x [0, 1] inside the planes
};

// The oblique plane keeps x + y >= 3: its left edge runs from x = 3 to x = 2, 2.5 on average,
// which leaves 10 - 2.5 = 7.5. In the last case the two z planes enclose the band without cutting
// it, so only the other four reduce the area.
const BandCase kBandCases[] = {
    {"wholly inside", {XAbove(-1), XBelow(11)}, 10},
    {"wholly outside", {XAbove(11)}, 0},
    {"crossing one plane", {XAbove(2.3)}, 7.7},
    {"crossing two planes", {XAbove(2.3), XBelow(7.6)}, 5.3},
    {"vertex on the plane", {XAbove(2), XBelow(9.5)}, 7.5},
    {"oblique plane", {{{3, 0, 0}, {1, 1, 0}}}, 7.5},
    {"across the band", {YAbove(0.3)}, 7},
    {"six planes", {XAbove(1.2), XBelow(8.7), YAbove(0.25), YBelow(0.8),
                    {{0, 0, -1}, {0, 0, 1}}, {{0, 0, 1}, {0, 0, -1}}}, 7.5 * 0.55},
};

}  // namespace

TEST(Clip, TriangleStripsKeepExactlyTheInside) {
  const int layouts[] = {
      VIEW_STRIP_TEXTURE | VIEW_STRIP_VERTEX_NORMAL,
      VIEW_STRIP_NORMAL,
      VIEW_STRIP_TEXTURE | VIEW_STRIP_TANGENTS,
  };
  // The band's 162 vertices overflow the 500-float clip buffer in every layout; the
  // 100-float caller's buffer also fills in the middle of a passed run.
  for (int userFloats : {4096, 100})
    for (int flags : layouts)
      for (const BandCase& k : kBandCases) {
        Recorder r(4, userFloats);
        SetPlanes(r.ctx, k.planes);
        ViewOutputClipEnable(r.ctx, 1);
        WriteBand(r.ctx, flags);
        double absolute = 0;
        const double area = StripArea(r.strips, &absolute);
        SCOPED_TRACE(testing::Message() << k.name << " flags " << flags << " buffer "
                                        << userFloats);
        // The band's triangles turn clockwise in (x, y).
        EXPECT_NEAR(area, -k.area, 1e-5);
        // The signed and absolute sums agree in size only if all triangles turn the same way. A
        // flipped or folded triangle would lower the first but not the second.
        EXPECT_NEAR(absolute, k.area, 1e-5);
        ExpectInside(r.strips, k.planes, k.name);
        ExpectInterpolated(r.strips, k.name);
        // Flags and header must be repeated on every strip, including those begun because a buffer
        // filled.
        for (const vtest::Strip& s : r.strips) {
          EXPECT_EQ(s.flags, flags);
          if (flags & VIEW_STRIP_NORMAL) {
            EXPECT_EQ(s.data[2], 1.0f);  // header kept
          }
        }
        // The area alone would not reveal degenerate strips, so nothing at all may reach the
        // caller here.
        if (k.area == 0) {
          EXPECT_TRUE(r.strips.empty());
        }
        // An uncut band must arrive in one piece although it passed through the clip buffer. With
        // 100 caller floats it has to be split, so that size is left out.
        if (k.area == 10 && userFloats == 4096) {
          EXPECT_EQ(r.strips.size(), 1u);
        }
      }
}

TEST(Clip, SingleTriangles) {
  struct Case {
    const char* name;
    std::vector<Plane> planes;
    size_t strips;
    double area;
  };
  // Triangle (0,0) (4,0) (0,4), area 8.
  const Case cases[] = {
      {"one vertex outside", {XBelow(3)}, 2, 8 - 0.5},
      {"one vertex outside, cut near it", {XBelow(1)}, 2, 8 - 4.5},
      {"two vertices outside", {{{1, 0, 0}, {-1, -1, 0}}}, 1, 0.5},
      {"all outside one plane", {XAbove(5)}, 0, 0},
      {"vertex on the plane", {XBelow(4)}, 1, 8},
      {"outside several planes", {XAbove(0.5), YAbove(0.5), {{0, 3, 0}, {-1, -1, 0}}}, 1, 2},
  };
  // XBelow(3) cuts off a corner with legs of 1, area 0.5, and the remaining quadrilateral arrives
  // as two triangles. The last case keeps x >= 0.5, y >= 0.5, x + y <= 3, a right triangle with
  // legs of 2 and area 2.
  for (const Case& k : cases) {
    Recorder r(2);
    SetPlanes(r.ctx, k.planes);
    ViewOutputClipEnable(r.ctx, 1);
    r.ctx->StartStrip(0, 3);
    r.ctx->OutputPoint(VECTOR{0, 0, 0});
    r.ctx->OutputPoint(VECTOR{4, 0, 0});
    r.ctx->OutputPoint(VECTOR{0, 4, 0});
    r.ctx->OutputBufferFlush();
    double absolute = 0;
    const double area = StripArea(r.strips, &absolute);
    EXPECT_EQ(r.strips.size(), k.strips) << k.name;
    for (const vtest::Strip& s : r.strips) EXPECT_EQ(s.nVerts, 3) << k.name;
    EXPECT_NEAR(area, k.area, 1e-6) << k.name;
    EXPECT_NEAR(absolute, k.area, 1e-6) << k.name;
    ExpectInside(r.strips, k.planes, k.name);
  }
}

TEST(Clip, TriangleCoveringTheWindowFromOutsideEveryPlane) {
  // Each vertex fails a different plane, yet the triangle covers the unit window.
  Recorder r(2);
  // No plane has all three vertices outside: x >= 0 holds for (30,-10), for instance. Rejecting
  // the triangle because every vertex is outside something would lose the whole window.
  const std::vector<Plane> planes = {XAbove(0), XBelow(1), YAbove(0), YBelow(1)};
  SetPlanes(r.ctx, planes);
  ViewOutputClipEnable(r.ctx, 1);
  r.ctx->StartStrip(0, 3);
  r.ctx->OutputPoint(VECTOR{-10, -10, 0});
  r.ctx->OutputPoint(VECTOR{30, -10, 0});
  r.ctx->OutputPoint(VECTOR{-10, 30, 0});
  r.ctx->OutputBufferFlush();
  double absolute = 0;
  EXPECT_NEAR(StripArea(r.strips, &absolute), 1, 1e-9);
  EXPECT_NEAR(absolute, 1, 1e-9);
  ExpectInside(r.strips, planes, "window");
}

namespace {

double ClipPolylineLength(const std::vector<vtest::Strip>& strips) {
  double l = 0;
  for (const vtest::Strip& s : strips) {
    // A lone point adds no length, so the sum would not show it; this check does. Gaps between
    // strips are not counted, because the distances are summed within each strip.
    EXPECT_GE(s.nVerts, 2);
    for (int k = 1; k < s.nVerts; ++k) l += Length(VertexPosition(s, k) - VertexPosition(s, k - 1));
  }
  return l;
}

}  // namespace

TEST(Clip, PolylinesKeepExactlyTheInside) {
  // A zig-zag between y = 0 and y = 1, 320 segments 1/32 apart in x: 963 floats, so the
  // clip buffer fills twice.
  const double seg = std::sqrt(1 + 1.0 / 1024);
  struct Case {
    const char* name;
    std::vector<Plane> planes;
    double length;
  };
  // Each segment climbs or falls by exactly 1, so a y limit keeps the same share of every one: 0.7
  // above 0.3, and 0.6 between 0.3 and 0.9. The x limits keep 5 * 32 = 160 whole segments. At y =
  // 1 only the peaks touch the plane, which is worth no length.
  const Case cases[] = {
      {"wholly inside", {YAbove(-1)}, 320 * seg},
      {"wholly outside", {YAbove(2)}, 0},
      {"crossing every segment", {YAbove(0.3)}, 320 * 0.7 * seg},
      {"two planes", {YAbove(0.3), YBelow(0.9)}, 320 * 0.6 * seg},
      {"points on the plane", {YAbove(1)}, 0},
      {"across the run", {XAbove(2.5), XBelow(7.5)}, 160 * seg},
  };
  for (short type : {short{1}, short{3}})
    for (const Case& k : cases) {
      Recorder r(type);
      SetPlanes(r.ctx, k.planes);
      ViewOutputClipEnable(r.ctx, 1);
      r.ctx->StartStrip(type > 1 ? VIEW_STRIP_POLYLINE : 0, 2);
      for (int i = 0; i <= 320; ++i) r.ctx->OutputPoint(VECTOR{i / 32.0, double(i & 1), 0});
      r.ctx->OutputBufferFlush();
      EXPECT_NEAR(ClipPolylineLength(r.strips), k.length, 1e-4) << k.name << " type " << type;
      ExpectInside(r.strips, k.planes, k.name);
      // The run must stay one strip even though the clip buffer filled on the way. The comparison
      // is exact because the table computes the same expression.
      if (k.length == 320 * seg) {
        EXPECT_EQ(r.strips.size(), 1u) << k.name;
      }
    }
}

TEST(Clip, SegmentEndsOnThePlane) {
  Recorder r(0);
  SetPlanes(r.ctx, {XBelow(1)});
  ViewOutputClipEnable(r.ctx, 1);
  for (double x0 : {0.0, 2.0}) {
    r.ctx->StartStrip(0, 2);
    r.ctx->OutputPoint(VECTOR{x0, 0, 0});
    r.ctx->OutputPoint(VECTOR{3, 0, 0});
    r.ctx->OutputBufferFlush();
  }
  ASSERT_EQ(r.strips.size(), 1u);  // the second segment lies wholly outside
  ASSERT_EQ(r.strips[0].nVerts, 2);
  // Exact comparison is intended: the cut lies a third of the way from 0 to 3 and must still land
  // on 1 as a float.
  EXPECT_EQ(VertexPosition(r.strips[0], 0).x, 0);
  EXPECT_EQ(VertexPosition(r.strips[0], 1).x, 1);
}

TEST(Clip, EnablingIsRefusedWhileTheBufferHoldsAVertex) {
  Recorder r(2);
  r.ctx->StartStrip(0, 3);
  r.ctx->OutputPoint(VECTOR{0, 0, 0});
  vtest::ClearWarnings();
  ViewOutputClipEnable(r.ctx, 1);
  EXPECT_TRUE(vtest::Warned("ViewOutputClipEnable, output buffer not empty"));
  // A refused call must change nothing: clipping stays off and the vertex already written remains
  // in the caller's buffer.
  EXPECT_EQ(r.ctx->clipOutput, 0);
  EXPECT_EQ(r.ctx->buffer, r.buffer.data());
  vtest::ClearWarnings();
  ViewOutputClipEnable(nullptr, 1);
  EXPECT_TRUE(vtest::Warned("ViewOutputClipEnable, invalid VIEWCONTEXT"));
  // Switching off again gives the caller's buffer back.
  r.ctx->OutputBufferFlush();
  ViewOutputClipEnable(r.ctx, 1);
  EXPECT_EQ(r.ctx->buffer, r.ctx->clipBuffer);
  ViewOutputClipEnable(r.ctx, 0);
  EXPECT_EQ(r.ctx->buffer, r.buffer.data());
  // The capacity has to return together with the pointer, otherwise writes would be limited by the
  // size of the wrong buffer.
  EXPECT_EQ(r.ctx->maxFloats, static_cast<int>(r.buffer.size()));
}
