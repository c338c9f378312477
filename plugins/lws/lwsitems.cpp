#include "lwsitems.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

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

// One world-matrix computation with every matrix it needs. An item on no
// cycle of parent and target links cannot reach the items whose links are
// cleared while it is computed, so its matrix is the same wherever it is
// met and is computed once (a parent and a target sharing ancestors would
// otherwise be computed again and again).
struct WorldCache {
  std::unordered_set<const LWItem *> cyclic;
  std::unordered_map<const LWItem *, mat4> known;
};

WorldCache *activeCache = nullptr;

// Strongly connected components of the links reachable from an item
// (Tarjan); items of a component with a cycle go into `cyclic`.
class CycleFinder {
 public:
  explicit CycleFinder(std::unordered_set<const LWItem *> &cyclic) : cyclic_(cyclic) {}
  void Visit(const LWItem *item) {
    Node &node = nodes_[item];
    node.index = node.low = next_++;
    node.onStack = true;
    stack_.push_back(item);
    for (const LWItem *next : {item->parentItem, item->targetItem}) {
      if (!next) continue;
      auto found = nodes_.find(next);
      if (found == nodes_.end()) {
        Visit(next);
        nodes_[item].low = std::min(nodes_[item].low, nodes_[next].low);
      } else if (found->second.onStack) {
        nodes_[item].low = std::min(nodes_[item].low, found->second.index);
      }
    }
    if (nodes_[item].low != nodes_[item].index) return;
    const bool selfLink = item->parentItem == item || item->targetItem == item;
    std::size_t first = std::find(stack_.begin(), stack_.end(), item) - stack_.begin();
    const bool cycle = selfLink || stack_.size() - first > 1;
    for (std::size_t i = first; i < stack_.size(); ++i) {
      nodes_[stack_[i]].onStack = false;
      if (cycle) cyclic_.insert(stack_[i]);
    }
    stack_.resize(first);
  }

 private:
  struct Node {
    int index = 0, low = 0;
    bool onStack = false;
  };
  std::unordered_set<const LWItem *> &cyclic_;
  std::unordered_map<const LWItem *, Node> nodes_;
  std::vector<const LWItem *> stack_;
  int next_ = 0;
};

// Makes a cache current for the outermost WorldMatrix call.
class WorldScope {
 public:
  explicit WorldScope(const LWItem *root) : outermost_(!activeCache) {
    if (!outermost_) return;
    CycleFinder(cache_.cyclic).Visit(root);
    activeCache = &cache_;
  }
  ~WorldScope() {
    if (outermost_) activeCache = nullptr;
  }
  WorldScope(const WorldScope &) = delete;
  WorldScope &operator=(const WorldScope &) = delete;

 private:
  bool outermost_;
  WorldCache cache_;
};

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

void LWItem::WorldMatrix(mat4 *out) {
  WorldScope scope(this);
  const bool reusable = !activeCache->cyclic.count(this);
  if (reusable) {
    auto found = activeCache->known.find(this);
    if (found != activeCache->known.end()) {
      *out = found->second;
      return;
    }
  }
  ComputeWorldMatrix(out);
  if (reusable) activeCache->known[this] = *out;
}

void LWItem::ComputeWorldMatrix(mat4 *out) {
  mat4 m;
  LocalMatrix(&m);
  if (LWItem *p = parentItem) {
    // Cleared while the parent's matrix is computed, so that a cycle of
    // parents ends here.
    parentItem = nullptr;
    mat4 parentWorld;
    p->WorldMatrix(&parentWorld);
    parentItem = p;
    const mat4 local = m;
    geomMat4Mul(&m, &local, &parentWorld);
  }
  LWItem *t = targetItem;
  if (!t) {
    *out = m;
    return;
  }
  targetItem = nullptr;
  mat4 targetWorld;
  t->WorldMatrix(&targetWorld);
  targetItem = t;
  aimMatrix(out, m, Pivot(), targetWorld, t->Pivot());
}

void LWItem::Prepare(const LWScene &) {}

const char *LWItem::SourceName() const { return name.c_str(); }

void LWItem::Resolve(const LWScene &scene) {
  parentItem = itemAt(scene, parent);
  targetItem = itemAt(scene, target);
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
