// Where texture orientations live and how they are stored: a solution
// surface owns at most one record from a process-wide pool (written to
// solution files as a 40-byte big-endian record); a model keeps the
// orientations of its polygons in a small hash keyed by the polygon record
// (written to preparation files as a text block inside the polygon).
//
// Surfaces and polygons are not known here: a surface is its flags and its
// record slot, a polygon an opaque owner pointer with its flags and shape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "pool.h"
#include "qvapi.h"
#include "texorient.h"

QV_EXTERN_C_BEGIN

// Surface flag: the surface has an orientation.
#define TEXORIENT_SURFACE_HAS 0x80
// Polygon flag: the model's hash holds the polygon's orientation.
#define TEXORIENT_POLYGON_MAPPED 0x800
#define TEXORIENT_HASH_BUCKETS 123

// ---- Surface store ----

// First call: sets up the pool; later calls release every record of it
// (every surface's record becomes invalid).
QV_API void texOrientInit(void);
// Releases every record of the pool.
QV_API void texOrientFree(void);
// Bytes held by the pool.
QV_API size_t texOrientMemoryUsed(void);
// Copies the record into the surface's own (taken from the pool when its
// slot is empty) and sets TEXORIENT_SURFACE_HAS; the surface's record, or
// null when the pool is exhausted (the flag is set all the same).
QV_API textureOrientation *texOrientAttachSlot(uint16_t *surfaceFlags, textureOrientation **slot,
                                               const textureOrientation *record);
// Returns the surface's record to the pool; the slot becomes null.
QV_API void texOrientDetachSlot(textureOrientation **slot);
// Writes the 40-byte record; 1, or 0 when the write failed.
QV_API int texOrientWriteRecord(FILE *stream, const textureOrientation *record);
// Writes the surface's record when it has TEXORIENT_SURFACE_HAS; a surface
// with the flag but no record loses the flag. 1, or 0 when a write failed.
QV_API int texOrientWriteSlot(FILE *stream, uint16_t *surfaceFlags,
                              const textureOrientation *record);
// Reads a record of a solution file of that version: 40 bytes from version
// 9 on, before that 36 bytes whose third point is made from the first two
// and the surface's plane normal (and both axes fitted). 1, or 0 on a
// short read (the record is then unchanged). The frame is not derived.
QV_API int texOrientReadRecord(FILE *stream, textureOrientation *record, int fileVersion,
                               const vec3 *normal);

// ---- Polygon store ----

typedef struct texOrientHashEntry {
  const void *owner;                // the polygon record
  textureOrientation record;
  struct texOrientHashEntry *next;  // in its bucket
} texOrientHashEntry;

typedef struct texOrientHash {
  pool entries;  // 16 per block
  texOrientHashEntry *buckets[TEXORIENT_HASH_BUCKETS];
} texOrientHash;

// Empty buckets and a set-up entry pool.
QV_API void texOrientHashInit(texOrientHash *hash);
// Releases every entry; the hash stays usable.
QV_API void texOrientHashFree(texOrientHash *hash);
// The pool's bytes and the table's own; 0 for null.
QV_API size_t texOrientHashMemoryUsed(const texOrientHash *hash);
// The owner's record, or null.
QV_API textureOrientation *texOrientHashFind(const texOrientHash *hash, const void *owner);
// Derives the caller's record for the owner's shape (the caller's copy is
// updated), then stores a copy for the owner; nothing for a null owner or
// record, or when the pool is exhausted.
QV_API void texOrientHashSetShape(texOrientHash *hash, const void *owner, textureOrientation *record,
                             const texOrientShape *shape);
// Removes the owner's entry, if any.
QV_API void texOrientHashRemove(texOrientHash *hash, const void *owner);
// Re-keys the entry of a polygon record replaced by another; 1 when moved,
// 0 when the old owner has none. A null new owner removes the entry (0).
QV_API int texOrientHashMove(texOrientHash *hash, const void *oldOwner, const void *newOwner);
// The owner's record; when it has none, its shape's default is stored
// and TEXORIENT_POLYGON_MAPPED set in its flags. Null when the pool is exhausted.
QV_API textureOrientation *texOrientHashOfShape(texOrientHash *hash, const void *owner,
                                                  const texOrientShape *shape,
                                                  uint16_t *polygonFlags);

// ---- Text block of preparation files ----

// Writes the block of a polygon with TEXORIENT_POLYGON_MAPPED, each line
// starting with the prefix; a polygon whose entry is missing loses the
// flag and nothing is written. 1.
QV_API int texOrientWriteAsciiFlags(FILE *stream, texOrientHash *hash, const void *owner,
                               uint16_t *polygonFlags, const char *prefix);
// Writes the block of a record.
QV_API void texOrientWriteBlockAscii(FILE *stream, const textureOrientation *record,
                                     const char *prefix);
// Reads a block into the record (which may be null) from a preparation
// file of that version (v2 from version 5 on). 1; 0 after message 6475,
// 6476 or 6477 through parseError. Without a block the stream stays where
// it was, the record's flags become TEXORIENT_MISSING, and the answer to
// the question of message 6474 (1 go on, 0 stop) is the result.
QV_API int texOrientReadAsciiVersion(FILE *stream, textureOrientation *record, int prepVersion);

QV_EXTERN_C_END
