// Textured drawing for the display passes: a solution surface whose
// material has a texture is walked like any surface, its elements given
// texture coordinates from the surface's orientation and their leaves cut
// into strips where finer neighbours left mid-edge vertices; a model polygon
// with a texture is drawn in the passes that suit its transparency, alpha
// texture and mapping kind.
#pragma once

#include "geomtypes.h"
#include "qvapi.h"
#include "scenetypes.h"
#include "solmesh.h"
#include "texorient.h"

QV_EXTERN_C_BEGIN

// One solution surface with its texture in the current pass. Null draws nothing.
QV_API void drawSurfaceTextured(solSurface *surface);
// The walk of one element tree from the given depth (1 for a patch root).
QV_API void drawElementTreeTextured(solElement *node, int depth,
                                    const textureOrientation *orientation, const float normal[3],
                                    uint16_t surfaceFlags, attr *a);
// The cuts of a leaf (or of an inner node drawn as a leaf) into primitives.
QV_API void drawQuadLeafTextured(solElement *node);
QV_API void drawTriangleLeafTextured(solElement *node);
// A model polygon whose material has a texture, in the current pass.
QV_API void drawModelPolygonTextured(polygon *p, const mat4 *viewer, int entityMode, layer *l,
                                     attr *a);

QV_EXTERN_C_END
