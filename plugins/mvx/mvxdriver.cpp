// The import driver: one mesh file into the host's model, step by step in a
// fixed order (units and axes, layers and blocks, background, fog,
// materials, meshes, camera view, lights, keyframes).
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "blockcontents.h"
#include "fog.h"
#include "geommat.h"
#include "geompi.h"
#include "model.h"
#include "modelapi.h"
#include "mvxconvert.h"
#include "mvxsettings.h"
#include "mvxviewport.h"
#include "procparams.h"
#include "qvcolor.h"
#include "qvmessage.h"
#include "units.h"
#include "view.h"

mvxRun::~mvxRun() { mvxFreeMaterials(*this); }

bool mvxCheck(const char *operation) {
  if (!ErrorPendingMvx()) return true;
  const MvxError *list = ReturnErrorListMvx();
  bool noMemory = list && list[0].code == MVX_ERR_NO_MEM;
  if (ContinueAfterErrorsMvx() && !noMemory) return true;
  if (noMemory)
    messageSetLastError("qvmsg", 20753, operation);
  else
    messageSetLastError("qvmsg", 20754, operation);
  return false;
}

void mvxReport(const mvxRun &run, float fraction) {
  if (run.options.progress) run.options.progress(fraction);
}

attr *mvxDefaultAttr(model *m) { return modelFindAttr(m, ".Default Attr"); }

namespace {

// A colour component as a byte: truncated, held to 0..255.
int componentByte(float value) {
  float scaled = value * 255.0f;
  if (!(scaled > 0.0f)) return 0;
  return scaled >= 255.0f ? 255 : static_cast<int>(scaled);
}

// Metres per unit, the scale into the axes, and whether they mirror.
void applyUnitsAndAxes(mvxImportOptions &o) {
  o.scale *= solUnitsLengthFactor(0, o.units);
  solSetUnitsLength(static_cast<int16_t>(o.units));
  vec3 scale{o.scale, o.scale, o.scale};
  geomMat4ScaleVec(&o.axes, &scale);
  o.reverseVertices = geomMat4Det(&o.axes) <= 0.0f ? 1 : 0;
}

int prepareLayerAndBlock(mvxRun &run) {
  mvxImportOptions &o = run.options;
  model *m = run.scene;
  if (o.layerMode == MVX_LAYERS_SINGLE) {
    o.singleLayer = modelAddLayer(m, o.layerName);
    if (!o.singleLayer) {
      messageSetLastError("qvmvx", 10);
      return 0;
    }
  } else {
    o.singleLayer = m->currentLayer;
  }
  o.singleBlock = nullptr;
  if (o.blockMode == MVX_BLOCKS_SINGLE) {
    block *b = modelAddBlock(m, o.blockName);
    if (b && !modelAddInstance(m, nullptr, b, nullptr, nullptr, nullptr, o.singleLayer)) {
      blockDelete(m, b);
      b = nullptr;
    }
    if (!b) {
      messageSetLastError("qvmvx", 10);
      return 0;
    }
    o.singleBlock = b;
  }
  return 1;
}

int applyMeshSettings(mvxRun &run) {
  MvxMeshSet *settings = nullptr;
  InitMeshSetMvx(&settings);
  GetMeshSetMvx(run.database, &settings);
  if (!mvxCheck("GetMeshSetMvx")) {
    ReleaseMeshSetMvx(&settings);
    return 0;
  }
  if (settings) run.options.scale *= settings->masterScale;
  ReleaseMeshSetMvx(&settings);
  return mvxCheck("ReleaseMeshSetMvx");
}

int applyBackground(mvxRun &run) {
  MvxBackground *background = nullptr;
  InitBackgroundMvx(&background);
  GetBackgroundMvx(run.database, &background);
  if (!mvxCheck("GetBackgroundMvx")) {
    ReleaseBackgroundMvx(&background);
    return 0;
  }
  if (background && background->active == MVX_BG_SOLID) {
    int rgb[3];
    for (int i = 0; i < 3; i++) rgb[i] = componentByte(background->solid[i]);
    // Pure white would hide white surfaces: it becomes mid grey.
    if (rgb[0] == 255 && rgb[1] == 255 && rgb[2] == 255) rgb[0] = rgb[1] = rgb[2] = 128;
    solSetDisplayBackground(rgb[0], rgb[1], rgb[2]);
  }
  ReleaseBackgroundMvx(&background);
  return mvxCheck("ReleaseBackgroundMvx");
}

int applyFog(mvxRun &run) {
  MvxAtmosphere *atmosphere = nullptr;
  InitAtmosphereMvx(&atmosphere);
  GetAtmosphereMvx(run.database, &atmosphere);
  if (!mvxCheck("GetAtmosphereMvx")) {
    ReleaseAtmosphereMvx(&atmosphere);
    return 0;
  }
  if (atmosphere) {
    color c;
    if (atmosphere->active == MVX_ATMO_FOG &&
        atmosphere->fogNearDensity < atmosphere->fogFarDensity) {
      fogSetFunction(2);
      fogSetDensity((atmosphere->fogNearDensity + atmosphere->fogFarDensity) * 0.005f);
      colorSetRgb(&c, atmosphere->fogColour);
      fogSetColor(&c);
    } else if (atmosphere->active == MVX_ATMO_LAYERED_FOG) {
      fogSetFunction(2);
      fogSetDensity(atmosphere->layerDensity * 0.01f);
      colorSetRgb(&c, atmosphere->layerColour);
      fogSetColor(&c);
    }
    // The colour and density stay for the user; the fog itself starts off.
    fogSetFunction(0);
  }
  ReleaseAtmosphereMvx(&atmosphere);
  return mvxCheck("ReleaseAtmosphereMvx");
}

// Projection, inclination and azimuth of the file's fixed view kinds.
struct FixedView {
  int kind;
  uint16_t projection;
  float inclination;
  bool setsAzimuth;
  float azimuth;
};
const FixedView kFixedViews[] = {
    {1, VIEW_TOP, 0.0f, false, 0.0f},    {2, VIEW_BOTTOM, 180.0f, false, 0.0f},
    {3, VIEW_LEFT, 90.0f, true, -90.0f}, {4, VIEW_RIGHT, 90.0f, true, 90.0f},
    {5, VIEW_FRONT, 90.0f, false, 0.0f}, {6, VIEW_BACK, 90.0f, true, 180.0f},
};

float length(const vec3 &a, const vec3 &b) {
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The distances from the eye to the nearest point of the box (0 inside it)
// and to its farthest corner.
void boxReach(const vec3 &eye, const vec3 &lo, const vec3 &hi, float *nearest, float *farthest) {
  const float e[3] = {eye.x, eye.y, eye.z}, l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
  double inside = 0, corner = 0;
  for (int k = 0; k < 3; k++) {
    const double out = e[k] < l[k] ? l[k] - e[k] : e[k] > h[k] ? e[k] - h[k] : 0;
    const double reach = std::max(std::fabs(double(e[k]) - l[k]), std::fabs(double(e[k]) - h[k]));
    inside += out * out;
    corner += reach * reach;
  }
  *nearest = static_cast<float>(std::sqrt(inside));
  *farthest = static_cast<float>(std::sqrt(corner));
}

int cameraView(mvxRun &run, const MvxViewport &viewport, float size) {
  model *m = run.scene;
  modelFitView(m);
  view v = *modelGetView(m);
  MvxCamera *camera = nullptr;
  GetCameraByNameMvx(run.database, viewport.camera, &camera);
  if (!mvxCheck("GetCameraByNameMvx")) {
    ReleaseCameraMvx(&camera);
    return 0;
  }
  if (!camera) return 1;
  const mat4 &axes = run.options.axes;
  vec3 eye, target;
  geomPointTransform(&eye, camera->position[0], camera->position[1], camera->position[2], &axes);
  geomPointTransform(&target, camera->target[0], camera->target[1], camera->target[2], &axes);
  viewLookAt(&v, &eye, &target);
  viewSetTwist(&v, camera->roll, 0);
  float zoom = 1.0f / std::tan(camera->fov * 0.5f * qvgeom::kPiF / 180.0f);
  if (std::isfinite(zoom) && zoom > 0) {
    viewSetZoom(&v, zoom, 0);
  } else if (camera->fov > 0) {
    // 2400 / lens reaches 180 degrees under a lens of 13.33 mm.
    const double kept = 2 * std::atan(1.0 / v.zoom) * 180 / qvgeom::kPi;
    messageTell("qvmvx", MSG_WARNING, 51, camera->name, 2400.0 / camera->fov, double(camera->fov), kept);
  }
  float distance = length(target, eye);
  float nearClip = distance - size;
  if (!(nearClip > 0.0f)) nearClip = distance * 0.1f;
  float farClip = distance + size;
  // The rule above cuts the model away when the target lies far beyond it
  // (aimed through a window): the clip planes never pass the model's box.
  vec3 lo, hi;
  modelGetExtents(m, &lo, &hi);
  float nearest, farthest;
  boxReach(eye, lo, hi, &nearest, &farthest);
  if (nearClip > nearest) nearClip = nearest > 0 ? nearest : farthest * 0.01f;
  if (farClip < farthest) farClip = farthest;
  // A camera on its own target gives no clip distances to set.
  if (nearClip > 0.0f && std::isfinite(farClip)) viewSetClip(&v, nearClip, farClip);
  modelSetView(m, &v);
  ReleaseCameraMvx(&camera);
  return 1;
}

int finish(mvxRun &run) {
  ReleaseDatabaseMvx(&run.database);
  if (!mvxCheck("ReleaseDatabaseMvx")) return 0;
  CloseAllFilesMvx();
  if (!mvxCheck("CloseAllFilesMvx")) return 0;
  mvxReport(run, 1.0f);
  return 1;
}

// Tag and length: the smallest chunk there is.
constexpr uint32_t kChunkHeadBytes = 6;

// Whether the file holds fewer bytes than its first chunk's length field
// claims (little-endian, after the 2-byte tag); the two sizes.
bool cutShort(const char *path, long &declared, long &held) {
  FILE *file = std::fopen(path, "rb");
  if (!file) return false;
  unsigned char head[kChunkHeadBytes];
  const bool whole = std::fread(head, 1, sizeof head, file) == sizeof head &&
                     std::fseek(file, 0, SEEK_END) == 0;
  held = std::ftell(file);
  std::fclose(file);
  if (!whole || held < 0) return false;
  declared = static_cast<long>(static_cast<uint32_t>(head[2]) | static_cast<uint32_t>(head[3]) << 8 |
                               static_cast<uint32_t>(head[4]) << 16 |
                               static_cast<uint32_t>(head[5]) << 24);
  return declared > held;
}

int importSteps(mvxRun &run, const char *path) {
  MvxStream *stream = nullptr;
  if (access(path, R_OK) != 0 || !(stream = OpenStreamMvx(path, "r"))) {
    messageSetLastError("qvmvx", 5, path);
    return 0;
  }
  InitDatabaseMvx(&run.database);
  if (!mvxCheck("InitDatabaseMvx")) return 0;
  CreateDatabaseMvx(stream, run.database);
  // Another kind of file (a renamed text file, say) gives a root of its own
  // tag, or too few bytes for a chunk's head, and nothing to convert:
  // refused, not imported as an empty scene. What the toolkit said of its
  // bytes would only hide that in a log.
  const MvxChunk *root = run.database ? run.database->root : nullptr;
  if (root && (!IsRootTagMvx(root->tag) || root->size < kChunkHeadBytes)) {
    ClearErrListMvx();
    errno = 0;  // a stale system text is no reason: the bytes are
    messageSetLastError("qvmvx", 46, path);
    return 0;
  }
  // A file shorter than its first chunk says (an interrupted copy) is
  // refused before the host's scene is touched.
  long declared = 0, held = 0;
  if (cutShort(path, declared, held)) {
    ClearErrListMvx();
    errno = 0;
    messageSetLastError("qvmvx", 47, path, held, declared);
    return 0;
  }
  if (!mvxCheck("CreateDatabaseMvx")) return 0;

  // The host's earlier scene is discarded.
  modelFree(run.scene);
  modelInit(run.scene);
  applyUnitsAndAxes(run.options);
  if (!prepareLayerAndBlock(run)) return 0;

  if (!applyMeshSettings(run) || !applyBackground(run) || !applyFog(run)) return 0;
  if (!mvxConvertMaterials(run)) return 0;
  int meshes = mvxConvertMeshes(run);
  mvxFreeMaterials(run);
  if (!meshes) return 0;
  if (!run.options.importKeyframes && !mvxMakeCameraView(run)) return 0;
  if (!mvxConvertLights(run) || !mvxPlaceKeyframes(run)) return 0;
  return finish(run);
}

}  // namespace

int mvxMakeCameraView(mvxRun &run) {
  model *m = run.scene;
  MvxViewport *viewport = nullptr;
  InitViewportMvx(&viewport);
  GetViewportMvx(run.database, &viewport);
  if (!mvxCheck("GetViewportMvx")) {
    ReleaseViewportMvx(&viewport);
    return 0;
  }
  modelMeasureExtents(m);
  if (!viewport) {
    modelFitView(m);
    return 1;
  }
  vec3 lo, hi;
  modelGetExtents(m, &lo, &hi);
  float size = length(hi, lo);
  vec3 centre{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
  int result = 1;
  const FixedView *fixed = nullptr;
  for (const FixedView &f : kFixedViews)
    if (f.kind == viewport->viewKind) fixed = &f;
  if (fixed) {
    view v;
    viewInit(&v, fixed->projection, size);
    v.center = centre;
    viewSetInclination(&v, fixed->inclination, 0);
    if (fixed->setsAzimuth) viewSetAzimuth(&v, fixed->azimuth, 0);
    modelSetView(m, &v);
  } else if (viewport->viewKind == 8) {
    result = cameraView(run, *viewport, size);
  } else {
    modelFitView(m);
  }
  ReleaseViewportMvx(&viewport);
  return result;
}

int mvxImport(model *scene, const char *path, progressFunc progress, int steps) {
  if (!scene || !path) {
    messageSetLastError("qvmvx", 5, path ? path : "");
    return 0;
  }
  mvxRun run;
  run.scene = scene;
  run.options = mvxOptions();

  SetContinueAfterErrorsMvx(run.options.continueAfterErrors);
  ClearErrListMvx();
  if (!mvxCheck("ClearErrListMvx")) return 0;
  const MvxError *list = ReturnErrorListMvx();
  if (!mvxCheck("ReturnErrorListMvx")) return 0;
  if (!list) {
    messageSetLastError("qvmvx", 12);
    return 0;
  }

  run.options.progress = progress;
  run.options.progressSteps = steps > 5 ? steps : 5;
  run.options.progressDone = 0.0f;
  mvxReport(run, 0.0f);

  int result = 0;
  try {
    result = importSteps(run, path);
  } catch (...) {
    // Memory running out: the toolkit lets go of the file as on any failure.
    ReleaseDatabaseMvx(&run.database);
    CloseAllFilesMvx();
    throw;
  }
  if (!result) {
    ReleaseDatabaseMvx(&run.database);
    CloseAllFilesMvx();
  }
  return result;
}
