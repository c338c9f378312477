// The material map file.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "attrfile.h"
#include "attrtable.h"
#include "blockfile.h"
#include "blocktable.h"
#include "cmap.h"
#include "entity_ring.h"
#include "fileio.h"
#include "instance.h"
#include "lampsocket.h"
#include "lamptable.h"
#include "layertable.h"
#include "modelapi.h"
#include "modelmerge.h"
#include "modelpath.h"
#include "parse_error.h"
#include "qvmessage.h"
#include "scenefile.h"
#include "texture.h"
#include "texturetable.h"

namespace {

struct HeaderVersion {
  const char *tag;
  int version;
};

const HeaderVersion kVersions[] = {{"(V7)", 7}, {"(V6)", 6}, {"(V4)", 4}, {"(V2)", 2}, {"(V1)", 1}};

// ---- Write marks of what the entries use ----

void markAttr(attr *a) {
  if (!a) return;
  a->flags |= RECORD_WRITE;
  if (a->texture) a->texture->flags |= TEXTURE_WRITE_MARK;
}

void markLamps(const lampInstance *list);

// A block and, so that a read gives it back whole, the blocks inside it.
void markBlock(block *b) {
  if (!b || (b->flags & RECORD_WRITE)) return;
  b->flags |= RECORD_WRITE;
  markLamps(b->lampInstances);
  for (entity *e : entityRingOf(b->entities)) {
    markAttr(e->attr);
    if (e->layer) {
      e->layer->flags |= RECORD_WRITE;
      markAttr(e->layer->attr);
    }
    if (e->flags & ENTITY_INSTANCE) {
      markLamps(e->geometry.instance->lampInstances);
      markBlock(e->geometry.instance->block);
    }
  }
}

void markLamps(const lampInstance *list) {
  for (const lampInstance *li = list; li; li = li->next) {
    if (li->lamp) li->lamp->flags |= RECORD_WRITE;
    markBlock(li->owner);
  }
}

bool finishWrite(FILE *f, const char *name) {
  bool failed = std::ferror(f) != 0 || std::fflush(f) != 0;
  if (failed) fileDiscard(f);
  else failed = fileClose(f) != 0;
  if (!failed) return true;
  if (sceneIsStandardName(name)) {
    std::string standardName = messageFormat("qvmsg", 5010);
    messageSetLastError("qvmsg", 5009, standardName.c_str());
  } else {
    messageSetLastError("qvmsg", 5009, name);
  }
  return false;
}

// ---- Reading ----

// Entries as read, by index; the map is sized from its header only once
// the file has held as many entries as the header claims.
using ReadEntries = std::vector<std::pair<int, cmapEntry>>;

// "n: Attr: name", "n: Block: name" or "n: Default: "; false for a line
// that names no entry of a map of that size.
bool readEntry(const char *line, cmap *c, int size, ReadEntries &entries) {
  const char *colon = std::strchr(line, ':');
  if (!colon) return false;
  std::string number(line, colon);
  char *end = nullptr;
  errno = 0;
  long n = std::strtol(number.c_str(), &end, 10);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  if (end == number.c_str() || (end && *end) || errno != 0) return false;
  // The map holds the size its header gave; an entry outside it is refused.
  if (n < 0 || n >= size) return false;
  std::string rest = colon + 1;
  auto nameAfter = [&](const char *word) {
    std::string text = rest.substr(rest.find(word) + std::strlen(word));
    size_t first = text.find_first_not_of(" \t\r");
    size_t last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  };
  cmapEntry entry{};
  if (rest.rfind(" Attr", 0) == 0) {
    if (attr *a = modelFindAttr(&c->embedded, nameAfter("Attr:").c_str())) {
      entry.flags = CMAP_TO_ATTR;
      entry.target.attr = a;
    }
  } else if (rest.rfind(" Block", 0) == 0) {
    if (block *b = modelFindBlock(&c->embedded, nameAfter("Block:").c_str())) {
      entry.flags = CMAP_TO_BLOCK;
      entry.target.block = b;
    }
  }
  entries.emplace_back(static_cast<int>(n), entry);
  return true;
}

bool readTablesAndEntries(FILE *f, cmap *c, int size, ReadEntries &entries,
                          const pathList *lidPaths) {
  model *m = &c->embedded;
  // The table readers set their tables up anew: the fresh ones go first.
  m->currentLayer = m->pathLayer = nullptr;
  m->pathAttr = nullptr;
  lampTableFree(&m->lamps);
  layerTableFree(&m->layers);
  attrTableFree(&m->attrs);
  // The texture table's reader takes the next line as its header.
  if (std::fscanf(f, " ") == EOF) std::clearerr(f);
  bool ok = textureTableReadAscii(f, &m->textures) &&
            attrReadTableAscii(f, &m->attrs, &m->textures) &&
            layerReadTableAscii(f, &m->layers, &m->attrs) &&
            lampReadTableAscii(f, &m->lamps, lidPaths) && blockReadTableAscii5(f, m, nullptr);
  m->currentLayer = layerTableFind(&m->layers, "0");
  modelPathReset(m);
  if (!ok) return false;
  char word[128];
  if (std::fscanf(f, " Entry Table %127s", word) != 1 || std::strcmp(word, "Begin") != 0) return false;
  char line[256];
  for (int read = 0; read < size;) {
    if (!fileReadLineTrimmed(line, sizeof line, f)) return false;
    if (!*line) continue;
    if (!readEntry(line, c, size, entries)) return false;
    ++read;
  }
  return true;
}

// Versions 0 and 1: one attribute per entry; those flagged 0x0020 are mapped.
bool readOldEntries(FILE *f, cmap *c, int size, ReadEntries &entries) {
  attrTable temporary{};
  attrTableInit(&temporary, "Temp Cmap Attr Table");
  bool ok = true;
  char word[128];
  for (int i = 0; ok && i < size; ++i) {
    ok = sceneReadWord(f, word, sizeof word) && std::strcmp(word, "Attr:") == 0 &&
         attrReadAscii(f, &temporary);
    if (!ok) break;
    if (!(attrLastReadFlags() & 0x0020)) continue;
    attr *read = reinterpret_cast<attr *>(temporary.core.head);
    attr *copy = modelCopyAttr(&c->embedded, read, 0x4F);
    if (!copy) ok = false;
    else entries.emplace_back(i, cmapEntry{CMAP_TO_ATTR, {copy}});
  }
  attrTableFree(&temporary);
  return ok;
}

int readMap(FILE *f, cmap *c, const pathList *lidPaths) {
  char first[129];
  if (std::fscanf(f, " ") == EOF || !fileReadLine(first, sizeof first, f)) return 0;
  int version = 0;
  for (const HeaderVersion &h : kVersions)
    if (std::strstr(first, h.tag)) version = h.version;
  attrSetReadVersion(version == 0 ? 1 : version);
  char word[128];
  // Without a header the first line is already the "Color Map:" line.
  if (version == 0) {
    if (std::sscanf(first, " Color %127s", word) != 1 || std::strcmp(word, "Map:") != 0) return 0;
  } else {
    char rest[260];
    if (std::fscanf(f, " Color %127s", word) != 1 || std::strcmp(word, "Map:") != 0 ||
        !fileReadLine(rest, sizeof rest, f))
      return 0;
  }
  int size = 0;
  if (std::fscanf(f, " Map Size: %d", &size) != 1 || size < 0) return 0;
  ReadEntries entries;
  bool ok = version >= 2 ? readTablesAndEntries(f, c, size, entries, lidPaths)
                         : readOldEntries(f, c, size, entries);
  if (!ok || !cmapResize(c, size)) return 0;
  for (const auto &[index, entry] : entries) c->entries[index] = entry;
  return 1;
}

}  // namespace

int cmapWriteFile(const char *name, cmap *c) {
  FILE *f = fileOpen(name, "w");
  if (!f) {
    messageSetLastError("qvmsg", 5008, name ? name : "");
    return 0;
  }
  model *m = &c->embedded;
  std::fprintf(f, "\nHelvantrix Material Map (V7)\n\nColor Map: %s\n\nMap Size: %d\n\n",
               name ? name : "", c->count);
  for (int i = 0; i < c->count; ++i) {
    const cmapEntry &entry = c->entries[i];
    if ((entry.flags & CMAP_TO_ATTR) && entry.target.attr) markAttr(entry.target.attr);
    else if ((entry.flags & CMAP_TO_BLOCK) && entry.target.block) markBlock(entry.target.block);
  }
  textureTableWriteAscii(f, &m->textures, 0);
  attrWriteTableAscii(f, &m->attrs, 0);
  layerWriteTableAscii(f, &m->layers, 0);
  lampWriteTableAscii(f, &m->lamps, 0);
  blockWriteTableAscii(f, &m->blocks, &m->orientations, 0, nullptr);
  std::fprintf(f, "\nEntry Table Begin\n\n");
  for (int i = 0; i < c->count; ++i) {
    const cmapEntry &entry = c->entries[i];
    if ((entry.flags & CMAP_TO_ATTR) && entry.target.attr)
      std::fprintf(f, "%d: Attr: %s\n", i, entry.target.attr->base.name);
    else if ((entry.flags & CMAP_TO_BLOCK) && entry.target.block)
      std::fprintf(f, "%d: Block: %s\n", i, entry.target.block->base.name);
    else
      std::fprintf(f, "%d: Default: \n", i);
  }
  std::fprintf(f, "\nTable End\n\n");
  return finishWrite(f, name) ? 1 : 0;
}

int cmapReadFile(const char *name, cmap *c, const pathList *lidPaths) {
  FILE *f = fileOpen(name, "rb");
  if (!f) {
    messageSetLastError("qvmsg", 5011, name ? name : "");
    return 0;
  }
  // Empty but set up: whatever the file holds, the map is left for cmapFree.
  if (!cmapInit(c, 0)) {
    fileClose(f);
    messageSetLastError("qvmsg", 5012, name ? name : "");
    return 0;
  }
  parseErrorReset();
  int ok;
  {
    const ParseErrorFileScope named(sceneIsStandardName(name) ? nullptr : name);
    ok = readMap(f, c, lidPaths);
  }
  fileClose(f);
  if (!ok) {
    // A syntax error stays the reason: it names the file, the line and why.
    if (!parseErrorReported()) messageSetLastError("qvmsg", 5012, name ? name : "");
    return 0;
  }
  c->flags |= CMAP_SET_UP;
  return 1;
}
