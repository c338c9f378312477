/*
 * Fills, empties and edits the contents of blocks, and keeps entity ownership in step with the
 * rings the entities are linked in. An entity's owner names the block whose ring holds it; a null
 * owner stands for the model's top level or for no ring. Deletion unlinks first, then frees the
 * geometry, then returns the record to the entity pool, so no ring keeps a pointer to a freed
 * entity. Releasing all blocks goes through blockClear one block at a time, or in bulk just drops
 * the pointers.
 */
#include "blockcontents.h"

#include "entity.h"
#include "entity_ring.h"
#include "lampsocket.h"
#include "lamptable.h"
#include "modelrecord.h"
#include "polygon.h"
#include "selectsets.h"
#include "table_walk.h"

namespace {

// While set, blockClear leaves lamps whose last instance goes.
bool keepLamps = false;

// Several visitors unlink and free the entity they are given, so the walk must not depend on that
// entity's links after the visit.
template <typename Visit>
void forEachEntity(block *b, Visit visit) {
  for (entity *c : entityRingOf(b->entities)) visit(c);
}

// Takes e out of the ring headed by head (the next entity heads it when e did).
void unlinkFromRing(entity *&head, entity *e) {
  // A single entity is its own neighbour, so removing it leaves an empty ring, which is a null
  // head.
  if (e->next == e) {
    head = nullptr;
  } else {
    e->prev->next = e->next;
    e->next->prev = e->prev;
    if (head == e) head = e->next;
  }
  e->next = e->prev = nullptr;
}

// The head moves on and the lamp pointer is read before the instance is freed, since neither can
// be read afterwards. The lamp's deletion is tried only once this instance has gone.
void freeLampInstances(model *m, lampInstance *&list) {
  while (lampInstance *li = list) {
    list = li->next;
    lamp *l = li->lamp;
    lampInstanceFree(m, li);
    if (l && !keepLamps) lampTableDelete(&m->lamps, l);
  }
}

// Frees every block; in bulk mode the records of its entities are left to
// the pools, which the caller releases next.
void releaseAll(model *m, bool bulk) {
  tableForEach<block>(m->blocks.core, [&](block *b) {
    if (!bulk) {
      blockClear(m, b);
    } else {
      b->socket = nullptr;
      b->lampInstances = nullptr;
      b->entities = nullptr;
    }
  });
  namedTableFree(&m->blocks.core);
}

}  // namespace

void blockTableFree(model *m) { releaseAll(m, false); }

void blockTableFreeKeepLamps(model *m) {
  // The flag is up only during this release, so later calls of blockClear try to delete lamps
  // again.
  keepLamps = true;
  releaseAll(m, false);
  keepLamps = false;
}

void blockTableFreeBulk(model *m) { releaseAll(m, true); }

int blockClear(model *m, block *b) {
  if (!b) return 0;
  if (b->socket) {
    lampSocketFree(m, b->socket);
    b->socket = nullptr;
  }
  freeLampInstances(m, b->lampInstances);
  int ok = 1;
  forEachEntity(b, [&](entity *e) {
    // The walk cannot be stopped from inside, so after a failed removal the remaining visits do
    // nothing and those entities stay in the block.
    if (!ok) return;
    if (!blockRemoveEntity(b, e)) {
      ok = 0;
      return;
    }
    entityFreeGeometry(m, e);
    poolFree(&m->entityPool, e);
  });
  return ok;
}

int blockDelete(model *m, block *b) {
  // The table entry goes only when the contents are gone; after a failure the block remains in the
  // table.
  if (!blockClear(m, b)) return 0;
  return blockTableDelete(&m->blocks, b);
}

int blockAddEntity(block *b, entity *e) {
  // Top-level entities have no owner either, so this check does not catch them: take them out with
  // modelUnlinkEntity before adding them to a block.
  if (!b || !e || e->owner) return 0;
  entityRingAppend(&b->entities, e);
  b->entities = e;  // the newest entity heads the ring
  e->owner = b;
  return 1;
}

int blockRemoveEntity(block *b, entity *e) {
  if (!b || !e || e->owner != b) return 0;
  unlinkFromRing(b->entities, e);
  e->owner = nullptr;
  return 1;
}

int blockDeleteMarkedEntities(model *m, block *b) {
  int ok = 1;
  forEachEntity(b, [&](entity *e) {
    if (ok && (e->flags & ENTITY_SELECTED)) ok = modelDeleteEntity(m, e);
  });
  return ok;
}

int blockDeleteEntitiesOfLayer(model *m, block *b, layer *l) {
  int ok = 1;
  forEachEntity(b, [&](entity *e) {
    if (ok && e->layer == l) ok = modelDeleteEntity(m, e);
  });
  return ok;
}

void blockSetFocusPoint(block *b, const vec3 *point, int away) {
  if (!b || !point) return;
  // Either flag makes blockOrientByLayers skip this block, so a focus point of its own wins over
  // those of the layers.
  b->flags |= away ? BLOCK_FOCUS_AWAY : BLOCK_FOCUS;
  b->focusPoint = *point;
  forEachEntity(b, [&](entity *e) {
    if (e->flags & ENTITY_POLYGON) entityOrient(e, point, away, 0);
  });
}

void blockOrientByLayers(block *b) {
  if (!b || (b->flags & (BLOCK_FOCUS | BLOCK_FOCUS_AWAY))) return;
  forEachEntity(b, [](entity *e) {
    if (e->flags & ENTITY_POLYGON) layerOrientToFocus(e->geometry.polygon, e->layer);
  });
}

lampInstance *blockSetLamp(model *m, block *b, lamp *l, block *owner) {
  return lampInstanceListSet(m, &b->lampInstances, l, owner);
}

int blockAttachDefaultLamp(model *m, block *b) {
  if (!b || !b->socket) return 0;
  // The lamp takes the block's name and the socket's kind. The flag set below records success and
  // is cleared when either step fails.
  lamp *l = lampTableAdd(&m->lamps, b->base.name, b->socket->kind);
  if (l && blockSetLamp(m, b, l, b)) {
    b->flags |= BLOCK_DEFAULT_LAMP;
    return 1;
  }
  b->flags &= ~BLOCK_DEFAULT_LAMP;
  return 0;
}

void blockTransformEntities(block *b, float sx, float sy, float sz) {
  if (!b) return;
  forEachEntity(b, [&](entity *e) { entityScale(e, sx, sy, sz); });
}

int modelUnlinkEntity(model *m, entity *e) {
  if (!e || e->owner || !m->entities) return 0;
  unlinkFromRing(m->entities, e);
  modelRemoveFromSelectionSets(m, e);
  return 1;
}

int modelDeleteEntity(model *m, entity *e) {
  if (!e) return 0;
  // The owner decides which ring the entity leaves. Only the top-level path also takes it out of
  // the selection sets.
  int unlinked = e->owner ? blockRemoveEntity(e->owner, e) : modelUnlinkEntity(m, e);
  if (!unlinked) return 0;
  entityFreeGeometry(m, e);
  poolFree(&m->entityPool, e);
  return 1;
}
