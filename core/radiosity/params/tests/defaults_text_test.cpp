// The key/value defaults form: written, read and written again; files that
// name only some keys; the key and value rules and their errors; the
// defaults files on disk.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "analysisgrid.h"
#include "defaults_fixtures.h"
#include "displaysettings.h"
#include "fileio.h"
#include "fog.h"
#include "procparams.h"
#include "qvmessage.h"
#include "units.h"
#include "solapi.h"
#include "textureupload.h"
#include "units.h"

// Both forms a defaults file may have, named when it has neither header.
constexpr const char *kNoHeader =
    "There is no header line: a defaults file starts with \"#Helvantrix KIV Defaults (Version 10)\", or, in the "
    "older fixed-line form, has \"Helvantrix Defaults (Vn)\" or \"Helvantrix Defaults\" among its first 21 lines";

namespace {

const char kHeader[] = "#Helvantrix KIV Defaults (Version 10)\n";

// Reads a form held in a string through a stream, as a file would be read. It returns the version
// from the header, or -1 when the form is refused; the reason then stays in messageGetLastError().
// What was read remains in the global settings after the call, so a test that loops over cases
// must set its starting state itself.
int readText(const std::string &text, int pathsOnly = 0, int reset = 0) {
  FILE *f = streamOf(text);
  int version = defaultsReadAscii(f, pathsOnly, reset);
  std::fclose(f);
  return version;
}

// The current settings as key/value text. A failed write is reported as a test failure here, so
// callers can use the string without checking it.
std::string writtenForm() {
  return written([](FILE *f) { EXPECT_EQ(defaultsWriteAscii(f), 1); });
}

// The value written for a key, as its line shows it.
std::string valueOf(const std::string &form, const std::string &key) {
  // The leading newline ties the match to the start of a line, so a key that is the tail of a
  // longer one is not mistaken for it. The first key is found as well, because the header line
  // stands before it.
  std::size_t at = form.find("\n" + key + ":");
  if (at == std::string::npos) return "(missing)";
  // The search starts at the colon: at is the newline, and the key fills the characters after it.
  // The number of tabs differs from key to key, so the whole run is skipped. With no value, start
  // lands on the line's own newline and the result is empty.
  std::size_t start = form.find_first_not_of(":\t", at + key.size() + 1);
  return form.substr(start, form.find('\n', start) - start);
}

using DefaultsText = DefaultsSettingsTest;
using DefaultsFiles = DefaultsSettingsTest;

// Comparing the second text with the first shows that reading loses nothing the form holds. The
// units vary because lengths, areas and thresholds are converted on the way out and back again,
// and each conversion could shift the last printed digit.
TEST_F(DefaultsText, WrittenReadAndWrittenAgainByteForByte) {
  struct Case {
    const char *name;
    int16_t length, lighting, time;
  };
  const Case cases[] = {{"meters", UNIT_METERS, UNIT_INTERNATIONAL, UNIT_SECONDS},
                        {"feet", UNIT_FEET, UNIT_AMERICAN, UNIT_HOURS},
                        {"millimetres", UNIT_MILLIMETRES, UNIT_INTERNATIONAL, UNIT_MINUTES},
                        {"inches", UNIT_INCHES, UNIT_AMERICAN, UNIT_SECONDS},
                        {"kilometres", UNIT_KILOMETRES, UNIT_INTERNATIONAL, UNIT_HOURS}};
  for (const Case &c : cases) {
    // Settings from the previous case are wiped first. The units are set after the move away from
    // the defaults, so that the case's own units are in force when the form is written.
    solSetDefaults();
    moveSettingsAwayFromDefaults();
    solSetUnitsLength(c.length);
    solSetUnitsLight(c.lighting);
    solSetUnitsTime(c.time);
    std::string first = writtenForm();
    // Taken while the settings that produced the first text are still in force; the reset just
    // below would otherwise be what is compared.
    CurrentSettings before;

    // Back to the defaults, so that a key the reader dropped would show up in the second text as
    // its default instead of surviving from the first round.
    solSetDefaults();
    ASSERT_EQ(readText(first, 0, 1), 10) << c.name << ": " << messageGetLastError();
    std::string second = writtenForm();
    EXPECT_EQ(second, first) << c.name;
    CurrentSettings after;
    EXPECT_EQ(after.record.lengthUnit, c.length) << c.name;
    // Six significant digits in the form's unit.
    EXPECT_NEAR(after.record.receiverMinElementSize, before.record.receiverMinElementSize, 4e-6)
        << c.name;
    // The stored floats can differ slightly although the texts agree byte for byte, so the record
    // is compared with a tolerance. The origin gets a wider one than the element size.
    EXPECT_NEAR(after.record.analysisGridOrigin[1], before.record.analysisGridOrigin[1], 2e-5)
        << c.name;
  }
}

// Pins the parts of the layout that a round trip cannot catch, since reader and writer could
// change together: the header, the section comments, the tabs, the end marker and the default
// values.
TEST_F(DefaultsText, WrittenFormLayout) {
  solSetDefaults();
  std::string form = writtenForm();
  // rfind with position 0 can match just at the start of the string, so this tests the beginning
  // of the form without searching the rest.
  EXPECT_EQ(form.rfind("#Helvantrix KIV Defaults (Version 10)\n# units\n", 0), 0u) << form;
  EXPECT_NE(form.find("\n# receiver\nreceiverMinElementSize:\t\t\t0.2\n"), std::string::npos);
  EXPECT_NE(form.find("\nvisibilityMode:\t\t\t0\n"), std::string::npos);
  EXPECT_NE(form.find("\n# limit interactive display texture size\ntextureLimitDispSize:\tFalse\n"),
            std::string::npos);
  // Six characters are the marker with the newlines on both sides of it, so nothing may follow
  // #EOF and it must have a line to itself.
  EXPECT_EQ(form.substr(form.size() - 6), "\n#EOF\n");
  struct Case {
    const char *key, *value;
  };
  // Colours are written with three decimals and other numbers in short form. A contrast of 50 is
  // the engine's 100 halved. The two keys marked missing are accepted when read, but the form
  // written from the defaults leaves them out.
  const Case cases[] = {
      {"unitsLength", "Meters"},         {"unitsLight", "SI"},
      {"unitsTime", "Seconds"},          {"displayAmbientOn", "False"},
      {"displayContrast", "50"},         {"displayBackgroundColor", "0.000 0.000 0.000"},
      {"fogColor", "1.000 1.000 1.000"}, {"analysisGridSpacing", "1 1 1"},
      {"preparationMinArea", "0.01"},    {"autoLODRedrawOnMouseButtonUp", "True"},
      {"textureLimitDispWidth", "128"},  {"spatchMaxElementSize", "(missing)"},
      {"visibilityShadowsFromExterior", "(missing)"},
  };
  for (const Case &c : cases) EXPECT_EQ(valueOf(form, c.key), c.value) << c.key;
}

// The setters take the thresholds in lux whatever unit is in force, and the conversion happens on
// writing: 100 divided by about 10.7639 gives 9.29031, and 10 gives 0.929031.
TEST_F(DefaultsText, AmericanUnitsWriteASAndThresholdsPerSquareFoot) {
  solSetDefaults();
  solSetUnitsLight(UNIT_AMERICAN);
  solSetSourceSubdivisionThreshold(100.0f);
  solSetSpatchSubdivisionThreshold(10.0f);
  std::string form = writtenForm();
  EXPECT_EQ(valueOf(form, "unitsLight"), "AS");
  EXPECT_EQ(valueOf(form, "sourceSubdivisionThreshold"), "9.29031");
  EXPECT_EQ(valueOf(form, "spatchSubdivisionThreshold"), "0.929031");
}

// Starts from settings that differ from the defaults, so a reader that reset the unnamed keys
// would be caught as well as one that changed them.
TEST_F(DefaultsText, APartialFileChangesOnlyWhatItNames) {
  moveSettingsAwayFromDefaults();
  CurrentSettings before;
  // The 1 is one foot because the form names its unit, and it is stored in meters as 0.3048.
  ASSERT_EQ(readText(std::string(kHeader) + "unitsLength: ft\nreceiverMinElementSize: 1\n"), 10)
      << messageGetLastError();
  CurrentSettings after;
  EXPECT_EQ(after.record.lengthUnit, UNIT_FEET);
  EXPECT_FLOAT_EQ(after.record.receiverMinElementSize, 0.3048f);
  // The two named settings were checked above. Putting their old values into the later snapshot
  // lets a single comparison of the whole record cover the others.
  after.record.lengthUnit = before.record.lengthUnit;
  after.record.receiverMinElementSize = before.record.receiverMinElementSize;
  expectSameRecord(after.record, before.record, "every other setting");
  // The display limits are fetched apart from the record, so the record comparison says nothing
  // about them.
  defaultsDisplayLimits limits;
  defaultsGetDisplayLimits(&limits);
  EXPECT_EQ(limits.textureLimitWidth, 256) << "the display limits too";
}

TEST_F(DefaultsText, KeysIgnoreCaseAndBlanks) {
  // Blanks are dropped inside a key as well as around it, and trailing blanks are dropped from a
  // value. An indented comment, an empty line and a line holding just a tab are skipped without an
  // error.
  ASSERT_EQ(readText(std::string(kHeader) +
                     "  Receiver Min Element Size :\t0.5  \nUNITSLIGHT: as\n"
                     "  # a comment\n\n\t\nvisibilityusetextures: f\n"),
            10);
  EXPECT_EQ(solGetReceiverMinElementSize(), 0.5f);
  EXPECT_EQ(solGetUnitsLight(), UNIT_AMERICAN);
  EXPECT_EQ(solGetVisibilityUseTextures(), 0);
}

TEST_F(DefaultsText, ValueRules) {
  struct Case {
    const char *line;
    bool accepted;
  };
  // Accepted cases stay in force for those after them, because nothing is reset in the loop. The
  // kilometres set by "unitsLength: km" therefore apply to the element sizes further down: 0.05 is
  // 50 m, and 1000 is exactly the upper limit of 1000 km. Reordering the rows can change what a
  // length means.
  const Case cases[] = {
      {"displayAmbientOn: TRUE", true},       {"displayAmbientOn: t", true},
      {"displayAmbientOn: 0", true},          {"displayAmbientOn: yes", false},
      {"unitsLength: Inches", true},          {"unitsLength: km", true},
      {"unitsLength: s", false},              {"unitsTime: m", true},
      {"unitsLight: International", true},    {"unitsLight: Meters", false},
      {"displaySpeed: 1", true},              {"displaySpeed: 0", false},
      {"displaySpeed: 2.5", false},           {"visibilityGridSize: 70000", false},
      {"receiverMaxElementSize: -1", false},  {"receiverMaxElementSize: 1e40", false},
      {"receiverMaxElementSize: nan", false}, {"receiverMaxElementSize: 3 m", false},
      {"receiverMaxElementSize: 0", false},   {"receiverMaxElementSize: 1e-30", false},
      {"receiverMaxElementSize: 0.05", true}, {"receiverMaxElementSize: 1000", true},
      {"sourceAccuracy: 1", true},            {"sourceAccuracy: 1.01", false},
      {"fogDensity: 1.5", false},             {"fogColor: 0.5 0.5", false},
      {"analysisGridPrecision: -3", true},    {"analysisGridSpacing: 1 0 1", false},
      {"analysisGridOrigin: -1 0 1", true},   {"autoLODNormalDegrade: anything", true},
      {"lidPathList:", true},                 {"textureLimitDispHeight: -1", false},
      // The record's unset marker is no value a file may carry.
      {"autoLODDynamicDegradeQuality: -1", false},
      {"autoLODDynamicDegradeQuality: 0", true},
      // The decimal "C" form only, as the options take: hexadecimal once
      // meshed 0x10 as 16.
      {"receiverMaxElementSize: 0x10", false}, {"receiverMaxElementSize: 1.5e1", true},
      {"displayBrightness: 0x32", false},     {"fogColor: 0x1 0 0", false},
      {"analysisGridOrigin: 1 2 0.0abc", false}, {"visibilityRayOffset: inf", false},
      {"visibilityMode: 0x2", false},
      // The engine knows three modes; another once shadowed as mode 0.
      {"visibilityMode: 2", true}, {"visibilityMode: 3", false},
      {"visibilityMode: 32767", false}, {"visibilityMode: -1", false},
      // A quality the display keeps as a float twice its size.
      {"autoLODDynamicDegradeQuality: 1e38", true},
      {"autoLODDynamicDegradeQuality: 3e38", false},
  };
  for (const Case &c : cases) {
    int version = readText(std::string(kHeader) + c.line + "\n");
    EXPECT_EQ(version, c.accepted ? 10 : -1) << c.line;
    if (!c.accepted) {
      const std::string line = c.line;
      // The key and value are cut out of the case itself. This relies on the refused rows having
      // one blank after the colon and spelling the key as the message does; a row written
      // otherwise needs its message given in full, as in the next test.
      const std::string key = line.substr(0, line.find(':'));
      const std::string value = line.substr(line.find(':') + 2);
      const std::string told = messageGetLastError();
      EXPECT_EQ(told.rfind("Line 2: The value \"" + value + "\" of " + key +
                               " is out of range or not a number: it may be ",
                           0),
                0u)
          << told;
    }
  }
}

// A refused value is told with its key, the value as written and what the
// key takes, so that the line can be mended without the page at hand.
TEST_F(DefaultsText, RefusedValuesSayWhatTheKeyTakes) {
  // Compares the complete message, with one case for each of several kinds of value: a length, a
  // whole number, a colour, a switch, a mode and a unit name.
  struct Case {
    const char *line;
    const char *told;
  };
  // The limits are quoted in meters and kilometres and not in the form's unit. In the last row the
  // blanks around the value are gone from the message, and the key appears in the table's
  // spelling.
  const Case cases[] = {
      {"receiverMaxElementSize: 0.00001",
       "The value \"0.00001\" of receiverMaxElementSize is out of range or not a number: it may be "
       "a length from 0.0001 m to 1000 km"},
      {"visibilityGridSize: 40000",
       "The value \"40000\" of visibilityGridSize is out of range or not a number: it may be a "
       "whole number from 0 to 32767"},
      {"displayBackgroundColor: 0.5 0.5",
       "The value \"0.5 0.5\" of displayBackgroundColor is out of range or not a number: it may "
       "be three numbers (each 0 to 1, else the key is left unapplied)"},
      {"receiverBoundedSubdivision: yes",
       "The value \"yes\" of receiverBoundedSubdivision is out of range or not a number: it may "
       "be True or False (also T, F, 1 or 0, in any case)"},
      {"visibilityMode: 3",
       "The value \"3\" of visibilityMode is out of range or not a number: it may be 0 (shadows "
       "from all surfaces), 1 (shadows in direct light only) or 2 (no shadows)"},
      // The key as the table spells it, however the line does.
      {"Unitslength :  furlongs  ",
       "The value \"furlongs\" of unitsLength is out of range or not a number: it may be "
       "Millimeters, Centimeters, Meters, Feet, Inches, Kilometers, Miles, or mm, cm, m, ft, in, "
       "km, mi"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(readText(std::string(kHeader) + "# a comment\n" + c.line + "\n"), -1) << c.line;
    EXPECT_EQ(std::string(messageGetLastError()), std::string("Line 3: ") + c.told) << c.line;
  }
}

// The largest element size is judged in meters, in the form's unit even
// when the unit's key comes after it: 0.05 mm is too small, 0.05 ft is not.
TEST_F(DefaultsText, LargestElementSizeIsCheckedInTheFormsUnit) {
  // A value that is neither the default nor one of those tried below, so that a refused read that
  // still stored something would be seen.
  solSetReceiverMaxElementSize(2.0f);
  EXPECT_EQ(readText(std::string(kHeader) + "receiverMaxElementSize: 0.05\nunitsLength: mm\n"), -1);
  EXPECT_EQ(std::string(messageGetLastError()),
            "Line 2: The value \"0.05\" of receiverMaxElementSize is out of range or not a "
            "number: it may be a length from 0.0001 m to 1000 km");
  EXPECT_FLOAT_EQ(solGetReceiverMaxElementSize(), 2.0f);
  // The same number in feet is 0.01524 m and passes, which shows that the limit is applied to the
  // converted length.
  EXPECT_EQ(readText(std::string(kHeader) + "receiverMaxElementSize: 0.05\nunitsLength: ft\n"), 10);
  EXPECT_FLOAT_EQ(solGetReceiverMaxElementSize(), 0.05f * 0.3048f);
  // The accepted form left feet in force; meters are put back.
  solSetUnitsLength(UNIT_METERS);
}

TEST_F(DefaultsText, ErrorsNameTheLineAndApplyNothing) {
  struct Case {
    const char *line;
    std::string message;
  };
  const Case cases[] = {
      {"receiverMinElementSize 0.7", "Line 4: The line has no \":\" between key and value"},
      {"receiver-MinElementSize: 0.7",
       "Line 4: A key holds a character that is neither a letter nor a digit"},
      {"receiverMinimum: 0.7", "Line 4: The key \"receiverMinimum\" is not known"},
      {"fogDensity: 1.5",
       "Line 4: The value \"1.5\" of fogDensity is out of range or not a number: it may be a "
       "number from 0 to 1"},
  };
  for (const Case &c : cases) {
    solSetDefaults();
    // The bad line stands fourth, with a good pair on either side. The one before it would already
    // have taken effect if pairs were applied as they are read.
    std::string text = std::string(kHeader) + "# set before the error\nunitsLength: ft\n" +
                       c.line + "\nvisibilityMode: 2\n";
    EXPECT_EQ(readText(text), -1) << c.line;
    EXPECT_EQ(std::string(messageGetLastError()), c.message) << c.line;
    // The unit was named correctly before the bad line and is still meters: a form is applied as a
    // whole or not at all.
    EXPECT_EQ(solGetUnitsLength(), UNIT_METERS) << c.line;
    EXPECT_EQ(fogGetDensity(), 0.0f) << c.line;
  }
}

// A value that fits a float in the form's unit may not fit one once
// converted: it is refused at its line, naming its key, even when the unit
// comes after it or is the one in force, and nothing is applied.
TEST_F(DefaultsText, ValuesThatOverflowTheirConversionAreRefused) {
  struct Case {
    const char *name;
    std::string pairs;
    // The line of the value and not of the unit: 3 when the unit comes first, 2 when the value
    // does.
    int line;
    const char *key;  // null: accepted
  };
  // A float ends near 3.4e38. A mile is 1609.344 m, so 3e38 miles is about 4.8e41 m; 1e36 km is
  // 1e39 m; 1e33 square miles is about 2.6e39 square meters; 3e38 per square foot grows about
  // 10.76 times; and a contrast of 3e38 doubles to 6e38. At the other end 1.7e38 doubles to
  // 3.4e38, which still fits, and a threshold in lux is not scaled.
  const Case cases[] = {
      {"smallest receiver element in miles", "unitsLength: mi\nreceiverMinElementSize: 3e38\n", 3,
       "receiverMinElementSize"},
      {"ray offset in miles", "unitsLength: mi\nvisibilityRayOffset: 3e38\n", 3,
       "visibilityRayOffset"},
      {"length tolerance in miles", "unitsLength: mi\ngeometryLengthTolerance: 3e38\n", 3,
       "geometryLengthTolerance"},
      {"smallest shooting patch in miles", "unitsLength: mi\nspatchMinElementSize: 3e38\n", 3,
       "spatchMinElementSize"},
      {"smallest source element in km", "unitsLength: km\nsourceMinElementSize: 1e36\n", 3,
       "sourceMinElementSize"},
      {"largest receiver element in miles", "unitsLength: mi\nreceiverMaxElementSize: 3e38\n",
       3, "receiverMaxElementSize"},
      {"the unit after the value", "visibilityRayOffset: 3e38\n# later\nunitsLength: mi\n", 2,
       "visibilityRayOffset"},
      {"source threshold per square foot", "unitsLight: AS\nsourceSubdivisionThreshold: 3e38\n",
       3, "sourceSubdivisionThreshold"},
      {"shooting threshold per square foot",
       "spatchSubdivisionThreshold: 3e38\nunitsLight: AS\n", 2, "spatchSubdivisionThreshold"},
      {"contrast doubled", "displayContrast: 3e38\n", 2, "displayContrast"},
      {"area in square miles", "unitsLength: mi\npreparationMinArea: 1e33\n", 3,
       "preparationMinArea"},
      {"grid origin in miles", "unitsLength: mi\nanalysisGridOrigin: 0 3e38 0\n", 3,
       "analysisGridOrigin"},
      {"grid spacing in miles", "unitsLength: mi\nanalysisGridSpacing: 1 1 3e38\n", 3,
       "analysisGridSpacing"},
      // What converts to a finite number is taken.
      {"largest contrast", "displayContrast: 1.7e38\n", 0, nullptr},
      {"ray offset in miles that fits", "unitsLength: mi\nvisibilityRayOffset: 1e30\n", 0,
       nullptr},
      {"threshold in lux", "unitsLight: SI\nsourceSubdivisionThreshold: 3e38\n", 0, nullptr},
  };
  for (const Case &c : cases) {
    // Needed for each case, because the accepted ones leave their unit or contrast behind and a
    // later row without a unit would be converted by it.
    solSetDefaults();
    const int version = readText(std::string(kHeader) + c.pairs);
    EXPECT_EQ(version, c.key ? -1 : 10) << c.name << ": " << messageGetLastError();
    if (!c.key) continue;
    EXPECT_EQ(std::string(messageGetLastError()),
              "Line " + std::to_string(c.line) + ": The value of " + c.key +
                  " is too large, or not a number, once converted to internal units")
        << c.name;
    // The units named ahead of the bad value must not have been applied, and the contrast must
    // still be the engine's default of 100, which a form shows as 50.
    EXPECT_EQ(solGetUnitsLength(), UNIT_METERS) << c.name;
    EXPECT_EQ(solGetUnitsLight(), UNIT_INTERNATIONAL) << c.name;
    EXPECT_EQ(solGetDisplayContrast(), 100.0f) << c.name;
  }
  // The unit in force converts a form that names none.
  solSetDefaults();
  // Changing the unit alters how forms are converted and leaves the stored lengths alone, so the
  // smallest element size still reads 0.2 m after the refused form.
  solSetUnitsLength(UNIT_MILES);
  EXPECT_EQ(readText(std::string(kHeader) + "receiverMinElementSize: 3e38\n"), -1);
  EXPECT_EQ(solGetReceiverMinElementSize(), 0.2f);
  solSetUnitsLength(UNIT_METERS);
}

// With a model's box set, a length tolerance or ray offset above 1/100 of
// its largest side is refused with the key, the value, the model's extent
// and the limit; the defaults always pass, however small the model, and
// without a box nothing is bounded.
TEST_F(DefaultsText, LengthsAreBoundedByTheModelsExtent) {
  // The limits are 0.05 m for the sample, 0.03 m for the small room and 0.0005 m for the matchbox.
  // The small room does not start at the origin, so its largest side is 4 - 1 = 3 m; using the
  // upper corner alone would give 0.04 m and let 0.1 ft through.
  const box3 sample = {{0, 0, 0}, {5, 4, 2.7f}};
  const box3 smallRoom = {{1, 1, 0}, {4, 4, 2.5f}};
  const box3 matchbox = {{0, 0, 0}, {0.05f, 0.03f, 0.01f}};
  struct Case {
    const char *name;
    const box3 *extent;  // null: none set
    std::string pairs;
    const char *refused;  // the reason's text after the line, null when accepted
  };
  // The limit itself is accepted, as 0.05 m in the 5 m model shows. A tenth of a foot is 0.03048
  // m, just over the small room's 0.03 m. In the matchbox the default ray offset of 0.005 m is ten
  // times the limit and passes because it is the default. 1e30 fits a float, so it is the model's
  // size that refuses it.
  const Case cases[] = {
      {"default tolerance", &sample, "geometryLengthTolerance: 0.0005\n", nullptr},
      {"a centimetre", &sample, "geometryLengthTolerance: 0.01\n", nullptr},
      {"the limit", &sample, "geometryLengthTolerance: 0.05\n", nullptr},
      {"a metre", &sample, "geometryLengthTolerance: 1\n",
       "geometryLengthTolerance of 1 m is too large for a model of 5 x 4 x 2.7 m: it may be at "
       "most 0.05 m, 1/100 of the model's largest side"},
      {"ten metres", &sample, "geometryLengthTolerance: 10\n",
       "geometryLengthTolerance of 10 m is too large for a model of 5 x 4 x 2.7 m: it may be at "
       "most 0.05 m, 1/100 of the model's largest side"},
      {"1e30", &smallRoom, "geometryLengthTolerance: 1e30\n",
       "geometryLengthTolerance of 1e+30 m is too large for a model of 3 x 3 x 2.5 m: it may be "
       "at most 0.03 m, 1/100 of the model's largest side"},
      // Told in the unit it was given in, and in metres.
      {"a tenth of a foot", &smallRoom, "unitsLength: ft\ngeometryLengthTolerance: 0.1\n",
       "geometryLengthTolerance of 0.1 ft (0.03048 m) is too large for a model of 3 x 3 x 2.5 m: it may "
       "be at most 0.03 m, 1/100 of the model's largest side"},
      {"ten feet", &sample, "unitsLength: ft\ngeometryLengthTolerance: 10\n",
       "geometryLengthTolerance of 10 ft (3.048 m) is too large for a model of 5 x 4 x 2.7 m: it may "
       "be at most 0.05 m, 1/100 of the model's largest side"},
      {"default ray offset", &smallRoom, "visibilityRayOffset: 0.005\n", nullptr},
      {"two centimetres", &smallRoom, "visibilityRayOffset: 0.02\n", nullptr},
      {"ray offset 1e30", &sample, "visibilityRayOffset: 1e30\n",
       "visibilityRayOffset of 1e+30 m is too large for a model of 5 x 4 x 2.7 m: it may be at "
       "most 0.05 m, 1/100 of the model's largest side"},
      {"defaults in a matchbox", &matchbox,
       "geometryLengthTolerance: 0.0005\nvisibilityRayOffset: 0.005\n", nullptr},
      {"no model", nullptr, "geometryLengthTolerance: 10\nvisibilityRayOffset: 1e30\n",
       nullptr},
  };
  for (const Case &c : cases) {
    solSetDefaults();
    // The extent is kept between calls, so it is cleared right after the read. The checks that
    // follow do not stop the loop, and a box left in place would go on bounding the lengths in
    // later reads.
    defaultsSetModelExtent(c.extent);
    const int version = readText(std::string(kHeader) + "# lengths\n" + c.pairs);
    defaultsSetModelExtent(nullptr);
    EXPECT_EQ(version, c.refused ? -1 : 10) << c.name << ": " << messageGetLastError();
    if (!c.refused) continue;
    const int line = c.pairs.find("unitsLength") == 0 ? 4 : 3;
    EXPECT_EQ(std::string(messageGetLastError()),
              "Line " + std::to_string(line) + ": " + c.refused)
        << c.name;
    EXPECT_EQ(solGetGeometryLengthTolerance(), 0.0005f) << c.name;
    EXPECT_EQ(solGetUnitsLength(), UNIT_METERS) << c.name;
  }
}

// The form takes any grid size its record can hold; the sampling uses at
// most VISIBILITY_GRID_SIZE_MAX, and the size asked is kept.
TEST_F(DefaultsText, VisibilityGridSizeIsKeptAndSampledWithinItsLimit) {
  // Two sizes are followed: the one asked for, which is stored and returned, and the one the
  // sampling uses.
  struct Case {
    const char *value;
    int asked;  // -1: refused
    int used;
  };
  // 0 is accepted and held to 1. From 17 upward the stored size is kept while 16 is used. 32768 is
  // one more than the form takes, so it is refused and the 3 set beforehand remains.
  const Case cases[] = {{"0", 1, 1},        {"2", 2, 2},          {"16", 16, 16},
                        {"17", 17, 16},     {"60", 60, 16},       {"32767", 32767, 16},
                        {"32768", -1, 3},   {"-1", -1, 3}};
  for (const Case &c : cases) {
    // Set anew for each value, so that a refused one can be told from one that was stored.
    solSetVisibilityGridSize(3);
    const int version = readText(std::string(kHeader) + "visibilityGridSize: " + c.value + "\n");
    EXPECT_EQ(version, c.asked < 0 ? -1 : 10) << c.value;
    EXPECT_EQ(solGetVisibilityGridSize(), c.asked < 0 ? 3 : c.asked) << c.value;
    EXPECT_EQ(solGetVisibilityGridSizeInUse(), c.used) << c.value;
  }
  // What the setter is given below the range is held to it.
  solSetVisibilityGridSize(1000);
  // The setter holds a size to the lower end of the range but does not cut a large one: 1000 stays
  // 1000 and is limited on use, while -4 becomes 1.
  EXPECT_EQ(solGetVisibilityGridSize(), 1000);
  EXPECT_EQ(solGetVisibilityGridSizeInUse(), 16);
  solSetVisibilityGridSize(-4);
  EXPECT_EQ(solGetVisibilityGridSize(), 1);
}

// Neither header: the reason names the line of the first text, and the
// pairs are not taken.
TEST_F(DefaultsText, TextWithoutHeaderIsRefusedWithItsReason) {
  // The pair in the text is valid in itself and would set 0.5, so finding 2 afterwards shows that
  // nothing was taken from a text without a header.
  solSetReceiverMaxElementSize(2.0f);
  EXPECT_EQ(readText("\n  \nreceiverMaxElementSize: 0.5\n"), -1);
  EXPECT_EQ(std::string(messageGetLastError()),
            std::string("Line 3: ") + kNoHeader);
  EXPECT_FLOAT_EQ(solGetReceiverMaxElementSize(), 2.0f);
}

// A colour with three numbers, one of them outside 0 to 1, is skipped without refusing the file.
// This differs from a fog density out of range, or a colour with two numbers, either of which
// refuses the whole form.
TEST_F(DefaultsText, OutOfRangeColoursAreIgnored) {
  // Small values that no conversion from the numbers below would give, so an untouched background
  // is easy to recognise.
  solSetDisplayBackground(1, 2, 3);
  ASSERT_EQ(readText(std::string(kHeader) +
                     "displayBackgroundColor: 0.5 1.2 0\nfogColor: -0.1 0 0\nfogDensity: 0.5\n"),
            10);
  uint16_t r, g, b;
  solGetDisplayBackground(&r, &g, &b);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(b, 3);
  color fog;
  fogGetColor(&fog);
  EXPECT_EQ(fog.r, 1.0f);
  EXPECT_EQ(fogGetDensity(), 0.5f) << "the rest of the file applies";

  // Components are scaled to 255 and rounded: 0.5 gives 127.5 and is stored as 128, and 1 gives
  // 255.
  ASSERT_EQ(readText(std::string(kHeader) + "displayBackgroundColor: 0.5 1 0\n"), 10);
  solGetDisplayBackground(&r, &g, &b);
  EXPECT_EQ(r, 128);
  EXPECT_EQ(g, 255);
}

// The lowest quality a file may name is written so that it reads back.
TEST_F(DefaultsText, LowestQualityReadsBackAfterItIsWritten) {
  // The written number need not be exactly 0, but it must not be negative: -1 is the marker for an
  // unset quality, which a file may not carry.
  ASSERT_EQ(readText(std::string(kHeader) + "autoLODDynamicDegradeQuality: 0\n"), 10);
  const std::string form = writtenForm();
  const float written = std::stof(valueOf(form, "autoLODDynamicDegradeQuality"));
  EXPECT_GE(written, 0.0f);
  EXPECT_LT(written, 1e-5f);
  EXPECT_EQ(readText(form), 10) << messageGetLastError();
}

// What a file may set, at each end of its key's range, is written in both
// forms as something that reads back to the same settings: a solution
// written with it stays readable, and so does a defaults file saved from it.
TEST_F(DefaultsText, EveryKeyAtItsExtremesReadsBackInBothForms) {
  // Each end of a range is set by itself and then sent through both the text and the binary
  // record. This catches a value that is accepted on reading but overflows, or loses its meaning,
  // when it is converted back for writing.
  struct Case {
    const char *key;
    const char *lowest, *highest;
  };
  // The ends are those accepted with the default units. Some stop short of the largest float
  // because the engine keeps a multiple: the contrast at 1.7e38 and the dynamic quality at 1e38
  // are both doubled. The grid spacing starts at 1e-30 since 0 is refused. A key added to the form
  // belongs here too.
  const Case cases[] = {
      {"unitsLength", "mm", "km"},
      {"unitsLight", "SI", "AS"},
      {"unitsTime", "s", "h"},
      {"displayAmbientOn", "F", "T"},
      {"displayAmbientStrength", "0", "3.4e38"},
      {"displayBrightness", "0", "3.4e38"},
      {"displayContrast", "0", "1.7e38"},
      {"displaySpeed", "1", "2147483647"},
      {"displayBackgroundColor", "0 0 0", "1 1 1"},
      {"geometryLengthTolerance", "0", "3.4e38"},
      {"receiverMinElementSize", "0", "3.4e38"},
      {"receiverMaxElementSize", "0.0001", "1000000"},
      {"receiverSubdivisionContrastThreshold", "0", "1"},
      {"receiverBoundedSubdivision", "F", "T"},
      {"receiverCumulativeSubdivision", "F", "T"},
      {"sourceMinElementSize", "0", "3.4e38"},
      {"sourceSubdivisionThreshold", "0", "3.4e38"},
      {"sourceAccuracy", "0", "1"},
      {"spatchMinElementSize", "0", "3.4e38"},
      {"spatchMaxElementSize", "0", "3.4e38"},
      {"spatchSubdivisionThreshold", "0", "3.4e38"},
      {"spatchSeparationFactor", "0", "3.4e38"},
      {"spatchUseTextures", "F", "T"},
      {"visibilityMode", "0", "2"},
      {"visibilityRayOffset", "0", "3.4e38"},
      {"visibilityGridSize", "0", "32767"},
      {"visibilityUseTextures", "F", "T"},
      {"visibilityShadowsFromExterior", "F", "T"},
      {"fogFunction", "0", "32767"},
      {"fogDensity", "0", "1"},
      {"fogColor", "0 0 0", "1 1 1"},
      {"analysisGridOn", "F", "T"},
      {"analysisGridPrecision", "-32768", "32767"},
      {"analysisGridOrigin", "-3.4e38 -3.4e38 -3.4e38", "3.4e38 3.4e38 3.4e38"},
      {"analysisGridSpacing", "1e-30 1e-30 1e-30", "3.4e38 3.4e38 3.4e38"},
      {"preparationMinArea", "0", "3.4e38"},
      {"lidPathList", "", "/a;/b"},
      {"texturePathList", "", "/a;/b"},
      {"autoLODNormalDegrade", "", "anything"},
      {"autoLODDynamicDegrade", "", "anything"},
      {"autoLODNormalDegradeQuality", "", "anything"},
      {"autoLODDynamicDegradeQuality", "0", "1e38"},
      {"autoLODRedrawOnMouseButtonUp", "F", "T"},
      {"autoLODAllRedrawsAtInteractiveRates", "F", "T"},
      {"textureLimitDispSize", "F", "T"},
      {"textureLimitDispWidth", "0", "32767"},
      {"textureLimitDispHeight", "0", "32767"},
  };
  for (const Case &c : cases) {
    for (const char *value : {c.lowest, c.highest}) {
      const std::string name = std::string(c.key) + ": " + value;
      // Every pair starts from the same state, so a unit or an extreme left by the previous one
      // cannot change how this one is converted.
      reset();
      ASSERT_EQ(readText(std::string(kHeader) + name + "\n"), 10)
          << name << ": " << messageGetLastError();
      const std::string text = writtenForm();
      // A float that overflowed on its way out would be printed as inf, and an undefined one as
      // nan. The reader takes neither word as a number, so such a form could not be read again.
      EXPECT_EQ(text.find("inf"), std::string::npos) << name << "\n" << text;
      EXPECT_EQ(text.find("nan"), std::string::npos) << name << "\n" << text;

      // Without this the settings would already hold the value, and the read below would pass even
      // if it applied nothing.
      reset();
      EXPECT_EQ(readText(text), 10) << name << ": " << messageGetLastError();
      EXPECT_EQ(writtenForm(), text) << name;

      // The record is taken from the settings as the text restored them, so its result can be
      // compared with the same text.
      const std::string record = written([](FILE *f) { EXPECT_EQ(defaultsWriteBinary(f), 1); });
      // As with the text, the settings are cleared before the record is read, so that what is
      // compared came from the record.
      reset();
      FILE *in = streamOf(record);
      EXPECT_EQ(defaultsReadBinary(in, 11), 1) << name << ": " << messageGetLastError();
      std::fclose(in);
      EXPECT_EQ(writtenForm(), text) << name << " through the record";
    }
  }
}

// The form and the engine use different scales: 60 in a file is 120 inside and is written as 60
// again. A conversion missed in one direction would double or halve the contrast with every save
// and load.
TEST_F(DefaultsText, ContrastIsDoubledInsideAndHalvedOutside) {
  ASSERT_EQ(readText(std::string(kHeader) + "displayContrast: 60\n"), 10);
  EXPECT_EQ(solGetDisplayContrast(), 120.0f);
  EXPECT_EQ(valueOf(writtenForm(), "displayContrast"), "60");
}

// The switch and the strength are two keys but are set by one call, so a form that names one of
// them must take the other from the settings in force. The first form turns the light on and keeps
// 30; the second changes the strength to 45 and keeps it on.
TEST_F(DefaultsText, AmbientHalvesCompleteEachOther) {
  solSetDisplayAmbient(30.0f, 0);
  ASSERT_EQ(readText(std::string(kHeader) + "displayAmbientOn: True\n"), 10);
  float strength;
  EXPECT_EQ(solGetDisplayAmbient(&strength), 1);
  EXPECT_EQ(strength, 30.0f);
  ASSERT_EQ(readText(std::string(kHeader) + "displayAmbientStrength: 45\n"), 10);
  EXPECT_EQ(solGetDisplayAmbient(&strength), 1);
  EXPECT_EQ(strength, 45.0f);
}

TEST_F(DefaultsText, EndMarkerEndsTheFormAndItsAbsenceReadsToTheEnd) {
  // Blank lines and blanks may come before the header. The read must consume the #EOF line and
  // nothing beyond it, because the same stream can carry other data after the defaults.
  FILE *f = streamOf(std::string("\n\n  ") + kHeader +
                     "visibilityMode: 1\n#EOF\nrest of the file\n");
  EXPECT_EQ(defaultsReadAscii(f, 0, 0), 10);
  std::string rest;
  fileReadWholeLine(f, rest);
  EXPECT_EQ(rest, "rest of the file") << "the stream stops after #EOF";
  std::fclose(f);
  EXPECT_EQ(solGetVisibilityMode(), 1);

  // Neither an end marker nor a newline after the last pair is required; the end of the stream
  // closes both the line and the form.
  EXPECT_EQ(readText(std::string(kHeader) + "visibilityMode: 2"), 10);
  EXPECT_EQ(solGetVisibilityMode(), 2);
  // Carriage returns at the line ends are tolerated, and the version returned is the one in the
  // header, here 7.
  EXPECT_EQ(readText("#Helvantrix KIV Defaults (Version 7)\r\nvisibilityMode: 0\r\n"), 7);
  EXPECT_EQ(solGetVisibilityMode(), 0);
}

TEST_F(DefaultsText, PathsOnlyAppliesTheTwoListsAlone) {
  solSetDefaults();
  // The 1 is readText's pathsOnly. The unit in the text is valid and still must not be applied.
  ASSERT_EQ(readText(std::string(kHeader) +
                         "unitsLength: ft\nlidPathList: /l1;/l2\ntexturePathList: /t\n", 1),
            10);
  EXPECT_EQ(solGetUnitsLength(), UNIT_METERS);
  // pathListToString hands over memory that the caller frees. The checks in between are EXPECT and
  // not ASSERT, so a failure does not return early and skip the two calls to free.
  char *lids = pathListToString(solGetLidPathList());
  char *textures = pathListToString(solGetTexturePathList());
  EXPECT_EQ(std::string(lids), "/l1;/l2");
  EXPECT_EQ(std::string(textures), "/t");
  std::free(lids);
  std::free(textures);
}

// The same starting width of 300 gives two results. With the reset flag, the width the form does
// not name goes back to its default of 128; without the flag it stays at 300. The named height is
// applied in both.
TEST_F(DefaultsText, ResetFlagStartsTheDisplayLimitsFromTheirDefaults) {
  textureSetLimitDispWidth(300);
  textureSetLimitDispHeight(300);
  ASSERT_EQ(readText(std::string(kHeader) + "textureLimitDispHeight: 64\n", 0, 1), 10);
  EXPECT_EQ(textureGetLimitDispWidth(), 128);
  EXPECT_EQ(textureGetLimitDispHeight(), 64);
  textureSetLimitDispWidth(300);
  ASSERT_EQ(readText(std::string(kHeader) + "textureLimitDispHeight: 32\n", 0, 0), 10);
  EXPECT_EQ(textureGetLimitDispWidth(), 300);
  EXPECT_EQ(textureGetLimitDispHeight(), 32);
}

// A stand-in display that records what the defaults set through the access
// the library installs; the real display's functions come back at the end.
struct FakeDisplay {
  // The state is static because the installed functions are plain ones, with no object passed to
  // them. The test must therefore fill it in before installing them.
  static defaultsDisplaySettings settings;
  static int partsSet;
  static void get(defaultsDisplaySettings *out) { *out = settings; }
  static void set(const defaultsDisplaySettings *in, int parts) {
    settings = *in;
    // The parts are gathered over all calls, so the test sees which groups were set whether they
    // came in one call or in several.
    partsSet |= parts;
  }
  // Collects the real display's values into the one structure the defaults work with. Together
  // with realSet it stands for the library's own access once the test is over, so a field added to
  // the structure must be handled in both.
  static void realGet(defaultsDisplaySettings *out) {
    displayGetAutoLOD(&out->speed, &out->quality, &out->dynamicMode, &out->redrawOnButtonUp);
    out->textureLimitOn = textureGetLimitDispSize();
    out->textureLimitWidth = textureGetLimitDispWidth();
    out->textureLimitHeight = textureGetLimitDispHeight();
  }
  static void realSet(const defaultsDisplaySettings *in, int parts) {
    // Just the groups named in parts are passed on; the fields of the others may be ignored. The
    // two groups have separate setters in the display.
    if (parts & DEFAULTS_DISPLAY_LOD)
      displaySetAutoLOD(in->speed, in->quality, in->dynamicMode, in->redrawOnButtonUp);
    if (parts & DEFAULTS_DISPLAY_TEXTURE_LIMIT) {
      textureSetLimitDispSize(in->textureLimitOn);
      textureSetLimitDispWidth(in->textureLimitWidth);
      textureSetLimitDispHeight(in->textureLimitHeight);
    }
  }
};
defaultsDisplaySettings FakeDisplay::settings;
int FakeDisplay::partsSet;

TEST_F(DefaultsText, DisplaySettingsGoThroughTheInstalledAccess) {
  // In order: speed, quality, dynamic mode, redraw on button release, then the texture limit's
  // switch, width and height. Apart from the height, the values are expected back unchanged.
  FakeDisplay::settings = {2, 40.0f, 1, 0, 1, 64, 32};
  FakeDisplay::partsSet = 0;
  defaultsSetDisplayAccess(FakeDisplay::get, FakeDisplay::set);
  // No reset: only the named limit changes, the rest is read back as the
  // display holds it; a written form shows the display's values.
  const int version = readText(std::string(kHeader) + "textureLimitDispHeight: 16\n", 0, 0);
  const std::string form = writtenForm();
  defaultsSetDisplayAccess(FakeDisplay::realGet, FakeDisplay::realSet);
  ASSERT_EQ(version, 10);
  const defaultsDisplaySettings &d = FakeDisplay::settings;
  EXPECT_EQ(d.speed, 2);
  EXPECT_FLOAT_EQ(d.quality, 40.0f);
  EXPECT_EQ(d.dynamicMode, 1);
  EXPECT_EQ(d.redrawOnButtonUp, 0);
  EXPECT_EQ(d.textureLimitOn, 1);
  EXPECT_EQ(d.textureLimitWidth, 64);
  EXPECT_EQ(d.textureLimitHeight, 16);
  // Both groups are set although the form names a single limit. The whole structure is fetched,
  // changed and handed back, so the fetch must come first or the unnamed values would be lost.
  EXPECT_EQ(FakeDisplay::partsSet, DEFAULTS_DISPLAY_LOD | DEFAULTS_DISPLAY_TEXTURE_LIMIT);
  EXPECT_EQ(valueOf(form, "textureLimitDispWidth"), "64");
  EXPECT_EQ(valueOf(form, "textureLimitDispHeight"), "16");
}

TEST_F(DefaultsFiles, WrittenAndReadByName) {
  QvScratchDir dir;
  std::string path = dir.file("defaults_file.txt");
  solSetDefaults();
  solSetVisibilityMode(2);
  ASSERT_EQ(defaultsWriteFile(path.c_str()), 1) << messageGetLastError();
  // Changed after writing, so that the 2 found below can come only from the file.
  solSetVisibilityMode(0);
  EXPECT_EQ(defaultsReadFile(path.c_str()), 10);
  EXPECT_EQ(solGetVisibilityMode(), 2);

  // The standard input is read where it stands and left open.
  ASSERT_NE(std::freopen(path.c_str(), "rb", stdin), nullptr);
  // Each of these three names stands for the standard input, which has been redirected to the file
  // written above.
  for (const char *standard : {static_cast<const char *>(nullptr), "", "\n"}) {
    // The previous read left the stream past the form, and rewinding also clears its end-of-file
    // state. That it can be rewound and read again shows that the reader did not close it.
    std::rewind(stdin);
    solSetVisibilityMode(0);
    EXPECT_EQ(defaultsReadFile(standard), 10);
    EXPECT_EQ(solGetVisibilityMode(), 2);
    EXPECT_EQ(std::ferror(stdin), 0);
  }
  std::remove(path.c_str());
}

// A check reads the whole file, either form, and changes nothing: not the
// settings, the display limits or the path lists.
TEST_F(DefaultsFiles, CheckedFilesApplyNothing) {
  QvScratchDir dir;
  struct Case {
    const char *name;
    std::string text;
    int version;
    std::string message;
  };
  // The first case would change both a record setting and a display limit if it were applied. The
  // refused ones give the same messages as a real read does.
  const Case cases[] = {
      {"key/value", std::string(kHeader) + "visibilityMode: 2\ntextureLimitDispHeight: 16\n", 10,
       ""},
      {"bad value", std::string(kHeader) + "visibilityMode: 2\nfogDensity: 1.5\n", -1,
       "Line 3: The value \"1.5\" of fogDensity is out of range or not a number: it may be a "
       "number from 0 to 1"},
      {"no header", "visibilityMode: 2\n", -1,
       std::string("Line 1: ") + kNoHeader},
  };
  ScopedEnv ies("KIV_IES_PATH", "/from/the/environment");
  for (const Case &c : cases) {
    const std::string path = dir.file("checked.txt");
    FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(c.text.c_str(), f);
    std::fclose(f);
    solSetDefaults();
    // The display limits are reset by a call of their own, so that both kinds of setting start
    // from known values.
    defaultsResetDisplayLimits();
    solSetLidPathList(nullptr);
    const std::string before = writtenForm();
    // Drops any message from the previous case, so that the text compared below belongs to this
    // check.
    messageClearError();
    EXPECT_EQ(defaultsCheckFile(path.c_str()), c.version) << c.name;
    EXPECT_EQ(std::string(messageGetLastError()), c.message) << c.name;
    // The written form covers the units, the settings, the display limits and the path lists
    // together, so one comparison detects a change in any of these.
    EXPECT_EQ(writtenForm(), before) << c.name;
  }
}

TEST_F(DefaultsFiles, FailuresNameTheFile) {
  struct Case {
    const char *name;
    // Lambdas without captures convert to this plain function pointer, which lets reads and writes
    // share one table.
    int (*run)(void);
    int result;
    std::string message;
  };
  // A failed read returns -1 and a failed write 0. /dev/full, a Linux device, can be opened but
  // refuses data with a "no space" error. As output is buffered, that error may not show until the
  // stream is flushed or closed, so the writer has to check there too.
  const Case cases[] = {
      {"read from a missing folder", [] { return defaultsReadFile("/nonexistent/d.txt"); }, -1,
       "The file /nonexistent/d.txt cannot be opened"},
      {"write into a missing folder", [] { return defaultsWriteFile("/nonexistent/d.txt"); }, 0,
       "The file /nonexistent/d.txt cannot be opened"},
      {"write to a full device", [] { return defaultsWriteFile("/dev/full"); }, 0,
       "Error writing the file /dev/full"},
  };
  for (const Case &c : cases) {
    messageClearError();
    EXPECT_EQ(c.run(), c.result) << c.name;
    std::string message = messageGetLastError();
    // Compared up to the length of the expected text, so whatever the message adds after it, such
    // as a reason from the system, is left open.
    EXPECT_EQ(message.substr(0, c.message.size()), c.message) << c.name;
  }
}

}  // namespace
