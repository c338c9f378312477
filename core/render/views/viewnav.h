// Interactive navigation: mouse drags turned into view changes by the mode
// of the button held, and walking in steps. Pointer coordinates are pixels
// of the current OpenGL viewport. One drag at a time per process.
#pragma once

#include "qvapi.h"
#include "view.h"

QV_EXTERN_C_BEGIN

// Navigation modes (the values of button1Mode and button2Mode).
enum {
  VIEW_NAV_ORBIT = 1,         // azimuth and inclination about the center
  VIEW_NAV_TWIST = 2,         // roll following the pointer's angle about the viewport centre
  VIEW_NAV_ZOOM = 3,          // zoom by vertical motion, keeping the window centre
  VIEW_NAV_WINDOW_SHIFT = 4,  // the picture slides with the pointer
  VIEW_NAV_PAN = 5,           // center across the view plane (perspective views)
  VIEW_NAV_DOLLY = 6,         // eye and target along the sight line (perspective views)
  VIEW_NAV_LOOK = 9,          // the sight line turns about the eye
};

// Starts a drag with button1Mode when bit 0 of `buttons` is set, else
// button2Mode. 1, or 0 for a null view, a mode without a handler or a mode
// refused for the view's kind.
QV_API int viewNavBegin(view *v, int buttons, float x, float y);
// One motion step of a drag with button 1 or 2; 1 when the view changed, 0
// when nothing moved, the step was refused or the button is another.
QV_API int viewNavDrag(view *v, int button, float x, float y);
// Sets the turn per walking step (degrees), the step length and the picture
// width in pointer units; the view and `extra` are not used. Returns 1.
QV_API int viewWalkSetup(view *v, float degrees, float step, float width, float extra);
// One step forward, turning left in the left third of the picture and right
// in the right third; the result of viewSetEyeTarget.
QV_API int viewWalkStep(view *v, float x);

QV_EXTERN_C_END
