// Contours: insertion order, closing, holes, queries, iteration, records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geomcontour.h"
#include "geomvec.h"
#include "told.h"

namespace {

struct Pt {
  float x, y, z;
  int id;
};

// A contour holding the points in one loop; closed unless asked otherwise.
contour *makeContour(const std::vector<Pt> &points, int mode = 1, bool close = true) {
  // Mode 1 appends vertices and mode 0 puts them in front. The reset is needed because a new
  // contour takes no vertices, and the caller frees the result.
  contour *c = geomContourCreate();
  geomContourReset(c, mode);
  for (const Pt &p : points) {
    vec3 v = {p.x, p.y, p.z};
    EXPECT_EQ(geomContourAddVertexId(c, &v, p.id), 1);
  }
  if (close) geomContourClose(c);
  return c;
}

// Ids of every loop, loops separated by "|".
std::string idsOf(contour *c) {
  std::string out;
  contourIter *it = geomContourIterBegin(c);
  // A new iterator already stands on the first loop, so the body runs before the first move. The
  // bar is written even for a loop without vertices.
  do {
    int id;
    while (geomContourNextVertex(it, &id)) out += std::to_string(id) + " ";
    out += "|";
  } while (geomContourNextLoop(it));
  geomContourIterEnd(it);
  return out;
}

// Counter-clockwise seen from +z, so its normal is (0, 0, 1) and its area 1. Several tests rely on
// this direction and on the ids 1 to 4.
const std::vector<Pt> kUnitSquare = {{0, 0, 0, 1}, {1, 0, 0, 2}, {1, 1, 0, 3}, {0, 1, 0, 4}};

TEST(Contour, InsertionModes) {
  std::vector<Pt> abc = {{0, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 3}};
  contour *appended = makeContour(abc, 1, false);
  // Putting every new vertex in front leaves the loop in reverse order of insertion.
  contour *prepended = makeContour(abc, 0, false);
  EXPECT_EQ(idsOf(appended), "1 2 3 |");
  EXPECT_EQ(idsOf(prepended), "3 2 1 |");
  EXPECT_EQ(geomContourVertexCount(prepended), 3);
  geomContourFree(appended);
  geomContourFree(prepended);
}

TEST(Contour, NewContourTakesVerticesOnlyAfterReset) {
  contour *c = geomContourCreate();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->state, CONTOUR_NEW);
  vec3 p = {1, 2, 3};
  // Vertices are refused both before the first reset and after closing; only the open state
  // between them accepts points.
  EXPECT_EQ(geomContourAddVertex(c, &p), 0);
  geomContourReset(c, 1);
  EXPECT_EQ(geomContourAddVertex(c, &p), 1);
  geomContourClose(c);
  EXPECT_EQ(geomContourAddVertex(c, &p), 0);  // closed
  EXPECT_EQ(geomContourVertexCount(c), 1);
  geomContourReset(c, 1);  // empties and reopens
  EXPECT_EQ(geomContourVertexCount(c), 0);
  EXPECT_EQ(c->loops, nullptr);
  geomContourFree(c);
  // Freeing null must be harmless.
  geomContourFree(nullptr);
}

TEST(Contour, ClosingComputesPlaneAndArea) {
  contour *square = makeContour(kUnitSquare);
  vec3 n;
  float d;
  geomContourPlane(square, &n, &d);
  EXPECT_FLOAT_EQ(n.z, 1);
  EXPECT_FLOAT_EQ(d, 0);
  EXPECT_FLOAT_EQ(geomContourArea(square), 1);

  // Closing again changes nothing.
  square->area = 7;
  // The false area of 7 is a marker: a second close that recomputed it would bring back 1.
  geomContourClose(square);
  EXPECT_FLOAT_EQ(geomContourArea(square), 7);
  geomContourFree(square);

  // Seen from +z the triangle runs clockwise, so the normal is (0, 0, -1). With n . p + d = 0 at z
  // = 2, d is 2, and the area stays positive: 4 x 3 / 2 = 6.
  contour *lifted = makeContour({{0, 0, 2, 0}, {0, 3, 2, 0}, {4, 0, 2, 0}});  // clockwise
  geomContourPlane(lifted, &n, &d);
  EXPECT_FLOAT_EQ(n.z, -1);
  EXPECT_FLOAT_EQ(d, 2);
  EXPECT_FLOAT_EQ(geomContourArea(lifted), 6);
  geomContourFree(lifted);

  // Two points span no area. Closing still succeeds, with a zero normal and zero area, and the
  // contour counts as planar.
  contour *two = makeContour({{0, 0, 0, 0}, {1, 1, 1, 0}});
  EXPECT_EQ(two->state, CONTOUR_CLOSED);
  geomContourPlane(two, &n, &d);
  EXPECT_EQ(n.x, 0);
  EXPECT_EQ(n.y, 0);
  EXPECT_EQ(n.z, 0);
  EXPECT_EQ(geomContourArea(two), 0);
  EXPECT_EQ(geomContourIsPlanar(two), 1);
  geomContourFree(two);
}

TEST(Contour, AreaAndPlaneOfAnOpenContourWarn) {
  // Collects the messages so that the test can count and compare them.
  ToldMessages messages;
  contour *open = makeContour(kUnitSquare, 1, false);
  EXPECT_EQ(geomContourArea(open), -1);
  // Preset to 5 to show that the call overwrites the outputs with zeros even though there is no
  // plane yet.
  vec3 n = {5, 5, 5};
  float d = 5;
  geomContourPlane(open, &n, &d);
  EXPECT_EQ(n.z, 0);
  EXPECT_EQ(d, 0);
  // One warning from the area call and one from the plane call, with different texts.
  ASSERT_EQ(messages.told.size(), 2u);
  EXPECT_EQ(messages.told[0].category, MSG_WARNING);
  EXPECT_NE(messages.told[0].text.find("1"), std::string::npos) << messages.told[0].text;
  EXPECT_NE(messages.told[0].text, messages.told[1].text);
  geomContourFree(open);
}

TEST(Contour, HoleRunsAgainstTheOuterLoop) {
  contour *outer = makeContour(kUnitSquare);
  // Entered counter-clockwise like the outer loop, so adding it must turn it round: 5 6 7 8
  // becomes 8 7 6 5. Its area of 0.25 is taken off the outer 1.
  contour *hole = makeContour({{0.25f, 0.25f, 0, 5},
                               {0.75f, 0.25f, 0, 6},
                               {0.75f, 0.75f, 0, 7},
                               {0.25f, 0.75f, 0, 8}});
  ASSERT_EQ(geomContourAddHole(outer, hole), 1);
  EXPECT_FLOAT_EQ(geomContourArea(outer), 0.75f);
  // The count covers the vertices of all loops, 4 + 4.
  EXPECT_EQ(geomContourVertexCount(outer), 8);
  EXPECT_EQ(geomContourHoleCount(outer), 1);
  EXPECT_EQ(idsOf(outer), "1 2 3 4 |8 7 6 5 |");

  // A second hole comes first among the holes; one already clockwise stays so.
  contour *second = makeContour({{0.1f, 0.1f, 0, 9}, {0.1f, 0.2f, 0, 10}, {0.2f, 0.1f, 0, 11}});
  ASSERT_EQ(geomContourAddHole(outer, second), 1);
  EXPECT_EQ(idsOf(outer), "1 2 3 4 |9 10 11 |8 7 6 5 |");
  // The triangle has legs of 0.1, hence 0.1 x 0.1 / 2 = 0.005.
  EXPECT_NEAR(geomContourArea(outer), 0.75f - 0.005f, 1e-6f);

  // Refused: a hole with holes, an empty hole, an open outer contour.
  contour *empty = geomContourCreate();
  EXPECT_EQ(geomContourAddHole(outer, empty), 0);
  // By now outer has holes itself, so it cannot serve as one.
  EXPECT_EQ(geomContourAddHole(outer, outer), 0);
  contour *openOuter = makeContour(kUnitSquare, 1, false);
  contour *small = makeContour({{0.1f, 0.1f, 0, 0}, {0.2f, 0.1f, 0, 0}, {0.1f, 0.2f, 0, 0}});
  EXPECT_EQ(geomContourAddHole(openOuter, small), 0);
  contour *big = makeContour(kUnitSquare);
  EXPECT_EQ(geomContourAddHole(big, outer), 0);  // outer has holes
  EXPECT_EQ(geomContourHoleCount(outer), 2);
  // Contours refused as holes are still the caller's to free. The two accepted ones, hole and
  // second, are left out of this list.
  for (contour *c : {outer, empty, openOuter, small, big}) geomContourFree(c);
}

TEST(Contour, ReverseTurnsEveryLoopAndThePlane) {
  contour *outer = makeContour(kUnitSquare);
  contour *hole = makeContour({{0.2f, 0.2f, 0, 5}, {0.6f, 0.2f, 0, 6}, {0.2f, 0.6f, 0, 7}});
  geomContourAddHole(outer, hole);
  geomContourReverse(outer);
  // Adding the hole turned it to 7 6 5 to run against the outer loop; reversing the whole contour
  // brings back 5 6 7, so the two loops stay opposed.
  EXPECT_EQ(idsOf(outer), "4 3 2 1 |5 6 7 |");
  vec3 n;
  float d;
  geomContourPlane(outer, &n, &d);
  EXPECT_FLOAT_EQ(n.z, -1);
  // Only the normal changes sign. The area stays positive, less the hole's 0.4 x 0.4 / 2 = 0.08.
  EXPECT_FLOAT_EQ(geomContourArea(outer), 1 - 0.08f);
  geomContourFree(outer);
}

TEST(Contour, Planarity) {
  contour *flat = makeContour(kUnitSquare);
  EXPECT_EQ(geomContourIsPlanar(flat), 1);
  // One corner raised by 0.01 on a unit square is too much, while 0.001 below is still accepted,
  // so the tolerance lies between these two shapes.
  contour *bent = makeContour({{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0.01f, 0}, {0, 1, 0, 0}});
  EXPECT_EQ(geomContourIsPlanar(bent), 0);
  contour *slight = makeContour({{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0.001f, 0}, {0, 1, 0, 0}});
  EXPECT_EQ(geomContourIsPlanar(slight), 1);
  contour *open = makeContour({{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 5, 0}, {0, 1, 0, 0}}, 1, false);
  // An open contour is reported as planar even with a corner lifted by 5.
  EXPECT_EQ(geomContourIsPlanar(open), 1);
  for (contour *c : {flat, bent, slight, open}) geomContourFree(c);
}

TEST(Contour, SelfIntersection) {
  // Covers crossings in two planes as well as shapes that must not be reported: a loop meeting
  // itself at a vertex and a concave outline. In the first bow-tie the cross products sum to -4 +
  // 2 = -2, which is enough for a normal.
  struct Case {
    const char *name;
    std::vector<Pt> points;
    int expected;
  } cases[] = {
      {"square", kUnitSquare, 0},
      // Lobes of unequal size: a symmetric bow-tie has no normal to project by.
      {"bow-tie", {{0, 0, 0, 0}, {2, 2, 0, 0}, {2, 0, 0, 0}, {0, 1, 0, 0}}, 1},
      {"bow-tie in yz", {{3, 0, 0, 0}, {3, 2, 2, 0}, {3, 2, 0, 0}, {3, 0, 1, 0}}, 1},
      {"touching at a vertex", {{0, 0, 0, 0}, {2, 0, 0, 0}, {1, 1, 0, 0}, {2, 2, 0, 0},
                                {0, 2, 0, 0}, {1, 1, 0, 0}}, 0},
      {"L shape", {{0, 0, 0, 0}, {2, 0, 0, 0}, {2, 1, 0, 0}, {1, 1, 0, 0}, {1, 2, 0, 0},
                   {0, 2, 0, 0}}, 0},
      {"star crossing", {{0, 0, 0, 0}, {4, 0, 0, 0}, {1, 3, 0, 0}, {2, -1, 0, 0},
                         {3, 3, 0, 0}}, 1},
  };
  for (const Case &c : cases) {
    contour *k = makeContour(c.points);
    EXPECT_EQ(geomContourSelfIntersects(k), c.expected) << c.name;
    geomContourFree(k);
  }
  // The same bow-tie left open reports no crossing, as the test applies only to closed contours.
  contour *open = makeContour(cases[1].points, 1, false);
  EXPECT_EQ(geomContourSelfIntersects(open), 0);
  geomContourFree(open);
}

TEST(Contour, IteratorRewindsAndStopsAtTheLastLoop) {
  contour *outer = makeContour(kUnitSquare);
  // Already clockwise, so adding it keeps the order and its first vertex remains 5.
  contour *hole = makeContour({{0.2f, 0.2f, 0, 5}, {0.2f, 0.6f, 0, 6}, {0.6f, 0.2f, 0, 7}});
  geomContourAddHole(outer, hole);
  contourIter *it = geomContourIterBegin(outer);
  ASSERT_NE(it, nullptr);
  const vec3 *p = geomContourNextPoint(it);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->x, 0);
  // Together with the first call these use up the square's four vertices, so the next call meets
  // the end of the loop.
  for (int i = 0; i < 3; ++i) EXPECT_NE(geomContourNextPoint(it), nullptr);
  // Preset to 99 to show that reaching the end resets the id to 0.
  int id = 99;
  EXPECT_EQ(geomContourNextVertex(it, &id), nullptr);
  EXPECT_EQ(id, 0);
  // After the end the same loop starts again.
  EXPECT_EQ(geomContourNextVertex(it, &id)->y, 0);
  EXPECT_EQ(id, 1);
  // Moving on mid-loop starts the next loop at its first vertex.
  EXPECT_EQ(geomContourNextLoop(it), 1);
  geomContourNextVertex(it, &id);
  EXPECT_EQ(id, 5);
  // The hole is the last loop, so there is nothing to move on to. The rewind then goes back to the
  // outer loop, not merely to the start of the current one.
  EXPECT_EQ(geomContourNextLoop(it), 0);
  geomContourIterRewind(it);
  geomContourNextVertex(it, &id);
  EXPECT_EQ(id, 1);
  geomContourIterEnd(it);
  geomContourFree(outer);

  // A contour that was never reset has no loops. Iterating it must still work and simply yield
  // nothing.
  contour *blank = geomContourCreate();
  it = geomContourIterBegin(blank);
  EXPECT_EQ(geomContourNextPoint(it), nullptr);
  EXPECT_EQ(geomContourNextLoop(it), 0);
  geomContourIterEnd(it);
  geomContourFree(blank);
}

TEST(Contour, SwapDuplicateReplace) {
  contour *a = makeContour(kUnitSquare);
  contour *b = makeContour({{0, 0, 0, 7}, {2, 0, 0, 8}, {0, 2, 0, 9}});
  // After the swap a holds the triangle and b the square, while both pointers stay valid.
  geomContourSwap(a, b);
  EXPECT_EQ(geomContourVertexCount(a), 3);
  EXPECT_FLOAT_EQ(geomContourArea(b), 1);

  contour *copy = geomContourDuplicate(a);
  ASSERT_NE(copy, nullptr);
  // The duplicate is shallow: it has its own record but points to the same loops. Its area is that
  // of the triangle, 2 x 2 / 2.
  EXPECT_EQ(copy->loops, a->loops);
  EXPECT_FLOAT_EQ(geomContourArea(copy), 2);

  // b takes a's contents; b's square is freed; a and b share loops.
  EXPECT_EQ(geomContourReplace(a, b), 1);
  EXPECT_EQ(b->loops, a->loops);
  EXPECT_EQ(idsOf(b), "7 8 9 |");
  // Only one of the three contours sharing these loops may be freed, or the same loops would be
  // released again.
  geomContourFree(b);
  // a, copy: their loops went with b; only the records remain.
  geomContourRelease();
}

TEST(Contour, ReleaseFreesThePoolsAndUseRecreatesThem) {
  contour *c = makeContour(kUnitSquare);
  // Releases the pools while c is still in use, so c must not be touched or freed afterwards.
  geomContourRelease();
  geomContourRelease();  // nothing left: harmless
  // Creating a contour after the release must set the pools up again, with no separate call to do
  // so.
  contour *again = makeContour(kUnitSquare);
  EXPECT_FLOAT_EQ(geomContourArea(again), 1);
  geomContourFree(again);
  (void)c;  // went with the pools
}

}  // namespace
