// An independent reader of VRML files for the tests: Coin3D reads the file
// and reports what a viewer would see. Nothing of the system is linked.
//
//   vrmlpeer file [--finest] [--near x y z]
//
// --finest reads every WWWInline file (named relative to the file's folder)
// and shows the first, finest child of every LOD. Prints lines
// "triangles N", "inlines N", "bbox x0 y0 z0 x1 y1 z1" and, with --near,
// "near x y z diffuse r g b emissive r g b" for the vertex nearest to the
// point in world coordinates, and "background FIELD URL" for every URL of
// a VRML 2.0 Background node. Exit 2 when the file cannot be read.
#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoPath.h>
#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/elements/SoLazyElement.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoLOD.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoShape.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoWWWInline.h>
#include <Inventor/VRMLnodes/SoVRMLBackground.h>

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

int readErrors = 0;

// Coin reads texture images only through an image library Debian does not
// give it: a texture file it cannot load says nothing about the VRML text.
void onReadError(const SoError *error, void *) {
  const char *text = error->getDebugString().getString();
  std::fprintf(stderr, "read error: %s\n", text);
  if (!std::strstr(text, "Could not read texture file")) ++readErrors;
}

SoSeparator *readFile(const std::string &path) {
  SoInput input;
  if (!input.openFile(path.c_str())) return nullptr;
  SoSeparator *root = SoDB::readAll(&input);
  if (root) root->ref();
  return root;
}

std::string folderOf(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Every node of the type under root, as paths.
SoPathList find(SoNode *root, SoType type) {
  SoSearchAction search;
  search.setType(type);
  search.setInterest(SoSearchAction::ALL);
  search.setSearchingAll(TRUE);
  search.apply(root);
  return search.getPaths();
}

int inlinesRead = 0;

// Reads each inline's file, then its own inlines; false when one cannot be read.
bool readInlines(SoNode *root, const std::string &folder) {
  SoPathList paths = find(root, SoWWWInline::getClassTypeId());
  for (int i = 0; i < paths.getLength(); ++i) {
    auto *link = static_cast<SoWWWInline *>(paths[i]->getTail());
    if (link->getChildData()) continue;
    std::string name = link->name.getValue().getString();
    SoSeparator *child = readFile(name.empty() || name[0] == '/' ? name : folder + name);
    if (!child) {
      std::fprintf(stderr, "inline %s cannot be read\n", name.c_str());
      return false;
    }
    ++inlinesRead;
    if (!readInlines(child, folder)) return false;
    link->setChildData(child);
    child->unref();
  }
  return true;
}

// Each LOD becomes a switch that shows its first child.
void showFinest(SoNode *root) {
  SoPathList paths = find(root, SoLOD::getClassTypeId());
  for (int i = 0; i < paths.getLength(); ++i) {
    SoFullPath *path = static_cast<SoFullPath *>(paths[i]);
    auto *lod = static_cast<SoLOD *>(path->getTail());
    auto *parent = static_cast<SoGroup *>(path->getNodeFromTail(1));
    auto *finest = new SoSwitch;
    finest->ref();
    for (int k = 0; k < lod->getNumChildren(); ++k) finest->addChild(lod->getChild(k));
    finest->whichChild = 0;
    parent->replaceChild(lod, finest);
    finest->unref();
  }
}

struct Scan {
  long triangles = 0;
  bool wantNear = false;
  SbVec3f query;
  float best = FLT_MAX;
  SbVec3f bestPoint;
  SbColor bestDiffuse, bestEmissive;
  const SoMaterial *material = nullptr;  // the last one traversed
};

SoCallbackAction::Response onMaterial(void *data, SoCallbackAction *, const SoNode *node) {
  static_cast<Scan *>(data)->material = static_cast<const SoMaterial *>(node);
  return SoCallbackAction::CONTINUE;
}

void onTriangle(void *data, SoCallbackAction *action, const SoPrimitiveVertex *v1, const SoPrimitiveVertex *v2,
                const SoPrimitiveVertex *v3) {
  Scan &scan = *static_cast<Scan *>(data);
  ++scan.triangles;
  if (!scan.wantNear) return;
  for (const SoPrimitiveVertex *v : {v1, v2, v3}) {
    SbVec3f world;
    action->getModelMatrix().multVecMatrix(v->getPoint(), world);
    float distance = (world - scan.query).length();
    if (distance >= scan.best) continue;
    scan.best = distance;
    scan.bestPoint = world;
    int index = v->getMaterialIndex();
    // Only as many diffuse colours as the material holds can be asked for.
    const SoLazyElement *lazy = SoLazyElement::getInstance(action->getState());
    int diffuseIndex = index >= 0 && index < lazy->getNumDiffuse() ? index : 0;
    SbColor ambient, diffuse, specular, emission;
    float shininess, transparency;
    action->getMaterial(ambient, diffuse, specular, emission, shininess, transparency, diffuseIndex);
    scan.bestDiffuse = diffuse;
    // Coin binds one emissive colour; the node's own list gives the vertex's.
    const SoMFColor *emissive = scan.material ? &scan.material->emissiveColor : nullptr;
    int count = emissive ? emissive->getNum() : 0;
    scan.bestEmissive = count > 0 ? (*emissive)[index >= 0 && index < count ? index : 0] : emission;
  }
}

void printBackgrounds(SoNode *root) {
  SoPathList paths = find(root, SoVRMLBackground::getClassTypeId());
  for (int i = 0; i < paths.getLength(); ++i) {
    auto *background = static_cast<SoVRMLBackground *>(paths[i]->getTail());
    const std::pair<const char *, const SoMFString *> fields[] = {
        {"frontUrl", &background->frontUrl}, {"rightUrl", &background->rightUrl},
        {"leftUrl", &background->leftUrl},   {"backUrl", &background->backUrl},
        {"topUrl", &background->topUrl},     {"bottomUrl", &background->bottomUrl}};
    for (const auto &[name, urls] : fields)
      for (int k = 0; k < urls->getNum(); ++k) std::printf("background %s %s\n", name, (*urls)[k].getString());
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: vrmlpeer file [--finest] [--near x y z]\n");
    return 1;
  }
  SoDB::init();
  SoReadError::setHandlerCallback(onReadError, nullptr);
  std::string path = argv[1];
  Scan scan;
  bool finest = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--finest") == 0) {
      finest = true;
    } else if (std::strcmp(argv[i], "--near") == 0 && i + 3 < argc) {
      scan.wantNear = true;
      scan.query.setValue(std::atof(argv[i + 1]), std::atof(argv[i + 2]), std::atof(argv[i + 3]));
      i += 3;
    }
  }
  SoSeparator *root = readFile(path);
  if (!root || readErrors > 0) {
    std::fprintf(stderr, "%s cannot be read\n", path.c_str());
    return 2;
  }
  if (finest) {
    if (!readInlines(root, folderOf(path))) return 2;
    showFinest(root);
  }
  SoCallbackAction action;
  action.addPreCallback(SoMaterial::getClassTypeId(), onMaterial, &scan);
  action.addTriangleCallback(SoShape::getClassTypeId(), onTriangle, &scan);
  action.apply(root);

  SoGetBoundingBoxAction bounds(SbViewportRegion(100, 100));
  bounds.apply(root);
  SbVec3f low, high;
  bounds.getBoundingBox().getBounds(low, high);

  std::printf("triangles %ld\ninlines %d\n", scan.triangles, inlinesRead);
  std::printf("bbox %.6g %.6g %.6g %.6g %.6g %.6g\n", low[0], low[1], low[2], high[0], high[1], high[2]);
  printBackgrounds(root);
  if (scan.wantNear)
    std::printf("near %.6g %.6g %.6g diffuse %.6g %.6g %.6g emissive %.6g %.6g %.6g\n", scan.bestPoint[0],
                scan.bestPoint[1], scan.bestPoint[2], scan.bestDiffuse[0], scan.bestDiffuse[1], scan.bestDiffuse[2],
                scan.bestEmissive[0], scan.bestEmissive[1], scan.bestEmissive[2]);
  root->unref();
  return readErrors > 0 ? 2 : 0;
}
