// Materials of a mesh database or a material library: material entries
// 0xAFFF under the mesh data 0x3D3D, or under the root 0x3DAA of a library.
#pragma once

#include "mvxtoolkit.h"

QV_EXTERN_C_BEGIN

enum { MVX_MAP_SLOTS = 16 };

typedef struct MvxMap {
  char file[13];             // 0xA300
  float strength;            // 0x0030 x 0.01 or 0x0031
  int tiling;                // flags 0xA351: 1 bit 0 clear, 2 bits 0 and 4 set, 3 only bit 0; 1
  uint8_t mirror;            // flags bit 1
  uint8_t flagBits[6];       // flags bits 3, 5, 6, 7, 8 and 9
  float blur;                // 0xA353
  float scale[2];            // 0xA354, 0xA356: 1, 1
  float offset[2];           // 0xA358, 0xA35A
  float rotation;            // 0xA35C, degrees
  int tintKind;              // 0 none, 1 flags bit 7, 2 flags bit 9
  float colours[5][3];       // 0xA360, 0xA362, 0xA364, 0xA366, 0xA368
  int extraSize;
  unsigned char *extraData;  // owned, the map's 0xA320 to 0xA338 chunk
} MvxMap;

typedef struct MvxMaterial {
  char name[17];             // 0xA000
  float ambient[3], diffuse[3], specular[3]; // 0xA010, 0xA020, 0xA030: byte colours, else float ones
  float shininess, shininessStrength;        // 0xA040, 0xA041, 0..1
  float reflection;          // 0xA053
  float transparency;        // 0xA050, 0..1
  float furtherPercentage;   // 0xA052, negated by a later 0xA08A
  float selfIllumination;    // 0xA084, 0..1
  float storedValue;         // 0xA087: 1
  int shading;               // 0xA100: 3; 0 after 0xA085
  uint8_t selfIlluminated;   // 0xA080
  uint8_t faceMapped;        // 0xA088
  uint8_t optionFlags[6];    // 0xA081, 0xA083, 0xA08C, 0xA08E, 0xA240, 0xA250
  MvxMap maps[MVX_MAP_SLOTS]; // 0xA200 (the first texture map), then the further slots
  int reflectionFlags;       // 0xA310: 0
  int reflectionValues[2];   // 0xA310: 100, 1
} MvxMaterial;

// Number of material entries; 0 on error.
QV_API int GetMaterialCountMvx(MvxDatabase *database);
// Fills the record (allocated when *record is null) of the index-th material
// entry in list order; nothing when the index is out of range.
QV_API void GetMaterialByIndexMvx(MvxDatabase *database, int index, MvxMaterial **record);
QV_API void ReleaseMaterialMvx(MvxMaterial **record); // frees the record and its maps' data, nulls the pointer
// Rebuilds the material list (entries with the names of their 0xA000) when stale.
QV_API void UpdateMaterialListMvx(MvxDatabase *database);

QV_EXTERN_C_END
