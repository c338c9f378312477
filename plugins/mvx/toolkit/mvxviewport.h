// The view that was current when the mesh file was saved.
#pragma once

#include "mvxtoolkit.h"

QV_EXTERN_C_BEGIN

typedef struct MvxViewport {
  int viewKind;                // 1; 8 for 0xFFFF, 9 for 18, 0 for unknown kinds
  int16_t x, y, width, height; // 0, 0, 1000, 1000
  float orthoCentre[3];
  float orthoZoom;             // 0.7395
  float userCentre[3];
  float userZoom;              // 0.7395
  float horizontalAngle;       // 20
  float verticalAngle;         // 30
  char camera[11];
} MvxViewport;

QV_API void InitViewportMvx(MvxViewport **record); // allocates when null, sets defaults (error 1)
// Reads the layout 0x7001 of the keyframe section, else of the mesh data;
// *record becomes null (freed) when the chosen chunk has no layout.
QV_API void GetViewportMvx(MvxDatabase *database, MvxViewport **record);
QV_API void ReleaseViewportMvx(MvxViewport **record);

QV_EXTERN_C_END
