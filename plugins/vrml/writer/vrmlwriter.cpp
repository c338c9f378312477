/*
 * Creates, configures and frees the writer record, and hands the actual writing to vrmlWriteModel.
 * The record owns its lists, name and URL base, which vrmlWriterDestroy frees with it. The setters
 * accept a null writer and then change nothing.
 */
#include "vrmlwriter.h"

#include <cstdlib>
#include <cstring>

#include "geommat.h"

vrmlWriter *vrmlWriterCreate(void) {
  // Zeroed memory leaves the owned pointers null, so the writer can be destroyed at any point
  // after this; only non-zero defaults are set below.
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
  // Keeps the pointer, not a copy, so the caller's string must outlive its use by the writer.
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

// Returns the count kept, which is 0 for a null list or a failed allocation. The copy is made
// before the old list is freed, so values may point into that list.
int vrmlWriterSetLodBreaks(vrmlWriter *w, int count, const int *values) {
  if (!w) return 0;
  if (count < 0 || !values) count = 0;
  int *copy = nullptr;
  if (count > 0) {
    copy = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(count)));
    if (!copy) count = 0;
    else std::memcpy(copy, values, sizeof(int) * static_cast<size_t>(count));
  }
  std::free(w->lodBreaks);
  w->lodBreaks = copy;
  w->lodBreakCount = count;
  return count;
}

void vrmlWriterSetMinLod(vrmlWriter *w, int level) {
  if (w) w->minLod = level < 0 ? 0 : level;
}

int vrmlWriterSetTransitions(vrmlWriter *w, int count, const float *values) {
  if (!w) return 0;
  if (count < 0) count = 0;
  // The count is one above the number of distances: 3 copies two floats, and 1 copies none but is
  // still stored as 1 unless values is null.
  int distances = count > 1 ? count - 1 : 0;
  if (!values) distances = count = 0;
  float *copy = nullptr;
  if (distances > 0) {
    copy = static_cast<float *>(std::malloc(sizeof(float) * static_cast<size_t>(distances)));
    if (!copy) count = distances = 0;
    else std::memcpy(copy, values, sizeof(float) * static_cast<size_t>(distances));
  }
  std::free(w->transitions);
  w->transitions = copy;
  w->transitionCount = count;
  return count;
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
  // The matrix is copied, so the caller's may go away; a null one keeps the current axes.
  if (w && m) w->axisMatrix = *m;
}
int vrmlWriterSetVerbosity(vrmlWriter *w, int level) {
  if (w) w->verbosity = level;
  return level;
}
