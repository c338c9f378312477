// Selection by attribute and by layer.
#include "selectby.h"

#include "modelrecord.h"
#include "modelpath.h"
#include "selection.h"
#include "selection_private.h"

namespace {

// Attributes are compared by address, so a null attribute in effect matches only a null entry in
// the list.
bool listed(attr *const *attrs, int count, attr *a) {
  for (int i = 0; i < count; ++i)
    if (attrs[i] == a) return true;
  return false;
}

struct ByAttrs {
  attr *const *attrs;
  int count;
  int mode;
};

bool evaluateAttrs(entity *e, layer *inheritedLayer, attr *inheritedAttr, const ByAttrs &by,
                   int depth) {
  layer *l = entityLayerInEffect(e, inheritedLayer);
  // On a hidden layer the entity is listed without being selected.
  if (!layerShown(l)) return true;
  attr *a = entityAttrInEffect(e, l, inheritedAttr);
  if (e->flags & ENTITY_POLYGON) {
    // An empty list means opposite things: mode 0 then selects each polygon reached, any other
    // mode none.
    bool chosen = by.mode ? (by.count >= 1 && listed(by.attrs, by.count, a))
                          : (by.count < 1 || listed(by.attrs, by.count, a));
    if (chosen) entitySelect(e);
    return chosen;
  }
  block *b = blockOfInstance(e);
  if (!b || depth + 1 >= MODEL_PATH_DEPTH) return false;
  bool any = false;
  // The call stands before `|| any` so that it runs for each child. The other way round, the first
  // chosen polygon would stop the selection of its siblings.
  for (entity *c : entityRingOf(b->entities)) any = evaluateAttrs(c, l, a, by, depth + 1) || any;
  if (any) entitySelectPartly(e);
  return any;
}

bool evaluateLayer(entity *e, layer *inherited, layer *wanted, int depth) {
  layer *l = entityLayerInEffect(e, inherited);
  if (e->flags & ENTITY_POLYGON) {
    // There is no visibility test here, so polygons on a hidden layer can be selected through this
    // way.
    if (l != wanted) return false;
    entitySelect(e);
    return true;
  }
  block *b = blockOfInstance(e);
  // An instance at the last path level is not entered, since its contents could not be given a
  // path entry.
  if (!b || depth + 1 >= MODEL_PATH_DEPTH) return false;
  bool any = false;
  for (entity *c : entityRingOf(b->entities)) any = evaluateLayer(c, l, wanted, depth + 1) || any;
  if (any) entitySelectPartly(e);
  return any;
}

}  // namespace

int modelSelectByAttrs(model *m, attr *const *attrs, int count, int mode) {
  if (count > 0 && !attrs) return 0;
  ByAttrs by = {attrs, count, mode};
  // Top-level entities inherit the current layer and its attribute, the same start as
  // modelPathInEffect uses.
  attr *top = m->currentLayer ? m->currentLayer->attr : nullptr;
  for (entity *e : entityRingOf(m->entities))
    if (evaluateAttrs(e, m->currentLayer, top, by, 0) && !modelListAdd(m, e)) return 0;
  return 1;
}

int modelSelectByLayer(model *m, layer *l) {
  for (entity *e : entityRingOf(m->entities))
    if (evaluateLayer(e, m->currentLayer, l, 0) && !modelListAdd(m, e)) return 0;
  return 1;
}
