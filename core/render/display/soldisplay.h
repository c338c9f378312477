// Solution display: the loaded radiosity solution drawn into the current
// OpenGL context for a view, in up to eight passes over the surface tree
// (opaque, alpha textures, outlines, overlay textures, transparency), each
// with its own blending and depth-mask state, followed by the overlays; the
// text dump of the drawn primitives; and the set-up and end of a draw that
// the model display shares.
#pragma once

#include "qvapi.h"
#include "view.h"

QV_EXTERN_C_BEGIN

// Draws the solution for the view with the display settings; cullBackFaces
// skips surfaces facing away from the eye; textures also sets the display's
// textures flag. Nothing when no solution is loaded.
QV_API void displayDrawSolution(const view *v, int cullBackFaces, int textures);
// Writes the primitives the current (text-dump) mode draws for the view:
// an empty line, the world-to-clip matrix, the four primitive counts, then
// the records. A null, empty or "\n" name is the standard output. 1, or 0
// after message 6434 when the file cannot be opened (or a write fails).
QV_API int displayDumpSolution(const char *name, const view *v);
// The set-up of a draw: colour function, line colour, line smoothing and
// fog from start to end (the view's near and far clip distances).
QV_API void displayBeginDraw(float start, float end);
// Ends a draw: fog off with the mode restored, smooth shading, opaque
// blending, line smoothing off, depth writes on.
QV_API void displayEndDraw(void);

QV_EXTERN_C_END
