// The field kinds of VRML 1.0 as the nodes print them: a name, the
// separator and the value, each field ending its line.
#pragma once

#include <cstdint>
#include <vector>

#include "vrmloutput.h"

struct QvVec2 {
  float x, y;
};
struct QvVec3 {
  float x, y, z;
};
// A unit quaternion, vector part first.
struct QvRotation {
  float x = 0, y = 0, z = 0, w = 1;
};

// An enumeration's texts in value order; values outside print as integers.
struct QvEnumTable {
  const char *const *texts;
  int count;
};

void vrmlWriteSFEnum(QvVrmlOutput &out, const char *name, int value, const QvEnumTable *table);
void vrmlWriteSFFloat(QvVrmlOutput &out, const char *name, float value);
// The text in double quotes, with '"' and '\' escaped.
void vrmlWriteSFString(QvVrmlOutput &out, const char *name, const char *value);
void vrmlWriteSFVec3f(QvVrmlOutput &out, const char *name, const QvVec3 &value);
// Lengths and points: every number as QvVrmlOutput::length writes it.
void vrmlWriteSFLength(QvVrmlOutput &out, const char *name, float value);
void vrmlWriteSFPoint(QvVrmlOutput &out, const char *name, const QvVec3 &value);
void vrmlWriteMFLength(QvVrmlOutput &out, const char *name, const std::vector<float> &values);
void vrmlWriteMFPoint(QvVrmlOutput &out, const char *name, const std::vector<QvVec3> &values);
// The 16 floats row by row on one line, as lengths: the matrix places points.
void vrmlWriteSFMatrix(QvVrmlOutput &out, const char *name, const float matrix[16]);
// An angle (the camera's height angle), as a length is written.
void vrmlWriteSFAngle(QvVrmlOutput &out, const char *name, float radians);
// Axis and angle of the unit quaternion, as lengths are written: a camera's
// orientation at three digits turns its view by a tenth of a degree.
void vrmlWriteSFRotation(QvVrmlOutput &out, const char *name, const QvRotation &value);
void vrmlWriteMFLong(QvVrmlOutput &out, const char *name, const std::vector<int32_t> &values);
void vrmlWriteMFFloat(QvVrmlOutput &out, const char *name, const std::vector<float> &values);
void vrmlWriteMFVec2f(QvVrmlOutput &out, const char *name, const std::vector<QvVec2> &values);
void vrmlWriteMFVec3f(QvVrmlOutput &out, const char *name, const std::vector<QvVec3> &values);

// The rotation of a row-major rotation matrix (row vectors, as mat4).
QvRotation vrmlRotationFromMatrix(const float m[16]);
