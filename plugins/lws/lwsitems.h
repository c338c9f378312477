// The items of a scene: objects loaded from object files, null objects,
// lights, bones (read and dropped) and the camera, which is the scene
// object itself. Each item knows the matrices that place it, resolves its
// parent and target indices, and tells whether another item is the same
// for block sharing (IsSame and Hash agree: equal items hash equally).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "geomtypes.h"
#include "lwsfile.h"
#include "scenetypes.h"

class LWScene;
struct toneMap;

// motion: position x y z, heading pitch bank (degrees), scale x y z.
enum { lwMotionChannels = 9 };

// The identity motion: position 0, angles 0, scale 1.
void motionInit(float motion[lwMotionChannels]);
// The matrix that takes a point minus the pivot, scales it by the motion's
// scale times factor, banks, pitches, heads and moves it to the position.
void motionMatrix(mat4 *out, const float motion[lwMotionChannels], const vec3 &pivot, float factor);
// The matrix m turned about its pivot so that the local Z axis points at
// the target's pivot placed by targetWorld; m itself when that cannot be
// done (m singular, target at the pivot).
void aimMatrix(mat4 *out, const mat4 &m, const vec3 &pivot, const mat4 &targetWorld,
               const vec3 &targetPivot);
// h = 33 h + byte over the text (no case folding).
uint32_t itemNameHash(const char *text);

class LWItem {
 public:
  enum Kind { kindObject = 1, kindNullObject = 2, kindLight = 3, kindCamera = 4, kindBone = 5 };

  LWItem();
  virtual ~LWItem();
  LWItem(const LWItem &) = default;
  LWItem &operator=(const LWItem &) = default;

  virtual void LocalMatrix(mat4 *out) const;  // motion about Pivot, scaled by ScaleFactor
  virtual vec3 Pivot() const;                 // the origin
  virtual float ScaleFactor() const;          // 1
  // Local matrix, then the parent's world matrix, then aimed at the target.
  // A parent or target chain that comes back to this item is cut here.
  // Matrices of items on no cycle are kept until the links change.
  virtual void WorldMatrix(mat4 *out);
  // To be called after parentItem or targetItem of any item is changed
  // other than by Resolve: forgets the kept matrices and cycle flags.
  static void LinksChanged();
  virtual bool IsSame(const LWItem &other) const = 0;
  virtual uint32_t Hash() const = 0;
  virtual void Prepare(const LWScene &scene);  // nothing
  virtual const char *SourceName() const;      // name
  virtual int Kind() const = 0;
  // Parent and target indices become items of the scene's list (1-based;
  // none for 0, a negative index or one beyond the list).
  virtual void Resolve(const LWScene &scene);
  // The address of the member a keyword row stores into, or null when this
  // class has no such member.
  virtual void *Member(LWMember m);
  // Converts the item into the model: pass 1 defines blocks and lamps,
  // pass 0 places them. 1 done, 0 failed (the import stops). Nothing here.
  virtual int Convert(model *m, LWScene &scene, int pass);
  // After every item is placed: texture mappings and smoothing. Nothing here.
  virtual void Finish(model *m, LWScene &scene);

  // name, or "name (n)" for a repeated name.
  std::string UniqueName() const;

  std::string name;
  int duplicateNumber = 0;  // numbers repeated names 1, 2, ... in list order
  float motion[lwMotionChannels];
  int parent = 0;           // "ParentObject" index
  int target = 0;           // "TargetObject" index
  LWItem *parentItem = nullptr;  // after Resolve
  LWItem *targetItem = nullptr;  // after Resolve
  block *itemBlock = nullptr;    // the block the conversion makes for the item

 private:
  static void FindCycles(LWItem *root);
  // Places every item of the cycle of parent links through `start` at once,
  // when it is such a cycle and none of its items has a target; false
  // otherwise (then tried from `start` no more in this generation).
  static bool PlaceRing(LWItem *start);
  // The link generation these were found in (stale when older).
  unsigned linkStamp_ = 0;
  unsigned ringStamp_ = 0;  // world_ holds this generation's placement on its ring
  unsigned ringTried_ = 0;  // PlaceRing from here failed in this generation
  bool onCycle_ = false;
  bool worldKnown_ = false;
  mat4 world_{};
};

// The IK keywords; no members of its own.
class LWIKItem : public LWItem {};

class LWObject : public LWIKItem {
 public:
  vec3 Pivot() const override;
  float ScaleFactor() const override;  // polygonSize
  bool IsSame(const LWItem &other) const override;  // same kind and file, ignoring case
  uint32_t Hash() const override;
  // A relative file name is put under the scene's content directory.
  void Prepare(const LWScene &scene) override;
  const char *SourceName() const override;  // fileName
  int Kind() const override { return kindObject; }
  void *Member(LWMember m) override;
  int Convert(model *m, LWScene &scene, int pass) override;
  void Finish(model *m, LWScene &scene) override;

  std::string fileName;
  float pivot[3] = {0, 0, 0};
  float polygonSize = 1.0f;
  int shadowOptions = 0;
  std::vector<std::pair<entity *, attr *>> polygonSurfaces;  // filled by the object reader
};

// An object with no geometry; the rest of its keyword line is its file name.
class LWNullObject : public LWObject {
 public:
  bool IsSame(const LWItem &other) const override;  // any null object
  uint32_t Hash() const override { return 2; }
  int Kind() const override { return kindNullObject; }
  int Convert(model *, LWScene &, int) override { return 1; }
};

class LWBone : public LWIKItem {
 public:
  bool IsSame(const LWItem &other) const override;
  uint32_t Hash() const override { return 5; }
  int Kind() const override { return kindBone; }
};

class LWLight : public LWItem {
 public:
  bool IsSame(const LWItem &other) const override;
  uint32_t Hash() const override;  // itemNameHash(name) + 3
  int Kind() const override { return kindLight; }
  // Also drops the scale unless linear and area lights are sized by it.
  void Resolve(const LWScene &scene) override;
  void *Member(LWMember m) override;
  int Convert(model *m, LWScene &scene, int pass) override;
  // The intensity of the lamp's distribution (or, for the sun, the
  // illuminance) by the scene's light intensity rule, through the tone map.
  float LampIntensity(const LWScene &scene, int forSun, const toneMap *map) const;

  float color[3] = {0, 0, 0};
  float intensity = 0;
  int lightType = 0;  // 0 distant, 1 point, 2 spot, 3 linear, 4 area
  float falloff = 0;
  int falloffType = 0;
  float range = 0;
  float coneAngle = 0;  // degrees
  float edgeAngle = 0;  // degrees
  int shadowType = 0;
};

class LWCamera : public LWItem {
 public:
  bool IsSame(const LWItem &other) const override;
  uint32_t Hash() const override { return 4; }
  int Kind() const override { return kindCamera; }
  void *Member(LWMember m) override;
  // The model's view from the camera's place, aim and zoom.
  int Convert(model *m, LWScene &scene, int pass) override;

  float zoomFactor = 1.73205f;
};

// Widens a spot's beam (cosBeam) and field (cosField) so that the displayed
// brightness of the cone through the tone map follows the spot's profile.
void fitSpotCone(const float colour[3], float intensity, float *cosField, float *cosBeam,
                 const toneMap *map);

// The block readers of the items: the rest of the keyword line (objects'
// file names), then the block with the class's map. 1 read, 0 aborted.
int readObjectBlock(LWObject &object, LWSceneFile &file, const keywordEntry &entry);
int readLightBlock(LWLight &light, LWSceneFile &file);
int readBoneBlock(LWBone &bone, LWSceneFile &file);
