// Copying textures between tables by name: fields, the copy-once rule of
// model tables, merging, and the OpenGL state of a table drawn in another.
#include "texturetable.h"

#include "texturering.h"

namespace {

// The running state of a texture stays its own: the software-image request
// and residency describe the destination's image and OpenGL copy.
constexpr uint16_t kRunningState = TEXTURE_IMAGE_REQUESTED | TEXTURE_RESIDENT;

}  // namespace

void textureCopyFields(texture *destination, const texture *source) {
  // Copying onto itself must stop here, since the release below would act on the source's own
  // image.
  if (!destination || !source || destination == source) return;
  textureReleaseImage(destination);
  // A list number has a meaning only together with the resident flag, so a destination without its
  // own OpenGL copy starts from 0.
  if (!(destination->flags & TEXTURE_RESIDENT)) destination->list = 0;
  // The destination keeps its two running bits and takes the rest from the source, the copied mark
  // included.
  destination->flags = static_cast<uint16_t>((source->flags & ~kRunningState) |
                                             (destination->flags & kRunningState));
  destination->width = source->width;
  destination->height = source->height;
  destination->size[0] = source->size[0];
  destination->size[1] = source->size[1];
  destination->minFilter = source->minFilter;
  destination->magFilter = source->magFilter;
  destination->loadedMinFilter = destination->loadedMagFilter = -1;
  textureImageCopy(&destination->image, &source->image);
}

texture *textureCopyToTable(const texture *t, textureTable *table) {
  if (!t) return nullptr;
  texture *copy = textureTableFindOrAdd(table, t->base.name);
  // The table may already hold t itself, in which case there is nothing to copy.
  if (copy && copy != t) textureCopyFields(copy, t);
  return copy;
}

texture *textureCopyToModelTable(textureTable *table, const texture *t, int flags) {
  if (!t) return nullptr;
  texture *existing = textureTableFind(table, t->base.name);
  bool overwrite = (flags & TEXTURE_COPY_OVERWRITE) != 0;
  if (!existing) {
    texture *added = textureTableFindOrAdd(table, t->base.name);
    if (!added) return nullptr;
    textureCopyFields(added, t);
    // Marked after copying, because textureCopyFields would replace the mark with the source's.
    if (overwrite) added->flags |= TEXTURE_COPIED;
    return added;
  }
  // The mark makes the first overwriting copy win: a second source texture of the same name finds
  // it set and changes nothing until textureTableClearMarks.
  if (overwrite && !(existing->flags & TEXTURE_COPIED) && existing != t) {
    textureCopyFields(existing, t);
    existing->flags |= TEXTURE_COPIED;
  }
  return existing;
}

int textureTableCopyToModelTable(textureTable *table, textureTable *source, int flags) {
  textureTableForEach(source, [&](texture *t) { textureCopyToModelTable(table, t, flags); });
  return 1;
}

int textureTableMerge(textureTable *destination, textureTable *source) {
  textureTableSort(destination);
  bool failed = false;
  textureTableForEach(source, [&](texture *t) {
    // After a failure the walk runs on without copying; textures already copied stay in the
    // destination.
    if (failed || textureTableFind(destination, t->base.name)) return;
    if (!textureCopyToTable(t, destination)) failed = true;
  });
  textureTableSort(destination);
  return failed ? 0 : 1;
}

int textureCopyGLState(textureTable *table, const texture *t) {
  if (!t) return 0;
  texture *same = textureTableFind(table, t->base.name);
  if (!same) return 0;
  // Of the flags, the resident bit alone crosses over; both records then name the same list number
  // and so share one OpenGL copy.
  same->flags = static_cast<uint16_t>((same->flags & ~TEXTURE_RESIDENT) |
                                      (t->flags & TEXTURE_RESIDENT));
  same->list = t->list;
  same->loadedMinFilter = t->loadedMinFilter;
  same->loadedMagFilter = t->loadedMagFilter;
  return 1;
}

int textureTableCopyGLState(textureTable *table, textureTable *other) {
  textureTableForEach(other, [&](texture *t) { textureCopyGLState(table, t); });
  return 1;
}

int textureTableForgetGL(textureTable *table) {
  // No OpenGL call is made: the lists went with their context, and deleting by the old numbers
  // could hit lists of another one.
  textureTableForEach(table, [](texture *t) {
    t->flags &= ~TEXTURE_RESIDENT;
    t->list = 0;
  });
  return 1;
}
