// The screen grid of eye-ray first hits.
#include "screengrid.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "geommat.h"
#include "geomtri.h"
#include "layertable.h"
#include "mesh.h"
#include "occlquery.h"
#include "occltree.h"
#include "ray.h"
#include "surflist.h"

namespace {

struct Region {
  float xmin, xmax, ymin, ymax, zmin, zmax;
};

// Extents are in image coordinates, x and y in pixels and z from 0 to 1. The element is the
// patch's own intersection record, which the box only points to.
struct ScreenBox {
  float xmin, xmax, ymin, ymax, zmin, zmax;
  const rayElement *element;
};

// Names the run first .. first + count - 1 in Grid::references; a count of 0 is an empty cell.
struct Cell {
  int first;
  int count;
};

// The references are addresses inside boxes, so boxes must not grow, shrink or be reordered once
// they have been filled.
struct Grid {
  bool built = false;
  int width = 0, height = 0;
  Region region{};
  mat4 screen{}, inverse{};
  std::vector<ScreenBox> boxes;
  int size = 0;  // g
  std::vector<Cell> cells;
  std::vector<const ScreenBox *> references;
};

Grid grid;

// At most 4 corners plus one per clipping plane.
constexpr int kMaxClipped = 10;

// Pixel centres are whole numbers, so adding 0.5 maps the image onto 0 .. width. With width 100
// and size 20, x = 49.5 gives column 10, and the right edge 99.5 gives 20, which is held at 19.
// Box edges and ray points both go through here, so a ray inside a box lands in a cell that lists
// it.
int column(float x) {
  int c = static_cast<int>((x + 0.5f) / grid.width * grid.size);
  return c < 0 ? 0 : (c >= grid.size ? grid.size - 1 : c);
}

int row(float y) {
  int r = static_cast<int>((y + 0.5f) / grid.height * grid.size);
  return r < 0 ? 0 : (r >= grid.size ? grid.size - 1 : r);
}

float component(const vec4 &v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// One Sutherland-Hodgman step against coordinate `axis` = bound x w; sign
// -1 keeps what lies above a minimum plane, +1 what lies below a maximum.
int clipPlane(const vec4 *in, int n, vec4 *out, int axis, float bound, float sign) {
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const vec4 &a = in[i], &b = in[(i + 1) % n];
    // Comparing with bound x w instead of dividing by w keeps the test usable for corners at or
    // behind the eye.
    float da = (component(a, axis) - bound * a.w) * sign;
    float db = (component(b, axis) - bound * b.w) * sign;
    if (da <= 0 && m < kMaxClipped) out[m++] = a;
    if ((da <= 0) != (db <= 0) && m < kMaxClipped) {
      // Just one of da and db is above 0 here, so the divisor is never zero. With da = -1 and db =
      // 3, t is 0.25, a quarter of the way from a to b.
      float t = da / (da - db);
      out[m++] = vec4{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                      a.w + (b.w - a.w) * t};
    }
  }
  return m;
}

// Clips the homogeneous polygon in place; the vertices left (0: dropped).
int clipPolygon(vec4 *poly, int n, const Region &region) {
  struct Plane {
    int axis;
    float bound, sign;
  };
  const Plane planes[6] = {{0, region.xmin, -1}, {0, region.xmax, 1}, {1, region.ymin, -1},
                           {1, region.ymax, 1},  {2, region.zmin, -1}, {2, region.zmax, 1}};
  int outside[6] = {};
  for (int p = 0; p < 6; ++p) {
    for (int i = 0; i < n; ++i)
      outside[p] += (component(poly[i], planes[p].axis) - planes[p].bound * poly[i].w) *
                        planes[p].sign > 0;
    // All corners beyond the same plane means nothing can be left, so the real clipping is
    // skipped.
    if (outside[p] == n) return 0;
  }
  vec4 scratch[kMaxClipped];
  for (int p = 0; p < 6; ++p) {
    // Clipping only makes points between existing corners, so a plane that had none outside at the
    // start still has none.
    if (!outside[p]) continue;
    n = clipPlane(poly, n, scratch, planes[p].axis, planes[p].bound, planes[p].sign);
    if (n == 0) return 0;
    std::copy(scratch, scratch + n, poly);
  }
  return n;
}

// Projects the patch into the box within the region; false when it is
// skipped (no record, clipped away, or culled).
bool projectElement(const solPatch *patch, ScreenBox *box, const Region &region,
                    int cullBackFaces) {
  const rayElement *record = patch->intersection;
  if (!record || !patch->root) return false;
  elementVertex *const *corners = patch->root->corners;
  int n = corners[3] ? 4 : 3;
  vec4 poly[kMaxClipped];
  for (int i = 0; i < n; ++i) {
    vec4 p{corners[i]->position.x, corners[i]->position.y, corners[i]->position.z, 1.0f};
    geomVec4Transform(&poly[i], &p, &grid.screen);
  }
  n = clipPolygon(poly, n, region);
  if (n == 0) return false;
  ScreenBox b{FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX, record};
  for (int i = 0; i < n; ++i) {
    // The division has to wait for the clipping: both callers bound z by 0 and 1, so 0 <= z <= w
    // holds for what is left and w is not negative.
    float x = poly[i].x / poly[i].w, y = poly[i].y / poly[i].w, z = poly[i].z / poly[i].w;
    b.xmin = std::min(b.xmin, x), b.xmax = std::max(b.xmax, x);
    b.ymin = std::min(b.ymin, y), b.ymax = std::max(b.ymax, y);
    b.zmin = std::min(b.zmin, z), b.zmax = std::max(b.zmax, z);
  }
  if (cullBackFaces) {
    // The plane as a column vector through the inverse screen matrix: its z
    // tells which way the patch faces in image space.
    const rayFrame &f = record->frame;
    vec4 plane{f.normal.x, f.normal.y, f.normal.z, f.offset}, image;
    geomVec4TransformT(&image, &plane, &grid.inverse);
    float length = std::sqrt(image.x * image.x + image.y * image.y + image.z * image.z);
    // A patch seen edge-on, or one whose image normal has no length, is kept.
    if (length > 0 && image.z / length > 0) return false;
  }
  *box = b;
  return true;
}

// Surfaces of hidden layers and openings (0x2000: not displayed) are left out.
bool visible(const solSurface *s) {
  // A surface without a layer counts as being on a visible one.
  if (s->layer && !(s->layer->flags & LAYER_VISIBLE)) return false;
  return !(s->flags & SURF_WINDOW2);
}

void fill(int cullBackFaces) {
  occlEnsureElements();
  // A thousandth of the image area times the depth range of 1. For 1000 x 800 pixels the limit is
  // 800: a box of 100 x 100 pixels and depth 0.05 (500) stays whole, one of depth 0.1 (1000) is
  // split. A box of constant depth has volume 0 and is never split.
  const float imageVolume = 0.001f * grid.width * grid.height;
  size_t reserve = static_cast<size_t>(std::max(surfListPatchCount(), 0));
  grid.boxes.reserve(reserve);
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) {
    if (!visible(s)) continue;
    for (const solPatch *p = s->patches; p; p = p->next) {
      ScreenBox box;
      if (!projectElement(p, &box, grid.region, cullBackFaces)) continue;
      float volume = (box.xmax - box.xmin) * (box.ymax - box.ymin) * (box.zmax - box.zmin);
      if (volume <= imageVolume) {
        grid.boxes.push_back(box);
        continue;
      }
      // A large box is replaced by its pieces in 10 x 10 sub-rectangles, so
      // that one near patch does not fill many cells with one deep entry.
      float x0 = box.xmin, y0 = box.ymin;
      float dx = box.xmax - box.xmin, dy = box.ymax - box.ymin;
      for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 10; ++i) {
          Region piece{x0 + i * dx * 0.1f, x0 + (i + 1) * dx * 0.1f,
                       y0 + j * dy * 0.1f, y0 + (j + 1) * dy * 0.1f, 0.0f, 1.0f};
          ScreenBox sub;
          // The whole patch is clipped again to each piece, so every sub-box gets its own, tighter
          // depth range, and pieces the patch does not reach add nothing.
          if (projectElement(p, &sub, piece, cullBackFaces)) grid.boxes.push_back(sub);
        }
    }
  }
  grid.boxes.shrink_to_fit();
  // About four cells per box: 2500 boxes give g = 100 and 10000 cells. Without boxes g is raised
  // to 1, so that there is still a cell to look up.
  int g = static_cast<int>(2.0 * std::sqrt(static_cast<double>(grid.boxes.size())));
  grid.size = g < 1 ? 1 : g;
  grid.cells.assign(static_cast<size_t>(grid.size) * grid.size, Cell{0, 0});
  // Sorting comes before the cells are filled, so each cell's list inherits the order by zmin that
  // lets screenGridFirstHit stop early. It also moves the boxes, so no address may be taken before
  // it.
  std::stable_sort(grid.boxes.begin(), grid.boxes.end(),
                   [](const ScreenBox &a, const ScreenBox &b) { return a.zmin < b.zmin; });
  auto forCells = [](const ScreenBox &b, auto visit) {
    for (int r = row(b.ymin); r <= row(b.ymax); ++r)
      for (int c = column(b.xmin); c <= column(b.xmax); ++c) visit(grid.cells[r * grid.size + c]);
  };
  size_t total = 0;
  // First of two passes over the same cells: this one only counts, so that all lists fit into one
  // array.
  for (const ScreenBox &b : grid.boxes)
    forCells(b, [&](Cell &cell) {
      ++cell.count;
      ++total;
    });
  int start = 0;
  for (Cell &cell : grid.cells) {
    // Counts of 2, 0 and 3 give first = 0, 2 and 2. The count goes back to 0 to serve as the write
    // position of the second pass, which brings it up to its old value.
    cell.first = start;
    start += cell.count;
    cell.count = 0;
  }
  grid.references.assign(total, nullptr);
  for (const ScreenBox &b : grid.boxes)
    forCells(b, [&](Cell &cell) { grid.references[cell.first + cell.count++] = &b; });
}

}  // namespace

void screenGridBuild(const mat4 *clip, int width, int height, int cullBackFaces) {
  screenGridFree();
  grid.width = width;
  grid.height = height;
  grid.region = Region{-0.5f, width - 0.5f, -0.5f, height - 0.5f, 0.0f, 1.0f};
  // Clip coordinates -1..1 to -0.5 .. width - 0.5, -0.5 .. height - 0.5 and 0..1.
  mat4 viewport;
  geomMat4Identity(&viewport);
  viewport.m[0] = width / 2.0f;
  viewport.m[5] = height / 2.0f;
  viewport.m[10] = 0.5f;
  viewport.m[12] = width / 2.0f - 0.5f;
  viewport.m[13] = height / 2.0f - 0.5f;
  viewport.m[14] = 0.5f;
  geomMat4Mul(&grid.screen, clip, &viewport);
  geomMat4InvertUnchecked(&grid.inverse, &grid.screen);
  // Set before filling, and it stays set when memory runs out: the single empty cell left then
  // makes each lookup a miss.
  grid.built = true;
  try {
    fill(cullBackFaces);
  } catch (const std::bad_alloc &) {
    // Out of memory: an empty grid, every eye ray misses.
    grid.boxes.clear();
    grid.references.clear();
    grid.size = 1;
    grid.cells.assign(1, Cell{0, 0});
  }
}

// With built false and size 0, screenGridFirstHit returns a miss before it touches the cells.
void screenGridFree(void) {
  grid.built = false;
  grid.boxes = {};
  grid.cells = {};
  grid.references = {};
  grid.size = 0;
}

int screenGridFirstHit(float x, float y, int, ray *r) {
  r->hit.surface = nullptr;
  r->hit.patch = nullptr;
  r->hit.distance = 0;
  if (!grid.built || grid.size == 0) return 0;
  const Region &region = grid.region;
  x = std::clamp(x, region.xmin, region.xmax);
  y = std::clamp(y, region.ymin, region.ymax);
  // The outcome is read back through rayLastElementHit after the loop, so what an earlier ray left
  // there has to go first.
  rayClearLastElementHit();
  r->surfaceLeft = nullptr;
  r->targetSurface = nullptr;
  rayFromScreenPoint(r, &grid.inverse, x, y);
  // Upper bound on the depth of the nearest hit so far, starting at the far end of the region.
  float best = region.zmax;
  const Cell &cell = grid.cells[row(y) * grid.size + column(x)];
  for (int i = 0; i < cell.count; ++i) {
    const ScreenBox *b = grid.references[cell.first + i];
    // The list is ordered by zmin, so all later boxes start at least as deep.
    if (b->zmin >= best) break;
    // A cell lists each box that overlaps it, including those that miss this image point.
    if (x < b->xmin || x > b->xmax || y < b->ymin || y > b->ymax) continue;
    // The bound is the box's far side, not the depth of the hit itself. After a hit in a box of
    // 0.2 .. 0.4, a box starting at 0.3 is still tested, as it may hold a nearer hit, while one
    // starting at 0.45 ends the search.
    if (rayHitElement(b->element, r) && b->zmax <= best) best = b->zmax;
  }
  const rayElement *nearest = rayLastElementHit();
  if (!nearest) {
    r->hit.surface = nullptr;
    return 0;
  }
  surfacePoint &hit = r->hit;
  hit.patch = nearest->patch;
  hit.surface = nearest->surface;
  // For these two kinds the hit's s and t are converted to parameters of the whole patch: a quad
  // from the values its test left, a pair from the hit position and the four corners. Other kinds
  // keep s and t as they are.
  if (nearest->kind == RAY_ELEMENT_QUAD) {
    const rayElementQuad *q = reinterpret_cast<const rayElementQuad *>(nearest);
    rayBilinearParams(&hit.s, &hit.t, hit.s, hit.t, q->s2, q->t2);
  } else if (nearest->kind == RAY_ELEMENT_PAIR) {
    elementVertex *const *v = nearest->patch->root->corners;
    geomQuadInverseBilinear(&hit.s, &hit.t, &v[0]->position, &v[1]->position, &v[2]->position,
                            &v[3]->position, &hit.position, &nearest->surface->normal);
  }
  return 1;
}

// A split patch counts once for each piece entered.
int screenGridBoxCount(void) { return static_cast<int>(grid.boxes.size()); }

int screenGridSize(void) { return grid.size; }
