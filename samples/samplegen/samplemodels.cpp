#include "samplemodels.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "attrtable.h"
#include "blockcontents.h"
#include "blocktable.h"
#include "entity.h"
#include "geommat.h"
#include "ies.h"
#include "lampsocket.h"
#include "lamptable.h"
#include "lid.h"
#include "model.h"
#include "modelapi.h"
#include "panels.h"
#include "pathlist.h"
#include "polygon.h"
#include "qvmessage.h"
#include "texturetable.h"
#include "view.h"

const char *const kDownlightFile = "downlight.ies";
const char *const kFloorTexture = "floor.rgb";

namespace {

// Materials, by the index the panels carry.
enum { WALL, CEILING, FLOOR, WALNUT, STEEL, PAINTED_WOOD, CERAMIC, GLASS, MATERIAL_COUNT };

struct Material {
  const char *name;
  color diffuse;
  float specularReflectance;
  float specularTransmittance;
  float refractionIndex;
  const char *texture;  // image file, or null
};

const Material kMaterials[MATERIAL_COUNT] = {
    {"White Paint", {0.80f, 0.79f, 0.75f}, 0.0f, 0.0f, 1.0f, nullptr},
    {"Ceiling Tile", {0.86f, 0.86f, 0.84f}, 0.0f, 0.0f, 1.0f, nullptr},
    {"Oak Floor", {0.45f, 0.33f, 0.22f}, 0.05f, 0.0f, 1.0f, kFloorTexture},
    {"Walnut", {0.30f, 0.20f, 0.13f}, 0.08f, 0.0f, 1.0f, nullptr},
    {"Brushed Steel", {0.55f, 0.56f, 0.58f}, 0.25f, 0.0f, 1.0f, nullptr},
    {"Painted Wood", {0.62f, 0.64f, 0.58f}, 0.0f, 0.0f, 1.0f, nullptr},
    {"Ceramic", {0.72f, 0.70f, 0.64f}, 0.1f, 0.0f, 1.0f, nullptr},
    // Diffuse scales both what glass passes (x K_st: 0.85) and what it
    // reflects (x (1 - K_st): 0.08).
    {"Clear Glass", {0.93f, 0.93f, 0.93f}, 0.08f, 0.914f, 1.52f, nullptr},
};

enum { WALLS, FURNITURE, WINDOW, LIGHTS, LAYER_COUNT };
const char *const kLayers[LAYER_COUNT] = {"Walls", "Furniture", "Window", "Lights"};

// What the builders work with: the model's records for the tables above.
struct Parts {
  model *m;
  attr *materials[MATERIAL_COUNT];
  layer *layers[LAYER_COUNT];
  block *downlight;
  block *tableLamp;
  block *pendant;
};

constexpr float kEdge = 0.5f;  // quadrilateral size of the room

// The sample room's pendants: a 2 x 2 grid, hung 0.7 m below the ceiling.
constexpr float kRoomPendantX[] = {1.25f, 3.75f};
constexpr float kRoomPendantY[] = {1.3f, 2.7f};
constexpr float kPendantDrop = 0.7f;
constexpr float kPendantFlux = 3000.0f;  // lm each

bool addMaterials(Parts &parts) {
  for (int i = 0; i < MATERIAL_COUNT; ++i) {
    const Material &material = kMaterials[i];
    attr *a = modelAddAttr(parts.m, material.name);
    if (!a) return false;
    color diffuse = material.diffuse;
    attrSetMaterial(a, &diffuse, material.specularReflectance, material.specularTransmittance,
                    material.refractionIndex, 1.0f, 1.0f);
    if (material.texture) {
      texture *t = textureTableFindOrAdd(&parts.m->textures, material.texture);
      if (!t || !attrSetTexture(a, t)) return false;
    }
    parts.materials[i] = a;
  }
  for (int i = 0; i < LAYER_COUNT; ++i)
    if (!(parts.layers[i] = modelAddLayer(parts.m, kLayers[i]))) return false;
  return true;
}

// A block holding a point socket at `at` aimed down, with a lamp of its
// own (named after it) with the filter and distribution given. Its instances
// ask for ray-traced direct light, so that a ray tracer asked for shadows
// (zrray -sh) casts them from the lamp. Null when a part cannot be made.
block *addLampBlock(model *m, const char *name, vec3 at, const color &filter,
                    const lid &distribution) {
  block *b = modelAddBlock(m, name);
  if (!b) return nullptr;
  const vec3 down{0, 0, -1};
  const color white{1, 1, 1};
  b->socket = lampSocketPoint(m, &at, &down);
  if (!b->socket || !blockAttachDefaultLamp(m, b) ||
      !lampSetDistribution(b->lampInstances->lamp, &filter, &white, &distribution))
    return nullptr;
  modelSetBlockLightFlag1(m, b, 1);
  return b;
}

// An instance of the block at `at`, in the block `into` (null: top level).
bool place(Parts &parts, block *into, block *placed, vec3 at, int layerIndex) {
  mat4 matrix;
  geomMat4Identity(&matrix);
  matrix.m[12] = at.x, matrix.m[13] = at.y, matrix.m[14] = at.z;
  return modelAddInstance(parts.m, into, placed, &matrix, nullptr, nullptr,
                          parts.layers[layerIndex]) != nullptr;
}

bool addPanels(Parts &parts, block *into, const std::vector<Panel> &panels, float edge,
               int layerIndex) {
  for (const Panel &p : panels)
    if (!addPanel(parts.m, into, p, edge, parts.materials[p.material], parts.layers[layerIndex]))
      return false;
  return true;
}

// The recessed downlight, with the distribution of its LM-63 file.
bool addDownlight(Parts &parts) {
  const color white{1, 1, 1};
  lid distribution;
  lidInit(&distribution);
  pathList *here = pathListCreate(".");
  const bool read = here && iesReadFile(&distribution, kDownlightFile, here);
  parts.downlight = read ? addLampBlock(parts.m, "Downlight", {0, 0, 0}, white, distribution)
                         : nullptr;
  lidFree(&distribution);
  pathListDestroy(here);
  return parts.downlight != nullptr;
}

// The table lamp: a bulb of 450 lm in warm light above a ceramic stand.
bool addTableLamp(Parts &parts) {
  const color warm{1.0f, 0.85f, 0.65f};
  lid distribution;
  lidInit(&distribution);
  lidMakeIsotropic(&distribution, 450.0f);
  parts.tableLamp = addLampBlock(parts.m, "Table Lamp", {0, 0, 0.42f}, warm, distribution);
  lidFree(&distribution);
  if (!parts.tableLamp) return false;
  std::vector<Panel> stand;
  addBoxPanels(stand, {-0.07f, -0.07f, 0}, {0.14f, 0.14f, 0.02f}, CERAMIC, false);
  addBoxPanels(stand, {-0.012f, -0.012f, 0.02f}, {0.024f, 0.024f, 0.33f}, CERAMIC, false);
  return addPanels(parts, parts.tableLamp, stand, kEdge, FURNITURE);
}

// A pendant: an opal globe of `flux` lm hung below the ceiling, which
// lights the ceiling and the walls as much as the floor.
bool addPendant(Parts &parts, float flux) {
  const color white{1, 1, 1};
  lid distribution;
  lidInit(&distribution);
  lidMakeIsotropic(&distribution, flux);
  parts.pendant = addLampBlock(parts.m, "Pendant", {0, 0, 0}, white, distribution);
  lidFree(&distribution);
  return parts.pendant != nullptr;
}

// A table: a top with four legs, its low corner at `low`, 0.76 m high.
void addTablePanels(std::vector<Panel> &panels, vec3 low, float width, float depth) {
  addBoxPanels(panels, {low.x, low.y, 0.72f}, {width, depth, 0.04f}, WALNUT, true);
  const float inset = 0.05f, leg = 0.05f;
  for (float x : {low.x + inset, low.x + width - inset - leg})
    for (float y : {low.y + inset, low.y + depth - inset - leg})
      addBoxPanels(panels, {x, y, 0}, {leg, leg, 0.72f}, STEEL, false);
}

// The walls, floor and ceiling of a w x d x h room at the origin, facing
// in; the wall y = 0 gets the window opening x0..x1, z0..z1 when x1 > x0.
std::vector<Panel> shellPanels(float w, float d, float h, float x0, float x1, float z0, float z1) {
  std::vector<Panel> panels = {
      {{0, 0, 0}, {w, 0, 0}, {0, d, 0}, FLOOR},    // +z
      {{0, 0, h}, {0, d, 0}, {w, 0, 0}, CEILING},  // -z
      {{0, d, 0}, {w, 0, 0}, {0, 0, h}, WALL},     // y = d, -y
      {{0, 0, 0}, {0, d, 0}, {0, 0, h}, WALL},     // x = 0, +x
      {{w, 0, 0}, {0, 0, h}, {0, d, 0}, WALL},     // x = w, -x
  };
  if (x1 <= x0) {
    panels.push_back({{0, 0, 0}, {0, 0, h}, {w, 0, 0}, WALL});  // y = 0, +y
    return panels;
  }
  panels.push_back({{0, 0, 0}, {0, 0, z0}, {w, 0, 0}, WALL});
  panels.push_back({{0, 0, z1}, {0, 0, h - z1}, {w, 0, 0}, WALL});
  panels.push_back({{0, 0, z0}, {0, 0, z1 - z0}, {x0, 0, 0}, WALL});
  panels.push_back({{x1, 0, z0}, {0, 0, z1 - z0}, {w - x1, 0, 0}, WALL});
  return panels;
}

// The glass in the window opening: one polygon facing into the room,
// marked as a window so that daylight enters when it is switched on.
bool addWindowPane(Parts &parts, vec3 low, float width, float height) {
  entity *e = modelAddPolygon(parts.m, nullptr, 4, 0, 0, 1.0f, parts.materials[GLASS],
                              parts.layers[WINDOW]);
  if (!e) return false;
  const vec3 corners[4] = {low,
                           {low.x, low.y, low.z + height},
                           {low.x + width, low.y, low.z + height},
                           {low.x + width, low.y, low.z}};
  for (int k = 0; k < 4; ++k) modelSetPolygonVertex(e, k, &corners[k], nullptr, nullptr);
  if (!modelFinishPolygon(e, 0, 0)) return false;
  polygonSetWindow(e->geometry.polygon, 1);
  return true;
}

// Looks from eye to target with clip planes that hold the whole model: the
// far plane beyond its farthest corner, the near plane just short of its
// nearest point (a few centimetres when the eye stands inside it).
void setView(model *m, vec3 eye, vec3 target) {
  modelMeasureExtents(m);
  const vec3 low = m->minExtents, high = m->maxExtents;
  const float dx = high.x - low.x, dy = high.y - low.y, dz = high.z - low.z;
  view *v = modelGetView(m);
  viewInit(v, 0, std::sqrt(dx * dx + dy * dy + dz * dz));
  viewLookAt(v, &eye, &target);
  auto outside = [](float at, float from, float to) {
    return at < from ? from - at : at > to ? at - to : 0.0f;
  };
  const float nx = outside(eye.x, low.x, high.x), ny = outside(eye.y, low.y, high.y),
              nz = outside(eye.z, low.z, high.z);
  const float fx = std::max(std::fabs(eye.x - low.x), std::fabs(eye.x - high.x));
  const float fy = std::max(std::fabs(eye.y - low.y), std::fabs(eye.y - high.y));
  const float fz = std::max(std::fabs(eye.z - low.z), std::fabs(eye.z - high.z));
  const float nearest = std::sqrt(nx * nx + ny * ny + nz * nz);
  const float farthest = std::sqrt(fx * fx + fy * fy + fz * fz);
  viewSetClip(v, std::max(0.05f, 0.9f * nearest), 1.05f * farthest);
}

// The model API reports allocation failures only as null records.
int failed() {
  if (!messageHasError()) messageSetLastError("qvmsg", 6440);
  return 0;
}

// The materials, layers and the downlight that both models use.
bool startParts(Parts &parts, model *m) {
  parts = Parts{};
  parts.m = m;
  return addMaterials(parts) && addDownlight(parts);
}

}  // namespace

int buildSampleRoom(model *m) {
  Parts parts;
  if (!startParts(parts, m)) return failed();
  const float w = 5.0f, d = 4.0f, h = 2.7f;
  const float windowX0 = 1.5f, windowX1 = 3.5f, windowZ0 = 0.9f, windowZ1 = 2.1f;
  if (!addTableLamp(parts)) return failed();
  std::vector<Panel> furniture;
  addTablePanels(furniture, {3.0f, 2.4f, 0}, 1.4f, 0.8f);
  addBoxPanels(furniture, {0.02f, 0.6f, 0}, {0.45f, 1.2f, 1.9f}, PAINTED_WOOD, false);
  if (!addPanels(parts, nullptr, shellPanels(w, d, h, windowX0, windowX1, windowZ0, windowZ1),
                 kEdge, WALLS) ||
      !addPanels(parts, nullptr, furniture, kEdge, FURNITURE) ||
      !addWindowPane(parts, {windowX0, 0, windowZ0}, windowX1 - windowX0, windowZ1 - windowZ0) ||
      !place(parts, nullptr, parts.tableLamp, {3.9f, 3.0f, 0.76f}, LIGHTS))
    return failed();
  // The room is lit as a well-lit office: the downlight and four opal
  // pendants, which light the walls and the ceiling as much as the floor,
  // with the table lamp give some 500 to 800 lx on the table, so that the
  // room reads well at the default exposure.
  if (!addPendant(parts, kPendantFlux) ||
      !place(parts, nullptr, parts.downlight, {2.0f, 1.7f, h - 0.01f}, LIGHTS))
    return failed();
  for (const float x : kRoomPendantX)
    for (const float y : kRoomPendantY)
      if (!place(parts, nullptr, parts.pendant, {x, y, h - kPendantDrop}, LIGHTS)) return failed();
  setView(m, {0.6f, 0.5f, 1.6f}, {3.6f, 2.9f, 0.8f});
  return 1;
}

int buildLargeModel(model *m, int patches) {
  Parts parts;
  if (!startParts(parts, m)) return failed();
  const float w = 6.0f, d = 4.0f, h = 3.0f, gap = 0.3f;
  const std::vector<Panel> shell = shellPanels(w, d, h, 0, 0, 0, 0);
  std::vector<Panel> furniture;
  addTablePanels(furniture, {0.8f, 0.6f, 0}, 1.6f, 0.8f);
  addTablePanels(furniture, {3.6f, 0.6f, 0}, 1.6f, 0.8f);
  addBoxPanels(furniture, {5.45f, 2.4f, 0}, {0.5f, 1.2f, 1.9f}, PAINTED_WOOD, false);
  std::vector<Panel> office = shell;
  office.insert(office.end(), furniture.begin(), furniture.end());

  // About 1500 patches to an office; the edge is the one whose count
  // comes nearest to the office's share of the patches.
  const int offices = std::max(1, static_cast<int>(std::lround(patches / 1500.0)));
  const double share = double(patches) / offices;
  float fine = 0.02f, coarse = 4.0f;  // counts above and at most the share
  for (int step = 0; step < 40; ++step) {
    const float middle = 0.5f * (fine + coarse);
    (panelsQuadCount(office, middle) > share ? fine : coarse) = middle;
  }
  const float edge = std::fabs(panelsQuadCount(office, fine) - share) <
                             std::fabs(panelsQuadCount(office, coarse) - share)
                         ? fine
                         : coarse;

  block *officeBlock = modelAddBlock(m, "Office");
  if (!officeBlock || !addPanels(parts, officeBlock, shell, edge, WALLS) ||
      !addPanels(parts, officeBlock, furniture, edge, FURNITURE) ||
      !place(parts, officeBlock, parts.downlight, {1.6f, 2.0f, h - 0.01f}, LIGHTS) ||
      !place(parts, officeBlock, parts.downlight, {4.4f, 2.0f, h - 0.01f}, LIGHTS))
    return failed();
  const int columns = static_cast<int>(std::ceil(std::sqrt(double(offices))));
  for (int i = 0; i < offices; ++i) {
    const vec3 at{(i % columns) * (w + gap), (i / columns) * (d + gap), 0};
    if (!place(parts, nullptr, officeBlock, at, WALLS)) return failed();
  }
  const float rows = std::ceil(float(offices) / columns);
  setView(m, {-2.0f, -3.0f, 2.0f + 1.5f * rows},
          {columns * (w + gap) / 2, rows * (d + gap) / 2, 0});
  return 1;
}

int buildHall(model *m) {
  Parts parts;
  if (!startParts(parts, m)) return failed();
  const float side = 32.0f, h = 4.0f;
  const float whole = 2 * side;  // an edge no panel reaches: each stays one polygon
  std::vector<Panel> tables;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) addTablePanels(tables, {8.0f * i + 3.2f, 8.0f * j + 3.6f, 0}, 1.6f, 0.8f);
  if (!addPanels(parts, nullptr, shellPanels(side, side, h, 0, 0, 0, 0), whole, WALLS) ||
      !addPanels(parts, nullptr, tables, whole, FURNITURE))
    return failed();
  // Opal pendants of 10000 lm light the floor at some 500 lx, and the
  // ceiling and the walls as well.
  if (!addPendant(parts, 10000.0f)) return failed();
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j)
      if (!place(parts, nullptr, parts.pendant, {4.0f * i + 2.0f, 4.0f * j + 2.0f, h - kPendantDrop},
                 LIGHTS))
        return failed();
  setView(m, {1.0f, 1.0f, 1.7f}, {side / 2, side / 2, 0.8f});
  return 1;
}
