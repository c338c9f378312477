// Plain operations on a texture: creation by name, filters, size, use counts.
#include "texture.h"

#include <cstring>

#include "qvmessage.h"
#include "textureload.h"
#include "texturetable.h"

// Creates or refreshes a texture record by name and keeps its filters, size and use counts. Filter
// indices are stored twice, in the record and in its software image, so changes go through
// textureSetFilters to keep the two alike. Dropping the last use frees the OpenGL copy and the
// software image, while the record itself remains.
texture *textureNew(const char *name, textureTable *table, int minIndex, int magIndex) {
  if (!name || !*name) {
    messageSetLastError("qvmsg", 19392);
    return nullptr;
  }
  texture *t = textureTableFindOrAdd(table, name);
  if (!t) return nullptr;
  if (!textureImageSetName(&t->image, name)) return nullptr;
  textureSetFilters(t, minIndex, magIndex);
  t->size[0] = t->size[1] = -1.0f;
  return t;
}

int textureSetFilters(texture *t, int minIndex, int magIndex) {
  if (!t) return 0;
  t->minFilter = minIndex;
  t->magFilter = magIndex;
  // Software lookups filter as the texture says.
  textureImageSetMinFilter(&t->image, minIndex);
  textureImageSetMagFilter(&t->image, magIndex);
  return 1;
}

int textureSetSize(texture *t, int valid, float width, float height) {
  if (!t) return 0;
  t->size[0] = width;
  t->size[1] = height;
  // Both numbers are stored whatever they are: 2 by 0 with valid set is kept, yet the flag is
  // cleared.
  if (valid && width > 0.0f && height > 0.0f)
    t->flags |= TEXTURE_SIZE_VALID;
  else
    t->flags &= ~TEXTURE_SIZE_VALID;
  return 1;
}

int textureGetInfo(const texture *t, char *name, int *minIndex, int *magIndex) {
  if (!t) return 0;
  if (name) {
    std::strncpy(name, t->base.name ? t->base.name : "", 255);
    // strncpy adds no terminator when the name has 255 bytes or more, so the caller's buffer needs
    // room for 256.
    name[255] = '\0';
  }
  if (minIndex) *minIndex = t->minFilter;
  if (magIndex) *magIndex = t->magFilter;
  return 1;
}

void textureRetain(texture *t) {
  if (t) ++t->uses;
}

void textureRelease(texture *t) {
  // A count already at 0 returns here, so the images are released on the step from 1 to 0 and not
  // again.
  if (!t || t->uses <= 0) return;
  if (--t->uses == 0) {
    textureUnloadGL(t);
    textureReleaseImage(t);
  }
}

void textureAddEnabledUse(texture *t) {
  if (t) ++t->enabledUses;
}

void textureRemoveEnabledUse(texture *t) {
  if (t && t->enabledUses > 0) --t->enabledUses;
}

void textureReleaseImage(texture *t) {
  if (!t) return;
  textureFreeImage(&t->image);
  t->flags &= ~TEXTURE_IMAGE_REQUESTED;
}

void textureUnload(texture *t) {
  textureUnloadGL(t);
  textureReleaseImage(t);
}
