// Highlights: patches, surfaces, blocks, instances, entities and the
// solution selection, outlined inside the highlight bracket.
#include "entity.h"
#include "instance.h"
#include "lighticons.h"

#include <GL/gl.h>

#include "elementdraw.h"
#include "entitydraw.h"
#include "geommat.h"
#include "layertable.h"
#include "lighticons_private.h"
#include "model.h"
#include "modelpath.h"
#include "scenedraw_private.h"
#include "solsel.h"

using namespace iconDraw;

namespace {

// Outlines parts of the model or the solution with a scoped Bracket object covering the drawing.
// The functions check their input first and open the Bracket only when there is something to work
// on. Entities on the model's path are drawn under the path's matrix, while surfaces and patches
// go straight to the element tables. The patch and surface last pointed at are remembered, so a
// later call without a point can draw them again with highlighting off.
const solPatch *lastPatch = nullptr;
const solSurface *lastSurface = nullptr;
entity *lastBlock = nullptr;

// Something without a layer counts as visible.
bool layerShown(const layer *l) { return !l || (l->flags & LAYER_VISIBLE); }

// The matrix of the path, without its last entry when that is an instance.
bool pathMatrixFor(model *m, entity *e, mat4 *matrix) {
  if (!(e->flags & ENTITY_INSTANCE)) return modelPathMatrix(m, matrix) != 0;
  // modelPathMatrix works from the model's current level, so the level is lowered for the call and
  // put back before returning, also when the call fails. An instance at level 0 has nothing above
  // it and gets the identity.
  int32_t level = m->pathLevel;
  --m->pathLevel;
  int ok = 1;
  if (m->pathLevel < 0)
    geomMat4Identity(matrix);
  else
    ok = modelPathMatrix(m, matrix);
  m->pathLevel = level;
  return ok != 0;
}

template <typename Body>
void eachTopLevel(model *m, Body body) {
  if (!m || !m->entities) return;
  entity *e = m->entities;
  // Handles both a closed ring and a list ending in null. The next link is read after the body has
  // run, so the body must not free or unlink the entity.
  do {
    body(e);
    e = e->next;
  } while (e && e != m->entities);
}

}  // namespace

namespace iconDraw {

// A patch's top element through the element tables (edge code 0: its outline).
void drawTopElement(const solPatch *patch) {
  if (!patch || !patch->root) return;
  elementVertex *const *c = patch->root->corners;
  // A null fourth corner marks a triangle.
  if (c[3])
    elemDrawQuad(c[0], c[1], c[2], c[3], 0);
  else
    elemDrawTriangle(c[0], c[1], c[2], 0);
}

void drawSurfaceTops(const solSurface *surface) {
  if (!surface) return;
  for (const solPatch *p = surface->patches; p; p = p->next) drawTopElement(p);
}

entity *pathEntity(model *m) {
  // A negative level means an empty path; the upper bound keeps the index inside the path array.
  if (!m || m->pathLevel < 0 || m->pathLevel >= MODEL_PATH_DEPTH) return nullptr;
  return m->path[m->pathLevel];
}

}  // namespace iconDraw

void highlightPatch(const surfacePoint *point, int highlight) {
  const solPatch *patch = point ? point->patch : nullptr;
  // No point with highlight 0 means "switch off the last one": the stored patch is drawn once more
  // and forgotten, so a second such call does nothing. With highlight set, a missing point is
  // ignored.
  if (!point) {
    if (highlight != 0 || !lastPatch) return;
    patch = lastPatch;
    lastPatch = nullptr;
  } else {
    lastPatch = patch;
  }
  Bracket bracket(highlight);
  drawTopElement(patch);
}

void highlightSurface(const surfacePoint *point, int highlight) {
  const solSurface *surface = point ? point->surface : nullptr;
  // Follows the same rule as highlightPatch, with its own memory, so patch and surface highlights
  // can be switched off independently.
  if (!point) {
    if (highlight != 0 || !lastSurface) return;
    surface = lastSurface;
    lastSurface = nullptr;
  } else {
    lastSurface = surface;
  }
  Bracket bracket(highlight);
  drawSurfaceTops(surface);
}

void highlightBlock(entity *e, int highlight) {
  if (!e) return;
  lastBlock = e;
  model *m = sceneCurrentModel();
  Bracket bracket(highlight);
  drawSetHighlight(drawBlockEntities);
  drawBlockEntities(e, m ? m->currentLayer : nullptr, 1);
}

void highlightPathBlock(model *m, int highlight) {
  entity *e = pathEntity(m);
  mat4 matrix;
  // Leaves before the Bracket opens and the matrix is pushed, so a failed path changes no drawing
  // state.
  if (!e || !pathMatrixFor(m, e, &matrix)) return;
  Bracket bracket(highlight);
  drawSetHighlight(drawBlockEntities);
  glPushMatrix();
  glMultMatrixf(matrix.m);
  drawBlockEntities(e, m->currentLayer, 1);
  glPopMatrix();
}

void highlightPathInstance(model *m, int highlight) {
  entity *e = pathEntity(m);
  mat4 matrix;
  // The matrix stops above the instance, since the instance itself is handed to drawInstance.
  if (!e || !pathMatrixFor(m, e, &matrix)) return;
  Bracket bracket(highlight);
  glPushMatrix();
  glMultMatrixf(matrix.m);
  drawInstance(e, m->currentLayer, 0);
  glPopMatrix();
}

int highlightInstances(model *m, int, int highlight) {
  if (!m) return 0;
  Bracket bracket(highlight);
  drawSetMarkedBlocks(highlight);
  int count = 0;
  // Adds up what drawInstance returns for each top-level entity; an empty model gives 0.
  eachTopLevel(m, [&](entity *e) { count += drawInstance(e, m->currentLayer, 0); });
  return count;
}

void highlightSelection(model *m) {
  if (!m || !m->selection) return;
  highlightEntities(m, 0, 1);
}

void highlightEntities(model *m, int, int highlight) {
  if (!m) return;
  Bracket bracket(highlight);
  drawSetHighlight(drawBlockEntitiesPicking);
  eachTopLevel(m, [&](entity *e) { drawBlockEntitiesPicking(e, m->currentLayer, 0); });
}

void highlightInstanceOrigin(entity *e, int highlight) {
  if (!e || !(e->flags & ENTITY_INSTANCE) || !e->geometry.instance) return;
  // Elements 12 to 14 hold the translation, which is where the instance puts its block's origin;
  // an identity matrix gives (0, 0, 0).
  const float *m = e->geometry.instance->matrix.m;
  vec3 origin{m[12], m[13], m[14]};
  Bracket bracket(highlight);
  drawMarker(&origin);
}

void highlightMarker(const vec3 *point, float size, int highlight) {
  if (!point) return;
  Bracket bracket(highlight);
  GLboolean depth = glIsEnabled(GL_DEPTH_TEST);
  // Keeps the cross visible through geometry in front of it. The test is switched on again only if
  // it was on before.
  glDisable(GL_DEPTH_TEST);
  drawCross(point, size, 2);  // the second highlight word the bracket set
  if (depth) glEnable(GL_DEPTH_TEST);
}

void highlightSolutionSelection(void) {
  solSelLink *head = solSelGet();
  if (!head) return;
  Bracket bracket(1);
  solSelLink *link = head;
  // The selection may be a ring or end in null. Links without a surface and surfaces on hidden
  // layers are skipped, but the walk goes on past them.
  do {
    if (link->item && layerShown(link->item->layer)) drawSurfaceTops(link->item);
    link = link->next;
  } while (link && link != head);
}
