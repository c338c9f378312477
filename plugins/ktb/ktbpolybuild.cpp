// Building polylines: polygon meshes, polyface meshes, closed 3D polylines
// and 2D polylines with bulges and thickness (wide ones go to ktbwide).
#include <cmath>
#include <cstdio>

#include "geomcontour.h"
#include "geommat.h"
#include "geompi.h"
#include "geomtriangulate.h"
#include "geomvec.h"
#include "ktbblocks.h"
#include "ktbentities.h"
#include "ktbpolyline.h"
#include "ktbreader.h"
#include "ktbwide.h"

// The factor is 1 / (2 pi): the sweep's share of a full circle times the segments per circle,
// rounded up. A quarter turn at 30 segments is 7.5, so 8 steps.
int ktbArcSteps(float sweep) {
  return static_cast<int>(std::ceil(ktbState.arcSegments * std::fabs(sweep) * 0.15915494));
}

// The bulge is the tangent of a quarter of the sweep, and its sign gives the direction, positive
// being counterclockwise. Bulge 1 from (0,0) to (2,0) gives f = 0, centre (1,0), radius 1, start
// pi and sweep pi: a half circle through (1,-1).
void ktbBulgeArc(float bulge, const vec3 *p1, const vec3 *p2, vec3 *centre, float *start,
                 float *sweep, float *radius) {
  // The bulge must not be zero, which would divide by zero here; outlineContour checks this with
  // hasBulge.
  float f = (1.0f / bulge - bulge) / 2.0f;
  *centre = {((p1->x + p2->x) - (p2->y - p1->y) * f) / 2.0f,
             ((p2->x - p1->x) * f + p2->y + p1->y) / 2.0f, p1->z};
  float dx = p1->x - centre->x, dy = p1->y - centre->y;
  // Two equal end points put the centre on p1, where no direction exists, so a fixed start angle
  // is used with radius 0.
  float first = (std::fabs(dx) < 1e-20f && std::fabs(dy) < 1e-20f)
                    ? qvgeom::kPiF / 2
                    : static_cast<float>(std::atan2(dy, dx));
  float end = first + 4.0f * std::atan(bulge);
  *start = first;
  *sweep = end - first;
  *radius = std::sqrt(dx * dx + dy * dy);
}

void ktbContourAddBulgeArc(contour *c, float bulge, const vec3 *p1, const vec3 *p2) {
  vec3 centre;
  float start, sweep, radius;
  ktbBulgeArc(bulge, p1, p2, &centre, &start, &sweep, &radius);
  int steps = ktbArcSteps(sweep);
  // The arc's start point is added but not its end, which the next vertex supplies; adding both
  // would double that point.
  for (int k = 0; k < steps; ++k) {
    float a = start + (static_cast<float>(k) / steps) * sweep;
    vec3 point = {centre.x + radius * std::cos(a), centre.y + radius * std::sin(a), p1->z};
    geomContourAddVertex(c, &point);
  }
}

namespace {

// A usable bulge: a nonzero finite number.
bool hasBulge(const ktbVertex *v) { return v->bulge != 0 && std::isfinite(v->bulge); }

// Passes on the polyline's layer and colour. Callers give a null d for a triangle.
void emit(const vec3 *a, const vec3 *b, const vec3 *c, const vec3 *d, const ktbPolyline *p,
          int blockMode) {
  ktbEmitPolygon(a, b, c, d, p->layer, p->colour, blockMode);
}

// The polyline's outline as a closed contour, bulges replaced by their arcs.
contour *outlineContour(const ktbPolyline *p) {
  // The caller owns the returned contour and has to free it; null means it could not be made.
  contour *c = geomContourCreate();
  if (!c) return nullptr;
  geomContourReset(c, 1);
  int count = p->store->vertexCount;
  bool closed = p->flags & KTB_PL_CLOSED;
  for (int i = 0; i < count; ++i) {
    const ktbVertex *v = ktbPolylineVertex(p, i);
    // A bulge belongs to the segment leaving its vertex. The last vertex has such a segment in a
    // closed polyline alone, so in an open one its bulge is ignored.
    const ktbVertex *next = i + 1 < count ? ktbPolylineVertex(p, i + 1)
                                          : (closed ? ktbPolylineVertex(p, 0) : nullptr);
    if (hasBulge(v) && next)
      ktbContourAddBulgeArc(c, v->bulge, &v->position, &next->position);
    else
      geomContourAddVertex(c, &v->position);
  }
  geomContourClose(c);
  return c;
}

// Calls visit(points, count) for every face of the contour's triangulation.
template <typename Visit>
void forEachFace(contour *c, Visit visit) {
  triangulation *t = geomTriangulate(c);
  // Without a triangulation no face is visited, so callers add nothing and need no check.
  if (!t) return;
  if (triFaceIter *it = geomTriFaceIterBegin(t)) {
    int count;
    float points[4][3];
    while (geomTriFaceNext(it, &count, points)) {
      vec3 face[4];
      for (int k = 0; k < count && k < 4; ++k) face[k] = {points[k][0], points[k][1], points[k][2]};
      visit(face, count);
    }
    // The iterator is ended before the triangulation it walks is freed.
    geomTriFaceIterEnd(it);
  }
  geomTriFree(t);
}

void printVertex(int number, const ktbVertex *v, const char *format) {
  std::printf(format, number);
  geomVec3Print(stdout, &v->position);
  std::printf("\n");
}

}  // namespace

// Builds one polyline and then frees its vertex store, so the vertices are gone when this returns.
// The entity block and the smoothing are closed in the reverse order of their opening, around
// whichever builder the kind selects.
void ktbBuildPolyline(ktbPolyline *p, int blockMode, int ordinal) {
  if (blockMode == 4) ktbBeginEntityBlock("POLYLINE", ordinal);
  // A polyline with a surface type is smoothed even when the option is off.
  bool smooth = p->surfaceType || ktbState.smoothing;
  if (smooth) ktbSmoothBegin(ktbState.creaseAngle);
  switch (ktbPolylineKindOf(p)) {
    case KTB_KIND_MESH: ktbBuildMesh(p, blockMode); break;
    case KTB_KIND_POLYFACE: ktbBuildPolyface(p, blockMode); break;
    case KTB_KIND_3D: ktbBuild3DPolyline(p, blockMode); break;
    case KTB_KIND_2D: ktbBuild2DPolyline(p, blockMode); break;
  }
  if (smooth) ktbSmoothEnd();
  // Told after building, because the 3D builder can set the thickness to zero.
  ktbTellLayer(p->layer);
  ktbTellColor(p->colour);
  ktbTellElevation(p->elevation);
  ktbTellThickness(p->thickness);
  ktbPolylineFreeStore(p);
  if (blockMode == 4) ktbEndEntityBlock();
}

void ktbBuildMesh(ktbPolyline *p, int blockMode) {
  int m = p->m, n = p->n;
  // The vertices are addressed as a full m by n grid, so a count that does not match would lead to
  // indices outside the store.
  if (m <= 0 || n <= 0 || p->store->vertexCount != static_cast<long>(m) * n) return;
  // Vertices lie row by row: with n = 4, row 2, column 1 is vertex 9.
  auto V = [p, n](int i, int j) { return &ktbPolylineVertex(p, i * n + j)->position; };
  if (ktbState.verbose) {
    std::printf("\n3D Polyline Mesh m: %d, n: %d, surf type: %d\n", m, n, p->surfaceType);
    if (p->flags & KTB_PL_CLOSED) std::printf("M closed  ");
    if (p->flags & KTB_PL_CLOSED_N) std::printf("N closed");
    if (p->flags & (KTB_PL_CLOSED | KTB_PL_CLOSED_N)) std::printf("\n");
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < n; ++j) {
        const ktbVertex *v = ktbPolylineVertex(p, i * n + j);
        if (!(v->flags & KTB_VX_POSITION)) continue;
        std::printf("%4d, %4d: ", i + 1, j + 1);
        geomVec3Print(stdout, &v->position);
        std::printf("\n");
      }
  }
  // One quad per grid cell: a 3 by 4 mesh gives 2 * 3 = 6.
  for (int i = 0; i + 1 < m; ++i)
    for (int j = 0; j + 1 < n; ++j) emit(V(i, j), V(i + 1, j), V(i + 1, j + 1), V(i, j + 1), p, blockMode);
  // Joins the last row to the first in the same corner order as the inner cells, so the faces keep
  // their orientation. The 3 by 4 mesh gains 3 quads.
  if (p->flags & KTB_PL_CLOSED)
    for (int j = 0; j + 1 < n; ++j) emit(V(m - 1, j), V(0, j), V(0, j + 1), V(m - 1, j + 1), p, blockMode);
  // Does the same between the last column and the first, for 2 more.
  if (p->flags & KTB_PL_CLOSED_N)
    for (int i = 0; i + 1 < m; ++i) emit(V(i, n - 1), V(i + 1, n - 1), V(i + 1, 0), V(i, 0), p, blockMode);
  // The two closing strips leave one cell open at the corner where they meet. Filling it brings
  // the 3 by 4 mesh to 12 quads, one per vertex.
  if ((p->flags & KTB_PL_CLOSED) && (p->flags & KTB_PL_CLOSED_N))
    emit(V(m - 1, n - 1), V(0, n - 1), V(0, 0), V(m - 1, 0), p, blockMode);
}

// The faces already hold pointers into the vertex store, so building is a walk through the face
// chunks in order.
void ktbBuildPolyface(ktbPolyline *p, int blockMode) {
  ktbVertexStore *s = p->store;
  if (ktbState.verbose) {
    std::printf("\n3D Polyface  nverts: %d nfaces: %d\n", s->vertexCount, s->faceCount);
    for (int i = 0; i < s->vertexCount; ++i) {
      const ktbVertex *v = ktbPolylineVertex(p, i);
      if ((v->flags & KTB_VX_POSITION) && (v->flags & KTB_VX_POLYFACE)) printVertex(i + 1, v, "%5d: ");
    }
  }
  auto storeIndex = [p, s](const ktbVertex *v) {
    // Turns a pointer back into its number, counted from 1, by a linear search; 0 stands for an
    // absent corner. It is called for verbose output alone.
    for (int i = 0; v && i < s->vertexCount; ++i)
      if (ktbPolylineVertex(p, i) == v) return i + 1;
    return 0;
  };
  int number = 0;
  for (ktbFaceChunk *c = s->firstFaces; c; c = c->next)
    for (int k = 0; k < c->used; ++k) {
      ktbVertex **face = c->faces[k];
      if (ktbState.verbose)
        std::printf("%5d: %d %d %d %d\n", ++number, storeIndex(face[0]), storeIndex(face[1]),
                    storeIndex(face[2]), storeIndex(face[3]));
      // The first three corners must be set; a null fourth makes the face a triangle.
      emit(&face[0]->position, &face[1]->position, &face[2]->position,
           face[3] ? &face[3]->position : nullptr, p, blockMode);
    }
}

// Produces faces for a closed polyline with capping on; an open one leaves no geometry unless its
// colour stands for a block, which is then placed at the first vertex.
void ktbBuild3DPolyline(ktbPolyline *p, int blockMode) {
  int count = p->store->vertexCount;
  if (ktbState.verbose) {
    std::printf("\n3D Polyline%s  nverts: %d\n", (p->flags & KTB_PL_CLOSED) ? " closed" : "",
                count);
    for (int i = 0; i < count; ++i) {
      const ktbVertex *v = ktbPolylineVertex(p, i);
      if (v->flags & KTB_VX_3D_SHOWN) printVertex(i + 1, v, "%5d: ");
    }
  }
  mat4 m;
  if (!ktbEntityMatrix(&m, &p->extrusion)) return;
  if (ktbColorIsMappedBlock(p->colour)) {
    if (count > 0) ktbInsertMappedBlock(p->colour, &ktbPolylineVertex(p, 0)->position);
    return;
  }
  // The faces below have no thickness, so the value told afterwards is zero too.
  p->thickness = 0;
  if (!(p->flags & KTB_PL_CLOSED) || !ktbState.cap || count == 0) return;
  contour *c = outlineContour(p);
  if (!c) return;
  // An outline that is not flat or crosses itself is left unfilled.
  if (geomContourIsPlanar(c) && !geomContourSelfIntersects(c))
    forEachFace(c, [&](const vec3 *face, int n) {
      // The points are used as read, without the entity matrix the 2D builder applies.
      emit(&face[0], &face[1], &face[2], n == 4 ? &face[3] : nullptr, p, blockMode);
    });
  geomContourFree(c);
}

void ktbBuild2DPolyline(ktbPolyline *p, int blockMode) {
  int count = p->store->vertexCount;
  if (ktbState.verbose) {
    std::printf("\n2D Polyline%s  nverts: %d\n", (p->flags & KTB_PL_CLOSED) ? " closed" : "",
                count);
    for (int i = 0; i < count; ++i) {
      const ktbVertex *v = ktbPolylineVertex(p, i);
      if (!(v->flags & KTB_VX_3D_SHOWN)) printVertex(i + 1, v, "%5d: ");
    }
  }
  mat4 m;
  if (!ktbEntityMatrix(&m, &p->extrusion)) return;
  if (ktbColorIsMappedBlock(p->colour)) {
    if (count == 0) return;
    vec3 first;
    // The mapped block is placed with the default extrusion, so the point has to be carried
    // through this polyline's matrix beforehand.
    geomPointTransformV(&first, &ktbPolylineVertex(p, 0)->position, &m);
    ktbInsertMappedBlock(p->colour, &first);
    return;
  }
  if (count == 0) return;
  // Width on the polyline selects the builder that gives the line a breadth; the plain one treats
  // it as a bare outline.
  if (ktbPolylineHasWidth(p))
    ktbBuildWidePolyline(p, &m, blockMode);
  else
    ktbBuildPlainPolyline(p, &m, blockMode);
}

// Raises walls along the outline when there is thickness, and fills it when it is closed and
// capping is on. The contour is made in the polyline's own plane; points go through the matrix as
// they are emitted.
void ktbBuildPlainPolyline(ktbPolyline *p, const mat4 *m, int blockMode) {
  bool extruded = std::fabs(p->thickness) > geomGetDistanceTol();
  bool closed = p->flags & KTB_PL_CLOSED;
  // With neither walls nor a fill to make, the contour is not built at all.
  if (!extruded && !(closed && ktbState.cap)) return;
  if (!p->store || p->store->vertexCount == 0) return;
  contour *c = outlineContour(p);
  if (!c) return;
  // Thickness may be negative: -3 gives low -3 and high 0, so the walls still run from low to
  // high.
  float low = std::fmin(p->thickness, 0.0f), high = std::fmax(p->thickness, 0.0f);
  auto raised = [m](const vec3 &point, float offset) {
    vec3 out;
    ktbRaisePoint(&point, offset, m, &out, 1);
    return out;
  };
  if (extruded) {
    if (contourIter *it = geomContourIterBegin(c)) {
      const vec3 *first = geomContourNextPoint(it);
      const vec3 *prev = first;
      vec3 firstCopy = first ? *first : vec3{0, 0, 0};
      for (const vec3 *cur = first ? geomContourNextPoint(it) : nullptr; cur;
           cur = geomContourNextPoint(it)) {
        vec3 a0 = raised(*prev, low), b0 = raised(*cur, low), b1 = raised(*cur, high),
             a1 = raised(*prev, high);
        emit(&a0, &b0, &b1, &a1, p, blockMode);
        prev = cur;
      }
      // The walk ends at the last point, so a closed outline needs one more wall back to the
      // first. With a single point prev is still first, and no wall is made.
      if (closed && first && prev != first) {
        vec3 a0 = raised(*prev, low), b0 = raised(firstCopy, low), b1 = raised(firstCopy, high),
             a1 = raised(*prev, high);
        emit(&a0, &b0, &b1, &a1, p, blockMode);
      }
      geomContourIterEnd(it);
    }
  }
  // A self-crossing outline keeps its walls but gets no faces across it.
  if (closed && ktbState.cap && !geomContourSelfIntersects(c)) {
    forEachFace(c, [&](const vec3 *face, int n) {
      // Without thickness top and bottom would coincide, so one face at offset 0 is made.
      if (!extruded) {
        vec3 q[4];
        for (int k = 0; k < n; ++k) q[k] = raised(face[k], 0);
        emit(&q[0], &q[1], &q[2], n == 4 ? &q[3] : nullptr, p, blockMode);
        return;
      }
      vec3 top[4], bottom[4];
      for (int k = 0; k < n; ++k) {
        top[k] = raised(face[k], high);
        // The bottom takes the corners in reverse so that it faces away from the top: for a
        // triangle, corners 0, 1, 2 go to places 2, 1, 0.
        bottom[n - 1 - k] = raised(face[k], low);
      }
      emit(&top[0], &top[1], &top[2], n == 4 ? &top[3] : nullptr, p, blockMode);
      emit(&bottom[0], &bottom[1], &bottom[2], n == 4 ? &bottom[3] : nullptr, p, blockMode);
    });
  }
  geomContourFree(c);
}
