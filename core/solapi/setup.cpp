// Solution set-up from a model: the driver, its progress and the
// quad-merge threshold.
#include "setup.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "attrtable.h"
#include "layertable.h"
#include "meshbuild.h"
#include "model.h"
#include "setup_private.h"
#include "solapi.h"
#include "procparams.h"
#include "qvmessage.h"

namespace setup {

SetupState state;

void progressBegin(meshInitPolygon *list, progressFunc progress, int steps) {
  int total = 0;
  for (meshInitPolygon *p = list; p; p = p->next) ++total;
  state.progress = progress;
  state.total = total;
  state.interval = steps < 1 ? total : total / steps;
  state.lastReported = 0;
  state.running = 0;
  if (progress) progress(0.0f);
}

void progressTick() {
  int n = ++state.running;
  if (!state.progress || n - state.lastReported <= state.interval) return;
  float fraction = state.total > 0 ? std::min(1.0f, float(n) / float(state.total)) : 1.0f;
  state.progress(fraction * 0.95f);
  state.lastReported = n;
}

}  // namespace setup

using namespace setup;

namespace {

float quadThreshold = 0.6f;

// Pushes onto the head of a bucket: a bucket holds its polygons in the
// reverse of the list order.
void push(meshInitPolygon **bucket, meshInitPolygon *p) {
  p->next = *bucket;
  *bucket = p;
}

// Bucket index of a table position: unknown records go to the last bucket.
int bucketOf(int index, int count) { return index >= 0 && index < count ? index : count; }

}  // namespace

void meshSetQuadThreshold(float threshold) {
  quadThreshold = threshold > 1.0f ? 1.0f : (threshold >= 0.0f ? threshold : 0.0f);
}

float meshGetQuadThreshold(void) { return quadThreshold; }

// The model's polygons grouped by layer, attribute and plane, meshed and
// prepared. Throws std::bad_alloc when memory runs out.
static void buildGroups(model *m, meshInitPolygon **byAttr, meshInitPolygon **byLayer,
                        int attrCount, int layerCount, float distanceTolerance,
                        progressFunc progress, int steps) {
  layer *workingLayer = m->currentLayer;
  meshInitPolygon *list = collectPolygons(m);
  attr *defaultAttr = attrTableFind(&m->attrs, ".Default Attr");
  for (meshInitPolygon *p = list; p; p = p->next)
    if (!p->attr) p->attr = defaultAttr;
  list = splitWarped(list, distanceTolerance);
  progressBegin(list, progress, steps);

  for (meshInitPolygon *p = list, *next; p; p = next) {
    next = p->next;
    push(&byLayer[bucketOf(layerGetIndex(&m->layers, p->layer), layerCount)], p);
  }
  // Layer by layer, so that a plane group never mixes layers: the builder
  // gives every surface of a group its reference polygon's layer.
  std::vector<meshInitPlaneGroup *> groups;
  for (int li = 0; li <= layerCount; ++li) {
    if (!byLayer[li]) continue;
    m->currentLayer = li < layerCount ? layerTableGet(&m->layers, li) : workingLayer;
    for (meshInitPolygon *p = byLayer[li], *next; p; p = next) {
      next = p->next;
      push(&byAttr[bucketOf(attrGetIndex(&m->attrs, p->attr), attrCount)], p);
    }
    for (int ai = 0; ai <= attrCount; ++ai) {
      if (byAttr[ai]) groupBucket(byAttr[ai], groups);
      byAttr[ai] = nullptr;
    }
  }

  m->currentLayer = workingLayer;
  groupBucketsEnd();
  meshGroups(groups, solGetPreparationMinArea());
  solPrepare();
}

int meshBuildFromModel(model *m, float distanceTolerance, float smoothingAngle,
                       progressFunc progress, int steps) {
  (void)smoothingAngle;
  if (!m || m->polygonCount < 1) return 0;
  layer *workingLayer = m->currentLayer;
  state.distanceTolerance = distanceTolerance;
  state.source = m;

  attrTableSort(&m->attrs);
  layerTableSort(&m->layers);
  int attrCount = attrTableCount(&m->attrs), layerCount = layerTableCount(&m->layers);
  auto **byAttr = static_cast<meshInitPolygon **>(std::calloc(attrCount + 1, sizeof(void *)));
  auto **byLayer = static_cast<meshInitPolygon **>(std::calloc(layerCount + 1, sizeof(void *)));
  if (!byAttr || !byLayer) {
    std::free(byAttr);
    std::free(byLayer);
    return 0;
  }

  poolInit(&state.polygons, sizeof(meshInitPolygon), 256);
  poolInit(&state.groups, sizeof(meshInitPlaneGroup), 256);
  meshBuilderInitPools();
  solSetTables(&m->view, &m->attrs, &m->textures, &m->layers, &m->lamps);
  bool built = true;
  // A pool that gave out leaves records out without a word (on any of the
  // set-up's threads): the meshes would lack polygons all the same.
  const unsigned long shortages = poolShortageCount();
  try {
    buildGroups(m, byAttr, byLayer, attrCount, layerCount, distanceTolerance, progress, steps);
    built = poolShortageCount() == shortages;
  } catch (const std::bad_alloc &) {
    // The meshes would lack polygons: the set-up stops, told why.
    built = false;
    m->currentLayer = workingLayer;
    groupBucketsEnd();
  }
  std::free(byAttr);
  std::free(byLayer);
  meshBuilderFreePools();
  poolFreeAll(&state.groups);
  poolFreeAll(&state.polygons);
  state.source = nullptr;
  state.progress = nullptr;
  if (!built) {
    errno = ENOMEM;  // the system's own words for it, not a stale reason
    messageSetLastError("qvmsg", 27201);
    return 0;
  }

  layerTableDeleteOff(&m->layers);
  if (progress) progress(1.0f);
  return 1;
}
