// zrtex's output function: each baked image named, saved and, with
// -replace, given to its surfaces as their baked texture.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "attrtable.h"
#include "fileio.h"
#include "image.h"
#include "imageformat.h"
#include "mesh.h"
#include "pathlist.h"
#include "qvmessage.h"
#include "solapi.h"
#include "surflistedit.h"
#include "texture.h"
#include "tool.h"
#include "tooloutput.h"
#include "zrtex.h"

namespace {

// Failed images listed by name; later ones are summed up by one line.
constexpr int kListedFailures = 5;

// Backslashes become "/" and the folder ends with one.
std::string normalisedFolder(std::string folder) {
  for (char &c : folder)
    if (c == '\\') c = '/';
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string templateFolder(const texSettings &s) {
  std::string directory = pathGetDirectory(s.nameTemplate.c_str());
  return normalisedFolder(directory);
}

std::string numbered(const std::string &folder, const std::string &base, int k,
                     const std::string &extension) {
  char number[16];
  std::snprintf(number, sizeof number, "%03d", k);
  return folder + base + number + "." + extension;
}

// How many images have been named after the texture before this one.
int nextCount(texSettings &s, const texture *t) {
  for (auto &counter : s.textureCounters)
    if (counter.first == t) return counter.second++;
  s.textureCounters.emplace_back(t, 1);
  return 0;
}

// `reason` is the errno of the failed save, 0 when the system gave none;
// the first reason given is told with the summary.
// `listed` is what the summary lists for the image: its name, or a line
// saying why it was left.
void recordFailure(texSettings &s, const std::string &name, int reason = 0,
                   const std::string &listed = std::string()) {
  ++s.failures;
  if (s.firstFailure.empty() && reason > 0)
    s.firstFailure = messageFormat("qvmsg", 27124, name.c_str(), std::strerror(reason));
  if (s.failures <= kListedFailures) s.failedNames += "  " + (listed.empty() ? name : listed) + "\n";
  else if (s.failures == kListedFailures + 1) s.failedNames += messageFormat("qvmsg", 639);
}

// The picture of the image's texels, RGBA whatever the channel count: all
// 16 bits of them for a 48- or 64-bit image, else their high bytes.
bool savePicture(const m2tImage *image, const texSettings &s, const texImageName &name) {
  int width = 0, height = 0;
  m2tGetSize(image, &width, &height);
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  const bool wide = name.depth > 32;
  void *pixels = std::malloc(count * 4 * (wide ? sizeof(uint16_t) : 1));
  if (!pixels) return false;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint16_t rgba[4];
      m2tGetTexel(image, x, y, &rgba[0], &rgba[1], &rgba[2], &rgba[3]);
      const size_t at = (static_cast<size_t>(y) * width + x) * 4;
      for (int c = 0; c < 4; ++c) {
        if (wide) static_cast<uint16_t *>(pixels)[at + c] = rgba[c];
        else static_cast<unsigned char *>(pixels)[at + c] = static_cast<unsigned char>(rgba[c] >> 8);
      }
    }
  QvImage picture;
  picture.SetPixels(pixels, width, height, s.alpha ? 4 : 3, wide ? 16 : 8);
  return picture.Save(name.path.c_str(), name.format, name.depth) == 1;
}

// The surfaces of a saved image take its texture.
bool giveTexture(texSettings &s, m2tSettings *bake, int count, solSurface **surfaces,
                 const std::string &name) {
  bool ok = true;
  if (count > 0) {
    solSurface *first = surfaces[0];
    if (!m2tMakeName(first, bake->projection, texStoredName(s, name).c_str())) return false;
    if (s.reset) surfResetMesh(first);
    for (int i = 1; i < count; ++i) {
      surfSetAttr(surfaces[i], first->attr);
      solSurfaceSetLitTexture(surfaces[i], 1);
      if (s.reset) surfResetMesh(surfaces[i]);
    }
    return true;
  }
  m2tSurfaceLink *link = s.surfaces;
  if (!link) return true;
  do {
    ok = m2tMakeName(link->surface, bake->projection, texStoredName(s, name).c_str()) && ok;
    if (s.reset) surfResetMesh(link->surface);
    link = link->next;
  } while (link && link != s.surfaces);
  return ok;
}

// A relit texture's image holds the light of one of the places that
// share each of its texels.
void tellSharedTexels(int count, solSurface **surfaces) {
  std::vector<m2tSurfaceLink> ring(static_cast<size_t>(count > 0 ? count : 0));
  for (int i = 0; i < count; ++i) ring[i] = m2tSurfaceLink{surfaces[i], &ring[(i + 1) % count]};
  for (const texSharedTexels &shared : texFindSharedTexels(ring.empty() ? nullptr : ring.data()))
    if (shared.places > 1 && shared.surfaces == 1)
      messageTell("qvmsg", MSG_WARNING, 29965, toolProgramName(), shared.source->base.name, shared.places);
    else if (shared.places > 1)
      messageTell("qvmsg", MSG_WARNING, 28940, toolProgramName(), shared.source->base.name, shared.places,
                  shared.surfaces);
}

// An image is told as being written once its file exists: an interrupt
// after the line removes what was begun.
void tellWriting(const char *name) {
  const int saved = errno;  // the save's failure keeps its own reason
  messageTell("qvmsg", MSG_DETAIL, 676, name);
  errno = saved;
}

// Images opened while it lives are told as being written.
struct TellWriting {
  TellWriting() { fileSetWriteOpened(tellWriting); }
  ~TellWriting() { fileSetWriteOpened(nullptr); }
  TellWriting(const TellWriting &) = delete;
  TellWriting &operator=(const TellWriting &) = delete;
};

}  // namespace

std::string texStoredName(const texSettings &s, const std::string &image) {
  return pathRelativeTo(image.c_str(), s.solutionFolder.c_str());
}

texImageName texNameImage(texSettings *s, int count, solSurface **surfaces) {
  texImageName name;
  const texture *source =
      count > 0 && surfaces[0]->attr ? surfaces[0]->attr->texture : nullptr;
  if (s->sourceNames && source) {
    // Named after the source texture, but never written beside it: the
    // source file stays as it is.
    const std::string file = pathGetFileName(source->base.name);
    const std::string extension = pathGetExtension(file.c_str());
    const std::string base = pathStripExtension(file.c_str());
    const std::string folder = s->folder.empty() ? templateFolder(*s) : normalisedFolder(s->folder);
    const int k = nextCount(*s, source);
    name.path = k == 0 ? folder + file : numbered(folder, base, k, extension);
    name.format = texImageFormatFromExtension(extension.c_str());
    name.depth = 24;
    return name;
  }
  const std::string file = pathGetFileName(s->nameTemplate.c_str());
  const std::string base = pathStripExtension(file.c_str());
  name.path = numbered(templateFolder(*s), base, s->imageCount++,
                       pathGetExtension(s->nameTemplate.c_str()));
  name.format = s->format;
  name.depth = s->bitDepth;
  if (s->alpha) {
    const int deeper = s->bitDepth == 24 ? 32 : 64;
    if (imageCheckDepth(name.format, deeper)) name.depth = deeper;
  }
  return name;
}

int texWriteImage(m2tImage *image, int count, solSurface **surfaces, m2tSettings *bake) {
  texSettings &s = *static_cast<texSettings *>(bake->outputData);
  const texImageName name = texNameImage(&s, count, surfaces);
  if (!toolCheckNotInput(name.path.c_str())) {
    toolTellPendingError();
    s.imageOverInput = true;
    recordFailure(s, name.path);
    return 0;
  }
  // Told once, in the summary's list: an image left is not being written.
  if (access(name.path.c_str(), F_OK) == 0 && !s.overwrite) {
    recordFailure(s, name.path, 0, messageFormat("qvmsg", 687, name.path.c_str()));
    return 0;
  }
  errno = 0;
  bool saved = false;
  {
    const TellWriting told;
    saved = name.format >= 0 && savePicture(image, s, name);
  }
  if (!saved) {
    const int reason = errno;
    recordFailure(s, name.path, reason);
    ++s.writeFailures;
    // No later image would fit either.
    if (reason == ENOSPC || reason == EDQUOT || reason == EFBIG) s.outOfRoom = true;
    return 0;
  }
  ++s.successes;
  if (s.method == TEX_METHOD_RELIGHT) tellSharedTexels(count, surfaces);
  if (s.replace && !giveTexture(s, bake, count, surfaces, name.path)) {
    toolTellPendingError();
    messageClearError();
  }
  return 1;
}
