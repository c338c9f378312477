// Materials of the mesh file to attributes of the model, with the texture
// of the first texture map and its coordinate transform.
#include <cmath>
#include <cstring>
#include <new>

#include "attrtable.h"
#include "fileio.h"
#include "geompi.h"
#include "model.h"
#include "modelapi.h"
#include "mvxconvert.h"
#include "qvcolor.h"
#include "qvmessage.h"
#include "texture.h"

namespace {

// Makes one attribute per material of the database and keeps both in run.materials, where the mesh
// code finds them by name. The conversion has to run first, since the lookup searches only that
// list. An entry also keeps the transform of a texture that was attached, built once and later
// applied to texture coordinates. The list holds the toolkit's materials until mvxFreeMaterials
// releases them.
constexpr int kMetalShading = 4;

// Setting bit 0x20 folds upper to lower case, 'S' (0x53) to 's' (0x73). The last test holds only
// when both strings end together, so "SX" does not match "SXP".
bool sameNoCase(const char *a, const char *b) {
  for (; *a && *b; ++a, ++b)
    if ((*a | 0x20) != (*b | 0x20)) return false;
  return *a == *b;
}

// Minification filter level and magnification switch from the map's blur.
void filterOfBlur(float blur, int &level, int &on) {
  // Blur 0.5 gives 3.0 and level 3; 0.1 gives 0.6, so level 0 and the switch off; a scaled value
  // above 5 is held at 5.
  float scaled = blur * 6.0f;
  level = scaled >= 5.0f ? 5 : scaled >= 1.0f ? static_cast<int>(scaled) : 0;
  on = level > 0 ? 1 : 0;
}

// Composes offset, rotation and scale in that order about the middle of the unit square: the
// offsets start at -0.5 and get 0.5 back at the end. Scale 2 in u gives m11 2 and offsetU -0.5, so
// u 0.5 stays 0.5 and u 1 becomes 1.5.
mvxTextureTransform transformOf(const MvxMap &map) {
  mvxTextureTransform t{};
  t.kind = map.mirror ? 0x128 : (map.tiling != 1 && map.tiling != 3) ? 0x150 : 0x100;
  t.origin = {0, 0, 0};
  t.uAxis = {1, 0, 0};
  t.vAxis = {0, 1, 0};
  // Stays 1 only when no step below applies, which lets addFace skip the transform.
  t.identity = 1;
  t.m11 = 1;
  t.m22 = 1;
  t.offsetU = -0.5f;
  t.offsetV = -0.5f;
  if (map.offset[0] != 0.0f) {
    t.identity = 0;
    t.offsetU = -map.offset[0] - 0.5f;
  }
  if (map.offset[1] != 0.0f) {
    t.identity = 0;
    t.offsetV = map.offset[1] - 0.5f;
  }
  if (map.rotation != 0.0f) {
    t.identity = 0;
    float a = -map.rotation * qvgeom::kPiF / 180.0f;
    float c = std::cos(a), s = std::sin(a);
    t.m11 = c;
    t.m12 = s;
    t.m21 = -s;
    t.m22 = c;
    // Each new offset needs both old ones, so they are copied first.
    float u = t.offsetU, v = t.offsetV;
    t.offsetU = c * u - s * v;
    t.offsetV = s * u + c * v;
  }
  if (map.scale[0] != 1.0f) {
    t.identity = 0;
    t.m11 *= map.scale[0];
    t.m21 *= map.scale[0];
    t.offsetU *= map.scale[0];
  }
  if (map.scale[1] != 1.0f) {
    t.identity = 0;
    t.m12 *= map.scale[1];
    t.m22 *= map.scale[1];
    t.offsetV *= map.scale[1];
  }
  t.offsetU += 0.5f;
  t.offsetV += 0.5f;
  // Doubled after the shift back, so about the origin: u 1 becomes 2.
  if (map.mirror) {
    t.identity = 0;
    t.m11 *= 2;
    t.m12 *= 2;
    t.m21 *= 2;
    t.m22 *= 2;
    t.offsetU *= 2;
    t.offsetV *= 2;
  }
  return t;
}

attr *convertMaterial(mvxRun &run, const MvxMaterial &material) {
  attr *a = modelAddAttr(run.scene, material.name);
  if (!a) return nullptr;
  color colour;
  colorSetRgb(&colour, material.diffuse);
  float b, c;
  bool metal = false;
  if (material.shading == kMetalShading) {
    float s = material.shininess * material.shininessStrength;
    metal = s >= 0.1f;
    b = metal ? s : 0.0f;
    c = 1.0f;
  } else {
    // Strength 0.5 and shininess 0.25 give d 0.2, b 0.4 and c 1.2.
    float d = 0.4f * material.shininessStrength;
    b = d + (1.0f - d) * material.shininess;
    c = 1.0f + d;
  }
  if (!attrSetMaterial(a, &colour, b, material.transparency, c, 1.0f, 1.0f)) {
    messageSetLastError("qvmvx", 17, material.name);
    return nullptr;
  }
  if (metal) a->flags |= ATTR_METAL;
  if (material.selfIlluminated)
    attrSetGlow(a, &colour, material.selfIllumination * run.options.maxLightRatio);

  const MvxMap &map = material.maps[0];
  if (run.options.readTextures && map.file[0] && !sameNoCase(pathGetExtension(map.file), "SXP")) {
    int level, on;
    filterOfBlur(map.blur, level, on);
    texture *t = textureNew(map.file, &run.scene->textures, level, on);
    if (t)
      attrSetTexture(a, t);
    else
      messageSetLastError("qvmvx", 18, map.file);  // the material stays untextured
  }
  return a;
}

}  // namespace

void mvxApplyTextureTransform(const mvxTextureTransform &t, float &u, float &v) {
  float nu = t.m11 * u + t.m21 * v + t.offsetU;
  float nv = t.m12 * u + t.m22 * v + t.offsetV;
  u = nu;
  v = nv;
}

void mvxFreeMaterials(mvxRun &run) {
  for (mvxMaterialEntry &entry : run.materials) ReleaseMaterialMvx(&entry.material);
  run.materials.clear();
}

mvxFoundMaterial mvxFindMaterial(const mvxRun &run, const char *name) {
  mvxFoundMaterial found;
  if (!name || !name[0]) return found;
  // Searched from the end, so the last of several materials with one name wins. The transform
  // handed out points into the list and holds only while the list is unchanged.
  for (auto it = run.materials.rbegin(); it != run.materials.rend(); ++it) {
    if (!it->material || std::strcmp(it->material->name, name) != 0) continue;
    found.material = it->material;
    found.attribute = it->attribute;
    if (run.options.readTextures && it->hasTransform && it->attribute &&
        (it->attribute->flags & ATTR_TEXTURE_ON))
      found.transform = &it->transform;
    break;
  }
  return found;
}

int mvxConvertMaterials(mvxRun &run) {
  int n = GetMaterialCountMvx(run.database);
  if (!mvxCheck("GetMaterialCountMvx")) return 0;
  if (n <= 0) return 1;
  try {
    run.materials.assign(static_cast<size_t>(n), mvxMaterialEntry{});
  } catch (const std::bad_alloc &) {
    messageSetLastError("qvmvx", 19);
    return 0;
  }
  mvxImportOptions &o = run.options;
  // This stage is a tenth of the whole: 50 materials and 40 steps give 12.5, cut to 12, so reports
  // come at j 13, 25, 37 and 49.
  float interval = n / (o.progressSteps * 0.1f);
  int next = static_cast<int>(interval);
  for (int j = 0; j < n; j++) {
    if (o.progress && next < j) {
      mvxReport(run, j * 0.1f / n + o.progressDone);
      next += static_cast<int>(interval);
    }
    mvxMaterialEntry &entry = run.materials[static_cast<size_t>(j)];
    GetMaterialByIndexMvx(run.database, j, &entry.material);
    if (!mvxCheck("GetMaterialByIndexMvx")) return 0;
    // The blank entry stays in place, and the lookup passes over it.
    if (!entry.material) continue;
    entry.attribute = convertMaterial(run, *entry.material);
    if (!entry.attribute) {
      mvxFreeMaterials(run);
      return 0;
    }
    if (o.readTextures && (entry.attribute->flags & ATTR_TEXTURE_ON)) {
      entry.transform = transformOf(entry.material->maps[0]);
      entry.hasTransform = true;
    }
  }
  o.progressDone += 0.1f;
  return 1;
}
