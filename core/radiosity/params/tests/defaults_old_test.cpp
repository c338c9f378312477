// The old fixed-line defaults form: the lines of the newest and the oldest
// version, the header search, early ends, mismatches and words too long for
// their fields.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "analysisgrid.h"
#include "defaults_fixtures.h"
#include "fog.h"
#include "procparams.h"
#include "qvmessage.h"
#include "solapi.h"
#include "units.h"

namespace {

// Feeds texts in the old line form to defaultsReadOld and then looks at the settings it changed.
// The refusal tests each change one piece of this complete version-7 text, so the line number in
// the error can only point at that piece. A read gives back the version of the form, or -1 when
// the text is refused. Settings are process-wide: the fixture resets them around each test, and
// some loops reset or plant values again for each case.
const char kVersion7[] =
    "Helvantrix Defaults (V7)\n"
    "Units : Feet\n"
    "Lighting Units : AS\n"
    "Time Units : Minutes\n"
    "Ambient : 40 On\n"
    "Brightness : 55\n"
    "Contrast : 30\n"
    "Ray Offset : 0.01\n"
    "Length Tolerance : 0.002\n"
    "Receiver Size Bounds : 1 4\n"
    "Source Size Bounds : 0.5 2\n"
    "Receiver Contrast Threshold : 0.6\n"
    "Source Accuracy : 0.7\n"
    "Allow Solution Changes : Off\n"
    "Speed : 3\n"
    "Background : 10 20 30\n"
    "Fog: 2 0.3 0.1 0.2 0.4\n"
    "Shadow Testing: 1\n"
    "Analysis Grid: 1 4 1 2 3 4 5 6\n"
    "Textured Emitters : Off\n"
    "Textured Occluders : On\n"
    "Exterior Shadows : On\n";

// A header without a version number means version 0. This form has no lighting or time units, its
// ambient line has no on-off word, and several of its lines are gone by version 7.
const char kVersion0[] =
    "Helvantrix Defaults\n"
    "Units : Centimeters\n"
    "Ambient : 0.5\n"
    "Brightness : 35\n"
    "Contrast : 5\n"
    "Termination Controls : 100 0.1 0.2\n"
    "Occlusion Controls : 1 0.5 2\n"
    "Length Tolerance : 0.1\n"
    "Receiver Size Bounds : 20 200\n"
    "Source Size Bounds : 5 50\n"
    "Receiver Refinement Controls : 0.4 0 0\n"
    "Source Refinement Controls : 1 0.5 0\n"
    "Filtering : Linear\n"
    "Speed : 4\n";

// Closes the stream whether or not the text was accepted, so callers only deal with the returned
// version.
int readOld(const std::string &text, int noApply = 0) {
  FILE *f = streamOf(text);
  int version = defaultsReadOld(f, noApply);
  std::fclose(f);
  return version;
}

std::string lidList() {
  char *text = pathListToString(solGetLidPathList());
  std::string result = text ? text : "(null)";
  // The text was allocated for the caller, so it is released once copied; free accepts null.
  std::free(text);
  return result;
}

using DefaultsOldForm = DefaultsSettingsTest;

TEST_F(DefaultsOldForm, VersionSevenLinesAreApplied) {
  // The old form has no line for path lists, so the lid list is expected to come from this
  // variable.
  ScopedEnv lid("KIV_IES_PATH", "/old/ies");
  ASSERT_EQ(readOld(kVersion7), 7) << messageGetLastError();
  // Lengths in the text are in feet and the settings are in meters, so 0.01 becomes 0.003048.
  const float foot = 0.3048f;
  EXPECT_EQ(solGetUnitsLength(), UNIT_FEET);
  EXPECT_EQ(solGetUnitsLight(), UNIT_AMERICAN);
  EXPECT_EQ(solGetUnitsTime(), UNIT_MINUTES);
  float strength;
  EXPECT_EQ(solGetDisplayAmbient(&strength), 1);
  EXPECT_EQ(strength, 40.0f);
  EXPECT_EQ(solGetDisplayBrightness(), 55.0f);
  EXPECT_EQ(solGetDisplayContrast(), 60.0f) << "doubled from version 2 on";
  EXPECT_FLOAT_EQ(solGetVisibilityRayOffset(), 0.01f * foot);
  EXPECT_FLOAT_EQ(solGetGeometryLengthTolerance(), 0.002f * foot);
  EXPECT_FLOAT_EQ(solGetReceiverMinElementSize(), foot);
  EXPECT_FLOAT_EQ(solGetReceiverMaxElementSize(), 4 * foot);
  EXPECT_FLOAT_EQ(solGetSpatchMinElementSize(), foot * 0.5f);
  // Half and a third of the receiver minimum of one foot. The 0.5 on the source bounds line is not
  // what sets the source minimum.
  EXPECT_FLOAT_EQ(solGetSourceMinElementSize(), foot * 0.33333334f);
  EXPECT_EQ(solGetReceiverContrastThreshold(), 0.6f);
  EXPECT_FLOAT_EQ(solGetSourceAccuracy(), 0.7f);
  EXPECT_FLOAT_EQ(solGetSourceSubdivisionThreshold(), accuracyToThreshold(0.7f));
  // 5 x 0.7 x 0.7, the same scaling by accuracy that old binary records get.
  EXPECT_FLOAT_EQ(solGetSpatchSeparationFactor(), 2.45f);
  // The sense is reversed: Off in the text turns the cumulative setting on.
  EXPECT_EQ(solGetReceiverCumulativeSubdivision(), 1) << "solution changes not allowed";
  EXPECT_EQ(solGetDisplaySpeed(), 3);
  uint16_t r, g, b;
  solGetDisplayBackground(&r, &g, &b);
  // Packs the three channels into one number, so 10, 20, 30 reads as 102030 and a swapped pair
  // shows at once.
  EXPECT_EQ(r * 10000 + g * 100 + b, 102030);
  EXPECT_EQ(fogGetFunction(), 2);
  EXPECT_FLOAT_EQ(fogGetDensity(), 0.3f);
  color fog;
  fogGetColor(&fog);
  // The fog line holds the function, the density and then the three colour parts, so blue is its
  // last number.
  EXPECT_FLOAT_EQ(fog.b, 0.4f);
  EXPECT_EQ(solGetVisibilityMode(), 1);
  EXPECT_EQ(analysisGridIsOn(), 1);
  EXPECT_EQ(analysisGridGetPrecision(), 4);
  vec3 origin;
  analysisGridGetOrigin(&origin);
  EXPECT_EQ(origin.z, 3.0f) << "grid values are not converted";
  EXPECT_EQ(solGetSpatchUseTextures(), 0);
  EXPECT_EQ(solGetVisibilityUseTextures(), 1);
  // The receiver minimum squared after conversion, hence one square foot in square meters.
  EXPECT_FLOAT_EQ(solGetPreparationMinArea(), foot * foot);
  EXPECT_EQ(lidList(), "/old/ies");
}

TEST_F(DefaultsOldForm, VersionZeroScalesAndOptionalLines) {
  // Set to 1 first, so that the 0 expected below has to come from reading the text.
  solSetReceiverCumulativeSubdivision(1);
  ASSERT_EQ(readOld(kVersion0), 0) << messageGetLastError();
  float strength;
  EXPECT_EQ(solGetDisplayAmbient(&strength), 1);
  EXPECT_FLOAT_EQ(strength, 50.0f) << "a fraction then";
  // 35 x 1.4285715 is 50.
  EXPECT_FLOAT_EQ(solGetDisplayBrightness(), 35.0f * 1.4285715f);
  // 5 x 50 would be 250, so the cap at 200 is what this checks.
  EXPECT_EQ(solGetDisplayContrast(), 200.0f) << "5 x 50, capped";
  // The third number on the occlusion line, 2 centimeters in meters.
  EXPECT_FLOAT_EQ(solGetVisibilityRayOffset(), 0.02f);
  EXPECT_FLOAT_EQ(solGetGeometryLengthTolerance(), 0.001f);
  EXPECT_FLOAT_EQ(solGetReceiverMinElementSize(), 0.2f);
  EXPECT_FLOAT_EQ(solGetReceiverMaxElementSize(), 2.0f);
  EXPECT_EQ(solGetReceiverContrastThreshold(), 0.4f);
  EXPECT_NEAR(solGetSourceAccuracy(), 0.2f, 1e-5) << "the threshold 0.5 as an accuracy";
  EXPECT_EQ(solGetReceiverCumulativeSubdivision(), 0);
  CurrentSettings now;
  EXPECT_EQ(now.record.displaySpeed, 4) << "the speed goes to the level-of-detail settings";
  EXPECT_EQ(solGetUnitsLength(), UNIT_CENTIMETRES);
}

TEST_F(DefaultsOldForm, HeaderSearchAndEarlyEnds) {
  struct Case {
    const char *name;
    std::string text;
    int version;
    float brightness;  // 50 when untouched
    bool complete;     // read to the last line
  };
  const std::string v7 = kVersion7;
  std::string twentyLines;
  for (int i = 0; i < 20; ++i) twentyLines += "notes\n";
  // A text that simply ends after its header is no error: the version is returned and the lines
  // read so far stay applied. The version-1 case keeps its brightness of 20 as written, without
  // the scaling of version 0.
  const Case cases[] = {
      {"header after notes", twentyLines + kVersion7, 7, 55.0f, true},
      {"header too late", twentyLines + "one more\n" + kVersion7, -1, 50.0f, false},
      {"no header at all", "Brightness : 20\n", -1, 50.0f, false},
      {"ends after the contrast", v7.substr(0, v7.find("Ray Offset")), 7, 55.0f, false},
      {"ends after the header", "Helvantrix Defaults (V3)\n\n", 3, 50.0f, false},
      {"blanks after the plain header", "Helvantrix Defaults \t\n\n", 0, 50.0f, false},
      {"CR line ends", "Helvantrix Defaults (V1)\r\nLighting Units : SI\r\nAmbient : 10 Off\r\n"
                       "Brightness : 20\r\n", 1, 20.0f, false},
  };
  for (const Case &c : cases) {
    solSetDefaults();
    // Ray Offset is the first line after the contrast, so this odd value survives whenever reading
    // stops before it.
    solSetVisibilityRayOffset(0.123f);
    EXPECT_EQ(readOld(c.text), c.version) << c.name << ": " << messageGetLastError();
    EXPECT_EQ(solGetDisplayBrightness(), c.brightness) << c.name;
    if (!c.complete) {
      EXPECT_EQ(solGetVisibilityRayOffset(), 0.123f) << c.name << ": nothing after the end";
    }
  }
}

TEST_F(DefaultsOldForm, MismatchesAndOverlongWordsAreRefused) {
  struct Case {
    const char *name;
    std::string from, to;
    int line;
  };
  const Case cases[] = {
      {"a number that is not one", "Brightness : 55", "Brightness : bright", 6},
      {"a missing line", "Ray Offset : 0.01\n", "", 8},
      {"an unknown unit", "Units : Feet", "Units : Yards", 2},
      {"a unit word past its field", "Units : Feet", "Units : Feetfeetfeetfeetfeet", 2},
      {"a lighting word past its field", "Lighting Units : AS", "Lighting Units : ASAPX", 3},
      {"an on-off word past its field", "Textured Emitters : Off", "Textured Emitters : Offish",
       20},
      {"neither on nor off", "Allow Solution Changes : Off", "Allow Solution Changes : No", 14},
      // Numbers are decimal, though scanf would read these as 16.
      {"a hexadecimal offset", "Ray Offset : 0.01", "Ray Offset : 0x10", 8},
      {"a hexadecimal bound", "Receiver Size Bounds : 1 4", "Receiver Size Bounds : 1 0X1p4", 10},
  };
  for (const Case &c : cases) {
    std::string text = kVersion7;
    text.replace(text.find(c.from), c.from.size(), c.to);
    // Clears any earlier message, so the one compared below was set by this read.
    messageClearError();
    EXPECT_EQ(readOld(text), -1) << c.name;
    EXPECT_EQ(std::string(messageGetLastError()),
              "Line " + std::to_string(c.line) + ": The value is out of range or not a number")
        << c.name;
  }
  std::string v0 = kVersion0;
  // The new word has 18 characters and the field has room for 16 bytes.
  v0.replace(v0.find("Linear"), 6, "LinearInterpolated");
  EXPECT_EQ(readOld(v0), -1) << "a filtering word past its 16 bytes";
}

// scanf takes "inf" and "nan", and a length in miles grows past the largest
// float in meters: such a line is refused, naming its label, and the lines
// after it are not applied.
TEST_F(DefaultsOldForm, ValuesThatMakeNoFiniteSettingAreRefused) {
  struct Case {
    const char *name;
    std::string from, to;
    int line;
    const char *label;
  };
  // A mile is about 1609 meters, so 3e38 miles goes far beyond the float limit of about 3.4e38.
  // The contrast overflows without any unit, because it is doubled to 6e38.
  const Case cases[] = {
      {"a ray offset in miles", "Ray Offset : 0.01", "Ray Offset : 3e38", 8, "Ray Offset"},
      {"a tolerance in miles", "Length Tolerance : 0.002", "Length Tolerance : 3e38", 9,
       "Length Tolerance"},
      {"a smallest size in miles", "Receiver Size Bounds : 1 4", "Receiver Size Bounds : 3e38 4",
       10, "Receiver Size Bounds"},
      {"a doubled contrast", "Contrast : 30", "Contrast : 3e38", 7, "Contrast"},
      {"an endless ambient", "Ambient : 40 On", "Ambient : inf On", 5, "Ambient"},
      {"a threshold not a number", "Receiver Contrast Threshold : 0.6",
       "Receiver Contrast Threshold : nan", 12, "Receiver Contrast Threshold"},
      {"a fog colour not a number", "Fog: 2 0.3 0.1 0.2 0.4", "Fog: 2 0.3 0.1 nan 0.4", 17, "Fog"},
      {"an endless grid spacing", "Analysis Grid: 1 4 1 2 3 4 5 6",
       "Analysis Grid: 1 4 1 2 3 4 inf 6", 19, "Analysis Grid"},
  };
  for (const Case &c : cases) {
    std::string text = kVersion7;
    // Every case gets miles, including those whose bad value has nothing to do with length.
    text.replace(text.find("Units : Feet"), 12, "Units : Miles");
    text.replace(text.find(c.from), c.from.size(), c.to);
    solSetDefaults();
    messageClearError();
    EXPECT_EQ(readOld(text), -1) << c.name;
    EXPECT_EQ(std::string(messageGetLastError()),
              "Line " + std::to_string(c.line) + ": The value of " + c.label +
                  " is too large, or not a number, once converted to internal units")
        << c.name;
    EXPECT_EQ(solGetSpatchUseTextures(), 1) << c.name << ": a later line was applied";
  }
  // The same values in meters fit.
  std::string text = kVersion7;
  // This text keeps its line with feet, so 3e37 becomes about 9.1e36 meters, which a float can
  // hold. In miles the same number would not fit.
  text.replace(text.find("Length Tolerance : 0.002"), 24, "Length Tolerance : 3e37");
  EXPECT_EQ(readOld(text), 7) << messageGetLastError();
}

TEST_F(DefaultsOldForm, UnitWordsStartWithTheFullName) {
  struct Case {
    const char *word;
    int16_t unit;
  };
  // Text after the full name is accepted, as in "Inches(US)", and so is a small first letter.
  const Case cases[] = {{"Meters", UNIT_METERS},
                        {"Millimeters", UNIT_MILLIMETRES},
                        {"Inches(US)", UNIT_INCHES},
                        {"kilometers", UNIT_KILOMETRES}};
  for (const Case &c : cases) {
    // None of the cases uses miles, so a word that was not understood would leave this value and
    // fail.
    solSetUnitsLength(UNIT_MILES);
    EXPECT_EQ(readOld(std::string("Helvantrix Defaults (V1)\nUnits : ") + c.word + "\n"), 1)
        << c.word;
    EXPECT_EQ(solGetUnitsLength(), c.unit) << c.word;
  }
  solSetUnitsLength(UNIT_MILES);
  // The text goes straight to the lighting line. The missing units line must reset the length unit
  // to meters and not keep the miles set above.
  EXPECT_EQ(readOld("Helvantrix Defaults (V1)\nLighting Units : SI\n"), 1);
  EXPECT_EQ(solGetUnitsLength(), UNIT_METERS) << "a missing units line means meters";
}

TEST_F(DefaultsOldForm, NoApplySetsOnlyThePathLists) {
  solSetDefaults();
  ScopedEnv lid("KIV_IES_PATH", "/only/this");
  CurrentSettings before;
  EXPECT_EQ(readOld(kVersion7, 1), 7);
  CurrentSettings after;
  EXPECT_EQ(textOf(after.record.lidPaths), "/only/this");
  // The lid list is the one difference expected, and it was checked just above. Swapping in the
  // earlier text lets the full comparison cover the rest. It has to be a separate copy, because
  // each snapshot frees its own texts.
  free(after.record.lidPaths);
  after.record.lidPaths = strdup(before.record.lidPaths);
  expectSameRecord(after.record, before.record, "nothing else");
}

// A check of an old file reads it to its end and changes nothing, not even
// the path lists that reading it takes from the environment.
TEST_F(DefaultsOldForm, CheckOfAnOldFileChangesNothing) {
  solSetDefaults();
  ScopedEnv lid("KIV_IES_PATH", "/from/the/environment");
  QvScratchDir dir;
  const std::string path = dir.file("old.txt");
  FILE *f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(kVersion7, f);
  std::fclose(f);
  CurrentSettings before;
  // The check returns the same version number as a real read, so its result alone does not show
  // whether anything was applied; the two snapshots do.
  EXPECT_EQ(defaultsCheckFile(path.c_str()), 7);
  CurrentSettings after;
  expectSameRecord(after.record, before.record, "checked");
  // Reading the same file for real does change the settings, so the unchanged state after the
  // check was not due to a file without effect.
  EXPECT_EQ(defaultsReadFile(path.c_str()), 7);
  EXPECT_EQ(lidList(), "/from/the/environment");
  EXPECT_EQ(solGetUnitsLength(), UNIT_FEET);
}

TEST_F(DefaultsOldForm, KeyValueReaderFallsBackToIt) {
  FILE *f = streamOf(kVersion7);
  EXPECT_EQ(defaultsReadAscii(f, 0, 1), 7);
  std::fclose(f);
  EXPECT_EQ(solGetUnitsLength(), UNIT_FEET);

  // Undoes the first read, since feet left over from it would hide whether the second one applied
  // the units.
  solSetDefaults();
  f = streamOf(kVersion7);
  EXPECT_EQ(defaultsReadAscii(f, 1, 1), 7) << "paths only: nothing applied";
  std::fclose(f);
  EXPECT_EQ(solGetUnitsLength(), UNIT_METERS);
}

}  // namespace
