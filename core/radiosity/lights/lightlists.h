// The solution's lights, each on one of two lists: pending (still to shoot,
// deleted lights waiting for their negative shot among them) and shot (their
// energy is in the solution). Progressive refinement takes the brightest
// pending light, shoots it and marks it shot. The module also keeps the
// cached power sums that drive termination, the queries of the solution API
// and the light section of the solution file.
#pragma once

#include <cstdio>

#include "geomtypes.h"
#include "light.h"
#include "qvapi.h"
#include "qvcolor.h"
#include "scenetypes.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

// ---- List primitives (pending and shot lists are twins) ----

// First call: sets up the node pool; later calls: end the list (its lights
// freed) first. The list is empty.
QV_API void pendingListBegin(void);
QV_API void shotListBegin(void);
// Empties the list, freeing its lights when asked; the nodes are kept for reuse.
QV_API void pendingListClear(int freeLights);
QV_API void shotListClear(int freeLights);
// Clears with freeing, then frees the node pool.
QV_API void pendingListEnd(void);
QV_API void shotListEnd(void);
// The list's own cursor: back to the head / the light there and on (null at the end).
QV_API void pendingListRewind(void);
QV_API light *pendingListNext(void);
QV_API void shotListRewind(void);
QV_API light *shotListNext(void);
// Unlinks the head; its light, or null when empty.
QV_API light *pendingListPop(void);
QV_API light *shotListPop(void);
// Appends; the pending list clears 0x8, the shot list sets 0x8 and clears
// 0x800. 0 after messageSetLastError when no node can be had (not listed).
QV_API int pendingListAdd(light *l);
QV_API int shotListAdd(light *l);
// Unlinks a light (not freed); 1 when it was listed, 0 when not.
QV_API int pendingListRemove(light *l);
QV_API int shotListRemove(light *l);
// 1 when the light is on the pending list (compares addresses only, so a
// light that has been freed may be asked about).
QV_API int pendingListHas(const light *l);
QV_API unsigned pendingListMemSize(void);
QV_API unsigned shotListMemSize(void);
// Both node pools and lightsMemSize.
QV_API unsigned lightListsMemSize(void);
// The light to shoot next: the first deleted light that is on with power
// above 0, else the strongest light that is on and on a layer that is on
// (the first of equals), or null when none has power above 0.
QV_API light *pendingListBrightest(void);
// pendingListBrightest, unlinked from the pending list.
QV_API light *pendingListTakeBrightest(void);

// ---- Both lists ----

// First call: empty lists; later calls: the listed lights go with the
// registry's pools (lightsFree), then empty lists. Sums stale.
QV_API void lightListsInit(void);
// Ends both lists; their lights are freed.
QV_API void lightListsFree(void);
// Empties both lists, freeing their lights. Sums stale.
QV_API void lightListsReset(void);
// Appends to the pending list and returns the light; a sun or sky that is
// not deleted, while one is listed, is not added and the listed one is
// returned (the caller keeps the new one). Null for null, or after
// messageSetLastError when no node can be had.
QV_API light *lightListsAdd(light *l);
// Adds a new sun and a new sky when the lists have none; the listed sky
// or the result of adding the new one. Built with the sun and sky kinds.
QV_API light *lightListsEnsureSunSky(void);
// Makes every light pending again, the former shot lights first; deleted
// lights are freed and no light keeps 0x8 or 0x800. Sums stale.
QV_API void lightListsRestart(void);
// The light that just shot leaves the pending list: freed when it was a
// deletion, else onto the shot list. 1, or 0 when it is not pending.
QV_API int lightListsMarkShot(light *shot);
// A pending light is unlinked and freed; a shot light goes back to the
// pending list as a deletion (0x4). 1 when it was listed, else 0. Sums stale.
QV_API int lightListsDelete(light *l);
// Sets "casts shadows" (1) or not. A shot light is replaced: its copy with
// the value goes pending, the old record becomes a deletion; the copy is
// returned. Otherwise the value is stored and the light returned.
QV_API light *lightSetFlag200(light *l, int value);
// Sets "direct light in the solution" (1) or not. On a shot light: for 1,
// a copy that shoots the direct light only (0x800) replaces it and is
// returned (the old record is freed); for 0, a deleted copy with 0x800
// takes the direct light back out and the old record, now with 0x400,
// stays shot and is returned. Otherwise the value is stored.
QV_API light *lightSetFlag400(light *l, int value);

// Cached sums, recomputed after an edit or a natural-light change. Pending:
// lights that are on and lack 0x800, deleted ones subtracting from net.
QV_API void lightListsPendingPower(color *net, color *gross);
// Total: pending lights that are on (deleted ones subtract from net) and
// shot lights that are on.
QV_API void lightListsTotalPower(color *net, color *gross);

// Lights that are on (pending ones not deleted); with visibleOnly, not
// those whose layer lacks the on flag 0x200.
QV_API int lightListsCountOn(int visibleOnly);
// 1 when a light of either list has the layer.
QV_API int lightListsUseLayer(const layer *l);
// Iterates what lightListsCountOn counts, pending first, on the lists' own
// cursors (no other walk of the cursors may run meanwhile); null after the last.
QV_API void lightIterReset(void);
QV_API light *lightIterNext(int visibleOnly);
// The first sun (0x2) or "SkyLight": pending and not deleted, else shot; or null.
QV_API light *lightListsFindSun(void);
QV_API light *lightListsFindSky(void);
QV_API light *lightListsBrightest(void);
// 1 when no shot light is natural.
QV_API int lightListsNoNaturalShot(void);

// ---- Screen queries and names ----

// The light nearest to a screen point after the view matrix (perspective
// divide included), of the pending lights not deleted and the shot lights
// that are not natural and not on a layer without the visible flag 0x100;
// the first of equals; null when none.
QV_API light *lightListsPick(const mat4 *view, float x, float y);
// The same lights whose outline lies in the screen rectangle (all points,
// or any with `any`; no points counts as inside). Their number, with a new
// array in *lights (null when none; free() it); -1 after
// messageSetLastError when the array cannot be had.
QV_API int lightListsInRect(const mat4 *view, float xMin, float xMax, float yMin, float yMax,
                            int any, light ***lights);
// The distinct names (second names) of the lights lightListsCountOn(0)
// counts, sorted, as a new null-terminated array of new strings (free with
// nameArrayFree); the count, or -1 (array null) after messageSetLastError.
QV_API int lightListsNames(char ***names);
QV_API int lightListsNames2(char ***names);
// Frees each string up to the null entry, then the array; null does nothing.
QV_API void nameArrayFree(char **names);
// Those lights whose name and second name equal the ones given (null: any;
// both null match nothing). The count; a new array in *lights only when it
// is 1 or more (free() it); -1 after messageSetLastError.
QV_API int lightListsFindByNames(const char *name, const char *name2, light ***lights);

// ---- Window lights ----

// WindowLight lights on both lists, deleted ones included; with
// visibleOnly, not those whose layer lacks the on flag 0x200.
QV_API int lightListsCountWindows(int visibleOnly);
// The first WindowLight of the surface, pending then shot, or null.
QV_API light *lightListsFindWindow(const solSurface *surface);
// Creates the window light of a surface, onto the shot list when `shot`,
// else pending. Built with the window kind.
QV_API light *lightListsAddWindow(solSurface *surface, int opening, int shot);
// Frees every WindowLight of the surface; the surface loses 0x1000 and, when
// it was an opening (0x2000), 0x2000, 0x40, 0x2 and 0x1. 1 when one went.
QV_API int lightListsRemoveWindows(solSurface *surface);

// ---- Light section of the solution file ----

// Every pending light, then every shot light (lightWrite), then ".";
// 1, or 0 when one fails.
QV_API int lightListsWrite(FILE *stream, int layerFilter, layerTable *filtered);
// Reads lights up to "." onto the list their state names (shot or
// pending); a second sun or sky is freed. 1, or 0 when a light cannot be
// read (those read before stay listed).
QV_API int lightListsRead(FILE *stream, int merge, layerTable *mergedLayers);

QV_EXTERN_C_END
