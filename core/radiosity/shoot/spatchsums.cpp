// ShootingPatch leaf sums: the element leaves of the shot patch, and per
// inner element the moments of its leaves' light, so that a sub-patch used
// whole can weigh its leaves as a receiver point sees them at a cost of
// about the logarithm of their number.
//
// A leaf k of area A_k and exitance m_k, centred at x_k, gives a point p
// the disc form factor A_k / (pi s + A_k) h L / s, with d = x_k - p,
// s = d.d, h = -(emitter normal).d (the same for every leaf: they share a
// plane) and L = (receiver normal).d. Where the point is far from an inner
// node (its radius below kOpening times the distance), no leaf below is
// near (nearLeafFormFactor's rule) and every leaf lies in front of the
// point's tangent plane (L > 0), that is h/pi L s^-2 (1 - A_k / (pi s)),
// smooth in x_k, so its sum over the node's leaves is expanded to second
// order about the node's centre: the moments sum(w A), sum(w A dx),
// sum(w A dx dx^T) and sum(w A^2) of each weight w (the three exitance
// channels and 1) stand for the leaves. What is dropped is of third order
// in radius / distance: for a square lit evenly at most 1.75 kOpening^4 of
// the node's own sum (0.7%), and far less of the point's whole sum, which
// nearer nodes, opened down to their leaves, make up (the ratio of two such
// sums below moves by 0.1% at most in the tests, 0.01% in the hall). A node
// wholly behind the tangent plane gives nothing and is not opened.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "discff.h"
#include "geompi.h"
#include "spatch_private.h"
#include "vecops.h"
#include "workpool.h"

using namespace qvgeom;

// Channels r, g, b and the unit weight; moments m0, m1 (u, v), m2 (uu, uv,
// vv) and the area correction sum(w A^2).
enum { SUM_CHANNELS = 4, SUM_MOMENTS = 7 };

struct spatchSumNode {
  vec3 centre;        // the area-weighted mean of its leaves' centres
  float radius;       // a sphere about the centre holding all its leaves
  float nearReach;    // the farthest a leaf below is from a point that it lies "near" to
  float box[4];       // its leaves' centres lie within these u and v (low, high) of the centre
  int32_t children[4];  // >= 0 an inner node, ~i leaf i
  float moments[SUM_CHANNELS][SUM_MOMENTS];
};

namespace {

// A node is summed whole when its radius is below this share of its
// distance to the point.
constexpr float kOpening = 0.25f;

struct SumsBuild {
  spatchSource *source;
  spatchLeaf *nextLeaf;
  spatchSumNode *nextNode;
};

// What a subtree hands its parent while the sums are built.
struct SumsPartial {
  vec3 centre;
  double area;
  float radius;
  float nearReach;
  float box[4];
  double moments[SUM_CHANNELS][SUM_MOMENTS];
};

int elementCorners(const solElement *e) { return e->corners[3] ? 4 : 3; }

uint32_t countInnerElements(const solElement *e) {
  if (!e || e->kind != ELEMENT_INNER) return 0;
  uint32_t count = 1;
  for (const solElement *child : e->children) count += countInnerElements(child);
  return count;
}

uint32_t countLeafElements(const solElement *e) {
  if (!e) return 0;
  if (e->kind == ELEMENT_LEAF) return 1;
  uint32_t count = 0;
  for (const solElement *child : e->children) count += countLeafElements(child);
  return count;
}

double leafWeight(const spatchSource *s, const spatchLeaf &leaf, int channel) {
  const float m[3] = {leaf.exitance.r, leaf.exitance.g, leaf.exitance.b};
  return channel < 3 ? double(m[channel]) * s->scale[channel] : 1.0;
}

// The leaf's element, its moments about its own centre.
int32_t addLeaf(SumsBuild &b, const solElement *e, float area, SumsPartial *out) {
  spatchSource *s = b.source;
  spatchLeaf *leaf = b.nextLeaf++;
  const int32_t ref = ~static_cast<int32_t>(leaf - s->leaves);
  const int n = elementCorners(e);
  vec3 sum{0, 0, 0};
  for (int i = 0; i < n; ++i) sum = add(sum, e->corners[i]->position);
  leaf->element = e;
  leaf->centre = add(scale(sum, 1.0f / static_cast<float>(n)), s->offset);
  leaf->area = area;
  if (area > 0.0f)
    colorDivide(&leaf->exitance, &e->unshot, area);
  else
    colorSetGray(&leaf->exitance, 0.0f);
  if (!out) return ref;
  out->centre = leaf->centre;
  out->area = area;
  out->radius = 0.0f;
  for (int i = 0; i < n; ++i)
    out->radius = std::max(out->radius, length(sub(add(e->corners[i]->position, s->offset),
                                                   leaf->centre)));
  // A leaf is weighed at its centre.
  std::fill(out->box, out->box + 4, 0.0f);
  // A leaf is near a point closer than twice its side (the walk's rule).
  out->nearReach = 2.0f * std::sqrt(std::max(area, 0.0f));
  for (int c = 0; c < SUM_CHANNELS; ++c) {
    const double wa = leafWeight(s, *leaf, c) * area;
    double *m = out->moments[c];
    m[0] = wa;
    m[1] = m[2] = m[3] = m[4] = m[5] = 0.0;
    m[6] = wa * area;
  }
  return ref;
}

// An inner node's sums from its four children's.
int32_t finishNode(const SumsBuild &b, spatchSumNode *node, const SumsPartial (&parts)[4],
                   SumsPartial *out) {
  double total = 0.0;
  double centre[3] = {0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    const double a = parts[i].area;
    total += a;
    centre[0] += a * parts[i].centre.x;
    centre[1] += a * parts[i].centre.y;
    centre[2] += a * parts[i].centre.z;
  }
  if (total > 0.0)
    node->centre = vec3{float(centre[0] / total), float(centre[1] / total),
                        float(centre[2] / total)};
  else
    node->centre = parts[0].centre;
  node->radius = 0.0f;
  node->nearReach = 0.0f;
  node->box[0] = node->box[2] = FLT_MAX;
  node->box[1] = node->box[3] = -FLT_MAX;
  double moments[SUM_CHANNELS][SUM_MOMENTS] = {};
  const vec3 *axes = b.source->axes;
  for (const SumsPartial &part : parts) {
    const vec3 offset = sub(part.centre, node->centre);
    node->radius = std::max(node->radius, length(offset) + part.radius);
    node->nearReach = std::max(node->nearReach, part.nearReach);
    const double u = dot(offset, axes[0]), v = dot(offset, axes[1]);
    node->box[0] = std::min(node->box[0], float(u) + part.box[0]);
    node->box[1] = std::max(node->box[1], float(u) + part.box[1]);
    node->box[2] = std::min(node->box[2], float(v) + part.box[2]);
    node->box[3] = std::max(node->box[3], float(v) + part.box[3]);
    // The child's moments moved from its centre to the node's.
    for (int c = 0; c < SUM_CHANNELS; ++c) {
      const double *m = part.moments[c];
      double *to = moments[c];
      to[0] += m[0];
      to[1] += m[1] + m[0] * u;
      to[2] += m[2] + m[0] * v;
      to[3] += m[3] + 2.0 * u * m[1] + m[0] * u * u;
      to[4] += m[4] + u * m[2] + v * m[1] + m[0] * u * v;
      to[5] += m[5] + 2.0 * v * m[2] + m[0] * v * v;
      to[6] += m[6];
    }
  }
  for (int c = 0; c < SUM_CHANNELS; ++c)
    for (int k = 0; k < SUM_MOMENTS; ++k) node->moments[c][k] = static_cast<float>(moments[c][k]);
  if (out) {
    out->centre = node->centre;
    out->area = total;
    out->radius = node->radius;
    out->nearReach = node->nearReach;
    std::copy(node->box, node->box + 4, out->box);
    std::copy(&moments[0][0], &moments[0][0] + SUM_CHANNELS * SUM_MOMENTS, &out->moments[0][0]);
  }
  return static_cast<int32_t>(node - b.source->sums);
}

// The element's subtree: leaves in tree order, inner nodes root first.
int32_t addSubtree(SumsBuild &b, const solElement *e, float area, SumsPartial *out) {
  if (e->kind != ELEMENT_INNER) return addLeaf(b, e, area, out);
  spatchSumNode *node = b.nextNode++;
  SumsPartial parts[4];
  for (int i = 0; i < 4; ++i) node->children[i] = addSubtree(b, e->children[i], area * 0.25f, &parts[i]);
  return finishNode(b, node, parts, out);
}

// Two unit directions spanning the plane of the normal.
void planeAxes(const vec3 &normal, vec3 axes[2]) {
  const vec3 other = std::fabs(normal.x) < 0.6f ? vec3{1, 0, 0} : vec3{0, 1, 0};
  vec3 u = cross(normal, other);
  u = scale(u, 1.0f / length(u));
  axes[0] = u;
  axes[1] = cross(normal, u);
}

// Each channel scaled to its largest leaf exitance, so that the moments
// of a nearly spent patch neither underflow nor lose their precision.
void channelScales(const solElement *e, float area, float largest[3]) {
  if (e->kind == ELEMENT_INNER) {
    for (const solElement *child : e->children) channelScales(child, area * 0.25f, largest);
    return;
  }
  if (!(area > 0.0f)) return;
  const float m[3] = {e->unshot.r / area, e->unshot.g / area, e->unshot.b / area};
  for (int c = 0; c < 3; ++c) largest[c] = std::max(largest[c], std::fabs(m[c]));
}

// The form factor of a leaf that lies within twice its size of the
// point, where its disc factor is far off: exact, unless the leaf crosses
// the receiver plane (clipping is left to the sub-patches).
float nearLeafFormFactor(const spatchSource *s, const spatchLeaf *leaf, const vec3 &point,
                         const vec3 &normal, const vec4 *plane) {
  const solElement *e = leaf->element;
  const int n = elementCorners(e);
  vec3 corners[4];
  for (int i = 0; i < n; ++i) {
    corners[i] = add(e->corners[i]->position, s->offset);
    if (plane && plane->x * corners[i].x + plane->y * corners[i].y + plane->z * corners[i].z +
                         plane->w < 0.0f)
      return discff::formFactor(leaf->area, sub(leaf->centre, point), s->normal, normal);
  }
  return polygonFormFactor(n, corners, &point, &normal);
}

// One receiver point's sums over a subtree: seen[c] = sum of w_c x form factor.
struct SeenSums {
  const spatchSource *source;
  vec3 point;
  vec3 normal;
  const vec4 *plane;
  double seen[SUM_CHANNELS];

  void leaf(const spatchLeaf &leaf) {
    const vec3 r = sub(leaf.centre, point);
    const float f = dot(r, r) < 4.0f * leaf.area
                        ? nearLeafFormFactor(source, &leaf, point, normal, plane)
                        : discff::formFactor(leaf.area, r, source->normal, normal);
    if (!(f != 0.0f)) return;
    for (int c = 0; c < SUM_CHANNELS; ++c) seen[c] += leafWeight(source, leaf, c) * f;
  }

  void subtree(int32_t ref) {
    if (ref < 0) {
      leaf(source->leaves[~ref]);
      return;
    }
    const spatchSumNode &node = source->sums[ref];
    const vec3 d = sub(node.centre, point);
    const float s = dot(d, d);
    const float distance = std::sqrt(s);
    const float h = -dot(source->normal, d);
    const float l = dot(normal, d);
    // Every leaf shares the plane, and so h: behind it they all give nothing.
    if (!(h > 0.0f)) return;
    float low, high;
    tangentRange(node, l, &low, &high);
    // Wholly behind the point's tangent plane, every leaf gives nothing.
    if (!(high > 0.0f)) return;
    if (node.radius < kOpening * distance && distance - node.radius > node.nearReach &&
        low > 0.0f) {
      expanded(node, d, double(s), double(h), double(l));
      return;
    }
    for (int32_t child : node.children) subtree(child);
  }

  // The lowest and highest L over the node's leaves (over its box): where
  // L <= 0 the form factor is cut to 0.
  void tangentRange(const spatchSumNode &node, float l, float *low, float *high) const {
    const float a = dot(normal, source->axes[0]), b = dot(normal, source->axes[1]);
    const float u0 = a * node.box[0], u1 = a * node.box[1], v0 = b * node.box[2],
                v1 = b * node.box[3];
    *low = l + std::min(u0, u1) + std::min(v0, v1);
    *high = l + std::max(u0, u1) + std::max(v0, v1);
  }

  // The node's leaves by their moments: g = h/pi L s^-2 and its first and
  // second derivatives along the plane's axes at the centre, and the
  // A / (pi s) correction to first order.
  void expanded(const spatchSumNode &node, const vec3 &d, double s, double h, double l) {
    const vec3 *axes = source->axes;
    const double k = h / double(kPiF);
    const double a[2] = {dot(normal, axes[0]), dot(normal, axes[1])};
    const double b[2] = {dot(d, axes[0]), dot(d, axes[1])};
    const double s2 = s * s, s3 = s2 * s, s4 = s3 * s;
    const double g = k * l / s2;
    const double grad[2] = {k * (a[0] / s2 - 4.0 * l * b[0] / s3),
                            k * (a[1] / s2 - 4.0 * l * b[1] / s3)};
    auto hessian = [&](int i, int j) {
      return k * (-4.0 * (a[i] * b[j] + a[j] * b[i]) / s3 - (i == j ? 4.0 * l / s3 : 0.0) +
                  24.0 * l * b[i] * b[j] / s4);
    };
    const double huu = hessian(0, 0), huv = hessian(0, 1), hvv = hessian(1, 1);
    const double correction = k * l / (double(kPiF) * s3);
    for (int c = 0; c < SUM_CHANNELS; ++c) {
      const float *m = node.moments[c];
      seen[c] += m[0] * g + m[1] * grad[0] + m[2] * grad[1] +
                 0.5 * (m[3] * huu + 2.0 * m[4] * huv + m[5] * hvv) - m[6] * correction;
    }
  }
};

}  // namespace

namespace {

// The tree is cut this many levels down into subtrees that the threads
// count and sum on their own; the few inner nodes above them are summed
// after, from the subtrees' results. Every sum is made in the order of the
// walk down the whole tree, so the result does not depend on the threads.
constexpr int kPieceDepth = 4;

struct SumsPiece {
  const solElement *node = nullptr;
  float area = 0.0f;
  uint32_t leafCount = 0, innerCount = 0;
  float largest[3] = {0, 0, 0};
  spatchLeaf *leaves = nullptr;
  spatchSumNode *sums = nullptr;
  int32_t ref = 0;
  SumsPartial part;
};

void cutPieces(const solElement *e, float area, int depth, std::vector<SumsPiece> &pieces,
               uint32_t *topInner) {
  if (e->kind != ELEMENT_INNER || depth == kPieceDepth) {
    SumsPiece piece;
    piece.node = e;
    piece.area = area;
    pieces.push_back(piece);
    return;
  }
  ++*topInner;
  for (const solElement *child : e->children) cutPieces(child, area * 0.25f, depth + 1, pieces, topInner);
}

// Walks the top of the tree as cutPieces did: with `finish` off it hands
// each piece its place in the arrays; with it on it sums the top nodes.
int32_t walkTop(SumsBuild &b, const solElement *e, int depth, SumsPiece *&piece, bool finish,
                SumsPartial *out) {
  if (e->kind != ELEMENT_INNER || depth == kPieceDepth) {
    SumsPiece &p = *piece++;
    if (!finish) {
      p.leaves = b.nextLeaf;
      p.sums = b.nextNode;
    }
    b.nextLeaf += p.leafCount;
    b.nextNode += p.innerCount;
    if (out) *out = p.part;
    return p.ref;
  }
  spatchSumNode *node = b.nextNode++;
  SumsPartial parts[4];
  for (int i = 0; i < 4; ++i) {
    const int32_t ref = walkTop(b, e->children[i], depth + 1, piece, finish, &parts[i]);
    if (finish) node->children[i] = ref;
  }
  return finish ? finishNode(b, node, parts, out) : 0;
}

}  // namespace

void spatch::leavesCollect(spatchSource *s) {
  leavesFree(s);
  const solElement *root = s->patch->root;
  std::vector<SumsPiece> pieces;
  uint32_t topInner = 0;
  cutPieces(root, s->patch->area, 0, pieces, &topInner);
  workPoolRunTasks(pieces.size(), [&](std::size_t i) {
    SumsPiece &p = pieces[i];
    p.leafCount = countLeafElements(p.node);
    p.innerCount = countInnerElements(p.node);
    channelScales(p.node, p.area, p.largest);
  });
  uint32_t leafCount = 0, innerCount = topInner;
  float largest[3] = {0, 0, 0};
  for (const SumsPiece &p : pieces) {
    leafCount += p.leafCount;
    innerCount += p.innerCount;
    for (int c = 0; c < 3; ++c) largest[c] = std::max(largest[c], p.largest[c]);
  }
  s->leaves = static_cast<spatchLeaf *>(std::malloc(leafCount * sizeof(spatchLeaf)));
  s->sums = innerCount ? static_cast<spatchSumNode *>(std::malloc(innerCount * sizeof(spatchSumNode)))
                       : nullptr;
  if (!s->leaves || (innerCount && !s->sums)) {
    leavesFree(s);
    return;
  }
  planeAxes(s->normal, s->axes);
  for (int c = 0; c < 3; ++c) s->scale[c] = largest[c] > 0.0f ? 1.0f / largest[c] : 0.0f;
  SumsBuild places{s, s->leaves, s->sums};
  SumsPiece *next = pieces.data();
  walkTop(places, root, 0, next, false, nullptr);
  workPoolRunTasks(pieces.size(), [&](std::size_t i) {
    SumsPiece &p = pieces[i];
    SumsBuild b{s, p.leaves, p.sums};
    p.ref = addSubtree(b, p.node, p.area, &p.part);
  });
  SumsBuild top{s, s->leaves, s->sums};
  next = pieces.data();
  walkTop(top, root, 0, next, true, nullptr);
  s->leafCount = leafCount;
  s->sumCount = innerCount;
}

void spatch::leavesFree(spatchSource *s) {
  std::free(s->leaves);
  std::free(s->sums);
  s->leaves = nullptr;
  s->sums = nullptr;
  s->leafCount = 0;
  s->sumCount = 0;
}

int32_t spatch::sumsChild(const spatchSource *s, int32_t ref, int i) {
  return ref >= 0 ? s->sums[ref].children[i] : ref;
}

bool spatch::seenRadiosityRatio(const spatchSource *s, const spatchEmitter *e, const vec3 &point,
                                const vec3 &normal, const vec4 *plane, color *ratio) {
  if (e->sums < 0) return false;
  SeenSums sums{s, point, normal, plane, {0, 0, 0, 0}};
  sums.subtree(e->sums);
  const float *unit = s->sums[e->sums].moments[3];
  const double weight = sums.seen[3], area = unit[0];
  if (!(weight > 0.0) || !(area > 0.0)) return false;
  float out[3];
  // A channel the patch does not emit keeps its light as it is.
  for (int c = 0; c < 3; ++c) {
    const double power = s->sums[e->sums].moments[c][0];
    out[c] = power > 0.0 ? static_cast<float>((sums.seen[c] / weight) / (power / area)) : 1.0f;
  }
  *ratio = color{out[0], out[1], out[2]};
  return true;
}
