/*
 * Forwards both copies to the model's own texture table, where the table functions do the work.
 */
#include "texturecopy.h"

#include "modelrecord.h"

texture *textureCopyToModel(model *m, const texture *t, int copyFlags) {
  return textureCopyToModelTable(&m->textures, t, copyFlags);
}

int textureTableCopyToModel(model *m, textureTable *table, int copyFlags) {
  return textureTableCopyToModelTable(&m->textures, table, copyFlags);
}
