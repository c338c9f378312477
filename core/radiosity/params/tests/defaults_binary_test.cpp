// The binary defaults record: version 10 written field by field and read
// back, the path slots under both byte-order rules, older versions built
// byte by byte and upgraded, and the record applied to the settings.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "defaults_fixtures.h"
#include "procparams.h"
#include "qvmessage.h"
#include "solapi.h"
#include "units.h"

namespace {

// A record whose every field differs from its neighbours.
defaultsRecord sampleRecord(const char *lid, const char *texture) {
  defaultsRecord r;
  // The version is not assigned below, yet expectSameRecord compares it, so it has to come from
  // this call. The call also unsets the display limits, which is why a test that writes the
  // display tail sets them afterwards.
  defaultsRecordInit(&r);
  r.lengthUnit = UNIT_FEET;
  r.lightingUnit = UNIT_AMERICAN;
  r.timeUnit = UNIT_MINUTES;
  r.ambientOn = 1;
  r.ambientStrength = 80.0f;
  r.brightness = 60.0f;
  r.contrast = 140.0f;
  r.displaySpeed = 3;
  r.background[0] = 0.25f, r.background[1] = 0.5f, r.background[2] = 1.0f;
  r.lengthTolerance = 0.001f;
  r.receiverMinElementSize = 0.3f;
  r.receiverMaxElementSize = 4.0f;
  r.receiverContrastThreshold = 0.6f;
  r.receiverBoundedSubdivision = 1;
  r.receiverCumulativeSubdivision = 0;
  r.sourceMinElementSize = 0.15f;
  r.sourceSubdivisionThreshold = 12.0f;
  r.spatchMinElementSize = 0.125f;
  // The largest finite float must come back from the file like any other number.
  r.spatchMaxElementSize = FLT_MAX;
  r.spatchSubdivisionThreshold = 20.0f;
  r.spatchSeparationFactor = 2.5f;
  r.spatchUseTextures = 1;
  r.visibilityMode = 2;
  r.visibilityRayOffset = 0.004f;
  r.visibilityGridSize = 3;
  r.visibilityUseTextures = 0;
  r.visibilityShadowsFromExterior = 1;
  r.sourceAccuracy = 0.7f;
  r.fogFunction = 2;
  r.fogColor[0] = 0.1f, r.fogColor[1] = 0.2f, r.fogColor[2] = 0.3f;
  r.fogDensity = 0.4f;
  r.analysisGridOn = 1;
  r.analysisGridPrecision = 5;
  r.analysisGridOrigin[0] = 1, r.analysisGridOrigin[1] = 2, r.analysisGridOrigin[2] = 3;
  r.analysisGridSpacing[0] = 4, r.analysisGridSpacing[1] = 5, r.analysisGridSpacing[2] = 6;
  r.preparationMinArea = 0.09f;
  // The record owns these copies until defaultsRecordFree. A null list stays null and is not
  // turned into an empty text, because the file tells the two apart: length -1 for null, 0 for
  // empty.
  r.lidPaths = lid ? strdup(lid) : nullptr;
  r.texturePaths = texture ? strdup(texture) : nullptr;
  return r;
}

// The first 152 bytes of sampleRecord's image, laid out by hand.
Bytes sampleImageTo152() {
  Bytes b;
  // The trailing numbers are the byte offsets at which each line starts. Several 16-bit fields are
  // followed by a zero word that keeps the next 4-byte value on a multiple of 4.
  b.u16(10).u16(UNIT_FEET).u16(UNIT_AMERICAN).u16(UNIT_MINUTES);  // 0
  b.u16(1).u16(0);                                                // 8 ambient on, zero
  b.f32(80.0f).f32(60.0f).f32(140.0f);                            // 12
  b.u32(3);                                                       // 24 speed
  b.f32x3(0.25f, 0.5f, 1.0f);                                     // 28 background
  b.f32(0.001f).f32(0.3f).f32(4.0f).f32(0.6f);                    // 40
  b.u16(1).u16(0);                                                // 56 bounded, cumulative
  b.f32(0.15f).f32(12.0f);                                        // 60 source
  b.f32(0.125f).f32(FLT_MAX).f32(20.0f).f32(2.5f);                // 68 spatch
  b.u16(1).u16(2);                                                // 84 spatch textures, mode
  b.f32(0.004f);                                                  // 88 ray offset
  // In order: grid size 3, occluder textures 0, shadows from exterior 1, then the filling zero.
  b.u16(3).u16(0).u16(1).u16(0);                                  // 92 grid ... exterior, zero
  b.f32(0.7f);                                                    // 100 accuracy
  b.u16(2).u16(0);                                                // 104 fog function, zero
  b.f32x3(0.1f, 0.2f, 0.3f).f32(0.4f);                            // 108 fog colour, density
  b.u16(1).u16(5);                                                // 124 grid on, precision
  b.f32x3(1, 2, 3).f32x3(4, 5, 6);                                // 128 origin, spacing
  // Catches a field dropped or given the wrong width here, before it shows up as a puzzling
  // mismatch in a test.
  EXPECT_EQ(b.size(), 152u);
  return b;
}

// The display tail for the limits given.
Bytes displayTail(int allRedraws, float quality, int redraw, int on, int width, int height) {
  Bytes b;
  // Comes to 2 + 4 + 2 + 4 + 4 x 2 = 20 bytes. The first two values are fixed because the tests
  // here do not look at them after a read.
  b.u16(0).f32(100.0f).u16(allRedraws).f32(quality).u16(redraw).u16(on).u16(width).u16(height);
  return b;
}

// Compares the shared length first, and only when that matches do the sizes decide: "abc" against
// "abcd" gives "sizes 3 and 4".
std::string firstDifference(const std::string &a, const std::string &b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) return "first difference at byte " + std::to_string(i);
  }
  return a.size() == b.size() ? "equal" : "sizes " + std::to_string(a.size()) + " and " +
                                              std::to_string(b.size());
}

using DefaultsBinary = DefaultsSettingsTest;
using DefaultsRecord = DefaultsSettingsTest;

// Runs the round trip once per slot rule. The bytes are checked against a hand-built image before
// they are read back, so a writer and a reader that share the same mistake cannot pass together.
TEST_F(DefaultsRecord, WrittenFieldByFieldAndReadBack) {
  for (bool wholeSlot : {false, true}) {
    // Lives to the end of the loop body, so the write and the read run under the same rule.
    ScopedEnv variable("KIV_DEFAULTS9_BS", wholeSlot ? "1" : nullptr);
    defaultsRecord record = sampleRecord("/ies", "/tex/a;/tex/b");
    // The display tail is taken from process-wide limits and not from the record. Resetting them
    // after sampleRecord, whose init unsets them, gives the tail expected below.
    defaultsResetDisplayLimits();
    std::string image = written([&](FILE *f) { EXPECT_EQ(defaultsWriteRecord(f, &record), 1); });

    Bytes expected = sampleImageTo152();
    expected.f32(0.09f);  // 152 preparation min area
    // Both length slots come before both texts: 4 for "/ies" and 13 for "/tex/a;/tex/b". The
    // half-slot form puts the length in the first two bytes and zero in the other two.
    if (wholeSlot) expected.u32(4).u32(13);
    else expected.u16(4).u16(0).u16(13).u16(0);
    expected.text("/ies").text("/tex/a;/tex/b").text(displayTail(0, 100.0f, 1, 0, 128, 128).str());
    EXPECT_EQ(image, expected.str()) << wholeSlot << ": " << firstDifference(image, expected.str());
    // 164 is the 152 common bytes, 4 for the minimum area and two 4-byte slots; then come the
    // texts without terminators and the 20-byte tail, 201 in all.
    EXPECT_EQ(image.size(), 164u + 4 + 13 + 20);

    // The marker after the record shows where the reader stopped: one byte too many or too few and
    // the next four bytes no longer spell it.
    FILE *f = streamOf(image + "NEXT");
    defaultsRecord back;
    // The 11 is the version of the solution file around the record, a separate number from the
    // record's own version 10.
    ASSERT_EQ(defaultsReadRecord(f, 11, &back), 1);
    expectSameRecord(back, record, wholeSlot ? "whole slot" : "half slot");
    char next[5] = {};
    EXPECT_EQ(std::fread(next, 1, 4, f), 4u);
    EXPECT_EQ(std::string(next), "NEXT") << "the read stops at the record's end";
    std::fclose(f);
    defaultsRecordFree(&back);
    defaultsRecordFree(&record);
  }
}

TEST_F(DefaultsRecord, PathSlotsUnderBothByteOrderRules) {
  struct Case {
    const char *variable;
    const char *lid;
    std::string slot;
  };
  // The lengths passed to std::string are needed because the slots contain zero bytes. A null list
  // is stored as 0xffff in whichever half the rule uses. The last case sets the variable to an
  // empty text, and its mere presence is enough to choose the whole-slot rule.
  const Case cases[] = {
      {nullptr, "/five", std::string("\x00\x05\x00\x00", 4)},
      {"1", "/five", std::string("\x00\x00\x00\x05", 4)},
      {nullptr, nullptr, std::string("\xff\xff\x00\x00", 4)},
      {"", nullptr, std::string("\x00\x00\xff\xff", 4)},
  };
  for (const Case &c : cases) {
    ScopedEnv variable("KIV_DEFAULTS9_BS", c.variable);
    defaultsRecord record = sampleRecord(c.lid, "");
    std::string image = written([&](FILE *f) { defaultsWriteRecord(f, &record); });
    std::string what = std::string(c.variable ? "set" : "unset") + " " + textOf(c.lid);
    // Byte 156 follows the 152 common bytes and the 4-byte minimum area, so these four bytes are
    // the lid slot.
    EXPECT_EQ(image.substr(156, 4), c.slot) << what;
    FILE *f = streamOf(image);
    defaultsRecord back;
    ASSERT_EQ(defaultsReadRecord(f, 11, &back), 1) << what;
    // textOf keeps null and empty apart, so a null list read back as an empty text would fail
    // here.
    EXPECT_EQ(textOf(back.lidPaths), textOf(c.lid)) << what;
    EXPECT_EQ(textOf(back.texturePaths), "") << what;
    std::fclose(f);
    defaultsRecordFree(&back);
    defaultsRecordFree(&record);
  }
}

TEST_F(DefaultsRecord, DisplayTailIsTwentyBytesAndFillsTheLimits) {
  Bytes image = sampleImageTo152();
  // 0xffff in both slots means that neither list is present, so no text bytes follow and the tail
  // starts right after the slots.
  image.f32(0.09f).u16(0xffff).u16(0).u16(0xffff).u16(0);
  // Each value passed differs from the reset limits (0, 100, 1, 0, 128, 128), so a tail field that
  // is skipped or read out of order shows up below.
  image.text(displayTail(1, 37.5f, 0, 1, 64, 32).str()).text("NEXT");
  FILE *f = streamOf(image.str());
  defaultsRecord back;
  ASSERT_EQ(defaultsReadRecord(f, 11, &back), 1);
  defaultsDisplayLimits limits;
  // The tail does not go into the record: reading it fills the process-wide limits, which have to
  // be fetched separately.
  defaultsGetDisplayLimits(&limits);
  EXPECT_EQ(limits.allRedrawsInteractive, 1);
  EXPECT_EQ(limits.dynamicDegradeQuality, 37.5f);
  EXPECT_EQ(limits.redrawOnButtonUp, 0);
  EXPECT_EQ(limits.textureLimitOn, 1);
  EXPECT_EQ(limits.textureLimitWidth, 64);
  EXPECT_EQ(limits.textureLimitHeight, 32);
  EXPECT_EQ(back.lidPaths, nullptr);
  EXPECT_EQ(back.texturePaths, nullptr);
  char next[5] = {};
  EXPECT_EQ(std::fread(next, 1, 4, f), 4u);
  EXPECT_EQ(std::string(next), "NEXT");
  std::fclose(f);
}

// ---- Older versions ----

// Version 3 to 7 records of one set of values, in each version's layout.
Bytes oldImage(int version) {
  // Builds the full version-7 layout and cuts it to the length the version had, since each later
  // version only adds bytes at the end. Apart from length, the versions differ in the time unit, 0
  // in version 3, and in the order of the two ambient fields.
  Bytes b;
  b.u16(version).u16(UNIT_FEET).u16(UNIT_AMERICAN).u16(version == 3 ? 0 : UNIT_MINUTES);
  if (version <= 4) b.f32(80.0f).u32(1);  // strength, then on
  else b.u32(1).f32(80.0f);               // on, then strength
  b.f32(60.0f).f32(90.0f);                // 16 brightness, contrast
  b.f32(0.01f).f32(0.001f);               // 24 ray offset, length tolerance
  b.f32(0.6f).f32(3.0f);                  // 32 receiver bounds
  b.f32(0.1f).f32(1.0f);                  // 40 source bounds
  b.f32(0.5f).f32(0.7f);                  // 48 contrast threshold, accuracy or threshold
  b.u32(3);                               // 56 speed
  // Background channels are whole numbers from 0 to 255 here and become fractions on reading: 51 /
  // 255 = 0.2 and 102 / 255 = 0.4.
  b.u16(51).u16(102).u16(255);            // 60 background
  b.u16(2).f32x3(0.1f, 0.2f, 0.3f).f32(0.4f);  // 66 fog
  b.u16(1).u16(1).u16(4).zeros(2);        // 84 mode, grid on, precision
  b.f32x3(1, 2, 3).f32x3(4, 5, 6);        // 92 origin, spacing
  b.u16(1).u16(1).u16(1).zeros(2);        // 116 textures, exterior
  EXPECT_EQ(b.size(), 124u);
  // Indexed by version - 3, so version 5 takes 88 bytes. Some cuts fall after a word that the
  // version does not use: 68 bytes still hold the fog function at 66, and 88 still hold the grid
  // switch at 86. The upgrade has to ignore both.
  const std::size_t sizes[] = {68, 68, 88, 116, 124};
  return b.prefix(sizes[version - 3]);
}

TEST_F(DefaultsRecord, OlderVersionsUpgradeStepByStep) {
  // Records this old carry no path lists, so the reader takes them from the environment; one
  // variable is set and the other cleared to cover both outcomes.
  ScopedEnv lid("KIV_IES_PATH", "/env/ies");
  ScopedEnv texture("KIV_TEXTURE_PATH", nullptr);
  for (int version = 3; version <= 7; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    FILE *f = streamOf(oldImage(version).str() + "NEXT");
    defaultsRecord r;
    // The solution version has to suit the record: a version-3 record goes with solution version 7
    // here and is refused with 8 in UnreadableRecordsAreRefused.
    ASSERT_EQ(defaultsReadRecord(f, version == 3 ? 7 : 8, &r), 1);
    char next[5] = {};
    EXPECT_EQ(std::fread(next, 1, 4, f), 4u);
    EXPECT_EQ(std::string(next), "NEXT");
    std::fclose(f);

    // The record comes out in the newest form, and readVersion alone remembers what the file held.
    EXPECT_EQ(r.version, 10);
    EXPECT_EQ(r.readVersion, version);
    EXPECT_EQ(r.lengthUnit, UNIT_FEET);
    EXPECT_EQ(r.lightingUnit, UNIT_AMERICAN);
    EXPECT_EQ(r.timeUnit, version == 3 ? UNIT_SECONDS : UNIT_MINUTES);
    EXPECT_EQ(r.ambientOn, 1);
    EXPECT_EQ(r.ambientStrength, 80.0f);
    EXPECT_EQ(r.brightness, 60.0f);
    EXPECT_EQ(r.contrast, 90.0f);
    EXPECT_EQ(r.displaySpeed, 3);
    EXPECT_FLOAT_EQ(r.background[0], 0.2f);
    EXPECT_FLOAT_EQ(r.background[1], 0.4f);
    EXPECT_FLOAT_EQ(r.background[2], 1.0f);
    EXPECT_EQ(r.lengthTolerance, 0.001f);
    EXPECT_EQ(r.receiverMinElementSize, 0.6f);
    EXPECT_EQ(r.receiverMaxElementSize, 3.0f);
    EXPECT_EQ(r.receiverContrastThreshold, 0.5f);
    EXPECT_EQ(r.receiverBoundedSubdivision, 0);
    EXPECT_EQ(r.receiverCumulativeSubdivision, 1);
    // The smaller sizes are derived from the receiver bounds 0.6 and 3: 0.6 / 3 = 0.2 for the
    // source, 0.6 / 2 = 0.3 and 3 x 2 = 6 for the spatch. The source bounds 0.1 and 1 in the image
    // play no part.
    EXPECT_FLOAT_EQ(r.sourceMinElementSize, 0.2f);
    // A negative threshold marks one that the old record did not have. Applying the record
    // replaces it with a value worked out from the source accuracy.
    EXPECT_EQ(r.sourceSubdivisionThreshold, -1.0f);
    EXPECT_FLOAT_EQ(r.spatchMinElementSize, 0.3f);
    EXPECT_FLOAT_EQ(r.spatchMaxElementSize, 6.0f);
    EXPECT_EQ(r.spatchSubdivisionThreshold, -1.0f);
    EXPECT_EQ(r.spatchSeparationFactor, 5.0f);
    EXPECT_EQ(r.visibilityRayOffset, 0.01f);
    EXPECT_EQ(r.visibilityGridSize, 2);
    // The square of the receiver minimum: 0.6 x 0.6.
    EXPECT_FLOAT_EQ(r.preparationMinArea, 0.36f);
    EXPECT_EQ(textOf(r.lidPaths), "/env/ies");
    EXPECT_EQ(textOf(r.texturePaths), "") << "an unset variable gives an empty text";

    // What each step adds.
    EXPECT_FLOAT_EQ(r.sourceAccuracy, version < 5 ? thresholdToAccuracy(0.7f) : 0.7f);
    // Versions 3 and 4 do have a 2 at this place in their bytes, so the 0 shows that the word was
    // not taken for a fog function.
    EXPECT_EQ(r.fogFunction, version < 5 ? 0 : 2);
    EXPECT_FLOAT_EQ(r.fogColor[0], version < 5 ? 1.0f : 0.1f);
    EXPECT_FLOAT_EQ(r.fogDensity, version < 5 ? 0.0f : 0.4f);
    EXPECT_EQ(r.visibilityMode, version < 5 ? 0 : 1);
    EXPECT_EQ(r.analysisGridOn, version < 6 ? 0 : 1);
    // The image holds 4, so 6 is the value the upgrade fills in for records from before the grid.
    EXPECT_EQ(r.analysisGridPrecision, version < 6 ? 6 : 4);
    EXPECT_EQ(r.analysisGridOrigin[2], version < 6 ? 0.0f : 3.0f);
    EXPECT_EQ(r.analysisGridSpacing[0], version < 6 ? 1.0f : 4.0f);
    EXPECT_EQ(r.spatchUseTextures, version < 7 ? 0 : 1);
    EXPECT_EQ(r.visibilityUseTextures, version < 7 ? 0 : 1);
    EXPECT_EQ(r.visibilityShadowsFromExterior, version < 7 ? 0 : 1);
    defaultsRecordFree(&r);
  }
}

TEST_F(DefaultsRecord, VersionsEightAndNineUnderBothByteOrderRules) {
  for (bool wholeSlot : {false, true}) {
    ScopedEnv variable("KIV_DEFAULTS9_BS", wholeSlot ? "yes" : nullptr);
    // Masking turns -1 into 0xffff, which the whole-slot rule stores as 00 00 ff ff and the
    // half-slot rule as ff ff 00 00.
    auto slot = [&](Bytes &b, int length) {
      if (wholeSlot) b.u32(length & 0xffff);
      else b.u16(length & 0xffff).u16(0);
    };
    Bytes v8 = sampleImageTo152();
    std::string head = v8.str();
    Bytes eight;
    // Dropping the first two bytes removes the version 10, and 8 takes its place; the other 150
    // bytes have the same layout in both versions. Version 8 has no minimum area, so its slots
    // follow directly at byte 152.
    eight.u16(8).text(head.substr(2));
    slot(eight, 3);
    slot(eight, -1);
    eight.text("/v8");
    Bytes nine;
    // Version 9 adds the minimum area in front of the slots, but still has no display tail.
    nine.u16(9).text(head.substr(2)).f32(0.5f);
    slot(nine, 0);
    slot(nine, 3);
    nine.text("/v9");

    struct Case {
      const char *name;
      Bytes image;
      float preparationMinArea;
      const char *lid, *texture;
    };
    // Version 8 gets its minimum area from the receiver minimum of 0.3, squared to 0.09, while
    // version 9 keeps the 0.5 from the file. The two cases also swap which list is missing or
    // empty.
    const Case cases[] = {{"version 8", eight, 0.3f * 0.3f, "/v8", nullptr},
                          {"version 9", nine, 0.5f, "", "/v9"}};
    for (const Case &c : cases) {
      std::string what = std::string(c.name) + (wholeSlot ? ", whole slot" : ", half slot");
      defaultsRecord unset;
      defaultsRecordInit(&unset);  // leaves the display limits unset
      FILE *f = streamOf(c.image.str() + "NEXT");
      defaultsRecord r;
      ASSERT_EQ(defaultsReadRecord(f, 9, &r), 1) << what;
      char next[5] = {};
      EXPECT_EQ(std::fread(next, 1, 4, f), 4u) << what;
      EXPECT_EQ(std::string(next), "NEXT") << what << ": no display tail before version 10";
      std::fclose(f);
      EXPECT_EQ(r.version, 10) << what;
      EXPECT_EQ(r.visibilityGridSize, 3) << what;
      EXPECT_EQ(r.analysisGridSpacing[2], 6.0f) << what;
      EXPECT_FLOAT_EQ(r.preparationMinArea, c.preparationMinArea) << what;
      EXPECT_EQ(textOf(r.lidPaths), textOf(c.lid)) << what;
      EXPECT_EQ(textOf(r.texturePaths), textOf(c.texture)) << what;
      defaultsDisplayLimits limits;
      defaultsGetDisplayLimits(&limits);
      // The limits were unset just before the read and the file has no tail, so these values can
      // only have been filled in by the reader.
      EXPECT_EQ(limits.textureLimitWidth, 128) << what << ": the limits start from their defaults";
      EXPECT_EQ(limits.dynamicDegradeQuality, 100.0f) << what;
      defaultsRecordFree(&r);
    }
  }
}

TEST_F(DefaultsRecord, UnreadableRecordsAreRefused) {
  Bytes eleven = sampleImageTo152();
  std::string body = eleven.str();
  Bytes v11;
  // Complete in every other respect, down to the display tail, so the version number is the only
  // ground for refusing it.
  v11.u16(11).text(body.substr(2)).f32(0).u32(0).u32(0).text(displayTail(0, 1, 0, 0, 0, 0).str());
  Bytes v2;
  v2.u16(2).zeros(200);
  Bytes cutText;
  // The slot promises 10 bytes of text, but only the 3 of "/ab" follow.
  cutText.u16(9).text(body.substr(2)).f32(0).u16(10).u16(0).u16(0xffff).u16(0).text("/ab");
  struct Case {
    const char *name;
    std::string image;
    int solutionVersion;
  };
  // The version-3 record is padded with 100 zero bytes so that its mismatch with solution version
  // 8, and not a lack of data, is what stops it. The short version-10 record ends at byte 152,
  // before the minimum area.
  const Case cases[] = {
      {"a version after 10", v11.str(), 11},
      {"a version before 3", v2.str(), 11},
      {"a version-3 record in a newer solution file", oldImage(3).str() + std::string(100, '\0'),
       8},
      {"a short version-10 record", sampleImageTo152().str(), 11},
      {"a version-7 record cut short", oldImage(7).prefix(60).str(), 8},
      {"a path text cut short", cutText.str(), 11},
      {"an empty stream", "", 11},
  };
  for (const Case &c : cases) {
    FILE *f = streamOf(c.image);
    defaultsRecord r;
    EXPECT_EQ(defaultsReadRecord(f, c.solutionVersion, &r), 0) << c.name;
    // Holds even for the text cut short, where reading the list had already begun, so the caller
    // is not left with half a path list.
    EXPECT_EQ(r.lidPaths, nullptr) << c.name;
    std::fclose(f);
  }
}

TEST_F(DefaultsRecord, OverlongPathTextIsRefusedBeforeAnythingIsWritten) {
  // One character past the limit; the second half of the test uses exactly the limit, which must
  // still pass.
  std::string longList(DEFAULTS_PATH_TEXT_MAX + 1, 'd');
  longList[0] = '/';
  defaultsRecord record = sampleRecord(longList.c_str(), "");
  std::string image = written([&](FILE *f) { EXPECT_EQ(defaultsWriteRecord(f, &record), 0); });
  // An empty stream shows that the lengths are checked before the first field goes out. A refusal
  // partway through would leave a broken record in the file.
  EXPECT_TRUE(image.empty());
  EXPECT_NE(std::string(messageGetLastError()).find("32768"), std::string::npos)
      << messageGetLastError();
  // Has to come before record is assigned again, or the first pair of texts would leak.
  defaultsRecordFree(&record);

  std::string longest(DEFAULTS_PATH_TEXT_MAX, 'd');
  // The long text is now the texture list, so the limit is exercised on both lists.
  record = sampleRecord("", longest.c_str());
  image = written([&](FILE *f) { EXPECT_EQ(defaultsWriteRecord(f, &record), 1); });
  FILE *f = streamOf(image);
  defaultsRecord back;
  ASSERT_EQ(defaultsReadRecord(f, 11, &back), 1);
  EXPECT_EQ(std::string(back.texturePaths).size(), longest.size());
  std::fclose(f);
  defaultsRecordFree(&back);
  defaultsRecordFree(&record);
}

// ---- Applying ----

TEST_F(DefaultsBinary, WrittenSettingsComeBackAfterADefaultsReset) {
  moveSettingsAwayFromDefaults();
  // moveSettingsAwayFromDefaults leaves the units alone, so they are changed here to be part of
  // the round trip.
  solSetUnitsLength(UNIT_INCHES);
  solSetUnitsLight(UNIT_AMERICAN);
  CurrentSettings before;
  std::string image = written([](FILE *f) { EXPECT_EQ(defaultsWriteBinary(f), 1); });
  // Without this reset the comparison would pass even if the reader applied nothing.
  solSetDefaults();
  FILE *f = streamOf(image);
  ASSERT_EQ(defaultsReadBinary(f, 11), 1);
  std::fclose(f);
  CurrentSettings after;
  expectSameRecord(after.record, before.record, "after the round trip");
}

TEST_F(DefaultsBinary, OldRecordsTakeTheirThresholdsFromTheAccuracy) {
  ScopedEnv lid("KIV_IES_PATH", "/env/ies");
  // Plants a value that must disappear: the old record has no threshold of its own, and 99
  // surviving would mean the missing one was skipped and not derived.
  solSetSourceSubdivisionThreshold(99.0f);
  FILE *f = streamOf(oldImage(7).str());
  ASSERT_EQ(defaultsReadBinary(f, 8), 1);
  std::fclose(f);
  EXPECT_FLOAT_EQ(solGetSourceAccuracy(), 0.7f);
  EXPECT_FLOAT_EQ(solGetSourceSubdivisionThreshold(), accuracyToThreshold(0.7f));
  EXPECT_FLOAT_EQ(solGetSpatchSubdivisionThreshold(), accuracyToThreshold(0.7f));
  // The 5 from the upgrade is scaled by the square of the accuracy when applied: 5 x 0.49 = 2.45.
  EXPECT_FLOAT_EQ(solGetSpatchSeparationFactor(), 5.0f * 0.7f * 0.7f);
  EXPECT_EQ(solGetVisibilityGridSize(), 2);
  EXPECT_EQ(solGetReceiverBoundedSubdivision(), 0);
  EXPECT_EQ(solGetReceiverCumulativeSubdivision(), 1);
  EXPECT_FLOAT_EQ(solGetPreparationMinArea(), 0.36f);
  uint16_t r, g, b;
  solGetDisplayBackground(&r, &g, &b);
  // 51 became 0.2 in the record and has to come back as 51, so the conversion to and from
  // fractions loses nothing here.
  EXPECT_EQ(r, 51);
  EXPECT_EQ(b, 255);
  char *lids = pathListToString(solGetLidPathList());
  EXPECT_EQ(std::string(lids), "/env/ies");
  std::free(lids);
}

TEST_F(DefaultsBinary, PathListsMergeRecordFirst) {
  // Shares "/a" with the record's "/a;/b". The record's entries come first and then the current
  // ones not yet listed, which gives "/a;/b;/c" with "/a" only once.
  pathList *current = pathListCreate("/c;/a");
  solSetLidPathList(current);
  solSetTexturePathList(current);
  pathListDestroy(current);
  defaultsRecord record = sampleRecord("/a;/b", nullptr);
  std::string image = written([&](FILE *f) { defaultsWriteRecord(f, &record); });
  defaultsRecordFree(&record);
  // The record says feet, so miles surviving the read shows that the units were left alone.
  solSetUnitsLength(UNIT_MILES);

  FILE *f = streamOf(image);
  ASSERT_EQ(defaultsReadPathLists(f, 11), 1);
  std::fclose(f);
  char *lids = pathListToString(solGetLidPathList());
  char *textures = pathListToString(solGetTexturePathList());
  EXPECT_EQ(std::string(lids), "/a;/b;/c");
  EXPECT_EQ(std::string(textures), "/c;/a") << "a record without the list leaves it";
  std::free(lids);
  std::free(textures);
  EXPECT_EQ(solGetUnitsLength(), UNIT_MILES) << "nothing but the lists";

  // Five bytes cannot hold a record, so the read has to fail and not leave a partial merge
  // reported as success.
  f = streamOf("short");
  EXPECT_EQ(defaultsReadPathLists(f, 11), 0);
  std::fclose(f);
}

}  // namespace

// Values a damaged solution file carried (found by fuzzing): held to their
// range before they become integers.
TEST_F(DefaultsRecord, DamagedDisplayAndAccuracyValuesAreHeldToTheirRange) {
  defaultsRecord r;
  defaultsRecordInit(&r);
  // One value above the range, one that is not a number and one below it. They end up as 255, 0
  // and 0.
  r.background[0] = 1e30f, r.background[1] = NAN, r.background[2] = -5.0f;
  defaultsApply(&r, 0);
  defaultsRecordFree(&r);
  // Started at a value that none of the results has, so an output that is never written would be
  // noticed.
  uint16_t red = 7, green = 7, blue = 7;
  solGetDisplayBackground(&red, &green, &blue);
  EXPECT_EQ(red, 255);
  EXPECT_EQ(green, 0);
  EXPECT_EQ(blue, 0);
  // NaN never compares equal to itself, so this also shows that the result is an ordinary number.
  EXPECT_EQ(accuracyToThreshold(NAN), accuracyToThreshold(0.0f));
  solApplySourceAccuracy(NAN);  // must not reach an integer conversion with NaN
}
