// Loops in the unit parameter square: border codes, the node list, the rebuild of
// trimming loops, thinning and the crossings of iso-parameter lines.
#include "view/boundary.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Holds loops in the form the boundary functions take: one size per loop and the points of the
// loops back to back. A loop's first point sits at the sum of the sizes before it, so the second
// loop of {4, 5} begins at index 4.
struct Loops {
  std::vector<short> sizes;
  std::vector<VECTOR2D> points;

  // The loop is stored as given and is not closed here; a closed loop has to repeat its first
  // point, which then counts in its size.
  void Add(std::initializer_list<VECTOR2D> loop) {
    sizes.push_back(static_cast<short>(loop.size()));
    points.insert(points.end(), loop);
  }
  int count() const { return static_cast<int>(sizes.size()); }
};

// Compares as many points as are wanted and knows nothing of how many exist, so check the returned
// size first.
void ExpectPoints(const VECTOR2D* got, std::initializer_list<VECTOR2D> want) {
  int i = 0;
  for (const VECTOR2D& w : want) {
    EXPECT_NEAR(got[i].x, w.x, 1e-12) << "point " << i;
    EXPECT_NEAR(got[i].y, w.y, 1e-12) << "point " << i;
    ++i;
  }
}

}  // namespace

// The bits add up by side: 1 for u = 0, 2 for u = 1, 4 for v = 0 and 8 for v = 1, so the corner
// (1, 1) gives 2 + 8 = 10. The position runs counter-clockwise from (0, 0), one unit per side: on
// the top it is 3 - u, on the left 4 - v, so (0.25, 1) is at 2.75. A distance of 1e-13 from a side
// still counts as on it, 1e-7 does not.
TEST(BorderCode, SidesCornersAndPositions) {
  struct Case {
    double u, v;
    int bits;
    double pos;
  } cases[] = {
      {0, 0, 5, 0},        {1, 0, 6, 1},       {1, 1, 10, 2},        {0, 1, 9, 3},
      {0.5, 0, 4, 0.5},    {1, 0.25, 2, 1.25}, {0.25, 1, 8, 2.75},   {0, 0.25, 1, 3.75},
      {0.5, 0.5, 0, -1},   {1e-13, 0.5, 1, 3.5}, {0.9999999, 0.5, 0, -1},
  };
  for (const Case& c : cases) {
    // No case expects 99, so an interior point passes only if -1 was really written.
    double pos = 99;
    EXPECT_EQ(BorderCode(c.u, c.v, &pos), c.bits) << c.u << "," << c.v;
    EXPECT_DOUBLE_EQ(pos, c.pos) << c.u << "," << c.v;
  }
}

TEST(NodeList, PerimeterNodesAreSortedMergedAndSplitKeepsCover) {
  NODELIST list;
  NODE* a = list.LocateInsert(0.5);
  NODE* b = list.LocateInsert(0.2);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(list.perimeter, b);
  EXPECT_EQ(b->next, a);
  EXPECT_EQ(list.LocateInsert(0.500005), a);  // within 1e-5
  // The perimeter closes on itself: positions 4 and 0 are both the corner (0, 0) and must share
  // one node.
  EXPECT_EQ(list.LocateInsert(4.0), list.LocateInsert(0.0));

  // The cover count belongs to the stretch from a node to the next one, so the run from 0.2 to 0.5
  // raises the node at 0.2 and leaves the one at 0.5 at zero.
  list.InsertSegment(0.2, 0.5);
  EXPECT_EQ(b->cover, 1);
  EXPECT_EQ(a->cover, 0);
  // The new node takes over the count of the stretch it divides; otherwise 0.3 to 0.5 would no
  // longer be covered.
  NODE* mid = list.LocateInsert(0.3);  // splits a covered stretch
  EXPECT_EQ(mid->cover, 1);
  // A run ending at (0, 0) from the left side covers up to 4, not from 0.
  list.InsertSegment(3.5, 0);
  EXPECT_EQ(list.LocateInsert(3.5)->cover, 1);
  EXPECT_EQ(list.LocateInsert(0)->cover, 0);
}

TEST(NodeList, InnerJointsAndBridges) {
  NODELIST list;
  VECTOR2D pts[3] = {{0.5, 0.5}, {0.6, 0.6}, {0.5, 0.5}};
  // A point inside the square has no perimeter position. Its param is -1 after the first visit,
  // while it waits in the inner list, and -2 once a second equal point has met it and taken it off
  // that list.
  NODE* j = list.LocateInsertBridge(&pts[0]);
  EXPECT_EQ(j->param, -1);
  EXPECT_EQ(list.inner, j);
  NODE* again = list.LocateInsertBridge(&pts[2]);  // equal point: the same joint
  EXPECT_EQ(again, j);
  EXPECT_EQ(j->param, -2);
  EXPECT_EQ(list.inner, nullptr);

  // The bridge climbs from the bottom side at u = 0.3 to the top side at u = 0.3, which is
  // perimeter position 3 - 0.3 = 2.7.
  VECTOR2D bridge[2] = {{0.3, 0}, {0.3, 1}};
  list.InsertBridge(0.3, 2.7, 2, bridge);
  list.InsertBridge(0.3, 2.7, 2, bridge);  // a second bridge from the same place
  // A node has a single outgoing link, so the second bridge gets a node of its own with the same
  // param right behind the first. Here equal positions are not merged, unlike in plain
  // LocateInsert calls.
  NODE* first = list.LocateInsert(0.3);
  ASSERT_NE(first->next, nullptr);
  EXPECT_DOUBLE_EQ(first->next->param, 0.3);
  EXPECT_NE(first->to, first->next->to);
  EXPECT_EQ(first->to->from, first);
}

TEST(NodeList, GrowsPastTheEmbeddedBlock) {
  NODELIST list;
  // The positions run from 0 to 3.49 in steps of 0.01, far wider than the merge distance and short
  // of the wrap at 4, so each insertion must yield a new node.
  for (int i = 0; i < 350; ++i) ASSERT_NE(list.LocateInsert(i / 100.0), nullptr);
  int n = 0;
  double last = -1;
  for (NODE* p = list.perimeter; p; p = p->next, ++n) {
    EXPECT_GT(p->param, last);
    last = p->param;
  }
  EXPECT_EQ(n, 350);
}

TEST(ReorderBoundary, InsideLoopIsCopiedAfterTracedLoop) {
  Loops in;
  in.Add({{0.2, 0}, {0.5, 0.3}, {0.8, 0}, {0.2, 0}});  // bump on the bottom side
  in.Add({{0.4, 0.5}, {0.6, 0.5}, {0.6, 0.7}, {0.4, 0.7}, {0.4, 0.5}});
  short outSizes[10];
  VECTOR2D out[100];
  ASSERT_EQ(ViewReorderBoundary(in.count(), in.sizes.data(), in.points.data(), 10, 100,
                                outSizes, out),
            2);
  // A loop that was traced has its size negated in the caller's array, while a loop that was
  // merely copied keeps its sign. Whoever walks the points afterwards must step by the magnitude.
  EXPECT_EQ(in.sizes[0], -4);
  EXPECT_EQ(in.sizes[1], 5);
  ASSERT_EQ(outSizes[0], 4);
  // The curve and the stretch of bottom side it cuts off.
  ExpectPoints(out, {{0.2, 0}, {0.8, 0}, {0.5, 0.3}, {0.2, 0}});
  ASSERT_EQ(outSizes[1], 5);
  ExpectPoints(out + 4, {{0.4, 0.5}, {0.6, 0.5}, {0.6, 0.7}, {0.4, 0.7}, {0.4, 0.5}});
}

TEST(ReorderBoundary, CurveLeavingThroughBottomKeepsTheRestOfTheSquare) {
  Loops in;
  // The curve is the one from the bump above, but this loop follows the rest of the border. The
  // bottom side between 0.2 and 0.8 is therefore left out, and the curve keeps its direction.
  in.Add({{0, 0}, {0.2, 0}, {0.5, 0.3}, {0.8, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
  short outSizes[4];
  VECTOR2D out[20];
  ASSERT_EQ(ViewReorderBoundary(1, in.sizes.data(), in.points.data(), 4, 20, outSizes, out), 1);
  ASSERT_EQ(outSizes[0], 8);
  ExpectPoints(out, {{0, 0}, {0.2, 0}, {0.5, 0.3}, {0.8, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
}

TEST(ReorderBoundary, WholeBorderGivesTheSquare) {
  Loops in;
  in.Add({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
  short outSizes[4];
  VECTOR2D out[20];
  ASSERT_EQ(ViewReorderBoundary(1, in.sizes.data(), in.points.data(), 4, 20, outSizes, out), 1);
  // With no point inside the square the loop still counts as traced, hence the negated size.
  EXPECT_EQ(in.sizes[0], -5);
  ASSERT_EQ(outSizes[0], 5);
  ExpectPoints(out, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
}

TEST(ReorderBoundary, CrossingCurvesNearTheBorderSnapToOnePoint) {
  Loops in;
  // The two curves overlap on the bottom side by 0.001, from 0.5 to 0.501. Both ends move to (0.5
  // + 0.501) / 2 = 0.5005, so the traced loops meet in one point instead of crossing.
  in.Add({{0.3, 0}, {0.4, 0.2}, {0.501, 0}, {0.3, 0}});
  in.Add({{0.5, 0}, {0.6, 0.2}, {0.7, 0}, {0.5, 0}});
  short outSizes[4];
  VECTOR2D out[20];
  ASSERT_EQ(ViewReorderBoundary(2, in.sizes.data(), in.points.data(), 4, 20, outSizes, out), 2);
  // Both ends moved to their midpoint in the caller's array.
  EXPECT_DOUBLE_EQ(in.points[2].x, 0.5005);
  EXPECT_DOUBLE_EQ(in.points[4].x, 0.5005);
  ASSERT_EQ(outSizes[0], 4);
  ExpectPoints(out, {{0.3, 0}, {0.5005, 0}, {0.4, 0.2}, {0.3, 0}});
  ASSERT_EQ(outSizes[1], 4);
  ExpectPoints(out + 4, {{0.5005, 0}, {0.7, 0}, {0.6, 0.2}, {0.5005, 0}});
}

TEST(ReorderBoundary, RefusalsLeaveSizesUnchanged) {
  // Each case must return 0: three points cannot hold the traced loop of four, one slot cannot
  // hold two loops, a lone inside loop gives nothing to trace, and a size that is already negative
  // is not accepted.
  struct Case {
    const char* name;
    int maxLoops, maxPoints;
    bool insideOnly;
    short firstSize;  // 0: as built
  } cases[] = {
      {"too few points", 10, 3, false, 0},
      {"too few loops", 1, 100, false, 0},
      {"nothing traced", 10, 100, true, 0},
      {"negative size", 10, 100, false, -4},
  };
  for (const Case& c : cases) {
    Loops in;
    if (!c.insideOnly) in.Add({{0.2, 0}, {0.5, 0.3}, {0.8, 0}, {0.2, 0}});
    in.Add({{0.4, 0.5}, {0.6, 0.5}, {0.6, 0.7}, {0.4, 0.5}});
    if (c.firstSize) in.sizes[0] = c.firstSize;
    std::vector<short> before = in.sizes;
    std::vector<VECTOR2D> pointsBefore = in.points;
    short outSizes[10];
    VECTOR2D out[100];
    EXPECT_EQ(ViewReorderBoundary(in.count(), in.sizes.data(), in.points.data(), c.maxLoops,
                                  c.maxPoints, outSizes, out),
              0)
        << c.name;
    // A refusal may come after some loops were already used, so no negated size may remain behind.
    EXPECT_EQ(in.sizes, before) << c.name;
  }
}

TEST(ReorderBoundary, EveryLoopLengthIsSafe) {
  // Short and degenerate loops, points on the border only, repeated points.
  Loops in;
  in.Add({{0, 0}});
  in.Add({{0, 0}, {1, 0}});
  in.Add({{0.5, 0}, {0.5, 0}, {0.5, 0}});
  // Crosses from the left side to the right and returns over the same points, so two bridges join
  // positions 3.5 and 1.5 in opposite directions.
  in.Add({{0, 0.5}, {1, 0.5}, {0, 0.5}});
  in.Add({{0.2, 0}, {0.5, 0.3}, {0.8, 0}});  // not closed
  short outSizes[20];
  VECTOR2D out[200];
  int n = ViewReorderBoundary(in.count(), in.sizes.data(), in.points.data(), 20, 200, outSizes,
                              out);
  int total = 0;
  // The number of loops is left open, even zero; what counts is that reported sizes are positive
  // and their sum fits the output.
  for (int i = 0; i < n; ++i) {
    EXPECT_GT(outSizes[i], 0);
    total += outSizes[i];
  }
  EXPECT_LE(total, 200);
}

TEST(BoundaryThin, FullHeightLineBecomesTwoPoints) {
  struct Case {
    double from, to;
    double v0, v1;
  } cases[] = {{0, 1, 0, 1}, {1, 0, 1, 0}};
  for (const Case& c : cases) {
    std::vector<VECTOR2D> pts;
    // 21 points in steps of 0.05, upwards in one case and downwards in the other; the two that
    // remain must keep that direction.
    for (int i = 0; i <= 20; ++i) pts.push_back({0.3, c.from + (c.to - c.from) * i / 20.0});
    short size = static_cast<short>(pts.size());
    ViewBoundaryThin(1, &size, pts.data());
    ASSERT_EQ(size, 2);
    ExpectPoints(pts.data(), {{0.3, c.v0}, {0.3, c.v1}});
  }
}

TEST(BoundaryThin, DropsDuplicatesAndRunMiddlesKeepsMarks) {
  Loops in;
  // Square with a duplicate, a collinear middle on the bottom and a seam at (1, 1).
  in.Add({{0.2, 0.2}, {0.20001, 0.2}, {0.5, 0.2}, {0.8, 0.2}, {2.8, 2.8}, {0.2, 0.8},
          {0.2, 0.2}});
  // Two equal points would collapse to one as duplicates, but a loop is not thinned below two
  // points.
  in.Add({{0.1, 0.1}, {0.1, 0.1}});
  ViewBoundaryThin(in.count(), in.sizes.data(), in.points.data());
  ASSERT_EQ(in.sizes[0], 5);
  ExpectPoints(in.points.data(), {{0.2, 0.2}, {0.8, 0.2}, {2.8, 2.8}, {0.2, 0.8}, {0.2, 0.2}});
  ASSERT_EQ(in.sizes[1], 2);
  // Thinning closes the gaps between loops as well: the second loop moves from index 7 to 5, the
  // new size of the first, so offsets worked out beforehand no longer hold.
  ExpectPoints(in.points.data() + 5, {{0.1, 0.1}, {0.1, 0.1}});
}

TEST(SortCrossings, SortsAndMergesNearValues) {
  // 0.3 and 0.30005 lie 0.00005 apart and count as one crossing, of which the larger value stays
  // here. Only the returned number of entries is meaningful afterwards.
  double v[] = {0.5, 0.1, 0.30005, 0.3};
  ASSERT_EQ(SortCrossings(4, v), 3);
  EXPECT_DOUBLE_EQ(v[0], 0.1);
  EXPECT_DOUBLE_EQ(v[1], 0.30005);
  EXPECT_DOUBLE_EQ(v[2], 0.5);
}

namespace {

// Counter-clockwise square [lo, hi]^2, or clockwise (a hole) when cw.
void AddSquare(Loops& l, double lo, double hi, bool cw) {
  // Both orders start and end at (lo, lo); the direction alone tells a region from a hole.
  if (cw)
    l.Add({{lo, lo}, {lo, hi}, {hi, hi}, {hi, lo}, {lo, lo}});
  else
    l.Add({{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}, {lo, lo}});
}

}  // namespace

// The values come in pairs, each the start and end of a stretch inside the region. Around a hole
// the region reaches the border, so 0 and 1 are added: {0, 0.2, 0.8, 1}. A line that meets no loop
// gives nothing beside a counter-clockwise square but the whole {0, 1} beside a hole, and the
// reverse flag swaps these two readings.
TEST(Crossings, InsideIntervalsOfIsoLines) {
  struct Case {
    const char* name;
    bool hole;      // a clockwise square: the region is the square minus it
    bool alongV;    // CrossingsAtV
    double at;
    short reverse;
    std::vector<double> want;
  } cases[] = {
      {"through region", false, false, 0.5, 0, {0.2, 0.8}},
      {"through region along v", false, true, 0.5, 0, {0.2, 0.8}},
      {"misses region", false, false, 0.1, 0, {}},
      {"through hole", true, false, 0.5, 0, {0, 0.2, 0.8, 1}},
      {"through hole along v", true, true, 0.5, 0, {0, 0.2, 0.8, 1}},
      {"beside hole", true, false, 0.1, 0, {0, 1}},
      {"beside hole along v", true, true, 0.9, 0, {0, 1}},
      {"reversed loops", false, false, 0.1, 1, {0, 1}},
  };
  for (const Case& c : cases) {
    Loops l;
    AddSquare(l, 0.2, 0.8, c.hole);
    double out[10];
    // CrossingsAtV holds v fixed and returns u values; CrossingsAtU holds u fixed and returns v
    // values.
    int n = c.alongV ? CrossingsAtV(c.at, 10, out, l.count(), l.sizes.data(), l.points.data(),
                                    c.reverse)
                     : CrossingsAtU(c.at, 10, out, l.count(), l.sizes.data(), l.points.data(),
                                    c.reverse);
    ASSERT_EQ(n, static_cast<int>(c.want.size())) << c.name;
    for (int i = 0; i < n; ++i) EXPECT_NEAR(out[i], c.want[i], 1e-12) << c.name;
  }
}

TEST(Crossings, VerticesOnTheLine) {
  Loops l;
  l.Add({{0.5, 0.1}, {0.9, 0.5}, {0.5, 0.9}, {0.1, 0.5}, {0.5, 0.1}});
  double out[10];
  int n = CrossingsAtU(0.1, 10, out, 1, l.sizes.data(), l.points.data(), 0);
  // A touch at the leftmost vertex: either no interval or a point interval.
  EXPECT_EQ(n % 2, 0);
  n = CrossingsAtU(0.3, 10, out, 1, l.sizes.data(), l.points.data(), 0);
  ASSERT_EQ(n, 2);
  EXPECT_NEAR(out[0], 0.3, 1e-12);
  EXPECT_NEAR(out[1], 0.7, 1e-12);
  // Through the bottom and top vertices, the first point of the loop among them.
  n = CrossingsAtU(0.5, 10, out, 1, l.sizes.data(), l.points.data(), 0);
  // Each of these vertices ends two segments yet must count once. For the bottom one the two are
  // the first and last segments of the loop, so the check has to work across the loop's closing
  // point.
  ASSERT_EQ(n, 2);
  EXPECT_NEAR(out[0], 0.1, 1e-12);
  EXPECT_NEAR(out[1], 0.9, 1e-12);
}

TEST(Crossings, SeamSegmentsAreNotCrossingsAndMaxIsHonoured) {
  Loops l;
  // A loop whose right side, the segment into the marked point (0.8, 0.8) + 2, is a seam.
  l.Add({{0.2, 0.2}, {0.8, 0.2}, {2.8, 2.8}, {0.2, 0.8}, {0.2, 0.2}});
  double out[10];
  int n = CrossingsAtV(0.5, 10, out, 1, l.sizes.data(), l.points.data(), 0);
  ASSERT_EQ(n, 2);  // the crossing on the left side, then 1 added for the odd count
  EXPECT_NEAR(out[0], 0.2, 1e-12);
  EXPECT_NEAR(out[1], 1, 1e-12);

  Loops many;
  for (int i = 0; i < 20; ++i) AddSquare(many, 0.01 + i * 0.04, 0.03 + i * 0.04, false);
  double few[5];
  n = CrossingsAtV(0.02, 5, few, many.count(), many.sizes.data(), many.points.data(), 0);
  EXPECT_LE(n, 5);
}

TEST(ReorderBoundary, RandomLoopsStayWithinTheirArrays) {
  // Loops of random points, many of them on the border or its corners, closed or not.
  unsigned seed = 12345;
  // A linear congruential generator with a fixed seed, so a failing round repeats exactly. The low
  // eight bits are dropped because they repeat after short periods.
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xffff;
  };
  // One coordinate in five is 0 and one in five is 1, so roughly 64 percent of the points touch
  // the border and 16 percent are corners.
  auto coord = [&]() {
    unsigned r = next() % 10;
    if (r < 2) return 0.0;
    if (r < 4) return 1.0;
    return (next() % 1000) / 1000.0;
  };
  for (int round = 0; round < 400; ++round) {
    Loops in;
    int loops = 1 + next() % 4;
    for (int l = 0; l < loops; ++l) {
      int n = 1 + next() % 12;
      std::vector<VECTOR2D> pts;
      for (int k = 0; k < n; ++k) pts.push_back({coord(), coord()});
      // About three loops in four are closed; a single random point then becomes a loop of two
      // equal points.
      if (next() % 4) pts.push_back(pts[0]);
      in.sizes.push_back(static_cast<short>(pts.size()));
      in.points.insert(in.points.end(), pts.begin(), pts.end());
    }
    std::vector<short> before = in.sizes;
    // The limits are often too small for the result, which exercises the refusals too, and the
    // arrays below have exactly these sizes.
    const int maxLoops = 1 + next() % 20, maxPoints = 1 + next() % 200;
    std::vector<short> outSizes(maxLoops);
    std::vector<VECTOR2D> out(maxPoints);
    int n = ViewReorderBoundary(in.count(), in.sizes.data(), in.points.data(), maxLoops,
                                maxPoints, outSizes.data(), out.data());
    ASSERT_LE(n, maxLoops);
    int total = 0;
    for (int i = 0; i < n; ++i) total += outSizes[i];
    ASSERT_LE(total, maxPoints);
    for (size_t i = 0; i < before.size(); ++i) {
      if (n == 0) {
        EXPECT_EQ(in.sizes[i], before[i]);
      } else {
        EXPECT_TRUE(in.sizes[i] == before[i] || in.sizes[i] == -before[i]);
      }
    }
    // The sizes are passed on as the reordering left them, so both functions below must cope with
    // negated ones.
    ViewBoundaryThin(in.count(), in.sizes.data(), in.points.data());
    double values[8];
    ASSERT_LE(CrossingsAtU(0.5, 8, values, in.count(), in.sizes.data(), in.points.data(), 0), 8);
  }
}
