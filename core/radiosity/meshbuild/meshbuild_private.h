// What the files of the mesh builder share: the pools, the work stack, the
// plane-frame predicates and the edits of the half-edge structure.
#pragma once

#include "meshbuild.h"
#include "pool.h"

namespace meshbuild {
struct Lookups;  // the spatial indexes (meshindex.cpp)
}  // namespace meshbuild

// The records of the builders that use it and their spatial lookups; a
// builder on one thread never touches another thread's workspace.
struct meshWorkspace {
  pool surfaces, faces, edges, vertices, links;
  bool ready = false;                       // the pools are set up
  meshbuild::Lookups *lookups = nullptr;    // made by the first builder that begins
};

namespace meshbuild {

// ---- Records ----

// Null when the builder's pools are not set up or exhausted.
meshSurface *newSurface(meshBuilder *b, uint16_t flags);
void freeSurface(const meshBuilder *b, meshSurface *s);

// ---- Work stack: edges or faces, last in first out ----

struct Link {
  void *item;
  Link *next;
};

class WorkStack {
 public:
  explicit WorkStack(const meshBuilder *b) : workspace_(b->workspace) {}
  WorkStack(const WorkStack &) = delete;
  WorkStack &operator=(const WorkStack &) = delete;
  ~WorkStack() { clear(); }
  // An item that finds no link in the pool is left out.
  void push(void *item);
  void *pop();
  bool empty() const { return top_ == nullptr; }
  void clear();

 private:
  meshWorkspace *workspace_;
  Link *top_ = nullptr;
};

// The passes' work list: clears MESH_VISITED on every edge, then walks the
// edges in list order taking one half-edge per mate pair (its mate gets
// MESH_VISITED) and pushes those that accept() takes. Returns how many
// pairs and unmated edges were met.
template <typename Accept>
long takeEdges(meshBuilder *b, WorkStack &stack, Accept accept) {
  for (meshEdge *e = b->edges; e; e = e->next) e->flags &= ~MESH_VISITED;
  long count = 0;
  for (meshEdge *e = b->edges; e; e = e->next) {
    if (e->flags & MESH_VISITED) continue;
    if (e->mate) e->mate->flags |= MESH_VISITED;
    count++;
    if (accept(e)) stack.push(e);
  }
  return count;
}

// ---- Plane frame ----

// Twice the signed area of a, b, c in (s, t): positive counterclockwise.
inline double orient(const meshVertex *a, const meshVertex *b, const meshVertex *c) {
  return (double(c->t) - a->t) * (double(b->s) - a->s) -
         (double(b->t) - a->t) * (double(c->s) - a->s);
}

inline double distance2St(const meshVertex *a, const meshVertex *b) {
  double ds = double(b->s) - a->s, dt = double(b->t) - a->t;
  return ds * ds + dt * dt;
}

inline double distance2(const vec3 &a, const vec3 &b) {
  double dx = double(b.x) - a.x, dy = double(b.y) - a.y, dz = double(b.z) - a.z;
  return dx * dx + dy * dy + dz * dz;
}

// Corners repeated, within the weld tolerance of each other, or a corner
// within it of the line through the two before it (cyclically).
bool degenerate(const meshBuilder *b, meshVertex *const *corners, int count);

// ---- Spatial lookups (meshindex.cpp), for the newest builder of a workspace ----
// indexBegin, indexVertex, indexEdge and edgeIndexBegin throw std::bad_alloc
// when memory runs out.

// Sets up the weld lookup for a builder just begun / forgets the lookups of
// a builder that ends / frees the workspace's lookups.
void indexBegin(const meshBuilder *b);
void indexEnd(const meshBuilder *b);
void indexRelease(meshWorkspace *w);
// Enters a new vertex / a new edge (the edge only during the T-junction repair).
void indexVertex(const meshBuilder *b, meshVertex *v);
void indexEdge(const meshBuilder *b, meshEdge *e);
// The newest vertex within the weld tolerance of p whose normal (normalised)
// and texture coordinates equal the given ones (null: any); null for none.
meshVertex *findVertex(const meshBuilder *b, const vec3 &p, const vec3 *normal,
                       const vec3 *texCoords);
// Enters every live edge for the T-junction repair / forgets them.
void edgeIndexBegin(meshBuilder *b);
void edgeIndexEnd(const meshBuilder *b);
// The nearest live edge that has w strictly between its ends and within
// the weld tolerance of its line; the newest of equal distances.
meshEdge *nearestEdgeThrough(const meshBuilder *b, const meshVertex *w);

// ---- Faces and half-edges ----

// Edges of the face's loop: 0 without one, 5 for a loop longer than four or
// one that does not close.
int loopLength(const meshFace *face);
// The loop's from-vertices in order (up to four); the loop length as above.
int faceCorners(const meshFace *face, meshVertex *corners[4]);
// Live faces of the builder.
int liveFaceCount(const meshBuilder *b);
// The vertex at position p with that normal and those texture coordinates
// (either may be null: any matches), the newest within the weld tolerance,
// or a new one; null when the pool is exhausted.
meshVertex *findOrAddVertex(meshBuilder *b, const vec3 &p, const vec3 *normal,
                            const vec3 *texCoords);
// The vertex at a + lambda (b - a), with the normal and texture coordinates
// interpolated when the builder carries them.
meshVertex *vertexOnEdge(meshBuilder *b, const meshEdge *e, float lambda);
// Splits e (and its mate) at w, then every face of theirs that was a
// triangle. Nothing is changed, and false returned, when w is a corner of
// one of those faces or the pools cannot supply every record.
bool splitEdgeAndFaces(meshBuilder *b, meshEdge *e, meshVertex *w);
// Flags the edge deleted and unlinks it from its from-vertex; its mate
// becomes a boundary edge.
void deleteEdge(meshEdge *e);
// Flags the face and every edge of its loop deleted.
void deleteFace(meshFace *face);
// Joins the triangles of e and its mate into the quadrilateral b, c, a, d
// of e's face; the mate's face and both half-edges are deleted.
void mergeAcross(meshEdge *e);

}  // namespace meshbuild
