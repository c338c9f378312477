/*
 * Keeps a chain of entities from the top of the model down through nested instances, and moves a
 * current level along it. Stepping changes the entry at the current level and empties the deeper
 * ones, while moving up or down keeps the entries and shifts only the level and the selection
 * marks. The matrix and the layer and attribute in effect are built by walking the chain from the
 * top. The path lives in the model, so these functions share it with picking and with the edits
 * that run at a path.
 */
#include "modelpath.h"

#include <cstring>

#include "blocktable.h"
#include "entity.h"
#include "geommat.h"
#include "instance.h"
#include "layertable.h"
#include "modelrecord.h"
#include "selection.h"

namespace {

// step compares only these bits, so the selection marks (0x0020 and 0x0040) do not affect which
// entities count as the same kind.
constexpr uint16_t kKindBits = 0x000f;

bool levelInRange(int level) { return level >= 0 && level < MODEL_PATH_DEPTH; }

// Marks an entity the path lands on as selected; an instance's block is
// then welded and measured whole.
void markSelected(entity *e) {
  e->flags = static_cast<uint16_t>((e->flags | ENTITY_SELECTED) & ~ENTITY_PARTLY_SELECTED);
  if ((e->flags & ENTITY_INSTANCE) && e->geometry.instance->block)
    e->geometry.instance->block->flags |= BLOCK_WELD_WHOLE;
}

void markPartly(entity *e) {
  e->flags = static_cast<uint16_t>((e->flags | ENTITY_PARTLY_SELECTED) & ~ENTITY_SELECTED);
}

void clearBelow(model *m, int level) {
  for (int k = level + 1; k < MODEL_PATH_DEPTH; ++k) m->path[k] = nullptr;
}

int lastEntry(model *m) {
  int last = -1;
  for (int k = 0; k < MODEL_PATH_DEPTH && m->path[k]; ++k) last = k;
  return last;
}

// On an empty model this returns 0 with the level at 0 and a null entry, which step tests for.
int startAtTop(model *m) {
  m->pathLevel = 0;
  m->path[0] = m->entities;
  clearBelow(m, 0);
  if (!m->path[0]) return 0;
  markSelected(m->path[0]);
  return 1;
}

int step(model *m, bool forward) {
  if (m->pathLevel == -1) return startAtTop(m);
  if (!levelInRange(m->pathLevel)) return 0;
  entity *from = m->path[m->pathLevel];
  if (!from) return 0;
  // In a ring polygon A, instance I, polygon B, the next from A is B. If A is the only polygon,
  // the walk comes back to A, selects it again and still returns 1.
  entity *e = forward ? from->next : from->prev;
  if (!e) return 0;
  // The ring comes back to `from` at worst, so this ends.
  while ((e->flags & kKindBits) != (from->flags & kKindBits)) e = forward ? e->next : e->prev;
  m->path[m->pathLevel] = e;
  markSelected(e);
  // The deeper entries belonged to the entity just left and would not be inside the new one.
  clearBelow(m, m->pathLevel);
  return 1;
}

void setInEffect(model *m, int level) {
  modelPathInEffect(m, level, &m->pathLayer, &m->pathAttr);
}

}  // namespace

void modelPathReset(model *m) {
  for (entity *&e : m->path) e = nullptr;
  m->pathLevel = -1;
  m->pathLayer = m->currentLayer;
  m->pathAttr = m->currentLayer ? m->currentLayer->attr : nullptr;
}

void modelPathSave(model *m) {
  // Only entries and level are copied; pathLayer and pathAttr keep their values through a save and
  // a restore.
  std::memcpy(m->savedPath, m->path, sizeof m->path);
  m->savedPathLevel = m->pathLevel;
}

void modelPathRestore(model *m) {
  std::memcpy(m->path, m->savedPath, sizeof m->path);
  m->pathLevel = m->savedPathLevel;
}

int modelPathMatrix(model *m, mat4 *matrix) {
  mat4 result;
  geomMat4Identity(&result);
  // Working from the top down puts each inner matrix on the left. For two nested instances the
  // result is T(-b1) x M1 x T(-b0) x M0. At level -1 the loop does not run and the identity
  // remains.
  for (int k = 0; k <= m->pathLevel && k < MODEL_PATH_DEPTH; ++k) {
    entity *e = m->path[k];
    if (!e) return 0;
    if (e->flags & ENTITY_INSTANCE) {
      // Inner instances act first: M := T(-b) x Mk x M.
      mat4 composed;
      instanceComposedMatrix(e->geometry.instance, &result, &composed);
      result = composed;
    } else if (!(k == m->pathLevel && (e->flags & ENTITY_POLYGON))) {
      return 0;
    }
  }
  *matrix = result;
  return 1;
}

void modelPathInEffect(model *m, int level, layer **l, attr **a) {
  layer *inEffect = m->currentLayer;
  attr *attrInEffect = m->currentLayer ? m->currentLayer->attr : nullptr;
  for (int k = 0; k <= level && k < MODEL_PATH_DEPTH && m->path[k]; ++k) {
    // The layer comes first because the attribute may be resolved through it, and each level
    // inherits what the level above ended with.
    inEffect = entityLayerInEffect(m->path[k], inEffect);
    attrInEffect = entityAttrInEffect(m->path[k], inEffect, attrInEffect);
  }
  if (l) *l = inEffect;
  if (a) *a = attrInEffect;
}

int modelPathNext(model *m) { return step(m, true); }
int modelPathPrev(model *m) { return step(m, false); }

int modelPathUp(model *m) {
  if (m->pathLevel < 1 || !levelInRange(m->pathLevel)) return 0;
  entity *e = m->path[m->pathLevel];
  entity *parent = m->path[m->pathLevel - 1];
  if (!e || !parent) return 0;
  markPartly(e);
  --m->pathLevel;
  // The parent is marked after the deselection, so whatever that clears, the parent ends up
  // selected.
  modelDeselectEntity(parent);
  markSelected(parent);
  return 1;
}

int modelPathDown(model *m) {
  if (m->pathLevel == -1) return startAtTop(m);
  int level = m->pathLevel;
  if (!levelInRange(level) || level + 1 >= MODEL_PATH_DEPTH) return 0;
  entity *e = m->path[level], *below = m->path[level + 1];
  if (!e || !(e->flags & ENTITY_INSTANCE) || !below || !(below->flags & ENTITY_INSTANCE)) return 0;
  markPartly(e);
  m->pathLevel = level + 1;
  // markSelected is not used here because it would set BLOCK_WELD_WHOLE, which this step has to
  // clear.
  below->flags = static_cast<uint16_t>((below->flags | ENTITY_SELECTED) & ~ENTITY_PARTLY_SELECTED);
  if (below->geometry.instance->block) below->geometry.instance->block->flags &= ~BLOCK_WELD_WHOLE;
  return 1;
}

int modelPathToSelected(model *m) {
  int found = -1, last = -1;
  for (int k = 0; k < MODEL_PATH_DEPTH && m->path[k]; ++k) {
    last = k;
    uint16_t flags = m->path[k]->flags;
    if (flags & ENTITY_SELECTED) {
      found = k;
      break;
    }
    // An entry that is neither selected nor partly selected ends the descent.
    if (!(flags & ENTITY_PARTLY_SELECTED)) {
      // The rest of the chain may hold old marks, so it is not searched; the level falls back to
      // the last entry. An empty path gives -1.
      last = lastEntry(m);
      break;
    }
  }
  m->pathLevel = found >= 0 ? found : last;
  setInEffect(m, m->pathLevel);
  return found >= 0 ? 1 : 0;
}

void modelPathToDeepest(model *m) {
  m->pathLevel = lastEntry(m);
  setInEffect(m, m->pathLevel);
}

int modelToggleSelectionAtPath(model *m) {
  if (modelPathToSelected(m)) {
    modelDeselectEntity(m->path[m->pathLevel]);
    // The list holds top-level entities, so path[0] is removed even when the deselected entry lies
    // deeper.
    modelListRemove(m, m->path[0]);
    return 1;
  }
  int last = lastEntry(m);
  for (int k = 0; k < last; ++k) markPartly(m->path[k]);
  if (last >= 0) markSelected(m->path[last]);
  m->pathLevel = last;
  return 0;
}

int modelAimPathInstance(model *m, const vec3 *target) {
  int level = m->pathLevel;
  if (!levelInRange(level) || !target) return 0;
  entity *e = m->path[level];
  if (!e || !(e->flags & ENTITY_INSTANCE)) return 0;
  instance *i = e->geometry.instance;
  // The frame of the instance itself: its matrix, then the instances above.
  int saved = m->pathLevel;
  // Lowering the level leaves this instance out of the matrix. At level 0 it becomes -1, which
  // gives the identity. The level is put back before the result is tested, so a failure does not
  // move the path.
  m->pathLevel = level - 1;
  mat4 above;
  int ok = modelPathMatrix(m, &above);
  m->pathLevel = saved;
  if (!ok) return 0;
  mat4 frame, inverse;
  geomMat4Mul(&frame, &i->matrix, &above);
  if (!geomMat4Invert(&inverse, &frame)) return 0;
  vec3 local;
  geomPointTransformV(&local, target, &inverse);
  // The normal faces away from the target so that -Z faces it: a target at local (0, 0, 5) gives
  // the normal (0, 0, -5).
  vec3 away = {-local.x, -local.y, -local.z};
  mat4 aim;
  geomMat4FromNormal(&aim, &away);
  // With aim on the left the turn acts first, in the instance's own frame, and the old matrix
  // follows.
  geomMat4Mul(&i->matrix, &aim, &i->matrix);
  return 1;
}
