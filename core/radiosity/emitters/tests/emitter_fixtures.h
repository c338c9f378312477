// Shared by the tests of emitter patches and of the area and linear lights:
// a solution of listed surfaces with its occluder trees, the light registry
// with the real kinds, owned distributions, the analytic form factors the
// results are held against, and old records built byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "emitter.h"
#include "engine_settings.h"
#include "lid.h"
#include "light.h"
#include "lightlists.h"
#include "mesh_fixtures.h"
#include "occltree.h"
#include "procparams.h"
#include "qvmessage.h"
#include "receiver.h"
#include "shadowray.h"
#include "shootstate.h"
#include "surflist.h"
#include "surflistedit.h"

namespace emitfix {

constexpr double kPi = 3.14159265358979323846;

// A distribution that frees itself.
struct OwnedLid {
  lid l;
  OwnedLid() { lidInit(&l); }
  ~OwnedLid() { lidFree(&l); }
  OwnedLid(const OwnedLid &) = delete;
  OwnedLid &operator=(const OwnedLid &) = delete;
};

// Form factor from a differential area to a parallel rectangle a x b at
// distance c, the area's normal toward it and its foot under one corner of
// the rectangle (the classic closed form).
inline double cornerFormFactor(double a, double b, double c) {
  const double x = a / c, y = b / c;
  const double sx = std::sqrt(1 + x * x), sy = std::sqrt(1 + y * y);
  return (x / sx * std::atan(y / sx) + y / sy * std::atan(x / sy)) / (2 * kPi);
}

// The same for the rectangle [x0, x1] x [y0, y1] with the foot at the
// origin, by adding and taking away corner rectangles (signed extents).
inline double rectFormFactor(double x0, double x1, double y0, double y1, double c) {
  auto corner = [c](double x, double y) {
    const double f = cornerFormFactor(std::fabs(x), std::fabs(y), c);
    return (x < 0) != (y < 0) ? -f : f;
  };
  return corner(x1, y1) - corner(x0, y1) - corner(x1, y0) + corner(x0, y0);
}

// Solid angle of a centred a x b rectangle at distance d.
inline double rectSolidAngle(double a, double b, double d) {
  return 4 * std::asin(a * b / std::sqrt((a * a + 4 * d * d) * (b * b + 4 * d * d)));
}

// Corners of a side x side square at height z centred over (x, y), in the
// order that makes it face down (toward -z).
struct Square {
  vec3 p[4];
};
inline Square squareFacingDown(float z, float side = 1, float x = 0, float y = 0) {
  const float h = side / 2;
  return Square{{{x - h, y - h, z}, {x - h, y + h, z}, {x + h, y + h, z}, {x + h, y - h, z}}};
}

// Big-endian fields of a record built by hand.
struct Bytes {
  std::string data;
  Bytes &u16(uint16_t v) {
    data.push_back(char(v >> 8));
    data.push_back(char(v & 0xff));
    return *this;
  }
  Bytes &f32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    for (int shift = 24; shift >= 0; shift -= 8) data.push_back(char((bits >> shift) & 0xff));
    return *this;
  }
  Bytes &vec(vec3 v) { return f32(v.x).f32(v.y).f32(v.z); }
  Bytes &rgb(color c) { return f32(c.r).f32(c.g).f32(c.b); }
  Bytes &zeros(int n) {
    data.append(std::size_t(n), '\0');
    return *this;
  }
};

}  // namespace emitfix

// A fresh surface list, light registry (every real kind) and light lists
// around each test, with no emitter offset so that the physics checks see
// the receiver point where it is.
class EmitterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    messageClearError();
    engineSettingsAtLoad();
    surfListBegin(1);
    lightsInit();
    lightListsInit();
    receiverSetMinElementSize(0.0f);
    emitterUpdateOffset();
  }
  void TearDown() override {
    shootSetReceiver(nullptr);
    lightListsFree();
    lightsFree();
    surfListEnd();
  }

  // The hierarchy, the intersection records and the occluder trees of the
  // surfaces listed so far.
  static void prepareScene() {
    ASSERT_EQ(surfListPrepare(), 1);
    ASSERT_EQ(occlUpdate(), 1);
    ASSERT_EQ(occlUpdateAll(), 1);
  }

  // Green of a light's point query (slot 13) with the receiver current.
  static float pointQuery(light *l, vec3 point, solSurface *receiver, int noShadows = 0,
                          int *lit = nullptr) {
    shootSetReceiver(receiver);
    shooterPair pair;
    shooterPairSet(&pair, l, receiver);
    color out;
    int result = l->kind->irradianceAt(l->record, &pair, &point, noShadows, &out);
    if (lit) *lit = result;
    return out.g;
  }

  // Green at a vertex of the receiver after its per-receiver set-up (slots 9, 14).
  static float atVertex(light *l, vec3 point, solSurface *receiver, int noShadows = 0,
                        int *lit = nullptr) {
    shootSetReceiver(receiver);
    l->kind->receiverSetup(l->record, receiver, noShadows);
    shooterPair pair;
    shooterPairSet(&pair, l, receiver);
    elementVertex v{};
    v.position = point;
    color out;
    int result = l->kind->irradianceAtVertex(l->record, &pair, &v, noShadows, &out);
    if (lit) *lit = result;
    return out.g;
  }

  // A floor facing up at height z, side x side, centred over the origin.
  static solSurface *floorAt(float z, float side = 8) {
    const float h = side / 2;
    return meshfix::listedPolygon({{-h, -h, z}, {h, -h, z}, {h, h, z}, {-h, h, z}});
  }

  // An opaque square facing down at height z (a blocker for rays from below).
  static solSurface *blocker(float z, float side, float x = 0, float y = 0) {
    emitfix::Square s = emitfix::squareFacingDown(z, side, x, y);
    return meshfix::listedPolygon({s.p[0], s.p[1], s.p[2], s.p[3]});
  }
};
