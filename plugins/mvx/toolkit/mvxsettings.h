// Scene-wide records of a mesh database: mesh settings, background and
// atmosphere, read from the children of the mesh data chunk 0x3D3D.
#pragma once

#include "mvxtoolkit.h"

QV_EXTERN_C_BEGIN

typedef struct MvxMeshSet {
  float masterScale;       // 1
  float shadowValue1;      // 1, 0x1400
  float shadowValue2;      // 1, 0x1460
  int16_t shadowMapSize;   // 512, 0x1420
  float shadowValue3;      // 3, 0x1450
  float ambient[3];        // 0.39216 each, 0x2100
  float settingsPoint[3];  // 0x1500
} MvxMeshSet;

enum { MVX_BG_NONE = 0, MVX_BG_SOLID = 1, MVX_BG_GRADIENT = 2, MVX_BG_BITMAP = 3 };

typedef struct MvxBackground {
  char *bitmap;            // owned; null when the file names none
  float solid[3];
  float gradientMidpoint;  // 0.5
  float gradient[3][3];
  int active;              // MVX_BG_*
} MvxBackground;

enum { MVX_ATMO_NONE = 0, MVX_ATMO_FOG = 1, MVX_ATMO_LAYERED_FOG = 2, MVX_ATMO_DISTANCE_CUE = 3 };

typedef struct MvxAtmosphere {
  float fogNearPlane, fogNearDensity, fogFarPlane, fogFarDensity; // 0, 0, 1000, 100
  float fogColour[3];
  int fogBackground;                                              // 1
  float layerLowerZ, layerUpperZ, layerDensity;                   // 0, 100, 50
  float layerColour[3];
  int layerFalloff;                                               // 0 none, 1 bit 1, 2 bit 0
  int layerBackground;                                            // 1
  float cueNearPlane, cueNearDimming, cueFarPlane, cueFarDimming; // 0, 0, 1000, 100
  int cueBackground;
  int active;                                                     // MVX_ATMO_*
} MvxAtmosphere;

QV_API void InitMeshSetMvx(MvxMeshSet **record);     // allocates when null, sets defaults (error 1)
QV_API void GetMeshSetMvx(MvxDatabase *database, MvxMeshSet **record);      // errors 2, 5, 6
QV_API void ReleaseMeshSetMvx(MvxMeshSet **record);  // frees, nulls the pointer
QV_API void InitBackgroundMvx(MvxBackground **record);
QV_API void GetBackgroundMvx(MvxDatabase *database, MvxBackground **record);
QV_API void ReleaseBackgroundMvx(MvxBackground **record);
QV_API void InitAtmosphereMvx(MvxAtmosphere **record);
QV_API void GetAtmosphereMvx(MvxDatabase *database, MvxAtmosphere **record);
QV_API void ReleaseAtmosphereMvx(MvxAtmosphere **record);

// The root of a database the record operations may read: null after error 2
// (null database), 5 (no root) or 6 (another kind of file; a material
// library is accepted when allowLibrary is set).
QV_API MvxChunk *CheckDatabaseMvx(MvxDatabase *database, int allowLibrary);

QV_EXTERN_C_END
