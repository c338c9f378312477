// Receiver culling: the enclosure a shooter finds in closed rooms of
// occluder patches, the receivers it leaves out, and shots that come out the
// same with culling on and off.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "occltree.h"
#include "shoot_fixtures.h"
#include "shotcull.h"
#include "spatch.h"
#include "surflistedit.h"
#include "workpool.h"

namespace {

// The QV_CULLING of the test, put back afterwards.
class CullingSwitch {
 public:
  explicit CullingSwitch(const char *value) {
    if (const char *old = std::getenv("QV_CULLING")) saved_ = old, had_ = true;
    setenv("QV_CULLING", value, 1);
  }
  ~CullingSwitch() {
    if (had_)
      setenv("QV_CULLING", saved_.c_str(), 1);
    else
      unsetenv("QV_CULLING");
  }

 private:
  std::string saved_;
  bool had_ = false;
};

vec3 at(vec3 o, vec3 u, vec3 v, float s, float t) {
  return {o.x + u.x * s + v.x * t, o.y + u.y * s + v.y * t, o.z + u.z * s + v.z * t};
}

}  // namespace

class ShotCullTest : public ShootTest {
 protected:
  // A listed surface over the parallelogram (o, o + u, o + u + v, o + v),
  // facing u x v, in split x split patches with shared corners.
  solSurface *face(vec3 o, vec3 u, vec3 v, int split, const std::vector<int> &holes = {}) {
    vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    n = {n.x / length, n.y / length, n.z / length};
    solSurface *s = surfCreate(&n, -(n.x * o.x + n.y * o.y + n.z * o.z), grey, nullptr);
    std::vector<elementVertex *> corners;
    for (int j = 0; j <= split; ++j)
      for (int i = 0; i <= split; ++i) {
        vec3 p = at(o, u, v, float(i) / split, float(j) / split);
        corners.push_back(vertexNew(&p, nullptr, nullptr));
      }
    auto c = [&](int i, int j) { return corners[j * (split + 1) + i]; };
    for (int j = 0; j < split; ++j)
      for (int i = 0; i < split; ++i) {
        if (std::find(holes.begin(), holes.end(), j * split + i) != holes.end()) continue;
        patchCreate(s, c(i, j), c(i + 1, j), c(i + 1, j + 1), c(i, j + 1), 1.0f);
      }
    surfListAdd(s);
    return s;
  }

  // A closed 4 x 4 x 3 room at x0 of six faces facing in; the floor is
  // returned, in 3 x 3 patches so that its middle one keeps clear of the
  // walls. A hole leaves out one patch of the wall at x = x0.
  solSurface *room(float x0, bool holeInWall = false) {
    const float W = 4, D = 4, H = 3;
    solSurface *floor = face({x0, 0, 0}, {W, 0, 0}, {0, D, 0}, 3);
    face({x0, 0, H}, {0, D, 0}, {W, 0, 0}, 2);
    face({x0, 0, 0}, {0, 0, H}, {W, 0, 0}, 2);
    face({x0, D, 0}, {W, 0, 0}, {0, 0, H}, 2);
    face({x0, 0, 0}, {0, D, 0}, {0, 0, H}, 2, holeInWall ? std::vector<int>{3} : std::vector<int>{});
    face({x0 + W, 0, 0}, {0, 0, H}, {0, D, 0}, 2);
    return floor;
  }

  // The middle patch of a 3 x 3 floor (patches are listed newest first).
  static solPatch *middle(solSurface *floor) {
    solPatch *p = floor->patches;
    for (int k = 0; k < 4; ++k) p = p->next;
    return p;
  }

  static void giveUnshot(solPatch *p, float value) {
    p->root->unshot = color{value, value, value};
    p->unshot = colorMagnitude(&p->root->unshot);
  }
};

TEST_F(ShotCullTest, EnclosureOfAPatchInAClosedRoom) {
  struct Case {
    const char *name;
    const char *culling;
    bool hole;
    bool culls;
  };
  const Case cases[] = {
      {"closed room", "1", false, true},
      {"culling off", "0", false, false},
      {"a wall patch missing", "1", true, false},
  };
  for (const Case &c : cases) {
    CullingSwitch culling(c.culling);
    surfListReset();
    solSurface *floorA = room(0, c.hole);
    room(6);
    prepare();
    ASSERT_EQ(occlUpdate(), 1);
    giveUnshot(middle(floorA), 5.0f);
    light *l = spatchNew(floorA, middle(floorA));
    ASSERT_NE(l, nullptr);
    shotCullBegin(l);
    EXPECT_EQ(shotCullActive(), c.culls ? 1 : 0) << c.name;
    box3 enclosure{};
    if (c.culls) {
      ASSERT_EQ(shotCullEnclosure(&enclosure), 1);
      // The room itself; the floor's own plane closes the side below.
      EXPECT_FLOAT_EQ(enclosure.min.x, 0) << c.name;
      EXPECT_FLOAT_EQ(enclosure.max.x, 4) << c.name;
      EXPECT_FLOAT_EQ(enclosure.max.y, 4) << c.name;
      EXPECT_FLOAT_EQ(enclosure.max.z, 3) << c.name;
    }
    const box3 otherCeiling{{6, 0, 2.99f}, {10, 4, 3.01f}};
    const box3 otherFloor{{6, 0, -0.01f}, {10, 4, 0.01f}};
    const box3 table{{1, 1, 0.5f}, {2, 2, 0.8f}};
    const box3 justOutside{{4.0005f, 1, 1}, {5, 2, 2}};
    EXPECT_EQ(shotCullBox(&otherCeiling), c.culls ? 1 : 0) << c.name;
    // Rays from a patch on the floor to the other floor run along the
    // plane of both, past the edges of the walls between: never culled.
    EXPECT_EQ(shotCullBox(&otherFloor), 0) << c.name;
    EXPECT_EQ(shotCullBox(&table), 0) << c.name;
    EXPECT_EQ(shotCullBox(&justOutside), 0) << c.name << ": within the margin";
    shotCullEnd();
    EXPECT_EQ(shotCullActive(), 0);
    lightFree(l);
  }
}

TEST_F(ShotCullTest, OverlappingCoplanarOccludersCoverNothing) {
  CullingSwitch culling("1");
  solSurface *floorA = room(0);
  // A second ceiling over half of the first: summed areas could hide a gap.
  face({0, 0, 3}, {0, 2, 0}, {4, 0, 0}, 1);
  prepare();
  ASSERT_EQ(occlUpdate(), 1);
  giveUnshot(middle(floorA), 5.0f);
  light *l = spatchNew(floorA, middle(floorA));
  shotCullBegin(l);
  EXPECT_EQ(shotCullActive(), 0);
  shotCullEnd();
  lightFree(l);
}

// Two shots from each room, the second after the first room's light has
// reached the other one or not: the mesh must be the same either way, and
// the unlit room's surfaces are settled after culled shots.
TEST_F(ShotCullTest, ShotsAreTheSameWithAndWithoutCulling) {
  auto solve = [&](const char *value, int *settled) {
    CullingSwitch culling(value);
    surfListReset();
    receiverSetMaxElementSize(1.0f);  // the first shots split by size
    solSurface *floorA = room(0);
    solSurface *floorB = room(6);
    prepare();
    giveUnshot(middle(floorA), 40.0f);
    giveUnshot(middle(floorB), 10.0f);
    for (int shot = 0; shot < 3; ++shot)
      for (solSurface *floor : {floorA, floorB}) {
        light *l = spatchNew(floor, middle(floor));
        EXPECT_EQ(radShoot(l), 1);
        lightFree(l);
      }
    *settled = 0;
    for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) *settled += shotCullSettled(s);
    return shootfix::meshState();
  };
  int settledOff = 0, settledOn = 0;
  const std::vector<float> off = solve("0", &settledOff);
  const std::vector<float> on = solve("1", &settledOn);
  EXPECT_TRUE(shootfix::sameState(on, off, 0.0f));
  EXPECT_EQ(settledOff, 0);
  EXPECT_GT(settledOn, 0);
  receiverSetMaxElementSize(2.0f);
}

// Culled shots pass over subtrees of the hierarchy whose surfaces are all
// settled. Rooms in a row shot one after another, on one and on four
// threads, with the marks voided halfway by a new element size: after each
// shot the subtrees said to be settled must be exactly those whose every
// surface is, counted here leaf by leaf, and the mesh must come out as the
// unculled shots on one thread leave it.
TEST_F(ShotCullTest, SettledSubtreesFollowTheMarks) {
  const int order[] = {0, 1, 2, 3, 0, 2, 3, 1, 1};
  auto solve = [&](const char *value, int threads) {
    CullingSwitch culling(value);
    workPoolSetThreadCount(threads);
    surfListReset();
    receiverSetMaxElementSize(1.0f);
    std::vector<solSurface *> floors;
    for (int r = 0; r < 4; ++r) floors.push_back(room(6.0f * r));
    prepare();
    for (std::size_t k = 0; k < std::size(order); ++k) {
      if (k == 5) receiverSetMaxElementSize(0.75f);
      solSurface *floor = floors[order[k]];
      giveUnshot(middle(floor), 10.0f + k);
      light *l = spatchNew(floor, middle(floor));
      EXPECT_EQ(radShoot(l), 1);
      lightFree(l);
      const surfTreeNode *base = surfTreeGet();
      int settledNodes = 0;
      for (const surfTreeNode *node = base; node < base->skip; ++node) {
        bool all = true;
        for (const surfTreeNode *n = node; n < node->skip; ++n)
          if (n->surface && !shotCullSettled(n->surface)) all = false;
        const bool culled = value[0] == '1';
        EXPECT_EQ(shotCullSubtreeSettled(node), culled && all ? 1 : 0)
            << "shot " << k << ", node " << node - base << ", " << threads << " threads";
        settledNodes += all;
      }
      // The rooms shot by then have been settled again under the new size.
      if (value[0] == '1' && k + 1 == std::size(order)) {
        EXPECT_GT(settledNodes, 0);
      }
    }
    workPoolSetThreadCount(0);
    return shootfix::meshState();
  };
  const std::vector<float> reference = solve("0", 1);
  for (int threads : {1, 4})
    EXPECT_TRUE(shootfix::sameState(solve("1", threads), reference, 0.0f)) << threads;
  receiverSetMaxElementSize(2.0f);
}

// Rooms whose walls and ceilings are cut fine enough that the culling planes
// are made by several threads: each room encloses its shooter (but the one
// with a hole in a wall) as it does on one thread.
TEST_F(ShotCullTest, PlanesMadeOnSeveralThreadsEncloseAsOnOne) {
  CullingSwitch culling("1");
  const float W = 4, D = 4, H = 3;
  const int split = 14;
  std::vector<solSurface *> floors;
  for (int k = 0; k < 3; ++k) {
    const float x0 = 6.0f * k;
    floors.push_back(face({x0, 0, 0}, {W, 0, 0}, {0, D, 0}, 3));
    face({x0, 0, H}, {0, D, 0}, {W, 0, 0}, split);
    face({x0, 0, 0}, {0, 0, H}, {W, 0, 0}, split);
    face({x0, D, 0}, {W, 0, 0}, {0, 0, H}, split);
    face({x0, 0, 0}, {0, D, 0}, {0, 0, H}, split, k == 1 ? std::vector<int>{100} : std::vector<int>{});
    face({x0 + W, 0, 0}, {0, 0, H}, {0, D, 0}, split);
  }
  prepare();
  for (solSurface *floor : floors) giveUnshot(middle(floor), 5.0f);
  struct Seen {
    int active;
    box3 enclosure;
  };
  auto look = [&](int threads) {
    workPoolSetThreadCount(threads);
    occlMarkDirty(1, 0);
    EXPECT_EQ(occlUpdate(), 1);
    std::vector<Seen> seen;
    for (solSurface *floor : floors) {
      light *l = spatchNew(floor, middle(floor));
      shotCullBegin(l);
      Seen s{shotCullActive(), {}};
      shotCullEnclosure(&s.enclosure);
      seen.push_back(s);
      shotCullEnd();
      lightFree(l);
    }
    return seen;
  };
  const std::vector<Seen> one = look(1), four = look(4);
  workPoolSetThreadCount(0);
  for (int k = 0; k < 3; ++k) {
    const float x0 = 6.0f * k;
    for (const Seen &s : {one[k], four[k]}) {
      EXPECT_EQ(s.active, k != 1 ? 1 : 0) << "room " << k;
      if (!s.active) continue;
      EXPECT_FLOAT_EQ(s.enclosure.min.x, x0) << "room " << k;
      EXPECT_FLOAT_EQ(s.enclosure.max.x, x0 + W) << "room " << k;
      EXPECT_FLOAT_EQ(s.enclosure.max.y, D) << "room " << k;
      EXPECT_FLOAT_EQ(s.enclosure.max.z, H) << "room " << k;
    }
  }
}
