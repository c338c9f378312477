/*
 * Copies single attributes and blocks into a model, and replaces a model's tables with those of a
 * block file. The copy functions pass the work on and differ in what they clean up: modelCopyBlock
 * leaves the copied marks set, while modelCopyBlockMarked clears them. The copy source is shared
 * state outside any model, so it is swapped in for one block copy and then put back. Reading a
 * block file frees the model first, so pointers into its old tables no longer hold afterwards.
 */
#include "modeltables.h"

#include "attrtable.h"
#include "blocktable.h"
#include "lamptable.h"
#include "layertable.h"
#include "model.h"
#include "modelcopy.h"
#include "pathlist.h"
#include "texturetable.h"

void modelClearMarks(model *m, int copyFlags) {
  layerTableClearMarks(&m->layers, copyFlags);
  attrTableClearMarks(&m->attrs, copyFlags);
  textureTableClearMarks(&m->textures, copyFlags);
  lampTableClearMarks(&m->lamps, copyFlags);
  blockTableClearMarks(&m->blocks, copyFlags);
}

attr *modelCopyAttr(model *m, attr *a, int copyFlags) {
  attr *copy = attrCopyToModel(m, a, copyFlags);
  attrTableClearMarks(&m->attrs, COPY_ATTRS);
  textureTableClearMarks(&m->textures, COPY_TEXTURES);
  return copy;
}

block *modelCopyBlock(model *m, model *source, block *b, int copyFlags) {
  model *previous = modelGetCopySource();
  modelSetCopySource(source);
  block *copy = blockCopyToModel(m, b, m->currentLayer, copyFlags);
  // Restored on failure too, so a copy made while another is under way leaves the outer one its
  // own source.
  modelSetCopySource(previous);
  return copy;
}

block *modelCopyBlockMarked(model *m, model *source, block *b, int copyFlags) {
  block *copy = modelCopyBlock(m, source, b, copyFlags);
  modelClearMarks(m, COPY_LAYERS | COPY_ATTRS | COPY_BLOCKS | COPY_LAMPS | COPY_TEXTURES);
  return copy;
}

// The model's search lists, kept aside while its tables are replaced.
static void takeLists(model *m, pathList **lidPaths, pathList **texturePaths) {
  *lidPaths = pathListCreate(nullptr);
  *texturePaths = pathListCreate(nullptr);
  if (*lidPaths && m->lidPaths) pathListCopy(*lidPaths, m->lidPaths);
  if (*texturePaths && m->texturePaths) pathListCopy(*texturePaths, m->texturePaths);
}

static void giveLists(model *m, pathList *lidPaths, pathList *texturePaths) {
  pathListDestroy(m->lidPaths);
  pathListDestroy(m->texturePaths);
  // The model now owns both lists, so the caller must not destroy them.
  m->lidPaths = lidPaths;
  m->texturePaths = texturePaths;
}

int modelReadBlockFile(const char *name, model *m, progressFunc progress, int updates) {
  // The table readers set their tables up anew, so the tables that
  // modelInit made are released first; the search lists survive.
  pathList *lidPaths, *texturePaths;
  takeLists(m, &lidPaths, &texturePaths);
  modelFree(m);
  giveLists(m, lidPaths, texturePaths);
  int ok = blockReadTableAscii(name, m, progress, updates, 1);
  if (!ok) {
    // Whatever was half read goes: the model is left empty but usable.
    takeLists(m, &lidPaths, &texturePaths);
    modelFree(m);
    modelInit(m);
    giveLists(m, lidPaths, texturePaths);
    return 0;
  }
  // The earlier pointers went with the old tables, so they are looked up again by name.
  m->pathAttr = attrTableFind(&m->attrs, ".Default Attr");
  m->currentLayer = layerTableFind(&m->layers, "0");
  m->pathLayer = m->currentLayer;
  return 1;
}
