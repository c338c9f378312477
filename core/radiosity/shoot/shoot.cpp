// Shooting: the shot, the walk over the surface hierarchy, the work on one
// receiver surface and the gathering of unshot energy.
#include "shoot.h"

#include <vector>

#include "attrtable.h"
#include "layertable.h"
#include "mesh.h"
#include "occltree.h"
#include "progressive.h"
#include "qvmessage.h"
#include "refine.h"
#include "shadowray.h"
#include "shoot_private.h"
#include "shootstate.h"
#include "shotcull.h"
#include "surflist.h"
#include "surftree.h"
#include "textureload.h"
#include "vertex.h"

namespace {

// Where an aborted shot stopped, kept for the shooter it belongs to: a shot
// of another shooter in between starts at the beginning and leaves it be.
struct ResumePoint {
  const void *owner;          // the light, or the patch of a ShootingPatch light
  uint32_t serial;            // the light's, so that a new light at a freed light's
                              // address is not taken for it; 0 for a patch
  const surfTreeNode *base;   // the hierarchy walked
  const surfTreeNode *entry;  // the entry whose surface was interrupted
};

std::vector<ResumePoint> resumePoints;

// The shot in progress: where its walk starts shooting, where it stopped.
const surfTreeNode *resumeEntry = nullptr;
const surfTreeNode *stoppedAt = nullptr;

// Set while a receiver no shadow ray can reach is shot: its vertices get
// no light without asking the light.
bool unlitShot = false;

ResumePoint *findResume(const void *owner, uint32_t serial) {
  for (ResumePoint &point : resumePoints)
    if (point.owner == owner && point.serial == serial) return &point;
  return nullptr;
}

// Every point of the owner goes: one left by a freed light at the same
// address can never be used again.
void forgetResume(const void *owner) {
  std::erase_if(resumePoints, [owner](const ResumePoint &point) { return point.owner == owner; });
}

bool layerIsOn(const solSurface *s) {
  return !s->layer || (s->layer->flags & LAYER_ON);
}

const color kBlack = {0.0f, 0.0f, 0.0f};

const color &shotColor(const elementVertex *v) {
  return v && v->reference ? v->reference->colour : kBlack;
}

}  // namespace

int radShootOwned(light *l, const void *owner, uint32_t serial) {
  if (!l) return 0;
  radSetAborted(0);
  const surfTreeNode *base = surfTreeGet();
  resumeEntry = nullptr;
  stoppedAt = nullptr;
  if (const ResumePoint *point = findResume(owner, serial); point && base && point->base == base)
    resumeEntry = point->entry;

  // A texture that cannot be loaded is looked for once in the whole shot.
  const int once = textureGetLoadPassOnce();
  textureNewLoadPass(1);
  int shot = 0;
  if (!occlUpdate()) {
    // The message is the rebuild's.
  } else if (!lightPrepare(l)) {
    messageSetLastError("qvmsg", 12860, l->name ? l->name : lightTypeName(l));
  } else {
    shotCullBegin(l);
    radShootSurfaces(l);
    shotCullEnd();
    lightFinish(l);
    shot = 1;
    if (radWasAborted()) {
      ResumePoint *point = findResume(owner, serial);
      if (!point) point = &resumePoints.emplace_back();
      *point = ResumePoint{owner, serial, base, stoppedAt};
    } else {
      forgetResume(owner);
      surfListMarkEnergyDirty();
    }
  }
  resumeEntry = nullptr;
  shootSetReceiver(nullptr);  // the last receiver may be deleted before the next shot
  textureNewLoadPass(once);
  return shot;
}

int radShoot(light *l) {
  return l ? radShootOwned(l, l, l->serial) : 0;
}

void radShootSurfaces(light *l) {
  const surfTreeNode *base = surfTreeGet();
  if (!l || !base) return;
  const surfTreeNode *end = base->skip;
  const surfTreeNode *resume = resumeEntry;
  const surfTreeNode *unreachedEnd = nullptr;  // end of a subtree no ray reaches
  for (const surfTreeNode *node = base; node < end;) {
    if (lightCullsBox(l, &node->box)) {
      node = node->skip;
      continue;
    }
    if (node >= unreachedEnd && shotCullBox(&node->box)) unreachedEnd = node->skip;
    solSurface *s = node->surface;
    // Entries before the resume point hold this light already; comparing
    // positions also resumes after an interrupted surface that was removed.
    if (s && layerIsOn(s) && !(s->flags & SURF_EXCLUDED) && !(resume && node < resume)) {
      resume = nullptr;
      if (node < unreachedEnd)
        radShootUnreached(l, s);
      else
        radShootSurface(l, s);
      if (radWasAborted()) {
        stoppedAt = node;
        return;
      }
    }
    ++node;
  }
}

void radShootSurface(light *l, solSurface *surface) {
  if (!l || !surface || lightCannotReach(l, surface)) return;
  shootSetReceiver(surface);
  if (!unlitShot) {
    l->kind->receiverSetup(l->record, surface, l->flags & LIGHT_NO_SHADOWS);
    shotCullForget(surface);
  }
  shooterPair pair;
  shooterPairSet(&pair, l, surface);
  if (refineShootSurface(l, surface, &pair)) {
    // Elements split so far stay split; none of the light stays.
    vertexRefsClear();
    shotCullForget(surface);
    return;
  }
  if (!(l->flags & LIGHT_NO_UNSHOT)) {
    const color &reflectance = surface->attr ? surface->attr->effectiveReflectance : kBlack;
    for (solPatch *p = surface->patches; p; p = p->next) {
      radNodeGather(p->root, p->area, &reflectance);
      p->unshot = colorMagnitude(&p->root->unshot);
    }
  }
  if (l->flags & LIGHT_NO_DIRECT)
    vertexRefsClear();
  else
    vertexRefsApply(nullptr, radApplyVertexShot);
  surfInvalidateColors(surface, 0xFFFE, 0);
}

void radShootUnreached(light *l, solSurface *surface) {
  if (!l || !surface || lightCannotReach(l, surface)) return;
  // An unlit shot that split nothing leaves the surface as it found it,
  // and so would the next one.
  if (shotCullSettled(surface)) {
    surface->flags |= SURF_COLORS_STALE;
    return;
  }
  const int splits = refineSplitCount();
  unlitShot = true;
  radShootSurface(l, surface);
  unlitShot = false;
  if (!radWasAborted() && splits == refineSplitCount()) shotCullMarkSettled(surface);
}

void radVertexIrradiance(light *l, elementVertex *v, shooterPair *pair) {
  if (v->reference) return;
  if (unlitShot) {
    // Black and without value, as a light whose every ray is blocked leaves it.
    if (vertexRef *ref = vertexRefAdd(v)) v->reference = ref;
    return;
  }
  // Null (no normal part) goes back to the surface's plane normal.
  shootSetReceiverNormal(vertexNormalPart(v));
  vertexRef *ref = vertexRefAdd(v);
  if (!ref) return;
  v->reference = ref;
  const lightClass *kind = l->kind;
  int lit = kind->irradianceAtVertex &&
            kind->irradianceAtVertex(l->record, pair, v, l->flags & LIGHT_NO_SHADOWS, &ref->colour);
  if (!lit) {
    ref->colour = kBlack;
    return;
  }
  ref->hasValue = 1;
  if (l->flags & LIGHT_DELETED) colorNegate(&ref->colour, &ref->colour);
}

void radApplyVertexShot(vertexRef *reference, void *) {
  if (!reference->hasValue || !reference->vertex) return;
  elementVertex *v = reference->vertex;
  colorAdd(&v->colour, &v->colour, &reference->colour);
}

void radNodeGather(solElement *node, float area, const color *reflectance) {
  if (node->kind == ELEMENT_LEAF) {
    elementVertex *const *c = node->corners;
    color mean;
    if (c[3])
      colorAverage4(&mean, &shotColor(c[0]), &shotColor(c[1]), &shotColor(c[2]), &shotColor(c[3]));
    else
      colorAverage3(&mean, &shotColor(c[0]), &shotColor(c[1]), &shotColor(c[2]));
    colorAddMultiplyScaled(&node->unshot, &node->unshot, reflectance, &mean, area);
    return;
  }
  node->unshot = kBlack;
  for (solElement *child : node->children) {
    if (!child) continue;
    radNodeGather(child, area * 0.25f, reflectance);
    colorAdd(&node->unshot, &node->unshot, &child->unshot);
  }
}

int radLightIrradianceAt(light *l, solSurface *surface, const vec3 *point, const vec3 *normal,
                         color *colour) {
  *colour = kBlack;
  if (!l || !surface || lightCannotReach(l, surface)) return 0;
  shootSetReceiver(surface);
  shootSetReceiverNormal(normal);
  shooterPair pair;
  shooterPairSet(&pair, l, surface);
  const lightClass *kind = l->kind;
  int lit = kind->irradianceAt &&
            kind->irradianceAt(l->record, &pair, point, l->flags & LIGHT_NO_SHADOWS, colour);
  if (!lit) {
    *colour = kBlack;
    return 0;
  }
  if (l->flags & LIGHT_DELETED) colorNegate(colour, colour);
  return lit;
}

void radClearResume(void) {
  resumePoints.clear();
  resumeEntry = nullptr;
  stoppedAt = nullptr;
}
