/*
 * Finds what lies under or near a screen point by descending from the candidate entities through
 * nested instances. Each level composes its own matrix to the screen, so polygons and sockets are
 * tested in their block's coordinates. Entity picking keeps the smallest ray parameter, and socket
 * picking the smallest screen distance. Both reset the model's path first and write the winning
 * chain into it as better candidates turn up.
 */
#include "modelpick.h"

#include <cfloat>
#include <cmath>

#include "geommat.h"
#include "lampsocket.h"
#include "modelrecord.h"
#include "selectsets.h"
#include "modelpath.h"
#include "polygon.h"
#include "selection_private.h"

namespace {

std::vector<entity *> candidates(model *m) {
  std::vector<entity *> list;
  // A pushed selection set is an array ended by a null pointer, and it replaces the top-level ring
  // even when it is empty.
  if (entity **set = modelTopSelectionSet(m)) {
    for (entity **e = set; *e; ++e) list.push_back(*e);
    return list;
  }
  return entityRingOf(m->entities);
}

// The view ray of (x, y) in the coordinates that `toScreen` maps to the
// screen: its near point and the segment to the far plane. False when the
// matrix is singular.
bool viewSegment(const mat4 &toScreen, float x, float y, vec3 &near, vec3 &along) {
  mat4 inverse;
  if (!geomMat4Invert(&inverse, &toScreen)) return false;
  vec3 far;
  // Depths -1 and 1 are the near and far planes, so parameter 0 on the segment is the near point
  // and 1 the far one.
  geomPointTransform(&near, x, y, -1, &inverse);
  geomPointTransform(&far, x, y, 1, &inverse);
  along = {far.x - near.x, far.y - near.y, far.z - near.z};
  return true;
}

// One record is shared by the whole descent. t starts at 1, which limits hits to the far plane,
// and shrinks with each nearer hit. Instance matrices keep ratios along a line, so values of t
// found in different blocks can be compared directly.
struct EntityPick {
  model *m;
  float x, y;
  int cull;
  float t = 1;  // along the screen segment, the same at every level
  vec3 hit{};
  int front = 0;
};

// Tests e, whose coordinates `toScreen` maps to the screen and `toModel`
// to the model, at path level k; a nearer hit rewrites the path from k down.
bool pickBelow(EntityPick &pick, entity *e, const mat4 &toScreen, const mat4 &toModel,
               const vec3 &near, const vec3 &along, layer *inherited, int k) {
  // A layer that is not shown cuts off the whole branch, as its contents inherit from it.
  layer *l = entityLayerInEffect(e, inherited);
  if (!layerShown(l)) return false;
  if (e->flags & ENTITY_POLYGON) {
    vec3 local;
    int front = 0;
    if (!polygonIntersectRay(e->geometry.polygon, &near, &along, pick.cull, &pick.t, &local, &front))
      return false;
    pick.front = front;
    geomPointTransformV(&pick.hit, &local, &toModel);
    pick.m->path[k] = e;
    // Without this, a nearer polygon at level 0 would keep the tail of an earlier hit found
    // deeper.
    for (int below = k + 1; below < MODEL_PATH_DEPTH; ++below) pick.m->path[below] = nullptr;
    return true;
  }
  block *b = blockOfInstance(e);
  // The path has no room for what lies below its last level.
  if (!b || k + 1 >= MODEL_PATH_DEPTH) return false;
  mat4 screen, modelMatrix;
  // One matrix takes block coordinates to the screen for the ray, the other takes them to the
  // model for the hit point.
  instanceComposedMatrix(e->geometry.instance, &toScreen, &screen);
  instanceComposedMatrix(e->geometry.instance, &toModel, &modelMatrix);
  vec3 innerNear, innerAlong;
  if (!viewSegment(screen, pick.x, pick.y, innerNear, innerAlong)) return false;
  bool any = false;
  for (entity *c : entityRingOf(b->entities))
    if (pickBelow(pick, c, screen, modelMatrix, innerNear, innerAlong, l, k + 1)) any = true;
  // Entries are filled in as the recursion returns: the polygon writes its own level, then each
  // instance above writes its own. All siblings are tried, since a hit at t 0.6 may still lose to
  // a later one at 0.4.
  if (any) pick.m->path[k] = e;
  return any;
}

float screenDistance(const vec3 &p, const mat4 &toScreen, float x, float y) {
  vec3 q;
  geomPointTransformV(&q, &p, &toScreen);
  return std::hypot(q.x - x, q.y - y);
}

vec3 mean(const vec3 *points, int n) {
  vec3 sum = {0, 0, 0};
  for (int i = 0; i < n; ++i) sum = {sum.x + points[i].x, sum.y + points[i].y, sum.z + points[i].z};
  return {sum.x / n, sum.y / n, sum.z / n};
}

// The socket's distance from (x, y) on the screen; FLT_MAX for kinds that never win.
float socketDistance(const lampSocket *s, const mat4 &toScreen, float x, float y) {
  // There is room for four corners and their mean, so lampSocketPoints may give at most four here.
  vec3 points[5];
  int n = 0;
  switch (s->kind) {
    case SOCKET_POINT:
    case SOCKET_DIRECTIONAL:
      points[n++] = s->location;
      break;
    case SOCKET_LINE:
      points[n++] = s->endPoint1;
      points[n++] = s->endPoint2;
      // The middle counts as well, so a line from (0, 0, 0) to (4, 0, 0) can also be picked near
      // (2, 0, 0).
      points[n] = mean(points, 2);
      ++n;
      break;
    case SOCKET_POLYGON: {
      n = lampSocketPoints(s, points);
      points[n] = mean(points, n);
      ++n;
      break;
    }
    default:
      return FLT_MAX;
  }
  float best = FLT_MAX;
  for (int i = 0; i < n; ++i) best = std::fmin(best, screenDistance(points[i], toScreen, x, y));
  return best;
}

// chain follows the current descent and is overwritten as the search goes on. It is copied to the
// model's path only when a socket wins, so the path keeps the best chain.
struct SocketPick {
  model *m;
  float x, y;
  float best = FLT_MAX;
  int level = -1;
  entity *chain[MODEL_PATH_DEPTH] = {};
};

void searchSockets(SocketPick &pick, entity *e, const mat4 &toScreen, layer *inherited, int k) {
  layer *l = entityLayerInEffect(e, inherited);
  block *b = blockOfInstance(e);
  // An instance at the last path level is still searched, because its socket needs no further
  // entry.
  if (!layerShown(l) || !b || k >= MODEL_PATH_DEPTH) return;
  pick.chain[k] = e;
  mat4 screen;
  instanceComposedMatrix(e->geometry.instance, &toScreen, &screen);
  if (b->socket) {
    float d = socketDistance(b->socket, screen, pick.x, pick.y);
    // The strict comparison lets the first socket found win a tie, as when one block is placed
    // twice at the same spot.
    if (d < pick.best) {
      pick.best = d;
      pick.level = k;
      for (int i = 0; i < MODEL_PATH_DEPTH; ++i) pick.m->path[i] = i <= k ? pick.chain[i] : nullptr;
    }
  }
  for (entity *c : entityRingOf(b->entities)) searchSockets(pick, c, screen, l, k + 1);
}

lampInstance *lightingLamp(lampInstance *list, const block *socketBlock) {
  for (lampInstance *li = list; li; li = li->next)
    if (li->owner == socketBlock) return li;
  return nullptr;
}

}  // namespace

int modelPickEntity(model *m, const mat4 *screen, float x, float y, int cull, vec3 *hit,
                    int *front) {
  modelPathReset(m);
  if (front) *front = 0;
  mat4 inverse;
  bool invertible = screen && geomMat4Invert(&inverse, screen);
  if (hit) {
    if (invertible) geomPointTransform(hit, x, y, 0, &inverse);
    else *hit = {x, y, 0};
    // Only x and y of the unprojected point are kept; a real hit later replaces all three.
    hit->z = 0;
  }
  vec3 near, along;
  if (!invertible || !viewSegment(*screen, x, y, near, along)) return 0;
  EntityPick pick = {m, x, y, cull};
  mat4 identity;
  geomMat4Identity(&identity);
  bool any = false;
  for (entity *e : candidates(m))
    if (pickBelow(pick, e, *screen, identity, near, along, m->currentLayer, 0)) any = true;
  if (!any) return 0;
  // The chain may go deeper, but the level starts at the top so that the user of the path can step
  // down into it.
  m->pathLevel = 0;
  if (hit) *hit = pick.hit;
  if (front) *front = pick.front;
  return 1;
}

int modelPickLampSocket(model *m, const mat4 *screen, float x, float y, int *level,
                        lampInstance **lamp) {
  if (level) *level = -1;
  if (lamp) *lamp = nullptr;
  modelPathReset(m);
  if (!screen) return 0;
  SocketPick pick = {m, x, y};
  for (entity *e : candidates(m)) searchSockets(pick, e, *screen, m->currentLayer, 0);
  if (pick.level < 0) return 0;
  const block *socketBlock = blockOfInstance(m->path[pick.level]);
  // The lamp that lights the socket is given nearest the socket first.
  for (int i = pick.level; i >= 0; --i) {
    // searchSockets enters only instances that have a block, so each entry up to pick.level has
    // both pointers used below.
    entity *e = m->path[i];
    // The lamps held by the instance are tried before those its block holds, so a lamp set for
    // this one placement wins.
    lampInstance *li = lightingLamp(e->geometry.instance->lampInstances, socketBlock);
    if (!li) li = lightingLamp(blockOfInstance(e)->lampInstances, socketBlock);
    if (li) {
      if (lamp) *lamp = li;
      if (level) *level = i;
      break;
    }
  }
  // Unlike entity picking, the level ends at the socket's own instance, which may be deeper than
  // *level.
  m->pathLevel = pick.level;
  return 1;
}
