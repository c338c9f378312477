// Light icons, lamp-socket webs and the highlight entry points.
#include "lighticons.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "blocktable.h"
#include "displaysettings.h"
#include "elementdraw.h"
#include "elementtree.h"
#include "entity.h"
#include "entitydraw.h"
#include "geommat.h"
#include "geomtri.h"
#include "instance.h"
#include "lampsocket.h"
#include "lamptable.h"
#include "layertable.h"
#include "lidframe.h"
#include "model.h"
#include "modelpath.h"
#include "scenedraw_private.h"
#include "solapi.h"
#include "solsel.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kFalseColorMode = 16;

struct LevelColor {
  int level;
  unsigned char rgb[3];
};
// Any level not listed is red.
const LevelColor kLevelColors[] = {
    {2, {255, 255, 0}},
    {3, {0, 255, 0}},
    {4, {0, 0, 255}},
};

int colorLevel = 1;
int savedMode = 0;
int savedLevel = 1;
bool scissored = false;

const solPatch *lastPatch = nullptr;
const solSurface *lastSurface = nullptr;
entity *lastBlock = nullptr;

void setLevelColor(int level) {
  for (const LevelColor &c : kLevelColors)
    if (c.level == level) {
      glColor3ubv(c.rgb);
      return;
    }
  glColor3ub(255, 0, 0);
}

float iconScale(float base) {
  float size = displayGetIconSize();
  return size > 0.0f ? base * size : base;
}

vec3 midpoint(const vec3 &a, const vec3 &b) {
  return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
}

bool samePoint(const vec3 &a, const vec3 &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

void line(const vec3 &a, const vec3 &b) {
  glBegin(GL_LINES);
  glVertex3fv(&a.x);
  glVertex3fv(&b.x);
  glEnd();
}

void outline(const vec3 *points, int count) {
  glBegin(GL_LINE_LOOP);
  for (int i = 0; i < count; ++i) glVertex3fv(&points[i].x);
  glEnd();
}

// The frame (rows of a mat3 whose columns are the axes) as an OpenGL rotation.
void multFrame(const lidFrame &f) {
  const float gl[16] = {f.m[0], f.m[3], f.m[6], 0, f.m[1], f.m[4], f.m[7], 0,
                        f.m[2], f.m[5], f.m[8], 0, 0,      0,      0,      1};
  glMultMatrixf(gl);
}

// ---- Geometry tables, built once ----

struct SpherePoint {
  float x, y, z;
};

// Latitude i (0..16) and longitude j (0..7) of the marker sphere.
const std::vector<SpherePoint> *markerSphere() {
  static std::vector<SpherePoint> points;
  if (points.empty()) {
    points.reserve(17 * 8);
    for (int i = 0; i <= 16; ++i) {
      float p = i * kPi / 16 - kPi / 2;
      for (int j = 0; j < 8; ++j) {
        float t = 2 * kPi * j / 8;
        points.push_back({std::cos(t) * std::cos(p), std::sin(t) * std::cos(p), std::sin(p)});
      }
    }
  }
  return &points;
}

// Ring k (0..8) and point j (0..7) of the wire sphere.
const std::vector<SpherePoint> &wireSphere() {
  static std::vector<SpherePoint> points;
  if (points.empty()) {
    for (int k = 0; k <= 8; ++k) {
      float p = kPi / 2 + k * kPi / 8;
      for (int j = 0; j < 8; ++j) {
        float t = j * kPi / 4;
        points.push_back({std::cos(t) * std::cos(p), std::sin(t) * std::cos(p), std::sin(p)});
      }
    }
  }
  return points;
}

void drawMarkerSphere(const vec3 &at) {
  const std::vector<SpherePoint> *sphere = markerSphere();
  if (!sphere || sphere->empty()) return;
  glPushMatrix();
  glTranslatef(at.x, at.y, at.z);
  float s = iconScale(0.02f);
  glScalef(s, s, s);
  for (int i = 0; i < 16; ++i) {
    glBegin(GL_TRIANGLE_STRIP);
    for (int j = 0; j <= 8; ++j) {
      glVertex3fv(&(*sphere)[i * 8 + j % 8].x);
      glVertex3fv(&(*sphere)[(i + 1) * 8 + j % 8].x);
    }
    glEnd();
  }
  glPopMatrix();
}

void drawWireSphere() {
  const std::vector<SpherePoint> &sphere = wireSphere();
  for (int k = 1; k <= 7; ++k) {
    glBegin(GL_LINE_LOOP);
    for (int j = 0; j < 8; ++j) glVertex3fv(&sphere[k * 8 + j].x);
    glEnd();
  }
  for (int j = 0; j < 8; ++j) {
    glBegin(GL_LINE_STRIP);
    for (int k = 0; k <= 8; ++k) glVertex3fv(&sphere[k * 8 + j].x);
    glEnd();
  }
}

void circle(float radius, float z) {
  GLUquadric *q = gluNewQuadric();
  if (!q) return;
  gluQuadricDrawStyle(q, GLU_LINE);
  glPushMatrix();
  glTranslatef(0, 0, z);
  gluDisk(q, radius, radius, 18, 1);
  glPopMatrix();
  gluDeleteQuadric(q);
}

void drawSpotCones(float cosField, float cosBeam) {
  if (cosField < 1.0f) {
    if (cosField <= 0.0f)
      circle(1.0f, 0.0f);
    else
      circle(cosBeam * std::tan(std::acos(cosField)), cosBeam);
  }
  if (cosBeam >= 1.0f) return;
  float s = 1.0f;
  if (cosBeam <= 0.0f) {
    circle(1.0f, 0.0f);
  } else {
    s = std::sqrt(1.0f - cosBeam * cosBeam);
    circle(s, cosBeam);
  }
  glBegin(GL_LINES);
  for (int k = 0; k < 10; ++k) {
    float a = k * 0.62831855f;
    glVertex3f(0, 0, 0);
    glVertex3f(s * std::cos(a), s * std::sin(a), cosBeam);
  }
  glEnd();
}

void goniometricPoint(const lid *distribution, float intensity, float theta, float phi) {
  float r = lidIntensityAtAngles(distribution, theta, phi, 1.0f) / intensity;
  glVertex3f(r * std::cos(phi) * std::sin(theta), r * std::sin(phi) * std::sin(theta),
             r * std::cos(theta));
}

void drawGoniometricWeb(const lid *distribution) {
  lidFrame frame;
  bool explicitFrame = !lidGetFrame(distribution, &frame);
  glPushMatrix();
  if (explicitFrame) multFrame(frame);
  glBegin(GL_LINES);
  glVertex3f(-1, 0, 0), glVertex3f(1, 0, 0);
  glVertex3f(0, -1, 0), glVertex3f(0, 1, 0);
  glVertex3f(0, 0, -1), glVertex3f(0, 0, 1);
  glEnd();
  glBegin(GL_LINE_LOOP);
  glVertex3f(-0.8f, -0.8f, 0), glVertex3f(0.8f, -0.8f, 0);
  glVertex3f(0.8f, 0.8f, 0), glVertex3f(-0.8f, 0.8f, 0);
  glEnd();
  glPopMatrix();
  float intensity = lidGetIntensity(distribution);
  if (intensity <= 0.0f) return;
  for (int i = 1; i <= 9; ++i) {
    glBegin(GL_LINE_LOOP);
    for (int j = 0; j < 56; ++j)
      goniometricPoint(distribution, intensity, i * kPi / 10, 2 * kPi * j / 56);
    glEnd();
  }
  for (int k = 0; k < 14; ++k) {
    glBegin(GL_LINE_STRIP);
    for (int m = 0; m <= 43; ++m)
      goniometricPoint(distribution, intensity, kPi * m / 43, 2 * kPi * k / 14);
    glEnd();
  }
}

// The web of a distribution at a point, turned by the frame.
void drawWeb(const lid *distribution, const vec3 &at, const lidFrame &frame) {
  if (!distribution) return;
  glPushMatrix();
  glTranslatef(at.x, at.y, at.z);
  multFrame(frame);
  float s = iconScale(0.5f);
  glScalef(s, s, s);
  switch (lidGetKind(distribution)) {
    case 0:
      glScalef(0.5f, 0.5f, 0.5f);
      drawWireSphere();
      break;
    case 1:
      line({0, 0, 0}, {0, 0, 1});
      glScalef(0.25f, 0.25f, 0.25f);
      glTranslatef(0, 0, 1);
      drawWireSphere();
      break;
    case 2:
      drawSpotCones(lidSpotGetCosField(distribution), lidSpotGetCosBeam(distribution));
      glScalef(1.5f, 1.5f, 1.5f);
      line({0, 0, 0}, {0, 0, 1});
      break;
    case 3: drawGoniometricWeb(distribution); break;
    default: break;
  }
  glPopMatrix();
}

// A patch's top element through the element tables (edge code 0: its outline).
void drawTopElement(const solPatch *patch) {
  if (!patch || !patch->root) return;
  elementVertex *const *c = patch->root->corners;
  if (c[3])
    elemDrawQuad(c[0], c[1], c[2], c[3], 0);
  else
    elemDrawTriangle(c[0], c[1], c[2], 0);
}

void drawSurfaceTops(const solSurface *surface) {
  if (!surface) return;
  for (const solPatch *p = surface->patches; p; p = p->next) drawTopElement(p);
}

bool layerShown(const layer *l) { return !l || (l->flags & LAYER_VISIBLE); }

// RAII form of the bracket for the entry points.
class Bracket {
 public:
  explicit Bracket(int highlight) { highlightBegin(highlight); }
  ~Bracket() { highlightEnd(); }
  Bracket(const Bracket &) = delete;
  Bracket &operator=(const Bracket &) = delete;
};

entity *pathEntity(model *m) {
  if (!m || m->pathLevel < 0 || m->pathLevel >= MODEL_PATH_DEPTH) return nullptr;
  return m->path[m->pathLevel];
}

// The matrix of the path, without its last entry when that is an instance.
bool pathMatrixFor(model *m, entity *e, mat4 *matrix) {
  if (!(e->flags & ENTITY_INSTANCE)) return modelPathMatrix(m, matrix) != 0;
  int32_t level = m->pathLevel;
  --m->pathLevel;
  int ok = 1;
  if (m->pathLevel < 0)
    geomMat4Identity(matrix);
  else
    ok = modelPathMatrix(m, matrix);
  m->pathLevel = level;
  return ok != 0;
}

template <typename Body>
void eachTopLevel(model *m, Body body) {
  if (!m || !m->entities) return;
  entity *e = m->entities;
  do {
    body(e);
    e = e->next;
  } while (e && e != m->entities);
}

}  // namespace

// ---- The bracket ----

void highlightBegin(int highlight) {
  savedMode = displayMode;
  savedLevel = colorLevel;
  glLineWidth(2.0f);
  drawSetHighlightWords(1, 2, 3);
  displayMode = highlight ? DISPLAY_OUTLINE : 198;
  setLevelColor(colorLevel);
  scissored = savedMode == kFalseColorMode;
  if (scissored) {
    glPushAttrib(GL_VIEWPORT_BIT | GL_SCISSOR_BIT);
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    // The box runs to the top of the viewport: only the legend's tenth at
    // the bottom is cut off, whatever the rounding of that tenth.
    int bottom = static_cast<int>(0.1f * vp[3]);
    glScissor(vp[0], vp[1] + bottom, vp[2], vp[3] - bottom);
    glEnable(GL_SCISSOR_TEST);
  }
}

void highlightEnd(void) {
  if (scissored) {
    glPopAttrib();
    glDisable(GL_SCISSOR_TEST);
    scissored = false;
  }
  displayMode = savedMode;
  glLineWidth(1.0f);
  colorLevel = savedLevel;
}

void highlightReset(void) {
  highlightBegin(0);
  highlightEnd();
}

void displaySetHighlightColor(int level) { colorLevel = (level < 0 || level > 4) ? 1 : level; }

// ---- Icons ----

void lightIconDraw(light *l, int highlight, const lid *distribution) {
  if (!l) return;
  Bracket bracket(highlight);
  const char *kind = solLightTypeName(l);
  if (!kind) return;
  uint16_t flags = 0;
  const lid *own = nullptr;
  lidFrame frame;
  geomMat3Identity(&frame);
  if (std::strcmp(kind, "PointLight") == 0) {
    vec3 position;
    solGetPointLightParams(l, &flags, &position, nullptr, nullptr, nullptr, &own, &frame);
    drawMarkerSphere(position);
    drawWeb(distribution ? distribution : own, position, frame);
  } else if (std::strcmp(kind, "LinearLight") == 0) {
    vec3 p0, p1;
    solGetLinearLightParams(l, &flags, &p0, &p1, nullptr, nullptr, &own, &frame);
    if (!samePoint(p0, p1)) line(p0, p1);
    drawWeb(distribution ? distribution : own, samePoint(p0, p1) ? p0 : midpoint(p0, p1), frame);
  } else if (std::strcmp(kind, "AreaLight") == 0) {
    vec3 corners[4];
    solGetAreaLightParams(l, &flags, &corners[0], &corners[1], &corners[2], &corners[3], nullptr,
                          nullptr, nullptr, &own, &frame);
    outline(corners, 4);
    vec3 centre;
    if (samePoint(corners[3], corners[2]))
      geomTriCentroid(&centre, &corners[0], &corners[1], &corners[2]);
    else
      geomQuadCentroid(&centre, &corners[0], &corners[1], &corners[2], &corners[3]);
    drawWeb(distribution ? distribution : own, centre, frame);
  } else if (std::strcmp(kind, "GLLight") == 0) {
    int directional = 1;
    vec3 position, direction;
    float cutoff = 0.0f;
    solGetGLLightParams(l, &flags, &directional, nullptr, &position, &direction, nullptr, &cutoff,
                        nullptr, nullptr, nullptr);
    if (directional == 0) {
      drawMarkerSphere(position);
      if (cutoff > kPi / 2)
        line(position,
             {position.x + direction.x, position.y + direction.y, position.z + direction.z});
    }
  }
}

void lightIconDrawWeb(const lampSocket *socket, const lid *distribution) {
  if (!socket) return;
  switch (socket->kind) {
    case SOCKET_POINT:
      drawMarkerSphere(socket->location);
      drawWeb(distribution, socket->location, socket->frame);
      break;
    case SOCKET_LINE:
      if (samePoint(socket->endPoint1, socket->endPoint2)) break;
      line(socket->endPoint1, socket->endPoint2);
      drawWeb(distribution, midpoint(socket->endPoint1, socket->endPoint2), socket->frame);
      break;
    case SOCKET_POLYGON: {
      int count = socket->pointCount;
      if (count < 3) break;
      if (count > 4) count = 4;
      outline(socket->points, count);
      vec3 centre{0, 0, 0};
      for (int i = 0; i < count; ++i) {
        centre.x += socket->points[i].x / count;
        centre.y += socket->points[i].y / count;
        centre.z += socket->points[i].z / count;
      }
      drawWeb(distribution, centre, socket->frame);
      break;
    }
    case SOCKET_DIRECTIONAL: {
      drawMarkerSphere(socket->location);
      vec3 axis;
      lidFrameAxis(&socket->frame, &axis);
      line(socket->location,
           {socket->location.x + axis.x, socket->location.y + axis.y, socket->location.z + axis.z});
      break;
    }
    default: break;
  }
}

void lightIconDrawAt(const lampSocket *socket, const vec3 *basePoint, const lid *distribution,
                     int highlight) {
  if (!socket || !basePoint) return;
  Bracket bracket(highlight);
  glPushMatrix();
  glTranslatef(-basePoint->x, -basePoint->y, -basePoint->z);
  lightIconDrawWeb(socket, distribution);
  drawMarker(basePoint);
  glPopMatrix();
}

void lightIconDrawPathLamp(model *m, int highlight) {
  entity *e = pathEntity(m);
  if (!e || !(e->flags & ENTITY_INSTANCE) || !e->geometry.instance) return;
  instance *i = e->geometry.instance;
  if (!i->block || !i->block->socket) return;
  mat4 matrix;
  if (!modelPathMatrix(m, &matrix)) return;
  const lampInstance *lamps = i->lampInstances ? i->lampInstances : i->block->lampInstances;
  const lid *distribution = lamps && lamps->lamp ? &lamps->lamp->distribution : nullptr;
  Bracket bracket(highlight);
  glPushMatrix();
  glMultMatrixf(matrix.m);
  lightIconDrawWeb(i->block->socket, distribution);
  glPopMatrix();
}

void displayDrawShooter(const shooterInfo *info) {
  if (!info || !info->set) return;
  if (info->shooter) {
    const char *kind = solLightTypeName(info->shooter);
    if (!kind) return;
    if (std::strcmp(kind, "WindowLight") == 0) {
      Bracket bracket(1);
      drawSurfaceTops(solShooterWindowSurface(info));
    } else if (std::strcmp(kind, "SunLight") != 0 && std::strcmp(kind, "SkyLight") != 0) {
      lightIconDraw(info->shooter, 1, nullptr);
    }
    return;
  }
  Bracket bracket(1);
  drawTopElement(info->patch);
}

// ---- Highlights ----

void highlightPatch(const surfacePoint *point, int highlight) {
  const solPatch *patch = point ? point->patch : nullptr;
  if (!point) {
    if (highlight != 0 || !lastPatch) return;
    patch = lastPatch;
    lastPatch = nullptr;
  } else {
    lastPatch = patch;
  }
  Bracket bracket(highlight);
  drawTopElement(patch);
}

void highlightSurface(const surfacePoint *point, int highlight) {
  const solSurface *surface = point ? point->surface : nullptr;
  if (!point) {
    if (highlight != 0 || !lastSurface) return;
    surface = lastSurface;
    lastSurface = nullptr;
  } else {
    lastSurface = surface;
  }
  Bracket bracket(highlight);
  drawSurfaceTops(surface);
}

void highlightBlock(entity *e, int highlight) {
  if (!e) return;
  lastBlock = e;
  model *m = sceneCurrentModel();
  Bracket bracket(highlight);
  drawSetHighlight(drawBlockEntities);
  drawBlockEntities(e, m ? m->currentLayer : nullptr, 1);
}

void highlightPathBlock(model *m, int highlight) {
  entity *e = pathEntity(m);
  mat4 matrix;
  if (!e || !pathMatrixFor(m, e, &matrix)) return;
  Bracket bracket(highlight);
  drawSetHighlight(drawBlockEntities);
  glPushMatrix();
  glMultMatrixf(matrix.m);
  drawBlockEntities(e, m->currentLayer, 1);
  glPopMatrix();
}

void highlightPathInstance(model *m, int highlight) {
  entity *e = pathEntity(m);
  mat4 matrix;
  if (!e || !pathMatrixFor(m, e, &matrix)) return;
  Bracket bracket(highlight);
  glPushMatrix();
  glMultMatrixf(matrix.m);
  drawInstance(e, m->currentLayer, 0);
  glPopMatrix();
}

int highlightInstances(model *m, int, int highlight) {
  if (!m) return 0;
  Bracket bracket(highlight);
  drawSetMarkedBlocks(highlight);
  int count = 0;
  eachTopLevel(m, [&](entity *e) { count += drawInstance(e, m->currentLayer, 0); });
  return count;
}

void highlightSelection(model *m) {
  if (!m || !m->selection) return;
  highlightEntities(m, 0, 1);
}

void highlightEntities(model *m, int, int highlight) {
  if (!m) return;
  Bracket bracket(highlight);
  drawSetHighlight(drawBlockEntitiesPicking);
  eachTopLevel(m, [&](entity *e) { drawBlockEntitiesPicking(e, m->currentLayer, 0); });
}

void highlightInstanceOrigin(entity *e, int highlight) {
  if (!e || !(e->flags & ENTITY_INSTANCE) || !e->geometry.instance) return;
  const float *m = e->geometry.instance->matrix.m;
  vec3 origin{m[12], m[13], m[14]};
  Bracket bracket(highlight);
  drawMarker(&origin);
}

void highlightMarker(const vec3 *point, float size, int highlight) {
  if (!point) return;
  Bracket bracket(highlight);
  GLboolean depth = glIsEnabled(GL_DEPTH_TEST);
  glDisable(GL_DEPTH_TEST);
  drawCross(point, size, 2);  // the second highlight word the bracket set
  if (depth) glEnable(GL_DEPTH_TEST);
}

void highlightSolutionSelection(void) {
  solSelLink *head = solSelGet();
  if (!head) return;
  Bracket bracket(1);
  solSelLink *link = head;
  do {
    if (link->item && layerShown(link->item->layer)) drawSurfaceTops(link->item);
    link = link->next;
  } while (link && link != head);
}
