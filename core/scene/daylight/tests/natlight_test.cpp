// The natural-light state: change counting, sky samples, text and binary forms.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "byteorder.h"
#include "feedback.h"
#include "natlight.h"
#include "parse_error.h"

namespace {

// Leaves the stream at its end, so a caller that reads it again must rewind. c is an int so that
// the byte 0xFF stays distinct from EOF.
std::string readAll(FILE *f) {
  std::rewind(f);
  std::string text;
  int c;
  while ((c = std::fgetc(f)) != EOF) text += static_cast<char>(c);
  return text;
}

// Returns a rewound temporary file that the caller closes. fputs stops at the first NUL, so binary
// forms are written with fwrite into the file of an empty text instead.
FILE *streamOf(const std::string &text) {
  FILE *f = std::tmpfile();
  std::fputs(text.c_str(), f);
  std::rewind(f);
  return f;
}

// Silences the syntax errors that some cases provoke.
class NatLightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old handler is saved first, as TearDown must put it back before quiet_ is destroyed with
    // the fixture. The light state is process-wide, so each test starts from a reset.
    previous_ = &QvFeedbackHandler::GetDefault();
    QvFeedbackHandler::SetDefault(quiet_);
    natLightReset();
    parseErrorReset();
  }
  void TearDown() override { QvFeedbackHandler::SetDefault(*previous_); }
  std::ostringstream sink_;
  std::istringstream in_;
  QvStreamFeedbackHandler quiet_{sink_, in_};
  QvFeedbackHandler *previous_ = nullptr;
};

// Two of the five calls change something: the switch goes from 0 to 1 and the sky flags from 0 to
// 0x0200. The 5 has the same truth as 1, and 0x0100 is already the default of the sun flags.
TEST_F(NatLightTest, SettersCountOnlyRealChanges) {
  uint32_t start = natLightChangeCount();
  natLightSetOn(1);
  natLightSetOn(5);  // still on
  natLightSetExterior(0);  // already interior
  natLightSetSunFlags(0x0100);
  natLightSetSkyFlags(0x0200);
  EXPECT_EQ(natLightChangeCount(), start + 2);
  EXPECT_EQ(natLightIsOn(), 1);
}

TEST_F(NatLightTest, ResetCopiesTheComputedSunIntoTheOverrides) {
  const naturalLight *nl = natLightGet();
  EXPECT_EQ(nl->settings.positionOverride, 0);
  EXPECT_EQ(nl->settings.altitude, nl->altitude);
  EXPECT_EQ(nl->settings.azimuth, nl->azimuth);
  EXPECT_EQ(natLightGetSunFlags(), 0x0100);
  EXPECT_EQ(natLightGetSkyFlags(), 0);
  EXPECT_EQ(natLightGetSkyShadowsAccuracy(), 0.5f);
}

TEST_F(NatLightTest, SkySampleSetsFollowTheAccuracy) {
  struct Case { float accuracy; float stored; int samples; };
  // Accuracies outside 0..1 are stored at the nearer limit and give that limit's sample set: -0.3
  // gives the 12 samples of 0, and 7 the 1264 of 1.
  const Case cases[] = {{0.0f, 0.0f, 12}, {0.5f, 0.5f, 137}, {1.0f, 1.0f, 1264},
                        {-0.3f, 0.0f, 12}, {7.0f, 1.0f, 1264}};
  for (const Case &c : cases) {
    natLightSetSkyShadowsAccuracy(c.accuracy);
    EXPECT_EQ(natLightGetSkyShadowsAccuracy(), c.stored) << c.accuracy;
    int count = 0;
    const float *s = natLightSkySamples(&count);
    EXPECT_EQ(count, c.samples) << c.accuracy;
    for (int i = 0; i < count; ++i) {
      // The squared length is enough, since it is 1 exactly when the length is 1.
      float length = s[3 * i] * s[3 * i] + s[3 * i + 1] * s[3 * i + 1] + s[3 * i + 2] * s[3 * i + 2];
      ASSERT_NEAR(length, 1.0f, 1e-5f);
      ASSERT_GT(s[3 * i + 2], 0.0f);
    }
  }
}

TEST_F(NatLightTest, TextFormRoundTrips) {
  naturalLightSettings s = natLightGet()->settings;
  s.positionOverride = 1;
  s.illuminanceOverride = 1;
  s.directNormalIlluminance = 81234.5f;
  s.latitude = 0.7f;
  natLightSet(&s);
  natLightSetOn(1);
  natLightSetExterior(1);
  natLightSetSkyFlags(0x0201);
  natLightSetSkyShadowsAccuracy(0.25f);
  FILE *first = std::tmpfile();
  ASSERT_EQ(natLightWriteAscii(first), 1);
  std::string written = readAll(first);
  EXPECT_NE(written.find("Natural light is: On\nIn/Out: Out\n"), std::string::npos);
  // The reset wipes the values set above, so what is compared below must come from the text.
  // Writing it again and comparing both texts also covers written fields that have no check of
  // their own.
  natLightReset();
  std::rewind(first);
  ASSERT_EQ(natLightReadAscii(first), 1);
  EXPECT_EQ(natLightGet()->settings.latitude, 0.7f);
  FILE *second = std::tmpfile();
  natLightWriteAscii(second);
  EXPECT_EQ(readAll(second), written);
  std::fclose(first);
  std::fclose(second);
}

TEST_F(NatLightTest, OlderTextReleases) {
  const std::string common =
      "Natural light is: On\nIn/Out: In\nNorth: 0\nLatitude: 40\nLongitude: 74\nDay: 172\n"
      "Daylight Savings Time: Yes\nLocal Time: 10\nTime Zone: 1.309\nSky Cover: 0\n"
      "Sun Color: 1 1 1\nSky Color: 1 1 1\n";
  // Release 0 ends after the sky color, so the reader supplies both flag words itself: 0x0100 for
  // the sun and 0x0200 for the sky.
  FILE *r0 = streamOf("Helvantrix Natural Light Version 1, Release 0\n\n" + common);
  ASSERT_EQ(natLightReadAscii(r0), 1);
  EXPECT_EQ(natLightGetSunFlags(), 0x0100);
  EXPECT_EQ(natLightGetSkyFlags(), 0x0200);
  std::fclose(r0);
  const std::string r2head = "Helvantrix Natural Light Version 1, Release 2\n\n" + common +
                             "Overwrite Solar Position: No\nOverwrite Solar Illuminance: No\n";
  for (const char *answer : {"Yes", "No"}) {
    FILE *f = streamOf(r2head + "Sky Casts Shadows: " + answer + "\nSky Shadows Accuracy: 0.5\n");
    ASSERT_EQ(natLightReadAscii(f), 1) << answer;
    // The old question has the opposite sense of the flag: Yes gives 0, and No, for which strcmp
    // is nonzero, gives 0x0200.
    EXPECT_EQ(natLightGetSkyFlags(), std::strcmp(answer, "Yes") ? 0x0200 : 0) << answer;
    std::fclose(f);
  }
}

TEST_F(NatLightTest, TextErrorsReportTheirLine) {
  FILE *f = streamOf("Helvantrix Natural Light Version 1, Release 3\n\nNatural light is: Maybe\n");
  EXPECT_EQ(natLightReadAscii(f), 0);
  EXPECT_EQ(parseErrorLine(), 3);
  std::fclose(f);
}

TEST_F(NatLightTest, BinaryFormRoundTripsAndIs116Bytes) {
  natLightSetOn(1);
  natLightSetSunFlags(0x0101);
  natLightSetSkyShadowsAccuracy(0.75f);
  FILE *f = std::tmpfile();
  ASSERT_EQ(natLightWriteBinary(f), 1);
  EXPECT_EQ(std::ftell(f), 116);
  naturalLightSettings before = natLightGet()->settings;
  natLightReset();
  std::rewind(f);
  ASSERT_EQ(natLightReadBinary(f, 0), 1);
  EXPECT_EQ(natLightIsOn(), 1);
  EXPECT_EQ(natLightGetSunFlags(), 0x0101);
  EXPECT_EQ(natLightGetSkyShadowsAccuracy(), 0.75f);
  EXPECT_EQ(natLightGet()->settings.latitude, before.latitude);
  EXPECT_EQ(natLightGet()->settings.day, before.day);
  std::fclose(f);
}

TEST_F(NatLightTest, ReleaseTwoBinaryAndShortReads) {
  FILE *full = std::tmpfile();
  natLightWriteBinary(full);
  std::string bytes = readAll(full);
  std::fclose(full);
  // Release 2: header, body, overrides, a casts-shadows word, the accuracy.
  std::string r2 = bytes.substr(0, 108);
  // Byte 3 holds the release. The explicit length 2 below is needed because the literal begins
  // with a NUL, at which a plain C string would end. The result has 108 + 2 + 4 = 114 bytes.
  r2[3] = 2;
  r2 += std::string("\x00\x01", 2) + bytes.substr(108, 4);
  FILE *f = streamOf("");
  std::fwrite(r2.data(), 1, r2.size(), f);
  std::rewind(f);
  // Nonzero first, so that the 0 checked below must come from the casts-shadows word, which is 1
  // here.
  natLightSetSkyFlags(0x0200);
  ASSERT_EQ(natLightReadBinary(f, 0), 1);
  EXPECT_EQ(natLightGetSkyFlags(), 0);
  std::fclose(f);

  // Only 60 of the 116 bytes are there, so the read fails partway; the counter must not move, as a
  // failed read stores nothing.
  uint32_t changes = natLightChangeCount();
  FILE *cut = std::tmpfile();
  std::fwrite(bytes.data(), 1, 60, cut);
  std::rewind(cut);
  EXPECT_EQ(natLightReadBinary(cut, 0), 0);
  EXPECT_EQ(natLightChangeCount(), changes);
  std::fclose(cut);
}

}  // namespace

namespace {

// A release-3 text with both overrides, each key on the line its position
// in the list gives (the header is line 1, a blank line 2).
const char *const kKeyedLines[] = {
    "Natural light is: On",        "In/Out: In",
    "North: 30",                   "Latitude: 51.5",
    "Longitude: 0.1",              "Day: 172",
    "Daylight Savings Time: Yes",  "Local Time: 12.5",
    "Time Zone: 0",                "Sky Cover: 0.2",
    "Sun Color: 1 0.95 0.9",       "Sky Color: 0.95 0.95 1",
    "Overwrite Solar Position: Yes", "Solar Altitude: 0.66",
    "Solar Azimuth: 0.3",          "Overwrite Solar Illuminance: Yes",
    "Direct Normal Solar Illuminance: 80000", "Sun Flags: 0x100",
    "Sky Flags: 0x0",              "Sky Shadows Accuracy: 0.5",
};

// The text with the line that starts with `key` replaced by `line`; and
// that line's number.
std::string keyedText(const std::string &key, const std::string &line, int *at) {
  std::string text = "Helvantrix Natural Light Version 1, Release 3\n\n";
  int number = 3;
  for (const char *keyed : kKeyedLines) {
    // rfind at position 0 is a prefix test. Keys need their colon where one begins another: "Day"
    // would also replace the Daylight Savings Time line.
    const bool replaced = !key.empty() && std::string(keyed).rfind(key, 0) == 0;
    if (replaced && at) *at = number;
    text += (replaced ? line : std::string(keyed)) + "\n";
    ++number;
  }
  return text + "\n";
}

}  // namespace

// A value that is not what its key takes is refused at its own line, naming
// the key and the value, with a point for a decimal comma; a value that is
// read but cannot be meant is told at its line and used. The whole text
// reads without a word.
TEST_F(NatLightTest, EachSlipIsToldAtItsOwnLine) {
  struct Case {
    const char *key, *line;
    // A refused case makes the read fail, and its text is looked for in the parse error; otherwise
    // the read succeeds and the text is looked for in the handler's output.
    bool refused;
    const char *told;  // a piece of the error or the warning; "" for silence
  };
  // -1.57 lies just inside the altitude limits and passes silently, while 38 draws a warning.
  // "inf" and -5 are numbers to strtod, so they are refused for their value, not their form.
  const Case cases[] = {
      {"", "", false, ""},
      {"Local Time:", "Local Time: 12:30", true, "Local Time: \"12:30\" is not a number"},
      {"Latitude:", "Latitude: 51,5", true,
       "Latitude: \"51,5\" is not a number: decimals are written with a point (51.5)"},
      {"In/Out:", "In/Out: Inside", true, "In/Out: \"Inside\" is neither Out nor In"},
      {"Day:", "Day: 172.5", true, "Day: \"172.5\" is not a whole number"},
      {"Sun Color:", "Sun Color: 1 0,95 0,9", true,
       "Sun Color: \"1 0,95 0,9\" is not three numbers (red, green and blue): decimals are written with a "
       "point (1 0.95 0.9)"},
      {"Sky Flags:", "Sky Flags: 200", true, "Sky Flags: \"200\" is not a hexadecimal number after 0x"},
      {"Direct Normal", "Direct Normal Solar Illuminance: -5", true,
       "Direct Normal Solar Illuminance: -5 is no illuminance"},
      {"Direct Normal", "Direct Normal Solar Illuminance: inf", true,
       "Direct Normal Solar Illuminance: inf is no illuminance"},
      {"Direct Normal", "Direct Normal Solar Illuminance: 1e30", false,
       "Direct Normal Solar Illuminance: 1e+30 lx is more than any sun on earth gives"},
      {"Solar Altitude:", "Solar Altitude: 38", false,
       "Solar Altitude: 38 lies outside -1.570796326794897 to 1.570796326794897"},
      {"Solar Altitude:", "Solar Altitude: 1e9", false, "Solar Altitude: 1000000000 lies outside"},
      {"Solar Altitude:", "Solar Altitude: -1.57", false, ""},
      {"Sky Color:", "Sky Color: 0 0 0", false, "Sky Color: 0 0 0 has no hue, and white is used"},
      {"Sun Color:", "Sun Color: 0 0 0", false, "Sun Color: 0 0 0 has no hue, and white is used"},
      {"North:", "   North:\t30  ", false, ""},
  };
  for (const Case &c : cases) {
    // State, error and output are cleared for each case, so that one case's message cannot satisfy
    // the next.
    natLightReset();
    parseErrorReset();
    sink_.str("");
    int line = 0;
    FILE *f = streamOf(keyedText(c.key, c.line, &line));
    const int read = natLightReadAscii(f);
    std::fclose(f);
    EXPECT_EQ(read, c.refused ? 0 : 1) << c.line << "\n" << parseErrorText();
    const std::string told = c.refused ? parseErrorText() : sink_.str();
    if (!*c.told) {
      EXPECT_EQ(told, "") << c.line;
      continue;
    }
    EXPECT_NE(told.find(c.told), std::string::npos) << c.line << "\n" << told;
    if (c.refused) {
      EXPECT_EQ(parseErrorLine(), line) << c.line;
    } else {
      EXPECT_NE(told.find("line " + std::to_string(line) + ": "), std::string::npos) << c.line << "\n" << told;
    }
  }
}
