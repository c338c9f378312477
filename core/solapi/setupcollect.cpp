// Solution set-up: the walk over the model's entities that flattens every
// polygon into world space and turns the lamp sockets of instanced blocks
// into lights.
#include <cstring>
#include <utility>

#include "blocktable.h"
#include "entity.h"
#include "entity_ring.h"
#include "geommat.h"
#include "geomtri.h"
#include "geomvec.h"
#include "instance.h"
#include "lampsocket.h"
#include "lamptable.h"
#include "layertable.h"
#include "lidframe.h"
#include "model.h"
#include "polygon.h"
#include "polygontexture.h"
#include "setup_private.h"
#include "solapi.h"
#include "texorient.h"
#include "vecops.h"

namespace setup {

namespace {

vec3 negated(const vec3 &v) { return {-v.x, -v.y, -v.z}; }
using qvgeom::dot;

// What the walk hands down to the entities of a ring.
struct Inherited {
  // Takes points from the ring's own space to world space.
  mat4 matrix;
  // Set only when invertible is true; a matrix that flattens space has none.
  mat4 inverse;
  bool invertible;
  layer *onLayer;
  attr *withAttr;
};

struct Collector {
  meshInitPolygon *head = nullptr;
  // Lets append keep walk order without running through the list.
  meshInitPolygon *tail = nullptr;
  model *source = nullptr;
};

meshInitPolygon *newPolygon() {
  auto *p = static_cast<meshInitPolygon *>(poolAlloc(&state.polygons));
  // Fields that a conversion leaves alone, such as unused normals and texture coordinates, are
  // therefore zero.
  if (p) std::memset(p, 0, sizeof *p);
  return p;
}

void append(Collector &c, meshInitPolygon *p) {
  p->next = nullptr;
  if (c.tail)
    c.tail->next = p;
  else
    c.head = p;
  c.tail = p;
}

// The plane (n, d) carried by a matrix whose inverse is given.
vec4 transformPlane(const vec4 &plane, const mat4 &inverse) {
  // Using the inverse keeps normals perpendicular under uneven scaling. Stretching x by 2 turns
  // the plane (1, 1, 0, -1) into (0.5, 1, 0, -1), which still holds the moved point (2, 0, 0). The
  // normal is no longer of unit length.
  vec4 out;
  geomVec4TransformT(&out, &plane, &inverse);
  return out;
}

void convertNormals(meshInitPolygon *w, polygon *p, const vec3 &ownNormal, const Inherited &in) {
  // WORK_FLAGS_KEPT lets this bit through from the model polygon, so it is cleared until the
  // normals prove worth keeping.
  w->flags &= static_cast<uint16_t>(~WORK_NORMALS);
  if (!(p->flags & POLYGON_NORMALS)) return;
  int count = polygonVertexCount(p);
  const vec3 *normals = polygonNormals(p);
  const vec3 *vertices = polygonVertices(p);
  bool allParallel = true;
  for (int i = 0; i < count; ++i) allParallel = allParallel && geomVec3Parallel(&normals[i], &ownNormal);
  // Normals that all run along the plane normal add nothing to it, so the polygon goes on as flat.
  if (allParallel) return;
  w->flags |= WORK_NORMALS;
  for (int i = 0; i < count; ++i) {
    vec3 n = normals[i];
    if (in.invertible) {
      // Each normal is treated as a plane through its own vertex, so it transforms by the same
      // rule as the polygon's plane. Without an inverse the model's normal is used as it is.
      vec4 plane = transformPlane({n.x, n.y, n.z, -dot(vertices[i], n)}, in.inverse);
      n = {plane.x, plane.y, plane.z};
    }
    geomVec3NormalizeTo(&w->normals[i], &n);
  }
}

void convertOrientation(meshInitPolygon *w, polygon *p, const Inherited &in, model *m) {
  // Reads w->attr, so convertPolygon has to set the attribute before it calls this.
  bool textureOn = w->attr && (w->attr->flags & ATTR_TEXTURE_ON);
  textureOrientation *record = nullptr;
  if (textureOn || (p->flags & POLYGON_TEXTURE_MAPPED))
    record = texOrientHashOfPolygon(&m->orientations, p);
  if (!record) {
    // This bit too may have come over with the kept flags; the points become fixed unit axes, not
    // moved by the matrix.
    w->flags &= static_cast<uint16_t>(~WORK_ORIENTED);
    w->orientKind = 0;
    w->orientPoints[0] = {0, 0, 0};
    w->orientPoints[1] = {1, 0, 0};
    w->orientPoints[2] = {0, 1, 0};
    return;
  }
  texOrientGet(record, &w->orientKind, &w->orientPoints[0], &w->orientPoints[1],
               &w->orientPoints[2]);
  for (vec3 &point : w->orientPoints) geomPointTransformV(&point, &point, &in.matrix);
  w->flags |= WORK_ORIENTED;
}

meshInitPolygon *convertPolygon(polygon *p, const Inherited &in, layer *onLayer, attr *withAttr,
                                model *m) {
  meshInitPolygon *w = newPolygon();
  if (!w) return nullptr;
  int count = polygonVertexCount(p);
  // The triangle bit comes over here, and vertexCount, computePlane and reverseCorners rely on it
  // for the working polygon.
  w->flags = static_cast<uint16_t>(p->flags & WORK_FLAGS_KEPT);
  const vec3 *vertices = polygonVertices(p);
  for (int i = 0; i < count; ++i) geomPointTransformV(&w->positions[i], &vertices[i], &in.matrix);

  vec3 ownNormal{p->plane[0], p->plane[1], p->plane[2]};
  // The side the polygon should face in world space; without an inverse the model's own normal
  // stands in.
  vec3 reference = ownNormal;
  if (in.invertible) {
    vec4 plane = transformPlane({p->plane[0], p->plane[1], p->plane[2], p->plane[3]}, in.inverse);
    reference = {plane.x, plane.y, plane.z};
  }
  // Done before any corner reversal, so that the normals and texture coordinates are swapped along
  // with their corners.
  convertNormals(w, p, ownNormal, in);
  if (p->flags & POLYGON_UVS) {
    const float *uvw = polygonUVs(p);
    for (int i = 0; i < count; ++i) w->texCoords[i] = {uvw[3 * i], uvw[3 * i + 1], uvw[3 * i + 2]};
  }
  // The plane comes from the world-space corners, not from the transformed model plane, so it fits
  // the positions just written.
  computePlane(w);
  // The transform mirrored the polygon: turn it back to face as modelled.
  if (dot(reference, w->normal) < 0.0f) {
    // Mirroring x turns the corners (0,0,0), (1,0,0), (0,1,0) into (0,0,0), (-1,0,0), (0,1,0),
    // whose computed normal points the opposite way in z, while the reference keeps its z
    // direction. The dot product is negative, so corners 1 and 2 change places and the plane is
    // negated to match.
    reverseCorners(w);
    w->normal = negated(w->normal);
    w->d = -w->d;
  }
  w->subdivision = p->subdivision;
  w->layer = onLayer;
  w->attr = withAttr;
  convertOrientation(w, p, in, m);
  return w;
}

// The other side of a two-sided polygon.
meshInitPolygon *backSide(const meshInitPolygon *front) {
  meshInitPolygon *back = newPolygon();
  if (!back) return nullptr;
  *back = *front;
  // Corner order, plane and vertex normals must all turn together, or the back would disagree with
  // its own winding. The texture orientation stays that of the front.
  reverseCorners(back);
  back->normal = negated(back->normal);
  back->d = -back->d;
  for (int i = 0; i < vertexCount(back); ++i) back->normals[i] = negated(back->normals[i]);
  return back;
}

// The lamp instance that serves the block's socket: the instance's own,
// else the block's.
lampInstance *servingLamp(const instance *i) {
  // The lists may hold lamps for other blocks' sockets, so the owner is matched. Null when neither
  // list has one, which initLights accepts.
  for (lampInstance *li = i->lampInstances; li; li = li->next)
    if (li->owner == i->block) return li;
  for (lampInstance *li = i->block->lampInstances; li; li = li->next)
    if (li->owner == i->block) return li;
  return nullptr;
}

light *createLight(const lamp *lp, const lampSocket *socket, const mat4 &matrix, layer *onLayer) {
  // Only the user bits of the lamp's flags mean something to a light: its
  // built-in mark (0x2) would read as the sun flag and 0x4 as deleted.
  uint16_t flags = static_cast<uint16_t>(lp->flags & LIGHT_USER_BITS);
  lidFrame frame;
  switch (socket->kind) {
    case SOCKET_POINT: {
      vec3 position;
      geomPointTransformV(&position, &socket->location, &matrix);
      lidFrameTransform(&frame, &socket->frame, &matrix);
      return solCreatePointLight(flags, &position, &lp->filter, &lp->color, &lp->distribution,
                                 &frame, onLayer);
    }
    case SOCKET_LINE: {
      vec3 p0, p1;
      geomPointTransformV(&p0, &socket->endPoint1, &matrix);
      geomPointTransformV(&p1, &socket->endPoint2, &matrix);
      lidFrameTransformAlias(&frame, &socket->frame, &matrix);
      return solCreateLinearLight(flags, &p0, &p1, &lp->filter, &lp->color, &lp->distribution,
                                  &frame, onLayer);
    }
    case SOCKET_POLYGON: {
      // Any point count other than 3 is read as four points.
      int count = socket->pointCount == 3 ? 3 : 4;
      vec3 points[4];
      // Point 0 stays first when the outline is reversed below: a quadrilateral swaps points 1 and
      // 3, a triangle points 1 and 2.
      for (int k = 0; k < count; ++k) geomPointTransformV(&points[k], &socket->points[k], &matrix);
      // A mirroring matrix keeps the outline facing outwards this way.
      if (geomMat4Det(&matrix) < 0.0f) std::swap(points[1], points[count - 1]);
      lidFrameTransformNormal(&frame, &socket->frame, &matrix);
      return solCreateAreaLight(flags, &points[0], &points[1], &points[2],
                                count == 4 ? &points[3] : nullptr, &lp->filter, &lp->color,
                                &lp->distribution, &frame, onLayer);
    }
    case SOCKET_DIRECTIONAL: {
      vec3 direction;
      lidFrameTransformAlias(&frame, &socket->frame, &matrix);
      // A directional light has no position; its direction is the axis of the transformed frame,
      // and only the flux of the distribution is passed on.
      lidFrameAxis(&frame, &direction);
      return solCreateDirLight(flags, &direction, &lp->filter, &lp->color,
                               lidGetFlux(&lp->distribution), onLayer);
    }
    default:
      return nullptr;
  }
}

void initLights(const instance *i, const lampInstance *li, const mat4 &matrix, layer *onLayer) {
  if (onLayer && !(onLayer->flags & (LAYER_VISIBLE | LAYER_ON))) return;
  if (!li || !li->lamp || !li->owner || !li->owner->socket) return;
  const lamp *lp = li->lamp;
  const lampSocket *socket = li->owner->socket;
  // createLight picks the socket's geometry by the socket's kind, so a lamp of another kind makes
  // no light.
  if (lp->kind != socket->kind) return;
  light *l = createLight(lp, socket, matrix, onLayer);
  if (!l) return;
  solLightSetName(l, li->owner->base.name);
  solLightSetName2(l, lp->base.name);
  solLightSetFlag100(l, i->flags & INSTANCE_LIGHT_FLAG1);
  // The first flag is passed as it stands, the other two inverted: an instance with none of them
  // set gets 200 and 400 on. This call returns the light to go on with, possibly null, so the last
  // setter must use that result.
  l = solLightSetFlag200(l, !(i->flags & INSTANCE_LIGHT_FLAG2));
  if (l) solLightSetFlag400(l, !(i->flags & INSTANCE_LIGHT_FLAG4));
}

void walk(Collector &c, entity *ring, const Inherited &in) {
  // An area limit made from a length: a distance tolerance of 0.01 skips polygons of area 0.0001
  // or less. The area is measured before the matrix is applied.
  float smallest = geomGetDistanceTol() * geomGetDistanceTol();
  for (entity *e : entityRingOf(ring)) {
    layer *onLayer = entityLayerInEffect(e, in.onLayer);
    attr *withAttr = entityAttrInEffect(e, onLayer, in.withAttr);
    // For an instance this leaves out its whole block, lights included.
    if (onLayer && !(onLayer->flags & LAYER_ON)) continue;
    if ((e->flags & ENTITY_POLYGON) && e->geometry.polygon) {
      polygon *p = e->geometry.polygon;
      if (polygonArea(p) <= smallest) continue;
      meshInitPolygon *front = convertPolygon(p, in, onLayer, withAttr, c.source);
      // Only this ring ends here; an outer walk goes on with its next entity. meshBuildFromModel
      // notices the shortage by comparing poolShortageCount.
      if (!front) return;  // the pool is exhausted: keep what was collected
      append(c, front);
      if (front->flags & WORK_TWO_SIDED) {
        meshInitPolygon *back = backSide(front);
        if (!back) return;
        append(c, back);
      }
    } else if ((e->flags & ENTITY_INSTANCE) && e->geometry.instance) {
      instance *i = e->geometry.instance;
      block *b = i->block;
      if (!b || !(b->entities || b->socket)) continue;
      Inherited inner;
      instanceComposedMatrix(i, &in.matrix, &inner.matrix);
      inner.invertible = geomMat4Invert(&inner.inverse, &inner.matrix) != 0;
      // The layer and attribute in effect at the instance become what the block's entities
      // inherit.
      inner.onLayer = onLayer;
      inner.withAttr = withAttr;
      if (b->socket) initLights(i, servingLamp(i), inner.matrix, onLayer);
      walk(c, b->entities, inner);
    }
  }
}

}  // namespace

void reverseCorners(meshInitPolygon *p) {
  // Corner 0 stays in place, so swapping 1 with the last reverses the winding for three corners as
  // well as four.
  int last = vertexCount(p) - 1;
  std::swap(p->positions[1], p->positions[last]);
  std::swap(p->normals[1], p->normals[last]);
  std::swap(p->texCoords[1], p->texCoords[last]);
}

void computePlane(meshInitPolygon *p) {
  const vec3 *v = p->positions;
  if (vertexCount(p) == 3) {
    geomTriPlane(&p->normal, &p->d, &v[0], &v[1], &v[2]);
    p->area = geomTriArea(&v[0], &v[1], &v[2]);
  } else {
    geomQuadPlane(&p->normal, &p->d, &v[0], &v[1], &v[2], &v[3]);
    p->area = geomQuadArea(&v[0], &v[1], &v[2], &v[3], nullptr);
  }
}

meshInitPolygon *collectPolygons(model *m) {
  Collector c;
  c.source = m;
  Inherited top;
  geomMat4Identity(&top.matrix);
  geomMat4Identity(&top.inverse);
  top.invertible = true;
  // Top-level entities start from the current layer and its attribute, in the same way as a
  // block's entities start from their instance.
  top.onLayer = m->currentLayer;
  top.withAttr = m->currentLayer ? m->currentLayer->attr : nullptr;
  walk(c, m->entities, top);
  return c.head;
}

}  // namespace setup
