#include "toolinput.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <cstdlib>
#include <string>

#include "fileio.h"
#include "imagetexture.h"
#include "lamptable.h"
#include "layertable.h"
#include "lidformat.h"
#include "model.h"
#include "modelapi.h"
#include "pathlist.h"
#include "prepfile.h"
#include "qvmessage.h"
#include "solapi.h"
#include "texture.h"
#include "texturetable.h"
#include "tool.h"
#include "tooloutput.h"

toolInputKind toolChooseInputKind(const char *input) {
  const char *extension = pathGetExtension(input);
  if (strcasecmp(extension, "zm") == 0) return TOOL_INPUT_PREPARATION;
  if (strcasecmp(extension, "zr") == 0) return TOOL_INPUT_SOLUTION;
  return TOOL_INPUT_UNKNOWN;
}

bool toolReadInput(const char *input, toolInputKind kind, model *preparation,
                   progressFunc progress, int *readResult) {
  messageClearError();
  bool ok;
  if (kind == TOOL_INPUT_PREPARATION) {
    modelInit(preparation);
    if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 29, input);
    ok = modelReadAscii(input, preparation, 0, progress, 100) != 0;
  } else {
    if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 43, input);
    *readResult = solReadFile(input, progress, 100);
    ok = *readResult != -1;
  }
  if (!ok) {
    if (toolIsVerbose()) toolTellEmptyLine(MSG_INFO);
    return false;
  }
  // A warning of the reader is told once; it does not fail the run.
  toolTellPendingError();
  messageClearError();
  return true;
}

bool toolApplyLayerFile(const char *file, model *preparation) {
  attrTable *attrs = preparation ? &preparation->attrs : solGetAttrTable();
  textureTable *textures = preparation ? &preparation->textures : solGetTextureTable();
  layerTable *layers = preparation ? &preparation->layers : solGetLayerTable();
  model scratch;
  modelInit(&scratch);
  // The reader sets the table up anew: what modelInit put there goes first.
  layerTableFree(&scratch.layers);
  if (!layerReadFile(file, &scratch.layers, attrs)) {
    modelFree(&scratch);
    return false;
  }
  for (int i = 0, count = modelLayerCount(&scratch); i < count; ++i) {
    layer *read = modelGetLayer(&scratch, i);
    // The reader's table starts with layer "0"; a layer the file names gets
    // a material, so a "0" without one is not the file's and leaves ours alone.
    if (read->attr) layerCopy(read, layers, attrs, textures);
  }
  modelFree(&scratch);
  return true;
}

void toolPrepareTextures(const char *input, const pathList *inputPaths) {
  pathList *paths = pathListCreate(pathGetDirectory(input));
  pathListMerge(paths, inputPaths);
  // Solutions baked before names were kept relative to them hold names
  // relative to the folder they were baked from.
  pathListInsert(paths, pathListGetCount(paths), pathAbsolute(".").c_str());
  texturePathSet(paths);
  pathListDestroy(paths);
  textureSetReader(imageLoadTexture);
}

namespace {

// True when an image of the solution's textures that its search list does
// not find lies in the folder.
bool holdsTextureOffTheList(const std::string &folder) {
  textureTable *textures = solGetTextureTable();
  const pathList *list = solGetTexturePathList();
  for (int i = 0, count = textures ? textureTableCount(textures) : 0; i < count; ++i) {
    const char *name = textureTableGet(textures, i)->base.name;
    if (!name || !*name || pathIsAbsolute(name)) continue;
    if (list && pathListFindDir(list, name, 0)) continue;
    char *path = pathJoin(folder.c_str(), name, nullptr);
    struct stat status;
    const bool there = path && stat(path, &status) == 0 && S_ISREG(status.st_mode);
    std::free(path);
    if (there) return true;
  }
  return false;
}

}  // namespace

void toolKeepInputFolder(const char *input, const char *output) {
  const std::string from = pathAbsolute(pathGetDirectory(input));
  if (from.empty() || from == pathAbsolute(pathGetDirectory(output))) return;
  // A folder the solution only passed through stays off its list.
  if (!holdsTextureOffTheList(from)) return;
  pathList *paths = pathListCreate(nullptr);
  if (!paths) return;
  pathListCopy(paths, solGetTexturePathList());
  if (pathListInsert(paths, pathListGetCount(paths), from.c_str())) solSetTexturePathList(paths);
  pathListDestroy(paths);
}

namespace {

// A found file noted, and its name freed.
void noteFound(char *path) {
  if (!path) return;
  toolNoteInput(path);
  std::free(path);
}

}  // namespace

void toolNoteSceneFiles(const char *input, model *preparation) {
  textureTable *textures = preparation ? &preparation->textures : solGetTextureTable();
  for (int i = 0, count = textures ? textureTableCount(textures) : 0; i < count; ++i)
    noteFound(textureFindFile(textureTableGet(textures, i)->base.name));
  if (!preparation) return;  // a solution holds its distributions
  const std::string beside = pathGetDirectory(input);
  for (int i = 0, count = lampTableCount(&preparation->lamps); i < count; ++i) {
    const lid &distribution = lampTableGet(&preparation->lamps, i)->distribution;
    if (distribution.kind == LID_GONIOMETRIC && distribution.fileName)
      noteFound(lidFindFile(distribution.fileName, modelLidPaths(preparation), beside.c_str()));
  }
}

bool toolCheckInputIsNoFolder(const char *input) {
  struct stat st;
  if (!input || stat(input, &st) != 0 || !S_ISDIR(st.st_mode)) return true;
  const std::string text = messageFormat("qvmsg", 41, toolProgramName(), input);
  messageTell("qvmsg", MSG_ERROR, 308, text.c_str(), std::strerror(EISDIR));
  return false;
}
