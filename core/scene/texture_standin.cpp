// Stand-in for the rendering library's textures (see texture_standin.h).
#include "texture_standin.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "fileio.h"
#include "geomvec.h"
#include "model.h"
#include "polygon.h"

namespace {

using OrientMap = std::unordered_map<const polygon *, textureOrientation>;

// The map is made on first use, so a hash that never gets an orientation stays a null pointer.
// Find, remove and the size count test entries first and so never allocate.
OrientMap *mapOf(texOrientHash *hash) {
  if (!hash->entries) hash->entries = new OrientMap;
  return static_cast<OrientMap *>(hash->entries);
}

// Works because base is the first member of texture, so both share one address; a null record
// stays null.
texture *asTexture(namedRecord *r) { return reinterpret_cast<texture *>(r); }

}  // namespace

void textureRetain(texture *t) {
  if (t) ++t->useCount;
}
void textureRelease(texture *t) {
  if (t && t->useCount > 0) --t->useCount;
}
void textureAddEnabledUse(texture *t) {
  if (t) ++t->enabledUseCount;
}
void textureRemoveEnabledUse(texture *t) {
  if (t && t->enabledUseCount > 0) --t->enabledUseCount;
}

void textureTableInit(textureTable *table) {
  namedTableInit(&table->core, sizeof(texture), 32, "T%08x");
}
void textureTableFree(textureTable *table) { namedTableFree(&table->core); }
unsigned textureTableMemoryUsed(textureTable *table) { return namedTableMemSize(&table->core); }
int textureTableCount(textureTable *table) { return namedTableCount(&table->core); }
texture *textureTableFind(textureTable *table, const char *name) {
  return asTexture(namedTableFind(&table->core, name));
}
texture *textureTableGet(textureTable *table, int i) {
  return asTexture(namedTableGet(&table->core, i));
}
int16_t textureTableIndexOf(textureTable *table, texture *t) {
  return namedTableIndexOf(&table->core, &t->base);
}

texture *textureCopyToTable(texture *t, textureTable *table) {
  if (!t) return nullptr;
  texture *copy = asTexture(namedTableAdd(&table->core, t->base.name, nullptr));
  // The add can hand back t itself when t already lives in this table, and then there is nothing
  // to copy. Use counts are not carried over in either case.
  if (copy && copy != t) {
    copy->flags = t->flags;
    copy->width = t->width;
    copy->height = t->height;
  }
  return copy;
}

texture *textureCopyToModel(model *m, texture *t, int copyFlags) {
  if (!t) return nullptr;
  int created = 0;
  texture *copy = asTexture(namedTableAdd(&m->textures.core, t->base.name, &created));
  if (!copy || copy == t) return copy;
  // A new record takes t's data. One that was there before is overwritten only under COPY_TEXTURES
  // and only while unmarked, so of several sources with one name the first copied wins until
  // textureTableClearMarks ends the pass.
  if (created || ((copyFlags & COPY_TEXTURES) && !(copy->flags & RECORD_COPIED))) {
    copy->flags = t->flags;
    copy->width = t->width;
    copy->height = t->height;
    if (copyFlags & COPY_TEXTURES) copy->flags |= RECORD_COPIED;
  }
  return copy;
}

int textureTableCopyToModel(model *m, textureTable *table, int copyFlags) {
  namedRecord *head = table->core.head;
  // The records form a ring, so the walk needs a head to stop at; an empty table counts as
  // success. A failed copy ends the walk with 0 and leaves the earlier copies in the model.
  if (!head) return 1;
  namedRecord *r = head;
  do {
    if (!textureCopyToModel(m, asTexture(r), copyFlags)) return 0;
    r = r->next;
  } while (r != head);
  return 1;
}

void textureTableClearMarks(textureTable *table, int copyFlags) {
  if (!(copyFlags & COPY_TEXTURES) || !table->core.head) return;
  namedRecord *r = table->core.head;
  do {
    asTexture(r)->flags &= ~RECORD_COPIED;
    r = r->next;
  } while (r != table->core.head);
}

void textureTableWriteHeaderAscii(FILE *f) {
  std::fprintf(f, "Helvantrix Texture Table (V3)\n\nTexture Table:\n");
}

void textureWriteAscii(FILE *f, texture *t, const char *prefix) {
  // The mask drops the two working marks, 0x4000 and 0x8000, so 0xC001 is written as 0x1.
  std::fprintf(f, "%sTexture: %s\n%s\tFlags: 0x%X\n", prefix, t->base.name, prefix, t->flags & 0x3fff);
}

int textureTableWriteAscii(FILE *f, textureTable *table, int all) {
  textureTableWriteHeaderAscii(f);
  int n = textureTableCount(table);
  for (int i = 0; i < n; ++i) {
    texture *t = textureTableGet(table, i);
    if (!all && !(t->flags & RECORD_WRITE)) continue;
    // Clearing the mark here keeps a second call with all = 0 from writing the record again.
    t->flags &= ~RECORD_WRITE;
    textureWriteAscii(f, t, "\t");
  }
  return std::fprintf(f, "\nTable End\n\n");
}

int textureTableReadAscii(FILE *f, textureTable *table) {
  textureTableInit(table);
  long start = std::ftell(f);
  char line[129];
  if (std::fscanf(f, " ") == EOF) return 0;
  if (!fileReadLine(line, sizeof line, f)) return 0;
  // The 27 characters end at the V, so the version number is not compared. Another heading means
  // the table is absent, which is no error: the stream goes back to where it stood before the
  // blanks were skipped, and the table stays empty.
  if (std::strncmp(line, "Helvantrix Texture Table (V", 27) != 0) {
    std::fseek(f, start, SEEK_SET);
    return 1;
  }
  char word[128];
  if (std::fscanf(f, " Texture %127s ", word) != 1 || std::strcmp(word, "Table:") != 0) return 0;
  while (std::fscanf(f, " %127s", word) == 1 && std::strcmp(word, "Texture:") == 0) {
    char name[129];
    // The name takes the rest of the line, so it can contain spaces, where %s would stop.
    if (!fileReadLineTrimmed(name, sizeof name, f)) return 0;
    unsigned flags = 0;
    if (std::fscanf(f, " Flags: 0x%X", &flags) != 1) return 0;
    texture *t = asTexture(namedTableAdd(&table->core, name, nullptr));
    if (!t) return 0;
    t->flags = static_cast<uint16_t>(flags);
  }
  namedTableSort(&table->core);
  // The word that ended the loop must be the first half of "Table End". Input that stops between
  // records leaves "Table:" or "Texture:" in word and so fails here; the records read by then stay
  // in the table.
  return std::strcmp(word, "Table") == 0 && std::fscanf(f, " %127s", word) == 1 &&
         std::strcmp(word, "End") == 0;
}

void texOrientHashInit(texOrientHash *hash) { hash->entries = nullptr; }
void texOrientHashFree(texOrientHash *hash) {
  delete static_cast<OrientMap *>(hash->entries);
  hash->entries = nullptr;
}
unsigned texOrientHashMemoryUsed(texOrientHash *hash) {
  if (!hash->entries) return 0;
  return static_cast<unsigned>(mapOf(hash)->size() * (sizeof(textureOrientation) + 32));
}
textureOrientation *texOrientHashFind(texOrientHash *hash, const polygon *p) {
  if (!hash->entries) return nullptr;
  auto it = mapOf(hash)->find(p);
  return it == mapOf(hash)->end() ? nullptr : &it->second;
}
void texOrientHashSet(texOrientHash *hash, const polygon *p, const textureOrientation *o) {
  (*mapOf(hash))[p] = *o;
}
void texOrientHashRemove(texOrientHash *hash, const polygon *p) {
  if (hash->entries) mapOf(hash)->erase(p);
}
int texOrientHashMove(texOrientHash *hash, const polygon *from, const polygon *to) {
  textureOrientation *o = texOrientHashFind(hash, from);
  if (!o) return 0;
  // Copied out first because the erase destroys the entry that o points to. Erasing before
  // inserting also lets a move onto the same address work.
  textureOrientation copy = *o;
  mapOf(hash)->erase(from);
  if (!to) return 0;
  (*mapOf(hash))[to] = copy;
  return 1;
}
void texOrientSetForPolygon(textureOrientation *o, const polygon *, uint16_t flags, const vec3 *a,
                            const vec3 *b, const vec3 *c) {
  o->flags = flags;
  o->points[0] = *a;
  o->points[1] = *b;
  o->points[2] = *c;
}
void texOrientGet(const textureOrientation *o, uint16_t *flags, vec3 *a, vec3 *b, vec3 *c) {
  if (!o) return;
  *flags = o->flags;
  *a = o->points[0];
  *b = o->points[1];
  *c = o->points[2];
}

int texOrientWriteAscii(FILE *f, texOrientHash *hash, polygon *p, const char *indent) {
  if (!(p->flags & 0x0800)) return 1;
  textureOrientation *o = texOrientHashFind(hash, p);
  if (!o) {
    // The polygon claims an orientation that the hash lacks, so the flag is dropped to make the
    // two agree. This counts as success and writes nothing.
    p->flags &= ~0x0800;
    return 1;
  }
  std::fprintf(f, "%sTexture Orientation:\n%s\tFlags: 0x%X\n%s\tv0: ", indent, indent, o->flags,
               indent);
  geomVec3Print(f, &o->points[0]);
  std::fprintf(f, "\n%s\tv1: ", indent);
  geomVec3Print(f, &o->points[1]);
  std::fprintf(f, "\n%s\tv2: ", indent);
  geomVec3Print(f, &o->points[2]);
  std::fprintf(f, "\n");
  return 1;
}

int texOrientReadAscii(FILE *f, texOrientHash *, textureOrientation *o) {
  long start = std::ftell(f);
  unsigned short flags = 0;
  if (std::fscanf(f, " Texture Orientation: Flags: 0x%hX", &flags) != 1) {
    // A missing block is success too: the stream is put back, flags becomes 0x8000 and the points
    // stay as they were, so callers must look at flags before using them.
    std::fseek(f, start, SEEK_SET);
    o->flags = 0x8000;
    return 1;
  }
  o->flags = flags;
  vec3 *v = o->points;
  int fromV2 = modelGetFileVersion() >= 5;
  if (std::fscanf(f, " v0: %g %g %g", &v[0].x, &v[0].y, &v[0].z) != 3) return 0;
  if (std::fscanf(f, " v1: %g %g %g", &v[1].x, &v[1].y, &v[1].z) != 3) return 0;
  // Below version 5 the third point is not read, and points[2] keeps what the caller had there.
  if (fromV2 && std::fscanf(f, " v2: %g %g %g", &v[2].x, &v[2].y, &v[2].z) != 3) return 0;
  return 1;
}
