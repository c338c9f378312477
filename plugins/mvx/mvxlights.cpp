// Omni lights and spotlights of the mesh file to luminaires: a lamp with
// its distribution, held by a block of the light's name through a point
// socket at the block origin, and one instance placed at the light.
#include <cmath>

#include "blockcontents.h"
#include "blocktable.h"
#include "geommat.h"
#include "geompi.h"
#include "lampsocket.h"
#include "lamptable.h"
#include "lid.h"
#include "model.h"
#include "modelapi.h"
#include "mvxconvert.h"
#include "mvxlight.h"
#include "qvcolor.h"
#include "qvmessage.h"

namespace {

// Turns the file's omni lights and spotlights into lamps of the model. The exported function goes
// through the two kinds in turn, fetches each light from the toolkit, converts it and gives it
// back on every way out of the loop. The first failure ends the whole conversion with 0, and what
// was added to the model before it is not removed here.
enum { BLOCK_LUMINAIRE = 0x01, BLOCK_SPOT_NO_SHADOWS = 0x40 };

int placeLight(mvxRun &run, const MvxLight &light, block *b) {
  const mat4 &axes = run.options.axes;
  vec3 position;
  geomPointTransform(&position, light.position[0], light.position[1], light.position[2], &axes);
  mat4 matrix;
  if (light.spot) {
    vec3 d;
    // The normal runs from the target back to the light: a light at z 10 aimed at z 0 gives (0, 0,
    // 10) before the axes are applied.
    geomDirTransformXYZ(&d, light.position[0] - light.spot->target[0],
                        light.position[1] - light.spot->target[1],
                        light.position[2] - light.spot->target[2], &axes);
    geomMat4FromNormal(&matrix, &d);
  } else {
    geomMat4Identity(&matrix);
  }
  // The translation is added last, so the rotation above turns the block without moving the
  // light's position.
  geomMat4PostTranslateV(&matrix, &position);
  model *m = run.scene;
  return modelAddInstance(m, nullptr, b, &matrix, nullptr, mvxDefaultAttr(m), m->currentLayer) != nullptr;
}

int convertLight(mvxRun &run, const MvxLight &light) {
  model *m = run.scene;
  vec3 origin{0, 0, 0};
  lampSocket *socket = lampSocketPoint(m, &origin, nullptr);
  lamp *l = modelAddLamp(m, light.name, light.spot ? LAMP_SPOT : LAMP_POINT);
  block *b = modelAddBlock(m, light.name);
  if (b) {
    // The block takes over the new socket, so one it already holds is freed first; without a block
    // the new socket is freed below.
    if (b->socket) lampSocketFree(m, b->socket);
    b->socket = socket;
  } else if (socket) {
    lampSocketFree(m, socket);
  }
  // When keyframes are imported, no instance is placed here.
  if (!l || !b || !blockSetLamp(m, b, l, b) ||
      (!run.options.importKeyframes && !placeLight(run, light, b))) {
    messageSetLastError("qvmvx", 4, light.name);
    return 0;
  }
  b->flags |= BLOCK_LUMINAIRE;
  if (light.spot && !light.spot->castsShadows) b->flags |= BLOCK_SPOT_NO_SHADOWS;
  colorSetRgb(&l->color, light.colour);
  colorSetGray(&l->filter, 1.0f);
  if (light.spot) {
    // The angles are full cone angles in degrees, so pi / 360 yields the half angle in radians:
    // falloff 60 becomes 30 degrees, cosine 0.866.
    const float halfDegree = qvgeom::kPiF / 360.0f;
    float cosField = std::cos(light.spot->falloff * halfDegree);
    float cosHotspot = std::cos(light.spot->hotspot * halfDegree);
    // With hotspot 40 the last value is the mean of 0.940 and 0.866, or 0.903.
    lidMakeSpot(&l->distribution, 1.0f, cosField, (cosHotspot + cosField) * 0.5f);
  }
  lidSetIntensity(&l->distribution, run.options.maxLightRatio * light.multiplier);
  return 1;
}

// The lights of one kind: their count, one of them, and the operation names.
struct LightKind {
  int (*count)(MvxDatabase *);
  void (*get)(MvxDatabase *, int, MvxLight **);
  const char *countName;
  const char *getName;
};
const LightKind kLightKinds[] = {
    {GetOmnilightCountMvx, GetOmnilightByIndexMvx, "GetOmnilightCountMvx", "GetOmnilightByIndexMvx"},
    {GetSpotlightCountMvx, GetSpotlightByIndexMvx, "GetSpotlightCountMvx", "GetSpotlightByIndexMvx"},
};

}  // namespace

int mvxConvertLights(mvxRun &run) {
  for (const LightKind &kind : kLightKinds) {
    int n = kind.count(run.database);
    if (!mvxCheck(kind.countName)) return 0;
    for (int i = 0; i < n; i++) {
      MvxLight *light = nullptr;
      kind.get(run.database, i, &light);
      if (!mvxCheck(kind.getName)) {
        ReleaseLightMvx(&light);
        return 0;
      }
      // A null light without an error is passed over.
      if (light && !convertLight(run, *light)) {
        ReleaseLightMvx(&light);
        return 0;
      }
      ReleaseLightMvx(&light);
      if (!mvxCheck("ReleaseLightMvx")) return 0;
    }
  }
  return 1;
}
