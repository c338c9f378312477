// Light icons and highlights: what the interactive host marks in the view.
// A light or lamp socket is shown as a small sphere at its position, its
// geometry (a line, a polygon outline) and a wire web of its luminous
// intensity distribution; selected surfaces, patches, blocks, instances and
// entities are outlined. Everything but lightIconDrawWeb draws inside the
// highlight bracket, which switches to a thick outline mode and a highlight
// colour and keeps off the false-colour legend.
#pragma once

#include "geomtypes.h"
#include "lid.h"
#include "progressive.h"
#include "qvapi.h"
#include "scenetypes.h"
#include "solmesh.h"

typedef struct light light;

QV_EXTERN_C_BEGIN

// ---- The bracket ----

// Saves the display mode and colour level, sets line width 2, the highlight
// words 1, 2, 3, mode 167 (highlight nonzero) or 198, and the level's colour;
// in false-colour mode scissors away the bottom tenth of the viewport.
QV_API void highlightBegin(int highlight);
// Restores what highlightBegin changed; line width 1.
QV_API void highlightEnd(void);
// A bracket with nothing drawn (sets the three highlight words).
QV_API void highlightReset(void);
// The highlight colour level: 2 yellow, 3 green, 4 blue, others red;
// values outside 0..4 store 1.
QV_API void displaySetHighlightColor(int level);

// ---- Icons ----

// The icon of a light (points, lines, area and GL lights; other kinds draw
// nothing); a given lid replaces the light's own in the web. Null draws nothing.
QV_API void lightIconDraw(light *l, int highlight, const lid *distribution);
// The icon of a lamp socket with the caller's state (no bracket); the web is
// left out without a lid.
QV_API void lightIconDrawWeb(const lampSocket *socket, const lid *distribution);
// In a bracket, the socket's icon translated by minus the base point and a
// cross at the base point.
QV_API void lightIconDrawAt(const lampSocket *socket, const vec3 *basePoint,
                            const lid *distribution, int highlight);
// The socket icon of the block instance at the model's hierarchy path,
// inside the path's matrix; nothing unless the entry is such an instance.
QV_API void lightIconDrawPathLamp(model *m, int highlight);
// What the next radiosity step shoots: a light's icon, a window light's
// window patches or a patch's top element; nothing for an unset description.
QV_API void displayDrawShooter(const shooterInfo *info);

// ---- Highlights ----

// The top element of the point's patch, or of every patch of its surface;
// with highlight 0 and no point the last one is drawn again and forgotten.
QV_API void highlightPatch(const surfacePoint *point, int highlight);
QV_API void highlightSurface(const surfacePoint *point, int highlight);
// A block instance's entities with the current model's current layer; remembered.
QV_API void highlightBlock(entity *e, int highlight);
// The entity at the model's hierarchy path, as a block or as an instance,
// inside the matrix of the path (without the entity itself when it is an instance).
QV_API void highlightPathBlock(model *m, int highlight);
QV_API void highlightPathInstance(model *m, int highlight);
// Every top-level entity through drawInstance; the sum of their counts.
QV_API int highlightInstances(model *m, int unused, int highlight);
// The selected top-level entities highlighted (nothing without a selection);
// highlightEntities draws whether or not there is one.
QV_API void highlightSelection(model *m);
QV_API void highlightEntities(model *m, int unused, int highlight);
// A cross at the origin of an instance entity's matrix.
QV_API void highlightInstanceOrigin(entity *e, int highlight);
// A cross of the size at the point in yellow, with depth testing off.
QV_API void highlightMarker(const vec3 *point, float size, int highlight);
// The top elements of the selected solution surfaces on shown layers.
QV_API void highlightSolutionSelection(void);

QV_EXTERN_C_END
