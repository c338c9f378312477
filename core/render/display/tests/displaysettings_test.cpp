/*
 * Checks the display settings through what they lead to: which primitives a draw step lets
 * through, which surfaces get stale colours, and what OpenGL state results. Most tests run a table
 * of cases, setting a value and reading back what was stored or derived. They rely on the settings
 * being put back to their load values before each test starts. Checks that depend on the first use
 * in a process run in a new process, and those that read OpenGL state first make a small
 * off-screen context current.
 */
#include <GL/gl.h>

#include <cmath>
#include <string>

#include "defaults.h"
#include "display_fixtures.h"
#include "displaysettings.h"
#include "procparams.h"
#include "qvmessage.h"
#include "qvnewprocess.h"
#include "qvtest.h"
#include "solapi.h"

namespace {

// The four automatic level-of-detail values read in one call, so that the state before and after a
// defaults file can be compared.
struct AutoLOD {
  int speed = 0, dynamicMode = 0, redraw = 0;
  float quality = 0;
  static AutoLOD now() {
    AutoLOD lod;
    displayGetAutoLOD(&lod.speed, &lod.quality, &lod.dynamicMode, &lod.redraw);
    return lod;
  }
};

// In a process of its own, which sees the settings at load. The host reads
// the exported mode word, whose load value its header states; what else
// the load values decide is checked by what they do: a draw at load shows
// every primitive and is never stopped, and a defaults file written at load
// gives the level of detail back after it changed.
TEST(DisplaySettingsAtLoad, DrawEverythingAndComeBackFromADefaultsFile) {
  qvInNewProcess([] {
    EXPECT_EQ(displayGetMode(), DISPLAY_WIREFRAME);
    std::string drawn;
    // With a step of 1 each call lets its primitive through, so six calls give six marks.
    for (int i = 0; i < 6; ++i) drawn += displayStepAdvance() ? 'x' : '.';
    EXPECT_EQ(drawn, "xxxxxx") << "no decimation at load";
    EXPECT_EQ(displayPoll(50), 0) << "no poll callback at load";

    QvScratchDir dir;
    const std::string name = dir.file("atload.txt");
    ASSERT_EQ(defaultsWriteFile(name.c_str()), 1) << messageGetLastError();
    const AutoLOD atLoad = AutoLOD::now();
    // Moves all four values away from those in the file, or the read below would prove nothing. A
    // quality of 50, for example, becomes 26; halving and adding 1 leaves just a quality of 2
    // unchanged.
    displaySetAutoLOD(atLoad.speed + 2, atLoad.quality / 2 + 1, !atLoad.dynamicMode, !atLoad.redraw);
    ASSERT_GE(defaultsReadFile(name.c_str()), 0) << messageGetLastError();
    const AutoLOD back = AutoLOD::now();
    EXPECT_EQ(back.speed, atLoad.speed);
    EXPECT_EQ(back.quality, atLoad.quality);
    EXPECT_EQ(back.dynamicMode, atLoad.dynamicMode);
    EXPECT_EQ(back.redraw, atLoad.redraw);
  });
}

// The sign of the step is dropped and zero becomes 1, so a later count up to the step can always
// finish.
TEST(DisplaySettings, StepIsPositiveAndCounterRestarts) {
  struct Case {
    int step, stored;
  } cases[] = {{-3, 3}, {0, 1}, {4, 4}, {1, 1}};
  for (const Case &c : cases) {
    // Starts from 2 so that the zero expected below must come from displaySetMode.
    displaySetStepCounter(2);
    displaySetMode(18, 5, c.step);
    EXPECT_EQ(displayGetStep(), c.stored) << "step " << c.step;
    EXPECT_EQ(displayGetStepCounter(), 0) << "step " << c.step;
    EXPECT_EQ(displayGetMaxDepth(), 5);
  }
}

// The counter goes up by one per primitive; on reaching the step it returns to zero and that
// primitive is drawn. With step 3 the first two are passed over and the third is drawn.
TEST(DisplaySettings, DecimationDrawsEveryNth) {
  displaySetMode(18, 2147483647, 3);
  std::string drawn;
  for (int i = 0; i < 9; ++i) drawn += displayStepAdvance() ? 'x' : '.';
  EXPECT_EQ(drawn, "..x..x..x");
  // A culled surface of 4 primitives moves the pattern on by 4.
  displayStepReset();
  // Skipping 4 with step 3 leaves 4 mod 3 = 1. The next advance makes 2 and draws nothing, the one
  // after makes 3 and draws.
  displayStepSkip(4);
  EXPECT_EQ(displayGetStepCounter(), 1);
  EXPECT_EQ(displayStepAdvance(), 0);
  EXPECT_EQ(displayStepAdvance(), 1);
}

TEST(DisplaySettings, TexturesLoadedIgnoresNegatives) {
  displaySetTexturesLoaded(4);
  displaySetTexturesLoaded(-1);
  EXPECT_EQ(displayGetTexturesLoaded(), 4);
}

// Two straight lines meet at quality 50, degrade 1. Above it, 75 gives 1 + 25 * 99 / 50 = 50.5;
// below it, 25.5 lies halfway between 1 and 50 and gives (0.005 + 1) / 2 = 0.5025. Both directions
// are checked, as one must undo the other.
TEST(DisplaySettings, DegradeAndQualityMeetAtFifty) {
  struct Case {
    float quality, degrade;
  } cases[] = {{50, 1}, {100, 100}, {1, 0.005f}, {25.5f, 0.5025f}, {75, 50.5f}};
  for (const Case &c : cases) {
    EXPECT_NEAR(displayDegradeOfQuality(c.quality), c.degrade, 1e-3f) << "quality " << c.quality;
    EXPECT_NEAR(displayQualityOfDegrade(c.degrade), c.quality, 1e-3f) << "degrade " << c.degrade;
  }
}

// Normal degrading is on just for the rows with speed 1 and quality below 100. With the dynamic
// mode on, the dynamic values follow the normal ones: quality 50 gives degrade 1 and quality 100
// gives 100. With it off, the dynamic degrade is 100 and its switch is off, whatever the quality
// asks for.
TEST(DisplaySettings, AutoLODDynamicModeCopiesOrResets) {
  struct Case {
    int speed;
    float quality;
    int dynamic, redraw;
    int normalOn, dynSpeed;
    float dynDegrade;
    int dynOn;
  } cases[] = {
      {1, 50, 0, 0, 1, 1, 100.0f, 0},  // dynamic off: defaults
      {1, 50, 1, 1, 1, 1, 1.0f, 1},    // dynamic on: copies
      {3, 50, 1, 1, 0, 3, 1.0f, 0},    // speed above 1: normal degrade off
      {1, 100, 1, 1, 0, 1, 100.0f, 0}, // quality 100: off
  };
  for (const Case &c : cases) {
    displaySetAutoLOD(c.speed, c.quality, c.dynamic, c.redraw);
    const std::string name = "speed " + std::to_string(c.speed) + " quality " +
                             std::to_string(c.quality) + " dynamic " + std::to_string(c.dynamic);
    EXPECT_EQ(displayGetNormalDegradeOn(), c.normalOn) << name;
    EXPECT_EQ(displayGetDynamicSpeed(), c.dynSpeed) << name;
    EXPECT_NEAR(displayGetDynamicDegrade(), c.dynDegrade, 1e-4f) << name;
    EXPECT_EQ(displayGetDynamicDegradeOn(), c.dynOn) << name;
    int speed = 0, dynamic = -1, redraw = -1;
    float quality = 0;
    // The getter also returns the dynamic mode, which is compared here; the -1 start values show
    // up if an output is left unwritten.
    EXPECT_EQ(displayGetAutoLOD(&speed, &quality, &dynamic, &redraw), c.dynamic) << name;
    EXPECT_EQ(speed, c.speed) << name;
    EXPECT_NEAR(quality, c.quality, 1e-3f) << name;
    EXPECT_EQ(redraw, c.redraw) << name;
  }
}

// State 2 is yellow and 3 is green; the others tried, including 4, fall back to red.
TEST(DisplaySettings, DrawColorOfHighlightState) {
  OffscreenContext gl(4, 4);
  ASSERT_TRUE(gl.current());
  struct Case {
    int state;
    float r, g, b;
  } cases[] = {{0, 1, 0, 0}, {1, 1, 0, 0}, {2, 1, 1, 0}, {3, 0, 1, 0}, {4, 1, 0, 0}};
  for (const Case &c : cases) {
    displaySetDrawColor(c.state);
    // OpenGL writes four floats for the current colour, so the array needs room for alpha although
    // it isn't compared.
    float rgba[4];
    glGetFloatv(GL_CURRENT_COLOR, rgba);
    EXPECT_EQ(rgba[0], c.r) << "state " << c.state;
    EXPECT_EQ(rgba[1], c.g) << "state " << c.state;
    EXPECT_EQ(rgba[2], c.b) << "state " << c.state;
  }
}

TEST(DisplaySettings, OutlineOffsetOnlyWhenSwitchedOn) {
  OffscreenContext gl(4, 4);
  ASSERT_TRUE(gl.current());
  // Asked for while the offset is still switched off, as it is at load, so the call must leave
  // polygon offset disabled.
  displayOutlineOffset(-1);
  EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
  // The setting is a negative one: 0 means that offsets are made.
  displaySetOutlineOffsetOff(0);
  struct Case {
    int direction;
    bool enabled;
    float factor, units;
  } cases[] = {{-1, true, 2, 5}, {1, true, -2, -5}, {0, false, 0, 0}};
  // A positive factor and units push filled polygons away from the eye, so direction -1 moves them
  // back and 1 brings them forward. Direction 0 disables the offset and also returns both values
  // to zero.
  for (const Case &c : cases) {
    displayOutlineOffset(c.direction);
    float factor, units;
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
    EXPECT_EQ(glIsEnabled(GL_POLYGON_OFFSET_FILL) == GL_TRUE, c.enabled) << c.direction;
    EXPECT_EQ(factor, c.factor) << c.direction;
    EXPECT_EQ(units, c.units) << c.direction;
  }
}

// Mode changes mark colours stale only where the colour function changes.
TEST_F(DisplayTest, ModeChangesInvalidateOnlyAcrossColourFunctions) {
  // Two surfaces are listed, so a change that invalidates must mark 2 and a partial marking would
  // be seen.
  square(0, 0, 1);
  square(2, 0, 1);
  struct Case {
    int from, to;
    int stale;
  } cases[] = {
      {18, 19, 0}, {18, 154, 0}, {18, 16, 2}, {16, 18, 2},
      {18, 197, 0}, {197, 16, 0}, {16, 16, 0}, {19, 29, 2},
  };
  for (const Case &c : cases) {
    displaySetMode(c.from, 2147483647, 1);
    // The change to the starting mode may itself mark surfaces, so the marks are cleared between
    // the two changes and just the second is counted.
    dispfix::clearStale();
    displaySetMode(c.to, 2147483647, 1);
    EXPECT_EQ(dispfix::staleCount(), c.stale) << c.from << " -> " << c.to;
  }
}

TEST_F(DisplayTest, ToneMapChangesInvalidateOnce) {
  square(0, 0, 1);
  // The first tone map a process sees makes the colours stale.
  qvInNewProcess([] {
    dispfix::clearStale();
    displayUpdateToneMap();
    ASSERT_NE(displayGetToneMap(), nullptr);
    EXPECT_EQ(dispfix::staleCount(), 1) << "first call";
  });
  // This first update settles the tone map; once the marks are cleared, the second one has nothing
  // new to apply and must mark nothing.
  displayUpdateToneMap();
  dispfix::clearStale();
  displayUpdateToneMap();
  EXPECT_EQ(dispfix::staleCount(), 0) << "nothing changed";
  // Adding to the current value guarantees a difference from the tone map in use, whatever the
  // brightness was.
  solSetDisplayBrightness(solGetDisplayBrightness() + 10.0f);
  displayUpdateToneMap();
  EXPECT_EQ(dispfix::staleCount(), 1) << "brightness changed";
  EXPECT_EQ(toneMapGetBrightness(displayGetToneMap()), solGetDisplayBrightness());
}

// The display keeps its own tone map: drawing after the solution that gave
// it is freed reads no freed memory.
TEST(DisplayToneMap, OutlivesTheSolutionThatGaveIt) {
  displayUpdateToneMap();
  ASSERT_NE(displayGetToneMap(), nullptr);
  // Kept as a number, not a pointer, so the comparison after solFree doesn't depend on where the
  // map is stored.
  const float brightness = toneMapGetBrightness(displayGetToneMap());
  solFree();  // frees the solution's tone map
  ASSERT_NE(displayGetToneMap(), nullptr);
  EXPECT_EQ(toneMapGetBrightness(displayGetToneMap()), brightness);
  const color grey{1, 1, 1};
  float out[3];
  // Applying the map reads more of it than the brightness, so a copy that still pointed into the
  // freed solution could show here.
  toneMapApply(displayGetToneMap(), &grey, out);
  EXPECT_GT(out[0], 0.0f);
}

TEST_F(DisplayTest, AmbientWithoutSolutionIsBlack) {
  square(0, 0, 1);
  dispfix::clearStale();
  displaySetAmbientPercent(50.0f);
  // Starts as white, so a black result shows that the getter wrote the term.
  color term{1, 1, 1};
  displayGetAmbientTerm(&term);
  EXPECT_EQ(term.r + term.g + term.b, 0.0f);
  // The percentage went from 0 to 50, but the ambient term is black before and after, so there is
  // no reason to recompute colours.
  EXPECT_EQ(dispfix::staleCount(), 0) << "black stays black";
}

}  // namespace
