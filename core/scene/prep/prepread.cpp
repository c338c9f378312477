// Reading the preparation file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "attrfile.h"
#include "blockfile.h"
#include "blocknest.h"
#include "blocktable.h"
#include "entity.h"
#include "entity_read.h"
#include "entity_ring.h"
#include "fileio.h"
#include "instance.h"
#include "lamptable.h"
#include "layertable.h"
#include "model.h"
#include "natlight.h"
#include "parse_error.h"
#include "prep_private.h"
#include "prepfile.h"
#include "qvmessage.h"
#include "scenefile.h"
#include "solnames.h"
#include "table_walk.h"
#include "texturetable.h"
#include "viewfile.h"
#include "windowsources.h"

namespace {

constexpr char kHeaderKind[] = "Helvantrix Prep";
constexpr int kNewestVersion = 6;

// A file opened for reading by name. The table readers look ahead with
// ftell and fseek, and parseError counts lines from the start, so an input
// that cannot seek (a pipe) is read into a temporary file first.
class PrepInput {
 public:
  explicit PrepInput(const char *name) : opened_(fileOpen(name, "rb")) {
    stream_ = opened_;
    // A larger buffer than the block size: the readers take their common
    // case within the buffered bytes and go the slow way where it ends.
    if (opened_ && opened_ != stdin) std::setvbuf(opened_, buffer_.get(), _IOFBF, kBufferSize);
    if (!opened_ || seekable(opened_)) return;
    FILE *copy = std::tmpfile();
    if (copy) {
      char buffer[65536];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, opened_)) > 0)
        if (std::fwrite(buffer, 1, n, copy) != n) break;
      if (std::ferror(opened_) || std::ferror(copy) || std::fflush(copy) != 0) {
        std::fclose(copy);
        copy = nullptr;
      } else {
        std::rewind(copy);
      }
    }
    copy_ = copy;
    stream_ = copy;
    errno = 0;  // the failed seek must not end up in a syntax message
  }
  ~PrepInput() {
    if (copy_) std::fclose(copy_);
    if (opened_) fileClose(opened_);  // the standard input stays open
  }
  PrepInput(const PrepInput &) = delete;
  PrepInput &operator=(const PrepInput &) = delete;

  FILE *get() const { return stream_; }

 private:
  static bool seekable(FILE *f) {
    long here = std::ftell(f);
    if (here >= 0 && std::fseek(f, here, SEEK_SET) == 0) return true;
    errno = 0;
    return false;
  }

  static constexpr std::size_t kBufferSize = 1 << 16;
  std::unique_ptr<char[]> buffer_{new char[kBufferSize]};
  FILE *opened_;
  FILE *copy_ = nullptr;
  FILE *stream_;
};

const char *shownName(const char *name) { return name ? name : ""; }

// The version of the header at the stream's start (1 to 6; a newer one
// as it stands), or 0 when the stream does not start like a preparation
// file. The name on the "Model File:" line is not used; it is read whole,
// however long.
int readHeader(FILE *f) {
  if (std::fscanf(f, " ") == EOF || std::feof(f)) return 0;
  char line[256];
  long headerAt;
  if (!sceneReadHeaderLine(line, sizeof line, f, &headerAt)) return 0;
  const int version = sceneHeaderVersion(line, kHeaderKind);
  if (version == 0 || version > kNewestVersion) return version;
  char word[8];
  if (std::fscanf(f, " Model %7s", word) != 1 || std::strcmp(word, "File:") != 0) return 0;
  std::string rest;
  if (!fileReadWholeLine(f, rest)) return 0;
  return version;
}

// The header check of the readers: the version, which becomes the
// process-wide one, or 0 after message 6434, 6471 or, for a version newer
// than the newest read, 29923.
int checkHeader(const PrepInput &in, const char *name) {
  if (!in.get()) {
    messageSetLastError("qvmsg", 6434, shownName(name));
    return 0;
  }
  int version = readHeader(in.get());
  if (version > kNewestVersion) {
    messageSetLastError("qvmsg", 29923, shownName(name), version, kNewestVersion);
    return 0;
  }
  if (version == 0) {
    messageSetLastError("qvmsg", 6471, shownName(name));
    return 0;
  }
  modelSetFileVersion(version);
  return version;
}

// The view section; a degenerate camera is replaced with a warning rather
// than making the whole file unreadable.
int readView(FILE *f, view *v, const char *name) {
  int repairedLine = 0;
  if (!viewReadAsciiRepairing(f, v, sceneIsStandardName(name) ? nullptr : name, &repairedLine))
    return 0;
  if (repairedLine) messageTell("qvmsg", MSG_WARNING, 6536, double(v->aspect), repairedLine);
  return 1;
}

// Passes over the extents and the natural-light section without applying
// them, up to the line where the texture or the attribute table starts; 0
// after message 6408 when the file ends first.
int skipToTables(FILE *f) {
  static const char *const kStarts[] = {"Helvantrix Texture Table", "Texture Table:",
                                        "Helvantrix Attribute Table", "Attribute Table:"};
  std::string line;
  for (;;) {
    long start = std::ftell(f);
    if (!fileReadWholeLine(f, line)) return parseError(f, 0, 6408);
    std::size_t text = line.find_first_not_of(" \t\r");
    for (const char *s : kStarts)
      if (text != std::string::npos && line.compare(text, std::strlen(s), s) == 0)
        return std::fseek(f, start, SEEK_SET) == 0;
  }
}

// The search list of the lamp table's photometric files: the file's
// directory, then the model's list.
pathList *lampSearchList(const char *name, model *m) {
  pathList *paths = pathListCreate(sceneIsStandardName(name) ? nullptr : pathGetDirectory(name));
  if (paths && m->lidPaths) pathListMerge(paths, m->lidPaths);
  return paths;
}

// The texture table's reader takes the next line as its header, so the
// blank lines after the extents (files without natural light) go first.
int readTextures(FILE *f, textureTable *textures) {
  if (modelGetFileVersion() < 2) return 1;
  std::fscanf(f, " ");
  return textureTableReadAscii(f, textures);
}

int readTables(FILE *f, model *m, const pathList *lampPaths) {
  modelProgressTick(f);
  if (!readTextures(f, &m->textures)) return 0;
  modelProgressTick(f);
  if (!attrReadTableAscii(f, &m->attrs, &m->textures)) return 0;
  modelProgressTick(f);
  if (!layerReadTableAscii(f, &m->layers, &m->attrs)) return 0;
  modelProgressTick(f);
  if (!lampReadTableAscii(f, &m->lamps, lampPaths)) return 0;
  modelProgressTick(f);
  return blockReadTableAscii5(f, m, modelProgressTick);
}

// The top-level entities, to the end of the file.
int readEntities(FILE *f, model *m) {
  char word[16];
  EntityNames names;
  for (;;) {
    if (!sceneTakeKeyword(f, "Entity:")) {
      if (!sceneReadWord(f, word, sizeof word)) break;
      if (std::strcmp(word, "Entity:") != 0) return parseError(f, 0, 6535, word);
    }
    if (!entityReadAsciiWith(f, m, &m->entities, &names)) return 0;
    modelProgressTick(f);
  }
  return 1;
}

// Files whose block table has no header name their default material
// "Default Attr": it takes the place of ".Default Attr", whose users are
// moved over to it first so that none is left pointing at a deleted attr.
void adoptOldDefaultAttr(model *m) {
  attr *old = attrTableFind(&m->attrs, "Default Attr");
  attr *builtIn = attrTableFind(&m->attrs, ".Default Attr");
  if (!old || !builtIn) return;
  auto repoint = [&](entity *ring) {
    for (entity *e : entityRingOf(ring))
      if (e->attr == builtIn) e->attr = old;
  };
  repoint(m->entities);
  tableForEach<block>(m->blocks.core, [&](block *b) { repoint(b->entities); });
  layerTableReplaceAttr(&m->layers, builtIn, old);
  if (m->pathAttr == builtIn) m->pathAttr = old;
  attrTableDelete(&m->attrs, builtIn);
  attrRename(&m->attrs, old, ".Default Attr");
}

// The reason of a defaults section that is refused, with the file in front.
int refuseDefaults(const char *name) {
  const std::string reason = messageGetLastError();
  errno = 0;
  messageSetLastError("qvmsg", 27302, shownName(name), reason.c_str());
  return 0;
}

// Steps of modelReadAscii after the header; 0 at the first failure.
int readModel(FILE *f, const char *name, model *m, int pathsOnly) {
  {
    SolutionListsKept kept;
    if (!prepReadDefaultsAscii(f, pathsOnly)) return refuseDefaults(name);
    prepMergeSolutionLists(m);
  }
  if (!readView(f, &m->view, name)) return 0;
  vec3 &lo = m->minExtents, &hi = m->maxExtents;
  if (std::fscanf(f, " MinExtents: %g %g %g", &lo.x, &lo.y, &lo.z) != 3)
    return parseError(f, 0, 6472);
  if (std::fscanf(f, " MaxExtents: %g %g %g", &hi.x, &hi.y, &hi.z) != 3)
    return parseError(f, 0, 6473);
  if (modelGetFileVersion() < 3) {
    natLightSet(nullptr);
    natLightSetOn(0);
    natLightSetExterior(0);
  } else if (!natLightReadAscii(f)) {
    return 0;
  }
  pathList *lampPaths = lampSearchList(name, m);
  int ok = readTables(f, m, lampPaths) && readEntities(f, m);
  pathListDestroy(lampPaths);
  return ok;
}

// Blocks that place each other many times per level expand to more
// placements than any walk can visit: such a model is refused, at the line
// of the instance that passes the limit, before anything walks it.
int placementsAllowed(FILE *f, const char *name, model *m) {
  blockPlacements placements = blockPlacementsCount(m);
  if (!placements.instance) return 1;
  instance *i = placements.instance->geometry.instance;
  long position = instancePosition(i);
  if (position >= 0) std::fseek(f, position, SEEK_SET);
  const int limit = BLOCK_PLACEMENT_LIMIT;
  if (block *owner = placements.instance->owner)
    return parseError(f, 0, 6540, shownName(name), limit, i->block->base.name, owner->base.name);
  return parseError(f, 0, 6541, shownName(name), limit, i->block->base.name);
}

// A geometry length tolerance or a ray offset is judged against the size of
// the model, known only now: the defaults section is read again, applying
// nothing, with the model's box, where the reader meshes the model
// (modelSetLengthsBoundByModel). A model without entities has nothing to merge.
int defaultsFitModel(FILE *f, const char *name, model *m, long defaultsStart) {
  box3 extent;
  if (!prepLengthsBoundByModel() || !modelMeasureBox(m, &extent) ||
      std::fseek(f, defaultsStart, SEEK_SET) != 0)
    return 1;
  return prepCheckDefaultsAscii(f, &extent) ? 1 : refuseDefaults(name);
}

}  // namespace

int modelReadAscii(const char *name, model *m, int pathsOnly, progressFunc progress,
                   int updates) {
  parseErrorReset();
  PrepInput in(name);
  if (!checkHeader(in, name)) return 0;
  FILE *f = in.get();
  const SolListFolderScope lists(name);
  modelProgressBegin(f, progress, updates);
  // The table readers set their tables up anew: whatever the model held
  // goes, and it starts with empty tables and no search lists.
  modelFree(m);
  modelInit(m);
  modelFree(m);
  // The table readers name the file in their messages.
  const ParseErrorFileScope named(sceneIsStandardName(name) ? nullptr : name);
  const long defaultsStart = std::ftell(f);
  windowSourcesBegin(true);
  int ok = readModel(f, name, m, pathsOnly);
  windowSourcesResolve(f);
  // Instances wait for their blocks by name; those whose block never came are dropped.
  blockResolveNames(m);
  ok = ok && placementsAllowed(f, name, m);
  instanceForgetPositions();
  if (ok) {
    m->currentLayer = layerTableFind(&m->layers, "0");
    m->pathLayer = m->currentLayer;
    m->pathAttr = m->currentLayer ? m->currentLayer->attr : nullptr;
    if (!pathsOnly) ok = defaultsFitModel(f, name, m, defaultsStart);
  }
  if (modelGetFileVersion() < 1) adoptOldDefaultAttr(m);
  return ok;
}

int modelReadAttrTable(const char *name, attrTable *attrs, textureTable *textures) {
  parseErrorReset();
  PrepInput in(name);
  if (!checkHeader(in, name)) return 0;
  FILE *f = in.get();
  const SolListFolderScope lists(name);
  view scratch;
  viewInit(&scratch, 0, 1.0f);
  {
    SolutionListsKept kept;
    if (!prepReadDefaultsAscii(f, 0)) return 0;
  }
  if (!readView(f, &scratch, name) || !skipToTables(f)) return 0;
  if (!readTextures(f, textures)) {
    textureTableFree(textures);
    return 0;
  }
  if (!attrReadTableAscii(f, attrs, textures)) {
    attrTableFree(attrs);
    textureTableFree(textures);
    return 0;
  }
  return 1;
}

int modelPrepFileVersion(const char *name, int *version) {
  if (sceneIsStandardName(name)) return 0;
  FILE *f = fileOpen(name, "rb");
  if (!f) {
    messageSetLastError("qvmsg", 6434, name);
    return 0;
  }
  int found = readHeader(f);
  fileClose(f);
  if (found > kNewestVersion) found = 0;
  if (found) modelSetFileVersion(found);
  if (version) *version = found ? found : -1;
  return 1;
}
