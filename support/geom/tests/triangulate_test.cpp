// Triangulation of contours: the small cases, the steps, and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "geomtriangulate.h"
#include "polygons.h"
#include "qvmessage.h"

namespace {

// Both shapes run counter-clockwise. The L is the 2 x 2 square less its upper right quarter, so
// its area is 3.
const std::vector<Point2> kSquare = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
const std::vector<Point2> kLShape = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
// The same L with a corner at (0, 1): now two of its triangles form a square.
const std::vector<Point2> kLShape7 = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 1}};

// A multiset ignores the order in which faces come out but keeps repeats, so {3, 3, 3, 4} means
// three triangles and one quad in whatever order.
std::multiset<int> faceSizes(const std::vector<Face> &faces) {
  std::multiset<int> sizes;
  for (const Face &f : faces) sizes.insert(f.count);
  return sizes;
}

// Corners shared by several faces collapse in the set. Comparing it with the contour's ids shows
// both a dropped vertex and an id that came from nowhere.
std::set<int> idsUsed(const std::vector<Face> &faces) {
  std::set<int> ids;
  for (const Face &f : faces) ids.insert(f.ids, f.ids + f.count);
  return ids;
}

// Twice the signed area of a face in the xy plane.
double signedArea2(const Face &f) {
  // Shoelace sum, positive for counter-clockwise corners: the unit square gives 2. The products
  // are taken in double so that float rounding does not blur small faces.
  double sum = 0;
  for (int i = 0; i < f.count; ++i) {
    const float *a = f.points[i], *b = f.points[(i + 1) % f.count];
    sum += double(a[0]) * b[1] - double(b[0]) * a[1];
  }
  return sum;
}

TEST(Triangulate, SmallContours) {
  // sizes holds the corner count of each expected face. A loop of n corners without holes gives n
  // - 2 triangles, and each merged rectangle replaces two of them: the domino has 6 corners, so 4
  // triangles, which pair up into {4, 4}.
  struct Case {
    const char *name;
    std::vector<Point2> points;
    std::multiset<int> sizes;
  } cases[] = {
      {"triangle", {{0, 0}, {1, 0}, {0, 1}}, {3}},
      {"unit square", kSquare, {4}},
      {"convex quad", {{0, 0}, {2, 0}, {1.5, 1}, {0.2, 0.8}}, {3, 3}},
      {"rectangle 3 x 1", {{0, 0}, {3, 0}, {3, 1}, {0, 1}}, {4}},
      {"L shape", kLShape, {3, 3, 3, 3}},  // no four of its corners form a rectangle
      {"L shape of 7", kLShape7, {3, 3, 3, 4}},
      {"domino", {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}}, {4, 4}},
      {"L of three squares", {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 1}},
       {4, 4, 4}},
  };
  for (const Case &c : cases) {
    // Ids start at 10, not 0, so a face that reported plain indices instead of the contour's ids
    // would fail the comparison below.
    contour *k = closedContour(c.points, 10);
    triangulation *t = geomTriangulate(k);
    ASSERT_NE(t, nullptr) << c.name;
    std::vector<Face> faces = facesOf(t);
    EXPECT_EQ(faceSizes(faces), c.sizes) << c.name;
    EXPECT_EQ(geomTriFaceCount(t), int(faces.size())) << c.name;
    std::set<int> all;
    for (int i = 0; i < int(c.points.size()); ++i) all.insert(10 + i);
    EXPECT_EQ(idsUsed(faces), all) << c.name;
    double area = 0;
    for (const Face &f : faces) {
      // The sign is checked face by face, because a clockwise face could otherwise cancel against
      // an overlap in the summed area.
      EXPECT_GT(signedArea2(f), 0) << c.name;
      area += signedArea2(f) / 2;
    }
    EXPECT_NEAR(area, geomContourArea(k), 1e-6) << c.name;
    EXPECT_FLOAT_EQ(geomTriGetArea(t), geomContourArea(k));
    geomTriFree(t);
    geomContourFree(k);
  }
}

TEST(Triangulate, StepsOneByOne) {
  struct Case {
    const char *name;
    std::vector<Point2> points;
    std::multiset<int> beforeMerging, after;
  } cases[] = {
      {"L shape", kLShape, {3, 3, 3, 3}, {3, 3, 3, 3}},
      {"L shape of 7", kLShape7, {3, 3, 3, 3, 3}, {3, 3, 3, 4}},
  };
  for (const Case &c : cases) {
    contour *k = closedContour(c.points, 0);
    triangulation *t = geomTriangulate(k);  // creates the pools and a record to drive
    ASSERT_NE(t, nullptr);
    // Loads the contour again into the finished record, so that each later step can be called by
    // hand in the order it depends on: clip, list, Delaunay, merge, list.
    ASSERT_EQ(geomTriBuildFromContour(t, k), 1);
    // Before clipping, the whole loop is still one face.
    ASSERT_EQ(geomTriFaceCount(t), 1) << c.name;
    EXPECT_EQ(geomTriClipEars(t), 1);
    EXPECT_EQ(geomTriBuildFaceList(t), 1);
    // Clipping alone leaves n - 2 triangles: 4 for six corners and 5 for seven.
    EXPECT_EQ(faceSizes(facesOf(t)), c.beforeMerging) << c.name;
    EXPECT_EQ(geomTriMakeDelaunay(t), 1);
    EXPECT_EQ(geomTriMergeRectangles(t), 1);
    // Merging changes the edges, so the face list is built a second time before the faces are
    // read.
    EXPECT_EQ(geomTriBuildFaceList(t), 1);
    EXPECT_EQ(faceSizes(facesOf(t)), c.after) << c.name;
    geomTriFree(t);
    geomContourFree(k);
  }
}

TEST(Triangulate, SquareHoleLeavesTheRing) {
  // The hole's corners are numbered from 1000 and the outer ones from 0, which is how the id check
  // below tells the two loops apart.
  contour *k = contourWithHoles({{0, 0}, {3, 0}, {3, 3}, {0, 3}},
                                {{{1, 1}, {2, 1}, {2, 2}, {1, 2}}});
  triangulation *t = geomTriangulate(k);
  ASSERT_NE(t, nullptr);
  std::vector<Face> faces = facesOf(t);
  double area = 0;
  for (const Face &f : faces) {
    EXPECT_GT(signedArea2(f), 0);
    area += signedArea2(f) / 2;
    float cx = 0, cy = 0;
    // The mean of the corners lies inside a convex face, so one strictly within the hole's square
    // means that the face covers part of the hole.
    for (int i = 0; i < f.count; ++i) cx += f.points[i][0] / f.count, cy += f.points[i][1] / f.count;
    EXPECT_FALSE(cx > 1 && cx < 2 && cy > 1 && cy < 2) << "face inside the hole";
  }
  // The 3 x 3 square less the 1 x 1 hole: 9 - 1 = 8.
  EXPECT_NEAR(area, 8, 1e-5);
  EXPECT_EQ(idsUsed(faces), (std::set<int>{0, 1, 2, 3, 1000, 1001, 1002, 1003}));
  geomTriFree(t);
  geomContourFree(k);
}

TEST(Triangulate, ProjectionFollowsTheNormal) {
  // Traced so that the Newell normal is (-1, 0, 0) in the plane x = 1.
  Placement yz;
  // Polygon x goes to z and polygon y stays y. A counter-clockwise loop then turns about z cross
  // y, which is (-1, 0, 0).
  yz.xAxis = 2;
  yz.yAxis = 1;
  yz.offset = 1;
  contour *k = closedContour(kLShape, 0, yz);
  vec3 n;
  float d;
  geomContourPlane(k, &n, &d);
  ASSERT_FLOAT_EQ(n.x, -1);
  EXPECT_EQ(geomProjectionCase(&n), 3);
  triangulation *t = geomTriangulate(k);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->projection, 3);
  vec3 tn;
  geomTriGetPlane(t, &tn, &d);
  EXPECT_FLOAT_EQ(tn.x, -1);
  // The plane is n . p + d = 0. With n = (-1, 0, 0) and x = 1 this gives d = 1.
  EXPECT_FLOAT_EQ(d, 1);
  for (const Face &f : facesOf(t)) EXPECT_FLOAT_EQ(f.points[0][0], 1);
  geomTriFree(t);
  geomContourFree(k);

  // Cases 0 to 2 stand for a dominant positive x, y or z, and a negative one adds 3. Ties go to
  // the later axis: (1, 1, 0) gives y, and (0, 1, -1) gives negative z, hence 5.
  struct Case {
    vec3 n;
    int expected;
  } cases[] = {
      {{1, 0, 0}, 0}, {{0, 1, 0}, 1}, {{0, 0, 1}, 2}, {{-1, 0, 0}, 3}, {{0, -1, 0}, 4},
      {{0, 0, -1}, 5}, {{1, 1, 0}, 1}, {{1, 0, 1}, 2}, {{0, 1, -1}, 5},
  };
  for (const Case &c : cases) EXPECT_EQ(geomProjectionCase(&c.n), c.expected);
}

TEST(Triangulate, PredicatesCompareExactly) {
  // The circle through a, b and c has centre (0.5, 0.5) and also passes through (1, 1). The
  // coordinates are exact in float, so the determinant there is exactly 0, and the strict test
  // answers no.
  vec2 a = {0, 0}, b = {1, 0}, c = {0, 1}, onCircle = {1, 1}, inside = {0.5f, 0.5f},
       outside = {2, 2};
  EXPECT_EQ(geomInCircle2(&a, &b, &c, &onCircle), 0);
  EXPECT_EQ(geomInCircle2(&a, &b, &c, &inside), 1);
  EXPECT_EQ(geomInCircle2(&a, &b, &c, &outside), 0);
  EXPECT_GT(geomOrient2(&a, &b, &c), 0);
  EXPECT_LT(geomOrient2(&a, &c, &b), 0);
  vec2 q = {0.25f, 0.25f}, edge = {0.5f, 0};
  EXPECT_EQ(geomInTriangle2(&a, &b, &c, &q), 1);
  // The point lies on side ab, which makes one orientation 0, and the boundary does not count as
  // inside.
  EXPECT_EQ(geomInTriangle2(&a, &b, &c, &edge), 0);
  EXPECT_EQ(geomInTriangle2(&a, &c, &b, &q), 0);  // clockwise

  vec2 p1 = {0, 0}, p2 = {2, 2}, r1 = {0, 2}, r2 = {2, 0}, r3 = {2, 2}, r4 = {3, 0};
  EXPECT_EQ(geomSegmentsCross2(&p1, &p2, &r1, &r2), 1);
  EXPECT_EQ(geomSegmentsCross2(&p1, &p2, &r3, &r4), 0);  // shared end point
  // t1 lies in the middle of p1p2, so one orientation product is 0 instead of negative.
  vec2 t1 = {1, 1}, t2 = {3, -1};
  EXPECT_EQ(geomSegmentsCross2(&p1, &p2, &t1, &t2), 0);  // touching
}

TEST(Triangulate, QuadEdgeOperations) {
  contour *k = closedContour(kSquare, 0);
  triangulation *t = geomTriangulate(k);
  ASSERT_NE(t, nullptr);
  // Empties the record but keeps it usable, so the edges made below are the only ones in it.
  geomTriClear(t);
  EXPECT_EQ(t->edges, nullptr);

  qeEdge *e = qeMakeEdge(t, QE_LOOP);
  ASSERT_NE(e, nullptr);
  // A new edge is alone in the ring around its origin, so the next edge there is itself.
  EXPECT_EQ(e->onext, e);
  EXPECT_EQ(geomTriFaceEdgeCount(e), 2);  // an isolated edge: e then its Sym
  // A triangle from two edges and a connect.
  vec3 pa = {0, 0, 0}, pb = {1, 0, 0}, pc = {0, 1, 0};
  triVertex *va = geomTriAddVertex(t, &pa, 1), *vb = geomTriAddVertex(t, &pb, 2),
            *vc = geomTriAddVertex(t, &pc, 3);
  e->data.org = va;
  // e[2] is the same edge in the opposite direction, so its origin is the far end of e.
  e[2].data.org = vb;
  qeEdge *f = qeMakeEdge(t, QE_LOOP);
  f->data.org = vb;
  f[2].data.org = vc;
  // Joins the rings at b, where e ends and f starts. Without this the two edges would share a
  // vertex record but no face loop.
  qeSplice(&e[2], f);
  // Adds the closing edge from the end of f (c) to the origin of e (a), which turns the chain into
  // a loop of three edges.
  qeEdge *g = qeConnect(t, f, e, QE_LOOP);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->data.org, vc);
  EXPECT_EQ(geomTriFaceEdgeCount(e), 3);
  EXPECT_EQ(geomTriLeftmostEdge(t, f), e);  // origin (0, 0): lowest u, then v
  vec3 left = {0.2f, 0.2f, 0};
  EXPECT_EQ(geomTriLeftOf(t, &left, e), 1);
  EXPECT_EQ(geomTriRightOf(t, &left, e), 0);
  EXPECT_EQ(geomTriBuildFaceList(t), 1);
  EXPECT_EQ(geomTriFaceCount(t), 1);  // only the interior: loop edges' right sides stay out
  qeDeleteEdge(t, g);
  EXPECT_EQ(geomTriFaceEdgeCount(e), 4);  // the open chain a-b-c and back
  geomTriFree(t);
  geomContourFree(k);
}

TEST(Triangulate, Failures) {
  // Each make builds its own contour, which the loop below frees. The lambdas capture nothing, so
  // they convert to plain function pointers.
  struct Case {
    const char *name;
    contour *(*make)();
  } cases[] = {
      {"open contour",
       [] {
         contour *c = geomContourCreate();
         geomContourReset(c, 1);
         for (const Point2 &p : kSquare) {
           vec3 v = {float(p.x), float(p.y), 0};
           geomContourAddVertex(c, &v);
         }
         return c;
       }},
      {"two vertices", [] { return closedContour({{0, 0}, {1, 0}}, 0); }},
      {"hole no outer vertex sees", [] {
         // The hole sticks out left of the outer loop: nothing lies left of it.
         return contourWithHoles(kSquare, {{{-1, 0.4}, {0.5, 0.4}, {0.5, 0.6}}});
       }},
  };
  for (const Case &c : cases) {
    contour *k = c.make();
    // Clears the message of the case before, which would otherwise satisfy the error checks even
    // if this failure reported nothing.
    messageClearError();
    EXPECT_EQ(geomTriangulate(k), nullptr) << c.name;
    EXPECT_EQ(messageHasError(), 1) << c.name;
    EXPECT_STRNE(messageGetLastError(), "") << c.name;
    geomContourFree(k);
  }
  EXPECT_EQ(geomTriangulate(nullptr), nullptr);
}

TEST(Triangulate, RecordsSwapDuplicateReplaceAndRelease) {
  contour *square = closedContour(kSquare, 0);
  contour *ell = closedContour(kLShape, 0);
  triangulation *a = geomTriangulate(square), *b = geomTriangulate(ell);
  ASSERT_TRUE(a && b);
  // The areas are 1 and 3 before the swap; afterwards a holds the L and b the square.
  geomTriSwap(a, b);
  EXPECT_FLOAT_EQ(geomTriGetArea(a), 3);
  triangulation *copy = geomTriDuplicate(a);
  ASSERT_NE(copy, nullptr);
  // The duplicate has the same edge pointer, so it shares the lists instead of owning a second
  // set.
  EXPECT_EQ(copy->edges, a->edges);
  EXPECT_EQ(geomTriReplace(a, b), 1);  // b's square is freed, b shares a's lists
  EXPECT_FLOAT_EQ(geomTriGetArea(b), 3);
  EXPECT_EQ(geomTriFaceCount(b), 4);
  // a, b and copy refer to one set of lists by now, so it is given back once, through b, and the
  // other two are not used again.
  geomTriFree(b);

  // The first call finds pools to release and the second finds none, which the return values tell
  // apart.
  EXPECT_EQ(geomTriRelease(), 1);
  EXPECT_EQ(geomTriRelease(), 0);
  triangulation *again = geomTriangulate(square);  // pools come back
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(geomTriFaceCount(again), 1);
  geomTriFree(again);
  geomContourFree(square);
  geomContourFree(ell);
}

TEST(Triangulate, WorkStackIsLastInFirstOut) {
  contour *k = closedContour(kSquare, 0);
  triangulation *t = geomTriangulate(k);
  ASSERT_NE(t, nullptr);
  geomWorkStack s;
  geomWorkStackInit(&s);
  EXPECT_EQ(geomWorkStackPop(&s), nullptr);
  // Any two distinct edges will do, since the stack is only checked for the pointers it hands
  // back. A square has at least four, so next exists.
  qeEdge *first = &t->edges->e[0], *second = &t->edges->next->e[0];
  EXPECT_EQ(geomWorkStackPush(&s, first), 1);
  EXPECT_EQ(geomWorkStackPush(&s, second), 1);
  EXPECT_EQ(geomWorkStackPop(&s), second);
  geomWorkStackPush(&s, second);
  // Freed with one entry still on it: the stack must then read as empty, as it did after the init.
  geomWorkStackFree(&s);
  EXPECT_EQ(geomWorkStackPop(&s), nullptr);
  geomTriFree(t);
  geomContourFree(k);
}

}  // namespace
