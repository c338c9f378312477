// The benchmark's rooms: one set of numbers, two forms.
#include "scenes.h"

#include <algorithm>

#include "attrtable.h"
#include "blockcontents.h"
#include "blocktable.h"
#include "geommat.h"
#include "lampsocket.h"
#include "lamptable.h"
#include "layertable.h"
#include "lid.h"
#include "model.h"
#include "modelapi.h"
#include "prepfile.h"
#include "procparams.h"

namespace accscene {
namespace {

using accref::Vec;

// A rectangle origin, origin + u, origin + u + v, origin + v facing along u x v.
struct Face {
  Vec origin, u, v;
  double reflectance;
};

Vec plus(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// The room's faces facing in, then the table's facing out.
std::vector<Face> faces(const Room &r) {
  const double W = r.width, D = r.depth, H = r.height;
  std::vector<Face> out{
      {{0, 0, 0}, {W, 0, 0}, {0, D, 0}, r.floor},
      {{0, 0, H}, {0, D, 0}, {W, 0, 0}, r.ceiling},
      {{0, 0, 0}, {0, 0, H}, {W, 0, 0}, r.walls},
      {{0, D, 0}, {W, 0, 0}, {0, 0, H}, r.walls},
      {{0, 0, 0}, {0, D, 0}, {0, 0, H}, r.walls},
      {{W, 0, 0}, {0, 0, H}, {0, D, 0}, r.walls},
  };
  if (r.lShaped && r.cutAtPartitions) {
    // The same surfaces in pieces: the part behind the partitions apart.
    const double c = r.lCorner;
    out = {
        {{0, 0, 0}, {c, 0, 0}, {0, D, 0}, r.floor},
        {{c, 0, 0}, {W - c, 0, 0}, {0, c, 0}, r.floor},
        {{c, c, 0}, {W - c, 0, 0}, {0, D - c, 0}, r.floor},
        {{0, 0, H}, {0, D, 0}, {c, 0, 0}, r.ceiling},
        {{c, 0, H}, {0, c, 0}, {W - c, 0, 0}, r.ceiling},
        {{c, c, H}, {0, D - c, 0}, {W - c, 0, 0}, r.ceiling},
        {{0, 0, 0}, {0, 0, H}, {W, 0, 0}, r.walls},
        {{0, D, 0}, {c, 0, 0}, {0, 0, H}, r.walls},
        {{c, D, 0}, {W - c, 0, 0}, {0, 0, H}, r.walls},
        {{0, 0, 0}, {0, D, 0}, {0, 0, H}, r.walls},
        {{W, 0, 0}, {0, 0, H}, {0, c, 0}, r.walls},
        {{W, c, 0}, {0, 0, H}, {0, D - c, 0}, r.walls},
    };
    if (r.closedOffLeftOut) {
      const auto behind = [c](const Face &f) { return f.origin.x >= c && f.origin.y >= c; };
      out.erase(std::remove_if(out.begin(), out.end(), behind), out.end());
    }
  }
  accref::Scene furniture;
  if (r.table) accref::addBox(furniture, r.tableBox.low, r.tableBox.high, r.tableReflectance);
  if (r.cabinet) {
    accref::addBox(furniture, r.cabinetBox.low, r.cabinetBox.high, 0.5);
    if (r.cabinetOpen) furniture.rects.erase(furniture.rects.end() - 6);  // the bottom
  }
  if (r.block) accref::addBox(furniture, r.blockBox.low, r.blockBox.high, 0.5);
  for (const accref::Rect &rect : furniture.rects)
    out.push_back({rect.origin, rect.u, rect.v, rect.reflectance});
  if (r.lShaped) {
    const double c = r.lCorner;
    out.push_back({{c, c, 0}, {0, 0, H}, {0, D - c, 0}, r.walls});  // x = c, facing -x
    out.push_back({{c, c, 0}, {W - c, 0, 0}, {0, 0, H}, r.walls});  // y = c, facing -y
  }
  return out;
}

accref::AreaLight panelOf(const Room &r) {
  const double h = r.panelSide / 2, cx = r.width / 2, cy = r.depth / 2;
  // Facing down: u x v = (0, s, 0) x (s, 0, 0) points to -z.
  return {{cx - h, cy - h, r.panelHeight}, {0, r.panelSide, 0}, {r.panelSide, 0, 0}, r.flux};
}

vec3 toVec3(Vec v) { return {float(v.x), float(v.y), float(v.z)}; }

bool addFace(model *m, const Face &f, layer *on) {
  const std::string name = "rho" + std::to_string(int(f.reflectance * 1000 + 0.5));
  attr *a = modelFindAttr(m, name.c_str());
  if (!a) {
    a = modelAddAttr(m, name.c_str());
    if (!a) return false;
    const float rho = float(f.reflectance);
    color diffuse{rho, rho, rho};
    attrSetMaterial(a, &diffuse, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
  }
  entity *e = modelAddPolygon(m, nullptr, 4, 0, 0, 1.0f, a, on);
  if (!e) return false;
  const Vec corners[4] = {f.origin, plus(f.origin, f.u), plus(plus(f.origin, f.u), f.v),
                          plus(f.origin, f.v)};
  for (int k = 0; k < 4; ++k) {
    const vec3 p = toVec3(corners[k]);
    modelSetPolygonVertex(e, k, &p, nullptr, nullptr);
  }
  return modelFinishPolygon(e, 0, 0) == 1;
}

// A block holding the lamp in its socket, placed once at the origin.
bool addLamp(model *m, layer *on, const char *name, int kind, lampSocket *socket, lid *shape) {
  block *b = modelAddBlock(m, name);
  if (!b || !socket) return false;
  b->socket = socket;
  lamp *lp = modelAddLamp(m, name, kind);
  color white{1, 1, 1};
  bool ok = lp && lampSetDistribution(lp, &white, &white, shape) == 1;
  ok = ok && blockSetLamp(m, b, lp, b) != nullptr;
  mat4 place;
  geomMat4Identity(&place);
  return ok && modelAddInstance(m, nullptr, b, &place, nullptr, nullptr, on) != nullptr;
}

}  // namespace

std::vector<Room> benchmarkRooms() {
  Room box;
  box.name = "closed box, point light";
  box.pointLight = true;
  box.light = {1.5, 2.5, 2.0};

  Room pointRoom;
  pointRoom.name = "room, point light";
  pointRoom.floor = 0.2, pointRoom.ceiling = 0.8;
  pointRoom.pointLight = true;
  pointRoom.light = {2.0, 2.0, 2.5};

  Room office = pointRoom;
  office.name = "panel and table, 500 lx";
  office.pointLight = false;
  office.panel = office.table = true;
  office.flux = 7000;

  Room dim = office;
  dim.name = "panel and table, 50 lx";
  dim.flux = 700;

  Room furnished = pointRoom;
  furnished.name = "cabinet against a wall";
  furnished.cabinet = true;

  // As furniture often stands: a slot of 2 cm between the cabinet's back
  // and the wall, too narrow for light to reach the wall behind it.
  Room slot = furnished;
  slot.name = "cabinet 2 cm off a wall";
  slot.cabinetBox.low.x += 0.02;
  slot.cabinetBox.high.x += 0.02;

  // A tall cabinet without a bottom face against the wall, the light
  // beside it: the wall and the floor beside its side.
  Room open = furnished;
  open.name = "open cabinet against a wall";
  open.cabinetOpen = true;
  open.cabinetBox.high.z = 1.9;
  open.light = {1.2, 3.2, 2.5};

  Room block = office;
  block.name = "panel over a closed block";
  block.table = false;
  block.block = true;

  // The light in the leg x < 2: the far end of the other leg (x > 2,
  // y < 2) sees it not at all.
  Room lRoom = pointRoom;
  lRoom.name = "L-shaped room, light in one leg";
  lRoom.lShaped = true;
  lRoom.light = {1.0, 3.2, 2.5};

  // A floor or a wall that runs on behind a partition keeps shooting
  // patches that the partition hides in part; cut, each piece is seen whole.
  Room lCut = lRoom;
  lCut.name = "L-shaped room, surfaces cut at the partitions";
  lCut.cutAtPartitions = true;

  Room lOpen = lCut;
  lOpen.name = "L-shaped room, cut, the part behind the partitions left out";
  lOpen.closedOffLeftOut = true;
  return {box, pointRoom, office, dim, furnished, slot, open, block, lRoom, lCut, lOpen};
}

accref::Scene referenceScene(const Room &room) {
  accref::Scene s;
  for (const Face &f : faces(room)) s.rects.push_back({f.origin, f.u, f.v, f.reflectance});
  if (room.pointLight) s.points.push_back({room.light, room.flux});
  if (room.panel) s.areas.push_back(panelOf(room));
  return s;
}

bool writePreparation(const Room &room, const std::string &path) {
  // The file's defaults section carries the process's parameters: the
  // defaults a user's program starts with, not the values at load.
  solSetDefaults();
  model m;
  modelInit(&m);
  layer *on = modelAddLayer(&m, "room");
  bool ok = on != nullptr;
  for (const Face &f : faces(room)) ok = ok && addFace(&m, f, on);
  lid shape;
  lidInit(&shape);
  if (room.pointLight) {
    vec3 at = toVec3(room.light), down{0, 0, -1};
    lidMakeIsotropic(&shape, float(room.flux));
    ok = ok && addLamp(&m, on, "bulb", LAMP_POINT, lampSocketPoint(&m, &at, &down), &shape);
  }
  if (room.panel) {
    const accref::AreaLight a = panelOf(room);
    const vec3 p0 = toVec3(a.origin), p1 = toVec3(plus(a.origin, a.u)),
               p2 = toVec3(plus(plus(a.origin, a.u), a.v)), p3 = toVec3(plus(a.origin, a.v));
    lidMakeDiffuse(&shape, float(room.flux));
    ok = ok && addLamp(&m, on, "panel", LAMP_AREA, lampSocketPolygon(&m, &p0, &p1, &p2, &p3),
                       &shape);
  }
  lidFree(&shape);
  ok = ok && modelWriteAscii(path.c_str(), &m, nullptr, 0) == 1;
  modelFree(&m);
  return ok;
}

std::vector<Probe> probes(const Room &room) {
  std::vector<Probe> out;
  Probe floor{"floor grid", {}, {}, false};
  const Box &c = room.cabinetBox;
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) {
      const Vec p{0.25 + 0.5 * i, 0.25 + 0.5 * j, 0};
      // No light reaches the floor inside furniture or behind the
      // partitions, and no one sees it.
      if (room.cabinet && p.x > c.low.x && p.x < c.high.x && p.y > c.low.y && p.y < c.high.y)
        continue;
      const Box &b = room.blockBox;
      if (room.block && p.x > b.low.x && p.x < b.high.x && p.y > b.low.y && p.y < b.high.y)
        continue;
      if (room.lShaped && p.x > room.lCorner && p.y > room.lCorner) continue;
      floor.points.push_back(p);
      floor.normals.push_back({0, 0, 1});
    }
  out.push_back(floor);
  Probe wall{"wall grid", {}, {}, false};
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 6; ++k) {
      wall.points.push_back({0.25 + 0.5 * i, 0, 0.25 + 0.5 * k});
      wall.normals.push_back({0, 1, 0});
    }
  out.push_back(wall);
  if (room.table) {
    // Across the shadow edges beside the table's +x and +y sides, from
    // inside the shadow to the light just outside it (the last point).
    Probe alongX{"shadow line x", {}, {}, true}, alongY{"shadow line y", {}, {}, true};
    const double cx = room.width / 2, cy = room.depth / 2;
    for (int k = 0; k <= 40; ++k) {
      alongX.points.push_back({room.tableBox.high.x - 0.1 + 0.02 * k, cy, 0});
      alongX.normals.push_back({0, 0, 1});
      alongY.points.push_back({cx, room.tableBox.high.y - 0.1 + 0.02 * k, 0});
      alongY.normals.push_back({0, 0, 1});
    }
    out.push_back(alongX);
    out.push_back(alongY);
  }
  if (room.cabinet) {
    // Up the wall from the cabinet's top, and over the floor away from its
    // front, through the middle of the cabinet's width.
    const double cy = (room.cabinetBox.low.y + room.cabinetBox.high.y) / 2;
    Probe wallAbove{"wall above the cabinet", {}, {}, true};
    Probe floorBeside{"floor beside the cabinet", {}, {}, true};
    for (int k = 0; k <= 20; ++k) {
      wallAbove.points.push_back({0, cy, room.cabinetBox.high.z + 0.02 + 0.04 * k});
      wallAbove.normals.push_back({1, 0, 0});
      floorBeside.points.push_back({room.cabinetBox.high.x + 0.02 + 0.04 * k, cy, 0});
      floorBeside.normals.push_back({0, 0, 1});
    }
    out.push_back(wallAbove);
    out.push_back(floorBeside);
    // Beside the cabinet's +y side: up the wall at mid height, and over the
    // floor along the wall's foot, from 1 cm off the side outward.
    Probe wallSide{"wall beside the cabinet", {}, {}, true};
    Probe floorSide{"floor beside the cabinet's side", {}, {}, true};
    const double cx = (room.cabinetBox.low.x + room.cabinetBox.high.x) / 2;
    for (int k = 0; k <= 20; ++k) {
      const double y = room.cabinetBox.high.y + 0.01 + 0.02 * k;
      wallSide.points.push_back({0, y, room.cabinetBox.high.z / 2});
      wallSide.normals.push_back({1, 0, 0});
      floorSide.points.push_back({cx, y, 0});
      floorSide.normals.push_back({0, 0, 1});
    }
    out.push_back(wallSide);
    out.push_back(floorSide);
  }
  if (room.block) {
    // Over the floor away from the block's +x and +y sides, 5 to 45 cm off.
    const Box &b = room.blockBox;
    Probe besideX{"floor beside the block, x", {}, {}, true};
    Probe besideY{"floor beside the block, y", {}, {}, true};
    for (int k = 0; k <= 20; ++k) {
      besideX.points.push_back({b.high.x + 0.05 + 0.02 * k, (b.low.y + b.high.y) / 2, 0});
      besideX.normals.push_back({0, 0, 1});
      besideY.points.push_back({(b.low.x + b.high.x) / 2, b.high.y + 0.05 + 0.02 * k, 0});
      besideY.normals.push_back({0, 0, 1});
    }
    out.push_back(besideX);
    out.push_back(besideY);
  }
  return out;
}

}  // namespace accscene
