// The WindowLight kind: daylight entering through a window. A solution
// surface marked as a window (SURF_WINDOW) becomes an area source whose
// brightness is the skylight on its outer side, filtered by the window's
// material, lighting the room side of its plane (the side its normal points
// to). The source is integrated over the window's patches, each a root
// sub-patch (an emitter patch, emitter.h); a sub-patch that a receiving
// point sees only partly, and whose contribution is bright enough, is split
// into four, and the children stay for the following points of the shot.
// Kind name "WindowLight". Window lights are not written to solution files:
// the lists rebuild them from the window surfaces, whose flag SURF_WINDOW3
// keeps whether each had shot.
//
// Window surface flags: SURF_WINDOW, a window; SURF_WINDOW2, an opening (a
// hole: white light, and the surface neither blocks, receives nor shoots:
// SURF_NO_SHADOW, SURF_EXCLUDED and SURF_NO_SHOOT come with it);
// SURF_WINDOW3, the window light had shot when the solution was written.
#pragma once

#include <cstdint>

#include "emitter.h"
#include "geomtypes.h"
#include "light.h"
#include "pool.h"
#include "qvapi.h"
#include "qvcolor.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

typedef struct windowLight windowLight;
typedef struct windowSubPatch windowSubPatch;

// A part of a window patch, from its light's sub-patch pool.
struct windowSubPatch {
  emitterPatch patch;            // first, so that a sub-patch is its emitter patch
  color colour;                  // window sky colour x the window's transmission here
  solPatch *windowPatch;
  windowLight *owner;
  windowSubPatch *parent;        // null for a root
  windowSubPatch *children[4];   // null until the sub-patch is split
};

// The kind record, from the WindowLight pool (16 per block).
struct windowLight {
  // 0 until the geometry is computed, then the change count the daylight colour is for.
  uint32_t stamp;
  solSurface *surface;     // the window
  float area;
  vec3 centre;             // of the window patches' corners
  box3 box;                // the window's box in the surface hierarchy
  color daylight;          // skylight on the outer side
  color skyColour;         // natural sky colour x sky irradiance on the outer side (set by prepare)
  float reserved;
  vec3 normal;             // the window's plane normal, into the room
  float shiftedOffset;     // plane offset + distance tolerance
  vec3 shift;              // -(distance tolerance) x normal: the roots' corners sit there
  int32_t patchCount;      // roots built by prepare
  windowSubPatch **roots;  // one per window patch in patch-list order; owned
  pool subPatches;         // of windowSubPatch, 64 per block
};

// ---- Records ----

// A record for the window surface (geometry to be computed, no patches),
// the surface's flags gaining SURF_WINDOW, and with opening also
// SURF_WINDOW2, SURF_NO_SHOOT, SURF_EXCLUDED and SURF_NO_SHADOW (through
// surfSetFlags). Null after messageSetLastError when the pool is exhausted
// or not set up (the surface is then unchanged).
QV_API windowLight *windowLightCreate(solSurface *surface, int opening);
// The light of a record, its flags ORed with the natural light's sky
// flags; null after messageSetLastError (the record is then still the caller's).
QV_API light *windowLightNewLight(windowLight *record);
// 1 when the record belongs to the surface.
QV_API int windowLightIsOf(const windowLight *record, const solSurface *surface);
// Sets SURF_WINDOW3 on the window surface when shot, else clears it.
QV_API void windowLightMarkShot(windowLight *record, int shot);
// On sets the opening flags of windowLightCreate; off clears SURF_WINDOW2
// and keeps the others.
QV_API void windowLightSetOpening(windowLight *record, int on);

// ---- Settings (process-wide) ----

// A partly visible sub-patch is split only when the luminance of its
// contribution exceeds the threshold (10.0 until set).
QV_API void windowLightSetSubdivisionThreshold(float threshold);
QV_API float windowLightGetSubdivisionThreshold(void);
// ... and its area exceeds this, divided by the square of the receiver's
// mean patch resolution (0.0 until set).
QV_API void windowLightSetMinElementArea(float area);
QV_API float windowLightGetMinElementArea(void);
// A receiver farther than this many times the window's largest extent uses
// the disc form factor (1.5 until set); negative values become 0.
QV_API void windowLightSetSeparation(float factor);

// ---- Registration ----

// First call: sets up the pool; later calls: empty it first (lightsInit calls it).
QV_API void windowLightRegister(void);
// Empties the pool; every record becomes invalid.
QV_API void windowLightUnregister(void);
// Bytes of the record pool.
QV_API unsigned windowLightMemSize(void);
// The kind's operation table and registry row.
QV_API extern const lightClass windowLightClass;
QV_API lightKind windowLightKind(void);

QV_EXTERN_C_END
