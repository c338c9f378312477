#include "daylightcheck.h"

#include <vector>

#include "entity.h"
#include "entity_ring.h"
#include "layertable.h"
#include "light.h"
#include "lightlists.h"
#include "model.h"
#include "natlight.h"
#include "polygon.h"
#include "qvmessage.h"
#include "solapi.h"
#include "tool.h"
#include "windowfacing.h"
#include "windowsources.h"

namespace {

bool daylightIsInside() { return natLightIsOn() && !natLightIsExterior(); }

}  // namespace

std::vector<radWindow> radCollectWindows(model *preparation) {
  std::vector<radWindow> windows;
  if (!preparation || !daylightIsInside()) return windows;
  for (entity *e : entityRingOf(preparation->entities)) {
    polygon *p = (e->flags & ENTITY_POLYGON) ? e->geometry.polygon : nullptr;
    if (!p || !(p->flags & (POLYGON_WINDOW | POLYGON_WINDOW2))) continue;
    const int count = polygonVertexCount(p);
    const vec3 *corners = polygonVertices(p);
    vec3 centre{0, 0, 0};
    for (int i = 0; i < count; ++i) {
      centre.x += corners[i].x / count;
      centre.y += corners[i].y / count;
      centre.z += corners[i].z / count;
    }
    windows.push_back({centre, vec3{p->plane[0], p->plane[1], p->plane[2]}, windowSourceLine(p)});
  }
  return windows;
}

void radTellDaylightThatCannotEnter(const char *input, const std::vector<radWindow> &windows) {
  if (!daylightIsInside()) return;
  if (!solHasWindowLights(0)) {
    messageTell("qvmsg", MSG_WARNING, 29856, toolProgramName(), input);
    return;
  }
  std::vector<vec3> points, normals;
  for (const radWindow &w : windows) {
    points.push_back(w.centre);
    normals.push_back(w.normal);
  }
  std::vector<int> facings(windows.size());
  windowFacings(static_cast<int>(windows.size()), points.data(), normals.data(), facings.data());
  for (size_t i = 0; i < windows.size(); ++i) {
    if (facings[i] == WINDOW_LETS_DAYLIGHT_IN) continue;
    messageTell("qvmsg", MSG_WARNING, facings[i] == WINDOW_LIGHTS_NOTHING ? 29854 : 29855, toolProgramName(),
                input, windows[i].line);
  }
}

int radCountLightsThatEnter(void) {
  int count = solCountLightsOn();
  if (!natLightIsOn() || natLightIsExterior() || solHasWindowLights(1)) return count;
  // Inside, with no window to come through, the sun and the sky light nothing.
  for (const light *natural : {solLightFindSun(), solLightFindSky()})
    if (natural && lightIsOn(natural) && (!natural->layer || (natural->layer->flags & LAYER_ON))) --count;
  return count;
}
