// One texture in OpenGL: reading its file, uploading it and dropping it.
#include "textureupload.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cerrno>
#include <cstdlib>

#include "qvmessage.h"
#include "texturefind.h"
#include "texturegl.h"

namespace {

// The setters at the end change these three values and applyDisplayLimit reads them during an
// upload, so a new limit affects later uploads and leaves textures already in OpenGL as they are.
int limitSwitch = 0;
int limitWidth = 128;
int limitHeight = 128;

// OpenGL minification values by filter index; magnification takes only
// the first two.
const GLint kMinFilters[] = {
    GL_NEAREST,
    GL_LINEAR,
    GL_NEAREST_MIPMAP_NEAREST,
    GL_NEAREST_MIPMAP_LINEAR,
    GL_LINEAR_MIPMAP_NEAREST,
    GL_LINEAR_MIPMAP_LINEAR,
};

// An index that was never set filters as nearest.
GLint minFilterValue(int index) { return index >= 0 && index < 6 ? kMinFilters[index] : GL_NEAREST; }
// Mipmap filter indexes also magnify as nearest, because OpenGL accepts only nearest and linear
// for magnification.
GLint magFilterValue(int index) { return index == TEXTURE_FILTER_LINEAR ? GL_LINEAR : GL_NEAREST; }

// Scales the pixels down to the display limit when it is on and exceeded
// (the aspect ratio is not kept); the unscaled pixels stay when scaling fails.
void applyDisplayLimit(texture *t) {
  if (!limitSwitch || limitWidth < 1 || limitHeight < 1) return;
  // One side over the limit is enough to scale both to it: with a limit of 128 x 128, a 256 x 64
  // image becomes 128 x 128, so its short side is stretched.
  if (t->width <= limitWidth && t->height <= limitHeight) return;
  auto *scaled = static_cast<unsigned char *>(
      std::malloc(4 * static_cast<size_t>(limitWidth) * static_cast<size_t>(limitHeight)));
  if (!scaled) return;
  if (gluScaleImage(GL_RGBA, t->width, t->height, GL_UNSIGNED_BYTE, t->pixels, limitWidth,
                    limitHeight, GL_UNSIGNED_BYTE, scaled) != 0) {
    std::free(scaled);
    return;
  }
  // The old pixels are freed only after the scaled copy is complete; until then they are the sole
  // valid image.
  std::free(t->pixels);
  t->pixels = scaled;
  t->width = limitWidth;
  t->height = limitHeight;
}

}  // namespace

// glGetString returns null when no context is current, which makes it a cheap probe before other
// OpenGL calls.
bool textureGLCurrent() { return glGetString(GL_VERSION) != nullptr; }

// On success the caller owns out->pixels and must free them. On failure out is zeroed again and a
// message is pending; wholeTable only selects the message number for a file that cannot be opened.
bool textureReadFile(const char *path, bool wholeTable, textureFileImage *out) {
  *out = textureFileImage{0, 0, 0, nullptr};
  int result = textureCallReader(out, path);
  if (result == TEXTURE_READ_OK && out->pixels && out->width > 0 && out->height > 0) return true;
  // This has to be noted before the cleanup below clears out->pixels, or a reader that succeeded
  // without pixels could not be told from an image without a size.
  bool noPixels = result == TEXTURE_READ_OK && !out->pixels;
  std::free(out->pixels);
  *out = textureFileImage{0, 0, 0, nullptr};
  if (noPixels) {
    errno = 0;
    messageSetLastError("qvmsg", 19398, path);
  }
  else if (result == TEXTURE_READ_CANNOT_OPEN)
    textureRecordReadFailure(wholeTable ? 19400 : 19395, path, result);
  else if (result == TEXTURE_READ_CANNOT_READ || result == TEXTURE_READ_OK)
    textureRecordReadFailure(19396, path, result);  // also an image without a size
  else if (result == TEXTURE_READ_BAD_ARGUMENTS)
    textureRecordReadFailure(19397, path, result);
  else
    textureRecordReadFailure(19399, path, result);
  return false;
}

// Ownership of the pixels moves from file to t, and file->pixels is nulled so that they are not
// freed twice. The size is set before the upload, which may replace both the pixels and the size
// with the display limit's.
void textureTakePixels(texture *t, textureFileImage *file) {
  t->width = file->width;
  t->height = file->height;
  if (file->channels >= 4)
    t->flags |= TEXTURE_ALPHA;
  else
    t->flags &= ~TEXTURE_ALPHA;
  if (!t->list) t->list = glGenLists(1);
  std::free(t->pixels);
  t->pixels = file->pixels;
  file->pixels = nullptr;
  textureUpload(t);
  t->flags |= TEXTURE_RESIDENT;
  // Remembering the filters in force lets textureNeedsLoad notice a later change.
  t->loadedMinFilter = t->minFilter;
  t->loadedMagFilter = t->magFilter;
}

// A changed filter counts as out of date even when the data is present: a resident texture loaded
// with minification filter 1 and then set to 5 is loaded again.
int textureNeedsLoad(const texture *t, int what) {
  if (!t || t->uses < 1 || t->enabledUses < 1) return 0;
  bool filtersChanged = t->minFilter != t->loadedMinFilter || t->magFilter != t->loadedMagFilter;
  if ((what & TEXTURE_IMAGE_REQUESTED) && (!(t->flags & TEXTURE_IMAGE_REQUESTED) || filtersChanged))
    return 1;
  if ((what & TEXTURE_RESIDENT) && (!(t->flags & TEXTURE_RESIDENT) || filtersChanged)) return 1;
  return 0;
}

int textureLoadGL(textureTable *, texture *t, int what) {
  if (!t) return 0;
  // A texture without uses also gives 1 here, since textureNeedsLoad reports 0 for it.
  if (!textureNeedsLoad(t, what)) return 1;
  // The old path goes before the search, so a failed load leaves t->path null and not naming an
  // earlier file.
  std::free(t->path);
  t->path = nullptr;
  textureUnload(t);
  // This function owns the returned path: it is freed on failure and in the branch without an
  // upload, and handed to t->path otherwise.
  char *path = textureFindFile(t->base.name);
  if (!path) {
    textureRecordNotFound(19394, t->base.name);
    return 0;
  }
  textureFileImage file;
  if (!textureReadFile(path, false, &file)) {
    std::free(path);
    return 0;
  }
  if (what & TEXTURE_RESIDENT) {
    t->path = path;
    textureTakePixels(t, &file);
  } else {
    // Without an upload the file serves only to learn the size and whether there is alpha; the
    // pixels are discarded.
    t->width = file.width;
    t->height = file.height;
    if (file.channels >= 4)
      t->flags |= TEXTURE_ALPHA;
    else
      t->flags &= ~TEXTURE_ALPHA;
    std::free(file.pixels);
    std::free(path);
    t->flags &= ~TEXTURE_RESIDENT;
    // Recorded here too, or textureNeedsLoad would see changed filters and the file would be read
    // again on each request.
    t->loadedMinFilter = t->minFilter;
    t->loadedMagFilter = t->magFilter;
  }
  // The software image loads on its first lookup; the request is now in force.
  if (what & TEXTURE_IMAGE_REQUESTED) t->flags |= TEXTURE_IMAGE_REQUESTED;
  return 1;
}

int textureUpload(texture *t) {
  // The result is 1 even when nothing was uploaded, so it cannot be used to tell whether OpenGL
  // holds the texture.
  if (!t || !t->pixels || !textureGLCurrent()) return 1;
  // The one number names both the display list and the texture object; OpenGL keeps the two kinds
  // of name apart.
  if (!t->list) t->list = glGenLists(1);
  // Scaling comes before the mipmaps are built because it changes the pixels, width and height
  // passed to them.
  applyDisplayLimit(t);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glBindTexture(GL_TEXTURE_2D, t->list);
  // Filters and wrapping belong to the bound texture object, so these calls must follow the bind.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilterValue(t->minFilter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilterValue(t->magFilter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  // The source has four bytes per pixel in either case; the 4 or 3 decides whether OpenGL keeps
  // the alpha.
  gluBuild2DMipmaps(GL_TEXTURE_2D, (t->flags & TEXTURE_ALPHA) ? 4 : 3, t->width, t->height, GL_RGBA,
                    GL_UNSIGNED_BYTE, t->pixels);
  // Drawing makes the texture current by calling the list.
  glNewList(t->list, GL_COMPILE);
  // GL_COMPILE records this bind without executing it.
  glBindTexture(GL_TEXTURE_2D, t->list);
  glEndList();
  if (textureHookFn hook = textureGetUploadHook()) hook(t);
  return 1;
}

void textureUnloadGL(texture *t) {
  // A texture that is not resident is left untouched, including any pixels it holds.
  if (!t || !(t->flags & TEXTURE_RESIDENT)) return;
  std::free(t->pixels);
  t->pixels = nullptr;
  if (t->list) {
    GLuint name = t->list;
    glDeleteTextures(1, &name);
    if (glIsList(t->list)) glDeleteLists(t->list, 1);
  }
  // The hook runs before the flag and the number are cleared, so it can still read t->list,
  // although the OpenGL objects are already deleted.
  if (textureHookFn hook = textureGetUnloadHook()) hook(t);
  t->flags &= ~TEXTURE_RESIDENT;
  t->list = 0;
}

// Values are stored unchecked; a width or height below 1 makes applyDisplayLimit skip scaling.
void textureSetLimitDispSize(int on) { limitSwitch = on; }
int textureGetLimitDispSize(void) { return limitSwitch; }
void textureSetLimitDispWidth(int pixels) { limitWidth = pixels; }
int textureGetLimitDispWidth(void) { return limitWidth; }
void textureSetLimitDispHeight(int pixels) { limitHeight = pixels; }
int textureGetLimitDispHeight(void) { return limitHeight; }
