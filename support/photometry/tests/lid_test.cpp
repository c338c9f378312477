/*
 * Checks the lid, a description of how a luminaire spreads its light, through the flux and
 * intensity it reports. Table tests create a table, fill in its values, finish it and hand it to a
 * lid, which takes over its memory. A table that does not reach a lid has to be freed by the test
 * itself, while the Lid wrapper frees the lids. Angles are in radians, so values in degrees are
 * multiplied by kDeg.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "lid.h"
#include "photo_test_util.h"
#include "photoerror.h"
#include "qvmessage.h"

namespace {

using namespace phototest;

// A constant table of `candela`, with the given angles (degrees).
void makeTable(lid *l, std::initializer_list<float> vertical, std::initializer_list<float> horizontal,
               int symmetry, float candela, float flux = 0.0f) {
  lidTable t{};
  // ASSERT_TRUE returns from this helper only: after a failure the calling test is marked failed
  // but runs on with the lid it passed in.
  ASSERT_TRUE(lidTableCreate(&t, int(vertical.size()), int(horizontal.size()), symmetry, 0));
  int i = 0;
  for (float v : vertical) lidTableSetVertical(&t, i++, v * kDeg);
  int j = 0;
  for (float h : horizontal) lidTableSetHorizontal(&t, j++, h * kDeg);
  for (i = 0; i < t.verticalCount; ++i)
    for (j = 0; j < t.horizontalCount; ++j) lidTableSetIntensity(&t, i, j, candela);
  ASSERT_TRUE(lidTableFinish(&t));
  // A flux of 0 leaves the flux to be integrated from the table; a positive one is taken as given.
  lidMakeGoniometric(l, flux, nullptr, &t);
}

TEST(Lid, IsotropicOfFourPiHasUnitIntensityEverywhere) {
  Lid l;
  lidMakeIsotropic(&l, 4.0f * kPi);
  EXPECT_FLOAT_EQ(lidGetIntensity(&l), 1.0f);
  EXPECT_FLOAT_EQ(lidGetFlux(&l), 4.0f * kPi);
  const vec3 dirs[] = {{0, 0, 1}, {0, 0, -3}, {1, 2, 3}, {-1, 0, 0}};
  for (const vec3 &d : dirs) EXPECT_FLOAT_EQ(lidIntensityAt(&l, &d), 1.0f);
  EXPECT_FLOAT_EQ(lidIntensityAtAngles(&l, 2.0f, 1.0f), 1.0f);
}

TEST(Lid, NegativeFluxCountsAsZero) {
  Lid l;
  lidMakeDiffuse(&l, -5.0f);
  EXPECT_EQ(lidGetFlux(&l), 0.0f);
  lidSetIntensity(&l, -2.0f);
  EXPECT_EQ(lidGetIntensity(&l), 0.0f);
}

TEST(Lid, SpotExponentFluxAndCut) {
  Lid l;
  // The cosine of the field half angle comes before that of the beam. At the beam angle the
  // intensity is half, so cos(30)^n = 0.5 gives n = ln 0.5 / ln 0.866 = 4.819.
  lidMakeSpot(&l, 1000.0f, std::cos(45 * kDeg), std::cos(30 * kDeg));
  EXPECT_NEAR(lidSpotGetExponent(&l), std::log(0.5) / std::log(std::cos(30 * M_PI / 180)), 1e-4);
  EXPECT_NEAR(lidSpotGetExponent(&l), 4.818, 1e-3);
  EXPECT_NEAR(lidGetFlux(&l), 1000.0f, 0.01f);
  // The flux also matches a numeric integral of the intensity over the sphere.
  double sum = 0;
  const int steps = 20000;
  for (int k = 0; k < steps; ++k) {
    double theta = (k + 0.5) * M_PI / steps;
    vec3 d = {float(std::sin(theta)), 0.0f, float(std::cos(theta))};
    // The spot is symmetric about its axis, so one slice at y = 0 is enough and the sum is
    // multiplied by 2 pi below.
    sum += lidIntensityAt(&l, &d) * std::sin(theta) * (M_PI / steps);
  }
  EXPECT_NEAR(2 * M_PI * sum, 1000.0, 2.0);

  float at50 = std::cos(50 * kDeg);
  vec3 d50 = {std::sin(50 * kDeg), 0.0f, at50};
  // The two queries differ between the field angle and 90 degrees: by direction the light is cut
  // off at 45 degrees, by angles the cosine power runs on. Behind the lamp both give 0.
  EXPECT_EQ(lidIntensityAt(&l, &d50), 0.0f);
  EXPECT_NEAR(lidIntensityAtAngles(&l, 50 * kDeg, 0.0f),
              lidGetIntensity(&l) * std::pow(at50, lidSpotGetExponent(&l)), 1e-3);
  vec3 back = {1.0f, 0.0f, -0.1f};
  EXPECT_EQ(lidIntensityAt(&l, &back), 0.0f);
  EXPECT_EQ(lidIntensityAtAngles(&l, 95 * kDeg, 0.0f), 0.0f);
  EXPECT_NEAR(lidGetHalfAngle(&l), 45 * kDeg, 1e-5);
}

// A lid without a table still answers the table queries. A diffuse flux of pi gives pi / pi = 1 at
// row 0, falling to 0 at row 31, which is 90 degrees.
TEST(Lid, AnalyticTableView) {
  Lid l;
  lidMakeDiffuse(&l, kPi);
  EXPECT_EQ(lidGetSymmetry(&l), 3);
  EXPECT_EQ(lidGetVerticalCount(&l), 32);
  EXPECT_EQ(lidGetHorizontalCount(&l), 1);
  EXPECT_NEAR(lidGetVerticalAngle(&l, 31), kPi / 2, 1e-6);
  EXPECT_FLOAT_EQ(lidGetCandela(&l, 0, 0), 1.0f);
  EXPECT_NEAR(lidGetCandela(&l, 31, 0), 0.0f, 1e-6);
  lidFrame f;
  EXPECT_EQ(lidGetFrame(&l, &f), 1);
  EXPECT_EQ(f.m[0], 1.0f);
  EXPECT_EQ(f.m[4], 1.0f);
  EXPECT_EQ(f.m[8], 1.0f);
}

TEST(Lid, ConstantAxialTableIntegratesToFourPiC) {
  const float c = 250.0f;
  Lid l;
  makeTable(&l, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 170, 180},
            {0}, 3, c);
  EXPECT_FLOAT_EQ(lidGetIntensity(&l), c);
  EXPECT_NEAR(lidGetFlux(&l), 4 * kPi * c, 4 * kPi * c * 0.005);
}

// A table may store just part of the circle, but the flux must count all of it. "none" stops at
// 270 of 360 degrees and "bilateral held" at 135 of 180; leaving out either gap would lose a
// quarter of the flux, far more than the 0.5 percent allowed.
TEST(Lid, ConstantSymmetricTablesIntegrateToFourPiC) {
  struct Case {
    const char *name;
    std::initializer_list<float> horizontal;
    int symmetry;
  } cases[] = {
      {"quadrant", {0, 30, 60, 90}, 2},
      {"bilateral", {0, 45, 90, 135, 180}, 1},
      {"none", {0, 90, 180, 270}, 0},
      {"bilateral held", {0, 45, 90, 135}, 1},
  };
  for (const Case &cs : cases) {
    Lid l;
    makeTable(&l, {0, 22.5f, 45, 67.5f, 90, 112.5f, 135, 157.5f, 180}, cs.horizontal, cs.symmetry, 3.0f);
    EXPECT_NEAR(lidGetFlux(&l), 4 * kPi * 3.0f, 4 * kPi * 3.0f * 0.005) << cs.name;
    vec3 d = {0.3f, -0.7f, 0.2f};
    EXPECT_NEAR(lidIntensityAt(&l, &d), 3.0f, 1e-4) << cs.name;
  }
}

// The table alone would integrate to 4 pi * 10, about 125.7. The given flux replaces that without
// rescaling the intensity.
TEST(Lid, GivenFluxOverridesTableIntegral) {
  Lid l;
  makeTable(&l, {0, 90, 180}, {0}, 3, 10.0f, 500.0f);
  EXPECT_NEAR(lidGetFlux(&l), 500.0f, 1e-3);
  EXPECT_FLOAT_EQ(lidGetIntensity(&l), 10.0f);
}

TEST(Lid, TableInterpolatesAndMirrors) {
  // Bilateral: values rise with the horizontal angle; a mirrored direction
  // (phi -> -phi) must give the same value, and table nodes are exact.
  lidTable t{};
  ASSERT_TRUE(lidTableCreate(&t, 5, 5, 1, 0));
  // The default angles are 45 degrees apart on both axes. At (90, 45) i is 2 and j is 1, so the
  // value is 125; at (67.5, 67.5), halfway between nodes, it is 122.5.
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) lidTableSetIntensity(&t, i, j, 100.0f + 10.0f * i + j * 5.0f);
  ASSERT_TRUE(lidTableFinish(&t));
  Lid l;
  lidMakeGoniometric(&l, 0.0f, nullptr, &t);
  EXPECT_EQ(t.candela, nullptr);
  EXPECT_NEAR(lidIntensityAtAngles(&l, 90 * kDeg, 45 * kDeg), 100 + 20 + 5, 1e-3);
  EXPECT_NEAR(lidIntensityAtAngles(&l, 45 * kDeg, 135 * kDeg), 100 + 10 + 15, 1e-3);
  EXPECT_NEAR(lidIntensityAtAngles(&l, 60 * kDeg, 100 * kDeg),
              lidIntensityAtAngles(&l, 60 * kDeg, -100 * kDeg), 1e-3);
  // Linear data is reproduced between the nodes.
  EXPECT_NEAR(lidIntensityAtAngles(&l, 67.5f * kDeg, 67.5f * kDeg), 100 + 15 + 7.5f, 1e-2);
}

TEST(Lid, QuadrantTableOfTwoColumnsStaysInside) {
  Lid l;
  lidTable t{};
  ASSERT_TRUE(lidTableCreate(&t, 3, 2, 2, 0));
  for (int i = 0; i < 3; ++i) {
    lidTableSetIntensity(&t, i, 0, 10.0f);
    lidTableSetIntensity(&t, i, 1, 20.0f);
  }
  ASSERT_TRUE(lidTableFinish(&t));
  lidMakeGoniometric(&l, 0.0f, nullptr, &t);
  // Quadrant symmetry folds the angle into 0 to 90 degrees: 150 becomes 30, 200 becomes 20 and 300
  // becomes 60. The result then lies between the two columns, with 1 to spare.
  for (float phi : {0.0f, 30.0f, 90.0f, 150.0f, 200.0f, 300.0f}) {
    float v = lidIntensityAtAngles(&l, 45 * kDeg, phi * kDeg);
    EXPECT_GE(v, 9.0f) << phi;
    EXPECT_LE(v, 21.0f) << phi;
  }
  EXPECT_NEAR(lidIntensityAtAngles(&l, 45 * kDeg, 270 * kDeg), 20.0f, 1e-3);
}

TEST(Lid, NoSymmetryWrapsPastTheLastColumn) {
  lidTable t{};
  ASSERT_TRUE(lidTableCreate(&t, 3, 4, 0, 0));
  for (int j = 0; j < 4; ++j) {
    // The default angles of four columns would end at 360 * 4 / 5 = 288 degrees, so the 90 degree
    // steps are set by hand.
    lidTableSetHorizontal(&t, j, j * 90 * kDeg);
    for (int i = 0; i < 3; ++i) lidTableSetIntensity(&t, i, j, j == 0 ? 40.0f : 10.0f);
  }
  ASSERT_TRUE(lidTableFinish(&t));
  Lid l;
  lidMakeGoniometric(&l, 0.0f, nullptr, &t);
  // Between 270 and 360 the value climbs back toward column 0.
  EXPECT_GT(lidIntensityAtAngles(&l, kPi / 2, 330 * kDeg), lidIntensityAtAngles(&l, kPi / 2, 290 * kDeg));
  EXPECT_NEAR(lidIntensityAtAngles(&l, kPi / 2, 359.99f * kDeg), 40.0f, 0.1f);
}

TEST(Lid, TypeCodeOneIsDarkPastTheLastAngle) {
  lidTable t{};
  // The last argument is the type code. With 1 the circle is not closed, so 100 degrees, past the
  // last column at 90, gives 0 instead of wrapping round.
  ASSERT_TRUE(lidTableCreate(&t, 3, 3, 0, 1));
  for (int j = 0; j < 3; ++j) {
    lidTableSetHorizontal(&t, j, j * 45 * kDeg);
    for (int i = 0; i < 3; ++i) lidTableSetIntensity(&t, i, j, 5.0f);
  }
  ASSERT_TRUE(lidTableFinish(&t));
  Lid l;
  lidMakeGoniometric(&l, 0.0f, nullptr, &t);
  EXPECT_NEAR(lidIntensityAtAngles(&l, 1.0f, 80 * kDeg), 5.0f, 1e-4);
  EXPECT_EQ(lidIntensityAtAngles(&l, 1.0f, 100 * kDeg), 0.0f);
}

TEST(Lid, VerticalRangeLimitsTheTable) {
  Lid l;
  makeTable(&l, {0, 45, 90}, {0}, 3, 7.0f);
  vec3 down = {0, 0, -1};
  // Angles beyond the last row are dark, not held at its value; the last row itself, at 90
  // degrees, still counts.
  EXPECT_EQ(lidIntensityAt(&l, &down), 0.0f);
  EXPECT_NEAR(lidIntensityAtAngles(&l, 90 * kDeg, 0.0f), 7.0f, 1e-4);
}

TEST(Lid, TableAngleRules) {
  lidTable t{};
  ASSERT_TRUE(lidTableCreate(&t, 3, 1, 3, 0));
  lidTableSetVertical(&t, 2, 3.143f);
  EXPECT_FLOAT_EQ(t.verticalAngles[2], kPi);
  lidTableSetVertical(&t, 2, 3.2f);
  EXPECT_FLOAT_EQ(t.verticalAngles[2], 3.2f);
  EXPECT_TRUE(lidTableFinish(&t));
  lidTableFree(&t);

  // The limits have a tolerance: 0.2 degrees over is 0.0035 rad and passes, 1 degree over is
  // 0.0175 rad and fails. Message 0 marks a table that must be accepted.
  struct Case {
    const char *name;
    int symmetry;
    std::initializer_list<float> vertical;
    std::initializer_list<float> horizontal;
    int message;
  } cases[] = {
      {"vertical decreases", 3, {0, 90, 80}, {0}, 19589},
      {"horizontal decreases", 1, {0, 90}, {0, 90, 80}, 19590},
      {"first horizontal not 0", 1, {0, 90}, {1, 180}, 19591},
      {"none past 360", 0, {0, 90}, {0, 180, 361}, 19592},
      {"bilateral past 180", 1, {0, 90}, {0, 181}, 19593},
      {"quadrant past 90", 2, {0, 90}, {0, 91}, 19594},
      {"equal neighbours pass", 2, {0, 90, 90}, {0, 90, 90}, 0},
      {"within tolerance passes", 2, {0, 90}, {-0.2f, 90.2f}, 0},
  };
  for (const Case &cs : cases) {
    lidTable tt{};
    ASSERT_TRUE(lidTableCreate(&tt, int(cs.vertical.size()), int(cs.horizontal.size()), cs.symmetry, 0));
    int i = 0;
    for (float v : cs.vertical) lidTableSetVertical(&tt, i++, v * kDeg);
    int j = 0;
    for (float h : cs.horizontal) lidTableSetHorizontal(&tt, j++, h * kDeg);
    messageClearError();
    int ok = lidTableFinish(&tt);
    EXPECT_EQ(ok, cs.message == 0) << cs.name;
    if (cs.message) {
      // A refused finish has already dropped the candela array; lidTableFree is still called after
      // it.
      EXPECT_EQ(tt.candela, nullptr) << cs.name;
      std::string expected = messageTextLookup("qvmsg", cs.message).substr(0, 20);
      EXPECT_EQ(std::string(messageGetLastError()).substr(0, 20), expected) << cs.name;
    }
    lidTableFree(&tt);
  }
}

TEST(Lid, TableCreateDefaults) {
  lidTable t{};
  ASSERT_TRUE(lidTableCreate(&t, 3, 3, 0, 0));
  EXPECT_FLOAT_EQ(t.verticalAngles[1], kPi / 2);
  EXPECT_FLOAT_EQ(t.horizontalAngles[2], 2 * kPi * 3 / 4);  // R = 2 pi n / (n + 1)
  lidTableFree(&t);
  // One column cannot vary with the horizontal angle, so symmetry 1 becomes 3, and symmetry 3 cuts
  // four columns to one. Loops must therefore use the counts in the table, not those asked for.
  ASSERT_TRUE(lidTableCreate(&t, 2, 1, 1, 0));
  EXPECT_EQ(t.symmetry, 3);
  lidTableFree(&t);
  ASSERT_TRUE(lidTableCreate(&t, 2, 4, 3, 0));
  EXPECT_EQ(t.horizontalCount, 1);
  lidTableFree(&t);
}

TEST(Lid, CopyIsDeep) {
  Lid a, b;
  makeTable(&a, {0, 90, 180}, {0, 90}, 2, 12.0f);
  ASSERT_TRUE(lidCopy(&b, &a));
  EXPECT_NE(b.l.table.candela, a.l.table.candela);
  EXPECT_EQ(lidGetFlux(&b), lidGetFlux(&a));
  lidMakeIsotropic(&a, 1.0f);  // releases a's table; b keeps its own
  EXPECT_FLOAT_EQ(lidGetCandela(&b, 1, 1), 12.0f);
}

TEST(Lid, CompareAngles) {
  // Angles closer than a threshold between 0.004 and 0.005 rad count as equal; otherwise the
  // result is the sign of the difference.
  EXPECT_EQ(lidCompareAngles(0.004f, 0.0f), 0);
  EXPECT_EQ(lidCompareAngles(0.005f, 0.0f), 1);
  EXPECT_EQ(lidCompareAngles(0.0f, 0.005f), -1);
}

TEST(Lid, InverseSquareAndScale) {
  Lid l;
  lidMakeIsotropic(&l, 4 * kPi * 8);
  // The intensity is 8, so distance 2 gives 8 / 4 = 2. A negative scale below is ignored, whereas
  // lidSetIntensity turns a negative value into 0.
  EXPECT_FLOAT_EQ(lidInverseSquare(&l, 2.0f), 2.0f);
  EXPECT_EQ(lidInverseSquare(&l, -1.0f), -1.0f);
  lidScaleIntensity(&l, -3.0f);
  EXPECT_FLOAT_EQ(lidGetIntensity(&l), 8.0f);
  lidScaleIntensity(&l, 0.5f);
  EXPECT_FLOAT_EQ(lidGetIntensity(&l), 4.0f);
}

TEST(Lid, DescribeNamesTheKind) {
  Lid l;
  lidMakeSpot(&l, 1, 0.5f, 0.9f);
  EXPECT_EQ(std::string(lidDescribe(&l)), messageTextLookup("qvmsg", 19587));
}

// A long text is cut, not refused. Code -1 empties the slot as photoClearError does, and an empty
// slot reads as null.
TEST(PhotoError, SlotKeepsAtMost127Bytes) {
  photoSetError(19817, std::string(300, 'x').c_str());
  ASSERT_NE(photoGetError(), nullptr);
  EXPECT_EQ(std::strlen(photoGetError()), 127u);
  photoClearError();
  EXPECT_EQ(photoGetError(), nullptr);
  photoSetError(19792);
  EXPECT_NE(photoGetError(), nullptr);
  photoSetError(-1);
  EXPECT_EQ(photoGetError(), nullptr);
}

}  // namespace
