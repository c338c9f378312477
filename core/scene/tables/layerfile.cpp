// The layer table's binary and text forms and the layer file.
#include <cstring>

#include "attrfile.h"
#include "attrtable.h"
#include "byteorder.h"
#include "fileio.h"
#include "geomvec.h"
#include "layertable.h"
#include "parse_error.h"
#include "qvmessage.h"
#include "scenefile.h"

namespace {

// Record layout: name in bytes 0 to 127, flags at 128, two zero bytes at 130, then the focus point
// as three floats at 132, 136 and 140, which ends at 144. The attr is not stored.
constexpr int kRecordSize = 144;
constexpr int kNameField = 128;
constexpr char kHeaderKind[] = "Helvantrix Layer Table";
constexpr int kNewestVersion = 1;

// Flags as files hold them: 0x2000 stands for visible and on together.
uint16_t fileFlags(uint16_t flags, uint16_t keep) {
  // Example with keep 0x0307: flags 0x0301 have both switches set, so the file gets 0x2301. With
  // 0x0101 one switch is missing and the value stays 0x0101.
  uint16_t out = flags & keep;
  if ((flags & (LAYER_VISIBLE | LAYER_ON)) == (LAYER_VISIBLE | LAYER_ON)) out |= LAYER_FILE_BOTH;
  return out;
}

uint16_t flagsFromFile(uint16_t flags) {
  // The combined bit is replaced by the two it stands for, so 0x2001 becomes 0x0301 and
  // LAYER_FILE_BOTH does not stay in memory.
  if (flags & LAYER_FILE_BOTH) flags = (flags & ~LAYER_FILE_BOTH) | LAYER_VISIBLE | LAYER_ON;
  return flags;
}

int writeRecord(FILE *f, const layer *l) {
  unsigned char record[kRecordSize] = {};
  // At most 127 characters are copied into the zeroed record, so the name field always ends with a
  // zero byte.
  std::strncpy(reinterpret_cast<char *>(record), l->base.name, kNameField - 1);
  be::putU16(record + 128, fileFlags(l->flags, 0x0307));
  be::putF32(record + 132, l->focusPoint.x);
  be::putF32(record + 136, l->focusPoint.y);
  be::putF32(record + 140, l->focusPoint.z);
  return std::fwrite(record, kRecordSize, 1, f) == 1;
}

}  // namespace

int layerWriteTableBinary(FILE *f, layerTable *table) {
  int count = layerTableCount(table);
  unsigned char header[2];
  be::putU16(header, static_cast<uint16_t>(count));
  if (std::fwrite(header, 2, 1, f) != 1) return 0;
  layer *current = table->current;
  // The current layer is known to the file only through this flag. It is set after the header
  // write, so the early return cannot leave it behind, and it is cleared below even when a record
  // fails.
  if (current) current->flags |= LAYER_CURRENT;
  int ok = 1;
  if (namedRecord *head = table->core.head) {
    namedRecord *r = head;
    // The records form a ring, so the walk ends when it is back at the head. An empty table has a
    // null head and writes just the count.
    do {
      ok = writeRecord(f, reinterpret_cast<layer *>(r));
      r = r->next;
    } while (ok && r != head);
  }
  if (current) current->flags &= ~LAYER_CURRENT;
  return ok;
}

int layerReadTableBinary(FILE *f, layerTable *table, attrTable *attrs) {
  unsigned char header[2];
  if (std::fread(header, 2, 1, f) != 1) return 0;
  int count = be::getU16(header);
  // Init already adds layer "0", so a record of that name finds this layer and overwrites its
  // values instead of adding a second one.
  layerTableInit(table);
  attr *defaultAttr = attrTableFind(attrs, ".Default Attr");
  for (int i = 0; i < count; ++i) {
    unsigned char record[kRecordSize];
    if (std::fread(record, kRecordSize, 1, f) != 1) return 0;
    char name[NAMED_MAX_NAME + 1];
    sceneFieldToName(record, kNameField, name);
    layer *l = layerTableAdd(table, name);
    if (!l) return 0;
    l->flags = flagsFromFile(be::getU16(record + 128));
    l->focusPoint = {be::getF32(record + 132), be::getF32(record + 136), be::getF32(record + 140)};
    // The marker becomes table->current and is taken off the layer, which keeps the flag out of
    // the table between reads and writes.
    if (l->flags & LAYER_CURRENT) {
      l->flags &= ~LAYER_CURRENT;
      table->current = l;
    }
    l->attr = defaultAttr;
  }
  layerTableSort(table);
  return 1;
}

int layerWriteAscii(FILE *f, layer *l, const char *prefix) {
  std::fprintf(f, "%sLayer: %s\n", prefix, l->base.name);
  std::fprintf(f, "%s\tFlags: 0x%x\n", prefix, fileFlags(l->flags, 0x3fff));
  std::fprintf(f, "%s\tAttr: %s\n", prefix, l->attr ? l->attr->base.name : ".Default Attr");
  std::fprintf(f, "%s\tFocus Point: ", prefix);
  geomVec3Print(f, &l->focusPoint);
  return std::fprintf(f, "\n");
}

int layerWriteTableAscii(FILE *f, layerTable *table, int all) {
  std::fprintf(f, "%s (V%d)\n\nLayer Table:\n", kHeaderKind, kNewestVersion);
  int count = layerTableCount(table);
  for (int i = 0; i < count; ++i) {
    layer *l = layerTableGet(table, i);
    if (!all && !(l->flags & RECORD_WRITE)) continue;
    // Cleared before the layer is written, so the mark does not reach the file and the next
    // selective write starts without it.
    l->flags &= ~RECORD_WRITE;
    if (l == table->current) l->flags |= LAYER_CURRENT;
    layerWriteAscii(f, l, "\t");
    l->flags &= ~LAYER_CURRENT;
  }
  return std::fprintf(f, "\nTable End\n\n");
}

int layerReadTableAscii(FILE *f, layerTable *table, attrTable *attrs) {
  layerTableInit(table);
  // Remembered because a table without a header has version 0: the line taken for a header then
  // belongs to the table and is read again from here.
  long start = std::ftell(f);
  char line[129];
  long headerAt;
  if (std::fscanf(f, " ") == EOF || !sceneReadHeaderLine(line, sizeof line, f, &headerAt))
    return parseError(f, 0, 6463);
  const int version = sceneHeaderVersion(line, kHeaderKind);
  if (!sceneRefuseNewerHeader(f, headerAt, line, version, kNewestVersion)) return 0;
  if (version == 0) std::fseek(f, start, SEEK_SET);
  char word[128];
  if (std::fscanf(f, " Layer %127s ", word) != 1 || std::strcmp(word, "Table:") != 0)
    return parseError(f, 0, 6464);

  int ok = 1;
  while (ok && sceneReadWord(f, word, sizeof word) && std::strcmp(word, "Layer:") == 0) {
    char name[129];
    if (!sceneReadName(f, name, sizeof name, 6466)) return 0;
    if (!*name) std::strcpy(name, "UNNAMED");
    unsigned short flags = 0;
    if (!sceneReadKeyword(f, "Flags:")) return parseError(f, 0, 6441);
    if (std::fscanf(f, " 0x%hx", &flags) != 1) return parseError(f, 0, 6544);
    if (!sceneReadWord(f, word, sizeof word) || std::strcmp(word, "Attr:") != 0)
      return parseError(f, 0, 6467);
    char attrName[129];
    if (!sceneReadName(f, attrName, sizeof attrName, 6468)) return 0;
    // Taken before the focus point is scanned, since that moves the stream past the line an
    // unknown attr name is reported at.
    const long attrLine = std::ftell(f) - 1;
    vec3 focus;
    if (std::fscanf(f, " Focus Point: %g %g %g", &focus.x, &focus.y, &focus.z) != 3)
      return parseError(f, 0, 6468);
    layer *l = layerTableAdd(table, name);
    if (!l) return parseError(f, 0, 6469);
    // A layer gets its attr at the end of its entry, so one that has an attr here was defined
    // earlier in the file. Layer "0" from init passes because it has none yet. This relies on new
    // records starting with a null attr.
    if (l->attr) return parseError(f, 0, 6470, l->base.name);
    l->flags = flagsFromFile(flags & 0x3fff);
    attr *a = nullptr;
    // An empty name or _NIL takes the default attr silently; a name that attrs lacks takes it with
    // a warning.
    if (*attrName && std::strcmp(attrName, "_NIL") != 0) {
      a = attrTableFind(attrs, attrName);
      if (!a) attrWarnUnknownName(f, attrLine, attrName);
    }
    l->attr = a ? a : attrTableFind(attrs, ".Default Attr");
    l->focusPoint = focus;
    if (l->flags & LAYER_CURRENT) {
      l->flags &= ~LAYER_CURRENT;
      table->current = l;
    }
  }
  layerTableSort(table);
  // The loop stops at the first word that is not "Layer:", and that word must begin "Table End".
  if (std::strcmp(word, "Table") != 0 || !sceneReadWord(f, word, sizeof word) ||
      std::strcmp(word, "End") != 0)
    return parseError(f, 0, 6465);
  return 1;
}

int layerWriteFile(const char *name, layerTable *table) {
  FILE *f = fileOpen(name, "w");
  if (!f) {
    messageSetLastError("qvmsg", 6406, name ? name : "");
    return 0;
  }
  std::fprintf(f, "\n");
  layerWriteTableAscii(f, table, 1);
  return sceneFinishWrite(f, name);
}

int layerReadFile(const char *name, layerTable *table, attrTable *attrs) {
  parseErrorReset();
  // Binary mode makes ftell count bytes, which the reader needs when it subtracts from a position.
  FILE *f = fileOpen(name, "rb");
  if (!f) {
    messageSetLastError("qvmsg", 6434, name ? name : "");
    return 0;
  }
  const ParseErrorFileScope named(sceneIsStandardName(name) ? nullptr : name);
  int ok = layerReadTableAscii(f, table, attrs);
  fileClose(f);
  return ok;
}
