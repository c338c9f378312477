// The panorama exporter's dialogs as dialog models: the main dialog (file,
// formats, projection, size presets, bit depth), the render options and
// the eye and focus points.
#pragma once

#include "cstring.h"
#include "dialogmodel.h"
#include "geomtypes.h"

enum {
  IDC_PAN_FILE = 1004,
  IDC_PAN_BROWSE = 1005,
  IDC_PAN_FORMAT = 1020,
  IDC_PAN_PROJECTION = 1021,
  IDC_PAN_IMAGEFORMAT = 1434,
  IDC_PAN_BITDEPTH = 1781,
  IDC_PAN_PRESET = 1031,
  IDC_PAN_WIDTH = 1017,
  IDC_PAN_HEIGHT = 1018,
  IDC_PAN_HEIGHT_LABEL = 1029,
  IDC_PAN_RENDER = 1022,
  IDC_PAN_POSITION = 1023,
  IDC_PAN_ANTIALIAS = 1824,
  IDC_PAN_GLSHADING = 1820,
  IDC_PAN_BOUNCES = 1823,
  IDC_PAN_DIRECT = 1818,
  IDC_PAN_SOFTSHADOWS = 1822,
  IDC_PAN_EYE_X = 1408, IDC_PAN_EYE_Y = 1410, IDC_PAN_EYE_Z = 1412,
  IDC_PAN_FOCUS_X = 1401, IDC_PAN_FOCUS_Y = 1403, IDC_PAN_FOCUS_Z = 1405,
  IDD_PAN_MAIN = 335, IDD_PAN_RENDER = 336, IDD_PAN_POSITION = 338,
};

class CpanRenderDlg : public QvDialogModel {
 public:
  explicit CpanRenderDlg(HINSTANCE module) : QvDialogModel(IDD_PAN_RENDER, module) {}
  bool OnInitDialog() override;

  int m_antialias = 0;      // samples - 1
  int m_openGL = 0;
  int m_rayBounces = 10;
  int m_directLight = 0;
  int m_softShadows = 0;

 protected:
  void DoDataExchange(QvDataExchange &dx) override;
};

class CpanPositionDlg : public QvDialogModel {
 public:
  // Takes the current view's eye and target (TakeView).
  explicit CpanPositionDlg(HINSTANCE module);

  // Takes the solution's view's eye and target, in the display unit, unless
  // that view is the one taken last: the points the user typed since are
  // kept. Nothing changes without a view.
  void TakeView();

  double m_eye[3] = {0, 0, 0};
  double m_focus[3] = {0, 0, 0};

 protected:
  void DoDataExchange(QvDataExchange &dx) override;

 private:
  bool taken_ = false;
  vec3 takenEye_{0, 0, 0}, takenTarget_{0, 0, 0};  // metres
};

class CpanoramaDlg : public QvDialogModel {
 public:
  explicit CpanoramaDlg(HINSTANCE module);

  // Panorama format code of the selected entry (1, 2, 5 or 6).
  int PanFormat() const;
  // Projection code (1 sphere, 2 cylinder, 3 cube).
  int Projection() const { return m_projection + 1; }
  // Image format code of the selected entry.
  int ImageFormat() const;
  // Depth of the selected bit-depth entry (8, 24 or 48).
  int BitDepth() const;

  bool OnInitDialog() override;
  void OnOK() override;
  void OnCommand(int controlId) override;

  CString m_fileName;
  int m_bitDepth = -1;
  int m_projection = 0;
  int m_preset = 0;
  int m_height = 256;
  int m_width = 512;
  int m_panFormat = 0;
  int m_imageFormat = 4;
  CpanRenderDlg m_render;
  CpanPositionDlg m_position;

 protected:
  void DoDataExchange(QvDataExchange &dx) override;

 private:
  void FillPresets();
  void ApplyPreset(int index);
  void FillBitDepths();
  void UpdateExtension();
  void OnFormatChanged();
  void OnProjectionChanged();
  void OnSizeEdited();
  void OnBrowse();
  std::vector<int> depths_;  // depth of each bit-depth entry
};

// The extension of an image format code ("bmp" for an unknown one).
const char *panImageExtension(int imageFormat);
