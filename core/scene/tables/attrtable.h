// Materials: the `attr` record and the model's table of them, built on the
// named-table core. Setters derive the reflectance terms the radiosity engine
// reads; the text and binary forms are in attrfile.h.
#pragma once

#include <cstdint>
#include <cstdio>

#include "named_table.h"
#include "qvapi.h"
#include "qvcolor.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// Attr flags.
enum {
  ATTR_NO_REFRACTION = 0x0001,  // refraction index strictly between 0.99 and 1.01
  ATTR_TRANSMITS = 0x0008,      // specular transmittance above 0
  ATTR_GLOWS = 0x0010,
  ATTR_TEXTURE_ON = 0x0040,
  ATTR_BUMP = 0x0100,
  ATTR_NOISE = 0x0200,
  ATTR_TEXTURE_MODULATES = 0x0400,
  ATTR_METAL = 0x0800,          // specular takes the surface colour
  ATTR_TEXTURE_REPLACES = 0x1000,
  ATTR_TILE_SIZE = 0x2000,
};

struct attr {
  namedRecord base;              // name ("A%08x" when generated), sorted index, ring
  uint16_t flags;
  color diffuse;                 // clamped to 0..1
  color glowRadiance;            // glow colour scaled to the glow luminance
  color glowColor;               // as passed to attrSetGlow
  float glowLuminance;           // glows when above 0
  float specularReflectance;     // "K_sr"
  float specularTransmittance;   // "K_st"
  float colorBleed;              // 1 keeps the colour, 0 removes its saturation
  float reflectanceScale;
  float refractionIndex;         // 1.0 when set to 0.1 or less
  color effectiveReflectance;    // derived: diffuse (1 - K_st) scale, desaturated by 1 - bleed
  color transmittance;           // derived: diffuse K_st
  struct texture *texture;            // counted use, or null
  char *textureName;             // texture named by a text read, until the table is resolved
  char *templateName;            // owned, or null
  float specularTerms[4];        // derived from the specular reflectance
  float bumpHeight, bumpWidth, bumpClamp;
  float noiseMagnitude, noiseFrequency, noiseLayers;
  float textureScale;            // factor on texel colours
  float tileWidth, tileHeight;   // model units, meaningful with ATTR_TILE_SIZE
};

struct attrTable {
  namedTable core;
  char *name;                    // owned; "AT%08x" when none is given
};

// ---- Table ----

// Sets the name, empties the table and adds ".Default Attr", which it returns.
// Earlier contents are not released.
QV_API attr *attrTableInit(attrTable *table, const char *name);
// Releases the name, every attr (names, template names, texture uses) and the pool.
QV_API void attrTableFree(attrTable *table);
// Rebuilds the sorted index when stale.
QV_API void attrTableSort(attrTable *table);
// The attr of that name, or null (also for a null or empty name); never rebuilds.
QV_API attr *attrTableFind(attrTable *table, const char *name);
// The attr of that name, or a new one with the default material; null when memory runs out.
QV_API attr *attrTableAdd(attrTable *table, const char *name);
// Removes an attr and its texture use; never refused. 1.
QV_API int attrTableDelete(attrTable *table, attr *a);
// Deletes the n listed attrs except `keep`.
QV_API void attrTableDeleteList(attrTable *table, attr **attrs, int n, attr *keep);
// 1 after renaming (generated name when empty); 0 when another attr has the name.
QV_API int attrRename(attrTable *table, attr *a, const char *name);
// Number of attrs, the attr at sorted position i (null outside), position of an attr.
QV_API int attrTableCount(attrTable *table);
QV_API attr *attrTableGet(attrTable *table, int i);
QV_API int32_t attrGetIndex(attrTable *table, attr *a);
// With COPY_ATTRS clears every copied mark.
QV_API void attrTableClearMarks(attrTable *table, int copyFlags);
// Bytes held: the record, the name, the index and the pool.
QV_API unsigned attrTableMemSize(attrTable *table);
// Debugging lines; the table dump returns 0 at the first failed write.
QV_API int attrDump(FILE *f, attr *a);
QV_API int attrTableDump(FILE *f, attrTable *table);

// ---- One attr ----

// Sets the material and clears the glow, the flags, the template name, the
// texture scale and the tile size; 1 (0 for a null attr). Clamps *diffuse in place.
QV_API int attrSetMaterial(attr *a, color *diffuse, float specularReflectance,
                           float specularTransmittance, float refractionIndex,
                           float reflectanceScale, float colorBleed);
// Sets the glow (clamps *glow in place); 1, or 0 for a null attr.
QV_API int attrSetGlow(attr *a, color *glow, float luminance);
// Takes a counted, enabled use of the texture (null drops it); 1, or 0 for a null attr.
QV_API int attrSetTexture(attr *a, texture *t);
// Switches the texture on or off, keeping the enabled-use count.
QV_API void attrEnableTexture(attr *a, int on);
// Stores the tile size when both sides are above 0.
QV_API void attrSetTileSize(attr *a, float width, float height);
QV_API void attrClearTileSize(attr *a);
// flags & ATTR_TILE_SIZE with the stored size (0 for a null attr).
QV_API int attrGetTileSize(attr *a, float *width, float *height);
// The version of the attribute table read last (8 until one is read).
QV_API int attrGetReadVersion(void);
QV_API void attrSetReadVersion(int version);

// ---- Copies ----

// Copies into the model's table by name (COPY_ATTRS overwrites once); null
// for a null attr or when memory runs out.
QV_API attr *attrCopyToModel(model *m, attr *a, int copyFlags);
// Finds or adds by name in another table and overwrites every field; the
// texture becomes its copy in `textures`.
QV_API attr *attrCopy(attrTable *table, attr *a, textureTable *textures);
// attrCopyToModel for every attr in ring order; 1.
QV_API int attrTableMerge(model *m, attrTable *table, int copyFlags);
// A copy named "<name> <suffix>" or "<name> <suffix>N" (N 2..99); null when all are taken.
QV_API attr *attrCreateVariant(attrTable *table, attr *a, const char *suffix);

QV_EXTERN_C_END
