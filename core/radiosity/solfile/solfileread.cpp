// Reading a solution file: the magic lines, the sections in order into the
// solution's tables and settings, the companion files of versions 1 and 2,
// and the copy that lets a pipe be read like a file.
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "attrfile.h"
#include "attrtable.h"
#include "defaults.h"
#include "fileio.h"
#include "geomvec.h"
#include "lamptable.h"
#include "layertable.h"
#include "lightlists.h"
#include "natlight.h"
#include "qvmessage.h"
#include "ray.h"
#include "solfile_private.h"
#include "solnames.h"
#include "surflist.h"
#include "texsurface.h"
#include "texturetable.h"
#include "viewfile.h"

using namespace solfile;

namespace {

// Versions 1 and 2 hold no lamp table; the solution gets an empty one.
constexpr char kOldLampTableName[] = "Rad Source Table for old zr file format";

bool isStandardName(const char *name) {
  return !name || !*name || std::strcmp(name, "\n") == 0;
}

// The table readers link each record they add in front of the head, which
// turns the file's order around; the records a table starts with stay
// behind them. Turning the added run around again keeps the file's order,
// so that a solution read and written again is the same file.
void keepFileOrder(namedTable *t, int startingRecords) {
  const int added = namedTableCount(t) - startingRecords;
  if (added < 2 || !t->head) return;
  std::vector<namedRecord *> ring;
  namedRecord *r = t->head;
  do {
    ring.push_back(r);
    r = r->next;
  } while (r != t->head);
  std::reverse(ring.begin(), ring.begin() + added);
  const size_t n = ring.size();
  for (size_t i = 0; i < n; ++i) {
    ring[i]->next = ring[(i + 1) % n];
    ring[i]->prev = ring[(i + n - 1) % n];
  }
  t->head = ring[0];
}

// The records a table of the kind starts with (".Default Attr", layer "0",
// the built-in lamps).
int startingAttrs() {
  attrTable probe{};
  attrTableInit(&probe, nullptr);
  const int n = attrTableCount(&probe);
  attrTableFree(&probe);
  return n;
}
int startingLayers() {
  layerTable probe{};
  layerTableInit(&probe);
  const int n = layerTableCount(&probe);
  layerTableFree(&probe);
  return n;
}
int startingLamps() {
  lampTable probe{};
  lampTableInit(&probe, nullptr);
  const int n = lampTableCount(&probe);
  lampTableFree(&probe);
  return n;
}

void emptyTables(const solFileTables *tables) {
  // Users first: layers hold attrs, attrs hold textures.
  layerTableFree(tables->layers);
  attrTableFree(tables->attrs);
  textureTableFree(tables->textures);
  lampTableFree(tables->lamps);
}

// The file solReadNamedFile is reading, for the messages that name it.
const char *namedFile = nullptr;

// A defaults record that cannot be read, or that holds a value that is not
// a number (told with the file and the value's key).
bool failDefaults(FILE *in, const char *nonFinite) {
  if (!nonFinite) return failRead(in, 12805);
  errno = 0;
  messageSetLastError("qvmsg", 12835, isStandardName(namedFile) ? "-" : namedFile, nonFinite);
  return false;
}

// The reasons of the stream readers name no file: the file goes in front,
// unless the reason names it already.
void nameFileInError(const char *shown) {
  const std::string reason = messageGetLastError();
  if (reason.find(shown) != std::string::npos) return;
  errno = 0;
  messageSetLastError("qvmsg", 12837, shown, reason.c_str());
}

bool readSections(FILE *in, const solFileTables *tables) {
  const int version = readState().version;
  if (version >= kFirstDefaults) {
    const char *nonFinite = nullptr;
    if (!defaultsReadBinaryChecked(in, version, &nonFinite)) return failDefaults(in, nonFinite);
    if (!viewRead(in, tables->view)) return failRead(in, 12806);
  }
  emptyTables(tables);
  if (version >= kFirstTextures && !textureTableRead(in, tables->textures))
    return failRead(in, 12807);
  if (!attrReadTableBinary(in, tables->attrs, version >= kFirstTextures ? tables->textures : nullptr,
                           version < kFirstDefaults))
    return failRead(in, 12808);
  if (!layerReadTableBinary(in, tables->layers, tables->attrs)) return failRead(in, 12809);
  if (version < kFirstNaturalLight)
    natLightSetOn(0);
  else
    natLightReadBinary(in, 0);  // older writers' records may not read; the read goes on
  if (version < kFirstDefaults)
    lampTableInit(tables->lamps, kOldLampTableName);
  else if (!lampReadTableBinary(in, tables->lamps, version))
    return failRead(in, 12810);
  keepFileOrder(&tables->textures->named, 0);
  keepFileOrder(&tables->attrs->core, version < kFirstDefaults ? 0 : startingAttrs());
  keepFileOrder(&tables->layers->core, startingLayers());
  if (version >= kFirstDefaults) keepFileOrder(&tables->lamps->core, startingLamps());
  attrTableSort(tables->attrs);
  layerTableSort(tables->layers);
  lampTableSort(tables->lamps);
  textureTableSort(tables->textures);
  lightFileSetTables(tables->layers, tables->attrs, tables->textures);
  if (!lightListsRead(in, 0, nullptr)) return failRead(in, 12811);
  return true;
}

// Versions 1 and 2 keep the view and the defaults beside the solution.
int readCompanions(const char *name, const solFileTables *tables, int version) {
  if (isStandardName(name)) return -4;
  bool viewFound = false;
  view companion = *tables->view;
  for (const char *extension : {"dv", "vw"}) {
    const std::string path = pathReplaceExtension(name, extension);
    if (viewReadFile(path.c_str(), &companion)) {
      *tables->view = companion;
      viewFound = true;
      break;
    }
  }
  const std::string defaultsPath = pathReplaceExtension(name, "df");
  const bool defaultsFound = defaultsReadFile(defaultsPath.c_str()) != -1;
  // A missing companion is told by the result; the note of the old version
  // stays the pending one.
  errno = 0;
  messageSetLastError("qvmsg", 12814, version);
  if (viewFound) return defaultsFound ? -3 : -2;
  return defaultsFound ? -5 : -4;
}

}  // namespace

// ---- Shared by reading and merging ----

uint64_t solfile::bytesLeft(FILE *stream) {
  const off_t here = ftello(stream);
  if (here < 0 || fseeko(stream, 0, SEEK_END) != 0) return UINT64_MAX;
  const off_t end = ftello(stream);
  fseeko(stream, here, SEEK_SET);
  return end > here ? uint64_t(end - here) : 0;
}

FILE *solfile::seekableStream(FILE *stream, FILE **copy) {
  *copy = nullptr;
  const int fd = fileno(stream);
  if (fd >= 0 ? lseek(fd, 0, SEEK_CUR) != -1 : ftello(stream) != -1) return stream;
  FILE *temporary = std::tmpfile();
  if (!temporary) return nullptr;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
    if (!put(temporary, buffer, n)) {
      std::fclose(temporary);
      return nullptr;
    }
  }
  if (std::ferror(stream) || std::fflush(temporary) != 0) {
    std::fclose(temporary);
    return nullptr;
  }
  std::rewind(temporary);
  *copy = temporary;
  return temporary;
}

bool solfile::readMagicLines(FILE *stream) {
  char line[kMagicLineMax + 2];
  if (!std::fgets(line, sizeof line, stream)) return failRead(stream, 12802);
  line[std::strcspn(line, "\r\n")] = '\0';
  if (std::strncmp(line, SOL_FILE_MAGIC, sizeof SOL_FILE_MAGIC - 1) != 0)
    return failRead(stream, 12803);
  while (std::fgets(line, sizeof line, stream))
    if (line[0] == '!') return true;
  return failRead(stream, 12804);
}

void solfile::fixOldDefaultAttr(attrTable *attrs) {
  attr *old = attrTableFind(attrs, "Default Attr");
  if (!old)
    attrTableAdd(attrs, ".Default Attr");
  else if (!attrTableFind(attrs, ".Default Attr"))
    attrRename(attrs, old, ".Default Attr");
}

void solfile::endRead(FILE *copy) {
  releaseRuns();
  readState().mergeSource = nullptr;
  texOrientSetSolutionVersion(kNewestVersion);
  lightFileSetVersion(kNewestVersion);
  if (copy) std::fclose(copy);
}

// ---- Reading ----

int solfile::readWholeStream(FILE *stream, const solFileTables *tables, progressFunc progress,
                             int steps, int merge, SectionReader sections, void *user) {
  if (!stream || !tables) return 0;
  readState() = ReadState{};
  if (!readMagicLines(stream)) return 0;
  FILE *copy = nullptr;
  FILE *in = steps == -1 ? stream : seekableStream(stream, &copy);
  if (!in) {
    messageSetLastError("qvmsg", 12801, namedFile && !isStandardName(namedFile) ? namedFile : "-");
    return 0;
  }
  uint64_t totalVertices = 0;
  bool ok = solReadHeader(in, steps, &totalVertices, merge) != 0;
  if (ok && steps != -1) {
    ok = sections(in, tables, user) &&
         solReadSurfaces(in, tables, progress, steps, totalVertices, merge) != 0;
    if (ok && readState().version < kFirstDefaults) fixOldDefaultAttr(tables->attrs);
  }
  endRead(copy);
  return ok ? 1 : 0;
}

int solReadStream(FILE *stream, const solFileTables *tables, progressFunc progress, int steps) {
  auto sections = [](FILE *in, const solFileTables *t, void *) { return readSections(in, t); };
  return readWholeStream(stream, tables, progress, steps, 0, sections, nullptr);
}

solfile::FileFolderHold::FileFolderHold(const char *name) {
  defaultsSetFile(isStandardName(name) ? nullptr : name);
}

solfile::FileFolderHold::~FileFolderHold() { defaultsSetFile(nullptr); }

int solReadNamedFile(const solFileTables *tables, progressFunc progress, int steps, int merge) {
  const char *name = solGetReadName();
  const char *shown = isStandardName(name) ? "-" : name;
  FILE *file = fileOpen(name, "rb");
  if (!file) {
    messageSetLastError("qvmsg", 12801, shown);
    return -1;
  }
  namedFile = name;
  FileFolderHold folder(name);
  const int ok = merge ? solMergeStream(file, tables, progress, steps)
                       : solReadStream(file, tables, progress, steps);
  namedFile = nullptr;
  fileClose(file);
  if (!ok) {
    nameFileInError(shown);
    return -1;
  }
  const int version = readState().version;
  if (version >= kFirstDefaults || steps == -1 || merge) return version;
  return readCompanions(name, tables, version);
}
