/*
 * Recreates entities and blocks of one model inside another, matching blocks to the target's own
 * by name. Entity and block copying call each other: an instance first brings in the block it
 * places, that block copies its entities, and its lamp instances bring in their lamps and owner
 * blocks. The source model is shared state that has to be set before a copy starts and reset
 * afterwards, since it is where texture orientations are looked up.
 */
#include "modelcopy.h"

#include "attrtable.h"
#include "blockcontents.h"
#include "blocktable.h"
#include "entity_ring.h"
#include "entity.h"
#include "instance.h"
#include "lampinstancecopy.h"
#include "lampsocket.h"
#include "lamptable.h"
#include "layertable.h"
#include "model.h"
#include "modelapi.h"
#include "polygon.h"
#include "polygontexture.h"

namespace {

model *copySource = nullptr;

}  // namespace

void modelSetCopySource(model *source) { copySource = source; }
model *modelGetCopySource(void) { return copySource; }

int entityCopyToModel(model *m, block *b, entity *e, layer *inherited, int copyFlags) {
  if (!e) return 0;
  // Only an instance hands this layer on, to the block it places; the copy itself gets the
  // entity's own layer.
  layer *inEffect = entityLayerInEffect(e, inherited);
  uint16_t byLayer = e->flags & ENTITY_BYLAYER;
  if (e->flags & ENTITY_POLYGON) {
    layer *l = layerCopyToModel(m, e->layer, copyFlags);
    attr *a = byLayer ? nullptr : attrCopyToModel(m, e->attr, copyFlags);
    entity *copy = modelNewEntity(m, b);
    if (!copy) return 0;
    polygon *source = e->geometry.polygon;
    polygon *p = polygonCopyLayout(m, source, source->flags);
    // The new entity is already linked in, so it has to be deleted here. The polygon count is
    // raised only after this last way out, so a failure leaves it untouched.
    if (!p) {
      modelDeleteEntity(m, copy);
      return 0;
    }
    ++m->polygonCount;
    if (source->flags & POLYGON_TEXTURE_MAPPED) {
      textureOrientation *o =
          copySource ? texOrientHashFind(&copySource->orientations, source) : nullptr;
      // Without a source model or a stored orientation the flag is dropped, so a copied polygon is
      // never marked as mapped without a mapping.
      if (o) {
        textureOrientation copy = *o;
        texOrientHashSet(&m->orientations, p, &copy);
      }
      else p->flags &= ~POLYGON_TEXTURE_MAPPED;
    }
    copy->layer = l;
    copy->attr = a;
    copy->flags |= byLayer;
    polygonSetGeometry(copy, p);
    return 1;
  }
  if (e->flags & ENTITY_INSTANCE) {
    instance *source = e->geometry.instance;
    block *placed = blockCopyToModel(m, source->block, inEffect, copyFlags);
    if (!placed) return 0;
    layer *l = layerCopyToModel(m, e->layer, copyFlags);
    attr *a = byLayer ? nullptr : attrCopyToModel(m, e->attr, copyFlags);
    // No lamp instances are passed, because the source's refer to lamps and blocks of the other
    // model; the merge below translates them.
    entity *copy = modelAddInstance(m, b, placed, &source->matrix, nullptr, a, l);
    if (!copy) return 0;
    instance *i = copy->geometry.instance;
    i->flags = source->flags;
    if (!lampInstancesMerge(m, &i->lampInstances, source->lampInstances, copyFlags)) {
      modelDeleteEntity(m, copy);
      return 0;
    }
    copy->flags = static_cast<uint16_t>((copy->flags & ~ENTITY_BYLAYER) | byLayer);
    return 1;
  }
  return 0;
}

block *blockCopyToModel(model *m, block *b, layer *l, int copyFlags) {
  if (!b) return nullptr;
  block *existing = blockTableFind(&m->blocks, b->base.name);
  if (existing == b) return b;
  block *copy = existing;
  if (existing) {
    // With COPY_BLOCKS the first use of a name empties and refills the target's block. A second
    // instance of the same block finds RECORD_COPIED and gets the finished block back instead of
    // clearing it again. Without COPY_BLOCKS the target's block stands as it is.
    if (!(copyFlags & COPY_BLOCKS) || (existing->flags & RECORD_COPIED)) return existing;
    if (!blockClear(m, existing)) return nullptr;
  } else {
    copy = blockTableAdd(&m->blocks, b->base.name);
    if (!copy) return nullptr;
  }
  bool ok = true;
  // The source ring is walked from its head in ring order; each copy is
  // linked in front, as blockAddEntity does for any new entity.
  for (entity *e : entityRingOf(b->entities))
    if (ok) ok = entityCopyToModel(m, copy, e, l, copyFlags) != 0;
  if (ok) {
    copy->flags = b->flags | BLOCK_COPIED_IN;
    // The mark must be set before the lamp instances are merged: one of them may name this very
    // block as owner, and the nested call would otherwise clear the entities just copied.
    if (copyFlags & COPY_BLOCKS) copy->flags |= RECORD_COPIED;
    copy->basePoint = b->basePoint;
    copy->focusPoint = b->focusPoint;
    if (b->socket) {
      copy->socket = lampSocketCopy(m, b->socket);
      ok = copy->socket != nullptr;
    }
  }
  if (ok) ok = lampInstancesMerge(m, &copy->lampInstances, b->lampInstances, copyFlags) != 0;
  if (!ok) {
    blockClear(m, copy);
    blockTableDelete(&m->blocks, copy);
    return nullptr;
  }
  return copy;
}

int lampInstancesMerge(model *m, lampInstance **list, const lampInstance *source, int copyFlags) {
  return lampInstancesCopyWith(
      m, list, source,
      [&](const lampInstance *s) { return lampCopyToModel(m, s->lamp, copyFlags); },
      [&](const lampInstance *s) {
        return blockCopyToModel(m, s->owner, m->currentLayer, copyFlags);
      });
}
