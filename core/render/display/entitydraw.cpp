// Model entities, highlights, marked blocks and the marker cross.
#include "entitydraw.h"

#include <GL/gl.h>

#include <cmath>

#include "attrtable.h"
#include "blocktable.h"
#include "displaysettings.h"
#include "elementdraw.h"
#include "elementtree.h"
#include "entity.h"
#include "geommat.h"
#include "instance.h"
#include "lampsocket.h"
#include "lamptable.h"
#include "layertable.h"
#include "lighticons.h"
#include "modelapi.h"
#include "polygon.h"
#include "scenedraw_private.h"
#include "texdraw.h"
#include "texture.h"

namespace {

constexpr int kTwoSided = POLYGON_TWO_SIDED;
constexpr int kBlockSelected = 0x0020;  // the block's entities count as selected
// Set through glColor3ubv, which makes alpha full, so a back face is opaque whatever its material
// transmits.
constexpr unsigned char kBackFace[3] = {0, 255, 0};

typedef void (*polygonRoutine)(const vec3 *vertices);

// The polygon being drawn.
bool triangle = false;
// Null means the routines send no normals of their own, so the plane normal from takePolygon holds
// for the whole polygon. The pointer belongs to the polygon being drawn and is reset for each one.
const vec3 *vertexNormals = nullptr;
bool texturedPolygon = false;
vec2 texCoords[4];

// Colours of, in order, selected entities, instances without a selection of their own, and
// markers.
int highlightWords[3] = {1, 1, 1};
drawEntityFunc highlightFunction = drawBlockEntitiesPicking;
// State of the innermost enclosing instance: 0 outside, 1 inside one that is partly selected, 2
// inside a selected one, -1 inside one that is neither. drawHighlightInstance restores it on the
// way out, so siblings start from the same state.
int instanceColorState = 0;
int markedBlocks = 1;

void nothing(const vec3 *) {}

// Indexed by the low four bits of the display mode.
const polygonRoutine kPolygonTable[16] = {
    drawPolygonLoop,   drawPolygonLoop,   drawPolygonFilled, drawPolygonShadedMesh,
    drawPolygonFilled, drawPolygonLoop,   drawPolygonLoop,   drawPolygonLoop,
    drawPolygonFilled, drawPolygonFilled, drawPolygonLoop,   drawPolygonHidden,
    nothing,           drawPolygonLoop,   nothing,           nothing,
};

int vertexCount() { return triangle ? 3 : 4; }

bool layerShown(const layer *l) { return !l || (l->flags & LAYER_VISIBLE); }

// Triangle flag and normals of the polygon for the routines above.
void takePolygon(polygon *p) {
  // The table routines take only vertices and read the rest from file state, so this must run
  // before the table call.
  triangle = (p->flags & POLYGON_TRIANGLE) != 0;
  vertexNormals = nullptr;
  if (sceneModelLit()) {
    if (p->flags & POLYGON_NORMALS)
      vertexNormals = polygonNormals(p);
    else
      glNormal3fv(p->plane);
  }
}

// Highlighted and marked polygons go without normals and keep the caller's colour. Clearing
// vertexNormals stops the normals of the last lit polygon from being read.
void drawPolygonThroughTable(polygon *p) {
  triangle = (p->flags & POLYGON_TRIANGLE) != 0;
  vertexNormals = nullptr;
  kPolygonTable[displayGetMode() & 15](polygonVertices(p));
}

// Rounds to nearest for v in 0..1: 0.5 gives 128 and 1.0 gives 255. There is no clamp.
unsigned char toByte(float v) { return static_cast<unsigned char>(v * 255.0f + 0.5f); }

// The instance placed under its matrix, with the base point at the origin of the block.
void pushInstanceMatrix(const instance *i) {
  // A vertex is shifted by minus the base point first and then goes through the matrix: with base
  // point (2,0,0), vertex (3,0,0) enters the matrix as (1,0,0). The matrix stays pushed, so the
  // caller must pop it.
  glPushMatrix();
  glMultMatrixf(i->matrix.m);
  glTranslatef(-i->block->basePoint.x, -i->block->basePoint.y, -i->block->basePoint.z);
}

const lid *firstLampDistribution(const block *b) {
  if (!b->lampInstances || !b->lampInstances->lamp) return nullptr;
  return &b->lampInstances->lamp->distribution;
}

// The marker at the base point and, for a socket block, the socket's web.
void drawBlockMarkers(const block *b) {
  // The base point is in block coordinates, so the instance matrix must already be pushed.
  drawMarker(&b->basePoint);
  if ((b->flags & BLOCK_DEFAULT_LAMP) && b->socket)
    lightIconDrawWeb(b->socket, firstLampDistribution(b));
}

}  // namespace

// Copies four pairs even if a triangle follows, so the array must hold four. The setting lasts
// until a call with null turns it off.
void drawSetPolygonTexCoords(const vec2 *uv) {
  texturedPolygon = uv != nullptr;
  if (uv)
    for (int i = 0; i < 4; ++i) texCoords[i] = uv[i];
}

// ---- Model ----

void drawModelEntity(entity *e, const mat4 *viewer, int entityMode, layer *inherited,
                     attr *inheritedAttr) {
  if (!e || !e->geometry.any) return;
  // The layer is resolved before the attribute because the attribute lookup takes the layer in
  // effect.
  layer *l = entityLayerInEffect(e, inherited);
  if (!layerShown(l)) return;
  attr *a = entityAttrInEffect(e, l, inheritedAttr);
  if (e->flags & ENTITY_INSTANCE) {
    drawModelInstance(e->geometry.instance, viewer, entityMode, l, a);
    return;
  }
  polygon *p = e->geometry.polygon;
  int mode = displayGetMode();
  if (a && (a->flags & ATTR_TEXTURE_ON) && a->texture && displayGetTextures() &&
      (mode == DISPLAY_SHADED || mode == DISPLAY_MESH)) {
    drawModelPolygonTextured(p, viewer, entityMode, l, a);
    return;
  }
  int pass = displayGetPass();
  // Of the untextured polygons only these passes draw any. The textured branch above leaves before
  // this filter and so is entered in every pass.
  if (pass == 0 || pass == 2 || pass == 4 || pass == 5)
    drawModelPolygon(p, viewer, entityMode, l, a);
}

void drawModelInstance(instance *i, const mat4 *viewer, int entityMode, layer *l, attr *a) {
  if (!i || !i->block || !i->block->entities) return;
  block *b = i->block;
  pushInstanceMatrix(i);
  mat4 carried;
  const mat4 *blockViewer = viewer;
  mat4 inverse;
  // The line modes make no back-face test, so they skip the inversion. Otherwise the base point is
  // added back after the inverse matrix, undoing the shift in pushInstanceMatrix, so that the
  // viewer and the block's polygon planes share one space.
  if (viewer && !(displayGetMode() & DISPLAY_BIT_LINES) && geomMat4Invert(&inverse, &i->matrix)) {
    geomMat4Mul(&carried, viewer, &inverse);
    geomMat4PostTranslateV(&carried, &b->basePoint);
    blockViewer = &carried;
  }
  entity *e = b->entities;
  // The entities form a ring, so the walk ends on meeting the first one again; a null next ends it
  // too.
  do {
    drawModelEntity(e, blockViewer, entityMode, l, a);
    e = e->next;
  } while (e && e != b->entities);
  glPopMatrix();
}

void drawModelPolygon(polygon *p, const mat4 *viewer, int entityMode, layer *, attr *a) {
  // The decimation step is taken before the colour and back-face decisions, so a polygon dropped
  // below still uses up a step.
  if (!p || !displayStepAdvance()) return;
  int mode = displayGetMode();
  int pass = displayGetPass();
  if ((!(mode & DISPLAY_BIT_LINE_COLOR) || mode == DISPLAY_HIDDEN_LINE) && pass != 2) {
    // A texture that does not modulate is drawn over white to keep its own colours. A
    // transmittance of 0.25 gives alpha 191; an opaque material takes its reflectance as alpha in
    // passes 3 and 7.
    if (texturedPolygon && !(a && (a->flags & ATTR_TEXTURE_MODULATES))) {
      float t = a ? a->specularTransmittance : 0.0f;
      unsigned char alpha = 255;
      if (t != 0.0f)
        alpha = toByte(1.0f - t);
      else if (pass == 3 || pass == 7)
        alpha = toByte(a ? a->specularReflectance : 0.0f);
      glColor4ub(255, 255, 255, alpha);
    } else if (!drawSetAttrColor(a)) {
      sceneClassesSet(SCENE_TRANSPARENT);
      return;
    }
  }
  bool backColor = false;
  if (!(mode & DISPLAY_BIT_LINES) && entityMode != ENTITY_DRAW_ALL && !(p->flags & kTwoSided) &&
      viewer) {
    // Only the sign matters, so there is no division by the weight. With the eye at (0,0,5) stored
    // as (0,0,-5,-1) and the plane z = 0 facing +z, side is -5 and the polygon faces the eye.
    const float *eye = viewer->m + 8;  // the eye with a negative weight
    float side =
        p->plane[0] * eye[0] + p->plane[1] * eye[1] + p->plane[2] * eye[2] + p->plane[3] * eye[3];
    // A polygon seen exactly edge-on gives 0 and counts as a back face. Pass 2 still culls but
    // never recolours.
    if (side >= 0.0f) {
      if (entityMode == ENTITY_DRAW_CULL) return;
      if (pass != 2) {
        glColor3ubv(kBackFace);
        backColor = true;
      }
    }
  }
  takePolygon(p);
  kPolygonTable[mode & 15](polygonVertices(p));
  // Outside pass 5, drawSetAttrColor leaves the current colour alone in hidden-line mode, so the
  // back-face colour would otherwise carry over to the next polygon's fill.
  if (backColor && mode == DISPLAY_HIDDEN_LINE) glColorWord(displayGetBackgroundWord());
}

int drawSetAttrColor(attr *a) {
  int mode = displayGetMode();
  if (mode == DISPLAY_OUTLINE) {
    displaySetDrawColor(highlightWords[0]);
    return 1;
  }
  if (!a && sceneCurrentModel()) a = modelFindAttr(sceneCurrentModel(), ".Default Attr");
  if (!a) {
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    return 1;
  }
  int pass = displayGetPass();
  float t = a->specularTransmittance;
  // These two tests split materials between passes. With transparency on, a transmittance of 0.3
  // is refused in pass 0 and accepted in pass 4 with alpha 0.7, while an opaque material is
  // accepted in pass 0 and refused from pass 4 on.
  if (displayGetTransparency() && pass == 0 && t != 0.0f) return 0;
  if (pass >= 4 && t == 0.0f) return 0;
  if (mode == DISPLAY_HIDDEN_LINE) {
    if (pass == 5) {
      // The low byte is red: 0x112233 gives red 0x33, green 0x22 and blue 0x11.
      uint32_t word = displayGetBackgroundWord();
      glColor4ub(word & 0xff, (word >> 8) & 0xff, (word >> 16) & 0xff,
                 static_cast<unsigned char>(std::lround((1.0f - t) * 255.0f)));
    }
    return 1;
  }
  float alpha = 1.0f - t;
  // Reached with a nonzero transmittance only when transparency is off, and the material is then
  // drawn opaque.
  if (pass == 0)
    alpha = 1.0f;
  else if (pass == 3 || pass == 7)
    alpha = a->specularReflectance;
  // Passing the address of r relies on r, g and b lying next to each other as floats.
  drawSetColorClamped(&a->diffuse.r, alpha);
  return 1;
}

void drawSetColorClamped(const float rgb[3], float alpha) {
  float c[3];
  for (int i = 0; i < 3; ++i) c[i] = rgb[i] < 0.0f ? 0.0f : (rgb[i] > 1.0f ? 1.0f : rgb[i]);
  glColor4f(c[0], c[1], c[2], alpha);
}

void drawPolygonFilled(const vec3 *vertices) {
  glBegin(triangle ? GL_TRIANGLES : GL_QUADS);
  for (int i = 0; i < vertexCount(); ++i) {
    // Normal and texture coordinate must come before glVertex3fv, which takes the current values
    // for its vertex.
    if (vertexNormals) glNormal3fv(&vertexNormals[i].x);
    if (texturedPolygon) glTexCoord2fv(&texCoords[i].x);
    glVertex3fv(&vertices[i].x);
  }
  glEnd();
}

void drawPolygonLoop(const vec3 *vertices) {
  glBegin(GL_LINE_LOOP);
  for (int i = 0; i < vertexCount(); ++i) glVertex3fv(&vertices[i].x);
  glEnd();
}

namespace {

// Pass 2 of the hidden-line modes: the outline, or with the depth-only flag
// the outline over the fill's depth (the fills write depth only).
void outlinePass(const vec3 *vertices) {
  if (!displayGetDepthOnlyOutline()) {
    drawPolygonLoop(vertices);
    return;
  }
  // The first fill lays down the polygon's depth with no colour. The outline then passes the depth
  // test everywhere, and the second fill, back under GL_LEQUAL, settles the depth again. On return
  // the colour mask is fully on and the depth function is GL_LEQUAL, whatever they were before.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  drawPolygonFilled(vertices);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthFunc(GL_ALWAYS);
  drawPolygonLoop(vertices);
  glDepthFunc(GL_LEQUAL);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  drawPolygonFilled(vertices);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Pass 5: the fill in the pass colour, then the outline in the line colour.
void fillThenOutline(const vec3 *vertices) {
  drawPolygonFilled(vertices);
  // The line colour stays current afterwards, so the fill colour has to be set again before the
  // next polygon.
  glColorWord(displayGetLineColorWord());
  drawPolygonLoop(vertices);
}

}  // namespace

void drawPolygonHidden(const vec3 *vertices) {
  // Pass 4 draws nothing here, although drawModelEntity lets it through; drawPolygonShadedMesh
  // fills in that pass.
  switch (displayGetPass()) {
    case 0: drawPolygonFilled(vertices); break;
    case 2: outlinePass(vertices); break;
    case 5: fillThenOutline(vertices); break;
    default: break;
  }
}

void drawPolygonShadedMesh(const vec3 *vertices) {
  switch (displayGetPass()) {
    case 2: outlinePass(vertices); break;
    case 5: fillThenOutline(vertices); break;
    default: drawPolygonFilled(vertices); break;
  }
}

// ---- Highlight ----

void drawBlockEntities(entity *e, layer *inherited, int selected) {
  if (!e || !e->geometry.any) return;
  layer *l = entityLayerInEffect(e, inherited);
  if (!layerShown(l)) return;
  if (!(e->flags & (ENTITY_SELECTED | ENTITY_PARTLY_SELECTED)) && !selected) return;
  // This holds a flag bit or the caller's value, so test it only for nonzero. A partly selected
  // instance passes on 0, and its children then need a selection of their own.
  int on = (e->flags & ENTITY_SELECTED) | selected;
  if (e->flags & ENTITY_INSTANCE)
    drawHighlightInstance(e, l, on);
  else
    drawHighlightPolygon(e, l, on);
}

void drawBlockEntitiesPicking(entity *e, layer *inherited, int selected) {
  if (!e || !e->geometry.any) return;
  layer *l = entityLayerInEffect(e, inherited);
  if (!layerShown(l)) return;
  // There is no early exit for unselected entities, so instances without any selection flag are
  // walked too. Their polygons still appear only if selected directly or through a block.
  int on = (e->flags & ENTITY_SELECTED) | selected;
  if (e->flags & ENTITY_INSTANCE)
    drawHighlightInstance(e, l, on);
  else
    drawHighlightPolygon(e, l, on);
}

// The highlight colours are RGBA colours here: the colour the original kept
// as an index is saved and restored as the current colour.
void drawHighlightPolygon(entity *e, layer *, int selected) {
  if (!selected || !e || (e->flags & ENTITY_INSTANCE) || !e->geometry.polygon) return;
  GLfloat saved[4];
  glGetFloatv(GL_CURRENT_COLOR, saved);
  // At state 0 or -1 the polygon keeps the current colour, which in the latter case is the one set
  // by the enclosing instance.
  if (instanceColorState > 0 && (e->flags & ENTITY_SELECTED))
    displaySetDrawColor(highlightWords[0]);
  drawPolygonThroughTable(e->geometry.polygon);
  glColor4fv(saved);
}

void drawHighlightInstance(entity *e, layer *inherited, int selected) {
  if (!e || !(e->flags & ENTITY_INSTANCE) || !e->geometry.instance) return;
  instance *i = e->geometry.instance;
  block *b = i->block;
  if (!b) return;
  GLfloat saved[4];
  glGetFloatv(GL_CURRENT_COLOR, saved);
  int savedState = instanceColorState;
  // State -1 matches neither branch, so instances nested in an unselected one keep its colour and
  // state. Entering a selected instance from state 0 or 1 only changes the state; the selected
  // colour is set later by its selected polygons or nested instances.
  if (instanceColorState == 2) {
    displaySetDrawColor(highlightWords[0]);
  } else if (instanceColorState == 0 || instanceColorState == 1) {
    if (e->flags & ENTITY_SELECTED) {
      instanceColorState = 2;
    } else if (!(e->flags & ENTITY_PARTLY_SELECTED)) {
      instanceColorState = -1;
      displaySetDrawColor(highlightWords[1]);
    } else {
      instanceColorState = 1;
    }
  }
  pushInstanceMatrix(i);
  if ((e->flags & ENTITY_SELECTED) && layerShown(inherited)) drawBlockMarkers(b);
  // Selection reaches the children from the block's own flag or from any selected level above.
  int blockSelected = (b->flags & kBlockSelected) | selected;
  if (b->entities) {
    entity *child = b->entities;
    do {
      // Children go through the function set by drawSetHighlight, whichever of the two entity
      // functions started the walk.
      highlightFunction(child, inherited, blockSelected);
      child = child->next;
    } while (child && child != b->entities);
  }
  glPopMatrix();
  glColor4fv(saved);
  instanceColorState = savedState;
}

void drawSetHighlight(drawEntityFunc function) {
  highlightFunction = function ? function : drawBlockEntitiesPicking;
}

// The first word also colours the model in outline mode, through drawSetAttrColor.
void drawSetHighlightWords(int selected, int holdsSelection, int marker) {
  highlightWords[0] = selected;
  highlightWords[1] = holdsSelection;
  highlightWords[2] = marker;
}

// ---- Marked blocks ----

int drawInstance(entity *e, layer *inherited, int inheritedFlag) {
  if (!e || !e->geometry.any) return 0;
  layer *l = entityLayerInEffect(e, inherited);
  if (!layerShown(l)) return 0;
  if (e->flags & ENTITY_INSTANCE) return drawMarkedInstance(e, l, inheritedFlag);
  return drawMarkedPolygon(e, l, inheritedFlag);
}

int drawMarkedPolygon(entity *e, layer *, int inheritedFlag) {
  // Drawn only below a marked block. The result is 0 because instances are counted, not polygons.
  if (inheritedFlag && markedBlocks && e && !(e->flags & ENTITY_INSTANCE) && e->geometry.polygon)
    drawPolygonThroughTable(e->geometry.polygon);
  return 0;
}

int drawMarkedInstance(entity *e, layer *inherited, int inheritedFlag) {
  if (!e || !(e->flags & ENTITY_INSTANCE) || !e->geometry.instance) return 0;
  instance *i = e->geometry.instance;
  block *b = i->block;
  if (!b) return 0;
  bool marked = (b->flags & BLOCK_MARKED) != 0;
  // With the switch off the walk touches no GL state but still counts. The switch must not change
  // during the walk, or the push here and the pop below would no longer pair up.
  if (markedBlocks) {
    displaySetDrawColor(highlightWords[2]);
    pushInstanceMatrix(i);
    if (marked && layerShown(inherited)) drawBlockMarkers(b);
  }
  int count = 0;
  if (b->entities) {
    entity *child = b->entities;
    do {
      // The mark passes down through unmarked blocks as well. Placements are counted, not blocks:
      // a marked block holding two instances of another marked block yields 3.
      count += drawInstance(child, inherited, (b->flags & BLOCK_MARKED) | inheritedFlag);
      child = child->next;
    } while (child && child != b->entities);
  }
  if (markedBlocks) glPopMatrix();
  return count + (marked ? 1 : 0);
}

void drawSetMarkedBlocks(int on) { markedBlocks = on; }

// ---- Marker ----

void drawMarker(const vec3 *point) { drawCross(point, 1.0f, highlightWords[2]); }

void drawCross(const vec3 *point, float size, int colorIndex) {
  if (!point) return;
  GLfloat saved[4];
  // The colour is read before glBegin because GL allows no queries between glBegin and glEnd.
  glGetFloatv(GL_CURRENT_COLOR, saved);
  displaySetDrawColor(colorIndex);
  // Half the line length: size 1 reaches 0.05 to each side. Under an instance matrix the cross
  // scales with it.
  float h = 0.05f * size;
  glBegin(GL_LINES);
  glVertex3f(point->x - h, point->y, point->z);
  glVertex3f(point->x + h, point->y, point->z);
  glVertex3f(point->x, point->y - h, point->z);
  glVertex3f(point->x, point->y + h, point->z);
  glVertex3f(point->x, point->y, point->z - h);
  glVertex3f(point->x, point->y, point->z + h);
  glEnd();
  glColor4fv(saved);
}
