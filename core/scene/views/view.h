// The camera record of the whole system and its plain operations:
// initialisation, setters and getters, eye-and-target placement and clip
// planes. A view holds no pointers and is copied by assignment; angles are
// degrees and lengths model units.
#pragma once

#include <cstdint>

#include "geomtypes.h"
#include "qvapi.h"

QV_EXTERN_C_BEGIN

// Projection codes (1 is not used).
enum {
  VIEW_PERSPECTIVE = 0,
  VIEW_LEFT = 2,
  VIEW_RIGHT = 3,
  VIEW_TOP = 4,
  VIEW_BOTTOM = 5,
  VIEW_BACK = 6,
  VIEW_FRONT = 7,
};

// Kinds.
enum { VIEW_KIND_PERSPECTIVE = 0, VIEW_KIND_PARALLEL = 1 };

// Indices of the window array.
enum { VIEW_XMIN = 0, VIEW_XMAX = 1, VIEW_YMIN = 2, VIEW_YMAX = 3 };

typedef struct view {
  uint16_t initFlag;      // 1 after initialisation; carried by the binary record only
  uint16_t windowLocked;  // 1: the window-shift navigation mode leaves the view alone
  uint16_t button1Mode;   // navigation mode of mouse button 1 (1 orbit ... 9 look)
  uint16_t button2Mode;   // navigation mode of mouse button 2
  uint16_t navAxes;       // bit 0: horizontal drags count, bit 1: vertical drags count
  float aspect;           // width / height of the window
  float size;             // model size the view was set up for
  float zoom;             // 1 / tan of the half field of view, as last set
  float moveSpeed;        // factor of the zoom, window-shift and pan modes
  float rotateSpeed;      // factor of the orbit and look modes
  uint16_t projection;    // VIEW_PERSPECTIVE or one of the six axis views
  int16_t kind;           // VIEW_KIND_PERSPECTIVE or VIEW_KIND_PARALLEL
  union {
    float distance;        // perspective: eye to center
    float foreshortening;  // parallel: oblique ratio, >= 0 (0 orthographic)
  };
  union {
    vec3 pan;                 // perspective: eye-frame offset, x y across, z along the sight line
    float intersectionAngle;  // parallel: oblique angle, degrees in [0, 360)
  };
  float window[4];        // xmin, xmax, ymin, ymax (on the near plane for perspective views)
  float nearClip;
  float farClip;
  vec3 center;            // the point looked at and orbited
  float azimuth;          // [0, 360): 0 looks along +y, 90 along -x
  float inclination;      // [-180, 180): 0 looks straight down, 90 horizontally
  float twist;            // [0, 360): roll about the line of sight
} view;

// Sets every field for the projection (any code; 0 is perspective) and model
// size: aspect 1, a 60-degree field of view for perspective views. 0 for a null view.
QV_API int viewInit(view *v, uint16_t projection, float size);

// Angle setters wrap into their ranges; `relative` adds. 0 for a null view.
QV_API int viewSetAzimuth(view *v, float degrees, int relative);
QV_API int viewSetInclination(view *v, float degrees, int relative);
QV_API int viewSetTwist(view *v, float degrees, int relative);
// The twist; 0 for a null view.
QV_API float viewGetTwist(const view *v);

// Sets or adds the model size, unchecked. 0 for a null view.
QV_API int viewSetSize(view *v, float size, int relative);
// Moves the center; an absolute move of a perspective view keeps the eye by
// moving pan x and y the other way. 0 for a null view.
QV_API int viewSetCenter(view *v, float x, float y, float z, int relative);
// Sets the zoom (relative: multiplies) and scales the window by old / new;
// 0 for a null view or a zoom of 0 or less (nothing changes).
QV_API int viewSetZoom(view *v, float zoom, int relative);
// Sets (relative: adds to) the aspect and rescales the window height about
// its centre; 0 for a null view or a resulting aspect that is not positive.
QV_API int viewSetAspect(view *v, float aspect, int relative);
// A parallel view takes the code; a perspective view stays 0. 1, 0 for a null view.
QV_API int viewSetProjection(view *v, uint16_t projection);
// Perspective views only: sets or adds the eye distance (a result below 0.001
// goes into pan z instead) and moves the clip planes. 0 for a parallel view.
QV_API int viewSetDistance(view *v, float distance, int relative);
// Parallel views only: oblique angle (wrapped) and ratio (at least 0). 0 for
// a perspective view.
QV_API int viewSetIntersectionAngle(view *v, float degrees, int relative);
QV_API int viewSetForeshortening(view *v, float ratio, int relative);
// Sets the clip distances; a perspective window follows the near distance so
// that the field of view stays.
QV_API void viewSetClip(view *v, float nearClip, float farClip);
// Sets the process-wide near/far ratio of perspective views in percent (at
// least 1) and moves the clip planes of a perspective view.
QV_API void viewSetNearRatio(view *v, float percent);
// The process-wide near/far ratio in percent.
QV_API float viewGetNearRatio(void);
// Relative: moves the window by (-x, -y); absolute: centres it on (x, y).
// 0 for a null view.
QV_API int viewPanWindow(view *v, float x, float y, int relative);
// Looks from eye to target: center, distance and angles; pan cleared. 0 (and
// nothing changes) when they are less than 0.001 apart horizontally.
QV_API int viewSetEyeTarget(view *v, const vec3 *eye, const vec3 *target);
// viewSetEyeTarget, then the window from the near distance and the zoom.
QV_API void viewLookAt(view *v, const vec3 *eye, const vec3 *target);
// Half the vertical field of view in radians; 0 for a null view.
QV_API float viewFieldOfView(const view *v);

QV_EXTERN_C_END
