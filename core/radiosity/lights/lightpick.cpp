// Screen picking and rectangle selection of lights, and the name queries
// of the solution API.
#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "geommat.h"
#include "lightlists.h"
#include "lightlists_private.h"
#include "qvmessage.h"

using namespace lightlists;

namespace {

// The lights drawn on the screen: pending ones not deleted and shot ones,
// less natural lights and those on a layer without the visible flag.
template <typename F>
void forEachPickable(F f) {
  auto pickable = [&](light *l) {
    if (!lightIsNatural(l) && layerHas(l, LAYER_VISIBLE)) f(l);
  };
  forEach(pending, [&](light *l) {
    if (!(l->flags & LIGHT_DELETED)) pickable(l);
  });
  forEach(shot, pickable);
}

// Whether a transformed point (X, Y, Z, W) projects into the rectangle and
// the depth range; a point behind the eye (W <= 0) flips every inequality.
bool inside(const vec4 &p, float xMin, float xMax, float yMin, float yMax) {
  if (p.w > 0.0f)
    return xMin * p.w <= p.x && p.x <= xMax * p.w && yMin * p.w <= p.y && p.y <= yMax * p.w &&
           -p.w <= p.z && p.z <= p.w;
  return xMin * p.w >= p.x && p.x >= xMax * p.w && yMin * p.w >= p.y && p.y >= yMax * p.w &&
         -p.w >= p.z && p.z >= p.w;
}

bool selected(const light *l, const mat4 *view, float xMin, float xMax, float yMin, float yMax,
              int any) {
  vec3 outline[LIGHT_MAX_OUTLINE];
  int count = std::clamp(lightGetOutline(l, outline), 0, LIGHT_MAX_OUTLINE);
  int in = 0;
  for (int i = 0; i < count; ++i) {
    vec4 p = {outline[i].x, outline[i].y, outline[i].z, 1.0f};
    geomVec4Transform(&p, &p, view);
    in += inside(p, xMin, xMax, yMin, yMax);
  }
  return any ? in > 0 : in == count;
}

// The lights that lightListsCountOn(0) counts.
template <typename F>
void forEachOn(F f) {
  forEach(pending, [&](light *l) {
    if (!(l->flags & LIGHT_DELETED) && lightIsOn(l)) f(l);
  });
  forEach(shot, [&](light *l) {
    if (lightIsOn(l)) f(l);
  });
}

// A malloc'ed copy of a non-empty list, for callers that free() it; null
// when the heap is exhausted.
light **handOut(const std::vector<light *> &items) {
  auto *array = static_cast<light **>(std::malloc(items.size() * sizeof(light *)));
  if (array) std::memcpy(array, items.data(), items.size() * sizeof(light *));
  return array;
}

int names(char ***out, char *light::*field) {
  *out = nullptr;
  std::vector<char *> found;
  forEachOn([&](light *l) {
    if (l->*field) found.push_back(l->*field);
  });
  std::sort(found.begin(), found.end(),
            [](const char *a, const char *b) { return std::strcmp(a, b) < 0; });
  found.erase(std::unique(found.begin(), found.end(),
                          [](const char *a, const char *b) { return std::strcmp(a, b) == 0; }),
              found.end());
  char **array = static_cast<char **>(std::calloc(found.size() + 1, sizeof(char *)));
  if (!array) {
    messageSetLastError("qvmsg", 12847);
    return -1;
  }
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (!(array[i] = strdup(found[i]))) {
      nameArrayFree(array);
      messageSetLastError("qvmsg", 12847);
      return -1;
    }
  }
  *out = array;
  return static_cast<int>(found.size());
}

}  // namespace

light *lightListsPick(const mat4 *view, float x, float y) {
  light *nearest = nullptr;
  float best = FLT_MAX;
  forEachPickable([&](light *l) {
    vec3 p;
    lightGetPosition(l, &p);
    geomPointTransformV(&p, &p, view);
    float d = (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y);
    if (d < best) {
      best = d;
      nearest = l;
    }
  });
  return nearest;
}

int lightListsInRect(const mat4 *view, float xMin, float xMax, float yMin, float yMax, int any,
                     light ***lights) {
  *lights = nullptr;
  std::vector<light *> chosen;
  forEachPickable([&](light *l) {
    if (selected(l, view, xMin, xMax, yMin, yMax, any)) chosen.push_back(l);
  });
  if (chosen.empty()) return 0;
  if (!(*lights = handOut(chosen))) {
    messageSetLastError("qvmsg", 12847);
    return -1;
  }
  return static_cast<int>(chosen.size());
}

int lightListsNames(char ***out) { return names(out, &light::name); }
int lightListsNames2(char ***out) { return names(out, &light::name2); }

void nameArrayFree(char **array) {
  if (!array) return;
  for (char **p = array; *p; ++p) std::free(*p);
  std::free(array);
}

int lightListsFindByNames(const char *name, const char *name2, light ***lights) {
  if (!name && !name2) return 0;
  auto same = [](const char *given, const char *held) {
    return !given || (held && std::strcmp(given, held) == 0);
  };
  std::vector<light *> found;
  forEachOn([&](light *l) {
    if (same(name, l->name) && same(name2, l->name2)) found.push_back(l);
  });
  if (found.empty()) return 0;
  light **array = handOut(found);
  if (!array) {
    messageSetLastError("qvmsg", 12847);
    return -1;
  }
  *lights = array;
  return static_cast<int>(found.size());
}
