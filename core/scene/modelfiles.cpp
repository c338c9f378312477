#include "modelfiles.h"

#include "attrtable.h"
#include "blocktable.h"
#include "layertable.h"
#include "model.h"
#include "pathlist.h"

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
  m->pathAttr = attrTableFind(&m->attrs, ".Default Attr");
  m->currentLayer = layerTableFind(&m->layers, "0");
  m->pathLayer = m->currentLayer;
  return 1;
}
