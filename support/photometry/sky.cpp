// Sky luminance models, sky illuminance and the sky object.
#include "sky.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "geompi.h"
#include "skyinternal.h"

namespace {

using qvgeom::kPi;

// Luminance of a sky point at angle gamma from the sun and zenith angle theta.
double luminance(const naturalLight *nl, double cosGamma, double cosTheta) {
  // Besides darkening the lower half, the early return keeps cosTheta = 0 out of the divisions
  // below.
  if (cosTheta <= 0.0) return 0.0;
  const float *p = nl->skyParameters;
  // Rounding in a dot product of unit vectors can give slightly more than 1, for which acos
  // returns NaN.
  const double gamma = std::acos(std::clamp(cosGamma, -1.0, 1.0));
  switch (nl->skyClass) {
    case SKY_CLEAR:
      return (10 * std::exp(-3 * gamma) + 0.45 * cosGamma * cosGamma + 0.91) *
             (1 - std::exp(-0.32 / cosTheta)) * p[0];
    case SKY_PARTLY_CLOUDY:
      return (5 * std::exp(-1.5 * gamma) + 0.526) * (1 - std::exp(-0.8 / cosTheta)) * p[0];
    default: {
      // The weight g is about 0.595 at the zenith and falls to 0 at the horizon, where the
      // luminance tends to p[1].
      const double g = std::exp(-0.52 / cosTheta);
      return (1 - g) * p[1] + g * p[0];
    }
  }
}

double luminanceToward(const naturalLight *nl, double x, double y, double z) {
  // Needs a unit direction, since z serves as the cosine of the zenith angle. sunDirection already
  // includes the north rotation, so x, y and z must be in the same rotated axes.
  const vec3 &sun = nl->sunDirection;
  return luminance(nl, x * sun.x + y * sun.y + z * sun.z, z);
}

}  // namespace

namespace photo {

void skyParameters(float zenithLuminance, float altitude, int skyClass, float p[6]) {
  std::fill(p, p + 6, 0.0f);
  // The zeros set above then make luminance() return 0 everywhere, and the powers below are not
  // taken of a negative sine.
  if (altitude <= 0.0f) return;
  const double lz = zenithLuminance, a = altitude;
  const double zeta = kPi / 2 - a, s = std::sin(a), c = std::cos(a);
  const double cosZeta = std::max(0.0, std::cos(zeta));
  switch (skyClass) {
    case SKY_CLEAR:
      // Divides by the clear-sky formula of luminance() taken at the zenith, where gamma equals
      // zeta and cosTheta is 1, so that the zenith gets exactly lz. A change to one formula must
      // be made in both.
      p[0] = float(lz / ((10 * std::exp(-3 * zeta) + 0.45 * cosZeta * cosZeta + 0.91) *
                         (1 - std::exp(-0.32))));
      p[2] = float(4000 * std::pow(a, 1.3));
      p[3] = float(12000 * std::pow(s, 0.3) * std::pow(c, 1.3));
      p[4] = float(8200 * std::sqrt(s));
      p[5] = float(6900 * s * c);
      break;
    case SKY_PARTLY_CLOUDY:
      p[0] = float(lz / ((5 * std::exp(-1.5 * zeta) + 0.526) * (1 - std::exp(-0.8))));
      p[2] = float(12000 * a);
      p[3] = float(30200 * std::pow(s, 0.8) * c);
      p[4] = float(22700 * s);
      p[5] = float(14100 * std::pow(s, 1.3) * c);
      break;
    default:
      // The shares 0.864 and 0.136 add up to 1 at the zenith. For lz = 1000, p[0] is about 1453
      // and p[1] about 335, and 0.5945 * 1453 + 0.4055 * 335 gives 1000 again.
      p[0] = float(0.864 * lz / std::exp(-0.52));
      p[1] = float(0.136 * lz / (1 - std::exp(-0.52)));
      p[2] = float(8500 * s);
      p[4] = float(10700 * s);
  }
}

}  // namespace photo

float skyLuminanceAt(const naturalLight *nl, const vec3 *d) {
  return float(luminanceToward(nl, d->x, d->y, d->z));
}

float skyLuminanceAtAngles(const naturalLight *nl, float theta, float phi) {
  // The cosine of the angle between two directions given by zenith angle and azimuth. Here phi is
  // measured like nl->azimuth, without the north rotation that sunDirection contains.
  const double cosGamma = std::cos(nl->azimuth - phi) * std::sin(nl->zenithAngle) * std::sin(theta) +
                          std::cos(theta) * std::cos(nl->zenithAngle);
  return float(luminance(nl, cosGamma, std::cos(theta)));
}

float skyIrradiance(const naturalLight *nl, const vec3 *n) {
  constexpr int kRings = 32, kSteps = 128;
  // 32 rings of pi / 64 cover the zenith angles from 0 to pi / 2.
  const double ringWidth = kPi / 64, stepWidth = 2 * kPi / kSteps;
  double sum = 0.0;
  for (int i = 0; i < kRings; ++i) {
    const double theta = (i + 0.5) * ringWidth;
    // The exact solid angle of a ring piece, so the pieces add up to 2 * pi whatever the number of
    // rings.
    const double solidAngle = (std::cos(i * ringWidth) - std::cos((i + 1) * ringWidth)) * stepWidth;
    const double st = std::sin(theta), ct = std::cos(theta);
    for (int j = 0; j < kSteps; ++j) {
      const double phi = (j + 0.5) * stepWidth - kPi - nl->settings.north;
      const double x = -st * std::sin(phi), y = -st * std::cos(phi), z = ct;
      const double facing = n->x * x + n->y * y + n->z * z;
      // Parts of the sky behind the plane are left out sample by sample, which
      // skyIrradianceSamples can do only for whole cells.
      if (facing > 0.0) sum += luminanceToward(nl, x, y, z) * facing * solidAngle;
    }
  }
  return float(sum);
}

skyModel *skyCreate(const naturalLight *nl) {
  constexpr int kBands = 5, kSectors = 20, kPerCell = 13;
  constexpr int kRings = kBands * kPerCell, kSteps = kSectors * kPerCell;
  skyModel *m = static_cast<skyModel *>(std::malloc(sizeof(skyModel)));
  // The cells must start at zero because the loops below add to them.
  vec3 *cells = static_cast<vec3 *>(std::calloc(kBands * kSectors, sizeof(vec3)));
  if (!m || !cells) {
    std::free(m);
    std::free(cells);
    return nullptr;
  }
  m->bandCount = kBands;
  m->sectorCount = kSectors;
  m->cells = cells;
  // 65 rings by 260 steps give 16900 samples, 13 by 13 to a cell.
  const double ringWidth = kPi / 2 / kRings, stepWidth = 2 * kPi / kSteps;
  for (int r = 0; r < kRings; ++r) {
    const double theta = (r + 0.5) * ringWidth;
    const double solidAngle = (std::cos(r * ringWidth) - std::cos((r + 1) * ringWidth)) * stepWidth;
    const double st = std::sin(theta), ct = std::cos(theta);
    for (int k = 0; k < kSteps; ++k) {
      const double phi = (k + 0.5) * stepWidth - kPi - nl->settings.north;
      const double x = -st * std::sin(phi), y = -st * std::cos(phi), z = ct;
      const double weight = luminanceToward(nl, x, y, z) * solidAngle;
      // Integer division finds the cell: ring 30 and step 100 fall in band 2 and sector 7, which
      // is cell 47.
      vec3 &cell = cells[(r / kPerCell) * kSectors + k / kPerCell];
      cell.x += float(weight * x);
      cell.y += float(weight * y);
      cell.z += float(weight * z);
    }
  }
  return m;
}

void skyFree(skyModel *m) {
  if (!m) return;
  std::free(m->cells);
  std::free(m);
}

float skyIrradianceSamples(const skyModel *m, const vec3 *n) {
  double sum = 0.0;
  for (int k = 0; k < m->bandCount * m->sectorCount; ++k) {
    const vec3 &c = m->cells[k];
    // The dot product stands for a whole cell, so one that straddles the plane's horizon counts
    // with its net value. That makes the sum approximate for tilted planes.
    sum += std::max(0.0, double(c.x * n->x + c.y * n->y + c.z * n->z));
  }
  return float(sum);
}

float skyVerticalTerm(const naturalLight *nl, float x) {
  const float *p = nl->skyParameters;
  if (nl->skyClass == SKY_OVERCAST) return p[2];
  const float k = std::cos(nl->azimuth - x);
  const float b = nl->skyClass == SKY_CLEAR ? 2.0f : 1.0f;
  // k is the cosine between the sun's azimuth and the facing, so the divisor stays at 2 or more.
  // Facing the sun, p[3] counts 1.5 times under a clear sky and once under a partly cloudy one.
  return k > 0.0f ? p[2] + p[3] * (k + b) / (3.0f - k) : 0.0f;
}

float skyVerticalTermLinear(const naturalLight *nl, float x) {
  const float *p = nl->skyParameters;
  if (nl->skyClass == SKY_OVERCAST) return p[4];
  const float k = std::cos(nl->azimuth - x);
  return k > 0.0f ? k * p[5] + p[4] : 0.0f;
}
