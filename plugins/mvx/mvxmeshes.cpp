// Triangle meshes of the mesh file to polygon entities: materials per face,
// texture coordinates (own, box-mapped or face-mapped), and welding by
// smoothing group.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "entity.h"
#include "geommat.h"
#include "geomtri.h"
#include "geomvec.h"
#include "model.h"
#include "modelapi.h"
#include "mvxconvert.h"
#include "polygon.h"
#include "qvmessage.h"
#include "weld.h"

namespace {

// What one face of the mesh becomes.
struct FaceRecord {
  // Null until addFace has finished the face; skipped and dropped faces keep it null, and the
  // welding passes over them.
  entity *polygon = nullptr;
  attr *attribute = nullptr;
  const MvxMaterial *material = nullptr;
  // Points into run.materials; null when no texture transform applies.
  const mvxTextureTransform *transform = nullptr;
  int boxSide = 0;
};

// Vertices in the box map's frame with their extents.
struct BoxFrame {
  // In the order of the mesh's vertices, so the face indices serve here too.
  std::vector<vec3> points;
  vec3 lo{}, hi{};
};

// Box side coordinates: each of u and v from one axis, counted from the
// minimum or from the maximum.
struct BoxSideAxes {
  int uAxis;
  bool uFromMax;
  int vAxis;
  bool vFromMax;
};
// Indexed by the result of sideOfNormal: 0 and 1 face -y and +y, 2 and 3 face -x and +x, 4 and 5
// face +z and -z.
const BoxSideAxes kBoxSides[6] = {
    {0, false, 2, false}, {0, true, 2, false}, {1, true, 2, false},
    {1, false, 2, false}, {0, false, 1, false}, {0, false, 1, true},
};

float axisOf(const vec3 &p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// Where value lies from start to end; 0 across a flat extent.
float ratio(float value, float start, float end) {
  float span = end - start;
  return span != 0.0f ? (value - start) / span : 0.0f;
}

// Counting from the maximum swaps start and end: with x from -1 to 3, x 0 gives 0.25 from the
// minimum and (0 - 3) / (-1 - 3) = 0.75 from the maximum.
void boxCoordinates(const BoxFrame &box, int side, const vec3 &p, float uv[2]) {
  const BoxSideAxes &s = kBoxSides[side];
  float lo = axisOf(box.lo, s.uAxis), hi = axisOf(box.hi, s.uAxis);
  uv[0] = s.uFromMax ? ratio(axisOf(p, s.uAxis), hi, lo) : ratio(axisOf(p, s.uAxis), lo, hi);
  lo = axisOf(box.lo, s.vAxis);
  hi = axisOf(box.hi, s.vAxis);
  uv[1] = s.vFromMax ? ratio(axisOf(p, s.vAxis), hi, lo) : ratio(axisOf(p, s.vAxis), lo, hi);
}

// The largest component by size picks the axis and its sign the side: (0.5, -0.8, 0.1) gives 0. On
// equal sizes z comes before y and y before x, so a zero normal gives 5.
int sideOfNormal(const vec3 &n) {
  float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  if (ay < ax) return az < ax ? 2 + (n.x > 0 ? 1 : 0) : (n.z > 0 ? 4 : 5);
  return az < ay ? (n.y > 0 ? 1 : 0) : (n.z > 0 ? 4 : 5);
}

// The mesh matrix: three axis rows, then the origin.
mat4 meshMatrix(const MvxMeshObject &mesh) {
  mat4 m;
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) m.m[4 * r + c] = mesh.matrix[3 * r + c];
    m.m[4 * r + 3] = 0.0f;
  }
  for (int c = 0; c < 3; c++) m.m[12 + c] = mesh.matrix[9 + c];
  m.m[15] = 1.0f;
  return m;
}

// Only the upper bound is tested because the indices are unsigned; the fourth value of a face
// holds flags, not an index.
bool faceInRange(const MvxMeshObject &mesh, int f) {
  return mesh.faces[f][0] < mesh.vertexCount && mesh.faces[f][1] < mesh.vertexCount &&
         mesh.faces[f][2] < mesh.vertexCount;
}

// Moves the vertices by the inverse of the mesh matrix, so the box lies along the mesh's own axes
// and not the file's. Returns 0 when the matrix has no inverse.
int boxMapping(const MvxMeshObject &mesh, BoxFrame &box, std::vector<FaceRecord> &faces) {
  mat4 matrix = meshMatrix(mesh), inverse;
  if (!geomMat4Invert(&inverse, &matrix)) return 0;
  box.points.resize(mesh.vertexCount);
  for (int i = 0; i < mesh.vertexCount; i++) {
    const float *v = mesh.vertices[i];
    geomPointTransform(&box.points[i], v[0], v[1], v[2], &inverse);
    const vec3 &p = box.points[i];
    // Starting from the first vertex keeps the origin out of the extents: x values 5 to 7 would
    // otherwise give 0 to 7.
    if (i == 0) box.lo = box.hi = p;
    box.lo = {std::min(box.lo.x, p.x), std::min(box.lo.y, p.y), std::min(box.lo.z, p.z)};
    box.hi = {std::max(box.hi.x, p.x), std::max(box.hi.y, p.y), std::max(box.hi.z, p.z)};
  }
  for (int f = 0; f < mesh.faceCount; f++) {
    // Side 5 stands in for faces without a usable normal, so boxSide is a valid index for every
    // face.
    faces[f].boxSide = 5;
    if (!faceInRange(mesh, f)) continue;
    vec3 n;
    if (geomTriNormal(&n, &box.points[mesh.faces[f][0]], &box.points[mesh.faces[f][1]],
                      &box.points[mesh.faces[f][2]]))
      faces[f].boxSide = sideOfNormal(n);
  }
  return 1;
}

void giveMaterial(FaceRecord &face, const mvxFoundMaterial &found) {
  // A name not found leaves the face as it was, with the default attribute or that of an earlier
  // group.
  if (!found.attribute) return;
  face.attribute = found.attribute;
  face.material = found.material;
  face.transform = found.transform;
}

// Corners of the unit square for face-mapped faces, chosen by the face flags.
void faceMapCorners(const uint16_t face[4], float uv[3][2]) {
  static const float kT1[3][2] = {{0, 0}, {1, 0}, {1, 1}};
  static const float kT2[3][2] = {{1, 1}, {0, 1}, {0, 0}};
  uint16_t flags = face[3];
  // k is 0, 1 or 2 by two flag bits, so 2 - k below is never negative. Corner k gets entry 2, the
  // next corner entry 0 and the one after it entry 1. Face 7, 8, 4 without bit 0x4 has k 0; 4 < 7
  // picks kT1, so its corners get (1, 1), (0, 0) and (1, 0).
  int k = !(flags & 0x4) ? 0 : (flags & 0x2) ? 2 : 1;
  const float(*t)[2] = face[(k + 2) % 3] < face[k] ? kT1 : kT2;
  for (int i = 0; i < 3; i++) {
    uv[i][0] = t[(2 - k + i) % 3][0];
    uv[i][1] = t[(2 - k + i) % 3][1];
  }
}

// A face that wraps around the seam: its small coordinates move one turn up.
void wrapCorrection(uint16_t flags, float uv[3][2]) {
  for (int axis = 0; axis < 2; axis++) {
    if (!(flags & (axis == 0 ? 0x8 : 0x10))) continue;
    float lo = std::min({uv[0][axis], uv[1][axis], uv[2][axis]});
    float hi = std::max({uv[0][axis], uv[1][axis], uv[2][axis]});
    float span = hi - lo;
    // For u 0.9, 0.95 and 0.05 the span is 0.9, so 0.05 becomes 1.05 and the face then spans 0.15.
    // The negated test also passes over a NaN span.
    if (!(span > 0.8f)) continue;
    for (int i = 0; i < 3; i++)
      if (uv[i][axis] < 0.5f) uv[i][axis] += std::ceil(span);
  }
}

// Returns 0 only when the polygon cannot be made; a dropped face counts as success. The caller
// must have checked the indices with faceInRange, as they are used here directly for the vertices
// and the box points.
int addFace(mvxRun &run, const MvxMeshObject &mesh, int f, FaceRecord &face, const mat4 &transform,
            const BoxFrame *box, layer *l, block *b) {
  const uint16_t *indices = mesh.faces[f];
  bool faceMapped = face.material && face.material->faceMapped;
  bool textured = run.options.readTextures &&
                  (box || (mesh.texVerts && mesh.texVertCount > 0) || faceMapped);
  entity *e = modelAddPolygon(run.scene, b, 3, mesh.smoothing ? 1 : 0, textured ? 1 : 0, 1.0f,
                              face.attribute, l);
  if (!e) {
    messageSetLastError("qvmvx", 14, mesh.name);
    return 0;
  }
  // A corner whose index has no texture vertex keeps 0, 0.
  float uv[3][2] = {};
  if (textured) {
    for (int i = 0; i < 3; i++) {
      uint16_t index = indices[i];
      if (box)
        boxCoordinates(*box, face.boxSide, box->points[index], uv[i]);
      else if (mesh.texVerts && index < mesh.texVertCount) {
        uv[i][0] = mesh.texVerts[index][0];
        uv[i][1] = mesh.texVerts[index][1];
      }
    }
    // Face mapping overrides box and own coordinates. The seam is mended before the map's
    // transform, whose scale would change the span that wrapCorrection measures.
    if (faceMapped)
      faceMapCorners(indices, uv);
    else if (!box)
      wrapCorrection(indices[3], uv);
    if (face.transform && !face.transform->identity)
      for (auto &corner : uv) mvxApplyTextureTransform(*face.transform, corner[0], corner[1]);
  }
  for (int i = 0; i < 3; i++) {
    const float *v = mesh.vertices[indices[i]];
    vec3 position;
    geomPointTransform(&position, v[0], v[1], v[2], &transform);
    float uvw[3] = {uv[i][0], uv[i][1], 0.0f};
    // Slots 2, 1, 0 reverse the winding; position and coordinates come from the same corner i, so
    // they stay paired.
    int slot = run.options.reverseVertices ? 2 - i : i;
    modelSetPolygonVertex(e, slot, &position, nullptr, textured ? uvw : nullptr);
  }
  if (mesh.flags[3]) polygonSetVertexMapping(e->geometry.polygon, 1);
  // A face with a corner too far out for a plane is dropped like a degenerate one.
  if (!modelFinishPolygon(e, 1, 0) || !polygonPlaneFinite(e->geometry.polygon)) {
    messageSetLastError("qvmvx", 16, mesh.name);  // recorded; the conversion goes on
    modelDeleteEntity(run.scene, e);
    return 1;
  }
  // Set only now, so that weldSmoothingGroups never gets a deleted polygon.
  face.polygon = e;
  if (textured) {
    static const mvxTextureTransform kPlain = {0x100, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1,
                                               1, 0, 0, 1, 0, 0};
    const mvxTextureTransform &t = face.transform ? *face.transform : kPlain;
    entitySetTextureOrientation(e, &run.scene->orientations, &t.origin, &t.uAxis, &t.vAxis, t.kind);
  }
  return 1;
}

uint32_t smoothingMask(const MvxMeshObject &mesh, size_t face) {
  return face < mesh.smoothingCount ? mesh.smoothing[face] : 0;
}

// Each smoothing group welded on its own; a face without a mask is in none.
// Groups no face belongs to would weld nothing and are passed over.
void weldSmoothingGroups(mvxRun &run, const MvxMeshObject &mesh, const std::vector<FaceRecord> &faces) {
  uint32_t used = 0;
  for (size_t f = 0; f < faces.size(); f++)
    if (faces[f].polygon) used |= smoothingMask(mesh, f);
  for (int bit = 31; bit >= 0; bit--) {
    if (!(used >> bit & 1)) continue;
    // Begin and end enclose one group, so a pass holds only faces sharing that bit; mask 0x5 puts
    // a face in the passes for bits 2 and 0.
    modelWeldBegin(geomGetDistanceTol(), -1.0f);
    for (size_t f = 0; f < faces.size(); f++)
      if ((smoothingMask(mesh, f) >> bit & 1) && faces[f].polygon) modelWeldEntity(run.scene, faces[f].polygon);
    modelWeldEnd(1);
  }
}

}  // namespace

int mvxMeshTarget(mvxRun &run, const char *name, layer **l, block **b) {
  mvxImportOptions &o = run.options;
  model *m = run.scene;
  *l = o.layerMode == MVX_LAYERS_PER_MESH || o.layerMode == MVX_LAYERS_PER_OBJECT
           ? modelAddLayer(m, name)
           : o.singleLayer;
  // A missing layer is a failure; a null singleBlock is not.
  bool ok = *l != nullptr;
  *b = nullptr;
  // Keyframe import comes before the block mode and gives the block no instance here.
  if (ok && o.importKeyframes) {
    *b = modelAddBlock(m, name);
    ok = *b != nullptr;
  } else if (ok && o.blockMode == MVX_BLOCKS_PER_MESH) {
    *b = modelAddBlock(m, name);
    ok = *b && modelAddInstance(m, nullptr, *b, nullptr, nullptr, nullptr, *l);
  } else if (ok) {
    *b = o.singleBlock;
  }
  if (!ok) messageSetLastError("qvmvx", 11, name);
  return ok ? 1 : 0;
}

int mvxConvertMesh(mvxRun &run, const MvxMeshObject *mesh) {
  // Too small to hold a face: this counts as success, and no layer or block is added.
  if (mesh->vertexCount <= 2 || mesh->faceCount == 0) return 1;
  if (!mesh->vertices || !mesh->faces) {
    messageSetLastError("qvmvx", 13, mesh->name);
    return 0;
  }
  layer *l;
  block *b;
  if (!mvxMeshTarget(run, mesh->name, &l, &b)) return 0;
  std::vector<FaceRecord> faces;
  BoxFrame box;
  try {
    faces.resize(mesh->faceCount);
  } catch (const std::bad_alloc &) {
    messageSetLastError("qvmvx", 14, mesh->name);
    return 0;
  }
  attr *defaultAttr = mvxDefaultAttr(run.scene);
  for (FaceRecord &face : faces) face.attribute = defaultAttr;

  if (mesh->hasBoxMap) {
    if (!boxMapping(*mesh, box, faces)) {
      messageSetLastError("qvmvx", 15, mesh->name);
      return 0;
    }
    mvxFoundMaterial sides[6];
    for (int side = 0; side < 6; side++) sides[side] = mvxFindMaterial(run, mesh->boxMap[side]);
    for (FaceRecord &face : faces) giveMaterial(face, sides[face.boxSide]);
  } else {
    // Groups apply in order, so a face listed twice takes the later material that is found.
    for (int g = 0; g < mesh->groupCount && mesh->groups; g++) {
      const MvxMaterialGroup &group = mesh->groups[g];
      mvxFoundMaterial found = mvxFindMaterial(run, group.name);
      for (int i = 0; i < group.faceCount && group.faces; i++) {
        if (group.faces[i] >= mesh->faceCount) {
          PushErrorMvx(MVX_ERR_INVALID_DATA);
          continue;
        }
        giveMaterial(faces[group.faces[i]], found);
      }
    }
  }

  mat4 transform = run.options.axes;
  // With keyframes the vertices go into the mesh's own frame by the inverse matrix, and the axes
  // are not applied to them here. A matrix without an inverse leaves them as the file has them.
  if (run.options.importKeyframes) {
    mat4 matrix = meshMatrix(*mesh);
    if (!geomMat4Invert(&transform, &matrix)) geomMat4Identity(&transform);
  }
  for (int f = 0; f < mesh->faceCount; f++) {
    if (!faceInRange(*mesh, f)) {
      PushErrorMvx(MVX_ERR_INVALID_DATA);  // the face is skipped
      continue;
    }
    if (!addFace(run, *mesh, f, faces[f], transform, mesh->hasBoxMap ? &box : nullptr, l, b))
      return 0;
  }
  if (mesh->smoothing) weldSmoothingGroups(run, *mesh, faces);
  return 1;
}

int mvxConvertMeshes(mvxRun &run) {
  int n = GetMeshCountMvx(run.database);
  if (!mvxCheck("GetMeshCountMvx")) return 0;
  if (n <= 0) return 1;
  mvxImportOptions &o = run.options;
  // This stage is 0.85 of the whole: 200 meshes and 10 steps give about 23.5, cut to 23, so the
  // first reports come at j 24 and 47.
  float interval = n / (o.progressSteps * 0.85f);
  int next = static_cast<int>(interval);
  for (int j = 0; j < n; j++) {
    if (o.progress && next < j) {
      mvxReport(run, j * 0.85f / n + o.progressDone);
      next += static_cast<int>(interval);
    }
    MvxMeshObject *mesh = nullptr;
    GetMeshByIndexMvx(run.database, j, &mesh);
    if (!mvxCheck("GetMeshByIndexMvx")) {
      RelMeshObjMvx(&mesh);
      return 0;
    }
    if (mesh && !mvxConvertMesh(run, mesh)) {
      RelMeshObjMvx(&mesh);
      return 0;
    }
    RelMeshObjMvx(&mesh);
    if (!mvxCheck("RelMeshObjMvx")) return 0;
  }
  o.progressDone += 0.85f;
  return 1;
}
