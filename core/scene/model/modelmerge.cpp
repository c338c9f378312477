/*
 * Merges one model into another and offers single-record copies on top of the same copy functions.
 * A merge brings in the tables first, then the top-level entities, then the paths, stopping at the
 * first reported failure. Marks on copied records keep a record from being replaced twice in one
 * run, so they have to be cleared once the run ends.
 */
#include "modelmerge.h"

#include "attrtable.h"
#include "blocktable.h"
#include "entity_ring.h"
#include "lamptable.h"
#include "layertable.h"
#include "model.h"
#include "modelcopy.h"
#include "table_walk.h"
#include "texturetable.h"

namespace {

// Remembers the source model for the length of one copy.
class CopySource {
 public:
  explicit CopySource(model *source) { modelSetCopySource(source); }
  // Resets to null, not to an earlier source, so two of these must not be nested.
  ~CopySource() { modelSetCopySource(nullptr); }
  CopySource(const CopySource &) = delete;
  CopySource &operator=(const CopySource &) = delete;
};

// The && chain stops at the first table that fails. Blocks come last because their contents use
// the other four tables.
bool mergeTables(model *m, model *source, int copyFlags) {
  return layerTableMerge(m, &source->layers, copyFlags) &&
         attrTableMerge(m, &source->attrs, copyFlags) &&
         textureTableCopyToModelTable(&m->textures, &source->textures, copyFlags) &&
         lampTableMergeModel(m, &source->lamps, copyFlags) &&
         blockTableMerge(m, &source->blocks, copyFlags);
}

}  // namespace

// A mark left behind would make the next copy with COPY_BLOCKS take the block for already replaced
// and return it unchanged.
void modelClearMarks(model *m, int copyFlags) {
  layerTableClearMarks(&m->layers, copyFlags);
  attrTableClearMarks(&m->attrs, copyFlags);
  textureTableClearMarks(&m->textures, copyFlags);
  lampTableClearMarks(&m->lamps, copyFlags);
  blockTableClearMarks(&m->blocks, copyFlags);
}

int modelMergeEntities(model *m, model *source, int copyFlags) {
  if (!m || !source) return 0;
  int ok = 1;
  {
    CopySource remembered(source);
    ok = mergeTables(m, source, copyFlags);
    for (entity *e : entityRingOf(source->entities)) {
      if (!ok) break;
      ok = entityCopyToModel(m, nullptr, e, source->currentLayer, copyFlags);
    }
    if (ok) modelMergePaths(m, source);
  }
  // Runs after a failure too; what was copied until then stays in the model.
  modelClearMarks(m, copyFlags);
  return ok;
}

attr *modelCopyAttr(model *m, attr *a, int copyFlags) {
  attr *copy = attrCopyToModel(m, a, copyFlags);
  attrTableClearMarks(&m->attrs, copyFlags);
  // Copying an attribute can bring in textures, so their marks are cleared as well.
  textureTableClearMarks(&m->textures, copyFlags);
  return copy;
}

layer *modelCopyLayer(model *m, layer *l, int copyFlags) {
  layer *copy = layerCopyToModel(m, l, copyFlags);
  layerTableClearMarks(&m->layers, copyFlags);
  attrTableClearMarks(&m->attrs, copyFlags);
  textureTableClearMarks(&m->textures, copyFlags);
  return copy;
}

lamp *modelCopyLamp(model *m, lamp *l, int copyFlags) {
  lamp *copy = lampCopyToModel(m, l, copyFlags);
  lampTableClearMarks(&m->lamps, copyFlags);
  return copy;
}

// Leaves the marks set, so consecutive calls count as one run; the caller ends it with
// modelClearMarks.
block *modelCopyBlock(model *m, model *source, block *b, int copyFlags) {
  CopySource remembered(source);
  return blockCopyToModel(m, b, m->currentLayer, copyFlags);
}

block *modelCopyBlockMarked(model *m, model *source, block *b, int copyFlags) {
  block *copy = modelCopyBlock(m, source, b, copyFlags);
  modelClearMarks(m, copyFlags);
  return copy;
}

int blockTableMerge(model *m, blockTable *table, int copyFlags) {
  tableForEach<block>(table->core, [&](block *b) {
    // A block already brought in through an earlier block's instance is found by name and not
    // copied again.
    blockCopyToModel(m, b, m->currentLayer, copyFlags);
  });
  return 1;
}
