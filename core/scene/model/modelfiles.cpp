#include "modelfiles.h"

#include "attrfile.h"
#include "attrtable.h"
#include "blockfile.h"
#include "blocktable.h"
#include "entity.h"
#include "entity_ring.h"
#include "layertable.h"
#include "model.h"
#include "pathlist.h"
#include "table_walk.h"
#include "texturetable.h"

namespace {

// The model's search lists, kept aside while its tables are replaced.
void takeLists(model *m, pathList **lidPaths, pathList **texturePaths) {
  *lidPaths = pathListCreate(nullptr);
  *texturePaths = pathListCreate(nullptr);
  if (*lidPaths && m->lidPaths) pathListCopy(*lidPaths, m->lidPaths);
  if (*texturePaths && m->texturePaths) pathListCopy(*texturePaths, m->texturePaths);
}

void giveLists(model *m, pathList *lidPaths, pathList *texturePaths) {
  pathListDestroy(m->lidPaths);
  pathListDestroy(m->texturePaths);
  m->lidPaths = lidPaths;
  m->texturePaths = texturePaths;
}

// Calls visit for every entity of the model: the top level and every block's ring.
template <typename Visit>
void forEachEntity(model *m, Visit visit) {
  for (entity *e : entityRingOf(m->entities)) visit(e);
  tableForEach<block>(m->blocks.core, [&](block *b) {
    for (entity *e : entityRingOf(b->entities)) visit(e);
  });
}

attr *sameAttr(attrTable *table, attr *a) {
  if (!a) return nullptr;
  attr *found = attrTableFind(table, a->base.name);
  return found ? found : attrTableFind(table, ".Default Attr");
}

layer *sameLayer(layerTable *table, layer *l) {
  if (!l) return nullptr;
  layer *found = layerTableFind(table, l->base.name);
  return found ? found : layerTableFind(table, "0");
}

}  // namespace

int modelWriteAttrFile(const char *name, model *m) {
  return attrWriteFile(name, &m->attrs, &m->textures);
}

int modelReadAttrFile(const char *name, model *m) {
  // Read aside, so that a failed read leaves the model as it was and the
  // records that use the old attrs can be moved over by name.
  attrTable attrs{};
  textureTable textures;
  textureTableInit(&textures);
  if (!attrReadFile(name, &attrs, &textures)) {
    attrTableFree(&attrs);
    textureTableFree(&textures);
    return 0;
  }
  attrTableSort(&attrs);
  forEachEntity(m, [&](entity *e) { e->attr = sameAttr(&attrs, e->attr); });
  tableForEach<layer>(m->layers.core, [&](layer *l) { l->attr = sameAttr(&attrs, l->attr); });
  m->pathAttr = sameAttr(&attrs, m->pathAttr);
  attrTableFree(&m->attrs);
  textureTableFree(&m->textures);
  m->attrs = attrs;
  m->textures = textures;
  return 1;
}

int modelWriteBlockFile(const char *name, model *m) { return blockWriteFile(name, m); }

int modelReadBlockFile(const char *name, model *m, progressFunc progress, int updates) {
  return modelReadBlockFileEx(name, m, progress, updates, 1);
}

int modelReadBlockFileEx(const char *name, model *m, progressFunc progress, int updates,
                         int useFileDirectory) {
  // The table readers set their tables up anew, so the tables that
  // modelInit made are released first; the search lists survive.
  pathList *lidPaths, *texturePaths;
  takeLists(m, &lidPaths, &texturePaths);
  modelFree(m);
  giveLists(m, lidPaths, texturePaths);
  int ok = blockReadTableAscii(name, m, progress, updates, useFileDirectory);
  if (!ok) {
    // Whatever was half read goes: the model is left empty but usable.
    takeLists(m, &lidPaths, &texturePaths);
    modelFree(m);
    modelInit(m);
    giveLists(m, lidPaths, texturePaths);
    return 0;
  }
  m->pathAttr = attrTableFind(&m->attrs, ".Default Attr");
  m->currentLayer = layerTableFind(&m->layers, "0");
  m->pathLayer = m->currentLayer;
  return 1;
}

int modelWriteLayerFile(const char *name, model *m) { return layerWriteFile(name, &m->layers); }

int modelReadLayerFile(const char *name, model *m) {
  layerTable layers{};
  if (!layerReadFile(name, &layers, &m->attrs)) {
    layerTableFree(&layers);
    return 0;
  }
  layerTableSort(&layers);
  forEachEntity(m, [&](entity *e) { e->layer = sameLayer(&layers, e->layer); });
  m->currentLayer = sameLayer(&layers, m->currentLayer);
  m->pathLayer = sameLayer(&layers, m->pathLayer);
  layerTableFree(&m->layers);
  m->layers = layers;
  return 1;
}
