// Material maps: per colour index (0..255 in drawings) the material or the
// block an object of that colour becomes, or the default, a colour of the
// built-in palette. The map owns an embedded model holding copies of the
// mapped attrs and blocks with everything they use.
#pragma once

#include <cstdint>

#include "model.h"
#include "pathlist.h"
#include "qvapi.h"
#include "qvcolor.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

enum {
  CMAP_SET_UP = 0x01,    // map flag: the default map was made or a file read
  CMAP_TO_ATTR = 0x1,    // entry flags
  CMAP_TO_BLOCK = 0x2,
  CMAP_DEFAULT_SIZE = 256,
};

typedef struct cmapEntry {
  uint16_t flags;  // CMAP_TO_ATTR, CMAP_TO_BLOCK, or neither for the default
  union {
    attr *attr;
    block *block;
    void *any;
  } target;        // in the embedded model
} cmapEntry;

typedef struct cmap {
  uint8_t flags;
  int32_t count;
  cmapEntry *entries;
  model embedded;  // owns the mapped records and what they use
} cmap;

// `count` default entries and a fresh embedded model; 0 for a negative
// count or when memory runs out (count 0).
QV_API int cmapInit(cmap *c, int count);
// cmapInit with 256 entries, marked set up.
QV_API int cmapInitDefault(cmap *c);
// Grows (with default entries) or shrinks the entries; 0 and count 0 when memory runs out.
QV_API int cmapResize(cmap *c, int count);
// Releases the entries and the embedded model.
QV_API void cmapFree(cmap *c);
// Maps the entry to a copy of the attr (of any model); the copy, or null
// for an index outside the map or a failed copy.
QV_API attr *cmapSetAttr(attr *a, int index, cmap *c);
// Maps the entry to a copy of the block of model `source`; the copy or null.
QV_API block *cmapSetBlock(model *source, block *b, int index, cmap *c);
// The entry becomes default; 0 for an index outside the map.
QV_API int cmapClearEntry(int index, cmap *c);
// The mapped record, null outside the map or for another kind of entry.
QV_API attr *cmapGetAttr(int index, cmap *c);
QV_API block *cmapGetBlock(int index, cmap *c);
QV_API model *cmapGetModel(cmap *c);
// The mapped record's name, or the index as text for a default entry (a
// buffer the next call overwrites); null outside the map.
QV_API const char *cmapGetName(int index, cmap *c);
// The attr's diffuse colour, black for a block, the palette colour for a
// default entry (with the palette's result); black and 0 outside the map.
QV_API int cmapGetColor(int index, cmap *c, color *colour);
// The built-in colour of a drawing colour index; 0 outside 0..255.
QV_API int cmapPaletteColor(int index, color *colour);

// The material map file (version 7); 0 after message 5008 or 5009.
QV_API int cmapWriteFile(const char *name, cmap *c);
// Reads a material map of any version into a map that holds nothing yet
// (fresh or freed); distributions are found along `lidPaths`. 0 after
// message 5011 or 5012; the map is then left for cmapFree.
QV_API int cmapReadFile(const char *name, cmap *c, const pathList *lidPaths);

QV_EXTERN_C_END
