// The VRML exporter's dialogs as dialog models: the main dialog (file, URL
// base, switches), the level-of-detail settings with their typed lists, and
// the output unit, scale and axis order.
#pragma once

#include <string>
#include <vector>

#include "cstring.h"
#include "dialogmodel.h"
#include "dialogtext.h"

enum {
  IDC_VRML_FILE = 1004,
  IDC_VRML_BROWSE = 1005,
  IDC_VRML_URL = 1007,
  IDC_VRML_COMPACT = 1000,
  IDC_VRML_INLINE = 1002,
  IDC_VRML_TEXTURES = 1003,
  IDC_VRML_EMBED = 1017,
  IDC_VRML_ACTIVE = 1001,
  IDC_VRML_LOD = 1018,
  IDC_VRML_SCALE = 1019,
  IDC_VRML_MINLEVEL = 1012,
  IDC_VRML_BREAKS = 1015,
  IDC_VRML_DISTANCES = 1008,
  IDC_VRML_UNITS = 1014,
  IDC_VRML_SCALEVALUE = 1013,
  IDC_VRML_MIRROR_X = 1009,
  IDC_VRML_MIRROR_Y = 1010,
  IDC_VRML_MIRROR_Z = 1011,
  IDC_VRML_AXES = 1006,
  IDD_VRML_MAIN = 332, IDD_VRML_LOD = 333, IDD_VRML_SCALE = 334,
};

// Split counts as typed: empty gives {2}; otherwise integers separated by
// single commas (vrmlReadSplitCounts: at most 31, none above 1024), followed
// by a final 2. False for anything else.
bool vrmlParseBreaks(const std::string &text, std::vector<int> *breaks);
// The text of split counts: all but the final entry, joined by ",".
std::string vrmlShowBreaks(const std::vector<int> &breaks);
// Switch distances as typed: empty gives none; otherwise numbers separated
// by single commas. False for anything else.
bool vrmlParseDistances(const std::string &text, std::vector<float> *distances);
std::string vrmlShowDistances(const std::vector<float> &distances);

// The name the writer is given: without a final ".wrl" (exact case), which
// the writer adds back; "x.WRL" becomes x.WRL.wrl.
std::string vrmlWriterBaseName(const std::string &name);

class CvrmlLodDlg : public QvDialogModel {
 public:
  explicit CvrmlLodDlg(HINSTANCE module) : QvDialogModel(IDD_VRML_LOD, module) {}

  int m_minLevel = 0;
  std::vector<int> m_breaks{2};
  std::vector<float> m_distances;

 protected:
  void DoDataExchange(QvDataExchange &dx) override;
};

class CvrmlScaleDlg : public QvDialogModel {
 public:
  explicit CvrmlScaleDlg(HINSTANCE module) : QvDialogModel(IDD_VRML_SCALE, module) {}

  // The unit id of the selected entry (metres for none).
  int UnitCode() const;
  // The selected axis order without commas, "xyz" for none.
  std::string AxisText() const;

  bool OnInitDialog() override;
  void OnCommand(int controlId) override;

  int m_unit = kUnitListMetres;
  double m_scale = 1.0;
  // "x,-z,y": the model's up (z) becomes the world's up (y) without
  // mirroring it, as in zrvrml's default "x-zy"; "x,z,y" is a mirror image.
  int m_mirrorX = 0, m_mirrorY = 0, m_mirrorZ = 1;
  int m_axisOrder = 1;

 protected:
  void DoDataExchange(QvDataExchange &dx) override;

 private:
  void FillAxisOrders(int mirrorX, int mirrorY, int mirrorZ);
};

class CvrmlDlg : public QvDialogModel {
 public:
  explicit CvrmlDlg(HINSTANCE module)
      : QvDialogModel(IDD_VRML_MAIN, module), m_lod(module), m_scaleDlg(module) {}

  bool OnInitDialog() override;
  void OnOK() override;
  void OnCommand(int controlId) override;

  CString m_fileName;
  CString m_urlBase;
  CString m_browser;  // no control sets it
  CString m_axisText;  // taken from the scale dialog on OK
  int m_compact = 1;
  int m_inline = 1;
  int m_textures = 1;
  int m_embed = 0;
  int m_activeLayers = 0;
  CvrmlLodDlg m_lod;
  CvrmlScaleDlg m_scaleDlg;

 protected:
  void DoDataExchange(QvDataExchange &dx) override;

 private:
  void OnBrowse();
};
