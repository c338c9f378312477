// Helpers shared by the photometry library's sources; not exported.
#pragma once

#include "lid.h"

#include "geompi.h"

namespace photo {

using qvgeom::kPiF;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
constexpr float kAngleTolerance = 0.0043633231f;  // 0.25 degree

// Flux integral of a table's values (per unit multiplier).
float tableFluxIntegral(const lidTable *t);
// Table value toward d (any length), optionally expressed in the lid's frame
// first; not scaled by the multiplier.
float tableEvaluate(const lid *l, const vec3 &d, bool applyFrame);
// The same toward theta from the main axis and phi around it.
float tableAtAngles(const lid *l, float theta, float phi, bool applyFrame);
// Table value at theta (clamped to 0..pi) and phi (any turn), in table axes.
float tableEvaluateAngles(const lidTable &t, float theta, float phi);
// Replaces the lid's file name by a copy of `name` (null clears it); false
// when memory runs out.
bool lidSetFileName(lid *l, const char *name);

// Frees a lid on scope exit: temporaries of the readers.
class LidHolder {
 public:
  LidHolder() { lidInit(&value_); }
  ~LidHolder() { lidFree(&value_); }
  LidHolder(const LidHolder &) = delete;
  LidHolder &operator=(const LidHolder &) = delete;
  lid *get() { return &value_; }

 private:
  lid value_;
};

// Frees a table that was not handed over.
class TableHolder {
 public:
  TableHolder() : value_{} {}
  ~TableHolder() { lidTableFree(&value_); }
  TableHolder(const TableHolder &) = delete;
  TableHolder &operator=(const TableHolder &) = delete;
  lidTable *get() { return &value_; }

 private:
  lidTable value_;
};

}  // namespace photo
