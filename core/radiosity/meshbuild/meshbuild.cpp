// The mesh builder's records and topology: pools, the plane frame, welding,
// polygons into triangles, half-edge splits, T-junctions and mates,
// degenerate faces and connected pieces.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

#include "geomvec.h"
#include "meshbuild.h"
#include "meshbuild_private.h"

namespace meshbuild {
namespace {

// The workspace of the builders begun with meshBuilderBegin.
meshWorkspace moduleWorkspace;

// A record from the workspace's pool; null when the pools are not set up.
template <typename T>
T *take(meshWorkspace *w, pool meshWorkspace::*which) {
  return w && w->ready ? static_cast<T *>(poolAlloc(&(w->*which))) : nullptr;
}

// The ready mark goes up last; take hands out nothing before it is set, and meshBuilderEnd reads
// it to know whether the blocks of its records still exist.
void workspaceInit(meshWorkspace *w) {
  poolInit(&w->surfaces, sizeof(meshSurface), 128);
  poolInit(&w->faces, sizeof(meshFace), 128);
  poolInit(&w->edges, sizeof(meshEdge), 512);
  poolInit(&w->vertices, sizeof(meshVertex), 512);
  poolInit(&w->links, sizeof(Link), 256);
  w->ready = true;
}

// The lookups are released before the ready test, so that happens even when the pools were not set
// up. Clearing ready at the end keeps a second call from freeing the pools twice.
void workspaceRelease(meshWorkspace *w) {
  indexRelease(w);
  if (!w->ready) return;
  for (pool *p : {&w->surfaces, &w->faces, &w->edges, &w->vertices, &w->links}) poolFreeAll(p);
  w->ready = false;
}

// Takes a raw pool record, so the memset is what makes ccw and mate null; the caller must close
// the loop and pair the mates itself. The edge goes to the head of both the from vertex's list and
// the builder's list, and is handed to the lookup once its ends are set.
void linkEdge(meshBuilder *b, meshEdge *e, uint16_t flags, meshVertex *from, meshVertex *to,
              meshFace *face) {
  std::memset(e, 0, sizeof *e);
  e->flags = flags;
  e->from = from;
  e->to = to;
  e->face = face;
  e->nextFrom = from->edges;
  from->edges = e;
  e->next = b->edges;
  b->edges = e;
  indexEdge(b, e);
}

// Walks the addresses of the links, so the head of the list needs no case of its own. The record
// stays in the builder's edge list. Because nextFrom is cleared, a loop over a vertex's edges that
// deletes one must read the next edge first.
void unlinkFromVertex(meshEdge *e) {
  for (meshEdge **slot = &e->from->edges; *slot; slot = &(*slot)->nextFrom) {
    if (*slot == e) {
      *slot = e->nextFrom;
      break;
    }
  }
  e->nextFrom = nullptr;
}

// Edges and faces a split needs, taken before anything changes so that a
// short pool leaves the mesh as it was.
struct Spare {
  // There is no destructor: what take collected must either be used up through edge() and face()
  // or returned with giveBack, or it is in no list and stays out until the blocks are freed.
  explicit Spare(const meshBuilder *b) : workspace(b->workspace) {}
  meshWorkspace *workspace;
  meshEdge *edges[6] = {};
  meshFace *faces[2] = {};
  int edgeCount = 0, faceCount = 0;

  // Counts on from what is already held. On failure the records taken so far stay here, and the
  // caller must call giveBack.
  bool take(int edgesNeeded, int facesNeeded) {
    for (; edgeCount < edgesNeeded; edgeCount++)
      if (!(edges[edgeCount] = meshbuild::take<meshEdge>(workspace, &meshWorkspace::edges)))
        return false;
    for (; faceCount < facesNeeded; faceCount++)
      if (!(faces[faceCount] = meshbuild::take<meshFace>(workspace, &meshWorkspace::faces)))
        return false;
    return true;
  }
  // Hands out from the end of the array without a check, so the numbers given to take must cover
  // each use.
  meshEdge *edge() { return edges[--edgeCount]; }
  meshFace *face() { return faces[--faceCount]; }
  void giveBack() {
    while (edgeCount > 0) poolFree(&workspace->edges, edges[--edgeCount]);
    while (faceCount > 0) poolFree(&workspace->faces, faces[--faceCount]);
  }
};

// e = a->b becomes a->w, followed by a new w->b; a mate b->a likewise
// becomes b->w, w->a, and the mates are paired again across w.
void splitEdge(meshBuilder *b, meshEdge *e, meshVertex *w, Spare &spare) {
  meshEdge *after = spare.edge();
  meshEdge *oldCcw = e->ccw;
  // The new half copies the flags, so splitting a boundary edge leaves two boundary edges. This
  // must come before e->to moves to w, since the old end is read here.
  linkEdge(b, after, e->flags, w, e->to, e->face);
  after->ccw = oldCcw;
  e->ccw = after;
  // Only the far end changes; e still leaves the same vertex, so its place in that vertex's list
  // stays right.
  e->to = w;
  meshEdge *m = e->mate;
  if (!m) return;
  meshEdge *mateAfter = spare.edge();
  meshEdge *mateCcw = m->ccw;
  linkEdge(b, mateAfter, m->flags, w, m->to, m->face);
  mateAfter->ccw = mateCcw;
  m->ccw = mateAfter;
  m->to = w;
  // Across the cut the pairs swap partners: a->w meets w->a and b->w meets w->b. Keeping e and m
  // as mates would pair a->w with b->w, which do not join the same two vertices.
  e->mate = mateAfter;
  mateAfter->mate = e;
  after->mate = m;
  m->mate = after;
}

// The face's loop is p->w (toW), w->q, q->r, r->p after an edge split: it
// keeps p->w, w->r, r->p and a new face takes r->w, w->q, q->r.
void splitFace(meshBuilder *b, meshEdge *toW, Spare &spare) {
  meshFace *face = toW->face;
  // The old loop is read in full here, before the links below overwrite it.
  meshEdge *wq = toW->ccw, *qr = wq->ccw, *rp = qr->ccw;
  meshVertex *w = toW->to, *r = qr->to;
  // Raised before it is copied, so both halves carry the same count and the split limit holds for
  // each of them.
  face->splitCount++;
  meshFace *other = spare.face();
  std::memset(other, 0, sizeof *other);
  other->subdivision = face->subdivision;
  other->splitCount = face->splitCount;
  other->surface = face->surface;
  if (face->surface) {
    other->nextInSurface = face->surface->faces;
    face->surface->faces = other;
  }
  other->next = b->faces;
  b->faces = other;

  meshEdge *wr = spare.edge(), *rw = spare.edge();
  linkEdge(b, wr, MESH_EDGE_INNER, w, r, face);
  linkEdge(b, rw, MESH_EDGE_INNER, r, w, other);
  wr->mate = rw;
  rw->mate = wr;
  toW->ccw = wr;
  wr->ccw = rp;
  // The loop may have started at w->q or q->r, which now belong to the other face, so it is set to
  // an edge that surely stays.
  face->loop = toW;
  rw->ccw = wq;
  qr->ccw = rw;
  wq->face = other;
  qr->face = other;
  other->loop = rw;
}

bool isCornerOf(const meshFace *face, const meshVertex *w) {
  meshVertex *corners[4];
  // The count may be 5 for a loop that is too long or does not close, while the array holds four
  // corners; hence the second bound in the loop.
  int n = faceCorners(face, corners);
  for (int i = 0; i < n && i < 4; i++)
    if (corners[i] == w) return true;
  return false;
}

// Adds the triangle v0, v1, v2 unless it is degenerate in the plane frame.
void addTriangle(meshBuilder *b, meshSurface *surface, meshVertex *v0, meshVertex *v1,
                 meshVertex *v2, float subdivision) {
  meshVertex *corners[3] = {v0, v1, v2};
  // Tested before any record is taken, so a rejected triangle leaves no face or edge behind; its
  // welded vertices remain in the builder.
  if (degenerate(b, corners, 3)) return;
  Spare spare(b);
  // A triangle needs three edges and a face; when the pool is short of one of them, the whole
  // triangle is left out rather than linked in part.
  if (!spare.take(3, 1)) {
    spare.giveBack();
    return;
  }
  meshFace *f = spare.face();
  std::memset(f, 0, sizeof *f);
  f->subdivision = subdivision;
  f->surface = surface;
  f->nextInSurface = surface->faces;
  surface->faces = f;
  f->next = b->faces;
  b->faces = f;
  meshEdge *edges[3];
  for (int i = 0; i < 3; i++) {
    edges[i] = spare.edge();
    // Edges start as boundary edges without a mate; meshBuilderJoin clears the flag when it finds
    // the partner. The corner order given becomes the direction of the loop.
    linkEdge(b, edges[i], MESH_EDGE_BOUNDARY, corners[i], corners[(i + 1) % 3], f);
  }
  for (int i = 0; i < 3; i++) edges[i]->ccw = edges[(i + 1) % 3];
  f->loop = edges[0];
}

// Smaller over larger magnitude; 0 when both are 0.
double balance(double x, double y) {
  // Signs are ignored: 2 and -8 give 0.25, and equal magnitudes give 1.
  double small = std::fmin(std::fabs(x), std::fabs(y));
  double large = std::fmax(std::fabs(x), std::fabs(y));
  return large > 0 ? small / large : 0;
}

}  // namespace

meshSurface *newSurface(meshBuilder *b, uint16_t flags) {
  meshSurface *s = take<meshSurface>(b->workspace, &meshWorkspace::surfaces);
  if (!s) return nullptr;
  s->flags = flags;
  s->faces = nullptr;
  s->next = b->surfaces;
  b->surfaces = s;
  return s;
}

// Does not unlink the surface; the caller must have taken it off the builder's list before.
void freeSurface(const meshBuilder *b, meshSurface *s) { poolFree(&b->workspace->surfaces, s); }

// When the link pool is exhausted the item is dropped without notice, so a caller can't take it
// that what it pushed will come back.
void WorkStack::push(void *item) {
  Link *link = take<Link>(workspace_, &meshWorkspace::links);
  if (!link) return;
  link->item = item;
  link->next = top_;
  top_ = link;
}

// Last in, first out; null means empty, so a null item could not be told from the end. The link's
// content is read before the link goes back to the pool.
void *WorkStack::pop() {
  Link *link = top_;
  if (!link) return nullptr;
  top_ = link->next;
  void *item = link->item;
  poolFree(&workspace_->links, link);
  return item;
}

void WorkStack::clear() {
  while (top_) pop();
}

bool degenerate(const meshBuilder *b, meshVertex *const *corners, int count) {
  const double tol2 = b->weldTol2;
  // Any two corners are compared, not just neighbours, so a quadrilateral folded onto its own
  // diagonal is caught too. It also ensures that the division below never has a zero divisor, even
  // with a tolerance of 0.
  for (int i = 0; i < count; i++)
    for (int j = i + 1; j < count; j++)
      if (corners[i] == corners[j] || distance2St(corners[i], corners[j]) <= tol2) return true;
  for (int i = 0; i < count; i++) {
    const meshVertex *p = corners[i], *q = corners[(i + 1) % count], *r = corners[(i + 2) % count];
    double area2 = orient(p, q, r);
    // Twice the area over the base is the height of r above the line p-q; squared, it compares
    // with the squared tolerance without a root. A base of 2 and a height of 0.1 give an area2 of
    // 0.2, and 0.04 / 4 = 0.01, which is 0.1 squared.
    if (area2 * area2 / distance2St(p, q) <= tol2) return true;
  }
  return false;
}

// Returns 0 for a face without a loop, the length for a loop that closes, and 5 for one that
// breaks off or has not closed after five steps. A result of 5 therefore means neither triangle
// nor quadrilateral, and the cap keeps a damaged loop from running forever.
int loopLength(const meshFace *face) {
  const meshEdge *start = face->loop;
  if (!start) return 0;
  int n = 0;
  const meshEdge *e = start;
  do {
    n++;
    e = e->ccw;
  } while (e && e != start && n < 5);
  return e == start ? n : 5;
}

// Writes at most four corners but returns the length from loopLength, which can be 5; callers must
// bound their own loops by 4.
int faceCorners(const meshFace *face, meshVertex *corners[4]) {
  int n = loopLength(face);
  const meshEdge *e = face->loop;
  for (int i = 0; i < n && i < 4; i++, e = e->ccw) corners[i] = e->from;
  return n;
}

// Deleted faces stay in the builder's list until meshBuilderEnd, so they have to be skipped here.
int liveFaceCount(const meshBuilder *b) {
  int n = 0;
  for (const meshFace *f = b->faces; f; f = f->next)
    if (!(f->flags & MESH_DELETED)) n++;
  return n;
}

meshVertex *findOrAddVertex(meshBuilder *b, const vec3 &p, const vec3 *normal,
                            const vec3 *texCoords) {
  vec3 n = b->normal;
  // Stored normals have unit length and must match exactly, so the given one is normalised before
  // the lookup; otherwise (0, 0, 2) would never weld to (0, 0, 1).
  if (normal) geomVec3NormalizeTo(&n, normal);
  if (meshVertex *found = findVertex(b, p, normal ? &n : nullptr, texCoords)) return found;
  meshVertex *v = take<meshVertex>(b->workspace, &meshWorkspace::vertices);
  if (!v) return nullptr;
  std::memset(v, 0, sizeof *v);
  // The offset from the origin is formed in double, so that large coordinates lose less in the
  // difference. Its part along the plane normal drops out of s and t, while the position keeps it.
  double ps = double(p.x) - b->origin.x, pt = double(p.y) - b->origin.y,
         pu = double(p.z) - b->origin.z;
  v->s = static_cast<float>(ps * b->u.x + pt * b->u.y + pu * b->u.z);
  v->t = static_cast<float>(ps * b->v.x + pt * b->v.y + pu * b->v.z);
  v->position = p;
  v->normal = n;
  v->texCoords = texCoords ? *texCoords : p;
  v->next = b->vertices;
  b->vertices = v;
  indexVertex(b, v);
  return v;
}

static vec3 lerp(const vec3 &a, const vec3 &b, float lambda) {
  return {a.x + lambda * (b.x - a.x), a.y + lambda * (b.y - a.y), a.z + lambda * (b.z - a.z)};
}

// Lambda runs from 0 at the from vertex to 1 at the to vertex. The result may be a vertex that
// already exists, even an end of the edge itself; splitEdgeAndFaces refuses that case.
meshVertex *vertexOnEdge(meshBuilder *b, const meshEdge *e, float lambda) {
  const meshVertex *a = e->from, *c = e->to;
  vec3 p = lerp(a->position, c->position, lambda);
  vec3 n = lerp(a->normal, c->normal, lambda);
  vec3 uv = lerp(a->texCoords, c->texCoords, lambda);
  // The mixed normal is shorter than 1 where the ends differ, about 0.71 halfway between two
  // perpendicular ones; findOrAddVertex normalises it. Parts that no polygon brought are passed as
  // null, so they take the defaults there.
  return findOrAddVertex(b, p, b->hasNormals ? &n : nullptr, b->hasTexCoords ? &uv : nullptr);
}

// False means that nothing was changed. After success e runs from its old start to w, and a
// triangle on either side has become two.
bool splitEdgeAndFaces(meshBuilder *b, meshEdge *e, meshVertex *w) {
  if (!w) return false;
  meshEdge *m = e->mate;
  meshFace *face = e->face, *mateFace = m ? m->face : nullptr;
  // With w already a corner, the split would make a half-edge from w to itself.
  if (face && isCornerOf(face, w)) return false;
  if (mateFace && isCornerOf(mateFace, w)) return false;
  // Must be measured before splitEdge, which lengthens each loop by one. Only triangles are cut;
  // another loop just gains the vertex.
  bool splitOwn = face && loopLength(face) == 3;
  bool splitMate = mateFace && loopLength(mateFace) == 3;
  Spare spare(b);
  // One edge for the cut, one for its mate, and two edges and a face per triangle. A boundary
  // triangle takes 3 edges and 1 face, a pair takes 6 and 2, which is the room Spare has.
  if (!spare.take(1 + (m ? 1 : 0) + 2 * splitOwn + 2 * splitMate, splitOwn + splitMate)) {
    spare.giveBack();
    return false;
  }
  splitEdge(b, e, w, spare);
  if (splitOwn) splitFace(b, e, spare);
  // After splitEdge m also ends at w, so it plays the same part in its face as e does in the
  // other.
  if (splitMate) splitFace(b, m, spare);
  return true;
}

// The surviving mate becomes a boundary edge. The record itself is only marked and stays in the
// builder's list, so passes over that list must test MESH_DELETED.
void deleteEdge(meshEdge *e) {
  e->flags |= MESH_DELETED;
  unlinkFromVertex(e);
  if (meshEdge *m = e->mate) {
    m->mate = nullptr;
    m->flags |= MESH_EDGE_BOUNDARY;
    e->mate = nullptr;
  }
}

void deleteFace(meshFace *face) {
  face->flags |= MESH_DELETED;
  meshEdge *e = face->loop;
  // Back at the start the walk meets an edge it has just marked and stops. deleteEdge leaves ccw
  // alone, so the loop can still be followed.
  for (int i = 0; e && i < 5 && !(e->flags & MESH_DELETED); i++) {
    meshEdge *next = e->ccw;
    deleteEdge(e);
    e = next;
  }
}

// Needs a mate and a triangle on both sides. With e = a->b, the face's third corner c and the
// mate's d, the loop becomes b->c, c->a, a->d, d->b, which keeps its direction.
void mergeAcross(meshEdge *e) {
  meshEdge *m = e->mate;
  meshFace *face = e->face, *mateFace = m->face;
  meshEdge *e1 = e->ccw, *e2 = e1->ccw, *m1 = m->ccw, *m2 = m1->ccw;
  e1->ccw = e2;
  e2->ccw = m1;
  m1->ccw = m2;
  m2->ccw = e1;
  m1->face = face;
  m2->face = face;
  // The face's loop may have started at e, which is deleted below.
  face->loop = e1;
  mateFace->flags |= MESH_DELETED;
  // The mate's edges now belong to the merged face; without a loop, the deleted face no longer
  // leads to them.
  mateFace->loop = nullptr;
  deleteEdge(e);
  deleteEdge(m);
}

}  // namespace meshbuild

using namespace meshbuild;

void meshBuilderInitPools(void) {
  // Releasing first makes the call repeatable, but it also takes the records of any builder of
  // this workspace that has not ended.
  workspaceRelease(&moduleWorkspace);
  workspaceInit(&moduleWorkspace);
}

void meshBuilderFreePools(void) { workspaceRelease(&moduleWorkspace); }

meshWorkspace *meshWorkspaceNew(void) {
  auto *w = new (std::nothrow) meshWorkspace;
  if (w) workspaceInit(w);
  return w;
}

void meshWorkspaceFree(meshWorkspace *w) {
  if (!w) return;
  workspaceRelease(w);
  delete w;
}

meshSurface *meshBuilderBegin(meshBuilder *b, const vec3 *normal, float d, attr *a, layer *l,
                              uint16_t orientKind, const vec3 orientPoints[3], float weldTol) {
  return meshBuilderBeginIn(&moduleWorkspace, b, normal, d, a, l, orientKind, orientPoints,
                            weldTol);
}

meshSurface *meshBuilderBeginIn(meshWorkspace *w, meshBuilder *b, const vec3 *normal, float d,
                                attr *a, layer *l, uint16_t orientKind,
                                const vec3 orientPoints[3], float weldTol) {
  if (!b || !normal) return nullptr;
  std::memset(b, 0, sizeof *b);
  b->workspace = w ? w : &moduleWorkspace;
  const float n[3] = {normal->x, normal->y, normal->z};
  // The dominant axis, x before y before z on ties.
  int k = 0;
  if (std::fabs(n[1]) > std::fabs(n[k])) k = 1;
  if (std::fabs(n[2]) > std::fabs(n[k])) k = 2;
  int i = (k + 1) % 3, j = (k + 2) % 3;
  float origin[3] = {0, 0, 0}, u[3] = {0, 0, 0};
  // The point where the plane meets its dominant axis. For normal (0, 0, 1) and d = -5 this is (0,
  // 0, 5). The largest component is the divisor, so it is 0 only for a zero normal.
  if (n[k] != 0) origin[k] = -d / n[k];
  // Swapping two components and negating one makes u perpendicular to the normal: -n[k] * n[i] +
  // n[i] * n[k] = 0. The same normal gives u = (-1, 0, 0), and the cross product n x u below gives
  // v = (0, -1, 0).
  u[i] = -n[k];
  u[j] = 0;
  u[k] = n[i];
  b->origin = {origin[0], origin[1], origin[2]};
  b->u = {u[0], u[1], u[2]};
  geomVec3Normalize(&b->u);
  b->v = {n[1] * b->u.z - n[2] * b->u.y, n[2] * b->u.x - n[0] * b->u.z,
          n[0] * b->u.y - n[1] * b->u.x};
  geomVec3Normalize(&b->v);
  // Kept as given, so it must come in with unit length: findOrAddVertex hands it to vertices that
  // bring no normal.
  b->normal = *normal;
  b->d = d;
  b->attr = a;
  b->layer = l;
  b->orientKind = orientKind;
  if (orientPoints)
    for (int p = 0; p < 3; p++) b->orientPoints[p] = orientPoints[p];
  b->weldTol = weldTol;
  b->weldTol2 = weldTol * weldTol;
  indexBegin(b);
  return newSurface(b, 0);
}

void meshBuilderAddPolygon(meshBuilder *b, meshSurface *surface, int count,
                           const vec3 *positions, const vec3 *normals, const vec3 *texCoords,
                           float subdivision) {
  if (!b || !surface || !positions || count < 3 || count > 4) return;
  meshVertex *found[4];
  for (int i = 0; i < count; i++)
    found[i] = findOrAddVertex(b, positions[i], normals ? &normals[i] : nullptr,
                               texCoords ? &texCoords[i] : nullptr);
  // A corner whose vertex comes again later in the list is dropped.
  meshVertex *v[4];
  int n = 0;
  // Corners A, B, B, C leave A, B, C, and A, B, C, A leave B, C, A, so the order around the
  // polygon survives. A corner that got no vertex is skipped as well, which can turn a
  // quadrilateral into a triangle.
  for (int i = 0; i < count; i++) {
    if (!found[i]) continue;
    bool later = false;
    for (int j = i + 1; j < count; j++) later = later || found[j] == found[i];
    if (!later) v[n++] = found[i];
  }
  if (n < 3) return;
  if (n == 3) {
    addTriangle(b, surface, v[0], v[1], v[2], subdivision);
  } else {
    // a and bb belong to the two triangles of the cut between corners 1 and 3, c and d to those of
    // the cut between 0 and 2.
    double a = orient(v[0], v[1], v[3]), bb = orient(v[1], v[2], v[3]);
    double c = orient(v[0], v[1], v[2]), d = orient(v[2], v[3], v[0]);
    // A negative product means the two triangles turn opposite ways, so that diagonal runs outside
    // the polygon. When both cuts are possible, the more equal areas win: 4 and 4 against 2 and 6
    // gives 1 over 0.33, so 1-3 is taken, as it is on a tie.
    bool use13 = a * bb >= 0;
    if (use13 && c * d >= 0) use13 = balance(c, d) <= balance(a, bb);
    if (use13) {
      addTriangle(b, surface, v[0], v[1], v[3], subdivision);
      addTriangle(b, surface, v[1], v[2], v[3], subdivision);
    } else {
      addTriangle(b, surface, v[0], v[1], v[2], subdivision);
      addTriangle(b, surface, v[2], v[3], v[0], subdivision);
    }
  }
  // One such polygon is enough; vertexOnEdge reads these to decide which parts to interpolate.
  if (normals) b->hasNormals = 1;
  if (texCoords) b->hasTexCoords = 1;
}

void meshBuilderJoin(meshBuilder *b) {
  if (!b) return;
  edgeIndexBegin(b);
  // Splitting adds edges but no vertices, so this list stays fixed during the walk. The new halves
  // reach the lookup through linkEdge, so an edge with several vertices on it can be cut again for
  // the next one.
  for (meshVertex *w = b->vertices; w; w = w->next) {
    meshEdge *e = nearestEdgeThrough(b, w);
    // An edge with a mate is left alone, and so is one whose next edge ends at w, since w is then
    // the opposite corner of the same triangle.
    if (e && !e->mate && !(e->ccw && e->ccw->to == w)) splitEdgeAndFaces(b, e, w);
  }
  edgeIndexEnd(b);
  // Pairing must follow the splits, because mates need the same two end vertices. Searching the
  // edges that leave e->to avoids comparing every pair of edges. Where more than two faces share
  // an edge, the first free partner is taken and an odd one stays on the boundary.
  for (meshEdge *e = b->edges; e; e = e->next) {
    if ((e->flags & MESH_DELETED) || e->mate) continue;
    for (meshEdge *f = e->to->edges; f; f = f->nextFrom) {
      if ((f->flags & MESH_DELETED) || f->mate || f->to != e->from || f->face == e->face)
        continue;
      e->mate = f;
      f->mate = e;
      e->flags &= ~MESH_EDGE_BOUNDARY;
      f->flags &= ~MESH_EDGE_BOUNDARY;
      break;
    }
  }
}

void meshBuilderRemoveDegenerate(meshBuilder *b) {
  if (!b) return;
  for (meshFace *f = b->faces; f; f = f->next) {
    if (f->flags & MESH_DELETED) continue;
    meshVertex *corners[4];
    int n = faceCorners(f, corners);
    // deleteFace only marks the face, so f->next remains valid for the walk.
    if (n < 3 || n > 4 || degenerate(b, corners, n)) deleteFace(f);
  }
}

void meshBuilderFindSurfaces(meshBuilder *b) {
  if (!b) return;
  // Polygons all joined the first surface; the pieces take over its flags.
  uint16_t flags = 0;
  // New surfaces go to the head of the list, so the last one visited is the first made, and its
  // flags remain.
  for (meshSurface *s = b->surfaces; s; s = s->next) flags = s->flags;
  while (meshSurface *s = b->surfaces) {
    b->surfaces = s->next;
    freeSurface(b, s);
  }
  for (meshFace *f = b->faces; f; f = f->next) {
    // Marks left by earlier passes would make the search below skip faces.
    f->flags &= ~MESH_VISITED;
    f->surface = nullptr;
    f->nextInSurface = nullptr;
  }
  WorkStack stack(b);
  // A face is marked when it is pushed, not when it is popped, so it can't be stacked twice
  // however many neighbours lead to it.
  auto reach = [&stack](meshFace *f) {
    if (!f || (f->flags & (MESH_VISITED | MESH_DELETED))) return;
    f->flags |= MESH_VISITED;
    stack.push(f);
  };
  for (meshFace *f = b->faces; f; f = f->next) {
    if (f->flags & (MESH_VISITED | MESH_DELETED)) continue;
    meshSurface *s = newSurface(b, flags);
    if (!s) return;
    reach(f);
    while (meshFace *g = static_cast<meshFace *>(stack.pop())) {
      g->surface = s;
      g->nextInSurface = s->faces;
      s->faces = g;
      meshEdge *e = g->loop;
      for (int i = loopLength(g); i > 0; i--, e = e->ccw) {
        if (e->mate) reach(e->mate->face);
        // A face with a corner at this vertex has a half-edge leaving it, so this list reaches
        // faces that touch the piece at a single point. Deleted edges were unlinked from it by
        // deleteEdge.
        for (meshEdge *x = e->to->edges; x; x = x->nextFrom) reach(x->face);
      }
    }
  }
}

void meshBuilderEnd(meshBuilder *b) {
  if (!b) return;
  indexEnd(b);
  meshWorkspace *w = b->workspace;
  if (!w || !w->ready) {
    // The blocks are gone already: only forget the records.
    b->surfaces = nullptr;
    b->faces = nullptr;
    b->edges = nullptr;
    b->vertices = nullptr;
    return;
  }
  while (meshSurface *s = b->surfaces) {
    b->surfaces = s->next;
    freeSurface(b, s);
  }
  // The builder's own lists are walked rather than surfaces and loops, because deleted faces and
  // edges can still be found there. Each head moves on before its record is freed, so the lists
  // end up empty.
  while (meshFace *f = b->faces) {
    b->faces = f->next;
    poolFree(&w->faces, f);
  }
  while (meshEdge *e = b->edges) {
    b->edges = e->next;
    poolFree(&w->edges, e);
  }
  while (meshVertex *v = b->vertices) {
    b->vertices = v->next;
    poolFree(&w->vertices, v);
  }
}
