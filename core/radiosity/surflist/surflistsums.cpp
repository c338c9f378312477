// Sums and measures over the whole surface list, and its memory figures.
#include <cfloat>
#include <cmath>

#include "attrtable.h"
#include "geomvec.h"
#include "measures.h"
#include "mesh.h"
#include "receiver.h"
#include "refine.h"
#include "surflist.h"
#include "surflist_private.h"
#include "surftree.h"
#include "texorientstore.h"
#include "vertex.h"

using surflist::state;

void surfListMarkEnergyDirty(void) {
  state.energyDirty = true;
}

void surfListColorSums(color *net, color *gross) {
  if (state.energyDirty) {
    color sumNet{0, 0, 0};
    color sumGross{0, 0, 0};
    for (solSurface *s = state.head; s; s = s->next) {
      if (!surflist::inSums(s)) continue;
      for (solPatch *p = s->patches; p; p = p->next) {
        colorAdd(&sumNet, &sumNet, &p->root->unshot);
        colorAddAbs(&sumGross, &sumGross, &p->root->unshot);
      }
    }
    state.netUnshot = sumNet;
    state.grossUnshot = sumGross;
    state.energyDirty = false;
  }
  if (net) *net = state.netUnshot;
  if (gross) *gross = state.grossUnshot;
}

float surfListTotalArea(void) {
  if (state.areaDirty) {
    float total = 0.0f;
    for (solSurface *s = state.head; s; s = s->next)
      if (surflist::inSums(s)) total += surfArea(s);
    state.totalArea = total;
    state.areaDirty = false;
  }
  return state.totalArea;
}

void surfListColorAverage(color *average) {
  color sum{0, 0, 0};
  float totalArea = 0.0f;
  for (solSurface *s = state.head; s; s = s->next) {
    if (!surflist::inSums(s) || !s->attr) continue;
    float area = surfArea(s);
    colorAddScaled(&sum, &sum, &s->attr->effectiveReflectance, area);
    totalArea += area;
  }
  if (totalArea > 0.0f)
    colorDivide(average, &sum, totalArea);
  else
    *average = color{0, 0, 0};
}

float surfListLogAverageLuminance(void) {
  double weighted = 0.0;
  double totalArea = 0.0;
  for (solSurface *s = state.head; s; s = s->next) {
    if (!surflist::inSums(s)) continue;
    float area = 0.0f;
    weighted += surfLogLuminanceSum(s, &area);
    totalArea += area;
  }
  if (!(totalArea > 0.0)) return 0.0f;
  return (float)(std::exp(weighted / totalArea) - 1.0);
}

// Largest value of a per-surface measure over the visible, receiving surfaces.
static float maxOver(float (*measure)(const solSurface *)) {
  float best = 0.0f;
  for (solSurface *s = state.head; s; s = s->next) {
    if (!surflist::layerIsOn(s) || (s->flags & SURF_EXCLUDED)) continue;
    float v = measure(s);
    if (v > best) best = v;
  }
  return best;
}

float surfListMaxLuminance(void) {
  return maxOver(surfMaxLuminance);
}

float surfListMaxIlluminance(void) {
  return maxOver(surfMaxIlluminance);
}

int surfListTopBox(box3 *box) {
  const surfTreeNode *top = surfTreeTop();
  if (!top) return 0;
  *box = top->box;
  return 1;
}

void surfListSceneBox(int recompute, vec3 *min, vec3 *max) {
  if (recompute) {
    if (!state.head) {
      state.sceneMin = vec3{-1, -1, -1};
      state.sceneMax = vec3{1, 1, 1};
    } else {
      vec3 lo{FLT_MAX, FLT_MAX, FLT_MAX};
      vec3 hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
      for (solSurface *s = state.head; s; s = s->next) {
        if (!surflist::layerIsOn(s) || !s->patches) continue;
        const solElement *root = s->patches->root;
        for (int i = 0; i < 4 && root->corners[i]; i++) {
          const vec3 &p = root->corners[i]->position;
          if (p.x < lo.x) lo.x = p.x;
          if (p.y < lo.y) lo.y = p.y;
          if (p.z < lo.z) lo.z = p.z;
          if (p.x > hi.x) hi.x = p.x;
          if (p.y > hi.y) hi.y = p.y;
          if (p.z > hi.z) hi.z = p.z;
        }
      }
      state.sceneMin = lo;
      state.sceneMax = hi;
    }
  }
  if (min) *min = state.sceneMin;
  if (max) *max = state.sceneMax;
}

int surfListEstimateElements(float size) {
  if (!(size > 0.0f)) size = receiverGetMaxElementSize();
  const float cell = size * size;
  const double limit = 1879048191.0;
  double count = 0.0;
  for (solSurface *s = state.head; s; s = s->next)
    for (solPatch *p = s->patches; p; p = p->next) count += std::ceil(p->resolution * p->area / cell);
  return count >= limit ? 1879048191 : (int)count;
}

float surfListProjectedArea(const vec3 *direction, int windowsOnly) {
  float total = 0.0f;
  for (solSurface *s = state.head; s; s = s->next) {
    if (!surflist::layerIsOn(s)) continue;
    if (windowsOnly ? !(s->flags & SURF_WINDOW) : (s->flags & SURF_EXCLUDED)) continue;
    float cosine = s->normal.x * direction->x + s->normal.y * direction->y + s->normal.z * direction->z;
    if (cosine > 0.0f) total += surfArea(s) * cosine;
  }
  return total;
}

float surfListWindowArea(void) {
  float total = 0.0f;
  for (solSurface *s = state.head; s; s = s->next)
    if (surflist::layerIsOn(s) && (s->flags & SURF_WINDOW)) total += surfArea(s);
  return total;
}

int surfListMemSize(void) {
  return refineMemSize() + meshPoolsMemSize() + vertexPoolsMemSize() + vertexRefsMemSize() +
         (int)texOrientMemoryUsed();
}

double surfListMemEstimate(float elementSize) {
  double nodes = 0.0;
  double vertices[4] = {0, 0, 0, 0};
  for (solSurface *s = state.head; s; s = s->next) {
    int kind = ((s->flags & SURF_NORMALS) ? 1 : 0) | ((s->flags & SURF_UVS) ? 2 : 0);
    for (solPatch *p = s->patches; p; p = p->next) {
      int halvings = 0;
      for (float edge = p->resolution * p->longestEdge; edge > elementSize && halvings < 30; edge *= 0.5f)
        halvings++;
      double levelNodes = 1.0;
      for (int k = 0; k <= halvings; k++, levelNodes *= 4.0) nodes += levelNodes;
      double side = std::ldexp(1.0, halvings) + 1.0;
      bool quad = p->root && p->root->corners[3];
      vertices[kind] += quad ? side * side : side * (side + 1.0) / 2.0;
    }
  }
  return (double)refineMemSize() + meshPoolsEstimate(nodes) + vertexPoolsEstimate(vertices) +
         vertexRefsMemSize() + (double)texOrientMemoryUsed();
}
