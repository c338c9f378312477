// The read from opening the file to returning: the binary test, the
// section loop, the entity dispatch and the pass after the last entity.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "attrtable.h"
#include "blocknest.h"
#include "blocktable.h"
#include "entity.h"
#include "instance.h"
#include "fileio.h"
#include "geommat.h"
#include "ktbblocks.h"
#include "ktbentities.h"
#include "ktbkeywords.h"
#include "ktbpolyline.h"
#include "ktbreader.h"
#include "layertable.h"
#include "model.h"
#include "modelfiles.h"
#include "modelmerge.h"
#include "qvmessage.h"
#include "units.h"

namespace {

const char kBinarySignature[] = "Draftel Binary KTB";
const char kWorkspaceSignature[] = "Draftel KTW";
const char kFormComment[] = "KTB format file created by form";

bool isBinary(FILE *f) {
  char head[20];
  long start = std::ftell(f);
  std::size_t n = std::fread(head, 1, sizeof head, f);
  std::fseek(f, start, SEEK_SET);
  return (n >= sizeof kBinarySignature - 1 &&
          std::memcmp(head, kBinarySignature, sizeof kBinarySignature - 1) == 0) ||
         (n >= sizeof kWorkspaceSignature - 1 &&
          std::memcmp(head, kWorkspaceSignature, sizeof kWorkspaceSignature - 1) == 0);
}

// The reader seeks (binary test, file size): a stream that cannot is read
// through a temporary copy, unlinked at once. Null after message 4921 when
// the copy cannot be made or comes out short (a full disk, a size limit).
FILE *seekableCopy(FILE *f) {
  if (std::fseek(f, 0, SEEK_CUR) == 0) return f;
  errno = 0;
  const char *dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/ktbpipeXXXXXX";
  int fd = mkstemp(pattern.data());
  FILE *copy = fd >= 0 ? fdopen(fd, "w+b") : nullptr;
  if (fd >= 0) unlink(pattern.c_str());
  if (!copy) {
    if (fd >= 0) close(fd);
    messageSetLastError("qvmsg", 4921);
    return nullptr;
  }
  char buffer[4096];
  std::size_t n;
  bool ok = true;
  while (ok && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    ok = std::fwrite(buffer, 1, n, copy) == n;
  ok = ok && !std::ferror(f) && std::fflush(copy) == 0 && std::fseek(copy, 0, SEEK_SET) == 0;
  if (!ok) {
    int reason = errno;
    std::fclose(copy);
    errno = reason;
    messageSetLastError("qvmsg", 4921);
    return nullptr;
  }
  return copy;
}

// Closes what the read opened: the copy of a pipe and the file itself.
void closeInput(FILE *f, FILE *opened) {
  if (f != opened) std::fclose(f);
  fileClose(opened);
}

// A failed read keeps what it added to the model but holds on to nothing:
// the default map goes and the caller's map and libraries are forgotten.
// Blocks that place each other deeper than the model allows refuse the
// drawing, naming the insert that goes one level too deep.
bool nestingAllowed(model *scene) {
  blockNesting nesting = blockNestingScan(scene, nullptr);
  if (nesting.instance) {
    instance *i = nesting.instance->geometry.instance;
    errno = 0;  // not a system error: no reason text after the message
    messageSetLastError("qvmsg", 4924, ktbState.instanceLines[i],
                        static_cast<int>(BLOCK_NESTING_LIMIT), i->block->base.name,
                        nesting.owner->base.name);
  }
  return !nesting.instance;
}

// Blocks that place each other many times per level expand to more
// placements than any walk can visit: the drawing is refused at the insert
// that passes the limit, before the extents are measured.
bool placementsAllowed(model *scene, const char *path) {
  blockPlacements placements = blockPlacementsCount(scene);
  if (placements.instance) {
    instance *i = placements.instance->geometry.instance;
    const int line = ktbState.instanceLines[i], limit = BLOCK_PLACEMENT_LIMIT;
    errno = 0;
    if (block *owner = placements.instance->owner)
      messageSetLastError("qvmsg", 4925, path, line, limit, i->block->base.name, owner->base.name);
    else
      messageSetLastError("qvmsg", 4926, path, line, limit, i->block->base.name);
  }
  ktbState.instanceLines.clear();
  return !placements.instance;
}

// An empty file, another kind of file, or a drawing cut before its
// entities; no system failure, so no reason text follows.
void tellEndBeforeEntities(const char *path) {
  if (ktbState.refused) return;
  errno = 0;
  if (ktbState.lineNumber == 0)
    messageSetLastError("qvmsg", 4927, path ? path : "");
  else
    messageSetLastError("qvmsg", 4928, path ? path : "", ktbState.lineNumber);
}

void tellCutInEntities(const char *path) {
  if (ktbState.refused) return;
  errno = 0;
  messageSetLastError("qvmsg", 4929, path ? path : "", ktbState.lineNumber);
}

int failRead(FILE *f, FILE *opened) {
  ktbState.instanceLines.clear();
  closeInput(f, opened);
  ktbTellUnhandled();
  ktbReleaseCmap();
  ktbState.blockLibraries = nullptr;
  ktbState.blockLibraryCount = 0;
  return 0;
}

// 2 at the ENTITIES section, 1 at "EOF", 0 at the file's end.
int readSections(FILE *f) {
  int state = 1;
  for (;;) {
    const char *line = ktbNextLine(f);
    if (!line) return 0;
    int16_t code = ktbKeywordCode(line);
    switch (state) {
      case 1:
        if (code == KTB_G0) {
          state = 2;
        } else if (code == KTB_G8) {
          state = 4;
        } else if (code == KTB_G999) {
          char comment[255];
          if (fileReadLine(comment, sizeof comment, f)) {
            ++ktbState.lineNumber;
            if (std::strncmp(comment, kFormComment, sizeof kFormComment - 1) == 0)
              ktbState.reverseVertexOrder = 1;
          }
        }
        break;
      case 2:
        if (code == KTB_SECTION)
          state = 3;
        else if (code == KTB_EOF)
          return 1;
        else
          state = 1;
        break;
      case 3:
        if (code == KTB_HEADER) {
          ktbVerbose("Reading header...");
          ktbReadHeader(f);
          ktbVerbose("done\n");
          state = 1;
        } else if (code == KTB_TABLES) {
          ktbVerbose("Reading tables...\n");
          ktbReadTables(f);
          ktbVerbose("done reading tables\n");
          state = 1;
        } else if (code == KTB_BLOCKS) {
          ktbVerbose("Reading blocks...\n");
          ktbReadBlock(f);
          if (ktbState.refused) return 0;
          ktbVerbose("done reading blocks\n");
          state = 1;
        } else if (code == KTB_ENTITIES) {
          ktbVerbose("Reading entities...\n");
          std::fflush(stdout);
          return 2;
        } else if (code == KTB_ENDSEC) {
          state = 1;
        }
        break;
      default:
        state = 1;
        break;
    }
  }
}

typedef int (*ktbHandler)(FILE *, int16_t, int, int);

struct EntityWord {
  int16_t code;
  ktbHandler handler;
};

const EntityWord kSimpleEntities[] = {
    {KTB_LINE, ktbReadLine},     {KTB_3DLINE, ktbReadLine},   {KTB_POINT, ktbReadPoint},
    {KTB_CIRCLE, ktbReadCircle}, {KTB_ARC, ktbReadArc},       {KTB_TRACE, ktbReadTrace},
    {KTB_SOLID, ktbReadSolid},   {KTB_3DFACE, ktbRead3DFace}, {KTB_INSERT, ktbReadInsert},
};

const int16_t kSkippedEntities[] = {KTB_TEXT, KTB_ATTRIB, KTB_ATTDEF, KTB_SHAPE, KTB_DIMENSION};

ktbHandler simpleHandler(int16_t code) {
  for (const EntityWord &w : kSimpleEntities)
    if (w.code == code) return w.handler;
  return nullptr;
}

// Section, table and entity words of the keyword table (group codes are not words).
bool isWord(int16_t code) {
  static const int16_t kWords[] = {KTB_BLOCK,  KTB_BLOCKS, KTB_ENDTAB, KTB_ENTITIES, KTB_EOF,
                                   KTB_HEADER, KTB_LAYER,  KTB_LTYPE,  KTB_SECTION,  KTB_STYLE,
                                   KTB_TABLE,  KTB_TABLES, KTB_VIEW,   KTB_LTSCALE,  KTB_VPORT};
  for (int16_t w : kWords)
    if (w == code) return true;
  return false;
}

bool isSkipped(int16_t code) {
  for (int16_t c : kSkippedEntities)
    if (c == code) return true;
  return false;
}

}  // namespace

int ktbReadEntities(FILE *f, int startState, int16_t code, int blockMode) {
  int state = startState;
  ktbPolyline *open = nullptr;
  int ordinal = 0;
  int result = 0;
  for (;;) {
    if (state == 1) {
      if (code == KTB_G0)
        state = 3;
      else if (code == KTB_G8)
        state = 2;
    } else if (state == 2) {
      state = 1;
    } else if (code == KTB_ENDBLK || code == KTB_ENDSEC) {
      result = 1;
      break;
    } else if (code != KTB_G0) {
      if (ktbHandler handler = simpleHandler(code)) {
        handler(f, ktbNextCode(f), blockMode, ++ordinal);
        if (ktbState.refused) break;
      } else if (code == KTB_POLYLINE && !open) {
        open = ktbReadPolyline(f, ktbNextCode(f), blockMode, ++ordinal);
      } else if (code == KTB_VERTEX && open) {
        ktbReadVertex(f, ktbNextCode(f), open);
      } else if (code == KTB_SEQEND && open) {
        ktbReadSeqend(f, ktbNextCode(f), open, blockMode, ++ordinal);
        ktbPolylineFree(open);
        open = nullptr;
      } else if (isSkipped(code)) {
        ktbSkipEntityRest(f, ktbNextCode(f));
      } else if (code == KTB_POLYLINE || code == KTB_VERTEX || code == KTB_SEQEND) {
        ktbSkipEntity(f);
      } else if (std::feof(f)) {
        result = 1;
        break;
      } else {
        if (code == KTB_OTHER || isWord(code)) ktbCountUnhandled(ktbLastLine());
        ktbSkipEntity(f);
      }
    }
    code = ktbNextCode(f);
    if (code == KTB_NO_LINE) break;
  }
  // A polyline whose SEQEND never came is not built; its store goes.
  ktbPolylineFree(open);
  return result;
}

// Distinct words listed by name; more are summed as other kinds.
const std::size_t kMaxUnhandledWords = 32;

void ktbCountUnhandled(const char *word) {
  char name[64];
  ktbCopyText(name, sizeof name, word);
  // A stray group code or number is not an entity word.
  const char *p = name;
  while (*p == '-' || *p == '+' || (*p >= '0' && *p <= '9') || *p == '.' || *p == ' ') ++p;
  if (!*p) return;
  for (auto &counted : ktbState.unhandled)
    if (counted.first == name) {
      ++counted.second;
      return;
    }
  if (ktbState.unhandled.size() < kMaxUnhandledWords)
    ktbState.unhandled.emplace_back(name, 1);
  else
    ++ktbState.otherUnhandled;
}

void ktbTellUnhandled() {
  ktbTellUnits();
  ktbState.drawingUnits = 0;
  if (ktbState.farFaces) {
    messageTell("qvmsg", MSG_WARNING, 4931, ktbState.farFaces, ktbState.firstFarFaceLine);
    ktbState.farFaces = 0;
  }
  if (ktbState.unhandled.empty()) return;
  std::string list;
  for (const auto &counted : ktbState.unhandled) {
    if (!list.empty()) list += ", ";
    list += counted.first + " " + std::to_string(counted.second);
  }
  if (ktbState.otherUnhandled) list += ", other kinds " + std::to_string(ktbState.otherUnhandled);
  messageTell("qvmsg", MSG_WARNING, 4920, list.c_str());
  ktbState.unhandled.clear();
  ktbState.otherUnhandled = 0;
}

static bool firstRead = true;

static int readOpened(model *scene, const char *path, FILE *f, FILE *opened, cmap *map, int verbose,
                      model **libraries, int libraryCount, progressFunc progress, int steps);

int ktbReadFile(model *scene, const char *path, cmap *map, int verbose, model **libraries,
                int libraryCount, progressFunc progress, int steps) {
  FILE *opened = fileOpen(path, "r");
  if (!opened) {
    messageSetLastError("qvmsg", 5, path ? path : "");
    return 0;
  }
  FILE *f = seekableCopy(opened);
  if (!f) {
    fileClose(opened);
    return 0;
  }
  if (isBinary(f)) {
    messageSetLastError("qvmsg", 4);
    closeInput(f, opened);
    return 0;
  }
  // Memory running out ends the read like any failure: the file closed, the
  // map and libraries let go, what was added kept; the caller tells it.
  try {
    return readOpened(scene, path, f, opened, map, verbose, libraries, libraryCount, progress, steps);
  } catch (...) {
    failRead(f, opened);
    throw;
  }
}

static int readOpened(model *scene, const char *path, FILE *f, FILE *opened, cmap *map, int verbose,
                      model **libraries, int libraryCount, progressFunc progress, int steps) {
  ktbState.scene = scene;
  ktbState.minPolygonArea = 1e-12f;
  if (firstRead && !ktbState.scaleSet) {
    geomMat4Identity(&ktbState.axisMatrix);
    geomMat4Identity(&ktbState.inverseAxisMatrix);
  }
  firstRead = false;
  ktbState.reverseVertexOrder = 0;
  ktbState.lineNumber = 0;
  ktbState.instancesPlaced = 0;
  ktbState.instanceLines.clear();
  ktbState.refused = false;
  ktbState.unhandled.clear();
  ktbState.otherUnhandled = 0;
  ktbState.farFaces = 0;
  ktbState.drawingUnits = 0;
  ktbSetCmap(map);
  ktbState.verbose = verbose;
  ktbState.blockLibraries = libraries;
  ktbState.blockLibraryCount = libraries ? libraryCount : 0;
  ktbProgressInit(f, progress, steps);
  ktbResetBlocks();
  ktbResetEmission();
  solSetUnitsLength(static_cast<int16_t>(ktbState.unitsLength));
  ktbResetViewport();

  const int sections = readSections(f);
  if (!sections) {
    tellEndBeforeEntities(path);
    return failRead(f, opened);
  }
  if (ktbState.blockMode == 1) ktbBeginNamedBlock(ktbState.blockName.c_str());
  if (!ktbReadEntities(f, 2, 0, ktbState.blockMode)) {
    if (sections == 2)
      tellCutInEntities(path);
    else
      tellEndBeforeEntities(path);
    return failRead(f, opened);
  }
  if (!nestingAllowed(scene) || !placementsAllowed(scene, path ? path : ""))
    return failRead(f, opened);
  closeInput(f, opened);
  if (ktbState.blockMode == 1) {
    vec3 origin = {0, 0, 0};
    ktbEndBlock("0", ktbState.blockName.c_str(), &origin);
  }
  modelClearMarks(scene, 0x4f);
  ktbApplyAxisTransform();
  ktbOrientToFocus();
  modelMeasureExtents(scene);
  ktbReleaseCmap();
  ktbState.blockLibraries = nullptr;
  ktbState.blockLibraryCount = 0;
  attrTableSort(&scene->attrs);
  layerTableSort(&scene->layers);
  modelFitView(scene);
  ktbApplyViewportCamera();
  ktbTellUnhandled();
  return 1;
}
