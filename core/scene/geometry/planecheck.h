// Whether a polygon's stored plane agrees with its corners. The plane
// (Plane EQ in files) decides which side receives light, and stored files
// rely on it; the corners' order says the same where the file is right.
// A slip in either (a sign, a corner typed wrong) is found here so that
// the reader can tell it.
#pragma once

#include "geomtypes.h"
#include "qvapi.h"
#include "scenetypes.h"

enum planeSlip {
  PLANE_AGREES,
  PLANE_NOT_FLAT,    // a corner lies off the corners' plane beyond the tolerance
  PLANE_REVERSED,    // the plane's normal points to the other side from the corners' order
  PLANE_OFF_NORMAL,  // it lies more than kPlaneSlipDegrees off the corners' normal
};

// Degrees between the two normals beyond which they disagree.
constexpr float kPlaneSlipDegrees = 5.0f;

struct planeCheck {
  planeSlip slip;
  float degrees;       // between the plane's normal and the corners'
  vec3 cornerNormal;   // unit, of the corners' order
  float offPlane;      // the largest distance of a corner from the corners' plane
  float tolerance;     // the distance a corner may lie off it
};

// The first slip of the polygon, in the order of the enum (corners off one
// plane give no normal to judge the plane by); a polygon
// without area agrees. The tolerance is 1 mm, or 1/1000 of the polygon's
// longest side where that is more.
QV_API planeCheck polygonCheckPlane(polygon *p);
