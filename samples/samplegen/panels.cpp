/*
 * Cuts flat rectangles into grids of quadrilaterals and adds them to a model as polygon entities.
 * Counting and adding share one rounding rule, piecesAlong, so a count taken while choosing an
 * edge length matches what addPanel makes with that edge. Boxes are only rectangles appended to
 * the caller's list.
 */
#include "panels.h"

#include <algorithm>
#include <cmath>

#include "attrtable.h"
#include "entity.h"
#include "model.h"
#include "modelapi.h"
#include "qvmessage.h"

static float lengthOf(vec3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

static vec3 at(const Panel &p, float s, float t) {
  return {p.origin.x + s * p.u.x + t * p.v.x, p.origin.y + s * p.u.y + t * p.v.y,
          p.origin.z + s * p.u.z + t * p.v.z};
}

// Pieces along one side; the small allowance keeps 2.0 / 0.5 at 4, not 5.
static int piecesAlong(vec3 side, float edge) {
  // A side of 1.4 at edge 0.5 gives 2.8, so 3 pieces; a side shorter than the edge still gives
  // one. The edge must be above zero.
  return std::max(1, static_cast<int>(std::ceil(lengthOf(side) / edge - 1e-4f)));
}

int panelQuadCount(const Panel &p, float edge) {
  return piecesAlong(p.u, edge) * piecesAlong(p.v, edge);
}

int panelsQuadCount(const std::vector<Panel> &panels, float edge) {
  int count = 0;
  for (const Panel &p : panels) count += panelQuadCount(p, edge);
  return count;
}

void addBoxPanels(std::vector<Panel> &panels, vec3 low, vec3 size, int material,
                  bool withBottom) {
  // Each face takes its two sides in the order whose cross product points outward, such as x, z
  // for -y. One negative size would turn the faces inward.
  const vec3 x{size.x, 0, 0}, y{0, size.y, 0}, z{0, 0, size.z};
  const vec3 high{low.x + size.x, low.y + size.y, low.z + size.z};
  panels.push_back({{low.x, low.y, high.z}, x, y, material});  // top, +z
  panels.push_back({low, x, z, material});                     // -y
  panels.push_back({{low.x, high.y, low.z}, z, x, material});  // +y
  panels.push_back({low, z, y, material});                     // -x
  panels.push_back({{high.x, low.y, low.z}, y, z, material});  // +x
  if (withBottom) panels.push_back({low, y, x, material});     // -z
}

int addPanel(model *m, block *b, const Panel &p, float edge, attr *a, layer *l) {
  const int nu = piecesAlong(p.u, edge), nv = piecesAlong(p.v, edge);
  const bool textured = a && a->texture;
  // One metre per repeat of the texture, on the floor's axes.
  const vec3 mapOrigin{0, 0, 0}, mapU{1, 0, 0}, mapV{0, 1, 0};
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      // Fractions come from the indices, not a running sum, so neighbouring cells share identical
      // corners and the last ends at exactly 1.
      const float s0 = float(i) / nu, s1 = float(i + 1) / nu;
      const float t0 = float(j) / nv, t1 = float(j + 1) / nv;
      const vec3 corners[4] = {at(p, s0, t0), at(p, s1, t0), at(p, s1, t1), at(p, s0, t1)};
      entity *e = modelAddPolygon(m, b, 4, 0, 0, 1.0f, a, l);
      // Quadrilaterals added before a failure are not removed here.
      if (!e) {
        messageSetLastError("qvmsg", 6440);
        return 0;
      }
      for (int k = 0; k < 4; ++k) modelSetPolygonVertex(e, k, &corners[k], nullptr, nullptr);
      if (!modelFinishPolygon(e, 0, 0)) {
        messageSetLastError("qvmsg", 6440);
        return 0;
      }
      if (textured && !entitySetTextureOrientation(e, &m->orientations, &mapOrigin, &mapU,
                                                   &mapV, 0)) {
        messageSetLastError("qvmsg", 6440);
        return 0;
      }
    }
  // At least 1, so 0 can only mean failure.
  return nu * nv;
}
