#include "lwsitems.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "fileio.h"
#include "geommat.h"
#include "geomvec.h"
#include "lwscene.h"
#include "lwskeywords.h"
#include "lwsreaders.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

// The item at a 1-based position of the scene's list; none out of range.
LWItem *itemAt(const LWScene &scene, int index) {
  if (index <= 0 || static_cast<std::size_t>(index) > scene.items.size()) return nullptr;
  return scene.items[static_cast<std::size_t>(index) - 1].get();
}

// Bumped whenever links may have changed: cycle flags and remembered world
// matrices of older generations are stale.
unsigned linkGeneration = 1;

}  // namespace

void motionInit(float motion[lwMotionChannels]) {
  for (int i = 0; i < lwMotionChannels; ++i) motion[i] = i < 6 ? 0.0f : 1.0f;
}

void motionMatrix(mat4 *out, const float motion[lwMotionChannels], const vec3 &pivot, float factor) {
  geomMat4Identity(out);
  geomMat4Translate(out, motion[0], motion[1], motion[2]);
  geomMat4RotY(out, motion[3] * kDegreesToRadians);
  geomMat4RotX(out, motion[4] * kDegreesToRadians);
  geomMat4RotZ(out, motion[5] * kDegreesToRadians);
  const vec3 scale{motion[6] * factor, motion[7] * factor, motion[8] * factor};
  geomMat4ScaleVec(out, &scale);
  geomMat4Translate(out, -pivot.x, -pivot.y, -pivot.z);
}

void aimMatrix(mat4 *out, const mat4 &m, const vec3 &pivot, const mat4 &targetWorld,
               const vec3 &targetPivot) {
  *out = m;
  vec3 aimPoint;
  geomPointTransformV(&aimPoint, &targetPivot, &targetWorld);
  mat4 inverse;
  if (!geomMat4Invert(&inverse, &m)) return;
  vec3 direction;
  geomPointTransformV(&direction, &aimPoint, &inverse);
  direction = {direction.x - pivot.x, direction.y - pivot.y, direction.z - pivot.z};
  if (!geomVec3Normalize(&direction)) return;
  mat4 turn;
  geomMat4FromNormal(&turn, &direction);
  geomMat4Translate(&turn, -pivot.x, -pivot.y, -pivot.z);
  geomMat4PostTranslateV(&turn, &pivot);
  geomMat4Mul(out, &turn, &m);
}

uint32_t itemNameHash(const char *text) {
  uint32_t h = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) h = 33 * h + *p;
  return h;
}

// ---- LWItem ----

LWItem::LWItem() { motionInit(motion); }

LWItem::~LWItem() = default;

void LWItem::LocalMatrix(mat4 *out) const { motionMatrix(out, motion, Pivot(), ScaleFactor()); }

vec3 LWItem::Pivot() const { return {0, 0, 0}; }

float LWItem::ScaleFactor() const { return 1.0f; }

void LWItem::LinksChanged() { ++linkGeneration; }

// Tarjan's strongly connected components over parent and target links,
// with an explicit stack: every item reached from `root` and not yet
// classified in this generation learns whether it lies on a cycle.
void LWItem::FindCycles(LWItem *root) {
  if (root->linkStamp_ == linkGeneration) return;
  struct Node {
    int index, low;
    bool onStack;
  };
  struct Call {
    LWItem *item;
    int link;  // 0 parent, 1 target, 2 done
  };
  std::unordered_map<const LWItem *, Node> nodes;
  std::vector<Call> calls;
  std::vector<LWItem *> stack;
  int next = 0;
  auto open = [&](LWItem *item) {
    nodes[item] = {next, next, true};
    ++next;
    stack.push_back(item);
    calls.push_back({item, 0});
  };
  open(root);
  while (!calls.empty()) {
    Call &call = calls.back();
    LWItem *item = call.item;
    if (call.link < 2) {
      LWItem *linked = call.link++ == 0 ? item->parentItem : item->targetItem;
      // Items classified before belong to components already closed.
      if (!linked || linked->linkStamp_ == linkGeneration) continue;
      auto found = nodes.find(linked);
      if (found == nodes.end())
        open(linked);
      else if (found->second.onStack)
        nodes[item].low = std::min(nodes[item].low, found->second.index);
      continue;
    }
    calls.pop_back();
    const Node node = nodes[item];
    if (!calls.empty()) {
      Node &caller = nodes[calls.back().item];
      caller.low = std::min(caller.low, node.low);
    }
    if (node.low != node.index) continue;
    std::size_t first = stack.size();
    while (stack[--first] != item) {
    }
    const bool cycle = stack.size() - first > 1 || item->parentItem == item || item->targetItem == item;
    for (std::size_t i = first; i < stack.size(); ++i) {
      LWItem *member = stack[i];
      nodes[member].onStack = false;
      member->linkStamp_ = linkGeneration;
      member->onCycle_ = cycle;
      member->worldKnown_ = false;
    }
    stack.resize(first);
  }
}

// On a ring of parents c0 -> c1 -> ... -> c(n-1) -> c0, the item ci is cut
// where the ring comes back to it: its world matrix is Li Li+1 ... Li-1 Li
// (indices round the ring). With the suffix products Si = Li ... Ln-1 and
// the prefix products Pi = L0 ... Li-1 that is Si Pi+1, so the whole ring
// is placed in time linear in its length instead of one walk per item.
bool LWItem::PlaceRing(LWItem *start) {
  if (start->ringTried_ == linkGeneration) return false;
  std::vector<LWItem *> ring;
  std::unordered_map<const LWItem *, std::size_t> position;
  std::size_t failedFrom = 0;  // the ring's items before this one fail as `start` does
  bool closed = false;
  for (LWItem *at = start; at;) {
    if (!at->onCycle_ || at->linkStamp_ != linkGeneration || at->targetItem) {
      failedFrom = ring.size();
      break;
    }
    auto [found, added] = position.try_emplace(at, ring.size());
    if (!added) {  // back on a cycle that does not pass through `start`
      failedFrom = found->second;
      break;
    }
    ring.push_back(at);
    at = at->parentItem;
    closed = at == start;
    if (closed) break;
    if (!at) failedFrom = ring.size();
  }
  if (!closed) {
    start->ringTried_ = linkGeneration;
    for (std::size_t i = 0; i < failedFrom; ++i) ring[i]->ringTried_ = linkGeneration;
    return false;
  }
  const std::size_t n = ring.size();
  std::vector<mat4> local(n), suffix(n + 1);
  for (std::size_t i = 0; i < n; ++i) ring[i]->LocalMatrix(&local[i]);
  geomMat4Identity(&suffix[n]);
  for (std::size_t i = n; i-- > 0;) geomMat4Mul(&suffix[i], &local[i], &suffix[i + 1]);
  mat4 prefix;
  geomMat4Identity(&prefix);
  for (std::size_t i = 0; i < n; ++i) {
    const mat4 before = prefix;
    geomMat4Mul(&prefix, &before, &local[i]);
    geomMat4Mul(&ring[i]->world_, &suffix[i], &prefix);
    ring[i]->ringStamp_ = linkGeneration;
  }
  return true;
}

// The recursion of the definition (parent first, then target, each with
// this item's link cleared so that a cycle ends) run on an explicit stack,
// so that no chain of links in a file sets the depth of the call stack.
// Items on no cycle give the same matrix wherever they are met and keep it;
// an item on a cycle is reused within this call once finished and off the
// stack, so that every item is computed a bounded number of times.
void LWItem::WorldMatrix(mat4 *out) {
  FindCycles(this);
  if (onCycle_ && (ringStamp_ == linkGeneration || PlaceRing(this))) {
    *out = world_;
    return;
  }
  enum Phase { start, afterParent, afterTarget };
  struct Frame {
    LWItem *item;
    Phase phase;
    LWItem *link;
    mat4 m;
  };
  std::vector<Frame> frames;
  std::unordered_map<const LWItem *, int> onStack;
  std::unordered_map<const LWItem *, mat4> finishedOnCycle;
  mat4 last;  // the matrix of the frame that finished last
  auto enter = [&](LWItem *item) {
    FindCycles(item);
    // A ring's items are placed together, never walked one by one.
    if (item->onCycle_ && (item->ringStamp_ == linkGeneration || PlaceRing(item))) {
      last = item->world_;
      return;
    }
    if (item->linkStamp_ == linkGeneration && !item->onCycle_ && item->worldKnown_) {
      last = item->world_;
      return;
    }
    if (item->onCycle_ && !onStack[item]) {
      auto found = finishedOnCycle.find(item);
      if (found != finishedOnCycle.end()) {
        last = found->second;
        return;
      }
    }
    ++onStack[item];
    frames.push_back({item, start, nullptr, {}});
  };
  enter(this);
  while (!frames.empty()) {
    Frame &f = frames.back();
    LWItem *item = f.item;
    if (f.phase == start) {
      item->LocalMatrix(&f.m);
      f.phase = afterParent;
      f.link = item->parentItem;
      if (f.link) {
        item->parentItem = nullptr;
        enter(f.link);
      }
      continue;
    }
    if (f.phase == afterParent) {
      if (f.link) {
        item->parentItem = f.link;
        const mat4 local = f.m;
        geomMat4Mul(&f.m, &local, &last);
      }
      f.phase = afterTarget;
      f.link = item->targetItem;
      if (f.link) {
        item->targetItem = nullptr;
        enter(f.link);
      }
      continue;
    }
    mat4 world = f.m;
    if (LWItem *t = f.link) {
      item->targetItem = t;
      aimMatrix(&world, f.m, item->Pivot(), last, t->Pivot());
    }
    frames.pop_back();
    --onStack[item];
    if (item->onCycle_) {
      finishedOnCycle[item] = world;
    } else {
      item->world_ = world;
      item->worldKnown_ = true;
    }
    last = world;
  }
  *out = last;
}

void LWItem::Prepare(const LWScene &) {}

const char *LWItem::SourceName() const { return name.c_str(); }

void LWItem::Resolve(const LWScene &scene) {
  parentItem = itemAt(scene, parent);
  targetItem = itemAt(scene, target);
  LinksChanged();
}

void *LWItem::Member(LWMember m) {
  switch (m) {
    case memberName: return &name;
    case memberParent: return &parent;
    case memberTarget: return &target;
    case memberMotion: return motion;
    default: return nullptr;
  }
}

std::string LWItem::UniqueName() const {
  return duplicateNumber == 0 ? name : name + " (" + std::to_string(duplicateNumber) + ")";
}

// ---- LWObject ----

vec3 LWObject::Pivot() const { return {pivot[0], pivot[1], pivot[2]}; }

float LWObject::ScaleFactor() const { return polygonSize; }

bool LWObject::IsSame(const LWItem &other) const {
  return other.Kind() == Kind() &&
         strcasecmp(static_cast<const LWObject &>(other).fileName.c_str(), fileName.c_str()) == 0;
}

uint32_t LWObject::Hash() const { return (keywordHash(fileName.c_str()) >> 4) + 1; }

void LWObject::Prepare(const LWScene &scene) {
  bool absolute = !fileName.empty() && (fileName[0] == '\\' || fileName[0] == '/');
  bool drive = fileName.size() > 1 && fileName[1] == ':';
  if (!absolute && !drive) fileName = scene.m_options.contentDir.str() + "\\" + fileName;
}

const char *LWObject::SourceName() const { return fileName.c_str(); }

void *LWObject::Member(LWMember m) {
  switch (m) {
    case memberPivot: return pivot;
    case memberPolygonSize: return &polygonSize;
    case memberShadowOptions: return &shadowOptions;
    default: return LWItem::Member(m);
  }
}

bool LWNullObject::IsSame(const LWItem &other) const { return other.Kind() == kindNullObject; }

bool LWBone::IsSame(const LWItem &other) const { return other.Kind() == kindBone; }

bool LWCamera::IsSame(const LWItem &other) const { return other.Kind() == kindCamera; }

void *LWCamera::Member(LWMember m) {
  return m == memberZoomFactor ? &zoomFactor : LWItem::Member(m);
}

// ---- LWLight ----

bool LWLight::IsSame(const LWItem &other) const {
  if (other.Kind() != kindLight) return false;
  const LWLight &o = static_cast<const LWLight &>(other);
  if (o.name != name || o.lightType != lightType || o.falloffType != falloffType ||
      o.shadowType != shadowType)
    return false;
  if (!(std::fabs(o.intensity - intensity) < 0.00001f)) return false;
  if (!(std::fabs(o.falloff - falloff) < 0.0000001f)) return false;
  if (falloffType != 0 && !(std::fabs(o.range - range) < 0.0000001f)) return false;
  if (lightType == 2 && !(std::fabs(o.coneAngle - coneAngle) < 0.0000001f &&
                          std::fabs(o.edgeAngle - edgeAngle) < 0.0000001f))
    return false;
  const float dr = o.color[0] - color[0], dg = o.color[1] - color[1], db = o.color[2] - color[2];
  return std::sqrt(dr * dr + dg * dg + db * db) < 0.001f;
}

uint32_t LWLight::Hash() const { return itemNameHash(name.c_str()) + 3; }

void LWLight::Resolve(const LWScene &scene) {
  LWItem::Resolve(scene);
  if (lightType != 3 && lightType != 4) motion[6] = motion[7] = motion[8] = 1.0f;
}

void *LWLight::Member(LWMember m) {
  switch (m) {
    case memberColor: return color;
    case memberIntensity: return &intensity;
    case memberLightType: return &lightType;
    case memberFalloff: return &falloff;
    case memberFalloffType: return &falloffType;
    case memberRange: return &range;
    case memberConeAngle: return &coneAngle;
    case memberEdgeAngle: return &edgeAngle;
    case memberShadowType: return &shadowType;
    default: return LWItem::Member(m);
  }
}

// ---- Block readers ----

int readObjectBlock(LWObject &object, LWSceneFile &file, const keywordEntry &entry) {
  if (readLine(file, entry, &object.fileName, false) == 2) return 0;
  // Both path helpers return one shared buffer: copy between the calls.
  const std::string base = pathGetFileName(object.fileName.c_str());
  object.name = pathStripExtension(base.c_str());
  return keywordMapParse(lwObjectMap, &object, file);
}

int readLightBlock(LWLight &light, LWSceneFile &file) {
  return keywordMapParse(lwLightMap, &light, file);
}

int readBoneBlock(LWBone &bone, LWSceneFile &file) { return keywordMapParse(lwBoneMap, &bone, file); }

int LWItem::Convert(model *, LWScene &, int) { return 1; }

void LWItem::Finish(model *, LWScene &) {}
