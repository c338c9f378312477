// A stand-in light kind for the tests of the light records, the lists and
// the binary form: a record with a power, a position, an on switch and an
// outline. Besides its own "TestLight" it answers under the kind names the
// lists single out ("SunLight", "SkyLight", "WindowLight"), each in its row
// of the registry, so that no real kind is needed. For the shooting tests
// the same record also lights the mesh as "PointTestLight": an ideal point
// source without shadows, optionally cut off sharply by a plane.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "byteorder.h"
#include "layertable.h"
#include "light.h"
#include "lightlists.h"
#include "pointlight.h"
#include "pool.h"
#include "shootstate.h"
#include "skylight.h"
#include "sunlight.h"
#include "textureload.h"
#include "windowlight.h"

struct TestRecord {
  color power;
  vec3 position;
  int on;
  int saved;          // slot 10's answer
  int prepareResult;  // slot 2's answer
  int outlineCount;
  vec3 outline[LIGHT_MAX_OUTLINE];
  solSurface *window;  // the surface of a "WindowLight"
  // PointTestLight: lit only where cutNormal . p + cutOffset >= 0 (a zero
  // normal lights everywhere); what the shots asked of it.
  vec3 cutNormal;
  float cutOffset;
  int evaluations;    // slot 14 calls
  int prepares;
  int finishes;
  int onceAtPrepare;  // the texture load pass's once flag when prepared
};

inline pool testRecords;

namespace testkind {

inline TestRecord *rec(void *K) { return static_cast<TestRecord *>(K); }

inline TestRecord *newRecord() {
  auto *r = static_cast<TestRecord *>(poolAlloc(&testRecords));
  if (!r) return r;
  *r = TestRecord{};
  r->on = 1;
  r->saved = 1;
  r->prepareResult = 1;
  return r;
}

inline void *copy(void *K) {
  TestRecord *r = newRecord();
  if (r) *r = *rec(K);
  return r;
}
inline int prepare(void *K) { return rec(K)->prepareResult; }
inline void freeRecord(void *K) { poolFree(&testRecords, K); }
inline void power(void *K, color *out) { *out = rec(K)->power; }
inline void exitance(void *K, color *out) { colorScale(out, &rec(K)->power, 0.5f); }
inline void position(void *K, vec3 *out) { *out = rec(K)->position; }
inline void directionFrom(void *K, const vec3 *p, vec3 *out) {
  vec3 d = {rec(K)->position.x - p->x, rec(K)->position.y - p->y, rec(K)->position.z - p->z};
  float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  *out = {d.x / length, d.y / length, d.z / length};
}
inline int saved(const light *l) { return rec(l->record)->saved; }
inline int isOn(void *K) { return rec(K)->on; }
// Every receiver lies behind a test light.
inline int cannotReach(void *, solSurface *) { return 1; }
inline void growBox(void *, const box3 *box, box3 *out) { *out = *box; }
inline int outline(void *K, vec3 *points) {
  for (int i = 0; i < rec(K)->outlineCount; ++i) points[i] = rec(K)->outline[i];
  return rec(K)->outlineCount;
}

// PointTestLight: power / (4 pi d^2) times the cosine at the receiver normal.
inline int pointIrradiance(const TestRecord *r, const vec3 &p, const vec3 &normal, color *out) {
  const vec3 &c = r->cutNormal;
  if (c.x * p.x + c.y * p.y + c.z * p.z + r->cutOffset < 0.0f) return 0;
  vec3 d = {r->position.x - p.x, r->position.y - p.y, r->position.z - p.z};
  float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
  float cosine = (normal.x * d.x + normal.y * d.y + normal.z * d.z) / std::sqrt(d2);
  if (!(cosine > 0.0f)) return 0;
  colorScale(out, &r->power, cosine / (4.0f * 3.14159265f * d2));
  return 1;
}
inline int pointAt(void *K, shooterPair *, const vec3 *point, int, color *out) {
  return pointIrradiance(rec(K), *point, *shootCurrentReceiver()->normal, out);
}
inline int pointAtVertex(void *K, shooterPair *, const elementVertex *v, int, color *out) {
  ++rec(K)->evaluations;
  return pointIrradiance(rec(K), v->position, *shootCurrentReceiver()->normal, out);
}
// The receiver's plane has the light on its back or in it.
inline int pointCannotReach(void *K, solSurface *s) {
  const vec3 &p = rec(K)->position;
  return s->normal.x * p.x + s->normal.y * p.y + s->normal.z * p.z + s->offset <= 0.0f;
}
inline int pointPrepare(void *K) {
  ++rec(K)->prepares;
  rec(K)->onceAtPrepare = textureGetLoadPassOnce();
  return rec(K)->prepareResult;
}
inline void pointFinish(void *K) { ++rec(K)->finishes; }

inline const char *testName() { return "TestLight"; }
inline const char *pointName() { return "PointTestLight"; }
inline const char *sunName() { return "SunLight"; }
inline const char *skyName() { return "SkyLight"; }
inline const char *windowName() { return "WindowLight"; }

inline lightClass makeClass(const char *(*name)(), bool natural) {
  lightClass c = {};
  c.typeName = name;
  c.copy = copy;
  c.prepare = prepare;
  c.finish = noOp;
  c.freeRecord = freeRecord;
  c.power = power;
  c.exitance = exitance;
  c.position = position;
  c.directionFrom = directionFrom;
  c.receiverSetup = noOp;
  c.saved = saved;
  if (natural)
    c.natural = alwaysTrue;
  else
    c.natural = alwaysFalse;
  c.isOn = isOn;
  c.cannotReach = cannotReach;
  c.cullsBox = alwaysFalse;
  c.growBox = growBox;
  c.outline = outline;
  return c;
}

inline lightClass testClass, sunClass, skyClass, windowClass, pointClass;

// Whether registerKinds ran in this process.
inline bool kindsRegistered = false;

inline void registerKinds() {
  kindsRegistered = true;
  poolInit(&testRecords, sizeof(TestRecord), 16);
  testClass = makeClass(testName, false);
  pointClass = makeClass(pointName, false);
  pointClass.prepare = pointPrepare;
  pointClass.finish = pointFinish;
  pointClass.irradianceAt = pointAt;
  pointClass.irradianceAtVertex = pointAtVertex;
  pointClass.cannotReach = pointCannotReach;
  sunClass = makeClass(sunName, true);
  skyClass = makeClass(skyName, true);
  windowClass = makeClass(windowName, true);
}

// The file record: power, position (version 8 on), light flags, on switch.
// The old letter 'q' holds the power alone.
inline int write(FILE *f, void *K, uint16_t flags) {
  unsigned char b[28];
  const TestRecord *r = rec(K);
  const float values[6] = {r->power.r, r->power.g, r->power.b,
                           r->position.x, r->position.y, r->position.z};
  for (int i = 0; i < 6; ++i) be::putF32(b + 4 * i, values[i]);
  be::putU16(b + 24, flags);
  be::putU16(b + 26, static_cast<uint16_t>(r->on));
  return std::fwrite(b, 1, sizeof b, f) == sizeof b;
}

inline void *read(FILE *f, uint16_t *flags) {
  const bool withPosition = lightFileVersion() >= 8;
  unsigned char b[28];
  const std::size_t size = withPosition ? 28 : 16;
  if (std::fread(b, 1, size, f) != size) return nullptr;
  TestRecord *r = newRecord();
  if (!r) return nullptr;
  r->power = {be::getF32(b), be::getF32(b + 4), be::getF32(b + 8)};
  const unsigned char *tail = b + 12;
  if (withPosition) {
    r->position = {be::getF32(b + 12), be::getF32(b + 16), be::getF32(b + 20)};
    tail = b + 24;
  }
  *flags = be::getU16(tail);
  r->on = be::getU16(tail + 2);
  return r;
}

inline void *readOld(FILE *f, uint16_t *flags) {
  unsigned char b[12];
  if (std::fread(b, 1, sizeof b, f) != sizeof b) return nullptr;
  TestRecord *r = newRecord();
  if (!r) return nullptr;
  r->power = {be::getF32(b), be::getF32(b + 4), be::getF32(b + 8)};
  *flags = 0;
  return r;
}

inline light *createTest(void *K) { return lightNew(K, &testClass); }
inline light *createSun(void *K) { return lightNew(K, &sunClass); }
inline light *createSky(void *K) { return lightNew(K, &skyClass); }
inline light *createWindow(void *K) { return lightNew(K, &windowClass); }

inline int belongsTo(void *K, const solSurface *s) { return rec(K)->window == s; }
inline void markShot(void *K, int shot) {
  solSurface *s = rec(K)->window;
  if (shot)
    s->flags |= SURF_WINDOW3;
  else
    s->flags &= static_cast<uint16_t>(~SURF_WINDOW3);
}

// Puts the stand-in kinds into their rows; before lightsInit.
inline void install() {
  // The registry registers the kinds of its first set-up only: a process
  // whose first lights were real ones gets the stand-ins registered here.
  if (!kindsRegistered) registerKinds();
  lightKind test{}, sun{}, sky{}, window{};
  test.name = "TestLight";
  test.letter = 't';
  test.oldLetter = 'q';
  test.registerKind = registerKinds;
  test.records = &testRecords;
  test.kind = &testClass;
  test.create = createTest;
  test.read = read;
  test.readOld = readOld;
  test.write = write;
  sun.name = "SunLight";
  sun.letter = 'u';
  sun.kind = &sunClass;
  sun.create = createSun;
  sun.read = read;
  sun.write = write;
  sky = sun;
  sky.name = "SkyLight";
  sky.letter = 'k';
  sky.kind = &skyClass;
  sky.create = createSky;
  window.name = "WindowLight";
  window.kind = &windowClass;
  window.create = createWindow;
  window.belongsTo = belongsTo;
  window.markShot = markShot;
  lightKindSet(LIGHT_KIND_POINT, &test);
  lightKindSet(LIGHT_KIND_SUN, &sun);
  lightKindSet(LIGHT_KIND_SKY, &sky);
  lightKindSet(LIGHT_KIND_WINDOW, &window);
}

// The real kinds back in the rows install took, registered: the table is
// the process's, and a test of the real kinds may follow one of the
// stand-ins. Registering a kind again empties its records.
inline void uninstall() {
  const struct {
    int row;
    lightKind kind;
  } rows[] = {{LIGHT_KIND_POINT, pointLightKind()},
              {LIGHT_KIND_SUN, sunLightKind()},
              {LIGHT_KIND_SKY, skyLightKind()},
              {LIGHT_KIND_WINDOW, windowLightKind()}};
  for (const auto &r : rows) {
    lightKindSet(r.row, &r.kind);
    if (r.kind.registerKind) r.kind.registerKind();
  }
}

}  // namespace testkind

// A light of the stand-in kind (or of one of its named classes) with a grey
// power; fails the test when none can be had.
inline light *newTestLight(float power, vec3 position = {0, 0, 0},
                           const lightClass *kind = &testkind::testClass) {
  TestRecord *r = testkind::newRecord();
  EXPECT_NE(r, nullptr);
  if (!r) return nullptr;
  colorSetGray(&r->power, power);
  r->position = position;
  light *l = lightNew(r, kind);
  EXPECT_NE(l, nullptr);
  return l;
}

// A PointTestLight of a grey power at the position.
inline light *newPointLight(float power, vec3 position) {
  return newTestLight(power, position, &testkind::pointClass);
}

inline TestRecord *recordOf(const light *l) { return static_cast<TestRecord *>(l->record); }

// The registry with the stand-in kinds and empty lists, released after the test.
class LightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testkind::install();
    lightsInit();
    lightListsInit();
  }
  void TearDown() override {
    lightListsFree();
    lightsFree();
  }
};

// Big-endian fields of hand-built records.
inline std::string be16(int v) {
  unsigned char b[2];
  be::putI16(b, static_cast<int16_t>(v));
  return std::string(reinterpret_cast<char *>(b), 2);
}

inline std::string f32(float v) {
  unsigned char b[4];
  be::putF32(b, v);
  return std::string(reinterpret_cast<char *>(b), 4);
}

inline std::string f64(double v) {
  unsigned char b[8];
  be::putF64(b, v);
  return std::string(reinterpret_cast<char *>(b), 8);
}

// A temporary stream holding the bytes, at its start.
inline FILE *streamOf(const std::string &bytes) {
  FILE *f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

// Everything written to a stream from its start.
inline std::string contentsOf(FILE *f) {
  std::fflush(f);
  std::rewind(f);
  std::string bytes;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  return bytes;
}
