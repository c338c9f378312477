// Lights of a mesh database: named objects 0x4000 holding a light 0x4600,
// spotlights when the light has a spot chunk 0x4610, omni lights otherwise.
#pragma once

#include "mvxtoolkit.h"

QV_EXTERN_C_BEGIN

typedef struct MvxSpot {
  float target[3];         // 1, 1, 1
  float hotspot, falloff;  // degrees, 44 and 45
  float values[3];         // 0x4656, 0x4657, 0x4658: 0, 1, 1
  int optionFlags[2];      // presence of 0x4627, 0x4651
  uint8_t optionBytes[2];  // presence of 0x4650, 0x4652
  float shadowValues[2];   // 0x4641: 1, 3
  int16_t shadowMapSize;   // 0x4641: 512
  uint8_t localShadow;     // 1 when 0x4641 is present
  uint8_t castsShadows;    // 1 when 0x4630 or 0x4640 is present
  char bitmap[13];         // 0x4653
  uint8_t hasBitmap;       // 1 when 0x4653 is present
} MvxSpot;

typedef struct MvxLight {
  char name[11];
  float position[3];
  float colour[3];         // 0.70885 each
  float multiplier;        // 1, 0x465B
  int optionFlags[2];      // presence of 0x4620, 0x4625
  float ranges[2];         // 0x4659, 0x465A: 10, 100
  int excludedCount;
  char (*excluded)[11];    // owned, every 0x4654 in file order
  MvxSpot *spot;           // owned, spotlights only
} MvxLight;

// Omni lights and spotlights, each counted in object-list order; 0 on error.
QV_API int GetOmnilightCountMvx(MvxDatabase *database);
QV_API int GetSpotlightCountMvx(MvxDatabase *database);
// Fill the record (allocated when *record is null) of the index-th light of
// the kind; nothing when the index is out of range.
QV_API void GetOmnilightByIndexMvx(MvxDatabase *database, int index, MvxLight **record);
QV_API void GetSpotlightByIndexMvx(MvxDatabase *database, int index, MvxLight **record);
// Fill the record of the named object with that exact name; error 8 when it
// is not a light of the kind asked for, nothing when no object has the name.
QV_API void GetOmnilightByNameMvx(MvxDatabase *database, const char *name, MvxLight **record);
QV_API void GetSpotlightByNameMvx(MvxDatabase *database, const char *name, MvxLight **record);
QV_API void ReleaseLightMvx(MvxLight **record); // frees the record and what it owns, nulls the pointer

QV_EXTERN_C_END
