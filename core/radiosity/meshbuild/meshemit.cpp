// The mesh builder's output: solution surfaces, patches and vertices, and
// the diagnostic dump.
#include <cinttypes>
#include <cstdint>

#include "attrtable.h"
#include "geomvec.h"
#include "layertable.h"
#include "meshbuild.h"
#include "meshbuild_private.h"
#include "polygon.h"
#include "solbuild.h"

using namespace meshbuild;

namespace {

// Turns a finished mesh into solution records and prints the same structures for diagnosis.
// Emission goes top down: vertices first, then one solution surface for each mesh surface that
// still has a live face, with its patches and finally the links between them. The stages
// communicate through fields on the mesh records, emitted on vertices and patch on faces, so their
// order matters. The dump functions nest the same way, from builder to vertex, and only read the
// mesh.
struct FlagMapping {
  uint16_t polygonFlag;
  uint16_t surfaceFlag;
};

// Polygon flags that carry over to the emitted surface.
const FlagMapping kSurfaceFlags[] = {
    {POLYGON_LIT_TEXTURE, SURF_LIT_TEXTURE},
    {POLYGON_EXCLUDED, SURF_EXCLUDED},
    {POLYGON_NO_SHADOW, SURF_NO_SHADOW},
    {POLYGON_NO_SHOOT, SURF_NO_SHOOT},
    {POLYGON_TWO_SIDED, SURF_ONE_SIDED},
};

uint16_t surfaceFlags(const meshBuilder *b, const meshSurface *s) {
  uint16_t flags = 0;
  for (const FlagMapping &m : kSurfaceFlags)
    if (s->flags & m.polygonFlag) flags |= m.surfaceFlag;
  // These two come from the builder, not the surface, and agree with the attributes
  // meshBuilderEmit hands to solNewVertex.
  if (b->hasNormals) flags |= SURF_NORMALS;
  if (b->hasTexCoords) flags |= SURF_UVS;
  return flags;
}

// Deleted faces stay in the surface's list, so a non-empty list alone does not prove there is
// anything to emit.
bool hasLiveFace(const meshSurface *s) {
  for (const meshFace *f = s->faces; f; f = f->nextInSurface)
    if (!(f->flags & MESH_DELETED)) return true;
  return false;
}

void emitSurface(meshBuilder *b, meshSurface *ms) {
  solSurface *surface = solAddSurface(surfaceFlags(b, ms), &b->normal, b->d, b->attr, b->layer);
  if (!surface) return;
  for (meshFace *f = ms->faces; f; f = f->nextInSurface) {
    // Cleared before any test, so a null patch tells the linking loop below that this face was not
    // emitted.
    f->patch = nullptr;
    if (f->flags & MESH_DELETED) continue;
    meshVertex *corners[4] = {};
    int n = faceCorners(f, corners);
    // Drops faces without a loop (0) and loops that are too long or do not close (5), which also
    // keeps the linking loop within its four slots.
    if (n < 3 || n > 4) continue;
    f->patch = solAddPatch(surface, corners[0]->emitted, corners[1]->emitted,
                           corners[2]->emitted, n == 4 ? corners[3]->emitted : nullptr,
                           f->subdivision);
  }
  // Linking needs a second pass because a mate's face may come later in the list than this one.
  for (meshFace *f = ms->faces; f; f = f->nextInSurface) {
    if (!f->patch) continue;
    solPatch *neighbours[4] = {};
    meshEdge *e = f->loop;
    // Edge i starts at corner i, so neighbours[i] lies across the side from corner i to the next;
    // a triangle leaves neighbours[3] null.
    for (int i = 0, n = loopLength(f); i < n; i++, e = e->ccw) {
      const meshEdge *m = e->mate;
      if (m && m->face && !(m->face->flags & MESH_DELETED)) neighbours[i] = m->face->patch;
    }
    solSetPatchNeighbours(f->patch, neighbours[0], neighbours[1], neighbours[2], neighbours[3]);
  }
  if (ms->flags & POLYGON_TEXTURE_MAPPED)
    solSurfaceSetTextureOrientation(surface, &b->orientPoints[0], &b->orientPoints[1],
                                    &b->orientPoints[2], b->orientKind);
  if (ms->flags & (POLYGON_WINDOW | POLYGON_WINDOW2))
    solSurfaceSetWindow(surface, 1, (ms->flags & POLYGON_WINDOW2) != 0);
}

// Record addresses as the dump shows them.
unsigned long long id(const void *p) {
  return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p));
}

const char *nameOf(const namedRecord *r) { return r && r->name ? r->name : "(null)"; }

}  // namespace

void meshBuilderEmit(meshBuilder *b) {
  if (!b) return;
  // Must run before the surfaces, since emitSurface passes each corner's emitted vertex to
  // solAddPatch.
  for (meshVertex *v = b->vertices; v; v = v->next)
    v->emitted = solNewVertex(&v->position, b->hasNormals ? &v->normal : nullptr,
                              b->hasTexCoords ? &v->texCoords : nullptr);
  for (meshSurface *s = b->surfaces; s; s = s->next)
    if (hasLiveFace(s)) emitSurface(b, s);
}

void meshVertexDump(FILE *stream, const meshVertex *vertex) {
  if (!stream || !vertex) return;
  std::fprintf(stream, "        Vertex 0x%08llx(coord=", id(vertex));
  geomVec3Print(stream, &vertex->position);
  std::fprintf(stream, ")\n");
}

void meshEdgeDump(FILE *stream, const meshEdge *edge) {
  if (!stream || !edge) return;
  std::fprintf(stream,
               "      Edge 0x%08llx(ccw=0x%08llx, mate=0x%08llx, face=0x%08llx, flags=0x%04x)\n",
               id(edge), id(edge->ccw), id(edge->mate), id(edge->face), edge->flags);
  meshVertexDump(stream, edge->from);
  meshVertexDump(stream, edge->to);
}

void meshFaceDump(FILE *stream, const meshFace *face) {
  if (!stream || !face) return;
  std::fprintf(stream, "    Face 0x%08llx(edgeLoop=0x%08llx, flags=0x%04x)\n", id(face),
               id(face->loop), face->flags);
  const meshEdge *e = face->loop;
  // The count bounds the walk: a loop that never closes reports 5, so at most five edges are
  // printed.
  for (int i = loopLength(face); i > 0 && e; i--, e = e->ccw) meshEdgeDump(stream, e);
}

void meshSurfaceDump(FILE *stream, const meshSurface *surface) {
  if (!stream || !surface) return;
  std::fprintf(stream, "  Surface 0x%08llx\n", id(surface));
  for (const meshFace *f = surface->faces; f; f = f->nextInSurface)
    if (!(f->flags & MESH_DELETED)) meshFaceDump(stream, f);
}

void meshBuilderDump(FILE *stream, const meshBuilder *b) {
  if (!stream || !b) return;
  std::fprintf(stream, "Mesh 0x%08llx(attr=%s, layer=%s, plane=%g %g %g %g)\n", id(b),
               nameOf(b->attr ? &b->attr->base : nullptr),
               nameOf(b->layer ? &b->layer->base : nullptr), b->normal.x, b->normal.y,
               b->normal.z, b->d);
  // Unlike emission, surfaces left with only deleted faces still get their heading line.
  for (const meshSurface *s = b->surfaces; s; s = s->next) meshSurfaceDump(stream, s);
}
