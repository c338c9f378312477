// The solution selection: the solution surfaces a user or a program has
// picked, as a ring of links newest first, with a one-step undo of the last
// addition; and the operations that change, measure or delete the selected
// surfaces. Operations acting on the selection skip surfaces on a layer that
// is off (a surface with no layer counts as on). The selection holds
// surface pointers: whatever removes surfaces goes through solSelDelete or
// empties the selection first.
#pragma once

#include <cstdint>

#include "geomtypes.h"
#include "qvapi.h"
#include "qvcolor.h"
#include "scenetypes.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

// A link of the circular, doubly linked ring (pooled, 16 per block).
typedef struct solSelLink {
  solSurface *item;  // null once solSelDelete removed the surface
  struct solSelLink *next;
  struct solSelLink *previous;
} solSelLink;

// One flag test of a filter: the masked surface flags must be all set
// (wantSet non-zero) or not all set (wantSet 0).
typedef struct solSelFlagTest {
  uint16_t mask;
  uint16_t wantSet;
} solSelFlagTest;

// Comparison of a surface's mean patch resolution with a filter's value,
// within 0.005.
enum {
  SEL_COMPARE_EQUAL = 0,
  SEL_COMPARE_NOT_EQUAL = 1,
  SEL_COMPARE_LESS = 2,
  SEL_COMPARE_GREATER = 3,
  SEL_COMPARE_LESS_EQUAL = 4,
  SEL_COMPARE_GREATER_EQUAL = 5,
  SEL_COMPARE_NONE = 6,
};

// What a rectangle pick accepts besides the rectangle.
typedef struct solSelFilter {
  int flagTestCount;
  const solSelFlagTest *flagTests;
  float value;                // compared with the mean patch resolution
  int comparison;             // SEL_COMPARE_...
  int attrCount;              // 0: any attr
  struct attr *const *attrs;  // the surface's attr must be one of these
} solSelFilter;

// ---- Ring and undo ----

// First call: creates the link pool; later calls release its blocks and set
// it up again. The selection is empty and the undo record cleared.
QV_API void solSelInit(void);
// Releases the pool; the selection is empty.
QV_API void solSelFree(void);
// Bytes held by the link pool.
QV_API unsigned solSelMemSize(void);
// The head link (the newest), null when the selection is empty.
QV_API solSelLink *solSelGet(void);
// The link holding the surface, or null.
QV_API solSelLink *solSelFind(const solSurface *item);
// Puts the surface in front of the head as the new head and records the
// addition for undo; 1, or 0 for null, or after messageSetLastError when
// the pool is exhausted. A surface already selected is added again.
QV_API int solSelAdd(solSurface *item);
// Unlinks and releases the link (the head moves on) and records the
// removal; 1, or 0 for null.
QV_API int solSelRemove(solSelLink *link);
// Removes the surface when it is selected, else adds it: 1, or 0 as
// solSelAdd fails.
QV_API int solSelToggle(solSurface *item);
// Removes the link the last change added; nothing after a removal, an
// undo or with nothing recorded. 1.
QV_API int solSelUndo(void);
// Empties the selection (the pool keeps its blocks) and clears the undo record; 1.
QV_API int solSelClear(void);
// In remove mode a rectangle pick removes what it hits. The previous mode.
QV_API int solSelSetRemoveMode(int on);

// ---- Adding many (each clears the undo record) ----

// Adds every surface on a layer that is on and not selected before the
// call; stops when the pool is exhausted (0 after messageSetLastError), else 1.
QV_API int solSelAddAll(void);
// The same, restricted to surfaces whose attr is one of the count given.
QV_API int solSelAddByAttr(struct attr *const *attrs, int count);
// For each leaf of the current surface hierarchy whose surface is on a
// layer that is on, passes the filter (inverted when sense is 0) and lies
// in the rectangle of the matrix's image space (-1 <= z <= 1; any corner
// with allCorners 1, every corner with 0): removes it in remove mode, else
// adds it unless it was selected before the call. Nothing without a filter.
// 1, or 0 after messageSetLastError when the pool was exhausted.
QV_API int solSelInRect(const mat4 *matrix, float xMin, float yMin, float xMax, float yMax,
                        int allCorners, const solSelFilter *filter, int sense);

// ---- Acting on the selected surfaces on layers that are on, newest first ----

QV_API void solSelSetAttr(struct attr *a);
QV_API void solSelSetLayer(struct layer *l);
// Set (on) or clear surface flag 0x1, 0x2, 0x40 or 0x800; the last clears 0x400.
QV_API void solSelSetNoShadow(int on);
QV_API void solSelSetExcluded(int on);
QV_API void solSelSetNoShoot(int on);
QV_API void solSelSetLitTexture(int on);
QV_API void solSelClearWindowMark(void);
// Every patch's resolution set to the value (set 1) or multiplied by it.
QV_API void solSelSetResolution(float value, int set);
// On: each surface's window light gets the value, or the surface gets a
// pending window light with it; off: each surface's window lights go.
// allTransmit (when not null) is 1 when every such surface's attr
// transmits (1 for none). 1, or 0 when a surface had no window light to remove.
QV_API int solSelSetWindow(int on, int value, int *allTransmit);
// 1 when some selected surface (whatever its layer) lies on a layer
// without LAYER_VISIBLE.
QV_API int solSelOnPartialLayer(void);
// Removes the selected surfaces from the solution and frees them; the
// links of surfaces on layers that are off stay, in order. Clears the undo record.
QV_API void solSelDelete(void);
// The union of the hierarchy boxes of the surfaces: (-1, -1, -1) to
// (1, 1, 1) for an empty selection, an empty box (FLT_MAX .. -FLT_MAX)
// when no selected surface is on. 0 for a null box, else 1.
QV_API int solSelBounds(box3 *box);
// Area-weighted over the surfaces that neither are excluded nor shoot no
// light and have an area: mean incident colour, its reflection, darkest
// vertex colour, its reflection, brightest, its reflection. Black when no
// surface qualifies.
QV_API void solSelColors(color colours[6]);
// e^(sum of log luminance sums / sum of areas) - 1 over the same surfaces
// (area aside); 0 when they have no area.
QV_API float solSelLogAverage(void);

QV_EXTERN_C_END
