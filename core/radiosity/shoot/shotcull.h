// Receiver culling: which receivers no shadow ray of the current shot can
// reach, so that a shot costs what its shooter can see.
//
// The shooter (a point light, or a shooting patch) is enclosed in a box
// whose six faces are covered without gaps by opaque occluder patches lying
// in axis-aligned planes (the walls, floor and ceiling of a closed room).
// Every segment from the shooter to a point outside that box crosses one of
// the faces and so is blocked by the opaque occluder tree: receivers outside
// the box cannot receive any light, and a shot leaves them as they were
// apart from the subdivision that element size alone asks for. A shooting
// patch in such a plane needs no cover behind it, where it sends nothing.
//
// Receivers are culled only when the shot would trace shadow rays at all
// (not for QV_CULLING=0, lights without shadows, visibility modes that skip
// the rays); culling changes no result, only the work.
#pragma once

#include "geomtypes.h"
#include "light.h"
#include "qvapi.h"
#include "solmesh.h"
#include "surftree.h"

QV_EXTERN_C_BEGIN

// Works out the enclosure of the light for the shot about to start; culling
// stays off for the shot when it cannot be had. The occluder trees must be
// up to date.
QV_API void shotCullBegin(const light *l);
// Ends the shot's culling.
QV_API void shotCullEnd(void);
// 1 while the current shot culls receivers.
QV_API int shotCullActive(void);
// 1 when no shadow ray of the current shot reaches a point of the box (a
// surface's or a subtree's box of the surface hierarchy); 0 when it may, or
// when the shot does not cull.
QV_API int shotCullBox(const box3 *box);
// The shooter's enclosure of the current shot; 0 when it has none.
QV_API int shotCullEnclosure(box3 *box);

// A surface that an unlit shot leaves exactly as it is (no element split,
// no sum changed) is marked; the mark holds until the surface is shot with
// light or the mesh or its settings change. 1 when the surface is marked.
QV_API int shotCullSettled(const solSurface *surface);
QV_API void shotCullMarkSettled(solSurface *surface);
QV_API void shotCullForget(solSurface *surface);
// Drops every mark: the surfaces, their element trees or their energy
// changed outside shooting.
QV_API void shotCullNewEpoch(void);
// 1 when every surface under the node of the base hierarchy is marked, as
// counted when the last culled shot began and kept since by the marks; 0
// when one may not be, or the counts are out of date.
QV_API int shotCullSubtreeSettled(const surfTreeNode *node);

QV_EXTERN_C_END
