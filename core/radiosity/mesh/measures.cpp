// Measures of a surface over its element trees.
#include "measures.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <vector>

#include "attrtable.h"
#include "elemeval.h"
#include "geompi.h"
#include "mesh.h"
#include "meshtree.h"
#include "vecops.h"
#include "workpool.h"

using qvgeom::add;
using qvgeom::cross;
using qvgeom::dot;
using qvgeom::scale;
using qvgeom::sub;

namespace {

using qvgeom::kPiF;

// Calls visit (leaf, element area) for every leaf of every patch.
template <typename Visit>
void walkLeaves(const solElement *node, float area, Visit &visit) {
  if (node->kind == ELEMENT_LEAF) {
    visit(node, area);
    return;
  }
  // A child is given a quarter of its parent's area whatever its real shape, so a leaf two levels
  // below a patch of area 8 counts 0.5. A missing child's quarter is dropped, not shared among the
  // others.
  for (const solElement *child : node->children)
    if (child) walkLeaves(child, area * 0.25f, visit);
}

// visit is copied once here and then passed by reference down all the trees, so callers collect
// their results through captured references. Each patch must have a root.
template <typename Visit>
void forEachLeaf(const solSurface *surface, Visit visit) {
  if (!surface) return;
  for (const solPatch *p = surface->patches; p; p = p->next) walkLeaves(p->root, p->area, visit);
}

// The surface must not be null. Without an attr it returns a static black, so callers can use the
// pointer without a check of their own.
const color *reflectanceOf(const solSurface *surface) {
  static const color kBlack{0, 0, 0};
  return surface->attr ? &surface->attr->effectiveReflectance : &kBlack;
}

// Luminance of reflectance x incident / pi.
float reflectedLuminance(const color *reflectance, const color *incident) {
  color reflected;
  colorMultiplyDivide(&reflected, reflectance, incident, kPiF);
  return colorMagnitude(&reflected);
}

// Area of a planar polygon seen along the normal: a fan from the first point.
float polygonArea(const vec3 *points, int count, const vec3 &normal) {
  if (count < 3) return 0.0f;
  vec3 sum{0, 0, 0};
  // Each cross product is twice a triangle's area as a vector, hence the half below. A unit square
  // gives 1 + 1, halved to 1. The normal must have unit length, and the absolute value makes the
  // winding irrelevant.
  for (int k = 1; k + 1 < count; ++k)
    sum = add(sum, cross(sub(points[k], points[0]), sub(points[k + 1], points[0])));
  return std::fabs(dot(sum, normal) * 0.5f);
}

// The area of the part of a leaf where the linearly interpolated value v is
// at least 0.
float areaAtOrAbove(const solElement *leaf, const float *v, const vec3 &normal) {
  int n = elementCornerCount(leaf);
  int above = 0, start = 0;
  for (int i = 0; i < n; ++i) {
    if (v[i] >= 0.0f) ++above;
    // Clipping starts at the highest corner, so the clipped polygon begins with a point that is
    // kept. The last of several equal corners is taken.
    if (v[i] >= v[start]) start = i;
  }
  vec3 corners[4];
  for (int i = 0; i < n; ++i) corners[i] = leaf->corners[i]->position;
  if (above == 0) return 0.0f;
  if (above == n) return polygonArea(corners, n, normal);
  vec3 clipped[8];  // each corner at most once, each edge crossing at most once
  int count = 0;
  for (int k = 0; k < n; ++k) {
    // Walks the edges, keeping corners at or above 0 and adding a point where the sign changes.
    // With v = (1, -1, -1) it keeps corner 0 and the midpoints of its two edges, a quarter of the
    // triangle. The divisor cannot be 0, because one value is at least 0 and the other below it.
    int i = (start + k) % n, j = (i + 1) % n;
    if (v[i] >= 0.0f) clipped[count++] = corners[i];
    if ((v[i] >= 0.0f) != (v[j] >= 0.0f))
      clipped[count++] = add(corners[i], scale(sub(corners[j], corners[i]), v[i] / (v[i] - v[j])));
  }
  return polygonArea(clipped, count, normal);
}

template <typename Luminance>
float fractionAbove(const solSurface *surface, float level, Luminance luminance) {
  if (!surface) return 0.0f;
  float total = 0.0f;
  // The element area handed to the visitor is ignored: the lit part is measured from the corner
  // positions, then divided by the sum of the patch areas.
  forEachLeaf(surface, [&](const solElement *leaf, float) {
    float v[4];
    int n = elementCornerCount(leaf);
    // Subtracting the level moves the threshold to 0, which is what areaAtOrAbove tests against.
    for (int i = 0; i < n; ++i) v[i] = luminance(&leaf->corners[i]->colour) - level;
    total += areaAtOrAbove(leaf, v, surface->normal);
  });
  float area = surfArea(surface);
  return area > 0.0f ? total / area : 0.0f;
}

float logTerm(const solElement *node, const color *reflectance) {
  if (node->kind != ELEMENT_LEAF) {
    float sum = 0.0f;
    for (const solElement *child : node->children)
      if (child) sum += logTerm(child, reflectance);
    // The children weigh a quarter each, like the areas in walkLeaves, so a missing child counts
    // as 0 and lowers the mean.
    return sum * 0.25f;
  }
  int n = elementCornerCount(node);
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) {
    float l = reflectedLuminance(reflectance, &node->corners[i]->colour);
    // Clamping at 0 keeps the logarithm's argument at 1 or more, so a negative luminance adds
    // nothing.
    sum += std::log(1.0f + std::fmax(0.0f, l));
  }
  return sum / static_cast<float>(n);
}

// Works from the leaves upwards, so that an inner node's unshot colour is again the sum of its
// children's.
void changeTree(solElement *node, float area, const color *change) {
  if (node->kind == ELEMENT_LEAF) {
    int n = elementCornerCount(node);
    color incident{0, 0, 0};
    for (int i = 0; i < n; ++i) colorAdd(&incident, &incident, &node->corners[i]->colour);
    // The corner colours are summed, not averaged, so the division by n happens in the scale. With
    // area 8, four corners summing to 12 and a change of 0.5, the gain is 0.5 x 12 x 2 = 12. A
    // darker attr makes the gain negative.
    colorAddMultiplyScaled(&node->unshot, &node->unshot, change, &incident,
                           area / static_cast<float>(n));
    return;
  }
  // The old value is discarded rather than adjusted; the loop rebuilds it from children that
  // changeTree has already updated.
  colorSetGray(&node->unshot, 0.0f);
  for (solElement *child : node->children) {
    if (!child) continue;
    changeTree(child, area * 0.25f, change);
    colorAdd(&node->unshot, &node->unshot, &child->unshot);
  }
}

// The largest |luminance| of f (corner colour) over the leaf corners. A
// vertex shared by several leaves is looked at more than once, which
// leaves a maximum unchanged.
template <typename Luminance>
float maxOverCorners(const solSurface *surface, Luminance luminance) {
  float best = 0.0f;
  forEachLeaf(surface, [&](const solElement *leaf, float) {
    int n = elementCornerCount(leaf);
    for (int i = 0; i < n; ++i) best = std::fmax(best, std::fabs(luminance(&leaf->corners[i]->colour)));
  });
  return best;
}

}  // namespace

void surfUnshotSums(const solSurface *surface, color *net, color *gross) {
  colorSetGray(net, 0.0f);
  colorSetGray(gross, 0.0f);
  if (!surface) return;
  for (const solPatch *p = surface->patches; p; p = p->next) {
    colorAdd(net, net, &p->root->unshot);
    // Unshot colours can be negative after a change to a darker attr. Roots of +2 and -2 give a
    // net of 0 but a gross of 4.
    colorAddAbs(gross, gross, &p->root->unshot);
  }
}

void surfChangeAttr(solSurface *surface, attr *a) {
  if (!surface || !a) return;
  color change;
  // This has to come before surface->attr is replaced, since reflectanceOf reads the old one. A
  // surface without an attr counts as black, so the change is then the whole new reflectance.
  colorSubtract(&change, &a->effectiveReflectance, reflectanceOf(surface));
  for (solPatch *p = surface->patches; p; p = p->next) {
    changeTree(p->root, p->area, &change);
    // The patch keeps the luminance of its root's unshot colour, so it must be refreshed after
    // changeTree has rebuilt the root.
    p->unshot = colorMagnitude(&p->root->unshot);
  }
  surface->attr = a;
  surfInvalidateColors(surface, 0xFFFE, 0);
}

float surfArea(const solSurface *surface) {
  float area = 0.0f;
  if (surface)
    for (const solPatch *p = surface->patches; p; p = p->next) area += p->area;
  return area;
}

void surfCornerCentroid(const solSurface *surface, vec3 *point) {
  vec3 sum{0, 0, 0};
  int count = 0;
  if (surface)
    for (const solPatch *p = surface->patches; p; p = p->next) {
      int n = elementCornerCount(p->root);
      for (int i = 0; i < n; ++i) sum = add(sum, p->root->corners[i]->position);
      // Counting corners rather than patches makes this a mean over corners: a quad weighs four, a
      // triangle three, and a position shared by two patches enters twice.
      count += n;
    }
  *point = count ? scale(sum, 1.0f / static_cast<float>(count)) : vec3{0, 0, 0};
}

void surfaceColorAreaSum(const solSurface *surface, color *sum) {
  colorSetGray(sum, 0.0f);
  forEachLeaf(surface, [&](const solElement *leaf, float area) {
    elementVertex *const *c = leaf->corners;
    color mean;
    if (c[3])
      colorAverage4(&mean, &c[0]->colour, &c[1]->colour, &c[2]->colour, &c[3]->colour);
    else
      colorAverage3(&mean, &c[0]->colour, &c[1]->colour, &c[2]->colour);
    colorAddScaled(sum, sum, &mean, area);
  });
}

void surfaceColorRange(const solSurface *surface, color *darkest, color *brightest) {
  colorSetGray(darkest, FLT_MAX);
  colorSetGray(brightest, 0.0f);
  // The starting limit is the luminance of the FLT_MAX grey itself, so darkest and low agree from
  // the start. Without leaves both outputs keep their starting colours.
  float low = colorMagnitude(darkest), high = 0.0f;
  forEachLeaf(surface, [&](const solElement *leaf, float) {
    int n = elementCornerCount(leaf);
    for (int i = 0; i < n; ++i) {
      const color *c = &leaf->corners[i]->colour;
      float l = colorMagnitude(c);
      if (l < low) low = l, *darkest = *c;
      if (l > high) high = l, *brightest = *c;
    }
  });
}

float surfaceFractionAbove(const solSurface *surface, float level) {
  return fractionAbove(surface, level, [](const color *c) { return colorMagnitude(c); });
}

// Unlike reflectedLuminance this includes the glow and does not divide by pi. Without an attr the
// reflected colour is black, so the whole surface counts for a level of 0 or less and nothing for
// a higher one.
float surfaceReflectedFractionAbove(const solSurface *surface, float level) {
  const attr *a = surface ? surface->attr : nullptr;
  return fractionAbove(surface, level, [a](const color *c) {
    color reflected;
    attrReflectedColor(a, c, &reflected);
    return colorMagnitude(&reflected);
  });
}

float surfLogLuminanceSum(const solSurface *surface, float *area) {
  float sum = 0.0f, total = 0.0f;
  if (surface) {
    const color *reflectance = reflectanceOf(surface);
    for (const solPatch *p = surface->patches; p; p = p->next) {
      // logTerm returns a mean over the tree, so weighting it by the patch area lets sums and
      // areas from several surfaces be added before one average is taken.
      sum += p->area * logTerm(p->root, reflectance);
      total += p->area;
    }
  }
  if (area) *area = total;
  return sum;
}

float surfLogAverageLuminance(const solSurface *surface) {
  float area;
  float sum = surfLogLuminanceSum(surface, &area);
  // Subtracting 1 undoes the 1 added inside the logarithm: a uniform luminance of 3 averages to ln
  // 4, and e^(ln 4) - 1 is 3 again.
  return area > 0.0f ? std::exp(sum / area) - 1.0f : 0.0f;
}

float surfMaxLuminance(const solSurface *surface) {
  // Needed here because reflectanceOf reads the surface; surfMaxIlluminance leaves the null case
  // to forEachLeaf.
  if (!surface) return 0.0f;
  const color *reflectance = reflectanceOf(surface);
  return maxOverCorners(surface, [reflectance](const color *c) {
    return reflectedLuminance(reflectance, c);
  });
}

float surfMaxIlluminance(const solSurface *surface) {
  return maxOverCorners(surface, [](const color *c) { return colorMagnitude(c); });
}

namespace {

int leafDisplayElements(const solElement *leaf) {
  // A quad counts 1 even when its mid-edge slots are filled. A triangle with two filled slots
  // counts 3.
  if (leaf->corners[3]) return 1;
  int count = 1;
  for (int i = 0; i < 3; ++i)
    if (leaf->midEdge[i]) ++count;
  return count;
}

int subtreeDisplayElements(const solElement *node) {
  int count = 0;
  auto visit = [&](const solElement *leaf, float) { count += leafDisplayElements(leaf); };
  // The area is 0 because the visitor ignores it. The lambda has a name because walkLeaves takes
  // its visitor by non-const reference.
  walkLeaves(node, 0.0f, visit);
  return count;
}

}  // namespace

int surfDisplayElementCount(const solSurface *surface) {
  int count = 0;
  forEachLeaf(surface, [&](const solElement *leaf, float) { count += leafDisplayElements(leaf); });
  return count;
}

int surfsDisplayElementCount(const solSurface *const *surfaces, size_t count) {
  // Runs of surfaces first, each cut at its upper levels; what lies deeper
  // (large trees only) is counted in runs of subtrees after.
  constexpr size_t kSurfaceRun = 64, kPiecesPerSurface = 256, kPieceRun = 16;
  // Rounds up so that a partial run is included: 130 surfaces make 3 runs, the last holding 2.
  const size_t runs = (count + kSurfaceRun - 1) / kSurfaceRun;
  // Both vectors get their full size before the tasks start, and a task writes just the slots of
  // its own run, so no lock is needed.
  std::vector<int> counts(runs, 0);
  std::vector<std::vector<meshPiece>> deeper(runs);
  workPoolRunTasks(runs, [&](size_t run) {
    std::vector<meshPiece> pieces;
    int n = 0;
    for (size_t i = run * kSurfaceRun; i < std::min(count, (run + 1) * kSurfaceRun); ++i) {
      if (!surfaces[i]) continue;
      // The buffer is reused for all surfaces of the run, so the previous surface's pieces must be
      // cleared or they would be counted again.
      pieces.clear();
      meshTreePieces(surfaces[i], kPiecesPerSurface, pieces);
      for (const meshPiece &piece : pieces)
        if (piece.node->kind == ELEMENT_LEAF)
          n += leafDisplayElements(piece.node);
        else
          deeper[run].push_back(piece);
    }
    counts[run] = n;
  });
  // Subtrees from all runs go into one list, so those of a single large tree can be spread over
  // several tasks instead of staying with the run that found them.
  std::vector<const solElement *> subtrees;
  for (const auto &list : deeper)
    for (const meshPiece &piece : list) subtrees.push_back(piece.node);
  // With no deeper subtrees this is 0, and the second pass has no tasks.
  const size_t subtreeRuns = (subtrees.size() + kPieceRun - 1) / kPieceRun;
  std::vector<int> deepCounts(subtreeRuns, 0);
  workPoolRunTasks(subtreeRuns, [&](size_t run) {
    int n = 0;
    for (size_t i = run * kPieceRun; i < std::min(subtrees.size(), (run + 1) * kPieceRun); ++i)
      n += subtreeDisplayElements(subtrees[i]);
    deepCounts[run] = n;
  });
  // A leaf is counted in one of the two passes: directly if it was a piece itself, otherwise
  // within its subtree. Integer sums do not depend on the order in which the tasks ran.
  int total = 0;
  for (int n : counts) total += n;
  for (int n : deepCounts) total += n;
  return total;
}

int surfPatchCount(const solSurface *surface) {
  int count = 0;
  if (surface)
    for (const solPatch *p = surface->patches; p; p = p->next) ++count;
  return count;
}
