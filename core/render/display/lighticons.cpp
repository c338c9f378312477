// Light icons: a light's or lamp socket's position, geometry and web, and
// what the next radiosity step shoots.
#include "lighticons.h"

#include <GL/gl.h>

#include <cstring>

#include "arealight.h"
#include "blocktable.h"
#include "entity.h"
#include "entitydraw.h"
#include "geommat.h"
#include "geomtri.h"
#include "gllight.h"
#include "instance.h"
#include "lampsocket.h"
#include "lamptable.h"
#include "lidframe.h"
#include "light.h"
#include "linearlight.h"
#include "lighticons_private.h"
#include "model.h"
#include "modelpath.h"
#include "pointlight.h"
#include "windowlight.h"

using namespace iconDraw;

namespace {

// Draws a light or a lamp socket as simple lines: its position or shape, and the web of its light
// distribution around the centre. lightIconDraw reads a solution light through the getter for its
// type name, while lightIconDrawWeb works from a socket's fields and leaves the Bracket to its
// callers. lightIconDrawAt and lightIconDrawPathLamp place a socket with a matrix before calling
// it. displayDrawShooter picks the drawing that suits the next shooter, a light or a patch.
vec3 midpoint(const vec3 &a, const vec3 &b) {
  return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
}

// Compares exactly, with no tolerance: it detects points stored as equal, not points that are
// merely close.
bool samePoint(const vec3 &a, const vec3 &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

void outline(const vec3 *points, int count) {
  glBegin(GL_LINE_LOOP);
  for (int i = 0; i < count; ++i) glVertex3fv(&points[i].x);
  glEnd();
}

}  // namespace

void lightIconDraw(light *l, int highlight, const lid *distribution) {
  if (!l) return;
  Bracket bracket(highlight);
  const char *kind = lightTypeName(l);
  // A light without a type name, or of a type not listed below, draws nothing.
  if (!kind) return;
  uint16_t flags = 0;
  const lid *own = nullptr;
  lidFrame frame;
  // Gives the web a valid orientation even if a getter leaves the frame untouched.
  geomMat3Identity(&frame);
  if (std::strcmp(kind, "PointLight") == 0) {
    vec3 position;
    solGetPointLightParams(l, &flags, &position, nullptr, nullptr, nullptr, &own, &frame);
    drawMarkerSphere(position);
    // A distribution passed by the caller takes precedence over the light's own.
    drawWeb(distribution ? distribution : own, position, frame);
  } else if (std::strcmp(kind, "LinearLight") == 0) {
    vec3 p0, p1;
    solGetLinearLightParams(l, &flags, &p0, &p1, nullptr, nullptr, &own, &frame);
    if (!samePoint(p0, p1)) line(p0, p1);
    // A line of no length still gets its web, placed at the shared end point; only the line is
    // left out.
    drawWeb(distribution ? distribution : own, samePoint(p0, p1) ? p0 : midpoint(p0, p1), frame);
  } else if (std::strcmp(kind, "AreaLight") == 0) {
    vec3 corners[4];
    solGetAreaLightParams(l, &flags, &corners[0], &corners[1], &corners[2], &corners[3], nullptr,
                          nullptr, nullptr, &own, &frame);
    outline(corners, 4);
    vec3 centre;
    // A fourth corner equal to the third marks a triangle, which needs the three-corner centroid
    // so that the repeated corner carries no extra weight.
    if (samePoint(corners[3], corners[2]))
      geomTriCentroid(&centre, &corners[0], &corners[1], &corners[2]);
    else
      geomQuadCentroid(&centre, &corners[0], &corners[1], &corners[2], &corners[3]);
    drawWeb(distribution ? distribution : own, centre, frame);
  } else if (std::strcmp(kind, "GLLight") == 0) {
    // Starts as directional, so without a position from the getter nothing is drawn.
    int directional = 1;
    vec3 position, direction;
    float cutoff = 0.0f;
    solGetGLLightParams(l, &flags, &directional, nullptr, &position, &direction, nullptr, &cutoff,
                        nullptr, nullptr, nullptr);
    if (directional == 0) {
      drawMarkerSphere(position);
      if (cutoff > kPiF / 2)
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
      // Unlike a linear light in lightIconDraw, a socket whose ends coincide draws neither line
      // nor web.
      if (samePoint(socket->endPoint1, socket->endPoint2)) break;
      line(socket->endPoint1, socket->endPoint2);
      drawWeb(distribution, midpoint(socket->endPoint1, socket->endPoint2), socket->frame);
      break;
    case SOCKET_POLYGON: {
      int count = socket->pointCount;
      // Fewer than three points enclose no area, and this also keeps the divisions below away from
      // a count of 0.
      if (count < 3) break;
      // Only the first four points are outlined and averaged.
      if (count > 4) count = 4;
      outline(socket->points, count);
      vec3 centre{0, 0, 0};
      // The centre is the mean of the corners: (0,0), (2,0), (2,2) and (0,2) give (1,1).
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
      // The line shows the direction only: it runs from the location to the location plus the
      // axis, and no web is drawn.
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
  // Moves the base point to the origin of the current frame: with base (1, 2, 0), a socket at (1,
  // 2, 3) appears at (0, 0, 3). The marker is drawn under the same shift and so lands on the
  // origin.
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
  // Takes the matrix of the whole path with the instance included, because the socket belongs to
  // the instance's block and is stored in that block's coordinates.
  if (!modelPathMatrix(m, &matrix)) return;
  // Lamps set on the instance override those of its block. If neither supplies a lamp, the
  // distribution is null and goes to drawWeb as such.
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
    const char *kind = lightTypeName(info->shooter);
    if (!kind) return;
    // A window light is shown by outlining its surface. Sun and sky lights draw nothing here.
    if (std::strcmp(kind, "WindowLight") == 0) {
      Bracket bracket(1);
      drawSurfaceTops(solShooterWindowSurface(info));
    } else if (std::strcmp(kind, "SunLight") != 0 && std::strcmp(kind, "SkyLight") != 0) {
      // Opens no Bracket here, because lightIconDraw opens its own.
      lightIconDraw(info->shooter, 1, nullptr);
    }
    return;
  }
  // Without a light the shooter is a patch; drawTopElement ignores a null patch or one without a
  // root element.
  Bracket bracket(1);
  drawTopElement(info->patch);
}
