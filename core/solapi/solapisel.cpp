// The solution API's selection entries: forwarders to the selection.
#include "mesh.h"
#include "solapi.h"
#include "solsel_private.h"
#include "surflistedit.h"

// Changes or queries one selection shared by all these entries, so each call acts on what earlier
// ones left selected. Picking goes through solPickRay, and a miss returns 0 with the selection
// unchanged. Most setters return 1 whatever is selected, so their result does not tell whether a
// surface changed; entries that return the selection's own result do.
int solPickToggle(const mat4 *matrix, float x, float y, int rayMode) {
  surfacePoint hit{};
  if (!solPickRay(matrix, x, y, rayMode, &hit, nullptr)) return 0;
  return solSelToggle(hit.surface);
}

// The point must have a patch as well as a surface, though only the surface is toggled.
int solSelectToggle(const surfacePoint *point) {
  if (!solPointIsValid(point)) return 0;
  return solSelToggle(point->surface);
}

int solSelectUndo(void) { return solSelUndo(); }

int solSelectNone(void) { return solSelClear(); }

int solSelectAll(void) { return solSelAddAll(); }

int solHasSelection(void) { return solSelGet() ? 1 : 0; }

int solSelectByAttr(attr *const *attrs, int count) { return solSelAddByAttr(attrs, count); }

int solGetSelectionBounds(box3 *box) { return solSelBounds(box); }

int solDeleteSelected(void) {
  solSelDelete();
  return 1;
}

// The corners are dereferenced here, so both must be given; the matrix and filter are passed on
// untested.
int solSelectInRect(const mat4 *matrix, const vec2 *min, const vec2 *max, int allCorners,
                    const solSelFilter *filter, int sense) {
  if (!min || !max) return 0;
  return solSelInRect(matrix, min->x, min->y, max->x, max->y, allCorners, filter, sense);
}

int solSelectedColors(color colours[6]) {
  if (!colours) return 0;
  solSelColors(colours);
  return 1;
}

int solSelectedSetAttr(attr *a) {
  solSelSetAttr(a);
  return 1;
}

int solSelectedSetLayer(layer *l) {
  solSelSetLayer(l);
  return 1;
}

int solSelectedSetNoShadow(int on) {
  solSelSetNoShadow(on);
  return 1;
}

int solSelectedSetExcluded(int on) {
  solSelSetExcluded(on);
  return 1;
}

int solSelectedSetNoShoot(int on) {
  solSelSetNoShoot(on);
  return 1;
}

int solSelectedClearWindowMark(void) {
  solSelClearWindowMark();
  return 1;
}

int solSelectedSetLitTexture(int on) {
  solSelSetLitTexture(on);
  return 1;
}

int solSelectedSetResolution(float value, int set) {
  solSelSetResolution(value, set);
  return 1;
}

int solSelectedOnPartialLayer(void) { return solSelOnPartialLayer(); }

int solSelectedSetWindow(int on, int value, int *allTransmit) {
  return solSelSetWindow(on, value, allTransmit);
}

// Resets the mesh of selected surfaces whose layer is on. The list is cleared only after the walk,
// since the loop still follows its links, and surfaces that were skipped are deselected too.
int solResetSelectedMesh(void) {
  for (solSelLink *link = solSelGet(); link; link = selNextLink(link))
    if (link->item && selLayerIsOn(link->item)) surfResetMesh(link->item);
  solSelClear();
  return 1;
}
