// The import dialog (template 189) as a dialog model: file name, load mode,
// units, scale, mirroring and axis order, cap, arc segments, smoothing and
// crease angle, material map, block mode and name, and block libraries.
#pragma once

#include "cstring.h"
#include "dialogmodel.h"

// Control ids of the dialog template.
enum {
  IDC_KTB_FILE = 1227,
  IDC_KTB_BROWSE = 1123,
  IDC_KTB_LOADMODE = 1634,
  IDC_KTB_UNITS = 1183,
  IDC_KTB_SCALE = 1229,
  IDC_KTB_MIRROR_X = 1628,
  IDC_KTB_MIRROR_Y = 1629,
  IDC_KTB_MIRROR_Z = 1630,
  IDC_KTB_AXES = 1631,
  IDC_KTB_CAP = 1635,
  IDC_KTB_SEGMENTS = 1637,
  IDC_KTB_SMOOTHING = 1636,
  IDC_KTB_ANGLE = 1627,
  IDC_KTB_MATMAP = 1228,
  IDC_KTB_MM_BROWSE = 1122,
  IDC_KTB_BLOCKMODE = 1632,
  IDC_KTB_BLOCKNAME = 1633,
  IDC_KTB_BLOCKNAME_LABEL = 1671,
  IDC_KTB_BLOCKLIST = 1298,
  IDC_KTB_ADD = 1121,
  IDC_KTB_REMOVE = 1124,
  IDD_KTB_IMPORT = 189,
};

class CimportDlg : public QvDialogModel {
 public:
  CimportDlg(int flag, HINSTANCE module, void *parent);
  ~CimportDlg() override;

  // The unit code of a units combo index (metres for none).
  static int UnitCode(int index);
  // Starts the units on the drawing's own unit when the header of the file
  // named names one of the list; otherwise they stay.
  void TakeDrawingUnits();

  int GetBlkCount() const { return m_blkCount; }
  CStringArray *GetBlkArr() const { return m_blkFiles; }
  // The axis text of the mirror boxes and the axis order ("-xyz", "x-zy").
  CString BuildTransformString() const;

  bool OnInitDialog() override;
  void OnOK() override;
  void OnCommand(int controlId) override;

  CString m_fileName;
  int m_loadMode = 0;
  int m_units = 2;
  double m_scale = 1.0;
  int m_mirrorX = 0, m_mirrorY = 0, m_mirrorZ = 0;
  int m_axisOrder = 0;
  int m_cap = 0;
  int m_arcSegments = 30;
  int m_smoothing = 0;
  double m_normalAngle = 60.0;
  CString m_materialMap;
  int m_blockMode = 0;
  CString m_blockName;
  CStringArray *m_blkFiles = nullptr;
  int m_blkCount = 0;
  int m_flag;
  int m_listExtent = 0;  // horizontal extent of the library list

 protected:
  void DoDataExchange(QvDataExchange &dx) override;

 private:
  void BuildCoordTransformComboBox(int mirrorX, int mirrorY, int mirrorZ);
  void ShowBlockName(bool show);
  void UpdateRemoveButton();
  void RecalcBlockListHScroll();
  void OnKTBBrowse();
  void OnMMBrowse();
  void OnAdd();
  void OnRemove();
};
