// The output buffer: hand-out when the buffer fills (carry-over and winding parity),
// flush, headers, and the row-pair strip writers with their traversal.
#include <gtest/gtest.h>

#include "view/tests/view_test_support.h"
#include "view/traverse.h"

using vtest::Recorder;

namespace {

// Writes `count` vertices of 8 floats (s t n p) whose floats are all the vertex number.
void WriteNumbered(sVIEWCONTEXT* c, int first, int count) {
  for (int v = first; v < first + count; ++v) {
    const double k = v;
    c->OutputPoint(k, k, VECTOR{k, k, k}, VECTOR{k, k, k});
  }
}

std::vector<int> VertexNumbers(const vtest::Strip& s, int header, int f) {
  std::vector<int> out;
  for (int k = header; k + f <= s.nFloats; k += f) out.push_back(static_cast<int>(s.data[k]));
  return out;
}

struct FullCase {
  int maxFloats;
  std::vector<int> handedOut;  // vertex numbers of the first hand-out
  std::vector<int> carried;    // vertices left in the buffer
};

TEST(OutputBuffer, FullBufferCarriesTheSharedVertices) {
  const FullCase cases[] = {
      {48, {1, 2, 3, 4, 5, 6}, {5, 6, 7}},
      {40, {1, 2, 3, 4}, {3, 4, 5, 6}},
  };
  for (const FullCase& k : cases) {
    Recorder r(3, 200);
    r.ctx->maxFloats = k.maxFloats;  // the 100-float minimum applies to the caller's call only
    r.ctx->StartStrip(VIEW_STRIP_TEXTURE | VIEW_STRIP_VERTEX_NORMAL, 3);
    WriteNumbered(r.ctx, 1, static_cast<int>(k.handedOut.size()) + (k.maxFloats == 48 ? 1 : 2));
    ASSERT_EQ(r.strips.size(), 1u);
    EXPECT_EQ(VertexNumbers(r.strips[0], 0, 8), k.handedOut);
    EXPECT_EQ(r.strips[0].nVerts, static_cast<int>(k.handedOut.size()));
    EXPECT_EQ(r.strips[0].nFloats, 8 * static_cast<int>(k.handedOut.size()));
    r.ctx->OutputBufferFlush();
    ASSERT_EQ(r.strips.size(), 2u);
    EXPECT_EQ(VertexNumbers(r.strips[1], 0, 8), k.carried);
  }
}

TEST(OutputBuffer, OddBreakKeepsThreeVertices) {
  // 40 floats: five vertices fit; the sixth finds an odd count.
  Recorder r(3, 200);
  r.ctx->maxFloats = 40;
  r.ctx->StartStrip(VIEW_STRIP_TEXTURE | VIEW_STRIP_VERTEX_NORMAL, 3);
  WriteNumbered(r.ctx, 1, 5);
  EXPECT_TRUE(r.strips.empty());
  WriteNumbered(r.ctx, 6, 1);
  ASSERT_EQ(r.strips.size(), 1u);
  EXPECT_EQ(VertexNumbers(r.strips[0], 0, 8), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(r.ctx->nVerts, 4);  // 3, 4, 5 carried, then 6 written
  EXPECT_EQ(r.ctx->nFloats, 32);
}

TEST(OutputBuffer, StripNormalHeaderIsRepeatedInEveryPiece) {
  Recorder r(3, 100);
  r.ctx->StartStrip(VIEW_STRIP_NORMAL, 3);
  r.ctx->OutputPoint(VECTOR{7, 8, 9});
  r.ctx->stripFlags |= VIEW_STRIP_NORMAL;
  r.ctx->nVerts = 0;
  // 3 header floats + 32 points of 3 floats = 99; the 33rd point breaks.
  for (int v = 1; v <= 40; ++v) r.ctx->OutputPoint(VECTOR{double(v), 0, 0});
  r.ctx->OutputBufferFlush();
  ASSERT_EQ(r.strips.size(), 2u);
  for (const auto& s : r.strips) {
    EXPECT_EQ(s.data[0], 7);
    EXPECT_EQ(s.data[2], 9);
    EXPECT_EQ(s.nFloats, 3 + 3 * s.nVerts);
  }
  EXPECT_EQ(r.strips[0].nVerts, 32);
  EXPECT_EQ(r.strips[1].data[3], 31);  // 31 and 32 carried
  EXPECT_EQ(r.strips[1].nVerts, 10);
}

TEST(OutputBuffer, PolylineSharesOnePointBetweenPieces) {
  Recorder r(1, 100);
  r.ctx->StartStrip(0, 2);
  for (int v = 1; v <= 40; ++v) r.ctx->OutputPoint(VECTOR{double(v), 0, 0});
  r.ctx->OutputBufferFlush();
  ASSERT_EQ(r.strips.size(), 2u);
  EXPECT_EQ(r.strips[0].nVerts, 33);
  EXPECT_EQ(r.strips[1].data[0], 33);
  EXPECT_EQ(r.strips[1].nVerts, 8);
}

TEST(OutputBuffer, ShortStripIsDroppedButTheBufferReset) {
  Recorder r(2);
  r.ctx->StartStrip(0, 3);
  r.ctx->OutputPoint(VECTOR{1, 2, 3});
  r.ctx->OutputPoint(VECTOR{4, 5, 6});
  r.ctx->OutputBufferFlush();
  EXPECT_TRUE(r.strips.empty());
  EXPECT_EQ(r.ctx->nVerts, 0);
  EXPECT_EQ(r.ctx->nFloats, 0);
  EXPECT_EQ(r.ctx->cursor, r.buffer.data());
}

TEST(OutputBuffer, PlaneTangentDiscardsWrittenVertices) {
  Recorder r(4);
  r.ctx->StartStrip(0, 3);
  r.ctx->OutputPoint(VECTOR{1, 2, 3});
  r.ctx->OutputPlaneTangent(VECTOR{1, 0, 0}, VECTOR{0, 1, 0});
  EXPECT_EQ(r.ctx->nFloats, 6);
  EXPECT_EQ(r.ctx->nVerts, 0);
  EXPECT_EQ(r.ctx->stripFlags, VIEW_STRIP_PLANE_TANGENT);
  EXPECT_EQ(r.buffer[0], 1);
  EXPECT_EQ(r.buffer[4], 1);
}

TEST(OutputBuffer, TextureTransformAppliesToTexturedWriters) {
  Recorder r(2);
  double m[6] = {2, 0, 0.5, 0, 1, -1};
  ViewSetTextureTransform(r.ctx, m);
  r.ctx->StartStrip(VIEW_STRIP_TEXTURE, 3);
  r.ctx->OutputPoint(1.0, 3.0, VECTOR{0, 0, 0});
  EXPECT_EQ(r.buffer[0], 2.5f);
  EXPECT_EQ(r.buffer[1], 2.0f);
}

TEST(OutputBuffer, WritersWithoutABufferDropTheirVertices) {
  sVIEWCONTEXT* c = ViewAllocateContext(1);
  c->StartStrip(0, 2);
  c->OutputPoint(VECTOR{1, 2, 3});
  EXPECT_EQ(c->nVerts, 0);
  ViewFreeContext(c);
}

// ---- Traversal and row strips ----

TEST(Traverse, EqualDiagonalsAdvanceBoth) {
  VECTOR a[2] = {{0, 0, 0}, {1, 0, 0}}, b[2] = {{0, 1, 0}, {1, 1, 0}};
  TRAVERSE t;
  t.Start(false, false, 2, a, 2, b);
  EXPECT_EQ(t.Step(), 1);
  EXPECT_EQ(t.i, 1);
  EXPECT_EQ(t.j, 1);
  EXPECT_EQ(t.Step(), 0);
}

TEST(Traverse, UniformSpreadsTheShortRowEvenly) {
  TRAVERSE t;
  t.Start(false, true, 3, nullptr, 7, nullptr);
  std::vector<int> iAt;
  while (t.Step()) iAt.push_back(t.i);
  // Every step advances the 7-point row; the 3-point row advances twice, evenly.
  EXPECT_EQ(iAt, (std::vector<int>{0, 1, 1, 1, 2, 2}));
  EXPECT_EQ(t.j, 6);

  t.Start(true, true, 3, nullptr, 7, nullptr);
  std::vector<int> back;
  while (t.Step()) back.push_back(t.i);
  EXPECT_EQ(back, (std::vector<int>{2, 1, 1, 1, 0, 0}));
  EXPECT_EQ(t.j, 0);
}

TEST(Traverse, ShorterDiagonalWins) {
  VECTOR a[3] = {{0, 0, 0}, {0.2, 0, 0}, {3, 0, 0}}, b[2] = {{0, 1, 0}, {3, 1, 0}};
  TRAVERSE t;
  t.Start(false, false, 3, a, 2, b);
  ASSERT_EQ(t.Step(), 1);
  EXPECT_EQ(t.i, 1);
  EXPECT_EQ(t.j, 0);
}

TEST(RowStrips, UniformTwoByTwoEndsWithARepeatedPoint) {
  Recorder r(2);
  VECTOR a[2] = {{0, 0, 0}, {1, 0, 0}}, b[2] = {{0, 1, 0}, {1, 1, 0}};
  r.ctx->StartStrip(0, 3);
  r.ctx->OutputStrip(0, 1, 2, a, 2, b);
  r.ctx->OutputBufferFlush();
  ASSERT_EQ(r.strips.size(), 1u);
  const std::vector<float> want = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0};
  EXPECT_EQ(r.strips[0].data, want);
  // Reverse starts at the last index of each row.
  r.ctx->StartStrip(0, 3);
  r.ctx->OutputStrip(1, 1, 2, a, 2, b);
  r.ctx->OutputBufferFlush();
  const std::vector<float> back = {1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0};
  EXPECT_EQ(r.strips[1].data, back);
}

TEST(RowStrips, NormalStripBorrowsForASinglePointRow) {
  Recorder r(3);
  VECTOR apex[1] = {{0, 0, 1}}, nApex[1] = {{0, 0, -1}};
  VECTOR ring[3] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
  VECTOR nRing[3] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
  r.ctx->StartStrip(VIEW_STRIP_VERTEX_NORMAL, 3);
  r.ctx->OutputNormalStrip(0, 0, 1, 1, apex, nApex, 3, ring, nRing);
  r.ctx->OutputBufferFlush();
  ASSERT_EQ(r.strips.size(), 1u);
  const auto& d = r.strips[0].data;
  ASSERT_EQ(r.strips[0].nVerts, 7);  // apex, ring0, apex, ring1, apex, ring2, ring2
  // Without keepNormals the apex takes the ring's current normal.
  for (int ringIndex = 0; ringIndex < 3; ++ringIndex) {
    const float* apexVertex = &d[6 * (2 * ringIndex)];
    EXPECT_EQ(apexVertex[0], nRing[ringIndex].x);
    EXPECT_EQ(apexVertex[1], nRing[ringIndex].y);
    EXPECT_EQ(apexVertex[5], 1);  // apex z
  }
  EXPECT_EQ(d[6 * 6 + 3], -1);  // the last ring point, repeated
  // (0,0,-1) . (1,0,0) is not negative: the apex normal is kept as given.
  EXPECT_EQ(nApex[0].z, -1);
}

TEST(RowStrips, NormalStripTurnsAnOpposedSinglePointNormal) {
  Recorder r(3);
  VECTOR apex[1] = {{0, 0, 1}}, nApex[1] = {{-1, 0, 0}};
  VECTOR ring[2] = {{1, 0, 0}, {0, 1, 0}}, nRing[2] = {{1, 0, 0}, {0, 1, 0}};
  r.ctx->StartStrip(VIEW_STRIP_VERTEX_NORMAL, 3);
  r.ctx->OutputNormalStrip(0, 1, 1, 1, apex, nApex, 2, ring, nRing);
  r.ctx->OutputBufferFlush();
  EXPECT_EQ(nApex[0].x, 1);
  ASSERT_EQ(r.strips.size(), 1u);
  EXPECT_EQ(r.strips[0].data[0], 1);  // keepNormals: the apex writes its own normal
  EXPECT_EQ(r.strips[0].data[12], 1);
}

TEST(RowStrips, TangentStripFormsFollowTheContextType) {
  struct Form {
    short type;
    bool texture;
    int floats;
  };
  for (Form f : {Form{2, false, 5}, Form{3, false, 8}, Form{4, true, 11}, Form{4, false, 9}}) {
    Recorder r(f.type);
    ViewSetTexture(r.ctx, f.texture);
    VECTOR a[2] = {{0, 0, 0}, {1, 0, 0}}, b[2] = {{0, 1, 0}, {1, 1, 0}};
    VECTOR t1[2] = {{1, 0, 0}, {1, 0, 0}}, t2[2] = {{0, 1, 0}, {0, 1, 0}};
    double tA[2] = {0, 1}, tB[2] = {0, 1};
    r.ctx->StartStrip(0, 3);
    r.ctx->OutputTangentStrip(0, nullptr, 2, a, t1, t2, 0.0, tA, 2, b, t1, t2, 1.0, tB);
    r.ctx->OutputBufferFlush();
    ASSERT_EQ(r.strips.size(), 1u);
    EXPECT_EQ(r.strips[0].nVerts, 5) << f.type;
    EXPECT_EQ(r.strips[0].nFloats, 5 * f.floats) << f.type;
    const auto& d = r.strips[0].data;
    if (f.type == 3) {
      // s t, then second x first tangent = (0,1,0) x (1,0,0) = (0,0,-1).
      EXPECT_EQ(d[1], 0);
      EXPECT_EQ(d[4], -1);
      EXPECT_EQ(d[8 + 0], 1.0f);  // B's s
    }
  }
}

TEST(RowStrips, TangentStripShiftsASinglePointAlongTheAxis) {
  Recorder r(4);
  VECTOR axis{0, 0, 1};
  VECTOR apex[1] = {{0, 0, 2}}, tApex[1] = {{0, 0, 5}}, t2Apex[1] = {{9, 9, 9}};
  VECTOR ring[2] = {{1, 0, 0}, {0, 1, 0}}, tRing[2] = {{1, 0, 1}, {2, 0, 1}};
  VECTOR t2Ring[2] = {{0, 1, 0}, {0, 2, 0}};
  double tA[1] = {0.7}, tB[2] = {0.1, 0.2};
  r.ctx->StartStrip(0, 3);
  r.ctx->OutputTangentStrip(0, &axis, 1, apex, tApex, t2Apex, 0.0, tA, 2, ring, tRing, t2Ring,
                            1.0, tB);
  r.ctx->OutputBufferFlush();
  ASSERT_EQ(r.strips.size(), 1u);
  const auto& d = r.strips[0].data;  // 9 floats per vertex: tan1 tan2 p
  // k = (5 - 1) = 4 along z: the apex takes ring[j]'s first tangent + (0,0,4).
  EXPECT_EQ(d[0], 1);
  EXPECT_EQ(d[2], 5);
  EXPECT_EQ(d[4], 1);  // second tangent of ring[0]
  EXPECT_EQ(d[18 + 0], 2);
  EXPECT_EQ(d[18 + 2], 5);
}

}  // namespace
