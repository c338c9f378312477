/*
 * Sorts faces into nested cubic cells and turns the cells into a scene graph. insert descends
 * while the sub-cells are large enough for the face, then keep copies its meshes, at one or more
 * levels, into the nodes of GeometryHolder objects, so the face is not needed afterwards. Once the
 * faces are in, vrmlBuildTree calls finish on each cell, which drops unused nodes and, given a
 * base name, swaps detailed parts for inline links. The cells hold the settings by reference, so
 * these have to outlive them.
 */
#include "vrmlpatchtree.h"

#include <algorithm>
#include <cmath>

#include "facemesh.h"
#include "qvmessage.h"
#include "vertex.h"

// The result is at least 1, even for a zero or negative entry, because the cells divide by it.
int PatchTreeSettings::splitsAt(int level) const {
  if (level < 0 || level >= static_cast<int>(splits.size())) return 1;
  return std::max(1, splits[level]);
}

// ---- Geometry holders ----

namespace {

template <typename T>
T *adopt(QvVrmlGroup *group, T *node) {
  group->append(node);
  return node;
}

// A list holding only its construction placeholder counts as empty.
template <typename T>
int offsetOf(std::vector<T> &values) {
  // The size is returned after the clearing, so it is the index that the next appended element
  // will get.
  if (values.size() <= 1) values.clear();
  return static_cast<int>(values.size());
}

QvVec3 toVec(const float *c) { return c ? QvVec3{c[0], c[1], c[2]} : QvVec3{0, 0, 0}; }

void dumpLine(FILE *out, int indent, const char *text) {
  std::fprintf(out, "%*s%s\n", 2 * indent, "", text);
}

}  // namespace

// Coordinates and material come before the face set because a VRML 1.0 shape is drawn with the
// state set by the nodes ahead of it. The other material lists are emptied since addFace supplies
// emissive colours only, one per point.
void GeometryHolder::create(QvVrmlGroup *group, bool textured) {
  coords = adopt(group, new QvVrmlCoordinate3);
  material = adopt(group, new QvVrmlMaterial);
  material->ambientColor.clear();
  material->diffuseColor.clear();
  material->specularColor.clear();
  material->shininess.clear();
  if (textured) texCoords = adopt(group, new QvVrmlTextureCoordinate2);
  faces = adopt(group, new QvVrmlIndexedFaceSet);
}

void GeometryHolder::removeFrom(QvVrmlGroup *group) {
  for (QvVrmlNode *node : {static_cast<QvVrmlNode *>(coords), static_cast<QvVrmlNode *>(material),
                           static_cast<QvVrmlNode *>(texCoords), static_cast<QvVrmlNode *>(faces)})
    if (node) group->remove(node);
  // With the pointers null, empty() holds and addFace returns at once, so the removed nodes are
  // not touched through this holder again.
  coords = nullptr;
  material = nullptr;
  texCoords = nullptr;
  faces = nullptr;
}

// The mesh numbers its vertices from 0, so its indices are shifted by the points already held:
// with 4 points present, triangle 0, 1, 2 becomes 4, 5, 6, -1, or 6, 5, 4, -1 when flipOrder is 0.
// The offset has to be taken before the points are appended. A holder without nodes, or a level
// the face cannot be set to, adds nothing.
void GeometryHolder::addFace(faceMesh *face, int level, const PatchTreeSettings &settings) {
  if (!coords || !faceMeshSetLevel(face, level)) return;
  int vertexCount = faceMeshVertexCount(face);
  int polygonCount = faceMeshTriangleCount(face);
  int pointOffset = offsetOf(coords->point);
  offsetOf(faces->coordIndex);
  offsetOf(material->emissiveColor);
  if (texCoords) offsetOf(texCoords->point);
  for (int i = 0; i < polygonCount; ++i) {
    int a, b, c, d;
    if (!faceMeshTriangle(face, i, &a, &b, &c, &d)) continue;
    if (settings.flipOrder) {
      faces->coordIndex.insert(faces->coordIndex.end(), {pointOffset + a, pointOffset + b, pointOffset + c});
    } else {
      faces->coordIndex.insert(faces->coordIndex.end(), {pointOffset + c, pointOffset + b, pointOffset + a});
    }
    // A fourth corner fits after either order: 0, 1, 2, 3 runs one way round the polygon and 2, 1,
    // 0, 3 the other.
    if (d != -1) faces->coordIndex.push_back(pointOffset + d);
    faces->coordIndex.push_back(-1);
  }
  bool mapped = settings.textured && faceMeshHasMapping(face);
  for (int i = 0; i < vertexCount; ++i) {
    const elementVertex *v = faceMeshVertex(face, i);
    // A missing vertex still takes a slot, since skipping it would shift the indices of those
    // after it.
    coords->point.push_back(v ? QvVec3{v->position.x, v->position.y, v->position.z} : QvVec3{0, 0, 0});
    const float *colour = settings.textured ? faceMeshVertexColor2(face, i) : faceMeshVertexColor(face, i);
    material->emissiveColor.push_back(toVec(colour));
    if (texCoords) {
      // Kept parallel to the points even for a face without coordinates.
      const float *uvw = mapped ? faceMeshVertexTexCoord(face, i) : nullptr;
      texCoords->point.push_back(uvw ? QvVec2{uvw[0], uvw[1]} : QvVec2{0, 0});
    }
  }
}

void GeometryHolder::dump(FILE *out, int indent) const {
  int points = pointCount();
  std::string text = points > 1 ? messageFormat("qvmsg", 21140, points) : messageFormat("qvmsg", 21139);
  dumpLine(out, indent, text.c_str());
}

// ---- Cells ----

PatchNode::PatchNode(const PatchTreeSettings &settings, int level, const QvVec3 &origin, float size)
    : settings_(settings), level_(level), origin_(origin), size_(size), splits_(settings.splitsAt(level)) {}

void PatchNode::moveToInline(QvVrmlGroup *parent, QvVrmlNode *part, const char *base, int number,
                             const QvVec3 &boxSize, const QvVec3 &boxCentre, VrmlFileList &files) {
  auto *link = new QvVrmlWWWInline;
  link->name = std::string(base) + "-srf-" + std::to_string(number) + ".wrl";
  link->bboxSize = boxSize;
  link->bboxCenter = boxCentre;
  // The list takes its reference before the replacement, so the part survives leaving its parent;
  // whoever consumes the list has to release it.
  part->ref();
  files.push_back(part);
  parent->replace(parent->indexOf(part), link);
}

// Finds the sub-cell that contains the point, creating it on first use. Null, on the last level,
// for a cell without size or for a point outside the cell, makes insert keep the face here.
PatchNode *PatchNode::subCellOf(const QvVec3 &p) {
  if (settings_.lastLevel(level_) || !(size_ > 0)) return nullptr;
  const float point[3] = {p.x, p.y, p.z}, origin[3] = {origin_.x, origin_.y, origin_.z};
  long long index[3];
  for (int axis = 0; axis < 3; ++axis) {
    float u = (point[axis] - origin[axis]) / size_;
    // Written as a negation so that a NaN coordinate is rejected too, before it is converted to an
    // integer.
    if (!(u >= 0.0f && u <= 1.0f)) return nullptr;
    // A centroid on the cell's maximum face belongs to the last sub-cell.
    index[axis] = std::min(static_cast<long long>(std::floor(u * splits_)), static_cast<long long>(splits_ - 1));
  }
  // x varies fastest: with 3 splits, the indices 1, 2, 0 give 1 + 3 * (2 + 3 * 0) = 7.
  // dumpSubCells takes the key apart again, so both have to change together.
  long long key = index[0] + splits_ * (index[1] + splits_ * index[2]);
  std::unique_ptr<PatchNode> &cell = subCells_[key];
  if (!cell) {
    float edge = size_ / splits_;
    QvVec3 origin{origin_.x + index[0] * edge, origin_.y + index[1] * edge, origin_.z + index[2] * edge};
    if (settings_.lastLevel(level_ + 1))
      cell = std::make_unique<SmallPatchNode>(settings_, level_ + 1, origin, edge);
    else
      cell = std::make_unique<BigPatchNode>(settings_, level_ + 1, origin, edge);
  }
  return cell.get();
}

void PatchNode::insert(faceMesh *face, float s, const QvVec3 &p) {
  // A negative measure marks a face that could not be measured; the negated test drops it, and a
  // NaN as well.
  if (!hasGroup() || !(s >= 0.0f)) return;
  // The squared edge length is compared with a length, as the tree always has.
  if (size_ / splits_ >= settings_.factor * s) {
    if (PatchNode *cell = subCellOf(p)) {
      cell->insert(face, s, p);
      return;
    }
  }
  keep(face, p);
}

void PatchNode::dumpSubCells(FILE *out) const {
  if (settings_.lastLevel(level_)) return;
  // Computed in 64 bits and capped for the message, since the cube of the splits can exceed an
  // int.
  long long all = static_cast<long long>(splits_) * splits_ * splits_;
  dumpLine(out, level_ + 1,
           messageFormat("qvmsg", 21137, static_cast<int>(subCells_.size()), static_cast<int>(std::min(all, 2147483647LL))));
  for (const auto &[key, cell] : subCells_) {
    // With 3 splits, key 7 gives x = 7 % 3 = 1, y = 7 / 3 % 3 = 2 and z = 0.
    long long x = key % splits_, y = key / splits_ % splits_, z = key / splits_ / splits_;
    std::string text = messageFormat("qvmsg", 21138) + std::to_string(z) + "," + std::to_string(y) + "," +
                       std::to_string(x) + "]";
    dumpLine(out, level_ + 1, text.c_str());
    cell->dump(out);
  }
}

// ---- Cells of the upper levels ----

BigPatchNode::BigPatchNode(const PatchTreeSettings &settings, int level, const QvVec3 &origin, float size)
    : PatchNode(settings, level, origin, size) {
  group_ = new QvVrmlSeparator;
  // The cell holds a reference of its own until its destructor, whether or not the group ends up
  // in the scene.
  group_->ref();
  group_->setName("BigPatchNode group");
  noLods_ = adopt(group_, new QvVrmlSeparator);
  noLods_->setName("no lod's");
  noLods_->renderCulling = QV_CULLING_ON;
  noLodsHolder_.create(noLods_, settings.textured);
  if (settings.transitionCount >= 2) {
    lod_ = adopt(group_, new QvVrmlLOD);
    lod_->setName("lod (higher-level,coarsest)");
    // One distance separates two children, so their order matters: the viewer shows the first,
    // detailed one nearer than the last transition and the coarsest one beyond it. transitions
    // must not be empty when transitionCount is 2 or more.
    lod_->range = {settings.transitions.back()};
    lod_->center = centre();
    higher_ = adopt(lod_, new QvVrmlSeparator);
    higher_->setName("higher-level group");
    coarsest_ = adopt(lod_, new QvVrmlSeparator);
    coarsest_->setName("coarsest group");
    coarsest_->renderCulling = QV_CULLING_ON;
    coarsestHolder_.create(coarsest_, settings.textured);
  }
}

BigPatchNode::~BigPatchNode() {
  if (group_) group_->unref();
}

// The finest mesh is level c - 1. When that is no finer than d, or fewer than two versions are
// wanted, the face goes in once without a LOD. Otherwise its coarsest mesh joins the geometry
// shared by the cell, and the finer ones get a patch of their own that switches by the distance to
// the face's centroid.
void BigPatchNode::keep(faceMesh *face, const QvVec3 &centroid) {
  const int c = faceMeshMaxLevel(face), d = settings_.minLevel, T = settings_.transitionCount;
  if (T < 2 || !lod_ || c - 1 <= d) {
    noLodsHolder_.addFace(face, c - 1, settings_);
    return;
  }
  coarsestHolder_.addFace(face, d, settings_);
  auto *patch = adopt(higher_, new QvVrmlSeparator);
  patch->setName("high detail patch");
  patch->renderCulling = QV_CULLING_ON;
  // At least 1 here, because T >= 2 and c - 1 > d; the coarsest level is left out as it is already
  // stored.
  const int count = std::min(T - 1, c - d - 1);
  if (count == 1) {
    GeometryHolder holder;
    holder.create(patch, settings_.textured);
    holder.addFace(face, c - 1, settings_);
    return;
  }
  auto *lod = adopt(patch, new QvVrmlLOD);
  lod->setName("high detail patch lod group");
  lod->center = centroid;
  // One distance fewer than there are versions. The last transition is not among them, as it
  // already switches the cell's own LOD.
  lod->range.assign(settings_.transitions.begin(), settings_.transitions.begin() + (count - 1));
  for (int i = 0; i < count; ++i) {
    auto *version = adopt(lod, new QvVrmlSeparator);
    version->setName("high detail patch lod");
    version->renderCulling = QV_CULLING_OFF;
    GeometryHolder holder;
    holder.create(version, settings_.textured);
    // For c = 5, d = 0 and T = 4, count is 3 and the levels are 4, 3 and 1.
    holder.addFace(face, c - 1 - i * (c - d) / count, settings_);
  }
}

// Returns the smallest node that covers the cell: the whole group when the LOD holds geometry,
// otherwise only the plain part, or null when that is empty too.
QvVrmlNode *BigPatchNode::finish(const char *base, int number, VrmlFileList &files) {
  if (noLodsHolder_.empty()) {
    group_->remove(noLods_);
    noLods_ = nullptr;
    // The holder still points at nodes that went with the separator, so it is reset.
    noLodsHolder_ = GeometryHolder{};
  }
  if (!lod_ || coarsestHolder_.empty()) return noLods_;
  // The inline box is the cube of the cell; only the detailed child is moved out, so the coarsest
  // one stays in the main file.
  if (base && higher_) moveToInline(lod_, higher_, base, number, {size_, size_, size_}, centre(), files);
  return group_;
}

void BigPatchNode::dump(FILE *out) const {
  dumpLine(out, level_, "BigPatchNode:");
  dumpLine(out, level_ + 1, messageFormat("qvmsg", 21141));
  noLodsHolder_.dump(out, level_ + 2);
  if (lod_) {
    dumpLine(out, level_ + 1, messageFormat("qvmsg", 21142));
    coarsestHolder_.dump(out, level_ + 2);
  } else {
    dumpLine(out, level_ + 1, messageFormat("qvmsg", 21143));
  }
  if (higher_) {
    dumpLine(out, level_ + 1, messageFormat("qvmsg", 21144));
    dumpLine(out, level_ + 2, messageFormat("qvmsg", 21145, higher_->childCount()));
  } else {
    dumpLine(out, level_ + 1, messageFormat("qvmsg", 21146));
  }
  dumpSubCells(out);
}

// ---- Cells of the last level ----

SmallPatchNode::SmallPatchNode(const PatchTreeSettings &settings, int level, const QvVec3 &origin, float size)
    : PatchNode(settings, level, origin, size), levelOfDetail_(settings.transitionCount > 1) {
  group_ = new QvVrmlSeparator;
  group_->ref();
  group_->setName("SmallPatchNode group");
  group_->renderCulling = QV_CULLING_ON;
  direct_.create(group_, settings.textured);
}

SmallPatchNode::~SmallPatchNode() {
  if (group_) group_->unref();
}

// Child j of the LOD shows the "below max lod" geometry of every i from
// max(j, 1) to T - 2: each of those separators is also a child of the one before.
void SmallPatchNode::buildLod() {
  const int T = settings_.transitionCount;
  lod_ = new QvVrmlLOD;
  lod_->setName("SmallPatchNode lod group");
  lod_->center = centre();
  lod_->range = settings_.transitions;
  group_->insert(0, lod_);
  lodChildren_.assign(T, nullptr);
  lodHolders_.assign(T, GeometryHolder{});
  belowMax_.assign(T, nullptr);
  belowMaxHolders_.assign(T, GeometryHolder{});
  for (int i = 0; i < T; ++i) {
    auto *child = adopt(lod_, new QvVrmlSeparator);
    child->setName("SmallPatchNode lod");
    child->renderCulling = QV_CULLING_OFF;
    lodChildren_[i] = child;
    if (i > 0 && i < T - 1) {
      auto *below = adopt(child, new QvVrmlSeparator);
      below->setName("SmallPatchNode below max lod");
      belowMax_[i] = below;
      belowMaxHolders_[i].create(below, settings_.textured);
    }
    lodHolders_[i].create(child, settings_.textured);
  }
  for (int i = 2; i <= T - 2; ++i) belowMax_[i - 1]->append(belowMax_[i]);
  if (T > 2) lodChildren_[0]->append(belowMax_[1]);
}

void SmallPatchNode::keep(faceMesh *face, const QvVec3 &) {
  const int c = faceMeshMaxLevel(face), d = settings_.minLevel, T = settings_.transitionCount;
  if (!levelOfDetail_ || c - 1 <= d) {
    direct_.addFace(face, c - 1, settings_);
    return;
  }
  // Built on demand, so a cell whose faces have no coarser versions gets no LOD node.
  if (!lod_) buildLod();
  // With fewer levels than children, the coarse meshes fill the far children and the finest is
  // shared by the near ones. For T = 4, c = 3 and d = 0, child 3 gets level 0, child 2 level 1,
  // and level 2 goes to separator 1, which children 0 and 1 show. Since c - d lies between 2 and T
  // - 1, the separator's index stays within 1 to T - 2.
  if (c - d < T) {
    for (int i = 0; i <= c - d - 2; ++i) lodHolders_[T - 1 - i].addFace(face, d + i, settings_);
    belowMaxHolders_[T - (c - d)].addFace(face, c - 1, settings_);
    return;
  }
  for (int i = 0; i < T; ++i) lodHolders_[i].addFace(face, c - 1 - i * (c - d) / (T - 1), settings_);
}

QvVrmlNode *SmallPatchNode::finish(const char *base, int number, VrmlFileList &files) {
  if (!lod_) return group_;
  bool anyKept = false;
  for (size_t i = 0; i < lodHolders_.size(); ++i) {
    // Only the geometry nodes go; the child separator stays, because the children are matched to
    // the distances by position.
    if (lodHolders_[i].empty())
      lodHolders_[i].removeFrom(lodChildren_[i]);
    else
      anyKept = true;
  }
  // These holders decide alone: keep sends a face to a "below max lod" holder only together with a
  // coarser mesh for one of these.
  if (!anyKept) {
    group_->remove(lod_);
    lod_ = nullptr;
    return group_;
  }
  if (base) {
    // The box is measured from the points actually held. At least one holder is filled at this
    // point, so the infinite start values are replaced.
    float low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
    auto extend = [&](const GeometryHolder &h) {
      if (h.empty()) return;
      for (const QvVec3 &p : h.coords->point) {
        const float v[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) low[k] = std::min(low[k], v[k]), high[k] = std::max(high[k], v[k]);
      }
    };
    for (const GeometryHolder &h : lodHolders_) extend(h);
    for (const GeometryHolder &h : belowMaxHolders_) extend(h);
    moveToInline(group_, lod_, base, number, {high[0] - low[0], high[1] - low[1], high[2] - low[2]},
                 {(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2}, files);
  }
  return group_;
}

void SmallPatchNode::dump(FILE *out) const {
  dumpLine(out, level_, "SmallPatchNode:");
  dumpLine(out, level_ + 1, messageFormat("qvmsg", 21147));
  direct_.dump(out, level_ + 2);
  if (levelOfDetail_) {
    const int T = settings_.transitionCount;
    if (lod_) {
      std::string text = std::to_string(T) + " " + messageFormat("qvmsg", 21148);
      dumpLine(out, level_ + 1, text.c_str());
      for (int i = 0; i < T; ++i) {
        if (i > 0 && i < T - 1) {
          dumpLine(out, level_ + 1, messageFormat("qvmsg", 21149, i));
          belowMaxHolders_[i].dump(out, level_ + 2);
        }
        dumpLine(out, level_ + 1, messageFormat("qvmsg", 21150, i));
        lodHolders_[i].dump(out, level_ + 2);
      }
    } else {
      dumpLine(out, level_ + 1, messageFormat("qvmsg", 21151));
    }
  }
  dumpSubCells(out);
}

// ---- The nodes of a tree ----

QvVrmlSeparator *vrmlBuildTree(PatchNode *cell, const char *base, int number, VrmlFileList &files) {
  auto *all = new QvVrmlSeparator;
  all->setName("Tree all children");
  // Inline numbers count from the size of the list on entry. If number is 1000 and the cell adds
  // one file, the first sub-cell starts at 1001. The cell has to finish before its sub-cells,
  // since writeFiles names each file by its position in the list and the links must agree.
  size_t before = files.size();
  if (QvVrmlNode *own = cell->finish(base, number, files)) all->append(own);
  for (const auto &[key, sub] : cell->subCells())
    all->append(vrmlBuildTree(sub.get(), base, number + static_cast<int>(files.size() - before), files));
  return all;
}
