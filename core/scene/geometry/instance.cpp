/*
 * Places blocks by matrix and carries flips, orientations, vertex searches and extents from a
 * placed block down to the entities of its ring. Blocks are shared between instances, so flipping,
 * orienting and box measuring run inside a pass: file-wide state that remembers the blocks already
 * done. A call that needs a pass and finds none open opens one and closes it on the way out;
 * inside an open pass it joins in and leaves the closing to the opener.
 */
#include "instance.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "blocktable.h"
#include "entity.h"
#include "geommat.h"
#include "lampsocket.h"
#include "lamptable.h"
#include "modelrecord.h"

namespace {

// A flip or orient pass: the blocks visited so far, marked BLOCK_VISITED.
struct Pass {
  bool open = false;
  std::vector<block *> visited;

  // Opens the pass when none is; true when this call opened it.
  bool begin() {
    // Only the outermost caller gets true and closes the pass; if a nested call closed it, blocks
    // already done would be done again.
    if (open) return false;
    open = true;
    return true;
  }
  void end() {
    for (block *b : visited) b->flags &= ~BLOCK_VISITED;
    visited.clear();
    open = false;
  }
  void record(block *b) {
    b->flags |= BLOCK_VISITED;
    visited.push_back(b);
  }
};

// Both passes mark blocks with the same BLOCK_VISITED bit, so a block recorded in one is also
// skipped by the other until the marks are cleared.
Pass flipPass;
Pass orientPass;
int socketExtents = 1;

struct Box {
  vec3 lo, hi;
};

// An extents pass: the box of each block's contents, in the block's own
// coordinates, for a layer in effect and the socket switch, measured once.
struct ExtentsPass {
  bool open = false;
  std::map<std::tuple<const block *, const layer *, int>, Box> boxes;

  bool begin() {
    if (open) return false;
    open = true;
    return true;
  }
  void end() {
    boxes.clear();
    open = false;
  }
};

ExtentsPass extentsPass;

template <typename Visit>
void forEachEntity(block *b, Visit visit) {
  if (!b || !b->entities) return;
  entity *ring = b->entities, *e = ring;
  do {
    // Read before the visit, which may unlink e. The head itself must stay in the ring, since the
    // walk stops on meeting it.
    entity *next = e->next;
    visit(e);
    e = next;
  } while (e != ring);
}

void translation(mat4 *t, float x, float y, float z) {
  geomMat4Identity(t);
  t->m[12] = x;
  t->m[13] = y;
  t->m[14] = z;
}

}  // namespace

instance *instanceCreate(model *m, block *b, const mat4 *matrix) {
  auto *i = static_cast<instance *>(poolAlloc(&m->instancePool));
  if (!i) return nullptr;
  // Leaves blockName and lampInstances null, which instanceFree relies on for an instance that
  // never got them.
  std::memset(i, 0, sizeof *i);
  if (matrix) i->matrix = *matrix;
  else geomMat4Identity(&i->matrix);
  if (b) {
    i->flags = b->flags & INSTANCE_LIGHT_FLAGS;
    ++b->referenceCount;
    i->block = b;
  }
  ++m->instanceCount;
  return i;
}

void instanceFree(model *m, instance *i) {
  if (!i) return;
  while (lampInstance *li = i->lampInstances) {
    i->lampInstances = li->next;
    lampInstanceFree(m, li);
  }
  // Only the count drops; the block itself stays, even at zero.
  if (i->block) --i->block->referenceCount;
  std::free(i->blockName);
  poolFree(&m->instancePool, i);
  --m->instanceCount;
}

int instanceSetEntity(entity *e, instance *i) {
  // The union shares one pointer, so this test catches a polygon as well as an instance.
  if (!e || e->geometry.any) return 0;
  e->geometry.instance = i;
  e->flags |= ENTITY_INSTANCE;
  return 1;
}

lampInstance *instanceSetLamp(model *m, instance *i, lamp *l, block *b) {
  return lampInstanceListSet(m, &i->lampInstances, l, b);
}

void instanceScale(instance *i, float sx, float sy, float sz) {
  vec3 s = {sx, sy, sz};
  geomMat4ScaleVec(&i->matrix, &s);
}

void instanceTranslate(instance *i, const vec3 *v) { geomMat4TranslateV(&i->matrix, v); }

void instanceRotateAxis(instance *i, float angle, int axis) {
  if (axis < 0 || axis > 2) return;
  // Points are row vectors, so the leftmost matrix acts first: the placement, then a move of its
  // origin to zero, the rotation, and the move back. An instance standing at (5, 0, 0) still
  // stands there afterwards.
  float tx = i->matrix.m[12], ty = i->matrix.m[13], tz = i->matrix.m[14];
  mat4 r;
  translation(&r, -tx, -ty, -tz);
  mat4 rotation;
  geomMat4Identity(&rotation);
  if (axis == 0) geomMat4RotX(&rotation, angle);
  else if (axis == 1) geomMat4RotY(&rotation, angle);
  else geomMat4RotZ(&rotation, angle);
  mat4 back;
  translation(&back, tx, ty, tz);
  mat4 a, b;
  geomMat4Mul(&a, &i->matrix, &r);
  geomMat4Mul(&b, &a, &rotation);
  geomMat4Mul(&i->matrix, &b, &back);
}

void instanceRotateLocalZ(instance *i, float angle) { geomMat4RotZ(&i->matrix, angle); }

void instanceFlipPassBegin(void) { flipPass.begin(); }
void instanceFlipPassEnd(void) { flipPass.end(); }
void instanceOrientPassBegin(void) { orientPass.begin(); }
void instanceOrientPassEnd(void) { orientPass.end(); }

void instanceFlip(instance *i) {
  if (!i || !i->block) return;
  bool opened = flipPass.begin();
  block *b = i->block;
  if (!(b->flags & BLOCK_VISITED)) {
    // Marked before the walk, so that meeting the block again in this pass does nothing. Two
    // instances of one block would otherwise flip it twice and leave it as it was.
    flipPass.record(b);
    forEachEntity(b, [](entity *e) { entityFlip(e); });
  }
  if (opened) flipPass.end();
}

int instanceOrient(instance *i, const vec3 *point, int away, int force) {
  if (!i || !i->block) return 0;
  block *b = i->block;
  if ((b->flags & BLOCK_VISITED) || !b->entities) return 0;
  mat4 inverse;
  // A matrix without an inverse leaves the block unmarked, so another instance of it can still
  // orient it in this pass.
  if (!geomMat4Invert(&inverse, &i->matrix)) return 0;
  // Undoes (p - base point) x M: first the inverse matrix, then the base point added back. The
  // point comes in the parent's coordinates and goes on in the block's.
  geomMat4PostTranslateV(&inverse, &b->basePoint);
  vec3 local;
  geomPointTransformV(&local, point, &inverse);
  bool opened = orientPass.begin();
  orientPass.record(b);
  // Without force, a block with either focus flag keeps its own polygons as they are, but the
  // instances inside it are still visited.
  bool polygonsFixed = !force && (b->flags & (BLOCK_FOCUS | BLOCK_FOCUS_AWAY));
  int flipped = 0;
  forEachEntity(b, [&](entity *e) {
    if (polygonsFixed && !(e->flags & ENTITY_INSTANCE)) return;
    if (entityOrient(e, &local, away, force)) flipped = 1;
  });
  if (opened) orientPass.end();
  return flipped;
}

void instanceComposedMatrix(const instance *i, const mat4 *parent, mat4 *out) {
  mat4 base;
  // One branch is a temporary, so the expression yields a copy, which the reference keeps alive to
  // the end of the function.
  const vec3 &bp = i->block ? i->block->basePoint : vec3{0, 0, 0};
  translation(&base, -bp.x, -bp.y, -bp.z);
  mat4 local;
  // With base point (1, 0, 0) and a matrix that moves by (5, 0, 0), the block point (1, 0, 0) goes
  // to the origin, then to (5, 0, 0), and only then through the parent.
  geomMat4Mul(&local, &base, &i->matrix);
  geomMat4Mul(out, &local, parent);
}

void instanceNearestVertex(instance *i, const mat4 *matrix, const vec3 *point, float *distance,
                           vec3 *vertex) {
  if (!i->block) return;
  mat4 composed;
  instanceComposedMatrix(i, matrix, &composed);
  forEachEntity(i->block, [&](entity *e) {
    entityNearestVertex(e, &composed, point, distance, vertex);
  });
}

int instanceSetSocketExtents(int on) {
  // The former setting is returned so that the caller can put it back.
  int before = socketExtents;
  socketExtents = on;
  return before;
}

void instanceExtentsPassBegin(void) { extentsPass.begin(); }
void instanceExtentsPassEnd(void) { extentsPass.end(); }

namespace {

// Minimum and maximum are tested independently, because extents that start inverted need the first
// point to set both.
void extendBy(model *m, const vec3 &q) {
  if (q.x < m->minExtents.x) m->minExtents.x = q.x;
  if (q.y < m->minExtents.y) m->minExtents.y = q.y;
  if (q.z < m->minExtents.z) m->minExtents.z = q.z;
  if (q.x > m->maxExtents.x) m->maxExtents.x = q.x;
  if (q.y > m->maxExtents.y) m->maxExtents.y = q.y;
  if (q.z > m->maxExtents.z) m->maxExtents.z = q.z;
}

// The block's contents and socket points through the matrix, one by one.
void extendByContents(block *b, model *m, const mat4 &matrix, layer *inherited) {
  forEachEntity(b, [&](entity *e) { entityExtendExtents(e, m, &matrix, inherited); });
  lampSocket *s = b->socket;
  if (!socketExtents || !s) return;
  vec3 points[4];
  int n = lampSocketPoints(s, points);
  for (int k = 0; k < n; ++k) {
    vec3 q;
    geomPointTransformV(&q, &points[k], &matrix);
    extendBy(m, q);
  }
}

// True when each coordinate of a placed point comes from one coordinate of
// the point (moves, scales, quarter turns, mirrors): the box of the placed
// points is then the placed box, whose corners carry the extreme values.
bool keepsAxes(const mat4 &matrix) {
  const float *e = matrix.m;
  for (int k = 0; k < 16; ++k)
    if (!std::isfinite(e[k])) return false;
  // The last column must be 0, 0, 0, 1, so that no perspective divide can bend the box.
  if (e[3] != 0 || e[7] != 0 || e[11] != 0 || e[15] != 1) return false;
  for (int column = 0; column < 3; ++column) {
    int used = 0;
    // A column gathers what feeds one placed coordinate. A 30 degree turn puts a sine and a cosine
    // in the same column and fails. The test for zero is exact: a quarter turn with a rounding
    // residue fails too, which costs time but no accuracy.
    for (int row = 0; row < 3; ++row) used += e[4 * row + column] != 0;
    if (used > 1) return false;
  }
  return true;
}

// The box of the block's contents in its own coordinates, measured in the
// open extents pass at most once.
const Box &blockBox(block *b, model *m, layer *inherited) {
  // Entities may take the inherited layer, whose visibility decides whether they count, so one
  // block can have a different box under each layer.
  auto key = std::make_tuple(static_cast<const block *>(b), static_cast<const layer *>(inherited),
                             socketExtents);
  auto known = extentsPass.boxes.find(key);
  if (known != extentsPass.boxes.end()) return known->second;
  // The model's extents serve as the accumulator, so what was gathered so far is set aside and put
  // back below. This also holds when a nested block is measured midway.
  vec3 savedMin = m->minExtents, savedMax = m->maxExtents;
  m->minExtents = {FLT_MAX, FLT_MAX, FLT_MAX};
  m->maxExtents = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  mat4 identity;
  geomMat4Identity(&identity);
  extendByContents(b, m, identity, inherited);
  Box box = {m->minExtents, m->maxExtents};
  m->minExtents = savedMin;
  m->maxExtents = savedMax;
  return extentsPass.boxes.emplace(key, box).first->second;
}

}  // namespace

void instanceExtendExtents(instance *i, model *m, const mat4 *matrix, layer *inherited) {
  if (!i->block) return;
  mat4 composed;
  instanceComposedMatrix(i, matrix, &composed);
  // A turned or skewed placement would widen a placed box: its points go one by one.
  if (!keepsAxes(composed)) {
    extendByContents(i->block, m, composed, inherited);
    return;
  }
  bool opened = extentsPass.begin();
  // A copy, since end() empties the map that the returned reference points into.
  const Box box = blockBox(i->block, m, inherited);
  if (opened) extentsPass.end();
  // A box that got no point still has lo at FLT_MAX and hi at -FLT_MAX; placing its corners would
  // ruin the extents.
  if (box.lo.x > box.hi.x) return;  // nothing of the block counts
  for (int corner = 0; corner < 8; ++corner) {
    // The bits of corner choose the side per axis: corner 5 (binary 101) takes high x, low y and
    // high z.
    vec3 p = {corner & 1 ? box.hi.x : box.lo.x, corner & 2 ? box.hi.y : box.lo.y,
              corner & 4 ? box.hi.z : box.lo.z};
    vec3 q;
    geomPointTransformV(&q, &p, &composed);
    extendBy(m, q);
  }
}

static instance *setLightBit(instance *i, uint16_t bit, int set) {
  // Null, an instance without a block, or a block without BLOCK_DEFAULT_LAMP comes back unchanged.
  if (!i || !i->block || !(i->block->flags & BLOCK_DEFAULT_LAMP)) return i;
  if (set) i->flags |= bit;
  else i->flags &= static_cast<uint16_t>(~bit);
  return i;
}

instance *instanceSetLightFlag1(instance *i, int on) {
  return setLightBit(i, INSTANCE_LIGHT_FLAG1, on);
}
instance *instanceSetLightFlag2(instance *i, int on) {
  // Stored inverted, as is flag 4 below: switching on clears the bit.
  return setLightBit(i, INSTANCE_LIGHT_FLAG2, !on);
}
instance *instanceSetLightFlag4(instance *i, int on) {
  return setLightBit(i, INSTANCE_LIGHT_FLAG4, !on);
}
