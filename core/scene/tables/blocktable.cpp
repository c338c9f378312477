/*
 * Keeps the table of blocks as a thin layer over the named-record core, adding the block record
 * size, the generated-name pattern and a reference check on deletion. Contents are not touched
 * here.
 */
#include "blocktable.h"

#include "table_walk.h"

namespace {

block *asBlock(namedRecord *r) { return reinterpret_cast<block *>(r); }

}  // namespace

void blockTableInit(blockTable *table) { namedTableInit(&table->core, sizeof(block), 32, "BLK%08x"); }

void blockTableSort(blockTable *table) { namedTableSort(&table->core); }

block *blockTableFind(blockTable *table, const char *name) {
  return asBlock(namedTableFind(&table->core, name));
}

block *blockTableAdd(blockTable *table, const char *name) {
  // Passing null for the created flag means callers can't tell a new block from an existing one.
  return asBlock(namedTableAdd(&table->core, name, nullptr));
}

int blockTableDelete(blockTable *table, block *b) {
  // A block with a count of 1 or more stays, so that instances never point at a removed record.
  if (!b || b->referenceCount > 0) return 0;
  namedTableRemove(&table->core, &b->base);
  return 1;
}

int blockRename(blockTable *table, block *b, const char *name) {
  return b ? namedTableRename(&table->core, &b->base, name) : 0;
}

int blockTableCount(blockTable *table) { return namedTableCount(&table->core); }
block *blockTableGet(blockTable *table, int i) { return asBlock(namedTableGet(&table->core, i)); }

unsigned blockTableMemSize(blockTable *table) {
  return static_cast<unsigned>(sizeof(blockTable)) + namedTableMemSize(&table->core);
}

void blockTableClearMarks(blockTable *table, int copyFlags) {
  if (!(copyFlags & COPY_BLOCKS)) return;
  tableForEach<block>(table->core, [](block *b) { b->flags &= ~RECORD_COPIED; });
}
