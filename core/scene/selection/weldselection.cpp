// Welding what the selection list names.
#include "blocktable.h"
#include "entity.h"
#include "instance.h"
#include "selection_private.h"
#include "weld.h"

// Works from a copy of the list. Selected polygons weld together in one begin/end pass; blocks
// follow one by one, with 0 for a whole instance and 1 for a partly selected one.
void modelWeldSelection(model *m, float distance, float angle) {
  std::vector<entity *> listed = selectionListed(m);
  weldBegin(distance, angle);
  for (entity *e : listed)
    if ((e->flags & ENTITY_POLYGON) && (e->flags & ENTITY_SELECTED)) modelWeldEntity(m, e);
  weldEnd(0);
  for (entity *e : listed) {
    block *b = blockOfInstance(e);
    if (!b || !(e->flags & (ENTITY_SELECTED | ENTITY_PARTLY_SELECTED))) continue;
    blockWeldVertices(m, b, distance, angle, (e->flags & ENTITY_SELECTED) ? 0 : 1);
  }
}
