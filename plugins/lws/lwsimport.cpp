// The import driver: the coordinate transformation, texture path, units,
// daylight and background, the conversion passes over the items, the
// average texture colours and the clean-up of material names.
#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <unordered_map>

#include "attrtable.h"
#include "fileio.h"
#include "geommat.h"
#include "hostservices.h"
#include "image.h"
#include "lwsplugin.h"
#include "sgiimage.h"
#include "lwscene.h"
#include "lwsobject.h"
#include "lwsprogress.h"
#include "model.h"
#include "modelapi.h"
#include "procparams.h"
#include "qvmessage.h"
#include "solapi.h"
#include "tonemap.h"
#include "units.h"

namespace {

// Sets the diffuse colour; the other material terms, the glow and the
// texture of the attribute stay as they were.
void setDiffuse(attr *a, const color &diffuse) {
  // Saved before attrSetMaterial and put back after it, so these fields keep their values whatever
  // that call does to them. The saved flag bits are ORed in, which leaves the other bits as the
  // call set them.
  const uint16_t kept = a->flags & (ATTR_GLOWS | ATTR_TEXTURE_ON | ATTR_TILE_SIZE);
  const color glowColor = a->glowColor, glowRadiance = a->glowRadiance;
  const float glowLuminance = a->glowLuminance, textureScale = a->textureScale;
  const float tileWidth = a->tileWidth, tileHeight = a->tileHeight;
  color c = diffuse;
  attrSetMaterial(a, &c, a->specularReflectance, a->specularTransmittance, a->refractionIndex,
                  a->reflectanceScale, a->colorBleed);
  a->flags |= kept;
  a->glowColor = glowColor;
  a->glowRadiance = glowRadiance;
  a->glowLuminance = glowLuminance;
  a->textureScale = textureScale;
  a->tileWidth = tileWidth;
  a->tileHeight = tileHeight;
}

// The tolerance is absolute. Distinct floats from 1 upward lie at least 1.19e-7 apart, so there,
// as for a refraction index of 1.5, the values must be equal.
bool near(float a, float b) { return std::fabs(a - b) < 1e-7f; }
bool nearColor(const color &a, const color &b) { return near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b); }

// Equal flags, diffuse colour, glow (when glowing), specular terms and texture.
bool sameMaterial(const attr *a, const attr *b) {
  if (a->flags != b->flags || !nearColor(a->diffuse, b->diffuse)) return false;
  if ((a->flags & ATTR_GLOWS) &&
      !(nearColor(a->glowColor, b->glowColor) && near(a->glowLuminance, b->glowLuminance)))
    return false;
  if (!near(a->specularReflectance, b->specularReflectance) ||
      !near(a->specularTransmittance, b->specularTransmittance) ||
      !near(a->refractionIndex, b->refractionIndex))
    return false;
  // Textures match by pointer, so two texture objects naming the same file count as different. The
  // flags are already known to be equal, so testing those of a covers both.
  return !(a->flags & ATTR_TEXTURE_ON) || a->texture == b->texture;
}

// The imported attr takes the place of the model's ".Default Attr": its
// users move over, the old default goes and the attr takes the name.
void takeDefaultPlace(model *m, attr *defaultAttr, attr *a, const std::string &name) {
  // The order matters: users leave the default before it is removed, and its name must be free
  // before a can take it.
  modelReplaceAttr(m, defaultAttr, a);
  // The default is protected by its name: it gives the name up first.
  std::string spare = ".Default Attr (old)";
  for (int n = 1; modelFindAttr(m, spare.c_str()); ++n) spare = ".Default Attr (old " + std::to_string(n) + ")";
  modelRenameAttr(m, defaultAttr, spare.c_str());
  modelRemoveAttr(m, defaultAttr);
  modelRenameAttr(m, a, name.c_str());
}

// Gives the attr of one surface its plain material name (see ImportScene).
void nameMaterial(model *m, attr *a, const std::string &base, attr *&defaultAttr) {
  // Tries base, base1, base2 and so on until a name is free, is already held by a, or is held by
  // the default or an equal material. With a different "Wood" in the model and no "Wood1", a
  // becomes "Wood1".
  if (base == a->base.name) return;
  for (int n = 0;; ++n) {
    const std::string candidate = n == 0 ? base : base + std::to_string(n);
    attr *found = modelFindAttr(m, candidate.c_str());
    if (!found) {
      modelRenameAttr(m, a, candidate.c_str());
      return;
    }
    if (found == a) return;
    if (found == defaultAttr) {
      takeDefaultPlace(m, defaultAttr, a, candidate);
      // The old default has been removed; clearing the caller's pointer through the reference
      // keeps later calls from using it.
      defaultAttr = nullptr;
      return;
    }
    if (sameMaterial(found, a)) {
      // The users of a move to the equal material that already holds the name, and a itself is
      // removed, so the caller must not touch it afterwards.
      modelReplaceAttr(m, a, found);
      modelRemoveAttr(m, a);
      return;
    }
  }
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// End of the path component that starts at `at`.
std::size_t componentEnd(const std::string &path, std::size_t at) {
  while (at < path.size() && !isSeparator(path[at])) ++at;
  return at;
}

}  // namespace

// The image library's SGI error texts go to the host's status bar.
static int statusBarErrorText(char *text) {
  imageSgiErrorToStatusBar(text);
  return 0;
}
static void installStatusBarHook() { sgiImageSetErrorHandler(statusBarErrorText); }

// Edits the text in place, turning newlines and tabs into spaces. It steps by whole characters of
// the current locale, so a byte inside a multibyte character is not mistaken for a control
// character. A null text is ignored.
void imageSgiErrorToStatusBar(char *text) {
  if (!text) return;
  std::mbstate_t state{};
  for (char *p = text; *p;) {
    std::size_t n = std::mbrlen(p, MB_CUR_MAX, &state);
    if (n == 0 || n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
      // Not a valid character: one byte, and the conversion starts afresh.
      state = std::mbstate_t{};
      n = 1;
    }
    if (n == 1 && (*p == '\n' || *p == '\t')) *p = ' ';
    p += n;
  }
  qvHost().SetStatusText(text);
}

// Returns 1 after setting the diffuse colour, or 0 with the attr untouched when the image does not
// load, is empty or yields no pixels.
int AverageTextureColor(const char *path, attr *a) {
  QvImage image;
  image.SetSgiHookInstaller(installStatusBarHook);
  if (!image.Load(lwsLinuxPath(path).c_str())) return 0;
  const long pixels = static_cast<long>(image.Width()) * image.Height();
  if (image.Width() <= 0 || image.Height() <= 0) return 0;
  const unsigned char *rgba = static_cast<const unsigned char *>(image.GetPixels(8));
  if (!rgba) return 0;
  double sum[3] = {0, 0, 0};
  for (long i = 0; i < pixels; ++i)
    for (int k = 0; k < 3; ++k) sum[k] += rgba[i * 4 + k];
  // Brings the byte sums to the range 0 to 1. Two pixels with red 255 and 0 sum to 255, and 255 /
  // (2 * 255) gives 0.5. The fourth byte of each pixel is skipped.
  const double scale = 1.0 / (static_cast<double>(pixels) * 255);
  const color average{static_cast<float>(sum[0] * scale), static_cast<float>(sum[1] * scale),
                      static_cast<float>(sum[2] * scale)};
  setDiffuse(a, average);
  return 1;
}

// The folder above the last "Scenes" among the scene's folders (any case),
// else the scene's folder ("/" for a scene at the root).
static std::string posixContentDir(const std::string &path) {
  // Climbs from the scene's folder towards the root, one component at a time; the file name itself
  // is not tested. "/work/Scenes/day/a.lws" tests "day", then "Scenes", and gives "/work". The
  // path must contain a separator, which the caller ensures by passing rooted paths.
  const std::size_t last = path.find_last_of("/\\");
  std::size_t end = last;  // the end of the folder being looked at
  while (end != std::string::npos && end > 0) {
    const std::size_t start = path.find_last_of("/\\", end - 1);
    if (start == std::string::npos) break;
    if (strcasecmp(path.substr(start + 1, end - start - 1).c_str(), "Scenes") == 0)
      return start == 0 ? "/" : path.substr(0, start);
    end = start;
  }
  return last == 0 ? "/" : path.substr(0, last);
}

std::string LWScene::GetContentDir(const std::string &scenePath) {
  std::string path = scenePath;
  const bool drive = path.size() >= 2 && path[1] == ':';
  if (path.empty() || (!isSeparator(path[0]) && !drive)) {
    // With a null buffer getcwd allocates the result, hence the free. If it fails the path stays
    // relative and the result below is empty.
    char *cwd = ::getcwd(nullptr, 0);
    if (cwd) {
      path = std::string(cwd) + "/" + path;
      std::free(cwd);
    }
  }
  // A POSIX path has no drive or share to root the content in: LightWave
  // keeps scenes in the content folder's "Scenes", so the folder holding
  // the nearest one is it, else the scene's own folder.
  if (path[0] == '/') return posixContentDir(path);
  // The root: \\server\share, X:\first or \first.
  std::size_t rootEnd = 0;
  // "\\server\share\x\a.lws" gives "\\server\share", and "X:\first\a.lws" gives "X:\first". Each
  // branch leaves rootEnd on the separator after the root, or at the end of the path if there is
  // none.
  if (path.size() > 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    const std::size_t server = componentEnd(path, 2);
    if (server < path.size()) rootEnd = componentEnd(path, server + 1);
  } else if (path.size() > 3 && path[1] == ':' && isSeparator(path[2])) {
    rootEnd = componentEnd(path, 3);
  } else if (!path.empty() && isSeparator(path[0])) {
    rootEnd = componentEnd(path, 1);
  }
  // For "X:\a.lws" the supposed first folder is the file itself, so the result is empty.
  if (rootEnd >= path.size()) rootEnd = 0;  // nothing follows the root
  std::size_t lastSeparator = 0;
  for (std::size_t i = 0; i < path.size(); ++i)
    if (isSeparator(path[i])) lastSeparator = i;
  return path.substr(0, std::min(rootEnd, lastSeparator));
}

// Strips what surrounds the plain name. For object "Chair", "1-Chair (2) Wood.3" loses everything
// through "-Chair ", then the counter "(2) ", then the numeric suffix ".3", leaving "Wood". A name
// without the object prefix comes back unchanged, suffix included.
std::string LWScene::BaseMaterialName(const LWSurface &surface) {
  const std::string &name = surface.name;
  const std::string prefix = "-" + surface.objectName + " ";
  const std::size_t found = name.find(prefix);
  if (found == std::string::npos) return name;
  std::size_t start = found + prefix.size();
  if (start < name.size() && name[start] == '(') {
    std::size_t at = start + 1;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9') ++at;
    if (at > start + 1 && at + 1 < name.size() && name[at] == ')' && name[at + 1] == ' ') start = at + 2;
  }
  std::size_t end = name.size();
  const std::size_t dot = name.rfind('.');
  // The dot must lie beyond start, so cutting the suffix cannot leave an empty name; "Wood.old"
  // keeps its ending because it is not all digits.
  if (dot != std::string::npos && dot > start &&
      name.find_first_not_of("0123456789", dot + 1) == std::string::npos)
    end = dot;
  return name.substr(start, end - start);
}

std::string LWScene::IesFileBesideModule(const char *name) const {
  std::string library = moduleFileName(module);
  if (library.empty()) {
    // The fallback asks the dynamic linker which file holds a function of this code, and so finds
    // the folder without a module handle.
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&AverageTextureColor), &info) && info.dli_fname)
      library = info.dli_fname;
  }
  const std::string folder = pathGetDirectory(library.c_str());
  return folder + "/" + name + ".ies";
}

// Carries an item matrix into the model's axes and scale by placing it between the inverse import
// matrix and the import matrix. An identity item matrix therefore stays identity. SetImportMatrix
// must have run.
void LWScene::ItemMatrixToModel(mat4 *out, const mat4 &m) const {
  mat4 left;
  geomMat4Mul(&left, &importInverse, &m);
  geomMat4Mul(out, &left, &importMatrix);
}

layer *LWScene::LayerFor(model *m, const LWItem &item, int forBlockContent) {
  const LWImportOptions &o = m_options;
  // Block content stays in the current layer unless blockMode is 1 and the layers are named per
  // item.
  if (forBlockContent && (o.blockMode != 1 || o.layerMode == 2)) return m->currentLayer;
  std::string name;
  switch (o.layerMode) {
    case 0: name = item.UniqueName(); break;
    case 1: name = item.name; break;
    case 2: name = o.layerName.str(); break;
    default: return m->currentLayer;
  }
  if (name.empty()) return m->currentLayer;
  layer *l = modelAddLayer(m, name.c_str());
  if (!l) throw std::bad_alloc();
  return l;
}

// Returns 1 when an equal item's block is reused and needs no content. A return of 0 means either
// a new block in *out that the caller must fill, or a null *out when no block is wanted.
int LWScene::BlockFor(model *m, LWItem &item, int blockMode, block **out) {
  *out = nullptr;
  std::string name;
  if (blockMode == 0) {
    auto found = equalItems.find(&item);
    if (found != equalItems.end()) {
      *out = found->second->itemBlock;
      return 1;
    }
    name = item.name;
    // A name already used in the model would clash, so the item falls back to its unique name.
    if (!name.empty() && modelFindBlock(m, name.c_str())) name = item.UniqueName();
  } else if (blockMode == 1) {
    name = m_options.blockName.str();
  }
  if (name.empty()) return 0;
  *out = modelAddBlock(m, name.c_str());
  if (!*out) throw std::bad_alloc();
  // The item is registered as its own representative. Lookups read itemBlock of the
  // representative, so the caller has to store the returned block there.
  equalItems.emplace(&item, &item);
  return 0;
}

int LWScene::ImportScene(model *m, progressFunc progress, int steps) {
  if (!sceneRead) {
    errno = 0;
    messageSetLastError("qvlws", 20034, m_options.sceneFile.str().c_str());
    return 0;
  }
  // The order matters: the sun's intensity needs the tone map, and layers and blocks need the
  // names filled in by SetNamesAndPaths.
  ForgetEarlierImport();
  MakeToneMap();
  if (!SetNamesAndPaths(m)) return 0;
  SetImportMatrix();
  SetUnitsLightAndBackground();

  const bool averaging = m_options.averageTextureColors != 0;
  const int itemCount = static_cast<int>(items.size());
  ProgressTracker tracker(progress, steps, itemCount, averaging ? 0.3f : 3.0f / 7);
  tracker.Step(0);
  if (!ConvertItems(m, tracker, averaging)) return 0;
  // Averaging runs before NameMaterials, which compares diffuse colours to merge materials and may
  // remove attrs that this pass still visits.
  if (averaging) {
    tracker.SetPhase(0.6f);
    tracker.SetCount(static_cast<int>(surfaces.size()));
    AverageTextureColors(m, tracker);
    tracker.SetCount(itemCount);
  }
  tracker.SetPhase(0.5f);
  for (auto &item : items) {
    item->Finish(m, *this);
    tracker.Step(1);
  }
  tracker.SetPhase(1.0f);
  tracker.SetCount(static_cast<int>(surfaces.size()));
  NameMaterials(m, tracker);
  tracker.SetCount(itemCount);
  tracker.Finish();
  return 1;
}

// A repeated import converts afresh: nothing may point into an earlier model.
void LWScene::ForgetEarlierImport() {
  // A leftover equalItems entry would make BlockFor hand out a block of the earlier model as if it
  // were already filled.
  surfaces.clear();
  equalItems.clear();
  itemBlock = nullptr;
  for (auto &item : items) {
    item->itemBlock = nullptr;
    if (auto *object = dynamic_cast<LWObject *>(item.get())) object->polygonSurfaces.clear();
  }
}

void LWScene::MakeToneMap() {
  toneMapFree(sceneToneMap);
  // The member is overwritten at once, so after a failed creation it is null rather than pointing
  // at the freed map.
  sceneToneMap = toneMapCreate();
  if (!sceneToneMap) throw std::bad_alloc();
  toneMapSetContrast(sceneToneMap, 120.0f);
}

bool LWScene::SetNamesAndPaths(model *m) {
  // Writes to the stored options, so derived values persist into a repeated import; values that
  // are already set are kept.
  LWImportOptions &o = m_options;
  if (o.contentDir.IsEmpty()) o.contentDir = GetContentDir(o.sceneFile.str()).c_str();
  const std::string contentDir = lwsLinuxPath(o.contentDir.str());
  // A failed insert ends the import only if ReportError returns false.
  if (!pathListInsert(modelTexturePaths(m), 0, contentDir.c_str()) &&
      !ReportError(6, 20023, o.contentDir.str().c_str()))
    return false;

  const std::string sceneName = pathGetFileName(o.sceneFile.str().c_str());
  const std::string baseName = pathStripExtension(sceneName.c_str());
  if (o.blockName.IsEmpty()) o.blockName = baseName.c_str();
  if (o.layerName.IsEmpty()) o.layerName = baseName.c_str();
  return true;
}

void LWScene::SetImportMatrix() {
  const LWImportOptions &o = m_options;
  // When the axis text gives no matrix, the fallback swaps the second and third axes: (x, y, z)
  // becomes (x, z, y).
  if (!geomMat4FromAxes(o.axisText, &importMatrix, 1)) {
    geomMat4Identity(&importMatrix);
    importMatrix.m[5] = importMatrix.m[10] = 0;
    importMatrix.m[6] = importMatrix.m[9] = 1;
  }
  const vec3 scale{o.importScale, o.importScale, o.importScale};
  geomMat4ScaleVec(&importMatrix, &scale);
  // Inverted last, so that the inverse undoes both the axis change and the scale.
  geomMat4Invert(&importInverse, &importMatrix);
}

void LWScene::SetUnitsLightAndBackground() {
  solSetUnitsLength(static_cast<int16_t>(m_options.units));
  // Without a sun the host's natural light is left as it was.
  if (sunLight) {
    natLight.directNormalIlluminance = sunLight->LampIntensity(*this, 1, sceneToneMap);
    colorSetRgb(&natLight.sunColor, sunLight->color);
    solSetNaturalLight(&natLight);
    solSetNaturalLightOn(1);
  }
  // The conversion truncates: 0.5 * 255 is 127.5 and becomes 127.
  solSetDisplayBackground(static_cast<int>(backdropColor[0] * 255), static_cast<int>(backdropColor[1] * 255),
                          static_cast<int>(backdropColor[2] * 255));
}

// Runs one Convert pass with flag 1 over all items, then passes with flag 0 for non-lights, the
// camera and finally the lights. Any failure ends the import at once, leaving what was already
// added to the model.
bool LWScene::ConvertItems(model *m, ProgressTracker &tracker, bool averaging) {
  for (auto &item : items) {
    item->Prepare(*this);
    if (!item->Convert(m, *this, 1)) return false;
    tracker.Step(1);
  }

  tracker.SetPhase(averaging ? 1.0f / 7 : 1.0f / 4);
  // The scene itself stands in as the item, so its single block exists before the items are
  // converted. With an empty block name itemBlock stays null and no instance is added below.
  if (m_options.blockMode == 1) BlockFor(m, *this, 1, &itemBlock);
  for (auto &item : items) {
    if (item->Kind() != kindLight && !item->Convert(m, *this, 0)) return false;
    // Skipped lights are counted too, so that each pass makes one step per item.
    tracker.Step(1);
  }
  if (m_options.blockMode == 1 && itemBlock &&
      !modelAddInstance(m, nullptr, itemBlock, nullptr, nullptr, modelFindAttr(m, ".Default Attr"),
                        LayerFor(m, *this, 0)))
    throw std::bad_alloc();
  if (!LWCamera::Convert(m, *this, 0)) return false;

  tracker.SetPhase(averaging ? 1.0f / 6 : 1.0f / 3);
  for (auto &item : items) {
    if (item->Kind() == kindLight && !item->Convert(m, *this, 0)) return false;
    tracker.Step(1);
  }
  return true;
}

// Each image is read once: later attrs with the same file take the first one's colour.
void LWScene::AverageTextureColors(model *m, ProgressTracker &tracker) {
  // Maps a found path, in lower case, to the first attr that used it. A null entry records an
  // image that failed to load, so it is not tried again.
  std::unordered_map<std::string, attr *> averaged;
  for (auto &[a, surface] : surfaces) {
    if ((a->flags & ATTR_TEXTURE_ON) && a->texture) {
      char *found = pathListFindFile(modelTexturePaths(m), a->texture->base.name, nullptr, 0);
      if (found) {
        const std::string path = found;
        // The path has been copied, and the string from pathListFindFile is the caller's to free.
        std::free(found);
        std::string key = path;
        for (char &c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto cached = averaged.find(key);
        if (cached == averaged.end())
          averaged[key] = AverageTextureColor(path.c_str(), a) ? a : nullptr;
        else if (cached->second)
          setDiffuse(a, cached->second->diffuse);
      }
    }
    tracker.Step(1);
  }
}

void LWScene::NameMaterials(model *m, ProgressTracker &tracker) {
  // Looked up once and passed by reference: the first surface that takes over the default's name
  // sets it to null for the rest of the loop.
  attr *defaultAttr = modelFindAttr(m, ".Default Attr");
  for (auto &[a, surface] : surfaces) {
    nameMaterial(m, a, BaseMaterialName(*surface), defaultAttr);
    tracker.Step(1);
  }
}
