// What the face-mesh source files share beyond facemesh.h.
#pragma once

#include "facemesh.h"
#include "qvcolor.h"
#include "texorient.h"
#include "tonemap.h"

// The colour state surfaceIterNew took for the meshes built after it.
struct FaceColourState {
  toneMap map;          // a copy: the solution's record may go with the solution
  bool hasMap = false;  // without one every colour is black
  color ambient{};      // added to every vertex colour
};
const FaceColourState &faceColourState();

// A face mesh over the patch, no level built; null after
// messageSetLastError when memory ran out.
faceMesh *faceMeshCreate(solSurface *surface, solPatch *patch, textureOrientation *orientation);
// Levels of an element tree: 1 for a leaf.
int elementTreeDepth(const solElement *node);
