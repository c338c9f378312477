// The items converted into the model: object geometry into blocks,
// instances or plain polygons, lights into lamp blocks, the camera into
// the model's view.
#include <algorithm>
#include <cmath>
#include <new>

#include "blockcontents.h"
#include "blocktable.h"
#include "entity.h"
#include "geommat.h"
#include "geompi.h"
#include "lamptable.h"
#include "lampsocket.h"
#include "lidformat.h"
#include "lwscene.h"
#include "lwsobject.h"
#include "model.h"
#include "modelapi.h"
#include "polygon.h"
#include "qvcolor.h"
#include "qvmessage.h"
#include "tonemap.h"
#include "weld.h"

namespace {

using qvgeom::kPiF;

float luminance(const float c[3]) {
  return colorAbsLuminance(c[0], c[1], c[2]);
}

// The red component of the tone map (or its inverse) applied to grey v.
float mapGrey(const toneMap *map, float v) {
  color grey;
  colorSetGray(&grey, v);
  float out[3];
  toneMapApply(map, &grey, out);
  return out[0];
}

// Goes the other way from mapGrey: gives the value that the tone map shows as grey v.
// LampIntensity and fitSpotCone use it to get from a displayed brightness back to a light
// quantity.
float unmapGrey(const toneMap *map, float v) {
  const float grey[3] = {v, v, v};
  color out;
  toneMapInverse(map, grey, &out);
  return out.r;
}

// Reads the object's file into the block (or the model) through the matrix.
int readGeometry(LWObject &object, model *m, LWScene &scene, int pass, const mat4 &placement) {
  LWObjectLoader loader(object.SourceName(), object.name.c_str(), m, &scene, object.itemBlock,
                        scene.LayerFor(m, object, pass), placement, object.shadowOptions);
  if (!loader.ReadObject()) return 0;
  // Finish later needs the polygons paired with their attributes. A failed read has returned
  // before this point and records none.
  object.polygonSurfaces.insert(object.polygonSurfaces.end(), loader.polygons.begin(),
                                loader.polygons.end());
  return 1;
}

}  // namespace

// ---- Objects ----

int LWObject::Convert(model *m, LWScene &scene, int pass) {
  // With a block per object, pass 1 reads geometry into the block and pass 0 places an instance of
  // it, so pass 1 must run first. In block modes 1 and 2 pass 1 does nothing and pass 0 reads the
  // polygons already placed.
  mat4 world, placement;
  switch (scene.m_options.blockMode) {
    case 0:
      if (pass == 1) {
        // An equal object converted earlier has filled this block, so its file is not read again;
        // pass 0 still gives this object an instance of its own.
        if (scene.BlockFor(m, *this, 0, &itemBlock)) return 1;
        return readGeometry(*this, m, scene, 1, scene.importMatrix);
      }
      if (itemBlock) {
        WorldMatrix(&world);
        // The block's content went through importMatrix already, so the instance matrix must undo
        // that, apply the world matrix and import again. A point ends up where world x
        // importMatrix puts it in the other block modes.
        scene.ItemMatrixToModel(&placement, world);
        if (!modelAddInstance(m, nullptr, itemBlock, &placement, nullptr, nullptr,
                              scene.LayerFor(m, *this, 0)))
          throw std::bad_alloc();
      }
      return 1;
    case 1:
    case 2:
      if (pass == 1) return 1;
      WorldMatrix(&world);
      geomMat4Mul(&placement, &world, &scene.importMatrix);
      // Block mode 1 collects the objects in the scene's one block; mode 2 passes null, so the
      // polygons go straight into the model.
      itemBlock = scene.m_options.blockMode == 1 ? scene.itemBlock : nullptr;
      return readGeometry(*this, m, scene, 0, placement);
    default:
      return 1;
  }
}

// Applies what needs the finished polygons and the scene's surface table: two-sidedness, smoothing
// and texture orientation. Polygons whose attribute has no entry in that table are left as read.
void LWObject::Finish(model *m, LWScene &scene) {
  mat4 W, I;
  WorldMatrix(&W);
  // A singular world matrix, such as one with a zero scale, has no inverse; the adjoint always
  // exists and takes its place for the texture orientation.
  if (!geomMat4Invert(&I, &W)) geomMat4Adjoint(&I, &W);
  struct Smooth {
    entity *e;
    attr *a;
    float angle;
  };
  std::vector<Smooth> smooth;
  for (auto &[e, a] : polygonSurfaces) {
    auto found = scene.surfaces.find(a);
    if (found == scene.surfaces.end()) continue;
    const LWSurface &surface = *found->second;
    if ((surface.flags & lwSurfaceDoubleSided) && (e->flags & ENTITY_POLYGON))
      polygonSetTwoSided(e->geometry.polygon, 1);
    if (surface.flags & lwSurfaceSmooth) {
      polygonAddNormals(m, &e->geometry.polygon);
      smooth.push_back({e, a, surface.smoothingAngle});
    }
    SetTextureOrientation(surface.texture, scene, m, e, &W, &I);
  }
  // Sorting by attribute address brings the polygons of one surface together; which surface comes
  // first does not matter. The stable sort keeps reading order within a surface.
  std::stable_sort(smooth.begin(), smooth.end(), [](const Smooth &x, const Smooth &y) {
    return reinterpret_cast<uintptr_t>(x.a) < reinterpret_cast<uintptr_t>(y.a);
  });
  // Handles one run of equal attributes at a time: for A A B the run 0 to 1 is welded, and the
  // lone B is skipped because it has no neighbour to smooth with. A run shares one surface
  // description, so its first angle holds for the whole run.
  for (std::size_t first = 0; first < smooth.size();) {
    std::size_t last = first;
    while (last + 1 < smooth.size() && smooth[last + 1].a == smooth[first].a) ++last;
    if (last > first) {
      modelWeldBegin(0.0f, smooth[first].angle);
      for (std::size_t i = first; i <= last; ++i) modelWeldEntity(m, smooth[i].e);
      modelWeldEnd(1);
    }
    first = last + 1;
  }
}

// ---- Lights ----

float LWLight::LampIntensity(const LWScene &scene, int forSun, const toneMap *map) const {
  // D is the distance at which the light has faded to nothing: the range when a falloff type is
  // set, else the reciprocal of falloff (0.25 gives 4), else 0 for no fading.
  const LWImportOptions &o = scene.m_options;
  const float I = intensity;
  const float D = (falloffType != 0 && range > 0) ? range : falloff > 0 ? 1 / falloff : 0;
  const float lum = luminance(color);
  // Rule 2 works from the mean distance of the lights to their targets.
  float d = o.lightMode == 2 ? o.averageTargetDistance : o.lightDistance;
  float F0;
  if (forSun) {
    F0 = I;
  } else if (o.lightMode == 0 && (!o.useFalloff || D <= 0)) {
    // Without a usable falloff, light mode 0 is a plain ratio that bypasses the tone map:
    // intensity 0.5 at ratio 12000 gives 6000.
    return I * o.lightRatio;
  } else if (D <= 0) {
    F0 = I;
  } else {
    // Brightness fades linearly to zero at D. With useFalloff and D = 5, d is 2 and F0 is 0.6 I.
    // Otherwise the cap at 0.9 D keeps F0 from reaching zero or going negative: d = 2.5 with D = 2
    // becomes 1.8, leaving 0.1 I.
    if (o.useFalloff) d = 0.4f * D;
    d = std::min(d, 0.9f * D);
    F0 = (1 - d / D) * I;
  }
  // The tone map inverse turns the wanted brightness into a luminance, and pi turns that into the
  // illuminance of a white diffuse surface. For a lamp, d squared then gives intensity by the
  // inverse square law; the sun has no such distance.
  float F = unmapGrey(map, F0 * lum) * kPiF;
  if (!forSun) F = F * d * d;
  if (lum > 0.0000001f) F = F / lum;
  return F;
}

// Replaces the cone's cosines so that, after tone mapping, the spot's edge comes close to a linear
// ramp in the cosine. A power curve stands for the spot: if it has fallen to fraction v at cosine
// e, it reaches one half at 0.5^(log e / log v). Both cosines are read and written in place.
void fitSpotCone(const float colour[3], float intensity, float *cosField, float *cosBeam,
                 const toneMap *map) {
  const float lum = luminance(colour);
  const float F = intensity;
  // Black or unlit spots keep their angles; the divisions by lum and F below need both to be
  // nonzero.
  if (lum == 0 || F == 0) return;
  const float D0 = mapGrey(map, F * lum) / lum;
  // A larger cosine is a narrower angle, so the beam must exceed the field. With edge angle 0 they
  // are equal, there is no ramp to fit and the divisor below would be zero.
  if (*cosBeam <= *cosField) {
    *cosBeam = *cosField;
    return;
  }
  // For a field of 90 degrees or wider the ramp is taken from the horizon, so half brightness
  // falls at half the beam's cosine. With t = 0.4 and v = 0.25 the new beam cosine is about 0.63.
  if (*cosField <= 0) {
    const float v = unmapGrey(map, 0.5f * D0 * lum) / lum / F;
    const float t = *cosBeam * 0.5f;
    *cosBeam = t;
    // A beam at or below the horizon has no logarithm: it stays halved.
    if (v < 1 && t > 0) *cosBeam = std::pow(0.5f, std::log(t) / std::log(v));
    return;
  }
  // Bisection on the field cosine a, starting midway. The steps add up to less than half the gap,
  // so a stays strictly between field and beam: for 0.6 and 1.0 it starts at 0.8 with step 0.1.
  float a = (*cosField + *cosBeam) * 0.5f;
  float step = (*cosBeam - *cosField) * 0.25f;
  float e = *cosBeam;
  bool computed = false;
  for (;;) {
    const float r = (a - *cosField) / (*cosBeam - *cosField);
    // r is the ramp's height at a, so at e, midway between a and the beam, the ramp stands at (r +
    // 1) / 2 of full brightness; v is the share of intensity that shows as that.
    const float v = unmapGrey(map, (r + 1) * 0.5f * D0 * lum) / lum / F;
    e = (*cosBeam + a) * 0.5f;
    computed = true;
    // At v of 1 or more the logarithm is not negative and no falling curve fits, so e stays the
    // midpoint.
    if (v >= 1) break;
    e = std::pow(0.5f, std::log(e) / std::log(v));
    // Leaves before log(e) in the next line gets close to zero.
    if (e > 0.99999845f || e < 0.0174533f) break;
    const float g = std::pow(a, std::log(0.5f) / std::log(e));
    const float q = mapGrey(map, g * F * lum) / lum / D0 * 0.5f;
    if (std::fabs(q - r) < 0.0000001f) break;
    a = q > r ? a + step : a - step;
    step *= 0.5f;
    // Halving ends the loop even when q and r never meet: a gap of 1 takes at most 28 rounds.
    if (step <= 0.000000001f) break;
  }
  if (computed) {
    *cosField = a;
    *cosBeam = e;
  }
}

// Pass 1 builds the lamp in the light's block, pass 0 places an instance of that block. The light
// chosen as the sun gets no lamp, since it becomes the natural light.
int LWLight::Convert(model *m, LWScene &scene, int pass) {
  if (this == scene.sunLight) return 1;
  // LightWave's default light is a distant one: a scene lit only by it
  // would come in dark without a word.
  if (lightType == 0 && pass == 1) messageTell("qvlws", MSG_WARNING, 20039, UniqueName().c_str());
  if (lightType < 1 || lightType > 4) return 1;
  if (pass == 0) {
    if (!itemBlock) return 1;
    mat4 world, conjugated, turn, placement;
    WorldMatrix(&world);
    scene.ItemMatrixToModel(&conjugated, world);
    // The lamp emits along -Z; the light shines along its local +Z.
    vec3 forward;
    geomDirTransformXYZ(&forward, 0, 0, -1, &scene.importMatrix);
    geomMat4FromNormal(&turn, &forward);
    // The turn comes first, in the lamp's own coordinates, and the light's placement after it; the
    // other order would also turn the light's position.
    geomMat4Mul(&placement, &turn, &conjugated);
    if (!modelAddInstance(m, nullptr, itemBlock, &placement, nullptr, modelFindAttr(m, ".Default Attr"),
                          m->currentLayer))
      throw std::bad_alloc();
    return 1;
  }
  // An equal light's block already holds its lamp, so only the instance remains to be made in pass
  // 0.
  if (scene.BlockFor(m, *this, 0, &itemBlock) || !itemBlock) return 1;
  // Half of one scene unit in model length: line lights are one unit long and area lights one unit
  // square.
  const float h = scene.m_options.importScale * 0.5f;
  const vec3 origin{0, 0, 0}, down{0, 0, -1};
  lampSocket *socket = nullptr;
  switch (lightType) {
    case 3: {
      const vec3 start{0, 0, h}, end{0, 0, -h}, up{0, 1, 0};
      socket = lampSocketLine(m, &start, &end, &up);
      break;
    }
    case 4: {
      const vec3 c0{h, h, 0}, c1{h, -h, 0}, c2{-h, -h, 0}, c3{-h, h, 0};
      socket = lampSocketPolygon(m, &c0, &c1, &c2, &c3);
      break;
    }
    default:
      socket = lampSocketPoint(m, &origin, &down);
      break;
  }
  if (!socket) throw std::bad_alloc();
  lamp *l = modelAddLamp(m, itemBlock->base.name, lightType);
  if (!l) {
    // No block holds the socket yet, so it is freed here. After the assignment below the block has
    // it, and the next failure path removes only the lamp.
    lampSocketFree(m, socket);
    throw std::bad_alloc();
  }
  itemBlock->socket = socket;
  if (!blockSetLamp(m, itemBlock, l, itemBlock)) {
    modelRemoveLamp(m, l);
    throw std::bad_alloc();
  }
  itemBlock->flags |= 0x1;
  if (shadowType == 0) itemBlock->flags |= 0x40;
  if (shadowType == 1) itemBlock->flags |= 0x10;
  colorSetRgb(&l->color, color);
  colorSetGray(&l->filter, 1.0f);
  const float F = LampIntensity(scene, 0, scene.sceneToneMap);
  switch (lightType) {
    case 2: {
      // The edge angle counts inward from the cone: cone 30 and edge 5 give a field of 30 and a
      // beam of 25 degrees from the axis.
      float cosField = std::cos(coneAngle * kPiF / 180);
      float cosBeam = std::cos((coneAngle - edgeAngle) * kPiF / 180);
      if (!scene.m_options.keepSpotAngles) fitSpotCone(color, F, &cosField, &cosBeam, scene.sceneToneMap);
      lidMakeSpot(&l->distribution, 1.0f, cosField, cosBeam);
      break;
    }
    case 3:
      lidFree(&l->distribution);
      lidMakeDiffuse(&l->distribution, 1.0f);
      lidReplaceFromAnyFile(&l->distribution, scene.IesFileBesideModule("linelws").c_str(), nullptr);
      break;
    case 4:
      lidReplaceFromAnyFile(&l->distribution, scene.IesFileBesideModule("arealws").c_str(), nullptr);
      break;
    default:
      break;
  }
  // Set last, because the cases above build or replace the distribution at unit or file intensity.
  lidSetIntensity(&l->distribution, F);
  return 1;
}

// ---- Camera ----

namespace {

// The view refuses to look along its up axis; a camera pitched straight
// down (a plan) or up still has an orientation: its own up vector gives the
// picture's up, which is the azimuth of a view looking straight down (the
// opposite one looking straight up). False when the eye and the point are
// not on one vertical.
bool lookStraight(view *v, const vec3 &eye, const vec3 &look, const vec3 &cameraUp) {
  const double dx = double(look.x) - eye.x, dy = double(look.y) - eye.y, dz = double(look.z) - eye.z;
  const double across = std::sqrt(dx * dx + dy * dy);
  // Handles only a line of sight with almost no horizontal part and a real height difference. The
  // view is changed only after the tests, so on false the caller can still use viewLookAt on it.
  if (across >= 0.001 || std::fabs(dz) < 0.001) return false;
  const bool down = dz < 0;
  const double ux = down ? cameraUp.x : -cameraUp.x, uy = down ? cameraUp.y : -cameraUp.y;
  if (std::sqrt(ux * ux + uy * uy) < 1e-6) return false;
  v->center = look;
  v->pan = vec3{0, 0, 0};
  v->distance = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
  viewSetInclination(v, down ? 0.0f : 180.0f, 0);
  // The angle is counted from +Y and negated: an up vector along +Y gives 0, one along +X gives
  // -90.
  viewSetAzimuth(v, static_cast<float>(-std::atan2(ux, uy) * 180.0 / qvgeom::kPi), 0);
  const float h = v->nearClip / v->zoom;
  v->window[VIEW_XMIN] = -h;
  v->window[VIEW_XMAX] = h;
  v->window[VIEW_YMIN] = -h / v->aspect;
  v->window[VIEW_YMAX] = h / v->aspect;
  return true;
}

}  // namespace

int LWCamera::Convert(model *m, LWScene &scene, int) {
  // The fitted view supplies the fields that are not set below. The geometry must be in the model
  // by now, as the extents are measured from it.
  modelFitView(m);
  view v = *modelGetView(m);
  LWItem *aim = targetItem;
  targetItem = nullptr;  // the camera looks at the target's point, not along an aimed axis
  LinksChanged();
  mat4 world, M;
  WorldMatrix(&world);
  geomMat4Mul(&M, &world, &scene.importMatrix);
  const vec3 origin{0, 0, 0};
  vec3 eye;
  geomPointTransformV(&eye, &origin, &M);
  vec3 low, high;
  modelGetExtents(m, &low, &high);
  float nearest = 0, farthest = 0;
  for (int i = 0; i < 8; ++i) {
    // The bits of i pick the corner: 5 takes high x, low y and high z.
    const vec3 corner{(i & 1) ? high.x : low.x, (i & 2) ? high.y : low.y, (i & 4) ? high.z : low.z};
    const float dx = corner.x - eye.x, dy = corner.y - eye.y, dz = corner.z - eye.z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (i == 0 || distance > farthest) farthest = distance;
    if (i == 0 || distance < nearest) nearest = distance;
  }
  vec3 look;
  if (aim) {
    mat4 targetWorld, targetM;
    aim->WorldMatrix(&targetWorld);
    geomMat4Mul(&targetM, &targetWorld, &scene.importMatrix);
    const vec3 pivot = aim->Pivot();
    geomPointTransformV(&look, &pivot, &targetM);
  } else {
    // Without a target the camera looks along its local +Z; corner distances from 4 to 10 put the
    // point 7 ahead.
    const vec3 ahead{0, 0, (farthest + nearest) * 0.5f};
    geomPointTransformV(&look, &ahead, &M);
  }
  vec3 up;
  geomDirTransformXYZ(&up, 0, 1, 0, &M);
  // Straight down or up, the camera's up vector holds its bank already.
  if (lookStraight(&v, eye, look, up))
    viewSetTwist(&v, 0, 0);
  else {
    viewLookAt(&v, &eye, &look);
    // Eye and point alone say nothing about bank, so it is added as twist.
    viewSetTwist(&v, motion[5], 0);
  }
  const float aspect = scene.m_options.viewportAspect > 0 ? scene.m_options.viewportAspect : 1.0f;
  viewSetZoom(&v, zoomFactor / aspect, 0);
  // The far plane lies half as far again as the farthest corner, so nothing is cut off: a distance
  // of 100 gives clips of 0.015 and 150.
  viewSetClip(&v, farthest * 1.5f * 0.0001f, farthest * 1.5f);
  modelSetView(m, &v);
  return 1;
}
