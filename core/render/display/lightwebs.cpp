// Photometric webs: the wire shapes of a luminous intensity distribution
// at a light, and the marker sphere of a light's position.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <vector>

#include "displaysettings.h"
#include "lidframe.h"
#include "lighticons_private.h"

namespace iconDraw {
namespace {

// A size of zero or less counts as unset and leaves the base as it is: base 0.02 with size 2 gives
// 0.04, with size 0 it stays 0.02.
float iconScale(float base) {
  float size = displayGetIconSize();
  return size > 0.0f ? base * size : base;
}

// The frame (rows of a mat3 whose columns are the axes) as an OpenGL rotation.
void multFrame(const lidFrame &f) {
  // OpenGL reads the sixteen values column by column, so m[0], m[3], m[6] become the image of the
  // local x axis. Listing m in its stored order would apply the inverse rotation.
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
  // Filled on the first call and reused afterwards; drawMarkerSphere depends on the order,
  // latitude by latitude with eight points in each.
  static std::vector<SpherePoint> points;
  if (points.empty()) {
    points.reserve(17 * 8);
    for (int i = 0; i <= 16; ++i) {
      // Runs from -pi/2 at i = 0 through the equator at i = 8 to pi/2 at i = 16, so the first and
      // last rows collapse into the poles.
      float p = i * kPiF / 16 - kPiF / 2;
      for (int j = 0; j < 8; ++j) {
        float t = 2 * kPiF * j / 8;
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
      // Starts at the top pole and goes down past pi, so the cosine is zero or negative and a
      // point lies opposite its longitude t. The rings still close, since the whole row is turned
      // by half a circle.
      float p = kPiF / 2 + k * kPiF / 8;
      for (int j = 0; j < 8; ++j) {
        float t = j * kPiF / 4;
        points.push_back({std::cos(t) * std::cos(p), std::sin(t) * std::cos(p), std::sin(p)});
      }
    }
  }
  return points;
}

// Rings 0 and 8 are the poles and would be loops without extent, so the loops cover 1 to 7, while
// the eight meridians run through 0 and 8 to meet there.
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

// Equal inner and outer radii reduce the disk to a circle of 18 segments. Without a quadric
// nothing is drawn and the matrix stack is untouched.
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

// Takes cosines, so 1 means an angle of zero and draws nothing for that cone. Both circles lie in
// the plane z = cosBeam: with beam 0.8 and field 0.6 the beam circle has radius 0.6 and the field
// circle 0.8 * 1.333 = 1.067. A field cosine of zero or less has no finite tangent, hence the unit
// circle at the origin.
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
    // The step is a tenth of a full turn, which spreads the ten cone edges evenly.
    float a = k * 0.62831855f;
    glVertex3f(0, 0, 0);
    glVertex3f(s * std::cos(a), s * std::sin(a), cosBeam);
  }
  glEnd();
}

// The distance from the origin is the intensity in that direction relative to the given one. The
// caller must rule out an intensity of zero, which is the divisor here.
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
  // The lid's own frame ends here: it turns the axes and the square, while the web below is
  // plotted in the frame drawWeb set up.
  glPopMatrix();
  float intensity = lidGetIntensity(distribution);
  if (intensity <= 0.0f) return;
  // Rings at 18 to 162 degrees from the z axis in steps of 18; the two poles are left to the
  // meridians.
  for (int i = 1; i <= 9; ++i) {
    glBegin(GL_LINE_LOOP);
    for (int j = 0; j < 56; ++j)
      goniometricPoint(distribution, intensity, i * kPiF / 10, 2 * kPiF * j / 56);
    glEnd();
  }
  // Fourteen meridians against 56 ring points: meridian k has the azimuth of ring point 4k, so the
  // lines cross at ring vertices.
  for (int k = 0; k < 14; ++k) {
    glBegin(GL_LINE_STRIP);
    for (int m = 0; m <= 43; ++m)
      goniometricPoint(distribution, intensity, kPiF * m / 43, 2 * kPiF * k / 14);
    glEnd();
  }
}

}  // namespace

// Opens its own glBegin, so it must not be called between another glBegin and glEnd.
void line(const vec3 &a, const vec3 &b) {
  glBegin(GL_LINES);
  glVertex3fv(&a.x);
  glVertex3fv(&b.x);
  glEnd();
}

void drawMarkerSphere(const vec3 &at) {
  const std::vector<SpherePoint> *sphere = markerSphere();
  if (!sphere || sphere->empty()) return;
  glPushMatrix();
  glTranslatef(at.x, at.y, at.z);
  float s = iconScale(0.02f);
  glScalef(s, s, s);
  // Sixteen bands join the 17 latitudes. Taking j modulo 8 brings the last pair of a strip back to
  // longitude 0 and closes the band.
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

// The web of a distribution at a point, turned by the frame.
void drawWeb(const lid *distribution, const vec3 &at, const lidFrame &frame) {
  if (!distribution) return;
  // The last transform applies first to the vertices: scaled, then turned, then moved, so the web
  // keeps its centre on the point.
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
      // The line is drawn before the scaling and keeps length 1. The sphere gets radius 0.25 and
      // centre height 0.25, so it just touches the light's position.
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

}  // namespace iconDraw
