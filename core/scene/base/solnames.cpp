// The file names and search lists a solution keeps.
#include "solnames.h"

#include <string>

#include "fileio.h"

namespace {

// The flags tell a name that was not given (null) from an empty one, which the strings alone
// cannot.
struct FileNames {
  std::string read, write;
  bool hasRead = false, hasWrite = false;
};

FileNames fileNames;
pathList *lidPaths = nullptr;
pathList *texturePaths = nullptr;
std::string listFolder;

void storeName(std::string &slot, bool &has, const char *name) {
  has = name != nullptr;
  slot = name ? name : "";
}

// The reference lets a list made on first use stay in the static pointer, so later calls return
// the same one.
pathList *solutionList(pathList *&list) {
  if (!list) list = pathListCreate(nullptr);
  return list;
}

}  // namespace

void solSetReadName(const char *name) { storeName(fileNames.read, fileNames.hasRead, name); }
// The pointer is into the stored string, so it holds only until the name is set again.
const char *solGetReadName(void) { return fileNames.hasRead ? fileNames.read.c_str() : nullptr; }
void solSetWriteName(const char *name) { storeName(fileNames.write, fileNames.hasWrite, name); }
const char *solGetWriteName(void) {
  return fileNames.hasWrite ? fileNames.write.c_str() : nullptr;
}

void solPathListsBegin() {
  // Ends an earlier pair first, as the assignments below would lose the only pointers to it.
  solPathListsEnd();
  lidPaths = pathListCreate(nullptr);
  texturePaths = pathListCreate(nullptr);
}

void solPathListsEnd() {
  pathListDestroy(lidPaths);
  pathListDestroy(texturePaths);
  // Nulls tell solutionList to make new lists rather than hand out destroyed ones.
  lidPaths = texturePaths = nullptr;
}

pathList *solGetLidPathList(void) { return solutionList(lidPaths); }
pathList *solGetTexturePathList(void) { return solutionList(texturePaths); }

void solSetLidPathList(const pathList *list) {
  if (list) pathListCopy(solutionList(lidPaths), list);
}

void solSetTexturePathList(const pathList *list) {
  if (list) pathListCopy(solutionList(texturePaths), list);
}

void solSetListFolder(const char *folder) { listFolder = folder ? folder : ""; }
const char *solGetListFolder(void) { return listFolder.c_str(); }

// The old folder is copied before it is replaced, so nested scopes unwind to the outer one.
SolListFolderScope::SolListFolderScope(const char *fileName) : previous_(listFolder) {
  const bool standard = !fileName || !*fileName || (fileName[0] == '\n' && !fileName[1]);
  listFolder = standard ? "" : pathAbsolute(pathGetDirectory(fileName));
}

SolListFolderScope::~SolListFolderScope() { listFolder = previous_; }
