// The display settings are process-wide: every test of this program starts
// from the settings a new process has (the display's and the solution's
// display values), whatever the test before it changed.
#include <gtest/gtest.h>

#include "displaysettings.h"
#include "elementdraw.h"
#include "falsecolor.h"
#include "procparams.h"

namespace {

// Takes a snapshot of the process-wide display, solution and element-drawing settings during
// static initialization and writes it back before each test starts. The snapshot is read through
// the public getters by now() and returned through the setters by restore(), which also clears
// some state that has no saved value. A Google Test listener calls restore() ahead of the
// fixture's SetUp, so a fixture may change settings on top of it. A new setting needs a field, a
// read in now() and a write in restore(): without the write its value leaks from test to test.
struct DisplaySettings {
  int mode, maxDepth, step, textures, transparency, lineSmooth, outlineOffsetOff;
  int depthOnlyOutline, modelLighting, axes, distanceLOD, dumpValues, texturesLoaded;
  int modelDrawMode, speed, normalDegradeOn, dynamicMode, dynamicSpeed, dynamicDegradeOn;
  int redrawOnButtonUp;
  uint16_t line[3], mesh[3];
  float maxPixelValue, lodFactor, iconSize, normalDegrade, dynamicDegrade, opacity;
  displayTextFn text;
  displayTextWidthFn textWidth;
  displayFontMetricsFn fontMetrics;
  displayPollFn poll;
  vec3 eye;
  int eyeIsDirection;
  float inverseZoom;
  float brightness, contrast, ambientStrength;
  int ambientOn;
  int falseCount, falseHue, falseLuminance, falseLog;
  float falseMin, falseMax;
  // These words are saved because drawing itself moves them, so a test that draws would pass them
  // on even if it called no setter.
  int32_t whiteSwitch, overlaySwitch, pass, stepCounter;
  uint32_t backgroundWord, lineColorWord;
  // The current vertex colour function is kept apart from the table below, since it can be set on
  // its own without changing a table entry.
  elemColorFn vertexColor;
  elemColorFn colorFunctions[ELEM_COLOR_TABLE_SIZE];
  elemColorHookFn colorHooks[ELEM_COLOR_TABLE_SIZE];
  elemTriangleFn triangles[ELEM_TABLE_SIZE];
  elemQuadFn quads[ELEM_TABLE_SIZE];
  elemMeshFn triMeshes[ELEM_TABLE_SIZE], quadMeshes[ELEM_TABLE_SIZE];

  // Must run before a test has changed anything, because whatever it reads becomes the starting
  // state of the whole program.
  static DisplaySettings now() {
    // Value-initialization zeroes all fields, so a field that is added but not read below would be
    // restored as zero or null instead of its load value.
    DisplaySettings s{};
    s.mode = displayGetMode(), s.maxDepth = displayGetMaxDepth(), s.step = displayGetStep();
    s.textures = displayGetTextures(), s.transparency = displayGetTransparency();
    s.lineSmooth = displayGetLineSmooth(), s.outlineOffsetOff = displayGetOutlineOffsetOff();
    s.depthOnlyOutline = displayGetDepthOnlyOutline(), s.modelLighting = displayGetModelLighting();
    s.axes = displayGetAxes(), s.distanceLOD = displayGetDistanceLOD();
    s.dumpValues = displayGetDumpValues(), s.texturesLoaded = displayGetTexturesLoaded();
    s.modelDrawMode = displayGetModelDrawMode(), s.speed = displayGetSpeed();
    s.normalDegradeOn = displayGetNormalDegradeOn(), s.dynamicMode = displayGetDynamicDegradeMode();
    s.dynamicSpeed = displayGetDynamicSpeed(), s.dynamicDegradeOn = displayGetDynamicDegradeOn();
    s.redrawOnButtonUp = displayGetRedrawOnButtonUp();
    displayGetLineColor(&s.line[0], &s.line[1], &s.line[2]);
    displayGetMeshColor(&s.mesh[0], &s.mesh[1], &s.mesh[2]);
    s.maxPixelValue = displayGetMaxPixelValue(), s.lodFactor = displayGetDistanceLODFactor();
    s.iconSize = displayGetIconSize(), s.normalDegrade = displayGetNormalDegrade();
    s.dynamicDegrade = displayGetDynamicDegrade(), s.opacity = displayGetOpacity();
    s.text = displayGetTextCallback(), s.textWidth = displayGetTextWidthCallback();
    s.fontMetrics = displayGetFontMetricsCallback(), s.poll = displayGetPollCallback();
    // The getter fills the eye point and returns whether it is a direction; the two belong
    // together with the inverse zoom and go back in a single call.
    s.eyeIsDirection = displayGetEye(&s.eye), s.inverseZoom = displayGetInverseZoom();
    s.brightness = solGetDisplayBrightness(), s.contrast = solGetDisplayContrast();
    s.ambientOn = solGetDisplayAmbient(&s.ambientStrength);
    s.falseCount = falseColorGetCount(), s.falseHue = falseColorGetHue();
    s.falseLuminance = falseColorGetLuminance(), s.falseLog = falseColorGetLog();
    s.falseMin = falseColorGetMin(), s.falseMax = falseColorGetMax();
    s.whiteSwitch = elemGetWhiteSwitch(), s.overlaySwitch = elemGetOverlaySwitch();
    s.pass = displayGetPass(), s.stepCounter = displayGetStepCounter();
    s.backgroundWord = displayGetBackgroundWord(), s.lineColorWord = displayGetLineColorWord();
    s.vertexColor = elemGetVertexColorFunction();
    // The tables are copied entry by entry because a test may replace a single drawing or colour
    // function with its own, and that pointer must not stay installed for the next test.
    for (int i = 0; i < ELEM_COLOR_TABLE_SIZE; ++i) {
      s.colorFunctions[i] = elemGetColorFunction(i);
      s.colorHooks[i] = elemGetColorHook(i);
    }
    for (int i = 0; i < ELEM_TABLE_SIZE; ++i) {
      s.triangles[i] = elemGetTriangleEntry(i), s.quads[i] = elemGetQuadEntry(i);
      s.triMeshes[i] = elemGetTriMeshEntry(i), s.quadMeshes[i] = elemGetQuadMeshEntry(i);
    }
    return s;
  }

  // Writes all values without comparing them first, so it gives the same result whatever the
  // previous test left. It is const and can be repeated from the one snapshot.
  void restore() const {
    // Setting the mode also restarts the step counter, so this has to come before the saved
    // counter is written back further down.
    displaySetMode(mode, maxDepth, step);
    displaySetTextures(textures);
    displaySetTransparency(transparency);
    displaySetLineSmooth(lineSmooth);
    displaySetOutlineOffsetOff(outlineOffsetOff);
    displaySetDepthOnlyOutline(depthOnlyOutline);
    displaySetModelLighting(modelLighting);
    displaySetAxes(axes);
    displaySetLineColor(line[0], line[1], line[2]);
    displaySetMeshColor(mesh[0], mesh[1], mesh[2]);
    displaySetMaxPixelValue(maxPixelValue);
    displaySetDistanceLOD(distanceLOD);
    displaySetDistanceLODFactor(lodFactor);
    displaySetIconSize(iconSize);
    displaySetDumpValues(dumpValues);
    displaySetTexturesLoaded(texturesLoaded);
    displaySetModelDrawMode(modelDrawMode);
    // The level-of-detail values go back one by one, not through displaySetAutoLOD, which derives
    // the degrade switches from speed and quality and could give a combination other than the
    // saved one.
    displaySetSpeed(speed);
    displaySetNormalDegrade(normalDegrade);
    displaySetNormalDegradeOn(normalDegradeOn);
    displaySetDynamicDegradeMode(dynamicMode);
    displaySetDynamicSpeed(dynamicSpeed);
    displaySetDynamicDegrade(dynamicDegrade);
    displaySetDynamicDegradeOn(dynamicDegradeOn);
    displaySetRedrawOnButtonUp(redrawOnButtonUp);
    displaySetTextCallback(text);
    displaySetTextWidthCallback(textWidth);
    displaySetFontMetricsCallback(fontMetrics);
    displaySetPollCallback(poll);
    displaySetEye(&eye, eyeIsDirection, inverseZoom);
    displaySetOpacity(opacity);
    solSetDisplayBrightness(brightness);
    solSetDisplayContrast(contrast);
    solSetDisplayAmbient(ambientStrength, ambientOn);
    falseColorSetCount(falseCount);
    falseColorSetHue(falseHue);
    falseColorSetLuminance(falseLuminance);
    falseColorSetLog(falseLog);
    falseColorSetMin(falseMin);
    falseColorSetMax(falseMax);
    // Has no saved counterpart: a legend attached by a test is let go, whatever the state at load.
    falseColorLegendDetach();
    elemSetWhiteSwitch(whiteSwitch), elemSetOverlaySwitch(overlaySwitch);
    displaySetPass(pass), displaySetStepCounter(stepCounter);
    displaySetBackgroundWord(backgroundWord), displaySetLineColorWord(lineColorWord);
    // A fixed zero, as the struct holds no ambient percentage.
    displaySetAmbientPercent(0.0f);
    elemSetVertexColorFunction(vertexColor);
    for (int i = 0; i < ELEM_COLOR_TABLE_SIZE; ++i) {
      elemSetColorFunction(i, colorFunctions[i]);
      elemSetColorHook(i, colorHooks[i]);
    }
    for (int i = 0; i < ELEM_TABLE_SIZE; ++i) {
      elemSetTriangleEntry(i, triangles[i]), elemSetQuadEntry(i, quads[i]);
      elemSetTriMeshEntry(i, triMeshes[i]), elemSetQuadMeshEntry(i, quadMeshes[i]);
    }
    // The last three calls drop what earlier drawing left behind. A texture name means something
    // just within its own OpenGL context or share group, so a remembered binding must not carry
    // over to a test that makes a new context.
    elemClearSurfaceTextured();
    elemForgetBoundTexture();
    elemSetDumpFile(nullptr);
  }
};

// Taken while the program loads, before any test.
const DisplaySettings atLoad = DisplaySettings::now();

// OnTestStart comes before the fixture is constructed, so settings made in a constructor, SetUp or
// the test body are kept for that test.
class ResetBeforeEachTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo &) override { atLoad.restore(); }
};

// Runs the registration during static initialization, so the test program needs no main of its own
// for it. It stands after the snapshot because variables in one source file are initialized in
// order. The listener list takes ownership of the new object and deletes it.
const bool installed = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ResetBeforeEachTest);
  return true;
}();

}  // namespace
