// The design shared by every named table of the scene database (attributes,
// layers, lamps, blocks, textures): a ring of pooled records, newest first,
// a lazily rebuilt index of the records sorted by name, and a hash of the
// names kept up to date by every add, remove and rename, so that a find
// costs the same whether the sorted index is current or not.
//
// A record kind starts with a `namedRecord` (its first member), so that the
// table core can link, name and sort it; the rest of the record is the kind's own.
#pragma once

#include <cstdint>

#include "pool.h"
#include "qvapi.h"

QV_EXTERN_C_BEGIN

// Longest stored name in bytes; longer names are cut at a character boundary.
#define NAMED_MAX_NAME 127

typedef struct namedRecord {
  char *name;                 // owned, never null while linked
  int32_t index;              // position in the sorted index, -1 until sorted
  struct namedRecord *next;   // ring links
  struct namedRecord *prev;
} namedRecord;

typedef struct namedTable {
  int count;                  // records, recounted at every rebuild
  namedRecord *head;          // newest record
  namedRecord **sorted;       // records by name, when sortedValid
  int sortedCapacity;
  int sortedValid;            // 0 after any add, delete or rename
  pool records;
  const char *nameFormat;     // printf format of generated names, e.g. "A%08x"
  namedRecord **slots;        // hash of the names, open addressing; null when
  unsigned slotCount;         // it could not be had (finds then search as before)
} namedTable;

// Sets up an empty table of records of `recordSize` bytes.
QV_API void namedTableInit(namedTable *t, unsigned recordSize, int perBlock,
                           const char *nameFormat);
// Releases every record's name, the index and the pool; the table is empty and usable.
QV_API void namedTableFree(namedTable *t);
// Rebuilds the sorted index when stale; writes each record's position.
QV_API void namedTableSort(namedTable *t);
// The record of that name (cut as stored names are, compared byte for byte),
// or null; never rebuilds the sorted index.
QV_API namedRecord *namedTableFind(namedTable *t, const char *name);
// The record of that name, or a new zeroed one with that name (generated when
// null or empty) linked as the head; *created tells which. Null when memory runs out.
QV_API namedRecord *namedTableAdd(namedTable *t, const char *name, int *created);
// Unlinks a record, frees its name and returns it to the pool. The caller
// releases what the record owns first.
QV_API void namedTableRemove(namedTable *t, namedRecord *r);
// Gives a record another name (generated when null or empty); 0 when a
// different record already has it.
QV_API int namedTableRename(namedTable *t, namedRecord *r, const char *name);
// Count, record at sorted position i (null outside), position of a record:
// each rebuilds the index first when stale.
QV_API int namedTableCount(namedTable *t);
QV_API namedRecord *namedTableGet(namedTable *t, int i);
QV_API int32_t namedTableIndexOf(namedTable *t, namedRecord *r);
// Bytes of the index and the pool.
QV_API unsigned namedTableMemSize(const namedTable *t);
// A name cut to NAMED_MAX_NAME bytes at a character boundary, in a buffer of
// NAMED_MAX_NAME + 1 bytes; returns the buffer.
QV_API char *namedCutName(const char *name, char *buffer);
// A generated name of the format that no record of the table has yet, from a
// process-wide serial number; in a buffer of NAMED_MAX_NAME + 1 bytes.
QV_API char *namedGenerateName(namedTable *t, const char *format, char *buffer);

QV_EXTERN_C_END
