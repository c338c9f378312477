/*
 * Manages layers by name around one fixed member, layer "0", which init creates and which deleting
 * and renaming refuse. The switch functions compare or toggle the on and visible bits and tell the
 * occluder trees about a change, so code that writes flags directly bypasses that notice. Removing
 * a layer also clears table->current when it pointed there. Copies match layers by name; those
 * into a model use RECORD_COPIED, cleared beforehand by layerTableClearMarks, to overwrite an
 * existing layer at most once.
 */
#include "layertable.h"

#include <cstdlib>
#include <cstring>

#include "attrtable.h"
#include "modelrecord.h"
#include "patmatch.h"
#include "table_walk.h"

namespace {

layer *asLayer(namedRecord *r) { return reinterpret_cast<layer *>(r); }

bool isLayerZero(const layer *l) { return std::strcmp(l->base.name, "0") == 0; }

template <typename Fn>
void forEachLayer(layerTable *table, Fn fn) {
  tableForEach<layer>(table->core, fn);
}

}  // namespace

layer *layerTableInit(layerTable *table) {
  namedTableInit(&table->core, sizeof(layer), 32, "L%08x");
  table->current = nullptr;
  return layerTableAdd(table, "0");
}

void layerTableFree(layerTable *table) {
  namedTableFree(&table->core);
  table->current = nullptr;
}

void layerTableSort(layerTable *table) { namedTableSort(&table->core); }

layer *layerTableFind(layerTable *table, const char *name) {
  return asLayer(namedTableFind(&table->core, name));
}

layer *layerTableAdd(layerTable *table, const char *name) {
  int created = 0;
  layer *l = asLayer(namedTableAdd(&table->core, name, &created));
  // Just a new layer gets the default switches; one found by name keeps its own.
  if (l && created) l->flags = LAYER_VISIBLE | LAYER_ON;
  return l;
}

int layerTableDelete(layerTable *table, layer *l) {
  if (!l || isLayerZero(l)) return 0;
  // Without this, current would point at a removed record.
  if (table->current == l) table->current = nullptr;
  namedTableRemove(&table->core, &l->base);
  namedTableSort(&table->core);
  return 1;
}

int layerRename(layerTable *table, layer *l, const char *name) {
  if (!l || isLayerZero(l)) return 0;
  if (!namedTableRename(&table->core, &l->base, name)) return 0;
  namedTableSort(&table->core);
  return 1;
}

int layerTableDeleteOff(layerTable *table) {
  int ok = 1;
  // The layer is removed while the walk stands on it, so tableForEach has to cope with losing the
  // record it visits. Sorting waits until the walk is over.
  forEachLayer(table, [&](layer *l) {
    if (!(l->flags & LAYER_ON) && !isLayerZero(l)) {
      if (table->current == l) table->current = nullptr;
      namedTableRemove(&table->core, &l->base);
    }
  });
  namedTableSort(&table->core);
  return ok;
}

int layerTableCount(layerTable *table) { return namedTableCount(&table->core); }
layer *layerTableGet(layerTable *table, int i) { return asLayer(namedTableGet(&table->core, i)); }
int32_t layerGetIndex(layerTable *table, layer *l) {
  return l ? namedTableIndexOf(&table->core, &l->base) : -1;
}

unsigned layerTableMemSize(layerTable *table) {
  return static_cast<unsigned>(sizeof(layerTable)) + namedTableMemSize(&table->core);
}

void layerTableSetCurrent(layerTable *table, layer *l) { table->current = l; }
layer *layerTableGetCurrent(layerTable *table) { return table->current; }

void layerSetFlags(layer *l, int set, int bits) {
  if (!l) return;
  uint16_t before = l->flags;
  if (set) l->flags |= static_cast<uint16_t>(bits);
  else l->flags &= static_cast<uint16_t>(~bits);
  // Only real changes count: clearing 0x0200 in 0x0300 gives changed = 0x0200 and marks by class,
  // while setting a bit that is already set gives 0 and marks nothing.
  uint16_t changed = before ^ l->flags;
  if (changed & LAYER_ON) occlMarkDirty(1, 0);
  if (changed & LAYER_VISIBLE) occlMarkDirty(0, 1);
}

void layerToggleFlags(layer *l, int bits) {
  if (!l) return;
  if (bits & LAYER_ON) {
    l->flags ^= LAYER_ON;
    occlMarkDirty(1, 0);
  }
  if (bits & LAYER_VISIBLE) {
    l->flags ^= LAYER_VISIBLE;
    occlMarkDirty(0, 1);
  }
}

int layerTableSetFlagsMatching(layerTable *table, const char *pattern, int set, int bits) {
  char program[PATTERN_PROGRAM_SIZE];
  // A null or malformed pattern returns before a layer is touched. Matches go through
  // layerSetFlags, so the occluder trees hear of each change.
  if (!pattern || !patternCompileWildcard(pattern, program)) return 0;
  forEachLayer(table, [&](layer *l) {
    if (patternMatch(l->base.name, program)) layerSetFlags(l, set, bits);
  });
  return 1;
}

void layerSetFocusPoint(layer *l, const vec3 *point, int away) {
  if (!l) return;
  if (!point) {
    l->flags &= ~LAYER_FOCUS;
    return;
  }
  l->focusPoint = *point;
  l->flags |= LAYER_FOCUS;
  // The bit is cleared explicitly because an earlier call may have set it.
  if (away) l->flags |= LAYER_AWAY;
  else l->flags &= ~LAYER_AWAY;
}

int layerGetFocusPoint(layer *l, vec3 *point, int *away) {
  if (!l || !(l->flags & LAYER_FOCUS)) return 0;
  if (point) *point = l->focusPoint;
  // The result is 0 or 2, so callers should test for nonzero, not for 1.
  if (away) *away = l->flags & LAYER_AWAY;
  return 1;
}

void layerTableReplaceAttr(layerTable *table, attr *from, attr *to) {
  forEachLayer(table, [&](layer *l) {
    // Compares pointers, so a null from gives to to the layers that have no attr.
    if (l->attr == from) l->attr = to;
  });
}

void layerTableClearMarks(layerTable *table, int copyFlags) {
  if (!(copyFlags & COPY_LAYERS)) return;
  forEachLayer(table, [](layer *l) { l->flags &= ~RECORD_COPIED; });
}

layer *layerCopyToModel(model *m, layer *l, int copyFlags) {
  if (!l) return nullptr;
  int created = 0;
  // Calls the core directly to learn whether the layer is new: a new one takes everything from l,
  // an existing one only with COPY_LAYERS and while unmarked.
  layer *copy = asLayer(namedTableAdd(&m->layers.core, l->base.name, &created));
  if (!copy || copy == l) return copy;
  if (created) {
    copy->flags = l->flags;
    copy->attr = attrCopyToModel(m, l->attr, copyFlags);
    copy->focusPoint = l->focusPoint;
    if (copyFlags & COPY_LAYERS) copy->flags |= RECORD_COPIED;
  } else if ((copyFlags & COPY_LAYERS) && !(copy->flags & RECORD_COPIED)) {
    copy->flags = l->flags | RECORD_COPIED;
    // The layer must point at an attr of this model, so the source's attr is copied over as well.
    copy->attr = attrCopyToModel(m, l->attr, copyFlags);
    if (!(copyFlags & COPY_KEEP_FOCUS)) copy->focusPoint = l->focusPoint;
  }
  return copy;
}

int layerTableMerge(model *m, layerTable *table, int copyFlags) {
  forEachLayer(table, [&](layer *l) { layerCopyToModel(m, l, copyFlags); });
  return 1;
}

layer *layerCopy(layer *l, layerTable *layers, attrTable *attrs, textureTable *textures) {
  if (!l) return nullptr;
  layer *copy = layerTableAdd(layers, l->base.name);
  if (!copy || copy == l) return copy;
  // 0x0303 covers the focus, away, visible and on bits; the copy keeps its other flags. With
  // 0x0300 in the copy and 0x0101 in l the result is 0x0101.
  copy->flags = static_cast<uint16_t>((copy->flags & ~0x0303) | (l->flags & 0x0303));
  copy->attr = attrCopy(attrs, l->attr, textures);
  copy->focusPoint = l->focusPoint;
  return copy;
}

int layerTableMergeTable(layerTable *dst, layerTable *src) {
  int ok = 1;
  forEachLayer(src, [&](layer *l) {
    if (layerTableFind(dst, l->base.name)) return;
    layer *added = layerTableAdd(dst, l->base.name);
    if (!added) {
      ok = 0;
      return;
    }
    added->flags = l->flags & (LAYER_VISIBLE | LAYER_ON | LAYER_FOCUS | LAYER_AWAY);
    // The pointer is shared, not copied, so the attr must outlive dst or be swapped with
    // layerTableReplaceAttr.
    added->attr = l->attr;
    added->focusPoint = l->focusPoint;
  });
  namedTableSort(&dst->core);
  return ok;
}
