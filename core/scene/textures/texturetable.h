// Texture tables: the textures of one scene (every model has one, and the
// solution), a named table of the shared design (a ring of pooled records,
// newest first, and a lazily rebuilt name-sorted index), with copying and
// merging by name, and a text and a big-endian binary form.
#pragma once

#include <cstddef>
#include <cstdio>

#include "named_table.h"
#include "qvapi.h"
#include "texture.h"

QV_EXTERN_C_BEGIN

typedef struct textureTable {
  namedTable named;  // count, ring head, sorted index, pool of textures (32 per block)
} textureTable;

// The copy flag that overwrites textures of the same name once.
#define TEXTURE_COPY_OVERWRITE 0x40

// An empty table.
QV_API void textureTableInit(textureTable *table);
// Releases the index and every texture; the table is empty and usable.
QV_API void textureTableFree(textureTable *table);
// The texture of that name, or null (also for a null or empty name).
QV_API texture *textureTableFind(textureTable *table, const char *name);
// The texture of that name, or a new one (named "T%08x" for a null or empty
// name, cut to 127 bytes) with nothing loaded, counts 0, sizes and filter
// indices -1; null when memory runs out.
QV_API texture *textureTableFindOrAdd(textureTable *table, const char *name);
// Deletes the texture; 0 (nothing done) for a null texture, one named "0",
// or one still in use (uses above 0), else 1.
QV_API int textureTableDelete(textureTable *table, texture *t);
// textureTableDelete, then the index rebuilt; its result.
QV_API int textureTableDeleteAndSort(textureTable *table, texture *t);
// Deletes every texture whose uses are below 1, then rebuilds the index.
QV_API void textureTablePurgeUnused(textureTable *table);
// Releases the texture's path, OpenGL copy and software image and unlinks
// it from the table, whatever its uses.
QV_API void textureTableFreeTexture(textureTable *table, texture *t);
// The number of textures (the index rebuilt when stale).
QV_API int textureTableCount(textureTable *table);
// The texture at sorted position i, null outside 0 .. count - 1.
QV_API texture *textureTableGet(textureTable *table, int i);
// The texture's sorted position (-1 for null).
QV_API int textureTableIndexOf(textureTable *table, texture *t);
// Rebuilds the index.
QV_API void textureTableSort(textureTable *table);
// With TEXTURE_COPY_OVERWRITE in flags, clears every texture's copied mark.
QV_API void textureTableClearMarks(textureTable *table, int flags);
// Copies the source's settings into the destination (not uses, path or
// pixels; the software image as a name without texels).
QV_API void textureCopyFields(texture *destination, const texture *source);
// The table's texture of the same name, found or added, with the fields
// copied unless it is the texture itself; null when it cannot be added.
QV_API texture *textureCopyToTable(const texture *t, textureTable *table);
// The copy-once rule of a model's table: a missing name is added and
// copied (and marked with TEXTURE_COPY_OVERWRITE); an existing one is
// overwritten only with TEXTURE_COPY_OVERWRITE and when not marked yet, and
// then marked. The table's texture, or null.
QV_API texture *textureCopyToModelTable(textureTable *table, const texture *t, int flags);
// textureCopyToModelTable for every texture of the source, in ring order; 1.
QV_API int textureTableCopyToModelTable(textureTable *table, textureTable *source, int flags);
// Copies every source texture whose name the destination lacks; 1, or 0 at
// the first failure.
QV_API int textureTableMerge(textureTable *destination, textureTable *source);
// Gives the table's texture of the same name the source's resident flag,
// list number and filters in force; 0 when there is none.
QV_API int textureCopyGLState(textureTable *table, const texture *t);
// textureCopyGLState for every texture of the other table; 1.
QV_API int textureTableCopyGLState(textureTable *table, textureTable *other);
// Clears the resident flag and list number of every texture (the OpenGL
// copies are gone with their context); 1.
QV_API int textureTableForgetGL(textureTable *table);
// Bytes held by the table, its textures and their images and pixels.
QV_API size_t textureTableMemoryUsed(textureTable *table);

// The text form's header: "Helvantrix Texture Table (V3)", an empty line,
// "Texture Table:".
QV_API void textureTableWriteHeaderAscii(FILE *stream);
// One text entry, each line starting with the prefix.
QV_API void textureWriteAscii(FILE *stream, const texture *t, const char *prefix);
// The text form: every texture in sorted order when all is nonzero, else
// only the write-marked ones (their marks cleared), then "Table End".
QV_API void textureTableWriteAscii(FILE *stream, textureTable *table, int all);
// Reads the text form (versions 1 to 3) into an empty table; a stream that
// holds no texture table here is left where it was (1, table empty). 1, or
// 0 after a syntax error reported through parseError.
QV_API int textureTableReadAscii(FILE *stream, textureTable *table);
// The binary form: a 4-byte header and one 140-byte entry per texture, in
// ring order; 1, or 0 when a write failed.
QV_API int textureTableWrite(FILE *stream, textureTable *table);
// Reads the binary form (entries of versions 1 to 3) into an empty table;
// 1, or 0 on a short read or a texture that could not be made (the table
// is then freed).
QV_API int textureTableRead(FILE *stream, textureTable *table);
// The version of the texture table read last (1 to 3; 3 before any read).
QV_API int textureTableGetReadVersion(void);

QV_EXTERN_C_END
