// Material maps: per colour index of a drawing (0 to 255 by default), the
// attr or block that objects of that colour become, or the built-in palette
// colour. The map owns an embedded model holding the mapped attrs and blocks
// with everything they use.
#pragma once

#include <cstdint>

#include "model.h"
#include "pathlist.h"
#include "qvapi.h"
#include "qvcolor.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// Entry flags.
enum { CMAP_ATTR = 0x1, CMAP_BLOCK = 0x2 };
// Map flags.
enum { CMAP_READY = 0x01 };

typedef struct cmapEntry {
  uint16_t flags;  // CMAP_ATTR, CMAP_BLOCK or neither (palette colour)
  union {
    attr *a;
    block *b;
    void *any;
  } record;        // in the embedded model
} cmapEntry;

typedef struct cmap {
  uint8_t flags;       // CMAP_READY once set up
  int32_t count;       // entries
  cmapEntry *entries;  // count entries, or null
  model embedded;      // owns the mapped records
} cmap;

// `count` cleared entries and an initialised embedded model; 0 for a
// negative count or when memory runs out (count 0).
QV_API int cmapInit(cmap *c, int count);
// cmapInit with 256 entries, marked ready.
QV_API int cmapInitDefault(cmap *c);
// Releases the entries (count 0) and the embedded model.
QV_API void cmapFree(cmap *c);
// Maps the index to a copy of the attr in the embedded model; the copy, or
// null for an index outside the map.
QV_API attr *cmapSetAttr(attr *a, int index, cmap *c);
// Maps the index to a copy of the block (with what it uses) of model `from`;
// the copy, or null for an index outside the map or a failed copy.
QV_API block *cmapSetBlock(model *from, block *b, int index, cmap *c);
// The entry goes back to its palette colour; 0 outside the map.
QV_API int cmapClearEntry(int index, cmap *c);
// The mapped attr or block; null outside the map or for another kind of entry.
QV_API attr *cmapGetAttr(int index, cmap *c);
QV_API block *cmapGetBlock(int index, cmap *c);
QV_API model *cmapGetModel(cmap *c);
// Display colour: the attr's diffuse colour, black for a block, else the
// palette colour (whose result is returned); black and 0 outside the map.
QV_API int cmapGetColor(int index, cmap *c, color *out);
// The built-in palette colour of 0..255; 0 (out untouched) otherwise.
QV_API int cmapPaletteColor(int index, color *out);
// Reads a material map file into a map (set up anew), the lamps' photometric
// files searched along `lidPaths`; 1, or 0 after message 5011 (cannot open)
// or 5012 (not a material map).
QV_API int cmapReadFile(const char *name, cmap *c, const pathList *lidPaths);

QV_EXTERN_C_END
