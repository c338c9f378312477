// Helpers of the defaults tests: big-endian byte images built by hand,
// records compared field by field, and environment variables set for one test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "analysisgrid.h"
#include "defaults.h"
#include "displaysettings.h"
#include "fog.h"
#include "pathlist.h"
#include "procparams.h"
#include "scene_fixtures.h"
#include "solapi.h"
#include "textureupload.h"

// A byte image written field after field, most significant byte first.
class Bytes {
 public:
  // Keeps only the low 16 bits, high byte first: 10 becomes 00 0a. Returning the object lets a
  // whole record be written as one chain.
  Bytes &u16(unsigned v) {
    data_ += char((v >> 8) & 0xff);
    data_ += char(v & 0xff);
    return *this;
  }
  // Sends the high half first, so 5 becomes 00 00 00 05.
  Bytes &u32(uint32_t v) { return u16(v >> 16).u16(v & 0xffff); }
  Bytes &f32(float v) {
    uint32_t bits;
    // Copies the bit pattern, since a cast would convert the value: 1.0f is written as 3f 80 00
    // 00.
    std::memcpy(&bits, &v, 4);
    return u32(bits);
  }
  Bytes &f32x3(float a, float b, float c) { return f32(a).f32(b).f32(c); }
  Bytes &zeros(std::size_t n) {
    data_.append(n, '\0');
    return *this;
  }
  // Adds the bytes as they are, with no length and no terminator. Path slots are therefore written
  // separately, and whole images can be joined with it.
  Bytes &text(const std::string &t) {
    data_ += t;
    return *this;
  }
  std::size_t size() const { return data_.size(); }
  const std::string &str() const { return data_; }
  // The first n bytes.
  Bytes prefix(std::size_t n) const {
    Bytes b;
    // Asking for more bytes than there are gives the whole image. The original stays as it was, so
    // one image can be cut several ways.
    b.data_ = data_.substr(0, n);
    return b;
  }

 private:
  // A std::string keeps its own length, so the zero bytes in an image do not end it.
  std::string data_;
};

// Sets or clears an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const char *value) : name_(name) {
    // The text must be copied before setenv or unsetenv runs, because the pointer from getenv may
    // not survive the change.
    const char *old = std::getenv(name);
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    // A null value removes the variable, while an empty text leaves it present but empty. The slot
    // rule tells these two apart.
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    // Without this flag a variable that was unset before would come back as an empty one, which is
    // a different state.
    if (hadOld_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool hadOld_ = false;
};

// The settings are process-wide: each test starts from the defaults with
// the display limits of a new process, and leaves them so.
class DefaultsSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  // The limits are set here one by one in addition to solSetDefaults, because tests change them
  // directly and also through the records they read.
  static void reset() {
    solSetDefaults();
    textureSetLimitDispSize(0);
    textureSetLimitDispWidth(128);
    textureSetLimitDispHeight(128);
    displaySetAutoLOD(1, 100.0f, 0, 1);
  }
};

// Every setting of the defaults forms moved off the values solSetDefaults gives.
inline void moveSettingsAwayFromDefaults() {
  solSetDisplayAmbient(20.0f, 1);
  solSetDisplayBrightness(70.0f);
  solSetDisplayContrast(130.0f);
  solSetDisplayBackground(10, 20, 30);
  solSetGeometryLengthTolerance(0.002f);
  solSetReceiverMinElementSize(0.4f);
  solSetReceiverMaxElementSize(5.0f);
  solSetReceiverContrastThreshold(0.3f);
  solSetReceiverBoundedSubdivision(1);
  solSetSourceMinElementSize(0.05f);
  solSetSourceSubdivisionThreshold(33.0f);
  solSetSpatchMinElementSize(0.07f);
  solSetSpatchSubdivisionThreshold(44.0f);
  solSetSpatchSeparationFactor(2.0f);
  solSetSpatchUseTextures(0);
  solSetVisibilityMode(1);
  solSetVisibilityRayOffset(0.003f);
  solSetVisibilityGridSize(4);
  solSetSourceAccuracy(0.8f);
  solSetPreparationMinArea(0.2f);
  fogSetFunction(2);
  fogSetDensity(0.25f);
  const color fog = {0.5f, 0.25f, 0.125f};
  fogSetColor(&fog);
  analysisGridSetOn(1);
  analysisGridSetPrecision(3);
  const vec3 origin = {1.5f, -2.0f, 0.25f}, spacing = {0.5f, 2.0f, 3.0f};
  analysisGridSetOrigin(&origin);
  analysisGridSetSpacing(&spacing);
  textureSetLimitDispSize(1);
  textureSetLimitDispWidth(256);
  // The space inside the second entry shows that only the semicolon separates paths.
  pathList *list = pathListCreate("/lamps;/more lamps");
  solSetLidPathList(list);
  // The list made here still belongs to this function once the setter has been called.
  pathListDestroy(list);
}

// Gives null a text of its own so that it differs from an empty one; building a std::string from a
// null pointer is undefined.
inline std::string textOf(const char *text) { return text ? text : "(none)"; }

// Every field of two records, the path texts included.
inline void expectSameRecord(const defaultsRecord &a, const defaultsRecord &b,
                             const std::string &what) {
  SCOPED_TRACE(what);
  // readVersion is left out on purpose of this comparison: it tells where a record came from, not
  // what it holds.
  EXPECT_EQ(a.version, b.version);
  EXPECT_EQ(a.lengthUnit, b.lengthUnit);
  EXPECT_EQ(a.lightingUnit, b.lightingUnit);
  EXPECT_EQ(a.timeUnit, b.timeUnit);
  EXPECT_EQ(a.ambientOn, b.ambientOn);
  // Floats may differ by a few units in the last place, since some settings are converted on their
  // way in and out of a record.
  EXPECT_FLOAT_EQ(a.ambientStrength, b.ambientStrength);
  EXPECT_FLOAT_EQ(a.brightness, b.brightness);
  EXPECT_FLOAT_EQ(a.contrast, b.contrast);
  EXPECT_EQ(a.displaySpeed, b.displaySpeed);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(a.background[i], b.background[i]) << i;
    EXPECT_FLOAT_EQ(a.fogColor[i], b.fogColor[i]) << i;
    EXPECT_FLOAT_EQ(a.analysisGridOrigin[i], b.analysisGridOrigin[i]) << i;
    EXPECT_FLOAT_EQ(a.analysisGridSpacing[i], b.analysisGridSpacing[i]) << i;
  }
  EXPECT_FLOAT_EQ(a.lengthTolerance, b.lengthTolerance);
  EXPECT_FLOAT_EQ(a.receiverMinElementSize, b.receiverMinElementSize);
  EXPECT_FLOAT_EQ(a.receiverMaxElementSize, b.receiverMaxElementSize);
  EXPECT_FLOAT_EQ(a.receiverContrastThreshold, b.receiverContrastThreshold);
  EXPECT_EQ(a.receiverBoundedSubdivision, b.receiverBoundedSubdivision);
  EXPECT_EQ(a.receiverCumulativeSubdivision, b.receiverCumulativeSubdivision);
  EXPECT_FLOAT_EQ(a.sourceMinElementSize, b.sourceMinElementSize);
  EXPECT_FLOAT_EQ(a.sourceSubdivisionThreshold, b.sourceSubdivisionThreshold);
  EXPECT_FLOAT_EQ(a.spatchMinElementSize, b.spatchMinElementSize);
  EXPECT_FLOAT_EQ(a.spatchMaxElementSize, b.spatchMaxElementSize);
  EXPECT_FLOAT_EQ(a.spatchSubdivisionThreshold, b.spatchSubdivisionThreshold);
  EXPECT_FLOAT_EQ(a.spatchSeparationFactor, b.spatchSeparationFactor);
  EXPECT_EQ(a.spatchUseTextures, b.spatchUseTextures);
  EXPECT_EQ(a.visibilityMode, b.visibilityMode);
  EXPECT_FLOAT_EQ(a.visibilityRayOffset, b.visibilityRayOffset);
  EXPECT_EQ(a.visibilityGridSize, b.visibilityGridSize);
  EXPECT_EQ(a.visibilityUseTextures, b.visibilityUseTextures);
  EXPECT_EQ(a.visibilityShadowsFromExterior, b.visibilityShadowsFromExterior);
  EXPECT_FLOAT_EQ(a.sourceAccuracy, b.sourceAccuracy);
  EXPECT_EQ(a.fogFunction, b.fogFunction);
  EXPECT_FLOAT_EQ(a.fogDensity, b.fogDensity);
  EXPECT_EQ(a.analysisGridOn, b.analysisGridOn);
  EXPECT_EQ(a.analysisGridPrecision, b.analysisGridPrecision);
  EXPECT_FLOAT_EQ(a.preparationMinArea, b.preparationMinArea);
  EXPECT_EQ(textOf(a.lidPaths), textOf(b.lidPaths));
  EXPECT_EQ(textOf(a.texturePaths), textOf(b.texturePaths));
}

// The current settings as a record.
struct CurrentSettings {
  // Takes the snapshot at the point of declaration, so where the variable stands in a test decides
  // which state it holds.
  CurrentSettings() { defaultsToRecord(&record); }
  ~CurrentSettings() { defaultsRecordFree(&record); }
  // A copy would share the path texts, and both destructors would free them.
  CurrentSettings(const CurrentSettings &) = delete;
  CurrentSettings &operator=(const CurrentSettings &) = delete;
  defaultsRecord record;
};
