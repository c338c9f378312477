// Shared by the tests of the PointLight, DirLight and GLLight kinds: the
// light registry with the real kinds and empty light lists over a surface
// list whose squares the tests light; what a light's irradiance operations
// give at a point of a receiver; and records written and read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "light_fixtures.h"
#include "lightlists.h"
#include "mesh_fixtures.h"
#include "occltree.h"
#include "procparams.h"
#include "qvmessage.h"
#include "shadowray.h"
#include "shootstate.h"
#include "surflistedit.h"

class KindTest : public meshfix::SurfListTest {
 protected:
  void SetUp() override {
    SurfListTest::SetUp();
    testkind::uninstall();
    lightsInit();
    lightListsInit();
    solSetVisibilityMode(0);
    messageClearError();
  }
  void TearDown() override {
    shootSetReceiver(nullptr);
    lightFileSetVersion(LIGHT_FILE_VERSION);
    lightListsFree();
    lightsFree();
    SurfListTest::TearDown();
  }

  // The hierarchy, intersection records and occluder trees of the listed surfaces.
  static void prepare() {
    ASSERT_EQ(surfListPrepare(), 1);
    ASSERT_EQ(occlUpdate(), 1);
    ASSERT_EQ(occlUpdateAll(), 1);
  }

  // What slot 13 gives at a point of the receiver (slot 14, given a vertex
  // there, must agree); *lit gets its result.
  static color irradiance(const light *l, solSurface *receiver, vec3 point, int noShadows = 0,
                          int *lit = nullptr) {
    shootSetReceiver(receiver);
    shooterPair pair;
    shooterPairSet(&pair, const_cast<light *>(l), receiver);
    color atPoint{-1, -1, -1}, atVertex{-1, -1, -1};
    const int litPoint = l->kind->irradianceAt(l->record, &pair, &point, noShadows, &atPoint);
    elementVertex vertex{};
    vertex.position = point;
    const int litVertex =
        l->kind->irradianceAtVertex(l->record, &pair, &vertex, noShadows, &atVertex);
    EXPECT_EQ(litPoint, litVertex);
    EXPECT_TRUE(meshfix::sameColor(atPoint, atVertex, 0.0f));
    if (lit) *lit = litPoint;
    return atPoint;
  }
};

inline std::string vec3Bytes(vec3 v) { return f32(v.x) + f32(v.y) + f32(v.z); }
inline std::string colorBytes(color c) { return f32(c.r) + f32(c.g) + f32(c.b); }

// What a writer puts on a stream; a failing writer fails the test.
template <class Write>
std::string writtenBy(Write write) {
  FILE *f = std::tmpfile();
  EXPECT_EQ(write(f), 1);
  std::string bytes = contentsOf(f);
  std::fclose(f);
  return bytes;
}

// A light in its binary form (names, layer index, letters, record).
inline std::string writtenLight(light *l) {
  return writtenBy([&](FILE *f) { return lightWrite(f, l, 0, nullptr); });
}

// Reads with a kind reader as of a file version; *used gets the bytes it took.
template <class Record, class Read>
Record *readAs(const std::string &bytes, int version, Read read, uint16_t *flags,
               long *used = nullptr) {
  lightFileSetVersion(version);
  FILE *f = streamOf(bytes);
  Record *record = read(f, flags);
  if (used) *used = std::ftell(f);
  std::fclose(f);
  lightFileSetVersion(LIGHT_FILE_VERSION);
  return record;
}

// A whole light read back from its binary form of the newest version.
inline light *lightFromBytes(const std::string &bytes) {
  FILE *f = streamOf(bytes);
  light *l = lightRead(f, 0, nullptr);
  std::fclose(f);
  return l;
}
