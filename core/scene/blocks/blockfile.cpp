// The block table's text form and block files.
#include "blockfile.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "attrfile.h"
#include "blockcontents.h"
#include "blocknest.h"
#include "blocktable.h"
#include "entity.h"
#include "entity_read.h"
#include "entity_ring.h"
#include "fileio.h"
#include "geomvec.h"
#include "instance.h"
#include "lampsocket.h"
#include "lamptable.h"
#include "modelrecord.h"
#include "prepstate.h"
#include "parse_error.h"
#include "polygon.h"
#include "qvmessage.h"
#include "scenefile.h"
#include "table_walk.h"

namespace {

// Versions 1, 2, 4 and 5 were written.
constexpr char kHeaderKind[] = "Helvantrix Block Table";
constexpr int kNewestVersion = 5;

// The word is consumed whether it matches or not; callers that need it again must restore the
// position themselves.
bool wordIs(FILE *f, const char *expected) {
  char word[128];
  return sceneReadWord(f, word, sizeof word) && std::strcmp(word, expected) == 0;
}

// Turns the block names kept while reading into owner pointers. A name with no block gives a null
// owner. Clearing the name marks the entry as done, so a second run passes over it.
void resolveLampInstances(model *m, lampInstance *list) {
  for (lampInstance *li = list; li; li = li->next) {
    if (!li->blockName) continue;
    li->owner = blockTableFind(&m->blocks, li->blockName);
    std::free(li->blockName);
    li->blockName = nullptr;
  }
}

// Resolves the pending block names of a ring's instances; those whose block
// is missing are unlinked and freed.
void resolveRing(model *m, block *owner) {
  // A null owner stands for the model's top level.
  entity *ring = owner ? owner->entities : m->entities;
  // The top level's entities were read just now with no owner: without
  // instances in the model its ring, the large one, needs no walk.
  if (!ring || (!owner && m->instanceCount == 0)) return;
  // Rings of polygons alone, the large ones, are walked once without a copy.
  bool instances = false;
  entity *e = ring;
  do {
    // Each entity gets its owner here, and modelDeleteEntity later uses it to choose the ring it
    // unlinks from.
    e->owner = owner;
    instances |= (e->flags & ENTITY_INSTANCE) != 0;
    e = e->next;
  } while (e != ring);
  if (!instances) return;
  // This second pass may delete entities as it goes, which the plain link-following loop above
  // could not survive.
  for (entity *e : entityRingOf(ring)) {
    if (!(e->flags & ENTITY_INSTANCE)) continue;
    instance *i = e->geometry.instance;
    resolveLampInstances(m, i->lampInstances);
    if (i->blockName) {
      block *b = blockTableFind(&m->blocks, i->blockName);
      std::free(i->blockName);
      i->blockName = nullptr;
      if (b) {
        i->block = b;
        // The count rises once per instance resolved: three instances of one block add three.
        ++b->referenceCount;
      }
    }
    // This also removes instances that had neither a block nor a name to look up.
    if (!i->block) modelDeleteEntity(m, e);
  }
}

// Resolves the blocks' instances, drops those that would make a block hold
// itself and measures the nesting; returns what the walk found.
blockNesting resolveBlocks(model *m) {
  tableForEach<block>(m->blocks.core, [m](block *b) {
    resolveLampInstances(m, b->lampInstances);
    resolveRing(m, b);
  });
  std::vector<entity *> cycles;
  // The scan follows block pointers, so it has to wait until the names in every block are
  // resolved.
  blockNesting nesting = blockNestingScan(m, &cycles);
  // Instances that close a cycle are deleted after the scan, which still holds pointers to them
  // while it runs. The instance reported as too deep is never in this list, so the result can
  // still be used.
  for (entity *e : cycles) modelDeleteEntity(m, e);
  return nesting;
}

// Marks with the write mark every lamp, layer, attr and texture the blocks use.
void markUsed(model *m) {
  // An attr needs its texture in the file, so the two are marked together. Null is accepted
  // because entities and layers may lack an attr.
  auto markAttr = [](attr *a) {
    if (!a) return;
    a->flags |= RECORD_WRITE;
    if (a->texture) a->texture->flags |= RECORD_WRITE;
  };
  auto markLamps = [](lampInstance *list) {
    for (lampInstance *li = list; li; li = li->next)
      if (li->lamp) li->lamp->flags |= RECORD_WRITE;
  };
  tableForEach<block>(m->blocks.core, [&](block *b) {
    markLamps(b->lampInstances);
    for (entity *e : entityRingOf(b->entities)) {
      if (e->layer) {
        e->layer->flags |= RECORD_WRITE;
        markAttr(e->layer->attr);
      }
      markAttr(e->attr);
      // The lamps on an instance placed inside a block are separate from the block's own list and
      // are marked too.
      if (e->flags & ENTITY_INSTANCE) markLamps(e->geometry.instance->lampInstances);
    }
  });
}

}  // namespace

void blockResolveNames(model *m) {
  resolveBlocks(m);
  resolveRing(m, nullptr);
}

// Writes the parts in the order blockReadAscii expects: flags, base point, focus point, socket,
// lamp instances, entities. Nested parts are indented one tab further than the block.
int blockWriteAscii(FILE *f, block *b, texOrientHash *hash, const char *prefix,
                    void (*progress)(int amount)) {
  std::fprintf(f, "%sBlock: %s\n", prefix, b->base.name);
  // Only the flags in BLOCK_FILE_FLAGS are stored, and the reader applies the same mask, so
  // working marks such as RECORD_WRITE need not survive a file.
  std::fprintf(f, "%s\tFlags: 0x%X\n", prefix, b->flags & BLOCK_FILE_FLAGS);
  std::fprintf(f, "%s\tBase Point: ", prefix);
  geomVec3Print(f, &b->basePoint);
  std::fprintf(f, "\n%s\tFocus Point: ", prefix);
  geomVec3Print(f, &b->focusPoint);
  int result = std::fprintf(f, "\n");
  std::string inner = std::string(prefix) + "\t";
  if (b->socket) lampSocketWriteAscii(f, b->socket, inner.c_str());
  lampInstanceWriteAscii(f, b->lampInstances, inner.c_str());
  entityWriteListAscii(f, b->entities, hash, inner.c_str(), progress);
  return result;
}

int blockWriteTableAscii(FILE *f, blockTable *table, texOrientHash *hash, int all,
                         void (*progress)(int amount)) {
  std::fprintf(f, "%s (V%d)\n\nBlock Table:\n", kHeaderKind, kNewestVersion);
  int count = blockTableCount(table);
  for (int i = 0; i < count; ++i) {
    block *b = blockTableGet(table, i);
    if (!all && !(b->flags & RECORD_WRITE)) continue;
    // The mark is cleared as the block is written, even when all blocks are asked for, so it does
    // not carry over into the next selective write.
    b->flags &= ~RECORD_WRITE;
    blockWriteAscii(f, b, hash, "\t", progress);
    if (progress) progress(56);
  }
  return std::fprintf(f, "\nTable End\n\n");
}

// Adds one block and fills it from the text after its "Block:" word. Bad flags or a bad base point
// remove the block again. An empty name becomes UNNAMED, so that the block can be stored by name.
int blockReadAscii(FILE *f, model *m) {
  char name[129];
  if (!sceneReadName(f, name, sizeof name, 6528)) return 0;
  if (!*name) std::strcpy(name, "UNNAMED");
  block *b = blockTableAdd(&m->blocks, name);
  if (!b) return 0;
  unsigned short flags = 0;
  if (std::fscanf(f, " Flags: 0x%hx", &flags) != 1) {
    blockDelete(m, b);
    return parseError(f, 0, 6530);
  }
  b->flags = flags & BLOCK_FILE_FLAGS;
  vec3 &base = b->basePoint;
  if (std::fscanf(f, " Base Point: %g %g %g", &base.x, &base.y, &base.z) != 3) {
    blockDelete(m, b);
    return parseError(f, 0, 6531);
  }
  long position = std::ftell(f);
  vec3 &focus = b->focusPoint;
  if (std::fscanf(f, " Focus Point: %g %g %g", &focus.x, &focus.y, &focus.z) != 3) {
    // The focus point is optional. A failed match may have consumed text and stored some of the
    // numbers, so both the position and the point are reset.
    std::fseek(f, position, SEEK_SET);
    focus = {0, 0, 0};
  }
  lampSocket *socket = nullptr;
  if (!lampSocketReadAscii(f, m, &socket)) return 0;
  b->socket = socket;
  if (!lampInstanceReadAscii(f, m, &b->lampInstances)) return 0;
  EntityNames names;
  for (;;) {
    position = std::ftell(f);
    char word[128];
    if (!sceneReadWord(f, word, sizeof word) || std::strcmp(word, "Entity:") != 0) {
      // The word belongs to whatever follows the entities, such as the next "Block:" or "Table
      // End", so it is given back for the caller to read.
      std::fseek(f, position, SEEK_SET);
      return 1;
    }
    // The block's head is replaced only after a successful read, so a failure leaves the last good
    // head in place.
    entity *ring = b->entities;
    if (!entityReadAsciiWith(f, m, &ring, &names)) return 0;
    b->entities = ring;
  }
}

// Reads the header, then the blocks until another word turns up, and only then links instances to
// blocks. An instance can therefore name a block that comes later in the file.
int blockReadTableAscii5(FILE *f, model *m, void (*tick)(FILE *f)) {
  long start = std::ftell(f);
  char line[129];
  long headerAt;
  if (std::fscanf(f, " ") == EOF || std::feof(f) || !sceneReadHeaderLine(line, sizeof line, f, &headerAt))
    return 0;
  int version = sceneHeaderVersion(line, kHeaderKind);
  if (!sceneRefuseNewerHeader(f, headerAt, line, version, kNewestVersion)) return 0;
  if (version == 3) version = 0;  // no version 3 was ever written
  // With version 0 the line just read is taken as the table's own heading, so the stream returns
  // to the start and "Block Table:" is matched below.
  if (version == 0) std::fseek(f, start, SEEK_SET);
  modelSetFileVersion(version);
  char word[128];
  if (std::fscanf(f, " Block %127s", word) != 1 || std::strcmp(word, "Table:") != 0)
    return parseError(f, 0, 6525);
  blockTableInit(&m->blocks);
  instanceForgetPositions();
  int ok = 1;
  // The word that ends the loop stays in the buffer and is checked as the first half of "Table
  // End" further down.
  while (ok && sceneReadWord(f, word, sizeof word) && std::strcmp(word, "Block:") == 0) {
    ok = blockReadAscii(f, m);
    if (tick) tick(f);
  }
  blockTableSort(&m->blocks);
  // Names are resolved even when reading failed, so no block name is left pending in the model.
  blockNesting nesting = resolveBlocks(m);
  tableForEach<block>(m->blocks.core, [m](block *b) {
    // Blocks without a socket pass through here unchanged, since the call returns at once for
    // them.
    if (!b->lampInstances) blockAttachDefaultLamp(m, b);
  });
  // The position is -1 when there is no instance to report; a negative one leaves the stream where
  // it stands.
  long position = nesting.instance ? instancePosition(nesting.instance->geometry.instance) : -1;
  if (!ok) return 0;
  if (nesting.instance) {
    // Told at the line of the instance that goes one level too deep.
    if (position >= 0) std::fseek(f, position, SEEK_SET);
    instance *i = nesting.instance->geometry.instance;
    // The block pointer is set here, because the scan reports only instances whose block was
    // resolved.
    return parseError(f, 0, 6538, static_cast<int>(BLOCK_NESTING_LIMIT), i->block->base.name,
                      nesting.owner->base.name);
  }
  if (std::strcmp(word, "Table") != 0 || !wordIs(f, "End")) return parseError(f, 0, 6526);
  return 1;
}

// Writes textures, attrs, layers, lamps and then blocks, the order in which blockReadTableAscii
// needs them. Marking comes first, because it decides which of the supporting records go into the
// file.
int blockWriteFile(const char *name, model *m) {
  FILE *f = fileOpen(name, "w");
  if (!f) {
    messageSetLastError("qvmsg", 6406, name);
    return 0;
  }
  blockTableSort(&m->blocks);
  std::fprintf(f, "\nBlock Table: %s\n\n", name ? name : "");
  markUsed(m);
  textureTableWriteAscii(f, &m->textures, 0);
  attrWriteHeaderAscii(f, "Temp Attr Table");
  int count = attrTableCount(&m->attrs);
  for (int i = 0; i < count; ++i) {
    attr *a = attrTableGet(&m->attrs, i);
    if (!(a->flags & RECORD_WRITE)) continue;
    // Clearing each mark as its record is written keeps it from affecting a later write.
    a->flags &= ~RECORD_WRITE;
    attrWriteAscii(f, a, "\t");
  }
  std::fprintf(f, "\nTable End\n\n");
  layerWriteTableAscii(f, &m->layers, 0);
  lampWriteHeaderAscii(f, "Temp Lamp Table");
  count = lampTableCount(&m->lamps);
  for (int i = 0; i < count; ++i) {
    lamp *l = lampTableGet(&m->lamps, i);
    if (!(l->flags & RECORD_WRITE)) continue;
    l->flags &= ~RECORD_WRITE;
    lampWriteAscii(f, l, "\t");
  }
  std::fprintf(f, "\nTable End\n\n");
  // Blocks are written whatever their marks, since markUsed does not mark blocks themselves.
  blockWriteTableAscii(f, &m->blocks, &m->orientations, 1, nullptr);
  return sceneFinishWrite(f, name);
}

static FILE *openBlockFile(const char *name) {
  // Binary mode makes file positions plain byte offsets, which suits readers that go back with
  // fseek.
  FILE *f = fileOpen(name, "rb");
  if (!f) {
    const ParseErrorFileScope unnamed(nullptr);  // the message names it
    parseError(nullptr, 0, 6434, name ? name : "");
    return nullptr;
  }
  char word[128];
  char rest[260];
  // Takes the whole "Block Table:" line with the name after it, so the next read begins at the
  // first table.
  if (std::fscanf(f, " Block %127s", word) != 1 || std::strcmp(word, "Table:") != 0 ||
      !fileReadLine(rest, sizeof rest, f)) {
    parseError(f, 0, 6527);
    fileClose(f);
    return nullptr;
  }
  // The texture table's reader takes the next line as its header.
  if (std::fscanf(f, " ") == EOF) std::clearerr(f);
  return f;
}

int blockReadTableAscii(const char *name, model *m, progressFunc progress, int updates,
                        int useFileDirectory) {
  parseErrorReset();
  // Parse errors name the file for as long as this object lives; a standard name is passed as null
  // instead.
  const ParseErrorFileScope named(sceneIsStandardName(name) ? nullptr : name);
  FILE *f = openBlockFile(name);
  if (!f) return 0;
  // The file's directory first, then the model's own list.
  pathList *paths = pathListCreate(nullptr);
  if (paths && m->lidPaths) pathListCopy(paths, m->lidPaths);
  if (paths && useFileDirectory && !sceneIsStandardName(name)) {
    pathList *directory = pathListCreate(pathGetDirectory(name));
    if (directory) pathListMerge(paths, directory);
    pathListDestroy(directory);
  }
  modelProgressBegin(f, progress, updates);
  // Each table may refer to records of earlier ones: attrs to textures, layers to attrs, blocks to
  // all of them. The first failure makes the later steps skip, while the clean-up below still
  // runs.
  int ok = textureTableReadAscii(f, &m->textures);
  if (ok) modelProgressTick(f);
  ok = ok && attrReadTableAscii(f, &m->attrs, &m->textures);
  if (ok) modelProgressTick(f);
  ok = ok && layerReadTableAscii(f, &m->layers, &m->attrs);
  if (ok) modelProgressTick(f);
  ok = ok && lampReadTableAscii(f, &m->lamps, paths);
  if (ok) modelProgressTick(f);
  ok = ok && blockReadTableAscii5(f, m, modelProgressTick);
  // The positions belong to this open file and mean nothing once it is closed.
  instanceForgetPositions();
  pathListDestroy(paths);
  fileClose(f);
  return ok;
}

// Stops after the first two tables of a block file. When the attrs fail, they are freed before the
// textures they point to; when the textures fail, the attr table is left untouched.
int blockReadAttrTable(const char *name, attrTable *attrs, textureTable *textures) {
  parseErrorReset();
  const ParseErrorFileScope named(sceneIsStandardName(name) ? nullptr : name);
  FILE *f = openBlockFile(name);
  if (!f) return 0;
  int ok = textureTableReadAscii(f, textures);
  if (ok && !attrReadTableAscii(f, attrs, textures)) {
    attrTableFree(attrs);
    ok = 0;
  }
  if (!ok) textureTableFree(textures);
  fileClose(f);
  return ok;
}
