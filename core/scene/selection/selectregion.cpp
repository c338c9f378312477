// Selection by a region of the screen.
#include <cmath>

#include "geommat.h"
#include "lampsocket.h"
#include "modelrecord.h"
#include "selectsets.h"
#include "modelpath.h"
#include "polygon.h"
#include "selectby.h"
#include "selection.h"
#include "selection_private.h"

namespace {

constexpr float kSubdivisionTolerance = 0.005f;

struct Region {
  const vec2 *min, *max;
  bool crossing;
};

// The bounds are inclusive and are compared after the transform, so min and max must be in the
// space the matrix maps to. A depth outside -1..1 fails, and a min greater than its max matches
// nothing.
bool pointInside(const vec3 &p, const mat4 &matrix, const Region &r) {
  vec3 q;
  geomPointTransformV(&q, &p, &matrix);
  return q.x >= r.min->x && q.x <= r.max->x && q.y >= r.min->y && q.y <= r.max->y && q.z >= -1 &&
         q.z <= 1;
}

// All points inside, or any of them with crossing.
bool pointsInside(const vec3 *points, int n, const mat4 &matrix, const Region &r) {
  // Without this check, an empty point list would match when crossing is off, as no point would be
  // outside.
  if (n <= 0) return false;
  for (int i = 0; i < n; ++i) {
    bool inside = pointInside(points[i], matrix, r);
    if (r.crossing && inside) return true;
    if (!r.crossing && !inside) return false;
  }
  // Reached with crossing when no point was inside, and without crossing when none was outside.
  return !r.crossing;
}

// Only vertices are tested: with crossing one in the region is enough, otherwise all must be in
// it.
bool polygonInside(polygon *p, const mat4 &matrix, const Region &r) {
  return pointsInside(polygonVertices(p), polygonVertexCount(p), matrix, r);
}

bool flagTestPasses(uint16_t flags, const selectionFlagTest &test) {
  // Every bit of the mask must be set to count as set. With mask 0x3 and flags 0x1 the test passes
  // only when want is 0.
  bool all = (flags & test.mask) == test.mask;
  return all ? test.want != 0 : test.want == 0;
}

// Each criterion must agree with positive by itself. With positive off, a polygon passes only if
// it fails every criterion given, which is stricter than negating the whole filter. An attribute
// count of 0, no flag tests or SELECT_ANY leaves that criterion out.
bool passesFilter(entity *e, attr *a, const selectionFilter *filter, bool positive) {
  if (!filter) return true;
  if (filter->attrCount > 0) {
    bool found = false;
    for (uint32_t i = 0; i < filter->attrCount && !found; ++i) found = filter->attrs[i] == a;
    if (found != positive) return false;
  }
  polygon *p = e->geometry.polygon;
  for (uint32_t i = 0; i < filter->flagTestCount; ++i)
    if (flagTestPasses(p->flags, filter->flagTests[i]) != positive) return false;
  if (filter->comparison != SELECT_ANY &&
      (selectCompareSubdivision(p->subdivision, filter->subdivision,
                                static_cast<int>(filter->comparison)) != 0) != positive)
    return false;
  return true;
}

struct PolygonPass {
  Region region;
  const selectionFilter *filter;
  bool positive;
  bool deselect;
};

// Selects matching polygons in place and reports whether any was found, which makes each instance
// on the way partly selected. Layer and attribute in effect are resolved at each level and handed
// down.
bool matchPolygons(entity *e, const mat4 &matrix, layer *inheritedLayer, attr *inheritedAttr,
                   const PolygonPass &pass, int depth) {
  layer *l = entityLayerInEffect(e, inheritedLayer);
  if (!layerShown(l)) return false;
  attr *a = entityAttrInEffect(e, l, inheritedAttr);
  if (e->flags & ENTITY_POLYGON) {
    if (!passesFilter(e, a, pass.filter, pass.positive)) return false;
    if (!polygonInside(e->geometry.polygon, matrix, pass.region)) return false;
    if (pass.deselect) e->flags &= static_cast<uint16_t>(~ENTITY_SELECTED);
    else entitySelect(e);
    return true;
  }
  block *b = blockOfInstance(e);
  // Keeps entities within the levels a hierarchy path can hold.
  if (!b || depth + 1 >= MODEL_PATH_DEPTH) return false;
  mat4 composed;
  instanceComposedMatrix(e->geometry.instance, &matrix, &composed);
  bool any = false;
  // The call comes first so that a match does not keep the remaining siblings from being tested.
  for (entity *c : entityRingOf(b->entities))
    any = matchPolygons(c, composed, l, a, pass, depth + 1) || any;
  // In deselect mode the instance flags stay as they are; modelListRemove settles them once
  // nothing below is selected.
  if (any && !pass.deselect) entitySelectPartly(e);
  return any;
}

// kNone means the entity has no say, for example on a hidden layer, and is ignored when the
// instance above is decided.
enum Decision { kNone = -1, kOutside = 0, kInside = 1 };

struct InstancePass {
  Region region;
  bool lamps;
  bool deselect;
};

void selectWhole(entity *e, bool deselect) {
  if (deselect) e->flags &= static_cast<uint16_t>(~ENTITY_SELECTED);
  else entitySelect(e);
}

// Returns where the entity lies as a whole and sets touched when something at or below it was
// selected or deselected. The two differ: an instance can lie outside while one nested in it was
// matched.
Decision evaluateInstances(entity *e, const mat4 &matrix, layer *inherited, const InstancePass &pass,
                           bool &touched, int depth) {
  layer *l = entityLayerInEffect(e, inherited);
  if (!layerShown(l)) return kNone;
  // A polygon only votes and never sets touched, so a top-level polygon is not selected by this
  // pass.
  if (e->flags & ENTITY_POLYGON)
    return polygonInside(e->geometry.polygon, matrix, pass.region) ? kInside : kOutside;
  block *b = blockOfInstance(e);
  if (!b) return kNone;
  mat4 composed;
  instanceComposedMatrix(e->geometry.instance, &matrix, &composed);
  // A block without entities can be matched only by its socket points, and only when lamps are
  // asked for.
  if (!b->entities) {
    if (!pass.lamps || !b->socket) return kNone;
    vec3 points[4];
    int n = lampSocketPoints(b->socket, points);
    if (!pointsInside(points, n, composed, pass.region)) return kOutside;
    touched = true;
    selectWhole(e, pass.deselect);
    return kInside;
  }
  if (depth + 1 >= MODEL_PATH_DEPTH) return kNone;
  Decision decision = kNone;
  bool touchedBelow = false;
  // The first child with a say sets the decision. After that, one child inside is enough with
  // crossing, and one outside is enough to fail without it: inside, none, outside gives kInside
  // with crossing and kOutside without.
  for (entity *c : entityRingOf(b->entities)) {
    Decision d = evaluateInstances(c, composed, l, pass, touchedBelow, depth + 1);
    if (d == kNone) continue;
    if (decision == kNone) decision = d;
    else if (!pass.region.crossing && d == kOutside) decision = kOutside;
    else if (pass.region.crossing && d == kInside) decision = kInside;
  }
  // A pass takes either blocks with a socket or blocks without one. A block of the other kind
  // still returns its decision, so it counts for the instance around it.
  bool fits = pass.lamps ? b->socket != nullptr : b->socket == nullptr;
  if (decision == kInside && fits) {
    touched = true;
    selectWhole(e, pass.deselect);
  } else if (touchedBelow) {
    touched = true;
    if (!pass.deselect) entitySelectPartly(e);
  }
  return decision;
}

std::vector<entity *> candidates(model *m) {
  std::vector<entity *> list;
  // A pushed selection set narrows the search to its entities.
  if (entity **set = modelTopSelectionSet(m)) {
    for (entity **e = set; *e; ++e) list.push_back(*e);
    return list;
  }
  return entityRingOf(m->entities);
}

// Lists a matched candidate, or unlists it in deselect mode; false when listing fails.
bool record(model *m, entity *e, bool deselect) {
  if (deselect) {
    // The result is ignored on purpose: the entity stays listed while it or something below it is
    // still selected.
    modelListRemove(m, e);
    return true;
  }
  return modelListAdd(m, e) != 0;
}

}  // namespace

// Values within the tolerance are equal and neither less nor greater: 0.503 against 0.5 is equal,
// 0.51 is greater. An unset factor against 0.5 gives 0 even for SELECT_NOT_EQUAL and SELECT_LESS.
int selectCompareSubdivision(float f, float v, int comparison) {
  if (comparison == SELECT_ANY) return 1;
  // A factor of exactly 0 means unset: it compares with no nonzero value.
  if (f == 0.0f && v != 0.0f) return 0;
  bool equal = std::fabs(f - v) <= kSubdivisionTolerance;
  bool less = v - f > kSubdivisionTolerance;
  bool greater = f - v > kSubdivisionTolerance;
  switch (comparison) {
    case SELECT_EQUAL: return equal;
    case SELECT_NOT_EQUAL: return !equal;
    case SELECT_LESS: return less;
    case SELECT_GREATER: return greater;
    case SELECT_LESS_EQUAL: return equal || less;
    case SELECT_GREATER_EQUAL: return equal || greater;
    default: return 1;
  }
}

// Adds to the present selection, or takes from it in deselect mode; nothing is cleared first. It
// stops at the first candidate that cannot be listed, leaving earlier ones selected.
int modelSelectInRegion(model *m, const mat4 *matrix, const vec2 *min, const vec2 *max,
                        int crossing, const selectionFilter *filter, int positive) {
  if (!matrix || !min || !max) return 0;
  PolygonPass pass = {{min, max, crossing != 0}, filter, positive != 0, modelGetDeselectMode() != 0};
  // The current layer and its attribute are what top-level entities inherit.
  attr *top = m->currentLayer ? m->currentLayer->attr : nullptr;
  for (entity *e : candidates(m))
    if (matchPolygons(e, *matrix, m->currentLayer, top, pass, 0) && !record(m, e, pass.deselect))
      return 0;
  return 1;
}

int modelSelectInstancesInRegion(model *m, const mat4 *matrix, const vec2 *min, const vec2 *max,
                                 int crossing, int lamps) {
  if (!matrix || !min || !max) return 0;
  InstancePass pass = {{min, max, crossing != 0}, lamps != 0, modelGetDeselectMode() != 0};
  for (entity *e : candidates(m)) {
    // Fresh for each candidate, since it decides whether that one is listed.
    bool touched = false;
    evaluateInstances(e, *matrix, m->currentLayer, pass, touched, 0);
    if (touched && !record(m, e, pass.deselect)) return 0;
  }
  return 1;
}
