// The import dialog (template 182) as a dialog model: file name, load mode,
// units, scale, mirroring and axis order, block and layer modes with their
// names, maximum light ratio, and the texture, error, keyframe and Brask
// switches. The keyframe and Brask switches live in the host's profile.
#pragma once

#include "cstring.h"
#include "dialogmodel.h"

// Control ids of the dialog template.
enum {
  IDC_MVX_BLOCKMODE = 1000,
  IDC_MVX_BLOCKNAME = 1001,
  IDC_MVX_BLOCKNAME_LABEL = 1002,
  IDC_MVX_AXES = 1003,
  IDC_MVX_FILE = 1004,
  IDC_MVX_BROWSE = 1005,
  IDC_MVX_LAYERMODE = 1006,
  IDC_MVX_LAYERNAME = 1007,
  IDC_MVX_LAYERNAME_LABEL = 1008,
  IDC_MVX_MIRROR_X = 1009,
  IDC_MVX_MIRROR_Y = 1010,
  IDC_MVX_MIRROR_Z = 1011,
  IDC_MVX_LOADMODE = 1012,
  IDC_MVX_SCALE = 1013,
  IDC_MVX_UNITS = 1014,
  IDC_MVX_KEYFRAMES = 1015,
  IDC_MVX_BRASK = 1016,
  IDC_MVX_LIGHTRATIO = 1717,
  IDC_MVX_NOTEXTURES = 1739,
  IDC_MVX_STOPONERRORS = 1740,
  IDC_MVX_HELP_COMMAND = 1125,
  IDD_MVX_IMPORT = 182,
};

// The profile section and entries of the dialog's remembered switches.
#define MVX_PROFILE_SECTION "qvmvx.dll"

class CimportDlg : public QvDialogModel {
 public:
  // Reads the profile's keyframe and Brask switches.
  CimportDlg(int flag, HINSTANCE module, void *parent);

  // The unit code of a units combo index (metres for none).
  static int UnitCode(int index);
  // The axis text of the mirror boxes and the axis order ("xyz", "x-zy").
  CString BuildTransformString() const;

  bool OnInitDialog() override;
  void OnCommand(int controlId) override;

  CString m_blockName;
  CString m_fileName;
  CString m_layerName;
  int m_layerMode = 1;     // per object, per mesh, single
  int m_blockMode = 2;     // per mesh, single, none
  int m_mirrorX = 0, m_mirrorY = 0, m_mirrorZ = 0;
  int m_loadMode = 0;      // replace, merge
  double m_scale = 1.0;
  int m_units = 2;         // m
  int m_transform = 0;
  double m_maxLightRatio = 2500.0;
  int m_noTextures = 0;
  int m_stopOnErrors = 0;
  int m_importKeyframes = 1;
  int m_braskFiles = 0;
  int m_flag;

 protected:
  void DoDataExchange(QvDataExchange &dx) override;

 private:
  void BuildCoordTransformComboBox(int mirrorX, int mirrorY, int mirrorZ);
  void OnSelchangeMvxLayerCreate();
  void OnSelchangeMvxBlockCreate();
  void OnMvxFilenameBrowse();
};
