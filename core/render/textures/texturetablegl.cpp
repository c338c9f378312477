// Table-wide OpenGL work: loading what changed, loading everything,
// uploading, deleting and following files that moved.
#include <GL/gl.h>

#include <cstdlib>
#include <cstring>

#include "qvmessage.h"
#include "texturefind.h"
#include "texturegl.h"
#include "textureload.h"
#include "textureupload.h"

namespace {

// Visits the textures in sorted order.
template <typename Visit>
void forEachSorted(textureTable *table, Visit visit) {
  // The count is taken once, so a visit must not add textures to the table or remove them.
  int count = textureTableCount(table);
  for (int i = 0; i < count; ++i) visit(textureTableGet(table, i));
}

void tell(textureProgressFn progress, const texture *t) {
  // Progress is optional, and it is given the texture's name and not the path found for it.
  if (progress) progress(t->base.name);
}

}  // namespace

int textureTableUpload(textureTable *table) {
  forEachSorted(table, [](texture *t) {
    if (t->pixels) textureUpload(t);
  });
  return 1;
}

int textureTableDeleteGL(textureTable *table) {
  forEachSorted(table, [](texture *t) {
    if (!t->list) return;
    GLuint name = t->list;
    // One number names both the texture object and the display list, so both are deleted before
    // the field is cleared.
    glDeleteTextures(1, &name);
    if (glIsList(t->list)) glDeleteLists(t->list, 1);
    t->list = 0;
    // Not resident any more, so that the next load uploads it again.
    t->flags &= ~TEXTURE_RESIDENT;
    std::free(t->pixels);
    // Null pixels make textureTableUpload pass over the texture until it is loaded again.
    t->pixels = nullptr;
  });
  return 1;
}

int textureTableUnloadAll(textureTable *table) {
  forEachSorted(table, textureUnload);
  return textureTableCount(table);
}

void textureTableReleaseImages(textureTable *table) { forEachSorted(table, textureReleaseImage); }

int textureTableLoadChanged(textureTable *table, int what, textureProgressFn progress) {
  return textureTableLoadChangedReporting(table, what, progress, nullptr, nullptr);
}

int textureTableLoadChangedReporting(textureTable *table, int what, textureProgressFn progress,
                                     textureFailureFn report, void *context) {
  bool failed = false;
  forEachSorted(table, [&](texture *t) {
    if (!textureNeedsLoad(t, what)) return;
    tell(progress, t);
    if (textureLoadGL(table, t, what)) return;
    failed = true;
    // The message is fetched at once, before the next texture's load can replace it.
    if (report) report(context, t->base.name, messageGetLastError());
  });
  int count = textureTableCount(table);
  // One failure among three textures gives -3, so callers learn that something failed but not how
  // many; the report function gets each one.
  return failed ? -count : count;
}

int textureTableLoadAll(textureTable *table, textureProgressFn progress) {
  bool failed = false;
  forEachSorted(table, [&](texture *t) {
    tell(progress, t);
    // The old path is dropped so that the file is searched for afresh. It stays null if nothing is
    // found, but the new path is kept when only the read fails.
    std::free(t->path);
    t->path = nullptr;
    textureReleaseImage(t);
    t->flags |= TEXTURE_IMAGE_REQUESTED;
    t->path = textureFindFile(t->base.name);
    if (!t->path) {
      textureRecordNotFound(19394, t->base.name);
      failed = true;
      return;
    }
    textureFileImage file;
    if (!textureReadFile(t->path, true, &file)) {
      failed = true;
      return;
    }
    textureTakePixels(t, &file);
  });
  int count = textureTableCount(table);
  return failed ? -count : count;
}

int textureTableReloadChanged(textureTable *table, textureProgressFn progress, int reload) {
  forEachSorted(table, [&](texture *t) {
    tell(progress, t);
    textureImageCheckReload(&t->image);
    if (!(t->flags & TEXTURE_RESIDENT)) {
      if (reload) textureLoadGL(table, t, TEXTURE_RESIDENT);
      return;
    }
    // The copy stands only if the search still leads to the same path. The file's contents are not
    // compared here.
    char *found = textureFindFile(t->base.name);
    if (!found) {
      textureUnloadGL(t);
    } else if (!t->path || std::strcmp(found, t->path) != 0) {
      textureUnloadGL(t);
      if (reload) textureLoadGL(table, t, TEXTURE_RESIDENT);
    }
    // The found path is this function's to free, and freeing null is harmless when the file has
    // vanished.
    std::free(found);
  });
  return textureTableCount(table);
}
