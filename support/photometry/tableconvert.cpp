/*
 * Moves photometric tables between a lid, whose angles are radians, and the degree tables of the
 * file formats. For writing, tableForWriting takes the lid's own table over when its angle ranges
 * suit type C or type A, and otherwise samples it on a 10 degree grid. For reading, a TableBuild
 * is filled first: symmetryFromZero or unfoldToFullCircle settles its columns and symmetry, and
 * typeBFrame or typeAFrame supplies a frame. buildGoniometric comes last and turns the result into
 * a lid. Lid angles are matched through lidCompareAngles, degree values exactly.
 */
#include "tableconvert.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "geommat.h"
#include "lidinternal.h"
#include "photoerror.h"

namespace photo {

namespace {

bool near(float a, float degrees) { return lidCompareAngles(a, float(degrees * kDegToRad)) == 0; }

// Vertical angles from 0 or 90 to 90 or 180 degrees; first horizontal 0, last
// 0, 90 or at least 180 degrees.
bool fitsTypeC(const lid *l) {
  const int vc = lidGetVerticalCount(l), hc = lidGetHorizontalCount(l);
  const float v0 = lidGetVerticalAngle(l, 0), v1 = lidGetVerticalAngle(l, vc - 1);
  const float h0 = lidGetHorizontalAngle(l, 0), h1 = lidGetHorizontalAngle(l, hc - 1);
  return (near(v0, 0) || near(v0, 90)) && (near(v1, 90) || near(v1, 180)) && near(h0, 0) &&
         (near(h1, 0) || near(h1, 90) || lidCompareAngles(h1, kPiF) >= 0);
}

// The shift is in degrees and is added after the conversion. Walking the columns outside and the
// vertical angles inside gives the j * V + i order that DegreeTable promises.
DegreeTable takeOver(const lid *l, bool typeC, float horizontalShift) {
  DegreeTable t;
  t.typeC = typeC;
  const int vc = lidGetVerticalCount(l), hc = lidGetHorizontalCount(l);
  for (int i = 0; i < vc; ++i) t.vertical.push_back(float(lidGetVerticalAngle(l, i) * kRadToDeg));
  for (int j = 0; j < hc; ++j)
    t.horizontal.push_back(float(lidGetHorizontalAngle(l, j) * kRadToDeg) + horizontalShift);
  for (int j = 0; j < hc; ++j)
    for (int i = 0; i < vc; ++i) t.values.push_back(lidGetCandela(l, i, j));
  return t;
}

// Every 10 degrees; the horizontal range reaches the symmetry's end so that
// the file reads back (a bilateral table must end at 180, a quadrant at 90).
DegreeTable resample(const lid *l) {
  DegreeTable t;
  int columns;
  switch (lidGetSymmetry(l)) {
    // 36 columns stop at 350, since a column at 360 would repeat the one at 0.
    case LID_SYM_NONE: columns = 36; break;
    case LID_SYM_BILATERAL: columns = 19; break;
    case LID_SYM_QUADRANT: columns = 10; break;
    default: columns = 1;
  }
  // Multiples of 10 are exact floats, so the ends 90 and 180 satisfy the exact comparisons in
  // verticalFitsTypeC and symmetryFromZero.
  for (int i = 0; i <= 18; ++i) t.vertical.push_back(i * 10.0f);
  for (int j = 0; j < columns; ++j) t.horizontal.push_back(j * 10.0f);
  for (float h : t.horizontal)
    for (float v : t.vertical)
      t.values.push_back(intensityIgnoringFrame(l, float(v * kDegToRad), float(h * kDegToRad)));
  return t;
}

}  // namespace

float intensityIgnoringFrame(const lid *l, float theta, float phi) {
  if (l->kind != LID_GONIOMETRIC) return lidIntensityAtAngles(l, theta, phi);
  if (l->intensity <= 0.0f) return 0.0f;
  // An angle converted from degrees can land a rounding error outside 0..pi. Within the tolerance
  // it is moved onto the pole; anything further out is passed on as it is.
  if (theta < 0.0f && theta >= -kAngleTolerance) theta = 0.0f;
  if (theta > kPiF && theta <= kPiF + kAngleTolerance) theta = kPiF;
  return tableAtAngles(l, theta, phi, false) * l->intensity;
}

DegreeTable tableForWriting(const lid *l) {
  if (fitsTypeC(l)) return takeOver(l, true, 0.0f);
  const int hc = lidGetHorizontalCount(l);
  const float last = lidGetHorizontalAngle(l, hc - 1);
  const int symmetry = lidGetSymmetry(l);
  if (symmetry == LID_SYM_BILATERAL && lidCompareAngles(last, kPiF / 2) <= 0)
    return takeOver(l, false, 0.0f);
  // A last angle of 180 gives a shift of -90, so a table from 0 to 180 is written as -90 to 90.
  if (symmetry == LID_SYM_NONE && lidCompareAngles(last, kPiF) <= 0)
    return takeOver(l, false, float(-last * kRadToDeg / 2.0));
  return resample(l);
}

// An empty or single-angle list passes, and equal neighbours are allowed.
bool nonDecreasing(const float *angles, int count) {
  for (int k = 1; k < count; ++k)
    if (angles[k] < angles[k - 1]) return false;
  return true;
}

bool verticalFitsTypeC(float first, float last) {
  return (first == 0.0f && (last == 90.0f || last == 180.0f)) || (first == 90.0f && last == 180.0f);
}

bool symmetryFromZero(int count, float last, TableBuild &b, int *used) {
  *used = count;
  // A single column is axial whatever its angle, so this case must come before the tests on last.
  if (count == 1 || (count == 2 && last == 360.0f)) {
    b.symmetry = LID_SYM_AXIAL;
    *used = 1;
  } else if (last == 90.0f) {
    b.symmetry = LID_SYM_QUADRANT;
  } else if (last == 180.0f) {
    b.symmetry = LID_SYM_BILATERAL;
  } else if (last > 180.0f && last <= 360.0f) {
    b.symmetry = LID_SYM_NONE;
    // For 0 90 180 270 360 the count is 5, but *used becomes 4.
    if (last == 360.0f) *used = count - 1;
  } else {
    return false;
  }
  return true;
}

// Mirrored 90 180 270 places column 0 at 90, column 1 at 180 and 0, and column 2 at 270, so
// b.columns becomes 1 0 1 2 at 0 90 180 270. A source column may therefore be taken twice.
bool unfoldToFullCircle(const float *horizontal, int count, bool mirrored, TableBuild &b) {
  auto wrapped = [](float degrees) {
    // fmod keeps the sign of its argument, so 180 - 270 = -90 needs the added 360 to become 270.
    float a = std::fmod(degrees, 360.0f);
    return a < 0.0f ? a + 360.0f : a;
  };
  std::vector<std::pair<float, int>> placed;
  for (int j = 0; j < count; ++j) {
    placed.push_back({wrapped(horizontal[j]), j});
    if (mirrored) placed.push_back({wrapped(180.0f - horizontal[j]), j});
  }
  // Stable, so that of two columns at one angle (a closing repeat, or a
  // column on the mirror plane) the first is kept.
  std::stable_sort(placed.begin(), placed.end(),
                   [](const auto &x, const auto &y) { return x.first < y.first; });
  // After sorting, a column at 0 can only be in front. On failure b has not been touched yet.
  if (placed.empty() || placed.front().first != 0.0f) return false;
  b.columns.clear();
  b.columnAngles.clear();
  for (const auto &[angle, column] : placed) {
    if (!b.columnAngles.empty() && b.columnAngles.back() == angle) continue;
    b.columns.push_back(column);
    b.columnAngles.push_back(angle);
  }
  b.symmetry = b.columns.size() > 1 ? LID_SYM_NONE : LID_SYM_AXIAL;
  b.horizontalOffset = 0.0f;
  b.wrapNegative = false;
  return true;
}

void typeBFrame(float offset, lidFrame *frame) {
  // The table's own axis is the photometric horizontal, its vertical angles
  // run from -90 there; turned back by the offset, then laid on its side.
  mat3 ry, rz;
  geomMat3RotY(&ry, -kPiF / 2.0f);
  geomMat3RotZ(&rz, float(-offset * kDegToRad));
  geomMat3Mul(frame, &ry, &rz);
}

// The matrix has determinant -1: it mirrors as well as turns, which makes the horizontal angles
// run clockwise. On false, frame is not written.
bool typeAFrame(float offset, lidFrame *frame) {
  if (offset == 0.0f) return false;
  // Columns: reference at the offset, second 90 degrees clockwise of it.
  const float c = float(std::cos(offset * kDegToRad)), s = float(std::sin(offset * kDegToRad));
  *frame = {{c, s, 0, s, -c, 0, 0, 0, 1}};
  return true;
}

// The lid is not changed until the table has been created and finished, so a failure leaves l as
// it was.
bool buildGoniometric(lid *l, const TableBuild &b, float flux, const lidFrame *frame) {
  const int hc = int(b.columns.size());
  lidTable t{};
  if (!lidTableCreate(&t, b.verticalCount, hc, b.symmetry, b.typeCode)) {
    photoSetError(19782);
    return false;
  }
  for (int i = 0; i < b.verticalCount; ++i)
    lidTableSetVertical(&t, i, float((b.vertical[i] + b.verticalOffset) * kDegToRad));
  for (int j = 0; j < t.horizontalCount; ++j) {
    // columnAngles must be empty or hold one angle for each entry of b.columns, because both are
    // indexed by j.
    float angle = b.columnAngles.empty() ? b.horizontal[b.columns[j]] + b.horizontalOffset
                                         : b.columnAngles[j];
    // The half degree of slack keeps a rounding error below 0 from jumping to 360, while -90
    // becomes 270.
    if (b.wrapNegative && angle < -0.5f) angle += 360.0f;
    lidTableSetHorizontal(&t, j, float(angle * kDegToRad));
    const float *column = b.values + std::size_t(b.columns[j]) * b.verticalCount;
    for (int i = 0; i < b.verticalCount; ++i) lidTableSetIntensity(&t, i, j, column[i] * b.factor);
  }
  if (!lidTableFinish(&t)) {
    photoSetError(19781);
    return false;
  }
  lidMakeGoniometric(l, flux, frame, &t);
  return true;
}

}  // namespace photo
