// Operations on the selected surfaces: flags, attr, layer, resolution and
// windows changed, the surfaces deleted, and their box and colours measured.
#include <cfloat>
#include <cmath>

#include "attrtable.h"
#include "elemeval.h"
#include "geomvec.h"
#include "layertable.h"
#include "measures.h"
#include "solbuild.h"
#include "solsel_private.h"
#include "surflist.h"
#include "surflistedit.h"
#include "surftree.h"

namespace {

// Calls act for each selected surface on a layer that is on, newest first.
template <typename Act>
void forEachSelectedOn(Act act) {
  // The link's next is read after act returns, so act may change the surface but must not unlink
  // or release links. A surface held by two links is visited twice.
  for (solSelLink *link = solSelGet(); link; link = selNextLink(link))
    if (link->item && selLayerIsOn(link->item)) act(link->item);
}

void setFlag(uint16_t flag, int on) {
  forEachSelectedOn([&](solSurface *s) {
    // The complement is computed as an int, so the cast brings the result back to the 16 flag
    // bits: flags 0x41 with flag 0x40 cleared give 0x01.
    surfSetFlags(s, static_cast<uint16_t>(on ? s->flags | flag : s->flags & ~flag));
  });
}

// Neither excluded nor kept from shooting: the surfaces the colour measures take.
bool measured(const solSurface *s) { return !(s->flags & (SURF_EXCLUDED | SURF_NO_SHOOT)); }

}  // namespace

void solSelSetAttr(attr *a) {
  forEachSelectedOn([&](solSurface *s) { surfSetAttr(s, a); });
}

void solSelSetLayer(layer *l) {
  forEachSelectedOn([&](solSurface *s) { surfSetLayer(s, l); });
}

void solSelSetNoShadow(int on) { setFlag(SURF_NO_SHADOW, on); }
void solSelSetExcluded(int on) { setFlag(SURF_EXCLUDED, on); }
void solSelSetNoShoot(int on) { setFlag(SURF_NO_SHOOT, on); }
void solSelSetLitTexture(int on) { setFlag(SURF_LIT_TEXTURE, on); }
void solSelClearWindowMark(void) { setFlag(SURF_SELECT_MARK, 0); }

void solSelSetResolution(float value, int set) {
  forEachSelectedOn([&](solSurface *s) {
    for (solPatch *p = s->patches; p; p = p->next)
      p->resolution = set ? value : p->resolution * value;
  });
}

int solSelSetWindow(int on, int value, int *allTransmit) {
  int result = 1, transmit = 1;
  forEachSelectedOn([&](solSurface *s) {
    // solSurfaceSetWindow also marks the occluder trees by class for rebuilding.
    if (!solSurfaceSetWindow(s, on, value) && !on) result = 0;
    // A surface without an attr counts as not transmitting, and one such surface settles the
    // answer for the whole selection.
    if (!s->attr || !(s->attr->flags & ATTR_TRANSMITS)) transmit = 0;
  });
  if (allTransmit) *allTransmit = transmit;
  return result;
}

int solSelOnPartialLayer(void) {
  // Walks the ring itself because forEachSelectedOn would pass over layers that are off and could
  // not stop at the first hit.
  for (solSelLink *link = solSelGet(); link; link = selNextLink(link))
    if (link->item && link->item->layer && !(link->item->layer->flags & LAYER_VISIBLE)) return 1;
  return 0;
}

void solSelDelete(void) {
  bool removed = false;
  for (solSelLink *link = solSelGet(); link; link = selNextLink(link)) {
    solSurface *s = link->item;
    if (!s || !selLayerIsOn(s)) continue;
    surfListRemove(s);
    // The link stays in the ring with a null item so the walk can go on through it; selKeepItems
    // releases it afterwards.
    link->item = nullptr;
    removed = true;
  }
  if (removed) surfListPurge();
  selKeepItems();
}

int solSelBounds(box3 *box) {
  if (!box) return 0;
  if (!solSelGet()) {
    *box = {{-1, -1, -1}, {1, 1, 1}};
    return 1;
  }
  *box = {{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}};
  forEachSelectedOn([&](solSurface *s) {
    // The inverted start box gives way to the first real box in the union; a surface without a
    // hierarchy entry adds nothing.
    if (s->hierarchyEntry) geomBoxUnion(box, box, &s->hierarchyEntry->box);
  });
  return 1;
}

void solSelColors(color colours[6]) {
  color sums[6];
  for (color &c : sums) colorSetGray(&c, 0.0f);
  float totalArea = 0.0f;
  forEachSelectedOn([&](solSurface *s) {
    float area = surfArea(s);
    // Also keeps the division by area below from meeting zero.
    if (!measured(s) || !(area > 0.0f)) return;
    color own[6];
    surfaceColorAreaSum(s, &own[0]);
    colorDivide(&own[0], &own[0], area);
    surfaceColorRange(s, &own[2], &own[4]);
    // Even slots hold the mean, darkest and brightest colours; each odd slot receives the
    // reflection of the one before it.
    for (int i = 0; i < 6; i += 2) attrReflectedColor(s->attr, &own[i], &own[i + 1]);
    // Darkest and brightest are averaged too, not taken as extremes: 0.2 on area 1 and 0.6 on area
    // 3 give 2.0 / 4 = 0.5.
    for (int i = 0; i < 6; ++i) colorAddScaled(&sums[i], &sums[i], &own[i], area);
    totalArea += area;
  });
  for (int i = 0; i < 6; ++i) {
    if (totalArea > 0.0f)
      colorDivide(&colours[i], &sums[i], totalArea);
    else
      colorSetGray(&colours[i], 0.0f);
  }
}

float solSelLogAverage(void) {
  float logSum = 0.0f, areaSum = 0.0f;
  forEachSelectedOn([&](solSurface *s) {
    if (!measured(s)) return;
    float area = 0.0f;
    logSum += surfLogLuminanceSum(s, &area);
    areaSum += area;
  });
  // A log sum of 6 over area 3 gives e^2 - 1, about 6.39.
  return areaSum > 0.0f ? std::exp(logSum / areaSum) - 1.0f : 0.0f;
}
