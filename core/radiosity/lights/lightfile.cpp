// The binary form of one light and the light section of the solution file.
// The generic part (names, layer index, state and kind letters) is written
// here; each kind writes and reads its own record after its letter.
#include <cstring>
#include <string>

#include "byteorder.h"
#include "fileio.h"
#include "layertable.h"
#include "lightlists.h"
#include "lightlists_private.h"
#include "named_table.h"
#include "qvmessage.h"

using namespace lightlists;

namespace {

// Stands for a missing name on its line.
const char kNoName[] = "&*^$";
static_assert(LIGHT_MAX_NAME == NAMED_MAX_NAME, "light names are cut like table names");

struct {
  layerTable *layers;
  attrTable *attrs;
  textureTable *textures;
} tables;
int readVersion = LIGHT_FILE_VERSION;

const lightKind *rowNamed(const char *name) {
  for (int k = 0; k < LIGHT_KIND_COUNT; ++k)
    if (const lightKind *row = lightKindGet(k); std::strcmp(row->name, name) == 0) return row;
  return nullptr;
}

// The reader of a kind letter, current or old form; null when none reads it.
void *(*readerOf(int letter, const lightKind **kind))(FILE *, uint16_t *) {
  for (int k = 0; k < LIGHT_KIND_COUNT; ++k) {
    const lightKind *row = lightKindGet(k);
    *kind = row;
    if (row->letter && letter == row->letter && row->read) return row->read;
    if (row->oldLetter && letter == row->oldLetter && row->readOld) return row->readOld;
  }
  return nullptr;
}

// A name the reader gives back as it was: no line end (lines end there and
// lose a trailing carriage return), not the marker, not cut.
bool writable(const char *name) {
  return !name || (std::strlen(name) <= LIGHT_MAX_NAME && !std::strpbrk(name, "\r\n") &&
                   std::strcmp(name, kNoName) != 0);
}

// The solution writer has made sure that every position fits 16 bits.
int16_t layerIndex(const light *l, int layerFilter, layerTable *filtered) {
  if (!l->layer) return -1;
  if (layerFilter)
    return filtered ? static_cast<int16_t>(layerGetIndex(filtered, layerTableFind(filtered, l->layer->base.name))) : -1;
  return tables.layers ? static_cast<int16_t>(layerGetIndex(tables.layers, l->layer)) : -1;
}

char stateLetter(uint16_t flags) {
  if (flags & LIGHT_SHOT) return 'd';
  return (flags & LIGHT_DELETED) ? 'n' : 'r';
}

layer *layerOfIndex(int16_t index, int merge, layerTable *mergedLayers) {
  if (index < 0) return nullptr;
  if (!merge) return tables.layers ? layerTableGet(tables.layers, index) : nullptr;
  layer *source = mergedLayers ? layerTableGet(mergedLayers, index) : nullptr;
  if (!source || !tables.layers || !tables.attrs) return nullptr;
  return layerCopy(source, tables.layers, tables.attrs, tables.textures);
}

// A name as read: present or not, cut to LIGHT_MAX_NAME at a character boundary.
struct Name {
  bool present = false;
  std::string text;

  void set(const std::string &piece) {
    char cut[NAMED_MAX_NAME + 1];
    present = true;
    text = namedCutName(piece.c_str(), cut);
  }
  const char *get() const { return present ? text.c_str() : nullptr; }
};

// A name line of version 7 on, read whole whatever its length.
bool readNameLine(FILE *stream, Name &name) {
  std::string line;
  if (!fileReadWholeLine(stream, line)) return false;
  if (line != kNoName) name.set(line);
  return true;
}

// The names line of versions 2 to 6: "second name|name", a single blank
// for no second name.
bool readOldNames(FILE *stream, Name &name, Name &name2) {
  std::string line;
  if (!fileReadWholeLine(stream, line)) return false;
  std::size_t bar = line.find('|');
  std::string second = line.substr(0, bar);
  if (!second.empty() && second != " ") name2.set(second);
  if (bar != std::string::npos) {
    std::size_t end = line.find('|', bar + 1);
    std::string first = line.substr(bar + 1, end == std::string::npos ? end : end - bar - 1);
    if (!first.empty()) name.set(first);
  }
  return true;
}

int skipLineEnds(FILE *stream) {
  int c;
  while ((c = std::fgetc(stream)) == '\n' || c == '\r') {
  }
  return c;
}

}  // namespace

void lightFileSetTables(layerTable *layers, attrTable *attrs, textureTable *textures) {
  tables.layers = layers;
  tables.attrs = attrs;
  tables.textures = textures;
}

void lightFileSetVersion(int version) { readVersion = version; }
int lightFileVersion(void) { return readVersion; }

int lightWrite(FILE *stream, light *l, int layerFilter, layerTable *filtered) {
  if (!l) return 1;
  if (layerFilter && !layerHas(l, LAYER_VISIBLE | LAYER_ON)) return 1;
  if (!lightIsSaved(l)) return 1;
  const char *kindName = lightTypeName(l);
  const lightKind *row = rowNamed(kindName);
  if (row && row->markShot) {
    row->markShot(l->record, (l->flags & LIGHT_SHOT) != 0);
    return 1;
  }
  if (!row || !row->letter || !row->write) {
    messageSetLastError("qvmsg", 12842, kindName);
    return 0;
  }
  for (const char *name : {l->name, l->name2})
    if (!writable(name)) {
      messageSetLastError("qvmsg", 12841, name, LIGHT_MAX_NAME);
      return 0;
    }
  std::string head;
  for (const char *name : {l->name, l->name2}) {
    head += name ? name : kNoName;
    head += '\n';
  }
  unsigned char index[2];
  be::putI16(index, layerIndex(l, layerFilter, filtered));
  head.append(reinterpret_cast<const char *>(index), 2);
  head += stateLetter(l->flags);
  head += row->letter;
  if (std::fwrite(head.data(), 1, head.size(), stream) != head.size() ||
      !row->write(stream, l->record, l->flags)) {
    messageSetLastError("qvmsg", 12843);
    return 0;
  }
  return 1;
}

light *lightRead(FILE *stream, int merge, layerTable *mergedLayers) {
  const int version = readVersion;
  Name name, name2;
  if (version >= 7 && (!readNameLine(stream, name) || !readNameLine(stream, name2))) {
    messageSetLastError("qvmsg", 12844);
    return nullptr;
  }
  layer *lay = nullptr;
  if (version >= 10) {
    unsigned char index[2];
    if (std::fread(index, 1, 2, stream) != 2) {
      messageSetLastError("qvmsg", 12844);
      return nullptr;
    }
    lay = layerOfIndex(be::getI16(index), merge, mergedLayers);
  }
  int state = std::fgetc(stream);
  int letter = std::fgetc(stream);
  if (letter == EOF) {
    messageSetLastError("qvmsg", 12844);
    return nullptr;
  }
  const lightKind *row = nullptr;
  void *(*read)(FILE *, uint16_t *) = readerOf(letter, &row);
  if (!read || !row->create) {
    messageSetLastError("qvmsg", 12845, letter);
    return nullptr;
  }
  uint16_t kindFlags = 0;
  void *record = read(stream, &kindFlags);
  if (!record) {
    messageSetLastError("qvmsg", 12846, row->name);
    return nullptr;
  }
  light *l = row->create(record);
  if (!l) {
    if (row->kind) row->kind->freeRecord(record);
    return nullptr;
  }
  if (version >= 2 && version <= 6 && !lightIsNatural(l) && !readOldNames(stream, name, name2)) {
    lightFree(l);
    messageSetLastError("qvmsg", 12844);
    return nullptr;
  }
  if (!lightSetName(l, name.get()) || !lightSetName2(l, name2.get())) {
    lightFree(l);
    return nullptr;
  }
  l->layer = lay;
  l->flags = kindFlags | LIGHT_SAVED;
  if (state == 'n')
    l->flags |= LIGHT_DELETED;
  else if (state != 'r')
    l->flags |= LIGHT_SHOT;
  if (letter == 'u') l->flags |= LIGHT_SUN;
  return l;
}

int lightListsWrite(FILE *stream, int layerFilter, layerTable *filtered) {
  for (const List *list : {&pending, &shot})
    for (Node *n = list->head; n; n = n->next)
      if (!lightWrite(stream, n->l, layerFilter, filtered)) return 0;
  if (std::fputc('.', stream) == EOF) {
    messageSetLastError("qvmsg", 12843);
    return 0;
  }
  return 1;
}

int lightListsRead(FILE *stream, int merge, layerTable *mergedLayers) {
  // Lights read before a failure stay listed: the sums must see them.
  markStale();
  for (;;) {
    int c = skipLineEnds(stream);
    if (c == '.') {
      markStale();
      return 1;
    }
    if (c == EOF) {
      messageSetLastError("qvmsg", 12844);
      return 0;
    }
    std::ungetc(c, stream);
    light *l = lightRead(stream, merge, mergedLayers);
    if (!l) return 0;
    bool second = false;
    if (l->flags & LIGHT_SUN)
      second = lightListsFindSun() != nullptr;
    else if (std::strcmp(lightTypeName(l), "SkyLight") == 0)
      second = lightListsFindSky() != nullptr;
    if (second) {
      lightFree(l);
      continue;
    }
    if (!((l->flags & LIGHT_SHOT) ? shotListAdd(l) : pendingListAdd(l))) {
      lightFree(l);
      return 0;
    }
  }
}
