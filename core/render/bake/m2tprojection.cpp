// Projections of baking: the mapping of a surface baked on its own, the
// projection record set up from a texture orientation, and the table of
// patches with per-vertex coordinates that the own-coordinate kind reads.
#include <cfloat>
#include <cmath>

#include "m2t_private.h"
#include "surftree.h"
#include "texsurface.h"
#include "vecops.h"
#include "vertex.h"

using qvgeom::add;
using qvgeom::cross;
using qvgeom::dot;
using qvgeom::length;
using qvgeom::scale;
using qvgeom::sub;

namespace {

constexpr float kNoSceneReach = 1000.0f;

// Shared by the whole module and replaced by every successful own-coordinate set-up. Readers such
// as m2tMakeName see the last one only, and the records point to surfaces and patches without
// owning them.
std::vector<m2tPatchUV> patchTable;

// A zero vector comes back unchanged instead of being divided by zero.
vec3 unit(const vec3 &v) {
  float n = length(v);
  return n > 0.0f ? scale(v, 1.0f / n) : v;
}

int kindOf(const textureOrientation *o) {
  int kind = o->flags & TEXORIENT_KIND_MASK;
  if (kind == M2T_OWN_COORDINATES || kind == M2T_CYLINDRICAL || kind == M2T_SPHERICAL) return kind;
  return M2T_PLANAR;  // environment and the spare kinds project as planes
}

// The diagonal of the scene's box widened to hold the world origin.
float sceneReach() {
  // Without a scene tree the fixed reach is used. A box from (1, 1, 1) to (2, 3, 6) is widened to
  // start at the origin, and its diagonal is sqrt(4 + 9 + 36) = 7.
  const surfTreeNode *root = surfTreeGet();
  if (!root) return kNoSceneReach;
  vec3 low = root->box.min, high = root->box.max;
  low = vec3{std::fmin(low.x, 0.0f), std::fmin(low.y, 0.0f), std::fmin(low.z, 0.0f)};
  high = vec3{std::fmax(high.x, 0.0f), std::fmax(high.y, 0.0f), std::fmax(high.z, 0.0f)};
  float reach = length(sub(high, low));
  // A box that is infinite, NaN or a single point at the origin gives no usable length and also
  // falls back to the fixed reach.
  return std::isfinite(reach) && reach > 0.0f ? reach : kNoSceneReach;
}

// Reads the mapping's three vectors and sets them again under the default flags, so the placement
// carries over while the kind changes.
void setPlanar(textureOrientation *o, const solSurface *surface) {
  vec3 v0, v1, v2;
  texOrientGet(o, nullptr, &v0, &v1, &v2);
  texOrientSet(o, surface, TEXORIENT_DEFAULT_FLAGS, &v0, &v1, &v2);
}

vec2 cornerUV(const elementVertex *v) {
  const vec3 *t = vertexTexCoordPart(v);
  return t ? vec2{t->x, t->y} : vec2{0, 0};
}

// What the own-coordinate set-up gathers over the chosen patches.
struct UVSurvey {
  std::vector<m2tPatchUV> records;
  // The limits start reversed so that the first corner replaces them. If no patch is surveyed, the
  // ranges come out negative and the box counts as empty.
  float uMin = FLT_MAX, uMax = -FLT_MAX, vMin = FLT_MAX, vMax = -FLT_MAX;
  double uWorld = 0, uSum = 0, vWorld = 0, vSum = 0;  // sums of |d| x world / uv length, and |d|
  bool overlap = false;
};

void surveyPatch(UVSurvey &survey, solSurface *surface, solPatch *patch) {
  m2tPatchUV record{surface, patch, patch->root->corners[3] ? 4 : 3, {}};
  for (int i = 0; i < record.corners; ++i) {
    record.uv[i] = cornerUV(patch->root->corners[i]);
    survey.uMin = std::fmin(survey.uMin, record.uv[i].x);
    survey.uMax = std::fmax(survey.uMax, record.uv[i].x);
    survey.vMin = std::fmin(survey.vMin, record.uv[i].y);
    survey.vMax = std::fmax(survey.vMax, record.uv[i].y);
  }
  for (int i = 0; i < record.corners; ++i) {
    int j = (i + 1) % record.corners;
    double du = std::fabs(record.uv[j].x - record.uv[i].x);
    double dv = std::fabs(record.uv[j].y - record.uv[i].y);
    double uvLength = std::sqrt(du * du + dv * dv);
    // An edge whose ends share one texture point has no scale and would divide by zero.
    if (!(uvLength > 0) || !std::isfinite(uvLength)) continue;
    // World length per unit of texture length, weighted by how far the edge runs in u and in v. An
    // edge 4 units long with du = 0.5 and dv = 0 has ratio 8 and adds 4 to uWorld and 0.5 to uSum.
    double ratio = length(sub(patch->root->corners[j]->position, patch->root->corners[i]->position)) /
                   uvLength;
    survey.uWorld += du * ratio;
    survey.uSum += du;
    survey.vWorld += dv * ratio;
    survey.vSum += dv;
  }
  survey.records.push_back(record);
}

UVSurvey survey(m2tSurfaceLink *list, bool checkOverlaps) {
  UVSurvey result;
  // A local record forces the walk onto the given list, whatever source the caller's settings
  // name.
  m2tSettings fromList{};
  fromList.surfaceSource = 1;
  m2tIter iter;
  m2tIterInit(&iter, &fromList, list);
  while (solSurface *s = m2tIterNext(&iter)) {
    if (!(s->flags & SURF_UVS)) continue;
    size_t firstOfSurface = result.records.size();
    for (solPatch *p = s->patches; p; p = p->next) {
      surveyPatch(result, s, p);
      // Once an overlap is found the comparisons stop, but records are still gathered. A new patch
      // is compared only with earlier patches of its own surface, so different surfaces may share
      // texture space.
      if (!checkOverlaps || result.overlap) continue;
      const m2tPatchUV &added = result.records.back();
      for (size_t k = firstOfSurface; k + 1 < result.records.size() && !result.overlap; ++k)
        result.overlap = m2tPatchOverlaps(&result.records[k], &added);
    }
  }
  return result;
}

// The own-coordinate kind; false when the set-up must start again planar.
bool setupOwnCoordinates(textureOrientation *o, m2tSurfaceLink *list, int normalise,
                         int checkOverlaps) {
  UVSurvey s = survey(list, checkOverlaps != 0);
  const float ru = s.uMax - s.uMin, rv = s.vMax - s.vMin;
  const bool boxEmpty = !(ru > 0.0f) || !(rv > 0.0f);
  // An empty box is refused only when checks are asked for; otherwise the coordinates go into the
  // table as they are. Returning here leaves the orientation and the table untouched.
  if (checkOverlaps && (s.overlap || boxEmpty)) return false;
  if (normalise && !boxEmpty) {
    // Maps the occupied box onto 0 .. 1: with u from 2 to 4, v0.x is -1 and v1.x is 0.5, so u = 3
    // lands at 0.5.
    o->v0 = vec3{-s.uMin / ru, -s.vMin / rv, 0};
    o->v1 = vec3{1.0f / ru, 0, 0};
    o->v2 = vec3{0, 1.0f / rv, 0};
    // Range times mean world length per unit of u. A range of 1 with sums 4 and 0.5 gives an
    // extent of 8 units, from which m2tImageSize derives the width.
    if (s.uSum > 0) o->lengthA = static_cast<float>(ru * s.uWorld / s.uSum);
    if (s.vSum > 0) o->lengthB = static_cast<float>(rv * s.vWorld / s.vSum);
    for (m2tPatchUV &r : s.records)
      for (int i = 0; i < r.corners; ++i) {
        // Copied first, because both new components need the old pair.
        vec2 uv = r.uv[i];
        r.uv[i] = vec2{o->v1.x * uv.x + o->v2.x * uv.y + o->v0.x,
                       o->v1.y * uv.x + o->v2.y * uv.y + o->v0.y};
      }
  }
  patchTable.swap(s.records);
  return true;
}

}  // namespace

const std::vector<m2tPatchUV> &m2tPatchTable(void) { return patchTable; }

void m2tSurfaceOrientation(textureOrientation *orientation, solSurface *surface, int ignoreOwn) {
  texOrientDefaultForSurface(orientation, surface);
  if ((orientation->flags & TEXORIENT_KIND_MASK) != TEXORIENT_PER_VERTEX) return;
  const textureOrientation *attached = texOrientOf(surface);
  // Own coordinates survive only if the caller allows them and no orientation of another kind is
  // attached to the surface.
  bool keepOwn = !ignoreOwn && (!attached || (attached->flags & TEXORIENT_KIND_MASK) ==
                                                 TEXORIENT_PER_VERTEX);
  if (!keepOwn) setPlanar(orientation, surface);
}

void m2tProjectionSetup(m2tProjection *p, textureOrientation *o, m2tSurfaceLink *list, int inward,
                        float polarRange, int normalise, int checkOverlaps) {
  *p = m2tProjection{};
  p->reach = sceneReach();
  p->inward = inward;
  p->polarRange = polarRange;
  p->kind = kindOf(o);
  switch (p->kind) {
    case M2T_OWN_COORDINATES:
      // Success leaves the vectors of the projection zero, since this kind works from the patch
      // table.
      if (setupOwnCoordinates(o, list, normalise, checkOverlaps)) return;
      // Coordinates that overlap or span nothing: the first surface's plane.
      texOrientDefaultForSurface(o, list ? list->surface : nullptr);
      if (list) setPlanar(o, list->surface);
      o->flags = (o->flags & ~TEXORIENT_KIND_MASK) | TEXORIENT_PLANAR;
      // Runs once more with the kind now planar, so the repeat goes through the default case below
      // and does not return here.
      m2tProjectionSetup(p, o, list, inward, polarRange, normalise, checkOverlaps);
      return;
    case M2T_CYLINDRICAL:
    case M2T_SPHERICAL:
      p->origin = o->v0;
      // The cylinder keeps the length of its axis, while the sphere needs only the direction.
      p->second = sub(o->v1, o->v0);
      if (p->kind == M2T_SPHERICAL) p->second = unit(p->second);
      p->first = unit(o->b);
      p->normal = unit(o->c);
      return;
    default: {
      // Builds the vectors dual to a and b within their plane: first has dot product 1 with a and
      // 0 with b, second the reverse. For a = (2, 0, 0) and b = (0, 4, 0), d is 8, first is (0.5,
      // 0, 0) and second is (0, 0.25, 0). It requires a and b to be nonzero and not parallel, as d
      // is 0 otherwise.
      vec3 n = unit(cross(o->a, o->b));
      float d = dot(o->a, cross(o->b, n));
      p->origin = o->origin;
      p->normal = n;
      p->first = scale(cross(o->b, n), 1.0f / d);
      p->second = scale(cross(n, o->a), 1.0f / d);
      return;
    }
  }
}
