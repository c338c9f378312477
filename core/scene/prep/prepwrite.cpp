// Writing the preparation file.
#include <cstdio>

#include "attrfile.h"
#include "blockfile.h"
#include "blocktable.h"
#include "entity.h"
#include "fileio.h"
#include "lamptable.h"
#include "layertable.h"
#include "model.h"
#include "natlight.h"
#include "prep_private.h"
#include "prepfile.h"
#include "qvmessage.h"
#include "scenefile.h"
#include "solnames.h"
#include "viewfile.h"

namespace {

// Weights of the write estimate, in the units the table and entity writers tick.
double writeEstimate(model *m) {
  double textures = textureTableCount(&m->textures);
  return (textures + 1) * 100 + (3.0 * m->instanceCount + layerTableCount(&m->layers)) * 36 +
         148.0 * m->polygonCount + 136.0 * lampTableCount(&m->lamps) +
         56.0 * blockTableCount(&m->blocks) + 164.0 * attrTableCount(&m->attrs);
}

// The defaults section carries the model's search lists in place of the
// solution's, which are left as they were.
void writeDefaults(FILE *f, model *m) {
  SolutionListsKept kept;
  if (pathListGetCount(m->lidPaths) > 0) solSetLidPathList(m->lidPaths);
  if (pathListGetCount(m->texturePaths) > 0) solSetTexturePathList(m->texturePaths);
  prepWriteDefaultsAscii(f);
}

}  // namespace

int modelWriteAscii(const char *name, model *m, progressFunc progress, int updates) {
  FILE *f = fileOpen(name, "w");
  if (!f) {
    messageSetLastError("qvmsg", 6434, name ? name : "");
    return 0;
  }
  modelWriteProgressBegin(progress, updates, writeEstimate(m));
  modelWriteProgressTick(0);
  std::fprintf(f, "\nHelvantrix Prep (V6)\n");
  std::fprintf(f, "\nModel File: %s\n\n", sceneIsStandardName(name) ? "" : name);
  writeDefaults(f, m);
  viewWriteAscii(f, &m->view);
  std::fprintf(f, "\n");
  modelWriteProgressTick(100);
  std::fprintf(f, "MinExtents: %.16g %.16g %.16g\n", m->minExtents.x, m->minExtents.y,
               m->minExtents.z);
  std::fprintf(f, "MaxExtents: %.16g %.16g %.16g\n\n", m->maxExtents.x, m->maxExtents.y,
               m->maxExtents.z);
  natLightWriteAscii(f);
  textureTableWriteAscii(f, &m->textures, 1);
  modelWriteProgressTick(100 * textureTableCount(&m->textures));
  attrWriteTableAscii(f, &m->attrs, 1);
  modelWriteProgressTick(164 * attrTableCount(&m->attrs));
  layerWriteTableAscii(f, &m->layers, 1);
  modelWriteProgressTick(36 * layerTableCount(&m->layers));
  lampWriteTableAscii(f, &m->lamps, 1);
  modelWriteProgressTick(136 * lampTableCount(&m->lamps));
  blockWriteTableAscii(f, &m->blocks, &m->orientations, 1, modelWriteProgressTick);
  entityWriteListAscii(f, m->entities, &m->orientations, "", modelWriteProgressTick);
  // Checks the stream, then commits the file or leaves the old one in place.
  return sceneFinishWrite(f, name);
}
