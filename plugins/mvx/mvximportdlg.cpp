/*
 * Carries the import settings between the dialog's members and its controls and keeps dependent
 * controls in step. OnInitDialog fills the combos, DoDataExchange moves the values in both
 * directions and checks the scale and light ratio on saving, and OnCommand answers changes in
 * between by reading the controls, since the members only follow at the next exchange. The combos
 * are exchanged as plain indices, so the order of the text tables is part of the meaning of the
 * saved values.
 */
#include "mvximportdlg.h"

#include <string>
#include <vector>

#include "axisorder.h"
#include "dialogtext.h"
#include "hostservices.h"
#include "module.h"

namespace {

// The units combo's entries, in the order of the shared unit list.
const char *const kUnits[kUnitListCount] = {"mm", "cm", "m", "km", "inch", "foot", "mile"};
const char *const kLoadModes[] = {"replace", "merge"};
// The indices run against the option record's modes: block index 0 (per mesh) corresponds to
// MVX_BLOCKS_PER_MESH, 2, and index 2 (none) to 0; layer index 0 (per object) corresponds to
// MVX_LAYERS_PER_OBJECT, 3.
const char *const kBlockModes[] = {"per mesh", "single", "none"};
const char *const kLayerModes[] = {"per object", "per mesh", "single"};

// Index of the block and layer combos whose name edit is enabled.
constexpr int kSingleBlock = 1;
constexpr int kSingleLayer = 2;

}  // namespace

CimportDlg::CimportDlg(int flag, HINSTANCE module, void *)
    : QvDialogModel(IDD_MVX_IMPORT, module), m_flag(flag) {
  // Without a profile entry keyframes default to on and Brask to off; either way the value
  // replaces the member's initialiser.
  m_importKeyframes = qvHost().GetProfileInt(MVX_PROFILE_SECTION, "ImportKeyframe", 1);
  m_braskFiles = qvHost().GetProfileInt(MVX_PROFILE_SECTION, "BraskFile", 0);
}

int CimportDlg::UnitCode(int index) { return unitListCode(index); }

CString CimportDlg::BuildTransformString() const {
  return CString(axisTransformString(m_transform, m_mirrorX, m_mirrorY, m_mirrorZ));
}

void CimportDlg::BuildCoordTransformComboBox(int mirrorX, int mirrorY, int mirrorZ) {
  HINSTANCE module = Module();
  // Each axis has two labels, the odd string id for a mirrored axis and the even one for a plain
  // axis: a ticked x box gives string 23.
  std::string labels[3] = {dialogLoadString(module, mirrorX ? 23 : 24),
                           dialogLoadString(module, mirrorY ? 25 : 26),
                           dialogLoadString(module, mirrorZ ? 27 : 28)};
  QvControl &combo = Control(IDC_MVX_AXES);
  int kept = combo.selection;
  combo.items = axisOrderLabels(labels);
  combo.selection = kept;
}

void CimportDlg::DoDataExchange(QvDataExchange &dx) {
  DDX_Text(dx, IDC_MVX_BLOCKNAME, m_blockName);
  DDX_Text(dx, IDC_MVX_FILE, m_fileName);
  DDX_Text(dx, IDC_MVX_LAYERNAME, m_layerName);
  DDX_CBIndex(dx, IDC_MVX_LAYERMODE, m_layerMode);
  DDX_CBIndex(dx, IDC_MVX_BLOCKMODE, m_blockMode);
  DDX_Check(dx, IDC_MVX_MIRROR_X, m_mirrorX);
  DDX_Check(dx, IDC_MVX_MIRROR_Y, m_mirrorY);
  DDX_Check(dx, IDC_MVX_MIRROR_Z, m_mirrorZ);
  DDX_CBIndex(dx, IDC_MVX_LOADMODE, m_loadMode);
  DDX_Text(dx, IDC_MVX_SCALE, m_scale);
  DDX_CBIndex(dx, IDC_MVX_UNITS, m_units);
  // The labels depend on the mirror boxes, so on loading they are rebuilt before the axis index
  // goes into the combo.
  if (!dx.Saving()) BuildCoordTransformComboBox(m_mirrorX, m_mirrorY, m_mirrorZ);
  DDX_CBIndex(dx, IDC_MVX_AXES, m_transform);
  DDX_Text(dx, IDC_MVX_LIGHTRATIO, m_maxLightRatio);
  DDX_Check(dx, IDC_MVX_NOTEXTURES, m_noTextures);
  DDX_Check(dx, IDC_MVX_STOPONERRORS, m_stopOnErrors);
  DDX_Check(dx, IDC_MVX_KEYFRAMES, m_importKeyframes);
  DDX_Check(dx, IDC_MVX_BRASK, m_braskFiles);
  if (dx.Failed()) return;
  if (!dx.Saving()) {
    OnSelchangeMvxLayerCreate();
    OnSelchangeMvxBlockCreate();
    EnableControl(IDC_MVX_LOADMODE, m_flag != 0);
    return;
  }
  // The negated comparison refuses NaN along with zero and negative numbers. The ratio is looked
  // at only when the scale passes, so one field is reported at a time.
  if (!(m_scale > 0))
    dx.Fail(21, IDC_MVX_SCALE);
  else if (!(m_maxLightRatio > 0))
    dx.Fail(22, IDC_MVX_LIGHTRATIO);
}

bool CimportDlg::OnInitDialog() {
  // The template's initial data.
  Control(IDC_MVX_LOADMODE).items = dialogItems(kLoadModes);
  Control(IDC_MVX_BLOCKMODE).items = dialogItems(kBlockModes);
  Control(IDC_MVX_LAYERMODE).items = dialogItems(kLayerModes);
  Control(IDC_MVX_UNITS).items = dialogItems(kUnits);
  QvDialogModel::OnInitDialog();
  EnableControl(IDC_MVX_LOADMODE, m_flag != 0);
  return true;
}

void CimportDlg::OnCommand(int controlId) {
  switch (controlId) {
    case IDC_MVX_LAYERMODE: OnSelchangeMvxLayerCreate(); break;
    case IDC_MVX_BLOCKMODE: OnSelchangeMvxBlockCreate(); break;
    case IDC_MVX_BROWSE: OnMvxFilenameBrowse(); break;
    case IDC_MVX_MIRROR_X:
    case IDC_MVX_MIRROR_Y:
    case IDC_MVX_MIRROR_Z:
      BuildCoordTransformComboBox(Control(IDC_MVX_MIRROR_X).check, Control(IDC_MVX_MIRROR_Y).check,
                                  Control(IDC_MVX_MIRROR_Z).check);
      break;
    default: break;  // help changes nothing here
  }
}

void CimportDlg::OnSelchangeMvxLayerCreate() {
  bool single = Control(IDC_MVX_LAYERMODE).selection == kSingleLayer;
  EnableControl(IDC_MVX_LAYERNAME, single);
  EnableControl(IDC_MVX_LAYERNAME_LABEL, single);
}

void CimportDlg::OnSelchangeMvxBlockCreate() {
  bool single = Control(IDC_MVX_BLOCKMODE).selection == kSingleBlock;
  EnableControl(IDC_MVX_BLOCKNAME, single);
  EnableControl(IDC_MVX_BLOCKNAME_LABEL, single);
}

void CimportDlg::OnMvxFilenameBrowse() {
  // The filter is held to the 127 characters of its buffer.
  std::string filter = dialogLoadString(Module(), 3).substr(0, 127);
  CString path;
  // A cancelled prompt leaves the entered name; a chosen path goes into the control alone and
  // reaches m_fileName with the next saving exchange.
  if (!qvHost().PromptFileOpen(filter.c_str(), path)) return;
  Control(IDC_MVX_FILE).text = path.str();
}
