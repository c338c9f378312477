// The walk of element trees and the crack-free fans of their leaves. The
// code tables give each child and each fan primitive the edge code that
// makes the outline modes draw every edge of a patch's mesh exactly once.
#include "elementtree.h"

#include <cmath>

#include "attrtable.h"
#include "displaysettings.h"
#include "elementdraw.h"
#include "geomtri.h"
#include "texdraw.h"

namespace {

float patchArea = 0.0f;

// Child codes by the element's code: quad children 0..3, triangle children 0..3.
const int kQuadChildCodes[9][4] = {
    {1, 2, 3, 4}, {1, 6, 6, 1}, {2, 2, 7, 7}, {8, 3, 3, 8}, {5, 5, 4, 4},
    {5, 5, 5, 5}, {6, 6, 6, 6}, {7, 7, 7, 7}, {8, 8, 8, 8},
};
const int kTriangleChildCodes[7][4] = {
    {0, 0, 0, 6}, {0, 3, 2, 6}, {2, 0, 3, 6}, {3, 2, 0, 6},
    {2, 3, 5, 6}, {5, 2, 3, 6}, {6, 6, 6, 0},
};

// Quadrilateral fans by the code rotated to the start corner.
const int kQuadOneMid[9][3] = {
    {1, 1, 0}, {0, 0, 6}, {2, 1, 1}, {3, 2, 4}, {1, 3, 2}, {0, 3, 6}, {2, 0, 6}, {6, 2, 2}, {3, 6, 1},
};
const int kQuadTwoAdjacent[9][4] = {
    {0, 0, 0, 6}, {0, 0, 3, 6}, {2, 0, 0, 6}, {3, 2, 0, 6}, {0, 3, 2, 6},
    {0, 3, 5, 6}, {2, 0, 3, 6}, {5, 2, 0, 6}, {3, 5, 2, 6},
};
const int kQuadTwoOpposite[9][2] = {
    {0, 2}, {1, 6}, {2, 2}, {3, 7}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8},
};
const int kQuadThreeMid[9][4] = {
    {0, 0, 0, 6}, {1, 0, 3, 6}, {2, 0, 0, 6}, {3, 2, 0, 6}, {0, 3, 2, 6},
    {1, 3, 5, 6}, {6, 0, 3, 6}, {7, 2, 0, 6}, {3, 5, 2, 6},
};
const int kQuadFourMid[9][5] = {
    {0, 0, 0, 0, 9}, {0, 0, 3, 2, 9}, {2, 0, 0, 3, 9}, {3, 2, 0, 0, 9}, {0, 3, 2, 0, 9},
    {0, 3, 5, 2, 9}, {2, 0, 3, 5, 9}, {5, 2, 0, 3, 9}, {3, 5, 2, 0, 9},
};

// Triangle fans by the element's own code.
const int kTriangleOneMid[7][2] = {{0, 1}, {1, 3}, {2, 1}, {3, 4}, {4, 3}, {6, 2}, {5, 6}};
const int kTriangleTwoMid[7][3] = {
    {0, 1, 3}, {0, 3, 6}, {2, 1, 3}, {3, 4, 3}, {2, 3, 6}, {6, 2, 1}, {6, 6, 2},
};

// Start corner of a quadrilateral leaf by its midpoint mask: where the run
// of midpoints begins (0 and 1 for the two opposite cases, masks 5 and 10).
const int kQuadStart[16] = {0, 0, 1, 0, 2, 0, 1, 0, 3, 3, 1, 3, 2, 2, 1, 0};

bool isLeaf(const solElement *e) { return e->kind != ELEMENT_INNER; }

int clampCode(int code, int highest) { return code < 0 || code > highest ? 0 : code; }

// Every primitive passes the decimation first.
void triangle(elementVertex *a, elementVertex *b, elementVertex *c, int code) {
  if (displayStepAdvance()) elemDrawTriangle(a, b, c, code);
}

void quad(elementVertex *a, elementVertex *b, elementVertex *c, elementVertex *d, int code) {
  if (displayStepAdvance()) elemDrawQuad(a, b, c, d, code);
}

// Code of a quadrilateral leaf turned with its boundary list to start corner s.
int rotateCode(int code, int s) {
  if (s == 0) return code;
  if (code >= 1 && code <= 4) {
    code -= s;
    return code < 1 ? code + 4 : code;
  }
  if (code >= 5 && code <= 8) {
    code -= s;
    return code < 5 ? code + 4 : code;
  }
  return code;
}

// The boundary of a leaf from corner s: corners with their midpoints between.
int boundary(const solElement *e, int corners, int s, elementVertex *b[8]) {
  int n = 0;
  for (int i = 0; i < corners; ++i) {
    const int j = (s + i) % corners;
    b[n++] = e->corners[j];
    if (e->midEdge[j]) b[n++] = e->midEdge[j];
  }
  return n;
}

float distanceToEye(const solElement *e) {
  vec3 centre, eye;
  elementCentroid(e, &centre);
  displayGetEye(&eye);
  const float dx = centre.x - eye.x, dy = centre.y - eye.y, dz = centre.z - eye.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz) * displayGetInverseZoom();
}

// Every vertex of a tree: corners, and the midpoints of leaves.
void colorTree(solElement *e) {
  while (e) {
    for (elementVertex *v : e->corners) displayVertexColor(v);
    if (isLeaf(e)) {
      for (elementVertex *v : e->midEdge) displayVertexColor(v);
      return;
    }
    for (int k = 0; k < 3; ++k) colorTree(e->children[k]);
    e = e->children[3];
  }
}

uint16_t count16(int32_t n) { return static_cast<uint16_t>(n > 0xffff ? 0xffff : n); }

}  // namespace

void drawSetPatchArea(float area) { patchArea = area; }
float drawGetPatchArea(void) { return patchArea; }

void elementCentroid(const solElement *e, vec3 *out) {
  if (!e || !out) return;
  if (e->corners[3])
    geomQuadCentroid(out, &e->corners[0]->position, &e->corners[1]->position,
                     &e->corners[2]->position, &e->corners[3]->position);
  else
    geomTriCentroid(out, &e->corners[0]->position, &e->corners[1]->position,
                    &e->corners[2]->position);
}

// Equality counts as near in both tests.
int lodTestInner(const solElement *e, int depth) {
  const float d = distanceToEye(e);
  const float threshold = patchArea * displayGetDistanceLODFactor() / (4.0f * depth);
  if (depth == 1 && d > 2000.0f * threshold) return LOD_SKIP;
  return d > threshold ? LOD_DRAW_HERE : LOD_DESCEND;
}

int lodTestLeaf(const solElement *e) {
  const float d = distanceToEye(e);
  return d > 2000.0f * patchArea * displayGetDistanceLODFactor() ? LOD_SKIP : LOD_DESCEND;
}

void drawElementTree(solElement *e, int depth, int code) {
  // Child 3 is taken by the loop rather than by recursion.
  while (e) {
    int lod = LOD_DESCEND;
    if (displayGetDistanceLOD()) {
      lod = isLeaf(e) ? lodTestLeaf(e) : lodTestInner(e, depth);
      if (lod == LOD_SKIP) return;
    }
    const bool quadElement = e->corners[3] != nullptr;
    if (isLeaf(e) || depth >= displayGetMaxDepth() || lod == LOD_DRAW_HERE) {
      if (quadElement)
        drawQuadLeaf(e, code);
      else
        drawTriangleLeaf(e, code);
      return;
    }
    const int *codes = quadElement ? kQuadChildCodes[clampCode(code, 8)]
                                   : kTriangleChildCodes[clampCode(code, 6)];
    for (int k = 0; k < 3; ++k) drawElementTree(e->children[k], depth + 1, codes[k]);
    e = e->children[3];
    code = codes[3];
    ++depth;
  }
}

void drawQuadLeaf(solElement *e, int code) {
  if (!e) return;
  elementVertex **c = e->corners;
  if (!isLeaf(e)) {
    quad(c[0], c[1], c[2], c[3], code);
    return;
  }
  int mask = 0;
  for (int i = 0; i < 4; ++i) mask |= e->midEdge[i] ? 1 << i : 0;
  const int s = kQuadStart[mask];
  elementVertex *b[8];
  const int n = boundary(e, 4, s, b);
  const int r = clampCode(rotateCode(code, s), 8);
  if (mask == 5 || mask == 10) {
    quad(b[0], b[1], b[4], b[5], kQuadTwoOpposite[r][0]);
    quad(b[1], b[2], b[3], b[4], kQuadTwoOpposite[r][1]);
    return;
  }
  switch (n) {
    case 4:
      quad(b[0], b[1], b[2], b[3], code);
      break;
    case 5:
      triangle(b[0], b[1], b[4], kQuadOneMid[r][0]);
      triangle(b[2], b[3], b[1], kQuadOneMid[r][1]);
      triangle(b[3], b[4], b[1], kQuadOneMid[r][2]);
      break;
    case 6:
      triangle(b[0], b[1], b[5], kQuadTwoAdjacent[r][0]);
      triangle(b[2], b[3], b[1], kQuadTwoAdjacent[r][1]);
      triangle(b[4], b[5], b[3], kQuadTwoAdjacent[r][2]);
      triangle(b[5], b[1], b[3], kQuadTwoAdjacent[r][3]);
      break;
    case 7:
      quad(b[0], b[1], b[5], b[6], kQuadThreeMid[r][0]);
      triangle(b[2], b[3], b[1], kQuadThreeMid[r][1]);
      triangle(b[4], b[5], b[3], kQuadThreeMid[r][2]);
      triangle(b[5], b[1], b[3], kQuadThreeMid[r][3]);
      break;
    default:
      triangle(b[0], b[1], b[7], kQuadFourMid[r][0]);
      triangle(b[2], b[3], b[1], kQuadFourMid[r][1]);
      triangle(b[4], b[5], b[3], kQuadFourMid[r][2]);
      triangle(b[6], b[7], b[5], kQuadFourMid[r][3]);
      quad(b[1], b[3], b[5], b[7], kQuadFourMid[r][4]);
      break;
  }
}

void drawTriangleLeaf(solElement *e, int code) {
  if (!e) return;
  elementVertex **c = e->corners;
  if (!isLeaf(e)) {
    triangle(c[0], c[1], c[2], code);
    return;
  }
  int mask = 0;
  for (int i = 0; i < 3; ++i) mask |= e->midEdge[i] ? 1 << i : 0;
  // The start corner: a single midpoint's edge, or the first edge of a pair.
  static const int kStart[8] = {0, 0, 1, 0, 2, 2, 1, 0};
  elementVertex *b[8];
  const int n = boundary(e, 3, kStart[mask], b);
  const int k = clampCode(code, 6);
  switch (n) {
    case 3:
      triangle(b[0], b[1], b[2], code);
      break;
    case 4:
      triangle(b[0], b[1], b[3], kTriangleOneMid[k][0]);
      triangle(b[2], b[3], b[1], kTriangleOneMid[k][1]);
      break;
    case 5:
      triangle(b[0], b[1], b[4], kTriangleTwoMid[k][0]);
      triangle(b[2], b[3], b[1], kTriangleTwoMid[k][1]);
      triangle(b[4], b[1], b[3], kTriangleTwoMid[k][2]);
      break;
    default:
      triangle(b[0], b[1], b[5], kTriangleChildCodes[k][0]);
      triangle(b[2], b[3], b[1], kTriangleChildCodes[k][1]);
      triangle(b[4], b[5], b[3], kTriangleChildCodes[k][2]);
      triangle(b[1], b[3], b[5], kTriangleChildCodes[k][3]);
      break;
  }
}

void drawPatch(solPatch *patch) {
  if (!patch) return;
  patchArea = patch->area;
  drawElementTree(patch->root, 1, 0);
}

void drawSurfaceElements(solSurface *surface) {
  if (!surface) return;
  if (elemSurfaceTextured()) {
    drawSurfaceTextured(surface);
    return;
  }
  for (solPatch *p = surface->patches; p; p = p->next) drawPatch(p);
}

// The counts are taken by drawing in the counting mode, in which every
// primitive only advances the decimation counter.
void displaySurfaceColors(solSurface *surface) {
  if (!surface || !(surface->flags & SURF_COLORS_STALE)) return;
  const attr *a = surface->attr;
  displaySetOpacity(displayGetTransparency() && a ? 1.0f - a->specularTransmittance : 1.0f);
  elemSetSurfaceColors(surface);
  for (solPatch *p = surface->patches; p; p = p->next) colorTree(p->root);

  // Counted as an ordinary pass draws the surface: the pass word may still
  // be an overlay pass of the last draw, in which a textured surface draws nothing.
  // The counting mode has no colour function, so neither switch to it nor
  // back marks any colours stale.
  const int mode = displayGetMode(), step = displayGetStep(), depth = displayGetMaxDepth();
  const int counter = displayGetStepCounter(), pass = displayGetPass();
  displaySetPass(0);
  displaySetMode(DISPLAY_COUNTING, 2147483647, 2147483647);
  drawSurfaceElements(surface);
  surface->displayCount[1] = count16(displayGetStepCounter());
  displaySetMaxDepth(0);
  displaySetStepCounter(0);
  drawSurfaceElements(surface);
  surface->displayCount[0] = count16(displayGetStepCounter());
  displaySetMode(mode, depth, step);
  displaySetStepCounter(counter);
  displaySetPass(pass);
  surface->flags &= static_cast<uint16_t>(~SURF_COLORS_STALE);
}
