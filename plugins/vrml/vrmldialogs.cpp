/*
 * Moves the export settings between dialog controls and members, converts the typed lists to
 * vectors and back, and settles which file name the export will write. The main dialog holds the
 * level-of-detail and scale dialogs as members, so what they accept stays there for the exporter
 * to read. The axis order is the exception: it reaches the exporter as text that the main dialog
 * takes over on OK. Each DoDataExchange runs in both directions, filling the controls or reading
 * them back depending on dx.Saving().
 */
#include "vrmldialogs.h"

#include <cstdio>

#include "axisorder.h"
#include "fileio.h"
#include "hostservices.h"
#include "qvmessage.h"
#include "vrmllists.h"

namespace {

const char *const kUnits[] = {"Millimetres", "Centimetres", "Metres", "Kilometres",
                              "Inches",      "Feet",        "Miles"};

// The tree's last level always splits in two.
constexpr int kFinalSplit = 2;

}  // namespace

bool vrmlParseBreaks(const std::string &text, std::vector<int> *breaks) {
  std::vector<int> values;
  // Empty text skips the reader and counts as a valid list. "4,8" gives {4, 8, 2}, and a refused
  // text leaves *breaks as it was.
  if (!text.empty() && !vrmlReadSplitCounts(text.c_str(), &values)) return false;
  values.push_back(kFinalSplit);
  *breaks = std::move(values);
  return true;
}

std::string vrmlShowBreaks(const std::vector<int> &breaks) {
  std::string text;
  // Written as i + 1 < size() because size() - 1 would wrap round for an empty vector. {4, 8, 2}
  // shows as "4,8" and {2} as an empty text, which vrmlParseBreaks turns back into {2}.
  for (size_t i = 0; i + 1 < breaks.size(); ++i) {
    if (i) text += ',';
    text += std::to_string(breaks[i]);
  }
  return text;
}

bool vrmlParseDistances(const std::string &text, std::vector<float> *distances) {
  std::vector<float> values;
  if (!text.empty() && !vrmlReadFloatList(text.c_str(), &values)) return false;
  *distances = std::move(values);
  return true;
}

std::string vrmlShowDistances(const std::vector<float> &distances) {
  std::string text;
  for (size_t i = 0; i < distances.size(); ++i) {
    char number[32];
    // %g gives at most six significant digits and drops trailing zeros, so 2.50 shows as 2.5; the
    // longest result fits well within the 32 bytes.
    std::snprintf(number, sizeof number, "%g", distances[i]);
    if (i) text += ',';
    text += number;
  }
  return text;
}

std::string vrmlWriterBaseName(const std::string &name) {
  const size_t n = name.size();
  // The length test comes first because n - 4 is unsigned and would wrap for names shorter than
  // the suffix.
  return n >= 4 && name.compare(n - 4, 4, ".wrl") == 0 ? name.substr(0, n - 4) : name;
}

// ---- Levels of detail ----

void CvrmlLodDlg::DoDataExchange(QvDataExchange &dx) {
  DDX_Text(dx, IDC_VRML_MINLEVEL, m_minLevel);
  DDV_MinMaxDouble(dx, IDC_VRML_MINLEVEL, m_minLevel, 0, 100);
  // A refused minimum level ends the exchange here, before the lists are looked at.
  if (dx.Failed()) return;
  QvControl &breaks = Control(IDC_VRML_BREAKS);
  QvControl &distances = Control(IDC_VRML_DISTANCES);
  if (!dx.Saving()) {
    breaks.text = vrmlShowBreaks(m_breaks);
    distances.text = vrmlShowDistances(m_distances);
    return;
  }
  // Both lists are read before either is kept, so a refusal changes nothing.
  std::vector<int> newBreaks;
  std::vector<float> newDistances;
  if (!vrmlParseBreaks(breaks.text, &newBreaks)) return dx.Fail(4, IDC_VRML_BREAKS);
  if (!vrmlParseDistances(distances.text, &newDistances)) return dx.Fail(9, IDC_VRML_DISTANCES);
  m_breaks = std::move(newBreaks);
  m_distances = std::move(newDistances);
}

// ---- Unit, scale and axes ----

int CvrmlScaleDlg::UnitCode() const { return unitListCode(m_unit); }

std::string CvrmlScaleDlg::AxisText() const {
  // Without a valid selection the mirror switches are ignored as well.
  if (m_axisOrder < 0 || m_axisOrder >= kAxisOrderCount) return "xyz";
  return axisTransformString(m_axisOrder, m_mirrorX, m_mirrorY, m_mirrorZ);
}

void CvrmlScaleDlg::FillAxisOrders(int mirrorX, int mirrorY, int mirrorZ) {
  // With only z mirrored the letters are x, y and -z, so the entry for the default order 1 reads
  // "x,-z,y".
  const std::string letters[3] = {mirrorX ? "-x" : "x", mirrorY ? "-y" : "y", mirrorZ ? "-z" : "z"};
  QvControl &list = Control(IDC_VRML_AXES);
  list.items = axisOrderLabels(letters, ",");
}

bool CvrmlScaleDlg::OnInitDialog() {
  // The unit entries go in before the base class initialises, so that a selection made there finds
  // its entry.
  Control(IDC_VRML_UNITS).items = dialogItems(kUnits);
  return QvDialogModel::OnInitDialog();
}

void CvrmlScaleDlg::OnCommand(int controlId) {
  // The check marks are read from the controls, not from the members, so the labels follow a click
  // before anything has been saved.
  if (controlId == IDC_VRML_MIRROR_X || controlId == IDC_VRML_MIRROR_Y || controlId == IDC_VRML_MIRROR_Z)
    FillAxisOrders(Control(IDC_VRML_MIRROR_X).check, Control(IDC_VRML_MIRROR_Y).check,
                   Control(IDC_VRML_MIRROR_Z).check);
}

void CvrmlScaleDlg::DoDataExchange(QvDataExchange &dx) {
  DDX_CBIndex(dx, IDC_VRML_UNITS, m_unit);
  DDX_Text(dx, IDC_VRML_SCALEVALUE, m_scale);
  DDV_MinMaxDouble(dx, IDC_VRML_SCALEVALUE, m_scale, 0, 1e100);
  DDX_Check(dx, IDC_VRML_MIRROR_X, m_mirrorX);
  DDX_Check(dx, IDC_VRML_MIRROR_Y, m_mirrorY);
  DDX_Check(dx, IDC_VRML_MIRROR_Z, m_mirrorZ);
  // The list must hold its entries before the next exchange selects one by index. When saving it
  // is left alone, since the index is about to be read from it.
  if (!dx.Saving()) FillAxisOrders(m_mirrorX, m_mirrorY, m_mirrorZ);
  DDX_CBIndex(dx, IDC_VRML_AXES, m_axisOrder);
}

// ---- Main dialog ----

void CvrmlDlg::DoDataExchange(QvDataExchange &dx) {
  DDX_Text(dx, IDC_VRML_FILE, m_fileName);
  DDX_Text(dx, IDC_VRML_URL, m_urlBase);
  DDX_Check(dx, IDC_VRML_COMPACT, m_compact);
  DDX_Check(dx, IDC_VRML_INLINE, m_inline);
  DDX_Check(dx, IDC_VRML_TEXTURES, m_textures);
  DDX_Check(dx, IDC_VRML_EMBED, m_embed);
  DDX_Check(dx, IDC_VRML_ACTIVE, m_activeLayers);
}

bool CvrmlDlg::OnInitDialog() {
  QvDialogModel::OnInitDialog();
  AppendVersionItem(dialogLoadString(Module(), 8));
  return true;
}

void CvrmlDlg::OnBrowse() {
  // Takes in what has been typed so far, because the UpdateData(false) below rewrites the controls
  // from the members and would otherwise discard edits in the other fields.
  UpdateData(true);
  CString path = m_fileName;
  if (!qvHost().PromptFileSave(dialogLoadString(Module(), 3).c_str(), dialogLoadString(Module(), 2).c_str(),
                               OFN_HIDEREADONLY, path))
    return;
  m_fileName = path;
  UpdateData(false);
}

void CvrmlDlg::OnCommand(int controlId) {
  switch (controlId) {
    case IDC_VRML_BROWSE: OnBrowse(); break;
    // Nothing is copied after DoModal: the settings live in the nested dialog's own members, here
    // and for the scale dialog.
    case IDC_VRML_LOD: m_lod.DoModal(); break;
    case IDC_VRML_SCALE: m_scaleDlg.DoModal(); break;
    default: break;
  }
}

void CvrmlDlg::OnOK() {
  if (!UpdateData(true)) return;
  // A name without an extension gets the one from string 2, and the field is refreshed so that the
  // user sees the full name if the overwrite question sends them back.
  if (std::string(pathGetExtension(m_fileName.GetString())).empty()) {
    m_fileName = pathReplaceExtension(m_fileName.GetString(), dialogLoadString(Module(), 2).c_str());
    UpdateData(false);
  }
  // The question names the file the export will write, which is not the
  // typed one when that ends in ".WRL" or another case of it.
  const std::string written = vrmlWriterBaseName(m_fileName.str()) + ".wrl";
  // Declining keeps the dialog open with the file field focused; nothing below runs.
  if (!dialogConfirmOverwrite(written.c_str(), messageFormat("qvvrml", 10, written.c_str()))) {
    SetFocus(IDC_VRML_FILE);
    return;
  }
  EndDialog(IDOK);
  if (m_textures) {
    if (m_urlBase.IsEmpty())
      AfxMessageBox(messageFormat("qvvrml", 6), MB_ICONINFORMATION);
    else
      AfxMessageBox(messageFormat("qvvrml", 5, m_urlBase.GetString()), MB_ICONINFORMATION);
  }
  // The exporter builds its axis matrix from this text and not from the scale dialog, so it has to
  // be refreshed on each accepted OK.
  m_axisText = m_scaleDlg.AxisText().c_str();
}
