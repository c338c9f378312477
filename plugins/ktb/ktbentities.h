// The drawing's simple entities, the entity coordinate system, the verbose
// lines, and the creation of the model's entities and polygons.
#pragma once

#include <cstdint>
#include <cstdio>

#include "geomtypes.h"
#include "scenetypes.h"

// Handlers of the entity loop: 1 after the entity's "0", 0 at end of file
// or when the entity matrix cannot be made. Entities of the paper-space
// sheet (group code 67) are read and dropped.
int ktbRead3DFace(FILE *f, int16_t firstCode, int blockMode, int ordinal);
int ktbReadLine(FILE *f, int16_t firstCode, int blockMode, int ordinal);
int ktbReadPoint(FILE *f, int16_t firstCode, int blockMode, int ordinal);
int ktbReadCircle(FILE *f, int16_t firstCode, int blockMode, int ordinal);
int ktbReadArc(FILE *f, int16_t firstCode, int blockMode, int ordinal);
int ktbReadSolid(FILE *f, int16_t firstCode, int blockMode, int ordinal);
int ktbReadTrace(FILE *f, int16_t firstCode, int blockMode, int ordinal);

// ---- Entity coordinate system ----

// Ax of the arbitrary-axis rule (world Y when |n.x| and |n.y| < 1/64, else
// world Z, crossed with n), normalised; 0 for a zero n.
int ktbArbitraryAxis(vec3 *ax, const vec3 *n);
// Rows Ax, Ay, n; 0 when the axes cannot be normalised.
int ktbEntityMatrix(mat4 *m, const vec3 *n);
void ktbMatrixFromAxes(mat4 *m, const vec3 *ax, const vec3 *ay, const vec3 *n);
void ktbRaisePointTransform(const vec3 *p, float offset, const mat4 *m, vec3 *out);
void ktbRaisePoint(const vec3 *p, float offset, const mat4 *m, vec3 *out, int transform);
void ktbCirclePoint(const vec3 *centre, float radius, float angle, float offset, const mat4 *m,
                    vec3 *out);

// ---- Verbose lines ----

void ktbTellLayer(const char *name);
void ktbTellLineType(const char *name);
void ktbTellColor(const char *text);
void ktbTellElevation(double elevation);
void ktbTellThickness(double thickness);

// ---- Entities and polygons of the model ----

// A polygon of three (p4 null) or four points on the layer with the colour
// text's attribute; degenerate and too small polygons are dropped.
void ktbEmitPolygon(const vec3 *p1, const vec3 *p2, const vec3 *p3, const vec3 *p4,
                    const char *layer, const char *colour, int blockMode);
// Normals for the vertices of the next polygon (kept when the first three are given).
void ktbSetVertexNormals(const vec3 *n1, const vec3 *n2, const vec3 *n3, const vec3 *n4);
// A new entity in the block being defined with its layer and attribute; null when none is made.
entity *ktbCreateEntity(const char *layer, const char *colour, int blockMode);
// An instance entity of `b` read at `line`; none when it would make a block hold itself.
void ktbCreateInstanceEntity(block *b, const mat4 *m, const char *layer, const char *colour,
                             int blockMode, int line);
void ktbSmoothBegin(float creaseAngle);
void ktbSmoothEnd();
// Forgets pending normals and an unfinished weld (start of every read).
void ktbResetEmission();
