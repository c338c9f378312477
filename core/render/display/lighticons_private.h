// What the light icons and the highlights share: the highlight bracket as a
// scope, lines, the marker sphere and webs, top-element outlines and the
// entity at a model's hierarchy path.
#pragma once

#include "geompi.h"
#include "geomtypes.h"
#include "lid.h"
#include "lighticons.h"
#include "scenetypes.h"
#include "solmesh.h"

namespace iconDraw {

using qvgeom::kPiF;

// RAII form of the bracket for the entry points.
class Bracket {
 public:
  explicit Bracket(int highlight) { highlightBegin(highlight); }
  ~Bracket() { highlightEnd(); }
  Bracket(const Bracket &) = delete;
  Bracket &operator=(const Bracket &) = delete;
};

void line(const vec3 &a, const vec3 &b);
// A small solid sphere at the point, scaled by the icon size.
void drawMarkerSphere(const vec3 &at);
// The web of a distribution at a point, turned by the frame.
void drawWeb(const lid *distribution, const vec3 &at, const lidFrame &frame);
// A patch's top element through the element tables (edge code 0: its outline).
void drawTopElement(const solPatch *patch);
void drawSurfaceTops(const solSurface *surface);
// The entity at the model's hierarchy path; null when there is none.
entity *pathEntity(model *m);

}  // namespace iconDraw
