/*
 * Manages the life and the settings of a writer record, while the conversion itself is left to
 * vrmlWriteModel. Flags and numbers go straight into the record, whereas the two lists are copied
 * to the heap through replaceList, which frees the copy it replaces. A setting can therefore be
 * changed again at will before a write, the last value winning.
 */
#include "vrmlwriter.h"

#include <cstdlib>
#include <cstring>

#include "geommat.h"

// calloc leaves every other field zero or null, which lets the setters and vrmlWriterDestroy free
// lists that were never set.
vrmlWriter *vrmlWriterCreate(void) {
  auto *w = static_cast<vrmlWriter *>(std::calloc(1, sizeof(vrmlWriter)));
  if (!w) return nullptr;
  w->compact = 1;
  w->inlineFiles = 1;
  w->embedTextures = 1;
  w->factor = 1.0f;
  w->unitCode = 3;
  w->scale = 1.0f;
  geomMat4Identity(&w->axisMatrix);
  return w;
}

void vrmlWriterDestroy(vrmlWriter *w) {
  if (!w) return;
  std::free(w->lodBreaks);
  std::free(w->transitions);
  std::free(w->textureList);
  std::free(w->name);
  std::free(w->urlBase);
  std::free(w);
}

int vrmlWriterWrite(vrmlWriter *w, const char *name, const char *urlBase) {
  return w ? vrmlWriteModel(w, name, urlBase) : 0;
}

void vrmlWriterSetCompact(vrmlWriter *w, int on) {
  if (w) w->compact = on;
}
void vrmlWriterSetBrowser(vrmlWriter *w, const char *name) {
  if (w) w->browser = name;
}
void vrmlWriterSetInline(vrmlWriter *w, int on) {
  if (w) w->inlineFiles = on;
}
void vrmlWriterSetEmbedTextures(vrmlWriter *w, int on) {
  if (w) w->embedTextures = on;
}
void vrmlWriterSetTextures(vrmlWriter *w, int on) {
  if (w) w->textures = on;
}

namespace {

// A heap copy of count values in place of *array: the count kept, 0 when
// there is nothing to copy or memory ran out.
template <typename T>
int replaceList(T **array, int count, const T *values) {
  T *copy = nullptr;
  if (count > 0 && values) {
    copy = static_cast<T *>(std::malloc(sizeof(T) * static_cast<size_t>(count)));
    if (copy) std::memcpy(copy, values, sizeof(T) * static_cast<size_t>(count));
  }
  // Freed only after the copy is made, so values may point into the old list. When memory runs out
  // the old list goes too, leaving null and 0 in step.
  std::free(*array);
  *array = copy;
  return copy ? count : 0;
}

}  // namespace

int vrmlWriterSetLodBreaks(vrmlWriter *w, int count, const int *values) {
  if (!w) return 0;
  w->lodBreakCount = replaceList(&w->lodBreaks, count, values);
  return w->lodBreakCount;
}

void vrmlWriterSetMinLod(vrmlWriter *w, int level) {
  if (w) w->minLod = level < 0 ? 0 : level;
}

int vrmlWriterSetTransitions(vrmlWriter *w, int count, const float *values) {
  if (!w) return 0;
  if (count < 0) count = 0;
  // count versions switch at count - 1 distances.
  int distances = replaceList(&w->transitions, count - 1, values);
  // With count 3, two distances are copied and 3 is kept; if that copy fails, 0 is stored, so
  // versions never stand without their distances. A count of 1 needs none and stays 1.
  w->transitionCount = count > 1 && distances == 0 ? 0 : count;
  return distances;
}

void vrmlWriterSetFactor(vrmlWriter *w, float factor) {
  if (w) w->factor = factor;
}
void vrmlWriterSetActiveLayersOnly(vrmlWriter *w, int on) {
  if (w) w->activeLayersOnly = on;
}
void vrmlWriterSetScale(vrmlWriter *w, float scale) {
  if (w) w->scale = scale;
}
int vrmlWriterSetUnits(vrmlWriter *w, int unitCode) {
  if (w) w->unitCode = unitCode;
  return unitCode;
}
void vrmlWriterSetAxisTransform(vrmlWriter *w, const mat4 *m) {
  if (w && m) w->axisMatrix = *m;
}
int vrmlWriterSetVerbosity(vrmlWriter *w, int level) {
  if (w) w->verbosity = level;
  return level;
}

// The choices must not be null, though w may be.
void vrmlWriterConfigure(vrmlWriter *w, const vrmlWriterChoices *c) {
  vrmlWriterSetCompact(w, c->compact);
  vrmlWriterSetInline(w, c->inlineFiles);
  vrmlWriterSetEmbedTextures(w, c->embedTextures);
  vrmlWriterSetTextures(w, c->textures);
  vrmlWriterSetActiveLayersOnly(w, c->activeLayersOnly);
  vrmlWriterSetLodBreaks(w, c->lodBreakCount, c->lodBreaks);
  vrmlWriterSetMinLod(w, c->minLod);
  vrmlWriterSetTransitions(w, c->transitionCount, c->transitions);
  vrmlWriterSetScale(w, c->scale);
  vrmlWriterSetAxisTransform(w, c->axes);
  vrmlWriterSetUnits(w, c->unitCode);
  vrmlWriterSetVerbosity(w, c->verbosity);
  // This undoes an earlier vrmlWriterSetFactor, so another factor has to be set after this call.
  vrmlWriterSetFactor(w, 1.0f);
  vrmlWriterSetBrowser(w, c->browser);
}
