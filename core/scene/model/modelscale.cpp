/*
 * Multiplies a model's coordinates in place, going from layer focus points to the top-level ring
 * and then through the block table. The factor and model are passed to blockScale through
 * file-level variables, so two scalings must not overlap. Clearing the model pointer at the end
 * makes blockScale do nothing outside a run.
 */
#include "modelscale.h"

#include "blocktable.h"
#include "entity.h"
#include "instance.h"
#include "lampsocket.h"
#include "layertable.h"
#include "model.h"
#include "modelapi.h"
#include "polygon.h"

namespace {

// The running scaling: blockScale reads the factor.
float scaleFactor = 0.0f;
model *scaleModel = nullptr;

void scaleVec(vec3 &v, float k) { v = {v.x * k, v.y * k, v.z * k}; }

void scaleRing(entity *ring, float k) {
  if (!ring) return;
  entity *e = ring;
  do {
    if (e->flags & ENTITY_INSTANCE) {
      float *m = e->geometry.instance->matrix.m;
      // Only the translation is scaled, since the placed block's geometry is scaled by itself;
      // scaling the other terms too would apply the factor twice.
      m[12] *= k;
      m[13] *= k;
      m[14] *= k;
    } else if (e->flags & ENTITY_POLYGON) {
      polygon *p = e->geometry.polygon;
      vec3 *v = polygonVertices(p);
      for (int i = 0; i < polygonVertexCount(p); ++i) scaleVec(v[i], k);
      // The unit normal stays and only the distance changes: with factor 2, plane (0,0,1,-3)
      // becomes (0,0,1,-6).
      p->plane[3] *= k;
    }
    e = e->next;
  } while (e != ring);
}

}  // namespace

void blockScale(block *b) {
  if (!b || !scaleModel || (b->flags & BLOCK_COPIED_IN)) return;
  float k = scaleFactor;
  scaleVec(b->basePoint, k);
  scaleVec(b->focusPoint, k);
  scaleRing(b->entities, k);
  // Any socket is scaled: flag 0x0001 only tells that a default lamp was attached.
  if (lampSocket *s = b->socket) {
    scaleVec(s->location, k);
    scaleVec(s->endPoint1, k);
    scaleVec(s->endPoint2, k);
    for (int i = 0; i < (s->pointCount == 4 ? 4 : 3); ++i) scaleVec(s->points[i], k);
  }
}

void modelScale(model *m, float factor) {
  if (factor == 0.0f) return;
  scaleFactor = factor;
  scaleModel = m;
  modelSortLayers(m);
  int layers = modelLayerCount(m);
  for (int i = 0; i < layers; ++i) {
    layer *l = modelGetLayer(m, i);
    vec3 focus;
    int away = 0;
    if (!layerGetFocusPoint(l, &focus, &away)) continue;
    scaleVec(focus, factor);
    layerSetFocusPoint(l, &focus, away);
  }
  scaleRing(m->entities, factor);
  modelSortBlocks(m);
  int blocks = modelBlockCount(m);
  for (int i = 0; i < blocks; ++i) blockScale(modelGetBlock(m, i));
  scaleModel = nullptr;
}
