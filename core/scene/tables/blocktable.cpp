#include "blocktable.h"

#include <cstring>

#include "entity.h"
#include "instance.h"
#include "lampsocket.h"
#include "lamptable.h"
#include "model.h"
#include "modelapi.h"
#include "modelcopy.h"
#include "polygon.h"
#include "table_walk.h"
#include "weld.h"
#include "entity_ring.h"

namespace {

block *asBlock(namedRecord *r) { return reinterpret_cast<block *>(r); }

// While set, blockClear leaves lamps whose last instance goes.
bool keepLamps = false;

template <typename Visit>
void forEachEntity(block *b, Visit visit) {
  if (!b->entities) return;
  std::vector<entity *> ring;
  entity *e = b->entities;
  do {
    ring.push_back(e);
    e = e->next;
  } while (e != b->entities);
  for (entity *c : ring) visit(c);
}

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

void blockTableInit(blockTable *table) { namedTableInit(&table->core, sizeof(block), 32, "BLK%08x"); }

void blockTableFree(model *m) { releaseAll(m, false); }

void blockTableFreeKeepLamps(model *m) {
  keepLamps = true;
  releaseAll(m, false);
  keepLamps = false;
}

void blockTableFreeBulk(model *m) { releaseAll(m, true); }

void blockTableSort(blockTable *table) { namedTableSort(&table->core); }

block *blockTableFind(blockTable *table, const char *name) {
  return asBlock(namedTableFind(&table->core, name));
}

block *blockTableAdd(blockTable *table, const char *name) {
  return asBlock(namedTableAdd(&table->core, name, nullptr));
}

int blockTableDelete(blockTable *table, block *b) {
  if (!b || b->referenceCount > 0) return 0;
  namedTableRemove(&table->core, &b->base);
  return 1;
}

int blockRename(blockTable *table, block *b, const char *name) {
  return b ? namedTableRename(&table->core, &b->base, name) : 0;
}

int blockTableCount(blockTable *table) { return namedTableCount(&table->core); }
block *blockTableGet(blockTable *table, int i) { return asBlock(namedTableGet(&table->core, i)); }

unsigned blockTableMemSize(blockTable *table) {
  return static_cast<unsigned>(sizeof(blockTable)) + namedTableMemSize(&table->core);
}

void blockTableClearMarks(blockTable *table, int copyFlags) {
  if (!(copyFlags & COPY_BLOCKS)) return;
  tableForEach<block>(table->core, [](block *b) { b->flags &= ~RECORD_COPIED; });
}

int blockClear(model *m, block *b) {
  if (!b) return 0;
  if (b->socket) {
    lampSocketFree(m, b->socket);
    b->socket = nullptr;
  }
  freeLampInstances(m, b->lampInstances);
  int ok = 1;
  forEachEntity(b, [&](entity *e) {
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
  if (!blockClear(m, b)) return 0;
  return blockTableDelete(&m->blocks, b);
}

int blockAddEntity(block *b, entity *e) {
  if (!b || !e || e->owner) return 0;
  entityRingAppend(&b->entities, e);
  b->entities = e;  // the newest entity heads the ring
  e->owner = b;
  return 1;
}

int blockRemoveEntity(block *b, entity *e) {
  if (!b || !e || e->owner != b) return 0;
  if (e->next == e) {
    b->entities = nullptr;
  } else {
    e->prev->next = e->next;
    e->next->prev = e->prev;
    if (b->entities == e) b->entities = e->next;
  }
  e->next = e->prev = nullptr;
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
  lamp *l = modelAddLamp(m, b->base.name, b->socket->kind);
  if (l && blockSetLamp(m, b, l, b)) {
    b->flags |= BLOCK_DEFAULT_LAMP;
    return 1;
  }
  b->flags &= ~BLOCK_DEFAULT_LAMP;
  return 0;
}

void blockWeldVertices(model *m, block *b, float tolerance, float angle, int selectedOnly) {
  if (!b) return;
  bool whole = (b->flags & BLOCK_WELD_WHOLE) || !selectedOnly;
  weldBegin(tolerance, angle);
  forEachEntity(b, [&](entity *e) {
    if ((e->flags & ENTITY_POLYGON) && (whole || (e->flags & ENTITY_SELECTED)))
      modelWeldEntity(m, e);
  });
  weldEnd(0);
  forEachEntity(b, [&](entity *e) {
    if (!(e->flags & ENTITY_INSTANCE)) return;
    if (!whole && !(e->flags & (ENTITY_SELECTED | ENTITY_PARTLY_SELECTED))) return;
    int inner = (e->flags & ENTITY_SELECTED) ? 0 : (whole ? 0 : selectedOnly);
    blockWeldVertices(m, e->geometry.instance->block, tolerance, angle, inner);
  });
}

void blockWeldEntities(model *m, block *b, int flag) {
  if (!b) return;
  if (b->flags & BLOCK_WELD_WHOLE) flag = 0;
  forEachEntity(b, [&](entity *e) { entityDropNormals(m, e, flag); });
}

void blockTransformEntities(block *b, float sx, float sy, float sz) {
  if (!b) return;
  forEachEntity(b, [&](entity *e) { entityScale(e, sx, sy, sz); });
}

block *blockCopyToModel(model *m, block *b, layer *l, int copyFlags) {
  if (!b) return nullptr;
  block *existing = blockTableFind(&m->blocks, b->base.name);
  if (existing == b) return b;
  block *copy = existing;
  if (existing) {
    if (!(copyFlags & COPY_BLOCKS) || (existing->flags & RECORD_COPIED)) return existing;
    if (!blockClear(m, existing)) return nullptr;
  } else {
    copy = blockTableAdd(&m->blocks, b->base.name);
    if (!copy) return nullptr;
  }
  bool ok = true;
  // The source ring is walked from its head in ring order; each copy is
  // linked in front, as blockAddEntity does for any new entity.
  forEachEntity(b, [&](entity *e) {
    if (ok) ok = entityCopyToModel(m, copy, e, l, copyFlags) != 0;
  });
  if (ok) {
    copy->flags = b->flags | BLOCK_COPIED_IN;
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

int blockTableMerge(model *m, blockTable *table, int copyFlags) {
  tableForEach<block>(table->core, [&](block *b) {
    blockCopyToModel(m, b, m->currentLayer, copyFlags);
  });
  return 1;
}
