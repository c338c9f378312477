/*
 * Turns single values and lists into VRML 1.0 field text on a QvVrmlOutput. Each write function
 * prints the name and separator through startField, then the value, then ends the line; the
 * multi-valued ones share writeList, which takes a callback that prints one value. Numbers go
 * through either number or length, so the function a node calls settles how its values are
 * formatted. vrmlRotationFromMatrix prints nothing: it makes the unit quaternion that
 * vrmlWriteSFRotation expects.
 */
#include "vrmlfields.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

void startField(QvVrmlOutput &out, const char *name) {
  out.text(name);
  out.separator();
}

void blankAndNumber(QvVrmlOutput &out, float value) {
  out.text(" ");
  out.number(value);
}

void blankAndLength(QvVrmlOutput &out, float value) {
  out.text(" ");
  out.length(value);
}

// Multi-valued fields: " v," with a wrap test between values, " v " at the end.
template <typename T, typename Put>
void writeList(QvVrmlOutput &out, const char *name, const std::vector<T> &values,
               const char *empty, bool blankBeforeClose, Put put) {
  startField(out, name);
  out.openBracket();
  // An empty list still prints a value, the caller's filler text, so the brackets are not left
  // empty. The filler carries its own leading blank, as each put callback does.
  if (values.empty()) {
    out.text(empty);
  } else {
    for (size_t i = 0; i < values.size(); ++i) {
      put(values[i]);
      // The comma and the wrap test come only between values: 4 and 7 give " 4," then " 7", with
      // no comma after the last.
      if (i + 1 < values.size()) {
        out.text(",");
        out.wrap();
      }
    }
  }
  if (blankBeforeClose) out.text(" ");
  out.closeBracket();
  out.endLine();
}

}  // namespace

void vrmlWriteSFEnum(QvVrmlOutput &out, const char *name, int value, const QvEnumTable *table) {
  startField(out, name);
  // Without a table the value prints as an integer too; the range test keeps the index inside
  // texts.
  if (table && value >= 0 && value < table->count)
    out.text(table->texts[value]);
  else
    out.integer(value);
  out.endLine();
}

void vrmlWriteSFFloat(QvVrmlOutput &out, const char *name, float value) {
  startField(out, name);
  out.number(value);
  out.endLine();
}

void vrmlWriteSFString(QvVrmlOutput &out, const char *name, const char *value) {
  startField(out, name);
  std::string quoted = "\"";
  // A null pointer prints as an empty quoted string. Otherwise a backslash goes in before each
  // quote or backslash, so a"b becomes "a\"b" and the reader does not end the string early.
  for (const char *p = value ? value : ""; *p; ++p) {
    if (*p == '"' || *p == '\\') quoted += '\\';
    quoted += *p;
  }
  quoted += '"';
  out.text(quoted.c_str());
  out.endLine();
}

void vrmlWriteSFVec3f(QvVrmlOutput &out, const char *name, const QvVec3 &value) {
  startField(out, name);
  out.number(value.x);
  blankAndNumber(out, value.y);
  blankAndNumber(out, value.z);
  out.endLine();
}

void vrmlWriteSFAngle(QvVrmlOutput &out, const char *name, float radians) {
  startField(out, name);
  out.length(radians);
  out.endLine();
}

void vrmlWriteSFLength(QvVrmlOutput &out, const char *name, float value) {
  startField(out, name);
  out.length(value);
  out.endLine();
}

void vrmlWriteSFPoint(QvVrmlOutput &out, const char *name, const QvVec3 &value) {
  startField(out, name);
  out.length(value.x);
  blankAndLength(out, value.y);
  blankAndLength(out, value.z);
  out.endLine();
}

void vrmlWriteSFMatrix(QvVrmlOutput &out, const char *name, const float matrix[16]) {
  startField(out, name);
  out.length(matrix[0]);
  for (int i = 1; i < 16; ++i) blankAndLength(out, matrix[i]);
  out.endLine();
}

void vrmlWriteSFRotation(QvVrmlOutput &out, const char *name, const QvRotation &r) {
  startField(out, name);
  // A unit quaternion holds the axis times the sine of half the angle, so dividing by this length
  // gives the unit axis. The test below keeps a vector part near zero out of that division.
  float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
  if (length < 1e-6f) {
    out.text(r.w >= 0 ? "0 0 0 1" : "0 0 0 -1");
  } else {
    for (float v : {r.x, r.y, r.z}) {
      out.length(v / length);
      out.text(" ");
    }
    // The angle is twice the arc cosine of w: w = 0.7071 gives about 1.5708, a quarter turn.
    // Rounding can push w just past 1, where acos would return NaN, hence the clamp.
    out.length(2.0f * std::acos(std::clamp(r.w, -1.0f, 1.0f)));
  }
  out.endLine();
}

void vrmlWriteMFLong(QvVrmlOutput &out, const char *name, const std::vector<int32_t> &values) {
  writeList(out, name, values, " 0", true, [&](int32_t v) {
    out.text(" ");
    out.integer(v);
  });
}

void vrmlWriteMFFloat(QvVrmlOutput &out, const char *name, const std::vector<float> &values) {
  writeList(out, name, values, " 0", true, [&](float v) { blankAndNumber(out, v); });
}

void vrmlWriteMFVec2f(QvVrmlOutput &out, const char *name, const std::vector<QvVec2> &values) {
  writeList(out, name, values, " 0 0 ", true, [&](const QvVec2 &v) {
    blankAndNumber(out, v.x);
    blankAndNumber(out, v.y);
  });
}

void vrmlWriteMFVec3f(QvVrmlOutput &out, const char *name, const std::vector<QvVec3> &values) {
  writeList(out, name, values, " 0 0 0 ", true, [&](const QvVec3 &v) {
    blankAndNumber(out, v.x);
    blankAndNumber(out, v.y);
    blankAndNumber(out, v.z);
  });
}

void vrmlWriteMFLength(QvVrmlOutput &out, const char *name, const std::vector<float> &values) {
  writeList(out, name, values, " 0", true, [&](float v) { blankAndLength(out, v); });
}

void vrmlWriteMFPoint(QvVrmlOutput &out, const char *name, const std::vector<QvVec3> &values) {
  writeList(out, name, values, " 0 0 0 ", true, [&](const QvVec3 &v) {
    blankAndLength(out, v.x);
    blankAndLength(out, v.y);
    blankAndLength(out, v.z);
  });
}

QvRotation vrmlRotationFromMatrix(const float m[16]) {
  auto at = [m](int row, int col) { return m[4 * row + col]; };
  QvRotation q;
  // For a rotation matrix the trace plus 1, over 4, is w squared. A quarter turn with rows (0 1
  // 0), (-1 0 0), (0 0 1) has trace 1, so s = 0.5, w = 0.7071 and z = 2 / 2.8284 = 0.7071.
  float s = (at(0, 0) + at(1, 1) + at(2, 2) + 1.0f) / 4.0f;
  if (s > 1e-8f) {
    q.w = std::sqrt(s);
    q.x = (at(1, 2) - at(2, 1)) / (4 * q.w);
    q.y = (at(2, 0) - at(0, 2)) / (4 * q.w);
    q.z = (at(0, 1) - at(1, 0)) / (4 * q.w);
    return q;
  }
  // With w near zero the turn is a half turn and the differences above vanish, so the axis comes
  // from the diagonal and the products: t is x squared, and at(0, 1) is 2xy.
  q.w = 0;
  float t = -(at(1, 1) + at(2, 2)) / 2.0f;
  if (t > 1e-8f) {
    q.x = std::sqrt(t);
    q.y = at(0, 1) / (2 * q.x);
    q.z = at(0, 2) / (2 * q.x);
    return q;
  }
  q.x = 0;
  // With x zero as well, u is y squared. A half turn about y has the diagonal -1, 1, -1, so u = 1,
  // y = 1 and z = 0. If y vanishes too, only the z axis is left.
  float u = (1.0f - at(2, 2)) / 2.0f;
  if (u > 1e-8f) {
    q.y = std::sqrt(u);
    q.z = at(1, 2) / (2 * q.y);
  } else {
    q.y = 0;
    q.z = 1;
  }
  return q;
}
