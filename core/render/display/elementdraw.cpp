// The element-drawing tables: one entry per mode & 15 for each primitive
// family, each entry deciding by the current pass what it draws.
#include "elementdraw.h"

#include <GL/gl.h>

#include "display_private.h"
#include "displaysettings.h"
#include "entity.h"
#include "polygon.h"

namespace {

// ---- Vertex emitters ----

// texCoord: the vertex's (s, t) while the surface is drawn textured, else null.
using Emit = void (*)(elementVertex *v, const vec2 *texCoord);

// Sends no colour, so the vertex takes the GL colour set before the primitive.
void emitPlain(elementVertex *v, const vec2 *) { glVertex3fv(&v->position.x); }

void emitDisplayColor(elementVertex *v, const vec2 *) {
  // Fills the cached colour on first use; later drawings of the same vertex cost only the flag
  // test.
  displayVertexColor(v);
  elemColorWord(v->displayColor);
  glVertex3fv(&v->position.x);
}

void emitLineColor(elementVertex *v, const vec2 *) {
  elemColorWord(displayGetLineColorWord());
  glVertex3fv(&v->position.x);
}

void emitTextured(elementVertex *v, const vec2 *texCoord) {
  // Coordinates and colour must precede glVertex3fv, since GL attaches the values current at that
  // call. The colour comes from the incident light, not from the cached display colour.
  if (texCoord) glTexCoord2fv(&texCoord->x);
  elemTexturedColor(&v->colour);
  glVertex3fv(&v->position.x);
}

// The emitter of a shaded entry in the current pass; the fill word is set
// as the GL colour for pass 4.
Emit shadedEmitter() {
  // Texturing takes precedence over the fill word, so a textured surface keeps its lit colours in
  // pass 4 too.
  if (elemSurface().textured) return emitTextured;
  if (displayGetPass() == 4) {
    elemColorWord(elemSurface().fill);
    return emitPlain;
  }
  return emitDisplayColor;
}

// ---- Outlines by edge code ----

struct EdgeRun {
  // True joins the last vertex back to the first; false leaves the run open.
  bool loop;
  int count;
  int vertex[4];
};

// The position in the table is the edge code. Code 1 visits 2, 0, 1 and so leaves out edge 1-2;
// code 4 draws edge 0-1 alone.
const EdgeRun kTriangleEdges[] = {
    {true, 3, {0, 1, 2}}, {false, 3, {2, 0, 1}}, {false, 3, {0, 1, 2}},
    {false, 3, {1, 2, 0}}, {false, 2, {0, 1}},   {false, 2, {1, 2}},
};
// Codes 1 to 4 each leave out one edge, and codes 5 to 8 draw two adjacent ones: code 5 visits 3,
// 0, 1 for edges 3-0 and 0-1.
const EdgeRun kQuadEdges[] = {
    {true, 4, {0, 1, 2, 3}},  {false, 4, {3, 0, 1, 2}}, {false, 4, {0, 1, 2, 3}},
    {false, 4, {1, 2, 3, 0}}, {false, 4, {2, 3, 0, 1}}, {false, 3, {3, 0, 1}},
    {false, 3, {0, 1, 2}},    {false, 3, {1, 2, 3}},    {false, 3, {2, 3, 0}},
};

void outline(elementVertex *const *v, const EdgeRun *runs, int runCount, int code, Emit emit) {
  // An unknown code returns before glBegin, so no empty primitive is opened.
  if (code < 0 || code >= runCount) return;
  const EdgeRun &run = runs[code];
  glBegin(run.loop ? GL_LINE_LOOP : GL_LINE_STRIP);
  for (int i = 0; i < run.count; ++i) emit(v[run.vertex[i]], nullptr);
  glEnd();
}

void outlineTriangle(elementVertex *const *v, int code, Emit emit) {
  // The run count must match the length of the table, as it is the only bound on the code.
  outline(v, kTriangleEdges, 6, code, emit);
}
void outlineQuad(elementVertex *const *v, int code, Emit emit) {
  outline(v, kQuadEdges, 9, code, emit);
}

// Strip outlines: every inner edge once, as one open line strip.
void outlineTriMesh(elementVertex **v, int n, Emit emit) {
  // With n = 3 the order is 2, 0, 1, 2, a closed triangle; with n = 4 it is 2, 0, 1, 3, 1, 2, 3.
  // The minimum check in draw guarantees that v[n - 1] exists.
  glBegin(GL_LINE_STRIP);
  for (int i = 1; i <= n - 2; ++i) {
    emit(v[i + 1], nullptr);
    emit(v[i - 1], nullptr);
    emit(v[i], nullptr);
  }
  emit(v[n - 1], nullptr);
  glEnd();
}

void outlineQuadMesh(elementVertex **v, int n, Emit emit) {
  glBegin(GL_LINE_STRIP);
  // Each step handles one quadrilateral, whose corners in strip order are 2k, 2k + 1, 2k + 3, 2k +
  // 2. An odd last vertex is left out, as GL_QUAD_STRIP does too.
  for (int k = 0; k <= (n - 2) / 2 - 1; ++k) {
    emit(v[2 * k + 2], nullptr);
    emit(v[2 * k], nullptr);
    emit(v[2 * k + 1], nullptr);
    emit(v[2 * k + 3], nullptr);
  }
  // The strip ends at vertex m + 1; the last edge runs back to m.
  const int m = (n - 2) & ~1;
  // For n = 4 the loop visits 2, 0, 1, 3 and m is 2, which closes the quadrilateral. For n = 5 the
  // mask turns 3 into 2, so the result is the same.
  emit(v[m], nullptr);
  glEnd();
}

// ---- Fills ----

void fill(GLenum kind, elementVertex *const *v, int n, Emit emit, const vec2 *texCoords = nullptr) {
  glBegin(kind);
  // When texture coordinates are given there must be one for each of the n vertices.
  for (int i = 0; i < n; ++i) emit(v[i], texCoords ? &texCoords[i] : nullptr);
  glEnd();
}

// ---- The families as one shape: n vertices, a fill kind, an outline ----

struct Family {
  GLenum fillKind;
  int minimum;  // fewer vertices draw nothing
  // Strips use n and ignore the edge code; single primitives use the code and ignore n.
  void (*outline)(elementVertex **v, int n, int code, Emit emit);
  // Selects the dump format and makes drawShadedMesh skip passes 3 and 7.
  bool mesh;
};

void triOutline(elementVertex **v, int, int code, Emit emit) { outlineTriangle(v, code, emit); }
void quadOutline(elementVertex **v, int, int code, Emit emit) { outlineQuad(v, code, emit); }
void triMeshOutline(elementVertex **v, int n, int, Emit emit) { outlineTriMesh(v, n, emit); }
void quadMeshOutline(elementVertex **v, int n, int, Emit emit) { outlineQuadMesh(v, n, emit); }

const Family kTriangles = {GL_TRIANGLES, 3, triOutline, false};
const Family kQuads = {GL_QUADS, 4, quadOutline, false};
const Family kTriMeshes = {GL_TRIANGLE_STRIP, 3, triMeshOutline, true};
const Family kQuadMeshes = {GL_QUAD_STRIP, 4, quadMeshOutline, true};

void drawShaded(const Family &f, elementVertex **v, int n, const vec2 *texCoords) {
  // The coordinates are passed on whatever emitter is chosen; only emitTextured uses them.
  fill(f.fillKind, v, n, shadedEmitter(), texCoords);
}

void drawFill(const Family &f, elementVertex **v, int n) { fill(f.fillKind, v, n, emitPlain); }

void drawOutline(const Family &f, elementVertex **v, int n, int code) {
  f.outline(v, n, code, emitPlain);
}

void drawLineColored(const Family &f, elementVertex **v, int n, int code) {
  // One colour call before the outline is enough, because emitPlain leaves the GL colour alone.
  elemColorWord(displayGetLineColorWord());
  f.outline(v, n, code, emitPlain);
}

void drawHiddenLine(const Family &f, elementVertex **v, int n, int code) {
  // Pass 0 fills, pass 2 outlines, pass 5 does both in that order so that the lines land on the
  // fill, and other passes draw nothing.
  switch (displayGetPass()) {
    case 0:
      drawFill(f, v, n);
      break;
    case 2:
      if (!displayGetDepthOnlyOutline()) {
        drawOutline(f, v, n, code);
        break;
      }
      // The fill only writes depth, so that the outline wins where the
      // polygon is and the polygons in front still hide it.
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
      // With colour writes off this leaves the picture untouched and lays down the polygon's depth
      // under the ordinary depth test.
      drawFill(f, v, n);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      // Lines and polygons interpolate depth differently, so an ordinary test could reject parts
      // of the outline against the fill just written. GL_ALWAYS lets every line fragment through.
      glDepthFunc(GL_ALWAYS);
      drawOutline(f, v, n, code);
      // GL_LEQUAL is set outright rather than restored from a saved value, so the surrounding
      // drawing has to use it as its depth test.
      glDepthFunc(GL_LEQUAL);
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
      // The lines wrote their own depth under GL_ALWAYS; this second fill puts the polygon's depth
      // back wherever it is no farther than what they left.
      drawFill(f, v, n);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      break;
    case 5:
      // The fill word is the one elemBeginSurface prepared for pass 5, so the surface must have
      // been set up in this same pass.
      elemColorWord(elemSurface().fill);
      drawFill(f, v, n);
      drawLineColored(f, v, n, code);
      break;
    default:
      break;
  }
}

void drawShadedMesh(const Family &f, elementVertex **v, int n, int code, const vec2 *texCoords) {
  // Strips are left out of the two passes in which elemTexturedColor can apply the overlay; single
  // triangles and quadrilaterals are still drawn.
  if (f.mesh && (displayGetPass() == 3 || displayGetPass() == 7)) return;
  // Pass 2 is outline only and reuses the hidden-line drawing, including its depth-only variant.
  if (displayGetPass() == 2) {
    drawHiddenLine(f, v, n, code);
    return;
  }
  drawShaded(f, v, n, texCoords);
  // In pass 5 the lines follow the shaded fill, so they are drawn over it.
  if (displayGetPass() == 5) drawLineColored(f, v, n, code);
}

// ---- Text dump ----

FILE *dumpStream = nullptr;
// Advanced only while no dump stream is set; a primitive written to a stream is not counted.
uint32_t counts[4] = {0, 0, 0, 0};  // triangles, quads, triangle strips, quad strips

void dumpPosition(const elementVertex *v) {
  std::fprintf(dumpStream, "%.16lg %.16lg %.16lg", static_cast<double>(v->position.x),
               static_cast<double>(v->position.y), static_cast<double>(v->position.z));
}

// Drops the alpha byte of the display colour. The dump does not compute that colour, so it must
// already be stored in the vertex.
unsigned long identityOf(const elementVertex *v) { return v->displayColor & 0xffffffu; }

void surfaceColorOut(color *c) {
  // The diffuse colour in the surface state is already divided by pi, so the dumped value is
  // reflectance / pi * opacity. It belongs to the surface set up last.
  colorScale(c, &elemSurface().diffuse, displayGetOpacity());
}

void dumpPrimitive(const char *tag, elementVertex **v, int n) {
  if (displayGetDumpValues()) {
    color c;
    surfaceColorOut(&c);
    std::fprintf(dumpStream, "%s %.16g %.16g %.16g ", tag, static_cast<double>(c.r),
                 static_cast<double>(c.g), static_cast<double>(c.b));
  } else {
    std::fprintf(dumpStream, "%s ", tag);
  }
  // The whole primitive goes on one line: after the tag and optional colour come four numbers per
  // vertex, so a triangle with values has 3 + 12 numbers.
  for (int i = 0; i < n; ++i) {
    dumpPosition(v[i]);
    const char *end = i + 1 < n ? " " : "\n";
    if (displayGetDumpValues())
      std::fprintf(dumpStream, " %.16g%s", 0.0, end);
    else
      std::fprintf(dumpStream, " %lu%s", identityOf(v[i]), end);
  }
}

void dumpMesh(const char *tag, elementVertex **v, int n) {
  if (displayGetDumpValues()) {
    color c;
    surfaceColorOut(&c);
    std::fprintf(dumpStream, "%s %.16g %.16g %.16g  %d\n", tag, static_cast<double>(c.r),
                 static_cast<double>(c.g), static_cast<double>(c.b), n);
  } else {
    std::fprintf(dumpStream, "%s %d\n", tag, n);
  }
  // A strip takes a heading line with its vertex count and then a line per vertex, so five
  // vertices make six lines.
  for (int i = 0; i < n; ++i) {
    dumpPosition(v[i]);
    if (displayGetDumpValues())
      std::fprintf(dumpStream, " %.16g\n", 0.0);
    else
      std::fprintf(dumpStream, " %lu\n", identityOf(v[i]));
  }
}

// ---- Entries: one per kind of drawing, shared by the four families ----

enum Kind { SHADED, SHADED_MESH, DUMP, OUTLINE, FILL, COLOR_OUTLINE, HIDDEN, NOTHING, LINE_OUTLINE };

// Same order as counts; the family number passed by the entry templates indexes both.
const char *const kDumpTag[4] = {"t", "q", "tm", "qm"};

template <Kind kind>
void draw(const Family &f, int family, elementVertex **v, int n, int code, const vec2 *texCoords) {
  // Checked ahead of every kind, so a strip that is too short is neither drawn, dumped nor
  // counted, and the outlines can rely on their first and last vertices.
  if (n < f.minimum) return;
  switch (kind) {
    case SHADED: drawShaded(f, v, n, texCoords); break;
    case SHADED_MESH: drawShadedMesh(f, v, n, code, texCoords); break;
    case DUMP:
      if (!dumpStream) ++counts[family];
      else if (f.mesh) dumpMesh(kDumpTag[family], v, n);
      else dumpPrimitive(kDumpTag[family], v, n);
      break;
    case OUTLINE: drawOutline(f, v, n, code); break;
    case FILL: drawFill(f, v, n); break;
    // Each vertex sends its own display colour, so the lines blend between vertex colours under
    // smooth shading.
    case COLOR_OUTLINE: f.outline(v, n, code, emitDisplayColor); break;
    case HIDDEN: drawHiddenLine(f, v, n, code); break;
    case LINE_OUTLINE: f.outline(v, n, code, emitLineColor); break;
    case NOTHING: break;
  }
}

template <Kind kind>
void triangleEntry(elementVertex *a, elementVertex *b, elementVertex *c, int code, const vec2 *texCoords) {
  // Gathers the separate vertices into an array, so that single primitives and strips share one
  // drawing path.
  elementVertex *v[3] = {a, b, c};
  draw<kind>(kTriangles, 0, v, 3, code, texCoords);
}
template <Kind kind>
void quadEntry(elementVertex *a, elementVertex *b, elementVertex *c, elementVertex *d, int code,
               const vec2 *texCoords) {
  elementVertex *v[4] = {a, b, c, d};
  draw<kind>(kQuads, 1, v, 4, code, texCoords);
}
template <Kind kind>
void triMeshEntry(elementVertex **v, int n, const vec2 *texCoords) {
  // Strips have no edge codes, so 0 is passed as a filler.
  draw<kind>(kTriMeshes, 2, v, n, 0, texCoords);
}
template <Kind kind>
void quadMeshEntry(elementVertex **v, int n, const vec2 *texCoords) {
  draw<kind>(kQuadMeshes, 3, v, n, 0, texCoords);
}

// The position is mode & 15, so the order of this list decides what a mode draws. Mode 29 selects
// entry 13, the outline in the line colour; mode 167 selects entry 7, the plain outline.
#define QV_ENTRIES(family)                                                                      \
  {family<SHADED>,  family<SHADED>,  family<SHADED>,        family<SHADED_MESH>,                \
   family<DUMP>,    family<OUTLINE>, family<OUTLINE>,       family<OUTLINE>,                    \
   family<FILL>,    family<FILL>,    family<COLOR_OUTLINE>, family<HIDDEN>,                     \
   family<NOTHING>, family<LINE_OUTLINE>, family<NOTHING>,  family<NOTHING>}

elemTriangleFn triangleTable[ELEM_TABLE_SIZE] = QV_ENTRIES(triangleEntry);
elemQuadFn quadTable[ELEM_TABLE_SIZE] = QV_ENTRIES(quadEntry);
elemMeshFn triMeshTable[ELEM_TABLE_SIZE] = QV_ENTRIES(triMeshEntry);
elemMeshFn quadMeshTable[ELEM_TABLE_SIZE] = QV_ENTRIES(quadMeshEntry);

#undef QV_ENTRIES

}  // namespace

// ---- The tables ----

elemTriangleFn elemGetTriangleEntry(int index) { return tableEntry(triangleTable, index); }
void elemSetTriangleEntry(int index, elemTriangleFn entry) { setTableEntry(triangleTable, index, entry); }
elemQuadFn elemGetQuadEntry(int index) { return tableEntry(quadTable, index); }
void elemSetQuadEntry(int index, elemQuadFn entry) { setTableEntry(quadTable, index, entry); }
elemMeshFn elemGetTriMeshEntry(int index) { return tableEntry(triMeshTable, index); }
void elemSetTriMeshEntry(int index, elemMeshFn entry) { setTableEntry(triMeshTable, index, entry); }
elemMeshFn elemGetQuadMeshEntry(int index) { return tableEntry(quadMeshTable, index); }
void elemSetQuadMeshEntry(int index, elemMeshFn entry) { setTableEntry(quadMeshTable, index, entry); }

// ---- Dispatch ----

void elemDrawTriangle(elementVertex *v0, elementVertex *v1, elementVertex *v2, int edgeCode) {
  // Masking with 15 keeps the index inside the sixteen entries. The entry is called unchecked, so
  // one put in from outside must not be null.
  triangleTable[displayGetMode() & 15](v0, v1, v2, edgeCode, nullptr);
}

void elemDrawQuad(elementVertex *v0, elementVertex *v1, elementVertex *v2, elementVertex *v3,
                  int edgeCode) {
  quadTable[displayGetMode() & 15](v0, v1, v2, v3, edgeCode, nullptr);
}

void elemDrawTriMesh(elementVertex **vertices, int n) {
  // Only the array pointer is tested here; the entry checks n, and the vertex pointers themselves
  // must be valid.
  if (vertices) triMeshTable[displayGetMode() & 15](vertices, n, nullptr);
}

void elemDrawQuadMesh(elementVertex **vertices, int n) {
  if (vertices) quadMeshTable[displayGetMode() & 15](vertices, n, nullptr);
}

void elemDrawTexturedTriangle(elementVertex *const vertices[3], const vec2 *texCoords) {
  triangleTable[displayGetMode() & 15](vertices[0], vertices[1], vertices[2], 0, texCoords);
}

void elemDrawTexturedQuad(elementVertex *const vertices[4], const vec2 *texCoords) {
  quadTable[displayGetMode() & 15](vertices[0], vertices[1], vertices[2], vertices[3], 0, texCoords);
}

void elemDrawTexturedTriMesh(elementVertex **vertices, int n, const vec2 *texCoords) {
  if (vertices) triMeshTable[displayGetMode() & 15](vertices, n, texCoords);
}

void elemDrawTexturedQuadMesh(elementVertex **vertices, int n, const vec2 *texCoords) {
  if (vertices) quadMeshTable[displayGetMode() & 15](vertices, n, texCoords);
}

// ---- Model polygons ----

void elemDrawPolygon(elementVertex *const vertices[4]) {
  if (!vertices || !vertices[0] || !vertices[1] || !vertices[2]) return;
  // The hook runs before the decimation, so it is called even for a polygon that is then dropped.
  if (displayGetMode() == DISPLAY_OUTLINE) elemGetColorHook(7)(nullptr);
  // Placed after the null checks, so an incomplete polygon does not advance the decimation. A zero
  // result drops this polygon.
  if (!displayStepAdvance()) return;
  if (vertices[3])
    elemDrawQuad(vertices[0], vertices[1], vertices[2], vertices[3], 0);
  else
    elemDrawTriangle(vertices[0], vertices[1], vertices[2], 0);
}

// A model polygon has positions only: its vertices are drawn as element
// vertices with no light and a valid white display colour.
void elemDrawEntityPolygon(const entity *e) {
  if (!e || !(e->flags & ENTITY_POLYGON) || !e->geometry.polygon) return;
  polygon *p = e->geometry.polygon;
  const int count = polygonVertexCount(p);
  const vec3 *positions = polygonVertices(p);
  // Zeroed arrays settle the short cases: three vertices leave pointers[3] null, which draws a
  // triangle, and fewer are rejected by elemDrawPolygon. Vertices beyond the fourth are ignored.
  elementVertex corners[4] = {};
  elementVertex *pointers[4] = {};
  for (int i = 0; i < count && i < 4; ++i) {
    corners[i].position = positions[i];
    corners[i].displayColor = 0xffffffffu;
    // The valid mark stops displayVertexColor from replacing the white with a colour computed from
    // zero light.
    corners[i].displayFlags = VERTEX_DISPLAY_VALID;
    pointers[i] = &corners[i];
  }
  elemDrawPolygon(pointers);
}

// ---- Dump and counters ----

void elemSetDumpFile(FILE *stream) { dumpStream = stream; }

void elemSetDrawCounts(uint32_t triangles, uint32_t quads, uint32_t triMeshes,
                       uint32_t quadMeshes) {
  counts[0] = triangles;
  counts[1] = quads;
  counts[2] = triMeshes;
  counts[3] = quadMeshes;
}

void elemGetDrawCounts(uint32_t *triangles, uint32_t *quads, uint32_t *triMeshes,
                       uint32_t *quadMeshes) {
  if (triangles) *triangles = counts[0];
  if (quads) *quads = counts[1];
  if (triMeshes) *triMeshes = counts[2];
  if (quadMeshes) *quadMeshes = counts[3];
}
