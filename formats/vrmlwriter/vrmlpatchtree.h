// The spatial tree of the VRML writer: cubic cells that split into n^3
// sub-cells per level, faces kept in the smallest cell that is large
// enough for them, with level-of-detail versions taken from the coarser
// meshes of the solution; and, at the end, the nodes of every cell with
// the parts that go into inline files.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vrmlnodes.h"

typedef struct faceMesh faceMesh;

struct PatchTreeSettings {
  int levelCount = 0;        // tree levels; 0 acts as one level
  int transitionCount = 0;   // level-of-detail versions T
  int minLevel = 0;          // coarsest mesh level d
  int flipOrder = 1;         // 0: polygons are written with their corners reversed
  int textured = 0;          // 1: texture coordinates and the second vertex colour
  float factor = 1.0f;       // size factor of the descent test
  std::vector<int> splits;   // per level, at least 1
  std::vector<float> transitions;  // T - 1 distances

  // The splits of a level; 1 past the list.
  int splitsAt(int level) const;
  bool lastLevel(int level) const { return level + 1 >= levelCount; }
};

// The four nodes that hold one run of geometry, owned by the group they
// were appended to.
struct GeometryHolder {
  QvVrmlCoordinate3 *coords = nullptr;
  QvVrmlMaterial *material = nullptr;
  QvVrmlTextureCoordinate2 *texCoords = nullptr;  // textured trees only
  QvVrmlIndexedFaceSet *faces = nullptr;

  void create(QvVrmlGroup *group, bool textured);
  bool empty() const { return !coords || coords->point.size() <= 1; }
  int pointCount() const { return coords ? static_cast<int>(coords->point.size()) : 0; }
  // Takes the holder's nodes out of the group.
  void removeFrom(QvVrmlGroup *group);
  // Appends the face's mesh at the level.
  void addFace(faceMesh *face, int level, const PatchTreeSettings &settings);
  void dump(FILE *out, int indent) const;
};

// The inline files of a tree: the root node of each, in number order.
typedef std::vector<QvVrmlNode *> VrmlFileList;

class PatchNode {
 public:
  PatchNode(const PatchTreeSettings &settings, int level, const QvVec3 &origin, float size);
  virtual ~PatchNode() = default;
  PatchNode(const PatchNode &) = delete;
  PatchNode &operator=(const PatchNode &) = delete;

  // Places the face (size measure s, centroid p) here or in a sub-cell.
  void insert(faceMesh *face, float s, const QvVec3 &p);
  // The node that stands for this cell, or null; inline parts are appended
  // to files (a reference each) when base is given.
  virtual QvVrmlNode *finish(const char *base, int number, VrmlFileList &files) = 0;
  virtual void dump(FILE *out) const = 0;

  // Sub-cells in index order.
  const std::map<long long, std::unique_ptr<PatchNode>> &subCells() const { return subCells_; }

 protected:
  virtual bool hasGroup() const = 0;
  virtual void keep(faceMesh *face, const QvVec3 &centroid) = 0;
  void dumpSubCells(FILE *out) const;
  QvVec3 centre() const { return {origin_.x + size_ / 2, origin_.y + size_ / 2, origin_.z + size_ / 2}; }
  // Puts a WWWInline named after the number in place of the part, which
  // goes to the files.
  static void moveToInline(QvVrmlGroup *parent, QvVrmlNode *part, const char *base, int number,
                           const QvVec3 &boxSize, const QvVec3 &boxCentre, VrmlFileList &files);

  const PatchTreeSettings &settings_;
  int level_;
  QvVec3 origin_;
  float size_;
  int splits_;

 private:
  PatchNode *subCellOf(const QvVec3 &p);
  std::map<long long, std::unique_ptr<PatchNode>> subCells_;
};

// A cell of every level but the last.
class BigPatchNode : public PatchNode {
 public:
  BigPatchNode(const PatchTreeSettings &settings, int level, const QvVec3 &origin, float size);
  ~BigPatchNode() override;
  QvVrmlNode *finish(const char *base, int number, VrmlFileList &files) override;
  void dump(FILE *out) const override;

 protected:
  bool hasGroup() const override { return group_ != nullptr; }
  void keep(faceMesh *face, const QvVec3 &centroid) override;

 private:
  QvVrmlSeparator *group_ = nullptr;
  QvVrmlSeparator *noLods_ = nullptr;
  GeometryHolder noLodsHolder_;
  QvVrmlLOD *lod_ = nullptr;
  QvVrmlSeparator *higher_ = nullptr;
  QvVrmlSeparator *coarsest_ = nullptr;
  GeometryHolder coarsestHolder_;
};

// A cell of the last level.
class SmallPatchNode : public PatchNode {
 public:
  SmallPatchNode(const PatchTreeSettings &settings, int level, const QvVec3 &origin, float size);
  ~SmallPatchNode() override;
  QvVrmlNode *finish(const char *base, int number, VrmlFileList &files) override;
  void dump(FILE *out) const override;

 protected:
  bool hasGroup() const override { return group_ != nullptr; }
  void keep(faceMesh *face, const QvVec3 &centroid) override;

 private:
  void buildLod();

  QvVrmlSeparator *group_ = nullptr;
  GeometryHolder direct_;
  bool levelOfDetail_;
  QvVrmlLOD *lod_ = nullptr;
  std::vector<QvVrmlSeparator *> lodChildren_;
  std::vector<GeometryHolder> lodHolders_;
  std::vector<QvVrmlSeparator *> belowMax_;  // index i for 0 < i < T - 1
  std::vector<GeometryHolder> belowMaxHolders_;
};

// A Separator "Tree all children" with the cell's node and those of its
// sub-cells; inline numbers run on from number in the order of files.
QvVrmlSeparator *vrmlBuildTree(PatchNode *cell, const char *base, int number, VrmlFileList &files);
