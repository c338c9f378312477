// The world of a write: the scene root with its camera and transforms, one
// spatial tree per texture (and one for everything untextured), every face
// of the solution sorted into them, and the files printed from the result.
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "attrtable.h"
#include "stopsignals.h"
#include "facemesh.h"
#include "fileio.h"
#include "geommat.h"
#include "geomvec.h"
#include "pathlist.h"
#include "qvmessage.h"
#include "solapi.h"
#include "surftree.h"
#include "tempfiles.h"
#include "texture.h"
#include "texturetable.h"
#include "units.h"
#include "vecops.h"
#include "vertex.h"
#include "view.h"
#include "viewmatrix.h"
#include "vrmlpatchtree.h"
#include "vrmlwriter.h"

namespace {

constexpr int kFirstInlineNumber = 1000;

char *copyText(const char *text) {
  size_t length = std::strlen(text) + 1;
  char *copy = static_cast<char *>(std::malloc(length));
  if (copy) std::memcpy(copy, text, length);
  return copy;
}

// The nodes and trees of one write, released together.
struct World {
  QvVrmlSeparator *root = nullptr;
  std::vector<QvVrmlSeparator *> treeGroups;       // null where a texture was not found
  std::vector<std::unique_ptr<PatchNode>> trees;   // parallel to treeGroups
  PatchTreeSettings plain, textured;
  std::map<const texture *, int> treeOfTexture;
  int meshLevels = 0;  // the most mesh levels of a face

  ~World() {
    trees.clear();
    if (root) root->unref();
  }
};

template <typename T>
T *adopt(QvVrmlGroup *group, T *node) {
  group->append(node);
  return node;
}

// The camera of the solution's view in the output's frame. C maps eye
// coordinates to output coordinates (the axis order and the scale after the
// view); the camera sits where C puts the eye and looks along the mapped view
// direction with the mapped up. Those two give the orientation as a proper
// rotation even when C mirrors (an axis order such as "xzy", or a negative
// scale): a mirrored world is seen mirrored, never from behind. Lengths of
// the camera are scaled as the world's are.
void addCamera(World &world, vrmlWriter *w, const view *v, float unitScale) {
  mat4 modelView, eyeToWorld, c, withAxes;
  viewModelMatrix(v, &modelView);
  if (!geomMat4Invert(&eyeToWorld, &modelView)) geomMat4Identity(&eyeToWorld);
  geomMat4Mul(&withAxes, &eyeToWorld, &w->axisMatrix);
  mat4 scale;
  geomMat4Identity(&scale);
  scale.m[0] = scale.m[5] = scale.m[10] = unitScale;
  geomMat4Mul(&c, &withAxes, &scale);
  w->flipOrder = geomMat4Det(&c) >= 0.0f ? 1 : 0;
  const vec3 eye{0, 0, 0}, ahead{0, 0, -1}, above{0, 1, 0};
  vec3 position, direction, up;
  geomPointTransformV(&position, &eye, &c);
  geomDirTransform(&direction, &ahead, &c);
  geomDirTransform(&up, &above, &c);
  geomVec3Normalize(&direction);
  vec3 right = qvgeom::cross(direction, up);
  geomVec3Normalize(&right);
  up = qvgeom::cross(right, direction);
  // Row vectors: the rows are where the camera's x, y and z axes go.
  mat4 rotation;
  geomMat4Identity(&rotation);
  const vec3 rows[3] = {right, up, {-direction.x, -direction.y, -direction.z}};
  for (int r = 0; r < 3; ++r) {
    rotation.m[4 * r] = rows[r].x;
    rotation.m[4 * r + 1] = rows[r].y;
    rotation.m[4 * r + 2] = rows[r].z;
  }
  const float lengthScale = std::fabs(unitScale);
  QvVrmlCamera *camera;
  if (v->projection == 0) {
    auto *perspective = new QvVrmlPerspectiveCamera;
    perspective->heightAngle = 2.0f * viewFieldOfView(v);
    perspective->focalDistance = v->distance * lengthScale;
    camera = perspective;
  } else {
    auto *orthographic = new QvVrmlOrthographicCamera;
    orthographic->height = (v->window[VIEW_YMAX] - v->window[VIEW_YMIN]) * lengthScale;
    orthographic->focalDistance = (v->nearClip + v->farClip) / 2.0f * lengthScale;
    camera = orthographic;
  }
  camera->position = {position.x, position.y, position.z};
  camera->orientation = vrmlRotationFromMatrix(rotation.m);
  world.root->append(camera);
}

void buildRoot(World &world, vrmlWriter *w, const view *v) {
  world.root = new QvVrmlSeparator;
  world.root->ref();
  adopt(world.root, new QvVrmlInfo)->string = "Helvantrix Visualization System solution";
  if (w->browser && std::strcmp(w->browser, "webspace") == 0) {
    auto *model = adopt(world.root, new QvVrmlExtensionNode("LightModel"));
    model->addField("SFEnum", "model", "BASE_COLOR");
  }
  float unitScale = solUnitsLengthFactor(1, w->unitCode) * w->scale;
  addCamera(world, w, v, unitScale);
  adopt(world.root, new QvVrmlScale)->scaleFactor = {unitScale, unitScale, unitScale};
  adopt(world.root, new QvVrmlMaterialBinding)->value = QV_BINDING_PER_VERTEX_INDEXED;
  auto *hints = adopt(world.root, new QvVrmlShapeHints);
  hints->vertexOrdering = QV_ORDERING_COUNTERCLOCKWISE;
  hints->shapeType = QV_SHAPE_SOLID;
  hints->faceType = QV_FACE_CONVEX;
  std::memcpy(adopt(world.root, new QvVrmlMatrixTransform)->matrix, w->axisMatrix.m, sizeof w->axisMatrix.m);
}

void buildSettings(World &world, const vrmlWriter *w) {
  PatchTreeSettings &s = world.plain;
  s.levelCount = w->lodBreakCount;
  s.transitionCount = w->transitionCount;
  s.minLevel = w->minLod;
  s.flipOrder = w->flipOrder;
  s.factor = w->factor;
  if (w->lodBreaks) s.splits.assign(w->lodBreaks, w->lodBreaks + w->lodBreakCount);
  if (w->transitions && w->transitionCount > 1)
    s.transitions.assign(w->transitions, w->transitions + (w->transitionCount - 1));
  else
    s.transitionCount = 0;
  world.textured = s;
  world.textured.textured = 1;
}

// A texture's node: its name (the URL base and the file's own name, or the
// full path found), and its pixels when they are to be embedded and can be
// read. A published world finds its textures where they are published, not
// in the folder they were found or the world was written in.
QvVrmlTexture2 *textureNode(const vrmlWriter *w, const texture *t, const char *fullPath) {
  auto *node = new QvVrmlTexture2;
  node->filename = *w->urlBase ? std::string(w->urlBase) + pathGetFileName(t->base.name) : fullPath;
  if (!w->embedTextures) return node;
  textureFileImage image{};
  if (textureGetReader()(&image, fullPath) == TEXTURE_READ_OK && image.pixels) {
    if (image.width > 0 && image.height > 0) {
      node->width = image.width;
      node->height = image.height;
      node->pixels.assign(image.pixels, image.pixels + 4 * static_cast<size_t>(image.width) * image.height);
    }
    std::free(image.pixels);
  }
  return node;
}

void buildTrees(World &world, vrmlWriter *w, const QvVec3 &origin, float size) {
  auto addTree = [&](const char *name, const PatchTreeSettings &settings, int culling) {
    auto *group = adopt(world.root, new QvVrmlSeparator);
    group->setName(name);
    group->renderCulling = culling;
    world.treeGroups.push_back(group);
    world.trees.push_back(std::make_unique<BigPatchNode>(settings, 0, origin, size));
    return group;
  };
  if (!w->textures) {
    addTree("all geometry", world.plain, QV_CULLING_AUTO);
    return;
  }
  addTree("non-textured geometry", world.plain, QV_CULLING_AUTO);
  textureTable *table = solGetTextureTable();
  int count = table ? textureTableCount(table) : 0;
  std::free(w->textureList);
  w->textureList = count > 0 ? static_cast<texture **>(std::calloc(count, sizeof(texture *))) : nullptr;
  w->textureCount = w->textureList ? count : 0;
  for (int k = 0; k < w->textureCount; ++k) {
    texture *t = textureTableGet(table, k);
    w->textureList[k] = t;
    // Found as the display and the ray tracer find it, so that a texture
    // the callers tell as missing is the one left out.
    char *fullPath = t ? textureFindFile(t->base.name) : nullptr;
    if (!fullPath) {
      world.treeGroups.push_back(nullptr);
      world.trees.push_back(nullptr);
      continue;
    }
    if (w->verbosity >= 2) messageTell("qvmsg", MSG_INFO, 21134, fullPath);
    QvVrmlSeparator *group = addTree(t->base.name, world.textured, QV_CULLING_OFF);
    group->append(textureNode(w, t, fullPath));
    world.treeOfTexture[t] = k + 1;
    std::free(fullPath);
  }
}

// The largest squared edge of the face's level-0 polygon and its corners'
// mean; -1 when that mesh cannot be built.
float faceMeasure(faceMesh *face, QvVec3 *centroid) {
  *centroid = {0, 0, 0};
  int corners[4];
  if (!faceMeshSetLevel(face, 0) ||
      !faceMeshTriangle(face, 0, &corners[0], &corners[1], &corners[2], &corners[3]))
    return -1.0f;
  int count = corners[3] == -1 ? 3 : 4;
  vec3 p[4];
  for (int i = 0; i < count; ++i) {
    const elementVertex *v = faceMeshVertex(face, corners[i]);
    if (!v) return -1.0f;
    p[i] = v->position;
  }
  float largest = 0.0f;
  for (int i = 0; i < count; ++i) {
    const vec3 &a = p[i], &b = p[(i + 1) % count];
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    largest = std::max(largest, dx * dx + dy * dy + dz * dz);
    centroid->x += a.x / count;
    centroid->y += a.y / count;
    centroid->z += a.z / count;
  }
  return largest;
}

int treeOfSurface(const World &world, const vrmlWriter *w, const faceIterator *faces) {
  if (!w->textures) return 0;
  const attr *a = faceIterAttr(faces);
  if (!a || !(a->flags & ATTR_TEXTURE_ON) || faceIterNoMapping(faces)) return 0;
  auto found = world.treeOfTexture.find(a->texture);
  return found == world.treeOfTexture.end() ? 0 : found->second;
}

bool insertFaces(World &world, const vrmlWriter *w) {
  messageClearError();
  surfaceIterator *surfaces = surfaceIterNew();
  if (!surfaces) return false;
  surfaceIterSetVisibleOnly(surfaces, w->activeLayersOnly);
  int cluster = 0;
  while (faceIterator *faces = surfaceIterNext(surfaces)) {
    if (w->verbosity >= 3) std::fprintf(stderr, "cluster %d\n", ++cluster);
    PatchNode *tree = world.trees[treeOfSurface(world, w, faces)].get();
    while (faceMesh *face = faceIterNext(faces)) {
      world.meshLevels = std::max(world.meshLevels, faceMeshMaxLevel(face));
      QvVec3 centroid;
      float measure = faceMeasure(face, &centroid);
      tree->insert(face, measure, centroid);
      faceMeshFree(face);
    }
    memFree(faces);
  }
  memFree(surfaces);
  // The iterators end early only when memory ran out.
  return !messageHasError();
}

void dumpTrees(const World &world, const vrmlWriter *w) {
  for (size_t i = 0; i < world.trees.size(); ++i) {
    if (!world.trees[i]) continue;
    std::fprintf(stderr, "tree %d", static_cast<int>(i));
    if (i >= 1) std::fprintf(stderr, " %s", w->textureList[i - 1]->base.name);
    std::fprintf(stderr, "\n");
    world.trees[i]->dump(stderr);
  }
}

// A file of the world kept aside under its temporary name until every file
// is written, listed for an interrupt to remove; one written in place (a
// device) has no aside name.
struct StagedFile {
  std::string aside, path;
  int slot = -1;  // in the list of temporary files
};

// Prints a node as a whole file, staged; false when any write or the close
// failed (the path then keeps what it held before), with errno saying why.
bool printFile(const std::string &path, const QvVrmlNode *node, const vrmlWriter *w,
               std::vector<StagedFile> &staged) {
  errno = 0;
  FILE *file = fileOpen(path.c_str(), "w");
  if (!file) return false;
  StagedFile stage{"", path};
  if (const char *temporary = fileTemporaryName(file)) {
    stage.aside = temporary;
    fileSetTarget(file, temporary);
  }
  {
    QvVrmlOutput out;
    out.begin(file, w->compact, w->browser);
    node->write(out);
    out.end();
  }
  // A full disk may show only when the buffer is flushed.
  if (std::ferror(file) || std::fflush(file) != 0) {
    const int reason = errno;
    fileDiscard(file);
    errno = reason;
    return false;
  }
  // Listed before the close forgets it, so that an interrupt never meets it unlisted.
  if (!stage.aside.empty()) stage.slot = tempFileAdd(stage.aside.c_str());
  if (fileClose(file) != 0) {
    tempFileForget(stage.slot);
    return false;
  }
  staged.push_back(stage);
  return true;
}

// Removes the files kept aside from `from` on: a failed world leaves what
// stood before.
void discardStaged(std::vector<StagedFile> &staged, size_t from = 0) {
  const int reason = errno;
  for (size_t i = from; i < staged.size(); ++i) {
    StagedFile &f = staged[i];
    if (!f.aside.empty()) std::remove(f.aside.c_str());
    tempFileForget(f.slot);
    f.aside.clear();
    f.slot = -1;
  }
  errno = reason;
}

// Holds the stop signals back while the world takes its names.
class InterruptsHeld {
 public:
  InterruptsHeld() {
    sigset_t held;
    stopSignalsFill(&held);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  InterruptsHeld(const InterruptsHeld &) = delete;
  InterruptsHeld &operator=(const InterruptsHeld &) = delete;

 private:
  sigset_t previous_;
};

// The inline files take their names first, the main file last.
bool commitStaged(std::vector<StagedFile> &staged, const vrmlWriter *w) {
  InterruptsHeld held;
  for (size_t i = 0; i < staged.size(); ++i) {
    StagedFile &f = staged[i];
    if (f.aside.empty() || std::rename(f.aside.c_str(), f.path.c_str()) == 0) {
      tempFileForget(f.slot);
      f.aside.clear();
      f.slot = -1;
      continue;
    }
    discardStaged(staged, i);
    return false;
  }
  if (w->committed) w->committed(w->hookData);
  return true;
}

// The caller's check of a file's name; false with the reason pending.
bool nameAccepted(const vrmlWriter *w, const std::string &path) {
  return !w->checkName || w->checkName(w->hookData, path.c_str());
}

// The trees' nodes, the inline files and then the main file.
bool writeFiles(World &world, vrmlWriter *w) {
  const bool inlined = w->inlineFiles != 0;
  // Inline files lie beside the world: their names are read relative to it,
  // or below the URL base where the world is published.
  const std::string base = std::string(w->urlBase) + pathGetFileName(w->name);
  const std::string mainPath = std::string(w->name) + ".wrl";
  if (!nameAccepted(w, mainPath)) return false;
  int number = kFirstInlineNumber;
  bool inlinesWritten = true;
  int inlineReason = 0;  // why the first inline file failed
  bool refused = false;  // the caller refused a name
  std::vector<StagedFile> staged;
  for (size_t i = 0; i < world.trees.size(); ++i) {
    if (!world.trees[i]) continue;
    VrmlFileList files;
    world.treeGroups[i]->append(vrmlBuildTree(world.trees[i].get(), inlined ? base.c_str() : nullptr, number, files));
    for (size_t j = 0; j < files.size(); ++j) {
      std::string path = std::string(w->name) + "-srf-" + std::to_string(number + static_cast<int>(j)) + ".wrl";
      if (refused || !nameAccepted(w, path)) {
        refused = true;  // the rest is not written; the nodes are still released
      } else if (w->verbosity >= 1) {
        messageTell("qvmsg", MSG_INFO, 21136, path.c_str());
      }
      if (!refused && !printFile(path, files[j], w, staged)) {
        const int reason = errno;
        messageTell("qvmsg", MSG_WARNING, 21155, path.c_str(), std::strerror(reason));
        if (inlinesWritten) inlineReason = reason;
        inlinesWritten = false;
      }
      files[j]->unref();
    }
    number += static_cast<int>(files.size());
  }
  world.trees.clear();
  if (refused) {
    discardStaged(staged);
    return false;
  }
  if (!inlinesWritten) {
    // A world whose parts are missing is not put under its name, and the
    // parts that were written go too.
    discardStaged(staged);
    errno = inlineReason;
    messageSetLastError("qvmsg", 21156, mainPath.c_str());
    return false;
  }
  if (w->verbosity >= 1) messageTell("qvmsg", MSG_INFO, 21135, mainPath.c_str());
  if (!printFile(mainPath, world.root, w, staged) || !commitStaged(staged, w)) {
    discardStaged(staged);
    messageSetLastError("qvmsg", 21154, mainPath.c_str());
    return false;
  }
  return true;
}

bool writeWorld(vrmlWriter *w) {
  const view *v = solGetView();
  if (!v) {
    messageSetLastError("qvmsg", 21157);
    return false;
  }
  World world;
  buildRoot(world, w, v);
  buildSettings(world, w);
  vec3 low{0, 0, 0}, high{0, 0, 0};
  solGetBounds(&low, &high);
  float size = std::max({high.x - low.x, high.y - low.y, high.z - low.z, 0.0f});
  buildTrees(world, w, {low.x, low.y, low.z}, size);
  if (!insertFaces(world, w)) return false;
  // Levels of detail asked for that no face can give (its finest mesh is
  // the coarsest level used) are told at any verbosity: the world then
  // has no LOD node and no inline file, which the tree's dump alone showed.
  if (w->transitionCount >= 2 && world.meshLevels - 1 <= w->minLod)
    messageTell("qvmsg", MSG_WARNING, 29969, w->minLod);
  if (w->verbosity >= 4) dumpTrees(world, w);
  return writeFiles(world, w);
}

}  // namespace

int vrmlWriteModel(vrmlWriter *w, const char *name, const char *urlBase) {
  if (!w) return 0;
  std::free(w->name);
  std::free(w->urlBase);
  w->name = copyText(name ? name : "model");
  w->urlBase = copyText(urlBase ? urlBase : "");
  bool written = w->name && w->urlBase && writeWorld(w);
  std::free(w->name);
  std::free(w->urlBase);
  w->name = w->urlBase = nullptr;
  return written ? 1 : 0;
}
