/*
 * Runs the panorama export dialogs: fills their lists, keeps size, preset, bit depth and file
 * extension in step, and checks the choices before the main dialog closes. The members hold list
 * positions, which small tables turn into format codes. Handlers mostly call UpdateData(true) to
 * bring the controls into the members, change the members and show them with UpdateData(false);
 * OnSizeEdited works on the controls directly. The render and position dialogs are members of the
 * main one, so their values last from one opening to the next.
 */
#include "pandialogs.h"

#include <string>

#include "dialogtext.h"
#include "fileio.h"
#include "hostservices.h"
#include "imageformat.h"
#include "qvmessage.h"
#include "solapi.h"
#include "units.h"
#include "view.h"
#include "viewmatrix.h"

namespace {

const char *const kPanFormats[] = {"Image", "RealSpace (IVR)", "VRML 2.0 (Background)",
                                   "IBM PanoramIX"};
// Runs parallel to kPanFormats, so the two must change together: the third entry, VRML, has code
// 5.
const int kPanFormatCodes[] = {1, 2, 5, 6};
const char *const kProjections[] = {"Sphere", "Cylinder", "Cube"};
const char *const kImageFormats[] = {"Windows Bitmap (BMP)", "Targa (TGA)", "TIFF (TIF)",
                                     "SGI RGB (RGB)", "JPEG (JPG)",
                                     "Portable Net Graphics (PNG)", "Postscript (EPS)"};
// Parallel to kImageFormats: the fourth entry, SGI RGB, has code 0. Code 3 has an extension below
// but no entry here.
const int kImageFormatCodes[] = {1, 2, 4, 0, 5, 7, 6};
const char *const kAntialias[] = {"Level 1", "Level 2", "Level 3", "Level 4", "Level 5",
                                  "Level 6", "Level 7", "Level 8", "Level 9", "Level 10"};

// Size presets of each projection; the sixth entry is the custom one.
struct Preset {
  unsigned stringId;
  int width, height;
};
constexpr int kPresetCount = 6;
constexpr int kCustomPreset = 5;
// Rows follow kProjections. Spheres are twice as wide as high, cylinders four times, and a cube is
// a strip six times as high as wide, such as 50 by 300. The zero size of the custom entry is not
// applied or compared.
const Preset kPresets[3][kPresetCount] = {
    {{22, 500, 250}, {23, 1000, 500}, {24, 1500, 750}, {25, 2000, 1000}, {26, 3000, 1500}, {27, 0, 0}},
    {{28, 500, 125}, {29, 1000, 250}, {30, 1500, 375}, {31, 2000, 500}, {32, 3000, 750}, {27, 0, 0}},
    {{33, 50, 300}, {34, 100, 600}, {35, 150, 900}, {36, 250, 1500}, {37, 500, 3000}, {27, 0, 0}}};

// These are list positions, not codes: the cube's projection code is 3, JPEG at 4 has format code
// 5 and TIFF at 2 has code 4.
constexpr int kCubeIndex = 2;
constexpr int kJpegIndex = 4;
constexpr int kTiffIndex = 2;

// A position outside the table, such as -1 for no selection, gives the first entry's code.
int indexCode(const int *codes, int count, int index) {
  return index >= 0 && index < count ? codes[index] : codes[0];
}

}  // namespace

const char *panImageExtension(int imageFormat) {
  // Indexed by format code, not by list position, so the order must follow the codes: 4 gives
  // "tif". The bound below must grow with the array.
  static const char *const kExtensions[] = {"rgb", "bmp", "tga", "gif", "tif", "jpg", "eps", "png"};
  return imageFormat >= 0 && imageFormat < 8 ? kExtensions[imageFormat] : "bmp";
}

// ---- Render options ----

bool CpanRenderDlg::OnInitDialog() {
  Control(IDC_PAN_ANTIALIAS).items = dialogItems(kAntialias);
  return QvDialogModel::OnInitDialog();
}

void CpanRenderDlg::DoDataExchange(QvDataExchange &dx) {
  DDX_CBIndex(dx, IDC_PAN_ANTIALIAS, m_antialias);
  DDX_Check(dx, IDC_PAN_GLSHADING, m_openGL);
  DDX_Text(dx, IDC_PAN_BOUNCES, m_rayBounces);
  DDV_MinMaxDouble(dx, IDC_PAN_BOUNCES, m_rayBounces, 0, 100000);
  DDX_Check(dx, IDC_PAN_DIRECT, m_directLight);
  DDX_Check(dx, IDC_PAN_SOFTSHADOWS, m_softShadows);
}

// ---- Eye and focus ----

CpanPositionDlg::CpanPositionDlg(HINSTANCE module) : QvDialogModel(IDD_PAN_POSITION, module) { TakeView(); }

void CpanPositionDlg::TakeView() {
  view *current = solGetView();
  if (!current) return;
  vec3 eye, target;
  viewGetEyeTarget(current, &eye, &target);
  auto same = [](const vec3 &a, const vec3 &b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
  // The comparison is exact and uses the view's own values before conversion, so a change of
  // display unit alone does not replace the points. taken_ lets the first call through even when
  // the view's points equal the initial zeros.
  if (taken_ && same(eye, takenEye_) && same(target, takenTarget_)) return;
  taken_ = true;
  takenEye_ = eye;
  takenTarget_ = target;
  // Converts from metres to the display unit; with a factor of 1000, an eye coordinate of 1.5
  // becomes 1500.
  const double factor = unitsCurrentLengthFactor(1);
  const float from[2][3] = {{eye.x, eye.y, eye.z}, {target.x, target.y, target.z}};
  for (int k = 0; k < 3; ++k) {
    m_eye[k] = from[0][k] * factor;
    m_focus[k] = from[1][k] * factor;
  }
}

void CpanPositionDlg::DoDataExchange(QvDataExchange &dx) {
  const int eyeIds[3] = {IDC_PAN_EYE_X, IDC_PAN_EYE_Y, IDC_PAN_EYE_Z};
  const int focusIds[3] = {IDC_PAN_FOCUS_X, IDC_PAN_FOCUS_Y, IDC_PAN_FOCUS_Z};
  for (int k = 0; k < 3; ++k) {
    DDX_Text(dx, eyeIds[k], m_eye[k]);
    DDX_Text(dx, focusIds[k], m_focus[k]);
  }
}

// ---- Main dialog ----

CpanoramaDlg::CpanoramaDlg(HINSTANCE module)
    : QvDialogModel(IDD_PAN_MAIN, module), m_render(module), m_position(module) {}

int CpanoramaDlg::PanFormat() const { return indexCode(kPanFormatCodes, 4, m_panFormat); }

int CpanoramaDlg::ImageFormat() const { return indexCode(kImageFormatCodes, 7, m_imageFormat); }

// Before the depth list is first filled, m_bitDepth is -1 and depths_ is empty, and the answer is
// 24.
int CpanoramaDlg::BitDepth() const {
  if (m_bitDepth >= 0 && m_bitDepth < static_cast<int>(depths_.size())) return depths_[m_bitDepth];
  return depths_.empty() ? 24 : depths_[0];
}

void CpanoramaDlg::FillPresets() {
  QvControl &list = Control(IDC_PAN_PRESET);
  list.items.clear();
  const int p = m_projection >= 0 && m_projection < 3 ? m_projection : 0;
  for (const Preset &preset : kPresets[p]) list.items.push_back(dialogLoadString(Module(), preset.stringId));
}

// Sets only the members; the caller shows them with UpdateData(false). Cylinder with index 2 gives
// 1500 by 375.
void CpanoramaDlg::ApplyPreset(int index) {
  const int p = m_projection >= 0 && m_projection < 3 ? m_projection : 0;
  if (index < 0 || index >= kCustomPreset) return;  // the custom entry keeps the size
  m_width = kPresets[p][index].width;
  m_height = kPresets[p][index].height;
}

void CpanoramaDlg::FillBitDepths() {
  // The selection is kept by depth, not by position, so it must be read before depths_ is
  // replaced. Going from TIFF at 48 to JPEG, 48 is no longer offered and the selection falls back
  // to position 0, which is 24. The -1 matches no depth.
  const int kept = m_bitDepth >= 0 && m_bitDepth < static_cast<int>(depths_.size()) ? depths_[m_bitDepth] : -1;
  const int code = ImageFormat();
  if (code == 0 || code == 4)
    depths_ = {24, 48};
  else if (code == 3 || code == 6)
    depths_ = {8};
  else
    depths_ = {24};
  QvControl &list = Control(IDC_PAN_BITDEPTH);
  list.items.clear();
  for (int depth : depths_) list.items.push_back(dialogLoadString(Module(), depth == 8 ? 43 : depth == 24 ? 44 : 45));
  m_bitDepth = 0;
  for (size_t i = 0; i < depths_.size(); ++i)
    if (depths_[i] == kept) m_bitDepth = static_cast<int>(i);
  list.selection = m_bitDepth;
  // The list is open only when there is a real choice: two depths, and plain image output.
  EnableControl(IDC_PAN_BITDEPTH, depths_.size() > 1 && PanFormat() == 1);
}

void CpanoramaDlg::UpdateExtension() {
  // The format codes below come from the members, so the controls must be read first. An empty
  // file name stays empty instead of becoming a bare extension.
  UpdateData(true);
  std::string extension;
  switch (PanFormat()) {
    case 2: extension = dialogLoadString(Module(), 13); break;
    case 5: extension = dialogLoadString(Module(), 15); break;
    case 6: extension = dialogLoadString(Module(), 14); break;
    default: extension = panImageExtension(ImageFormat()); break;
  }
  if (!m_fileName.IsEmpty()) m_fileName = pathReplaceExtension(m_fileName, extension.c_str());
  FillBitDepths();
  UpdateData(false);
}

void CpanoramaDlg::DoDataExchange(QvDataExchange &dx) {
  DDX_Text(dx, IDC_PAN_FILE, m_fileName);
  DDX_CBIndex(dx, IDC_PAN_FORMAT, m_panFormat);
  DDX_CBIndex(dx, IDC_PAN_PROJECTION, m_projection);
  DDX_CBIndex(dx, IDC_PAN_IMAGEFORMAT, m_imageFormat);
  // The depth list must match the image format before its position is shown. It is not rebuilt
  // while saving, because FillBitDepths sets the list's selection and would overwrite the user's
  // choice before the next line reads it.
  if (!dx.Saving()) FillBitDepths();
  DDX_CBIndex(dx, IDC_PAN_BITDEPTH, m_bitDepth);
  DDX_CBIndex(dx, IDC_PAN_PRESET, m_preset);
  DDX_Text(dx, IDC_PAN_WIDTH, m_width);
  DDV_MinMaxDouble(dx, IDC_PAN_WIDTH, m_width, 1, 10000);
  DDX_Text(dx, IDC_PAN_HEIGHT, m_height);
  // The upper limit is six times the largest width, the height of a cube strip 10000 wide.
  DDV_MinMaxDouble(dx, IDC_PAN_HEIGHT, m_height, 1, 60000);
}

bool CpanoramaDlg::OnInitDialog() {
  Control(IDC_PAN_FORMAT).items = dialogItems(kPanFormats);
  Control(IDC_PAN_PROJECTION).items = dialogItems(kProjections);
  Control(IDC_PAN_IMAGEFORMAT).items = dialogItems(kImageFormats);
  FillPresets();
  // Replaces the default 512 by 256: sphere with preset 0 gives 500 by 250. It works on the
  // members, so it comes before the base class sets up the dialog.
  ApplyPreset(m_preset);
  QvDialogModel::OnInitDialog();
  const bool image = PanFormat() == 1;
  EnableControl(IDC_PAN_IMAGEFORMAT, image);
  // A cube's height always follows from its width, so it cannot be edited.
  EnableControl(IDC_PAN_HEIGHT, m_projection != kCubeIndex);
  EnableControl(IDC_PAN_HEIGHT_LABEL, m_projection != kCubeIndex);
  AppendVersionItem(std::string("Version ") + QV_PAN_VERSION);
  return true;
}

void CpanoramaDlg::OnFormatChanged() {
  UpdateData(true);
  const int code = PanFormat();
  if (code == 1) {
    EnableControl(IDC_PAN_IMAGEFORMAT, true);
  } else {
    // Outside plain images the format is fixed: TIFF for PanoramIX, JPEG for the other two.
    m_imageFormat = code == 6 ? kTiffIndex : kJpegIndex;
    m_bitDepth = 0;
    // With no old depths, FillBitDepths has nothing to keep and starts at the first depth.
    depths_.clear();
    // The new image format must reach the controls here, because UpdateExtension begins by reading
    // them back and would otherwise restore the old one.
    UpdateData(false);
    EnableControl(IDC_PAN_IMAGEFORMAT, false);
  }
  UpdateExtension();
  if (code != 1) EnableControl(IDC_PAN_BITDEPTH, false);
}

void CpanoramaDlg::OnProjectionChanged() {
  UpdateData(true);
  const int kept = m_preset;
  FillPresets();
  const bool cube = m_projection == kCubeIndex;
  EnableControl(IDC_PAN_HEIGHT, !cube);
  EnableControl(IDC_PAN_HEIGHT_LABEL, !cube);
  m_preset = kept;
  // A preset keeps its position across projections: entry 1 goes from 1000 by 500 for a sphere to
  // 100 by 600 for a cube. A custom size keeps its width, and only the cube changes its height.
  if (kept >= 0 && kept < kCustomPreset)
    ApplyPreset(kept);
  else if (kept == kCustomPreset && cube)
    m_height = 6 * m_width;
  UpdateData(false);
}

void CpanoramaDlg::OnSizeEdited() {
  const QvControl &width = Control(IDC_PAN_WIDTH);
  const QvControl &height = Control(IDC_PAN_HEIGHT);
  // Reads the text directly, so a half-typed number does not go through the range checks of
  // DoDataExchange. Empty text counts as 0, which matches no preset and selects the custom entry.
  int w = std::atoi(width.text.c_str()), h = std::atoi(height.text.c_str());
  const int p = Control(IDC_PAN_PROJECTION).selection;
  if (p == kCubeIndex) {
    h = 6 * w;
    Control(IDC_PAN_HEIGHT).text = std::to_string(h);
  }
  int chosen = kCustomPreset;
  const int row = p >= 0 && p < 3 ? p : 0;
  for (int i = 0; i < kCustomPreset; ++i)
    if (kPresets[row][i].width == w && kPresets[row][i].height == h) chosen = i;
  Control(IDC_PAN_PRESET).selection = chosen;
}

void CpanoramaDlg::OnBrowse() {
  UpdateData(true);
  unsigned filter = 20;
  std::string extension = panImageExtension(ImageFormat());
  switch (PanFormat()) {
    case 2: filter = 16, extension = dialogLoadString(Module(), 13); break;
    case 5: filter = 18, extension = dialogLoadString(Module(), 15); break;
    case 6: filter = 17, extension = dialogLoadString(Module(), 14); break;
    default: break;
  }
  CString path = m_fileName;
  // A name that is nothing but the extension is no useful suggestion, so the prompt starts empty.
  if (path.str() == "." + extension) path = "";
  // Cancelling leaves the file name as it was.
  if (!qvHost().PromptFileSave(dialogLoadString(Module(), filter).c_str(), extension.c_str(),
                               OFN_HIDEREADONLY, path))
    return;
  m_fileName = path;
  UpdateData(false);
}

void CpanoramaDlg::OnCommand(int controlId) {
  switch (controlId) {
    case IDC_PAN_FORMAT: OnFormatChanged(); break;
    // Also rebuilds the bit depths, which depend on the image format.
    case IDC_PAN_IMAGEFORMAT: UpdateExtension(); break;
    case IDC_PAN_PROJECTION: OnProjectionChanged(); break;
    case IDC_PAN_PRESET:
      UpdateData(true);
      ApplyPreset(m_preset);
      UpdateData(false);
      break;
    case IDC_PAN_WIDTH:
    case IDC_PAN_HEIGHT: OnSizeEdited(); break;
    case IDC_PAN_BROWSE: OnBrowse(); break;
    case IDC_PAN_RENDER: m_render.DoModal(); break;
    case IDC_PAN_POSITION: m_position.DoModal(); break;
    default: break;
  }
}

void CpanoramaDlg::OnOK() {
  // A value outside its range keeps the dialog open.
  if (!UpdateData(true)) return;
  const std::string name = m_fileName.str();
  const std::string base = pathStripExtension(pathGetFileName(name.c_str()));
  if (base.empty() || name[0] == '.') {
    AfxMessageBox(39, MB_ICONERROR);
    SetFocus(IDC_PAN_FILE);
    return;
  }
  // The VRML background names six separate faces, so it needs the cube; panWriteVrmlBackground
  // refuses other projections too.
  if (PanFormat() == 5 && Projection() != 3) {
    AfxMessageBox(11, MB_ICONERROR);
    return;
  }
  // PanoramIX takes a cylinder or a cube, not a sphere.
  if (PanFormat() == 6 && Projection() == 1) {
    AfxMessageBox(12, MB_ICONERROR);
    return;
  }
  // The image format chosen decides what is written, so the name's
  // extension follows it: "pano.bmp" with JPEG chosen becomes "pano.jpg"
  // (shown, and asked about when it exists) rather than a JPEG named .bmp.
  if (PanFormat() == 1 && imageFormatFromExtension(pathGetExtension(name.c_str())) != ImageFormat()) {
    m_fileName = pathReplaceExtension(name.c_str(), panImageExtension(ImageFormat()));
    UpdateData(false);
  }
  // Asked after the extension is settled, so the question is about the name that will be used.
  if (!dialogConfirmOverwrite(m_fileName.GetString(), messageFormat("qvpan", 21, m_fileName.GetString()))) {
    SetFocus(IDC_PAN_FILE);
    return;
  }
  EndDialog(IDOK);
}
