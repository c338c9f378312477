// Energy conservation end to end through the solution API: a closed cube
// built from a model, lit by a point light, iterated to a small unshot ratio.
#include <gtest/gtest.h>

#include "lid.h"
#include "lidframe.h"
#include "measures.h"
#include "procparams.h"
#include "receiver.h"
#include "solapi_fixtures.h"

using namespace solfix;

// A closed 4 m cube of effective reflectance 0.5, lit by a 1000 lm
// isotropic point light at its centre, iterated until the unshot ratio is
// at most 0.01.
//
// Absorbed power: each surface absorbs (1 - rho) of the light it receives,
// so absorbed = sum over surfaces of (1 - rho) x surfaceColorAreaSum (the
// incident power: each leaf's mean corner irradiance times its area). In a
// closed room everything emitted is absorbed in the end; what is still
// unshot (at most 1% of the power) has not been yet, hence 1000 lm +- 2%.
//
// Exitance: rho x the area-weighted mean irradiance, sum(rho x incident
// power) / total area. Analytically the light interreflects without loss
// but absorption: mean irradiance = flux / (area (1 - rho)), so the mean
// exitance is rho flux / (area (1 - rho)) = 0.5 x 1000 / (96 x 0.5), within 3%.
//
// Elements of 0.25 m keep the error of interpolating the irradiance
// between element corners well inside the margins. `subdivisionThreshold`
// is the shooting patches' own.
static void closedCube(SolutionTest *t, float subdivisionThreshold) {
  constexpr float kFlux = 1000.0f, kRho = 0.5f, kSide = 4.0f;
  t->addCube({0, 0, 0}, kSide);
  ASSERT_EQ(t->build(), 1);
  solSetReceiverMaxElementSize(0.25f);
  solSetReceiverMinElementSize(0.1f);
  solSetSpatchSubdivisionThreshold(subdivisionThreshold);
  attr *grey_ = t->grey_;
  ASSERT_FLOAT_EQ(grey_->effectiveReflectance.g, kRho);

  lid isotropic;
  lidInit(&isotropic);
  lidMakeIsotropic(&isotropic, kFlux);
  vec3 centre{kSide / 2, kSide / 2, kSide / 2};
  color white{1, 1, 1};
  light *bulb = solCreatePointLight(0, &centre, &white, &white, &isotropic, nullptr, nullptr);
  lidFree(&isotropic);
  ASSERT_NE(bulb, nullptr);

  solSetTermination(1000, 0.0f);
  int steps = 0;
  while (solUnshotRatio() > 0.01f && steps < 500) {
    ASSERT_EQ(solIterate(), 1) << "step " << steps;
    ++steps;
  }
  ASSERT_LE(solUnshotRatio(), 0.01f) << steps << " steps";

  float absorbed = 0.0f, exitanceSum = 0.0f, area = 0.0f;
  for (solSurface *s : solfix::surfaces()) {
    color incident;
    surfaceColorAreaSum(s, &incident);
    absorbed += (1.0f - s->attr->effectiveReflectance.g) * incident.g;
    exitanceSum += s->attr->effectiveReflectance.g * incident.g;
    area += surfArea(s);
  }
  EXPECT_NEAR(area, 6 * kSide * kSide, 1e-2f);
  EXPECT_NEAR(absorbed, kFlux, 0.02f * kFlux);
  float analytic = kRho * kFlux / (area * (1.0f - kRho));
  EXPECT_NEAR(exitanceSum / area, analytic, 0.03f * analytic);
  EXPECT_EQ(solGetIterationCount(), steps);
}

// Shooting patches shot whole (the threshold the kind starts with).
TEST_F(SolutionTest, ClosedCubeConservesEnergy) { closedCube(this, 10.0f); }

// The same at the processing defaults' threshold, where the shooting
// patches are subdivided down their element trees near the receivers and
// used whole farther off.
TEST_F(SolutionTest, ClosedCubeConservesEnergyWithSubdividedShooters) {
  closedCube(this, accuracyToThreshold(0.5f));
}
