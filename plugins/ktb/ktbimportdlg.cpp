/*
 * Holds the choices of the import dialog and moves them between its controls and the member
 * variables. DoDataExchange carries the plain fields both ways and checks them on saving, while
 * the list of block libraries travels separately: OnInitDialog fills it from m_blkFiles and OnOK
 * builds that array anew. The browse handlers save the controls first, change one member and then
 * load the controls again. The axis combo's labels depend on the mirror boxes, so they are rebuilt
 * whenever those change.
 */
#include "ktbimportdlg.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "axisorder.h"
#include "dialogtext.h"
#include "hostservices.h"
#include "ktbreader.h"
#include "module.h"

namespace {

// The units combo's entries, in the order of the shared unit list.
const char *const kUnits[kUnitListCount] = {"millimetres", "centimetres", "metres",
                                            "kilometres",  "inches",      "feet",
                                            "miles"};
const char *const kLoadModes[] = {"overwrite", "merge"};
// The position in the list is the stored value, so entries cannot be reordered freely: index 1,
// "as one block", is what brings up the block name field.
const char *const kBlockModes[] = {"as is", "as one block", "by colour index", "by layer",
                                   "by entity"};

}  // namespace

CimportDlg::CimportDlg(int flag, HINSTANCE module, void *)
    : QvDialogModel(IDD_KTB_IMPORT, module), m_flag(flag) {}

// The dialog owns the array, which is null when no library is chosen.
CimportDlg::~CimportDlg() { delete m_blkFiles; }

int CimportDlg::UnitCode(int index) { return unitListCode(index); }

// If the header's units have no entry in the list, the index is negative and the user's choice
// stays.
void CimportDlg::TakeDrawingUnits() {
  const int index = unitListIndex(ktbUnitCode(ktbHeaderUnits(m_fileName.GetString())));
  if (index >= 0) m_units = index;
}

CString CimportDlg::BuildTransformString() const {
  return CString(axisTransformString(m_axisOrder, m_mirrorX, m_mirrorY, m_mirrorZ));
}

// Each mirror flag picks one of two strings for its axis. The selection is put back after the
// items are replaced, so that ticking a mirror box rewords the list without changing the chosen
// axis order.
void CimportDlg::BuildCoordTransformComboBox(int mirrorX, int mirrorY, int mirrorZ) {
  HINSTANCE module = Module();
  std::string labels[3] = {dialogLoadString(module, mirrorX ? 12 : 13),
                           dialogLoadString(module, mirrorY ? 14 : 15),
                           dialogLoadString(module, mirrorZ ? 16 : 17)};
  QvControl &combo = Control(IDC_KTB_AXES);
  int kept = combo.selection;
  combo.items = axisOrderLabels(labels);
  combo.selection = kept;
}

void CimportDlg::DoDataExchange(QvDataExchange &dx) {
  DDX_Text(dx, IDC_KTB_FILE, m_fileName);
  DDX_CBIndex(dx, IDC_KTB_LOADMODE, m_loadMode);
  DDX_CBIndex(dx, IDC_KTB_UNITS, m_units);
  DDX_Text(dx, IDC_KTB_SCALE, m_scale);
  DDX_Check(dx, IDC_KTB_MIRROR_X, m_mirrorX);
  DDX_Check(dx, IDC_KTB_MIRROR_Y, m_mirrorY);
  DDX_Check(dx, IDC_KTB_MIRROR_Z, m_mirrorZ);
  // On loading, the labels must exist before the axis index is set on the next line, and they need
  // the mirror members passed just above.
  if (!dx.Saving()) BuildCoordTransformComboBox(m_mirrorX, m_mirrorY, m_mirrorZ);
  DDX_CBIndex(dx, IDC_KTB_AXES, m_axisOrder);
  DDX_Check(dx, IDC_KTB_CAP, m_cap);
  DDX_Text(dx, IDC_KTB_SEGMENTS, m_arcSegments);
  DDX_Check(dx, IDC_KTB_SMOOTHING, m_smoothing);
  DDX_Text(dx, IDC_KTB_ANGLE, m_normalAngle);
  DDX_Text(dx, IDC_KTB_MATMAP, m_materialMap);
  DDX_CBIndex(dx, IDC_KTB_BLOCKMODE, m_blockMode);
  DDX_Text(dx, IDC_KTB_BLOCKNAME, m_blockName);
  // The range checks run only on saving and only if no field has failed yet; the chain then
  // reports just the first bad value.
  if (!dx.Saving() || dx.Failed()) return;
  if (!(m_scale > 0))
    dx.Fail(11, IDC_KTB_SCALE);
  else if (!(m_normalAngle >= 0 && m_normalAngle <= 180))
    dx.Fail(9, IDC_KTB_ANGLE);
  else if (m_arcSegments < 1)
    dx.Fail(10, IDC_KTB_SEGMENTS);
}

bool CimportDlg::OnInitDialog() {
  // The template's initial data.
  Control(IDC_KTB_LOADMODE).items = dialogItems(kLoadModes);
  Control(IDC_KTB_BLOCKMODE).items = dialogItems(kBlockModes);
  Control(IDC_KTB_UNITS).items = dialogItems(kUnits);
  // The libraries chosen last time are offered again.
  QvControl &list = Control(IDC_KTB_BLOCKLIST);
  list.items.clear();
  if (m_blkFiles)
    for (const CString &path : *m_blkFiles) list.items.push_back(path.str());
  // Nothing starts out selected, one flag per item.
  list.selected.assign(list.items.size(), false);
  QvDialogModel::OnInitDialog();
  // These calls come after the base class has set up the dialog, so they have the last word on
  // what is shown and enabled.
  ShowBlockName(m_blockMode == 1);
  EnableControl(IDC_KTB_LOADMODE, m_flag != 0);
  UpdateRemoveButton();
  RecalcBlockListHScroll();
  return true;
}

// The old array goes first, so an empty list, or an allocation that fails, ends with a null
// pointer and a count of 0.
void CimportDlg::OnOK() {
  delete m_blkFiles;
  m_blkFiles = nullptr;
  m_blkCount = 0;
  const QvControl &list = Control(IDC_KTB_BLOCKLIST);
  if (!list.items.empty()) {
    m_blkFiles = new (std::nothrow) CStringArray;
    if (m_blkFiles) {
      for (const std::string &path : list.items) m_blkFiles->push_back(CString(path));
      m_blkCount = static_cast<int>(m_blkFiles->size());
    }
  }
  QvDialogModel::OnOK();
}

void CimportDlg::OnCommand(int controlId) {
  switch (controlId) {
    case IDC_KTB_BROWSE: OnKTBBrowse(); break;
    case IDC_KTB_MM_BROWSE: OnMMBrowse(); break;
    case IDC_KTB_ADD: OnAdd(); break;
    case IDC_KTB_REMOVE: OnRemove(); break;
    case IDC_KTB_BLOCKLIST: UpdateRemoveButton(); break;
    case IDC_KTB_BLOCKMODE: ShowBlockName(Control(IDC_KTB_BLOCKMODE).selection == 1); break;
    case IDC_KTB_MIRROR_X:
    case IDC_KTB_MIRROR_Y:
    case IDC_KTB_MIRROR_Z:
      // The boxes are read directly, because the members still hold the values of the last
      // exchange.
      BuildCoordTransformComboBox(Control(IDC_KTB_MIRROR_X).check, Control(IDC_KTB_MIRROR_Y).check,
                                  Control(IDC_KTB_MIRROR_Z).check);
      break;
    default: break;  // smoothing and help change nothing here
  }
}

void CimportDlg::ShowBlockName(bool show) {
  ShowControl(IDC_KTB_BLOCKNAME, show);
  ShowControl(IDC_KTB_BLOCKNAME_LABEL, show);
}

void CimportDlg::UpdateRemoveButton() {
  const QvControl &list = Control(IDC_KTB_BLOCKLIST);
  bool any = std::find(list.selected.begin(), list.selected.end(), true) != list.selected.end();
  EnableControl(IDC_KTB_REMOVE, any);
}

void CimportDlg::RecalcBlockListHScroll() {
  // Without a font the widest text counts one unit per byte.
  int widest = 0;
  for (const std::string &path : Control(IDC_KTB_BLOCKLIST).items)
    widest = std::max(widest, static_cast<int>(path.size()));
  // The extent is the longest path plus a margin of 4, so a longest path of 20 bytes gives 24.
  m_listExtent = widest + 4;
}

void CimportDlg::OnKTBBrowse() {
  CString path;
  if (!qvHost().PromptFileOpen(dialogLoadString(Module(), 1).c_str(), path)) return;
  // Saving first keeps what the user has typed in other fields, which the load below would
  // otherwise overwrite. The new path is set after it, or the old text of the control would
  // replace it.
  UpdateData(true);
  m_fileName = path;
  TakeDrawingUnits();
  UpdateData(false);
}

void CimportDlg::OnMMBrowse() {
  CString path;
  if (!qvHost().PromptFileOpen(dialogLoadString(Module(), 2).c_str(), path)) return;
  UpdateData(true);
  m_materialMap = path;
  UpdateData(false);
}

void CimportDlg::OnAdd() {
  CString path;
  if (!qvHost().PromptFileOpen(dialogLoadString(Module(), 3).c_str(), path)) return;
  QvControl &list = Control(IDC_KTB_BLOCKLIST);
  // A path already in the list is not added again; the comparison is by exact text.
  if (std::find(list.items.begin(), list.items.end(), path.str()) == list.items.end()) {
    list.items.push_back(path.str());
    list.selected.resize(list.items.size(), false);
    // The new entry is selected, which enables the remove button; earlier selections stay.
    list.selected.back() = true;
  }
  UpdateRemoveButton();
  RecalcBlockListHScroll();
}

void CimportDlg::OnRemove() {
  QvControl &list = Control(IDC_KTB_BLOCKLIST);
  list.selected.resize(list.items.size(), false);
  // Going backwards keeps the indexes still to visit valid: with 1 and 2 selected, erasing 2 first
  // leaves 1 in place.
  for (std::size_t i = list.items.size(); i-- > 0;)
    if (list.selected[i]) {
      list.items.erase(list.items.begin() + static_cast<long>(i));
      list.selected.erase(list.selected.begin() + static_cast<long>(i));
    }
  RecalcBlockListHScroll();
  UpdateRemoveButton();
}
