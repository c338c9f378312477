// Luminaire frames: where the axes of a measured distribution lie in the
// model. Every builder yields an orthonormal right-handed frame
// (reference x second = main); all results are normalised. A frame read as
// written may be left-handed: horizontal angles run from its reference axis
// toward its second axis either way.
#pragma once

#include "geomtypes.h"
#include "lid.h"
#include "qvapi.h"

QV_EXTERN_C_BEGIN

// Main axis = d normalised, or (0, 0, -1) for a null or zero d; the other
// axes follow from the axis of main's smallest component.
QV_API void lidFrameFromDirection(lidFrame *f, const vec3 *d);
QV_API void lidFrameFromDirectionAlias(lidFrame *f, const vec3 *d);
// Main axis = d normalised; the reference axis is `up` (when given and
// non-zero) projected across the main axis.
QV_API void lidFrameFromAxisUp(lidFrame *f, const vec3 *d, const vec3 *up);
// Main axis from position toward target (flag 1), or the aimed direction as
// the second axis (flag 0); `up` is used when it is usable.
QV_API void lidFrameFromTarget(lidFrame *f, const vec3 *position, const vec3 *target,
                               const vec3 *up, int flag);
// Main axis = the polygon's Newell normal; reference across its longest edge.
QV_API void lidFrameFromPolygon(lidFrame *f, int count, const vec3 *points);
// The frame carried by the 3 x 3 part of m, re-orthonormalised; a
// left-handed frame (reference x second = -main) stays left-handed.
QV_API void lidFrameTransform(lidFrame *out, const lidFrame *f, const mat4 *m);
QV_API void lidFrameTransformAlias(lidFrame *out, const lidFrame *f, const mat4 *m);
// The same with the inverse transpose of m (m must be invertible).
QV_API void lidFrameTransformNormal(lidFrame *out, const lidFrame *f, const mat4 *m);
// d in frame coordinates: (reference . d, second . d, main . d).
QV_API void lidFrameApply(const lidFrame *f, const vec3 *d, vec3 *out);
// atan2(second . d, reference . d); with flag 0 the angle of -d.
QV_API float lidFrameAngle(const lidFrame *f, const vec3 *d, int flag);
QV_API void lidFrameAxis(const lidFrame *f, vec3 *out);     // the main axis
QV_API void lidFrameRefAxis(const lidFrame *f, vec3 *out);  // the reference axis
// 1 when the segment p..q runs within about 37 degrees of the main axis.
QV_API int lidFrameAlongAxis(const lidFrame *f, const vec3 *p, const vec3 *q);

QV_EXTERN_C_END
