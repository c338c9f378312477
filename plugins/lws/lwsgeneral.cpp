// The general page of the import options: the scene file and its reading,
// blocks, layers, axes, scale, units, light intensity rules and the
// content folder.
#include <cmath>
#include <cstdio>

#include "geommat.h"
#include "hostservices.h"
#include "lwscene.h"
#include "lwspages.h"
#include "qvmessage.h"
#include "units.h"
#include "view.h"
#include "viewport.h"

namespace {

// The items of the page's fixed combos (the dialog's initial data).
struct ComboRow {
  int id;
  std::vector<const char *> items;
};

// The position of an item is the stored value: Ask, Stop and Ignore match the scene file's error
// modes 0 to 2, and the units match kUnitCodes by index. Reordering a list changes what its choice
// means.
const ComboRow kCombos[] = {
    {idcLoadMode, {"Replace", "Merge"}},
    {idcErrorMode, {"Ask", "Stop", "Ignore"}},
    {idcUnits, {"Millimetres", "Centimetres", "Metres", "Kilometres", "Inches", "Feet", "Miles"}},
    {idcBlockMode, {"One block per object", "A single block", "No blocks"}},
    {idcLayerMode, {"One layer per instance", "One layer per object", "A single layer"}},
};

// Units index of combo 1014 to the core's length-unit code.
const int kUnitCodes[] = {1, 2, 3, 11, 5, 4, 12};

int unitCode(int index) { return kUnitCodes[index >= 0 && index < 7 ? index : 0]; }

// The six axis orders, as indices into (a, b, c).
const int kAxisOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};

// Each axis has two consecutive messages, plain then mirrored: axis 2 mirrored is 9 + 4 + 1 = 14,
// the last before the text ddvPositive uses.
std::string axisName(int axis, bool mirrored) {
  return messageFormat("qvlws", 9 + 2 * axis + (mirrored ? 1 : 0));
}

// A value that must be above 0: string 15 otherwise.
void ddvPositive(QvDataExchange &dx, int id, double value) {
  if (dx.Saving() && !dx.Failed() && !(value > 0)) dx.Fail(15, id);
}

}  // namespace

CLwsGeneralPage::CLwsGeneralPage(LWScene &scene, QvPropertySheet *sheet, HINSTANCE module)
    : QvPropertyPage(330, module), scene_(scene), sheet_(sheet) {}

bool CLwsGeneralPage::OnInitDialog() {
  for (const ComboRow &row : kCombos) {
    Control(row.id).items.assign(row.items.begin(), row.items.end());
  }
  UpdateData(false);
  ShowDefaultContentFolder();
  return true;
}

// updateMask picks a part: 1 the average distance, 2 the enabled states, 4 the scene file and
// error mode, 0 all fields; a save also reads the block, layer and light modes. Both exits set it
// back to 0, so a caller sets it right before its UpdateData and the next plain call is a full
// one.
void CLwsGeneralPage::DoDataExchange(QvDataExchange &dx) {
  const int mask = updateMask;
  const bool saving = dx.Saving();
  if (!saving && (mask == 0 || (mask & 1))) {
    if (averageTargetDistance <= 0) {
      Control(idcAverageDistance).text.clear();
      // Without a targeted light there is no average, so that rule falls back to the fixed
      // distance. The radio and the field are set here because a refresh with mask 1 does not
      // reach the code below that does so.
      if (lightRule == 2) {
        lightRule = 1;
        DDX_Radio(dx, idcRuleRatio, 3, lightRule);
        EnableControl(idcLightDistance, true);
      }
    } else {
      char text[64];
      // The stored average stays unscaled and only the display is multiplied: 2.5 with scale 100
      // shows 250.
      std::snprintf(text, sizeof text, "%g", scale * averageTargetDistance);
      Control(idcAverageDistance).text = text;
    }
    EnableControl(idcRuleAverage, averageTargetDistance > 0);
    if (refreshLightDistance) DDX_Text(dx, idcLightDistance, lightDistance);
  }
  if (mask == 0 || saving) {
    DDX_CBIndex(dx, idcBlockMode, blockMode);
    DDX_CBIndex(dx, idcLayerMode, layerMode);
    DDX_Radio(dx, idcRuleRatio, 3, lightRule);
  }
  if (mask == 0 || (mask & 4)) {
    DDX_Text(dx, idcSceneFile, sceneFile);
    DDX_CBIndex(dx, idcErrorMode, errorHandling);
  }
  if (mask == 0) {
    DDX_Text(dx, idcBlockName, blockName);
    DDX_CBIndex(dx, idcTransform, transform);
    DDX_Text(dx, idcLayerName, layerName);
    DDX_Check(dx, idcMirrorX, mirror[0]);
    DDX_Check(dx, idcMirrorY, mirror[1]);
    DDX_Check(dx, idcMirrorZ, mirror[2]);
    DDX_Check(dx, idcSkipTextures, skipTextures);
    DDX_CBIndex(dx, idcLoadMode, loadMode);
    DDX_CBIndex(dx, idcUnits, units);
    DDX_Check(dx, idcKeepSpotAngles, keepSpotAngles);
    DDX_Check(dx, idcRelativePaths, relativeTexturePaths);
    DDX_Check(dx, idcAverageColors, averageTextureColors);
    DDX_Check(dx, idcUseFalloff, useFalloff);
    DDX_Text(dx, idcContentDir, contentDir);
    DDX_Text(dx, idcLightDistance, lightDistance);
    // Only the number of the chosen rule is checked, so the field of another rule may hold 0.
    // lightRule was exchanged above, so this sees the new choice.
    if (lightRule == 1) ddvPositive(dx, idcLightDistance, lightDistance);
    DDX_Text(dx, idcMaxRatio, maxLightRatio);
    if (lightRule == 0) ddvPositive(dx, idcMaxRatio, maxLightRatio);
    DDX_Text(dx, idcScale, scale);
    ddvPositive(dx, idcScale, scale);
    UpdateDefaultButton();
    // Needs the mirror boxes filled, as it reads them back to name the axes.
    if (!saving) OnMirrorChange();
  }
  if (mask != 0 && !(mask & 2)) {
    updateMask = 0;
    return;
  }
  SetEnabledStates();
  updateMask = 0;
}

// Indexes as in kCombos: a block name applies to a single block, a layer name to a single layer.
// Light rule 2 uses the average and leaves both number fields disabled.
void CLwsGeneralPage::SetEnabledStates() {
  EnableControl(idcBlockName, blockMode == 1);
  EnableControl(idcBlockNameLabel, blockMode == 1);
  EnableControl(idcLayerName, layerMode == 2);
  EnableControl(idcLayerNameLabel, layerMode == 2);
  EnableControl(idcLightDistance, lightRule == 1);
  EnableControl(idcMaxRatio, lightRule == 0);
}

void CLwsGeneralPage::Notify(int controlId, int code) {
  switch (controlId) {
    case idcBrowse: OnBrowse(); break;
    case idcLoadScene: LoadScene(); break;
    case idcSceneFile: OnFileNameChange(); break;
    case idcBlockMode:
    case idcLayerMode:
    case idcRuleRatio:
    case idcRuleDistance:
    case idcRuleAverage: OnModeChange(); break;
    case idcMirrorX:
    case idcMirrorY:
    case idcMirrorZ: OnMirrorChange(); break;
    case idcTransform: OnTransformChange(); break;
    case idcUnits: OnUnitsChange(); break;
    case idcScale: OnScaleChange(); break;
    case idcBrowseContent: OnBrowseContent(); break;
    case idcContentDir:
      if (code == notifyKillFocus)
        ShowDefaultContentFolder();
      else
        contentDir = Control(idcContentDir).text.c_str();
      break;
    default: break;
  }
}

int CLwsGeneralPage::LoadScene() {
  if (!loadPending) return 1;
  // Mask 4 leaves the number fields unread, so a bad scale cannot block the load.
  updateMask = 4;
  if (!UpdateData(true) || sceneFile.IsEmpty()) return 0;
  scene_.m_options.sceneFile = sceneFile;
  scene_.m_options.errorMode = errorHandling;
  {
    CWaitCursor wait;
    // A failed read leaves loadPending set, so the next attempt reads the file again.
    if (!scene_.ReadScene(sceneFile)) return 0;
  }
  loadPending = false;
  UpdateDefaultButton();
  if (daylight) daylight->FillLights(nullptr);
  ComputeAverageTargetDistance(nullptr);
  return 1;
}

// Averages the distance from each targeted light to its target, leaving out skip when given;
// distances 3 and 5 give 4. With no such light the result is 0, which DoDataExchange takes as no
// average.
void CLwsGeneralPage::ComputeAverageTargetDistance(const LWLight *skip) {
  double sum = 0;
  int count = 0;
  for (auto &item : scene_.items) {
    if (item->Kind() != LWItem::kindLight || item.get() == skip || !item->targetItem) continue;
    mat4 world, targetWorld;
    item->WorldMatrix(&world);
    item->targetItem->WorldMatrix(&targetWorld);
    vec3 position, target;
    geomPointTransform(&position, 0, 0, 0, &world);
    geomPointTransform(&target, 0, 0, 0, &targetWorld);
    const double dx = target.x - position.x, dy = target.y - position.y, dz = target.z - position.z;
    sum += std::sqrt(dx * dx + dy * dy + dz * dz);
    ++count;
  }
  averageTargetDistance = count ? static_cast<float>(sum / count) : 0.0f;
  updateMask = 1;
  UpdateData(false);
}

void CLwsGeneralPage::UpdateDefaultButton() {
  // With no name there is nothing to load, and LoadScene then returns 1 at once.
  if (sceneFile.IsEmpty()) loadPending = false;
  if (!sheet_) return;
  sheet_->EnableOk(!sceneFile.IsEmpty());
  sheet_->SetDefaultButton(loadPending ? static_cast<int>(idcLoadScene) : static_cast<int>(IDOK));
}

void CLwsGeneralPage::OnFileNameChange() {
  sceneFile = Control(idcSceneFile).text.c_str();
  loadPending = true;
  UpdateDefaultButton();
  ShowDefaultContentFolder();
}

void CLwsGeneralPage::OnBrowse() {
  CString path = sceneFile;
  if (!qvHost().PromptFileOpen(messageFormat("qvlws", 1), path)) return;
  sceneFile = path;
  Control(idcSceneFile).text = path.str();
  OnFileNameChange();
  LoadScene();
}

// Fills just the control. contentDir stays empty, so another scene file brings its own default,
// until a full save takes over the text shown.
void CLwsGeneralPage::ShowDefaultContentFolder() {
  if (!contentDir.IsEmpty()) return;
  const std::string folder = LWScene::GetContentDir(sceneFile.str());
  if (Control(idcContentDir).text != folder) Control(idcContentDir).text = folder;
}

void CLwsGeneralPage::OnBrowseContent() {
  // The UpdateData(false) at the end rewrites the fields from the members, so edits are saved
  // first or they would be lost.
  if (!UpdateData(true)) return;
  // The folder picker answers with a file of the chosen folder.
  CString path = contentDir;
  if (!qvHost().PromptFileOpen(messageFormat("qvlws", 20025), path)) return;
  std::string chosen = path.str();
  const std::size_t separator = chosen.find_last_of("/\\");
  contentDir = separator == std::string::npos ? "" : chosen.substr(0, separator).c_str();
  UpdateData(false);
}

void CLwsGeneralPage::OnModeChange() {
  updateMask = 2;
  UpdateData(true);
}

std::string CLwsGeneralPage::GetAxisText() const {
  // An invalid choice counts as 1. Choice 1 with z mirrored gives "x-zy".
  const int index = transform >= 0 && transform < 6 ? transform : 1;
  std::string text;
  for (int axis : kAxisOrders[index]) text += std::string(mirror[axis] ? "-" : "") + "xyz"[axis];
  return text;
}

void CLwsGeneralPage::OnMirrorChange() {
  // Relies on the three mirror controls having consecutive numbers, x first.
  for (int axis = 0; axis < 3; ++axis) mirror[axis] = Control(idcMirrorX + axis).check;
  QvControl &combo = Control(idcTransform);
  combo.items.clear();
  // The entries follow kAxisOrders, so the selected index is the value of transform that
  // GetAxisText looks up.
  for (const auto &order : kAxisOrders) {
    std::string text;
    for (int k = 0; k < 3; ++k) text += (k ? ", " : "") + axisName(order[k], mirror[order[k]]);
    combo.items.push_back(text);
  }
  if (daylight) daylight->OnAxesChanged();
}

void CLwsGeneralPage::OnTransformChange() {
  transform = Control(idcTransform).selection;
  if (daylight) daylight->OnAxesChanged();
}

void CLwsGeneralPage::OnUnitsChange() {
  // The factor of the old unit has to be applied before units changes; the second call uses the
  // new one.
  lightDistance *= solUnitsLengthFactor(0, unitCode(units));
  const int selected = Control(idcUnits).selection;
  units = selected < 0 ? 0 : selected;
  lightDistance *= solUnitsLengthFactor(1, unitCode(units));
  updateMask = 1;
  UpdateData(false);
}

void CLwsGeneralPage::OnScaleChange() {
  std::string text = Control(idcScale).text;
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  float value;
  char extra;
  // The count is 1 only when nothing follows the number: "2.5" gives 1, "2.5x" gives 2. That is
  // why trailing blanks are cut first. Text that fails leaves the scale as it was.
  if (std::sscanf(text.c_str(), " %f%c", &value, &extra) != 1 || !(value > 0)) return;
  scale = value;
  // Mask 1 refreshes the average display and leaves the scale field as typed.
  updateMask = 1;
  UpdateData(false);
}

// A pending scene is loaded first, since the average distance comes from it. A failed load or
// field check returns false before the options below are copied.
bool CLwsGeneralPage::OnKillActive() {
  if (!LoadScene()) return false;
  if (!UpdateData(true)) return false;
  ShowDefaultContentFolder();
  LWImportOptions &o = scene_.m_options;
  o.averageTargetDistance = averageTargetDistance;
  o.blockMode = blockMode;
  o.blockName = blockName;
  o.axisText = GetAxisText().c_str();
  o.sceneFile = sceneFile;
  o.contentDir = contentDir;
  o.lightDistance = static_cast<float>(lightDistance);
  o.layerMode = layerMode;
  o.layerName = layerName;
  o.lightRatio = static_cast<float>(maxLightRatio);
  o.lightMode = lightRule;
  o.skipTextureData = skipTextures;
  o.loadMode = loadMode;
  o.keepSpotAngles = keepSpotAngles;
  o.relativeTexturePaths = relativeTexturePaths;
  o.importScale = static_cast<float>(scale);
  o.errorMode = errorHandling;
  o.averageTextureColors = averageTextureColors;
  // Stores the core's code, not the combo index: Metres is index 2 and code 3.
  o.units = unitCode(units);
  o.useFalloff = useFalloff;
  o.viewportAspect = viewViewportAspect();
  return true;
}
