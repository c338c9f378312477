// Reading material map files: the header, the embedded tables and the entry
// table (versions 2 to 7), or one attribute per entry (versions 0 and 1).
#include <cstdlib>
#include <cstring>

#include "attrfile.h"
#include "attrtable.h"
#include "blocktable.h"
#include "cmap.h"
#include "fileio.h"
#include "lamptable.h"
#include "layertable.h"
#include "modelapi.h"
#include "modeltables.h"
#include "qvmessage.h"
#include "scenefile.h"
#include "texturetable.h"

namespace {

struct VersionTag {
  const char *tag;
  int version;
};
// A header with a tag that is not listed, such as (V5), gives 0 just like a file without a header.
// cmapReadFile then goes back to the start and fails when it looks for "Color".
const VersionTag kVersionTags[] = {{"(V7)", 7}, {"(V6)", 6}, {"(V4)", 4}, {"(V2)", 2}, {"(V1)", 1}};

int headerVersion(const char *line) {
  for (const VersionTag &t : kVersionTags)
    if (std::strstr(line, t.tag)) return t.version;
  return 0;
}

// Meeting the end of the file here is no failure, so the mark is cleared and the next read finds
// the end for itself.
void skipSpace(FILE *f) {
  if (std::fscanf(f, " ") == EOF) std::clearerr(f);
}

// The embedded model's tables are set up anew by the table readers, so the
// ones modelInit made go first; the search lists stay.
int readTables(FILE *f, model *m, const pathList *lidPaths) {
  pathList *lists[2] = {m->lidPaths, m->texturePaths};
  // With its pointers emptied, the model has no lists for modelFree to release; they are put back
  // right after.
  m->lidPaths = m->texturePaths = nullptr;
  modelFree(m);
  m->lidPaths = lists[0];
  m->texturePaths = lists[1];
  skipSpace(f);
  // The order matters: attributes are read against the textures, layers against the attributes,
  // and blocks against the whole model. After a failure the && skips the later tables.
  int ok = textureTableReadAscii(f, &m->textures);
  ok = ok && attrReadTableAscii(f, &m->attrs, &m->textures);
  ok = ok && layerReadTableAscii(f, &m->layers, &m->attrs);
  ok = ok && lampReadTableAscii(f, &m->lamps, lidPaths);
  ok = ok && blockReadTableAscii5(f, m, nullptr);
  // The earlier pointers led into the tables just freed, so these are looked up again by name.
  m->pathAttr = attrTableFind(&m->attrs, ".Default Attr");
  m->currentLayer = layerTableFind(&m->layers, "0");
  m->pathLayer = m->currentLayer;
  return ok;
}

// "n: Attr: name", "n: Block: name" or "n: Default: ".
void readEntryLine(const char *line, cmap *c, int *last) {
  char *end = nullptr;
  long n = std::strtol(line, &end, 10);
  if (end == line || *end != ':') return;
  // For "5: Block: Chair" the number ends at the first colon and kind is " Block: Chair". Skipping
  // the 7 characters of "Block: " then leaves "Chair".
  const char *kind = end + 1;
  *last = static_cast<int>(n);
  if (n < 0 || n >= c->count) return;  // the map holds only its declared size
  cmapEntry *e = &c->entries[n];
  // Cleared before the lookup, so a Default line, or a name the embedded model lacks, ends as a
  // default entry.
  e->flags = 0;
  e->record.any = nullptr;
  if (std::strncmp(kind, " Attr", 5) == 0) {
    const char *name = std::strstr(kind, "Attr: ");
    attr *a = name ? modelFindAttr(&c->embedded, name + 6) : nullptr;
    if (a) {
      e->flags = CMAP_ATTR;
      e->record.a = a;
    }
  } else if (std::strncmp(kind, " Block", 6) == 0) {
    const char *name = std::strstr(kind, "Block: ");
    block *b = name ? modelFindBlock(&c->embedded, name + 7) : nullptr;
    if (b) {
      e->flags = CMAP_BLOCK;
      e->record.b = b;
    }
  }
}

int readEntryTable(FILE *f, cmap *c, int size) {
  char word[64];
  if (std::fscanf(f, " Entry Table %63s", word) != 1 || std::strcmp(word, "Begin") != 0) return 0;
  char line[256];
  int last = -1;
  for (int read = 0; read < size;) {
    if (!fileReadLine(line, sizeof line, f)) return 0;
    // Blank lines do not count towards size.
    if (!line[0]) continue;
    ++read;
    readEntryLine(line, c, &last);
  }
  if (last + 1 < c->count) c->count = last + 1;
  return 1;
}

// Versions 0 and 1: one attr per entry; flag 0x0020 maps the entry to it.
int readOldEntries(FILE *f, cmap *c, int size) {
  // Holds the attributes while they are read. cmapSetAttr copies into the embedded model, so this
  // table can go at the end, after a failure too.
  attrTable temp;
  attrTableInit(&temp, "Temp Cmap Attr Table");
  int ok = 1;
  char word[64];
  for (int i = 0; ok && i < size; ++i) {
    if (!sceneReadWord(f, word, sizeof word) || std::strcmp(word, "Attr:") != 0 ||
        !attrReadAscii(f, &temp)) {
      ok = 0;
      break;
    }
    // The attr just read is the table's newest record.
    attr *a = reinterpret_cast<attr *>(temp.core.head);
    // The position i is the entry number. Attributes without the flag still have to be read, to
    // bring the stream to the next one.
    if (a && (a->flags & 0x0020) && !cmapSetAttr(a, i, c)) ok = 0;
  }
  attrTableFree(&temp);
  return ok;
}

}  // namespace

// If the file cannot be opened, c keeps what it held. Once it is open the old contents go, and a
// later failure leaves c for the caller to free.
int cmapReadFile(const char *name, cmap *c, const pathList *lidPaths) {
  FILE *f = fileOpen(name, "rb");
  if (!f) {
    messageSetLastError("qvmsg", 5011, name ? name : "");
    return 0;
  }
  cmapFree(c);
  cmapInit(c, 0);
  char line[128];
  long start = std::ftell(f);
  skipSpace(f);
  int version = fileReadLine(line, sizeof line, f) ? headerVersion(line) : 0;
  // Without a header, the line just read was already the Color Map line, which the checks below
  // need.
  if (version == 0) std::fseek(f, start, SEEK_SET);
  // Has to be set before the first attribute is read.
  attrSetReadVersion(version == 0 ? 1 : version);

  char word[64];
  char rest[260];
  int size = 0;
  // The rest of the Color Map line is read only to get past it; the name in it is not kept.
  int ok = std::fscanf(f, " Color %63s", word) == 1 && std::strcmp(word, "Map:") == 0 &&
           fileReadLine(rest, sizeof rest, f) && std::fscanf(f, " Map Size: %d", &size) == 1 &&
           size >= 0;
  if (ok) {
    modelFree(&c->embedded);
    ok = cmapInit(c, size);
  }
  if (ok && version >= 2) {
    ok = readTables(f, &c->embedded, lidPaths) && readEntryTable(f, c, size);
  } else if (ok) {
    skipSpace(f);
    ok = readOldEntries(f, c, size);
  }
  if (!sceneIsStandardName(name)) fileClose(f);
  if (!ok) {
    messageSetLastError("qvmsg", 5012, name ? name : "");
    return 0;
  }
  c->flags |= CMAP_READY;
  return 1;
}
