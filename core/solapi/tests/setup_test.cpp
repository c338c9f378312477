// Solution set-up from a model: flattening through instances, lights from
// lamp sockets, warped quadrilaterals, plane groups and progress.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "blockcontents.h"
#include "instance.h"
#include "lidframe.h"
#include "pool.h"
#include "solapi_fixtures.h"
#include "workpool.h"

using namespace solfix;

// Allocations through new of at least this many bytes fail while it is set
// (0: none fail); the mesh builder's lookups grow in such steps. Every form
// of new and delete is replaced, and exported (see the test's CMake
// target), so that the libraries take them too and each pair matches.
static std::atomic<std::size_t> failFromBytes{0};

static void *take(std::size_t bytes) noexcept {
  const std::size_t from = failFromBytes;
  return from && bytes >= from ? nullptr : std::malloc(bytes ? bytes : 1);
}

// Not inlined: at -O3 the compiler would see free() meet the library's own
// new and warn of a mismatch that the replacement rules out.
#define QV_EXPORTED __attribute__((visibility("default"), noinline))
QV_EXPORTED void *operator new(std::size_t bytes) {
  if (void *p = take(bytes)) return p;
  throw std::bad_alloc();
}
QV_EXPORTED void *operator new[](std::size_t bytes) { return operator new(bytes); }
QV_EXPORTED void *operator new(std::size_t bytes, const std::nothrow_t &) noexcept {
  return take(bytes);
}
QV_EXPORTED void *operator new[](std::size_t bytes, const std::nothrow_t &) noexcept {
  return take(bytes);
}
QV_EXPORTED void operator delete(void *p) noexcept { std::free(p); }
QV_EXPORTED void operator delete[](void *p) noexcept { std::free(p); }
QV_EXPORTED void operator delete(void *p, std::size_t) noexcept { std::free(p); }
QV_EXPORTED void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
QV_EXPORTED void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
QV_EXPORTED void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
#undef QV_EXPORTED

namespace {

// The plane normal of every listed surface, sorted for comparison.
std::multiset<std::vector<int>> normalsOf(const std::vector<solSurface *> &list) {
  std::multiset<std::vector<int>> out;
  for (solSurface *s : list)
    out.insert({int(std::lround(s->normal.x)), int(std::lround(s->normal.y)),
                int(std::lround(s->normal.z))});
  return out;
}

float patchArea(const solSurface *s) {
  float sum = 0;
  for (solPatch *p = s->patches; p; p = p->next) sum += p->area;
  return sum;
}

vec3 surfaceCentre(const solSurface *s) {
  vec3 sum{0, 0, 0};
  int n = 0;
  for (solPatch *p = s->patches; p; p = p->next)
    for (elementVertex *v : p->root->corners)
      if (v) {
        sum = add(sum, v->position);
        ++n;
      }
  return scale(sum, 1.0f / n);
}

std::string fileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<float> progressReports;
void recordProgress(float fraction) { progressReports.push_back(fraction); }

}  // namespace

TEST_F(SolutionTest, BoxRoomGivesSixInwardSurfaces) {
  addCube({0, 0, 0}, 4.0f);
  ASSERT_EQ(build(), 1);
  std::vector<solSurface *> list = surfaces();
  ASSERT_EQ(list.size(), 6u);
  std::multiset<std::vector<int>> expected;
  for (const Face &f : cubeFaces({0, 0, 0}, 4.0f))
    expected.insert({int(f.normal.x), int(f.normal.y), int(f.normal.z)});
  EXPECT_EQ(normalsOf(list), expected);
  for (solSurface *s : list) {
    EXPECT_NEAR(patchArea(s), 16.0f, 1e-3f);
    // Inward: the room's centre lies in front of every surface.
    EXPECT_GT(dot(s->normal, {2, 2, 2}) + s->offset, 1.9f);
    EXPECT_EQ(s->layer, walls_);
    EXPECT_EQ(s->attr, grey_);
  }
  EXPECT_EQ(solIsValid(), 1);
  EXPECT_EQ(solGetAttrTable(), &model_.attrs);
  EXPECT_EQ(solGetLayerTable(), &model_.layers);
}

TEST_F(SolutionTest, MirroringInstanceKeepsTheRoomFacingInwards) {
  block *room = modelAddBlock(&model_, "room");
  addCube({0, 0, 0}, 4.0f, room);
  mat4 mirror;
  geomMat4Identity(&mirror);
  mirror.m[0] = -1.0f;    // x -> -x
  mirror.m[12] = 10.0f;   // then moved along x
  ASSERT_NE(modelAddInstance(&model_, nullptr, room, &mirror, nullptr, nullptr, walls_), nullptr);
  ASSERT_EQ(build(), 1);
  std::vector<solSurface *> list = surfaces();
  ASSERT_EQ(list.size(), 6u);
  vec3 centre{8, 2, 2};  // the room now spans x 6..10
  for (solSurface *s : list) {
    EXPECT_NEAR(dot(s->normal, centre) + s->offset, 2.0f, 1e-3f);
    vec3 c = surfaceCentre(s);
    EXPECT_NEAR(distance(c, centre), 2.0f, 1e-3f);
    // Patch corners still turn counterclockwise about the normal.
    for (solPatch *p = s->patches; p; p = p->next) {
      elementVertex **k = p->root->corners;
      vec3 e1{k[1]->position.x - k[0]->position.x, k[1]->position.y - k[0]->position.y,
              k[1]->position.z - k[0]->position.z};
      vec3 e2{k[2]->position.x - k[1]->position.x, k[2]->position.y - k[1]->position.y,
              k[2]->position.z - k[1]->position.z};
      EXPECT_GT(dot(cross(e1, e2), s->normal), 0.0f);
    }
  }
}

// Lamps in blocks become lights at their world positions, through nested
// instances; the light carries the block's and the lamp's names.
TEST_F(SolutionTest, LampSocketsBecomeLightsAtWorldPositions) {
  block *fixture = modelAddBlock(&model_, "fixture");
  vec3 origin{0, 0, 0}, down{0, 0, -1};
  fixture->socket = lampSocketPoint(&model_, &origin, &down);
  lamp *lp = modelAddLamp(&model_, "downlight", LAMP_POINT);
  ASSERT_NE(blockSetLamp(&model_, fixture, lp, fixture), nullptr);
  block *room = modelAddBlock(&model_, "room");
  addCube({0, 0, 0}, 4.0f, room);
  mat4 place;
  geomMat4Identity(&place);
  place.m[12] = 2, place.m[13] = 2, place.m[14] = 3.5f;
  ASSERT_NE(modelAddInstance(&model_, room, fixture, &place, nullptr, nullptr, walls_), nullptr);
  mat4 moveRoom;
  geomMat4Identity(&moveRoom);
  moveRoom.m[12] = 10;
  ASSERT_NE(modelAddInstance(&model_, nullptr, room, &moveRoom, nullptr, nullptr, walls_), nullptr);
  ASSERT_NE(modelAddInstance(&model_, nullptr, fixture, &place, nullptr, nullptr, walls_), nullptr);
  ASSERT_EQ(build(), 1);

  std::vector<vec3> positions;
  for (light *l : allLights()) {
    if (std::strcmp(solLightTypeName(l), "PointLight") != 0) continue;
    vec3 p;
    ASSERT_EQ(solGetPointLightParams(l, nullptr, &p, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    positions.push_back(p);
    EXPECT_STREQ(solLightGetName(l), "fixture");
    EXPECT_STREQ(l->name2, "downlight");
    EXPECT_EQ(solLightGetLayer(l), walls_);
  }
  ASSERT_EQ(positions.size(), 2u);
  std::set<std::vector<float>> found;
  for (vec3 p : positions) found.insert({p.x, p.y, p.z});
  EXPECT_EQ(found, (std::set<std::vector<float>>{{2, 2, 3.5f}, {12, 2, 3.5f}}));
}

// Each socket kind gives its light kind; a mirroring instance reverses an
// area light's outline so that it keeps facing down.
TEST_F(SolutionTest, SocketKindsGiveTheirLightKinds) {
  struct Case {
    const char *name;
    int kind;
    const char *lightKind;
    bool mirrored;
  };
  const Case cases[] = {
      {"point", LAMP_POINT, "PointLight", false},
      {"line", LAMP_LINEAR, "LinearLight", false},
      {"panel", LAMP_AREA, "AreaLight", false},
      {"panel mirrored", LAMP_AREA, "AreaLight", true},
      {"directional", LAMP_DIRECTIONAL, "DirLight", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    solFree();
    modelFree(&model_);
    SetUp();
    addCube({0, 0, 0}, 4.0f);
    block *b = modelAddBlock(&model_, "fixture");
    vec3 p0{-0.5f, -0.5f, 0}, p1{-0.5f, 0.5f, 0}, p2{0.5f, 0.5f, 0}, p3{0.5f, -0.5f, 0};
    vec3 down{0, 0, -1};
    if (c.kind == LAMP_POINT) b->socket = lampSocketPoint(&model_, &p0, &down);
    if (c.kind == LAMP_LINEAR) b->socket = lampSocketLine(&model_, &p0, &p2, nullptr);
    if (c.kind == LAMP_AREA) b->socket = lampSocketPolygon(&model_, &p0, &p1, &p2, &p3);
    if (c.kind == LAMP_DIRECTIONAL) b->socket = lampSocketOther(&model_, &p0, &down);
    ASSERT_NE(b->socket, nullptr);
    blockSetLamp(&model_, b, modelAddLamp(&model_, "lamp", c.kind), b);
    mat4 place;
    geomMat4Identity(&place);
    if (c.mirrored) place.m[0] = -1;
    place.m[12] = 2, place.m[13] = 2, place.m[14] = 3.5f;
    modelAddInstance(&model_, nullptr, b, &place, nullptr, nullptr, walls_);
    ASSERT_EQ(build(), 1);
    std::vector<light *> made;
    for (light *l : allLights())
      if (std::strcmp(solLightTypeName(l), c.lightKind) == 0) made.push_back(l);
    ASSERT_EQ(made.size(), 1u);
    if (c.kind == LAMP_AREA) {
      vec3 q[4];
      ASSERT_EQ(solGetAreaLightParams(made[0], nullptr, &q[0], &q[1], &q[2], &q[3], nullptr,
                                      nullptr, nullptr, nullptr, nullptr),
                1);
      vec3 e1{q[1].x - q[0].x, q[1].y - q[0].y, q[1].z - q[0].z};
      vec3 e2{q[2].x - q[1].x, q[2].y - q[1].y, q[2].z - q[1].z};
      EXPECT_LT(cross(e1, e2).z, 0.0f) << "the panel faces down";
      EXPECT_NEAR(q[0].z, 3.5f, 1e-5f);
    }
    if (c.kind == LAMP_DIRECTIONAL) {
      vec3 d;
      solGetDirLightParams(made[0], nullptr, &d, nullptr, nullptr, nullptr);
      EXPECT_NEAR(d.z, -1.0f, 1e-5f);
    }
  }
}

// Built-in lamps carry flag 0x2 in the lamp table: the lights made from
// them must not read it as the sun flag, which would keep all but one of
// them off the lists.
TEST_F(SolutionTest, BuiltInLampsMakeOrdinaryLights) {
  addCube({0, 0, 0}, 4.0f);
  block *b = modelAddBlock(&model_, "fixture");
  vec3 origin{0, 0, 0}, down{0, 0, -1};
  b->socket = lampSocketPoint(&model_, &origin, &down);
  lamp *builtIn = modelFindLamp(&model_, ".PointDefault");
  ASSERT_NE(builtIn, nullptr);
  blockSetLamp(&model_, b, builtIn, b);
  for (float x : {1.0f, 3.0f}) {
    mat4 place;
    geomMat4Identity(&place);
    place.m[12] = x, place.m[13] = 2, place.m[14] = 3;
    modelAddInstance(&model_, nullptr, b, &place, nullptr, nullptr, walls_);
  }
  ASSERT_EQ(build(), 1);
  int points = 0;
  for (light *l : allLights())
    if (std::strcmp(solLightTypeName(l), "PointLight") == 0) {
      ++points;
      EXPECT_EQ(l->flags & (LIGHT_SUN | LIGHT_DELETED), 0);
    }
  EXPECT_EQ(points, 2);
}

TEST_F(SolutionTest, InstanceFlagsBecomeLightUserFlags) {
  addCube({0, 0, 0}, 4.0f);
  block *b = modelAddBlock(&model_, "fixture");
  vec3 origin{0, 0, 0}, down{0, 0, -1};
  b->socket = lampSocketPoint(&model_, &origin, &down);
  blockSetLamp(&model_, b, modelAddLamp(&model_, "lamp", LAMP_POINT), b);
  mat4 place;
  geomMat4Identity(&place);
  place.m[14] = 3;
  entity *e = modelAddInstance(&model_, nullptr, b, &place, nullptr, nullptr, walls_);
  e->geometry.instance->flags = INSTANCE_LIGHT_FLAG1 | INSTANCE_LIGHT_FLAG2;  // 0x400 clear
  ASSERT_EQ(build(), 1);
  light *made = nullptr;
  for (light *l : allLights())
    if (std::strcmp(solLightTypeName(l), "PointLight") == 0) made = l;
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(solLightGetFlag100(made), 1);
  EXPECT_EQ(solLightGetFlag200(made), 0);  // instance 0x40 set: casts no shadows
  EXPECT_EQ(solLightGetFlag400(made), 1);  // instance 0x400 clear: direct light kept
}

TEST_F(SolutionTest, PolygonsOnLayersThatAreOffGiveNothing) {
  layer *hidden = modelAddLayer(&model_, "hidden");
  layerSetFlags(hidden, 0, LAYER_ON | LAYER_VISIBLE);
  for (const Face &f : cubeFaces({0, 0, 0}, 4.0f))
    addPolygon(square(f.centre, f.normal, 2.0f), nullptr, nullptr, hidden);
  ASSERT_EQ(build(), 1);
  EXPECT_TRUE(surfaces().empty());
  EXPECT_EQ(layerTableFind(&model_.layers, "hidden"), nullptr);
  EXPECT_NE(layerTableFind(&model_.layers, "walls"), nullptr);
}

TEST_F(SolutionTest, ModelWithoutPolygonsIsRefused) {
  EXPECT_EQ(build(), 0);
  EXPECT_EQ(solIsValid(), 0);
}

// Cases of the grouping: what becomes how many surfaces.
TEST_F(SolutionTest, GroupingCases) {
  struct Case {
    const char *name;
    void (*make)(SolutionTest *t);
    size_t surfaces;
    size_t patches;
  };
  const Case cases[] = {
      {"two coplanar squares side by side",
       [](SolutionTest *t) {
         t->addPolygon(square({0, 0, 0}, {0, 0, 1}, 0.5f));
         t->addPolygon(square({1, 0, 0}, {0, 0, 1}, 0.5f));
       },
       1, 2},
      {"a two-sided square",
       [](SolutionTest *t) {
         entity *e = t->addPolygon(square({0, 0, 0}, {0, 0, 1}, 0.5f));
         polygonSetTwoSided(e->geometry.polygon, 1);
       },
       2, 2},
      {"a polygon below the squared tolerance",
       [](SolutionTest *t) {
         t->addPolygon(square({0, 0, 0}, {0, 0, 1}, 0.5f));
         t->addPolygon(square({5, 0, 0}, {0, 0, 1}, geomGetDistanceTol() * 0.1f));
       },
       1, 1},
      {"a quadrilateral bent out of its plane",
       [](SolutionTest *t) {
         t->addPolygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0.3f}, {0, 1, 0}});
       },
       2, 2},
      {"squares in parallel planes",
       [](SolutionTest *t) {
         t->addPolygon(square({0, 0, 0}, {0, 0, 1}, 0.5f));
         t->addPolygon(square({1, 0, 0.5f}, {0, 0, 1}, 0.5f));
       },
       2, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    solFree();
    modelFree(&model_);
    SetUp();
    c.make(this);
    ASSERT_EQ(build(), 1);
    std::vector<solSurface *> list = surfaces();
    size_t patches = 0;
    for (solSurface *s : list)
      for (solPatch *p = s->patches; p; p = p->next) ++patches;
    EXPECT_EQ(list.size(), c.surfaces);
    EXPECT_EQ(patches, c.patches);
  }
}

TEST_F(SolutionTest, WarpedQuadrilateralSplitsAlongItsFirstDiagonal) {
  vec3 v[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.3f}, {0, 1, 0}};
  addPolygon({v[0], v[1], v[2], v[3]});
  ASSERT_EQ(build(), 1);
  std::set<std::set<std::vector<float>>> triangles;
  for (solSurface *s : surfaces())
    for (solPatch *p = s->patches; p; p = p->next) {
      EXPECT_EQ(p->root->corners[3], nullptr);
      std::set<std::vector<float>> corners;
      for (int k = 0; k < 3; ++k) {
        vec3 q = p->root->corners[k]->position;
        corners.insert({q.x, q.y, q.z});
      }
      triangles.insert(corners);
    }
  auto key = [&](int a, int b, int c) {
    return std::set<std::vector<float>>{{v[a].x, v[a].y, v[a].z}, {v[b].x, v[b].y, v[b].z},
                                        {v[c].x, v[c].y, v[c].z}};
  };
  EXPECT_EQ(triangles, (std::set<std::set<std::vector<float>>>{key(0, 1, 2), key(0, 2, 3)}));
}

// Texture orientations whose kind sets both wrap bits of an axis keep
// every polygon on a surface of its own; the same orientation without
// them lets coplanar neighbours share one.
TEST_F(SolutionTest, WrapBitsKeepTextureMappedPolygonsApart) {
  struct Case {
    uint16_t kind;
    size_t surfaces;
  };
  for (Case c : {Case{0x0000, 1}, Case{0x0018, 2}, Case{0x0060, 2}}) {
    SCOPED_TRACE(c.kind);
    solFree();
    modelFree(&model_);
    SetUp();
    vec3 o{0, 0, 0}, x{1, 0, 0}, y{0, 1, 0};
    for (float cx : {0.0f, 1.0f}) {
      entity *e = addPolygon(square({cx, 0, 0}, {0, 0, 1}, 0.5f));
      ASSERT_EQ(entitySetTextureOrientation(e, &model_.orientations, &o, &x, &y, c.kind), 1);
    }
    ASSERT_EQ(build(), 1);
    EXPECT_EQ(surfaces().size(), c.surfaces);
  }
}

TEST(SetupSettings, QuadThresholdIsClamped) {
  struct Case {
    float given;
    float stored;
  };
  for (Case c : {Case{0.6f, 0.6f}, Case{2.0f, 1.0f}, Case{-1.0f, 0.0f}, Case{NAN, 0.0f},
                 Case{1.0f, 1.0f}}) {
    meshSetQuadThreshold(c.given);
    EXPECT_EQ(meshGetQuadThreshold(), c.stored) << c.given;
  }
  meshSetQuadThreshold(0.6f);
}

TEST_F(SolutionTest, ProgressRunsUpToNinetyFivePercentThenEnds) {
  addCube({0, 0, 0}, 4.0f, nullptr, 4);
  progressReports.clear();
  ASSERT_EQ(build(recordProgress, 10), 1);
  ASSERT_GE(progressReports.size(), 3u);
  EXPECT_EQ(progressReports.front(), 0.0f);
  EXPECT_EQ(progressReports.back(), 1.0f);
  for (size_t i = 1; i + 1 < progressReports.size(); ++i) {
    EXPECT_LE(progressReports[i], 0.95f);
    EXPECT_GE(progressReports[i], progressReports[i - 1]);
  }
  EXPECT_LE(progressReports.size(), 10u + 2u);
}

// The plane groups are meshed on several threads and emitted in their own
// order: the solution written afterwards is the same bytes on any count.
TEST_F(SolutionTest, ThreadCountLeavesTheMeshedSolutionAsItIs) {
  // Rooms of several sizes and subdivisions, the first two side by side so
  // that planes they share make larger groups: groups from one polygon to a
  // few hundred, some above the size the improvement passes stop at, and
  // on four threads some large enough to be built ahead of the others.
  addCube({0, 0, 0}, 4.0f, nullptr, 30);
  addCube({4, 0, 0}, 4.0f, nullptr, 3);
  addCube({0, 7, 1}, 2.0f, nullptr, 1);
  addCube({9, 3, -2}, 3.0f, nullptr, 7);
  addCube({-8, 0, 0}, 5.0f, nullptr, 10);
  addCube({-8, 9, 0}, 5.0f, nullptr, 9);
  addPolygon({{-3, -3, 0}, {-1, -3, 0}, {-1, -1, 0.5f}, {-3, -1, 0}});  // warped
  struct ThreadCountReset {
    ~ThreadCountReset() { workPoolSetThreadCount(0); }
  } reset;
  std::string reference;
  for (int threads : {1, 4, 3}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    workPoolSetThreadCount(threads);
    solFree();
    ASSERT_EQ(solInit(1), 1);
    ASSERT_EQ(build(), 1);
    const std::string path = ::testing::TempDir() + "meshed" + std::to_string(getpid()) + "_" +
                             std::to_string(threads) + ".zr";
    ASSERT_EQ(solWriteFile(path.c_str(), nullptr, 0, 0), 1);
    const std::string bytes = fileBytes(path);
    std::remove(path.c_str());
    if (reference.empty()) {
      ASSERT_GT(surfaces().size(), 20u);
      ASSERT_GT(bytes.size(), 10000u);
      reference = bytes;
    } else {
      EXPECT_TRUE(bytes == reference) << "the solution files differ";
    }
  }
}

// Memory running out for the mesh builder's lookups stops the set-up, told
// with the reason, on one thread as on several (a scan of the builder's
// lists instead would take hours on a large model).
TEST_F(SolutionTest, MemoryRunningOutWhileMeshingStopsTheSetUp) {
  struct ThreadCountReset {
    ~ThreadCountReset() { workPoolSetThreadCount(0); }
  } reset;
  addCube({0, 0, 0}, 4.0f, nullptr, 40);  // 1600 quads a face: lookups of thousands of entries
  for (int threads : {1, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    workPoolSetThreadCount(threads);
    solFree();
    ASSERT_EQ(solInit(1), 1);
    messageClearError();
    failFromBytes = 32768;
    const int built = build();
    failFromBytes = 0;
    EXPECT_EQ(built, 0);
    EXPECT_EQ(std::string(messageGetLastError()),
              std::string(messageFormat("qvmsg", 27201)) + ": " + std::strerror(ENOMEM));
  }
}

namespace {

// Pool blocks fail on the threads this names; the test's own thread is the
// one that calls the set-up.
enum class BlocksFailOn { nowhere, workers, caller };
std::atomic<BlocksFailOn> blocksFailOn{BlocksFailOn::nowhere};
std::thread::id callerThread;

void *blockOrNone(std::size_t bytes) {
  const bool onCaller = std::this_thread::get_id() == callerThread;
  switch (blocksFailOn.load()) {
    case BlocksFailOn::workers:
      if (!onCaller) return nullptr;
      break;
    case BlocksFailOn::caller:
      if (onCaller) return nullptr;
      break;
    case BlocksFailOn::nowhere:
      break;
  }
  return std::malloc(bytes);
}

}  // namespace

// A pool that cannot take a block leaves the builder's record out without a
// word; on whichever thread that happens, the set-up stops, told, rather
// than hand on a model with polygons missing.
TEST_F(SolutionTest, APoolGivingOutOnAnyMeshingThreadStopsTheSetUp) {
  struct ThreadCountReset {
    ~ThreadCountReset() {
      poolSetBlockSource(nullptr);
      workPoolSetThreadCount(0);
    }
  } reset;
  addCube({0, 0, 0}, 4.0f, nullptr, 12);
  addCube({-8, 0, 0}, 5.0f, nullptr, 5);
  // A floor of many squares in one plane: a group too large for the thread
  // that emits to build, so that the pool's threads take it.
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j)
      addPolygon(solfix::square({20.0f + float(i), float(j), -3.0f}, {0, 0, 1}, 0.5f));
  callerThread = std::this_thread::get_id();
  struct Case {
    const char *name;
    int threads;
    BlocksFailOn failOn;
  } cases[] = {
      {"one thread", 1, BlocksFailOn::caller},
      {"the building workers", 4, BlocksFailOn::workers},
      {"the thread that emits", 4, BlocksFailOn::caller},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    workPoolSetThreadCount(c.threads);
    solFree();
    ASSERT_EQ(solInit(1), 1);
    messageClearError();
    poolSetBlockSource(blockOrNone);
    blocksFailOn = c.failOn;
    const int built = build();
    blocksFailOn = BlocksFailOn::nowhere;
    poolSetBlockSource(nullptr);
    EXPECT_EQ(built, 0);
    EXPECT_EQ(std::string(messageGetLastError()),
              std::string(messageFormat("qvmsg", 27201)) + ": " + std::strerror(ENOMEM));
  }
}
