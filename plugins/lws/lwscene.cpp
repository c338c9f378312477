#include "lwscene.h"

#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "geomcontour.h"
#include "geommat.h"
#include "geomtriangulate.h"
#include "lwskeywords.h"
#include "lwsreaders.h"
#include "qvmessage.h"
#include "tonemap.h"

namespace {

// Reads an item's block and appends the item to the scene's list; the
// item is dropped when its reader fails or throws.
template <typename Item, typename ReadBlock>
int addItem(void *target, LWSceneFile &file, ReadBlock readBlock) {
  LWScene &scene = *static_cast<LWScene *>(static_cast<LWItem *>(target));
  try {
    auto item = std::make_unique<Item>();
    if (!readBlock(*item)) return 2;
    scene.items.push_back(std::move(item));
    return 0;
  } catch (const std::bad_alloc &) {
    return file.ReportError(7, 20008, "") ? 0 : 2;
  } catch (const std::exception &) {
    return file.ReportError(7, 20009, "") ? 0 : 2;
  }
}

}  // namespace

LWScene::LWScene(HINSTANCE moduleHandle) : module(moduleHandle) {
  naturalLightDefaults(&natLight);
  geomMat4Identity(&importMatrix);
  geomMat4Identity(&importInverse);
  ResetScene();
}

LWScene::~LWScene() {
  toneMapFree(sceneToneMap);
  ResetScene();
  geomContourRelease();
  geomTriRelease();
}

void LWScene::ResetScene() {
  equalItems.clear();
  surfaces.clear();
  items.clear();
  sunLight = nullptr;
  // The camera of a previous scene must not place the next one.
  static_cast<LWCamera &>(*this) = LWCamera();
  version = 1;
  backdropColor[0] = backdropColor[1] = backdropColor[2] = 0;
  sceneRead = false;
}

void *LWScene::Member(LWMember m) {
  switch (m) {
    case memberVersion: return &version;
    case memberBackdropColor: return backdropColor;
    default: return LWCamera::Member(m);
  }
}

int LWScene::ReadScene(const char *path) {
  ResetScene();
  errorMode = m_options.errorMode;
  if (!Open(path) || !IsScene(path)) return 0;
  return ParseScene();
}

// An empty file, one whose first word is not "LWSC" (another kind of file)
// or a scene of another format version is refused and told at severity 7
// rather than read as an empty scene.
bool LWScene::IsScene(const char *path) {
  const std::size_t start = Tell();
  std::string word;
  const bool any = ScanWord(word);
  Seek(start);
  if (!any) return ReportError(7, 20032, path ? path : "") != 0;
  if (strcasecmp(word.c_str(), "LWSC") != 0) return ReportError(7, 20033, path ? path : "") != 0;
  // A later format (LightWave 6 on writes 3) is refused before anything is
  // read: its keywords would each be asked about and the scene come in empty.
  // A version that is no number is left to the version keyword's reader.
  std::string versionWord;
  Seek(start);
  const bool hasVersion = ScanWord(word) && ScanWord(versionWord);
  Seek(start);
  char *end = nullptr;
  errno = 0;
  const long version = hasVersion ? std::strtol(versionWord.c_str(), &end, 10) : 1;
  const bool number = end && end != versionWord.c_str() && *end == '\0' && errno == 0 &&
                      version >= INT_MIN && version <= INT_MAX;
  if (number && version != 1) return ReportError(7, 20038, path ? path : "", static_cast<int>(version)) != 0;
  return true;
}

int LWScene::ParseScene() {
  sceneRead = false;
  if (!keywordMapParse(lwSceneMap, this, *this)) return 0;
  sceneRead = true;
  for (auto &item : items) item->Resolve(*this);
  LWCamera::Resolve(*this);
  NumberDuplicates();
  ReportParentCycles();
  return 1;
}

void LWScene::NumberDuplicates() {
  std::unordered_map<std::string, LWItem *, keywordTextHash, keywordTextEqual> lastOfName;
  for (auto &item : items) {
    auto [found, added] = lastOfName.try_emplace(item->name, item.get());
    if (added) continue;
    LWItem *earlier = found->second;
    if (earlier->duplicateNumber == 0) earlier->duplicateNumber = 1;
    item->duplicateNumber = earlier->duplicateNumber + 1;
    found->second = item.get();
  }
}

// Parent links that come back to an item would make its world matrix
// depend on where the computation starts: each cycle is told once.
void LWScene::ReportParentCycles() {
  enum { unseen, onPath, done };
  std::unordered_map<const LWItem *, int> state;
  for (auto &start : items) {
    std::vector<LWItem *> path;
    LWItem *at = start.get();
    while (at && state[at] == unseen) {
      state[at] = onPath;
      path.push_back(at);
      at = at->parentItem;
    }
    if (at && state[at] == onPath)
      messageTell("qvlws", MSG_WARNING, 20031, at->UniqueName().c_str());
    for (LWItem *visited : path) state[visited] = done;
  }
}

int LWScene::LoadObject(void *target, LWSceneFile &file, const keywordEntry &entry) {
  return addItem<LWObject>(target, file, [&](LWObject &object) {
    return readObjectBlock(object, file, entry);
  });
}

int LWScene::AddNullObject(void *target, LWSceneFile &file, const keywordEntry &entry) {
  return addItem<LWNullObject>(target, file, [&](LWNullObject &object) {
    return readObjectBlock(object, file, entry);
  });
}

int LWScene::AddLight(void *target, LWSceneFile &file, const keywordEntry &) {
  return addItem<LWLight>(target, file, [&](LWLight &light) { return readLightBlock(light, file); });
}

int LWScene::AnimationType(void *target, LWSceneFile &file, const keywordEntry &entry) {
  int type;
  if (!file.ScanInt(&type) || type == 0) return 0;
  return skipPlugin(target, file, entry);
}
