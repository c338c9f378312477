// Model display: a prepared model (before any radiosity) drawn into the
// current OpenGL context for a view, with the display settings, draw set-up
// and pass numbering of the solution display; colours come from the
// materials, and the entity drawing discovers the transparent and textured
// entities in pass 0 for the passes that follow. The shaded modes may be
// lit by one OpenGL light.
#pragma once

#include "qvapi.h"
#include "scenetypes.h"
#include "view.h"

QV_EXTERN_C_BEGIN

// Draws the model's entities (the top selection set when one is pushed) for
// the view. A nonzero flag skips polygons facing away from the eye;
// otherwise the model draw mode above 0 draws them in the back-face colour.
// Nothing for a null model or view or a model without entities.
QV_API void displayDrawModel(model *m, const view *v, int flag);

QV_EXTERN_C_END
