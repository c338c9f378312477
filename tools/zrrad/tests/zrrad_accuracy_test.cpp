// zrrad's solutions against analytic results, read back from the written
// file through the solution API.
#include "elemeval.h"
#include "emitter_fixtures.h"
#include "hiddenvertex.h"
#include "measures.h"
#include "occlquery.h"
#include "occltree.h"
#include "paneradiosity.h"
#include "ray.h"
#include "zrrad_fixtures.h"

using namespace zrradfix;

namespace {

// Direct light only ("-do") from an isotropic point light of intensity
// I = flux / 4 pi at height h over a large floor and nothing else: the
// irradiance at a floor point at distance d is I cos(theta) / d^2 =
// I h / d^3.
TEST_F(ZrradTest, DirectIrradianceOfAPointLightOverAFloor) {
  Room layout;
  layout.width = layout.depth = 20;
  layout.closed = false;
  layout.split = 4;
  layout.light = {10, 10, 2};
  layout.flux = 1000;
  std::string input = room("floor.zm", layout);
  ProgramRun run = runZrrad("-do " + input);
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_GT(readBack(file("floor.zr")), 0);
  ASSERT_EQ(solLightsShot(), 1);
  EXPECT_EQ(solGetIterationCount(), 1);  // "-do" stops once the one light has shot

  const double intensity = layout.flux / (4 * kPi), h = layout.light.z;
  int checked = 0;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s))
    for (solPatch *p = s->patches; p; p = p->next) {
      std::vector<const elementVertex *> corners;
      leafCorners(p->root, corners);
      for (const elementVertex *v : corners) {
        const double dx = v->position.x - layout.light.x, dy = v->position.y - layout.light.y;
        if (dx * dx + dy * dy > 25.0) continue;
        const double d = std::sqrt(dx * dx + dy * dy + h * h);
        const double expected = intensity * h / (d * d * d);
        EXPECT_NEAR(v->colour.g, expected, 0.02 * expected)
            << "at (" << v->position.x << ", " << v->position.y << ")";
        ++checked;
      }
    }
  EXPECT_GT(checked, 8);
}

// A closed box of one reflectance rho: what is not left unshot is
// absorbed in the end. Each surface absorbs (1 - rho) of its incident
// power (each leaf's mean corner irradiance times its area); run to 1%
// unshot, the absorbed power is the emitted flux within 2%.
//
// The engine takes a receiver's power as the mean of its corner
// irradiances times its area, so it conserves energy only as far as its
// elements follow the light: with the defaults' 2 m elements on 2 m
// patches nothing is refined, the direct shot already misses 6% and the
// whole run about 13%. A defaults file given with "-df" refines the
// receivers to 0.25 m, as a user would for a room of this size.
TEST_F(ZrradTest, ClosedBoxAbsorbsTheEmittedPower) {
  Room layout;
  layout.reflectance = 0.5f;
  layout.light = {1.5f, 2.5f, 2.0f};
  ASSERT_TRUE(solveRoom("box", layout, "-termp 99", 0.25f, 0.1f));
  EXPECT_LE(solUnshotRatio(), 0.01f);

  double absorbed = 0, area = 0;
  int leaves = 0;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) {
    color incident;
    surfaceColorAreaSum(s, &incident);
    absorbed += (1.0 - s->attr->effectiveReflectance.g) * incident.g;
    area += surfArea(s);
    leaves += surfDisplayElementCount(s);
  }
  EXPECT_GT(leaves, 1000);  // the receivers were refined
  EXPECT_NEAR(area, 2 * (4 * 4 + 4 * 3 + 4 * 3), 1e-2);
  EXPECT_LE(absorbed, layout.flux);
  EXPECT_NEAR(absorbed, layout.flux, 0.02 * layout.flux);
}

// Direct light only ("-do") of a 0.6 m ceiling panel, flux F, at height
// 2.99 over a floor with a slab 1.2 x 0.8 m whose top is at 0.75 m; the
// slab's +x side stands at x = 2.6. From the floor point (x, 2, 0), a ray
// to the panel point (q, y, 2.99) passes the slab's top corner at height
// 0.75 at x - (x - q) 0.75 / 2.99, so the slab hides the panel's part
// q < q0 = x - (x - 2.6) 2.99 / 0.75 and the point sees the rectangle
// [q0, 2.3] x [1.7, 2.3] of it: its irradiance is the exitance F / 0.36
// times that rectangle's form factor. The penumbra runs from x = 2.70
// (q0 = 2.3) to 2.90 (q0 = 1.7); near its outer end only a thin strip of
// the panel is hidden, which a few samples over the panel can all miss.
// The error is taken against the light just outside the shadow, the
// whole panel's.
TEST_F(ZrradTest, ShadowEdgePointsOfACeilingPanel) {
  Room layout;
  layout.closed = false;
  layout.panel = true;
  layout.light = {2.0f, 2.0f, 2.99f};
  layout.flux = 7000;
  layout.tableLow = {1.4f, 1.6f, 0.71f};
  layout.tableHigh = {2.6f, 2.4f, 0.75f};
  ASSERT_TRUE(solveRoom("panel", layout, "-do", 0.125f, 0.03f));

  const double exitance = layout.flux / (0.6 * 0.6), c = 2.99;
  for (const float x : {2.75f, 2.875f}) {
    const elementVertex *nearest = nullptr;
    for (const elementVertex *v : allLeafCorners())
      if (std::fabs(v->position.x - x) < 1e-3f && std::fabs(v->position.y - 2.0f) < 1e-3f &&
          std::fabs(v->position.z) < 1e-3f)
        nearest = v;
    ASSERT_NE(nearest, nullptr) << "no vertex at x = " << x;
    const double q0 = x - (x - 2.6) * 2.99 / 0.75;
    const double seen = exitance * emitfix::rectFormFactor(q0 - x, 2.3 - x, -0.3, 0.3, c);
    const double outside = exitance * emitfix::rectFormFactor(1.7 - x, 2.3 - x, -0.3, 0.3, c);
    EXPECT_NEAR(nearest->colour.g, seen, 0.05 * outside)
        << "at x = " << x << "; the whole panel gives " << outside;
  }
}

// The incident light the solution shows at a floor point: a ray from above
// onto the floor, and the mesh's colour at the hit; -1 when it misses.
double floorLightAt(float x, float y) {
  vec3 origin{x, y, 0.05f}, down{0, 0, -1};
  ray r{};
  rayInit(&r, &origin, &down, 1, nullptr);
  color c;
  if (!occlTreeFirstHit(&r) || !elemPointColor(&r.hit, &c)) return -1;
  return c.g;
}

// The direct irradiance I h / d^3 at a floor point of the room's isotropic
// point light of intensity I = flux / 4 pi at height h.
double pointLightOnFloor(const Room &room, double x, double y) {
  const double intensity = room.flux / (4 * kPi), h = room.light.z;
  const double dx = x - room.light.x, dy = y - room.light.y;
  const double d = std::sqrt(dx * dx + dy * dy + h * h);
  return intensity * h / (d * d * d);
}

// Direct light only ("-do") of an isotropic point light of intensity
// I = flux / 4 pi at (2.4, 1.5, 2.5) over a floor with a box beside it
// whose +x side stands at x = 1.885, between the 0.125 m element lines at
// 1.875 and 2.0. The floor 2 cm outside that side is not in the box's
// shadow (the light is on that side and higher than the box), so its
// irradiance is I h / d^3. The corners under the box get no light; they
// must not darken the visible part of the elements they share with it,
// whether the box stands on the floor or hovers a centimetre above it.
// A box well off the floor covers nothing: its floor corners are all seen;
// nor does a single-sided panel 0.5 m up, though it is met from behind.
TEST_F(ZrradTest, FurnitureOnTheFloorLeavesNoDarkBandBesideIt) {
  struct Case {
    const char *name;
    float bottom;           // height of the box's underside
    bool topOnly;           // only the box's top, facing up
    bool floorUnderHidden;  // the floor corners under the box count as hidden
  };
  const Case cases[] = {
      {"standing on the floor", 0.0f, false, true},
      {"a centimetre above it", 0.01f, false, true},
      {"on legs 0.2 m high", 0.2f, false, false},
      {"a single-sided top 0.5 m high", 0.0f, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Room layout;
    layout.closed = false;
    layout.light = {2.4f, 1.5f, 2.5f};
    layout.flux = 1000;
    layout.tableLow = {0.8f, 0.93f, c.bottom};
    layout.tableHigh = {1.885f, 2.07f, c.bottom + 0.5f};
    layout.topOnly = c.topOnly;
    ASSERT_TRUE(solveRoom("box", layout, "-do", 0.125f, 0.1f));
    ASSERT_EQ(occlUpdate(), 1);
    ASSERT_EQ(occlUpdateAll(), 1);

    for (const float y : {1.2f, 1.5f, 1.8f}) {
      const double expected = pointLightOnFloor(layout, 1.905, y);
      EXPECT_NEAR(floorLightAt(1.905f, y), expected, 0.05 * expected) << "at y = " << y;
    }

    // The floor corners under the box are hidden at the corners of the
    // 0.125 m elements (a slot up to 3 cm high), and no others.
    int hidden = 0;
    for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) {
      if (s->normal.z < 0.9f) continue;
      for (solPatch *p = s->patches; p; p = p->next) {
        std::vector<const elementVertex *> corners;
        leafCorners(p->root, corners);
        for (const elementVertex *v : corners) {
          if (std::fabs(v->position.z) > 1e-4f) continue;  // the box's top
          const vec3 &q = v->position;
          const bool under = q.x > 0.8f + 1e-3f && q.x < 1.885f - 1e-3f && q.y > 0.93f + 1e-3f &&
                             q.y < 2.07f - 1e-3f;
          const int got = hiddenVertexTest(s, const_cast<elementVertex *>(v), 0.125f);
          EXPECT_EQ(got, under && c.floorUnderHidden) << "at (" << q.x << ", " << q.y << ")";
          hidden += got;
        }
      }
    }
    if (c.floorUnderHidden) {
      EXPECT_GT(hidden, 40);
    }
    solFree();
    solutionRead_ = false;
  }
}

// A tall cabinet standing against the wall x = 0, with or without a bottom
// face: the wall corners behind it lie inside it and count as hidden, with
// the open bottom too (a ray from them leaves through it onto the floor,
// which the cabinet's top closes in); the wall corners beside it do not.
TEST_F(ZrradTest, WallCornersBehindACabinetCountAsHiddenWithOrWithoutItsBottom) {
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open ? "open at the bottom" : "closed");
    Room layout;
    layout.light = {2.4f, 1.5f, 2.5f};
    layout.flux = 1000;
    layout.tableLow = {0.0f, 1.07f, 0.0f};
    layout.tableHigh = {0.45f, 2.13f, 1.9f};
    layout.openBottom = open;
    ASSERT_TRUE(solveRoom("cabinet", layout, "-do", 0.125f, 0.1f));
    ASSERT_EQ(occlUpdate(), 1);
    ASSERT_EQ(occlUpdateAll(), 1);
    int behind = 0, beside = 0;
    for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) {
      if (s->normal.x < 0.9f) continue;  // the wall x = 0, facing in
      for (solPatch *p = s->patches; p; p = p->next) {
        std::vector<const elementVertex *> corners;
        leafCorners(p->root, corners);
        for (const elementVertex *v : corners) {
          const vec3 &q = v->position;
          if (std::fabs(q.x) > 1e-4f || q.z < 0.05f || q.z > 1.8f) continue;
          const bool inside = q.y > 1.07f + 1e-3f && q.y < 2.13f - 1e-3f;
          const bool outside = q.y < 1.07f - 0.05f || q.y > 2.13f + 0.05f;
          if (!inside && !outside) continue;
          const int got = hiddenVertexTest(s, const_cast<elementVertex *>(v), 0.125f);
          EXPECT_EQ(got, inside ? 1 : 0) << "at (" << q.y << ", " << q.z << ")";
          (inside ? behind : beside) += 1;
        }
      }
    }
    EXPECT_GT(behind, 40);
    EXPECT_GT(beside, 40);
    solFree();
    solutionRead_ = false;
  }
}

// Direct light only ("-do") of the point light at (2.4, 1.5, 2.5) over a
// low block 0.1 m high whose -x side, away from the light, stands at
// x = 0.86, between the 0.125 m element lines at 0.75 and 0.875. The
// block's top edge casts a shadow from x = 0.86 - 0.1 (2.4 - 0.86) / 2.4 =
// 0.796 to its side: no direct light reaches the floor there, while the
// element's visible corner at 0.75 is lit. The hidden corner at 0.875 must
// not bring that light into the shadow.
TEST_F(ZrradTest, AShadowBesideFurnitureKeepsItsShade) {
  Room layout;
  layout.closed = false;
  layout.light = {2.4f, 1.5f, 2.5f};
  layout.flux = 1000;
  layout.tableLow = {0.86f, 0.93f, 0.0f};
  layout.tableHigh = {1.885f, 2.07f, 0.1f};
  ASSERT_TRUE(solveRoom("step", layout, "-do", 0.125f, 0.1f));
  ASSERT_EQ(occlUpdate(), 1);
  ASSERT_EQ(occlUpdateAll(), 1);
  for (const float y : {1.2f, 1.5f, 1.8f}) {
    const double unshaded = pointLightOnFloor(layout, 0.85, y);
    // Drawn between the hidden corner's own 0 and the lit corner 0.1 m
    // away, the point 1 cm from the side shows a fifth of the light at most.
    EXPECT_LT(floorLightAt(0.85f, y), 0.25 * unshaded) << "at y = " << y;
  }
}

// With no stop option the run goes on until what is left to shoot can no
// longer change a colour: a closed box, whose energy only decays, must then
// end cleanly with a solution of finite colours, not walk its unshot
// energy down into denormals where areas and powers underflow.
TEST_F(ZrradTest, ClosedBoxRunWithNoStopOptionEndsWithFiniteColours) {
  Room layout;
  layout.reflectance = 0.5f;
  std::string input = room("box.zm", layout);
  ProgramRun run = runZrrad(input);
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_GT(readBack(file("box.zr")), 0);
  EXPECT_LE(solUnshotRatio(), 1e-6f);
  EXPECT_GT(solGetIterationCount(), 24);  // every patch has shot at least once
  const std::vector<const elementVertex *> corners = allLeafCorners();
  EXPECT_GT(corners.size(), 24u);
  for (const elementVertex *v : corners) {
    const color &c = v->colour;
    ASSERT_TRUE(std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b))
        << "at (" << v->position.x << ", " << v->position.y << ", " << v->position.z << ")";
    EXPECT_GT(c.g, 0.0f);
  }
}

// The box of the pane reference written as a preparation file: each room's
// faces on a layer of its own ("room0", "room1", ...), the panes on
// "panes", the materials given by reflectance and transmittance (a pane of
// Diffuse d and K_st k reflects d (1 - k) and passes d k).
bool writePaneBox(const std::string &path, const paneref::Scene &scene,
                  const std::vector<float> &diffuse, const std::vector<float> &kst) {
  if (solInit(1) != 1) return false;
  model m;
  modelInit(&m);
  bool ok = true;
  attr *grey = modelAddAttr(&m, "grey");
  color g{static_cast<float>(scene.wallReflect), static_cast<float>(scene.wallReflect),
          static_cast<float>(scene.wallReflect)};
  ok = attrSetMaterial(grey, &g, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f) == 1 && ok;
  std::vector<attr *> glass;
  for (size_t k = 0; k < scene.cuts.size(); ++k) {
    glass.push_back(modelAddAttr(&m, ("glass" + std::to_string(k)).c_str()));
    color d{diffuse[k], diffuse[k], diffuse[k]};
    ok = attrSetMaterial(glass.back(), &d, 0.0f, kst[k], 1.0f, 1.0f, 1.0f) == 1 && ok;
  }
  auto face = [&](attr *a, layer *l, vec3 o, vec3 u, vec3 v) {
    const vec3 corners[4] = {o, at(o, u, v, 1, 0), at(o, u, v, 1, 1), at(o, u, v, 0, 1)};
    return addQuad(&m, corners, a, l);
  };
  std::vector<float> bounds{0};
  for (double c : scene.cuts) bounds.push_back(static_cast<float>(c));
  const float L = static_cast<float>(scene.length), D = static_cast<float>(scene.depth),
              H = static_cast<float>(scene.height);
  bounds.push_back(L);
  const size_t rooms = bounds.size() - 1;
  layer *lampLayer = nullptr;
  for (size_t r = 0; r < rooms; ++r) {
    layer *l = modelAddLayer(&m, ("room" + std::to_string(r)).c_str());
    if (r == 0) lampLayer = l;
    const float x0 = bounds[r], w = bounds[r + 1] - x0;
    ok = face(grey, l, {x0, 0, 0}, {w, 0, 0}, {0, D, 0}) && ok;
    ok = face(grey, l, {x0, 0, H}, {0, D, 0}, {w, 0, 0}) && ok;
    ok = face(grey, l, {x0, 0, 0}, {0, 0, H}, {w, 0, 0}) && ok;
    ok = face(grey, l, {x0, D, 0}, {w, 0, 0}, {0, 0, H}) && ok;
    if (r == 0) ok = face(grey, l, {0, 0, 0}, {0, D, 0}, {0, 0, H}) && ok;
    if (r == rooms - 1) ok = face(grey, l, {L, 0, 0}, {0, 0, H}, {0, D, 0}) && ok;
  }
  layer *panes = modelAddLayer(&m, "panes");
  for (size_t k = 0; k < scene.cuts.size(); ++k)
    ok = face(glass[k], panes, {bounds[k + 1], 0, 0}, {0, 0, H}, {0, D, 0}) && ok;

  const vec3 lampAt{static_cast<float>(scene.lamp[0]), static_cast<float>(scene.lamp[1]),
                    static_cast<float>(scene.lamp[2])};
  ok = addPointBulb(&m, static_cast<float>(scene.flux), lampAt, lampLayer) && ok;
  natLightSetOn(0);
  ok = modelWriteAscii(path.c_str(), &m, nullptr, 0) == 1 && ok;
  modelFree(&m);
  solFree();
  return ok;
}

// A closed box cut by two panes into three rooms, the lamp in the first:
// the second room gets its light through a clear pane (passes 0.85,
// reflects 0.08), the third through that pane and a tinted one (passes
// 0.3, reflects 0.3), and light passed on by the rooms' faces crosses the
// panes both ways. Each room's mean illuminance is checked against the
// radiosity solution of paneradiosity.h, which shares only the scene.
TEST_F(ZrradTest, LightCrossingPanesMatchesARadiositySolutionWrittenApart) {
  const std::vector<float> diffuse{0.93f, 0.6f}, kst{0.914f, 0.5f};
  paneref::Scene scene;
  scene.length = 3;
  scene.depth = 1;
  scene.height = 1;
  scene.cuts = {1, 2};
  for (size_t k = 0; k < 2; ++k) {
    scene.paneReflect.push_back(diffuse[k] * (1.0 - kst[k]));
    scene.paneTransmit.push_back(static_cast<double>(diffuse[k]) * kst[k]);
  }
  scene.wallReflect = 0.5;
  scene.lamp = {0.5, 0.5, 0.7};
  scene.flux = 1000;
  scene.patchSize = 1.0 / 6;  // finer patches move no room by more than 0.3%
  const paneref::Solution reference = paneref::solve(scene);
  ASSERT_LT(reference.worstClosure, 1e-4);  // the reference's own form factors close the box

  const std::string input = file("panes.zm");
  ASSERT_TRUE(writePaneBox(input, scene, diffuse, kst));
  const std::string defaults = fineDefaults("panes.df", 0.125f, 0.0625f);
  const ProgramRun run = runZrrad("-termp 99.9 -df " + defaults + " " + input);
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_GT(readBack(file("panes.zr")), 0);

  std::vector<double> power(3, 0.0), area(3, 0.0);
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) {
    const std::string name = s->layer ? s->layer->base.name : "";
    if (name.rfind("room", 0) != 0) continue;
    const int r = std::stoi(name.substr(4));
    color incident;
    surfaceColorAreaSum(s, &incident);
    power[r] += incident.g;
    area[r] += surfArea(s);
  }
  // Each room within 4% (the engine keeps some 2% less light than this
  // reference in rooms of 1 m at these element sizes, panes or not), and
  // what each pane passes on, the ratio of the rooms it parts, within 2%.
  std::ostringstream all;
  for (int r = 0; r < 3; ++r)
    all << " room " << r << ": " << power[r] / area[r] << " lx against " << reference.roomIlluminance[r] << ";";
  for (int r = 0; r < 3; ++r) {
    const double expected = reference.roomIlluminance[r];
    EXPECT_NEAR(power[r] / area[r], expected, 0.04 * expected) << "room " << r << ";" << all.str();
    if (r == 0) continue;
    const double ratio = reference.roomIlluminance[r] / reference.roomIlluminance[r - 1];
    EXPECT_NEAR(power[r] / area[r] / (power[r - 1] / area[r - 1]), ratio, 0.02 * ratio)
        << "rooms " << r - 1 << " and " << r << ";" << all.str();
  }
}

}  // namespace
