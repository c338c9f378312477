// Wide 2D polylines: the width test, the breaks where the width falls to
// zero, the pieces between them, and the band of each wide piece.
#include <cmath>
#include <cstring>

#include "geomvec.h"
#include "ktbentities.h"
#include "ktbreader.h"
#include "ktbwide.h"

// Turns a 2D polyline with widths into polygons, flat or raised by its thickness.
// ktbBuildWidePolyline marks the vertices where the width starts or stops, cuts the polyline
// there, and sends each piece to the wide or the plain builder. The marks live in the vertices, so
// marking must come before splitting. The wide builder feeds points and arcs to the ktbWide calls,
// whose shared state holds one band at a time between ktbWideBegin and ktbWideEnd.
static bool wide(const ktbVertex *v) { return v->startWidth != 0 || v->endWidth != 0; }

int ktbPolylineHasWidth(const ktbPolyline *p) {
  if (!p->store) return 0;
  int count = p->store->vertexCount;
  // An open polyline's last vertex starts no segment.
  int last = (p->flags & KTB_PL_CLOSED) ? count : count - 1;
  for (int i = 0; i < last; ++i)
    if (wide(ktbPolylineVertex(p, i))) return 1;
  return 0;
}

// A vertex holds the widths of the segment it starts. For an open A, B, C, D with widths 0, 0, 2,
// 0, B and C are marked and the result is 3: A-B, B-C and the wide C-D. A result of 1 means no
// break.
int ktbMarkWidthBreaks(ktbPolyline *p) {
  int count = p->store ? p->store->vertexCount : 0;
  for (int i = 0; i < count; ++i) ktbPolylineVertex(p, i)->split = 0;
  ktbVertex *prev = nullptr;
  for (int i = 0; i < count; ++i) {
    ktbVertex *v = ktbPolylineVertex(p, i);
    if (prev && v->startWidth == 0 && prev->endWidth != 0) prev->split = 1;
    if (prev && v->startWidth != 0 && prev->endWidth == 0) v->split = 1;
    if (v->startWidth == 0) v->split = 1;
    prev = v;
  }
  if (count > 0) {
    ktbVertex *first = ktbPolylineVertex(p, 0), *last = ktbPolylineVertex(p, count - 1);
    if (!(p->flags & KTB_PL_CLOSED)) {
      // The ends of an open polyline are no breaks; a marked last vertex would leave a piece of
      // that vertex alone.
      first->split = last->split = 0;
    } else if (last->startWidth == 0 && first->endWidth != 0) {
      last->split = 1;
    }
  }
  int marks = 0;
  for (int i = 0; i < count; ++i) marks += ktbPolylineVertex(p, i)->split != 0;
  return 1 + marks;
}

// A piece with the polyline's header (not closed) and an empty store.
static ktbPolyline *newPiece(const ktbPolyline *p) {
  ktbPolyline *piece = ktbPolylineNew();
  if (!piece) return nullptr;
  *piece = *p;
  piece->flags = static_cast<uint16_t>(p->flags & ~KTB_PL_CLOSED);
  // The header copy brought the source's store pointer along; it is dropped so that the piece gets
  // vertices of its own.
  piece->store = nullptr;
  if (!ktbPolylineCreateStore(piece)) {
    ktbPolylineFree(piece);
    return nullptr;
  }
  return piece;
}

static void append(ktbPolyline *piece, const ktbVertex *v) {
  if (ktbVertex *slot = ktbPolylineNewVertex(piece)) *slot = *v;
}

// Needs the marks of ktbMarkWidthBreaks and a polyline with a store. The new pieces are added to
// the list and belong to the caller, who must free them.
int ktbSplitAtBreaks(ktbPolyline *p, std::vector<ktbPolyline *> &pieces) {
  std::size_t before = pieces.size();
  ktbPolyline *current = nullptr;
  int count = p->store->vertexCount;
  for (int i = 0; i < count; ++i) {
    const ktbVertex *v = ktbPolylineVertex(p, i);
    if (!v->split) {
      if (!current) current = newPiece(p);
      if (current) append(current, v);
      continue;
    }
    if (current) {
      // A break vertex ends one piece and starts the next, so the pieces meet without a gap.
      append(current, v);
      pieces.push_back(current);
    }
    current = newPiece(p);
    if (current) append(current, v);
  }
  // Pieces are open, so the closing segment is kept by ending the last piece with a copy of the
  // first vertex.
  if (current && (p->flags & KTB_PL_CLOSED) && count > 0) append(current, ktbPolylineVertex(p, 0));
  if (current) pieces.push_back(current);
  return static_cast<int>(pieces.size() - before);
}

void ktbBuildWidePolyline(ktbPolyline *p, const mat4 *m, int blockMode) {
  // Without a break the polyline is built whole, which keeps its closed flag and joins the band's
  // ends.
  if (ktbMarkWidthBreaks(p) <= 1) {
    ktbBuildWidePiece(p, m, blockMode);
    return;
  }
  std::vector<ktbPolyline *> pieces;
  ktbSplitAtBreaks(p, pieces);
  for (ktbPolyline *piece : pieces) {
    if (ktbPolylineHasWidth(piece))
      ktbBuildWidePiece(piece, m, blockMode);
    else
      ktbBuildPlainPolyline(piece, m, blockMode);
    ktbPolylineFree(piece);
  }
}

void ktbBuildWidePiece(ktbPolyline *p, const mat4 *m, int blockMode) {
  int count = p->store->vertexCount;
  bool closed = p->flags & KTB_PL_CLOSED;
  ktbWideBegin();
  for (int i = 0; i < count; ++i) {
    const ktbVertex *v = ktbPolylineVertex(p, i);
    bool last = i == count - 1;
    // An arc needs a next vertex, which the last one has only when the polyline is closed; then it
    // wraps to vertex 0. A bulge that is not finite is taken as straight.
    if (v->bulge == 0 || !std::isfinite(v->bulge) || (last && !closed)) {
      ktbWideAddPoint(&v->position, v->startWidth, v->endWidth);
    } else {
      const ktbVertex *next = ktbPolylineVertex(p, last ? 0 : i + 1);
      ktbWideAddBulgeArc(v->bulge, &v->position, &next->position, v->startWidth, v->endWidth);
    }
  }
  ktbWideFinish(closed);
  auto raised = [m](const vec3 &point, float offset) {
    vec3 out;
    ktbRaisePointTransform(&point, offset, m, &out);
    return out;
  };
  int n;
  vec3 face[4];
  if (std::fabs(p->thickness) <= geomGetDistanceTol()) {
    while (ktbWideNextFace(&n, face)) {
      vec3 q[4];
      for (int k = 0; k < n; ++k) q[k] = raised(face[k], 0);
      ktbEmitPolygon(&q[0], &q[1], &q[2], n == 4 ? &q[3] : nullptr, p->layer, p->colour, blockMode);
    }
  } else {
    // Ordering the offsets keeps top above bottom for either sign: thickness -3 spans -3 to 0, and
    // 5 spans 0 to 5.
    float low = std::fmin(p->thickness, 0.0f), high = std::fmax(p->thickness, 0.0f);
    vec3 a, b;
    while (ktbWideNextWall(&a, &b)) {
      vec3 q[4] = {raised(a, low), raised(b, low), raised(b, high), raised(a, high)};
      ktbEmitPolygon(&q[0], &q[1], &q[2], &q[3], p->layer, p->colour, blockMode);
    }
    while (ktbWideNextFace(&n, face)) {
      vec3 top[4], bottom[4];
      for (int k = 0; k < n; ++k) {
        top[k] = raised(face[k], high);
        // The bottom runs through the corners backwards so that it faces away from the top; with n
        // 4, face[0] lands in bottom[3].
        bottom[n - 1 - k] = raised(face[k], low);
      }
      ktbEmitPolygon(&top[0], &top[1], &top[2], n == 4 ? &top[3] : nullptr, p->layer, p->colour,
                     blockMode);
      ktbEmitPolygon(&bottom[0], &bottom[1], &bottom[2], n == 4 ? &bottom[3] : nullptr, p->layer,
                     p->colour, blockMode);
    }
  }
  ktbWideEnd();
}
