// The solution API: the door through which the programs and the plug-ins
// reach the radiosity solution; it stands above the scene database, the
// engine and the rendering modules, which reach each other through their own
// headers. There is one solution per process; the API creates and frees
// it, reads and writes it, runs the progressive-refinement loop, answers
// statistics and colour queries, exposes the solution's tables and search
// paths, creates and edits lights and surfaces, and forwards ray tracing and
// selection to the modules that do the work. Most entries are thin
// forwarders to those modules.
#pragma once

#include <cstdint>
#include <cstdio>

#include "arealight.h"
#include "dirlight.h"
#include "geomtypes.h"
#include "gllight.h"
#include "lid.h"
#include "light.h"
#include "linearlight.h"
#include "pathlist.h"
#include "pointlight.h"
#include "progressive.h"
#include "qvapi.h"
#include "qvcolor.h"
#include "scenetypes.h"
#include "solmesh.h"
#include "solbuild.h"
#include "solcurrent.h"
#include "solnames.h"
#include "solsel.h"
#include "soltonemap.h"
#include "windowlight.h"

typedef struct view view;
typedef struct toneMap toneMap;
typedef struct textureImage textureImage;
typedef struct naturalLightSettings naturalLightSettings;
typedef struct naturalLight naturalLight;

QV_EXTERN_C_BEGIN

// ---- Building the mesh and windows: solbuild.h ----

// ---- Life cycle ----
//
// Most entries below do nothing while no solution is loaded (solIsValid
// 0) and return the value their comment gives for that case.

// The nine figures solGetStatistics reports, in this order.
typedef struct solStatistics {
  int32_t surfaces;
  int32_t singlePatchSurfaces;  // surfaces with exactly one patch
  int32_t patches;
  int32_t elementNodes;         // inner and leaf nodes of every element tree
  int32_t displayElements;      // triangles the display draws
  int32_t vertices;             // element vertices of every kind
  int32_t iterations;
  float unshotRatio;            // solUnshotRatio
  int32_t visibilityMode;
} solStatistics;

// Creates the solution database: own view and tables, processing defaults,
// the mesh modules, the light registry and lists. 1, or 0 when the view
// cannot be initialised. Not for a database that was not freed.
QV_API int solInit(int hiddenLayers);
// Releases everything solInit made; 1.
QV_API int solFree(void);
// Empties the own tables and points the current tables at the given ones
// (null: the own one), copying the view over the current view; the mesh,
// the lights and the iteration count start anew. The solution is not valid after.
QV_API void solSetTables(const view *v, attrTable *attrs, textureTable *textures,
                         layerTable *layers, lampTable *sources);
// Builds the hierarchy and intersection records, makes sure the sun and sky
// exist and marks the solution valid; 1, or 0 after messageSetLastError
// when memory ran out while preparing.
QV_API int solPrepare(void);
// Replaces the solution by a solution file (a non-null name is stored as
// the read name first; none: the standard input) and prepares it, with the
// progress running on to 1.0. The file's version; -1 after
// messageSetLastError; for versions 1 and 2 the companion-file codes -2 to
// -5 of solReadNamedFile. Steps -1 read the header only and prepare nothing.
QV_API int solReadFile(const char *name, progressFunc progress, int steps);
// Adds a solution file to the loaded solution and prepares it again; 1, or
// 0 after messageSetLastError.
QV_API int solMergeFile(const char *name, progressFunc progress, int steps);
// Writes the solution (a non-null name is stored as the write name first;
// none: the standard output); visibleLayers writes only the surfaces and
// lights on layers that are visible or on. 1, or 0 after messageSetLastError.
QV_API int solWriteFile(const char *name, progressFunc progress, int steps, int visibleLayers);
// 1 when the file's first line begins with the solution file's magic text;
// 0 otherwise, after message 6434 when it cannot be opened.
QV_API int solIsSolutionFile(const char *name);
// Restarts the radiosity on the same mesh; 1, or 0 with no solution.
QV_API int solReset(void);

// ---- The loop ----

// One step; 1 after it, 0 with no solution or when nothing is left to do.
QV_API int solIterate(void);
// Steps until nothing is left; the solution is no longer valid after. 1, or 0 with no solution.
QV_API int solIterateAll(void);
// The description filled with the next shooter; null for null, with no
// solution or when nothing is left (set is cleared first).
QV_API shooterInfo *solNextShooter(shooterInfo *info);
// Shoots the described shooter; 1, or 0 with no solution.
QV_API int solShoot(shooterInfo *info);
// The function the shots poll with 1 (null: none).
QV_API void solSetAbortCallback(radAbortFunc callback);
QV_API int solWasAborted(void);
// Nonzero once memory ran out during a step (radMemoryRanOut: 2 when the
// step cannot be resumed); a program that frees memory of its own when an
// allocation fails sets 1, so that no element is split any more.
QV_API int solMemoryRanOut(void);
QV_API void solSetMemoryRanOut(int flag);
// 1 when no light is left to shoot; 0 with no solution.
QV_API int solLightsShot(void);
// Pending light power plus unshot surface energy over the total light
// power (gross magnitudes), at most 1; 0.0 without light power.
QV_API float solUnshotRatio(void);
// Fills the record; 1, or 0 with no solution.
QV_API int solGetStatistics(solStatistics *statistics);
// Bytes held by the solution's modules.
QV_API double solMemSize(void);
// The same with the mesh refined down to the element size; 2147483647.0 at most.
QV_API double solMemEstimate(float elementSize);
// Shoots patches only from now on.
QV_API void solSkipLights(void);
QV_API int solGetIterationCount(void);

// ---- Tables, view and settings ----

// The valid flag, the current view and tables: solcurrent.h.
// solSetDefaults; 1.
QV_API int solRestoreDefaults(void);
// A defaults file or stream applied to / written from the settings
// (defaults.h): 1, or 0 when the reader returns -1 or the writer fails.
// The stream reader passes the version on as its paths-only argument.
QV_API int solReadDefaultsFile(const char *name);
QV_API int solWriteDefaultsFile(const char *name);
// Reads a defaults file without applying it: 1, or 0 after the message
// solReadDefaultsFile would give.
QV_API int solCheckDefaultsFile(const char *name);
QV_API int solReadDefaultsAscii(FILE *stream, int version);
QV_API int solWriteDefaultsAscii(FILE *stream);
// The display tone map: solGetToneMap (soltonemap.h).

// The natural-light settings (natlight.h).
QV_API void solSetNaturalLight(const naturalLightSettings *settings);
QV_API void solSetNaturalLightOn(int on);
QV_API void solSetNaturalLightExterior(int exterior);
QV_API const naturalLight *solGetNaturalLight(void);
QV_API int solIsNaturalLightOn(void);
QV_API int solIsNaturalLightExterior(void);
QV_API void solSetSkyShadowsAccuracy(float accuracy);
QV_API float solGetSkyShadowsAccuracy(void);
QV_API int solReadNaturalLightAscii(FILE *stream);
QV_API int solWriteNaturalLightAscii(FILE *stream);

// ---- Surfaces and surface points ----
//
// A point is valid when it names a surface and a patch; entries given an
// invalid point return 0 (0.0, null) and change nothing.

QV_API int solPointIsValid(const surfacePoint *point);
// Deletes one surface from the list; 0 for null.
QV_API int solDeleteSurface(solSurface *surface);
// Removes the layer's surfaces, deletes every light on it (lights that are
// off or already deleted lose the layer) and deletes the layer from the
// current layer table: layerTableDelete's result.
QV_API int solDeleteLayer(layer *l);
// Area of the visible shooting surfaces; -1 with no solution.
QV_API float solGetTotalArea(void);
// Every surface and layer of the current table with the old attr gets the new one; 1.
QV_API int solReplaceAttr(attr *oldAttr, attr *newAttr);
// 1 when a layer of the current table or a surface uses the attr.
QV_API int solAttrInUse(const attr *a);
// 1 when a surface or a light lies on the layer.
QV_API int solLayerInUse(const layer *l);
QV_API int solPointSetAttr(const surfacePoint *point, attr *a);
QV_API attr *solPointGetAttr(const surfacePoint *point);
QV_API layer *solPointGetLayer(const surfacePoint *point);
// The box of the surface hierarchy; 0 without one or with no solution.
QV_API int solGetBounds(vec3 *min, vec3 *max);
// The remembered / a newly computed scene box.
QV_API void solGetSceneBounds(vec3 *min, vec3 *max);
QV_API void solComputeSceneBounds(vec3 *min, vec3 *max);
// The ambient term and the largest luminances: solcurrent.h.
// Eight colours: incident and reflected at the point, the surface's
// average, darkest and brightest vertex colours each with its reflected colour.
QV_API int solPointGetColors(const surfacePoint *point, color colours[8]);
// The fraction of the point's surface whose incident / reflected luminance
// reaches the level; 0.0 for an invalid point.
QV_API float solPointFractionAbove(const surfacePoint *point, float level);
QV_API float solPointReflectedFractionAbove(const surfacePoint *point, float level);
// Surface flags 0x1000 and 0x2000 as 0/1.
QV_API int solPointGetWindowFlags(const surfacePoint *point, int *window, int *window2);
// Flags 0x1, 0x2, 0x40 as 0/1, a 0, flag 0x800 and the mean patch resolution.
QV_API int solPointGetSurfaceFlags(const surfacePoint *point, int *noShadow, int *excluded,
                                   int *noShoot, int *zero, int *litTexture, float *resolution);
// Flags 0x1, 0x2, 0x40, the mean patch resolution, flags 0x1000, 0x2000, a
// 0, flags 0x800, 0x100 and 0x8; null places skipped; 0 for a null surface.
QV_API int solSurfaceGetFlags(const solSurface *surface, int *noShadow, int *excluded,
                              int *noShoot, float *resolution, int *window, int *window2,
                              int *zero, int *litTexture, int *normals, int *oneSided);
// Moves the position onto the nearest patch-root corner of the point's
// surface; 0 when it has no patch.
QV_API int solSurfaceNearestVertex(const surfacePoint *point, vec3 *position);
// Sets (set) or scales the resolution of the point's patch, or of every
// patch of its surface; the new value or their mean. 0.0 for an invalid
// point or a value not above 0.
QV_API float solPointSetResolution(const surfacePoint *point, float value, int set,
                                   int wholeSurface);
// Set or clear surface flag 0x1, 0x2, 0x40 or 0x800; 0 for null.
QV_API int solSurfaceSetNoShadow(solSurface *surface, int on);
QV_API int solSurfaceSetExcluded(solSurface *surface, int on);
QV_API int solSurfaceSetNoShoot(solSurface *surface, int on);
QV_API int solSurfaceSetLitTexture(solSurface *surface, int on);
// solSurfaceSetTextureOrientation on the point's surface.
QV_API int solPointSetTextureOrientation(const surfacePoint *point, const vec3 *v0,
                                         const vec3 *v1, const vec3 *v2, uint16_t flags);
typedef int (*solSurfaceFunc)(solSurface *surface);
// Calls the function for each surface in order until it returns 0; 0 when
// stopped early, else 1.
QV_API int solForEachSurface(solSurfaceFunc function);

// ---- Picking ----

// The first surface hit by the ray through the pixel under the inverse of
// the view-projection matrix (ray mode: 1 hits front faces only). 1 with
// the hit copied into the non-null outputs; 0 on a miss, with the pixel's
// point on z = 0 in position and a point naming no surface.
QV_API int solPickRay(const mat4 *matrix, float x, float y, int rayMode, surfacePoint *point,
                      vec3 *position);
// solPickRay into one static record: that record, or null on a miss.
QV_API surfacePoint *solPickPoint(const mat4 *matrix, float x, float y, int rayMode);
// The light nearest the screen point; null when none.
QV_API light *solPickLight(const mat4 *matrix, float x, float y);
// Lights whose outline lies in the screen rectangle (any point with
// `any`): the count and a new array (solFreeArray), -1 when it cannot be had.
QV_API int solLightsInRect(const mat4 *matrix, float xMin, float xMax, float yMin, float yMax,
                           int any, light ***lights);
// Releases an array the API handed out; null does nothing.
QV_API void solFreeArray(void *array);

// ---- Ray tracing (shade.h, screengrid.h, preview.h) ----
//
// Those that need a solution return 0 without one.

// The colour of rays that hit nothing; null is black.
QV_API void solRaySetBackground(const color *background);
// shadeHasShotLights; 0 with no solution.
QV_API int solRayHasShotLights(int artificial, int natural, int allLayers);
// Keeps the back-face culling flag for the screen grid, then shadeBegin
// with the other six; 1, or 0 with no solution.
QV_API int solRayBegin(int cullBackFaces, int depth, int artificial, int natural, int allLayers,
                       int texturesOn, int reshoot);
// shadeFrameBegin (the screen grid of a frame); 1, or 0 with no solution.
QV_API int solScreenGridBuild(int width, int height, const mat4 *clip, float nearPlane,
                              float farPlane);
// The eye ray through image point (x, y) with the kept culling flag
// (shadeScreenRayColor): 0 when it hits nothing, else 1.
QV_API int solRayTracePixel(float x, float y, float spread, color *colour, color *transmission,
                            int *key);
// Colour along a given ray (shadeRayColor): 0 when it hits nothing, else 1.
QV_API int solRayTraceRay(ray *r, color *colour, color *transmission, int *key);
// Frees the screen grid / ends the shading run; 1, or 0 with no solution.
QV_API int solScreenGridFree(void);
QV_API int solRayEnd(void);
// The material preview (shadeMaterialPreview); 1.
QV_API int solRayPixelColor(attr *a, int n, unsigned char *buffer, int flags,
                            textureImage *reflection, textureImage *background,
                            float size, int (*progress)(int row, void *user), void *user);
QV_API int solRayPreviewMaterial(attr *a, int n, unsigned char *buffer, int flags,
                                 textureImage *reflection,
                                 textureImage *background, float size,
                                 int (*progress)(int row, void *user), void *user);

// ---- Selection (solsel.h) ----
//
// Entries acting on the selected surfaces pass over those on a layer that
// is off (a surface with no layer counts as on).

// Toggles the surface the pixel's ray hits (solPickRay); 1, or 0 when
// nothing is hit or the selection cannot grow.
QV_API int solPickToggle(const mat4 *matrix, float x, float y, int rayMode);
// Toggles the point's surface; 0 for an invalid point or when the selection cannot grow.
QV_API int solSelectToggle(const surfacePoint *point);
// Takes back the last addition; 1.
QV_API int solSelectUndo(void);
// Empties the selection; 1.
QV_API int solSelectNone(void);
// Adds every surface on a layer that is on; 1, or 0 when the selection cannot grow.
QV_API int solSelectAll(void);
// 1 when the selection is not empty.
QV_API int solHasSelection(void);
// Adds the surfaces on layers that are on whose attr is one of the count
// given; 1, or 0 when the selection cannot grow.
QV_API int solSelectByAttr(struct attr *const *attrs, int count);
// The selection's box (solSelBounds); 0 for a null box.
QV_API int solGetSelectionBounds(box3 *box);
// Deletes the selected surfaces; 1.
QV_API int solDeleteSelected(void);
// The rectangle pick of solSelInRect between the corners min and max; 1,
// or 0 when a corner is null or the selection cannot grow.
QV_API int solSelectInRect(const mat4 *matrix, const vec2 *min, const vec2 *max, int allCorners,
                           const solSelFilter *filter, int sense);
// Mean, darkest and brightest incident colours of the selected surfaces,
// each followed by its reflection (solSelColors); 0 for a null array.
QV_API int solSelectedColors(color colours[6]);
// The surface changes of solsel.h over the selected surfaces; 1.
QV_API int solSelectedSetAttr(struct attr *a);
QV_API int solSelectedSetLayer(struct layer *l);
QV_API int solSelectedSetNoShadow(int on);
QV_API int solSelectedSetExcluded(int on);
QV_API int solSelectedSetNoShoot(int on);
QV_API int solSelectedClearWindowMark(void);
QV_API int solSelectedSetLitTexture(int on);
QV_API int solSelectedSetResolution(float value, int set);
// 1 when a selected surface lies on a layer without LAYER_VISIBLE.
QV_API int solSelectedOnPartialLayer(void);
// solSelSetWindow: 1, or 0 when a surface had no window light to remove.
QV_API int solSelectedSetWindow(int on, int value, int *allTransmit);
// Resets the mesh of every selected surface on a layer that is on
// (surfResetMesh), then empties the selection; 1.
QV_API int solResetSelectedMesh(void);

// ---- Lights ----

// The window surface of a WindowLight shooter: solShooterWindowSurface (progressive.h).
// 1 when a window light exists (on a layer that is on, with visibleOnly); 0 with no solution.
QV_API int solHasWindowLights(int visibleOnly);
// Lights that are on, on layers that are on.
QV_API int solCountLightsOn(void);
// Shoots the light outside the lists (negatively with the flag); 1, or 0
// with no solution or for null.
QV_API int solShootLightDirect(light *l, int negative);
QV_API int solLightIsShot(const light *l);
// The sorted distinct light names as a new null-terminated array
// (solFreeNames): the count, or -1 when it cannot be had.
QV_API int solLightNames(char ***names);
QV_API void solFreeNames(char **names);
// Lights with the name and second name (null: any): the count, with a new
// array (solFreeArray) only when it is 1 or more.
QV_API int solFindLights(const char *name, const char *name2, light ***lights);
// The light's layer; 0 (null) for a null light.
QV_API int solLightSetLayer(light *l, layer *onLayer);
QV_API layer *solLightGetLayer(const light *l);
// The user flags: takes part in ray-traced lighting (0x100), casts shadows
// (0x200 clear), direct light in the solution (0x400 clear). Changing 0x200
// or 0x400 of a shot light replaces it: the light to keep is returned.
QV_API void solLightSetFlag100(light *l, int on);
QV_API int solLightGetFlag100(const light *l);
QV_API light *solLightSetFlag200(light *l, int on);
QV_API int solLightGetFlag200(const light *l);
QV_API light *solLightSetFlag400(light *l, int on);
QV_API int solLightGetFlag400(const light *l);
// The light's exitance; 0 for null.
QV_API int solLightGetExitance(const light *l, color *exitance);
// The natural-light sun / sky flags, applied to the sun light / to every
// natural light that is not the sun when a solution is loaded. The getters
// answer 0 or 1.
QV_API void solSunSetFlag100(int on);
QV_API void solSunSetFlag200(int on);
QV_API void solSunSetFlag400(int on);
QV_API int solSunGetFlag100(void);
QV_API int solSunGetFlag200(void);
QV_API int solSunGetFlag400(void);
QV_API void solSkySetFlag100(int on);
QV_API void solSkySetFlag200(int on);
QV_API void solSkySetFlag400(int on);
QV_API int solSkyGetFlag100(void);
QV_API int solSkyGetFlag200(void);
QV_API int solSkyGetFlag400(void);
// The sun (0x2) / the "SkyLight": pending and not deleted, else shot; or null.
QV_API light *solLightFindSun(void);
QV_API light *solLightFindSky(void);
// lightListsDelete's result.
QV_API int solLightDelete(light *l);
// Store a copy of the text (null clears); 0 for a null light or when memory runs out.
QV_API int solLightSetName(light *l, const char *name);
QV_API int solLightSetName2(light *l, const char *name);
QV_API const char *solLightGetName(const light *l);
QV_API const char *solLightTypeName(const light *l);

// ---- Light creators and parameters ----

// Each kind's creator and parameters stand in its header: solCreateDirLight
// and solGetDirLightParams in dirlight.h, and so on for PointLight,
// LinearLight, AreaLight and GLLight.

// ---- File names and search paths: solnames.h ----

QV_EXTERN_C_END
