// Keyframe placement: the file's node hierarchy evaluated at the first key
// of each track, every mesh block and light block placed by one instance at
// its node's world transform.
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "animation.h"
#include "blocktable.h"
#include "geommat.h"
#include "geompi.h"
#include "geomvec.h"
#include "lamptable.h"
#include "lampsocket.h"
#include "lid.h"
#include "model.h"
#include "modelapi.h"
#include "mvxconvert.h"
#include "mvxkeyframer.h"
#include "mvxlight.h"
#include "mvxmotion.h"
#include "qvmessage.h"

namespace {

enum NodeKind { KIND_ROOT = 0, KIND_OBJECT = 1, KIND_CAMERA = 2, KIND_OMNI = 3, KIND_SPOT = 4, KIND_TARGET = 5 };
enum { BLOCK_LUMINAIRE = 0x01 };
constexpr float kDegree = qvgeom::kPiF / 180.0f;

// The first value of a track, or null when it has no keys.
const float *firstValue(const MvxMotionTrack &track) {
  return track.keyCount > 0 && track.values ? track.values : nullptr;
}

// A null position, which is what firstValue gives for a track without keys, yields the identity.
mat4 translation(const float *p) {
  mat4 m;
  geomMat4Identity(&m);
  if (p) {
    vec3 v{p[0], p[1], p[2]};
    geomMat4PostTranslateV(&m, &v);
  }
  return m;
}

// Rotation matrix of the quaternion (w, x, y, z), acting on row vectors.
mat4 quaternionMatrix(float w, float x, float y, float z) {
  const float q[4] = {w, x, y, z};
  float rows[4][4];
  Animation::QuaternionToMatrix(q, rows);
  mat4 m;
  // The copy relies on mat4 storing its 16 floats row by row, as rows does.
  std::memcpy(m.m, rows, sizeof m.m);
  return m;
}

// With row vectors the left factor acts first: product(local, world) takes a point through local
// and then through world.
mat4 product(const mat4 &a, const mat4 &b) {
  mat4 out;
  geomMat4Mul(&out, &a, &b);
  return out;
}

// A node of the file's hierarchy. Subclasses supply Local, their pose against the parent, and
// override World when the pose also depends on a target. The parent and child pointers do not own;
// the Hierarchy does.
class SceneNode {
 public:
  SceneNode(int kind, std::string name, std::string instance, std::string parent)
      : kind_(kind), name_(std::move(name)), instance_(std::move(instance)), parentName_(std::move(parent)) {}
  virtual ~SceneNode() = default;

  int Kind() const { return kind_; }
  const std::string &Name() const { return name_; }
  const std::string &InstanceName() const { return instance_; }
  const std::string &ParentName() const { return parentName_; }

  // The transform of the node against its parent; as a parent without the pivot.
  virtual mat4 Local(bool asParent) const {
    (void)asParent;
    return translation(nullptr);
  }
  // The node's world transform: local x the parent's world as a parent.
  virtual mat4 World(bool asParent) const {
    mat4 local = Local(asParent);
    return parent ? product(local, parent->WorldAsParent()) : local;
  }
  // Cached: every child asks its parent for it. A pose that depends on
  // itself (a target parented to its own light or camera) or a chain too
  // deep to follow is taken without its parent.
  mat4 WorldAsParent() const {
    if (parentWorldReady_) return parentWorld_;
    // This fallback is not cached for the node itself, which is still being evaluated further up
    // or is asked again later from a shallower depth. The depth limit bounds the recursion: after
    // 512 nested poses the next ancestor counts as a root.
    if (evaluating_ || depth_ >= kDeepest) return Local(true);
    evaluating_ = true;
    ++depth_;
    parentWorld_ = World(true);
    --depth_;
    evaluating_ = false;
    parentWorldReady_ = true;
    return parentWorld_;
  }
  // Works from Local and the parent's pose and does not call the node's own World, because World
  // of a camera or spotlight calls LookAtFrame, which comes back here for the position.
  vec3 WorldPosition() const {
    mat4 local = Local(false);
    vec3 p{local.m[12], local.m[13], local.m[14]};
    if (parent) {
      mat4 above = parent->WorldAsParent();
      geomPointTransformV(&p, &p, &above);
    }
    return p;
  }

  SceneNode *parent = nullptr;
  std::vector<SceneNode *> children;

 protected:
  // Rows u, v, d looking from the node away from its target, rolled, at the node.
  mat4 LookAtFrame(const SceneNode *target, float rollDegrees) const {
    // Worked case: a node at (0, -10, 0) with its target at the origin gets d = (0, -1, 0), u =
    // (1, 0, 0) and v = d x u = (0, 0, 1), so u is level and v points up the z axis.
    vec3 p = WorldPosition();
    vec3 t = target ? target->WorldPosition() : p;
    vec3 d{p.x - t.x, p.y - t.y, p.z - t.z};
    // A missing target, or one at the node's own position, leaves no direction; the node then
    // looks straight down the z axis.
    if (!geomVec3Normalize(&d)) d = {0, 0, 1};
    vec3 u{-d.y, d.x, 0};
    // For a vertical d the level direction vanishes, so the x axis stands in and v becomes the y
    // axis, or its negative when d points down.
    if (!geomVec3Normalize(&u)) u = {1, 0, 0};
    vec3 v{u.z * d.y - u.y * d.z, u.x * d.z - u.z * d.x, u.y * d.x - u.x * d.y};
    mat4 m = {{u.x, u.y, u.z, 0, v.x, v.y, v.z, 0, d.x, d.y, d.z, 0, 0, 0, 0, 1}};
    geomMat4RotZ(&m, rollDegrees * kDegree);
    geomMat4PostTranslateV(&m, &p);
    return m;
  }

 private:
  int kind_;
  std::string name_, instance_, parentName_;
  static constexpr int kDeepest = 512;
  static inline int depth_ = 0;  // poses being evaluated, one inside the other
  mutable bool parentWorldReady_ = false;
  mutable bool evaluating_ = false;
  mutable mat4 parentWorld_{};
};

// Takes over the motion it is given and releases it in the destructor, so the caller must not
// release it once the node exists. A track without keys leaves its step out of the pose.
class ObjectNode : public SceneNode {
 public:
  explicit ObjectNode(MvxObjectMotion *motion)
      : SceneNode(KIND_OBJECT, motion->name, motion->instance, motion->parent), motion_(motion) {}
  ~ObjectNode() override { ReleaseObjectMotionMvx(&motion_); }

  mat4 Local(bool asParent) const override {
    mat4 m;
    geomMat4Identity(&m);
    if (const float *s = firstValue(motion_->scale)) {
      vec3 scale{s[0], s[1], s[2]};
      geomMat4ScaleVec(&m, &scale);
    }
    // The pivot shifts only the object's own geometry. Children ask with asParent set, so they do
    // not inherit the shift.
    if (!asParent) {
      vec3 pivot{-motion_->pivot[0], -motion_->pivot[1], -motion_->pivot[2]};
      geomMat4TranslateV(&m, &pivot);
    }
    if (const float *r = firstValue(motion_->rotation)) {
      // The key holds an angle in radians followed by its axis, turned into a quaternion with the
      // angle negated: pi/2 about (0, 0, 1) gives half = -pi/4 and (0.707, 0, 0, -0.707). The axis
      // is used as it stands, so it must have unit length.
      float half = -r[0] * 0.5f, s = std::sin(half);
      m = product(m, quaternionMatrix(std::cos(half), s * r[1], s * r[2], s * r[3]));
    }
    if (const float *p = firstValue(motion_->position)) {
      vec3 position{p[0], p[1], p[2]};
      geomMat4PostTranslateV(&m, &position);
    }
    return m;
  }

 private:
  MvxObjectMotion *motion_;
};

// A mesh block without a keyframe node: placed where it is.
class StaticBlockNode : public SceneNode {
 public:
  explicit StaticBlockNode(const char *name) : SceneNode(KIND_OBJECT, name, "", "") {}
  mat4 World(bool asParent) const override { return Local(asParent); }
};

class TargetNode : public SceneNode {
 public:
  TargetNode(const char *parent, const float *position)
      : SceneNode(KIND_TARGET, "$$$Dummy", "Target", parent) {
    // The position is copied because the motion it comes from belongs to the camera or light and
    // is released separately. Without a position the target sits at the origin of its parent.
    if (position) std::memcpy(position_, position, sizeof position_);
  }
  mat4 Local(bool) const override { return translation(position_); }

 private:
  float position_[3] = {0, 0, 0};
};

class CameraNode : public SceneNode {
 public:
  CameraNode(MvxCameraMotion *motion, const TargetNode *target, bool brask)
      : SceneNode(KIND_CAMERA, motion->name, "Camera", motion->parent),
        motion_(motion), target_(target), brask_(brask) {}
  ~CameraNode() override { ReleaseCameraMotionMvx(&motion_); }

  mat4 Local(bool) const override { return translation(firstValue(motion_->position)); }
  mat4 World(bool asParent) const override {
    // Children of a camera normally inherit its position and its parent's pose but not its look
    // direction; with the Brask switch they also turn with the look-at frame.
    if (!asParent || brask_) {
      const float *roll = firstValue(motion_->roll);
      return LookAtFrame(target_, roll ? roll[0] : 0.0f);
    }
    return SceneNode::World(true);
  }

 private:
  MvxCameraMotion *motion_;
  const TargetNode *target_;
  bool brask_;
};

class OmniNode : public SceneNode {
 public:
  explicit OmniNode(MvxOmnilightMotion *motion)
      : SceneNode(KIND_OMNI, motion->name, "Light", motion->parent), motion_(motion) {}
  ~OmniNode() override { ReleaseOmnilightMotionMvx(&motion_); }
  mat4 Local(bool) const override { return translation(firstValue(motion_->position)); }

 private:
  MvxOmnilightMotion *motion_;
};

class SpotNode : public SceneNode {
 public:
  SpotNode(MvxSpotlightMotion *motion, const TargetNode *target)
      : SceneNode(KIND_SPOT, motion->name, "Light", motion->parent), motion_(motion), target_(target) {}
  ~SpotNode() override { ReleaseSpotlightMotionMvx(&motion_); }
  mat4 Local(bool) const override { return translation(firstValue(motion_->position)); }
  // The flag makes no difference here: unlike a camera's, a spotlight's children hang from its
  // look-at frame in either mode.
  mat4 World(bool) const override {
    const float *roll = firstValue(motion_->roll);
    return LookAtFrame(target_, roll ? roll[0] : 0.0f);
  }

 private:
  MvxSpotlightMotion *motion_;
  const TargetNode *target_;
};

// A light block without a keyframe node, at the light's own position.
class StaticLightNode : public SceneNode {
 public:
  // Name, position and roll are copied, so the light can be released while the node lives on in
  // the hierarchy. The target is only pointed to and must be owned by the same Hierarchy.
  StaticLightNode(const MvxLight &light, const TargetNode *target)
      : SceneNode(light.spot ? KIND_SPOT : KIND_OMNI, light.name, "", ""), target_(target) {
    std::memcpy(position_, light.position, sizeof position_);
    roll_ = light.spot ? light.spot->values[0] : 0.0f;
  }
  mat4 Local(bool) const override { return translation(position_); }
  mat4 World(bool asParent) const override {
    return Kind() == KIND_SPOT ? LookAtFrame(target_, roll_) : Local(asParent);
  }

 private:
  float position_[3];
  float roll_;
  const TargetNode *target_;
};

// The hierarchy of one placement: it owns every node it made.
struct Hierarchy {
  std::vector<std::unique_ptr<SceneNode>> nodes;
  std::vector<std::string> order;  // keys in the order they were first added
  std::map<std::string, SceneNode *> table;
  SceneNode *root = nullptr;

  template <typename Node, typename... Args>
  Node *make(Args &&...args) {
    nodes.push_back(std::make_unique<Node>(std::forward<Args>(args)...));
    return static_cast<Node *>(nodes.back().get());
  }
  // A key already present keeps its place; the new node takes it over.
  void enter(const std::string &key, SceneNode *node) {
    auto it = table.find(key);
    if (it == table.end()) order.push_back(key);
    // The displaced node stays in nodes, so its motion is still released with the hierarchy, but
    // link no longer reaches it and the tree does not place it.
    table[key] = node;
  }
};

std::string joined(const std::string &a, const std::string &b) { return a + "." + b; }

// The suffix keeps the target's key apart from that of its camera or light, which is entered under
// the bare name.
std::string targetKey(const char *name) { return joined(name, messageFormat("qvmvx", 45)); }

// The motions of one kind into the table; false when the toolkit check fails.
template <typename Motion>
bool readMotions(mvxRun &run, Hierarchy &h, int count, void (*get)(MvxDatabase *, int, Motion **),
                 void (*release)(Motion **), const char *operation,
                 void (*add)(mvxRun &, Hierarchy &, Motion *)) {
  for (int i = 0; i < count; i++) {
    Motion *motion = nullptr;
    get(run.database, i, &motion);
    // A call that yields no motion is recorded as an error, so that mvxCheck sees it and decides
    // whether the import goes on.
    if (!motion) PushErrorMvx(MVX_ERR_UNFOUND_CHUNK);
    if (!mvxCheck(operation)) {
      // No node has taken the motion over yet, so it is released here; after add the node owns it.
      release(&motion);
      return false;
    }
    if (motion) add(run, h, motion);
  }
  return true;
}

// An object "Wheel" with instance "Left" is entered as "Wheel.Left", without an instance as
// "Wheel", and a child finds it only under that key. The node's own name stays "Wheel", so several
// instances place the same block.
void addObject(mvxRun &, Hierarchy &h, MvxObjectMotion *motion) {
  ObjectNode *node = h.make<ObjectNode>(motion);
  h.enter(node->InstanceName().empty() ? node->Name() : joined(node->Name(), node->InstanceName()), node);
}

void addCamera(mvxRun &run, Hierarchy &h, MvxCameraMotion *motion) {
  // The target is made first because the camera node keeps a pointer to it. It has a parent of its
  // own and can move with a different node than the camera.
  TargetNode *target = h.make<TargetNode>(motion->targetParent, firstValue(motion->targetPosition));
  h.enter(targetKey(motion->name), target);
  CameraNode *node = h.make<CameraNode>(motion, target, run.options.braskFiles != 0);
  h.enter(node->Name(), node);
}

void addOmni(mvxRun &, Hierarchy &h, MvxOmnilightMotion *motion) {
  OmniNode *node = h.make<OmniNode>(motion);
  h.enter(node->Name(), node);
}

void addSpot(mvxRun &, Hierarchy &h, MvxSpotlightMotion *motion) {
  TargetNode *target = h.make<TargetNode>(motion->targetParent, firstValue(motion->targetPosition));
  h.enter(targetKey(motion->name), target);
  SpotNode *node = h.make<SpotNode>(motion, target);
  h.enter(node->Name(), node);
}

// A child that has a parent already (or would be its own) closes a cycle.
bool addChild(SceneNode *parent, SceneNode *child) {
  if (child->parent || child == parent) return false;
  child->parent = parent;
  parent->children.push_back(child);
  return true;
}

// Runs after every motion has been entered, so a parent may come later in the file than its child
// or be of another kind. A parent name without an entry hangs the node under the root.
int link(mvxRun &run, Hierarchy &h) {
  for (const std::string &key : h.order) {
    SceneNode *node = h.table[key];
    auto it = h.table.find(node->ParentName());
    SceneNode *parent = it != h.table.end() ? it->second : h.root;
    if (!addChild(parent, node)) {
      messageSetLastError("qvmvx", 41);
      // When the import goes on, the refused node stays outside the tree. Its block, if nothing
      // else places it, is left to placeStaticBlocks or placeStaticLights.
      if (!run.options.continueAfterErrors) return 0;
    }
  }
  return 1;
}

// Puts one instance of the block named like the node into the model. Pass 1 takes everything but
// lights, pass 2 lights only; a node of the other pass, without a name or without a block is
// passed over as a success.
int placeNode(mvxRun &run, const SceneNode &node, int pass) {
  bool light = node.Kind() == KIND_OMNI || node.Kind() == KIND_SPOT;
  if (light != (pass == 2) || node.Name().empty()) return 1;
  model *m = run.scene;
  block *b = modelFindBlock(m, node.Name().c_str());
  if (!b) return 1;
  mvxImportOptions &o = run.options;
  layer *l = o.singleLayer;
  // Lights go to the current layer whatever the mode. An object without an instance name repeats
  // its own in per-object mode: "Wheel.Left" for an instance, "Wheel.Wheel" otherwise.
  if (pass == 2)
    l = m->currentLayer;
  else if (o.layerMode == MVX_LAYERS_PER_MESH)
    l = modelAddLayer(m, node.Name().c_str());
  else if (o.layerMode == MVX_LAYERS_PER_OBJECT)
    l = modelAddLayer(m, joined(node.Name(), node.InstanceName().empty() ? node.Name() : node.InstanceName()).c_str());
  mat4 matrix = product(node.World(false), o.axes);
  // Lights keep their size: the scale reaches only their positions.
  if (pass == 2 && o.scale != 0.0f && std::isfinite(1.0f / o.scale)) {
    vec3 shrink{1.0f / o.scale, 1.0f / o.scale, 1.0f / o.scale};
    geomMat4ScaleVec(&matrix, &shrink);
  }
  // A layer that could not be made ends in the same error as a failed instance.
  if (!l || !modelAddInstance(m, o.singleBlock, b, &matrix, nullptr, mvxDefaultAttr(m), l)) {
    messageSetLastError("qvmvx", 11, node.Name().c_str());
    return 0;
  }
  return 1;
}

// Depth first from the root: each node, then its children in order.
int placeTree(mvxRun &run, const SceneNode *root, int pass) {
  // An explicit stack keeps a deep hierarchy off the call stack. Children A, B, C are pushed as C,
  // B, A, so A is taken first.
  std::vector<const SceneNode *> stack{root};
  while (!stack.empty()) {
    const SceneNode *node = stack.back();
    stack.pop_back();
    if (!placeNode(run, *node, pass)) return 0;
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(*it);
  }
  return 1;
}

bool unplaced(const block *b) { return b && b->referenceCount == 0; }

// The pointers are gathered before anything is placed, so callers can add instances while walking
// the list without relying on the model's block indices.
std::vector<block *> blocksOf(model *m) {
  modelSortBlocks(m);
  std::vector<block *> blocks;
  for (int i = 0, n = modelBlockCount(m); i < n; i++) blocks.push_back(modelGetBlock(m, i));
  return blocks;
}

// Relies on the reference counts left by pass 1 of placeTree: it must run afterwards, or blocks
// that have a keyframe node would be placed a second time.
int placeStaticBlocks(mvxRun &run, Hierarchy &h) {
  for (block *b : blocksOf(run.scene)) {
    if (!unplaced(b) || (b->flags & BLOCK_LUMINAIRE)) continue;
    if (!placeNode(run, *h.make<StaticBlockNode>(b->base.name), 1)) return 0;
  }
  return 1;
}

// The counterpart for light blocks, to be run after pass 2 of placeTree. The light is fetched
// again by block name, because its position, target and roll are needed for the pose.
int placeStaticLights(mvxRun &run, Hierarchy &h) {
  for (block *b : blocksOf(run.scene)) {
    if (!unplaced(b) || !(b->flags & BLOCK_LUMINAIRE) || !b->lampInstances) continue;
    const lamp *l = b->lampInstances->lamp;
    if (!l) continue;
    bool spotShaped = lidGetKind(&l->distribution) == LID_SPOT;
    MvxLight *light = nullptr;
    const char *operation = nullptr;
    // A lamp of kind 1 with a spot distribution is looked up as a spotlight, like kind 2; other
    // kinds are skipped.
    if (l->kind == 1 && !spotShaped) {
      GetOmnilightByNameMvx(run.database, b->base.name, &light);
      operation = "GetOmnilightByNameMvx";
    } else if (l->kind == 2 || l->kind == 1) {
      GetSpotlightByNameMvx(run.database, b->base.name, &light);
      operation = "GetSpotlightByNameMvx";
    } else {
      continue;
    }
    if (!mvxCheck(operation)) {
      ReleaseLightMvx(&light);
      return 0;
    }
    if (!light) continue;
    // The hierarchy owns the target, which therefore outlives the light released below.
    const TargetNode *target = light->spot ? h.make<TargetNode>("", light->spot->target) : nullptr;
    int placed = placeNode(run, *h.make<StaticLightNode>(*light, target), 2);
    ReleaseLightMvx(&light);
    if (!placed) return 0;
  }
  return 1;
}

// The four kinds share one table, so on equal keys the later kind wins: a spotlight "Lamp"
// displaces an object "Lamp" that has no instance name. The root is kept out of the table and
// serves only as the fallback parent.
int buildHierarchy(mvxRun &run, Hierarchy &h) {
  MvxDatabase *db = run.database;
  h.root = h.make<SceneNode>(KIND_ROOT, "$$$Dummy", "", "");
  return readMotions<MvxObjectMotion>(run, h, GetObjectNodeCountMvx(db), GetObjectMotionByIndexMvx,
                                      ReleaseObjectMotionMvx, "GetObjectMotionByIndexMvx", addObject) &&
         readMotions<MvxCameraMotion>(run, h, GetCameraNodeCountMvx(db), GetCameraMotionByIndexMvx,
                                      ReleaseCameraMotionMvx, "GetCameraMotionByIndexMvx", addCamera) &&
         readMotions<MvxOmnilightMotion>(run, h, GetOmnilightNodeCountMvx(db), GetOmnilightMotionByIndexMvx,
                                         ReleaseOmnilightMotionMvx, "GetOmnilightMotionByIndexMvx", addOmni) &&
         readMotions<MvxSpotlightMotion>(run, h, GetSpotlightNodeCountMvx(db), GetSpotlightMotionByIndexMvx,
                                         ReleaseSpotlightMotionMvx, "GetSpotlightMotionByIndexMvx", addSpot) &&
         link(run, h);
}

}  // namespace

// Builds the hierarchy once and walks it twice, meshes before lights. The first failing step ends
// the chain with 0 and leaves what was already placed in the model; the hierarchy releases its
// motions on every return.
int mvxPlaceKeyframes(mvxRun &run) {
  if (!run.options.importKeyframes) return 1;
  Hierarchy h;
  try {
    if (!buildHierarchy(run, h)) return 0;
  } catch (const std::bad_alloc &) {
    messageSetLastError("qvmvx", 42);
    return 0;
  } catch (const std::exception &) {
    messageSetLastError("qvmvx", 43);
    return 0;
  }
  return placeTree(run, h.root, 1) && placeStaticBlocks(run, h) && mvxMakeCameraView(run) &&
         placeTree(run, h.root, 2) && placeStaticLights(run, h);
}
