// Shared by the daylight tests (and the sun and sky visibility tests of the
// scene database): the emitter tests' solution with a natural light whose
// sun the test places, see-through materials, a room with a window in its
// roof, and the slot calls that shooting makes with the receiver current.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "attrtable.h"
#include "emitter_fixtures.h"
#include "lightlists.h"
#include "natlight.h"
#include "procparams.h"
#include "shootstate.h"
#include "sky.h"
#include "solapi.h"
#include "sun.h"

namespace dayfix {

constexpr float kPi = 3.14159265358979f;

inline float luminance(const color &c) { return 0.263f * c.r + 0.655f * c.g + 0.082f * c.b; }

// A light's slot 13 (point) or slot 14 (vertex, after the receiver set-up
// of slot 9) with the receiver current, as shooting calls them.
struct Lit {
  int lit;
  color colour;
};

inline Lit litAtPoint(light *l, vec3 point, solSurface *receiver, int noShadows = 0) {
  shootSetReceiver(receiver);
  shooterPair pair;
  shooterPairSet(&pair, l, receiver);
  Lit r{};
  r.lit = l->kind->irradianceAt(l->record, &pair, &point, noShadows, &r.colour);
  return r;
}

inline Lit litAtVertex(light *l, vec3 point, solSurface *receiver, int noShadows = 0,
                    const vec3 *vertexNormal = nullptr) {
  shootSetReceiver(receiver);
  l->kind->receiverSetup(l->record, receiver, noShadows);
  if (vertexNormal) shootSetReceiverNormal(vertexNormal);
  shooterPair pair;
  shooterPairSet(&pair, l, receiver);
  elementVertex v{};
  v.position = point;
  Lit r{};
  r.lit = l->kind->irradianceAtVertex(l->record, &pair, &v, noShadows, &r.colour);
  shootSetReceiverNormal(nullptr);
  return r;
}

}  // namespace dayfix

// The emitter tests' solution with natural light on, exterior mode, the
// sun placed by the test, and a table of materials.
class DaylightTest : public EmitterTest {
 protected:
  void SetUp() override {
    EmitterTest::SetUp();
    natLightReset();
    natLightSetOn(1);
    natLightSetExterior(1);
    attrTableInit(&attrs_, "daylight");
  }
  void TearDown() override {
    EmitterTest::TearDown();
    attrTableFree(&attrs_);
    solSetVisibilityMode(0);
  }

  // The sun at an altitude and azimuth (radians; azimuth from south,
  // positive toward the west) with its direct normal illuminance, under a
  // clear sky; the change counter moves.
  static void placeSun(float altitude, float azimuth = 0.0f, float directNormal = 80000.0f) {
    naturalLightSettings s = natLightGet()->settings;
    s.positionOverride = 1;
    s.altitude = altitude;
    s.azimuth = azimuth;
    s.illuminanceOverride = 1;
    s.directNormalIlluminance = directNormal;
    s.skyCover = 0.0f;
    natLightSet(&s);
  }

  // A see-through material whose transmission colour is grey t (white
  // diffuse colour, transmission factor t); opaque for t = 0.
  attr *glass(const char *name, float t) {
    attr *a = attrTableAdd(&attrs_, name);
    color white{1, 1, 1};
    attrSetMaterial(a, &white, 0.0f, t, 1.0f, 1.0f, 1.0f);
    return a;
  }

  // The rectangle [x0, x1] x [y0, y1] at height z, facing down.
  static solSurface *ceiling(float z, float x0, float x1, float y0, float y1, attr *a = nullptr) {
    return meshfix::listedPolygon({{x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x1, y0, z}}, a);
  }

  // The roof of a room at height z over [x - half, x + half] x [-half,
  // half], facing down: four opaque strips around a square of side w over
  // (x, 0), whose surface (of the pane's material) is returned for the
  // caller to make a window.
  static solSurface *roofWithWindow(float z, float half, float w, attr *pane = nullptr,
                                    float x = 0) {
    const float a = w / 2;
    ceiling(z, x - half, x + half, -half, -a);
    ceiling(z, x - half, x + half, a, half);
    ceiling(z, x - half, x - a, -a, a);
    ceiling(z, x + a, x + half, -a, a);
    return ceiling(z, x - a, x + a, -a, a, pane);
  }

  attrTable attrs_{};
};
