#include "daylightcheck.h"

#include <cmath>
#include <vector>

#include "geommat.h"
#include "geompi.h"
#include "geomvec.h"
#include "layertable.h"
#include "light.h"
#include "lightlists.h"
#include "model.h"
#include "modelapi.h"
#include "natlight.h"
#include "polygon.h"
#include "qvmessage.h"
#include "solapi.h"
#include "tool.h"
#include "windowfacing.h"
#include "windowsources.h"

namespace {

bool daylightIsInside() { return natLightIsOn() && !natLightIsExterior(); }

// Below the horizon neither the sun nor the sky gives any light: the sky's
// luminance falls to 0 with the sun's altitude.
bool sunIsDown() { return natLightIsOn() && natLightGet()->altitude <= 0.0f; }

// An angle in radians, west positive, as hours of time.
double hoursOf(double radians) { return radians * 12.0 / qvgeom::kPi; }

}  // namespace

namespace {

// A window as it stands in the model: its centre placed, its normal turned
// as normals are (by the inverse transpose), so that it keeps pointing into
// the room whatever the placement scales or mirrors.
void collectWindow(polygon *p, const mat4 *placement, void *context) {
  const int count = polygonVertexCount(p);
  const vec3 *corners = polygonVertices(p);
  vec3 centre{0, 0, 0};
  for (int i = 0; i < count; ++i) {
    centre.x += corners[i].x / count;
    centre.y += corners[i].y / count;
    centre.z += corners[i].z / count;
  }
  radWindow w{};
  geomPointTransformV(&w.centre, &centre, placement);
  mat4 inverse;
  if (!geomMat4Invert(&inverse, placement)) return;
  float *n = &w.normal.x;
  for (int j = 0; j < 3; ++j)
    n[j] = p->plane[0] * inverse.m[j * 4 + 0] + p->plane[1] * inverse.m[j * 4 + 1] + p->plane[2] * inverse.m[j * 4 + 2];
  if (!geomVec3Normalize(&w.normal)) return;
  w.line = windowSourceLine(p);
  static_cast<std::vector<radWindow> *>(context)->push_back(w);
}

}  // namespace

std::vector<radWindow> radCollectWindows(model *preparation) {
  std::vector<radWindow> windows;
  if (preparation && daylightIsInside()) modelForEachWindow(preparation, collectWindow, &windows);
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

void radTellSunBelowHorizon(const char *input) {
  if (!sunIsDown()) return;
  const naturalLight *nl = natLightGet();
  const naturalLightSettings &s = nl->settings;
  // The clock of the solar time, wrapped into the day it names.
  const int minutes = int(std::lround(std::fmod(std::fmod(nl->solarTime, 24.0) + 24.0, 24.0) * 60.0)) % 1440;
  messageTell("qvmsg", MSG_WARNING, 29858, toolProgramName(), input, minutes / 60, minutes % 60,
              double(nl->altitude) * 180.0 / qvgeom::kPi);
  if (s.positionOverride) return;
  // The zone's clock against the sun's clock at the longitude, the
  // difference taken round the day.
  double apart = std::fmod(hoursOf(double(s.zoneMeridian) - double(s.longitude)), 24.0);
  if (apart > 12.0) apart -= 24.0;
  if (apart < -12.0) apart += 24.0;
  if (std::fabs(apart) <= 2.0) return;
  messageTell("qvmsg", MSG_WARNING, 29859, toolProgramName(), input, double(s.zoneMeridian),
              hoursOf(double(s.zoneMeridian)), std::fabs(apart), hoursOf(double(s.longitude)),
              double(s.longitude) * 180.0 / qvgeom::kPi);
}

int radCountLightsThatEnter(void) {
  int count = solCountLightsOn();
  if (!natLightIsOn() || (!sunIsDown() && (natLightIsExterior() || solHasWindowLights(1)))) return count;
  // Inside, with no window to come through, or with the sun down, the sun
  // and the sky light nothing.
  for (const light *natural : {solLightFindSun(), solLightFindSky()})
    if (natural && lightIsOn(natural) && (!natural->layer || (natural->layer->flags & LAYER_ON))) --count;
  return count;
}
