// POLYLINE, VERTEX and SEQEND: the polyline record, its vertex store and
// the handlers of the entity loop.
#include <cstdlib>
#include <cstring>
#include <new>

#include "ktbblocks.h"
#include "ktbkeywords.h"
#include "ktbpolyline.h"
#include "ktbreader.h"

// The order of the tests settles records that carry several bits: flags 0x18 hold both the mesh
// and the 3D bit and give a mesh. The kind is worked out afresh on each call and picks grid or
// chunks for storage, so the flags must not change once vertices are stored.
ktbPolylineKind ktbPolylineKindOf(const ktbPolyline *p) {
  if (p->flags & KTB_PL_MESH) return KTB_KIND_MESH;
  if (p->flags & KTB_PL_POLYFACE) return KTB_KIND_POLYFACE;
  if (p->flags & KTB_PL_3D) return KTB_KIND_3D;
  return KTB_KIND_2D;
}

ktbPolyline *ktbPolylineNew() {
  ktbPolyline *p = new (std::nothrow) ktbPolyline{};
  if (p) p->extrusion = {0, 0, 1};
  return p;
}

void ktbPolylineFree(ktbPolyline *p) {
  if (!p) return;
  ktbPolylineFreeStore(p);
  delete p;
}

// Dropping an earlier store first lets this be called again without a leak. On failure the store
// stays null, which the vertex and face functions test for.
int ktbPolylineCreateStore(ktbPolyline *p) {
  ktbPolylineFreeStore(p);
  p->store = new (std::nothrow) ktbVertexStore{};
  return p->store != nullptr;
}

// The grid comes from realloc and goes back through free, while the chunks and the store come from
// new. Face chunks only point at vertices and own none of them. Clearing the pointer at the end
// makes a second call harmless.
void ktbPolylineFreeStore(ktbPolyline *p) {
  ktbVertexStore *s = p->store;
  if (!s) return;
  std::free(s->grid);
  for (ktbVertexChunk *c = s->firstChunk; c;) {
    ktbVertexChunk *next = c->next;
    delete c;
    c = next;
  }
  for (ktbFaceChunk *c = s->firstFaces; c;) {
    ktbFaceChunk *next = c->next;
    delete c;
    c = next;
  }
  delete s;
  p->store = nullptr;
}

// The mesh's declared size, 0 when m or n is not positive.
static long meshSize(const ktbPolyline *p) {
  return p->m > 0 && p->n > 0 ? static_cast<long>(p->m) * p->n : 0;
}

// The count is raised before the slot is filled, and a fresh grid slot holds indeterminate bytes,
// so the caller must assign the whole vertex. A grid pointer lasts only until the next call, as
// realloc may move the grid; chunk slots stay put, and the faces of a polyface rely on that.
ktbVertex *ktbPolylineNewVertex(ktbPolyline *p) {
  ktbVertexStore *s = p->store;
  if (!s) return nullptr;
  if (ktbPolylineKindOf(p) == KTB_KIND_MESH) {
    // The grid grows with the vertices that come, never beyond m x n: a
    // declared size is not trusted with memory before the vertices exist.
    if (s->vertexCount >= meshSize(p)) return nullptr;
    if (s->vertexCount == s->gridCapacity) {
      // Capacity doubles from 64 and is clipped to the mesh size: a 10 x 10 mesh gets 64 slots,
      // then 100 instead of 128.
      long grown = s->gridCapacity ? 2L * s->gridCapacity : 64;
      if (grown > meshSize(p)) grown = meshSize(p);
      // The result goes into its own pointer because a failed realloc leaves the old grid
      // allocated, and the store must still own it to free it.
      void *bigger = std::realloc(s->grid, static_cast<size_t>(grown) * sizeof(ktbVertex));
      if (!bigger) return nullptr;
      s->grid = static_cast<ktbVertex *>(bigger);
      s->gridCapacity = static_cast<int>(grown);
    }
    return &s->grid[s->vertexCount++];
  }
  if (!s->lastChunk || s->lastChunk->used == KTB_CHUNK) {
    ktbVertexChunk *c = new (std::nothrow) ktbVertexChunk{};
    if (!c) return nullptr;
    if (s->lastChunk)
      s->lastChunk->next = c;
    else
      s->firstChunk = c;
    s->lastChunk = c;
  }
  ++s->vertexCount;
  return &s->lastChunk->slots[s->lastChunk->used++];
}

ktbVertex *ktbPolylineVertex(const ktbPolyline *p, int i) {
  ktbVertexStore *s = p->store;
  if (!s || i < 0 || i >= s->vertexCount) return nullptr;
  if (s->grid) return &s->grid[i];
  ktbVertexChunk *c = s->firstChunk;
  // Each chunk is filled before the next is added, so division finds the place: index 70 skips 70
  // / 32 = 2 chunks and takes slot 6.
  for (int chunk = i / KTB_CHUNK; c && chunk > 0; --chunk) c = c->next;
  return c ? &c->slots[i % KTB_CHUNK] : nullptr;
}

// Indices count from 1 and 0 means absent, so the first three are required and a zero fourth gives
// a triangle. All are resolved before anything is stored; a refused face leaves the store as it
// was.
int ktbPolyfaceAddFace(ktbPolyline *p, const int indices[4]) {
  ktbVertexStore *s = p->store;
  if (!s || !indices[0] || !indices[1] || !indices[2]) return 0;
  ktbVertex *face[4] = {nullptr, nullptr, nullptr, nullptr};
  for (int k = 0; k < 4 && indices[k]; ++k) {
    // Faces refer only to the vertices stored before them.
    face[k] = ktbPolylineVertex(p, indices[k] - 1);
    if (!face[k]) return 0;
  }
  if (!s->lastFaces || s->lastFaces->used == KTB_CHUNK) {
    ktbFaceChunk *c = new (std::nothrow) ktbFaceChunk{};
    if (!c) return 0;
    if (s->lastFaces)
      s->lastFaces->next = c;
    else
      s->firstFaces = c;
    s->lastFaces = c;
  }
  std::memcpy(s->lastFaces->faces[s->lastFaces->used++], face, sizeof face);
  ++s->faceCount;
  return 1;
}

ktbPolyline *ktbReadPolyline(FILE *f, int16_t code, int, int) {
  ktbPolyline *p = ktbPolylineNew();
  if (!p) return nullptr;
  // Newer files give a 2D polyline's elevation as the z of its own point.
  float pointZ = 0;
  bool elevationGiven = false, paperSpace = false;
  // Each case has to consume its value line, or the next call would take that value for a group
  // code. The loop ends with the 0 group already read, so the caller goes on with the entity word.
  while (code != KTB_G0) {
    bool ok = true;
    switch (code) {
      case KTB_NO_LINE: ktbPolylineFree(p); return nullptr;
      case KTB_G70: p->flags = static_cast<uint16_t>(ktbReadInt(f)); break;
      case KTB_G71: p->m = static_cast<int16_t>(ktbReadInt(f)); break;
      case KTB_G72: p->n = static_cast<int16_t>(ktbReadInt(f)); break;
      case KTB_G73: p->mDensity = static_cast<int16_t>(ktbReadInt(f)); break;
      case KTB_G74: p->nDensity = static_cast<int16_t>(ktbReadInt(f)); break;
      case KTB_G75: p->surfaceType = static_cast<int16_t>(ktbReadInt(f)); break;
      case KTB_G40: p->startWidth = static_cast<float>(ktbReadFloat(f)); break;
      case KTB_G41: p->endWidth = static_cast<float>(ktbReadFloat(f)); break;
      case KTB_G38:
        p->elevation = static_cast<float>(ktbReadFloat(f));
        elevationGiven = true;
        break;
      case KTB_G30: pointZ = static_cast<float>(ktbReadFloat(f)); break;
      case KTB_G39: p->thickness = static_cast<float>(ktbReadFloat(f)); break;
      case KTB_G67: paperSpace = ktbReadInt(f) != 0; break;
      case KTB_G210: p->extrusion.x = static_cast<float>(ktbReadFloat(f)); break;
      case KTB_G220: p->extrusion.y = static_cast<float>(ktbReadFloat(f)); break;
      case KTB_G230: p->extrusion.z = static_cast<float>(ktbReadFloat(f)); break;
      case KTB_G8: ok = ktbReadString(f, p->layer, sizeof p->layer); break;
      case KTB_G62: ok = ktbReadString(f, p->colour, sizeof p->colour); break;
      default: ok = ktbReadString(f, nullptr, 0); break;
    }
    if (!ok) {
      ktbPolylineFree(p);
      return nullptr;
    }
    code = ktbNextCode(f);
  }
  // This waits for the end of the record because groups 38 and 70 may follow group 30. With 30 = 5
  // and no 38 the elevation becomes 5; an explicit 38 of 0 stays 0.
  if (!elevationGiven && ktbPolylineKindOf(p) == KTB_KIND_2D) p->elevation = pointZ;
  // Without a store the vertices and the SEQEND are read and dropped.
  if (paperSpace || (ktbCurrentContext().flags & KTB_DISCARD)) return p;
  if (!ktbPolylineCreateStore(p)) {
    ktbPolylineFree(p);
    return nullptr;
  }
  return p;
}

int ktbReadVertex(FILE *f, int16_t code, ktbPolyline *open) {
  ktbVertex v{};
  // Widths default to those of the polyline header and are replaced only by the vertex's own 40
  // and 41.
  v.startWidth = open->startWidth;
  v.endWidth = open->endWidth;
  int indices[4] = {0, 0, 0, 0};
  while (code != KTB_G0) {
    bool ok = true;
    switch (code) {
      case KTB_NO_LINE: return 0;
      case KTB_G70: v.flags = static_cast<uint16_t>(ktbReadInt(f)); break;
      case KTB_G10: v.position.x = static_cast<float>(ktbReadFloat(f)); break;
      case KTB_G20: v.position.y = static_cast<float>(ktbReadFloat(f)); break;
      case KTB_G30: v.position.z = static_cast<float>(ktbReadFloat(f)) + open->elevation; break;
      case KTB_G40: v.startWidth = static_cast<float>(ktbReadFloat(f)); break;
      case KTB_G41: v.endWidth = static_cast<float>(ktbReadFloat(f)); break;
      case KTB_G42: v.bulge = static_cast<float>(ktbReadFloat(f)); break;
      case KTB_G71:
      case KTB_G72:
      case KTB_G73:
      case KTB_G74:
        // Groups 71 to 73 fill entries 0 to 2 by subtraction, which needs their constants to be
        // consecutive; 74 is placed by name. The sign is dropped, so -3 refers to vertex 3, and
        // widening to int first keeps abs(-32768) in range.
        indices[code == KTB_G74 ? 3 : code - KTB_G71] =
            std::abs(static_cast<int>(static_cast<int16_t>(ktbReadInt(f))));
        break;
      default: ok = ktbReadString(f, nullptr, 0); break;
    }
    if (!ok) return 0;
    code = ktbNextCode(f);
  }
  if (ktbCurrentContext().flags & KTB_DISCARD) return 1;
  ktbPolylineKind kind = ktbPolylineKindOf(open);
  // A refused vertex must not take a slot, since the grid is filled strictly in order of arrival
  // and later vertices would shift.
  if (kind == KTB_KIND_MESH && open->surfaceType && !(v.flags & KTB_VX_MESH_USED)) return 0;
  if (kind == KTB_KIND_POLYFACE) {
    // With 0x80 and 0x40 both set the record is a position and is stored below; 0x80 alone makes
    // it a face built from the indices.
    if (!(v.flags & KTB_VX_POLYFACE)) return 0;
    if (!(v.flags & KTB_VX_POSITION)) return ktbPolyfaceAddFace(open, indices);
  }
  ktbVertex *slot = ktbPolylineNewVertex(open);
  if (!slot) return 0;
  *slot = v;
  return 1;
}

// The rest of the entity is consumed even when nothing is built, to keep the file position right.
// The polyline is not freed here; the entity loop does that after the call.
int ktbReadSeqend(FILE *f, int16_t code, ktbPolyline *open, int blockMode, int ordinal) {
  if (!ktbSkipEntityRest(f, code)) return 0;
  if (!open || !open->store || (ktbCurrentContext().flags & KTB_DISCARD)) return 1;
  ktbBuildPolyline(open, blockMode, ordinal);
  return 1;
}
