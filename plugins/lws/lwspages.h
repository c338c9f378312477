// The import options sheet: the general page names and reads the scene and
// sets every option; the daylight page turns one of the scene's lights
// into the sun of the daylight model. Both are dialog models that the
// host runs (headless in tests); the scene is read while the sheet is open.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "cstring.h"
#include "lwsun.h"
#include "propertysheet.h"

class LWScene;
class LWLight;
class CLwsDaylightPage;

// Controls of the general page (dialog 330).
enum {
  idcBlockMode = 1000, idcBlockName = 1001, idcBlockNameLabel = 1002, idcTransform = 1003,
  idcSceneFile = 1004, idcBrowse = 1005, idcLayerMode = 1006, idcLayerName = 1007,
  idcLayerNameLabel = 1008, idcMirrorX = 1009, idcMirrorY = 1010, idcMirrorZ = 1011,
  idcLoadMode = 1012, idcScale = 1013, idcUnits = 1014, idcContentDir = 1015,
  idcBrowseContent = 1016, idcMaxRatio = 1017, idcLightDistance = 1018,
  idcAverageDistance = 1019, idcRuleRatio = 1020, idcRuleDistance = 1021, idcRuleAverage = 1022,
  idcUseFalloff = 1023, idcKeepSpotAngles = 1024, idcAverageColors = 1025, idcSkipTextures = 1026,
  idcErrorMode = 1027, idcRelativePaths = 1028, idcLoadScene = 1029,
};

// Controls of the daylight page (dialog 331).
enum {
  idcSunLight = 1029, idcCity = 1030, idcNorth = 1031, idcLatitude = 1032, idcLongitude = 1033,
  idcTimeZone = 1034, idcSaving = 1035, idcMonth = 1037, idcTime = 1038, idcDay = 1039,
  idcFirstHalf = 1042, idcSecondHalf = 1043, idcRecalculate = 1045, idcDateLabel1 = 1059,
  idcDateLabel2 = 1060, idcNorthLabel = 1062, idcLatitudeLabel = 1063, idcMorning = 1064,
  idcAfternoon = 1065,
};

// Notifications besides clicks and changes.
enum { notifyChange = 0, notifyKillFocus = 1 };

class CLwsGeneralPage : public QvPropertyPage {
 public:
  CLwsGeneralPage(LWScene &scene, QvPropertySheet *sheet, HINSTANCE module);

  bool OnInitDialog() override;
  bool OnKillActive() override;
  void OnCommand(int controlId) override { Notify(controlId, notifyChange); }
  void Notify(int controlId, int code);

  // Reads the named scene when a load is pending: 1 read (or nothing
  // pending), 0 failed (the load stays pending).
  int LoadScene();
  // The mean distance of the scene's lights (but `skip`) to their targets.
  void ComputeAverageTargetDistance(const LWLight *skip);
  // The axis text of the transform index and mirror flags ("xzy", "-x-zy", ...).
  std::string GetAxisText() const;
  void OnMirrorChange();
  void UpdateDefaultButton();
  void ShowDefaultContentFolder();

  float averageTargetDistance = 0;
  int blockMode = 0;
  CString blockName;
  int transform = 1;
  CString sceneFile;
  double lightDistance = 2.5;
  int layerMode = 0;
  CString layerName;
  double maxLightRatio = 12000;
  int lightRule = 0;
  int mirror[3] = {0, 0, 0};
  int skipTextures = 0;
  int loadMode = 0;
  int keepSpotAngles = 0;
  int relativeTexturePaths = 1;
  double scale = 1.0;
  int averageTextureColors = 0;
  int units = 2;
  int useFalloff = 1;
  CString contentDir;
  int errorHandling = 0;
  CLwsDaylightPage *daylight = nullptr;
  int updateMask = 0;
  bool loadPending = true;
  bool refreshLightDistance = true;

 protected:
  void DoDataExchange(QvDataExchange &dx) override;

 private:
  void OnBrowse();
  void OnBrowseContent();
  void OnFileNameChange();
  void OnModeChange();
  void OnTransformChange();
  void OnUnitsChange();
  void OnScaleChange();
  void SetEnabledStates();

  LWScene &scene_;
  QvPropertySheet *sheet_;
};

class CLwsDaylightPage : public QvPropertyPage {
 public:
  enum Conflict { conflictNone = 0, conflictLatitude = 1, conflictNorth = 2, conflictDate = 3 };
  enum Recalculation { fromLatitude, fromDate, fromNorth };

  // The half of the year starts as today's (`today`, so that a caller can
  // give another date).
  CLwsDaylightPage(LWScene &scene, HINSTANCE module, std::time_t today = std::time(nullptr));

  bool OnInitDialog() override;
  bool OnKillActive() override;
  void OnCommand(int controlId) override;

  // Lists the scene's distant and spot lights (distant first) after "no
  // daylight", selecting `select`; nothing before the page is shown.
  void FillLights(LWLight *select);
  void OnLightChange();
  void OnAxesChanged();
  void OnCityChange();
  void OnTimeZoneChange();
  void OnRecalculate();
  void ComputeSunDirection();
  // The sun's azimuth relative to north, in (-180, 180].
  float RelativeAzimuth() const;
  // Whether a label is drawn in red for the current conflict.
  bool LabelInConflict(int labelId) const;
  void SetConflict(Conflict c);

  // Hours as the clock shows them without seconds ("7:30 PM").
  static std::string FormatTime(float hours);
  // A clock text (hours, separator, minutes, an optional morning or
  // afternoon designator before or after) into hours + (minutes + 0.25) / 60;
  // false for any other text.
  static bool ParseTime(const char *text, float *hours);
  // The half of the year a moment lies in, by its local date: 1 from June 22
  // through December 21, else 0.
  static int HalfOfYear(std::time_t when);

  int afternoon = 1;
  int daylightSaving = 0;
  double latitude = 0, longitude = 0, north = 0;
  int half = 0;
  CString cityName;
  float zoneMeridian = 0;
  float sunAltitude = 0, sunAzimuth = 0;  // degrees
  float solarTime = 12;
  int dayOfYear = 1;
  float clockTime = 12;
  LWLight *sunLight = nullptr;
  CLwsGeneralPage *general = nullptr;
  Conflict conflict = conflictNone;
  Recalculation recalculation = fromLatitude;
  float latitudeLimit = 180;
  std::vector<cityRecord> cities;

 protected:
  void DoDataExchange(QvDataExchange &dx) override;

 private:
  void RecalcFromLatitude();
  void RecalcFromDate();
  void RecalcFromNorth();
  void UpdateLocalTime();
  void FillCities();

  LWScene &scene_;
  std::vector<LWLight *> lightEntries_;  // item of each entry of the light combo
};
