// The block context stack, block lookup and creation, block libraries, and
// the BLOCKS section.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "blockcontents.h"
#include "blocktable.h"
#include "geomvec.h"
#include "instance.h"
#include "ktbblocks.h"
#include "ktbentities.h"
#include "ktbkeywords.h"
#include "ktbreader.h"
#include "model.h"
#include "modelapi.h"
#include "modelfiles.h"
#include "modelmerge.h"
#include "qvmessage.h"

namespace {

// Level 0 is the top level, level 1 an open block.
ktbBlockContext contexts[2];
// Index of the current entry in contexts; it stays within 0..1 because ktbPushBlock refuses a
// second open block.
int level = 0;
// Whether each open entity block was pushed by its begin.
bool entityBlockPushed = false;

// Drawings spell block names in any case: the model's blocks by their
// folded names, rebuilt when blocks arrived that the reader did not make.
std::unordered_map<std::string, block *> blocksByName;
// Together with indexedCount this tells which state of which model blocksByName describes; a
// difference in either makes findModelBlock rebuild it.
model *indexedModel = nullptr;
int32_t indexedCount = -1;

// Folds only the ASCII letters a to z, whatever the locale; other bytes are compared as they are.
std::string foldedName(const char *name) {
  std::string folded(name);
  for (char &c : folded)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return folded;
}

bool sameNameNoCase(const char *a, const char *b) { return foldedName(a) == foldedName(b); }

// The block of that name whatever its case (an exact match first).
block *findBlockNoCase(model *m, const char *name) {
  if (block *b = modelFindBlock(m, name)) return b;
  // The list is circular: the walk ends on coming back to the head, and a null head means an empty
  // list.
  for (namedRecord *r = m->blocks.core.head; r;) {
    if (sameNameNoCase(r->name, name)) return reinterpret_cast<block *>(r);
    r = r->next;
    if (r == m->blocks.core.head) break;
  }
  return nullptr;
}

// emplace keeps the entry already there, so of "Wall" and "WALL" the first one indexed is found
// under the folded name.
void indexBlock(block *b) { blocksByName.emplace(foldedName(b->base.name), b); }

// Tries the exact spelling first and turns to the folded index only on a miss, so blocks differing
// only in case stay distinct when spelled exactly.
block *findModelBlock(model *m, const char *name) {
  if (block *b = modelFindBlock(m, name)) return b;
  if (m != indexedModel || m->blocks.core.count != indexedCount) {
    blocksByName.clear();
    for (namedRecord *r = m->blocks.core.head; r;) {
      indexBlock(reinterpret_cast<block *>(r));
      r = r->next;
      if (r == m->blocks.core.head) break;
    }
    indexedModel = m;
    indexedCount = m->blocks.core.count;
  }
  auto found = blocksByName.find(foldedName(name));
  return found == blocksByName.end() ? nullptr : found->second;
}

// The model-space and paper-space names, also in the older '$' spelling.
bool isSpaceName(const char *name) {
  // Also turns away an empty name before name + 1 is read.
  if (name[0] != '*' && name[0] != '$') return false;
  return sameNameNoCase(name + 1, "MODEL_SPACE") || sameNameNoCase(name + 1, "PAPER_SPACE");
}

}  // namespace

void ktbResetBlocks() {
  blocksByName.clear();
  indexedModel = nullptr;
  // No block count is -1, so the next indexed lookup rebuilds and no pointer into an earlier model
  // is used.
  indexedCount = -1;
  contexts[0] = ktbBlockContext{0, nullptr, {0, 0, 0}};
  contexts[1] = contexts[0];
  level = 0;
  entityBlockPushed = false;
}

// The reference stays with its level: after a push or pop, callers must ask again to get the
// current one.
ktbBlockContext &ktbCurrentContext() { return contexts[level]; }
block *ktbCurrentBlock() { return contexts[level].receiver; }

int ktbIsNeverBlock(const char *name) {
  // Only the first four characters count: "foc_1" matches, "FOC" does not.
  return std::strncmp(foldedName(name).c_str(), "FOC_", 4) == 0 || isSpaceName(name);
}

block *ktbFindBlock(const char *name) { return findModelBlock(ktbGetModel(), name); }

int ktbSameBlockName(const char *a, const char *b) { return sameNameNoCase(a, b); }

// The first library with the name wins, in table order, and null libraries are skipped. A copy
// that fails ends the search without trying later libraries.
block *ktbSubstituteBlock(const char *name) {
  for (int i = 0; i < ktbState.blockLibraryCount; ++i) {
    model *library = ktbState.blockLibraries[i];
    if (!library) continue;
    block *found = findBlockNoCase(library, name);
    if (!found) continue;
    block *copy = modelCopyBlock(ktbGetModel(), library, found, 0x6f);
    if (!copy) return nullptr;
    // This mark makes ktbPushBlock set KTB_DISCARD, so the drawing's own entities are not added to
    // the library's version.
    copy->flags |= BLOCK_COPIED_IN;
    ktbVerbose("Block %s substituted from table %d\n", copy->base.name, i);
    return copy;
  }
  return nullptr;
}

block *ktbFindOrCreateBlock(const char *name, int withInstance) {
  if (ktbIsNeverBlock(name)) return nullptr;
  model *m = ktbGetModel();
  if (block *b = findModelBlock(m, name)) return b;
  if (block *b = ktbSubstituteBlock(name)) return b;
  // Comes after the lookups, so an empty name can still find a block but never creates one.
  if (!*name) return nullptr;
  block *b = modelAddBlock(m, name);
  // The index is extended only if it was current before the addition, for example 5 indexed and 6
  // now in the model. Otherwise the old count stays and forces a rebuild.
  if (b && m == indexedModel && m->blocks.core.count == indexedCount + 1) {
    indexBlock(b);
    ++indexedCount;
  }
  // Blocks found in the model or copied from a library have returned above, so only a newly made
  // one is placed here.
  if (!b || !withInstance) return b;
  // Uses the block current now, so callers must push the new block only afterwards; otherwise it
  // would contain its own instance.
  entity *e = modelNewEntity(m, ktbCurrentBlock());
  if (!e) return b;
  instance *placed = instanceCreate(m, b, nullptr);
  // A failed placement is undone so that no entity without an instance remains; the block itself
  // is still returned.
  if (!placed || !instanceSetEntity(e, placed)) {
    if (placed) instanceFree(m, placed);
    modelDeleteEntity(m, e);
  }
  return b;
}

void ktbPushBlock(block *b, const char *name) {
  // A null block is accepted only for names that never become blocks; if creating an ordinary
  // block failed, the context does not change.
  if (!b && !ktbIsNeverBlock(name)) return;
  if (level >= 1) return;  // one block open at a time: the push is refused
  ++level;
  ktbBlockContext &c = contexts[level];
  // The slot is reused for block after block, so receiver, flags and focus point are all set
  // afresh.
  c.receiver = b;
  c.flags = 0;
  c.focusPoint = {0, 0, 0};
  if (!b)
    c.flags |= KTB_SPACE_BLOCK;
  else if (b->flags & BLOCK_COPIED_IN)
    c.flags |= KTB_DISCARD;
}

void ktbPopBlock() {
  if (level == 0) return;
  contexts[level].flags = 0;
  --level;
}

// Gives 0 when there is no block to fill, as for a space name, but 1 even if the push was refused
// because another block is open.
int ktbBeginNamedBlock(const char *name) {
  block *b = ktbFindOrCreateBlock(name, 1);
  if (!b) return 0;
  ktbPushBlock(b, name);
  return 1;
}

void ktbBeginEntityBlock(const char *word, int ordinal) {
  char name[128];
  // The ordinal is padded to two digits: a word "LINE" gives "LINE03" for 3 and "LINE120" for 120.
  std::snprintf(name, sizeof name, "%s%02d", word, ordinal);
  entityBlockPushed = false;
  block *b = ktbFindOrCreateBlock(name, 1);
  if (!b) return;
  // ktbPushBlock does not report a refusal, so the level tells whether ktbEndEntityBlock has a
  // block to pop.
  int before = level;
  ktbPushBlock(b, name);
  entityBlockPushed = level > before;
}

void ktbEndEntityBlock() {
  if (!entityBlockPushed) return;
  // Cleared first, so a repeated end cannot pop a block that the BLOCKS section opened.
  entityBlockPushed = false;
  ktbPopBlock();
}

// Only a block filled from the drawing takes the base point and focus; a library copy keeps its
// own, and a null receiver has nowhere to store them. The context must be read before ktbPopBlock,
// which clears its flags.
void ktbEndBlock(const char *layerName, const char *blockName, const vec3 *basePoint) {
  ktbBlockContext &c = contexts[level];
  if (c.receiver && !(c.flags & KTB_DISCARD)) {
    c.receiver->basePoint = *basePoint;
    if (c.flags & KTB_FOCUS_SET) {
      int away = (c.flags & KTB_FOCUS_AWAY) != 0;
      blockSetFocusPoint(c.receiver, &c.focusPoint, away);
      if (ktbState.verbose) {
        std::printf(away ? "Focused away from " : "Focused towards ");
        geomVec3Print(stdout, &c.focusPoint);
        std::printf("\n");
      }
    }
  } else if (c.receiver) {
    ktbVerbose("block %s substituted...", blockName);
  } else {
    ktbVerbose("block %s aborted...", blockName);
  }
  ktbPopBlock();
  ktbTellLayer(layerName);
  if (ktbState.verbose) {
    // A leading '*' is printed as '_', so "*U5" appears as "_U5".
    const char *rest = blockName[0] == '*' ? blockName + 1 : blockName;
    std::printf("ENDBLK %s%s completed. base pt: %g %g %g\n\n", blockName[0] == '*' ? "_" : "",
                rest, basePoint->x, basePoint->y, basePoint->z);
  }
}

void ktbReadBlock(FILE *f) {
  char blockName[64] = "", layerName[64] = "", linetype[64] = "";
  vec3 base = {0, 0, 0};
  bool begun = false;
  int state = 1;
  for (;;) {
    const char *line = ktbNextLine(f);
    if (!line) return;
    int16_t code = ktbKeywordCode(line);
    switch (state) {
      case 1:
        state = code == KTB_G0 ? 2 : 12;
        break;
      case 12:
        state = 1;
        break;
      case 2:
        if (code == KTB_BLOCK) {
          ktbVerbose("BLOCK Starting:\n");
          begun = false;
          state = 3;
        } else if (code == KTB_ENDSEC) {
          return;
        } else {
          if (!ktbReadEntities(f, 3, code, 0)) return;
          ktbEndBlock(layerName, blockName, &base);
          state = 1;
        }
        break;
      case 3: {
        struct Transition {
          int16_t code;
          int next;
        };
        static const Transition kNext[] = {
            {KTB_G2, 4},  {KTB_G3, 4},  {KTB_G8, 5},  {KTB_G70, 6}, {KTB_G10, 7},  {KTB_G20, 8},
            {KTB_G30, 9}, {KTB_G6, 10}, {KTB_G1, 13}, {KTB_G0, 2},  {KTB_ENDBLK, 1},
        };
        // A code outside the table leads to state 11, whose default branch consumes the value
        // line; without that the value would be read as a code.
        state = 11;
        for (const Transition &t : kNext)
          if (t.code == code) state = t.next;
        break;
      }
      case 4: {
        // Read values are cut to their field; names are decoded in place.
        ktbCopyText(blockName, sizeof blockName, line);
        ktbDecodeName(blockName);
        ktbVerbose("block name: %s\n", blockName);
        // Groups 2 and 3 both lead here, but only the first opens the block. It is created without
        // an instance, since a definition alone must not place anything in the drawing.
        if (!begun) {
          begun = true;
          ktbPushBlock(ktbFindOrCreateBlock(blockName, 0), blockName);
        }
        state = 3;
        break;
      }
      case 5:
        ktbCopyText(layerName, sizeof layerName, line);
        ktbDecodeName(layerName);
        ktbVerbose("block layer: %s\n", layerName);
        state = 3;
        break;
      case 6:
        ktbVerbose("block flags: 0x%x\n", static_cast<unsigned>(std::atoi(line)));
        state = 3;
        break;
      case 7:
      case 8:
      case 9: {
        // The state picks the axis: group 20 leads to state 8 and so to y. The point is kept here
        // until ktbEndBlock stores it.
        float value = static_cast<float>(std::strtod(line, nullptr));
        (state == 7 ? base.x : state == 8 ? base.y : base.z) = value;
        state = 3;
        break;
      }
      case 10:
        ktbCopyText(linetype, sizeof linetype, line);
        state = 3;
        break;
      case 13:
        ktbVerbose("Xref - external block reference to %s\n", line);
        // Writers give every block this path, empty but for a reference.
        if (line[std::strspn(line, " \t")])
          messageTell("qvmsg", MSG_WARNING, 4930, blockName, line, ktbState.lineNumber);
        state = 3;
        break;
      default:
        state = 3;
        break;
    }
  }
}
