// Goniometric tables: building, validation and the flux integral.
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "lidinternal.h"
#include "qvmessage.h"

using namespace photo;

namespace {

// Largest horizontal angle of each symmetry, by lidSymmetry.
const float kHorizontalRange[] = {2.0f * kPiF, kPiF, kPiF / 2.0f, 0.0f};

// Vertical integral of I(theta) sin(theta) for one column.
float columnIntegral(const lidTable *t, int j) {
  const int count = t->verticalCount;
  const float *angle = t->verticalAngles;
  // Columns lie one after another, so column j starts j * count values in.
  const float *value = t->candela + std::size_t(j) * count;
  // A single angle spans no interval, so such a column contributes nothing.
  if (count < 2) return 0.0f;
  double sum = 0.0;
  // Coarse columns are refined with linearly interpolated steps.
  const int steps = count >= 30 ? 1 : (count + 28) / (count - 1);
  // The step count gives a column of fewer than 30 angles at least 30 steps: 2 angles make 30, and
  // 10 angles make 38 / 9 = 4 per interval, 36 in all.
  for (int k = 0; k + 1 < count; ++k) {
    double a0 = angle[k], a1 = angle[k + 1];
    double v0 = value[k], v1 = value[k + 1];
    for (int s = 0; s < steps; ++s) {
      double f0 = double(s) / steps, f1 = double(s + 1) / steps;
      double t0 = a0 + (a1 - a0) * f0, t1 = a0 + (a1 - a0) * f1;
      double i0 = v0 + (v1 - v0) * f0, i1 = v0 + (v1 - v0) * f1;
      // A trapezoid in intensity, weighted by the sine at the step's middle; its division by 2 is
      // left to the return.
      sum += (i0 + i1) * (t1 - t0) * std::sin((t0 + t1) / 2.0);
    }
  }
  return float(sum / 2.0);
}

}  // namespace

namespace photo {

// Integrates the columns over the horizontal angle by trapezoids, then multiplies by the number of
// mirrored parts. An axial table of constant value 1 over 0..pi has a column integral of about 2
// and so gives about 4 pi.
float tableFluxIntegral(const lidTable *t) {
  const int count = t->horizontalCount;
  if (count < 1 || !t->candela) return 0.0f;
  if (t->symmetry == LID_SYM_AXIAL) return 2.0f * kPiF * columnIntegral(t, 0);
  const float *phi = t->horizontalAngles;
  double first = columnIntegral(t, 0), previous = first, sum = 0.0;
  for (int j = 1; j < count; ++j) {
    double v = columnIntegral(t, j);
    // The sum is twice the trapezoid area until the returns halve it, so the held parts added
    // below carry a factor 2 as well.
    sum += (previous + v) * (phi[j] - phi[j - 1]);
    previous = v;
  }
  const double last = previous;
  const double lastAngle = phi[count - 1];
  // With type code 0 the gap between the last column and the end of the symmetry's range is filled
  // in; with other codes just the listed angles count.
  const bool held = t->typeCode == 0;
  switch (t->symmetry) {
    case LID_SYM_NONE:
      // Without symmetry the gap runs from the last column round to the first: columns ending at
      // 270 degrees leave 90 to close.
      return float(held ? (sum + (first + last) * (phi[0] + 2.0 * kPiF - lastAngle)) / 2.0
                        : sum / 2.0);
    case LID_SYM_BILATERAL:
      if (held) sum += 2.0 * last * (kPiF - lastAngle);
      return float(sum * 2.0 / 2.0);
    default:
      if (held) sum += 2.0 * last * (kPiF / 2.0 - lastAngle);
      // Four mirrored quarters and the trapezoid's half. For constant value 1 with columns at 0
      // and 45 degrees the sum is pi, the held part adds pi, and 2 pi * 4 / 2 gives 4 pi.
      return float(sum * 4.0 / 2.0);
  }
}

}  // namespace photo

// Allocates zeroed values with evenly spread default angles. Arrays that t held before are
// overwritten, not freed, so t must come in empty; on failure it is left untouched.
int lidTableCreate(lidTable *t, int verticalCount, int horizontalCount, int symmetry,
                   int typeCode) {
  if (verticalCount < 1) verticalCount = 1;
  if (symmetry < LID_SYM_NONE || symmetry > LID_SYM_AXIAL) symmetry = LID_SYM_NONE;
  if (symmetry == LID_SYM_AXIAL) horizontalCount = 1;
  // One column cannot describe a horizontal variation, so the table becomes axial whatever
  // symmetry was asked for.
  if (horizontalCount < 2) {
    horizontalCount = 1;
    symmetry = LID_SYM_AXIAL;
  }
  std::size_t values = std::size_t(verticalCount) * std::size_t(horizontalCount);
  float *vertical = static_cast<float *>(std::calloc(verticalCount, sizeof(float)));
  float *horizontal = static_cast<float *>(std::calloc(horizontalCount, sizeof(float)));
  float *candela = static_cast<float *>(std::calloc(values, sizeof(float)));
  if (!vertical || !horizontal || !candela) {
    std::free(vertical);
    std::free(horizontal);
    std::free(candela);
    return 0;
  }
  for (int i = 0; i < verticalCount; ++i)
    vertical[i] = verticalCount > 1 ? i * kPiF / (verticalCount - 1) : i * kPiF;
  // A single column keeps its zeroed angle; the test also keeps the division by horizontalCount -
  // 1 from dividing by zero.
  if (horizontalCount > 1) {
    float range = symmetry == LID_SYM_NONE
                      ? 2.0f * kPiF * horizontalCount / (horizontalCount + 1)
                      : kHorizontalRange[symmetry];
    // Three bilateral columns have range pi and land at 0, 90 and 180 degrees.
    for (int j = 0; j < horizontalCount; ++j) horizontal[j] = j * range / (horizontalCount - 1);
  }
  t->symmetry = symmetry;
  t->typeCode = typeCode;
  t->verticalCount = verticalCount;
  t->horizontalCount = horizontalCount;
  t->verticalAngles = vertical;
  t->horizontalAngles = horizontal;
  t->candela = candela;
  return 1;
}

// Rounding slips of up to a quarter degree outside 0..pi are pulled onto the limit: -0.1 degree
// becomes 0, while -1 degree is stored as given.
void lidTableSetVertical(lidTable *t, int i, float angle) {
  if (angle < 0.0f && angle >= -kAngleTolerance) angle = 0.0f;
  if (angle > kPiF && angle <= kPiF + kAngleTolerance) angle = kPiF;
  t->verticalAngles[i] = angle;
}

void lidTableSetHorizontal(lidTable *t, int j, float angle) { t->horizontalAngles[j] = angle; }

// Negative values and NaN both fail the comparison and are stored as 0. The indices are not
// checked.
void lidTableSetIntensity(lidTable *t, int i, int j, float candela) {
  t->candela[std::size_t(j) * t->verticalCount + i] = candela > 0.0f ? candela : 0.0f;
}

// Validates a filled table. A refusal records a message and frees the table, so the caller is left
// with an empty one; equal neighbouring angles pass.
int lidTableFinish(lidTable *t) {
  for (int i = 1; i < t->verticalCount; ++i) {
    if (t->verticalAngles[i] < t->verticalAngles[i - 1]) {
      errno = 0;  // not a system error
      messageSetLastError("qvmsg", 19589, i);
      lidTableFree(t);
      return 0;
    }
  }
  for (int j = 1; j < t->horizontalCount; ++j) {
    if (t->horizontalAngles[j] < t->horizontalAngles[j - 1]) {
      errno = 0;  // not a system error
      messageSetLastError("qvmsg", 19590, j);
      lidTableFree(t);
      return 0;
    }
  }
  const float first = t->horizontalAngles[0];
  const float last = t->horizontalAngles[t->horizontalCount - 1];
  bool ok = true;
  if (lidCompareAngles(first, 0.0f) != 0) {
    errno = 0;  // not a system error
    messageSetLastError("qvmsg", 19591);
    ok = false;
  } else if (t->symmetry == LID_SYM_AXIAL) {
    if (t->horizontalCount > 1) {
      errno = 0;  // not a system error
      messageSetLastError("qvmsg", 19595);
      ok = false;
    }
  } else if (lidCompareAngles(last, 0.0f) <= 0 ||
             lidCompareAngles(last, kHorizontalRange[t->symmetry]) > 0) {
    errno = 0;  // not a system error
    switch (t->symmetry) {
      case LID_SYM_NONE: messageSetLastError("qvmsg", 19592); break;
      case LID_SYM_BILATERAL: messageSetLastError("qvmsg", 19593); break;
      default: messageSetLastError("qvmsg", 19594); break;
    }
    ok = false;
  }
  // Both range checks above end here, so a refused table is released in one place.
  if (!ok) lidTableFree(t);
  return ok ? 1 : 0;
}

// Resetting the struct nulls the pointers and counts, so freeing the same table again does no
// harm.
void lidTableFree(lidTable *t) {
  std::free(t->verticalAngles);
  std::free(t->horizontalAngles);
  std::free(t->candela);
  *t = lidTable{};
}
