// Welding the contents of blocks, down through their instances.
#include "blocktable.h"
#include "entity.h"
#include "entity_ring.h"
#include "instance.h"
#include "weld.h"

void blockWeldVertices(model *m, block *b, float tolerance, float angle, int selectedOnly) {
  if (!b) return;
  // In a whole block the selection flags of polygons are ignored.
  bool whole = (b->flags & BLOCK_WELD_WHOLE) || !selectedOnly;
  weldBegin(tolerance, angle);
  for (entity *e : entityRingOf(b->entities)) {
    if ((e->flags & ENTITY_POLYGON) && (whole || (e->flags & ENTITY_SELECTED)))
      modelWeldEntity(m, e);
  }
  // The weld is process-wide, so it must end before the recursion below begins another one for an
  // inner block.
  weldEnd(0);
  for (entity *e : entityRingOf(b->entities)) {
    if (!(e->flags & ENTITY_INSTANCE)) continue;
    if (!whole && !(e->flags & (ENTITY_SELECTED | ENTITY_PARTLY_SELECTED))) continue;
    // A fully selected instance, or an instance inside a whole block, has its block welded
    // entirely; otherwise a partly selected one passes selectedOnly on.
    int inner = (e->flags & ENTITY_SELECTED) ? 0 : (whole ? 0 : selectedOnly);
    blockWeldVertices(m, e->geometry.instance->block, tolerance, angle, inner);
  }
}

void blockWeldEntities(model *m, block *b, int flag) {
  if (!b) return;
  if (b->flags & BLOCK_WELD_WHOLE) flag = 0;
  for (entity *e : entityRingOf(b->entities)) entityDropNormals(m, e, flag);
}
