// The text form of entities in preparation and block files.
#include <cstring>
#include <string>

#include "polygontexture.h"
#include "attrfile.h"
#include "attrtable.h"
#include "entity.h"
#include "entity_read.h"
#include "fileio.h"
#include "instance.h"
#include "modelrecord.h"
#include "parse_error.h"
#include "prepstate.h"
#include "textnum.h"
#include "polygon.h"
#include "scenefile.h"
#include "entity_ring.h"

namespace {

// Polygon properties that files before version 4 kept in the entity flags.
constexpr uint16_t kOldPolygonFlags = 0x0100 | 0x0200 | 0x0400 | 0x2000 | 0x4000 | 0x0080;

}  // namespace

void entityWriteAscii(FILE *f, entity *e, texOrientHash *hash, const char *indent) {
  // The lines are put together here and written at once.
  char flags[32];
  std::string out;
  out.reserve(256);
  out.append(indent).append("Entity:\n");
  out.append(indent).append("\tFlags: 0x");
  out.append(flags, size_t(textFormatHex(flags, e->flags & ENTITY_FILE_FLAGS))).append("\n");
  out.append(indent).append("\tLayer: ").append(e->layer ? e->layer->base.name : "_NIL");
  out.append("\n").append(indent).append("\tAttr: ");
  if (e->attr) out.append(e->attr->base.name);
  else out.append((e->flags & ENTITY_BYLAYER) ? "BYLAYER" : "BYBLOCK");
  out.append("\n");
  std::fwrite(out.data(), 1, out.size(), f);
  std::string inner = std::string(indent) + "\t";
  if (e->flags & ENTITY_POLYGON) polygonWriteAscii(f, e->geometry.polygon, hash, inner.c_str());
  else if (e->flags & ENTITY_INSTANCE) instanceWriteAscii(f, e->geometry.instance, inner.c_str());
}

void entityWriteListAscii(FILE *f, entity *ring, texOrientHash *hash, const char *indent,
                          void (*tick)(int amount)) {
  if (!ring) return;
  entity *e = ring;
  do {
    entityWriteAscii(f, e, hash, indent);
    if (tick) tick((e->flags & ENTITY_INSTANCE) ? 108 : 52);
    e = e->next;
  } while (e != ring);
}

// The layer of that name, through the names kept when there are any.
static layer *findLayer(model *m, const char *name, EntityNames *names) {
  if (!names) return layerTableFind(&m->layers, name);
  if (!names->haveLayer || std::strcmp(names->layerName, name) != 0) {
    std::strcpy(names->layerName, name);
    names->layerFound = layerTableFind(&m->layers, name);
    names->haveLayer = true;
  }
  return names->layerFound;
}

static attr *findAttr(model *m, const char *name, EntityNames *names) {
  if (!names) return attrTableFind(&m->attrs, name);
  if (!names->haveAttr || std::strcmp(names->attrName, name) != 0) {
    std::strcpy(names->attrName, name);
    names->attrFound = attrTableFind(&m->attrs, name);
    names->haveAttr = true;
  }
  return names->attrFound;
}

// The material an entity names, just read on the line before the stream's
// position; null for none. A name the table lacks is most likely misspelt:
// the default material takes its place as it always did, told once per name.
static attr *findNamedAttr(FILE *f, model *m, const char *name, EntityNames *names) {
  if (!*name || std::strcmp(name, "_NIL") == 0 || std::strcmp(name, "BYLAYER") == 0 ||
      std::strcmp(name, "BYBLOCK") == 0)
    return nullptr;
  attr *a = findAttr(m, name, names);
  if (!a) attrWarnUnknownName(f, std::ftell(f) - 1, name);
  return a;
}

int entityReadAscii(FILE *f, model *m, entity **ring) {
  return entityReadAsciiWith(f, m, ring, nullptr);
}

int entityReadAsciiWith(FILE *f, model *m, entity **ring, EntityNames *names) {
  int version = modelGetFileVersion();
  unsigned short flags = 0;
  unsigned long flagsRead = 0;
  if (!sceneScanLiteral(f, " Flags: 0x") || !textScanHex(f, &flagsRead))
    return parseError(f, 0, 6435);
  flags = static_cast<unsigned short>(flagsRead);
  if (!sceneReadKeyword(f, "Layer:")) return parseError(f, 0, 6436);
  char layerName[129];
  if (!sceneReadName(f, layerName, sizeof layerName, 6437)) return 0;
  if (!sceneReadKeyword(f, "Attr:")) return parseError(f, 0, 6438);
  char attrName[129];
  if (!sceneReadName(f, attrName, sizeof attrName, 6439)) return 0;
  attr *named = findNamedAttr(f, m, attrName, names);
  // Layer and attr are set below, once the geometry is read.
  entity *e = entityAllocate(m);
  if (!e) return parseError(f, 0, 6440);

  // Cleared only where it is read: clearing the record for every entity is
  // a measurable part of reading a large file.
  textureOrientation oldOrientation;
  bool oldMapped = version < 4 && (flags & POLYGON_TEXTURE_MAPPED);
  if (oldMapped) {
    oldOrientation = {};
    if (!texOrientReadAsciiVersion(f, &oldOrientation, version)) return 0;
  }

  int ok;
  char word[128];
  if (sceneTakeKeyword(f, "Polygon:")) ok = polygonReadAscii(f, m, e);
  else if (!sceneReadWord(f, word, sizeof word)) return parseError(f, 0, 6524);
  else if (std::strcmp(word, "Polygon:") == 0) ok = polygonReadAscii(f, m, e);
  else if (std::strcmp(word, "Instance:") == 0) ok = instanceReadAscii(f, m, e);
  else ok = parseError(f, 0, 6442, word);
  if (!ok) {
    entityFreeGeometry(m, e);
    return 0;
  }

  if (version < 4 && (e->flags & ENTITY_POLYGON)) {
    polygon *p = e->geometry.polygon;
    if (oldMapped && !(oldOrientation.flags & TEXORIENT_MISSING)) {
      texOrientRebuildThirdPoint(&oldOrientation, p);
      texOrientHashSet(&m->orientations, p, &oldOrientation);
      p->flags |= POLYGON_TEXTURE_MAPPED;
    }
    p->flags |= flags & kOldPolygonFlags;
  }
  // The kind bits come with the geometry just read, whatever the flags line
  // says: an instance bit on a polygon would have it read as an instance.
  e->flags |= flags & ENTITY_FILE_FLAGS & ~(ENTITY_INSTANCE | ENTITY_POLYGON);

  layer *l = nullptr;
  if (*layerName && std::strcmp(layerName, "_NIL") != 0) l = findLayer(m, layerName, names);
  e->layer = l ? l : layerTableFind(&m->layers, "0");

  if (std::strcmp(attrName, "BYLAYER") == 0 || std::strcmp(attrName, "BYBLOCK") == 0)
    e->attr = nullptr;
  else
    e->attr = named ? named : attrTableFind(&m->attrs, ".Default Attr");

  if (attrGetReadVersion() < 7 && e->attr && (e->flags & ENTITY_POLYGON) &&
      (e->geometry.polygon->flags & POLYGON_TEXTURE_MAPPED)) {
    textureOrientation *o = texOrientHashFind(&m->orientations, e->geometry.polygon);
    if (o && !(o->flags & 0x0800)) attrClearTileSize(e->attr);
  }
  entityRingAppend(ring, e);
  return 1;
}
