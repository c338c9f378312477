// Processing parameters: the values held here, their forwarding to the
// owning modules, the accuracy map, the display values and solSetDefaults.
#include <gtest/gtest.h>

#include <cfloat>

#include <cmath>
#include <cstdlib>
#include <string>

#include "analysisgrid.h"
#include "arealight.h"
#include "defaults_fixtures.h"
#include "emitter.h"
#include "fog.h"
#include "geomvec.h"
#include "linearlight.h"
#include "procparams.h"
#include "qvmessage.h"
#include "ray.h"
#include "receiver.h"
#include "progressive.h"
#include "qvnewprocess.h"
#include "qvtest.h"
#include "solapi.h"
#include "spatch.h"
#include "units.h"
#include "windowlight.h"

namespace {

// Renders a path list as a string that can be compared. The text from pathListToString belongs to
// the caller and is released with free, so it is copied into the result first. A null text becomes
// "(null)", because building a std::string from a null pointer is undefined, and a null then stays
// distinct from an empty list.
std::string listText(const pathList *list) {
  char *text = pathListToString(list);
  std::string result = text ? text : "(null)";
  std::free(text);
  return result;
}

// In a process of its own, which sees the values at load: a defaults file
// written then carries every one of them, so that reading it back after
// they changed restores them all. The exposure is the one the programs'
// users are told: brightness 50, contrast 100, the ambient term full.
TEST(ProcessingParametersAtLoad, ADefaultsFileWrittenAtLoadRestoresThem) {
  qvInNewProcess([] {
    QvScratchDir dir;
    const std::string name = dir.file("atload.txt");
    // The later steps need this file, so a failed write ends the body here and prints the last
    // message.
    ASSERT_EQ(defaultsWriteFile(name.c_str()), 1) << messageGetLastError();
    // Taken before anything is changed. The values at load are not the same set as the defaults:
    // the ambient term is on at load, while solSetDefaults switches it off.
    CurrentSettings atLoad;
    solSetDefaults();
    // Without this step the comparison below could pass on values that had simply never moved.
    moveSettingsAwayFromDefaults();
    ASSERT_EQ(defaultsReadFile(name.c_str()), 10) << messageGetLastError();
    CurrentSettings back;
    expectSameRecord(back.record, atLoad.record, "read back");
    EXPECT_EQ(solGetDisplayBrightness(), 50.0f);
    EXPECT_EQ(solGetDisplayContrast(), 100.0f);
    float strength = 0;
    EXPECT_EQ(solGetDisplayAmbient(&strength), 1);
    EXPECT_EQ(strength, 100.0f);
  });
}

using AccuracyMap = DefaultsSettingsTest;
using DisplayValues = DefaultsSettingsTest;
using ProcessingParameters = DefaultsSettingsTest;
using SolSetDefaults = DefaultsSettingsTest;
using SolutionStores = DefaultsSettingsTest;

// Covers setters that adjust what they are given, so the value read back may differ from the value
// set. The order of calls matters, since the limit on the area depends on the distance tolerance
// at that moment.
TEST_F(ProcessingParameters, HeldValuesAndTheirLimits) {
  // The tolerance is the lower limit in disguise: 0.5 squared is 0.25, so an area of 0.1 is lifted
  // to 0.25, while 0.3 is above it and is kept.
  geomSetDistanceTol(0.5f);
  solSetPreparationMinArea(0.1f);
  EXPECT_FLOAT_EQ(solGetPreparationMinArea(), 0.25f) << "raised to the tolerance square";
  solSetPreparationMinArea(0.3f);
  EXPECT_FLOAT_EQ(solGetPreparationMinArea(), 0.3f);
  // The square of a huge tolerance, or a huge area, is held to the largest float.
  geomSetDistanceTol(1e20f);
  // 1e20 squared is 1e40, beyond the largest float of about 3.4e38, so without the limit the
  // stored area would be infinite.
  solSetPreparationMinArea(0.3f);
  EXPECT_EQ(solGetPreparationMinArea(), FLT_MAX);
  // Back to a small tolerance, so that the FLT_MAX expected next comes from the infinite area and
  // not from the tolerance square.
  geomSetDistanceTol(0.5f);
  solSetPreparationMinArea(INFINITY);
  EXPECT_EQ(solGetPreparationMinArea(), FLT_MAX);

  struct Case {
    float accuracy, stored;
  };
  // Accuracies are held to 0..1, and a NaN is stored as 0. Checking the NaN with EXPECT_EQ is
  // possible because the stored value is a plain 0; a NaN would not even equal itself.
  const Case accuracies[] = {{1.7f, 1.0f}, {-2.0f, 0.0f}, {0.25f, 0.25f}, {NAN, 0.0f}};
  for (const Case &c : accuracies) {
    solSetSourceAccuracy(c.accuracy);
    EXPECT_EQ(solGetSourceAccuracy(), c.stored) << c.accuracy;
  }

  solSetVisibilityUseTextures(0);
  EXPECT_EQ(solGetVisibilityUseTextures(), 0);
  solSetSpatchUseTextures(0);
  EXPECT_EQ(solGetSpatchUseTextures(), 0);
  // Modes the engine does not know shadow as 0, and are held so.
  const struct {
    int given, held;
  } modes[] = {{2, 2}, {1, 1}, {3, 0}, {32767, 0}, {-1, 0}};
  for (const auto &m : modes) {
    solSetVisibilityMode(m.given);
    EXPECT_EQ(solGetVisibilityMode(), m.held) << m.given;
  }
}

TEST_F(ProcessingParameters, GeometryToleranceRefusesNegativeValues) {
  // A valid value goes in first, so that the loop can show a refused call leaving 0.002 in place
  // instead of clamping or clearing it.
  ASSERT_EQ(solSetGeometryLengthTolerance(0.002f), 1);
  EXPECT_EQ(geomGetDistanceTol(), 0.002f);
  for (float bad : {-1.0f, NAN}) {
    // Cleared in each round, so that the message checked below was set by this call and not by the
    // round before.
    messageClearError();
    EXPECT_EQ(solSetGeometryLengthTolerance(bad), 0) << bad;
    EXPECT_EQ(solGetGeometryLengthTolerance(), 0.002f) << bad;
    EXPECT_EQ(std::string(messageGetLastError()), "The value is out of range or not a number");
  }
}

// Values are set through the solSet calls and read through the getters of the modules that use
// them. A setter that only kept its own copy would pass a solGet check but fail here.
TEST_F(ProcessingParameters, ForwardedToTheirOwners) {
  solSetReceiverContrastThreshold(0.4f);
  solSetReceiverBoundedSubdivision(1);
  solSetReceiverCumulativeSubdivision(1);
  solSetReceiverMaxElementSize(3.0f);
  solSetReceiverMinElementSize(0.3f);
  EXPECT_EQ(receiverGetContrastThreshold(), 0.4f);
  EXPECT_EQ(receiverGetBoundedSubdivision(), 1);
  EXPECT_EQ(receiverGetCumulativeSubdivision(), 1);
  EXPECT_EQ(receiverGetMaxElementSize(), 3.0f);
  EXPECT_EQ(receiverGetMinElementSize(), 0.3f);

  // One call feeds three light modules. The window lights receive 4 x 7 = 28, while the solution
  // getter still reports the 7 that was given.
  solSetSourceSubdivisionThreshold(7.0f);
  EXPECT_EQ(linearLightGetSubdivisionThreshold(), 7.0f);
  EXPECT_EQ(areaLightGetSubdivisionThreshold(), 7.0f);
  EXPECT_EQ(windowLightGetSubdivisionThreshold(), 28.0f) << "windows split at four times it";
  EXPECT_EQ(solGetSourceSubdivisionThreshold(), 7.0f);
  // The linear light keeps a length, the area and window lights an area: 0.5 becomes 0.5 x 0.5 =
  // 0.25. The solution getter answers with the length again.
  solSetSourceMinElementSize(0.5f);
  EXPECT_EQ(linearLightGetMinElementSize(), 0.5f);
  EXPECT_EQ(areaLightGetMinElementArea(), 0.25f) << "an area: the size squared";
  EXPECT_EQ(windowLightGetMinElementArea(), 0.25f);
  EXPECT_EQ(solGetSourceMinElementSize(), 0.5f);

  solSetSpatchSeparationFactor(3.0f);
  EXPECT_EQ(spatchGetSeparation(), 3.0f);
  EXPECT_EQ(solGetSpatchSeparationFactor(), 3.0f);
  solSetSpatchSubdivisionThreshold(12.0f);
  EXPECT_EQ(spatchGetThreshold(), 12.0f);
  EXPECT_EQ(solGetSpatchSubdivisionThreshold(), 12.0f);
  solSetSpatchMinElementSize(0.05f);
  EXPECT_EQ(spatchGetMinElementSize(), 0.05f);
  EXPECT_EQ(solGetSpatchMinElementSize(), 0.05f);

  solSetVisibilityRayOffset(0.01f);
  EXPECT_EQ(rayGetOffset(), 0.01f);
  solSetVisibilityGridSize(4);
  EXPECT_EQ(emitterGetGridSize(), 4);
  EXPECT_EQ(solGetVisibilityGridSize(), 4);
}

TEST_F(AccuracyMap, ThresholdsAtBothEndsAndBack) {
  struct Case {
    float accuracy, threshold;
  };
  // Accuracy and threshold run in opposite directions: full accuracy gives the smallest threshold,
  // 0.2, and none gives 400. Accuracies outside 0..1 act like the nearer end.
  const Case ends[] = {{1.0f, 0.2f}, {0.0f, 400.0f}, {2.0f, 0.2f}, {-1.0f, 400.0f}};
  for (const Case &c : ends) {
    EXPECT_FLOAT_EQ(accuracyToThreshold(c.accuracy), c.threshold) << c.accuracy;
  }
  // A threshold of 0.1 lies below the smallest one the map produces, and it still yields no more
  // than full accuracy.
  EXPECT_EQ(accuracyFromThreshold(0.1f), 1.0f);
  EXPECT_EQ(accuracyFromThreshold(400.0f), 0.0f);
  // Inside the range the two functions must undo each other. The strict comparisons show that the
  // threshold was not simply held at an end, where the way back would lose the accuracy.
  for (float a : {0.1f, 0.5f, 0.9f}) {
    float t = accuracyToThreshold(a);
    EXPECT_GT(t, 0.2f);
    EXPECT_LT(t, 400.0f);
    EXPECT_NEAR(accuracyFromThreshold(t), a, 1e-5) << a;
  }
}

TEST_F(AccuracyMap, AppliedAccuracySetsThresholdsSeparationAndGrid) {
  struct Case {
    float accuracy, separation;
    int gridSize;
  };
  // The expected separations equal five times the accuracy squared: 0.5 gives 5 x 0.25 = 1.25 and
  // 0.8 gives 5 x 0.64 = 3.2. The grid sizes are the same numbers without their fraction: 1, 3 and
  // 5. An accuracy of 3 behaves like 1.
  const Case cases[] = {{0.5f, 1.25f, 1}, {1.0f, 5.0f, 5}, {0.8f, 3.2f, 3}, {3.0f, 5.0f, 5}};
  for (const Case &c : cases) {
    solApplySourceAccuracy(c.accuracy);
    float threshold = accuracyToThreshold(c.accuracy);
    // The source and the spatch subdivision share a single threshold, the one accuracyToThreshold
    // gives.
    EXPECT_FLOAT_EQ(solGetSourceSubdivisionThreshold(), threshold) << c.accuracy;
    EXPECT_FLOAT_EQ(solGetSpatchSubdivisionThreshold(), threshold) << c.accuracy;
    EXPECT_FLOAT_EQ(solGetSpatchSeparationFactor(), c.separation) << c.accuracy;
    EXPECT_EQ(solGetVisibilityGridSize(), c.gridSize) << c.accuracy;
  }
}

// Expected accuracies from a separate transcription of the search.
TEST_F(AccuracyMap, OldThresholdsBecomeAccuracies) {
  struct Case {
    float threshold, accuracy;
  };
  // This is not the inverse of accuracyToThreshold: here the accuracy rises with the threshold,
  // from 0 for zero or negative ones to 0.52, where it stays from 0.9 upwards.
  const Case cases[] = {{0.0f, 0.0f},  {-3.0f, 0.0f}, {0.3f, 0.06f}, {0.5f, 0.2f},
                        {0.7f, 0.46f}, {0.9f, 0.52f}, {1.0f, 0.52f}, {5.0f, 0.52f}};
  for (const Case &c : cases) {
    EXPECT_NEAR(thresholdToAccuracy(c.threshold), c.accuracy, 1e-5) << c.threshold;
  }
}

TEST_F(DisplayValues, LimitsAndSolutionForms) {
  // Each channel is held to 0..255 on its own, so 300 becomes 255 and -5 becomes 0, while 20
  // passes unchanged.
  solSetDisplayBackground(300, -5, 20);
  uint16_t r, g, b;
  solGetDisplayBackground(&r, &g, &b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 20);
  displayGetBackgroundColor(nullptr, &g, nullptr);  // null pointers are skipped
  EXPECT_EQ(g, 0);

  // A speed of 0 is raised to 1, the lowest value expected here.
  solSetDisplaySpeed(0);
  EXPECT_EQ(displayGetOldSpeed(), 1);
  solSetDisplaySpeed(7);
  EXPECT_EQ(solGetDisplaySpeed(), 7);

  // Strength and switch are separate: the 40 is kept although the term is off. The getter returns
  // the switch and accepts a null pointer for the strength.
  solSetDisplayAmbient(40.0f, 0);
  EXPECT_EQ(displayGetAmbientStrength(), 40.0f);
  EXPECT_EQ(solGetDisplayAmbient(nullptr), 0);
  // A contrast above the default of 100 is kept as given.
  solSetDisplayContrast(120.0f);
  EXPECT_EQ(displayGetContrast(), 120.0f);
  solSetDisplayBrightness(30.0f);
  EXPECT_EQ(displayGetBrightness(), 30.0f);
}

TEST_F(SolutionStores, NamesAndPathListsAreCopies) {
  std::string name(600, 'n');  // longer than any fixed field the old code had
  solSetWriteName(name.c_str());
  EXPECT_EQ(std::string(solGetWriteName()), name);
  // A null clears the stored name, so the getter returns null and not an empty string.
  solSetWriteName(nullptr);
  EXPECT_EQ(solGetWriteName(), nullptr);
  solSetReadName("in.zr");
  EXPECT_EQ(std::string(solGetReadName()), "in.zr");

  pathList *mine = pathListCreate("/lamps;/more/lamps");
  solSetLidPathList(mine);
  // The caller's list is destroyed before the stored one is read. A setter that kept the pointer
  // would leave the next line reading freed memory.
  pathListDestroy(mine);
  EXPECT_EQ(listText(solGetLidPathList()), "/lamps;/more/lamps");
  // Unlike the names, a null list is ignored and the earlier list stays.
  solSetLidPathList(nullptr);
  EXPECT_EQ(listText(solGetLidPathList()), "/lamps;/more/lamps");
  EXPECT_EQ(listText(solGetTexturePathList()), "");
}

TEST_F(SolSetDefaults, EverySettingBackToItsDefault) {
  // Move everything away from its default first.
  solSetUnitsLength(UNIT_FEET);
  solSetUnitsLight(UNIT_AMERICAN);
  solSetUnitsTime(UNIT_HOURS);
  solSetDisplayAmbient(3.0f, 1);
  solSetDisplayBrightness(1.0f);
  solSetDisplayContrast(1.0f);
  solSetDisplaySpeed(9);
  solSetDisplayBackground(1, 2, 3);
  geomSetDistanceTol(0.1f);
  geomSetRelativeTol(0.5f);
  solSetReadName("a");
  solSetWriteName("b");
  radSetIterationLimit(5);
  radSetStopFraction(0.5f);
  solSetReceiverContrastThreshold(0.1f);
  solSetReceiverCumulativeSubdivision(1);
  solSetReceiverBoundedSubdivision(1);
  solSetReceiverMaxElementSize(9.0f);
  solSetReceiverMinElementSize(9.0f);
  solSetSpatchMinElementSize(9.0f);
  solSetSourceMinElementSize(9.0f);
  solSetSourceAccuracy(0.9f);
  solSetSourceSubdivisionThreshold(9.0f);
  solSetSpatchSubdivisionThreshold(9.0f);
  solSetSpatchSeparationFactor(9.0f);
  solSetSpatchUseTextures(0);
  solSetVisibilityMode(2);
  solSetVisibilityGridSize(9);
  solSetVisibilityRayOffset(9.0f);
  solSetVisibilityUseTextures(0);
  // Well above the square of the tolerance set earlier, 0.1 x 0.1 = 0.01, so the limit does not
  // alter it.
  solSetPreparationMinArea(9.0f);
  fogSetFunction(2);
  fogSetDensity(0.5f);
  analysisGridSetOn(1);
  analysisGridSetPrecision(3);
  // Both variables must be in place before solSetDefaults, which takes the path lists from the
  // environment: one is given two folders, the other is unset and must produce an empty list.
  ScopedEnv ies("KIV_IES_PATH", "/ies/one;/ies/two");
  ScopedEnv textures("KIV_TEXTURE_PATH", nullptr);

  solSetDefaults();

  EXPECT_EQ(solGetUnitsLength(), UNIT_METERS);
  EXPECT_EQ(solGetUnitsLight(), UNIT_INTERNATIONAL);
  EXPECT_EQ(solGetUnitsTime(), UNIT_SECONDS);
  float strength;
  EXPECT_EQ(solGetDisplayAmbient(&strength), 0);
  EXPECT_EQ(strength, 100.0f);
  EXPECT_EQ(solGetDisplayBrightness(), 50.0f);
  EXPECT_EQ(solGetDisplayContrast(), 100.0f);
  EXPECT_EQ(solGetDisplaySpeed(), 1);
  uint16_t r, g, b;
  solGetDisplayBackground(&r, &g, &b);
  // The channels are unsigned and are added as int, so a sum of 0 means that each one is 0.
  EXPECT_EQ(r + g + b, 0);
  EXPECT_EQ(geomGetDistanceTol(), 0.0005f);
  EXPECT_EQ(geomGetRelativeTol(), 1e-7f);
  EXPECT_EQ(solGetReadName(), nullptr);
  EXPECT_EQ(solGetWriteName(), nullptr);
  EXPECT_EQ(radGetIterationLimit(), 1000000);
  EXPECT_EQ(radGetStopFraction(), 0.0f);
  EXPECT_EQ(solGetReceiverContrastThreshold(), 0.75f);
  EXPECT_EQ(solGetReceiverCumulativeSubdivision(), 0);
  EXPECT_EQ(solGetReceiverBoundedSubdivision(), 0);
  EXPECT_EQ(solGetReceiverMaxElementSize(), 2.0f);
  EXPECT_EQ(solGetReceiverMinElementSize(), 0.2f);
  EXPECT_EQ(solGetSpatchMinElementSize(), 0.2f);
  EXPECT_EQ(solGetSourceMinElementSize(), 0.2f);
  EXPECT_EQ(solGetSourceAccuracy(), 0.5f);
  // The thresholds follow from the default accuracy of 0.5, but the separation and grid size do
  // not: applying 0.5 would give 1.25 and 1, whereas the defaults are 5 and 2.
  EXPECT_EQ(solGetSourceSubdivisionThreshold(), accuracyToThreshold(0.5f));
  EXPECT_EQ(solGetSpatchSubdivisionThreshold(), accuracyToThreshold(0.5f));
  EXPECT_EQ(solGetSpatchSeparationFactor(), 5.0f);
  EXPECT_EQ(solGetSpatchUseTextures(), 1);
  EXPECT_EQ(solGetVisibilityMode(), 0);
  EXPECT_EQ(solGetVisibilityGridSize(), 2);
  EXPECT_EQ(solGetVisibilityRayOffset(), 0.005f);
  EXPECT_EQ(solGetVisibilityUseTextures(), 1);
  // The default tolerance squared, 0.0005 x 0.0005 = 2.5e-7, is far below 0.01, so this default is
  // not raised.
  EXPECT_EQ(solGetPreparationMinArea(), 0.01f);
  EXPECT_EQ(fogGetFunction(), 0);
  EXPECT_EQ(fogGetDensity(), 0.0f);
  color fog;
  fogGetColor(&fog);
  EXPECT_EQ(fog.r + fog.g + fog.b, 3.0f);
  EXPECT_EQ(analysisGridIsOn(), 0);
  EXPECT_EQ(analysisGridGetPrecision(), 6);
  vec3 spacing;
  analysisGridGetSpacing(&spacing);
  EXPECT_EQ(spacing.x + spacing.y + spacing.z, 3.0f);
  EXPECT_EQ(listText(solGetLidPathList()), "/ies/one;/ies/two");
  EXPECT_EQ(listText(solGetTexturePathList()), "");
}

}  // namespace
